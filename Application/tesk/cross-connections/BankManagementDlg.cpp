/*
 * Runs a modal-style list of cross-connection banks and a small name prompt that adding, copying
 * and renaming share. Each list row carries its bank id as item data, and the handlers read that
 * id from the selected rows, call the core, then rebuild the list through FillList so that titles
 * and status come from the model again. The prompt checks a name against the core before it
 * closes, so the handlers use the name as given. Selection is kept across rebuilds by bank id, and
 * across stray clicks by the last selected row.
 */
#include "cross-connections/BankManagementDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "cross-connections/core/BankManagement.h"
#include "cross-connections/core/CcoCore.h"
#include "cross-connections/core/CcoWindowLogic.h"
#include "ui/Interaction.h"
#include "ui/ListView.h"

namespace {
constexpr unsigned kBankHelp = 61458;
}

CEditNameDlg::CEditNameDlg(CCCOCore* core, QWidget* parent) : fw::Dialog(kDialogId, parent), m_core(core) {
    auto* edit = new QLineEdit(this);
    edit->setMaxLength(static_cast<int>(kCcoNameLength));
    addControl(kName, edit);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Bank name"), this));
    row->addWidget(edit);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(addButton(fw::IdOk, "OK", true));
    buttons->addWidget(addButton(fw::IdCancel, "Cancel"));
    layout->addLayout(buttons);
}

bool CEditNameDlg::onInitDialog() {
    // Only Rename and Copy are tested, so another mode value gets the "Add bank" title.
    setWindowTitle(m_mode == Rename ? QStringLiteral("Rename bank")
                   : m_mode == Copy ? QStringLiteral("Copy bank")
                                    : QStringLiteral("Add bank"));
    const bool r = fw::Dialog::onInitDialog();
    if (QWidget* w = control(kName)) w->setFocus();
    return r;
}

void CEditNameDlg::exchange(fw::DataExchange& dx) {
    dx.text(kName, m_name);
}

// Closes the prompt only when the trimmed name is non-empty and the core does not know it yet.
// After a refusal the dialog stays open and m_name keeps its former value.
void CEditNameDlg::onOK() {
    // A name of blanks is no name: the window takes such a bank for one a cut send left behind.
    const std::string name = QString::fromStdString(itemText(kName)).trimmed().toStdString();
    if (name.empty()) {
        fw::interaction().message("Bank name can not be empty.", fw::kIconError, kBankHelp, this);
        return;
    }
    bool exists = false;
    // A negative result means the lookup failed and the answer in exists can't be used, so the
    // prompt stays open, here without a message.
    if (!m_core || m_core->BankNameExists(name, exists) < 0) return;
    if (exists) {
        fw::interaction().message("Bank name already exists. Change the name.", fw::kIconError, kBankHelp, this);
        return;
    }
    // The trimmed text is what GetName hands out: "  Night " is stored as "Night", the same string
    // that was checked for duplicates.
    m_name = name;
    endDialog(fw::IdOk);
}

CBankManagementDlg::CBankManagementDlg(CCCOCore* core, QWidget* parent)
    : fw::Dialog(kDialogId, parent), m_core(core) {
    setWindowTitle(QStringLiteral("Cross-connection bank management"));
    m_list = new fw::ListView(this);
    addControl(kList, m_list);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    const std::pair<int, const char*> buttons[] = {{kAdd, "Add bank..."},       {kDelete, "Delete bank"},
                                                   {kRename, "Rename bank..."}, {kCopy, "Copy bank..."},
                                                   {kActivate, "Activate bank"}};
    for (const auto& [id, text] : buttons) side->addWidget(addButton(id, text));
    side->addStretch();
    side->addWidget(addButton(fw::IdOk, "OK", true));
    side->addWidget(addButton(kHelp, "Help"));
    layout->addLayout(side);
    onCommand(kAdd, [this] { OnAddBank(); });
    onCommand(kDelete, [this] { OnDeleteBank(); });
    onCommand(kRename, [this] { OnRenameBank(); });
    onCommand(kCopy, [this] { OnCopyBank(); });
    onCommand(kActivate, [this] { OnActivateBank(); });
    onCommand(kHelp, [this] { onHelp(); });
    // A click beside the rows keeps a bank selected.
    QObject::connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { KeepSelection(); });
}

bool CBankManagementDlg::onInitDialog() {
    const bool r = fw::Dialog::onInitDialog();
    resize(460, 220);
    // Before layout the viewport may report no width; 300 then stands in, giving columns of 210
    // and 86 until SizeColumns measures again.
    const int width = m_list->viewport()->width() > 0 ? m_list->viewport()->width() : 300;
    // The header text is compared as well as the count, because a tree widget can start with a
    // default column. On a second initialisation the text matches and no columns are added twice.
    if (m_list->columnCount() == 0 || m_list->headerItem()->text(0) != QStringLiteral("Bank Name")) {
        m_list->insertColumn(0, "Bank Name", width * 70 / 100);
        m_list->insertColumn(1, "Status", width - width * 70 / 100 - 4);
    }
    m_columnsSized = false;
    FillList();
    UpdateButtons();
    // FillList selects a row only when the active bank could be read; this gives a selection in
    // the other case too, and starts the dialog on the first row.
    if (m_list->itemCount() > 0) {
        m_list->setItemSelected(0, true);
        m_lastSelected = 0;
    }
    m_list->setFocus();
    return r;
}

void CBankManagementDlg::showEvent(QShowEvent* e) {
    fw::Dialog::showEvent(e);
    SizeColumns();
}

// Before the dialog is shown the list has no width of its own yet: its columns take their share once it has.
void CBankManagementDlg::SizeColumns() {
    // Runs once per initialisation, so a later show event leaves the column widths alone.
    if (m_columnsSized || m_list->columnCount() < 2) return;
    // Forces pending layout work now, so that the viewport width read next is the final one.
    if (layout()) layout()->activate();
    const int width = m_list->viewport()->width();
    if (width <= 0) return;
    m_list->setColumnWidth(0, width * 70 / 100);
    // The second column takes the remainder less 4 pixels: a width of 400 gives 280 and 116.
    m_list->setColumnWidth(1, width - width * 70 / 100 - 4);
    m_columnsSized = true;
}

// Reselecting a row may signal a selection change again; that second call finds a selected row,
// just records it and ends. The bounds check covers a list that was emptied or became shorter.
void CBankManagementDlg::KeepSelection() {
    const int row = m_list->selectedRow();
    if (row >= 0)
        m_lastSelected = row;
    else if (m_lastSelected >= 0 && m_lastSelected < m_list->itemCount())
        m_list->setItemSelected(m_lastSelected, true);
}

bool CBankManagementDlg::AskName(CEditNameDlg& dlg) {
    if (m_ask) return m_ask(dlg);
    return dlg.doModal() == fw::IdOk;
}

// Remembers the selected bank by id, since row numbers can shift when banks come or go. With
// nothing selected, keep is -1 converted to unsigned, which no BYTE id can equal, so the first row
// is chosen.
void CBankManagementDlg::FillList() {
    if (!m_core) return;
    const int selected = m_list->selectedRow();
    const std::uintptr_t keep = selected >= 0 ? m_list->itemData(selected) : static_cast<std::uintptr_t>(-1);
    m_list->deleteAllItems();
    std::vector<BYTE> ids;
    m_core->GetBankIds(ids);
    for (BYTE id : ids) {
        if (!m_core->FenkModel().FindBank(id)) continue;
        m_list->insertItem(m_list->itemCount(), CcoBankTitle(*m_core, id), id);
    }
    BYTE active = 0xFF;
    // If the active bank can't be read, the status column is left unfilled and no selection is
    // restored here.
    if (m_core->GetActiveBankId(active) >= 0) {
        for (int row = 0; row < m_list->itemCount(); ++row)
            m_list->setItemText(row, 1, m_list->itemData(row) == active ? "Active" : "Inactive");
        int row = m_list->findItemData(keep);
        if (row < 0) row = 0;
        if (row < m_list->itemCount()) {
            m_list->setItemSelected(row, true);
            m_lastSelected = row;
        }
    }
}

void CBankManagementDlg::UpdateButtons() {
    // The states depend on the number of rows alone, so this must run after each change that adds
    // or removes banks.
    const BankButtons b = BankButtonsFor(m_list->itemCount());
    const std::pair<int, bool> states[] = {
        {kAdd, b.add}, {kDelete, b.remove}, {kRename, b.rename}, {kCopy, b.copy}, {kActivate, b.activate}};
    for (const auto& [id, on] : states)
        if (QWidget* w = control(id)) w->setEnabled(on);
}

// An empty text from the core means the bank may be changed. Callers must stop on true, as the
// user has already been told why.
bool CBankManagementDlg::RefuseNotRead(BYTE id) {
    const std::string text = m_core ? CcoBankNotReadText(*m_core, id) : std::string();
    if (text.empty()) return false;
    fw::interaction().message(text, fw::kIconExclamation, kBankHelp, this);
    return true;
}

void CBankManagementDlg::OnAddBank() {
    if (!m_core) return;
    CEditNameDlg dlg(m_core, this);
    dlg.SetMode(CEditNameDlg::Add);
    if (AskName(dlg)) {
        BYTE id = 0;
        FindFreeBankId(*m_core, id);
        m_core->AddBank(id, dlg.GetName());
        FillList();
    }
    UpdateButtons();
    m_list->setFocus();
}

void CBankManagementDlg::OnCopyBank() {
    const int row = m_list->selectedRow();
    if (!m_core || row < 0) return;
    // The id is taken before the prompt and before FillList rebuilds the rows, so it still names
    // the source bank afterwards.
    const BYTE source = static_cast<BYTE>(m_list->itemData(row));
    if (RefuseNotRead(source)) return;
    CEditNameDlg dlg(m_core, this);
    dlg.SetMode(CEditNameDlg::Copy);
    dlg.SetName("");
    if (AskName(dlg)) {
        BYTE id = 0;
        FindFreeBankId(*m_core, id);
        // The new bank must be in the model under its id before the source is copied into it.
        m_core->AddBank(id, dlg.GetName());
        m_core->CopyBank(source, id);
        FillList();
    }
    UpdateButtons();
    m_list->setFocus();
}

void CBankManagementDlg::OnRenameBank() {
    const int row = m_list->selectedRow();
    if (!m_core || row < 0) return;
    if (RefuseNotRead(static_cast<BYTE>(m_list->itemData(row)))) return;
    CEditNameDlg dlg(m_core, this);
    dlg.SetMode(CEditNameDlg::Rename);
    dlg.SetName(m_list->itemText(row, 0));
    if (AskName(dlg)) {
        m_core->RenameBank(static_cast<BYTE>(m_list->itemData(row)), dlg.GetName());
        FillList();
    }
    m_list->setFocus();
}

void CBankManagementDlg::OnDeleteBank() {
    if (!m_core) return;
    std::vector<BYTE> selected;
    for (int row = 0; row < m_list->itemCount(); ++row)
        if (m_list->isItemSelected(row)) selected.push_back(static_cast<BYTE>(m_list->itemData(row)));
    // One unread bank among the selected stops the whole deletion before anything is removed.
    for (BYTE id : selected)
        if (RefuseNotRead(id)) return;
    // DeleteBanks gets its messages as callbacks, which keeps the decision logic free of the
    // dialog; a false result leaves the list as it was.
    BankDeleteAnswers ask{
        [this] { fw::interaction().message("You cannot remove active bank.", fw::kIconError, kBankHelp, this); },
        [this] {
            return fw::interaction().message("Are you sure you want to remove the selected bank(s)?",
                                             fw::kYesNo | fw::kIconExclamation, kBankHelp, this) == fw::IdYes;
        }};
    if (!DeleteBanks(*m_core, selected, ask)) return;
    FillList();
    UpdateButtons();
    m_list->setFocus();
}

void CBankManagementDlg::OnActivateBank() {
    if (!m_core) return;
    for (int row = 0; row < m_list->itemCount(); ++row)
        if (m_list->isItemSelected(row)) m_core->ActivateBank(static_cast<BYTE>(m_list->itemData(row)));
    // The rebuild rewrites the Active and Inactive texts; the row count stays the same, so the
    // buttons need no update.
    FillList();
    m_list->setFocus();
}
