// The alarm settings page: the node's units, their sub-blocks and fault codes in a tree, and the
// severity, permanent state and PI bits of the selected fault.
#pragma once
#include <cstdint>
#include <vector>

#include "cross-connections/AuxPagesCommon.h"
#include "cross-connections/core/AuxSettingsLogic.h"
#include "node-settings/CfgPropertyPage.h"

class CCfgObject;
class CQelAuxFaultCfgData;
class CQelFe;
class QTreeWidget;
class QTreeWidgetItem;

class CFaultPICC : public CCfgPropertyPage {
public:
    CFaultPICC(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);

    // Builds the node's fault layout (once); negative when it could not.
    long ReadFaultHeap();

    bool onSetActive() override;
    void onCancel() override;

    // Item data of the tree: kind in the high 16 bits, value in the low 16 bits.
    static constexpr std::uint32_t kSubBlock = 0x10000, kFault = 0x20000;

    QTreeWidget* Tree() const { return m_tree; }
    CQelAuxFaultCfgData* CurrentFault() const { return m_current; }
    void OnTreeSelection(QTreeWidgetItem* item);
    void OnSeverityChosen(int index);
    void OnStatusRadio();
    void OnPIBit();
    // The fault's PI bits hold no value of the node's (their read failed) and no edit.
    static bool PIBitsNotRead(const CQelAuxFaultCfgData* fault);
    // The item holds no value of the node's (its read failed) and no edit.
    static bool NotRead(const CCfgObject* item);

private:
    void RefreshNames();
    void EnterFaultItems();
    void BuildTree();
    void InsertUnit(CQelFe* parent);
    void InsertSubBlocks(QTreeWidgetItem* unitItem, CQelFe* fe, std::uint8_t slot);
    void ShowFault();

    QTreeWidget* m_tree = nullptr;
    CQelAuxFaultCfgData* m_current = nullptr;
    QTreeWidgetItem* m_firstFault = nullptr;
    int m_severityIndex = -1;
    bool m_first = true;
    bool m_layoutAsked = false;
    tesk::aux::ItemUndo m_undo;
    auxsettings::ReadOnce<auxsettings::FaultKey> m_read;
};
