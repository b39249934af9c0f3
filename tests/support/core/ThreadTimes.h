// A thread's time from the kernel: on a processor, and ready but not run; and the time the
// process's other threads were ready but not run (with a ledger, also its time kept waiting for the
// disk). While a thread waits for another that lets a lock go at once, that thread's wait for a
// processor is the machine's load, not a wait for the node (a thread that waits for a silent node
// sleeps and gathers no ready time). Linux only.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace testsupport {

struct ThreadTimes {
    long long cpuNs = 0, readyNs = 0, othersReadyNs = 0;
    // Sampled by a ledger: the measured thread's time kept off a processor by the disk (a page
    // fault, swapped memory), and its time waiting on a lock, join or condition of the process.
    long long diskNs = 0, lockNs = 0;
    // The calling thread's times.
    static ThreadTimes Now() {
        ThreadTimes t;
        ReadSchedstat("/proc/thread-self/schedstat", t.cpuNs, t.readyNs);
        const std::string self = std::to_string(static_cast<long>(::syscall(SYS_gettid)));
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename() == self) continue;
            long long cpu = 0, ready = 0;
            if (ReadSchedstat(it->path().string() + "/schedstat", cpu, ready)) t.othersReadyNs += ready;
        }
        return t;
    }
    // Of wallNs that passed on the calling thread since before, the time it was blocked: neither
    // working nor waiting for a processor, nor waiting while another thread waited for one.
    // The disk's time is the machine's load too.
    static long long BlockedNs(long long wallNs, const ThreadTimes& before, const ThreadTimes& after) {
        const long long own = wallNs - (after.cpuNs - before.cpuNs) - (after.readyNs - before.readyNs) -
                              (after.diskNs - before.diskNs);
        // A thread that ended takes its ready time with it: the sum may fall.
        const long long others = after.othersReadyNs > before.othersReadyNs ? after.othersReadyNs - before.othersReadyNs : 0;
        return own > others ? own - others : 0;
    }
    // The same, with the other threads' ready time from ledger, which still counts threads that ended.
    template <class Ledger>
    static ThreadTimes Now(Ledger& ledger) {
        ThreadTimes t;
        ReadSchedstat("/proc/thread-self/schedstat", t.cpuNs, t.readyNs);
        t.othersReadyNs = ledger.OthersReadyNs(static_cast<long>(::syscall(SYS_gettid)));
        t.diskNs = ledger.DiskNs();
        t.lockNs = ledger.LockNs();
        return t;
    }
    static bool ReadSchedstat(const std::string& path, long long& cpu, long long& ready) {
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f) return false;
        const bool ok = std::fscanf(f, "%lld %lld", &cpu, &ready) == 2;
        std::fclose(f);
        return ok;
    }
};

// The ready time of every thread of the process as a sampler of its own last saw it (every few
// milliseconds): a thread that ended between two readings of a meter (a worker the UI thread joined,
// which waited for a processor before it could end) still counts with what it had shortly before.
//
// It also samples the kernel state of the thread that made it (the measured one): the time it spent
// waiting for the disk, which it could not have run, and the time it waited in a futex (a lock, a
// join, a condition), where a real wait of the program's shows.
class ReadyLedger {
public:
    ReadyLedger() : m_watched(static_cast<long>(::syscall(SYS_gettid))), m_thread([this] { Run(); }) {}
    ~ReadyLedger() {
        m_stop = true;
        m_thread.join();
    }
    ReadyLedger(const ReadyLedger&) = delete;
    ReadyLedger& operator=(const ReadyLedger&) = delete;

    // The ready time of the process's threads but self and the sampler, ended ones included.
    long long OthersReadyNs(long self) {
        Sample();
        std::lock_guard<std::mutex> g(m_mutex);
        long long sum = 0;
        for (const auto& [tid, ready] : m_ready)
            if (tid != self && tid != m_samplerTid) sum += ready;
        return sum;
    }

    long long DiskNs() const { return m_diskNs; }
    // The measured thread's time asleep outside a futex, by system call number (-1: not known).
    std::map<long, long long> AsleepNs() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_asleepNs;
    }
    long long LockNs() const { return m_lockNs; }

private:
    void Run() {
        m_samplerTid = static_cast<long>(::syscall(SYS_gettid));
        auto last = std::chrono::steady_clock::now();
        while (!m_stop) {
            Sample();
            const auto now = std::chrono::steady_clock::now();
            // A sampler kept from running long credits no more than a few samples' worth.
            const long long span = std::min<long long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count(), 20'000'000);
            last = now;
            SampleWatched(span);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The watched thread's state now stands for the span since the last look.
    void SampleWatched(long long span) {
        const std::string task = "/proc/self/task/" + std::to_string(m_watched);
        char state = 0;
        if (std::FILE* f = std::fopen((task + "/stat").c_str(), "r")) {
            char line[512] = {};
            const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
            std::fclose(f);
            const char* close = std::strrchr(line, ')');
            if (n > 0 && close && close[1] == ' ') state = close[2];
        }
        if (state == 'D') {
            m_diskNs += span;
            return;
        }
        if (state != 'S') return;
        long call = -1;
        if (std::FILE* f = std::fopen((task + "/syscall").c_str(), "r")) {
            if (std::fscanf(f, "%ld", &call) != 1) call = -1;
            std::fclose(f);
        }
        if (call == SYS_futex) {
            m_lockNs += span;
        } else {
            // Asleep elsewhere: kept by system call, so a long block can say where it slept.
            std::lock_guard<std::mutex> g(m_mutex);
            m_asleepNs[call] += span;
        }
    }
    void Sample() {
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
            long long cpu = 0, ready = 0;
            if (!ThreadTimes::ReadSchedstat(it->path().string() + "/schedstat", cpu, ready)) continue;
            const long tid = std::stol(it->path().filename().string());
            std::lock_guard<std::mutex> g(m_mutex);
            long long& kept = m_ready[tid];
            if (ready > kept) kept = ready;
        }
    }
    std::mutex m_mutex;
    std::map<long, long long> m_ready;
    std::map<long, long long> m_asleepNs;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_samplerTid{-1};
    const long m_watched;
    std::atomic<long long> m_diskNs{0}, m_lockNs{0};
    std::thread m_thread;
};

}  // namespace testsupport
