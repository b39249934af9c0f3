/*
 * Runs a compiled script one opcode at a time on a thread that sleeps between runs and lives until
 * Halt. The host sets a program, places the position with one of the Goto calls, then calls Run or
 * Step; Start prepares the run and wakes ThreadProc, whose loops call ExecuteStep until the script
 * ends, stops or, in a step, changes line. Stop, pause and halt are only flags that the engine
 * thread looks at between opcodes and in its waits. A finished run is posted as a notice, while
 * each log record blocks the script until the host calls LogProcessed.
 */
#include "ScrScriptEngine.h"

#include <algorithm>
#include <unordered_set>

#include "ScrScripter.h"
#include "base/Clock.h"
#include "ovra/OvraCore.h"

CScrScriptEngine::CScrScriptEngine() : m_answer(kAnswerSize, 0) {
    ClearProgram();
    // Started last, once the state the thread reads has been set.
    m_thread = std::thread([this] { ThreadProc(); });
}

CScrScriptEngine::~CScrScriptEngine() {
    Halt();
}

void CScrScriptEngine::SetCommandTarget(std::shared_ptr<base::MessageTarget> target, base::MessageId id) {
    std::lock_guard<std::mutex> g(m_targetMutex);
    m_cmdTarget = std::move(target);
    m_cmdMsg = id;
}

void CScrScriptEngine::SetLogTarget(std::shared_ptr<base::MessageTarget> target, base::MessageId id) {
    std::lock_guard<std::mutex> g(m_targetMutex);
    m_logTarget = std::move(target);
    m_logMsg = id;
}

void CScrScriptEngine::LogProcessed() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Set under the mutex, so the wake-up cannot fall between PostRecord's test of the flag
        // and its sleep.
        m_logAck = true;
    }
    m_cv.notify_all();
}

// Puts the script state back to its start values and leaves no position (index -1), so Start
// refuses until a Goto call succeeds. The program, the step budget and the halted state are kept.
void CScrScriptEngine::Reset() {
    m_status = kScrStatusFunctional;
    m_exit = 0;
    m_abort = 0;
    m_notify = 1;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_logAck = false;
        m_go = false;
    }
    m_running = 0;
    m_stop = 0;
    m_pause = 0;
    m_timerStart.reset();
    m_timerValue = 0;
    m_pending.clear();
    m_answerLength = 0;
    m_current = nullptr;
    m_unit = 0;
    m_index = -1;
    m_errorChecking = true;
    m_stack.Clear();
}

void CScrScriptEngine::SetProgram(CScrPrgModule* program) {
    ClearProgram();
    m_program = program;
}

void CScrScriptEngine::ClearProgram() {
    m_program = nullptr;
    Reset();
}

bool CScrScriptEngine::GotoFirstOpCode(int& line) {
    Reset();
    if (!m_program) return false;
    m_current = m_program->GetOpCode(0);
    if (!m_current) return false;
    m_index = 0;
    line = m_current->GetLine();
    m_curLine = line;
    return true;
}

// Unlike GotoFirstOpCode this does not reset, so stack, timer and pending text carry over to the
// new position. When the line has no opcode, the old position stays.
bool CScrScriptEngine::GotoFirstOpCodeAtLine(int line) {
    if (!m_program) return false;
    const int i = m_program->FindFirstOpCodeAtLine(line);
    if (i < 0) return false;
    m_index = i;
    m_current = m_program->GetOpCode(i);
    m_curLine = line;
    return true;
}

bool CScrScriptEngine::Run(int& line, int notify) {
    return Start(line, 1, notify);
}

bool CScrScriptEngine::Step(int& line) {
    return Start(line, 0, m_notify);
}

bool CScrScriptEngine::Start(int line, int runFlag, int notify) {
    // The engine thread owns the position while a run goes on: look at it only when none does.
    if (m_running) return !m_halted;
    if (m_index < 0 || !m_program || m_halted) return false;
    // A valid index without an opcode means the program has run past its end: the call succeeds,
    // but nothing runs and no notice follows.
    if (!m_current) return true;
    m_notify = notify;
    m_runFlag = runFlag;
    m_curLine = line;
    m_exit = 0;
    m_abort = 0;
    m_goOn = true;
    m_pause = 0;
    m_lineSent = false;
    m_waitCut = false;
    // The program may have been compiled anew since the last start.
    const int count = m_program->GetOpCodeCount();
    m_lineStart.assign(static_cast<std::size_t>(count), false);
    std::unordered_set<int> seen;
    for (int i = 0; i < count; ++i) {
        const CScrOpCode* op = m_program->GetOpCode(i);
        if (op && seen.insert(op->GetLine()).second) m_lineStart[static_cast<std::size_t>(i)] = true;
    }
    // Set before the wake-up: set afterwards, it could overwrite the 0 of a run that had already
    // finished.
    m_running = 1;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_go = true;
    }
    m_cv.notify_all();
    return true;
}

void CScrScriptEngine::RequestStop() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stop = 1;
        m_goOn = false;
    }
    m_cv.notify_all();
}

// m_goOn stays true here, so a pause does not cancel a node command that is waiting for its
// answer.
void CScrScriptEngine::RequestPause() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_pause = 1;
    }
    m_cv.notify_all();
}

// Final, since Start refuses once m_halted is set. It joins the engine thread and so must not be
// called from it; a second call finds nothing to join.
void CScrScriptEngine::Halt() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_terminate = 1;
        m_stop = 1;
        m_goOn = false;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
    m_halted = true;
    m_running = 0;
}

void CScrScriptEngine::ThreadProc() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lk(m_mutex);
            m_cv.wait(lk, [this] { return m_go || m_terminate; });
        }
        if (m_terminate) return;
        m_running = 1;
        const int mode = m_runFlag;
        m_executed = 0;
        int result = 0;
        {
            // Stop and halt end a wait for the node's answer at once, not after the link's time-out.
            ovra::CancelScope cancel(&m_goOn);
            result = mode == 1 ? RunLoop() : StepLoop();
        }
        m_pause = 0;
        // Once halting has begun no notice is sent: the host may be waiting for this thread.
        const bool terminating = m_terminate.load() != 0;
        if (m_notify && !terminating) {
            // A script that reached its exit opcode counts as ended, even if a stop came at the
            // same time and made the loop return -1.
            if (!m_abort && m_exit) result = 0;
            m_notice.mode = mode;
            m_notice.result = result;
            m_notice.line = m_curLine;
        }
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_go = false;
        }
        // Cleared before the notice goes out, so the receiver can start the next run at once;
        // while it is set, Start returns without starting anything.
        m_running = 0;
        m_cv.notify_all();
        if (terminating) return;
        if (m_notify) {
            std::shared_ptr<base::MessageTarget> target;
            base::MessageId id;
            {
                std::lock_guard<std::mutex> g(m_targetMutex);
                target = m_cmdTarget;
                id = m_cmdMsg;
            }
            // The notice is passed by address and belongs to the engine, so the next run that
            // notifies overwrites it.
            if (target) target->post(id, 0, reinterpret_cast<std::intptr_t>(&m_notice));
        }
    }
}

int CScrScriptEngine::RunLoop() {
    try {
        while (ExecuteStep() == 1) {
        }
    } catch (const std::bad_alloc&) {
        RunTimeError(1, -1);
    }
    if (m_owner) m_owner->SetActSourceLine(m_curLine);
    if (m_stop) {
        const int r = m_abort ? -2 : -1;
        // The stop is used up here; left set, it would end the next run after its first opcode.
        m_stop = 0;
        return r;
    }
    return 0;
}

int CScrScriptEngine::StepLoop() {
    const int startLine = m_curLine;
    int more = 0;
    try {
        while ((more = ExecuteStep()) == 1 && m_curLine == startLine) {
        }
    } catch (const std::bad_alloc&) {
        RunTimeError(1, -1);
        more = 0;
    }
    if (m_owner) m_owner->SetActSourceLine(m_curLine);
    if (m_stop) {
        const int r = m_abort ? -2 : -1;
        m_stop = 0;
        return r;
    }
    return more == 1 ? 1 : 0;
}

void CScrScriptEngine::raiseStop() {
    m_stop = 1;
}

// A pause ends the run as a stop does, with result -1; what differs is that the position is
// already at the start of a line.
int CScrScriptEngine::PauseHere() {
    m_pause = 0;
    m_stop = 1;
    return 0;
}

int CScrScriptEngine::ExecuteStep() {
    if (m_index < 0 || !m_program) return 0;
    m_next = std::max(m_index, 0) + 1;
    // The index may equal the opcode count: with 3 opcodes, finishing index 2 moves to 3, where
    // GetOpCode gives null and the run ends past the last opcode.
    bool more = m_next <= m_program->GetOpCodeCount();
    m_jumpMark = false;
    m_waitCut = false;
    if (ExecuteOpCode() == 0) more = false;
    // A jump already taken is completed even when a stop arrived during it, so the position moves
    // to the target.
    if (m_jumpMark) more = true;
    const long long budget = m_budget.load();
    // With a budget of 100 the stop is raised after the 100th opcode; ThreadProc restarts the
    // count for each run or step.
    if (budget > 0 && ++m_executed >= budget) raiseStop();
    if (m_exit || m_abort) m_waitCut = false;
    if (m_waitCut) {
        // Nothing of this line reached the node: the pause lands at its start, and so does a stop
        // that came after the pause cut the wait (the line did not end, the next one never began).
        const int first = m_program->FindFirstOpCodeAtLine(m_curLine);
        if (first >= 0) {
            m_index = first;
            m_current = m_program->GetOpCode(first);
            if (m_stop) return 0;
            return PauseHere();
        }
    }
    if (more) {
        m_index = m_next;
        m_current = m_program->GetOpCode(m_index);
        if (!m_current) return 0;
        m_curLine = m_current->GetLine();
        // Only the first opcode of a line opens a new pass. A jump into the middle of a line keeps
        // m_lineSent and does not let a pause take effect there.
        if (m_index < static_cast<int>(m_lineStart.size()) && m_lineStart[static_cast<std::size_t>(m_index)]) {
            m_lineSent = false;
            if (m_pause && !(m_stop || m_exit || m_abort)) return PauseHere();
        }
    }
    if (m_stop || m_exit || m_abort) return 0;
    return more ? 1 : 0;
}

void CScrScriptEngine::SleepJump() {
    // Loops in scripts pace themselves: every jump taken costs 10 ms.
    base::sleepMs(10);
}

// Returns 0 to end the run. Jumps do not move the position themselves: they set m_next and
// m_jumpMark, and ExecuteStep does the move.
int CScrScriptEngine::ExecuteOpCode() {
    if (!m_current) return 1;
    const CScrOpCode& op = *m_current;
    const int n = op.GetOpCode();
    if (n < 0 || n > SCR_OP_LAST) return 0;
    switch (n) {
        case SCR_OP_LABEL:
            return 1;
        case SCR_OP_EXIT:
            m_exit = 1;
            return 0;
        case SCR_OP_GOTO:
            m_next = op.GetInt();
            m_jumpMark = true;
            SleepJump();
            break;
        case SCR_OP_MENUCMD:
        case SCR_OP_KCMD:
            // Set before sending, so that a pause can no longer cut a wait on this line and rewind
            // it, which would send the command twice.
            m_lineSent = true;
            if (!SendMenuCommand(op.GetInt(), n == SCR_OP_KCMD) && m_errorChecking) {
                m_stop = 1;
                // m_abort makes the result -2; with m_exit alone ThreadProc would report a normal
                // end. With error checking off, the script goes on after the failure.
                m_abort = 1;
                m_exit = 1;
            }
            break;
        case SCR_OP_DATALINKCMD:
            m_lineSent = true;
            if (!SendDatalinkCommand(op.GetInt()) && m_errorChecking) {
                m_stop = 1;
                m_abort = 1;
                m_exit = 1;
            }
            break;
        default:
            Execute(op);
            break;
    }
    return m_stop ? 0 : 1;
}

void CScrScriptEngine::Execute(const CScrOpCode& op) {
    switch (op.GetOpCode()) {
        case SCR_OP_CMDREPORT:
            CommandReport(false);
            break;
        case SCR_OP_HEXREPORT:
            CommandReport(true);
            break;
        case SCR_OP_GETBUFFER:
            AnswerToPendingText();
            break;
        case SCR_OP_POSTLOG:
            OpPostLog();
            break;
        case SCR_OP_LOGTEXT:
            OpLogText(op.GetInt());
            break;
        case SCR_OP_PUSHFLOAT:
            PushFloat(op.GetFloat());
            break;
        case SCR_OP_PUSHLONG:
            PushLong(op.GetLong());
            break;
        case SCR_OP_GETTIMER:
            OpGetTimer();
            break;
        case SCR_OP_PUSHSTRING:
            PushString(op.GetString());
            break;
        case SCR_OP_COMPARE:
            OpCompare(op.GetInt());
            break;
        case SCR_OP_LOGVALUE:
            OpLogValue();
            break;
        case SCR_OP_JUMPZERO:
            OpJump(op.GetInt(), true);
            break;
        case SCR_OP_JUMPNOTZERO:
            OpJump(op.GetInt(), false);
            break;
        case SCR_OP_WAIT:
            OpWait();
            break;
        case SCR_OP_STATUS:
            OpStatus(op.GetInt());
            break;
        case SCR_OP_CONVERT:
            ConvertAnswer(op.GetInt());
            break;
        case SCR_OP_TIMER:
            OpTimer(op.GetInt());
            break;
        case SCR_OP_LOGTIMER:
            OpLogTimer();
            break;
        case SCR_OP_SETFE:
            m_unit = op.GetLong();
            break;
        case SCR_OP_PUSHFE:
            PushLong(m_unit);
            break;
        case SCR_OP_ERRORCHECKING:
            // Other operands leave the switch as it is.
            if (op.GetInt() == 16) m_errorChecking = true;
            if (op.GetInt() == 17) m_errorChecking = false;
            break;
        default:
            break;
    }
}

int CScrScriptEngine::PostLogLine(const std::string& text, int kind) {
    ScrLogRecord record;
    record.text = text.c_str();
    record.kind = kind;
    return PostRecord(record);
}

bool CScrScriptEngine::AskSecret(const std::string& maskedCommand, std::string& value) {
    ScrLogRecord record;
    record.type = kScrRecordSecret;
    record.text = maskedCommand.c_str();
    record.secret = &value;
    // given tells an empty value from a refusal. The last test is needed because halting also ends
    // the wait, without an answer.
    return PostRecord(record) != 0 && record.given && !m_terminate;
}

// There is one acknowledge flag for all records, so only one may be outstanding at a time.
int CScrScriptEngine::PostRecord(ScrLogRecord& record) {
    if (m_terminate) return 0;
    std::shared_ptr<base::MessageTarget> target;
    base::MessageId id;
    {
        std::lock_guard<std::mutex> g(m_targetMutex);
        target = m_logTarget;
        id = m_logMsg;
    }
    if (!target) return 0;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Must come before the post: a host that answers quickly would otherwise have its
        // acknowledgement wiped, and the wait below would not end.
        m_logAck = false;
    }
    if (!target->post(id, 0, reinterpret_cast<std::intptr_t>(&record))) return 0;  // the window is gone
    // The record lives on this stack: wait until the host has taken it, or until halting.
    std::unique_lock<std::mutex> lk(m_mutex);
    // m_terminate has to end this wait, since a host blocked in Halt's join cannot acknowledge the
    // record.
    m_cv.wait(lk, [this] { return m_logAck || m_terminate; });
    return 1;
}

void CScrScriptEngine::RunTimeError(int n, int line) {
    RunTimeError(n, std::string(), line);
}

void CScrScriptEngine::RunTimeError(int n, const std::string& text, int line) {
    // Error 16 is the one that does not end the script while error checking is off; it is still
    // logged. The flags are set before the owner is looked at, so an error ends the run even when
    // no message can be made.
    if (!(n == 16 && !m_errorChecking)) {
        m_stop = 1;
        m_abort = 1;
        m_exit = 1;
    }
    if (!m_owner) return;
    // A negative line stands for the line being executed.
    if (line < 0) line = m_curLine;
    const std::string message =
        text.empty() ? m_owner->MakeRTErrorString(n, line) : m_owner->MakeRTErrorString(n, text, line);
    PostLogLine("//" + message, 0);
}
