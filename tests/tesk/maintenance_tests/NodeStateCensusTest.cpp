// The census of the states the program puts on the node, as one table: each state set and released
// in its window, with and without the node's answer, then every road that ends the window. Afterwards
// the node, read whole (the near node and every far node behind it), holds no state the user did not
// keep: what it might still hold was named when the window closed, and the user's Yes released it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CfgItems/CfgIntInt.h"
#include "commissioning/CwzBusScan.h"
#include "commissioning/CwzChannel.h"
#include "commissioning/CwzRadio.h"
#include "commissioning/CwzSheet.h"
#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/InternalTests.h"
#include "maintenance-tests/LoopbackPages.h"
#include "maintenance-tests/LoopbackView.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/MeasureWindow.h"
#include "maintenance-tests/TestSheet.h"
#include "node-settings/OscCalibration.h"
#include "node-settings/RestartPages.h"
#include "nodesim/src/SimNode.h"
#include "shell/app/RegistryInfo.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/frame/BaseFrame.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/sim/NodeStateCensus.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "tesk/radio-hop/ProtectedHopNode.h"

namespace {

using censustest::heldStates;
using censustest::listed;
using censustest::Node;
using censustest::nodeName;

class NodeStateCensus;

// One state a test window puts on the node.
struct StateKind {
    const char* name;
    const char* profile;  // the node it is put on
    int slot;             // the window's document slot
    // Opens the window on the node with the state off, as read; false when it could not.
    std::function<bool(NodeStateCensus&)> open;
    // The user's choice of the state on or off, and the window's send.
    std::function<void(NodeStateCensus&, bool on)> send;
    // How the window names the state when it offers to undo it.
    std::function<std::string(NodeStateCensus&)> shown;
    // The node's units and rights before the connect; nothing for the profile as shipped.
    std::function<void(NodeStateCensus&)> prepare;
};

struct Road {
    const char* name;
    std::function<void(NodeStateCensus&)> run;
};

struct CensusCase {
    const StateKind* state;
    Node set;
    Node release;
    const Road* road;
};

std::string caseName(const ::testing::TestParamInfo<CensusCase>& i) {
    return std::string(i.param.state->name) + "_Set" + nodeName(i.param.set) + "_Release" +
           nodeName(i.param.release) + "_" + i.param.road->name;
}

class NodeStateCensus : public tesktest::ConnectFlow, public ::testing::WithParamInterface<CensusCase> {
public:
    NodeStateCensus() : ConnectFlow(GetParam().state->profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
        tesk::installNodeOperations();
        tesk::installEquipmentWindow();
    }

    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    // Runs one send of the window with the node doing what it is told.
    void sendWith(Node node, const std::function<void()>& send) {
        censustest::behave(link.node(), node);
        send();
        QCoreApplication::sendPostedEvents();
        link.node().clearFaults();
    }
    void closeTheWindow() {
        if (CapwDocument* d = frame().GetDocumentSlot(GetParam().state->slot)) d->GetFrame()->close();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The window's pieces the cases use.
    CTstLoopbackView* loops = nullptr;
    int loopPage = 0;
    CTstLoopButton* tributary = nullptr;
    CTestingForceView* forced = nullptr;
    int forcedPlace = 1;
    QComboBox* led = nullptr;
    CTestingInternalView* internal = nullptr;
    CTestingMeasureView* measure = nullptr;
    int measurePage = 0;
    // The road's "to normal state" was confirmed by the node.
    bool normalStateConfirmed = false;
    CBaseView* view() {
        return loops ? static_cast<CBaseView*>(loops)
               : forced ? static_cast<CBaseView*>(forced)
               : internal ? static_cast<CBaseView*>(internal)
                          : static_cast<CBaseView*>(measure);
    }
};

// ---- the states

constexpr int kTormPage = -1;
constexpr int kFirstFarLoopPage = -2;
constexpr int kSecondFamilyRadioPage = -3;

// The loop window on a page (kTormPage: the TORM page; kFirstFarLoopPage: the first radio page with a
// far node's loops), with the loop the case uses off on its node (near or far).
bool openCensusLoops(NodeStateCensus& t, int page, const std::function<CTstLoopButton*(CTstLoopbackPropPage&)>& button,
               sim::SimNode* node) {
    t.frame().OpenKind(15, 8315);
    t.loops = dynamic_cast<CTstLoopbackView*>(t.frame().GetViewSlot(15));
    if (!t.loops) return false;
    if (page == kTormPage)
        for (std::size_t i = 0; i < t.loops->Pages().size(); ++i)
            if (t.loops->Pages()[i]->IsTormPage()) page = static_cast<int>(i);
    if (page == kFirstFarLoopPage)
        for (std::size_t i = 0; i < t.loops->Pages().size() && page < 0; ++i)
            if (auto* radio = dynamic_cast<CTstLoopbackOUPage*>(t.loops->Pages()[i]);
                radio && !radio->TributaryButtons().empty())
                page = static_cast<int>(i);
    if (page == kSecondFamilyRadioPage)
        for (std::size_t i = 0; i < t.loops->Pages().size() && page < 0; ++i)
            if (auto* radio = dynamic_cast<CTstLoopbackOUPage*>(t.loops->Pages()[i]);
                radio && radio->Unit() && radio->Unit()->IsA() == 4 && !radio->RadioButtons().empty())
                page = static_cast<int>(i);
    if (page < 0 || static_cast<int>(t.loops->Pages().size()) <= page) return false;
    t.loops->SetScanInterval(-1);
    t.loops->SetActivePage(page);
    t.loopPage = page;
    t.tributary = button(*t.loops->Pages()[static_cast<std::size_t>(page)]);
    if (!t.tributary || !t.tributary->m_pLoop) return false;
    const CTstCfgObject* cfg = t.tributary->m_pLoop->GetCfgObject();
    if (node) node->setValue("k:5,2," + std::to_string(cfg->m_nSb) + ",0", "1", static_cast<int>(cfg->m_nUnit));
    t.loops->OnRefresh();
    return t.tributary->isEnabled() && !t.tributary->isChecked();
}

void sendCensusLoop(NodeStateCensus& t, bool on) {
    if (t.tributary->isChecked() != on) t.tributary->click();
    t.loops->OnSend();
}

std::string shownCensusLoop(NodeStateCensus& t) {
    return ShownLoopName(t.loops->Pages()[static_cast<std::size_t>(t.loopPage)]->Title(), *t.tributary);
}

const StateKind kLoop{
    "IndoorUnitLoop", "pelta_single", 15,
    [](NodeStateCensus& t) {
        return openCensusLoops(t, 0, [](CTstLoopbackPropPage& p) { return p.ButtonAt(1, 0); }, &t.link.node());
    },
    sendCensusLoop, shownCensusLoop, {},
};

const StateKind kRadioLoop{
    "OutdoorUnitRadioLoop", "pelta_single", 15,
    [](NodeStateCensus& t) {
        return openCensusLoops(
            t, 1,
            [](CTstLoopbackPropPage& p) -> CTstLoopButton* {
                auto* radio = dynamic_cast<CTstLoopbackOUPage*>(&p);
                return radio && !radio->RadioButtons().empty() ? radio->RadioButtons()[0] : nullptr;
            },
            nullptr);
    },
    sendCensusLoop, shownCensusLoop, {},
};

// A loop of a second-family radio (the demo node's PolviVantor radio).
const StateKind kSecondFamilyRadioLoop{
    "SecondFamilyRadioLoop", "demo", 15,
    [](NodeStateCensus& t) {
        return openCensusLoops(
            t, kSecondFamilyRadioPage,
            [](CTstLoopbackPropPage& p) -> CTstLoopButton* {
                auto* radio = dynamic_cast<CTstLoopbackOUPage*>(&p);
                return radio && !radio->RadioButtons().empty() ? radio->RadioButtons()[0] : nullptr;
            },
            nullptr);
    },
    sendCensusLoop, shownCensusLoop, {},
};

CTstLoopButton* firstFarTributary(CTstLoopbackPropPage& p) {
    auto* radio = dynamic_cast<CTstLoopbackOUPage*>(&p);
    return radio && !radio->TributaryButtons().empty() ? radio->TributaryButtons()[0] : nullptr;
}

// A loop of the far node, behind the radio hop.
const StateKind kFarLoop{
    "FarEndTributaryLoop", "demo", 15,
    [](NodeStateCensus& t) {
        return openCensusLoops(
            t, 1,
            firstFarTributary,
            &t.link.farNode(1));
    },
    sendCensusLoop, shownCensusLoop, {},
};

// A far node's loop behind another radio of a node with four hops (page: the radio's page); every
// far node holds its first tributary loop off.
StateKind farHopLoop(const char* name, const char* profile, int page) {
    return {
        name,
        profile,
        15,
        [page](NodeStateCensus& t) { return openCensusLoops(t, page, firstFarTributary, nullptr); },
        sendCensusLoop,
        shownCensusLoop,
        [](NodeStateCensus& t) {
            for (int hop = 1; hop <= 4; ++hop)
                if (sim::SimNode* far = t.link.node().farNode(hop)) far->setValue("k:5,2,48,0", "1", 1);
        },
    };
}

const StateKind kThirdHopLoop = farHopLoop("ThirdHopFarLoop", "far_hops", 1);
const StateKind kSecondFamilyHopLoop = farHopLoop("SecondFamilyHopFarLoop", "far_hops", 4);
const StateKind kTreskFarLoop = farHopLoop("TreskFarLoop", "tresk_hops", 2);
// A loop of a far node whose indoor unit is a VAMO module, behind the fourth radio.
const StateKind kVamoFarLoop = farHopLoop("VamoFarNodeLoop", "far_types", 2);

// The forced-controls window on the page at place (1 the first indoor unit's), as the node holds it;
// the control the case uses is the page's box (0 on an indoor unit's page: the Tarvex 1 LED).
bool openCensusForcedControls(NodeStateCensus& t, int box, int place = 1) {
    t.frame().Execute(32123);
    t.forced = dynamic_cast<CTestingForceView*>(t.frame().GetViewSlot(kForcedControlsWindow));
    if (!t.forced || !t.forced->Page(place) || t.forced->Sheet()->indexOf(t.forced->Page(place)) < 0) return false;
    // Only the window's sends meet the node's faults, whatever the machine's speed: no scan.
    t.forced->SetScanInterval(-1);
    t.forced->Sheet()->setCurrentIndex(t.forced->Sheet()->indexOf(t.forced->Page(place)));
    t.forced->OnRefresh();
    t.forced->ActivePage()->Redisplay();
    t.forcedPlace = place;
    const QList<QComboBox*> combos = t.forced->Page(place)->findChildren<QComboBox*>();
    t.led = box < combos.size() ? combos[box] : nullptr;
    return t.led != nullptr && t.led->isEnabled();
}

// Another control of the forced-controls window: the page at place, its box-th list, from the
// normal state the node holds to on; shown is how the window's offer names it after the page.
StateKind forcedControl(const char* name, const char* profile, int place, int box, int on, int normal,
                        const char* shown, std::function<void(NodeStateCensus&)> prepare = {}) {
    return {
        name,
        profile,
        kForcedControlsWindow,
        [place, box, normal](NodeStateCensus& t) {
            return openCensusForcedControls(t, box, place) && t.led->currentData().toInt() == normal;
        },
        [on, normal](NodeStateCensus& t, bool set) {
            ASSERT_TRUE(SelectComboData(t.led, set ? on : normal));
            t.forced->SendChanges(false);
        },
        [shown](NodeStateCensus& t) { return t.forced->Page(t.forcedPlace)->Title() + ": " + shown; },
        std::move(prepare),
    };
}

// An outdoor unit's transmitter switched off, on its own page.
const StateKind kForcedTransmitterOff =
    forcedControl("ForcedTransmitterOff", "demo", 5, 0, 2, 1, "TX mute forced control");
// A Tarvex plug-in unit's LED.
const StateKind kForcedPlugInLed = forcedControl("ForcedPlugInLed", "pelta_single", 3, 0, 2, 1, "Tarvex 3 LED");
// A protected node's receiver forced onto one outdoor unit, and its active indoor unit forced.
const StateKind kForcedProtectedRx =
    forcedControl("ForcedProtectedRx", "pelta_protected", 0, 0, 2, 1, "OU RX", [](NodeStateCensus& t) {
        familytest::PeltaLayout(t.link.node(), true);
        familytest::KnownVersions(t.link.node());
        t.link.node().setRights(true);
    });
const StateKind kForcedActiveIndoorUnit =
    forcedControl("ForcedActiveIndoorUnit", "pelta_protected", 0, 2, 3, 1, "Active", [](NodeStateCensus& t) {
        familytest::PeltaLayout(t.link.node(), true);
        familytest::KnownVersions(t.link.node());
        t.link.node().setRights(true);
    });
// A single indoor unit's LED.
const StateKind kTreskForcedLed = forcedControl("TreskForcedLed", "tresk_single", 1, 0, 2, 1, "Tarvex 1 LED");

const StateKind kForcedLed{
    "ForcedControl", "pelta_single", kForcedControlsWindow,
    [](NodeStateCensus& t) { return openCensusForcedControls(t, 0) && t.led->currentData().toInt() == 1; },
    [](NodeStateCensus& t, bool on) {
        ASSERT_TRUE(SelectComboData(t.led, on ? 2 : 1));
        t.forced->SendChanges(false);
    },
    [](NodeStateCensus& t) { return t.forced->Page(1)->Title() + ": Tarvex 1 LED"; },
    {},
};

// A forced selector: the PRBSF generator onto Tarvex 2, on a node whose generator is off.
const StateKind kForcedPrbsfGenerator{
    "ForcedPrbsfGenerator", "pelta_single", kForcedControlsWindow,
    [](NodeStateCensus& t) {
        auto* iu = openCensusForcedControls(t, 0) ? dynamic_cast<CTestingForcePageIU*>(t.forced->Page(1)) : nullptr;
        t.led = iu ? iu->Prbsf(1).type : nullptr;
        return t.led && t.led->currentData().toInt() == 99;
    },
    [](NodeStateCensus& t, bool on) {
        ASSERT_TRUE(SelectComboData(t.led, on ? 2 : 99));
        t.forced->SendChanges(false);
    },
    [](NodeStateCensus& t) { return t.forced->Page(1)->Title() + ": PRBSF Generator output"; },
    [](NodeStateCensus& t) { t.link.node().setValue("k:5,5,10,200,1,0", "99", 1); },
};

bool openCensusInternalTests(NodeStateCensus& t) {
    t.frame().Execute(32125);
    t.internal = dynamic_cast<CTestingInternalView*>(t.frame().GetViewSlot(kInternalTestsWindow));
    if (!t.internal || t.internal->PageCount() < 1) return false;
    // Only the window's sends meet the node's faults, whatever the machine's speed: no scan.
    t.internal->SetScanInterval(-1);
    t.internal->OnRefresh();
    for (int i = 0; i < t.internal->PageCount(); ++i) t.internal->Page(i)->Redisplay(false);
    return true;
}

void sendLedColour(NodeStateCensus& t, bool on) {
    // Off is the LED's normal state, one command for every colour.
    t.internal->Page(0)->Radio(on ? 0 : 3)->setChecked(true);
    t.internal->SendChanges(false);
}

std::string shownLedColour(NodeStateCensus& t) {
    return t.internal->Page(0)->ItemName(t.internal->Page(0)->Indication(0));
}

const StateKind kLedColour{
    "LedColour",
    "pelta_single",
    kInternalTestsWindow,
    [](NodeStateCensus& t) {
        t.link.node().setValue("k:5,4,1,0", "2", 1);
        return openCensusInternalTests(t) && !t.internal->Page(0)->Radio(0)->isChecked();
    },
    sendLedColour,
    shownLedColour,
    {},
};

// The LED colour of a single indoor unit, which reports no forced-indication status.
const StateKind kTreskLed{
    "TreskLedColour",
    "tresk_hops",
    kInternalTestsWindow,
    [](NodeStateCensus& t) {
        return openCensusInternalTests(t) && !t.internal->Page(0)->Radio(0)->isChecked();
    },
    sendLedColour,
    shownLedColour,
    {},
};

const StateKind kInternalTest{
    "EndlessInternalTest", "pelta_single", kInternalTestsWindow,
    [](NodeStateCensus& t) { return openCensusInternalTests(t) && !t.internal->Page(0)->Infinite()->isChecked(); },
    [](NodeStateCensus& t, bool on) {
        CTestingInternalPageIU* a = t.internal->Page(0);
        a->Infinite()->setChecked(on);
        a->OnInfiniteClicked();
        t.internal->SendChanges(false);
    },
    [](NodeStateCensus& t) { return t.internal->Page(0)->ItemName(t.internal->Page(0)->TestItem(0)); },
    {},
};

// The signal on an indoor unit's measurement-point connector (page 0 the first indoor unit's, 1 the
// second's; sourceKey: its read on the node, of unit): 2M PRBS, on a node whose connector carries none.
StateKind measurementSignal(const char* name, const char* profile, const char* sourceKey, int page = 0,
                            int unit = 1, std::function<void(NodeStateCensus&)> prepare = {}) {
    return {
        name,
        profile,
        kMeasurementInterfaceWindow,
        [page](NodeStateCensus& t) {
            t.frame().Execute(32124);
            t.measure =
                dynamic_cast<CTestingMeasureView*>(t.frame().GetViewSlot(kMeasurementInterfaceWindow));
            if (!t.measure || !t.measure->Page(page)) return false;
            // Only the window's sends meet the node's faults, whatever the machine's speed: no scan.
            t.measure->SetScanInterval(-1);
            t.measure->Sheet()->setCurrentWidget(t.measure->Page(page));
            t.measurePage = page;
            t.measure->OnRefresh();
            t.measure->Page(page)->Redisplay();
            return t.measure->Page(page)->Signal()->currentData().toInt() == 99;
        },
        [](NodeStateCensus& t, bool on) {
            CTestingMeasInterfacePage* a = t.measure->Page(t.measurePage);
            ASSERT_TRUE(SelectComboData(a->Signal(), on ? 3 : 99));
            a->OnSignalChanged();
            t.measure->SendChanges(false);
        },
        [](NodeStateCensus& t) {
            CTestingMeasInterfacePage* a = t.measure->Page(t.measurePage);
            return std::string(a->Title()) + ": " + a->Item()->GetName();
        },
        [sourceKey, unit, prepare](NodeStateCensus& t) {
            if (prepare) prepare(t);
            t.link.node().setValue(sourceKey, "99", unit);
        },
    };
}

const StateKind kMeasurementSignal =
    measurementSignal("MeasurementSignal", "pelta_single", "k:5,5,8,200,1,0");
// A single indoor unit: the connector's own sub-block.
const StateKind kTreskMeasurementSignal =
    measurementSignal("TreskMeasurementSignal", "tresk_hops", "k:5,5,7,200,1,0");
// The second indoor unit of a protected node, on its own page.
const StateKind kSecondUnitMeasurementSignal = measurementSignal(
    "SecondIndoorUnitMeasurementSignal", "pelta_protected", "k:5,5,8,200,1,0", 1, 5, [](NodeStateCensus& t) {
        familytest::PeltaLayout(t.link.node(), true);
        familytest::KnownVersions(t.link.node());
        t.link.node().setRights(true);
    });

// Both indoor units of a protected node with a TORM plug-in unit: one TORM page, the loop of its
// first ethernet port toward the interface.
const StateKind kTormLoop{
    "TormLoop", "pelta_protected", 15,
    [](NodeStateCensus& t) {
        return openCensusLoops(
            t, kTormPage,
            [](CTstLoopbackPropPage& p) -> CTstLoopButton* {
                const std::vector<CTstLoopButton*> b = p.Buttons();
                return b.size() > 2 ? b[2] : nullptr;
            },
            &t.link.node());
    },
    sendCensusLoop, shownCensusLoop,
    [](NodeStateCensus& t) {
        familytest::PeltaLayout(t.link.node(), true);
        auto units = t.link.node().units();
        units.push_back({"12", 8, 10, "TORM", "TRM100001 B0", true, true});
        units.push_back({"22", 9, 10, "TORM", "TRM100001 B0", true, true});
        t.link.node().setUnits(units);
        familytest::KnownVersions(t.link.node());
        t.link.node().setRights(true);
    },
};

// A loop of the protected far node at the end of a protected hop.
const StateKind kProtectedHopLoop{
    "ProtectedHopFarLoop", "pelta_protected", 15,
    [](NodeStateCensus& t) {
        return openCensusLoops(
            t, kFirstFarLoopPage,
            firstFarTributary,
            &t.link.farNode(1));
    },
    sendCensusLoop, shownCensusLoop,
    [](NodeStateCensus& t) { tesktest::ProtectedHopNode(t.link.node()); },
};

// ---- the roads that end the window

const Road kCloseBox{"CloseBox", [](NodeStateCensus& t) { t.closeTheWindow(); }};
const Road kDisconnect{"Disconnect", [](NodeStateCensus& t) { t.connection().Disconnect(); }};
const Road kExit{"Exit", [](NodeStateCensus& t) { t.frame().close(); }};
const Road kEquipmentWindow{"ClosingTheEquipmentWindow", [](NodeStateCensus& t) {
                                if (CapwDocument* d = t.frame().GetDocumentSlot(1)) d->GetFrame()->close();
                            }};
// The link goes down while the window is open: its release gets no answer and the window stays;
// the link comes back and the window is closed again.
const Road kLinkLossAndReturn{"LinkLossAndReturn", [](NodeStateCensus& t) {
                                  t.link.node().injectFault("*", sim::Fault::Silence);
                                  t.closeTheWindow();
                                  t.link.node().clearFaults();
                                  t.closeTheWindow();
                              }};

// The node drops the connection as the release goes out (the cable pulled and put back): the release
// fails and the window stays; closed again, the program opens the link anew and the release goes.
const Road kLinkDropAndReturn{"LinkDropAndReturn", [](NodeStateCensus& t) {
                                  t.link.node().injectFault("*", sim::Fault::DropLink, 1);
                                  t.closeTheWindow();
                                  t.closeTheWindow();
                              }};

// Every hop goes down while the window is open (the near node answers, its far nodes are out of
// reach) and the window is refreshed and closed; the hops come back and it is closed again.
void setHopsDown(NodeStateCensus& t, bool down) {
    for (int hop = 1; hop <= 4; ++hop) t.link.node().setValue("hop." + std::to_string(hop) + ".down", down ? "1" : "0");
}
const Road kHopLossAndReturn{"HopLossAndReturn", [](NodeStateCensus& t) {
                                 setHopsDown(t, true);
                                 if (t.loops) t.loops->OnRefresh();
                                 if (t.forced) t.forced->OnRefresh();
                                 if (t.internal) t.internal->OnRefresh();
                                 if (t.measure) t.measure->OnRefresh();
                                 QCoreApplication::sendPostedEvents();
                                 t.closeTheWindow();
                                 setHopsDown(t, false);
                                 t.closeTheWindow();
                             }};

// The roads that close the node's windows before they change the node: a unit restart's questions,
// Send Install All, the read after a software activation.
const Road kUnitRestart{"UnitRestart", [](NodeStateCensus& t) {
                            EXPECT_EQ(tesk::AgreeToUnitRestart(&t.frame()), 0);
                        }};
const Road kSendInstallAll{"SendInstallAll", [](NodeStateCensus& t) { t.frame().SendInstallAll(false, true); }};
const Road kReadAfterActivation{"ReadAfterSoftwareActivation",
                                [](NodeStateCensus& t) { t.frame().OnRefreshAfterActivatedSw(1, 0); }};

// The window's "to normal state" gets no answer: the node may hold the state still.
const Road kNormalStateUnanswered{"NormalStateUnanswered", [](NodeStateCensus& t) {
                                      CBaseView* view = t.view();
                                      ASSERT_NE(view, nullptr);
                                      t.link.node().clearReceived();
                                      t.link.node().injectFault("m:5,1", sim::Fault::Silence);
                                      view->OnToNormalState();
                                      t.link.node().clearFaults();
                                      const std::vector<std::string> got = t.link.node().received();
                                      EXPECT_NE(std::find(got.begin(), got.end(), "m:5,1"), got.end());
                                      QCoreApplication::sendPostedEvents();
                                      t.closeTheWindow();
                                  }};

// The node confirms the window's "to normal state" (the near node only): what it put back to
// normal is no longer offered at the close, what a far node still holds is.
const Road kNormalStateAnswered{"NormalStateAnswered", [](NodeStateCensus& t) {
                                    CBaseView* view = t.view();
                                    ASSERT_NE(view, nullptr);
                                    const std::string before = t.link.node().value("sim:normal").value_or("0");
                                    view->OnToNormalState();
                                    QCoreApplication::sendPostedEvents();
                                    t.normalStateConfirmed = t.link.node().value("sim:normal").value_or("0") != before;
                                    EXPECT_TRUE(t.normalStateConfirmed);
                                    t.closeTheWindow();
                                }};

const StateKind* const kStates[] = {&kLoop,
                                    &kRadioLoop,
                                    &kSecondFamilyRadioLoop,
                                    &kFarLoop,
                                    &kForcedLed,
                                    &kForcedPrbsfGenerator,
                                    &kLedColour,
                                    &kInternalTest,
                                    &kTormLoop,
                                    &kProtectedHopLoop,
                                    &kMeasurementSignal,
                                    &kTreskLed,
                                    &kTreskMeasurementSignal,
                                    &kForcedTransmitterOff,
                                    &kForcedPlugInLed,
                                    &kForcedProtectedRx,
                                    &kForcedActiveIndoorUnit,
                                    &kTreskForcedLed,
                                    &kSecondUnitMeasurementSignal,
                                    &kThirdHopLoop,
                                    &kSecondFamilyHopLoop,
                                    &kTreskFarLoop,
                                    &kVamoFarLoop};
const Road* const kRoads[] = {&kCloseBox,          &kDisconnect,    &kExit,
                              &kEquipmentWindow,   &kLinkLossAndReturn, &kUnitRestart,
                              &kSendInstallAll,    &kReadAfterActivation, &kHopLossAndReturn, &kLinkDropAndReturn};

TEST_P(NodeStateCensus, TheNodeKeepsOnlyWhatTheUserKept) {
    const CensusCase& c = GetParam();
    if (std::string(c.state->profile) == "pelta_single") {
        familytest::PeltaLayout(link.node(), true);
        familytest::KnownVersions(link.node());
    }
    if (c.state->prepare) c.state->prepare(*this);
    // No control ends on its own while a case runs: the node's timeout would hide a state left on.
    for (int unit : {0, 1}) link.node().setValue("k:6,1,2,1,0", "10000000", unit);
    for (int hop = 1; hop <= 4; ++hop)
        if (sim::SimNode* far = link.node().farNode(hop)) far->setValue("k:6,1,2,1,0", "10000000", 0);
    {
        // A unit whose software the program does not know is reported, and the connect goes on.
        tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    }
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    frame().OpenEquipmentView();
    ASSERT_NE(frame().GetDocumentSlot(1), nullptr);
    // Only the window talks to the node while a fault is in force.
    for (int slot = 0; slot < 20; ++slot)
        if (auto* eqv = dynamic_cast<CEqvView*>(frame().GetViewSlot(slot)); eqv && eqv->Poller()) {
            eqv->Poller()->SetEnabled(false);
            ASSERT_TRUE(eqv->Poller()->WaitIdle([] { QCoreApplication::processEvents(); }, 60000));
        }
    ASSERT_TRUE(c.state->open(*this));
    const std::set<std::string> before = heldStates(link.node());
    const std::string name = c.state->shown(*this);

    // Failures of the window's sends are listed, and dismissed.
    tesktest::ModalWatch<CPrgsResultDlg> results([](CPrgsResultDlg& d) { d.reject(); });
    // The user sends nothing more on closing, releases what the window offers, and ends the session
    // when a road asks.
    std::vector<std::string> offers, asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        if (r.text.rfind("Do you want to send the modified", 0) == 0) return int(fw::IdNo);
        if ((r.flags & fw::kButtonMask) == fw::kYesNoCancel) offers.push_back(r.text);
        return int(fw::IdYes);
    });

    sendWith(c.set, [&] { c.state->send(*this, true); });
    if (c.set == Node::Answers) {
        ASSERT_NE(heldStates(link.node()), before) << "the set did not reach the node";
    }
    // The state is the near node's: its "to normal state" ends it.
    bool nearState = true;
    for (const std::string& held : heldStates(link.node()))
        if (!before.count(held)) nearState = nearState && held.rfind("hop 0 ", 0) == 0;
    if (c.release != Node::NotAsked) sendWith(c.release, [&] { c.state->send(*this, false); });
    // A set the node refused never reached it.
    bool mayHold = c.release != Node::Answers && c.set != Node::Refuses;
    const std::set<std::string> atClose = heldStates(link.node());

    c.road->run(*this);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (normalStateConfirmed && nearState) mayHold = false;

    EXPECT_EQ(heldStates(link.node()), before) << "held before:" << listed(before)
                                                << "\nheld when the road began:" << listed(atClose)
                                                << "\nheld now:" << listed(heldStates(link.node()));
    // What the node might hold was named and offered; what it surely does not hold, never.
    bool named = false;
    for (const std::string& o : offers) named = named || o.find(name) != std::string::npos;
    EXPECT_EQ(named, mayHold) << name << " in " << ::testing::PrintToString(offers);
    // Exit closes the windows once the program ends; the other roads close them now.
    if (c.road != &kExit) {
        EXPECT_EQ(frame().GetDocumentSlot(c.state->slot), nullptr) << ::testing::PrintToString(asked);
    }
}

// Every set and release, answered or not, by the window's close box; every road with the hardest
// case: the set answered, its release not.
std::vector<CensusCase> censusCases() {
    std::vector<CensusCase> out;
    for (const StateKind* s : kStates) {
        for (Node set : censustest::censusSets())
            for (Node release : censustest::censusReleases()) out.push_back({s, set, release, &kCloseBox});
        // A release refused as a command the node does not take; a set the node refused.
        for (Node set : censustest::censusSets()) out.push_back({s, set, Node::RefusesAsIllegal, &kCloseBox});
        out.push_back({s, Node::Refuses, Node::NotAsked, &kCloseBox});
        out.push_back({s, Node::Answers, Node::NotAsked, &kNormalStateUnanswered});
        for (Node release : {Node::Silent, Node::LosesTheAnswer}) out.push_back({s, Node::Answers, release, &kNormalStateAnswered});
        for (const Road* r : kRoads) {
            if (r != &kCloseBox) out.push_back({s, Node::Answers, Node::Silent, r});
            out.push_back({s, Node::LosesTheAnswer, Node::NotAsked, r == &kCloseBox ? &kDisconnect : r});
        }
        // The state kept on while its far node drops out of reach.
        out.push_back({s, Node::Answers, Node::NotAsked, &kHopLossAndReturn});
    }
    // One case once.
    std::vector<CensusCase> unique;
    for (const CensusCase& c : out) {
        bool seen = false;
        for (const CensusCase& u : unique)
            seen = seen || (u.state == c.state && u.set == c.set && u.release == c.release && u.road == c.road);
        if (!seen) unique.push_back(c);
    }
    return unique;
}

INSTANTIATE_TEST_SUITE_P(TestWindows, NodeStateCensus, ::testing::ValuesIn(censusCases()), caseName);

// ---- the oscillator calibration wizard

// The wizard is application-modal: Disconnect, Exit and the equipment window are out of reach while
// it is open, so its own Cancel and close box are the roads that end it.
struct CalibrationCase {
    const char* name;
    Node start;        // what the node does with each start
    int starts;        // Next presses on the start page
    Node cancel;       // what it does with the first cancel
    bool closeBox;     // the wizard's close box, else its Cancel
    const char* told;  // part of what the user is told when leaving; "" nothing
};

class NodeStateCensusCalibration : public tesktest::NodeSettingsFlow,
                                   public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(NodeStateCensusCalibration, TheUnitIsLeftOutOfCalibrationOrTheUserIsTold) {
    const CalibrationCase& c = GetParam();
    const std::set<std::string> before = heldStates(link.node());
    std::vector<std::string> told;
    int leaveQuestions = 0;
    bool leaving = false;
    ui.onMessage([&](const fw::MessageRequest& r) {
        if (leaving) told.push_back(r.text);
        // The link is back after the first answer: the user stays and cancels again.
        if ((r.flags & fw::kButtonMask) == fw::kYesNo && r.text.find("Leave the wizard anyway?") != std::string::npos) {
            ++leaveQuestions;
            return int(fw::IdNo);
        }
        return int(fw::IdOk);
    });
    bool modal = false, stayedOnce = false, closed = false;
    tesktest::ModalWatch<fw::PropertySheet> wizard([&](fw::PropertySheet& s) {
        modal = s.windowModality() == Qt::ApplicationModal;
        for (int i = 0; i < c.starts; ++i) {
            if (c.start == Node::LosesTheAnswer) link.node().injectFault("k:9,200,3,1", sim::Fault::AnswerLost);
            if (c.start == Node::Silent) link.node().injectFault("k:9,200,3,1", sim::Fault::Silence);
            s.pressButton(fw::IdWizNext);
            link.node().clearFaults();
        }
        leaving = true;
        censustest::behave(link.node(), c.cancel, "k:9,200,3,6");
        if (c.closeBox)
            s.reject();
        else
            s.pressButton(fw::IdCancel);
        link.node().clearFaults();
        if (s.isVisible()) {
            stayedOnce = true;
            s.pressButton(fw::IdCancel);
        }
        closed = !s.isVisible();
        if (s.isVisible()) s.done(fw::IdCancel);
    });
    tesk::RunOscillatorCalibration(app->GetMainFrame());
    EXPECT_TRUE(modal);
    EXPECT_TRUE(closed);
    // A cancel the node did not confirm: the wizard stays once, asking, and the next cancel ends it.
    const bool unanswered = c.cancel != Node::Answers;
    EXPECT_EQ(stayedOnce, unanswered);
    EXPECT_EQ(leaveQuestions, unanswered ? 1 : 0);
    EXPECT_EQ(heldStates(link.node()), before) << listed(heldStates(link.node()));
    std::string all;
    for (const std::string& t : told) all += t + "\n--\n";
    if (*c.told) {
        EXPECT_NE(all.find(c.told), std::string::npos) << all;
    } else {
        EXPECT_TRUE(told.empty()) << all;
    }
    // A unit that answered is never said to be out of reach.
    if (c.cancel != Node::Silent && c.cancel != Node::LosesTheAnswer) {
        EXPECT_EQ(all.find("Check the cable"), std::string::npos) << all;
    }
}

const CalibrationCase kCalibrationCases[] = {
    {"StartAnswered_Cancel", Node::Answers, 1, Node::Answers, false, ""},
    {"StartAnswered_CloseBox", Node::Answers, 1, Node::Answers, true, ""},
    {"StartAnswered_CancelUnanswered_LinkReturns", Node::Answers, 1, Node::Silent, false,
     "may still be in calibration mode"},
    {"StartAnswered_CancelAnswerLost", Node::Answers, 1, Node::LosesTheAnswer, false,
     "may still be in calibration mode"},
    {"StartAnswered_CancelRefusedAsIllegal", Node::Answers, 1, Node::RefusesAsIllegal, true,
     "the node refused it (illegal command)"},
    {"StartAnswerLost_Cancel", Node::LosesTheAnswer, 1, Node::Answers, false, ""},
    {"StartAnswerLost_CancelUnanswered_LinkReturns", Node::LosesTheAnswer, 1, Node::Silent, true,
     "may still be in calibration mode"},
    // The starts never reached the unit: the node refuses the cancel, as a unit not in calibration.
    {"StartUnansweredTwice_Cancel", Node::Silent, 2, Node::Answers, false, "no calibration running"},
    {"StartUnansweredTwice_CloseBox", Node::Silent, 2, Node::Answers, true, "no calibration running"},
};

INSTANTIATE_TEST_SUITE_P(Wizard, NodeStateCensusCalibration, ::testing::ValuesIn(kCalibrationCases),
                         [](const ::testing::TestParamInfo<CalibrationCase>& i) { return std::string(i.param.name); });

// ---- the commissioning wizard's steps: a radio in receive only, a bus powered for the scan

// The wizard is application-modal: Disconnect, Exit and the equipment window are out of reach while
// it is open. Its roads are Back out of the step (the release), then its Cancel, its close box, or
// the link lost while it closes. Each road but the last finds the node answering: the state is
// undone; on the last the user is told of the state by name.
struct WizardStep {
    const char* name;
    const char* setCommand;      // what puts the state on
    const char* releaseCommand;  // what takes it off
    void (*prepare)(sim::SimNode& node);
    // From the welcome page into the step, which puts the state on; returns how the wizard names it.
    std::string (*reach)(CCwzPropertySheet& s, sim::SimNode& node);
};

// Next until the page with that dialog shows.
void nextToDialog(CCwzPropertySheet& s, int dialog) {
    for (int i = 0; i < 16 && s.activePage()->dialogId() != dialog; ++i)
        if (!s.pressButton(fw::IdWizNext)) break;
    ASSERT_EQ(s.activePage()->dialogId(), dialog);
}

// The demo node's second-family radio, operating, opened for change as Master with a manual channel
// choice: the channel page switches it to receive only to measure.
const WizardStep kReceiveOnly{
    "ReceiveOnlyRadio", "k:5,200,3,1,1", "k:5,200,3,1,0", [](sim::SimNode&) {},
    [](CCwzPropertySheet& s, sim::SimNode&) -> std::string {
        EXPECT_TRUE(s.pressButton(fw::IdWizNext));
        nextToDialog(s, 515);
        CCwzPage09* radio = s.SecondFamily(1);
        if (!radio || s.activePage() != radio) return {};
        radio->control<QCheckBox>(CCwzPage09::kModify)->click();
        radio->control<QComboBox>(CCwzPage09::kHopEnd)->setCurrentIndex(1);
        radio->control<QRadioButton>(CCwzPage09::kManual)->setChecked(true);
        EXPECT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.ChannelList(1));
        return "Receiving only (RX)";
    }};

// The demo node without its second radio: the bus scan powers that free bus, finds nothing on it.
const WizardStep kBusPower{
    "BusPower", "m:6,5,2,200,2,1", "m:6,5,2,200,2,2",
    [](sim::SimNode& node) {
        std::vector<sim::Unit> units = node.units();
        std::erase_if(units, [](const sim::Unit& u) { return u.position == "17"; });
        node.setUnits(units);
    },
    [](CCwzPropertySheet& s, sim::SimNode&) -> std::string {
        EXPECT_TRUE(s.pressButton(fw::IdWizNext));
        CCwzPage015* p = s.BusScan();
        if (!p || s.activePage() != p) return {};
        p->control<QCheckBox>(CCwzPage015::kBoxes[1])->click();
        p->startTimer = [](unsigned id, int) { return id; };
        p->control<QPushButton>(CCwzPage015::kStart)->click();
        for (int tick = 0; tick <= CCwzPage015::kCountdown && p->Scanning(); ++tick) p->onTimer(CCwzPage015::kTimer);
        EXPECT_FALSE(p->Scanning());
        return p->Buses()[1].label;
    }};

struct WizardRoad {
    const char* name;
    bool linkLost;
    void (*run)(CCwzPropertySheet& s, sim::SimNode& node);
};

const WizardRoad kWizardRoads[] = {
    {"Cancel", false, [](CCwzPropertySheet& s, sim::SimNode&) { s.pressButton(fw::IdCancel); }},
    {"CloseBox", false, [](CCwzPropertySheet& s, sim::SimNode&) { s.close(); }},
    {"LinkLossAndReturn", true,
     [](CCwzPropertySheet& s, sim::SimNode& node) {
         node.injectFault("*", sim::Fault::Silence);
         s.pressButton(fw::IdCancel);
         node.clearFaults();
         if (s.isVisible()) s.pressButton(fw::IdCancel);
     }},
};

struct WizardStepCase {
    const WizardStep* step;
    Node set;
    Node release;  // Back out of the step
    const WizardRoad* road;
};

class NodeStateCensusWizardSteps : public tesktest::ConnectFlow,
                                   public ::testing::WithParamInterface<WizardStepCase> {
public:
    NodeStateCensusWizardSteps() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        GetParam().step->prepare(link.node());
        tesk::installNodeOperations();
        tesk::installFrameTools();
        tesk::installNodeSettings();
        tesk::installEquipmentWindow();
        tesk::installCommissioningWizard();
        ASSERT_TRUE(start());
        tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        ASSERT_TRUE(connection().Connect());
    }
    void TearDown() override {
        tesk::nodeSettingsSeams() = {};
        tesk::resetOpsSeams();
        ConnectFlow::TearDown();
    }
};

TEST_P(NodeStateCensusWizardSteps, TheNodeKeepsOnlyWhatTheUserKept) {
    const WizardStepCase& c = GetParam();
    const std::set<std::string> before = heldStates(link.node());
    std::vector<std::string> told;
    ui.onMessage([&](const fw::MessageRequest& r) {
        told.push_back(r.text);
        return int(fw::IdOk);
    });
    tesktest::ModalWatch<CPrgsResultDlg> results([](CPrgsResultDlg& d) { d.reject(); });
    bool modal = false, closed = false;
    std::string name;
    std::set<std::string> set, atRoad;
    tesktest::ModalWatch<CCwzPropertySheet> wizard([&](CCwzPropertySheet& s) {
        modal = s.windowModality() == Qt::ApplicationModal;
        censustest::behave(link.node(), c.set, c.step->setCommand);
        name = c.step->reach(s, link.node());
        link.node().clearFaults();
        set = heldStates(link.node());
        if (c.release != Node::NotAsked) {
            censustest::behave(link.node(), c.release, c.step->releaseCommand);
            s.pressButton(fw::IdWizBack);
            link.node().clearFaults();
        }
        atRoad = heldStates(link.node());
        told.clear();
        c.road->run(s, link.node());
        closed = !s.isVisible();
        if (s.isVisible()) s.done(fw::IdCancel);
    });
    app->GetMainFrame()->runCommand(32089);
    ASSERT_EQ(wizard.count(), 1);
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(modal);
    EXPECT_TRUE(closed);
    ASSERT_NE(set, before) << "the step put nothing on the node";
    censustest::expectRoadEnd(link.node(), before, atRoad, censustest::releaseNotTaken(c.release),
                              c.road->linkLost, told, name);
}

std::vector<WizardStepCase> wizardStepCases() {
    std::vector<WizardStepCase> out;
    for (const WizardStep* step : {&kReceiveOnly, &kBusPower})
        for (Node set : censustest::censusSets())
            for (Node release : censustest::censusReleases())
                for (const WizardRoad& road : kWizardRoads) out.push_back({step, set, release, &road});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Wizard, NodeStateCensusWizardSteps, ::testing::ValuesIn(wizardStepCases()),
                         [](const ::testing::TestParamInfo<WizardStepCase>& i) {
                             return std::string(i.param.step->name) + "_Set" + nodeName(i.param.set) + "_Release" +
                                    nodeName(i.param.release) + "_" + i.param.road->name;
                         });

}  // namespace
