// The decisions of the radio and hop settings that need neither the model nor a window: which sheet
// and page a radio or hop gets, where limits come from, and the checks of typed values.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace radiohop {

// String ids of the radio and hop pages.
enum : std::uint32_t {
    IDS_RH_FREQ_NOT_NUMBER = 168,
    IDS_RH_FREQ_NOT_IN_BAND = 169,
    IDS_RH_FREQ_OFF_GRID = 170,
    IDS_RH_POWER_RANGE = 174,
    IDS_RH_POWER_NOT_NUMBER = 175,
    IDS_RH_INTERRUPT = 184,
    IDS_RH_SHEET_TITLE = 140,
    IDS_RH_HOP_TITLE = 257,
    IDS_RH_FAR_ID_TITLE = 258,
    IDS_RH_SETTING_HOP = 260,
    IDS_RH_DEFAULTS_FROM = 263,
    IDS_RH_FREQ_FROM = 265,
    IDS_RH_OU1B = 205,
    IDS_RH_MOD_QUESTION = 61465,
    IDS_RH_MOD_QUESTION_OFFLINE = 61466,
    IDS_RH_MOD_CAPACITY = 61468,
    IDS_RH_CAPACITY_MOD = 61469,
    IDS_RH_WARM_RESET_WAIT = 61475,
    IDS_RH_MOD_BREAKS_HOP = 61498,
};
// The texts by id; empty for an id the table lacks.
std::string RhString(std::uint32_t id);
// printf-like filling of %s, %d, %u, %lu in order with the given texts.
std::string RhFormat(const std::string& pattern, std::initializer_list<std::string> args);

// ---- sheets

// Which radio page a first-family radio gets.
enum class RadioPage { Single, HotStandby, Diversity };
// A protected pair: the radio is protected and (two first-family radios on indoor unit A in
// operating mode 1, or on the first positions of both indoor units in operating mode 2).
bool IsProtectedPair(bool protectedRadio, int radiosOnIuA, int radiosInFirstPositions, unsigned operatingMode);
RadioPage RadioPageFor(bool protectedPair, int protectionMethod);

// The settings page of a hop by its far radios' types (IsA: 2 or 3 first family, 4 second; 0 none).
enum class HopPage { None, ZentriSingle, PolviSingle, ZentriProtected };
HopPage HopPageFor(bool hasHopObject, bool protectedHop, int farTypeA, int farTypeB);
bool IsFirstFamily(int type);
// Hot standby (protection methods 1 and 4) or diversity page on a protected hop.
bool HotStandbyMethod(int method);

// The codes of the far units of a hop that the far identification page takes.
struct FarIdCodes {
    int radioA, radioB, indoorA, indoorB;
};
FarIdCodes FarIdCodesOf(int hop);

// ---- limits

// "%lu ... %lu kHz?" and "%d ... %d ?": the two numbers, or nothing.
std::optional<std::pair<unsigned long, unsigned long>> ParseFrequencyRange(const std::string& text);
std::optional<std::pair<int, int>> ParsePowerRange(const std::string& text);

// Where a limit pair comes from: the unit model's table, else the node's range text.
enum class LimitSource { Model, Text, None };
// Frequency: the model when both values are non-zero; power: the model unless both are 0.
LimitSource FrequencyLimitSource(unsigned long modelLow, unsigned long modelHigh, bool textParses);
LimitSource PowerLimitSource(int modelLow, int modelHigh, bool textParses);

// The frequency step in kHz of the step item's attribute (1: 1 kHz, else 1.75 MHz).
unsigned long StepOfAttribute(int attribute);
constexpr unsigned long kDefaultStep = 1750;
// The value lies on the step grid; a step of 0 counts as the 1.75 MHz grid.
bool OnGrid(unsigned long value, unsigned long step);
// The intersection of two ranges, each value taken only when both are non-zero (else 0).
std::pair<unsigned long, unsigned long> Intersect(unsigned long lowA, unsigned long highA, unsigned long lowB,
                                                  unsigned long highB);

// ---- typed values

// A parsed whole number ("%lu"/"%d": leading blanks, digits, the rest ignored); nothing otherwise.
std::optional<unsigned long> ParseUnsigned(const std::string& text);
std::optional<long> ParseSigned(const std::string& text);

// The check of a typed TX frequency: 0 when it passes, else the message id (168, 169, 170).
// Without node limits the sub-band check decides (inBand) and the grid is the given step.
std::uint32_t CheckTxFrequency(const std::string& text, bool limitsKnown, unsigned long low, unsigned long high,
                               unsigned long step, bool (*inBand)(unsigned long) = nullptr);
// The check of a typed maximum TX power: 0, or 175 (not a number), 174 (outside low..high).
std::uint32_t CheckTxPower(const std::string& text, int low, int high);

// A press of the power spin: the new position, or nothing when it is refused (outside the range).
std::optional<int> SpinPress(int start, int delta, int low, int high);
// The value a typed power is pulled to; nothing for a text that is no number (the page refuses it
// with the range message instead of making a value up).
std::optional<int> ClampPower(const std::string& text, int low, int high);

// ---- modulation and capacity

// Capacity codes 3 and 4 (8x2 and 16x2 Mbit/s) allow 16-state; 1 and 2 do not; unknown allows.
bool SixteenStateAllowed(int capacityCode);
// The modulation choice (0 4-state, 1 16-state) is refused on a capacity combo entry (0..3).
bool ModulationRefused(int modulationIndex, int capacityIndex);
// The capacity attribute (1..4) is refused while 16-state is selected.
bool CapacityRefused(int capacityAttribute, int modulationIndex);
// 16-state on a modulation combo: shown and the interleave combo hidden (radio page) or disabled (hop).
bool InterleaveShown(bool modulationSupported, int modulationIndex);

// ---- hops

// The end whose frequency items a hop page shows: the near end when its TX is above its RX.
bool ShowNearEnd(unsigned long nearTx, unsigned long nearRx);
// The scrambler test of an indoor unit at the near end: type after stepping over a "TV" parent.
bool NearIndoorPassesScrambler(bool hasParent, const std::string& parentType, bool parentCapability66);
// The far node's first indoor unit ("" when there is none).
bool FarIndoorPassesScrambler(const std::string& farIndoorType, bool capability66);
// The largest BER gating time that allows changes on a protected hop (seconds).
constexpr unsigned kMaxGatingTime = 3;
bool GatingBlocks(std::optional<unsigned> nearSeconds, std::optional<unsigned> farSeconds);
// Crossed pairs on a diversity hop: near A's TX equals far B's RX or near B's TX equals far A's RX.
bool PairsCrossed(unsigned long nearATx, unsigned long nearBTx, unsigned long farARx, unsigned long farBRx);

// ---- protected pairs

// The active unit of a pair: the transmitting unit when it is one of the two, else the pair query's
// choice (secondActive).
unsigned ActiveUnit(std::optional<unsigned> transmitting, unsigned first, unsigned second, bool secondActive);

}  // namespace radiohop
