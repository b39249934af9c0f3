/*
 * Takes fw::Dialog through its life: showing fills the controls from the variables, OK stores them
 * and closes only if the values pass, and cancelling stores nothing. RateDialog describes its
 * values once, in exchange, which serves both directions. Where a message is expected, a scripted
 * interaction answers it, and modal runs are ended by a zero timer set beforehand, so no test
 * waits for a person. The last tests check where a dialog opens and how wide.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/Dialog.h"

namespace {

// A small options dialog: a rate (10..3600), a name of at most 8 characters, a box and two radios.
class RateDialog : public fw::Dialog {
public:
    RateDialog() : Dialog(5016) {
        auto* l = new QVBoxLayout(this);
        for (int id : {1000, 1001}) {
            auto* e = new QLineEdit(this);
            addControl(id, e);
            l->addWidget(e);
        }
        auto* c = new QCheckBox(QStringLiteral("&Log"), this);
        addControl(1002, c);
        l->addWidget(c);
        for (int id : {5010, 5011}) {
            auto* r = new QRadioButton(this);
            addControl(id, r);
            l->addWidget(r);
        }
        l->addWidget(addButton(fw::IdOk, "OK", true));
        l->addWidget(addButton(fw::IdCancel, "Cancel"));
        l->addWidget(addButton(1100, "&Reset"));
        // Ties the handler to the id and not to the button object; a click runs it and leaves the
        // dialog open.
        onCommand(1100, [this] { ++resets; });
    }
    int rate = 60;
    std::string name = "eth0";
    int log = 1;
    int level = 1;
    int resets = 0;

protected:
    // Runs when the dialog is shown and again on OK, with dx deciding the direction. The ids must
    // have been registered by addControl before. level counts from the first radio, so 1 means
    // 5011, and the limit of 8 is also set on the name's edit.
    void exchange(fw::DataExchange& dx) override {
        dx.number(1000, rate, 10, 3600);
        dx.text(1001, name, 8);
        dx.check(1002, log);
        dx.radio(5010, 5011, level);
    }
};

TEST(Dialog, FillsOnInitAndStoresOnOk) {
    RateDialog d;
    d.showModeless();
    EXPECT_EQ(d.itemText(1000), "60");
    EXPECT_EQ(d.control<QLineEdit>(1001)->maxLength(), 8);
    EXPECT_EQ(d.buttonState(1002), 1);
    EXPECT_EQ(d.checkedRadioButton(5010, 5011), 5011);
    // Spaces around the number are accepted, and 3600 is the upper limit itself, so the limits
    // count as inside the range.
    d.setItemText(1000, " 3600 ");
    d.checkButton(1002, 0);
    d.checkRadioButton(5010, 5011, 5010);
    d.control<QPushButton>(fw::IdOk)->click();
    EXPECT_TRUE(d.isFinished());
    EXPECT_EQ(d.result(), fw::IdOk);
    EXPECT_EQ(d.rate, 3600);
    EXPECT_EQ(d.log, 0);
    EXPECT_EQ(d.level, 0);
}

TEST(Dialog, ValidationFailureShowsTheStandardMessageAndKeepsTheDialogOpen) {
    struct Case {
        const char* rate;
        const char* name;
        const char* message;
    };
    // 5 and 3601 are numbers outside 10..3600 and get the message that names the range. "x1" and
    // the empty text are not integers, so their message names no range.
    for (const Case& c :
         {Case{"5", "a", "Please enter an integer between 10 and 3600."},
          Case{"3601", "a", "Please enter an integer between 10 and 3600."},
          Case{"x1", "a", "Please enter an integer."}, Case{"", "a", "Please enter an integer."}}) {
        // Must exist before OK is clicked, as it supplies the answer to the message and records
        // its text.
        fw::test::ScriptedInteraction ui;
        ui.answerMessage(fw::IdOk);
        RateDialog d;
        d.showModeless();
        d.setItemText(1000, c.rate);
        d.setItemText(1001, c.name);
        d.control<QPushButton>(fw::IdOk)->click();
        EXPECT_FALSE(d.isFinished()) << c.rate;
        // An assertion that stops the test, since messages()[0] below needs an entry to read.
        ASSERT_EQ(ui.messages().size(), 1u) << c.rate;
        EXPECT_EQ(ui.messages()[0].text, c.message);
        EXPECT_EQ(d.rate, 60);  // nothing stored
    }
    // The text limit refuses longer texts pasted past the edit's own limit.
    fw::test::ScriptedInteraction ui;
    ui.answerMessage(fw::IdOk);
    RateDialog d;
    d.showModeless();
    // With the limit of 8 that showing the dialog set, the edit would cut the text to eight
    // characters and the check on OK would have nothing to refuse.
    d.control<QLineEdit>(1001)->setMaxLength(100);
    d.setItemText(1001, "123456789");
    d.control<QPushButton>(fw::IdOk)->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Please enter no more than 8 characters.");
}

TEST(Dialog, ButtonsWithIdsRunTheirHandlersAndCancelStoresNothing) {
    RateDialog d;
    d.showModeless();
    d.control<QPushButton>(1100)->click();
    EXPECT_EQ(d.resets, 1);
    EXPECT_FALSE(d.isFinished());
    d.setItemText(1000, "100");
    d.reject();
    EXPECT_EQ(d.result(), fw::IdCancel);
    EXPECT_EQ(d.rate, 60);
}

TEST(Dialog, DoModalReturnsTheEndCode) {
    fw::test::ModalGuard guard;
    RateDialog d;
    // Has to be set before doModal, which does not return until the dialog ends. The timer fires
    // once the modal event loop is running.
    QTimer::singleShot(0, &d, [&d] { d.endDialog(fw::IdNo); });
    EXPECT_EQ(d.doModal(), fw::IdNo);
}

TEST(Dialog, EveryRunInitialisesAgainAndStopsItsTimers) {
    fw::test::ModalGuard guard;
    RateDialog d;
    // Started before the run, to show that the end of a run stops timers set earlier as well.
    d.timers().setTimer(1005, 1);
    d.rate = 100;
    QTimer::singleShot(0, &d, [&d] {
        EXPECT_EQ(d.itemText(1000), "100");
        d.setItemText(1000, "200");
        d.control<QPushButton>(fw::IdOk)->click();
    });
    EXPECT_EQ(d.doModal(), fw::IdOk);
    EXPECT_EQ(d.rate, 200);
    EXPECT_FALSE(d.timers().isRunning(1005));
    d.rate = 300;
    QTimer::singleShot(0, &d, [&d] {
        EXPECT_EQ(d.itemText(1000), "300");  // filled again from the variables
        d.reject();
    });
    // The same object runs a second time; its result must be the new IdCancel and not the IdOk of
    // the first run.
    EXPECT_EQ(d.doModal(), fw::IdCancel);
    d.showModeless();
    d.timers().setTimer(7, 1);
    d.endDialog(fw::IdOk);
    EXPECT_FALSE(d.timers().isRunning(7));
}

TEST(Dialog, EnterAndEscapeCanBeSwitchedOff) {
    RateDialog d;
    d.setEnterEscape(false);
    d.showModeless();
    // Escape reaches a QDialog as reject(), so calling it directly tests the switch without a key
    // event.
    d.reject();
    EXPECT_FALSE(d.isFinished());
    d.setEnterEscape(true);
    d.reject();
    EXPECT_TRUE(d.isFinished());
}

TEST(Dialog, HelpOpensTheDialogsTopic) {
    // Static, so that a lambda without captures can write to it.
    static unsigned asked = 0;
    fw::setHelpHandler([](unsigned topic) { asked = topic; });
    RateDialog d;
    d.addButton(fw::IdHelp, "Help")->click();
    // The topic is the dialog's id added to 0x20000, here 131072 + 5016 = 136088.
    EXPECT_EQ(asked, 0x20000u + 5016u);
    // The handler is shared by the whole program, so it is taken out again before other tests run.
    fw::setHelpHandler(nullptr);
}

}  // namespace

namespace {

// A dialog opened from another dialog's initialisation (a progress window over a settings dialog not
// yet shown) opens centred on the shown window that owns them, at every showing.
TEST(Dialog, OpensCentredOnItsShownOwner) {
    QWidget owner;
    owner.setGeometry(100, 80, 400, 300);  // inside the offscreen screen (800x600)
    owner.show();
    // Lets the pending show and move events take effect before any geometry is read.
    QApplication::processEvents();
    fw::Dialog hiddenParent(1, &owner);  // not shown yet: it has no place of its own
    hiddenParent.resize(300, 200);
    struct Case {
        const char* name;
        QWidget* parent;
    };
    for (const Case c : {Case{"shown parent", &owner}, Case{"parent not shown", &hiddenParent}}) {
        fw::Dialog dlg(2, c.parent);
        dlg.resize(200, 100);
        for (int showing = 0; showing < 2; ++showing) {
            dlg.showModeless();
            QApplication::processEvents();
            // In both cases the owner is the visible window: a parent that is not shown is passed
            // over in favour of its own parent.
            EXPECT_EQ(dlg.ownerWindow(), &owner) << c.name;
            EXPECT_LE((dlg.geometry().center() - owner.geometry().center()).manhattanLength(), 4)
                << c.name << " showing " << showing;
            dlg.endDialog(fw::IdOk);
            // Moves the centre by 20 + 10 = 30 in Manhattan length, far above the tolerance of 4,
            // so a dialog that kept its first position would fail at the second showing.
            owner.move(owner.pos() + QPoint(20, 10));  // the next showing follows the owner
            QApplication::processEvents();
        }
    }
}

}  // namespace

namespace {

// A small dialog with a long title opens wide enough to show the title whole.
TEST(Dialog, ASmallDialogIsWideEnoughForItsTitle) {
    fw::Dialog dlg(9201);
    dlg.setWindowTitle(QStringLiteral("Activate Access Rights and a longer title than its contents"));
    dlg.resize(120, 80);
    dlg.show();
    // The width of 120 asked for above gives way at showing; the title's text width is the least
    // that is accepted.
    EXPECT_GE(dlg.width(), dlg.fontMetrics().horizontalAdvance(dlg.windowTitle()));
    dlg.hide();
}

}  // namespace
