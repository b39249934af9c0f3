// A node link that records every request and answers from a script, for the command layer's tests,
// and connections made from their end points.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "cross-connections/core/CcoCommands.h"
#include "cross-connections/core/CcoModel.h"
#include "ovra/OvraResults.h"

namespace ccotest {

// Takes the raw kind and value bytes of both ends and checks nothing, so tests can also build
// connections a decoder would refuse.
inline CCCConnection conn(BYTE sk, BYTE sv, BYTE ek, BYTE ev, const std::string& name = "") {
    CCCConnection c;
    c.startKind = sk;
    c.startValue = sv;
    c.endKind = ek;
    c.endValue = ev;
    c.name = name;
    return c;
}

struct Scripted {
    long status = 0;  // negative: the link failed
    CcoBytes answer;
};

// Frames data as a positive answer: 0x01, the digit 0, the length as two bytes with the high one
// first, the data, then CR. Three data bytes give the length bytes 0 and 3; 300 give 1 and 44.
inline CcoBytes dataAnswer(const CcoBytes& data) {
    CcoBytes b{0x01, '0', static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
    b.insert(b.end(), data.begin(), data.end());
    b.push_back('\r');
    return b;
}

// Acts as the link and as the source that hands it out. Queue answers before the call under test:
// each Send takes the front one, whatever the request says, so the order of the script must match
// the order of the requests.
class ScriptedLink : public CcoLink, public CcoLinkSource {
public:
    std::vector<CcoBytes> requests;
    std::vector<int> units;
    std::deque<Scripted> script;
    std::deque<long> reopens;
    int reopenCount = 0;
    bool present = true;

    // The command text of request i (up to its 0x00 or CR).
    std::string text(std::size_t i) const {
        const CcoBytes& r = requests.at(i);
        std::string s;
        for (auto c : r) {
            if (c == 0 || c == '\r') break;
            s += static_cast<char>(c);
        }
        return s;
    }
    void answerData(const CcoBytes& data) { script.push_back({0, dataAnswer(data)}); }
    void answerDone() { script.push_back({ovra::kDone, {'\r'}}); }
    // Any character other than ? and ! is reported as a functional error.
    void answerRefusal(char c) {
        const long status = c == '?' ? ovra::kIllegalCommand : c == '!' ? ovra::kMissingRights : ovra::kFunctionalError;
        script.push_back({status, {static_cast<std::uint8_t>(c)}});
    }
    void failLink(long r) { script.push_back({r, {}}); }

    long Send(int unit, const std::uint8_t* request, int length, std::uint8_t* answer, int* answerLength,
              int) override {
        requests.emplace_back(request, request + length);
        units.push_back(unit);
        // With the script used up, a request is answered as done, so tests need to script just the
        // answers they care about.
        Scripted s{ovra::kDone, {'\r'}};
        if (!script.empty()) {
            s = script.front();
            script.pop_front();
        }
        // A failed link returns before answer and answerLength are written, so the caller's buffer
        // keeps its old content.
        if (s.status < 0) return s.status;
        // On entry answerLength is the room in the buffer, on return the bytes copied; a longer
        // answer is cut to fit.
        const int n = static_cast<int>(std::min<std::size_t>(s.answer.size(), static_cast<std::size_t>(*answerLength)));
        std::copy_n(s.answer.begin(), n, answer);
        *answerLength = n;
        return s.status;
    }
    long Reopen() override {
        ++reopenCount;
        // Reopening succeeds unless a result was queued for it.
        if (reopens.empty()) return 0;
        const long r = reopens.front();
        reopens.pop_front();
        return r;
    }
    CcoLink* AcquireLink() override { return present ? this : nullptr; }
};

}  // namespace ccotest
