// The choice of statistics targets: a tree of units with their supervision blocks as check boxes.
// A checked block selects every statistics item of that block.
#pragma once
#include <QDialog>
#include <vector>

// The core names a member "slots", which Qt takes for its keyword.
#pragma push_macro("slots")
#undef slots
#include "alarms-performance/core/PmCore.h"
#pragma pop_macro("slots")

class CPMCheckedTreeCtrl;

class CPMSelectStatisticsDlg : public QDialog {
public:
    explicit CPMSelectStatisticsDlg(QWidget* parent = nullptr);

    void SetList(const std::vector<CPMMeasurement>& list) { m_list = list; }
    void GetList(std::vector<CPMMeasurement>& list) const { list = m_list; }
    void SetShowStates() { m_bShowStates = true; }

    // Fills the tree (refreshing the database first when the equipment changed); false when that
    // refresh failed (said to the user): the dialog is not shown.
    bool OnInitDialog();
    // Stores the check states; false (and the dialog stays open) when nothing is checked.
    bool OnOK();
    // OnInitDialog, then the dialog itself: fw::IdOk or fw::IdCancel.
    int DoModal();

    CPMCheckedTreeCtrl* Tree() const { return m_pTree; }
    // OK: ends the dialog only when OnOK agrees.
    void accept() override;

private:
    void StoreCheckStates();

    std::vector<CPMMeasurement> m_list;
    bool m_bShowStates = false;
    CPMCheckedTreeCtrl* m_pTree = nullptr;
};
