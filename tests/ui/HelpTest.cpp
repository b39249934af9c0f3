#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "ui/Help.h"
#include "ui/Interaction.h"

namespace {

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
        write(help() + "/topics.map", "# context page\n0x200A8 dialogs/options.html\n61458  settings.html\n");
        write(help() + "/dialogs/options.html", "<html><body><h1>Manager options</h1></body></html>");
        write(help() + "/settings.html", "<html><body>Settings pages</body></html>");
        write(help() + "/131088.html", "<html><body>Report level</body></html>");
        write(help() + "/AUX_PIU/1234.htm", "<html><body>AUX fault 1234</body></html>");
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

TEST_F(HelpFolder, AMissingTopicSaysSoPlainly) {
    fw::HelpSystem h(help());
    EXPECT_FALSE(h.showContext(0x21942));
    EXPECT_EQ(h.window()->browser()->toPlainText().toStdString(), "There is no help page for topic 0x21942.");
    EXPECT_TRUE(h.currentPage().isEmpty());
}

TEST_F(HelpFolder, PagesByPathStayInsideTheHelpFolder) {
    fw::HelpSystem h(help());
    EXPECT_TRUE(h.showPage("AUX_PIU/1234.htm"));
    EXPECT_TRUE(h.window()->browser()->toPlainText().contains("AUX fault 1234"));
    EXPECT_FALSE(h.showPage("../secret.html"));
    EXPECT_FALSE(h.window()->browser()->toPlainText().contains("outside"));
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
