// The "Performance Management" page: a unit's supervision blocks (sub-blocks that carry performance
// thresholds), the thresholds of the chosen block with their values, and the threshold dialog that
// fits the chosen item's kind.
#pragma once
#include <memory>
#include <string>

#include "node-settings/CfgPropertyPage.h"

class CQelSb;
class QComboBox;
class QPushButton;
class QTreeWidget;

class COrvuSettingPage2 : public CCfgPropertyPage {
public:
    static constexpr int kBlocks = 123;
    static constexpr int kList = 124;
    static constexpr int kEdit = 210;

    COrvuSettingPage2(unsigned unit, const std::string& unitType, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);

    bool onSetActive() override;
    void OnBlockChanged();
    void OnListClick();
    void OnEdit();

    QComboBox* Blocks() const { return m_pBlocks; }
    QTreeWidget* List() const { return m_pList; }
    int BlockCount() const { return m_nBlocks; }

    // The entry text of a block: its type, then "(1a hex, 26 dec)".
    static std::string BlockLabel(const std::string& type, unsigned sb);
    // Which threshold dialog an item gets: 0 none, 1 unsigned, 2 list, 3 float, 4 signed.
    static int DialogKind(CCfgObject* item);

private:
    int FillBlockList();
    int AddThresholdItems(CQelSb* sb);
    void ShowNoBlocks();
    void InsertColumns();
    int FillThresholdList();
    void ShowEmptyList();
    CQelSb* SelectedBlock() const;

    unsigned m_nUnit;
    QComboBox* m_pBlocks;
    int m_nBlocks = 0;
    QTreeWidget* m_pList;
    QPushButton* m_pEdit;
    bool m_bColumns = false;
    int m_nRows = 0;
    bool m_bInitialised = false;
    bool m_bRowSelected = false;
    std::string m_strUnitType;
};
