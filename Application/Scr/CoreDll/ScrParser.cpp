// The script grammar: a recursive-descent parser that generates opcodes as it goes.
#include <new>

#include "NodeModel/Qel.h"
#include "ScrScripter.h"
#include "ScrTokens.h"

namespace {

// Relies on the status tokens being numbered without a gap from SCR_T_DONE to SCR_T_ANYERROR; a
// token placed between them would count as a status keyword. The converters below follow the same
// rule.
bool isStatusKeyword(int t) {
    return t >= SCR_T_DONE && t <= SCR_T_ANYERROR;
}
bool isConverter(int t) {
    return t >= SCR_T_CO2INT && t <= SCR_T_CO2STRING;
}
// The first converter becomes 10, the lowest code ConvertAnswer accepts, so the token order must
// stay in step with the codes there.
int converterCode(int t) {
    return t - SCR_T_CO2INT + 10;
}

}  // namespace

// Gives back the index of the new opcode, which labels and jumps are tied to. Nothing is returned
// after the catch because CompileError always throws.
int CScrScripter::AddOp(std::unique_ptr<CScrOpCode> op) {
    try {
        return m_program.AddOpCode(std::move(op));
    } catch (const std::bad_alloc&) {
        CompileError(1, -1);
    }
}

// The type of the operand picks the overload and with it the operand stored. That is why callers
// cast a plain int to ScrLong for SCR_OP_PUSHLONG. A negative line stands for the current line
// count.
int CScrScripter::CodeGen(int opcode, int operand, int line) {
    return AddOp(std::make_unique<CScrOpCode>(line < 0 ? m_lineCount : line, opcode, operand));
}
int CScrScripter::CodeGen(int opcode, float operand, int line) {
    return AddOp(std::make_unique<CScrOpCode>(line < 0 ? m_lineCount : line, opcode, operand));
}
int CScrScripter::CodeGen(int opcode, ScrLong operand, int line) {
    return AddOp(std::make_unique<CScrOpCode>(line < 0 ? m_lineCount : line, opcode, operand));
}
int CScrScripter::CodeGen(int opcode, const std::string& operand, int line) {
    return AddOp(std::make_unique<CScrOpCode>(line < 0 ? m_lineCount : line, opcode, operand));
}

// A label may be defined once; a second definition is error 11.
void CScrScripter::LabelDefine(int index, const std::string& name, int line) {
    if (m_linker.IsDefined(name)) CompileError(11, line);
    m_linker.Define(name, index);
}

// Notes that the jump at this index needs the label. The label need not exist yet, so a script can
// jump forward.
void CScrScripter::LabelRef(int index, const std::string& name) {
    if (!m_linker.AddReference(name, index)) CompileError(1, -1);
}

// Reports the error and leaves the parser by throwing, so code after a call never runs and callers
// need no return or break behind it.
void CScrScripter::CompileError(int n, int line, const std::string* token) {
    // At the end of the script each error becomes error 8, whatever number the caller gave.
    if (m_token == SCR_T_END) n = 8;
    // The offending token's own line: the counter has already passed the line end after a token that
    // ends its line. An unterminated comment has no token of its own.
    if (line < 0) line = n == 8 ? m_lineCount : m_tokenLine;
    // Error 1 is raised where storage could not be had, so it names no line and no token.
    if (n == 1)
        MakeErrorString(1, -1, std::string());
    else
        MakeErrorString(n, line, token ? *token : m_tokenText);
    throw CompileAbort{n};
}

// Menu commands are always allowed; the data-link and "k" kinds only when m_kCommands is set.
bool CScrScripter::commandAllowed(int token) const {
    return token == SCR_T_MCMD || ((token == SCR_T_BCMD || token == SCR_T_KCMD) && m_kCommands);
}

// Compiles the whole script into m_program. The position is reset and two characters are read
// before the first token; both syntax checks at the end of the file start in the same way.
long CScrScripter::CompileScriptCore() {
    CaptureScriptContent();
    ResetCompilerPos();
    m_token = 0;
    GetChar();
    GetChar();
    TranslationUnit();
    ReleaseScriptContent();
    return 0;
}

// The grammar rests on one rule: each statement method is entered with its first token in m_token
// and returns with the first token after the statement there. A method that reads one token too
// many or too few shifts everything that follows. An empty script is valid and generates nothing.
void CScrScripter::TranslationUnit() {
    if (GetToken() == SCR_T_END) return;
    while (Declaration() && m_token != SCR_T_END) {
    }
}

int CScrScripter::Declaration() {
    // Taken before the rest of the statement is read and handed down by reference, so that all
    // opcodes of one statement carry the same line.
    int line = m_lineCount;
    switch (m_token) {
        case SCR_T_LABELDEF:
            return LabelDef(line);
        case SCR_T_FE:
            return CommandToSetFE(line);
        case SCR_T_MCMD:
        case SCR_T_BCMD:
        case SCR_T_KCMD:
            // Tested before any opcode is generated; a kind that is not allowed is reported as a
            // syntax error.
            if (!commandAllowed(m_token)) CompileError(6, -1);
            return CommandToNE(line, 0);
        default:
            break;
    }
    if (Statament(line)) return 1;
    // Includes a status keyword opening a statement: an error, never a silent end of the script.
    CompileError(6, -1);
}

// Emits an opcode of its own for the label, so that a jump has an index to aim at even if no
// statement follows.
int CScrScripter::LabelDef(int& line) {
    std::string name;
    GetLabel(name);
    const int index = CodeGen(SCR_OP_LABEL, 0, line);
    LabelDefine(index, name, -1);
    GetToken();
    return 1;
}

// Chooses by the first token. What is not listed goes to BuiltInFunctions, whose 0 tells
// Declaration that no statement starts here.
int CScrScripter::Statament(int& line) {
    switch (m_token) {
        case SCR_T_IF:
            return IfGoto(line);
        case SCR_T_GOTO:
            return Goto(line);
        // The same token opens a log statement here and means "less than" inside a condition; only
        // its place tells them apart.
        case SCR_T_LT:
            return OutLog(line);
        case SCR_T_LOGRAW:
            return OutLogWithCmdReport(line);
        case SCR_T_WAITSEC:
            return WaitSecFunction(line);
        default:
            return BuiltInFunctions(line);
    }
}

// Handles the statements that consist of a single word. The operands 14 and 15 are the codes
// OpTimer expects for start and stop.
int CScrScripter::BuiltInFunctions(int& line) {
    switch (m_token) {
        case SCR_T_TIMERON:
            CodeGen(SCR_OP_TIMER, 14, line);
            break;
        case SCR_T_TIMEROFF:
            CodeGen(SCR_OP_TIMER, 15, line);
            break;
        case SCR_T_GETBUFFER:
            CodeGen(SCR_OP_GETBUFFER, 0, line);
            break;
        case SCR_T_GETTIMER:
            CodeGen(SCR_OP_GETTIMER, 0, line);
            break;
        case SCR_T_WAIT1SEC:
        case SCR_T_WAIT10SEC:
        case SCR_T_WAIT30SEC:
        case SCR_T_WAIT60SEC: {
            // The fixed waits become a pushed number and a wait, the same two opcodes
            // WaitSecFunction generates.
            const ScrLong s = m_token == SCR_T_WAIT1SEC ? 1 : m_token == SCR_T_WAIT10SEC ? 10 : m_token == SCR_T_WAIT30SEC ? 30 : 60;
            CodeGen(SCR_OP_PUSHLONG, s, line);
            CodeGen(SCR_OP_WAIT, 0, line);
            break;
        }
        case SCR_T_EXIT:
            CodeGen(SCR_OP_EXIT, 0, line);
            break;
        case SCR_T_ERRCHKON:
            CodeGen(SCR_OP_ERRORCHECKING, 16, line);
            break;
        case SCR_T_ERRCHKOFF:
            CodeGen(SCR_OP_ERRORCHECKING, 17, line);
            break;
        default:
            // Returns before GetToken, so the unknown token is still in m_token for the error
            // message.
            return 0;
    }
    GetToken();
    return 1;
}

// Accepts only a literal whole number in brackets. Negative values are refused here; 0 is allowed
// and still costs the shortest wait of OpWait, 10 ms.
int CScrScripter::WaitSecFunction(int& line) {
    if (GetToken() != SCR_T_LPAREN) CompileError(6, -1);
    if (GetToken() != SCR_T_LONG) CompileError(6, -1);
    ScrLong seconds = 0;
    if (!GetLongNumber(seconds)) CompileError(5, -1);
    if (seconds < 0) CompileError(6, -1);
    if (GetToken() != SCR_T_RPAREN) CompileError(6, -1);
    CodeGen(SCR_OP_PUSHLONG, seconds, line);
    CodeGen(SCR_OP_WAIT, 0, line);
    GetToken();
    return 1;
}

int CScrScripter::Goto(int& line) {
    if (GetToken() != SCR_T_NAME) CompileError(6, -1);
    std::string name;
    GetLabel(name);
    // The jump is generated with target 0 and its index given to the linker together with the
    // label's name.
    LabelRef(CodeGen(SCR_OP_GOTO, 0, line), name);
    GetToken();
    return 1;
}

// The condition is generated first and leaves 1 or 0 on the stack; the jump after it is taken when
// that value is not zero.
int CScrScripter::IfGoto(int& line) {
    if (GetToken() != SCR_T_LPAREN) CompileError(6, -1);
    GetToken();
    RelExperssion(line);
    if (m_token != SCR_T_RPAREN) CompileError(6, -1);
    if (GetToken() != SCR_T_NAME) CompileError(6, -1);
    std::string name;
    GetLabel(name);
    LabelRef(CodeGen(SCR_OP_JUMPNOTZERO, 0, line), name);
    GetToken();
    return 1;
}

// Generates code that leaves one number on the stack: a status test, or a converted answer
// compared with a constant. On return m_token holds the token after the condition, which IfGoto
// expects to be the closing bracket.
int CScrScripter::RelExperssion(int& line) {
    if (isStatusKeyword(m_token)) {
        // Maps the first status keyword to 5, matching the cases of OpStatus.
        CodeGen(SCR_OP_STATUS, m_token - SCR_T_DONE + 5, line);
        GetToken();
        return 1;
    }
    if (!isConverter(m_token)) CompileError(6, -1);
    // Must come before the constant is pushed, since OpCompare takes the lower value as the left
    // side.
    CodeGen(SCR_OP_CONVERT, converterCode(m_token), line);
    int op = 0;
    switch (GetToken()) {
        case SCR_T_LT:
            op = 1;
            break;
        case SCR_T_GT:
            op = 2;
            break;
        case SCR_T_EQ:
            op = 3;
            break;
        case SCR_T_NE:
            op = 4;
            break;
        default:
            CompileError(6, -1);
    }
    switch (GetToken()) {
        case SCR_T_FLOAT: {
            float f = 0.0f;
            if (!GetFloatNumber(f)) CompileError(5, -1);
            CodeGen(SCR_OP_PUSHFLOAT, f, line);
            break;
        }
        case SCR_T_LONG: {
            ScrLong l = 0;
            if (!GetLongNumber(l)) CompileError(5, -1);
            CodeGen(SCR_OP_PUSHLONG, l, line);
            break;
        }
        case SCR_T_STRING: {
            std::string s;
            GetLiteral(s, 0);
            CodeGen(SCR_OP_PUSHSTRING, s, line);
            break;
        }
        default:
            CompileError(6, -1);
    }
    CodeGen(SCR_OP_COMPARE, op, line);
    GetToken();
    return 1;
}

// Each form generates the opcodes that make a value or text, then the one that logs it. The node
// command form differs in that it returns early.
int CScrScripter::OutLog(int& line) {
    const int t = GetToken();
    if (t == SCR_T_STRING) {
        std::string text;
        GetLiteral(text, 1);
        CodeGen(SCR_OP_LOGTEXT, m_program.AddLogText(text), line);
        CodeGen(SCR_OP_POSTLOG, 0, line);
    } else if (isConverter(t)) {
        CodeGen(SCR_OP_CONVERT, converterCode(t), line);
        CodeGen(SCR_OP_LOGVALUE, 0, line);
    } else if (t == SCR_T_GETBUFFER) {
        CodeGen(SCR_OP_GETBUFFER, 0, line);
        CodeGen(SCR_OP_POSTLOG, 0, line);
    } else if (t == SCR_T_GETTIMER) {
        // Uses the log opcode alone and not SCR_OP_GETTIMER, so the stored reading is shown and no
        // new one is taken.
        CodeGen(SCR_OP_LOGTIMER, 0, line);
    } else if (commandAllowed(t)) {
        CommandToNE(line, 0);
        // Menu answers are reported as text, the answers of the other two kinds as hex.
        CodeGen(t == SCR_T_MCMD ? SCR_OP_CMDREPORT : SCR_OP_HEXREPORT, 0, line);
        // CommandToNE has already read the next token; going on to the GetToken below would skip
        // it.
        return 1;
    } else {
        CompileError(6, -1);
    }
    GetToken();
    return 1;
}

// Differs from OutLog for commands by passing report 1, which makes the send method log the
// command itself ahead of the answer.
int CScrScripter::OutLogWithCmdReport(int& line) {
    const int t = GetToken();
    if (t == SCR_T_STRING) {
        std::string text;
        GetLiteral(text, 0);
        CodeGen(SCR_OP_LOGTEXT, m_program.AddLogText(text), line);
        CodeGen(SCR_OP_POSTLOG, 0, line);
        GetToken();
        return 1;
    }
    if (!commandAllowed(t)) CompileError(6, -1);
    CommandToNE(line, 1);
    CodeGen(t == SCR_T_MCMD ? SCR_OP_CMDREPORT : SCR_OP_HEXREPORT, 0, line);
    return 1;
}

// Generates the report flag, the unit and the send opcode, in that order, because the send methods
// pop the unit first. Each path leaves the token after the command in m_token.
int CScrScripter::CommandToNE(int& line, int report) {
    const int t = m_token;
    if (t == SCR_T_MCMD || t == SCR_T_KCMD) {
        GetMenuCommandToken();
        // The send opcode carries only an index; the text itself stays in the program.
        const int index = m_program.AddCommandText(m_tokenText);
        CodeGen(SCR_OP_PUSHLONG, static_cast<ScrLong>(report), line);
        CodeGen(SCR_OP_PUSHFE, 0, line);
        CodeGen(t == SCR_T_MCMD ? SCR_OP_MENUCMD : SCR_OP_KCMD, index, line);
        GetToken();
        return 1;
    }
    // Data-link bytes: decimal or hexadecimal, separated by commas, blanks or line ends.
    if (GetToken() != SCR_T_LONG) {
        CodeGen(SCR_OP_PUSHLONG, static_cast<ScrLong>(report), line);
        CodeGen(SCR_OP_PUSHFE, 0, line);
        CodeGen(SCR_OP_DATALINKCMD, -1, line);
        return 1;
    }
    auto list = std::make_unique<CScrDataCommands>();
    // Goes round once for each byte. In "1, 2 3" the comma demands another number, while after 2
    // the next number continues the list by itself. A comma with no number behind it is error 6,
    // and any other token ends the list.
    for (;;) {
        ScrLong b = 0;
        if (!GetLongNumber(b)) CompileError(5, -1);
        if (b < 0 || b > 255) CompileError(9, -1);
        if (!list->Add(static_cast<std::uint8_t>(b))) CompileError(1, -1);
        const int next = GetToken();
        if (next == SCR_T_COMMA) {
            if (GetToken() != SCR_T_LONG) CompileError(6, -1);
            continue;
        }
        if (next != SCR_T_LONG) break;
    }
    // The list is handed to the program only when it is complete; an error before this point
    // discards it with the unique_ptr.
    const int index = m_program.AddByteList(std::move(list));
    CodeGen(SCR_OP_PUSHLONG, static_cast<ScrLong>(report), line);
    CodeGen(SCR_OP_PUSHFE, 0, line);
    CodeGen(SCR_OP_DATALINKCMD, index, line);
    return 1;
}

// The unit may be given as a number from 0 to 255, a name or a position. All three are resolved
// while compiling, so the opcode holds a plain number and a name or position needs the model now.
int CScrScripter::CommandToSetFE(int& line) {
    if (GetToken() != SCR_T_ASSIGN) CompileError(6, -1);
    ScrLong fe = 0;
    switch (GetToken()) {
        case SCR_T_LONG:
            if (!GetLongNumber(fe)) CompileError(7, -1);
            if (fe < 0 || fe > 255) CompileError(10, -1);
            break;
        case SCR_T_NAME:
            SlotName2FeNumber(line, fe);
            break;
        case SCR_T_POS:
            if (GetToken() != SCR_T_LPAREN) CompileError(6, -1);
            PositionNumbering(line, fe);
            break;
        default:
            CompileError(6, -1);
    }
    CodeGen(SCR_OP_SETFE, fe, line);
    GetToken();
    return 1;
}

int CScrScripter::SlotName2FeNumber(int& line, ScrLong& fe) {
    std::string name;
    GetLabel(name);
    int number = 0;
    // A missing model and a name the model does not know give the same error 21, which shows the
    // name instead of the current token.
    if (!m_model || m_model->QueryFeNumber(number, name) < 0) CompileError(21, line, &name);
    fe = number;
    return 1;
}

// Reads the levels up to the closing bracket and asks the model for the unit at that position. The
// opening bracket was already read by CommandToSetFE.
int CScrScripter::PositionNumbering(int& line, ScrLong& fe) {
    CScrPositionNumbers levels;
    for (;;) {
        if (GetToken() != SCR_T_LONG) CompileError(6, -1);
        ScrLong v = 0;
        if (!GetLongNumber(v)) CompileError(5, -1);
        if (v < 0 || v > 255) CompileError(9, -1);
        if (!levels.Add(static_cast<std::uint8_t>(v))) CompileError(1, -1);
        if (GetToken() != SCR_T_COMMA) break;
    }
    if (m_token != SCR_T_RPAREN) CompileError(6, -1);
    // The whole position is formatted for the messages below, since the current token is by now
    // only the bracket.
    const std::string shown = levels.Format();
    if (!m_model) CompileError(12, line, &shown);
    // Must stay ahead of the copy, because bytes has room for 8 levels.
    if (levels.GetSize() > 8) CompileError(13, line, &shown);
    BYTE bytes[8] = {};
    // Levels not given stay 0: 1,2,3 is looked up as 1,2,3,0,0,0,0,0.
    for (int i = 0; i < levels.GetSize(); ++i) levels.Get(i, bytes[i]);
    int number = 0;
    if (m_model->QueryFeNumber(number, bytes) < 0) CompileError(12, line, &shown);
    fe = number;
    return 1;
}

// Accepts a text that holds exactly one unit selection and nothing after it. It uses the real
// parser method, so names and positions are looked up in the model as in a full compile.
long CScrScripter::CoreSyntaxCheckOfFESelection() {
    CaptureScriptContent();
    ResetCompilerPos();
    m_token = 0;
    GetChar();
    GetChar();
    if (GetToken() != SCR_T_FE) CompileError(6, -1);
    int line = 0;
    CommandToSetFE(line);
    if (m_token != SCR_T_END) CompileError(6, -1);
    ReleaseScriptContent();
    return 0;
}

// The same check for a single node command. The kinds allowed are those of a full compile, and the
// end test works because CommandToNE leaves the following token in m_token.
long CScrScripter::CoreSyntaxCheckOfNECommand() {
    CaptureScriptContent();
    ResetCompilerPos();
    m_token = 0;
    GetChar();
    GetChar();
    if (!commandAllowed(GetToken())) CompileError(6, -1);
    int line = 0;
    CommandToNE(line, 0);
    if (m_token != SCR_T_END) CompileError(6, -1);
    ReleaseScriptContent();
    return 0;
}
