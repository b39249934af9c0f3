// Compiling scripts: tokens, grammar, generated code, compile errors and their lines.
#include <gtest/gtest.h>

#include "ScrTestHost.h"

namespace {

using scrtest::compile;
// Lets expected results be written as unsigned hex patterns; the error values below have the top
// bit set and exceed a signed 32-bit number.
constexpr long scr(std::uint32_t bits) {
    return base::fromBits(bits);
}

// The listing without line numbers: "op(operand) op ..." in program order.
std::string code(const CScrScripter& s) {
    std::string out;
    const CScrPrgModule& p = s.Program();
    for (int i = 0; i < p.GetOpCodeCount(); ++i) {
        const CScrOpCode& op = *p.GetOpCode(i);
        // The blank goes before each opcode but the first, so the listing has no trailing blank
        // and can be compared as a whole string.
        if (!out.empty()) out += ' ';
        out += std::to_string(op.GetOpCode());
        // The opcode decides which operand accessor is read: long, float, string, none or int. An
        // opcode without an operand has to be in the group that just breaks, or the default branch
        // would print an int for it.
        switch (op.GetOpCode()) {
            case SCR_OP_PUSHLONG:
            case SCR_OP_SETFE:
                out += "(" + std::to_string(op.GetLong()) + ")";
                break;
            case SCR_OP_PUSHFLOAT:
                // std::to_string writes a float with six decimals, which is why 1.5 is expected as
                // 5(1.500000).
                out += "(" + std::to_string(op.GetFloat()) + ")";
                break;
            case SCR_OP_PUSHSTRING:
                out += "(" + op.GetString() + ")";
                break;
            case SCR_OP_LABEL:
            case SCR_OP_CMDREPORT:
            case SCR_OP_GETBUFFER:
            case SCR_OP_POSTLOG:
            case SCR_OP_GETTIMER:
            case SCR_OP_LOGVALUE:
            case SCR_OP_WAIT:
            case SCR_OP_LOGTIMER:
            case SCR_OP_EXIT:
            case SCR_OP_PUSHFE:
            case SCR_OP_HEXREPORT:
                break;
            default:
                out += "(" + std::to_string(op.GetInt()) + ")";
        }
    }
    return out;
}

struct CodeCase {
    const char* script;
    const char* code;
};

class CompilesTo : public testing::TestWithParam<CodeCase> {};

TEST_P(CompilesTo, GeneratesTheCode) {
    // The flag true permits k: commands and << with b:, which some grammar cases need; the failing
    // cases pass false and get a wrong token for them.
    CScrScripter s(true);
    ASSERT_EQ(compile(s, GetParam().script), 0) << GetParam().script;
    EXPECT_EQ(code(s), GetParam().code) << GetParam().script;
    s.Halt();
}

// Jump operands are 0-based opcode indexes. In the first case 16(11), 6(10), 9(2) and 13(4) take
// indexes 0 to 3, so the label mark 0 lands on index 4, the target of 13. Labels match without
// regard to case, as x and X show. A b: list spread over two lines still gives one list, and a
// command after << pushes 1 instead of 0.
INSTANTIATE_TEST_SUITE_P(
    Grammar, CompilesTo,
    testing::Values(
        CodeCase{"if (co2long > 10) big\r\nbig:", "16(11) 6(10) 9(2) 13(4) 0"},
        CodeCase{"if (done) next\r\nnext:", "15(5) 13(2) 0"},
        CodeCase{"next: if (co2string == \"OK\") next", "0 16(13) 8(OK) 9(3) 13(0)"},
        CodeCase{"x: if (co2float != 1.5) X", "0 16(12) 5(1.500000) 9(4) 13(0)"},
        CodeCase{"b:", "6(0) 24 18(-1)"},
        CodeCase{"b:1,2 3", "6(0) 24 18(0)"},
        CodeCase{"b:0x10\r\n0x20", "6(0) 24 18(0)"},
        CodeCase{"m:4,1", "6(0) 24 17(0)"},
        CodeCase{"k:6,2,1,1", "6(0) 24 19(0)"},
        CodeCase{"<< m:4,1", "6(1) 24 17(0) 1"},
        CodeCase{"< k:4,1", "6(0) 24 19(0) 25"},
        CodeCase{"<< b:7", "6(1) 24 18(0) 25"},
        CodeCase{"< \"hi\"", "4(0) 3"},
        CodeCase{"<< \"hi\"", "4(0) 3"},
        CodeCase{"< co2int", "16(10) 10"},
        CodeCase{"< getbuffer getbuffer", "2 3 2"},
        CodeCase{"< gettimer gettimer exit", "21 7 22"},
        CodeCase{"timeron timeroff", "20(14) 20(15)"},
        CodeCase{"waitsec(0) wait1sec wait10sec wait30sec wait60sec",
                 "6(0) 14 6(1) 14 6(10) 14 6(30) 14 6(60) 14"},
        CodeCase{"errorcheckingon errorcheckingoff", "26(16) 26(17)"},
        CodeCase{"fe = 0x1F", "23(31)"},
        CodeCase{"fe=255 fe=0", "23(255) 23(0)"},
        CodeCase{"EXIT Exit eXiT", "22 22 22"},
        CodeCase{"a /* c */ : goto A", "0 11(0)"},
        CodeCase{"goto end ; trailing\r\nend: goto end // no line end", "11(1) 0 11(1)"},
        CodeCase{"m:4, 1 ,2.5", "6(0) 24 17(0)"}));

TEST(Compile, CommandTextsAreTrimmedAroundSeparators) {
    CScrScripter s(true);
    ASSERT_EQ(compile(s, "m:4 , 1 ,2 /* x */\r\nm:5,1;c\nexit"), 0);
    std::string text;
    ASSERT_TRUE(s.Program().GetCommandText(0, text));
    // Blanks next to commas are dropped, but the one between 2 and the comment stays, so the text
    // ends in a blank.
    EXPECT_EQ(text, "4,1,2 ");
    ASSERT_TRUE(s.Program().GetCommandText(1, text));
    EXPECT_EQ(text, "5,1");
    EXPECT_EQ(code(s), "6(0) 24 17(0) 6(0) 24 17(1) 22");
    s.Halt();
}

TEST(Compile, LogLiteralsTakeTheirEscapesAndPrefix) {
    CScrScripter s(true);
    // A quote always ends the literal: the backslash before it is the last character and is dropped.
    ASSERT_EQ(compile(s, "< \"a\\nb\\tc\\qd\\\" << \"x\\ny\""), 0);
    std::string text;
    ASSERT_TRUE(s.Program().GetLogText(0, text));
    // \n becomes CR LF and \t a tab, while the unknown escape \q loses just its backslash. The
    // single < puts // at the start and again after the line break.
    EXPECT_EQ(text, "//a\r\n//b\tcqd");
    ASSERT_TRUE(s.Program().GetLogText(1, text));
    // << adds no prefix, so the break is followed directly by y.
    EXPECT_EQ(text, "x\r\ny");
    s.Halt();
}

TEST(Compile, ByteListsHoldTheirBytes) {
    CScrScripter s(true);
    // Comma, blank and line end each separate two bytes here, and the list goes on over the line
    // break.
    ASSERT_EQ(compile(s, "b:1,2 3\r\n0xff"), 0);
    const CScrDataCommands* list = s.Program().GetByteList(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Bytes(), (std::vector<std::uint8_t>{1, 2, 3, 255}));
    s.Halt();
}

TEST(Compile, StatementsCarryTheirLinesInEveryLineEndConvention) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        CScrScripter s(true);
        const std::string text = std::string("m:4,1") + eol + "timeron" + eol + eol + "fe=3 " + eol;
        ASSERT_EQ(compile(s, text), 0);
        const CScrPrgModule& p = s.Program();
        ASSERT_EQ(p.GetOpCodeCount(), 5);
        EXPECT_EQ(p.GetOpCode(0)->GetLine(), 0);
        EXPECT_EQ(p.GetOpCode(2)->GetLine(), 0);
        EXPECT_EQ(p.GetOpCode(4)->GetLine(), 3) << "line end " << (eol[0] == '\n' ? "LF" : "CR");
        s.Halt();
    }
}

struct ErrorCase {
    const char* script;
    long result;
    int line;  // 0-based; -1 none
    const char* message;
};

class CompileFails : public testing::TestWithParam<ErrorCase> {};

TEST_P(CompileFails, WithItsNumberLineAndMessage) {
    CScrScripter s(false);
    const ErrorCase& c = GetParam();
    EXPECT_EQ(compile(s, c.script), c.result) << c.script;
    // -7 is no expected line, so a GetLastError that left the argument alone would not pass for
    // the -1 of an error without a line.
    int line = -7;
    std::string text;
    EXPECT_EQ(s.GetLastError(line, text), c.result);
    EXPECT_EQ(line, c.line) << c.script;
    EXPECT_EQ(text, c.message) << c.script;
    s.Halt();
}

// The number in a compile error is one less than the low byte of the result: 0x85010407 ends in 7
// and reads C0006, 0x85010416 ends in hex 16, that is 22, and reads C0021. The link error carries
// no number and puts its line at the end. A script of comments alone has no line to name, hence
// -1.
INSTANTIATE_TEST_SUITE_P(
    Errors, CompileFails,
    testing::Values(
        ErrorCase{"// only a comment\r\n/* and a block */", scr(0x85010403u), -1,
                  "//Script compilation : error (C0002):  syntax error - no script instruction found"},
        ErrorCase{"+a", scr(0x85010407u), 0, "//Script(L:1) : error (C0006): '+' :  syntax error - wrong token found"},
        ErrorCase{"exit:", scr(0x85010407u), 0, "//Script(L:1) : error (C0006): ':' :  syntax error - wrong token found"},
        ErrorCase{"fe=300", scr(0x8501040Bu), 0,
                  "//Script(L:1) : error (C0010): '300' :  'FE'number has to be in the range (0 - 255)"},
        ErrorCase{"fe=-1", scr(0x8501040Bu), 0,
                  "//Script(L:1) : error (C0010): '-1' :  'FE'number has to be in the range (0 - 255)"},
        ErrorCase{"\r\n12ab", scr(0x85010406u), 1, "//Script(L:2) : error (C0005): '12ab' :  syntax error - invalid number found"},
        ErrorCase{"fe=0x1G", scr(0x85010406u), 0, "//Script(L:1) : error (C0005): '0x1G' :  syntax error - invalid number found"},
        ErrorCase{"fe=1.2.3", scr(0x85010406u), 0, "//Script(L:1) : error (C0005): '1.2.3' :  syntax error - invalid number found"},
        ErrorCase{"a:\r\nA:", scr(0x8501040Cu), 1, "//Script(L:2) : error (C0011): 'A' :  syntax error - duplicate label definition"},
        // A word that ends its line is named on its own line, not the next.
        ErrorCase{"exit\r\ndone\r\nexit", scr(0x85010407u), 1,
                  "//Script(L:2) : error (C0006): 'done' :  syntax error - wrong token found"},
        ErrorCase{"exit\r\nanyerror\r\n", scr(0x85010407u), 1,
                  "//Script(L:2) : error (C0006): 'anyerror' :  syntax error - wrong token found"},
        ErrorCase{"a:\r\na:\r\nexit", scr(0x8501040Cu), 1,
                  "//Script(L:2) : error (C0011): 'a' :  syntax error - duplicate label definition"},
        ErrorCase{"goto", scr(0x85010409u), 0, "//Script(L:1) : error (C0008):  syntax error - unexpected end of script"},
        ErrorCase{"exit /* open", scr(0x85010409u), 0, "//Script(L:1) : error (C0008):  syntax error - unexpected end of script"},
        ErrorCase{"waitsec(-1)", scr(0x85010407u), 0, "//Script(L:1) : error (C0006): '-1' :  syntax error - wrong token found"},
        ErrorCase{"waitsec(x)", scr(0x85010407u), 0, "//Script(L:1) : error (C0006): 'x' :  syntax error - wrong token found"},
        ErrorCase{"k:4,1", scr(0x85010407u), 0, "//Script(L:1) : error (C0006): 'k:' :  syntax error - wrong token found"},
        ErrorCase{"<< b:1", scr(0x85010407u), 0, "//Script(L:1) : error (C0006): 'b:' :  syntax error - wrong token found"},
        ErrorCase{"m: 4,1", scr(0x85010407u), 0, "//Script(L:1) : error (C0006): ' ' :  syntax error - wrong token found"},
        ErrorCase{"m:4,,1", scr(0x85010407u), 0, "//Script(L:1) : error (C0006): ',' :  syntax error - wrong token found"},
        ErrorCase{"fe = name", scr(0x85010416u), 0, "//Script(L:1) : error (C0021): 'name' :  name refers to a missing 'FE'"},
        ErrorCase{"fe = pos(1,2)", scr(0x8501040Du), 0,
                  "//Script(L:1) : error (C0012): '1,2' :  'position numbers' refer to a missing 'FE'"},
        ErrorCase{"exit\r\n\r\ngoto nowhere", scr(0x8501040Fu), 2,
                  "//Script link error : 'nowhere' : undefined label reference has been found (L:3)"}));

TEST(Compile, DataBytesAbove255AreError9WithKCommands) {
    CScrScripter s(true);
    EXPECT_EQ(compile(s, "b:256"), scr(0x8501040Au));
    EXPECT_EQ(compile(s, "b:1,-1"), scr(0x8501040Au));
    // x is no number at all, so it is a wrong token instead of a range error.
    EXPECT_EQ(compile(s, "b:1,x"), scr(0x85010407u));
    s.Halt();
}

TEST(Compile, AnUnterminatedStringEndsTheScript) {
    CScrScripter s(true);
    // The literal swallows the rest: the "<" statement meets the end (error 8), nothing after it compiles.
    EXPECT_EQ(compile(s, "exit < \"open\r\nexit"), scr(0x85010409u));
    // Here exit is complete before the quote, and the open literal takes the second exit with it,
    // so the compile succeeds with a single opcode.
    EXPECT_EQ(compile(s, "exit \"open\r\nexit"), 0);
    EXPECT_EQ(s.Program().GetOpCodeCount(), 1);
    s.Halt();
}

TEST(Compile, ScriptAndLineRegisterErrors) {
    CScrScripter s(true);
    int line = 0;
    std::string text;
    // An empty text counts as no script, for the compile and for both single statement checks.
    s.AttachScript("");
    EXPECT_EQ(s.CompileScript(), scr(0x85010405u));
    EXPECT_EQ(s.SyntaxCheckOfFESelection(), scr(0x85010405u));
    EXPECT_EQ(s.SyntaxCheckOfNECommand(), scr(0x85010405u));
    EXPECT_EQ(s.GetLastError(line, text), scr(0x85010405u));
    EXPECT_EQ(text, "//Script compilation : error (C0004):  no script has been defined");
    s.AttachScript("exit");
    EXPECT_EQ(s.GetLastError(line, text), 0);  // a new script clears the error
    // The text is attached but no line is registered yet, so the compile is refused with its own
    // error.
    EXPECT_EQ(s.CompileScript(), scr(0x85010404u));
    s.AddALineInfoToLineRegister(0, 4);
    EXPECT_EQ(s.CompileScript(), 0);
    EXPECT_EQ(s.GetLastError(line, text), scr(0x85010404u));  // a good compile keeps the last failure
    // Attaching again clears the kept failure, so the good compile that follows leaves 0.
    s.AttachScript("exit");
    s.AddALineInfoToLineRegister(0, 4);
    EXPECT_EQ(s.CompileScript(), 0);
    EXPECT_EQ(s.GetLastError(line, text), 0);
    s.Halt();
}

TEST(Compile, SingleStatementChecks) {
    CScrScripter s(true);
    // These checks read the attached text directly; unlike CompileScript they need no registered
    // lines.
    s.AttachScript("fe=3");
    EXPECT_EQ(s.SyntaxCheckOfFESelection(), 0);
    // The text may hold one statement: exit after the valid selection is a wrong token.
    s.AttachScript("fe=3 exit");
    EXPECT_EQ(s.SyntaxCheckOfFESelection(), scr(0x85010407u));
    s.AttachScript("m:4,1");
    EXPECT_EQ(s.SyntaxCheckOfFESelection(), scr(0x85010407u));
    EXPECT_EQ(s.SyntaxCheckOfNECommand(), 0);
    s.AttachScript("k:4,1");
    EXPECT_EQ(s.SyntaxCheckOfNECommand(), 0);
    // The switch acts on the next check without attaching the text again.
    s.EnableKCommandUsage(false);
    EXPECT_EQ(s.SyntaxCheckOfNECommand(), scr(0x85010407u));
    s.Halt();
}

TEST(Compile, LabelsAreLinkedToTheirMarks) {
    CScrScripter s(true);
    // The opcodes are goto 0, the condition 1 and its jump 2, exit 3, the label mark 4 and the
    // last goto 5. L and l are the same label.
    ASSERT_EQ(compile(s, "goto L\r\nif (done) l\r\nexit\r\nL: goto l"), 0);
    const CScrPrgModule& p = s.Program();
    // Three references to one label, all patched with the index of its opcode 0.
    EXPECT_EQ(p.GetOpCode(0)->GetInt(), 4);
    EXPECT_EQ(p.GetOpCode(2)->GetInt(), 4);
    EXPECT_EQ(p.GetOpCode(5)->GetInt(), 4);
    EXPECT_EQ(p.GetOpCode(4)->GetOpCode(), SCR_OP_LABEL);
    s.Halt();
}

}  // namespace
