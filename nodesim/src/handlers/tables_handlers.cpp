#include "nodesim/src/handlers/tables_handlers.h"

#include "nodesim/src/handlers/tables_store.h"

namespace sim::handlers {

namespace {

tables::Get getter(SimNode::State& st) {
    return [&st](const std::string& key) -> std::optional<std::string> {
        const auto it = st.values.find(key);
        if (it == st.values.end()) return std::nullopt;
        return it->second;
    };
}

tables::Set setter(SimNode::State& st) {
    return [&st](const std::string& key, const std::string& value) { st.values[key] = value; };
}

}  // namespace

std::optional<Reply> tableCommands(SimNode&, SimNode::State& st, const Command& c) {
    const auto answer =
        tables::handleTableCommand(Bytes(c.text.begin(), c.text.end()), c.unit, getter(st), setter(st));
    if (!answer) return std::nullopt;
    return answerBytes(*answer);
}

std::optional<Reply> auxCommands(SimNode&, SimNode::State& st, const Command& c) {
    const auto answer =
        tables::handleAuxCommand(Bytes(c.text.begin(), c.text.end()), c.unit, getter(st), setter(st));
    if (!answer) return std::nullopt;
    return answerBytes(*answer);
}

}  // namespace sim::handlers
