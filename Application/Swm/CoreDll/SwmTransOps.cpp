/*
 * Runs the operations on a node's software banks: it builds text commands, sends them over the
 * link and tells the outcome through step and error reports. Selection commands walk the selected
 * banks one by one, while copy and download take their banks from the active transaction, erase
 * the destination where needed, transfer, and then read the bank back. Step -4 opens the progress
 * with a total, -3 closes a selection command or refresh, and -1 closes a copy or download.
 * Download and refresh start a TFTP transfer and sleep until its callback raises m_done, so the
 * transfer id and the flags must be set before the transfer is activated.
 */
#include "SwmTransOps.h"

#include <cstdio>
#include <fstream>

#include "CfgItems/QelResults.h"
#include "Dunmere.h"
#include "NodeModel/Qel.h"
#include "SwmStrings.h"
#include "farend/QelFem.h"
#include "base/Clock.h"
#include "ovra/OvraResults.h"
#include "tftp/TftpApi.h"

namespace {

// A command for unit: wrapped and sent to 126 when the unit number is above limit.
short addressed(short unit, std::string& command, int limit) {
    // The prefix is written into the caller's string, so a command must pass here once only and
    // before it is sent. With limit 999, unit 2003 is wrapped and goes to 126, while unit 12 keeps
    // its command and its own number.
    if (unit > limit) {
        CSwmTransaction::AddFarEndPrefix(unit, command);
        return 126;
    }
    return unit;
}

// Tells a command the node took from one that failed, although the send itself returned a failure.
// The error must be the one filled by that same send. Only the reset passes orReset, since a unit
// that restarts is the expected result there and not for other commands.
bool acceptedDespite(const COvraFenkCSError& e, bool orReset) {
    return e.m_lWord[1] == ovra::kMajorBusBusy &&
           (e.m_lWord[2] == ovra::kMinorAcceptedLinkLost || (orReset && e.m_lWord[2] == ovra::kMinorAcceptedUnitReset));
}

}  // namespace

namespace {

// Activation, inactivation and user label share one walk over the selection.
long runSelectionCommand(CSwmTransaction& t, std::uint32_t commandId, bool skipPending, const std::string* label) {
    const auto items = t.GetSelectionList();
    // The total counts every entry of the selection, also those skipped below. Steps carry the
    // position in the list, so with three entries and the second skipped the steps reported are 1
    // and 3.
    t.ReportStep(-4, static_cast<long>(items.size()), nullptr);
    for (std::size_t i = 0; i < items.size(); ++i) {
        CSwmSwUnit* u = items[i] ? items[i]->GetReference() : nullptr;
        if (!u) continue;
        // Only activation asks for this: a unit whose activation is already pending gets no second
        // command.
        if (skipPending && u->GetActivePendingFlag()) continue;
        // An empty label goes out as one blank, so that the command still has something in the
        // label's place.
        std::string command =
            label ? swm::format(swm::text(commandId).c_str(), static_cast<long>(u->GetSoftwareID()),
                                label->empty() ? " " : label->c_str())
                  : swm::format(swm::text(commandId).c_str(), static_cast<long>(u->GetSoftwareID()));
        const short target = addressed(u->GetFE(), command, 1000);
        const long r = t.SendMenuCommand(target, command, -1, nullptr);
        // The first failure ends the walk. Units handled before it keep their change, those after
        // it get no command, and the closing step -3 is not reported; the return value is 0 either
        // way, so the error report is what tells the two apart.
        if (swm::isFailure(r)) {
            t.ReportBankError(swm::notAnswered(r) ? swm::kNotAnswered : 102, *u, swm::failureReason(r));
            return 0;
        }
        t.ReportStep(static_cast<long>(i) + 1, items[i]->GetItemIndex(), u);
    }
    t.ReportStep(-3, -1, nullptr);
    return 0;
}

}  // namespace

long CSwmTransActivation::Execute() {
    return runSelectionCommand(*this, swm::IDS_CMD_ACTIVATE, true, nullptr);
}

long CSwmTransInactivation::Execute() {
    return runSelectionCommand(*this, swm::IDS_CMD_INACTIVATE, false, nullptr);
}

bool CSwmTransChngUL::IsLabelAllowed(const std::string& label) {
    // The label becomes part of a command text whose fields are split by commas, so a comma or
    // line end would change the command's shape. It is formatted through c_str(), where a zero
    // byte would cut it short. 79 bytes pass and 80 do not; an empty label passes.
    return label.size() <= 79 && label.find_first_of("\r\n,", 0) == std::string::npos &&
           label.find('\0') == std::string::npos;
}

long CSwmTransChngUL::Execute() {
    // Checked before the walk starts, so a label that is not allowed changes no unit at all.
    if (!IsLabelAllowed(m_label)) {
        ReportError(102, 0);
        return 0;
    }
    return runSelectionCommand(*this, swm::IDS_CMD_CHANGE_UL, false, &m_label);
}

long CSwmTransErase::Execute() {
    const auto items = GetSelectionList();
    for (std::size_t i = 0; i < items.size(); ++i) {
        CSwmSwUnit* u = items[i] ? items[i]->GetReference() : nullptr;
        if (!u) continue;
        std::string command = swm::format(swm::text(swm::IDS_CMD_ERASE).c_str(), static_cast<long>(u->GetSoftwareID()));
        const short target = addressed(u->GetFE(), command, 999);
        // False means the node stayed busy through the retries, and the reason is then given as
        // kNodeBusy. LastResult() is looked at only after a true return, because true says that
        // the command got through, not that the node did the erase.
        if (!SendWithBusyRetry(target, command)) {
            ReportBankError(102, *u, swm::failureReason(ovra::kNodeBusy));
            ReopenConnection();
            return 0;
        }
        // The node refusing the erase leaves the bank as it was: that is no success.
        if (swm::isFailure(LastResult())) {
            ReportBankError(swm::notAnswered(LastResult()) ? swm::kNotAnswered : 102, *u,
                            swm::failureReason(LastResult()));
            return 0;
        }
        ReportStep(static_cast<long>(i) + 1, items[i]->GetItemIndex(), u);
    }
    ReportStep(-3, -1, nullptr);
    return 0;
}

long CSwmTransValidation::Execute() {
    const auto items = GetSelectionList();
    ReportStep(-4, static_cast<long>(items.size()), nullptr);
    // The model is not used further down; the check only refuses to start without it. It comes
    // after step -4, so the error follows an opened progress.
    if (!m_manager || !Link() || !Model()) {
        ReportError(109, 0);
        return 0;
    }
    bool anyDone = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        CSwmSwUnit* u = items[i] ? items[i]->GetReference() : nullptr;
        if (!u) continue;
        std::string command =
            swm::format(swm::text(swm::IDS_CMD_VALIDATE).c_str(), static_cast<long>(u->GetSoftwareID()));
        const short target = addressed(u->GetFE(), command, 1000);
        COvraFenkCSError error;
        const long r = SendMenuCommand(target, command, -1, &error);
        // A link lost after the node accepted the command counts as success here. Any other
        // failure ends the walk, and the units after it are not validated.
        if (swm::isFailure(r) && !acceptedDespite(error, false)) {
            // The pause before the error is made only when an earlier unit in this walk was
            // validated; a failure on the first one is reported at once.
            if (anyDone) WaitInterruptible(500);
            // A functional error has its own code, 104, so it can be told from a missing answer
            // and from the remaining failures, which share 102.
            const long code = r == ovra::kFunctionalError ? 104 : swm::notAnswered(r) ? swm::kNotAnswered : 102;
            ReportBankError(code, *u, swm::failureReason(r));
            return 0;
        }
        anyDone = true;
        ReportStep(static_cast<long>(i) + 1, items[i]->GetItemIndex(), u);
    }
    if (!items.empty()) WaitInterruptible(500);
    ReportStep(-3, -1, nullptr);
    return 0;
}

long CSwmTransFEReset::Execute() {
    // Keyed by unit number: a unit with several selected banks has one entry and is reset once.
    // The total and the step counter therefore count units, not banks.
    std::map<short, CSwmSwUnit*> units;
    GetDistinctUnits(units);
    if (units.empty()) {
        ReportStep(-3, -1, nullptr);
        return 0;
    }
    ReportStep(-4, static_cast<long>(units.size()), nullptr);
    CQel* model = Model();
    if (!model) {
        ReportError(109, 0);
        return 0;
    }
    long k = 0;
    for (const auto& [unit, u] : units) {
        // A stop leaves the loop but not the method: the pause, the reopening of the connection
        // and the closing step below still take place.
        if (IsStopped()) break;
        std::string command = swm::text(swm::IDS_CMD_RESET);
        const short target = addressed(unit, command, 1000);
        COvraFenkCSError error;
        const long r = SendMenuCommand(target, command, -1, &error);
        bool accepted;
        if (!model->QueryFeSupportSWDLFenkChannels(static_cast<unsigned>(unit))) {
            // A resetting unit may well not answer; a refusal is still a refusal.
            accepted = !ovra::isRefusal(r);
        } else {
            // A unit with this support is expected to answer, so silence is a failure here, unless
            // the error words say that the command was accepted and the link was lost or the unit
            // was reset.
            accepted = !swm::isFailure(r) || acceptedDespite(error, true);
        }
        if (!accepted) {
            if (k > 0 && !IsStopped()) WaitInterruptible(500);
            SSwmErrorDetail detail;
            detail.unit = unit;
            detail.reason = swm::resetFailureReason(r);
            // A unit that restarts may well not answer: that is no refusal.
            ReportError(swm::notAnswered(r) ? swm::kNotAnswered : 102, 0, &detail);
            ReopenConnection();
            return 0;
        }
        ReportStep(++k, -1, nullptr);
    }
    if (k > 0) WaitInterruptible(500);
    // The connection is opened anew after the resets, as it is on the failure path above, so later
    // commands do not go over the one used while units restarted.
    ReopenConnection();
    ReportStep(-3, -1, nullptr);
    return 0;
}

long CSwmTransSWSWCompatibility::Execute() {
    ReportStep(-3, -1, nullptr);
    return 0;
}
long CSwmTransHWSWCompatibility::Execute() {
    ReportStep(-3, -1, nullptr);
    return 0;
}
long CSwmTransHWHWCompatibility::Execute() {
    ReportStep(-3, -1, nullptr);
    return 0;
}

// Works in two stages: up to ten raw queries wait for the node to settle, then one query through
// the transaction fetches the data that decides the result. Running out of tries is not an error
// in itself. True needs status 0 in the bank read back; on false the reason goes into why, which
// may be null.
bool SwmReReadDestination(CSwmTransaction& t, CSwmSwUnit& dest, bool, std::string* why) {
    std::string command = "k:11,1,1,2," + std::to_string(dest.GetLValue());
    const short target = addressed(dest.GetFE(), command, 999);
    COvraCore* link = t.GetCallback() ? t.GetCallback()->GetOvraCore() : nullptr;
    for (int i = 0; i < 10 && link; ++i) {
        std::uint8_t answer[swm::kAnswerCapacity];
        // Set again in each round, because the call receives the buffer's size in this variable
        // and leaves the answer's length in it.
        int length = sizeof answer;
        const long r = link->SendMenuCommand(target, reinterpret_cast<const BYTE*>(command.data()),
                                             static_cast<int>(command.size()), answer, &length, 1, -1, -1, -1, -1,
                                             nullptr, CString());
        if (r < 0) break;
        // Byte 11 is read only once the length is known to exceed 20. A negative result leaves the
        // loop as well, and the query below then finds out and words the failure. Otherwise the
        // connection is reopened after a pause and the same command is tried again.
        if (length > 20 && answer[11] == 0) break;
        t.WaitInterruptible(60);
        t.ReopenConnection();
    }
    const long r = t.SendKCommand(target, command, -1, nullptr);
    // The transfer is over: what is not known is what the node made of it.
    const char* sent = "the bank's state after the transfer was not read back (";
    if (swm::isFailure(r)) {
        if (why) *why = sent + swm::failureReason(r) + ")";
        return false;
    }
    if (!dest.SetDataFromBuffer(t.Answer(), t.AnswerLength())) {
        if (why) *why = sent + std::string("the node's answer could not be read)");
        return false;
    }
    if (dest.GetStatus() == 0) return true;
    if (why) *why = "the node holds the bank as " + dest.GetStringStatus();
    return false;
}

long CSwmTransCopy::Execute() {
    if (!m_manager) return ReportAbort(109);
    const CSwmActiveTransactionInfo info = m_manager->GetActiveTransactionInfo();
    CSwmSwUnit* src = info.GetSourceSwmUnit();
    CSwmSwUnit* dst = info.GetDestSwmUnit();
    if (!src || !dst) return ReportAbort(101);
    // Kept in members because SendAbort and OnStopped need the same units and ids for the abort
    // and its report, outside the locals of this method.
    m_srcUnit = src->GetFE();
    m_srcId = static_cast<long>(src->GetSoftwareID());
    m_dstUnit = dst->GetFE();
    m_dstId = static_cast<long>(dst->GetSoftwareID());
    const bool sameUnit = src->GetFE() == dst->GetFE();
    // A copy from a far end to this node names the far end's hop back here: without it the image would
    // go to another node or none, after the destination bank was erased.
    if (m_srcUnit > 999 && m_dstUnit <= 999) {
        const std::string why = CDunmere::ReverseHopFailure(src->GetReverseHopID(), m_srcUnit / 1000);
        if (!why.empty()) {
            const SSwmErrorDetail detail{m_srcUnit, m_srcId, why};
            return ReportAbort(101, &detail);
        }
    }

    std::string erase = swm::format(swm::text(swm::IDS_CMD_ERASE).c_str(), static_cast<long>(dst->GetSoftwareID()));
    short eraseTarget = dst->GetFE() > 999 ? 126 : dst->GetFE();
    if (dst->GetFE() > 1000) AddFarEndPrefix(dst->GetFE(), erase);
    if (!SendWithBusyRetry(eraseTarget, erase)) {
        ReopenConnection();
        const SSwmErrorDetail detail{dst->GetFE(), static_cast<long>(dst->GetSoftwareID()),
                                     swm::failureReason(ovra::kNodeBusy)};
        return ReportAbort(102, &detail);
    }
    if (swm::isFailure(LastResult())) {
        // Copying over a bank the node did not erase would mix two images.
        const SSwmErrorDetail detail{dst->GetFE(), static_cast<long>(dst->GetSoftwareID()),
                                     swm::eraseFailureReason(LastResult(), "start the copy again")};
        return ReportAbort(102, &detail);
    }

    // The copy command goes to the source unit, which must be told how to reach the destination.
    // From 5 to 2007 it carries the destination's hop id and unit 7, and is not wrapped. From 2007
    // to 5 it carries the source's reverse hop id and unit 5, and is wrapped for the far end.
    // Between two far units the hop stays 0 and only the unit number is reduced; between two near
    // units nothing is changed.
    const bool srcFar = m_srcUnit > 999, dstFar = dst->GetFE() > 999;
    int hop = 0;
    long dstUnit = dst->GetFE();
    bool wrap = false;
    if (srcFar && !dstFar) {
        hop = src->GetReverseHopID();
        wrap = true;
    } else if (!srcFar && dstFar) {
        hop = dst->GetHopID();
        dstUnit = dst->GetFE() % 1000;
    } else if (srcFar && dstFar) {
        dstUnit = dst->GetFE() % 1000;
        wrap = true;
    }
    std::string copy = swm::format(swm::text(swm::IDS_CMD_COPY).c_str(), m_srcId, hop, dstUnit);
    if (wrap) AddFarEndPrefix(m_srcUnit, copy);
    COvraFenkCSError error;
    // Set before the send, not after it: a stop that comes while the command is on its way must
    // find the copy ordered, so that OnStopped sends an abort for it.
    m_ordered = true;
    const long r = SendMenuCommand(srcFar ? 126 : m_srcUnit, copy, -1, &error);
    // A Stop that came before the command went out (after the erase, or while the link was busy): the
    // send ended at once and the node never got it; the stop ends the work without a report.
    if (r == ovra::kCancelledBeforeSend) {
        // Takes the mark back, so that OnStopped reports a stop before the start instead of
        // aborting a copy the node was not given.
        m_ordered = false;
        if (IsStopped()) return 0;
    }
    // The node took the copy and then the link was lost: the pause gives it time before the first
    // poll, and the polling below finds out how the copy goes.
    if (acceptedDespite(error, false)) {
        WaitInterruptible(150);
    } else if (swm::isFailure(r)) {
        ReopenConnection();
        // A copy command the node left unanswered may have started the copy all the same.
        const SSwmErrorDetail detail{m_srcUnit, m_srcId,
                                     swm::failureReason(r) +
                                         (swm::notAnswered(r) ? "; it may be copying all the same: the copy's outcome "
                                                                "is unknown (Refresh reads the banks again)"
                                                              : "")};
        return ReportAbort(101, &detail);
    }

    std::string query = swm::text(swm::IDS_CMD_PACKET_STATE);
    const short queryTarget = addressed(m_srcUnit, query, 999);
    CSwmPacketStateInfo state;
    long polled = 0;
    // Why the copy's progress can no longer be read, empty while it can: the node fell silent (the link
    // gave its poll up), refused the query, or cut its answer short. Whether the copy ended, and how,
    // nobody can tell then; polling on would only hide that.
    std::string unread;
    bool silent = false;
    // Has three outcomes. True means that state holds fresh data. False with unread empty means a
    // stop or a busy node, so the caller may ask again. False with unread filled means that asking
    // again is pointless and the caller must end with outcomeUnknown.
    const auto poll = [&]() {
        COvraFenkCSError e;
        polled = SendKCommand(queryTarget, query, -1, &e);
        if (IsStopped() || polled == ovra::kNodeBusy) return false;
        silent = polled == ovra::kTimeout || polled == ovra::kLinkLost || polled == ovra::kNotConnected;
        if (silent) {
            unread = "the node stopped answering after it took the copy";
        } else if (ovra::isRefusal(polled)) {
            unread = "the copy's progress was not read (" + swm::failureReason(polled) + ")";
        } else if (polled < 0 || DecodeAnswer() != 0 || AnswerLength() < 20) {
            // SetData is reached only with an answer that decoded well and has at least 20 bytes;
            // a shorter one leaves state as it was.
            unread = "the copy's progress was not read (the node's answer was cut short)";
        } else {
            state.SetData(Answer());
            return true;
        }
        return false;
    };
    const auto outcomeUnknown = [&]() {
        // Only silence calls for a new connection; after a refusal or a short answer the link
        // itself still works.
        if (silent) ReopenConnection();
        const SSwmErrorDetail detail{dst->GetFE(), static_cast<long>(dst->GetSoftwareID()),
                                     unread + "; the copy's outcome is unknown (Refresh reads the banks again)"};
        return ReportAbort(109, &detail);
    };
    if (poll()) {
        // Whole packets by integer division: a total of 1000 with packets of 300 gives 3. A packet
        // size of zero would divide by zero, so a fixed 3 stands in. Copies within one unit get no
        // progress steps at all.
        const long count = state.GetPacketSize() ? static_cast<long>(state.GetTotalSize() / state.GetPacketSize()) : 3;
        if (!sameUnit) {
            ReportStep(-4, count, nullptr);
            ReportStep(static_cast<long>(state.GetProgress()), static_cast<long>(state.GetProgress()), nullptr);
        }
    } else if (!unread.empty()) {
        return outcomeUnknown();
    }
    // The node's copy has an end; a node that never reports it must not keep the worker for ever.
    const std::int64_t deadline = base::nowMs() + kPollLimitMs;
    bool finished = false;
    // The first poll above only sets up the progress and cannot end the copy; the end is taken
    // from the polls in this loop. The deadline is tested at the top of each round, so a node that
    // stays busy, which makes poll return false without a reason, also runs into it.
    while (!finished && !IsStopped()) {
        if (base::nowMs() >= deadline) {
            // The node never said its copy was over: it is aborted there, and the failure says so.
            std::string why;
            const bool aborted = SendAbort(why);
            ReopenConnection();
            const SSwmErrorDetail detail{
                m_dstUnit, m_dstId,
                "the node did not report the end of the copy within an hour; " +
                    (aborted ? std::string("the copy was aborted on the node")
                             : "the node did not confirm its abort (" + why + "): it may go on copying into that bank")};
            return ReportAbort(109, &detail);
        }
        WaitInterruptible(50);
        // The wait can be cut short by a stop; leaving here avoids one more query after it.
        if (IsStopped()) break;
        if (poll()) {
            if (!sameUnit)
                ReportStep(static_cast<long>(state.GetProgress()), static_cast<long>(state.GetProgress()), nullptr);
            // Both conditions are needed: state 1 with progress left is still a running copy. The
            // result is kept in m_copyEnded for OnStopped, which then has no abort to send.
            finished = state.GetState() == 1 && state.GetProgress() == 0;
            m_copyEnded = finished;
        } else if (!unread.empty()) {
            return outcomeUnknown();
        }
    }
    if (IsStopped()) {
        ReportStep(-1, -1, nullptr);
        return 0;
    }
    SSwmErrorDetail detail{m_dstUnit, m_dstId, {}};
    // The end of the copy does not yet prove a good bank, so success depends on the status read
    // back. On failure the same call has put its reason into the detail reported below.
    if (SwmReReadDestination(*this, *dst, true, &detail.reason)) {
        if (!IsStopped()) ReportStep(-1, -1, nullptr);
        return 0;
    }
    return ReportAbort(109, &detail);
}

// Decides from the two marks Execute left, m_copyEnded and m_ordered, what a stop means: nothing
// to do, stopped before the start, or a running copy that must be aborted.
long CSwmTransCopy::OnStopped() {
    // The node's copy was over before the Stop: nothing to abort, and the stop is plain.
    if (m_copyEnded) return 0;
    // Stopped before the copy was ordered: the node has no copy to abort, and nothing more goes out.
    if (!m_ordered) {
        ReportStopOutcome(swm::kStoppedBeforeStart);
        return 0;
    }
    // The node may go on copying into the destination: a stop it did not confirm is no plain stop.
    std::string why;
    if (SendAbort(why)) return 0;
    const SSwmErrorDetail detail{m_dstUnit, m_dstId, why};
    ReportStopOutcome(swm::kStopNotConfirmed, &detail);
    return 0;
}

// Sent to the source unit, as the copy command was, because that unit does the copying. Both a
// stop and the expired deadline use it. Only a false return fills why, and a lost link after
// acceptance counts as confirmed.
bool CSwmTransCopy::SendAbort(std::string& why) {
    std::string abort = swm::text(swm::IDS_CMD_COPY_ABORT);
    const short target = addressed(m_srcUnit, abort, 999);
    COvraFenkCSError error;
    const long r = SendMenuCommand(target, abort, -1, &error);
    if (!swm::isFailure(r) || acceptedDespite(error, false)) return true;
    if (ovra::isRefusal(r) || r == ovra::kNodeBusy) why = swm::failureReason(r);
    else if (r == ovra::kCancelledBeforeSend) why = "the abort was not sent: the link stayed busy";
    else why = "the node did not answer";
    return false;
}

void CSwmTransDownload::ReportTransferFailed(const char* reason) {
    const SSwmErrorDetail detail{m_destUnit, m_destId, swm::transferFailureText(reason)};
    ReportError(108, 0, &detail);
}

void CSwmTransDownload::Stop() {
    // The flag goes up before the id is read, while Execute stores the id before it tests the
    // flag. Whichever side comes first, one of them sees the other and kills the transfer. The
    // local copy keeps the tested id and the killed id the same.
    RaiseStop();
    const long id = m_tftpId;
    if (id >= 0 && !m_done) TFTPKillTransaction(id);
}

// Asks the unit for its state and reads the first 32 bytes of the image; a shorter file counts as
// unread. A failed query makes this false only when byte 28 of the image is 'c'. For other images
// Execute looks at m_readyResult itself and turns down a unit that did not answer.
bool CSwmTransDownload::CheckUnitReady(short unit) {
    COvraCore* link = Link();
    bool commandOk = false;
    if (link) {
        std::string command = "k:11,1,200,0";
        const short target = addressed(unit, command, 999);
        std::uint8_t answer[swm::kAnswerCapacity];
        int length = sizeof answer;
        const long r = link->SendMenuCommand(target, reinterpret_cast<const BYTE*>(command.data()),
                                             static_cast<int>(command.size()), answer, &length, 1, -1, -1, -1, -1,
                                             nullptr, CString());
        m_readyResult = r;
        commandOk = !swm::isFailure(r);
    }
    std::ifstream f(m_path, std::ios::binary);
    char header[32];
    m_imageUnread = !f || !f.read(header, sizeof header);
    if (m_imageUnread) return false;
    return !(header[28] == 'c' && !commandOk);
}

bool CSwmTransDownload::IsResumeAllowed(short unit) {
    CQel* model = Model();
    if (!model || !m_resumeRequested) return false;
    auto ne = model->GetNode();
    if (!ne) return false;
    CQelFe* fe = nullptr;
    // Near units are 1 to 998. Far units split into far end and unit: 3012 is unit 12 at far end
    // 3. Numbers outside both ranges, such as 999 and 1000, leave fe null and so get no resume.
    if (unit >= 1 && unit <= 998) {
        fe = ne->GetFe(static_cast<unsigned>(unit));
    } else if (unit > 1000) {
        // A far unit keeps its continuation support in the far-end model, which is there only while
        // far-end management is on.
        auto* fem = dynamic_cast<CQelFem*>(&ne->GetFEM());
        if (fem && fem->IsFEMEnabled()) fe = fem->FindFEMFe(unit / 1000, unit % 1000);
    }
    return fe && fe->GetSWDLContinueSupport();
}

long CSwmTransDownload::Execute() {
    if (!m_manager || !Link()) return ReportAbort(109);
    const CSwmActiveTransactionInfo info = m_manager->GetActiveTransactionInfo();
    CSwmSwUnit* dst = info.GetDestSwmUnit();
    // A download has a destination only; a source bank in the transaction means that it was set up
    // for a copy.
    if (info.GetSourceSwmUnit() || !dst) return ReportAbort(101);
    m_destUnit = dst->GetFE();
    m_destId = static_cast<long>(dst->GetSoftwareID());
    CQel* model = Model();
    if (!model) return ReportAbort(109);
    if (!CheckUnitReady(m_destUnit)) {
        const SSwmErrorDetail detail{m_destUnit, m_destId,
                                     m_imageUnread ? std::string("the software file could not be read")
                                                   : swm::failureReason(m_readyResult)};
        return ReportAbort(101, &detail);
    }
    if (IsStopped()) return ReportStep(-1, -1, nullptr);
    // A unit that did not answer is not ready either: the erase and the transfer would only wait on it
    // again.
    if (m_readyResult == ovra::kTimeout || m_readyResult == ovra::kLinkLost || m_readyResult == ovra::kNotConnected) {
        const SSwmErrorDetail detail{m_destUnit, m_destId, swm::failureReason(m_readyResult)};
        return ReportAbort(101, &detail);
    }
    model->QuerySWDLFenkChannelNumber(Link(), static_cast<unsigned>(m_destUnit), 0, m_channel);
    bool resume = IsResumeAllowed(m_destUnit);
    bool erased = false;
    // A bank with status 2 is loaded without an erase and without the progress query, and keeps
    // the resume choice made above.
    if (dst->GetStatus() != 2) {
        bool skipErase = false;
        if (resume) {
            std::string query = "k:11,1,200,1";
            const short target = addressed(m_destUnit, query, 999);
            COvraFenkCSError e;
            SendKCommand(target, query, -1, &e);
            if (DecodeAnswer() == 0 && AnswerLength() >= 20) {
                CSwmPacketStateInfo state;
                state.SetData(Answer());
                // Progress other than zero means that part of an earlier load is still there to be
                // continued, and an erase would destroy it.
                skipErase = state.GetProgress() != 0;
            }
        }
        if (!skipErase) {
            // Once the bank is erased there is nothing to continue, so the transfer must be
            // registered as one from the start.
            resume = false;
            std::string erase = swm::format(swm::text(swm::IDS_CMD_ERASE).c_str(), m_destId);
            const short target = m_destUnit > 999 ? 126 : m_destUnit;
            if (m_destUnit > 1000) AddFarEndPrefix(m_destUnit, erase);
            const bool sent = SendWithBusyRetry(target, erase);
            if (IsStopped()) {
                ReportStep(-1, -1, nullptr);
                return 0;
            }
            // Loading over a bank that was not erased would mix two images.
            if (!sent || swm::isFailure(LastResult())) {
                const SSwmErrorDetail detail{m_destUnit, m_destId,
                                             swm::eraseFailureReason(sent ? LastResult() : ovra::kNodeBusy,
                                                                     "start the download again")};
                return ReportAbort(101, &detail);
            }
            erased = true;
        }
    }
    if (!IsStopped()) {
        // Each way out from here on has to unregister this handle, also when the download could
        // not be registered.
        const std::int32_t handle = TFTPRegisterSubsystem(kSwmTftpSubsystem);
        const std::string name = "SWDownload" + std::to_string(m_destId);
        const long id = TFTPRegisterDownload(handle, name.c_str(), m_path.c_str(), m_destUnit, &SwmTftpDownloadCallback,
                                             this, resume ? 1 : 0, Link(), model);
        if (id < 0) {
            TFTPUnregisterSubsystem(handle);
            const SSwmErrorDetail detail{m_destUnit, m_destId,
                                         std::string(swm::kTransferNotStarted) +
                                             (erased ? "; the bank had been erased for the download" : "")};
            return ReportAbort(109, &detail);
        }
        // The flags are cleared and the id is stored before the activation: the callback drops
        // events whose id is not m_tftpId, and clearing m_done later could wipe out an end already
        // signalled, leaving the wait below without one.
        m_done = false;
        m_failed = false;
        m_tftpId = id;
        TFTPActivateTransaction(id);
        // Catches a stop raised before m_tftpId was stored, when Stop() had no id to kill.
        if (IsStopped()) TFTPKillTransaction(id);
        while (!m_done && !IsStopped()) base::sleepMs(50);
        TFTPUnregisterSubsystem(handle);
    }
    // The callback has already reported the cause with code 108, so no detail is added here. After
    // a stop the failure does not count and the branch below ends the work plainly.
    if (m_failed && !IsStopped()) return ReportAbort(101);
    if (IsStopped()) {
        ReportStep(-1, -1, nullptr);
        return 0;
    }
    SSwmErrorDetail detail{m_destUnit, m_destId, {}};
    if (SwmReReadDestination(*this, *dst, true, &detail.reason)) {
        if (!IsStopped()) {
            // The bank read back is the last step of the total the transfer's start gave: the bar fills.
            ReportStep(static_cast<long>(GetSelectionList().size()) + m_packets, -1, nullptr);
            ReportStep(-1, -1, nullptr);
        }
        return 0;
    }
    return ReportAbort(109, &detail);
}

std::int32_t SwmTftpDownloadCallback(void* ctx, std::int32_t id, std::uint16_t event, std::intptr_t* data) {
    auto* t = static_cast<CSwmTransDownload*>(ctx);
    // Events of another transfer, or ones that come before the id is stored, are dropped.
    if (!t || id != t->m_tftpId) return 0;
    if (event == kTftpEventPackets) {
        t->m_packets = static_cast<long>(data[0]);
        t->ReportStep(-4, static_cast<long>(t->GetSelectionList().size()) + t->m_packets - 1, nullptr);
    } else if (event == kTftpEventProgress) {
        // A progress value below zero is not a step but the sign that the transfer is over.
        if (data[0] >= 0) t->ReportStep(static_cast<long>(data[0]), -1, nullptr);
        else t->m_done = true;
    } else if (event == kTftpEventFailed) {
        // A stop kills the transfer: that is no transfer error.
        if (!t->IsStopped()) {
            t->ReportTransferFailed(reinterpret_cast<const char*>(data[1]));
            t->m_failed = true;
        }
        // Set last, after m_failed: Execute leaves its wait as soon as it sees m_done and then
        // reads m_failed to tell failure from success.
        t->m_done = true;
    }
    return 0;
}

long CSwmTransRefresh::Execute() {
    std::map<short, CSwmSwUnit*> units;
    GetDistinctUnits(units);
    CDunmere* core = Core();
    // With nothing to read, the selections are still cleared and the end reported, so this looks
    // like a refresh that has finished.
    if (units.empty() || !Link() || !Model()) {
        if (core) core->ClearAllSelections();
        ReportStep(-3, -1, nullptr);
        return 0;
    }
    const std::int32_t handle = TFTPRegisterSubsystem(kSwmTftpSubsystem);
    for (const auto& [unit, u] : units) {
        if (IsStopped()) break;
        // The members describe one transfer at a time, so they are reset for each unit. An id of
        // -1 matches no registered transfer, which keeps the callback and Stop() from acting
        // between two units.
        m_done = false;
        m_failed = false;
        m_refused = false;
        m_tftpId = -1;
        m_currentUnit = unit;
        char name[16];
        CDunmere::CreateSWConfigurationFileName(name, unit);
        const long id = TFTPRegisterUpload(handle, name, unit, &SwmTftpFreshCallback, this, Link(), Model());
        // A transfer that cannot be registered ends the whole refresh, not just this unit, and the
        // selections are left as they are.
        if (id < 0) {
            SSwmErrorDetail detail;
            detail.unit = unit;
            detail.reason = swm::kTransferNotStarted;
            ReportError(109, 0, &detail);
            TFTPUnregisterSubsystem(handle);
            return 0;
        }
        m_tftpId = id;
        TFTPActivateTransaction(id);
        while (!m_done && !IsStopped()) base::sleepMs(50);
        // A unit whose list the node refused is that unit's alone (reported with the node's reason);
        // a transfer that fell silent ends the read, as the next ones would wait out the same silence.
        if (m_failed && !m_refused) {
            TFTPUnregisterSubsystem(handle);
            return 0;
        }
        m_tftpId = -1;
        m_currentUnit = -1;
    }
    TFTPUnregisterSubsystem(handle);
    // Cleared before the end is reported: an operation the window starts on that report builds a
    // new selection, which a later clear would take away.
    if (core) core->ClearAllSelections();
    ReportStep(-3, -1, nullptr);
    return 0;
}

void CSwmTransRefresh::Stop() {
    // The flag comes first here too. Between two units the id is -1 and there is nothing to kill;
    // the raised flag then ends the loop in Execute before the next unit.
    RaiseStop();
    const long id = m_tftpId;
    if (id >= 0 && !m_done) TFTPKillTransaction(id);
}

std::int32_t SwmTftpFreshCallback(void* ctx, std::int32_t id, std::uint16_t event, std::intptr_t* data) {
    auto* t = static_cast<CSwmTransRefresh*>(ctx);
    if (!t || id != t->m_tftpId) return 0;
    if (event == kTftpEventFailed) {
        if (!t->IsStopped()) {
            SSwmErrorDetail detail;
            detail.unit = t->m_currentUnit;
            detail.reason = swm::transferFailureText(reinterpret_cast<const char*>(data[1]));
            // On a failure, data[0] equal to 1 marks a refusal by the node. Execute goes on to the
            // next unit after a refusal and gives up after any other failure.
            detail.refused = data[0] == 1;
            t->m_refused = detail.refused;
            t->ReportError(108, 0, &detail);
            t->m_failed = true;
        }
        t->m_done = true;
    } else if (event == kTftpEventProgress && data[0] == -1) {
        // A progress event of -1 ends the upload and brings the configuration text in data[1];
        // other progress events are ignored. With no text or no core the unit simply counts as
        // done. The text is processed even after a stop, which only holds back the error report
        // for a negative result.
        CDunmere* core = t->Core();
        if (data[1] && core &&
            core->ProcessRefreshConfigurationData(reinterpret_cast<const char*>(data[1]), t->m_currentUnit) < 0 &&
            !t->IsStopped()) {
            // That unit's alone, as a refused list is: the read goes on to the others.
            SSwmErrorDetail detail;
            detail.unit = t->m_currentUnit;
            detail.reason = swm::kListCutShort;
            detail.refused = true;
            t->m_refused = true;
            t->ReportError(108, 0, &detail);
            t->m_failed = true;
        }
        // Raised after the data has been processed and the flags are set, since Execute may move
        // on to the next unit and change m_currentUnit once it sees this.
        t->m_done = true;
    }
    return 0;
}
