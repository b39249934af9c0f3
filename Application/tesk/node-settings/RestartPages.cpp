#include "node-settings/RestartPages.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "CfgItems/CfgString.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/Qel.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "node-settings/BinderPage.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OkCancelRow.h"
#include "node-settings/SelectObjDlg.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/progress/WaitActors.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

using tesk::cfgPageEnvironment;
using tesk::FindUnit;

namespace {
constexpr int kErrorIcon = 32513;
}  // namespace

long tesk::AgreeToUnitRestart(QWidget* parent, bool unitsReadAgain) {
    auto& env = cfgPageEnvironment();
    // After the restart the node's protection is read again, and a changed one builds the alarm
    // settings and the AUX cross-connections anew; a re-scan of the units builds every setting anew.
    // What they hold unsent is named first, No keeps it: the road asks this once.
    const std::string unsent =
        unitsReadAgain
            ? tesk::UnsentItemsQuestion(env.Model(),
                                        "The node's units and protection are read again after the restart: if "
                                        "they changed, the equipment structure is built anew.\n\nDo you want to "
                                        "continue?")
            : tesk::UnsentProtectionBoundQuestion(
                  env.Model(),
                  "The node's protection is read again after the restart: if it changed, these settings are "
                  "built anew.\n\nDo you want to continue?");
    if (!unsent.empty() && fw::interaction().message(unsent, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2,
                                                     0, parent) != fw::IdYes) {
        fw::interaction().message("The unit was not restarted: the changes not sent to the node are kept.",
                                  fw::kOk | fw::kIconInformation, 0, parent);
        return kUnitRestartDeclined;
    }
    // The restart closes the node windows: one kept open by its own question stops it first.
    if (env.IsAnyNodeWindowOpen() && !env.CloseNodeWindows()) return kUnitRestartNotStarted;
    return 0;
}

long tesk::RunUnitRestart(unsigned unit, CCfgObject* item, int captionId, int countdownId, int waitMs,
                          CPrgsCfgActor* sheetActor, QWidget* parent, unsigned flags) {
    auto& env = cfgPageEnvironment();
    if (!(flags & kRestartAgreed))
        if (const long agreed = AgreeToUnitRestart(parent, (flags & kRestartCallerReadsProtection) != 0);
            agreed < 0)
            return agreed;
    item->SetAsModified();
    env.SuspendAutoRefresh();
    CUnitResetActor actor(static_cast<int>(unit), item, countdownId, waitMs);
    actor.m_pModel = env.Model();
    actor.m_pLink = env.Link();
    actor.m_bSilenceIsDone = true;
    actor.m_bCancellableWait = true;
    actor.m_bNoReRead = (flags & kRestartCallerReadsProtection) != 0;
    long r = 0;
    {
        CPrgs runner(captionId, false, parent);
        runner.SetActor(&actor);
        r = runner.Refresh();
    }
    if (IsResetRefusal(r)) {
        // The node answered: its refusal, not a read that failed or a link to check.
        fw::interaction().message(UnitLabel(unit) + " was not restarted: the node refused it (" + QelRefusalText(r) +
                                      ").",
                                  fw::kOk | fw::kIconError, kNsHelpContext, parent);
    } else if (r < 0 && r != RESULT_CANCELLED) {
        CPrgsResultDlg dlg(&actor, parent);
        dlg.m_nMessageId = static_cast<int>(IDS_NS_NO_COMMUNICATION);
        dlg.Show(kErrorIcon);
    }
    // Every road to a restart says a cancelled wait (or its caller does): the unit may not be back yet.
    if (r == RESULT_CANCELLED && !(flags & kRestartCallerSaysCancel))
        fw::interaction().message("The wait was cancelled: " + UnitLabel(unit) + " may still be restarting.",
                                  fw::kOk | fw::kIconExclamation, kNsHelpContext, parent);
    // The unit restarted (or may have): everything that mirrors it starts over. The sheet reads that
    // unit's items again, but not over an edit the node has not got.
    env.ResyncCoresAfterRestart();
    if (sheetActor) sheetActor->ClearFlags(static_cast<int>(unit));
    env.UpdateEquipmentView();
    env.ApplyRefreshSettings();
    return r;
}

// ---- factory defaults

CFactoryDefaults::CFactoryDefaults(unsigned unit, const std::string& unitType, CPrgs* sheetRunner,
                                   CPrgsCfgActor* sheetActor)
    : CCfgPropertyPage(481, sheetRunner, sheetActor), m_nUnit(unit), m_strUnitType(unitType) {
    setTitle("Factory Defaults");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tesk::WrappedLabel(
        this, "Restoring the factory defaults will reset the unit and cause a traffic interruption."));
    auto* button = new QPushButton(QStringLiteral("&Restore the factory defaults"), this);
    addControl(kRestoreButton, button);
    layout->addWidget(button, 0, Qt::AlignLeft);
    layout->addWidget(
        tesk::WrappedLabel(this,
                           "All unit settings and identifications will be restored to the factory default "
                           "values.\n\nFor more information refer to the User Manual."));
    layout->addStretch();
    button->connect(button, &QPushButton::clicked, this, [this] { OnRestoreFactoryDefaults(); });
    CreateItems();
}

CFactoryDefaults::~CFactoryDefaults() = default;

void CFactoryDefaults::CreateItems() {
    m_strUnitType = tesk::UnitTypeText(m_nUnit);
    CQelFe* fe = FindUnit(m_nUnit);
    if (!fe) return;
    m_pRestore = std::make_unique<CCfgVoid>(20519, fe);
    m_pAvailability = std::make_unique<CCfgString>(20520, fe);
    RegisterItem(m_pAvailability.get(), m_nUnit);
}

bool CFactoryDefaults::onSetActive() {
    const bool r = CCfgPropertyPage::onSetActive();
    if (m_pAvailability && (m_pAvailability->GetStatusBits() & CFG_STATUS_READ)) {
        std::string text;
        m_pAvailability->GetValueAsString(text);
        enableItem(kRestoreButton, text.find("FALSE") == std::string::npos);
    }
    return r;
}

void CFactoryDefaults::OnRestoreFactoryDefaults() {
    // The question names the unit: a sheet of factory defaults has a page per unit.
    const std::string unit = tesk::UnitLabel(m_nUnit);
    std::string ask = tesk::NsString(tesk::IDS_NS_FACTORY_ASK);
    if (const auto at = ask.find("for this unit?"); at != std::string::npos)
        ask.replace(at, 14, "for " + unit + "?");
    if (fw::interaction().message(ask, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2,
                                  tesk::kNsHelpContext, this) != fw::IdYes)
        return;
    if (!m_pRestore) return;
    const std::int64_t start = base::nowMs();
    const long r = tesk::RunUnitRestart(
        m_nUnit, m_pRestore.get(), static_cast<int>(tesk::IDS_NS_FACTORY_RESTORING),
        static_cast<int>(tesk::IDS_NS_FACTORY_WAIT), tesk::kUnitRestartWaitMs, GetSheetActor(), this);
    // The unit holds its factory settings now (or may): what was read of it before is not its own. Its
    // name is read again only once it answers (a cancelled wait may leave it restarting).
    if (r != tesk::kUnitRestartDeclined && r != tesk::kUnitRestartNotStarted && !tesk::IsResetRefusal(r))
        tesk::UnitSettingsReplaced(m_nUnit, start, r >= 0);
    // A failure or a cancelled wait was said by the restart; otherwise the end of the wait says how the
    // unit came back, and the page shows what it reads now.
    if (r < 0) return;
    const bool answers = RefreshPageItems();
    onSetActive();
    if (answers)
        fw::interaction().message(
            "The factory defaults of " + unit + " are restored; the unit answers again.",
            fw::kOk | fw::kIconInformation, tesk::kNsHelpContext, this);
}

bool tesk::HasFactoryDefaults(unsigned unit) {
    const std::string type = UnitTypeText(unit);
    if (type == "ZentriVantor" || type == "Cordane") return HasFeature(63, unit);
    if (type == "PolviVantor") return HasFeature(65, unit);
    if (type == "ORVU 19") return HasFeature(64, unit);
    return false;
}

// ---- hardware reset

COrvuSettingPageReset::COrvuSettingPageReset(unsigned unit, const std::string& unitType, CPrgs* sheetRunner,
                                             CPrgsCfgActor* sheetActor)
    : CCfgPropertyPage(310, sheetRunner, sheetActor), m_nUnit(unit), m_strUnitType(unitType) {
    setTitle("Hardware Reset");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        tesk::WrappedLabel(this,
                           "In some cases the hardware needs to be reset before new settings become "
                           "operational, such as changing the protection equipment setting.\n\nTo reset the "
                           "equipment use the button below to send the reset command.\n\nFor more "
                           "information refer to the User Manual."));
    auto* button = new QPushButton(QStringLiteral("&Send the reset command"), this);
    addControl(kResetButton, button);
    layout->addWidget(button, 0, Qt::AlignLeft);
    layout->addStretch();
    button->connect(button, &QPushButton::clicked, this, [this] { OnSendReset(); });
    if (CQelFe* fe = FindUnit(unit)) m_pReset = std::make_unique<CCfgVoid>(20297, fe);
}

COrvuSettingPageReset::~COrvuSettingPageReset() = default;

void COrvuSettingPageReset::OnSendReset() {
    if (fw::interaction().message(tesk::NsString(tesk::IDS_NS_RESET_ASK),
                                  fw::kYesNo | fw::kIconExclamation | fw::kDefButton2, tesk::kNsHelpContext,
                                  this) != fw::IdYes)
        return;
    if (!m_pReset) return;
    // The unit starts over: the sheet's other pages read it again, as after factory defaults.
    tesk::RunUnitRestart(m_nUnit, m_pReset.get(), static_cast<int>(tesk::IDS_NS_RESETTING), 122,
                         tesk::kUnitRestartWaitMs, GetSheetActor(), this);
}
