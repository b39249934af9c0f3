// Pages of the node's sheets: proxy ARP (network settings), command timeouts and fault handling (node
// settings).
#pragma once
#include <string>
#include <vector>

#include "node-settings/BinderPage.h"

class QComboBox;
class QTableWidget;

class OrvueProxyARP : public CBinderPage {
public:
    static constexpr int kEnable = 603;
    OrvueProxyARP(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onSetActive() override;
    void onOK() override;
};

class CNESPage2 : public CBinderPage {
public:
    static constexpr int kControl = 180;
    static constexpr int kConfirm = 181;
    static constexpr int kControlSpin = 280, kConfirmSpin = 281;
    CNESPage2(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onInitDialog() override;
    void onOK() override;
};

class CNESPage8 : public CBinderPage {
public:
    static constexpr int kOldStyle = 299;
    static constexpr int kBlockAis = 300;
    static constexpr int kPreDelay = 439;
    static constexpr int kPostDelay = 440;
    static constexpr int kTable = 537;
    // The table's columns.
    enum { kColUnit, kColPre, kColPost, kColFiltering };
    // The filtering box's state as the row was built from the model.
    static constexpr int kShownState = Qt::UserRole + 1;

    CNESPage8(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);

    bool onInitDialog() override;
    bool onSetActive() override;
    void onOK() override;

    bool HasTable() const { return m_bHasTable; }
    bool AisAvailable() const { return m_bAisAvailable; }
    const std::vector<unsigned>& TableUnits() const { return m_units; }
    QTableWidget* Table() const { return m_pTable; }

    // The "OFF" entry of a filtering list: entry 0 when it is named "OFF" in any case, else entry 1.
    static int OffEntry(const std::vector<std::string>& names);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ScanUnits();
    void SetupGrid();
    // The columns share the table's width once it has its place on the shown page; the user's width
    // of the "Unit" column stays after that.
    void ShareColumnWidths();
    void FillDelayBoxes(QComboBox* box);
    void AddUnitRow(unsigned unit);
    void SaveGrid();

    [[maybe_unused]] unsigned m_nUnit;  // the unit the sheet was opened for
    bool m_bHasTable = false;
    bool m_bColumnsShared = false;
    bool m_bAisAvailable = false;
    // Unit numbers are whole: a node may number its units above 255.
    std::vector<unsigned> m_units;
    QTableWidget* m_pTable;
};
