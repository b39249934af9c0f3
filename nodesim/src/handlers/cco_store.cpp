// The node's cross-connection banks: up to four banks of connections, one of them active, as the
// "k:14,6,1,..." and "k:14,6,7,..." commands read and write them. Kept as node values so tests
// can seed and check them:
//   "sim:cco:active"        id of the active bank
//   "sim:cco:banks"         one row per bank: id;status;name
//   "sim:cco:conn:<id>"     one row per connection: serial;start kind;start value;end kind;end value;name
#include <algorithm>
#include <cstdlib>

#include "nodesim/src/handlers/cco_handlers.h"
#include "nodesim/src/handlers/tables_store.h"

namespace sim::handlers {
namespace {

using Rows = std::vector<std::vector<std::string>>;
// Bytes one connection takes in a payload: the name at 1 to 32, start kind and value at 43 and 44,
// end kind and value at 47 and 48.
constexpr std::size_t kRecord = 75;
constexpr std::size_t kName = 32;

// A view on the node's values that holds no rows itself: the row getters return copies, so a
// change counts only once it is written back. Run ensure() before the other calls, or a node
// without banks reads as having none.
struct Store {
    SimNode::State& st;
    std::optional<std::string> get(const std::string& k) const {
        auto it = st.values.find(k);
        if (it == st.values.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& k, const std::string& v) { st.values[k] = v; }
    Rows rows(const std::string& k) const {
        return tables::readRows([this](const std::string& key) { return get(key); }, k);
    }
    void write(const std::string& k, const Rows& r) {
        tables::writeRows([this](const std::string& key) { return get(key); },
                          [this](const std::string& key, const std::string& v) { set(key, v); }, k, r);
    }
    // A node that was never given banks runs bank 0 "Default".
    void ensure() {
        // The active id marks a node as set up. Seeded banks without an active id are kept and
        // bank 0 becomes active; a seeded active id alone gets no bank rows.
        if (get("sim:cco:active")) return;
        set("sim:cco:active", "0");
        if (!get("sim:cco:banks")) write("sim:cco:banks", {{"0", "0", "Default"}});
    }
    Rows banks() const { return rows("sim:cco:banks"); }
    // The iterator points into the rows passed in, so the caller must keep them alive and
    // unchanged while using it.
    Rows::const_iterator find(const Rows& b, int id) const {
        return std::find_if(b.begin(), b.end(), [&](const auto& r) { return !r.empty() && std::atoi(r[0].c_str()) == id; });
    }
    bool exists(int id) const {
        const Rows b = banks();
        return find(b, id) != b.end();
    }
    Rows connections(int id) const { return rows("sim:cco:conn:" + std::to_string(id)); }
    void setConnections(int id, const Rows& r) { write("sim:cco:conn:" + std::to_string(id), r); }
    int active() const { return std::atoi(get("sim:cco:active").value_or("0").c_str()); }
};

// Frames data as 0x01, '0', a big-endian length, the data and a carriage return. The length counts
// the data alone: a 75-byte record is sent with 0x00 0x4B and takes 80 bytes.
Reply ccoData(const Bytes& d) {
    Bytes b{0x01, '0', static_cast<std::uint8_t>(d.size() >> 8), static_cast<std::uint8_t>(d.size())};
    b.insert(b.end(), d.begin(), d.end());
    b.push_back('\r');
    return answerBytes(std::move(b));
}

// Data whose values the handler moved itself when asked.
Reply ccoValues(const Bytes& d) {
    return ownMove(ccoData(d));
}

std::string padded(const std::string& name) {
    std::string s = name.substr(0, kName);
    s.resize(kName, ' ');
    return s;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// A missing column reads as 0, which lets seeded rows be shorter than the full form.
int field(const std::vector<std::string>& r, std::size_t i) {
    return i < r.size() ? std::atoi(r[i].c_str()) : 0;
}

// Reads up to rec[48] without a length check of its own, so callers pass a whole record. Bytes
// other than the name and the two ends are not kept.
std::vector<std::string> connectionRow(int serial, const std::uint8_t* rec) {
    std::string name(reinterpret_cast<const char*>(rec + 1), kName);
    return {std::to_string(serial), std::to_string(rec[43]), std::to_string(rec[44]), std::to_string(rec[47]),
            std::to_string(rec[48]), trimmed(name)};
}

// Four bytes name a connection: start kind, start value and the serial, high byte first. Serial
// 258 ends in 0x01 0x02.
Bytes idOf(const std::vector<std::string>& r) {
    const int serial = field(r, 0);
    return {static_cast<std::uint8_t>(field(r, 1)), static_cast<std::uint8_t>(field(r, 2)),
            static_cast<std::uint8_t>(serial >> 8), static_cast<std::uint8_t>(serial)};
}

Bytes idList(const Rows& conns) {
    Bytes out;
    for (const auto& r : conns) {
        const Bytes id = idOf(r);
        out.insert(out.end(), id.begin(), id.end());
    }
    return out;
}

// One above the highest serial in use rather than the row count, so serials 1 and 3 give 4 and the
// new number isn't in the list yet. An empty list starts at 1.
int nextSerial(const Rows& conns) {
    int serial = 0;
    for (const auto& r : conns) serial = std::max(serial, field(r, 0));
    return serial + 1;
}

// A channel serves at most one connection of a bank.
bool clashes(const Rows& conns, const std::uint8_t* rec) {
    // Compares a kind and value with both ends of a row, since a channel taken as a start is also
    // taken as an end.
    auto at = [](const std::vector<std::string>& r, int k, int v) {
        return (field(r, 1) == k && field(r, 2) == v) || (field(r, 3) == k && field(r, 4) == v);
    };
    for (const auto& r : conns)
        if (at(r, rec[43], rec[44]) || at(r, rec[47], rec[48])) return true;
    return false;
}

}  // namespace

std::optional<Reply> ccoCommands(SimNode&, SimNode::State& st, const Command& c) {
    const std::string& t = c.text;
    const auto zero = t.find('\0');
    const std::string head = t.substr(0, zero);
    Bytes payload;
    if (zero != std::string::npos) {
        // text, 0x00, '1', big-endian length, payload
        if (t.size() < zero + 4 || t[zero + 1] != '1') return refuse('?');
        // The casts keep bytes from 0x80 up from turning negative where char is signed. Bytes 0x00
        // 0x21 give 33, the size of a rename's payload.
        const std::size_t n = static_cast<std::uint8_t>(t[zero + 2]) << 8 | static_cast<std::uint8_t>(t[zero + 3]);
        if (t.size() != zero + 4 + n) return refuse('?');
        payload.assign(t.begin() + static_cast<std::ptrdiff_t>(zero + 4), t.end());
    }
    // A protected node takes a change of its banks only from a session with write rights.
    static const char* const kWrites[] = {"k:14,6,1,3", "k:14,6,1,4", "k:14,6,1,5",
                                          "k:14,6,1,8", "k:14,6,1,9", "k:14,6,1,16"};
    // Checked ahead of ensure(), so a write refused here leaves the node's values as they were.
    if (st.protectionOn() && !st.rights &&
        std::any_of(std::begin(kWrites), std::end(kWrites), [&](const char* w) { return head == w; }))
        return refuse('!');
    Store s{st};
    s.ensure();
    const int id = payload.empty() ? -1 : payload[0];
    auto needs = [&](std::size_t n) { return payload.size() == n; };
    if (head == "k:14,6,1,1") {
        // Moved: another of the node's banks runs.
        int active = s.active();
        if (c.moved) {
            const Rows banks = s.banks();
            const auto at = s.find(banks, active);
            // Takes the next bank in stored order and wraps at the end: with rows 0 and 2 and bank
            // 2 active it answers 0. The stored active id doesn't change, and a lone bank answers
            // itself.
            if (at != banks.end() && banks.size() > 1) active = field(at + 1 == banks.end() ? banks.front() : *(at + 1), 0);
        }
        return ccoValues({static_cast<std::uint8_t>(active)});
    }
    if (head == "k:14,6,1,2") {
        Bytes ids;
        for (const auto& r : s.banks()) ids.push_back(static_cast<std::uint8_t>(field(r, 0)));
        std::sort(ids.begin(), ids.end());
        return ccoData(ids);
    }
    // The commands below all start with a bank id. An empty payload is refused here even under a
    // head that no branch below knows.
    if (payload.empty()) return refuse('?');
    Rows banks = s.banks();
    // Points into banks: adding or erasing a row can make it invalid, so the branches below are
    // done with it before they change the list.
    const auto bank = s.find(banks, id);
    if (head == "k:14,6,1,3") {
        if (!needs(1)) return refuse('?');
        if (bank == banks.end()) return refuse('#');
        s.set("sim:cco:active", std::to_string(id));
        return done();
    }
    if (head == "k:14,6,1,4") {
        if (!needs(1)) return refuse('?');
        if (bank == banks.end()) return done();
        if (id == s.active()) return refuse('#');  // the running bank stays
        banks.erase(bank);
        s.write("sim:cco:banks", banks);
        st.values.erase("sim:cco:conn:" + std::to_string(id));
        return done();
    }
    if (head == "k:14,6,1,5") {
        if (!needs(2)) return refuse('?');
        const int target = payload[1];
        // The first byte is the source and the second the target. An existing target keeps its
        // name and status but loses its own connections; a new one starts unnamed with status 0.
        if (bank == banks.end() || target > 3) return refuse('#');
        if (s.find(banks, target) == banks.end()) {
            banks.push_back({std::to_string(target), "0", ""});
            s.write("sim:cco:banks", banks);
        }
        s.setConnections(target, s.connections(id));
        return done();
    }
    if (head == "k:14,6,1,8") {
        // A bank id followed by whole records: 151 bytes are two connections, and 1 byte alone
        // leaves the bank empty.
        if ((payload.size() - 1) % kRecord != 0 || id > 3) return refuse('?');
        if (bank == banks.end()) {
            if (banks.size() >= 4) return refuse('#');
            banks.push_back({std::to_string(id), "0", ""});
            s.write("sim:cco:banks", banks);
        }
        Rows conns;
        // Serials are taken from the list as it grows, so a rewritten bank numbers its connections
        // from 1 again.
        for (std::size_t off = 1; off < payload.size(); off += kRecord)
            conns.push_back(connectionRow(nextSerial(conns), payload.data() + off));
        s.setConnections(id, conns);
        return done();
    }
    if (head == "k:14,6,1,9") {
        if (payload.size() != 1 + kRecord) return refuse('?');
        if (bank == banks.end()) return refuse('#');
        Rows conns = s.connections(id);
        if (conns.size() >= 32 || clashes(conns, payload.data() + 1)) return refuse('#');
        conns.push_back(connectionRow(nextSerial(conns), payload.data() + 1));
        s.setConnections(id, conns);
        // The answer gives the count and then four bytes for each connection, the new one last:
        // two connections make 10 data bytes.
        Bytes out{0x00, static_cast<std::uint8_t>(conns.size())};
        const Bytes ids = idList(conns);
        out.insert(out.end(), ids.begin(), ids.end());
        return ccoData(out);
    }
    if (head == "k:14,6,1,13") {
        if (!needs(1)) return refuse('?');
        if (bank == banks.end()) return refuse('#');
        const int status = field(*bank, 1) ^ (c.moved ? 1 : 0);
        return ccoValues({static_cast<std::uint8_t>(status >> 8), static_cast<std::uint8_t>(status)});
    }
    if (head == "k:14,6,1,15") {
        if (!needs(1)) return refuse('?');
        if (bank == banks.end()) return refuse('#');
        const std::string kept = bank->size() > 2 ? (*bank)[2] : "";
        const std::string name = padded(c.moved ? movedText(kept) : kept);
        return ccoValues(Bytes(name.begin(), name.end()));
    }
    if (head == "k:14,6,1,16") {
        if (!needs(1 + kName)) return refuse('?');
        if (bank == banks.end()) return refuse('#');
        auto row = *bank;
        // A short seeded row gets its name column here, before it is assigned.
        row.resize(3);
        row[2] = trimmed(std::string(payload.begin() + 1, payload.end()));
        banks[static_cast<std::size_t>(bank - banks.begin())] = row;
        s.write("sim:cco:banks", banks);
        return done();
    }
    if (head == "k:14,6,7,6") {
        if (!needs(1)) return refuse('?');
        if (bank == banks.end()) return refuse('#');
        return ccoData(idList(s.connections(id)));
    }
    if (head == "k:14,6,7,1") {
        if (!needs(5)) return refuse('?');
        if (bank == banks.end()) return refuse('#');
        for (const auto& r : s.connections(id)) {
            if (idOf(r) != Bytes(payload.begin() + 1, payload.end())) continue;
            // Bytes not set below stay 0, so whatever a write carried there isn't returned.
            Bytes rec(kRecord, 0);
            rec[0] = static_cast<std::uint8_t>(id);
            // Moved: another name and another end; the start stays, as it names the connection.
            const std::string kept = r.size() > 5 ? r[5] : "";
            const std::string name = padded(c.moved ? movedText(kept) : kept);
            std::copy(name.begin(), name.end(), rec.begin() + 1);
            rec[38] = 0x09;
            rec[43] = static_cast<std::uint8_t>(field(r, 1));
            rec[44] = static_cast<std::uint8_t>(field(r, 2));
            rec[47] = static_cast<std::uint8_t>(field(r, 3));
            rec[48] = static_cast<std::uint8_t>(field(r, 4) + (c.moved ? 1 : 0));
            rec[74] = 0x02;
            return ccoValues(rec);
        }
        return refuse('#');
    }
    return std::nullopt;
}

}  // namespace sim::handlers
