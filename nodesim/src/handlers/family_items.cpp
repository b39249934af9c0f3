#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "nodesim/src/handlers/family_handlers.h"

namespace sim::handlers {

namespace {

// '#' stands for one decimal field.
bool matches(const std::string& pattern, const std::string& text) {
    std::size_t p = 0, t = 0;
    while (p < pattern.size() && t < text.size()) {
        if (pattern[p] == '#') {
            if (!std::isdigit(static_cast<unsigned char>(text[t]))) return false;
            while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t]))) ++t;
            ++p;
            continue;
        }
        if (pattern[p] != text[t]) return false;
        ++p;
        ++t;
    }
    return p == pattern.size() && t == text.size();
}

struct Default {
    const char* pattern;
    const char* value;
};

// First match wins: the specific shapes come before the general ones.
const Default kDefaults[] = {
    // indoor units and their sub-blocks
    {"k:4,3,#", "Interface"},
    {"k:4,4,#,0", "Interface"},
    {"k:4,20,2", "R2A"},  // hardware product version (product code and serial number: UnitVersion.cpp)
    {"k:4,20,#", "CAA901"},
    {"k:4,21,1,0", "2026-01-01"},
    {"k:4,21,2,0", "12:00:00"},
    {"k:4,21,#,0", "Installer"},
    {"k:4,22,0", "FACTORY SETTING"},
    {"k:4,200,2", "0 17 34 51 68 85"},  // six decimals, the node's form of a hardware address
    {"k:4,200,200,1,2", "D100 0002"},
    {"k:5,4,#,0", "2"},
    {"k:5,2,#,0", "1"},
    {"k:5,5,#,200,#,0", "1"},
    {"k:9,5,#,200,0", "0"},
    // A single node: no protection method, no primary OU transmitter (current and future).
    // Only the read keys (future ",0", current ",99"): "k:6,5,72,200,3,1" is a write of method 1.
    {"k:6,5,72,200,3,0", "9"},
    {"k:6,5,72,200,3,99", "9"},
    {"k:6,5,72,200,4,0", "9"},
    {"k:6,5,72,200,4,99", "9"},
    {"k:6,5,#,200,#,0", "1"},
    {"k:6,5,#,200,#,99", "1"},
    {"m:6,5,#,6,0", "1"},
    {"k:6,7,#,211,4,0", "4"},
    {"k:6,7,#,811,4,0", "4"},
    {"k:6,7,#,400,4,0", "48000"},
    {"k:6,7,#,#,#,0", "100"},
    {"k:6,200,7,#,211,1,0", "10"},
    {"k:6,200,7,#,811,1,0", "10"},
    {"m:6,200,7,#,811,2,0", "1"},
    {"k:6,200,13,5,0", "2"},
    {"k:6,200,13,5,#,0", "1000"},
    {"k:11,1,200,10,1,#", "R1A"},
    // the node
    {"k:4,5", "Vantor"},
    {"k:4,6,0", "FACTORY SETTING"},
    {"k:4,7,0", "FACTORY SETTING"},
    {"k:4,8,0", "FACTORY SETTING"},
    {"k:6,1,1,#,1,0", "7"},
    {"k:6,1,1,#,10,0", "1"},
    {"k:6,1,1,#,3,0", "4050"},  // group address: 4050..4059 on a node
    {"k:6,1,1,#,#,0", "1"},
    {"k:6,1,2,#,0", "60"},
    {"k:6,2,3,1,5,#,#,0", "1"},
    {"k:6,2,3,1,#,0", "1"},
    {"k:6,2,200,1,1,1,11,0,3", "4294967295"},  // no time slot: a held slot would clash
    {"k:6,2,200,1,1,1,12,0,3", "4294967295"},
    {"k:6,2,200,1,1,1,13,0,3", "4294967295"},
    {"k:6,2,200,1,1,1,#,0,1", "10.0.0.1"},
    {"k:6,2,200,1,1,1,#,0,2", "255.255.255.0"},
    {"k:6,2,200,1,2,0", "10.0.0.254"},
    {"k:6,2,200,2,1,1,#,0", "1"},
    {"k:6,2,200,2,3,1,0", "161"},
    {"k:6,2,200,2,3,2,0", "162"},
    {"k:6,2,200,2,4,0", "1"},
    {"k:6,2,200,3,1,0", "2000"},
    {"k:6,2,200,3,2,0", "600"},
    {"k:6,2,200,3,5,0", "4"},
    {"m:6,2,200,3,3,0", "operator"},
    {"k:6,2,200,4,2,0", "1"},
    {"k:6,2,200,5,4,0", "0"},  // UTC
    {"k:6,2,200,5,#,0", "1"},
    {"k:6,2,200,6,1,0", "10.0.0.1"},
    {"k:6,2,200,6,5,1,0", "0"},
    {"k:6,2,200,6,2,#,1,0", "0.0.0.0"},
    {"k:6,2,200,6,2,#,2,0", "2"},
    {"k:6,2,200,6,2,#,3,1,0", "0"},
    {"m:6,2,200,6,2,#,3,2,0", ""},
    {"k:6,2,200,6,2,#,4,0", "1"},
    {"k:6,2,200,6,2,#,5,0", "10"},
    {"k:6,2,200,7,1,0", "2"},
    {"k:6,200,72,#,0", "1"},
    {"k:6,200,22,0", "2"},
    {"m:6,200,1,9,0", "sdn"},
    {"k:11,50,22,0", "0"},
    {"k:11,4", "2"},  // the port the program talks through: Ethernet
};

// Items whose value is one of a list: a write of anything else is refused as out of range, as the
// node refuses any value outside an item's range. The value is the write's last field.
struct Choices {
    const char* head;  // the write up to its value, '#' for a number
    std::vector<const char*> values;
};

const Choices kChoices[] = {
    {"k:6,2,200,7,1,1,", {"1", "2"}},             // OSPF Proxy ARP: On, Off
    {"k:6,2,200,6,2,#,2,", {"1", "2"}},           // OSPF interface status: On, Off
    {"k:6,2,200,6,2,#,3,1,1,", {"0", "1", "2"}},  // OSPF interface authentication: none, password, MD5
};

bool outOfChoices(const std::string& text) {
    const std::size_t comma = text.rfind(',');
    if (comma == std::string::npos) return false;
    const std::string head = text.substr(0, comma + 1), value = text.substr(comma + 1);
    for (const Choices& c : kChoices)
        if (matches(c.head, head))
            return std::none_of(c.values.begin(), c.values.end(), [&](const char* v) { return value == v; });
    return false;
}

// The software banks of a unit: 140-byte records, bank id first; a third word of 0 marks the
// active bank (bank 0 here).
Reply bankInformation() {
    constexpr std::size_t kRecord = 140;
    Bytes records(2 * kRecord, 0);
    records[kRecord + 3] = 1;      // bank id 1
    records[kRecord + 8 + 3] = 1;  // not active
    return answerFrame(records);
}

const char* defaultFor(const std::string& readKey) {
    for (const Default& d : kDefaults)
        if (matches(d.pattern, readKey)) return d.value;
    return nullptr;
}

// The read key of a control or internal-test write ("k:5,2,16,2" -> "k:5,2,16,0",
// "m:9,5,9,200,2,30" -> "k:9,5,9,200,0"); empty for other commands.
std::string controlReadKey(const std::string& text) {
    if (text.rfind("k:5,", 0) == 0) {
        const auto comma = text.rfind(',');
        return text.substr(0, comma) + ",0";
    }
    if (text.rfind("k:9,5,", 0) == 0 || text.rfind("m:9,5,", 0) == 0) {
        std::size_t at = 0;
        for (int field = 0; field < 4 && at != std::string::npos; ++field) at = text.find(',', at + 1);
        if (at != std::string::npos) return "k:" + text.substr(2, at - 2) + ",0";
    }
    return {};
}

// The read keys a write may belong to, longest prefix first, in the shapes the store knows:
// P,1,v -> P,0   P,1,x,v -> P,0,x   P,n,v -> P,0,n   P,v -> P,0 (and "m:" for "k:").
std::vector<std::string> writeReadKeys(const std::string& text) {
    std::vector<std::string> fields;
    for (std::size_t p = 0;;) {
        const std::size_t comma = text.find(',', p);
        fields.push_back(text.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
        if (comma == std::string::npos) break;
        p = comma + 1;
    }
    std::vector<std::string> keys;
    for (std::size_t i = fields.size() - 1; i >= 1; --i) {
        std::string head = fields[0];
        for (std::size_t j = 1; j < i; ++j) head += "," + fields[j];
        std::vector<std::string> shapes;
        if (fields[i] == "1" && i + 2 < fields.size()) shapes.push_back(head + ",0," + fields[i + 1]);
        if (fields[i] == "1") shapes.push_back(head + ",0");
        if (i + 1 < fields.size()) shapes.push_back(head + ",0," + fields[i]);
        shapes.push_back(head + ",0");
        for (const std::string& k : shapes) {
            if (k == text) continue;
            keys.push_back(k);
            if (k.rfind("k:", 0) == 0) keys.push_back("m:" + k.substr(2));
        }
    }
    return keys;
}

}  // namespace

std::optional<Reply> familyItems(SimNode&, SimNode::State& st, const Command& c) {
    if (st.mapOf(c.text, c.unit)) return std::nullopt;  // a stored value answers
    const Unit* u = c.unit != 0 ? st.unit(c.unit) : nullptr;
    const bool absent = c.unit != 0 && (!u || !u->present);
    auto keep = [&](const std::string& key, const char* value) {
        if (c.unit != 0)
            st.unitValues[c.unit][key] = value;
        else
            st.values[key] = value;
    };
    if (c.text == "k:11,1,1,1") return absent ? refuse('?') : bankInformation();
    if (const char* value = defaultFor(c.text)) {
        if (absent) return refuse('?');
        keep(c.text, value);
        return answerText(value);
    }
    if (outOfChoices(c.text)) return refuse('#');
    // Control and internal-test writes keep their value under the read key (the attribute for
    // a test): a write may come before any read, and its value may be "1".
    const std::string readKey = controlReadKey(c.text);
    if (!readKey.empty() && readKey != c.text && defaultFor(readKey)) {
        if (absent) return refuse('?');
        if (st.protectionOn() && !st.rights) return refuse('!');
        const auto last = c.text.rfind(',');
        std::string value = c.text.substr(last + 1);
        if (c.text[2] == '9') {
            const std::size_t from = readKey.size() - 1;  // the attribute follows "...,200,"
            value = c.text.substr(from, c.text.find(',', from) - from);
        }
        keep(readKey, value.c_str());
        return done();
    }
    // Any other write of a family item may come before its read (a node file sent back):
    // the item's factory value goes in first, so the store takes the write.
    for (const std::string& key : writeReadKeys(c.text)) {
        if (st.mapOf(key, c.unit)) break;
        const char* value = defaultFor(key);
        if (!value) continue;
        if (absent) return refuse('?');
        keep(key, value);
        break;
    }
    return std::nullopt;
}

const char* familyDefault(const std::string& readKey) {
    return defaultFor(readKey);
}

}  // namespace sim::handlers
