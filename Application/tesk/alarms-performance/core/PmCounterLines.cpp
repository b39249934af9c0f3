/*
 * Turns counter slots into rows of label, name and value, then lays those rows out as pages of
 * positioned fields or as export text, so both show the same wording. It also runs the counter
 * read behind a progress display, filling the caller's slots in place. The rest prepares a counter
 * reset: units are gathered from the slots, expanded into entries, and the selected entries become
 * commands.
 */
#include "alarms-performance/core/PmCounterLines.h"

#include <algorithm>

#include "alarms-performance/core/PmResults.h"
#include "base/TableExport.h"
#include "ovra/OvraCore.h"

std::string PmCounterValueText(const CPMMeasurement& slot) {
    // Validity comes first: without it neither status nor value is looked at, and latestResult
    // only separates a slot still waiting for its first read from a failed one.
    if (!slot.latestValid) return slot.latestResult == pm::kNotReadYet ? "Not read" : "Not readable";
    // A nonzero status replaces the number, so a count is shown only when the status is 0.
    if (slot.latest.status != 0) return PmStatusText(slot.latest.status);
    return std::to_string(slot.latest.value);
}

std::vector<PmCounterRow> PmCounterRows(const std::vector<CPMMeasurement>& slots,
                                        const std::function<std::string(const CPMMeasurement&)>& label) {
    std::vector<PmCounterRow> rows;
    rows.reserve(slots.size());
    // One row per slot in the same order, so a row's index is also its slot's; without a label
    // function the label stays empty.
    for (const CPMMeasurement& s : slots) rows.push_back({label ? label(s) : std::string(), PmNameText(s), PmCounterValueText(s)});
    return rows;
}

int PmCounterPageCount(std::size_t targets) {
    // Rounds up: one target more than a full page gives 2 pages. No targets still give 1, a page
    // with headings alone.
    const auto pages = static_cast<int>((targets + kPmCounterLinesPerPage - 1) / kPmCounterLinesPerPage);
    return pages < 1 ? 1 : pages;
}

std::vector<std::vector<std::pair<std::string, int>>> PmCounterPageLines(const std::vector<PmCounterRow>& rows,
                                                                         int page) {
    std::vector<std::vector<std::pair<std::string, int>>> out{{{"Unit", 10}, {"Name", 3300}, {"Count", 5400}},
                                                              {{std::string(78, '-'), 10}}};
    // Pages count from 1. A page past the last gets just the two heading lines.
    const std::size_t first = static_cast<std::size_t>(page - 1) * kPmCounterLinesPerPage;
    for (std::size_t i = first; i < first + kPmCounterLinesPerPage && i < rows.size(); ++i) {
        const PmCounterRow& r = rows[i];
        if (r.name.empty() && r.value.empty()) {
            out.push_back({{r.label, 10}});  // a line of its own: a note, or a target without name or count
        } else if (r.label.size() > 25) {
            // A long label takes its own line, so a page can hold more lines than
            // kPmCounterLinesPerPage, which limits rows.
            out.push_back({{r.label, 10}});
            out.push_back({{r.name, 3300}, {r.value, 5400}});
        } else {
            out.push_back({{r.label, 10}, {r.name, 3300}, {r.value, 5400}});
        }
    }
    return out;
}

std::string PmCounterExportText(const std::string& extension, const std::vector<std::string>& header,
                                const std::vector<PmCounterRow>& rows) {
    const base::TableExport table(extension);
    const bool comma = table.commaSeparated();
    auto line = [&](const std::vector<std::string>& fields) { return table.terminatedRow(fields); };
    std::string out;
    // Header lines bypass the table's row formatting and get their line end here.
    for (const std::string& h : header) out += h + "\r\n";
    out += line({PmPadded("Unit", 23), PmPadded("Name", 17), "Value"});
    out += line({std::string(100, '-')});
    for (const PmCounterRow& r : rows)
        out += comma ? line({r.label, r.name, r.value})
                     : line({PmPadded(r.label, 23), PmPadded(r.name, 17), r.value});
    return out;
}

long CPMEcProgressActor::ActSend(CQelProgressInfo& progress) {
    if (!m_slots) return 0;
    // A node that left one read unanswered is asked nothing more: the read ends after one wait.
    ovra::StopOnSilenceScope quiet;
    progress.SetProgressStatusPolling(true);
    progress.SetActionString("Reading...", CPMCore::kRange);
    const base::Result r = m_core.ReadCounters(*m_slots, *progress.GetContinueFlagPtr(), *progress.GetPgPositionPtr());
    progress.SetProgressStatusPolling(false);
    return r;
}

std::vector<int> PmResetUnits(const std::vector<CPMMeasurement>& counters, const std::vector<CPMMeasurement>& statistics) {
    std::vector<int> units;
    auto take = [&](int unit) {
        // Units out of range are dropped, and repeats keep their first place: counters of units 3,
        // 0, 3 give 3, 0.
        if (unit < 0 || unit > kPmResetHighestUnit) return;
        if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
    };
    for (const CPMMeasurement& s : counters) take(s.unit);
    for (const CPMMeasurement& s : statistics) take(s.unit);
    return units;
}

std::vector<PmResetEntry> PmResetEntries(const std::vector<int>& units,
                                         const std::function<PmResetUnitInfo(int unit)>& info) {
    std::vector<PmResetEntry> entries{{-1, -1, "All units", false, false}};
    for (int unit : units) {
        const PmResetUnitInfo i = info ? info(unit) : PmResetUnitInfo{};
        const bool torm = i.type == "TORM";
        entries.push_back({unit, -1, unit == 0 ? "Network element" : i.slot + ": " + i.type + ", " + i.name, false, torm});
        // A TORM unit adds four interface entries after its own, so a list with just that unit has
        // six entries, "All units" included.
        if (!torm) continue;
        for (auto [number, text] : {std::pair{1, "Ethernet1"}, {2, "Ethernet2"}, {4, "SIO1"}, {5, "SIO2"}})
            entries.push_back({unit, number, text, false, true});
    }
    return entries;
}

std::vector<PmResetCommand> PmResetCommands(const std::vector<PmResetEntry>& entries) {
    std::vector<PmResetCommand> out;
    for (const PmResetEntry& e : entries) {
        // The "All units" entry has unit -1 and yields no command itself; only selected unit and
        // interface entries do.
        if (!e.selected || e.unit < 0) continue;
        // Both tests are needed: a TORM unit's own entry carries the flag but interface -1, and
        // must become a unit command.
        if (e.interfaceFlag && e.interface > 0)
            out.push_back({kPmResetInterfaceDefinition, e.unit, e.interface});
        else
            out.push_back({kPmResetUnitDefinition, e.unit, -1});
    }
    return out;
}

unsigned PmUnitNameItem(const std::string& type) {
    static const std::pair<const char*, unsigned> kItems[] = {
        {"4x2M", 1071},         {"16x2M", 1196},   {"ORVU 19", 1046}, {"TRESK", 1046}, {"ZentriVantor", 1092},
        {"Cordane", 1092},      {"PolviVantor", 1122}, {"TV", 1240},   {"DAV", 1286},   {"AUX", 1453},
        {"TORM", 1453}};
    // The match is exact, including case; an unlisted type gives 0.
    for (const auto& [name, item] : kItems)
        if (type == name) return item;
    return 0;
}
