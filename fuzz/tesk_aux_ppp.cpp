// The AUX/PPP page's time-slot values: any item text read as a value, any three values before and
// after as the page plans their writes; encoded values decode to their target.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cross-connections/core/AuxPppLogic.h"

using namespace auxppp;

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Two interfaces on one time slot (the same target).
bool clash(const std::array<std::uint32_t, 3>& v) {
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = i + 1; k < 3; ++k)
            if (IsConnectedTsa(v[i]) && DecodeTsa(v[i]).target == DecodeTsa(v[k]).target) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The whole input as an item's text (up to its first NUL, as the item hands it over).
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    const std::uint32_t parsed = ParseTsaText(text);
    if (parsed != kNoTsa && ParseTsaText(TsaText(parsed)) != parsed) __builtin_trap();

    if (size < 25) return 0;
    std::array<std::uint32_t, 3> before{}, after{};
    for (std::size_t i = 0; i < 3; ++i) {
        before[i] = be32(data + 4 * i);
        after[i] = be32(data + 12 + 4 * i);
    }
    const std::uint8_t flags = data[24];
    for (std::uint32_t v : before) {
        const DecodedTsa d = DecodeTsa(v);
        if (d.target >= kPointCount) __builtin_trap();
        if (d.target >= 0 && DecodeTsa(EncodeTsa(d.target, d.numbered)).target != d.target) __builtin_trap();
        if (IsConnectedTsa(v) != (d.target >= 0)) __builtin_trap();
    }
    // The planned writes end in the values after, and no two interfaces hold one slot in between.
    const bool checked = !clash(before) && !clash(after);
    std::array<std::uint32_t, 3> node = before;
    for (const TsaWrite& w : PlanTsaWrites(before, after)) {
        if (w.ppp < 0 || w.ppp > 2) __builtin_trap();
        node[static_cast<std::size_t>(w.ppp)] = w.value;
        if (checked && clash(node)) __builtin_trap();
    }
    if (node != after) __builtin_trap();
    CutsOwnLink(before, after, static_cast<int>(flags % 5) - 1);

    NodeFacts facts;
    facts.mode = flags & 3;
    facts.pppSupported = flags & 4;
    facts.auxAt = {bool(flags & 8), bool(flags & 16), bool(flags & 32)};
    facts.tarvexAt3A = flags & 64;
    facts.tarvexAt3B = flags & 128;
    Availability(facts);
    Labels(facts.mode, flags & 8, flags & 16);
    FindFreeAuxFastLine(facts.mode, facts.auxAt);
    return 0;
}
