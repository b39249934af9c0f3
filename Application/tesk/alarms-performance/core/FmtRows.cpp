/*
 * Turns alarm rows into what the user sees: severity texts and icon numbers, sort orders, print
 * lines, exported and logged text, window titles and a help topic path. A fresh read of current
 * alarms is folded into the existing list by MergeCurrentAlarms, which also derives the severity
 * texts of new rows; the output functions then read those stored texts rather than the flags.
 * Sorting leaves the rows in place and returns a vector of row indices, which the print, export
 * and log builders follow. Names of units that could not be read travel beside the rows, so that a
 * partial list is labelled as partial. The functions keep no shared state; only CFMTPf holds its
 * lines between Build and GetLine.
 */
#include "alarms-performance/core/FmtRows.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "alarms-performance/core/FmtResults.h"
#include "base/NodeTime.h"
#include "base/TableExport.h"

namespace fmt {

namespace {

const char* const kStars61 = "*************************************************************";

}  // namespace

// Derives both texts and the icon from the flags, so call it again after a change to flags,
// acknowledged or the row kind. Class letters accumulate over bits 0 to 3, while severity and icon
// come from the lowest set bit alone. A history row with flags 0x06 gets class "BC", severity
// "Major" and icon 2 + 8 = 10.
void SetSeverityTexts(CFMTAlarmObjUI& row, RowKind kind) {
    static const char* const kClass[] = {"A", "B", "C", "W"};
    static const char* const kSeverity[] = {"Critical", "Major", "Minor", "Warning"};
    static const int kIcon[] = {0, 2, 1, 3};
    row.classText.clear();
    row.severityText.clear();
    int base = 0;
    bool first = true;
    for (int bit = 0; bit < 4; ++bit) {
        if (!(row.flags & (1 << bit))) continue;
        row.classText += kClass[bit];
        if (first) {
            row.severityText = kSeverity[bit];
            base = kIcon[bit];
            first = false;
        }
    }
    // Bit 0x10 is a suffix and not a severity of its own: flags 0x12 give "Major Disturbance", and
    // 0x10 alone leaves the text with a leading space and icon base 0.
    if (row.flags & 0x10) row.severityText += " Disturbance";
    int icon = base;
    // The offsets keep the icon ranges apart: 0 to 3 plain, 4 to 7 for an acknowledged current
    // alarm, 8 to 11 for a history row without bit 0x80. The kinds exclude each other, so the
    // offsets never add up.
    if (kind == RowKind::Current && row.acknowledged) icon += 4;
    if (kind == RowKind::History && !(row.flags & 0x80)) icon += 8;
    row.icon = static_cast<std::uint8_t>(icon);
}

// Tests the bits in the same order as SetSeverityTexts, so a row sorts by the severity it
// displays. A row with none of the four bits ranks 0, below a warning.
int SeverityRank(const CFMTAlarmObjUI& row) {
    if (row.flags & 0x01) return 4;
    if (row.flags & 0x02) return 3;
    if (row.flags & 0x04) return 2;
    if (row.flags & 0x08) return 1;
    return 0;
}

// Marks the same history rows that SetSeverityTexts shifts by 8 icons, so that text-only output
// keeps the distinction. It relies on severityText being filled already.
std::string PrintedSeverity(const CFMTAlarmObjUI& row, RowKind kind) {
    if (kind == RowKind::History && !(row.flags & 0x80)) return row.severityText + " (C)";
    return row.severityText;
}

std::string FormatNodeTime(std::uint32_t seconds) {
    return base::nodeTimeText(seconds, "%H:%M:%S %d-%m-%Y");
}

// Returns row indices in display order. The sort is stable, so rows that compare equal keep their
// list order, and a mode without a case, such as 6, returns the list order unchanged.
std::vector<int> SortRows(const std::vector<CFMTAlarmObjUI>& rows, int mode) {
    std::vector<int> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) order[i] = static_cast<int>(i);
    // Also serves as the tie-break in both directions of the severity and location sorts:
    // reversing those keeps the newest row first within a group.
    auto newer = [&](int a, int b) { return rows[a].time > rows[b].time; };
    auto by = [&](auto less) { std::stable_sort(order.begin(), order.end(), less); };
    switch (mode) {
        case 0:
        case 2:
            by([&](int a, int b) {
                const int ra = SeverityRank(rows[a]), rb = SeverityRank(rows[b]);
                return ra != rb ? ra > rb : newer(a, b);
            });
            break;
        case 1:
        case 3:
            by([&](int a, int b) {
                const int ra = SeverityRank(rows[a]), rb = SeverityRank(rows[b]);
                return ra != rb ? ra < rb : newer(a, b);
            });
            break;
        case 4:
            by([&](int a, int b) {
                // Hop and unit run in opposite directions: mode 4 lists hop 0 first but its
                // highest unit number first, and mode 5 reverses both.
                if (rows[a].hop != rows[b].hop) return rows[a].hop < rows[b].hop;
                if (rows[a].unit != rows[b].unit) return rows[a].unit > rows[b].unit;
                return newer(a, b);
            });
            break;
        case 5:
            by([&](int a, int b) {
                if (rows[a].hop != rows[b].hop) return rows[a].hop > rows[b].hop;
                if (rows[a].unit != rows[b].unit) return rows[a].unit < rows[b].unit;
                return newer(a, b);
            });
            break;
        case 7: by(newer); break;
        case 8: by([&](int a, int b) { return rows[a].time < rows[b].time; }); break;
        case 9: by([&](int a, int b) { return rows[a].Description() > rows[b].Description(); }); break;
        case 10: by([&](int a, int b) { return rows[a].Description() < rows[b].Description(); }); break;
        default: break;
    }
    return order;
}

// A click on a new column selects its first mode, and a second click toggles to the other one.
// Columns 0 and 1 sort alike but have separate mode pairs, so going from column 0 in mode 1 to
// column 1 gives mode 2, not a toggle. The history list ignores clicks on column 4.
int ColumnClickMode(int mode, int column, RowKind kind) {
    switch (column) {
        case 0: return mode == 0 ? 1 : 0;
        case 1: return mode == 2 ? 3 : 2;
        case 2: return mode == 7 ? 8 : 7;
        case 3: return mode == 4 ? 5 : 4;
        case 4:
            if (kind == RowKind::History) return mode;
            return mode == 9 ? 10 : 9;
        default: return mode;
    }
}

// Updates the list in place so that a surviving alarm keeps its row and with it the acknowledged
// flag. The unread pairs are hop and unit, where a negative unit covers the whole hop: (2, -1)
// keeps all old rows of hop 2.
void MergeCurrentAlarms(std::vector<CFMTAlarmObjUI>& rows, const std::vector<CFMTAlarmObjUI>& read,
                        const std::vector<std::pair<int, int>>& unread) {
    for (CFMTAlarmObjUI& r : rows) {
        const bool notRead = std::any_of(unread.begin(), unread.end(), [&r](const std::pair<int, int>& u) {
            return u.first == r.hop && (u.second < 0 || u.second == r.unit);
        });
        // An old row starts as gone unless its unit went unanswered; silence from a unit is no
        // proof that its alarm has ended. A match below can still bring the row back.
        r.present = notRead ? 1 : 0;
        r.unread = notRead ? 1 : 0;
        r.textRead = 0;
    }
    // Matching stops at the rows that were there before this read, so rows appended below are not
    // compared with later entries of the same read.
    const std::size_t existing = rows.size();
    for (const CFMTAlarmObjUI& n : read) {
        bool matched = false;
        for (std::size_t i = 0; i < existing; ++i) {
            CFMTAlarmObjUI& r = rows[i];
            // These six fields together identify an alarm. A change in any of them, even just the
            // flags, makes it a new unacknowledged row, and the old row is dropped unless its unit
            // was unread.
            if (r.flags == n.flags && r.faultCode == n.faultCode && r.unit == n.unit && r.subBlock == n.subBlock &&
                r.hop == n.hop && r.time == n.time) {
                r.present = 1;
                r.unread = 0;
                r.subBlockName = n.subBlockName;
                matched = true;
            }
        }
        if (!matched) {
            CFMTAlarmObjUI row = n;
            row.present = 1;
            row.acknowledged = 0;
            SetSeverityTexts(row, RowKind::Current);
            rows.push_back(std::move(row));
        }
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const CFMTAlarmObjUI& r) { return !r.present; }),
               rows.end());
    // Erasing shifts the positions, so the stored indices are renumbered to match the list again.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].index = static_cast<int>(i);
}

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

// The wording differs because the lists do: unread units keep their old rows in the current list,
// whereas the history list lacks their newer events.
std::string NotReadLine(RowKind kind, const std::vector<std::string>& notRead) {
    if (notRead.empty()) return {};
    return "Not read at the last refresh: " + joined(notRead) +
           (kind == RowKind::Current ? ". Their alarms marked (not read) are from an earlier read."
                                     : ". Their events since the read before are not listed.");
}

// Yields an empty string unless the refresh failed. Without an earlier read the kind no longer
// matters: a cancelled first refresh gives "Not read: the last refresh was cancelled; nothing was
// read from the node."
std::string FailedReadLine(RowKind kind, bool failed, bool cancelled, bool everRead) {
    if (!failed) return {};
    return std::string("Not read: the last refresh ") + (cancelled ? "was cancelled" : "failed") +
           (!everRead ? "; nothing was read from the node."
                      : kind == RowKind::Current ? "; the alarms listed are from the read before."
                                                 : "; the events listed are from the read before.");
}

std::string MarkedDescription(const CFMTAlarmObjUI& row) {
    return row.Description() + (row.unread ? " (not read)" : "");
}

// Old lines are dropped before the check, so after a failed Build GetLine has nothing to return.
// An empty list still builds when there are unread units or a read state to report; otherwise it
// fails.
base::Result CFMTPf::Build(RowKind kind, const std::vector<CFMTAlarmObjUI>* rows) {
    m_lines.clear();
    if (!rows || (rows->empty() && m_notRead.empty() && m_readState.empty())) return kFail;
    m_lines.push_back({});
    m_lines.push_back({{kind == RowKind::Current ? "Current alarms" : "Alarm history", 0}});
    if (!m_readState.empty()) m_lines.push_back({{m_readState, 0}});
    if (!m_notRead.empty()) m_lines.push_back({{NotReadLine(kind, m_notRead), 0}});
    m_lines.push_back({});
    m_lines.push_back({});
    // The alarm rows below repeat these four numbers, so change them in both places to keep
    // headings and fields together.
    m_lines.push_back({{"Severity", 0}, {"Time", 1500}, {"Location", 4300}, {"Description", 6000}});
    m_lines.push_back({{kStars61, 0}});
    // Without a set order the rows print in list order.
    std::vector<int> order = m_order;
    if (order.empty())
        for (std::size_t i = 0; i < rows->size(); ++i) order.push_back(static_cast<int>(i));
    for (int i : order) {
        // The order may have been made for a longer list; indices that no longer fit are skipped
        // instead of read out of bounds.
        if (i < 0 || static_cast<std::size_t>(i) >= rows->size()) continue;
        const CFMTAlarmObjUI& r = (*rows)[static_cast<std::size_t>(i)];
        m_lines.push_back({{PrintedSeverity(r, kind), 0},
                           {FormatNodeTime(r.time), 1500},
                           {r.unitName, 4300},
                           {MarkedDescription(r), 6000}});
    }
    return base::kOk;
}

base::Result CFMTPf::GetLine(std::size_t index, PrintLine& line) const {
    if (index >= m_lines.size()) return kBadLine;
    line = m_lines[index];
    return base::kOk;
}

// Header lines are written as they are with CR LF, while everything after them goes through the
// table writer chosen by the extension. Rows come only from the given order: unlike Build and
// LogBlock, an empty order exports no rows.
std::string ExportText(const std::string& extension, const std::vector<std::string>& header,
                       const std::vector<CFMTAlarmObjUI>& rows, const std::vector<int>& order, RowKind kind,
                       const std::vector<std::string>& notRead, const std::string& readState) {
    const base::TableExport table(extension);
    auto line = [&](const std::vector<std::string>& fields) { return table.terminatedRow(fields); };
    std::string out;
    for (const std::string& h : header) out += h + "\r\n";
    if (!readState.empty()) out += line({readState});
    if (!notRead.empty()) out += line({NotReadLine(kind, notRead)});
    out += line({"Severity", "Time", "Location", "Description"});
    out += line({kStars61});
    for (int i : order) {
        if (i < 0 || static_cast<std::size_t>(i) >= rows.size()) continue;
        const CFMTAlarmObjUI& r = rows[static_cast<std::size_t>(i)];
        out += line({PrintedSeverity(r, kind), FormatNodeTime(r.time), r.unitName, MarkedDescription(r)});
    }
    return out;
}

namespace {

// Formats such as "%-10.10s" both pad and cut, giving a fixed width: "Critical Disturbance"
// becomes "Critical D". The buffer limits a field to 63 characters, so a wider column needs a
// larger one.
std::string padded(const char* format, const std::string& text) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, text.c_str());
    return buf;
}

}  // namespace

// Returns one log entry as separate lines, starting with a blank one. The widths in the heading
// and in the rows must stay equal for the columns to align; the description comes last and is not
// cut.
std::vector<std::string> LogBlock(const std::string& localTime, const std::vector<CFMTAlarmObjUI>& rows,
                                  const std::vector<int>& order, const std::vector<std::string>& notRead) {
    std::vector<std::string> lines{"", "Current alarms logged at:" + localTime};
    if (!notRead.empty()) lines.push_back(NotReadLine(RowKind::Current, notRead));
    for (const std::string& l : {std::string(), padded("%-10.10s", "Severity") + padded("%-7.7s", "Class") +
                                                   padded("%-22.22s", "Time") + padded("%-15.15s", "Location") +
                                                   "Description",
                                 std::string("*****************************************************************")})
        lines.push_back(l);
    std::vector<int> all;
    if (order.empty())
        for (std::size_t i = 0; i < rows.size(); ++i) all.push_back(static_cast<int>(i));
    for (int i : order.empty() ? all : order) {
        if (i < 0 || static_cast<std::size_t>(i) >= rows.size()) continue;
        const CFMTAlarmObjUI& r = rows[static_cast<std::size_t>(i)];
        lines.push_back(padded("%-10.10s", r.severityText) + padded("%-7.7s", r.classText) +
                        padded("%-22.22s", FormatNodeTime(r.time)) + padded("%-15.15s", r.unitName) +
                        MarkedDescription(r));
    }
    return lines;
}

// Characters other than ASCII letters, digits and underscore become underscores, so type "E1-4"
// with fault code 12 in "/opt/x" gives "/opt/x/AlarmHelp.chm::/E1_4/12.htm". An empty directory
// leaves the path relative.
std::string AlarmHelpTopic(const std::string& programDir, const std::string& typeName, int faultCode) {
    std::string name;
    for (char c : typeName) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        name += ok ? c : '_';
    }
    // Compared after the replacement and with exact case, so only a type whose cleaned name is
    // exactly "AUX" gets the suffix.
    if (name == "AUX") name += "_PIU";
    std::string dir = programDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + "AlarmHelp.chm::/" + name + "/" + std::to_string(faultCode) + ".htm";
}

// "No alarms" appears only when no unit is left unread; with zero rows and unread units the title
// names those units instead. Two alarms and one unread unit X give "Current Alarms - 2 alarms -
// not read: X".
std::string CurrentAlarmsTitle(std::size_t count, const std::vector<std::string>& notRead) {
    const std::string unread = notRead.empty() ? "" : "not read: " + joined(notRead);
    if (count == 0) return "Current Alarms - " + (unread.empty() ? std::string("No alarms") : unread);
    return "Current Alarms - " + std::to_string(count) + (count == 1 ? " alarm" : " alarms") +
           (unread.empty() ? "" : " - " + unread);
}

// Follows the same rule as CurrentAlarmsTitle: an empty history with unread units is not announced
// as having no events.
std::string HistoryTitle(std::size_t count, const std::vector<std::string>& notRead) {
    const std::string unread = notRead.empty() ? "" : "not read: " + joined(notRead);
    if (count == 0) return "Alarm History - " + (unread.empty() ? std::string("No alarm events") : unread);
    return "Alarm History - " + std::to_string(count) + (count == 1 ? " alarm event" : " alarm events") +
           (unread.empty() ? "" : " - " + unread);
}

}  // namespace fmt
