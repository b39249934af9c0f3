// The commissioning report without windows: the report items a node's units call for, the text of
// the report, the counter arithmetic of the bit-error measurement and the writing of the file.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CCfgObject;
class COvraCore;
class CQel;
class CQelFe;
class CQelNe;

namespace tesk::cmr {

constexpr unsigned kBerItem = 1496;      // "BER counter"
constexpr unsigned kRxLevelItem = 1427;  // "RX input level"
constexpr unsigned kBerDefinition = 20392;
constexpr unsigned kRxLevelDefinition = 20292;
// Progress strings: the ten-minute wait's title, the window that follows the reset question, its
// countdown while the node settles its counters and its text while they are reset.
constexpr int kWaitCaption = 1103;
constexpr int kPrepareCaption = 1104;
constexpr int kSettleText = 1105;
constexpr int kResettingText = 1106;

// 55 asterisks, the title, 55 asterisks, an empty line.
std::string SectionHeading(const std::string& title);
// An empty line, the title, 30 hyphens.
std::string GroupHeading(const std::string& title);
// Errors counted between two readings of a 32-bit counter that may have wrapped once.
std::uint32_t CounterDifference(std::uint32_t start, std::uint32_t end);
// "report" -> "report.cmr"; a name that has an extension, even an empty one ("report."), is kept.
void AddDefaultExtension(std::string& path);
// Writes the text byte for byte beside path and renames it over path only when complete; an old file
// survives any failure. False with a description in error.
bool WriteReportFile(const std::string& path, const std::string& text, std::string& error);
// Checks that path can be created, without touching an existing file; false with a description.
bool CanCreateFile(const std::string& path, std::string& error);
// Resets every performance counter of the node through the performance core; its result
// (tesk::AfterCounterReset says it and has the counter windows read again).
long ResetAllCounters(CQel& model, COvraCore* link);
// A unit row of the installation-details list: "slot: type,name" (at most 150 characters).
struct UnitRow {
    std::string text;
    unsigned unit = 0;
};
// The units below a unit, depth first; a unit for which hasSheet is false gets no row, its children
// still do.
std::vector<UnitRow> InstallationUnitRows(CQelNe* ne, unsigned unit,
                                          const std::function<bool(unsigned)>& hasSheet);
// Reads every radio's RX-level alarm reset item and words the outcome per radio; false when the
// node's radios cannot be listed (nothing to say then).
bool ResetRxLevelAlarms(CQelNe* ne, COvraCore* link, std::string& message);
// "Produced: " time text.
std::string ProducedTime(const std::tm& local);
// What the installation-details page's Finish says it wrote: the date, time and installer's name,
// to the network element and to the ticked units; installerKept: a name not read was left as it is.
std::string InstallationWrittenText(const std::string& date, const std::string& time,
                                    const std::string& installer, int units, bool installerKept = false);

}  // namespace tesk::cmr

// One report item.
class CCrptObject;
namespace tesk::cmr {
// The two columns of a measurement's row on the item page.
std::pair<std::string, std::string> MeasurementRow(const CCrptObject& o, CQelNe* ne, unsigned mode);
}  // namespace tesk::cmr

class CCrptObject {
public:
    CCrptObject(CCfgObject* item, unsigned unit, int sb, bool borrowed);
    ~CCrptObject();
    CCrptObject(const CCrptObject&) = delete;
    CCrptObject& operator=(const CCrptObject&) = delete;

    std::string GetItemName() const;
    // The name of the unit with this number in the node; empty when there is none.
    std::string GetGroupTitle(CQelNe* ne) const;

    CCfgObject* item;
    bool borrowed;
    unsigned unit;
    int sb;
    bool selected = false;
};

struct CCrptIdentEntry {
    CQelFe* unit = nullptr;
    unsigned number = 0;
    std::vector<CCfgObject*> items;
};

// The lists the report pages share and the report text they make of them.
class CCrptReportData {
public:
    CQelNe* node = nullptr;
    std::vector<CCrptIdentEntry> identification;
    // The network element's items of the general information (name, site, location, group, user
    // notes), read with the rest; null where the node type has none.
    std::vector<CCfgObject*> general;
    std::vector<std::unique_ptr<CCrptObject>> configuration;
    std::vector<std::unique_ptr<CCrptObject>> measurements;
    std::vector<std::uint32_t> startValues;
    bool measuring = false;
    bool cancelled = false;
    // The closing status scan got the radios' state: only then is an RX level the commissioning one.
    bool statusScanned = false;

    // Walks the node's units depth first and fills the three lists (once).
    void FillLists();
    bool Filled() const { return m_filled; }

    // A new measurement run: start values, the cancelled flag and the scan of an earlier run are dropped.
    void BeginRun();
    // Takes the start value of every selected BER counter and clears its read mark, so that the item
    // read takes the end value.
    void TakeStartValues();

    // Rows whose item the node did not give say "Not read": none is left out or shows a value of the
    // program's own.
    std::string BuildText(const std::tm& produced) const;
    // The names of the report's items the node did not give (those of the selected rows), in report order.
    std::vector<std::string> UnreadItems() const;

private:
    bool m_filled = false;
};
