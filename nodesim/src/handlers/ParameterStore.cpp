#include <cstdint>
#include <vector>

#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

namespace {

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t p = 0;
    for (;;) {
        const std::size_t comma = s.find(',', p);
        out.push_back(s.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
        if (comma == std::string::npos) return out;
        p = comma + 1;
    }
}

std::string join(const std::vector<std::string>& f, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to && i < f.size(); ++i) {
        if (i > from) s += ',';
        s += f[i];
    }
    return s;
}

std::string otherFamily(const std::string& head) {
    if (head.rfind("k:", 0) == 0) return "m:" + head.substr(2);
    if (head.rfind("m:", 0) == 0) return "k:" + head.substr(2);
    return head;
}

struct Match {
    std::map<std::string, std::string>* map = nullptr;
    std::string key;
    std::string value;
};

// A write names its item by the read key it shares a prefix with. Shapes seen:
//   P,1,v -> P,0      P,1,x,v -> P,0,x      P,n,v -> P,0,n      P,v -> P,0
// (and the read may be an "m:" command where the write is "k:"). Longest prefix first.
std::optional<Match> findWrite(SimNode::State& st, const std::string& text, int unit) {
    const auto f = split(text);
    for (std::size_t i = f.size() - 1; i >= 1; --i) {
        for (int fam = 0; fam < 2; ++fam) {
            std::vector<std::string> head(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(i));
            if (fam == 1) head[0] = otherFamily(head[0]);
            const std::string p = join(head, 0, head.size());
            struct Candidate {
                std::string key;
                std::string value;
            };
            std::vector<Candidate> cands;
            // "P,1" with nothing after it is the value 1 written to P,0, not an empty write.
            if (f[i] == "1" && i + 1 < f.size()) {
                cands.push_back({p + ",0", join(f, i + 1, f.size())});
                if (i + 2 < f.size()) cands.push_back({p + ",0," + f[i + 1], join(f, i + 2, f.size())});
            }
            if (i + 1 < f.size()) cands.push_back({p + ",0," + f[i], join(f, i + 1, f.size())});
            cands.push_back({p + ",0", join(f, i, f.size())});
            for (auto& cand : cands) {
                if (cand.key == text) continue;
                if (auto* m = st.mapOf(cand.key, unit)) return Match{m, cand.key, cand.value};
            }
        }
    }
    return std::nullopt;
}

// An address the node keeps in its dotted form is written as one unsigned number: the node keeps
// it dotted, as it answers it.
std::string inOwnForm(const std::string& held, const std::string& written) {
    int dots = 0;
    for (char ch : held) {
        if (ch == '.') ++dots;
        else if (ch < '0' || ch > '9') return written;
    }
    if (dots != 3 || written.empty() || written.size() > 10) return written;
    unsigned long long v = 0;
    for (char ch : written) {
        if (ch < '0' || ch > '9') return written;
        v = v * 10 + static_cast<unsigned>(ch - '0');
    }
    if (v > 0xFFFFFFFFull) return written;
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) +
           "." + std::to_string(v & 255);
}

// A text written as a data block: the command, a zero byte, '0', the text's length in two bytes (high
// byte first) and the text (and the request's closing CR). The same write with the text after a comma;
// empty for a block whose length disagrees; none for a command without a block.
std::optional<std::string> blockWrite(const std::string& t) {
    const std::size_t zero = t.find('\0');
    if (zero == std::string::npos || zero + 1 >= t.size() || t[zero + 1] != '0') return std::nullopt;
    if (t.size() < zero + 4) return std::string();
    const std::size_t length = (std::size_t(std::uint8_t(t[zero + 2])) << 8) | std::uint8_t(t[zero + 3]);
    std::size_t size = t.size();
    if (size == zero + 5 + length && t.back() == '\r') --size;
    if (size != zero + 4 + length) return std::string();
    return t.substr(0, zero) + "," + t.substr(zero + 4, length);
}

}  // namespace

std::optional<Reply> parameterStore(SimNode&, SimNode::State& st, const Command& command) {
    Command c = command;
    if (auto text = blockWrite(c.text)) {
        if (text->empty()) return refuse('?');
        c.text = *text;
    }
    if (auto* m = st.mapOf(c.text, c.unit)) return answerText((*m)[c.text]);
    if (auto w = findWrite(st, c.text, c.unit)) {
        if (st.protectionOn() && !st.rights) return refuse('!');
        // A unit that had no value of its own until now gets one: it no longer shares the node's.
        const std::string value = inOwnForm((*w->map)[w->key], w->value);
        if (c.unit != 0 && w->map == &st.values)
            st.unitValues[c.unit][w->key] = value;
        else
            (*w->map)[w->key] = value;
        return done();
    }
    return refuse('?');
}

}  // namespace sim::handlers
