// A thread's time from the kernel: on a processor, and ready but not run; and the time the
// process's other threads were ready but not run. While a thread waits for another that lets a lock
// go at once, that thread's wait for a processor is the machine's load, not a wait for the node (a
// thread that waits for a silent node sleeps and gathers no ready time). Linux only.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace testsupport {

struct ThreadTimes {
    long long cpuNs = 0, readyNs = 0, othersReadyNs = 0;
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
    static long long BlockedNs(long long wallNs, const ThreadTimes& before, const ThreadTimes& after) {
        const long long own = wallNs - (after.cpuNs - before.cpuNs) - (after.readyNs - before.readyNs);
        // A thread that ended takes its ready time with it: the sum may fall.
        const long long others = after.othersReadyNs > before.othersReadyNs ? after.othersReadyNs - before.othersReadyNs : 0;
        return own > others ? own - others : 0;
    }
    static bool ReadSchedstat(const std::string& path, long long& cpu, long long& ready) {
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f) return false;
        const bool ok = std::fscanf(f, "%lld %lld", &cpu, &ready) == 2;
        std::fclose(f);
        return ok;
    }
};

}  // namespace testsupport
