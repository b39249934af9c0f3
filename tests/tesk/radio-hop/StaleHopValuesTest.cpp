// The radio and hop sheets fill some controls from items themselves (texts beside a value, limits from a
// range text, a copy of a hidden bound list). When the sheet opens again and the node refuses the re-read
// of such an item, the control keeps the node's earlier value, in italics with the time of the read it is
// from; a re-read that answers takes the mark away.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QWidget>
#include <functional>
#include <string>

#include "base/Clock.h"
#include "node-settings/CfgPropertySheet.h"
#include "radio-hop/HopProtectedPages.h"
#include "radio-hop/HopSinglePage.h"
#include "radio-hop/PolviHopPage.h"
#include "radio-hop/PolviRadioPages.h"
#include "radio-hop/RadioHopSheets.h"
#include "radio-hop/ZentriProtPages.h"
#include "radio-hop/ZentriRadioPage.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ModalWatch.h"
#include "tesk/NotReadTable.h"
#include "tesk/Shots.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "tesk/radio-hop/ProtectedHopNode.h"
#include "ui/PropertySheet.h"
#include "ui/UnsentMark.h"

namespace stalehop {

using PageOf = std::function<fw::PropertyPage*(fw::PropertySheet&)>;

// The first page of type P, made the active one (a page fills its controls as it is shown).
template <class P>
PageOf pageOf() {
    return [](fw::PropertySheet& s) -> fw::PropertyPage* { return tesktest::ActivePage<P>(s); };
}

struct StaleRow {
    const char* name;
    const char* profile;
    std::function<void(sim::SimNode&)> prepare;
    int sheet;  // the unit or hop whose sheet opens
    PageOf page;
    int control;
    int farNode;       // 0: the refused read is the near node's, else that far node's
    const char* read;  // the refused read
    // The user's edit of the control, where it has one: the value is the user's then, no mark.
    std::function<void(QWidget&)> edit = {};
};

void PrintTo(const StaleRow& r, std::ostream* os) { *os << r.name; }

constexpr int kRadio = 3;
constexpr int kPolvi = 4;
constexpr int kPolviHop = 1026;

void Nothing(sim::SimNode&) {}
void PolviReceiving(sim::SimNode& n) { n.setValue("k:5,200,3,0", "1", kPolvi); }
// The demo's far radio gives no model ranges: its limits come from its range texts.
void FarRangesFromText(sim::SimNode& n) {
    n.farNode(1)->setValue("k:6,5,1,100,1,1,2", "0,0,0,0,0,0,0,0,0,0,0,0", kRadio);
    n.farNode(1)->setValue("k:6,5,1,100,2,4", "0,0,0,0,0,0,0,0,0,0,0,0", kRadio);
}
void ProtectedHop(sim::SimNode& n) { tesktest::ProtectedHopNode(n); }
void ProtectedPair(sim::SimNode& n) {
    for (int iu : {0, 1, 5}) n.setValue("k:6,5,1,200,1,0", "4", iu);
    for (int u : {3, 6})
        for (const char* key : {"k:6,5,1,100,5,0", "k:6,5,1,100,5,99"}) n.setValue(key, "1", u);
}

void ChooseMode(QWidget& c) {
    auto& list = static_cast<QComboBox&>(c);
    list.setCurrentIndex(0);
    emit list.activated(0);
}

const StaleRow kRows[] = {
    {"SingleHopCurrentModulation", "demo", Nothing, tesktest::NodeSettingsFlow::kHop1,
     pageOf<CHopPageZentriSingleSetting>(), CHopPageZentriSingleSetting::kCurrentMod, 0, "k:6,5,1,100,5,99"},
    {"SingleHopFarFrequencyLimits", "demo", FarRangesFromText, tesktest::NodeSettingsFlow::kHop1,
     pageOf<CHopPageZentriSingleSetting>(), CHopPageZentriSingleSetting::kFreqLimits, 1, "m:6,5,1,100,1,1,1"},
    {"ProtectedHopCurrentModulation", "pelta_protected", ProtectedHop, tesktest::NodeSettingsFlow::kHop1,
     pageOf<CHopProtectedPage>(), CHopProtectedPage::kCurrentMod, 0, "k:6,5,1,100,5,99"},
    {"RadioCurrentModulation", "demo", Nothing, kRadio, pageOf<CZentriOU1BPage1>(), CZentriOU1BPage1::kCurrentMod,
     0, "k:6,5,1,100,5,99"},
    {"PairCurrentModulation", "pelta_protected", ProtectedPair, 3, pageOf<CZentriPairPage>(),
     CZentriPairPage::kCurrentMod, 0, "k:6,5,1,100,5,99"},
    {"PolviRadioChannel", "demo", PolviReceiving, kPolvi, pageOf<CPolviOU1BPage1>(), CPolviOU1BPage1::kFreqText, 0,
     "k:6,200,2,0"},
    {"PolviRadioMode", "demo", PolviReceiving, kPolvi, pageOf<CPolviOU1BPage1>(), CPolviOU1BPage1::kModeList, 0,
     "k:5,200,3,0", ChooseMode},
    {"PolviRadioHopEnd", "demo", PolviReceiving, kPolvi, pageOf<CPolviOU1BPage1>(), CPolviOU1BPage1::kCurrentHopEnd,
     0, "k:6,200,1,0"},
    {"PolviRadioHopEndChoice", "demo", PolviReceiving, kPolvi, pageOf<CPolviOU1BPage1>(), CPolviOU1BPage1::kHopEnd,
     0, "k:6,200,1,0"},
    {"PolviChannelSpacing", "demo", PolviReceiving, kPolvi, pageOf<CPolviOU1BPage4>(), CPolviOU1BPage4::kCurrentText,
     0, "k:11,200,20,1"},
    {"PolviHopChannel", "polvi_hop", Nothing, kPolviHop, pageOf<CHopPagePolviSingleSetting>(),
     CHopPagePolviSingleSetting::kFreqText, 0, "k:6,200,2,0"},
};

// The clock outlives the program the fixture starts: the second-family waits are not real.
class StaleShownValues : public tesktest::FakeTime,
                         public tesktest::NodeSettingsFlow,
                         public ::testing::WithParamInterface<StaleRow> {
public:
    StaleShownValues() : NodeSettingsFlow(GetParam().profile) {}

protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        GetParam().prepare(link.node());
        connectNode();
        tesk::installRadioHopSettings();
        link.node().setRights(true);
        for (int f : {1, 2})
            if (auto* far = link.node().farNode(f)) far->setRights(true);
        link.node().clearReceived();
        ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    }
    void checkReRead(sim::Fault fault, const char* why);
    sim::SimNode& reader() { return GetParam().farNode ? *link.node().farNode(GetParam().farNode) : link.node(); }
    // Opens the row's sheet, runs look on the row's control while it is shown and cancels the sheet.
    void onControl(const std::function<void(QWidget&, const std::string& text, fw::PropertySheet&)>& look) {
        int seen = 0;
        tesktest::ModalWatch<fw::PropertySheet> watch([&](fw::PropertySheet& s) {
            fw::PropertyPage* page = GetParam().page(s);
            QWidget* control = page ? page->control<QWidget>(GetParam().control) : nullptr;
            if (control) {
                ++seen;
                look(*control, page->itemText(GetParam().control), s);
            }
            s.pressButton(fw::IdCancel);
        });
        OpenUnitSheet(GetParam().sheet, 0);
        EXPECT_EQ(watch.count(), 1);
        ASSERT_EQ(seen, 1) << "the page or its control is not there";
    }
};

// Opens the sheet on an answering node, then again with fault on the row's read, then again answered.
void StaleShownValues::checkReRead(sim::Fault fault, const char* why) {
    std::string first;
    const std::int64_t opened = base::nowMs();
    onControl([&](QWidget& c, const std::string& text, fw::PropertySheet&) {
        first = text;
        EXPECT_EQ(CfgCtrlStaleNote(&c), "");
    });
    const std::int64_t closed = base::nowMs();
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, "Not read");
    FakeTime::clock.clock().advance(base::Millis(600000));
    const tesktest::notread::Moment reopened;
    reader().injectFault(GetParam().read, fault);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    onControl([&](QWidget& c, const std::string& text, fw::PropertySheet& s) {
        EXPECT_EQ(text, first);
        const std::string note = CfgCtrlStaleNote(&c);
        EXPECT_EQ(note.rfind("Last read ", 0), 0u) << note;
        EXPECT_TRUE(tesktest::notread::ReadTimeNotes(opened, closed, reopened).count(note)) << note;
        // A silent node: the read it left unanswered, or one the read never reached as it stopped there.
        const std::string tip = c.toolTip().toStdString();
        EXPECT_TRUE(tip.find(why) != std::string::npos ||
                    (fault == sim::Fault::Silence &&
                     tip.find("the latest read stopped before it reached this value") != std::string::npos))
            << tip;
        EXPECT_TRUE(c.font().italic());
        if (std::string(GetParam().name) == "SingleHopCurrentModulation") tesktest::shoot(s, "hop-last-read.png");
        if (GetParam().edit) {
            GetParam().edit(c);
            EXPECT_EQ(CfgCtrlStaleNote(&c), "");
            EXPECT_FALSE(c.font().italic());
        }
    });
    if (fault != sim::Fault::Silence) EXPECT_GE(failures.count(), 1) << "the refused read was not said";
    reader().clearFaults();
    onControl([&](QWidget& c, const std::string& text, fw::PropertySheet&) {
        EXPECT_EQ(text, first);
        EXPECT_EQ(CfgCtrlStaleNote(&c), "");
        EXPECT_FALSE(c.font().italic());
    });
}

TEST_P(StaleShownValues, ARefusedReReadShowsTheEarlierValueWithTheTimeOfItsRead) {
    checkReRead(sim::Fault::RefuseFunctional, "the node refused the latest read");
}

TEST_P(StaleShownValues, AnUnansweredReReadShowsTheEarlierValueWithTheTimeOfItsRead) {
    checkReRead(sim::Fault::Silence, "the node gave no answer to the latest read");
}

INSTANTIATE_TEST_SUITE_P(Controls, StaleShownValues, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<StaleRow>& i) { return std::string(i.param.name); });

}  // namespace stalehop
