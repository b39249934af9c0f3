// Compile speed of a 10 000-line script and engine speed over a 1 000 000-opcode loop.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "ScrScripter.h"
#include "base/FakeClock.h"

namespace {

// Stands in for the program's message window: log messages are acknowledged on the spot, and a
// message with any other id counts as the end of a run. The mutex guards m_done alone, so post()
// can come from a different thread than arm() and wait().
class Host : public base::MessageTarget {
public:
    explicit Host(CScrScripter& s) : m_scripter(s) {}
    bool post(base::MessageId id, std::uintptr_t, std::intptr_t) override {
        // Log messages return before m_done is touched. If they fell through, the first one would
        // end wait() early and the run would be timed too short.
        if (id == base::registerMessage("ScripterT0FuncCall")) {
            m_scripter.ScrLogWMProcessed();
            return true;
        }
        std::lock_guard<std::mutex> g(m_mutex);
        m_done = true;
        m_cv.notify_all();
        return true;
    }
    // Call this before Run(). Armed afterwards, it could wipe out a completion that had already
    // been posted, and wait() would then never return.
    void arm() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_done = false;
    }
    void wait() {
        std::unique_lock<std::mutex> lk(m_mutex);
        // The predicate covers a post that arrives before the wait begins, as well as spurious
        // wakeups.
        m_cv.wait(lk, [&] { return m_done; });
    }

private:
    CScrScripter& m_scripter;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
};

// Attaches the text, registers one line entry for each source line, then compiles. Both callers
// take a nonzero result as failure.
long compileText(CScrScripter& s, const std::string& text, int lines) {
    s.AttachScript(text);
    for (int i = 0; i < lines; ++i) s.AddALineInfoToLineRegister(0, 0);
    return s.CompileScript();
}

void BM_Compile10000Lines(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        switch (i % 5) {
            case 0:
                text += "l" + std::to_string(i) + ": fe = 3 ; unit\r\n";
                break;
            case 1:
                text += "<< m:4,1,2,3\r\n";
                break;
            case 2:
                text += "if (co2long > 10) l" + std::to_string(i - 2) + "\r\n";
                break;
            case 3:
                text += "< \"line\\n text\" waitsec(1)\r\n";
                break;
            default:
                text += "b:1,2 0x10 /* bytes */\r\n";
        }
    }
    CScrScripter s(true);
    for (auto _ : state) {
        if (compileText(s, text, 10000) != 0) state.SkipWithError("compile failed");
    }
    state.counters["lines/s"] = benchmark::Counter(10000.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    s.Halt();
}
BENCHMARK(BM_Compile10000Lines)->Unit(benchmark::kMillisecond);

// The 10 ms pause of every taken jump passes on a fake clock: this measures the engine alone.
void BM_RunMillionOpcodes(benchmark::State& state) {
    base::FakeClock clock(true);
    base::ScopedClock scope(clock);
    CScrScripter s(true);
    auto host = std::make_shared<Host>(s);
    s.SetCmdNMsgParams(host, base::registerMessage("ScripterNotification"));
    s.SetLogMessagingParams(host, base::registerMessage("ScripterT0FuncCall"));
    constexpr long long kOpcodes = 1000000;
    // The script jumps back to its own start, so this budget bounds a run. The opcodes/s counter
    // relies on it too, counting kOpcodes for each iteration.
    s.Engine().SetStepBudget(kOpcodes);
    if (compileText(s, "loop: timeron timeroff if (co2string == \"\") loop", 1) != 0) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state) {
        int line = 0;
        s.GotoFirstOpCode(line);
        host->arm();
        s.Run(1);
        host->wait();
    }
    state.counters["opcodes/s"] = benchmark::Counter(static_cast<double>(kOpcodes) *
                                                         static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    s.Halt();
}
// Wall time is needed because wait() sleeps, and sleeping does not show in the benchmark thread's
// CPU time.
BENCHMARK(BM_RunMillionOpcodes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
