/*
 * Tests the settings store that keeps its values in INI files, one for the user and one for the
 * machine. Values are written through one store object and read back through a second one on the
 * same files, so that the result comes from disk. Texts and numbers have to keep their types on
 * the way, and the two scopes stay apart. Damaged numbers read as missing, and a last test checks
 * where the default files are placed.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ui/QtSettingsStore.h"

namespace {

using base::Scope;

// Both files lie in a temporary directory that is deleted with the fixture, so the tests never
// touch real settings.
struct IniSettings : ::testing::Test {
    QTemporaryDir dir;
    QString user() const { return dir.filePath("user/Vantor Manager.ini"); }
    QString machine() const { return dir.filePath("machine/Vantor Manager.ini"); }
    const std::string key = base::kSettingsKey;
};

TEST_F(IniSettings, ValuesSurviveAReloadWithTheirTypes) {
    {
        // The block destroys this store before the second one opens the files.
        fw::QtSettingsStore s(user(), machine(), true);
        EXPECT_TRUE(s.writeDword(Scope::CurrentUser, key, "Channel number", 12));
        // The largest 32-bit value, which a detour through a signed int would spoil.
        EXPECT_TRUE(s.writeDword(Scope::CurrentUser, key, "Big", 0xFFFFFFFFu));
        EXPECT_TRUE(s.writeString(Scope::CurrentUser, key, "Last node", "demo"));
        // The name contains a slash and the text a backslash and a lone byte E9, which is not
        // valid UTF-8. All of them must come back unchanged.
        EXPECT_TRUE(s.writeString(Scope::CurrentUser, key, "Path/with slash", "C:\\x\xE9"));
        // Numbers are stored in this same form, and hex c is the 12 written above, so the store
        // has to mark such a text as different from a number.
        EXPECT_TRUE(s.writeString(Scope::CurrentUser, key, "Tricky", "dword:0000000c"));
        EXPECT_TRUE(s.writeString(Scope::Machine, key, "Log", "on"));
    }
    fw::QtSettingsStore s(user(), machine(), true);
    EXPECT_EQ(s.readDword(Scope::CurrentUser, key, "Channel number"), 12u);
    EXPECT_EQ(s.readDword(Scope::CurrentUser, key, "Big"), 0xFFFFFFFFu);
    EXPECT_EQ(s.readString(Scope::CurrentUser, key, "Last node"), "demo");
    EXPECT_EQ(s.readString(Scope::CurrentUser, key, "Path/with slash"), "C:\\x\xE9");
    // A text that looks like a number stays a text.
    EXPECT_EQ(s.readString(Scope::CurrentUser, key, "Tricky"), "dword:0000000c");
    EXPECT_FALSE(s.readDword(Scope::CurrentUser, key, "Tricky").has_value());
    // Types do not mix, scopes do not mix.
    EXPECT_FALSE(s.readString(Scope::CurrentUser, key, "Channel number").has_value());
    EXPECT_FALSE(s.readDword(Scope::CurrentUser, key, "Last node").has_value());
    EXPECT_FALSE(s.readString(Scope::CurrentUser, key, "Log").has_value());
    EXPECT_EQ(s.getString(Scope::Machine, key, "Log", ""), "on");
    EXPECT_EQ(s.getDword(Scope::CurrentUser, key, "Missing", 9), 9u);
    EXPECT_TRUE(s.remove(Scope::CurrentUser, key, "Channel number"));
    EXPECT_FALSE(s.remove(Scope::CurrentUser, key, "Channel number"));
    EXPECT_TRUE(QFile::exists(user()));
}

TEST_F(IniSettings, DamagedNumbersReadAsMissing) {
    // Opening a QFile for writing does not create missing directories.
    QDir().mkpath(dir.filePath("user"));
    QFile f(user());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A has no hex digits, B has nine where 32 bits allow eight, and C has none at all. Each must
    // read as missing, not as 0 or a cut-off number.
    f.write("[Software]\nA=dword:xyz\nB=dword:123456789\nC=dword:\n");
    f.close();
    fw::QtSettingsStore s(user(), machine(), true);
    for (const char* name : {"A", "B", "C"})
        EXPECT_FALSE(s.readDword(Scope::CurrentUser, "Software", name)) << name;
}

TEST(QtSettingsStoreXdg, UserFileLivesUnderTheXdgConfigHome) {
    QTemporaryDir dir;
    // The variable belongs to the whole process, so it is put back at the end. A null array means
    // that it was not set, which differs from an empty value. The checks use EXPECT, so a failure
    // still reaches the restoring lines.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    fw::QtSettingsStore s("Dravo Quandel Networks", "Vantor Manager");
    EXPECT_TRUE(s.fileName(Scope::CurrentUser).startsWith(dir.path()))
        << s.fileName(Scope::CurrentUser).toStdString();
    EXPECT_TRUE(s.fileName(Scope::CurrentUser).endsWith(".ini"));
    EXPECT_FALSE(s.fileName(Scope::Machine).startsWith(dir.path()));
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

}  // namespace
