// The census of the states the program puts on the node, the diagnostic wizard's rows: a test mode
// set on the node answered or with its answer lost, released by the test's Stop (its clean-up) with
// the node answering, silent, losing the answer or refusing, then every road that ends the wizard.
// Afterwards the node, read whole, holds only what it held before (what a clean-up left is offered
// again on closing, and the user says Yes), or, on a silent node, the user was told by name what it
// may still hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <set>
#include <string>
#include <vector>

#include "NodeStrategies.h"
#include "medrin_ui/WizardDriver.h"
#include "support/core/ScopedFakeClock.h"
#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "support/sim/NodeStateCensus.h"
#include "support/sim/SimLink.h"
#include "ui/MedrinWizard.h"

namespace {

using censustest::heldStates;
using censustest::listed;
using censustest::Node;
using namespace medrin;
using namespace medrintest;

// One mode a diagnostic test puts on the node.
struct TestMode {
    const char* name;
    const char* profile;
    const char* test;            // part of the test's name in the selection
    const char* setCommand;      // what puts the mode on
    const char* releaseCommand;  // what takes it off
    const char* held;            // its state key on the node
    const char* told;            // how the wizard names it when it may still be on the node
    const char* running;         // the state key that says the test's set-up is done
    int releasesBeforeSet;       // release commands the test sends before it sets the mode
};

const TestMode kPrbs{"PrbsTest", "pelta_single", "loopback", "m:9,5,10,200,1", "m:9,5,10,200,9",
                     "sim:prbs", "the PRBSF test", "sim:prbs", 1};
// The outdoor unit's loop, set before the PRBSF test starts and released after it stops.
const TestMode kOuLoop{"OuLoop", "pelta_single", "loopback", "m:5,2,1,3", "m:5,2,1,1",
                       "sim:loop", "the loop of the outdoor unit", "sim:prbs", 0};
const TestMode kMonitoring{"Monitoring", "demo", "non-intrusive", "m:11,50,200,847260", "m:11,50,200,205738",
                           "sim:monitoring", "monitoring access", "sim:sq.on", 0};
const TestMode kSquelch{"SignalQualityMeasurement", "demo", "non-intrusive", "m:7,200,200,24,2,1,1",
                        "m:7,200,200,24,2,1,0", "sim:sq.on", "the signal quality measurement", "sim:sq.on", 0};

struct Road {
    const char* name;
    bool linkLost;
    // Ends the wizard; true when it closed.
    bool (*run)(CWizardSheet& sheet, sim::SimNode& node);
};

bool closedBy(CWizardSheet& sheet) { return !sheet.isRunning(); }

const Road kCancel{"Cancel", false, [](CWizardSheet& s, sim::SimNode&) {
                       s.button(fw::IdCancel)->click();
                       return closedBy(s);
                   }};
const Road kCloseBox{"CloseBox", false, [](CWizardSheet& s, sim::SimNode&) {
                         s.close();
                         return closedBy(s);
                     }};
// The program's Exit closes the wizard from outside.
const Road kExit{"Exit", false, [](CWizardSheet&, sim::SimNode&) { return CloseOpenWizard(); }};
const Road kLinkLossAndReturn{"LinkLossAndReturn", true, [](CWizardSheet& s, sim::SimNode& node) {
                                  node.injectFault("*", sim::Fault::Silence);
                                  s.button(fw::IdCancel)->click();
                                  node.clearFaults();
                                  if (s.isRunning()) s.button(fw::IdCancel)->click();
                                  return closedBy(s);
                              }};

// The dialog ended by its owner without its Cancel, as Disconnect or closing the equipment window
// end the windows of a node; the same while the node is silent, which then answers again.
const Road kEndedFromOutside{"EndedFromOutside", false, [](CWizardSheet& s, sim::SimNode&) {
                                 s.done(0);
                                 return !s.isVisible();
                             }};
const Road kLinkLostEndedFromOutside{"LinkLostEndedFromOutside", true, [](CWizardSheet& s, sim::SimNode& node) {
                                         node.injectFault("*", sim::Fault::Silence);
                                         s.done(0);
                                         node.clearFaults();
                                         return !s.isVisible();
                                     }};

// Back to the first page and Next again: the node is read anew and its tests made again; then Cancel.
const Road kStartAgain{"BackToTheStartAndNext", false, [](CWizardSheet& s, sim::SimNode&) {
                           for (int i = 0; i < 4 && s.activePage() != &s.Welcome(); ++i)
                               if (!s.pressButton(fw::IdWizBack)) break;
                           EXPECT_EQ(s.activePage(), &s.Welcome());
                           EXPECT_TRUE(PumpUntil([&s] { return NextOffered(s); }));
                           s.pressButton(fw::IdWizNext);
                           s.button(fw::IdCancel)->click();
                           return closedBy(s);
                       }};

struct Case {
    const TestMode* mode;
    Node set;
    Node release;  // the test's Stop; none: the road meets the running test
    const Road* road;
};

bool holds(sim::SimNode& node, const char* key) {
    for (const std::string& h : heldStates(node))
        if (h.find(key) != std::string::npos) return true;
    return false;
}

class NodeStateCensusDiagnostic : public ::testing::TestWithParam<Case> {
protected:
    // The link's waits for a silent node, the retry pauses and the tests' own pauses take no time;
    // a run that must meet a release or a road holds still (see hold) until the row's move.
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link{GetParam().mode->profile};
    fw::test::ScriptedInteraction ui;
    void SetUp() override { RegisterNodeFamilies(); }
    void TearDown() override {
        for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
            RegisterNodeStrategy(t, nullptr);
    }
    std::string waypoint() const { return link.nodeName() + ",TIME=1500,RETRY=0"; }
    // Time stands still for a run whose set the node answered: its pauses do not end, so it stays
    // running with the mode on the node until the row's move (the test's Stop or the road) lets
    // time move again; the move stops the run before the run sees time move.
    void hold(bool on) { clock.clock().setAutoAdvance(!on); }
};

TEST_P(NodeStateCensusDiagnostic, TheNodeKeepsOnlyWhatTheUserKept) {
    const Case& c = GetParam();
    const std::set<std::string> before = heldStates(link.node());
    std::vector<std::string> told;
    ui.onMessage([&](const fw::MessageRequest& r) {
        told.push_back(r.text);
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? int(fw::IdYes) : int(fw::IdOk);
    });
    fw::test::ModalGuard guard;
    bool reached = false, closed = false;
    std::set<std::string> atRoad;
    std::size_t toldBeforeRoad = 0;
    OnceTheWizardShows([&](CWizardSheet& sheet) {
        // A lost set fails the test's set-up: its clean-up then meets the release at once.
        StartTest(
            sheet, ui, c.mode->test,
            [&] { return (c.set == Node::Answers && holds(link.node(), c.mode->running)) || !sheet.Progress().IsRunning(); },
            false, [&] {
                censustest::behave(link.node(), c.set, c.mode->setCommand);
                if (c.set != Node::Answers)
                    censustest::behave(link.node(), c.release, c.mode->releaseCommand, c.mode->releasesBeforeSet);
                hold(c.set == Node::Answers);
            });
        reached = true;
        if (c.set == Node::Answers && c.release != Node::NotAsked) {
            censustest::behave(link.node(), c.release, c.mode->releaseCommand);
            sheet.Progress().OnStop();
            hold(false);
        }
        // The run has ended once the page gives its buttons back.
        if (c.set != Node::Answers || c.release != Node::NotAsked) {
            EXPECT_TRUE(PumpUntil([&] { return !sheet.Progress().IsRunning() && NextOffered(sheet); }));
        }
        link.node().clearFaults();
        if (c.set == Node::Answers && c.release == Node::NotAsked)
            EXPECT_TRUE(sheet.Progress().IsRunning()) << "the road does not meet the running test";
        atRoad = heldStates(link.node());
        toldBeforeRoad = told.size();
        // Every road stops a run before it lets an event through: this one lets time move again.
        QTimer letTimeMove;
        letTimeMove.setSingleShot(true);
        QObject::connect(&letTimeMove, &QTimer::timeout, [this] { hold(false); });
        letTimeMove.start(0);
        closed = c.road->run(sheet, link.node());
        hold(false);
        if (sheet.isRunning()) sheet.done(0);
    });
    TestWizard(0, waypoint().c_str(), "NE", 0);
    EXPECT_FALSE(guard.fired());
    ASSERT_TRUE(reached);
    EXPECT_TRUE(closed);
    // A road on a node that answers puts back what the run left (the user's Yes to its offer); on a
    // silent one the road itself names it, whatever the run said before.
    const std::vector<std::string> toldOnTheRoad(told.begin() + static_cast<long>(toldBeforeRoad), told.end());
    censustest::expectRoadEnd(link.node(), before, atRoad, censustest::releaseNotTaken(c.release), c.road->linkLost,
                              toldOnTheRoad, c.mode->told);
}

// Every set and release by the close box; every road with the hardest cases: the set answered and
// its release unanswered or refused as an illegal command, the set's answer lost, and the road
// meeting the running test; a new start from the first page after an ended run.
std::vector<Case> cases(const TestMode* m) {
    std::vector<Case> out;
    const Road* roads[] = {&kCancel, &kCloseBox, &kExit, &kLinkLossAndReturn, &kEndedFromOutside,
                           &kLinkLostEndedFromOutside};
    for (Node set : censustest::censusSets())
        for (Node release : censustest::censusReleases()) out.push_back({m, set, release, &kCloseBox});
    for (const Road* r : roads) {
        out.push_back({m, Node::Answers, Node::RefusesAsIllegal, r});
        if (r == &kCloseBox) continue;
        out.push_back({m, Node::Answers, Node::NotAsked, r});
        out.push_back({m, Node::Answers, Node::Silent, r});
        out.push_back({m, Node::LosesTheAnswer, Node::NotAsked, r});
    }
    // A run under way keeps the wizard on its page: this road follows an ended run only.
    out.push_back({m, Node::Answers, Node::Silent, &kStartAgain});
    out.push_back({m, Node::LosesTheAnswer, Node::NotAsked, &kStartAgain});
    return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& i) {
    return std::string(i.param.mode->name) + "_Set" + censustest::nodeName(i.param.set) + "_Release" +
           censustest::nodeName(i.param.release) + "_" + i.param.road->name;
}

// A suite a mode, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(DiagnosticPrbs, NodeStateCensusDiagnostic, ::testing::ValuesIn(cases(&kPrbs)), caseName);
INSTANTIATE_TEST_SUITE_P(DiagnosticOuLoop, NodeStateCensusDiagnostic, ::testing::ValuesIn(cases(&kOuLoop)), caseName);
INSTANTIATE_TEST_SUITE_P(DiagnosticMonitoring, NodeStateCensusDiagnostic, ::testing::ValuesIn(cases(&kMonitoring)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(DiagnosticSquelch, NodeStateCensusDiagnostic, ::testing::ValuesIn(cases(&kSquelch)),
                         caseName);

}  // namespace
