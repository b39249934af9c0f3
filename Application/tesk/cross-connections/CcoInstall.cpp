#include "cross-connections/CcoInstall.h"

#include <memory>

#include "NodeModel/Qel.h"
#include "cross-connections/CcoWindow.h"
#include "cross-connections/core/CcoCore.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"

namespace tesk {
namespace {

class CcoShellCore : public ShellCore, public CcoEnvironment {
public:
    explicit CcoShellCore(CTeskApp& app)
        : m_app(app), m_core(*this, msgRefreshCcoUiSender), m_alive(std::make_shared<CCCOCore*>(&m_core)) {
        // A unit restart or a protection change of the settings pages: the window rebuilds its
        // ports for the operating mode the model now has.
        nodeSettingsHooks().afterUnitRestart.push_back([alive = m_alive] {
            if (*alive) (*alive)->OnOperatingModeChanged(0, -1, nullptr);
        });
    }
    ~CcoShellCore() override {
        *m_alive = nullptr;
        Close();
    }

    base::Result Init() override {
        CQel* model = m_app.GetModel();
        if (!model) return base::kOk;
        CCcoNodeFileIF* block = nullptr;
        m_core.GetNodeFileIF(block);
        model->SetCCOInterfaceObject(block);
        m_registered = model;
        return base::kOk;
    }
    void Close() override {
        // The model must not keep a block that goes with this core.
        if (m_registered && m_registered == m_app.GetModel()) m_registered->SetCCOInterfaceObject(nullptr);
        m_registered = nullptr;
    }

    CQel* Model() override { return m_app.GetModel(); }
    COvraCore* Link() override { return m_app.GetCommCore(); }
    int ConnectionState() override { return m_app.GetConnectionState(); }
    CCCOCore& Core() { return m_core; }

private:
    CTeskApp& m_app;
    CCCOCore m_core;
    CQel* m_registered = nullptr;
    std::shared_ptr<CCCOCore*> m_alive;  // null once this core is gone
};

}  // namespace

void installCrossConnections() {
    shellSeams().cores[static_cast<std::size_t>(CoreKind::CrossConnection)] =
        [](CTeskApp& app) -> std::unique_ptr<ShellCore> { return std::make_unique<CcoShellCore>(app); };
    installCrossConnectionWindow();
}

CCCOCore* CcoCoreOf(const CTeskApp& app) {
    auto* core = dynamic_cast<CcoShellCore*>(app.GetCcoCore());
    return core ? &core->Core() : nullptr;
}

}  // namespace tesk
