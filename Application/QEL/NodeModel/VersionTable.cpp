// The compatibility table: version lists per unit family, one line per list.
// Entries are "product code, blank, version" with a flag; a version ending in '*'
// stands for every version of that major letter.
#include "NodeModel/VersionTable.h"

// clang-format off

namespace qelvdb {

namespace {
// ZentriVantor
const TableEntry k17[] = {{"ZVR300101 A0", false}, {"ZVR300101 A1", false}, {"ZVR300101 A2", false}, {"ZVR300101 A3", false}, {"ZVR300101 B0", false}, {"ZVR300101 B1", false}, {"ZVR300101 B2", false}, {"ZVR300101 B3", false}, {"ZVR300101 C0", false}, {"ZVR300101 C1", false}, {"ZVR300101 C2", false}, {"ZVR300101 C3", false}, {"ZVR300101 D0", false}, {"ZVR300101 D1", false}, {"ZVR300101 D2", false}, {"ZVR300101 E0", false}, {"ZVR300101 E1", false}, {"ZVR300101 E2", false}, {"ZVR300101 F0", false}, {"ZVR300101 F1", false}, {"ZVR300101 F2", false}, {"ZVR300101 G0", false}, {"ZVR300101 G1", false}, {"ZVR300101 G2", false}, {"ZVR300102 A0", false}, {"ZVR300102 A1", false}, {"ZVR300102 A2", false}, {"ZVR300102 A3", false}, {"ZVR300102 B0", false}, {"ZVR300102 B1", false}, {"ZVR300102 B2", false}, {"ZVR300102 B3", false}, {"ZVR300102 C0", false}, {"ZVR300102 C1", false}, {"ZVR300102 C2", false}, {"ZVR300102 C3", false}, {"ZVR300102 D0", false}, {"ZVR300102 D1", false}, {"ZVR300102 D2", false}, {"ZVR300102 E0", false}, {"ZVR300102 E1", false}, {"ZVR300102 E2", false}, {"ZVR300102 F0", false}, {"ZVR300102 F1", false}, {"ZVR300102 F2", false}, {"ZVR300102 G0", false}, {"ZVR300102 G1", false}, {"ZVR300102 G2", false}, {"ZVR300103 A0", false}, {"ZVR300103 A1", false}, {"ZVR300103 A2", false}, {"ZVR300103 A3", false}, {"ZVR300103 B0", false}, {"ZVR300103 B1", false}, {"ZVR300103 B2", false}, {"ZVR300103 B3", false}, {"ZVR300103 C0", false}, {"ZVR300103 C1", false}, {"ZVR300103 C2", false}, {"ZVR300103 D0", false}, {"ZVR300103 D1", false}, {"ZVR300103 D2", false}, {"ZVR300103 E0", false}, {"ZVR300103 E1", false}, {"ZVR300103 E2", false}, {"ZVR300103 F0", false}, {"ZVR300103 F1", false}, {"ZVR300103 F2", false}, {"ZVR300103 G0", false}, {"ZVR300103 G1", false}, {"ZVR300103 G2", false}};
// ZentriVantor
const TableEntry k1[] = {{"ZVR300101 A0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k3[] = {{"ZVR300101 A0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k23[] = {{"ZVR300101 A0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k29[] = {{"ZVR300101 A0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k35[] = {{"ZVR300101 A0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k39[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k41[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k45[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B0", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k60[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B1", false}, {"ZVR300101 B2", false}, {"ZVR300101 B3", false}, {"ZVR300101 B4", false}, {"ZVR300101 B5", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B1", false}, {"ZVR300102 B2", false}, {"ZVR300102 B3", false}, {"ZVR300102 B4", false}, {"ZVR300102 B5", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B0", false}, {"ZVR300103 B1", false}, {"ZVR300103 B2", false}, {"ZVR300103 B3", false}, {"ZVR300103 B4", false}, {"ZVR300103 B5", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k54[] = {{"ZVR300101 A0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k61[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B1", false}, {"ZVR300101 B2", false}, {"ZVR300101 B3", false}, {"ZVR300101 B4", false}, {"ZVR300101 B5", false}, {"ZVR300101 B6", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B1", false}, {"ZVR300102 B2", false}, {"ZVR300102 B3", false}, {"ZVR300102 B4", false}, {"ZVR300102 B5", false}, {"ZVR300102 B6", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B0", false}, {"ZVR300103 B1", false}, {"ZVR300103 B2", false}, {"ZVR300103 B3", false}, {"ZVR300103 B4", false}, {"ZVR300103 B5", false}, {"ZVR300103 B6", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k62[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B1", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B0", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k63[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B1", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B0", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k68[] = {{"ZVR300101 A0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k71[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B1", false}, {"ZVR300101 B2", false}, {"ZVR300101 B3", false}, {"ZVR300101 B4", false}, {"ZVR300101 B5", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B1", false}, {"ZVR300102 B2", false}, {"ZVR300102 B3", false}, {"ZVR300102 B4", false}, {"ZVR300102 B5", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B0", false}, {"ZVR300103 B1", false}, {"ZVR300103 B2", false}, {"ZVR300103 B3", false}, {"ZVR300103 B4", false}, {"ZVR300103 B5", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k72[] = {{"ZVR300101 A0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k73[] = {{"ZVR300101 A0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k77[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B1", false}, {"ZVR300101 B2", false}, {"ZVR300101 B3", false}, {"ZVR300101 B4", false}, {"ZVR300101 B5", false}, {"ZVR300101 B6", false}, {"ZVR300101 B7", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B1", false}, {"ZVR300102 B2", false}, {"ZVR300102 B3", false}, {"ZVR300102 B4", false}, {"ZVR300102 B5", false}, {"ZVR300102 B6", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B0", false}, {"ZVR300103 B1", false}, {"ZVR300103 B2", false}, {"ZVR300103 B3", false}, {"ZVR300103 B4", false}, {"ZVR300103 B5", false}, {"ZVR300103 B6", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k79[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B1", false}, {"ZVR300101 B2", false}, {"ZVR300101 B3", false}, {"ZVR300101 B4", false}, {"ZVR300101 B5", false}, {"ZVR300101 B6", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B1", false}, {"ZVR300102 B2", false}, {"ZVR300102 B3", false}, {"ZVR300102 B4", false}, {"ZVR300102 B5", false}, {"ZVR300102 B6", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B0", false}, {"ZVR300103 B1", false}, {"ZVR300103 B2", false}, {"ZVR300103 B3", false}, {"ZVR300103 B4", false}, {"ZVR300103 B5", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k81[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B1", false}, {"ZVR300101 B2", false}, {"ZVR300101 B3", false}, {"ZVR300101 B4", false}, {"ZVR300101 B5", false}, {"ZVR300101 B6", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B1", false}, {"ZVR300102 B2", false}, {"ZVR300102 B3", false}, {"ZVR300102 B4", false}, {"ZVR300102 B5", false}, {"ZVR300102 B6", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B0", false}, {"ZVR300103 B1", false}, {"ZVR300103 B2", false}, {"ZVR300103 B3", false}, {"ZVR300103 B4", false}, {"ZVR300103 B5", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k86[] = {{"ZVR300101 A0", false}, {"ZVR300101 B0", false}, {"ZVR300101 B1", false}, {"ZVR300101 B2", false}, {"ZVR300101 B3", false}, {"ZVR300101 B4", false}, {"ZVR300101 B5", false}, {"ZVR300101 B6", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B0", false}, {"ZVR300102 B1", false}, {"ZVR300102 B2", false}, {"ZVR300102 B3", false}, {"ZVR300102 B4", false}, {"ZVR300102 B5", false}, {"ZVR300102 B6", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B0", false}, {"ZVR300103 B1", false}, {"ZVR300103 B2", false}, {"ZVR300103 B3", false}, {"ZVR300103 B4", false}, {"ZVR300103 B5", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ZentriVantor
const TableEntry k88[] = {{"ZVR300101 A0", false}, {"ZVR300101 B*", false}, {"ZVR300101 C*", false}, {"ZVR300101 D*", true}, {"ZVR300101 E*", true}, {"ZVR300101 F*", true}, {"ZVR300101 G*", true}, {"ZVR300102 A*", false}, {"ZVR300102 B*", true}, {"ZVR300102 C*", true}, {"ZVR300102 D*", true}, {"ZVR300102 E*", true}, {"ZVR300102 F*", true}, {"ZVR300102 G*", true}, {"ZVR300103 A*", false}, {"ZVR300103 B*", true}, {"ZVR300103 C*", true}, {"ZVR300103 D*", true}, {"ZVR300103 E*", true}, {"ZVR300103 F*", true}, {"ZVR300103 G*", true}};
// ORVU 19
const TableEntry k18[] = {{"OVU190001 A0", false}, {"OVU190001 A1", false}, {"OVU190001 A2", false}, {"OVU190001 B0", false}, {"OVU190001 B1", false}, {"OVU190001 B2", false}, {"OVU190001 C0", false}, {"OVU190001 C1", false}, {"OVU190001 C2", false}, {"OVU190001 D0", false}, {"OVU190001 D1", false}, {"OVU190002 A0", false}, {"OVU190002 A1", false}, {"OVU190002 A2", false}, {"OVU190002 B0", false}, {"OVU190002 B1", false}, {"OVU190002 B2", false}, {"OVU190002 C0", false}, {"OVU190002 C1", false}, {"OVU190002 D0", false}, {"OVU190002 D1", false}, {"OVU190003 A0", false}, {"OVU190003 A1", false}, {"OVU190003 A2", false}, {"OVU190003 A3", false}, {"OVU190003 B0", false}, {"OVU190003 B1", false}, {"OVU190003 B2", false}, {"OVU190003 C0", false}, {"OVU190003 C1", false}, {"OVU190003 C2", false}, {"OVU190004 A0", false}, {"OVU190004 A1", false}, {"OVU190004 A2", false}, {"OVU190004 A3", false}, {"OVU190004 A4", false}, {"OVU190004 B0", false}, {"OVU190004 B1", false}, {"OVU190004 B2", false}, {"OVU190004 B3", false}, {"OVU190004 B4", false}};
// ORVU 19
const TableEntry k2[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", false}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k7[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B1", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B0", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B0", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B*", true}};
// Vantor 19
const TableEntry k9[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", false}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", false}, {"OVU190002 D*", false}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// Vantor 19
const TableEntry k26[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", false}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// Vantor 19
const TableEntry k11[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B1", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B0", false}, {"OVU190002 B1", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B0", false}, {"OVU190003 B1", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B1", false}, {"OVU190004 B*", true}};
// Vantor 19
const TableEntry k30[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", false}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k12[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B1", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B0", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B0", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k15[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B1", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B0", false}, {"OVU190002 B1", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B0", false}, {"OVU190003 B1", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B1", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k21[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", false}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", false}, {"OVU190002 D*", false}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k48[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B1", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B0", false}, {"OVU190002 B1", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B0", false}, {"OVU190003 B1", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B1", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k25[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D0", false}, {"OVU190001 D1", false}, {"OVU190001 D2", false}, {"OVU190001 D*", false}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", false}, {"OVU190002 D0", false}, {"OVU190002 D1", false}, {"OVU190002 D*", false}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C0", false}, {"OVU190003 C1", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B1", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k27[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B1", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B0", false}, {"OVU190002 B1", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B0", false}, {"OVU190003 B1", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B1", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k32[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B1", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B0", false}, {"OVU190002 B1", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B0", false}, {"OVU190003 B1", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B1", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k36[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B1", false}, {"OVU190001 B2", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B0", false}, {"OVU190002 B1", false}, {"OVU190002 B2", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B0", false}, {"OVU190003 B1", false}, {"OVU190003 B2", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B1", false}, {"OVU190004 B*", true}};
// Vantor 19
const TableEntry k40[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k42[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C0", false}, {"OVU190001 C1", false}, {"OVU190001 C2", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C0", false}, {"OVU190002 C1", false}, {"OVU190002 C2", false}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C0", false}, {"OVU190003 C1", false}, {"OVU190003 C2", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B1", false}, {"OVU190004 B*", true}};
// Vantor 19
const TableEntry k46[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C0", false}, {"OVU190001 C1", false}, {"OVU190001 C2", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C0", false}, {"OVU190002 C1", false}, {"OVU190002 C2", false}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C0", false}, {"OVU190003 C1", false}, {"OVU190003 C2", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B1", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k50[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C0", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k51[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k52[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k53[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D*", false}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", false}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k55[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k56[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k64[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k66[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C0", false}, {"OVU190001 C1", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C0", false}, {"OVU190002 C1", false}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C0", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k67[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k69[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D0", false}, {"OVU190001 D*", false}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", false}, {"OVU190002 D0", false}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C0", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k70[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C0", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C0", false}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C0", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k75[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B1", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B0", false}, {"OVU190002 B1", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B0", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k78[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C0", false}, {"OVU190001 C*", false}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C0", false}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C0", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B0", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k80[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k83[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k84[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k85[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D0", false}, {"OVU190001 D*", false}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", false}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k87[] = {{"OVU190001 A0", false}, {"OVU190001 B0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", true}, {"OVU190001 D*", true}, {"OVU190002 A*", false}, {"OVU190002 B*", true}, {"OVU190002 C*", true}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", true}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// ORVU 19
const TableEntry k89[] = {{"OVU190001 A0", false}, {"OVU190001 B*", false}, {"OVU190001 C*", false}, {"OVU190001 D0", false}, {"OVU190001 D*", false}, {"OVU190002 A*", false}, {"OVU190002 B*", false}, {"OVU190002 C*", false}, {"OVU190002 D0", false}, {"OVU190002 D*", true}, {"OVU190003 A*", false}, {"OVU190003 B*", false}, {"OVU190003 C*", true}, {"OVU190004 A*", false}, {"OVU190004 B*", true}};
// TORM
const TableEntry k90[] = {{"TRM100001 A0", false}, {"TRM100001 A1", false}, {"TRM100001 B0", true}};
// TRESK
const TableEntry k19[] = {{"TRK110001 A0", false}, {"TRK110001 A1", false}, {"TRK110001 B0", false}, {"TRK110001 B1", false}, {"TRK110001 C0", false}, {"TRK110002 A0", false}, {"TRK110002 A1", false}, {"TRK110002 B0", false}, {"TRK110002 B1", false}, {"TRK110003 A0", false}, {"TRK110003 A1", false}, {"TRK110003 A2", false}, {"TRK110003 A3", false}};
// Vantor TRESK
const TableEntry k5[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", false}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// Vantor TRESK
const TableEntry k4[] = {{"TRK110001 A0", false}, {"TRK110001 A1", false}, {"TRK110001 B0", true}};
// TRESK
const TableEntry k8[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C0", false}, {"TRK110001 C*", false}, {"TRK110002 A*", false}, {"TRK110002 B0", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// Vantor TRESK
const TableEntry k10[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", true}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// Vantor TRESK
const TableEntry k31[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", true}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// TRESK
const TableEntry k13[] = {{"TRK110001 A*", false}, {"TRK110001 B0", false}, {"TRK110001 B*", false}, {"TRK110001 C*", true}, {"TRK110002 A*", false}, {"TRK110002 B0", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// Vantor TRESK
const TableEntry k14[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", false}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// TRESK
const TableEntry k16[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", true}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// TRESK
const TableEntry k22[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", true}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// TRESK
const TableEntry k49[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", true}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// TRESK
const TableEntry k38[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", false}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// TRESK
const TableEntry k33[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", true}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// TRESK
const TableEntry k37[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", true}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// TRESK
const TableEntry k43[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", true}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// Vantor TRESK
const TableEntry k47[] = {{"TRK110001 A*", false}, {"TRK110001 B*", false}, {"TRK110001 C*", false}, {"TRK110002 A*", false}, {"TRK110002 B*", true}, {"TRK110003 A*", true}};
// PolviVantor
const TableEntry k20[] = {{"PVR400001 A0", false}, {"PVR400001 A1", false}, {"PVR400001 A2", false}, {"PVR400001 B0", false}, {"PVR400001 B1", false}, {"PVR400001 B2", false}, {"PVR400001 C0", false}, {"PVR400001 C1", false}, {"PVR400001 D0", false}, {"PVR400001 D1", false}, {"PVR400001 E0", false}, {"PVR400001 E1", false}, {"PVR400001 F0", false}, {"PVR400001 F1", false}};
// PolviVantor
const TableEntry k6[] = {{"PVR400001 A*", true}, {"PVR400001 B*", false}, {"PVR400001 C*", false}, {"PVR400001 D*", false}, {"PVR400001 E*", false}, {"PVR400001 F*", false}};
// PolviVantor
const TableEntry k24[] = {{"PVR400001 A*", false}, {"PVR400001 B*", false}, {"PVR400001 C*", true}, {"PVR400001 D*", true}, {"PVR400001 E*", true}, {"PVR400001 F*", true}};
// PolviVantor
const TableEntry k28[] = {{"PVR400001 A*", false}, {"PVR400001 B*", false}, {"PVR400001 C*", false}, {"PVR400001 D*", false}, {"PVR400001 E*", false}, {"PVR400001 F*", true}};
// PolviVantor
const TableEntry k34[] = {{"PVR400001 A*", false}, {"PVR400001 B*", false}, {"PVR400001 C*", false}, {"PVR400001 D*", false}, {"PVR400001 E*", false}, {"PVR400001 F*", true}};
// PolviVantor
const TableEntry k44[] = {{"PVR400001 A*", false}, {"PVR400001 B*", false}, {"PVR400001 C*", false}, {"PVR400001 D*", true}, {"PVR400001 E*", true}, {"PVR400001 F*", true}};
// PolviVantor
const TableEntry k57[] = {{"PVR400001 A*", false}, {"PVR400001 B*", false}, {"PVR400001 C*", false}, {"PVR400001 D0", false}, {"PVR400001 D1", false}, {"PVR400001 D*", false}, {"PVR400001 E*", true}, {"PVR400001 F*", true}};
// PolviVantor
const TableEntry k58[] = {{"PVR400001 A*", true}, {"PVR400001 B*", true}, {"PVR400001 C*", true}, {"PVR400001 D*", true}, {"PVR400001 E*", false}, {"PVR400001 F*", false}};
// PolviVantor
const TableEntry k59[] = {{"PVR400001 A*", false}, {"PVR400001 B*", false}, {"PVR400001 C*", false}, {"PVR400001 D*", false}, {"PVR400001 E*", false}, {"PVR400001 F*", true}};
// PolviVantor
const TableEntry k65[] = {{"PVR400001 A*", false}, {"PVR400001 B*", false}, {"PVR400001 C*", false}, {"PVR400001 D*", false}, {"PVR400001 E*", false}, {"PVR400001 F*", true}};
// PolviVantor
const TableEntry k74[] = {{"PVR400001 A*", false}, {"PVR400001 B*", false}, {"PVR400001 C*", false}, {"PVR400001 D*", true}, {"PVR400001 E*", true}, {"PVR400001 F*", true}};
// PolviVantor
const TableEntry k76[] = {{"PVR400001 A*", false}, {"PVR400001 B*", false}, {"PVR400001 C*", false}, {"PVR400001 D*", false}, {"PVR400001 E*", false}, {"PVR400001 F*", true}};
// PolviVantor
const TableEntry k82[] = {{"PVR400001 A*", true}, {"PVR400001 B*", true}, {"PVR400001 C*", true}, {"PVR400001 D*", true}, {"PVR400001 E*", false}, {"PVR400001 F*", false}};
}  // namespace

// Each row gives the list id, the family name, the entries and their number. The ids 1 to 90 each
// occur once but not in order, so look a list up by id and not by position. Name the same array in
// all three places of a row: a count taken from a longer array would make the reader run past the
// end. Family is a label that the matching does not read; list 18 "ORVU 19" and list 9 "Vantor 19"
// hold the same product codes. VersionDB.cpp uses this table, so an extern declaration must be
// visible here, since a namespace-scope const is otherwise local to its source file.
const TableList kTable[] = {
    {17, "ZentriVantor", k17, sizeof(k17) / sizeof(k17[0])},
    {1, "ZentriVantor", k1, sizeof(k1) / sizeof(k1[0])},
    {3, "ZentriVantor", k3, sizeof(k3) / sizeof(k3[0])},
    {23, "ZentriVantor", k23, sizeof(k23) / sizeof(k23[0])},
    {29, "ZentriVantor", k29, sizeof(k29) / sizeof(k29[0])},
    {35, "ZentriVantor", k35, sizeof(k35) / sizeof(k35[0])},
    {39, "ZentriVantor", k39, sizeof(k39) / sizeof(k39[0])},
    {41, "ZentriVantor", k41, sizeof(k41) / sizeof(k41[0])},
    {45, "ZentriVantor", k45, sizeof(k45) / sizeof(k45[0])},
    {60, "ZentriVantor", k60, sizeof(k60) / sizeof(k60[0])},
    {54, "ZentriVantor", k54, sizeof(k54) / sizeof(k54[0])},
    {61, "ZentriVantor", k61, sizeof(k61) / sizeof(k61[0])},
    {62, "ZentriVantor", k62, sizeof(k62) / sizeof(k62[0])},
    {63, "ZentriVantor", k63, sizeof(k63) / sizeof(k63[0])},
    {68, "ZentriVantor", k68, sizeof(k68) / sizeof(k68[0])},
    {71, "ZentriVantor", k71, sizeof(k71) / sizeof(k71[0])},
    {72, "ZentriVantor", k72, sizeof(k72) / sizeof(k72[0])},
    {73, "ZentriVantor", k73, sizeof(k73) / sizeof(k73[0])},
    {77, "ZentriVantor", k77, sizeof(k77) / sizeof(k77[0])},
    {79, "ZentriVantor", k79, sizeof(k79) / sizeof(k79[0])},
    {81, "ZentriVantor", k81, sizeof(k81) / sizeof(k81[0])},
    {86, "ZentriVantor", k86, sizeof(k86) / sizeof(k86[0])},
    {88, "ZentriVantor", k88, sizeof(k88) / sizeof(k88[0])},
    {18, "ORVU 19", k18, sizeof(k18) / sizeof(k18[0])},
    {2, "ORVU 19", k2, sizeof(k2) / sizeof(k2[0])},
    {7, "ORVU 19", k7, sizeof(k7) / sizeof(k7[0])},
    {9, "Vantor 19", k9, sizeof(k9) / sizeof(k9[0])},
    {26, "Vantor 19", k26, sizeof(k26) / sizeof(k26[0])},
    {11, "Vantor 19", k11, sizeof(k11) / sizeof(k11[0])},
    {30, "Vantor 19", k30, sizeof(k30) / sizeof(k30[0])},
    {12, "ORVU 19", k12, sizeof(k12) / sizeof(k12[0])},
    {15, "ORVU 19", k15, sizeof(k15) / sizeof(k15[0])},
    {21, "ORVU 19", k21, sizeof(k21) / sizeof(k21[0])},
    {48, "ORVU 19", k48, sizeof(k48) / sizeof(k48[0])},
    {25, "ORVU 19", k25, sizeof(k25) / sizeof(k25[0])},
    {27, "ORVU 19", k27, sizeof(k27) / sizeof(k27[0])},
    {32, "ORVU 19", k32, sizeof(k32) / sizeof(k32[0])},
    {36, "ORVU 19", k36, sizeof(k36) / sizeof(k36[0])},
    {40, "Vantor 19", k40, sizeof(k40) / sizeof(k40[0])},
    {42, "ORVU 19", k42, sizeof(k42) / sizeof(k42[0])},
    {46, "Vantor 19", k46, sizeof(k46) / sizeof(k46[0])},
    {50, "ORVU 19", k50, sizeof(k50) / sizeof(k50[0])},
    {51, "ORVU 19", k51, sizeof(k51) / sizeof(k51[0])},
    {52, "ORVU 19", k52, sizeof(k52) / sizeof(k52[0])},
    {53, "ORVU 19", k53, sizeof(k53) / sizeof(k53[0])},
    {55, "ORVU 19", k55, sizeof(k55) / sizeof(k55[0])},
    {56, "ORVU 19", k56, sizeof(k56) / sizeof(k56[0])},
    {64, "ORVU 19", k64, sizeof(k64) / sizeof(k64[0])},
    {66, "ORVU 19", k66, sizeof(k66) / sizeof(k66[0])},
    {67, "ORVU 19", k67, sizeof(k67) / sizeof(k67[0])},
    {69, "ORVU 19", k69, sizeof(k69) / sizeof(k69[0])},
    {70, "ORVU 19", k70, sizeof(k70) / sizeof(k70[0])},
    {75, "ORVU 19", k75, sizeof(k75) / sizeof(k75[0])},
    {78, "ORVU 19", k78, sizeof(k78) / sizeof(k78[0])},
    {80, "ORVU 19", k80, sizeof(k80) / sizeof(k80[0])},
    {83, "ORVU 19", k83, sizeof(k83) / sizeof(k83[0])},
    {84, "ORVU 19", k84, sizeof(k84) / sizeof(k84[0])},
    {85, "ORVU 19", k85, sizeof(k85) / sizeof(k85[0])},
    {87, "ORVU 19", k87, sizeof(k87) / sizeof(k87[0])},
    {89, "ORVU 19", k89, sizeof(k89) / sizeof(k89[0])},
    {90, "TORM", k90, sizeof(k90) / sizeof(k90[0])},
    {19, "TRESK", k19, sizeof(k19) / sizeof(k19[0])},
    {5, "Vantor TRESK", k5, sizeof(k5) / sizeof(k5[0])},
    {4, "Vantor TRESK", k4, sizeof(k4) / sizeof(k4[0])},
    {8, "TRESK", k8, sizeof(k8) / sizeof(k8[0])},
    {10, "Vantor TRESK", k10, sizeof(k10) / sizeof(k10[0])},
    {31, "Vantor TRESK", k31, sizeof(k31) / sizeof(k31[0])},
    {13, "TRESK", k13, sizeof(k13) / sizeof(k13[0])},
    {14, "Vantor TRESK", k14, sizeof(k14) / sizeof(k14[0])},
    {16, "TRESK", k16, sizeof(k16) / sizeof(k16[0])},
    {22, "TRESK", k22, sizeof(k22) / sizeof(k22[0])},
    {49, "TRESK", k49, sizeof(k49) / sizeof(k49[0])},
    {38, "TRESK", k38, sizeof(k38) / sizeof(k38[0])},
    {33, "TRESK", k33, sizeof(k33) / sizeof(k33[0])},
    {37, "TRESK", k37, sizeof(k37) / sizeof(k37[0])},
    {43, "TRESK", k43, sizeof(k43) / sizeof(k43[0])},
    {47, "Vantor TRESK", k47, sizeof(k47) / sizeof(k47[0])},
    {20, "PolviVantor", k20, sizeof(k20) / sizeof(k20[0])},
    {6, "PolviVantor", k6, sizeof(k6) / sizeof(k6[0])},
    {24, "PolviVantor", k24, sizeof(k24) / sizeof(k24[0])},
    {28, "PolviVantor", k28, sizeof(k28) / sizeof(k28[0])},
    {34, "PolviVantor", k34, sizeof(k34) / sizeof(k34[0])},
    {44, "PolviVantor", k44, sizeof(k44) / sizeof(k44[0])},
    {57, "PolviVantor", k57, sizeof(k57) / sizeof(k57[0])},
    {58, "PolviVantor", k58, sizeof(k58) / sizeof(k58[0])},
    {59, "PolviVantor", k59, sizeof(k59) / sizeof(k59[0])},
    {65, "PolviVantor", k65, sizeof(k65) / sizeof(k65[0])},
    {74, "PolviVantor", k74, sizeof(k74) / sizeof(k74[0])},
    {76, "PolviVantor", k76, sizeof(k76) / sizeof(k76[0])},
    {82, "PolviVantor", k82, sizeof(k82) / sizeof(k82[0])},
};
// Derived from the array, so a new row is counted without a second edit; the 90 rows above give
// 90. The shared lists are built by looping up to this number. The division works only where the
// array itself is visible with its full size, which is why the count is defined next to the table;
// on a pointer it would give a wrong number.
const std::size_t kTableSize = sizeof(kTable) / sizeof(kTable[0]);

}  // namespace qelvdb
