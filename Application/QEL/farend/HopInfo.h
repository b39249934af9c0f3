// The build record of one far-end build: the near node's hops and what each far end holds.
#pragma once
#include "CfgItems/QelResults.h"

class CQelFe;
class CQelFarFe;

// Far-end management is off.
constexpr long QEL_E_FEM_DISABLED = QEL_RESULT(0x82023802u);
// A slot byte that is no radio slot.
constexpr long QEL_E_NO_HOP = QEL_RESULT(0x82023801u);
// A far FE number that the far node doesn't hold.
constexpr long QEL_E_NO_FE = QEL_RESULT(0x82041401u);

// Protection equipment codes of the near and the far node.
enum QelProtectionEQ : int {
    QelProtNone = 9,
    QelProtSingle = 1,
    QelProt1IU2OU = 2,
    QelProt2IU2OU = 3,
};

struct hop_info_item {
    bool present = false;
    bool isProtected = false;
    CQelFe* nearRadio[2] = {nullptr, nullptr};  // borrowed from the near model
    int farRadioRecord[2] = {-1, -1};
    CQelFarFe* farRadio[2] = {nullptr, nullptr};
    int farIURecord[2] = {-1, -1};
    CQelFarFe* farIU[2] = {nullptr, nullptr};
    int farPluginRecord[6] = {-1, -1, -1, -1, -1, -1};
    CQelFarFe* farPlugin[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // Read when no far radio record A exists: starts unknown rather than undefined.
    int radioUnitType = 0;
    int farProtection = QelProtNone;
};

struct hop_info {
    int protection = QelProtNone;
    int hops = 0;
    hop_info_item items[5];  // by hop id 0..4
};

// The error value of a far node build, caught by the build's own handler.
struct CQelFemException {
    long code;
};
