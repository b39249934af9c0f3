// A simulated node: item values, equipment structure, far nodes and misbehaviour on request.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class SwStore;
class AlarmStore;
class PmStore;

using Bytes = std::vector<std::uint8_t>;

// What the node does with a command instead of (or besides) answering it.
enum class Fault {
    None,
    RefuseIllegal,     // answers '?'
    RefuseRights,      // answers '!'
    RefuseFunctional,  // answers '#'
    Busy,              // answers "busy" on the link
    Silence,           // no answer at all (the sender times out); the node does not take the command
    AnswerLost,        // the node takes the command, but its answer never reaches the sender
    Short,             // a frame cut before its end
    Oversized,         // a whole answer longer than any caller's buffer (5000 bytes)
    Garbage,           // bytes that are no frame
    DropLink,          // closes the link instead of answering
    OnlyAtSpeed,       // answers only at the rule's serial speed, silent at any other
    Moved,             // another answer of the same form: a text's last number up, each value of a list
                       // or record the node builds moved (elsewhere a frame's last byte)
};

// A rule matches a command whose text starts with pattern ("*" or "" matches all). times:
// how many commands it still applies to (-1: for ever). after: matching commands answered
// normally before the rule starts (a node that drops the link or falls silent mid-way).
struct FaultRule {
    std::string pattern;
    Fault fault = Fault::None;
    int times = -1;
    int speed = 0;
    int after = 0;
};

// One unit of the equipment structure.
struct Unit {
    std::string position;  // child numbers from the node down, one digit per level ("131")
    int feNumber = 0;
    int type = 0;  // unit type number
    std::string typeName;
    std::string version;  // "CODE9 V"
    bool installed = true;
    bool present = true;
    // Release names of software banks 0 and 1 ("" leaves bank 1 empty); none given: "R2A", "R1A".
    std::vector<std::string> releases;
    // Hardware identification; empty: made from the unit's type and the node's serial number.
    std::string serial, productCode;
};

// How the node answers one command.
struct Reply {
    // AcceptedReset: taken, the unit resets; AcceptedLinkDown: taken, the node drops the link.
    enum class Kind {
        Answer,
        Busy,
        Silence,
        Short,
        Oversized,
        Garbage,
        Drop,
        AcceptedReset,
        AcceptedLinkDown
    };
    Kind kind = Kind::Answer;
    Bytes data;
    // The handler knows the answer's layout: asked for a moved answer, it moved each value inside it
    // itself, keeping the answer's form.
    bool movesItself = false;
};

class SimNode {
public:
    // Loads <name>.json from the profile folder (nullptr and a message in error on failure).
    static std::shared_ptr<SimNode> fromProfile(const std::string& name, std::string* error = nullptr);
    // Loads a profile from JSON text.
    static std::shared_ptr<SimNode> fromJsonText(const std::string& text, std::string* error = nullptr);
    static std::string profileDir();

    // Handles one command sent to unit at the given serial speed (0: not serial); binary is the
    // request's K option; moved asks for another answer of the same form (a near node's Moved fault
    // on a far node's command).
    Reply process(const Bytes& command, int unit, int speed = 0, bool binary = false, bool moved = false);
    // Handles one data-link command.
    Reply processDatalink(const Bytes& command, int address, int speed = 0);

    // Item values keyed by their read command, e.g. "k:6,1,1,1,2,0"; unit 0 is the node,
    // another unit's own values are looked up first at its FE number.
    std::optional<std::string> value(const std::string& readKey, int unit = 0) const;
    void setValue(const std::string& readKey, const std::string& v, int unit = 0);
    // Every stored value, keyed by FE number (0: the node's own) and read key.
    std::map<std::pair<int, std::string>, std::string> allValues() const;
    // The factory value of a family item, which a node holds until it is written: its first read keeps
    // it among the stored values.
    static std::optional<std::string> factoryValue(const std::string& readKey);
    // What puts back the item values and units (installed or not) the node and its far nodes hold
    // now, forgetting values kept since.
    std::function<void()> valuesRestorer();

    void injectFault(const std::string& pattern, Fault fault, int times = -1, int speed = 0, int after = 0);
    void clearFaults();
    // True while a silence of every command is in force ("*"): the node then answers nothing, its
    // file transfers included, as a stopped node.
    bool silentToAll() const;
    // True while the node's file transfers answer no request: silent to all, or a silence rule for
    // "tftp" (which matches no command) is in force.
    bool silentToFiles() const;

    // Software channels the node takes (0..max; the profile's "maxChannel", default 9).
    bool supportsChannel(int channel) const;
    void setMaxChannel(int max);

    // Far node behind hop (1-based), or null.
    SimNode* farNode(int hop);
    // Access rights of the session ("m:10,1,<password>" grants them).
    bool hasRights() const;
    void setRights(bool granted);
    bool isProtected() const;
    std::string password() const;

    std::string family() const;  // "Vantor 19" or "Vantor TRESK"
    // The structure release ("k:4,24,3"); below "3.00" the equipment records are short.
    std::string release() const;
    void setRelease(const std::string& release);
    std::vector<Unit> units() const;
    void setUnits(std::vector<Unit> units);

    // Every command text received, in order (near node only; far commands too, wrapped).
    std::vector<std::string> received() const;
    // Whether the node's last answer to the command, at any unit, was a value a Moved fault would
    // move: a text (no refusal or bare acknowledgement), or a frame or record where frames count.
    bool answerMovable(const std::string& command, bool frames = true) const;
    // Whether a Moved fault would move each value of the last answer and keep its form: a text, or a
    // list or record the node builds as asked (not a frame whose last byte alone would move).
    bool answerMovesByValue(const std::string& command) const;
    void clearReceived();
    // A file the node's transfer server is asked for ("<unit>/SWUnitConf"): noted as "tftp:<name>"
    // among the files read, its answer movable; what a rule for that text does to it (refuse, move),
    // else Fault::None. Only rules written for files ("tftp:...") apply.
    Fault fileRead(const std::string& name);
    // The files read since the commands were last cleared, as "tftp:<name>".
    std::vector<std::string> filesRead() const;

    // The units' software banks and their TFTP side (handlers/sw_banks.h).
    std::shared_ptr<SwStore> softwareStore();
    // Active alarms, the alarm log and the node clock (handlers/alarm_store.h).
    std::shared_ptr<AlarmStore> alarmStore();
    // Performance counters per unit and interval, on the node clock (handlers/pm_store.h).
    std::shared_ptr<PmStore> pmStore();

    // Internals the handlers use; they run with the node's lock held.
    struct State;

    SimNode();
    ~SimNode();

private:
    bool silentTo(std::initializer_list<const char*> patterns) const;
    static std::shared_ptr<SimNode> fromJson(const nlohmann::json& j, int depth);
    Reply processLocked(const std::string& text, int unit, int speed, bool binary = false, bool moved = false);

    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<State> m_state;
};

}  // namespace sim
