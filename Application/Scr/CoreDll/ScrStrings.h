// The script library's own string table: error texts and the status words of command reports.
#pragma once
#include <string>

#include "base/StringTable.h"

const base::StringTable& ScrStringTable();

struct ScrOwnerTexts {
    std::string done;
    std::string illegal;
    std::string rights;
    std::string functional;
    std::string unknown;
};
const ScrOwnerTexts& ScrStatusWords();
