#include "base/NoWait.h"

namespace {
thread_local int t_noWaitDepth = 0;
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

}  // namespace base
