/*
 * Waits for a cancelled worker within a settable bound and, past it, runs the installed end action
 * or exits the process.
 */
#include "base/ProgramEnd.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace base {

namespace {
std::atomic<int> g_graceMs{10000};
std::mutex g_endMutex;
std::function<void()> g_end;
}  // namespace

void setCancelledWorkerGraceMs(int ms) {
    g_graceMs = ms < 0 ? 0 : ms;
}

void setEndWithoutWorker(std::function<void()> end) {
    std::lock_guard<std::mutex> g(g_endMutex);
    g_end = std::move(end);
}

void waitForCancelledWorker(const std::function<bool(std::chrono::milliseconds)>& endsWithin) {
    if (endsWithin(std::chrono::milliseconds(g_graceMs.load()))) return;
    std::function<void()> end;
    {
        std::lock_guard<std::mutex> g(g_endMutex);
        // Copied under the lock and called after its release, so an end action may itself call
        // setEndWithoutWorker without a deadlock.
        end = g_end;
    }
    if (end) {
        end();
    } else {
        // _Exit runs no destructors or exit handlers, so buffered output has to be flushed by hand
        // first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // Only a test's end comes back, having let its worker go.
    while (!endsWithin(std::chrono::hours(1))) {
    }
}

}  // namespace base
