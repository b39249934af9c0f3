/*
 * Lets the user edit the 2K protocol settings and change its password. Port, timeout, sessions and
 * user name are bound directly to items of unit 0. The password takes a longer path: each
 * keystroke in its three fields runs OnPasswordChanged, which has ReadPasswordFields judge them
 * and puts the joined pair into a hidden edit bound to an item the page owns. The two flags kept
 * from that step steer the rest: onApply stops on a mismatch, and onOK stores the pair only when a
 * change was requested.
 */
#include "node-settings/MgmtProtocolPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SpinEdit.h"
#include "ui/CfgCtrlEdit.h"
#include "ovra/OvraCore.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;

namespace {
constexpr unsigned kPasswordDefinition = 20420;  // "2k Password": written, never read

// The hidden "old,new" text: its one comma is the node's separator, the passwords have none.
class PasswordPairEdit : public CCfgCtrlEdit {
protected:
    // Accepts every character, since the separating comma has to get through this binder. Commas
    // typed by the user are stopped earlier, by the validator on the visible fields.
    bool IsRefused(char) const override { return false; }
};

// The node checks the old password of the pair, so it refuses a repeat of a change it made: the link
// must not repeat it. Unanswered, the change is one the node may or may not have made.
class PasswordPairItem : public CCfgString {
public:
    using CCfgString::CCfgString;
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override {
        // The scope object must stay a named local: it has to live until the base call below has
        // returned.
        ovra::SendOnceScope once;
        return CCfgString::WriteOnceIntoNode(link, buffer, size, unit, p1, p2);
    }
};
}  // namespace

// Old "a" with "b" twice gives the hidden text "a,b" and a request. New "b" confirmed as "c" gives
// a mismatch and an empty hidden text. The old password is not judged here.
tesk::PasswordRequest tesk::ReadPasswordFields(const std::string& oldPassword, const std::string& newPassword,
                                               const std::string& confirmation) {
    PasswordRequest r;
    if (newPassword != confirmation || newPassword.empty()) {
        r.mismatch = true;
    } else {
        r.hidden = oldPassword + "," + newPassword;
        r.request = true;
    }
    // Has to come last, because the first branch counts an empty new password as a mismatch. With
    // both new fields empty no change is wanted, even if an old password was typed. An empty new
    // password with a filled confirmation stays a mismatch.
    if (newPassword.empty() && confirmation.empty()) r.request = r.mismatch = false;
    return r;
}

// The connection state is read once, here, and onSetActive relies on that value for as long as the
// page exists.
Orvue2kSettings::Orvue2kSettings(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(339, sheetRunner, sheetActor), m_bOffline(cfgPageEnvironment().ConnectionState() != 2) {
    setTitle("2K Protocol");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto edit = [this](int id) {
        auto* e = new QLineEdit(this);
        addControl(id, e);
        return e;
    };
    QSpinBox* spins[3] = {tesk::AddSpinEdit(*this, this, kPort, kPortSpin),
                          tesk::AddSpinEdit(*this, this, kTimeout, kTimeoutSpin),
                          tesk::AddSpinEdit(*this, this, kSessions, kSessionsSpin)};
    form->addRow(QStringLiteral("&Port number (1-65535):"), spins[0]);
    form->addRow(QStringLiteral("&Timeout (60-600):"), spins[1]);
    form->addRow(QStringLiteral("&Max number of\nsessions (1-10):"), spins[2]);
    auto* user = edit(kUser);
    user->setMaxLength(8);
    form->addRow(QStringLiteral("&User name:"), user);
    form->addRow(QString(), new QLabel(QStringLiteral("max 8 characters"), this));
    // The node takes "old,new": a comma in a password would move the split.
    auto* noComma = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]{0,8}")), this);
    for (const auto& [id, text] : {std::pair{kOld, "&Old password:"}, std::pair{kNew, "&New password:"},
                                   std::pair{kConfirm, "&Confirm new password:"}}) {
        auto* e = edit(id);
        e->setEchoMode(QLineEdit::Password);
        e->setValidator(noComma);
        form->addRow(QString::fromUtf8(text), e);
        e->connect(e, &QLineEdit::textChanged, this, [this] { OnPasswordChanged(); });
    }
    // This edit is never shown; it exists so that the password pair can pass through a binder like
    // the other values.
    auto* hidden = edit(kHidden);
    hidden->setEchoMode(QLineEdit::Password);
    hidden->hide();
    layout->addLayout(form);
    layout->addStretch();

    // The order the items are read and sent in.
    Bind<CCfgCtrlUInt>(kPort, 0, 1513);
    Bind<CCfgCtrlUInt>(kTimeout, 0, 1514);
    Bind<CCfgCtrlUInt>(kSessions, 0, 1517);
    // The spins step within their items' limits; without an item, the ranges the labels give.
    tesk::SetSpinRange(spins[0], BoundItem(kPort), 1, 65535);
    tesk::SetSpinRange(spins[1], BoundItem(kTimeout), 60, 600);
    tesk::SetSpinRange(spins[2], BoundItem(kSessions), 1, 10);
    Bind<CCfgCtrlEdit>(kUser, 0, 1515);
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    if (ne) {
        // The item is created here instead of being looked up in the model, so m_pPassword keeps
        // it alive after the constructor. Without a node there is none, the hidden edit stays
        // unbound and PasswordItem returns null.
        m_pPassword = std::make_unique<PasswordPairItem>(kPasswordDefinition, ne);
        *m_pPassword = std::string();
        RegisterItem(m_pPassword.get(), 0);
        auto binder = std::make_unique<PasswordPairEdit>();
        binder->AttachObject(m_pPassword.get());
        AttachBinder(kHidden, std::move(binder));
    }
}

Orvue2kSettings::~Orvue2kSettings() = default;

bool Orvue2kSettings::onInitDialog() {
    return CBinderPage::onInitDialog();
}

bool Orvue2kSettings::onSetActive() {
    CBinderPage::onSetActive();
    // Only the connected node can check the old password.
    if (m_bOffline)
        for (int id : {kOld, kNew, kConfirm}) enableItem(id, false);
    return true;
}

void Orvue2kSettings::exchange(fw::DataExchange& dx) {
    dx.text(kOld, m_old, 8);
    dx.text(kNew, m_new, 8);
    dx.text(kUser, m_user, 8);
    dx.text(kConfirm, m_confirm, 8);
    // The bound controls are not exchanged once one of the page's own texts has failed.
    if (dx.failed()) return;
    CBinderPage::exchange(dx);
}

void Orvue2kSettings::OnPasswordChanged() {
    const tesk::PasswordRequest r = tesk::ReadPasswordFields(itemText(kOld), itemText(kNew), itemText(kConfirm));
    m_bRequest = r.request;
    m_bMismatch = r.mismatch;
    // The hidden text is rewritten on every change, so a mismatch also clears a pair that was
    // valid a moment before.
    setItemText(kHidden, r.hidden);
}

bool Orvue2kSettings::onApply() {
    // A mismatch holds back the whole page, not just the password: the base onApply is not
    // reached.
    if (m_bMismatch) {
        fw::interaction().message("New password does not match with confirmed password.\nPassword not set.", fw::kOk,
                                  0, this);
        Reactivate();
        return false;
    }
    return CBinderPage::onApply();
}

void Orvue2kSettings::onOK() {
    Store({kPort, kTimeout, kSessions, kUser});
    // The pair is named for storing only on a request, so an untouched password does not send an
    // empty text. Both Store calls must precede the base onOK.
    if (m_bRequest) Store({kHidden});
    CBinderPage::onOK();
}
