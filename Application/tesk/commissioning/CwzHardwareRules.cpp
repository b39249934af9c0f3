/*
 * Turns the list keys picked on the hardware pages into the ordered records a node model is built
 * from. UnitChoiceOfKey gives a key its unit type and product code, and OutdoorKeyOfCode goes the
 * other way for an existing unit. BuildEquipmentStructure blanks the outdoor boxes that
 * OuBoxApplicable rules out, then adds parents before their children at fixed indices. The keys
 * inside the list strings have to agree with HwKey.
 */
#include "commissioning/CwzHardwareRules.h"

#include <cctype>
#include <mutex>

#include "CfgItems/CfgDefinitions.h"

namespace tesk::cwz {

namespace {

constexpr const char* kZentri1 = "ZVR300101";
constexpr const char* kZentri2 = "ZVR300102";
constexpr const char* kZentriPlus = "ZVR300103";
constexpr const char* kPolvi1 = "PVR400001";
constexpr const char* kPolvi2 = "PVR400002";

// Ignores letter case. The cast to unsigned char matters because std::toupper is undefined for a
// negative char.
bool SameCode(const std::string& a, const char* b) {
    const std::string bb(b);
    if (a.size() != bb.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(bb[i])))
            return false;
    return true;
}

}  // namespace

// Each list entry is a text followed by its key, so "4x2 plug-in unit/2" yields kKey4x2. call_once
// keeps repeated calls, from any thread, from adding the strings again.
void RegisterHardwareLists() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string def;
        // Added only when the string table has no such definition yet; the lists below go in
        // without that check.
        if (!CfgLoadString(kHwPlaceholderDefinition, def)) CfgAddStrings({{kHwPlaceholderDefinition, "/1/X/X/X/0"}});
        // The second-family second variant has its own entry, so that rebuilding a file that has
        // one keeps it.
        CfgAddStrings({
            {kHwListYesNo, "/YES/1//NO/2//!"},
            {kHwListSlot1, "/<empty>/1//4x2 plug-in unit/2//Aux plug-in unit/7//!"},
            {kHwListSlot2, "/<empty>/1//4x2 plug-in unit/2//Aux plug-in unit/7//TORM plug-in unit/8//!"},
            {kHwListSlot3, "/<empty>/1//4x2 plug-in unit/2//Aux plug-in unit/7//Tarvex plug-in unit/3//!"},
            {kHwListExpansion, "/<empty>/1//16x2M IC/6//!"},
            {kHwListOutdoor, "/-/1//ZentriVantor ZVR300101/4//ZentriVantor ZVR300102/10//ZentriVantor Plus/11//"
                             "PolviVantor/5//PolviVantor PVR400002/13//!"},
            {kHwListOutdoorCwz, "/-/1//ZentriVantor ZVR300101/4//ZentriVantor ZVR300102/10//ZentriVantor Plus/11//"
                                "Cordane/12//PolviVantor/5//PolviVantor PVR400002/13//!"},
        });
    });
}

// A key without a case, such as kKeyNone, returns type 0, which the builder skips. Plug-in units
// keep versionList -1 and an empty product code, so they get no version lookup and no version
// text.
UnitChoice UnitChoiceOfKey(int key) {
    UnitChoice c;
    auto radio = [&](int type, const char* code, int list) {
        c.type = type;
        c.productCode = code;
        c.versionList = list;
    };
    switch (key) {
        case kKey4x2: c.type = QelFe4x2M; break;
        case kKeyBusPlugIn: c.type = QelFeTV; break;
        case kKey16x2: c.type = QelFe16x2M; break;
        case kKeyAux: c.type = QelFeAUX; break;
        case kKeyTorm: c.type = QelFeTORM; break;
        case kKeyZentri1: radio(QelFeZentriVantor, kZentri1, 17); break;
        case kKeyZentri2: radio(QelFeZentriVantor, kZentri2, 17); break;
        case kKeyZentriPlus: radio(QelFeZentriVantor, kZentriPlus, 17); break;
        // Carries the same product code as kKeyZentri2; only the unit type tells the two apart.
        case kKeyCordane: radio(QelFeCordane, kZentri2, 17); break;
        case kKeyPolvi1: radio(QelFePolviVantor, kPolvi1, 20); break;
        case kKeyPolvi2: radio(QelFePolviVantor, kPolvi2, 20); break;
        default: break;
    }
    return c;
}

const std::vector<IuVariant>& IuVariants() {
    static const std::vector<IuVariant> rows = {
        {"ORVU19E HW D,E", "OVU190004", false}, {"ORVU19E HW A,B,C", "OVU190003", false},
        {"ORVU19 HW B,C", "OVU190002", false},  {"ORVU19 HW A", "OVU190001", false},
        {"TRESK HW C", "TRK110003", true},      {"TRESK HW B", "TRK110002", true},
    };
    return rows;
}

int FindIuVariant(const std::string& productCode) {
    const auto& rows = IuVariants();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (productCode == rows[i].productCode) return static_cast<int>(i);
    return -1;
}

// The order of the tests matters: the type has to be checked before the Zentri codes, since
// Cordane shares one of them. ZVR300102 with type QelFeCordane gives key 12, with another type key
// 10.
int OutdoorKeyOfCode(const std::string& code, int feType) {
    if (SameCode(code, kPolvi2)) return kKeyPolvi2;
    if (SameCode(code, kPolvi1)) return kKeyPolvi1;
    if (feType == QelFeCordane) return kKeyCordane;
    if (SameCode(code, kZentriPlus)) return kKeyZentriPlus;
    if (SameCode(code, kZentri2)) return kKeyZentri2;
    if (SameCode(code, kZentri1)) return kKeyZentri1;
    return kKeyNone;
}

// The first two boxes answer to a name with or without the letter A: OU1 and OU1A both give kOuA1.
int OuBoxOfSlot(const std::string& slot) {
    static const struct {
        const char* slot;
        int box;
    } table[] = {{"OU1", kOuA1},  {"OU1A", kOuA1}, {"OU2", kOuA2},  {"OU2A", kOuA2}, {"OU3A", kOuA3},
                 {"OU4A", kOuA4}, {"OU1B", kOuB1}, {"OU2B", kOuB2}, {"OU3B", kOuB3}, {"OU4B", kOuB4}};
    for (const auto& t : table)
        if (slot == t.slot) return t.box;
    return -1;
}

// Counts what the boxes hold, whether or not OuBoxApplicable would let them hold it.
int CountOutdoorUnits(const HwChoices& c) {
    int n = 0;
    for (int key : c.outdoor)
        if (key != kKeyNone) ++n;
    return n;
}

// Plug-in buses exist only while the third slot of their indoor unit holds the bus plug-in unit,
// and IU B boxes also need IU B itself.
bool OuBoxApplicable(const HwChoices& c, int box) {
    if (c.tresk) return box == kOuA1 || box == kOuA2;
    const bool plugA = c.slotA[2] == kKeyBusPlugIn;
    const bool plugB = c.slotB[2] == kKeyBusPlugIn;
    switch (box) {
        case kOuA1:
        case kOuA2: return true;
        case kOuA3:
        case kOuA4: return plugA;
        case kOuB1:
        case kOuB2: return c.iuB;
        case kOuB3:
        case kOuB4: return c.iuB && plugB;
        default: return false;
    }
}

// Index and parent are fixed per place, while unit numbers run on without gaps. With existingUnits
// 0, a 4x2 unit in slot 1A and a radio in kOuA1, the indoor unit gets number 1 at index 0, the 4x2
// unit number 2 at index 1 and the radio number 3 at index 8.
HwStructure BuildEquipmentStructure(const HwChoices& c, int existingUnits, const LastVersion& lastVersion) {
    HwStructure s;
    auto withVersion = [&](UnitChoice u) {
        if (u.type != 0 && u.versionList >= 0 && lastVersion)
            u.version = lastVersion(static_cast<unsigned>(u.versionList), u.productCode);
        if (!u.productCode.empty()) u.versionText = u.version.empty() ? u.productCode : u.productCode + " " + u.version;
        return u;
    };
    // A choice left in a box that no longer applies becomes type 0 here, so it adds no record.
    for (int b = 0; b < kOuBoxes; ++b) s.outdoor[b] = withVersion(UnitChoiceOfKey(OuBoxApplicable(c, b) ? c.outdoor[b] : kKeyNone));

    const auto& rows = IuVariants();
    // A variant outside the table falls back to row 0.
    const IuVariant& variant = rows[static_cast<std::size_t>(c.variant >= 0 && c.variant < int(rows.size()) ? c.variant : 0)];
    s.iuProductCode = variant.productCode;
    if (lastVersion) s.iuVersion = lastVersion(c.tresk ? 19u : 18u, s.iuProductCode);
    const std::string iuText = s.iuVersion.empty() ? s.iuProductCode : s.iuProductCode + " " + s.iuVersion;

    // The counter starts afresh on every build.
    int counter = existingUnits;
    auto add = [&](int type, std::uint8_t a, std::uint8_t b, std::uint8_t d, int index, int parent,
                   const std::string& text) {
        // Returning before the counter moves is what keeps an empty place from using up a unit
        // number.
        if (type == 0) return;
        ++counter;
        const std::uint8_t pos[3] = {a, b, d};
        s.records.emplace_back(type, pos, static_cast<std::uint8_t>(counter), index, parent, text);
    };
    auto typeOf = [](int key) { return UnitChoiceOfKey(key).type; };
    auto ou = [&](int box) { return s.outdoor[box].type; };
    auto ouText = [&](int box) { return s.outdoor[box].versionText; };

    if (c.tresk) {
        add(QelFeTRESK, 1, 0, 0, 0, -1, iuText);
        add(ou(kOuA1), 1, 6, 0, 1, 0, ouText(kOuA1));
        add(ou(kOuA2), 1, 7, 0, 2, 0, ouText(kOuA2));
        return s;
    }
    const bool plugA = c.slotA[2] == kKeyBusPlugIn;
    const bool plugB = c.slotB[2] == kKeyBusPlugIn;
    add(QelFeORVU19, 1, 0, 0, 0, -1, iuText);
    add(typeOf(c.slotA[0]), 1, 1, 0, 1, 0, "");
    add(typeOf(c.slotA[1]), 1, 2, 0, 2, 0, "");
    add(typeOf(c.slotA[2]), 1, 3, 0, 3, 0, "");
    if (plugA) {
        // Parent 3 is the index of the plug-in unit in slot 3A; the last position byte is its bus.
        add(ou(kOuA3), 1, 3, 1, 4, 3, ouText(kOuA3));
        add(ou(kOuA4), 1, 3, 2, 5, 3, ouText(kOuA4));
    }
    if (c.expansion) {
        add(typeOf(c.expansionSlot[0]), 1, 4, 0, 6, 0, "");
        // Depends on the expansion tick alone, so it is added even when the expansion slot is
        // empty.
        add(QelFeDAV, 1, 5, 0, 7, 0, "");
    }
    add(ou(kOuA1), 1, 6, 0, 8, 0, ouText(kOuA1));
    add(ou(kOuA2), 1, 7, 0, 9, 0, ouText(kOuA2));
    if (!c.iuB) return s;
    // Second root, with parent -1; the units of IU B name its index, 10, as their parent.
    add(QelFeORVU19, 2, 0, 0, 10, -1, iuText);
    add(typeOf(c.slotB[0]), 2, 1, 0, 11, 10, "");
    add(typeOf(c.slotB[1]), 2, 2, 0, 12, 10, "");
    add(typeOf(c.slotB[2]), 2, 3, 0, 13, 10, "");
    if (plugB) {
        add(ou(kOuB3), 2, 3, 1, 14, 13, ouText(kOuB3));
        add(ou(kOuB4), 2, 3, 2, 15, 13, ouText(kOuB4));
    }
    if (c.expansion) {
        add(typeOf(c.expansionSlot[1]), 2, 4, 0, 16, 10, "");
        // IU B shares the expansion unit only while slot 3A holds no bus plug-in unit.
        if (!plugA) add(QelFeDAV, 2, 5, 0, 17, 10, "");
    }
    add(ou(kOuB1), 2, 6, 0, 18, 10, ouText(kOuB1));
    add(ou(kOuB2), 2, 7, 0, 19, 10, ouText(kOuB2));
    return s;
}

}  // namespace tesk::cwz
