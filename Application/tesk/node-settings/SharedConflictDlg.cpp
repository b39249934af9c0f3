/*
 * Builds a table of settings whose values clash, one row per group of shared items and one column
 * per place an item lives in, with advice on synchronising below it. The constructor only lays out
 * the controls; onInitDialog fills the table from the borrowed groups, so these must outlive that
 * call. A first pass over the groups collects the distinct locations as column titles, and a
 * second writes each value under its title. Location and ColumnOf tie the passes together by text,
 * so both must see the same string for an item.
 */
#include "node-settings/SharedConflictDlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelVg.h"
#include "node-settings/NodeSettingsEnv.h"
#include "ui/CfgCtrl.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

CCfgSharedConflictDialog::CCfgSharedConflictDialog(const std::vector<const CCfgSharedGroup*>* groups,
                                                   QWidget* parent)
    : fw::Dialog(kDialogId, parent), m_pTable(tesk::MakeReportList(this)), m_pGroups(groups) {
    setWindowTitle(QStringLiteral("Settings Conflict"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTable);
    auto* text = new QLabel(
        QStringLiteral(
            "The following configuration settings are different between units. This may cause "
            "errors in the radio hop.\n\nTo synchronise the settings between the units press the OK "
            "button in the configuration dialog. This will send the visible settings to all units."),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(addButton(fw::IdOk, "Close", true));
    addControl(kList, m_pTable);
}

// Gives an empty name for a null item or one without an owner. An owner named "A" gives "A" for a
// near item and "Far-end:A" for a far one, so the two ends get separate columns.
std::string CCfgSharedConflictDialog::Location(CCfgObject* item) {
    std::string name;
    if (CQelVg* owner = item ? item->GetParentVg() : nullptr) owner->GetVgName(name);
    if (item && item->IsFarEndCommand()) name = "Far-end:" + name;
    return name;
}

int CCfgSharedConflictDialog::ColumnOf(const std::string& title) const {
    QTreeWidgetItem* header = m_pTable->headerItem();
    for (int c = 0; c < m_pTable->columnCount(); ++c)
        if (fw::fromQ(header->text(c)) == title) return c;
    return -1;
}

bool CCfgSharedConflictDialog::onInitDialog() {
    fw::Dialog::onInitDialog();
    if (!m_pGroups) return true;
    std::vector<std::string> columns{tesk::NsString(tesk::IDS_NS_SETTING)};
    for (const CCfgSharedGroup* g : *m_pGroups)
        for (CCfgObject* item : *g) {
            if (!item) continue;
            const std::string where = Location(item);
            // The search starts after the first title, which heads the setting names and is no
            // location.
            if (std::find(columns.begin() + 1, columns.end(), where) == columns.end())
                columns.push_back(where);
        }
    QStringList titles;
    for (const auto& c : columns) titles << fw::toQ(c);
    m_pTable->setColumnCount(static_cast<int>(columns.size()));
    m_pTable->setHeaderLabels(titles);
    for (int c = 0; c < m_pTable->columnCount(); ++c) m_pTable->setColumnWidth(c, 150);
    for (const CCfgSharedGroup* g : *m_pGroups) {
        QTreeWidgetItem* row = nullptr;
        for (CCfgObject* item : *g) {
            if (!item) continue;
            // The row waits for the first item that is not null, which also names it; a group of
            // nulls adds no row.
            if (!row) {
                row = new QTreeWidgetItem(m_pTable);
                row->setText(0, fw::toQ(item->GetName()));
            }
            const int column = ColumnOf(Location(item));
            // Column 0 holds the setting's name and -1 means no match, so values go only to the
            // columns after it.
            if (column > 0) row->setText(column, fw::toQ(CfgItemRowText(*item)));
        }
    }
    // A column is as wide as its widest text, so no setting or value is cut to "...".
    for (int c = 0; c < m_pTable->columnCount(); ++c) {
        // The width set above is the floor: a column whose contents need 90 goes back to 150, one
        // that needs 220 keeps 220.
        const int width = m_pTable->columnWidth(c);
        m_pTable->resizeColumnToContents(c);
        if (m_pTable->columnWidth(c) < width) m_pTable->setColumnWidth(c, width);
    }
    return true;
}
