/*
 * Lets the user tick supervision blocks in a tree of units and writes the choice into the core's
 * statistics catalogue. DoModal first has OnInitDialog bring the database up to date if needed and
 * build the tree from the core's units and catalogue, then runs the dialog. On OK the ticks go
 * from the tree into m_list and from there to the core, and the dialog closes only if the core's
 * side accepts them. Unit and block numbers kept as item data link the tree to m_list, so both
 * loops over the tree rely on them.
 */
#include "alarms-performance/PmStatSelectDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "alarms-performance/PmCheckedTree.h"
#include "alarms-performance/PmShellCore.h"
#include "alarms-performance/core/PmQelModel.h"
#include "alarms-performance/core/PmStatistics.h"
#include "shell/app/TeskApp.h"
#include "shell/progress/Prgs.h"
#include "ui/Help.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {

constexpr unsigned kStatSelectHelp = 0x21584;

CPMCore* pmCore() {
    CTeskApp* app = AfxGetTeskApp();
    return app ? tesk::PmCoreOf(app->GetPMCore()) : nullptr;
}

}  // namespace

CPMSelectStatisticsDlg::CPMSelectStatisticsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Select Targets");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select items from the list", this));
    m_pTree = new CPMCheckedTreeCtrl(this);
    m_pTree->setHeaderHidden(true);
    layout->addWidget(m_pTree, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, this, [] { fw::showHelp(kStatSelectHelp); });
    fw::addHelpKey(*this, [] {
        fw::showHelp(kStatSelectHelp);
        return true;
    });
    layout->addWidget(buttons);
    resize(380, 360);
}

bool CPMSelectStatisticsDlg::OnInitDialog() {
    m_pTree->clear();
    CTeskApp* app = AfxGetTeskApp();
    CPMCore* core = pmCore();
    if (!app || !core) return true;
    // The refresh comes before units and catalogue are fetched, so the tree is built from the
    // database as it is afterwards.
    if (core->IsEquipmentChanged() && !tesk::RunPmDatabase(*core, true, this)) return false;
    std::vector<int> units;
    core->GetUnits(units);
    CQel* model = app->GetModel();
    if (!model) return true;
    core->GetCatalog(CPMCore::kStatistics, m_list);
    CQelPmLabels labels(model, app->GetCommCore());
    for (const PmStatTreeUnit& unit : PmStatTree(units, m_list)) {
        auto* root = new QTreeWidgetItem(m_pTree);
        root->setText(0, fw::toQ(PmUnitTitle(labels, unit.unit)));
        // The number, not the shown title, identifies the item later, when states are restored and
        // stored.
        root->setData(0, Qt::UserRole, unit.unit);
        CPMCheckedTreeCtrl::InitItem(root);
        for (int sb : unit.sbs) {
            std::string name;
            // A unit number from 1000 up carries two numbers: 3002 is split into 3 and 2 for the
            // far-end name, while 12 is looked up as it is.
            if (unit.unit < 1000) {
                if (base::failed(labels.SbName(unit.unit, sb, name))) name = "Unknown Supervision Block";
            } else {
                labels.FarSbName(unit.unit / 1000, unit.unit % 1000, sb, name);
            }
            auto* child = new QTreeWidgetItem(root);
            child->setText(0, fw::toQ(name));
            child->setData(0, Qt::UserRole, sb);
            CPMCheckedTreeCtrl::InitItem(child);
        }
    }
    m_pTree->expandAll();
    // Without SetShowStates the tree keeps the state that InitItem gave each item, whatever is
    // selected in the catalogue.
    if (!m_bShowStates) return true;
    for (const auto& [unit, sb] : PmStatSelectedPairs(m_list)) {
        for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = m_pTree->topLevelItem(i);
            // A selected pair whose unit or block has no item in the tree is passed over.
            if (root->data(0, Qt::UserRole).toInt() != unit) continue;
            for (int c = 0; c < root->childCount(); ++c) {
                QTreeWidgetItem* child = root->child(c);
                if (child->data(0, Qt::UserRole).toInt() == sb &&
                    CPMCheckedTreeCtrl::GetState(child) == CPMCheckedTreeCtrl::kUnchecked)
                    m_pTree->UpdateItemAndAncestors(child, CPMCheckedTreeCtrl::kUnchecked);
            }
        }
    }
    return true;
}

// Writes unticked blocks as well as ticked ones, so a block that was selected before and is now
// cleared loses its selection. Only m_list changes here; the core follows in OnOK.
void CPMSelectStatisticsDlg::StoreCheckStates() {
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = m_pTree->topLevelItem(i);
        const int unit = root->data(0, Qt::UserRole).toInt();
        for (int c = 0; c < root->childCount(); ++c) {
            QTreeWidgetItem* child = root->child(c);
            PmStatSetChecked(m_list, unit, child->data(0, Qt::UserRole).toInt(),
                             CPMCheckedTreeCtrl::GetState(child) == CPMCheckedTreeCtrl::kChecked);
        }
    }
}

bool CPMSelectStatisticsDlg::OnOK() {
    StoreCheckStates();
    CPMCore* core = pmCore();
    // A missing core ends in the same message as an empty choice, and the dialog stays open.
    if (!core || !PmStatStoreSelection(*core, m_list)) {
        fw::interaction().message("You must select at least one target", fw::kIconError);
        return false;
    }
    return true;
}

// The OK button is connected to QDialog::accept, which is virtual, so the click arrives here and
// the check cannot be bypassed.
void CPMSelectStatisticsDlg::accept() {
    if (OnOK()) QDialog::accept();
}

int CPMSelectStatisticsDlg::DoModal() {
    // A failed preparation looks like a Cancel to the caller, and the window never appears.
    if (!OnInitDialog()) return fw::IdCancel;
    return exec() == QDialog::Accepted ? fw::IdOk : fw::IdCancel;
}
