/*
 * Drives a checkbox tree with synthetic mouse and key events, and through its direct update call,
 * then compares the state of six items with expected strings. The fixture builds a fresh, unticked
 * two-branch tree for each test, so a test depends only on its own steps. Ticks spread down to
 * children and are recomputed up through ancestors. The strings check both directions at once.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "alarms-performance/PmCheckedTree.h"

namespace {

// Sends a left press and release straight to the widget. sendEvent delivers synchronously, so
// callers can check the result on the next line. The point is in the widget's own coordinates.
void click(QWidget* w, QPoint at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

void space(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(w, &release);
}

// root
//   a
//     a1, a2
//   b
//     b1
class CheckedTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = add(nullptr, "root");
        a = add(root, "a");
        a1 = add(a, "a1");
        a2 = add(a, "a2");
        b = add(root, "b");
        b1 = add(b, "b1");
        // Items under a collapsed parent have no visible rectangle, so the tree is expanded, sized
        // and shown before a test asks where to click.
        tree.expandAll();
        tree.resize(300, 300);
        tree.show();
        QApplication::processEvents();
    }
    QTreeWidgetItem* add(QTreeWidgetItem* parent, const char* text) {
        // The parent item or the tree takes ownership, so the raw pointers need no cleanup and
        // stay valid as long as the fixture.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
        item->setText(0, text);
        CPMCheckedTreeCtrl::InitItem(item);
        return item;
    }
    static bool checked(QTreeWidgetItem* i) { return CPMCheckedTreeCtrl::GetState(i) == CPMCheckedTreeCtrl::kChecked; }
    // One digit per item in the order root, a, a1, a2, b, b1: "001011" means a1, b and b1 are
    // checked. A partly ticked parent reads 0 here; shown() tells it apart.
    std::string states() {
        std::string s;
        for (auto* i : {root, a, a1, a2, b, b1}) s += checked(i) ? '1' : '0';
        return s;
    }
    // As the boxes show: 1 ticked, 0 not, p partly.
    std::string shown() {
        std::string s;
        for (auto* i : {root, a, a1, a2, b, b1})
            s += i->checkState(0) == Qt::Checked ? '1' : i->checkState(0) == Qt::Unchecked ? '0' : 'p';
        return s;
    }
    void clickBox(QTreeWidgetItem* item) {
        click(tree.viewport(), tree.StateIconRect(item).center());
    }
    CPMCheckedTreeCtrl tree;
    QTreeWidgetItem *root, *a, *a1, *a2, *b, *b1;
};

}  // namespace

TEST_F(CheckedTreeTest, CheckingTheLastChildChecksTheAncestors) {
    clickBox(b);
    EXPECT_EQ(states(), "000011");
    clickBox(a1);
    EXPECT_EQ(states(), "001011");
    clickBox(a2);  // completes a, and with it the root
    EXPECT_EQ(states(), "111111");
}

TEST_F(CheckedTreeTest, UncheckingOneLeafUnchecksEveryAncestor) {
    clickBox(root);
    EXPECT_EQ(states(), "111111");
    clickBox(a2);  // a and the root lose their checks, a1 and b keep theirs
    EXPECT_EQ(states(), "001011");
}

TEST_F(CheckedTreeTest, AClickOnTheLabelSelectsWithoutToggling) {
    const QRect label = tree.visualItemRect(a1);
    const QRect box = tree.StateIconRect(a1);
    ASSERT_FALSE(box.isEmpty());
    // Aims near the right edge of the item's rectangle to stay off the box.
    click(tree.viewport(), QPoint(label.right() - 5, label.center().y()));
    EXPECT_EQ(states(), "000000");
    EXPECT_EQ(tree.currentItem(), a1);
    // And a click on the box toggles without selecting.
    clickBox(b1);
    EXPECT_EQ(states(), "000011");
    EXPECT_EQ(tree.currentItem(), a1);
}

TEST_F(CheckedTreeTest, SpaceWorksLikeAClickOnTheBox) {
    tree.setCurrentItem(a);
    tree.setFocus();
    space(&tree);
    // The root stays unchecked because b is still unticked.
    EXPECT_EQ(states(), "011100");
    space(&tree);
    EXPECT_EQ(states(), "000000");
}

TEST_F(CheckedTreeTest, PreCheckingThroughTheUpdateCorrectsAncestors) {
    // The second argument is the state the item is leaving, not the one wanted: passing kUnchecked
    // leaves b1 checked.
    tree.UpdateItemAndAncestors(b1, CPMCheckedTreeCtrl::kUnchecked);
    EXPECT_EQ(states(), "000011");
    tree.UpdateItemAndAncestors(a1, CPMCheckedTreeCtrl::kUnchecked);  // a leaf: only itself and ancestors
    EXPECT_EQ(states(), "001011");
}

TEST_F(CheckedTreeTest, AParentWithSomeChildrenTickedShowsPartlyTicked) {
    clickBox(a1);
    EXPECT_EQ(shown(), "pp1000");
    clickBox(b1);
    EXPECT_EQ(shown(), "pp1011");
    clickBox(a);  // ticking a partly ticked parent ticks all below it
    EXPECT_EQ(shown(), "111111");
    clickBox(a1);
    EXPECT_EQ(shown(), "pp0111");
    clickBox(a2);  // none of a's children: a is unticked, the root still partly
    EXPECT_EQ(shown(), "p00011");
    tree.UpdateItemAndAncestors(a1, CPMCheckedTreeCtrl::kUnchecked);  // as the dialogs pre-tick
    EXPECT_EQ(shown(), "pp1011");
}
