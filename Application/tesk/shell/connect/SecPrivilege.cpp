#include "shell/connect/SecPrivilege.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "base/Event.h"
#include "base/Format.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/connect/SecPasswordDlgs.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/PrgsStrings.h"
#include "ui/CfgCtrl.h"
#include "ui/Interaction.h"
#include "ui/Text.h"
#include "ui/UnsentMark.h"

namespace {

constexpr unsigned kProtectionItem = 1261;
constexpr unsigned kTimeoutItem = 1262;

// The command this link thread works on had a password refused that no prompt has named yet.
thread_local bool t_refusedUnsaid = false;

bool OnUiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// One prompt's answer, shared by the waiting link thread and the UI thread.
struct PromptState {
    base::Event done{true, false};
    int answer = fw::IdCancel;
    bool close = false;
    std::string password;
    std::atomic<bool> abandoned{false};  // the asking run was cancelled: nobody waits for the answer
};

void RunPrompt(CQel* model, bool farEnd, bool refusedBefore, PromptState& state) {
    if (state.abandoned) return;
    // A later attempt follows a password the node refused: say so before asking again.
    if (refusedBefore) fw::interaction().message(tesk::PrgsStr(9207), fw::kIconError);
    if (state.abandoned) return;
    CSecPrivPasswordOvraDlg dlg(model, farEnd, nullptr);
    // The prompt goes by itself once nobody waits for it.
    QTimer abandoned(&dlg);
    abandoned.setInterval(50);
    QObject::connect(&abandoned, &QTimer::timeout, &dlg, [&dlg, &state] {
        if (state.abandoned) dlg.endDialog(fw::IdCancel);
    });
    abandoned.start();
    state.answer = dlg.doModal();
    if (state.answer == fw::IdOk) {
        state.close = dlg.IsCloseRequested();
        state.password = dlg.GetTypedPassword();
    }
}


}  // namespace

CSecPrivilegeCore::CSecPrivilegeCore(CQel* model, COvraCore* link, bool promptEnabled)
    : m_pModel(model), m_bPromptEnabled(promptEnabled) {
    // Made on the UI thread: prompts asked from the link's threads are run through this object.
    m_pUi = new QObject;
    m_pUiCalls = std::make_unique<fw::UiCalls>(m_pUi.data());  // its port moves with m_pUi
    if (QCoreApplication::instance()) m_pUi->moveToThread(QCoreApplication::instance()->thread());
}

CSecPrivilegeCore::~CSecPrivilegeCore() {
    m_bClosing = true;
    delete m_pUi.data();
}

CCfgString* CSecPrivilegeCore::PasswordItem() {
    return dynamic_cast<CCfgString*>(tesk::SecurityItem(m_pModel, tesk::kPasswordItem));
}

CCfgList* CSecPrivilegeCore::ProtectionItem() {
    return dynamic_cast<CCfgList*>(tesk::SecurityItem(m_pModel, kProtectionItem));
}

void CSecPrivilegeCore::ForgetFarPasswords() {
    std::lock_guard<std::mutex> g(m_farMutex);
    m_farPasswords.clear();
}

void CSecPrivilegeCore::OnNothingOpen() {
    ForgetFarPasswords();
    m_bPromptsRefused = false;
    m_nFarEndPrompt = 0;
    m_record.fill(0);
    if (CTeskApp* app = AfxGetTeskApp())
        if (CapwFrameWnd* frame = app->GetMainFrame()) tesk::UpdateAccessRightsPane(*frame);
}

base::Result CSecPrivilegeCore::IsNodeProtectionOn(int* on) {
    CCfgList* item = ProtectionItem();
    if (!item || !on) return QEL_E_FAIL;
    const int attribute = item->GetFenkAttr();
    if (attribute == 1) {
        *on = 1;
        return 0;
    }
    if (attribute == 2) {
        *on = 0;
        return 0;
    }
    return QEL_E_FAIL;
}

base::Result CSecPrivilegeCore::GetPassword(CString& password) {
    // Asked as the link starts presenting for a command: an earlier command's refusal was its own.
    t_refusedUnsaid = false;
    CCfgString* item = PasswordItem();
    if (!item) return QEL_E_FAIL;
    password = item->AsString();
    return 0;
}

base::Result CSecPrivilegeCore::GetPasswordOf(int farHop, CString& password) {
    if (farHop < 0) return GetPassword(password);
    t_refusedUnsaid = false;
    std::lock_guard<std::mutex> g(m_farMutex);
    const auto it = m_farPasswords.find(farHop);
    password = it == m_farPasswords.end() ? std::string() : it->second.Text();
    return 0;
}

base::Result CSecPrivilegeCore::AskPasswordOf(int farHop, CString& password, int attempt) {
    SetPromptMode(farHop < 0 ? 0 : 1);
    const base::Result r = AskPassword(password, attempt);
    // The near node's goes into the model's item as the prompt closes; a far node's is kept here.
    if (r == ovra::RESULT_PRIVILEGE_RETRY && farHop >= 0 && !password.empty()) {
        std::lock_guard<std::mutex> g(m_farMutex);
        m_farPasswords[farHop] = password;
    }
    return r;
}

base::Result CSecPrivilegeCore::GetPasswordRecord(BYTE** record, const CString& password) {
    if (!record) return QEL_E_FAIL;
    *record = nullptr;
    CCfgString* item = PasswordItem();
    if (!item) return QEL_E_FAIL;
    // The item's own expansion masks the password for display: the record is made from its template.
    if (password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return QEL_E_FAIL;
    const std::string command = base::formatTemplate(item->GetWriteTemplate().c_str(), password.c_str());
    if (command.size() >= m_record.size()) return QEL_E_FAIL;
    m_record.fill(0);
    std::copy(command.begin(), command.end(), m_record.begin());
    *record = m_record.data();
    return 0;
}

base::Result CSecPrivilegeCore::AskPassword(CString& password, int attempt) {
    if (!IsPromptEnabled() || !m_pModel || m_bClosing) return QEL_E_FAIL;
    // A cancelled run asks the user nothing: a run started after it may be waiting for its end.
    if (ovra::CancelScope::Cancelled()) return QEL_E_FAIL;
    if (m_bNodeWindow) {
        m_bPromptsRefused = false;
    } else if (attempt > kPromptLimit) {
        m_bPromptsRefused = true;
        return QEL_E_FAIL;
    }
    if (m_bPromptsRefused) return QEL_E_FAIL;

    std::lock_guard<std::mutex> one(m_promptMutex);
    auto state = std::make_shared<PromptState>();
    const bool farEnd = m_nFarEndPrompt != 0;
    const bool refusedBefore = std::exchange(t_refusedUnsaid, false) || attempt > 1;
    CQel* model = m_pModel;
    if (OnUiThread()) {
        RunPrompt(model, farEnd, refusedBefore, *state);
    } else {
        if (!m_pUi) return QEL_E_FAIL;
        // Widgets live on the UI thread: the prompt runs there while this thread waits.
        m_pUiCalls->post([state, model, farEnd, refusedBefore] {
            RunPrompt(model, farEnd, refusedBefore, *state);
            state->done.set();
        });
        while (!state->done.wait(50)) {
            if (m_bClosing) return ovra::RESULT_PRIVILEGE_CLOSE;
            if (ovra::CancelScope::Cancelled()) {
                state->abandoned = true;  // the prompt is not shown, or goes, without an answer
                return QEL_E_FAIL;
            }
        }
    }
    if (state->answer != fw::IdOk) return ovra::RESULT_PRIVILEGE_CLOSE;
    password = state->password;
    return state->close ? ovra::RESULT_PRIVILEGE_CLOSE : ovra::RESULT_PRIVILEGE_RETRY;
}

void CSecPrivilegeCore::PasswordAnswered(const CString& password, int farHop, bool accepted) {
    t_refusedUnsaid = !accepted;
    if (farHop >= 0) {
        // A refusal by one far node forgets that node's password alone.
        if (!accepted) {
            std::lock_guard<std::mutex> g(m_farMutex);
            if (const auto it = m_farPasswords.find(farHop); it != m_farPasswords.end() && it->second.Text() == password)
                m_farPasswords.erase(it);
        }
        return;
    }
    CQel* model = m_pModel;
    // Model items and the status bar belong to the UI thread.
    auto apply = [model, password, accepted] {
        if (!accepted)
            if (auto* item = dynamic_cast<CCfgString*>(tesk::SecurityItem(model, tesk::kPasswordItem)))
                if (item->AsString() == password) item->SetValueFromString("");
        if (CTeskApp* app = AfxGetTeskApp())
            if (CapwFrameWnd* frame = app->GetMainFrame()) tesk::UpdateAccessRightsPane(*frame);
    };
    if (OnUiThread())
        apply();
    else if (m_pUi && !m_bClosing)
        m_pUiCalls->post(std::move(apply));
}

void CSecPrivilegeCore::PasswordUnanswered(int farHop) {
    if (farHop >= 0) return;
    auto show = [] {
        if (CTeskApp* app = AfxGetTeskApp())
            if (CapwFrameWnd* frame = app->GetMainFrame())
                tesk::UpdateAccessRightsPane(*frame, tesk::AccessRightsDoubt::PasswordUnanswered);
    };
    if (OnUiThread())
        show();
    else if (m_pUi && !m_bClosing)
        m_pUiCalls->post(std::move(show));
}

CSecPrivPasswordOvraDlg::CSecPrivPasswordOvraDlg(CQel* model, bool farEnd, QWidget* parent)
    : fw::Dialog(9204, parent), m_pModel(model), m_bFarEnd(farEnd) {
    setWindowTitle(QStringLiteral("Node Access Rights Password"));
    auto* box = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("To continue the management session you must give the appropriate "
                                           "password for the managed node."),
                            this);
    text->setWordWrap(true);
    addControl(9208, text);
    box->addWidget(text);
    box->addWidget(tesk::AddPasswordEdit(*this, 9202));
    auto* check = new QCheckBox(QStringLiteral("Do not show this again and close connection"), this);
    check->hide();
    addControl(9209, check);
    box->addWidget(check);
    auto* row = new QHBoxLayout;
    row->addStretch();
    addButton(9207, "OK", true);
    onCommand(9207, [this] { onOK(); });
    row->addWidget(control<QPushButton>(9207));
    row->addWidget(addButton(fw::IdCancel, "Cancel"));
    box->addLayout(row);
}

bool CSecPrivPasswordOvraDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    enableItem(9209, false);
    if (m_bFarEnd) setItemText(9208, tesk::PrgsStr(9210));
    return true;
}

void CSecPrivPasswordOvraDlg::onOK() {
    m_bClose = buttonState(9209) == 1;
    if (!m_bClose) {
        const std::string typed = itemText(9202);
        if (typed.empty()) {
            fw::interaction().message(tesk::PrgsStr(9203), fw::kIconError);
            setItemText(9202, "");
            return;
        }
        m_strPassword = typed;
        // The near node's is kept in the model for later commands (the link sends it itself); a far
        // node's is that node's alone, kept by the privilege core.
        if (m_bFarEnd) {
            endDialog(fw::IdOk);
            return;
        }
        if (auto* item = dynamic_cast<CCfgString*>(tesk::SecurityItem(m_pModel, tesk::kPasswordItem)))
            item->SetValueFromString(typed);
    }
    endDialog(fw::IdOk);
}

CSecPrivSettingsDlg::CSecPrivSettingsDlg(CQel* model, COvraCore* link, bool connected, QWidget* parent)
    : fw::Dialog(9202, parent), m_pModel(model), m_pLink(link), m_bConnected(connected) {
    setWindowTitle(QStringLiteral("Node Security Settings"));
    auto* form = new QFormLayout(this);
    auto* timeout = new QLineEdit(this);
    addControl(9204, timeout);
    form->addRow(QStringLiteral("Timeout (60...6000sec):"), timeout);
    auto* use = new QCheckBox(QStringLiteral("Use security"), this);
    addControl(9203, use);
    form->addRow(use);
    auto* change = new QPushButton(QStringLiteral("Change password..."), this);
    addControl(9205, change);
    change->setEnabled(false);
    form->addRow(change);
    connect(change, &QPushButton::clicked, this, [this] {
        CSecPrivChngPasswordDlg dlg(m_pModel, m_pLink, m_bConnected, this);
        if (dlg.doModal() == fw::IdOk) fw::interaction().message(tesk::PrgsStr(9205), fw::kIconInformation);
    });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(addButton(fw::IdOk, "OK", true));
    row->addWidget(addButton(fw::IdCancel, "Cancel"));
    form->addRow(row);
    m_actor.m_pModel = model;
    m_actor.m_pLink = link;
}

bool CSecPrivSettingsDlg::onInitDialog() {
    m_pProtection = dynamic_cast<CCfgList*>(tesk::SecurityItem(m_pModel, kProtectionItem));
    m_pTimeout = tesk::SecurityItem(m_pModel, kTimeoutItem);
    if (!m_pProtection || !m_pTimeout) {
        // Nothing open: there are no settings to show.
        enableItem(9203, false);
        enableItem(9204, false);
        enableItem(fw::IdOk, false);
        return true;
    }
    const auto readBefore = [](const CCfgObject* item) {
        return (item->GetStatusBits() & CFG_STATUS_READ) != 0 && !item->IsValueUnknown();
    };
    const bool protectionReadBefore = readBefore(m_pProtection);
    const bool timeoutReadBefore = readBefore(m_pTimeout);
    // Read anew; an edit the node has not got (refused, unanswered) stays and is not read over.
    m_pProtection->ForgetRead();
    m_pTimeout->ForgetRead();
    if (m_bConnected) {
        m_actor.AddCfgObject(m_pProtection, 0);
        m_actor.AddCfgObject(m_pTimeout, 0);
        tesk::RunSecurityItems(m_actor, false, this);
        // A value the node never gave is no value of the node's: shown not read, never sent unless set.
        m_bProtectionNotRead =
            !m_pProtection->IsReadAlready() && !m_pProtection->IsModified() && !protectionReadBefore;
        m_bTimeoutNotRead = !m_pTimeout->IsReadAlready() && !m_pTimeout->IsModified() && !timeoutReadBefore;
        if (m_bProtectionNotRead) m_pProtection->SetValueUnknown(true);
        if (m_bTimeoutNotRead) m_pTimeout->SetValueUnknown(true);
    } else {
        // A node file that lacks a value holds none: shown not read too, never taken as one unless set.
        m_bProtectionNotRead = m_pProtection->HoldsNoNodeValue();
        m_bTimeoutNotRead = m_pTimeout->HoldsNoNodeValue();
    }
    if (auto* use = control<QCheckBox>(9203); use && m_bProtectionNotRead) {
        use->setTristate(true);
        use->setCheckState(Qt::PartiallyChecked);
        // The user's click sets a value: the box goes back to on and off.
        connect(use, &QCheckBox::clicked, use, [use] { use->setTristate(false); });
    } else {
        checkButton(9203, m_pProtection->GetFenkAttr() == 2 ? 0 : 1);
    }
    if (auto* timeout = control<QLineEdit>(9204); timeout && m_bTimeoutNotRead) {
        timeout->clear();
        timeout->setPlaceholderText(QString::fromLatin1(kCfgCtrlNotReadText));
    } else {
        std::string value;
        setItemText(9204, m_pTimeout->GetValueAsString(value));
    }
    // An edit the node never confirmed is still the user's, to send: marked so, not shown as the node's.
    CfgCtrlShowUnsent(control<QLineEdit>(9204), m_pTimeout->IsModified());
    CfgCtrlShowUnsent(control<QCheckBox>(9203), m_pProtection->IsModified());
    enableItem(9205, m_bConnected);
    return true;
}

void CSecPrivSettingsDlg::onOK() {
    if (!m_pProtection || !m_pTimeout) {
        endDialog(fw::IdOk);
        return;
    }
    // A box still shown not read is left as the node has it.
    const bool timeoutSet = !(m_bTimeoutNotRead && itemText(9204).empty());
    const auto* useBox = control<QCheckBox>(9203);
    const bool protectionSet = !(useBox && useBox->checkState() == Qt::PartiallyChecked);
    // A write the node refuses puts the item back to what it held before this OK.
    m_pProtection->Save();
    m_pTimeout->Save();
    unsigned timeout = 0;
    if (timeoutSet) {
        fw::DataExchange dx(*this, true);
        dx.number(9204, timeout, 60u, 6000u);
        if (dx.failed()) return;
    }
    if (protectionSet) {
        const bool use = buttonState(9203) == 1;
        const int before = m_pProtection->GetFenkAttr();
        const bool wasModified = m_pProtection->IsModified();
        m_pProtection->SetFenkAttr(use ? 1 : 2);
        if (m_bProtectionNotRead) m_pProtection->SetAsModified();
        if (m_pProtection->IsModified() && !wasModified && use) {
            if (fw::interaction().message(tesk::PrgsStr(9211), fw::kYesNo | fw::kIconQuestion) != fw::IdYes) {
                // Declined: protection stays as it was, so no later send switches it on.
                if (before != -1) m_pProtection->SetFenkAttr(before);
                m_pProtection->ForgetEdit();
                if (m_bProtectionNotRead) m_pProtection->SetValueUnknown(true);
                return;
            }
        }
    }
    endDialog(fw::IdOk);
    std::string current;
    m_pTimeout->GetValueAsString(current);
    if (timeoutSet && (current != std::to_string(timeout) || m_bTimeoutNotRead)) {
        m_pTimeout->SetValueFromString(std::to_string(timeout));
        m_pTimeout->SetAsModified();
    }
    if (m_bConnected) tesk::RunSecurityItems(m_actor, true, this);
    if (CTeskApp* app = AfxGetTeskApp())
        if (CapwFrameWnd* frame = app->GetMainFrame()) frame->InvalidateReportView();
}

namespace tesk {

void UpdateAccessRightsPane(CapwFrameWnd& frame, AccessRightsDoubt doubt) {
    auto* bar = frame.findChild<QStatusBar*>();
    if (!bar) return;
    auto* pane = bar->findChild<QLabel*>(QStringLiteral("accessRightsPane"));
    if (!pane) {
        pane = new QLabel(bar);
        pane->setObjectName(QStringLiteral("accessRightsPane"));
        bar->addPermanentWidget(pane);
    }
    CTeskApp* app = AfxGetTeskApp();
    const bool connected = app && app->GetConnectionState() == 2;
    std::string password;
    if (connected)
        if (CCfgObject* item = SecurityItem(app->GetModel(), 1260)) item->GetValueAsString(password);
    pane->setText(!connected ? QString()
                  : doubt == AccessRightsDoubt::PasswordUnanswered
                      ? QStringLiteral("Access rights: not confirmed (the node did not answer the password)")
                  : !password.empty()                          ? QStringLiteral("Access rights: active")
                  : doubt == AccessRightsDoubt::CancelFailed ? QStringLiteral("Access rights: may still be active")
                                                               : QStringLiteral("Access rights: not active"));
    pane->setVisible(connected);
}

void installNodeSecurity() {
    auto& seams = shellSeams();
    seams.cores[static_cast<std::size_t>(CoreKind::Privilege)] = [](CTeskApp& app) -> std::unique_ptr<ShellCore> {
        return std::make_unique<CSecPrivilegeCore>(app.GetModel(), app.GetCommCore(), app.GetMainFrame() != nullptr);
    };
    seams.attachPrivilege = [](CTeskApp& app, ShellCore& core) -> base::Result {
        auto* privilege = dynamic_cast<CSecPrivilegeCore*>(&core);
        if (!privilege || !app.GetCommCore()) return QEL_E_FAIL;
        return app.GetCommCore()->AttachPrivilegeInterface(privilege);
    };
    seams.frameExtensions.push_back([](CapwFrameWnd& frame) {
        frame.onCommand(32187, [&frame] {
            CTeskApp* app = AfxGetTeskApp();
            if (!app) return;
            CSecPrivSettingsDlg dlg(app->GetModel(), app->GetCommCore(), app->GetConnectionState() == 2, &frame);
            dlg.doModal();
        });
        frame.onCommand(32186, [&frame] {
            CTeskApp* app = AfxGetTeskApp();
            if (!app) return;
            const bool connected = app->GetConnectionState() == 2;
            CSecPrivPasswordDlg dlg(app->GetModel(), app->GetCommCore(), connected, &frame);
            const bool accepted = dlg.doModal() == fw::IdOk;
            UpdateAccessRightsPane(frame, !accepted && dlg.PasswordUnanswered() ? AccessRightsDoubt::PasswordUnanswered
                                                                                : AccessRightsDoubt::None);
            if (accepted)
                fw::interaction().message(connected
                                              ? "Access rights to the network element are active. Far-end "
                                                "units need their own password."
                                              : "The password is kept for the next connection.",
                                          fw::kIconInformation, 0, &frame);
        });
        frame.onCommand(32185, [&frame] {
            CTeskApp* app = AfxGetTeskApp();
            if (!app) return;
            const bool connected = app->GetConnectionState() == 2;
            const long r = tesk::CancelAccessRights(app->GetModel(), app->GetCommCore(), connected, &frame);
            UpdateAccessRightsPane(frame, r < 0 ? AccessRightsDoubt::CancelFailed : AccessRightsDoubt::None);
            // A failure was listed already; say what was done otherwise.
            if (r >= 0)
                fw::interaction().message(connected
                                              ? "Access rights were cancelled on the network element and its "
                                                "far ends; the password is forgotten."
                                              : "The password is forgotten.",
                                          fw::kIconInformation, 0, &frame);
        });
    });
}

}  // namespace tesk
