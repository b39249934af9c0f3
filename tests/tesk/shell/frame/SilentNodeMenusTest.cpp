// With the equipment window's status poller stuck on a silent node (the model lock taken, the node
// not answering for many seconds), the UI thread never waits for it: every menu command's enable
// check, every window the menus open, closing the equipment window, Disconnect and Exit each go
// on at once. A bound of half a try tells "waited for the node" (each try of a command waits 500 ms
// here) from "worked": it counts only the time the UI thread was blocked, not its own work nor its
// wait for a processor on a loaded machine (nor that of the thread it waits for). A thread it stops
// gives its wait on the node up within the link's 10 ms cancel slice, but then finishes its step:
// a few milliseconds in the shipped build, yet on a heavily loaded machine a join of such a thread
// has taken 160 ms (a CI run beside other builds), and under the sanitizers that step alone has
// taken 250 ms, so there the bound is 400 ms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <filesystem>
#include <system_error>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "../../ConnectFixture.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/PmRxLevelDlg.h"
#include "scripts/ScrFrame.h"
#include "scripts/ScrPanes.h"
#include "shell/connect/SecPasswordDlgs.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "ui/AlarmProgress.h"
#include "support/core/ThreadTimes.h"
#include "NodeModel/Qel.h"
#include "ProgramParts.h"
#include "ovra/OvraCore.h"
#include "shell/app/RegistryInfo.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/equipment/StatusPoller.h"
#include "shell/frame/ApwDocument.h"
#include "shell/ops/SendFileToNode.h"
#include "shell/files/NodeFileCommands.h"
#include "ovra/ScopedConfigDir.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "node-settings/CfgPropertySheet.h"
#include "tesk/ModalWatch.h"
#include "tesk/shell/equipment/LockStress.h"
#include "ui/Messages.h"
#include "ui/PropertySheet.h"
#include "ui/RecentFiles.h"
#include "ui/Text.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VM_SNM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VM_SNM_SANITIZED 1
#endif
#endif
#ifdef VM_SNM_SANITIZED
constexpr double kWaitedMs = 400.0;
#else
constexpr double kWaitedMs = 250.0;
#endif

// Notes the longest time the UI thread spent blocked (neither working nor waiting for a
// processor) between two turns of its event loop, nested loops of modal windows included.
class BlockedMeter {
public:
    BlockedMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_clock.start();
        m_timer.start();
    }
    void Reset() {
        m_lastTimes = testsupport::ThreadTimes::Now(m_ledger);
        m_last = m_clock.nsecsElapsed();
        m_longestMs = 0;
        m_longestLockMs = 0;
        m_longestAsleep.clear();
        m_lastAsleep = m_ledger.AsleepNs();
    }
    double LongestBlockedMs() {
        Tick();
        return m_longestMs;
    }
    // Of the longest block, the time the UI thread waited on a lock, join or condition.
    double LongestInALockMs() const { return m_longestLockMs; }
    // Of the longest block, where the UI thread slept outside a lock ("call 7: 480 ms").
    const std::string& LongestAsleep() const { return m_longestAsleep; }

private:
    void Tick() {
        // The meter's own reading of the threads' times (slow on a loaded machine) lies outside the
        // spans it measures: it is not the program's wait.
        const qint64 start = m_clock.nsecsElapsed();
        const testsupport::ThreadTimes times = testsupport::ThreadTimes::Now(m_ledger);
        const double blocked =
            static_cast<double>(testsupport::ThreadTimes::BlockedNs(start - m_last, m_lastTimes, times)) / 1e6;
        std::map<long, long long> asleep = m_ledger.AsleepNs();
        if (blocked > m_longestMs) {
            m_longestMs = blocked;
            m_longestLockMs = static_cast<double>(times.lockNs - m_lastTimes.lockNs) / 1e6;
            m_longestAsleep.clear();
            for (const auto& [call, ns] : asleep)
                if (const long long ms = (ns - m_lastAsleep[call]) / 1'000'000; ms > 0)
                    m_longestAsleep += "call " + std::to_string(call) + ": " + std::to_string(ms) + " ms; ";
        }
        m_lastAsleep = std::move(asleep);
        m_last = m_clock.nsecsElapsed();
        m_lastTimes = times;
    }
    // Before the times: it runs before the timer's first tick reads them.
    testsupport::ReadyLedger m_ledger;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    testsupport::ThreadTimes m_lastTimes;
    double m_longestMs = 0;
    double m_longestLockMs = 0;
    std::string m_longestAsleep;
    std::map<long, long long> m_lastAsleep;
};

// Answers every modal window as soon as it shows: a progress window by its Cancel button (its
// worker then stops waiting for the node), any other by closing it unanswered.
class ModalAnswerer : public QObject {
public:
    ModalAnswerer() { qApp->installEventFilter(this); }
    ~ModalAnswerer() override { qApp->removeEventFilter(this); }
    std::function<void()> onShow;  // called as a modal window shows, before it is answered
    bool on = true;                 // off: the windows are left to run (the connect's progress)

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        fw::acquirePostedMessages();
        if (!on || e->type() != QEvent::Show) return false;
        auto* d = qobject_cast<QDialog*>(o);
        if (!d || !d->isModal()) return false;
        if (onShow) onShow();
        QPointer<QDialog> p(d);
        QTimer::singleShot(0, d, [p] { Answer(p); });
        return false;
    }

private:
    static void Answer(const QPointer<QDialog>& d) {
        if (!d || !d->isVisible()) return;
        if (dynamic_cast<CPrgsDlg*>(d.data())) {
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text().contains(QStringLiteral("Cancel")) && b->isEnabled()) {
                    b->click();
                    return;
                }
            // Without Cancel the run ends by itself; look again soon.
            QTimer::singleShot(20, d, [d] { Answer(d); });
            return;
        }
        d->done(QDialog::Rejected);
    }
};

// Every command id of the main window's menus, in menu order.
void snmCommandIds(const std::vector<fw::MenuItem>& items, std::vector<int>& out) {
    for (const fw::MenuItem& m : items) {
        if (m.id != 0 && std::find(out.begin(), out.end(), m.id) == out.end()) out.push_back(m.id);
        snmCommandIds(m.children, out);
    }
}

// Commands that end the session, change the node or the files, or run a long node operation:
// each is a case of its own or none of this walk's business (an action that asks first is
// answered No by the scripted user anyway).
const std::set<int> kNotOpenedInTheWalk = {
    57665,                                      // Exit: a case of its own
    32090,                                      // Disconnect: a case of its own
    32072, 32199,                               // Connect, Connect Locally
    32217, 32218, 32155, 32153, 32154,          // New, Open, Close, Save, Save As
    fw::kFirstRecentFileCommand, fw::kFirstRecentFileCommand + 1, fw::kFirstRecentFileCommand + 2,
    fw::kFirstRecentFileCommand + 3,            // recent files
    32091, 32092, 32093, 32196,                 // Refresh, Send, Send All, Send Install All
    32232, 32208, 32185,                        // Clear Alarm History, Reset Counters, Cancel Rights
    32230, 32231,                               // alarm configuration writes
    32140, 32139, 32141, 32143,                 // software unit operations
    32103, 32105, 32106, 32108, 32109, 32104,   // script runs
    57650, 57651, 57649,                        // window arrangement
    59392, 32179, 32178, 59393,                 // toolbar and status-bar switches
    32226, 32225, 57667,                        // help pages (a browser)
};

// Each command to the silent node gives up after 0.5 s, tried twice, instead of 5 s.
constexpr const char* kShortLinkTimes = ",TIME=500,RETRY=1";

class SilentNodeMenus : public tesktest::ConnectFlow {
protected:
    explicit SilentNodeMenus(const char* profile = "pelta_single") : ConnectFlow(profile, false) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        // The whole program, as main() installs it.
        tesk::resetShellSeams();
        tesk::installProgramParts();
        // A short give-up time: these tests are about what waits, not how long the link waits.
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = link.nodeName() + kShortLinkTimes;
            return true;
        });
        // The scripted user answers every question with its "no" answer (Cancel, No, OK).
        ui.onMessage([this](const fw::MessageRequest& r) {
            asked.push_back(r.text);
            if (answerYes && ((r.flags & fw::kButtonMask) == fw::kYesNo || (r.flags & fw::kButtonMask) == fw::kYesNoCancel))
                return fw::IdYes;
            switch (r.flags & fw::kButtonMask) {
                case fw::kYesNo:
                    return fw::IdNo;
                case fw::kYesNoCancel:
                case fw::kOkCancel:
                case fw::kRetryCancel:
                    return fw::IdCancel;
                case fw::kAbortRetryIgnore:
                    return fw::IdAbort;
                default:
                    return fw::IdOk;
            }
        });
    }
    void TearDown() override {
        link.node().clearFaults();
        ConnectFlow::TearDown();
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    static std::vector<int> MenuCommandIds() {
        std::vector<int> ids;
        snmCommandIds(CapwFrameWnd::MenuItems(273), ids);
        return ids;
    }
    CEqvView* view() { return dynamic_cast<CEqvView*>(frame().GetViewSlot(1)); }

    // Connects and opens the equipment window, then silences the node and waits (serving the
    // event loop) until the poller holds the model lock for a read the node does not answer.
    // silenced: the commands the node stops answering (a prefix; "*" for all).
    void ConnectAndSilence(const char* silenced = "*") {
        answerer.on = false;
        const bool connected = connection().Connect();
        answerer.on = true;
        ASSERT_TRUE(connected) << ::testing::PrintToString(asked);
        ASSERT_EQ(app->GetConnectionState(), 2);
        ASSERT_NE(view(), nullptr);
        silencedPrefix = silenced;
        link.node().injectFault(silenced, sim::Fault::Silence);
        ASSERT_TRUE(PollerStuck());
    }
    // Connects with the equipment window's poller off and idle: only the command under test talks
    // to the node.
    void ConnectWithPollerOff() {
        ASSERT_TRUE(connection().Connect()) << ::testing::PrintToString(asked);
        ASSERT_NE(view(), nullptr);
        CEqvStatusPoller* poller = view()->Poller();
        poller->SetEnabled(false);
        ASSERT_TRUE(poller->WaitIdle([] { QApplication::processEvents(); }, 60000));
    }
    // Connects with the poller off, its windows left to run, and silences the node.
    void ConnectSilentFromTheStart() {
        ASSERT_TRUE(start());
        answerer.on = false;
        ASSERT_NO_FATAL_FAILURE(ConnectWithPollerOff());
        link.node().injectFault("*", sim::Fault::Silence);
    }
    // True once the poller waits for the silent node with the model lock taken: it is reading and
    // the node has taken a command since the poller was last seen idle, the last one silenced.
    bool PollerStuck() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            CEqvView* v = view();
            CEqvStatusPoller* p = v ? v->Poller() : nullptr;
            if (!p) return false;
            if (!p->IsBusy()) {
                sentWhileIdle = link.node().received().size();
                if (!p->IsHeldBack()) p->RequestRead();
            } else if (!CQelQueryLock(app->GetModel(), false).Held()) {
                const std::vector<std::string> received = link.node().received();
                if (received.size() > sentWhileIdle &&
                    (silencedPrefix == "*" || received.back().rfind(silencedPrefix, 0) == 0))
                    return true;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Runs action with the poller stuck; fails when the UI thread was blocked kWaitedMs or more
    // before the action returned or its first modal window showed, and when it was so blocked
    // while the modal windows were answered and closed. A message saying the link is lost fails
    // it too: nothing here loses the link, only gives a wait up.
    void ExpectNoWait(const std::string& name, const std::function<void()>& action) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(PollerStuck());
        ExpectNoBlock(name, action);
    }
    // The same, whoever waits on the node.
    void ExpectNoBlock(const std::string& name, const std::function<void()>& action) {
        double untilShown = -1;
        answerer.onShow = [&] {
            if (untilShown < 0) untilShown = meter.LongestBlockedMs();
        };
        const std::size_t askedBefore = asked.size();
        meter.Reset();
        action();
        const double whole = meter.LongestBlockedMs();
        answerer.onShow = nullptr;
        const double blocked = untilShown >= 0 ? untilShown : whole;
        EXPECT_LT(blocked, kWaitedMs) << name << ": the UI thread waited " << blocked << " ms";
        EXPECT_LT(whole, kWaitedMs) << name << ": the UI thread waited " << whole << " ms after its window showed";
        for (std::size_t i = askedBefore; i < asked.size(); ++i)
            EXPECT_EQ(asked[i].find("lost"), std::string::npos) << name << ": " << asked[i];
    }
    // Closes every window but the equipment window, as a user would; a closed window's frame and
    // view go (as the event loop deletes them) before this returns.
    void CloseNodeWindows() {
        QApplication::processEvents();
        for (int kind = 2; kind <= 17; ++kind)
            if (CapwDocument* d = frame().GetDocumentSlot(kind))
                if (CapwChildFrame* f = d->GetFrame()) f->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void CloseEquipmentWindow() {
        for (QWidget* p = view(); p; p = p->parentWidget())
            if (auto* f = dynamic_cast<CapwChildFrame*>(p)) {
                f->close();
                return;
            }
        ADD_FAILURE() << "no equipment window";
    }

    BlockedMeter meter;
    ModalAnswerer answerer;
    std::vector<std::string> asked;
    bool answerYes = false;
    std::size_t sentWhileIdle = 0;
    std::string silencedPrefix = "*";
};

// The same over node types whose status scan differs: the built-in demo node, and nodes with far
// ends whose hops alone fall silent, so the poller waits in a far-end scan over the hop. Each
// profile is a suite of its own.
struct SnmProfile {
    const char* profile;
    bool farEnd;  // the far ends are managed and only they stop answering
};

class SilentNodeProfiles : public SilentNodeMenus, public ::testing::WithParamInterface<SnmProfile> {
protected:
    SilentNodeProfiles() : SilentNodeMenus(GetParam().profile) {}
};

TEST_P(SilentNodeProfiles, NoEnableCheckNorTheEndOfTheSessionWaitsForAStatusReadOnASilentNode) {
    ASSERT_TRUE(start());
    // Far-end commands go wrapped for unit 126 ("k:20,...").
    ASSERT_NO_FATAL_FAILURE(ConnectAndSilence(GetParam().farEnd ? "k:20," : "*"));
    if (GetParam().farEnd) {
        ASSERT_TRUE(app->GetNodePtr()->IsFarEndActive());
    }
    const std::vector<int> ids = MenuCommandIds();
    ASSERT_GT(ids.size(), 60u);
    CQel* model = app->GetModel();

    // Every command's enable check, as the menus ask when they open: none waits, and none makes
    // the poller give its read up (the checks run on every idle turn).
    int enabled = 0;
    for (int id : ids) {
        const int yields = model->YieldsAsked();
        bool on = false;
        ExpectNoWait("enable check of " + std::to_string(id), [&] { on = frame().Query(id).enabled(); });
        EXPECT_EQ(model->YieldsAsked(), yields) << "the enable check of " << id << " stopped the poller's read";
        if (on) ++enabled;
    }
    EXPECT_GT(enabled, 20);

    // Closing the equipment window asks whether to disconnect: No keeps the session.
    ExpectNoWait("closing the equipment window", [&] { CloseEquipmentWindow(); });
    EXPECT_EQ(app->GetConnectionState(), 2);
    ASSERT_NE(view(), nullptr);

    answerYes = true;
    ExpectNoWait("Disconnect", [&] { frame().Execute(32090); });
    EXPECT_EQ(app->GetConnectionState(), 0);
}

// Every window the menus open (modal ones are closed unanswered as they show), in six parts that
// run as suites of their own: a window whose worker waits out the silent node takes seconds to
// close, and the whole walk in one process would take minutes.
class SilentNodeWindows : public SilentNodeMenus, public ::testing::WithParamInterface<int> {};

TEST_P(SilentNodeWindows, NoWindowOfTheMenusWaitsForAStatusReadOnASilentNode) {
    constexpr int kParts = 6;
    ASSERT_TRUE(start());
    ASSERT_NO_FATAL_FAILURE(ConnectAndSilence());
    int opened = 0, index = 0;
    for (int id : MenuCommandIds()) {
        if (kNotOpenedInTheWalk.count(id) || !frame().Query(id).enabled()) continue;
        if (index++ % kParts != GetParam()) continue;
        ExpectNoWait("command " + std::to_string(id), [&] { frame().Execute(id); });
        ++opened;
        // Closing the window goes on at once too, its own scans of the node included.
        ExpectNoWait("closing the window of command " + std::to_string(id), [&] { CloseNodeWindows(); });
        ASSERT_EQ(app->GetConnectionState(), 2) << "command " << id << " ended the session";
    }
    EXPECT_GT(opened, 3);
}

INSTANTIATE_TEST_SUITE_P(PeltaSingle, SilentNodeProfiles, ::testing::Values(SnmProfile{"pelta_single", false}));
INSTANTIATE_TEST_SUITE_P(Demo, SilentNodeProfiles, ::testing::Values(SnmProfile{"demo", false}));
INSTANTIATE_TEST_SUITE_P(FarHops, SilentNodeProfiles, ::testing::Values(SnmProfile{"far_hops", true}));
INSTANTIATE_TEST_SUITE_P(PolviHop, SilentNodeProfiles, ::testing::Values(SnmProfile{"polvi_hop", true}));

INSTANTIATE_TEST_SUITE_P(Menus1, SilentNodeWindows, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Menus2, SilentNodeWindows, ::testing::Values(1));
INSTANTIATE_TEST_SUITE_P(Menus3, SilentNodeWindows, ::testing::Values(2));
INSTANTIATE_TEST_SUITE_P(Menus4, SilentNodeWindows, ::testing::Values(3));
INSTANTIATE_TEST_SUITE_P(Menus5, SilentNodeWindows, ::testing::Values(4));
INSTANTIATE_TEST_SUITE_P(Menus6, SilentNodeWindows, ::testing::Values(5));

// A test window's own scan waits on the silent node (the poller is off): closing the window goes
// on at once, says nothing of a lost link and leaves the session up. Each window is a suite.
struct SnmScanWindow {
    const char* name;
    int command;
    int kind;
};

class SilentNodeScanningWindows : public SilentNodeMenus, public ::testing::WithParamInterface<SnmScanWindow> {};

TEST_P(SilentNodeScanningWindows, ClosingTheWindowWhileItsScanWaitsOnTheNodeGoesOnAtOnce) {
    const SnmScanWindow w = GetParam();
    ASSERT_TRUE(start());
    // Scans back to back, so one is under way when the node falls silent.
    app->GetRegistryInfo()->m_nForcedControlsRefresh = 0;
    app->GetRegistryInfo()->m_nLoopsRefresh = 0;
    answerer.on = false;
    ASSERT_NO_FATAL_FAILURE(ConnectWithPollerOff());
    CEqvStatusPoller* poller = view()->Poller();
    frame().Execute(w.command);
    answerer.on = true;
    ASSERT_NE(frame().GetDocumentSlot(w.kind), nullptr);
    link.node().injectFault("*", sim::Fault::Silence);
    // The window's scanner holds the model lock for a command the node leaves unanswered.
    const std::size_t before = link.node().received().size();
    bool stuck = false;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !stuck && std::chrono::steady_clock::now() < end;) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stuck = !poller->IsBusy() && !CQelQueryLock(app->GetModel(), false).Held() &&
                link.node().received().size() > before;
    }
    ASSERT_TRUE(stuck);
    ExpectNoBlock(std::string("closing ") + w.name, [&] { CloseNodeWindows(); });
    EXPECT_EQ(frame().GetDocumentSlot(w.kind), nullptr);
    EXPECT_EQ(app->GetConnectionState(), 2);
}

INSTANTIATE_TEST_SUITE_P(ForcedControls, SilentNodeScanningWindows,
                         ::testing::Values(SnmScanWindow{"Forced Controls", 32123, 12}));
INSTANTIATE_TEST_SUITE_P(MeasurementInterface, SilentNodeScanningWindows,
                         ::testing::Values(SnmScanWindow{"Measurement Interface", 32124, 14}));
INSTANTIATE_TEST_SUITE_P(InternalTests, SilentNodeScanningWindows,
                         ::testing::Values(SnmScanWindow{"Internal Tests", 32125, 13}));
INSTANTIATE_TEST_SUITE_P(Loopbacks, SilentNodeScanningWindows,
                         ::testing::Values(SnmScanWindow{"Loopbacks", 32122, 15}));

// Every modal wait on a silent node offers a Cancel that ends it at once: the table below runs each
// menu command that reads or writes the node with the node silent from the start. Each progress
// window's Cancel must be enabled; it is pressed while the window's worker waits for an answer; no
// command the worker sends after that waits out the link's time (the run ends on the cancel, not on
// the link giving up), the window closes, and the user is told what failed.
// The node as a node file: saved from the node, closed, opened again with its name edited, and sent
// back with Send All over a link of the send's own.
enum class SncNodeFile {
    None,
    ChosenNode,  // reached over the network: the send asks the node chooser, the node of the connect first
    SerialScan,  // the serial port leads to the node; its speed is left to the scan
};

struct SncRow {
    const char* name;
    int command;
    int openFirst = 0;      // a window to open (node answering) before the node falls silent
    bool answerYes = false; // the command asks first; the scripted user says Yes
    int accept = 0;         // the first windows that ask a choice (a unit, a level) are answered OK
    bool next = false;      // the wizard it opens reads the node on its first Next, which is pressed
    const char* choose = nullptr;  // the row of the unit chooser to pick (its text holds this) before OK
    bool readsBackAfterCancel = false;  // a cancelled send may have reached the node: it reads the node back
    int unit = -1;  // the equipment window's unit whose context menu offers the command (0 the node)
    const char* script = nullptr;  // the script tool's text, written before the command
    // Sets the scene while the node answers (an edit to send, the user's answer to a dialog); what it
    // returns lives until the command is over.
    std::shared_ptr<void> (*prepare)(CTeskApp&) = nullptr;
    const char* silence = "*";     // the commands the node stops answering (a prefix; "*" for all)
    const char* profile = "pelta_single";  // the simulated node
    // The most commands of the silent node left unanswered (each a wait for the link to give up) that
    // the command may cost when left alone; 1: it stops at the first. kNotCounted: not counted here.
    int mostGiveUps = 1;
    // Left alone, a read that failed goes on to ask for a file (what was read is saved): the user
    // cancels that dialog.
    bool asksForAFile = false;
    const char* commandBar = nullptr;  // the script tool's command bar: the command it sends
    const char* saysLeftAlone = nullptr;  // left alone, what the user is told (a part of the text)
    SncNodeFile nodeFile = SncNodeFile::None;
    // The caption of each progress window it shows while it waits on the node (each also says in its
    // text what it does); nullptr: not checked here.
    const char* caption = nullptr;
};

constexpr int kNotCounted = -1;

// The same row, not counted: it waits through time-outs on purpose (a unit's restart, a scan of serial
// speeds), or its waits are changed and counted elsewhere (the installs).
SncRow SncNotCounted(SncRow row) {
    row.mostGiveUps = kNotCounted;
    return row;
}

// The node's name, edited: something for Send All to send.
std::shared_ptr<void> SncEditTheNodesName(CTeskApp& app) {
    CQelNe* ne = app.GetNodePtr();
    CCfgObject* name = ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
    name->SetValueFromString("NEWNAME");
    name->SetAsModified();
    return nullptr;
}

// The user gives the password as the dialog asks for it.
std::shared_ptr<void> SncGiveThePassword(CTeskApp&) {
    return std::make_shared<tesktest::ModalWatch<CSecPrivPasswordDlg>>([](CSecPrivPasswordDlg& d) {
        d.setItemText(9202, "pelta77");
        d.control<QPushButton>(9207)->click();
    });
}

void PrintTo(const SncRow& row, std::ostream* os) {
    *os << row.name;
}

// Commands that read or write the node only after further steps of the user's own (a dialog's
// Start, a bank chosen) or over a link of their own are not rows: the commissioning report, the
// fading margin's run, the diagnostic wizard (its own test covers its first Next), the software
// window's bank operations and tasks (no progress window: their Stop is the window's own, and their
// table is SwmSilentOperation, beside the window's other tests).

// What the watcher saw of one wait: a progress window, or a window's own read with its Cancel in
// its status bar.
struct SncRun {
    QPointer<QObject> window;
    std::function<bool()> canCancel;  // its Cancel (the script tool's Stop) is offered
    std::function<void()> cancel;
    std::thread::id worker;  // unknown: every thread but the UI thread's
    std::thread::id ui;
    std::function<std::string()> text;  // the window's caption and text
    std::function<bool()> busy;         // a window's own read: still under way
    std::function<std::string()> end;   // a window's own read: what the window says at its end
    bool looked = false;  // still running when its worker had sent a command (or after 1 s)
    bool cancelEnabled = false;
    bool clicked = false;
    bool ended = false;
    std::size_t logAtClick = 0;
    std::string caption;  // the window's caption and text when its Cancel was looked at
    bool Mine(std::thread::id thread) const {
        return worker == std::thread::id() ? thread != ui : thread == worker;
    }
};

// Presses Cancel in each progress window once its worker has sent a node command (so the press ends
// a wait on the node); records what every other modal window says and closes it unanswered.
class CancelWatch : public QObject {
public:
    explicit CancelWatch(tesktest::ThreadLog& log) : m_log(log) { qApp->installEventFilter(this); }
    ~CancelWatch() override { qApp->removeEventFilter(this); }

    std::vector<SncRun> runs;
    std::vector<std::string> said;  // texts of the result windows shown
    int accept = 0;                 // windows still to answer OK instead of closing them
    int next = 0;                   // wizards still to move on once with Next
    const char* choose = nullptr;   // the unit chooser's row to pick before its OK
    bool press = true;              // off: Cancel is left alone and each run ends by itself

    bool AnyRunning() {
        Poll();
        for (const SncRun& r : runs)
            if (!r.ended) return true;
        return false;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        fw::acquirePostedMessages();
        if (e->type() == QEvent::Hide) {
            for (SncRun& r : runs)
                if (!r.busy && r.window.data() == o) r.ended = true;
            return false;
        }
        // A read on a thread of its own enables the Cancel beside its "Reading..." as it starts: it is
        // tracked then, since on a busy machine it may be over before the next look at the windows.
        if (e->type() == QEvent::EnabledChange) {
            auto* b = qobject_cast<QPushButton*>(o);
            auto* label = b && b->isEnabled() && b->parentWidget()
                              ? b->parentWidget()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)
                              : nullptr;
            if (label && label->text() == QLatin1String("Reading...")) Poll();
            return false;
        }
        if (e->type() != QEvent::Show) return false;
        auto* d = qobject_cast<QDialog*>(o);
        if (!d || !d->isModal()) return false;
        if (auto* p = dynamic_cast<CPrgsDlg*>(d)) {
            SncRun run;
            Button(run, p->CancelButton());
            run.worker = p->WorkerThread();
            QPointer<CPrgsDlg> w(p);
            run.text = [w] {
                if (!w) return std::string();
                // The text the worker gave before it sent is on its way to the window: shown first.
                QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
                return fw::fromQ(w->windowTitle()) + ": " + fw::fromQ(w->TextControl()->toPlainText());
            };
            Track(d, run);
            return false;
        }
        // The alarm configuration's own progress window: its worker is not known by name.
        if (auto* p = dynamic_cast<sirelo::CAlarmProgress*>(d)) {
            SncRun run;
            Button(run, p->cancelButton());
            QPointer<sirelo::CAlarmProgress> w(p);
            run.text = [w] { return w ? fw::fromQ(w->windowTitle()) + ": " + fw::fromQ(w->textControl()->text()) : std::string(); };
            Track(d, run);
            return false;
        }
        if (auto* result = dynamic_cast<CPrgsResultDlg*>(d)) {
            std::string text;
            for (QLabel* l : result->findChildren<QLabel*>()) text += fw::fromQ(l->text()) + "\n";
            QTreeWidget* list = result->List();
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                for (int c = 0; c < list->columnCount(); ++c) text += fw::fromQ(list->topLevelItem(i)->text(c)) + "\t";
            said.push_back(text);
        }
        if (auto* sheet = dynamic_cast<fw::PropertySheet*>(d); sheet && sheet->isWizard() && next > 0) {
            --next;
            QPointer<fw::PropertySheet> w(sheet);
            QTimer::singleShot(0, sheet, [w] {
                if (w) w->pressButton(fw::IdWizNext);
            });
        }
        // Closed unanswered (or answered OK) once it is the top window and has had its reads (a
        // sheet reads its first page as it shows).
        auto ok = std::make_shared<bool>(!dynamic_cast<CPrgsResultDlg*>(d) && accept > 0);
        if (*ok) --accept;
        QPointer<QDialog> p(d);
        auto* timer = new QTimer(d);
        timer->setInterval(20);
        auto quiet = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, d, [this, p, timer, quiet, ok] {
            if (!p || !p->isVisible()) {
                timer->stop();
                return;
            }
            // A run that has not shown its window yet (it shows after its delay) counts as running.
            if (AnyRunning() || CPrgs::AnyActorRunning() || QApplication::activeModalWidget() != p.data()) {
                *quiet = 0;
                return;
            }
            if (++*quiet < 5) return;
            timer->stop();
            if (!*ok) {
                p->done(QDialog::Rejected);
                return;
            }
            // A chooser that opens its choice stays open over it: it is closed once quiet again.
            *ok = false;
            *quiet = 0;
            if (QTreeWidget* tree = choose ? p->findChild<QTreeWidget*>() : nullptr) {
                QTreeWidgetItem* row = nullptr;
                for (QTreeWidgetItemIterator it(tree); *it && !row; ++it)
                    if ((*it)->text(0).contains(QString::fromLatin1(choose))) row = *it;
                if (!row) {
                    ADD_FAILURE() << "the chooser has no row " << choose;
                    p->done(QDialog::Rejected);
                    return;
                }
                tree->setCurrentItem(row);
            }
            p->accept();
            if (p && p->isVisible()) timer->start();
        });
        timer->start();
        return false;
    }

private:
    // The alarm windows and RX-level monitoring read on a thread of their own, under "Reading..."
    // and a Cancel in the window; the window's title says how the read ended.
    void Poll() {
        for (SncRun& r : runs)
            if (r.busy && !r.ended && (!r.window || !r.busy())) {
                r.ended = true;
                if (r.window) said.push_back(r.end());
            }
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* v = dynamic_cast<CFmtAlarmViewBase*>(w)) {
                QPointer<CFmtAlarmViewBase> view(v);
                TrackReader(v, v->Reader(), [view] { return view && view->m_pDoc ? view->m_pDoc->GetTitle() : std::string(); });
            } else if (auto* f = dynamic_cast<CScrFrame*>(w); f && f->Control().running) {
                // A script's run: the script tool's Stop is its Cancel.
                bool tracked = false;
                for (const SncRun& r : runs) tracked = tracked || (r.window.data() == f && !r.ended);
                if (tracked) continue;
                SncRun run;
                QPointer<CScrFrame> script(f);
                CapwFrameWnd* main = AfxGetTeskApp()->GetMainFrame();
                run.canCancel = [main] { return main->Query(32104).enabled(); };
                run.cancel = [main] { main->Execute(32104); };
                run.text = [script] { return script ? "Script Tool: " + script->MessageText() : std::string(); };
                run.busy = [script] { return script && script->Control().running; };
                run.end = [script] { return script ? script->MessageText() : std::string(); };
                Track(f, run);
            } else if (auto* d = dynamic_cast<CRXLevelMonitoringDialog*>(w)) {
                QPointer<CRXLevelMonitoringDialog> dlg(d);
                TrackReader(d, d->Reader(), [dlg] { return dlg ? fw::fromQ(dlg->windowTitle()) : std::string(); });
            }
        }
    }
    static void Button(SncRun& run, QPushButton* button) {
        QPointer<QPushButton> b(button);
        run.canCancel = [b] { return b && b->isEnabled() && b->isVisibleTo(b->window()); };
        run.cancel = [b] {
            if (b) b->click();
        };
    }
    void TrackReader(QWidget* window, CFmtReader& reader, const std::function<std::string()>& title) {
        if (!reader.Busy()) return;
        for (const SncRun& r : runs)
            if (r.window.data() == window && !r.ended) return;
        SncRun run;
        QPointer<QWidget> w(window);
        CFmtReader* read = &reader;
        Button(run, reader.Indicator(nullptr)->findChild<QPushButton*>());
        run.text = [title] { return title() + ": Reading..."; };
        run.busy = [w, read] { return w && read->Busy(); };
        run.end = title;
        Track(window, run);
    }
    void Track(QObject* window, SncRun run) {
        for (const SncRun& r : runs)
            if (r.window.data() == window && !r.ended) return;
        run.window = window;
        run.ui = std::this_thread::get_id();
        runs.push_back(run);
        const std::size_t index = runs.size() - 1;
        auto* timer = new QTimer(window);
        timer->setInterval(5);
        QElapsedTimer shown;
        shown.start();
        QObject::connect(timer, &QTimer::timeout, window, [this, index, shown, timer] {
            SncRun& r = runs[index];
            if (!r.window || r.ended) {
                timer->stop();
                return;
            }
            // The window may show after its worker sent: a worker whose last line is a command
            // (or its repeat) waits for the node's answer.
            bool sent = false;
            const auto entries = m_log.entries();
            for (std::size_t i = entries.size(); i-- > 0;)
                if (r.Mine(entries[i].thread)) {
                    sent = entries[i].text.rfind("> ", 0) == 0 ||
                           entries[i].text.find("(repeat") != std::string::npos;
                    break;
                }
            // A worker that waits for something else than a node answer (the model lock another
            // thread's read of the silent node holds) is cancelled too, well before that read's
            // 3 s give-up.
            if (!sent && shown.elapsed() < 1000) return;
            timer->stop();
            r.looked = true;
            r.caption = r.text();
            r.cancelEnabled = r.canCancel();
            if (!r.cancelEnabled || !press) return;  // the run is left to end by itself
            r.logAtClick = m_log.size();
            r.clicked = true;
            r.cancel();
        });
        timer->start();
    }

    tesktest::ThreadLog& m_log;
};

// A text that names what went wrong with the node.
bool SncNamesFailure(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The script tool's Cancel is its Stop.
    for (const char* part : {"not answer", "no answer", "could not", "cannot", "can not", "cancel", "not read", "failed", "stopped"})
        if (text.find(part) != std::string::npos) return true;
    return false;
}

class SilentNodeCancel : public SilentNodeMenus, public ::testing::WithParamInterface<SncRow> {
protected:
    SilentNodeCancel() : SilentNodeMenus(GetParam().profile) {}
    void SetUp() override {
        SilentNodeMenus::SetUp();
        // Cancel is pressed while the worker waits for an answer: on a busy machine the progress
        // window may show late, and a wait that gave up before it showed leaves nothing to cancel.
        // Each command gives up after 1.5 s, tried twice: the pressed Cancel ends it long before.
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = link.nodeName() + ",TIME=1500,RETRY=1";
            return true;
        });
    }
    void TearDown() override {
        watch.reset();
        holders.reset();
        SilentNodeMenus::TearDown();
        if (!nodeFilePath.empty()) std::filesystem::remove(nodeFilePath);
    }
    void OpenTheNodeAsAFile(SncNodeFile how);
    // press off: every wait is left to end by itself.
    void RunRow(const SncRow& row, bool press);
    // What the user was told since the command was given: messages and result windows.
    std::vector<std::string> Told() const;

    std::shared_ptr<void> scene;
    std::size_t askedBefore = 0;
    // The longest the UI thread was blocked from the command to the end of its last wait: a wait on
    // the node there would last until the link gives up (1.5 s a try), or until a Cancel no one could
    // press.
    double blockedMs = 0;
    double blockedInALockMs = 0;  // of it, waiting on a lock, join or condition
    std::string blockedAsleep;    // of it, asleep outside a lock, by system call
    // The UI thread's long waits for the model lock, each with its holder.
    std::optional<lockstress::LongWaitHolders> holders;
    std::unique_ptr<CancelWatch> watch;  // from the moment the node falls silent
    std::string nodeFilePath;
    std::optional<ovratest::ScopedConfigDir> ports;
    // The test windows read only at the command: their own scans, which may meet the silence before
    // the command's first read (a busy machine holds the UI thread back), stay off.
    bool windowScansOff = false;
};

void SilentNodeCancel::OpenTheNodeAsAFile(SncNodeFile how) {
    nodeFilePath = (std::filesystem::temp_directory_path() / ("snc_" + std::to_string(::getpid()) + ".nod")).string();
    if (how == SncNodeFile::SerialScan) {
        ports.emplace("snc-ports");
        ports->write("ports", "1 sim:" + link.nodeName() + "\n");
    }
    app->GetRegistryInfo()->m_nSerialPort = how == SncNodeFile::SerialScan ? 1 : 250;  // 250: no such port
    app->GetRegistryInfo()->m_nSerialSpeed = 0;
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    ui.answerFile(nodeFilePath);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    connection().Disconnect();
    ASSERT_EQ(app->GetConnectionState(), 0);
    if (how == SncNodeFile::SerialScan) {
        // Last reached over the serial port, the node gets its file back over that port.
        app->GetRegistryInfo()->m_nSerialSpeed = 9600;
        ASSERT_TRUE(connection().ConnectLocally());
        connection().Disconnect();
        ASSERT_EQ(app->GetConnectionState(), 0);
        app->GetRegistryInfo()->m_nSerialSpeed = 0;
    }
    ui.answerFile(nodeFilePath);
    ASSERT_EQ(CApwNodeFiles::Of(frame())->OpenNodeFile(), 1);
    SncEditTheNodesName(*app);
}

// Sets the row's scene while the node answers, silences the node, gives the command and serves the
// event loop until every wait it started is over.
void SilentNodeCancel::RunRow(const SncRow& row, bool press) {
    ASSERT_TRUE(start());
    if (windowScansOff) {
        app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;
        app->GetRegistryInfo()->m_nLoopsRefresh = -1;
    }
    answerer.on = false;
    ASSERT_NO_FATAL_FAILURE(ConnectWithPollerOff());
    if (row.openFirst) frame().Execute(row.openFirst);
    if (row.unit >= 0) view()->SetSelectedUnit(row.unit, true, true);
    scene = row.prepare ? row.prepare(*app) : nullptr;
    if (row.script || row.commandBar) {
        auto* script = dynamic_cast<CScrFrame*>(frame().GetViewSlot(4));
        ASSERT_NE(script, nullptr);
        if (row.script) script->CommandPane()->SetText(row.script);
        if (row.commandBar) script->CommandField()->setEditText(row.commandBar);
    }
    if (row.nodeFile != SncNodeFile::None) {
        ASSERT_NO_FATAL_FAILURE(OpenTheNodeAsAFile(row.nodeFile));
    }
    // The window's own first read ends before the node falls silent.
    auto windowReading = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* v = dynamic_cast<CFmtAlarmViewBase*>(w); v && v->Reader().Busy()) return true;
        return CPrgs::AnyActorRunning();
    };
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         windowReading() && std::chrono::steady_clock::now() < end;)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(windowReading()) << row.name << ": the window's first read never ended";
    // An enable check that met another thread's read keeps the command's last state: the menu offers
    // the command once that read is over, before the node falls silent.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !frame().Query(row.command).enabled() && std::chrono::steady_clock::now() < end;) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(frame().Query(row.command).enabled()) << row.name << " is not offered";
    link.node().injectFault(row.silence, sim::Fault::Silence);
    answerYes = row.answerYes;
    watch = std::make_unique<CancelWatch>(log);
    watch->press = press;
    watch->accept = row.accept;
    watch->next = row.next ? 1 : 0;
    watch->choose = row.choose;
    askedBefore = asked.size();
    log.clear();
    holders.emplace(static_cast<int>(kWaitedMs / 2));
    meter.Reset();
    frame().Execute(row.command);
    // A window the command opens may start its read from the event loop.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         std::chrono::steady_clock::now() < end;) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, 0);
        // A run whose window is not yet due (it shows after its delay) still runs.
        if (!watch->AnyRunning() && !CPrgs::AnyActorRunning()) {
            QApplication::processEvents();
            if (!watch->AnyRunning() && !CPrgs::AnyActorRunning()) break;
        }
    }
    blockedMs = meter.LongestBlockedMs();
    blockedInALockMs = meter.LongestInALockMs();
    blockedAsleep = meter.LongestAsleep();
    ASSERT_FALSE(watch->runs.empty()) << row.name << " showed no progress window; said: " << [&] {
        std::string all;
        for (const auto& t : watch->said) all += t + " | ";
        for (std::size_t i = askedBefore; i < asked.size(); ++i) all += asked[i] + " | ";
        for (const auto& e : log.entries()) all += e.text;
        return all;
    }();
}

std::vector<std::string> SilentNodeCancel::Told() const {
    std::vector<std::string> told(asked.begin() + static_cast<std::ptrdiff_t>(askedBefore), asked.end());
    told.insert(told.end(), watch->said.begin(), watch->said.end());
    return told;
}

TEST_P(SilentNodeCancel, EveryWaitOnTheSilentNodeEndsOnItsCancelWithAMessage) {
    const SncRow row = GetParam();
    ASSERT_NO_FATAL_FAILURE(RunRow(row, true));
    const auto entries = log.entries();
    bool clicked = false;
    for (const SncRun& r : watch->runs) {
        EXPECT_TRUE(!r.looked || r.cancelEnabled) << row.name << ": the Cancel of \"" << r.caption << "\" is greyed";
        EXPECT_TRUE(r.ended) << row.name << ": a progress window stayed open";
        if (!r.clicked) continue;
        clicked = true;
        // The worker's commands sent after the press end as cancelled, never by the link's time-out.
        bool sentAfter = false;
        for (std::size_t i = r.logAtClick; i < entries.size(); ++i) {
            if (!r.Mine(entries[i].thread)) continue;
            if (entries[i].text.rfind("> ", 0) == 0) sentAfter = true;
            EXPECT_FALSE(sentAfter && entries[i].text.find("no answer in time") != std::string::npos)
                << row.name << ": a command sent after Cancel waited out the link";
            EXPECT_EQ(entries[i].text.find("(repeat"), std::string::npos) << row.name << ": repeated after Cancel";
        }
    }
    std::string seen;
    for (const SncRun& r : watch->runs)
        seen += std::string(r.looked ? "looked at" : "ended unlooked") + " \"" + r.caption + "\"; ";
    // One Cancel ends the command: it starts no other wait on the node after it.
    const auto firstClicked =
        std::find_if(watch->runs.begin(), watch->runs.end(), [](const SncRun& r) { return r.clicked; });
    if (!row.readsBackAfterCancel && firstClicked != watch->runs.end()) {
        EXPECT_EQ(watch->runs.end() - firstClicked, 1) << row.name << " waited on the node again after its Cancel: " << seen;
    }
    ASSERT_TRUE(clicked) << row.name << ": " << seen << "log: " << [&] {
        std::string all;
        for (const auto& e : entries) all += e.text;
        return all;
    }();
    EXPECT_LT(blockedMs, kWaitedMs) << row.name << ": the UI thread waited " << blockedMs << " ms, "
                                    << blockedInALockMs << " ms of it on a lock, join or condition; asleep elsewhere by system "
                                    << "call: " << blockedAsleep << "; "
                                    << ::testing::PrintToString(holders->Waits());
    const std::vector<std::string> told = Told();
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), SncNamesFailure))
        << row.name << " said nothing of the failure: " << ::testing::PrintToString(told);
    for (const std::string& t : told) {
        EXPECT_EQ(t.find("occured"), std::string::npos) << t;
        EXPECT_FALSE(t.empty()) << row.name << " showed a message with no text";
    }
    link.node().clearFaults();
    CloseNodeWindows();
}

// The node's commands each thread sent that the link gave up on (no answer in time after its repeats),
// each named once by its unit and text; commands the link did not send after an earlier silence, and
// those ended by a Cancel, are not among them. The equipment window's status rounds (the poller's
// thread) are no part of a command.
std::set<std::string> SncGiveUps(const std::vector<tesktest::ThreadLog::Entry>& entries, std::thread::id poller) {
    std::map<std::thread::id, std::string> last;
    std::set<std::string> out;
    for (const auto& e : entries) {
        if (e.thread == poller) continue;
        if (e.text.rfind("> ", 0) == 0)
            last[e.thread] = e.text;
        else if (e.text.find("(no answer in time)") != std::string::npos)
            out.insert(last[e.thread]);
    }
    return out;
}

// Left alone, every wait on the silent node ends by itself, and the whole command costs one wait for
// the link to give up, not one per command: once a command of the node got no answer, the run asks
// the node nothing more. Each command gives up after 0.5 s, tried twice.
TEST_P(SilentNodeCancel, LeftAloneItEndsAfterOneGiveUp) {
    const SncRow row = GetParam();
    if (row.mostGiveUps == kNotCounted) GTEST_SKIP() << row.name << " is not counted here";
    CApwConnection::SetNodeChooser([this](std::string& a) {
        a = link.nodeName() + kShortLinkTimes;
        return true;
    });
    if (row.asksForAFile) ui.answerFile(std::nullopt);
    // Counted are the command's own give-ups.
    windowScansOff = true;
    ASSERT_NO_FATAL_FAILURE(RunRow(row, false));
    if (row.saysLeftAlone) {
        const std::vector<std::string> told = Told();
        EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                                [&](const std::string& t) { return t.find(row.saysLeftAlone) != std::string::npos; }))
            << row.name << ": " << ::testing::PrintToString(told);
    }
    for (const SncRun& r : watch->runs) EXPECT_TRUE(r.ended) << row.name << ": \"" << r.caption << "\" stayed open";
    // A node file has no equipment window polling the node.
    CEqvStatusPoller* poller = view() ? view()->Poller() : nullptr;
    const std::set<std::string> giveUps = SncGiveUps(log.entries(), poller ? poller->ThreadId() : std::thread::id());
    if (row.mostGiveUps != kNotCounted) {
        EXPECT_LE(giveUps.size(), static_cast<std::size_t>(row.mostGiveUps))
            << row.name << " waited for the link to give up on: " << ::testing::PrintToString(giveUps);
    }
    link.node().clearFaults();
    CloseNodeWindows();
}

// Each progress window it shows names what it does: its caption, and a line of text saying what the
// run is doing while it waits on the node.
TEST_P(SilentNodeCancel, ItsProgressWindowSaysWhatItDoes) {
    const SncRow row = GetParam();
    if (!row.caption) GTEST_SKIP() << row.name << ": its window's text is not checked here";
    ASSERT_NO_FATAL_FAILURE(RunRow(row, true));
    bool looked = false;
    for (const SncRun& r : watch->runs) {
        if (!r.looked || r.caption.empty()) continue;
        looked = true;
        const std::string title = r.caption.substr(0, r.caption.find(": "));
        const std::string text =
            r.caption.size() > title.size() + 2 ? r.caption.substr(title.size() + 2) : "";
        EXPECT_EQ(title, row.caption) << row.name << ": \"" << r.caption << "\"";
        EXPECT_FALSE(text.empty()) << row.name << ": \"" << r.caption << "\" says nothing of what it does";
    }
    EXPECT_TRUE(looked) << row.name << ": no progress window was looked at";
    link.node().clearFaults();
    CloseNodeWindows();
}

SncRow SncShows(SncRow row, const char* caption) {
    row.caption = caption;
    return row;
}

std::string SncRowName(const ::testing::TestParamInfo<SncRow>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Configuration, SilentNodeCancel,
    ::testing::Values(SncShows(SncRow{"Commission", 32089, 0, false, 0, true}, "Refreshing..."),
                      SncShows(SncRow{"Identifications", 32114, 0, false, 1}, "Refreshing..."),
                      SncShows(SncRow{"Settings", 32119, 0, false, 1}, "Refreshing..."),
                      SncShows(SncRow{"RadioIdentifications", 32114, 0, false, 1, false, "ZentriVantor"}, "Refreshing..."),
                      SncShows(SncRow{"RadioSettings", 32119, 0, false, 1, false, "ZentriVantor"}, "Refreshing..."),
                      SncShows(SncRow{"NetworkSettings", 32219}, "Refreshing..."),
                      SncShows(SncRow{"SetNodeClock", 32188}, "Refreshing..."),
                      SncNotCounted(SncRow{"SendInstallAll", 32196, 0, true, 0, false, nullptr, true}),
                      SncRow{"CancelAccessRights", 32185, 0, true},
                      SncShows(SncRow{"NodeSecuritySettings", 32187}, "Refreshing..."),
                      SncShows(SncRow{"FactoryDefaults", 32235}, "Refreshing..."),
                      SncShows(SncRow{"ConfigurationBackup", 32236}, "Refreshing...")),
    SncRowName);
INSTANTIATE_TEST_SUITE_P(CrossConnections, SilentNodeCancel,
                         ::testing::Values(SncShows(SncRow{"CrossConnections", 32148}, "Refreshing..."),
                                           SncShows(SncRow{"AuxPppCrossConnections", 32221}, "Refreshing...")),
                         SncRowName);
INSTANTIATE_TEST_SUITE_P(Alarms, SilentNodeCancel,
                         ::testing::Values(SncRow{"ClearAlarmHistory", 32232, 0, true},
                                           [] {
                                               SncRow row{"FaultSettings", 32210};
                                               // The failure list gives the reason, not an empty column.
                                               row.saysLeftAlone = "no answer in time";
                                               return row;
                                           }()),
                         SncRowName);
INSTANTIATE_TEST_SUITE_P(Maintenance, SilentNodeCancel,
                         ::testing::Values(SncShows(SncRow{"Loopbacks", 32122}, "Refreshing..."),
                                           SncShows(SncRow{"ForcedControls", 32123}, "Refreshing...")),
                         SncRowName);
INSTANTIATE_TEST_SUITE_P(Performance, SilentNodeCancel,
                         ::testing::Values(SncRow{"Measurements", 32126}, SncRow{"Counters", 32127},
                                           SncRow{"Statistics", 32128}, SncRow{"ResetCounters", 32208, 0, true}),
                         SncRowName);
INSTANTIATE_TEST_SUITE_P(Windows, SilentNodeCancel,
                         ::testing::Values(SncShows(SncRow{"ConfigurationReport", 32115, 0, false, 1}, "Refreshing..."),
                                           SncRow{"RefreshEquipment", 32091}),
                         SncRowName);
INSTANTIATE_TEST_SUITE_P(TestWindows, SilentNodeCancel,
                         ::testing::Values(SncShows(SncRow{"MeasurementInterface", 32124}, "Refreshing..."),
                                           SncShows(SncRow{"InternalTests", 32125}, "Refreshing...")),
                         SncRowName);
// Refresh (F5) goes to the active window: each test window's own read of the node.
INSTANTIATE_TEST_SUITE_P(WindowRefresh, SilentNodeCancel,
                         ::testing::Values(SncShows(SncRow{"LoopbacksRefresh", 32091, 32122}, "Refreshing..."),
                                           SncShows(SncRow{"ForcedControlsRefresh", 32091, 32123},
                                                    "Refreshing..."),
                                           SncShows(SncRow{"MeasurementInterfaceRefresh", 32091, 32124}, "Refreshing..."),
                                           SncShows(SncRow{"InternalTestsRefresh", 32091, 32125}, "Refreshing...")),
                         SncRowName);
// To Normal State, offered by the test windows, writes the node and reads the window again.
INSTANTIATE_TEST_SUITE_P(ToNormalState, SilentNodeCancel,
                         ::testing::Values(SncRow{"ForcedControlsToNormalState", 32121, 32123},
                                           SncRow{"LoopbacksToNormalState", 32121, 32122},
                                           SncRow{"InternalTestsToNormalState", 32121, 32125}),
                         SncRowName);
INSTANTIATE_TEST_SUITE_P(Files, SilentNodeCancel, ::testing::Values([] {
                             SncRow row{"SaveAs", 32154};
                             row.asksForAFile = true;
                             // Its failure list says that nothing after the first silence was read.
                             row.saysLeftAlone = "the node does not answer: stopped after";
                             return row;
                         }()), SncRowName);
// The alarm windows read on a thread of their own, under "Reading..." and a Cancel in their status bar.
INSTANTIATE_TEST_SUITE_P(AlarmWindows, SilentNodeCancel,
                         ::testing::Values(SncRow{"CurrentAlarms", 32075}, SncRow{"AlarmHistory", 32084},
                                           SncRow{"CurrentAlarmsRefresh", 32091, 32075},
                                           SncRow{"AlarmHistoryRefresh", 32091, 32084}),
                         SncRowName);
// The equipment window's context menu on a unit (the radio is unit 3). A cancelled uninstall may have
// reached the node: the equipment is read again.
INSTANTIATE_TEST_SUITE_P(UnitMenu, SilentNodeCancel,
                         ::testing::Values(SncShows(SncRow{"UnitIdentifications", 32203, 0, false, 0, false, nullptr, false, 3},
                                                    "Refreshing..."),
                                           SncShows(SncRow{"UnitSettings", 32204, 0, false, 0, false, nullptr, false, 3},
                                                    "Refreshing..."),
                                           SncNotCounted(SncRow{"UninstallUnit", 32213, 0, false, 0, false, nullptr, true, 3})),
                         SncRowName);
// A radio's fading margin reads its last results as it opens; the oscillator calibration reads the unit.
INSTANTIATE_TEST_SUITE_P(
    RadioTools, SilentNodeCancel,
    ::testing::Values(SncShows(SncRow{"FadingMargin", 32223, 0, false, 1, false, "ZentriVantor"},
                               "Refreshing..."),
                      SncRow{"RxLevelMonitoring", 32224, 0, false, 1, false, "ZentriVantor"},
                      SncRow{"OscillatorCalibration", 32220, 0, false, 1}),
    SncRowName);
// Behind a radio with a far end, the opening also asks whether the hop is up and reads the far units.
SncRow SncOnFarHops(SncRow row) {
    row.profile = "far_hops";
    return row;
}
INSTANTIATE_TEST_SUITE_P(RadioToolsFarEnd, SilentNodeCancel,
                         ::testing::Values(SncOnFarHops(SncRow{"FadingMargin", 32223, 0, false, 1, false, "ZentriVantor"}),
                                           SncOnFarHops(SncRow{"RxLevelMonitoring", 32224, 0, false, 1, false, "ZentriVantor"})),
                         SncRowName);
// A script's node command waits on the node; the script tool's Stop ends it.
INSTANTIATE_TEST_SUITE_P(ScriptTool, SilentNodeCancel,
                         ::testing::Values(SncRow{"ScriptRun", 32103, 32102, false, 0, false, nullptr, false, -1,
                                                  "fe = NE\r\n<<m:4,1\r\n"}),
                         SncRowName);
INSTANTIATE_TEST_SUITE_P(ScriptCommand, SilentNodeCancel, ::testing::Values([] {
                             SncRow row{"ScriptSendCommand", 32092, 32102};
                             row.commandBar = "4,1";
                             return row;
                         }()), SncRowName);
// A node file's Send All: each wait on the node of its own link, its connect and its send (the reset
// of a protected node's active unit has a test of its own). The scan of serial speeds waits through
// each speed's time-out on purpose.
INSTANTIATE_TEST_SUITE_P(NodeFileSend, SilentNodeCancel,
                         ::testing::Values(
                             [] {
                                 SncRow row{"NodeFileSend", 32093, 0, true};
                                 row.nodeFile = SncNodeFile::ChosenNode;
                                 // Left alone, the silence is named, not taken for a Cancel.
                                 row.saysLeftAlone = "The node does not answer.";
                                 return row;
                             }(),
                             [] {
                                 SncRow row{"NodeFileSendSpeedScan", 32093, 0, true};
                                 row.nodeFile = SncNodeFile::SerialScan;
                                 return SncNotCounted(row);
                             }()),
                         SncRowName);
INSTANTIATE_TEST_SUITE_P(Sends, SilentNodeCancel,
                         ::testing::Values(SncRow{"SendAll", 32093, 0, true, 0, false, nullptr, false, -1, nullptr,
                                                  SncEditTheNodesName},
                                           [] {
                                               SncRow row{"ActivateAccessRights", 32186, 0, false, 0, false, nullptr,
                                                          false, -1, nullptr, SncGiveThePassword};
                                               // Not "The node has not accepted this password."
                                               row.saysLeftAlone = "The node does not answer.";
                                               return row;
                                           }()),
                         SncRowName);
INSTANTIATE_TEST_SUITE_P(AlarmConfiguration, SilentNodeCancel,
                         ::testing::Values(SncRow{"ToFullConfiguration", 32230},
                                           SncRow{"ToReducedConfiguration", 32231}),
                         SncRowName);
// The software window's modal wait is the read of the banks' release names (items of the demo node's
// units), before it reads the banks by file transfer on a thread of its own: the whole node silent, and
// the release names alone. A name the node leaves unanswered ends that unit's name reads (a refused one
// does not), and a unit whose names got no answer at all ends the whole read there, saying so: no file
// transfer waits out the same silence, and the read costs one wait.
SncRow SncSaysTheNodeDoesNotAnswer(SncRow row) {
    row.saysLeftAlone = "The node does not answer. The software configuration was not read.";
    return row;
}
INSTANTIATE_TEST_SUITE_P(Software, SilentNodeCancel,
                         ::testing::Values(SncShows(SncSaysTheNodeDoesNotAnswer(SncRow{"SoftwareView", 32137, 0, false,
                                                                                       0, false, nullptr, false, -1,
                                                                                       nullptr, nullptr, "*", "demo",
                                                                                       1}),
                                                    "Refreshing..."),
                                           SncSaysTheNodeDoesNotAnswer(SncRow{"SoftwareViewReleaseNames", 32137, 0, false,
                                                                              0, false, nullptr, false, -1, nullptr,
                                                                              nullptr, "k:11,1,200,10,", "demo", 1})),
                         SncRowName);
// The equipment Refresh re-opens the link and checks the node; while another thread's read of the
// silent node holds the link, its Cancel ends that wait at once (long before the other read gives
// up) and the user is told the Refresh was cancelled, not that the node could not be reached.
TEST_F(SilentNodeMenus, CancelOfTheRefreshsLinkCheckEndsItsWaitForTheLinkAndSaysSo) {
    ASSERT_TRUE(start());
    // A long give-up time: the other read holds the link far longer than the Refresh may take.
    CApwConnection::SetNodeChooser([this](std::string& a) {
        a = link.nodeName() + ",TIME=30000,RETRY=0";
        return true;
    });
    answerer.on = false;
    ASSERT_NO_FATAL_FAILURE(ConnectWithPollerOff());
    answerer.on = true;
    // Only the other thread's read goes unanswered: the connect's own reads still ending on other threads
    // get their answers.
    link.node().injectFault("k:6,1,1,1,2,0", sim::Fault::Silence);
    const std::size_t before = link.node().received().size();
    COvraCore* core = app->GetCommCore();
    std::atomic<bool> holderGoOn{true};
    auto holder = std::async(std::launch::async, [core, &holderGoOn] {
        ovra::CancelScope scope(&holderGoOn);
        std::vector<BYTE> answer(4096);
        int length = 4096;
        const std::string cmd = "k:6,1,1,1,2,0";
        return core->ReadMenuCommand(0, reinterpret_cast<const BYTE*>(cmd.data()), static_cast<int>(cmd.size()),
                                     answer.data(), &length, 0, nullptr);
    });
    struct EndHolder {
        std::atomic<bool>& goOn;
        std::future<base::Result>& f;
        ~EndHolder() {
            goOn = false;
            if (f.valid()) f.wait();
        }
    } endHolder{holderGoOn, holder};
    // The link is the holder's once its command is the last the node got (other threads' reads of the
    // connect may still be ending).
    auto holding = [&] {
        const std::vector<std::string> got = link.node().received();
        return got.size() > before && got.back() == "k:6,1,1,1,2,0";
    };
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !holding() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(holding()) << "the other read never reached the node";

    const std::size_t askedBefore = asked.size();
    frame().Execute(32091);
    // The Refresh is over while the other thread still waits for the node with the link held.
    EXPECT_EQ(holder.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the Refresh waited for the other thread's read";
    const std::vector<std::string> told(asked.begin() + static_cast<std::ptrdiff_t>(askedBefore), asked.end());
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_NE(told[0].find("cancelled"), std::string::npos) << told[0];
    EXPECT_EQ(told[0].find("could not communicate"), std::string::npos) << told[0];
    holderGoOn = false;
    EXPECT_EQ(holder.get(), ovra::kCancelled);
}

// A node file's send resets the node's active indoor unit and waits for it to come back: on a silent
// node that wait offers a Cancel that ends it, and the send stops with a message.
class SilentProtectedNode : public SilentNodeMenus {
protected:
    SilentProtectedNode() : SilentNodeMenus("pelta_protected") {}
};

class SnmFileRun : public CSendFileToNodeRun {
public:
    using CSendFileToNodeRun::CSendFileToNodeRun;
    using CSendFileToNodeRun::ResetActiveUnit;
};

TEST_F(SilentProtectedNode, TheNodeFilesWaitForAResetUnitEndsOnItsCancelWithAMessage) {
    ASSERT_NO_FATAL_FAILURE(ConnectSilentFromTheStart());
    CancelWatch watch(log);
    const std::size_t askedBefore = asked.size();
    log.clear();
    SnmFileRun run(&frame(), *app);
    EXPECT_EQ(run.ResetActiveUnit(), RESULT_CANCELLED);
    ASSERT_EQ(watch.runs.size(), 1u);
    EXPECT_TRUE(watch.runs[0].cancelEnabled) << watch.runs[0].caption;
    EXPECT_TRUE(watch.runs[0].clicked);
    EXPECT_TRUE(watch.runs[0].ended);
    ASSERT_EQ(asked.size(), askedBefore + 1);
    EXPECT_EQ(asked.back(), "The node file: sending it to the node was cancelled.");
}

// Left alone, a radio's settings on a silent node end once the link gives up its protection read,
// say that the node does not answer, and open no sheet on a guessed protection method.
TEST_F(SilentNodeMenus, ARadiosSettingsOnASilentNodeEndByThemselvesAndSayTheNodeDoesNotAnswer) {
    ASSERT_NO_FATAL_FAILURE(ConnectSilentFromTheStart());
    CancelWatch watch(log);
    watch.accept = 1;
    watch.choose = "ZentriVantor";
    watch.press = false;
    int sheets = 0;
    tesktest::ModalWatch<CCfgPropertySheet> sheet([&](CCfgPropertySheet&) { ++sheets; });
    const std::size_t askedBefore = asked.size();
    frame().Execute(32119);
    EXPECT_EQ(sheets, 0);
    ASSERT_FALSE(watch.runs.empty());
    EXPECT_TRUE(watch.runs[0].ended);
    EXPECT_FALSE(watch.runs[0].clicked);
    ASSERT_EQ(asked.size(), askedBefore + 1);
    EXPECT_EQ(asked.back(), "The node does not answer. The radio's protection method could not be read.");
    link.node().clearFaults();
}

// The node's re-read that the program offers after a software activation: cancelled on a silent node,
// it says that it was cancelled, not that the node could not be reached.
TEST_F(SilentNodeMenus, TheReReadAfterAnActivationCancelledOnASilentNodeSaysItWasCancelled) {
    // Cancel is pressed while the worker waits for an answer, long before the link gives up.
    CApwConnection::SetNodeChooser([this](std::string& a) {
        a = link.nodeName() + ",TIME=1500,RETRY=1";
        return true;
    });
    ASSERT_NO_FATAL_FAILURE(ConnectSilentFromTheStart());
    CancelWatch watch(log);
    answerYes = true;
    const std::size_t askedBefore = asked.size();
    frame().OnRefreshAfterActivatedSw(1, 0);
    ASSERT_EQ(watch.runs.size(), 1u);
    EXPECT_TRUE(watch.runs[0].clicked) << watch.runs[0].caption;
    EXPECT_TRUE(watch.runs[0].ended);
    // The wait ended on the Cancel, not on the link giving up.
    const auto entries = log.entries();
    for (std::size_t i = watch.runs[0].logAtClick; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].text.find("no answer in time"), std::string::npos) << entries[i].text;
    // The offer to re-read, then what became of it.
    ASSERT_EQ(asked.size(), askedBefore + 2) << ::testing::PrintToString(asked);
    EXPECT_EQ(asked.back(), "The equipment structure was not refreshed: reading it from the node was cancelled.");
    link.node().clearFaults();
}

TEST_F(SilentNodeMenus, ExitDoesNotWaitForAStatusReadOnASilentNode) {
    ASSERT_TRUE(start());
    ASSERT_NO_FATAL_FAILURE(ConnectAndSilence());
    answerYes = true;
    ExpectNoWait("Exit", [&] { frame().Execute(57665); });
    EXPECT_FALSE(frame().isVisible());
}

}  // namespace

// A Refresh that finds the node's units changed rebuilds the model and reads the node's protection
// under the model lock; here the node falls silent at that read.
constexpr const char* kProtectionRead = "k:6,5,72,200,";
// Connected with the poller off, to a node whose units the test changes before a Refresh.
class UnitsChangeBetweenRefreshes : public SilentNodeMenus {
protected:
    void SetUp() override {
        SilentNodeMenus::SetUp();
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = link.nodeName() + linkTimes;
            return true;
        });
        ASSERT_TRUE(start());
        answerer.on = false;
        ASSERT_NO_FATAL_FAILURE(ConnectWithPollerOff());
    }
    // The commands of one round of the equipment window's status read, run now; the poller is off again
    // after it.
    std::set<std::string> StatusRoundCommands() {
        link.node().clearReceived();
        CEqvStatusPoller* poller = view()->Poller();
        poller->SetEnabled(true);
        poller->MakeDue();
        poller->RequestRead();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!poller->IsBusy() && link.node().received().empty() && std::chrono::steady_clock::now() < limit) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The whole round, then the poller off.
        EXPECT_TRUE(poller->WaitIdle([] { QApplication::processEvents(); }, 60000));
        poller->SetEnabled(false);
        EXPECT_TRUE(poller->WaitIdle([] { QApplication::processEvents(); }, 60000));
        const std::vector<std::string> got = link.node().received();
        return {got.begin(), got.end()};
    }
    // The model's records of the node's units, those in it and those missing.
    std::size_t Records() {
        CQelNe* ne = app->GetNodePtr();
        return ne->GetPresentRecords().size() + ne->GetAbsentRecords().size();
    }
    const char* linkTimes = kShortLinkTimes;
};

class SilentRebuild : public UnitsChangeBetweenRefreshes {
protected:
    void SetUp() override {
        UnitsChangeBetweenRefreshes::SetUp();
        if (HasFatalFailure()) return;
        auto units = link.node().units();
        ASSERT_GT(units.size(), 1u);
        units.pop_back();
        link.node().setUnits(units);
        unitsBefore = Records();
        link.node().injectFault(kProtectionRead, sim::Fault::Silence);
        sentBefore = link.node().received().size();
        askedBefore = asked.size();
    }
    // True while a worker holds the model lock over a protection read the node leaves unanswered.
    bool InSilentRead() {
        if (!CPrgs::AnyActorRunning() || CQelQueryLock(app->GetModel(), false).Held()) return false;
        const std::vector<std::string> got = link.node().received();
        return got.size() > sentBefore && got.back().rfind(kProtectionRead, 0) == 0;
    }
    // The protection commands the node got since sent (each unanswered).
    long SilentSince(std::size_t sent) {
        const std::vector<std::string> got = link.node().received();
        return std::count_if(got.begin() + static_cast<std::ptrdiff_t>(sent), got.end(),
                             [](const std::string& c) { return c.rfind(kProtectionRead, 0) == 0; });
    }
    // The Refresh is over: the model kept its old units and the user was told once (part of the text).
    void ExpectTheOldUnitsAndOneMessage(const char* part) {
        const std::vector<std::string> told(asked.begin() + static_cast<std::ptrdiff_t>(askedBefore), asked.end());
        EXPECT_EQ(Records(), unitsBefore) << "the model took the node's new units";
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        EXPECT_NE(told[0].find(part), std::string::npos) << told[0];
    }
    std::size_t unitsBefore = 0;
    std::size_t sentBefore = 0;
    std::size_t askedBefore = 0;
};

// Meanwhile the UI thread goes on painting, checking its commands and running the equipment window's
// timer without waiting for the lock; left alone, the read costs one give-up of the link, the model
// keeps its old units and the user is told that the node could not be reached.
TEST_F(SilentRebuild, TheUiThreadNeverWaitsForTheLockAndTheRefreshFails) {
    const std::vector<int> ids = MenuCommandIds();
    int duringRead = 0;  // turns of the UI's work while the worker held the lock over the silent read
    QTimer ui;
    ui.setInterval(5);
    QObject::connect(&ui, &QTimer::timeout, [&] {
        if (InSilentRead()) ++duringRead;
        frame().repaint();
        for (int id : ids) frame().Query(id);
        if (CEqvView* v = view()) v->OnTimer();
    });
    ui.start();
    meter.Reset();
    frame().Execute(32091);
    const double blocked = meter.LongestBlockedMs();
    ui.stop();
    EXPECT_GT(duringRead, 0) << "the UI thread never worked while the protection read waited";
    EXPECT_LT(blocked, kWaitedMs) << "the UI thread waited " << blocked << " ms";
    EXPECT_LE(SilentSince(sentBefore), 2) << "more than one silent command, tried twice: " << [&] {
        const std::vector<std::string> got = link.node().received();
        std::string all;
        for (std::size_t i = sentBefore; i < got.size(); ++i) all += got[i] + " ";
        return all;
    }();
    ExpectTheOldUnitsAndOneMessage("could not communicate");
}

// A long give-up time: the read still waits when its window shows, however slow the machine.
class SilentRebuildLongWait : public SilentRebuild {
protected:
    SilentRebuildLongWait() { linkTimes = ",TIME=30000,RETRY=0"; }
};

// Its Cancel, pressed while the read waits, ends the wait: nothing more is asked of the node, the
// model keeps its old units and the user is told that the Refresh was cancelled.
TEST_F(SilentRebuildLongWait, ItsCancelEndsTheWaitAndKeepsTheOldUnits) {
    bool enabled = false, clicked = false;
    std::size_t sentAtClick = 0;
    QTimer ui;
    ui.setInterval(5);
    QObject::connect(&ui, &QTimer::timeout, [&] {
        auto* dlg = dynamic_cast<CPrgsDlg*>(QApplication::activeModalWidget());
        if (clicked || !dlg || !dlg->isVisible() || !InSilentRead()) return;
        enabled = dlg->CancelButton()->isEnabled();
        sentAtClick = link.node().received().size();
        clicked = true;
        dlg->CancelButton()->click();
    });
    ui.start();
    frame().Execute(32091);
    ui.stop();
    ASSERT_TRUE(clicked) << "no progress window was seen over the silent read";
    EXPECT_TRUE(enabled);
    EXPECT_EQ(SilentSince(sentAtClick), 0) << "the node was asked again after the Cancel";
    ExpectTheOldUnitsAndOneMessage("was cancelled");
}

// A node whose units change between Refreshes: each Refresh rebuilds the model's units and items
// on a worker while the UI thread keeps checking its commands.
class RebuildUnderChecks : public UnitsChangeBetweenRefreshes {
protected:
    void SetUp() override {
        UnitsChangeBetweenRefreshes::SetUp();
        if (HasFatalFailure()) return;
        answerYes = true;
        allUnits = link.node().units();
        ASSERT_GT(allUnits.size(), 1u);
        fewerUnits.assign(allUnits.begin(), allUnits.end() - 1);
    }
    std::vector<sim::Unit> allUnits, fewerUnits;
};

// The checks read the items a rebuild replaces: over many Refreshes, with the checks run at random
// moments and in random order, none reads them while the worker holds the model, and every Refresh
// takes the node's units.
TEST_F(RebuildUnderChecks, EnableChecksNeverReadTheItemsARebuildReplaces) {
    std::vector<int> ids = MenuCommandIds();
    ids.insert(ids.end(), {32203, 32204});
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int duringRebuild = 0;
    QTimer ui;
    QObject::connect(&ui, &QTimer::timeout, [&] {
        if (CPrgs::AnyActorRunning() && !CQelQueryLock(app->GetModel(), false).Held()) ++duringRebuild;
        std::shuffle(ids.begin(), ids.end(), random);
        for (int id : ids) frame().Query(id);
        ui.setInterval(static_cast<int>(random() % 4));
    });
    ui.start(1);
    std::size_t fewer = 0, all = 0;
    for (int round = 0; round < 12; ++round) {
        const bool full = round % 2 == 1;
        link.node().setUnits(full ? allUnits : fewerUnits);
        const std::size_t told = asked.size();
        frame().Execute(32091);
        for (std::size_t i = told; i < asked.size(); ++i)
            EXPECT_EQ(asked[i].find("could not"), std::string::npos) << "round " << round << ": " << asked[i];
        (full ? all : fewer) = Records();
        if (round > 0) {
            EXPECT_NE(all, fewer) << "round " << round << ": the Refresh kept the units it had";
        }
    }
    ui.stop();
    EXPECT_GT(duringRebuild, 0) << "no check ran while a rebuild held the model";
}

namespace {

// The roads that build the model anew from a node whose units changed, while the model holds an edit
// the node has not got: each names the edit and asks first. No keeps the model's units and the edit and
// says that nothing was done; Yes takes the node's units.
struct RebuildRoad {
    const char* name;
    std::function<void(CapwFrameWnd&)> run;
    bool asksBeforeSending;  // the question comes before anything goes to the node
};

const RebuildRoad kRebuildRoads[] = {
    {"Refresh", [](CapwFrameWnd& f) { f.Execute(32091); }, false},
    {"ReadAfterSoftwareActivation", [](CapwFrameWnd& f) { f.OnRefreshAfterActivatedSw(1, 0); }, true},
    {"SendInstallAll", [](CapwFrameWnd& f) { f.SendInstallAll(false, true); }, true},
};

class RebuildWithAnEditNotSent : public UnitsChangeBetweenRefreshes,
                                 public ::testing::WithParamInterface<RebuildRoad> {};

TEST_P(RebuildWithAnEditNotSent, NamesItAndNoKeepsTheModelAndTheEdit) {
    const RebuildRoad& road = GetParam();
    auto units = link.node().units();
    ASSERT_GT(units.size(), 1u);
    units.pop_back();
    link.node().setUnits(units);
    CQelNe* ne = app->GetNodePtr();
    CCfgObject* name = ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(name, nullptr);
    name->SetAsModified();
    std::string itemName;
    name->GetNameString(itemName);
    const std::set<std::string> statusRound = road.asksBeforeSending ? StatusRoundCommands() : std::set<std::string>{};
    EXPECT_TRUE(road.asksBeforeSending == !statusRound.empty()) << "no status round was seen";
    const std::size_t records = Records();
    const char* const unsent = "have not reached the node";
    int unsentAnswer = fw::IdNo;
    std::vector<fw::MessageRequest> told;
    ui.onMessage([&](const fw::MessageRequest& r) {
        told.push_back(r);
        if (r.text.find(unsent) != std::string::npos) return unsentAnswer;
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    link.node().clearReceived();
    road.run(frame());
    const auto question = std::find_if(told.begin(), told.end(), [&](const fw::MessageRequest& r) {
        return r.text.find(unsent) != std::string::npos;
    });
    ASSERT_NE(question, told.end());
    EXPECT_NE(question->text.find(itemName), std::string::npos) << question->text;
    EXPECT_TRUE(question->flags & fw::kDefButton2);
    // Then only what was not done.
    ASSERT_EQ(told.end() - question, 2);
    EXPECT_NE(told.back().text.find("the changes not sent to the node are kept"), std::string::npos)
        << told.back().text;
    EXPECT_EQ(Records(), records);
    EXPECT_TRUE(name->IsModified());
    EXPECT_TRUE(app->GetModel()->CheckModel());
    if (road.asksBeforeSending) {
        // Nothing of the road reached the node (the program's own periodic status read, of the node
        // and of each unit, and the link's keep-alive may come meanwhile on a busy machine).
        std::vector<std::string> sent = link.node().received();
        std::erase_if(sent, [&](const std::string& c) { return statusRound.count(c) != 0; });
        EXPECT_TRUE(sent.empty()) << ::testing::PrintToString(sent);
    } else {
        // Yes: the node's units are taken.
        unsentAnswer = fw::IdYes;
        road.run(frame());
        EXPECT_NE(Records(), records);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, RebuildWithAnEditNotSent, ::testing::ValuesIn(kRebuildRoads),
                         [](const ::testing::TestParamInfo<RebuildRoad>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A Refresh whose rebuild took the node's new units and then lost the read of their items (the node
// fell silent, or the user's Cancel while it waited) says what was done and what not, not that the
// Refresh failed.
class RebuildLostAfterTheUnits : public UnitsChangeBetweenRefreshes, public ::testing::WithParamInterface<bool> {
protected:
    RebuildLostAfterTheUnits() {
        if (GetParam()) linkTimes = ",TIME=30000,RETRY=0";
    }
    // How often the node got command (a prefix) since its log was cleared.
    std::size_t Got(const std::string& command) {
        const std::vector<std::string> got = link.node().received();
        return static_cast<std::size_t>(
            std::count_if(got.begin(), got.end(), [&](const std::string& c) { return c.rfind(command, 0) == 0; }));
    }
    // Connection > Refresh; in the Cancelled case its progress window's Cancel is pressed once the
    // node has got `command` `times` times. Returns what the program said.
    std::vector<std::string> RefreshCancellingAfter(const std::string& command, std::size_t times) {
        const std::size_t told = asked.size();
        bool clicked = false;
        QTimer ui;
        ui.setInterval(5);
        QObject::connect(&ui, &QTimer::timeout, [&] {
            auto* dlg = dynamic_cast<CPrgsDlg*>(QApplication::activeModalWidget());
            if (!GetParam() || clicked || !dlg || !dlg->isVisible() || Got(command) < times) return;
            clicked = true;
            dlg->CancelButton()->click();
        });
        ui.start();
        frame().Execute(32091);
        ui.stop();
        EXPECT_EQ(clicked, GetParam());
        return {asked.begin() + static_cast<std::ptrdiff_t>(told), asked.end()};
    }
};

TEST_P(RebuildLostAfterTheUnits, SaysTheUnitsWereTakenAndTheirSettingsNotRead) {
    const bool cancel = GetParam();
    answerYes = true;
    const std::vector<sim::Unit> all = link.node().units();
    ASSERT_GT(all.size(), 1u);
    const std::vector<sim::Unit> fewer(all.begin(), all.end() - 1);
    // A first Refresh to the fewer units gives the commands of the rebuild; the same rebuild again,
    // after one back to all units, goes silent at its last command (counted by that command alone: a
    // link check before the Refresh comes or not as the machine's load has it).
    link.node().setUnits(fewer);
    link.node().clearReceived();
    log.clear();
    frame().Execute(32091);
    const std::vector<std::string> rebuild = link.node().received();
    ASSERT_FALSE(rebuild.empty());
    // The Refresh's own last command: the thread that sent the most, not a periodic read that a busy
    // machine lets through after it.
    const auto entries = log.entries();
    std::map<std::thread::id, int> sentBy;
    for (const auto& e : entries)
        if (e.text.rfind("> [", 0) == 0) ++sentBy[e.thread];
    ASSERT_FALSE(sentBy.empty());
    const std::thread::id worker =
        std::max_element(sentBy.begin(), sentBy.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    std::string last;
    for (const auto& e : entries)
        if (e.thread == worker && e.text.rfind("> [", 0) == 0) {
            last = e.text.substr(e.text.find("] ") + 2);
            while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
        }
    ASSERT_NE(std::find(rebuild.begin(), rebuild.end(), last), rebuild.end())
        << last << " in " << ::testing::PrintToString(rebuild);
    const std::size_t times = Got(last);
    const std::size_t fewerRecords = Records();
    link.node().setUnits(all);
    frame().Execute(32091);
    const std::size_t allRecords = Records();
    ASSERT_NE(allRecords, fewerRecords);
    link.node().setUnits(fewer);
    link.node().clearReceived();
    link.node().injectFault(last, sim::Fault::Silence, -1, 0, static_cast<int>(times) - 1);
    const std::vector<std::string> said = RefreshCancellingAfter(last, times);
    EXPECT_EQ(Records(), fewerRecords) << "the model did not take the node's new units";
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said) << " silent at " << last << " (" << times
                               << "): " << ::testing::PrintToString(link.node().received());
    EXPECT_NE(said[0].find("new units were taken"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(cancel ? "was cancelled" : "did not answer"), std::string::npos) << said[0];
    link.node().clearFaults();
}

// After a Refresh that took new units, a later one lost in its scan, before any rebuild, does not
// say that units were taken.
TEST_P(RebuildLostAfterTheUnits, AScanLostBeforeTheRebuildTakesNoUnits) {
    answerYes = true;
    const std::vector<sim::Unit> all = link.node().units();
    ASSERT_GT(all.size(), 1u);
    link.node().setUnits(std::vector<sim::Unit>(all.begin(), all.end() - 1));
    link.node().clearReceived();
    frame().Execute(32091);
    const std::size_t fewerRecords = Records();
    // The Refresh scans, then its rebuild scans again: the node is silent to that second scan.
    ASSERT_EQ(Got("k:6,2,1,1"), 2u) << ::testing::PrintToString(link.node().received());
    link.node().setUnits(all);
    link.node().clearReceived();
    link.node().injectFault("k:6,2,1,1", sim::Fault::Silence, -1, 0, 1);
    const std::vector<std::string> said = RefreshCancellingAfter("k:6,2,1,1", 2);
    EXPECT_EQ(Records(), fewerRecords);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_EQ(said[0].find("new units were taken"), std::string::npos) << said[0];
    link.node().clearFaults();
}

INSTANTIATE_TEST_SUITE_P(Ends, RebuildLostAfterTheUnits, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Cancelled" : "NodeFellSilent");
                         });

}  // namespace
