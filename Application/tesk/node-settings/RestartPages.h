// Pages that restart a unit: the factory defaults page (the unit goes back to its factory settings)
// and the hardware reset page. Both send one command item under the progress window, wait for the
// unit to come back, re-read the node, and bring the views and cores back in step.
#pragma once
#include <memory>
#include <string>

#include "CfgItems/QelResults.h"
#include "node-settings/CfgPropertyPage.h"

class CCfgVoid;
class CCfgString;
class QPushButton;

namespace tesk {
// Sends item to unit under a progress window with captionId (Cancel disabled), waits waitMs with the
// countdown text countdownId and re-reads the node; a failure is shown with message 137. Whatever the
// result the follow-up runs: cores start over, sheetActor's items count as unread (when given), the
// equipment view redraws and its automatic refresh resumes. The run's result; kUnitRestartNotStarted,
// with nothing sent, when a node window was kept open by its own question.
enum UnitRestartFlags : unsigned {
    // The caller's AgreeToUnitRestart had the user's Yes: a list of units asks once.
    kRestartAgreed = 1,
    // The caller says a cancelled wait itself, with what it leaves undone.
    kRestartCallerSaysCancel = 2,
    // The caller re-scans the node after the restart: its rebuild reads the protection and keeps the
    // unsent edits aside until the new units stand, so the restart reads no protection of its own. The
    // restart's question names every unsent edit, and the re-scan asks none of its own.
    kRestartCallerReadsProtection = 4,
};
long RunUnitRestart(unsigned unit, CCfgObject* item, int captionId, int countdownId, int waitMs,
                    CPrgsCfgActor* sheetActor, QWidget* parent, unsigned flags = 0);
// The questions every unit restart asks before anything goes to the node: the unsent edits a changed
// protection would build anew, or every one when the units are read again after it (No keeps them,
// and says so), then the node windows' own. 0 to go on, else kUnitRestartDeclined or
// kUnitRestartNotStarted.
long AgreeToUnitRestart(QWidget* parent, bool unitsReadAgain = false);
constexpr int kUnitRestartWaitMs = 45000;
constexpr long kUnitRestartNotStarted = QEL_RESULT(0x81019002u);
// The user kept the unsent edits a changed protection would drop: nothing was restarted.
constexpr long kUnitRestartDeclined = QEL_RESULT(0x81019003u);
}  // namespace tesk

class CFactoryDefaults : public CCfgPropertyPage {
public:
    static constexpr int kRestoreButton = 300;

    CFactoryDefaults(unsigned unit, const std::string& unitType, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    ~CFactoryDefaults() override;

    bool onSetActive() override;
    void OnRestoreFactoryDefaults();

    CCfgVoid* RestoreItem() const { return m_pRestore.get(); }
    CCfgString* AvailabilityItem() const { return m_pAvailability.get(); }

private:
    void CreateItems();

    unsigned m_nUnit;
    std::string m_strUnitType;
    std::unique_ptr<CCfgVoid> m_pRestore;
    std::unique_ptr<CCfgString> m_pAvailability;
};

class COrvuSettingPageReset : public CCfgPropertyPage {
public:
    static constexpr int kResetButton = 300;

    COrvuSettingPageReset(unsigned unit, const std::string& unitType, CPrgs* sheetRunner,
                          CPrgsCfgActor* sheetActor);
    ~COrvuSettingPageReset() override;

    void OnSendReset();
    CCfgVoid* ResetItem() const { return m_pReset.get(); }

private:
    unsigned m_nUnit;
    std::string m_strUnitType;
    std::unique_ptr<CCfgVoid> m_pReset;
};

namespace tesk {
// The "Factory Defaults" sheet: one page per unit that has factory defaults (connected only).
void OpenFactoryDefaultsSheet();
// Whether the unit offers factory defaults.
bool HasFactoryDefaults(unsigned unit);
}  // namespace tesk
