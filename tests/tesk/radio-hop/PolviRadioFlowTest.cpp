// The second-family radio sheet against the simulated demo node: its pages, the channel choice, what
// OK drives on the radio, and what a cancelled choice or an unread page leaves alone.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "CfgItems/CfgString.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/PerformancePage.h"
#include "node-settings/SelectObjDlg.h"
#include "radio-hop/ChannelDialogs.h"
#include "radio-hop/PolviRadioPages.h"
#include "radio-hop/RadioHopSheets.h"
#include "radio-hop/RadioKit.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/sim/NodeStateCensus.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/ModalWatch.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

constexpr int kPolvi = 4;

class PolviRadioFlow : public tesktest::NodeSettingsFlow {
public:
    PolviRadioFlow() : NodeSettingsFlow("demo") {}

protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        prepare(link.node());
        connectNode();
        tesk::installRadioHopSettings();
        link.node().setRights(true);
        link.node().clearReceived();
    }
    virtual void prepare(sim::SimNode& n) { n.setValue("k:5,200,3,0", "1", kPolvi); }
    void openRadio(const std::function<void(CCfgPropertySheet&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        OpenUnitSheet(kPolvi, 0);
        ASSERT_EQ(watch.count(), 1);
    }
    std::string value(const char* key) { return link.node().value(key, kPolvi).value_or("<none>"); }
    // The radio's commands that change something, in order.
    std::vector<std::string> radioWrites() {
        std::vector<std::string> out;
        for (const auto& c : link.node().received())
            for (const char* head : {"k:5,200,3,1,", "k:11,200,1,", "k:6,200,2,1,", "k:6,200,1,1,", "k:6,200,5,1,",
                                     "k:11,200,4,3,"})
                if (c.rfind(head, 0) == 0) out.push_back(c);
        return out;
    }
    static void selectMode(CPolviOU1BPage1& page, int mode) {
        page.control<QComboBox>(CPolviOU1BPage1::kModeList)->setCurrentIndex(mode);
    }
};

TEST_F(PolviRadioFlow, TheRadioPageComesFirstThenPerformanceThenSpacing) {
    openRadio([&](CCfgPropertySheet& s) {
        ASSERT_GE(s.pageCount(), 2);
        auto* page = dynamic_cast<CPolviOU1BPage1*>(s.page(0));
        ASSERT_NE(page, nullptr);
        // The performance page (when the unit's software has it) comes before the channel spacing.
        EXPECT_NE(dynamic_cast<CPolviOU1BPage4*>(s.page(s.pageCount() - 1)), nullptr);
        if (s.pageCount() == 3) {
            EXPECT_NE(dynamic_cast<COrvuSettingPage2*>(s.page(1)), nullptr);
        }
        EXPECT_EQ(page->GetSelectedMode(), 1);
        EXPECT_EQ(page->RadioState(), 1u);
        EXPECT_EQ(page->itemText(CPolviOU1BPage1::kFreqText), "57.000 GHz");
        s.pressButton(fw::IdCancel);
    });
}

TEST_F(PolviRadioFlow, ACancelledChannelChoiceSetsNothing) {
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        tesktest::ModalWatch<radiohop::CPolviManualChannel> choose([](radiohop::CPolviManualChannel& d) {
            d.setRowChecked(4, true);
            d.reject();
        });
        page->OnSetChannel();
        EXPECT_EQ(choose.count(), 1);
        EXPECT_FALSE(page->ChannelSet());
        EXPECT_EQ(page->itemText(CPolviOU1BPage1::kChannel), "1");
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
    });
    // Nothing changed: the radio's mode is not driven again and no channel is written.
    EXPECT_EQ(radioWrites(), std::vector<std::string>{});
    EXPECT_EQ(value("k:6,200,2,0"), "1");
}

TEST_F(PolviRadioFlow, AChosenChannelIsCommissionedByHand) {
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        tesktest::ModalWatch<radiohop::CPolviManualChannel> choose([](radiohop::CPolviManualChannel& d) {
            d.setRowChecked(4, true);
            d.accept();
        });
        page->OnSetChannel();
        EXPECT_EQ(choose.count(), 1);
        EXPECT_TRUE(page->ChannelSet());
        EXPECT_EQ(page->itemText(CPolviOU1BPage1::kFreqText), "57.400 GHz");
        selectMode(*page, 3);
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(value("k:6,200,2,0"), "5");
    const auto writes = radioWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), "k:6,200,2,1,5");
    EXPECT_EQ(writes.back(), "k:11,200,1,3");
    EXPECT_EQ(value("k:5,200,3,0"), "3");
}

// A channel table the radio refuses to give ends Set Channel with the refusal's reason.
TEST_F(PolviRadioFlow, ARefusedChannelReadingNamesItsReason) {
    std::vector<std::string> texts;
    answerYesNoting(texts);
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        link.node().injectFault("k:6,200,14", sim::Fault::RefuseFunctional);
        link.node().clearReceived();
        tesktest::ModalWatch<radiohop::CPolviManualChannel> choose([](radiohop::CPolviManualChannel& d) { d.accept(); });
        page->OnSetChannel();
        EXPECT_EQ(choose.count(), 0);
        EXPECT_FALSE(page->ChannelSet());
        s.pressButton(fw::IdCancel);
    });
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Could not read the channels from the outdoor unit\n\nChannel numbers: functional error");
    EXPECT_EQ(radioWrites(), std::vector<std::string>{});
}

TEST_F(PolviRadioFlow, TxAsSlaveIsRefusedAndNothingIsSent) {
    ui.answerMessage(fw::IdOk);
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        auto* hopEnd = page->control<QComboBox>(CPolviOU1BPage1::kHopEnd);
        hopEnd->setCurrentIndex(hopEnd->findText("Slave"));
        selectMode(*page, 2);
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
        EXPECT_TRUE(s.isVisible());
        s.pressButton(fw::IdCancel);
    });
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages()[0].text.rfind("Transmitting (TX) mode cannot be used", 0), 0u);
    EXPECT_EQ(radioWrites(), std::vector<std::string>{});
}

TEST_F(PolviRadioFlow, ActivateIsOpenOnlyForAnotherSpacing) {
    openRadio([&](CCfgPropertySheet& s) {
        auto* spacing = find<CPolviOU1BPage4>(s);
        ASSERT_NE(spacing, nullptr);
        s.setActivePage(spacing);
        EXPECT_EQ(spacing->itemText(CPolviOU1BPage4::kCurrentText), "100 MHz");
        auto* combo = spacing->control<QComboBox>(CPolviOU1BPage4::kSpacing);
        EXPECT_FALSE(spacing->isItemEnabled(CPolviOU1BPage4::kActivate));
        combo->setCurrentIndex(combo->findText("50 Mhz"));
        EXPECT_TRUE(spacing->isItemEnabled(CPolviOU1BPage4::kActivate));
        combo->setCurrentIndex(combo->findText("100 MHz"));
        EXPECT_FALSE(spacing->isItemEnabled(CPolviOU1BPage4::kActivate));
        s.pressButton(fw::IdCancel);
    });
}

class UnreadChannel : public PolviRadioFlow {
    void prepare(sim::SimNode& n) override {
        n.setValue("k:5,200,3,0", "1", kPolvi);
        n.injectFault("k:6,200,2,0", sim::Fault::RefuseIllegal);
    }
};

TEST_F(UnreadChannel, OkDropsOnlyThisPagesItemsAndTheOtherPagesEditsAreSent) {
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    CCfgObject* name = nullptr;
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        // Another page's edit waiting in the sheet.
        page->GetSheetActor()->AddCfgObject(kPolvi, 1122, -1, -1, &name);
        ASSERT_NE(name, nullptr);
        *static_cast<CCfgString*>(name) = std::string("Radio East");
        name->SetAsModified();
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
    });
    EXPECT_GE(failures.count(), 1);
    EXPECT_EQ(radioWrites(), std::vector<std::string>{});
    // The other page's edit is still waiting to be sent.
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->IsModified());
    EXPECT_EQ(static_cast<CCfgString*>(name)->AsString(), "Radio East");
}

// A channel the node did not give holds back only what needs it: a channel the user chose with Set
// Channel is the user's whole value, and OK sends it as it would on a page that read the channel; a Set
// Channel left without a channel puts a transmitting radio back in its mode on OK as on Cancel.
struct ChosenOnUnread {
    const char* name;
    const char* mode;  // the radio's transmitter mode before
    bool choose;       // a channel is chosen in the Set Channel dialog
};

class ChannelChosenOnUnreadChannel : public PolviRadioFlow,
                                     public ::testing::WithParamInterface<ChosenOnUnread> {
protected:
    // The radio's writes and its channel and mode afterwards for OK after Set Channel.
    std::vector<std::string> okAfterSetChannel(bool channelRead, std::vector<std::string>& texts) {
        link.node().clearFaults();
        link.node().setValue("k:5,200,3,0", GetParam().mode, kPolvi);
        link.node().setValue("k:6,200,2,0", "1", kPolvi);
        if (!channelRead) link.node().injectFault("k:6,200,2,0", sim::Fault::RefuseIllegal);
        texts.clear();
        openRadio([&](CCfgPropertySheet& s) {
            auto* page = find<CPolviOU1BPage1>(s);
            ASSERT_NE(page, nullptr);
            tesktest::ModalWatch<radiohop::CPolviManualChannel> choose([&](radiohop::CPolviManualChannel& d) {
                d.setRowChecked(4, true);
                if (GetParam().choose)
                    d.accept();
                else
                    d.reject();
            });
            page->OnSetChannel();
            EXPECT_EQ(choose.count(), 1);
            link.node().clearReceived();
            s.pressButton(fw::IdOk);
        });
        link.node().clearFaults();
        auto writes = radioWrites();
        writes.push_back("channel " + value("k:6,200,2,0"));
        writes.push_back("mode " + value("k:5,200,3,0"));
        return writes;
    }
};

TEST_P(ChannelChosenOnUnreadChannel, OkDoesWhatItDoesWithTheChannelRead) {
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::vector<std::string> texts;
    answerYesNoting(texts);
    // The page without the channel first: the model then holds no value of an earlier sheet's.
    const auto unread = okAfterSetChannel(false, texts);
    const auto unreadTexts = texts;
    const auto read = okAfterSetChannel(true, texts);
    EXPECT_EQ(unread, read);
    EXPECT_EQ(unread.back(), std::string("mode ") + GetParam().mode) << ::testing::PrintToString(unread);
    EXPECT_FALSE(std::any_of(unreadTexts.begin(), unreadTexts.end(), [](const std::string& t) {
        return t.find("cannot be sent") != std::string::npos;
    })) << ::testing::PrintToString(unreadTexts);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelChosenOnUnreadChannel,
                         ::testing::Values(ChosenOnUnread{"ChosenReceiving", "1", true},
                                           ChosenOnUnread{"LeftTransmitting", "0", false},
                                           ChosenOnUnread{"LeftForcedTransmit", "2", false}),
                         [](const auto& i) { return std::string(i.param.name); });

// The transmitter mode is not read: the list shows so, not its first mode, and a change that takes
// the radio out of its mode and back is refused until the user chooses one.
class UnreadMode : public PolviRadioFlow {
    void prepare(sim::SimNode& n) override {
        n.setValue("k:5,200,3,0", "0", kPolvi);
        n.injectFault("k:5,200,3,0", sim::Fault::RefuseIllegal);
    }
};

TEST_F(UnreadMode, TheModeShowsNotReadAndNoChangeReturnsTheRadioToAGuess) {
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::vector<std::string> texts;
    answerYesNoting(texts);
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        auto* modes = page->control<QComboBox>(CPolviOU1BPage1::kModeList);
        EXPECT_EQ(modes->currentIndex(), -1);
        EXPECT_EQ(modes->placeholderText().toStdString(), "Not read");
        page->control<QLineEdit>(CPolviOU1BPage1::kHopId)->setText("4321");
        EXPECT_FALSE(page->onApply());
        s.pressButton(fw::IdCancel);
    });
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("The transmitter mode was not read") != std::string::npos;
    })) << ::testing::PrintToString(texts);
    EXPECT_EQ(radioWrites(), std::vector<std::string>{});
    EXPECT_EQ(value("k:5,200,3,0"), "0");
}

// The spacing's reset waits on the clock: a fake one here.
class PolviSpacing : public PolviRadioFlow {
protected:
    // Opens the sheet, leaves an edit on the radio page and one of another unit, then activates 50 MHz.
    void activate(CCfgObject*& otherUnit, CCfgObject*& hopId, CCfgObject*& current) {
        ui.onMessage([this](const fw::MessageRequest& r) {
            said.push_back(r.text);
            return fw::IdYes;
        });
        openRadio([&](CCfgPropertySheet& s) {
            auto* page = find<CPolviOU1BPage1>(s);
            ASSERT_NE(page, nullptr);
            page->GetSheetActor()->AddCfgObject(0, 1001, -1, -1, &otherUnit);
            ASSERT_NE(otherUnit, nullptr);
            *static_cast<CCfgString*>(otherUnit) = std::string("Node East");
            otherUnit->SetAsModified();
            hopId = page->BoundItem(CPolviOU1BPage1::kHopId);
            ASSERT_NE(hopId, nullptr);
            auto* spacing = find<CPolviOU1BPage4>(s);
            ASSERT_NE(spacing, nullptr);
            // The radio page's hop id, edited and not yet sent.
            hopId->SetValueFromString("77");
            hopId->SetAsModified();
            current = spacing->BoundItem(CPolviOU1BPage4::kCurrent);
            auto* combo = spacing->control<QComboBox>(CPolviOU1BPage4::kSpacing);
            combo->setCurrentIndex(combo->findText("50 Mhz"));
            spacing->OnActivate();
            shownSpacing = spacing->itemText(CPolviOU1BPage4::kCurrentText);
            // Seen before the sheet's Cancel puts every item back.
            otherKept =
                otherUnit->IsModified() && static_cast<CCfgString*>(otherUnit)->AsString() == "Node East";
            hopIdKept = hopId->IsModified() && radiohop::ItemText(hopId) == "77";
            s.pressButton(fw::IdCancel);
        });
    }
    std::string shownSpacing;
    std::vector<std::string> said;
    bool otherKept = false, hopIdKept = false;
};

TEST_F(PolviSpacing, ActivateRereadsOnlyTheUnitsUneditedItems) {
    CCfgObject *otherUnit = nullptr, *hopId = nullptr, *current = nullptr;
    activate(otherUnit, hopId, current);
    EXPECT_EQ(value("k:11,200,20,1"), "2");
    EXPECT_EQ(shownSpacing, "50 Mhz");
    // Neither the other unit's edit nor the radio page's unsent hop id was read over or unmarked.
    EXPECT_TRUE(otherKept);
    EXPECT_TRUE(hopIdKept);
}

class RefusedSpacing : public PolviSpacing {
    void prepare(sim::SimNode& n) override {
        PolviRadioFlow::prepare(n);
        n.injectFault("k:11,200,20,3,", sim::Fault::RefuseIllegal);
    }
};

TEST_F(RefusedSpacing, TheRefusalIsShownWithItsReason) {
    std::vector<std::string> reasons;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            reasons.push_back(d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    });
    CCfgObject *otherUnit = nullptr, *hopId = nullptr, *current = nullptr;
    activate(otherUnit, hopId, current);
    EXPECT_EQ(failures.count(), 1) << ::testing::PrintToString(said);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("illegal command"), std::string::npos) << reasons[0];
    EXPECT_EQ(value("k:11,200,20,1"), "1");
    EXPECT_EQ(shownSpacing, "100 MHz");
}

// Set Channel measures the noise receiving only; a sheet cancelled without a channel taken puts a
// transmitting radio back as it was, and says so when the radio refuses.
struct RestoreCase {
    const char* name;
    bool refused;
    const char* mode;  // the radio's transmitter mode afterwards
};

class OperatingRadio : public PolviRadioFlow, public ::testing::WithParamInterface<RestoreCase> {
    void prepare(sim::SimNode& n) override {
        n.setValue("k:5,200,3,0", "0", kPolvi);
        // The noise step's switch to receive-only goes through; any later mode write is refused.
        if (GetParam().refused) n.injectFault("k:5,200,3,1,", sim::Fault::RefuseIllegal, -1, 0, 1);
    }
};

TEST_P(OperatingRadio, CancelAfterSetChannelReturnsTheRadioToItsMode) {
    std::vector<std::string> texts;
    answerYesNoting(texts);
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->RadioState(), 0u);
        tesktest::ModalWatch<radiohop::CPolviManualChannel> choose([&](radiohop::CPolviManualChannel& d) {
            EXPECT_EQ(value("k:5,200,3,0"), "1");  // measuring, receive only
            d.reject();
        });
        page->OnSetChannel();
        EXPECT_EQ(choose.count(), 1);
        texts.clear();
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(value("k:5,200,3,0"), GetParam().mode);
    const bool said = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("could not be returned to Operating (TDD)") != std::string::npos;
    });
    EXPECT_EQ(said, GetParam().refused) << ::testing::PrintToString(texts);
}

INSTANTIATE_TEST_SUITE_P(Cases, OperatingRadio,
                         ::testing::Values(RestoreCase{"Returned", false, "0"},
                                           RestoreCase{"Refused", true, "1"}),
                         [](const auto& i) { return std::string(i.param.name); });

// Every road that ends the sheet of a transmitting radio leaves it transmitting: after Set Channel's
// noise measurement without a channel taken (OK, the close box), and after a change OK sends receiving
// only (the interleaving). The node holds afterwards no state it did not hold before.
struct LeavingRoad {
    const char* name;
    void (*act)(CCfgPropertySheet& s, CPolviOU1BPage1& page);
};

void setChannelCancelled(CPolviOU1BPage1& page) {
    tesktest::ModalWatch<radiohop::CPolviManualChannel> choose([](radiohop::CPolviManualChannel& d) { d.reject(); });
    page.OnSetChannel();
    EXPECT_EQ(choose.count(), 1);
}

const LeavingRoad kLeavingRoads[] = {
    {"SetChannelCancelledThenOk",
     [](CCfgPropertySheet& s, CPolviOU1BPage1& page) {
         setChannelCancelled(page);
         s.pressButton(fw::IdOk);
     }},
    {"SetChannelCancelledThenCloseBox",
     [](CCfgPropertySheet& s, CPolviOU1BPage1& page) {
         setChannelCancelled(page);
         s.close();
     }},
    {"InterleaveChangedThenOk",
     [](CCfgPropertySheet& s, CPolviOU1BPage1& page) {
         auto* il = page.control<QComboBox>(CPolviOU1BPage1::kInterleave);
         il->setCurrentIndex(il->currentIndex() == 0 ? 1 : 0);
         s.pressButton(fw::IdOk);
     }},
};

class TransmittingRadio : public PolviRadioFlow, public ::testing::WithParamInterface<LeavingRoad> {
    void prepare(sim::SimNode& n) override { n.setValue("k:5,200,3,0", "0", kPolvi); }
};

TEST_P(TransmittingRadio, IsLeftTransmittingByEveryRoadOutOfTheSheet) {
    std::vector<std::string> texts;
    answerYesNoting(texts);
    const std::set<std::string> before = censustest::heldStates(link.node());
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->RadioState(), 0u);
        GetParam().act(s, *page);
    });
    EXPECT_EQ(value("k:5,200,3,0"), "0") << ::testing::PrintToString(texts);
    EXPECT_EQ(censustest::heldStates(link.node()), before) << censustest::listed(censustest::heldStates(link.node()));
}

INSTANTIATE_TEST_SUITE_P(Roads, TransmittingRadio, ::testing::ValuesIn(kLeavingRoads),
                         [](const auto& i) { return std::string(i.param.name); });

// The radio does not answer the write that returns it to its mode: the wait has a working Cancel,
// and the user learns the radio may still be receiving only, and what to do.
class SilentReturn : public PolviRadioFlow {
    void prepare(sim::SimNode& n) override {
        n.setValue("k:5,200,3,0", "0", kPolvi);
        // The noise step's switch to receive-only is answered; the node is silent to the next mode write.
        n.injectFault("k:5,200,3,1,", sim::Fault::Silence, -1, 0, 1);
    }
};

TEST_F(SilentReturn, TheReturnToTheModeCanBeCancelledAndTheUserIsToldWhatToDo) {
    std::vector<std::string> texts;
    answerYesNoting(texts);
    int pressed = 0;
    bool gaveUp = false;
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        tesktest::ModalWatch<radiohop::CPolviManualChannel> choose([](radiohop::CPolviManualChannel& d) { d.reject(); });
        page->OnSetChannel();
        EXPECT_EQ(choose.count(), 1);
        texts.clear();
        link.node().clearReceived();
        // Time stands still once the node has the write: only the Cancel ends the wait (without one the
        // link would give up as time runs), however long the window takes to show.
        tesktest::CancelWhenOffered cancel(clock->clock(), [&] { return !sent("k:5,200,3,1,0").empty(); });
        s.pressButton(fw::IdCancel);
        pressed = cancel.pressed;
        gaveUp = cancel.gaveUp;
    });
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(app->GetCommCore()->GetConsecutiveTimeouts(), 0);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("Returning the outdoor unit to Operating (TDD) was cancelled") != std::string::npos &&
               t.find("may still be in Receiving only (RX)") != std::string::npos &&
               t.find("set its transmitter mode to Operating (TDD)") != std::string::npos;
    })) << ::testing::PrintToString(texts);
}

class CommissioningRadio : public PolviRadioFlow {
    void prepare(sim::SimNode& n) override { n.setValue("k:5,200,3,0", "3", kPolvi); }
};

// Leaving commissioning for the channel choice changes the radio's mode only: what the user typed
// or chose on the page and has not sent stays.
TEST_F(CommissioningRadio, SetChannelKeepsThePagesUnsentChoices) {
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    std::string hopId;
    int interleave = -1, chosenInterleave = -1;
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->RadioState(), 3u);
        page->control<QLineEdit>(CPolviOU1BPage1::kHopId)->setText("4321");
        auto* il = page->control<QComboBox>(CPolviOU1BPage1::kInterleave);
        chosenInterleave = il->currentIndex() == 0 ? 1 : 0;
        il->setCurrentIndex(chosenInterleave);
        tesktest::ModalWatch<radiohop::CPolviManualChannel> choose(
            [](radiohop::CPolviManualChannel& d) { d.reject(); });
        page->OnSetChannel();
        EXPECT_EQ(choose.count(), 1);
        EXPECT_EQ(page->RadioState(), 1u);
        hopId = page->control<QLineEdit>(CPolviOU1BPage1::kHopId)->text().toStdString();
        interleave = il->currentIndex();
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(hopId, "4321");
    EXPECT_EQ(interleave, chosenInterleave);
}

// A transmitting radio is taken to receive-only for a commissioning the user chose on the page; when the
// commissioning does not start, the radio transmits again in its mode (its hop is not left down), and
// the user is told, or told it stays receiving only when the radio refuses that too.
struct CommissioningNotStarted {
    const char* name;
    const char* start;   // the radio's mode when the sheet opens
    bool autosearch;     // else a manual channel choice
    bool returnRefused;  // the radio refuses the return to its mode
    const char* mode;    // the radio's mode afterwards
};

class CommissioningRefused : public PolviRadioFlow, public ::testing::WithParamInterface<CommissioningNotStarted> {
    void prepare(sim::SimNode& n) override {
        n.setValue("k:5,200,3,0", GetParam().start, kPolvi);
        n.setValue("k:6,200,1,0", "1", kPolvi);  // master
        n.injectFault("k:11,200,1,", sim::Fault::RefuseIllegal);
    }
};

TEST_P(CommissioningRefused, TheRadioTransmitsAgainInItsMode) {
    const CommissioningNotStarted& c = GetParam();
    std::vector<std::string> texts;
    answerYesNoting(texts);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    openRadio([&](CCfgPropertySheet& s) {
        auto* page = find<CPolviOU1BPage1>(s);
        ASSERT_NE(page, nullptr);
        selectMode(*page, 3);
        page->control<QRadioButton>(c.autosearch ? CPolviOU1BPage1::kAuto : CPolviOU1BPage1::kManual)->setChecked(true);
        if (!c.autosearch) {
            tesktest::ModalWatch<radiohop::CPolviManualChannel> choose([](radiohop::CPolviManualChannel& d) {
                d.setRowChecked(4, true);
                d.accept();
            });
            page->OnSetChannel();
            EXPECT_EQ(choose.count(), 1);
        }
        // The sheet's own write of the mode item comes first; the return after the failed start is refused.
        if (c.returnRefused) link.node().injectFault("k:5,200,3,1,0", sim::Fault::RefuseIllegal, -1, 0, 1);
        texts.clear();
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
    });
    link.node().clearFaults();
    EXPECT_FALSE(sent("k:11,200,1,").empty());  // the start was asked for
    EXPECT_EQ(value("k:5,200,3,0"), c.mode);
    EXPECT_EQ(value("k:6,200,2,0"), c.autosearch ? "1" : "5");
    const std::string mode = std::string(c.start) == "2" ? "Forced transmit (TX)" : "Operating (TDD)";
    const std::string said = ::testing::PrintToString(texts);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("Configuring the outdoor unit has failed."), std::string::npos) << said;
    if (c.returnRefused)
        EXPECT_NE(texts.back().find("could not be returned to " + mode + ": it may still be in Receiving only (RX)"),
                  std::string::npos)
            << said;
    else
        EXPECT_NE(texts.back().find("transmits again in " + mode), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommissioningRefused,
    ::testing::Values(CommissioningNotStarted{"ManualFromTdd", "0", false, false, "0"},
                      CommissioningNotStarted{"AutosearchFromTdd", "0", true, false, "0"},
                      CommissioningNotStarted{"ManualFromTx", "2", false, false, "2"},
                      CommissioningNotStarted{"ManualReturnRefused", "0", false, true, "1"}),
    [](const auto& i) { return std::string(i.param.name); });

// The radio does not give its future channel spacing: no spacing is chosen, so Activate (which resets the
// radio and breaks its hop) waits for the user's choice.
class UnreadFutureSpacing : public PolviRadioFlow {
    void prepare(sim::SimNode& n) override {
        PolviRadioFlow::prepare(n);
        n.injectFault("k:11,200,20,2", sim::Fault::RefuseFunctional);
    }
};

TEST_F(UnreadFutureSpacing, ActivateWaitsForAChosenSpacing) {
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    bool before = true, chosen = false;
    int shown = 0;
    size_t asked = 0, resets = 0;
    openRadio([&](CCfgPropertySheet& s) {
        auto* spacing = find<CPolviOU1BPage4>(s);
        ASSERT_NE(spacing, nullptr);
        s.setActivePage(spacing);
        auto* combo = spacing->control<QComboBox>(CPolviOU1BPage4::kSpacing);
        shown = combo->currentIndex();
        before = spacing->isItemEnabled(CPolviOU1BPage4::kActivate);
        // A press that comes through all the same asks nothing and resets nothing.
        link.node().clearReceived();
        spacing->OnActivate();
        asked = ui.messages().size();
        resets = sent("m:11,2").size();
        combo->setCurrentIndex(combo->findText("50 Mhz"));
        chosen = spacing->isItemEnabled(CPolviOU1BPage4::kActivate);
        s.pressButton(fw::IdCancel);
    });
    link.node().clearFaults();
    EXPECT_GE(failures.count(), 1);
    EXPECT_EQ(shown, -1);
    EXPECT_FALSE(before);
    EXPECT_EQ(asked, 0u);
    EXPECT_EQ(resets, 0u);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(value("k:11,200,20,1"), "1");
}

}  // namespace
