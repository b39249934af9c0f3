/*
 * Takes a script text from a host, compiles and links it into m_program, and lets m_engine run
 * that program. The host attaches a text first, then registers its lines, then compiles, because
 * attaching wipes the line register and CompileScript refuses a text without one. Compiling ends
 * by lending the engine a pointer to m_program, so code here that clears the program calls the
 * engine's ClearProgram beforehand. The last error is one record of number, line and text under
 * m_errorMutex, and m_actualLine links the goto calls with Run and Step.
 */
#include "ScrScripter.h"

#include <cstdio>

#include "ScrStrings.h"

namespace {

// The first snprintf only measures and the second writes. Its size is one more than the string's
// because snprintf also stores a terminator, which lands on the string's own. A negative count,
// snprintf's sign of failure, gives an empty string.
std::string format(const char* fmt, auto... args) {
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) std::snprintf(s.data(), s.size() + 1, fmt, args...);
    return s;
}

}  // namespace

CScrScripter::CScrScripter(bool kCommands) : m_kCommands(kCommands) {
    // Slot n takes string 3500 + n, so error 6 reads string 3506. Slot 0 stays empty and serves
    // MakeRTErrorString for numbers outside the array.
    for (std::uint32_t n = 1; n < m_errorTexts.size(); ++n) m_errorTexts[n] = GetResString(3500 + n);
    m_engine.SetOwner(this);
}

CScrScripter::~CScrScripter() {
    m_engine.Halt();
    ResetAll();
}

const std::string& CScrScripter::GetResString(std::uint32_t id) const {
    return ScrStringTable().get(id);
}

long CScrScripter::AttachOvraCore(COvraCore* link) {
    m_engine.SetConnection(link);
    return 0;
}

long CScrScripter::DetachOvraCore() {
    m_engine.SetConnection(nullptr);
    return 0;
}

long CScrScripter::AttachQEL(CQel* model) {
    m_model = model;
    return 0;
}

long CScrScripter::DetachQEL() {
    m_model = nullptr;
    return 0;
}

long CScrScripter::SetCmdNMsgParams(std::shared_ptr<base::MessageTarget> window, base::MessageId id) {
    m_engine.SetCommandTarget(std::move(window), id);
    return 0;
}

long CScrScripter::SetLogMessagingParams(std::shared_ptr<base::MessageTarget> window, base::MessageId id) {
    m_engine.SetLogTarget(std::move(window), id);
    return 0;
}

long CScrScripter::ScrLogWMProcessed() {
    m_engine.LogProcessed();
    return 0;
}

void CScrScripter::ResetLineRegister() {
    m_lines.clear();
}

void CScrScripter::ResetAll() {
    m_engine.ClearProgram();
    m_linker.RemoveAll();
    m_program.Clear();
    {
        std::lock_guard<std::mutex> g(m_errorMutex);
        m_errorNumber = 0;
        m_errorText.clear();
        m_errorLine = -1;
    }
    ResetLineRegister();
    m_lineRegistered = 0;
    m_actualLine = -1;
    ReleaseScriptContent();
    m_hex = 0;
    m_pos = -1;
}

long CScrScripter::AttachScript(const char* text) {
    return AttachScript(std::string(text ? text : ""));
}

long CScrScripter::AttachScript(const std::string& text) {
    m_lineRegistered = 0;
    ResetAll();
    m_script = text;  // whole: a NUL byte inside is white space, not the script's end
    ResetLineRegister();
    return 0;
}

long CScrScripter::AddALineInfoToLineRegister(int start, int length) {
    try {
        m_lines.push_back(CScriptLine{start, length});
    } catch (const std::bad_alloc&) {
        return base::kBadArgument;
    }
    // Set only after the line is stored, so a failed allocation alone never gets a script past
    // CompileScript's check for line information.
    m_lineRegistered = 1;
    return 0;
}

void CScrScripter::RecordError(int n, int line, std::string text) {
    // One lock covers all three fields, so GetLastError can't pair the number of one error with
    // the text of another.
    std::lock_guard<std::mutex> g(m_errorMutex);
    m_errorNumber = n;
    m_errorLine = line;
    m_errorText = std::move(text);
}

void CScrScripter::MakeErrorString(int n, int line, const std::string& token) {
    const std::string& text = m_errorTexts[static_cast<std::size_t>(n)];
    if (line < 0)
        RecordError(n, -1, format("//Script compilation : error (C%04d): %s", n, text.c_str()));
    else if (!token.empty())
        RecordError(n, line,
                    format("//Script(L:%d) : error (C%04d): '%s' : %s", line + 1, n, token.c_str(), text.c_str()));
    else
        RecordError(n, line, format("//Script(L:%d) : error (C%04d): %s", line + 1, n, text.c_str()));
}

// Error 14 brings its own wording, while string 3514 is empty. SCR_E_BASE plus 14 equals
// SCR_E_LINK, so GetLastError reports the same code that LinkProgram returns.
void CScrScripter::LinkErrorString(const std::string& label, int line) {
    if (line >= 0)
        RecordError(14, line,
                    format("//Script link error : '%s' : undefined label reference has been found (L:%d)",
                           label.c_str(), line + 1));
    else
        RecordError(14, -1,
                    format("//Script link error : '%s' : undefined label reference has been found", label.c_str()));
}

std::string CScrScripter::MakeRTErrorString(int n, int line) {
    // An unknown number still shows in the message, 30 as R0030 for example, but with the empty
    // text of slot 0.
    const std::string& text = (n > 0 && n < static_cast<int>(m_errorTexts.size()))
                                  ? m_errorTexts[static_cast<std::size_t>(n)]
                                  : m_errorTexts[0];
    return MakeRTErrorString(n, text, line);
}

std::string CScrScripter::MakeRTErrorString(int n, const std::string& text, int line) {
    std::string message = line >= 0 ? format("Script (L:%d) run-time error (R%04d): %s", line + 1, n, text.c_str())
                                    : format("Script run-time error (R%04d): %s", n, text.c_str());
    RecordError(n, line, message);
    return message;
}

long CScrScripter::LinkProgram() {
    std::string label;
    int index = -1;
    if (!m_linker.CheckAllDefined(label, index)) {
        const CScrOpCode* op = m_program.GetOpCode(index);
        LinkErrorString(label, op ? op->GetLine() : -1);
        return SCR_E_LINK;
    }
    m_linker.Link(m_program);
    return 0;
}

long CScrScripter::CompileScript() {
    if (m_script.empty()) {
        MakeErrorString(4, -1, std::string());
        return SCR_E_BASE + 4;
    }
    if (!m_lineRegistered) {
        MakeErrorString(3, -1, std::string());
        return SCR_E_BASE + 3;
    }
    m_engine.ClearProgram();
    m_linker.RemoveAll();
    m_program.Clear();
    try {
        CompileScriptCore();
    } catch (const CompileAbort& e) {
        ReleaseScriptContent();
        return SCR_E_BASE + e.n;
    } catch (const std::bad_alloc&) {
        ReleaseScriptContent();
        MakeErrorString(1, -1, std::string());
        return SCR_E_BASE + 1;
    }
    if (m_program.GetOpCodeCount() == 0) {
        MakeErrorString(2, -1, std::string());
        return SCR_E_BASE + 2;
    }
    if (const long r = LinkProgram(); r != 0) return r;
    // Comes after linking, so a program that failed to compile or still has undefined labels is
    // not handed to the engine.
    m_engine.SetProgram(&m_program);
    return 0;
}

long CScrScripter::SyntaxCheckOfFESelection() {
    return CheckOneStatement([this] { CoreSyntaxCheckOfFESelection(); });
}

long CScrScripter::SyntaxCheckOfNECommand() {
    return CheckOneStatement([this] { CoreSyntaxCheckOfNECommand(); });
}

// Works like CompileScript but needs no registered lines and never calls SetProgram, so the
// statement is checked and not made ready to run. It also discards the program compiled before, so
// the script must be compiled again before the next run.
long CScrScripter::CheckOneStatement(const std::function<void()>& compile) {
    if (m_script.empty()) {
        MakeErrorString(4, -1, std::string());
        return SCR_E_BASE + 4;
    }
    m_engine.ClearProgram();
    m_linker.RemoveAll();
    m_program.Clear();
    try {
        compile();
    } catch (const CompileAbort& e) {
        ReleaseScriptContent();
        return SCR_E_BASE + e.n;
    }
    if (m_program.GetOpCodeCount() == 0) return SCR_E_NOT_ONE_STATEMENT;
    return LinkProgram();
}

long CScrScripter::GotoFirstOpCode(int& line) {
    if (!m_engine.GotoFirstOpCode(line)) return base::kBadArgument;
    // Moves only when the engine found an opcode, so a failed goto keeps the earlier start line
    // for Run and Step.
    m_actualLine = line;
    return 0;
}

long CScrScripter::GotoFirstOpCodeAtLine(int line) {
    if (!m_engine.GotoFirstOpCodeAtLine(line)) return base::kBadArgument;
    m_actualLine = line;
    return 0;
}

// Starts from m_actualLine, as left by a goto or by the engine through SetActSourceLine. A refusal
// is also a success code with the top bit clear, so a caller has to compare the result with
// SCR_S_RUN_STARTED and not just test for failure.
long CScrScripter::Run(int notify) {
    int line = m_actualLine;
    return m_engine.Run(line, notify) ? SCR_S_RUN_STARTED : SCR_S_RUN_REFUSED;
}

long CScrScripter::Step() {
    int line = m_actualLine;
    return m_engine.Step(line) ? SCR_S_STEP_STARTED : SCR_S_STEP_REFUSED;
}

long CScrScripter::Stop() {
    m_engine.RequestStop();
    return 0;
}

long CScrScripter::Pause() {
    m_engine.RequestPause();
    return 0;
}

long CScrScripter::Halt() {
    m_engine.Halt();
    return 0;
}

long CScrScripter::IsRunning() {
    return m_engine.IsRunning() ? SCR_S_RUNNING : SCR_S_NOT_RUNNING;
}

long CScrScripter::GetActualLine(int& line) {
    line = m_actualLine;
    return 0;
}

// Returns 0 and leaves line and text untouched when no error is recorded. Reading does not clear
// the record; ResetAll does.
long CScrScripter::GetLastError(int& line, std::string& text) {
    std::lock_guard<std::mutex> g(m_errorMutex);
    if (m_errorNumber == 0) return 0;
    line = m_errorLine;
    text = m_errorText;
    return SCR_E_BASE + m_errorNumber;
}

std::string CScrScripter::Listing() const {
    std::string out;
    for (int i = 0; i < m_program.GetOpCodeCount(); ++i) {
        const CScrOpCode& op = *m_program.GetOpCode(i);
        out += format("%d L%d %d", i, op.GetLine(), op.GetOpCode());
        switch (op.GetOpCode()) {
            case SCR_OP_PUSHFLOAT:
                out += format("(%g)", static_cast<double>(op.GetFloat()));
                break;
            case SCR_OP_PUSHLONG:
            case SCR_OP_SETFE:
                out += format("(%d)", static_cast<int>(op.GetLong()));
                break;
            case SCR_OP_PUSHSTRING:
                // Appended directly and not through format, whose %s would stop at a NUL byte
                // inside the string.
                out += "(\"" + op.GetString() + "\")";
                break;
            case SCR_OP_LOGTEXT:
            case SCR_OP_COMPARE:
            case SCR_OP_GOTO:
            case SCR_OP_JUMPZERO:
            case SCR_OP_JUMPNOTZERO:
            case SCR_OP_STATUS:
            case SCR_OP_CONVERT:
            case SCR_OP_MENUCMD:
            case SCR_OP_DATALINKCMD:
            case SCR_OP_KCMD:
            case SCR_OP_TIMER:
            case SCR_OP_ERRORCHECKING:
                out += format("(%d)", op.GetInt());
                break;
            default:
                break;
        }
        out += '\n';
    }
    return out;
}
