// The fading margin measurement of a hop without a window: the points read in order, the node's
// start answer, the waits and retries for each result, and what a point shows. Node questions go
// through FmNode, waits through the program clock, so it runs on a worker and stops at a cancel.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace radiohop {

// Whole dB of a stored value (dB x 100), rounded half away from zero.
int FmWholeDb(long raw);
constexpr int kFmNoValue = -999;

struct FmPoint {
    int hop = 0;  // 0 near end
    unsigned unit = 0;
    bool far() const { return hop != 0; }
};

// What the measurement asks the node; results below 0 are failures.
class FmNode {
public:
    virtual ~FmNode() = default;
    virtual long ReadStart(const FmPoint& p, long& value, std::string& error) = 0;
    virtual long ReadResult(const FmPoint& p, bool second, long& raw) = 0;
    virtual long QueryHopUp(int hop, bool& up) = 0;
    // The node communication port: 0 Fenk port, 1 LMP, 2 Ethernet.
    virtual long QueryPort(int& port) = 0;
    // Why the last failed question got no value (the node's own error text), empty when not known.
    virtual std::string LastError() const { return {}; }
    // Whether the node refused the last failed question ('?', '!', '#'): it answered.
    virtual bool LastRefused() const { return false; }
    // Whether the last failed question went out and its answer never came: the node may have taken it.
    virtual bool LastUnanswered() const { return false; }
};

// One reading of a point: whole dB, kFmNoValue for none; noResult when the node never gave one.
struct FmReading {
    int first = kFmNoValue, second = kFmNoValue;
    bool noResult = false;
    std::string unread;  // why the node gave no reading (no answer, a refusal); empty when it did
    std::string secondUnread;  // the same for the second unit's result
};
// A node's result in hundredths of a dB as whole dB; 0 is a margin the node has not measured.
int FmMargin(long raw);
// The line a reading adds to a field.
std::string FmLine(int value, bool noResult);
// The line the second unit's result adds: a result the node did not give is said with why, never "N/A".
std::string FmSecondLine(const FmReading& r);

// NoAnswer: the node stopped answering while a point's result was awaited.
// StartRefused: the node refused the start command; Refused: it answered that it cannot start.
// StartUnanswered: the start went out and no answer came, so the node may be measuring.
enum class FmOutcome {
    Done,
    NotSent,
    StartRefused,
    StartUnanswered,
    Incompatible,
    Refused,
    PointFailed,
    NoAnswer,
    HopNotRead,  // the node refused the hop's state query: whether the hop is up is not known
    Cancelled
};
std::string FmMessage(FmOutcome outcome, const std::string& nodeError);

struct FmTiming {
    long fenkFirstWaitMs = 70000, otherFirstWaitMs = 30000, retryWaitMs = 15000;
    int attempts = 20;
    long sliceMs = 500;  // how often a wait looks for a cancel
};

class FmMeasurement {
public:
    FmMeasurement(FmNode& node, bool protectedFlag, std::function<bool()> cancelled, FmTiming timing = {});
    // The last results at opening: N/A where the node holds none (a hop that is down among them);
    // a question the node did not answer or refused names why in unread.
    FmReading ReadLast(const FmPoint& p);
    // Starts on the first point and reads each point in order; shown gets each point's reading as
    // it comes. A failed point ends the chain.
    FmOutcome Run(const std::vector<FmPoint>& points, const std::function<void(size_t, const FmReading&)>& shown,
                  std::string& nodeError);

private:
    bool Wait(long ms);
    bool WaitForResult(const FmPoint& p, bool waitFirst, FmReading& out);
    void ReadSecond(const FmPoint& p, FmReading& r);
    FmNode& m_node;
    bool m_protected;
    std::function<bool()> m_cancelled;
    FmTiming m_timing;
    bool m_stop = false;
    bool m_noAnswer = false;
    bool m_hopNotRead = false;
};

}  // namespace radiohop
