#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "base/SettingsStore.h"
#include "support/qt/ModalGuard.h"
#include "ui/FileChooser.h"
#include "ui/Interaction.h"

namespace {

// The real dialog, driven offscreen, its state kept out of the user's settings.
class FileChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        QDir(dir.path()).mkpath("site/sub");
        for (const char* name : {"site/a.vnf", "site/sub/b.vnf"}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        base::setSettings(&store);
        // A question the dialog asks (file not found, overwrite?) is a failure here: count it and close it.
        QObject::connect(&boxCloser, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    ++boxes;
                    box->reject();
                }
        });
        boxCloser.start(20);
    }
    void TearDown() override {
        EXPECT_EQ(boxes, 0) << "the dialog asked a question";
        base::setSettings(nullptr);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    // Runs the program's file dialog; act is called with it once on screen.
    std::optional<std::string> run(bool save, const std::string& initial,
                                   std::function<void(QFileDialog&)> act, const std::string& ext = "vnf") {
        QTimer::singleShot(0, [act] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            act(*dlg);
        });
        fw::FileRequest r;
        r.save = save;
        r.filter = "Files (*." + ext + ")|*." + ext + "|All Files (*.*)|*.*||";
        r.defaultExt = ext;
        r.initialPath = initial;
        return qt.fileDialog(r);
    }
    static void type(QFileDialog& dlg, const QString& text) {
        auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(text);
        static_cast<QDialog&>(dlg).accept();  // Enter in the name box
    }
    QString path(const char* name) const { return QDir::cleanPath(dir.filePath(name)); }

    base::MemorySettingsStore store;
    fw::test::ModalGuard guard;
    QTimer boxCloser;
    int boxes = 0;
    QTemporaryDir dir;
    QByteArray oldConfig;
    fw::QtInteraction qt;
};

// A folder typed into the name box, by name or by path, opens; the dialog stays up for the file.
TEST_F(FileChooserTest, TypedFolderOpensInsteadOfBeingTakenAsTheFile) {
    for (const bool save : {false, true}) {
        for (const bool fullPath : {false, true}) {
            QString opened;
            bool stayed = false;
            const auto chosen = run(save, path("site").toStdString(), [&](QFileDialog& d) {
                type(d, fullPath ? path("site/sub") : QStringLiteral("sub"));
                stayed = d.isVisible();
                opened = QDir::cleanPath(d.directory().absolutePath());
                type(d, save ? QStringLiteral("new.vnf") : QStringLiteral("b.vnf"));  // no overwrite question
            });
            EXPECT_TRUE(stayed) << save << fullPath;
            EXPECT_EQ(opened.toStdString(), path("site/sub").toStdString()) << save << fullPath;
            EXPECT_EQ(chosen, std::optional<std::string>(path(save ? "site/sub/new.vnf" : "site/sub/b.vnf").toStdString()))
                << save << fullPath;
        }
    }
}

// The next dialog starts where the user last took a file; a folder given by the caller wins.
TEST_F(FileChooserTest, StartsInTheFolderLastUsed) {
    ASSERT_TRUE(run(false, path("site/sub").toStdString(), [](QFileDialog& d) { type(d, "b.vnf"); }));
    struct Case {
        const char* name;
        std::string initial;
        QString folder;
        QString file;  // typed in the name box at the start
    };
    const Case cases[] = {
        {"nothing given", "", path("site/sub"), ""},
        {"a bare file name", "VM_node.vnf", path("site/sub"), "VM_node.vnf"},
        {"a folder", path("site").toStdString(), path("site"), ""},
        {"a file in a folder", path("site/a.vnf").toStdString(), path("site"), "a.vnf"},
    };
    for (const Case& c : cases) {
        QString folder, file;
        run(true, c.initial, [&](QFileDialog& d) {
            folder = QDir::cleanPath(d.directory().absolutePath());
            if (auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) file = name->text();
            d.reject();
        });
        EXPECT_EQ(folder.toStdString(), c.folder.toStdString()) << c.name;
        EXPECT_EQ(file.toStdString(), c.file.toStdString()) << c.name;
    }
}

// Before any file was taken the dialog starts at home, never in the program's working folder; each
// kind of file keeps its own last folder, and it is kept in the settings across runs.
TEST_F(FileChooserTest, EachKindStartsAtHomeThenInItsOwnLastFolder) {
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path("site")));
    auto startFolder = [this](const std::string& ext) {
        QString folder;
        run(
            false, "",
            [&](QFileDialog& d) {
                folder = QDir::cleanPath(d.directory().absolutePath());
                d.reject();
            },
            ext);
        return folder.toStdString();
    };
    const std::string home = QDir::cleanPath(QDir::homePath()).toStdString();
    EXPECT_EQ(startFolder("vnf"), home);
    ASSERT_TRUE(run(false, path("site/sub").toStdString(), [](QFileDialog& d) { type(d, "b.vnf"); }));
    EXPECT_EQ(startFolder("vnf"), path("site/sub").toStdString());
    EXPECT_EQ(startFolder("bin"), home);
    // What the next run of the program finds.
    EXPECT_EQ(store.getString(base::Scope::CurrentUser,
                              "Software\\Dravo Quandel Networks\\Vantor Manager\\File Dialogs", "vnf", ""),
              path("site/sub").toStdString());
    // A remembered folder that has gone is not offered.
    ASSERT_TRUE(QDir(path("site/sub")).removeRecursively());
    EXPECT_EQ(startFolder("vnf"), home);
    ASSERT_TRUE(QDir::setCurrent(workingFolder));
}

TEST(FileChooserKind, IsTheDefaultExtensionElseTheFiltersFirst) {
    const struct {
        const char* ext;
        const char* filter;
        const char* kind;
    } cases[] = {
        {"vnf", "", "vnf"},
        {"*.VNF", "", "vnf"},
        {"", "Text Files (*.txt)|*.txt;*.log|All Files (*.*)|*.*||", "txt"},
        {"", "Script Files (*.spt)|*.spt||", "spt"},
        {"", "All Files (*.*)|*.*||", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fw::FileChooser::kindOf(c.ext, c.filter), c.kind) << c.ext << c.filter;
}

// Names, sizes and dates show whole in the details list.
TEST_F(FileChooserTest, ColumnsAreWideEnoughForNamesSizesAndDates) {
    int widths[4] = {};
    QString titles[4];
    QFont font;
    bool details = false;
    run(false, path("site").toStdString(), [&](QFileDialog& d) {
        details = d.viewMode() == QFileDialog::Detail;
        auto* tree = d.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        details = details && tree->isVisible();
        font = tree->font();
        for (int c = 0; c < 4; ++c) {
            widths[c] = tree->header()->sectionSize(c);
            titles[c] = tree->model()->headerData(c, Qt::Horizontal).toString();
        }
        d.reject();
    });
    EXPECT_TRUE(details);
    const QFontMetrics fm(font);
    const QLocale locale = QLocale::system();
    const QString samples[4] = {
        QStringLiteral("VM_site-12_north_tower_2026-12-28.vnf"),
        locale.formattedDataSize(static_cast<qint64>(1023.99 * 1024 * 1024)),
        QStringLiteral("Folder"),
        locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat),
    };
    for (int c = 0; c < 4; ++c) {
        EXPECT_GE(widths[c], fm.horizontalAdvance(samples[c]) + 8) << samples[c].toStdString();
        EXPECT_GE(widths[c], fm.horizontalAdvance(titles[c]) + 8) << titles[c].toStdString();
    }
}

}  // namespace
