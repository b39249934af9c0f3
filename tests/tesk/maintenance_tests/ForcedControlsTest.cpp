#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QTabBar>
#include <QThread>
#include <QTreeWidget>
#include <chrono>
#include <sstream>
#include <utility>

#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/LoopbackView.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/TestSheet.h"
#include "maintenance-tests/TestWindowFrame.h"
#include "maintenance-tests/core/TstModel.h"
#include "maintenance-tests/core/TstPaneTexts.h"
#include "maintenance-tests/core/TstScanner.h"
#include "shell/app/RegistryInfo.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/HelpAsked.h"
#include "tesk/ModalWatch.h"
#include "ui/Interaction.h"

namespace {

using Units = std::vector<sim::Unit>;

class ForcedControls : public tesktest::ConnectFlow {
protected:
    explicit ForcedControls(const char* profile = "pelta_single", bool fakeClock = true)
        : ConnectFlow(profile, fakeClock) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
    bool connect(bool sideB = false) {
        familytest::PeltaLayout(link.node(), sideB);
        familytest::KnownVersions(link.node());
        return connectAsIs();
    }
    // Outdoor units whose software has the transmitter mute control.
    void muteCapableRadios() {
        auto units = link.node().units();
        for (auto& u : units)
            if (u.typeName == "ZentriVantor") u.version = "ZVR300102 C0";
        link.node().setUnits(units);
    }
    bool connectAsIs() {
        muteCapableRadios();
        if (!start() || !connection().Connect() || !app->GetNodePtr()) return false;
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        return true;
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    CTestingForceView* open() {
        frame().Execute(32123);
        return dynamic_cast<CTestingForceView*>(frame().GetViewSlot(kForcedControlsWindow));
    }
    CTestingChildWnd* frameOf(int kind) {
        CapwDocument* doc = frame().GetDocumentSlot(kind);
        return doc ? dynamic_cast<CTestingChildWnd*>(doc->GetFrame()) : nullptr;
    }
    std::vector<std::string> tabs(CTestingForceView* v) {
        std::vector<std::string> t;
        for (int i = 0; i < v->Sheet()->count(); ++i) t.push_back(v->Sheet()->tabText(i).toStdString());
        return t;
    }
    std::size_t sent(const std::string& prefix) {
        std::size_t n = 0;
        for (const std::string& c : link.node().received()) n += c.rfind(prefix, 0) == 0 && c.back() != '0';
        return n;
    }
    bool anyPaused(CTestingForceView* v) {
        for (int id : v->Lists())
            if (CTstForcedControlList* l = id >= 0 ? v->Core().FindList(id) : nullptr; l && l->IsPaused()) return true;
        return false;
    }
    void selectAttr(QComboBox* c, int attr) { ASSERT_TRUE(SelectComboData(c, attr)) << attr; }
    // The active page shows the node's values (its first scan may not have reached it yet), as the
    // user sees them before choosing.
    void showNodeValues(CTestingForceView* v) {
        v->OnRefresh();
        v->ActivePage()->Redisplay();
    }
    // The first indoor unit's page, showing the node's values; null when the window did not open.
    CTestingForcePageIU* openIndoorPage() {
        CTestingForceView* view = open();
        if (!view) return nullptr;
        view->Sheet()->setCurrentIndex(1);
        auto* iu = dynamic_cast<CTestingForcePageIU*>(view->Page(1));
        if (iu) showNodeValues(view);
        return iu;
    }
};

class ProtectedForcedControls : public ForcedControls {
protected:
    ProtectedForcedControls() : ForcedControls("pelta_protected") {}
};

TEST(TestWindowPanes, IntervalAndWaitTexts) {
    struct Case {
        int value;
        const char* interval;
        const char* wait;
    } cases[] = {{-1, "", ""}, {0, "", "Wait 0 secs"}, {1, "Interval 1 sec", "Wait 1 sec"}, {5, "Interval 5 secs", "Wait 5 secs"}};
    for (const Case& c : cases) {
        EXPECT_EQ(mtst::IntervalText(c.value), c.interval) << c.value;
        EXPECT_EQ(mtst::WaitText(c.value), c.wait) << c.value;
    }
}

// A window narrower than its tabs scrolls through them; no unit name is cut.
TEST(TestWindowPanes, TabsKeepWholeNamesAndScrollWhenNarrow) {
    QWidget view;
    auto* sheet = new CTestingPropertySheet(&view);
    for (const char* name :
         {"General", "ORVU 19 A", "SLOT3A:Tarvex plug-in", "SLOT16:OU1B PolviVantor", "SLOT17:ZentriVantor"})
        sheet->addTab(new QWidget, QString::fromLatin1(name));
    sheet->resize(260, 200);
    view.resize(260, 200);
    view.show();
    QTabBar* bar = sheet->tabBar();
    EXPECT_TRUE(bar->usesScrollButtons());
    EXPECT_EQ(bar->elideMode(), Qt::ElideNone);
    const QFontMetrics fm(bar->font());
    for (int i = 0; i < bar->count(); ++i)
        EXPECT_GE(bar->tabRect(i).width(), fm.horizontalAdvance(bar->tabText(i)))
            << bar->tabText(i).toStdString();
    // The tabs run past the window: there is something to scroll to.
    EXPECT_GT(bar->tabRect(bar->count() - 1).right(), sheet->width());
}

TEST(TestWindowPanes, ADocumentWithoutAViewLetsEverythingGo) {
    CTestingDoc doc;
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(doc.SendPendingChanges());
    EXPECT_FALSE(doc.HasPendingChanges());
}

TEST_F(ForcedControls, TheMaintenanceCommandOpensAPagePerUnitAndTheFrameShowsItsPanes) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(frame().Query(32123).enabled());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> t = tabs(view);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0], "General");
    EXPECT_EQ(t[1], "ORVU 19 A");
    EXPECT_EQ(t[2], "SLOT3A:Tarvex plug-in");
    EXPECT_NE(t[3].find(":ZentriVantor"), std::string::npos) << t[3];
    EXPECT_EQ(view->Core().GetActiveList(), view->Lists()[0]);

    CTestingChildWnd* f = frameOf(kForcedControlsWindow);
    ASSERT_NE(f, nullptr);
    const auto now = std::exchange(CTestingChildWnd::Now(), [] { return std::time_t(86400 * 365); });
    // Nothing read yet says so; a read shows its time.
    f->ShowReadTime(0);
    EXPECT_EQ(f->PaneText(0), "Not read");
    // A read of this second shows its time; tried again when the second turned while it was shown.
    for (int i = 0; i < 5; ++i) {
        const std::int64_t read = mtst::CTstScanner::NowSeconds();
        f->ShowReadTime(read);
        if (mtst::CTstScanner::NowSeconds() == read) break;
    }
    EXPECT_EQ(f->PaneText(0), mtst::ReadTimeText(86400 * 365));
    f->OnTimer();
    EXPECT_EQ(f->PaneText(1), "Interval 60 secs");
    CTestingChildWnd::Now() = now;
}

// The help page speaks of every page's own controls, as they are labelled.
TEST_F(ForcedControls, TheHelpPageNamesEveryPagesControls) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < view->Sheet()->count(); ++i) {
        view->Sheet()->setCurrentIndex(i);
        EXPECT_EQ(tesktest::controlsTheHelpLeavesOut(*view->Sheet()->widget(i), "forced-controls.html"),
                  std::vector<std::string>{})
            << view->Sheet()->tabText(i).toStdString();
    }
}

TEST_F(ForcedControls, TheTimerNeverReadsTheNodeOnTheUIThread) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingChildWnd* f = frameOf(kForcedControlsWindow);
    // No active list at all: the ticks still read nothing.
    view->Core().SetActiveList(-1);
    log.clear();
    for (int i = 0; i < 20; ++i) f->OnTimer();
    for (const auto& e : log.entries()) EXPECT_NE(e.thread, std::this_thread::get_id()) << e.text;
    EXPECT_EQ(f->PaneText(2), "Wait 0 secs");
    EXPECT_EQ(f->PaneText(1), "");
}

TEST_F(ForcedControls, AScanReadsTheControlTimeoutOnItsThreadAndTheTickShowsIt) {
    ASSERT_TRUE(connect());
    link.node().setValue("k:6,1,2,1,0", "240", static_cast<int>(app->GetNodePtr()->GetFeNumber()));
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    CTstForcedControlList* list = view->Core().FindList(view->Lists()[0]);
    const int before = list->GetScanCount();
    // The bound only ends a hang: two scans can take long on a loaded machine.
    for (int i = 0; i < 30000 && list->GetScanCount() < before + 2; ++i) QThread::msleep(2);
    frameOf(kForcedControlsWindow)->OnTimer();
    auto* bar = dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(frameOf(kForcedControlsWindow)->GetDlgBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetTimeout(), 240);
}

TEST_F(ForcedControls, ARateSetInOneTestWindowReachesTheOthersButNotTheLoopbacks) {
    ASSERT_TRUE(connect());
    CTestingForceView* force = open();
    ASSERT_NE(force, nullptr);
    frame().Execute(32122);
    auto* loops = dynamic_cast<CTstLoopbackView*>(frame().GetViewSlot(15));
    ASSERT_NE(loops, nullptr);
    app->GetRegistryInfo()->m_nForcedControlsRefresh = 120;
    frame().SyncForcedControlsRate();
    EXPECT_EQ(force->GetActiveScanInterval(), 120);
    EXPECT_EQ(frameOf(kForcedControlsWindow)->PaneText(1), "Interval 120 secs");
    EXPECT_EQ(loops->GetActiveScanInterval(), 60);
}

class OutdoorPlaces : public ProtectedForcedControls, public ::testing::WithParamInterface<bool> {};

// The OU3A hangs on the plug-in unit in slot 3A; an OU1B, when there is one, takes its place.
TEST_P(OutdoorPlaces, PlaceThreeHoldsTheOU1BWhenThereIsOneElseTheOU3A) {
    const bool withOU1B = GetParam();
    Units units = {{"1", 1, 1, "ORVU 19", "OVU190003 C2", true, true},
                   {"13", 2, 7, "TV", "SRK700001 A1", true, true},
                   {"131", 4, 3, "ZentriVantor", "ZVR300102 B0", true, true},
                   {"16", 3, 3, "ZentriVantor", "ZVR300102 B0", true, true},
                   {"2", 5, 1, "ORVU 19", "OVU190003 C2", true, true}};
    if (withOU1B) units.push_back({"26", 6, 3, "ZentriVantor", "ZVR300102 B0", true, true});
    link.node().setUnits(units);
    familytest::KnownVersions(link.node());
    ASSERT_TRUE(connectAsIs());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    const unsigned expected = withOU1B ? 6u : 4u;
    ASSERT_NE(view->Page(7), nullptr);
    EXPECT_EQ(view->Page(7)->GetUnit(), expected);
    std::string slot;
    app->GetNodePtr()->FindFe(expected)->GetFeSlotname(slot);
    EXPECT_EQ(view->Page(7)->Title(), slot + ":ZentriVantor");
    // One tab per outdoor place, and the displaced page went with the window's ownership.
    int radioTabs = 0;
    for (const std::string& t : tabs(view)) radioTabs += t.find(":ZentriVantor") != std::string::npos;
    EXPECT_EQ(radioTabs, 2);
    int pagesOfUnit4 = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* p = dynamic_cast<CTestingForcePageZVP*>(w); p && p->GetUnit() == 4u) ++pagesOfUnit4;
    EXPECT_EQ(pagesOfUnit4, withOU1B ? 0 : 1);
    EXPECT_EQ(view->Sheet()->indexOf(view->Page(7)) >= 0, true);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutdoorPlaces, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "WithOU1B" : "WithoutOU1B"; });

TEST_F(ForcedControls, AnUnprotectedNodeOffersOnlyNormalState) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    auto* gen = dynamic_cast<CTestingForcePageGen*>(view->Page(0));
    ASSERT_NE(gen, nullptr);
    ASSERT_EQ(gen->Rx()->count(), 1);
    EXPECT_EQ(gen->Rx()->itemText(0), "Normal state");
    EXPECT_FALSE(gen->Rx()->isEnabled());
    EXPECT_FALSE(gen->Tx()->isEnabled());
    EXPECT_FALSE(gen->ActiveIU()->isEnabled());
    // The node's answer shows: the receiver in normal state.
    view->OnRefresh();
    gen->Redisplay();
    EXPECT_EQ(gen->Rx()->currentText().toStdString(), "Normal state");
}

TEST_F(ProtectedForcedControls, A2Plus2NodeNamesTheUnitsAndDiversityLeavesNoTx) {
    struct Case {
        const char* method;
        bool txUsed;
    } cases[] = {{"1", true}, {"2", false}, {"3", false}};
    familytest::PeltaLayout(link.node(), true);
    familytest::KnownVersions(link.node());
    ASSERT_TRUE(connectAsIs());
    for (const Case& c : cases) {
        familytest::SetOperation(*app->GetNodePtr(), 1043, std::atoi(c.method));
        CTestingForcePageGen page(app->GetModel(), app->GetNodePtr(), false);
        EXPECT_EQ(page.IsTxUsed(), c.txUsed) << c.method;
    }
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    auto* gen = dynamic_cast<CTestingForcePageGen*>(view->Page(0));
    std::vector<std::string> rx;
    for (int i = 0; i < gen->Rx()->count(); ++i) rx.push_back(gen->Rx()->itemText(i).toStdString());
    unsigned mode = 0;
    app->GetNodePtr()->QueryOperatingMode(mode);
    if (mode == 2) {
        EXPECT_EQ(rx, (std::vector<std::string>{"Normal state", "OU1A", "OU1B"}));
        EXPECT_TRUE(gen->ActiveIU()->isEnabled());
    }
}

TEST_F(ProtectedForcedControls, AMissingOU1AStopsTheSendBeforeAnythingGoesOut) {
    link.node().setUnits({{"1", 1, 1, "ORVU 19", "OVU190003 C2", true, true},
                          {"2", 5, 1, "ORVU 19", "OVU190003 C2", true, true},
                          {"26", 6, 3, "ZentriVantor", "ZVR300102 B0", true, true},
                          {"27", 7, 3, "ZentriVantor", "ZVR300102 B0", true, true}});
    familytest::KnownVersions(link.node());
    ASSERT_TRUE(connectAsIs());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    auto* gen = dynamic_cast<CTestingForcePageGen*>(view->Page(0));
    if (gen->Rx()->findData(2) < 0) gen->Rx()->addItem("OU1A", 2);  // an operating mode that offers it
    view->Sheet()->setCurrentIndex(1);
    selectAttr(gen->Rx(), 2);
    // A changed control timeout must not go out ahead of a page that cannot be sent.
    CCfgObject* timeout = app->GetNodePtr()->SeekCfgObject(app->GetNodePtr()->GetFeNumber(), kControlTimeoutItem,
                                                           CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(timeout, nullptr);
    timeout->SetValueFromString("240");
    timeout->SetAsModified();
    const std::size_t before = link.node().received().size();
    ui.answerMessage(fw::IdOk);
    EXPECT_EQ(view->SendChanges(false), RESULT_PAGE_INVALID);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text,
              "You attempted to use outdoor unit 1A, but it is not present in the network element.");
    EXPECT_EQ(view->ActivePage(), view->Page(0));
    const std::vector<std::string> received = link.node().received();
    for (std::size_t i = before; i < received.size(); ++i) {
        const std::string& c = received[i];
        EXPECT_TRUE(c.back() == '0' || c.rfind("k:", 0) != 0) << c;
    }
    EXPECT_FALSE(anyPaused(view));
}

TEST_F(ForcedControls, ASentLedGoesOutOffTheUIThreadAndTheNodeEndsItOnTimeOut) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    // Sleeps move the fake clock on: a long control timeout keeps the control until the test ends it.
    link.node().setValue("k:6,1,2,1,0", "10000000", 1);
    view->Sheet()->setCurrentIndex(1);
    auto* iu = dynamic_cast<CTestingForcePageIU*>(view->Page(1));
    ASSERT_TRUE(iu->IsInitialised());
    showNodeValues(view);
    auto* led = iu->findChildren<QComboBox*>()[0];
    ASSERT_GE(led->count(), 2);
    selectAttr(led, led->itemData(1).toInt());
    EXPECT_TRUE(view->IsAnyPageModified());
    EXPECT_TRUE(frame().Query(32092).enabled());
    log.clear();
    EXPECT_GE(view->SendChanges(false), 0);
    EXPECT_FALSE(anyPaused(view));
    std::size_t writes = 0;
    for (const auto& e : log.entries())
        if (e.text.find("k:5,5,1,200,2,") != std::string::npos) {
            ++writes;
            EXPECT_NE(e.thread, std::this_thread::get_id());
        }
    EXPECT_GE(writes, 1u);
    CCfgList* item = dynamic_cast<CCfgList*>(
        app->GetNodePtr()->SeekCfgObject(1, 1222, mtst::Param(1), CFG_NO_PARAM));
    ASSERT_NE(item, nullptr);
    // The node's control timeout ends the control. (Scan-thread sleeps move the auto-advancing
    // clock, so how long the control lasts before that is not checked here.)
    clock->clock().advance(base::Millis(10000001000LL));
    view->OnRefresh();
    EXPECT_EQ(item->GetFenkAttr(), 1);
    EXPECT_FALSE(anyPaused(view));
}

TEST_F(ForcedControls, ASendWithNothingChangedLeavesTheListsRunning) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->IsAnyPageModified());
    view->SendChanges(false);
    EXPECT_FALSE(anyPaused(view));
    EXPECT_TRUE(view->SendBeforeClose(true));
    EXPECT_FALSE(anyPaused(view));
}

TEST_F(ForcedControls, TheEnginesEndReleasesPausedLists) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    PauseLists(view->Core(), {view->Lists().begin(), view->Lists().end()}, true);
    ASSERT_TRUE(anyPaused(view));
    view->Engine().GetNotificationWindow()->post(CTstCore::Message(), CTstCore::kDone, 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(anyPaused(view));
}

TEST_F(ForcedControls, AnItemAScanChangedUnderItsPageIsNoChangeToSend) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    view->Sheet()->setCurrentIndex(1);
    auto* iu = dynamic_cast<CTestingForcePageIU*>(view->Page(1));
    ASSERT_TRUE(iu->IsInitialised());
    auto* led = iu->findChildren<QComboBox*>()[0];
    ASSERT_GE(led->count(), 2);
    CCfgList* item = dynamic_cast<CCfgList*>(app->GetNodePtr()->SeekCfgObject(1, 1222, mtst::Param(1), CFG_NO_PARAM));
    ASSERT_NE(item, nullptr);
    PauseLists(view->Core(), {view->Lists()[1]}, true);
    {
        // What a scan does before the page hears of it: the item takes another value.
        mtst::ModelLock hold(app->GetModel());
        item->SetFenkAttr(led->itemData(led->currentIndex() == 1 ? 0 : 1).toInt());
        CfgItemMarks::ClearEdit(*item);
        item->Save();
    }
    EXPECT_FALSE(view->IsAnyPageModified());
    const std::size_t before = sent("k:5,5,1,200,");
    view->SendChanges(false);
    EXPECT_EQ(sent("k:5,5,1,200,"), before);
    EXPECT_FALSE(item->IsModified());
    EXPECT_FALSE(anyPaused(view));
}

// A control whose read the node refused shows no choice; the one the user then makes goes out as
// shown, even where the model still held that value from an earlier read: the node may hold another.
// Rows: Tarvex 1's LED (a list) and the PRBSF generator (a selector with parameters).
TEST_F(ForcedControls, AChoiceOnAControlNotReadIsSentEvenWhereTheModelHeldIt) {
    struct Row {
        const char* name;
        const char* key;        // the item's read, on the indoor unit
        const char* initial;    // the node's value when first read; null: the node's own
        const char* meanwhile;  // set by another manager while not read; null: the LED's other choice
    } rows[] = {{"Led", "k:5,5,1,200,2,0", nullptr, nullptr},
                {"PrbsfGenerator", "k:5,5,10,200,1,0", "99 -1 -1", "12 1 3"}};
    ASSERT_TRUE(connect());
    for (const Row& r : rows)
        if (r.initial) link.node().setValue(r.key, r.initial, 1);
    app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;  // only the test's reads
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    view->Sheet()->setCurrentIndex(1);
    auto* iu = dynamic_cast<CTestingForcePageIU*>(view->Page(1));
    ASSERT_NE(iu, nullptr);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        showNodeValues(view);
        QComboBox* box = r.initial ? iu->Prbsf(1).type : iu->findChildren<QComboBox*>()[0];
        ASSERT_GE(box->count(), 2);
        const int shown = box->currentData().toInt();
        const std::string other =
            r.meanwhile ? r.meanwhile : std::to_string(box->itemData(box->currentIndex() == 1 ? 2 : 1).toInt());
        // The node refuses the control's read, and meanwhile another manager changed it.
        link.node().injectFault(r.key, sim::Fault::RefuseIllegal);
        view->OnRefresh();
        view->ActivePage()->Redisplay();
        link.node().clearFaults();
        EXPECT_LT(box->currentIndex(), 0);
        link.node().setValue(r.key, other, 1);
        // The user chooses what the page showed before the refused read.
        selectAttr(box, shown);
        EXPECT_TRUE(view->IsAnyPageModified());
        link.node().clearReceived();
        EXPECT_GE(view->SendChanges(false), 0);
        const std::string key = r.key;
        EXPECT_EQ(sent(key.substr(0, key.find("200,") + 4)), 1u);
        EXPECT_EQ(link.node().value(r.key, 1).value_or("").substr(0, std::to_string(shown).size()),
                  std::to_string(shown));
        EXPECT_FALSE(view->IsAnyPageModified());
    }
}

TEST_F(ForcedControls, ARefusedControlIsListedAndTheWindowStays) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    view->Sheet()->setCurrentIndex(1);
    showNodeValues(view);
    auto* led = view->Page(1)->findChildren<QComboBox*>()[0];
    selectAttr(led, led->itemData(1).toInt());
    link.node().setValue("sim:controls.refuse", "1");
    int shown = 0, rows = 0;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        ++shown;
        rows = d.GetRowCount();
        d.reject();
    });
    EXPECT_FALSE(view->SendBeforeClose(false));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(anyPaused(view));
}

TEST_F(ForcedControls, APlugInWithoutSubBlockFourShowsOnlyTarvexThree) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    auto* plugin = dynamic_cast<CTestingForcePageSarko*>(view->Page(3));
    ASSERT_NE(plugin, nullptr);
    view->Sheet()->setCurrentWidget(plugin);
    const bool has4 = app->GetNodePtr()->FindFe(plugin->GetUnit())->FindSb(4) != nullptr;
    EXPECT_EQ(plugin->HasTarvex4(), has4);
    const auto groups = plugin->findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[1]->isVisibleTo(plugin), has4);
    // A unit of the same kind without sub-block 4.
    CTestingForcePageSarko bare(app->GetModel(), app->GetNodePtr(), false);
    bare.SetUnit(4242);
    bare.SetList(&view->Core(), -1);
    bare.Activate();
    EXPECT_FALSE(bare.HasTarvex4());
    EXPECT_FALSE(bare.findChildren<QGroupBox*>()[1]->isVisibleTo(&bare));
}

TEST_F(ForcedControls, A2MInterfaceWithoutPlugInsShowsEmptyListAndStoresNothing) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    view->Sheet()->setCurrentIndex(1);
    // Items hold the node's values before the value is taken: a first scan still under way would
    // otherwise change it between the two reads.
    showNodeValues(view);
    auto* iu = dynamic_cast<CTestingForcePageIU*>(view->Page(1));
    CTstPrbsChannel& det = iu->Prbs2(0);
    ASSERT_NE(det.item, nullptr);
    selectAttr(det.type, 1);
    iu->FillChannels(det);
    ASSERT_EQ(det.channel->count(), 1);
    EXPECT_EQ(det.channel->itemText(0), "Empty list");
    EXPECT_FALSE(det.realEntries);
    const int before = det.item->GetFenkAttr();
    iu->Apply();
    EXPECT_EQ(det.item->GetFenkAttr(), before);
    EXPECT_FALSE(det.item->IsModified());
}

// A PRBS generator, detector or polynomial setting the node holds that the item's list does not know is
// shown as the node's own with its raw value, never as "None" or as no value; a Send with nothing changed writes
// nothing (the node's whole state stays), and a choice the user makes still goes out.
TEST_F(ForcedControls, APrbsSettingTheListDoesNotKnowIsShownAsTheNodesOwnAndNeverSent) {
    struct Row {
        const char* key;  // the item's read, on the indoor unit
        const char* node;
        bool prbsf;
        int index;  // detector 0, generator 1
        const char* shown;
    } rows[] = {
        {"k:5,5,9,200,2,0", "7 1 20", false, 0, "Unknown (7 1 20)"},
        {"k:5,5,9,200,1,0", "5", false, 1, "Unknown (5)"},
        {"k:5,5,10,200,2,0", "9 -1 -1", true, 0, "Unknown (9)"},
        {"k:5,5,10,200,1,0", "12 1 3", true, 1, "Unknown (12 1 3)"},
    };
    ASSERT_TRUE(connect());
    for (const Row& r : rows) link.node().setValue(r.key, r.node, 1);
    // And a list's: the PRBS2 polynomial.
    link.node().setValue("k:5,5,9,200,3,0", "5", 1);
    app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;  // only the test's reads
    CTestingForcePageIU* iu = openIndoorPage();
    ASSERT_NE(iu, nullptr);
    CTestingForceView* view = dynamic_cast<CTestingForceView*>(frame().GetViewSlot(kForcedControlsWindow));
    auto boxOf = [&](const Row& r) -> CTstPrbsChannel& { return r.prbsf ? iu->Prbsf(r.index) : iu->Prbs2(r.index); };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        ASSERT_NE(boxOf(r).item, nullptr);
        EXPECT_EQ(boxOf(r).type->currentText().toStdString(),
                  std::string(r.shown) + " (the node's setting; this unit does not offer it)");
    }
    EXPECT_EQ(iu->ItemCombo(4).combo->currentText().toStdString(),
              "Unknown (5) (the node's setting; this unit does not offer it)");
    EXPECT_FALSE(view->IsAnyPageModified());
    const auto before = link.node().allValues();
    link.node().clearReceived();
    EXPECT_GE(view->SendChanges(false), 0);
    for (const std::string& sent : link.node().received())
        EXPECT_TRUE(sent.rfind("k:5,5,9,", 0) != 0 && sent.rfind("k:5,5,10,", 0) != 0) << "written: " << sent;
    EXPECT_EQ(link.node().allValues(), before);

    // The PRBSF generator's "None" chosen goes out.
    selectAttr(iu->Prbsf(1).type, 99);
    EXPECT_TRUE(view->IsAnyPageModified());
    EXPECT_GE(view->SendChanges(false), 0);
    EXPECT_EQ(link.node().value("k:5,5,10,200,1,0", 1).value_or(""), "99");
}

// A control whose send got no answer stays to send; the user goes back to what the page showed before
// it and sends: that choice goes out, never the unanswered one again, and the node ends where it began.
TEST_F(ForcedControls, GoingBackAfterAnUnansweredSendSendsTheChoiceMadeLast) {
    struct Row {
        const char* name;
        const char* key;      // the item's read, on the indoor unit
        const char* initial;  // the node's value before
        bool prbsf;           // a PRBSF selector, else PRBS2 (generator, its channel)
        int index;            // detector 0, generator 1
        int forced;           // PRBSF: the choice sent unanswered; PRBS2: the channel's place in its list
    } rows[] = {
        {"PrbsfGenerator", "k:5,5,10,200,1,0", "99", true, 1, 2},
        {"PrbsfDetector", "k:5,5,10,200,2,0", "99", true, 0, 1},
        {"Prbs2Generator", "k:5,5,9,200,1,0", "2 20 20", false, 1, 0},
    };
    ASSERT_TRUE(connect());
    for (int unit : {0, 1}) link.node().setValue("k:6,1,2,1,0", "10000000", unit);  // no timeout in the test
    for (const Row& r : rows) link.node().setValue(r.key, r.initial, 1);
    app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;  // only the test's reads
    CTestingForcePageIU* iu = openIndoorPage();
    ASSERT_NE(iu, nullptr);
    CTestingForceView* view = dynamic_cast<CTestingForceView*>(frame().GetViewSlot(kForcedControlsWindow));
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> results([&](CPrgsResultDlg& d) {
        ++listed;
        d.reject();
    });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CTstPrbsChannel& p = r.prbsf ? iu->Prbsf(r.index) : iu->Prbs2(r.index);
        ASSERT_NE(p.item, nullptr);
        const std::string before = link.node().value(r.key, 1).value_or("");
        const int shownType = p.type->currentData().toInt();
        const int shownChannel = r.prbsf ? 0 : p.channel->currentData().toInt();
        if (r.prbsf) {
            selectAttr(p.type, r.forced);
        } else {
            ASSERT_TRUE(p.realEntries);
            ASSERT_GE(p.channel->count(), 2);
            p.channel->setCurrentIndex(p.channel->currentIndex() == r.forced ? r.forced + 1 : r.forced);
        }
        ASSERT_TRUE(view->IsAnyPageModified());
        // The node takes the choice and its answer is lost.
        const std::string key = r.key;
        const std::string write = key.substr(0, key.size() - 1);
        link.node().injectFault(write, sim::Fault::AnswerLost);
        listed = 0;
        EXPECT_LT(view->SendChanges(false), 0);
        link.node().clearFaults();
        EXPECT_EQ(listed, 1);
        ASSERT_NE(link.node().value(r.key, 1).value_or(""), before);
        // Back to what the page showed before.
        selectAttr(p.type, shownType);
        if (!r.prbsf) selectAttr(p.channel, shownChannel);
        link.node().clearReceived();
        EXPECT_GE(view->SendChanges(false), 0);
        std::vector<std::string> writes;
        for (const std::string& c : link.node().received())
            if (c.rfind(write, 0) == 0 && c != key) writes.push_back(c);
        EXPECT_EQ(writes.size(), 1u) << ::testing::PrintToString(writes);
        EXPECT_EQ(link.node().value(r.key, 1).value_or(""), before);
        EXPECT_EQ(p.type->currentData().toInt(), shownType);
        EXPECT_FALSE(view->IsAnyPageModified());
    }
}

TEST_F(ForcedControls, HelpOnAPageGoesToTheView) {
    ASSERT_TRUE(connect());
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    static int shown = 0;
    shown = 0;
    fw::setHelpHandler([](unsigned) { ++shown; });
    EXPECT_TRUE(view->Sheet()->OnHelpInfo());
    EXPECT_EQ(shown, 1);
    fw::setHelpHandler(nullptr);
    CTestingPropertySheet orphan(nullptr);
    EXPECT_TRUE(orphan.OnHelpInfo());
}

}  // namespace

namespace {

TEST_F(ForcedControls, RefreshShowsWhatTheNodeReportsAndWhenItWasRead) {
    ASSERT_TRUE(connect());
    app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;  // only the test's reads
    // The window takes a read time of 0 for never read: the fake clock, which starts at 0 and may
    // still be there after the connect, is moved a minute on first.
    clock->clock().advance(base::Millis(60000));
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    view->Sheet()->setCurrentIndex(1);
    view->OnRefresh();
    const std::int64_t first = view->GetActiveLastScanTime();
    EXPECT_NE(first, 0);
    QComboBox* led = view->Page(1)->findChildren<QComboBox*>()[0];
    ASSERT_GE(led->count(), 2);
    const int forced = led->itemData(led->currentIndex() == 1 ? 2 : 1).toInt();
    // The node's LED changed (another manager forced it) a while after the first read.
    link.node().setValue("k:5,5,1,200,2,0", std::to_string(forced), 1);
    clock->clock().advance(base::Millis(100000));
    view->OnRefresh();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(led->currentData().toInt(), forced);
    EXPECT_GE(view->GetActiveLastScanTime(), first + 100);
}

// Closing the window after it forced a control: only the controls this window sent into a forced state
// and the node still reports forced are named, with the offer of their normal state.
struct CloseCase {
    const char* name;
    bool force;    // the window sends Tarvex 1's LED "On"
    bool release;  // and then sends it back to "Normal state"
    int answer;    // to the closing question
    bool refuse;   // the node refuses controls when the question is answered
    bool asked;
    bool closes;
    const char* ledAfter;  // the node's LED when the close is over
};

class ClosingForcedControls : public ForcedControls, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingForcedControls, OnlyWhatThisWindowLeftForcedIsNamedAndOffered) {
    const CloseCase c = GetParam();
    ASSERT_TRUE(connect());
    for (int unit : {0, 1}) link.node().setValue("k:6,1,2,1,0", "10000000", unit);  // no timeout in the test
    // Another manager forced Tarvex 2's LED: not this window's doing.
    link.node().setValue("k:5,5,2,200,2,0", "2", 1);
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    view->Sheet()->setCurrentIndex(1);
    showNodeValues(view);
    QComboBox* led = view->Page(1)->findChildren<QComboBox*>()[0];
    ASSERT_EQ(led->currentData().toInt(), 1);
    // Taken now: a closed window's page is gone.
    const std::string pageTitle = view->Page(1)->Title();
    auto sendLed = [&](int attr) {
        selectAttr(led, attr);
        ASSERT_GE(view->SendChanges(false), 0);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(link.node().value("k:5,5,1,200,2,0", 1).value_or(""), std::to_string(attr));
    };
    if (c.force) sendLed(2);
    if (c.release) sendLed(1);
    if (c.refuse) link.node().setValue("sim:controls.refuse", "1");
    ui.clear();
    if (c.asked) ui.answerMessage(c.answer);
    std::vector<std::string> reasons;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            reasons.push_back(d.List()->topLevelItem(i)->text(2).toStdString());
        d.reject();
    });
    const std::size_t mark = link.node().received().size();
    CTestingChildWnd* window = frameOf(kForcedControlsWindow);
    ASSERT_NE(window, nullptr);
    window->close();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(frame().GetDocumentSlot(kForcedControlsWindow) == nullptr, c.closes);
    EXPECT_EQ(link.node().value("k:5,5,1,200,2,0", 1).value_or(""), c.ledAfter);
    EXPECT_EQ(link.node().value("k:5,5,2,200,2,0", 1).value_or(""), "2");
    std::size_t writes = 0;
    const std::vector<std::string> all = link.node().received();
    for (std::size_t i = mark; i < all.size(); ++i)
        writes += all[i].rfind("k:5,5,", 0) == 0 && all[i].back() != '0';
    EXPECT_EQ(writes, c.answer == fw::IdYes && c.asked ? 1u : 0u);
    if (!c.asked) {
        EXPECT_TRUE(ui.messages().empty());
        return;
    }
    ASSERT_FALSE(ui.messages().empty());
    const std::string& text = ui.messages()[0].text;
    EXPECT_NE(text.find("The node keeps these controls forced"), std::string::npos) << text;
    // The named controls: the lines between the heading and the question.
    std::vector<std::string> named;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty()) named.push_back(line);
    EXPECT_EQ(named, std::vector<std::string>{pageTitle + ": Tarvex 1 LED"}) << text;
    EXPECT_NE(text.find("Return them to the normal state now?"), std::string::npos) << text;
    if (c.refuse) {
        // The node's reason for the refusal.
        EXPECT_EQ(reasons, std::vector<std::string>{"functional error"});
    } else {
        EXPECT_TRUE(reasons.empty());
    }
}

// The node falls silent after the window forced a control, while the window's scans read it.
// Closing the window and answering Yes to the release: the release still goes out, and as the
// node never answers it, the failure is listed with its reason and the window stays open, the
// control still forced. Real time, with a short give-up: the test is about what the window does once
// the link gives up, not how long it waits.
class ClosingForcedControlsOnASilentNode : public ForcedControls {
protected:
    ClosingForcedControlsOnASilentNode() : ForcedControls("pelta_single", false) {}
    void SetUp() override {
        ForcedControls::SetUp();
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = link.nodeName() + ",TIME=500,RETRY=1";
            return true;
        });
    }
};

TEST_F(ClosingForcedControlsOnASilentNode, AnUnansweredReleaseIsReportedAndTheWindowStays) {
    ASSERT_TRUE(connect());
    for (int unit : {0, 1}) link.node().setValue("k:6,1,2,1,0", "10000000", unit);  // no timeout in the test
    // Scans back to back, so one is under way when the node falls silent.
    app->GetRegistryInfo()->m_nForcedControlsRefresh = 0;
    CTestingForceView* view = open();
    ASSERT_NE(view, nullptr);
    view->Sheet()->setCurrentIndex(1);
    showNodeValues(view);
    QComboBox* led = view->Page(1)->findChildren<QComboBox*>()[0];
    selectAttr(led, 2);
    ASSERT_GE(view->SendChanges(false), 0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(link.node().value("k:5,5,1,200,2,0", 1).value_or(""), "2");
    link.node().injectFault("*", sim::Fault::Silence);
    const std::size_t mark = link.node().received().size();
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         link.node().received().size() == mark && std::chrono::steady_clock::now() < end;)
        QThread::msleep(2);
    ASSERT_GT(link.node().received().size(), mark);
    ui.clear();
    ui.answerMessage(fw::IdYes);
    std::vector<std::string> reasons;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            reasons.push_back(d.List()->topLevelItem(i)->text(2).toStdString());
        d.reject();
    });
    CTestingChildWnd* window = frameOf(kForcedControlsWindow);
    ASSERT_NE(window, nullptr);
    window->close();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_NE(ui.messages()[0].text.find("Return them to the normal state now?"), std::string::npos);
    // The release went out and got no answer: listed, the window open, the control still forced.
    bool releaseSent = false;
    const std::vector<std::string> all = link.node().received();
    for (std::size_t i = mark; i < all.size(); ++i)
        releaseSent = releaseSent || (all[i].rfind("k:5,5,1,200,2,", 0) == 0 && all[i].back() != '0');
    EXPECT_TRUE(releaseSent);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("did not confirm"), std::string::npos) << reasons[0];
    EXPECT_NE(frame().GetDocumentSlot(kForcedControlsWindow), nullptr);
    link.node().clearFaults();
    EXPECT_EQ(link.node().value("k:5,5,1,200,2,0", 1).value_or(""), "2");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingForcedControls,
    ::testing::Values(CloseCase{"NothingForcedHere", false, false, fw::IdYes, false, false, true, "1"},
                      CloseCase{"ForcedAndReleased", true, true, fw::IdYes, false, false, true, "1"},
                      CloseCase{"LeftForced", true, false, fw::IdNo, false, true, true, "2"},
                      CloseCase{"ReturnedToNormal", true, false, fw::IdYes, false, true, true, "1"},
                      CloseCase{"ReleaseRefused", true, false, fw::IdYes, true, true, false, "2"},
                      CloseCase{"CancelKeepsTheWindow", true, false, fw::IdCancel, false, true, false, "2"}),
    [](const ::testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

}  // namespace
