#include "shell/connect/SecPasswordDlgs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "CfgItems/CfgFactory.h"
#include "CfgItems/CfgObject.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "ovra/OvraCore.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/PrgsStrings.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/app/TeskApp.h"
#include "ui/Interaction.h"

namespace {

constexpr unsigned kNewPasswordItem = 1263;
constexpr unsigned kCancelPrivileges = 20225;
constexpr int kMaxPassword = 7;

using tesk::AddPasswordEdit;
CCfgObject* NodeItem(CQel* model, unsigned id) {
    return tesk::SecurityItem(model, id);
}

// No password prompt while the user's own password is on its way: a refusal is the answer.
class PromptsSuspended {
public:
    PromptsSuspended() {
        if (CTeskApp* app = AfxGetTeskApp()) m_core = dynamic_cast<CSecPrivilegeCore*>(app->GetSecurityCore());
        if (m_core) m_core->SuspendPrompts(true);
    }
    ~PromptsSuspended() {
        if (m_core) m_core->SuspendPrompts(false);
    }
    PromptsSuspended(const PromptsSuspended&) = delete;
    PromptsSuspended& operator=(const PromptsSuspended&) = delete;

private:
    CSecPrivilegeCore* m_core = nullptr;
};

void RepaintReport() {
    if (CTeskApp* app = AfxGetTeskApp())
        if (CapwFrameWnd* frame = app->GetMainFrame()) frame->InvalidateReportView();
}

// The node's reason when it refused the password's command for another cause than a wrong password;
// empty when the password was what it refused.
std::string OtherRefusal(const CPrgsCfgActor& actor) {
    for (const auto& failure : actor.GetFailureList())
        if (failure->GetErrorCode() != QEL_E_CFG_MISSING_RIGHTS)
            if (std::string why = QelRefusalText(failure->GetErrorCode()); !why.empty()) return why;
    return {};
}

enum class Told { Not, Cancelled, Said };

// A password send that failed for another cause than the password itself: the user's Cancel, a silent
// node (no refusal: the password may well be right) or the node's refusal of the command. Not: the
// node refused the password.
// unanswered: what a silent node leaves of the step (said after "The node does not answer.").
Told TellPasswordNotSent(long r, const CPrgsCfgActor& actor, const std::string& notDone, const std::string& what,
                         const std::string& unanswered, QWidget* parent) {
    if (r == RESULT_CANCELLED) {
        // Said, so the silence is not taken for rights.
        fw::interaction().message(notDone + ": sending the " + what + " to the node was cancelled.",
                                  fw::kIconInformation, 0, parent);
        return Told::Cancelled;
    }
    if (CPrgs::LastRunMetSilence()) {
        fw::interaction().message("The node does not answer. " + unanswered + ".", fw::kIconError, 0, parent);
        return Told::Said;
    }
    if (const std::string why = OtherRefusal(actor); !why.empty()) {
        fw::interaction().message(notDone + ": the node refused the " + what + "'s command (" + why + ").",
                                  fw::kIconError, 0, parent);
        return Told::Said;
    }
    return Told::Not;
}

void ShowError(unsigned id) {
    fw::interaction().message(tesk::PrgsStr(id), fw::kIconError);
}

}  // namespace

namespace tesk {

CCfgObject* SecurityItem(CQel* model, unsigned id) {
    return CQelNe::SeekCfgObject(model, 0, id, CFG_NO_PARAM, CFG_NO_PARAM);
}

QLineEdit* AddPasswordEdit(fw::Dialog& dlg, int id) {
    auto* e = new QLineEdit(&dlg);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(kMaxPassword);
    dlg.addControl(id, e);
    return e;
}

long RunSecurityItems(CPrgsCfgActor& actor, bool send, QWidget* parent) {
    CPrgs prgs(false, parent);
    prgs.SetActor(&actor);
    prgs.StopOnSilence();
    const long r = send ? prgs.Send() : prgs.Refresh();
    // A cancelled wait is listed too when it cut a read or a write short.
    if ((r < 0 && r != RESULT_CANCELLED) || (r == RESULT_CANCELLED && actor.GetCountOfFailedItems() > 0)) {
        CPrgsResultDlg dlg(&actor, parent);
        dlg.m_nMessageId = 137;
        dlg.Show(32513, r);
    }
    return r;
}

long CancelAccessRights(CQel* model, COvraCore* link, bool connected, QWidget* parent) {
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    if (!ne) return QEL_E_FAIL;
    CPrgsCfgActor actor;
    actor.m_pModel = model;
    actor.m_pLink = link;
    std::vector<std::unique_ptr<CCfgObject>> items;
    auto add = [&](int hop) {
        std::unique_ptr<CCfgObject> item(CfgCreateItemAs(CfgItemKind::String, kCancelPrivileges, ne, hop));
        if (!item) return;
        item->SetValueFromString("*");
        item->SetAsModified();
        if (hop >= 0) item->SetPropertyBit_FarEndCommand();
        if (connected) actor.AddCfgObject(item.get(), 0);
        items.push_back(std::move(item));
    };
    add(-1);
    // Far nodes are kept by hop number, 1 to 4.
    for (int hop = 1; hop <= 4; ++hop)
        if (ne->GetFEM().FindFEMFe(hop, 0)) add(hop);
    const long r = connected ? RunSecurityItems(actor, true, parent) : 0;
    // The program forgets the password whatever the node answered.
    if (CCfgObject* password = NodeItem(model, tesk::kPasswordItem)) password->SetValueFromString("");
    if (CTeskApp* app = AfxGetTeskApp())
        if (auto* core = dynamic_cast<CSecPrivilegeCore*>(app->GetSecurityCore())) core->ForgetFarPasswords();
    return r;
}

}  // namespace tesk

CSecPasswordDlg::CSecPasswordDlg(CCfgObject* item, COvraCore* link, QWidget* parent)
    : fw::Dialog(9201, parent), m_pItem(item) {
    setWindowTitle(QStringLiteral("Activate Access Rights"));
    auto* box = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Enter the password for this network element.\n\nNote that this password "
                                           "will not activate rights to any far-end units."),
                            this);
    text->setWordWrap(true);
    box->addWidget(text);
    box->addWidget(AddPasswordEdit(*this, 9202));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(addButton(9207, "OK", true));
    onCommand(9207, [this] { onOK(); });
    row->addWidget(addButton(fw::IdCancel, "Cancel"));
    box->addLayout(row);
    m_actor.m_pLink = link;
    if (m_pItem) m_actor.AddCfgObject(m_pItem, 0);
}

void CSecPasswordDlg::onOK() {
    if (!m_pItem) {
        endDialog(fw::IdCancel);
        return;
    }
    m_pItem->Save();
    const std::string typed = itemText(9202);
    if (typed.empty()) {
        ShowError(9203);
        setItemText(9202, "");
        return;
    }
    m_pItem->SetValueFromString(typed);
    m_pItem->SetAsModified();
    if (m_bConnected) {
        PromptsSuspended quiet;
        CPrgs prgs(false, this);
        prgs.SetActor(&m_actor);
        const long r = prgs.Send();
        m_bUnanswered = r < 0 && r != RESULT_CANCELLED && CPrgs::LastRunMetSilence();
        if (r < 0) {
            m_pItem->Restore();
            // The password may have reached the node: its rights are not known, as the status bar says.
            const Told told = TellPasswordNotSent(
                r, m_actor, "The access rights were not activated", "password",
                "The access rights are not confirmed: the node did not answer the password", this);
            if (told == Told::Cancelled) endDialog(fw::IdCancel);
            if (told != Told::Not) return;
            ShowError(9207);
            return;
        }
    }
    RepaintReport();
    endDialog(fw::IdOk);
}

CSecPrivPasswordDlg::CSecPrivPasswordDlg(CQel* model, COvraCore* link, bool connected, QWidget* parent)
    : CSecPasswordDlg(NodeItem(model, tesk::kPasswordItem), link, parent) {
    m_bConnected = connected;
    m_actor.m_pModel = model;
}

CSecPrivChngPasswordDlg::CSecPrivChngPasswordDlg(CQel* model, COvraCore* link, bool connected,
                                                 QWidget* parent)
    : fw::Dialog(9203, parent),
      m_pOld(NodeItem(model, tesk::kPasswordItem)),
      m_pNew(NodeItem(model, kNewPasswordItem)),
      m_bConnected(connected) {
    setWindowTitle(QStringLiteral("Change Password"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Old password:"), AddPasswordEdit(*this, 9206));
    form->addRow(QStringLiteral("&New password:"), AddPasswordEdit(*this, 9203));
    form->addRow(QStringLiteral("&Confirm new password:"), AddPasswordEdit(*this, 9204));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(addButton(9205, "OK", true));
    onCommand(9205, [this] { onOK(); });
    row->addWidget(addButton(fw::IdCancel, "Cancel"));
    form->addRow(row);
    for (CPrgsCfgActor* a : {&m_oldOnly, &m_both}) {
        a->m_pModel = model;
        a->m_pLink = link;
    }
    if (m_pOld) {
        m_oldOnly.AddCfgObject(m_pOld, 0);
        m_both.AddCfgObject(m_pOld, 0);  // the old password opens the rights first
    }
    if (m_pNew) m_both.AddCfgObject(m_pNew, 0);
}

void CSecPrivChngPasswordDlg::Refuse(int field, const std::string& text) {
    const char* name = field == 9206   ? "Old password"
                       : field == 9203 ? "New password"
                                       : "Confirm new password";
    fw::interaction().message(std::string(name) + ": " + text, fw::kIconError, 0, this);
    if (auto* edit = control<QLineEdit>(field)) {
        edit->setFocus();
        edit->selectAll();
    }
}

void CSecPrivChngPasswordDlg::onOK() {
    if (!m_pOld || !m_pNew) {
        endDialog(fw::IdCancel);
        return;
    }
    m_pOld->Save();
    m_pNew->Save();
    const std::string oldPw = itemText(9206), newPw = itemText(9203), confirm = itemText(9204);
    // Each message names the field it is about; what was typed stays for the user to mend.
    int field = 0;
    std::string why;
    if (newPw.empty()) {
        field = 9203;
        why = tesk::PrgsStr(9203);
    } else if (newPw.size() < static_cast<std::size_t>(kMaxPassword)) {
        field = 9203;
        why = tesk::PrgsStr(9208);
    } else if (confirm != newPw) {
        field = 9204;
        why = tesk::PrgsStr(9202);
    } else if (newPw == oldPw) {
        field = 9203;
        why = tesk::PrgsStr(9206);
    }
    if (field) {
        Refuse(field, why);
        return;
    }
    m_pOld->SetValueFromString(oldPw);
    m_pOld->SetAsModified();
    if (m_bConnected) {
        PromptsSuspended quiet;
        CPrgs prgs(false, this);
        prgs.SetActor(&m_oldOnly);
        const long r = prgs.Send();
        if (r < 0) {
            m_pOld->Restore();
            RepaintReport();
            // Only the old password went out: the change itself was never sent.
            const Told told = TellPasswordNotSent(r, m_oldOnly, "The password was not changed", "old password",
                                                  "The password was not changed", this);
            if (told == Told::Cancelled) endDialog(fw::IdCancel);
            if (told != Told::Not) return;
            Refuse(9206, tesk::PrgsStr(9209));
            return;
        }
    }
    m_pOld->SetAsModified();
    m_pNew->SetValueFromString(newPw);
    m_pNew->SetAsModified();
    if (m_bConnected) {
        PromptsSuspended quiet;
        const long r = tesk::RunSecurityItems(m_both, true, this);
        if (r < 0) {
            m_pNew->Restore();
            endDialog(fw::IdCancel);
            return;
        }
        // The node took the new password: the session presents it from now on. A change whose answer
        // was lost failed above and keeps the old one; the prompt then takes whichever the node holds.
        m_pOld->SetValueFromString(newPw);
    }
    RepaintReport();
    endDialog(fw::IdOk);
}
