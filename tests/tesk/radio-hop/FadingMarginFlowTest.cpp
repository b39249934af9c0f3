// The fading margin dialog against the simulated demo node: the main frame's tool opens it, the last
// results show at opening, a measurement fills both ends and opens the additional results.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <algorithm>
#include <QPushButton>
#include <QTreeWidget>

#include "radio-hop/FadingMarginDlg.h"
#include "radio-hop/RadioHopSheets.h"
#include "shell/ops/OpsSeams.h"
#include "support/core/ScopedFakeClock.h"
#include "tesk/ModalWatch.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

struct FakeTime {
    testsupport::ScopedFakeClock clock;
};

class FadingMarginFlow : public FakeTime, public tesktest::NodeSettingsFlow {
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

TEST_F(FadingMarginFlow, TheToolOpensTheDialogAndAMeasurementFillsBothEnds) {
    ASSERT_TRUE(bool(tesk::toolSeams().fadingMargin));
    radiohop::CMeasFadingMarginDlg dlg(3, -1, true);
    EXPECT_FALSE(dlg.IsProtected());
    ASSERT_TRUE(dlg.HasPoint(0));
    ASSERT_TRUE(dlg.HasPoint(2));
    EXPECT_FALSE(dlg.HasPoint(1));
    // No earlier measurement at the near end; the far end's stored result.
    EXPECT_EQ(dlg.Field(0, false)->toPlainText(), "N/A");
    EXPECT_EQ(dlg.Field(2, false)->toPlainText(), "12");
    EXPECT_FALSE(dlg.Field(0, true)->isEnabled());
    EXPECT_FALSE(dlg.AdditionalButton()->isEnabled());
    dlg.OnDoMeasurement();
    EXPECT_EQ(dlg.Field(0, false)->toPlainText(), "N/A\n10");
    EXPECT_EQ(dlg.Field(2, false)->toPlainText(), "12\n12");
    EXPECT_TRUE(dlg.AdditionalButton()->isEnabled());
    const auto received = link.node().received();
    EXPECT_EQ(std::count(received.begin(), received.end(), std::string("k:9,5,1,1,1")), 1);
}

TEST_F(FadingMarginFlow, AdditionalResultsListTheReadItemsOrSayThereAreNone) {
    radiohop::CMeasFadingMarginExtra extra;
    extra.AddUnitItems(3, 0, false);
    extra.Fill();
    auto* list = extra.List();
    // Not protected: no "Max RX level - far outdoor unit B".
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Noise level");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "-90dB");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "Max RX level - far outdoor unit A");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "-45dB");
    radiohop::CMeasFadingMarginExtra none;
    none.Fill();
    ASSERT_EQ(none.List()->topLevelItemCount(), 1);
    EXPECT_EQ(none.List()->topLevelItem(0)->text(0), "No results available");
}

}  // namespace
