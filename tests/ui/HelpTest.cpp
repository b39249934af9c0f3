/*
 * Runs fw::HelpSystem against a small help folder that is built afresh in a temporary directory
 * for every test. A context number is turned into a page through the table given to the
 * constructor, the folder's topics.map, or a file named after the number, and the page then
 * appears in a single browser window. The tests read that window's plain text and currentPage() to
 * see which page was chosen. Others cover missing pages, paths that lead out of the folder, and
 * the window's place and parent. Windows are really shown, so a QApplication must exist before
 * these tests run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "ui/Help.h"
#include "ui/Interaction.h"

namespace {

// Creates the parent folders first, since QFile::open does not make them. A failed ASSERT_TRUE
// leaves only this helper; the calling test goes on.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

struct HelpFolder : ::testing::Test {
    QTemporaryDir dir;
    QString help() const { return dir.filePath("help"); }
    void SetUp() override {
        // The map mixes hexadecimal and decimal numbers, a comment line and uneven blanks, so the
        // parser has to accept all of these.
        write(help() + "/topics.map", "# context page\n0x200A8 dialogs/options.html\n61458  settings.html\n");
        write(help() + "/dialogs/options.html", "<html><body><h1>Manager options</h1></body></html>");
        write(help() + "/settings.html", "<html><body>Settings pages</body></html>");
        // 131088 is absent from topics.map, so this page can be reached only through its file
        // name.
        write(help() + "/131088.html", "<html><body>Report level</body></html>");
        write(help() + "/AUX_PIU/1234.htm", "<html><body>AUX fault 1234</body></html>");
        // Lies beside the help folder, not in it: a page that exists but must not be served.
        write(dir.filePath("secret.html"), "<html><body>outside</body></html>");
    }
};

TEST_F(HelpFolder, TopicsOpenByContextFromTheMapOrByNumber) {
    fw::HelpSystem h(help());
    struct Case {
        unsigned context;
        const char* text;
    };
    for (const Case& c :
         {Case{0x200A8, "Manager options"}, Case{61458, "Settings pages"}, Case{131088, "Report level"}}) {
        EXPECT_TRUE(h.showContext(c.context)) << c.context;
        EXPECT_TRUE(h.window()->browser()->toPlainText().contains(c.text)) << c.context;
    }
}

TEST_F(HelpFolder, AMissingTopicNamesItsWindowAndNeverItsNumber) {
    // The table knows 0x21942, but SetUp writes no cross-connections.html. The lookup therefore
    // succeeds and only the page is missing, which is how the window name gets into the text.
    fw::HelpSystem h(help(), {{0x21942, "cross-connections.html", "Cross-connections"}});
    struct Case {
        bool shown;
        std::function<bool()> show;
        const char* text;
    };
    const Case cases[] = {
        {false, [&] { return h.showContext(0x21942); },
         "This help page is not installed.\n\nWindow: Cross-connections"},
        {false, [&] { return h.showContents(); },
         "This help page is not installed.\n\nWindow: Vantor Manager Help Topics"},
        {false, [&] { return h.showPage("gone.html", "Diagnostic Wizard"); },
         "This help page is not installed.\n\nWindow: Diagnostic Wizard"},
    };
    for (const Case& c : cases) {
        // The call has to come first: it fills the browser whose text is read next. A failed call
        // still writes its notice there.
        EXPECT_EQ(c.show(), c.shown);
        const std::string text = h.window()->browser()->toPlainText().toStdString();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.find("0x"), std::string::npos);
        EXPECT_EQ(text.find("21942"), std::string::npos);
        EXPECT_TRUE(h.currentPage().isEmpty());
    }
    // A context of no table: the window the user works in is named.
    QWidget owner;
    owner.setWindowTitle("Set Node Clock");
    owner.show();
    QApplication::setActiveWindow(&owner);
    // 0x20999 is in neither the table nor the map, and no file bears its number.
    EXPECT_FALSE(h.showContext(0x20999));
    const std::string text = h.window()->browser()->toPlainText().toStdString();
    EXPECT_NE(text.find("This help page is not installed."), std::string::npos);
    EXPECT_EQ(text.find("20999"), std::string::npos) << text;
    EXPECT_EQ(text.find("0x"), std::string::npos) << text;
}

TEST_F(HelpFolder, TheProgramsTableComesBeforeTheFolderMap) {
    // The folder's map sends 61458 to settings.html and this table sends it to
    // dialogs/options.html, so the page that opens tells which source won.
    fw::HelpSystem h(help(), {{61458, "dialogs/options.html", "Network Element Settings"}});
    EXPECT_TRUE(h.showContext(61458));
    EXPECT_TRUE(h.currentPage().endsWith("dialogs/options.html"));
    EXPECT_EQ(h.windowOf(61458), QStringLiteral("Network Element Settings"));
}

TEST_F(HelpFolder, AMadePageFindsTheFoldersStyleAndLinks) {
    write(help() + "/style.css", "h1 { color: red; }");
    fw::HelpSystem h(help());
    h.showHtml("<html><body><h1>Alarm</h1><a href=\"settings.html\">more</a></body></html>");
    EXPECT_TRUE(h.window()->isVisible());
    EXPECT_TRUE(h.window()->browser()->toPlainText().contains("Alarm"));
    // Uses the same relative address as the link above. The page came from a string and has no
    // file of its own, so the address must resolve against the help folder.
    h.window()->browser()->setSource(QUrl("settings.html"));
    EXPECT_TRUE(h.window()->browser()->toPlainText().contains("Settings pages"));
    h.window()->close();
}

TEST_F(HelpFolder, PagesByPathStayInsideTheHelpFolder) {
    fw::HelpSystem h(help());
    EXPECT_TRUE(h.showPage("AUX_PIU/1234.htm"));
    EXPECT_TRUE(h.window()->browser()->toPlainText().contains("AUX fault 1234"));
    EXPECT_FALSE(h.showPage("../secret.html"));
    EXPECT_FALSE(h.window()->browser()->toPlainText().contains("outside"));
    // Two levels up from help/map2 is the temporary directory, where secret.html does exist. The
    // empty answer below thus cannot come from a missing file.
    write(help() + "/map2/topics.map", "1 ../../secret.html\n");
    fw::HelpSystem h2(help() + "/map2");
    EXPECT_TRUE(h2.pageFor(1).isEmpty());
}

TEST_F(HelpFolder, InstalledSystemAnswersHelpButtons) {
    fw::HelpSystem h(help());
    h.install();
    fw::showHelp(61458);
    EXPECT_TRUE(h.currentPage().endsWith("settings.html"));
    EXPECT_EQ(fw::HelpSystem::installed(), &h);
}

}  // namespace

namespace {

// Over its owner and wholly on screen, even for an owner at the screen's corner; one window for all.
TEST_F(HelpFolder, TheWindowOpensOverItsOwnerWhollyOnScreen) {
    fw::HelpSystem h(help());
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setWindowTitle("Owner");
    owner.resize(300, 200);
    // The first position centres the 300x200 owner on the screen. The second leaves it hanging
    // over the right and bottom edges, where centring the help on it could push the help off
    // screen.
    for (const QPoint at :
         {free.center() - QPoint(150, 100), free.bottomRight() - QPoint(100, 50), free.topLeft()}) {
        owner.move(at);
        owner.show();
        QApplication::setActiveWindow(&owner);
        // Hidden first, so that each position tests an opening and not a window left from the
        // previous round.
        h.window()->hide();
        ASSERT_TRUE(h.showContext(61458));
        const QRect r = h.window()->frameGeometry();
        EXPECT_TRUE(free.contains(r)) << at.x() << "," << at.y();
        if (at == free.center() - QPoint(150, 100)) {
            EXPECT_LE((r.center() - owner.frameGeometry().center()).manhattanLength(), 8);
        }
    }
    fw::HelpWindow* first = h.window();
    h.showPage("AUX_PIU/1234.htm");
    EXPECT_EQ(h.window(), first);
    h.window()->close();
}

// Help asked for from a modal dialog belongs to that dialog, so it is not blocked while the dialog runs;
// afterwards the same help system opens a free window again.
TEST_F(HelpFolder, HelpFromAModalDialogIsUsableWhileTheDialogRuns) {
    fw::HelpSystem h(help());
    QWidget main;
    main.show();
    QDialog dlg(&main);
    bool belonged = false, visible = false;
    // The zero timer fires once exec() below runs its event loop, so the lambda acts while the
    // dialog is modal. Results go into locals because they are checked after reject() has ended
    // the loop.
    QTimer::singleShot(0, &dlg, [&] {
        h.showContext(61458);
        belonged = h.window()->parentWidget() == &dlg;
        visible = h.window()->isVisible();
        dlg.reject();
    });
    dlg.exec();
    EXPECT_TRUE(belonged);
    EXPECT_TRUE(visible);
    h.showContext(0x200A8);
    EXPECT_EQ(h.window()->parentWidget(), nullptr);
    EXPECT_TRUE(h.window()->browser()->toPlainText().contains("Manager options"));
    h.window()->close();
}

}  // namespace
