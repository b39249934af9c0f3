/*
 * Puts the SNMP agent's settings and its table of trap destinations on two property pages, and
 * edits a single destination in a dialog. The pages tie controls to configuration items with Bind
 * in their constructors and hand the control ids to Store in onOK. A list button leads to a
 * handler that opens the dialog on local strings; the dialog works on references to them, and the
 * handler passes the accepted texts to the list's newTrap. The helpers at the top keep button
 * states, free indexes and row statuses consistent between list and dialog.
 */
#include "node-settings/SnmpPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "node-settings/NetworkPages.h"
#include "node-settings/OkCancelRow.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/CfgCtrlTables.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {
// The trap status box's entries: active, not in service.
const std::vector<int> kTrapStatuses = {1, 2};
// Cuts the text at its first zero byte, then strips spaces and tabs at both ends: " ab " followed
// by zero bytes becomes "ab". Without a zero byte the whole string is taken.
std::string TrimmedField(const std::string& s) {
    const std::size_t end = s.find('\0');
    std::string t = s.substr(0, end);
    const auto first = t.find_first_not_of(" \t");
    // Text that is all blanks must leave here, since substr would throw on a start of npos.
    if (first == std::string::npos) return {};
    return t.substr(first, t.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Captions and buttons are paired by position, so the caller must list its ids and handlers in the
// order new, modify, copy, remove. The returned column belongs to no layout yet; the caller has to
// add it to one.
QVBoxLayout* tesk::MakeListButtons(fw::ControlHost& host, QWidget* parent, const std::array<ListButton, 4>& buttons) {
    static const char* const texts[] = {"&New...", "&Modify...", "&Copy...", "&Remove selected"};
    auto* column = new QVBoxLayout;
    for (std::size_t n = 0; n < buttons.size(); ++n) {
        auto* b = new QPushButton(QString::fromUtf8(texts[n]), parent);
        host.addControl(buttons[n].id, b);
        column->addWidget(b);
        // With parent as the context object the connection ends when parent is destroyed, so a
        // handler that captures the page is not called after it.
        QObject::connect(b, &QPushButton::clicked, parent, buttons[n].handler);
    }
    column->addStretch();
    return column;
}

void tesk::UpdateListButtons(fw::ControlHost& host, CCfgCtrlList* list, int newId, int modifyId, int copyId,
                             int removeId) {
    // A missing list, or one without its window, counts as empty with nothing selected, which
    // leaves New as the only enabled button.
    const int count = list && list->GetWindow() ? list->GetItemCount() : 0;
    const int selected = list && list->GetWindow() ? static_cast<int>(list->GetWindow()->selectedItems().size()) : 0;
    const bool room = count < kMaxSnmpRows;
    // Modify and Copy work on exactly one row, Remove on one or more. New and Copy also need room
    // for another row.
    host.enableItem(modifyId, selected == 1);
    host.enableItem(copyId, selected == 1 && room);
    host.enableItem(removeId, selected > 0);
    // With several rows selected New keeps the state it had.
    if (selected <= 1) host.enableItem(newId, room);
}

namespace {
// The node's own status when it is none of the box's: its number, else nothing.
std::optional<long> NodesOwnStatus(const std::vector<int>& known, const std::string& status) {
    // The end pointer tells "no digits at all" from a real 0: "x" gives nothing, while "0" gives 0
    // when the box has no such entry.
    char* end = nullptr;
    const long n = std::strtol(status.c_str(), &end, 10);
    if (status.empty() || end == status.c_str() || std::find(known.begin(), known.end(), n) != known.end())
        return std::nullopt;
    return n;
}
}  // namespace

// Expects the box to hold one entry per known status, in the same order. With {1, 2} known, "2"
// selects entry 1, while "3" is appended as entry 2 and selected, so a status the box cannot name
// is still shown. An empty or non-numeric status falls back to the first entry.
void tesk::ShowRowStatus(QComboBox* box, const std::vector<int>& known, const std::string& status) {
    if (const auto own = NodesOwnStatus(known, status)) {
        box->addItem(QString::fromStdString(NodesOwnChoiceText(std::to_string(*own))));
        box->setCurrentIndex(box->count() - 1);
        return;
    }
    const auto at = std::find(known.begin(), known.end(), std::atoi(status.c_str()));
    box->setCurrentIndex(at == known.end() ? 0 : static_cast<int>(at - known.begin()));
}

// The counterpart of ShowRowStatus, to be called with the same list and the same original status.
// With {1, 2} known, entry 0 gives "1"; the appended entry 2 lies past the list, so the node's own
// number is returned unchanged. With nothing selected and no such number, the first known status
// is used.
std::string tesk::ChosenRowStatus(const QComboBox* box, const std::vector<int>& known, const std::string& status) {
    const int i = box->currentIndex();
    if (i >= 0 && i < static_cast<int>(known.size())) return std::to_string(known[static_cast<std::size_t>(i)]);
    if (const auto own = NodesOwnStatus(known, status)) return std::to_string(*own);
    return std::to_string(known.empty() ? 0 : known.front());
}

// Finds the lowest gap from 1 up, whatever the order of the list: {1, 2, 4} gives 3 and an empty
// list gives 1. No upper limit is applied here; the entry dialog checks the range.
int tesk::FirstFreeIndex(const std::vector<int>& inUse) {
    int index = 1;
    while (std::find(inUse.begin(), inUse.end(), index) != inUse.end()) ++index;
    return index;
}

// ---- SNMP settings

OrvueSNMPSettings::OrvueSNMPSettings(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(345, sheetRunner, sheetActor),
      m_b53(tesk::HasFeature(53, 0)),
      m_b70(tesk::HasFeature(70, 0)),
      m_b87(tesk::HasFeature(87, 0)) {
    // The feature flags are read once, in the initialisers, and decide both what is bound here and
    // what onSetActive shows. A control that is shown without a binding has to be given its state
    // by hand.
    setTitle("SNMP Settings");
    auto* layout = new QVBoxLayout(this);
    const std::pair<int, const char*> checks[] = {{kEnable, "Enable SNMP"},
                                                  {kWarnings, "&Warning notification suppression"},
                                                  {kHistory, "&Enable SNMP alarm history"}};
    for (const auto& [id, text] : checks) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        addControl(id, box);
        layout->addWidget(box);
    }
    auto* form = new QFormLayout;
    auto* readOnly = tesk::Edit(*this, this, kReadOnly);
    auto* readWrite = tesk::Edit(*this, this, kReadWrite);
    // Communities are secrets: never shown in clear.
    readOnly->setEchoMode(QLineEdit::Password);
    readWrite->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Read-&Only access:"), readOnly);
    form->addRow(QStringLiteral("&Read-Write access:"), readWrite);
    auto* snmpPort = tesk::Edit(*this, this, kSnmpPort);
    auto* trapPort = tesk::Edit(*this, this, kTrapPort);
    // Both ports are for display: the user can select the text but not edit it.
    snmpPort->setReadOnly(true);
    trapPort->setReadOnly(true);
    form->addRow(QStringLiteral("SNMP port:"), snmpPort);
    form->addRow(QStringLiteral("Trap port:"), trapPort);
    layout->addLayout(form);
    auto* group = new QGroupBox(QStringLiteral("Managed object instance identifier"), this);
    addControl(kNameGroup, group);
    auto* groupForm = new QFormLayout(group);
    auto* label = new QLabel(QStringLiteral("&Name:"), group);
    addControl(kNameLabel, label);
    auto* name = tesk::Edit(*this, group, kName);
    label->setBuddy(name);
    groupForm->addRow(label, name);
    layout->addWidget(group);
    layout->addStretch();

    // The order the items are read and sent in.
    if (m_b70) Bind<CCfgCtrlCheck>(kEnable, 0, 1611);
    // Bind is given only a control's id, so the controls are added under their ids before this
    // point.
    Bind<CCfgCtrlCheck>(kWarnings, 0, 1522);
    if (m_b53) Bind<CCfgCtrlCheck>(kHistory, 0, 1550);
    Bind<CCfgCtrlEdit>(kReadWrite, 0, 1524);
    Bind<CCfgCtrlEdit>(kReadOnly, 0, 1532);
    if (m_b87)
        if (auto* masked = Bind<CCfgCtrlMaskedEdit>(kName, 0, 1637)) masked->SetMask(" ,");
    Bind<CCfgCtrlUInt>(kSnmpPort, 0, 1525);
    Bind<CCfgCtrlUInt>(kTrapPort, 0, 1526);
}

bool OrvueSNMPSettings::onSetActive() {
    CBinderPage::onSetActive();
    showItem(kHistory, m_b53);
    showItem(kEnable, m_b53);
    // The box has no binding in this case, because the constructor binds it only with feature 70;
    // its tick is therefore set here each time the page becomes active.
    if (m_b53 && !m_b70) {
        // The agent cannot be switched off on this software: it is always on.
        checkButton(kEnable, 1);
        enableItem(kEnable, false);
    }
    // The frame, label and field go together, so no empty frame is left when the name is not
    // supported.
    for (int id : {kName, kNameGroup, kNameLabel}) showItem(id, m_b87);
    return true;
}

void OrvueSNMPSettings::onOK() {
    // The ids go to Store before the base class completes the OK.
    Store({kEnable, kWarnings, kHistory, kReadWrite, kReadOnly, kSnmpPort, kTrapPort, kName});
    CBinderPage::onOK();
}

// ---- trap destinations

OrvueFaultTrapPage::OrvueFaultTrapPage(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(343, sheetRunner, sheetActor) {
    setTitle("Trap Destinations");
    auto* layout = new QHBoxLayout(this);
    auto* list = new QTreeWidget(this);
    list->setMinimumSize(420, 200);
    addControl(kList, list);
    layout->addWidget(list, 1);
    layout->addLayout(tesk::MakeListButtons(*this, this,
                                            {{{kNew, [this] { OnNewTrap(); }},
                                              {kModify, [this] { OnModifyTrap(); }},
                                              {kCopy, [this] { OnCopyTrap(); }},
                                              {kRemove, [this] { OnRemoveTraps(); }}}}));
    // This signal covers changes of selection only. The handlers also call UpdateButtons
    // themselves, since adding a row changes the count that New and Copy depend on.
    list->connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    Bind<CCfgCtrlFaultTrap>(kList, 0, 1527);
}

// Null when the list has no binder or one of another type, so callers test the result before using
// it.
CCfgCtrlFaultTrap* OrvueFaultTrapPage::Traps() const {
    return dynamic_cast<CCfgCtrlFaultTrap*>(Binder(kList));
}

bool OrvueFaultTrapPage::onInitDialog() {
    CBinderPage::onInitDialog();
    UpdateButtons();
    return true;
}

bool OrvueFaultTrapPage::onSetActive() {
    CBinderPage::onSetActive();
    UpdateButtons();
    return true;
}

void OrvueFaultTrapPage::onOK() {
    Store({kList});
    CBinderPage::onOK();
}

void OrvueFaultTrapPage::UpdateButtons() {
    tesk::UpdateListButtons(*this, Traps(), kNew, kModify, kCopy, kRemove);
}

void OrvueFaultTrapPage::OnNewTrap() {
    CCfgCtrlFaultTrap* traps = Traps();
    // The row limit is checked again here and does not rest on the button's state alone.
    if (!traps || traps->GetItemCount() >= tesk::kMaxSnmpRows || !traps->CheckRowsRead("trap destination", this))
        return;
    // The index is only a placeholder: in New mode the dialog replaces it with the first free one.
    // The empty status selects the first entry, "active".
    std::string index = "1", community, address, port, owner, status;
    OrvueNewTrapDlg dlg(OrvueNewTrapDlg::New, index, community, address, port, owner, status,
                        traps->getReservedIndexes(), this);
    if (dlg.doModal() == fw::IdOk) traps->newTrap(index, community, address, port, owner, status);
    UpdateButtons();
}

namespace {
// One table row in the text form the dialog edits. The defaulted comparison covers all six fields
// and is how the handlers notice that nothing was changed.
struct TrapTexts {
    std::string index, community, address, port, owner, status;
    bool operator==(const TrapTexts&) const = default;
};

// Uses the same address format as the dialog's onOK, so a row accepted without edits compares
// equal to its original.
TrapTexts TrapTextsOf(const fmFenkTrapDestEntry& row) {
    return {std::to_string(row.index()), TrimmedField(row.community()), tesk::FormatIpText(row.address()),
            std::to_string(row.port()),  TrimmedField(row.owner()),     std::to_string(row.status())};
}
}  // namespace

void OrvueFaultTrapPage::OnModifyTrap() {
    CCfgCtrlFaultTrap* traps = Traps();
    if (!traps || !traps->HasSelection()) return;
    // The texts are copied before the dialog opens, because the row itself is gone by the time it
    // may have to be put back.
    const TrapTexts old = TrapTextsOf(traps->getSelected());
    TrapTexts t = old;
    // The list of used indexes is empty because Modify locks the index field; with the row's own
    // index in it, OK would stay disabled.
    OrvueNewTrapDlg dlg(OrvueNewTrapDlg::Modify, t.index, t.community, t.address, t.port, t.owner, t.status, {},
                        this);
    // A cancelled dialog or unchanged texts leave the table untouched. Otherwise the change is a
    // removal followed by an insertion under the same index.
    if (dlg.doModal() == fw::IdOk && !(t == old)) {
        traps->removeSelected();
        // A row the item refuses leaves the old one in place.
        if (traps->newTrap(t.index, t.community, t.address, t.port, t.owner, t.status) == -1)
            traps->newTrap(old.index, old.community, old.address, old.port, old.owner, old.status);
    }
    UpdateButtons();
}

void OrvueFaultTrapPage::OnCopyTrap() {
    CCfgCtrlFaultTrap* traps = Traps();
    if (!traps || !traps->HasSelection() || traps->GetItemCount() >= tesk::kMaxSnmpRows ||
        !traps->CheckRowsRead("trap destination", this))
        return;
    const TrapTexts old = TrapTextsOf(traps->getSelected());
    TrapTexts t = old;
    // Opened in New mode, so the copied row's index gives way to the first free one while the
    // other five fields start as copies.
    OrvueNewTrapDlg dlg(OrvueNewTrapDlg::New, t.index, t.community, t.address, t.port, t.owner, t.status,
                        traps->getReservedIndexes(), this);
    if (dlg.doModal() == fw::IdOk && !(t == old)) traps->newTrap(t.index, t.community, t.address, t.port, t.owner, t.status);
    UpdateButtons();
}

void OrvueFaultTrapPage::OnRemoveTraps() {
    if (CCfgCtrlFaultTrap* traps = Traps()) traps->removeSelected();
    UpdateButtons();
}

// ---- trap destination entry

OrvueNewTrapDlg::OrvueNewTrapDlg(int mode, std::string& index, std::string& community, std::string& address,
                                 std::string& port, std::string& owner, std::string& status, std::vector<int> inUse,
                                 QWidget* parent)
    : fw::Dialog(344, parent),
      m_mode(mode),
      m_index(index),
      m_community(community),
      m_address(address),
      m_port(port),
      m_owner(owner),
      m_status(status),
      m_inUse(std::move(inUse)) {
    // The dialog keeps references to the caller's six strings, which must outlive it. Apart from
    // the index in New mode, they are written only when onOK accepts the whole entry.
    setWindowTitle(QStringLiteral("Trap Destination Entry"));
    auto* form = new QFormLayout;
    auto* indexEdit = tesk::Edit(*this, this, kIndex);
    // The validator blocks texts such as 70000 but lets unfinished ones such as an empty field or
    // 0 stand, which is why onOK checks the range again.
    indexEdit->setValidator(new QIntValidator(1, 65535, indexEdit));
    form->addRow(QStringLiteral("&Index:"), indexEdit);
    auto* warning = new QLabel(QStringLiteral("WARNING! This index is in use!"), this);
    warning->hide();
    addControl(kInUse, warning);
    form->addRow(QString(), warning);
    auto* communityEdit = tesk::Edit(*this, this, kCommunity);
    communityEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Community string:"), communityEdit);
    form->addRow(QStringLiteral("&Address:"), tesk::Edit(*this, this, kAddress));
    auto* portEdit = tesk::Edit(*this, this, kPort);
    portEdit->setValidator(new QIntValidator(0, 65535, portEdit));
    form->addRow(QStringLiteral("&Port number:"), portEdit);
    form->addRow(QStringLiteral("&Owner string:"), tesk::Edit(*this, this, kOwner));
    auto* statusBox = new QComboBox(this);
    statusBox->addItems({QStringLiteral("active"), QStringLiteral("not in service")});
    addControl(kStatus, statusBox);
    form->addRow(QStringLiteral("&Status:"), statusBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(tesk::OkCancelRow(*this));
    indexEdit->connect(indexEdit, &QLineEdit::textChanged, this, [this] { OnIndexChanged(); });
    // The address is left out here and in UpdateOkButton; it is judged as a whole when OK is
    // pressed.
    for (int id : {kCommunity, kPort, kOwner}) {
        auto* e = control<QLineEdit>(id);
        e->connect(e, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
    }
}

bool OrvueNewTrapDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    // An address that cannot be parsed is shown as the address of value 0.
    setItemText(kAddress, tesk::FormatIpText(tesk::ParseIpText(m_address).value_or(0)));
    // This writes through the reference, so the caller's index changes even if the dialog is then
    // cancelled.
    if (m_mode == New) m_index = std::to_string(tesk::FirstFreeIndex(m_inUse));
    setItemText(kIndex, m_index);
    setItemText(kCommunity, m_community);
    setItemText(kPort, m_port);
    setItemText(kOwner, m_owner);
    tesk::ShowRowStatus(control<QComboBox>(kStatus), kTrapStatuses, m_status);
    if (m_mode == Modify) enableItem(kIndex, false);
    // Called once more after all fields are filled, so the warning and the OK button match the
    // starting values even if no text change was signalled.
    OnIndexChanged();
    return true;
}

void OrvueNewTrapDlg::OnIndexChanged() {
    const std::string text = itemText(kIndex);
    // An empty field becomes -1, which is outside the valid index range. With 1 and 2 in use,
    // typing "2" shows the warning and disables OK; "3" clears it again.
    const int index = text.empty() ? -1 : std::atoi(text.c_str());
    m_bInUse = std::find(m_inUse.begin(), m_inUse.end(), index) != m_inUse.end();
    showItem(kInUse, m_bInUse);
    UpdateOkButton();
}

// OK needs a free index and text in the four fields listed here. It must run after m_bInUse is
// updated, which is why OnIndexChanged calls it last.
void OrvueNewTrapDlg::UpdateOkButton() {
    bool ok = !m_bInUse;
    for (int id : {kIndex, kCommunity, kPort, kOwner})
        if (itemText(id).empty()) ok = false;
    enableItem(fw::IdOk, ok);
}

void OrvueNewTrapDlg::onOK() {
    const auto address = tesk::ParseIpText(itemText(kAddress));
    // Shows the reason and goes to the field at fault. Each use returns at once, so the dialog
    // stays open and the caller's strings are not yet touched.
    const auto refuse = [this](const std::string& text, int id) {
        fw::interaction().message(text, fw::kOk | fw::kIconExclamation, 0, this);
        gotoItem(id);
    };
    if (!address) return refuse(CfgCtrlAddressMessage(control<QWidget>(kAddress)), kAddress);
    const long index = std::strtol(itemText(kIndex).c_str(), nullptr, 10);
    if (index < 1 || index > 65535) return refuse("Enter an integer between 1 and 65535.", kIndex);
    const long port = std::strtol(itemText(kPort).c_str(), nullptr, 10);
    // Empty text converts to 0, which is a valid port, so it needs its own test; for the index the
    // lower bound of 1 already catches it.
    if (itemText(kPort).empty() || port < 0 || port > 65535) return refuse("Enter an integer between 0 and 65535.", kPort);
    if (itemText(kCommunity).size() > 128) return refuse("Enter no more than 128 characters.", kCommunity);
    if (itemText(kOwner).size() > 128) return refuse("Enter no more than 128 characters.", kOwner);
    // Written only after every check has passed, so the caller never sees a half-updated entry.
    // The address is formatted from its parsed value, not copied as typed.
    m_address = tesk::FormatIpText(*address);
    m_index = itemText(kIndex);
    m_community = itemText(kCommunity);
    m_port = itemText(kPort);
    m_owner = itemText(kOwner);
    // Must come before anything overwrites m_status, since the original status is needed to give
    // back a number the box does not name.
    m_status = tesk::ChosenRowStatus(control<QComboBox>(kStatus), kTrapStatuses, m_status);
    fw::Dialog::onOK();
}
