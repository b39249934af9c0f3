// Dialogs and message boxes open over the window they belong to, even when nothing is active (a
// desktop without a window manager), and never over the text of a progress window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "support/qt/ModalGuard.h"
#include "ui/Dialog.h"
#include "ui/Interaction.h"
#include "ui/Placement.h"

namespace {

int distance(const QRect& a, const QRect& b) {
    return (a.center() - b.center()).manhattanLength();
}

TEST(Placement, MessageBoxesOpenOnTheWindowTheyBelongTo) {
    fw::test::ModalGuard guard;
    QMainWindow main;
    main.setGeometry(360, 250, 400, 300);  // off the screen's centre (800x600)
    main.show();
    QWidget hiddenPage(&main);  // a page of a sheet not on screen
    hiddenPage.hide();
    QApplication::processEvents();
    QApplication::setActiveWindow(nullptr);
    struct Case {
        const char* name;
        QWidget* parent;
    };
    for (const Case& c : {Case{"no owner, nothing active", nullptr}, Case{"owner not shown", &hiddenPage}}) {
        QRect box;
        QTimer::singleShot(0, [&] {
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                box = dlg->frameGeometry();
                dlg->close();
            }
        });
        fw::QtInteraction qt;
        fw::MessageRequest r;
        r.text = "The unit was reset.";
        r.parent = c.parent;
        qt.messageBox(r);
        ASSERT_FALSE(box.isNull()) << c.name;
        EXPECT_LE(distance(box, main.frameGeometry()), 40) << c.name;
    }
}

TEST(Placement, ADialogOpenedDuringProgressLeavesTheProgressTextReadable) {
    QMainWindow main;
    main.setGeometry(100, 40, 600, 520);
    main.show();
    fw::Dialog progress(9001, &main);
    fw::keepUncovered(&progress);
    progress.resize(360, 150);
    progress.showModeless();
    QApplication::processEvents();
    QApplication::setActiveWindow(nullptr);
    ASSERT_LE(distance(progress.frameGeometry(), main.frameGeometry()), 4);

    fw::Dialog prompt(2, nullptr);  // the password prompt has no parent
    prompt.resize(320, 160);
    prompt.showModeless();
    QApplication::processEvents();
    EXPECT_FALSE(prompt.frameGeometry().intersects(progress.frameGeometry()));
    EXPECT_LE(std::abs(prompt.frameGeometry().center().x() - main.frameGeometry().center().x()), 4);
    const QRect screen = prompt.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(prompt.frameGeometry()));
    prompt.endDialog(fw::IdOk);
    progress.endDialog(fw::IdOk);
}

}  // namespace
