#include "TestRun.h"

#include "NodeClient.h"
#include "WizardCore.h"

namespace medrin {

CTestRun::~CTestRun() {
    Stop();
    Join();
}

int CTestRun::EstimateMinutes(const std::vector<CTestCase*>& tests, std::size_t first) {
    int seconds = 0;
    for (std::size_t i = first; i < tests.size(); ++i) {
        if (tests[i]) seconds += tests[i]->GetTestingTime();
    }
    return seconds / 60;
}

bool CTestRun::Start(std::vector<CTestCase*> tests, View view) {
    if (m_running) return false;
    Join();
    m_tests = std::move(tests);
    m_view = std::move(view);
    m_running = true;
    m_stopRequested = false;
    m_goOn = true;
    m_cleanupGoOn = true;
    m_outcome = Outcome::None;
    m_position = 0;
    m_total = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_executed.clear();
    }
    m_worker = std::thread([this] { RunTests(); });
    return true;
}

void CTestRun::RunHere(std::vector<CTestCase*> tests, View view) {
    if (m_running) return;
    m_tests = std::move(tests);
    m_view = std::move(view);
    m_running = true;
    m_stopRequested = false;
    m_goOn = true;
    m_cleanupGoOn = true;
    m_outcome = Outcome::None;
    m_position = 0;
    m_total = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_executed.clear();
    }
    RunTests();
}

void CTestRun::Stop() {
    m_stopRequested = true;
    m_goOn = false;
    if (CTestCase* t = m_current.load()) t->RequestCancel();
    if (m_running && m_view.estimate) m_view.estimate(0);
}

void CTestRun::Abandon() {
    m_cleanupGoOn = false;
    Stop();
}

void CTestRun::Join() {
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
}

std::vector<CTestCase*> CTestRun::Executed() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_executed;
}

void CTestRun::RunTests() {
    // The buttons and the running flag come back however the run ends.
    // A full bar only for a run that got through; a stopped or cut run keeps the bar where it was.
    struct Finish {
        CTestRun* run;
        ~Finish() {
            run->m_current = nullptr;
            const Outcome outcome = run->m_outcome;
            if (run->m_view.progress) {
                if (outcome == Outcome::Completed)
                    run->m_view.progress(1, 1, "");
                else
                    run->m_view.progress(
                        run->m_position, run->m_total,
                        outcome == Outcome::NodeSilent ? kNodeDoesNotAnswer : "Stopped by the user.");
            }
            if (run->m_view.estimate) run->m_view.estimate(0);
            run->m_running = false;
            if (outcome == Outcome::NodeSilent && run->m_view.failed)
                run->m_view.failed(std::string(kNodeDoesNotAnswer) +
                                   " The tests were stopped; check the connection and run them again.");
            if (run->m_view.finished) run->m_view.finished();
        }
    } finish{this};
    m_outcome = Outcome::Completed;
    RunWatch watch(&m_goOn, &m_cleanupGoOn);
    if (m_view.started) m_view.started();
    ProgressSink sink;
    sink.context = this;
    sink.function = [](void* ctx, int position, int total, const char* text) {
        auto* self = static_cast<CTestRun*>(ctx);
        if (total > 0) {
            self->m_position = position;
            self->m_total = total;
        }
        if (self->m_view.progress) self->m_view.progress(position, total, text ? text : "");
    };
    for (std::size_t i = 0; i < m_tests.size(); ++i) {
        if (m_stopRequested) {
            m_outcome = Outcome::Stopped;
            break;
        }
        CTestCase* test = m_tests[i];
        if (!test) continue;
        m_current = test;
        if (m_view.estimate) m_view.estimate(EstimateMinutes(m_tests, i));
        if (m_view.row) m_view.row(static_cast<int>(i), "On-going");
        ExecuteGuarded(*test, &sink);
        if (m_view.row) m_view.row(static_cast<int>(i), test->GetStatusText());
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_executed.push_back(test);
        }
        m_current = nullptr;
        if (watch.NodeSilent()) {
            m_outcome = Outcome::NodeSilent;
            break;
        }
    }
    if (m_stopRequested && m_outcome == Outcome::Completed) m_outcome = Outcome::Stopped;
}

}  // namespace medrin
