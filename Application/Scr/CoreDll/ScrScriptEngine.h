// Runs a compiled script on a thread of its own; reports by posted notices and log lines.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScrPrgModule.h"
#include "ScrStack.h"
#include "base/MessageTarget.h"

class COvraCore;
class COvraFenkCSError;
class CScrScripter;

// lParam of the completion notice.
struct ScrNotifyRecord {
    int mode = 0;    // 1 run, 0 step
    int result = 0;  // 1 next line, 0 ended, -1 stopped, -2 error
    int line = -1;
};

// lParam of a log line (type 0), or of a request for a secret (type 1): text names the command with
// its secret masked, and the host puts the value the user gave into *secret (left empty when none).
constexpr int kScrRecordLog = 0;
constexpr int kScrRecordSecret = 1;
struct ScrLogRecord {
    int type = kScrRecordLog;
    int reserved = 0;
    const char* text = nullptr;
    int kind = 0;
    std::string* secret = nullptr;
    bool given = false;  // type 1: the host gave a value (it may be empty)
};

// Statuses a node command leaves for the script to test.
constexpr std::int32_t kScrStatusDone = 0x3012401;
constexpr std::int32_t kScrStatusIllegal = 0x3012402;
constexpr std::int32_t kScrStatusRights = 0x3012403;
constexpr std::int32_t kScrStatusFunctional = 0x3012404;
constexpr std::int32_t kScrStatusUnknown = static_cast<std::int32_t>(0x83012405u);

class CScrScriptEngine {
public:
    static constexpr int kAnswerSize = 4096;
    static constexpr int kTokenSize = 4095;
    static constexpr std::size_t kLogValueMax = 255;

    CScrScriptEngine();
    // Ends the thread when the owner has not halted it (no thread outlives its engine).
    ~CScrScriptEngine();
    CScrScriptEngine(const CScrScriptEngine&) = delete;
    CScrScriptEngine& operator=(const CScrScriptEngine&) = delete;

    void SetOwner(CScrScripter* owner) { m_owner = owner; }
    void SetCommandTarget(std::shared_ptr<base::MessageTarget> target, base::MessageId id);
    void SetLogTarget(std::shared_ptr<base::MessageTarget> target, base::MessageId id);
    void LogProcessed();
    void SetConnection(COvraCore* link) { m_link.store(link); }

    void Reset();
    void SetProgram(CScrPrgModule* program);
    void ClearProgram();
    bool GotoFirstOpCode(int& line);
    bool GotoFirstOpCodeAtLine(int line);
    bool Run(int& line, int notify);
    bool Step(int& line);
    void RequestStop();
    // Ends the run where a line is about to start, so a run resumed at that line repeats nothing
    // the node got; a wait is cut at once while nothing of its line went to the node.
    void RequestPause();
    void Halt();
    bool IsHalted() const { return m_halted.load(); }
    bool IsRunning() const { return m_running.load() != 0; }
    // Ends every run or step after this many opcodes (0: no bound); a bounded run ends as stopped.
    void SetStepBudget(long long opcodes) { m_budget.store(opcodes); }

    int PostLogLine(const std::string& text, int kind);
    // Asks the host for the secret of a command written with "!" in its place; false when none was
    // given (the host declined, or the engine is halting).
    bool AskSecret(const std::string& maskedCommand, std::string& value);
    void RunTimeError(int n, int line);
    void RunTimeError(int n, const std::string& text, int line);

    const ScrNotifyRecord& LastNotice() const { return m_notice; }

private:
    // Posts a record to the host and waits until it has taken it, or until halting; 0 when not posted.
    int PostRecord(ScrLogRecord& record);
    // Run (runFlag 1) or Step (0) from line; shared checks and the wake-up of the engine thread.
    bool Start(int line, int runFlag, int notify);
    void ThreadProc();
    int RunLoop();
    int StepLoop();
    int ExecuteStep();
    int ExecuteOpCode();
    void Execute(const CScrOpCode& op);
    bool StopSeen() const { return m_stop.load() || m_terminate.load(); }
    void SleepJump();
    void raiseStop();
    // The run ends here as stopped, for the pause asked; 0 for ExecuteStep.
    int PauseHere();
    bool WaitCutByPause() const { return m_pause.load() && !m_lineSent; }

    // Opcode handlers (ScrOpcodes.cpp).
    void OpLogText(int index);
    void OpCompare(int op);
    void OpLogValue();
    void OpJump(int target, bool whenZero);
    void OpWait();
    void OpStatus(int code);
    void OpTimer(int code);
    void OpLogTimer();
    void OpGetTimer();
    void OpPostLog();
    void PushLong(ScrLong v);
    void PushFloat(float v);
    void PushString(std::string v);
    std::int64_t TimerReading() const;

    // Node commands and answers (ScrNodeCommands.cpp).
    bool SendMenuCommand(int textIndex, bool kCommand);
    bool SendDatalinkCommand(int listIndex);
    void DropDoneMark();
    // After a node command: true when a stop cut the wait for its answer (then said in the log).
    bool CommandStopped(const std::string& command);
    // The last command got no usable answer, and its run-time error naming why.
    bool SendFailed() const;
    void SendFailure(const COvraFenkCSError& error);
    // No usable answer, or the node answered busy: the command was not carried out.
    bool NotCarriedOut() const;
    void CommandReport(bool hex);
    void AnswerToPendingText();
    std::string HexDump() const;
    void ConvertAnswer(int code);
    template <class Push>
    void PushSecretOrPlain(Push push);

    // Thread hand-over: every flag the host writes is atomic; waits are on m_cv.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_go = false;
    bool m_logAck = false;
    std::atomic<int> m_running{0};
    std::atomic<int> m_terminate{0};
    std::atomic<int> m_stop{0};
    std::atomic<int> m_pause{0};
    // False once a stop or halt is asked: ends the wait for a node's answer (ovra::CancelScope).
    std::atomic<bool> m_goOn{true};
    std::atomic<int> m_exit{0};
    std::atomic<int> m_abort{0};
    std::atomic<int> m_notify{1};
    std::atomic<bool> m_halted{false};
    std::atomic<long long> m_budget{0};
    long long m_executed = 0;

    std::shared_ptr<base::MessageTarget> m_cmdTarget;
    std::shared_ptr<base::MessageTarget> m_logTarget;
    base::MessageId m_cmdMsg = 0;
    base::MessageId m_logMsg = 0;
    std::mutex m_targetMutex;

    int m_next = 0;
    bool m_jumpMark = false;
    // A node command went out in this pass of the current line; a wait the pause cut.
    bool m_lineSent = false;
    bool m_waitCut = false;
    // Per opcode: the first of its line (where a resume starts).
    std::vector<bool> m_lineStart;
    int m_curLine = -1;
    int m_runFlag = 0;
    CScrScripter* m_owner = nullptr;
    std::atomic<COvraCore*> m_link{nullptr};
    CScrPrgModule* m_program = nullptr;
    CScrADS m_stack;
    std::string m_pending;
    bool m_secretAnswer = false;  // the last command read a secret: its answer is not logged
    ScrLong m_unit = 0;
    std::vector<std::uint8_t> m_answer;
    int m_answerLength = 0;
    std::int32_t m_status = kScrStatusFunctional;
    std::optional<std::int64_t> m_timerStart;  // none: the timer is not running
    std::int64_t m_timerValue = 0;
    bool m_errorChecking = true;
    int m_index = -1;
    CScrOpCode* m_current = nullptr;
    ScrNotifyRecord m_notice;  // one per engine: engines never share their notices
    std::thread m_thread;
};
