/*
 * Builds the node model over the application's settings record and puts its factory in the Model
 * slot of the shell seams.
 */
#include "shell/app/QelModelCore.h"

#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"

namespace tesk {

QelModelCore::QelModelCore(const CRegistryInfo& settings) : m_settings(settings) {
    // The model gets a pointer to the adapter; m_settings is declared before m_qel, so it is built
    // first and destroyed last.
    m_qel.SetRegistryInfo(&m_settings);
}

void installQelModel() {
    shellSeams().cores[static_cast<std::size_t>(CoreKind::Model)] =
        [](CTeskApp& app) -> std::unique_ptr<ShellCore> {
        // Without a settings record there is nothing for the adapter to refer to, so no core is
        // made.
        if (!app.GetRegistryInfo()) return nullptr;
        return std::make_unique<QelModelCore>(*app.GetRegistryInfo());
    };
}

}  // namespace tesk
