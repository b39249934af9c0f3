#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/FileFilterChoice.h"
#include "ui/Interaction.h"

namespace {

TEST(ScriptedInteraction, AnswersAMessageBoxAndRecordsIt) {
    fw::test::ScriptedInteraction ui;
    ui.answerMessage(fw::IdNo);
    const int r = fw::interaction().message("Do you want to send the modifications to the network element?",
                                            fw::kYesNo | fw::kIconQuestion, 61458);
    EXPECT_EQ(r, fw::IdNo);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].flags, fw::kYesNo | fw::kIconQuestion);
    EXPECT_EQ(ui.messages()[0].helpContext, 61458u);
    {
        fw::WaitCursor wait;
        EXPECT_EQ(ui.waitDepth(), 1);
    }
    EXPECT_EQ(ui.waitDepth(), 0);
    ui.answerFile(std::string("/tmp/a.cmr"));
    fw::FileRequest f;
    f.save = true;
    f.filter = "Commissioning Report Files (*.cmr)|*.cmr|All Files (*.*)|*.*||";
    EXPECT_EQ(fw::interaction().fileDialog(f), std::optional<std::string>("/tmp/a.cmr"));
    EXPECT_EQ(ui.files().at(0).filter, f.filter);
}

TEST(Interaction, FileFilterInQtForm) {
    EXPECT_EQ(fw::qtFileFilter("Commissioning Report Files (*.cmr)|*.cmr|All Files (*.*)|*.*||"),
              "Commissioning Report Files (*.cmr);;All Files (*.*)");
    EXPECT_EQ(fw::qtFileFilter("Images|*.bin;*.pkz||"), "Images (*.bin *.pkz)");
    // Qt splits patterns at blanks only; a description showing the same list shows it once.
    EXPECT_EQ(fw::qtFileFilter("Images (*.bin;*.pkz)|*.bin;*.pkz||"), "Images (*.bin *.pkz)");
    EXPECT_EQ(fw::qtFileFilter("Software Files (*.bin;*.pkz)|*.bin;*.pkz|All Files (*.*)|*.*||"),
              "Software Files (*.bin *.pkz);;All Files (*.*)");
    // A description naming other patterns than it filters gets the real ones.
    EXPECT_EQ(fw::qtFileFilter("Node Files (*.nod)|*.nod;*.bak||"), "Node Files (*.nod) (*.nod *.bak)");
    EXPECT_EQ(fw::qtFileFilter(""), "");
}

// The real box, driven offscreen: Help opens the topic and leaves the box open; the buttons answer.
TEST(QtInteraction, MessageBoxButtonsAndHelp) {
    static unsigned helpAsked = 0;
    fw::setHelpHandler([](unsigned t) { helpAsked = t; });
    fw::test::ModalGuard guard;
    fw::QtInteraction qt;
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QPushButton* help = nullptr;
        QPushButton* no = nullptr;
        for (QPushButton* b : box->findChildren<QPushButton*>()) {
            texts << b->text();
            if (b->text() == "Help") help = b;
            if (b->text() == "&No") no = b;
        }
        ASSERT_NE(help, nullptr);
        help->click();
        EXPECT_TRUE(box->isVisible());
        no->click();
    });
    const int r =
        qt.messageBox({"Continue?", fw::kYesNoCancel | fw::kIconExclamation | fw::kHelpButton, 61469});
    EXPECT_EQ(r, fw::IdNo);
    EXPECT_EQ(helpAsked, 61469u);
    EXPECT_EQ(texts, (QStringList{"&Yes", "&No", "Cancel", "Help"}));
    fw::setHelpHandler(nullptr);

    // Esc on a Yes/No box does nothing; on an OK box it answers OK.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->reject();
        EXPECT_TRUE(box->isVisible());
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text() == "&Yes") b->click();
    });
    EXPECT_EQ(qt.messageBox({"Sure?", fw::kYesNo}), fw::IdYes);
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(qt.messageBox({"Done."}), fw::IdOk);
}

}  // namespace

namespace {

// A one-line message still shows the program's whole name in its title bar.
TEST(QtInteraction, AShortMessageLeavesRoomForTheWholeTitle) {
    fw::test::ModalGuard guard;
    fw::QtInteraction qt;
    int width = 0, title = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        QFont bold = box->font();
        bold.setBold(true);
        title = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        box->close();
    });
    qt.messageBox({"The node file was sent to the node.", fw::kIconInformation});
    ASSERT_GT(title, 0);
    // The title bar's icon and its three buttons take room beside the title.
    EXPECT_GE(width, title + 4 * 24);
}

TEST(QtInteraction, MessageBoxWithoutOwnerOpensCentredOnTheActiveWindow) {
    fw::test::ModalGuard guard;
    QWidget owner;
    owner.setGeometry(300, 200, 600, 400);
    owner.show();
    owner.activateWindow();
    QApplication::processEvents();
    if (QApplication::activeWindow() != &owner) GTEST_SKIP() << "the platform gives no active window";
    fw::QtInteraction qt;
    QWidget* parent = nullptr;
    QPoint centre;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        parent = box->parentWidget();
        centre = box->frameGeometry().center();
        box->close();
    });
    qt.messageBox({"Done."});
    EXPECT_EQ(parent, &owner);
    EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 40);
}

TEST(Interaction, SystemIconIdsMapToIconFlags) {
    static_assert(fw::iconFlagOfSystemIcon(32515) == fw::kIconExclamation);
    EXPECT_EQ(fw::iconFlagOfSystemIcon(32513), fw::kIconError);
    EXPECT_EQ(fw::iconFlagOfSystemIcon(32514), fw::kIconQuestion);
    EXPECT_EQ(fw::iconFlagOfSystemIcon(32516), fw::kIconInformation);
    EXPECT_EQ(fw::iconFlagOfSystemIcon(1), 0u);
}

// The real file dialog, driven offscreen: the filter reaches it and the default extension is added.
TEST(QtInteraction, SaveDialogAddsTheDefaultExtension) {
    fw::test::ModalGuard guard;
    QTemporaryDir dir;
    // The dialog keeps its state in the user's settings: keep them out of the real home.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    fw::QtInteraction qt;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        filters = dlg->nameFilters();
        dlg->selectFile(dir.filePath("report"));
        static_cast<QDialog*>(dlg)->accept();  // the dialog's own accept: checks and takes the name
    });
    fw::FileRequest r;
    r.save = true;
    r.title = "Browse";
    r.filter = "Commissioning Report Files (*.cmr)|*.cmr|All Files (*.*)|*.*||";
    r.defaultExt = "cmr";
    r.initialPath = dir.path().toStdString();
    const auto path = qt.fileDialog(r);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, dir.filePath("report.cmr").toStdString());
    EXPECT_EQ(filters.size(), 2);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

// A save names its file by the type the user picked, as the system's own dialogs do: the picked
// filter's extension is added to a bare name, the given default under a filter of every file.
TEST(QtInteraction, SaveDialogAddsTheExtensionOfThePickedFilter) {
    fw::test::ModalGuard guard;
    QTemporaryDir dir;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    const char* const reports = "Text Files (*.txt)|*.txt|HTML Files (*.html)|*.html||";
    const struct {
        const char* filter;
        const char* defaultExt;
        const char* picked;  // the filter's description as the dialog lists it
        const char* typed;
        const char* saved;
        int entry;
    } cases[] = {
        {reports, "txt", "HTML Files (*.html)", "report", "report.html", 2},
        {reports, "txt", "Text Files (*.txt)", "report", "report.txt", 1},
        {reports, "txt", "HTML Files (*.html)", "named.txt", "named.txt", 2},
        {"Text (Tab delimited) (*.txt) |*.txt|CSV (Comma delimited) (*.csv) |*.csv||", "txt", "CSV", "table",
         "table.csv", 2},
        {"Commissioning Report Files (*.cmr)|*.cmr|All Files (*.*)|*.*||", "cmr", "All Files (*.*)", "site",
         "site.cmr", 2},
    };
    fw::QtInteraction qt;
    for (const auto& c : cases) {
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            // Picked in the type box as the user does.
            auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            for (int i = 0; i < types->count(); ++i)
                if (types->itemText(i).startsWith(QString::fromUtf8(c.picked))) {
                    types->setCurrentIndex(i);
                    emit types->activated(i);
                    emit types->textActivated(types->itemText(i));
                }
            dlg->selectFile(dir.filePath(QString::fromUtf8(c.typed)));
            static_cast<QDialog*>(dlg)->accept();
        });
        fw::FileRequest r;
        r.save = true;
        r.filter = c.filter;
        r.defaultExt = c.defaultExt;
        r.initialPath = dir.path().toStdString();
        const auto path = qt.fileDialog(r);
        ASSERT_TRUE(path.has_value()) << c.saved;
        EXPECT_EQ(*path, dir.filePath(QString::fromUtf8(c.saved)).toStdString());
        EXPECT_EQ(fw::lastFileFilter(), c.entry) << c.saved;
    }
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
