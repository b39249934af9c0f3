// A far end managed by a VAMO module ("fem.type" "FEM_VAMO"): the module answers its
// equipment structure at its own far-end manager unit 126 and the protection status of its
// interface unit.
#include <sstream>

#include "nodesim/src/handlers/Handlers.h"
#include "nodesim/src/handlers/far2_handlers.h"

namespace sim::handlers {

std::optional<Reply> vamoModule(SimNode& node, SimNode::State& st, const Command& c) {
    auto fem = st.values.find("fem.type");
    if (fem == st.values.end() || fem->second != "FEM_VAMO") return std::nullopt;
    if (c.unit == 126 && c.text == "k:6,2,1,1")
        return equipmentStructure(node, st, Command{c.text, 0, c.speed});
    if (c.text == "k:7,200,6" && c.unit != 0) {
        // Module status, transmitter state, receiver state (value "k:7,200,6", default "0,1,1").
        auto it = st.values.find("k:7,200,6");
        std::stringstream ss(it != st.values.end() ? it->second : "0,1,1");
        Bytes states;
        std::string f;
        while (std::getline(ss, f, ',')) states.push_back(static_cast<std::uint8_t>(std::stoi(f)));
        return answerFrame(states);
    }
    return std::nullopt;
}

}  // namespace sim::handlers
