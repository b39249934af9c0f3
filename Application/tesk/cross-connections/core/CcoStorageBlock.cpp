/*
 * Converts the stored banks to and from the byte block kept in a node file. A header with total
 * size, bank count and active id is followed by bank records of fixed size, each with room for the
 * full number of connections. Encoding cuts what exceeds the limits, while decoding refuses a
 * block that breaks them. Both functions use the same offsets, so a layout change has to be made
 * in both.
 */
#include "cross-connections/core/CcoStorageBlock.h"

#include <algorithm>
#include <cstring>

namespace {

void putName(std::uint8_t* field, const std::string& name) {
    // A name of 32 characters fills its field without a terminator.
    std::memset(field, 0, kCcoNameLength);
    // A longer name is cut to 32 bytes; a shorter one keeps the zeros set above, which getName
    // takes as its end.
    std::memcpy(field, name.data(), std::min(name.size(), kCcoNameLength));
}

std::string getName(const std::uint8_t* field) {
    // The search stops at the field's end, so a name without a terminator comes back with all 32
    // characters.
    const auto* end = std::find(field, field + kCcoNameLength, 0);
    return std::string(field, end);
}

}  // namespace

std::vector<std::uint8_t> EncodeCcoStorage(const CcoStorage& s) {
    const std::size_t n = std::min<std::size_t>(s.banks.size(), kCcoMaxBanks);
    const std::size_t total = kCcoStorageHeader + kCcoStorageBank * n;
    // Zero filling gives unused connection slots a defined content.
    std::vector<std::uint8_t> b(total, 0);
    // The size is stored low byte first: 300 would become 44 and 1.
    b[0] = static_cast<std::uint8_t>(total);
    b[1] = static_cast<std::uint8_t>(total >> 8);
    b[2] = 1;
    b[3] = static_cast<std::uint8_t>(n);
    b[4] = s.active;
    for (std::size_t i = 0; i < n; ++i) {
        const CcoStorageBank& bank = s.banks[i];
        std::uint8_t* e = b.data() + kCcoStorageHeader + kCcoStorageBank * i;
        e[0] = bank.id;
        putName(e + 1, bank.name);
        // A bank not read is stored without connections, and a marker takes the place of its
        // count, so decoding can tell it from an empty bank.
        const std::size_t m = bank.notRead ? 0 : std::min<std::size_t>(bank.connections.size(), kCcoMaxConnections);
        e[33] = bank.notRead ? kCcoNotReadCount : static_cast<std::uint8_t>(m);
        for (std::size_t k = 0; k < m; ++k) {
            const CCCConnection& c = bank.connections[k];
            std::uint8_t* x = e + 34 + kCcoStoredConnection * k;
            x[0] = c.startKind;
            x[1] = c.startValue;
            x[2] = c.endKind;
            x[3] = c.endValue;
            putName(x + 4, c.name);
        }
    }
    return b;
}

long DecodeCcoStorage(const std::uint8_t* data, std::size_t size, CcoStorage& out) {
    if (!data || size < kCcoStorageHeader) return CCO_E_BAD_BLOCK;
    const std::size_t total = static_cast<std::size_t>(data[0] | data[1] << 8);
    const std::size_t n = data[3];
    if (n > static_cast<std::size_t>(kCcoMaxBanks)) return CCO_E_BAD_BLOCK;
    const std::size_t expected = kCcoStorageHeader + kCcoStorageBank * n;
    // Both the size written in the block and the size received must fit the bank count, because
    // the loops below read at fixed offsets without further size checks.
    if (total != expected || size != expected) return CCO_E_BAD_BLOCK;
    CcoStorage s;
    s.kind = data[2];
    s.active = data[4];
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* e = data + kCcoStorageHeader + kCcoStorageBank * i;
        CcoStorageBank bank;
        bank.id = e[0];
        // Ids are 0..3 and name one bank each.
        if (bank.id >= kCcoMaxBanks) return CCO_E_BAD_BLOCK;
        for (const auto& other : s.banks)
            if (other.id == bank.id) return CCO_E_BAD_BLOCK;
        bank.name = getName(e + 1);
        // The marker must be recognised before the byte is used as a count.
        bank.notRead = e[33] == kCcoNotReadCount;
        const std::size_t m = bank.notRead ? 0 : e[33];
        if (m > static_cast<std::size_t>(kCcoMaxConnections)) return CCO_E_BAD_BLOCK;
        for (std::size_t k = 0; k < m; ++k) {
            const std::uint8_t* x = e + 34 + kCcoStoredConnection * k;
            CCCConnection c;
            c.startKind = x[0];
            c.startValue = x[1];
            c.endKind = x[2];
            c.endValue = x[3];
            c.name = getName(x + 4);
            // CCCBank::AddConnection refuses such an entry too.
            if (c.IsEmpty()) return CCO_E_BAD_BLOCK;
            bank.connections.push_back(std::move(c));
        }
        s.banks.push_back(std::move(bank));
    }
    // Assigned only after every check has passed, so a refused block leaves out untouched.
    out = std::move(s);
    return 0;
}
