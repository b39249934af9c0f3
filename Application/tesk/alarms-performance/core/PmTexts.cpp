/*
 * Turns stored measurement records and unit numbers into the words a performance view shows. A
 * value goes through PmValueText, which settles the unreadable, bad-status and ratio cases itself
 * and hands the rest to FormatPmValue for scaling and a unit. Labels are put together from the
 * answers of a PmLabelSource: unit numbers below 1000 are near end, higher ones are split into a
 * hop and a far unit. No state is kept between calls.
 */
#include "alarms-performance/core/PmTexts.h"

#include <cstdio>
#include <cstring>

#include "alarms-performance/core/FmtResults.h"
#include "alarms-performance/core/FmtRows.h"
#include "alarms-performance/core/PmResults.h"

namespace {

// The sign is taken off before dividing because -5 / 10 is 0 and would lose it: -5 gives "-0.5"
// and 235 gives "23.5". The 64-bit parameter takes both the signed and the unsigned 32-bit range
// without overflow.
std::string tenths(std::int64_t v) {
    const bool negative = v < 0;
    const std::int64_t a = negative ? -v : v;
    return (negative ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

// "%.1e" with an exponent of at least three digits, whatever the C library prints.
std::string ratioText(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1e", v);
    std::string s = buffer;
    const std::size_t e = s.find('e');
    // e + 2 steps over the "e" and the sign, so "1.0e-06" leaves "06", padded to "006". Text
    // without an exponent, as for infinity, goes back as printed.
    if (e == std::string::npos || e + 2 > s.size()) return s;
    std::string digits = s.substr(e + 2);
    while (digits.size() < 3) digits.insert(0, "0");
    return s.substr(0, e + 2) + digits;
}

bool isProtected(int mode, int bus) { return (mode == 1 && (bus == 1 || bus == 2)) || (mode == 2 && bus == 1); }

// The operating mode decides whether the bus number shows: slot OU2A is bus 2, which reads
// "Protected hop far-end: " in mode 1 but "Tarvex 2 far-end: " in mode 2.
std::string hopText(PmLabelSource& source, int hop, const std::string& rest) {
    const int bus = PmBusOfSlot(source.NearRadioSlot(hop));
    if (isProtected(source.OperatingMode(), bus)) return "Protected hop far-end: " + rest;
    return "Tarvex " + std::to_string(bus) + " far-end: " + rest;
}

}  // namespace

std::string FormatPmValue(const CPMMeasurement& slot) {
    const std::uint32_t u = slot.latest.value;
    // The same 32 bits serve both readings: 0xFFFFFFFB is 4294967291 unsigned and -5 signed, and
    // the kind picks one.
    const auto s = static_cast<std::int32_t>(u);
    static const char* const units[] = {"",   "ms", "s",  "min", "dBm", "K",   "C",  "F",
                                        "mV", "mW", "W",  "mA",  "mAh", "Ah",  "Ws", "kWh"};
    // The kind selects the number form and also indexes the units table, so the two must stay in
    // step: kind 6 with raw 235 gives "23.5 C".
    const int kind = slot.item.attr[2];
    std::string number;
    switch (kind) {
        case 4:
        case 8: number = std::to_string(s); break;
        case 5: number = tenths(u); break;
        case 6:
        case 7: number = tenths(s); break;
        default: number = std::to_string(u); break;
    }
    if (kind == 0) return number;
    return number + " " + (kind < 16 ? units[kind] : "Undefined");
}

std::string PmStatusText(std::uint8_t status) {
    switch (status) {
        case 0: return "OK";
        case 1: return "Suspect interval";
        case 2: return "No real time";
        case 4: return "No results ready";
        default: return "Unknown status";
    }
}

std::string PmValueText(const CPMMeasurement& slot, std::uint32_t value, std::uint8_t status, bool readable) {
    // A target chosen after the last read was never asked: the node did not refuse it.
    if (!readable) return slot.latestResult == pm::kNotReadYet ? "Not read" : "Not readable";
    if (status != 0) return PmStatusText(status);
    // These two items hold a signed count of billionths: 1000 becomes 1e-6 and prints as
    // "1.0e-006".
    if (slot.item.id == 211 || slot.item.id == 411)
        return ratioText(static_cast<double>(static_cast<std::int32_t>(value)) / 1000000000.0);
    // FormatPmValue takes its number from latest.value, so the value to show is put into a copy
    // and the caller's slot stays as it was.
    CPMMeasurement copy = slot;
    copy.latest.value = value;
    return FormatPmValue(copy);
}

std::string PmNameText(const CPMMeasurement& slot) {
    return std::string(slot.item.name, strnlen(slot.item.name, 16));
}

std::string PmTimeText(std::uint32_t seconds) {
    return fmt::FormatNodeTime(seconds);
}

std::vector<std::string> PmUnreadItems(const std::vector<CPMMeasurement>& slots,
                                       const std::function<std::string(const CPMMeasurement&)>& label,
                                       bool statistics, PmUnread which) {
    std::vector<std::string> out;
    for (const CPMMeasurement& s : slots) {
        // For a statistics target both histories are expected once its current values are wanted
        // and attr[1] is set; the separate history flags still count by themselves.
        const bool histories = statistics ? s.wantLatest && s.item.attr[1] : false;
        const struct {
            bool asked, got;
            const char* part;
            base::Result result;
        } parts[] = {
            {s.wantLatest || s.wantLatest2, s.latestValid != 0, "", s.latestResult},
            {histories || s.want15Min, s.history15Valid != 0, " (15min History)", s.history15Result},
            {histories || s.want24h, s.history24Valid != 0, " (24h History)", s.history24Result},
        };
        for (const auto& p : parts) {
            if (!p.asked || p.got) continue;
            const bool notAsked = p.result == pm::kNotReadYet;
            // kNotReadYet marks a value as never asked for, and any other result as asked for but
            // not given. PmUnread::All lets both through.
            if ((which == PmUnread::NotGiven && notAsked) || (which == PmUnread::NotAsked && !notAsked)) continue;
            const std::string refusal = fmt::RefusalText(p.result);
            out.push_back(label(s) + ": " + PmNameText(s) + p.part +
                          (refusal.empty() ? "" : " (the node answered: " + refusal + ")"));
        }
    }
    return out;
}

int PmBusOfSlot(const std::string& slot) {
    if (slot == "OU1A" || slot == "OU1B" || slot == "OU1") return 1;
    if (slot == "OU2A" || slot == "OU2B" || slot == "OU2") return 2;
    if (slot == "OU3A" || slot == "OU3B") return 3;
    if (slot == "OU4A" || slot == "OU4B") return 4;
    return 0;
}

void PmTargetLabels(PmLabelSource& source, const CPMMeasurement& slot, std::string& unitText, std::string& sbText) {
    if (slot.unit < 1000) {
        if (base::failed(source.UnitLongTypeName(slot.unit, unitText))) unitText = "Unknown Functional Entity";
        if (base::failed(source.SbName(slot.unit, slot.sb, sbText))) sbText = "Unknown Supervision Block";
        return;
    }
    // Unit 2015 is unit 15 at the far end of hop 2.
    const int hop = slot.unit / 1000;
    const int unit = slot.unit % 1000;
    // The early returns leave unitText as the caller passed it, so a caller should hand in strings
    // with a sensible starting value; PmTargetLabel starts with empty ones.
    if (!source.HasNode() || !source.HasFarNode(hop)) return;
    source.FarSbName(hop, unit, slot.sb, sbText);
    std::string typeName, vgName;
    if (!source.FarUnit(hop, unit, typeName, vgName)) return;
    std::string farSlot = "NE";
    if (unit != 0) {
        farSlot = source.FarSlotName(hop, unit);
        if (farSlot.empty()) farSlot = "Unknown";
    }
    unitText = hopText(source, hop, farSlot + ":" + typeName);
}

std::string PmTargetLabel(PmLabelSource& source, const CPMMeasurement& slot) {
    std::string unitText, sbText;
    PmTargetLabels(source, slot, unitText, sbText);
    return unitText + ": " + sbText;
}

// Unlike PmTargetLabels, a far unit other than 0 is titled by its vgName, without a slot. A
// missing node gives the unknown text, a missing far node or far unit an empty title.
std::string PmUnitTitle(PmLabelSource& source, int unit) {
    if (unit < 1000) {
        std::string name;
        if (base::failed(source.UnitLongTypeName(unit, name))) return "Unknown Functional Entity";
        return name;
    }
    if (!source.HasNode()) return "Unknown Functional Entity";
    const int hop = unit / 1000;
    const int far = unit % 1000;
    if (!source.HasFarNode(hop)) return {};
    std::string typeName, vgName;
    if (!source.FarUnit(hop, far, typeName, vgName)) return {};
    return hopText(source, hop, far == 0 ? "NE:" + typeName : vgName);
}
