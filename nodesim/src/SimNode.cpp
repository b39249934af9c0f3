/*
 * Loads a simulated node from a JSON profile and answers the commands sent to it. A command passes
 * through processLocked in a fixed order: it is remembered, then checked against the serial speed,
 * the fault rules and the unit's presence, and at last offered to the handlers by prefix. The
 * handlers work on the same State as the accessors here, under the node's recursive mutex. Each
 * far node is a SimNode of its own, with its own state and lock. What kind of answer a command
 * last got is noted in movable, which the answerMovable queries read later.
 */
#include "nodesim/src/SimNode.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "nodesim/src/State.h"
#include "nodesim/src/handlers/alarm_handlers.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/family_handlers.h"

namespace sim {

namespace {

Bytes toBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// These are the spellings a profile uses. An unknown one throws, and fromJsonText turns that into
// a null node with the message.
Fault faultByName(const std::string& n) {
    static const std::map<std::string, Fault> names = {
        {"illegal", Fault::RefuseIllegal},
        {"rights", Fault::RefuseRights},
        {"functional", Fault::RefuseFunctional},
        {"busy", Fault::Busy},
        {"silence", Fault::Silence},
        {"answer-lost", Fault::AnswerLost},
        {"short", Fault::Short},
        {"oversized", Fault::Oversized},
        {"garbage", Fault::Garbage},
        {"drop", Fault::DropLink},
        {"only-at-speed", Fault::OnlyAtSpeed},
        {"moved", Fault::Moved},
    };
    auto it = names.find(n);
    if (it == names.end()) throw std::runtime_error("unknown fault \"" + n + "\"");
    return it->second;
}

// A pattern is a plain prefix: "k:4," matches "k:4,24,3" but not "k:14,1". The star is special
// only when it stands alone; in "k:*" it is an ordinary character.
bool patternMatches(const std::string& pattern, const std::string& text) {
    return pattern.empty() || pattern == "*" || text.rfind(pattern, 0) == 0;
}

void loadValues(const nlohmann::json& j, std::map<std::string, std::string>& into) {
    // A missing or null object means no values and is no error.
    if (j.is_null()) return;
    if (!j.is_object()) throw std::runtime_error("\"values\" is an object of read command to value");
    for (auto it = j.begin(); it != j.end(); ++it) {
        // Strings are taken without their quotes, other JSON values as their text, so 5 is stored
        // as "5" and true as "true". A key already in the map is overwritten.
        into[it.key()] = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
    }
}

// A long-running node keeps only its recent commands.
void remember(SimNode::State& st, const std::string& text) {
    constexpr std::size_t kKeep = 10000;
    // Dropping the older half at once means the costly shift happens once in 5000 commands, not on
    // each one. After the limit is first reached the list holds between 5001 and 10000 entries.
    if (st.received.size() >= kKeep) st.received.erase(st.received.begin(), st.received.begin() + kKeep / 2);
    st.received.push_back(text);
}

bool digitsOnly(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Checks the layout answerFrame builds: five bytes around the records, with their length high byte
// first in bytes 2 and 3. Three bytes of records give a length of 3 and a size of 8. A frame
// without records does not count, as it has no byte to move.
bool isFrame(const Reply& r) {
    const Bytes& b = r.data;
    return r.kind == Reply::Kind::Answer && b.size() > 5 && b.front() == 0x02 && b.back() == 0x03 &&
           b.size() == 5u + (std::size_t{b[2]} << 8 | b[3]);
}

// The minimum of two bytes keeps out one-character refusals and the bare '\r' of done(). Bytes
// from 0x80 up count as text, while a frame fails on its leading 0x02.
bool isText(const Reply& r) {
    const Bytes& b = r.data;
    return r.kind == Reply::Kind::Answer && b.size() > 1 && std::all_of(b.begin(), b.end(), [](std::uint8_t c) {
               return c >= 0x20 || c == '\r' || c == '\n' || c == '\t';
           });
}

// The answer as another value of the same form: a text answer (no refusal or acknowledgement) with
// its last number one up, or a letter more where it holds no digit; a frame with the last byte of its
// records one up (the last record's value, in the counters' records).
Reply movedAnswer(Reply r) {
    Bytes& b = r.data;
    if (isFrame(r)) {
        // The byte before the closing 0x03 is the last one of the records. It wraps from 255 to 0
        // without a carry, so the length field stays right.
        ++b[b.size() - 2];
        return r;
    }
    if (!isText(r)) return r;
    const auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    const auto last = std::find_if(b.rbegin(), b.rend(), digit);
    if (last == b.rend()) {
        // The letter goes before the first control character, so "OK\r" becomes "OKX\r" and keeps
        // its line end. Without such a character it goes at the end.
        b.insert(std::find_if(b.begin(), b.end(), [](std::uint8_t c) { return c < 0x20; }), 'X');
        return r;
    }
    // Adds one in decimal from the last digit leftwards; each 9 turns to 0 and carries. "A199\r"
    // becomes "A200\r". In "A99" the carry meets the letter, and at.base() points just behind it,
    // so the 1 lands there and gives "A100".
    for (auto at = last; at != b.rend(); ++at) {
        if (!digit(*at)) {
            b.insert(at.base(), '1');
            return r;
        }
        if (*at != '9') {
            ++*at;
            return r;
        }
        *at = '0';
    }
    // Reached only when the nines run to the very start of the text: "99" becomes "100".
    b.insert(b.begin(), '1');
    return r;
}

}  // namespace

bool SimNode::State::protectionOn() const {
    auto it = values.find("m:10,4,2,0");
    return it != values.end() && it->second == "1";
}

// When two units share an FE number, the first in the list is found.
const Unit* SimNode::State::unit(int feNumber) const {
    for (const Unit& u : units) {
        if (u.feNumber == feNumber) return &u;
    }
    return nullptr;
}

// The unit's own value hides the node's value for the same key; unit 0 goes straight to the
// node's. The result is the live map and the key is known to be in it, so callers may index it
// without adding an entry. It must be used under the node's lock.
std::map<std::string, std::string>* SimNode::State::mapOf(const std::string& key, int u) {
    if (u != 0) {
        auto it = unitValues.find(u);
        if (it != unitValues.end() && it->second.count(key)) return &it->second;
    }
    if (values.count(key)) return &values;
    return nullptr;
}

Reply answerText(const std::string& text) {
    return Reply{Reply::Kind::Answer, toBytes(text)};
}
Reply answerBytes(Bytes bytes) {
    return Reply{Reply::Kind::Answer, std::move(bytes)};
}
// A refusal is an ordinary one-byte answer, so Session frames it and keeps it for repeats like any
// other.
Reply refuse(char status) {
    return Reply{Reply::Kind::Answer, Bytes{static_cast<std::uint8_t>(status)}};
}
Reply done() {
    return Reply{Reply::Kind::Answer, Bytes{'\r'}};
}

Reply answerFrame(const Bytes& records) {
    Bytes b;
    b.push_back(0x02);
    b.push_back('1');
    // The length field has two bytes, so records beyond 65535 bytes are cut off, even inside a
    // record. A length of 300 is written as 0x01 0x2C.
    const std::size_t n = records.size() > 0xFFFF ? 0xFFFF : records.size();
    b.push_back(static_cast<std::uint8_t>(n >> 8));
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), records.begin(), records.begin() + static_cast<std::ptrdiff_t>(n));
    b.push_back(0x03);
    return answerBytes(std::move(b));
}

// Marks a reply whose values the handler has already moved, so that processLocked does not run
// movedAnswer over it a second time.
Reply ownMove(Reply r) {
    r.movesItself = true;
    return r;
}

// Follows the rules of movedAnswer, so a text of fewer than two characters comes back unchanged,
// while "3.10" becomes "3.11".
std::string movedText(const std::string& text) {
    const Reply r = movedAnswer(answerText(text));
    return std::string(r.data.begin(), r.data.end());
}

// Adds by to the number, high byte first, that lies at offset in each record of the given size.
// With width 2 and by 1, 0x01 0xFF becomes 0x02 0x00; a carry out of the top byte is lost. Offset
// plus width must not exceed size, or the bytes of the next record are changed.
void moveNumbers(Bytes& records, std::size_t size, std::size_t offset, std::size_t width, std::uint64_t by) {
    // A size of 0 would never advance, so it ends the loop at once. An incomplete record at the
    // end is left alone.
    for (std::size_t at = 0; size && at + size <= records.size(); at += size) {
        std::uint64_t carry = by;
        for (std::size_t k = offset + width; carry && k-- > offset;) {
            carry += records[at + k];
            records[at + k] = static_cast<std::uint8_t>(carry);
            carry >>= 8;
        }
    }
}

SimNode::SimNode() : m_state(std::make_unique<State>()) {}
// Defined here because the unique_ptr can delete State only where its full definition is known.
SimNode::~SimNode() = default;

std::string SimNode::profileDir() {
    // The quoted name is an environment variable, which wins when set and not empty; the bare name
    // is the folder fixed at build time.
    if (const char* dir = std::getenv("VM_NODESIM_PROFILES"); dir && *dir) return dir;
    return VM_NODESIM_PROFILES;
}

std::shared_ptr<SimNode> SimNode::fromProfile(const std::string& name, std::string* error) {
    // Names only: a profile name never walks out of the profile folder.
    if (name.empty() ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos) {
        if (error) *error = "bad profile name";
        return nullptr;
    }
    std::ifstream in(profileDir() + "/" + name + ".json");
    if (!in) {
        if (error) *error = "no profile " + name;
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return fromJsonText(ss.str(), error);
}

// The JSON parser and fromJson report trouble by throwing; here it becomes a null result and a
// message, and a half-built node is released on the way.
std::shared_ptr<SimNode> SimNode::fromJsonText(const std::string& text, std::string* error) {
    try {
        return fromJson(nlohmann::json::parse(text), 0);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

std::shared_ptr<SimNode> SimNode::fromJson(const nlohmann::json& j, int depth) {
    if (!j.is_object()) throw std::runtime_error("a profile is a JSON object");
    // The near node has depth 0, so three levels of far nodes may hang below it. The limit also
    // bounds the recursion.
    if (depth > 3) throw std::runtime_error("far nodes nest too deep");
    auto node = std::make_shared<SimNode>();
    State& st = *node->m_state;
    st.family = j.value("family", st.family);
    // Far ends may be any of the far node types.
    static const char* const kFarFamilies[] = {"Vantor JOST", "Vantor NUBO", "2GBTSORVU", "3GBTSORVU",
                                               "WOKBORVU"};
    bool farFamily = false;
    for (const char* f : kFarFamilies) farFamily = farFamily || (depth > 0 && st.family == f);
    if (st.family != "Vantor 19" && st.family != "Vantor TRESK" && st.family != "Cordane" && !farFamily) {
        throw std::runtime_error("unknown family \"" + st.family + "\"");
    }
    // The mark lies among the item values, so allValues and valuesRestorer carry it as well.
    if (depth > 0) st.values["far.node"] = "1";
    const std::string release = j.value("release", std::string("3.10"));
    st.password = j.value("password", std::string());
    st.serialSpeed = j.value("serialSpeed", 0);
    st.maxChannel = j.value("maxChannel", 9);
    st.serial = j.value("serial", st.serial);
    if (st.serial.empty() || st.serial.size() > 11) throw std::runtime_error("serial: 1 to 11 characters");
    if (j.contains("values")) loadValues(j["values"], st.values);
    // The structure release decides the equipment record layout.
    if (!st.values.count("k:4,24,3")) st.values["k:4,24,3"] = release;
    // The order settles who wins: "protected": true overrides the entry from "values", that entry
    // overrides the default, and "2" is stored only when neither gave one. protectionOn takes only
    // "1" as on.
    if (j.value("protected", false)) st.values["m:10,4,2,0"] = "1";
    if (!st.values.count("m:10,4,2,0")) st.values["m:10,4,2,0"] = "2";
    for (const auto& u : j.value("units", nlohmann::json::array())) {
        Unit unit;
        unit.position = u.at("position").get<std::string>();
        if (unit.position.empty() || unit.position.size() > 7 || !digitsOnly(unit.position)) {
            throw std::runtime_error("unit position \"" + unit.position + "\" is not a key of digits");
        }
        unit.feNumber = u.at("fe").get<int>();
        // Number 0 is kept out because it stands for the node itself wherever values are looked up
        // by unit.
        if (unit.feNumber < 1 || unit.feNumber > 255) throw std::runtime_error("FE number out of 1..255");
        unit.typeName = u.at("type").get<std::string>();
        unit.version = u.value("version", std::string());
        unit.serial = u.value("serial", std::string());
        unit.productCode = u.value("product", std::string());
        unit.installed = u.value("installed", true);
        unit.present = u.value("present", true);
        if (u.contains("releases")) {
            unit.releases = u.at("releases").get<std::vector<std::string>>();
            // Bank 0 always holds the running release.
            if (unit.releases.size() > 2 || (!unit.releases.empty() && unit.releases[0].empty()))
                throw std::runtime_error("releases: one or two names, the first not empty");
        }
        if (u.contains("values")) loadValues(u["values"], st.unitValues[unit.feNumber]);
        st.units.push_back(unit);
    }
    // Rules keep the profile's order and processLocked acts on the first one in force that
    // matches, so a narrow pattern has to stand before "*".
    for (const auto& f : j.value("faults", nlohmann::json::array())) {
        st.faults.push_back(FaultRule{f.value("pattern", std::string("*")), faultByName(f.at("fault")),
                                      f.value("times", -1), f.value("speed", 0), f.value("after", 0)});
    }
    if (j.contains("alarms")) handlers::loadAlarms(j["alarms"], *node->alarmStore());
    for (const auto& far : j.value("far", nlohmann::json::array())) {
        const int hop = far.at("hop").get<int>();
        if (hop < 1 || hop > 4) throw std::runtime_error("hop out of 1..4");
        // Far nodes are built by the same function and obey the same checks, so an error in one
        // fails the whole profile. A hop given twice keeps the later node.
        st.far[hop] = fromJson(far.at("node"), depth + 1);
    }
    return node;
}

Reply SimNode::process(const Bytes& command, int unit, int speed, bool binary, bool moved) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return processLocked(std::string(command.begin(), command.end()), unit, speed, binary, moved);
}

Reply SimNode::processDatalink(const Bytes& command, int address, int speed) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    State& st = *m_state;
    // Only the length goes into the text, so a rule can aim at "datalink:" or at one size. As
    // patterns are prefixes, "datalink:3" also matches a command of 30 bytes.
    const std::string text = "datalink:" + std::to_string(command.size());
    remember(st, text);
    // The check applies only when both speeds are known; 0 on either side turns it off. The
    // command has been remembered by then even if it gets no answer.
    if (speed > 0 && st.serialSpeed > 0 && speed != st.serialSpeed) return Reply{Reply::Kind::Silence, {}};
    // A node that has fallen silent or dropped its link does so for data-link commands too. Such
    // commands do not count towards a rule's times or after: those count the menu commands.
    for (const FaultRule& rule : st.faults) {
        if (rule.times == 0 || rule.after > 0 || !patternMatches(rule.pattern, text)) continue;
        if (rule.fault == Fault::Silence) return Reply{Reply::Kind::Silence, {}};
        if (rule.fault == Fault::DropLink) return Reply{Reply::Kind::Drop, {}};
    }
    (void)address;
    if (command.size() == 1 && command[0] == 0x01) return handlers::unitStatus(*this, st);
    // The bytes 0x71, 2, 5 ask for "k:4,4,5,0" at unit 2. An absent unit is refused before any
    // name is looked up, and a name neither the family nor the stored values know is refused too.
    if (command.size() == 3 && command[0] == 0x71) {
        // The sub-block name read (unit, sub-block): the name the menu commands keep for it.
        const Command name{"k:4,4," + std::to_string(command[2]) + ",0", command[1], speed};
        if (const Unit* u = st.unit(name.unit); u && !u->present) return refuse('?');
        if (auto r = handlers::familyItems(*this, st, name)) return *r;  // a factory name, now kept
        if (auto* m = st.mapOf(name.text, name.unit)) return answerText((*m)[name.text]);
        return refuse('?');
    }
    // Other data-link commands are acknowledged; families that need more add a handler.
    return done();
}

bool SimNode::silentToAll() const {
    return silentTo({"", "*"});
}

bool SimNode::silentToFiles() const {
    return silentTo({"", "*", "tftp"});
}

// Patterns are compared whole here, not as prefixes, so a silence for "k:" does not make the node
// silent to all. Rules that are used up or still waiting do not count.
bool SimNode::silentTo(std::initializer_list<const char*> patterns) const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return std::any_of(m_state->faults.begin(), m_state->faults.end(), [&](const FaultRule& rule) {
        return rule.fault == Fault::Silence && rule.times != 0 && rule.after == 0 &&
               std::any_of(patterns.begin(), patterns.end(), [&](const char* p) { return rule.pattern == p; });
    });
}

// The caller holds m_mutex. At most one fault rule takes effect on a command, and those that only
// change or lose the answer still let the handler run.
Reply SimNode::processLocked(const std::string& text, int unit, int speed, bool binary, bool moved) {
    State& st = *m_state;
    remember(st, text);
    // Comes before the rules, so a command at the wrong speed uses up none of their times or after
    // counts.
    if (speed > 0 && st.serialSpeed > 0 && speed != st.serialSpeed) return Reply{Reply::Kind::Silence, {}};
    bool answerLost = false;
    for (FaultRule& rule : st.faults) {
        if (rule.times == 0 || !patternMatches(rule.pattern, text)) continue;
        // A waiting rule counts the command and lets later rules look at it. With after at 2, the
        // first two matching commands pass and the third is hit.
        if (rule.after > 0) {
            --rule.after;
            continue;
        }
        if (rule.fault == Fault::OnlyAtSpeed) {
            // At the right speed the search ends: rules further down are not tried and this one
            // keeps its count. Any other speed, 0 for a link that is not serial included, gets
            // silence.
            if (speed == rule.speed) break;
            if (rule.times > 0) --rule.times;
            return Reply{Reply::Kind::Silence, {}};
        }
        // Counted down to 0, where the rule stops matching; a negative count is never touched and
        // lasts for ever.
        if (rule.times > 0) --rule.times;
        switch (rule.fault) {
            case Fault::RefuseIllegal:
                return refuse('?');
            case Fault::RefuseRights:
                return refuse('!');
            case Fault::RefuseFunctional:
                return refuse('#');
            case Fault::Busy:
                return Reply{Reply::Kind::Busy, {}};
            case Fault::Silence:
                return Reply{Reply::Kind::Silence, {}};
            case Fault::Short:
                return Reply{Reply::Kind::Short, toBytes(text)};
            case Fault::Oversized:
                return Reply{Reply::Kind::Oversized, {}};
            case Fault::Garbage:
                return Reply{Reply::Kind::Garbage, {}};
            case Fault::DropLink:
                return Reply{Reply::Kind::Drop, {}};
            case Fault::AnswerLost:
                answerLost = true;
                break;
            case Fault::Moved:
                moved = true;
                break;
            case Fault::None:
            case Fault::OnlyAtSpeed:
                break;
        }
        // Only a lost or moved answer gets here. Leaving the loop keeps a second rule from acting
        // on the same command.
        break;
    }
    // A unit the structure lists but the node does not detect has nothing to answer with: the node
    // refuses every command to it as illegal, stored values and factory values alike.
    if (const Unit* u = unit != 0 ? st.unit(unit) : nullptr; u && !u->present)
        return answerLost ? Reply{Reply::Kind::Silence, {}} : refuse('?');
    // Built at the first command and shared by all nodes. Order matters: the first handler whose
    // prefix fits and who returns a reply wins, while an empty result passes the command on to the
    // next.
    static const std::vector<HandlerEntry> table = allHandlers();
    for (const HandlerEntry& h : table) {
        if (text.rfind(h.prefix, 0) != 0) continue;
        if (auto r = h.handler(*this, st, Command{text, unit, speed, binary, moved})) {
            // A record the handler moves itself counts as a frame, as the node builds it as asked.
            const bool own = r->movesItself && r->kind == Reply::Kind::Answer && r->data.size() > 1;
            // Noted from the answer before any move, and also when that answer is then lost. Text
            // is tested first, so a text the handler moved itself still counts as text; a refusal
            // or bare acknowledgement removes the older entry.
            if (isText(*r)) st.movable[{text, unit}] = State::Move::Text;
            else if (own) st.movable[{text, unit}] = State::Move::Record;
            else if (isFrame(*r)) st.movable[{text, unit}] = State::Move::Frame;
            else st.movable.erase({text, unit});
            // The handler has already done its work here, so a lost answer leaves the command's
            // effects in the node.
            return answerLost ? Reply{Reply::Kind::Silence, {}} : moved && !r->movesItself ? movedAnswer(*r) : *r;
        }
    }
    return answerLost ? Reply{Reply::Kind::Silence, {}} : refuse('?');
}

// Gives stored values only; a factory value not yet read through a command yields nothing.
std::optional<std::string> SimNode::value(const std::string& readKey, int unit) const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (auto* m = m_state->mapOf(readKey, unit)) return (*m)[readKey];
    return std::nullopt;
}

// Writes straight into the store, past handlers and fault rules. The unit need not be in the
// structure.
void SimNode::setValue(const std::string& readKey, const std::string& v, int unit) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (unit == 0) {
        m_state->values[readKey] = v;
    } else {
        m_state->unitValues[unit][readKey] = v;
    }
}

void SimNode::injectFault(const std::string& pattern, Fault fault, int times, int speed, int after) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    // Newest first, so a test's rule wins over the profile's.
    m_state->faults.insert(m_state->faults.begin(), FaultRule{pattern, fault, times, speed, after});
}

void SimNode::clearFaults() {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    m_state->faults.clear();
}

// Both ends count: a maximum of 9 allows the ten channels 0 to 9, and a negative maximum allows
// none.
bool SimNode::supportsChannel(int channel) const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return channel >= 0 && channel <= m_state->maxChannel;
}

void SimNode::setMaxChannel(int max) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    m_state->maxChannel = max;
}

// This node owns the far node, so the pointer must not be used after this node is gone. The lock
// is released on return; the far node guards itself with its own.
SimNode* SimNode::farNode(int hop) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    auto it = m_state->far.find(hop);
    return it == m_state->far.end() ? nullptr : it->second.get();
}

bool SimNode::hasRights() const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return m_state->rights;
}

void SimNode::setRights(bool granted) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    m_state->rights = granted;
}

bool SimNode::isProtected() const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return m_state->protectionOn();
}

std::string SimNode::password() const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return m_state->password;
}

std::string SimNode::family() const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return m_state->family;
}

std::string SimNode::release() const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    // Indexing adds an empty entry when the key is not there, which the const method can do
    // because State is held through a pointer. Nodes loaded from a profile always have the key.
    return m_state->values["k:4,24,3"];
}

void SimNode::setRelease(const std::string& release) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    m_state->values["k:4,24,3"] = release;
}

std::vector<Unit> SimNode::units() const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return m_state->units;
}

void SimNode::setUnits(std::vector<Unit> units) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    m_state->units = std::move(units);
}

// Needs no node and stores nothing, unlike a read command.
std::optional<std::string> SimNode::factoryValue(const std::string& readKey) {
    if (const char* value = handlers::familyDefault(readKey)) return std::string(value);
    return std::nullopt;
}

std::map<std::pair<int, std::string>, std::string> SimNode::allValues() const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    std::map<std::pair<int, std::string>, std::string> all;
    for (const auto& [k, v] : m_state->values) all[{0, k}] = v;
    for (const auto& [unit, values] : m_state->unitValues)
        for (const auto& [k, v] : values) all[{unit, k}] = v;
    return all;
}

// Takes copies now and puts them back on each call of the result. The result holds a plain pointer
// to this node, so the node must outlive it. Fault rules, rights and the received commands are not
// restored.
std::function<void()> SimNode::valuesRestorer() {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    std::vector<std::function<void()>> far;
    for (auto& [hop, node] : m_state->far)
        if (node) far.push_back(node->valuesRestorer());
    return [this, values = m_state->values, unitValues = m_state->unitValues, units = m_state->units, far] {
        {
            std::lock_guard<std::recursive_mutex> g(m_mutex);
            m_state->values = values;
            m_state->unitValues = unitValues;
            m_state->units = units;
        }
        // Run after this node's lock is released; each far node takes its own, so another thread
        // can see the near node restored before the far ones.
        for (const auto& put : far) put();
    };
}

namespace {
// Sent to several units, the command counts where any unit's answer would move as asked.
template <class As>
bool movesAs(const SimNode::State& st, const std::string& command, As as) {
    // Keys are ordered by command and then unit, so INT_MIN lands on the command's first entry,
    // and the loop ends where the command changes.
    for (auto it = st.movable.lower_bound({command, INT_MIN}); it != st.movable.end() && it->first.first == command; ++it)
        if (as(it->second)) return true;
    return false;
}
}  // namespace

bool SimNode::answerMovable(const std::string& command, bool frames) const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return movesAs(*m_state, command, [frames](State::Move m) { return frames || m == State::Move::Text; });
}

bool SimNode::answerMovesByValue(const std::string& command) const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return movesAs(*m_state, command, [](State::Move m) { return m != State::Move::Frame; });
}

std::vector<std::string> SimNode::received() const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return m_state->received;
}

// The movable notes stay, so answerMovable still knows the answers given before.
void SimNode::clearReceived() {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    m_state->received.clear();
    m_state->filesRead.clear();
}

Fault SimNode::fileRead(const std::string& name) {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    State& st = *m_state;
    const std::string text = "tftp:" + name;
    if (st.filesRead.size() >= 1000) st.filesRead.erase(st.filesRead.begin(), st.filesRead.begin() + 500);
    st.filesRead.push_back(text);
    // Files are noted under unit 0, since the unit is part of the name, and before the rules are
    // looked at, so even a refused file counts as movable.
    st.movable[{text, 0}] = State::Move::Record;
    for (FaultRule& rule : st.faults) {
        // The pattern itself must begin with "tftp:", so "*" never acts here; "tftp:" alone
        // matches every file. A silence for "*" or "tftp" is reported by silentToFiles instead.
        if (rule.times == 0 || rule.pattern.rfind("tftp:", 0) != 0 || !patternMatches(rule.pattern, text)) continue;
        if (rule.times > 0) --rule.times;
        return rule.fault;
    }
    return Fault::None;
}

std::vector<std::string> SimNode::filesRead() const {
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    return m_state->filesRead;
}

}  // namespace sim
