// The fading margin dialog against the simulated demo node: the main frame's tool opens it, the last
// results show at opening, a measurement fills both ends and opens the additional results.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTime>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <memory>

#include "node-settings/SelectObjDlg.h"
#include "radio-hop/FadingMarginDlg.h"
#include "radio-hop/RadioHopSheets.h"
#include "shell/app/HelpTopics.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/core/ScopedFakeClock.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/HelpAsked.h"
#include "tesk/ModalWatch.h"
#include "tesk/Shots.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

class FadingMarginFlow : public tesktest::NodeSettingsFlow {
public:
    FadingMarginFlow() : NodeSettingsFlow("demo") {}

protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        connectNode();
        tesk::installRadioHopSettings();
        if (auto* far = link.node().farNode(1)) far->setValue("k:9,5,1,1,0", "1230", 3);
        link.node().clearReceived();
    }
};

// Its Help button and F1 open the dialog's own page.
TEST_F(FadingMarginFlow, HelpOpensTheDialogsOwnTopic) {
    radiohop::CMeasFadingMarginDlg dlg(3, -1, true);
    EXPECT_EQ(tesktest::helpOfDialog(dlg, dlg.Field(0, false)),
              (std::vector<unsigned>{tesk::help::kFadingMargin, tesk::help::kFadingMargin}));
}

TEST_F(FadingMarginFlow, TheToolOpensTheDialogAndAMeasurementFillsBothEnds) {
    ASSERT_TRUE(bool(tesk::toolSeams().fadingMargin));
    radiohop::CMeasFadingMarginDlg dlg(3, -1, true);
    EXPECT_FALSE(dlg.IsProtected());
    ASSERT_TRUE(dlg.HasPoint(0));
    ASSERT_TRUE(dlg.HasPoint(2));
    EXPECT_FALSE(dlg.HasPoint(1));
    // No earlier measurement at the near end (not measured, never 0); the far end's stored result.
    EXPECT_EQ(dlg.Field(0, false)->toPlainText(), "Earlier: N/A");
    EXPECT_EQ(dlg.Field(2, false)->toPlainText(), "Earlier: 12");
    EXPECT_FALSE(dlg.Field(0, true)->isEnabled());
    EXPECT_FALSE(dlg.AdditionalButton()->isEnabled());
    // It cuts the hop's traffic: nothing starts until the user agrees.
    ui.answerMessage(fw::IdNo);
    dlg.OnDoMeasurement();
    auto starts = [&] {
        const auto received = link.node().received();
        return std::count(received.begin(), received.end(), std::string("k:9,5,1,1,1"));
    };
    EXPECT_EQ(starts(), 0);
    EXPECT_EQ(dlg.Field(0, false)->toPlainText(), "Earlier: N/A");
    ui.answerMessage(fw::IdYes);
    // The stamp's seconds come from a clock that may lag this one by a tick: compare whole seconds.
    const QTime now = QTime::currentTime();
    const QTime before = QTime(now.hour(), now.minute(), now.second()).addSecs(-1);
    dlg.OnDoMeasurement();
    const QTime after = QTime::currentTime().addSecs(1);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_NE(ui.messages()[1].text.find("cut hop traffic"), std::string::npos);
    // Each new result under the time it was taken, and which clock that time is from.
    const QStringList nearLines = dlg.Field(0, false)->toPlainText().split('\n');
    ASSERT_EQ(nearLines.size(), 2);
    EXPECT_EQ(nearLines[0], "Earlier: N/A");
    EXPECT_TRUE(nearLines[1].endsWith(" (computer): 10")) << nearLines[1].toStdString();
    const QStringList farLines = dlg.Field(2, false)->toPlainText().split('\n');
    ASSERT_EQ(farLines.size(), 2);
    EXPECT_TRUE(farLines[1].endsWith(" (computer): 12")) << farLines[1].toStdString();
    // Stamped with the computer's wall clock, not the steady clock (which counts from boot).
    const QTime stamp = QTime::fromString(nearLines[1].left(8), QStringLiteral("HH:mm:ss"));
    ASSERT_TRUE(stamp.isValid()) << nearLines[1].toStdString();
    const bool inRun =
        before <= after ? (before <= stamp && stamp <= after) : (stamp >= before || stamp <= after);
    EXPECT_TRUE(inRun) << nearLines[1].toStdString() << " not within " << before.toString().toStdString()
                       << ".." << after.toString().toStdString();
    EXPECT_TRUE(dlg.AdditionalButton()->isEnabled());
    EXPECT_EQ(starts(), 1);
    tesktest::shoot(dlg, "fading-margin.png");
}

// Opening reads the last results under a window whose Cancel ends the wait on a silent node: the
// fields then show no reading as if the node had answered, and the dialog says why.
TEST_F(FadingMarginFlow, TheLastResultsReadOnASilentNodeEndsOnItsCancel) {
    // Silent to the read of the last results only: a status round that met the silence first would
    // leave the link knowing the node silent, and the read would then end at once, before any Cancel.
    link.node().injectFault("k:9,5,1,", sim::Fault::Silence);
    ui.answerMessage(fw::IdOk);
    const int delay = CPrgsDlg::ShowDelayMs();
    CPrgsDlg::SetShowDelayMs(0);
    std::unique_ptr<radiohop::CMeasFadingMarginDlg> opened;
    int cancelled = 0;
    {
        // Time stands still while Cancel is to end the wait: only the press can end it, however long
        // the window takes to be shown and looked at.
        tesktest::CancelWhenOffered cancel(clock->clock());
        opened = std::make_unique<radiohop::CMeasFadingMarginDlg>(3, -1, true);
        cancelled = cancel.pressed;
    }
    radiohop::CMeasFadingMarginDlg& dlg = *opened;
    CPrgsDlg::SetShowDelayMs(delay);
    link.node().clearFaults();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(dlg.Field(2, false)->toPlainText(), "");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "The last measurement: reading it from the node was cancelled.");
}

// Left to run out on a silent node, the read of the last results shows no reading as if the node had
// answered ("N/A" would say it holds none) and says why the node gave none.
TEST_F(FadingMarginFlow, TheLastResultsTheSilentNodeDidNotGiveShowNothingAndAreSaid) {
    link.node().injectFault("k:9,5,1,", sim::Fault::Silence);
    ui.answerMessage(fw::IdOk);
    radiohop::CMeasFadingMarginDlg dlg(3, -1, true);
    link.node().clearFaults();
    EXPECT_EQ(dlg.Field(0, false)->toPlainText(), "");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "The last measurement could not be read from the node: no answer in time.");
}

// A far node's silence says nothing of the near node: the near end's result is read and shown, the
// far end's shows nothing and the dialog says why.
TEST_F(FadingMarginFlow, AFarNodesSilenceLeavesTheNearEndsResultRead) {
    ASSERT_NE(link.node().farNode(1), nullptr);
    link.node().farNode(1)->injectFault("*", sim::Fault::Silence);
    ui.answerMessage(fw::IdOk);
    radiohop::CMeasFadingMarginDlg dlg(3, -1, true);
    link.node().farNode(1)->clearFaults();
    EXPECT_EQ(dlg.Field(0, false)->toPlainText(), "Earlier: N/A");
    EXPECT_EQ(dlg.Field(2, false)->toPlainText(), "");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.rfind("The last measurement could not be read from the node: ", 0), 0u)
        << ui.messages()[0].text;
}

TEST_F(FadingMarginFlow, AdditionalResultsListTheReadItemsOrSayThereAreNone) {
    radiohop::CMeasFadingMarginExtra extra;
    extra.AddUnitItems(3, 0, false);
    extra.Fill();
    auto* list = extra.List();
    // Not protected: no "Max RX level - far outdoor unit B".
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Noise level");
    // Levels are absolute: dBm.
    EXPECT_EQ(list->topLevelItem(0)->text(2), "-90 dBm");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "Max RX level - far outdoor unit A");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "-45 dBm");
    EXPECT_GE(list->columnWidth(2), list->fontMetrics().horizontalAdvance("-45 dBm"));
    radiohop::CMeasFadingMarginExtra none;
    none.Fill();
    ASSERT_EQ(none.List()->topLevelItemCount(), 1);
    EXPECT_EQ(none.List()->topLevelItem(0)->text(0), "No results available");
}

// The additional results on a node that stops answering: a silent near node costs one wait for the link
// to give up and the dialog says the node does not answer; a silent far node leaves the near results
// read. What was read shows its value, what was not shows "Not read", never a value.
struct ExtraSilence {
    const char* name;
    bool far;                           // the far node falls silent, else the near node
    const char* silence;                // the commands it stops answering
    std::array<const char*, 4> values;  // near noise, near max RX, far noise, far max RX
    const char* says;                   // a part of what the user is told
    int mostGiveUps;                    // unanswered commands the link waited out
};

void PrintTo(const ExtraSilence& row, std::ostream* os) {
    *os << row.name;
}

class AdditionalResultsSilence : public FadingMarginFlow,
                                 public ::testing::WithParamInterface<ExtraSilence> {};

TEST_P(AdditionalResultsSilence, KeepWhatWasReadAndSayWhatWasNot) {
    const ExtraSilence& row = GetParam();
    sim::SimNode* target = row.far ? link.node().farNode(1) : &link.node();
    ASSERT_NE(target, nullptr);
    std::vector<std::string> told;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            told.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + " | " +
                           d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    });
    radiohop::CMeasFadingMarginExtra extra;
    extra.AddUnitItems(3, 0, false);
    extra.AddUnitItems(3, 1, false);
    target->injectFault(row.silence, sim::Fault::Silence);
    log.clear();
    // A near node's silence is said in a message; a far node's in the list of what was not read.
    if (!row.far) ui.answerMessage(fw::IdOk);
    extra.Fill();
    target->clearFaults();
    for (const auto& m : ui.messages()) told.push_back(m.text);
    QTreeWidget* list = extra.List();
    ASSERT_EQ(list->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->topLevelItem(i)->text(2).toStdString(), row.values[static_cast<size_t>(i)])
            << "row " << i;
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const std::string& t) {
        return t.find(row.says) != std::string::npos;
    })) << ::testing::PrintToString(told);
    const std::string all = log.all();
    int giveUps = 0;
    for (std::size_t at = all.find("(no answer in time)"); at != std::string::npos;
         at = all.find("(no answer in time)", at + 1))
        ++giveUps;
    EXPECT_LE(giveUps, row.mostGiveUps) << all;
}

INSTANTIATE_TEST_SUITE_P(FadingMarginFlow, AdditionalResultsSilence,
                         ::testing::Values(ExtraSilence{"NearNodeSilent",
                                                        false,
                                                        "*",
                                                        {"Not read", "Not read", "Not read", "Not read"},
                                                        "The node does not answer.",
                                                        1},
                                           ExtraSilence{"NearNodeSilentAfterItsNoiseLevel",
                                                        false,
                                                        "k:9,5,1,1,4",
                                                        {"-90 dBm", "Not read", "Not read", "Not read"},
                                                        "The node does not answer.",
                                                        1},
                                           // Each of the far node's items waits: the near node still answers.
                                           ExtraSilence{"FarNodeSilent",
                                                        true,
                                                        "*",
                                                        {"-90 dBm", "-45 dBm", "Not read", "Not read"},
                                                        "no answer in time",
                                                        2}),
                         [](const ::testing::TestParamInfo<ExtraSilence>& info) {
                             return std::string(info.param.name);
                         });

// Near and far rows of a protected radio: every column, Value included, shows without scrolling.
TEST_F(FadingMarginFlow, AdditionalResultsShowEveryColumnWithoutScrolling) {
    radiohop::CMeasFadingMarginExtra extra;
    extra.AddUnitItems(3, 0, true);
    extra.AddUnitItems(3, 1, true);
    extra.Fill();
    extra.show();
    QApplication::processEvents();
    QTreeWidget* list = extra.List();
    ASSERT_GE(list->topLevelItemCount(), 4);
    EXPECT_TRUE(list->topLevelItem(list->topLevelItemCount() - 1)->text(0).startsWith("Hop 1 far-end: "));
    EXPECT_GE(extra.width(), 520);
    EXPECT_LE(list->header()->length(), list->viewport()->width());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    tesktest::shoot(extra, "fading-margin-additional.png");
}

// The far radio's own version does not give the additional results; the near radio of the same
// number does.
class FarWithoutAdditionalResults : public FadingMarginFlow {
protected:
    void SetUp() override {
        sim::SimNode* far = link.node().farNode(1);
        ASSERT_NE(far, nullptr);
        far->setValue("k:4,20,4", "ZVR300101", 3);
        far->setValue("k:4,20,5", "A0", 3);
        FadingMarginFlow::SetUp();
    }
};

TEST_F(FarWithoutAdditionalResults, TheFarRadioIsCheckedOnItsOwnVersion) {
    radiohop::CMeasFadingMarginExtra far;
    far.AddUnitItems(3, 1, false);
    far.Fill();
    ASSERT_EQ(far.List()->topLevelItemCount(), 1);
    EXPECT_EQ(far.List()->topLevelItem(0)->text(0), "No results available");
    radiohop::CMeasFadingMarginExtra nearEnd;
    nearEnd.AddUnitItems(3, 0, false);
    nearEnd.Fill();
    EXPECT_EQ(nearEnd.List()->topLevelItemCount(), 2);
}

// The demo node has a PolviVantor radio too: the choice of radio says why it is not offered.
TEST_F(FadingMarginFlow, TheRadioChoiceSaysWhySecondFamilyRadiosAreNotListed) {
    std::string prompt;
    tesktest::ModalWatch<CSelectObjDlg> watch([&](CSelectObjDlg& d) {
        prompt = d.itemText(CSelectObjDlg::kPrompt);
        d.endDialog(fw::IdCancel);
    });
    ASSERT_TRUE(app->GetMainFrame()->Execute(32223));
    ASSERT_EQ(watch.count(), 1);
    EXPECT_NE(prompt.find("Select the outdoor unit to use for the automatic fading margin measurement."),
              std::string::npos);
    EXPECT_NE(prompt.find("PolviVantor radios are not listed"), std::string::npos) << prompt;
}

// Roads out of a measurement the node took: a start whose answer was lost, and Cancel while the node
// measures. The node has no stop for it: it measures on, cutting the hop's traffic, and the user is
// told so, never that it did not start or that nothing happened.
TEST_F(FadingMarginFlow, AMeasurementTheNodeTookIsSaidAsRunningOnEveryRoadOut) {
    const std::string started = "sim:fm-started";
    {
        SCOPED_TRACE("start answer lost");
        radiohop::CMeasFadingMarginDlg dlg(3, -1, true);
        ui.clear();
        link.node().injectFault("k:9,5,1,1,1", sim::Fault::AnswerLost);
        ui.answerMessage(fw::IdYes);
        ui.answerMessage(fw::IdOk);
        dlg.OnDoMeasurement();
        link.node().clearFaults();
        EXPECT_TRUE(link.node().value(started, 3).has_value());
        ASSERT_EQ(ui.messages().size(), 2u);
        const std::string& told = ui.messages()[1].text;
        EXPECT_EQ(told.find("not started"), std::string::npos) << told;
        EXPECT_NE(told.find("may have started the measurement"), std::string::npos) << told;
        EXPECT_FALSE(dlg.AdditionalButton()->isEnabled());
    }
    {
        SCOPED_TRACE("Cancel while the node measures");
        radiohop::CMeasFadingMarginDlg dlg(3, -1, true);
        ui.clear();
        ui.answerMessage(fw::IdYes);
        ui.answerMessage(fw::IdOk);
        link.node().clearReceived();
        // The node measures; the wait for its result lasts until the Cancel (time stands still).
        link.node().injectFault("k:9,5,1,1,0", sim::Fault::Silence);
        const int delay = CPrgsDlg::ShowDelayMs();
        CPrgsDlg::SetShowDelayMs(0);
        int pressed = 0;
        {
            tesktest::CancelWhenOffered cancel(clock->clock(), [&] {
                const auto received = link.node().received();
                return std::count(received.begin(), received.end(), std::string("k:9,5,1,1,0")) > 0;
            });
            dlg.OnDoMeasurement();
            pressed = cancel.pressed;
        }
        CPrgsDlg::SetShowDelayMs(delay);
        link.node().clearFaults();
        EXPECT_EQ(pressed, 1);
        EXPECT_TRUE(link.node().value(started, 3).has_value());
        ASSERT_EQ(ui.messages().size(), 2u);
        EXPECT_NE(ui.messages()[1].text.find("the node goes on with the measurement"), std::string::npos)
            << ui.messages()[1].text;
        EXPECT_FALSE(dlg.AdditionalButton()->isEnabled());
    }
}

}  // namespace
