// The statistics grid, print form, export and selection over the simulated node's counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "alarms-performance/core/PmCore.h"
#include "alarms-performance/core/PmQelModel.h"
#include "alarms-performance/core/PmStatistics.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/pm_store.h"
#include "qel/families/FamilyWorld.h"
#include "tesk_fmt/FmtFixture.h"
#include "tesk_fmt/PmFixture.h"

namespace {

// Near units named "Unit n", SBs "SB n"; no far node.
class NearLabels : public PmLabelSource {
public:
    // Returning 0 marks success, so the label text comes from the name filled in here and not from
    // a fallback for an unknown unit.
    base::Result UnitLongTypeName(int unit, std::string& name) override {
        name = "Unit " + std::to_string(unit);
        return 0;
    }
    // The unit argument is ignored, so SB 1 has the same name on any unit; a print header stays
    // distinct only because it also carries the unit name.
    base::Result SbName(int, int sb, std::string& name) override {
        name = "SB " + std::to_string(sb);
        return 0;
    }
    bool HasNode() override { return true; }
    // No hop has a far node, so the far-side overrides below answer with nothing: empty strings,
    // false, or an untouched name.
    bool HasFarNode(int) override { return false; }
    void FarSbName(int, int, int, std::string&) override {}
    bool FarUnit(int, int, std::string&, std::string&) override { return false; }
    std::string NearRadioSlot(int) override { return {}; }
    std::string FarSlotName(int, int) override { return {}; }
    int OperatingMode() override { return 0; }
};

// Fills the attributes these tests vary; the others keep the defaults of SimPmItem. The two depths
// are the number of records kept per history, so (3, 4, 2) gives four 15-minute and two 24-hour
// records, and (0, 0, 0) an item without a row in the grid.
sim::SimPmItem simItem(std::uint32_t id, const std::string& name, std::uint8_t attr1, std::uint8_t depth15,
                       std::uint8_t depth24) {
    sim::SimPmItem i;
    i.id = id;
    i.name = name;
    i.attr[1] = attr1;
    i.attr[3] = depth15;
    i.attr[4] = depth24;
    return i;
}

class PmStatisticsTest : public ::testing::Test {
protected:
    // link is built from the core inside w.link, so w has to be declared before link: members are
    // initialised in declaration order, whatever this list says.
    PmStatisticsTest() : w("demo"), link(&w.link.core()) {}
    void SetUp() override {
        familytest::AnsweringSink sink(1);
        // A fatal failure here ends SetUp and GoogleTest then skips the test body, so no test runs
        // against a world that did not connect.
        ASSERT_EQ(w.Connect(sink), 0);
        model = std::make_unique<CQelPmModel>(*w.root);
        env.model = model.get();
        env.link = &link;
        // 14-11-2023 22:13:20 UTC; the node's counters start now.
        w.link.node().alarmStore()->setNodeTime(1700000000000ull);
        // The far node gets the same start time, and Advance keeps both clocks level afterwards.
        w.link.farNode(1).alarmStore()->setNodeTime(1700000000000ull);
        store = w.link.node().pmStore();
        std::vector<int> near;
        ASSERT_EQ(model->NearUnits(near), 0);
        ASSERT_FALSE(near.empty());
        unit = near.front();
        // The tests' counters live in the first unit's sub-block 1.
        store->setSbs(unit, {1});
    }
    // Creates a new core and lets it build its catalogue. Tests shape the store's SBs, items and
    // statuses first and call this afterwards, and they inject faults only after it, so that a
    // refused command hits the read under test and not the creation of the catalogue.
    void Build() {
        core = std::make_unique<CPMCore>(env);
        CPMCore::Flag goOn{true};
        CPMCore::Position pos{0};
        ASSERT_EQ(core->CreateDb(goOn, pos), 0);
    }
    // Moves simulated time only, by milliseconds; nothing sleeps. Both nodes are stepped by the
    // same amount. Callers write the product with an ull factor so that it is computed in 64 bits.
    void Advance(std::uint64_t ms) {
        for (sim::SimNode* n : {&w.link.node(), &w.link.farNode(1)})
            n->alarmStore()->setNodeTime(n->alarmStore()->nodeTime() + ms);
    }
    // The catalogue with the unit's given SBs selected, read as the window reads it.
    std::vector<CPMMeasurement> Read(const std::vector<int>& sbs) {
        std::vector<CPMMeasurement> list;
        // The catalogue is fetched anew on each call and still carries the choice stored before.
        // The loop below only checks SBs and unchecks none, so a later call with other SBs would
        // add to the earlier choice instead of replacing it.
        core->GetCatalog(CPMCore::kStatistics, list);
        for (int sb : sbs) PmStatSetChecked(list, unit, sb, true);
        // Has to be EXPECT: the fatal ASSERT macros return without a value and do not compile in a
        // function that returns a vector.
        EXPECT_TRUE(PmStatStoreSelection(*core, list));
        CPMCore::Flag goOn{true};
        CPMCore::Position pos{0};
        core->ReadStatistics(list, goOn, pos);
        return list;
    }
    // Gives the index into list that PmStatBuildGrid takes as its target, not an SB number. If the
    // SB is missing, the test is marked failed but goes on with index 0, so later mismatches in
    // the same test may only follow from this one.
    std::size_t TargetOf(const std::vector<CPMMeasurement>& list, int sb) {
        for (std::size_t t : PmStatTargets(list))
            if (list[t].unit == unit && list[t].sb == sb) return t;
        ADD_FAILURE() << "no target for SB " << sb;
        return 0;
    }
    // Flattens each form line to one string so that tests can compare whole lines: the cells "ES"
    // and "180" become "ES|180".
    std::vector<std::string> Lines(CFrmPF& form) {
        int count = 0;
        form.GetLineCount(count);
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            CFrmPFLine line;
            form.GetLine(i, line);
            std::string text;
            // The bar is added only once some text is there, so leading empty cells leave no
            // trace, while a later empty cell does: {"a", ""} gives "a|".
            for (const auto& c : line.Cells()) text += (text.empty() ? "" : "|") + c.text;
            lines.push_back(text);
        }
        return lines;
    }

    // The order of these members matters at the end too. They are destroyed in reverse, so core
    // goes before env, model and link, and w, whose root the model was built on, goes last.
    familytest::World w;
    COvraFmtLink link;
    std::unique_ptr<CQelPmModel> model;
    pmtest::CoreEnv env;
    std::shared_ptr<sim::PmStore> store;
    std::unique_ptr<CPMCore> core;
    NearLabels labels;
    int unit = 0;
};

}  // namespace

TEST(PmStatTexts, DurationsShowDaysOnlyWhenThereAreAny) {
    // 93784 is 86400 + 2 * 3600 + 3 * 60 + 4, one day and 02:03:04. The cases also hold the
    // singular "Day" against the plural "Days".
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {86400, "1 Day 00:00:00"}, {93784, "1 Day 02:03:04"},
        {2 * 86400 + 5, "2 Days 00:00:05"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(PmStatDurationText(seconds), text) << seconds;
}

TEST(PmStatTexts, PagesRoundUpSoAFullLastPageAddsNoEmptyOne) {
    // A page takes 60 lines: 60 still fit on one, 61 need two, and 130 need three. No lines at all
    // still count as one page.
    const std::pair<std::size_t, int> cases[] = {{0, 1}, {1, 1}, {59, 1}, {60, 1}, {61, 2}, {120, 2}, {130, 3}};
    for (const auto& [lines, pages] : cases) EXPECT_EQ(PmStatPageCount(lines), pages) << lines;
}

TEST_F(PmStatisticsTest, GridShowsItemsWithHistoryOnEveryTab) {
    store->setSbs(unit, {1, 2});
    store->setItems(unit, 1,
                    {simItem(1, "ES", 3, 4, 2), simItem(3, "BBE", 3, 4, 2), simItem(7, "Plain", 0, 0, 0)});
    // An SB whose only item keeps no history gives no row on any tab.
    store->setItems(unit, 2, {simItem(5, "NoHistory", 0, 0, 0)});
    Build();
    // Takes the clock from 22:13:20 to 01:13:20 the next day. That passes one midnight, so one
    // 24-hour record is ready, and more than enough quarter hours for the four 15-minute records.
    Advance(3 * 3600 * 1000ull);
    const auto list = Read({1, 2});

    // The last argument picks the tab: 0 for current values, 1 for the 15-minute history and 2 for
    // the 24-hour history. "Plain" keeps no history and so has no row even on the current tab.
    const PmStatGrid current = PmStatBuildGrid(*core, list, TargetOf(list, 1), 0);
    EXPECT_EQ(current.columns, std::vector<std::string>{"Value"});
    ASSERT_EQ(current.rows, (std::vector<std::string>{"ES", "BBE"}));
    EXPECT_EQ(current.cells[0], std::vector<std::string>{"00:03:00"});  // ES: seconds, as a duration
    EXPECT_EQ(current.cells[1], std::vector<std::string>{"1542"});

    const PmStatGrid fifteen = PmStatBuildGrid(*core, list, TargetOf(list, 1), 1);
    EXPECT_EQ(fifteen.columns, (std::vector<std::string>{"Record 1", "Record 2", "Record 3", "Record 4"}));
    ASSERT_EQ(fifteen.rows, (std::vector<std::string>{"End Date", "End Time", "ES", "BBE", "Status"}));
    EXPECT_EQ(fifteen.cells[0][0], "15-11-2023");
    // Records run from the newest back. At 01:13:20 the last finished quarter ended at 01:00:00,
    // and the fourth one back at 00:15:00.
    EXPECT_EQ(fifteen.cells[1][0], "01:00:00");
    EXPECT_EQ(fifteen.cells[1][3], "00:15:00");
    EXPECT_EQ(fifteen.cells[2], (std::vector<std::string>{"15", "15", "15", "15"}));
    EXPECT_EQ(fifteen.cells[4], (std::vector<std::string>{"OK", "OK", "OK", "OK"}));

    const PmStatGrid day = PmStatBuildGrid(*core, list, TargetOf(list, 1), 2);
    EXPECT_EQ(day.columns, (std::vector<std::string>{"Record 1 ", "Record 2 "}));
    // ES counts one for each simulated minute here: 180 after three hours, 15 in a quarter. From
    // 22:13:20 to midnight are 106 whole minutes, hence 106. The day before has no data, so its 0
    // goes with "No results ready" in the status row.
    EXPECT_EQ(day.cells[2], (std::vector<std::string>{"106", "0"}));
    EXPECT_EQ(day.cells.back(), (std::vector<std::string>{"OK", "No results ready"}));

    for (int tab = 0; tab < 3; ++tab) {
        const PmStatGrid none = PmStatBuildGrid(*core, list, TargetOf(list, 2), tab);
        // Either no rows at all or a lone "Status" row is accepted; what must not appear is a row
        // for the item itself.
        for (const std::string& row : none.rows) EXPECT_TRUE(row == "Status") << tab << row;
    }
}

TEST_F(PmStatisticsTest, AFailedCurrentReadIsNotReadableOnlyOnTheCurrentTab) {
    Build();
    Advance(3 * 3600 * 1000ull);
    // Only the one command with this key is refused. The history reads of the same SB are still
    // answered, which the checks on tabs 1 and 2 rely on.
    w.link.node().injectFault("k:15,1,1,1,4,3", sim::Fault::RefuseFunctional);
    const auto list = Read({1});
    const std::size_t target = TargetOf(list, 1);
    const PmStatGrid current = PmStatBuildGrid(*core, list, target, 0);
    // This test sets no items, so it works on the four that the simulated store gives SB 1 by
    // itself.
    ASSERT_EQ(current.rows.size(), 4u);
    for (const auto& row : current.cells) EXPECT_EQ(row, std::vector<std::string>{"Not readable"});
    const PmStatGrid fifteen = PmStatBuildGrid(*core, list, target, 1);
    EXPECT_EQ(fifteen.cells[2][0], "15");
    const PmStatGrid day = PmStatBuildGrid(*core, list, target, 2);
    EXPECT_EQ(day.cells[2][0], "106");
}

// More sub-blocks than the core names at most fail their current read while one answers: each of
// them is "Not readable", however many fail, never the value of the read before.
TEST_F(PmStatisticsTest, EverySubBlockWhoseCurrentReadFailsIsNotReadable) {
    constexpr int kSbs = 45;
    std::vector<int> sbs;
    for (int sb = 1; sb <= kSbs; ++sb) {
        sbs.push_back(sb);
        // One item per SB keeps each grid at a single row on the current tab, so the helper below
        // can look at the first cell alone.
        store->setItems(unit, sb, {simItem(3, "BBE", 3, 4, 2)});
    }
    store->setSbs(unit, sbs);
    Build();
    Advance(3 * 3600 * 1000ull);
    // An empty grid yields an empty string instead of an index out of range. That differs from
    // "Not readable", so the final loop fails if an SB loses its row.
    auto current = [&](const std::vector<CPMMeasurement>& list, int sb) {
        const PmStatGrid grid = PmStatBuildGrid(*core, list, TargetOf(list, sb), 0);
        return grid.cells.empty() || grid.cells[0].empty() ? std::string() : grid.cells[0][0];
    };
    // This good read comes first so that each SB has an older value which the second read could
    // wrongly show.
    const auto first = Read(sbs);
    for (int sb : sbs) ASSERT_NE(current(first, sb), "Not readable") << sb;
    // The clock moves on between the two reads. The third number in the fault key is the SB, so
    // the loop below refuses one command for each SB from 2 to 45.
    Advance(3600 * 1000ull);
    // Sub-block 1 answers, every other refuses.
    for (int sb = 2; sb <= kSbs; ++sb)
        w.link.node().injectFault("k:15,1," + std::to_string(sb) + ",3,3,3", sim::Fault::RefuseFunctional);
    const auto second = Read(sbs);
    EXPECT_NE(current(second, 1), "Not readable");
    for (int sb = 2; sb <= kSbs; ++sb) EXPECT_EQ(current(second, sb), "Not readable") << sb;
}

// The printout and the export show what the window shows: a value the last read did not get is "Not
// readable", never 0 or an earlier read's value, and a failed history read repeats no old records.
TEST_F(PmStatisticsTest, PrintAndExportShowAFailedReadAsNotReadable) {
    store->setItems(unit, 1, {simItem(1, "ES", 3, 4, 2), simItem(3, "BBE", 3, 4, 2)});
    Build();
    Advance(3 * 3600 * 1000ull);
    // The lines of one block of the print form, from its title to the next title.
    auto block = [&](const char* title) {
        // A new form for each call, built from what the core holds at that moment, so no lines of
        // an earlier step can remain in it.
        CFrmPF form(core.get(), &labels);
        EXPECT_EQ(form.Build(1), 0);
        const auto lines = Lines(form);
        auto from = std::find(lines.begin(), lines.end(), title);
        // The search starts one line after the title, or it would stop at the title itself and
        // give an empty block. If the title is missing, the added term is 0, so the iterator stays
        // at the end and the block is empty, which the caller asserts against.
        auto to = std::find_if(from + (from != lines.end()), lines.end(), [](const std::string& l) {
            return l == "Current (INF)" || l == "15 minute history" || l == "24 hour history";
        });
        return std::vector<std::string>(from, to);
    };
    auto has = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    // The steps share one core and must run in this order: the third needs the values that the
    // second read, and the fifth the records of the fourth. The clock stands still meanwhile, so
    // 180 or 1542 in a failed step can only be a leftover.
    const struct {
        const char* fault;  // refused command; empty: a good read
        const char* title;
        std::vector<std::string> present, absent;
    } steps[] = {
        // No earlier read: not 0.
        {"k:15,1,1,1,3,3", "Current (INF)", {"ES|Not readable", "BBE|Not readable"}, {"ES|0", "BBE|0"}},
        {"", "Current (INF)", {"ES|180", "BBE|1542"}, {"ES|Not readable"}},
        // An earlier read's values are not current.
        {"k:15,1,1,1,3,3", "Current (INF)", {"ES|Not readable", "BBE|Not readable"}, {"ES|180", "BBE|1542"}},
        {"", "15 minute history", {"ES|15", "BBE|128"}, {"ES|Not readable"}},
        // ES's 15-minute history fails: its old records are not printed again; BBE's are.
        {"k:15,1,1,1,1,1", "15 minute history", {"ES|Not readable", "BBE|128"}, {"ES|15"}},
    };
    for (const auto& step : steps) {
        // Faults stay in force until cleared, so without this the good steps would still be
        // refused.
        w.link.node().clearFaults();
        if (*step.fault) w.link.node().injectFault(step.fault, sim::Fault::RefuseFunctional);
        // The returned list is not needed, because the form takes its values from the core. ES
        // prints as plain 180 there, while the grid shows the same count as 00:03:00.
        Read({1});
        const auto lines = block(step.title);
        ASSERT_FALSE(lines.empty()) << step.fault;
        for (const std::string& l : step.present) EXPECT_TRUE(has(lines, l)) << step.fault << " " << l;
        for (const std::string& l : step.absent) EXPECT_FALSE(has(lines, l)) << step.fault << " " << l;
        CFrmPF form(core.get(), &labels);
        // The form is handed over without a Build call; the export fills it itself. The ten empty
        // strings stand for the header lines, which do not matter here.
        const std::string exported = PmStatExportText("txt", std::vector<std::string>(10), form);
        for (const std::string& l : step.present) {
            std::string cells = l;
            // The txt export puts a tab between cells where Lines puts a bar, so "ES|180" is
            // searched for as ES, tab, 180.
            std::replace(cells.begin(), cells.end(), '|', '\t');
            EXPECT_NE(exported.find(cells), std::string::npos) << step.fault << " " << l;
        }
    }
}

// A read that gets nothing (refused or silent) keeps the values of the read before: the printout and
// the export name that read's time under "Current" and say the last read got nothing, so the old
// values are never given as current.
TEST_F(PmStatisticsTest, PrintAndExportNameTheReadTheCurrentValuesCameFrom) {
    store->setItems(unit, 1, {simItem(1, "ES", 3, 4, 2), simItem(3, "BBE", 3, 4, 2)});
    Build();
    Advance(3 * 3600 * 1000ull);
    const sim::Fault faults[] = {sim::Fault::RefuseFunctional, sim::Fault::Silence};
    for (const sim::Fault fault : faults) {
        SCOPED_TRACE(fault == sim::Fault::Silence ? "silent" : "refused");
        w.link.node().clearFaults();
        // Read times come from the real clock, not from the simulated one, so the good read is
        // bracketed with std::time.
        const std::time_t before = std::time(nullptr);
        Read({1});
        const std::time_t after = std::time(nullptr);
        // The star makes the fault hit all commands, so this read brings back nothing and not just
        // one missing value.
        w.link.node().injectFault("*", fault);
        Read({1});
        w.link.node().clearFaults();
        CFrmPF form(core.get(), &labels);
        ASSERT_EQ(form.Build(1), 0);
        const auto lines = Lines(form);
        const auto current = std::find(lines.begin(), lines.end(), "Current (INF)");
        ASSERT_NE(current, lines.end());
        ASSERT_NE(current + 1, lines.end());
        // The good read's time: its end lies between the two clock readings around it.
        std::vector<std::string> named;
        // The read may have crossed a second, so the text for each second from before to after is
        // accepted; with 10 and 11 as the two readings, both are candidates.
        for (std::time_t t = before; t <= after; ++t) named.push_back(PmStatReadText(t, true));
        EXPECT_NE(std::find(named.begin(), named.end(), *(current + 1)), named.end()) << *(current + 1);
        EXPECT_NE(std::find(current, lines.end(), "ES|180"), lines.end());
        const std::string exported = PmStatExportText("txt", std::vector<std::string>(10), form);
        EXPECT_NE(exported.find(*(current + 1)), std::string::npos) << exported;
        // A good read again: its time, and no word of a failure.
        Read({1});
        CFrmPF again(core.get(), &labels);
        ASSERT_EQ(again.Build(1), 0);
        const auto fresh = Lines(again);
        const auto at = std::find(fresh.begin(), fresh.end(), "Current (INF)");
        ASSERT_NE(at + 1, fresh.end());
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test.
        EXPECT_EQ(at[1].rfind("Read ", 0), 0u) << at[1];
        EXPECT_EQ(at[1].find("got nothing"), std::string::npos) << at[1];
    }
}

TEST_F(PmStatisticsTest, PrintFormGroupsRecordsAndCombinesStatuses) {
    store->setItems(unit, 1,
                    {simItem(1, "ES", 3, 4, 1), simItem(2, "SES", 3, 2, 1), simItem(3, "BBE", 3, 3, 1)});
    store->setRecordFormat(unit, 1001);  // short records: the labels name the interval's start
    store->setIntervalStatus(unit, 1, 1, 1);
    // Item 1 gets status 1 and item 3 status 2. Both have a first record, so the two statuses meet
    // in group 1.
    store->setIntervalStatus(unit, 1, 3, 2);
    Build();
    Advance(6 * 3600 * 1000ull);
    Read({1});
    CFrmPF form(core.get(), &labels);
    ASSERT_EQ(form.Build(1), 0);
    const auto lines = Lines(form);
    // A text that is not found gives lines.size(), one past the last index. A missing 15-minute
    // title therefore fails the ASSERT_LT below, before any line is indexed by it.
    auto at = [&](const std::string& text) {
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), text) - lines.begin());
    };
    EXPECT_EQ(lines[1], "Statistics source :Unit " + std::to_string(unit) + " - SB 1");
    const std::size_t fifteen = at("15 minute history");
    const std::size_t day = at("24 hour history");
    ASSERT_LT(fifteen, day);
    std::vector<std::size_t> groups;
    for (std::size_t i = fifteen; i < day; ++i)
        if (lines[i].rfind("Record ", 0) == 0) groups.push_back(i);
    // One group per record, as many as the deepest item keeps: ES has 4, SES 2 and BBE 3. Group 3
    // therefore lists ES and BBE but not SES, and group 4 only ES.
    ASSERT_EQ(groups.size(), 4u);
    // Group 3: only the items with three or more records.
    EXPECT_EQ(lines[groups[2] + 6], "Counter Name |Counter Value");
    EXPECT_EQ(lines[groups[2] + 7], "ES|15");
    EXPECT_EQ(lines[groups[2] + 8], "BBE|128");
    EXPECT_EQ(lines[groups[2] + 9], "");
    // Statuses 1 and 2 together are no known status.
    EXPECT_EQ(lines[groups[0] + 4], "Status :|Unknown status");
    // Only ES reaches a fourth record, so its status 1 stands alone here.
    EXPECT_EQ(lines[groups[3] + 4], "Status :|Suspect interval");
    // The first 13 characters are just the label and the bar; the date itself is not compared.
    EXPECT_EQ(lines[groups[0] + 2].substr(0, 13), "Start date :|");
}

TEST_F(PmStatisticsTest, PrintFormHasOneHeaderPerSubBlockAndExportsByExtension) {
    store->setSbs(unit, {1, 2});
    Build();
    Advance(3600 * 1000ull);
    // The SBs are chosen in reverse on purpose: the headers still come out as SB 1, then SB 2, and
    // once each although an SB has several items.
    Read({2, 1});
    CFrmPF form(core.get(), &labels);
    ASSERT_EQ(form.Build(1), 0);
    std::vector<std::string> headers;
    for (const std::string& l : Lines(form))
        if (l.rfind("Statistics source", 0) == 0) headers.push_back(l);
    const std::string u = std::to_string(unit);
    EXPECT_EQ(headers, (std::vector<std::string>{"Statistics source :Unit " + u + " - SB 1",
                                                 "Statistics source :Unit " + u + " - SB 2"}));
    form.Clear(1);

    const std::vector<std::string> header = {"Node", "", "a", "b", "c", "d", "e", "f", "g", "h"};
    // The extension is matched regardless of case. Each header string takes a line of its own, and
    // the empty second one leaves a blank line.
    const std::string tabbed = PmStatExportText("TXT", header, form);
    EXPECT_EQ(tabbed.rfind("Node\r\n\r\na\r\n", 0), 0u);
    EXPECT_NE(tabbed.find("Counter Name \t" "Counter Value\t\t\r\n"), std::string::npos);
    const std::string comma = PmStatExportText("csv", header, form);
    // Rows are filled up to three cells and each cell is followed by its separator, the last one
    // too. That is why two cells end in two tabs above and in an empty quoted cell with a comma
    // here.
    EXPECT_NE(comma.find("\"Counter Name \",\"Counter Value\",\"\",\r\n"), std::string::npos);
    // Starts at -1 so that the 0 expected below must have been written by GetLineCount.
    int count = -1;
    form.GetLineCount(count);
    EXPECT_EQ(count, 0);  // the form is cleared after the export
}

TEST_F(PmStatisticsTest, NothingSelectedBuildsNothing) {
    Build();
    CFrmPF form(core.get(), &labels);
    // Build reports 1 when there is nothing to print and 0 when the form was filled. A null core
    // gives the same 1, and GetLine returns 1 for an index past the end.
    EXPECT_EQ(form.Build(1), 1);
    EXPECT_EQ(form.Build(2), 1);
    CFrmPF noCore(nullptr, &labels);
    EXPECT_EQ(noCore.Build(1), 1);
    CFrmPFLine line;
    EXPECT_EQ(form.GetLine(0, line), 1);
}

TEST_F(PmStatisticsTest, SelectionCoversWholeSubBlocksAndRefusesAnEmptyChoice) {
    store->setSbs(unit, {1, 2});
    Build();
    std::vector<CPMMeasurement> list;
    core->GetCatalog(CPMCore::kStatistics, list);
    std::vector<int> units;
    core->GetUnits(units);
    const auto tree = PmStatTree(units, list);
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree.front().unit, unit);
    EXPECT_EQ(tree.front().sbs, (std::vector<int>{1, 2}));  // each SB once, though it has four items

    PmStatSetChecked(list, unit, 2, true);
    // The check mark belongs to the whole SB: each measurement of the pair gets the flag, and
    // those of other SBs or units stay at 0.
    for (const auto& s : list) EXPECT_EQ(s.wantLatest, s.unit == unit && s.sb == 2 ? 1 : 0);
    ASSERT_TRUE(PmStatStoreSelection(*core, list));
    std::vector<CPMMeasurement> stored;
    core->GetCatalog(CPMCore::kStatistics, stored);
    EXPECT_EQ(PmStatSelectedPairs(stored), (std::vector<std::pair<int, int>>{{unit, 2}}));

    // Everything unchecked: refused, the catalogue keeps the previous choice.
    PmStatSetChecked(list, unit, 2, false);
    // The refusal leaves list and core apart: list has nothing checked, while the core still holds
    // SB 2. Reading the catalogue again shows which of the two counts.
    EXPECT_FALSE(PmStatStoreSelection(*core, list));
    core->GetCatalog(CPMCore::kStatistics, stored);
    EXPECT_EQ(PmStatSelectedPairs(stored), (std::vector<std::pair<int, int>>{{unit, 2}}));
}
