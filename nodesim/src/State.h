// The inside of a simulated node, shared by the command handlers.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nodesim/src/SimNode.h"

namespace sim {

struct SimNode::State {
    std::string family = "Vantor 19";
    std::string password;
    bool rights = false;
    int serialSpeed = 0;  // 0: answers at any speed
    int maxChannel = 9;   // software channels 0..maxChannel
    std::string serial = "TV41203400";  // the node's own; its units' serial numbers follow from it
    std::vector<Unit> units;
    std::map<std::string, std::string> values;                     // the node's (unit 0)
    std::map<int, std::map<std::string, std::string>> unitValues;  // by FE number
    std::map<int, std::map<std::string, std::string>> backups;     // a unit's values as last backed up
    std::vector<FaultRule> faults;
    std::map<int, std::shared_ptr<SimNode>> far;  // by hop
    std::vector<std::string> received;
    std::vector<std::string> filesRead;  // as "tftp:<name>"
    // Commands (by unit) whose last answer a Moved fault would move, and how it moves.
    enum class Move : std::uint8_t { Text, Record, Frame };  // Record: each value, by its handler
    std::map<std::pair<std::string, int>, Move> movable;
    std::shared_ptr<SwStore> software;  // units' software banks, made on first use
    std::shared_ptr<AlarmStore> alarms;  // fault management, made on first use
    std::shared_ptr<PmStore> pm;         // performance counters, made on first use

    bool protectionOn() const;
    const Unit* unit(int feNumber) const;
    // The value map a read key lives in for unit (unit's own first, then the node's).
    std::map<std::string, std::string>* mapOf(const std::string& key, int unit);
};

// One command as the handlers see it.
struct Command {
    std::string text;
    int unit = 0;
    int speed = 0;
    bool binary = false;  // the request's K option: the node frames a text answer as data
    // A Moved fault: a handler that knows its answer's layout answers each value moved and says so
    // (Reply::movesItself); other answers are moved as a whole after.
    bool moved = false;
};

// The answer, marked as one its handler moves itself.
Reply ownMove(Reply r);
// A value moved to another of the same form: its last number one up, or a letter more.
std::string movedText(const std::string& text);
// Each big-endian number of width bytes at offset in every record of size bytes one up (or `by` up).
void moveNumbers(Bytes& records, std::size_t size, std::size_t offset, std::size_t width, std::uint64_t by = 1);
// A node time moved: a day, an hour, a minute and a second later, so that every field a window shows
// of it (date, hour, minute, second) moves.
constexpr std::uint64_t kMovedTimeMs = ((24 * 60 + 61) * 60 + 1) * 1000ull;

Reply answerText(const std::string& text);
Reply answerBytes(Bytes bytes);
Reply refuse(char status);  // '?', '!' or '#'
Reply done();               // a bare CR
// A binary answer: first byte, status '1', big-endian length, records, closing byte.
Reply answerFrame(const Bytes& records);

// A handler answers the commands of its family, or nothing to pass the command on.
using Handler = std::function<std::optional<Reply>(SimNode& node, SimNode::State& st, const Command& c)>;

struct HandlerEntry {
    std::string prefix;  // matches commands that start with it
    Handler handler;
};

// Every command family, in the order they are tried; the parameter store comes last.
std::vector<HandlerEntry> allHandlers();

}  // namespace sim
