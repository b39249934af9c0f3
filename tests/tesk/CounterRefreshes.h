// Counts, in place of the open Counters and Statistics windows, the re-reads the program asks of
// them while alive.
#pragma once
#include <functional>

#include "shell/ops/OpsSeams.h"

namespace tesktest {

class CounterRefreshes {
public:
    CounterRefreshes() : m_before(tesk::toolSeams().refreshCounterWindows) {
        tesk::toolSeams().refreshCounterWindows = [this](CapwFrameWnd&) { ++count; };
    }
    ~CounterRefreshes() { tesk::toolSeams().refreshCounterWindows = m_before; }
    CounterRefreshes(const CounterRefreshes&) = delete;
    CounterRefreshes& operator=(const CounterRefreshes&) = delete;
    int count = 0;

private:
    std::function<void(CapwFrameWnd&)> m_before;
};

}  // namespace tesktest
