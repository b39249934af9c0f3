// Shared-setting groups: which items take part in the comparison, and the conflict table they give.
#include <gtest/gtest.h>

#include <QSpinBox>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgString.h"
#include "node-settings/CfgPropertyPage.h"
#include "node-settings/ChangeNameDlg.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SharedConflictDlg.h"
#include "tesk/TestNames.h"

namespace {

// Stands in for the page environment with no model, link or window, so what the pages and dialogs
// see differs only in the connection state. The cases below use 2 for connected and 1 for offline.
// Each test installs the address of a local instance, so it has to set the environment back to
// nullptr before that instance goes out of scope.
class StateEnv : public tesk::CfgPageEnvironment {
public:
    CQel* Model() override { return nullptr; }
    COvraCore* Link() override { return nullptr; }
    int ConnectionState() override { return state; }
    QWidget* MainWindow() override { return nullptr; }
    void InvalidateReportView() override {}
    int state = 2;
};

// One row of the comparison table: the texts of a group's items in order, the connection state
// they are compared under, and the verdict expected.
struct GroupCase {
    const char* name;
    int state;
    // "!" before a value: not read from the node; "?": a value neither the node nor the node file gave
    std::vector<const char*> values;
    bool consistent;
};

class SharedGroup : public ::testing::TestWithParam<GroupCase> {};

// Builds one item per listed text, puts them all in one group and asks the page class for its
// verdict. All items share the definition 10002, so they differ only in text and in read status.
TEST_P(SharedGroup, ComparesTheItemsThatTakePart) {
    const GroupCase& c = GetParam();
    StateEnv env;
    env.state = c.state;
    tesk::setCfgPageEnvironment(&env);
    std::vector<std::unique_ptr<CCfgString>> items;
    CCfgSharedGroup group;
    for (const char* v : c.values) {
        auto item = std::make_unique<CCfgString>(10002u, nullptr);
        // The prefix is cut off before the text is stored: "!B" and "?B" both store "B". An empty
        // text has the terminator as its first character, so it counts as read.
        const bool unread = v[0] == '!' || v[0] == '?';
        *item = std::string(unread ? v + 1 : v);
        if (!unread) item->SetAsRead();
        // Goes further than merely unread: with the status cleared and the value flagged unknown,
        // the item is left out offline too, where a plain unread one is still compared.
        if (v[0] == '?') {
            item->SetStatusBits(0);
            item->SetValueUnknown(true);
        }
        // The group holds bare pointers while the vector owns the items. Moving the unique_ptr
        // leaves the item at its address, so the pointer taken first stays valid.
        group.push_back(item.get());
        items.push_back(std::move(item));
    }
    group.push_back(nullptr);  // empty entries are skipped
    EXPECT_EQ(CCfgPropertyPage::IsGroupConsistent(group), c.consistent);
    tesk::setCfgPageEnvironment(nullptr);
}

// The comparison is by text, so "10" and "10.0" differ. A leading empty text is not the yardstick
// for the rest: "", "A", "A" agree, while "", "A", "B" still conflict. The same "A", "!B", "A"
// passes when connected, as the unread B drops out, and fails offline, where it counts.
INSTANTIATE_TEST_SUITE_P(Groups, SharedGroup,
                         ::testing::Values(GroupCase{"Equal", 2, {"10", "10"}, true},
                                           GroupCase{"TextsDiffer", 2, {"10", "10.0"}, false},
                                           GroupCase{"EmptyFirstThenDiffer", 2, {"", "A", "B"}, false},
                                           GroupCase{"EmptyFirstThenEqual", 2, {"", "A", "A"}, true},
                                           GroupCase{"UnreadIgnoredConnected", 2, {"A", "!B", "A"}, true},
                                           GroupCase{"UnreadComparedOffline", 1, {"A", "!B", "A"}, false},
                                           GroupCase{"LackingIgnoredOffline", 1, {"A", "?B", "A"}, true},
                                           GroupCase{"LackingIgnoredConnected", 2, {"A", "?B", "A"}, true},
                                           GroupCase{"SingleItem", 2, {"A"}, true}),
                         [](const ::testing::TestParamInfo<GroupCase>& i) {
                             return std::string(i.param.name);
                         });

// Two groups give two rows; the setting's name, the near end and the far end give three columns.
// An item goes into the far-end column because MakeItBeFarEndCommand was called on it, not because
// of its position in the group.
TEST(SharedConflictTable, OneColumnPerPlaceAndOneRowPerGroup) {
    StateEnv env;
    tesk::setCfgPageEnvironment(&env);
    CCfgString nearName(10002u, nullptr), farName(10002u, nullptr), nearGroup(10007u, nullptr);
    farName.MakeItBeFarEndCommand(1);
    nearName = std::string("North");
    farName = std::string("South");
    nearGroup = std::string("G1");
    // The dialog is given a pointer to the list, which itself points to the groups and they to the
    // items. All of them are declared before the dialog and so outlive it.
    const CCfgSharedGroup first{&nearName, &farName}, second{&nearGroup};
    const std::vector<const CCfgSharedGroup*> groups{&first, &second};
    CCfgSharedConflictDialog dlg(&groups);
    dlg.showModeless();
    QTreeWidget* t = dlg.Table();
    ASSERT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->headerItem()->text(0), QStringLiteral("Setting"));
    EXPECT_EQ(t->headerItem()->text(2), QStringLiteral("Far-end:"));
    ASSERT_EQ(t->topLevelItemCount(), 2);
    EXPECT_EQ(t->topLevelItem(0)->text(0), QStringLiteral("Equipment/unit name"));
    EXPECT_EQ(t->topLevelItem(0)->text(1), QStringLiteral("North"));
    EXPECT_EQ(t->topLevelItem(0)->text(2), QStringLiteral("South"));
    EXPECT_EQ(t->topLevelItem(1)->text(0), QStringLiteral("Group name"));
    // The second group has no far-end item, so its cell stays empty while the row is still listed.
    EXPECT_EQ(t->topLevelItem(1)->text(2), QString());
    tesk::setCfgPageEnvironment(nullptr);
}

// A long value and its setting's name are shown whole, not cut to "...".
TEST(SharedConflictTable, EveryTextFitsItsColumn) {
    StateEnv env;
    tesk::setCfgPageEnvironment(&env);
    CCfgString nearName(10002u, nullptr), farName(10002u, nullptr);
    farName.MakeItBeFarEndCommand(1);
    nearName = std::string("Pelta North, tower A, second floor");
    farName = std::string("Pelta South, roof, eastern corner");
    const CCfgSharedGroup first{&nearName, &farName};
    const std::vector<const CCfgSharedGroup*> groups{&first};
    CCfgSharedConflictDialog dlg(&groups);
    dlg.showModeless();
    QTreeWidget* t = dlg.Table();
    // Measured with the table's own font, so the text widths are comparable with the column
    // widths.
    const QFontMetrics metrics(t->font());
    for (int c = 0; c < t->columnCount(); ++c)
        EXPECT_GE(t->columnWidth(c), metrics.horizontalAdvance(t->topLevelItem(0)->text(c)))
            << t->topLevelItem(0)->text(c).toStdString();
    tesk::setCfgPageEnvironment(nullptr);
}

// Three unit types have a name item of their own; the other texts tried here, the empty one
// included, fall back to 1003.
TEST(ChangeNameDlg, NameItemFollowsTheUnitType) {
    EXPECT_EQ(CChangeNameDlg::NameItemId("TORM"), 1455u);
    EXPECT_EQ(CChangeNameDlg::NameItemId("16x2M"), 1198u);
    EXPECT_EQ(CChangeNameDlg::NameItemId("Cordane"), 1094u);
    EXPECT_EQ(CChangeNameDlg::NameItemId(""), 1003u);
    EXPECT_EQ(CChangeNameDlg::NameItemId("orvu 19"), 1003u);  // exact comparison
}

// The limits of the item reach both the label and the spin box: 0 and 3999 give "(0...3999)" and
// the same minimum and maximum. The ampersand in the label marks its keyboard shortcut and is part
// of the text compared.
TEST(ChangeThresholdDlg, IntegerRangeLabelAndSpinFollowTheItem) {
    StateEnv env;
    tesk::setCfgPageEnvironment(&env);
    CCfgInt item(10019u, nullptr);  // limits 0 and 3999, no unit
    CChangeThresholdIntDlg dlg(&item);
    dlg.showModeless();
    EXPECT_EQ(dlg.RangeText(), "&Value (0...3999):");
    EXPECT_EQ(dlg.Spin()->minimum(), 0);
    EXPECT_EQ(dlg.Spin()->maximum(), 3999);
    EXPECT_EQ(dlg.itemText(CChangeThresholdDlg::kName), item.GetName());
    tesk::setCfgPageEnvironment(nullptr);
}

}  // namespace
