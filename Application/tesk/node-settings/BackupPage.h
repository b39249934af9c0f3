// The configuration backup page of one unit: whether the unit stores its settings automatically in
// the node's backup storage, and the "backup now" and "restore now" actions.
#pragma once
#include <string>

#include "node-settings/CfgPropertyPage.h"
#include "ui/CfgCtrlChoice.h"

class CQelFeCBContext;

class CUnitCBSettingPage : public CCfgPropertyPage {
public:
    static constexpr int kAutoBackup = 298;
    static constexpr int kAutoRestore = 299;
    static constexpr int kRestoreNow = 322;
    static constexpr int kBackupNow = 323;
    // The pause before the rescan that follows a backup.
    static constexpr int kRescanDelayMs = 5000;

    CUnitCBSettingPage(unsigned unit, const std::string& unitType, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);

    void exchange(fw::DataExchange& dx) override;
    bool onSetActive() override;
    void onOK() override;

    // Scans the holders of the unit's backup; false when one of them (or the scan) gave no answer.
    bool RefreshBackupState();
    void OnRestoreNow();
    void OnBackupNow();
    CQelFeCBContext* Context() const { return m_pContext; }

private:
    void BindItems();

    unsigned m_nUnit;
    std::string m_strUnitType;
    CCfgCtrlCheck m_autoBackup;
    CCfgCtrlCheck m_autoRestore;
    CQelFeCBContext* m_pContext = nullptr;
};

namespace tesk {
// The "Configuration Backup" sheet: one page per unit that supports configuration backup.
void OpenConfigurationBackupSheet();
bool HasConfigurationBackup(unsigned unit);
}  // namespace tesk
