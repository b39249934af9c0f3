// Binders of list items: a check box for a two-entry list, a combo box for any list.
#pragma once
#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <string>

#include "ui/CfgCtrl.h"
class CCfgList;

// A value the node holds that the control does not offer, as the control shows it.
std::string NodesOwnChoiceText(const std::string& printed);

// The list's first entry stands for checked, the second for unchecked; a list named "OFF", "ON"
// (in that order, any case) is read the other way round, so that "ON" is checked.
class CCfgCtrlCheck : public CCfgCtrl {
public:
    void VerifyClass(CCfgObject*) override {}
    bool DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) override;
    bool SaveCtrlData() override;
    bool IsDirty() override;

    // The bound list and its two entries in check-box order; false when there is no such list.
    bool GetCfgListItems(CCfgList*& list, int& checkedGuid, int& uncheckedGuid, bool& checkedSelected,
                         bool& uncheckedSelected);
    // The GUID of the entry the box's state stands for; -1 without a box or a two-entry list.
    int GetCheckGUID();
    int GetPending() const { return m_guid; }
    QAbstractButton* GetWindow() const { return m_button.data(); }

protected:
    // A check box shows neither state.
    bool ShowNotReadValue(bool notRead) override;
    bool HoldsNotReadValue() override;

private:
    CCfgList* List() const;
    // A list with neither entry selected gets its unchecked entry.
    void SelectDefault();
    void ShowSelection();

    QPointer<QAbstractButton> m_button;
    int m_guid = -1;
    // The box was made three-state to show not read.
    bool m_madeTristate = false;
    // The box shows the node's own value (neither of its entries) in its third state.
    bool m_nodesOwnShown = false;
};

class CCfgCtrlCombo : public CCfgCtrl {
public:
    void VerifyClass(CCfgObject*) override {}
    bool DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) override;
    bool SaveCtrlData() override;
    bool IsDirty() override;

    virtual int GetSelectedItemGUID() { return m_guid; }
    // -1 (and nothing changed) for an index the combo doesn't have.
    virtual int SetCurSel(int index);
    bool TranslateFenkAttrToString(int attribute, std::string& text) const;
    // The drop-down shows that many entries.
    void AdjustHeight(QWidget* parent, int visible);
    QComboBox* GetWindow() const { return m_combo.data(); }

protected:
    // No entry selected, the not-read text in its place.
    bool ShowNotReadValue(bool notRead) override;
    bool HoldsNotReadValue() override { return m_combo && m_combo->currentIndex() < 0; }

private:
    CCfgList* List() const;
    void SelectListEntry();
    // The entry of the node's own value (an attribute the list does not know) is the chosen one.
    bool NodesOwnChosen() const;

    QPointer<QComboBox> m_combo;
    int m_guid = -1;
};
