/*
 * Pins down how alarm rows are labelled, sorted, merged and written out as text. Most tests build
 * rows through one helper, which derives the class, severity and icon from the flag bits. They
 * then pass the rows to the sorting, merging, export, log or print functions and compare exact
 * results. Sorting yields row indices rather than moved rows, and the export and log functions
 * take such an index list beside the rows. The print form is stateful: it is built from the rows
 * first, then asked for lines and pages.
 */
#include <gtest/gtest.h>

#include "alarms-performance/core/FmtResults.h"
#include "alarms-performance/core/FmtRows.h"

using fmt::RowKind;

namespace {

// Labels the row as a current alarm. A test that needs history wording must call SetSeverityTexts
// again with RowKind::History, because texts and icon depend on the kind as well as the flags.
CFMTAlarmObjUI row(int flags, std::uint32_t time, const std::string& unitName = "IU", int unit = 1) {
    CFMTAlarmObjUI r;
    r.flags = static_cast<std::uint8_t>(flags);
    r.time = time;
    r.unit = static_cast<std::uint8_t>(unit);
    r.unitName = unitName;
    r.subBlockName = "Radio";
    r.faultText = "Loss of signal";
    fmt::SetSeverityTexts(r, RowKind::Current);
    return r;
}

}  // namespace

TEST(FmtRowsTest, FlagTable) {
    struct Case {
        int flags;
        RowKind kind;
        bool ack;
        const char* cls;
        const char* severity;
        int icon;
    };
    // With several class bits set, the class text lists them all but severity and icon follow the
    // highest: 0x06 gives "BC", "Major" and icon 2. Bit 0x10 appends " Disturbance", leading space
    // included even when no severity precedes it. Acknowledging the critical alarm moves its icon
    // from 0 to 4. A history row without bit 0x80 is a cancellation and shows the icon 8 higher,
    // so 0x04 gives 9 and 0x84 gives 1.
    const Case cases[] = {
        {0x01, RowKind::Current, false, "A", "Critical", 0},
        {0x06, RowKind::Current, false, "BC", "Major", 2},
        {0x18, RowKind::Current, false, "W", "Warning Disturbance", 3},
        {0x10, RowKind::Current, false, "", " Disturbance", 0},
        {0x04, RowKind::Current, false, "C", "Minor", 1},
        {0x01, RowKind::Current, true, "A", "Critical", 4},
        {0x04, RowKind::History, false, "C", "Minor", 9},   // cancellation of a minor alarm
        {0x84, RowKind::History, false, "C", "Minor", 1},
        {0x01, RowKind::History, false, "A", "Critical", 8},
        {0x00, RowKind::Current, false, "", "", 0},
    };
    for (const Case& c : cases) {
        CFMTAlarmObjUI r;
        r.flags = static_cast<std::uint8_t>(c.flags);
        r.acknowledged = c.ack;
        fmt::SetSeverityTexts(r, c.kind);
        EXPECT_EQ(r.classText, c.cls) << c.flags;
        EXPECT_EQ(r.severityText, c.severity) << c.flags;
        EXPECT_EQ(r.icon, c.icon) << c.flags;
    }
}

TEST(FmtRowsTest, SortModesAndColumnClicks) {
    std::vector<CFMTAlarmObjUI> rows = {row(0x08, 10), row(0x01, 5), row(0x01, 20), row(0x02, 30)};
    // Mode 0 puts the most severe first and breaks ties by newest, so row 2 (time 20) precedes row
    // 1 (time 5).
    EXPECT_EQ(fmt::SortRows(rows, 0), (std::vector<int>{2, 1, 3, 0}));
    // Mode 1 reverses the severity but not the tie-break: row 2 still precedes row 1, so the
    // result is not simply mode 0 read backwards.
    EXPECT_EQ(fmt::SortRows(rows, 1), (std::vector<int>{0, 3, 2, 1}));
    EXPECT_EQ(fmt::SortRows(rows, 7), (std::vector<int>{3, 2, 0, 1}));
    EXPECT_EQ(fmt::SortRows(rows, 8), (std::vector<int>{1, 0, 2, 3}));
    // The rows differ only in flags and time, and mode 6 leaves them in input order.
    EXPECT_EQ(fmt::SortRows(rows, 6), (std::vector<int>{0, 1, 2, 3}));
    // A click on a column that is not the current sort key selects its first mode, and a second
    // click flips the direction (0 to 1, 7 to 8). Column 4 has a mode for current alarms only; in
    // the history the click leaves mode 7 as it was.
    EXPECT_EQ(fmt::ColumnClickMode(7, 0, RowKind::Current), 0);
    EXPECT_EQ(fmt::ColumnClickMode(0, 0, RowKind::Current), 1);
    EXPECT_EQ(fmt::ColumnClickMode(7, 2, RowKind::Current), 8);
    EXPECT_EQ(fmt::ColumnClickMode(7, 4, RowKind::Current), 9);
    EXPECT_EQ(fmt::ColumnClickMode(7, 4, RowKind::History), 7);
}

TEST(FmtRowsTest, MergeKeepsAcknowledgementAndDropsVanishedAlarms) {
    std::vector<CFMTAlarmObjUI> rows = {row(0x01, 10), row(0x02, 20)};
    rows[0].acknowledged = 1;
    rows[1].acknowledged = 1;
    rows[0].textRead = 1;
    // The first stays; the second is gone; the first comes back as a new one with a new time.
    std::vector<CFMTAlarmObjUI> read = {row(0x01, 10), row(0x01, 11)};
    // A changed sub-block name must not stop the match with the old row. Time does count: the row
    // with time 11 has the same flags and unit as the old one at 10, yet arrives unacknowledged.
    read[0].subBlockName = "Renamed";
    fmt::MergeCurrentAlarms(rows, read);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].acknowledged, 1);
    EXPECT_EQ(rows[0].subBlockName, "Renamed");
    // Only the acknowledgement is carried over; textRead falls back to 0 along with the refreshed
    // texts.
    EXPECT_EQ(rows[0].textRead, 0);
    EXPECT_EQ(rows[1].time, 11u);
    EXPECT_EQ(rows[1].acknowledged, 0);
    // The index is the row's position in the merged list.
    EXPECT_EQ(rows[1].index, 1);
}

TEST(FmtRowsTest, ExportTxtAndCsvBytes) {
    std::vector<CFMTAlarmObjUI> rows = {row(0x01, 0, "IU \"A\", left")};
    // The empty second entry yields the blank line before the column titles.
    const std::vector<std::string> header = {"Node", ""};
    // The format name is accepted in either case. Every cell, the last included, is followed by
    // its separator, and time 0 must print as midnight, with no local time zone offset applied.
    EXPECT_EQ(fmt::ExportText("TXT", header, rows, {0}, RowKind::Current),
              "Node\r\n\r\nSeverity\tTime\tLocation\tDescription\t\r\n"
              "*************************************************************\t\r\n"
              "Critical\t00:00:00 01-01-1970\tIU \"A\", left\tRadio: Loss of signal\t\r\n");
    // CSV quotes every cell and doubles inner quotes, so the comma and quotes in the unit name
    // stay inside one cell.
    EXPECT_EQ(fmt::ExportText("csv", header, rows, {0}, RowKind::Current),
              "Node\r\n\r\n\"Severity\",\"Time\",\"Location\",\"Description\",\r\n"
              "\"*************************************************************\",\r\n"
              "\"Critical\",\"00:00:00 01-01-1970\",\"IU \"\"A\"\", left\",\"Radio: Loss of signal\",\r\n");
}

TEST(FmtRowsTest, HistoryCancellationExportsWithC) {
    CFMTAlarmObjUI r = row(0x01, 0);
    fmt::SetSeverityTexts(r, RowKind::History);
    EXPECT_EQ(r.severityText, "Critical");
    EXPECT_EQ(r.icon, 8);
    const std::string out = fmt::ExportText("txt", {}, {r}, {0}, RowKind::History);
    // The "(C)" suffix is added on output only; severityText itself stays "Critical".
    EXPECT_NE(out.find("Critical (C)\t"), std::string::npos);
    fmt::CFMTPf pf;
    std::vector<CFMTAlarmObjUI> rows = {r};
    ASSERT_EQ(pf.Build(RowKind::History, &rows), base::kOk);
    fmt::PrintLine line;
    ASSERT_EQ(pf.GetLine(6, line), base::kOk);
    EXPECT_EQ(line[0].first, "Critical (C)");
    EXPECT_EQ(pf.GetLine(7, line), fmt::kBadLine);
}

TEST(FmtRowsTest, PrintFormOf61LinesIsTwoPages) {
    // 55 rows plus the six heading lines make 61, one more than a page of 60 holds.
    std::vector<CFMTAlarmObjUI> rows(55, row(0x01, 0));
    fmt::CFMTPf pf;
    EXPECT_EQ(pf.Build(RowKind::Current, nullptr), fmt::kFail);
    ASSERT_EQ(pf.Build(RowKind::Current, &rows), base::kOk);
    EXPECT_EQ(pf.GetLineCount(), 61u);
    EXPECT_EQ(pf.PageCount(), 2);
    rows.pop_back();
    // Building again replaces the earlier content: 54 rows give 60 lines and a single page.
    pf.Build(RowKind::Current, &rows);
    EXPECT_EQ(pf.PageCount(), 1);
    fmt::PrintLine line;
    pf.GetLine(4, line);
    // Each cell is paired with its horizontal position. Unlike the log, the form has no class
    // column.
    EXPECT_EQ(line, (fmt::PrintLine{{"Severity", 0}, {"Time", 1500}, {"Location", 4300}, {"Description", 6000}}));
}

TEST(FmtRowsTest, LogLinesArePaddedColumns) {
    std::vector<CFMTAlarmObjUI> rows = {row(0x06, 3600, "A very long unit name")};
    const auto lines = fmt::LogBlock("10:00:00 01-02-2026", rows, {0});
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "Current alarms logged at:10:00:00 01-02-2026");
    EXPECT_EQ(lines[3], "Severity  Class  Time                  Location       Description");
    EXPECT_EQ(lines[4], std::string(65, '*'));
    // The location column is 15 characters wide and cuts longer names without leaving a gap, so "A
    // very long uni" runs straight into the description.
    EXPECT_EQ(lines[5], "Major     BC     01:00:00 01-01-1970   A very long uniRadio: Loss of signal");
}

TEST(FmtRowsTest, HelpTopicNameIsSanitised) {
    EXPECT_EQ(fmt::AlarmHelpTopic("/opt/vm", "AUX", 1234), "/opt/vm/AlarmHelp.chm::/AUX_PIU/1234.htm");
    EXPECT_EQ(fmt::AlarmHelpTopic("/opt/vm/", "ORVU 19", 5), "/opt/vm/AlarmHelp.chm::/ORVU_19/5.htm");
    // Each dot, slash or space becomes one underscore, so "../../" turns into six and the name
    // remains a single path segment.
    EXPECT_EQ(fmt::AlarmHelpTopic("/d", "../../etc/x", 5), "/d/AlarmHelp.chm::/______etc_x/5.htm");
}

TEST(FmtRowsTest, Titles) {
    EXPECT_EQ(fmt::CurrentAlarmsTitle(0), "Current Alarms - No alarms");
    EXPECT_EQ(fmt::CurrentAlarmsTitle(1), "Current Alarms - 1 alarm");
    EXPECT_EQ(fmt::HistoryTitle(2), "Alarm History - 2 alarm events");
    // Units left unread are named; "No alarms" is never said of them.
    EXPECT_EQ(fmt::CurrentAlarmsTitle(0, {"IU", "Radio"}), "Current Alarms - not read: IU, Radio");
    EXPECT_EQ(fmt::CurrentAlarmsTitle(2, {"IU"}), "Current Alarms - 2 alarms - not read: IU");
    EXPECT_EQ(fmt::HistoryTitle(0, {"IU"}), "Alarm History - not read: IU");
}

// Rows kept from an earlier read are marked in the form, the export and the log, and each names the
// units that were not read; with no rows at all the form still prints that line.
TEST(FmtRowsTest, UnreadUnitsAreNamedAndTheirRowsMarkedInFormExportAndLog) {
    std::vector<CFMTAlarmObjUI> rows = {row(0x01, 10, "IU", 1), row(0x04, 20, "Radio", 3)};
    rows[1].unread = 1;
    const std::string said = "Not read at the last refresh: Radio. Their alarms marked (not read) are from an earlier read.";
    fmt::CFMTPf pf;
    // The names must be set before Build, which puts them in the form. They are separate from the
    // per-row unread flag, which marks the description.
    pf.SetNotRead({"Radio"});
    ASSERT_EQ(pf.Build(RowKind::Current, &rows), 0);
    std::string form;
    for (std::size_t i = 0; i < pf.GetLineCount(); ++i) {
        fmt::PrintLine line;
        pf.GetLine(i, line);
        // Closing each cell with a bar lets the searches below tell a marked description from one
        // that ends right after "signal".
        for (const auto& cell : line) form += cell.first + "|";
        form += "\n";
    }
    EXPECT_NE(form.find(said), std::string::npos) << form;
    EXPECT_NE(form.find("Radio|Radio: Loss of signal (not read)|"), std::string::npos) << form;
    EXPECT_NE(form.find("IU|Radio: Loss of signal|"), std::string::npos) << form;
    const std::string exported = fmt::ExportText("txt", {}, rows, {0, 1}, RowKind::Current, {"Radio"});
    EXPECT_NE(exported.find(said), std::string::npos) << exported;
    EXPECT_NE(exported.find("Loss of signal (not read)"), std::string::npos) << exported;
    // An empty index list still logs both rows. The eight lines are five heading lines, the unread
    // notice at index 2 and the two rows.
    const auto lines = fmt::LogBlock("10:00:00 01-02-2026", rows, {}, {"Radio"});
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], said);
    EXPECT_EQ(lines[7].substr(lines[7].size() - 10), "(not read)") << lines[7];
    std::vector<CFMTAlarmObjUI> none;
    fmt::CFMTPf empty;
    // Without rows Build fails, unless unread units were named; then there is a notice to print
    // and the same object builds successfully.
    EXPECT_NE(empty.Build(RowKind::Current, &none), 0);
    empty.SetNotRead({"Radio"});
    EXPECT_EQ(empty.Build(RowKind::History, &none), 0);
}
