/*
 * Connects the table code in sim::tables to the node's command handlers. Each handler passes on
 * the command's bytes and unit with a getter and a setter over the node's values, and wraps the
 * bytes that come back as a reply. No answer stays no answer, so another handler can take the
 * command.
 */
#include "nodesim/src/handlers/tables_handlers.h"

#include <cstdio>

#include "nodesim/src/handlers/tables_store.h"

namespace sim::handlers {

namespace {

tables::Get getter(SimNode::State& st) {
    // Holds a reference to the state, so the function must not outlive it.
    return [&st](const std::string& key) -> std::optional<std::string> {
        const auto it = st.values.find(key);
        if (it == st.values.end()) return std::nullopt;
        return it->second;
    };
}

tables::Set setter(SimNode::State& st) {
    return [&st](const std::string& key, const std::string& value) { st.values[key] = value; };
}

// "k:6,200,5,1,<slot>,<I/O line kind>,<bit>": the node joins no PI bit to a line it has as an input.
bool piBitToAnInput(const SimNode::State& st, const std::string& text) {
    const auto tail = tables::tailOf(text, "k:6,200,5,1,");
    const auto n = tail ? tables::numbers(*tail) : std::nullopt;
    if (!n || n->size() != 3 || (*n)[0] < 0 || (*n)[0] > 0xff) return false;
    // A slot byte names the unit's position, one hexadecimal digit a level.
    char position[4];
    // 0x21 gives "21" and 0x05 gives "5"; the range check above keeps it to two digits.
    std::snprintf(position, sizeof position, "%x", static_cast<unsigned>((*n)[0]));
    for (const Unit& u : st.units) {
        if (u.position != position) continue;
        const auto values = st.unitValues.find(u.feNumber);
        if (values == st.unitValues.end()) return false;
        const auto direction = values->second.find("k:6,5," + std::to_string((*n)[1]) + ",200,1,0");
        // A stored "1" marks the line as an input; a line without a stored direction passes.
        return direction != values->second.end() && direction->second == "1";
    }
    return false;
}

}  // namespace

std::optional<Reply> tableCommands(SimNode&, SimNode::State& st, const Command& c) {
    const auto answer =
        tables::handleTableCommand(Bytes(c.text.begin(), c.text.end()), c.unit, getter(st), setter(st));
    if (!answer) return std::nullopt;
    return answerBytes(*answer);
}

std::optional<Reply> auxCommands(SimNode&, SimNode::State& st, const Command& c) {
    // Has to come first, or the table code would take the command.
    if (piBitToAnInput(st, c.text)) return answerBytes(tables::functionalError());
    const auto answer =
        tables::handleAuxCommand(Bytes(c.text.begin(), c.text.end()), c.unit, getter(st), setter(st));
    if (!answer) return std::nullopt;
    return answerBytes(*answer);
}

}  // namespace sim::handlers
