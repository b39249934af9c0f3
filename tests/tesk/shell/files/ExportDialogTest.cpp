/*
 * Runs the export dialog against real files in a folder of its own, with scripted answers in place
 * of a user. The dialog hands the opened file and its extension to an exporter, which passes them
 * on to a small table that writes one row or fails midway. The tests then compare the dialog's
 * result, 1 for a finished export and 2 for a cancelled or failed one, with what is on disk and
 * which messages were shown.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "NodeModel/QelFile.h"
#include "shell/files/ExportDialog.h"
#include "support/qt/ScriptedInteraction.h"
#include "tesk/TestNames.h"

namespace {

namespace fs = std::filesystem;

// Writes one row, or part of it and then fails (a full disk).
struct Table {
    bool Export(CQelFile& file, const std::string& extension) {
        extensions.push_back(extension);
        const std::string half = "Location,Na";
        // The write comes first and its result is then dropped, so the caller gets false with part
        // of the row already written.
        if (failHalfway) return file.Write(half.data(), half.size()) && false;
        const std::string row = "Location,Name,Value\r\n";
        return file.Write(row.data(), row.size());
    }
    bool failHalfway = false;
    // Gains an entry per call, so an empty list proves that the export never got as far as the
    // table.
    std::vector<std::string> extensions;
};

class ExportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("export-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    Table table;
    CFioExporter<Table> exporter{&table};
    fw::test::ScriptedInteraction ui;
};

TEST_F(ExportDialogTest, WritesTheChosenFileWithItsExtension) {
    // The upper case matters: the extension must reach the table as typed, "TXT", although the
    // dialog offers "txt" as its default.
    const fs::path path = dir / "Report.TXT";
    ui.answerFile(path.string());
    CFioExportDialog dlg(&exporter, "Report view export", nullptr, "Export");
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(tesktest::slurp(path), "Location,Name,Value\r\n");
    EXPECT_EQ(table.extensions, (std::vector<std::string>{"TXT"}));
    ASSERT_EQ(ui.files().size(), 1u);
    EXPECT_EQ(ui.files()[0].title, "Report view export");
    EXPECT_EQ(ui.files()[0].defaultExt, "txt");
    EXPECT_EQ(ui.files()[0].okText, "Export");
    EXPECT_TRUE(ui.files()[0].save);
    ui.answerFile(std::nullopt);
    EXPECT_EQ(dlg.DoModal(), 2);
}

TEST_F(ExportDialogTest, AFailedExportLeavesNoPartialFileAndKeepsTheOldOne) {
    table.failHalfway = true;
    const fs::path fresh = dir / "new.csv";
    CFioExportDialog dlg(&exporter, "t", nullptr);
    ui.answerMessage(fw::IdOk);
    EXPECT_EQ(dlg.ExportTo(fresh.string()), 2);
    EXPECT_FALSE(fs::exists(fresh));
    const fs::path old = dir / "old.csv";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the export starts.
    std::ofstream(old) << "the good export";
    ui.answerMessage(fw::IdOk);
    EXPECT_EQ(dlg.ExportTo(old.string()), 2);
    EXPECT_EQ(tesktest::slurp(old), "the good export");
    // Nothing else was left in the folder (no temporary files).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_NE(ui.messages()[0].text.find(fresh.string()), std::string::npos);
    // The mask leaves out the button bits, which share the flags with the icon.
    EXPECT_EQ(ui.messages()[0].flags & fw::kIconMask, unsigned{fw::kIconError});
}

TEST_F(ExportDialogTest, AFileThatCannotBeCreatedIsReported) {
    CFioExportDialog dlg(&exporter, "t", nullptr);
    ui.answerMessage(fw::IdOk);
    // The folder "missing" does not exist, so creating the file fails before any row is asked for.
    EXPECT_EQ(dlg.ExportTo((dir / "missing" / "x.csv").string()), 2);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.rfind("The selected export file can not be created (", 0), 0u);
    EXPECT_TRUE(table.extensions.empty());
}

TEST(ExportExtension, IsTheLastSuffixOfTheFileName) {
    EXPECT_EQ(CFioExportDialog::ExtensionOf("/a/b.c/report.csv"), "csv");
    // A dot in a folder name does not count: the result is empty, not "c/report".
    EXPECT_EQ(CFioExportDialog::ExtensionOf("/a/b.c/report"), "");
    EXPECT_EQ(CFioExportDialog::ExtensionOf("r.tar.TXT"), "TXT");
}

}  // namespace
