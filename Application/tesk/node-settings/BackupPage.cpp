#include "node-settings/BackupPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/FeCBContext.h"
#include "base/Clock.h"
#include "node-settings/BinderPage.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/WaitActors.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;

namespace {
constexpr int kExclamationIcon = 32515;

bool Ask(const std::string& question, QWidget* parent) {
    return fw::interaction().message(question, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2,
                                     tesk::kNsHelpContext, parent) == fw::IdYes;
}

// Runs actor under a progress window; a failure is listed with message 137.
// stopOnSilence: a read that ends at the node's first unanswered command (never a restore's wait).
// notSent: the backup or restore stopped before its command went out; the list then holds only
// the switches that failed, the reads that stopped it being said by the caller.
long RunActor(CQelProgressActor* actor, int captionId, bool noCancel, bool send, QWidget* parent,
              bool stopOnSilence = false, const std::function<bool()>& notSent = {}) {
    long r = 0;
    {
        CPrgs runner(captionId, noCancel, parent);
        runner.SetActor(actor);
        if (stopOnSilence) runner.StopOnSilence();
        r = send ? runner.Send() : runner.Refresh();
    }
    if (notSent && notSent()) {
        const auto& failures = actor->GetFailureList();
        if (std::none_of(failures.begin(), failures.end(), [](const auto& f) { return f->IsWrite(); }))
            return r;
    }
    // A cancelled wait is listed too when it cut a read or a write short, and so is an action that went
    // through past a switch the node refused or left unanswered.
    if ((r < 0 && r != RESULT_CANCELLED) || actor->GetCountOfFailedItems() > 0) {
        CPrgsResultDlg dlg(actor, parent);
        dlg.m_nMessageId = static_cast<int>(tesk::IDS_NS_NO_COMMUNICATION);
        dlg.Show(kExclamationIcon);
    }
    return r;
}

// Said when a backup or restore stopped before its command went out: the node keeps what it had,
// and the reads that stopped it are named with the node's reason.
void SayNotSent(const std::string& what, const std::string& outcome, long r, CQelProgressActor& actor,
                QWidget* parent) {
    std::string text = what +
                       (r == RESULT_CANCELLED ? " was cancelled before its command was sent: "
                                              : " stopped before its command was sent: ") +
                       outcome + ".";
    for (const auto& f : actor.GetFailureList()) {
        if (f->IsWrite()) continue;
        std::string name, reason;
        f->GetCommandName(name);
        f->GetFenkError(reason);
        text += "\n" + name + " was not read: " + (reason.empty() ? std::string("no answer") : reason) + ".";
    }
    fw::interaction().message(text, fw::kOk | fw::kIconExclamation, tesk::kNsHelpContext, parent);
}
}  // namespace

CUnitCBSettingPage::CUnitCBSettingPage(unsigned unit, const std::string& unitType, CPrgs* sheetRunner,
                                       CPrgsCfgActor* sheetActor)
    : CCfgPropertyPage(323, sheetRunner, sheetActor), m_nUnit(unit), m_strUnitType(unitType) {
    setTitle("Configuration Backup");
    auto* layout = new QVBoxLayout(this);
    auto* settings = new QGroupBox(QStringLiteral("Configuration &settings"), this);
    auto* settingsLayout = new QVBoxLayout(settings);
    auto* autoBackup = new QCheckBox(QStringLiteral("&Automatically backup unit settings"), settings);
    auto* autoRestore = new QCheckBox(QStringLiteral("A&utomatically restore unit settings"), settings);
    autoRestore->setVisible(false);
    settingsLayout->addWidget(autoBackup);
    settingsLayout->addWidget(autoRestore);
    auto* actions = new QGroupBox(QStringLiteral("Configuration &actions"), this);
    auto* actionsLayout = new QHBoxLayout(actions);
    auto* restore = new QPushButton(QStringLiteral("&Restore settings now"), actions);
    auto* backup = new QPushButton(QStringLiteral("&Backup settings now"), actions);
    actionsLayout->addWidget(restore);
    actionsLayout->addWidget(backup);
    actionsLayout->addStretch();
    layout->addWidget(settings);
    layout->addWidget(actions);
    layout->addStretch();
    addControl(kAutoBackup, autoBackup);
    addControl(kAutoRestore, autoRestore);
    addControl(kRestoreNow, restore);
    addControl(kBackupNow, backup);
    restore->connect(restore, &QPushButton::clicked, this, [this] { OnRestoreNow(); });
    backup->connect(backup, &QPushButton::clicked, this, [this] { OnBackupNow(); });
    BindItems();
}

void CUnitCBSettingPage::BindItems() {
    m_strUnitType = tesk::UnitTypeText(m_nUnit);
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    CQelFe* fe = ne ? ne->FindFe(m_nUnit) : nullptr;
    m_pContext = fe ? fe->GetCBContext() : nullptr;
    if (!m_pContext) return;
    for (CCfgObject* item : m_pContext->GetCfgPageCfgObjects()) RegisterItem(item, m_nUnit);
    if (CCfgList* storing = m_pContext->GetStoringStatusCfgObject()) m_autoBackup.AttachObject(storing);
    if (CCfgList* restoring = m_pContext->GetRestoringStatusCfgObject()) m_autoRestore.AttachObject(restoring);
}

void CUnitCBSettingPage::exchange(fw::DataExchange& dx) {
    if (m_autoBackup.GetCfgObject() && !m_autoBackup.DoDataExchange(&dx, kAutoBackup, nullptr)) return;
    if (m_autoRestore.GetCfgObject()) m_autoRestore.DoDataExchange(&dx, kAutoRestore, nullptr);
}

bool CUnitCBSettingPage::onSetActive() {
    if (!CCfgPropertyPage::onSetActive()) return false;
    if (IsRefresh()) {
        // A read the user cancelled, or that the node did not answer, is not followed by a scan: no
        // backup is known, so none is offered to restore.
        if (IsReadCutShort())
            enableItem(kRestoreNow, false);
        else
            RefreshBackupState();
        // Automatic restoring has no box the user sees: it stays as the node has it, never sent
        // unasked (nor a value the node did not give).
    }
    return true;
}

void CUnitCBSettingPage::onOK() {
    if (m_autoBackup.GetCfgObject()) m_autoBackup.SaveCtrlData();
    if (m_autoRestore.GetCfgObject()) m_autoRestore.SaveCtrlData();
    CCfgPropertyPage::onOK();
}

bool CUnitCBSettingPage::RefreshBackupState() {
    bool device = false;
    if (!m_pContext || m_pContext->HasBackupDevice(device) < 0 || !device) {
        enableItem(kBackupNow, false);
        enableItem(kRestoreNow, false);
        return true;
    }
    COvraCore* link = cfgPageEnvironment().Link();
    if (!link || cfgPageEnvironment().ConnectionState() != 2) return false;
    CQelProgressActor* scan = m_pContext->GetReadCfgBupIdsActor(link);
    if (!scan) return false;
    const long r = RunActor(scan, static_cast<int>(tesk::IDS_NS_SCANNING_BACKUPS), false, false, this, true);
    // The scan keeps only what the holders that answered gave (a failed one is listed with its
    // reason): a backup one of them keeps can be restored; without such an answer none is offered.
    bool stored = false;
    m_pContext->HasStoredConfigData(stored);
    enableItem(kRestoreNow, stored);
    return r >= 0 && scan->GetCountOfFailedItems() == 0;
}

void CUnitCBSettingPage::OnRestoreNow() {
    // The question names the unit whose settings come back.
    std::string question = tesk::NsString(tesk::IDS_NS_RESTORE_ASK);
    if (const auto at = question.find("restoring the settings?"); at != std::string::npos)
        question.replace(at, 23, "restoring the settings of " + tesk::UnitLabel(m_nUnit) + "?");
    if (!Ask(question, this) || !m_pContext) return;
    COvraCore* link = cfgPageEnvironment().Link();
    CQelProgressActor* actor = link ? m_pContext->GetRestoreCfgActor(link) : nullptr;
    if (!actor) return;
    // Cancel ends the wait for the restarting unit early; the re-read follows all the same.
    const std::int64_t start = base::nowMs();
    CQelFeCBContext* context = m_pContext;
    const auto notSent = [context] { return !context->ActionCommandWentOut(); };
    const long r =
        RunActor(actor, static_cast<int>(tesk::IDS_NS_RESTORING), false, true, this, false, notSent);
    if (notSent()) {
        // Nothing was restored: what was read of the unit still stands.
        if (r >= 0)
            fw::interaction().message(
                "No backup of " + tesk::UnitLabel(m_nUnit) + " was found to restore: nothing was sent.",
                fw::kOk | fw::kIconExclamation, tesk::kNsHelpContext, this);
        else
            SayNotSent("Restoring the settings of " + tesk::UnitLabel(m_nUnit), "the unit keeps its settings",
                       r, *actor, this);
        return;
    }
    // The unit holds the backup's settings now, or may (a command left unanswered): what was read of
    // it before is read again. The restore's own re-read has read the units' names.
    tesk::UnitSettingsReplaced(m_nUnit, start, false);
    // The unit's configuration changed: the sheet reads that unit's items again (the other pages'
    // unsent choices stay), but this page's own switches were just read and stay so.
    CCfgObject* own[] = {m_pContext->GetStoringStatusCfgObject(), m_pContext->GetRestoringStatusCfgObject()};
    bool wasRead[2] = {};
    for (int i = 0; i < 2; ++i) wasRead[i] = own[i] && (own[i]->GetStatusBits() & CFG_STATUS_READ);
    if (GetSheetActor()) GetSheetActor()->ClearFlags(static_cast<int>(m_nUnit));
    for (int i = 0; i < 2; ++i)
        if (wasRead[i]) own[i]->SetAsRead();
    cfgPageEnvironment().UpdateEquipmentView();
}

void CUnitCBSettingPage::OnBackupNow() {
    if (!Ask(tesk::NsString(tesk::IDS_NS_BACKUP_ASK), this) || !m_pContext) return;
    COvraCore* link = cfgPageEnvironment().Link();
    CQelProgressActor* actor = link ? m_pContext->GetStoreCfgActor(link) : nullptr;
    if (!actor) return;
    CQelFeCBContext* context = m_pContext;
    const auto notSent = [context] { return !context->ActionCommandWentOut(); };
    const long r =
        RunActor(actor, static_cast<int>(tesk::IDS_NS_BACKING_UP), false, true, this, false, notSent);
    const std::string unit = tesk::UnitLabel(m_nUnit);
    if (notSent() && r < 0) {
        SayNotSent("Backing up the settings of " + unit, "nothing was backed up", r, *actor, this);
        return;
    }
    if (r == RESULT_CANCELLED) {
        // The command may have gone out before the Cancel: what the holder has is read again.
        fw::interaction().message("Backing up the settings of " + unit +
                                      " was cancelled: the node may or may not have taken the backup.",
                                  fw::kOk | fw::kIconExclamation, tesk::kNsHelpContext, this);
        RefreshBackupState();
        return;
    }
    // The holder needs a moment before the new backup shows in its list; the wait has its own Cancel,
    // which only shortens it.
    if (r >= 0) {
        CPrgsWaitActor wait(kRescanDelayMs, 9020);
        CPrgs runner(false, this);
        runner.SetActor(&wait);
        runner.Refresh();
    }
    const bool everyHolderAnswered = RefreshBackupState();
    // A failure was listed by the run; a backup that went through says so, and whether it shows.
    if (r < 0) return;
    bool stored = false;
    m_pContext->HasStoredConfigData(stored);
    // A holder that did not answer the scan may keep it: that is not known (the list names it).
    const std::string notHeld = everyHolderAnswered
                                    ? "The backup of " + unit + " was sent, but no unit holds it yet."
                                    : "The backup of " + unit + " was sent, but not every unit that can keep it "
                                      "answered the scan: whether a unit holds it is not known.";
    fw::interaction().message(stored ? "The settings of " + unit + " are backed up; they can be restored now." : notHeld,
                              fw::kOk | (stored ? fw::kIconInformation : fw::kIconExclamation),
                              tesk::kNsHelpContext, this);
}

bool tesk::HasConfigurationBackup(unsigned unit) {
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    CQelFe* fe = ne && unit != 0 ? ne->FindFe(unit) : nullptr;
    if (!fe || !fe->IsCfgBackUpSupported()) return false;
    const std::string type = UnitTypeText(unit);
    for (const char* t : {"TORM", "TV", "4x2M", "16x2M", "DAV", "AUX"})
        if (type == t) return false;
    return true;
}
