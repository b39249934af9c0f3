// The bus interface page: the capacity rules (radio, modulation, SIO, cross-connections) as tables of
// message and focus, and against the simulated node what OK writes, what a tab switch keeps, and
// that the cross-connection model hears of a change only once the node took it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "base/Clock.h"
#include "node-settings/BusInterfacePage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SelectObjDlg.h"
#include "node-settings/UnitSheets.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/ops/NodeOps.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ActAndClose.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/NotReadTable.h"
#include "ui/Text.h"

namespace {

using tesk::bus::BusCheck;

// The SIO rows follow the rates checked in RateAndSmaller: SIO 10 refuses capacity 2 (8 Mbit/s)
// but takes 3 (16), SIO 32 refuses 3 but takes 4 (32). With no selection, -1 counts as 4 Mbit/s
// and is refused as well. The 61469 rows hold for capacities 1 and 2 with the sixteen flag set,
// and the wizard flag lifts them.
TEST(BusCapacityRules, SelectionMessages) {
    const struct {
        bool wizard, sixteen;
        int sio, capacity;
        unsigned message;
    } cases[] = {
        {false, true, 0, 1, 61469},  {false, true, 0, 2, 61469}, {false, true, 0, 3, 0},
        {false, true, 0, 4, 0},      {true, true, 0, 1, 0},      {true, true, 0, 2, 0},
        {false, false, 10, 2, 61472}, {false, false, 10, 3, 0},  {false, false, 10, -1, 61472},
        {false, false, 32, 4, 0},    {false, false, 0, 1, 0},    {false, true, 32, 3, 61472},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tesk::bus::SelectionMessage(c.wizard, c.sixteen, c.sio, c.capacity), c.message)
            << c.wizard << c.sixteen << " sio " << c.sio << " capacity " << c.capacity;
}

TEST(BusCapacityRules, ApplyRefusalsGiveMessageAndFocus) {
    // Builds a bus that is there and has a capacity list. The arguments are capacity codes, not
    // box indexes, and -1 means nothing selected. Radio type 0 leaves the radio rule out of play,
    // so that a row tests the comparison of selected with initial alone.
    const auto bus = [](int selected, int initial, int radio = 0) {
        BusCheck b;
        b.present = true;
        b.selected = selected;
        b.initial = initial;
        b.radioType = radio;
        b.hasList = true;
        return b;
    };
    // Left at its defaults it takes the place of a bus the unit lacks: rows that use it expect
    // neither a message nor a query from that side.
    const BusCheck none;
    // Focus is the control the user is sent back to: 121 or 122 for the first or second bus, but
    // 205 or 206 when that bus has no selection. The queries column pins when the
    // cross-connections may be asked at all: once for a smaller capacity, not for a larger or
    // equal one, and not after the radio rule has refused.
    const struct {
        const char* name;
        BusCheck first, second;
        bool refusingCco;
        unsigned message;
        int focus;
        bool activate;
        int queries;
    } cases[] = {
        {"radio 4 takes 4X2M only", bus(3, 2, 4), none, false, 191, 121, false, 0},
        {"radio 4 with 16X2M", bus(4, 2, 4), none, false, 191, 121, false, 0},
        {"radio 4 with 4X2M", bus(2, 2, 4), none, false, 0, 0, false, 0},
        {"smaller, cross-connections refuse", bus(1, 3), none, true, 173, 121, true, 1},
        {"smaller, cross-connections agree", bus(1, 3), none, false, 0, 0, false, 1},
        {"nothing selected counts smaller", bus(-1, 3), none, true, 173, 205, true, 1},
        {"larger is never asked", bus(4, 1), none, true, 0, 0, false, 0},
        {"unchanged is never asked", bus(2, 2), none, true, 0, 0, false, 0},
        {"second bus radio", bus(2, 2), bus(3, 2, 4), false, 191, 122, false, 0},
        {"second bus smaller", bus(2, 2), bus(1, 2), true, 173, 122, true, 1},
        {"second bus none selected", bus(2, 2), bus(-1, 2), true, 173, 206, true, 1},
        {"first refusal wins", bus(1, 3), bus(1, 2), true, 173, 121, true, 1},
    };
    for (const auto& c : cases) {
        int queries = 0;
        // Stands in for the cross-connection model: a negative result refuses, 0 agrees. The count
        // shows that the check stops at the first refusal: in the last row both buses go smaller,
        // yet only one query is made.
        const auto r = tesk::bus::CheckApply(c.first, c.second, [&](int, int, int) {
            ++queries;
            return c.refusingCco ? -1L : 0L;
        });
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.focus, c.focus) << c.name;
        EXPECT_EQ(r.activate, c.activate) << c.name;
        EXPECT_EQ(queries, c.queries) << c.name;
    }
    // No cross-connection model: only the radio rule.
    EXPECT_EQ(tesk::bus::CheckApply(bus(1, 3), none, {}).message, 0u);
}

// Codes 1 to 4 stand for 2X2, 4X2, 8X2 and 16X2 Mbit/s, so the rate doubles with each step from 4
// to 32.
TEST(BusCapacityRules, RateAndSmaller) {
    EXPECT_EQ(tesk::bus::RateMbit(1), 4);
    EXPECT_EQ(tesk::bus::RateMbit(2), 8);
    EXPECT_EQ(tesk::bus::RateMbit(3), 16);
    EXPECT_EQ(tesk::bus::RateMbit(4), 32);
    // No selection is rated like the lowest capacity, which makes the SIO rule refuse it rather
    // than let it through.
    EXPECT_EQ(tesk::bus::RateMbit(-1), 4);
    // No selection is smaller than any real capacity tried here, but not smaller than itself. A
    // bus that had no selection before and has none now is therefore unchanged.
    EXPECT_TRUE(tesk::bus::IsSmallerCapacity(-1, 2));
    EXPECT_FALSE(tesk::bus::IsSmallerCapacity(-1, -1));
    EXPECT_FALSE(tesk::bus::IsSmallerCapacity(3, 2));
}

// The texts are compared whole, with tabs and CRLF line ends, so a change in spacing or line order
// fails here too.
TEST(BusCapacityRules, CommissioningSummaryBlocks) {
    using tesk::bus::SummaryInput;
    const auto iua = tesk::bus::SummaryLabelsForSlot("IUA");
    const auto slot3b = tesk::bus::SummaryLabelsForSlot("SLOT3B");
    EXPECT_EQ(slot3b.header, "Tarvex plugin in IUB");
    // An unknown slot is reported through an empty header, not through a fallback label.
    EXPECT_TRUE(tesk::bus::SummaryLabelsForSlot("OU1A").header.empty());
    SummaryInput both;
    // Only the first bus is switched on. The second keeps the default, which is why the expected
    // text has "On" for Tarvex 1 and "Off" for Tarvex 2.
    both.use1 = true;
    both.capacity1 = "8X2Mbit/s";
    both.capacity2 = "4X2Mbit/s";
    SummaryInput secondUnchanged = both;
    // A block with ordinal 2 comes without the "Tarvex Interface:" heading, so that several blocks
    // can follow one another under a single heading.
    secondUnchanged.ordinal = 2;
    secondUnchanged.modify2 = false;
    SummaryInput protectedPair = both;
    // A protected pair shares one capacity: the text gives capacity1 once, ahead of the two on/off
    // lines, and capacity2 does not appear.
    protectedPair.protectedCapacity = true;
    SummaryInput protectedKept = protectedPair;
    // For a protected pair, modify1 decides for the whole block. It shrinks to a single
    // "unchanged" line although modify2 was not touched.
    protectedKept.modify1 = false;
    SummaryInput onlyBus3 = both;
    onlyBus3.secondBus = false;
    const struct {
        tesk::bus::SummaryLabels labels;
        SummaryInput in;
        const char* text;
    } cases[] = {
        {iua, both,
         "Tarvex Interface:\r\n    Tarvexes in IUA\r\n        Tarvex 1\t\t: On\r\n        Capacity\t\t: 8X2Mbit/s\r\n"
         "        Tarvex 2\t\t: Off\r\n        Capacity\t\t: 4X2Mbit/s\r\n"},
        {iua, secondUnchanged,
         "    Tarvexes in IUA\r\n        Tarvex 1\t\t: On\r\n        Capacity\t\t: 8X2Mbit/s\r\n"
         "        Tarvex 2\t\t: unchanged\r\n"},
        {iua, protectedPair,
         "Tarvex Interface:\r\n    Protected Tarvexes in IUA\r\n        Capacity\t\t: 8X2Mbit/s\r\n"
         "        Tarvex 1\t\t: On\r\n        Tarvex 2\t\t: Off\r\n"},
        {iua, protectedKept, "Tarvex Interface:\r\n    Protected Tarvexes in IUA\t: unchanged\r\n"},
        {slot3b, onlyBus3,
         "Tarvex Interface:\r\n    Tarvex plugin in IUB\r\n        Tarvex 3\t\t: On\r\n        Capacity\t\t: 8X2Mbit/s\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(tesk::bus::SummaryText(c.labels, c.in), c.text);
}

// Connects to the simulated node and replaces the cross-connection model by hooks that answer from
// ccoRefuses and record each notice. Tests then drive the real sheet through withPage and compare
// what the node received with what the hooks were told.
class BusInterfaceFlow : public tesktest::ConnectFlow {
public:
    explicit BusInterfaceFlow(const char* profile = "pelta_units") : ConnectFlow(profile) {}

protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installNodeSettings();
        // Runs before the connection is made, so node values set by a derived fixture are already
        // in place when the program reads them at connect.
        beforeConnect();
        ASSERT_TRUE(start());
        // The watch has to exist before Connect, because the dialog may come up while that call is
        // still running and nobody else would close it.
        tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        ASSERT_TRUE(connection().Connect());
        // Drops the traffic of the connect, so that later looks at received() see only what the
        // test itself caused.
        link.node().clearReceived();
        auto& hooks = tesk::busCapacityHooks();
        // ccoRefuses is read at each query, not copied here, so a test can still set it after
        // SetUp.
        hooks.query = [this](int, int, int, int) { return ccoRefuses ? -1L : 0L; };
        hooks.capacityChanged = [this](int u, int b, int n, int o) { capacity.push_back({u, b, n, o}); };
        hooks.usageChanged = [this](int u, int b, int n, int o) { usage.push_back({u, b, n, o}); };
    }
    // The hooks are global and their lambdas capture this fixture. They are emptied here, since a
    // later test in the same process would otherwise call into a destroyed object.
    void TearDown() override {
        tesk::busCapacityHooks() = {};
        tesk::nodeSettingsSeams() = {};
        CEqvView::OpenUnitSheet() = {};
        CEqvView::CanOpenUnitSheet() = {};
        CEqvView::RefreshUnitNames() = {};
        ConnectFlow::TearDown();
    }
    virtual void beforeConnect() {}
    // Opens the unit's sheet, activates its first page of type Page and runs act on it. The page
    // is null if the sheet has none of that type, so callers assert it first. type_identity_t
    // keeps Page out of deduction: a lambda can be passed, and Page is either the default or named
    // by the caller.
    template <class Page = COrvuSettingPage1>
    void withPage(int unit, const std::function<void(CCfgPropertySheet&, std::type_identity_t<Page>*)>& act) {
        // Set up before OpenUnitSheet because the sheet is modal: act runs inside that call, and
        // the sheet is done with by the time it returns. Values needed afterwards must be copied
        // out of the page within act.
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            tesktest::actAndClose(s, [&] {
                Page* page = nullptr;
                for (int i = 0; i < s.pageCount() && !page; ++i)
                    if ((page = dynamic_cast<Page*>(s.page(i)))) s.setActivePage(i);
                act(s, page);
            });
        });
        OpenUnitSheet(unit, 0);
        ASSERT_EQ(watch.count(), 1);
    }
    // The capacity writes of a bus (its read "k:6,5,<bus>,200,1,0" shares the prefix).
    std::vector<std::string> capacityWrites(int bus) {
        const std::string prefix = "k:6,5," + std::to_string(bus) + ",200,1,";
        std::vector<std::string> out;
        for (const auto& t : link.node().received())
            if (t.rfind(prefix, 0) == 0 && t != prefix + "0") out.push_back(t);
        return out;
    }
    // Returns -1 if the box does not offer the text, and then also clears the selection. Callers
    // that depend on the entry check the result or the effect.
    static int select(QComboBox* box, const char* text) {
        const int i = box->findText(QString::fromUtf8(text));
        box->setCurrentIndex(i);
        return i;
    }
    bool ccoRefuses = false;
    // Each record is unit, bus, new capacity, old capacity, in the order of the notices.
    std::vector<std::array<int, 4>> capacity, usage;
};

TEST_F(BusInterfaceFlow, IndoorUnitBusesAndTheFourByTwoRadio) {
    withPage(1, [](CCfgPropertySheet& s, COrvuSettingPage1* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->FirstBus(), 1);
        EXPECT_EQ(page->SecondBus(), 2);
        auto* first = page->control<QComboBox>(COrvuSettingPage1::kCapacity1);
        auto* second = page->control<QComboBox>(COrvuSettingPage1::kCapacity2);
        EXPECT_EQ(first->count(), 4);
        EXPECT_TRUE(first->isEnabled());
        // The PolviVantor on bus 2 carries 4X2M only.
        ASSERT_EQ(second->count(), 1);
        EXPECT_EQ(fw::fromQ(second->currentText()), "4X2Mbit/s");
        EXPECT_FALSE(second->isEnabled());
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(BusInterfaceFlow, TabSwitchKeepsTheUnsentChoice) {
    withPage(1, [](CCfgPropertySheet& s, COrvuSettingPage1* page) {
        ASSERT_NE(page, nullptr);
        auto* first = page->control<QComboBox>(COrvuSettingPage1::kCapacity1);
        const int chosen = select(first, "16X2Mbit/s");
        ASSERT_GE(chosen, 0);
        ASSERT_GT(s.pageCount(), 1);
        // Goes to whichever tab is not the page's own, so that coming back is a real switch
        // wherever the page sits in the sheet.
        s.setActivePage(s.pageIndex(page) == 0 ? 1 : 0);
        s.setActivePage(page);
        EXPECT_EQ(first->currentIndex(), chosen);
        s.pressButton(fw::IdCancel);
    });
    // Neither the tab switch nor Cancel may send the choice.
    EXPECT_TRUE(capacityWrites(1).empty());
}

TEST_F(BusInterfaceFlow, LargerCapacityIsWrittenThenTold) {
    // Bus 2's radio carries 4X2M only; the node has it already.
    link.node().setValue("k:6,5,2,200,1,0", "2", 1);
    int initial = 0;
    withPage(1, [&](CCfgPropertySheet& s, COrvuSettingPage1* page) {
        ASSERT_NE(page, nullptr);
        // Taken before the choice is made, as it is the old capacity the notice must carry later.
        initial = page->InitialCapacity(0);
        select(page->control<QComboBox>(COrvuSettingPage1::kCapacity1), "16X2Mbit/s");
        s.pressButton(fw::IdOk);
    });
    // The whole list is compared: exactly one write for the bus, with capacity code 4 for 16X2
    // rather than the entry's index.
    EXPECT_EQ(capacityWrites(1), std::vector<std::string>{"k:6,5,1,200,1,4"});
    EXPECT_EQ(capacity, (std::vector<std::array<int, 4>>{{1, 1, 4, initial}}));
}

TEST_F(BusInterfaceFlow, RefusedSendTellsTheCrossConnectionsNothing) {
    // The fault is given as a prefix, so it covers the write whatever capacity follows.
    link.node().injectFault("k:6,5,1,200,1,", sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    withPage(1, [](CCfgPropertySheet& s, COrvuSettingPage1* page) {
        ASSERT_NE(page, nullptr);
        select(page->control<QComboBox>(COrvuSettingPage1::kCapacity1), "16X2Mbit/s");
        s.pressButton(fw::IdOk);
    });
    // The write has to have reached the node. Without this check the test would also pass if
    // nothing had been sent, and the missing notice would prove nothing.
    EXPECT_FALSE(capacityWrites(1).empty());
    EXPECT_TRUE(capacity.empty());
}

TEST_F(BusInterfaceFlow, SmallerCapacityRefusedByCrossConnectionsKeepsTheSheet) {
    ccoRefuses = true;
    // Starts from capacity 3 so that 2X2, code 1, is smaller. Only then are the cross-connections
    // asked.
    link.node().setValue("k:6,5,1,200,1,0", "3", 1);
    withPage(1, [this](CCfgPropertySheet& s, COrvuSettingPage1* page) {
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->InitialCapacity(0), 3);
        select(page->control<QComboBox>(COrvuSettingPage1::kCapacity1), "2X2Mbit/s");
        // Queued before OK is pressed, because the message comes up inside pressButton.
        ui.answerMessage(fw::IdOk);
        s.pressButton(fw::IdOk);
        EXPECT_TRUE(s.isVisible());
        // After the refusal the sheet stays open on the page at fault, so the user can correct the
        // choice.
        EXPECT_EQ(s.activePage(), page);
        s.pressButton(fw::IdCancel);
    });
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_NE(ui.messages().back().text.find("cross-connections exist"), std::string::npos);
    EXPECT_TRUE(capacityWrites(1).empty());
    EXPECT_TRUE(capacity.empty());
}

// A capacity choice is also checked against other units' settings: the future modulation of the
// bus's radio and the SIO capacities of the Ethernet plug-in. Once such a unit's settings were replaced
// (factory defaults) and not read since, what the model held is not the unit's: nothing is judged by it,
// and the choice reaches the node. Read, the same value still refuses the choice.
struct ReplacedRuleSource {
    const char* name;
    unsigned unit;
    unsigned item;
    // Passed to AddCfgObject together with unit and item to find the value in the model; the
    // radio's row has -1 here.
    int sb;
    const char* read;
    const char* value;  // the unit's value, which refuses "4X2Mbit/s" on bus 1
};

namespace nr = tesktest::notread;

class BusRulesOfReplacedUnits : public BusInterfaceFlow, public ::testing::WithParamInterface<ReplacedRuleSource> {
protected:
    void beforeConnect() override {
        // From capacity 4 to 4X2, code 2, is a real change and a smaller capacity. ccoRefuses
        // stays false, so the cross-connections agree and a refusal can only come from the rule
        // under test.
        link.node().setValue("k:6,5,1,200,1,0", "4", 1);
        link.node().setValue("k:6,5,1,100,5,0", "0", 9);  // the radio on bus 1 runs 4-state
        // Must come after the line above: in the RadioModulation case it overwrites the same value
        // of unit 9 with "1". In the PlugInSio case the radio keeps "0" and only the plug-in's
        // value can refuse.
        link.node().setValue(GetParam().read, GetParam().value, static_cast<int>(GetParam().unit));
    }
    // The program reads the unit's value, as a page of its own sheet would.
    void ReadRuleSource() {
        CPrgsCfgActor actor;
        actor.m_pModel = app->GetModel();
        actor.m_pLink = app->GetCommCore();
        CPrgs runner;
        runner.SetActor(&actor);
        CCfgObject* item = nullptr;
        actor.AddCfgObject(static_cast<int>(GetParam().unit), GetParam().item, GetParam().sb, -1, &item);
        ASSERT_NE(item, nullptr);
        ASSERT_GE(runner.Refresh(), 0);
        std::string value;
        item->GetValueAsString(value);
        ASSERT_FALSE(item->HoldsNoNodeValue()) << value;
    }
    // Chooses 4X2Mbit/s for bus 1 and presses OK; the messages the choice met (one refusal answered).
    std::vector<std::string> ChooseFourByTwo(bool refusalExpected) {
        // An answer is queued only when a message is expected, so that none is left over for a
        // later one.
        if (refusalExpected) ui.answerMessage(fw::IdOk);
        withPage(1, [&](CCfgPropertySheet& s, COrvuSettingPage1* page) {
            ASSERT_NE(page, nullptr);
            auto* box = page->control<QComboBox>(COrvuSettingPage1::kCapacity1);
            // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal
            // is sent by hand to run what a click would run.
            emit box->activated(select(box, "4X2Mbit/s"));
            s.pressButton(fw::IdOk);
        });
        std::vector<std::string> texts;
        for (const auto& m : ui.messages()) texts.push_back(m.text);
        // Cleared so that the next call returns only its own messages.
        ui.clear();
        return texts;
    }
};

TEST_P(BusRulesOfReplacedUnits, JudgeNoCapacityChoice) {
    // An ASSERT inside the helper leaves only the helper. This wrapper ends the test too.
    ASSERT_NO_FATAL_FAILURE(ReadRuleSource());
    link.node().clearReceived();
    EXPECT_EQ(ChooseFourByTwo(true).size(), 1u) << "the unit's value read does not refuse the choice";
    EXPECT_TRUE(capacityWrites(1).empty());
    // The stamp lies one millisecond ahead, so the replacement counts as later than the read just
    // made even if both fall in the same tick of the clock.
    tesk::UnitSettingsReplaced(GetParam().unit, base::nowMs() + 1, false);
    const nr::NodeState before = nr::Snapshot(link.node());
    const std::vector<std::string> told = ChooseFourByTwo(false);
    // front() is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_EQ(capacityWrites(1), std::vector<std::string>{"k:6,5,1,200,1,2"});
    const std::set<std::string> changed = nr::Changed(before, nr::Snapshot(link.node()));
    // The write carries the capacity in its last field, while the node keeps the value under the
    // read key ending in 0. Nothing else on the node may differ from the snapshot.
    EXPECT_EQ(changed, std::set<std::string>{"0/1/k:6,5,1,200,1,0"});
}

INSTANTIATE_TEST_SUITE_P(Rules, BusRulesOfReplacedUnits,
                         ::testing::Values(ReplacedRuleSource{"RadioModulation", 9, 1534, -1, "k:6,5,1,100,5,0", "1"},
                                           ReplacedRuleSource{"PlugInSio", 3, 1557, 4, "k:6,5,4,200,1,0", "10"}),
                         [](const ::testing::TestParamInfo<ReplacedRuleSource>& i) { return std::string(i.param.name); });

TEST_F(BusInterfaceFlow, TvUnitNamesTarvexThreeAndFour) {
    withPage(4, [](CCfgPropertySheet& s, COrvuSettingPage1* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->FirstBus(), 3);
        EXPECT_EQ(fw::fromQ(page->control<QGroupBox>(COrvuSettingPage1::kGroup1)->title()), "Tarvex 3");
        const std::string summary = page->GetSummaryText();
        // rfind with position 0 matches only at the start, so this tests the beginning of the
        // summary and leaves the on/off state open.
        EXPECT_EQ(summary.rfind("Tarvex Interface:\r\n    Tarvex plugin in IUA\r\n        Tarvex 3\t\t: ", 0), 0u)
            << summary;
        // Holds both ways: Tarvex 4 is named exactly when the page has a second bus.
        EXPECT_EQ(summary.find("Tarvex 4") == std::string::npos, page->SecondBus() == 0) << summary;
        s.pressButton(fw::IdCancel);
    });
}

// The plug-in's fourth Tarvex is used only by the "1IU+2OU Protected" equipment, which the node runs
// here. When the node does not give its protection at connect, that bus is not known.
class FourthTarvexFlow : public BusInterfaceFlow {
protected:
    void beforeConnect() override {
        tesk::installNodeOperations();
        link.node().setValue("k:6,5,72,200,2,0", "2");
        link.node().setValue("k:6,5,72,200,2,99", "2");
    }
};

TEST_F(FourthTarvexFlow, TheNodesProtectionBringsTheFourthTarvex) {
    withPage(4, [](CCfgPropertySheet& s, COrvuSettingPage1* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->SecondBus(), 4);
        EXPECT_EQ(fw::fromQ(page->control<QGroupBox>(COrvuSettingPage1::kGroup2)->title()), "Tarvex 4");
        s.pressButton(fw::IdCancel);
    });
}

// Takes the unit at position off the node.
void removeUnit(sim::SimNode& node, const std::string& position) {
    auto units = node.units();
    units.erase(std::remove_if(units.begin(), units.end(), [&](const sim::Unit& u) { return u.position == position; }),
                units.end());
    node.setUnits(units);
}

// A rebuild of the model for changed units builds every plug-in anew. A Refresh whose node does not give
// its protection keeps the model it had; the commissioning wizard's, which has the user choose the
// equipment, leaves the fourth Tarvex out, not offered, until a read gives it.
TEST_F(FourthTarvexFlow, IsLeftOutByARebuildThatDidNotReadTheProtection) {
    ASSERT_NE(app->GetNodePtr()->FindSb(4, 4), nullptr);
    // Gives the scan a changed structure to report. Unit 10 goes from the model with it, which
    // makes FindFe(10) the sign of whether a rebuild took place.
    removeUnit(link.node(), "17");
    link.node().injectFault("k:6,5,72,200,2,0", sim::Fault::RefuseFunctional);
    {
        BYTE buffer[4096];
        CQelNe::Records present, absent;
        int changed = 0;
        CQelNe* ne = app->GetNodePtr();
        ASSERT_EQ(ne->ScanEQStructure(app->GetCommCore(), buffer, present, absent, changed), 0);
        // The refused protection read makes the setup fail. The two lookups after it show that the
        // old model is still whole, with unit 10 and the fourth Tarvex both present.
        EXPECT_LT(ne->SetupNewEQStructure(app->GetCommCore(), buffer, present, absent), 0);
        EXPECT_NE(ne->FindFe(10u), nullptr) << "rebuilt on a protection the node did not give";
        EXPECT_NE(ne->FindSb(4, 4), nullptr);
    }
    rebuildModel(CQelNe::RefusedEquipment::LeftToTheUser);
    // Fetched again after the rebuild, as the earlier pointer may belong to the model that was
    // replaced.
    CQelNe* ne = app->GetNodePtr();
    ASSERT_NE(ne, nullptr);
    ASSERT_EQ(ne->FindFe(10u), nullptr) << "not rebuilt";
    EXPECT_EQ(ne->FindSb(4, 4), nullptr);
    withPage(4, [](CCfgPropertySheet& s, COrvuSettingPage1* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->SecondBus(), 0);
        EXPECT_EQ(page->GetSummaryText().find("Tarvex 4"), std::string::npos);
        // The bus shows as not read, and why.
        auto* group = page->control<QGroupBox>(COrvuSettingPage1::kGroup2);
        ASSERT_NE(group, nullptr);
        EXPECT_FALSE(group->isHidden());
        EXPECT_EQ(fw::fromQ(group->title()), "Tarvex 4");
        EXPECT_EQ(page->itemText(COrvuSettingPage1::kForced2), COrvuSettingPage1::kFourthBusNotRead);
        EXPECT_TRUE(page->control<QCheckBox>(COrvuSettingPage1::kUse2)->isHidden());
        s.pressButton(fw::IdCancel);
    });
    // With the fault gone the protection can be read again, so the same rebuild now brings the bus
    // back and the "not read" text disappears.
    link.node().clearFaults();
    rebuildModel();
    ne = app->GetNodePtr();
    ASSERT_NE(ne, nullptr);
    EXPECT_NE(ne->FindSb(4, 4), nullptr);
    withPage(4, [](CCfgPropertySheet& s, COrvuSettingPage1* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->SecondBus(), 4);
        EXPECT_TRUE(page->itemText(COrvuSettingPage1::kForced2).empty());
        s.pressButton(fw::IdCancel);
    });
}

// On demo the node's protection, read at the connect, leaves the fourth Tarvex unused: the page
// shows no such bus, and none as "not read".
class DemoTvFlow : public BusInterfaceFlow {
public:
    DemoTvFlow() : BusInterfaceFlow("demo") {}
};

TEST_F(DemoTvFlow, AFourthTarvexTheProtectionLeavesUnusedIsNotShown) {
    int tv = 0;
    // Looks the TV unit up by type instead of relying on a fixed number in the demo profile. The
    // assertion after the loop catches a profile without one.
    for (unsigned u = 1; u < 16 && !tv; ++u) {
        std::string type;
        if (app->GetNodePtr()->GetFeType(u, type) >= 0 && type == "TV") tv = static_cast<int>(u);
    }
    ASSERT_NE(tv, 0);
    withPage(tv, [](CCfgPropertySheet& s, COrvuSettingPage1* page) {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->SecondBus(), 0);
        EXPECT_TRUE(page->control<QGroupBox>(COrvuSettingPage1::kGroup2)->isHidden());
        EXPECT_TRUE(page->itemText(COrvuSettingPage1::kForced2).empty());
        s.pressButton(fw::IdCancel);
    });
}

class ProtectedBusFlow : public BusInterfaceFlow {
public:
    ProtectedBusFlow() : BusInterfaceFlow("pelta_protected") {}

protected:
    // The node is password-protected: the session has the rights already.
    void SetUp() override {
        BusInterfaceFlow::SetUp();
        link.node().setRights(true);
    }
};

TEST_F(ProtectedBusFlow, ProtectedCapacityIsChosenOnceForBothUnits) {
    unsigned a = 0, b = 0, active = 0;
    withPage<COrvuSettingPage1prot>(1, [&](CCfgPropertySheet& s, COrvuSettingPage1prot* page) {
        ASSERT_NE(page, nullptr);
        a = page->UnitA();
        b = page->UnitB();
        active = page->ActiveUnit();
        // 121 is bus 1 of unit A and 124 the same bus of unit B. The second only mirrors the
        // first, hence disabled.
        auto* box = page->control<QComboBox>(121);
        auto* mirror = page->control<QComboBox>(124);
        EXPECT_FALSE(mirror->isEnabled());
        // The capacity of the entry is written, not its place in the box (entry 3 is 16X2M, 4).
        box->setCurrentIndex(select(box, "16X2Mbit/s"));
        page->OnProtectedCapacityChanged();
        EXPECT_EQ(mirror->currentIndex(), box->currentIndex());
        // Index 2 is bus 1 of unit B: the indexes run over both buses of unit A, then both of unit
        // B.
        EXPECT_EQ(page->GetSelectedCapacity(2), 4);
        s.pressButton(fw::IdOk);
    });
    ASSERT_EQ(a, 1u);
    ASSERT_EQ(b, 5u);
    // Both units must hold the new capacity although it was chosen once; the notice below is still
    // given only once.
    EXPECT_EQ(link.node().value("k:6,5,1,200,1,0", 1).value_or("<none>"), "4");
    EXPECT_EQ(link.node().value("k:6,5,1,200,1,0", 5).value_or("<none>"), "4");
    // Only the active unit's bus is told, once the node took it.
    ASSERT_EQ(capacity.size(), 1u);
    EXPECT_EQ(capacity[0][0], static_cast<int>(active));
    EXPECT_EQ(capacity[0][1], 1);
    EXPECT_EQ(capacity[0][2], 4);
}

TEST_F(ProtectedBusFlow, OtherUnitsSmallerBusIsNeverAskedAbout) {
    // Any question would now be refused and keep the sheet open, so a closed sheet without
    // messages shows that none was asked.
    ccoRefuses = true;
    unsigned active = 0;
    withPage<COrvuSettingPage1prot>(1, [&](CCfgPropertySheet& s, COrvuSettingPage1prot* page) {
        ASSERT_NE(page, nullptr);
        active = page->ActiveUnit();
        // Bus 2 of the standby unit goes smaller: not the cross-connections' business.
        const int k = active == page->UnitA() ? 3 : 1;
        auto* box = page->control<QComboBox>(COrvuSettingPage1prot::kBox[k]);
        ASSERT_TRUE(box->isEnabled());
        select(box, "2X2Mbit/s");
        // If the bus already had 2X2, the first selection changes nothing. 4X2 is taken then, so
        // that OK has a change to deal with in either case.
        if (page->InitialCapacity(k) == 1) select(box, "4X2Mbit/s");
        s.pressButton(fw::IdOk);
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_TRUE(ui.messages().empty());
}

}  // namespace

namespace {

class ProtectedBusRefusal : public BusInterfaceFlow {
public:
    ProtectedBusRefusal() : BusInterfaceFlow("pelta_protected") {}

protected:
    void SetUp() override {
        BusInterfaceFlow::SetUp();
        link.node().setRights(true);
    }
};

TEST_F(ProtectedBusRefusal, RefusedSendTellsTheCrossConnectionsNothing) {
    // The prefix names no unit, only bus 1.
    link.node().injectFault("k:6,5,1,200,1,", sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    withPage<COrvuSettingPage1prot>(1, [](CCfgPropertySheet& s, COrvuSettingPage1prot* page) {
        ASSERT_NE(page, nullptr);
        auto* box = page->control<QComboBox>(121);
        // Picks 16X2, or 8X2 if 16X2 is already shown. Choosing the current capacity again would
        // be no change, and the test needs a write for the node to refuse.
        box->setCurrentIndex(box->findText("16X2Mbit/s") == box->currentIndex() ? box->findText("8X2Mbit/s")
                                                                              : box->findText("16X2Mbit/s"));
        page->OnProtectedCapacityChanged();
        s.pressButton(fw::IdOk);
    });
    EXPECT_FALSE(capacityWrites(1).empty());
    // Not even the active unit's bus is reported, since the node took neither write.
    EXPECT_TRUE(capacity.empty());
}

}  // namespace
