// Result codes of fault management.
#pragma once
#include "base/Result.h"

namespace fmt {

constexpr base::Result kFail = base::fromBits(0x8000FFDEu);            // failed read or bad reply
constexpr base::Result kNoLink = base::fromBits(0x87010401u);          // no connection object
constexpr base::Result kRefusedIllegal = base::fromBits(0x87019001u);  // '?'
constexpr base::Result kRefusedRights = base::fromBits(0x87019002u);   // '!'
constexpr base::Result kRefusedFunctional = base::fromBits(0x87019003u);  // '#'
constexpr base::Result kNodeBusy = base::fromBits(0x87019005u);           // the node answered busy
constexpr base::Result kHopDown = base::fromBits(0x87019006u);            // not asked: its hop is down
constexpr base::Result kBadSubBlock = base::fromBits(0x84025001u);
constexpr base::Result kBadUnit = base::fromBits(0x84025002u);
constexpr base::Result kBadFaultCode = base::fromBits(0x84025003u);
constexpr base::Result kNoText = base::fromBits(0x84025005u);       // empty troubleshooting reply
constexpr base::Result kBadIndex = base::fromBits(0x84012C01u);     // row index beyond the list
constexpr base::Result kBadLine = base::fromBits(0x84030401u);      // print-form line beyond the form

// The node's refusal as the user reads it; empty for any other failure.
inline const char* RefusalText(base::Result r) {
    if (r == kRefusedIllegal) return "illegal command";
    if (r == kRefusedRights) return "missing rights";
    if (r == kRefusedFunctional) return "functional error";
    if (r == kNodeBusy) return "busy";
    return "";
}

}  // namespace fmt
