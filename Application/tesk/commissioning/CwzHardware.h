// The hardware pages of the wizard: the indoor unit and its plug-in units, then the outdoor unit
// on each bus. The second page's Next turns the choices into the model of a node file.
#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commissioning/CwzHardwareRules.h"
#include "node-settings/CfgPropertyPage.h"
#include "ui/CfgCtrlChoice.h"

class CCfgList;
class CCwzPropertySheet;

// "Select the indoor unit and any plugin units" (dialog 138; 542 in the New File Wizard).
class CCwzHwPage1 : public CCfgPropertyPage {
public:
    CCwzHwPage1(CCwzPropertySheet& sheet, bool newFile);
    ~CCwzHwPage1() override;

    bool onSetActive() override;
    int onWizardNext() override;
    void exchange(fw::DataExchange& dx) override;
    void onOK() override;

    // The choices the controls show now (outdoor units left empty).
    tesk::cwz::HwChoices Choices() const;
    // Mode 6: the choices as first read from the open model, before the user changed any.
    const std::optional<tesk::cwz::HwChoices>& ReadChoices() const { return m_readChoices; }
    bool IsOrvu() const { return m_orvu; }

    // The rules of the controls, as the user's clicks run them.
    void OnIndoorUnitTypeChanged();
    void OnExpansionUnitClicked();
    void OnIndoorUnitBClicked();
    void OnPlugInSlotChanged(int control);
    void OnExpansionSlotChanged(int control);

    // Control ids: slots 1A-3A, 1B-3B, expansion slots A and B.
    static constexpr int kSlotA[3] = {1030, 1031, 1032};
    static constexpr int kSlotB[3] = {1035, 1036, 1011};
    static constexpr int kExpansionSlot[2] = {1033, 1034};
    static constexpr int kExpansionBox = 1028;
    static constexpr int kIuBBox = 1029;
    static constexpr int kVariantBox = 1143;

private:
    void StoreControls();
    void ApplyExpansionRule();
    void ApplyIuBRule();
    void EnableOrvuControls();
    void DisableOrvuControls();
    void ReadExistingEquipment();
    void ApplyExistingUnit(const std::string& slot, const std::string& type);
    void FindVariantOfUnit(const char* slot);
    void SetPosition(int control, int position);
    int Key(int control) const;
    bool Ticked(int control) const;

    CCwzPropertySheet& m_wizard;
    bool m_orvu = true;
    bool m_first = true;
    bool m_applying = false;
    std::optional<tesk::cwz::HwChoices> m_readChoices;
    std::vector<std::unique_ptr<CCfgList>> m_lists;
    CCfgCtrlCombo m_slots[8];  // 1A, 2A, 3A, 1B, 2B, 3B, expansion A, B
    CCfgCtrlCheck m_expansion;
    CCfgCtrlCheck m_iuB;
};

// "Select the outdoor units connected to each Tarvex" (dialogs 543/544 new file, 140/541 rebuild;
// 544 and 541 are the TRESK forms).
class CCwzHwPage2 : public CCfgPropertyPage {
public:
    CCwzHwPage2(int dialogId, CCwzPropertySheet& sheet);
    ~CCwzHwPage2() override;

    bool onSetActive() override;
    int onWizardNext() override;
    bool onWizardFinish() override;
    void exchange(fw::DataExchange& dx) override;
    void onOK() override;
    void OnContinueCommissioning();

    void ApplyOutdoorUnitLimit();
    // The last structure built (kept for a look after Next).
    const tesk::cwz::HwStructure& LastStructure() const { return m_built; }
    bool IsTreskForm() const { return m_dialog == 544 || m_dialog == 541; }

    // In bus order: IU A bus 1, bus 2, plug-in bus 1, plug-in bus 2, then IU B the same.
    static constexpr int kBox[tesk::cwz::kOuBoxes] = {1003, 1005, 1004, 1006, 1007, 1009, 1008, 1010};
    static constexpr int kContinue = 1109;

private:
    CCwzHwPage1* Page1() const;
    tesk::cwz::HwChoices Choices() const;
    void StoreControls();
    void ReadExistingOutdoorUnits();
    // False when the model could not be built.
    bool BuildNodeFile();
    void WriteUnitVersions();
    // Mode 6: the records of units the open file already has at their place, of the same type, take
    // those units' versions, so the model keeps them with their settings; their slots.
    void KeepExistingUnits();

    int m_dialog;
    CCwzPropertySheet& m_wizard;
    bool m_preselected = false;
    bool m_applying = false;
    int m_existingUnits = 0;
    tesk::cwz::HwStructure m_built;
    std::set<std::string> m_keptSlots;
    // Mode 6: the equipment the open model has, as the pages show it.
    std::optional<tesk::cwz::HwChoices> m_modelChoices;
    std::vector<std::unique_ptr<CCfgList>> m_lists;
    CCfgCtrlCombo m_boxes[tesk::cwz::kOuBoxes];
};
