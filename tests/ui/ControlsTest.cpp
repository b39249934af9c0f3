/*
 * Drives the fw list, tree, edits, spin box, address field, grid, small controls and the dialog's
 * data exchange, and checks the state and callbacks that result. A user's action is imitated by
 * writing to the Qt selection or item model, by emitting a Qt signal, or by sending key and mouse
 * events to the widget. The program's own calls, such as setItemSelected, setCheck and selectItem,
 * are made directly, and several tests rest on the difference: a refusing callback stops the
 * user's change but not the program's. The list tests share a four-row fixture with an event log,
 * while the others build their controls locally.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <vector>

#include "ui/Dialog.h"
#include "ui/Edits.h"
#include "ui/Grid.h"
#include "ui/ListView.h"
#include "ui/SmallControls.h"
#include "ui/TreeView.h"

namespace {

// Row i carries the text "IUA:unit i", the version "vi" and the item data 100 + i, so a row can
// still be recognised after a sort or a delete. Each test gets a fresh fixture, hence a fresh list
// and an empty event log.
struct Report : ::testing::Test {
    fw::ListView list;
    std::vector<std::string> events;
    void SetUp() override {
        list.insertColumn(0, "Unit name", 180);
        list.insertColumn(1, "Software version", 150, fw::Align::Right);
        for (int i = 0; i < 4; ++i) {
            const int row = list.insertItem(i, "IUA:unit " + std::to_string(i), 100 + i);
            list.setItemText(row, 1, "v" + std::to_string(i));
        }
        // Registered after the rows are in, so filling the list leaves nothing in the log and a
        // test can compare the whole of events with what it did itself.
        list.onItemChanged([this](int row, fw::ItemState b, fw::ItemState a) {
            // A change of selection is looked at first; when selected is the same before and
            // after, the change is logged as one of the check box. Selecting row 1 gives "1+sel",
            // ticking row 3 gives "3+chk".
            events.push_back(std::to_string(row) + (a.selected != b.selected
                                                        ? (a.selected ? "+sel" : "-sel")
                                                        : (a.checked ? "+chk" : "-chk")));
        });
    }
    // What the view does on a click.
    void userSelect(int row) {
        // ClearAndSelect drops the old selection in the same step, and Rows widens the index in
        // column 0 to the whole row.
        list.selectionModel()->select(list.model()->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Goes through the model's check state role rather than list.setCheck, because only the user's
    // route asks the onItemChanging callback.
    void userCheck(int row, bool on) {
        list.model()->setData(list.model()->index(row, 0), on ? Qt::Checked : Qt::Unchecked,
                              Qt::CheckStateRole);
    }
};

TEST_F(Report, RowsColumnsAndItemData) {
    EXPECT_EQ(list.itemCount(), 4);
    EXPECT_EQ(list.itemText(2, 0), "IUA:unit 2");
    EXPECT_EQ(list.itemText(2, 1), "v2");
    EXPECT_EQ(list.itemData(3), 103u);
    EXPECT_EQ(list.findItemData(101), 1);
    EXPECT_EQ(list.findItemData(7), -1);
    list.insertColumn(1, "Slot", 40);  // sub-items move right
    EXPECT_EQ(list.itemText(2, 2), "v2");
    EXPECT_EQ(list.itemText(2, 1), "");
    // The rows below move up, so the old row 1 with data 101 is row 0 afterwards.
    EXPECT_TRUE(list.deleteItem(0));
    EXPECT_FALSE(list.deleteItem(9));
    EXPECT_EQ(list.itemData(0), 101u);
    EXPECT_FALSE(list.setItemText(9, 0, "x"));
}

TEST_F(Report, SelectionChangesCanBeRefused) {
    // Returning false refuses the change. Only the selecting of row 2 is refused; a change that
    // takes its selection away would pass.
    list.onItemChanging([](int row, fw::ItemState, fw::ItemState a) { return !(row == 2 && a.selected); });
    userSelect(1);
    EXPECT_EQ(list.selectedRow(), 1);
    userSelect(2);  // refused: row 1 stays selected
    EXPECT_EQ(list.selectedRow(), 1);
    // The refused click must leave no trace: neither a "-sel" for row 1 nor a "+sel" for row 2 is
    // reported.
    EXPECT_EQ(events, (std::vector<std::string>{"1+sel"}));
    list.setItemSelected(2, true);  // the program itself is not asked
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{2}));
}

TEST_F(Report, CheckBoxesCanBeRefusedAndMultiSelect) {
    list.setCheckBoxes(true);
    // Refuses only changes of the check state of row 0. When checked is equal before and after,
    // the change is about something else, such as the selection, and passes.
    list.onItemChanging(
        [](int row, fw::ItemState b, fw::ItemState a) { return row != 0 || a.checked == b.checked; });
    userCheck(0, true);
    EXPECT_FALSE(list.check(0));
    userCheck(3, true);
    EXPECT_TRUE(list.check(3));
    // Neither turning the check boxes on nor the refused tick on row 0 may add an event, so the
    // accepted tick is the only entry.
    EXPECT_EQ(events, (std::vector<std::string>{"3+chk"}));
    list.setCheck(0, true);
    EXPECT_TRUE(list.check(0));
    // From here on a second setItemSelected adds to the selection instead of replacing it.
    list.setMultiSelect(true);
    list.setItemSelected(1, true);
    list.setItemSelected(3, true);
    EXPECT_EQ(list.selectedRows(), (std::vector<int>{1, 3}));
}

TEST_F(Report, SortingKeepsDataAndSelection) {
    list.setItemSelected(1, true);
    // A negative result puts a before b, so this comparison sorts downwards: 103, 102, 101, 100.
    // Item 101, selected at row 1, ends at row 2 and must take its selection along.
    list.sortByData([](std::uintptr_t a, std::uintptr_t b) { return a > b ? -1 : a < b ? 1 : 0; });
    EXPECT_EQ(list.itemData(0), 103u);
    EXPECT_EQ(list.itemText(0, 1), "v3");
    EXPECT_EQ(list.selectedRow(), 2);  // item 101 moved to row 2
    list.sortByText(0, true);
    EXPECT_EQ(list.itemData(0), 100u);
    list.setRowColors(0, Qt::red, Qt::yellow);
    // Read in column 1 although only a row was named, which shows that the colour reaches the
    // sub-items too.
    EXPECT_EQ(list.topLevelItem(0)->background(1).color(), QColor(Qt::yellow));
    int clicked = -1;
    list.onColumnClick([&](int c) { clicked = c; });
    emit list.header()->sectionClicked(1);
    EXPECT_EQ(clicked, 1);
}

TEST_F(Report, EnterAndContextMenuReachTheOwner) {
    // -2 is neither a row nor the -1 that means no row, so a callback that never ran can't pass
    // for a correct answer.
    int returned = -2, menuRow = -2;
    list.onReturn([&](int row) { returned = row; });
    list.onContextMenu([&](int row, QPoint) { menuRow = row; });
    list.setItemSelected(2, true);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&list, &enter);
    EXPECT_EQ(returned, 2);
    list.resize(300, 200);
    emit list.customContextMenuRequested(QPoint(-5, -5));  // outside every row
    EXPECT_EQ(menuRow, -1);
}

// The tree is NE holding IUA and IUB, with OU 1 below IUA. The item data are 0, 1, 2 and 16.
TEST(Tree, ItemDataChecksAndARefusedSelectionChange) {
    fw::TreeView tree;
    tree.setCheckBoxes(true);
    auto* ne = tree.insertItem("NE", nullptr, 0);
    auto* iua = tree.insertItem("IUA", ne, 1);
    auto* ou = tree.insertItem("OU 1", iua, 16);
    auto* iub = tree.insertItem("IUB", ne, 2);
    EXPECT_EQ(tree.childItem(ne), iua);
    EXPECT_EQ(tree.nextSibling(iua), iub);
    EXPECT_EQ(tree.parentItem(ou), iua);
    EXPECT_EQ(tree.findItemData(16), ou);
    EXPECT_EQ(tree.itemText(iub), "IUB");

    std::vector<std::pair<std::string, std::string>> moves;
    tree.onSelChanged([&](auto* b, auto* a) { moves.emplace_back(tree.itemText(b), tree.itemText(a)); });
    bool allow = true;
    tree.onSelChanging([&](auto*, auto*) { return allow; });
    auto userSelect = [&](QTreeWidgetItem* it) {
        // Sets the current item and the selection together, as a click does, so the change passes
        // through the onSelChanging question.
        tree.selectionModel()->setCurrentIndex(tree.indexFromItem(it), QItemSelectionModel::ClearAndSelect);
    };
    userSelect(iua);
    EXPECT_EQ(tree.selectedItem(), iua);
    allow = false;
    userSelect(iub);
    EXPECT_EQ(tree.selectedItem(), iua);
    tree.selectItem(iub);  // the program is not asked
    EXPECT_EQ(tree.selectedItem(), iub);
    // The refused move to IUB is missing, while the program's own selectItem is reported although
    // it was not asked about. The first pair has an empty old text because nothing was selected
    // before.
    EXPECT_EQ(moves, (std::vector<std::pair<std::string, std::string>>{{"", "IUA"}, {"IUA", "IUB"}}));

    tree.onCheckChanging([&](auto* it, bool) { return it != ou; });
    tree.model()->setData(tree.indexFromItem(ou), Qt::Checked, Qt::CheckStateRole);
    tree.model()->setData(tree.indexFromItem(iub), Qt::Checked, Qt::CheckStateRole);
    EXPECT_FALSE(tree.check(ou));
    EXPECT_TRUE(tree.check(iub));
    // IUB is the selected item here, so deleting it forces the tree to choose another one. The
    // pointer iub must not be used after this line.
    EXPECT_TRUE(tree.deleteItem(iub));
    // The selection moves to a neighbour that still exists.
    auto* now = tree.selectedItem();
    ASSERT_NE(now, nullptr);
    // Either neighbour will do; the test does not fix which one is chosen.
    EXPECT_TRUE(now == ne || now == iua);
}

TEST(Edits, FilterRefusesCharactersTypedOrPasted) {
    fw::FilterEdit e;
    e.setDigitsOnly();
    e.insert("12");
    e.insert("3a");  // refused as a whole
    EXPECT_EQ(e.text(), "12");
    e.setMaxLength(3);
    // The length limit cuts where the filter refuses: with "12" present and room for 3, the "4"
    // goes in and the "5" is dropped.
    e.insert("45");
    EXPECT_EQ(e.text(), "124");
    // An empty filter lifts the digits-only rule, which is why "x" is taken below.
    e.setCharFilter(nullptr);
    e.setMaxLength(10);
    e.insert("x");
    EXPECT_EQ(e.text(), "124x");
    e.setCharFilter([](char c) { return c != ','; });
    EXPECT_FALSE(e.accepts(QStringLiteral("a,b")));
    EXPECT_FALSE(e.accepts(QString(QChar(0x263A))));  // beyond Latin-1
}

TEST(Edits, SpinStepsCanBeRefusedAndRangesMayRunDownwards) {
    fw::NumberSpin s;
    s.setSpinRange(-100000, 100000);  // 32-bit ranges
    s.setPosition(5);
    std::vector<std::pair<int, int>> asked;
    // The handler gets the position before the step and the step itself. 5 + 1 = 6 is allowed, 6 +
    // 1 = 7 is refused and leaves the position at 6.
    s.onDeltaPos([&](int pos, int delta) {
        asked.emplace_back(pos, delta);
        return pos + delta <= 6;
    });
    s.stepBy(1);
    EXPECT_EQ(s.position(), 6);
    s.stepBy(1);  // refused
    EXPECT_EQ(s.position(), 6);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{5, 1}, {6, 1}}));
    fw::NumberSpin down;
    // With the ends given as 10 and 0, a step up runs towards the second one, so 5 becomes 4.
    // minimum() and maximum() still answer in ascending order.
    down.setSpinRange(10, 0);
    down.setPosition(5);
    down.stepBy(1);
    EXPECT_EQ(down.position(), 4);
    EXPECT_EQ(down.minimum(), 0);
    EXPECT_EQ(down.maximum(), 10);
}

// The arrow keys go through the same steps as the buttons, up to each end of the range and no further.
TEST(Edits, SpinArrowKeysReachBothEndsOfARange) {
    struct Case {
        int first, last;  // as given to setSpinRange
        int start;
        Qt::Key key;
        int presses;
        int end;
    };
    // Twelve presses are two more than the ten steps of the range, so running past an end or
    // wrapping round would show. In the range 10..0 Up leads to 0 and Down to 10; the last case
    // checks that Down does nothing at 10.
    for (const Case& c : {Case{0, 10, 0, Qt::Key_Up, 12, 10}, Case{0, 10, 10, Qt::Key_Down, 12, 0},
                          Case{10, 0, 10, Qt::Key_Up, 12, 0}, Case{10, 0, 0, Qt::Key_Down, 12, 10},
                          Case{10, 0, 10, Qt::Key_Down, 1, 10}}) {
        fw::NumberSpin s;
        s.setSpinRange(c.first, c.last);
        s.setPosition(c.start);
        for (int i = 0; i < c.presses; ++i) {
            QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
            QApplication::sendEvent(&s, &press);
        }
        EXPECT_EQ(s.position(), c.end) << c.first << ".." << c.last << " from " << c.start;
    }
}

TEST(Edits, IpAddressFields) {
    fw::IpAddressEdit ip;
    // Starts at 1 so that the 0 below proves address() writes its argument even when all the
    // fields are blank.
    std::uint32_t a = 1;
    EXPECT_TRUE(ip.isBlank());
    EXPECT_EQ(ip.address(a), 0);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(ip.text(), "");
    // The highest byte belongs to field 0: 0xC0 is 192, 0xA8 is 168, 0x0A is 10 and 0x01 is 1. The
    // return value of address() counts the filled fields, so it falls from 4 to 3 once field 3 is
    // cleared.
    ip.setAddress(0xC0A80A01);
    EXPECT_EQ(ip.address(a), 4);
    EXPECT_EQ(a, 0xC0A80A01u);
    EXPECT_EQ(ip.text(), "192.168.10.1");
    ip.field(3)->clear();
    EXPECT_EQ(ip.address(a), 3);
    ip.field(0)->setText("300");  // beyond the field's range: held to it
    ip.address(a);
    EXPECT_EQ(a >> 24, 255u);
    ip.clearAddress();
    EXPECT_TRUE(ip.isBlank());
}

// Typing the dotted form goes field by field: a point or a full field moves on.
TEST(Edits, IpAddressTypedInItsDottedForm) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Fields never reached read as 0. In "1234" the third digit fills field 0 and the 4 lands in
    // field 1. A point in an empty field does not move on, so "10..1" puts the 1 in field 1 and
    // ".7" puts the 7 in field 0.
    for (const Case& c : {Case{"10.0.0.1", "10.0.0.1"}, Case{"192.168.100.254", "192.168.100.254"},
                          Case{"1234", "123.4.0.0"}, Case{"10..1", "10.1.0.0"}, Case{".7", "7.0.0.0"}}) {
        fw::IpAddressEdit ip;
        ip.show();
        // QApplication::focusWidget() reports a field only while its window is active, so without
        // this the assertion below could fail.
        QApplication::setActiveWindow(&ip);
        ip.field(0)->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), ip.field(0));
        for (const char* p = c.typed; *p; ++p) {
            const int key = *p == '.' ? Qt::Key_Period : Qt::Key_0 + (*p - '0');
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar::fromLatin1(*p)));
            // The focus is looked up anew for each key because the control passes it from field to
            // field while typing.
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        }
        EXPECT_EQ(ip.text(), c.shown) << c.typed;
    }
}

TEST(GridControl, CellsHeadingsChecksAndData) {
    fw::Grid g;
    g.setNumberCols(4);
    EXPECT_EQ(g.numberRows(), 0);
    ASSERT_TRUE(g.appendRow());
    ASSERT_TRUE(g.appendRow());
    EXPECT_EQ(g.numberRows(), 2);
    g.setColHeading(0, "Unit");
    EXPECT_EQ(g.horizontalHeaderItem(0)->text(), "Unit");
    fw::GridCell c;
    c.type = fw::CellType::Check;
    c.align = fw::kGridCenter;
    c.number = 1;
    c.data = {7};
    // The grid's own calls take the column before the row, Qt's model the row before the column:
    // cell (3, 1) here is index(1, 3) below. With four columns, column 4 is already outside.
    ASSERT_TRUE(g.setCell(3, 1, c));
    EXPECT_FALSE(g.setCell(4, 1, c));
    std::vector<std::pair<int, int>> changed;
    g.onCellChanged([&](int col, int row) { changed.emplace_back(col, row); });
    // The user unticks the box.
    g.model()->setData(g.model()->index(1, 3), Qt::Unchecked, Qt::CheckStateRole);
    fw::GridCell out;
    ASSERT_TRUE(g.cell(3, 1, out));
    // The tick is held in number, so unticking turns 1 into 0 and must leave the data, type and
    // alignment as they were.
    EXPECT_EQ(out.number, 0);
    EXPECT_EQ(out.data, (std::vector<std::uint8_t>{7}));
    EXPECT_EQ(out.type, fw::CellType::Check);
    EXPECT_EQ(out.align, static_cast<unsigned>(fw::kGridCenter));
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_TRUE(g.setCellText(0, 0, "NE:Node"));
    EXPECT_EQ(g.cellText(0, 0), "NE:Node");
    EXPECT_FALSE(g.cell(0, 5, out));
    // Columns that are not in the list become fixed.
    g.allowColumnSizing({0});
    EXPECT_EQ(g.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(g.horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
}

TEST(SmallControls, ColorStaticAndToggledPictureButton) {
    fw::ColorStatic s(QStringLiteral("On"));
    const QColor face = s.background();
    s.setColor(Qt::green);
    EXPECT_EQ(s.background(), QColor(Qt::green));
    s.useDefaultColor();
    EXPECT_EQ(s.background(), face);

    fw::ImageButton b;
    b.setToggled(true);
    std::vector<bool> seen;
    b.onToggled([&](bool on) { seen.push_back(on); });
    auto press = [&b](QEvent::Type t) {
        QMouseEvent e(t, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&b, &e);
    };
    press(QEvent::MouseButtonPress);
    // Qt sends a double click in place of the second press, so a button that ignored it would lose
    // every other click of a fast user.
    press(QEvent::MouseButtonDblClick);  // one more toggle
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    b.setLocked(true);
    press(QEvent::MouseButtonPress);
    EXPECT_EQ(seen.size(), 2u);
}

// Combo and list boxes go by index both ways; the entries keep their item data.
TEST(ControlHostExchange, ChoicesByIndexTextAndNumber) {
    fw::Dialog d(312);
    auto* combo = new QComboBox(&d);
    // The shift doubles the rate each time: 9600, 19200, 38400. The same number is the entry's
    // text and its item data.
    for (int i = 0; i < 3; ++i) combo->addItem(QStringLiteral("%1 bit/s").arg(9600 << i), 9600 << i);
    auto* listBox = new QListWidget(&d);
    listBox->addItems({QStringLiteral("IU A"), QStringLiteral("IU B"), QStringLiteral("OU1A")});
    auto* spin = new QSpinBox(&d);
    spin->setRange(0, 65535);
    d.addControl(700, combo);
    d.addControl(701, listBox);
    d.addControl(702, spin);

    struct Case {
        int id;
        int shown;  // -1: nothing chosen
    };
    // Each -1 comes after a case that chose an entry in the same control, so it has to clear a
    // real choice.
    for (const Case& c : {Case{700, 2}, Case{700, 0}, Case{700, -1}, Case{701, 1}, Case{701, -1}}) {
        int v = c.shown;
        // false carries the variable into the control, true carries the control back into the
        // variable. 99 in back is no valid result, so a value that was never stored shows up.
        fw::DataExchange load(d, false);
        load.index(c.id, v);
        int back = 99;
        fw::DataExchange save(d, true);
        save.index(c.id, back);
        EXPECT_EQ(back, c.shown) << c.id;
        EXPECT_FALSE(save.failed());
    }
    combo->setCurrentIndex(1);
    EXPECT_EQ(combo->currentData().toInt(), 19200);
    EXPECT_EQ(d.itemText(700), "19200 bit/s");
    d.setItemText(700, "38400 bit/s");  // a drop list selects the entry with that text
    EXPECT_EQ(combo->currentIndex(), 2);
    // A text that matches no entry clears the choice instead of keeping the old one.
    d.setItemText(700, "1 bit/s");
    EXPECT_EQ(combo->currentIndex(), -1);

    d.setItemInt(702, 1234);
    EXPECT_EQ(d.itemInt(702), 1234);
    int port = 0;
    fw::DataExchange save(d, true);
    save.number(702, port, 1, 2000);
    EXPECT_EQ(port, 1234);
}

TEST(ControlHostReplace, AGridTakesThePlaceOfAControl) {
    fw::Dialog d(311);
    auto* l = new QVBoxLayout(&d);
    auto* frame = new QWidget(&d);
    l->addWidget(frame);
    d.addControl(537, frame);
    // Made without a parent: replaceControl puts it under the dialog, at the frame's place in the
    // layout and under the frame's id.
    auto* grid = new fw::Grid;
    EXPECT_EQ(d.replaceControl(537, grid), grid);
    EXPECT_EQ(d.control<fw::Grid>(537), grid);
    EXPECT_EQ(grid->parentWidget(), &d);
    EXPECT_EQ(l->indexOf(grid), 0);
    // An unknown id gives nullptr. This grid has the dialog as its parent from the start, so it is
    // still deleted with it.
    EXPECT_EQ(d.replaceControl(999, new fw::Grid(&d)), nullptr);
}

}  // namespace
