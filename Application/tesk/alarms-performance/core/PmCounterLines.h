// What the error-counter window shows, prints and exports for its targets, the read behind its
// progress window, and the plan of the counter-reset dialog.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "alarms-performance/core/PmTexts.h"

constexpr int kPmCounterLinesPerPage = 25;

// The count of a target as the list, the printout and the export show it: "Not readable" when the
// node did not give it, the status text for a non-zero status, else the unsigned count.
std::string PmCounterValueText(const CPMMeasurement& slot);

struct PmCounterRow {
    std::string label, name, value;
};
std::vector<PmCounterRow> PmCounterRows(const std::vector<CPMMeasurement>& slots,
                                        const std::function<std::string(const CPMMeasurement&)>& label);

int PmCounterPageCount(std::size_t targets);
// One page as printed: (text, x in twips) cells per line; a label longer than 25 characters puts the
// name and count one line lower.
std::vector<std::vector<std::pair<std::string, int>>> PmCounterPageLines(const std::vector<PmCounterRow>& rows,
                                                                         int page);

std::string PmCounterExportText(const std::string& extension, const std::vector<std::string>& header,
                                const std::vector<PmCounterRow>& rows);

class CPMEcProgressActor : public CQelProgressActor {
public:
    explicit CPMEcProgressActor(CPMCore& core) : m_core(core) {}
    void SetTargets(std::vector<CPMMeasurement>* targets) { m_slots = targets; }
    bool IsSendNeeded() override { return true; }
    bool IsRefreshNeeded() override { return false; }
    long ActSend(CQelProgressInfo& progress) override;

private:
    CPMCore& m_core;
    std::vector<CPMMeasurement>* m_slots = nullptr;
};

// ---- counter reset

constexpr int kPmResetUnitDefinition = 20509;       // "k:8,3,121"
constexpr int kPmResetInterfaceDefinition = 20510;  // "k:8,200,3,%d,121"
// The highest unit number the reset lists: far-end units (1000 and up) are never reset here.
constexpr int kPmResetHighestUnit = 255;

struct PmResetEntry {
    int unit = -1;       // -1: the root
    int interface = -1;  // -1: the whole unit
    std::string text;
    bool selected = false;
    bool interfaceFlag = false;  // a TORM unit and its interfaces
};

// Near units with counters, then those with statistics only, each once, in catalogue order.
std::vector<int> PmResetUnits(const std::vector<CPMMeasurement>& counters, const std::vector<CPMMeasurement>& statistics);

struct PmResetUnitInfo {
    std::string slot, type, name;
};
std::vector<PmResetEntry> PmResetEntries(const std::vector<int>& units,
                                         const std::function<PmResetUnitInfo(int unit)>& info);

struct PmResetCommand {
    int definition;
    int unit;
    int interface;  // -1: none
};
// One reset item per selected entry; the root sends nothing.
std::vector<PmResetCommand> PmResetCommands(const std::vector<PmResetEntry>& entries);

// The equipment-name item of a unit type; 0 when the type has none.
unsigned PmUnitNameItem(const std::string& type);
