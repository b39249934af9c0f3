// The program's main window: menus, toolbars, status bar, the MDI area and one slot per window kind.
#pragma once
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/frame/ApwStatusbar.h"
#include "ui/Commands.h"

class CTeskApp;
class CApwConnection;
class CRegistryInfo;
class CapwDocument;
class QMdiArea;
class QToolBar;
class QTimer;
namespace fw {
class MessagePort;
}

// Commands that several node windows handle, from the main menu or their own bars and menus.
enum : int {
    kCmdRefresh = 32091,
    kCmdExport = 32095,
    kCmdReselect = 32152,
    kCmdResetCounters = 32208,
    kCmdPrint = 57607,
    kCmdPreview = 57609,
    kCmdHelp = 61456,
    kCmdClose = 327,
};

class CapwFrameWnd : public QMainWindow, public fw::CommandTarget {
public:
    explicit CapwFrameWnd(CTeskApp& app);
    ~CapwFrameWnd() override;

    // Builds the window from menu resource 128, or 273 with the communication-log entries; false on failure.
    bool LoadFrame(unsigned menuResource);
    unsigned GetMenuResource() const { return m_nMenuResource; }
    static std::vector<fw::MenuItem> MenuItems(unsigned menuResource);

    CapwDocument* OpenWindow(int kind, unsigned titleId, CapwDocument* current);
    bool ActivateIfOpen(CapwDocument* doc);
    void OnWindowClosed(int kind);
    void OpenEquipmentView();
    // Opens the window of a kind the way its menu command does (slot, title, first view).
    void OpenKind(int kind, unsigned titleId);

    bool IsAnyNodeWindowOpen() const;
    // Every road that closes the node windows asks this first: each open node window's own question
    // (unsent changes, loops or forced controls it left on the node), in slot order. False at the
    // first window kept open, which is then shown; the road then closes nothing.
    bool AskNodeWindows();
    // Asks the node windows, then closes them all; false (nothing closed) when one was kept open.
    bool CloseNodeWindows();
    // Closes them without asking, for a road that has asked them already.
    void CloseAskedNodeWindows();
    bool IsCrossConnectionWindowOpen() const;
    bool HasAnyPendingChanges() const;
    void InvalidateReportView();
    void UpdateEquipmentView();
    // 1 go on and open the window, 2 stay closed.
    int RefreshCcoAttributes(int textId);
    static std::string GetNodeFileTitle(const std::string& path);

    void OnUpdateFrameTitle();
    // The title's unsaved mark ("*") of an open node file that holds changes; asked on idle.
    void UpdateModifiedMark();
    bool NodeFileModified() const;
    void UpdateConnectionStatusText();
    // What the link says of the node: 0 it answers, 1 its last command got no answer, 2 link lost.
    int LinkAnswer() const;
    // " - the far node behind hop 2 does not answer" for the hops' bits (bit 0 hop 1).
    static std::string FarSilentText(unsigned hops);
    // " - the far node behind hop 2 refused to give its status (functional error)" for the refusal
    // kinds of hops 1 to kFarRefusalHops, three bits each (bits 0-2 hop 1), as StatusRefusalKind gives.
    static constexpr int kFarRefusalHops = 4;
    static std::string FarRefusedText(unsigned kinds);
    // A status read the connected node refused, as the link-state report carries it: 0 when r is no
    // refusal, else 1 to 4 (illegal command, missing rights, functional error, busy).
    static long StatusRefusalKind(long r);

    // Verification prompts: true when their setting is off, else the user's Yes.
    bool ConfirmSendToNode() const;
    bool ConfirmReadFromNode() const;
    bool ConfirmDisconnect() const;
    bool ConfirmExit() const;
    // The disconnect verification for a settings record; the equipment window asks the same.
    static bool ConfirmDisconnectFor(const CRegistryInfo* settings);
    // ConfirmSendToNode of the main window; true when there is none.
    static bool ConfirmSendIfMainWnd();

    bool ConnectAtStart();

    // Node operations (shell/ops): Send All, a node file sent to a node, Send Install All, the re-read
    // after activated software and the services of the commissioning wizard.
    void SendAll(bool quiet = false);
    // Asks each open window to send (connected) or store into the node file (offline) its own edits
    // first; false when one keeps them, which is then brought to the front.
    bool AskWindowsToSend();
    // The node file goes to the node last reached over the network in this session (the user confirms
    // it), or else over the serial port of the options.
    void SendNodeFileToNode();
    // False when the user's Cancel ended it (the send, the wait after it or the re-read), or when the user
    // kept the changes the model holds unsent (nothing is sent then).
    // told: what a road that reads the node again and again (the commissioning wizard) has said already
    // of the rebuild's gaps; it is not said again, and what is said is added.
    bool SendInstallAll(bool quiet, bool force, std::vector<std::string>* told = nullptr);
    std::intptr_t OnRefreshAfterActivatedSw(std::uintptr_t wParam, std::intptr_t lParam);
    bool OpenNodeForWizard(bool openFile, QWidget* parent);
    void ShowNewNodeFile();
    void RefreshViewsAfterModelChange(bool quiet);
    // The side bars of the open test windows kept in step with a control timeout or the rate settings.
    void SyncForcedControlsTimeout(int seconds);
    void SyncInternalTestsTimeout(int seconds);
    void SyncMeasurementInterfaceTimeout(int seconds);
    void SyncLoopbacksTimeout(int seconds);
    void SyncForcedControlsRate();
    void SyncMeasurementInterfaceRate();
    void SyncInternalTestsRate();
    void SyncLoopbacksRate();
    void SyncTestWindowRates();
    // After the options sheet's OK: the open windows take the new settings.
    void ApplyEquipmentViewOptions();
    void ApplyCurrentAlarmsOptions();
    void ApplyMeasurementOptions();
    // The equipment view's polling paused around a tool that talks to the node, and resumed.
    void PauseEquipmentView();
    void ResumeEquipmentView();
    // Resets every performance counter of the node; with ask the user agrees first and hears the outcome.
    void ResetPerformanceCounters(bool ask);

    CapwDocument*& DocumentSlot(int kind) { return m_docs.at(static_cast<std::size_t>(kind)); }
    QWidget*& ViewSlot(int kind) { return m_views.at(static_cast<std::size_t>(kind)); }
    CapwDocument* GetDocumentSlot(int kind) const;
    QWidget* GetViewSlot(int kind) const;

    CApwStatusbar& GetStatusBar() { return *m_pStatusBar; }
    QMdiArea* GetMdiArea() const { return m_pMdi; }
    fw::MessagePort* GetPort() const { return m_pPort; }
    QToolBar* GetToolBar() const { return m_pToolBar; }
    QToolBar* GetLargeToolBar() const { return m_pLargeToolBar; }

    // Active view, its document, its frame, this frame, the application.
    fw::CommandRoute Route() const;
    bool Execute(int id) { return Route().execute(id); }
    fw::CommandUi Query(int id) const { return Route().query(id); }
    void UpdateToolbars();

    // The main window's close questions (connected, unsaved changes, exit verification); false keeps it open.
    bool CanClose();
    // A further check after those questions; false keeps the window open.
    std::function<bool()> m_closeCheck;

    bool m_bTooltipsOn = true;
    bool m_bToolbarShown = true;
    bool m_bLargeIcons = false;
    int m_nReportLevel = 0;
    void* m_pFaultSettingsAuxPage = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    // The node file's link over the serial port of the options, or the node the user then names; false
    // when none was opened (what ended it was said).
    bool OpenConfiguredLink(CApwConnection& connection, std::string& address, int& value1, int& value2);
    // The opened link's send of the node file, the link closed after it.
    void SendOpenedNodeFile();
    void AddCommands();
    void AddUpdates();
    void OnToggleToolbar();
    void OnLargeIcons();
    void OnTooltips();
    QToolBar* MakeToolBar(const char* name, int iconSize);
    bool Handled(int id) const;
    static bool Confirm(const CRegistryInfo* settings, bool CRegistryInfo::*setting, unsigned question);

    CTeskApp& m_app;
    CApwStatusbar* m_pStatusBar;  // owned by the window once created
    QToolBar* m_pToolBar = nullptr;
    QToolBar* m_pLargeToolBar = nullptr;
    QMdiArea* m_pMdi = nullptr;
    fw::MessagePort* m_pPort = nullptr;
    QTimer* m_pIdle = nullptr;
    bool m_bShownModified = false;  // the title shows the unsaved mark
    bool m_bSendingNodeFile = false;  // the open node file is being sent to a node
    bool m_bConnectionTextPending = false;  // the model was busy: the idle timer writes the text
    int m_nLinkAnswer = 0;            // shown in the connection text: 0 answers, 1 no answer, 2 link lost
    unsigned m_nFarSilent = 0;        // hops (bit 0 hop 1) whose far node the last status scan did not read
    long m_nNearRefused = 0;          // the refusal of the last status scan's own reads (StatusRefusalKind)
    unsigned m_nFarRefused = 0;       // the far nodes' refusals of the last status scan (FarRefusedText)
    unsigned m_nMenuResource = 0;
    std::array<CapwDocument*, 19> m_docs{};
    std::array<QWidget*, 19> m_views{};
};
