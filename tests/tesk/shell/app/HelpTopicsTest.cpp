// The help as it is installed beside the program: every help context the program uses opens a page
// of its own that names its window, every link of every page leads to a page, and the windows' Help
// buttons open their pages.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <set>
#include <vector>

#include "shell/app/HelpTopics.h"
#include "tesk/Shots.h"
#include "ui/Help.h"

namespace {

QString helpDir() {
    return QStringLiteral(VM_HELP_DIR);
}

TEST(HelpTopics, EveryContextOfTheProgramOpensItsOwnPage) {
    fw::HelpSystem help(helpDir(), tesk::help::topics());
    std::set<unsigned> contexts;
    for (const fw::HelpTopic& t : tesk::help::topics()) {
        EXPECT_TRUE(contexts.insert(t.context).second) << "context listed twice: " << t.window;
        EXPECT_TRUE(QFileInfo(QDir(helpDir()).filePath(QString::fromUtf8(t.page))).isFile()) << t.page;
        EXPECT_TRUE(help.showContext(t.context)) << t.window;
        EXPECT_TRUE(help.currentPage().endsWith(QLatin1Char('/') + QString::fromUtf8(t.page))) << t.window;
        // The page is about its window, and says what the window's controls do.
        const QString text = help.window()->browser()->toPlainText();
        EXPECT_TRUE(text.contains(QString::fromUtf8(t.window))) << t.window;
        EXPECT_GT(text.size(), 400) << t.page;
        tesktest::shoot(*help.window(), (std::string("help-") + t.page + ".png").c_str());
    }
    EXPECT_TRUE(help.showContents());
    EXPECT_TRUE(help.currentPage().endsWith(QStringLiteral("/index.html")));
    tesktest::shoot(*help.window(), "help-index.png");
    help.window()->close();
}

TEST(HelpTopics, EveryLinkOfEveryPageLeadsToAnInstalledFile) {
    static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#]+)"));
    int pages = 0;
    for (QDirIterator it(helpDir(), {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString page = it.next();
        ++pages;
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        for (auto m = link.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            if (target.contains(QLatin1Char(':'))) continue;  // outside addresses
            EXPECT_TRUE(QFileInfo(QFileInfo(page).dir().filePath(target)).exists())
                << page.toStdString() << " -> " << target.toStdString();
        }
    }
    EXPECT_GE(pages, static_cast<int>(tesk::help::topics().size()) / 2);
}

// Help > Help Topics opens the index: every page of the help is reached from it.
TEST(HelpTopics, TheIndexListsEveryPage) {
    QFile f(QDir(helpDir()).filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString index = QString::fromUtf8(f.readAll());
    const QStringList pages = QDir(helpDir()).entryList({QStringLiteral("*.html")}, QDir::Files);
    EXPECT_GT(pages.size(), 30);
    for (const QString& page : pages) {
        if (page == QStringLiteral("index.html")) continue;
        EXPECT_TRUE(index.contains(QStringLiteral("href=\"") + page + QLatin1Char('"'))) << page.toStdString();
    }
}

// To Normal State sends the node's one command, which ends every forced state of the near node, not
// only the window's own, and no far node's: each test window's page says so.
TEST(HelpTopics, TheTestWindowsSayWhatToNormalStateEnds) {
    struct Case {
        const char* page;
        bool farLoops;
    } cases[] = {{"forced-controls.html", false},
                 {"internal-tests.html", false},
                 {"measurement-interface.html", false},
                 {"loopbacks.html", true}};
    for (const Case& c : cases) {
        QFile f(QDir(helpDir()).filePath(QString::fromUtf8(c.page)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.page;
        QString text = QString::fromUtf8(f.readAll());
        text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
        text = text.simplified();
        const qsizetype at = text.indexOf(QStringLiteral("To Normal State Sends"));
        ASSERT_GE(at, 0) << c.page;
        const QString entry = text.mid(at, text.indexOf(QStringLiteral(" Close "), at) - at);
        EXPECT_TRUE(entry.contains(QStringLiteral("every forced state on the near node"))) << c.page;
        EXPECT_TRUE(entry.contains(QStringLiteral("other test windows"))) << c.page;
        EXPECT_EQ(entry.contains(QStringLiteral("Loops on a far node stay set")), c.farLoops) << c.page;
        EXPECT_FALSE(text.contains(QStringLiteral("everything the window forced"))) << c.page;
        // The loops are buttons, each one loop, and their looks say set, unsent or not read.
        if (c.farLoops) {
            EXPECT_FALSE(text.contains(QStringLiteral("check boxes")));
            for (const char* said : {"Loop buttons", "Orange", "not sent yet", "dashed frame"})
                EXPECT_TRUE(text.contains(QString::fromUtf8(said))) << said;
        }
    }
}

// What a window shows in a way a user can misread, its page says: the history lists a raising and its
// clearing with the same severity text (the icon and the print's (C) tell them apart), and a counter
// reset offers the node's own units only, so far-end counts are not counts since the reset.
TEST(HelpTopics, ThePagesSayWhatTheWindowsLeaveUnsaid) {
    struct Case {
        const char* page;
        std::vector<const char*> said;
    } cases[] = {{"alarm-history.html", {"grey circle crossed", "followed by (C)"}},
                 {"counters.html", {"node's own units only", "far end", "not reset"}},
                 {"statistics.html", {"node's own units are offered", "far end's statistics are not reset"}},
                 // Activate restarts the unit only with its box ticked; else the bank waits for a reset.
                 {"software.html",
                  {"reset after activation", "Active-pending until the unit's next reset", "Erase Pending State",
                   "Validate Unit"}},
                 // A menu entry with no window of its own: its page says what it sends and waits for.
                 {"node-settings.html", {"Send Install All", "45 seconds", "refuses the command"}},
                 // An arrow of the calibration page sends at once: the unit moves with each click.
                 {"oscillator-calibration.html", {"sends the new value at once"}},
                 // The script tool's Options hide its bars, and an import replaces the log pane too.
                 {"script-tool.html",
                  {"Show toolbar", "Show command bar", "Show status bar", "replaces the script and the log pane",
                   "a file without a log empties the log pane"}}};
    for (const Case& c : cases) {
        QFile f(QDir(helpDir()).filePath(QString::fromUtf8(c.page)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.page;
        const QString text = QString::fromUtf8(f.readAll()).simplified();
        for (const char* said : c.said) EXPECT_TRUE(text.contains(QString::fromUtf8(said))) << c.page << ": " << said;
    }
}

}  // namespace
