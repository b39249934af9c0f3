// The statistics counters of the selected supervision blocks: the grid of one target, the print form
// that prints and exports them all, the selection tree and the reading actor.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "alarms-performance/core/PmCore.h"
#include "alarms-performance/core/PmTexts.h"
#include "base/PrintFormLine.h"

// "1 Day 02:03:04": days only when there are any, then hours, minutes and seconds.
std::string PmStatDurationText(std::uint32_t seconds);

// "Read <time>" of the read whose current values are held; failedSince: a later read got nothing.
std::string PmStatReadText(std::time_t when, bool failedSince);

constexpr int kPmStatLinesPerPage = 60;
// Pages of a printout of so many lines; an empty printout still has its one page.
int PmStatPageCount(std::size_t lines);

// What the grid of the statistics window shows for one target and tab (0 current, 1 15-minute
// history, 2 24-hour history).
struct PmStatGrid {
    std::vector<std::string> columns;  // top headings, one per column
    std::vector<std::string> rows;     // side headings
    std::vector<std::vector<std::string>> cells;  // per row; a row may hold fewer cells than columns
};
// list: the window's selection list as last read; target: the slot whose unit and SB are shown.
PmStatGrid PmStatBuildGrid(const CPMCore& core, const std::vector<CPMMeasurement>& list, std::size_t target,
                           int tab);

// One entry per selected (unit, SB): the index of its first selected slot, in list order.
std::vector<std::size_t> PmStatTargets(const std::vector<CPMMeasurement>& list);

// The selection tree: every unit of the database that has slots, with its SBs once each in list order.
struct PmStatTreeUnit {
    int unit = 0;
    std::vector<int> sbs;
};
std::vector<PmStatTreeUnit> PmStatTree(const std::vector<int>& units, const std::vector<CPMMeasurement>& list);
// The (unit, SB) pairs that have a selected slot.
std::vector<std::pair<int, int>> PmStatSelectedPairs(const std::vector<CPMMeasurement>& list);
// A checked SB selects every slot of that unit and SB, an unchecked one clears them.
void PmStatSetChecked(std::vector<CPMMeasurement>& list, int unit, int sb, bool checked);
// OK of the selection dialog: false (and the core's catalogue untouched) when nothing is selected.
bool PmStatStoreSelection(CPMCore& core, const std::vector<CPMMeasurement>& list);

// The print form of the statistics window: a block per selected (unit, SB) with its current values
// and both histories.
class CFrmPF {
public:
    static constexpr int kValuePlace = 2200;

    // labels null: there is no node model.
    CFrmPF(const CPMCore* core, PmLabelSource* labels) : m_core(core), m_labels(labels) {}
    virtual ~CFrmPF() = default;

    // Mode 1 builds: 0, or 1 when nothing could be built. Other modes: 1.
    long Build(int mode);
    long Clear(int mode);
    void GetLineCount(int& count) const { count = static_cast<int>(m_lines.size()); }
    // 1 past the last line; else the line's cells are appended to line.
    long GetLine(int index, CFrmPFLine& line) const;
    int AddLine();

private:
    CFrmPFLine& Line(int index) { return *m_lines[static_cast<std::size_t>(index)]; }
    long AddBlockHeader(int unit, int sb);
    struct Holder {
        CPMMeasurement slot;
        std::vector<CPMMcData> records;
        bool readable = true;  // the last read got them
    };
    long AddRecordBlock(int kind, const std::vector<Holder>& holders);

    const CPMCore* m_core;
    PmLabelSource* m_labels;
    std::vector<std::unique_ptr<CFrmPFLine>> m_lines;
    std::vector<CPMMeasurement> m_work;
};

// The statistics export: tab separated for "txt" (any case), else comma separated; the ten header
// texts, each on its line, then the form's lines.
std::string PmStatExportText(const std::string& extension, const std::vector<std::string>& header, CFrmPF& form);

// Reads the statistics of a selection list under the progress runner.
class CPMScProgressActor : public CQelProgressActor {
public:
    explicit CPMScProgressActor(CPMCore& core) : m_core(core) {}
    void SetList(std::vector<CPMMeasurement>* list) { m_list = list; }
    long ActSend(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override { return true; }
    bool IsRefreshNeeded() override { return false; }
    // The read's own result: a Cancel part-way still took what was read before it (pm::kReadInPart).
    long Result() const { return m_result; }

private:
    CPMCore& m_core;
    std::vector<CPMMeasurement>* m_list = nullptr;
    long m_result = 0;
};
