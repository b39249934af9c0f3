// The radio pages of a protected pair against the simulated protected node: the sheet they open in,
// the copy to the standby unit on each variant, the modulation question, limits kept per unit, and
// what the commissioning wizard gets from them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <ostream>
#include <string>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/QelNe.h"
#include "farend/SetHopParams.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/PerformancePage.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/RadioHopSheets.h"
#include "radio-hop/RadioRules.h"
#include "radio-hop/ZentriProtPages.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ModalWatch.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "tesk/radio-hop/NodeChanges.h"

namespace {

constexpr int kA = 3;  // OU1A, on indoor unit A
constexpr int kB = 6;  // OU1B, on indoor unit B

class PairPageFlow : public tesktest::NodeSettingsFlow {
public:
    PairPageFlow() : NodeSettingsFlow("pelta_protected") {}

protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        // Both indoor units' buses at 16x2 Mbit/s: 16-state is allowed, and both radios run it.
        for (int iu : {0, 1, 5}) link.node().setValue("k:6,5,1,200,1,0", "4", iu);
        for (int u : {kA, kB})
            for (const char* key : {"k:6,5,1,100,5,0", "k:6,5,1,100,5,99"}) link.node().setValue(key, "1", u);
        prepare(link.node());
        connectNode();
        tesk::installRadioHopSettings();
        link.node().setRights(true);
        link.node().clearReceived();
    }
    virtual void prepare(sim::SimNode&) {}
    void openRadio(const std::function<void(CCfgPropertySheet&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        OpenUnitSheet(kA, 0);
        ASSERT_EQ(watch.count(), 1);
    }
    std::string value(const char* key, int unit) { return link.node().value(key, unit).value_or("<none>"); }
    std::size_t count(const std::string& head) { return sent(head).size(); }
    CCfgObject* item(int unit, unsigned id) { return app->GetNodePtr()->SeekCfgObject(unit, id, CFG_NO_PARAM, CFG_NO_PARAM); }
};

TEST_F(PairPageFlow, APairGetsItsRadioPageAndAPerformancePagePerUnit) {
    openRadio([](CCfgPropertySheet& s) {
        ASSERT_EQ(s.pageCount(), 3);
        auto* radio = dynamic_cast<CZentriOU1BPage1prot*>(s.page(0));
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(radio->FirstUnit(), unsigned(kA));
        EXPECT_EQ(radio->SecondUnit(), unsigned(kB));
        EXPECT_EQ(radio->ActiveUnit(), unsigned(kA));
        EXPECT_EQ(static_cast<CCfgPropertyPage*>(s.page(1))->GetPageTitle(), "Performance Management (OU1A)");
        EXPECT_EQ(static_cast<CCfgPropertyPage*>(s.page(2))->GetPageTitle(), "Performance Management (OU1B)");
        s.pressButton(fw::IdCancel);
    });
}

// The shared group names the unit its defaults come from once, however often the user goes back to
// the page.
TEST_F(PairPageFlow, TheSharedGroupNamesWhereItsDefaultsComeFromOnce) {
    openRadio([&](CCfgPropertySheet& s) {
        for (int i = 0; i < 3; ++i) {
            s.setActivePage(1);
            s.setActivePage(0);
        }
        auto* page = find<CZentriOU1BPage1prot>(s);
        ASSERT_NE(page, nullptr);
        auto* group = page->control<QGroupBox>(CZentriPairPage::kSharedGroup);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title().toStdString(), "Shared settings with defaults from OU1A");
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(PairPageFlow, HotStandbyCopiesFrequencyAndInterleaveToTheStandby) {
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1prot>(s);
        ASSERT_NE(page, nullptr);
        page->setItemText(CZentriPairPage::kTxFreq1, "38000250");
        auto* il = page->control<QComboBox>(CZentriPairPage::kInterleave);
        il->setCurrentIndex(il->findText("Depth 2"));
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(count("k:6,5,1,100,1,1,1,38000250"), 2u);
    EXPECT_EQ(count("k:6,5,1,100,4,1,2"), 2u);
    for (int u : {kA, kB}) {
        EXPECT_EQ(value("k:6,5,1,100,1,1,0", u), "38000250") << u;
        EXPECT_EQ(value("k:6,5,1,100,4,0", u), "2") << u;
    }
}

// The standby unit holds another value of a shared setting than the active one, and the user changes
// only the active unit's set point. OK gives the standby the active unit's value only when the user
// agrees to a question naming the setting; No sends the set point alone. The node's whole state after
// OK is the state before with only what the user changed or agreed to.
struct PairLevelling {
    const char* name;
    const char* key;  // the setting's read key on each unit
    const char* activeHolds;
    const char* standbyHolds;
    const char* named;  // how the question names it
    bool yes;
};

void PrintTo(const PairLevelling& c, std::ostream* os) { *os << c.name; }

class PairUnitsDisagreeing : public PairPageFlow, public ::testing::WithParamInterface<PairLevelling> {};

TEST_P(PairUnitsDisagreeing, TheStandbyIsSetAlikeOnlyWhenAgreed) {
    const PairLevelling& c = GetParam();
    constexpr const char* kSetPoint = "k:6,5,1,100,3,2,0";
    link.node().setValue(c.key, c.activeHolds, kA);
    link.node().setValue(c.key, c.standbyHolds, kB);
    tesktest::NodeValues expected = link.node().allValues();
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return int(c.yes ? fw::IdYes : fw::IdNo);
    });
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1prot>(s);
        ASSERT_NE(page, nullptr);
        page->setItemText(CZentriPairPage::kSetPoint1, "34");
        s.pressButton(fw::IdOk);
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    bool named = false;
    for (const std::string& text : asked) named |= text.find(c.named) != std::string::npos;
    EXPECT_TRUE(named) << (asked.empty() ? "nothing asked" : asked.back());
    // Only a setting that cuts the payload while it changes makes the question say the hop may be interrupted.
    const bool cuts = std::string(c.named) == "modulation" || std::string(c.named) == "interleaving";
    for (const std::string& text : asked)
        if (text.find("set them alike") != std::string::npos)
            EXPECT_EQ(text.find("interrupt") != std::string::npos, cuts) << text;
    expected[{kA, kSetPoint}] = "34";
    if (c.yes) expected[{kB, c.key}] = c.activeHolds;
    EXPECT_EQ(tesktest::Changes(expected, link.node().allValues()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Units, PairUnitsDisagreeing,
    ::testing::Values(PairLevelling{"AlcqYes", "k:6,5,1,100,3,1,0", "1", "0", "ALCQ/ATPC", true},
                      PairLevelling{"AlcqNo", "k:6,5,1,100,3,1,0", "1", "0", "ALCQ/ATPC", false},
                      PairLevelling{"InterleavingYes", "k:6,5,1,100,4,0", "4", "2", "interleaving", true},
                      PairLevelling{"InterleavingNo", "k:6,5,1,100,4,0", "4", "2", "interleaving", false}),
    [](const ::testing::TestParamInfo<PairLevelling>& i) { return std::string(i.param.name); });

TEST_F(PairPageFlow, FutureAlreadyDifferentAsksNothingForAnEditThatLeavesModulation) {
    // Both units hold a pending modulation change (future 4-state, current 16-state); this edit
    // touches only a TX power.
    for (int u : {kA, kB}) link.node().setValue("k:6,5,1,100,5,0", "0", u);
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1prot>(s);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->ModulationSupported());
        page->setItemText(CZentriPairPage::kPower2, "15");
        s.pressButton(fw::IdOk);
    });
    for (const auto& m : ui.messages()) EXPECT_NE(m.text, radiohop::RhString(61465));
    EXPECT_EQ(value("k:6,5,1,100,2,2,0", kB), "15");
}

TEST_F(PairPageFlow, NoToTheModulationQuestionPutsBothUnitsBack) {
    ui.answerMessage(fw::IdNo);
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1prot>(s);
        ASSERT_NE(page, nullptr);
        auto* mod = page->control<QComboBox>(CZentriPairPage::kModulation);
        ASSERT_EQ(mod->currentIndex(), 1);
        mod->setCurrentIndex(0);
        s.pressButton(fw::IdOk);
    });
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, radiohop::RhString(61465));
    for (int u : {kA, kB}) {
        EXPECT_EQ(qelhop::Attr(item(u, 1534)), 1) << u;
        EXPECT_FALSE(item(u, 1534)->IsModified()) << u;
    }
    EXPECT_EQ(count("k:6,5,1,100,5,1,"), 0u);
    EXPECT_EQ(count("m:6,5,1,100,5,2"), 0u);
}

// The active unit's shared settings the node refused to give as the page opens hold the program's
// starting values: with nothing changed, OK gives them to neither unit. Both hold values unlike the
// starting ones (ALCQ on, scrambler and interleaving not the first entry).
TEST_F(PairPageFlow, ActiveSettingsNotReadAreNotCopiedToTheStandby) {
    const char* reads[] = {"k:6,5,1,100,3,1,0", "k:6,5,1,100,4,0", "k:6,5,1,100,6,0"};
    for (int u : {kA, kB}) {
        link.node().setValue(reads[0], "1", u);
        link.node().setValue(reads[1], "2", u);
        link.node().setValue(reads[2], "2", u);
    }
    // The first read of each, the active unit's, is refused.
    for (const char* read : reads) link.node().injectFault(read, sim::Fault::RefuseFunctional, 1);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    openRadio([&](CCfgPropertySheet& s) {
        ASSERT_NE(find<CZentriOU1BPage1prot>(s), nullptr);
        ASSERT_TRUE(item(kA, 1108)->HoldsNoNodeValue());
        ASSERT_FALSE(item(kB, 1108)->HoldsNoNodeValue());
        s.pressButton(fw::IdOk);
    });
    for (int u : {kA, kB}) {
        EXPECT_EQ(value(reads[0], u), "1") << u;
        EXPECT_EQ(value(reads[1], u), "2") << u;
        EXPECT_EQ(value(reads[2], u), "2") << u;
    }
    for (const char* head : {"k:6,5,1,100,3,1,1,", "k:6,5,1,100,4,1,", "k:6,5,1,100,6,1,"})
        EXPECT_EQ(count(head), 0u) << head;
}

class DiversityPairFlow : public PairPageFlow {
    void prepare(sim::SimNode& n) override {
        n.setValue("k:6,5,72,200,3,0", "2");
        n.setValue("k:6,5,72,200,3,99", "2");
    }
};

TEST_F(DiversityPairFlow, DiversityCopiesInterleaveButKeepsEachFrequency) {
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1Divprot>(s);
        ASSERT_NE(page, nullptr);
        page->setItemText(CZentriPairPage::kTxFreq2, "38000500");
        auto* il = page->control<QComboBox>(CZentriPairPage::kInterleave);
        il->setCurrentIndex(il->findText("Off"));
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(count("k:6,5,1,100,4,1,0"), 2u);
    EXPECT_EQ(value("k:6,5,1,100,1,1,0", kA), "38000000");
    EXPECT_EQ(value("k:6,5,1,100,1,1,0", kB), "38000500");
}

class FirstUnitLimitsFail : public PairPageFlow {
    void prepare(sim::SimNode& n) override {
        // Unit A: no model ranges and an unreadable range text.
        n.setValue("k:6,5,1,100,2,4", "0,0,0,0,0,0,0,0,0,0,0,0", kA);
        n.setValue("m:6,5,1,100,2,2,1", "unknown", kA);
    }
};

TEST_F(FirstUnitLimitsFail, OnlyTheUnitWhoseQueriesFailedHasUnknownLimits) {
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1prot>(s);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->LimitsKnown(0));
        EXPECT_TRUE(page->LimitsKnown(1));
        // Unit A keeps the item's own range instead of refusing every value.
        EXPECT_EQ(page->PowerLow(0), -326);
        EXPECT_EQ(page->PowerHigh(0), 326);
        EXPECT_LT(page->PowerLow(1), page->PowerHigh(1));
        page->setItemText(CZentriPairPage::kPower1, "7");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(value("k:6,5,1,100,2,2,0", kA), "7");
}

// What a commissioning wizard does with the hot-standby page.
class FakeWizard : public CZentriPairWizardHost {
public:
    void AddCommandItem(unsigned u) override { added.push_back(u); }
    void RemoveCommandItem(unsigned u) override { removed.push_back(u); }
    int GetBusUse(unsigned, unsigned) override { return 4; }
    void SetResetNeeded() override { reset = true; }
    int ProtectionEquipment() override { return 3; }
    std::vector<unsigned> added, removed;
    bool reset = false;
};

TEST_F(PairPageFlow, WizardSavesOffAnd40AndSummarises) {
    CPrgs runner(true);
    CPrgsCfgActor actor;
    actor.m_pModel = app->GetModel();
    actor.m_pLink = app->GetCommCore();
    runner.SetActor(&actor);
    FakeWizard wizard;
    CZentriOU1BPage1prot page(317, kA, &runner, &actor);
    page.SetWizardHost(&wizard);
    CCfgPropertySheet sheet;
    sheet.addPage(&page);
    std::string summary;
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        page.setItemText(CZentriPairPage::kTxFreq1, "38001000");
        page.setItemText(CZentriPairPage::kPower1, "10");
        page.setItemText(CZentriPairPage::kPower2, "12");
        page.control<QCheckBox>(CZentriPairPage::kTxPowerOn2)->setChecked(false);
        // The node's set points are not 40 before.
        for (int u : {kA, kB}) dynamic_cast<CCfgInt*>(item(u, 1109))->SetValueFromString("30");
        page.SaveToModel();
        // Auto TX power "Off" and 40 dB on both units, the shared frequency on both.
        for (int u : {kA, kB}) {
            EXPECT_EQ(qelhop::Attr(item(u, 1108)), 0) << u;
            EXPECT_EQ(dynamic_cast<CCfgInt*>(item(u, 1109))->GetValue(), 40) << u;
            EXPECT_EQ(qelhop::UValue(item(u, 1105)), 38001000u) << u;
            EXPECT_TRUE(item(u, 1105)->IsModified()) << u;
        }
        summary = page.GetSummaryText();
        s.pressButton(fw::IdCancel);
    });
    sheet.doModal();
    sheet.removePage(&page);
    EXPECT_EQ(wizard.removed, (std::vector<unsigned>{kA, kB}));
    const std::string golden =
        "Two ZentriVantor OUs - Tarvex 1 in IUA and IUB\r\n"
        "\tTX frequency\t: 38001000 kHz\r\n"
        "\tInterleaving\t: Depth 4\r\n"
        "\tModulation\t: 16-state\r\n"
        "\r\n"
        "\tOU1 \r\n"
        "\tMax TX power\t: 10 dBm\r\n"
        "\tTX power\t\t: On\r\n"
        "\r\n"
        "\tOU2 \r\n"
        "\tMax TX power\t: 12 dBm\r\n"
        "\tTX power\t\t: Off\r\n"
        "\r\n";
    EXPECT_EQ(summary, golden);
}

}  // namespace
