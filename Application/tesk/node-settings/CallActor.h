// A progress actor whose send step is a function: one node exchange run under the progress window
// on the runner's worker thread.
#pragma once
#include <functional>
#include <string>
#include <utility>

#include "NodeModel/ProgressInfo.h"

class CCallActor : public CQelProgressActor {
public:
    // action: the progress window's line saying what the exchange does (none when empty).
    explicit CCallActor(std::function<long()> work, std::string action = {})
        : m_work(std::move(work)), m_action(std::move(action)) {}
    long ActSend(CQelProgressInfo& progress) override {
        CQelProgressActor::ActSend(progress);
        if (!m_action.empty()) progress.SetActionString(m_action);
        return m_work();
    }

private:
    std::function<long()> m_work;
    std::string m_action;
};
