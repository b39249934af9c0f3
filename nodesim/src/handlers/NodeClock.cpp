#include <string>

#include "nodesim/src/handlers/Handlers.h"

namespace sim::handlers {

// The node's real-time clock at unit 0, milliseconds since 1970 (value "sim:clock"; a set clock
// keeps the time it was given). Read "k:11,50,30,0": 0x00, '1', length 8, the time big-endian,
// CR. Write: the write command, 0x00, '1', length 8, the time, CR.
std::optional<Reply> nodeClock(SimNode&, SimNode::State& st, const Command& c) {
    static const std::string read = "k:11,50,30,0";
    static const std::string write = "k:11,50,30,1";
    if (c.text != read && c.text.compare(0, write.size(), write) != 0) return std::nullopt;
    if (c.unit != 0) return refuse('?');
    if (c.text == read) {
        const auto it = st.values.find("sim:clock");
        const unsigned long long t = it == st.values.end() ? 0 : std::stoull(it->second);
        Bytes b{0x00, '1', 0x00, 0x08};
        for (int i = 7; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(t >> (8 * i)));
        b.push_back('\r');
        return answerBytes(std::move(b));
    }
    const std::string tail = c.text.substr(write.size());
    if (tail.size() != 13 || tail[0] != '\0' || tail[1] != '1' || tail[2] != 0 || tail[3] != 8 || tail[12] != '\r')
        return refuse('?');
    unsigned long long t = 0;
    for (int i = 4; i < 12; ++i) t = (t << 8) | static_cast<std::uint8_t>(tail[static_cast<std::size_t>(i)]);
    st.values["sim:clock"] = std::to_string(t);
    return done();
}

}  // namespace sim::handlers
