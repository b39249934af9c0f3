// The performance core as the application owns it while connected: the core over the application's
// model, link and timer service, told when the model's units were rebuilt.
#pragma once
#include <memory>

#include "alarms-performance/core/PmCore.h"
#include "shell/app/CoreSeams.h"

class CTeskApp;
class CQel;

class CPmStatShellCore : public tesk::ShellCore {
public:
    explicit CPmStatShellCore(CTeskApp& app);
    ~CPmStatShellCore() override;

    base::Result Init() override;
    void Close() override;

    CPMCore& Core() { return *m_core; }

private:
    class Env;
    CTeskApp& m_app;
    std::unique_ptr<Env> m_env;
    std::unique_ptr<CPMCore> m_core;
    class Listener;
    std::unique_ptr<Listener> m_listener;
    CQel* m_listenedModel = nullptr;
    void StopListening();
};

namespace tesk {
// The application's performance core; null while it has none.
CPMCore* PmCoreOf(ShellCore* core);
// Fills the performance core's factory unless another part did.
void installPmCore();
}  // namespace tesk
