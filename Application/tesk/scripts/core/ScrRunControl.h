// The script window's controller: run state, the run/debug/step/pause/stop commands, their enable rules,
// the single command, and the engine's notices. The window supplies the panes through CScrRunHost.
#pragma once
#include <string>
#include <vector>

#include "ScrLogBuffer.h"
#include "ScrTitle.h"

class CScrScripter;

// What the controller needs of the window; every call is on the UI thread.
class CScrRunHost {
public:
    virtual ~CScrRunHost() = default;
    virtual std::string PaneText() = 0;  // the command pane's text
    virtual void ClearPane() = 0;
    virtual void AppendToPane(const std::string& text) = 0;
    virtual void SetReadOnly(bool on) = 0;
    virtual void GotoLine(int line) = 0;
    virtual void ShowDebugList(bool on) = 0;
    virtual void SelectDebugLine(int line) = 0;
    // The log buffer dropped its first droppedLines lines and got line at its end.
    virtual void LogAdded(int droppedLines, const std::string& line) = 0;
    virtual void LogReset(const std::string& text) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual bool StatusBarVisible() = 0;
    virtual void MessageBox(const std::string& text) = 0;
    virtual void TitleChanged() = 0;
    virtual void UpdateControls() = 0;
    // Asks the user for the secret of a command (named with it masked); false when none was given.
    virtual bool AskSecret(const std::string& maskedCommand, std::string& value) = 0;
};

// Command ids of the window.
namespace scrcmd {
constexpr int Debug = 32105, Run = 32103, Step = 32106, Pause = 32108, Restart = 32109, Stop = 32104,
              ClearScript = 32110, ClearLog = 32111, Import = 32094, Export = 32095, LogFile = 32198,
              Send = 32092, SendBar = 3014, Options = 32780, Print = 57607, PrintPreview = 57609;
}

class CScrRunControl {
public:
    CScrRunControl(CScrScripter& scripter, CScrRunHost& host) : m_scripter(scripter), m_host(host) {}

    // Commands.
    void Run();
    void Debug();
    void Step();
    void Restart();
    void PauseResume();
    void Stop();
    void ClearScript();
    void ClearLog();
    // Single command; false when not sent (the reason is already shown). focus: 1 target, 2 command.
    // A command that carries a secret is collected and kept in the history (first entry) in its "!"
    // form; the secret goes to the node with this send alone.
    bool SendSingleCommand(const std::string& target, const std::string& command, int* focus = nullptr);
    // The engine asks for a command's secret: the one typed for the single command under way, else
    // the user is asked.
    bool GiveSecret(const std::string& maskedCommand, std::string& value);

    // The engine's notice (mode 1 run, 0 step) and log line.
    void OnNotice(int mode, int result, int line);
    void OnLogLine(const std::string& text, bool comment);

    // Enable rule and menu text of a command.
    bool Enabled(int id) const;
    std::string MenuText(int id) const;
    bool Idle() const { return !debug && !running && !paused; }
    std::string Title() const;

    // Writes a window message into the log (comment line, or "//" + formatted text for the counted ones).
    void LogMessage(unsigned id, int number = 0);
    void AddLog(const std::string& text, bool comment);

    // Copies the pane's text into the document's script copy.
    void SyncScriptFromPane() { scriptText = m_host.PaneText(); }
    bool CompileFromPane();
    bool RunScriptText(const std::string& text);

    bool debug = false, debugEnd = false, running = false, paused = false, stepping = false;
    int currentLine = -1;
    int pauseLine = -1;
    bool singleCommand = false;
    int titleNumber = 0;
    std::string scriptText;
    CScrLogBuffer log;
    std::vector<std::string> targetHistory, commandHistory;

private:
    void CompileFailed(bool inRun);
    void GotoFirstOperation();
    bool GotoOperationAtLine(int line);
    bool StartRun();
    void NoteEngineResult(int result, int line);
    void SetFileLogging(bool on, bool truncate);

    CScrScripter& m_scripter;
    CScrRunHost& m_host;
    // The pane as the last single command left it: while it stands so, its last target line is that
    // command's target.
    std::string m_paneAfterCommand;
    // The secret typed with the single command under way, until the engine takes it.
    std::string m_barSecret;
    bool m_hasBarSecret = false;
    void DropBarSecret();
};
