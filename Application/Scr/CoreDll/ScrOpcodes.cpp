// What the engine does for each opcode apart from node commands and answers.
#include <cmath>
#include <cstdio>

#include "ScrScriptEngine.h"
#include "base/Clock.h"

// This and the two pushes below turn a refused push into run-time error 1, so callers need not
// test for it.
void CScrScriptEngine::PushLong(ScrLong v) {
    if (!m_stack.PushLong(v)) RunTimeError(1, -1);
}

void CScrScriptEngine::PushFloat(float v) {
    if (!m_stack.PushFloat(v)) RunTimeError(1, -1);
}

void CScrScriptEngine::PushString(std::string v) {
    if (!m_stack.PushString(std::move(v))) RunTimeError(1, -1);
}

// Leaves m_pending as it is, so a later post without new text logs the same text again.
void CScrScriptEngine::OpPostLog() {
    if (!m_pending.empty()) PostLogLine(m_pending, 0);
}

// An index the program does not know leaves the earlier m_pending in place.
void CScrScriptEngine::OpLogText(int index) {
    std::string text;
    if (m_program && m_program->GetLogText(index, text)) m_pending = std::move(text);
}

// Compares the two top values and pushes 1 or 0 for the conditional jump that follows. The parser
// emits the answer's value first and the constant second, so the constant is on top and is the
// right side. Op is 1 for less, 2 for greater, 3 for equal and 4 for not equal, as RelExperssion
// numbers them.
void CScrScriptEngine::OpCompare(int op) {
    bool result = false;
    // The type of the constant on top selects the kind of comparison.
    if (m_stack.IsString()) {
        std::string right;
        std::string left;
        m_stack.PopString(right);
        if (!m_stack.PopString(left)) return;
        // Strings compare character by character, so "10" is less than "9".
        const int c = left.compare(right);
        switch (op) {
            case 1:
                result = c < 0;
                break;
            case 2:
                result = c > 0;
                break;
            case 3:
                result = c == 0;
                break;
            case 4:
                result = c != 0;
                break;
            default:
                break;
        }
    } else {
        float right = 0.0f;
        float left = 0.0f;
        if (!m_stack.PopFloat(right)) return;
        if (!m_stack.PopFloat(left)) return;
        // Single precision on purpose: the language compares its numbers as floats.
        switch (op) {
            case 1:
                result = left < right;
                break;
            case 2:
                result = left > right;
                break;
            case 3:
                result = left == right;
                break;
            case 4:
                result = !(left == right);
                break;
            default:
                break;
        }
    }
    PushLong(result ? 1 : 0);
}

// Logs the top value and takes it off the stack; an empty stack raises error 20.
void CScrScriptEngine::OpLogValue() {
    // Looks without popping, because both the type and the secret mark are needed before the value
    // goes.
    const CScrStackData* top = m_stack.Top();
    if (!top) {
        RunTimeError(20, -1);
        return;
    }
    char buffer[kLogValueMax + 1];
    std::string text;
    switch (top->type) {
        case CScrStackData::Float:
            std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(top->fValue));
            text = buffer;
            break;
        case CScrStackData::Long:
            std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(top->lValue));
            text = buffer;
            break;
        default:
            text = top->sValue.substr(0, kLogValueMax);  // a log value line holds 255 characters
            break;
    }
    // A value made from a secret the node gave is masked, as the command's own answer is.
    if (top->secret) text = "****";
    // The text was copied out above, since top points into the stack and must not be used after
    // this pop.
    std::string dummy;
    m_stack.PopString(dummy);
    PostLogLine(text, 0);
}

// Takes one number off the stack and jumps if its being zero matches whenZero. With whenZero
// false, the 1 from a comparison that holds makes the jump. A string or an empty stack raises
// error 20.
void CScrScriptEngine::OpJump(int target, bool whenZero) {
    if (!m_stack.IsLong() && !m_stack.IsFloat()) {
        RunTimeError(20, -1);
        return;
    }
    bool zero;
    if (m_stack.IsFloat()) {
        float f = 0.0f;
        m_stack.PopFloat(f);
        zero = f == 0.0f;
    } else {
        ScrLong l = 0;
        m_stack.PopLong(l);
        zero = l == 0;
    }
    if (zero == whenZero) {
        // The jump only sets the next opcode index; without it m_next keeps its value and the run
        // goes on in order.
        m_next = target;
        SleepJump();
    }
}

void CScrScriptEngine::OpWait() {
    ScrLong seconds = 0;
    if (!m_stack.PopLong(seconds)) return;
    // 64-bit milliseconds: long waits neither overflow nor turn negative.
    const std::int64_t length = static_cast<std::int64_t>(seconds) * 1000;
    base::Clock& clock = base::clock();
    const base::TimePoint start = clock.now();
    // Every wait takes at least one 10 ms tick; a stop or a halt ends it at once, and so does a pause
    // while nothing of this line went to the node (the line can start again unchanged).
    const base::TimePoint deadline = start + base::Millis(std::max<std::int64_t>(length, 10));
    // The condition is tested under m_mutex, with the same lock the wait on m_cv uses.
    std::unique_lock<std::mutex> lk(m_mutex);
    const bool ended = clock.waitUntil(
        lk, m_cv, deadline, [this] { return m_stop.load() || m_terminate.load() || WaitCutByPause(); });
    // A stop or halt also ends the wait early, so the pause is asked about once more. A wait that
    // ran its full time leaves the flag false.
    m_waitCut = ended && WaitCutByPause();
}

// Pushes 1 or 0 for a status keyword, numbered from 5 in the order of the parser's tokens. Code 9
// is the wide one: it holds for a failed send as well as for a busy node.
void CScrScriptEngine::OpStatus(int code) {
    switch (code) {
        case 5:
            PushLong(m_status == kScrStatusDone);
            break;
        case 6:
            PushLong(m_status == kScrStatusIllegal);
            break;
        case 7:
            PushLong(m_status == kScrStatusRights);
            break;
        case 8:
            PushLong(m_status == kScrStatusFunctional);
            break;
        case 9:
            PushLong(NotCarriedOut());
            break;
        default:
            break;
    }
}

// Gives 0 when no timer runs, and also if the clock now reads earlier than at the start, so a
// reading is never negative.
std::int64_t CScrScriptEngine::TimerReading() const {
    if (!m_timerStart) return 0;
    const std::int64_t now = base::nowMs();
    return now >= *m_timerStart ? now - *m_timerStart : 0;
}

void CScrScriptEngine::OpTimer(int code) {
    // Starting a timer that already runs begins again from zero.
    if (code == 14) {
        m_timerStart = base::nowMs();
    } else if (code == 15) {
        // The reading must be stored before the reset, after which TimerReading gives 0.
        // OpLogTimer can then still show the stored time.
        m_timerValue = TimerReading();
        m_timerStart.reset();
    }
}

void CScrScriptEngine::OpGetTimer() {
    m_timerValue = TimerReading();
    // The script's value stops at INT32_MAX milliseconds, about 24.8 days; m_timerValue keeps the
    // full reading.
    PushLong(static_cast<ScrLong>(std::min<std::int64_t>(m_timerValue, INT32_MAX)));
}

// Shows the last stored reading and does not look at the clock. 3725042 ms gives "1 hour(s) 2
// min(s) 5.042 sec(s)"; hours and minutes are left out when they are 0, seconds never.
void CScrScriptEngine::OpLogTimer() {
    const std::int64_t v = m_timerValue;
    const std::int64_t hours = v / 3600000;
    const std::int64_t minutes = (v % 3600000) / 60000;
    const std::int64_t seconds = (v % 60000) / 1000;
    const std::int64_t millis = v % 1000;
    char buffer[64];
    std::string text = "//Timer value = ";
    if (hours != 0) {
        std::snprintf(buffer, sizeof buffer, "%lld hour(s) ", static_cast<long long>(hours));
        text += buffer;
    }
    if (minutes != 0) {
        std::snprintf(buffer, sizeof buffer, "%lld min(s) ", static_cast<long long>(minutes));
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%lld.%03lld sec(s)", static_cast<long long>(seconds),
                  static_cast<long long>(millis));
    text += buffer;
    PostLogLine(text, 0);
}
