// What the measurement window prints, exports and logs: lines made from its slots with the same rows
// and the same value texts as its list, and the node read behind the progress window.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "alarms-performance/core/PmTexts.h"

// One printed, exported or logged line: an empty name marks a long label that stands alone.
struct CMcPrintLine {
    std::string label, name, value, time;
};

constexpr int kPmMeasLinesPerPage = 25;
constexpr std::size_t kPmMeasLongLabel = 25;

// The history records of a slot; kind 2 for 15-minute, 3 for 24-hour.
using PmRecordSource = std::function<void(const CPMMeasurement&, int kind, std::vector<CPMMcData>&)>;
// The combined unit and supervision-block label of a slot.
using PmLabelOf = std::function<std::string(const CPMMeasurement&)>;

// The value text of a slot's current value: the list, the printout, the export and the log all use it,
// so a value the node did not give shows "Not readable" everywhere, and one not asked yet "Not read".
std::string PmMeasCurrentText(const CPMMeasurement& slot);
// A history record's value text, by the slot's readable flag of that history.
std::string PmMeasHistoryText(const CPMMeasurement& slot, const CPMMcData& record, int kind);
// The time beside a value: none for a value not read or a record that holds no result, so no time
// stands beside "Not readable" or "No results ready".
std::string PmMeasCurrentTime(const CPMMeasurement& slot);
std::string PmMeasHistoryTime(const CPMMeasurement& slot, const CPMMcData& record, int kind);
// The value text of a history's own row, above its records: "Not readable" for a history with no
// records to show because the node never gave them, so the row is never left without a word.
std::string PmMeasHistoryHeadText(const CPMMeasurement& slot, int kind, bool anyRecords);

// Kind 0 current value, 1 15-minute history, 2 24-hour history.
void PmMeasAddPrintLines(const CPMMeasurement& slot, int kind, const std::string& label,
                         const PmRecordSource& records, std::vector<CMcPrintLine>& lines);
std::vector<CMcPrintLine> PmMeasBuildPrintLines(const std::vector<CPMMeasurement>& slots, const PmLabelOf& label,
                                                const PmRecordSource& records);
bool PmMeasIsSelected(const CPMMeasurement& slot);
// The line a window, its printout, export and log carry after a read that got nothing: empty when the
// last read did not fail. Without an earlier read nothing is listed; with one, the values are its.
std::string PmMeasFailedReadLine(bool failed, bool cancelled, bool everRead);
// The lines naming what a monitoring pass did not get, with the node's reasons: a pass says nothing on
// its own, so the list, its printout, export and log carry them above the values.
std::vector<std::string> PmMeasUnreadLines(const std::vector<std::string>& unreadItems);

// Pages of a printout: 25 lines each, at least one.
int PmMeasPageCount(std::size_t lines);
// The lines of one page as the print form draws them: column titles, a rule, then the rows.
std::vector<CMcPrintLine> PmMeasPageLines(const std::vector<CMcPrintLine>& lines, int page);

// The log: a header block and one line per print line, a long label joined again with its values.
std::vector<std::string> PmMeasLogHeader(const std::string& localTime);
std::vector<std::string> PmMeasLogLines(const std::vector<CMcPrintLine>& lines);

// The export file: the node's ten header strings, column titles, a rule and the rows. Tab for "txt"
// (any case), otherwise quoted comma-separated fields, every field followed by its delimiter.
std::string PmMeasExportText(const std::string& extension, const std::vector<std::string>& header,
                             const std::vector<CMcPrintLine>& lines);

// The read behind the progress window: the core's measurement read on the worker.
class CPMMcProgressActor : public CQelProgressActor {
public:
    explicit CPMMcProgressActor(CPMCore& core) : m_core(core) {}
    void SetTargets(std::vector<CPMMeasurement>* targets) { m_slots = targets; }
    bool IsSendNeeded() override { return true; }
    bool IsRefreshNeeded() override { return false; }
    long ActSend(CQelProgressInfo& progress) override;

private:
    CPMCore& m_core;
    std::vector<CPMMeasurement>* m_slots = nullptr;
};
