// Result codes of the unit families' hop status scan.
#pragma once
#include "CfgItems/QelResults.h"

constexpr long QEL_E_SB_NO_UNIT = QEL_RESULT(0x82010405u);
constexpr long QEL_E_HOP_STATUS_COMMAND = QEL_RESULT(0x82010406u);
