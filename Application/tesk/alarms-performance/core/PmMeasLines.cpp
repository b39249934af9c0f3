/*
 * Turns measurement slots into lines of label, name, value and time, and arranges these lines as
 * printed pages, log text or an export file. PmMeasBuildPrintLines makes the lines, and the page,
 * log and export functions only lay them out, so the outputs share the same value texts. A line
 * with a label but no name is a long label whose values stand on the next line; the log joins the
 * two again. The slots are filled beforehand by the core's read, which the progress actor starts.
 */
#include "alarms-performance/core/PmMeasLines.h"

#include <cstdio>

#include "alarms-performance/core/PmResults.h"
#include "base/TableExport.h"
#include "ovra/OvraCore.h"

namespace {

// The format must take exactly one string. Width and precision together pad and cut, so "%-9.9s"
// gives nine characters for any ASCII text; the buffer ends the result at 127.
std::string fitted(const char* format, const std::string& text) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, text.c_str());
    return buffer;
}

// A label longer than the print column stands on its own line; the values follow on the next.
void addLine(std::vector<CMcPrintLine>& lines, const std::string& label, const std::string& name,
             const std::string& value, const std::string& time) {
    // A label of 25 characters still shares its line with the values; one of 26 is split off.
    if (label.size() > kPmMeasLongLabel) {
        lines.push_back({label, "", "", ""});
        lines.push_back({"", name, value, time});
    } else {
        lines.push_back({label, name, value, time});
    }
}

constexpr const char* kNotReadYetText = "Not read";
constexpr std::uint8_t kNoResultsReady = 4;

}  // namespace

std::string PmMeasCurrentText(const CPMMeasurement& slot) {
    return PmValueText(slot, slot.latest.value, slot.latest.status, slot.latestValid != 0);
}

std::string PmMeasHistoryText(const CPMMeasurement& slot, const CPMMcData& record, int kind) {
    // Kind 2 picks the 15-minute flags and any other kind the 24-hour ones, so callers must use
    // the record kinds 2 and 3 here, not the print kinds 1 and 2.
    const bool readable = (kind == 2 ? slot.history15Valid : slot.history24Valid) != 0;
    // A history a cancelled read never asked for is not read, whatever its current value met.
    if (!readable && (kind == 2 ? slot.history15Result : slot.history24Result) == pm::kNotReadYet)
        return kNotReadYetText;
    return PmValueText(slot, record.value, record.status, readable);
}

std::string PmMeasCurrentTime(const CPMMeasurement& slot) {
    // A record with status 4 was read but holds no result, so its time is left out just as for a
    // value that was not read.
    if (!slot.latestValid || slot.latest.status == kNoResultsReady) return {};
    return PmTimeText(slot.latest.time);
}

std::string PmMeasHistoryTime(const CPMMeasurement& slot, const CPMMcData& record, int kind) {
    const bool readable = (kind == 2 ? slot.history15Valid : slot.history24Valid) != 0;
    if (!readable || record.status == kNoResultsReady) return {};
    return PmTimeText(record.time);
}

// Empty when the history is readable or has records, because the record rows below then carry
// their own texts. Otherwise the stored result decides between a history not asked for and one the
// node did not give.
std::string PmMeasHistoryHeadText(const CPMMeasurement& slot, int kind, bool anyRecords) {
    const bool readable = (kind == 2 ? slot.history15Valid : slot.history24Valid) != 0;
    if (readable || anyRecords) return {};
    return (kind == 2 ? slot.history15Result : slot.history24Result) == pm::kNotReadYet ? kNotReadYetText
                                                                                       : PmValueText(slot, 0, 0, false);
}

std::vector<std::string> PmMeasUnreadLines(const std::vector<std::string>& unreadItems) {
    std::vector<std::string> lines;
    for (const std::string& item : unreadItems) lines.push_back("Not read: " + item);
    return lines;
}

bool PmMeasIsSelected(const CPMMeasurement& slot) {
    return slot.wantLatest || slot.wantLatest2 || slot.want15Min || slot.want24h;
}

// The other two flags count only after a failure; without one the line is empty whatever they say.
std::string PmMeasFailedReadLine(bool failed, bool cancelled, bool everRead) {
    if (!failed) return {};
    return std::string("Not read: the last refresh ") + (cancelled ? "was cancelled" : "failed") +
           (everRead ? "; the values listed are from the read before." : "; nothing was read from the node.");
}

void PmMeasAddPrintLines(const CPMMeasurement& slot, int kind, const std::string& label,
                         const PmRecordSource& records, std::vector<CMcPrintLine>& lines) {
    if (kind == 0) {
        addLine(lines, label, PmNameText(slot), PmMeasCurrentText(slot), PmMeasCurrentTime(slot));
        return;
    }
    // Print kinds and record kinds are numbered differently: print kind 1 asks for record kind 2,
    // and print kind 2 for record kind 3.
    const int recordKind = kind == 1 ? 2 : 3;
    std::vector<CPMMcData> history;
    // The source may be unset; the history then stays empty and only its head row is printed.
    if (records) records(slot, recordKind, history);
    addLine(lines, label, PmNameText(slot), PmMeasHistoryHeadText(slot, recordKind, !history.empty()), "");
    const char* prefix = kind == 1 ? "15min record" : "24h record";
    // Record rows leave the label empty because they belong to the head row above, and they count
    // from 1, as in "15min record 1".
    for (std::size_t k = 0; k < history.size(); ++k)
        lines.push_back({"", std::string(prefix) + " " + std::to_string(k + 1),
                         PmMeasHistoryText(slot, history[k], recordKind),
                         PmMeasHistoryTime(slot, history[k], recordKind)});
}

// Each slot gives its current value first, then the 15-minute and the 24-hour history, and each
// part repeats the label. Two wishes for the latest value still make one line.
std::vector<CMcPrintLine> PmMeasBuildPrintLines(const std::vector<CPMMeasurement>& slots, const PmLabelOf& label,
                                                const PmRecordSource& records) {
    std::vector<CMcPrintLine> lines;
    for (const CPMMeasurement& s : slots) {
        if (!PmMeasIsSelected(s)) continue;
        const std::string text = label ? label(s) : std::string();
        if (s.wantLatest || s.wantLatest2) PmMeasAddPrintLines(s, 0, text, records, lines);
        if (s.want15Min) PmMeasAddPrintLines(s, 1, text, records, lines);
        if (s.want24h) PmMeasAddPrintLines(s, 2, text, records, lines);
    }
    return lines;
}

int PmMeasPageCount(std::size_t lines) {
    // Rounds up: 26 lines give (26 + 24) / 25 = 2 pages and 25 lines give 1. No lines give 0,
    // which is raised to 1 so that the titles still print.
    const auto pages = static_cast<int>((lines + kPmMeasLinesPerPage - 1) / kPmMeasLinesPerPage);
    return pages < 1 ? 1 : pages;
}

std::vector<CMcPrintLine> PmMeasPageLines(const std::vector<CMcPrintLine>& lines, int page) {
    std::vector<CMcPrintLine> out{{"Unit", "Name", "Value", "Time"}, {std::string(100, '-'), "", "", ""}};
    // Pages count from 1, so page 2 starts at index 25. A page beyond the last line holds just the
    // titles and the rule.
    const std::size_t first = static_cast<std::size_t>(page - 1) * kPmMeasLinesPerPage;
    for (std::size_t i = first; i < first + kPmMeasLinesPerPage && i < lines.size(); ++i) out.push_back(lines[i]);
    return out;
}

std::vector<std::string> PmMeasLogHeader(const std::string& localTime) {
    return {"", "Measurements logged at : " + localTime, "",
            fitted("%-32.32s", "Unit") + fitted("%-18.18s", "MC Name") + fitted("%-9.9s", "Value") +
                fitted("%-21.21s", "Time"),
            std::string(63, '*')};
}

std::vector<std::string> PmMeasLogLines(const std::vector<CMcPrintLine>& lines) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The label reference was bound before the index moves on, so it still names the long
        // label while the values come from the next line. A label over 32 characters is cut in the
        // log.
        const std::string& label = lines[i].label;
        // A long label and the line of its values make one log line again.
        if (lines[i].name.empty() && !label.empty() && i + 1 < lines.size() && lines[i + 1].label.empty()) ++i;
        const CMcPrintLine& values = lines[i];
        out.push_back(fitted("%-32.32s", label) + fitted("%-18.18s", values.name) + fitted("%-10.10s", values.value) +
                      values.time);
    }
    return out;
}

std::string PmMeasExportText(const std::string& extension, const std::vector<std::string>& header,
                             const std::vector<CMcPrintLine>& lines) {
    const base::TableExport table(extension);
    const bool comma = table.commaSeparated();
    auto line = [&](const std::vector<std::string>& fields) { return table.terminatedRow(fields); };
    std::string out;
    // Header strings are written as plain lines, without the delimiters that the table rows get.
    for (const std::string& h : header) out += h + "\r\n";
    out += line({PmPadded("Unit", 38), PmPadded("Name", 16), PmPadded("Value", 16), "Time"});
    out += line({std::string(100, '-')});
    for (const CMcPrintLine& l : lines) {
        // Comma-separated fields go out at their own length; the other format pads them to fixed
        // widths so that the columns line up.
        if (comma)
            out += line({l.label, l.name, l.value, l.time});
        else
            out += line({PmPadded(l.label, 38), PmPadded(l.name, 16), PmPadded(l.value, 16), l.time});
    }
    return out;
}

// The targets are borrowed and filled in place, so they must outlive the read; without targets the
// node is not asked. The continue flag and the position are passed by reference, so a cancel
// reaches the core, and its progress the window, while the read is running.
long CPMMcProgressActor::ActSend(CQelProgressInfo& progress) {
    if (!m_slots) return 0;
    // A node that left one read unanswered is asked nothing more: the read ends after one wait.
    ovra::StopOnSilenceScope quiet;
    progress.SetProgressStatusPolling(true);
    progress.SetActionString("Reading...", CPMCore::kRange);
    const base::Result r = m_core.ReadMeasurements(*m_slots, *progress.GetContinueFlagPtr(), *progress.GetPgPositionPtr());
    progress.SetProgressStatusPolling(false);
    return r;
}
