#include <gtest/gtest.h>

#include <set>

#include "MedrinFakes.h"
#include "NodeStrategies.h"
#include "Selection.h"
#include "TestSession.h"
#include "support/sim/SimLink.h"

using namespace medrin;
using namespace medrintest;

namespace {

struct SelectionFixture : ::testing::Test {
    ScopedFakeNode fake;
    CHardwareModel model;
    CTestSession session;
    FakeStrategy* strategy = nullptr;
    void SetUp() override {
        model.SetWaypoint("node");
        auto s = std::make_unique<FakeStrategy>();
        strategy = s.get();
        s->hops = {{0, {1, 2}}};
        s->protectedHops = {1};
        s->operating = {1};
        s->tests = [this](std::vector<std::unique_ptr<CTestCase>>& list) {
            auto a = std::make_unique<ScriptedTest>(&model, "a", 1);
            a->SetTimes(60, 60, 6000, true);
            auto b = std::make_unique<ScriptedTest>(&model, "b", 1);
            b->SetTimes(90, 60, 6000, false);
            auto hidden = std::make_unique<ScriptedTest>(&model, "hidden", 1);
            hidden->SetUnavailable(true);
            auto info = std::make_unique<ScriptedTest>(&model, "info", 2);
            info->SetDiagnostic(false);
            list.push_back(std::move(a));
            list.push_back(std::move(b));
            list.push_back(std::move(hidden));
            list.push_back(std::move(info));
        };
        session.SetStrategy(std::move(s));
        session.CreateTestList(nullptr);
    }
};

using SelectionTree = SelectionFixture;

TEST_F(SelectionTree, GroupsAreLabelledByTheHopAndItsStateAndShowOnlyOfferedTests) {
    CSelectionModel m;
    m.Fill(session);
    // Hop 2 holds only an informational item, which is never shown: the hop gets no row.
    ASSERT_EQ(m.Groups().size(), 1u);
    EXPECT_EQ(m.Groups()[0].label, "Protected radio hop 1 (Operating)");
    EXPECT_EQ(m.Groups()[0].tests.size(), 2u);
    EXPECT_EQ(m.TreeTestCount(), 2);
}

TEST_F(SelectionTree, CheckingAGroupChecksItsTestsAndUncheckingOneUnchecksGroupAndRoot) {
    CSelectionModel m;
    m.Fill(session);
    m.SetGroupChecked(0, false);
    EXPECT_FALSE(m.IsGroupChecked(0));
    EXPECT_TRUE(m.GetCheckedTests().empty());
    m.SetGroupChecked(0, true);
    EXPECT_TRUE(m.IsGroupChecked(0));
    EXPECT_EQ(m.GetCheckedTests().size(), 2u);
    m.SetTestChecked(0, 1, false);
    EXPECT_FALSE(m.IsGroupChecked(0));
    EXPECT_FALSE(m.IsRootChecked());
    const auto checked = m.GetCheckedTests();
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0]->GetName(), "a");
    // The choice is kept in the tests across rebuilds.
    CSelectionModel again;
    again.Fill(session);
    EXPECT_EQ(again.GetCheckedTests().size(), 1u);
}

TEST_F(SelectionTree, TotalTestingTimeIsRoundedDown) {
    CSelectionModel m;
    m.Fill(session);
    EXPECT_EQ(CSelectionModel::TotalText(m.GetCheckedTests()), "Total testing time: 2 minutes");
}

TEST_F(SelectionTree, GuideAndButtonsFollowTheChoice) {
    CSelectionModel m;
    m.Fill(session);
    auto g = m.GetGuide(0, true);
    EXPECT_TRUE(g.shown);
    EXPECT_EQ(g.text, "No test cases have been selected.\nSelect at least one test from the list.");
    EXPECT_FALSE(g.icon);
    EXPECT_EQ(g.buttons, 1u);
    g = m.GetGuide(1, true);
    EXPECT_FALSE(g.shown);
    EXPECT_EQ(g.buttons, 3u);
    CSelectionModel none;
    g = none.GetGuide(0, false);
    EXPECT_TRUE(g.shown);
    EXPECT_TRUE(g.icon);
    EXPECT_EQ(g.text, "No supported tests available for current configuration or equipment type.");
    EXPECT_EQ(g.buttons, 3u);
    // Nothing to choose from: no choice is asked for, even where one is required.
    g = none.GetGuide(0, true);
    EXPECT_TRUE(g.icon);
    EXPECT_EQ(g.text, "No supported tests available for current configuration or equipment type.");
    EXPECT_EQ(g.buttons, 3u);
}

using TestingTime = SelectionFixture;

TEST_F(TestingTime, AnOutOfRangeValueIsNotAppliedAndCancelRestores) {
    ScriptedTest t(&model, "HDLC");
    t.SetTimes(600, 60, 6000, true);  // 1 ... 100 minutes
    CConfigureTime dlg(&t);
    EXPECT_EQ(dlg.RangeText(), "1 min ... 100 min");
    EXPECT_EQ(dlg.InitialMinutes(), 10);
    for (const char* bad : {"0", "101", "", "abc", "5x"}) {
        EXPECT_FALSE(dlg.Ok(bad)) << bad;
        EXPECT_EQ(t.GetTestingTime(), 600) << bad;
    }
    EXPECT_TRUE(dlg.Ok("30"));
    EXPECT_EQ(t.GetTestingTime(), 1800);
    dlg.Cancel();
    EXPECT_EQ(t.GetTestingTime(), 600);
}

TEST_F(TestingTime, CancelWithoutOkLeavesTheTimeAlone) {
    ScriptedTest t(&model, "HDLC");
    t.SetTimes(600, 60, 6000, true);
    CConfigureTime dlg(&t);
    t.SetTestingTime(660);  // changed elsewhere meanwhile: not this dialog's to undo
    dlg.Cancel();
    EXPECT_EQ(t.GetTestingTime(), 660);
}

}  // namespace

namespace {

// Each hop of a node gets a row of its own, named by its number and radios; a hop with nothing
// to offer gets none.
TEST(HopRows, EveryRowNamesItsHopAndItsRadiosAndHoldsTests) {
    RegisterNodeFamilies();
    for (const char* profile : {"demo", "far_hops", "pelta_protected", "polvi_hop"}) {
        testsupport::SimLink link(profile);
        CTestSession session;
        std::string type;
        session.DetectNodeStrategy(link.nodeName(), type, nullptr);
        for (CTestCase* c : session.GetContainers()) c->Execute(nullptr);
        session.CreateTestList(nullptr);
        CSelectionModel m;
        m.Fill(session);
        std::set<std::string> labels;
        for (const auto& g : m.Groups()) {
            EXPECT_FALSE(g.tests.empty()) << profile << " " << g.label;
            EXPECT_TRUE(labels.insert(g.label).second) << profile << " repeats " << g.label;
            EXPECT_NE(g.label.find(" OU"), std::string::npos) << profile << " " << g.label;
        }
        EXPECT_FALSE(labels.empty()) << profile;
    }
    for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
        RegisterNodeStrategy(t, nullptr);
}

}  // namespace
