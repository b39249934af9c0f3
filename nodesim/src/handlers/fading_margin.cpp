// The fading margin measurement of a first-family radio:
//   "k:9,5,1,1,1"  starts it; answers "fm.start" (default 0: started; 2 incompatible software)
//   "k:9,5,1,1,0"  result (dB x 100), "k:9,5,1,1,2" the second unit's; both 0 until "fm.delayMs"
//                  (default 40000) of the process clock have passed since the start, then
//                  "fm.result" (default 1049) and "fm.result2" (default 987)
//   "k:9,5,1,1,3..5" additional results: noise level and the far units' maximum RX levels
// A unit that never measured answers its stored result (default 0).
#include <cstdlib>
#include <string>

#include "base/Clock.h"
#include "nodesim/src/handlers/radio_handlers.h"

namespace sim::handlers {

namespace {
std::string valueOr(const std::map<std::string, std::string>& v, const std::string& key,
                    const char* fallback) {
    auto it = v.find(key);
    return it == v.end() ? fallback : it->second;
}
}  // namespace

std::optional<Reply> fadingMargin(SimNode&, SimNode::State& st, const Command& c) {
    const Unit* u = st.unit(c.unit);
    if (!u || !u->present) return std::nullopt;
    const int type = plugInType(*u);
    if (type != 2 && type != 3) return std::nullopt;
    auto& v = st.unitValues[c.unit];
    const std::string& t = c.text;
    if (t == "k:9,5,1,1,1") {
        const std::string answer = valueOr(v, "fm.start", "0");
        if (answer == "0") v["sim:fm-started"] = std::to_string(base::nowMs());
        return answerText(answer);
    }
    if (t == "k:9,5,1,1,0" || t == "k:9,5,1,1,2") {
        const bool second = t.back() == '2';
        const auto started = v.find("sim:fm-started");
        if (started == v.end()) return answerText(valueOr(v, t, "0"));
        const long long delay = std::atoll(valueOr(v, "fm.delayMs", "40000").c_str());
        if (base::nowMs() - std::atoll(started->second.c_str()) < delay) return answerText("0");
        return answerText(valueOr(v, second ? "fm.result2" : "fm.result", second ? "987" : "1049"));
    }
    if (t == "k:9,5,1,1,3") return answerText(valueOr(v, t, "-9012"));
    if (t == "k:9,5,1,1,4") return answerText(valueOr(v, t, "-4530"));
    if (t == "k:9,5,1,1,5") return answerText(valueOr(v, t, "-4610"));
    return std::nullopt;
}

}  // namespace sim::handlers
