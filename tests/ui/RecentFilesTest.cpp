/*
 * Covers three helpers around opening and saving documents. The recent files list is filled, saved
 * to an in-memory settings store, loaded into a second list and turned into menu entries. The save
 * question is run through each of its answers with a save function that fails on its second call.
 * The multi-line edit is fed with key events and pasted text to show that both stop at the same
 * limit.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>

#include "support/qt/ScriptedInteraction.h"
#include "ui/Edits.h"
#include "ui/RecentFiles.h"

namespace {

const std::string kKey = "Software\\Dravo Quandel Networks\\Vantor Manager\\Recent File List";

TEST(RecentFiles, NewestFirstWithoutDuplicatesAndKeptInSettings) {
    base::MemorySettingsStore store;
    fw::RecentFileList list(store, kKey, 4);
    for (const char* p : {"/n/a.nod", "/n/b.nod", "/n/c.nod", "/n/a.nod", "/n/d.nod", "/n/e.nod"})
        list.add(p);
    // The list holds four entries. After a, b, c and a again it reads a, c, b; d makes it d, a, c,
    // b; e then pushes b off the end.
    EXPECT_EQ(list.files(), (std::vector<std::string>{"/n/e.nod", "/n/d.nod", "/n/a.nod", "/n/c.nod"}));
    ASSERT_TRUE(list.save());
    EXPECT_EQ(store.getString(base::Scope::CurrentUser, kKey, "File1", ""), "/n/e.nod");

    fw::RecentFileList again(store, kKey, 4);
    again.load();
    EXPECT_EQ(again.files(), list.files());
    again.remove(0);
    // Index 9 is past the end and changes nothing, so d, a and c remain.
    again.remove(9);
    again.save();
    // The first save wrote four values. Saving three must also delete the leftover File4, or the
    // next load would bring the old entry back.
    EXPECT_FALSE(store.readString(base::Scope::CurrentUser, kKey, "File4").has_value());

    const auto items = again.menuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, fw::kFirstRecentFileCommand);
    EXPECT_EQ(items[0].text, "&1 d.nod");
    EXPECT_EQ(again.indexOfCommand(fw::kFirstRecentFileCommand + 2), 2);
    // Three entries use the offsets 0 to 2, so offset 3 belongs to no file.
    EXPECT_EQ(again.indexOfCommand(fw::kFirstRecentFileCommand + 3), -1);
}

// Opening an entry of the list adds that entry's own text again: it moves to the top intact.
TEST(RecentFiles, AnEntryOfTheListAddedAgainMovesToTheTop) {
    base::MemorySettingsStore store;
    fw::RecentFileList list(store, kKey, 4);
    for (const char* p :
         {"/n/a-long-enough-to-live-on-the-heap.nod", "/n/b-long-enough-to-live-on-the-heap.nod",
          "/n/c-long-enough-to-live-on-the-heap.nod"})
        list.add(p);
    // The list reads c, b, a here, so index 2 is a. The text passed in belongs to the entry that
    // add() is about to move, and it must survive that move.
    list.add(list.at(2));
    EXPECT_EQ(list.files(), (std::vector<std::string>{"/n/a-long-enough-to-live-on-the-heap.nod",
                                                      "/n/c-long-enough-to-live-on-the-heap.nod",
                                                      "/n/b-long-enough-to-live-on-the-heap.nod"}));
    list.add(list.at(1));
    EXPECT_EQ(list.at(0), "/n/c-long-enough-to-live-on-the-heap.nod");
    EXPECT_EQ(list.size(), 3);
}

TEST(RecentFiles, DamagedEntriesAreSkippedAndAmpersandsShown) {
    base::MemorySettingsStore store;
    store.writeString(base::Scope::CurrentUser, kKey, "File1", "/x/R&D.nod");
    store.writeString(base::Scope::CurrentUser, kKey, "File2", "");
    store.writeString(base::Scope::CurrentUser, kKey, "File3", "/x/R&D.nod");
    store.writeDword(base::Scope::CurrentUser, kKey, "File4", 5);
    fw::RecentFileList list(store, kKey, 4);
    list.load();
    // Of the four values only File1 counts: File2 is empty, File3 repeats File1, and File4 is a
    // number instead of a text.
    ASSERT_EQ(list.size(), 1);
    // A single ampersand in a menu text marks the shortcut key, so the one in the file name is
    // doubled to be shown as itself.
    EXPECT_EQ(list.menuItems()[0].text, "&1 R&&D.nod");
    list.remove(0);
    EXPECT_EQ(list.menuItems().size(), 1u);  // a disabled placeholder
}

TEST(SaveModified, YesSavesNoDiscardsCancelKeeps) {
    fw::test::ScriptedInteraction ui;
    int saves = 0;
    auto save = [&] {
        ++saves;
        return saves == 1;  // the second save fails
    };
    EXPECT_TRUE(fw::askSaveModified(false, "node.nod", save));  // not modified: no question
    EXPECT_TRUE(ui.messages().empty());
    // The order of the rows matters, because the first Yes meets a save that works and the second
    // one that fails. A failed save gives false just like Cancel, so the caller does not go on and
    // lose the changes. No gives true without saving, which leaves the count at 2.
    for (auto [answer, expected] : std::vector<std::pair<int, bool>>{
             {fw::IdYes, true}, {fw::IdYes, false}, {fw::IdNo, true}, {fw::IdCancel, false}}) {
        ui.answerMessage(answer);
        EXPECT_EQ(fw::askSaveModified(true, "node.nod", save), expected) << answer;
    }
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(ui.messages()[0].text, "Save changes to node.nod?");
    EXPECT_EQ(ui.messages()[0].flags, fw::kYesNoCancel | fw::kIconExclamation);
}

TEST(MultiLineEditLimit, TypedAndPastedTextStopsAtTheLimit) {
    // The paste function is protected in QTextEdit; the using line makes it callable from the
    // test.
    struct Edit : fw::MultiLineEdit {
        using fw::MultiLineEdit::insertFromMimeData;
    } e;
    e.setMaxLength(5);
    for (char c : std::string("abcdef")) {
        QKeyEvent k(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(&e, &k);
    }
    EXPECT_EQ(e.toPlainText(), "abcde");
    e.setPlainText("ab");
    // Setting the text leaves the cursor at the start, so without this move the paste would land
    // before "ab". With two characters present and a limit of 5, only "123" of the paste fits.
    e.moveCursor(QTextCursor::End);
    QMimeData m;
    m.setText("123456");
    e.insertFromMimeData(&m);
    EXPECT_EQ(e.toPlainText(), "ab123");
}

}  // namespace
