// The pages of the node's settings sheet: which go in by node type and software, in which order,
// and that a page whose factory is not registered is left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "node-settings/BinderPage.h"
#include "node-settings/CfgPropertyPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NeSheet.h"
#include "node-settings/NodePageSet.h"
#include "node-settings/TormPages.h"
#include "node-settings/UnitSheets.h"
#include "shell/equipment/EquipmentView.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

using tesk::NodePage;
using tesk::NodePageChoice;
using tesk::NodePageFacts;

NodePageFacts Facts(const char* type, std::initializer_list<int> checks, bool measurements = false) {
    NodePageFacts f;
    f.nodeType = type;
    f.measurements = measurements;
    for (int c : checks) {
        switch (c) {
            case 4:
                f.branching4 = true;
                break;
            case 5:
                f.branching5 = true;
                break;
            case 9:
                f.deferredProtection9 = true;
                break;
            case 10:
                f.deferredProtection10 = true;
                break;
            case 14:
                f.branchingDialog14 = true;
                break;
            case 55:
                f.changeOver55 = true;
                break;
            default:
                ADD_FAILURE() << "no check " << c;
        }
    }
    return f;
}

TEST(NodePageSetRules, PagesByNodeTypeAndChecks) {
    // The second value is the dialog number, and it is part of the comparison. Operation mode is
    // the same tab in two forms: 157 plain, 312 with deferred protection. Entries without a number
    // expect the default one.
    const NodePageChoice op{NodePage::OperationMode, 157}, opProt{NodePage::OperationModeProtected, 312},
        timeouts{NodePage::CommandTimeouts}, bridge{NodePage::Branching}, ports{NodePage::ManagementPorts},
        more{NodePage::ManagementPortsMore}, faults{NodePage::FaultHandling}, perf{NodePage::Performance},
        lazy{NodePage::ProtectionChangeOver};
    // The vectors are compared in order, so a row fixes the tab sequence as well as the set. In
    // the TRESK rows, check 5 outranks check 4, and check 14 only picks the dialog: {4} gives the
    // simple page with 328, {4, 5, 14} the full page with 215, and {5} alone the full page with
    // 319.
    const struct {
        const char* what;
        NodePageFacts facts;
        std::vector<NodePageChoice> pages;
    } cases[] = {
        {"19 plain", Facts("Vantor 19", {}), {op, timeouts, bridge, ports, more, faults}},
        {"19 deferred protection, measured, change-over",
         Facts("Vantor 19", {9, 55}, true),
         {opProt, timeouts, bridge, ports, more, faults, perf, lazy}},
        {"19 ignores the TRESK checks",
         Facts("Vantor 19", {10, 4, 5, 14}),
         {op, timeouts, bridge, ports, more, faults}},
        {"TRESK without branching software and never a change-over page",
         Facts("Vantor TRESK", {9, 55}, true),
         {op, timeouts, ports, more, faults, perf}},
        {"TRESK deferred protection by check 10",
         Facts("Vantor TRESK", {10}),
         {opProt, timeouts, ports, more, faults}},
        {"TRESK first branching software",
         Facts("Vantor TRESK", {4}),
         {op, timeouts, {NodePage::TreskBranchingSimple, 328}, ports, more, faults}},
        {"TRESK full branching, dialog by check 14",
         Facts("Vantor TRESK", {4, 5, 14}),
         {op, timeouts, {NodePage::TreskBranching, 215}, ports, more, faults}},
        {"TRESK full branching, older dialog",
         Facts("Vantor TRESK", {5}),
         {op, timeouts, {NodePage::TreskBranching, 319}, ports, more, faults}},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the row's
    // text names it in the output.
    for (const auto& c : cases) EXPECT_EQ(tesk::NodePageSet(c.facts), c.pages) << c.what;
}

// A page standing in for one that another part of the program builds.
class StandIn : public CCfgPropertyPage {
public:
    StandIn(const char* title, int dialog, CProtectionEQChecker* checker)
        : CCfgPropertyPage(dialog, nullptr, nullptr), checker(checker) {
        setTitle(title);
    }
    CProtectionEQChecker* checker;
};

class NodePageFactories : public tesktest::NodeSettingsFlow {
protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::RegisterBuiltInSettingsPages();
        // Copied after registration, so that the restored map still holds the built-in pages.
        // Taken earlier, the copy could lack them.
        saved = tesk::nodePageFactories();
    }
    void TearDown() override {
        // Must come before the next test opens a sheet: the factories installed by a test body
        // capture its local variables by reference, and those are gone by now.
        tesk::nodePageFactories() = saved;
        // Both hooks are reached through static accessors, so anything left in them would carry
        // over into later tests.
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        NodeSettingsFlow::TearDown();
    }
    // Opens the node's own sheet (unit 0, no type text) and returns its tab titles in order. The
    // result stays empty when no sheet opens.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        // The watch has to exist before the sheet opens, because the opening call returns only
        // once the sheet is closed. Cancel closes it without applying anything.
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            for (int i = 0; i < s.pageCount(); ++i) out.push_back(s.page(i)->title());
            s.pressButton(fw::IdCancel);
        });
        tesk::OpenUnitSettingsSheet(0, "");
        return out;
    }
    std::map<NodePage, tesk::NodePageFactory> saved;
};

TEST_F(NodePageFactories, PagesOfLaterFeaturesComeFromTheirFactoriesAndAMissingOneIsLeftOut) {
    // This node's software has the deferred protection items and the protection change-over.
    ASSERT_TRUE(tesk::HasFeature(9, 0));
    ASSERT_TRUE(tesk::HasFeature(55, 0));
    // Baseline with the built-in factories, for comparison with the same node's sheet after the
    // map is changed.
    const auto before = titles();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front(), "Operation Mode");
    EXPECT_EQ(std::count(before.begin(), before.end(), "Fault Handling"), 1);

    // Filled in by the factory below while the second titles() call runs; null and 0 would mean
    // that it was never called.
    CProtectionEQChecker* handed = nullptr;
    int dialog = 0;
    // A reference to the live map, not a copy: the edits below take effect the next time a sheet
    // is built.
    auto& f = tesk::nodePageFactories();
    // Check 9 holds for this node, so the protected form is the one asked for, not OperationMode.
    f[NodePage::OperationModeProtected] = [&](unsigned, int d, CPrgs*, CPrgsCfgActor*,
                                              CProtectionEQChecker* c) {
        handed = c;
        dialog = d;
        return std::make_unique<StandIn>("Operation Mode", d, c);
    };
    f[NodePage::Branching] = [](unsigned, int d, CPrgs*, CPrgsCfgActor*, CProtectionEQChecker* c) {
        return std::make_unique<StandIn>("Branching", d, c);
    };
    f[NodePage::ProtectionChangeOver] = [](unsigned, int d, CPrgs*, CPrgsCfgActor*, CProtectionEQChecker* c) {
        return std::make_unique<StandIn>("Protection Change-over", d, c);
    };
    // A factory that gives no page leaves it out as well.
    f[NodePage::ManagementPorts] = [](unsigned, int, CPrgs*, CPrgsCfgActor*, CProtectionEQChecker*) {
        return std::unique_ptr<CCfgPropertyPage>();
    };
    // No entry at all, in contrast to the entry above that returns null; both have to end in a
    // missing tab.
    f.erase(NodePage::FaultHandling);
    const auto after = titles();
    // Guards the fixed indexes below against a sheet that came out too short.
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(after[0], "Operation Mode");
    EXPECT_EQ(after[1], "Command Timeouts");
    EXPECT_EQ(after[2], "Branching");
    EXPECT_EQ(after.back(), "Protection Change-over");
    EXPECT_EQ(std::count(after.begin(), after.end(), "Fault Handling"), 0);
    // Change-over taken from the stand-in; the ports page (factory gives none) and fault handling
    // (no factory) gone.
    EXPECT_EQ(after.size(), before.size() - 2);
    EXPECT_NE(handed, nullptr);  // the sheet's protection checker reaches the operation-mode page
    // The same number the rule table expects for the protected form, here seen arriving at the
    // factory.
    EXPECT_EQ(dialog, 312);
}

}  // namespace

namespace {

using tesk::UnitPage;

// A page standing in for one of a unit sheet that another part of the program builds.
class UnitStandIn : public CCfgPropertyPage {
public:
    UnitStandIn(const std::string& title, int dialog) : CCfgPropertyPage(dialog, nullptr, nullptr) {
        setTitle(title);
    }
};

// The title is captured by value, but dialogs is a bare pointer: the vector must outlive every
// sheet opened with this factory. It collects one number per call, in call order; null records
// nothing.
tesk::UnitPageFactory StandInFactory(const std::string& title, std::vector<int>* dialogs = nullptr) {
    return [title, dialogs](unsigned, const std::string&, int dialog, CPrgs*, CPrgsCfgActor*,
                            CCfgPropertySheet*) {
        if (dialogs) dialogs->push_back(dialog);
        return std::make_unique<UnitStandIn>(title, dialog);
    };
}

class UnitPageFactories : public tesktest::NodeSettingsFlow {
public:
    // The default argument lets the test framework construct the fixture without arguments, while
    // a derived fixture can choose another simulated node.
    explicit UnitPageFactories(const char* profile = "pelta_units") : NodeSettingsFlow(profile) {}

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::RegisterBuiltInSettingsPages();
        saved = tesk::unitPageFactories();
    }
    void TearDown() override {
        tesk::unitPageFactories() = saved;
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        NodeSettingsFlow::TearDown();
    }
    // Returns the lowest unit number from 1 to 63 with this type text, or 0 when there is none.
    // Since 0 also names the node itself, callers must check for it, or titles() would open the
    // node's sheet instead.
    unsigned unitOfType(const std::string& type) {
        for (unsigned u = 1; u < 64; ++u)
            if (tesk::UnitTypeText(u) == type) return u;
        return 0;
    }
    std::vector<std::string> titles(unsigned unit) {
        std::vector<std::string> out;
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            for (int i = 0; i < s.pageCount(); ++i) out.push_back(s.page(i)->title());
            s.pressButton(fw::IdCancel);
        });
        tesk::OpenUnitSettingsSheet(unit, tesk::UnitTypeText(unit));
        return out;
    }
    std::map<UnitPage, tesk::UnitPageFactory> saved;
};

TEST_F(UnitPageFactories, PlugInSheetsTakeThePagesOfLaterFeaturesFromTheirFactories) {
    const unsigned torm = unitOfType("TORM"), aux = unitOfType("AUX");
    ASSERT_NE(torm, 0u);
    ASSERT_NE(aux, 0u);
    // Without factories: the plug-in's own pages only, and an AUX plug-in has none.
    auto& f = tesk::unitPageFactories();
    // Erasing a key that is not in the map does nothing, so this holds whether or not a built-in
    // factory was registered.
    for (UnitPage p : {UnitPage::ClassOfService, UnitPage::Vlan, UnitPage::AuxChannels}) f.erase(p);
    EXPECT_EQ(titles(torm), (std::vector<std::string>{"Ethernet", "Operation Mode", "SIO", "Tarvex BER"}));
    // The answer is queued before the call because the message appears while the sheet is being
    // opened.
    ui.answerMessage(fw::IdOk);
    EXPECT_TRUE(titles(aux).empty());
    // Exactly one message for both openings: the TORM sheet raised none, the AUX plug-in without
    // pages raised one.
    EXPECT_EQ(ui.messages().size(), 1u);

    std::vector<int> auxDialogs;
    f[UnitPage::ClassOfService] = StandInFactory("Class of Service");
    f[UnitPage::Vlan] = StandInFactory("VLAN");
    f[UnitPage::AuxChannels] = StandInFactory("channel", &auxDialogs);
    // A precondition of the next expectation: if this unit lacked class of service, the list below
    // would fail for a reason unrelated to the factories.
    ASSERT_TRUE(tesk::TormCosSupported(torm));
    EXPECT_EQ(titles(torm), (std::vector<std::string>{"Ethernet", "Operation Mode", "SIO", "Tarvex BER",
                                                      "Class of Service", "VLAN"}));
    // One factory serves both tabs. It titles its pages "channel", yet the tabs read differently,
    // so the code opening the sheet sets the final titles. The factory is called with 1 first,
    // then 0.
    EXPECT_EQ(titles(aux), (std::vector<std::string>{"Fast channel", "Slow channel"}));
    EXPECT_EQ(auxDialogs, (std::vector<int>{1, 0}));
}

class TreskUnitPageFactories : public UnitPageFactories {
public:
    TreskUnitPageFactories() : UnitPageFactories("tresk_single") {}
};

TEST_F(TreskUnitPageFactories, TreskCardSheetOpensOnItsInterfacesPage) {
    const unsigned card = unitOfType("TRESK");
    ASSERT_NE(card, 0u);
    const auto before = titles(card);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front(), "Interfaces");
    // Removing the front page must shorten the sheet by exactly one and let the next page move up.
    tesk::unitPageFactories().erase(UnitPage::TreskInterfaces);
    const auto without = titles(card);
    ASSERT_EQ(without.size(), before.size() - 1);
    EXPECT_EQ(without.front(), "Performance Management");
    std::vector<int> dialogs;
    tesk::unitPageFactories()[UnitPage::TreskInterfaces] = StandInFactory("Interfaces (stand-in)", &dialogs);
    const auto after = titles(card);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.front(), "Interfaces (stand-in)");
    // A single element also proves that the factory ran once for this opening. The expected dialog
    // follows the node's operating mode: 322 in mode 1, otherwise 223.
    EXPECT_EQ(dialogs, std::vector<int>{tesk::OperatingMode() == 1 ? 322 : 223});
}

}  // namespace
