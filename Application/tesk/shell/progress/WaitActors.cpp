/*
 * Runs the waits that progress windows show, either alone or as the second half of a unit reset.
 * Both actors share one countdown, which polls the clock and updates the text and position of the
 * progress object. The reset actor writes its command once, decides whether the unit took it,
 * waits out the restart, and only then rebuilds the connection and senses the protection setup
 * again.
 */
#include "shell/progress/WaitActors.h"

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "shell/progress/PrgsStrings.h"

namespace tesk {

namespace {
// With minutes set, 125000 ms gives 2 and 5, and 45000 ms gives 0 and 45; otherwise the format
// gets the seconds alone.
std::string CountdownText(const std::string& fmt, long remainingMs, bool minutes) {
    const int seconds = static_cast<int>(remainingMs / 1000);
    if (!minutes) return base::formatCount(fmt.c_str(), seconds);
    if (seconds > 60) return base::formatTemplate(fmt.c_str(), static_cast<int>(remainingMs / 60000), seconds % 60);
    return base::formatTemplate(fmt.c_str(), 0, seconds);
}
}  // namespace

long RunCountdown(CQelProgressInfo& progress, int waitMs, int formatId, bool minutes, bool cancellable) {
    const int total = waitMs / 1000;
    const std::string fmt = PrgsStr(static_cast<std::uint32_t>(formatId));
    // Start and current time are both cut to whole seconds, so the remaining time falls in steps
    // of 1000 ms.
    const std::int64_t start = base::nowMs() / 1000;
    progress.SetActionString(CountdownText(fmt, waitMs, minutes), total);
    for (;;) {
        if (cancellable && !progress.GetContinueFlag()) break;
        const long remaining = static_cast<long>(waitMs - (base::nowMs() / 1000 - start) * 1000);
        if (remaining <= 0) break;
        progress.SetActionString(CountdownText(fmt, remaining, minutes));
        progress.SetPgPosition(total - static_cast<int>(remaining / 1000));
        // A wait that Cancel may end looks at the flag often enough to end at once.
        base::sleepMs(cancellable ? 100 : 200);
    }
    return 0;
}

bool IsResetRefusal(long result) {
    return result == QEL_E_CFG_ILLEGAL_COMMAND || result == QEL_E_CFG_MISSING_RIGHTS ||
           result == QEL_E_CFG_FUNCTIONAL_ERROR || result == QEL_E_CFG_NODE_BUSY;
}

}  // namespace tesk

// The m_bMinutes flag is not used here: a send counts in seconds only.
long CPrgsWaitActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return tesk::RunCountdown(progress, m_nWaitMs, m_nFormatId, false, false);
}

long CPrgsWaitActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    return tesk::RunCountdown(progress, m_nWaitMs, m_nFormatId, m_bMinutes, true);
}

// The reset runs only when its item is marked modified; without an item there is nothing to do.
bool CUnitResetActor::IsRefreshNeeded() {
    return m_pResetItem && m_pResetItem->IsModified();
}

long CUnitResetActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return 0;
}

long CUnitResetActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    if (!m_pResetItem) return QEL_E_FAIL;
    progress.SetActionString(tesk::PrgsStr(123), 1);
    // Written once, because a repeated command could restart the unit again.
    long r = m_pResetItem->WriteOnceIntoNode(m_pLink, m_buffer.data(), static_cast<int>(m_buffer.size()),
                                             static_cast<unsigned>(m_nUnit), CFG_NO_PARAM, CFG_NO_PARAM);
    // A unit that restarts goes silent, which a reset item takes as done; a refusal ('?', '!', '#',
    // busy) means no reset happened and is reported instead of waited for.
    const bool refused = tesk::IsResetRefusal(r);
    // The refusal test comes first in weight: clearing r for a refusal would start a wait for a
    // restart that never comes.
    if ((m_pResetItem->ReturnsAlwaysError() || m_bSilenceIsDone) && !refused) r = 0;
    if (r < 0) {
        AddToFailureListAsReadError(m_pResetItem, r, static_cast<unsigned>(m_nUnit), CFG_NO_PARAM, CFG_NO_PARAM);
        return r;
    }
    progress.SetPgPosition(1);
    tesk::RunCountdown(progress, m_nWaitMs, m_nFormatId, false, m_bCancellableWait);
    CQelNe* ne = m_pModel ? m_pModel->GetNodePtr() : nullptr;
    if (ne) ne->RecreateConnection(m_pLink);
    if (m_bNoReRead || !ne) return r;
    int protection = 0;
    // The result of this call is dropped; the actor returns that of the protection method.
    ne->ReSenseProtectionEQ(protection, true, m_pLink, &progress, false, -1);
    int method = 0, other = 0;
    return ne->ReSenseProtectionMethod(method, other, true, m_pLink, &progress);
}
