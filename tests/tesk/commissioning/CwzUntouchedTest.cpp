// The commissioning wizard walked with Next only, on every simulated node it commissions: the send
// that follows leaves every value of the node as it was.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <map>
#include <optional>

#include "commissioning/CwzSheet.h"
#include "node-settings/BusInterfacePage.h"
#include "node-settings/TreskBusPage.h"
#include "nodesim/src/SimNode.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ActAndClose.h"
#include "tesk/commissioning/CwzFinish.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

using tesktest::ModalWatch;

// Values the node keeps for itself, not settings: what the wizard reads or the simulator counts.
bool CwzUntouchedIgnored(const std::string& key) { return key.rfind("sim:", 0) == 0; }

class CwzUntouchedWalk : public tesktest::NodeSettingsFlow {
public:
    explicit CwzUntouchedWalk(const char* profile) : NodeSettingsFlow(profile) {}

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::installCommissioningWizard();
    }
    // Next through every page, then the send: no value of the node changes. The node refuses the
    // reads that start with refused (none: nullptr) until the summary.
    void walkAndSendChangingNothing(const char* refused = nullptr);
};

void CwzUntouchedWalk::walkAndSendChangingNothing(const char* refused) {
    if (link.node().isProtected()) link.node().setRights(true);
    const auto before = link.node().allValues();
    // The refused read's failure list is shown and closed; a walk without refusals shows none.
    std::optional<ModalWatch<CPrgsResultDlg>> failures;
    if (refused) {
        failures.emplace([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        link.node().injectFault(refused, sim::Fault::RefuseIllegal);
    }
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return (r.flags & fw::kButtonMask) == fw::kYesNo || (r.flags & fw::kButtonMask) == fw::kYesNoCancel ? fw::IdYes
                                                                                                            : fw::IdOk;
    });
    std::string summary;
    int confirmed = 0;
    ModalWatch<CCwzPropertySheet> watch([&](CCwzPropertySheet& s) {
        tesktest::actAndClose(s, [&] {
            std::vector<int> pages;
            for (int i = 0; i < 24 && s.activePage()->dialogId() != 517; ++i) {
                pages.push_back(s.activePage()->dialogId());
                // As the user meets the page: with the buttons it posted for itself.
                QCoreApplication::processEvents();
                if (!s.pressButton(fw::IdWizNext)) break;
            }
            if (s.activePage()->dialogId() != 517) {
                ADD_FAILURE() << "held on " << s.activePage()->dialogId() << " after "
                              << ::testing::PrintToString(pages) << "\n"
                              << ::testing::PrintToString(asked);
                s.pressButton(fw::IdCancel);
                return;
            }
            summary = s.Summary()->control<QPlainTextEdit>(1000)->toPlainText().toStdString();
            link.node().clearFaults();
            ModalWatch<CCwzConfirmDlg> yes([&](CCwzConfirmDlg& d) {
                ++confirmed;
                if (d.ResetOffered()) d.ResetBox()->setChecked(false);
                d.findChild<QPushButton*>("yes")->click();
            });
            s.pressButton(fw::IdWizNext);
            if (s.isVisible() && s.activePage()->dialogId() == 539) cwztest::finishFromMonitor(s);
            if (s.isVisible()) s.pressButton(fw::IdCancel);
        });
    });
    app->GetMainFrame()->runCommand(32089);
    ASSERT_EQ(watch.count(), 1);
    EXPECT_EQ(confirmed, 1);
    const auto after = link.node().allValues();
    std::vector<std::string> changed;
    for (const auto& [key, value] : after) {
        if (CwzUntouchedIgnored(key.second)) continue;
        // A unit answers with its own value, else with the node's.
        auto was = before.find(key);
        if (was == before.end()) was = before.find({0, key.second});
        // A value the node never held was never shown as the node's.
        if (was == before.end()) continue;
        if (was->second != value)
            changed.push_back("unit " + std::to_string(key.first) + " " + key.second + ": " + was->second + " -> " +
                              value);
    }
    EXPECT_TRUE(changed.empty()) << ::testing::PrintToString(changed) << "\n" << summary << "\n"
                                 << ::testing::PrintToString(asked);
}

class CwzUntouched : public CwzUntouchedWalk, public ::testing::WithParamInterface<const char*> {
public:
    CwzUntouched() : CwzUntouchedWalk(GetParam()) {}
};

TEST_P(CwzUntouched, NextThroughEveryPageAndSendingChangesNoValueOfTheNode) { walkAndSendChangingNothing(); }

// A setting the node refused to give is no value to judge others by: left alone, nothing the
// wizard sends is changed to suit it.
struct UntouchedRefusal {
    const char* name;
    const char* profile;
    const char* refused;
};

void PrintTo(const UntouchedRefusal& c, std::ostream* os) { *os << c.name; }

class CwzUntouchedRefusal : public CwzUntouchedWalk, public ::testing::WithParamInterface<UntouchedRefusal> {
public:
    CwzUntouchedRefusal() : CwzUntouchedWalk(GetParam().profile) {}
};

TEST_P(CwzUntouchedRefusal, NextThroughEveryPageAndSendingChangesNoValueOfTheNode) {
    walkAndSendChangingNothing(GetParam().refused);
}

// The radios run 16-state: a capacity not read must not turn them to 4-state. A radio setting not
// read is no value to check: it does not hold the page. A protection method or primary unit not
// read is no change of the protection: Next goes on, no Finish is offered for it.
const UntouchedRefusal kUntouchedRefusals[] = {
    {"ProtectedPairCapacity", "pelta_protected_hop", "k:6,5,1,200,1,0"},
    {"ProtectedPairTxFrequency", "pelta_protected_hop", "k:6,5,1,100,1,1,0"},
    {"ProtectedPairTxPower", "pelta_protected_hop", "k:6,5,1,100,2,2,0"},
    {"ProtectionMethod", "pelta_protected_hop", "k:6,5,72,200,3,99"},
    {"ProtectionMethodPending", "pelta_protected_hop", "k:6,5,72,200,3,0"},
    {"PrimaryOuTx", "pelta_protected_hop", "k:6,5,72,200,4,99"},
    {"PrimaryOuTxPending", "pelta_protected_hop", "k:6,5,72,200,4,0"},
    {"ProtectionEquipmentPending", "pelta_protected_hop", "k:6,5,72,200,2,0"},
    {"ProtectionEquipmentPendingNoHop", "pelta_single", "k:6,5,72,200,2,0"},
    {"ProtectionMethodNoHop", "pelta_protected", "k:6,5,72,200,3,99"},
};

INSTANTIATE_TEST_SUITE_P(Refused, CwzUntouchedRefusal, ::testing::ValuesIn(kUntouchedRefusals),
                         [](const ::testing::TestParamInfo<UntouchedRefusal>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(Profiles, CwzUntouched,
                         ::testing::Values("demo", "pelta_single", "pelta_protected", "pelta_protected_torm",
                                           "pelta_units", "pelta_aux", "polvi_hop", "far_hops", "far_types",
                                           "tresk_single", "tresk_hops"));

}  // namespace

namespace {

// Next until the page of that dialog shows, or Next stops.
void NextTo(CCwzPropertySheet& s, int dialog) {
    for (int i = 0; i < 24 && s.activePage()->dialogId() != dialog; ++i)
        if (!s.pressButton(fw::IdWizNext)) break;
}

// Next to the review, its text, then Cancel.
std::string ReviewThenCancel(CCwzPropertySheet& s) {
    NextTo(s, 517);
    const std::string review = s.Summary()->control<QPlainTextEdit>(1000)->toPlainText().toStdString();
    s.pressButton(fw::IdCancel);
    return review;
}

// A node whose PolviVantor bus holds a capacity that radio cannot carry: the bus page says why it
// will send 4X2Mbit/s, and the review lists it as a change from the node's value.
class CwzForcedCapacity : public tesktest::NodeSettingsFlow {
public:
    CwzForcedCapacity() : NodeSettingsFlow("demo") {}

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        link.node().setValue("k:6,5,2,200,1,0", "4", 1);
        tesk::installCommissioningWizard();
    }
};

TEST_F(CwzForcedCapacity, TheBusPageSaysWhyAndTheReviewShowsTheChange) {
    std::string note, summary;
    ModalWatch<CCwzPropertySheet> watch([&](CCwzPropertySheet& s) {
        tesktest::actAndClose(s, [&] {
            NextTo(s, 313);
            ASSERT_EQ(s.activePage()->dialogId(), 313);
            auto* page = s.activePage();
            // The hop operates: left alone, nothing is forced.
            auto* label = dynamic_cast<fw::PropertyPage*>(page)->control<QLabel>(COrvuSettingPage1::kForced2);
            ASSERT_NE(label, nullptr);
            auto* box =
                dynamic_cast<fw::PropertyPage*>(page)->control<QCheckBox>(COrvuSettingPage1::kModify2);
            ASSERT_NE(box, nullptr);
            if (!box->isChecked()) {
                EXPECT_FALSE(label->isVisibleTo(page));
                box->click();
            }
            EXPECT_TRUE(label->isVisibleTo(page));
            note = label->text().toStdString();
            summary = ReviewThenCancel(s);
        });
    });
    app->GetMainFrame()->runCommand(32089);
    ASSERT_EQ(watch.count(), 1);
    EXPECT_EQ(note, "The node holds 16X2Mbit/s, but a PolviVantor outdoor unit on this Tarvex carries 4X2Mbit/s "
                    "only: 4X2Mbit/s will be sent.");
    EXPECT_NE(summary.find("Capacity\t\t: 4X2Mbit/s (changed from 16X2Mbit/s: a PolviVantor outdoor unit carries "
                           "4X2Mbit/s only)"),
              std::string::npos)
        << summary;
}

}  // namespace

namespace {

// A protected node whose radios hold 16-state on buses of 2X2Mbit/s: the radio page says why it
// goes back to 4-state, and the review lists that as a change from the node's value.
class CwzForcedModulation : public tesktest::NodeSettingsFlow {
public:
    CwzForcedModulation() : NodeSettingsFlow("pelta_protected") {}

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        for (int radio : {3, 6})
            for (const char* key : {"k:6,5,1,100,5,0", "k:6,5,1,100,5,99"})
                link.node().setValue(key, "1", radio);
        link.node().setRights(true);
        tesk::installCommissioningWizard();
    }
};

TEST_F(CwzForcedModulation, TheRadioPageSaysWhyAndTheReviewShowsTheChange) {
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return int(fw::IdOk);
    });
    std::string summary;
    ModalWatch<CCwzPropertySheet> watch([&](CCwzPropertySheet& s) {
        tesktest::actAndClose(s, [&] {
            for (int i = 0; i < 24 && s.activePage()->dialogId() != 517; ++i)
                if (!s.pressButton(fw::IdWizNext)) break;
            ASSERT_EQ(s.activePage()->dialogId(), 517);
            summary = s.Summary()->control<QPlainTextEdit>(1000)->toPlainText().toStdString();
            ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
            s.pressButton(fw::IdCancel);
        });
    });
    app->GetMainFrame()->runCommand(32089);
    ASSERT_EQ(watch.count(), 1);
    ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
    EXPECT_EQ(asked[0].rfind("This modulation is not compatiblie with the Tarvex capacity.", 0), 0u)
        << asked[0];
    // The node protects with two indoor units: the pair's heading names both.
    EXPECT_NE(summary.find("Two ZentriVantor OUs - Tarvex 1 in IUA and IUB"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\tModulation\t: 4-state (changed from 16-state: 16-state needs a Tarvex "
                           "capacity of 8X2Mbit/s or more)"),
              std::string::npos)
        << summary;
}

}  // namespace

namespace {

// The wizard's interfaces page keeps the bus of a hop that operates, or whose state the node did not
// give, as the node has it unless the user ticks Modify, and the review says why it is unchanged;
// without the hop states the page let an operating hop's bus be changed unasked.
struct BusGuardCase {
    const char* name;
    const char* profile;
    int dialog;  // the interfaces page
    int modify;  // its Modify box of the first bus
    const char* refused;  // the node refuses this read from the start; null: none
    const char* review;   // the review's line of the first bus
};

void PrintTo(const BusGuardCase& c, std::ostream* os) {
    *os << c.name;
}

class CwzBusGuard : public tesktest::NodeSettingsFlow, public ::testing::WithParamInterface<BusGuardCase> {
public:
    CwzBusGuard() : NodeSettingsFlow(GetParam().profile) {}

protected:
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::installCommissioningWizard();
    }
};

TEST_P(CwzBusGuard, TheBusOfAHopThatMayOperateIsKeptUnlessModifyIsTicked) {
    const BusGuardCase& c = GetParam();
    if (c.refused) link.node().injectFault(c.refused, sim::Fault::RefuseFunctional, -1);
    ui.onMessage([](const fw::MessageRequest& r) {
        const unsigned buttons = r.flags & fw::kButtonMask;
        return buttons == fw::kYesNo || buttons == fw::kYesNoCancel ? int(fw::IdYes) : int(fw::IdOk);
    });
    std::string summary;
    ModalWatch<CCwzPropertySheet> watch([&](CCwzPropertySheet& s) {
        tesktest::actAndClose(s, [&] {
            NextTo(s, c.dialog);
            ASSERT_EQ(s.activePage()->dialogId(), c.dialog);
            auto* page = dynamic_cast<fw::PropertyPage*>(s.activePage());
            ASSERT_NE(page, nullptr);
            auto* modify = page->control<QCheckBox>(c.modify);
            ASSERT_NE(modify, nullptr);
            EXPECT_TRUE(modify->isVisibleTo(page));
            EXPECT_FALSE(modify->isChecked());
            summary = ReviewThenCancel(s);
        });
    });
    app->GetMainFrame()->runCommand(32089);
    ASSERT_EQ(watch.count(), 1);
    EXPECT_NE(summary.find(c.review), std::string::npos) << summary;
}

INSTANTIATE_TEST_SUITE_P(Hops, CwzBusGuard,
                         ::testing::Values(
                             BusGuardCase{"Operating", "demo", 313, COrvuSettingPage1::kModify1, nullptr,
                                          "Tarvex 1\t\t: unchanged\n"},
                             BusGuardCase{"StatusRefused", "demo", 313, COrvuSettingPage1::kModify1, "k:7,200,1,1",
                                          "Tarvex 1\t\t: unchanged (hop status not read)\n"},
                             BusGuardCase{"TreskOperating", "tresk_single", 225, CTreskSettingTVPage::kModify1, nullptr,
                                          "Tarvex 1\t\t: unchanged\n"},
                             BusGuardCase{"TreskStatusRefused", "tresk_single", 225, CTreskSettingTVPage::kModify1,
                                          "k:7,200,1,1", "Tarvex 1\t\t: unchanged (hop status not read)\n"}),
                         [](const ::testing::TestParamInfo<BusGuardCase>& i) { return std::string(i.param.name); });

}  // namespace
