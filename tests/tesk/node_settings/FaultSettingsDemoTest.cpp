// Fault settings against the built-in demo node: its units hold fault settings, so the page shows
// alarms under the sub-blocks and lets them change; a greyed control says why.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QTreeWidget>
#include <functional>

#include "cross-connections/AuxInstall.h"
#include "cross-connections/FaultPiccPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "tesk/Shots.h"

namespace {

class DemoFaults : public tesktest::NodeSettingsFlow {
public:
    DemoFaults() : NodeSettingsFlow("demo") {}
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::installAuxChannelPages();
    }
};

TEST_F(DemoFaults, SubBlocksShowAlarmsThatCanChange) {
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            auto* p = find<CFaultPICC>(s);
            ASSERT_TRUE(p);
            int alarms = 0;
            QTreeWidget* tree = p->Tree();
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
                    alarms += tree->topLevelItem(i)->child(j)->childCount();
            EXPECT_GT(alarms, 0);
            ASSERT_NE(p->CurrentFault(), nullptr);
            EXPECT_TRUE(p->isItemEnabled(1003));  // the alarm's state can change
            tesktest::shoot(s, "fault-settings.png");
            // A unit chosen: nothing editable, and the controls say why.
            tree->setCurrentItem(tree->topLevelItem(0));
            EXPECT_FALSE(p->isItemEnabled(1003));
            EXPECT_FALSE(p->control<QWidget>(1003)->toolTip().isEmpty());
            EXPECT_FALSE(p->control<QComboBox>(1002)->toolTip().isEmpty());
            s.pressButton(fw::IdCancel);
        });
    });
    tesk::RunFaultSettingsSheet();
    EXPECT_EQ(watch.count(), 1);
}

// An alarm's name shows whole in the tree (the tree scrolls sideways), not cut to "...".
TEST_F(DemoFaults, AlarmNamesShowWholeInTheTree) {
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            auto* p = find<CFaultPICC>(s);
            ASSERT_TRUE(p);
            s.resize(480, s.height());
            QCoreApplication::processEvents();
            QTreeWidget* tree = p->Tree();
            QTreeWidgetItem* fault = tree->currentItem();
            ASSERT_NE(fault, nullptr);
            ASSERT_NE(fault->parent(), nullptr);
            const int textWidth = tree->fontMetrics().horizontalAdvance(fault->text(0));
            // Wider than the tree's room, so only a tree that scrolls shows it whole.
            ASSERT_GT(tree->visualItemRect(fault).left() + textWidth, tree->viewport()->width())
                << fault->text(0).toStdString();
            EXPECT_GE(tree->visualItemRect(fault).width(), textWidth) << fault->text(0).toStdString();
            s.pressButton(fw::IdCancel);
        });
    });
    tesk::RunFaultSettingsSheet();
    EXPECT_EQ(watch.count(), 1);
}

}  // namespace
