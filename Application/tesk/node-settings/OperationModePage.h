// The node's operating mode on software without deferred protection items: protection equipment,
// protection method and primary outdoor-unit transmitter (items 1042-1044 of sub-block 72).
#pragma once
#include <string>

#include "node-settings/BinderPage.h"
#include "node-settings/ProtectionPage.h"

class QComboBox;

class CNESPage1 : public CBinderPage {
public:
    static constexpr int kEquipmentBox = 158;
    static constexpr int kMethod = 159;
    static constexpr int kPrimaryOu = 113;
    static constexpr int kEquipmentItem = 160;
    static constexpr int kModify = 1125;
    static constexpr int kSubBlock = 72;

    // Settings sheet: dialog 157; wizard: dialog 509, the items bound when the dialog is made.
    CNESPage1(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor, CProtectionEQChecker* checker = nullptr,
              bool wizard = false);

    int onWizardNext() override;
    void SetWizardSink(tesk::protection::WizardSink sink) { m_sink = std::move(sink); }
    bool IsWizard() const { return m_bWizard; }
    bool IsEditable() const { return m_bEditable; }

    bool onInitDialog() override;
    bool onSetActive() override;
    void onOK() override;
    void SaveToModel() override;
    std::string GetSummaryText() override;

    // 1: one indoor unit; 2: an indoor unit in slot "IUB" (TRESK: "IU" keeps 1).
    int IndoorUnitConfig() const { return m_nIUConfig; }
    int EquipmentIndex() const { return m_nEquipIndex; }
    bool IsTresk() const { return m_bTresk; }
    // The indoor-unit configuration a unit's slot gives (the current one when it says nothing).
    static int ConfigForSlot(bool tresk, const std::string& slot, int current);
    // The list index of item 1042 a choice of the equipment box stands for.
    static int EquipmentIndexForChoice(int iuConfig, int boxIndex);

    void OnSelchangeProtectionEquipment();
    void OnProtectionModify();

private:
    void BindItems();
    void ScanUnitTree(unsigned parent);
    void FillEquipmentBox();
    void ApplyEquipmentIndex(int index);
    void SelectFromItem();
    int ItemIndex() const;
    // The list index of the method shown (0, "None", when none is).
    int MethodListIndex() const;
    // Open for change, the node gave no equipment and the user chose none yet.
    bool EquipmentNotGiven() const;
    bool AwaitsEquipmentChoice() const;
    bool MethodOpen() const;

    unsigned m_nUnit;  // the unit the sheet was opened for
    bool m_bWizard = false;
    bool m_bBound = false;
    CProtectionEQChecker* m_pChecker = nullptr;
    tesk::protection::WizardSink m_sink;
    int m_nIUConfig = 1;
    int m_nEquipIndex = 0;
    bool m_bTresk = false;
    bool m_bEditable = true;
    bool m_bHopNotRead = false;  // a hop the guard rests on was not read
    bool m_equipmentChosen = false;
    QComboBox* m_pBox;
};
