/*
 * Keeps a node's active alarms and alarm log behind one mutex and turns them into the byte answers
 * of the fault-management commands. Raising and clearing change the active list and the log
 * together; the read methods hand out copies, which the handlers page, shift and encode without
 * holding the lock. The mutex is not recursive, so a method holding it works on the members
 * directly instead of calling another public method. A profile's alarms go through the same raise
 * and clear calls, after the node time is set, because each event is stamped as it happens.
 * SimNode creates the store on first use.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "nodesim/src/handlers/alarm_handlers.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/far_handlers.h"

namespace sim {

namespace {

// Elapsed time comes from the steady clock, so a change of the computer's wall clock cannot make
// the node time jump.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint64_t wallMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

AlarmStore::AlarmStore() : m_base(wallMs()), m_setAt(steadyMs()) {}

// The caller must hold m_mutex. A running clock adds the steady time passed since the setting:
// base 1000000 set at steady 500 reads 1000250 at steady 750. The floor of 0 keeps a negative
// difference from becoming a huge unsigned number.
std::uint64_t AlarmStore::nowLocked() const {
    if (m_frozen) return m_base;
    return m_base + static_cast<std::uint64_t>(std::max<std::int64_t>(0, steadyMs() - m_setAt));
}

std::uint64_t AlarmStore::nodeTime() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return nowLocked();
}

void AlarmStore::setNodeTime(std::uint64_t ms, bool frozen) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_base = ms;
    // Must be renewed together with m_base, or time already passed under the old setting would be
    // added to the new one.
    m_setAt = steadyMs();
    m_frozen = frozen;
}

void AlarmStore::raise(int unit, int subBlock, int flags, int code) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto& list = m_active[unit];
    // A repeat returns before the log is touched, so the flags and time of the first raise stand.
    for (const SimAlarm& a : list)
        if (a.subBlock == subBlock && a.code == code) return;
    // Bit 7 belongs to the log, so it is stripped here and set only on the logged copy: flags 0x01
    // give 0x01 in the active list and 0x81 in the log, both with the same time.
    const SimAlarm a{subBlock, flags & 0x7F, code, nowLocked()};
    list.push_back(a);
    m_log[unit].push_back(SimAlarm{subBlock, a.flags | 0x80, code, a.time});
}

bool AlarmStore::clear(int unit, int subBlock, int code) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto& list = m_active[unit];
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const SimAlarm& a) { return a.subBlock == subBlock && a.code == code; });
    if (it == list.end()) return false;
    // Logged before the erase, which invalidates the iterator. The record keeps the alarm's flags
    // with bit 7 off and takes the time of clearing, not of raising.
    m_log[unit].push_back(SimAlarm{subBlock, it->flags & 0x7F, code, nowLocked()});
    list.erase(it);
    return true;
}

std::vector<SimAlarm> AlarmStore::active(int unit) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_active.find(unit);
    return it == m_active.end() ? std::vector<SimAlarm>{} : it->second;
}

// Filters by time but keeps the order of storing, so records loaded out of time order come back in
// that same order.
std::vector<SimAlarm> AlarmStore::history(int unit, std::uint64_t since) const {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<SimAlarm> out;
    if (auto it = m_log.find(unit); it != m_log.end())
        for (const SimAlarm& e : it->second)
            if (e.time >= since) out.push_back(e);
    return out;
}

std::size_t AlarmStore::historySize(int unit) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_log.find(unit);
    return it == m_log.end() ? 0 : it->second.size();
}

void AlarmStore::clearAll() {
    std::lock_guard<std::mutex> g(m_mutex);
    // Only the two event maps go; texts, history-clear settings, the status override and the clock
    // survive.
    m_active.clear();
    m_log.clear();
}

void AlarmStore::clearHistory(int unit) {
    std::lock_guard<std::mutex> g(m_mutex);
    // Active alarms stay, so a later clear can still log a cancellation whose raising event is
    // gone from the log.
    m_log.erase(unit);
}

void AlarmStore::setHistoryLines(int unit, const std::string& lines) {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<SimAlarm>& log = m_log[unit];
    log.clear();
    std::stringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::stringstream f(line);
        std::string part;
        SimAlarm a;
        // The pointers follow the order of the line's fields. Flags are stored as given, so a
        // raising event needs bit 7 in the line itself, as in 129 for class A.
        int* ints[] = {&a.subBlock, &a.flags, &a.code};
        for (int* v : ints) {
            std::getline(f, part, ',');
            *v = std::atoi(part.c_str());
        }
        std::getline(f, part, ',');
        a.time = std::strtoull(part.c_str(), nullptr, 10);
        // Read without a comma delimiter, so the text may hold commas: "3,129,57,1000,Loss, near
        // end" gives code 57 the text "Loss, near end". The map is written directly because
        // m_mutex is already held.
        if (std::string text; std::getline(f, text) && !text.empty()) m_texts[a.code] = text;
        log.push_back(a);
    }
}

void AlarmStore::setHistoryClearable(int unit, bool clearable) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_clearable[unit] = clearable;
}

bool AlarmStore::historyClearable(int unit) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_clearable.find(unit);
    // A unit that was never configured allows clearing.
    return it == m_clearable.end() || it->second;
}

void AlarmStore::setFaultText(int code, const std::string& text) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_texts[code] = text;
}

std::optional<std::string> AlarmStore::faultText(int code) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_texts.find(code);
    if (it == m_texts.end()) return std::nullopt;
    return it->second;
}

void AlarmStore::setTroubleshootingText(int code, const std::string& text) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_help[code] = text;
}

std::string AlarmStore::troubleshootingText(int code) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_help.find(code);
    return it == m_help.end() ? std::string() : it->second;
}

void AlarmStore::setStatusOverride(std::optional<Bytes> bytes) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_status = std::move(bytes);
}

std::optional<Bytes> AlarmStore::statusOverride() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_status;
}

bool AlarmStore::knowsCode(int unit, int code) const {
    std::lock_guard<std::mutex> g(m_mutex);
    // Texts are kept per code for the whole node, so they make a code known whatever the unit; the
    // alarm lists below count only for the unit asked.
    if (m_texts.count(code) || m_help.count(code)) return true;
    for (const auto* lists : {&m_active, &m_log}) {
        auto it = lists->find(unit);
        if (it == lists->end()) continue;
        for (const SimAlarm& a : it->second)
            if (a.code == code) return true;
    }
    return false;
}

std::uint8_t AlarmStore::statusByte(int unit) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_active.find(unit);
    // Clearing a unit's last alarm leaves an empty list behind; without this test it would fall
    // through to 0x04.
    if (it == m_active.end() || it->second.empty()) return 0;
    std::uint8_t b = 0;
    bool classed = false;
    for (const SimAlarm& a : it->second) {
        if (a.flags & 0x01) b |= 0x01;
        if (a.flags & 0x0E) b |= 0x02;
        classed = classed || (a.flags & 0x0F);
    }
    // Class bits outrank a disturbance: alarms with flags 0x01 and 0x18 together give 0x03, while
    // 0x10 alone gives 0x04.
    return classed ? b : 0x04;
}

namespace handlers {

namespace {

// The comma-separated numbers of text after prefix; false when one is not a decimal number.
bool numbersAfter(const std::string& text, std::size_t from, std::vector<unsigned long long>& out) {
    out.clear();
    std::stringstream ss(text.substr(from));
    std::string f;
    while (std::getline(ss, f, ',')) {
        // An unsigned 64-bit number has at most 20 digits; a 20-digit value beyond the range
        // becomes the maximum instead of failing. An empty field between commas fails, but empty
        // text succeeds with no numbers, so callers must check the count.
        if (f.empty() || f.size() > 20 || f.find_first_not_of("0123456789") != std::string::npos) return false;
        out.push_back(std::strtoull(f.c_str(), nullptr, 10));
    }
    return true;
}

// Twelve bytes per alarm, high byte first: one of sub-block, one of flags, two of code, eight of
// time. Code 257 goes out as 0x01 0x01, and a sub-block keeps only its low eight bits.
Bytes records(const std::vector<SimAlarm>& list) {
    Bytes b;
    for (const SimAlarm& a : list) {
        b.push_back(static_cast<std::uint8_t>(a.subBlock));
        b.push_back(static_cast<std::uint8_t>(a.flags));
        b.push_back(static_cast<std::uint8_t>(a.code >> 8));
        b.push_back(static_cast<std::uint8_t>(a.code));
        for (int s = 56; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(a.time >> s));
    }
    return b;
}

// The records as another node would give them: each alarm of the next class (A, B, C, W in turn), a
// second later, on the next sub-block; in the log each event the other way (raised, cleared).
Reply alarmFrame(std::vector<SimAlarm> list, bool moved, bool log) {
    // The list came in by value, so the shift does not reach the store and a second moved read
    // starts from the same alarms.
    if (moved)
        for (SimAlarm& a : list) {
            // Rotates the four class bits within themselves: W (0x08) wraps to A (0x01), and A
            // with W (0x09) becomes A with B (0x03). A disturbance alone has no class bit and
            // skips this step.
            if (const int cls = a.flags & 0x0F) a.flags = (a.flags & ~0x0F) | ((cls << 1 | cls >> 3) & 0x0F);
            if (log) a.flags ^= 0x80;
            a.time += 1000;
            ++a.subBlock;
        }
    Reply r = answerFrame(records(list));
    r.movesItself = !list.empty();
    return r;
}

// Unit 0 needs no entry among the units; any other must be both present and installed.
bool unitAnswers(SimNode::State& st, int unit) {
    if (unit == 0) return true;
    const Unit* u = st.unit(unit);
    return u && u->present && u->installed;
}

}  // namespace

std::optional<Reply> alarmCommands(SimNode& node, SimNode::State& st, const Command& c) {
    const std::string& t = c.text;
    std::vector<unsigned long long> n;
    // "k:6,6,1,<sb>,<fc>,1" the literal, "k:6,6,1,<sb>,<fc>,10,0" the troubleshooting text; other
    // "k:6,6,1," commands are item reads and writes, not ours.
    const bool text = t.rfind("k:6,6,1,", 0) == 0 && numbersAfter(t, 8, n) &&
                      ((n.size() == 3 && n[2] == 1) || (n.size() == 4 && n[2] == 10 && n[3] == 0));
    if (!text && t != "k:13,2" && t.rfind("k:13,4,", 0) != 0 && t != "k:6,200,13,1") return std::nullopt;
    AlarmStore& store = *node.alarmStore();
    if (text) {
        // The same text reads a sub-block's fault item: only codes the node raises are answered here.
        const int code = n[1] > 65535 ? -1 : static_cast<int>(n[1]);
        // Tested before the unit check, so an item read for a code unknown here is passed on even
        // when the unit does not answer. Codes above 65535 do not fit the record's two bytes and
        // count as unknown.
        if (code < 0 || !store.knowsCode(c.unit, code)) return std::nullopt;
        if (!unitAnswers(st, c.unit)) return refuse('?');
        // The filter above let through only three or four numbers, so the count alone tells the
        // two text reads apart.
        if (n.size() == 4) {
            const std::string help = store.troubleshootingText(code);
            return answerBytes(Bytes(help.begin(), help.end()));
        }
        const auto known = store.faultText(code);
        const std::string literal = known ? *known : "Fault " + std::to_string(code);
        return answerFrame(Bytes(literal.begin(), literal.end()));
    }
    if (!unitAnswers(st, c.unit)) return refuse('?');
    if (t == "k:13,2") {
        const auto list = store.active(c.unit);
        return list.empty() ? done() : alarmFrame(list, c.moved, false);
    }
    if (t == "k:6,200,13,1") {
        if (!store.historyClearable(c.unit)) return refuse('?');
        store.clearHistory(c.unit);
        return done();
    }
    // "k:13,4,<first record>,<record count>,<since ms>"
    if (!numbersAfter(t, 7, n) || n.size() != 3) return refuse('?');
    const auto all = store.history(c.unit, n[2]);
    std::vector<SimAlarm> page;
    // Positions count within the records left by the time filter, not in the whole log. With three
    // left, first 1 and count 5 give positions 1 and 2; a first past the end gives an answer
    // without records, not a refusal.
    for (std::size_t i = n[0]; i < all.size() && page.size() < n[1]; ++i) page.push_back(all[i]);
    return alarmFrame(page, c.moved, true);
}

Reply unitStatus(SimNode& node, SimNode::State& st) {
    AlarmStore& store = *node.alarmStore();
    if (auto fixed = store.statusOverride()) return answerBytes(*fixed);
    int last = 0;
    for (const Unit& u : st.units) last = std::max(last, u.feNumber);
    // A byte's position is its unit number, so this cap limits the answer to fifty bytes.
    last = std::min(last, 49);
    Bytes b;
    // A number without an answering unit still gets a byte, which keeps later ones in place: with
    // only units 1 and 3 fitted, byte 2 is 0xC0.
    for (int i = 0; i <= last; ++i) b.push_back(unitAnswers(st, i) ? store.statusByte(i) : 0xC0);
    return answerBytes(std::move(b));
}

std::optional<Reply> farAlarmStatus(SimNode&, SimNode::State& st, const Command& c) {
    if (c.unit != 126) return std::nullopt;
    std::vector<unsigned long long> n;
    if (!numbersAfter(c.text, 7, n) || n.size() != 2 || n[1] != 1) return std::nullopt;
    auto it = st.far.find(static_cast<int>(n[0]));
    if (it == st.far.end() || !it->second) return refuse('#');
    // The far node's status does not come back over a down hop.
    if (hopDown(st, static_cast<int>(n[0]))) return Reply{Reply::Kind::Silence, {}};
    // Sends the far node the one-byte status read, so the bytes describe its units, not this
    // node's. When moved, 0x00 becomes 0x02, 0x01 becomes 0x00 and other values become 0x01; 0xC0
    // stays, as no unit answers there.
    Reply r = it->second->processDatalink(Bytes{0x01}, 0);
    // Moved: each answering unit in another alarm state (none, class A, another class).
    if (c.moved)
        for (std::uint8_t& b : r.data)
            if (b != 0xC0) b = b == 0 ? 0x02 : b == 0x01 ? 0x00 : 0x01;
    return ownMove(answerFrame(r.data));
}

void loadAlarms(const nlohmann::json& j, AlarmStore& store) {
    if (!j.is_object()) throw std::runtime_error("\"alarms\" is an object");
    // Set before anything is raised, since raise and clear stamp events with the current node
    // time; false lets the clock run on.
    if (j.contains("nodeTime")) store.setNodeTime(j["nodeTime"].get<std::uint64_t>(), false);
    if (j.contains("texts"))
        for (const auto& [code, text] : j["texts"].items()) store.setFaultText(std::stoi(code), text.get<std::string>());
    if (j.contains("help"))
        for (const auto& [code, text] : j["help"].items())
            store.setTroubleshootingText(std::stoi(code), text.get<std::string>());
    for (const auto& u : j.value("noHistoryClear", nlohmann::json::array())) store.setHistoryClearable(u.get<int>(), false);
    // Raised and cleared again: only the log keeps them.
    for (const auto& a : j.value("cleared", nlohmann::json::array())) {
        // Must run before the active entries: if the same alarm were already active, this raise
        // would be ignored and the clear would remove it. A missing code throws, and missing flags
        // mean class A.
        store.raise(a.value("unit", 0), a.value("subBlock", 0), a.value("flags", 1), a.at("code").get<int>());
        store.clear(a.value("unit", 0), a.value("subBlock", 0), a.at("code").get<int>());
    }
    for (const auto& a : j.value("active", nlohmann::json::array()))
        store.raise(a.value("unit", 0), a.value("subBlock", 0), a.value("flags", 1), a.at("code").get<int>());
}

}  // namespace handlers
}  // namespace sim

namespace sim {

// Creates the store once, under the node's recursive mutex, so a thread that already holds it can
// call in. The state keeps its own shared pointer, which keeps references taken by the handlers
// valid after the returned one is gone.
std::shared_ptr<AlarmStore> SimNode::alarmStore() {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (!m_state->alarms) {
        m_state->alarms = std::make_shared<AlarmStore>();
        // One node clock: it runs on from the time it was set to.
        auto it = m_state->values.find("sim:clock");
        // Read only when the store is created, so a later change of this value does not reach an
        // existing store from here. Text that does not start with a number makes stoull throw.
        if (it != m_state->values.end() && !it->second.empty())
            m_state->alarms->setNodeTime(std::stoull(it->second), false);
    }
    return m_state->alarms;
}

}  // namespace sim
