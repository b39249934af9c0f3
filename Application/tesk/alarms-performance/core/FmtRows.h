// Rows of the alarm windows and what the two windows share about them: severity and class texts,
// icons, sorting, the current-alarm merge, the print form, the export file and the log lines.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Result.h"

// What an alarm record says and the names found for it, shared by the store's entries and the rows.
struct FmtAlarmNames {
    std::uint8_t flags = 0;
    std::uint8_t subBlock = 0;
    std::string subBlockName;
    std::uint8_t unit = 0;
    std::string unitName;
    std::uint16_t faultCode = 0;
    std::string faultText;
};

struct CFMTAlarmObjUI : FmtAlarmNames {
    std::uint32_t time = 0;
    std::uint8_t farEnd = 0;
    int hop = 0;
    std::uint8_t textRead = 0;
    std::uint8_t acknowledged = 0;
    std::uint8_t present = 0;
    std::uint8_t unread = 0;  // its unit could not be read at the last refresh: the row is from before
    int index = 0;
    std::uint8_t icon = 0;
    std::string severityText;
    std::string classText;
    std::string troubleshootingText;

    // Sub-block name, ": " and fault text: the Description column.
    std::string Description() const { return subBlockName + ": " + faultText; }
};

namespace fmt {

// Which window a row belongs to.
enum class RowKind { Current = 0, History = 1 };

// Severity and class texts and the icon from the flags (and the acknowledged state).
void SetSeverityTexts(CFMTAlarmObjUI& row, RowKind kind);
int SeverityRank(const CFMTAlarmObjUI& row);
// Severity as exported and printed: history cancellation events get " (C)".
std::string PrintedSeverity(const CFMTAlarmObjUI& row, RowKind kind);
// "%H:%M:%S %d-%m-%Y" of a node time (seconds since 1970 on the node's own clock).
std::string FormatNodeTime(std::uint32_t seconds);

// CFmtASR: row indexes in display order for a sort mode.
std::vector<int> SortRows(const std::vector<CFMTAlarmObjUI>& rows, int mode);
// Sort mode after a click on column 0-4 (history windows keep the mode on Description).
int ColumnClickMode(int mode, int column, RowKind kind);

// The current-alarm merge: rows of the same alarm keep their acknowledgement; vanished rows go;
// new ones are appended. Rows of the units in unread (hop, unit; unit -1 every unit of the hop) were
// not read again: they stay, marked unread. Rows are renumbered.
void MergeCurrentAlarms(std::vector<CFMTAlarmObjUI>& rows, const std::vector<CFMTAlarmObjUI>& read,
                        const std::vector<std::pair<int, int>>& unread = {});

// Print-form line: (text, x in twips) cells.
using PrintLine = std::vector<std::pair<std::string, int>>;
class CFMTPf {
public:
    virtual ~CFMTPf() = default;
    // Fails when there is nothing to print: no rows and no unit left unread.
    base::Result Build(RowKind kind, const std::vector<CFMTAlarmObjUI>* rows);
    void SetOrder(const std::vector<int>& order) { m_order = order; }
    // The units the last read could not read: the form names them and marks their rows.
    void SetNotRead(const std::vector<std::string>& names) { m_notRead = names; }
    // The last read got nothing: the form says so (FailedReadLine).
    void SetReadState(const std::string& line) { m_readState = line; }
    std::size_t GetLineCount() const { return m_lines.size(); }
    base::Result GetLine(std::size_t index, PrintLine& line) const;
    void Clear() {
        m_lines.clear();
        m_order.clear();
        m_notRead.clear();
        m_readState.clear();
    }
    // Lines per page and the page count of the form.
    static constexpr int kLinesPerPage = 60;
    int PageCount() const { return static_cast<int>((m_lines.size() + kLinesPerPage - 1) / kLinesPerPage); }

private:
    std::vector<PrintLine> m_lines;
    std::vector<int> m_order;
    std::vector<std::string> m_notRead;
    std::string m_readState;
};

// The line that names the units the last read could not read; empty when it read them all.
std::string NotReadLine(RowKind kind, const std::vector<std::string>& notRead);
// The line that says the last read got nothing (failed or cancelled), and whether the rows are an
// earlier read's; empty when it did not fail.
std::string FailedReadLine(RowKind kind, bool failed, bool cancelled, bool everRead);
// The Description column as printed, exported and logged: a row from an earlier read says so.
std::string MarkedDescription(const CFMTAlarmObjUI& row);

// The export file's bytes; extension without the dot ("txt" in any case: TAB, unquoted).
std::string ExportText(const std::string& extension, const std::vector<std::string>& header,
                       const std::vector<CFMTAlarmObjUI>& rows, const std::vector<int>& order, RowKind kind,
                       const std::vector<std::string>& notRead = {}, const std::string& readState = {});

// Lines of one logged reading (without the leading empty line the log writer adds); an empty order
// logs the rows as they are.
std::vector<std::string> LogBlock(const std::string& localTime, const std::vector<CFMTAlarmObjUI>& rows,
                                  const std::vector<int>& order, const std::vector<std::string>& notRead = {});

// The alarm help topic of a unit type name and a fault code, in the program's folder; the name is
// kept to [A-Za-z0-9_] so a node's text cannot walk out of the help file.
std::string AlarmHelpTopic(const std::string& programDir, const std::string& typeName, int faultCode);

// Document titles. notRead names the units the read could not read: a title never says "No alarms"
// of a node whose units were not all read.
std::string CurrentAlarmsTitle(std::size_t count, const std::vector<std::string>& notRead = {});
std::string HistoryTitle(std::size_t count, const std::vector<std::string>& notRead = {});

}  // namespace fmt
