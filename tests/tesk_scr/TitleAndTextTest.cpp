// Titles, single-command texts, the export file, the options range and print pages of the script tool.
#include <gtest/gtest.h>

#include "scripts/core/ScrLogBuffer.h"
#include "scripts/core/ScrScriptText.h"
#include "scripts/core/ScrTitle.h"
#include "scripts/core/ScrToolStrings.h"

namespace {

using namespace scrtool;

// The number goes in differently with and without debug: TitleState {} with 2 gives "Script
// Tool2", but the debug flag with 1 gives "Script Tool 1(Debug)", with the space before the
// number. Both 0 and -1 mean no number.
TEST(ScrTitle, LaterStatesWinAndNumbersFillTheFormat) {
    struct Case {
        // Filled by position, so the order of the flags matters: debug, running within debug,
        // paused, running.
        TitleState s;
        int n;
        const char* title;
    } cases[] = {
        {{}, 0, "Script Tool"},
        {{}, 2, "Script Tool2"},
        {{true, false, false, false}, 0, "Script Tool (Debug)"},
        {{true, false, false, false}, 1, "Script Tool 1(Debug)"},
        {{true, true, false, false}, 0, "Script Tool (Debug:Running)"},
        {{true, true, false, false}, 3, "Script Tool 3(Debug:Running)"},
        {{false, false, true, false}, 0, "Script Tool (Paused)"},
        {{false, false, false, true}, 0, "Script Tool (Run)"},
        {{false, false, true, true}, 0, "Script Tool (Run)"},  // running wins over paused
        {{false, false, true, true}, 4, "Script Tool4 (Run)"},
        {{false, false, true, false}, 5, "Script Tool5 (Paused)"},
        {{}, -1, "Script Tool"},
    };
    for (const Case& c : cases) EXPECT_EQ(TitleFor(c.s, c.n), c.title) << c.title;
}

// An index of -1 makes the number come from the title, one less than its trailing digits: "Scr3"
// gives 2. A listed index such as 0 is returned as it is, whatever the title says. With no digits
// to read the result stays -1, which TitleFor shows as the plain title.
TEST(ScrTitle, AnUnlistedDocumentTakesItsNumberFromTheDefaultTitle) {
    EXPECT_EQ(FirstTitleNumber(-1, "Scr3"), 2);
    EXPECT_EQ(TitleFor({}, FirstTitleNumber(-1, "Scr3")), "Script Tool2");
    EXPECT_EQ(FirstTitleNumber(0, "Scr3"), 0);
    EXPECT_EQ(FirstTitleNumber(-1, "Script Tool"), -1);
}

// The width 800 still belongs to the lower step. From 801 the denominators are 120 and 140 against
// a horizontal numerator of 100.
TEST(ScrTitle, ScalesGrowOnlyAbove800Pixels) {
    const Scales at800 = ScalesFor(800), at801 = ScalesFor(801);
    EXPECT_EQ(at800.hDen, 100);
    EXPECT_EQ(at800.vDen, 100);
    EXPECT_EQ(at801.hDen, 120);
    EXPECT_EQ(at801.vDen, 140);
    EXPECT_EQ(at801.hNum, 100);
}

// Leading blanks and tabs go, and a prefix of k, m or b with its colon is kept in the case it was
// typed. Anything else gets "m:" in front, even another letter with a colon ("x:1" becomes
// "m:x:1"), a bare "k" without its colon and the empty text.
TEST(ScrCommandText, Normalisation) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"   k:20,1", "k:20,1"}, {"4,1", "m:4,1"},   {"B:7", "B:7"},   {"M:3", "M:3"},
        {"\tm:1", "m:1"},        {"x:1", "m:x:1"},   {"k", "m:k"},     {"", "m:"},
    };
    for (const Case& c : cases) EXPECT_EQ(NormaliseCommandText(c.in), c.out) << c.in;
}

// A command that writes a secret gives its value up and keeps the form that asks for it, read as the
// script's lexer reads the command (so the node gets what the line would have sent).
TEST(ScrCommandText, ASecretIsTakenOutOfItsCommand) {
    // The value is the last field, and "!" takes its place. Blanks around the earlier fields are
    // dropped, but those inside and after the value belong to it ("new 1 " keeps both), and a
    // semicolon ends the command. The secret is also found in a command nested in a k:20 one. A
    // command that already holds "!" has nothing to give up and counts as no secret.
    struct Case {
        const char* typed;
        const char* kept;   // nullptr: not a secret's command, left as it is
        const char* value;
    } cases[] = {
        {"m:10,1,pelta77", "m:10,1,!", "pelta77"},
        {"M:10 , 1,pelta77", "m:10,1,!", "pelta77"},
        {"m:10,4,3,new 1 ", "m:10,4,3,!", "new 1 "},
        {"m:10,1,pw;a comment", "m:10,1,!", "pw"},
        {"k:6,2,200,2,2,1,1,public", "k:6,2,200,2,2,1,1,!", "public"},
        {"k:20,1,1,0,m:10,1,far0077", "k:20,1,1,0,m:10,1,!", "far0077"},
        {"m:10,1,!", nullptr, ""},
        {"m:10,3", nullptr, ""},
        {"m:4,1", nullptr, ""},
        {"k:6,2,200,2,2,1,0", nullptr, ""},
    };
    for (const Case& c : cases) {
        // TakeSecret edits the command in place, so each row works on a copy of its text.
        std::string command = c.typed, value;
        EXPECT_EQ(TakeSecret(command, value), c.kept != nullptr) << c.typed;
        // Where nothing was taken, the command must come back exactly as typed, not even tidied.
        EXPECT_EQ(command, c.kept ? c.kept : c.typed);
        EXPECT_EQ(value, c.value) << c.typed;
    }
}

// Only a repeat of the newest entry reports false. An older entry typed again moves to the front
// instead of appearing twice, so NE, 3, NE leaves two entries.
TEST(ScrCommandText, HistoryKeepsTheMostRecentFirstAndReportsARepeat) {
    std::vector<std::string> h;
    EXPECT_TRUE(PushHistory(h, "NE"));
    EXPECT_FALSE(PushHistory(h, "NE"));
    EXPECT_TRUE(PushHistory(h, "3"));
    EXPECT_TRUE(PushHistory(h, "NE"));
    EXPECT_EQ(h, (std::vector<std::string>{"NE", "3"}));
}

// The last two codes share message 3166, although they lie in different code ranges.
TEST(ScrCommandText, TargetCheckCodesGiveTheirMessages) {
    struct Case {
        std::uint32_t code;
        // The string's id, looked up through Str, so the test does not depend on the wording.
        unsigned id;
    } cases[] = {{0x85010408u, 3152}, {0x8501040Bu, 3163}, {0x8501040Du, 3164}, {0x8501040Eu, 3165},
                 {0x85010416u, 3178}, {0x85010417u, 3207}, {0x85010405u, 3166}, {0x80004005u, 3166}};
    // The codes have their top bit set, so they are listed unsigned and cast to the signed type
    // the function takes.
    for (const Case& c : cases)
        EXPECT_EQ(TargetErrorText(static_cast<std::int32_t>(c.code)), Str(c.id)) << std::hex << c.code;
}

TEST(ScrExportFile, BothFormsRoundTrip) {
    const std::string script = "fe = NE\r\n<m:4,1\r\n", log = "//Running...\r\nanswer\r\n";
    // The log starts with old text to show that reading a file without a log empties it.
    std::string s, l = "old";
    // Without the log the file is the bare script, with no heading or markers.
    const std::string a = WriteExportFile(script, log, false);
    EXPECT_EQ(a, script);
    ReadExportFile(a, s, l);
    EXPECT_EQ(s, script);
    EXPECT_EQ(l, "");
    const std::string b = WriteExportFile(script, log, true);
    // A search from the end limited to position 0 matches only at the start, so this checks what
    // the file begins with.
    EXPECT_EQ(b.rfind("Vantor Manager Script Tool Export File V1.00\r\n", 0), 0u);
    // The literals are split after \x01 because the C of COMMANDTEXTBEGIN is itself a hex digit
    // and would be read as part of the escape. The end marker follows the script directly: no line
    // end is added between them.
    EXPECT_NE(b.find("\x01" "COMMANDTEXTBEGIN\x01\r\n" + script + "\x01" "COMMANDTEXTEND\x01\r\n"), std::string::npos);
    ReadExportFile(b, s, l);
    EXPECT_EQ(s, script);
    EXPECT_EQ(l, log);
    // An empty log is never saved, even when asked.
    EXPECT_EQ(WriteExportFile(script, "", true), script);
}

TEST(ScrExportFile, PlainMissingMarkersAndEmptyFiles) {
    std::string s, l;
    ReadExportFile("< \"plain\"\r\n", s, l);
    EXPECT_EQ(s, "< \"plain\"\r\n");
    EXPECT_EQ(l, "");
    // A begin marker without its end marker does not count, so even the text before it stays in
    // the script.
    const std::string noEnd = "head\x01" "COMMANDTEXTBEGIN\x01\r\nscript";
    ReadExportFile(noEnd, s, l);
    EXPECT_EQ(s, noEnd);  // taken whole, markers included
    // Here the script's part is whole and only the log's end marker is missing: the script is
    // still taken out of its markers, and the unfinished log is dropped.
    const std::string noLogEnd = "\x01" "COMMANDTEXTBEGIN\x01\r\nA\x01" "COMMANDTEXTEND\x01\r\n\x01" "LOGTEXTBEGIN\x01\r\nL";
    ReadExportFile(noLogEnd, s, l);
    EXPECT_EQ(s, "A");
    EXPECT_EQ(l, "");
    // Text left from before must be cleared by an empty file too.
    l = "x";
    ReadExportFile("", s, l);
    EXPECT_EQ(s, "");
    EXPECT_EQ(l, "");
    // Reading stops at the first zero byte. The length 5 is given because a string built from the
    // literal alone would already end at "ab" and prove nothing.
    ReadExportFile(std::string("ab\0cd", 5), s, l);
    EXPECT_EQ(s, "ab");
}

// Both ends of the range, 20 and 5000, are allowed.
TEST(ScrOptions, LogLineRange) {
    EXPECT_FALSE(ScrLogLinesValid(19));
    EXPECT_TRUE(ScrLogLinesValid(20));
    EXPECT_TRUE(ScrLogLinesValid(5000));
    EXPECT_FALSE(ScrLogLinesValid(5001));
}

// Lines are divided by lines per page and rounded up, but never below one page: 60 of 60 fill one,
// 61 need a second, and 0 still print one.
TEST(ScrPrint, PageCounts) {
    EXPECT_EQ(ScrPrintPages(10, 60), 1);  // ten lines and no log: one page
    EXPECT_EQ(ScrPrintPages(0, 60), 1);
    EXPECT_EQ(ScrPrintPages(60, 60), 1);
    EXPECT_EQ(ScrPrintPages(61, 60), 2);
}

// The pairs \r\n and \n\r each count as one line end, as do a lone \r and a lone \n. So "bb"
// starts at 3, after "a" and its two end characters, "c" at 7 and "e" at 11; the last line needs
// no end.
TEST(ScrLines, EveryLineEndCounts) {
    const auto l = SplitLines("a\r\nbb\n\rc\rd\ne");
    // Stops the test here on a wrong count, since the checks below index up to the fifth line.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[1].start, 3);
    EXPECT_EQ(l[1].length, 2);
    EXPECT_EQ(l[2].start, 7);
    EXPECT_EQ(l[4].start, 11);
    EXPECT_EQ(l[4].length, 1);
}

}  // namespace
