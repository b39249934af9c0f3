// The equipment window (window kind 1): document, child frame and the view that shows the node as a
// picture, keeps it current with the status poller, and opens unit sheets from its context menus.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NodeModel/NodeActors.h"
#include "NodeModel/QelNe.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/equipment/StatusPoller.h"
#include "shell/frame/ApwDocument.h"
#include "ui/Commands.h"

class CEqvDlg;
class COvraCore;
namespace fw {
class MessagePort;
class TimerPort;
}  // namespace fw

class CEqvDoc : public CapwDocument {
public:
    bool HasPendingChanges() override;
    // The node windows' questions (they close with this window), then AskOwnQuestion.
    bool SaveModified() override;
    // The disconnect question, naming what the node has not got; offline the node file's save question.
    bool AskOwnQuestion();
    void OnCloseDocument() override;

private:
    // The last answer the model gave this window; a new window starts from none.
    std::atomic<bool> m_lastDirty{false};
};

class CEqvFrameWnd : public CapwChildFrame {
public:
    explicit CEqvFrameWnd(QWidget* parent = nullptr);
    void SetView(QWidget* view) override;
    // Sized to hold the whole equipment dialog, and no larger.
    void FitToView();
};

class QStatusBar;

class CEqvView : public QWidget, public fw::CommandTarget, public EqvViewHost, private CEqvStatusPoller::Host {
public:
    explicit CEqvView(QWidget* parent = nullptr);
    ~CEqvView() override;

    // The first showing: the picture, and when connected the first status read and the poller.
    void OnInitialUpdate();

    virtual void UpdateView(bool readStatus);
    bool SetRefreshPeriod(int seconds) override;

    void StartAutoRefresh(bool dueNow) override;
    void StopAutoRefresh();
    bool ApplyRefreshSettings() override;
    // Switches the periodic read off and waits for a read in progress to end.
    bool SuspendAutoRefresh() override;
    // The status read; runs on the poller thread under the model lock (the poller notes its time).
    bool RefreshStatus() override;
    // Scans the node's units and rebuilds the model when they changed. noAsk: no question of the node
    // windows; editsAgreed: the caller had the user agree to lose the model's unsent edits.
    bool RefreshEquipment(bool noAsk, long& result, bool editsAgreed = false);
    // Builds the far ends anew. Unless the caller had the user agree to lose the model's unsent items
    // (editsAgreed), the far items still to send are named first: No keeps them and the old far ends.
    bool RefreshFarEndModel(bool force, bool editsAgreed = false);
    // Says which of the far ends of hadFarEnd the rebuild (its result) left out, and why.
    static void TellFarEndsLost(long result, const std::vector<int>& hadFarEnd, QWidget* parent = nullptr);
    // The hops with a far end whose state the node did not give when asked whether to read the far
    // ends again: their far ends stand as last read.
    static void TellFarHopsNotRead();
    void RefreshDialog() override;
    long RescanEquipmentStructure(COvraCore* link, std::uint8_t* buffer, CQelProgressInfo& progress, bool force,
                                  CQelNe::RefusedEquipment refused = CQelNe::RefusedEquipment::KeepsTheModel);
    void SetSelectedUnit(int unit, bool installed, bool inModel) override;
    int GetPollingChoice(const std::string& slot) const override;
    void SetPollingChoice(const std::string& slot, int state) override;

    void CreateEquipmentDialog();
    void OnTimer();
    void OnRefresh();
    void OnInstallUnit(bool uninstall);
    // After a Cancel that ended a command the node may have carried out, in part (what names it): asks
    // whether to read the node's equipment again now, Yes the default. No leaves the picture and says
    // that it may no longer match the node. True for Yes.
    bool AskRereadAfterCancel(const std::string& what);
    // The same after a command whose answer never came: the node may have carried it out.
    bool AskRereadAfterUnconfirmed(const std::string& what);
    // Before the model is built anew from the node: what it holds unsent is named and the user asked
    // whether to lose it. True to go on; No says that notDone was not done and keeps the edits. Asks
    // of the program's model, with or without the window.
    static bool AgreeToLoseUnsent(const std::string& notDone);
    // After a run that rebuilds the model from the node's units: says what was done and what was
    // not, makes the cores that hold the old units anew, and shows the picture. True when the model
    // holds the node's new units, read whole. sayUnchanged: a run that found the units unchanged says
    // so (a Refresh the user asked for); otherwise it only shows the picture. told: as TellRebuildGaps's.
    bool ShowRebuildOutcome(long result, bool sayUnchanged = true, std::vector<std::string>* told = nullptr);
    // After a rebuild that took the node's units: says which basic items the node refused (they show
    // as not read), lists what the far ends failed to give, and which far ends the rebuild removed from
    // the picture, and why. Of the program's
    // model, with or without the window; a refusal already in toldBefore is not said again (a scan
    // that rebuilds again and again), and what is said is added to it.
    static void TellRebuildGaps(QWidget* parent = nullptr, std::vector<std::string>* toldBefore = nullptr);
    // Why the node refused a rebuild that failed (result): the unit versions it refused, one line each,
    // or its equipment structure, with the node's reason. Empty when it did not refuse (no answer, a
    // Cancel). Of the program's model.
    static std::string RebuildRefusal(long result);
    // After a rebuild that took the node's units: TellRebuildGaps, then the fault and performance
    // cores made anew for the far ends the rebuild built.
    static void TakeRebuild(QWidget* parent = nullptr, std::vector<std::string>* toldBefore = nullptr);
    // Only the cores of TakeRebuild: for rebuilds whose gaps were said one by one.
    static void RenewCoresAfterRebuild();
    // The main window's status bar says the picture may no longer match the node (a road that changed
    // the node's units was not followed by a read), or, once the structure was read, no longer says so.
    void MarkPictureUnsure(bool unsure);

    // The commands of the picture's menus go through this route (view first, then the main frame).
    fw::CommandRoute Route() override;

    CEqvDlg* Dialog() const { return m_pDlg; }
    CEqvStatusPoller* Poller() const { return m_pPoller.get(); }
    int SelectedUnit() const { return m_nSelectedUnit; }
    bool SelectedInstalled() const { return m_bSelectedInstalled; }
    bool SelectedInModel() const { return m_bSelectedInModel; }
    int RefreshPeriod() const { return m_nRefreshPeriod; }
    bool TimerRunning() const { return m_bTimerRunning; }
    const std::string& CountdownText() const { return m_strCountdown; }
    fw::MessagePort* Port() const { return m_pPort; }
    // Opens a unit's sheets (mode 0 settings, 1 identifications); filled by the settings subsystem.
    static std::function<void(int unit, int mode)>& OpenUnitSheet();
    static std::function<bool(int unit, int mode)>& CanOpenUnitSheet();
    // Reads the units' names from the node when the view opens connected; filled by the settings subsystem.
    static std::function<void()>& RefreshUnitNames();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // CEqvStatusPoller::Host
    void PostRefreshment() override;
    CQel* Model() override;
    bool KeepAliveOn() override;
    bool SendKeepAlive() override;
    void ReopenLink() override;

    void AddCommands();
    void FitFrame();

    CQelNe* m_pNe = nullptr;
    int m_nSelectedUnit = 0;
    bool m_bSelectedInstalled = false;
    bool m_bSelectedInModel = false;
    int m_nRefreshPeriod = 20000;
    std::unique_ptr<CEqvStatusPoller> m_pPoller;
    CEqvDlg* m_pDlg = nullptr;
    std::map<std::string, int> m_pollingChoices;
    bool m_bDestroying = false;
    // The status bar that says the picture may no longer match the node; the note goes with the picture.
    QPointer<QStatusBar> m_pUnsureBar;
    bool m_bTimerRunning = false;
    bool m_bInitialised = false;
    bool m_bRefreshPending = false;
    std::string m_strCountdown;
    fw::MessagePort* m_pPort;
    fw::TimerPort* m_pTimers;
};

// Rebuilds the equipment structure for the view on the progress worker.
class CEqvRefreshActor : public CQelProgressActor {
public:
    CEqvRefreshActor(CEqvView* view, bool force, COvraCore* link, std::uint8_t* buffer,
                     CQelNe::RefusedEquipment refused = CQelNe::RefusedEquipment::KeepsTheModel)
        : m_pView(view), m_pLink(link), m_pBuffer(buffer), m_bForce(force), m_refused(refused) {}
    long ActRefresh(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override { return false; }
    bool IsRefreshNeeded() override { return true; }

private:
    CEqvView* m_pView;
    COvraCore* m_pLink;
    std::uint8_t* m_pBuffer;
    bool m_bForce;
    CQelNe::RefusedEquipment m_refused;
};

namespace tesk {
// Makes window kind 1 the equipment window.
void installEquipmentWindow();
constexpr long EQV_E_NO_NE = static_cast<long>(static_cast<std::int32_t>(0x87010401u));
constexpr long EQV_E_NO_LINK = static_cast<long>(static_cast<std::int32_t>(0x87010402u));
constexpr long EQV_E_NO_BUFFER = static_cast<long>(static_cast<std::int32_t>(0x87010403u));
constexpr long EQV_E_SCAN = static_cast<long>(static_cast<std::int32_t>(0x87010405u));
constexpr long RESULT_EQ_UNCHANGED = 0x07010401;
}  // namespace tesk
