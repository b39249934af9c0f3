// "k:15,..." performance-management commands and the counter reset "k:8,3,121".
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <tuple>

#include "nodesim/src/handlers/Handlers.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/pm_handlers.h"
#include "nodesim/src/handlers/pm_store.h"
#include "nodesim/src/handlers/radio_handlers.h"

namespace sim {

namespace {

// Appends v as four bytes, highest first: 1002 becomes 00 00 03 EA. The shift count is signed
// because the loop ends when it drops below zero.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

constexpr std::uint64_t kMinute = 60000;
constexpr std::uint64_t k15Min = 15 * kMinute;
constexpr std::uint64_t k24h = 24 * 60 * kMinute;

// Counting rate of an item: one count per this many ms.
std::uint64_t periodOf(std::uint32_t id) {
    // The fallback spreads other ids over 1 to 7 seconds: id 101 gives 101 % 7 = 3, so one count
    // every 4000 ms. No branch returns 0, which valueAt() relies on when it divides.
    switch (id) {
        case 1: return 60000;   // ES
        case 2: return 300000;  // SES
        case 3: return 7000;    // BBE
        case 4: return 900000;  // UAS
        default: return 1000 + (id % 7) * 1000;
    }
}

// Lies in the second counter range of isCounter(), but berCounter() keeps this count in m_ber,
// apart from the item list.
constexpr std::uint32_t kBerId = 300;
constexpr std::uint64_t kBerPeriod = 20000;  // one errored block every 20 s

// Ids outside both ranges are treated as levels: they follow the clock and reset() passes over
// them.
bool isCounter(std::uint32_t id) { return (id >= 1 && id <= 199) || (id >= 300 && id <= 399); }

// attr[0] is not a parameter and stays 0, yet it is still sent as the first of the five attribute
// bytes in the item list.
SimPmItem make(std::uint32_t id, const std::string& name, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3,
               std::uint8_t a4) {
    SimPmItem i;
    i.id = id;
    i.attr[1] = a1;
    i.attr[2] = a2;
    i.attr[3] = a3;
    i.attr[4] = a4;
    i.name = name;
    return i;
}

}  // namespace

// m_start is read through m_clock, so m_clock must stay declared before m_start in the class:
// members are initialised in declaration order.
PmStore::PmStore(std::function<std::uint64_t()> clock) : m_clock(std::move(clock)), m_start(m_clock()) {}

std::vector<SimPmItem> PmStore::standardItems() {
    // The last two numbers are the 15-minute and 24-hour history depths. ES keeps 4 and 2
    // intervals; items with 0 there have a current value but yield no history records.
    return {make(1, "ES", 3, 0, 4, 2),          make(2, "SES", 3, 0, 4, 2),       make(3, "BBE", 3, 0, 4, 2),
            make(4, "UAS", 3, 0, 4, 2),         make(101, "RxErrors", 0, 0, 0, 0), make(102, "CrcErrors", 0, 0, 0, 0),
            make(201, "RxLevel", 3, 4, 4, 2),   make(202, "Temperature", 0, 6, 0, 0),
            make(211, "BER", 0, 0, 0, 0)};
}

void PmStore::setSbs(int unit, std::vector<int> sbs) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_sbs[unit] = std::move(sbs);
}

std::vector<int> PmStore::sbs(int unit) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_sbs.find(unit);
    // Returns a copy, so callers can loop over it without the lock. The fallback is not stored, so
    // hasSbs() still tells a unit that was never set from one set to {1}.
    return it == m_sbs.end() ? std::vector<int>{1} : it->second;
}

bool PmStore::hasSbs(int unit) const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_sbs.count(unit) != 0;
}

void PmStore::setItems(int unit, int sb, std::vector<SimPmItem> items) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_items[{unit, sb}] = std::move(items);
}

std::vector<SimPmItem> PmStore::items(int unit, int sb) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_items.find({unit, sb});
    return it == m_items.end() ? standardItems() : it->second;
}

void PmStore::setRecordFormat(int unit, int format) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_format[unit] = format;
}

int PmStore::recordFormat(int unit) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_format.find(unit);
    // The default is above 1001, so a unit whose format was never set sends the long 16-byte
    // records.
    return it == m_format.end() ? 1002 : it->second;
}

// Takes no lock: the caller must already hold m_mutex, which is not recursive. An item never reset
// counts from the start of the store.
std::uint64_t PmStore::resetAt(int unit, int sb, std::uint32_t id) const {
    auto it = m_resetAt.find({unit, sb, id});
    return it == m_resetAt.end() ? m_start : it->second;
}

// Computes a value from the clock instead of storing a running count, so nothing has to tick. The
// caller holds m_mutex, as for resetAt().
std::uint32_t PmStore::valueAt(int unit, int sb, const SimPmItem& item, std::uint64_t from, std::uint64_t to) const {
    if (isCounter(item.id)) {
        // A reset inside the window shortens it. For ES over 0 to 900000 ms with a reset at
        // 600000, 300000 ms remain and the count is 5. A reset after the window leaves 0, so it
        // clears finished intervals too.
        const std::uint64_t since = std::max(from, resetAt(unit, sb, item.id));
        // The comparison comes first because the times are unsigned and to - since would wrap for
        // a reset later than the window.
        return to > since ? static_cast<std::uint32_t>((to - since) / periodOf(item.id)) : 0;
    }
    // Levels move around a mean with the clock: dBm, tenths of a degree, BER in 1e-9.
    const auto wobble = static_cast<std::int32_t>((to / kMinute + static_cast<std::uint64_t>(unit)) % 5);
    // Negative levels travel as two's complement in the unsigned result. For unit 2 at minute 6
    // the wobble is (6 + 2) % 5 = 3, so kind 4 gives -48.
    switch (item.attr[2]) {
        case 4: return static_cast<std::uint32_t>(-45 - wobble);
        case 6: return static_cast<std::uint32_t>(350 + wobble);
        default: return static_cast<std::uint32_t>(20 + wobble);
    }
}

std::uint32_t PmStore::value(int unit, int sb, std::uint32_t id) const {
    // items() locks m_mutex itself, so the copy must be taken before the lock below; the other way
    // round the thread would lock the mutex twice.
    const auto list = items(unit, sb);
    std::lock_guard<std::mutex> g(m_mutex);
    for (const auto& i : list)
        if (i.id == id) return valueAt(unit, sb, i, 0, m_clock());
    return 0;
}

void PmStore::reset(int unit, int sb, std::uint32_t first, std::uint32_t last) {
    const auto list = items(unit, sb);
    std::lock_guard<std::mutex> g(m_mutex);
    const std::uint64_t now = m_clock();
    // Both ends of the range are included. Only ids in the unit's item list get a reset time, and
    // all of them share the one clock reading.
    for (const auto& i : list)
        if (i.id >= first && i.id <= last && isCounter(i.id)) m_resetAt[{unit, sb, i.id}] = now;
    // Works without an item 300 in the list. The sub-block number serves as the bus number here,
    // so resetting 300 on sub-block 2 restarts bus 2.
    if (first <= kBerId && kBerId <= last) m_ber[{unit, sb}] = Ber{0, now};
}

std::uint32_t PmStore::berCounter(int unit, int bus) const {
    std::lock_guard<std::mutex> g(m_mutex);
    Ber b{0, m_start};
    if (auto it = m_ber.find({unit, bus}); it != m_ber.end()) b = it->second;
    // The later of the bus's own start and the unit reset wins, and a tie goes to the unit reset.
    // With 10 set at time 0, the count is 13 at 60000 ms; after a unit reset at 40000 it is 1.
    if (auto it = m_berUnitReset.find(unit); it != m_berUnitReset.end() && it->second >= b.since) b = Ber{0, it->second};
    const std::uint64_t now = m_clock();
    // The addition is done in 32 unsigned bits, which gives the wrap at 2^32.
    return b.base + static_cast<std::uint32_t>(now > b.since ? (now - b.since) / kBerPeriod : 0);
}

void PmStore::setBerCounter(int unit, int bus, std::uint32_t value) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_ber[{unit, bus}] = Ber{value, m_clock()};
}

void PmStore::resetUnit(int unit) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // One time per unit covers every bus, including those whose number is not a listed
        // sub-block. The inner scope frees the lock before sbs() and reset() take it themselves.
        m_berUnitReset[unit] = m_clock();
    }
    for (int sb : sbs(unit)) {
        reset(unit, sb, 1, 199);
        reset(unit, sb, 300, 399);
    }
    std::lock_guard<std::mutex> g(m_mutex);
    // Raised last, so whoever sees the new number from resets() finds the counters already
    // restarted.
    ++m_resets[unit];
}

int PmStore::resets(int unit) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_resets.find(unit);
    return it == m_resets.end() ? 0 : it->second;
}

std::vector<std::uint8_t> PmStore::records(int unit, int sb, std::uint32_t first, std::uint32_t last,
                                           int operation, std::optional<std::int32_t> rxLevel) const {
    // This call and recordFormat() each take m_mutex, so both must come before the lock below.
    const auto list = items(unit, sb);
    const bool longForm = recordFormat(unit) > 1001;
    std::lock_guard<std::mutex> g(m_mutex);
    const std::uint64_t now = m_clock();
    std::vector<std::uint8_t> out;
    auto add = [&](std::uint32_t id, std::uint8_t status, std::uint64_t ms, std::uint32_t value) {
        // Status sits in the top byte and the id in the lower 24 bits: status 4 for item 1 is
        // 0x04000001.
        put32(out, (std::uint32_t{status} << 24) | (id & 0xFFFFFFu));
        // The long form carries all 64 bits of the time. The short form has only the low 32, which
        // start over about every 49.7 days.
        if (longForm) put32(out, static_cast<std::uint32_t>(ms >> 32));
        put32(out, static_cast<std::uint32_t>(ms));
        put32(out, value);
    };
    auto intervalStatus = [&](std::uint32_t id) -> std::uint8_t {
        auto it = m_intervalStatus.find({unit, sb, id});
        return it == m_intervalStatus.end() ? 0 : it->second;
    };
    for (const auto& i : list) {
        if (i.id < first || i.id > last) continue;
        // Without rxLevel, items of kind 4 fall through to the simulated values below like any
        // other item.
        if (rxLevel && i.attr[2] == 4) {
            // The radio's level is a state, known for every interval of its life.
            const auto level = static_cast<std::uint32_t>(*rxLevel);
            if (operation == 3) {
                add(i.id, 0, now, level);
                continue;
            }
            const std::uint64_t span = operation == 1 ? k15Min : k24h;
            const int depth = operation == 1 ? i.attr[3] : i.attr[4];
            // Rounds down to the last full interval boundary. At 2000000 ms with 15-minute spans
            // the end is 1800000, and the next older record is dated 900000.
            const std::uint64_t end = now - now % span;
            for (int k = 0; k < depth; ++k)
                add(i.id, intervalStatus(i.id), end - static_cast<std::uint64_t>(k) * span, level);
            continue;
        }
        if (operation == 3) {
            add(i.id, 0, now, valueAt(unit, sb, i, 0, now));
            continue;
        }
        const std::uint64_t span = operation == 1 ? k15Min : k24h;
        const int depth = operation == 1 ? i.attr[3] : i.attr[4];
        const std::uint64_t end = now - now % span;
        // The newest finished interval first; intervals before the node started have no results.
        for (int k = 0; k < depth; ++k) {
            const std::uint64_t to = end - static_cast<std::uint64_t>(k) * span;
            const std::uint64_t from = to - span;
            // An interval that ended by the start gets status 4 and value 0. For a counter, the
            // one the start falls into counts only from the start, because resetAt() never falls
            // back to an earlier time.
            if (to <= m_start)
                add(i.id, 4, to, 0);
            else
                add(i.id, intervalStatus(i.id), to, valueAt(unit, sb, i, from, to));
        }
    }
    return out;
}

void PmStore::setIntervalStatus(int unit, int sb, std::uint32_t id, std::uint8_t status) {
    std::lock_guard<std::mutex> g(m_mutex);
    // Applies to all finished intervals of the item at once. Current values keep status 0, and
    // intervals before the start keep 4 unless the radio's level fills them.
    m_intervalStatus[{unit, sb, id}] = status;
}

void PmStore::resetInterface(int unit, int interface) {
    std::lock_guard<std::mutex> g(m_mutex);
    ++m_interfaceResets[{unit, interface}];
}

int PmStore::interfaceResets(int unit, int interface) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_interfaceResets.find({unit, interface});
    return it == m_interfaceResets.end() ? 0 : it->second;
}

void PmStore::resetRxLevel(int unit) {
    std::lock_guard<std::mutex> g(m_mutex);
    // Moves only the start of the period; levels stored by setRxLevels() stay in force.
    m_rxStart[unit] = m_clock();
}

void PmStore::setRxLevels(int unit, std::int32_t minimum, std::int32_t maximum, std::int32_t average) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_rxLevels[unit] = {minimum, maximum, average};
}

// The payload is 28 bytes: start and current time with 8 bytes each, then minimum, maximum and
// average with 4 each. pmCommands() depends on these offsets.
std::vector<std::uint8_t> PmStore::rxLevelPayload(int unit, std::optional<std::int32_t> rxLevel) const {
    std::lock_guard<std::mutex> g(m_mutex);
    const std::uint64_t now = m_clock();
    auto start = m_rxStart.find(unit);
    const std::uint64_t from = start == m_rxStart.end() ? m_start : start->second;
    std::array<std::int32_t, 3> levels{};
    if (auto set = m_rxLevels.find(unit); set != m_rxLevels.end()) {
        levels = set->second;
    } else {
        // The level wanders a little around -45 dB; a fresh period has seen less of it.
        const auto spread = static_cast<std::int32_t>(std::min<std::uint64_t>((now - from) / kMinute, 120));
        const auto wobble = static_cast<std::int32_t>((now / kMinute + static_cast<std::uint64_t>(unit)) % 5) * 10;
        const std::int32_t mean = rxLevel ? *rxLevel * 100 : -4500;
        // After 30 minutes without a given level and with wobble 0, this is -4590, -4425 and
        // -4500. The spread stops growing after 120 minutes.
        levels = {mean - 60 - spread - wobble, mean + 60 + spread / 2, mean};
    }
    std::vector<std::uint8_t> out;
    put32(out, static_cast<std::uint32_t>(from >> 32));
    put32(out, static_cast<std::uint32_t>(from));
    put32(out, static_cast<std::uint32_t>(now >> 32));
    put32(out, static_cast<std::uint32_t>(now));
    for (std::int32_t v : levels) put32(out, static_cast<std::uint32_t>(v));
    return out;
}

std::shared_ptr<PmStore> SimNode::pmStore() {
    std::shared_ptr<AlarmStore> clock = alarmStore();
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    // Built on first use, so the store's start time is the node time of the first call. The lambda
    // holds its own shared_ptr, which keeps the AlarmStore alive as long as the PM store uses its
    // clock.
    if (!m_state->pm) m_state->pm = std::make_shared<PmStore>([clock] { return clock->nodeTime(); });
    return m_state->pm;
}

namespace handlers {

namespace {

std::vector<long long> commandNumbers(const std::string& text) {
    std::vector<long long> out;
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, ',')) {
        // One bad field discards the whole list, so "1,,2" and "1,-2" both give an empty result.
        // Callers read empty as malformed, and empty text ends up the same.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return {};
        out.push_back(std::atoll(part.c_str()));
    }
    return out;
}

// The RX level a radio unit answers for itself ("k:7,1,200"): what it was set to, else its family's
// level. Nothing for a unit that is no radio.
std::optional<std::int32_t> radioLevel(SimNode::State& st, int unit) {
    const Unit* u = st.unit(unit);
    if (!u || !u->present) return std::nullopt;
    const int type = plugInType(*u);
    // Types 2 to 4 are the ones radioCommands() answers for. The key and the defaults below must
    // match its "k:7,1,200" answers, or records and direct reading would disagree.
    if (type < 2 || type > 4) return std::nullopt;
    const auto& values = st.unitValues[unit];
    if (auto it = values.find("k:7,1,200"); it != values.end()) {
        const std::string& text = it->second;
        // Such a text has no number to take, so the caller falls back to the simulated level.
        if (text.empty() || text.rfind("hex:", 0) == 0) return std::nullopt;
        return static_cast<std::int32_t>(std::atol(text.c_str()));
    }
    return type == 4 ? -52 : -45;
}

// The sub-blocks a unit keeps performance data for, unless a test set them: the node unit's Ethernet
// interface, the 2M interface (Tarvex 3) of a TV plug-in, the first sub-block of any other unit.
void learnSbs(PmStore& pm, SimNode::State& st, int unit) {
    // A list already stored wins, whether a test set it or an earlier command learned it, so the
    // choice below is made once per unit.
    if (pm.hasSbs(unit)) return;
    std::vector<int> sbs;
    if (const Unit* u = st.unit(unit); u && u->typeName == "TV") {
        sbs.push_back(3);
    } else {
        sbs.push_back(unit == 0 ? 10 : 1);
    }
    pm.setSbs(unit, std::move(sbs));
}

}  // namespace

std::optional<Reply> pmCommands(SimNode& node, SimNode::State& st, const Command& c) {
    const std::string& t = c.text;
    // Must run before the commands below: resetUnit() walks the stored list, and without this step
    // it would see only the fallback sub-block 1.
    if (t.rfind("k:15,", 0) == 0 || t.rfind("k:8,", 0) == 0) learnSbs(*node.pmStore(), st, c.unit);
    if (t == "k:8,3,121") {
        node.pmStore()->resetUnit(c.unit);
        return done();
    }
    if (t.rfind("k:8,200,3,", 0) == 0) {
        const std::vector<long long> n = commandNumbers(t.substr(10));
        // "k:8,200,3,2,121" leaves {2, 121} after the ten-character head: interface 2, then the
        // fixed closing number.
        if (n.size() != 2 || n[1] != 121 || n[0] < 1 || n[0] > 5) return refuse('?');
        node.pmStore()->resetInterface(c.unit, static_cast<int>(n[0]));
        return done();
    }
    if (t == "k:7,1,400,0") {
        Bytes levels = node.pmStore()->rxLevelPayload(c.unit, radioLevel(st, c.unit));
        // Each level a tenth of a dB up, and the two times before them moved.
        if (c.moved) {
            // The two times fill bytes 0 to 15, so the levels start at 16, 20 and 24. Levels are
            // in hundredths, hence ten steps for a tenth.
            for (std::size_t at = 16; at + 4 <= levels.size(); at += 4)
                for (int k = 0; k < 10; ++k) moveNumbers(levels, levels.size(), at, 4);
            for (std::size_t at : {0, 8}) moveNumbers(levels, levels.size(), at, 8, kMovedTimeMs);
        }
        return ownMove(answerFrame(levels));
    }
    if (t == "k:7,1,400,1") {
        node.pmStore()->resetRxLevel(c.unit);
        return done();
    }
    if (t.rfind("m:8,2,", 0) == 0) {
        // The bus's bit-error counter, as the node words it.
        const std::vector<long long> b = commandNumbers(t.substr(6));
        // Other "m:8,2" commands (a unit's test state) belong to other handlers.
        if (b.size() != 3 || b[1] != kBerId || b[2] != 0) return std::nullopt;
        // By now the command is known to be this handler's, so a bad bus number is refused instead
        // of being passed on.
        if (b[0] < 1 || b[0] > 4) return refuse('?');
        return answerText("Bus " + std::to_string(b[0]) + " errored block count: " +
                          std::to_string(node.pmStore()->berCounter(c.unit, static_cast<int>(b[0]))));
    }
    // From here on the command belongs to this handler, and an unknown form ends in a refusal, not
    // in nullopt.
    if (t.rfind("k:15,", 0) != 0) return std::nullopt;
    PmStore& pm = *node.pmStore();
    const std::vector<long long> n = commandNumbers(t.substr(5));
    if (n.empty()) return refuse('?');
    const auto hasSb = [&](long long sb) {
        const auto list = pm.sbs(c.unit);
        return std::find(list.begin(), list.end(), sb) != list.end();
    };
    if (n[0] == 2 && n.size() == 1) {
        Bytes b;
        for (int sb : pm.sbs(c.unit)) b.push_back(static_cast<std::uint8_t>(sb));
        return answerFrame(b);
    }
    if (n[0] == 3 && n.size() == 2) {
        if (!hasSb(n[1])) return refuse('#');
        Bytes b;
        for (const SimPmItem& i : pm.items(c.unit, static_cast<int>(n[1]))) {
            put32(b, i.id);
            // An item takes 25 bytes: 4 for the id, 5 attributes and a 16-character name. resize()
            // pads "ES" with 14 blanks and cuts a longer name, which keeps the entries equal in
            // size.
            b.insert(b.end(), i.attr, i.attr + 5);
            std::string name = i.name;
            name.resize(16, ' ');
            b.insert(b.end(), name.begin(), name.end());
        }
        return answerFrame(b);
    }
    if (n[0] == 4 && n.size() == 1) {
        const int format = pm.recordFormat(c.unit);
        if (format == 0) return refuse('?');
        // Two bytes, high one first: 1002 is sent as 3 and 234.
        return answerFrame({static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format)});
    }
    if (n[0] == 1 && n.size() == 6) {
        const int sb = static_cast<int>(n[1]);
        if (!hasSb(sb)) return refuse('#');
        const auto first = static_cast<std::uint32_t>(n[2]);
        const auto last = static_cast<std::uint32_t>(n[3]);
        const int operation = static_cast<int>(n[4]);
        // Handled ahead of the check below, which accepts only 1 to 3. A reversed range matches no
        // item, so the reset changes nothing and is still confirmed.
        if (operation == 5) {
            pm.reset(c.unit, sb, first, last);
            return done();
        }
        if (operation < 1 || operation > 3 || first > last) return refuse('?');
        Bytes b = pm.records(c.unit, sb, first, last, operation, radioLevel(st, c.unit));
        // Empty when no item lies in the range, or when those that do have depth 0 for this
        // history, such as item 101 with operation 1.
        if (b.empty()) return refuse('#');
        // Each record's value one up (its last word); a current value's time (after the id) moved too.
        // An interval's end stays: every counter of the sub-block shares it, so a window may date the
        // interval by another counter's record.
        const std::size_t size = pm.recordFormat(c.unit) > 1001 ? 16 : 12;
        if (c.moved) {
            moveNumbers(b, size, size - 4, 4);
            // The time starts after the 4-byte id and fills what the id and value leave: 8 bytes
            // in a 16-byte record, 4 in a 12-byte one.
            if (operation == 3) moveNumbers(b, size, 4, size - 8, kMovedTimeMs);
        }
        return ownMove(answerFrame(b));
    }
    return refuse('?');
}

}  // namespace handlers

}  // namespace sim
