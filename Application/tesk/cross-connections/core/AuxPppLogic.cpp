/*
 * Decides how PPP interfaces, Hop lan slots and AUX lines may be joined and turns a PPP's choice
 * into the 32-bit value stored for it. Points are plain indices into one table, and their order in
 * the enum carries the arithmetic that leads from a port number to its fast or slow point.
 * EncodeTsa and DecodeTsa convert between a point and the value, and the planning functions
 * compare the values before and after an edit to find safe steps between them. Nothing here keeps
 * state: callers pass in the node's facts and get back availability, labels, tooltips or writes.
 */
#include "cross-connections/core/AuxPppLogic.h"

#include <cstdio>
#include <cstdlib>

namespace auxppp {

namespace {

// Rows stand in the order of the Point enum, since Def and PointOfControl treat the row number as
// the point. A new row needs its enumerator at the same place.
const PointDef kPoints[kPointCount] = {
    {322, "0", 30, 0, Kind::Ppp, 0},
    {323, "1", 20, 0, Kind::Ppp, 0},
    {324, "2", 10, 0, Kind::Ppp, 0},
    {325, "F", -1, 0, Kind::AuxFast, 0x11},
    {326, "S", -1, 0, Kind::AuxSlow, 0x11},
    {328, "F", -1, 0, Kind::AuxFast, 0x12},
    {329, "S", -1, 0, Kind::AuxSlow, 0x12},
    {330, "F", -1, 0, Kind::AuxFast, 0x13},
    {331, "S", -1, 0, Kind::AuxSlow, 0x13},
    {8704, "Hop lan", 0x30, 3, Kind::HopLan, 0},
    {8705, "AUX Fast", 0x5b, 3, Kind::AuxFast, 0x11},
    {8706, "AUXSlow", -1, 3, Kind::AuxSlow, 0x11},
    {8701, "Hoplan", 0x20, 2, Kind::HopLan, 0},
    {8702, "AUX Fast", 0x5c, 2, Kind::AuxFast, 0x12},
    {8703, "AUX Slow", -1, 2, Kind::AuxSlow, 0x12},
    {8707, "Hop lan", 0x10, 1, Kind::HopLan, 0},
    {8708, "AUX Fast", 0x5d, 1, Kind::AuxFast, 0x13},
    {8709, "AUXSlow", -1, 1, Kind::AuxSlow, 0x13},
};

// CC byte of the value for a Hop lan point or an AUX port.
int CodeOf(int target) {
    // An AUX line is named here by its port's fast point, P1Fast to P3Fast. Other points give -1,
    // which EncodeTsa turns into kNoTsa.
    switch (target) {
    case RightHop: return 0x30;
    case TopHop: return 0x20;
    case LeftHop: return 0x10;
    case P1Fast: return 0x5b;
    case P2Fast: return 0x5c;
    case P3Fast: return 0x5d;
    default: return -1;
    }
}

}  // namespace

const PointDef& Def(int point) { return kPoints[point]; }

int PointOfControl(int controlId) {
    for (int i = 0; i < kPointCount; ++i)
        if (kPoints[i].controlId == controlId) return i;
    return -1;
}

bool CanJoin(Kind self, Kind other, bool x) {
    // The answer is the same with self and other exchanged, so it does not matter which of two
    // points was selected first.
    switch (self) {
    case Kind::Ppp:
        if (other == Kind::AuxSlow) return false;
        if (other == Kind::AuxFast) return x;
        return true;
    case Kind::HopLan: return other == Kind::Ppp;
    case Kind::AuxFast:
        if (other == Kind::HopLan || other == Kind::AuxSlow) return false;
        if (other == Kind::Ppp) return x;
        return true;
    case Kind::AuxSlow: return other == Kind::AuxSlow;
    }
    return false;
}

std::uint32_t EncodeTsa(int target, bool numbered) {
    const int cc = CodeOf(target);
    if (cc < 0) return kNoTsa;
    const std::uint32_t pp = numbered ? 0xffu : 0xfeu;
    // P2Fast unnumbered gives the bytes fe 10 5c ff, and RightHop numbered gives ff 10 30 ff.
    return (pp << 24) | (0x10u << 16) | (static_cast<std::uint32_t>(cc) << 8) | 0xffu;
}

DecodedTsa DecodeTsa(std::uint32_t value) {
    DecodedTsa out;
    const std::uint32_t pp = value >> 24;
    // Filled in before the value is checked, so it is set even without a target: kNoTsa decodes to
    // target -1 and numbered true.
    out.numbered = pp != 0xfe;
    if (value == kNoTsa || (pp != 0xff && pp != 0xfe) || ((value >> 16) & 0xff) != 0x10) return out;
    const int cc = static_cast<int>((value >> 8) & 0xff);
    // Searching through CodeOf keeps encoding and decoding on the same codes. An unknown CC byte
    // leaves the target at -1, and the lowest byte is not looked at.
    for (int p : {RightHop, TopHop, LeftHop, P1Fast, P2Fast, P3Fast})
        if (CodeOf(p) == cc) out.target = p;
    return out;
}

bool IsConnectedTsa(std::uint32_t value) { return DecodeTsa(value).target >= 0; }

std::uint32_t ParseTsaText(const std::string& text) {
    if (text.empty()) return kNoTsa;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // Digits followed by anything else, even a blank, are refused as a whole. A number too large
    // for strtoull comes back as its maximum and fails the same range test.
    if (end == text.c_str() || *end != '\0' || v > 0xffffffffull) return kNoTsa;
    return static_cast<std::uint32_t>(v);
}

std::string TsaText(std::uint32_t value) { return std::to_string(value); }

int FindFreeAuxFastLine(unsigned mode, const std::array<bool, 3>& lineFree) {
    // P1's fast line is the one the first bus carries in most set-ups: it is taken last, and in
    // the protected mode with two indoor units not at all.
    static const int order[] = {1, 2, 0};
    const int n = mode == 2 ? 2 : 3;
    // Fast and slow points alternate in the enum, hence the step of 2: with P2 taken and P3 free,
    // the result is 3 + 2 * 2 = 7, which is P3Fast.
    for (int i = 0; i < n; ++i)
        if (lineFree[static_cast<std::size_t>(order[i])]) return P1Fast + 2 * order[i];
    return -1;
}

std::array<bool, kPointCount> Availability(const NodeFacts& f) {
    std::array<bool, kPointCount> a{};
    for (int p = Ppp0; p <= Ppp2; ++p) a[static_cast<std::size_t>(p)] = f.pppSupported;
    for (int k = 0; k < 3; ++k) {
        a[static_cast<std::size_t>(P1Fast + 2 * k)] = f.auxAt[static_cast<std::size_t>(k)];
        a[static_cast<std::size_t>(P1Slow + 2 * k)] = f.auxAt[static_cast<std::size_t>(k)];
    }
    // The right bus is available in each mode. The top bus depends on tarvexAt3A in mode 1 only;
    // the left bus depends on it in modes 0 and 1, and otherwise either of the two flags will do.
    bool top = true, left = false;
    if (f.mode == 0) {
        left = f.tarvexAt3A;
    } else if (f.mode == 1) {
        top = left = f.tarvexAt3A;
    } else {
        left = f.tarvexAt3A || f.tarvexAt3B;
    }
    for (int p = RightHop; p <= RightSlow; ++p) a[static_cast<std::size_t>(p)] = true;
    for (int p = TopHop; p <= TopSlow; ++p) a[static_cast<std::size_t>(p)] = top;
    for (int p = LeftHop; p <= LeftSlow; ++p) a[static_cast<std::size_t>(p)] = left;
    return a;
}

BusLabels Labels(unsigned mode, bool topPresent, bool leftPresent) {
    BusLabels l;
    if (mode == 1) {
        l = {"Protected\nTV1 && TV2\nin\nIUA", "Plug-in TV3", "Plug-in TV4"};
    } else if (mode == 2) {
        l = {"Protected\nTV1\nin\nIUA && IUB", "IUA TV2", "Plug-in TV3"};
    } else {
        l = {"IUA TV1", "IUA TV2", "Plug-in TV3"};
    }
    // A missing bus keeps its name and gains a note, so the user still sees which bus is meant.
    if (!topPresent) l.top += "\n(not present)";
    if (!leftPresent) l.left += "\n(not present)";
    return l;
}

std::vector<TsaWrite> PlanTsaWrites(const std::array<std::uint32_t, 3>& before,
                                    const std::array<std::uint32_t, 3>& after) {
    std::vector<TsaWrite> out;
    // Only a move from one time slot to another needs this extra release. When PPP 0 and PPP 1
    // swap Hop lan slots, both are first written with kNoTsa and then both get their new value,
    // four writes in all.
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (before[k] != after[k] && IsConnectedTsa(before[k]) && IsConnectedTsa(after[k]))
            out.push_back({i, kNoTsa});
    }
    // Slots given up first, then the new connections: one interface may take the slot another gives up.
    for (const bool connecting : {false, true}) {
        for (int i = 0; i < 3; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (before[k] != after[k] && IsConnectedTsa(after[k]) == connecting) out.push_back({i, after[k]});
        }
    }
    return out;
}

bool CutsOwnLink(const std::array<std::uint32_t, 3>& before, const std::array<std::uint32_t, 3>& after,
                 int linkPpp) {
    if (linkPpp < 0 || linkPpp > 2) return false;
    const auto k = static_cast<std::size_t>(linkPpp);
    // Any change of a connected value counts, even numbered to unnumbered on the same slot,
    // because PlanTsaWrites releases the slot before writing the new value.
    return IsConnectedTsa(before[k]) && before[k] != after[k];
}

std::string GreyedReason(int point, const GreyedState& s) {
    if (point < 0 || point >= kPointCount) return {};
    const auto k = static_cast<std::size_t>(point);
    const PointDef& d = Def(point);
    // Integer division puts both lines of a port together: P2Slow is 6, (6 - 3) / 2 = 1, so the
    // text is AUX P2.
    auto port = [](int p) { return std::string("AUX P") + static_cast<char>('1' + (p - P1Fast) / 2); };
    auto kindName = [](Kind kind) {
        switch (kind) {
            case Kind::Ppp:
                return "a PPP interface";
            case Kind::HopLan:
                return "a Hop lan slot";
            case Kind::AuxFast:
                return "an AUX fast line";
            default:
                return "an AUX slow line";
        }
    };
    // Causes are tried from the equipment upwards: a point that is not there is reported as such
    // before its use or its fit with the selected point is considered.
    if (!s.available[k]) {
        if (d.kind == Kind::Ppp && !s.pppSupported) return "The node's software has no PPP interfaces.";
        if (point >= P1Fast && point <= P3Slow)
            return port(point) + " has no AUX plug-in unit: its slot, SLOT" +
                   static_cast<char>('1' + (point - P1Fast) / 2) + "A, holds none.";
        return "This bus is not present in the node's equipment and operating mode.";
    }
    if (s.inUse[k] && point >= P1Fast && point <= P3Slow)
        return "The fast line of " + port(point) + " carries a PPP interface.";
    // A point is not judged against itself, or a selected Hop lan slot would be told that it
    // cannot join a Hop lan slot.
    if (s.ref >= 0 && s.ref != point && s.ref < kPointCount) {
        const Kind other = Def(s.ref).kind;
        if (!CanJoin(d.kind, other, s.x)) {
            // These two kinds fail to join only because x is false, so the text blames the
            // software and not the kinds.
            if (!s.x && ((d.kind == Kind::Ppp && other == Kind::AuxFast) ||
                         (d.kind == Kind::AuxFast && other == Kind::Ppp)))
                return "The indoor unit's software does not carry PPP over an AUX fast line.";
            return std::string("This is ") + kindName(d.kind) +
                   ": it can not be joined to the selected point, " + kindName(other) + ".";
        }
    }
    return {};
}

}  // namespace auxppp
