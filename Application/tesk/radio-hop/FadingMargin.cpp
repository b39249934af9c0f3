/*
 * Runs a fading margin measurement through the FmNode questions and words the results and failures
 * as text. Run sends one start, judges the node's answer, then takes the points in order through
 * WaitForResult, which waits, retries and leaves the cause of a failure in m_stop, m_noAnswer or
 * m_hopNotRead. Run turns those flags into an outcome that FmMessage can word. ReadLast starts
 * nothing and does not wait; it shares ReadSecond with the measuring path.
 */
#include "radio-hop/FadingMargin.h"

#include <algorithm>

#include "base/Clock.h"

namespace radiohop {

int FmWholeDb(long raw) {
    // The division truncates toward zero, so half a dB is added away from zero first: 1249 gives
    // 1299 / 100 = 12, 1250 gives 13 and -1250 gives -13.
    return static_cast<int>(raw >= 0 ? (raw + 50) / 100 : (raw - 50) / 100);
}

int FmMargin(long raw) {
    // Zero is tested before rounding, so a small stored value such as 30 still shows as 0 dB and
    // not as N/A.
    return raw == 0 ? kFmNoValue : FmWholeDb(raw);
}

std::string FmLine(int value, bool noResult) {
    if (noResult) return "No results available";
    return value == kFmNoValue ? "N/A" : std::to_string(value);
}

std::string FmSecondLine(const FmReading& r) {
    if (!r.secondUnread.empty()) return "Not read (" + r.secondUnread + ")";
    return FmLine(r.second, false);
}

std::string FmMessage(FmOutcome outcome, const std::string& nodeError) {
    switch (outcome) {
        case FmOutcome::NotSent:
            return "The fading margin measurement was not started because the command could not be sent. Check the "
                   "cable and any connection settings.\n\n Fenk error message is: " +
                   nodeError;
        case FmOutcome::StartRefused:
            return "The fading margin measurement was not started: the node refused it" +
                   (nodeError.empty() ? std::string(".") : " (" + nodeError + ").");
        case FmOutcome::StartUnanswered:
            return "The node did not answer the start of the fading margin measurement" +
                   (nodeError.empty() ? std::string(".") : " (" + nodeError + ").") +
                   "\n\nThe node may have started the measurement, which cuts the hop's traffic for up to a "
                   "minute. Open this dialog again when it has ended to read its results.";
        case FmOutcome::Incompatible:
            return "The fading margin measurement could not be started because the versions of the software in all "
                   "the outdoor units are not compatible.";
        case FmOutcome::Refused:
            return "The fading margin measurement could not be started.\nThe hop may not be up or the far-end does "
                   "not support this function.";
        case FmOutcome::NoAnswer:
            return "The fading margin measurement failed: the node stopped answering while its results were "
                   "read.";
        case FmOutcome::HopNotRead:
            return "The fading margin results were not read: the hop's state was not read (" +
                   (nodeError.empty() ? std::string("the node refused it") : nodeError) +
                   "), so whether the hop is up is not known.";
        case FmOutcome::PointFailed:
            if (!nodeError.empty()) return "Measurements cannot be done.\nThe node refused it: " + nodeError + ".";
            return "Measurements cannot be done.\nThe hop may not be up or the far-end does not support this function";
        default:
            // Done and Cancelled end here with an empty text, so a caller has to word a cancel
            // itself.
            return {};
    }
}

FmMeasurement::FmMeasurement(FmNode& node, bool protectedFlag, std::function<bool()> cancelled, FmTiming timing)
    : m_node(node), m_protected(protectedFlag), m_cancelled(std::move(cancelled)), m_timing(timing) {}

bool FmMeasurement::Wait(long ms) {
    // Waits in slices so a cancel ends the run within one slice.
    while (ms > 0) {
        if (m_cancelled && m_cancelled()) return false;
        // The last slice shrinks to what is left: 1200 ms in slices of 500 sleeps 500, 500 and
        // 200. sliceMs must be above 0, or ms would not run down.
        const long step = std::min(ms, m_timing.sliceMs);
        base::sleepMs(step);
        ms -= step;
    }
    // Catches a cancel that came during the last slice, after the loop's own check.
    return !(m_cancelled && m_cancelled());
}

void FmMeasurement::ReadSecond(const FmPoint& p, FmReading& r) {
    long raw = 0;
    if (m_node.ReadResult(p, true, raw) >= 0) {
        r.second = FmMargin(raw);
        return;
    }
    // Not read is no result of the node's: "N/A" would say the node holds none.
    r.second = kFmNoValue;
    const std::string why = m_node.LastError();
    r.secondUnread = why.empty() ? "the node did not answer" : why;
}

FmReading FmMeasurement::ReadLast(const FmPoint& p) {
    FmReading r;
    long raw = 0;
    bool readable = true;
    const auto failed = [&] {
        const std::string why = m_node.LastError();
        r.unread = why.empty() ? "the node did not answer" : why;
        readable = false;
    };
    // A far result is asked for once the hop is known to be up. A hop that is down leaves first at
    // kFmNoValue with unread empty, while a failed question fills unread.
    if (p.far()) {
        bool up = false;
        if (m_node.QueryHopUp(p.hop, up) < 0) failed();
        else if (!up) readable = false;  // a hop that is down has no result to read
        else if (m_node.ReadResult(p, false, raw) < 0) failed();
        else r.first = FmMargin(raw);
    } else if (m_node.ReadResult(p, false, raw) >= 0) {
        r.first = FmMargin(raw);
    } else {
        failed();
    }
    // Skipped after a failed first read or a hop that is down, which spares the node another
    // question.
    if (readable && m_protected) ReadSecond(p, r);
    return r;
}

bool FmMeasurement::WaitForResult(const FmPoint& p, bool waitFirst, FmReading& out) {
    int attempts = m_timing.attempts;
    if (waitFirst) {
        int port = 0;
        // A port that cannot be read counts as the Fenk port, so the longer first wait applies (70
        // s against 30 s by default).
        const bool fenk = m_node.QueryPort(port) < 0 || port == 0;
        if (!Wait(fenk ? m_timing.fenkFirstWaitMs : m_timing.otherFirstWaitMs)) return m_stop = true, false;
    }
    long raw = 0;
    if (!p.far()) {
        // The near node's read failing unrefused is its silence, not a hop that is down.
        if (m_node.ReadResult(p, false, raw) < 0) return m_noAnswer = !m_node.LastRefused(), false;
        bool lastFailed = false;
        // A failed retry uses up a try but does not end the loop. With the defaults, 20 tries 15 s
        // apart add up to 300 s for one near point.
        while (raw == 0 && attempts > 0) {
            if (!Wait(m_timing.retryWaitMs)) return m_stop = true, false;
            --attempts;
            // Read into its own variable, because a failed read may still write its output and a
            // nonzero leftover in raw would pass for a result.
            long again = 0;
            lastFailed = m_node.ReadResult(p, false, again) < 0;
            if (!lastFailed) raw = again;
        }
        // A node that stopped answering gave no verdict on the result: that is a failure, not
        // "no results".
        if (raw == 0 && lastFailed) return m_noAnswer = true, false;
        // Still 0 after every try: the node gave no result.
        out.noResult = raw == 0;
    } else {
        bool up = false;
        // The near node answers the hop question itself: neither its silence nor its refusal is a hop
        // that is down, and asking it twenty times more only makes the user wait.
        const auto asked = [&] {
            if (m_node.QueryHopUp(p.hop, up) >= 0) return true;
            // Cleared in case the failed query wrote to it. The conditional expression below then
            // picks which of the two flags is set.
            up = false;
            (m_node.LastRefused() ? m_hopNotRead : m_noAnswer) = true;
            return false;
        };
        if (!asked()) return false;
        // The tries of a far point are spent on the hop coming up, not on its result, which is
        // read once afterwards.
        while (!up && attempts > 0) {
            if (!Wait(m_timing.retryWaitMs)) return m_stop = true, false;
            --attempts;
            if (!asked()) return false;
        }
        if (m_cancelled && m_cancelled()) return m_stop = true, false;
        // Also reached when the tries ran out with the hop still down. A failure here sets no
        // flag, so Run reports PointFailed.
        if (m_node.ReadResult(p, false, raw) < 0) return false;
    }
    // A far point leaves noResult false, so its raw 0 shows as N/A rather than "No results
    // available".
    out.first = out.noResult ? kFmNoValue : FmMargin(raw);
    // A failed second read does not fail the point; its reason travels in the reading.
    if (m_protected) ReadSecond(p, out);
    return true;
}

FmOutcome FmMeasurement::Run(const std::vector<FmPoint>& points,
                             const std::function<void(size_t, const FmReading&)>& shown, std::string& nodeError) {
    // Cleared so that flags from an earlier run cannot decide this one's outcome.
    m_stop = m_noAnswer = m_hopNotRead = false;
    if (points.empty()) return FmOutcome::Done;
    long value = 0;
    if (m_node.ReadStart(points.front(), value, nodeError) < 0)
        return m_node.LastRefused()      ? FmOutcome::StartRefused
               : m_node.LastUnanswered() ? FmOutcome::StartUnanswered
                                         : FmOutcome::NotSent;
    // Tested before the general check below, which would report 2 as a plain refusal; 0 lets the
    // run go on.
    if (value == 2) return FmOutcome::Incompatible;
    if (value != 0) return FmOutcome::Refused;
    for (size_t i = 0; i < points.size(); ++i) {
        if (m_cancelled && m_cancelled()) return FmOutcome::Cancelled;
        FmReading reading;
        // The long first wait belongs to the first point, since the start is sent once for the
        // whole chain.
        if (!WaitForResult(points[i], i == 0, reading)) {
            // A read cut short by Cancel is the user's stop, not a node that fell silent.
            if (m_cancelled && m_cancelled()) return FmOutcome::Cancelled;
            // A result the node refused: its reason goes with the failure.
            if (!m_stop && !m_noAnswer && m_node.LastRefused()) nodeError = m_node.LastError();
            return m_stop         ? FmOutcome::Cancelled
                   : m_noAnswer   ? FmOutcome::NoAnswer
                   : m_hopNotRead ? FmOutcome::HopNotRead
                                  : FmOutcome::PointFailed;
        }
        // Handed over before the next point is read, so the caller keeps these readings even if a
        // later point fails or the run is cancelled.
        if (shown) shown(i, reading);
    }
    return FmOutcome::Done;
}

}  // namespace radiohop
