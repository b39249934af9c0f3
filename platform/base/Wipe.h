// Overwrites a secret's characters before its memory goes back.
#pragma once
#include <cstddef>
#include <string>

namespace base {

inline void wipe(std::string& s) {
    // Volatile: the stores must survive, though the memory is freed right after.
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = '\0';
    s.clear();
}

}  // namespace base
