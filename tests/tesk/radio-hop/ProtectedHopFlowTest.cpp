// The protected hop sheet against a simulated protected node whose hop 1 ends at a protected far
// node: the pages it gets, the order of the writes of a frequency change over all four radios, what a
// far refusal leaves, the BER gating check and a far radio of the other family.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "NodeModel/QelNe.h"
#include "farend/ProtHopParams.h"
#include "farend/QelFarNode.h"
#include "farend/QelFarRadio.h"
#include "farend/QelFem.h"
#include "node-settings/SelectObjDlg.h"
#include "qel/families/FamilyWorld.h"
#include "tesk/radio-hop/NodeChanges.h"
#include "tesk/radio-hop/ProtectedHopNode.h"
#include "radio-hop/HopProtectedPages.h"
#include "radio-hop/RadioHopSheets.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ActAndClose.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/ModalWatch.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

// Closes each failure list, keeping its rows as "<item>|<reason>".
std::function<void(CPrgsResultDlg&)> KeepRows(std::vector<std::string>& rows) {
    return [&rows](CPrgsResultDlg& d) {
        for (int i = 0; i < d.GetRowCount(); ++i)
            rows.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + "|" +
                           d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    };
}

class ProtectedHopFlow : public tesktest::NodeSettingsFlow {
public:
    ProtectedHopFlow() : NodeSettingsFlow("pelta_protected") {}

protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        tesktest::ProtectedHopNode(link.node(), farBType, nearGating, farGating);
        connectNode();
        tesk::installRadioHopSettings();
        link.node().clearReceived();
    }
    int openHop(const std::function<void(fw::PropertySheet&)>& act) {
        tesktest::ModalWatch<fw::PropertySheet> watch(
            [&](fw::PropertySheet& s) { tesktest::actAndClose(s, [&] { act(s); }); });
        OpenUnitSheet(kHop1, 0);
        return watch.count();
    }
    // The writes of a command head in order: "near:<value>" and "far<fe>:<value>".
    std::vector<std::string> writes(const std::string& head) {
        std::vector<std::string> out;
        for (const std::string& c : link.node().received()) {
            if (c.rfind(head, 0) == 0) out.push_back("near:" + c.substr(head.size()));
            for (int fe : {3, 6}) {
                const std::string far = "k:20,1,1," + std::to_string(fe) + "," + head;
                if (c.rfind(far, 0) == 0) out.push_back("far" + std::to_string(fe) + ":" + c.substr(far.size()));
            }
        }
        return out;
    }
    // The sheet opened, edit changes the hop page, the faults are put in and OK is pressed. The rows of
    // the failure lists, as "<item>|<reason>".
    std::vector<std::string> sendEdit(const std::vector<std::string>& faults,
                                      const std::function<void(CHopProtectedPage&)>& edit) {
        std::vector<std::string> rows;
        tesktest::ModalWatch<CPrgsResultDlg> failures(KeepRows(rows));
        ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
        openHop([&](fw::PropertySheet& s) {
            auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
            ASSERT_NE(page, nullptr);
            edit(*page);
            for (const std::string& f : faults) link.node().injectFault(f, sim::Fault::RefuseFunctional);
            rows.clear();
            s.pressButton(fw::IdOk);
            if (s.isVisible()) s.pressButton(fw::IdCancel);
        });
        return rows;
    }
    // All four radios hold the scrambler's entry 2 and the sheet's scrambler is changed.
    std::vector<std::string> sendOtherScrambler(const std::vector<std::string>& faults) {
        for (sim::SimNode* n : {&link.node(), link.node().farNode(1)})
            for (int fe : {3, 6}) n->setValue("k:6,5,1,100,6,0", "2", fe);
        return sendEdit(faults, [](CHopProtectedPage& page) {
            auto* scrambler = page.control<QComboBox>(CHopProtectedPage::kScrambler);
            ASSERT_NE(scrambler, nullptr);
            ASSERT_TRUE(scrambler->isEnabled());
            scrambler->setCurrentIndex(scrambler->currentIndex() == 0 ? 1 : 0);
        });
    }
    // Diversity with straight pairs: near B and far B on their own frequencies.
    void straightDiversity() {
        sim::SimNode& far = *link.node().farNode(1);
        for (const char* key : {"k:6,5,72,200,3,0", "k:6,5,72,200,3,99"}) link.node().setValue(key, "2");
        link.node().setValue("k:6,5,1,100,1,1,0", "37500000", 6);
        link.node().setValue("k:6,5,1,100,1,2,0", "39400000", 6);
        far.setValue("k:6,5,1,100,1,1,0", "39400000", 6);
        far.setValue("k:6,5,1,100,1,2,0", "37500000", 6);
    }
    std::string nearValue(const char* key, int unit) { return link.node().value(key, unit).value_or("<none>"); }
    std::string farValue(const char* key, int unit) { return link.node().farNode(1)->value(key, unit).value_or("<none>"); }

    int farBType = 3;
    std::string nearGating = "1";
    std::string farGating = "1";
};

TEST_F(ProtectedHopFlow, HotStandbyHopGetsTheHopPageThenTheRadioPage) {
    EXPECT_EQ(openHop([](fw::PropertySheet& s) {
                  ASSERT_EQ(s.pageCount(), 2);
                  auto* hop = dynamic_cast<CHopPageZentriProtectedHopSetting*>(s.page(0));
                  ASSERT_NE(hop, nullptr);
                  EXPECT_FALSE(hop->UnitsMissing());
                  EXPECT_NE(dynamic_cast<CHopPageZentriRadioSetting*>(s.page(1)), nullptr);
                  s.pressButton(fw::IdCancel);
              }),
              1);
}

TEST_F(ProtectedHopFlow, FrequencyChangeIsWrittenFarEndFirstOnAllFourRadios) {
    ui.answerMessage(fw::IdYes);  // the interrupting change
    openHop([&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
        ASSERT_NE(page, nullptr);
        // Near TX below near RX: the far pair is shown.
        EXPECT_FALSE(page->NearShown(0));
        EXPECT_EQ(page->itemText(CHopProtectedPage::kTxFreq), "39010000");
        page->setItemText(CHopProtectedPage::kTxFreq, "39012000");
        s.pressButton(fw::IdOk);
    });
    // Both far radios (the far node's radio B first here), then both near radios, which keep TX
    // one hop-frequency apart from the far TX.
    const std::vector<std::string> got = writes("k:6,5,1,100,1,1,1,");
    EXPECT_EQ(got, (std::vector<std::string>{"far6:39012000", "far3:39012000", "near:38002000", "near:38002000"}));
    EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", 6), "39012000");
    EXPECT_EQ(nearValue("k:6,5,1,100,1,1,0", 6), "38002000");
}

TEST_F(ProtectedHopFlow, AFarRefusalInTheMiddleLeavesTheNearEndAsItWas) {
    // The far radio written first refuses: the run stops there, before any near radio.
    link.node().injectFault("k:20,1,1,6,k:6,5,1,100,1,1,1,", sim::Fault::RefuseFunctional);
    ui.answerMessage(fw::IdYes);
    std::vector<std::string> rows;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.GetRowCount(); ++i)
            rows.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + "|" +
                           d.List()->topLevelItem(i)->text(1).toStdString());
        d.endDialog(fw::IdOk);
    });
    openHop([&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
        ASSERT_NE(page, nullptr);
        page->setItemText(CHopProtectedPage::kTxFreq, "39012000");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(writes("k:6,5,1,100,1,1,1,"), std::vector<std::string>{"far6:39012000"});
    for (int fe : {3, 6}) EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", fe), "39010000") << fe;
    for (int fe : {3, 6}) EXPECT_EQ(nearValue("k:6,5,1,100,1,1,0", fe), "38000000") << fe;
    EXPECT_EQ(result.count(), 1);
    EXPECT_EQ(rows, std::vector<std::string>{"TX- frequency|Far-end"});
}

// What an edit shows: its text, or the placeholder that stands for a value not read.
std::string ShownText(fw::PropertyPage& page, int id) {
    auto* edit = page.control<QLineEdit>(id);
    if (!edit) return "<none>";
    return (edit->text().isEmpty() ? edit->placeholderText() : edit->text()).toStdString();
}

// A frequency read refused as the page opens: every radio moves by the step from the old frequency
// and keeps the spacing of near radio B, so with any of them unread the change is refused, naming
// what must be read first, and no radio of either node gets a frequency.
struct ProtUnreadEnd {
    const char* name;
    bool far;
    const char* read;
    const char* txShown;
};

void PrintTo(const ProtUnreadEnd& c, std::ostream* os) { *os << c.name; }

class ProtectedHopUnreadEnd : public ProtectedHopFlow, public ::testing::WithParamInterface<ProtUnreadEnd> {};

TEST_P(ProtectedHopUnreadEnd, NoRadioIsMovedByAStepFromAValueNeverRead) {
    const ProtUnreadEnd& c = GetParam();
    (c.far ? *link.node().farNode(1) : link.node()).injectFault(c.read, sim::Fault::RefuseFunctional);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    bool closed = false;
    openHop([&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->NearShown(0));
        EXPECT_EQ(ShownText(*page, CHopProtectedPage::kTxFreq), c.txShown);
        // The end not shown says its frequency was not read.
        const std::string limits = page->itemText(CHopProtectedPage::kFreqLimits);
        EXPECT_EQ(limits.find("near-end TX frequency not read") != std::string::npos, std::string(c.name) == "NearTx")
            << limits;
        page->setItemText(CHopProtectedPage::kTxFreq, "39012000");
        s.pressButton(fw::IdOk);
        closed = !s.isVisible();
        if (!closed) s.pressButton(fw::IdCancel);
    });
    EXPECT_FALSE(closed);
    EXPECT_TRUE(writes("k:6,5,1,100,1,1,1,").empty());
    bool named = false;
    // The message names the frequency that was not read, RX as well as TX.
    const std::string name(c.name);
    const std::string said = std::string(c.far ? "far-end " : "near-end ") +
                             (name.substr(name.size() - 2) == "Rx" ? "RX" : "TX") + " frequency was not read";
    for (const auto& m : ui.messages()) named |= m.text.find(said) != std::string::npos;
    EXPECT_TRUE(named) << said;
    for (int fe : {3, 6}) EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", fe), "39010000") << fe;
    for (int fe : {3, 6}) EXPECT_EQ(nearValue("k:6,5,1,100,1,1,0", fe), "38000000") << fe;
}

INSTANTIATE_TEST_SUITE_P(Reads, ProtectedHopUnreadEnd,
                         ::testing::Values(ProtUnreadEnd{"NearTx", false, "k:6,5,1,100,1,1,0", "39010000"},
                                           ProtUnreadEnd{"NearRx", false, "k:6,5,1,100,1,2,0", "39010000"},
                                           ProtUnreadEnd{"FarTx", true, "k:6,5,1,100,1,1,0", "Not read"}),
                         [](const ::testing::TestParamInfo<ProtUnreadEnd>& i) { return std::string(i.param.name); });

// Shared settings of the near radios the node refused to give as the page opens hold the program's
// starting values, and pairs whose near RX frequency was refused are not known to be straight or
// crossed. With nothing changed, OK must leave every radio of both nodes as it holds its settings: all
// four hold values unlike the starting ones (ALCQ on, scrambler and interleaving not the first entry),
// the pairs of a diversity hop different ones.
struct UnreadShared {
    const char* name;
    bool diversity;
    std::vector<const char*> refused;  // near reads the node refuses
};

void PrintTo(const UnreadShared& c, std::ostream* os) { *os << c.name; }

class ProtectedHopUnreadShared : public ProtectedHopFlow, public ::testing::WithParamInterface<UnreadShared> {};

TEST_P(ProtectedHopUnreadShared, OKGivesNoRadioAValueNeverRead) {
    const UnreadShared& c = GetParam();
    sim::SimNode& far = *link.node().farNode(1);
    if (c.diversity) straightDiversity();
    for (sim::SimNode* n : {&link.node(), &far})
        for (int fe : {3, 6}) {
            n->setValue("k:6,5,1,100,3,1,0", "1", fe);
            n->setValue("k:6,5,1,100,4,0", "2", fe);
            n->setValue("k:6,5,1,100,6,0", c.diversity && fe == 6 ? "1" : "2", fe);
        }
    const char* keys[] = {"k:6,5,1,100,3,1,0", "k:6,5,1,100,4,0", "k:6,5,1,100,6,0", "k:6,5,1,100,5,0",
                          "k:6,5,1,100,1,1,0", "k:6,5,1,100,1,2,0"};
    auto state = [&] {
        std::vector<std::string> out;
        for (const char* key : keys)
            for (int fe : {3, 6}) out.push_back(std::string(key) + "@" + std::to_string(fe) + "=" +
                                                nearValue(key, fe) + "|" + farValue(key, fe));
        return out;
    };
    const std::vector<std::string> before = state();
    for (const char* read : c.refused) link.node().injectFault(read, sim::Fault::RefuseFunctional);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    bool closed = false;
    openHop([&](fw::PropertySheet& s) {
        ASSERT_NE(dynamic_cast<CHopProtectedPage*>(s.page(0)), nullptr);
        s.pressButton(fw::IdOk);
        closed = !s.isVisible();
        if (!closed) s.pressButton(fw::IdCancel);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(state(), before);
    for (const char* head : {"k:6,5,1,100,3,1,1,", "k:6,5,1,100,4,1,", "k:6,5,1,100,6,1,", "k:6,5,1,100,1,1,1,"})
        EXPECT_TRUE(writes(head).empty()) << head;
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ProtectedHopUnreadShared,
    ::testing::Values(UnreadShared{"HotStandbyNearSettings", false,
                                   {"k:6,5,1,100,3,1,0", "k:6,5,1,100,4,0", "k:6,5,1,100,6,0"}},
                      UnreadShared{"DiversityNearRx", true, {"k:6,5,1,100,1,2,0"}}),
    [](const ::testing::TestParamInfo<UnreadShared>& i) { return std::string(i.param.name); });

// The far radios disagree on the scrambler and near radio A's, which all four would take, was refused
// as the page opened: OK writes no radio, and the failure list names near radio A's item as not read.
TEST_F(ProtectedHopFlow, FarRadiosThatDisagreeGetNoScramblerNeverRead) {
    sim::SimNode& far = *link.node().farNode(1);
    far.setValue("k:6,5,1,100,6,0", "2", 3);
    far.setValue("k:6,5,1,100,6,0", "1", 6);
    link.node().injectFault("k:6,5,1,100,6,0", sim::Fault::RefuseFunctional);
    std::vector<std::string> rows;
    tesktest::ModalWatch<CPrgsResultDlg> failures(KeepRows(rows));
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    openHop([&](fw::PropertySheet& s) {
        ASSERT_NE(dynamic_cast<CHopProtectedPage*>(s.page(0)), nullptr);
        rows.clear();  // the refused reads
        s.pressButton(fw::IdOk);
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    EXPECT_TRUE(writes("k:6,5,1,100,6,1,").empty());
    EXPECT_EQ(farValue("k:6,5,1,100,6,0", 3), "2");
    EXPECT_EQ(farValue("k:6,5,1,100,6,0", 6), "1");
    bool named = false;
    for (const std::string& r : rows) named |= r.rfind("Scrambler|not read from the node", 0) == 0;
    EXPECT_TRUE(named) << ::testing::PrintToString(rows);
}

class GatedHopFlow : public ProtectedHopFlow {
public:
    GatedHopFlow() { nearGating = "5"; }
};

TEST_F(GatedHopFlow, BerGatingTimeAboveThreeRefusesThePageUntilLowered) {
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    const std::string refusal =
        "The maximum allowed value for the gating time is 3s.The current near-end value is 5s and the far-end is 1s.";
    auto refusals = [&] {
        int n = 0;
        for (const auto& m : ui.messages()) n += m.text.find(refusal) != std::string::npos;
        return n;
    };
    bool firstDone = true;
    openHop([&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
        ASSERT_NE(page, nullptr);
        // Apply is refused as well.
        EXPECT_FALSE(page->onApply());
        firstDone = page->IsDone();
        s.pressButton(fw::IdCancel);
    });
    EXPECT_GE(refusals(), 2);
    EXPECT_FALSE(firstDone);
    // Lowered to 3 s on the node: the page opens without the message.
    link.node().setValue("k:6,200,7,1,211,1,0", "3");
    const int before = refusals();
    ui.onMessage({});
    openHop([&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
        ASSERT_NE(page, nullptr);
        s.pressButton(fw::IdCancel);
    });
    EXPECT_EQ(refusals(), before);
}

TEST_F(ProtectedHopFlow, OnlyTheLastPageRunsTheHopActor) {
    tesktest::ShowCounter<CPrgsDlg> runs(
        [](CPrgsDlg& d) { return d.windowTitle() == QStringLiteral("Setting hop parameters..."); });
    openHop([&](fw::PropertySheet& s) {
        s.setActivePage(1);
        auto* radios = dynamic_cast<CHopPageZentriRadioSetting*>(s.page(1));
        ASSERT_NE(radios, nullptr);
        radios->setItemText(CHopPageZentriRadioSetting::kSetPoints[1], "35");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(runs.count(), 1);
    // The actor's last step wrote the far radio A's set point.
    EXPECT_EQ(farValue("k:6,5,1,100,3,2,0", 3), "35");
}

// The near radios hold one value of a shared setting and the far radios another. The user changes only
// a radio's set point, or that setting itself. OK sets ends that disagree alike only when the user agrees
// to a question naming the setting; No sends the set point alone. An edited setting needs no question:
// all four radios get the user's value. The node's whole state after OK, near and far, is the state
// before with only what the user changed or agreed to.
struct Levelling {
    const char* name;
    bool diversity;
    const char* key;  // the setting's read key on each radio
    const char* nearHolds;
    const char* farHolds;
    const char* named;   // how the question names it
    int combo;           // 0: the user edits a set point; else the setting's combo the user sets
    const char* choose;  // the entry the user picks there
    const char* setTo;   // what all four radios then hold
    bool yes;
};

void PrintTo(const Levelling& c, std::ostream* os) { *os << c.name; }

class ProtectedHopLevelling : public ProtectedHopFlow, public ::testing::WithParamInterface<Levelling> {};

TEST_P(ProtectedHopLevelling, EndsThatDisagreeAreSetAlikeOnlyWhenEditedOrAgreed) {
    const Levelling& c = GetParam();
    constexpr const char* kSetPoint = "k:6,5,1,100,3,2,0";
    if (c.diversity) straightDiversity();
    sim::SimNode& far = *link.node().farNode(1);
    for (int fe : {3, 6}) {
        link.node().setValue(c.key, c.nearHolds, fe);
        far.setValue(c.key, c.farHolds, fe);
    }
    tesktest::MakeFarCapacity(far);
    auto expectedNear = link.node().allValues();
    auto expectedFar = far.allValues();
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return int(c.yes ? fw::IdYes : fw::IdNo);
    });
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    bool closed = false;
    ASSERT_EQ(openHop([&](fw::PropertySheet& s) {
                  if (c.combo) {
                      auto* box = s.page(0)->control<QComboBox>(c.combo);
                      ASSERT_NE(box, nullptr);
                      ASSERT_TRUE(box->isEnabled());
                      const int entry = box->findText(QString::fromUtf8(c.choose));
                      ASSERT_GE(entry, 0) << c.choose;
                      box->setCurrentIndex(entry);
                  } else {
                      s.setActivePage(1);
                      auto* radios = dynamic_cast<CHopPageZentriRadioSetting*>(s.page(1));
                      ASSERT_NE(radios, nullptr);
                      radios->setItemText(CHopPageZentriRadioSetting::kSetPoints[0], "34");
                  }
                  s.pressButton(fw::IdOk);
                  closed = !s.isVisible();
                  if (!closed) s.pressButton(fw::IdCancel);
              }),
              1);
    EXPECT_TRUE(closed);
    bool named = false;
    for (const std::string& text : asked) named |= text.find(c.named) != std::string::npos;
    EXPECT_EQ(named, c.combo == 0) << (asked.empty() ? "nothing asked" : asked.back());
    // Only a setting that cuts the payload while it changes makes the question say the hop may be interrupted.
    const bool cuts = std::string(c.named) == "modulation" || std::string(c.named) == "interleaving";
    for (const std::string& text : asked)
        if (text.find("set them alike") != std::string::npos)
            EXPECT_EQ(text.find("interrupt") != std::string::npos, cuts) << text;
    const bool level = c.combo || c.yes;
    for (int fe : {3, 6}) {
        if (c.combo) expectedNear[{fe, c.key}] = c.setTo;
        if (level) expectedFar[{fe, c.key}] = c.combo ? c.setTo : c.nearHolds;
    }
    if (!c.combo) expectedNear[{3, kSetPoint}] = "34";
    EXPECT_EQ(tesktest::Changes(expectedNear, link.node().allValues()), std::vector<std::string>{});
    EXPECT_EQ(tesktest::Changes(expectedFar, far.allValues()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Radios, ProtectedHopLevelling,
    ::testing::Values(
        Levelling{"ModulationYes", false, "k:6,5,1,100,5,0", "1", "0", "modulation", 0, "", "", true},
        Levelling{"ModulationNo", false, "k:6,5,1,100,5,0", "1", "0", "modulation", 0, "", "", false},
        Levelling{"InterleavingYes", false, "k:6,5,1,100,4,0", "4", "2", "interleaving", 0, "", "", true},
        Levelling{"InterleavingNo", false, "k:6,5,1,100,4,0", "4", "2", "interleaving", 0, "", "", false},
        Levelling{"AlcqYes", false, "k:6,5,1,100,3,1,0", "1", "0", "ALCQ/ATPC", 0, "", "", true},
        Levelling{"AlcqNo", false, "k:6,5,1,100,3,1,0", "1", "0", "ALCQ/ATPC", 0, "", "", false},
        Levelling{"ScramblerYes", false, "k:6,5,1,100,6,0", "1", "2", "scrambler", 0, "", "", true},
        Levelling{"ScramblerNo", false, "k:6,5,1,100,6,0", "1", "2", "scrambler", 0, "", "", false},
        Levelling{"AlcqEdited", false, "k:6,5,1,100,3,1,0", "1", "2", "ALCQ/ATPC", CHopProtectedPage::kAutoPower,
                  "Off", "0", false},
        Levelling{"ScramblerEdited", false, "k:6,5,1,100,6,0", "1", "2", "scrambler", CHopProtectedPage::kScrambler,
                  "2", "2", false},
        Levelling{"DiversityAlcqYes", true, "k:6,5,1,100,3,1,0", "0", "1", "ALCQ/ATPC", 0, "", "", true},
        Levelling{"DiversityAlcqNo", true, "k:6,5,1,100,3,1,0", "0", "1", "ALCQ/ATPC", 0, "", "", false},
        Levelling{"DiversityScramblerYes", true, "k:6,5,1,100,6,0", "2", "1", "scrambler", 0, "", "", true},
        Levelling{"DiversityScramblerNo", true, "k:6,5,1,100,6,0", "2", "1", "scrambler", 0, "", "", false},
        Levelling{"DiversityInterleavingNo", true, "k:6,5,1,100,4,0", "0", "4", "interleaving", 0, "", "", false},
        Levelling{"DiversityAlcqEdited", true, "k:6,5,1,100,3,1,0", "0", "1", "ALCQ/ATPC",
                  CHopProtectedPage::kAutoPower, "ALCQ", "1", false}),
    [](const ::testing::TestParamInfo<Levelling>& i) { return std::string(i.param.name); });

// A diversity hop whose pairs can't be told from the frequencies: near radio A receives on a frequency
// no far radio (or both near radios receive on the one far radio A sends). A change of pair A's
// frequency or scrambler would go to a far or near radio picked on a guess, breaking the other pair:
// nothing is sent, the failure list says why, and the node is as it was.
struct UntoldPairs {
    const char* name;
    const char* nearRxA;  // near radio A's RX frequency
    const char* nearRxB;  // near radio B's RX frequency
    bool scrambler;       // the user changes pair A's scrambler, else pair A's TX frequency
};

void PrintTo(const UntoldPairs& c, std::ostream* os) { *os << c.name; }

class DiversityUntoldPairs : public ProtectedHopFlow, public ::testing::WithParamInterface<UntoldPairs> {};

TEST_P(DiversityUntoldPairs, NothingIsSentOnAGuessAndTheReasonIsShown) {
    const UntoldPairs& c = GetParam();
    straightDiversity();
    sim::SimNode& far = *link.node().farNode(1);
    link.node().setValue("k:6,5,1,100,1,2,0", c.nearRxA, 3);
    link.node().setValue("k:6,5,1,100,1,2,0", c.nearRxB, 6);
    tesktest::MakeFarCapacity(far);
    const tesktest::NodeValues nearBefore = link.node().allValues();
    const tesktest::NodeValues farBefore = far.allValues();
    const std::vector<std::string> rows = sendEdit({}, [&](CHopProtectedPage& page) {
        if (c.scrambler) {
            auto* box = page.control<QComboBox>(CHopProtectedPage::kScramblerA);
            ASSERT_NE(box, nullptr);
            box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
        } else {
            const unsigned long shown = std::stoul(page.itemText(CHopProtectedPage::kTxFreq));
            page.setItemText(CHopProtectedPage::kTxFreq, std::to_string(shown + 2000));
        }
    });
    EXPECT_EQ(tesktest::Changes(nearBefore, link.node().allValues()), std::vector<std::string>{});
    EXPECT_EQ(tesktest::Changes(farBefore, far.allValues()), std::vector<std::string>{});
    ASSERT_FALSE(rows.empty());
    for (const std::string& row : rows) EXPECT_NE(row.find("can't be told"), std::string::npos) << row;
}

INSTANTIATE_TEST_SUITE_P(Pairs, DiversityUntoldPairs,
                         ::testing::Values(UntoldPairs{"NoNearRadioHearsFarA", "39011000", "39400000", false},
                                           UntoldPairs{"BothNearRadiosHearFarA", "39010000", "39010000", false},
                                           UntoldPairs{"NoFarRadioSendsToNearA", "39011000", "39400000", true}),
                         [](const ::testing::TestParamInfo<UntoldPairs>& i) { return std::string(i.param.name); });

// A diversity hop whose TX frequencies are out of line with nothing edited, and the user agrees to set them
// alike: each TX frequency is realigned to the RX frequency of the radio it pairs with. The pairs are told
// by what is known (a radio whose frequencies match exactly one radio at the other end), never by comparing
// one frequency each way: frequencies that mislead that compare would move a radio of the other pair and
// break its link. Where the pairs can't be told nothing is moved and the failure list says why.
struct RealignCase {
    const char* name;
    std::vector<std::tuple<bool, const char*, int, const char*>> set;       // far?, key, unit, value
    std::vector<std::tuple<bool, const char*, int, const char*>> expected;  // what the realign changes
    bool refused;
};

void PrintTo(const RealignCase& c, std::ostream* os) { *os << c.name; }

class DiversityRealign : public ProtectedHopFlow, public ::testing::WithParamInterface<RealignCase> {};

constexpr const char* kTx = "k:6,5,1,100,1,1,0";
constexpr const char* kRx = "k:6,5,1,100,1,2,0";

TEST_P(DiversityRealign, PairsAreToldByWhatIsKnownOrNothingMoves) {
    const RealignCase& c = GetParam();
    straightDiversity();
    sim::SimNode& far = *link.node().farNode(1);
    for (const auto& [isFar, key, unit, value] : c.set) (isFar ? far : link.node()).setValue(key, value, unit);
    tesktest::MakeFarCapacity(far);
    tesktest::NodeValues expectedNear = link.node().allValues();
    tesktest::NodeValues expectedFar = far.allValues();
    for (const auto& [isFar, key, unit, value] : c.expected) (isFar ? expectedFar : expectedNear)[{unit, key}] = value;
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return int(fw::IdYes);
    });
    std::vector<std::string> rows;
    tesktest::ModalWatch<CPrgsResultDlg> failures(KeepRows(rows));
    openHop([&](fw::PropertySheet& s) {
        ASSERT_NE(dynamic_cast<CHopPageZentriProtectedHopSettingDiv*>(s.page(0)), nullptr);
        s.pressButton(fw::IdOk);
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    bool levelAsked = false;
    for (const std::string& text : asked) levelAsked |= text.find("TX frequencies") != std::string::npos;
    EXPECT_TRUE(levelAsked) << ::testing::PrintToString(asked);
    EXPECT_EQ(tesktest::Changes(expectedNear, link.node().allValues()), std::vector<std::string>{});
    EXPECT_EQ(tesktest::Changes(expectedFar, far.allValues()), std::vector<std::string>{});
    EXPECT_EQ(!rows.empty(), c.refused) << ::testing::PrintToString(rows);
    for (const std::string& row : rows) EXPECT_NE(row.find("can't be told"), std::string::npos) << row;
}

// The straight hop: near A 38000000/39010000, near B 37500000/39400000 (TX/RX), far A 39010000/38000000,
// far B 39400000/37500000.
INSTANTIATE_TEST_SUITE_P(
    Pairs, DiversityRealign,
    ::testing::Values(
        RealignCase{"NearAMoved", {{false, kTx, 3, "38002000"}}, {{false, kTx, 3, "38000000"}}, false},
        // Near radio A transmits on far radio B's RX frequency too: it matches both far radios; near B and far A
        // match one radio each, straight.
        RealignCase{"StraightWhileNearATransmitsOnFarBsRx", {{false, kTx, 3, "37500000"}},
                    {{false, kTx, 3, "38000000"}}, false},
        // Crossed, both near radios moved off their far radios' RX frequencies: the far radios still transmit on
        // the near radios' RX frequencies, crosswise.
        RealignCase{"CrossedWhileNoNearTxMatches",
                    {{false, kTx, 3, "38002000"},
                     {false, kTx, 6, "37502000"},
                     {true, kTx, 3, "39400000"},
                     {true, kRx, 3, "37500000"},
                     {true, kTx, 6, "39010000"},
                     {true, kRx, 6, "38000000"}},
                    {{false, kTx, 3, "38000000"}, {false, kTx, 6, "37500000"}}, false},
        RealignCase{"NoFrequencyMatches",
                    {{false, kTx, 3, "38002000"},
                     {false, kTx, 6, "37502000"},
                     {true, kTx, 3, "39012000"},
                     {true, kTx, 6, "39402000"}},
                    {}, true},
        // Both near radios match far radio A only: one says straight, the other crossed.
        RealignCase{"BothNearRadiosMatchFarA", {{false, kTx, 6, "38000000"}, {true, kTx, 6, "39402000"}}, {}, true}),
    [](const ::testing::TestParamInfo<RealignCase>& i) { return std::string(i.param.name); });

TEST_F(ProtectedHopFlow, ARefusedWriteFollowedByAGoodOneIsStillReported) {
    // The near radio A's set point is written before the far radio A's; only the first is refused.
    link.node().injectFault("k:6,5,1,100,3,2,1,", sim::Fault::RefuseFunctional);
    std::vector<std::string> rows;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.GetRowCount(); ++i)
            rows.push_back(d.List()->topLevelItem(i)->text(0).toStdString());
        d.endDialog(fw::IdOk);
    });
    openHop([&](fw::PropertySheet& s) {
        s.setActivePage(1);
        auto* radios = dynamic_cast<CHopPageZentriRadioSetting*>(s.page(1));
        ASSERT_NE(radios, nullptr);
        radios->setItemText(CHopPageZentriRadioSetting::kSetPoints[0], "34");
        radios->setItemText(CHopPageZentriRadioSetting::kSetPoints[1], "35");
        s.pressButton(fw::IdOk);
    });
    EXPECT_EQ(farValue("k:6,5,1,100,3,2,0", 3), "35");
    EXPECT_EQ(result.count(), 1);
    EXPECT_EQ(rows.size(), 1u);
}

class MixedHopFlow : public ProtectedHopFlow {
public:
    MixedHopFlow() { farBType = 4; }
};

TEST_F(MixedHopFlow, FarRadioBOfTheOtherFamilyDisablesOnlyItsGroup) {
    openHop([&](fw::PropertySheet& s) {
        ASSERT_EQ(s.pageCount(), 2);
        auto* hop = dynamic_cast<CHopProtectedPage*>(s.page(0));
        ASSERT_NE(hop, nullptr);
        EXPECT_TRUE(hop->UnitsMissing());
        EXPECT_FALSE(hop->control<QWidget>(CHopProtectedPage::kMissing)->isHidden());
        EXPECT_FALSE(hop->isItemEnabled(CHopProtectedPage::kInterleave));
        s.setActivePage(1);
        auto* radios = dynamic_cast<CHopPageZentriRadioSetting*>(s.page(1));
        ASSERT_NE(radios, nullptr);
        using R = CHopPageZentriRadioSetting;
        EXPECT_EQ(radios->control<QGroupBox>(R::kGroups[3])->title().toStdString(), "Unit missing");
        for (int id : {R::kPowers[3], R::kSpins[3], R::kSetPoints[3]}) EXPECT_FALSE(radios->isItemEnabled(id)) << id;
        for (int r : {0, 1, 2}) EXPECT_TRUE(radios->isItemEnabled(R::kPowers[r])) << r;
        EXPECT_EQ(radios->control<QGroupBox>(R::kGroups[1])->title().toStdString().rfind("Far-end:", 0), 0u);
        s.pressButton(fw::IdOk);
    });
    // The inert page sends nothing; the untouched radio page has nothing to send either.
    for (const char* head : {"k:6,5,1,100,1,1,1,", "k:6,5,1,100,2,2,1,", "k:6,5,1,100,4,1,", "k:6,5,1,100,3,1,1,"})
        EXPECT_TRUE(writes(head).empty()) << head;
}

class CrossedDiversityHopFlow : public ProtectedHopFlow {
protected:
    void SetUp() override {
        ProtectedHopFlow::SetUp();
        // Diversity; near radio A transmits on far radio B's RX frequency and B on A's.
        for (const char* key : {"k:6,5,72,200,3,0", "k:6,5,72,200,3,99"}) link.node().setValue(key, "2");
        link.node().setValue("k:6,5,1,100,1,1,0", "37500000", 6);
        link.node().farNode(1)->setValue("k:6,5,1,100,1,2,0", "37500000", 3);
        link.node().farNode(1)->setValue("k:6,5,1,100,1,2,0", "38000000", 6);
    }
};

TEST_F(CrossedDiversityHopFlow, CrossedPairsAreRegroupedAndNamedInTheCaptions) {
    openHop([&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopPageZentriProtectedHopSettingDiv*>(s.page(0));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->Crossed());
        EXPECT_EQ(page->control<QGroupBox>(CHopProtectedPage::kHopOne)->title().toStdString(),
                  "Hop one with frequency from far-end:OU1B to OU1A");
        // Regrouped, the frequencies agree: no conflict note.
        EXPECT_TRUE(page->control<QWidget>(CCfgPropertyPage::kConflictText)->isHidden());
        s.pressButton(fw::IdCancel);
    });
}

// On a diversity hop each far radio takes its new frequency before the near radio it links with: a far
// radio that refuses leaves its near radio on the frequency it has, or the pair's link is broken.
TEST_F(CrossedDiversityHopFlow, AFarRefusalLeavesItsNearRadioOnItsFrequency) {
    const std::vector<std::string> rows =
        sendEdit({"k:20,1,1,3,k:6,5,1,100,1,1,1,", "k:20,1,1,6,k:6,5,1,100,1,1,1,"}, [](CHopProtectedPage& page) {
            const unsigned long shown = std::stoul(page.itemText(CHopProtectedPage::kTxFreq));
            page.setItemText(CHopProtectedPage::kTxFreq, std::to_string(shown + 2000));
        });
    for (const std::string& w : writes("k:6,5,1,100,1,1,1,")) EXPECT_NE(w.substr(0, 4), "near") << w;
    EXPECT_EQ(nearValue("k:6,5,1,100,1,1,0", 3), "38000000");
    EXPECT_EQ(nearValue("k:6,5,1,100,1,1,0", 6), "37500000");
    EXPECT_FALSE(rows.empty());
}

}  // namespace

namespace {

// A shared setting changed on near radio A goes to all four radios, the first far radio first. When the
// hop is down at the send, or that far radio refuses, no radio is written: the other three radios keep
// the node's value in the model with no edit of their own (else they are named as unsent edits the user
// never made, and saved in a node file as values the node does not hold), near radio A keeps the user's
// edit for the next send, and the failure names the hop as the reason, not a lost link.
struct StoppedShared {
    const char* name;
    std::vector<std::string> faults;  // commands the node refuses once the sheet is open
    const char* reason;               // a part of the failure list's reason
};

void PrintTo(const StoppedShared& c, std::ostream* os) { *os << c.name; }

class ProtectedHopStoppedShared : public ProtectedHopFlow, public ::testing::WithParamInterface<StoppedShared> {
protected:
    // Near A, near B, far A and far B's item of that id.
    std::vector<CCfgObject*> radios(unsigned id) {
        CQelNe* ne = app->GetNodePtr();
        auto* far = dynamic_cast<CQelFem&>(ne->GetFEM()).GetFarNode(1);
        auto* hop = far ? dynamic_cast<CQelFarProtHopOrnis*>(far->GetHop()) : nullptr;
        CQelFe *nearA = nullptr, *nearB = nullptr;
        CQelFarOrnis *farA = nullptr, *farB = nullptr;
        if (hop) hop->GetRadios(nearA, nearB, farA, farB);
        if (!nearA || !nearB || !farA || !farB) return {};
        return {ne->SeekCfgObject(nearA->GetFeNumber(), id, CFG_NO_PARAM, CFG_NO_PARAM),
                ne->SeekCfgObject(nearB->GetFeNumber(), id, CFG_NO_PARAM, CFG_NO_PARAM), farA->FindCfgItem(id),
                farB->FindCfgItem(id)};
    }
};

TEST_P(ProtectedHopStoppedShared, NoRadioIsChangedAndTheHopIsNamed) {
    const StoppedShared& c = GetParam();
    const std::vector<std::string> rows = sendOtherScrambler(c.faults);
    for (int fe : {3, 6}) {
        EXPECT_EQ(nearValue("k:6,5,1,100,6,0", fe), "2") << fe;
        EXPECT_EQ(farValue("k:6,5,1,100,6,0", fe), "2") << fe;
    }
    const std::vector<CCfgObject*> items = radios(1564);
    ASSERT_EQ(items.size(), 4u);
    const char* names[] = {"near A", "near B", "far A", "far B"};
    ASSERT_NE(items[0], nullptr);
    std::string edited;
    items[0]->GetValueAsString(edited);
    for (int i = 1; i < 4; ++i) {
        ASSERT_NE(items[i], nullptr) << names[i];
        std::string v;
        items[i]->GetValueAsString(v);
        EXPECT_FALSE(items[i]->IsModified()) << names[i];
        EXPECT_NE(v, edited) << names[i];
    }
    EXPECT_TRUE(items[0]->IsModified());
    bool named = false;
    for (const std::string& r : rows) named |= r.find(c.reason) != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(rows);
    for (const auto& m : ui.messages()) EXPECT_EQ(m.text.find("Check the cable"), std::string::npos) << m.text;
}

INSTANTIATE_TEST_SUITE_P(
    Send, ProtectedHopStoppedShared,
    ::testing::Values(StoppedShared{"HopDown", {"k:20,1,1,6,k:4,1", "k:20,1,1,3,k:4,1"}, "hop"},
                      StoppedShared{"FirstFarRadioRefuses",
                                    {"k:20,1,1,6,k:6,5,1,100,6,1,", "k:20,1,1,3,k:6,5,1,100,6,1,"},
                                    "functional"}),
    [](const ::testing::TestParamInfo<StoppedShared>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The second far radio is written over a hop the first one's change may have broken, so an answer that
// never comes is taken as done; a refusal that does come is the node's word: it is named, the radio keeps
// the edit for the next send, and the near radios are left as they are.
TEST_F(ProtectedHopFlow, ASecondFarRadioRefusalIsNamedAndStopsBeforeTheNearRadios) {
    // Far radio B (fe 6) is written first on this node; far radio A refuses.
    const std::vector<std::string> rows = sendOtherScrambler({"k:20,1,1,3,k:6,5,1,100,6,1,"});
    const std::vector<std::string> w = writes("k:6,5,1,100,6,1,");
    ASSERT_EQ(w.size(), 2u) << ::testing::PrintToString(w);
    EXPECT_EQ(w[0].substr(0, 4), "far6");
    EXPECT_EQ(w[1].substr(0, 4), "far3");
    EXPECT_EQ(farValue("k:6,5,1,100,6,0", 3), "2");
    for (int fe : {3, 6}) EXPECT_EQ(nearValue("k:6,5,1,100,6,0", fe), "2") << fe;
    bool named = false;
    for (const std::string& r : rows) named |= r.rfind("Scrambler|", 0) == 0 && r.find("functional") != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(rows);
}

}  // namespace

namespace {

// A change of the frequency and the interleaving whose frequency the far radio written first refuses: the
// run ends there, before the interleaving. The list names the interleaving edit as not sent, beside the
// refusal, and no radio of either node got it.
TEST_F(ProtectedHopFlow, ASettingAfterAFailedOneIsNamedAsNotSent) {
    sim::SimNode& far = *link.node().farNode(1);
    tesktest::MakeFarCapacity(far);
    const tesktest::NodeValues nearBefore = link.node().allValues();
    const tesktest::NodeValues farBefore = far.allValues();
    const std::vector<std::string> rows =
        sendEdit({"k:20,1,1,6,k:6,5,1,100,1,1,1,"}, [](CHopProtectedPage& page) {
            page.setItemText(CHopProtectedPage::kTxFreq, "39012000");
            auto* box = page.control<QComboBox>(CHopProtectedPage::kInterleave);
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->isEnabled());
            box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
        });
    EXPECT_EQ(tesktest::Changes(nearBefore, link.node().allValues()), std::vector<std::string>{});
    EXPECT_EQ(tesktest::Changes(farBefore, far.allValues()), std::vector<std::string>{});
    bool named = false;
    for (const std::string& r : rows) named |= r.rfind("Interleave status|not sent: the hop change ended", 0) == 0;
    EXPECT_TRUE(named) << ::testing::PrintToString(rows);
}

// The hop's capacity goes to the far node first: a far refusal leaves the near node's capacity as it is,
// or the two ends carry different capacities and no traffic; the refusal is named.
TEST_F(ProtectedHopFlow, AFarRefusalOfTheCapacityLeavesTheNearCapacity) {
    const std::string nearBefore = link.node().value("k:6,5,1,200,1,0").value_or("<none>");
    const std::vector<std::string> rows =
        sendEdit({"k:20,1,1,0,k:6,5,1,200,1,"}, [](CHopProtectedPage& page) {
            auto* box = page.control<QComboBox>(CHopProtectedPage::kCapacity);
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->isEnabled());
            box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
        });
    for (const std::string& c : link.node().received())
        EXPECT_FALSE(c.rfind("k:6,5,1,200,1,", 0) == 0 && c != "k:6,5,1,200,1,0") << "near capacity written: " << c;
    EXPECT_EQ(link.node().value("k:6,5,1,200,1,0").value_or("<none>"), nearBefore);
    EXPECT_FALSE(rows.empty());
}

}  // namespace
namespace {

// A diversity hop whose pair A frequency change one end refused, or the far radio took without its answer
// coming back: at once or by OK on the hop page opened anew, nothing else changed, pair A ends up on the
// frequencies of the change, agreeing, and pair B is left alone;
// not the far radio moved a second time from the unsent value (far refusal), nor moved again past the
// near radio that is to follow it (near refusal).
struct RetriedDiversity {
    const char* name;
    const char* write;  // the write the node refuses, or takes without answering, in the first OK
    sim::Fault fault;
    std::size_t failureLists;  // shown by the first OK
    bool askedAgain;           // the reopened page shows the unsent frequency and asks before interrupting
    const char* refusedRead = nullptr;  // a read the node refuses in the first OK, after readsBefore of it
    int readsBefore = 0;
};

void PrintTo(const RetriedDiversity& c, std::ostream* os) { *os << c.name; }

class DiversityRetriedFrequency : public ProtectedHopFlow, public ::testing::WithParamInterface<RetriedDiversity> {
protected:
    void SetUp() override {
        ProtectedHopFlow::SetUp();
        straightDiversity();
    }
};

TEST_P(DiversityRetriedFrequency, LeavesPairAOnTheFirstChange) {
    const RetriedDiversity& c = GetParam();
    std::vector<std::string> rows = sendEdit({}, [&](CHopProtectedPage& page) {
        ASSERT_EQ(page.itemText(CHopProtectedPage::kTxFreq), "39010000");
        page.setItemText(CHopProtectedPage::kTxFreq, "39012000");
        link.node().injectFault(c.write, c.fault);
        if (c.refusedRead) link.node().injectFault(c.refusedRead, sim::Fault::RefuseFunctional, -1, 0, c.readsBefore);
    });
    link.node().clearFaults();
    tesktest::ModalWatch<CPrgsResultDlg> failures(KeepRows(rows));
    ASSERT_EQ(rows.size(), c.failureLists);
    // The simulated radios keep their RX frequencies when their TX frequency moves: a hop set at once
    // is not opened again, as the page would realign it to those.
    if (c.failureLists > 0) {
        int questions = 0;
        ui.onMessage([&](const fw::MessageRequest&) { return ++questions, int(fw::IdYes); });
        openHop([&](fw::PropertySheet& s) {
            auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
            ASSERT_NE(page, nullptr);
            s.pressButton(fw::IdOk);
            if (s.isVisible()) s.pressButton(fw::IdCancel);
        });
        EXPECT_EQ(questions, c.askedAgain ? 1 : 0);
        EXPECT_EQ(rows.size(), c.failureLists) << "the second OK failed: " << rows.back();
    }
    EXPECT_EQ(nearValue("k:6,5,1,100,1,1,0", 3), "38002000");
    EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", 3), "39012000");
    EXPECT_EQ(nearValue("k:6,5,1,100,1,1,0", 6), "37500000");
    EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", 6), "39400000");
}

INSTANTIATE_TEST_SUITE_P(Ends, DiversityRetriedFrequency,
                         ::testing::Values(RetriedDiversity{"FarRefused", "k:20,1,1,3,k:6,5,1,100,1,1,1,",
                                                            sim::Fault::RefuseFunctional, 1, true},
                                           RetriedDiversity{"NearRefused", "k:6,5,1,100,1,1,1,",
                                                            sim::Fault::RefuseFunctional, 1, false},
                                           // Read back, the far radio holds it: its near radio follows at once.
                                           RetriedDiversity{"FarUnanswered", "k:20,1,1,3,k:6,5,1,100,1,1,1,",
                                                            sim::Fault::AnswerLost, 0, false},
                                           // Not even read back (the run's read before the write passes): the
                                           // next OK reads it, and its near radio follows alone.
                                           RetriedDiversity{"FarUnansweredNotReadBack", "k:20,1,1,3,k:6,5,1,100,1,1,1,",
                                                            sim::Fault::AnswerLost, 1, true,
                                                            "k:20,1,1,3,k:6,5,1,100,1,1,0", 1}),
                         [](const ::testing::TestParamInfo<RetriedDiversity>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace

namespace {

// A hot-standby hop's frequency change one radio refused, with the radios' own powers edited on the
// second page: the first OK sends the powers whatever became of the frequency, and OK on the hop page
// opened anew, nothing else changed or a further change made, brings all four radios onto the change.
// Never near radios left behind the far radios for good, or a further change dropped, with nothing said,
// nor the powers dropped unsaid.
struct RetriedHotStandby {
    const char* name;
    bool far;  // the far node refuses (else the near node)
    int after;  // matching writes let through first
    const char* nearA;  // TX frequencies after the first OK
    const char* nearB;
    const char* farTx;
    std::size_t refusals;  // rows of the first OK's failure list
    bool askedAgain;       // the reopened page shows the unsent frequency and asks before interrupting
    bool movedAgain = false;  // the reopened page is given a further change: 2000 kHz up
};

void PrintTo(const RetriedHotStandby& c, std::ostream* os) { *os << c.name; }

class HotStandbyRetriedFrequency : public ProtectedHopFlow, public ::testing::WithParamInterface<RetriedHotStandby> {
protected:
    void SetUp() override {
        ProtectedHopFlow::SetUp();
        for (sim::SimNode* n : {&link.node(), link.node().farNode(1)})
            for (int fe : {3, 6}) n->setValue("k:6,5,1,100,2,2,0", "15", fe);
    }
};

TEST_P(HotStandbyRetriedFrequency, SendsThePowersAndBringsAllFourRadiosOntoTheChange) {
    const RetriedHotStandby& c = GetParam();
    constexpr const char* kTx = "k:6,5,1,100,1,1,0";
    std::vector<std::string> rows;
    tesktest::ModalWatch<CPrgsResultDlg> failures(KeepRows(rows));
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    ASSERT_EQ(openHop([&](fw::PropertySheet& s) {
                  auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
                  ASSERT_NE(page, nullptr);
                  ASSERT_EQ(page->itemText(CHopProtectedPage::kTxFreq), "39010000");
                  page->setItemText(CHopProtectedPage::kTxFreq, "39012000");
                  s.setActivePage(1);
                  auto* radios = dynamic_cast<CHopPageZentriRadioSetting*>(s.page(1));
                  ASSERT_NE(radios, nullptr);
                  for (int i = 0; i < 4; ++i) radios->setItemText(CHopPageZentriRadioSetting::kPowers[i], "7");
                  (c.far ? *link.node().farNode(1) : link.node())
                      .injectFault("k:6,5,1,100,1,1,1,", sim::Fault::RefuseFunctional, -1, 0, c.after);
                  s.pressButton(fw::IdOk);
                  if (s.isVisible()) s.pressButton(fw::IdCancel);
              }),
              1);
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(rows.size(), c.refusals) << ::testing::PrintToString(rows);
    EXPECT_EQ(nearValue(kTx, 3), c.nearA);
    EXPECT_EQ(nearValue(kTx, 6), c.nearB);
    EXPECT_EQ(farValue(kTx, 3), c.farTx);
    EXPECT_EQ(farValue(kTx, 6), c.farTx);
    for (int fe : {3, 6}) {
        EXPECT_EQ(nearValue("k:6,5,1,100,2,2,0", fe), "7") << "near " << fe;
        EXPECT_EQ(farValue("k:6,5,1,100,2,2,0", fe), "7") << "far " << fe;
    }

    link.node().clearFaults();
    link.node().farNode(1)->clearFaults();
    int questions = 0;
    ui.onMessage([&](const fw::MessageRequest&) { return ++questions, int(fw::IdYes); });
    ASSERT_EQ(openHop([&](fw::PropertySheet& s) {
                  auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
                  ASSERT_NE(page, nullptr);
                  if (c.movedAgain) page->setItemText(CHopProtectedPage::kTxFreq, "39014000");
                  s.pressButton(fw::IdOk);
                  if (s.isVisible()) s.pressButton(fw::IdCancel);
              }),
              1);
    EXPECT_EQ(questions, c.askedAgain || c.movedAgain ? 1 : 0);
    EXPECT_EQ(failures.count(), 1) << "the second OK failed: " << ::testing::PrintToString(rows);
    for (int fe : {3, 6}) {
        EXPECT_EQ(nearValue(kTx, fe), c.movedAgain ? "38004000" : "38002000") << "near " << fe;
        EXPECT_EQ(farValue(kTx, fe), c.movedAgain ? "39014000" : "39012000") << "far " << fe;
        EXPECT_EQ(nearValue("k:6,5,1,100,1,2,0", fe), nearValue("k:6,5,1,100,1,2,0", 3)) << "near RX " << fe;
        CCfgObject* item = app->GetNodePtr()->SeekCfgObject(fe, 1105, CFG_NO_PARAM, CFG_NO_PARAM);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->IsModified()) << "near " << fe << " has it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HotStandbyRetriedFrequency,
    ::testing::Values(
        // The far radio written first refuses: no radio moves, the powers go all the same.
        RetriedHotStandby{"FarRefused", true, 0, "38000000", "38000000", "39010000", 1, true},
        RetriedHotStandby{"NearRefused", false, 0, "38000000", "38000000", "39012000", 2, false},
        RetriedHotStandby{"NearBRefused", false, 1, "38002000", "38000000", "39012000", 1, false},
        RetriedHotStandby{"NearBRefusedThenMovedAgain", false, 1, "38002000", "38000000", "39012000", 1, false,
                          true}),
    [](const ::testing::TestParamInfo<RetriedHotStandby>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The user cancels a hot-standby hop's change while the second far radio's answer is out (it took the
// value, its answer is lost): the far radios hold the change, so the near radios still follow, or the hop
// is left with its ends apart. Nothing else goes out after the Cancel.
struct CancelledShared {
    const char* name;
    const char* write;  // the setting's write command head
    const char* read;   // its read command
    std::function<void(CHopProtectedPage&)> edit;
    const char* farValue;  // what every radio holds after
    const char* nearValue;
};

void PrintTo(const CancelledShared& c, std::ostream* os) { *os << c.name; }

class ProtectedHopCancelled : public ProtectedHopFlow, public ::testing::WithParamInterface<CancelledShared> {};

TEST_P(ProtectedHopCancelled, AfterTheFarRadiosTookTheChangeStillBringsTheNearRadiosOver) {
    const CancelledShared& c = GetParam();
    // Far radio B (fe 6) is written first; far radio A (fe 3) takes it without an answer.
    link.node().farNode(1)->injectFault(c.write, sim::Fault::AnswerLost, -1, 0, 1);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    int pressed = 0;
    bool finished = true;
    openHop([&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
        ASSERT_NE(page, nullptr);
        c.edit(*page);
        link.node().clearReceived();
        {
            tesktest::CancelWhenOffered cancel(clock->clock(), [&] { return writes(c.write).size() == 2; });
            s.pressButton(fw::IdOk);
            pressed = cancel.pressed;
        }
        finished = page->IsDone();
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    ASSERT_EQ(pressed, 1);
    EXPECT_FALSE(finished) << "a cancelled run leaves the page unfinished";
    for (int fe : {3, 6}) {
        EXPECT_EQ(farValue(c.read, fe), c.farValue) << "far " << fe;
        EXPECT_EQ(nearValue(c.read, fe), c.nearValue) << "near " << fe;
    }
    // The far radios B then A, then the near radios: nothing else went out after the Cancel.
    const std::vector<std::string> got = writes(c.write);
    ASSERT_EQ(got.size(), 4u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0].substr(0, 5), "far6:");
    EXPECT_EQ(got[1].substr(0, 5), "far3:");
    EXPECT_EQ(got[2].substr(0, 5), "near:");
    EXPECT_EQ(got[3].substr(0, 5), "near:");
    EXPECT_TRUE(writes("k:6,5,1,100,2,2,1,").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ProtectedHopCancelled,
    ::testing::Values(CancelledShared{"Frequency", "k:6,5,1,100,1,1,1,", "k:6,5,1,100,1,1,0",
                                      [](CHopProtectedPage& page) {
                                          page.setItemText(CHopProtectedPage::kTxFreq, "39012000");
                                      },
                                      "39012000", "38002000"},
                      CancelledShared{"Interleave", "k:6,5,1,100,4,1,", "k:6,5,1,100,4,0",
                                      [](CHopProtectedPage& page) {
                                          auto* il = page.control<QComboBox>(CHopProtectedPage::kInterleave);
                                          ASSERT_NE(il, nullptr);
                                          ASSERT_EQ(il->currentIndex(), 2);
                                          il->setCurrentIndex(0);
                                      },
                                      "0", "0"}),
    [](const ::testing::TestParamInfo<CancelledShared>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Presses the hop run's Cancel as the node answers the command (the user's press as the answer comes
// back): the run holds there until the window, on the user-interface thread, has taken the press.
class CancelAsAnswered {
public:
    CancelAsAnswered(testsupport::SimLink& link, const std::string& command) : m_link(link) {
        link.setBetween([this, command](testsupport::SimLink::Moment moment) {
            const auto& got = m_link.node().received();
            if (moment != testsupport::SimLink::Moment::AfterNode || m_due || got.empty() || got.back() != command)
                return;
            m_due = true;
            // The bound only keeps a window that never offers Cancel from hanging the test.
            for (int look = 0; look < 20000 && !pressed; ++look) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        QObject::connect(&m_poke, &QTimer::timeout, [this] { Look(); });
        m_poke.start(1);
    }
    ~CancelAsAnswered() {
        m_poke.stop();
        m_link.setBetween(nullptr);
    }
    CancelAsAnswered(const CancelAsAnswered&) = delete;
    CancelAsAnswered& operator=(const CancelAsAnswered&) = delete;

    std::atomic<int> pressed{0};

private:
    void Look() {
        if (!m_due || pressed) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CPrgsDlg*>(w);
                d && d->isVisible() && d->windowTitle() == QStringLiteral("Setting hop parameters...") &&
                d->CancelButton()->isEnabled()) {
                d->CancelButton()->click();
                ++pressed;
                return;
            }
    }
    testsupport::SimLink& m_link;
    std::atomic<bool> m_due{false};
    QTimer m_poke;
};

// The hop's capacity: the Cancel lands as the far end answers that it took it; the near end is still
// given it, or the two ends carry different capacities.
TEST_F(ProtectedHopFlow, ACancelAsTheFarEndTakesTheCapacityStillGivesItToTheNearEnd) {
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    const std::string nearBefore = link.node().value("k:6,5,1,200,1,0").value_or("<none>");
    int pressed = 0;
    std::string chosen;
    openHop([&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
        ASSERT_NE(page, nullptr);
        auto* box = page->control<QComboBox>(CHopProtectedPage::kCapacity);
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
        chosen = std::to_string(box->currentIndex() + 1);
        CancelAsAnswered cancel(link, "k:20,1,1,0,k:6,5,1,200,1," + chosen);
        s.pressButton(fw::IdOk);
        pressed = cancel.pressed;
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    ASSERT_EQ(pressed, 1);
    ASSERT_NE(chosen, nearBefore);
    EXPECT_EQ(link.node().farNode(1)->value("k:6,5,1,200,1,0").value_or("<none>"), chosen);
    EXPECT_EQ(link.node().value("k:6,5,1,200,1,0").value_or("<none>"), chosen);
}

// A diversity hop: the user's Cancel lands as pair A's far radio answers that it took the new frequency.
// Its near radio is still given it, or pair A is left split; pair B is left alone.
class DiversityCancelled : public ProtectedHopFlow {
protected:
    void SetUp() override {
        ProtectedHopFlow::SetUp();
        straightDiversity();
    }
};

TEST_F(DiversityCancelled, AFarRadioThatTookTheFrequencyHasItsNearRadioFollow) {
    const std::string farWrite = "k:20,1,1,3,k:6,5,1,100,1,1,1,39012000";
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    int pressed = 0;
    openHop([&](fw::PropertySheet& s) {
        auto* page = dynamic_cast<CHopProtectedPage*>(s.page(0));
        ASSERT_NE(page, nullptr);
        page->setItemText(CHopProtectedPage::kTxFreq, "39012000");
        CancelAsAnswered cancel(link, farWrite);
        s.pressButton(fw::IdOk);
        pressed = cancel.pressed;
        if (s.isVisible()) s.pressButton(fw::IdCancel);
    });
    ASSERT_EQ(pressed, 1);
    EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", 3), "39012000");
    EXPECT_EQ(nearValue("k:6,5,1,100,1,1,0", 3), "38002000");
    EXPECT_EQ(farValue("k:6,5,1,100,1,1,0", 6), "39400000");
    EXPECT_EQ(nearValue("k:6,5,1,100,1,1,0", 6), "37500000");
}

// A radio's maximum TX power read is refused as the hop sheet opens: its power shows not read and holds
// no OK. The set point the user changed reaches its radio; no power reaches any of the four.
struct UnreadRadioPower {
    const char* name;
    bool far;  // the refusing radio is a far one (else both near radios refuse)
    int fe;    // the refusing far radio's unit
};

void PrintTo(const UnreadRadioPower& c, std::ostream* os) { *os << c.name; }

class ProtectedHopUnreadPower : public ProtectedHopFlow, public ::testing::WithParamInterface<UnreadRadioPower> {};

TEST_P(ProtectedHopUnreadPower, OkSendsTheSetPointAndNoPower) {
    const UnreadRadioPower& c = GetParam();
    const char* const power = "k:6,5,1,100,2,2,0";
    const char* const setPoint = "k:6,5,1,100,3,2,0";
    sim::SimNode& near = link.node();
    sim::SimNode& far = *link.node().farNode(1);
    near.setValue(power, "11", 3);
    near.setValue(power, "12", 6);
    far.setValue(power, "13", 3);
    far.setValue(power, "14", 6);
    for (int fe : {3, 6}) {
        near.setValue(setPoint, "31", fe);
        far.setValue(setPoint, "33", fe);
    }
    // Far commands reach the near node wrapped for the far unit; a near read is refused for both near radios.
    near.injectFault(c.far ? "k:20,1,1," + std::to_string(c.fe) + "," + power : std::string(power),
                     sim::Fault::RefuseFunctional, -1);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    std::vector<std::string> said;
    answerYesNoting(said);
    bool closed = false;
    openHop([&](fw::PropertySheet& s) {
        s.setActivePage(1);
        auto* radios = dynamic_cast<CHopPageZentriRadioSetting*>(s.page(1));
        ASSERT_NE(radios, nullptr);
        radios->setItemText(CHopPageZentriRadioSetting::kSetPoints[0], "25");
        link.node().clearReceived();
        s.pressButton(fw::IdOk);
        closed = !s.isVisible();
        if (!closed) s.pressButton(fw::IdCancel);
    });
    near.clearFaults();
    EXPECT_TRUE(closed);
    EXPECT_GE(failures.count(), 1);
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    EXPECT_TRUE(writes("k:6,5,1,100,2,2,1,").empty()) << ::testing::PrintToString(writes("k:6,5,1,100,2,2,1,"));
    EXPECT_EQ(writes("k:6,5,1,100,3,2,1,"), std::vector<std::string>{"near:25"});
    EXPECT_EQ(near.value(power, 3).value_or("<none>") + near.value(power, 6).value_or("<none>") + farValue(power, 3) +
                  farValue(power, 6),
              "11121314");
    EXPECT_EQ(near.value(setPoint, 3).value_or("<none>") + near.value(setPoint, 6).value_or("<none>") +
                  farValue(setPoint, 3) + farValue(setPoint, 6),
              "25313333");
}

INSTANTIATE_TEST_SUITE_P(Reads, ProtectedHopUnreadPower,
                         ::testing::Values(UnreadRadioPower{"Near", false, 0}, UnreadRadioPower{"FarA", true, 3},
                                           UnreadRadioPower{"FarB", true, 6}),
                         [](const ::testing::TestParamInfo<UnreadRadioPower>& i) { return std::string(i.param.name); });

}  // namespace
