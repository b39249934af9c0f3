/*
 * Decides which page a radio or hop gets, where its limits come from and whether typed or chosen
 * values are acceptable, using nothing but the arguments passed in. A limit text is parsed first,
 * a LimitSource is chosen, and the typed text is then checked against the resulting range. The two
 * checks of typed values return 0 or a string id, which RhString turns into a text and RhFormat
 * fills. The only state is the constant string table, so the functions can be called in any order.
 */
#include "radio-hop/RadioRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/StringTable.h"

namespace radiohop {

namespace {
const base::StringTable& Table() {
    // Built on the first call and shared afterwards. Texts with placeholders are filled by
    // position, so reordering the placeholders in a text means reordering the arguments at its
    // callers.
    static const base::StringTable table({
        {168, "This is not a valid frequency. Enter a number here that is a valid frequency value in KHz."},
        {169,
         "The entered frequency is not in the available frequency sub-bands. Check the user's manual to verify "
         "the sub-bands for your unit."},
        {170,
         "The entered frequency is not within the unit frequency grid. The frequency grid is (=%lukHz) in "
         "sub-band [%luKHz...%lukHz]."},
        {174, "The entered TX power is not within the valid range. This range is [%d dBm...%d dBm]."},
        {175, "This is not a valid TX power value. Enter a number here thit is a valid TX power value in dBm."},
        {184, "This will interrupt any payload over the hop. Do you want to continue?"},
        {140, "%s Settings - %s"},
        {257, "Hop Settings - %s"},
        {258, "Far-end Identification - %s"},
        {260, "Setting hop parameters..."},
        {263, "%s with defaults from %s"},
        {265, "%s with frequency from %s"},
        {205, "OU1B - Tarvex 1"},
        {61465,
         "Data transmission may be interrupted for up to one minute while the modulation change is made.\n\n"
         "After the change the radio may exceed your licensed bandwidth.\nWhen changing to 16-state modulation "
         "it is possible that the radio link will be broken due to transmission conditions.\n\nDo you want to "
         "continue with the change?"},
        {61466,
         "When this file is sent to the node data transmission will be interrupted for one minute.\nAfter the "
         "change the radio may exceed your licensed bandwidth.\nIt is possible that the radio link will be "
         "broken due to transmission conditions."},
        {61468,
         "This modulation is not compatiblie with the Tarvex capacity.\n\nWith 16-state modulation only Tarvex "
         "capacities 8x2M and 16x2M are allowed.\nFor 4-state modulation all capacities are allowed.\n\nIf "
         "improper configuration is used the outdoor unit will not function.\nModulation setting is now reset "
         "to 4-state."},
        {61469,
         "This capacity does not match the outdoor unit modulation.\n\nWith 16-state modulation only Tarvex "
         "capacities 8x2M and 16x2M are allowed.\nFor 4-state modulation all capacities are allowed.\n\nIf "
         "improper configuration is used the outdoor unit will not function.\nCapacity setting is now reset to "
         "the previous value."},
        {61475, "Waiting after a warm reset (%d seconds remaining)..."},
        {61498, "Modulation state cannot be changed to 16-state as it will break the hop."},
    });
    return table;
}

bool Digit(char c) {
    // std::isdigit is undefined for negative values, which a plain char can hold for non-ASCII
    // input, hence the cast.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

std::string RhString(std::uint32_t id) {
    return Table().get(id);
}

std::string RhFormat(const std::string& pattern, std::initializer_list<std::string> args) {
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        // Skips the length letters, so that "%lukHz" with "1750" becomes "1750kHz": j lands on the
        // u, and the loop goes on at the k.
        std::size_t j = i + 1;
        while (j < pattern.size() && pattern[j] == 'l') ++j;
        if (j < pattern.size() && (pattern[j] == 's' || pattern[j] == 'd' || pattern[j] == 'u')) {
            // The arguments are already text, so the conversion letter is not checked against
            // them. A placeholder without an argument left vanishes, and surplus arguments are
            // ignored.
            if (arg != args.end()) out += *arg++;
            i = j;
        } else {
            // An unknown conversion keeps its percent sign and the characters after it are handled
            // as usual, so there is no %% escape.
            out += pattern[i];
        }
    }
    return out;
}

// ---- sheets

bool IsProtectedPair(bool protectedRadio, int radiosOnIuA, int radiosInFirstPositions, unsigned operatingMode) {
    if (!protectedRadio) return false;
    // Each mode looks at its own count. Two radios on indoor unit A make a pair in mode 1, but in
    // mode 2 they do not unless the first-position count is also 2. Other modes never give a pair.
    return (radiosOnIuA >= 2 && operatingMode == 1) || (radiosInFirstPositions >= 2 && operatingMode == 2);
}

bool HotStandbyMethod(int method) {
    return method == 1 || method == 4;
}

RadioPage RadioPageFor(bool protectedPair, int protectionMethod) {
    if (!protectedPair) return RadioPage::Single;
    // Every method other than 1 and 4 leads to the diversity page, including 9 for none or
    // unknown. A caller must therefore deal with a failed read of the method before asking.
    return HotStandbyMethod(protectionMethod) ? RadioPage::HotStandby : RadioPage::Diversity;
}

bool IsFirstFamily(int type) {
    return type == 2 || type == 3;
}

HopPage HopPageFor(bool hasHopObject, bool protectedHop, int farTypeA, int farTypeB) {
    if (!hasHopObject) return HopPage::None;
    // On a protected hop one first-family far radio is enough, so the page still appears when the
    // other type is 0. On a single hop only far radio A counts.
    if (protectedHop)
        return IsFirstFamily(farTypeA) || IsFirstFamily(farTypeB) ? HopPage::ZentriProtected : HopPage::None;
    if (IsFirstFamily(farTypeA)) return HopPage::ZentriSingle;
    if (farTypeA == 4) return HopPage::PolviSingle;
    return HopPage::None;
}

FarIdCodes FarIdCodesOf(int hop) {
    // Hop 1 gives radios 1281 and 1282 and indoor units 1537 and 1538; each further hop adds 2.
    // The radio codes of hop 129 would meet the indoor codes of hop 1.
    return {1279 + 2 * hop, 1280 + 2 * hop, 1535 + 2 * hop, 1536 + 2 * hop};
}

// ---- limits

std::optional<std::pair<unsigned long, unsigned long>> ParseFrequencyRange(const std::string& text) {
    unsigned long low = 0, high = 0;
    // sscanf counts only the converted numbers, so both must be there, while a missing or
    // different unit after the second one goes unnoticed.
    if (std::sscanf(text.c_str(), "%lu ... %lu kHz?", &low, &high) != 2) return std::nullopt;
    return std::make_pair(low, high);
}

std::optional<std::pair<int, int>> ParsePowerRange(const std::string& text) {
    // "%d ... %d ?"; a node that gives tenths ("-10.0 ... 30.0 dBm?") gives the same whole numbers.
    const char* p = text.c_str();
    char* end = nullptr;
    // A whole-number parse would stop at the point of "-10.0" and miss the dots that follow. The
    // blank before the dots matters: in "10...30" strtod takes "10." and the two dots left do not
    // match.
    const double low = std::strtod(p, &end);
    if (end == p) return std::nullopt;
    p = end;
    while (*p == ' ') ++p;
    if (std::string_view(p).substr(0, 3) != "...") return std::nullopt;
    p += 3;
    const double high = std::strtod(p, &end);
    if (end == p) return std::nullopt;
    // The casts cut towards zero, so -10.5 becomes -10 and 30.5 becomes 30.
    return std::make_pair(static_cast<int>(low), static_cast<int>(high));
}

LimitSource FrequencyLimitSource(unsigned long modelLow, unsigned long modelHigh, bool textParses) {
    // A frequency of 0 cannot be a real limit, so a single 0 already rules the model out.
    if (modelLow != 0 && modelHigh != 0) return LimitSource::Model;
    return textParses ? LimitSource::Text : LimitSource::None;
}

LimitSource PowerLimitSource(int modelLow, int modelHigh, bool textParses) {
    // 0 dBm is a real power limit, so 0 to 30 still comes from the model and only a pair of zeros
    // means that it has no values.
    if (modelLow != 0 || modelHigh != 0) return LimitSource::Model;
    return textParses ? LimitSource::Text : LimitSource::None;
}

unsigned long StepOfAttribute(int attribute) {
    return attribute == 1 ? 1 : kDefaultStep;
}

bool OnGrid(unsigned long value, unsigned long step) {
    // The grid counts from 0, not from the lower limit: with 1750, the value 14500500 is on it and
    // 14501250 is 750 off. Replacing a step of 0 also avoids a division by zero.
    return value % (step == 0 ? kDefaultStep : step) == 0;
}

std::pair<unsigned long, unsigned long> Intersect(unsigned long lowA, unsigned long highA, unsigned long lowB,
                                                  unsigned long highB) {
    // Each bound is handled on its own, so one may be known while the other is 0. 100 to 200 with
    // 150 to 300 gives 150 to 200. Ranges that do not meet come back with low above high, as 300
    // and 200 for 100 to 200 with 300 to 400.
    const unsigned long low = lowA != 0 && lowB != 0 ? std::max(lowA, lowB) : 0;
    const unsigned long high = highA != 0 && highB != 0 ? std::min(highA, highB) : 0;
    return {low, high};
}

// ---- typed values

std::optional<unsigned long> ParseUnsigned(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    // Insisting on a digit here refuses a minus sign, which strtoul would accept and wrap into a
    // huge positive number.
    if (i >= text.size() || !Digit(text[i])) return std::nullopt;
    // Parsing stops at the first non-digit, so "12abc" gives 12. A number too large for the type
    // gives its maximum.
    return std::strtoul(text.c_str() + i, nullptr, 10);
}

std::optional<long> ParseSigned(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // d only looks past the sign for a digit; the conversion starts at i, so the sign is kept. "-
    // 5" is refused because a blank follows the sign.
    std::size_t d = i;
    if (d < text.size() && (text[d] == '-' || text[d] == '+')) ++d;
    if (d >= text.size() || !Digit(text[d])) return std::nullopt;
    return std::strtol(text.c_str() + i, nullptr, 10);
}

std::uint32_t CheckTxFrequency(const std::string& text, bool limitsKnown, unsigned long low, unsigned long high,
                               unsigned long step, bool (*inBand)(unsigned long)) {
    const auto value = ParseUnsigned(text);
    if (!value) return IDS_RH_FREQ_NOT_NUMBER;
    // The tests run from coarse to fine and the first failure decides the message. With 14500500
    // to 14700000 and step 1750, "14501250" is in band but gives 170. With neither limits nor an
    // inBand function, every number is refused as out of band.
    if (limitsKnown) {
        if (*value < low || *value > high) return IDS_RH_FREQ_NOT_IN_BAND;
    } else if (!inBand || !inBand(*value)) {
        return IDS_RH_FREQ_NOT_IN_BAND;
    }
    return OnGrid(*value, step) ? 0u : std::uint32_t{IDS_RH_FREQ_OFF_GRID};
}

std::uint32_t CheckTxPower(const std::string& text, int low, int high) {
    const auto value = ParseSigned(text);
    if (!value) return IDS_RH_POWER_NOT_NUMBER;
    // Both ends of the range are valid values, and low must not be above high or every number is
    // refused.
    return *value < low || *value > high ? std::uint32_t{IDS_RH_POWER_RANGE} : 0u;
}

std::optional<int> SpinPress(int start, int delta, int low, int high) {
    // A start outside the range is pulled to the nearer end and delta is not applied. For -10 to
    // 30, a press up from 35 gives 30, from 29 gives 30, and from 30 is refused.
    int at = start > high ? high : start < low ? low : start + delta;
    if (at < low || at > high) return std::nullopt;
    return at;
}

std::optional<int> ClampPower(const std::string& text, int low, int high) {
    const auto value = ParseSigned(text);
    if (!value) return std::nullopt;
    // The clamp works on long before the cast, so a very large number is pulled to the limit and
    // not cut to an unrelated int. For -10 to 30, "45" gives 30. The limits may come in either
    // order.
    return static_cast<int>(std::clamp<long>(*value, std::min(low, high), std::max(low, high)));
}

// ---- modulation and capacity

bool SixteenStateAllowed(int capacityCode) {
    // An unknown capacity of -1 passes, so a failed look-up does not block the choice.
    return capacityCode != 1 && capacityCode != 2;
}

bool ModulationRefused(int modulationIndex, int capacityIndex) {
    // Takes combo positions from 0, whereas CapacityRefused takes attributes from 1. Mixing them
    // up would refuse position 2, since attribute 2 is refused. No selection (-1) passes in both.
    return modulationIndex == 1 && (capacityIndex == 0 || capacityIndex == 1);
}

bool CapacityRefused(int capacityAttribute, int modulationIndex) {
    return modulationIndex == 1 && (capacityAttribute == 1 || capacityAttribute == 2);
}

bool InterleaveShown(bool modulationSupported, int modulationIndex) {
    // Without modulation support the index is ignored and the interleave choice stays shown.
    return !(modulationSupported && modulationIndex == 1);
}

// ---- hops

bool ShowNearEnd(unsigned long nearTx, unsigned long nearRx) {
    // Equal frequencies, including two zeros, select the far end.
    return nearTx > nearRx;
}

bool NearIndoorPassesScrambler(bool hasParent, const std::string& parentType, bool parentCapability66) {
    if (!hasParent) return true;
    return parentType == "ORVU 19" && parentCapability66;
}

bool FarIndoorPassesScrambler(const std::string& farIndoorType, bool capability66) {
    if (farIndoorType.empty()) return true;
    // These two types pass only with the capability; the three below pass without it, and any
    // other named type fails.
    if (farIndoorType == "ORVU 19" || farIndoorType == "NUBO") return capability66;
    return farIndoorType == "VAMO" || farIndoorType == "WOKA" || farIndoorType == "ZEMI";
}

bool GatingBlocks(std::optional<unsigned> nearSeconds, std::optional<unsigned> farSeconds) {
    // A gating time that is not given never blocks. 3 seconds is still allowed, 4 at either end
    // blocks.
    return (nearSeconds && *nearSeconds > kMaxGatingTime) || (farSeconds && *farSeconds > kMaxGatingTime);
}

bool PairsCrossed(unsigned long nearATx, unsigned long nearBTx, unsigned long farARx, unsigned long farBRx) {
    return nearATx == farBRx || nearBTx == farARx;
}

// ---- protected pairs

unsigned ActiveUnit(std::optional<unsigned> transmitting, unsigned first, unsigned second, bool secondActive) {
    // A transmitting unit outside the pair is ignored: for the pair 5 and 7, a 9 leaves the choice
    // to secondActive, while a 7 wins even when secondActive is false.
    if (transmitting && (*transmitting == first || *transmitting == second)) return *transmitting;
    return secondActive ? second : first;
}

}  // namespace radiohop
