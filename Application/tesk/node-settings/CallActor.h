// A progress actor whose send step is a function: one node exchange run under the progress window
// on the runner's worker thread.
#pragma once
#include <functional>
#include <utility>

#include "NodeModel/ProgressInfo.h"

class CCallActor : public CQelProgressActor {
public:
    explicit CCallActor(std::function<long()> work) : m_work(std::move(work)) {}
    long ActSend(CQelProgressInfo& progress) override {
        CQelProgressActor::ActSend(progress);
        return m_work();
    }

private:
    std::function<long()> m_work;
};
