// The writes and starts outside the settings sheets, each met by every refusal of the node, a busy
// answer and its silence: the user is told that it failed and why, and nothing shown calls it done.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/FmtShellCore.h"
#include "alarms-performance/PmMeasWindows.h"
#include "alarms-performance/PmRxLevelDlg.h"
#include "commissioning/CmrSignature.h"
#include "cross-connections/AuxInstall.h"
#include "cross-connections/FaultPiccPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/RestartPages.h"
#include "node-settings/SetClockDlg.h"
#include "nodesim/src/SimNode.h"
#include "radio-hop/FadingMarginDlg.h"
#include "radio-hop/RadioHopSheets.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/frame/BaseFrame.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/WaitActors.h"
#include "tesk/ModalWatch.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

// What the node does with the write.
struct RefusalKind {
    const char* name;
    sim::Fault fault;
    const char* said;  // the reason the user must read
};

const RefusalKind kRefusalKinds[] = {
    {"Illegal", sim::Fault::RefuseIllegal, "illegal command"},
    {"Rights", sim::Fault::RefuseRights, "missing rights"},
    {"Functional", sim::Fault::RefuseFunctional, "functional error"},
    {"Silent", sim::Fault::Silence, "answer"},
    {"Busy", sim::Fault::Busy, "busy"},
};

class WriteRefusals : public tesktest::NodeSettingsFlow {
protected:
    WriteRefusals() : NodeSettingsFlow("demo") {}

public:
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    // The commissioning wizard's installation-details page, finished with only the given one of its
    // node steps ticked (0: the clock alone).
    void finishSignature(int ticked, const std::function<void()>& refuse) {
        CPrgs runner{true};
        CPrgsCfgActor actor;
        actor.m_pModel = app->GetModel();
        actor.m_pLink = app->GetCommCore();
        runner.SetActor(&actor);
        CCwzSignature page(&runner, &actor);
        fw::PropertySheet sheet{"Commissioning Wizard"};
        sheet.setWizardMode(true);
        sheet.addPage(&page);
        sheet.showModeless();
        for (int id :
             {CCwzSignature::kResetCounters, CCwzSignature::kResetRxAlarms, CCwzSignature::kClearHistory})
            page.checkButton(id, id == ticked ? 1 : 0);
        refuse();
        EXPECT_TRUE(sheet.pressButton(fw::IdWizFinish));
        if (sheet.isVisible()) sheet.pressButton(fw::IdCancel);
        sheet.removePage(0);
    }
    // The severity writes the node got: "k:6,6,<sb>,<fault>,1,6,1,<value>".
    std::size_t severityWrites() {
        std::size_t n = 0;
        for (const std::string& t : sent("k:6,6,")) n += t.find(",1,6,1,") != std::string::npos;
        return n;
    }
    // The reader's end, with the window thread serving meanwhile (a password asked from the reader).
    static void settle(CFmtReader& reader) {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            EXPECT_TRUE(tesktest::pumpUntil([&reader] { return !reader.Busy(); }));
            reader.Join();
        }
    }

protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installAlarmWindows();
        tesk::installPmMeasWindows();
        connectNode();
        tesk::installRadioHopSettings();
    }
    // Everything shown to the user while act runs: messages and the rows of a result list.
    std::vector<std::string> shownDuring(const std::function<void()>& act) {
        std::vector<std::string> shown;
        tesktest::ModalWatch<CPrgsResultDlg> result(noteResultList(shown));
        // A rights refusal asks for a password first: the user cancels it.
        tesktest::ModalWatch<CSecPrivPasswordOvraDlg> password(
            [](CSecPrivPasswordOvraDlg& d) { d.endDialog(fw::IdCancel); });
        ui.onMessage([&shown](const fw::MessageRequest& r) {
            shown.push_back(r.text);
            const unsigned buttons = r.flags & fw::kButtonMask;
            return int(buttons == fw::kYesNo || buttons == fw::kYesNoCancel ? fw::IdYes : fw::IdOk);
        });
        act();
        ui.onMessage({});
        return shown;
    }
};

// One user road that writes to the node or starts something on it.
struct WriteRoad {
    const char* name;
    const char* command;  // the write's command, which the node refuses or leaves unanswered
    // The user's road; refuse() sets the node's answer to the command, called before it goes out;
    // unanswered tells whether the node left it unanswered.
    std::function<void(WriteRefusals&, const std::function<void()>& refuse, bool unanswered)> act;
    bool silenceIsDone = false;  // a restart: the unit falls silent as it takes the command
};

bool textHolds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string lowerText(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

TEST_F(WriteRefusals, EveryRefusalAndSilenceIsSaidWithItsReasonAndNeverAsDone) {
    const std::vector<WriteRoad> writes = {
        {"SetClock", "k:11,50,30,1",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool) {
             refuse();
             tesktest::ModalWatch<CSetClock> watch([](CSetClock& d) {
                 d.control<QDateEdit>(CSetClock::kDate)->setDate(QDate(2001, 2, 3));
                 d.control<QTimeEdit>(CSetClock::kTime)->setTime(QTime(4, 5, 6));
                 d.control<QPushButton>(fw::IdOk)->click();
                 if (!d.isFinished()) d.control<QPushButton>(fw::IdCancel)->click();
             });
             t.frame().runCommand(32188);
         }},
        {"ClearAlarmHistoryCommand", "k:6,200,13,1",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool) {
             refuse();
             t.frame().Execute(32232);
         }},
        {"ClearAlarmHistoryWindow", "k:6,200,13,1",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool) {
             refuse();
             t.frame().OpenKind(3, 2800);
             CapwDocument* doc = t.frame().GetDocumentSlot(3);
             auto* h = doc ? dynamic_cast<CFMTAlarmHistoryView*>(doc->GetFirstView()) : nullptr;
             ASSERT_NE(h, nullptr);
             settle(h->Reader());
             h->OnClearHistory();
             settle(h->Reader());
             doc->GetFrame()->close();
             QApplication::processEvents();
         }},
        {"RxLevelReset", "k:7,1,400,1",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool) {
             refuse();
             CRXLevelMonitoringDialog d(2);
             settle(d.Reader());
             d.Reset();
             settle(d.Reader());
             d.ResetTimer()->stop();
         }},
        // The start is a read of the start item: the node starts the measurement as it answers.
        {"FadingMarginStart", "k:9,5,1,1,1",
         [](WriteRefusals&, const std::function<void()>& refuse, bool) {
             refuse();
             radiohop::CMeasFadingMarginDlg d(3, -1, true);
             d.OnDoMeasurement();
         }},
        // A result the node refuses once the measurement runs (the opening read of the last one is answered).
        {"FadingMarginResult", "k:9,5,1,1,0",
         [](WriteRefusals&, const std::function<void()>& refuse, bool) {
             radiohop::CMeasFadingMarginDlg d(3, -1, true);
             refuse();
             d.OnDoMeasurement();
         }},
        // Fault Settings: the first alarm's severity. As on every settings sheet, a refused value is
        // listed and put back to what the node holds; one the node did not answer stays marked unsent.
        // The node's alarm commands are refused from OK on (the first alarm differs from node to node).
        {"AlarmSeverity", "k:6,6,",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool unanswered) {
             tesktest::ModalWatch<CCfgPropertySheet> sheet([&](CCfgPropertySheet& s) {
                 tesktest::actAndClose(s, [&] {
                     auto* page = tesktest::ActivePage<CFaultPICC>(s);
                     ASSERT_TRUE(page && page->CurrentFault());
                     page->OnSeverityChosen(0);
                     refuse();
                     s.pressButton(fw::IdOk);
                     CCfgObject* severity =
                         page->CurrentFault() ? page->CurrentFault()->GetFaultSeverityCfgObject() : nullptr;
                     ASSERT_TRUE(severity);
                     EXPECT_EQ(severity->IsModified(), unanswered) << "the unsent mark";
                     if (s.isVisible()) s.pressButton(fw::IdCancel);
                 });
             });
             tesk::RunFaultSettingsSheet();
             EXPECT_EQ(sheet.count(), 1);
             EXPECT_GE(t.severityWrites(), 1u);
         }},
        {"InstallationDetailsClock", "k:11,50,30,1",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool) { t.finishSignature(0, refuse); }},
        {"InstallationDetailsCounterReset", "k:8,3,121",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool) {
             t.finishSignature(CCwzSignature::kResetCounters, refuse);
         }},
        {"InstallationDetailsRxAlarmReset", "k:7,1,400,2",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool) {
             t.finishSignature(CCwzSignature::kResetRxAlarms, refuse);
         }},
        {"InstallationDetailsHistoryClear", "k:6,200,13,1",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool) {
             t.finishSignature(CCwzSignature::kClearHistory, refuse);
         }},
        {"ControlTimeoutSend", "k:6,1,2,1,1",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool) {
             CQelNe* ne = t.app->GetNodePtr();
             CCfgObject* item = ne->SeekCfgObject(ne->GetFeNumber(), 1027, CFG_NO_PARAM, CFG_NO_PARAM);
             ASSERT_NE(item, nullptr);
             item->Save();
             ASSERT_GE(item->SetValueFromString("300"), 0);
             item->SetAsModified();
             refuse();
             CBaseView view;
             view.SendControlTimeout();
             // The node did not take it: still the user's, to send.
             EXPECT_TRUE(item->IsModified());
             item->Restore();
             item->ForgetEdit();
         }},
        {"UnitRestart", "m:11,2",
         [](WriteRefusals& t, const std::function<void()>& refuse, bool) {
             refuse();
             CCfgVoid reset(kResetDefinition, t.app->GetNodePtr()->FindFe(1u));
             tesk::RunUnitRestart(1, &reset, tesk::IDS_NS_RESETTING, 122, tesk::kUnitRestartWaitMs, nullptr,
                                  &t.frame(), tesk::kRestartAgreed);
         },
         true},
    };
    for (const WriteRoad& w : writes)
        for (const RefusalKind& k : kRefusalKinds) {
            if (w.silenceIsDone && k.fault == sim::Fault::Silence) continue;
            SCOPED_TRACE(std::string(w.name) + "/" + k.name);
            link.node().clearFaults();
            link.node().clearReceived();
            const std::vector<std::string> shown = shownDuring([&] {
                w.act(
                    *this, [&] { link.node().injectFault(w.command, k.fault); },
                    k.fault == sim::Fault::Silence);
            });
            link.node().clearFaults();
            EXPECT_FALSE(sent(w.command).empty()) << "the write did not go out";
            const bool reason = std::any_of(shown.begin(), shown.end(),
                                            [&](const std::string& s) { return textHolds(s, k.said); });
            EXPECT_TRUE(reason) << "no reason \"" << k.said << "\" in " << ::testing::PrintToString(shown);
            for (const std::string& s : shown) {
                for (const char* done : {"success", "passed", "is done", "was completed"})
                    EXPECT_FALSE(textHolds(lowerText(s), done)) << s;
                // Only a command the node does not know is a function it may not support.
                if (k.fault != sim::Fault::RefuseIllegal) EXPECT_FALSE(textHolds(lowerText(s), "not support")) << s;
                // The node answered: its reason, not a cable to check.
                if (k.fault != sim::Fault::Silence)
                    EXPECT_FALSE(textHolds(lowerText(s), "check the cable")) << s;
            }
        }
}
