/*
 * Lets the user choose counter targets, reads their counts from the node, shows, exports and
 * prints them, and resets counters by unit or interface. Both dialogs bring the core's database up
 * to date first, then build their trees from its catalogue. A choice of targets travels as the
 * wantLatest mark on measurements: the selection dialog sets it, and the view keeps the marked
 * ones as its own list and puts them back into the core's catalogue before each read. The rows
 * made from the last good read serve the list, the export and the printout alike, and the frame
 * shows the time of that read.
 */
#include "alarms-performance/PmCounterWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "CfgItems/CfgObject.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelNe.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/PmShellCore.h"
#include "alarms-performance/PmMeasWindows.h"
#include "alarms-performance/core/PmResults.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/TeskApp.h"
#include "shell/files/ExportDialog.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/NodePagePrint.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {

enum : int {
    kCountersHelp = 136577,
    kSelectTargetsHelp = 136580,
    kStrReadingCounters = 5762,
    kCounterBarTemplate = 5750,
};

// OK, Cancel and Help under a tree, as the performance dialogs have them.
CPMCheckedTreeCtrl* treeDialog(QDialog& dlg, const char* title, const char* prompt, const char* ok, const char* cancel,
                               const char* help, unsigned helpContext, const std::function<void()>& onOk) {
    dlg.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(prompt, &dlg));
    auto* tree = new CPMCheckedTreeCtrl(&dlg);
    tree->setHeaderHidden(true);
    layout->addWidget(tree);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* okButton = new QPushButton(ok, &dlg);
    auto* cancelButton = new QPushButton(cancel, &dlg);
    QPushButton* helpButton = tesk::help::addHelp(dlg, helpContext);  // and F1
    helpButton->setText(help);
    okButton->setDefault(true);
    for (QPushButton* b : {okButton, cancelButton, helpButton}) row->addWidget(b);
    layout->addLayout(row);
    // OK runs the dialog's own handler instead of accept, so the dialog can stay open when the
    // choice is refused.
    QObject::connect(okButton, &QPushButton::clicked, &dlg, onOk);
    QObject::connect(cancelButton, &QPushButton::clicked, &dlg, &QDialog::reject);
    dlg.resize(420, 460);
    return tree;
}

// False for a partly checked item too, as GetState knows only two states.
bool checked(QTreeWidgetItem* item) {
    return CPMCheckedTreeCtrl::GetState(item) == CPMCheckedTreeCtrl::kChecked;
}

}  // namespace

// ------------------------------------------------------------------------------ counter selection

CPMSelectCounterDlg::CPMSelectCounterDlg(QWidget* parent) : QDialog(parent) {
    m_pTree = treeDialog(*this, "Select Targets", "Select items from the list", "OK", "Cancel", "Help",
                         kSelectTargetsHelp, [this] {
                             // When OnOK refuses, the dialog stays open with its ticks as they
                             // are.
                             if (OnOK()) accept();
                         });
}

// Goes by the marks, not by the tree, so it reflects the ticks only once OnOK has carried them
// over.
std::vector<CPMMeasurement> CPMSelectCounterDlg::GetSelectedSlots() const {
    std::vector<CPMMeasurement> out;
    std::copy_if(m_slots.begin(), m_slots.end(), std::back_inserter(out),
                 [](const CPMMeasurement& s) { return s.wantLatest != 0; });
    return out;
}

// Returns false only when the database update fails. Without a core or a model it succeeds with an
// empty tree, which OnOK then refuses.
bool CPMSelectCounterDlg::Init() {
    m_pTree->clear();
    CPMCore* core = tesk::AppPmCore();
    if (!core) return true;
    // Must come before the units and the catalogue are fetched, since both are taken from the
    // core.
    if (core->IsEquipmentChanged() && !tesk::RunPmDatabase(*core, true, this)) return false;
    std::vector<int> units;
    core->GetUnits(units);
    if (!app() || !app()->GetModel()) return true;
    // The window's choice is kept over the catalogue the core has now.
    const std::vector<CPMMeasurement> chosen = m_slots;
    // Overwrites m_slots, hence the copy above. The marks that come with the catalogue are dropped
    // and set again from the copy by unit, sub-block and item id, so a chosen target that is no
    // longer in the catalogue falls out of the choice.
    core->GetCatalog(CPMCore::kCounters, m_slots);
    for (CPMMeasurement& s : m_slots) {
        s.wantLatest = 0;
        for (const CPMMeasurement& c : chosen)
            if (c.wantLatest && c.unit == s.unit && c.sb == s.sb && c.item.id == s.item.id) s.wantLatest = 1;
    }
    CQelPmLabels labels = tesk::PmMeasLabels();
    for (int unit : units) {
        QTreeWidgetItem* root = nullptr;
        std::vector<int> sbs;
        for (const CPMMeasurement& s : m_slots) {
            if (s.unit != unit) continue;
            // The unit's item is made at its first measurement, so a unit without counters does
            // not appear.
            if (!root) {
                root = new QTreeWidgetItem(m_pTree, QStringList{fw::toQ(PmUnitTitle(labels, unit))});
                root->setData(0, Qt::UserRole, unit);
                CPMCheckedTreeCtrl::InitItem(root);
            }
            // One box stands for all measurements of a sub-block: three counters with the same
            // unit and sb give one child, and OnOK marks or unmarks the three together.
            if (std::find(sbs.begin(), sbs.end(), s.sb) != sbs.end()) continue;
            sbs.push_back(s.sb);
            bool known = true;
            auto* child =
                new QTreeWidgetItem(root, QStringList{fw::toQ(tesk::PmMeasSbText(labels, s, known))});
            child->setData(0, Qt::UserRole, int{s.sb});
            CPMCheckedTreeCtrl::InitItem(child);
        }
    }
    m_pTree->expandAll();
    // Without a preset all boxes start unchecked, whatever the marks in m_slots say.
    if (!m_bPreset) return true;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = m_pTree->topLevelItem(i);
        for (int k = 0; k < root->childCount(); ++k) {
            QTreeWidgetItem* child = root->child(k);
            const int unit = root->data(0, Qt::UserRole).toInt();
            const int sb = child->data(0, Qt::UserRole).toInt();
            // One marked measurement is enough to tick the box; OK then marks the others of that
            // sub-block as well.
            const bool want = std::any_of(m_slots.begin(), m_slots.end(), [&](const CPMMeasurement& s) {
                return s.wantLatest && s.unit == unit && s.sb == sb;
            });
            // Works on the child and its unit without going through Toggle, so the changed
            // callback does not run for a preset.
            if (want && !checked(child)) m_pTree->UpdateItemAndAncestors(child, CPMCheckedTreeCtrl::kUnchecked);
        }
    }
    return true;
}

// Carries the ticks over to the measurements and gives them to the core. False means the dialog
// stays open: with an empty tree, without a core, or with nothing ticked.
bool CPMSelectCounterDlg::OnOK() {
    CPMCore* core = tesk::AppPmCore();
    if (m_pTree->topLevelItemCount() == 0 || !core) return false;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = m_pTree->topLevelItem(i);
        const int unit = root->data(0, Qt::UserRole).toInt();
        for (int k = 0; k < root->childCount(); ++k) {
            QTreeWidgetItem* child = root->child(k);
            const int sb = child->data(0, Qt::UserRole).toInt();
            // Both values are written, so a box the user cleared also takes its measurements out
            // of the choice.
            for (CPMMeasurement& s : m_slots)
                if (s.unit == unit && s.sb == sb) s.wantLatest = checked(child) ? 1 : 0;
        }
    }
    if (std::none_of(m_slots.begin(), m_slots.end(), [](const CPMMeasurement& s) { return s.wantLatest != 0; })) {
        fw::interaction().message("You must select at least one target", fw::kIconError);
        return false;
    }
    // Only reached with at least one target, so a refused OK leaves the core's selection as it
    // was.
    core->SetCatalog(CPMCore::kCounters, m_slots);
    return true;
}

int CPMSelectCounterDlg::DoModal() {
    // A failed database update ends as a cancel, without the dialog being shown.
    if (!Init()) return fw::IdCancel;
    return exec() == QDialog::Accepted ? fw::IdOk : fw::IdCancel;
}

// ------------------------------------------------------------------------------ counter reset

ResetUnitsDlg::ResetUnitsDlg(QWidget* parent) : QDialog(parent) {
    m_pTree = treeDialog(*this, "Reset Counters", "Select units and interfaces you want to reset", "&OK",
                         "&Cancel", "&Help", kCountersHelp, [this] {
                             // OnOK returns false both for an empty choice and for a reset that
                             // did not happen; m_bNothingPicked tells them apart and has to be
                             // tested before the result is used.
                             const bool taken = OnOK();
                             if (m_bNothingPicked) return;  // said; the user picks again or cancels
                             if (taken)
                                 accept();
                             else
                                 reject();
                         });
}

// Gives the unit's configured name, or an empty string when there is no node, the connection state
// is not 2, the unit or its type is not found, or the type has no name item.
std::string ResetUnitsDlg::GetUnitName(int unit) {
    CQelNe* ne = app() ? app()->GetNodePtr() : nullptr;
    if (!ne || app()->GetConnectionState() != 2) return {};
    CQelFe* fe = ne->FindFe(static_cast<unsigned>(unit));
    std::string type;
    if (!fe || fe->GetFeType(type) < 0) return {};
    // The unit's type decides which configuration item holds its name; 0 means there is none.
    const unsigned itemId = PmUnitNameItem(type);
    if (!itemId) return {};
    CCfgObject* item = ne->SeekCfgObject(static_cast<unsigned>(unit), itemId, CFG_NO_PARAM, CFG_NO_PARAM);
    // A name the node never gave is no name of the unit's.
    if (item && item->HoldsNoNodeValue()) return "Not read";
    std::string value;
    if (item) item->GetValueAsString(value);
    return value;
}

bool ResetUnitsDlg::Init() {
    m_pTree->clear();
    m_entries.clear();
    CPMCore* core = tesk::AppPmCore();
    if (!core) return true;
    QWidget* parent = app() ? app()->GetMainFrame() : nullptr;
    // A missing database is built, and an existing one is run again only when the equipment
    // changed. If that fails, Init gives up and DoModal returns a cancel.
    if (!core->IsDbCreated() ? !tesk::RunPmDatabase(*core, false, parent)
                             : core->IsEquipmentChanged() && !tesk::RunPmDatabase(*core, true, parent))
        return false;
    std::vector<CPMMeasurement> counters, statistics;
    core->GetCatalog(CPMCore::kCounters, counters);
    core->GetCatalog(CPMCore::kStatistics, statistics);
    CQelNe* ne = app() ? app()->GetNodePtr() : nullptr;
    // The entries come from counters and statistics together, so a unit found in only one
    // catalogue is still offered. Without a node, slot and type stay empty and the name comes back
    // empty too.
    m_entries = PmResetEntries(PmResetUnits(counters, statistics), [ne](int unit) {
        PmResetUnitInfo info;
        if (ne) {
            ne->GetFeSlotname(static_cast<unsigned>(unit), info.slot);
            ne->GetFeType(static_cast<unsigned>(unit), info.type);
        }
        info.name = GetUnitName(unit);
        return info;
    });
    QTreeWidgetItem* root = nullptr;
    QTreeWidgetItem* unitItem = nullptr;
    // The flat list is read in tree order: a negative unit is the root, a negative interface a
    // unit, and anything else an interface of the unit before it. Entries (-1), (3,-1), (3,0),
    // (3,1), (4,-1) give a root with units 3 and 4, and two interfaces under 3. The order matters
    // because each item hangs under the last parent made.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const PmResetEntry& e = m_entries[i];
        QTreeWidgetItem* item = nullptr;
        if (e.unit < 0)
            item = root = new QTreeWidgetItem(m_pTree);
        else if (e.interface < 0)
            item = unitItem = new QTreeWidgetItem(root);
        else
            item = new QTreeWidgetItem(unitItem);
        item->setText(0, fw::toQ(e.text));
        // The item keeps its index in m_entries, so that list must not be reordered or shortened
        // while the tree is shown.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        CPMCheckedTreeCtrl::InitItem(item);
    }
    m_pTree->expandAll();
    return true;
}

// Sets the selected mark on the entry of each picked item in this subtree. It never clears one, so
// OnOK clears them all beforehand.
void ResetUnitsDlg::Mark(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) Mark(item->child(i));
    // A TORM unit checked only because the user ticked each of its interfaces resets those alone: the
    // unit's own reset clears every counter it has.
    if (CPMCheckedTreeCtrl::IsPicked(item))
        m_entries[static_cast<std::size_t>(item->data(0, Qt::UserRole).toInt())].selected = true;
}

bool ResetUnitsDlg::OnOK() {
    // With no items there is nothing to send, and the dialog closes as accepted.
    if (m_pTree->topLevelItemCount() == 0) return true;
    // Marks from an earlier OK that was refused must not join this one.
    for (PmResetEntry& e : m_entries) e.selected = false;
    // Starts at the first top-level item: Init hangs units and interfaces under the root, and the
    // walk reaches them from there.
    Mark(m_pTree->topLevelItem(0));
    // Nothing ticked resets nothing: an OK that closed the dialog would look like a reset done.
    m_bNothingPicked = std::none_of(m_entries.begin(), m_entries.end(),
                                    [](const PmResetEntry& e) { return e.selected && e.unit >= 0; });
    if (m_bNothingPicked) {
        fw::interaction().message("Select at least one unit or interface to reset. No counter was reset.",
                                  fw::kIconExclamation, 0, this);
        return false;
    }
    // Declining here returns false while something is picked, so the dialog closes as cancelled
    // instead of staying open.
    if (fw::interaction().message("Are you sure you want to reset counters from the selected units?",
                                  fw::kOkCancel | fw::kIconExclamation) != fw::IdOk)
        return false;
    CPrgsCfgActor actor;
    actor.m_pModel = app() ? app()->GetModel() : nullptr;
    actor.m_pLink = app() ? app()->GetCommCore() : nullptr;
    // Owns the reset items. The actor gets plain pointers to them, so they must outlive the
    // sending and the questions asked of the actor afterwards; being held by pointer, they do not
    // move when the vector grows.
    std::vector<std::unique_ptr<CCfgVoid>> items;
    for (const PmResetCommand& c : PmResetCommands(m_entries)) {
        items.push_back(std::make_unique<CCfgVoid>(static_cast<unsigned>(c.definition), nullptr));
        // Marks the item as waiting to be sent. The count of unsent items below relies on this
        // mark.
        items.back()->SetAsModified();
        actor.AddCfgObject(items.back().get(), c.unit, c.interface, -1);
    }
    QWidget* main = app() ? app()->GetMainFrame() : nullptr;
    long r = 0;
    {
        // The inner block ends the progress object before a message or the result dialog is shown.
        CPrgs prgs(false, main);
        prgs.SetActor(&actor);
        r = prgs.Send();
    }
    // The count is held at 0 or above before the conversion, as a negative number would become a
    // huge unsigned one.
    const std::size_t failed = static_cast<std::size_t>(std::max(0, actor.GetCountOfFailedItems()));
    // A reset left modified was never sent (cancelled, or the link went).
    const std::size_t unsent = static_cast<std::size_t>(
        std::count_if(items.begin(), items.end(), [](const auto& i) { return i->IsModified(); }));
    // A cancel without failures gets a short message: with 5 resets, 5 unsent says that none was
    // done, 2 unsent that some were not, and 0 unsent says nothing. A cancel with failures, like
    // other errors, goes to the result dialog.
    if (r == RESULT_CANCELLED && failed == 0) {
        if (unsent > 0)
            TellSendCancelled(unsent == items.size() ? "The counters were not reset"
                                                     : "The counters of some units were not reset",
                              main);
    } else if (r < 0) {
        CPrgsResultDlg(&actor, main).Show(kIconExclamationId, r);
    }
    // The counter windows read again when the node took a reset or may have (its answer was lost):
    // counts read before it are not shown as current.
    const bool unconfirmed = std::any_of(actor.GetFailureList().begin(), actor.GetFailureList().end(),
                                         [](const auto& f) { return f->IsWrite() && QelIsUnconfirmedWrite(f->GetErrorCode()); });
    // True when at least one reset went through or may have. With 6 commands, 2 failed and 3
    // unsent leave one taken, as 5 < 6; 2 failed and 4 unsent leave none, and only an unconfirmed
    // write can still make the result true.
    return unconfirmed || failed + unsent < items.size();
}

int ResetUnitsDlg::DoModal() {
    // Nothing open has no units: an empty list whose OK does nothing would say nothing.
    if (!app() || !app()->GetNodePtr()) {
        fw::interaction().message("No network element is open: there are no counters to reset.",
                                  fw::kIconInformation, 0, parentWidget());
        return fw::IdCancel;
    }
    if (!Init()) return fw::IdCancel;
    return exec() == QDialog::Accepted ? fw::IdOk : fw::IdCancel;
}

// ------------------------------------------------------------------------------ view

CPMErrorCounterView::CPMErrorCounterView(QWidget* parent) : CBaseView(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName("100");
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setUniformRowHeights(true);
    m_pList->setHeaderLabels({"Unit", "Name", "Count"});
    // A far-end target names its hop, unit and sub-block.
    const int widths[] = {290, 150, 90};
    for (int i = 0; i < 3; ++i) m_pList->setColumnWidth(i, widths[i]);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling widget Qt gives this position in viewport coordinates, so the viewport does
    // the mapping to the screen.
    QObject::connect(m_pList, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& p) { ShowContextMenu(m_pList->viewport()->mapToGlobal(p)); });
    layout->addWidget(m_pList);
    setFocusProxy(m_pList);
    resize(480, 300);

    onCommand(kCmdRefresh, [this] { RefreshCounters(); });
    onUpdate(kCmdRefresh, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(kCmdReselect, [this] { Reselect(); });
    onUpdate(kCmdReselect, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(kCmdExport, [this] {
        CFioExporter<CPMErrorCounterView> exporter(this);
        CFioExportDialog dlg(&exporter, "Counter view export", this, "Export");
        dlg.DoModal();
    });
    // Follows the chosen targets, not the rows: after a first read that failed, export is still
    // enabled.
    onUpdate(kCmdExport, [this](fw::CommandUi& ui) { ui.enable(!m_slots.empty()); });
    onCommand(kCmdPrint, [this] { fw::printWithDialog(*this, this); });
    onCommand(kCmdPreview, [this] {
        // The preview is deleted here after its modal loop ends.
        std::unique_ptr<QPrintPreviewDialog> preview(fw::makePrintPreview(*this, this));
        preview->exec();
    });
    onUpdate(kCmdPrint, [](fw::CommandUi& ui) { ui.enable(true); });
    onUpdate(kCmdPreview, [](fw::CommandUi& ui) { ui.enable(true); });
    // Reselect opens the dialog through this function, so another one can be put in its place to
    // answer without a user.
    runSelection = [](CPMSelectCounterDlg& dlg) { return dlg.DoModal(); };
}

CPMErrorCounterView::~CPMErrorCounterView() {
    OnClose();
}

void CPMErrorCounterView::OnClose() {
    // Runs once even though the destructor calls it again, so a late destruction cannot clear the
    // core's counter selection a second time.
    if (m_bClosed) return;
    m_bClosed = true;
    if (CPMCore* core = tesk::AppPmCore()) core->ClearSelection(CPMCore::kCounters);
}

bool CPMErrorCounterView::OnCommandHelp() {
    fw::showHelp(kCountersHelp);
    return true;
}

// Prepares the database, takes over the targets the core already has marked, and lets Reselect
// show the dialog and do the first read. Without a core it goes straight to Reselect.
void CPMErrorCounterView::OnInitialUpdate() {
    if (m_pDoc) m_pDoc->SetTitle("Counters");
    CPMCore* core = tesk::AppPmCore();
    if (core) {
        QWidget* parent = app() ? app()->GetMainFrame() : nullptr;
        if (!core->IsDbCreated() ? !tesk::RunPmDatabase(*core, false, parent)
                                 : core->IsEquipmentChanged() && !tesk::RunPmDatabase(*core, true, parent)) {
            // Nothing the node answered to choose from: the window goes.
            m_bReadFailed = true;
            // The return after this keeps the selection dialog from opening for a window that is
            // closing.
            if (auto* f = dynamic_cast<CBaseFrame*>(GetParentFrame())) f->CloseFrame();
            return;
        }
        // Only marked measurements stay in m_slots, and they become the ticks preset in the
        // dialog.
        core->GetCatalog(CPMCore::kCounters, m_slots);
        // Nothing is chosen yet: the selection dialog opens with the window.
        m_slots.erase(std::remove_if(m_slots.begin(), m_slots.end(), [](const CPMMeasurement& s) { return !s.wantLatest; }),
                      m_slots.end());
    }
    // Also covers a cancelled dialog: the read time is then still empty and the status bar shows
    // "Not read".
    Reselect();
    // A read that failed leaves the read time empty.
    if (!m_bReadFailed) UpdateStatusBar();
}

void CPMErrorCounterView::UpdateStatusBar() {
    // The time the printout and the export name for the counts shown.
    if (auto* f = dynamic_cast<CPMErrorCounterChildWnd*>(GetParentFrame()))
        f->UpdateStatusBar(m_readTime);
}

void CPMErrorCounterView::RefreshCounters() {
    CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr;
    if (main && !main->ConfirmReadFromNode()) return;
    // The status bar moves on only after a good read, so it keeps the time that belongs to the
    // counts on screen.
    if (ReadAndFill() == 0) UpdateStatusBar();
}

// Reads the window's targets and rebuilds the rows. Returns 1 without an application, model or
// core, -1 when the read failed or was cancelled, and 0 otherwise, also when some targets could
// not be read or none are chosen.
int CPMErrorCounterView::ReadAndFill() {
    CPMCore* core = tesk::AppPmCore();
    if (!app() || !app()->GetModel() || !core) return 1;
    m_bReadFailed = false;
    long result = 0;
    if (!m_slots.empty()) {
        // The window's own targets are read: a rebuild of the database (a unit replaced) leaves its
        // new entries unchosen.
        std::vector<CPMMeasurement> catalogue;
        core->GetCatalog(CPMCore::kCounters, catalogue);
        // Each catalogue entry gets a fresh mark, so the core's selection becomes exactly the
        // window's targets that still exist, whatever was marked there before.
        for (CPMMeasurement& c : catalogue)
            c.wantLatest = std::any_of(m_slots.begin(), m_slots.end(), [&c](const CPMMeasurement& s) {
                return s.unit == c.unit && s.sb == c.sb && s.item.id == c.item.id;
            });
        core->SetCatalog(CPMCore::kCounters, catalogue);
        CPMEcProgressActor actor(*core);
        // The actor works on a copy. If the read fails, m_slots still holds the counts of the last
        // good one.
        std::vector<CPMMeasurement> read = m_slots;
        actor.SetTargets(&read);
        long r = 0;
        {
            // The progress object is gone before any message about the result appears.
            CPrgs prgs(kStrReadingCounters, false, app()->GetMainFrame());
            prgs.SetActor(&actor);
            r = prgs.Send();
        }
        if (r < 0) {
            // The window keeps the counters of its last good read, and their read time, marked.
            tesk::TellPmRead(r, "The counters", {});
            // m_readRows and m_readTime stay untouched on this path; only the state line that
            // FillList puts above the rows changes.
            m_bReadFailed = true;
            m_bReadCancelled = r == RESULT_CANCELLED;
            FillList();
            return -1;
        }
        result = r;
        // The read answers for the whole catalogue: the window keeps its own targets. A target the
        // database no longer holds was not read: its last count is not this read's.
        for (CPMMeasurement& s : m_slots) {
            // Marked as not read before the search, so a target with no match in the results keeps
            // no valid count from an earlier read.
            s.latestValid = 0;
            s.latestResult = pm::kNotReadYet;
            for (const CPMMeasurement& r : read)
                if (r.wantLatest && r.unit == s.unit && r.sb == s.sb && r.item.id == s.item.id) {
                    s.latest = r.latest;
                    s.latestValid = r.latestValid;
                    s.latestResult = r.latestResult;
                }
        }
    }
    CQelPmLabels labels = tesk::PmMeasLabels();
    // Built once per read. List, export and printout use these rows, so they agree until the next
    // good read.
    m_readRows = PmCounterRows(m_slots, [&labels](const CPMMeasurement& s) { return PmTargetLabel(labels, s); });
    // With no targets nothing was read, so the earlier read time is not replaced.
    if (!m_slots.empty()) {
        m_bEverRead = true;
        m_readTime = tesk::LocalTimeText();
    }
    FillList();
    // A positive result is a read with gaps: the list is already filled when the message names the
    // targets that were not read.
    if (result > 0) {
        tesk::TellPmRead(result, "The counters",
                         PmUnreadItems(m_slots, [&labels](const CPMMeasurement& s) { return PmTargetLabel(labels, s); }));
    }
    return 0;
}

void CPMErrorCounterView::FillList() {
    m_pList->clear();
    // After a failed or cancelled read the state stands first, across all columns, with the older
    // rows below it. The tooltip repeats it in case the window is too narrow.
    if (const std::string state = PmMeasFailedReadLine(m_bReadFailed, m_bReadCancelled, m_bEverRead); !state.empty()) {
        auto* item = new QTreeWidgetItem(m_pList, QStringList{fw::toQ(state)});
        item->setFirstColumnSpanned(true);
        item->setToolTip(0, fw::toQ(state));
    }
    for (const PmCounterRow& r : m_readRows)
        new QTreeWidgetItem(m_pList, QStringList{fw::toQ(r.label), fw::toQ(r.name), fw::toQ(r.value)});
}

// The lines that tell an export or a printout how old its counts are: none before the first read,
// the read time after a good one, and the failure line as well when a later read failed.
std::vector<std::string> CPMErrorCounterView::ReadLines() const {
    std::vector<std::string> lines;
    if (m_bEverRead) lines.push_back("Read " + m_readTime);
    if (const std::string state = PmMeasFailedReadLine(m_bReadFailed, m_bReadCancelled, m_bEverRead); !state.empty())
        lines.push_back(state);
    return lines;
}

// Lets the user change the targets and reads them at once. Cancelling leaves targets, rows and
// read time as they were.
void CPMErrorCounterView::Reselect() {
    CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr;
    // Asked before the dialog, so the user does not make a choice whose read is then declined.
    if (main && !main->ConfirmReadFromNode()) return;
    CPMSelectCounterDlg dlg(this);
    // Targets and preset have to be set before the dialog runs, because its Init compares them
    // with the catalogue and ticks the boxes.
    dlg.SetSlots(m_slots);
    dlg.SetPreset();
    if (runSelection(dlg) != fw::IdOk) return;
    m_slots = dlg.GetSelectedSlots();
    if (ReadAndFill() == 0) UpdateStatusBar();
}

std::string CPMErrorCounterView::ExportBytes(const std::string& extension) const {
    std::string texts[10];
    if (CQel* model = app() ? app()->GetModel() : nullptr) model->GetHeaderData(QelPrintDefault, texts);
    // All ten texts are passed on, empty ones too and even without a model, so the read lines
    // follow at a fixed place after them.
    std::vector<std::string> header(texts, texts + 10);
    for (const std::string& line : ReadLines()) header.push_back(line);
    return PmCounterExportText(extension, header, Rows());
}

bool CPMErrorCounterView::Export(CQelFile& file, const std::string& extension) {
    const std::string text = ExportBytes(extension);
    return file.Write(text.data(), text.size());
}

std::vector<PmCounterRow> CPMErrorCounterView::PrintRows() const {
    std::vector<PmCounterRow> rows;
    // The read lines become rows with only a label and so take up room in the paging: one read
    // line and 25 targets make 26 rows.
    for (const std::string& line : ReadLines()) rows.push_back({line, "", ""});
    rows.insert(rows.end(), m_readRows.begin(), m_readRows.end());
    return rows;
}

bool CPMErrorCounterView::onPreparePrinting(fw::PrintInfo& info) {
    // The rows are fixed when printing starts. The page count and each page drawn use this copy,
    // so a refresh in between cannot make them disagree.
    m_print = PrintRows();
    info.minPage = 1;
    info.setMaxPage(PmCounterPageCount(m_print.size()));
    return true;
}

void CPMErrorCounterView::onPrepareDC(fw::PrintDC& dc, fw::PrintInfo&) {
    dc.setMapMode(fw::MapMode::Twips);
    dc.setWindowOrg(0, 0);
    dc.setViewportOrg(0, 0);
}

void CPMErrorCounterView::onPrint(fw::PrintDC& dc, fw::PrintInfo& info) {
    CQel* model = app() ? app()->GetModel() : nullptr;
    if (!model) return;
    // A page holds its titles, a rule and up to 25 targets of two lines each.
    constexpr int kPageLines = 2 + 2 * kPmCounterLinesPerPage;
    // Must come from the same rows as in onPreparePrinting, or the lines handed over would not
    // match the announced pages.
    const int pages = PmCounterPageCount(m_print.size());
    tesk::PrintNodeLinePage(
        dc, info, *model, static_cast<std::size_t>(pages * kPageLines),
        [this](std::size_t i, tesk::PrintCells& cells) {
            const auto page = PmCounterPageLines(m_print, static_cast<int>(i / kPageLines) + 1);
            const std::size_t k = i % kPageLines;
            if (k >= page.size()) return false;
            cells = page[k];
            return true;
        },
        kPageLines);
}

void CPMErrorCounterView::ShowContextMenu(const QPoint& global) {
    std::vector<fw::MenuItem> menu;
    for (auto [id, text] : std::initializer_list<std::pair<int, const char*>>{
             {kCmdRefresh, "&Refresh"}, {kCmdExport, "&Export File..."}, {kCmdPrint, "&Print..."}, {kCmdPreview, "Print Pre&view"}})
        menu.push_back(fw::MenuItem::command(id, text));
    // The view is added to the route before the main window, which gets its turn for commands the
    // view does not handle.
    fw::CommandRoute route;
    route.add(this);
    if (CapwFrameWnd* main = app() ? app()->GetMainFrame() : nullptr) route.add(main);
    const int id = fw::trackPopupMenu(menu, route, global, this);
    // An id of 0 means the menu was closed without a choice.
    if (id) route.execute(id);
}

// ------------------------------------------------------------------------------ frame and bar

bool CPmCounterBar::InitDialogBar() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    for (auto [id, text] : std::initializer_list<std::pair<int, const char*>>{{kCmdResetCounters, "Re&set counters"},
                                                                              {kCmdReselect, "Rese&lect"},
                                                                              {kCmdRefresh, "&Refresh"},
                                                                              {327, "&Close"},
                                                                              {61456, "&Help"}}) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        // The button carries its command id as object name, and a click passes the same id to
        // OnControlCommand.
        b->setObjectName(QString::number(id));
        const int command = id;
        QObject::connect(b, &QPushButton::clicked, this, [this, command] { OnControlCommand(command); });
        layout->addWidget(b);
    }
    layout->addStretch();
    auto* reference = new QWidget(this);
    reference->setObjectName(QString::number(kIdcBarSizeReference));
    reference->hide();
    // Has to come after the buttons are in the layout, since sizeHint counts them. The hidden
    // widget only carries a size of at least 150 by 300, larger if the buttons need it.
    reference->resize(std::max(150, sizeHint().width()), std::max(300, sizeHint().height()));
    return true;
}

CPMErrorCounterChildWnd::CPMErrorCounterChildWnd() {
    // Made without a parent; it gets one when SetView adds it to the frame's layout.
    m_pStatus = new QStatusBar;
    auto* first = new QLabel;
    first->setFixedWidth(0);
    m_pStatus->addWidget(first);
    m_pRead = new QLabel;
    m_pStatus->addWidget(m_pRead);
    m_pStatus->setSizeGripEnabled(false);
    resize(700, 420);
}

void CPMErrorCounterChildWnd::SetView(QWidget* view) {
    // Goes first because the layout used below is looked up after it. The status bar is added last
    // and so lies under what the layout already holds.
    CBaseFrame::SetView(view);
    CreateDlgBar(kCounterBarTemplate);
    if (auto* layout = widget() ? qobject_cast<QVBoxLayout*>(widget()->layout()) : nullptr) layout->addWidget(m_pStatus);
}

// An empty time stands for no good read so far and shows as "Not read"; otherwise the text is the
// time handed over by the view.
void CPMErrorCounterChildWnd::UpdateStatusBar(const std::string& readTime) {
    // A window that has read nothing yet has no read time to show.
    m_pRead->setText(fw::toQ(readTime.empty() ? std::string("Not read") : "Read  " + readTime));
}

QString CPMErrorCounterChildWnd::PaneText() const {
    return m_pRead->text();
}
