/*
 * Sends the install command for all units to a connected node when the model or the caller asks
 * for it, and shows a result dialog on failure.
 */
#include "node-settings/InstallAll.h"

#include "CfgItems/QelResults.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"

namespace {
constexpr long kNoNode = QEL_E_FAIL;
constexpr int kErrorIcon = 32513;
}  // namespace

bool CInstallAllProgressActor::IsSendNeeded() {
    // Forcing skips the model query, so a forced run can reach ActSend without a node; kNoNode is
    // the answer there.
    if (m_nForce) return true;
    CQelNe* ne = m_pModel ? m_pModel->GetNodePtr() : nullptr;
    if (!ne) return false;
    int need = 0;
    ne->QueryNeedInstallAll(need);
    return need != 0;
}

long CInstallAllProgressActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    CQelNe* ne = m_pModel ? m_pModel->GetNodePtr() : nullptr;
    if (!ne) return kNoNode;
    const long r = ne->InstallAll(m_pLink, m_buffer.data(), progress);
    // A zero result is not yet success: the error kept by the actor is returned in its place.
    return r != 0 ? r : GetLastError();
}

void tesk::RunInstallAll(CPrgs& runner, bool& sent, bool force) {
    sent = false;
    auto& env = cfgPageEnvironment();
    if (env.ConnectionState() != 2) return;
    CInstallAllProgressActor actor(env.Model(), env.Link());
    if (force) actor.SetForce(1);
    if (!actor.IsSendNeeded()) return;
    runner.SetActor(&actor);
    const long r = runner.Send();
    sent = true;
    if (r < 0 && r != RESULT_CANCELLED) {
        CPrgsResultDlg dlg(&actor, env.MainWindow());
        dlg.Show(kErrorIcon, 0);
        sent = false;
    }
    // The actor lives on this function's stack, so the runner must let go of it before returning.
    runner.SetActor(nullptr);
}
