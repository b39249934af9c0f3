// The threads of the model-lock stress tests, at random moments: the status poller's loop, the
// window scanners, and the UI thread's measured wait for the lock (its own blocked time, not the wall
// time of a loaded machine), and the holders that kept it long.
#pragma once
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NodeModel/Qel.h"
#include "maintenance-tests/core/TstModel.h"
#include "ovra/OvraCore.h"
#include "shell/equipment/StatusPoller.h"
#include "support/core/ThreadTimes.h"

namespace lockstress {

// The poller's thread until stop: it resumes after giving way, asks for a read every other turn, runs
// before each cycle what the test adds (a forced keep-alive), and pauses up to 2 ms. ended, when
// given, counts the thread's end.
inline std::thread PollerLoop(CEqvStatusPoller& poller, const std::atomic<bool>& stop,
                              std::function<void(std::mt19937&)> beforeCycle = {},
                              std::atomic<int>* ended = nullptr) {
    return std::thread([&poller, &stop, beforeCycle = std::move(beforeCycle), ended] {
        std::mt19937 random(1);
        while (!stop) {
            if (poller.IsHeldBack()) poller.Resume();
            if (random() % 2) poller.RequestRead();
            if (beforeCycle) beforeCycle(random);
            poller.Cycle();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
        if (ended) ++*ended;
    });
}

// A window scanner's thread until stop: the model lock as a scan takes it, one node command under it
// (which a thread that wants the lock cancels), then a pause, longer after it gave way. ended, when
// given, counts the thread's end.
inline std::thread Scanner(CQel& model, const std::atomic<bool>& stop, unsigned seed, std::function<void()> command,
                           std::atomic<int>* ended = nullptr) {
    return std::thread([&model, &stop, seed, command = std::move(command), ended] {
        std::mt19937 random(seed);
        std::atomic<bool> goOn{true};
        while (!stop) {
            goOn = true;
            {
                const mtst::ScanLock lock(&model, goOn);
                if (lock.Held()) {
                    const ovra::CancelScope cancel(&goOn);
                    command();
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (goOn ? 1000 : 5000)));
        }
        if (ended) ++*ended;
    });
}

// The UI thread's waits for the model lock: the longest blocked time and wall time, and how often the
// lock was taken when it asked (over 1 ms).
struct UiLockWaits {
    // Takes the lock as the UI thread does; null when it could not.
    CSingleLock* Lock(CQel& model) {
        const testsupport::ThreadTimes before = testsupport::ThreadTimes::Now();
        const auto start = std::chrono::steady_clock::now();
        CSingleLock* lock = nullptr;
        model.LockNE(lock);
        const long long wall =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        const testsupport::ThreadTimes after = testsupport::ThreadTimes::Now();
        if (wall > 1000000) ++waited;
        longestNs = std::max(longestNs, testsupport::ThreadTimes::BlockedNs(wall, before, after));
        longestWallNs = std::max(longestWallNs, wall);
        return lock;
    }
    // Runs the store of an edit under the lock (the item's own lock taken inside), measured the same way.
    void Store(const std::function<void()>& store) {
        const testsupport::ThreadTimes before = testsupport::ThreadTimes::Now();
        const auto start = std::chrono::steady_clock::now();
        store();
        const long long wall =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        const testsupport::ThreadTimes after = testsupport::ThreadTimes::Now();
        longestStoreNs = std::max(longestStoreNs, testsupport::ThreadTimes::BlockedNs(wall, before, after));
        longestStoreWallNs = std::max(longestStoreWallNs, wall);
    }
    double LongestMs() const { return static_cast<double>(longestNs) / 1e6; }
    double LongestStoreMs() const { return static_cast<double>(longestStoreNs) / 1e6; }
    double LongestStoreWallMs() const { return static_cast<double>(longestStoreWallNs) / 1e6; }
    double LongestWallMs() const { return static_cast<double>(longestWallNs) / 1e6; }
    long long longestNs = 0, longestWallNs = 0, longestStoreNs = 0, longestStoreWallNs = 0;
    int waited = 0;
};

// The UI thread's waits for the model lock longer than limitMs, each with the holder that kept it: its
// thread and the stack where it took the lock.
class LongWaitHolders {
public:
    explicit LongWaitHolders(int limitMs = 100) {
        auto watch = std::make_shared<CQel::HolderWatch>();
        watch->limitMs = limitMs;
        watch->describe = [] { return Here(); };
        watch->longWait = [this](double ms, const std::string& holder) {
            std::lock_guard<std::mutex> g(m_mutex);
            // Called on the waiting thread: where it waited, beside where the holder took the lock.
            m_waits.push_back("waited " + std::to_string(static_cast<long>(ms)) + " ms for " + holder +
                              "\n  the waiter: " + Here());
        };
        CQel::SetHolderWatch(std::move(watch));
    }
    ~LongWaitHolders() { CQel::SetHolderWatch(nullptr); }
    LongWaitHolders(const LongWaitHolders&) = delete;
    LongWaitHolders& operator=(const LongWaitHolders&) = delete;
    // Names a thread in what is reported.
    void Name(std::thread::id id, const std::string& name) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_names[Id(id)] = name;
    }
    std::vector<std::string> Waits() const {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> out;
        for (std::string w : m_waits) {
            w = Symbolized(w);
            for (const auto& [id, name] : m_names)
                for (std::size_t at; (at = w.find(id)) != std::string::npos;) w.replace(at, id.size(), name);
            out.push_back(w);
        }
        return out;
    }

private:
    static std::string Id(std::thread::id id) {
        std::ostringstream os;
        os << "thread " << id;
        return os.str();
    }
    // The frames of this program named by their functions and lines (addr2line, when the machine has
    // it): a report from another machine's build is otherwise only addresses.
    static std::string Symbolized(const std::string& text) {
        static const std::regex frame(R"(\[(0x[0-9a-f]+)\]$)");
        std::vector<std::string> lines;
        for (std::size_t from = 0; from <= text.size();) {
            const std::size_t end = std::min(text.find('\n', from), text.size());
            lines.push_back(text.substr(from, end - from));
            from = end + 1;
        }
        // Frames in shared libraries keep their addresses.
        std::vector<std::pair<std::size_t, std::string>> frames;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::smatch m;
            if (lines[i].find(".so") == std::string::npos && std::regex_search(lines[i], m, frame))
                frames.emplace_back(i, m[1].str());
        }
        if (frames.empty()) return text;
        std::string command = "addr2line -f -C -s -e /proc/" + std::to_string(::getpid()) + "/exe";
        for (const auto& f : frames) command += " " + f.second;
        command += " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return text;
        std::vector<std::string> names;
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            std::string name(buffer);
            if (!name.empty() && name.back() == '\n') name.pop_back();
            names.push_back(name.size() > 160 ? name.substr(0, 160) + "..." : name);
        }
        ::pclose(pipe);
        if (names.size() != 2 * frames.size()) return text;
        for (std::size_t k = 0; k < frames.size(); ++k)
            lines[frames[k].first] += " " + names[2 * k] + " " + names[2 * k + 1];
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
        return out;
    }
    static std::string Here() {
        void* frames[40];
        const int n = ::backtrace(frames, 40);
        std::string out = Id(std::this_thread::get_id()) + ", taken at:";
        char** names = ::backtrace_symbols(frames, n);
        for (int i = 2; i < n; ++i) out += "\n    " + std::string(names ? names[i] : "?");
        std::free(names);
        return out;
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_waits;
    std::map<std::string, std::string> m_names;
};

}  // namespace lockstress
