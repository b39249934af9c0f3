// The commissioning report on the connected demo node, as the user runs it from the menu: ticking
// measurements, naming the file, the counter reset question, the ten-minute wait (on the fake clock)
// and its Cancel, the preview and the file written on Finish.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commissioning/CmrSheet.h"
#include "commissioning/CwzSheet.h"
#include "nodesim/src/SimNode.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/pm_store.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ActAndClose.h"
#include "tesk/CounterRefreshes.h"
#include "tesk/Shots.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/Help.h"

namespace {

using tesktest::ModalWatch;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CmrFlow : public tesktest::NodeSettingsFlow {
protected:
    CmrFlow() : NodeSettingsFlow("demo") {}
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::installCommissioningReport();
        dir = fs::path(::testing::TempDir()) / ("cmr_flow_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        NodeSettingsFlow::TearDown();
    }
    int report(const std::function<void(CCrptPropertySheet&)>& act) {
        ModalWatch<CCrptPropertySheet> watch([&](CCrptPropertySheet& s) {
            tesktest::actAndClose(s, [&] {
                s.settleMs = 0;
                act(s);
                if (s.isVisible()) s.pressButton(fw::IdCancel);
            });
        });
        app->GetMainFrame()->runCommand(32214);
        return watch.count();
    }
    // Ticks the rows whose texts hold both parts.
    static void tick(CCrptPropertySheet& s, const std::string& name, const std::string& where) {
        QTreeWidget* list = s.ItemPage()->List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            if (row->text(0).toStdString().find(name) != std::string::npos &&
                row->text(1).toStdString().find(where) != std::string::npos)
                row->setCheckState(0, Qt::Checked);
        }
    }
    static void typeName(CCrptPropertySheet& s, const std::string& name) {
        auto* edit = s.FilePage()->control<QLineEdit>(CCrptFileSelPropPage::kEdit);
        edit->setText(QString::fromStdString(name));
        emit edit->textEdited(edit->text());
    }
    static std::string preview(CCrptPropertySheet& s) {
        return s.PreviewPage()->Text()->toPlainText().toStdString();
    }
    bool anySent(const std::string& prefix) { return !sent(prefix).empty(); }
    // Ticks the BER counter at where, names the file and presses Next, the reset question answered.
    void measureCounter(CCrptPropertySheet& s, const std::string& where, const std::string& file, int reset) {
        tick(s, "BER counter", where);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        typeName(s, (dir / file).string());
        ui.answerMessage(reset);
        s.pressButton(fw::IdWizNext);
    }

    fs::path dir;
};

}  // namespace

TEST_F(CmrFlow, AFullRunResetsOnYesMeasuresPreviewsAndWritesTheFile) {
    std::string shown;
    EXPECT_EQ(report([&](CCrptPropertySheet& s) {
                  ASSERT_EQ(s.activePage(), s.ItemPage());
                  EXPECT_EQ(s.ItemPage()->List()->headerItem()->text(1), QStringLiteral("Unit"));
                  tick(s, "BER counter", ":Tarvex 1");
                  tick(s, "RX input level", "");
                  ASSERT_TRUE(s.pressButton(fw::IdWizNext));
                  ASSERT_EQ(s.activePage(), s.FilePage());
                  EXPECT_FALSE(s.button(fw::IdWizNext)->isEnabled());
                  typeName(s, (dir / "site").string());
                  ui.answerMessage(fw::IdYes);  // reset the counters
                  ASSERT_TRUE(s.pressButton(fw::IdWizNext));
                  ASSERT_EQ(s.activePage(), s.PreviewPage());
                  shown = preview(s);
                  ASSERT_TRUE(s.pressButton(fw::IdWizFinish));
                  EXPECT_FALSE(s.isVisible());
              }),
              1);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("reset all performance counters"), std::string::npos);
    EXPECT_TRUE(anySent("k:8,3,121") || anySent("k:15,1,"));
    EXPECT_TRUE(anySent("m:8,2,1,300,0"));
    // "site" became "site.cmr"; the file holds the previewed text with CR LF line ends.
    const std::string file = ReadFile(dir / "site.cmr");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find("\r\r\n"), std::string::npos);
    std::string unix = file;
    for (std::size_t at; (at = unix.find("\r\n")) != std::string::npos;) unix.replace(at, 2, "\n");
    EXPECT_EQ(unix, shown);
    EXPECT_NE(file.find("MEASUREMENTS\r\n"), std::string::npos);
    EXPECT_NE(file.find("BER counter:0\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("RX input level: "), std::string::npos);
    EXPECT_EQ(file.find("RX input level: N/A"), std::string::npos) << file;  // the scan brought the levels
    EXPECT_EQ(file.find("private"), std::string::npos);
    EXPECT_EQ(file.find("public"), std::string::npos);
}

// RX levels without a BER counter: the file page says what Next reads, not that nothing was chosen.
TEST_F(CmrFlow, TheFilePageNamesTickedLevelsWithoutABerCounter) {
    report([&](CCrptPropertySheet& s) {
        tick(s, "RX input level", "");
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.FilePage());
        auto* note = s.FilePage()->findChild<QLabel*>(QStringLiteral("resetNote"));
        ASSERT_NE(note, nullptr);
        const std::string text = note->text().toStdString();
        EXPECT_EQ(text.find("No measurements were selected"), std::string::npos) << text;
        EXPECT_NE(text.find("No BER counter was selected"), std::string::npos) << text;
        EXPECT_NE(text.find("without the ten-minute wait"), std::string::npos) << text;
    });
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(CmrFlow, NoToTheResetQuestionLeavesTheCountersAndStillMeasures) {
    report([&](CCrptPropertySheet& s) {
        tick(s, "BER counter", ":Tarvex 2");
        s.pressButton(fw::IdWizNext);
        typeName(s, (dir / "r.cmr").string());
        ui.answerMessage(fw::IdNo);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_NE(preview(s).find("BER counter:"), std::string::npos);
    });
    EXPECT_FALSE(anySent("k:8,3,121"));
    for (const auto& c : sent("k:15,1,")) EXPECT_EQ(c.find(",5,"), std::string::npos) << c;
    EXPECT_EQ(sent("m:8,2,2,300,0").size(), 2u);  // start and end
}

TEST_F(CmrFlow, WithoutACounterThereIsNoQuestionNoResetAndNoWait) {
    report([&](CCrptPropertySheet& s) {
        s.waitActor.m_nWaitMs = 0x7FFFFFFF;  // a wait would never end by itself
        s.pressButton(fw::IdWizNext);
        typeName(s, (dir / "plain").string());
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.PreviewPage());
        EXPECT_EQ(preview(s).find("MEASUREMENTS"), std::string::npos);
    });
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_FALSE(anySent("k:8,3,121"));
    EXPECT_FALSE(anySent("m:8,2,"));
    // Cancelled before Finish: no file.
    EXPECT_FALSE(fs::exists(dir / "plain.cmr"));
}

TEST_F(CmrFlow, CancellingTheWaitStillReadsAndPreviewsAndAnOldFileSurvives) {
    const fs::path old = dir / "kept.cmr";
    std::ofstream(old, std::ios::binary) << "old report\r\n";
    report([&](CCrptPropertySheet& s) {
        s.waitActor.m_nWaitMs = 0x7FFFFFFF;
        tick(s, "BER counter", ":Tarvex 1");
        s.pressButton(fw::IdWizNext);
        typeName(s, old.string());
        ui.answerMessage(fw::IdNo);
        {
            int cancelled = 0;
            ModalWatch<CPrgsDlg> cancel([&](CPrgsDlg& d) {
                // Only the wait: the reads around it run to their end.
                if (&d != &s.waitRunner.GetDialog() || !d.CancelButton() || !d.CancelButton()->isVisible())
                    return;
                // The ten-minute window says what it waits for.
                EXPECT_EQ(d.windowTitle(), QStringLiteral("Commissioning Report - Recording Values"));
                ++cancelled;
                d.CancelButton()->click();
            });
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            EXPECT_EQ(cancelled, 1);
            ASSERT_EQ(s.activePage(), s.PreviewPage());
            EXPECT_TRUE(s.data.cancelled);
            EXPECT_NE(preview(s).find("BER counter: Measurement cancelled by user\n"), std::string::npos)
                << preview(s);
            EXPECT_NE(preview(s).find("Serial number: "), std::string::npos);
        }
        // Back and Next again: a new run, the cancel of the first one forgotten.
        s.waitActor.m_nWaitMs = 600000;
        ASSERT_TRUE(s.pressButton(fw::IdWizBack));
        ui.answerMessage(fw::IdNo);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_FALSE(s.data.cancelled);
        EXPECT_EQ(s.data.startValues.size(), 1u);
        EXPECT_EQ(preview(s).find("cancelled"), std::string::npos);
        // The wizard is left without Finish.
    });
    EXPECT_EQ(ReadFile(old), "old report\r\n");
}

// Whatever the answer to the reset question, a window follows it at once: it resets the counters (on
// Yes) and counts down while they settle; then the start values, then the named ten-minute wait.
TEST_F(CmrFlow, AWindowFollowsTheResetQuestionAtOnceAndEachWindowSaysWhatItDoes) {
    // The flow's fake clock lets the settling and the wait take no real time, and every run shows its
    // window, however short.
    for (const int answer : {fw::IdYes, fw::IdNo}) {
        SCOPED_TRACE(answer == fw::IdYes ? "Yes" : "No");
        std::vector<std::string> titles;
        link.node().clearReceived();
        report([&](CCrptPropertySheet& s) {
            s.settleMs = 5000;
            tick(s, "BER counter", ":Tarvex 1");
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            typeName(s, (dir / "r").string());
            ui.answerMessage(answer);
            tesktest::ShowCounter<CPrgsDlg> shown([&](CPrgsDlg& d) {
                titles.push_back(d.windowTitle().toStdString());
                return true;
            });
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            EXPECT_EQ(s.activePage(), s.PreviewPage());
        });
        ASSERT_GE(titles.size(), 3u);
        EXPECT_EQ(titles[0], "Commissioning Report - Preparing the Measurement");
        EXPECT_EQ(titles[1], "Refreshing...");  // the start values are read
        EXPECT_EQ(titles[2], "Commissioning Report - Recording Values");
        EXPECT_EQ(anySent("k:8,3,121") || anySent("k:15,1,"), answer == fw::IdYes);
    }
}

// A node with both external management ports on (the bridge's one switch for ports 1 and 2): the
// report says of each port what the wizard's review says of it.
TEST_F(CmrFlow, TheReportSaysOfEachFenkPortWhatTheWizardsReviewSays) {
    link.node().setValue("k:6,2,3,1,1,0", "1");  // ports 1 and 2: On
    link.node().setValue("k:6,2,3,1,2,0", "2");  // port 2 alone: Off
    link.node().setValue("k:6,2,3,1,6,0", "2");  // port 1 alone: Off
    tesk::installCommissioningWizard();
    std::string review;
    {
        ModalWatch<CCwzPropertySheet> wizard([&](CCwzPropertySheet& s) {
            tesktest::actAndClose(s, [&] {
                for (int i = 0; i < 14 && s.activePage() != s.Summary(); ++i)
                    if (!s.pressButton(fw::IdWizNext)) break;
                ASSERT_EQ(s.activePage(), s.Summary());
                review = s.Summary()->control<QPlainTextEdit>(1000)->toPlainText().toStdString();
                s.pressButton(fw::IdCancel);
            });
        });
        app->GetMainFrame()->runCommand(32089);
        ASSERT_EQ(wizard.count(), 1);
    }
    EXPECT_NE(review.find("    Fenk-1\t\t\t: On\n    Fenk-2\t\t\t: On\n"), std::string::npos) << review;
    std::string shown;
    report([&](CCrptPropertySheet& s) {
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        typeName(s, (dir / "fenk").string());
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        shown = preview(s);
    });
    EXPECT_NE(shown.find("Fenk switch - External ports 1&2: On\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Fenk switch - External port 2: On\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Fenk switch - External port 1: On\n"), std::string::npos) << shown;
}

TEST_F(CmrFlow, AFileThatCannotBeMadeIsSaidAtNextAndAtFinish) {
    report([&](CCrptPropertySheet& s) {
        s.pressButton(fw::IdWizNext);
        typeName(s, (dir / "missing" / "r").string());
        ui.answerMessage(fw::IdOk);
        EXPECT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.FilePage());
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.rfind("The file cannot be opened. ", 0), 0u) << ui.messages()[0].text;
        EXPECT_EQ(ui.messages()[0].flags & fw::kIconMask, unsigned(fw::kIconError));
        // The folder exists at Next but is gone at Finish: said, and the wizard stays.
        fs::create_directories(dir / "missing");
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.PreviewPage());
        fs::remove_all(dir / "missing");
        ui.answerMessage(fw::IdOk);
        s.pressButton(fw::IdWizFinish);
        EXPECT_TRUE(s.isVisible());
        ASSERT_EQ(ui.messages().size(), 2u);
        EXPECT_EQ(ui.messages()[1].text.rfind("The file cannot be opened. ", 0), 0u);
        // With no path at all, Finish closes and writes nothing.
        s.path.clear();
        s.pressButton(fw::IdWizFinish);
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The window that resets the counters and lets them settle has a Cancel: it ends the wait, and the
// run stops on the file page with no start value read.
TEST_F(CmrFlow, CancellingThePreparationStopsTheRunAndSaysSo) {
    int cancelled = 0;
    report([&](CCrptPropertySheet& s) {
        s.settleMs = 24 * 3600 * 1000;
        tick(s, "BER counter", ":Tarvex 1");
        s.pressButton(fw::IdWizNext);
        typeName(s, (dir / "r").string());
        ui.answerMessage(fw::IdNo);
        ui.answerMessage(fw::IdOk);
        ModalWatch<CPrgsDlg> cancel([&](CPrgsDlg& d) {
            if (d.windowTitle() != QStringLiteral("Commissioning Report - Preparing the Measurement")) return;
            ASSERT_TRUE(d.CancelButton()->isEnabled());
            ++cancelled;
            d.CancelButton()->click();
        });
        link.node().clearReceived();
        EXPECT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.FilePage());
        EXPECT_TRUE(s.data.startValues.empty());
    });
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(anySent("m:8,2,"));
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text, "The measurement was not started: its preparation was cancelled.");
}

// The node stops answering while the report's items are read. Cancelled, or left unanswered, the read
// says so, starts no second read (the status scan) on its own, and the preview keeps every row of a
// whole report, those not read marked "Not read", the RX level among them.
TEST_F(CmrFlow, AReadCancelledOrUnansweredSaysSoStartsNoSecondReadAndMarksTheRowsNotRead) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "silent");
        ui.clear();
        std::string whole;
        report([&](CCrptPropertySheet& s) {
            tick(s, "RX input level", "");
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            typeName(s, (dir / "r").string());
            ui.answerMessage(fw::IdOk);
            // Every item not yet read from the node is asked of the silent node.
            for (const auto& e : s.data.identification)
                for (CCfgObject* item : e.items) CfgItemMarks::ClearAll(*item);
            for (const auto& o : s.data.configuration) CfgItemMarks::ClearAll(*o->item);
            link.node().injectFault("*", sim::Fault::Silence);
            // Cancelled: the read waits until the user ends it.
            if (cancel) clock->clock().setAutoAdvance(false);
            s.itemRunner.ShowAtOnce();
            // Every run of the reading window counted as it shows; the first one cancelled.
            tesktest::ShowCounter<CPrgsDlg> runs([&](CPrgsDlg& d) { return &d == &s.itemRunner.GetDialog(); });
            bool cancelled = false;
            ModalWatch<CPrgsDlg> user([&](CPrgsDlg& d) {
                if (!cancel || cancelled || &d != &s.itemRunner.GetDialog()) return;
                cancelled = true;
                d.CancelButton()->click();
            });
            ModalWatch<CPrgsResultDlg> result([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            clock->clock().setAutoAdvance(true);
            link.node().clearFaults();
            EXPECT_EQ(cancelled, cancel);
            EXPECT_EQ(runs.count(), 1);
            EXPECT_FALSE(s.data.statusScanned);
            ASSERT_EQ(s.activePage(), s.PreviewPage());
            const std::string partial = preview(s);
            EXPECT_NE(partial.find("RX input level: Not read\n"), std::string::npos) << partial;
            EXPECT_NE(partial.find("Serial number: Not read\n"), std::string::npos) << partial;
            // Said, cancelled or the node's silence, naming the rows not read.
            ASSERT_EQ(ui.messages().size(), 1u);
            const std::string told = ui.messages().back().text;
            EXPECT_EQ(told.rfind(cancel ? "Reading the report from the node was cancelled."
                                        : "The node does not answer.", 0),
                      0u)
                << told;
            EXPECT_NE(told.find("Serial number"), std::string::npos) << told;
            EXPECT_NE(told.find("RX input levels"), std::string::npos) << told;
            EXPECT_EQ(result.count(), 0);
            // Back and Next on the answering node: the whole report, as many lines.
            ASSERT_TRUE(s.pressButton(fw::IdWizBack));
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            ASSERT_EQ(s.activePage(), s.PreviewPage());
            whole = preview(s);
            EXPECT_EQ(runs.count(), 3);  // the items, then the status scan
            EXPECT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(whole.find("Not read"), std::string::npos) << whole;
            EXPECT_TRUE(s.data.statusScanned);
            EXPECT_EQ(std::count(partial.begin(), partial.end(), '\n'), std::count(whole.begin(), whole.end(), '\n'));
        });
    }
}

TEST_F(CmrFlow, AStartValueReadThatFailsIsReportedAndTheRunStops) {
    link.node().injectFault("m:8,2,1,300,0", sim::Fault::RefuseFunctional);
    int results = 0;
    report([&](CCrptPropertySheet& s) {
        tick(s, "BER counter", ":Tarvex 1");
        s.pressButton(fw::IdWizNext);
        typeName(s, (dir / "r").string());
        ui.answerMessage(fw::IdNo);
        ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
            ++results;
            d.endDialog(fw::IdOk);
        });
        s.waitActor.m_nWaitMs = 0x7FFFFFFF;  // reaching the wait would hang the test
        EXPECT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.FilePage());
        EXPECT_TRUE(s.data.startValues.empty());
    });
    EXPECT_EQ(results, 1);
}

// Back on the preview and Next again measure anew: the second run reads its start values from the
// node after its own counter reset, not the first run's closing values.
TEST_F(CmrFlow, ASecondRunReadsItsOwnStartValues) {
    link.node().alarmStore()->setNodeTime(link.node().alarmStore()->nodeTime(), true);
    link.node().pmStore()->setBerCounter(1, 1, 1000);
    auto counted = [](const std::string& text) {
        const std::size_t at = text.find("Tarvex 1:BER counter:");
        return at == std::string::npos ? std::string("none") : text.substr(at, text.find('\n', at) - at);
    };
    report([&](CCrptPropertySheet& s) {
        measureCounter(s, ":Tarvex 1", "twice", fw::IdNo);
        ASSERT_EQ(s.activePage(), s.PreviewPage());
        EXPECT_EQ(counted(preview(s)), "Tarvex 1:BER counter:0");
        ASSERT_TRUE(s.pressButton(fw::IdWizBack));
        link.node().clearReceived();
        ui.answerMessage(fw::IdYes);  // this time the counters go back to zero first
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.PreviewPage());
        EXPECT_EQ(sent("m:8,2,1,300,0").size(), 2u);  // at the start and at the end of the ten minutes
        EXPECT_EQ(counted(preview(s)), "Tarvex 1:BER counter:0");
    });
}

// A counter the node refuses is left out by going Back and unticking it: the next run reads only
// what is ticked now.
TEST_F(CmrFlow, ACounterUntickedAfterItsRefusalIsNoLongerRead) {
    link.node().injectFault("m:8,2,1,300,0", sim::Fault::RefuseFunctional);
    int results = 0;
    ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        ++results;
        d.endDialog(fw::IdOk);
    });
    report([&](CCrptPropertySheet& s) {
        measureCounter(s, ":Tarvex 1", "r", fw::IdNo);
        ASSERT_EQ(s.activePage(), s.FilePage());
        ASSERT_EQ(results, 1);
        ASSERT_TRUE(s.pressButton(fw::IdWizBack));
        ASSERT_EQ(s.activePage(), s.ItemPage());
        s.ItemPage()->List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        tick(s, "BER counter", ":Tarvex 2");
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        link.node().clearReceived();
        ui.answerMessage(fw::IdNo);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.PreviewPage());
        EXPECT_TRUE(sent("m:8,2,1,300,0").empty());
        EXPECT_NE(preview(s).find("Tarvex 2:BER counter:"), std::string::npos) << preview(s);
        EXPECT_EQ(preview(s).find("Tarvex 1:BER counter"), std::string::npos) << preview(s);
    });
    EXPECT_EQ(results, 1);
}

TEST_F(CmrFlow, ARefusedCounterResetIsSaidAndTheMeasurementGoesOn) {
    link.node().injectFault("k:8,3,121", sim::Fault::RefuseFunctional);
    report([&](CCrptPropertySheet& s) {
        tick(s, "BER counter", ":Tarvex 1");
        s.pressButton(fw::IdWizNext);
        typeName(s, (dir / "r").string());
        ui.answerMessage(fw::IdYes);
        ui.answerMessage(fw::IdOk);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(s.activePage(), s.PreviewPage());
        EXPECT_NE(preview(s).find("Tarvex 1:BER counter:"), std::string::npos);
    });
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text, "Could not reset the performance counters.\nThe node refused it: functional error.");
}

// The reset before the measurement, as the Reset Counters dialog does it: a lost answer is said as a
// reset that may have been made, and the open counter windows read again on every outcome.
TEST_F(CmrFlow, ACounterResetBeforeTheMeasurementHasTheCounterWindowsReadAgain) {
    const struct {
        const char* name;
        sim::Fault fault;
        const char* said;  // "" nothing
    } cases[] = {
        {"Taken", sim::Fault::None, ""},
        {"AnswerLost", sim::Fault::AnswerLost,
         "The performance counters may have been reset or not: no answer in time. The open Counters and "
         "Statistics windows read them again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tesktest::CounterRefreshes refreshed;
        link.node().clearFaults();
        if (c.fault != sim::Fault::None) link.node().injectFault("k:8,3,121", c.fault);
        const std::size_t messages = ui.messages().size();
        report([&](CCrptPropertySheet& s) {
            tick(s, "BER counter", ":Tarvex 1");
            s.pressButton(fw::IdWizNext);
            typeName(s, (dir / c.name).string());
            ui.answerMessage(fw::IdYes);
            if (*c.said) ui.answerMessage(fw::IdOk);
            ASSERT_TRUE(s.pressButton(fw::IdWizNext));
            EXPECT_EQ(s.activePage(), s.PreviewPage());
        });
        ASSERT_EQ(ui.messages().size(), messages + (*c.said ? 2u : 1u));
        if (*c.said) EXPECT_EQ(ui.messages().back().text, c.said);
        EXPECT_EQ(refreshed.count, 1);
    }
    link.node().clearFaults();
}

// Before Next asks to reset every counter of the node, the page has said it will; the pages say
// which button to press, fill their width, and Help opens the report's page.
TEST_F(CmrFlow, ThePagesSayWhatComesAndHelpOpensTheReportsPage) {
    report([&](CCrptPropertySheet& s) {
        EXPECT_TRUE(s.button(fw::IdHelp)->isVisibleTo(&s));
        ASSERT_TRUE(s.pressButton(fw::IdHelp));
        ASSERT_NE(fw::HelpSystem::installed(), nullptr);
        EXPECT_TRUE(fw::HelpSystem::installed()->currentPage().endsWith(
            QStringLiteral("/commissioning-report.html")));
        fw::HelpSystem::installed()->window()->close();
        // No empty grey panel beside the text.
        for (QWidget* page : {static_cast<QWidget*>(s.ItemPage()), static_cast<QWidget*>(s.FilePage()),
                              static_cast<QWidget*>(s.PreviewPage())})
            for (QFrame* f : page->findChildren<QFrame*>())
                EXPECT_FALSE(f->metaObject() == &QFrame::staticMetaObject &&
                             f->frameShape() == QFrame::StyledPanel);
        auto texts = [](QWidget* page) {
            QString all;
            for (QLabel* l : page->findChildren<QLabel*>()) all += l->text() + QLatin1Char('\n');
            return all.toStdString();
        };
        tick(s, "BER counter", ":Tarvex 1");
        tesktest::shoot(s, "report-items.png");
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        const std::string file = texts(s.FilePage());
        EXPECT_NE(file.find("Press Next to begin"), std::string::npos) << file;
        EXPECT_NE(file.find("asked whether to reset all performance counters"), std::string::npos) << file;
        EXPECT_TRUE(ui.messages().empty());
        tesktest::shoot(s, "report-file.png");
        typeName(s, (dir / "said").string());
        ui.answerMessage(fw::IdNo);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        ASSERT_EQ(s.activePage(), s.PreviewPage());
        const std::string review = texts(s.PreviewPage());
        EXPECT_NE(review.find("press Finish"), std::string::npos) << review;
        EXPECT_EQ(review.find("press Next"), std::string::npos) << review;
        tesktest::shoot(s, "report-preview.png");
        // Without measurements the page promises no question.
        ASSERT_TRUE(s.pressButton(fw::IdWizBack));
        ASSERT_TRUE(s.pressButton(fw::IdWizBack));
        tick(s, "BER counter", ":Tarvex 1");
        QTreeWidget* list = s.ItemPage()->List();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        ASSERT_TRUE(s.pressButton(fw::IdWizNext));
        EXPECT_EQ(texts(s.FilePage()).find("reset all performance counters"), std::string::npos);
    });
}
