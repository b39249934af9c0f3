#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <tuple>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/InternalTests.h"
#include "maintenance-tests/LoopbackView.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/MeasureWindow.h"
#include "maintenance-tests/TestSheet.h"
#include "maintenance-tests/core/TstLoopbackCore.h"
#include "maintenance-tests/core/TstModel.h"
#include "maintenance-tests/core/TstScanner.h"
#include "shell/app/RegistryInfo.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/BaseFrame.h"
#include "shell/ops/NodeOps.h"
#include "ui/UnsentMark.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/NotReadTable.h"
#include "tesk/Shots.h"

namespace {

// One test window as the user meets it: where its choice is made, and how the window answers.
struct TestWindowCase {
    const char* name;
    int kind;
    unsigned command;
    // Shows the page to choose on; the active page's scan list.
    std::function<int(QWidget*)> showPage;
    std::function<std::shared_ptr<base::MessageTarget>(QWidget*)> port;
    // Makes a choice that differs from the node's; true while the page still shows it.
    std::function<void(QWidget*)> choose;
    std::function<bool(QWidget*)> showsChoice;
    // Writes of the choice start with this.
    const char* write;
};

QComboBox* ledOf(QWidget* view) {
    return static_cast<CTestingForceView*>(view)->Page(1)->findChildren<QComboBox*>()[0];
}

int chosenLed = -1;

// A Tarvex LED forced into the state the node does not hold.
void chooseLed(QWidget* v) {
    QComboBox* led = ledOf(v);
    chosenLed = led->itemData(led->currentIndex() == 1 ? 2 : 1).toInt();
    SelectComboData(led, chosenLed);
}
bool showsLed(QWidget* v) {
    return ledOf(v)->currentData().toInt() == chosenLed;
}

// The first indoor unit's PRBS2 test started without end.
void startEndlessTest(QWidget* v) {
    CTestingInternalPageIU* a = static_cast<CTestingInternalView*>(v)->Page(0);
    a->Infinite()->setChecked(true);
    a->OnInfiniteClicked();
}
bool showsEndlessTest(QWidget* v) {
    return static_cast<CTestingInternalView*>(v)->Page(0)->Infinite()->isChecked();
}

// The first indoor unit's measurement point carries its 2M PRBS.
void measurePrbs(QWidget* v) {
    CTestingMeasInterfacePage* a = static_cast<CTestingMeasureView*>(v)->Page(0);
    SelectComboData(a->Signal(), 3);
    a->OnSignalChanged();
}
bool showsMeasuredPrbs(QWidget* v) {
    return static_cast<CTestingMeasureView*>(v)->Page(0)->Signal()->currentData().toInt() == 3;
}

const TestWindowCase kUnsentWindows[] = {
    {"ForcedControls", kForcedControlsWindow, 32123,
     [](QWidget* v) {
         auto* view = static_cast<CTestingForceView*>(v);
         view->Sheet()->setCurrentIndex(1);
         view->OnRefresh();
         return view->Page(1)->GetList();
     },
     [](QWidget* v) { return static_cast<CTestingForceView*>(v)->Engine().GetNotificationWindow(); },
     chooseLed, showsLed, "k:5,5,1,200,2,"},
    {"ForcedControlsPrbsf", kForcedControlsWindow, 32123,
     [](QWidget* v) {
         auto* view = static_cast<CTestingForceView*>(v);
         view->Sheet()->setCurrentIndex(1);
         view->OnRefresh();
         return view->Page(1)->GetList();
     },
     [](QWidget* v) { return static_cast<CTestingForceView*>(v)->Engine().GetNotificationWindow(); },
     [](QWidget* v) {
         QComboBox* type = static_cast<CTestingForcePageIU*>(static_cast<CTestingForceView*>(v)->Page(1))->Prbsf(1).type;
         chosenLed = type->currentData().toInt() == 1 ? 2 : 1;
         SelectComboData(type, chosenLed);
     },
     [](QWidget* v) {
         return static_cast<CTestingForcePageIU*>(static_cast<CTestingForceView*>(v)->Page(1))
                    ->Prbsf(1)
                    .type->currentData()
                    .toInt() == chosenLed;
     },
     "k:5,5,10,200,1,89,"},
    {"InternalTests", kInternalTestsWindow, 32125,
     [](QWidget* v) {
         auto* view = static_cast<CTestingInternalView*>(v);
         view->OnRefresh();
         return view->Page(0)->GetList();
     },
     [](QWidget* v) { return static_cast<CTestingInternalView*>(v)->Reading().GetNotificationWindow(); },
     startEndlessTest, showsEndlessTest,
     "m:9,5,9,200,1"},
    {"InternalTestsLedSecondUnit", kInternalTestsWindow, 32125,
     [](QWidget* v) {
         auto* view = static_cast<CTestingInternalView*>(v);
         view->OnRefresh();
         view->Sheet()->setCurrentIndex(1);
         return view->Page(1)->GetList();
     },
     [](QWidget* v) { return static_cast<CTestingInternalView*>(v)->Reading().GetNotificationWindow(); },
     [](QWidget* v) { static_cast<CTestingInternalView*>(v)->Page(1)->Radio(2)->click(); },
     [](QWidget* v) { return static_cast<CTestingInternalView*>(v)->Page(1)->Radio(2)->isChecked(); },
     "k:5,4,3,1"},
    {"MeasurementInterface", kMeasurementInterfaceWindow, 32124,
     [](QWidget* v) {
         auto* view = static_cast<CTestingMeasureView*>(v);
         view->OnRefresh();
         return view->Page(0)->GetList();
     },
     [](QWidget* v) { return static_cast<CTestingMeasureView*>(v)->Engine().GetNotificationWindow(); },
     measurePrbs, showsMeasuredPrbs,
     "k:5,5,8,200,1,3"},
};

void PrintTo(const TestWindowCase& c, std::ostream* os) {
    *os << c.name;
}

// The program connected to a node with two indoor units; no question before a read or a send.
class TestWindowFlow : public tesktest::ConnectFlow {
protected:
    TestWindowFlow() : ConnectFlow("pelta_single") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
        tesk::installNodeFileCommands();
    }
    void TearDown() override {
        link.node().clearFaults();
        ConnectFlow::TearDown();
    }
    bool connectNode() {
        familytest::PeltaLayout(link.node(), true);
        familytest::KnownVersions(link.node());
        // Long enough that nothing the test sends ends on its own.
        link.node().setValue("k:6,1,2,1,0", "100000", 0);
        if (!start() || !connection().Connect() || !app->GetNodePtr()) return false;
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        // Only the test's own reads and scans.
        app->GetRegistryInfo()->m_nForcedControlsRefresh = -1;
        app->GetRegistryInfo()->m_nLoopsRefresh = -1;
        return true;
    }
};

class TestWindowUnsent : public TestWindowFlow, public ::testing::WithParamInterface<TestWindowCase> {
protected:
    QWidget* open() {
        if (!connectNode()) return nullptr;
        app->GetMainFrame()->Execute(GetParam().command);
        return app->GetMainFrame()->GetViewSlot(GetParam().kind);
    }
    std::size_t writes(const std::string& prefix, std::size_t from = 0) {
        const std::vector<std::string> all = link.node().received();
        std::size_t n = 0;
        for (std::size_t i = from; i < all.size(); ++i) n += all[i].rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_P(TestWindowUnsent, AScanOfTheActivePageKeepsAChoiceNotSentYetAndSendSendsIt) {
    const TestWindowCase& c = GetParam();
    QWidget* view = open();
    ASSERT_NE(view, nullptr);
    auto* testing = dynamic_cast<CTestingViewIF*>(view);
    ASSERT_NE(testing, nullptr);
    const int list = c.showPage(view);
    ASSERT_GE(list, 0);
    ASSERT_FALSE(testing->IsAnyPageModified());
    c.choose(view);
    ASSERT_TRUE(testing->IsAnyPageModified());
    // The active list's scan ends: the page shows what it read.
    c.port(view)->post(CTstForcedControlCore::Message(), 0, list);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(c.showsChoice(view));
    EXPECT_TRUE(testing->IsAnyPageModified());
    const std::size_t mark = link.node().received().size();
    EXPECT_TRUE(testing->SendBeforeClose(false));
    EXPECT_EQ(writes(c.write, mark), 1u);
    EXPECT_FALSE(testing->IsAnyPageModified());
}

// A choice whose send got no answer (the node fell silent) may be on the node: it is listed, stays
// to send, also over a read of the node, and on closing, once its send is declined, the window that
// sets things on the node offers it back to normal as not confirmed.
TEST_P(TestWindowUnsent, AChoiceWhoseSendGotNoAnswerStaysToSendAndIsOfferedOnClosing) {
    const TestWindowCase& c = GetParam();
    QWidget* view = open();
    ASSERT_NE(view, nullptr);
    auto* testing = dynamic_cast<CTestingViewIF*>(view);
    ASSERT_NE(testing, nullptr);
    ASSERT_GE(c.showPage(view), 0);
    c.choose(view);
    CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(c.kind);
    ASSERT_NE(doc, nullptr);
    link.node().injectFault(c.write, sim::Fault::Silence);
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        ++listed;
        d.reject();
    });
    EXPECT_FALSE(doc->SendPendingChanges());
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(doc->HasPendingChanges());
    EXPECT_TRUE(c.showsChoice(view));
    link.node().clearFaults();
    // A read of the node leaves it shown and to send.
    c.showPage(view);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(doc->HasPendingChanges());
    EXPECT_TRUE(c.showsChoice(view));

    // The node may hold the choice: every window offers to undo it, and Cancel keeps the window.
    ui.answerMessage(fw::IdNo);
    ui.answerMessage(fw::IdCancel);
    const std::size_t before = ui.messages().size();
    EXPECT_FALSE(doc->SaveModified());
    ASSERT_EQ(ui.messages().size() - before, 2u);
    EXPECT_NE(ui.messages().back().text.find("not confirmed"), std::string::npos)
        << ui.messages().back().text;
}

INSTANTIATE_TEST_SUITE_P(Windows, TestWindowUnsent, ::testing::ValuesIn(kUnsentWindows),
                         [](const ::testing::TestParamInfo<TestWindowCase>& i) {
                             return std::string(i.param.name);
                         });

// The Loopbacks window, its indoor unit's page, with its first tributary loop chosen on.
CTstLoopButton* chosenTributary(QWidget* v) {
    for (CTstLoopButton* b : static_cast<CTstLoopbackView*>(v)->Pages()[0]->Buttons())
        if (b->m_pLoop && b->m_nGroup > 0) return b;
    return nullptr;
}
const TestWindowCase kLoopbacksWindow{
    "Loopbacks", 15, 32122,
    [](QWidget* v) {
        auto* view = static_cast<CTstLoopbackView*>(v);
        view->SetActivePage(0);
        view->OnRefresh();
        return view->ActivePage() ? view->ActivePage()->GetContainer() : -1;
    },
    [](QWidget* v) { return static_cast<CTstLoopbackView*>(v)->Engine().GetNotificationWindow(); },
    [](QWidget* v) {
        if (CTstLoopButton* b = chosenTributary(v)) b->click();
    },
    [](QWidget* v) { return chosenTributary(v) && chosenTributary(v)->isChecked(); },
    "k:5,2,"};

// A road that takes the window away from the model while a run holds a scan's redisplay back.
struct LeavingRoad {
    const char* name;
    std::function<void(tesktest::ConnectFlow&)> run;
    bool connectedAfter;
};
const LeavingRoad kLeavingRoads[] = {
    {"Disconnect", [](tesktest::ConnectFlow& f) { f.connection().Disconnect(); }, false},
    // Closes the node's windows and builds the model again from the node.
    {"ReadAfterSoftwareActivation",
     [](tesktest::ConnectFlow& f) { f.app->GetMainFrame()->OnRefreshAfterActivatedSw(1, 0); }, true},
};

std::vector<const TestWindowCase*> heldBackWindows() {
    std::vector<const TestWindowCase*> all;
    for (const TestWindowCase& c : kUnsentWindows) all.push_back(&c);
    all.push_back(&kLoopbacksWindow);
    return all;
}

class TestWindowHeldBack
    : public TestWindowFlow,
      public ::testing::WithParamInterface<std::tuple<const TestWindowCase*, const LeavingRoad*>> {
protected:
    void SetUp() override {
        TestWindowFlow::SetUp();
        tesk::installNodeOperations();
        tesk::installEquipmentWindow();
    }
    const TestWindowCase& window() const { return *std::get<0>(GetParam()); }
    QWidget* open() {
        if (!connectNode()) return nullptr;
        app->GetMainFrame()->Execute(window().command);
        return app->GetMainFrame()->GetViewSlot(window().kind);
    }
    // The scan message of the window's active list.
    base::MessageId scanMessage() const {
        return window().kind == 15 ? CTstLoopbackCore::Message() : CTstForcedControlCore::Message();
    }
};

// A scan's redisplay that a run held back, and that comes after the window left the model (the node
// was disconnected, or a run closed the node's windows and built the model again inside its own
// progress window), touches no item: the window left the model, its unsent choice was put back there,
// and the page still shows the choice as the window left it.
TEST_P(TestWindowHeldBack, AScanHeldBackByARunThatClosedTheWindowTouchesNoItem) {
    const TestWindowCase& c = window();
    QWidget* view = open();
    ASSERT_NE(view, nullptr);
    const int list = c.showPage(view);
    ASSERT_GE(list, 0);
    c.choose(view);
    ASSERT_TRUE(c.showsChoice(view));
    // The choice is not sent; the road is taken.
    ui.onMessage([](const fw::MessageRequest& r) {
        return r.text.find("send the modified") != std::string::npos ? fw::IdNo : fw::IdYes;
    });
    bool after = false;
    {
        const CPrgs::ActorAtWork run;
        c.port(view)->post(scanMessage(), 0, list);
        QCoreApplication::sendPostedEvents();
        // Held back behind the scan's redisplay, so it runs once that one had its turn.
        WhenNoRun(view, [&after] { after = true; });
        std::get<1>(GetParam())->run(*this);
        ASSERT_EQ(app->GetNodePtr() != nullptr, std::get<1>(GetParam())->connectedAfter);
        ASSERT_EQ(app->GetMainFrame()->GetViewSlot(c.kind), nullptr);
    }
    // The window's widgets stay until their deferred deletion: the held steps meet them, with the
    // element gone or built anew (the sanitizer sees any item they touch).
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!after && std::chrono::steady_clock::now() < guard)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(after);
    EXPECT_TRUE(c.showsChoice(view));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(Windows, TestWindowHeldBack,
                         ::testing::Combine(::testing::ValuesIn(heldBackWindows()),
                                            ::testing::ValuesIn(std::vector<const LeavingRoad*>{&kLeavingRoads[0],
                                                                                                &kLeavingRoads[1]})),
                         [](const ::testing::TestParamInfo<TestWindowHeldBack::ParamType>& i) {
                             return std::string(std::get<0>(i.param)->name) + "_" + std::get<1>(i.param)->name;
                         });

}  // namespace

namespace {

// One kind of edit in a test window: where it is made, how it shows, and where the node keeps it.
struct EditCase {
    const char* name;
    int kind;
    // Opens the window, reads the node and shows the page of the edit; null when that fails.
    std::function<QWidget*(tesktest::ConnectFlow&)> open;
    // Makes an edit that differs from what the node holds; true while the window shows it.
    std::function<void(QWidget*)> edit;
    std::function<bool(QWidget*)> showsEdit;
    // The node's value the edit changes: its read key and unit.
    std::function<std::pair<std::string, int>(QWidget*)> onNode;
    // The edit's write, and whether the window keeps an edit the node refused to send again; else it
    // shows what the node holds.
    const char* write;
    bool keptWhenRefused;
    // The control that carries the edit's unsent mark.
    std::function<QWidget*(QWidget*)> control;
};

CTestingForcePageIU* forcedUnitPage(QWidget* v) {
    return static_cast<CTestingForcePageIU*>(static_cast<CTestingForceView*>(v)->Page(1));
}

QWidget* openForced(tesktest::ConnectFlow& f) {
    f.app->GetMainFrame()->Execute(32123);
    auto* view = dynamic_cast<CTestingForceView*>(f.app->GetMainFrame()->GetViewSlot(kForcedControlsWindow));
    if (!view) return nullptr;
    view->Sheet()->setCurrentIndex(1);
    view->OnRefresh();
    return forcedUnitPage(view)->IsInitialised() ? view : nullptr;
}

QWidget* openInternal(tesktest::ConnectFlow& f) {
    f.app->GetMainFrame()->Execute(32125);
    auto* view = dynamic_cast<CTestingInternalView*>(f.app->GetMainFrame()->GetViewSlot(kInternalTestsWindow));
    if (!view) return nullptr;
    view->OnRefresh();
    return view->Page(0)->IsInitialised() ? view : nullptr;
}

QWidget* openMeasure(tesktest::ConnectFlow& f) {
    f.app->GetMainFrame()->Execute(32124);
    auto* view = dynamic_cast<CTestingMeasureView*>(f.app->GetMainFrame()->GetViewSlot(kMeasurementInterfaceWindow));
    if (!view) return nullptr;
    view->OnRefresh();
    return view->Page(0) ? view : nullptr;
}

QWidget* openLoops(tesktest::ConnectFlow& f) {
    f.app->GetMainFrame()->OpenKind(15, 8315);
    auto* view = dynamic_cast<CTstLoopbackView*>(f.app->GetMainFrame()->GetViewSlot(15));
    if (!view) return nullptr;
    view->OnRefresh();
    return view->Pages().empty() ? nullptr : view;
}

CTstLoopButton* tributaryLoop(QWidget* v) {
    return static_cast<CTstLoopbackView*>(v)->Pages()[0]->ButtonAt(2, 5);
}

QLineEdit* controlTimeoutBox(QWidget* v) {
    CBaseFrame* f = static_cast<CBaseView*>(v)->GetParentFrame();
    return f && f->GetDlgBar() ? qobject_cast<QLineEdit*>(f->GetDlgBar()->Control(8506)) : nullptr;
}

// A PRBS side's choice: type * 1000000 + channel data for PRBS2, the output for PRBSF.
int chosenPrbsData = -1;
// PRBS2: the first channel of a type other than the one shown that has real channels.
void choosePrbs2(CTestingForcePageIU* page, int side) {
    CTstPrbsChannel& p = page->Prbs2(side);
    const int shown = p.type->currentData().toInt();
    for (int i = 0; i < p.type->count(); ++i) {
        if (p.type->itemData(i).toInt() == shown) continue;
        p.type->setCurrentIndex(i);
        page->FillChannels(p);
        if (p.realEntries) break;
    }
    chosenPrbsData = p.type->currentData().toInt() * 1000000 + p.channel->currentData().toInt();
}

constexpr int kEditedUnit = 1;

// A choice of one parameter: a Tarvex 2M channel (its sub-block), the last one offered, so that the node's
// answer must carry the sub-block for the window to find it again.
int chosenChannel = -1;
void chooseLastChannel(QComboBox* channel) {
    channel->setCurrentIndex(channel->count() - 1);
    chosenChannel = channel->currentData().toInt();
}
bool showsChannel(QComboBox* type, QComboBox* channel) {
    return type->currentData().toInt() == 2 && channel->currentData().toInt() == chosenChannel;
}

const EditCase kEdits[] = {
    {"ForcedControlChoice", kForcedControlsWindow, openForced, chooseLed, showsLed,
     [](QWidget*) { return std::make_pair(std::string("k:5,5,1,200,2,0"), kEditedUnit); }, "k:5,5,1,200,2,",
     true, [](QWidget* v) -> QWidget* { return ledOf(v); }},
    {"ForcedPrbs2Channel", kForcedControlsWindow, openForced,
     [](QWidget* v) { choosePrbs2(forcedUnitPage(v), 1); },
     [](QWidget* v) {
         CTstPrbsChannel& p = forcedUnitPage(v)->Prbs2(1);
         return p.type->currentData().toInt() * 1000000 + p.channel->currentData().toInt() == chosenPrbsData;
     },
     [](QWidget*) { return std::make_pair(std::string("k:5,5,9,200,1,0"), kEditedUnit); }, "k:5,5,9,200,1,",
     true, [](QWidget* v) -> QWidget* { return forcedUnitPage(v)->Prbs2(1).channel; }},
    {"ForcedPrbs2TarvexChannel", kForcedControlsWindow, openForced,
     [](QWidget* v) {
         CTstPrbsChannel& p = forcedUnitPage(v)->Prbs2(0);
         SelectComboData(p.type, 2);
         forcedUnitPage(v)->FillChannels(p);
         chooseLastChannel(p.channel);
     },
     [](QWidget* v) {
         CTstPrbsChannel& p = forcedUnitPage(v)->Prbs2(0);
         return showsChannel(p.type, p.channel);
     },
     [](QWidget*) { return std::make_pair(std::string("k:5,5,9,200,2,0"), kEditedUnit); }, "k:5,5,9,200,2,",
     true, [](QWidget* v) -> QWidget* { return forcedUnitPage(v)->Prbs2(0).channel; }},
    {"ForcedPrbsfOutput", kForcedControlsWindow, openForced,
     [](QWidget* v) {
         QComboBox* type = forcedUnitPage(v)->Prbsf(1).type;
         chosenPrbsData = type->currentData().toInt() == 1 ? 2 : 1;
         SelectComboData(type, chosenPrbsData);
     },
     [](QWidget* v) { return forcedUnitPage(v)->Prbsf(1).type->currentData().toInt() == chosenPrbsData; },
     [](QWidget*) { return std::make_pair(std::string("k:5,5,10,200,1,0"), kEditedUnit); }, "k:5,5,10,200,1,",
     true, [](QWidget* v) -> QWidget* { return forcedUnitPage(v)->Prbsf(1).type; }},
    {"InternalTestStart", kInternalTestsWindow, openInternal, startEndlessTest, showsEndlessTest,
     [](QWidget*) { return std::make_pair(std::string("k:9,5,9,200,0"), kEditedUnit); }, "m:9,5,9,200,", true,
     [](QWidget* v) -> QWidget* { return static_cast<CTestingInternalView*>(v)->Page(0)->Infinite(); }},
    {"InternalTimedTest", kInternalTestsWindow, openInternal,
     [](QWidget* v) {
         CTestingInternalPageIU* a = static_cast<CTestingInternalView*>(v)->Page(0);
         a->Timed()->setChecked(true);
         a->OnTimedClicked();
         // The longest test: it still runs however far the waits of a reconnection move the clock.
         a->Duration()->setText("86400");
     },
     [](QWidget* v) {
         CTestingInternalPageIU* a = static_cast<CTestingInternalView*>(v)->Page(0);
         return a->Timed()->isChecked() && a->Duration()->text() == "86400";
     },
     [](QWidget*) { return std::make_pair(std::string("k:9,5,9,200,0"), kEditedUnit); }, "m:9,5,9,200,", true,
     [](QWidget* v) -> QWidget* { return static_cast<CTestingInternalView*>(v)->Page(0)->Duration(); }},
    {"InternalLedColour", kInternalTestsWindow, openInternal,
     [](QWidget* v) { static_cast<CTestingInternalView*>(v)->Page(0)->Radio(2)->click(); },
     [](QWidget* v) { return static_cast<CTestingInternalView*>(v)->Page(0)->Radio(2)->isChecked(); },
     [](QWidget*) { return std::make_pair(std::string("k:5,4,3,0"), kEditedUnit); }, "k:5,4,3,1", false,
     [](QWidget* v) -> QWidget* { return static_cast<CTestingInternalView*>(v)->Page(0)->Radio(2); }},
    {"MeasurementSignal", kMeasurementInterfaceWindow, openMeasure, measurePrbs, showsMeasuredPrbs,
     [](QWidget*) { return std::make_pair(std::string("k:5,5,8,200,1,0"), kEditedUnit); }, "k:5,5,8,200,1,",
     true, [](QWidget* v) -> QWidget* { return static_cast<CTestingMeasureView*>(v)->Page(0)->Signal(); }},
    {"MeasurementTarvexChannel", kMeasurementInterfaceWindow, openMeasure,
     [](QWidget* v) {
         CTestingMeasInterfacePage* a = static_cast<CTestingMeasureView*>(v)->Page(0);
         SelectComboData(a->Signal(), 2);
         a->OnSignalChanged();
         chooseLastChannel(a->Channel());
     },
     [](QWidget* v) {
         CTestingMeasInterfacePage* a = static_cast<CTestingMeasureView*>(v)->Page(0);
         return showsChannel(a->Signal(), a->Channel());
     },
     [](QWidget*) { return std::make_pair(std::string("k:5,5,8,200,1,0"), kEditedUnit); }, "k:5,5,8,200,1,",
     true, [](QWidget* v) -> QWidget* { return static_cast<CTestingMeasureView*>(v)->Page(0)->Channel(); }},
    {"Loop", 15, openLoops, [](QWidget* v) { tributaryLoop(v)->click(); },
     [](QWidget* v) { return tributaryLoop(v)->isChecked(); },
     [](QWidget* v) {
         return std::make_pair(
             "k:5,2," + std::to_string(tributaryLoop(v)->m_pLoop->GetCfgObject()->m_nSb) + ",0", kEditedUnit);
     },
     "k:5,2,", false, [](QWidget* v) -> QWidget* { return tributaryLoop(v); }},
    {"ControlTimeout", kForcedControlsWindow, openForced,
     [](QWidget* v) { controlTimeoutBox(v)->setText("450"); },
     [](QWidget* v) { return controlTimeoutBox(v)->text() == "450"; },
     [](QWidget*) { return std::make_pair(std::string("k:6,1,2,1,0"), 0); }, "k:6,1,2,1,1,", true,
     [](QWidget* v) -> QWidget* { return controlTimeoutBox(v); }},
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class TestWindowEdits : public TestWindowFlow, public ::testing::WithParamInterface<EditCase> {
protected:
    QWidget* open() {
        if (!connectNode()) return nullptr;
        QWidget* view = GetParam().open(*this);
        settle();
        return view;
    }
    // The edit shows, marked as not sent by the window and on its control.
    bool keptUnsent(QWidget* view) { return GetParam().showsEdit(view) && unsent(view) && marked(view); }
    // The control's own mark of a value the node does not have.
    bool marked(QWidget* view) { return CfgCtrlIsShownUnsent(GetParam().control(view)); }
    // The window opened and the edit made; what the node held before it.
    QWidget* openAndEdit(std::string& before) {
        QWidget* view = open();
        // Nothing is to send before the edit.
        if (!view || unsent(view)) return nullptr;
        if (marked(view)) return nullptr;
        before = nodeValue(view);
        GetParam().edit(view);
        settle();
        return view;
    }
    CapwDocument* doc() { return app->GetMainFrame()->GetDocumentSlot(GetParam().kind); }
    // The window's mark of a change not sent: its Send is offered, and closing asks.
    bool unsent(QWidget* view) {
        return doc()->HasPendingChanges() || static_cast<CBaseView*>(view)->IsControlTimeoutModified();
    }
    static void refresh(QWidget* view) {
        if (auto* f = dynamic_cast<CTestingForceView*>(view)) f->OnRefresh();
        if (auto* i = dynamic_cast<CTestingInternalView*>(view)) i->OnRefresh();
        if (auto* m = dynamic_cast<CTestingMeasureView*>(view)) m->OnRefresh();
        if (auto* l = dynamic_cast<CTstLoopbackView*>(view)) l->OnRefresh();
        settle();
    }
    // The window's Send.
    bool send(QWidget* view) {
        long r = 0;
        if (auto* f = dynamic_cast<CTestingForceView*>(view)) r = f->SendChanges(true);
        if (auto* i = dynamic_cast<CTestingInternalView*>(view)) r = i->SendChanges(true);
        if (auto* m = dynamic_cast<CTestingMeasureView*>(view)) r = m->SendChanges(true);
        if (auto* l = dynamic_cast<CTstLoopbackView*>(view)) l->OnSend();
        settle();
        return r >= 0;
    }
    static mtst::CTstScanner* activeScanner(QWidget* view) {
        if (auto* f = dynamic_cast<CTestingForceView*>(view)) return f->Core().FindList(f->Core().GetActiveList());
        if (auto* i = dynamic_cast<CTestingInternalView*>(view)) return i->Core().FindList(i->Core().GetActiveList());
        if (auto* m = dynamic_cast<CTestingMeasureView*>(view)) return m->Core().FindList(m->Core().GetActiveList());
        if (auto* l = dynamic_cast<CTstLoopbackView*>(view))
            return l->ActivePage() ? l->Core().FindContainer(l->ActivePage()->GetContainer()) : nullptr;
        return nullptr;
    }
    // One scan of the active page as its interval comes round, and the window's answer to it; the next
    // one is an interval away.
    bool scanOnce(QWidget* view) {
        mtst::CTstScanner* scanner = activeScanner(view);
        if (!scanner) return false;
        const int before = scanner->GetScanCount();
        scanner->SetScanInterval(kScanInterval);
        clock->clock().advance(base::Millis((kScanInterval + 1) * 1000));
        const bool scanned = tesktest::pumpUntil([&] { return scanner->GetScanCount() > before; });
        settle();
        return scanned;
    }
    // The window takes what its runs and scans posted, as its event loop does before the user's next step.
    static void settle() { QCoreApplication::sendPostedEvents(); }
    static constexpr int kScanInterval = 3600;
    std::string nodeValue(QWidget* view) {
        auto [key, unit] = GetParam().onNode(view);
        if (unit == 0) unit = static_cast<int>(app->GetNodePtr()->GetFeNumber());
        return link.node().value(key, unit).value_or("");
    }
};

// An edit stays shown and marked unsent over a Refresh and a scan, which read what the node holds;
// Send takes it to the node, and the mark goes.
TEST_P(TestWindowEdits, AnEditStaysShownAndUnsentOverRefreshAndScanUntilTheNodeHasIt) {
    const EditCase& c = GetParam();
    std::string before;
    QWidget* view = openAndEdit(before);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(keptUnsent(view));
    if (QWidget* frame = static_cast<CBaseView*>(view)->GetParentFrame())
        tesktest::shoot(*frame, (std::string("unsent_") + c.name + ".png").c_str());

    refresh(view);
    EXPECT_TRUE(keptUnsent(view));
    EXPECT_EQ(nodeValue(view), before);

    ASSERT_TRUE(scanOnce(view));
    EXPECT_TRUE(keptUnsent(view));

    EXPECT_TRUE(send(view));
    EXPECT_NE(nodeValue(view), before);
    EXPECT_FALSE(unsent(view));
    EXPECT_FALSE(marked(view));
    EXPECT_TRUE(c.showsEdit(view));
    // What the node holds now is the edit.
    refresh(view);
    EXPECT_TRUE(c.showsEdit(view));
    EXPECT_FALSE(unsent(view));
    EXPECT_FALSE(marked(view));
}

// What Send took to the node comes back from it: after a new connection, which knows nothing of the edit,
// the window reads the node and shows the edit, with its parameters, as the node's.
TEST_P(TestWindowEdits, AnEditSentIsWhatTheWindowReadsFromTheNodeAfterANewConnection) {
    const EditCase& c = GetParam();
    std::string before;
    QWidget* view = openAndEdit(before);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(send(view));
    ASSERT_FALSE(unsent(view));
    EXPECT_FALSE(marked(view));
    const std::string held = nodeValue(view);
    ASSERT_NE(held, before);
    doc()->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(app->GetMainFrame()->GetViewSlot(c.kind), nullptr);
    connection().Disconnect();
    ASSERT_TRUE(connection().Connect());
    view = c.open(*this);
    settle();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(c.showsEdit(view)) << "the node holds " << held;
    EXPECT_FALSE(unsent(view));
    EXPECT_FALSE(marked(view));
}

// Sent with the other windows' changes (Send All), the edit is the node's: once the node has gone back
// to its old value by itself, a Refresh shows that value and nothing to send.
TEST_P(TestWindowEdits, AnEditSentWithTheOtherWindowsIsTheNodesAndARefreshShowsWhatTheNodeHoldsLater) {
    const EditCase& c = GetParam();
    std::string before;
    QWidget* view = openAndEdit(before);
    ASSERT_NE(view, nullptr);
    if (before.empty()) GTEST_SKIP() << "the node keeps no value of its own under the edit's read";
    EXPECT_TRUE(doc()->SendPendingChanges());
    settle();
    ASSERT_NE(nodeValue(view), before);
    EXPECT_FALSE(unsent(view));
    EXPECT_FALSE(marked(view));
    auto [key, unit] = c.onNode(view);
    if (unit == 0) unit = static_cast<int>(app->GetNodePtr()->GetFeNumber());
    link.node().setValue(key, before, unit);
    refresh(view);
    EXPECT_FALSE(c.showsEdit(view));
    EXPECT_FALSE(unsent(view));
    EXPECT_FALSE(marked(view));
}

// A Refresh of a node that does not answer fails and says so; the edit survives it, closing the window
// asks the window's own question about it, and Yes sends it once the node answers again.
TEST_P(TestWindowEdits, ARefreshOfASilentNodeFailsAndTheEditSurvives) {
    std::string before;
    QWidget* view = openAndEdit(before);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(unsent(view));
    link.node().injectFault("*", sim::Fault::Silence);
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        ++listed;
        d.reject();
    });
    const std::size_t said = ui.messages().size();
    refresh(view);
    EXPECT_GE(listed + static_cast<int>(ui.messages().size() - said), 1);
    EXPECT_TRUE(keptUnsent(view));
    link.node().clearFaults();
    // Yes to sending what is not sent; what the window then offers to put back to normal stays.
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return int(r.text.rfind("Do you want to send the modified", 0) == 0 ? fw::IdYes : fw::IdNo);
    });
    EXPECT_TRUE(doc()->SaveModified());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].rfind("Do you want to send the modified", 0), 0u) << asked[0];
    EXPECT_NE(nodeValue(view), before);
    EXPECT_FALSE(unsent(view));
    EXPECT_FALSE(marked(view));
}

// A Send the node does not answer may or may not have reached it: the edit stays marked on its control,
// also over a node file saved from the connected node, which takes nothing to the node.
TEST_P(TestWindowEdits, ASendTheNodeDidNotAnswerAndANodeFileSaveLeaveTheEditMarked) {
    const EditCase& c = GetParam();
    std::string before;
    QWidget* view = openAndEdit(before);
    ASSERT_NE(view, nullptr);
    link.node().injectFault(c.write, sim::Fault::Silence);
    tesktest::ModalWatch<CPrgsResultDlg> watch([](CPrgsResultDlg& d) { d.reject(); });
    send(view);
    EXPECT_TRUE(unsent(view));
    EXPECT_TRUE(marked(view));
    link.node().clearFaults();

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("unsent_mark_" + std::to_string(::getpid()) + ".nod");
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdNo); });
    ui.answerFile(file.string());
    EXPECT_TRUE(app->GetMainFrame()->Execute(32154));
    const bool saved = std::filesystem::exists(file);
    std::filesystem::remove(file);
    ASSERT_TRUE(saved);
    refresh(view);
    EXPECT_TRUE(unsent(view));
    EXPECT_TRUE(marked(view));
}

// A scan holds the model while it reads the node: the marks wait neither for it nor ask it to give up
// its read; they follow once the model is free.
TEST_P(TestWindowEdits, TheMarksNeitherWaitForNorCutAScanThatHoldsTheModel) {
    std::string before;
    QWidget* view = openAndEdit(before);
    ASSERT_NE(view, nullptr);
    auto* testing = dynamic_cast<CTestingViewIF*>(view);
    if (!testing) GTEST_SKIP() << "the loop buttons take their marks with their states";
    ASSERT_TRUE(marked(view));
    CfgCtrlShowUnsent(GetParam().control(view), false);
    std::atomic<bool> goOn{true}, held{false}, ready{false}, done{false};
    std::thread scan([&] {
        mtst::ScanLock lock(app->GetModel(), goOn);
        held = lock.Held();
        ready = true;
        // A scan gives its read up when asked; the test ends the hold otherwise.
        while (goOn && !done) std::this_thread::yield();
    });
    while (!ready) std::this_thread::yield();
    if (held) testing->ShowUnsentMarks();
    done = true;
    scan.join();
    ASSERT_TRUE(held);
    EXPECT_TRUE(goOn);
    EXPECT_FALSE(marked(view));
    testing->ShowUnsentMarks();
    EXPECT_TRUE(marked(view));
}

// The node refuses the edit's write: the window says why, and either keeps the edit shown and to send
// or shows what the node holds; never the edit as if the node had it.
TEST_P(TestWindowEdits, ARefusedSendSaysWhyAndNeverShowsTheEditAsTheNodes) {
    const EditCase& c = GetParam();
    std::string before;
    QWidget* view = openAndEdit(before);
    ASSERT_NE(view, nullptr);
    link.node().injectFault(c.write, sim::Fault::RefuseFunctional);
    std::string reason;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        if (d.List()->topLevelItemCount() > 0) reason = d.List()->topLevelItem(0)->text(2).toStdString();
        d.reject();
    });
    send(view);
    EXPECT_EQ(watch.count(), 1);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(nodeValue(view), before);
    EXPECT_EQ(c.showsEdit(view), c.keptWhenRefused);
    EXPECT_EQ(unsent(view), c.keptWhenRefused);
    EXPECT_EQ(marked(view), c.keptWhenRefused);
    if (!c.keptWhenRefused) return;
    // Still to send over a read of the node.
    link.node().clearFaults();
    refresh(view);
    EXPECT_TRUE(keptUnsent(view));
    EXPECT_TRUE(send(view));
    EXPECT_NE(nodeValue(view), before);
    EXPECT_FALSE(unsent(view));
    EXPECT_FALSE(marked(view));
}

// The user's choice, not sent, and then a Refresh whose reads the node refuses (each distinct command
// in turn), leaves unanswered, or that meets a silent node: the choice stays shown, the user's and
// unsent after each; closing the window asks whether to send it (No here), and the node's whole state
// is never changed: nothing is set on it that the user did not send. The node holds a loop and a
// control time-out of its own beforehand, so a write of the program's starting values would show.
TEST_P(TestWindowEdits, AChoiceStaysTheUsersOverARefreshWhoseReadsFail) {
    const EditCase& c = GetParam();
    // A loop of the node's own on the indoor unit's first Tarvex interface.
    link.node().setValue("k:5,2,1,0", "2", kEditedUnit);
    std::string before;
    QWidget* view = openAndEdit(before);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(keptUnsent(view));
    link.node().clearReceived();
    refresh(view);
    ASSERT_TRUE(keptUnsent(view));
    std::vector<std::string> reads;
    for (const std::string& r : link.node().received())
        if (r.rfind("datalink:", 0) != 0 && std::find(reads.begin(), reads.end(), r) == reads.end()) reads.push_back(r);
    ASSERT_FALSE(reads.empty());
    const tesktest::notread::NodeState state = tesktest::notread::Snapshot(link.node());
    tesktest::ModalWatch<CPrgsResultDlg> results([](CPrgsResultDlg& d) { d.reject(); });
    struct Failing {
        std::string pattern;
        sim::Fault fault;
    };
    std::vector<Failing> cases;
    for (const std::string& r : reads) cases.push_back({r, sim::Fault::RefuseFunctional});
    cases.push_back({reads.front(), sim::Fault::AnswerLost});
    cases.push_back({reads.back(), sim::Fault::AnswerLost});
    cases.push_back({"*", sim::Fault::Silence});
    for (const Failing& f : cases) {
        SCOPED_TRACE((f.fault == sim::Fault::RefuseFunctional ? "refused: " : "unanswered: ") + f.pattern);
        link.node().clearFaults();
        link.node().injectFault(f.pattern, f.fault);
        const std::size_t said = ui.messages().size();
        const int listed = results.count();
        refresh(view);
        link.node().clearFaults();
        EXPECT_TRUE(c.showsEdit(view)) << "the choice was replaced";
        EXPECT_TRUE(unsent(view)) << "the choice is no longer to send";
        EXPECT_TRUE(marked(view)) << "the choice lost its unsent mark";
        EXPECT_GT(results.count() - listed + static_cast<int>(ui.messages().size() - said), 0) << "the failed read was not said";
    }
    EXPECT_TRUE(tesktest::notread::Changed(state, tesktest::notread::Snapshot(link.node())).empty());
    for (const std::string& r : link.node().received())
        if (std::find(reads.begin(), reads.end(), r) == reads.end()) EXPECT_NE(r.rfind(c.write, 0), 0u) << "sent unasked: " << r;
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return int(fw::IdNo);
    });
    doc()->SaveModified();
    ASSERT_FALSE(asked.empty()) << "closing asked nothing about the choice";
    EXPECT_EQ(asked[0].rfind("Do you want to send the modified", 0), 0u) << asked[0];
    // A No to sending keeps the node as it is; what the window offers to put back to normal after is
    // answered No too.
    const std::set<std::string> changed = tesktest::notread::Changed(state, tesktest::notread::Snapshot(link.node()));
    EXPECT_TRUE(changed.empty()) << "changed on the node: " << (changed.empty() ? std::string() : *changed.begin());
    EXPECT_EQ(nodeValue(view), before);
}

INSTANTIATE_TEST_SUITE_P(Windows, TestWindowEdits, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

}  // namespace
