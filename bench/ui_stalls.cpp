// The longest stall of the user-interface thread's event loop while the program connects to the
// built-in demo node, reads and sends all, and opens its largest windows. A heartbeat timer on the
// UI thread notes the longest gap between its ticks: node work belongs on workers, and a gap of
// 50 ms or more is a stall the user sees. Each gap is split into the UI thread's own work, its wait
// for a processor and the rest, where it was blocked. A timing harness (one pass, figures printed), run by
// hand in the Release build:
//     build/<release dir>/bench/bench_ui_stalls [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "ProgramParts.h"
#include "base/SettingsStore.h"
#include "nodesim/src/InProcess.h"
#include "shell/app/TeskApp.h"
#include "shell/connect/Connection.h"
#include "shell/frame/ApwFrameWnd.h"
#include "ui/Interaction.h"

namespace {

// Answers every question as a user who goes ahead would (Yes, OK) and remembers what was asked.
class GoAhead : public fw::Interaction {
public:
    int messageBox(const fw::MessageRequest& r) override {
        asked.push_back(r.text);
        switch (r.flags & fw::kButtonMask) {
            case fw::kYesNo:
            case fw::kYesNoCancel:
                return fw::IdYes;
            case fw::kRetryCancel:
                return fw::IdCancel;
            case fw::kAbortRetryIgnore:
                return fw::IdIgnore;
            default:
                return fw::IdOk;
        }
    }
    std::optional<std::string> fileDialog(const fw::FileRequest&) override { return std::nullopt; }
    int trackPopup(QMenu&, QPoint) override { return 0; }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
    void beep(fw::Beep) override {}
    std::vector<std::string> asked;
};

// The UI thread's time from the kernel: on a processor, and waiting for one (ready but not run).
struct ThreadTimes {
    qint64 cpu = 0, ready = 0;
    static ThreadTimes Now() {
        ThreadTimes t;
        if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            long long cpu = 0, ready = 0;
            if (std::fscanf(f, "%lld %lld", &cpu, &ready) == 2) {
                t.cpu = cpu;
                t.ready = ready;
            }
            std::fclose(f);
        }
        return t;
    }
};

// The longest gap between two heartbeats, and how the UI thread spent it: working, ready but not
// run (a busy machine), or blocked (waiting on a lock, a worker or the system).
struct Stall {
    double wallMs = 0, cpuMs = 0, readyMs = 0;
    double BlockedMs() const { return std::max(0.0, wallMs - cpuMs - readyMs); }
};

// Ticks every millisecond on the UI thread; the longest gap since the last reset is the stall.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_clock.start();
        Reset();
        m_timer.start();
    }
    void Reset() {
        m_last = m_clock.nsecsElapsed();
        m_lastTimes = ThreadTimes::Now();
        m_longest = Stall{};
    }
    Stall Longest() {
        Tick();
        return m_longest;
    }

private:
    void Tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const ThreadTimes times = ThreadTimes::Now();
        const double wall = static_cast<double>(now - m_last) / 1e6;
        if (wall > m_longest.wallMs)
            m_longest = {wall, static_cast<double>(times.cpu - m_lastTimes.cpu) / 1e6,
                         static_cast<double>(times.ready - m_lastTimes.ready) / 1e6};
        m_last = now;
        m_lastTimes = times;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    ThreadTimes m_lastTimes;
    Stall m_longest;
};

// Keeps the event loop running for ms: work a command left to the loop (posted reads, first paints)
// counts to its phase.
void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Phase {
    const char* name;
    std::function<bool()> run;  // false: the phase could not run
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    base::MemorySettingsStore store;
    base::setSettings(&store);
    GoAhead answers;
    fw::setInteraction(&answers);
    tesk::installProgramParts();
    sim::registerDemoNode();
    CApwConnection::SetNodeChooser([](std::string& address) {
        address = "demo";
        return true;
    });

    CTeskApp app;
    if (!app.InitInstance({"bench_ui_stalls"}, &store) || !app.GetMainFrame()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    CapwFrameWnd& frame = *app.GetMainFrame();
    const auto command = [&frame](int id) {
        return [&frame, id] {
            if (!frame.Query(id).enabled()) return false;
            frame.Execute(id);
            return true;
        };
    };
    // A freshly read node has nothing to send: one change (the node's name, to the name it has).
    const auto changeThenSendAll = [&app, &frame] {
        CQelNe* ne = app.GetNodePtr();
        if (CCfgObject* name = ne ? ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM) : nullptr)
            name->SetAsModified();
        if (!frame.Query(32093).enabled()) return false;
        frame.Execute(32093);
        return true;
    };
    const auto closeNodeWindows = [&frame] {
        // Every window but the equipment window, so that the next round opens them afresh.
        for (int kind = 2; kind <= 17; ++kind)
            if (CapwDocument* d = frame.GetDocumentSlot(kind)) d->OnCloseDocument();
    };
    const std::vector<Phase> phases = {
        {"connect (open and read the node)", command(32072)},
        {"read all (Refresh)", command(32091)},
        {"send all (one change)", changeThenSendAll},
        {"open cross-connections", command(32148)},
        {"open current alarms", command(32075)},
        {"open software", command(32137)},
        {"disconnect", command(32090)},
    };

    std::vector<Stall> worst(phases.size());
    std::vector<bool> ran(phases.size(), false);
    Heartbeat beat;
    Settle(200);
    const auto line = [](const char* name, const Stall& s) {
        std::printf("  %-34s %7.1f ms  (working %6.1f, ready %6.1f, blocked %6.1f)%s\n", name, s.wallMs,
                    s.cpuMs, s.readyMs, s.BlockedMs(), s.wallMs >= 50.0 ? "  over 50 ms" : "");
    };
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d\n", round + 1);
        for (std::size_t i = 0; i < phases.size(); ++i) {
            if (i == phases.size() - 1) closeNodeWindows();
            Settle(50);
            beat.Reset();
            const bool done = phases[i].run();
            Settle(300);
            const Stall s = beat.Longest();
            if (!done) {
                std::printf("  %-34s not run (command disabled)\n", phases[i].name);
                continue;
            }
            ran[i] = true;
            if (s.wallMs > worst[i].wallMs) worst[i] = s;
            line(phases[i].name, s);
        }
    }
    std::printf("\nLongest UI-thread stall over %d round(s):\n", rounds);
    for (std::size_t i = 0; i < phases.size(); ++i)
        if (ran[i]) line(phases[i].name, worst[i]);
    if (!answers.asked.empty()) {
        std::printf("\nQuestions answered:\n");
        for (const std::string& a : answers.asked) std::printf("  %s\n", a.substr(0, 120).c_str());
    }
    app.ExitInstance();
    fw::setInteraction(nullptr);
    base::setSettings(nullptr);
    return 0;
}
