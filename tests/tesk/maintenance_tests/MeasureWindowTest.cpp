#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <algorithm>
#include <filesystem>

#include "CfgItems/CfgIntInt.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/MeasureWindow.h"
#include "shell/app/RegistryInfo.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/HelpAsked.h"
#include "tesk/ModalWatch.h"

namespace {

class MeasureWindow : public tesktest::ConnectFlow {
protected:
    explicit MeasureWindow(const char* profile = "pelta_protected") : ConnectFlow(profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
    CTestingMeasureView* open(bool sideB = true) {
        familytest::PeltaLayout(link.node(), sideB);
        familytest::KnownVersions(link.node());
        if (!start() || !connection().Connect() || !app->GetNodePtr()) return nullptr;
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        app->GetMainFrame()->Execute(32124);
        return dynamic_cast<CTestingMeasureView*>(app->GetMainFrame()->GetViewSlot(kMeasurementInterfaceWindow));
    }
    std::vector<int> sourcesOf(CTestingMeasInterfacePage* p, int type) {
        EXPECT_TRUE(SelectComboData(p->Signal(), type));
        p->OnSignalChanged();
        std::vector<int> sbs;
        for (int i = 0; i < p->Channel()->count(); ++i) sbs.push_back(p->Channel()->itemData(i).toInt() % 65536);
        return sbs;
    }
};

TEST_F(MeasureWindow, TwoMPrbsHidesTheChannelAndStoresNoChannel) {
    CTestingMeasureView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingMeasInterfacePage* a = view->Page(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->Item(), nullptr);
    ASSERT_TRUE(SelectComboData(a->Signal(), 3));
    a->OnSignalChanged();
    EXPECT_FALSE(a->ChannelGroup()->isVisibleTo(a));
    EXPECT_TRUE(a->IsModified());
    a->Apply();
    EXPECT_EQ(a->Item()->GetFenkAttr(), 3);
    EXPECT_EQ(a->Item()->GetValue1(), -1);
    EXPECT_EQ(a->Item()->GetValue2(), -1);
}

TEST_F(MeasureWindow, ATwoMInterfaceWithoutPlugInsStoresNothing) {
    CTestingMeasureView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingMeasInterfacePage* a = view->Page(0);
    EXPECT_TRUE(sourcesOf(a, 1).empty());
    // The empty box says what is missing; the reason is in full beside it and in its tip.
    EXPECT_EQ(a->Channel()->placeholderText().toStdString(), "No 2M interface unit");
    EXPECT_EQ(a->NoChannelReason()->text().toStdString(),
              "No 2M interface unit (4x2M or 16x2M) is installed beside this indoor unit: nothing to choose for "
              "this signal.");
    EXPECT_EQ(a->Channel()->toolTip(), a->NoChannelReason()->text());
    EXPECT_TRUE(a->NoChannelReason()->isVisibleTo(a));
    EXPECT_TRUE(a->NoChannelReason()->wordWrap());
    EXPECT_FALSE(a->IsModified());
    const int before = a->Item()->GetFenkAttr();
    a->Apply();
    EXPECT_EQ(a->Item()->GetFenkAttr(), before);
    EXPECT_FALSE(a->Item()->IsModified());
}

TEST_F(MeasureWindow, ATarvexSignalOffersTheIndoorUnitsTarvexesAndThoseOfItsSlotThreePlugIn) {
    CTestingMeasureView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingMeasInterfacePage* a = view->Page(0);
    CTestingMeasInterfacePage* b = view->Page(1);
    ASSERT_TRUE(a && b);
    view->Sheet()->setCurrentIndex(1);
    int tarvex = -1;
    for (int t : {20, 21, 33, 34})
        if (a->Signal()->findData(t) >= 0) {
            tarvex = t;
            break;
        }
    ASSERT_GE(tarvex, 0);
    // Side A has the plug-in unit in slot 3A (FE 2): its Tarvexes 3 and 4 follow the unit's own.
    CQelFe* plugin = app->GetNodePtr()->FindFe(2u);
    ASSERT_NE(plugin, nullptr);
    std::vector<int> expectA{1 * 65536 + 1, 1 * 65536 + 2};
    for (unsigned sb : {3u, 4u})
        if (plugin->FindSb(sb)) expectA.push_back(2 * 65536 + static_cast<int>(sb));
    ASSERT_GE(expectA.size(), 3u);
    ASSERT_TRUE(SelectComboData(a->Signal(), tarvex));
    a->OnSignalChanged();
    std::vector<int> gotA;
    for (int i = 0; i < a->Channel()->count(); ++i) gotA.push_back(a->Channel()->itemData(i).toInt());
    EXPECT_EQ(gotA, expectA);
    // Side B has no plug-in unit in slot 3B: only the indoor unit's own two.
    ASSERT_TRUE(SelectComboData(b->Signal(), tarvex));
    b->OnSignalChanged();
    std::vector<int> gotB;
    for (int i = 0; i < b->Channel()->count(); ++i) gotB.push_back(b->Channel()->itemData(i).toInt());
    EXPECT_EQ(gotB, (std::vector<int>{5 * 65536 + 1, 5 * 65536 + 2}));
}

// The help page speaks of the page's own controls, with a channel shown and hidden.
TEST_F(MeasureWindow, TheHelpPageNamesThePagesControls) {
    CTestingMeasureView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingMeasInterfacePage* a = view->Page(0);
    ASSERT_NE(a, nullptr);
    int tarvex = -1;
    for (int t : {20, 21, 33, 34})
        if (tarvex < 0 && a->Signal()->findData(t) >= 0) tarvex = t;
    for (int type : {tarvex, 3}) {
        ASSERT_TRUE(SelectComboData(a->Signal(), type));
        a->OnSignalChanged();
        EXPECT_EQ(tesktest::controlsTheHelpLeavesOut(*a, "measurement-interface.html"), std::vector<std::string>{})
            << type;
    }
}

// A signal whose send got no answer stays to send; the user then goes back to the signal the boxes
// showed before: that choice is what goes to the node, not the unanswered one.
TEST_F(MeasureWindow, GoingBackAfterAnUnansweredSendSendsTheSignalChosenLast) {
    link.node().setRights(true);
    CTestingMeasureView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);
    CTestingMeasInterfacePage* a = view->Page(0);
    ASSERT_NE(a, nullptr);
    link.node().setValue("k:5,5,8,200,1,0", "4", 1);  // 2M AIS, not the program's first choice
    view->OnRefresh();
    a->Redisplay();
    ASSERT_EQ(a->Signal()->currentData().toInt(), 4);
    ASSERT_TRUE(SelectComboData(a->Signal(), 3));
    a->OnSignalChanged();
    // The failure is listed, and dismissed.
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> results([&](CPrgsResultDlg& d) {
        ++listed;
        d.reject();
    });
    // The node takes the signal and its answer is lost.
    link.node().injectFault("k:5,5,8,200,1,3", sim::Fault::AnswerLost);
    EXPECT_LT(view->SendChanges(false), 0);
    link.node().clearFaults();
    EXPECT_EQ(listed, 1);
    ASSERT_TRUE(a->IsModified());
    ASSERT_TRUE(SelectComboData(a->Signal(), 4));
    a->OnSignalChanged();
    link.node().clearReceived();
    EXPECT_GE(view->SendChanges(false), 0);
    const auto sent = link.node().received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("k:5,5,8,200,1,4")), 1)
        << ::testing::PrintToString(sent);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("k:5,5,8,200,1,3")), 0);
    EXPECT_EQ(link.node().value("k:5,5,8,200,1,0", 1).value_or(""), "4");
    EXPECT_FALSE(a->IsModified());
}

TEST_F(MeasureWindow, TheSharedRateReachesTheMeasurementWindow) {
    CTestingMeasureView* view = open();
    ASSERT_NE(view, nullptr);
    app->GetMainFrame()->Execute(32123);
    auto* force = dynamic_cast<CTestingForceView*>(app->GetMainFrame()->GetViewSlot(kForcedControlsWindow));
    ASSERT_NE(force, nullptr);
    app->GetRegistryInfo()->m_nForcedControlsRefresh = 300;
    app->GetMainFrame()->SyncTestWindowRates();
    EXPECT_EQ(view->GetActiveScanInterval(), 300);
    EXPECT_EQ(force->GetActiveScanInterval(), 300);
}

}  // namespace

namespace {

class DemoMeasureWindow : public tesktest::ConnectFlow {
protected:
    DemoMeasureWindow() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
};

// The channel the node holds is shown as the node's, also when this unit offers no such channel or
// none at all; it is never hidden, nor shown as the first channel offered, and nothing is sent for it.
TEST_F(DemoMeasureWindow, TheChannelTheNodeHoldsIsShownAsItsOwnWhenTheUnitDoesNotOfferIt) {
    struct Row {
        const char* node;   // the indoor unit's measurement source, in the node's form
        const char* shown;  // what the channel box shows
        bool offered;       // one of the unit's own channels
    } rows[] = {
        {"1 9 3", "Unit 9, sub-block 3 (the node's setting; this unit does not offer it)", false},
        {"35 4 2", "(the node's setting; this unit does not offer it)", false},
        {"2 1 5", "(the node's setting; this unit does not offer it)", false},
        {"2", "No channel (the node's setting)", false},
        {"2 1 20", "", true},
    };
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    app->GetMainFrame()->Execute(32124);
    auto* view = dynamic_cast<CTestingMeasureView*>(app->GetMainFrame()->GetViewSlot(kMeasurementInterfaceWindow));
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);
    CTestingMeasInterfacePage* a = view->Page(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->Item(), nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.node);
        link.node().setValue("k:5,5,8,200,1,0", row.node, 1);
        view->OnRefresh();
        ASSERT_GE(a->Channel()->currentIndex(), 0) << "the node's channel is hidden";
        EXPECT_TRUE(a->ChannelGroup()->isVisibleTo(a));
        const std::string text = a->Channel()->currentText().toStdString();
        if (row.offered) {
            EXPECT_EQ(a->Channel()->currentData().toInt(), 1 * 65536 + 20);
            EXPECT_EQ(text.find("the node's setting"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(row.shown), std::string::npos) << text;
        }
        EXPECT_FALSE(a->IsModified());
        link.node().clearReceived();
        EXPECT_GE(view->SendChanges(false), 0);
        for (const std::string& sent : link.node().received())
            EXPECT_EQ(sent.rfind("k:5,5,8,200,1,", 0) == 0 && sent != "k:5,5,8,200,1,0", false) << sent;
        EXPECT_EQ(link.node().value("k:5,5,8,200,1,0", 1).value_or(""), row.node);
    }
}

}  // namespace

namespace {

// The node holds a measurement signal this unit's list does not know (a newer node's, or one of
// another unit family): it is the node's own value, never the list's "None".
class UnknownMeasurementSignal : public tesktest::ConnectFlow {
protected:
    UnknownMeasurementSignal() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
        tesk::installNodeFileCommands();
        link.node().setValue(kSourceKey, kNodes, 1);
    }
    void TearDown() override {
        std::filesystem::remove(file);
        ConnectFlow::TearDown();
    }
    CTestingMeasureView* open() {
        if (!start() || !connection().Connect() || !app->GetNodePtr()) return nullptr;
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        app->GetMainFrame()->Execute(32124);
        auto* view =
            dynamic_cast<CTestingMeasureView*>(app->GetMainFrame()->GetViewSlot(kMeasurementInterfaceWindow));
        if (view) view->SetScanInterval(-1);
        return view;
    }
    static constexpr const char* kSourceKey = "k:5,5,8,200,1,0";
    static constexpr const char* kNodes = "17 3 4";
    static constexpr const char* kShown = "Unknown (17 3 4) (the node's setting; this unit does not offer it)";
    std::string file = (std::filesystem::temp_directory_path() /
                        ("unknown_signal_" + std::to_string(::getpid()) + ".nod"))
                           .string();
};

// Shown as the node's with its raw value, never as "None"; OK/Send with nothing changed leaves the
// node's whole state as it was; a choice the user makes still goes out.
TEST_F(UnknownMeasurementSignal, IsShownAsTheNodesOwnAndNeverSentUnlessTheUserChooses) {
    CTestingMeasureView* view = open();
    ASSERT_NE(view, nullptr);
    CTestingMeasInterfacePage* a = view->Page(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->Item(), nullptr);
    view->OnRefresh();
    EXPECT_EQ(a->Signal()->currentText().toStdString(), kShown);
    EXPECT_FALSE(a->ChannelGroup()->isVisibleTo(a));
    EXPECT_FALSE(view->IsAnyPageModified());
    EXPECT_TRUE(a->Validate());

    const auto before = link.node().allValues();
    link.node().clearReceived();
    EXPECT_GE(view->SendChanges(false), 0);
    EXPECT_TRUE(view->SendBeforeClose(false));
    for (const std::string& sent : link.node().received())
        EXPECT_NE(sent.rfind("k:5,5,8,200,1,", 0), 0u) << "written: " << sent;
    EXPECT_EQ(link.node().allValues(), before);
    EXPECT_EQ(a->Signal()->currentText().toStdString(), kShown);

    // Another choice and back to the node's own: nothing to send.
    ASSERT_TRUE(SelectComboData(a->Signal(), 3));
    a->OnSignalChanged();
    EXPECT_TRUE(a->IsModified());
    a->Signal()->setCurrentIndex(a->Signal()->findData(kNodesOwnChoice));
    a->OnSignalChanged();
    EXPECT_FALSE(a->IsModified());

    // "2M PRBS" chosen is sent and replaces the node's own.
    ASSERT_TRUE(SelectComboData(a->Signal(), 3));
    a->OnSignalChanged();
    EXPECT_GE(view->SendChanges(false), 0);
    EXPECT_EQ(link.node().value(kSourceKey, 1).value_or(""), "3");
    view->OnRefresh();
    EXPECT_EQ(a->Signal()->currentText().toStdString(), "2M PRBS");
    EXPECT_EQ(a->Signal()->findData(kNodesOwnChoice), -1);
}

// Save As keeps the node's own value; the file opened again holds it as the node's, never "None".
TEST_F(UnknownMeasurementSignal, SaveAsAndReopenKeepItAsTheNodesOwn) {
    CTestingMeasureView* view = open();
    ASSERT_NE(view, nullptr);
    // The window's own read, ended before the save: its opening scan may still be on its way, and an item
    // not read yet is rightly saved as not read.
    view->OnRefresh();
    ASSERT_NE(view->Page(0), nullptr);
    ASSERT_EQ(view->Page(0)->Signal()->currentText().toStdString(), kShown);
    ui.onMessage([](const fw::MessageRequest& r) {
        // Save As's question whether to read the node first: No, the model holds the read.
        const unsigned buttons = r.flags & fw::kButtonMask;
        return int(buttons == fw::kYesNo || buttons == fw::kYesNoCancel ? fw::IdNo : fw::IdOk);
    });
    ASSERT_NO_FATAL_FAILURE(saveAsAndReopen(file));
    auto* item = TestFindItem<CCfgIntInt>(app->GetModel(), 1, 1233, 8);
    ASSERT_NE(item, nullptr);
    std::string shown, value;
    EXPECT_EQ(item->ShownValue(shown), "Unknown (17 3 4)");
    EXPECT_EQ(item->GetValueAsString(value), kNodes);
    EXPECT_EQ(item->GetFenkAttr(), -1);
    EXPECT_FALSE(item->IsModified());
}

}  // namespace
