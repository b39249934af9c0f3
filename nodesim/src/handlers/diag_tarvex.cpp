/*
 * Sorts a command into one of several kinds of reading, checks that the unit is present, and
 * answers from values kept at that unit. Some reads change what they report: counters and the
 * lock-lost count grow by their step and are stored again. Memory reads and signal quality also
 * depend on the monitoring state, which the access codes set in an earlier command.
 */
#include <cstdio>
#include <cstdlib>

#include "nodesim/src/handlers/diag_handlers.h"

namespace sim::handlers {

namespace {

// An empty value counts as missing, so it gives the fallback too.
std::string filledOr(std::map<std::string, std::string>& v, const std::string& key, const char* fallback) {
    auto it = v.find(key);
    return it == v.end() || it->second.empty() ? fallback : it->second;
}

// "k:7,<meter>,211": one number between, nothing else.
bool ber(const std::string& t) {
    // The two fixed parts take 8 characters, so 9 is the least that leaves room for a number;
    // "k:7,12,211" gives the meter "12".
    if (!startsWith(t, "k:7,") || t.size() < 9 || t.compare(t.size() - 4, 4, ",211") != 0) return false;
    const std::string meter = t.substr(4, t.size() - 8);
    return !meter.empty() && meter.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::optional<Reply> tarvexReads(SimNode&, SimNode::State& st, const Command& c) {
    const std::string& t = c.text;
    const bool counter = startsWith(t, "m:9,200,5,") || t == "m:9,200,2,0" ||
                         (startsWith(t, "m:9,") && t.size() > 12 && t.compare(t.size() - 8, 8, ",200,5,0") == 0);
    const bool memory = startsWith(t, "m:9,200,200,1,2,");
    const bool voltage = t == "k:7,11,400" || (startsWith(t, "k:7,") && t.size() == 9 && t.compare(5, 4, ",401") == 0);
    const bool eye = startsWith(t, "m:9,200,1,") && t.compare(t.size() - 2, 2, ",6") == 0;
    const bool known = counter || memory || voltage || eye || t == "m:8,200,200,1,0" || startsWith(t, "m:7,200,200,24,") ||
                       startsWith(t, "m:11,50,200,") ||
                       ber(t);
    // Commands of other handlers leave here before the presence check, so an absent unit refuses
    // only the forms listed above.
    if (!known) return std::nullopt;
    if (c.unit != 0) {
        const Unit* u = st.unit(c.unit);
        if (!u || !u->present) return refuse('?');
    }
    auto& v = valuesOf(st, c.unit);
    const bool monitoring = v["sim:monitoring"] == "on";
    if (startsWith(t, "m:11,50,200,")) {
        const std::string code = t.substr(12);
        // Switching on takes two codes in order: the second is accepted only while the state is
        // "opening". A code refused here leaves the state as it was.
        if (code == "847260")
            v["sim:monitoring"] = "opening";
        else if (code == "372816" && v["sim:monitoring"] == "opening")
            v["sim:monitoring"] = "on";
        else if (code == "205738")
            v["sim:monitoring"] = "off";
        else
            return refuse('#');
        return answerText("OK");
    }
    if (counter || memory) {
        if (memory && !monitoring) return refuse('?');
        // The whole command text is part of the key, so each command counts for itself.
        const std::string key = "sim:hdlc:" + t;
        // The step is added before answering: with a step of 5 and nothing stored, the reads give
        // 5, 10, 15.
        const unsigned long value = std::strtoul(filledOr(v, key, "0").c_str(), nullptr, 10) +
                                    std::strtoul(filledOr(v, "sim:hdlc.step", "0").c_str(), nullptr, 10);
        v[key] = std::to_string(value);
        if (!memory) return answerText(std::to_string(value));
        char text[64];
        // Answers the text between the prefix and the last comma, then the count in hex with at
        // least four digits: "AB" and 10 give "AB 000A".
        std::snprintf(text, sizeof text, "%s %04lX", t.substr(16, t.rfind(',') - 16).c_str(), value);
        return answerText(text);
    }
    if (t == "m:8,200,200,1,0") {
        const unsigned long lost = std::strtoul(filledOr(v, "sim:lock.lost", "0").c_str(), nullptr, 10) +
                                   std::strtoul(filledOr(v, "sim:lock.step", "0").c_str(), nullptr, 10);
        v["sim:lock.lost"] = std::to_string(lost);
        return answerText(v["sim:lock.lost"]);
    }
    if (voltage) {
        // Millivolts in the last word of a 12-byte payload.
        const bool supply = t == "k:7,11,400";
        const unsigned long mv = std::strtoul(
            filledOr(v, supply ? "sim:supply.mv" : "sim:bus.mv:" + t.substr(4, 1), supply ? "48000" : "53500")
                .c_str(),
            nullptr, 10);
        Bytes payload(12, 0);
        // High byte first into bytes 8 to 11: 48000 is 0xBB80 and fills them with 00 00 BB 80.
        for (int i = 0; i < 4; ++i) payload[8 + i] = static_cast<std::uint8_t>(mv >> (8 * (3 - i)));
        return answerFrame(payload);
    }
    if (eye) return answerText(filledOr(v, "sim:eye:" + t.substr(10, t.size() - 12), "OK 12"));
    if (t == "m:7,200,200,24,2,1,1" || t == "m:7,200,200,24,2,1,0") {
        v["sim:sq.on"] = t.back() == '1' ? "1" : "0";
        return answerText("OK");
    }
    if (t == "m:7,200,200,24,1") {
        if (!monitoring) return refuse('?');
        return answerText(filledOr(v, "sim:sq", "105,20"));
    }
    if (t == "m:7,200,200,24,0") {
        if (!monitoring) return refuse('?');
        const std::string sq = filledOr(v, "sim:sq", "105,20");
        // Only the part after the comma, "20" of "105,20"; a value without a comma is answered
        // whole, as npos + 1 is 0.
        return answerText(sq.substr(sq.find(',') + 1));
    }
    if (ber(t)) {
        Bytes payload(12, 0);
        const unsigned long word = std::strtoul(filledOr(v, "sim:ber", "0").c_str(), nullptr, 10);
        for (int i = 0; i < 4; ++i) payload[8 + i] = static_cast<std::uint8_t>(word >> (8 * (3 - i)));
        return answerFrame(payload);
    }
    // Reached by commands that share the "m:7,200,200,24," prefix but match none of its forms
    // above.
    return refuse('?');
}

}  // namespace sim::handlers
