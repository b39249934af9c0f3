// The progress page's run of the selected tests, one after the other, on a worker thread.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestCase.h"

namespace medrin {

class CTestRun {
public:
    // Called on the worker thread; a window hands them on to its own thread.
    struct View {
        std::function<void(int row, const std::string& text)> row;
        std::function<void(int minutes)> estimate;
        std::function<void(int position, int total, const std::string& text)> progress;
        std::function<void()> started;   // buttons off, Stop on
        std::function<void()> finished;  // buttons back; the run is over
        // Before finished, when the run ended because the node stopped answering, or a clean-up
        // left settings on the node: the text to show.
        std::function<void(const std::string& text)> failed;
    };

    enum class Outcome { None, Completed, Stopped, NodeSilent };

    CTestRun() = default;
    ~CTestRun();
    CTestRun(const CTestRun&) = delete;
    CTestRun& operator=(const CTestRun&) = delete;

    // Starts a worker for tests; false (nothing happens) while a run is going on.
    bool Start(std::vector<CTestCase*> tests, View view);
    // The same run on the calling thread.
    void RunHere(std::vector<CTestCase*> tests, View view);
    // A worker that runs only the clean-up of tests again; what it still leaves is said through
    // failed, then finished. False while a run is going on.
    bool StartCleanUp(std::vector<CTestCase*> tests, View view);
    // Stop from the window's thread: no further test starts, the current one is asked to cancel and
    // its wait for the node ends at once; its clean-up still runs.
    void Stop();
    // Stop because the window closes: the clean-up still goes out, each command with a brief wait,
    // once; a node that leaves one unanswered gets no more.
    void StopForClose();
    // Stop, and give the clean-up up as well: its wait ends at once and nothing more goes out.
    void Abandon();
    Outcome LastOutcome() const { return m_outcome; }
    bool IsRunning() const { return m_running; }
    // Waits for the worker to end.
    void Join();
    // Waits at most limit for the worker to end; whether it has.
    bool EndsWithin(std::chrono::milliseconds limit);

    std::vector<CTestCase*> Executed() const;

    // The minutes of testing time from index first to the end.
    static int EstimateMinutes(const std::vector<CTestCase*>& tests, std::size_t first);
    // The notice of what these tests changed on the node and could not put back; empty for none.
    static std::string LeftOnNodeText(const std::vector<CTestCase*>& tests);
    // Just the list of that notice: each test's name and what it left; empty for none.
    static std::string LeftOnNodeList(const std::vector<CTestCase*>& tests);

private:
    bool Begin(std::vector<CTestCase*> tests, View view);
    // Runs work on a new worker, which tells its end to EndsWithin.
    void StartWorker(void (CTestRun::*work)());
    void RunTests();
    void CleanUpTests();

    std::vector<CTestCase*> m_tests;
    View m_view;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_goOn{true};         // cleared by Stop: cuts the waits of the tests
    std::atomic<bool> m_cleanupGoOn{true};    // cleared by Abandon: cuts the clean-up too
    std::atomic<bool> m_cleanupInFull{true};  // cleared by StopForClose: the clean-up is brief
    std::atomic<Outcome> m_outcome{Outcome::None};
    std::atomic<int> m_position{0}, m_total{0};  // the run's bar as the last test left it
    std::atomic<int> m_testIndex{0};
    std::atomic<CTestCase*> m_current{nullptr};
    mutable std::mutex m_lock;
    std::vector<CTestCase*> m_executed;
    std::thread m_worker;
    std::mutex m_endLock;
    std::condition_variable m_ended;
    bool m_workerDone = true;
};

}  // namespace medrin
