/*
 * Turns a radio's slot name, limits and settings into the texts and decisions of the wizard's
 * radio pages, without touching a window or the node. The functions are pure: what each needs
 * comes in as arguments, and a case that does not apply comes back as an empty text, -1, 0 or
 * false. ChannelModeFor's result is meant as input for NextAfterRadio, which picks the following
 * pages. FrequencySpinFor places the three-position spin and SpinFrequency works out the frequency
 * after a press.
 */
#include "commissioning/CwzRadioRules.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "commissioning/CwzRules.h"
#include "shell/progress/Prgs.h"

namespace tesk::cwz {

std::string BusText(const std::string& slot) {
    if (slot == "OU1") return "Tarvex 1";
    if (slot == "OU2") return "Tarvex 2";
    // The length is tested first, so the single characters can be read. "OU3B" gives "Tarvex 3 in
    // IUB", while "OU3" and "OU5A" give an empty text.
    if (slot.size() == 4 && slot.compare(0, 2, "OU") == 0 && slot[2] >= '1' && slot[2] <= '4' &&
        (slot[3] == 'A' || slot[3] == 'B'))
        return std::string("Tarvex ") + slot[2] + " in IU" + slot[3];
    return {};
}

std::string RadioTitle(const std::string& family, const std::string& slot) {
    return family + " OU connected to " + BusText(slot);
}

bool HopIdValid(const std::string& text, unsigned long max) {
    // "%lu" reads leading blanks and digits; the value must print back as the very text typed.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return false;
    // strtoull sets errno only on failure, so an ERANGE left by an earlier call would reject a
    // good number.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str() + i, nullptr, 10);
    if (errno == ERANGE) return false;
    if (std::to_string(v) != text) return false;
    return v <= max;
}

int ChannelModeFor(bool settingsApply, bool autosearch, bool master) {
    if (!settingsApply) return -1;
    if (autosearch && !master) return -1;
    return autosearch ? 1 : 0;
}

NextPages NextAfterRadio(int slot, int channelMode, bool connected, const bool present[4]) {
    NextPages n;
    if (slot >= 1 && slot <= 4 && connected && (channelMode == 0 || channelMode == 1)) n.channelPage = channelMode;
    // Slots count from 1 and the array from 0, so present[slot] is already the next slot: slot 1
    // looks at present[1], the page of slot 2. Slot 4 has no successor.
    if (slot >= 1 && slot <= 3 && present[slot]) n.nextRadioSlot = slot + 1;
    return n;
}

namespace {
const char* const kEol = "\r\n";

std::string UnchangedLine(bool hopNotRead) {
    return std::string(hopNotRead ? "    settings unchanged (hop status not read)" : "    settings unchanged") + kEol + kEol;
}
}  // namespace

std::string ZentriSummary(const ZentriSummaryInput& in) {
    std::string s;
    if (in.heading) s += std::string("Outdoor Units:") + kEol;
    s += "    " + in.title + kEol;
    if (!in.apply) return s + UnchangedLine(in.hopNotRead);
    s += "\tTX frequency\t: " + in.frequency + " kHz" + kEol;
    s += "\tMax TX power\t: " + in.power + " " + in.powerUnit + kEol;
    s += "\tInterleaving\t: " + in.interleave + kEol;
    s += "\tTX power\t\t: " + SwitchText(in.txOn) + kEol;
    if (in.scrambler) s += "\tScrambler\t\t: " + in.scramblerText + kEol;
    if (in.modulation) s += "\tModulation\t: " + in.modulationText + kEol;
    return s + kEol;
}

std::string PolviSummary(const PolviSummaryInput& in) {
    std::string s;
    if (in.heading) s += std::string("Outdoor Units:") + kEol;
    s += "    " + in.title + kEol;
    if (!in.apply) return s + UnchangedLine(in.hopNotRead);
    s += "\tHop end\t\t: " + in.hopEnd + kEol;
    s += "\tHop ID\t\t: " + in.hopId + kEol;
    s += "\tInterleave status\t: " + in.interleave + kEol;
    s += "\tActive sync\t: " + SwitchText(in.sync) + kEol;
    return s + kEol;
}

std::string ChannelListSummary(const std::string& selected) {
    return "\tSelected channels\t: " + selected + kEol;
}

// Each ticked channel is followed by a line end and three tabs, which put the next one under the
// first. The last one therefore leaves an indented blank line.
std::string AutosearchSummary(bool anyChannel, const std::vector<std::string>& ticked) {
    std::string s = "\tSelected channels\t";
    if (!anyChannel) return s + ":" + kEol;
    for (const std::string& t : ticked) s += t + kEol + "\t\t\t";
    return s + kEol;
}

std::string NoiseText(double noise) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%01.1f", noise);
    return buf;
}

FrequencySpin FrequencySpinFor(unsigned long value, unsigned long low, unsigned long high, unsigned long step) {
    FrequencySpin s;
    if (step == 0 || value < low || value > high) return s;
    // The value is moved down to a multiple of the step, or up by one step if that falls below the
    // low limit. With limits 1000 to 3000 and step 300, 1000 becomes 900 and then 1200, leaving 6
    // steps up and 0 down: usable, position 0.
    value -= value % step;
    if (value < low) value += step;
    const unsigned long up = value <= high ? (high - value) / step : 0;
    const unsigned long down = (value - low) / step;
    s.usable = up > 2 || down >= 3;
    if (up > 2)
        s.position = down == 0 ? 0 : 1;
    else
        s.position = up == 0 ? 2 : 1;
    return s;
}

bool SpinFrequency(unsigned long value, int from, int to, unsigned long low, unsigned long high, unsigned long step,
                   unsigned long& out) {
    if (to < 0 || to > 2 || step == 0) return false;
    // Signed arithmetic keeps a downward move below zero negative, so the low limit refuses it
    // instead of the value wrapping round. From 7000 with step 1750, position 1 to 0 gives 5250.
    // On refusal `out` keeps its old value.
    const long long next = static_cast<long long>(value) + static_cast<long long>(to - from) * static_cast<long long>(step);
    if (next < static_cast<long long>(low) || next > static_cast<long long>(high)) return false;
    out = static_cast<unsigned long>(next);
    return true;
}

std::string RadioOperationFailure(const std::string& operation, const std::string& title, long result) {
    if (result >= 0) return {};
    // A Cancel cut the wait short: the command may have gone out.
    if (result == RESULT_CANCELLED)
        return operation + " was cancelled for " + title + ": whether the radio took it is not known.";
    return operation + " failed for " + title + " (error " + std::to_string(result) + ").";
}

}  // namespace tesk::cwz
