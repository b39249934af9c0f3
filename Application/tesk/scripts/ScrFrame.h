// The script tool window (window kind 4): its document with the script engine, and the window with
// toolbar, command bar, command and log panes and status bar.
#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "scripts/core/ScrRunControl.h"
#include "shell/frame/ApwDocument.h"
#include "ui/Commands.h"

class CScrScripter;
struct ScrLogRecord;
class CScrFrame;
class CScrCommandFormView;
class CScrLogFormView;
class CTeskApp;
class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QToolBar;
namespace fw {
class MessagePort;
}

class CScrDoc : public CapwDocument {
public:
    CScrDoc();
    ~CScrDoc() override;
    CScrScripter& Scripter() { return *m_pScripter; }
    // The window shares the engine: Qt deletes the window after the document.
    std::shared_ptr<CScrScripter> SharedScripter() const { return m_pScripter; }
    // Halts the engine, waiting for its thread to end, before the window goes.
    void OnCloseDocument() override;
    // A script changed since it was opened, imported or exported: asks to save it as an export file.
    bool SaveModified() override;
    void SetTitle(const std::string& title) override;
    CScrFrame* Frame() const { return m_pView; }

    int m_nTitleNumber = -1;
    bool m_bSaveLog = false;

private:
    friend class CScrFrame;
    std::shared_ptr<CScrScripter> m_pScripter;
    QPointer<CScrFrame> m_pView;  // cleared by Qt when the window goes first
};

class CScrFrame : public QWidget, public fw::CommandTarget, public CScrRunHost {
public:
    CScrFrame(CScrDoc& doc, CTeskApp* app, QWidget* parent = nullptr);
    ~CScrFrame() override;

    CScrRunControl& Control() { return *m_pControl; }
    CScrCommandFormView* CommandPane() const { return m_pCommand; }
    CScrLogFormView* LogPane() const { return m_pLog; }
    QComboBox* TargetField() const { return m_pTarget; }
    QComboBox* CommandField() const { return m_pCommandField; }
    QToolBar* ToolBar() const { return m_pToolBar; }
    QWidget* CommandBar() const { return m_pCommandBar; }
    QStatusBar* StatusBar() const { return m_pStatusBar; }
    std::string PositionText() const;
    std::string MessageText() const;

    // Bar show operations: 4 show, 8 hide.
    void ShowStatusBar(int flags);
    void ShowToolBar(int flags);
    void ShowCommandBar(int flags);
    void ShowPosition(int line, int column);

    void SendSingleCommand();
    void OnEnterInCommandBar();
    void BrowseTarget();
    // Makes the unit the command bar's target by its slot name; refused when the slot has none.
    void TargetUnit(unsigned unit);
    void OnLogFileSettings();
    void OnOptions();
    void OnImport();
    // False when the user cancelled or the file could not be written.
    bool OnExport();
    // Yes exports the changed script; false keeps the window open.
    bool AskSaveScript();
    // Before the window closes: a script still running (or paused) is stopped only when the user agrees.
    bool AskStopScript();
    void OnPrint(bool preview);
    // Import and export through a path (the commands ask for it first).
    bool ImportFrom(const std::string& path);
    bool ExportTo(const std::string& path);

    // CScrRunHost.
    std::string PaneText() override;
    void ClearPane() override;
    void AppendToPane(const std::string& text) override;
    void SetReadOnly(bool on) override;
    void GotoLine(int line) override;
    void ShowDebugList(bool on) override;
    void SelectDebugLine(int line) override;
    void LogAdded(int dropped, const std::string& line) override;
    void LogReset(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    bool StatusBarVisible() override;
    void MessageBox(const std::string& text) override;
    void TitleChanged() override;
    void UpdateControls() override;
    bool AskSecret(const std::string& maskedCommand, std::string& value) override;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // The engine asks for a command's secret ("!" in its place) and waits for the answer.
    void OnSecretAsked(ScrLogRecord& record);
    void BuildToolBar();
    void BuildCommandBar();
    void AddCommands();
    void AddEditCommands();
    void PopupMenu(const std::vector<int>& ids, QPoint globalPos);
    void ForwardAltKey(QKeyEvent* e);

    friend class CScrDoc;
    CScrDoc* m_pDoc;  // null once the document has gone
    std::shared_ptr<CScrScripter> m_pScripter;
    CTeskApp* m_pApp;
    std::unique_ptr<CScrRunControl> m_pControl;
    fw::MessagePort* m_pPort;
    QToolBar* m_pToolBar = nullptr;
    QWidget* m_pCommandBar = nullptr;
    QComboBox* m_pTarget = nullptr;
    QComboBox* m_pCommandField = nullptr;
    QPushButton* m_pBrowse = nullptr;
    CScrCommandFormView* m_pCommand = nullptr;
    CScrLogFormView* m_pLog = nullptr;
    QStatusBar* m_pStatusBar = nullptr;
    QLabel* m_pMessage = nullptr;
    QLabel* m_pPosition = nullptr;
    std::string m_savedScript;  // the script as last imported or exported
    std::string m_scriptFile;  // the file the script was last imported from or exported to
};

namespace tesk {
// Makes window kind 4 the script tool and adds its commands to the Script Tool menu.
void installScriptTool();
}  // namespace tesk
