/*
 * Answers the management-table commands from lists kept as text under "sim:" keys, reached through
 * the caller's Get and Set. An edit reads the list into rows, changes them and writes the whole
 * list back. handleTableCommand is the way in: it tries commands with a binary record first, then
 * a raw answer that was set for the command, then the text commands. Numbers in answers go high
 * byte first, except the two 16-bit values of a VLAN row.
 */
#include "nodesim/src/handlers/tables_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace sim::tables {

// One row a line, with fields split at semicolons: "1;;x" gives three fields, the middle one
// empty. A missing key and an empty value both give no rows.
std::vector<std::vector<std::string>> readRows(const Get& get, const std::string& key) {
    std::vector<std::vector<std::string>> rows;
    const auto v = get(key);
    if (!v) return rows;
    std::istringstream in(*v);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::size_t start = 0;
        for (;;) {
            const auto semi = line.find(';', start);
            f.push_back(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        rows.push_back(std::move(f));
    }
    return rows;
}

void writeRows(const Get& get, const Set& set, const std::string& key,
               const std::vector<std::vector<std::string>>& rows) {
    // Clearing a list the node holds none of leaves the node as it was.
    if (rows.empty() && !get(key)) return;
    // Rows {1,a} and {2,b} become "1;a" and "2;b", each ended by a newline. A list that has lost
    // its last row is stored as an empty text.
    std::string out;
    for (const auto& r : rows) {
        for (std::size_t i = 0; i < r.size(); ++i) out += (i ? ";" : "") + r[i];
        out += '\n';
    }
    set(key, out);
}

std::uint32_t dotted(const std::string& text) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return 0;
    return (a << 24) | ((b & 0xFF) << 16) | ((c & 0xFF) << 8) | (d & 0xFF);
}

std::string dottedText(std::uint32_t v) {
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
           std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

// Base 0 takes "0x10" as 16 and "010" as 8. Empty text gives 0, which is what a missing field
// counts as.
long num(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 0);
}

// A text equal to the prefix gives an empty tail, which is not the same as no match.
std::optional<std::string> tailOf(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0) return std::nullopt;
    return text.substr(n);
}

// An empty tail is a valid list of none, so callers check the size as well. "1,2" gives two
// numbers; "1,,2" or "1,x" gives nothing at all.
std::optional<std::vector<long long>> numbers(const std::string& tail) {
    std::vector<long long> out;
    if (tail.empty()) return out;
    std::size_t start = 0;
    for (;;) {
        const auto comma = tail.find(',', start);
        const std::string part =
            tail.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (part.empty()) return std::nullopt;
        char* end = nullptr;
        const long long v = std::strtoll(part.c_str(), &end, 0);
        if (!end || *end != '\0') return std::nullopt;
        out.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void put32(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Zero, the character '1' and the payload length in two bytes: 8 bytes of payload give 00 31 00
// 08. The closing '\r' is not part of the length.
Bytes blockHeader(std::size_t payload) {
    Bytes b{0x00, '1'};
    put16(b, static_cast<std::uint16_t>(payload));
    return b;
}

Bytes finish(Bytes b) {
    b.push_back('\r');
    return b;
}

// Rows may be shorter than the table expects; a missing field reads as empty.
std::string field(const std::vector<std::string>& r, std::size_t i) {
    return i < r.size() ? r[i] : std::string();
}

bool startsWith(const Bytes& cmd, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return cmd.size() >= n && std::memcmp(cmd.data(), prefix, n) == 0;
}

// The lowest number from `from` up that no row has in this column: with 1, 2 and 4 taken it gives
// 3, so numbers of removed rows come back into use.
int freeIndex(const Rows& rows, std::size_t column, int from) {
    int k = from;
    for (bool used = true; used; ++k) {
        used =
            std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return num(field(r, column)) == k; });
        if (!used) return k;
    }
    return k;
}

Bytes routes(const Get& get) {
    Bytes b;
    for (const auto& r : readRows(get, "sim:routes")) {
        // Each route carries its own header. 0x0F is its payload of 15 bytes: one zero, a 2-byte
        // number and three addresses of 4.
        b.insert(b.end(), {0x00, '1', 0x00, 0x0F, 0x00});
        put16(b, static_cast<std::uint16_t>(num(field(r, 0))));
        put32(b, dotted(field(r, 1)));
        put32(b, dotted(field(r, 2)));
        put32(b, dotted(field(r, 3)));
    }
    return finish(b);
}

// "sim:repeat-pages" makes every page the first one: a node whose paged reads never end.
long pageOf(const Get& get, long page) {
    // The key being there is enough; its value doesn't matter.
    return get("sim:repeat-pages") ? 0 : page;
}

Bytes dynamicPage(const Get& get, long page) {
    page = pageOf(get, page);
    const auto rows = readRows(get, "sim:dynroutes");
    Bytes b;
    // A negative page or one past the end runs no step and answers with the terminator alone,
    // which tells a reader that the list is over.
    for (long i = page * kDynamicRoutesPerPage;
         i >= 0 && i < static_cast<long>(rows.size()) && i < (page + 1) * kDynamicRoutesPerPage; ++i) {
        const auto& r = rows[static_cast<std::size_t>(i)];
        b.insert(b.end(), {0x00, '1', 0x00, 0x0F});
        put32(b, dotted(field(r, 0)));
        put32(b, dotted(field(r, 1)));
        put32(b, dotted(field(r, 2)));
        put16(b, static_cast<std::uint16_t>(num(field(r, 3))));
        b.push_back(static_cast<std::uint8_t>(num(field(r, 4))));
    }
    return finish(b);
}

Bytes indexList(const Rows& rows) {
    // One header for the whole list, with 4 bytes for each row.
    Bytes b = blockHeader(rows.size() * 4);
    for (const auto& r : rows) put32(b, static_cast<std::uint32_t>(num(field(r, 0))));
    return finish(b);
}

// Cuts or zero-fills to exactly n bytes. A text of full length gets no closing zero here, so
// trapRow adds one after each text.
void putText(Bytes& b, const std::string& text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// Undoes putText: reads up to the first zero, or n bytes when there is none.
std::string takeText(const std::uint8_t* p, std::size_t n) {
    std::size_t len = 0;
    while (len < n && p[len]) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

Bytes trapRow(const std::vector<std::string>& r) {
    // 0x0115 is 277, the bytes between this header and the '\r'. addTrap reads the same layout by
    // fixed offsets, so the two must change together.
    Bytes b{0x00, '1', 0x01, 0x15};
    put32(b, static_cast<std::uint32_t>(num(field(r, 0))));
    putText(b, field(r, 1), 128);
    b.push_back(0);
    put32(b, static_cast<std::uint32_t>(num(field(r, 2))));
    put32(b, dotted(field(r, 3)));
    put16(b, static_cast<std::uint16_t>(num(field(r, 4))));
    b.push_back(0);
    putText(b, field(r, 5), 128);
    b.push_back(0);
    put32(b, static_cast<std::uint32_t>(num(field(r, 6))));
    b.push_back('\r');
    return b;  // 282 bytes, its last byte the terminator
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

Bytes addTrap(const Bytes& cmd, std::size_t prefix, const Get& get, const Set& set) {
    // The command holds one whole record as trapRow builds it, header and terminator included,
    // right after its text prefix.
    if (cmd.size() != prefix + 282) return refuse();
    const std::uint8_t* p = cmd.data() + prefix;
    if (p[0] != 0x00 || p[1] != '1') return refuse();
    auto rows = readRows(get, "sim:traps");
    // Both sides of the comparison are decimal texts written by this function, so they can be
    // compared as strings. An index already in use is an error, not a replacement.
    const std::string index = std::to_string(static_cast<std::int32_t>(be32(p + 4)));
    if (std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return field(r, 0) == index; }))
        return functionalError();
    // The offsets count from the record's start: texts at 8 and 148, numbers at 4, 137 and 277,
    // the address at 141 and a 16-bit value at 145. The zeros at 136 and 147 are passed over.
    rows.push_back({index, takeText(p + 8, 128), std::to_string(static_cast<std::int32_t>(be32(p + 137))),
                    dottedText(be32(p + 141)), std::to_string((p[145] << 8) | p[146]), takeText(p + 148, 128),
                    std::to_string(static_cast<std::int32_t>(be32(p + 277)))});
    writeRows(get, set, "sim:traps", rows);
    return done();
}

// Removes the first row whose column holds the value. Without a match it answers an error and
// writes nothing.
Bytes removeWhere(const Get& get, const Set& set, const std::string& key, std::size_t column, long value) {
    auto rows = readRows(get, key);
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return num(field(r, column)) == value; });
    if (it == rows.end()) return functionalError();
    rows.erase(it);
    writeRows(get, set, key, rows);
    return done();
}

Bytes ntpRow(const std::vector<std::string>& r) {
    Bytes b{0x00, '1', 0x01, 0x15};
    put32(b, static_cast<std::uint32_t>(num(field(r, 0))));
    b.push_back(static_cast<std::uint8_t>(num(field(r, 1))));
    put32(b, dotted(field(r, 2)));
    put32(b, static_cast<std::uint32_t>(num(field(r, 3))));
    // The header and fields take 17 bytes; zeros up to 23 put the terminator at byte 24.
    b.resize(23, 0);
    b.push_back('\r');
    return b;  // 24 bytes
}

Bytes setNtp(const std::string& tail, const Get& get, const Set& set) {
    const auto n = numbers(tail);
    if (!n || n->size() != 5) return refuse();
    auto rows = readRows(get, "sim:ntp");
    const std::string index = std::to_string((*n)[1]);
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return field(r, 0) == index; });
    // 6 as the last number removes the entry and is an error for an unknown index. Other values
    // add the entry, or replace the one with that index.
    if ((*n)[4] == 6) {
        if (it == rows.end()) return functionalError();
        rows.erase(it);
    } else {
        std::vector<std::string> row{index, std::to_string((*n)[3]),
                                     dottedText(static_cast<std::uint32_t>((*n)[2])),
                                     std::to_string((*n)[4])};
        if (it == rows.end())
            rows.push_back(row);
        else
            *it = row;
    }
    writeRows(get, set, "sim:ntp", rows);
    return done();
}

Bytes neighbourPage(const Get& get, long page) {
    // From here on the page may be 0 whatever was asked for.
    page = pageOf(get, page);
    const auto rows = readRows(get, "sim:neighbours");
    Bytes body;
    for (long i = page * kNeighboursPerPage;
         i >= 0 && i < static_cast<long>(rows.size()) && i < (page + 1) * kNeighboursPerPage; ++i) {
        const auto& r = rows[static_cast<std::size_t>(i)];
        put16(body, static_cast<std::uint16_t>(num(field(r, 0))));
        put32(body, dotted(field(r, 1)));
        put32(body, dotted(field(r, 2)));
        put32(body, static_cast<std::uint32_t>(num(field(r, 3))));
    }
    // Built after the body, as only then is the length known: 14 bytes for each neighbour, so a
    // page past the end has length 0.
    Bytes b = blockHeader(body.size());
    b.insert(b.end(), body.begin(), body.end());
    return finish(b);
}

Bytes virtualLinks(const Get& get) {
    const auto rows = readRows(get, "sim:vlinks");
    // 11 bytes a link: a 2-byte index, two addresses and a zero.
    Bytes b = blockHeader(rows.size() * 11);
    for (const auto& r : rows) {
        put16(b, static_cast<std::uint16_t>(num(field(r, 0))));
        put32(b, dotted(field(r, 1)));
        put32(b, dotted(field(r, 2)));
        b.push_back(0);
    }
    return finish(b);
}

Bytes addVirtualLink(const std::string& tail, const Get& get, const Set& set) {
    const auto n = numbers(tail);
    if (!n || n->size() != 2) return refuse();
    auto rows = readRows(get, "sim:vlinks");
    const int index = freeIndex(rows, 0, 1);
    // The addresses arrive as plain numbers: 167772161 is stored as 10.0.0.1.
    rows.push_back({std::to_string(index), dottedText(static_cast<std::uint32_t>((*n)[0])),
                    dottedText(static_cast<std::uint32_t>((*n)[1]))});
    writeRows(get, set, "sim:vlinks", rows);
    return done();
}

// OSPF: areas "A;index;id;type", ranges "R;areaIndex;rangeIndex;address;mask;advertise".
Bytes ospfCommand(const std::string& tail, const Get& get, const Set& set) {
    // The first number picks the operation. Reading cases return their answer directly; changing
    // cases alter rows and break to the common write at the end, and refusals return before it.
    const auto n = numbers(tail);
    if (!n || n->empty()) return refuse();
    auto rows = readRows(get, "sim:ospf");
    const auto& v = *n;
    auto isArea = [](const auto& r) { return field(r, 0) == "A"; };
    // The iterator points into rows, so it is good only until a row is added or removed.
    auto findArea = [&](long long index) {
        return std::find_if(rows.begin(), rows.end(),
                            [&](const auto& r) { return field(r, 0) == "A" && num(field(r, 1)) == index; });
    };
    switch (v[0]) {
        case 0: {  // area list
            Bytes b;
            std::size_t count = 0;
            Bytes body;
            for (const auto& r : rows) {
                if (!isArea(r)) continue;
                ++count;
                put16(body, static_cast<std::uint16_t>(num(field(r, 1))));
                put32(body, dotted(field(r, 2)));
                body.push_back(static_cast<std::uint8_t>(num(field(r, 3))));
            }
            // 7 bytes an area: a 2-byte index, the id and the type.
            b = blockHeader(count * 7);
            b.insert(b.end(), body.begin(), body.end());
            return finish(b);
        }
        case 1: {  // add area
            if (v.size() != 2) return refuse();
            const std::string id = dottedText(static_cast<std::uint32_t>(v[1]));
            if (std::any_of(rows.begin(), rows.end(),
                            [&](const auto& r) { return isArea(r) && field(r, 2) == id; }))
                return functionalError();
            // Only area rows count for the new index; range rows have their own numbering in
            // another column.
            Rows areas;
            for (const auto& r : rows)
                if (isArea(r)) areas.push_back(r);
            // A new area starts with type 0, which operation 3 can change.
            rows.push_back({"A", std::to_string(freeIndex(areas, 1, 1)), id, "0"});
            break;
        }
        case 2: {  // remove area and its ranges
            if (v.size() != 2) return refuse();
            const auto it = findArea(v[1]);
            if (it == rows.end()) return functionalError();
            rows.erase(it);
            // The freed index can go to the next new area, which would otherwise take over these
            // ranges.
            std::erase_if(rows,
                          [&](const auto& r) { return field(r, 0) == "R" && num(field(r, 1)) == v[1]; });
            break;
        }
        case 3: {  // area type
            if (v.size() != 4 || v[2] != 1) return refuse();
            const auto it = findArea(v[1]);
            if (it == rows.end()) return functionalError();
            (*it)[3] = std::to_string(v[3]);
            break;
        }
        case 4: {  // ranges of an area
            // The third number picks the step on the ranges: 0 lists them, 1 adds one and 2
            // removes one, each with its exact count of numbers.
            if (v.size() < 3) return refuse();
            if (findArea(v[1]) == rows.end()) return functionalError();
            Rows ranges;
            for (const auto& r : rows)
                if (field(r, 0) == "R" && num(field(r, 1)) == v[1]) ranges.push_back(r);
            if (v[2] == 0 && v.size() == 3) {
                Bytes body;
                const auto area = findArea(v[1]);
                for (const auto& r : ranges) {
                    put16(body, static_cast<std::uint16_t>(num(field(r, 2))));
                    // The area's id is repeated in each range, looked up from its row, since
                    // ranges store only the area's index.
                    put32(body, dotted(field(*area, 2)));
                    put32(body, dotted(field(r, 3)));
                    put32(body, dotted(field(r, 4)));
                    body.push_back(static_cast<std::uint8_t>(num(field(r, 5))));
                }
                Bytes b = blockHeader(body.size());
                b.insert(b.end(), body.begin(), body.end());
                return finish(b);
            }
            if (v[2] == 1 && v.size() == 6) {
                // Ranges are numbered from 1 within their own area, so two areas can both have a
                // range 1.
                rows.push_back({"R", std::to_string(v[1]), std::to_string(freeIndex(ranges, 2, 1)),
                                dottedText(static_cast<std::uint32_t>(v[3])),
                                dottedText(static_cast<std::uint32_t>(v[4])), std::to_string(v[5])});
                break;
            }
            if (v[2] == 2 && v.size() == 4) {
                // Area and range index must both match, as the range number alone is not unique.
                const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
                    return field(r, 0) == "R" && num(field(r, 1)) == v[1] && num(field(r, 2)) == v[3];
                });
                if (it == rows.end()) return functionalError();
                rows.erase(it);
                break;
            }
            return refuse();
        }
        default:
            return refuse();
    }
    writeRows(get, set, "sim:ospf", rows);
    return done();
}

Bytes vlans(const Get& get, int unit) {
    // Each unit has its own list, under a key that ends in its number.
    const auto rows = readRows(get, "sim:vlan:" + std::to_string(unit));
    Bytes b = blockHeader(rows.size() * 8);
    for (const auto& r : rows) {
        for (std::size_t i = 0; i < 2; ++i) {
            const auto v = static_cast<std::uint16_t>(num(field(r, i)));
            // Low byte first, unlike the other tables: 300 goes out as 2C 01. Four single bytes
            // follow, which makes 8 a row.
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        for (std::size_t i = 2; i < 6; ++i) b.push_back(static_cast<std::uint8_t>(num(field(r, i))));
    }
    return finish(b);
}

Bytes addVlan(const Bytes& cmd, std::size_t prefix, const Get& get, const Set& set, int unit) {
    // A 4-byte header and one 8-byte row, without a terminator.
    if (cmd.size() != prefix + 12) return refuse();
    const std::uint8_t* p = cmd.data() + prefix;
    if (p[0] != 0 || p[1] != '1' || p[2] != 0 || p[3] != 8) return refuse();
    p += 4;
    const std::string key = "sim:vlan:" + std::to_string(unit);
    auto rows = readRows(get, key);
    // The same low-byte-first order that vlans sends.
    const int index = p[0] | (p[1] << 8);
    if (std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return num(field(r, 0)) == index; }))
        return functionalError();
    rows.push_back({std::to_string(index), std::to_string(p[2] | (p[3] << 8)), std::to_string(p[4]),
                    std::to_string(p[5]), std::to_string(p[6]), std::to_string(p[7])});
    writeRows(get, set, key, rows);
    return done();
}

Bytes remapRead(const Get& get, int unit) {
    // Used until the first write for the unit.
    const auto v = get("sim:remap:" + std::to_string(unit)).value_or("0 0 1 1 2 2 3 3");
    std::istringstream in(v);
    Bytes b = blockHeader(8);
    for (int i = 0; i < 8; ++i) {
        // Reset each time round, so a stored text with fewer than eight numbers is filled up with
        // zeros.
        int q = 0;
        in >> q;
        b.push_back(static_cast<std::uint8_t>(q));
    }
    return finish(b);
}

Bytes remapWrite(const Bytes& cmd, std::size_t prefix, const Set& set, int unit) {
    if (cmd.size() != prefix + 12) return refuse();
    const std::uint8_t* p = cmd.data() + prefix;
    if (p[0] != 0 || p[1] != '1' || p[2] != 0 || p[3] != 8) return refuse();
    // Eight numbers split by blanks, the form that remapRead takes apart.
    std::string v;
    for (int i = 0; i < 8; ++i) v += (i ? " " : "") + std::to_string(p[4 + i]);
    set("sim:remap:" + std::to_string(unit), v);
    return done();
}

}  // namespace

// Returns nothing for a command that isn't a table command, so the caller can offer it elsewhere;
// a refused table command does return bytes.
std::optional<Bytes> handleTableCommand(const Bytes& cmd, int unit, const Get& get, const Set& set) {
    // Binary commands first: their text prefix is followed by a record.
    if (startsWith(cmd, "k:6,2,200,2,1,1,1,1") && cmd.size() > 19 && cmd[19] == 0x00)
        return addTrap(cmd, 19, get, set);
    // The prefix is 16 characters long. The zero that starts a record tells the binary form from a
    // longer text command with the same beginning.
    if (startsWith(cmd, "k:6,200,20,3,3,2") && cmd.size() > 16 && cmd[16] == 0x00)
        return addVlan(cmd, 16, get, set, unit);
    if (startsWith(cmd, "k:6,200,20,3,2,1") && cmd.size() > 16 && cmd[16] == 0x00)
        return remapWrite(cmd, 16, set, unit);

    const std::string text(cmd.begin(), cmd.end());
    // A zero byte anywhere else means a binary command that is not handled here.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    // "sim:raw:<command>" holds hexadecimal bytes to answer instead (short, long or odd answers).
    if (const auto raw = get("sim:raw:" + text); raw && !raw->empty()) {
        Bytes b;
        // Two digits a byte, so "0031" gives 00 31; a single digit left at the end is ignored.
        for (std::size_t i = 0; i + 1 < raw->size(); i += 2)
            b.push_back(static_cast<std::uint8_t>(std::strtol(raw->substr(i, 2).c_str(), nullptr, 16)));
        return b;
    }
    std::optional<std::string> t;

    if (text == "k:6,2,200,1,3,0") return routes(get);
    if ((t = tailOf(text, "k:6,2,200,1,3,1,"))) {
        // The three addresses come as numbers and are stored in dotted form behind the new route's
        // number.
        const auto n = numbers(*t);
        if (!n || n->size() != 3) return refuse();
        auto rows = readRows(get, "sim:routes");
        rows.push_back({std::to_string(freeIndex(rows, 0, 1)),
                        dottedText(static_cast<std::uint32_t>((*n)[0])),
                        dottedText(static_cast<std::uint32_t>((*n)[1])),
                        dottedText(static_cast<std::uint32_t>((*n)[2]))});
        writeRows(get, set, "sim:routes", rows);
        return done();
    }
    // The node numbers the routes it adds and keeps each number; a number it does not hold is refused.
    if ((t = tailOf(text, "k:6,2,200,1,3,2,"))) return removeWhere(get, set, "sim:routes", 0, num(*t));
    if ((t = tailOf(text, "k:7,200,2,1,2,"))) return dynamicPage(get, num(*t));

    if (text == "k:6,2,200,2,1,1,1,0") return indexList(readRows(get, "sim:traps"));
    // The trailing comma parts reading one trap from the index list above, which is matched as a
    // whole command.
    if ((t = tailOf(text, "k:6,2,200,2,1,1,1,0,"))) {
        for (const auto& r : readRows(get, "sim:traps"))
            if (num(field(r, 0)) == num(*t)) return trapRow(r);
        return functionalError();
    }
    if ((t = tailOf(text, "k:6,2,200,2,1,1,1,2,"))) return removeWhere(get, set, "sim:traps", 0, num(*t));

    if (text == "k:6,2,200,5,2,0") return indexList(readRows(get, "sim:ntp"));
    if ((t = tailOf(text, "k:6,2,200,5,2,0,"))) {
        for (const auto& r : readRows(get, "sim:ntp"))
            if (num(field(r, 0)) == num(*t)) return ntpRow(r);
        return functionalError();
    }
    if ((t = tailOf(text, "m:6,2,200,5,3,"))) return setNtp(*t, get, set);

    if ((t = tailOf(text, "k:7,200,2,6,3,"))) return neighbourPage(get, num(*t));

    if (text == "k:6,2,200,6,4,0") return virtualLinks(get);
    if ((t = tailOf(text, "k:6,2,200,6,4,1,"))) return addVirtualLink(*t, get, set);
    if ((t = tailOf(text, "k:6,2,200,6,4,2,"))) return removeWhere(get, set, "sim:vlinks", 0, num(*t));

    if ((t = tailOf(text, "k:6,2,200,6,3,"))) return ospfCommand(*t, get, set);

    if (text == "k:6,200,20,3,3,0") return vlans(get, unit);
    if ((t = tailOf(text, "k:6,200,20,3,3,3,")))
        return removeWhere(get, set, "sim:vlan:" + std::to_string(unit), 0, num(*t));
    if (text == "k:6,200,20,3,2,0") return remapRead(get, unit);
    return std::nullopt;
}

}  // namespace sim::tables
