#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CfgItems/CfgVoid.h"
#include "NodeModel/QelNe.h"
#include "cross-connections/CcoInstall.h"
#include "cross-connections/CcoWindow.h"
#include "cross-connections/core/CcoCore.h"
#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/InternalTests.h"
#include "maintenance-tests/LoopbackView.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/MeasureWindow.h"
#include "maintenance-tests/TestSheet.h"
#include "maintenance-tests/TestWindowFrame.h"
#include "node-settings/RestartPages.h"
#include "shell/app/RegistryInfo.h"
#include "node-settings/NeSheet.h"
#include "node-settings/SelectObjDlg.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/ops/NodeOps.h"
#include "shell/progress/WaitActors.h"
#include "ScrScripter.h"
#include "scripts/ScrFrame.h"
#include "scripts/ScrPanes.h"
#include "software/SwmOperations.h"
#include "software/SwmWindow.h"
#include "tesk/ConnectFixture.h"

namespace {

// Every road that closes the node windows, by every window that has something to say before it goes:
// the window's own question comes first, and its Cancel keeps it, the other windows and the session
// open, with nothing of the road done.
struct Road {
    const char* name;
    // Runs the road; the frame and the equipment view are those of the connected program.
    std::function<void(CapwFrameWnd&, CApwConnection&, CTeskApp&)> run;
    // The node's units change before the road, so that it builds the model anew.
    bool unitsChange = false;
};

struct Window {
    const char* name;
    const char* profile;
    int kind;
    // Leaves the window holding what its question is about; the node's value that must stay, and its key.
    std::function<bool(CapwFrameWnd&, sim::SimNode&, std::string& key, std::string& value)> arrange;
    // The start of the window's question when it is a Yes/No one (No keeps the window); null: the window
    // asks Yes, No or Cancel.
    const char* yesNoQuestion;
    // After the Cancel: what the user had in the window is still there (null: the node's value tells).
    std::function<bool(CapwFrameWnd&)> intact;
};

bool loopSent(CapwFrameWnd& frame, sim::SimNode& node, std::string& key, std::string& value) {
    frame.OpenKind(15, 8315);
    auto* view = dynamic_cast<CTstLoopbackView*>(frame.GetViewSlot(15));
    if (!view) return false;
    view->SetScanInterval(-1);
    CTstLoopButton* tributary = view->Pages()[0]->ButtonAt(1, 0);
    if (!tributary || !tributary->m_pLoop) return false;
    key = "k:5,2," + std::to_string(tributary->m_pLoop->GetCfgObject()->m_nSb) + ",0";
    node.setValue(key, "1", 1);
    view->OnRefresh();
    tributary->click();
    view->OnSend();
    value = node.value(key, 1).value_or("");
    return value == "2";
}

bool ledForced(CapwFrameWnd& frame, sim::SimNode& node, std::string& key, std::string& value) {
    for (int unit : {0, 1}) node.setValue("k:6,1,2,1,0", "10000000", unit);  // no timeout in the test
    frame.Execute(32123);
    auto* view = dynamic_cast<CTestingForceView*>(frame.GetViewSlot(kForcedControlsWindow));
    if (!view) return false;
    view->Sheet()->setCurrentIndex(1);
    view->OnRefresh();
    view->ActivePage()->Redisplay();
    QComboBox* led = view->Page(1)->findChildren<QComboBox*>()[0];
    if (!SelectComboData(led, 2) || view->SendChanges(false) < 0) return false;
    QCoreApplication::sendPostedEvents();
    key = "k:5,5,1,200,2,0";
    value = node.value(key, 1).value_or("");
    return value == "2";
}

bool testRunning(CapwFrameWnd& frame, sim::SimNode& node, std::string& key, std::string& value) {
    frame.Execute(32125);
    auto* view = dynamic_cast<CTestingInternalView*>(frame.GetViewSlot(kInternalTestsWindow));
    if (!view) return false;
    view->OnRefresh();
    for (int i = 0; i < view->PageCount(); ++i) view->Page(i)->Redisplay(false);
    CTestingInternalPageIU* a = view->Page(0);
    a->Infinite()->setChecked(true);
    a->OnInfiniteClicked();
    if (view->SendChanges(false) < 0) return false;
    QCoreApplication::sendPostedEvents();
    key = "k:9,5,9,200,0";
    value = node.value(key, 1).value_or("0");
    return value != "0";
}

bool signalSent(CapwFrameWnd& frame, sim::SimNode& node, std::string& key, std::string& value) {
    for (int unit : {0, 1}) node.setValue("k:6,1,2,1,0", "10000000", unit);  // no timeout in the test
    key = "k:5,5,8,200,1,0";
    node.setValue(key, "99", 1);
    frame.Execute(32124);
    auto* view = dynamic_cast<CTestingMeasureView*>(frame.GetViewSlot(kMeasurementInterfaceWindow));
    if (!view || !view->Page(0)) return false;
    view->SetScanInterval(-1);
    view->OnRefresh();
    view->Page(0)->Redisplay();
    if (!SelectComboData(view->Page(0)->Signal(), 3)) return false;
    view->Page(0)->OnSignalChanged();
    if (view->SendChanges(false) < 0) return false;
    QCoreApplication::sendPostedEvents();
    value = node.value(key, 1).value_or("");
    return value == "3";
}

bool removalUnsent(CapwFrameWnd& frame, sim::SimNode& node, std::string& key, std::string& value) {
    if (!frame.Execute(32148)) return false;
    auto* view = dynamic_cast<CCcoView*>(frame.GetViewSlot(16));
    if (!view) return false;
    CCCUIConnection c;
    if (view->Core().FindConnectionAt(1, 0, c) != 0) return false;
    key = "sim:cco:conn:0";
    value = node.value(key).value_or("");
    view->Core().RemoveConnections(&c, 1);
    return view->Core().IsModified() && !value.empty();
}

// Runs the event loop until done(); the limit only guards against a hang.
bool pumpEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

constexpr char kScript[] = "< \"changed\"\r\nloop: waitsec(1)\r\ngoto loop\r\n";
constexpr char kLabel[] = "TYPED LABEL";

CScrFrame* scriptWindow(CapwFrameWnd& frame) {
    return dynamic_cast<CScrFrame*>(frame.GetViewSlot(4));
}

bool scriptChanged(CapwFrameWnd& frame, sim::SimNode&, std::string& key, std::string&) {
    if (!frame.Execute(32102)) return false;
    CScrFrame* w = scriptWindow(frame);
    if (!w) return false;
    w->CommandPane()->SetText(kScript);
    key = "sim:none";
    return true;
}

bool scriptIntact(CapwFrameWnd& frame) {
    CScrFrame* w = scriptWindow(frame);
    return w && w->PaneText() == kScript;
}

bool scriptRunning(CapwFrameWnd& frame, sim::SimNode& node, std::string& key, std::string& value) {
    if (!scriptChanged(frame, node, key, value)) return false;
    CScrFrame* w = scriptWindow(frame);
    frame.Execute(32103);
    return pumpEventsUntil([w] { return w->Control().log.Text().find("//changed") != std::string::npos; }) &&
           w->Control().running;
}

bool stillRunning(CapwFrameWnd& frame) {
    CScrFrame* w = scriptWindow(frame);
    return w && w->Control().running;
}

CSwmPropertyWindow* propertyWindow(CapwFrameWnd& frame) {
    auto* w = dynamic_cast<CSwmWindow*>(frame.GetViewSlot(11));
    return w ? w->findChild<CSwmPropertyWindow*>() : nullptr;
}

bool labelTyped(CapwFrameWnd& frame, sim::SimNode&, std::string& key, std::string&) {
    if (!frame.Execute(32137)) return false;
    auto* w = dynamic_cast<CSwmWindow*>(frame.GetViewSlot(11));
    if (!w || !pumpEventsUntil([w] { return w->Logic().State().loaded && w->Logic().State().word == 0; })) return false;
    QTreeWidget* list = w->BanksList();
    if (!list || list->topLevelItemCount() < 1) return false;
    list->setFocus();
    list->topLevelItem(0)->setSelected(true);
    list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    w->UpdateCommandStates();
    fw::CommandRoute({w}).execute(swmcmd::kProperties);
    CSwmPropertyWindow* property = propertyWindow(frame);
    QLineEdit* label = property ? property->findChild<QLineEdit*>() : nullptr;
    if (!label) return false;
    label->setText(kLabel);
    key = "sim:none";
    return property->IsUserLabelChanged();
}

bool labelIntact(CapwFrameWnd& frame) {
    CSwmPropertyWindow* property = propertyWindow(frame);
    return property && property->isVisible() && property->GetUserLabelText() == kLabel;
}

const Window kWindows[] = {
    {"LoopbacksWithALoopSent", "pelta_single", 15, loopSent, nullptr, nullptr},
    {"ForcedControlsWithAForcedLed", "pelta_single", kForcedControlsWindow, ledForced, nullptr, nullptr},
    {"InternalTestsWithATestOn", "pelta_single", kInternalTestsWindow, testRunning, nullptr, nullptr},
    {"MeasurementInterfaceWithASignalSent", "pelta_single", kMeasurementInterfaceWindow, signalSent, nullptr,
     nullptr},
    {"CrossConnectionsWithAnUnsentRemoval", "demo", 16, removalUnsent, nullptr, nullptr},
    {"ScriptWithAnUnsavedChange", "demo", 4, scriptChanged, nullptr, scriptIntact},
    {"ScriptRunning", "demo", 4, scriptRunning, "The script is running.", stillRunning},
    {"SoftwareWithAnUnsentUserLabel", "demo", 11, labelTyped, "The user label", labelIntact},
};

const Road kRoads[] = {
    {"Exit", [](CapwFrameWnd& f, CApwConnection&, CTeskApp&) { f.close(); }},
    {"ClosingTheEquipmentWindow",
     [](CapwFrameWnd& f, CApwConnection&, CTeskApp&) { f.GetDocumentSlot(1)->GetFrame()->close(); }},
    {"Disconnect", [](CapwFrameWnd&, CApwConnection& c, CTeskApp&) { c.Disconnect(); }},
    {"UnitRestart",
     [](CapwFrameWnd& f, CApwConnection&, CTeskApp& app) {
         CCfgVoid reset(kResetDefinition, app.GetNodePtr());
         EXPECT_EQ(tesk::RunUnitRestart(1, &reset, 0, 122, 1000, nullptr, &f), tesk::kUnitRestartNotStarted);
         EXPECT_FALSE(reset.IsModified());
     }},
    {"SendInstallAll", [](CapwFrameWnd& f, CApwConnection&, CTeskApp&) { f.SendInstallAll(false, true); }},
    {"ReadAfterSoftwareActivation",
     [](CapwFrameWnd& f, CApwConnection&, CTeskApp&) { f.OnRefreshAfterActivatedSw(1, 0); }},
    {"TheWindowsCloseBox",
     [](CapwFrameWnd& f, CApwConnection&, CTeskApp&) {
         for (int kind = 2; kind <= 17; ++kind)
             if (CapwDocument* d = f.GetDocumentSlot(kind)) d->GetFrame()->close();
     }},
    // The equipment window's Refresh (the other windows have their own).
    {"RefreshAfterTheUnitsChanged",
     [](CapwFrameWnd& f, CApwConnection&, CTeskApp&) {
         auto* view = dynamic_cast<CEqvView*>(f.GetViewSlot(1));
         ASSERT_NE(view, nullptr);
         view->OnRefresh();
     },
     true},
    // The reset the user agreed to on the node's sheet, for a protection change.
    {"ProtectionChangeReset",
     [](CapwFrameWnd&, CApwConnection&, CTeskApp&) {
         CProtectionEQChecker checker(0);
         checker.Remember();
         checker.SetResetRequested(true);
         tesk::RunNeSheetFollowUp(checker);
     }},
};

struct RoadCase {
    Road road;
    Window window;
};

void PrintTo(const RoadCase& c, std::ostream* os) {
    *os << c.road.name << " with " << c.window.name;
}

std::string caseName(const ::testing::TestParamInfo<RoadCase>& i) {
    return std::string(i.param.road.name) + "_" + i.param.window.name;
}

class CloseRoads : public tesktest::ConnectFlow, public ::testing::WithParamInterface<RoadCase> {
public:
    CloseRoads() : ConnectFlow(GetParam().window.profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
        tesk::installCrossConnections();
        tesk::installNodeOperations();
        tesk::installEquipmentWindow();
        tesk::installScriptTool();
        tesk::installSoftwareWindow();
        tesk::installNodeSettings();
    }
};

TEST_P(CloseRoads, TheWindowsOwnQuestionComesFirstAndCancelKeepsEverythingOpen) {
    const RoadCase& c = GetParam();
    if (std::string(c.window.profile) == "pelta_single") {
        familytest::PeltaLayout(link.node(), true);
        familytest::KnownVersions(link.node());
    }
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    CapwFrameWnd& frame = *app->GetMainFrame();
    frame.OpenEquipmentView();
    ASSERT_NE(frame.GetDocumentSlot(1), nullptr);
    std::string key, value;
    ASSERT_TRUE(c.window.arrange(frame, link.node(), key, value));
    if (c.road.unitsChange) {
        auto units = link.node().units();
        ASSERT_GT(units.size(), 1u);
        units.pop_back();
        link.node().setUnits(units);
    }
    // The road's own questions are answered Yes; a window's Cancel (No to a Yes/No one).
    std::vector<std::string> windowQuestions;
    ui.onMessage([&](const fw::MessageRequest& r) {
        if (c.window.yesNoQuestion) {
            if (r.text.rfind(c.window.yesNoQuestion, 0) != 0) return fw::IdYes;
            windowQuestions.push_back(r.text);
            return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdNo : fw::IdCancel;
        }
        if ((r.flags & fw::kButtonMask) != fw::kYesNoCancel) return fw::IdYes;
        windowQuestions.push_back(r.text);
        return fw::IdCancel;
    });
    c.road.run(frame, connection(), *app);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(windowQuestions.size(), 1u);
    EXPECT_NE(frame.GetDocumentSlot(c.window.kind), nullptr);
    EXPECT_NE(frame.GetDocumentSlot(1), nullptr);
    EXPECT_EQ(app->GetConnectionState(), 2);
    EXPECT_TRUE(frame.isVisible());
    // What the window left on the node, or holds unsent, is as it was.
    const std::string now = key.rfind("sim:", 0) == 0 ? link.node().value(key).value_or("")
                                                      : link.node().value(key, 1).value_or("");
    EXPECT_EQ(now, value);
    if (c.window.intact) {
        EXPECT_TRUE(c.window.intact(frame));
    }
}

std::vector<RoadCase> allCases() {
    std::vector<RoadCase> out;
    for (const Road& r : kRoads)
        for (const Window& w : kWindows) out.push_back({r, w});
    return out;
}

INSTANTIATE_TEST_SUITE_P(RoadsByWindows, CloseRoads, ::testing::ValuesIn(allCases()), caseName);

// Yes to a window's Yes/No question closes it without what it held: the script stops, the typed label
// never reaches the node.
class YesClosesTheWindow : public CloseRoads {};

TEST_P(YesClosesTheWindow, WithoutWhatItHeld) {
    const RoadCase& c = GetParam();
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    CapwFrameWnd& frame = *app->GetMainFrame();
    frame.OpenEquipmentView();
    std::string key, value;
    ASSERT_TRUE(c.window.arrange(frame, link.node(), key, value));
    auto* script = dynamic_cast<CScrDoc*>(frame.GetDocumentSlot(4));
    const std::shared_ptr<CScrScripter> engine = script ? script->SharedScripter() : nullptr;
    int asked = 0;
    ui.onMessage([&](const fw::MessageRequest& r) {
        if (r.text.rfind(c.window.yesNoQuestion, 0) == 0) ++asked;
        // The script's save question: not saved.
        return (r.flags & fw::kButtonMask) == fw::kYesNoCancel ? fw::IdNo : fw::IdYes;
    });
    link.node().clearReceived();
    c.road.run(frame, connection(), *app);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(frame.GetDocumentSlot(c.window.kind), nullptr);
    if (engine) {
        EXPECT_EQ(engine->IsRunning(), SCR_S_NOT_RUNNING);
    }
    for (const std::string& sent : link.node().received()) EXPECT_EQ(sent.find(kLabel), std::string::npos) << sent;
}

std::vector<RoadCase> yesNoCases() {
    std::vector<RoadCase> out;
    for (const Road& r : kRoads)
        for (const Window& w : kWindows)
            if (w.yesNoQuestion && std::string(r.name) == "TheWindowsCloseBox") out.push_back({r, w});
    return out;
}

INSTANTIATE_TEST_SUITE_P(RoadsByWindows, YesClosesTheWindow, ::testing::ValuesIn(yesNoCases()), caseName);

// Yes to a window's Yes/No question, then No to the road's own: the road is given up, and the window
// keeps what it held (the running script, the typed label) as if it had never been asked.
class NoToTheRoadAfterTheWindow : public CloseRoads {};

TEST_P(NoToTheRoadAfterTheWindow, KeepsWhatTheWindowHeld) {
    const RoadCase& c = GetParam();
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    app->GetRegistryInfo()->m_bVerifyOnClose = true;
    app->GetRegistryInfo()->m_bVerifyOnExit = true;
    CapwFrameWnd& frame = *app->GetMainFrame();
    frame.OpenEquipmentView();
    std::string key, value;
    ASSERT_TRUE(c.window.arrange(frame, link.node(), key, value));
    int windowAsked = 0, roadAsked = 0;
    ui.onMessage([&](const fw::MessageRequest& r) {
        if (r.text.rfind(c.window.yesNoQuestion, 0) == 0) {
            ++windowAsked;
            return fw::IdYes;
        }
        const int buttons = r.flags & fw::kButtonMask;
        if (buttons == fw::kYesNoCancel) return fw::IdNo;  // a script's save question: not saved
        if (buttons != fw::kYesNo) return fw::IdOk;
        ++roadAsked;
        return fw::IdNo;
    });
    link.node().clearReceived();
    c.road.run(frame, connection(), *app);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(windowAsked, 1);
    EXPECT_EQ(roadAsked, 1);
    EXPECT_NE(frame.GetDocumentSlot(c.window.kind), nullptr);
    EXPECT_NE(frame.GetDocumentSlot(1), nullptr);
    EXPECT_EQ(app->GetConnectionState(), 2);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(c.window.intact(frame));
    for (const std::string& sent : link.node().received()) EXPECT_EQ(sent.find(kLabel), std::string::npos) << sent;
}

std::vector<RoadCase> declinedRoadCases() {
    std::vector<RoadCase> out;
    for (const Road& r : kRoads) {
        const std::string name = r.name;
        if (name != "Exit" && name != "ClosingTheEquipmentWindow" && name != "Disconnect") continue;
        for (const Window& w : kWindows)
            if (w.yesNoQuestion && w.intact) out.push_back({r, w});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(RoadsByWindows, NoToTheRoadAfterTheWindow, ::testing::ValuesIn(declinedRoadCases()),
                         caseName);

// A choice the user did not send, beside the state the window left on the node.
bool unsentChoice(CapwFrameWnd& frame, int kind) {
    if (kind == 15) {
        auto* view = dynamic_cast<CTstLoopbackView*>(frame.GetViewSlot(15));
        CTstLoopButton* other = view ? view->Pages()[0]->ButtonAt(2, 5) : nullptr;
        if (!other || !other->m_pLoop) return false;
        other->click();
        return view->HasPendingChanges();
    }
    if (kind == kForcedControlsWindow) {
        auto* view = dynamic_cast<CTestingForceView*>(frame.GetViewSlot(kForcedControlsWindow));
        const QList<QComboBox*> leds = view ? view->Page(1)->findChildren<QComboBox*>() : QList<QComboBox*>{};
        return leds.size() > 1 && SelectComboData(leds[1], 2) && view->IsAnyPageModified();
    }
    if (kind == kMeasurementInterfaceWindow) {
        auto* view = dynamic_cast<CTestingMeasureView*>(frame.GetViewSlot(kMeasurementInterfaceWindow));
        if (!view || !view->Page(0) || !SelectComboData(view->Page(0)->Signal(), 4)) return false;
        view->Page(0)->OnSignalChanged();
        return view->IsAnyPageModified();
    }
    // The test left running, and an LED colour chosen on the same unit.
    auto* view = dynamic_cast<CTestingInternalView*>(frame.GetViewSlot(kInternalTestsWindow));
    if (!view || view->PageCount() < 1 || !view->Page(0)->Radio(2)) return false;
    view->Page(0)->Radio(2)->click();
    return view->IsAnyPageModified();
}

// Yes to the window's "send the modified data", then No to the send's confirmation: nothing is sent,
// and the window still offers to undo what it left on the node before it goes; Cancel keeps it.
class DeclinedSendConfirmation : public CloseRoads {};

TEST_P(DeclinedSendConfirmation, StillOffersToUndoWhatTheWindowLeftOnTheNode) {
    const RoadCase& c = GetParam();
    familytest::PeltaLayout(link.node(), true);
    familytest::KnownVersions(link.node());
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    CapwFrameWnd& frame = *app->GetMainFrame();
    frame.OpenEquipmentView();
    std::string key, value;
    ASSERT_TRUE(c.window.arrange(frame, link.node(), key, value));
    ASSERT_TRUE(unsentChoice(frame, c.window.kind));
    app->GetRegistryInfo()->m_bVerifyOnSend = true;
    const std::string confirmation = "Do you want to send the modifications to the network element?";
    std::vector<std::string> offers;
    int confirmations = 0;
    ui.onMessage([&](const fw::MessageRequest& r) {
        if (r.text == confirmation) {
            ++confirmations;
            return fw::IdNo;
        }
        if ((r.flags & fw::kButtonMask) != fw::kYesNoCancel) return fw::IdYes;
        offers.push_back(r.text);
        return fw::IdCancel;
    });
    link.node().clearReceived();
    c.road.run(frame, connection(), *app);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(offers.size(), 1u);
    EXPECT_NE(frame.GetDocumentSlot(c.window.kind), nullptr);
    EXPECT_EQ(app->GetConnectionState(), 2);
    EXPECT_EQ(link.node().value(key, 1).value_or(""), value);
}

const Road kClosingRoads[] = {
    kRoads[0],
    kRoads[1],
    kRoads[2],
    {"TheWindowsCloseBox", [](CapwFrameWnd& f, CApwConnection&, CTeskApp&) {
         for (int kind : {15, int(kForcedControlsWindow), int(kInternalTestsWindow), int(kMeasurementInterfaceWindow)})
             if (CapwDocument* d = f.GetDocumentSlot(kind)) d->GetFrame()->close();
     }},
};

std::vector<RoadCase> testWindowCases() {
    std::vector<RoadCase> out;
    for (const Road& r : kClosingRoads)
        for (const Window& w : kWindows)
            if (std::string(w.profile) == "pelta_single") out.push_back({r, w});
    return out;
}

INSTANTIATE_TEST_SUITE_P(RoadsByTestWindows, DeclinedSendConfirmation, ::testing::ValuesIn(testWindowCases()),
                         caseName);

}  // namespace

namespace {

// What is still marked for the next send (an edit not sent, a write the node never confirmed, a send
// cancelled between two items), on the node or on a far node behind it, is named before the session
// ends, whatever the verification settings; No keeps the session, Yes ends it.
struct UnsentEdit {
    const char* name;
    const char* profile;
    // The item of the connected node's model left marked for the next send.
    std::function<CCfgObject*(CQelNe&)> item;
};

CCfgObject* nearName(CQelNe& ne) {
    CCfgObject* name = ne.SeekCfgObject(ne.GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
    if (name) name->SetValueFromString("UNSENT");
    return name;
}

// The first item of a far node's own units, of the last hop that has one.
CCfgObject* farItem(CQelNe& ne) {
    std::function<CCfgObject*(CQelFe&)> first = [&first](CQelFe& unit) -> CCfgObject* {
        if (!unit.GetCfgListPtr().empty()) return unit.GetCfgListPtr().front();
        for (CQelFe* c : unit.GetChildren())
            if (CCfgObject* i = first(*c)) return i;
        return nullptr;
    };
    for (int hop = 4; hop >= 1; --hop)
        if (CQelFe* far = ne.GetFEM().FindFEMFe(hop, 0))
            if (CCfgObject* i = first(*far)) return i;
    return nullptr;
}

class EndingTheSession : public tesktest::ConnectFlow, public ::testing::WithParamInterface<UnsentEdit> {
public:
    EndingTheSession() : ConnectFlow(GetParam().profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installNodeOperations();
        tesk::installEquipmentWindow();
    }
};

TEST_P(EndingTheSession, NamesWhatTheNodeHasNotGotAndAsks) {
    struct Road {
        const char* name;
        std::function<void(EndingTheSession&)> run;
        bool ended;  // the road's end after Yes: the session is over
    } roads[] = {
        {"Disconnect", [](EndingTheSession& t) { t.connection().Disconnect(); }, true},
        {"ClosingTheEquipmentWindow",
         [](EndingTheSession& t) { t.app->GetMainFrame()->GetDocumentSlot(1)->GetFrame()->close(); }, true},
        {"Exit", [](EndingTheSession& t) { t.app->GetMainFrame()->close(); }, false},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
        CRegistryInfo* settings = app->GetRegistryInfo();
        settings->m_bVerifyOnClose = false;
        settings->m_bVerifyOnExit = false;
        CapwFrameWnd& frame = *app->GetMainFrame();
        frame.OpenEquipmentView();
        CCfgObject* item = GetParam().item(*app->GetNodePtr());
        ASSERT_NE(item, nullptr);
        item->SetAsModified();
        std::string itemName;
        item->GetNameString(itemName);
        ASSERT_FALSE(itemName.empty());
        for (const int answer : {fw::IdNo, fw::IdYes}) {
            ui.clear();
            ui.answerMessage(answer);
            r.run(*this);
            ASSERT_EQ(ui.messages().size(), 1u);
            const auto& q = ui.messages()[0];
            EXPECT_NE(q.text.find("have not reached the node"), std::string::npos) << q.text;
            EXPECT_NE(q.text.find(itemName), std::string::npos) << q.text;
            // Losing them is never the default.
            EXPECT_TRUE(q.flags & fw::kDefButton2);
            if (answer == fw::IdNo) {
                EXPECT_EQ(app->GetConnectionState(), 2);
                EXPECT_NE(frame.GetDocumentSlot(1), nullptr);
                EXPECT_TRUE(frame.isVisible());
            } else if (r.ended) {
                EXPECT_EQ(app->GetConnectionState(), 0);
            } else {
                EXPECT_FALSE(frame.isVisible());
            }
        }
        if (app->GetCommCore()) app->GetCommCore()->setLogSink(nullptr);
        app.reset();
    }
}

const UnsentEdit kUnsentEdits[] = {
    {"OnTheNode", "pelta_single", nearName},
    {"OnAFarNode", "far_hops", farItem},
};

INSTANTIATE_TEST_SUITE_P(Edits, EndingTheSession, ::testing::ValuesIn(kUnsentEdits),
                         [](const ::testing::TestParamInfo<UnsentEdit>& i) { return std::string(i.param.name); });

}  // namespace

#include <QTimer>

#include "ProgramParts.h"
#include "medrin_ui/WizardDriver.h"

namespace {

// Exit while the diagnostic wizard runs a test: once the program's question is answered, the wizard
// closes as its own Cancel does, so the test's clean-up takes the loop off the node before the
// program ends.
class ExitDuringTheWizard : public tesktest::ConnectFlow {
public:
    ExitDuringTheWizard() : ConnectFlow("pelta_single", false) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installProgramParts();
    }
    void TearDown() override {
        link.node().clearFaults();  // the program's end does not wait on a node a test stopped
        ConnectFlow::TearDown();
    }
};

TEST_F(ExitDuringTheWizard, TheTestsCleanUpTakesTheLoopOffTheNodeBeforeTheProgramEnds) {
    ASSERT_TRUE(start() && connection().Connect());
    CapwFrameWnd& frame = *app->GetMainFrame();
    bool wizardOpen = false, frameClosed = false;
    medrintest::OnceTheWizardShows([&](medrin::CWizardSheet& sheet) {
        medrintest::StartLoopback(sheet, ui, link.node());
        ui.answerMessage(fw::IdYes);  // end the session
        frame.close();
        frameClosed = !frame.isVisible();
        wizardOpen = sheet.isRunning();
        if (wizardOpen) sheet.done(0);
    });
    frame.Execute(32228);
    EXPECT_TRUE(frameClosed);
    EXPECT_FALSE(wizardOpen);
    EXPECT_EQ(medrintest::LoopsOn(link.node()), 0);
    for (const auto& m : ui.messages()) {
        EXPECT_EQ(m.text.find("may still be on the node"), std::string::npos) << m.text;
    }
}

// No to the program's question keeps everything as it was: the program, the wizard and its read,
// which its own Cancel still ends.
TEST_F(ExitDuringTheWizard, NoToTheProgramsQuestionKeepsTheWizardReading) {
    ASSERT_TRUE(start() && connection().Connect());
    CapwFrameWnd& frame = *app->GetMainFrame();
    bool roadRun = false, frameOpen = false, wizardOpen = false, stillReading = false, cancelled = false;
    ui.answerMessage(fw::IdNo);
    medrintest::OnceTheWizardShows([&](medrin::CWizardSheet& sheet) {
        roadRun = medrintest::NextOnANodeFallingSilent(sheet, link.node(), 0, [&] {
            frame.Execute(57665);
            frameOpen = frame.isVisible();
            wizardOpen = sheet.isRunning();
            const QPushButton* cancel = sheet.button(fw::IdCancel);
            stillReading = cancel && cancel->isEnabled() && !sheet.button(fw::IdWizNext)->isEnabled();
            sheet.pressButton(fw::IdCancel);
        });
        cancelled = sheet.isRunning() && sheet.Welcome().itemText(3021) ==
                                             "Reading the node was cancelled: nothing was prepared or tested.";
        sheet.done(0);
    });
    frame.Execute(32228);
    EXPECT_TRUE(roadRun);
    EXPECT_TRUE(frameOpen);
    EXPECT_TRUE(wizardOpen);
    EXPECT_TRUE(stillReading);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(ui.messages().size(), 1u);
}

}  // namespace

namespace {

// The roads that end the program while the diagnostic wizard's first read waits on a node that fell
// silent: one road does it all. The program's own question comes first (an edit not sent is named),
// the wizard's wait is cancelled, and the wizard and the program close.
struct WizardRoad {
    const char* name;
    bool editNotSent;
    std::function<void(CapwFrameWnd&, medrin::CWizardSheet&)> run;
};

const WizardRoad kWizardRoads[] = {
    {"Exit", false, [](CapwFrameWnd& f, medrin::CWizardSheet&) { f.Execute(57665); }},
    {"CloseBox", false, [](CapwFrameWnd& f, medrin::CWizardSheet&) { f.close(); }},
    {"ExitWithAnEditNotSent", true, [](CapwFrameWnd& f, medrin::CWizardSheet&) { f.Execute(57665); }},
    // The wizard's own Cancel was pressed and its read is still ending (Cancel greyed meanwhile).
    {"ExitAfterTheWizardsCancel", false,
     [](CapwFrameWnd& f, medrin::CWizardSheet& sheet) {
         sheet.button(fw::IdCancel)->click();
         f.Execute(57665);
     }},
};

void PrintTo(const WizardRoad& r, std::ostream* os) {
    *os << r.name;
}

class EndingDuringTheWizardsFirstRead : public ExitDuringTheWizard,
                                        public ::testing::WithParamInterface<WizardRoad> {};

TEST_P(EndingDuringTheWizardsFirstRead, OneRoadClosesTheWizardAndTheProgram) {
    const WizardRoad& road = GetParam();
    ASSERT_TRUE(start() && connection().Connect());
    CapwFrameWnd& frame = *app->GetMainFrame();
    std::string itemName;
    if (road.editNotSent) {
        CQelNe* ne = app->GetNodePtr();
        CCfgObject* name = ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
        ASSERT_NE(name, nullptr);
        name->SetValueFromString("UNSENT");
        name->SetAsModified();
        name->GetNameString(itemName);
    }
    bool roadRun = false, frameClosed = false, wizardOpen = true, waitedAfter = false;
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return int(fw::IdYes);
    });
    medrintest::OnceTheWizardShows([&](medrin::CWizardSheet& sheet) {
        // The node stops during the wizard's read, after a few answers.
        roadRun = medrintest::NextOnANodeFallingSilent(sheet, link.node(), 3, [&] {
            road.run(frame, sheet);
            frameClosed = !frame.isVisible();
            wizardOpen = sheet.isRunning();
        });
        // A wizard the road left open still waits: a second road would be needed.
        waitedAfter = sheet.isRunning();
        if (waitedAfter) sheet.done(0);
    });
    frame.Execute(32228);
    EXPECT_TRUE(roadRun);
    EXPECT_FALSE(wizardOpen);
    EXPECT_FALSE(waitedAfter);
    EXPECT_TRUE(frameClosed);
    // The program's own question, once; an edit not sent is named in it.
    ASSERT_EQ(asked.size(), 1u);
    if (road.editNotSent) {
        EXPECT_NE(asked[0].find(itemName), std::string::npos) << asked[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, EndingDuringTheWizardsFirstRead, ::testing::ValuesIn(kWizardRoads),
                         [](const ::testing::TestParamInfo<WizardRoad>& i) { return std::string(i.param.name); });

}  // namespace

#include "commissioning/CwzSheet.h"
#include "node-settings/SelectObjDlg.h"
#include "ui/PropertySheet.h"

namespace {

// A far node's settings sheets and the commissioning wizard run application-modal: while one is open
// the program's menus, keys and main window take no input, so no closing road (Exit, Disconnect, the
// main window's close box) can reach the edits they hold; their own close box is their Cancel.
struct ModalWindow {
    const char* name;
    const char* profile;
    std::function<void(CapwFrameWnd&)> open;
};

const ModalWindow kModalWindows[] = {
    {"FarEndIdentification", "demo", [](CapwFrameWnd&) { OpenUnitSheet(1024 + 1, 1); }},
    {"FarTreskIdentification", "far_hops", [](CapwFrameWnd&) { OpenUnitSheet(1024 + 2, 1); }},
    {"CommissioningWizard", "demo", [](CapwFrameWnd& f) { f.runCommand(32089); }},
};

class ModalWindows : public tesktest::ConnectFlow, public ::testing::WithParamInterface<ModalWindow> {
public:
    ModalWindows() : ConnectFlow(GetParam().profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installNodeSettings();
        tesk::installCommissioningWizard();
        tesk::installNodeOperations();
        tesk::installEquipmentWindow();
        tesk::installFrameTools();
    }
};

TEST_P(ModalWindows, KeepTheClosingRoadsOutOfReach) {
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    CapwFrameWnd& frame = *app->GetMainFrame();
    frame.OpenEquipmentView();
    int shown = 0;
    tesktest::ModalWatch<fw::PropertySheet> sheet([&](fw::PropertySheet& s) {
        ++shown;
        EXPECT_EQ(QApplication::activeModalWidget(), &s);
        EXPECT_EQ(s.windowModality(), Qt::ApplicationModal);
        s.pressButton(fw::IdCancel);
        if (s.isVisible()) s.done(fw::IdCancel);
    });
    GetParam().open(frame);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(app->GetConnectionState(), 2);
}

INSTANTIATE_TEST_SUITE_P(RoadsByWindows, ModalWindows, ::testing::ValuesIn(kModalWindows),
                         [](const ::testing::TestParamInfo<ModalWindow>& i) { return std::string(i.param.name); });

}  // namespace
