// The second-family hop page against a simulated node whose hop 2 has second-family radios at both
// ends: one channel for both, the far end set even when its number stays, short channel tables fail
// and a cancelled hop run leaves the page unfinished.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/ChannelDialogs.h"
#include "radio-hop/PolviHopPage.h"
#include "radio-hop/RadioHopSheets.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/core/ScopedFakeClock.h"
#include "tesk/ActAndClose.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/ModalWatch.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/PropertySheet.h"

namespace {

constexpr int kHop2 = 1026;
constexpr int kFar = 3;

// The clock outlives the program the fixture starts: the waits for the hop and the noise are not real.
class PolviHopFlow : public tesktest::NodeSettingsFlow {
public:
    PolviHopFlow() : NodeSettingsFlow("polvi_hop") {}

protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        prepare(link.node());
        connectNode();
        tesk::installRadioHopSettings();
        link.node().setRights(true);
        if (auto* far = link.node().farNode(2)) far->setRights(true);
        link.node().clearReceived();
    }
    virtual void prepare(sim::SimNode&) {}
    int openHop(const std::function<void(fw::PropertySheet&)>& act) {
        tesktest::ModalWatch<fw::PropertySheet> watch(
            [&](fw::PropertySheet& s) { tesktest::actAndClose(s, [&] { act(s); }); });
        OpenUnitSheet(kHop2, 0);
        return watch.count();
    }
    static CHopPagePolviSingleSetting* page(fw::PropertySheet& s) {
        return s.pageCount() ? dynamic_cast<CHopPagePolviSingleSetting*>(s.page(0)) : nullptr;
    }
    // Switches the page's interleaving; its item, null without the page.
    static CCfgObject* toggleInterleave(fw::PropertySheet& s) {
        auto* p = page(s);
        if (!p) return nullptr;
        auto* il = p->control<QComboBox>(CHopPagePolviSingleSetting::kInterleave);
        il->setCurrentIndex(il->currentIndex() == 0 ? 1 : 0);
        return p->BoundItem(CHopPagePolviSingleSetting::kInterleave);
    }
    std::vector<std::string> farChannelWrites() {
        std::vector<std::string> out;
        for (const auto& c : link.node().received())
            if (c.find("k:6,200,2,1,") != std::string::npos && c.rfind("k:20,", 0) == 0) out.push_back(c);
        return out;
    }
};

TEST_F(PolviHopFlow, TheHopGetsThePageAndTheFarChannelIsSetEvenWhenUnchanged) {
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    CCfgObject* nearChannel = nullptr;
    ASSERT_EQ(openHop([&](fw::PropertySheet& s) {
                  auto* p = page(s);
                  ASSERT_NE(p, nullptr);
                  ASSERT_TRUE(p->Bound());
                  tesktest::ModalWatch<radiohop::CLumoHopChannel> choose([](radiohop::CLumoHopChannel& d) {
                      int n = -1, f = -1;
                      d.GetSelection(n, f);
                      EXPECT_EQ(n, 0);
                      d.accept();  // the channel the hop already has
                  });
                  p->OnSetChannel();
                  EXPECT_EQ(choose.count(), 1);
                  EXPECT_TRUE(p->ChannelChosen());
                  EXPECT_EQ(p->ChosenFar(), 1);
                  EXPECT_GT(p->NearList().size(), 9u);
                  nearChannel = p->BoundItem(CHopPagePolviSingleSetting::kChannel);
                  link.node().clearReceived();
                  s.pressButton(fw::IdOk);
              }),
              1);
    const auto writes = farChannelWrites();
    ASSERT_EQ(writes.size(), 1u) << ::testing::PrintToString(link.node().received());
    EXPECT_NE(writes[0].find("k:6,200,2,1,1"), std::string::npos) << writes[0];
    // Nothing the hop took is left marked unsent.
    ASSERT_NE(nearChannel, nullptr);
    EXPECT_FALSE(nearChannel->IsModified());
}

class ShortFarTable : public PolviHopFlow {
    void prepare(sim::SimNode& n) override {
        if (auto* far = n.farNode(2)) far->setValue("k:6,200,14", "9", kFar);
    }
};

TEST_F(ShortFarTable, NineChannelsOrFewerFailTheChannelReading) {
    std::vector<std::string> texts;
    answerYesNoting(texts);
    openHop([&](fw::PropertySheet& s) {
        auto* p = page(s);
        ASSERT_NE(p, nullptr);
        tesktest::ModalWatch<radiohop::CLumoHopChannel> choose([](radiohop::CLumoHopChannel& d) { d.reject(); });
        p->OnSetChannel();
        EXPECT_EQ(choose.count(), 0);
        EXPECT_FALSE(p->ChannelChosen());
        s.pressButton(fw::IdCancel);
    });
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Couldn't read the channels from the outdoor units");
}

// The far radio's channel table starts two channels higher than the near radio's: the same frequency
// has another channel number at each end.
class ShiftedFarTable : public PolviHopFlow {
    void prepare(sim::SimNode& n) override {
        sim::SimNode* far = n.farNode(2);
        for (int ch = 1; ch <= 20; ++ch)
            far->setValue("k:6,200,3," + std::to_string(ch), std::to_string(57000 + 100 * (ch + 1)), kFar);
    }
};

TEST_F(ShiftedFarTable, TheChosenFrequencyReachesBothEnds) {
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    openHop([&](fw::PropertySheet& s) {
        auto* p = page(s);
        ASSERT_NE(p, nullptr);
        tesktest::ModalWatch<radiohop::CLumoHopChannel> choose([](radiohop::CLumoHopChannel& d) {
            d.setRowChecked(6, true);  // near channel 7, 57.600 GHz: far channel 5
            d.accept();
        });
        p->OnSetChannel();
        ASSERT_EQ(choose.count(), 1);
        ASSERT_TRUE(p->ChannelChosen());
        EXPECT_EQ(p->ChosenFar(), 5);
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
    });
    const auto writes = farChannelWrites();
    ASSERT_EQ(writes.size(), 1u) << ::testing::PrintToString(link.node().received());
    EXPECT_NE(writes[0].find("k:6,200,2,1,5"), std::string::npos) << writes[0];
}

TEST_F(PolviHopFlow, ACancelledHopRunWithoutFailuresLeavesTheSheetUnsent) {
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    CCfgObject* interleave = nullptr;
    openHop([&](fw::PropertySheet& s) {
        interleave = toggleInterleave(s);
        ASSERT_NE(interleave, nullptr);
        // The hop goes down: the hop run waits for it until the user cancels.
        link.node().setValue("hop.2.down", "1");
        link.node().clearReceived();
        tesktest::ModalWatch<CPrgsDlg> cancel([](CPrgsDlg& d) {
            if (d.CancelButton() && d.CancelButton()->isVisible()) d.CancelButton()->click();
        });
        // A Cancel that cut a command short may list it: the list is closed, the run stays cancelled.
        tesktest::ModalWatch<CPrgsResultDlg> results([](CPrgsResultDlg& d) { d.reject(); });
        s.pressButton(fw::IdOk);
        EXPECT_GE(cancel.count(), 1);
        // The page's base OK did not run: it is not finished and sent nothing of the sheet.
        EXPECT_FALSE(page(s)->IsDone());
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    for (const auto& c : link.node().received()) EXPECT_EQ(c.find("k:6,200,5,1,"), std::string::npos) << c;
    EXPECT_NE(interleave, nullptr);
}

// The hop's status the node refuses before the change: nothing is sent, and the list names the interleaving
// as not sent beside the refused read (before, only the read, and the user took the change for sent).
TEST_F(PolviHopFlow, AChangeEndedBeforeItsSettingsNamesThemAsNotSent) {
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    std::vector<std::string> rows;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            rows.push_back(d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    });
    CCfgObject* interleave = nullptr;
    openHop([&](fw::PropertySheet& s) {
        interleave = toggleInterleave(s);
        ASSERT_NE(interleave, nullptr);
        link.node().injectFault("k:20,0,2", sim::Fault::RefuseFunctional);
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    for (const auto& c : link.node().received()) EXPECT_EQ(c.find("k:6,200,5,1,"), std::string::npos) << c;
    ASSERT_NE(interleave, nullptr);
    EXPECT_TRUE(interleave->IsModified());
    bool named = false;
    for (const std::string& r : rows) named |= r.rfind("not sent: the hop change ended", 0) == 0;
    EXPECT_TRUE(named) << ::testing::PrintToString(rows);
}

// Each command of the node given up after 10 s: a Cancel pressed while a read waits ends it long before.
class PolviHopCancel : public tesktest::NodeSettingsFlow {
public:
    PolviHopCancel() : NodeSettingsFlow("polvi_hop") {}

protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = link.nodeName() + ",TIME=10000,RETRY=1";
            return true;
        });
        connectNode();
        tesk::installRadioHopSettings();
        link.node().setRights(true);
        if (auto* far = link.node().farNode(2)) far->setRights(true);
    }
};

// The page's read of the channel's frequency as it opens, on a node that leaves it unanswered: its
// progress window offers a Cancel, the Cancel ends the wait (the link never gives the read up), and
// the sheet opens.
TEST_F(PolviHopCancel, TheFrequencyReadAsThePageOpensEndsOnItsCancel) {
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    link.node().injectFault("k:6,200,3,", sim::Fault::Silence);
    link.node().clearReceived();
    log.clear();
    // Time stands still until the Cancel, pressed once the node has the read: only the Cancel, never
    // the link's give-up, ends the wait.
    tesktest::CancelWhenOffered cancel(clock->clock(), [this] {
        for (const std::string& r : link.node().received())
            if (r.rfind("k:6,200,3,", 0) == 0) return true;
        return false;
    });
    tesktest::ModalWatch<fw::PropertySheet> sheet([&](fw::PropertySheet& s) {
        EXPECT_NE(s.pageCount() ? dynamic_cast<CHopPagePolviSingleSetting*>(s.page(0)) : nullptr, nullptr);
        s.pressButton(fw::IdCancel);
    });
    OpenUnitSheet(kHop2, 0);
    EXPECT_EQ(sheet.count(), 1);
    EXPECT_EQ(cancel.pressed, 1);
    EXPECT_FALSE(cancel.gaveUp) << "the frequency read's Cancel is greyed";
    EXPECT_EQ(log.all().find("no answer in time"), std::string::npos) << log.all();
}

TEST_F(PolviHopFlow, AHopThatStaysDownEndsTheWaitWithinItsLimit) {
    std::vector<std::string> texts;
    answerYesNoting(texts);
    openHop([&](fw::PropertySheet& s) {
        auto* p = page(s);
        ASSERT_NE(p, nullptr);
        link.node().setValue("hop.2.down", "1");
        const long start = base::nowMs();
        p->OnSetChannel();
        // The wait gave up after its limit (on the fake clock) instead of waiting for ever. Other
        // threads' sleeps move the auto-advancing clock too, by as much as the machine is slow, so only
        // the lower bound is the wait's own: its end is counted by its own pauses.
        EXPECT_GE(base::nowMs() - start, radiohop::kHopUpLimitMs);
        EXPECT_FALSE(p->ChannelChosen());
        s.pressButton(fw::IdCancel);
    });
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Couldn't read the channels from the outdoor units");
}

class NearRefusesInterleave : public PolviHopFlow {
    void prepare(sim::SimNode& n) override { n.injectFault("k:6,200,5,1,", sim::Fault::RefuseIllegal); }
};

TEST_F(NearRefusesInterleave, TheRefusedSettingKeepsItsUnsentMark) {
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    std::vector<std::string> reasons;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            reasons.push_back(d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    });
    CCfgObject* interleave = nullptr;
    openHop([&](fw::PropertySheet& s) {
        interleave = toggleInterleave(s);
        ASSERT_NE(interleave, nullptr);
        s.pressButton(fw::IdOk);
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    EXPECT_GE(failures.count(), 1);
    ASSERT_FALSE(reasons.empty());
    EXPECT_NE(reasons[0].find("illegal command"), std::string::npos) << reasons[0];
    ASSERT_NE(interleave, nullptr);
    EXPECT_TRUE(interleave->IsModified());
}

// A channel or noise reading an end refuses ends Set Channel with a message that names what was refused
// and why; no channel is chosen and nothing is written.
struct ReadingRefusal {
    const char* name;
    bool far;
    const char* command;
    const char* message;
    const char* item;
};

void PrintTo(const ReadingRefusal& c, std::ostream* os) { *os << c.name; }

class RefusedReading : public PolviHopFlow, public ::testing::WithParamInterface<ReadingRefusal> {};

TEST_P(RefusedReading, NamesTheRefusedCommandAndItsReason) {
    const ReadingRefusal c = GetParam();
    std::vector<std::string> texts;
    answerYesNoting(texts);
    sim::SimNode* at = c.far ? link.node().farNode(2) : &link.node();
    ASSERT_NE(at, nullptr);
    at->injectFault(c.command, sim::Fault::RefuseFunctional);
    openHop([&](fw::PropertySheet& s) {
        auto* p = page(s);
        ASSERT_NE(p, nullptr);
        tesktest::ModalWatch<radiohop::CLumoHopChannel> choose([](radiohop::CLumoHopChannel& d) { d.accept(); });
        p->OnSetChannel();
        EXPECT_EQ(choose.count(), 0);
        EXPECT_FALSE(p->ChannelChosen());
        s.pressButton(fw::IdCancel);
    });
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), std::string(c.message) + "\n\n" + c.item + ": functional error");
    EXPECT_TRUE(farChannelWrites().empty());
    EXPECT_TRUE(sent("k:6,200,2,1,").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RefusedReading,
    ::testing::Values(
        ReadingRefusal{"HopStatus", false, "k:20,0,2", "Couldn't read the channels from the outdoor units",
                       "Hop status test"},
        ReadingRefusal{"NearChannels", false, "k:6,200,14", "Couldn't read the channels from the outdoor units",
                       "Channel numbers"},
        ReadingRefusal{"FarChannels", true, "k:6,200,14", "Couldn't read the channels from the outdoor units",
                       "Channel numbers"},
        ReadingRefusal{"FarNoiseLimit", true, "k:11,200,8", "Couldn't read the noise levels from the outdoor units",
                       "Noise limit"},
        ReadingRefusal{"FarNoise", true, "k:11,200,6", "Couldn't read the noise levels from the outdoor units",
                       "Noise measurement"},
        ReadingRefusal{"NearNoise", false, "k:11,200,6", "Couldn't read the noise levels from the outdoor units",
                       "Noise measurement"}),
    [](const ::testing::TestParamInfo<ReadingRefusal>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The near radio's channel the node refused to give as the page opens: the channel dialog offers no
// channel as the one the hop has (the program's starting channel is none of the node's), so the noise
// limit holds for every choice.
class UnreadNearChannel : public PolviHopFlow {
    void prepare(sim::SimNode& n) override {
        n.setValue("k:6,200,2,0", "4", 3);
        n.injectFault("k:6,200,2,0", sim::Fault::RefuseFunctional);
    }
};

TEST_F(UnreadNearChannel, TheChannelDialogOffersNoCurrentChannel) {
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    tesktest::ModalWatch<CPrgsResultDlg> refused([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    openHop([&](fw::PropertySheet& s) {
        auto* p = page(s);
        ASSERT_NE(p, nullptr);
        int n = 0, f = 0;
        tesktest::ModalWatch<radiohop::CLumoHopChannel> choose([&](radiohop::CLumoHopChannel& d) {
            d.GetSelection(n, f);
            d.reject();
        });
        p->OnSetChannel();
        EXPECT_EQ(choose.count(), 1);
        EXPECT_EQ(n, -1);
        EXPECT_EQ(f, -1);
        EXPECT_FALSE(p->ChannelChosen());
        s.pressButton(fw::IdCancel);
    });
}

}  // namespace

namespace {

// A channel change one step of which an end refused: what the first OK leaves on each end, and the
// hop page's next OK with nothing else changed. Never the far end moved alone by the sheet after the
// hop run, a near end left behind its far end for good, or an earlier refusal shown again for a run
// that sent nothing.
struct RetriedChannel {
    const char* name;
    bool far;             // the fault is the far node's
    const char* pattern;  // refused (functional) while the first OK runs
    int times;
    const char* refusedAt;  // the radio the first OK's failure list names
    // Each end's channel and far-end management after the first OK: near, far.
    const char* firstNear;
    const char* firstFar;
    const char* firstNearManaged;
    const char* firstFarManaged;
    // The retry sends, and ends with both radios on the channel, managed; else it sends nothing.
    bool retrySends;
};

void PrintTo(const RetriedChannel& c, std::ostream* os) { *os << c.name; }

constexpr int kNearRadio = 4;

class PolviHopRetriedChannel : public PolviHopFlow, public ::testing::WithParamInterface<RetriedChannel> {
protected:
    // Neither end on the program's starting values.
    void prepare(sim::SimNode& n) override {
        n.setValue("k:6,200,2,0", "3", kNearRadio);
        n.setValue("k:6,200,5,0", "1", kNearRadio);
        n.setValue("m:5,200,5,0", "0", kNearRadio);
        sim::SimNode* far = n.farNode(2);
        far->setValue("k:6,200,2,0", "3", kFar);
        far->setValue("k:6,200,5,0", "1", kFar);
        far->setValue("m:5,200,5,0", "0", kFar);
    }
    std::string nearValue(const char* key) { return link.node().value(key, kNearRadio).value_or("<none>"); }
    std::string farValue(const char* key) { return link.node().farNode(2)->value(key, kFar).value_or("<none>"); }
    std::vector<std::string> channelWrites() {
        std::vector<std::string> out;
        for (const auto& c : link.node().received())
            if (c.find("k:6,200,2,1,") != std::string::npos || c.find("m:5,200,5,1") != std::string::npos)
                out.push_back(c);
        return out;
    }
};

TEST_P(PolviHopRetriedChannel, LeavesBothEndsOnTheChoiceOrAsTheyWere) {
    const RetriedChannel& c = GetParam();
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    std::vector<std::string> rows;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            rows.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + "|" +
                           d.List()->topLevelItem(i)->text(1).toStdString() + "|" +
                           d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    });
    CCfgObject* nearChannel = nullptr;
    ASSERT_EQ(openHop([&](fw::PropertySheet& s) {
                  auto* p = page(s);
                  ASSERT_NE(p, nullptr);
                  tesktest::ModalWatch<radiohop::CLumoHopChannel> choose([](radiohop::CLumoHopChannel& d) {
                      d.setRowChecked(5, true);
                      d.accept();
                  });
                  p->OnSetChannel();
                  ASSERT_EQ(choose.count(), 1);
                  ASSERT_EQ(p->ChosenFar(), 6);
                  nearChannel = p->BoundItem(CHopPagePolviSingleSetting::kChannel);
                  (c.far ? *link.node().farNode(2) : link.node()).injectFault(c.pattern, sim::Fault::RefuseFunctional,
                                                                            c.times);
                  s.pressButton(fw::IdOk);
              }),
              1);
    ASSERT_EQ(failures.count(), 1);
    ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0].substr(rows[0].find('|') + 1), std::string(c.refusedAt) + "|functional error");
    EXPECT_EQ(nearValue("k:6,200,2,0"), c.firstNear);
    EXPECT_EQ(farValue("k:6,200,2,0"), c.firstFar);
    EXPECT_EQ(nearValue("m:5,200,5,0"), c.firstNearManaged);
    EXPECT_EQ(farValue("m:5,200,5,0"), c.firstFarManaged);
    ASSERT_NE(nearChannel, nullptr);
    // The near radio's channel is unsent while the near radio does not hold it.
    EXPECT_EQ(nearChannel->IsModified(), std::string(c.firstNear) != "6");

    link.node().clearFaults();
    link.node().farNode(2)->clearFaults();
    link.node().clearReceived();
    ASSERT_EQ(openHop([&](fw::PropertySheet& s) { s.pressButton(fw::IdOk); }), 1);
    EXPECT_EQ(failures.count(), 1) << "the retry showed a failure list: " << ::testing::PrintToString(rows);
    EXPECT_EQ(channelWrites().empty(), !c.retrySends) << ::testing::PrintToString(channelWrites());
    const bool managed = c.retrySends;
    EXPECT_EQ(nearValue("k:6,200,2,0"), "6");
    EXPECT_EQ(farValue("k:6,200,2,0"), "6");
    EXPECT_EQ(nearValue("m:5,200,5,0"), managed ? "1" : c.firstNearManaged);
    EXPECT_EQ(farValue("m:5,200,5,0"), managed ? "1" : c.firstFarManaged);
    EXPECT_FALSE(nearChannel->IsModified());
    // Interleaving was not changed, at either end.
    EXPECT_EQ(nearValue("k:6,200,5,0"), "1");
    EXPECT_EQ(farValue("k:6,200,5,0"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PolviHopRetriedChannel,
    ::testing::Values(
        // Refused once: the far channel is not sent again, alone, by the sheet after the hop run.
        RetriedChannel{"FarChannelRefused", true, "k:6,200,2,1,", 1, "Far-end", "3", "3", "0", "0", true},
        // The far end took it: the near end follows alone on the next OK.
        RetriedChannel{"NearChannelRefused", false, "k:6,200,2,1,", -1, "OU2A:PolviVantor", "3", "6", "0", "0",
                       true},
        // Both ends took the channel: the next OK has nothing to send and shows no refusal of its own.
        RetriedChannel{"FarManagementRefused", true, "m:5,200,5,1", -1, "Far-end", "6", "6", "0", "0", false}),
    [](const ::testing::TestParamInfo<RetriedChannel>& i) { return std::string(i.param.name); });

}  // namespace
