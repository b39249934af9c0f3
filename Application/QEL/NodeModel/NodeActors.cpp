/*
 * Runs the whole-node operations as progress actors: connecting, reading, sending and refreshing
 * attributes. Nearly all of them let the base class act first, then take the node element from the
 * root at the time of the run and hand it the link and the progress object. An operation's own
 * nonzero result wins; otherwise GetLastError decides, so failures noted along the way still show
 * when the call itself returned 0.
 */
#include "NodeModel/NodeActors.h"

#include "NodeModel/NodeFileIF.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"

long CQelConnectProgressActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    if (!m_root) return QEL_E_FAIL;
    const long r = m_root->OnManageConnect(m_link, m_variable, m_variableType, m_port, progress, m_readAll);
    return r != 0 ? r : GetLastError();
}

long CQelReadAllFromNodeProgressActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    CQelNe* ne = m_root ? m_root->GetNodePtr() : nullptr;
    if (!ne) return QEL_E_FAIL;
    const long r = ne->ReadAllFromNodeAfterConnect(m_link, progress, 1);
    return r != 0 ? r : GetLastError();
}

bool CQelSendAllProgressActor::IsSendNeeded() {
    if (!m_root) return false;
    // The modified items are asked first, so the lock and the auxiliary context are needed only
    // when no item has changed.
    if (m_root->CheckModifiedCfgItems()) return true;
    // AUX lines and PI-bit connections the node has not got go with the send too.
    CQelQueryLock hold(m_root);
    // The element is fetched with the lock held, since a rebuild could otherwise delete it before
    // its context is asked.
    CQelNe* ne = m_root->GetNodePtr();
    CQelAuxCCContextIF* aux = ne ? ne->GetAuxCrossConnectionContext() : nullptr;
    bool dirty = false;
    if (aux) aux->IsDirty(dirty);
    return dirty;
}

long CQelSendAllProgressActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    CQelNe* ne = m_root ? m_root->GetNodePtr() : nullptr;
    if (!ne) return QEL_E_FAIL;
    const long r = ne->SendToNode(m_link, progress, 1, 0);
    return r != 0 ? r : GetLastError();
}

long CQelSendFileToNodeProgressActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    CQelNe* ne = m_root ? m_root->GetNodePtr() : nullptr;
    if (!ne) return QEL_E_FAIL;
    // The report is emptied first, so a repeated run does not show the comparison of the run
    // before.
    m_report.clear();
    const long r =
        ne->SendNodeModelToNode(m_link, progress, m_report, m_stage, m_nodeRecords, m_nodeCount,
                                m_failingUnit, m_password, m_fmPassword, m_fmProtection, m_fmLmp, m_fmFenk);
    return r != 0 ? r : GetLastError();
}

long CQelPutBackNextOpModeActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    CQelNe* ne = m_root ? m_root->GetNodePtr() : nullptr;
    if (!ne) return QEL_E_FAIL;
    const long r = ne->PutBackNextOpMode(m_link, progress);
    return r != 0 ? r : GetLastError();
}

// The element is taken once, here, and not looked up again at the run, so the actor must not
// outlive it.
CQelFreshCCOAttrActor::CQelFreshCCOAttrActor(CQel* root, COvraCore* link, int keep)
    : m_ne(root ? root->GetNodePtr() : nullptr), m_link(link), m_keep(keep) {}

bool CQelFreshCCOAttrActor::IsRefreshNeeded() {
    return m_ne && m_ne->NeedFreshCCOAttributes();
}

long CQelFreshCCOAttrActor::ActRefresh(CQelProgressInfo& progress) {
    // Only a keep of 0 runs the base class's step; any other value goes straight to the
    // attributes.
    if (m_keep == 0) CQelProgressActor::ActRefresh(progress);
    long r = 0;
    // Without an element nothing is read and no QEL_E_FAIL arises, unlike in the connect, read and
    // send actors. An unset text id of -1 arrives as the largest unsigned value.
    if (m_ne) r = m_ne->FreshCCOAttributes(m_link, progress, static_cast<unsigned>(m_textId));
    return r != 0 ? r : GetLastError();
}

long CQelReFreshCCOAttrActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    CQelNe* ne = m_root ? m_root->GetNodePtr() : nullptr;
    long r = 0;
    if (ne) {
        // The status is set before the call so that FreshCCOAttributes already finds it changed;
        // CQelFreshCCOAttrActor leaves the status as it is.
        ne->SetCCOAttributesStatus(1);
        r = ne->FreshCCOAttributes(m_link, progress, static_cast<unsigned>(m_textId));
    }
    return r != 0 ? r : GetLastError();
}
