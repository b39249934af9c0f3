/*
 * Answers a group of text commands from a key-value store that it reaches only through the get and
 * set callbacks, keeping no state of its own. The entry point at the end matches the command's
 * prefix, parses the numbers after it and passes them to the function for that table. Table
 * changes read all rows, alter the copy and write it back whole, so a refused command leaves the
 * table as it was. An empty optional means the command is left to others.
 */
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "nodesim/src/handlers/tables_store.h"

namespace sim::tables {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Binary answer: 0x00, '1', big-endian byte count, records, CR; a lone CR when there is nothing.
Bytes framed(const Bytes& records) {
    // An empty record list never gets a header. Otherwise the count covers the records alone:
    // fault codes 184 and 257 give 00 31 00 04 00 B8 01 01 0D.
    if (records.empty()) return done();
    Bytes b{0x00, '1'};
    put16(b, static_cast<std::uint16_t>(records.size()));
    b.insert(b.end(), records.begin(), records.end());
    b.push_back('\r');
    return b;
}

// Each field becomes one byte with no separator between fields or rows, so a reader depends on the
// fixed row width: three fields in piCommand, four in fsCommand.
Bytes readRecords(const Get& get, const std::string& key) {
    Bytes rec;
    for (const auto& r : readRows(get, key))
        for (const auto& f : r) rec.push_back(static_cast<std::uint8_t>(num(f)));
    return framed(rec);
}

Bytes piCommand(const std::string& tail, const Get& get, const Set& set) {
    const auto n = numbers(tail);
    if (!n || n->empty()) return refuse();
    const auto& v = *n;
    Rows rows = readRows(get, "sim:auxpi");
    switch (v[0]) {
        case 0:
            if (v.size() != 1) return refuse();
            return readRecords(get, "sim:auxpi");
        case 1:
            // The size test must stay first, as the others index into v. Rows are not checked for
            // duplicates, so adding the same one twice stores it twice.
            if (v.size() != 4 || v[3] < 0 || v[3] > 7 || v[2] < 3 || v[2] > 6) return refuse();
            rows.push_back({std::to_string(v[1]), std::to_string(v[2]), std::to_string(v[3])});
            break;
        case 2: {
            if (v.size() != 3) return refuse();
            const auto before = rows.size();
            // Matches on the first two fields and ignores the third, so one delete removes all
            // rows with that pair.
            std::erase_if(
                rows, [&](const auto& r) { return r.size() == 3 && num(r[0]) == v[1] && num(r[1]) == v[2]; });
            // An unchanged size means nothing matched, which is a functional error; clearing an
            // already empty table, by contrast, succeeds.
            if (rows.size() == before) return functionalError();
            break;
        }
        case 3:
            if (v.size() != 1) return refuse();
            rows.clear();
            break;
        default:
            return refuse();
    }
    writeRows(get, set, "sim:auxpi", rows);
    return done();
}

// The caller guarantees at least one number in v. Each line has a table under its own key.
Bytes fsCommand(long line, const std::vector<long long>& v, const Get& get, const Set& set) {
    const std::string key = "sim:auxfs:" + std::to_string(line);
    Rows rows = readRows(get, key);
    switch (v[0]) {
        case 0:
            if (v.size() != 1) return refuse();
            return readRecords(get, key);
        case 1:
            if (v.size() != 5 || v[2] != line || v[4] < 81 || v[4] > 83) return refuse();
            rows.push_back(
                {std::to_string(v[1]), std::to_string(v[2]), std::to_string(v[3]), std::to_string(v[4])});
            break;
        case 2: {
            if (v.size() != 2) return refuse();
            const auto before = rows.size();
            // The first field alone identifies a row here, so rows sharing it go together.
            std::erase_if(rows, [&](const auto& r) { return !r.empty() && num(r[0]) == v[1]; });
            if (rows.size() == before) return functionalError();
            break;
        }
        case 3:
            if (v.size() != 1) return refuse();
            rows.clear();
            break;
        default:
            return refuse();
    }
    writeRows(get, set, key, rows);
    return done();
}

// A list stored for the sub-block wins even when it is empty, since the fallback tests for a
// missing value, not for missing codes. No list at all and a list without codes both end as a lone
// CR.
Bytes faultLayout(const Get& get, int unit, long sb) {
    auto v = get("sim:faults:" + std::to_string(unit) + ":" + std::to_string(sb));
    // A node may keep the same fault codes on every sub-block it has no list of its own for.
    if (!v) v = get("sim:faults:default");
    if (!v) return done();
    std::istringstream in(*v);
    Bytes rec;
    long code = 0;
    while (in >> code) put16(rec, static_cast<std::uint16_t>(code));
    return framed(rec);
}

void logBackup(const Get& get, const Set& set, const std::string& what) {
    set("sim:cb:log", get("sim:cb:log").value_or("") + what + "\n");
}

// A PPP interface's time slot, kept by the store as a decimal "PP 10 CC ff" (PP the numbering).
std::string pppSlotKey(int ppp) {
    // Callers count interfaces from 0 while the key counts from 1: ppp 0 reads
    // "k:6,2,200,1,1,1,11,0,3".
    return "k:6,2,200,1,1,1,1" + std::to_string(ppp + 1) + ",0,3";
}
// CC, the slot the value names; -1 for any other value (4294967295: none).
int slotOf(long long tsa) {
    // The mask checks the fixed bytes 10 and ff and ignores PP, so equal slots match under
    // different numberings. 168822271 is 0x0A1005FF and gives slot 5; 4294967295 fails the check.
    if (tsa < 0 || tsa > 0xffffffffLL || (tsa & 0x00ff00ff) != 0x001000ff) return -1;
    return static_cast<int>((tsa >> 8) & 0xff);
}

// "k:6,2,200,1,1,1,1<n>,3,<tsa>": the node refuses a slot another PPP interface holds; any other
// write goes on to the store.
std::optional<Bytes> pppSlotClash(const std::string& text, const Get& get) {
    for (int ppp = 0; ppp < 3; ++ppp) {
        const std::string head = "k:6,2,200,1,1,1,1" + std::to_string(ppp + 1) + ",3,";
        const auto t = tailOf(text, head.c_str());
        if (!t) continue;
        const auto n = numbers(*t);
        const int slot = n && n->size() == 1 ? slotOf((*n)[0]) : -1;
        // A write that names no slot cannot clash, so it passes on, whether it frees the slot or
        // is malformed.
        if (slot < 0) return std::nullopt;
        for (int other = 0; other < 3; ++other) {
            // Skipping the interface's own entry lets it write the slot it already holds.
            if (other == ppp) continue;
            const auto held = get(pppSlotKey(other));
            if (held && slotOf(std::strtoll(held->c_str(), nullptr, 10)) == slot) return functionalError();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Bytes> handleAuxCommand(const Bytes& cmd, int unit, const Get& get, const Set& set) {
    const std::string text(cmd.begin(), cmd.end());
    if (text.find('\0') != std::string::npos) return std::nullopt;
    // Returns only on a clash; an accepted slot write matches none of the prefixes below and
    // leaves through the final empty optional.
    if (unit == 0)
        if (auto clash = pppSlotClash(text, get)) return clash;
    std::optional<std::string> t;
    if ((t = tailOf(text, "k:6,200,5,"))) return piCommand(*t, get, set);
    for (long line : {1L, 2L}) {
        if ((t = tailOf(text, ("k:6,200,4," + std::to_string(line) + ",").c_str()))) {
            const auto n = numbers(*t);
            if (!n || n->empty()) return refuse();
            return fsCommand(line, *n, get, set);
        }
    }
    if ((t = tailOf(text, "k:6,6,12,"))) {
        const auto n = numbers(*t);
        if (!n || n->size() != 2 || (*n)[1] != 1) return refuse();
        return faultLayout(get, unit, static_cast<long>((*n)[0]));
    }
    // Backup switches: "m:6,200,25,2,<v>" automatic storing, "m:6,200,25,1,<v>" restoring; 0 reads.
    for (const auto& [prefix, name] :
         {std::pair{"m:6,200,25,2,", "storing"}, std::pair{"m:6,200,25,1,", "restoring"}}) {
        if ((t = tailOf(text, prefix))) {
            const auto n = numbers(*t);
            if (!n || n->size() != 1) return refuse();
            const std::string key = std::string("sim:cb:") + name + ":" + std::to_string(unit);
            if ((*n)[0] == 0) {
                // A switch that was never set reads as 2. Reads return before the log call, so
                // only writes are logged.
                const std::string v = get(key).value_or("2");
                return Bytes(v.begin(), v.end());
            }
            if ((*n)[0] != 1 && (*n)[0] != 2) return refuse();
            set(key, std::to_string((*n)[0]));
            logBackup(get, set,
                      std::string(name) + " " + std::to_string(unit) + " " + std::to_string((*n)[0]));
            return done();
        }
    }
    if (text == "m:5,200,25,2" || text == "m:5,200,25,3") {
        // Logged for both commands, and before the holder is looked up, so the entry appears even
        // when no holder is configured.
        logBackup(get, set,
                  std::string(text == "m:5,200,25,2" ? "store " : "restore ") + std::to_string(unit));
        // Where this node keeps the unit's backup ("sim:cb:store-to:<unit>" = "<holder fe> <id>"):
        // a store adds the id to the holder's list once.
        if (const auto place = get("sim:cb:store-to:" + std::to_string(unit)); place && text == "m:5,200,25,2") {
            std::istringstream in(*place);
            std::string holder, id;
            if (in >> holder >> id) {
                const std::string key = "sim:cb:ids:" + holder;
                std::string ids = get(key).value_or("");
                std::istringstream have(ids);
                std::string one;
                bool known = false;
                while (have >> one) known = known || one == id;
                // Ids are compared as whole words, so id 1 is not mistaken for part of 12: the
                // list "4 12" becomes "4 12 1", and storing again leaves it unchanged.
                if (!known) set(key, ids.empty() ? id : ids + " " + id);
            }
        }
        return done();
    }
    // The unit addressed here is the holder: it reads the list that a store command filled under
    // the holder's number, not its own backup's place.
    if (text == "k:6,200,25,3") {
        // A holder that keeps no backup answers an empty list.
        const std::string v = get("sim:cb:ids:" + std::to_string(unit)).value_or("");
        return Bytes(v.begin(), v.end());
    }
    return std::nullopt;
}

}  // namespace sim::tables
