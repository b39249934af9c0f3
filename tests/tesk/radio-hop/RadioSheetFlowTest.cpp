// The radio sheets and the single hop sheet against the simulated demo node: which pages open, what
// OK writes (and in which order over the hop), what is refused and what a refusal leaves.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CfgItems/CfgString.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/PerformancePage.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/FactoryReportPage.h"
#include "radio-hop/HopSinglePage.h"
#include "radio-hop/RadioHopSheets.h"
#include "radio-hop/RadioKit.h"
#include "radio-hop/RadioRules.h"
#include "radio-hop/ZentriRadioPage.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ModalWatch.h"
#include "tesk/Shots.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "tesk/radio-hop/NodeChanges.h"

namespace {

constexpr int kRadio = 3;

class RadioSheetFlow : public tesktest::NodeSettingsFlow {
public:
    RadioSheetFlow() : NodeSettingsFlow("demo") {}

protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        prepare(link.node());
        connectNode();
        tesk::installRadioHopSettings();
        link.node().setRights(true);
        if (auto* far = link.node().farNode(1)) far->setRights(true);
        link.node().clearReceived();
    }
    virtual void prepare(sim::SimNode&) {}
    // Opens the radio's settings sheet and runs act while it is shown; act ends it.
    void openRadio(const std::function<void(CCfgPropertySheet&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        OpenUnitSheet(kRadio, 0);
        ASSERT_EQ(watch.count(), 1);
    }
    int openHop(int key, const std::function<void(fw::PropertySheet&)>& act) {
        tesktest::ModalWatch<fw::PropertySheet> watch(
            [&](fw::PropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        OpenUnitSheet(key, 0);
        return watch.count();
    }
    std::string nodeValue(const char* key, int unit) { return link.node().value(key, unit).value_or("<none>"); }
    std::string farValue(const char* key, int unit) {
        return link.node().farNode(1)->value(key, unit).value_or("<none>");
    }
    // The writes of a command head, near ones as "near:<value>", far ones of hop 1 as "far:<value>".
    std::vector<std::string> writes(const std::string& head) {
        std::vector<std::string> out;
        for (const std::string& c : link.node().received()) {
            if (c.rfind(head, 0) == 0) out.push_back("near:" + c.substr(head.size()));
            const std::string far = "k:20,1,1,3," + head;
            if (c.rfind(far, 0) == 0) out.push_back("far:" + c.substr(far.size()));
        }
        return out;
    }
};

TEST_F(RadioSheetFlow, SingleRadioGetsTheRadioPageThenPerformance) {
    openRadio([](CCfgPropertySheet& s) {
        ASSERT_EQ(s.pageCount(), 2);
        EXPECT_NE(dynamic_cast<CZentriOU1BPage1*>(s.page(0)), nullptr);
        EXPECT_NE(dynamic_cast<COrvuSettingPage2*>(s.page(1)), nullptr);
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(RadioSheetFlow, LimitsComeFromTheUnitModelAndAFrequencyChangeIsWritten) {
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->LimitsKnown());
        // The demo radio on a 16x2 bus with 16-state: the model's sixth range.
        EXPECT_EQ(page->FrequencyLow(), 37000000u);
        EXPECT_EQ(page->FrequencyHigh(), 39200000u);
        EXPECT_EQ(page->itemText(CZentriOU1BPage1::kFreqLimits), "37000000...39200000 kHz");
        EXPECT_EQ(page->PowerLow(), 0);
        EXPECT_EQ(page->PowerHigh(), 20);
        // "1KHz" step: any whole kHz in the limits.
        EXPECT_EQ(page->FrequencyStep(), 1u);
        page->setItemText(CZentriOU1BPage1::kTxFreq, "38000123");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(writes("k:6,5,1,100,1,1,1,"), std::vector<std::string>{"near:38000123"});
    EXPECT_EQ(nodeValue("k:6,5,1,100,1,1,0", kRadio), "38000123");
    // Nothing else was changed, so nothing else was written.
    EXPECT_TRUE(writes("k:6,5,1,100,2,2,1,").empty());
}

// Sending a node file whose radio the node refuses: the radio page alone, titled by the send path,
// and OK writes what the user corrected; Cancel sends nothing and tells the send path so.
TEST_F(RadioSheetFlow, NodeFileSendCorrectsTheRadioInASheetOfItsOwn) {
    auto& seam = tesk::nodeOpsSeams().radioSettingsSheet;
    ASSERT_TRUE(seam);
    std::vector<std::string> titles;
    {
        tesktest::ModalWatch<CCfgPropertySheet> correct([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                for (int i = 0; i < s.pageCount(); ++i) titles.push_back(s.page(i)->title());
                auto* page = find<CZentriOU1BPage1>(s);
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(s.windowTitle().toStdString(), "Radio of the file");
                page->setItemText(CZentriOU1BPage1::kTxFreq, "38000456");
                s.pressButton(fw::IdOk);
            });
        });
        EXPECT_TRUE(seam(*app->GetMainFrame(), kRadio, "Radio of the file"));
    }
    EXPECT_EQ(titles, std::vector<std::string>{"Radio"});
    EXPECT_EQ(nodeValue("k:6,5,1,100,1,1,0", kRadio), "38000456");

    link.node().clearReceived();
    tesktest::ModalWatch<CCfgPropertySheet> cancel([](CCfgPropertySheet& s) {
        find<CZentriOU1BPage1>(s)->setItemText(CZentriOU1BPage1::kTxFreq, "38000789");
        s.pressButton(fw::IdCancel);
    });
    EXPECT_FALSE(seam(*app->GetMainFrame(), kRadio, "Radio of the file"));
    EXPECT_TRUE(writes("k:6,5,1,100,1,1,1,").empty());
}

TEST_F(RadioSheetFlow, TypedValuesOutsideTheLimitsAreRefusedAndNothingIsWritten) {
    const struct {
        const char* freq;
        const char* power;
        std::string message;
    } cases[] = {
        {"36000000", "10", radiohop::RhString(169)},
        {"abc", "10", radiohop::RhString(168)},
        {"38000000", "21", "The entered TX power is not within the valid range. This range is [0 dBm...20 dBm]."},
        {"38000000", "x", radiohop::RhString(175)},
    };
    for (const auto& c : cases) {
        ui.answerMessage(fw::IdOk);
        const std::size_t before = ui.messages().size();
        openRadio([&](CCfgPropertySheet& s) {
            auto* page = find<CZentriOU1BPage1>(s);
            ASSERT_NE(page, nullptr);
            page->setItemText(CZentriOU1BPage1::kTxFreq, c.freq);
            page->setItemText(CZentriOU1BPage1::kMaxPower, c.power);
            EXPECT_FALSE(page->onApply());
            s.pressButton(fw::IdCancel);
        });
        ASSERT_EQ(ui.messages().size(), before + 1) << c.freq << "/" << c.power;
        EXPECT_EQ(ui.messages().back().text, c.message);
    }
    EXPECT_TRUE(writes("k:6,5,1,100,1,1,1,").empty());
    EXPECT_TRUE(writes("k:6,5,1,100,2,2,1,").empty());
}

// A setting the node refused to give is no value to check: OK writes the other setting the user
// changed, and nothing of the refused one.
struct UnreadRadioSetting {
    const char* name;
    const char* refused;  // the read the node refuses
    int otherControl;     // the setting the user changes
    const char* otherValue;
    const char* otherWrite;
};

void PrintTo(const UnreadRadioSetting& c, std::ostream* os) { *os << c.name; }

class RadioUnreadSetting : public RadioSheetFlow, public ::testing::WithParamInterface<UnreadRadioSetting> {};

TEST_P(RadioUnreadSetting, OkWritesTheOtherSettingAndNothingOfTheRefusedOne) {
    const UnreadRadioSetting& c = GetParam();
    const std::string kept = nodeValue(c.refused, kRadio);
    link.node().injectFault(c.refused, sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::vector<std::string> said;
    ui.onMessage([&said](const fw::MessageRequest& r) {
        said.push_back(r.text);
        return fw::IdOk;
    });
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        page->setItemText(c.otherControl, c.otherValue);
        s.pressButton(fw::IdOk);
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    link.node().clearFaults();
    EXPECT_GE(failures.count(), 1);
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    EXPECT_EQ(writes(c.otherWrite), std::vector<std::string>{std::string("near:") + c.otherValue});
    const std::string refusedWrite = std::string(c.refused).substr(0, std::string(c.refused).size() - 1) + "1,";
    EXPECT_TRUE(writes(refusedWrite).empty()) << ::testing::PrintToString(writes(refusedWrite));
    EXPECT_EQ(nodeValue(c.refused, kRadio), kept);
}

const UnreadRadioSetting kUnreadRadioSettings[] = {
    {"Frequency", "k:6,5,1,100,1,1,0", CZentriOU1BPage1::kMaxPower, "12", "k:6,5,1,100,2,2,1,"},
    {"Power", "k:6,5,1,100,2,2,0", CZentriOU1BPage1::kTxFreq, "38000123", "k:6,5,1,100,1,1,1,"},
};

INSTANTIATE_TEST_SUITE_P(Refused, RadioUnreadSetting, ::testing::ValuesIn(kUnreadRadioSettings),
                         [](const ::testing::TestParamInfo<UnreadRadioSetting>& i) { return std::string(i.param.name); });

TEST_F(RadioSheetFlow, PowerSpinRefusedAtBothEnds) {
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        page->setItemText(CZentriOU1BPage1::kMaxPower, "20");
        page->PowerSpin()->press(1);
        EXPECT_EQ(page->itemText(CZentriOU1BPage1::kMaxPower), "20");
        page->PowerSpin()->press(-1);
        EXPECT_EQ(page->itemText(CZentriOU1BPage1::kMaxPower), "19");
        page->setItemText(CZentriOU1BPage1::kMaxPower, "0");
        page->PowerSpin()->press(-1);
        EXPECT_EQ(page->itemText(CZentriOU1BPage1::kMaxPower), "0");
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(RadioSheetFlow, PowerThatIsNoNumberIsRefusedWithTheRangeNotReplaced) {
    ui.answerMessage(fw::IdOk);
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        page->setItemText(CZentriOU1BPage1::kMaxPower, "x");
        page->OnModulationChange();
        EXPECT_EQ(page->itemText(CZentriOU1BPage1::kMaxPower), "x");
        page->setItemText(CZentriOU1BPage1::kMaxPower, "45");
        page->OnModulationChange();
        EXPECT_EQ(page->itemText(CZentriOU1BPage1::kMaxPower), "20");
        s.pressButton(fw::IdCancel);
    });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "The entered TX power is not within the valid range. This range is [0 dBm...20 dBm].");
}

TEST_F(RadioSheetFlow, SixteenStateOnANarrowBusIsTakenBackAndHidesInterleave) {
    // Bus 1 of the indoor unit at 4x2 Mbit/s.
    link.node().setValue("k:6,5,1,200,1,0", "2", 1);
    link.node().setValue("k:6,5,1,200,1,0", "2");
    ui.answerMessage(fw::IdOk);
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->SixteenStateAllowed());
        EXPECT_EQ(page->control<QComboBox>(CZentriOU1BPage1::kModulation)->currentIndex(), 0);
        EXPECT_FALSE(page->control<QWidget>(CZentriOU1BPage1::kInterleave)->isHidden());
        s.pressButton(fw::IdCancel);
    });
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().front().text, radiohop::RhString(61468));
}

TEST_F(RadioSheetFlow, WarmResetFollowsOnlyAModulationWriteThatDiffersFromTheCurrent) {
    // Unchanged modulation: no reset.
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->control<QWidget>(CZentriOU1BPage1::kInterleave)->isHidden());
        page->setItemText(CZentriOU1BPage1::kMaxPower, "15");
        s.pressButton(fw::IdOk);
    });
    EXPECT_TRUE(sent("m:6,5,1,100,5,2").empty());
    EXPECT_EQ(nodeValue("k:6,5,1,100,2,2,0", kRadio), "15");
    // 4-state while the radio runs 16-state: the question, the write, then the warm reset.
    link.node().clearReceived();
    ui.answerMessage(fw::IdYes);
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CZentriOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        page->control<QComboBox>(CZentriOU1BPage1::kModulation)->setCurrentIndex(0);
        page->OnModulationChange();
        // "Depth 4" gives way to the interleave choice again.
        EXPECT_FALSE(page->control<QWidget>(CZentriOU1BPage1::kInterleave)->isHidden());
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(writes("k:6,5,1,100,5,1,"), std::vector<std::string>{"near:0"});
    EXPECT_EQ(sent("m:6,5,1,100,5,2").size(), 1u);
    EXPECT_EQ(ui.messages().back().text.rfind("Data transmission may be interrupted", 0), 0u);
}

TEST_F(RadioSheetFlow, FactoryReportShowsAThousandCharacters) {
    const std::string report(1000, 'R');
    link.node().setValue("m:6,5,1,100,3,3,0", report, kRadio);
    CPrgs runner(true);
    CPrgsCfgActor actor;
    actor.m_pModel = app->GetModel();
    actor.m_pLink = app->GetCommCore();
    runner.SetActor(&actor);
    CKAPUFactoryRep page(kRadio, "ZentriVantor", &runner, &actor);
    CCfgPropertySheet sheet;
    sheet.addPage(&page);
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            auto* edit = page.control<QPlainTextEdit>(CKAPUFactoryRep::kReport);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->toPlainText().toStdString(), report);
            EXPECT_TRUE(edit->isReadOnly());
            s.pressButton(fw::IdOk);
        });
    });
    sheet.doModal();
    sheet.removePage(&page);
    EXPECT_EQ(watch.count(), 1);
    // Never written.
    EXPECT_TRUE(sent("m:6,5,1,100,3,3,1").empty());
}

TEST_F(RadioSheetFlow, FactoryReportOfflineShowsTheDefaultAndAsksNothing) {
    struct Offline : tesk::CfgPageEnvironment {
        int ConnectionState() override { return 1; }
    } offline;
    tesk::setCfgPageEnvironment(&offline);
    link.node().setValue("m:6,5,1,100,3,3,0", "Tested 2026", kRadio);
    CPrgs runner(true);
    CPrgsCfgActor actor;
    actor.m_pModel = app->GetModel();
    actor.m_pLink = app->GetCommCore();
    runner.SetActor(&actor);
    CKAPUFactoryRep page(kRadio, "ZentriVantor", &runner, &actor);
    CCfgPropertySheet sheet;
    sheet.addPage(&page);
    std::string shown;
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        shown = page.control<QPlainTextEdit>(CKAPUFactoryRep::kReport)->toPlainText().toStdString();
        s.pressButton(fw::IdOk);
    });
    sheet.doModal();
    sheet.removePage(&page);
    tesk::setCfgPageEnvironment(nullptr);
    EXPECT_EQ(shown, "No report available");
    EXPECT_TRUE(sent("m:6,5,1,100,3,3").empty());
}

TEST_F(RadioSheetFlow, SingleHopGetsItsPageAndShowsTheEndWhoseTxIsAbove) {
    const int shown = openHop(kHop1, [&](fw::PropertySheet& s) {
        ASSERT_EQ(s.pageCount(), 1);
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->Bound());
        // Near TX 38000000 below its RX 39010000: the far end's pair is shown.
        EXPECT_FALSE(page->NearShown());
        EXPECT_EQ(page->itemText(CHopPageZentriSingleSetting::kTxFreq), "39010000");
        EXPECT_EQ(page->itemText(CHopPageZentriSingleSetting::kRxFreq), "38000000");
        EXPECT_EQ(page->FrequencyLow(), 37000000u);
        EXPECT_EQ(page->FrequencyHigh(), 39200000u);
        // The far power spin stops at the top of the far radio's range.
        auto* spin = page->control<radiohop::RhSpin>(CHopPageZentriSingleSetting::kFarSpin);
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(page->itemText(CHopPageZentriSingleSetting::kFarPower), "20");
        spin->press(1);
        EXPECT_EQ(page->itemText(CHopPageZentriSingleSetting::kFarPower), "20");
        spin->press(-1);
        EXPECT_EQ(page->itemText(CHopPageZentriSingleSetting::kFarPower), "19");
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(shown, 1);
    // Hop 0 never opens a sheet; hop 2 (second family) has no page here.
    EXPECT_EQ(openHop(kHopBase, [](fw::PropertySheet& s) { s.pressButton(fw::IdCancel); }), 0);
}

TEST_F(RadioSheetFlow, SingleHopFrequencyGoesFarEndFirstAndTheOtherEndFollows) {
    ui.answerMessage(fw::IdYes);  // "This will interrupt any payload over the hop."
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        page->setItemText(CHopPageZentriSingleSetting::kTxFreq, "39012000");
        page->setItemText(CHopPageZentriSingleSetting::kFarPower, "12");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(writes("k:6,5,1,100,1,1,1,"), (std::vector<std::string>{"far:39012000", "near:38002000"}));
    EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", kRadio), "39012000");
    EXPECT_EQ(nodeValue("k:6,5,1,100,1,1,0", kRadio), "38002000");
    // The individual setting goes with the sheet's list after the actor.
    EXPECT_EQ(farValue("k:6,5,1,100,2,2,0", kRadio), "12");
}

TEST_F(RadioSheetFlow, SingleHopFarRefusalLeavesTheNearEndAndNamesIt) {
    link.node().farNode(1)->injectFault("k:6,5,1,100,1,1,1,", sim::Fault::RefuseFunctional);
    ui.answerMessage(fw::IdYes);
    std::vector<std::string> shownTexts;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.GetRowCount(); ++i)
            shownTexts.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + "|" +
                                 d.List()->topLevelItem(i)->text(1).toStdString());
        d.endDialog(fw::IdOk);
    });
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        page->setItemText(CHopPageZentriSingleSetting::kTxFreq, "39012000");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(writes("k:6,5,1,100,1,1,1,"), std::vector<std::string>{"far:39012000"});
    EXPECT_EQ(nodeValue("k:6,5,1,100,1,1,0", kRadio), "38000000");
    EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", kRadio), "39010000");
    EXPECT_EQ(result.count(), 1);
    // The refused item and the radio it belongs to.
    EXPECT_EQ(shownTexts, std::vector<std::string>{"TX- frequency|Far-end"});
}

// The far end takes a hop setting and the near end refuses it: the near item keeps its mark (it is
// still unsent), and OK's item list does not write it a second time on its own, outside the hop's order.
struct NearRefusal {
    const char* name;
    const char* write;  // the near end's write command head
    unsigned item;
    std::function<void(CHopPageZentriSingleSetting&)> edit;
};

void PrintTo(const NearRefusal& c, std::ostream* os) { *os << c.name; }

class SingleHopNearRefusal : public RadioSheetFlow, public ::testing::WithParamInterface<NearRefusal> {};

TEST_P(SingleHopNearRefusal, KeepsTheNearEditMarkedAndWritesItOnce) {
    const NearRefusal& c = GetParam();
    link.node().injectFault(c.write, sim::Fault::RefuseFunctional);
    ui.answerMessage(fw::IdYes);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        c.edit(*page);
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(result.count(), 1);
    const std::vector<std::string> sent = writes(c.write);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().rfind("far:", 0), 0u);
    int nearWrites = 0;
    for (const std::string& w : sent) nearWrites += w.rfind("near:", 0) == 0;
    EXPECT_EQ(nearWrites, 1);
    CCfgObject* nearItem = app->GetNodePtr()->SeekCfgObject(kRadio, c.item, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(nearItem, nullptr);
    EXPECT_TRUE(nearItem->IsModified());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SingleHopNearRefusal,
    ::testing::Values(
        NearRefusal{"Frequency", "k:6,5,1,100,1,1,1,", 1105,
                    [](CHopPageZentriSingleSetting& p) {
                        p.setItemText(CHopPageZentriSingleSetting::kTxFreq, "39012000");
                    }},
        NearRefusal{"Interleave", "k:6,5,1,100,4,1,", 1110,
                    [](CHopPageZentriSingleSetting& p) {
                        auto* c = p.control<QComboBox>(CHopPageZentriSingleSetting::kInterleave);
                        ASSERT_NE(c, nullptr);
                        c->setCurrentIndex(c->currentIndex() == 0 ? 1 : 0);
                    }}),
    [](const ::testing::TestParamInfo<NearRefusal>& i) { return std::string(i.param.name); });

// A frequency change one end refused, or the far end took without its answer coming back: the ends end
// up on the frequencies of the change, agreeing, at once or by OK on the hop page opened anew with
// nothing else changed; never the far end moved a second time from the unsent value, put on the near
// end's frequency, or left alone on the new one.
struct FaultAt {
    bool far;  // the far node's fault (else the near node's, which carries the far commands too)
    const char* pattern;
    sim::Fault fault;
    int after;
};

struct RetriedFrequency {
    const char* name;
    std::vector<FaultAt> faults;  // while the first OK runs
    int failureLists;             // shown by the first OK
    bool askedAgain;              // the reopened page shows the unsent frequency and asks before interrupting
};

void PrintTo(const RetriedFrequency& c, std::ostream* os) { *os << c.name; }

class SingleHopRetriedFrequency : public RadioSheetFlow, public ::testing::WithParamInterface<RetriedFrequency> {};

TEST_P(SingleHopRetriedFrequency, LeavesBothEndsOnTheChange) {
    const RetriedFrequency& c = GetParam();
    for (const FaultAt& f : c.faults)
        (f.far ? *link.node().farNode(1) : link.node()).injectFault(f.pattern, f.fault, -1, 0, f.after);
    ui.answerMessage(fw::IdYes);
    tesktest::ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        page->setItemText(CHopPageZentriSingleSetting::kTxFreq, "39012000");
        s.pressButton(fw::IdOk);
    });
    ASSERT_EQ(result.count(), c.failureLists);
    link.node().clearFaults();
    link.node().farNode(1)->clearFaults();
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->itemText(CHopPageZentriSingleSetting::kTxFreq), "39012000");
        if (c.askedAgain) ui.answerMessage(fw::IdYes);
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(result.count(), c.failureLists) << "the second OK failed";
    EXPECT_EQ(nodeValue("k:6,5,1,100,1,1,0", kRadio), "38002000");
    EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", kRadio), "39012000");
    EXPECT_EQ(nodeValue("k:6,5,1,100,1,2,0", kRadio), "39010000");
    EXPECT_EQ(farValue("k:6,5,1,100,1,2,0", kRadio), "38000000");
    CCfgObject* nearTx = app->GetNodePtr()->SeekCfgObject(kRadio, 1105, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(nearTx, nullptr);
    EXPECT_FALSE(nearTx->IsModified()) << "the node has it";
}

constexpr const char* kTxWrite = "k:6,5,1,100,1,1,1,";

INSTANTIATE_TEST_SUITE_P(
    Ends, SingleHopRetriedFrequency,
    ::testing::Values(
        RetriedFrequency{"FarRefused", {{true, kTxWrite, sim::Fault::RefuseFunctional, 0}}, 1, true},
        RetriedFrequency{"NearRefused", {{false, kTxWrite, sim::Fault::RefuseFunctional, 0}}, 1, false},
        // Read back, the far end holds it: the near end follows in the same run.
        RetriedFrequency{"FarUnanswered", {{true, kTxWrite, sim::Fault::AnswerLost, 0}}, 0, false},
        // Not even read back (the page's read and the run's read before the write pass): the next OK
        // reads it and follows.
        RetriedFrequency{"FarUnansweredNotReadBack",
                         {{true, kTxWrite, sim::Fault::AnswerLost, 0},
                          {false, "k:20,1,1,3,k:6,5,1,100,1,1,0", sim::Fault::RefuseFunctional, 2}},
                         1,
                         true}),
    [](const ::testing::TestParamInfo<RetriedFrequency>& i) { return std::string(i.param.name); });

// The ends disagree once the frequency moves, so the hop stays down; the user cancels the run. Whether
// the Cancel lands before the frequency went out or in the wait for the hop, nothing goes out after it:
// never the near end's frequency without the far end's, and no base OK.
TEST_F(RadioSheetFlow, ACancelledHopRunSendsNothingMore) {
    link.node().setValue("hop.1.pairs", "3:3");
    link.node().setValue("hop.1.txdiff", "0");
    ui.answerMessage(fw::IdYes);
    tesktest::ModalWatch<CPrgsDlg> cancel([](CPrgsDlg& d) {
        if (d.windowTitle() == QStringLiteral("Setting hop parameters...")) d.CancelButton()->click();
    });
    // A frequency the Cancel kept from the node is listed.
    tesktest::ModalWatch<CPrgsResultDlg> listed([](CPrgsResultDlg& d) { d.reject(); });
    CHopPageZentriSingleSetting* page = nullptr;
    bool done = true;
    openHop(kHop1, [&](fw::PropertySheet& s) {
        page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        page->setItemText(CHopPageZentriSingleSetting::kTxFreq, "39012000");
        page->setItemText(CHopPageZentriSingleSetting::kNearPower, "11");
        s.pressButton(fw::IdOk);
        done = page->IsDone();
    });
    EXPECT_GE(cancel.count(), 1);
    EXPECT_FALSE(done);
    const auto frequency = writes("k:6,5,1,100,1,1,1,");
    if (!frequency.empty()) {
        EXPECT_EQ(frequency, (std::vector<std::string>{"far:39012000", "near:38002000"}));
    }
    // No base OK: the changed maximum TX power was not sent.
    EXPECT_TRUE(writes("k:6,5,1,100,2,2,1,").empty());
    EXPECT_EQ(nodeValue("k:6,5,1,100,2,2,0", kRadio), "20");
}

// The near radio's shared settings the node refused to give as the hop page opens hold the program's
// starting values, not the node's: with nothing changed, OK must leave every shared setting of both
// ends as the nodes hold them (values unlike the starting ones, so a starting value written shows).
TEST_F(RadioSheetFlow, SingleHopNearSettingsNotReadAreGivenToNoEnd) {
    const char* keys[] = {"k:6,5,1,100,3,1,0", "k:6,5,1,100,6,0", "k:6,5,1,100,4,0", "k:6,5,1,100,1,1,0",
                          "k:6,5,1,100,1,2,0"};
    for (sim::SimNode* n : {&link.node(), link.node().farNode(1)}) {
        n->setValue("k:6,5,1,100,3,1,0", "1", kRadio);  // ALCQ, the starting value is Off
        n->setValue("k:6,5,1,100,6,0", "2", kRadio);    // scrambler, the starting value is the first entry
        n->setValue("k:6,5,1,100,4,0", "2", kRadio);    // interleaving depth 2, the starting value is Off
    }
    std::vector<std::string> before;
    for (const char* key : keys) before.push_back(nodeValue(key, kRadio) + "|" + farValue(key, kRadio));
    for (const char* key : {"k:6,5,1,100,3,1,0", "k:6,5,1,100,6,0", "k:6,5,1,100,4,0"})
        link.node().injectFault(key, sim::Fault::RefuseFunctional);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    openHop(kHop1, [&](fw::PropertySheet& s) {
        ASSERT_NE(dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0)), nullptr);
        CCfgObject* nearAlcq = app->GetNodePtr()->SeekCfgObject(kRadio, 1108, CFG_NO_PARAM, CFG_NO_PARAM);
        ASSERT_NE(nearAlcq, nullptr);
        EXPECT_TRUE(nearAlcq->HoldsNoNodeValue());
        s.pressButton(fw::IdOk);
    });
    std::vector<std::string> after;
    for (const char* key : keys) after.push_back(nodeValue(key, kRadio) + "|" + farValue(key, kRadio));
    EXPECT_EQ(after, before);
    for (const char* head : {"k:6,5,1,100,3,1,1,", "k:6,5,1,100,6,1,", "k:6,5,1,100,4,1,"})
        EXPECT_TRUE(writes(head).empty()) << head;
}

// What an edit shows: its text, or the placeholder that stands for a value not read.
std::string Shown(fw::PropertyPage& page, int id) {
    auto* edit = page.control<QLineEdit>(id);
    if (!edit) return "<none>";
    return (edit->text().isEmpty() ? edit->placeholderText() : edit->text()).toStdString();
}

// One end's frequency read is refused as the hop page opens. The refused TX frequency is no value:
// moving the other end by a step computed from it would break the hop, so a frequency change is
// refused with a message naming what must be read first, and no frequency reaches either node. The
// refused end shows not read; a refused RX frequency only leaves the end shown decided by the other end.
struct UnreadEnd {
    const char* name;
    bool far;          // the refusal is the far radio's
    const char* read;  // the refused read
    bool refused;      // a frequency change is refused
    const char* txShown;
    const char* rxShown;
};

void PrintTo(const UnreadEnd& c, std::ostream* os) { *os << c.name; }

class SingleHopUnreadEnd : public RadioSheetFlow, public ::testing::WithParamInterface<UnreadEnd> {};

TEST_P(SingleHopUnreadEnd, NoFrequencyIsMovedByAStepFromAValueNeverRead) {
    const UnreadEnd& c = GetParam();
    (c.far ? *link.node().farNode(1) : link.node()).injectFault(c.read, sim::Fault::RefuseFunctional, -1);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    bool closed = false;
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        // The far end's TX is above its RX, so the far end is shown whichever near read failed.
        EXPECT_FALSE(page->NearShown());
        EXPECT_EQ(Shown(*page, CHopPageZentriSingleSetting::kTxFreq), c.txShown);
        EXPECT_EQ(Shown(*page, CHopPageZentriSingleSetting::kRxFreq), c.rxShown);
        // The end not shown says its frequency was not read.
        const std::string limits = page->itemText(CHopPageZentriSingleSetting::kFreqLimits);
        EXPECT_EQ(limits.find("near-end TX frequency not read") != std::string::npos,
                  std::string(c.name) == "NearTx")
            << limits;
        tesktest::shoot(s, (std::string("hop-unread-") + c.name + ".png").c_str());
        page->setItemText(CHopPageZentriSingleSetting::kTxFreq, "39012000");
        s.pressButton(fw::IdOk);
        closed = !s.isVisible();
        if (!closed) s.pressButton(fw::IdCancel);
    });
    if (c.refused) {
        EXPECT_FALSE(closed);
        EXPECT_TRUE(writes("k:6,5,1,100,1,1,1,").empty());
        bool named = false;
        for (const auto& m : ui.messages())
            named |= m.text.find("TX frequency was not read") != std::string::npos;
        EXPECT_TRUE(named);
    } else {
        EXPECT_EQ(writes("k:6,5,1,100,1,1,1,"), (std::vector<std::string>{"far:39012000", "near:38002000"}));
    }
    EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", kRadio), c.refused ? "39010000" : "39012000");
    EXPECT_EQ(nodeValue("k:6,5,1,100,1,1,0", kRadio), c.refused ? "38000000" : "38002000");
}

INSTANTIATE_TEST_SUITE_P(
    Reads, SingleHopUnreadEnd,
    ::testing::Values(UnreadEnd{"FarTx", true, "k:6,5,1,100,1,1,0", true, "Not read", "38000000"},
                      UnreadEnd{"NearTx", false, "k:6,5,1,100,1,1,0", true, "39010000", "38000000"},
                      UnreadEnd{"NearRx", false, "k:6,5,1,100,1,2,0", false, "39010000", "38000000"},
                      UnreadEnd{"FarRx", true, "k:6,5,1,100,1,2,0", false, "39010000", "Not read"}),
    [](const ::testing::TestParamInfo<UnreadEnd>& i) { return std::string(i.param.name); });

// The two ends of the hop hold different values of a shared setting the user did not edit, and the user
// changes only the near set point, or that setting itself. OK sets the ends alike only for an edit or
// when the user agrees to a question naming the setting; No sends the set point alone. A setting this
// hop never sets alike unedited asks nothing. The node's whole state after OK, near and far, is the
// state before with only what the user changed or agreed to.
struct SingleLevelling {
    const char* name;
    const char* key;  // the setting's read key on each radio
    const char* nearHolds;
    const char* farHolds;
    const char* named;   // how the question names it; "" when nothing is asked
    int combo;           // 0: the user edits the near set point; else the setting's combo the user sets
    const char* choose;  // the entry the user picks there
    const char* setTo;   // what both ends then hold
    bool yes;
};

void PrintTo(const SingleLevelling& c, std::ostream* os) { *os << c.name; }

class SingleHopLevelling : public RadioSheetFlow, public ::testing::WithParamInterface<SingleLevelling> {};

TEST_P(SingleHopLevelling, EndsThatDisagreeAreSetAlikeOnlyWhenEditedOrAgreed) {
    const SingleLevelling& c = GetParam();
    constexpr const char* kSetPoint = "k:6,5,1,100,3,2,0";
    sim::SimNode& far = *link.node().farNode(1);
    link.node().setValue(c.key, c.nearHolds, kRadio);
    far.setValue(c.key, c.farHolds, kRadio);
    tesktest::MakeFarCapacity(far);
    tesktest::NodeValues expectedNear = link.node().allValues();
    tesktest::NodeValues expectedFar = far.allValues();
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return int(c.yes ? fw::IdYes : fw::IdNo);
    });
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    bool closed = false;
    ASSERT_EQ(openHop(kHop1,
                      [&](fw::PropertySheet& s) {
                          auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
                          ASSERT_NE(page, nullptr);
                          if (c.combo) {
                              auto* box = page->control<QComboBox>(c.combo);
                              ASSERT_NE(box, nullptr);
                              ASSERT_TRUE(box->isVisibleTo(page) && box->isEnabled());
                              const int entry = box->findText(QString::fromUtf8(c.choose));
                              ASSERT_GE(entry, 0) << c.choose;
                              box->setCurrentIndex(entry);
                          } else {
                              page->setItemText(CHopPageZentriSingleSetting::kNearSetPoint, "34");
                          }
                          s.pressButton(fw::IdOk);
                          closed = !s.isVisible();
                          if (!closed) s.pressButton(fw::IdCancel);
                      }),
              1);
    EXPECT_TRUE(closed);
    bool named = false;
    for (const std::string& text : asked) named |= *c.named && text.find(c.named) != std::string::npos;
    EXPECT_EQ(named, *c.named && !c.combo) << (asked.empty() ? "nothing asked" : asked.back());
    // Only a setting that cuts the payload while it changes makes the question say the hop may be interrupted.
    const bool cuts = std::string(c.named) == "modulation" || std::string(c.named) == "interleaving";
    for (const std::string& text : asked)
        if (text.find("set them alike") != std::string::npos)
            EXPECT_EQ(text.find("interrupt") != std::string::npos, cuts) << text;
    if (c.combo) {
        expectedNear[{kRadio, c.key}] = c.setTo;
        expectedFar[{kRadio, c.key}] = c.setTo;
    } else {
        expectedNear[{kRadio, kSetPoint}] = "34";
        if (c.yes && *c.named) expectedFar[{kRadio, c.key}] = c.nearHolds;
    }
    EXPECT_EQ(tesktest::Changes(expectedNear, link.node().allValues()), std::vector<std::string>{});
    EXPECT_EQ(tesktest::Changes(expectedFar, far.allValues()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SingleHopLevelling,
    ::testing::Values(
        SingleLevelling{"AlcqYes", "k:6,5,1,100,3,1,0", "1", "0", "ALCQ/ATPC", 0, "", "", true},
        SingleLevelling{"AlcqNo", "k:6,5,1,100,3,1,0", "1", "0", "ALCQ/ATPC", 0, "", "", false},
        SingleLevelling{"AlcqEdited", "k:6,5,1,100,3,1,0", "1", "0", "ALCQ/ATPC",
                        CHopPageZentriSingleSetting::kAutoPower, "Off", "0", false},
        SingleLevelling{"ScramblerYes", "k:6,5,1,100,6,0", "2", "1", "scrambler", 0, "", "", true},
        SingleLevelling{"ScramblerNo", "k:6,5,1,100,6,0", "2", "1", "scrambler", 0, "", "", false},
        SingleLevelling{"ScramblerEdited", "k:6,5,1,100,6,0", "2", "1", "scrambler",
                        CHopPageZentriSingleSetting::kScrambler, "1", "1", false},
        SingleLevelling{"InterleavingUnedited", "k:6,5,1,100,4,0", "4", "2", "", 0, "", "", true},
        SingleLevelling{"ModulationUnedited", "k:6,5,1,100,5,0", "1", "0", "", 0, "", "", true}),
    [](const ::testing::TestParamInfo<SingleLevelling>& i) { return std::string(i.param.name); });

// The demo's far radio is a 38 GHz radio: the hop page shows the limits it gives for itself, its
// band's, not a span over every band.
TEST_F(RadioSheetFlow, TheHopPageShowsTheFarRadiosOwnFrequencyLimits) {
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->NearShown());
        const std::string text = page->itemText(CHopPageZentriSingleSetting::kFreqLimits);
        unsigned long low = 0, high = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%lu...%lu kHz", &low, &high), 2) << text;
        EXPECT_GE(low, 37000000ul) << text;
        EXPECT_LE(high, 39438000ul) << text;
        EXPECT_LE(low, 39010000ul) << text;
        EXPECT_GE(high, 39010000ul) << text;
        s.pressButton(fw::IdCancel);
    });
}

// The far radio (the end the hop page shows) gives no model ranges and unreadable range texts.
class NoFarLimits : public RadioSheetFlow {
    void prepare(sim::SimNode& n) override {
        sim::SimNode& far = *n.farNode(1);
        far.setValue("k:6,5,1,100,1,1,2", "0,0,0,0,0,0,0,0,0,0,0,0", kRadio);
        far.setValue("k:6,5,1,100,2,4", "0,0,0,0,0,0,0,0,0,0,0,0", kRadio);
        far.setValue("m:6,5,1,100,1,1,1", "unknown", kRadio);
        far.setValue("m:6,5,1,100,2,2,1", "unknown", kRadio);
    }
};

TEST_F(NoFarLimits, LimitsTheNodeCannotGiveLeaveTheHopPageUsable) {
    ui.answerMessage(fw::IdYes);
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->LimitsUnknown());
        EXPECT_EQ(page->itemText(CHopPageZentriSingleSetting::kFreqLimits), "Limits unknown");
        EXPECT_EQ(page->FarPowerLow(), -326);
        EXPECT_EQ(page->FarPowerHigh(), 326);
        // A later activation keeps them: no 0..0 that refuses every value.
        page->onSetActive();
        EXPECT_EQ(page->FarPowerLow(), -326);
        EXPECT_EQ(page->FarPowerHigh(), 326);
        page->setItemText(CHopPageZentriSingleSetting::kTxFreq, "39012000");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(writes("k:6,5,1,100,1,1,1,"), (std::vector<std::string>{"far:39012000", "near:38002000"}));
}

// The far radio gives no model ranges, only its own range text (in tenths, as radios answer it).
class FarRangeFromText : public RadioSheetFlow {
    void prepare(sim::SimNode& n) override {
        n.farNode(1)->setValue("k:6,5,1,100,2,4", "0,0,0,0,0,0,0,0,0,0,0,0", kRadio);
    }
};

TEST_F(FarRangeFromText, TheFarRadiosOwnLimitsRefuseAPowerBeforeAnythingIsSent) {
    ui.answerMessage(fw::IdOk);  // the range message
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->FarPowerLow(), -10);
        EXPECT_EQ(page->FarPowerHigh(), 30);
        EXPECT_EQ(page->itemText(CHopPageZentriSingleSetting::kFarLimits), "-10 dBm...30 dBm");
        page->setItemText(CHopPageZentriSingleSetting::kFarPower, "99");
        EXPECT_FALSE(page->onApply());
        s.pressButton(fw::IdCancel);
    });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "The entered TX power is not within the valid range. This range is [-10 dBm...30 dBm].");
    EXPECT_TRUE(writes("k:6,5,1,100,2,2,1,").empty());
    EXPECT_EQ(farValue("k:6,5,1,100,2,2,0", kRadio), "20");
}

// One end's maximum TX power read is refused as the hop page opens: the power shows not read and holds
// no OK. The set point the user changed goes to its end; no power reaches either end.
struct UnreadHopPower {
    const char* name;
    bool far;  // the far radio refuses its power read
};

void PrintTo(const UnreadHopPower& c, std::ostream* os) { *os << c.name; }

class SingleHopUnreadPower : public RadioSheetFlow, public ::testing::WithParamInterface<UnreadHopPower> {};

TEST_P(SingleHopUnreadPower, OkSendsTheSetPointAndNoPower) {
    const UnreadHopPower& c = GetParam();
    const char* const power = "k:6,5,1,100,2,2,0";
    const char* const setPoint = "k:6,5,1,100,3,2,0";
    for (sim::SimNode* n : {&link.node(), link.node().farNode(1)}) {
        n->setValue(power, n == &link.node() ? "14" : "17", kRadio);
        n->setValue(setPoint, n == &link.node() ? "31" : "33", kRadio);
    }
    (c.far ? *link.node().farNode(1) : link.node()).injectFault(power, sim::Fault::RefuseFunctional, -1);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::vector<std::string> said;
    answerYesNoting(said);
    bool closed = false;
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Shown(*page, c.far ? CHopPageZentriSingleSetting::kFarPower : CHopPageZentriSingleSetting::kNearPower),
                  "Not read");
        page->setItemText(c.far ? CHopPageZentriSingleSetting::kNearSetPoint : CHopPageZentriSingleSetting::kFarSetPoint,
                          "25");
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
        closed = !s.isVisible();
        if (!closed) s.pressButton(fw::IdCancel);
    });
    link.node().clearFaults();
    link.node().farNode(1)->clearFaults();
    EXPECT_TRUE(closed);
    EXPECT_GE(failures.count(), 1);
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    EXPECT_EQ(writes("k:6,5,1,100,3,2,1,"), std::vector<std::string>{c.far ? "near:25" : "far:25"});
    EXPECT_TRUE(writes("k:6,5,1,100,2,2,1,").empty()) << ::testing::PrintToString(writes("k:6,5,1,100,2,2,1,"));
    EXPECT_EQ(nodeValue(power, kRadio), "14");
    EXPECT_EQ(farValue(power, kRadio), "17");
    EXPECT_EQ(nodeValue(setPoint, kRadio), c.far ? "25" : "31");
    EXPECT_EQ(farValue(setPoint, kRadio), c.far ? "33" : "25");
}

INSTANTIATE_TEST_SUITE_P(Reads, SingleHopUnreadPower,
                         ::testing::Values(UnreadHopPower{"Near", false}, UnreadHopPower{"Far", true}),
                         [](const ::testing::TestParamInfo<UnreadHopPower>& i) { return std::string(i.param.name); });

// A read the radio's pages depend on that the node refuses opens no sheet, and the user hears the
// node's reason, not that the node does not answer.
TEST_F(RadioSheetFlow, ARefusedReadBeforeTheSheetSaysTheNodesReason) {
    const struct {
        const char* command;
        sim::Fault fault;
        const char* said;
    } rows[] = {
        {"k:6,5,72,200,3", sim::Fault::RefuseFunctional,
         "The radio's protection method could not be read.\nThe node refused it: functional error."},
        {"k:7,200,1", sim::Fault::RefuseIllegal,
         "The node's status could not be read.\nThe node refused it: illegal command."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        link.node().injectFault(row.command, row.fault);
        std::vector<std::string> said;
        ui.onMessage([&said](const fw::MessageRequest& r) {
            said.push_back(r.text);
            return int(fw::IdOk);
        });
        tesktest::ModalWatch<CCfgPropertySheet> watch([](CCfgPropertySheet& s) { s.pressButton(fw::IdCancel); });
        OpenUnitSheet(kRadio, 0);
        EXPECT_EQ(watch.count(), 0);
        EXPECT_EQ(said, std::vector<std::string>{row.said});
        link.node().clearFaults();
    }
}

}  // namespace

namespace {
// A change of two hop settings and the near radio's maximum TX power: the interleaving is made at both
// ends, and then the hop is not seen up again (its status refused or unanswered, or the user cancels the
// wait for it), so the scrambler never went to either end. The failure list names the scrambler as not
// sent, with why, and it stays unsent; the interleaving is the node's at both ends. After a Cancel the
// power is not sent either, and is named so. Before, the list named only the status read (after a Cancel
// nothing), and the user took the rest for sent.
struct HopEndsEarly {
    const char* name;
    sim::Fault fault;  // of the hop status read after the first setting
    bool cancel;       // the user cancels the wait for the hop
    const char* reason;
};

void PrintTo(const HopEndsEarly& c, std::ostream* os) { *os << c.name; }

class SingleHopEndsEarly : public RadioSheetFlow, public ::testing::WithParamInterface<HopEndsEarly> {};

TEST_P(SingleHopEndsEarly, NamesTheSettingsItNeverSent) {
    const HopEndsEarly& c = GetParam();
    constexpr const char* kStatus = "k:20,0,1";
    constexpr const char* kInterleave = "k:6,5,1,100,4,0";
    constexpr const char* kScrambler = "k:6,5,1,100,6,0";
    link.node().injectFault(kStatus, c.fault);
    ui.answerMessage(fw::IdYes);
    std::vector<std::string> rows;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.GetRowCount(); ++i)
            rows.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + "|" +
                           d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    });
    // Cancel once the wait for the hop has begun.
    tesktest::ModalWatch<CPrgsDlg> cancel([&](CPrgsDlg& d) {
        if (!c.cancel || d.windowTitle() != QStringLiteral("Setting hop parameters...")) return;
        auto* poll = new QTimer(&d);
        QObject::connect(poll, &QTimer::timeout, &d, [&d, this, kStatus] {
            const std::vector<std::string> sent = link.node().received();
            if (std::find(sent.begin(), sent.end(), kStatus) != sent.end() && d.CancelButton()->isEnabled())
                d.CancelButton()->click();
        });
        poll->start(1);
    });
    const std::string interleaveBefore = nodeValue(kInterleave, kRadio);
    const std::string scramblerBefore = nodeValue(kScrambler, kRadio);
    ASSERT_EQ(farValue(kScrambler, kRadio), scramblerBefore);
    openHop(kHop1, [&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriSingleSetting*>(s.page(0));
        ASSERT_NE(page, nullptr);
        for (int id : {CHopPageZentriSingleSetting::kInterleave, CHopPageZentriSingleSetting::kScrambler}) {
            auto* box = page->control<QComboBox>(id);
            ASSERT_NE(box, nullptr);
            box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
        }
        page->setItemText(CHopPageZentriSingleSetting::kNearPower, "11");
        s.pressButton(fw::IdOk);
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    bool powerNamed = false;
    for (const std::string& row : rows)
        powerNamed |= row.rfind("Maximum TX-power", 0) == 0 && row.find("|not sent: the hop change was stopped") != std::string::npos;
    EXPECT_EQ(powerNamed, c.cancel) << ::testing::PrintToString(rows);
    if (c.fault == sim::Fault::RefuseFunctional) EXPECT_EQ(nodeValue("k:6,5,1,100,2,2,0", kRadio), "11");
    if (c.cancel) EXPECT_EQ(nodeValue("k:6,5,1,100,2,2,0", kRadio), "20");
    EXPECT_NE(nodeValue(kInterleave, kRadio), interleaveBefore);
    EXPECT_EQ(farValue(kInterleave, kRadio), nodeValue(kInterleave, kRadio));
    EXPECT_EQ(nodeValue(kScrambler, kRadio), scramblerBefore);
    EXPECT_EQ(farValue(kScrambler, kRadio), scramblerBefore);
    bool named = false;
    for (const std::string& row : rows)
        named |= row.rfind("Scrambler|not sent", 0) == 0 && row.find(c.reason) != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(rows);
    CCfgObject* nearScrambler = app->GetNodePtr()->SeekCfgObject(kRadio, 1564, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(nearScrambler, nullptr);
    EXPECT_TRUE(nearScrambler->IsModified());
}

INSTANTIATE_TEST_SUITE_P(
    Wait, SingleHopEndsEarly,
    ::testing::Values(HopEndsEarly{"StatusRefused", sim::Fault::RefuseFunctional, false, "ended at the failure"},
                      HopEndsEarly{"StatusUnanswered", sim::Fault::Silence, false, "ended at the failure"},
                      HopEndsEarly{"Cancelled", sim::Fault::Busy, true, "was stopped"}),
    [](const ::testing::TestParamInfo<HopEndsEarly>& i) { return std::string(i.param.name); });

}  // namespace
