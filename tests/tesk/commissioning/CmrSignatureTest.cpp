// The installation-details page on the connected demo node: the ticking clock and the user's edit,
// the unit list, the send question deciding whether the node is touched at all, and the RX-level
// alarm reset message.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>

#include "NodeModel/QelNe.h"
#include "commissioning/CmrReport.h"
#include "commissioning/CmrSignature.h"
#include "node-settings/SetClockDlg.h"
#include "nodesim/src/SimNode.h"
#include "nodesim/src/handlers/pm_store.h"
#include "qel/families/FamilyWorld.h"
#include "shell/app/RegistryInfo.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/CounterRefreshes.h"
#include "tesk/ModalWatch.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

class CmrSignature : public tesktest::NodeSettingsFlow {
protected:
    CmrSignature() : NodeSettingsFlow("demo") {}
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        link.node().setValue("k:4,21,3,0", "B. Holder");
        if (nameRead) readInstallerName(*nameRead);
        app->GetRegistryInfo()->m_bVerifyOnSend = true;
        actor.m_pModel = app->GetModel();
        actor.m_pLink = app->GetCommCore();
        runner.SetActor(&actor);
        page = std::make_unique<CCwzSignature>(&runner, &actor);
        sheet.setWizardMode(true);
        sheet.addPage(page.get());
        sheet.showModeless();
        ui.onMessage([this](const fw::MessageRequest& r) {
            asked.push_back(r.text);
            return answer;
        });
    }
    void TearDown() override {
        if (sheet.isVisible()) sheet.pressButton(fw::IdCancel);
        sheet.removePage(0);
        page.reset();
        NodeSettingsFlow::TearDown();
    }
    void setPickers(const QDate& d, const QTime& t) {
        // As the tick does it: the clock keeps running.
        page->DatePicker()->blockSignals(true);
        page->TimePicker()->blockSignals(true);
        page->DatePicker()->setDate(d);
        page->TimePicker()->setTime(t);
        page->DatePicker()->blockSignals(false);
        page->TimePicker()->blockSignals(false);
    }
    CQelNe* w_ne() { return app->GetNodePtr(); }
    std::string nodeClock() { return link.node().value("sim:clock").value_or(""); }

    CPrgs runner{true};
    CPrgsCfgActor actor;
    fw::PropertySheet sheet{"Commissioning Wizard"};
    std::unique_ptr<CCwzSignature> page;
    // Finish with only the RX-level alarm reset ticked: what the user is told of it.
    std::string rxAlarmResetOutcome() {
        page->checkButton(CCwzSignature::kResetRxAlarms, 1);
        EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
        EXPECT_EQ(asked.size(), 2u);  // the send question, then the outcome
        return asked.size() == 2u ? asked[1] : std::string();
    }
    std::vector<std::string> asked;
    int answer = fw::IdYes;
    // The installer's name read before the page opens, as another window reads it, the node answering
    // as given (none: it gives it); not at all when empty.
    std::optional<std::optional<sim::Fault>> nameRead;
    void readInstallerName(const std::optional<sim::Fault>& fault) {
        if (fault) link.node().injectFault("k:4,21,3,0", *fault);
        CPrgs reader{true};
        CPrgsCfgActor items;
        items.m_pModel = app->GetModel();
        items.m_pLink = app->GetCommCore();
        reader.SetActor(&items);
        ASSERT_GE(items.AddCfgObject(0, 1015u, -1, -1), 0);
        {
            tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
            reader.Refresh();
        }
        link.node().clearFaults();
        link.node().clearReceived();
    }
};

}  // namespace

TEST_F(CmrSignature, TheNodeClockTakesTheLastTickAndTheInstallationTimeTheSameTimeOfDay) {
    ASSERT_TRUE(page->Ticking());
    setPickers(QDate(2026, 5, 4), QTime(10, 20, 58));
    page->onTimer(CCwzSignature::kTick);
    page->onTimer(CCwzSignature::kTick);
    EXPECT_EQ(page->TimePicker()->time(), QTime(10, 21, 0));
    EXPECT_EQ(page->control<QLineEdit>(CCwzSignature::kTimeText)->text().toStdString(), "10:21:00");
    page->control<QLineEdit>(CCwzSignature::kName)->setText("R. Fitter");
    EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
    EXPECT_EQ(nodeClock(), std::to_string(tesk::WallClockToNodeTime(QDate(2026, 5, 4), QTime(10, 21, 0))));
    EXPECT_EQ(sent("k:4,21,1,1,2026-05-04").size(), 1u);
    EXPECT_EQ(sent("k:4,21,2,1,10:21:00").size(), 1u);
    EXPECT_EQ(sent("k:4,21,3,1,R. Fitter").size(), 1u);
}

TEST_F(CmrSignature, AnEditStopsTheClockAndTheEditedTimeIsWritten) {
    setPickers(QDate(2026, 5, 4), QTime(10, 20, 58));
    page->TimePicker()->setTime(QTime(7, 30, 0));  // the user
    EXPECT_FALSE(page->Ticking());
    EXPECT_EQ(page->control<QLineEdit>(CCwzSignature::kTimeText)->text().toStdString(), "07:30:00");
    EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
    EXPECT_EQ(nodeClock(), std::to_string(tesk::WallClockToNodeTime(QDate(2026, 5, 4), QTime(7, 30, 0))));
}

TEST_F(CmrSignature, WithoutTheVerificationFinishSendsWithoutAsking) {
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(sent("k:11,50,30,1").size(), 1u);
}

TEST_F(CmrSignature, NoToTheSendQuestionLeavesTheNodeAsItWas) {
    const std::string before = nodeClock();
    answer = fw::IdNo;
    page->Units()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("send"), std::string::npos) << asked[0];
    EXPECT_EQ(nodeClock(), before);
    EXPECT_TRUE(sent("k:11,50,30,1").empty());
    EXPECT_TRUE(sent("k:4,21,").empty());
}

TEST_F(CmrSignature, TheUnitListAndTheCheckedUnitsGetTheDetails) {
    ASSERT_GT(page->Units()->topLevelItemCount(), 0);
    QTreeWidgetItem* row = page->Units()->topLevelItem(0);
    const int unit = row->data(0, Qt::UserRole).toInt();
    std::string slot, type;
    w_ne()->GetFeSlotname(static_cast<unsigned>(unit), slot);
    w_ne()->GetFeType(static_cast<unsigned>(unit), type);
    EXPECT_EQ(row->text(0).toStdString().rfind(slot + ": " + type + ",", 0), 0u)
        << row->text(0).toStdString();
    row->setCheckState(0, Qt::Checked);
    setPickers(QDate(2026, 5, 4), QTime(9, 0, 0));
    EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
    EXPECT_EQ(link.node().value("k:4,21,1,0", unit).value_or(""), "2026-05-04");
}

// A unit that gets no row (no identification sheet) still has its units listed.
TEST_F(CmrSignature, AUnitWithoutARowStillListsItsChildren) {
    CQelNe* ne = w_ne();
    unsigned parent = 0;
    for (const auto& r : tesk::cmr::InstallationUnitRows(ne, 0, [](unsigned) { return true; })) {
        unsigned children = 0;
        if (ne->GetChildFeCount(r.unit, children) >= 0 && children > 0) {
            parent = r.unit;
            break;
        }
    }
    ASSERT_NE(parent, 0u);
    const auto rows = tesk::cmr::InstallationUnitRows(ne, 0, [parent](unsigned u) { return u != parent; });
    unsigned child = 0;
    ne->GetChildFeNumber(parent, 0, child);
    bool parentListed = false, childListed = false;
    for (const auto& r : rows) {
        parentListed |= r.unit == parent;
        childListed |= r.unit == child;
    }
    EXPECT_FALSE(parentListed);
    EXPECT_TRUE(childListed);
}

// The demo node's radio can reset its RX-level alarm; a node file of older radios cannot.
TEST_F(CmrSignature, TheRxLevelAlarmResetSaysPerRadioWhatHappened) {
    CQelFe* polvi = w_ne()->FindFeFromSlotName("OU2A");
    ASSERT_NE(polvi, nullptr);
    link.node().setValue("k:7,1,400,2", "1",
                         static_cast<int>(polvi->GetFeNumber()));  // the level is still low
    EXPECT_EQ(rxAlarmResetOutcome(),
              "Rx-level alarm reset was completed:\n"
              "\nOU1A: ZentriVantor,Radio North-South - Alarm reset"
              "\nOU2A: PolviVantor,Radio North-East - Alarm still active");
    EXPECT_EQ(sent("k:7,1,400,2").size(), 2u);
}

// A reset whose answer was lost may have been taken: that radio's line says so, never that its
// command failed, and the whole is not called completed.
TEST_F(CmrSignature, AnRxLevelAlarmResetWhoseAnswerWasLostMayHaveBeenTaken) {
    link.node().injectFault("k:7,1,400,2", sim::Fault::AnswerLost);
    EXPECT_EQ(rxAlarmResetOutcome(),
              "Rx-level alarm reset was not confirmed:\n"
              "\nOU1A: ZentriVantor,Radio North-South - No answer: the alarm may have been reset or not"
              "\nOU2A: PolviVantor,Radio North-East - No answer: the alarm may have been reset or not");
    EXPECT_GE(sent("k:7,1,400,2").size(), 2u);
    link.node().clearFaults();
}

TEST(CmrRxAlarms, RadiosWithoutTheFeatureGetOneNotSupportedLineEach) {
    familytest::World w("pelta_units");
    familytest::AnsweringSink sink(1);
    ASSERT_EQ(w.Connect(sink), 0);
    std::string m;
    ASSERT_TRUE(tesk::cmr::ResetRxLevelAlarms(w.ne(), &w.link.core(), m));
    // The first-family radio without the feature is not asked; the others are.
    std::size_t unsupported = 0;
    for (std::size_t at = 0; (at = m.find(" - Reset not supported", at)) != std::string::npos; ++at)
        ++unsupported;
    EXPECT_EQ(unsupported, 1u) << m;
    EXPECT_NE(m.find("\nOU1B: Cordane,Pelta Units - Reset not supported"), std::string::npos) << m;
}

// A node whose radios all lack the reset had none reset: the message does not call the reset
// completed, and nothing is asked of the radios.
TEST(CmrRxAlarms, NoRadioWithTheFeatureIsNoCompletedReset) {
    familytest::World w("tresk_single");
    std::vector<sim::Unit> units = w.link.node().units();
    for (sim::Unit& u : units)
        if (u.typeName == "ZentriVantor") u.version = "ZVR300101 A0";  // a software without the reset
    w.link.node().setUnits(units);
    familytest::AnsweringSink sink(1);
    ASSERT_EQ(w.Connect(sink), 0);
    w.link.node().clearReceived();
    std::string m;
    ASSERT_TRUE(tesk::cmr::ResetRxLevelAlarms(w.ne(), &w.link.core(), m));
    EXPECT_EQ(m.rfind("Rx-level alarm reset was not done: no radio of the node supports it.\n", 0), 0u) << m;
    EXPECT_NE(m.find("\nOU1: ZentriVantor,"), std::string::npos) << m;
    EXPECT_NE(m.find("\nOU2: ZentriVantor,"), std::string::npos) << m;
    EXPECT_EQ(m.find("completed"), std::string::npos) << m;
    for (const std::string& t : w.link.node().received()) EXPECT_NE(t, "k:7,1,400,2");
}

TEST_F(CmrSignature, AClockWriteTheNodeRefusesIsSaid) {
    link.node().injectFault("k:11,50,30,1", sim::Fault::RefuseFunctional);
    const std::string before = nodeClock();
    EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
    ASSERT_EQ(asked.size(), 2u);  // the send question, then the failed clock with the node's reason
    EXPECT_EQ(asked[1], "Cannot set the network element clock.\nThe node refused it: functional error.");
    EXPECT_EQ(nodeClock(), before);
    // The installation details still went.
    EXPECT_EQ(sent("k:4,21,1,1,").size(), 1u);
}

// A node that does not answer the clock write: its window's Cancel ends the wait, and the user is told
// the clock may be set.
TEST_F(CmrSignature, AClockWriteOnASilentNodeEndsOnItsCancelAndIsSaid) {
    link.node().injectFault("k:11,50,30,1", sim::Fault::Silence);
    link.node().clearReceived();
    const int delay = CPrgsDlg::ShowDelayMs();
    CPrgsDlg::SetShowDelayMs(0);
    {
        // Time stands still until the Cancel, pressed once the node has the clock write (Finish's quick
        // sends before it may show windows of their own): only the Cancel ends its wait.
        tesktest::CancelWhenOffered cancel(clock->clock(), [this] { return !sent("k:11,50,30,1").empty(); });
        EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
        EXPECT_EQ(cancel.pressed, 1);
        EXPECT_FALSE(cancel.gaveUp) << "the clock write's Cancel is greyed";
    }
    CPrgsDlg::SetShowDelayMs(delay);
    link.node().clearFaults();
    ASSERT_GE(asked.size(), 2u);
    // The write went out before the Cancel: the node may have taken it.
    EXPECT_EQ(
        asked[1].rfind(
            "The network element clock may have been set: the node's answer to the new time was lost.", 0),
        0u)
        << asked[1];
}

// The counter reset ticked for Finish: a refusal is said with the node's reason, as the report
// wizard says its own.
TEST_F(CmrSignature, ACounterResetTheNodeRefusesIsSaid) {
    link.node().injectFault("k:8,3,121", sim::Fault::RefuseFunctional);
    page->checkButton(CCwzSignature::kResetCounters, 1);
    page->checkButton(CCwzSignature::kResetRxAlarms, 0);
    EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
    ASSERT_EQ(asked.size(), 2u) << ::testing::PrintToString(asked);  // the send question, then the refusal
    EXPECT_EQ(asked[1], "Could not reset the performance counters.\nThe node refused it: functional error.");
    EXPECT_FALSE(sent("k:8,3,121").empty());
}

TEST_F(CmrSignature, ACounterResetTheNodeTakesSaysNothing) {
    page->checkButton(CCwzSignature::kResetCounters, 1);
    page->checkButton(CCwzSignature::kResetRxAlarms, 0);
    EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
    EXPECT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
    EXPECT_FALSE(sent("k:8,3,121").empty());
}

// The counter reset ticked for Finish, as the Reset Counters dialog does it: the open counter and
// statistics windows read again after a reset the node took, refused or left unanswered (it may have
// taken it), and a lost answer is said as a reset that may have been made, never as none.
TEST_F(CmrSignature, ACounterResetHasTheCounterWindowsReadAgainAndSaysALostAnswer) {
    const struct {
        const char* name;
        sim::Fault fault;
        const char* said;  // after the send question; "" nothing
        bool reset;        // the node reset its counters
    } cases[] = {
        {"Taken", sim::Fault::None, "", true},
        {"Refused", sim::Fault::RefuseFunctional,
         "Could not reset the performance counters.\nThe node refused it: functional error.", false},
        {"AnswerLost", sim::Fault::AnswerLost,
         "The performance counters may have been reset or not: no answer in time. The open Counters and "
         "Statistics windows read them again.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tesktest::CounterRefreshes refreshed;
        link.node().clearFaults();
        if (c.fault != sim::Fault::None) link.node().injectFault("k:8,3,121", c.fault);
        const int resets = link.node().pmStore()->resets(1);
        asked.clear();
        page->checkButton(CCwzSignature::kResetCounters, 1);
        page->checkButton(CCwzSignature::kResetRxAlarms, 0);
        EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
        ASSERT_GE(asked.size(), 1u);
        EXPECT_EQ(asked.size(), *c.said ? 2u : 1u) << ::testing::PrintToString(asked);
        if (*c.said && asked.size() > 1) EXPECT_EQ(asked[1], c.said);
        EXPECT_EQ(refreshed.count, 1);
        EXPECT_EQ(link.node().pmStore()->resets(1) > resets, c.reset);
        if (!sheet.isVisible()) {
            sheet.removePage(0);
            page = std::make_unique<CCwzSignature>(&runner, &actor);
            sheet.addPage(page.get());
            sheet.showModeless();
        }
    }
    link.node().clearFaults();
}

namespace {

// The installer's name the node did not give is no name: the field shows it not read, and left empty
// the node keeps its own, on the node and on the units ticked; a name typed is written.
struct UnreadInstaller {
    const char* name;
    std::optional<std::optional<sim::Fault>> nameRead;
    const char* typed;  // null: nothing typed
    const char* shown;  // the field's text, then its placeholder
    const char* written;      // the name the node holds afterwards
    const char* unitWritten;  // the name the ticked unit holds afterwards
};

void PrintTo(const UnreadInstaller& u, std::ostream* os) {
    *os << u.name;
}

class CmrSignatureInstaller : public CmrSignature, public ::testing::WithParamInterface<UnreadInstaller> {
public:
    CmrSignatureInstaller() { nameRead = GetParam().nameRead; }
};

TEST_P(CmrSignatureInstaller, ANameTheNodeDidNotGiveIsNeitherShownNorWritten) {
    const UnreadInstaller& u = GetParam();
    auto* field = page->control<QLineEdit>(CCwzSignature::kName);
    EXPECT_EQ(field->text().toStdString() + "|" + field->placeholderText().toStdString(), u.shown);
    if (u.typed) field->setText(QString::fromUtf8(u.typed));
    page->Units()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    const int unit = page->Units()->topLevelItem(0)->data(0, Qt::UserRole).toInt();
    link.node().setValue("k:4,21,3,0", "U. Holder", unit);
    EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
    // The date and time go as always, to the node and the unit.
    EXPECT_EQ(sent("k:4,21,1,1,").size(), 2u);
    EXPECT_EQ(link.node().value("k:4,21,3,0").value_or("(none)"), u.written);
    EXPECT_EQ(link.node().value("k:4,21,3,0", unit).value_or("(none)"), u.unitWritten);
}

const UnreadInstaller kUnreadInstallers[] = {
    {"Read", std::optional<sim::Fault>{}, nullptr, "B. Holder|", "B. Holder", "B. Holder"},
    {"ReadAndTyped", std::optional<sim::Fault>{}, "R. Fitter", "B. Holder|", "R. Fitter", "R. Fitter"},
    {"NeverRead", std::nullopt, nullptr, "|Not read", "B. Holder", "U. Holder"},
    {"NeverReadAndTyped", std::nullopt, "R. Fitter", "|Not read", "R. Fitter", "R. Fitter"},
    {"Refused", sim::Fault::RefuseFunctional, nullptr, "|Not read", "B. Holder", "U. Holder"},
    {"RefusedIllegal", sim::Fault::RefuseIllegal, nullptr, "|Not read", "B. Holder", "U. Holder"},
    {"Silent", sim::Fault::Silence, nullptr, "|Not read", "B. Holder", "U. Holder"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CmrSignatureInstaller, ::testing::ValuesIn(kUnreadInstallers),
                         [](const ::testing::TestParamInfo<UnreadInstaller>& i) { return std::string(i.param.name); });

}  // namespace
