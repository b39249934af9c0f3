// Code that must not wait for a lock another thread may hold across node input/output (the UI
// thread's enable checks) runs inside a NoWaitScope; a lock that would have to wait there throws
// WouldBlock instead, and the scope's owner falls back to the last answer it had.
#pragma once

namespace base {

struct WouldBlock {};

class NoWaitScope {
public:
    NoWaitScope();
    ~NoWaitScope();
    NoWaitScope(const NoWaitScope&) = delete;
    NoWaitScope& operator=(const NoWaitScope&) = delete;
    // True while a scope lives on the calling thread.
    static bool active();
};

}  // namespace base
