// Fault-management test helpers: a scripted node link, a manual timer service and the core's
// environment over either.
#pragma once
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "alarms-performance/core/FmtCore.h"
#include "ovra/OvraResults.h"

namespace fmttest {

// Wraps a payload the way the scripted replies carry data: 0x02, '1', a two-byte length with the
// high byte first, the payload, 0x03. A payload of 300 bytes gets the length bytes 0x01 0x2C, and
// an empty one still gives a five-byte frame. The length holds 16 bits, so keep payloads below
// 65536 bytes.
inline FmtBytes frame(const FmtBytes& payload) {
    FmtBytes b{0x02, '1', static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size())};
    b.insert(b.end(), payload.begin(), payload.end());
    b.push_back(0x03);
    return b;
}

// Builds a 12-byte record: sub-block, flags, two bytes of code and eight bytes of time. Both
// numbers go high byte first, which is why the shift runs from 56 down to 0.
inline FmtBytes record(int subBlock, int flags, int code, std::uint64_t ms) {
    FmtBytes b{static_cast<std::uint8_t>(subBlock), static_cast<std::uint8_t>(flags),
               static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    for (int s = 56; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(ms >> s));
    return b;
}

// Answers by command text (without CR) and unit; records every request.
class ScriptedLink : public FmtLink {
public:
    struct Answer {
        base::Result status = 0;
        FmtBytes bytes;
    };
    struct Request {
        int unit;
        std::string text;  // up to the CR
        int length;        // as passed, CR included
        int option;
    };

    // Answers for the same unit and text queue up behind earlier ones. To replace an answer, erase
    // its queue first. Unit -1 stands for whichever unit has no answer of its own.
    void on(const std::string& text, FmtBytes bytes, int unit = -1, base::Result status = 0) {
        std::lock_guard<std::mutex> g(m);
        answers[{unit, text}].push_back({status, std::move(bytes)});
    }
    void onData(const std::string& text, const FmtBytes& payload, int unit = -1) { on(text, frame(payload), unit); }
    void onStatus(FmtBytes bytes) { status = std::move(bytes); }
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> g(m);
        std::vector<std::string> out;
        for (auto& r : requests) out.push_back(std::to_string(r.unit) + ":" + r.text);
        return out;
    }
    // Matches at the start of the text only and ignores the unit. A command wrapped for a far unit
    // starts with "k:20,1,", so it is not counted under "k:15".
    std::size_t count(const std::string& prefix) {
        std::lock_guard<std::mutex> g(m);
        std::size_t n = 0;
        for (auto& r : requests) n += r.text.rfind(prefix, 0) == 0;
        return n;
    }

    base::Result SendMenuCommand(int unit, const std::uint8_t* command, int length, std::uint8_t* reply,
                                 int* replyLength, int option) override {
        std::lock_guard<std::mutex> g(m);
        std::string text(command, command + length);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        requests.push_back({unit, text, length, option});
        // A command without a script counts as done and is answered with a lone CR, so a test
        // scripts just the replies it cares about.
        Answer a{ovra::kDone, {'\r'}};
        // The asked unit's own queue goes before the one for unit -1.
        for (int key : {unit, -1}) {
            auto it = answers.find({key, text});
            if (it == answers.end() || it->second.empty()) continue;
            a = it->second.front();
            // The last answer stays for further asks.
            if (it->second.size() > 1) it->second.pop_front();
            break;
        }
        // A negative status returns before the reply buffer and its length are touched, so the
        // caller sees its own old contents.
        if (a.status < 0) return a.status;
        // replyLength holds the buffer's capacity on entry and the number of bytes copied on
        // return. A longer answer is cut to fit.
        const int n = std::min<int>(static_cast<int>(a.bytes.size()), *replyLength);
        std::copy(a.bytes.begin(), a.bytes.begin() + n, reply);
        *replyLength = n;
        return a.status;
    }
    base::Result SendDatalinkCmd(int address, const std::uint8_t* command, int length, std::uint8_t* reply,
                                 int* replyLength) override {
        std::lock_guard<std::mutex> g(m);
        // Shares the request list with the menu commands: the address stands as the unit, the text
        // shows the first command byte in decimal, and option -1 marks the kind. The command needs
        // at least one byte.
        requests.push_back({address, "datalink:" + std::to_string(command[0]), length, -1});
        if (statusFails) return statusFails;
        const int n = std::min<int>(static_cast<int>(status.size()), *replyLength);
        std::copy(status.begin(), status.begin() + n, reply);
        *replyLength = n;
        return 0;
    }

    std::mutex m;
    std::map<std::pair<int, std::string>, std::deque<Answer>> answers;
    std::vector<Request> requests;
    FmtBytes status;
    base::Result statusFails = 0;
};

class ManualTimers : public FmtTimers {
public:
    // Ids start at 1, so 0 is not handed out. The period must be at least 1, as tick() fires when
    // the countdown reaches 0.
    unsigned Register(unsigned seconds, FmtTimerClient* client) override {
        timers[++last] = {seconds, seconds, client};
        return last;
    }
    void Unregister(unsigned id) override { timers.erase(id); }
    int GetCountdown(unsigned id) override {
        auto it = timers.find(id);
        return it == timers.end() ? 0 : static_cast<int>(it->second.left);
    }
    // One second passes.
    void tick() {
        // Due timers are gathered first and called after the walk, so a client may register or
        // unregister timers inside OnTimer without upsetting the iteration.
        std::vector<std::pair<unsigned, FmtTimerClient*>> due;
        for (auto& [id, t] : timers)
            if (--t.left == 0) {
                // The timer starts over with its full period, so it repeats until it is
                // unregistered.
                t.left = t.period;
                due.push_back({id, t.client});
            }
        for (auto& [id, c] : due) c->OnTimer(id);
    }
    struct Timer {
        unsigned period, left;
        FmtTimerClient* client;
    };
    std::map<unsigned, Timer> timers;
    unsigned last = 0;
};

// The three pointers are borrowed and start out null; a test sets those it needs. The timers
// belong to the environment itself.
class Env : public FmtCoreEnv {
public:
    CQel* Model() override { return model; }
    FmtLink* Link() override { return link; }
    COvraCore* OvraLink() override { return ovra; }
    FmtTimers* Timers() override { return &timers; }
    CQel* model = nullptr;
    FmtLink* link = nullptr;
    COvraCore* ovra = nullptr;
    ManualTimers timers;
};

// Names without a model: unit n is "Unit n", sub-block s is "SB s"; listed units are unknown.
class FakeNames : public FmtNames {
public:
    base::Result UnitLongTypeName(unsigned unit, std::string& name) override {
        if (unknown.count(static_cast<int>(unit))) return -1;
        name = "Unit " + std::to_string(unit);
        return 0;
    }
    base::Result SubBlockName(unsigned, unsigned sb, std::string& name) override {
        name = "SB " + std::to_string(sb);
        return 0;
    }
    base::Result FarUnitName(int hop, int unit, std::string& name) override {
        // Unit 0 of a hop stands for the far node itself and gets a type name instead of a unit
        // name.
        name = unit == 0 ? "NE:FarType" + std::to_string(hop) : "Far unit " + std::to_string(unit);
        return 0;
    }
    base::Result FarSubBlockName(int, int, unsigned sb, std::string& name) override {
        name = "SB " + std::to_string(sb);
        return 0;
    }
    // Only the keys matter: a unit listed here fails its name lookup whatever value it maps to.
    std::map<int, int> unknown;
};

}  // namespace fmttest
