#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "nodesim/src/handlers/alarm_store.h"
#include "farend/QelFem.h"
#include "ovra/OvraResults.h"
#include "qel/families/FamilyWorld.h"
#include "tesk_fmt/FmtFixture.h"
#include "shell/app/RegistryInfo.h"
#include "shell/equipment/EquipmentDialog.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/equipment/EquipmentPictures.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/equipment/UnitPicture.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/PrgsStrings.h"
#include "support/qt/ScriptedInteraction.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"

namespace {

// The program as the equipment window sees it, with a model read from the simulated node.
class TestEnv : public EqvEnvironment {
public:
    CQel* Model() override { return model; }
    COvraCore* Link() override { return link; }
    int ConnectionState() override { return state; }
    CRegistryInfo* Settings() override { return &settings; }
    CapwFrameWnd* MainFrame() override { return nullptr; }
    void PostLinkState(long l) override {
        std::lock_guard<std::mutex> g(m);
        linkStates.push_back(l);
        readThreads.push_back(std::this_thread::get_id());
        posted.notify_all();
    }
    // Waits (real time, bounded) until the poller reported a read.
    bool WaitForRead() {
        std::unique_lock<std::mutex> lk(m);
        return posted.wait_for(lk, std::chrono::seconds(20), [this] { return !linkStates.empty(); });
    }
    std::vector<long> LinkStates() {
        std::lock_guard<std::mutex> g(m);
        return linkStates;
    }
    bool IsAnyNodeWindowOpen() override { return windowsOpen; }
    bool CloseNodeWindows() override {
        ++closes;
        return keepWindows == 0;
    }
    bool AskNodeWindows() override { return keepWindows == 0; }
    int keepWindows = 0;  // non-zero: a window keeps itself open
    int cancelRun = 0;    // the run (counted from 1) whose Cancel the user presses; 0 none
    // Node work runs on a worker thread, as under the progress window.
    long RunRefresh(CQelProgressActor& actor, unsigned caption) override {
        captions.push_back(caption);
        // The user's Cancel ends this run, as the progress runner reports it.
        if (cancelRun == static_cast<int>(captions.size())) return RESULT_CANCELLED;
        long r = 0;
        std::thread worker([&] {
            CQelProgressInfo sink;
            sink.AttachActor(&actor);
            r = actor.ActRefresh(sink);
            texts.push_back(sink.GetPgString());
            sink.AttachActor(nullptr);
        });
        worker.join();
        return r;
    }
    // Holds the poller inside its read (model lock taken) until released; with a fault core, that
    // core reads the units' fault status as the program's does.
    void ReadFaultStatus() override {
        if (faultCore) faultCore->ReadFaultStatus();
        std::unique_lock<std::mutex> lk(m);
        inFault = true;
        posted.notify_all();
        // Bounded, so that a window that waits for the model lock fails the test instead of hanging it.
        posted.wait_for(lk, std::chrono::seconds(10), [this] { return !holdFault; });
        inFault = false;
    }
    void ReleaseFault() {
        std::lock_guard<std::mutex> g(m);
        holdFault = false;
        posted.notify_all();
    }
    bool holdFault = false;
    bool inFault = false;
    CFMTCore* faultCore = nullptr;
    bool FarEndNeedsRefresh() override { return farNeeds; }
    long RefreshFarEnd(CQelProgressActor* notRead) override {
        ++farRefreshes;
        return realFar ? EqvEnvironment::RefreshFarEnd(notRead) : 0;
    }
    bool realFar = false;  // the far-end model is rebuilt from the node
    void RecreateCores() override { ++recreated; }
    bool StatusKnown() override { return statusKnown; }
    bool statusKnown = true;

    CQel* model = nullptr;
    COvraCore* link = nullptr;
    int state = 2;
    CRegistryInfo settings;
    std::mutex m;
    std::condition_variable posted;
    std::vector<long> linkStates;
    std::vector<std::thread::id> readThreads;
    std::vector<unsigned> captions;
    std::vector<std::string> texts;  // what each run's progress window said last
    bool windowsOpen = false;
    bool farNeeds = false;
    int closes = 0, farRefreshes = 0, recreated = 0;
};

class EquipmentViewTest : public ::testing::Test {
protected:
    // indoor: the indoor units' version (empty: the layout's own).
    void Connect(const std::string& profile, bool tresk = false, const std::string& indoor = {}) {
        world = std::make_unique<familytest::World>(profile);
        if (tresk)
            familytest::TreskLayout(world->link.node());
        else if (indoor.empty())
            familytest::PeltaLayout(world->link.node(), profile == "pelta_protected");
        else
            familytest::PeltaLayout(world->link.node(), profile == "pelta_protected", indoor);
        CQelProgressInfo sink;
        ASSERT_GE(world->Connect(sink), 0);
        env.model = world->root.get();
        env.link = &world->link.core();
    }
    // The node with far nodes on its hops, connected; the view's far-end reads go to the node.
    void ConnectFarHops() {
        view.reset();
        world.reset();
        world = std::make_unique<familytest::World>("far_hops");
        CQelProgressInfo sink;
        ASSERT_GE(world->Connect(sink), 0);
        env.model = world->root.get();
        env.link = &world->link.core();
        env.realFar = true;
    }
    // A view whose poller stays quiet unless a test asks it to read.
    std::unique_ptr<CEqvView> MakeView() {
        env.settings.m_bShowHopAndStatus = false;
        auto v = std::make_unique<CEqvView>();
        v->OnInitialUpdate();
        if (v->Poller()) {
            EXPECT_TRUE(env.WaitForRead());
            v->Poller()->WaitIdle({}, 10000);
            v->Poller()->SetEnabled(false);
        }
        return v;
    }
    // A view that showed the status once and polls no more; its dialog, null when no read came.
    CEqvDlg* ViewAfterOneRead() {
        env.settings.m_bShowHopAndStatus = true;
        view = std::make_unique<CEqvView>();
        view->OnInitialUpdate();
        if (!env.WaitForRead()) return nullptr;
        view->Poller()->WaitIdle({}, 10000);
        view->Poller()->SetEnabled(false);
        return view->Dialog();
    }
    // The picture of the unprotected hop with that id; null when there is none.
    CHopCtrl* HopPicture(CEqvDlg& dlg, int hopId) {
        for (int row = 0; row < 4; ++row)
            if (CHopCtrl* h = dlg.Hop(row); h && tesk::HopIdOfRadio(world->ne(), h->GetSlotName()) == hopId) return h;
        return nullptr;
    }
    // One status read of the view's, as its poller makes it, and the picture redrawn from it.
    void ScanAndRedraw() {
        CSingleLock* lock = nullptr;
        world->root->LockNE(lock);
        view->RefreshStatus();
        world->root->UnLockNE(lock);
        view->Dialog()->RefreshFromModel();
    }
    // Each of the four hops' pictures as "<slot>:<up, down, ?>", with the far level (" level" for a value)
    // when asked.
    static std::vector<std::string> HopStates(CEqvDlg& dlg, bool farLevel) {
        std::vector<std::string> out;
        for (int i = 0; i < 4; ++i) {
            const EqvRadioRow& row = dlg.Hop(i)->Row();
            std::string state = row.slot + ":" + (row.hopStatus == tesk::kPicHopUp       ? "up"
                                                  : row.hopStatus == tesk::kPicHopDown   ? "down"
                                                  : row.hopStatus == tesk::kPicFarUnknown ? "?"
                                                                                          : std::to_string(row.hopStatus));
            if (farLevel) state += row.farRxLevel.find(" dBm") != std::string::npos ? " level" : " " + row.farRxLevel;
            out.push_back(state);
        }
        return out;
    }
    void SetUp() override { setEqvEnvironment(&env); }
    void TearDown() override {
        view.reset();
        setEqvEnvironment(nullptr);
    }

    TestEnv env;
    std::unique_ptr<familytest::World> world;
    std::unique_ptr<CEqvView> view;
    fw::test::ScriptedInteraction ask;
};

TEST_F(EquipmentViewTest, DialogKindFollowsTheNodeType) {
    Connect("tresk_single", true);
    view = MakeView();
    EXPECT_EQ(view->Dialog()->TemplateId(), 1572);
    view.reset();
    world.reset();
    env.model = nullptr;
    env.link = nullptr;
    env.state = 1;
    view = MakeView();  // no network element: an empty node type gives the two-indoor-unit dialog
    EXPECT_EQ(view->Dialog()->TemplateId(), 1565);
}

TEST_F(EquipmentViewTest, OfflineHasNoPollerNoTimerAndNoNodeCommands) {
    Connect("pelta_single");
    env.state = 1;
    view = MakeView();
    EXPECT_EQ(view->Dialog()->TemplateId(), 1565);
    EXPECT_EQ(view->Poller(), nullptr);
    EXPECT_FALSE(view->TimerRunning());
    view->SetSelectedUnit(3, true, true);
    for (int id : {32091, 32211, 32213}) EXPECT_FALSE(view->Route().query(id).enabled()) << id;
    for (int id : {1579, 1580, 1620, 1619}) EXPECT_FALSE(view->Dialog()->control(id)->isVisibleTo(view->Dialog())) << id;
}

TEST_F(EquipmentViewTest, ConnectedViewReadsAtOnceOnThePollerAndShowsTheCountdown) {
    Connect("pelta_single");
    view = MakeView();
    ASSERT_NE(view->Poller(), nullptr);
    EXPECT_TRUE(view->TimerRunning());
    // The first read ran on the poller and reported the link fine.
    ASSERT_FALSE(env.LinkStates().empty());
    EXPECT_EQ(env.LinkStates().front(), 1);
    view->OnTimer();
    EXPECT_EQ(view->Dialog()->itemText(1620), view->CountdownText());
    EXPECT_FALSE(view->CountdownText().empty());

    // A redraw with a status read asks the poller: the read never runs on this thread.
    const std::size_t before = env.LinkStates().size();
    view->UpdateView(true);
    {
        std::unique_lock<std::mutex> lk(env.m);
        ASSERT_TRUE(env.posted.wait_for(lk, std::chrono::seconds(20), [&] { return env.linkStates.size() > before; }));
        for (const auto& id : env.readThreads) EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(EquipmentViewTest, WindowStaysLiveWhileThePollerReadsAndSuspendWaitsForTheRead) {
    Connect("pelta_single");
    view = MakeView();
    {
        std::lock_guard<std::mutex> g(env.m);
        env.holdFault = true;
    }
    view->UpdateView(true);
    {
        std::unique_lock<std::mutex> lk(env.m);
        ASSERT_TRUE(env.posted.wait_for(lk, std::chrono::seconds(20), [&] { return env.inFault; }));
    }
    EXPECT_TRUE(view->Poller()->IsBusy());
    // The picture redraws from the model without waiting for the poller's lock.
    const auto start = std::chrono::steady_clock::now();
    view->UpdateView(false);
    CEqvDoc doc;  // the main frame asks it on every idle turn
    EXPECT_FALSE(doc.HasPendingChanges());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    view->OnTimer();
    EXPECT_EQ(view->CountdownText(), "refreshing now...");
    // Suspending waits for the read, with the window's events still served meanwhile.
    bool served = false;
    QTimer::singleShot(0, [&] {
        served = true;
        env.ReleaseFault();
    });
    EXPECT_TRUE(view->SuspendAutoRefresh());
    EXPECT_TRUE(served);
    EXPECT_FALSE(view->Poller()->IsBusy());
}

// A node that refuses its status reads answers: the link is reported fine, with the node's reason
// (functional error); a node that does not answer is the link lost (StatusBarLink).
TEST_F(EquipmentViewTest, ARefusedStatusReadReportsTheRefusalAndNotTheLinkLost) {
    Connect("pelta_single");
    view = MakeView();
    {
        std::lock_guard<std::mutex> g(env.m);
        env.linkStates.clear();
    }
    world->link.node().injectFault("*", sim::Fault::RefuseFunctional);
    CSingleLock* lock = nullptr;
    world->root->LockNE(lock);
    view->RefreshStatus();
    world->root->UnLockNE(lock);
    ASSERT_EQ(env.linkStates.size(), 1u);
    EXPECT_EQ(env.linkStates[0], 1 | (CapwFrameWnd::StatusRefusalKind(ovra::kFunctionalError) << 12));
    EXPECT_EQ(CapwFrameWnd::StatusRefusalKind(ovra::kFunctionalError), 3);
    // The next good read reports the link fine again.
    world->link.node().clearFaults();
    world->root->LockNE(lock);
    view->RefreshStatus();
    world->root->UnLockNE(lock);
    EXPECT_EQ(env.LinkStates().back(), 1);
}

// Right clicks: what each part of the picture selects and which menu it shows.
TEST_F(EquipmentViewTest, RightClickOnTheFarPartOfHopTwoSelectsItsHop) {
    Connect("pelta_single", false, "OVU190003 C5");  // a release that manages far ends
    ASSERT_TRUE(world->ne()->IsFarEndActive());
    view = MakeView();
    CEqvDlg* dlg = view->Dialog();
    CHopCtrl* hop2 = dlg->Hop(1);
    ASSERT_NE(hop2, nullptr);
    ASSERT_EQ(hop2->GetSlotName(), "OU2A");
    ask.answerPopup(0);
    hop2->ContextMenuAt(hop2->ControlRect(1602).center(), QPoint(10, 10));
    EXPECT_EQ(view->SelectedUnit(), 1026);
    EXPECT_EQ(hop2->LastMenu(), 6092);
    std::vector<int> ids;
    for (auto& [id, on] : ask.lastPopup()) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{32203, 32204, 32091}));

    // The near part of the same hop selects the radio itself, with the unit menu.
    ask.answerPopup(0);
    hop2->ContextMenuAt(hop2->ControlRect(1601).center(), QPoint(10, 10));
    CQelFe* radio = world->ne()->FindFeFromSlotName("OU2A");
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(view->SelectedUnit(), static_cast<int>(radio->GetFeNumber()));
    EXPECT_TRUE(view->SelectedInstalled());
    EXPECT_TRUE(view->SelectedInModel());
    EXPECT_EQ(hop2->LastMenu(), 6091);
}

TEST_F(EquipmentViewTest, RightClickOnTheBackgroundSelectsTheNetworkElement) {
    Connect("pelta_single");
    view = MakeView();
    ask.answerPopup(0);
    view->Dialog()->ContextMenuAt(QPoint(5, 5));
    EXPECT_EQ(view->SelectedUnit(), 0);
    EXPECT_TRUE(view->SelectedInstalled());
    EXPECT_TRUE(view->SelectedInModel());
    // Install and Uninstall stay off for the network element; Refresh is on while connected.
    std::map<int, bool> offered(ask.lastPopup().begin(), ask.lastPopup().end());
    EXPECT_FALSE(offered.at(32211));
    EXPECT_FALSE(offered.at(32213));
    EXPECT_TRUE(offered.at(32091));
}

TEST_F(EquipmentViewTest, ChosenPopupCommandRunsOnTheView) {
    Connect("pelta_single");
    view = MakeView();
    int opened = -1, mode = -1;
    CEqvView::OpenUnitSheet() = [&](int unit, int m) {
        opened = unit;
        mode = m;
    };
    CEqvView::CanOpenUnitSheet() = [](int, int) { return true; };
    CEqvCtrl* iu = view->Dialog()->IndoorA();
    ask.answerPopup(32204);
    iu->ContextMenuAt(iu->ControlRect(1576).center() + QPoint(80, 0), QPoint(1, 1));
    CQelFe* unit = world->ne()->FindFeFromSlotName("IUA");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(opened, static_cast<int>(unit->GetFeNumber()));
    EXPECT_EQ(mode, 0);
    CEqvView::OpenUnitSheet() = nullptr;
    CEqvView::CanOpenUnitSheet() = nullptr;
}

TEST_F(EquipmentViewTest, HoverTextsNameTheUnitAndEmptySlotsGiveNone) {
    Connect("pelta_single");
    view = MakeView();
    auto* iu = view->Dialog()->IndoorA();
    std::string name;
    world->ne()->FindFeFromSlotName("IUA")->GetFeName(name);
    iu->HoverAt(iu->ControlRect(1576).center() + QPoint(80, 0));
    EXPECT_EQ(iu->HoverText(), "IUA : " + name);
    EXPECT_EQ(iu->HoveredControl(), 1576);
    // Slot 1 of IUA holds nothing.
    iu->HoverAt(iu->ControlRect(1573).center());
    EXPECT_EQ(iu->HoverText(), "");
    EXPECT_EQ(iu->HoveredControl(), 0);
    // Slot 3 holds the TV plug-in.
    iu->HoverAt(iu->ControlRect(1575).center());
    EXPECT_EQ(iu->HoverText().rfind("SLOT3A : ", 0), 0u);
    EXPECT_EQ(iu->PictureOf(1575), tesk::UnitBitmap("TV", 0, false));
}

// Connected without far-end management: the far part of a hop is nothing, and has no menu.
// The identity fields are shown, not edited: they look read-only.
TEST_F(EquipmentViewTest, IdentityFieldsLookReadOnly) {
    Connect("pelta_single");
    view = MakeView();
    for (int id : {1572, 1573, 1574, 1575}) {
        auto* e = view->Dialog()->control<QLineEdit>(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_TRUE(e->isReadOnly()) << id;
        EXPECT_EQ(e->palette().color(QPalette::Base), e->palette().color(QPalette::Window)) << id;
    }
}

TEST_F(EquipmentViewTest, FarPartHasNoMenuWhileFarEndManagementIsOff) {
    world = std::make_unique<familytest::World>("pelta_single");
    familytest::PeltaLayout(world->link.node(), false);
    CQelProgressInfo sink;
    ASSERT_GE(world->Connect(sink, false), 0);
    ASSERT_FALSE(world->ne()->IsFarEndActive());
    env.model = world->root.get();
    env.link = &world->link.core();
    view = MakeView();
    CHopCtrl* hop = view->Dialog()->Hop(0);
    ASSERT_NE(hop, nullptr);
    bool far = true;
    std::string status = "x";
    EXPECT_EQ(hop->HitTest(hop->ControlRect(1602).center(), far, status), "");
    EXPECT_FALSE(far);
    // No popup is queued: one shown would fail the test.
    hop->ContextMenuAt(hop->ControlRect(1602).center(), QPoint(10, 10));
    EXPECT_TRUE(ask.lastPopup().empty());
}

TEST_F(EquipmentViewTest, OfflineFarPartSelectsNothing) {
    Connect("pelta_single");
    env.state = 1;
    view = MakeView();
    CHopCtrl* hop = view->Dialog()->Hop(0);
    bool far = true;
    std::string status = "x";
    EXPECT_EQ(hop->HitTest(hop->ControlRect(1602).center(), far, status), "");
    EXPECT_FALSE(far);
    EXPECT_TRUE(status.empty());
}

// The refresh time: clamped and shown clamped, stored and given to the view.
TEST_F(EquipmentViewTest, RefreshTimeIsClampedToItsRange) {
    Connect("pelta_single");
    view = MakeView();
    auto* edit = view->Dialog()->control<QLineEdit>(1580);
    ASSERT_NE(edit, nullptr);
    const std::pair<const char*, int> cases[] = {{"5", 10}, {"4000", 3600}, {"", 10}, {"9", 10}, {"10", 10},
                                                 {"600", 600}, {"3600", 3600}};
    for (auto [typed, kept] : cases) {
        // Typed and confirmed with Enter, as the user does; an empty box counts as 0.
        edit->setText(QString::fromLatin1(typed));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        EXPECT_EQ(edit->text().toInt(), kept) << typed;
        EXPECT_EQ(env.settings.m_nEqViewRefresh, kept) << typed;
        EXPECT_EQ(view->RefreshPeriod(), kept) << typed;
        EXPECT_EQ(view->Poller()->GetPeriod(), kept) << typed;
    }
    EXPECT_FALSE(view->SetRefreshPeriod(3600));  // unchanged
    EXPECT_TRUE(view->SetRefreshPeriod(20));
}

TEST_F(EquipmentViewTest, HopLayoutFollowsTheOperatingMode) {
    Connect("pelta_protected");
    familytest::SetOperation(*world->ne(), 1042, 9);
    view = MakeView();
    CEqvDlg* dlg = view->Dialog();
    EXPECT_EQ(dlg->ProtectedHop(), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_NE(dlg->Hop(i), nullptr) << i;
    CHopCtrl* row1 = dlg->Hop(0);

    familytest::SetOperation(*world->ne(), 1042, 2);  // protected
    dlg->RefreshFromModel();
    ASSERT_NE(dlg->ProtectedHop(), nullptr);
    EXPECT_EQ(dlg->ProtectedHop()->GetSlotName(), "OU1A");
    EXPECT_EQ(dlg->Hop(1), nullptr);
    EXPECT_EQ(dlg->Hop(2), nullptr);
    ASSERT_NE(dlg->Hop(0), nullptr);
    ASSERT_NE(dlg->Hop(3), nullptr);
    EXPECT_NE(dlg->Hop(0), row1);  // a fresh picture
    CHopCtrl* freshRow1 = dlg->Hop(0);

    familytest::SetOperation(*world->ne(), 1042, 9);
    dlg->RefreshFromModel();
    EXPECT_EQ(dlg->ProtectedHop(), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_NE(dlg->Hop(i), nullptr) << i;
    EXPECT_EQ(dlg->Hop(0), freshRow1);  // existing rows are kept

    // Once the new rows have taken their slots, a refresh that changes nothing repaints only the LED.
    dlg->RefreshFromModel();
    dlg->RefreshFromModel();
    EXPECT_TRUE(dlg->LastRepaintLedOnly());
}

TEST_F(EquipmentViewTest, TreskHopsSingleAndProtected) {
    Connect("tresk_single", true);
    familytest::SetOperation(*world->ne(), 1042, 9);
    view = MakeView();
    CEqvDlg* dlg = view->Dialog();
    ASSERT_NE(dlg->Hop(0), nullptr);
    ASSERT_NE(dlg->Hop(1), nullptr);
    EXPECT_EQ(dlg->ProtectedHop(), nullptr);
    EXPECT_GT(dlg->Hop(0)->y(), dlg->Hop(1)->y());  // the first hop takes the lower placeholder
    EXPECT_EQ(dlg->Hop(0)->GetSlotName(), "OU1");
    familytest::SetOperation(*world->ne(), 1042, 2);
    dlg->RefreshFromModel();
    EXPECT_NE(dlg->ProtectedHop(), nullptr);
    EXPECT_EQ(dlg->Hop(0), nullptr);
    EXPECT_EQ(dlg->Hop(1), nullptr);
    EXPECT_EQ(dlg->ProtectedHop()->PartnerSlot(), "OU2");
}

// Takes the unit at position off the node; the units it keeps.
std::vector<sim::Unit> removeUnit(sim::SimNode& node, const std::string& position) {
    auto units = node.units();
    units.erase(std::remove_if(units.begin(), units.end(), [&](const sim::Unit& u) { return u.position == position; }),
                units.end());
    node.setUnits(units);
    return units;
}

// RefreshEquipment: each branch, with its questions and node work off this thread.
TEST_F(EquipmentViewTest, RefreshWithAnUnchangedStructureOnlyRedraws) {
    Connect("pelta_single");
    view = MakeView();
    long result = -1;
    EXPECT_FALSE(view->RefreshEquipment(false, result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(env.captions, (std::vector<unsigned>{1554}));
    EXPECT_EQ(env.texts, (std::vector<std::string>{"Scanning the network element equipment structure..."}));
    EXPECT_EQ(env.closes, 0);
    EXPECT_TRUE(ask.messages().empty());
}

// Every progress window of the Refresh command says what it does, under a caption the window finds.
TEST_F(EquipmentViewTest, RefreshCommandSaysWhatEachStepDoes) {
    Connect("pelta_single");
    view = MakeView();
    view->OnRefresh();
    EXPECT_EQ(env.captions, (std::vector<unsigned>{1553, 1554}));
    EXPECT_EQ(env.texts, (std::vector<std::string>{"Refreshing the network element equipment structure data...",
                                                   "Scanning the network element equipment structure..."}));
    for (unsigned caption : env.captions) EXPECT_FALSE(tesk::PrgsStr(caption).empty()) << caption;
}

TEST_F(EquipmentViewTest, RefreshWithAChangedStructureAsksThenRebuilds) {
    Connect("pelta_single");
    view = MakeView();
    const auto units = removeUnit(world->link.node(), "17");
    env.windowsOpen = true;

    ask.answerMessage(fw::IdNo);
    long result = 0;
    EXPECT_FALSE(view->RefreshEquipment(false, result));
    ASSERT_EQ(ask.messages().size(), 1u);
    EXPECT_EQ(ask.messages()[0].flags, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2);
    EXPECT_NE(world->ne()->FindFeFromSlotName("OU2A"), nullptr);  // declined: nothing rebuilt
    EXPECT_EQ(env.closes, 0);

    ask.answerMessage(fw::IdYes);
    EXPECT_TRUE(view->RefreshEquipment(false, result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(env.closes, 1);
    EXPECT_EQ(world->ne()->FindFeFromSlotName("OU2A"), nullptr);
    EXPECT_EQ(env.captions.back(), 1553u);
    // The hop picture that lost its radio shows nothing now.
    EXPECT_TRUE(view->Dialog()->Hop(1)->GetSlotName().empty());

    // noAsk never asks and closes the windows.
    world->link.node().setUnits(units);
    familytest::PeltaLayout(world->link.node(), false);
    EXPECT_TRUE(view->RefreshEquipment(true, result));
    EXPECT_EQ(ask.messages().size(), 2u);
    EXPECT_EQ(env.closes, 2);
}

TEST_F(EquipmentViewTest, RefreshRebuildsTheFarEndWhenItChanged) {
    Connect("pelta_single");
    view = MakeView();
    long result = 0;
    env.farNeeds = true;
    const bool active = world->ne()->IsFarEndActive();
    EXPECT_FALSE(view->RefreshEquipment(true, result));
    EXPECT_EQ(env.farRefreshes, active ? 1 : 0);
    EXPECT_EQ(env.recreated, active ? 1 : 0);
    env.farNeeds = false;
    EXPECT_FALSE(view->RefreshFarEndModel(false));
    EXPECT_EQ(view->RefreshFarEndModel(true), active);
}

// A rebuild that took the node's changed units built their far ends with them: a silent far node is
// waited for once, and what a second build would give is there already.
TEST_F(EquipmentViewTest, ARebuildBuildsTheFarEndsOnce) {
    ASSERT_NO_FATAL_FAILURE(ConnectFarHops());
    view = MakeView();
    auto* fem = dynamic_cast<CQelFem*>(&world->ne()->GetFEM());
    ASSERT_NE(fem, nullptr);
    ASSERT_FALSE(fem->FarEndHops().empty());
    auto units = world->link.node().units();
    ASSERT_GT(units.size(), 1u);
    units.pop_back();
    world->link.node().setUnits(units);
    // The radio taken off was a hop's: the far end it led to is said to be gone.
    ask.answerMessage(fw::IdOk);
    long result = 0;
    EXPECT_TRUE(view->RefreshEquipment(true, result));
    EXPECT_EQ(result, 0);
    EXPECT_LE(ask.messages().size(), 1u);
    ASSERT_TRUE(world->ne()->IsFarEndActive());
    EXPECT_EQ(env.farRefreshes, 0) << "the far ends were built again";
    EXPECT_EQ(env.recreated, 1);
    const std::vector<int> built = fem->FarEndHops();
    EXPECT_FALSE(built.empty());
    ASSERT_GE(fem->RefreshFEMmodel(&world->link.core()), 0);
    EXPECT_EQ(fem->FarEndHops(), built);
    view.reset();
}

// A node window its own question keeps open (its Cancel) stops the rebuild that would close it.
TEST_F(EquipmentViewTest, AWindowKeptOpenByItsQuestionStopsTheRebuild) {
    Connect("pelta_single");
    view = MakeView();
    removeUnit(world->link.node(), "17");
    env.windowsOpen = true;
    env.keepWindows = 1;
    ask.answerMessage(fw::IdYes);
    long result = 0;
    EXPECT_FALSE(view->RefreshEquipment(false, result));
    EXPECT_NE(world->ne()->FindFeFromSlotName("OU2A"), nullptr);
    EXPECT_EQ(env.captions, (std::vector<unsigned>{1554}));
}

TEST_F(EquipmentViewTest, AWindowKeptOpenByItsQuestionStopsTheFarEndRebuild) {
    Connect("demo");
    view = MakeView();
    ASSERT_TRUE(world->ne()->IsFarEndActive());
    env.windowsOpen = true;
    env.keepWindows = 1;
    env.farNeeds = true;
    EXPECT_FALSE(view->RefreshFarEndModel(true));
    EXPECT_EQ(env.farRefreshes, 0);
    EXPECT_EQ(env.recreated, 0);
    env.keepWindows = 0;
    EXPECT_TRUE(view->RefreshFarEndModel(true));
    EXPECT_EQ(env.farRefreshes, 1);
}

// What the far nodes' classes put in their items before the node is read (the type and name the family
// starts with) is no edit: neither the connect nor a rebuild of the far ends leaves an item to send.
TEST_F(EquipmentViewTest, AFarEndBuiltFromTheNodeHoldsNothingToSend) {
    for (const char* profile : {"demo", "far_hops", "far_types", "tresk_hops"}) {
        SCOPED_TRACE(profile);
        view.reset();
        world.reset();
        world = std::make_unique<familytest::World>(profile);
        {
            CQelProgressInfo sink;
            ASSERT_GE(world->Connect(sink), 0);
        }
        env.model = world->root.get();
        env.link = &world->link.core();
        env.realFar = true;
        view = MakeView();
        ASSERT_TRUE(world->ne()->IsFarEndActive());
        ASSERT_FALSE(world->ne()->GetFEM().FarNodeUnits().empty());
        bool dirty = false;
        world->ne()->IsDirty(dirty);
        EXPECT_FALSE(dirty) << tesk::UnsentItemsQuestion(world->root.get(), "");
        ask.clear();
        EXPECT_TRUE(view->RefreshFarEndModel(true));
        EXPECT_TRUE(ask.messages().empty()) << ask.messages()[0].text;
        dirty = false;
        world->ne()->IsDirty(dirty);
        EXPECT_FALSE(dirty) << tesk::UnsentItemsQuestion(world->root.get(), "");
    }
    view.reset();
}

// A rebuild of the far ends alone (the user's Refresh when only the hops changed, the read after a
// unit reset) drops the far nodes' unsent edits: they are named first, and No keeps them.
TEST_F(EquipmentViewTest, TheFarEndRebuildNamesTheFarEditsItWouldDropAndNoKeepsThem) {
    const struct Road {
        const char* name;
        std::function<void(CEqvView&)> run;
    } roads[] = {
        {"Refresh", [](CEqvView& v) { long result = 0; v.RefreshEquipment(false, result); }},
        {"ReadAfterAReset", [](CEqvView& v) { v.RefreshFarEndModel(true); }},
    };
    for (const Road& road : roads) {
        for (const int answer : {fw::IdNo, fw::IdYes}) {
            SCOPED_TRACE(std::string(road.name) + (answer == fw::IdYes ? " Yes" : " No"));
            ASSERT_NO_FATAL_FAILURE(ConnectFarHops());
            env.farNeeds = true;
            env.farRefreshes = 0;
            view = MakeView();
            auto* fem = dynamic_cast<CQelFem*>(&world->ne()->GetFEM());
            ASSERT_NE(fem, nullptr);
            CQelFarNode* far = fem->GetFarNode(1);
            ASSERT_NE(far, nullptr);
            ASSERT_FALSE(far->GetCfgListPtr().empty());
            CCfgObject* edit = far->GetCfgListPtr().front();
            edit->SetAsModified();
            std::string name;
            edit->GetNameString(name);
            ask.clear();
            ask.answerMessage(answer);
            if (answer == fw::IdNo) ask.answerMessage(fw::IdOk);
            road.run(*view);
            ASSERT_GE(ask.messages().size(), 1u);
            const auto& q = ask.messages()[0];
            EXPECT_NE(q.text.find("have not reached the node"), std::string::npos) << q.text;
            EXPECT_NE(q.text.find(name), std::string::npos) << q.text;
            EXPECT_TRUE(q.flags & fw::kDefButton2);
            if (answer == fw::IdNo) {
                EXPECT_EQ(env.farRefreshes, 0);
                ASSERT_EQ(fem->GetFarNode(1), far);
                EXPECT_TRUE(edit->IsModified());
                EXPECT_EQ(ask.messages().size(), 2u);
            } else {
                EXPECT_EQ(env.farRefreshes, 1);
                EXPECT_EQ(ask.messages().size(), 1u);
            }
        }
    }
    view.reset();
}

// A Refresh whose equipment read the node refuses says so with the node's reason, not a cable to check:
// at its first scan (the picture stands) and at the scan of its rebuild (the picture may be stale). A
// node that does not answer is said to be out of reach.
TEST_F(EquipmentViewTest, RefreshThatCannotReadTheStructureSaysWhy) {
    const struct {
        const char* name;
        sim::Fault fault;
        int after;  // equipment reads answered first
        const char* said;
    } cases[] = {
        {"refused at the scan", sim::Fault::RefuseFunctional, 0,
         "The equipment structure was not refreshed: the node refused to give its equipment structure "
         "(functional error)."},
        {"refused at the rebuild", sim::Fault::RefuseIllegal, 1,
         "The equipment structure was not refreshed: the node refused to give its equipment structure "
         "(illegal command).\n\nThe picture may no longer match the node: Refresh reads it again."},
        {"silent", sim::Fault::Silence, 0,
         "Vantor Manager could not communicate with the network element. Check the cable and any connection "
         "device."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.reset();
        Connect("pelta_single");
        view = MakeView();
        if (c.after > 0) removeUnit(world->link.node(), "17");
        world->link.node().injectFault("k:6,2,1,1", c.fault, -1, 0, c.after);
        ask.clear();
        ask.answerMessage(fw::IdOk);
        long result = 0;
        EXPECT_FALSE(view->RefreshEquipment(true, result));
        EXPECT_LT(result, 0);
        EXPECT_NE(world->ne()->FindFeFromSlotName("OU2A"), nullptr);
        ASSERT_EQ(ask.messages().size(), 1u);
        EXPECT_EQ(ask.messages()[0].text, c.said);
        EXPECT_EQ(ask.messages()[0].flags, fw::kIconError);
        view.reset();
    }
}

// A rebuild whose unit version or protection equipment read the node refuses keeps the old units and
// says which read the node refused and why, as the connect does, not that the node could not be
// reached; a node that does not answer such a read is said to be out of reach. A protection equipment
// is what the units are built on: one the node did not give is never taken as the item's starting value.
struct RebuildReadCase {
    const char* name;
    const char* command;
    sim::Fault fault;
    const char* said;
};

void PrintTo(const RebuildReadCase& c, std::ostream* os) {
    *os << c.name;
}

class EquipmentViewRebuildRead : public EquipmentViewTest, public ::testing::WithParamInterface<RebuildReadCase> {};

TEST_P(EquipmentViewRebuildRead, AFailedReadInTheRebuildKeepsTheUnitsAndSaysWhy) {
    Connect("pelta_single");
    view = MakeView();
    removeUnit(world->link.node(), "17");
    world->link.node().injectFault(GetParam().command, GetParam().fault);
    ask.answerMessage(fw::IdOk);
    long result = 0;
    EXPECT_FALSE(view->RefreshEquipment(true, result));
    EXPECT_LT(result, 0);
    EXPECT_NE(world->ne()->FindFeFromSlotName("OU2A"), nullptr);
    ASSERT_EQ(ask.messages().size(), 1u);
    EXPECT_EQ(ask.messages()[0].text, GetParam().said);
    EXPECT_EQ(ask.messages()[0].flags, fw::kIconError);
}

constexpr const char* kOutOfReach =
    "Vantor Manager could not communicate with the network element. Check the cable and any connection device.";

INSTANTIATE_TEST_SUITE_P(
    Answers, EquipmentViewRebuildRead,
    ::testing::Values(RebuildReadCase{"VersionRefused", "k:4,20,5", sim::Fault::RefuseFunctional,
                                      "The equipment structure was not refreshed: the node refused to give these "
                                      "settings:\nORVU 19 1: software version (functional error)\n\n"
                                      "The picture may no longer match the node: Refresh reads it again."},
                      RebuildReadCase{"VersionSilent", "k:4,20,5", sim::Fault::Silence, kOutOfReach},
                      RebuildReadCase{"EquipmentRefused", "k:6,5,72,200,2,99", sim::Fault::RefuseIllegal,
                                      "The equipment structure was not refreshed: the node refused to give these "
                                      "settings:\nNE:Vantor 19: Protection equipment (illegal command)\n\n"
                                      "The picture may no longer match the node: Refresh reads it again."},
                      RebuildReadCase{"PendingEquipmentRefused", "k:6,5,72,200,2,0", sim::Fault::RefuseFunctional,
                                      "The equipment structure was not refreshed: the node refused to give these "
                                      "settings:\nNE:Vantor 19: Protection equipment (future) (functional error)"
                                      "\n\nThe picture may no longer match the node: Refresh reads it again."},
                      RebuildReadCase{"EquipmentSilent", "k:6,5,72,200,2,99", sim::Fault::Silence, kOutOfReach}),
    [](const auto& info) { return std::string(info.param.name); });

// A Refresh the user cancels, at any of its steps, says it was cancelled instead of that the node
// could not be reached.
struct CancelStep {
    const char* name;
    int run;       // the progress run whose Cancel is pressed, counted from 1
    bool changed;  // the structure changed, so the Refresh gets to its rebuild
    std::vector<unsigned> captions;
};

void PrintTo(const CancelStep& step, std::ostream* os) {
    *os << step.name;
}

class EquipmentViewCancel : public EquipmentViewTest, public ::testing::WithParamInterface<CancelStep> {};

TEST_P(EquipmentViewCancel, ACancelledRefreshSaysItWasCancelled) {
    const CancelStep& step = GetParam();
    Connect("pelta_single");
    view = MakeView();
    if (step.changed) removeUnit(world->link.node(), "17");
    env.cancelRun = step.run;
    ask.answerMessage(fw::IdOk);
    view->OnRefresh();
    EXPECT_EQ(env.captions, step.captions);
    ASSERT_EQ(ask.messages().size(), 1u);
    const auto& said = ask.messages().back();
    EXPECT_NE(said.text.find("was cancelled"), std::string::npos) << said.text;
    EXPECT_EQ(said.text.find("could not communicate"), std::string::npos) << said.text;
    EXPECT_EQ(said.flags & fw::kIconError, 0) << said.text;
}

INSTANTIATE_TEST_SUITE_P(Steps, EquipmentViewCancel,
                         ::testing::Values(CancelStep{"LinkCheck", 1, false, {1553}},
                                           CancelStep{"Scan", 2, false, {1553, 1554}},
                                           CancelStep{"Rebuild", 3, true, {1553, 1554, 1553}}),
                         [](const ::testing::TestParamInfo<CancelStep>& info) { return std::string(info.param.name); });

TEST_F(EquipmentViewTest, RescanResultCodes) {
    Connect("pelta_single");
    view = MakeView();
    CQelProgressInfo sink;
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(view->RescanEquipmentStructure(nullptr, buffer.data(), sink, false), tesk::EQV_E_NO_LINK);
    EXPECT_EQ(view->RescanEquipmentStructure(env.link, nullptr, sink, false), tesk::EQV_E_NO_BUFFER);
    EXPECT_EQ(view->RescanEquipmentStructure(env.link, buffer.data(), sink, false), tesk::RESULT_EQ_UNCHANGED);
    EXPECT_EQ(view->RescanEquipmentStructure(env.link, buffer.data(), sink, true), 0);
}

TEST_F(EquipmentViewTest, SuspendAndApplyFollowTheSettings) {
    Connect("pelta_single");
    view = MakeView();
    env.settings.m_bShowHopAndStatus = true;
    env.settings.m_nEqViewRefresh = 120;
    EXPECT_TRUE(view->ApplyRefreshSettings());
    EXPECT_TRUE(view->Poller()->IsEnabled());
    EXPECT_EQ(view->Poller()->GetPeriod(), 120);
    EXPECT_TRUE(view->SuspendAutoRefresh());
    EXPECT_FALSE(view->Poller()->IsEnabled());
    EXPECT_FALSE(view->Poller()->IsBusy());
    view->StopAutoRefresh();
    EXPECT_EQ(view->Poller(), nullptr);
    EXPECT_TRUE(view->ApplyRefreshSettings());  // starts it again
    EXPECT_NE(view->Poller(), nullptr);
    env.state = 1;
    EXPECT_FALSE(view->SuspendAutoRefresh());
    EXPECT_FALSE(view->ApplyRefreshSettings());
}

TEST_F(EquipmentViewTest, UncheckingShowStatusSwitchesTheReadOff) {
    Connect("pelta_single");
    env.settings.m_bShowHopAndStatus = true;
    view = std::make_unique<CEqvView>();
    view->OnInitialUpdate();
    ASSERT_TRUE(env.WaitForRead());
    view->Poller()->WaitIdle({}, 10000);
    auto* box = view->Dialog()->control<QCheckBox>(1579);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(env.settings.m_bShowHopAndStatus);
    EXPECT_FALSE(view->Poller()->IsEnabled());
    EXPECT_EQ(view->Dialog()->LedPicture(), 0);
}

// A status that could not be read shows as unknown: grey LEDs, no levels, no hop state.
TEST_F(EquipmentViewTest, UnreadableStatusShowsAsUnknown) {
    Connect("pelta_single");
    CEqvDlg* dlg = ViewAfterOneRead();
    ASSERT_NE(dlg, nullptr);
    dlg->RefreshFromModel();
    ASSERT_NE(dlg->Hop(0), nullptr);
    const EqvRadioRow& row = dlg->Hop(0)->Row();
    EXPECT_NE(tesk::DescribePicture(dlg->IndoorA()->PictureOf(1576)).led, 0);
    EXPECT_EQ(row.hopStatus, tesk::kPicHopUp);
    EXPECT_FALSE(row.rxLevel.empty());
    EXPECT_NE(tesk::DescribePicture(row.nearBitmap).led, 0);

    env.statusKnown = false;
    dlg->RefreshFromModel();
    EXPECT_EQ(tesk::DescribePicture(dlg->IndoorA()->PictureOf(1576)).led, 0);
    EXPECT_EQ(tesk::DescribePicture(dlg->IndoorA()->PictureOf(1575)).led, 0);  // plug-in slot
    EXPECT_EQ(tesk::DescribePicture(row.nearBitmap).led, 0);
    EXPECT_EQ(row.hopStatus, tesk::kPicFarUnknown);
    EXPECT_FALSE(row.hopUp);
    EXPECT_TRUE(row.rxLevel.empty());
    EXPECT_TRUE(row.farRxLevel.empty());
    EXPECT_EQ(tesk::DescribePicture(row.farRadio).led, 0);

    env.statusKnown = true;
    dlg->RefreshFromModel();
    EXPECT_EQ(row.hopStatus, tesk::kPicHopUp);
}

// A scan whose bus hop status the node refused leaves no hop state, for either indoor family: the
// picture no longer shows the hop of the scan before as up.
class RefusedHopPicture : public EquipmentViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RefusedHopPicture, ShowsTheHopAsNotRead) {
    const bool tresk = GetParam();
    Connect(tresk ? "tresk_single" : "pelta_single", tresk);
    CEqvDlg* dlg = ViewAfterOneRead();
    ASSERT_NE(dlg, nullptr);
    const int fe = static_cast<int>(world->ne()->FindFe("1")->GetFeNumber());
    world->link.node().setValue("k:7,200,1,1", "1,1,1,0,4,0", fe);
    auto scan = [&] {
        bool changed = false;
        std::vector<BYTE> buffer(4096, 0);
        CQelProgressInfo progress;
        world->ne()->ScanStatus(changed, &world->link.core(), progress, buffer.data());
        dlg->RefreshFromModel();
    };
    scan();
    ASSERT_NE(dlg->Hop(0), nullptr);
    const EqvRadioRow& row = dlg->Hop(0)->Row();
    ASSERT_EQ(row.hopStatus, tesk::kPicHopUp);
    world->link.node().injectFault("k:7,200,1,", sim::Fault::RefuseFunctional);
    scan();
    EXPECT_EQ(row.hopStatus, tesk::kPicFarUnknown);
    EXPECT_FALSE(row.hopUp);
}

INSTANTIATE_TEST_SUITE_P(Families, RefusedHopPicture, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "Tresk" : "Pelta"); });

// The far end's RX level shows while its scan is on and the hop is up; Polling switches it.
TEST_F(EquipmentViewTest, FarLevelFollowsThePollingBox) {
    world = std::make_unique<familytest::World>("far_hops");
    {
        CQelProgressInfo sink;
        ASSERT_GE(world->Connect(sink), 0);
    }
    env.model = world->root.get();
    env.link = &world->link.core();
    ASSERT_TRUE(world->ne()->IsFarEndActive());
    env.settings.m_bShowHopAndStatus = true;
    view = std::make_unique<CEqvView>();
    view->OnInitialUpdate();
    ASSERT_TRUE(env.WaitForRead());
    view->Poller()->WaitIdle({}, 10000);
    view->Poller()->SetEnabled(false);
    CHopCtrl* hop = view->Dialog()->Hop(0);
    ASSERT_NE(hop, nullptr);
    auto scan = [&] { ScanAndRedraw(); };
    EXPECT_TRUE(hop->PollingBox()->isChecked());  // polled until switched off
    for (bool on : {true, false, true}) {
        if (hop->PollingBox()->isChecked() != on) hop->PollingBox()->click();
        scan();
        ASSERT_TRUE(hop->Row().hopUp);
        EXPECT_EQ(hop->PollingBox()->isChecked(), on);
        const std::string level = hop->Row().farRxLevel;
        if (on)
            EXPECT_TRUE(level.size() > 4 && level.compare(level.size() - 4, 4, " dBm") == 0) << level;
        else
            EXPECT_EQ(level, "N/A");
    }
}

// Every hop shows the state its radio and bus were read in, also the one on the TV plug-in's second port
// (hop 4, whose bus the model keeps only in protected operation); a scan that reads nothing leaves
// every hop not known.
TEST_F(EquipmentViewTest, EveryHopShowsItsReadStateAndNoneOnceTheLinkIsLost) {
    ConnectFarHops();
    CEqvDlg* dlg = ViewAfterOneRead();
    ASSERT_NE(dlg, nullptr);
    auto scan = [&] { ScanAndRedraw(); };
    auto states = [&] { return HopStates(*dlg, false); };
    scan();
    EXPECT_EQ(states(), (std::vector<std::string>{"OU3A:up", "OU4A:up", "OU1A:up", "OU2A:up"}));
    // The radio on the second port loses its receiver lock.
    world->link.node().setValue("m:8,200,200,1,2", "Off", 4);
    scan();
    EXPECT_EQ(states(), (std::vector<std::string>{"OU3A:up", "OU4A:down", "OU1A:up", "OU2A:up"}));
    world->link.node().injectFault("*", sim::Fault::RefuseFunctional);
    scan();
    EXPECT_EQ(states(), (std::vector<std::string>{"OU3A:?", "OU4A:?", "OU1A:?", "OU2A:?"}));
}

// A hop the node reports down shows down with no far level, and the status round sends nothing to the
// far node it cannot reach (each command would wait out the link); the hop comes back whole. Each hop
// in turn, the others staying up.
TEST_F(EquipmentViewTest, AHopThatGoesDownAndComesBackShowsSo) {
    ConnectFarHops();
    CEqvDlg* dlg = ViewAfterOneRead();
    ASSERT_NE(dlg, nullptr);
    auto states = [&] { return HopStates(*dlg, true); };
    for (int i = 0; i < 4; ++i)
        if (!dlg->Hop(i)->PollingBox()->isChecked()) dlg->Hop(i)->PollingBox()->click();
    ScanAndRedraw();
    const std::vector<std::string> up = {"OU3A:up level", "OU4A:up level", "OU1A:up level", "OU2A:up level"};
    ASSERT_EQ(states(), up);
    const int rowOfHop[] = {2, 3, 0, 1};
    for (int hop = 1; hop <= 4; ++hop) {
        SCOPED_TRACE("hop " + std::to_string(hop));
        const std::string h = std::to_string(hop);
        world->link.node().setValue("hop." + h + ".down", "1");
        const auto sent = world->link.node().received().size();
        ScanAndRedraw();
        std::vector<std::string> down = up;
        down[static_cast<std::size_t>(rowOfHop[hop - 1])] = up[static_cast<std::size_t>(rowOfHop[hop - 1])].substr(0, 5) + "down N/A";
        EXPECT_EQ(states(), down);
        const auto received = world->link.node().received();
        for (std::size_t k = sent; k < received.size(); ++k)
            EXPECT_NE(received[k].rfind("k:20,1," + h + ",", 0), 0u) << received[k];
        // Nothing failed: the status bar names no far node as not answering.
        EXPECT_TRUE(world->ne()->GetFEM().ScanFailedHops().empty());
        world->link.node().setValue("hop." + h + ".down", "0");
        ScanAndRedraw();
        EXPECT_EQ(states(), up);
    }
}

// Install and uninstall say so when there was nothing to do.
TEST_F(EquipmentViewTest, InstallCommandsThatDoNothingSaySo) {
    Connect("pelta_single");
    view = MakeView();
    CQelFe* tv = world->ne()->FindFeFromSlotName("SLOT3A");
    ASSERT_NE(tv, nullptr);
    const int fe = static_cast<int>(tv->GetFeNumber());
    struct Case {
        bool uninstall;
        const char* told;
    } cases[] = {
        {false, "Nothing was installed: the unit is installed already, or it is not in the node."},
        {true, ""},  // installed: uninstalling does something
        {true, "Nothing was uninstalled: the unit is not installed."},
    };
    for (const Case& c : cases) {
        ask.clear();
        if (*c.told) ask.answerMessage(fw::IdOk);
        view->SetSelectedUnit(fe, !c.uninstall, true);
        view->OnInstallUnit(c.uninstall);
        if (*c.told) {
            ASSERT_EQ(ask.messages().size(), 1u) << c.told;
            EXPECT_EQ(ask.messages()[0].text, c.told);
        } else {
            EXPECT_TRUE(ask.messages().empty()) << ask.messages()[0].text;
        }
    }
    EXPECT_FALSE(world->link.node().units()[1].installed);  // the node took the uninstall
}

// An uninstall the node refuses shows the node's reason, not a cable to check.
TEST_F(EquipmentViewTest, ARefusedUninstallSaysTheNodesReason) {
    Connect("pelta_single");
    view = MakeView();
    CQelFe* tv = world->ne()->FindFeFromSlotName("SLOT3A");
    ASSERT_NE(tv, nullptr);
    const int fe = static_cast<int>(tv->GetFeNumber());
    world->link.node().injectFault("m:6,2,2,3", sim::Fault::RefuseFunctional);
    ask.answerMessage(fw::IdOk);
    view->SetSelectedUnit(fe, false, true);
    view->OnInstallUnit(true);
    ASSERT_FALSE(ask.messages().empty());
    EXPECT_EQ(ask.messages()[0].text, "Uninstall unit: the node refused the command (functional error).");
    EXPECT_TRUE(world->link.node().units()[1].installed);
}

// An install or uninstall whose answer never came may have been carried out: the user is told so,
// not to check the cable, and the equipment read again shows what the node did.
TEST_F(EquipmentViewTest, AnUninstallTheNodeDidNotConfirmSaysItMayHaveBeenDone) {
    Connect("pelta_single");
    view = MakeView();
    CQelFe* tv = world->ne()->FindFeFromSlotName("SLOT3A");
    ASSERT_NE(tv, nullptr);
    const int fe = static_cast<int>(tv->GetFeNumber());
    const struct Case {
        const char* name;
        sim::Fault fault;
        bool done;  // the node carried it out
    } cases[] = {{"Silent", sim::Fault::Silence, false}, {"AnswerLost", sim::Fault::AnswerLost, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world->link.node().clearFaults();
        world->link.node().injectFault("m:6,2,2,3", c.fault);
        std::vector<std::string> told;
        ask.clear();
        ask.onMessage([&](const fw::MessageRequest& r) {
            told.push_back(r.text);
            return int(fw::IdYes);
        });
        view->SetSelectedUnit(fe, true, true);
        view->OnInstallUnit(true);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told[0],
                  "Uninstall unit: the node did not confirm the command, so it may have been carried out. The "
                  "equipment is read again.");
        for (const std::string& t : told) EXPECT_EQ(t.find("Check the cable"), std::string::npos) << t;
        EXPECT_EQ(world->link.node().units()[1].installed, !c.done);
    }
}

// A far-end rebuild the node leaves unanswered (the far node of hop 1 silent, or the near node
// silent) says which far ends it removed from the picture and why, instead of dropping them without
// a word; a rebuild that finds them all says nothing.
// The link's give-up time passes on the world's own fake clock.
TEST_F(EquipmentViewTest, AFarEndRebuildTheNodeDoesNotAnswerSaysWhichFarEndsWent) {
    const struct Case {
        const char* name;
        bool nearSilent;
        const char* lead;
    } cases[] = {
        {"far node silent", false, "These far ends were removed from the picture because the far node did not answer:"},
        {"near node silent", true, "The node did not answer while its far ends were read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ConnectFarHops());
        ASSERT_EQ(&base::clock(), &world->clock.clock());
        view = MakeView();
        auto* fem = dynamic_cast<CQelFem*>(&world->ne()->GetFEM());
        ASSERT_NE(fem, nullptr);
        ASSERT_NE(fem->GetFarNode(1), nullptr);
        ask.clear();
        // All answered: nothing to say.
        EXPECT_TRUE(view->RefreshFarEndModel(true));
        EXPECT_TRUE(ask.messages().empty());
        ASSERT_NE(fem->GetFarNode(1), nullptr);
        if (c.nearSilent)
            world->link.node().injectFault("*", sim::Fault::Silence);
        else
            world->link.farNode(1).injectFault("*", sim::Fault::Silence);
        ask.answerMessage(fw::IdOk);
        std::vector<std::string> lists;
        {
            tesktest::ModalWatch<CPrgsResultDlg> listed(tesktest::ConnectFlow::noteResultList(lists));
            EXPECT_TRUE(view->RefreshFarEndModel(true));
        }
        // The far node's read that failed is listed as the connect lists it; a near node that stopped
        // answering is said once, in the message.
        const std::vector<std::string> farList{
            "Vantor Manager encountered a problem reading configuration data from the network element.",
            "Equipment/unit type | no answer"};
        EXPECT_EQ(lists, c.nearSilent ? std::vector<std::string>{} : farList);
        ASSERT_EQ(ask.messages().size(), 1u);
        const std::string said = ask.messages()[0].text;
        EXPECT_EQ(said.rfind(c.lead, 0), 0u) << said;
        EXPECT_NE(said.find("\nHop 1: "), std::string::npos) << said;
        EXPECT_EQ(fem->GetFarNode(1), nullptr);
        // Only hop 1 went while the near node answered.
        if (!c.nearSilent) {
            EXPECT_EQ(said.find("Hop 2"), std::string::npos) << said;
        }
        world->link.node().clearFaults();
        world->link.farNode(1).clearFaults();
        view.reset();
    }
}

TEST_F(EquipmentViewTest, LongNodeNameShowsItsStart) {
    Connect("pelta_single");
    view = MakeView();
    const std::string name = "Pelta North relay station on the hill above the river";
    world->ne()->SeekCfgObject(world->root.get(), 0, 1001, CFG_NO_PARAM, CFG_NO_PARAM)->SetValueFromString(name);
    view->Dialog()->RefreshFromModel();
    auto* box = view->Dialog()->control<QLineEdit>(1572);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), name);
    EXPECT_EQ(box->cursorPosition(), 0);
    EXPECT_EQ(box->toolTip().toStdString(), name);
}

TEST_F(EquipmentViewTest, UnitsThatDoNotAnswerAreGreyed) {
    Connect("pelta_single");
    view = MakeView();
    CEqvDlg* dlg = view->Dialog();
    CQelFe* tv = world->ne()->FindFeFromSlotName("SLOT3A");
    CQelFe* radio = world->ne()->FindFeFromSlotName("OU1A");
    ASSERT_NE(tv, nullptr);
    ASSERT_NE(radio, nullptr);
    dlg->IndoorA()->grab();
    dlg->Hop(0)->grab();
    EXPECT_FALSE(dlg->IndoorA()->IsGreyed(1575));
    EXPECT_FALSE(dlg->Hop(0)->IsGreyed(1601));
    for (CQelFe* u : {tv, radio}) world->root->setFeDead(static_cast<int>(u->GetFeNumber()), 0);
    dlg->RefreshFromModel();
    dlg->IndoorA()->grab();
    dlg->Hop(0)->grab();
    EXPECT_TRUE(dlg->IndoorA()->IsGreyed(1575));
    EXPECT_TRUE(dlg->Hop(0)->IsGreyed(1601));
    EXPECT_FALSE(dlg->IndoorA()->IsGreyed(1574));  // an empty slot is not greyed
}

// Closing the equipment window: what is asked, by connection state and changes.
TEST_F(EquipmentViewTest, ClosingAsksByStateAndChanges) {
    Connect("pelta_single");
    struct Case {
        int state;
        bool modified, verify;
        std::vector<int> answers;
        bool expected;
        std::size_t questions;
    };
    const Case cases[] = {
        {2, false, true, {fw::IdYes}, true, 1},  {2, false, true, {fw::IdNo}, false, 1},
        {2, false, false, {}, true, 0},          {1, false, true, {}, true, 0},
        {1, true, true, {fw::IdNo}, true, 1},    {1, true, true, {fw::IdCancel}, false, 1},
        {1, true, false, {fw::IdYes}, false, 1},  // Save As declined by the test environment
    };
    for (const Case& c : cases) {
        env.state = c.state;
        env.settings.m_bVerifyOnClose = c.verify;
        world->ne()->SetDirty(c.modified);
        ask.clear();
        for (int a : c.answers) ask.answerMessage(a);
        CEqvDoc doc;
        EXPECT_EQ(doc.SaveModified(), c.expected) << c.state << c.modified << c.verify;
        EXPECT_EQ(ask.messages().size(), c.questions) << c.state << c.modified << c.verify;
        // Connected, the question is the main frame's disconnect verification.
        if (c.state == 2 && c.questions == 1) {
            EXPECT_EQ(ask.messages()[0].text, "Do you want to disconnect from the network element?");
            EXPECT_EQ(ask.messages()[0].flags, fw::kYesNo | fw::kIconQuestion);
        }
    }
}

// An edit anywhere in the tree is a change to every road that asks the model: the main window's
// close (the model root), the equipment window's close and the Send All gate (the document).
TEST_F(EquipmentViewTest, AnEditAnywhereInTheTreeIsAChange) {
    Connect("pelta_single");
    CQelNe* ne = world->ne();
    CCfgObject* unitItem = nullptr;
    CCfgObject* sbItem = nullptr;
    std::function<void(CQelFe*)> find = [&](CQelFe* unit) {
        if (unit != ne && !unitItem && !unit->GetCfgListPtr().empty()) unitItem = unit->GetCfgListPtr().front();
        for (CQelSb* sb : unit->GetSbList()) {
            if (!sbItem && !sb->GetCfgListPtr().empty()) sbItem = sb->GetCfgListPtr().front();
        }
        for (CQelFe* c : unit->GetChildren()) find(c);
    };
    find(ne);
    ASSERT_FALSE(ne->GetCfgListPtr().empty());
    const std::pair<const char*, CCfgObject*> cases[] = {
        {"node", ne->GetCfgListPtr().front()}, {"unit", unitItem}, {"sub-block", sbItem}};
    env.state = 1;
    env.settings.m_bVerifyOnClose = false;
    CEqvDoc doc;
    ASSERT_FALSE(world->root->CheckModel());
    ASSERT_FALSE(doc.HasPendingChanges());
    for (auto [where, item] : cases) {
        ASSERT_NE(item, nullptr) << where;
        item->SetAsModified();
        EXPECT_TRUE(world->root->CheckModel()) << where;
        EXPECT_TRUE(world->root->CheckModifiedCfgItems()) << where;
        EXPECT_TRUE(doc.HasPendingChanges()) << where;
        ask.clear();
        ask.answerMessage(fw::IdCancel);
        EXPECT_FALSE(doc.SaveModified()) << where;
        EXPECT_EQ(ask.messages().size(), 1u) << where;
        CfgItemMarks::ClearEdit(*item);
        EXPECT_FALSE(doc.HasPendingChanges()) << where;
    }
}

// A declined disconnect keeps the session: a password prompt refused in it may ask again.
TEST_F(EquipmentViewTest, DecliningTheDisconnectResetsTheRefusedPrompt) {
    Connect("pelta_single");
    env.state = 2;
    env.settings.m_bVerifyOnClose = true;
    for (int answer : {fw::IdNo, fw::IdYes}) {
        env.link->m_lStatus = 1;  // as after a refused prompt
        ask.answerMessage(answer);
        CEqvDoc doc;
        EXPECT_EQ(doc.SaveModified(), answer == fw::IdYes);
        EXPECT_EQ(env.link->m_lStatus.load(), answer == fw::IdYes ? 1 : 0) << answer;
    }
}

TEST(EquipmentHops, HopIdsOfRadioSlots) {
    const std::tuple<const char*, unsigned, int> cases[] = {
        {"OU1A", 0, 1}, {"OU2A", 0, 2}, {"OU4A", 0, 4}, {"OU1B", 0, 5}, {"OU3B", 0, 7},
        {"OU1B", 2, 1}, {"OU1", 0, 1},  {"OU2", 1, 2},  {"IUA", 0, 0},  {"", 0, 0},
    };
    for (auto [slot, mode, hop] : cases) EXPECT_EQ(tesk::HopIdOfSlot(slot, mode), hop) << slot << " " << mode;
}

}  // namespace

// A real pointer move over a unit: the event must not reach the window behind, which clears the hover.
TEST_F(EquipmentViewTest, PointerMoveOverAUnitKeepsItsHoverText) {
    Connect("pelta_single");
    view = MakeView();
    CEqvDlg* dlg = view->Dialog();
    CEqvCtrl* iu = dlg->IndoorA();
    const QPointF at = iu->ControlRect(1575).center();
    QMouseEvent move(QEvent::MouseMove, at, iu->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(iu, &move);
    EXPECT_EQ(iu->HoveredControl(), 1575);
    EXPECT_EQ(iu->HoverText().rfind("SLOT3A : ", 0), 0u) << iu->HoverText();
    EXPECT_EQ(dlg->itemText(1607), iu->HoverText());
    // Leaving the unit for the window's own background clears it.
    const QPointF away(5, 5);
    QMouseEvent out(QEvent::MouseMove, away, dlg->mapToGlobal(away), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
    QApplication::sendEvent(dlg, &out);
    EXPECT_EQ(dlg->itemText(1607), "");
}

// The pointer went while a menu (or the window its command opened) had it: the picture got no leave,
// yet its hover frame and text go once the menu is done; a pointer still there keeps them.
TEST_F(EquipmentViewTest, HoverGoesWhenThePointerLeftDuringAMenu) {
    Connect("pelta_single");
    view = MakeView();
    view->resize(900, 700);
    view->show();
    CEqvDlg* dlg = view->Dialog();
    CEqvCtrl* iu = dlg->IndoorA();
    ASSERT_TRUE(iu->isVisible());
    const QPoint at = iu->ControlRect(1575).center();
    for (const bool pointerStays : {true, false}) {
        SCOPED_TRACE(pointerStays);
        QCursor::setPos(iu->mapToGlobal(at));
        iu->HoverAt(at);
        ASSERT_EQ(iu->HoveredControl(), 1575);
        if (!pointerStays) QCursor::setPos(iu->mapToGlobal(QPoint(iu->width() + 300, iu->height() + 300)));
        ask.answerPopup(0);
        iu->ContextMenuAt(at, iu->mapToGlobal(at));
        EXPECT_EQ(iu->HoveredControl(), pointerStays ? 1575 : 0);
        EXPECT_EQ(dlg->itemText(1607).empty(), !pointerStays);
    }
}

// A far end the connect could not read while its hop was up is not a hop without a far end: its units
// show the "?" plate, named as not read, and its far part says why and that Refresh reads it again; it
// offers nothing to act on. A hop down at the connect has no far end and shows none.
TEST_F(EquipmentViewTest, AFarEndNotReadLooksUnlikeNoFarEndAndSaysWhy) {
    const struct Case {
        const char* name;
        const char* why;  // null: the hop is down, no far end
    } cases[] = {{"TypeRefused", "functional error"}, {"UnitsRefused", "illegal command"}, {"HopDown", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        world.reset();
        world = std::make_unique<familytest::World>("far_hops");
        if (!c.why)
            world->link.node().setValue("hop.1.down", "1");
        else if (std::string(c.name) == "TypeRefused")
            world->link.farNode(1).injectFault("*", sim::Fault::RefuseFunctional);
        else
            world->link.farNode(1).injectFault("k:6,2,1,1", sim::Fault::RefuseIllegal);
        CQelProgressInfo sink;
        ASSERT_GE(world->Connect(sink), 0);
        world->link.farNode(1).clearFaults();
        env.model = world->root.get();
        env.link = &world->link.core();
        env.realFar = true;
        CEqvDlg* dlg = ViewAfterOneRead();
        ASSERT_NE(dlg, nullptr);
        CHopCtrl* hop = HopPicture(*dlg, 1);
        ASSERT_NE(hop, nullptr);
        bool farEnd = false;
        std::string status;
        hop->HitTest(hop->ControlRect(1602).center(), farEnd, status);
        if (!c.why) {
            EXPECT_FALSE(hop->Row().farNotRead);
            EXPECT_EQ(hop->Row().farRadio, tesk::kPicDark);
            EXPECT_EQ(hop->Row().farIndoor, tesk::kPicDark);
            EXPECT_EQ(status.find("not read"), std::string::npos) << status;
            continue;
        }
        EXPECT_TRUE(hop->Row().farNotRead);
        EXPECT_EQ(hop->Row().farRadio, tesk::kPicFarUnknown);
        EXPECT_EQ(hop->Row().farIndoor, tesk::kPicFarUnknown);
        EXPECT_TRUE(farEnd);
        EXPECT_NE(status.find("not read"), std::string::npos) << status;
        EXPECT_NE(status.find(c.why), std::string::npos) << status;
        EXPECT_NE(status.find("Refresh"), std::string::npos) << status;
    }
    view.reset();
}

// A far node that refused its units' fault status shows their LEDs as not read (grey), not the
// colours of the last poll, and its far part says why; the next status read shows them again.
TEST_F(EquipmentViewTest, AFarFaultStatusNotReadGreysTheFarLedsAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(ConnectFarHops());
    COvraFmtLink fmtLink(&world->link.core());
    fmttest::Env fmtEnv;
    fmtEnv.model = world->root.get();
    fmtEnv.link = &fmtLink;
    fmtEnv.ovra = &world->link.core();
    CFMTCore core(fmtEnv);
    ASSERT_EQ(core.Init(), base::kOk);
    env.faultCore = &core;
    world->link.farNode(1).alarmStore()->raise(1, 1, 0x01, 77);
    CEqvDlg* dlg = ViewAfterOneRead();
    ASSERT_NE(dlg, nullptr);
    CHopCtrl* hop = HopPicture(*dlg, 1);
    ASSERT_NE(hop, nullptr);
    auto* fem = dynamic_cast<CQelFem*>(&world->ne()->GetFEM());
    ASSERT_NE(fem, nullptr);
    auto* farIndoor = dynamic_cast<CQelFarFe*>(fem->GetFarNode(1)->GetIndoorUnit(1));
    ASSERT_NE(farIndoor, nullptr);
    std::string type;
    farIndoor->GetFeTypeName(type);
    const int red = tesk::UnitBitmap(type, 3, true);
    const int grey = tesk::UnitBitmap(type, 0, true);
    ASSERT_NE(red, grey);
    // The far end's status is scanned from the first round that found its hop up.
    ScanAndRedraw();
    ASSERT_TRUE(hop->Row().hopUp);
    ASSERT_EQ(hop->Row().farIndoor, red);
    const struct Case {
        sim::Fault fault;
        const char* why;
    } cases[] = {
        {sim::Fault::RefuseFunctional, "functional error"},
        {sim::Fault::RefuseIllegal, "illegal command"},
        {sim::Fault::Busy, "busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        world->link.node().injectFault("k:20,2,1,1", c.fault);
        ScanAndRedraw();
        EXPECT_EQ(hop->Row().farIndoor, grey);
        bool farEnd = false;
        std::string status;
        hop->HitTest(hop->ControlRect(1602).center(), farEnd, status);
        EXPECT_TRUE(farEnd);
        EXPECT_NE(status.find("alarm status not read"), std::string::npos) << status;
        EXPECT_NE(status.find(c.why), std::string::npos) << status;
        world->link.node().clearFaults();
        ScanAndRedraw();
        EXPECT_EQ(hop->Row().farIndoor, red);
        hop->HitTest(hop->ControlRect(1602).center(), farEnd, status);
        EXPECT_EQ(status.find("not read"), std::string::npos) << status;
    }
    view.reset();
}
