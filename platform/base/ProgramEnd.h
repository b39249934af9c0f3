// The program's end may take a window down under the worker its caller waits for. The worker is then
// cancelled and waited for, bounded: one that ignores its cancel (a wait that does not end by it) must
// not hold the program's end. Past the bound the process ends without it, before anything unwinds
// under it (its data lives on its caller's stack). Real time: the end waits for the machine, not for a
// test's clock.
#pragma once
#include <chrono>
#include <functional>

namespace base {

// The bound, 10 s; tests shorten it.
void setCancelledWorkerGraceMs(int ms);
// What ends the process past the bound. The program's lets the node go, keeps the settings and ends
// the process at once; a test's may let its worker go and come back. Empty: the process ends at once.
void setEndWithoutWorker(std::function<void()> end);

// endsWithin(limit) waits at most limit for the cancelled worker and tells whether it has ended.
// Returns once it has; past the bound the process is ended first (only a test's end comes back).
void waitForCancelledWorker(const std::function<bool(std::chrono::milliseconds)>& endsWithin);

}  // namespace base
