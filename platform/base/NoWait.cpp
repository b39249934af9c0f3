/*
 * Keeps per-thread state for two kinds of scope: a nesting depth for no-wait sections, and for
 * refusable ones the loop level they were opened at. Scopes must end on the thread that opened
 * them, innermost first, since each destructor puts back what its constructor changed.
 */
#include "base/NoWait.h"

#include <atomic>

namespace {
thread_local int t_noWaitDepth = 0;
// The loop level the innermost refusable scope was opened at; -1 for none.
thread_local int t_refusableLevel = -1;
std::atomic<int (*)()> g_loopLevel{nullptr};
int loopLevel() {
    int (*probe)() = g_loopLevel.load();
    return probe ? probe() : 0;
}
}

namespace base {

NoWaitScope::NoWaitScope() {
    ++t_noWaitDepth;
}

NoWaitScope::~NoWaitScope() {
    --t_noWaitDepth;
}

bool NoWaitScope::active() {
    return t_noWaitDepth > 0;
}

RefusableScope::RefusableScope() : m_outerLevel(t_refusableLevel) {
    t_refusableLevel = loopLevel();
}

RefusableScope::~RefusableScope() {
    t_refusableLevel = m_outerLevel;
}

bool RefusableScope::active() {
    // With a scope opened at level 0, a nested loop raises the level to 1 and this gives false
    // until that loop ends.
    return t_refusableLevel >= 0 && t_refusableLevel == loopLevel();
}

void RefusableScope::SetLoopLevelProbe(int (*probe)()) {
    g_loopLevel.store(probe);
}

}  // namespace base
