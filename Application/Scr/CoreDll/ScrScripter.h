// The script library's face to its host: one script, its compiler and its engine.
#pragma once
#include <functional>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ScrPrgModule.h"
#include "ScrScriptEngine.h"
#include "base/MessageTarget.h"
#include "base/Result.h"

class COvraCore;
class CQel;

// Result codes of the script library.
constexpr base::Result SCR_S_RUN_STARTED = base::fromBits(0x05012001u);
constexpr base::Result SCR_S_RUN_REFUSED = base::fromBits(0x05012002u);
constexpr base::Result SCR_S_STEP_STARTED = base::fromBits(0x05011C01u);
constexpr base::Result SCR_S_STEP_REFUSED = base::fromBits(0x05011C02u);
constexpr base::Result SCR_S_RUNNING = base::fromBits(0x05010801u);
constexpr base::Result SCR_S_NOT_RUNNING = base::fromBits(0x05010802u);
constexpr base::Result SCR_E_BASE = base::fromBits(0x85010401u);  // + error number
constexpr base::Result SCR_E_NOT_ONE_STATEMENT = base::fromBits(0x85010403u);
constexpr base::Result SCR_E_LINK = base::fromBits(0x8501040Fu);

// One registered source line of the host's text.
struct CScriptLine {
    int start = 0;
    int length = 0;
};

class CScrScripter {
public:
    explicit CScrScripter(bool kCommands = true);
    // Halts the engine first, so its thread never outlives the scripter.
    ~CScrScripter();
    CScrScripter(const CScrScripter&) = delete;
    CScrScripter& operator=(const CScrScripter&) = delete;

    long AttachOvraCore(COvraCore* link);
    long DetachOvraCore();
    long AttachQEL(CQel* model);
    long DetachQEL();
    void EnableKCommandUsage(bool on) { m_kCommands = on; }
    long SetCmdNMsgParams(std::shared_ptr<base::MessageTarget> window, base::MessageId id);
    long SetLogMessagingParams(std::shared_ptr<base::MessageTarget> window, base::MessageId id);
    long ScrLogWMProcessed();

    long AttachScript(const char* text);
    long AttachScript(const std::string& text);
    long AddALineInfoToLineRegister(int start, int length);
    long CompileScript();
    long SyntaxCheckOfFESelection();
    long SyntaxCheckOfNECommand();
    long GotoFirstOpCode(int& line);
    long GotoFirstOpCodeAtLine(int line);
    long Run(int notify);
    long Step();
    long Stop();
    // Ends the run before the next line starts (a wait of a line that sent nothing yet is cut).
    long Pause();
    long Halt();
    // True once halted: a record the engine posted before is gone (its wait ended).
    bool IsHalted() const { return m_engine.IsHalted(); }
    long IsRunning();
    long GetActualLine(int& line);
    long GetLastError(int& line, std::string& text);

    // Used by the engine.
    void SetActSourceLine(int line) { m_actualLine.store(line); }
    std::string MakeRTErrorString(int n, int line);
    std::string MakeRTErrorString(int n, const std::string& text, int line);
    const std::string& GetResString(std::uint32_t id) const;

    const CScrPrgModule& Program() const { return m_program; }
    CScrScriptEngine& Engine() { return m_engine; }
    // Opcode listing, one "index line opcode(operand)" per line, for checks and diagnostics.
    std::string Listing() const;

private:
    struct CompileAbort {
        int n;
    };

    void ResetAll();
    void ResetLineRegister();
    void RecordError(int n, int line, std::string text);
    void MakeErrorString(int n, int line, const std::string& token);
    void LinkErrorString(const std::string& label, int line);
    long LinkProgram();

    // Lexer (ScrLexer.cpp).
    void CaptureScriptContent();
    void ReleaseScriptContent();
    void ResetCompilerPos();
    int GetChar(bool append = false);
    int GetToken();
    int ReadToken();
    bool LookupStrToken(int& token) const;
    void GetLabel(std::string& name) const { name = m_tokenText; }
    bool GetLongNumber(ScrLong& value) const;
    bool GetFloatNumber(float& value) const;
    void GetLiteral(std::string& out, int prefix) const;
    bool GetMenuCommandToken();
    void GetNumberToken();
    void GetHexNumberToken();
    void SkipBadWord();
    void SkipLineComment();
    void SkipBlockComment();
    void CommentSkip();

    // Parser and code generation (ScrParser.cpp).
    long CompileScriptCore();
    void TranslationUnit();
    int Declaration();
    int Statament(int& line);
    int IfGoto(int& line);
    int Goto(int& line);
    int OutLog(int& line);
    int OutLogWithCmdReport(int& line);
    int BuiltInFunctions(int& line);
    int WaitSecFunction(int& line);
    int RelExperssion(int& line);
    int LabelDef(int& line);
    int CommandToNE(int& line, int report);
    int CommandToSetFE(int& line);
    int PositionNumbering(int& line, ScrLong& fe);
    int SlotName2FeNumber(int& line, ScrLong& fe);
    int CodeGen(int opcode, int operand, int line);
    int CodeGen(int opcode, float operand, int line);
    int CodeGen(int opcode, ScrLong operand, int line);
    int CodeGen(int opcode, const std::string& operand, int line);
    int AddOp(std::unique_ptr<CScrOpCode> op);
    void LabelDefine(int index, const std::string& name, int line);
    void LabelRef(int index, const std::string& name);
    [[noreturn]] void CompileError(int n, int line, const std::string* token = nullptr);
    long CoreSyntaxCheckOfFESelection();
    long CoreSyntaxCheckOfNECommand();
    // Compiles one statement with compile and links it; the shared frame of the two checks above.
    long CheckOneStatement(const std::function<void()>& compile);
    bool commandAllowed(int token) const;

    int m_lineRegistered = 0;
    std::atomic<int> m_actualLine{-1};
    std::string m_script;
    std::vector<CScriptLine> m_lines;

    mutable std::mutex m_errorMutex;  // the engine thread records run-time errors
    int m_errorNumber = 0;
    std::string m_errorText;
    int m_errorLine = -1;

    // Compiler state.
    const char* m_text = nullptr;
    int m_length = -1;
    // Characters as bytes 0..255; the end of the text is -1, so every byte of a text is read.
    int m_look = 0;
    int m_cur = 0;
    int m_prevRaw = 0;
    int m_pos = -1;
    int m_lineCount = 0;
    int m_tokenLine = 0;  // the line of the current token's first character
    std::string m_tokenText;
    int m_token = 0;
    int m_hex = 0;

    CScrPrgModule m_program;
    std::array<std::string, 23> m_errorTexts;
    CScrScriptEngine m_engine;
    CScrLinker m_linker;
    CQel* m_model = nullptr;
    bool m_kCommands = true;
};
