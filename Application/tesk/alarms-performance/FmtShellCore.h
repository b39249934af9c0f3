// The fault core as the application owns it: the core over the application's model, link and timer
// service, with what the side bars and the status poller ask of it.
#pragma once
#include <memory>
#include <mutex>

#include "alarms-performance/core/FmtCore.h"
#include "shell/app/CoreSeams.h"
#include "shell/app/FaultFarEnds.h"

class CTeskApp;

static_assert(CFMTCore::kFarEnds == tesk::kFarEndCount, "the side bars offer every far end the core reads");

class CFmtShellCore : public tesk::ShellCore, public tesk::FaultFarEndIF, public tesk::FaultStatusIF {
public:
    explicit CFmtShellCore(CTeskApp& app);
    ~CFmtShellCore() override;

    base::Result Init() override { return m_core->Init(); }
    void Close() override { m_core->Close(); }

    std::mutex& FarEndLock() override { return m_farEndLock; }
    bool IsFarEndManagementOn() override { return m_core->IsFarEndManagementOn(); }
    bool IsFarEndPresent(int farEnd) override { return m_core->IsFarEndPresent(farEnd); }
    long FarEndNotRead(int farEnd, std::string& why) override { return m_core->GetFarEndNotRead(farEnd, &why); }
    bool IsFarEndSelected(int farEnd) override { return m_core->IsFarEndSelected(farEnd); }
    void SetFarEndSelected(int farEnd, bool selected) override { m_core->SetFarEndSelected(farEnd, selected ? 1 : 0); }
    void ReadFaultStatus() override { m_core->ReadFaultStatus(); }

    CFMTCore& Core() { return *m_core; }
    // Timers other than the application's service (tests drive them by hand); null: the service.
    void SetTimers(FmtTimers* timers);

private:
    class Env;
    std::unique_ptr<Env> m_env;
    std::unique_ptr<CFMTCore> m_core;
    std::mutex m_farEndLock;
};

namespace tesk {
// The fault core of the application while connected; null otherwise. Hold the lease while using it.
CFMTCore* FaultCoreOf(const std::shared_ptr<ShellCore>& lease);
}  // namespace tesk
