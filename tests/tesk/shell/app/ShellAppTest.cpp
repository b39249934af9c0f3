/*
 * Drives the whole application object through start, connection changes, window opening and exit,
 * with cores, window classes and connect steps plugged in through tesk::shellSeams(). A test fills
 * the seams it needs, calls start() with an in-memory settings store, and then changes the
 * connection state or runs frame commands by number. Results are read from the window slots, the
 * status bar, the core counters, the store and scripted message boxes. The seams are shared by the
 * whole process, so the ShellApp fixture resets them around each test and destroys the application
 * before they go.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <deque>
#include <thread>

#include "NodeModel/QelNe.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/SplashWnd.h"
#include "shell/app/TeskApp.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/frame/ApwDocTemplate.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/ReportLevelDlg.h"
#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "tesk/Shots.h"
#include "tesk/TestNames.h"
#include "ui/Messages.h"
#include "ui/RecentFiles.h"

namespace {

using base::Scope;

// A core that records what the application does with it; cores are used from several threads.
struct CoreLog {
    // Atomic because the test with many leases calls Init from three threads at once on cores that
    // share one log.
    std::atomic<int> made{0}, inits{0}, closes{0}, nothingOpen{0};
    // Given back by each Init of the cores made with this log. A test may change it between two
    // creations to make the next one fail; it is a plain value, so do that while no other thread
    // is calling Init.
    base::Result initResult = 0;
};

// Counts its own construction and the calls it gets in a log that it refers to but does not own,
// so the log must outlive the core. The counts can still be read after the core is freed, which is
// how the tests see that it was closed.
class LoggedCore : public tesk::ShellCore {
public:
    explicit LoggedCore(CoreLog& log) : m_log(log) { ++m_log.made; }
    base::Result Init() override {
        ++m_log.inits;
        return m_log.initResult;
    }
    void Close() override { ++m_log.closes; }
    void OnNothingOpen() override { ++m_log.nothingOpen; }

private:
    CoreLog& m_log;
};

// A network element with no items: it exists, but has no name, address or port yet.
class BareNe : public CQelNe {
public:
    BareNe() : CQelNe(nullptr) {}
    // The three lookups report -1 and leave their output argument as it was, so the result is the
    // one thing a caller can go by.
    long TransSlotToSlotname(const std::string&, std::string&) override { return -1; }
    long TransSlotToSlotByte(const std::string&, BYTE&) override { return -1; }
    long TransSlotByteToSlotname(BYTE, std::string&) override { return -1; }
};

// A model that has a network element but no Qel. The element is a member, so the pointer from
// GetNodePtr() is valid just as long as the model itself.
class FakeModel : public tesk::ModelCore {
public:
    CQel* GetQel() override { return nullptr; }
    CQelNe* GetNodePtr() override { return &m_ne; }

private:
    BareNe m_ne;
};

// A document whose answers are set by a test through public flags; pending makes it count as
// holding unsent changes. Tests get at the flags by casting the document in a frame slot, which is
// right only for a slot filled from plainWindow().
class TestDoc : public CapwDocument {
public:
    bool refuse = false;
    bool pending = false;
    bool SaveModified() override { return !refuse; }
    bool HasPendingChanges() override { return pending; }
};

// The least a window kind needs in order to open: a TestDoc and an empty widget as its view.
// Storing the result in shellSeams().windows[k] plugs in kind k. The view factory returns a raw
// pointer, so its caller has to take the widget over.
tesk::WindowClasses plainWindow() {
    tesk::WindowClasses c;
    c.document = [] { return std::make_unique<TestDoc>(); };
    c.view = [](CapwDocument&) { return new QWidget; };
    return c;
}

// The texts keep the ampersand that marks the shortcut letter, so a search has to look for "Ovra
// &Log" and not for the title as drawn.
std::vector<std::string> menuTitles(QMenuBar* bar) {
    std::vector<std::string> out;
    for (QAction* a : bar->actions()) out.push_back(a->text().toStdString());
    return out;
}

// The order of the members matters, because they are destroyed in reverse: the application goes
// first, then the logs its cores write to, and last the store whose address InitInstance was
// given. Moving app above either of them would leave it with dangling references on the way down.
class ShellApp : public ::testing::Test {
protected:
    void SetUp() override {
        // The seams are global, so anything plugged in elsewhere in the process would otherwise
        // reach this test. The splash switch is static as well, and is set afresh because several
        // tests expect a splash.
        tesk::resetShellSeams();
        CSplashWnd::EnableSplashScreen(true);
    }
    void TearDown() override {
        // The application is destroyed while the seams that supplied its cores and windows are
        // still in place. For a test that has already reset the pointer this does nothing.
        app.reset();
        tesk::resetShellSeams();
    }
    // Makes a new application and returns the answer of InitInstance; the first argument is the
    // program name. The object stays in app even when the answer is false, and TearDown destroys
    // it. A test that starts twice must call app.reset() in between, because make_unique builds
    // the new application before the assignment destroys the old one.
    bool start(std::vector<std::string> args = {"kestrix"}) {
        app = std::make_unique<CTeskApp>();
        return app->InitInstance(args, &store);
    }
    // The log lives in the fixture: the application closes its cores in TearDown, after the
    // test body's locals are gone.
    CoreLog& withCore(tesk::CoreKind kind) {
        // Adding to the end of a deque leaves references to its elements valid, which the
        // factories and the callers rely on when a test makes several logs. A vector would not do:
        // it has to move its elements when it grows, and a struct with atomics cannot be moved.
        CoreLog& log = logs.emplace_back();
        tesk::shellSeams().cores[static_cast<std::size_t>(kind)] = [&log](CTeskApp&) {
            return std::make_unique<LoggedCore>(log);
        };
        return log;
    }
    // Plugs in the factory and makes no model yet. The model comes when the application creates
    // one: during start(), or at a call of CreateModel() if the factory is plugged in later.
    void withModel() {
        tesk::shellSeams().cores[static_cast<std::size_t>(tesk::CoreKind::Model)] = [](CTeskApp&) {
            return std::make_unique<FakeModel>();
        };
    }
    // There is no null check, so use it after a successful start() and before ExitInstance(),
    // which leaves GetMainFrame() null.
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }

    base::MemorySettingsStore store;
    std::deque<CoreLog> logs;  // before app: outlives it
    std::unique_ptr<CTeskApp> app;
};

TEST_F(ShellApp, StartsWithMenu128AndTemplatesInRegistrationOrder) {
    ASSERT_TRUE(start());
    ASSERT_NE(app->GetMainFrame(), nullptr);
    EXPECT_TRUE(frame().isVisible());
    EXPECT_EQ(frame().GetMenuResource(), 128u);
    const auto titles = menuTitles(frame().menuBar());
    // The store is empty, so the log switch is off and its menu is missing; the next test turns
    // the switch on and expects the menu once.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Ovra &Log"), 0);
    EXPECT_EQ(frame().windowTitle().toStdString(), "Vantor Manager");

    std::vector<unsigned> resources;
    for (auto* t : app->GetTemplateList()) resources.push_back(t->GetResourceId());
    // Both order and repeats count: 8300 is used by four templates and 2229 by two. GetTemplate()
    // below takes a window kind and not a position in this list, so kind 1 gives 129, which is the
    // last entry here.
    EXPECT_EQ(resources, (std::vector<unsigned>{8300, 8300, 8300, 8300, 2229, 2229, 3129, 5001, 4129, 5501,
                                                5502, 5503, 6088, 171, 129}));
    EXPECT_EQ(app->GetTemplate(1)->GetResourceId(), 129u);
    EXPECT_EQ(app->GetTemplate(17)->GetResourceId(), 171u);
    // A number without a template gives null and not a neighbour: -1, 0, 18 and 19 lie outside the
    // kinds 1 to 17, and 6 and 7 are gaps between them.
    for (int k : {0, 6, 7, 18, 19, -1}) EXPECT_EQ(app->GetTemplate(k), nullptr) << k;

    // Settings loaded, link made, timer service running; no node file, nothing connected.
    ASSERT_NE(app->GetRegistryInfo(), nullptr);
    EXPECT_EQ(app->GetRegistryInfo()->m_nEqViewRefresh, 30);
    ASSERT_NE(app->GetCommCore(), nullptr);
    EXPECT_NE(app->GetTimerService(), nullptr);
    EXPECT_EQ(app->GetConnectionState(), 0);
    EXPECT_EQ(app->GetCmdLineInfo().m_nShellCommand, CKestrixCmdLineInfo::FileNothing);
    EXPECT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_TRUE(frame().GetStatusBar().IsCreated());
}

TEST_F(ShellApp, LogSwitchGivesMenu273AndEquipmentResource272) {
    // With no service code in the store the default one applies, so this number turns the switch
    // on. It has to be stored before start(), where the menu and the equipment template are
    // chosen.
    store.writeDword(Scope::Machine, tesk::kMachineSettingsKey, "Ovra Log", tesk::kDefaultServiceCode);
    ASSERT_TRUE(start());
    EXPECT_EQ(frame().GetMenuResource(), 273u);
    const auto titles = menuTitles(frame().menuBar());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Ovra &Log"), 1);
    EXPECT_EQ(app->GetTemplate(1)->GetResourceId(), 272u);
}

TEST_F(ShellApp, SobriquetConnectsAtStartWithoutSplash) {
    std::string asked;
    bool answer = true;
    // Both locals are captured by reference, so this one function records the node it was asked
    // for and can be turned from success to failure between the two starts.
    tesk::shellSeams().connectAtStart = [&](CapwFrameWnd&, const std::string& node) {
        asked = node;
        return answer;
    };
    ASSERT_TRUE(start({"kestrix", "/SOBRIQUET", "demo"}));
    EXPECT_EQ(asked, "demo");
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    app.reset();

    answer = false;
    // A refused connection makes InitInstance itself return false. The switch is also accepted
    // with a dash and in small letters.
    EXPECT_FALSE(start({"kestrix", "-sobriquet", "nowhere"}));
    EXPECT_EQ(asked, "nowhere");
}

TEST_F(ShellApp, FileOnTheCommandLineOpensNothing) {
    bool asked = false;
    // The assignment is also the returned value, so a call would be recorded and agreed to in one
    // step.
    tesk::shellSeams().connectAtStart = [&](CapwFrameWnd&, const std::string&) { return asked = true; };
    ASSERT_TRUE(start({"kestrix", "node.nod"}));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(frame().GetMdiArea()->subWindowList().empty());
    EXPECT_NE(CSplashWnd::Current(), nullptr);
}

TEST_F(ShellApp, ConnectionStateDrivesIconsTitleAndConnectedCores) {
    CoreLog& fault = withCore(tesk::CoreKind::Fault);
    CoreLog& pm = withCore(tesk::CoreKind::Performance);
    CoreLog& privilege = withCore(tesk::CoreKind::Privilege);
    ASSERT_TRUE(start());
    auto& bar = frame().GetStatusBar();
    // Icon numbers are not state numbers: state 0 shows icon 4, state 1 icon 3 and state 2 icon 0.
    EXPECT_EQ(bar.GetConnectionIcon(), 4);
    // The factory is in place but has not run. The fault and performance cores are made on
    // entering state 2 and taken away on going back to 0.
    EXPECT_EQ(app->GetFaultCore(), nullptr);

    app->SetConnectionState(2);
    EXPECT_EQ(bar.GetConnectionIcon(), 0);
    EXPECT_EQ(fault.made, 1);
    EXPECT_EQ(fault.inits, 1);
    EXPECT_EQ(pm.made, 1);
    EXPECT_NE(app->GetFaultCore(), nullptr);
    EXPECT_NE(app->GetPMCore(), nullptr);

    app->SetConnectionState(2);  // no change: nothing is made again
    EXPECT_EQ(fault.made, 1);

    app->SetConnectionState(0);
    EXPECT_EQ(bar.GetConnectionIcon(), 4);
    EXPECT_EQ(fault.closes, 1);
    EXPECT_EQ(pm.closes, 1);
    // The privilege core is treated differently from the other two: it is not closed here but told
    // that nothing is open any more.
    EXPECT_EQ(privilege.nothingOpen, 1);
    EXPECT_EQ(app->GetFaultCore(), nullptr);
    EXPECT_EQ(app->GetPMCore(), nullptr);

    app->SetConnectionState(1, "/home/op/nodes/site12.nod");
    EXPECT_EQ(bar.GetConnectionIcon(), 3);
    EXPECT_EQ(app->GetNodeFilePath(), "/home/op/nodes/site12.nod");
    EXPECT_EQ(frame().windowTitle().toStdString(), "site12 - Vantor Manager");
    EXPECT_EQ(bar.GetPaneText(CApwStatusbar::ConnectionTextPane),
              "Managing node file \"/home/op/nodes/site12.nod\"");
    // Still 1, because managing a node file does not bring up the cores that need a connection.
    EXPECT_EQ(fault.made, 1);

    // Renaming the open file touches only the title.
    app->SetConnectionState(1, "/tmp/other.nod");
    EXPECT_EQ(frame().windowTitle().toStdString(), "other - Vantor Manager");
    EXPECT_EQ(fault.made, 1);
    // Going from one file to another does not pass through state 0, so the privilege core gets no
    // second notice.
    EXPECT_EQ(privilege.nothingOpen, 1);

    app->SetConnectionState(0);
    EXPECT_EQ(app->GetNodeFilePath(), "");
    EXPECT_EQ(frame().windowTitle().toStdString(), "Vantor Manager");
    EXPECT_EQ(bar.GetPaneText(CApwStatusbar::ConnectionTextPane), "");

    // Connected without a network element: the title holds its place.
    app->SetConnectionState(2);
    EXPECT_EQ(frame().windowTitle().toStdString(), "<name>, Fenk Address: <address> - Vantor Manager");
}

TEST_F(ShellApp, LinkStateSetsIconAndLostText) {
    ASSERT_TRUE(start());
    auto& bar = frame().GetStatusBar();
    // The program is in state 0 here and the icon still follows the link. A direct call is not
    // filtered by the connection state, unlike the port messages in the second half of this test.
    app->SetLinkState(1);
    EXPECT_EQ(bar.GetConnectionIcon(), 0);
    app->SetLinkState(2);
    EXPECT_EQ(app->GetLinkState(), 2);
    EXPECT_EQ(bar.GetConnectionIcon(), 1);
    EXPECT_EQ(bar.GetPaneText(CApwStatusbar::ConnectionTextPane),
              "Connection to node is lost. Refresh to attempt reconnection.");
    app->SetLinkState(0);
    EXPECT_EQ(bar.GetConnectionIcon(), 1);  // closed changes nothing else
    EXPECT_EQ(app->GetLinkState(), 0);

    // The poller's reports keep the application's link state, which the node-status windows ask;
    // they say nothing once disconnected.
    app->SetConnectionState(2);
    // The last argument is the new link state. The handler has run by the time send returns, so
    // the results can be checked at once without a turn of the event loop.
    frame().GetPort()->send(tesk::msgStatusBarConUpdate, 0, 2);
    EXPECT_EQ(app->GetLinkState(), 2);
    EXPECT_FALSE(eqvEnvironment().StatusKnown());
    EXPECT_EQ(bar.GetConnectionIcon(), 1);
    frame().GetPort()->send(tesk::msgStatusBarConUpdate, 0, 1);
    EXPECT_EQ(app->GetLinkState(), 1);
    EXPECT_TRUE(eqvEnvironment().StatusKnown());
    EXPECT_EQ(bar.GetConnectionIcon(), 0);
    app->SetConnectionState(0);
    frame().GetPort()->send(tesk::msgStatusBarConUpdate, 0, 2);
    // The 1 left from before shows two things: the late report of 2 was dropped, and going to
    // state 0 did not reset the link state.
    EXPECT_EQ(app->GetLinkState(), 1);
}

TEST_F(ShellApp, FaultCoreInUseOutlivesItsDeletion) {
    CoreLog& fault = withCore(tesk::CoreKind::Fault);
    ASSERT_TRUE(start());
    app->SetConnectionState(2);
    // The lease keeps the core in being, so the disconnection below takes it away from the
    // application without ending it. New callers already get null while this one can go on
    // working.
    tesk::FaultCoreLease lease = app->GetFaultCore();
    ASSERT_NE(lease, nullptr);
    app->SetConnectionState(0);
    EXPECT_EQ(app->GetFaultCore(), nullptr);
    EXPECT_EQ(fault.closes, 0);  // still used: neither closed nor freed
    // Letting go of the last lease is what closes the core, so Close can come well after the
    // disconnection that asked for it.
    lease.reset();
    EXPECT_EQ(fault.closes, 1);
}

TEST_F(ShellApp, FaultCoreLeasesFromManyThreadsWhileCoresComeAndGo) {
    CoreLog& fault = withCore(tesk::CoreKind::Fault);
    ASSERT_TRUE(start());
    std::atomic<bool> stop{false};
    std::atomic<int> uses{0};
    std::vector<std::thread> users;
    for (int i = 0; i < 3; ++i)
        users.emplace_back([&] {
            while (!stop) {
                // The lease is taken anew at each turn and may be null, since the main thread
                // creates and deletes the core all the while. It lasts until the end of the if, so
                // the core cannot be freed in the middle of Init.
                if (auto core = app->GetFaultCore()) {
                    core->Init();
                    ++uses;
                }
            }
        });
    for (int i = 0; i < 200; ++i) {
        app->CreateFaultCore();
        app->DeleteFaultCore();
    }
    stop = true;
    // The counts are right only after the join: until then a thread may hold the last lease of a
    // core, which is closed when that thread lets go. Each of the 200 cores must have been closed
    // exactly once.
    for (auto& t : users) t.join();
    EXPECT_EQ(fault.made, 200);
    EXPECT_EQ(fault.closes, 200);
}

TEST_F(ShellApp, CrossConnectionCoreRegistersOnlyWithAModel) {
    CoreLog& cco = withCore(tesk::CoreKind::CrossConnection);
    ASSERT_TRUE(start());
    // The core is there right after start(), but without a model it has not been initialised, so
    // inits stays 0.
    EXPECT_NE(app->GetCcoCore(), nullptr);
    EXPECT_EQ(cco.inits, 0);

    withModel();
    app->CreateModel();
    EXPECT_EQ(app->CreateCcoCore(), 0);
    EXPECT_EQ(cco.inits, 1);
    EXPECT_NE(app->GetCcoCore(), nullptr);

    // From here on Init fails. The error must come back as the result of CreateCcoCore(), and no
    // core may be left in place, not even the one that worked a moment ago.
    cco.initResult = base::kBadArgument;
    EXPECT_EQ(app->CreateCcoCore(), base::kBadArgument);
    EXPECT_EQ(app->GetCcoCore(), nullptr);
}

TEST_F(ShellApp, CoreFactoryThatFailsReportsOutOfMemory) {
    tesk::shellSeams().cores[static_cast<std::size_t>(tesk::CoreKind::Performance)] =
        [](CTeskApp&) -> std::unique_ptr<tesk::ShellCore> { return nullptr; };
    ASSERT_TRUE(start());
    // A null from the factory is turned into the out-of-memory result. start() above succeeds all
    // the same, because the performance core is made on connecting and not at start.
    EXPECT_EQ(app->CreatePMCore(), base::kOutOfMemory);
}

TEST_F(ShellApp, WindowKindOpensOnceAndClosingClearsItsSlot) {
    tesk::shellSeams().windows[2] = plainWindow();
    ASSERT_TRUE(start());
    // Not connected: the alarm window stays shut.
    EXPECT_FALSE(frame().Query(32075).enabled());
    app->SetConnectionState(2);
    EXPECT_TRUE(frame().Query(32075).enabled());
    // Kinds nobody plugged in stay disabled, connected or not.
    EXPECT_FALSE(frame().Query(32084).enabled());
    EXPECT_FALSE(frame().Query(32137).enabled());

    ASSERT_TRUE(frame().Execute(32075));
    // The kind is also the index of the slot: kind 2 fills document slot 2 and view slot 2, and
    // the document carries the same number.
    CapwDocument* doc = frame().GetDocumentSlot(2);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_nWindowKind, 2);
    EXPECT_EQ(doc->GetTitle(), "Current Alarms");
    EXPECT_EQ(frame().GetViewSlot(2), doc->GetFirstView());
    EXPECT_TRUE(frame().IsAnyNodeWindowOpen());

    // Running the command again must find the open window, hence the same document pointer and a
    // single subwindow.
    frame().Execute(32075);
    EXPECT_EQ(frame().GetDocumentSlot(2), doc);
    EXPECT_EQ(frame().GetMdiArea()->subWindowList().size(), 1);

    doc->GetFrame()->close();
    EXPECT_EQ(frame().GetDocumentSlot(2), nullptr);
    EXPECT_EQ(frame().GetViewSlot(2), nullptr);
    EXPECT_FALSE(frame().IsAnyNodeWindowOpen());

    frame().Execute(32075);
    // Compared with null and not with doc, because a new document may be given the address the
    // closed one had.
    EXPECT_NE(frame().GetDocumentSlot(2), nullptr);
}

TEST_F(ShellApp, EquipmentAndLogWindowsAreNotNodeWindows) {
    tesk::shellSeams().windows[1] = plainWindow();
    tesk::shellSeams().windows[17] = plainWindow();
    withModel();
    ASSERT_TRUE(start());
    app->SetConnectionState(2);
    frame().OpenEquipmentView();
    ASSERT_TRUE(frame().Execute(36060));
    ASSERT_NE(frame().GetViewSlot(1), nullptr);
    ASSERT_NE(frame().GetViewSlot(17), nullptr);
    // Kinds 1 and 17 are both open here, as their view slots show, and do not count, whereas kind
    // 2 does in the test above.
    EXPECT_FALSE(frame().IsAnyNodeWindowOpen());

    // Closing the equipment window takes the program back to nothing open.
    frame().GetDocumentSlot(1)->OnCloseDocument();
    EXPECT_EQ(app->GetConnectionState(), 0);
    EXPECT_EQ(frame().GetViewSlot(1), nullptr);
}

TEST_F(ShellApp, ClosingTheEquipmentWindowEndsTheNodeWindowsButKeepsTheLog) {
    // Kind 1 is opened by OpenEquipmentView(), and 2, 11 and 17 by the commands 32075, 32137 and
    // 36060, in that order.
    for (int k : {1, 2, 11, 17}) tesk::shellSeams().windows[static_cast<std::size_t>(k)] = plainWindow();
    withModel();
    int closes = 0;
    tesk::shellSeams().closeConnection = [&](CapwFrameWnd&) { ++closes; };
    ASSERT_TRUE(start());
    app->SetConnectionState(2);
    frame().OpenEquipmentView();
    for (int id : {32075, 32137, 36060}) ASSERT_TRUE(frame().Execute(id)) << id;

    // The hook is called directly, so the checks show its own work: kinds 2 and 11 are closed, 17
    // stays, and ending the connection is handed to the plugged-in function once.
    app->CloseEquipmentWindowHook();
    EXPECT_EQ(frame().GetDocumentSlot(2), nullptr);
    EXPECT_EQ(frame().GetDocumentSlot(11), nullptr);
    EXPECT_NE(frame().GetDocumentSlot(17), nullptr);
    EXPECT_EQ(closes, 1);

    // Without the connect road the application ends the link and the state itself.
    tesk::shellSeams().closeConnection = nullptr;
    // Raises the link first, so that the 0 expected below shows a change made by the hook.
    app->SetLinkState(1);
    app->CloseEquipmentWindowHook();
    EXPECT_EQ(app->GetLinkState(), 0);
    EXPECT_EQ(app->GetConnectionState(), 0);
    EXPECT_NE(frame().GetDocumentSlot(17), nullptr);
}

TEST_F(ShellApp, EquipmentWindowOutOfMemoryEndsQuietly) {
    tesk::WindowClasses failing = plainWindow();
    // The view factory receives the document, so the document exists by the time this throws. The
    // frame then has to undo a half-opened window: slots, the template's document list and the MDI
    // area must all be empty.
    failing.view = [](CapwDocument&) -> QWidget* { throw std::bad_alloc(); };
    tesk::shellSeams().windows[1] = failing;
    withModel();
    ASSERT_TRUE(start());
    app->SetConnectionState(2);
    frame().OpenEquipmentView();
    EXPECT_EQ(frame().GetDocumentSlot(1), nullptr);
    EXPECT_EQ(frame().GetViewSlot(1), nullptr);
    EXPECT_TRUE(app->GetTemplate(1)->GetDocuments().empty());
    EXPECT_TRUE(frame().GetMdiArea()->subWindowList().empty());
    // Failing to open is not the same as closing: the program stays connected, whereas closing an
    // equipment window would take the state to 0.
    EXPECT_EQ(app->GetConnectionState(), 2);
}

TEST_F(ShellApp, PendingChangesOfAnyOpenWindowEnableSendAll) {
    tesk::shellSeams().windows[9] = plainWindow();
    tesk::shellSeams().connectAtStart = nullptr;
    ASSERT_TRUE(start());
    // A command without a handler stays disabled whatever the other rules say, so an empty one is
    // needed for the pending-changes rule to show.
    frame().onCommand(32093, [] {});  // the node operations are not part of the shell
    app->SetConnectionState(2);
    EXPECT_FALSE(frame().Query(32093).enabled());
    frame().Execute(32127);
    auto* doc = static_cast<TestDoc*>(frame().GetDocumentSlot(9));
    ASSERT_NE(doc, nullptr);
    // Setting the flag is enough. The frame asks the document when it is queried, and nothing has
    // to be notified of the change.
    doc->pending = true;
    EXPECT_TRUE(frame().HasAnyPendingChanges());
    EXPECT_TRUE(frame().Query(32093).enabled());
}

// A command number, a connection state and the expected answer. State 0 means nothing open, 1 a
// node file and 2 a connected node.
struct EnableCase {
    int id;
    int state;
    bool enabled;
};
void PrintTo(const EnableCase& c, std::ostream* os) {
    *os << "command " << c.id << " in state " << c.state << (c.enabled ? " enabled" : " disabled");
}
// A command appears at most once for each state, so the two numbers together give every case a
// unique name.
std::string enableCaseName(const ::testing::TestParamInfo<EnableCase>& i) {
    return "Command" + std::to_string(i.param.id) + "InState" + std::to_string(i.param.state);
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one that ShellApp already has.
class ShellCommandRules : public ShellApp, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(ShellCommandRules, FollowTheConnectionState) {
    ASSERT_TRUE(start());
    // Give every command a handler, as the subsystems will.
    const EnableCase& c = GetParam();
    frame().onCommand(c.id, [] {});
    // State 0 needs no call, as it is the state that start() leaves behind.
    if (c.state == 1) app->SetConnectionState(1, "/tmp/a.nod");
    if (c.state == 2) app->SetConnectionState(2);
    EXPECT_EQ(frame().Query(c.id).enabled(), c.enabled) << c.id << " in state " << c.state;
}

// The cases are samples and not the whole table; 32153 is the one command tried in all three
// states. It is off with nothing open and on with a file or a node, while 32072, 32217 and 32208
// are on with nothing open and off in the other state tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellCommandRules,
    ::testing::Values(EnableCase{32072, 0, true}, EnableCase{32072, 2, false}, EnableCase{32217, 0, true},
                      EnableCase{32217, 1, false}, EnableCase{32155, 1, true}, EnableCase{32155, 2, false},
                      EnableCase{32153, 0, false}, EnableCase{32153, 1, true}, EnableCase{32153, 2, true},
                      EnableCase{32090, 2, true}, EnableCase{32090, 0, false}, EnableCase{32092, 2, false},
                      EnableCase{32093, 1, true}, EnableCase{32208, 1, false}, EnableCase{32208, 0, true},
                      EnableCase{32187, 0, true}, EnableCase{32189, 1, true}, EnableCase{32189, 2, false},
                      EnableCase{32185, 2, true}, EnableCase{32221, 2, false}),
    enableCaseName);

TEST_F(ShellApp, CommandsWithoutAHandlerStayDisabled) {
    ASSERT_TRUE(start());
    EXPECT_FALSE(frame().Query(32072).enabled());  // connecting is not plugged in
    EXPECT_FALSE(frame().Query(32217).enabled());
    EXPECT_TRUE(frame().Query(57664).enabled());  // about, on the application
    EXPECT_TRUE(frame().Query(57665).enabled());
}

TEST_F(ShellApp, ViewOptionsToggleTheToolbars) {
    ASSERT_TRUE(start());
    EXPECT_EQ(frame().Query(59392).check(), 1);
    EXPECT_EQ(frame().Query(32179).check(), 0);
    frame().Execute(32179);
    ASSERT_NE(frame().GetLargeToolBar(), nullptr);
    EXPECT_TRUE(frame().m_bLargeIcons);
    // isVisibleTo tells whether the bar would show if the frame did, so the result does not depend
    // on the frame being on the screen.
    EXPECT_FALSE(frame().GetToolBar()->isVisibleTo(&frame()));
    frame().Execute(59392);
    EXPECT_FALSE(frame().m_bToolbarShown);
    EXPECT_FALSE(frame().GetLargeToolBar()->isVisibleTo(&frame()));
    // The size cannot be chosen while the toolbar is hidden, but the choice itself is kept:
    // showing the toolbar again brings back the large one.
    EXPECT_FALSE(frame().Query(32179).enabled());
    frame().Execute(59392);
    EXPECT_TRUE(frame().GetLargeToolBar()->isVisibleTo(&frame()));
    frame().Execute(32178);
    EXPECT_FALSE(frame().m_bTooltipsOn);
}

TEST_F(ShellApp, ToolbarButtonsHaveIconsAndSayWhatTheyDo) {
    ASSERT_TRUE(start());
    int buttons = 0;
    for (QAction* a : frame().GetToolBar()->actions()) {
        // Separators are left out because they carry neither icon nor description; the 14 counted
        // below are real buttons.
        if (a->isSeparator()) continue;
        ++buttons;
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        // A picture of the icon theme, not our own letter tile.
        EXPECT_FALSE(a->icon().name().isEmpty()) << a->text().toStdString();
        EXPECT_FALSE(a->statusTip().isEmpty()) << a->text().toStdString();
        // With tooltips on, the tooltip is the same text as the status tip. The end of this test
        // turns them off and expects the two to differ.
        EXPECT_EQ(a->toolTip(), a->statusTip());
    }
    EXPECT_EQ(buttons, 14);
    frame().resize(900, 300);
    tesktest::shoot(frame(), "main-toolbar.png");
    // The pointer on a button shows its description in the status bar.
    QAction* open = frame().GetToolBar()->actions().at(1);
    // Sends the frame the status tip event that hovering would cause, so no real pointer is
    // needed.
    open->showStatusText(&frame());
    EXPECT_EQ(frame().statusBar()->currentMessage(), QStringLiteral("Open a node file"));
    // The pointer leaves the button, or the button opens a modal window (which hides the leaving).
    auto* button = frame().GetToolBar()->widgetForAction(open);
    ASSERT_NE(button, nullptr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_TRUE(frame().statusBar()->currentMessage().isEmpty());
    open->showStatusText(&frame());
    // This event goes to the frame and not to the button, because Qt reports the blocking to the
    // window that a modal one locks.
    QEvent blocked(QEvent::WindowBlocked);
    QApplication::sendEvent(&frame(), &blocked);
    EXPECT_TRUE(frame().statusBar()->currentMessage().isEmpty());
    // Large icons are larger.
    const int small = frame().GetToolBar()->iconSize().width();
    frame().Execute(32179);
    ASSERT_NE(frame().GetLargeToolBar(), nullptr);
    EXPECT_GT(frame().GetLargeToolBar()->iconSize().width(), small);
    EXPECT_FALSE(frame().GetLargeToolBar()->actions().at(1)->icon().isNull());
    // Tooltips off: no description in the tooltip, the status text stays.
    frame().Execute(32178);
    EXPECT_NE(open->toolTip(), open->statusTip());
    EXPECT_FALSE(open->statusTip().isEmpty());
}

TEST_F(ShellApp, RecentFileIsPostedToTheMainFrame) {
    ASSERT_TRUE(start());
    std::string got;
    frame().GetPort()->on(tesk::msgOpenMRUFile, [&](std::uintptr_t w, std::intptr_t l) -> std::intptr_t {
        EXPECT_EQ(w, 0u);
        // The message carries the address of a string. The handler copies the text while it runs,
        // and the sender must keep the string alive until then.
        got = *reinterpret_cast<const std::string*>(l);
        return 0;
    });
    EXPECT_TRUE(app->OpenDocumentFile("/tmp/recent.nod"));
    // The message is posted and not sent, so its handler runs when the event loop turns. The true
    // returned above therefore says nothing yet about the file having been handled.
    QApplication::processEvents();
    EXPECT_EQ(got, "/tmp/recent.nod");
}

TEST_F(ShellApp, RecentFilesComeFromTheSettingsAndGoBackAtExit) {
    store.writeString(Scope::CurrentUser, tesk::kRecentFileListKey, "File1", "/home/op/site12.nod");
    store.writeString(Scope::CurrentUser, tesk::kRecentFileListKey, "File2", "/tmp/a&b.nod");
    ASSERT_TRUE(start());
    constexpr int first = fw::kFirstRecentFileCommand;
    // The menu text drops the directory and puts a numbered shortcut in front. An ampersand in the
    // file name itself is doubled, since a single one would mark a shortcut letter: a&b.nod
    // becomes a&&b.nod.
    EXPECT_EQ(frame().Query(first).text(), "&1 site12.nod");
    EXPECT_EQ(frame().Query(first + 1).text(), "&2 a&&b.nod");
    EXPECT_TRUE(frame().Query(first + 1).enabled());
    EXPECT_FALSE(frame().Query(first + 2).enabled());

    // The File menu shows only the two entries the list holds.
    QMenu* file = frame().menuBar()->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    // The entries are brought up to date when the menu is about to open, so the signal is given by
    // hand instead of opening it.
    emit file->aboutToShow();
    int shown = 0;
    for (QAction* a : file->actions()) {
        // An action's data holds its command number. One without data gives 0, which makes i
        // negative and keeps it out of the four places 0 to 3.
        const int i = a->data().toInt() - first;
        if (i >= 0 && i < 4 && a->isVisible()) ++shown;
    }
    EXPECT_EQ(shown, 2);

    std::string opened;
    frame().GetPort()->on(tesk::msgOpenMRUFile, [&](std::uintptr_t, std::intptr_t l) -> std::intptr_t {
        opened = *reinterpret_cast<const std::string*>(l);
        return 0;
    });
    EXPECT_TRUE(frame().Execute(first + 1));
    QApplication::processEvents();
    EXPECT_EQ(opened, "/tmp/a&b.nod");

    // A new path goes to the front and pushes the others down, so a&b.nod moves from File2 to
    // File3. The list is written back by ExitInstance().
    app->GetRecentFileList()->add("/home/op/new.nod");
    app->ExitInstance();
    EXPECT_EQ(store.readString(Scope::CurrentUser, tesk::kRecentFileListKey, "File1"), "/home/op/new.nod");
    EXPECT_EQ(store.readString(Scope::CurrentUser, tesk::kRecentFileListKey, "File3"), "/tmp/a&b.nod");
}

TEST_F(ShellApp, EmptyRecentListShowsTheDisabledPlaceholder) {
    ASSERT_TRUE(start());
    QMenu* file = frame().menuBar()->actions().value(0)->menu();
    emit file->aboutToShow();
    std::vector<std::string> shown;
    for (QAction* a : file->actions()) {
        const int i = a->data().toInt() - fw::kFirstRecentFileCommand;
        if (i >= 0 && i < 4 && a->isVisible()) shown.push_back(a->text().toStdString());
        // The first of the four places doubles as the placeholder: with an empty list it stays
        // visible but cannot be chosen.
        if (i == 0) {
            EXPECT_FALSE(a->isEnabled());
        }
    }
    EXPECT_EQ(shown, std::vector<std::string>{"Recent File"});
}

// Answers the report level question once it is up: checks the listed boxes and presses a button.
void answerLevelDialog(std::vector<int> check, int button, bool& sawDefaults) {
    // The timer fires once an event loop runs, which is the dialog's own modal loop, so this
    // function must be called before the command that opens the dialog. The list and the button
    // are copied because the function has returned by then; sawDefaults is a reference, so the
    // caller's variable must still exist.
    QTimer::singleShot(0, [check, button, &sawDefaults] {
        auto* dlg = dynamic_cast<CReportLevelDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // The defaults are read before any box is ticked: main unit on, interfaces off, and the
        // faults box disabled.
        sawDefaults = dlg->buttonState(CReportLevelDlg::IdMainUnit) == 1 &&
                      dlg->buttonState(CReportLevelDlg::IdInterfaces) == 0 &&
                      !dlg->isItemEnabled(CReportLevelDlg::IdFaults);
        for (int id : check) dlg->checkButton(id, 1);
        dlg->control<QAbstractButton>(button)->click();
    });
}

TEST_F(ShellApp, ReportWindowAsksItsLevelOnlyWhileClosed) {
    tesk::shellSeams().windows[5] = plainWindow();
    ASSERT_TRUE(start());
    fw::test::ModalGuard guard;
    bool defaults = false;

    answerLevelDialog({CReportLevelDlg::IdInterfaces}, fw::IdCancel, defaults);
    frame().Execute(32115);
    EXPECT_TRUE(defaults);
    EXPECT_EQ(frame().GetDocumentSlot(5), nullptr);
    // Interfaces was ticked before Cancel was pressed, and the level is still 0, so a cancelled
    // dialog leaves no trace in the frame.
    EXPECT_EQ(frame().m_nReportLevel, 0);

    answerLevelDialog({CReportLevelDlg::IdInterfaces}, fw::IdOk, defaults);
    frame().Execute(32115);
    ASSERT_NE(frame().GetDocumentSlot(5), nullptr);
    EXPECT_EQ(frame().GetDocumentSlot(5)->GetTitle(), "Report View");
    // The level is a set of bits: MainUnit comes from the default tick and Interfaces from the
    // scripted one.
    EXPECT_EQ(frame().m_nReportLevel, CReportLevelDlg::MainUnit | CReportLevelDlg::Interfaces);

    // Open already: no question, the window is only activated.
    CapwDocument* doc = frame().GetDocumentSlot(5);
    // No answer is scheduled for this call, so a question here would have nobody to press its
    // button.
    frame().Execute(32115);
    EXPECT_EQ(frame().GetDocumentSlot(5), doc);
    EXPECT_FALSE(guard.fired());
}

TEST_F(ShellApp, ExitSavesSettingsAndStopsTheTimerService) {
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nLoopsRefresh = 120;
    app->ExitInstance();
    // ExitInstance() takes down the timer service and the main frame while the application object
    // itself remains, so frame() must not be used from here on.
    EXPECT_EQ(app->GetTimerService(), nullptr);
    EXPECT_EQ(app->GetMainFrame(), nullptr);
    EXPECT_EQ(store.readDword(Scope::CurrentUser, base::kSettingsKey, "Loops"), 120u);
    // This setting was not touched, so it must be missing from the store, while the changed one is
    // there.
    EXPECT_FALSE(store.readDword(Scope::CurrentUser, base::kSettingsKey, "Measurements"));
}

TEST_F(ShellApp, KeyPressWhileSplashIsUpOnlyRemovesTheSplash) {
    ASSERT_TRUE(start());
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // True means that the key is used up by the splash and does not reach the main window. With
    // the splash gone the same event gets false and goes its normal way.
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(&key));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_TRUE(app->IsSplashFinished());
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(&key));
}

TEST_F(ShellApp, SplashGoesByItselfAfterFiveSeconds) {
    ASSERT_TRUE(start());
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    // The search works because the timer is a child of the splash, which also ties its life to
    // that of the window.
    auto* timer = splash->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);
    // Run the same timer out now instead of waiting the five seconds.
    timer->start(0);
    // The loop ends after 100 turns at the latest, so a timer that does not remove the splash
    // fails the test instead of hanging it.
    for (int i = 0; i < 100 && CSplashWnd::Current(); ++i) QApplication::processEvents();
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_TRUE(app->IsSplashFinished());
}

// Ties a setting to the frame method that obeys it, both as member pointers, so one test body
// covers four prompts. The method returns true when the action may go ahead.
struct PromptCase {
    const char* name;
    bool CRegistryInfo::*setting;
    bool (CapwFrameWnd::*confirm)() const;
    const char* question;
};

class VerificationPrompts : public ShellApp, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(VerificationPrompts, AskOnlyWhenTheirSettingIsOn) {
    const PromptCase& c = GetParam();
    fw::test::ScriptedInteraction ui;
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->*c.setting = false;
    // The parentheses around the member pointer expression are needed, since a call binds more
    // tightly than the .* operator. With the setting off the method agrees without asking.
    EXPECT_TRUE((frame().*c.confirm)());
    EXPECT_TRUE(ui.messages().empty());

    app->GetRegistryInfo()->*c.setting = true;
    // The answer has to be waiting before the call, because the question is asked and answered
    // inside it.
    ui.answerMessage(fw::IdNo);
    EXPECT_FALSE((frame().*c.confirm)());
    ui.answerMessage(fw::IdYes);
    EXPECT_TRUE((frame().*c.confirm)());
    // Two questions for two calls with the setting on; the earlier call with it off has added
    // none.
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, c.question);
    EXPECT_EQ(ui.messages()[0].flags, fw::kYesNo | fw::kIconQuestion);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerificationPrompts,
    ::testing::Values(PromptCase{"Send", &CRegistryInfo::m_bVerifyOnSend, &CapwFrameWnd::ConfirmSendToNode,
                                 "Do you want to send the modifications to the network element?"},
                      PromptCase{"Read", &CRegistryInfo::m_bVerifyOnRead, &CapwFrameWnd::ConfirmReadFromNode,
                                 "Do you want to read information from the network element?"},
                      PromptCase{"Disconnect", &CRegistryInfo::m_bVerifyOnClose,
                                 &CapwFrameWnd::ConfirmDisconnect,
                                 "Do you want to disconnect from the network element?"},
                      PromptCase{"Exit", &CRegistryInfo::m_bVerifyOnExit, &CapwFrameWnd::ConfirmExit,
                                 "Do you want to exit Vantor Manager?"}),
    [](const ::testing::TestParamInfo<PromptCase>& i) { return std::string(i.param.name); });

// The state at the moment of closing, whether an open window holds unsent changes, and the
// question and box flags that must result.
struct ExitCase {
    const char* name;
    int state;
    bool pending;
    const char* question;
    unsigned flags;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class MainWindowClose : public ShellApp, public ::testing::WithParamInterface<ExitCase> {};

// Closing the main window (Exit, the window's close box) asks its one question; No keeps the program up.
TEST_P(MainWindowClose, AsksOnceAndNoKeepsTheWindow) {
    const ExitCase& c = GetParam();
    fw::test::ScriptedInteraction ui;
    tesk::shellSeams().windows[9] = plainWindow();
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_bVerifyOnExit = true;
    // A window with unsent changes, opened while connected; the state of the case comes after.
    app->SetConnectionState(2);
    frame().Execute(32127);
    auto* doc = static_cast<TestDoc*>(frame().GetDocumentSlot(9));
    ASSERT_NE(doc, nullptr);
    doc->pending = c.pending;
    if (c.state == 1) app->SetConnectionState(1, "/tmp/a.nod");
    if (c.state == 0) app->SetConnectionState(0);
    // Guards the set-up: the change of state must have left the open window and its flag alone, or
    // the case would test another situation than it names.
    ASSERT_EQ(frame().HasAnyPendingChanges(), c.pending);
    frame().show();

    // No comes first, so the refused close leaves the window for a second try, which Yes lets
    // through. Two messages in all show that each attempt asks a single question, even with unsent
    // changes.
    ui.answerMessage(fw::IdNo);
    EXPECT_FALSE(frame().close());
    EXPECT_TRUE(frame().isVisible());
    ui.answerMessage(fw::IdYes);
    EXPECT_TRUE(frame().close());
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, c.question);
    EXPECT_EQ(ui.messages()[0].flags, c.flags);
    EXPECT_EQ(ui.messages()[1].text, c.question);
}

// The connection outranks the changes: the first case has both and is asked about disconnecting.
// Unsent changes alter the question for a node file, and with nothing open or nothing changed the
// plain exit question remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowClose,
    ::testing::Values(ExitCase{"Connected", 2, true,
                               "Do you want to disconnect from the network element and exit Vantor Manager?",
                               fw::kYesNo | fw::kIconExclamation},
                      ExitCase{"NodeFileWithChanges", 1, true,
                               "Do you want to exit Vantor Manager and loose all the changes?",
                               fw::kYesNo | fw::kDefButton2},
                      ExitCase{"NodeFileUnchanged", 1, false, "Do you want to exit Vantor Manager?",
                               fw::kYesNo | fw::kIconQuestion},
                      ExitCase{"NothingOpen", 0, false, "Do you want to exit Vantor Manager?",
                               fw::kYesNo | fw::kIconQuestion}),
    [](const ::testing::TestParamInfo<ExitCase>& i) { return std::string(i.param.name); });

TEST_F(ShellApp, ClosingWithExitVerificationOffAsksNothing) {
    fw::test::ScriptedInteraction ui;
    ASSERT_TRUE(start());
    // This setting is on by default, so without this line close() would ask.
    app->GetRegistryInfo()->m_bVerifyOnExit = false;
    frame().show();
    EXPECT_TRUE(frame().close());
    EXPECT_TRUE(ui.messages().empty());
}

// A plain TEST without the fixture, because the point is that no main window exists. It relies on
// the fixture tests having destroyed their application in TearDown.
TEST(VerificationPromptsWithoutWindow, SendIsAgreedWhenThereIsNoMainWindow) {
    fw::test::ScriptedInteraction ui;
    EXPECT_TRUE(CapwFrameWnd::ConfirmSendIfMainWnd());
    EXPECT_TRUE(ui.messages().empty());
}

struct TitleCase {
    const char* path;
    const char* title;
};
void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << '"' << c.path << "\" gives \"" << c.title << '"';
}
class NodeFileTitle : public ::testing::TestWithParam<TitleCase> {};
TEST_P(NodeFileTitle, FromPath) {
    EXPECT_EQ(CapwFrameWnd::GetNodeFileTitle(GetParam().path), GetParam().title);
}
// Both kinds of path separator are accepted, and the name ends at its first dot, so
// site.backup.nod gives site. An empty path or the one-letter name x gives the general title
// Nodefile.
INSTANTIATE_TEST_SUITE_P(Cases, NodeFileTitle,
                         ::testing::Values(TitleCase{"C:\\nodes\\site.nod", "site"},
                                           TitleCase{"/home/a/site.backup.nod", "site"},
                                           TitleCase{"plain", "plain"}, TitleCase{"x", "Nodefile"},
                                           TitleCase{"", "Nodefile"}),
                         [](const ::testing::TestParamInfo<TitleCase>& i) {
                             // Named after the path, because the titles repeat: site and Nodefile
                             // each occur twice.
                             return tesktest::caseName(i.param.path);
                         });

}  // namespace

#include "NodeModel/Qel.h"
#include "shell/app/QelModelCore.h"

namespace {

TEST_F(ShellApp, RealModelReadsTheSettingsRecord) {
    // Plugs the real model into the seams. It must come before start(), which makes the model.
    tesk::installQelModel();
    store.writeDword(base::Scope::CurrentUser, base::kSettingsKey, "SWDL continue", 0);
    ASSERT_TRUE(start());
    ASSERT_NE(app->GetModel(), nullptr);
    // The model is also reachable through a static accessor, and both ways must lead to the same
    // object.
    EXPECT_EQ(app->GetModel(), CQel::GetInstance());
    ASSERT_NE(app->GetModel()->GetRegistryInfo(), nullptr);
    // The 0 stored before the start shows that the model sees the loaded settings and not just
    // defaults. Version checking has no stored value here and comes out as on.
    EXPECT_FALSE(app->GetModel()->GetRegistryInfo()->GetSwdlContinue());
    EXPECT_TRUE(app->GetModel()->GetRegistryInfo()->GetVersionChecking());
    EXPECT_EQ(app->GetNodePtr(), nullptr);  // nothing read yet
}

}  // namespace
