#include "ScrRunControl.h"

#include <utility>

#include "ScrScriptText.h"
#include "ScrScripter.h"
#include "ScrToolStrings.h"
#include "base/Wipe.h"

using scrtool::Str;
using scrtool::StrN;

std::string CScrRunControl::Title() const {
    return scrtool::TitleFor({debug, stepping, paused, running}, titleNumber);
}

bool CScrRunControl::Enabled(int id) const {
    const bool text = !scriptText.empty();
    switch (id) {
        case scrcmd::Debug: return !stepping && !running && !paused;
        case scrcmd::Run: return !debug && !running && !paused;
        case scrcmd::Step:
        case scrcmd::Restart: return text && debug && !stepping;
        case scrcmd::Stop: return text && ((debug && stepping) || (!debug && (running || paused)));
        case scrcmd::Pause: return text && !debug && (running || paused);
        case scrcmd::ClearScript: return text && Idle();
        case scrcmd::ClearLog: return !log.Text().empty();
        case scrcmd::LogFile: return true;
        case scrcmd::Options:
        case scrcmd::Import: return Idle();
        case scrcmd::Export:
        case scrcmd::Print:
        case scrcmd::PrintPreview: return text;
        default: return false;
    }
}

std::string CScrRunControl::MenuText(int id) const {
    if (id == scrcmd::Debug) return Str(debug ? 3180 : 3181);
    if (id == scrcmd::Pause) return Str(paused ? 3188 : 3187);
    return {};
}

void CScrRunControl::AddLog(const std::string& text, bool comment) {
    const int dropped = log.AddLine(text, comment);
    m_host.LogAdded(dropped, (comment ? "//" : "") + text + "\r\n");
    if (log.m_writeFailure.empty()) return;
    const std::string why = std::exchange(log.m_writeFailure, {});
    const std::string name = log.m_logger.FileName();
    // Closed, so the failure is said once and the next run does not log into it unseen.
    log.m_logger.Close();
    m_host.MessageBox("The log file \"" + name + "\" could not be written: " + why +
                      ". Logging is off; what follows is not logged.");
}

void CScrRunControl::LogMessage(unsigned id, int number) {
    // Texts that end in CR LF keep it: with the line's own CR LF they leave an empty line after them.
    if (id == 3146 || id == 3147 || id == 3158 || id == 3171) {
        if (id != 3171) AddLog("", false);
        AddLog("//" + StrN(id, number), false);
    } else {
        AddLog(Str(id), true);
    }
}

void CScrRunControl::OnLogLine(const std::string& text, bool comment) {
    AddLog(text, comment);
}

void CScrRunControl::SetFileLogging(bool on, bool truncate) {
    log.m_fileLogging = on;
    if (on && truncate) log.m_logger.Truncate();
}

bool CScrRunControl::CompileFromPane() {
    SyncScriptFromPane();
    currentLine = 0;
    scrtool::AttachWithLines(m_scripter, scriptText);
    const long r = m_scripter.CompileScript();
    if (r < 0) {
        if (r == SCR_E_NOT_ONE_STATEMENT) m_host.SetStatusText(Str(3138));
        return false;
    }
    debugEnd = false;
    return true;
}

void CScrRunControl::CompileFailed(bool inRun) {
    int line = -1;
    std::string text;
    const long code = m_scripter.GetLastError(line, text);
    if (code < 0) {
        const std::string& msg = Str(code == SCR_E_LINK ? 3139 : 3134);
        m_host.SetStatusText(msg);
        if (!m_host.StatusBarVisible()) m_host.MessageBox(msg);
        // The scripter's text is a comment line already: the log's own mark is not doubled.
        if (!text.empty()) AddLog(text.rfind("//", 0) == 0 ? text.substr(2) : text, true);
    }
    if (inRun) SetFileLogging(false, false);
    if (line >= 0) {
        m_host.GotoLine(line);
        m_host.TitleChanged();
    }
}

void CScrRunControl::GotoFirstOperation() {
    currentLine = 0;
    debugEnd = false;
    int line = 0;
    m_scripter.GotoFirstOpCode(line);
}

bool CScrRunControl::GotoOperationAtLine(int line) {
    return m_scripter.GotoFirstOpCodeAtLine(line) >= 0;
}

bool CScrRunControl::StartRun() {
    SyncScriptFromPane();
    return m_scripter.Run(1) == SCR_S_RUN_STARTED;
}

void CScrRunControl::Run() {
    if (!Enabled(scrcmd::Run)) return;
    m_host.SetStatusText("");
    SetFileLogging(true, true);
    m_host.SetStatusText(Str(3148));
    AddLog(Str(3148), true);
    if (!CompileFromPane()) {
        CompileFailed(true);
        m_host.UpdateControls();
        return;
    }
    m_host.SetReadOnly(true);
    running = true;
    m_host.TitleChanged();
    m_host.SetStatusText("Running...");
    LogMessage(3149);
    GotoFirstOperation();
    if (!StartRun()) {
        // The engine would not start: no notice will come, so the window goes back to idle itself.
        running = false;
        m_host.SetReadOnly(false);
        SetFileLogging(false, false);
        m_host.SetStatusText(Str(3169));
        LogMessage(3169);
        m_host.TitleChanged();
    }
    m_host.UpdateControls();
}

void CScrRunControl::Debug() {
    m_host.SetStatusText("");
    if (debug) {
        debug = false;
        m_host.ShowDebugList(false);
        m_host.TitleChanged();
        m_host.UpdateControls();
        return;
    }
    if (!Enabled(scrcmd::Debug)) return;
    if (!CompileFromPane()) {
        CompileFailed(false);
        m_host.UpdateControls();
        return;
    }
    debug = true;
    m_host.ShowDebugList(true);
    m_host.TitleChanged();
    m_host.SetStatusText(Str(3145));
    GotoFirstOperation();
    int line = 0;
    m_scripter.GetActualLine(line);
    m_host.SelectDebugLine(line);
    m_host.UpdateControls();
}

void CScrRunControl::Step() {
    if (!debug || stepping) return;
    m_host.SetStatusText("");
    if (debugEnd) {
        m_host.SetStatusText(Str(3131));
        return;
    }
    stepping = true;
    m_host.TitleChanged();
    if (m_scripter.Step() != SCR_S_STEP_STARTED) {
        // Refused: no notice follows, so the step ends here.
        stepping = false;
        m_host.SetStatusText(Str(3170));
        m_host.TitleChanged();
    }
    m_host.UpdateControls();
}

void CScrRunControl::Restart() {
    m_host.SetStatusText("");
    GotoFirstOperation();
    int line = 0;
    m_scripter.GetActualLine(line);
    m_host.SelectDebugLine(line);
    m_host.UpdateControls();
}

void CScrRunControl::PauseResume() {
    if (!paused) {
        // A single command is one line to the node: there is nothing to hold.
        if (!running || singleCommand) return;
        paused = true;
        // The pause lands where a line starts: the line under way goes on to its end, so the resume
        // that starts the next line sends the node nothing it already got.
        m_scripter.Pause();
        m_host.TitleChanged();
        m_host.SetStatusText("Pausing the script...");
        m_host.UpdateControls();
        return;
    }
    if (!running) {
        if (pauseLine < 0 || !GotoOperationAtLine(pauseLine)) {
            m_host.SetStatusText(Str(3172));
            m_host.MessageBox(Str(3172));
            return;
        }
        m_host.SetReadOnly(true);
        running = true;
        if (!StartRun()) {
            running = false;
            m_host.SetStatusText(Str(3172));
            m_host.MessageBox(Str(3172));
            m_host.UpdateControls();
            return;
        }
        paused = false;
        m_host.TitleChanged();
    }
    m_host.SetStatusText(Str(3162));
    LogMessage(3162);
    m_host.UpdateControls();
}

void CScrRunControl::Stop() {
    if (!paused) {
        m_scripter.Stop();
        return;
    }
    if (running) {
        // The pause is not reported yet, so the engine may still be in its line: a stop takes the
        // pause's place, and the engine's notice ends the run.
        m_scripter.Stop();
        paused = false;
        m_host.TitleChanged();
        m_host.SetStatusText("Stopping the script...");
        m_host.UpdateControls();
        return;
    }
    running = false;
    paused = false;
    m_host.TitleChanged();
    m_host.SetReadOnly(false);
    m_host.SetStatusText(Str(3160));
    LogMessage(3160);
    // The run has ended here: later lines are not the run's, and the log file is free again.
    SetFileLogging(false, false);
    m_host.UpdateControls();
}

void CScrRunControl::ClearScript() {
    m_host.ClearPane();
    SyncScriptFromPane();
    m_host.UpdateControls();
}

void CScrRunControl::ClearLog() {
    log.Clear();
    m_host.LogReset(log.Text());
    m_host.UpdateControls();
}

void CScrRunControl::NoteEngineResult(int result, int line) {
    if (result == 0 || result == -2)
        debugEnd = true;
    else
        currentLine = line;
}

void CScrRunControl::OnNotice(int mode, int result, int line) {
    if (singleCommand) {
        DropBarSecret();
        running = false;
        m_host.TitleChanged();
        singleCommand = false;
        // A command the Stop cut short is said to be so, not left as if it had gone through.
        m_host.SetStatusText(result < 0 ? Str(3190) : std::string());
        m_host.UpdateControls();
        return;
    }
    if (result < 0 && mode == 0 && !GotoOperationAtLine(line)) result = 0;
    NoteEngineResult(result, line);
    if (mode == 0) {
        stepping = false;
        m_host.TitleChanged();
        m_host.UpdateControls();
        int at = 0;
        m_scripter.GetActualLine(at);
        m_host.SelectDebugLine(at);
        if (result < 0) {
            LogMessage(result == -2 ? 3171 : 3146, line + 1);
            m_host.SetStatusText(Str(result == -2 ? 3170 : 3150));
        }
        return;
    }
    m_host.GotoLine(line);
    running = false;
    m_host.TitleChanged();
    if (result >= 0) {
        // A pause asked in the last line finds no line to land on: the run is over.
        paused = false;
        m_host.TitleChanged();
        m_host.SetReadOnly(false);
        m_host.UpdateControls();
        LogMessage(3147, line + 1);
        m_host.SetStatusText(Str(3144));
        SetFileLogging(false, false);
    } else if (paused && result != -2) {
        m_host.UpdateControls();
        pauseLine = line;
        LogMessage(3158, line + 1);
        m_host.SetStatusText("The script is paused. Choose Resume to go on.");
    } else {
        // An error ends the run even when a pause was asked: a resume would repeat the failed line.
        paused = false;
        m_host.TitleChanged();
        m_host.SetReadOnly(false);
        m_host.UpdateControls();
        LogMessage(result == -2 ? 3171 : 3146, line + 1);
        m_host.SetStatusText(Str(result == -2 ? 3169 : 3143));
        SetFileLogging(false, false);
    }
}

bool CScrRunControl::RunScriptText(const std::string& text) {
    if (text.empty()) return false;
    currentLine = 0;
    scrtool::AttachWithLines(m_scripter, text);
    if (m_scripter.CompileScript() < 0) return false;
    GotoFirstOperation();
    return StartRun();
}

void CScrRunControl::DropBarSecret() {
    base::wipe(m_barSecret);
    m_hasBarSecret = false;
}

bool CScrRunControl::GiveSecret(const std::string& maskedCommand, std::string& value) {
    if (singleCommand && m_hasBarSecret) {
        value = m_barSecret;
        DropBarSecret();
        return true;
    }
    return m_host.AskSecret(maskedCommand, value);
}

bool CScrRunControl::SendSingleCommand(const std::string& target, const std::string& command, int* focus) {
    if (focus) *focus = 0;
    const std::string targetLine = "fe = " + target;
    m_scripter.AttachScript(targetLine);
    if (m_scripter.SyntaxCheckOfFESelection() < 0) {
        int line = -1;
        std::string text;
        const long code = m_scripter.GetLastError(line, text);
        m_host.MessageBox(scrtool::TargetErrorText(code));
        if (focus) *focus = 1;
        return false;
    }
    std::string cmd = scrtool::NormaliseCommandText(command);
    std::string secret;
    const bool hasSecret = scrtool::TakeSecret(cmd, secret);
    m_scripter.AttachScript(cmd);
    if (m_scripter.SyntaxCheckOfNECommand() < 0) {
        m_host.MessageBox(Str(3167));
        if (focus) *focus = 2;
        base::wipe(secret);
        return false;
    }
    if (hasSecret) {
        // Neither the pane nor the history keeps it: they hold the form that asks for it.
        DropBarSecret();
        m_barSecret = std::move(secret);
        m_hasBarSecret = true;
    }
    const bool newTarget = scrtool::PushHistory(targetHistory, target);
    scrtool::PushHistory(commandHistory, hasSecret ? cmd : command);
    // A pane cleared, edited or imported since may name another unit last, or none: the collected line
    // gets its target again, so that running the pane sends it where it went.
    if (newTarget || m_host.PaneText() != m_paneAfterCommand) m_host.AppendToPane(targetLine);
    m_host.AppendToPane("<" + cmd);
    m_paneAfterCommand = m_host.PaneText();
    running = true;
    m_host.TitleChanged();
    singleCommand = true;
    if (RunScriptText(scrtool::SingleCommandScript(targetLine, cmd))) {
        m_host.SetStatusText(Str(3168));
        m_host.UpdateControls();
        return true;
    }
    DropBarSecret();
    running = false;
    m_host.TitleChanged();
    singleCommand = false;
    m_host.SetStatusText("");
    m_host.UpdateControls();
    m_host.SetStatusText(Str(3190));
    return false;
}
