// CCfgSharedConflictDialog: a table of the shared settings that differ between units, one column per unit.
#pragma once
#include <vector>

#include "node-settings/CfgPropertyPage.h"
#include "ui/Dialog.h"

class QTreeWidget;

class CCfgSharedConflictDialog : public fw::Dialog {
public:
    static constexpr int kDialogId = 603;
    static constexpr int kList = 610;

    // groups may be null; borrowed.
    CCfgSharedConflictDialog(const std::vector<const CCfgSharedGroup*>* groups, QWidget* parent = nullptr);

    QTreeWidget* Table() const { return m_pTable; }
    // Where an item lives: its owner's name, "Far-end:" in front for a far-end item.
    static std::string Location(CCfgObject* item);

protected:
    bool onInitDialog() override;

private:
    int ColumnOf(const std::string& title) const;

    QTreeWidget* m_pTable;
    const std::vector<const CCfgSharedGroup*>* m_pGroups;
};
