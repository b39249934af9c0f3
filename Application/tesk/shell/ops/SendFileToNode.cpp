#include "shell/ops/SendFileToNode.h"

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/NodeActors.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelItems.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/ProgressInfo.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/RestartPages.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"
#include "base/Format.h"
#include "shell/app/TeskApp.h"
#include "shell/connect/SecPasswordDlgs.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/OpsSeams.h"
#include "shell/ops/OpsStrings.h"
#include "shell/ops/StruCmpReportDlg.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/WaitActors.h"
#include "ui/Interaction.h"

namespace {

constexpr unsigned kSendPasswordDefinition = 20200;

CCfgList* listItem(CQelNe* ne, unsigned id) {
    return ne ? dynamic_cast<CCfgList*>(ne->SeekCfgObject(ne->GetFeNumber(), id, CFG_NO_PARAM, CFG_NO_PARAM)) : nullptr;
}

bool yes(unsigned id, unsigned icon) {
    return fw::interaction().message(tesk::OpsStr(id), fw::kYesNo | icon) == fw::IdYes;
}

}  // namespace

CSendFileToNodeRun::CSendFileToNodeRun(CapwFrameWnd* frame, CTeskApp& app) : m_pFrame(frame), m_app(app) {}

CSendFileToNodeRun::Attempt CSendFileToNodeRun::SendOnce(const std::string& password) {
    Attempt a;
    CQel* model = m_app.GetModel();
    CQelNe* ne = m_app.GetNodePtr();
    CCfgList* fenk = listItem(ne, 1021);
    CCfgList* lmp = listItem(ne, 1026);
    // The file's confirmations as they are, a node's own number included, to put back after the walk.
    std::string fenkValue, lmpValue;
    if (fenk) fenk->GetValueAsString(fenkValue);
    if (lmp) lmp->GetValueAsString(lmpValue);
    const bool fenkUnknown = fenk && fenk->IsValueUnknown(), lmpUnknown = lmp && lmp->IsValueUnknown();
    // The node answers the file's port changes only after the whole file is in.
    if (fenk) fenk->SetFenkAttr(2);
    if (lmp) lmp->SetFenkAttr(2);
    if (model) model->MarkCfgDwldItems();
    CQelFePosition* positions = nullptr;
    int count = 0;
    CQelFe* failing = nullptr;
    auto actor = std::make_unique<CQelSendFileToNodeProgressActor>(model, m_app.GetCommCore(), m_nStage, positions,
                                                                   count, failing);
    actor->SetPassword(password);
    actor->SetFMNodeProtection(m_nProtection);
    actor->SetFMConfiramtionLMP(m_nLmp);
    actor->SetFMConfiramtionFenkP(m_nFenk);
    // Node files carry no password: the node keeps the one it has.
    actor->SetFMPassword("");
    {
        CPrgs prgs(165, false, m_pFrame);
        // It rewrites the node's whole configuration: the user sees it happen, however fast the node is.
        prgs.ShowAtOnce();
        prgs.SetActor(actor.get());
        a.result = prgs.Send();
    }
    if (fenk) fenk->SetValueFromString(fenkValue);
    if (lmp) lmp->SetValueFromString(lmpValue);
    // What the file did not hold it still does not hold.
    if (fenkUnknown) fenk->SetValueUnknown(true);
    if (lmpUnknown) lmp->SetValueUnknown(true);
    actor->GetComparisonResultString(a.report);
    if (failing) {
        a.failingKind = failing->IsA();
        a.failingUnit = static_cast<int>(failing->GetFeNumber());
        failing->GetFeName(a.unitName);
        failing->GetFeType(a.unitType);
    }
    m_pActor = std::move(actor);
    return a;
}

long CSendFileToNodeRun::ResetActiveUnit() {
    CQelNe* ne = m_app.GetNodePtr();
    CQel* model = m_app.GetModel();
    BYTE slot = 0;
    if (!model || model->QueryActiveIUSlotByte(slot) < 0 || !ne) return QEL_E_FAIL;
    CQelFe* unit = ne->FindFe(slot);
    if (!unit) return QEL_E_FAIL;
    std::unique_ptr<CCfgObject> item(QelMakeItem(kResetDefinition, nullptr));
    if (!item) {
        fw::interaction().message(tesk::OpsStr(183), fw::kIconError);
        return QEL_E_OUTOFMEMORY;
    }
    // The node restarts instead of answering: silence is the expected answer (the actor tells it from a refusal).
    item->SetPropertyBit_ReturnsAlwaysError();
    // The road of every unit restart: it asks first of what a changed protection builds anew, and of
    // the windows a restart closes; Cancel ends its wait and the send stops there.
    const long r = tesk::RunUnitRestart(unit->GetFeNumber(), item.get(), tesk::IDS_NS_RESETTING, 122,
                                        tesk::kUnitRestartWaitMs, nullptr, m_pFrame, tesk::kRestartCallerSaysCancel);
    if (r == RESULT_CANCELLED) TellSendCancelled("The node file", m_pFrame);
    // The user kept an edit or a window: the restart said so, and the file is not sent without it.
    if (r == tesk::kUnitRestartDeclined || r == tesk::kUnitRestartNotStarted)
        fw::interaction().message("The node file was not sent: the node takes the file's protection mode only "
                                  "with the reset of its active indoor unit.",
                                  fw::kIconExclamation, 0, m_pFrame);
    return r;
}

void CSendFileToNodeRun::ShowComparison(const std::string& report) {
    CApwStruCmpReportDlg dlg(report, m_pFrame);
    dlg.doModal();
}

bool CSendFileToNodeRun::OpenPortSheet(long code) {
    auto& seam = tesk::nodeOpsSeams().portSettingsSheet;
    return seam && m_pFrame && seam(*m_pFrame, code);
}

bool CSendFileToNodeRun::OpenRadioSheet(int unit, const std::string& title) {
    auto& seam = tesk::nodeOpsSeams().radioSettingsSheet;
    return seam && m_pFrame && seam(*m_pFrame, unit, title);
}

bool CSendFileToNodeRun::AskPassword(std::string& password) {
    std::unique_ptr<CCfgObject> item(QelMakeItem(kSendPasswordDefinition, nullptr));
    if (!item) return false;
    CSecPasswordDlg dlg(item.get(), m_app.GetCommCore(), m_pFrame);
    if (dlg.doModal() != fw::IdOk) return false;
    item->GetValueAsString(password);
    return true;
}

void CSendFileToNodeRun::ShowSendFailure(long result, int messageId) {
    // A cross-connection write that stopped part-way says which bank it left in what state.
    const CQel* model = m_app.GetModel();
    const std::string banks = model ? model->StorageSendFailureText() : std::string();
    // The result window words a failure without listed items from its own strings, which do not hold
    // this message.
    if (m_pActor && m_pActor->GetLastAction() != 0 && m_pActor->GetCountOfFailedItems() == 0 &&
        result != QEL_E_OUTOFMEMORY) {
        // A node that stopped answering or a lost link is named: the user did not cancel anything.
        // An item's failed command carries no code of its own: the link tells what it met.
        const COvraCore* link = m_app.GetCommCore();
        // Stopped before the first write of the file's settings (at a check, or the node fell silent
        // there): nothing of the file is on the node but the protection mode an earlier attempt gave it.
        const CQelNe* ne = m_app.GetNodePtr();
        const bool noWrite = ne && !ne->SendFileReachedWrites();
        const std::string notSent =
            !noWrite        ? "The node file was not sent, or not all of it."
            : m_nResets > 0 ? "The node file was not sent: the node took only its protection mode."
                            : "The node file was not sent.";
        std::string text = tesk::OpsStr(messageId);
        if (result == ovra::kLinkLost || result == QEL_E_CONNECTION_LOST || (link && link->IsLinkLost()))
            text = "The link to the node was lost. " + notSent;
        else if (result == ovra::kTimeout || result == QEL_E_NODE_SILENT || CPrgs::LastRunMetSilence())
            text = "The node does not answer. " + notSent;
        else if (const std::string why = QelFailureText(result); !why.empty())
            text = "The node file was not sent: " + why + ".";
        else if (!banks.empty())
            text = notSent;  // the banks' text gives the reason
        if (!banks.empty()) text += "\n\n" + banks;
        fw::interaction().message(text, fw::kIconError, 0, m_pFrame);
        return;
    }
    CPrgsResultDlg dlg(m_pActor.get(), m_pFrame);
    dlg.m_nMessageId = messageId;
    dlg.Show(kIconErrorId, result);
    if (!banks.empty()) fw::interaction().message(banks, fw::kIconError, 0, m_pFrame);
}

void CSendFileToNodeRun::PutBackNextMode() {
    if (!m_app.GetNodePtr()) return;
    CQelPutBackNextOpModeActor actor(m_app.GetModel(), m_app.GetCommCore());
    long r = 0;
    {
        CPrgs prgs(165, false, m_pFrame);
        prgs.SetActor(&actor);
        r = prgs.Send();
    }
    if (r >= 0) {
        fw::interaction().message("The node file was not sent. The protection mode it gave the node for its next "
                                  "restart was taken back: the node keeps its own.",
                                  fw::kIconExclamation, 0, m_pFrame);
        return;
    }
    fw::interaction().message(QelWithReason("The node file was not sent, and the node may take the file's protection "
                                            "mode at its next restart: its own could not be given back.",
                                            r),
                              fw::kIconError, 0, m_pFrame);
}

long CSendFileToNodeRun::Run() {
    CQelNe* ne = m_app.GetNodePtr();
    // What the file asks of the node's protection and port confirmations; its password is not in it.
    // A protection the file does not hold is the node's own: the send keeps it (0 keeps it).
    if (CCfgList* protection = listItem(ne, 1261))
        m_nProtection = protection->HoldsNoNodeValue() ? 0 : protection->GetFenkAttr();
    // A confirmation the file holds no value of is the node's own: the send reads it and keeps it.
    // One the file holds as a node's own number goes as that number, for the send to name.
    auto confirmation = [](CCfgList* item) {
        if (item->IsValueUnknown()) return CQelNe::kConfirmationNotInFile;
        return item->GetNodesOwnAttr().value_or(item->GetFenkAttr());
    };
    if (CCfgList* fenk = listItem(ne, 1021)) m_nFenk = confirmation(fenk);
    if (CCfgList* lmp = listItem(ne, 1026)) m_nLmp = confirmation(lmp);
    if (ne) {
        if (CCfgObject* change = ne->SeekCfgObject(ne->GetFeNumber(), 1263, CFG_NO_PARAM, CFG_NO_PARAM))
            change->SetValueFromString("");
    }
    m_strPassword.clear();
    // What an earlier send left as the node had it is not this send's to report.
    if (ne) ne->ForgetKeptSecrets();
    long r = 0;
    for (;;) {
        ++m_nAttempts;
        const Attempt a = SendOnce(m_strPassword);
        r = a.result;
        if (r == tesk::kSendFileOpModesDiffer) {
            if (!yes(248, fw::kIconQuestion)) return r;
            continue;
        }
        if (r == tesk::kSendFileResetActiveUnit) {
            if (m_nResets >= kMaxResets) {
                fw::interaction().message(
                    base::formatTemplate("The protection mode of the node did not change to the file's after %d resets "
                                         "of the active indoor unit. The node file was not sent.",
                                         kMaxResets),
                    fw::kIconError);
                return r;
            }
            ++m_nResets;
            if (const long reset = ResetActiveUnit(); reset < 0) {
                // The restart was not made: the node would take the file's mode at some later one.
                if (reset == tesk::kUnitRestartDeclined || reset == tesk::kUnitRestartNotStarted ||
                    reset == QEL_E_FAIL || tesk::IsResetRefusal(reset))
                    PutBackNextMode();
                return r;
            }
            continue;
        }
        if (r == tesk::kSendFileFenkPortDiffers || r == tesk::kSendFileLmpDiffers) {
            ShowComparison(a.report);
            if (!yes(110, fw::kIconQuestion) || !OpenPortSheet(r)) return r;
            continue;
        }
        if (r == tesk::kSendFileBadPassword) {
            fw::interaction().message(tesk::OpsStr(176), fw::kIconExclamation);
            r = tesk::kSendFileNoPassword;
        }
        if (r == tesk::kSendFileNoPassword) {
            std::string typed;
            if (!AskPassword(typed)) return r;
            m_strPassword = typed;
            continue;
        }
        if (r == QEL_E_HW_INCOMPATIBLE) {
            if (a.failingKind == 2 || a.failingKind == 3) {
                ShowComparison(a.report);
                const std::string title =
                    base::formatTemplate(tesk::OpsStr(142).c_str(), a.unitName.c_str(), a.unitType.c_str());
                if (!yes(110, fw::kIconQuestion) || !OpenRadioSheet(a.failingUnit, title)) return r;
                continue;
            }
            fw::interaction().message(tesk::OpsStr(167), fw::kIconExclamation);
            return r;
        }
        if (r == QEL_E_EQ_STRUCTURE_DIFFERS) {
            ShowComparison(a.report);
            fw::interaction().message(tesk::OpsStr(167), fw::kIconError);
            return r;
        }
        if (r < 0) {
            // A Cancel that cut no write short has no list to show; what went before it may be on the node.
            const bool cancelled = r == RESULT_CANCELLED || r == QEL_E_STOPPED || r == QEL_E_CANCELLED;
            if (cancelled && (!m_pActor || m_pActor->GetCountOfFailedItems() == 0)) {
                // The cross-connection banks the send had rewritten, deleted or switched to are named.
                const CQel* model = m_app.GetModel();
                const std::string banks = model ? model->StorageSendFailureText() : std::string();
                fw::interaction().message("The node file: sending it to the node was cancelled. The node may have "
                                          "taken what was sent before the Cancel." +
                                              (banks.empty() ? std::string() : "\n\n" + banks),
                                          fw::kIconExclamation, 0, m_pFrame);
                return r;
            }
            ShowSendFailure(r, 177);
            // The file carries no secrets: those the send came to before it stopped stay as the node has them.
            if (ne) {
                std::string kept;
                ne->ReportKeptSecrets(kept, true);
                if (!kept.empty()) ShowComparison(kept);
            }
            return r;
        }
        // The file carries no secrets: the user learns which ones the node kept, when it kept any.
        if (ne) {
            std::string kept;
            ne->ReportKeptSecrets(kept);
            if (!kept.empty()) ShowComparison(kept);
        }
        return r;
    }
}
