/*
 * Runs the chosen tests in order, or just repeats their clean-up, and reports through the View
 * callbacks. Start and StartCleanUp set the state in Begin and hand the work to a thread through
 * StartWorker, while RunHere does the same run on the caller's thread. The stop calls reach the
 * run through atomic flags, which RunWatch gets by address, and through m_current. m_lock guards
 * the executed list and m_endLock the signal that the worker has ended. The test pointers are not
 * owned, so the tests must outlive the run.
 */
#include "TestRun.h"

#include <algorithm>

#include "NodeClient.h"
#include "WizardCore.h"

namespace medrin {

// Destroying a joinable std::thread ends the program, so the worker is first asked to stop and
// then waited for.
CTestRun::~CTestRun() {
    Stop();
    Join();
}

int CTestRun::EstimateMinutes(const std::vector<CTestCase*>& tests, std::size_t first) {
    int seconds = 0;
    for (std::size_t i = first; i < tests.size(); ++i) {
        if (tests[i]) seconds += tests[i]->GetTestingTime();
    }
    // Whole minutes, rounded down: 150 seconds give 2 and 59 give 0.
    return seconds / 60;
}

bool CTestRun::Begin(std::vector<CTestCase*> tests, View view) {
    if (m_running) return false;
    // m_running falls before the worker has made its last callbacks, so the old thread may still
    // be using m_view and m_tests. Join waits for it before they are replaced.
    Join();
    m_tests = std::move(tests);
    m_view = std::move(view);
    m_running = true;
    // The stop calls leave their flags set, also when nothing runs, so a new run starts by
    // resetting all four.
    m_stopRequested = false;
    m_goOn = true;
    m_cleanupGoOn = true;
    m_cleanupInFull = true;
    m_outcome = Outcome::None;
    m_position = 0;
    m_total = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_executed.clear();
    }
    return true;
}

void CTestRun::StartWorker(void (CTestRun::*work)()) {
    {
        std::lock_guard<std::mutex> g(m_endLock);
        // Cleared before the thread exists; otherwise EndsWithin, called right after Start, could
        // still see the true left by the previous worker.
        m_workerDone = false;
    }
    m_worker = std::thread([this, work] {
        (this->*work)();
        std::lock_guard<std::mutex> g(m_endLock);
        m_workerDone = true;
        m_ended.notify_all();
    });
}

bool CTestRun::Start(std::vector<CTestCase*> tests, View view) {
    if (!Begin(std::move(tests), std::move(view))) return false;
    StartWorker(&CTestRun::RunTests);
    return true;
}

void CTestRun::RunHere(std::vector<CTestCase*> tests, View view) {
    if (Begin(std::move(tests), std::move(view))) RunTests();
}

bool CTestRun::StartCleanUp(std::vector<CTestCase*> tests, View view) {
    if (!Begin(std::move(tests), std::move(view))) return false;
    StartWorker(&CTestRun::CleanUpTests);
    return true;
}

void CTestRun::CleanUpTests() {
    {
        RunWatch watch(&m_goOn, &m_cleanupGoOn, &m_cleanupInFull);
        for (CTestCase* test : m_tests) {
            if (!test) continue;
            test->CleanUpAgain(nullptr);
            std::lock_guard<std::mutex> g(m_lock);
            m_executed.push_back(test);
        }
    }
    m_outcome = Outcome::Completed;
    m_running = false;
    const std::string left = LeftOnNodeText(Executed());
    if (!left.empty() && m_view.failed) m_view.failed(left);
    if (m_view.finished) m_view.finished();
}

void CTestRun::Stop() {
    m_stopRequested = true;
    m_goOn = false;
    // Between two tests m_current is null, so a stop then rests on the two flags set above.
    if (CTestCase* t = m_current.load()) t->RequestCancel();
    if (m_running && m_view.estimate) m_view.estimate(0);
}

void CTestRun::StopForClose() {
    // Cleared before Stop, so that a clean-up set off by the cancel already finds the brief mode.
    m_cleanupInFull = false;
    Stop();
}

void CTestRun::Abandon() {
    m_cleanupGoOn = false;
    Stop();
}

void CTestRun::Join() {
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
}

bool CTestRun::EndsWithin(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lk(m_endLock);
    // The predicate covers a worker that has already ended as well as spurious wake-ups. With no
    // worker ever started m_workerDone is true and the wait ends at once.
    return m_ended.wait_for(lk, limit, [this] { return m_workerDone; });
}

std::vector<CTestCase*> CTestRun::Executed() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_executed;
}

namespace {

// The bar of a run: each test an equal share, filled as the test reports its own progress.
constexpr int kRunBarShare = 1000;

std::string RanText(std::size_t ran, std::size_t all) {
    return std::to_string(ran) + " of " + std::to_string(all) + (all == 1 ? " test ran." : " tests ran.");
}

}  // namespace

std::string CTestRun::LeftOnNodeList(const std::vector<CTestCase*>& tests) {
    std::string text;
    for (const CTestCase* t : tests) {
        if (!t || t->GetLeftOnNode().empty()) continue;
        std::string list;
        for (const std::string& s : t->GetLeftOnNode()) list += "\n- " + s;
        text += (text.empty() ? "" : "\n\n") + t->GetName() + ":" + list;
    }
    return text;
}

std::string CTestRun::LeftOnNodeText(const std::vector<CTestCase*>& tests) {
    const std::string text = LeftOnNodeList(tests);
    if (text.empty()) return {};
    return "The clean-up could not put everything back. These settings may still be on the node:\n\n" + text +
           "\n\nCheck them once the node answers again; forced settings end by themselves when the node's "
           "control timeout expires.";
}

void CTestRun::RunTests() {
    // The buttons and the running flag come back however the run ends.
    // A full bar only for a run that got through; a stopped or cut run shows how far it came.
    struct Finish {
        CTestRun* run;
        ~Finish() {
            run->m_current = nullptr;
            const Outcome outcome = run->m_outcome;
            const std::vector<CTestCase*> executed = run->Executed();
            std::size_t all = 0;
            for (CTestCase* t : run->m_tests) all += t ? 1 : 0;
            if (run->m_view.progress) {
                if (outcome == Outcome::Completed)
                    run->m_view.progress(1, 1, "");
                else
                    run->m_view.progress(
                        run->m_position, run->m_total,
                        std::string(outcome == Outcome::NodeSilent ? "The node does not answer: "
                                                                   : "Stopped by the user: ") +
                            RanText(executed.size(), all));
            }
            if (run->m_view.estimate) run->m_view.estimate(0);
            // Cleared before failed and finished are called, so those callbacks already find
            // IsRunning false.
            run->m_running = false;
            std::string text;
            if (outcome == Outcome::NodeSilent)
                text = std::string(kNodeDoesNotAnswer) +
                       " The tests were stopped; check the connection and run them again.";
            const std::string left = LeftOnNodeText(executed);
            if (!left.empty()) text += (text.empty() ? "" : "\n\n") + left;
            if (!text.empty() && run->m_view.failed) run->m_view.failed(text);
            if (run->m_view.finished) run->m_view.finished();
        }
    } finish{this};
    // finish is declared ahead of watch, so its destructor runs after the watch's, and the closing
    // callbacks come when the watch is no longer in place.
    m_outcome = Outcome::Completed;
    RunWatch watch(&m_goOn, &m_cleanupGoOn, &m_cleanupInFull);
    if (m_view.started) m_view.started();
    m_total = static_cast<int>(m_tests.size()) * kRunBarShare;
    ProgressSink sink;
    sink.context = this;
    sink.function = [](void* ctx, int position, int total, const char* text) {
        auto* self = static_cast<CTestRun*>(ctx);
        // The test's own progress, placed in its share of the run's bar.
        if (total > 0) {
            // For the third test (index 2) at 30 of 60 the bar stands at 2000 + 500 = 2500. A
            // total of 0 changes just the text, and long long keeps the product from overflowing.
            const int within = std::clamp(position, 0, total);
            self->m_position = self->m_testIndex * kRunBarShare +
                               static_cast<int>(static_cast<long long>(within) * kRunBarShare / total);
        }
        if (self->m_view.progress) self->m_view.progress(self->m_position, self->m_total, text ? text : "");
    };
    for (std::size_t i = 0; i < m_tests.size(); ++i) {
        if (m_stopRequested) {
            m_outcome = Outcome::Stopped;
            break;
        }
        CTestCase* test = m_tests[i];
        if (!test) continue;
        m_current = test;
        m_testIndex = static_cast<int>(i);
        m_position = m_testIndex * kRunBarShare;
        if (m_view.estimate) m_view.estimate(EstimateMinutes(m_tests, i));
        if (m_view.row) m_view.row(static_cast<int>(i), "On-going");
        ExecuteGuarded(*test, &sink);
        if (m_view.row) m_view.row(static_cast<int>(i), test->GetStatusText());
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_executed.push_back(test);
        }
        m_position = (m_testIndex + 1) * kRunBarShare;
        m_current = nullptr;
        // Looked at after the test is listed, so the test during which the node fell silent still
        // counts as run and its leftovers reach the notice.
        if (watch.NodeSilent()) {
            m_outcome = Outcome::NodeSilent;
            break;
        }
    }
    // A stop during the last test meets no further check in the loop, so it is applied here.
    // NodeSilent is kept, since just Completed is replaced.
    if (m_stopRequested && m_outcome == Outcome::Completed) m_outcome = Outcome::Stopped;
}

}  // namespace medrin
