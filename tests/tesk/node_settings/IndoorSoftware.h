// Picks an indoor-unit software by the compatibility features it must have or lack.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>

#include "NodeModel/VersionDB.h"

namespace tesktest {

// The first "ORVU 19" software with exactly the asked features; empty when the table has none.
inline std::string IndoorSoftwareWith(std::initializer_list<std::pair<unsigned, bool>> features) {
    const CVersionDB db;
    for (const char* code : {"OVU190001", "OVU190002", "OVU190003", "OVU190004", "OVU190005"})
        for (char major = 'A'; major <= 'H'; ++major)
            for (char minor = '0'; minor <= '5'; ++minor) {
                const std::string v = std::string(code) + " " + major + minor;
                bool all = true;
                for (const auto& [f, want] : features)
                    if (db.GetCompatibilityStatusOfText(f, v) != want) all = false;
                if (all) return v;
            }
    return {};
}

}  // namespace tesktest
