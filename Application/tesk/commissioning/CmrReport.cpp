/*
 * Builds the commissioning report of a node as plain text, and carries out a few node-wide jobs
 * beside it: counter and alarm resets, and the rows of the installation sheets. A Catalogue walks
 * the unit tree once and fills the lists of CCrptReportData, whose order is the order of the
 * printed report. In a run, BeginRun drops the old start values, TakeStartValues notes the
 * counters, and BuildText later subtracts those notes from the values then held. BuildText and
 * UnreadItems share one test of what counts as read.
 */
#include "commissioning/CmrReport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "base/DateTimeText.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "NodeModel/VersionDB.h"
#include "alarms-performance/core/FmtResults.h"
#include "alarms-performance/core/PmCore.h"
#include "alarms-performance/core/PmQelModel.h"
#include "alarms-performance/core/PmResults.h"
#include "base/AtomicFile.h"
#include "cross-connections/core/AuxPppLogic.h"
#include "families/FamilyNe.h"
#include "shell/ops/OpsStrings.h"
#include "units/RadioStatusIF.h"

namespace tesk::cmr {

namespace {
// Headings end their lines with CR LF, as do the lines BuildText adds, whatever the platform.
const char* const kEol = "\r\n";
}

std::string SectionHeading(const std::string& title) {
    const std::string stars(55, '*');
    return stars + kEol + title + kEol + stars + kEol + kEol;
}

std::string GroupHeading(const std::string& title) {
    return std::string(kEol) + title + kEol + std::string(30, '-') + kEol;
}

// A counter that starts at 4294967290 and ends at 5 gives 11. A second wrap between the two
// readings could not be told from the first.
std::uint32_t CounterDifference(std::uint32_t start, std::uint32_t end) {
    // Unsigned arithmetic is modulo 2^32: one wrap of the counter still gives the count.
    return end - start;
}

// The search for a dot begins after the last slash, so a dot in a folder name does not count:
// "/a.b/site" becomes "/a.b/site.cmr", while "/a.b/site.txt" stays as it is.
void AddDefaultExtension(std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', name) == std::string::npos) path += ".cmr";
}

bool WriteReportFile(const std::string& path, const std::string& text, std::string& error) {
    return base::AtomicFile::writeWhole(path, text, error);
}

// Tries the path by opening it as a write would and then abandoning the attempt, with no text
// written. The error text is taken from errno at once, before another call can change it.
bool CanCreateFile(const std::string& path, std::string& error) {
    base::AtomicFile probe;
    if (!probe.open(path)) {
        error = std::strerror(errno);
        return false;
    }
    probe.abandon();
    return true;
}

namespace {
// The surroundings CPMCore needs for a reset outside the performance views: a model and a link
// wrapped around the caller's objects, and no timers. It keeps the adapters by value, so the
// pointers it hands out are good only while it lives.
class ResetEnv : public PmCoreEnv {
public:
    ResetEnv(CQel& model, COvraCore* link) : m_model(model), m_link(link) {}
    PmNodeModel* Model() override { return &m_model; }
    FmtLink* Link() override { return &m_link; }
    FmtTimers* Timers() override { return nullptr; }

private:
    CQelPmModel m_model;
    COvraFmtLink m_link;
};
}  // namespace

long ResetAllCounters(CQel& model, COvraCore* link) {
    // The environment is declared before the core built on it, so it is destroyed after it.
    ResetEnv env(model, link);
    CPMCore core(env);
    return core.ResetAllCounters();
}

// Lists the units below the given one that have a sheet, each parent ahead of its own children.
// The starting unit itself gets no row, and a missing node or unknown unit gives an empty list.
std::vector<UnitRow> InstallationUnitRows(CQelNe* ne, unsigned unit,
                                          const std::function<bool(unsigned)>& hasSheet) {
    std::vector<UnitRow> rows;
    if (!ne || !ne->FindFe(unit)) return rows;
    // A named std::function, because the lambda has to call itself. A unit whose child count
    // cannot be got ends only its own branch.
    std::function<void(unsigned)> walk = [&](unsigned parent) {
        unsigned count = 0;
        if (ne->GetChildFeCount(parent, count) < 0) return;
        for (unsigned i = 0; i < count; ++i) {
            unsigned child = 0;
            if (ne->GetChildFeNumber(parent, i, child) < 0) continue;
            if (hasSheet(child)) {
                std::string slot, type, name;
                ne->GetFeSlotname(child, slot);
                ne->GetFeType(child, type);
                ne->GetFeName(child, name);
                // The text shown is cut to 150 characters; the unit number beside it is what
                // identifies the row.
                rows.push_back({(slot + ": " + type + "," + name).substr(0, 150), child});
            }
            // The walk goes down even when the child has no sheet, since units beneath it may have
            // one.
            walk(child);
        }
    };
    walk(unit);
    return rows;
}

// With 0 units only the network element is named, with 1 the singular is used. installerKept wins
// over the installer argument, which is then not shown.
std::string InstallationWrittenText(const std::string& date, const std::string& time,
                                    const std::string& installer, int units, bool installerKept) {
    std::string text = "Installation details written to the network element";
    if (units == 1) text += " and 1 unit";
    if (units > 1) text += " and " + std::to_string(units) + " units";
    text += ": date " + date + ", time " + time;
    if (installerKept) return text + "; the installer's name, not read, left as it is.";
    text += installer.empty() ? ", no installer's name." : ", installer " + installer + ".";
    return text;
}

// Returns false, with message untouched, when there is no link, the node is not of the family type
// or its radios cannot be listed. True means only that message was filled: single radios may still
// have failed, so the text has to be shown.
bool ResetRxLevelAlarms(CQelNe* ne, COvraCore* link, std::string& message) {
    auto* family = dynamic_cast<CQelFamilyNe*>(ne);
    std::vector<CQelFe*> radios;
    if (!family || !link || family->GetRadios(radios) < 0) return false;
    const CVersionDB db;
    std::string lines;
    // These flags choose the headline once all radios are done. One failure outweighs any number
    // of unconfirmed resets, and an unconfirmed one outweighs the successes.
    bool failed = false;
    bool unconfirmed = false;
    bool asked = false;
    std::vector<char> buffer(4096);
    for (CQelFe* radio : radios) {
        std::string slot, type, name;
        radio->GetFeSlotname(slot);
        radio->GetFeType(type);
        radio->GetFeName(name);
        std::string result;
        const int kind = radio->IsA();
        // Kinds 2 and 3 are checked against compatibility list 73, kind 4 against list 76; a radio
        // of another kind is reported as not supported.
        const bool supported = ((kind == 2 || kind == 3) && db.GetCompatibilityStatus(73, radio)) ||
                               (kind == 4 && db.GetCompatibilityStatus(76, radio));
        if (!supported) {
            result = "Reset not supported";
        } else {
            asked = true;
            CCfgInt item(20552, radio);
            // The reset is made by reading this item, and the value that comes back tells whether
            // the alarm is still active. Reading it is therefore not free of effect on the node.
            const long r = item.ReadFromNode(link, buffer.data(), static_cast<int>(buffer.size()), radio->GetFeNumber());
            // Tested ahead of r < 0, so that an unanswered reset is not reported as one the node
            // refused, whatever the sign of its code.
            if (QelIsUnconfirmedWrite(r)) {
                // The reset went out and its answer never came: the unit may have taken it.
                result = "No answer: the alarm may have been reset or not";
                unconfirmed = true;
            } else if (r < 0) {
                std::string error;
                item.GetErrorText(error);
                result = "Command failed, Fenk error is: " + error;
                failed = true;
            } else {
                result = item.GetValue() != 0 ? "Alarm still active" : "Alarm reset";
            }
        }
        lines += "\n" + slot + ": " + type + "," + name + " - " + result;
    }
    // A radio the node refused had no reset, one it left unanswered may have had it, and with no
    // radio that has the reset none was made: none of these is called completed.
    message = std::string(!asked        ? "Rx-level alarm reset was not done: no radio of the node supports it.\n"
                          : failed      ? "Rx-level alarm reset was not completed:\n"
                          : unconfirmed ? "Rx-level alarm reset was not confirmed:\n"
                                        : "Rx-level alarm reset was completed:\n") +
              lines;
    return true;
}

std::string ProducedTime(const std::tm& local) {
    return base::dateTimeText(local);
}

}  // namespace tesk::cmr

using namespace tesk::cmr;

// ---- report objects ------------------------------------------------------------------------------

CCrptObject::CCrptObject(CCfgObject* item_, unsigned unit_, int sb_, bool borrowed_)
    : item(item_), borrowed(borrowed_), unit(unit_), sb(sb_) {}

// Configuration objects borrow items found in the node, so deleting those here would leave the
// node with dangling pointers. Measurement objects own the items created for them and must free
// them.
CCrptObject::~CCrptObject() {
    if (!borrowed) delete item;
}

std::string CCrptObject::GetItemName() const {
    std::string name;
    if (item) item->GetNameString(name);
    return name;
}

// Gives an empty title without a node or when the unit is not found. BuildText compares these
// titles to decide where a new group heading starts.
std::string CCrptObject::GetGroupTitle(CQelNe* ne) const {
    std::string title;
    if (CQelFe* fe = ne ? ne->FindFe(unit) : nullptr) fe->GetVgName(title);
    return title;
}

// Gives the name and the place of one measurement. A supervision block of -1 means it belongs to
// the whole unit, so no hop is added; on unit 0 in a mode other than 0 the hop is the protected
// one, otherwise it goes by its number, as in ":Tarvex 2".
std::pair<std::string, std::string> tesk::cmr::MeasurementRow(const CCrptObject& o, CQelNe* ne,
                                                              unsigned mode) {
    std::string name = o.GetItemName();
    if (o.item && o.item->GetGUID() == kBerItem) name += " (10 minutes)";
    std::string where = o.GetGroupTitle(ne);
    if (o.sb != -1) {
        if (o.unit == 0 && mode != 0)
            where += ":Protected hop";
        else
            where += ":Tarvex " + std::to_string(o.sb);
    }
    return {name, where};
}

// ---- the catalogue -------------------------------------------------------------------------------

namespace {

// Turns the -1 used here for "no supervision block" into the marker the item lookup expects.
unsigned Param(int v) {
    return v < 0 ? CFG_NO_PARAM : static_cast<unsigned>(v);
}

// Decides, by node type, unit kind, compatibility and operating mode, which items the report
// holds. It appends to the lists of the report data it refers to, so each instance should walk the
// tree just once. The mode stays 0 if the node cannot tell it.
class Catalogue {
public:
    explicit Catalogue(CCrptReportData& data) : d(data) {
        unsigned m = 0;
        if (d.node && d.node->QueryOperatingMode(m) >= 0) mode = m;
    }

    // Called with 0 it first adds the node's own items, then those of each child, going down as
    // far as there are children. The node part runs only once, because the recursion is never
    // entered with 0.
    void Tree(unsigned number) {
        CQelNe* ne = d.node;
        if (!ne) return;
        if (number == 0) {
            std::string type;
            ne->GetNodeType(type);
            if (type == "Vantor 19")
                PeltaNode(ne);
            else if (type == "Vantor TRESK")
                TreskNode(ne);
        }
        unsigned count = 0;
        if (ne->GetChildFeCount(number, count) < 0) return;
        for (unsigned i = 0; i < count; ++i) {
            unsigned child = 0;
            // Number 0 is the node itself: following it as a child would start the whole walk
            // again and never end.
            if (ne->GetChildFeNumber(number, i, child) < 0 || child == 0) continue;
            Unit(child);
            unsigned grandChildren = 0;
            if (ne->GetChildFeCount(child, grandChildren) >= 0 && grandChildren > 0) Tree(child);
        }
    }

private:
    bool Cap(unsigned list, CQelFe* fe) const { return m_db.GetCompatibilityStatus(list, fe); }

    // Items the unit does not have are passed over, but the entry is added even if none was found,
    // so the unit still gets its line in the HW/SW section.
    void Ident(CQelFe* fe, std::initializer_list<unsigned> ids, bool macAddress = false) {
        CCrptIdentEntry e;
        e.unit = fe;
        e.number = fe->GetFeNumber();
        auto add = [&](unsigned id) {
            if (CCfgObject* item = fe->SeekCfgObject(id, CFG_NO_PARAM, CFG_NO_PARAM)) e.items.push_back(item);
        };
        for (unsigned id : ids) add(id);
        if (macAddress) add(1497);
        d.identification.push_back(std::move(e));
    }
    // An item the node does not have adds nothing to the list. One that is found stays the
    // property of the node, hence the borrowed flag.
    void Cfg(CQelFe* fe, unsigned id, int sb = -1) {
        if (CCfgObject* item = d.node->SeekCfgObject(fe->GetFeNumber(), id, Param(sb), CFG_NO_PARAM))
            d.configuration.push_back(std::make_unique<CCrptObject>(item, fe->GetFeNumber(), sb, true));
    }
    void Cfg(CQelFe* fe, std::initializer_list<unsigned> ids, int sb = -1) {
        for (unsigned id : ids) Cfg(fe, id, sb);
    }
    // Both ends are included: 1054 to 1057 adds four items.
    void CfgRange(CQelFe* fe, unsigned first, unsigned last) {
        for (unsigned id = first; id <= last; ++id) Cfg(fe, id);
    }
    // Adds the measurement attributes of each supervision block. They are a stretch of the block's
    // item list, from first over count entries, and the loop also stops at the list's end in case
    // the stretch reaches beyond it.
    void SbAttrs(CQelFe* fe) {
        for (CQelSb* sb : fe->GetSbList()) {
            const int first = sb->GetFirstMeasurementAttrIndex();
            const int count = sb->GetCountOfMeasurementAttrs();
            if (first < 0 || count == 0) continue;
            auto& items = sb->GetCfgListPtr();
            for (int i = first; i < first + count && i < static_cast<int>(items.size()); ++i)
                if (items[static_cast<std::size_t>(i)])
                    Cfg(fe, items[static_cast<std::size_t>(i)]->GetGUID(),
                        static_cast<int>(sb->GetSbNumber()));
        }
    }
    // The counter item is created for the report rather than taken from the node, so the object
    // owns it. The bus is kept as its supervision block number.
    void Ber(CQelFe* fe, int bus) {
        d.measurements.push_back(
            std::make_unique<CCrptObject>(new CCfgUInt(kBerDefinition, fe), fe->GetFeNumber(), bus, false));
    }
    // Also an owned item, but with no supervision block, since the level belongs to the radio as a
    // whole.
    void RxLevel(CQelFe* fe) {
        d.measurements.push_back(std::make_unique<CCrptObject>(new CCfgString(kRxLevelDefinition, fe),
                                                               fe->GetFeNumber(), -1, false));
    }
    void Protection(CQelFe* fe) { Cfg(fe, {1042, 1043, 1044}, 72); }
    void Ais(CQelFe* fe, int bus) { Cfg(fe, {1486, 1487, 1488}, bus); }

    void PeltaNode(CQelFe* ne) {
        Ident(ne, {1010, 1008, 1009});
        Protection(ne);
        if (Cap(55, ne)) Cfg(ne, {1536, 1537});
        Cfg(ne, {1022, 1017, 1018, 1019, 1252, 1253, 1254, 1031, 1030});
        if (Cap(11, ne)) Cfg(ne, {1305, 1306, 1307});
        if (Cap(52, ne))
            Cfg(ne, {1500, 1501, 1512, 1503, 1504, 1505, 1506, 1507, 1508, 1509, 1510,
                     1511, 1513, 1514, 1517, 1515, 1522, 1524, 1532, 1525, 1526, 1527});
        if (Cap(53, ne)) Cfg(ne, {1521, 1549, 1541, 1542, 1548, 1550});
        // In modes 1 and 2 bus 1 is handled at the node, in the other modes at the indoor unit.
        // The error-ratio counter follows the same split at the end of this method and in Unit.
        if (Cap(25, ne) && (mode == 1 || mode == 2)) Ais(ne, 1);
        SbAttrs(ne);
        if (mode == 1 || mode == 2) Ber(ne, 1);
    }
    void TreskNode(CQelFe* ne) {
        Ident(ne, {1010, 1008, 1009});
        Protection(ne);
        if (Cap(4, ne)) {
            Cfg(ne, {1017, 1018, 1022, 1428, 1430, 1429});
            // List 14 is looked at only when list 4 applies, so these three items never appear
            // without the six above.
            if (Cap(14, ne)) Cfg(ne, {1447, 1448, 1449});
        }
        if (Cap(38, ne) && mode == 1) Ais(ne, 1);
        SbAttrs(ne);
        if (mode == 1) Ber(ne, 1);
    }

    // Adds the items of one unit by its kind. A kind not listed adds nothing, yet Tree still
    // visits its children.
    void Unit(unsigned number) {
        CQelFe* fe = d.node->FindFe(number);
        if (!fe) return;
        switch (fe->IsA()) {
            case 1:  // indoor unit "ORVU 19"
                Ident(fe, {1051, 1049, 1050, 1052, 1053}, Cap(50, fe));
                CfgRange(fe, 1054, 1057);
                for (int bus : {1, 2}) {
                    Cfg(fe, {1229, 1230, 1279}, bus);
                    if (Cap(25, fe) && mode != 1) Ais(fe, bus);
                }
                SbAttrs(fe);
                // Completes what PeltaNode adds: mode 0 puts the counters of buses 1 and 2 here,
                // mode 2 only that of bus 2 because bus 1 is at the node, and mode 1 none.
                if (mode == 0) Ber(fe, 1);
                if (mode != 1) Ber(fe, 2);
                break;
            case 11:  // indoor unit "TRESK"
                Ident(fe, {1051, 1049, 1050, 1052, 1053});
                CfgRange(fe, 1054, 1057);
                for (int bus : {1, 2, 3}) {
                    Cfg(fe, {1229, 1230}, bus);
                    // Bus 3 has only the two items above; item 1279 and the AIS items are for
                    // buses 1 and 2.
                    if (bus == 3) continue;
                    Cfg(fe, 1279, bus);
                    if (Cap(38, fe) && mode != 1) Ais(fe, bus);
                }
                SbAttrs(fe);
                if (mode == 0) {
                    Ber(fe, 1);
                    Ber(fe, 2);
                }
                break;
            case 2:
            case 3:  // first radio family
                Ident(fe, {1097, 1095, 1096, 1098, 1099});
                Cfg(fe, {1100, 1101, 1102, 1103, 1105, 1107, 1108, 1109, 1104, 1110});
                if (Cap(54, fe)) Cfg(fe, 1534);
                if (Cap(60, fe)) Cfg(fe, 1564);
                SbAttrs(fe);
                RxLevel(fe);
                break;
            case 4:  // second radio family
                Ident(fe, {1127, 1125, 1126, 1128, 1129});
                Cfg(fe, {1130, 1131, 1132, 1133, 1136, 1137, 1138, 1139, 1141});
                if (Cap(59, fe)) Cfg(fe, 1551);
                SbAttrs(fe);
                RxLevel(fe);
                break;
            case 5:  // "4x2M"
                Ident(fe, {1076, 1074, 1075});
                CfgRange(fe, 1079, 1082);
                break;
            case 6:  // "16x2M"
                Ident(fe, {1201, 1199, 1200});
                CfgRange(fe, 1204, 1207);
                break;
            case 7: {  // plug-in unit "TV"
                Ident(fe, {1243, 1241, 1242});
                CfgRange(fe, 1246, 1249);
                // Bus 4 is reported in mode 1 only, and the counters below keep to the same rule.
                std::vector<int> buses{3};
                if (mode == 1) buses.push_back(4);
                for (int bus : buses) {
                    Cfg(fe, {1229, 1230, 1279}, bus);
                    if (Cap(25, fe)) Ais(fe, bus);
                }
                SbAttrs(fe);
                Ber(fe, 3);
                if (mode == 1) Ber(fe, 4);
                break;
            }
            case 8:  // "DAV"
                Ident(fe, {1291, 1289, 1290});
                CfgRange(fe, 1294, 1297);
                break;
            case 9:  // "AUX"
                Ident(fe, {1458, 1456, 1457});
                CfgRange(fe, 1461, 1464);
                break;
            case 10:  // "TORM"
                Ident(fe, {1458, 1456, 1457, 1052, 1053});
                CfgRange(fe, 1461, 1464);
                for (int sb : {1, 2}) Cfg(fe, {1561, 1554, 1570, 1568, 1556}, sb);
                Cfg(fe, {1555, 1562, 1563}, 3);
                for (int sb : {4, 5}) Cfg(fe, {1557, 1558, 1572, 1487, 1488}, sb);
                break;
            default:
                break;
        }
    }

    CCrptReportData& d;
    CVersionDB m_db;
    unsigned mode = 0;
};

// The HW/SW label of an identification item, by its name; null for names the report leaves out.
const char* IdentLabel(const std::string& name) {
    static const struct {
        const char* name;
        const char* label;
    } kLabels[] = {{"Serial number", "Serial number: "},
                   {"Product code", "HW Product code: "},
                   {"Product version", "HW Product version: "},
                   {"Software product code", "SW product code: "},
                   {"Software product version", "SW product version: "},
                   {"Ethernet MAC address", "MAC address: "}};
    for (const auto& l : kLabels)
        if (name == l.name) return l.label;
    return nullptr;
}

constexpr char kNotRead[] = "Not read";

// What the report prints as a value: only what the node gave, at its latest read.
bool HasNodeValue(const CCfgObject* item) {
    // A null item counts as having no value. The tests are all needed: an item may have been read
    // and still hold an unknown value or one that is out of date.
    return item && item->IsReadAlready() && !item->IsValueUnknown() && !item->HoldsStaleNodeValue();
}

// Gives the block's name and a colon to put before an item's name, or nothing when the object has
// no block or its name cannot be got.
std::string SbPrefix(CQelNe* ne, const CCrptObject& o) {
    std::string name;
    CQelFe* fe = ne ? ne->FindFe(o.unit) : nullptr;
    CQelSb* sb = fe && o.sb >= 0 ? fe->FindSb(static_cast<unsigned>(o.sb)) : nullptr;
    if (sb && sb->GetSbName(name) >= 0) return name + ":";
    return {};
}

// The node keeps its external management ports as one choice of three switches: with the switch of
// ports 1 and 2 on, those of port 1 alone and port 2 alone stay off although both ports are on. A
// port's line then says what the port is: the value of the switch that has it on.
constexpr unsigned kBothPortsSwitch = 1252;
constexpr unsigned kPortSwitches[] = {1253, 1254};
constexpr int kSwitchOn = 1;  // the switches' node values: 1 On, 2 Off

const CCrptObject* BothPortsOn(const std::vector<std::unique_ptr<CCrptObject>>& configuration,
                               const CCrptObject& port) {
    // An object without an item gets id 0, which is not among the port switches, so it leaves at
    // the test below.
    const unsigned id = port.item ? port.item->GetGUID() : 0;
    if (std::find(std::begin(kPortSwitches), std::end(kPortSwitches), id) == std::end(kPortSwitches))
        return nullptr;
    for (const auto& o : configuration) {
        // The shared switch must belong to the same unit as the port. The first one found settles
        // the matter: if it was not read or is not on, the port keeps its own value.
        if (!o->item || o->item->GetGUID() != kBothPortsSwitch || o->unit != port.unit) continue;
        auto* both = dynamic_cast<CCfgList*>(o->item);
        return both && both->IsReadAlready() && both->GetFenkAttr() == kSwitchOn ? o.get() : nullptr;
    }
    return nullptr;
}

// The PPP interfaces' time-slot items: the node's "no slot" value reads as a number.
constexpr unsigned kTsaItems[] = {1505, 1508, 1511};
constexpr unsigned kProtectionEquipment = 1042, kProtectionMethod = 1043;

// A configuration value in the words the node means: an unset time slot, the method of a node
// without protection.
std::string ReportValueText(const std::vector<std::unique_ptr<CCrptObject>>& configuration, const CCrptObject& o,
                            const std::string& printed) {
    // Works on the text already printed, so anything that is not one of the special cases below
    // comes back unchanged.
    const unsigned id = o.item ? o.item->GetGUID() : 0;
    if (std::find(std::begin(kTsaItems), std::end(kTsaItems), id) != std::end(kTsaItems) &&
        auxppp::ParseTsaText(printed) == auxppp::kNoTsa)
        return "Not connected";
    if (id == kProtectionMethod)
        for (const auto& e : configuration) {
            if (!e->item || e->item->GetGUID() != kProtectionEquipment || e->unit != o.unit) continue;
            // An equipment item that was not read gives -1, which matches neither value, so the
            // method is then shown as printed.
            auto* equipment = dynamic_cast<CCfgList*>(e->item);
            // "None" (9) and "Single" (1) protect nothing: whatever the method item holds is unused.
            const int attr = equipment && equipment->IsReadAlready() ? equipment->GetFenkAttr() : -1;
            if (attr == 1 || attr == 9) return "None";
        }
    return printed;
}

}  // namespace

namespace {
// Name, site name, site location, group name and user notes of the network element.
constexpr unsigned kGeneralItems[] = {1001, 1005, 1007, 1006, 1016};
}  // namespace

// Fills the lists once and does nothing on later calls, so the objects, and the selections made on
// them, stay the same from run to run.
void CCrptReportData::FillLists() {
    if (m_filled) return;
    m_filled = true;
    general.clear();
    // An item the node lacks still takes its place as a null pointer, because BuildText finds the
    // general items by position: 0 is the equipment name and 4 the user notes.
    for (unsigned id : kGeneralItems)
        general.push_back(node ? node->SeekCfgObject(0, id, CFG_NO_PARAM, CFG_NO_PARAM) : nullptr);
    Catalogue(*this).Tree(0);
}

// Must come before the counters are read for a run. It also clears the cancel and scan marks, so
// the outcome of an earlier run does not show in the next report.
void CCrptReportData::BeginRun() {
    startValues.clear();
    cancelled = false;
    statusScanned = false;
    // Each run counts its own ten minutes: its start values come from the node now, never from the
    // closing read of a run before it.
    for (const auto& o : measurements)
        if (o->item && o->item->GetGUID() == kBerItem) o->item->ForgetRead();
}

// Call it once the counters hold their opening values. It adds one start value for each selected
// counter in list order, and BuildText pairs them by that order, so the selection must stay the
// same until the text is built.
void CCrptReportData::TakeStartValues() {
    for (const auto& o : measurements) {
        if (!o->selected || !o->item || o->item->GetGUID() != kBerItem) continue;
        auto* counter = dynamic_cast<CCfgUInt*>(o->item);
        // An item of another type still adds a 0: leaving it out would shift the start values of
        // the counters after it.
        startValues.push_back(counter ? static_cast<std::uint32_t>(counter->GetValue()) : 0);
        // Forgetting the read makes the closing value depend on a new one; otherwise the opening
        // value could be subtracted from itself and give 0.
        o->item->ForgetRead();
    }
}

// Puts the text together from values already held and starts no read, so the reads of the run have
// to be finished first. Whatever is missing is printed as such and does not stop the report.
std::string CCrptReportData::BuildText(const std::tm& produced) const {
    CQelNe* ne = node;
    std::string t;
    // Takes the getter as a member pointer, so that one helper covers the node's text getters and
    // gives an empty text when there is no node.
    auto value = [](long (CQelNe::*get)(std::string&), CQelNe* n) {
        std::string v;
        if (n) (n->*get)(v);
        return v;
    };
    t += SectionHeading(std::string("Dravo Quandel Networks Commissioning Report") + "\r\n" +
                        "Produced: " + ProducedTime(produced));
    t += SectionHeading("GENERAL INFORMATION");
    t += "Equipment type: " + value(&CQelNe::GetNodeType, ne) + "\r\n";
    // The node's own texts: one it did not give is not read, not the program's starting value, and
    // a change the node has not got is no value of the node's.
    auto identity = [&](std::size_t index, long (CQelNe::*get)(std::string&)) {
        CCfgObject* item = index < general.size() ? general[index] : nullptr;
        // Without an item there is no read state to judge by, so the node's getter supplies the
        // text.
        if (!item) return value(get, ne);
        std::string v = kNotRead;
        if (!HasNodeValue(item)) return v;
        item->GetValueAsString(v);
        return item->IsModified() ? kCfgChangedNotSent + v : v;
    };
    t += "Equipment name: " + identity(0, &CQelNe::GetNodeName) + "\r\n";
    t += "Site name: " + identity(1, &CQelNe::GetNodeSiteName) + "\r\n";
    t += "Site location: " + identity(2, &CQelNe::GetNodeLocation) + "\r\n";
    t += "Group name: " + identity(3, &CQelNe::GetNodeGroupName) + "\r\n";
    t += "User Notes: " + identity(4, &CQelNe::GetNodeUserNotes) + "\r\n";
    t += "\r\n\r\n";

    t += SectionHeading("HW/SW CONFIGURATION");
    for (const auto& e : identification) {
        if (e.number == 0) {
            t += "NE:" + value(&CQelNe::GetNodeType, ne);
        } else if (ne) {
            std::string slot, type;
            ne->GetFeSlotname(e.number, slot);
            ne->GetFeType(e.number, type);
            t += slot + ":" + type;
        }
        t += "\r\n";
        for (CCfgObject* item : e.items) {
            const char* label = item ? IdentLabel(item->GetName()) : nullptr;
            // Items whose name has no label are left out of the report on purpose, not shown as
            // unread.
            if (!label) continue;
            std::string v = kNotRead;
            if (HasNodeValue(item)) item->GetValueAsString(v);
            t += std::string("\t") + label + v + "\r\n";
        }
        t += "\r\n";
    }
    t += "\r\n\r\n";

    t += SectionHeading("UNIT CONFIGURATION");
    std::string group;
    // Prints a heading only when the title differs from the last one, so objects of the same group
    // must stand next to each other in the list to share one heading.
    auto heading = [&](const CCrptObject& o) {
        const std::string title = o.GetGroupTitle(ne);
        if (title == group) return;
        group = title;
        t += GroupHeading(title);
    };
    for (const auto& o : configuration) {
        heading(*o);
        if (!o->item) continue;
        if (!HasNodeValue(o->item)) {
            t += SbPrefix(ne, *o) + o->GetItemName() + ": " + kNotRead + "\r\n";
            continue;
        }
        // PrintValue masks secrets (passwords, communities): the file is kept and passed around.
        std::string v;
        // With item 1252 on, the lines of ports 1 and 2 print its value in place of their own. The
        // name and the changed mark still come from the port's own item.
        const CCrptObject* both = BothPortsOn(configuration, *o);
        (both ? both : o.get())->item->PrintValue(v);
        v = ReportValueText(configuration, *o, v);
        // The dash marks a value that was read and is empty, as opposed to one that was not read.
        if (v.empty()) v = "-";
        // A change the node has not got is no value of the node's.
        if (o->item->IsModified()) v = kCfgChangedNotSent + v;
        t += SbPrefix(ne, *o) + o->GetItemName() + ": " + v + "\r\n";
    }

    bool first = true;
    // Counts the selected counters passed so far, which is the position of each one's start value.
    std::size_t berIndex = 0;
    for (const auto& o : measurements) {
        if (!o->selected) continue;
        // The section heading waits for the first selected measurement, so a report without
        // measurements has no empty section.
        if (first) {
            t += "\r\n\r\n" + SectionHeading("MEASUREMENTS");
            first = false;
        }
        heading(*o);
        const unsigned id = o->item ? o->item->GetGUID() : 0;
        // The position moves on before the tests that may skip the object. If the second of three
        // counters was not read, the third still gets startValues[2] and not its neighbour's
        // value.
        const std::size_t pair = id == kBerItem ? berIndex++ : 0;
        if (!o->item) continue;
        if (!HasNodeValue(o->item)) {
            t += SbPrefix(ne, *o) + o->GetItemName() + ": " + kNotRead + "\r\n";
            continue;
        }
        if (id == kBerItem) {
            t += SbPrefix(ne, *o) + o->GetItemName() + ":";
            // A cancelled run gives no count even if both values are there, because the measuring
            // time was not completed. A counter without a start value prints "N/A".
            auto* counter = dynamic_cast<CCfgUInt*>(o->item);
            if (cancelled)
                t += " Measurement cancelled by user";
            else if (counter && pair < startValues.size())
                t += std::to_string(
                    CounterDifference(startValues[pair], static_cast<std::uint32_t>(counter->GetValue())));
            else
                t += "N/A";
            t += "\r\n";
        } else if (id == kRxLevelItem) {
            t += o->GetItemName() + ": ";
            CQelFe* fe = ne ? ne->FindFe(o->unit) : nullptr;
            std::string level;
            // Types 2 to 4 are the radio kinds for which Unit adds a level. A unit that cannot be
            // found leaves type 0 and a null radio, and so ends as "N/A".
            const int type = fe ? fe->IsA() : 0;
            auto* radio = dynamic_cast<CQelRadioStatusIF*>(fe);
            // Without the closing scan the level held is an older one, not the commissioning value.
            if (!statusScanned)
                level = kNotRead;
            else if (!radio || type < 2 || type > 4 || radio->QScRxLevel(level) < 0 || level.empty())
                level = "N/A";
            t += level + "\r\n";
        }
    }
    return t;
}

// Names what the report would print as not read, so that it can be told to the user before the
// text is made. It goes by HasNodeValue as BuildText does, and the two have to stay in agreement.
// The general items are not covered.
std::vector<std::string> CCrptReportData::UnreadItems() const {
    std::vector<std::string> out;
    auto add = [&](const CCfgObject* item, const std::string& where) {
        if (item && !HasNodeValue(item)) out.push_back(where + item->GetName());
    };
    for (const auto& e : identification) {
        std::string where;
        if (e.number == 0)
            where = "NE";
        else if (node)
            node->GetFeSlotname(e.number, where);
        // Only items with a label are named, since the report does not print the others.
        for (const CCfgObject* item : e.items)
            if (item && IdentLabel(item->GetName())) add(item, where + ": ");
    }
    for (const auto& list : {&configuration, &measurements})
        for (const auto& o : *list)
            if (o->selected) add(o->item, o->GetGroupTitle(node) + ": " + SbPrefix(node, *o));
    return out;
}
