/*
 * Sends Install All to the connected node under a progress window and sorts the outcome into sent,
 * cancelled or unconfirmed. RunInstallAll builds the actor and asks it whether a send is needed,
 * then the progress runner drives it through ActSend. The actor remembers the command's own
 * result, which later decides whether the node may have been reached.
 */
#include "shell/ops/InstallAll.h"

#include "CfgItems/QelResults.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"

bool CInstallAllProgressActor::IsSendNeeded() {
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
    if (!ne) return QEL_E_FAIL;
    const long r = ne->InstallAll(m_pLink, m_buffer.data(), progress);
    // Kept before GetLastError can replace a zero result, because MayHaveReachedNode judges the
    // command alone.
    m_lWrite = r;
    return r != 0 ? r : GetLastError();
}

namespace tesk {
void RunInstallAll(CPrgs& prgs, bool& sent, bool force, bool* cancelled, bool* unconfirmed) {
    sent = false;
    if (cancelled) *cancelled = false;
    if (unconfirmed) *unconfirmed = false;
    CTeskApp* app = AfxGetTeskApp();
    if (!app || app->GetConnectionState() != 2) return;
    CInstallAllProgressActor actor(app->GetModel(), app->GetCommCore());
    if (force) actor.SetForce(1);
    if (!actor.IsSendNeeded()) return;
    prgs.SetActor(&actor);
    const long r = prgs.Send();
    // A Cancel that came before the command went out sent nothing.
    sent = r != RESULT_CANCELLED || actor.MayHaveReachedNode();
    if (cancelled) *cancelled = r == RESULT_CANCELLED;
    if (r < 0 && r != RESULT_CANCELLED) {
        CPrgsResultDlg dlg(&actor, app->GetMainFrame());
        dlg.Show(32513, 0);
        sent = false;
        if (unconfirmed) *unconfirmed = actor.MayHaveReachedNode();
    }
    // The actor lives on this stack frame while prgs belongs to the caller, so the pointer must be
    // dropped before returning.
    prgs.SetActor(nullptr);
}
}  // namespace tesk
