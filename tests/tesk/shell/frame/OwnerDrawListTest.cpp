/*
 * Sends hand-made mouse and key events to the owner-drawn controls and checks the notifications,
 * rectangles and pixels that result. The helpers deliver events straight to a widget, so a test
 * can look at the effect as soon as they return. Receiver plays the parent window: its port
 * handlers append what arrives to vectors that the tests compare. The painting tests draw into
 * images or grab a widget and then sample pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>

#include "shell/frame/OwnerDrawList.h"
#include "ui/Messages.h"

namespace {

// The point (5, 5) has to lie inside the widget, so a test gives its control a size first.
// sendEvent handles the event before it returns, which is why an event on the stack is enough.
void mouse(QWidget* w, QEvent::Type type) {
    const QPointF at(5, 5);
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void leftClick(QWidget* w) {
    mouse(w, QEvent::MouseButtonPress);
    mouse(w, QEvent::MouseButtonRelease);
}
// Follows Qt's order for a double click: the second press arrives as MouseButtonDblClick, not as
// another MouseButtonPress. A control that handles presses alone would miss it.
void doubleClick(QWidget* w) {
    leftClick(w);
    mouse(w, QEvent::MouseButtonDblClick);
    mouse(w, QEvent::MouseButtonRelease);
}
void pressSpace(QWidget* w) {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(w, &e);
}

// A window with a message port that records what its controls tell it.
struct Receiver : QWidget {
    Receiver() {
        port = new fw::MessagePort(this);
        // The port finds the handler by the number registered for this name; w carries the column
        // index.
        port->on(fw::registerMessage("WM_COLUMNCLICKED"), [this](std::uintptr_t w, std::intptr_t) -> std::intptr_t {
            columns.push_back(static_cast<int>(w));
            return 0;
        });
        port->on(fw::registerMessage("TstToggleButtonNotification"),
                 [this](std::uintptr_t w, std::intptr_t l) -> std::intptr_t {
                     // w is the new checked state and l the address of the button that sent it.
                     toggles.push_back({static_cast<int>(w), l});
                     return 0;
                 });
    }
    fw::MessagePort* port;
    std::vector<int> columns;
    std::vector<std::pair<int, std::intptr_t>> toggles;
};

TEST(OwnerDrawList, HeaderClicksOfTheFirstFourColumnsReachTheParent) {
    Receiver parent;
    auto* list = new CEListCtrl(&parent);
    // Six columns go past the limit of four, so the clicks on columns 4 and 5 must leave no entry.
    for (int c = 0; c < 6; ++c) list->insertColumn(c, "C" + std::to_string(c), 40);
    for (int c = 0; c < 6; ++c) list->OnHeaderClicked(c);
    // Runs pending events first, so that a notification that was queued is in the record too.
    QApplication::processEvents();
    EXPECT_EQ(parent.columns, (std::vector<int>{0, 1, 2, 3}));
}

TEST(OwnerDrawList, HighlightReachesByMode) {
    CEListCtrl list;
    list.resize(500, 200);
    list.insertColumn(0, "Name", 100);
    list.insertColumn(1, "Value", 80);
    list.insertItem(0, "ab");
    list.show();
    QApplication::processEvents();
    EXPECT_EQ(list.GetHighlightMode(), 2);
    const QRect full = list.HighlightRect(0);
    EXPECT_EQ(full.right(), list.viewport()->width() - 1);  // beyond the last column to the edge
    list.SetHighlightMode(1);
    // The two columns are 100 + 80 = 180 pixels wide, and QRect::right() is left + width - 1,
    // hence 179.
    EXPECT_EQ(list.HighlightRect(0).right(), 179);
    list.SetHighlightMode(0);
    EXPECT_LT(list.HighlightRect(0).width(), 100);  // the label's text and two blanks
    // A mode outside 0 to 2 gives the width of the first column alone.
    list.SetHighlightMode(7);
    EXPECT_EQ(list.HighlightRect(0).width(), 100);
    // The list has one row, so row 5 has no rectangle.
    EXPECT_TRUE(list.HighlightRect(5).isNull());

    // Painted: a selected row in mode 2 is highlighted up to the right edge, past its last column.
    list.SetHighlightMode(2);
    // The palette's highlight colour can differ between active and inactive windows, so the window
    // is activated before the pixels are compared with it.
    list.activateWindow();
    list.setFocus();
    list.setItemSelected(0, true);
    QApplication::processEvents();
    const QImage img = list.viewport()->grab().toImage();
    const QRect row = list.HighlightRect(0);
    const QColor highlight = list.palette().color(QPalette::Highlight);
    EXPECT_EQ(QColor(img.pixel(row.right() - 2, row.center().y())), highlight);
    // The columns end at 180, so x = 250 is bare viewport that still has to be highlighted.
    EXPECT_EQ(QColor(img.pixel(250, row.center().y())), highlight);
}

TEST(OwnerDrawList, ToggledButtonIsLockedAtFirstAndNotifiesThreeParentsUp) {
    Receiver top;
    QWidget middle(&top);
    // The button sits in inner, inner in middle and middle in top, so the message has to climb
    // three parents to be recorded.
    QWidget inner(&middle);
    auto* button = new CToggledImageButton(7, QPixmap(16, 16), 0, 3, &inner);
    button->resize(20, 20);
    leftClick(button);
    pressSpace(button);
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(top.toggles.empty());
    button->setLocked(false);
    doubleClick(button);  // press, then the double click: two toggles
    ASSERT_EQ(top.toggles.size(), 2u);
    // The first toggle switches on and sends 1, the second switches off again, so the button ends
    // unchecked; the space bar then makes the third toggle and leaves it checked.
    EXPECT_EQ(top.toggles[0].first, 1);
    EXPECT_EQ(top.toggles[0].second, reinterpret_cast<std::intptr_t>(button));
    EXPECT_FALSE(button->isChecked());
    pressSpace(button);
    EXPECT_EQ(top.toggles.size(), 3u);
    EXPECT_TRUE(button->isChecked());
}

TEST(OwnerDrawList, TipShowsOnlyForCutOffTextsAndStaysOnScreen) {
    CTitleTipListBox box;
    box.resize(120, 100);
    box.addItem("short");
    box.addItem(QString(80, QLatin1Char('x')));
    box.show();
    QApplication::processEvents();
    box.AdjustTitleTip(0);
    EXPECT_FALSE(box.Tip()->isVisible());
    box.AdjustTitleTip(1);
    EXPECT_TRUE(box.Tip()->isVisible());
    EXPECT_EQ(box.Tip()->ShownItem(), 1);
    EXPECT_GT(box.Tip()->width(), box.viewport()->width());
    box.AdjustTitleTip(-1);
    EXPECT_FALSE(box.Tip()->isVisible());
    // Brings the tip back, as the call with -1 has just hidden it and the next step needs a
    // visible one.
    box.AdjustTitleTip(1);
    box.addItem("more");  // changing the content hides the tip
    EXPECT_FALSE(box.Tip()->isVisible());

    // The first rectangle ends at 900 + 200 = 1100, 76 past the screen, so it moves left to 824.
    // The second starts at -30 and moves to 0. The width is kept in both, and a rectangle that
    // fits is left alone.
    const std::tuple<QRect, int, QRect> cases[] = {
        {QRect(900, 10, 200, 20), 1024, QRect(824, 10, 200, 20)},
        {QRect(-30, 10, 100, 20), 1024, QRect(0, 10, 100, 20)},
        {QRect(10, 10, 100, 20), 1024, QRect(10, 10, 100, 20)},
    };
    for (const auto& [in, width, out] : cases) EXPECT_EQ(CTitleTipListBox::FitToScreen(in, width), out);
}

TEST(OwnerDrawList, TransparentColourLeavesTheBackgroundAndWidthZeroKeepsTheSize) {
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    // One blue pixel in a red picture: drawn at (2, 2), it lands on (3, 3), while the red around
    // it is left out.
    picture.setPixel(1, 1, qRgb(0, 0, 255));
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(qRgb(0, 255, 0));
    {
        QPainter p(&target);
        DrawTransparentBitmap(p, picture, 2, 2, qRgb(255, 0, 0));
    }
    EXPECT_EQ(target.pixel(3, 3), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(2, 2), qRgb(0, 255, 0));  // the transparent colour left the green
    EXPECT_EQ(target.pixel(7, 7), qRgb(0, 255, 0));
    QImage big(10, 10, QImage::Format_RGB32);
    big.fill(qRgb(0, 255, 0));
    {
        QPainter p(&big);
        // Going from 4 to 8 pixels doubles each source pixel, so the blue one at (1, 1) now covers
        // 2 to 3 in both directions.
        DrawTransparentBitmap(p, picture, 0, 0, qRgb(255, 0, 0), 8, 8);
    }
    EXPECT_EQ(big.pixel(2, 2), qRgb(0, 0, 255));  // stretched twice
}

TEST(OwnerDrawList, ImageButtonWithoutDrawFlagShowsNothing) {
    QPixmap pic(10, 10);
    pic.fill(Qt::red);
    CImageButton off(1, pic, 0);
    off.resize(10, 10);
    // grab() renders the button without its being shown. The loops use the image's own size, which
    // may exceed 10 by 10 on a scaled display.
    const QImage img = off.grab().toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ASSERT_NE(img.pixel(x, y), qRgb(255, 0, 0));
}

}  // namespace
