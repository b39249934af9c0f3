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

// A menu command runs inside one: a lock whose holder does not give way within its bound throws
// WouldBlock there, and the scope's owner tells the user the command was not run. Outside one
// (and in an event loop nested inside one: a modal window's) the wait goes on, its holders asked
// again to give way at every slice.
class RefusableScope {
public:
    RefusableScope();
    ~RefusableScope();
    RefusableScope(const RefusableScope&) = delete;
    RefusableScope& operator=(const RefusableScope&) = delete;
    static bool active();
    // The UI toolkit's depth of nested event loops on the calling thread (0 without one).
    static void SetLoopLevelProbe(int (*probe)());

private:
    int m_outerLevel;
};

}  // namespace base
