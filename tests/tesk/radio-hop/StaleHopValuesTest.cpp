// The radio and hop sheets fill some controls from items themselves (texts beside a value, limits from a
// range text, a copy of a hidden bound list). When the sheet opens again and the node refuses the re-read
// of such an item, the control keeps the node's earlier value, in italics with the time of the read it is
// from; a re-read that answers takes the mark away. A read or a send while the page stays shown
// leaves each such control showing what its item holds then, with the mark that goes with it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QWidget>
#include <functional>
#include <string>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "node-settings/BinderPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "radio-hop/HopProtectedPages.h"
#include "radio-hop/HopSinglePage.h"
#include "radio-hop/PolviHopPage.h"
#include "radio-hop/PolviRadioPages.h"
#include "radio-hop/RadioHopSheets.h"
#include "radio-hop/RadioKit.h"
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
    // The node's value of the refused read when a later read answers (null: the same as before).
    const char* fresh = nullptr;
    // The item the user changed for a send while the page is shown (null: the row sends nothing).
    std::function<CCfgObject*(fw::PropertyPage&)> changed = {};
    // That item is the one the control shows.
    bool changedShown = false;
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

CCfgObject* BoundItemOf(fw::PropertyPage& p, int control) {
    if (auto* r = dynamic_cast<CRhBinderPage*>(&p)) return r->BoundItem(control);
    if (auto* b = dynamic_cast<CBinderPage*>(&p)) return b->BoundItem(control);
    return nullptr;
}
template <int Control>
CCfgObject* Bound(fw::PropertyPage& p) {
    return BoundItemOf(p, Control);
}
// The node's hop end as the model keeps it: the page copies the user's choice into it on OK.
CCfgObject* PolviHopEndItem(fw::PropertyPage&) {
    return radiohop::Ne()->SeekCfgObject(kPolvi, 1136, static_cast<unsigned>(-1), static_cast<unsigned>(-1));
}

void ChooseMode(QWidget& c) {
    auto& list = static_cast<QComboBox&>(c);
    list.setCurrentIndex(0);
    emit list.activated(0);
}

const StaleRow kRows[] = {
    {"SingleHopCurrentModulation", "demo", Nothing, tesktest::NodeSettingsFlow::kHop1,
     pageOf<CHopPageZentriSingleSetting>(), CHopPageZentriSingleSetting::kCurrentMod, 0, "k:6,5,1,100,5,99", {}, "1",
     Bound<CHopPageZentriSingleSetting::kNearSetPoint>},
    {"SingleHopFarFrequencyLimits", "demo", FarRangesFromText, tesktest::NodeSettingsFlow::kHop1,
     pageOf<CHopPageZentriSingleSetting>(), CHopPageZentriSingleSetting::kFreqLimits, 1, "m:6,5,1,100,1,1,1", {},
     nullptr, Bound<CHopPageZentriSingleSetting::kNearSetPoint>},
    {"ProtectedHopCurrentModulation", "pelta_protected", ProtectedHop, tesktest::NodeSettingsFlow::kHop1,
     pageOf<CHopProtectedPage>(), CHopProtectedPage::kCurrentMod, 0, "k:6,5,1,100,5,99", {}, "1",
     Bound<CHopProtectedPage::kAutoPower>},
    {"RadioCurrentModulation", "demo", Nothing, kRadio, pageOf<CZentriOU1BPage1>(), CZentriOU1BPage1::kCurrentMod,
     0, "k:6,5,1,100,5,99", {}, "1", Bound<CZentriOU1BPage1::kSetPoint>},
    {"PairCurrentModulation", "pelta_protected", ProtectedPair, 3, pageOf<CZentriPairPage>(),
     CZentriPairPage::kCurrentMod, 0, "k:6,5,1,100,5,99", {}, "1", Bound<CZentriPairPage::kAutoPower>},
    {"PolviRadioChannel", "demo", PolviReceiving, kPolvi, pageOf<CPolviOU1BPage1>(), CPolviOU1BPage1::kFreqText, 0,
     "k:6,200,2,0", {}, "3", Bound<CPolviOU1BPage1::kHopId>},
    {"PolviRadioMode", "demo", PolviReceiving, kPolvi, pageOf<CPolviOU1BPage1>(), CPolviOU1BPage1::kModeList, 0,
     "k:5,200,3,0", ChooseMode, nullptr, Bound<CPolviOU1BPage1::kHopId>},
    {"PolviRadioHopEnd", "demo", PolviReceiving, kPolvi, pageOf<CPolviOU1BPage1>(), CPolviOU1BPage1::kCurrentHopEnd,
     0, "k:6,200,1,0", {}, nullptr, PolviHopEndItem, true},
    {"PolviRadioHopEndChoice", "demo", PolviReceiving, kPolvi, pageOf<CPolviOU1BPage1>(), CPolviOU1BPage1::kHopEnd,
     0, "k:6,200,1,0", {}, nullptr, Bound<CPolviOU1BPage1::kHopId>},
    {"PolviChannelSpacing", "demo", PolviReceiving, kPolvi, pageOf<CPolviOU1BPage4>(), CPolviOU1BPage4::kCurrentText,
     0, "k:11,200,20,1", {}, nullptr, Bound<CPolviOU1BPage4::kSpacing>},
    {"PolviHopChannel", "polvi_hop", Nothing, kPolviHop, pageOf<CHopPagePolviSingleSetting>(),
     CHopPagePolviSingleSetting::kFreqText, 0, "k:6,200,2,0", {}, "3", Bound<CHopPagePolviSingleSetting::kHopId>},
};

// What the user does, after the refused re-read, while the sheet stays open on the page. The sheets
// offer no Apply: a send that leaves the sheet open is the page's SendChanges (the commissioning
// wizard's road), a read is the page's own re-read or the one of coming back to it from another page.
enum class Road { PageRead, BackFromAnotherPage, SendConfirmed, SendRefused };

struct Shown {
    std::string text, note;
    bool italic = false, unsent = false;
};

Shown Look(QWidget& c, const std::string& text) {
    return {text, CfgCtrlStaleNote(&c), c.font().italic(), CfgCtrlIsShownUnsent(&c)};
}

// The second-family waits run on the fixture's fake clock, not in real time.
class StaleShownValues : public tesktest::NodeSettingsFlow,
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
    bool onShownPage(Road road, Shown& stale, Shown& after);
    // The node's value of the row's read once the read on the shown page answers ("": as it was).
    std::string m_nodeNow;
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
    clock->clock().advance(base::Millis(600000));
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

// The row's refused re-read, then road on the shown page: what the control shows before and after.
// False when the road is not there for the row.
bool StaleShownValues::onShownPage(Road road, Shown& stale, Shown& after) {
    const StaleRow& row = GetParam();
    reader().injectFault(row.read, sim::Fault::RefuseFunctional);
    bool taken = false;
    tesktest::ModalWatch<fw::PropertySheet> watch([&](fw::PropertySheet& s) {
        fw::PropertyPage* page = row.page(s);
        auto* cfg = dynamic_cast<CCfgPropertyPage*>(page);
        QWidget* c = page ? page->control<QWidget>(row.control) : nullptr;
        if (!cfg || !c) {
            s.pressButton(fw::IdCancel);
            return;
        }
        stale = Look(*c, page->itemText(row.control));
        reader().clearFaults();
        if (!m_nodeNow.empty() && (road == Road::PageRead || road == Road::BackFromAnotherPage))
            for (const auto& [at, old] : reader().allValues())
                if (at.second == row.read) reader().setValue(row.read, m_nodeNow, at.first);
        switch (road) {
            case Road::PageRead:
                cfg->RefreshPageItems();
                taken = true;
                break;
            case Road::BackFromAnotherPage:
                if (s.pageCount() < 2) break;
                s.setActivePage(s.page(0) == page ? 1 : 0);
                s.setActivePage(page);
                taken = true;
                break;
            case Road::SendConfirmed:
            case Road::SendRefused: {
                CCfgObject* item = row.changed ? row.changed(*page) : nullptr;
                if (!item) break;
                item->SetAsModified();
                if (road == Road::SendRefused) reader().injectFault("*", sim::Fault::RefuseFunctional);
                cfg->SendChanges(true);
                reader().clearFaults();
                taken = true;
                break;
            }
        }
        after = Look(*c, page->itemText(row.control));
        if (taken && std::string(row.name) == "SingleHopCurrentModulation")
            tesktest::shoot(s, road == Road::PageRead ? "hop-after-read.png" : road == Road::SendConfirmed ? "hop-after-send.png" : "hop-after-refused-send.png");
        s.pressButton(fw::IdCancel);
    });
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    OpenUnitSheet(row.sheet, 0);
    reader().clearFaults();
    EXPECT_EQ(watch.count(), 1);
    if (road == Road::SendRefused && taken) EXPECT_GE(failures.count(), 1) << "the refused send was not said";
    return taken;
}

// After the refused re-read, a read on the shown page that the node answers shows the node's value now
// without a mark: the value a sheet opened afresh shows.
TEST_P(StaleShownValues, AReadOnTheShownPageThatAnswersShowsTheNodesValueWithoutAMark) {
    onControl([](QWidget&, const std::string&, fw::PropertySheet&) {});
    std::string before;
    for (const auto& [at, value] : reader().allValues())
        if (at.second == GetParam().read) before = value;
    int turn = 0;
    for (Road road : {Road::PageRead, Road::BackFromAnotherPage}) {
        SCOPED_TRACE(road == Road::PageRead ? "the page's read" : "back from another page");
        // The value the node gives changes between the kept read and the one on the shown page.
        m_nodeNow = GetParam().fresh && !before.empty() ? (turn++ % 2 == 0 ? GetParam().fresh : before) : "";
        clock->clock().advance(base::Millis(600000));
        Shown stale, after;
        if (!onShownPage(road, stale, after)) continue;
        ASSERT_EQ(stale.note.rfind("Last read ", 0), 0u) << stale.note;
        std::string fresh;
        onControl([&](QWidget&, const std::string& text, fw::PropertySheet&) { fresh = text; });
        EXPECT_EQ(after.text, fresh);
        EXPECT_EQ(after.note, "");
        EXPECT_FALSE(after.italic);
    }
}

// After the refused re-read, a send while the page is shown: a control whose item the node took shows
// it without a mark; one whose item the send left (or the node refused) never claims a fresh value.
TEST_P(StaleShownValues, ASendOnTheShownPageLeavesEachControlMarkedAsItsItem) {
    for (Road road : {Road::SendConfirmed, Road::SendRefused}) {
        const bool confirmed = road == Road::SendConfirmed;
        SCOPED_TRACE(confirmed ? "confirmed" : "refused");
        // A read that answers, then the refused one.
        onControl([](QWidget&, const std::string&, fw::PropertySheet&) {});
        clock->clock().advance(base::Millis(600000));
        Shown stale, after;
        ASSERT_TRUE(onShownPage(road, stale, after)) << "the row sends nothing";
        ASSERT_EQ(stale.note.rfind("Last read ", 0), 0u) << stale.note;
        EXPECT_EQ(after.text, stale.text);
        if (!GetParam().changedShown) {
            // Its item is still the earlier read's (the note's clock time moves with the clock).
            EXPECT_EQ(after.note.rfind("Last read ", 0), 0u) << after.note;
            EXPECT_TRUE(after.italic);
        } else if (confirmed) {
            EXPECT_EQ(after.note, "");
            EXPECT_FALSE(after.italic);
            EXPECT_FALSE(after.unsent);
        } else {
            // The user's value, kept for the next send: not the node's.
            EXPECT_EQ(after.note, "");
            EXPECT_TRUE(after.unsent);
        }
    }
}

// The second family's channel texts: the frequency that goes with a channel is read from the node.
class SentChannel : public StaleShownValues {};

// After the refused re-read the user sets another channel and the send goes while the page is shown:
// the text names the channel the node took, without a mark, and says its frequency was not read, as a
// send asks the node nothing more.
TEST_P(SentChannel, ASentChannelIsShownWithoutAskingItsFrequency) {
    const StaleRow& row = GetParam();
    onControl([](QWidget&, const std::string&, fw::PropertySheet&) {});
    clock->clock().advance(base::Millis(600000));
    reader().injectFault(row.read, sim::Fault::RefuseFunctional);
    Shown stale, after;
    std::vector<std::string> asked;
    bool sending = false;
    int failures = 0;
    tesktest::ModalWatch<fw::PropertySheet> watch([&](fw::PropertySheet& s) {
        fw::PropertyPage* page = row.page(s);
        auto* cfg = dynamic_cast<CCfgPropertyPage*>(page);
        const int channelControl =
            dynamic_cast<CPolviOU1BPage1*>(page) ? int(CPolviOU1BPage1::kChannel) : int(CHopPagePolviSingleSetting::kChannel);
        auto* channel = cfg ? dynamic_cast<CCfgInt*>(BoundItemOf(*page, channelControl)) : nullptr;
        QWidget* c = page ? page->control<QWidget>(row.control) : nullptr;
        if (channel && c) {
            stale = Look(*c, page->itemText(row.control));
            reader().clearFaults();
            // The channel the user set, stored for the send as the page's binder stores it.
            *channel = channel->GetValue() + 1;
            channel->SetEdited();
            reader().clearReceived();
            sending = true;
            cfg->SendChanges(true);
            asked = reader().received();
            after = Look(*c, page->itemText(row.control));
        }
        s.pressButton(fw::IdCancel);
    });
    tesktest::ModalWatch<CPrgsResultDlg> said([&](CPrgsResultDlg& d) {
        failures += sending ? 1 : 0;
        d.endDialog(fw::IdOk);
    });
    OpenUnitSheet(row.sheet, 0);
    ASSERT_EQ(watch.count(), 1);
    EXPECT_EQ(failures, 0) << "the node did not take the channel";
    ASSERT_EQ(stale.note.rfind("Last read ", 0), 0u) << stale.note;
    EXPECT_NE(after.text.find("(frequency not read)"), std::string::npos) << after.text;
    EXPECT_NE(after.text, stale.text);
    EXPECT_EQ(after.note, "");
    EXPECT_FALSE(after.italic);
    for (const std::string& command : asked) EXPECT_EQ(command.find("k:6,200,3,"), std::string::npos) << command;
}

INSTANTIATE_TEST_SUITE_P(Controls, SentChannel, ::testing::Values(kRows[5], kRows[10]),
                         [](const ::testing::TestParamInfo<StaleRow>& i) { return std::string(i.param.name); });

TEST_P(StaleShownValues, ARefusedReReadShowsTheEarlierValueWithTheTimeOfItsRead) {
    checkReRead(sim::Fault::RefuseFunctional, "the node refused the latest read");
}

TEST_P(StaleShownValues, AnUnansweredReReadShowsTheEarlierValueWithTheTimeOfItsRead) {
    checkReRead(sim::Fault::Silence, "the node gave no answer to the latest read");
}

INSTANTIATE_TEST_SUITE_P(Controls, StaleShownValues, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<StaleRow>& i) { return std::string(i.param.name); });

}  // namespace stalehop
