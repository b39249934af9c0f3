// The measurement and counter windows' printouts, exports, log and counter-reset plan.
#include <gtest/gtest.h>

#include <cstring>

#include "alarms-performance/core/PmCounterLines.h"
#include "alarms-performance/core/PmMeasLines.h"

namespace {

// Builds a catalogue slot as it stands after a read of the latest value. A false valid flag leaves
// the value and status in place, which is how a failed read over old data is imitated.
CPMMeasurement slot(int unit, std::uint32_t id, const char* name, std::uint32_t value, std::uint8_t status = 0,
                    bool valid = true) {
    CPMMeasurement s;
    s.unit = unit;
    s.sb = 1;
    s.item.id = id;
    // The names used here are shorter than 16 characters, so strncpy fills the rest with zeros and
    // the text is terminated.
    std::strncpy(s.item.name, name, 16);
    s.latest.value = value;
    s.latest.status = status;
    s.latest.time = 1700000000;
    s.latestValid = valid ? 1 : 0;
    s.wantLatest = 1;
    return s;
}

// Longer than the 25 characters that still share a line with the values, yet short enough for the
// 32-character label column of the log.
const std::string kLongLabel(30, 'L');

// Runs the print builder with fixed answers: every slot gets the same label, and the history
// callback ignores the kind it is asked for, so 15-minute and 24-hour histories receive the same
// records.
std::vector<CMcPrintLine> lines(const std::vector<CPMMeasurement>& slots, const std::string& label,
                                std::vector<CPMMcData> history = {}) {
    return PmMeasBuildPrintLines(
        slots, [label](const CPMMeasurement&) { return label; },
        [history](const CPMMeasurement&, int, std::vector<CPMMcData>& out) { out = history; });
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches would count too; the
    // texts searched for here cannot overlap themselves.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(PmMeasLines, ALongLabelPrintsOnTwoLinesExportsTwoRowsAndLogsOneLine) {
    const auto print = lines({slot(1, 201, "RxLevel", 12)}, kLongLabel);
    ASSERT_EQ(print.size(), 2u);
    EXPECT_EQ(print[0].label, kLongLabel);
    EXPECT_EQ(print[0].name, "");
    EXPECT_EQ(print[1].label, "");
    EXPECT_EQ(print[1].name, "RxLevel");
    EXPECT_EQ(print[1].value, "12");
    const std::string exported = PmMeasExportText("csv", {}, print);
    EXPECT_EQ(count(exported, "\r\n"), 2u + 2u);  // titles, rule, two rows
    const auto log = PmMeasLogLines(print);
    // The log joins the two print lines again. Its columns are 32, 18 and 10 characters wide, so
    // the name starts at 32 and the value at 50.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, 32), kLongLabel + "  ");
    EXPECT_EQ(log[0].substr(32, 18), "RxLevel           ");
    EXPECT_EQ(log[0].substr(50, 10), "12        ");
    // A label of 25 characters still fits.
    EXPECT_EQ(lines({slot(1, 201, "RxLevel", 12)}, std::string(25, 'S')).size(), 1u);
}

TEST(PmMeasLines, AValueTheNodeDidNotGiveIsNotReadableInEveryOutput) {
    // The slot still holds an old value and status 0, but the last read failed.
    const CPMMeasurement stale = slot(1, 201, "RxLevel", 47, 0, false);
    const auto print = lines({stale}, "Unit: SB");
    ASSERT_EQ(print.size(), 1u);
    EXPECT_EQ(print[0].value, "Not readable");
    EXPECT_NE(PmMeasExportText("txt", {}, print).find("Not readable"), std::string::npos);
    // The log's value column holds 10 characters, so the 12-character text is cut.
    EXPECT_NE(PmMeasLogLines(print)[0].find("Not readab"), std::string::npos);
    EXPECT_EQ(PmMeasCurrentText(stale), "Not readable");
    // No read time stands beside a value that was not read.
    EXPECT_EQ(print[0].time, "");
    // The counter window formats the same slot through its own functions, which must also look at
    // the valid flag before the value.
    CPMMeasurement counter = stale;
    EXPECT_EQ(PmCounterValueText(counter), "Not readable");
    const auto rows = PmCounterRows({counter}, [](const CPMMeasurement&) { return "U: S"; });
    EXPECT_NE(PmCounterExportText("csv", {}, rows).find("\"Not readable\","), std::string::npos);
}

TEST(PmMeasLines, StatusFourShowsNoResultsReadyInListPrintAndExport) {
    const CPMMeasurement s = slot(3, 101, "RxErrors", 9, 4);
    // The status wins over the value: the 9 in the slot is not shown, although the read itself was
    // valid.
    EXPECT_EQ(PmCounterValueText(s), "No results ready");
    const auto rows = PmCounterRows({s}, [](const CPMMeasurement&) { return "U: S"; });
    EXPECT_NE(PmCounterExportText("txt", {}, rows).find("No results ready\t"), std::string::npos);
    const auto page = PmCounterPageLines(rows, 1);
    ASSERT_EQ(page.size(), 3u);
    // Each printed cell is a text with its horizontal position; the third cell of a row is the
    // value, at 5400.
    EXPECT_EQ(page[2][2], (std::pair<std::string, int>{"No results ready", 5400}));
    EXPECT_EQ(lines({s}, "U: S")[0].value, "No results ready");
}

TEST(PmMeasLines, HistoriesGiveAHeaderAndOneNumberedLinePerRecord) {
    CPMMeasurement s = slot(1, 201, "RxLevel", 12);
    // This attribute gives the values their dBm unit in the lines below.
    s.item.attr[2] = 4;
    s.want15Min = 1;
    s.want24h = 1;
    s.history15Valid = 1;
    s.history24Valid = 0;
    // Values are stored unsigned but shown signed here, so the wrapped -47 must print as -47
    // again. The second record has status 4 and so no result.
    const auto print = lines({s}, "U: S", {{static_cast<std::uint32_t>(-47), 1700000000, 201, 0}, {0, 1699999100, 201, 4}});
    // One line for the latest value, then for each of the two histories a header and two records:
    // indexes 1 to 3 are the 15-minute part, 4 to 6 the 24-hour part.
    ASSERT_EQ(print.size(), 1u + 3u + 3u);
    EXPECT_EQ(print[0].value, "12 dBm");
    EXPECT_EQ(print[1].name, "RxLevel");
    EXPECT_EQ(print[1].value, "");
    EXPECT_EQ(print[2].name, "15min record 1");
    EXPECT_EQ(print[2].value, "-47 dBm");
    EXPECT_EQ(print[3].value, "No results ready");
    // A record with a result has its time; one without results, or not read, has none.
    EXPECT_EQ(print[0].time, PmTimeText(1700000000));
    EXPECT_EQ(print[2].time, PmTimeText(1700000000));
    EXPECT_EQ(print[3].time, "");
    EXPECT_EQ(print[5].name, "24h record 1");
    // The callback supplied the same good record as for 15 minutes, but history24Valid is 0, so
    // neither its value nor its time may appear.
    EXPECT_EQ(print[5].value, "Not readable");
    EXPECT_EQ(print[5].time, "");
    // The log keeps each history record on its own line.
    EXPECT_EQ(PmMeasLogLines(print).size(), print.size());
}

TEST(PmMeasLines, PagesHoldTwentyFiveLines) {
    // The count rounds up to whole pages of 25, so 26 lines need two. An empty list still gives
    // one page.
    const std::pair<std::size_t, int> cases[] = {{0, 1}, {1, 1}, {25, 1}, {26, 2}, {50, 2}, {51, 3}};
    for (auto [n, pages] : cases) {
        EXPECT_EQ(PmMeasPageCount(n), pages) << n;
        EXPECT_EQ(PmCounterPageCount(n), pages) << n;
    }
    std::vector<CMcPrintLine> print(26, CMcPrintLine{"u", "n", "v", "t"});
    print[25].label = "last";
    const auto second = PmMeasPageLines(print, 2);
    ASSERT_EQ(second.size(), 3u);  // titles, rule, one row
    EXPECT_EQ(second[0].label, "Unit");
    EXPECT_EQ(second[1].label, std::string(100, '-'));
    EXPECT_EQ(second[2].label, "last");
}

TEST(PmMeasLines, ExportDelimitersAndQuotes) {
    const std::vector<CMcPrintLine> print{{"Unit: \"A\", B", "RxLevel", "12 dBm", "10:00:00 01-01-2024"}};
    // The two leading strings become lines of their own ahead of the titles, and the empty one
    // stays as a blank line.
    const std::string csv = PmMeasExportText("csv", {"Node", ""}, print);
    // Every field quoted as RFC 4180 asks and followed by its comma, the last too.
    EXPECT_NE(csv.find("\"Unit: \"\"A\"\", B\",\"RxLevel\",\"12 dBm\",\"10:00:00 01-01-2024\",\r\n"), std::string::npos)
        << csv;
    EXPECT_EQ(csv.substr(0, 8), "Node\r\n\r\n");
    // The titles are padded to the column width even in csv, here to 38 characters inside the
    // quotes, while the data fields above are not padded.
    EXPECT_NE(csv.find("\"Unit" + std::string(34, ' ') + "\","), std::string::npos);
    // The format name is accepted in upper case as well.
    const std::string txt = PmMeasExportText("TXT", {}, print);
    EXPECT_NE(txt.find("Unit" + std::string(34, ' ') + "\tName" + std::string(12, ' ') + "\tValue" +
                       std::string(11, ' ') + "\tTime\t\r\n"),
              std::string::npos)
        << txt;
    EXPECT_NE(txt.find(std::string(100, '-') + "\t\r\n"), std::string::npos);
    // With tabs no field is quoted: the quotes stand as they are.
    EXPECT_NE(txt.find("\r\nUnit: \"A\", B" + std::string(26, ' ') + "\tRxLevel"), std::string::npos) << txt;
    // Both are the quotes around A in the label, so nothing was quoted or doubled.
    EXPECT_EQ(count(txt, "\""), 2u);
}

TEST(PmMeasLines, LogHeaderColumns) {
    const auto header = PmMeasLogHeader("10:00:00 01-01-2024");
    ASSERT_EQ(header.size(), 5u);
    EXPECT_EQ(header[1], "Measurements logged at : 10:00:00 01-01-2024");
    // The title columns add up to 80 characters; the name column starts at 32, as it does in the
    // logged lines.
    EXPECT_EQ(header[3].size(), 32u + 18u + 9u + 21u);
    EXPECT_EQ(header[3].substr(32, 7), "MC Name");
    EXPECT_EQ(header[4], std::string(63, '*'));
}

TEST(PmCounterLines, TwentyFiveTargetsPrintOnOnePageAndALongLabelPushesTheValuesDown) {
    std::vector<PmCounterRow> rows(26, PmCounterRow{"short", "ES", "3"});
    rows[0].label = kLongLabel;
    const auto first = PmCounterPageLines(rows, 1);
    // A page is filled by targets, not by printed lines: titles and rule, 25 targets, and one
    // extra line for the long label make 28.
    ASSERT_EQ(first.size(), 2u + 26u);  // 25 targets, the first on two lines
    EXPECT_EQ(first[2], (std::vector<std::pair<std::string, int>>{{kLongLabel, 10}}));
    // The name and value keep their usual positions on the second line, so they stay under their
    // titles.
    EXPECT_EQ(first[3], (std::vector<std::pair<std::string, int>>{{"ES", 3300}, {"3", 5400}}));
    EXPECT_EQ(PmCounterPageLines(rows, 2).size(), 3u);
    const std::string txt = PmCounterExportText("txt", {}, {{"U: S", "ES", "3"}});
    // The unit column is 23 characters wide and the name column 17; the last column is not padded
    // but still ends in a tab.
    EXPECT_NE(txt.find("Unit" + std::string(19, ' ') + "\tName" + std::string(13, ' ') + "\tValue\t\r\n"),
              std::string::npos);
    EXPECT_NE(txt.find("U: S" + std::string(19, ' ') + "\tES" + std::string(15, ' ') + "\t3\t\r\n"), std::string::npos);
}

// ---- counter reset

TEST(PmCounterReset, UnitsComeFromBothCataloguesOnceAndOnlyUpTo255) {
    // Holds a repeated unit 0, units beyond 255 and the limit's first excluded value, 256. The
    // second list repeats unit 3 and adds 255, which is still allowed.
    std::vector<CPMMeasurement> counters{slot(0, 101, "a", 0), slot(0, 102, "b", 0), slot(3, 101, "a", 0),
                                         slot(1003, 101, "far", 0), slot(256, 101, "x", 0)};
    std::vector<CPMMeasurement> statistics{slot(3, 1, "ES", 0), slot(255, 1, "ES", 0), slot(2, 1, "ES", 0),
                                           slot(2001, 1, "far", 0)};
    // Units keep the order in which they were first met, counters before statistics, and are not
    // sorted.
    EXPECT_EQ(PmResetUnits(counters, statistics), (std::vector<int>{0, 3, 255, 2}));
}

TEST(PmCounterReset, EntriesAndTheCommandsOfWhatIsChecked) {
    // The callback would call unit 0 SLOT5, so the text "Network element" shows that this entry
    // does not take its name from there.
    auto entries = PmResetEntries({0, 4, 5}, [](int unit) {
        return unit == 4 ? PmResetUnitInfo{"SLOT4", "TORM", "Ethernet"} : PmResetUnitInfo{"SLOT5", "TV", "Tv"};
    });
    // The root, the network element, SLOT4 with its four interfaces, and SLOT5, which gets none:
    // eight entries.
    ASSERT_EQ(entries.size(), 1u + 1u + 5u + 1u);
    EXPECT_EQ(entries[0].text, "All units");
    EXPECT_EQ(entries[1].text, "Network element");
    EXPECT_EQ(entries[2].text, "SLOT4: TORM, Ethernet");
    EXPECT_EQ(entries[3].text, "Ethernet1");
    EXPECT_EQ(entries[5].text, "SIO1");
    // The number in the text is not the one sent: SIO1 is interface 4 of its unit.
    EXPECT_EQ(entries[5].interface, 4);
    EXPECT_EQ(entries[7].text, "SLOT5: TV, Tv");
    EXPECT_FALSE(entries[7].interfaceFlag);

    // SIO1 alone: one interface reset with 4, nothing else.
    entries[5].selected = true;
    auto commands = PmResetCommands(entries);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].definition, kPmResetInterfaceDefinition);
    EXPECT_EQ(commands[0].unit, 4);
    EXPECT_EQ(commands[0].interface, 4);

    // The TORM unit with its four interfaces: 1 + 4 commands; the root sends nothing.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].selected = i == 0 || (i >= 2 && i <= 6);
    commands = PmResetCommands(entries);
    // Entries 2 to 6 are checked along with the root. The unit's command comes first and carries
    // interface -1, as it addresses no single interface; the four interface commands follow.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0].definition, kPmResetUnitDefinition);
    EXPECT_EQ(commands[0].interface, -1);
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(commands[i].definition, kPmResetInterfaceDefinition);

    // The network element: the unit reset.
    for (auto& e : entries) e.selected = false;
    entries[1].selected = true;
    commands = PmResetCommands(entries);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].definition, kPmResetUnitDefinition);
    EXPECT_EQ(commands[0].unit, 0);
}

TEST(PmCounterReset, EquipmentNameItemsByType) {
    EXPECT_EQ(PmUnitNameItem("TORM"), 1453u);
    EXPECT_EQ(PmUnitNameItem("TRESK"), 1046u);
    EXPECT_EQ(PmUnitNameItem("Cordane"), 1092u);
    // The type name is matched by case, and a name without a match gives 0.
    EXPECT_EQ(PmUnitNameItem("torm"), 0u);
}
