#include "shell/ops/NodeOps.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QVariant>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CfgItems/QelResults.h"
#include "NodeModel/NodeActors.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "ovra/OvraCore.h"
#include "units/LumoFe.h"
#include "shell/app/RegisteredMessages.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/connect/Connection.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/equipment/Composition.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwDocument.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/InstallAll.h"
#include "shell/ops/OpsSeams.h"
#include "shell/ops/OpsStrings.h"
#include "shell/ops/SendFileToNode.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/WaitActors.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"

namespace {

constexpr int kIconError = 32513;
// Order in which open windows are asked to send their own edits before Send All.
constexpr int kSendOrder[] = {2, 3, 4, 12, 13, 14, 15, 5, 6, 7, 8, 9, 10, 11, 16, 17, 1};

CEqvView* opsEquipmentView(const CapwFrameWnd& frame) {
    return dynamic_cast<CEqvView*>(frame.GetViewSlot(1));
}

bool cancelled(long r) {
    return r == RESULT_CANCELLED || r == QEL_E_STOPPED || r == QEL_E_CANCELLED;
}

bool nodeTypeIs(CTeskApp& app, const char* type) {
    const std::shared_ptr<CQelNe> ne = app.GetNode();
    std::string t;
    return ne && ne->GetNodeType(t) >= 0 && t == type;
}

bool versionList(CTeskApp& app, unsigned list) {
    CQel* model = app.GetModel();
    if (!model || !app.GetNodePtr()) return false;
    CVersionDB db;
    return db.GetCompatibilityStatus(list, 0, model);
}

std::string radioList(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : "\n") + n;
    return out;
}

// A second-family radio takes its settings only while it receives: the radios a send switches are
// named before the hop goes down, with a way out. True to go on.
bool agreeRadiosSwitch(const std::vector<std::string>& switching) {
    return switching.empty() ||
           fw::interaction().message("Sending places each of these radios that transmits in Receiving only (RX) "
                                     "mode, which breaks all hop traffic until the hop is commissioned:\n\n" +
                                         radioList(switching) + "\n\nDo you want to continue?",
                                     fw::kYesNo | fw::kIconExclamation | fw::kDefButton2) == fw::IdYes;
}

// Names the second-family radios a send placed in receive-only mode.
void sayRadiosNowReceivingOnly(CQel& model) {
    const std::vector<std::string> switched = CQelLumoFe::TakeRadiosSwitchedToRx(model);
    if (switched.empty()) return;
    fw::interaction().message(
        "These radios now receive only (RX); their hop carries no traffic until it is commissioned:\n\n" +
            radioList(switched),
        fw::kIconInformation);
}

void showResult(CQelProgressActor& actor, CapwFrameWnd* frame, long r, int message) {
    CPrgsResultDlg dlg(&actor, frame);
    dlg.m_nMessageId = message;
    dlg.Show(kIconError, r);
}

}  // namespace

namespace tesk {
NodeOpsSeams& nodeOpsSeams() {
    static NodeOpsSeams s;
    return s;
}
ToolSeams& toolSeams() {
    static ToolSeams s;
    return s;
}
std::string HistoryNotClearedText(long result) {
    if (result == ovra::kNodeBusy) return "The alarm history was not cleared from every unit: the node is busy.";
    const std::string refusal = QelRefusalText(result);
    if (refusal.empty()) return kHistoryNotCleared;
    // An illegal command is a unit without the clear: the program's own words for it, with the reason.
    if (result == ovra::kIllegalCommand) return QelWithRefusal(OpsStr(61491), refusal);
    return "The alarm history was not cleared from every unit: the node refused it (" + refusal + ").";
}
std::string HistoryNotClearedText(long result, const std::string& units) {
    return HistoryNotClearedText(result) + (units.empty() ? std::string() : "\n\n" + units);
}
bool HistoryClearAnswered(long result) {
    return result == 0 || ovra::isRefusal(result) || result == ovra::kNodeBusy;
}
void SayInStatusBar(QWidget* window, const std::string& text) {
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main) return;
    const QString said = QString::fromStdString(text);
    main->statusBar()->setProperty("said", said);
    main->statusBar()->showMessage(said);
}
void UnsayInStatusBar(QWidget* window, const std::string& text) {
    auto* main = qobject_cast<QMainWindow*>(window);
    const QString said = QString::fromStdString(text);
    if (!main || main->statusBar()->property("said").toString() != said) return;
    main->statusBar()->setProperty("said", QVariant());
    if (main->statusBar()->currentMessage() == said) main->statusBar()->clearMessage();
}
void resetOpsSeams() {
    nodeOpsSeams() = NodeOpsSeams{};
    toolSeams() = ToolSeams{};
}
}  // namespace tesk

void CapwFrameWnd::PauseEquipmentView() {
    if (CEqvView* v = opsEquipmentView(*this)) v->SuspendAutoRefresh();
}

void CapwFrameWnd::ResumeEquipmentView() {
    if (CEqvView* v = opsEquipmentView(*this)) v->ApplyRefreshSettings();
}

bool CapwFrameWnd::AskWindowsToSend() {
    for (int kind : kSendOrder) {
        CapwDocument* doc = GetDocumentSlot(kind);
        if (!doc || doc->SendPendingChanges()) continue;
        ActivateIfOpen(doc);
        return false;
    }
    return true;
}

void CapwFrameWnd::SendAll(bool quiet) {
    CQel* model = m_app.GetModel();
    if (m_app.GetConnectionState() == 1) {
        if (!quiet) {
            CNodeComposition composition(m_app.GetNodePtr());
            const unsigned question = composition.m_nOutdoorUnits > 0 ? 255 : 256;
            if (fw::interaction().message(tesk::OpsStr(question), fw::kYesNo | fw::kIconExclamation | fw::kDefButton2) !=
                fw::IdYes)
                return;
        }
        // A window's edits that the file does not hold yet go into it first, or nothing is sent.
        if (!AskWindowsToSend()) return;
        // The file carries every radio's settings: each radio that has some goes to receive only.
        if (model && !agreeRadiosSwitch(CQelLumoFe::RadiosAFileSendSwitches(*model))) return;
        if (model) model->SetSavingFromFileToNode(true);
        SendNodeFileToNode();
        if (model) model->SetSavingFromFileToNode(false);
        return;
    }
    if (!ConfirmSendToNode()) return;
    if (!AskWindowsToSend()) return;
    // The send walks the connected node's units only: a far node's edit is named, never skipped unsaid.
    if (const std::string far = tesk::UnsentFarItemsList(model); !far.empty())
        fw::interaction().message("Send All sends the settings of the connected node only. These changes to far "
                                  "nodes are not sent and stay marked:\n" +
                                      far + "\n\nSend them from the far node's settings.",
                                  fw::kIconInformation);
    // Alarm settings go to the node from Fault Settings alone: named, never skipped unsaid.
    if (const std::string alarms = tesk::UnsentAlarmSettingsList(model); !alarms.empty())
        fw::interaction().message("Send All does not send alarm settings. These changes are not sent and stay "
                                  "marked:\n" +
                                      alarms + "\n\nSend them with OK in Fault Settings.",
                                  fw::kIconInformation);
    CQelSendAllProgressActor actor(model, m_app.GetCommCore());
    if (!model || !actor.IsSendNeeded()) return;
    if (!agreeRadiosSwitch(CQelLumoFe::RadiosASendSwitches(*model))) return;
    long r;
    {
        CPrgs prgs(139, false, this);
        prgs.SetActor(&actor);
        r = prgs.Send();
    }
    if (r < 0 && !(cancelled(r) && actor.GetCountOfFailedItems() == 0)) showResult(actor, this, r, 137);
    sayRadiosNowReceivingOnly(*model);
    UpdateEquipmentView();
    InvalidateReportView();
}

void CapwFrameWnd::SendNodeFileToNode() {
    CQel* model = m_app.GetModel();
    if (m_app.GetConnectionState() != 1 || !model || !m_app.GetNodePtr()) return;
    CApwConnection* connection = CApwConnection::Of(*this);
    COvraCore* link = m_app.GetCommCore();
    if (!connection || !link) return;
    std::string address;
    int value1 = 0, value2 = 0;
    // The node the user last reached over the network (kept across runs) is offered again: a serial
    // port that leads nowhere would first wait out every speed of its scan.
    if (!connection->LastNetworkNode().empty()) {
        address = connection->LastNetworkNode();
        if (!connection->OpenChosenNode(address, value1, value2)) return;
    } else if (!OpenConfiguredLink(*connection, address, value1, value2)) {
        return;
    }
    SendOpenedNodeFile();
}

bool CapwFrameWnd::OpenConfiguredLink(CApwConnection& connection, std::string& address, int& value1, int& value2) {
    COvraFenkCSError why;
    const long r = connection.OpenLocalLink(address, value1, value2, &why);
    if (r == QEL_E_OUTOFMEMORY) {
        fw::interaction().message(tesk::OpsStr(183), fw::kIconError);
        return false;
    }
    if (r == RESULT_CANCELLED) {
        // The user's Cancel ended the scan of the port's speeds: nothing was sent.
        TellSendCancelled("The node file", this);
        return false;
    }
    if (r < 0) {
        // A missing serial port is named before the offer of another way.
        const std::string reason = why.GetErrorText();
        const std::string question = (reason.empty() ? std::string() : reason + "\n\n") + tesk::OpsStr(118);
        if (fw::interaction().message(question, fw::kYesNo | fw::kIconError) != fw::IdYes) return false;
        // The node through the node-communication library instead of the serial port.
        return connection.OpenChosenNode(address, value1, value2);
    }
    return true;
}

void CapwFrameWnd::SendOpenedNodeFile() {
    CQel* model = m_app.GetModel();
    COvraCore* link = m_app.GetCommCore();
    link->SetFenkTunnelingMode(false);
    // The send marks every item to go; the file keeps the mark it had before.
    const bool fileChanged = model->CheckModel();
    model->ActionOnModel(1);
    auto* security = dynamic_cast<CSecPrivilegeCore*>(m_app.GetSecurityCore());
    // The file send asks for the password itself; the link's prompt would ask a second time.
    if (security) security->SuspendPrompts(true);
    m_bSendingNodeFile = true;
    UpdateConnectionStatusText();
    long sent = 0;
    {
        CSendFileToNodeRun run(this, m_app);
        sent = run.Run();
    }
    if (security) security->SuspendPrompts(false);
    link->CloseT();
    model->ActionOnModel(2);
    if (!fileChanged && model->CheckModel()) model->ActionOnModel(aom_clear_modified);
    m_bSendingNodeFile = false;
    OnUpdateFrameTitle();
    UpdateEquipmentView();
    // A failure was shown by the run; success is said too.
    const bool unanswered = sent >= tesk::kSendFileNoPassword && sent <= tesk::kSendFileResetActiveUnit;
    if (sent >= 0 && !unanswered)
        fw::interaction().message("The node file was sent to the node.", fw::kIconInformation);
    sayRadiosNowReceivingOnly(*model);
}

bool CapwFrameWnd::SendInstallAll(bool quiet, bool force, std::vector<std::string>* told) {
    std::vector<std::uint8_t> buffer;
    try {
        buffer.assign(4096, 0);
    } catch (const std::bad_alloc&) {
        fw::interaction().message(tesk::OpsStr(183), fw::kIconError);
        return true;
    }
    // Its re-read builds the model anew: what the model holds unsent is lost unless the user says No
    // before anything goes to the node. The commissioning wizard's quiet run holds its own settings.
    if (CEqvView* v = opsEquipmentView(*this); v && !quiet && !v->AgreeToLoseUnsent("Install All was not sent"))
        return false;
    if (IsAnyNodeWindowOpen()) {
        if (!quiet && fw::interaction().message(tesk::OpsStr(1559), fw::kYesNo | fw::kIconQuestion | fw::kDefButton2) !=
                          fw::IdYes)
            return true;
        if (!eqvEnvironment().CloseNodeWindows()) return true;
    }
    CEqvView* view = opsEquipmentView(*this);
    if (view) view->SuspendAutoRefresh();
    bool sent = false;
    bool cancelled = false;
    bool unconfirmed = false;
    if (m_app.GetCommCore()) {
        CPrgs prgs(false, this);
        tesk::RunInstallAll(prgs, sent, force, &cancelled, &unconfirmed);
    }
    // The node left the command unanswered: it may be installing its units. The user says whether to
    // read them now, as after a Cancel; nothing waits the install's time.
    if (!sent && unconfirmed && view) {
        if (!view->AskRereadAfterUnconfirmed("Install All")) {
            if (!quiet) view->ApplyRefreshSettings();
            return true;
        }
        sent = true;
    }
    if (!sent) {
        // Cancelled before it went out: the node has nothing of it.
        if (cancelled) TellSendCancelled("Install All", this);
        if (!quiet && view) view->ApplyRefreshSettings();
        return !cancelled;
    }
    if (!cancelled && !unconfirmed) {
        // The node takes its time to bring the units in.
        CPrgsWaitActor wait(45000, 9020);
        CPrgs prgs(false, this);
        prgs.SetActor(&wait);
        cancelled = prgs.Refresh() == RESULT_CANCELLED;
    }
    view = opsEquipmentView(*this);
    if (!view) return !cancelled;
    // One Cancel ends the command; the node may hold part of it, so the user says whether to read the
    // node now. The wizard's quiet run asks too: its picture must not go stale unsaid.
    if (cancelled && !view->AskRereadAfterCancel("Install All")) {
        if (!quiet) view->ApplyRefreshSettings();
        return false;
    }
    // The commissioning wizard's protection page has the user choose an equipment the node refused.
    CEqvRefreshActor refresh(view, false, m_app.GetCommCore(), buffer.data(),
                             quiet ? CQelNe::RefusedEquipment::LeftToTheUser
                                   : CQelNe::RefusedEquipment::KeepsTheModel);
    long r;
    {
        CPrgs prgs(1553, false, this);
        prgs.SetActor(&refresh);
        r = prgs.Refresh();
    }
    // The road every rebuild takes: what was not read is said, and the cores are made anew.
    view->ShowRebuildOutcome(r, false, told);
    if (r >= 0 && !quiet) view->ApplyRefreshSettings();
    return !cancelled && r != RESULT_CANCELLED;
}

std::intptr_t CapwFrameWnd::OnRefreshAfterActivatedSw(std::uintptr_t wParam, std::intptr_t) {
    if (!wParam) return 1;
    if (fw::interaction().message(tesk::OpsStr(126), fw::kYesNo | fw::kIconExclamation) != fw::IdYes) return 1;
    if (!m_app.GetCommCore()) return 1;
    std::vector<std::uint8_t> buffer;
    try {
        buffer.assign(4096, 0);
    } catch (const std::bad_alloc&) {
        fw::interaction().message(tesk::OpsStr(183), fw::kIconError);
        return 1;
    }
    CEqvView* view = opsEquipmentView(*this);
    if (!view) return 1;
    // A window kept open by its own question keeps the old picture: the equipment window's Refresh
    // reads the node again when the user is ready.
    if (!view->AgreeToLoseUnsent("The equipment structure was not refreshed")) {
        view->MarkPictureUnsure(true);
        return 1;
    }
    if (IsAnyNodeWindowOpen() && !eqvEnvironment().CloseNodeWindows()) return 1;
    view->SuspendAutoRefresh();
    CEqvRefreshActor refresh(view, true, m_app.GetCommCore(), buffer.data());
    long r;
    {
        CPrgs prgs(1553, false, this);
        prgs.SetActor(&refresh);
        r = prgs.Refresh();
    }
    if (view->ShowRebuildOutcome(r))
        if (QWidget* sw = GetViewSlot(11)) sw->update();
    view->ApplyRefreshSettings();
    return 1;
}

bool CapwFrameWnd::OpenNodeForWizard(bool openFile, QWidget* parent) {
    if (openFile) {
        CApwNodeFiles* files = CApwNodeFiles::Of(*this);
        return files && files->OpenNodeFile(parent) == 1;
    }
    if (m_app.GetConnectionState() == 0) {
        CApwConnection* c = CApwConnection::Of(*this);
        return c && c->Connect();
    }
    return true;
}

void CapwFrameWnd::ShowNewNodeFile() {
    if (CApwNodeFiles* files = CApwNodeFiles::Of(*this)) {
        files->ShowNewNodeFile();
        return;
    }
    m_app.SetConnectionState(1, std::string());
    OpenEquipmentView();
}

void CapwFrameWnd::RefreshViewsAfterModelChange(bool quiet) {
    if (m_app.GetConnectionState() == 1) {
        if (auto& rebuild = tesk::nodeOpsSeams().rebuildReport) rebuild(*this);
        InvalidateReportView();
        if (CapwDocument* cco = GetDocumentSlot(16)) {
            if (!quiet) fw::interaction().message(tesk::OpsStr(197));
            if (CapwChildFrame* f = cco->GetFrame()) f->close();
        }
    }
    if (CEqvView* v = opsEquipmentView(*this)) v->UpdateView(false);
}

namespace tesk {

void installNodeOperations() {
    shellSeams().frameExtensions.push_back([](CapwFrameWnd& frame) {
        CTeskApp* app = AfxGetTeskApp();
        if (!app) return;
        // Fallbacks while the active window does not handle them itself.
        frame.onCommand(32091, [&frame] { frame.ConfirmReadFromNode(); });
        frame.onCommand(32092, [&frame] { frame.ConfirmSendToNode(); });
        frame.onCommand(32093, [&frame] { frame.SendAll(false); });
        frame.onCommand(32196, [&frame] { frame.SendInstallAll(false, true); });
        frame.onCommand(32219, [&frame] {
            if (auto& seam = nodeOpsSeams().networkSettingsSheet) seam(frame);
        });
        frame.onUpdate(32219, [app](fw::CommandUi& ui) {
            const CQelQueryLock hold(app->GetModel());
            ui.enable(nodeOpsSeams().networkSettingsSheet && app->GetConnectionState() != 0 &&
                      nodeTypeIs(*app, "Vantor 19") && versionList(*app, 52));
        });
        frame.onCommand(32220, [&frame, app] {
            if (app->GetConnectionState() != 2 || !nodeOpsSeams().oscillatorCalibration) return;
            frame.PauseEquipmentView();
            nodeOpsSeams().oscillatorCalibration(frame);
            frame.ResumeEquipmentView();
        });
        frame.onUpdate(32220, [app](fw::CommandUi& ui) {
            int port = -1;
            const CQelQueryLock hold(app->GetModel());
            const std::shared_ptr<CQelNe> ne = app->GetNode();
            if (ne) ne->GetNodeCommunicationPort(port);
            ui.enable(nodeOpsSeams().oscillatorCalibration && app->GetConnectionState() == 2 &&
                      nodeTypeIs(*app, "Vantor 19") && versionList(*app, 56) && port == 1);
        });
        frame.GetPort()->on(msgRefreshAfterActivatedSw, [&frame](std::uintptr_t w, std::intptr_t l) {
            return frame.OnRefreshAfterActivatedSw(w, l);
        });
    });
}

}  // namespace tesk
