/*
 * Checks that a dialog paints read-only input fields in the window's colour and gives them their
 * own colour back when they become editable. One table supplies five kinds of Qt field, and each
 * goes through the same steps in a dialog of its own: read-only before showing, read-only while
 * shown, and editable again. A separate test covers the exception, a text browser, which is
 * read-only but keeps its page colour.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVBoxLayout>
#include <functional>

#include "ui/Dialog.h"
#include "ui/Interaction.h"

namespace {

// Compares the field's background with the window's in the active and the disabled colour group;
// both must match. This tells the two states apart only while the style gives fields and windows
// different colours.
bool looksReadOnly(const QWidget& w) {
    const QPalette& p = w.palette();
    return p.color(QPalette::Active, QPalette::Base) == p.color(QPalette::Active, QPalette::Window) &&
           p.color(QPalette::Disabled, QPalette::Base) == p.color(QPalette::Disabled, QPalette::Window);
}

// Any read-only field of a dialog takes the window's colour, whether it was made read-only before or
// after the dialog was shown, and gets its own colour back when it becomes editable again.
TEST(ReadOnlyLook, ReadOnlyFieldsTakeTheWindowColourAndEditableOnesKeepTheirs) {
    // The Qt field classes share no setReadOnly() in QWidget, so each row brings its own. The cast
    // in setReadOnly relies on the widget coming from make in the same row.
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        std::function<void(QWidget*, bool)> setReadOnly;
    };
    const Case cases[] = {
        {"line edit", [](QWidget* p) { return new QLineEdit(p); },
         [](QWidget* w, bool on) { static_cast<QLineEdit*>(w)->setReadOnly(on); }},
        {"text edit", [](QWidget* p) { return new QTextEdit(p); },
         [](QWidget* w, bool on) { static_cast<QTextEdit*>(w)->setReadOnly(on); }},
        {"plain text edit", [](QWidget* p) { return new QPlainTextEdit(p); },
         [](QWidget* w, bool on) { static_cast<QPlainTextEdit*>(w)->setReadOnly(on); }},
        {"spin box", [](QWidget* p) { return new QSpinBox(p); },
         [](QWidget* w, bool on) { static_cast<QSpinBox*>(w)->setReadOnly(on); }},
        {"double spin box", [](QWidget* p) { return new QDoubleSpinBox(p); },
         [](QWidget* w, bool on) { static_cast<QDoubleSpinBox*>(w)->setReadOnly(on); }},
    };
    for (const Case& c : cases) {
        fw::Dialog dlg(1);
        auto* box = new QVBoxLayout(&dlg);
        QWidget* before = c.make(&dlg);  // read-only from the start
        c.setReadOnly(before, true);
        QWidget* after = c.make(&dlg);  // made read-only once on screen
        QWidget* editable = c.make(&dlg);
        // Taken from a field of the same class before the dialog is shown, so it is the untouched
        // colour that the later checks compare with.
        const QColor ownBase = editable->palette().color(QPalette::Base);
        for (int id : {10, 11, 12}) {
            QWidget* w = id == 10 ? before : id == 11 ? after : editable;
            box->addWidget(w);
            dlg.addControl(id, w);
        }
        dlg.showModeless();
        QApplication::processEvents();
        EXPECT_TRUE(looksReadOnly(*before)) << c.name;
        EXPECT_FALSE(looksReadOnly(*after)) << c.name;
        EXPECT_EQ(editable->palette().color(QPalette::Base), ownBase) << c.name;
        // No events are processed between this call and the check, so the new colour must be in
        // place when setReadOnly() returns.
        c.setReadOnly(after, true);
        EXPECT_TRUE(looksReadOnly(*after)) << c.name;
        c.setReadOnly(after, false);
        EXPECT_EQ(after->palette().color(QPalette::Base), ownBase) << c.name;
        c.setReadOnly(before, false);
        EXPECT_EQ(before->palette().color(QPalette::Base), ownBase) << c.name;
        dlg.endDialog(fw::IdOk);
    }
}

// A help page is a document, not a field: it keeps the page colour.
TEST(ReadOnlyLook, TextBrowsersKeepThePageColour) {
    fw::Dialog dlg(1);
    auto* browser = new QTextBrowser(&dlg);
    dlg.addControl(10, browser);
    dlg.showModeless();
    QApplication::processEvents();
    // QTextBrowser is read-only from the start, without a call here, so the read-only state alone
    // must not decide the colour.
    EXPECT_TRUE(browser->isReadOnly());
    EXPECT_FALSE(looksReadOnly(*browser));
    dlg.endDialog(fw::IdOk);
}

}  // namespace
