/*
 * Builds packets as byte vectors and parses received ones, with no state kept between calls.
 * Numbers are 16 bits, high byte first, and texts end in a zero byte; the small helpers at the top
 * carry these rules. Received bytes are checked for length before they are read, and malformed
 * input comes back as nothing instead of half a packet.
 */
#include "tftp/Packet.h"

#include <algorithm>
#include <cctype>

namespace tftp {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// High byte first whatever the machine's own order: 516 goes out as 2, 4.
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void putText(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// Reads zero-terminated texts from [at, n); false when the last one lacks its terminator.
bool texts(const std::uint8_t* p, std::size_t at, std::size_t n, std::vector<std::string>& out) {
    // For a request with name f and mode octet, at goes from 2 to 4 to 10, the end, giving two
    // texts. Nothing left to read counts as success.
    while (at < n) {
        const auto* end = std::find(p + at, p + n, std::uint8_t{0});
        if (end == p + n) return false;
        out.emplace_back(reinterpret_cast<const char*>(p + at), static_cast<std::size_t>(end - (p + at)));
        at = static_cast<std::size_t>(end - p) + 1;
    }
    return true;
}

// t must hold at least first texts, or the unsigned subtraction wraps; decode checks this for
// requests. Names are lowered, values kept as sent.
bool optionsFrom(const std::vector<std::string>& t, std::size_t first, Options& out) {
    if ((t.size() - first) % 2 != 0) return false;
    for (std::size_t i = first; i < t.size(); i += 2) out.emplace_back(lower(t[i]), t[i + 1]);
    return true;
}

}  // namespace

// Lowers just the name asked for, relying on decode for the stored ones; of duplicates the first
// wins.
std::optional<std::string> Packet::option(const std::string& name) const {
    const std::string key = lower(name);
    for (const auto& [k, v] : options)
        if (k == key) return v;
    return std::nullopt;
}

Bytes encodeRequest(Op op, const std::string& fileName, const Options& options, const std::string& mode) {
    Bytes b;
    put16(b, static_cast<std::uint16_t>(op));
    putText(b, fileName);
    putText(b, mode);
    for (const auto& [k, v] : options) {
        putText(b, k);
        putText(b, v);
    }
    return b;
}

// With n 0 the packet is the bare 4-byte header, the empty block that closes a transfer, and data
// is not read.
Bytes encodeData(std::uint16_t block, const std::uint8_t* data, std::size_t n) {
    Bytes b;
    b.reserve(4 + n);
    put16(b, static_cast<std::uint16_t>(Op::Data));
    put16(b, block);
    if (n) b.insert(b.end(), data, data + n);
    return b;
}

Bytes encodeAck(std::uint16_t block) {
    Bytes b;
    put16(b, static_cast<std::uint16_t>(Op::Ack));
    put16(b, block);
    return b;
}

Bytes encodeError(std::uint16_t code, const std::string& text) {
    Bytes b;
    put16(b, static_cast<std::uint16_t>(Op::Error));
    put16(b, code);
    putText(b, text);
    return b;
}

Bytes encodeOack(const Options& options) {
    Bytes b;
    put16(b, static_cast<std::uint16_t>(Op::Oack));
    for (const auto& [k, v] : options) {
        putText(b, k);
        putText(b, v);
    }
    return b;
}

std::optional<Packet> decode(const std::uint8_t* p, std::size_t n) {
    if (!p || n < 2) return std::nullopt;
    Packet pk;
    const std::uint16_t op = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    switch (op) {
    case 1:
    case 2: {
        std::vector<std::string> t;
        if (!texts(p, 2, n, t) || t.size() < 2) return std::nullopt;
        pk.op = static_cast<Op>(op);
        pk.fileName = t[0];
        // Lowered so that a peer may send OCTET and still match a compare with octet.
        pk.mode = lower(t[1]);
        if (!optionsFrom(t, 2, pk.options)) return std::nullopt;
        return pk;
    }
    case 3:
        if (n < 4) return std::nullopt;
        pk.op = Op::Data;
        pk.block = static_cast<std::uint16_t>((p[2] << 8) | p[3]);
        // The payload has no length field: it is whatever follows the header, possibly nothing.
        pk.data.assign(p + 4, p + n);
        return pk;
    case 4:
        if (n < 4) return std::nullopt;
        pk.op = Op::Ack;
        pk.block = static_cast<std::uint16_t>((p[2] << 8) | p[3]);
        return pk;
    case 5: {
        if (n < 4) return std::nullopt;
        pk.op = Op::Error;
        pk.errorCode = static_cast<std::uint16_t>((p[2] << 8) | p[3]);
        // Some peers leave out the text's terminator: take what is there.
        const auto* end = std::find(p + 4, p + n, std::uint8_t{0});
        pk.errorText.assign(reinterpret_cast<const char*>(p + 4), static_cast<std::size_t>(end - (p + 4)));
        return pk;
    }
    case 6: {
        std::vector<std::string> t;
        // No file name or mode here: the texts are option pairs from the first on, and an empty
        // list is accepted.
        if (!texts(p, 2, n, t)) return std::nullopt;
        pk.op = Op::Oack;
        if (!optionsFrom(t, 0, pk.options)) return std::nullopt;
        return pk;
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::uint64_t> numberOption(const std::string& text, std::uint64_t lo, std::uint64_t hi) {
    // 19 digits stay below 2^64, so v cannot overflow; 20 could. Leading zeros count towards the
    // limit.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

}  // namespace tftp
