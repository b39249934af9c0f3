/*
 * Turns the statistics records held by the performance core into a grid for one unit and SB, and
 * into a print form covering the selected pairs, which is also the source of the export text. Both
 * fetch records through recordsOf() and use readableOf() to tell values of the last read from
 * older ones. The grid works on the list its caller passes, whereas CFrmPF::Build() takes the
 * catalogue from the core, so a changed selection reaches the form only after
 * PmStatStoreSelection(). The actor at the end runs the read itself.
 */
#include "alarms-performance/core/PmStatistics.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/DateTimeText.h"
#include "base/NodeTime.h"
#include "base/TableExport.h"
#include "alarms-performance/core/PmResults.h"
#include "ovra/OvraCore.h"

namespace {

// Record kinds of the tabs and of the print form's blocks.
constexpr int kKindOfTab[3] = {0, 2, 3};

bool sameTarget(const CPMMeasurement& a, const CPMMeasurement& b) {
    return a.unit == b.unit && a.sb == b.sb;
}

// Kind 0 has a single current value; kind 2 takes its depth from attr[3] and the rest from
// attr[4]. A depth of 0 means the item has no such history, and both the grid and the form leave
// it out.
std::size_t historyDepth(const CPMMeasurement& slot, int kind) {
    return kind == 0 ? 1 : kind == 2 ? slot.item.attr[3] : slot.item.attr[4];
}

// Whether the last read got a slot's records of a kind.
bool readableOf(const CPMMeasurement& slot, int kind) {
    return (kind == 0 ? slot.latestValid : kind == 2 ? slot.history15Valid : slot.history24Valid) != 0;
}

// Records of one slot of one kind: one current value, else as deep as the item's history.
std::vector<CPMMcData> recordsOf(const CPMCore& core, const CPMMeasurement& slot, int kind) {
    const std::size_t depth = historyDepth(slot, kind);
    std::vector<CPMMcData> records;
    // A failed fetch looks the same to the callers as an empty store: both give no records. The
    // core is not asked at all when the depth is 0.
    if (depth == 0 || base::failed(core.GetRecords(slot, kind, records))) return {};
    if (records.size() > depth) records.resize(depth);
    return records;
}

}  // namespace

// 93784 seconds is 1 day with 7384 left over: 7384 / 3600 = 2 hours, 123 % 60 = 3 minutes and 4
// seconds, so "1 Day 02:03:04".
std::string PmStatDurationText(std::uint32_t seconds) {
    const std::uint32_t days = seconds / 86400;
    const std::uint32_t rest = seconds % 86400;
    char text[64];
    if (days)
        std::snprintf(text, sizeof text, "%u %s %02u:%02u:%02u", days, days == 1 ? "Day" : "Days", rest / 3600,
                      rest / 60 % 60, rest % 60);
    else
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

std::string PmStatReadText(std::time_t when, bool failedSince) {
    const std::string read = "Read " + base::localDateTimeText(when);
    return failedSince ? read + "; the last read got nothing" : read;
}

int PmStatPageCount(std::size_t lines) {
    if (lines == 0) return 1;
    // Rounds up, so a part-filled page counts: 60 lines give 119 / 60 = 1 page, 61 lines give 120
    // / 60 = 2.
    return static_cast<int>((lines + kPmStatLinesPerPage - 1) / kPmStatLinesPerPage);
}

// ------------------------------------------------------------------------------ grid

PmStatGrid PmStatBuildGrid(const CPMCore& core, const std::vector<CPMMeasurement>& list, std::size_t target,
                           int tab) {
    PmStatGrid grid;
    // A target or tab out of range gives a wholly empty grid, without even the Status row.
    if (target >= list.size() || tab < 0 || tab > 2) return grid;
    const CPMMeasurement& shown = list[target];
    const int kind = kKindOfTab[tab];
    std::size_t largest = 0;
    std::size_t statusCount = 0;
    std::vector<std::uint8_t> status;
    bool columnsSetUp = false;
    bool timed = false;
    const bool unreadable = core.IsStatisticsUnreadable(shown);
    std::vector<std::pair<std::string, std::string>> notRead;
    // The columns must be sized before this is called, as headings beyond their number are
    // dropped. Columns past the given number of heads keep an empty heading.
    auto nameColumns = [&](std::size_t heads) {
        if (kind == 0) grid.columns[0] = "Value";
        for (std::size_t i = 0; kind != 0 && i < heads && i < grid.columns.size(); ++i)
            grid.columns[i] = kind == 2 ? "Record " + std::to_string(i + 1) : "Record " + std::to_string(i + 1) + " ";
    };

    for (const CPMMeasurement& slot : list) {
        if (!sameTarget(slot, shown) || slot.item.attr[1] == 0) continue;
        const std::size_t buffer = historyDepth(slot, kind);
        if (kind == 0)
            grid.columns.resize(1);
        else if (buffer > largest) {
            // The width follows the deepest history buffer among the target's slots, not the
            // number of records actually held, so rows may be shorter than the grid is wide.
            largest = buffer;
            grid.columns.resize(largest);
        }
        // Chosen since the last read that got answers: no record the store holds is this read's.
        if (!readableOf(slot, kind) && slot.latestResult == pm::kNotReadYet) {
            // Held back until after the loop: the date and time rows must come first, and they are
            // added only when a slot with records turns up. In a history tab an item without that
            // history gets no row.
            if (kind == 0 || buffer > 0) notRead.emplace_back(slot.item.name, PmValueText(slot, 0, 0, false));
            continue;
        }
        const std::vector<CPMMcData> records = recordsOf(core, slot, kind);
        if (records.empty()) continue;
        // The first slot with records sets the headings and, for a history, adds the date and time
        // rows. They become rows 0 and 1, which the code below relies on when it writes to
        // cells[0] and cells[1].
        if (!columnsSetUp) {
            columnsSetUp = true;
            if (kind == 0) {
                nameColumns(1);
            } else {
                nameColumns(kind == 2 ? records.size() : grid.columns.size());
                std::uint32_t longForm = 0;
                core.GetRecordFormat(slot.unit, longForm);
                grid.rows.push_back(longForm ? "End Date" : "Start Date");
                grid.rows.push_back(longForm ? "End Time" : "Start Time");
                grid.cells.emplace_back(records.size());
                grid.cells.emplace_back(records.size());
            }
        }
        // The times are those of the first records the last read got: records it did not get are an
        // earlier read's, and their times are not shown as this read's.
        if (kind != 0 && !timed && readableOf(slot, kind)) {
            // Kept apart from columnsSetUp because the slot that set up the rows may be one the
            // last read did not get; the times then come from a later slot. That slot may hold
            // more records than the rows have cells, hence the second bound in the loop.
            timed = true;
            for (std::size_t i = 0; i < records.size() && i < grid.cells[0].size(); ++i) {
                grid.cells[0][i] = base::nodeTimeText(records[i].time, "%d-%m-%Y");
                grid.cells[1][i] = base::nodeTimeText(records[i].time, "%H:%M:%S");
            }
        }
        std::vector<std::string> row;
        // Slots the last read missed still get one cell per stored record, but with "Not readable"
        // in place of the old value. Items 1 and 2 are shown as durations on the current tab only;
        // the histories show their plain number.
        for (const CPMMcData& r : records) {
            if (kind == 2)
                row.push_back(slot.history15Valid ? std::to_string(r.value) : "Not readable");
            else if (kind == 3)
                row.push_back(slot.history24Valid ? std::to_string(r.value) : "Not readable");
            else if (unreadable)
                row.push_back("Not readable");
            else if (slot.item.id == 1 || slot.item.id == 2)
                row.push_back(PmStatDurationText(r.value));
            else
                row.push_back(std::to_string(r.value));
        }
        if (readableOf(slot, kind)) {
            if (status.size() < records.size()) status.resize(records.size());
            for (std::size_t i = 0; i < records.size(); ++i) status[i] = records[i].status;
            statusCount = std::max(statusCount, records.size());
        }
        grid.rows.push_back(slot.item.name);
        grid.cells.push_back(std::move(row));
    }
    // No slot had records, so the headings have not been set; without this the held-back rows
    // would stand under blank ones.
    if (!notRead.empty() && !columnsSetUp) nameColumns(kind == 2 ? 1 : grid.columns.size());
    for (auto& [name, text] : notRead) {
        grid.rows.push_back(name);
        grid.cells.push_back({text});
    }
    // The Status row closes both history tabs and stays without cells when the last read got no
    // records for this target.
    if (kind != 0) {
        std::vector<std::string> row;
        for (std::size_t i = 0; i < statusCount; ++i) row.push_back(PmStatusText(status[i]));
        grid.rows.push_back("Status");
        grid.cells.push_back(std::move(row));
    }
    return grid;
}

// The results are indexes into list, ready to be passed to PmStatBuildGrid() as its target; they
// hold only as long as the list keeps its order.
std::vector<std::size_t> PmStatTargets(const std::vector<CPMMeasurement>& list) {
    std::vector<std::size_t> targets;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].wantLatest) continue;
        const bool known = std::any_of(targets.begin(), targets.end(),
                                       [&](std::size_t t) { return sameTarget(list[t], list[i]); });
        if (!known) targets.push_back(i);
    }
    return targets;
}

// ------------------------------------------------------------------------------ selection

std::vector<PmStatTreeUnit> PmStatTree(const std::vector<int>& units, const std::vector<CPMMeasurement>& list) {
    std::vector<PmStatTreeUnit> tree;
    for (int unit : units) {
        PmStatTreeUnit entry{unit, {}};
        for (const CPMMeasurement& s : list)
            if (s.unit == unit && std::find(entry.sbs.begin(), entry.sbs.end(), s.sb) == entry.sbs.end())
                entry.sbs.push_back(s.sb);
        // A unit without slots is left out, so the tree has no branch that offers nothing to
        // check.
        if (!entry.sbs.empty()) tree.push_back(std::move(entry));
    }
    return tree;
}

std::vector<std::pair<int, int>> PmStatSelectedPairs(const std::vector<CPMMeasurement>& list) {
    std::vector<std::pair<int, int>> pairs;
    for (const CPMMeasurement& s : list) {
        const std::pair<int, int> p{s.unit, s.sb};
        if (s.wantLatest && std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
    }
    return pairs;
}

// Changes wantLatest only. CFrmPF::Build() also takes slots with wantLatest2 set, so unchecking an
// SB does not drop those from the form.
void PmStatSetChecked(std::vector<CPMMeasurement>& list, int unit, int sb, bool checked) {
    for (CPMMeasurement& s : list)
        if (s.unit == unit && s.sb == sb) s.wantLatest = checked ? 1 : 0;
}

bool PmStatStoreSelection(CPMCore& core, const std::vector<CPMMeasurement>& list) {
    if (std::none_of(list.begin(), list.end(), [](const CPMMeasurement& s) { return s.wantLatest != 0; }))
        return false;
    // The whole list is stored, unselected slots included, so the catalogue keeps them available
    // for a later selection.
    core.SetCatalog(CPMCore::kStatistics, list);
    return true;
}

// ------------------------------------------------------------------------------ print form

int CFrmPF::AddLine() {
    // Each line is allocated on its own, so a reference from Line() stays valid while further
    // lines are added. The returned index lets a caller fill a line later.
    m_lines.push_back(std::make_unique<CFrmPFLine>());
    return static_cast<int>(m_lines.size()) - 1;
}

long CFrmPF::Clear(int mode) {
    if (mode == 1) m_lines.clear();
    return 0;
}

long CFrmPF::GetLine(int index, CFrmPFLine& line) const {
    if (index < 0 || index >= static_cast<int>(m_lines.size())) return 1;
    for (const CFrmPFLine::Cell& c : m_lines[static_cast<std::size_t>(index)]->Cells()) line.AddCell(c.text, c.place);
    return 0;
}

// Groups the selected slots into blocks, one per unit and SB, in order of first appearance: slots
// of SBs 1, 2, 1 in one unit give a block with the first and third, then one with the second. New
// lines go after those already in the form, so Clear(1) must come between two builds.
long CFrmPF::Build(int mode) {
    if (mode != 1) return 1;
    m_work.clear();
    if (!m_core) return 1;
    std::vector<CPMMeasurement> catalogue;
    m_core->GetCatalog(CPMCore::kStatistics, catalogue);
    for (const CPMMeasurement& s : catalogue) {
        if (!s.wantLatest && !s.wantLatest2) continue;
        m_work.push_back(s);
        // The mark belongs to this build: it is reset on the working copy and never written back
        // to the core's catalogue.
        m_work.back().printed = 0;
    }
    if (m_work.empty()) return 1;
    CPMMeasurement current = m_work.front();
    for (;;) {
        if (AddBlockHeader(current.unit, current.sb) != 0) return 1;
        for (int kind : kKindOfTab) {
            std::vector<Holder> holders;
            for (const CPMMeasurement& s : m_work) {
                // At most 20 items of one block are printed.
                if (s.printed || !sameTarget(s, current) || holders.size() >= 20) continue;
                // A slot the last read did not get is passed on without records, so its older
                // values cannot reach the printout.
                holders.push_back(
                    {s, readableOf(s, kind) ? recordsOf(*m_core, s, kind) : std::vector<CPMMcData>{},
                     readableOf(s, kind)});
            }
            AddRecordBlock(kind, holders);
        }
        // Marks every slot of the target, including those beyond the 20 printed. Otherwise the
        // remainder would open a second block for the same target, and with nothing marked the
        // loop would not end.
        for (CPMMeasurement& s : m_work)
            if (sameTarget(s, current)) s.printed = 1;
        auto next = std::find_if(m_work.begin(), m_work.end(), [](const CPMMeasurement& s) { return !s.printed; });
        if (next == m_work.end()) return 0;
        current = *next;
    }
}

long CFrmPF::AddBlockHeader(int unit, int sb) {
    if (!m_labels) return 1;
    AddLine();
    CPMMeasurement slot;
    slot.unit = unit;
    slot.sb = static_cast<std::uint8_t>(sb);
    std::string unitText, sbText, text;
    // Unit numbers from 1000 up are far units with the hop in the thousands: 2005 belongs to hop
    // 2. If there is no node for that hop, the block is still printed, under a heading without
    // names.
    if (unit < 1000) {
        PmTargetLabels(*m_labels, slot, unitText, sbText);
        text = "Statistics source :" + unitText + " - " + sbText;
    } else if (m_labels->HasNode() && m_labels->HasFarNode(unit / 1000)) {
        PmTargetLabels(*m_labels, slot, unitText, sbText);
        text = "Statistics source - " + unitText + " :" + sbText;
    } else {
        text = "Statistics source - ";
    }
    Line(AddLine()).AddCell(text, 0);
    AddLine();
    return 0;
}

long CFrmPF::AddRecordBlock(int kind, const std::vector<Holder>& holders) {
    const char* title = kind == 0 ? "Current (INF)" : kind == 2 ? "15 minute history" : kind == 3 ? "24 hour history" : nullptr;
    if (!title) return 1;
    Line(AddLine()).AddCell(title, 0);
    const bool history = kind != 0;
    // Current values are those of the read that got them: its time says which, also after a later
    // read that got nothing.
    const bool anyRead = std::any_of(holders.begin(), holders.end(), [](const Holder& h) { return h.readable; });
    if (!history && anyRead && m_core->StatisticsReadTime() > 0)
        Line(AddLine()).AddCell(PmStatReadText(m_core->StatisticsReadTime(), m_core->StatisticsReadSinceFailed()), 0);
    AddLine();
    // An empty block ends after its title; the code below needs at least one holder for front().
    if (holders.empty()) return 0;
    // What the last read did not get is "Not readable", as the window shows it: never a value of an
    // earlier read, nor old records of a history whose read failed.
    std::vector<const Holder*> unreadable;
    // A current value that was not read is always listed, but a history only for an item that
    // keeps one, so items without a history are not reported as unreadable.
    for (const Holder& h : holders)
        if (!h.readable && (!history || (h.slot.item.attr[1] && historyDepth(h.slot, kind) > 0)))
            unreadable.push_back(&h);
    if (!unreadable.empty()) {
        CFrmPFLine& head = Line(AddLine());
        head.AddCell("Counter Name ", 0);
        head.AddCell("Counter Value", kValuePlace);
        for (const Holder* h : unreadable) {
            CFrmPFLine& line = Line(AddLine());
            line.AddCell(h->slot.item.name, 0);
            line.AddCell(PmValueText(h->slot, 0, 0, false), kValuePlace);
        }
        AddLine();
    }
    std::uint32_t longForm = 0;
    // All holders share one unit, since Build() collects them by target, so the first one's format
    // holds for the whole block.
    m_core->GetRecordFormat(holders.front().slot.unit, longForm);
    std::size_t largest = 0;
    for (const Holder& h : holders) largest = std::max(largest, h.records.size());
    // Prints one section per record position. A holder with fewer records drops out of the later
    // sections, and when none was readable there are no sections at all. Current values need one
    // pass at most.
    for (std::size_t i = 0; i < largest; ++i) {
        // The date, time and status lines stand above the counters, but their values are known
        // only once the counters have been gone through. The lines are therefore added first and
        // filled afterwards by index; for current values the indexes stay -1 and are not used.
        int dateLine = -1, timeLine = -1, statusLine = -1;
        if (history) {
            Line(AddLine()).AddCell("Record " + std::to_string(i + 1), 0);
            Line(AddLine()).AddCell("*******************", 0);
            dateLine = AddLine();
            Line(dateLine).AddCell(longForm ? "End date :" : "Start date :", 0);
            timeLine = AddLine();
            Line(timeLine).AddCell(longForm ? "End time :" : "Start time :", 0);
            statusLine = AddLine();
            Line(statusLine).AddCell("Status :", 0);
            AddLine();
        }
        CFrmPFLine& head = Line(AddLine());
        head.AddCell("Counter Name ", 0);
        head.AddCell("Counter Value", kValuePlace);
        std::uint8_t status = 0;
        const CPMMcData* first = nullptr;
        for (const Holder& h : holders) {
            if (i >= h.records.size()) continue;
            CFrmPFLine& line = Line(AddLine());
            line.AddCell(h.slot.item.name, 0);
            line.AddCell(std::to_string(h.records[i].value), kValuePlace);
            // The section has one status line for all its items, so their bits are combined: 1 and
            // 4 print as the text for 5.
            status = static_cast<std::uint8_t>(status | h.records[i].status);
            if (!first) first = &h.records[i];
        }
        if (history) {
            if (first) {
                Line(dateLine).AddCell(base::nodeTimeText(first->time, "%d-%m-%Y"), kValuePlace);
                Line(timeLine).AddCell(base::nodeTimeText(first->time, "%H:%M:%S"), kValuePlace);
            }
            Line(statusLine).AddCell(PmStatusText(status), kValuePlace);
        }
        AddLine();
    }
    return 0;
}

std::string PmStatExportText(const std::string& extension, const std::vector<std::string>& header, CFrmPF& form) {
    const char separator = base::TableExport(extension).separator();
    std::string text;
    for (const std::string& h : header) text += h + "\r\n";
    // When nothing can be built, an empty form adds no lines and the text consists of the headers
    // alone.
    form.Build(1);
    int count = 0;
    form.GetLineCount(count);
    for (int i = 0; i < count; ++i) {
        // GetLine() appends to the line it is given, so each index needs a fresh one; a reused
        // line would repeat the cells of all lines before it.
        CFrmPFLine line;
        form.GetLine(i, line);
        text += line.ExportText(separator);
    }
    // Leaves the form empty, so that the next export does not repeat these lines.
    form.Clear(1);
    return text;
}

// ------------------------------------------------------------------------------ reading

long CPMScProgressActor::ActSend(CQelProgressInfo& progress) {
    // Without a list nothing is asked, and Result() keeps its previous value, 0 at first. The
    // actor does not own the list, which must outlive the read.
    if (!m_list) return 0;
    // A node that left one read unanswered is asked nothing more: the read ends after one wait.
    ovra::StopOnSilenceScope quiet;
    progress.SetActionString("Reading...", CPMCore::kRange);
    progress.SetProgressStatusPolling(true);
    // The whole read is one call, so it is handed the runner's own continue flag and position to
    // work with while it runs.
    const base::Result r =
        m_core.ReadStatistics(*m_list, *progress.GetContinueFlagPtr(), *progress.GetPgPositionPtr());
    progress.SetProgressStatusPolling(false);
    m_result = r;
    return r;
}
