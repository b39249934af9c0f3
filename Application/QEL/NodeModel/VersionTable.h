// The compiled-in compatibility table that every CVersionDB reads.
#pragma once
#include <cstddef>

namespace qelvdb {

struct TableEntry {
    const char* text;  // product code, one blank, version
    bool flag;
};

struct TableList {
    unsigned id;
    const char* family;
    const TableEntry* entries;
    std::size_t count;
};

extern const TableList kTable[];
extern const std::size_t kTableSize;

}  // namespace qelvdb
