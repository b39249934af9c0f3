// What the hardware pages of the wizard turn into: the meaning of each list key, the indoor-unit
// variants, the outdoor-unit limit and the equipment structure the model is built from. No windows.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "NodeModel/FePosition.h"

namespace tesk::cwz {

// List strings of the hardware pages (ids in the program's string table).
enum HwList : unsigned {
    kHwListYesNo = 9571,
    kHwListSlot1 = 9572,
    kHwListSlot2 = 9573,
    kHwListSlot3 = 9574,
    kHwListOutdoor = 9575,      // new file
    kHwListExpansion = 9576,
    kHwListOutdoorCwz = 9577,   // rebuild of an open file: with "Cordane"
};
// The placeholder definition whose commands are never sent.
constexpr unsigned kHwPlaceholderDefinition = 9502;
// Registers the list strings above once.
void RegisterHardwareLists();

// The keys of the lists.
enum HwKey : int {
    kKeyYes = 1,
    kKeyNone = 1,
    kKey4x2 = 2,
    kKeyBusPlugIn = 3,
    kKeyZentri1 = 4,
    kKeyPolvi1 = 5,
    kKey16x2 = 6,
    kKeyAux = 7,
    kKeyTorm = 8,
    kKeyZentri2 = 10,
    kKeyZentriPlus = 11,
    kKeyCordane = 12,
    kKeyPolvi2 = 13,
};

// What a list key stands for.
struct UnitChoice {
    int type = 0;  // QelFeType, 0 nothing
    std::string productCode;
    std::string version;
    std::string versionText;  // product code, blank, version
    int versionList = -1;
};
UnitChoice UnitChoiceOfKey(int key);

// The six indoor-unit variants, in the order of the type box.
struct IuVariant {
    const char* name;
    const char* productCode;
    bool tresk;
};
const std::vector<IuVariant>& IuVariants();
// The row whose product code is code; -1 none.
int FindIuVariant(const std::string& productCode);

// The list key an outdoor unit of a file maps to, by its product code and unit type; 1 ("-") when
// the code names none of the offered units.
int OutdoorKeyOfCode(const std::string& productCode, int feType);

// The outdoor-unit boxes in bus order: IU A bus 1, bus 2, plug-in bus 1, plug-in bus 2, then IU B.
enum OuBox { kOuA1, kOuA2, kOuA3, kOuA4, kOuB1, kOuB2, kOuB3, kOuB4, kOuBoxes };
// The box an outdoor-unit slot name belongs to; -1 none.
int OuBoxOfSlot(const std::string& slot);

// Every choice of the two hardware pages, as list keys.
struct HwChoices {
    bool tresk = false;
    int variant = 0;
    bool expansion = false;
    bool iuB = false;
    int slotA[3] = {kKeyNone, kKeyNone, kKeyNone};
    int slotB[3] = {kKeyNone, kKeyNone, kKeyNone};
    int expansionSlot[2] = {kKeyNone, kKeyNone};  // A, B
    int outdoor[kOuBoxes] = {kKeyNone, kKeyNone, kKeyNone, kKeyNone, kKeyNone, kKeyNone, kKeyNone, kKeyNone};
    bool operator==(const HwChoices&) const = default;
};

// At most this many outdoor units on a node with ORVU 19 indoor units.
constexpr int kMaxOutdoorUnits = 4;
int CountOutdoorUnits(const HwChoices& c);
// Whether the box may hold a unit at all with these choices of the first page.
bool OuBoxApplicable(const HwChoices& c, int box);

// The newest version of a product code in a version list ("" none).
using LastVersion = std::function<std::string(unsigned list, const std::string& productCode)>;

// The equipment structure of the choices. Unit numbers start right after existingUnits (the units
// of the open model being rebuilt; 0 for a new file) on every build, so that building again after
// going back numbers the units the same.
struct HwStructure {
    std::vector<CQelFePosition> records;
    std::string iuProductCode;
    std::string iuVersion;
    UnitChoice outdoor[kOuBoxes];
};
HwStructure BuildEquipmentStructure(const HwChoices& c, int existingUnits, const LastVersion& lastVersion);

}  // namespace tesk::cwz
