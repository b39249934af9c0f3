// The cross-connection block of a node file (chunk "CCOD"): header, up to four banks of up to 32
// connections, little-endian sizes, names of at most 32 characters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cross-connections/core/CcoModel.h"

constexpr std::size_t kCcoStorageHeader = 5;
constexpr std::size_t kCcoStoredConnection = 36;
constexpr std::size_t kCcoStorageBank = 34 + kCcoStoredConnection * kCcoMaxConnections;  // 1186
// The connection count of a bank that was not read.
constexpr std::uint8_t kCcoNotReadCount = 0xFF;

struct CcoStorageBank {
    BYTE id = 0;
    std::string name;
    std::vector<CCCConnection> connections;
    // The node did not give this bank whole: stored with its id and name, a count of kCcoNotReadCount
    // and no connections.
    bool notRead = false;
};

struct CcoStorage {
    BYTE kind = 1;
    BYTE active = 0;
    std::vector<CcoStorageBank> banks;
};

// The block's bytes; banks beyond four and connections beyond 32 are not written.
std::vector<std::uint8_t> EncodeCcoStorage(const CcoStorage& s);
// A block from a node file: every count and size is checked against the bytes given;
// CCO_E_BAD_BLOCK for anything that does not hold, out untouched then.
long DecodeCcoStorage(const std::uint8_t* data, std::size_t size, CcoStorage& out);
