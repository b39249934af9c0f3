// The AUX and PPP cross-connection picture without its window: the 18 connection points, which
// kinds may join, the PPP time-slot value, which buses are there and what the page writes.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace auxppp {

enum class Kind { Ppp = 1, HopLan = 2, AuxFast = 3, AuxSlow = 4 };

// Point indices: 0..2 PPP 0..2, 3..8 AUX P1 F/S, P2 F/S, P3 F/S, then the bus slots.
enum Point : int {
    Ppp0, Ppp1, Ppp2, P1Fast, P1Slow, P2Fast, P2Slow, P3Fast, P3Slow,
    RightHop, RightFast, RightSlow, TopHop, TopFast, TopSlow, LeftHop, LeftFast, LeftSlow,
    kPointCount
};
constexpr int kSourceCount = 9;

struct PointDef {
    int controlId;
    const char* text;
    int code;          // -1 none
    int group;         // 0 sources, 1 left, 2 top, 3 right bus
    Kind kind;
    std::uint8_t auxSlot;  // 0 none
};
const PointDef& Def(int point);
int PointOfControl(int controlId);  // -1 when none

// Whether a point of kind `self` may be joined to one of kind `other`; x: PPP over AUX allowed.
bool CanJoin(Kind self, Kind other, bool x);

// The PPP time-slot value: PP 10 CC ff, PP ff numbered / fe unnumbered; ffffffff not connected.
constexpr std::uint32_t kNoTsa = 0xffffffffu;
std::uint32_t EncodeTsa(int target, bool numbered);  // target a Hop lan or bus AUX fast point
struct DecodedTsa {
    int target = -1;  // Hop lan point, or the AUX port's fast point (P1Fast...) for CC 5b..5d
    bool numbered = true;
};
DecodedTsa DecodeTsa(std::uint32_t value);
bool IsConnectedTsa(std::uint32_t value);
// The item's decimal text; anything unreadable counts as not connected.
std::uint32_t ParseTsaText(const std::string& text);
std::string TsaText(std::uint32_t value);

// AUX port (fast point) whose line a PPP on an AUX fast slot takes: the first free one in P2, P3,
// P1 order (mode 2: P2, P3). `lineFree[k]` for P1..P3. -1 when none.
int FindFreeAuxFastLine(unsigned mode, const std::array<bool, 3>& lineFree);

// What the node holds that decides which points may be used.
struct NodeFacts {
    unsigned mode = 0;
    bool pppSupported = false;
    std::array<bool, 3> auxAt{};  // AUX plug-in at SLOT1A, SLOT2A, SLOT3A
    bool tarvexAt3A = false;
    bool tarvexAt3B = false;
};
std::array<bool, kPointCount> Availability(const NodeFacts& facts);

// Why a point's button is greyed, for its tooltip. ref: the selected point it is judged against
// (-1 none). Empty when nothing here keeps it greyed.
struct GreyedState {
    std::array<bool, kPointCount> available{};
    std::array<bool, kPointCount> inUse{};
    int ref = -1;
    bool x = true;
    bool pppSupported = false;
};
std::string GreyedReason(int point, const GreyedState& s);

struct BusLabels {
    std::string right, top, left;
};
BusLabels Labels(unsigned mode, bool topPresent, bool leftPresent);

// The writes OK makes for the three PPP items, in order: only the interfaces whose value
// changed; a changed interface that was connected is first set to no time slot, and interfaces
// leaving their slot are written before those taking one, so that no two interfaces hold the same
// slot in between. Unchanged interfaces are never touched.
struct TsaWrite {
    int ppp;
    std::uint32_t value;
};
std::vector<TsaWrite> PlanTsaWrites(const std::array<std::uint32_t, 3>& before,
                                    const std::array<std::uint32_t, 3>& after);
// The PPP interfaces (0..2) whose connection the writes would take away or move while the
// program reaches the node through them; `linkPpp` the interface the link runs on, -1 none.
bool CutsOwnLink(const std::array<std::uint32_t, 3>& before, const std::array<std::uint32_t, 3>& after,
                 int linkPpp);

}  // namespace auxppp
