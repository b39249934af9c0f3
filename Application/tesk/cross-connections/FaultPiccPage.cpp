/*
 * Shows a tree of units, sub-blocks and alarms and lets the user change the chosen alarm's
 * severity, forced state and PI bits. The first activation reads names and the alarm layout from
 * the node, enters the alarms' items in the sheet's actor and the undo store, and builds the tree.
 * Selecting an alarm, by click or from BuildTree, decodes its slot, sub-block and code from the
 * tree items, reads its values and makes it m_current. ShowFault fills the controls from
 * m_current, and the control handlers write back into its items without sending anything. Cancel
 * restores the undo store, so EnterFaultItems has to run before an edit is possible.
 */
#include "cross-connections/FaultPiccPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "cross-connections/AuxPagesCommon.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/Interaction.h"
#include "ui/TreeView.h"

using namespace auxsettings;
using tesk::cfgPageEnvironment;

namespace {
// The three radio ids must stay consecutive, because ShowFault loops from kNormal to kForcedOff.
// The eight bit boxes take kFirstBit + n - 1, so bit 8 is 1006 + 7 = 1013 and the next free id is
// kTitle's 1014.
constexpr int kTree = 1000, kLocation = 1001, kSeverity = 1002, kNormal = 1003, kForcedOn = 1004,
              kForcedOff = 1005, kFirstBit = 1006, kTitle = 1014;
constexpr int kRole = Qt::UserRole;

const char* const kPIBitsNotRead =
    "Not read: the PI bits of this alarm were not read from the node. Read them (open the Fault Settings "
    "again) before changing a bit.";

// A missing item gives 0, the same value the network element's root item carries, so a caller that
// must tell them apart tests the pointer as well.
std::uint32_t DataOf(const QTreeWidgetItem* item) { return item ? item->data(0, kRole).toUInt() : 0; }

// The unit a sub-block belongs to (the network element for its own).
CQelFe* UnitOfSb(CQelSb* sb) { return sb ? dynamic_cast<CQelFe*>(sb->GetParent()) : nullptr; }

// The network element and a null unit give slot 0. OnTreeSelection relies on this when it turns
// slot 0 back into the network element.
std::uint8_t SlotOf(CQelFe* fe, CQelNe* ne) {
    BYTE slot = 0;
    if (fe && fe != ne) fe->GetFeSlotByte(slot);
    return slot;
}
}  // namespace

// Builds the controls and registers them by id; the later methods reach them through those ids.
// The first argument is not used. ShowFault comes last because it touches the severity list, the
// radios and the bit boxes, which must be registered by then.
CFaultPICC::CFaultPICC(unsigned, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CCfgPropertyPage(107, sheetRunner, sheetActor) {
    setTitle("Alarm Settings");
    auto* layout = new QHBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    fw::ShowWholeItems(m_tree);
    addControl(kTree, m_tree);
    layout->addWidget(m_tree, 3);
    auto* right = new QVBoxLayout;
    auto* location = new QLabel(this);
    auto* title = new QLabel(this);
    title->setWordWrap(true);
    addControl(kLocation, location);
    addControl(kTitle, title);
    right->addWidget(location);
    right->addWidget(title);
    right->addWidget(new QLabel(QStringLiteral("Severity:"), this));
    auto* severity = new QComboBox(this);
    const char* names[4] = {"Critical", "Major", "Minor", "Warning"};
    // The entry's data is the severity attribute, one more than its index: "Minor" sits at index 2
    // and carries 3. ShowFault searches by this data and OnSeverityChosen writes it to the item,
    // so the order of the names matters.
    for (int i = 0; i < 4; ++i) severity->addItem(QString::fromUtf8(names[i]), i + 1);
    addControl(kSeverity, severity);
    right->addWidget(severity);
    auto* status = new QGroupBox(QStringLiteral("Fault status"), this);
    auto* sv = new QVBoxLayout(status);
    const std::pair<int, const char*> radios[3] = {
        {kNormal, "&Normal"}, {kForcedOn, "F&orced on"}, {kForcedOff, "&Forced off"}};
    for (const auto& [id, text] : radios) {
        auto* r = new QRadioButton(QString::fromUtf8(text), status);
        addControl(id, r);
        sv->addWidget(r);
        // The clicked signal comes from a user's action and not from setChecked, so filling the
        // radios from an alarm's state does not count as an edit. The bit boxes and the severity
        // list's activated signal follow the same rule.
        r->connect(r, &QRadioButton::clicked, this, [this] { OnStatusRadio(); });
    }
    right->addWidget(status);
    auto* bits = new QGroupBox(QStringLiteral("Programmable interface output"), this);
    auto* bg = new QGridLayout(bits);
    for (int n = 1; n <= 8; ++n) {
        auto* c = new QCheckBox(QStringLiteral("Bit &%1").arg(n), bits);
        addControl(kFirstBit + n - 1, c);
        // Two rows of four: bit 4 lands in row 0, column 3, and bit 5 in row 1, column 0.
        bg->addWidget(c, (n - 1) / 4, (n - 1) % 4);
        c->connect(c, &QCheckBox::clicked, this, [this] { OnPIBit(); });
    }
    right->addWidget(bits);
    right->addStretch();
    layout->addLayout(right, 2);
    severity->connect(severity, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnSeverityChosen(i); });
    // Unlike the signals above, this one also fires when code sets the current item. BuildTree
    // uses that to load and show the first alarm.
    m_tree->connect(m_tree, &QTreeWidget::currentItemChanged, this,
                    [this](QTreeWidgetItem* now, QTreeWidgetItem*) { OnTreeSelection(now); });
    ShowFault();
}

// Fetches the layout, that is, which alarms each sub-block has. It fails without a connection,
// link or fault context, and returns 0 without asking when the layout is complete or was already
// asked for by this page. onSetActive ignores the result, so the tree is then built from whatever
// the context holds.
long CFaultPICC::ReadFaultHeap() {
    CQelAuxFaultContext* ctx = tesk::aux::FaultContext();
    COvraCore* link = cfgPageEnvironment().Link();
    if (!tesk::aux::Connected() || !link || !ctx) return QEL_E_FAIL;
    // The lists the node refused are asked for again at the next opening, not twice in one.
    if (ctx->IsFaultCodeHeapComplete() || (m_layoutAsked && ctx->IsFaultCodeHeapInitialized())) return 0;
    // Set before the run, so an attempt that fails counts as asked too. The context must also be
    // initialized before the test above skips a second request.
    m_layoutAsked = true;
    CQelProgressActor* actor = ctx->GetBuildFaultHeapFromNodeActor(link);
    if (!actor) return QEL_E_FAIL;
    const long r = tesk::aux::RunActor(actor, 226, true, false, &GetPageActor(), this);
    // Lists the node refused are named; the sheet opens with the others.
    if (r >= 0 && actor->GetCountOfFailedItems() > 0) {
        CPrgsResultDlg dlg(actor, this);
        dlg.Show(32515, 0);
    }
    return r;
}

// Collects the name objects of the units below the network element in a local actor and runs it
// once, and only if a refresh is needed. It goes before BuildTree because InsertUnit puts these
// names in the item texts.
void CFaultPICC::RefreshNames() {
    CQelNe* ne = tesk::aux::Ne();
    if (!ne || !tesk::aux::Connected()) return;
    CPrgsCfgActor names;
    names.m_pModel = cfgPageEnvironment().Model();
    names.m_pLink = cfgPageEnvironment().Link();
    // A std::function, because the walk calls itself for the units below each unit. A failed child
    // count ends that branch, while a failed child number skips just that child.
    std::function<void(unsigned)> walk = [&](unsigned parent) {
        unsigned count = 0;
        if (ne->GetChildFeCount(parent, count) < 0) return;
        for (unsigned i = 0; i < count; ++i) {
            unsigned number = 0;
            if (ne->GetChildFeNumber(parent, i, number) < 0) continue;
            CQelFe* fe = ne->FindFe(number);
            CCfgObject* name = fe ? fe->GetNameCfgObject() : nullptr;
            if (!name) continue;
            names.AddCfgObject(name, static_cast<int>(number));
            walk(number);
        }
    };
    walk(0);
    if (names.IsRefreshNeeded()) tesk::aux::RunActor(&names, 193, true, false, &GetPageActor(), this);
}

// Enters severity, status and PI bits of each known alarm in the sheet's actor, keyed by unit
// number, sub-block number and alarm code. An alarm without a sub-block or unit is passed over, as
// it has no such key, and an item the alarm does not have is skipped. The undo copy is taken even
// when there is no sheet actor.
void CFaultPICC::EnterFaultItems() {
    CQelAuxFaultContext* ctx = tesk::aux::FaultContext();
    if (!ctx) return;
    std::vector<CQelAuxFaultCfgData*> all;
    ctx->GetFaultCfgData(all);
    for (CQelAuxFaultCfgData* f : all) {
        CQelSb* sb = f->GetFaultContainer() ? f->GetFaultContainer()->GetSbPtr() : nullptr;
        CQelFe* fe = UnitOfSb(sb);
        if (!sb || !fe) continue;
        const int unit = static_cast<int>(fe->GetFeNumber());
        for (CCfgObject* item : {static_cast<CCfgObject*>(f->GetFaultSeverityCfgObject()),
                                 static_cast<CCfgObject*>(f->GetFaultStatusCfgObject()),
                                 static_cast<CCfgObject*>(f->GetPIBitsCfgObject())}) {
            if (!item) continue;
            if (GetSheetActor())
                GetSheetActor()->AddCfgObject(item, unit, static_cast<int>(sb->GetSbNumber()),
                                              static_cast<int>(f->GetFC()));
            // The undo point Cancel goes back to, then every item read anew; an edit the node has
            // not got (refused, unanswered) stays, marked for the send, and no read passes over it.
            item->Save();
            m_undo.Take(item);
            item->ForgetRead();
        }
    }
}

// Adds the sub-blocks of one unit and their alarms. The slot comes from the caller because the
// fault context finds alarms by slot and sub-block number. Without a context the sub-blocks still
// appear, but with no alarms below them.
void CFaultPICC::InsertSubBlocks(QTreeWidgetItem* unitItem, CQelFe* fe, std::uint8_t slot) {
    CQelAuxFaultContext* ctx = tesk::aux::FaultContext();
    for (CQelSb* sb : fe->GetSbList()) {
        if (!sb) continue;
        std::string name;
        sb->GetInitialName(name);
        // An empty sub-block would pass for one without alarms.
        const bool notRead = ctx && ctx->IsFaultLayoutNotRead(slot, sb->GetSbNumber());
        auto* sbItem = new QTreeWidgetItem(
            unitItem, {QString::fromStdString("SB:" + name + (notRead ? " (alarms not read)" : ""))});
        // The upper 16 bits of the data tell the kind of item and the lower 16 its number. The
        // mask keeps a large number from spilling into the kind: 0x12345 would be stored as
        // 0x2345.
        sbItem->setData(0, kRole, kSubBlock + (sb->GetSbNumber() & 0xffff));
        if (!ctx) continue;
        std::vector<unsigned> codes;
        ctx->GetFaultCodes(slot, sb->GetSbNumber(), codes);
        for (unsigned code : codes) {
            std::string text;
            ctx->GetFaultDescription(code, text);
            auto* faultItem = new QTreeWidgetItem(sbItem, {QString::fromStdString(text)});
            faultItem->setData(0, kRole, kFault + (code & 0xffff));
            // Keeps the first alarm met in tree order; BuildTree opens the page on it.
            if (!m_firstFault) m_firstFault = faultItem;
        }
    }
}

// Adds the units below the given one, depth first. Each becomes a top-level item however deep it
// sits in the node, so an alarm is always exactly two levels below its unit's item, which is what
// OnTreeSelection counts on when it goes up by parent().
void CFaultPICC::InsertUnit(CQelFe* parent) {
    CQelNe* ne = tesk::aux::Ne();
    unsigned count = 0;
    if (!ne || ne->GetChildFeCount(parent->GetFeNumber(), count) < 0) return;
    for (unsigned i = 0; i < count; ++i) {
        unsigned number = 0;
        if (ne->GetChildFeNumber(parent->GetFeNumber(), i, number) < 0) continue;
        CQelFe* fe = ne->FindFe(number);
        if (!fe) continue;
        const std::uint8_t slot = SlotOf(fe, ne);
        // Unit number 0 keeps these placeholder texts, since slot name and type are asked for
        // other numbers only.
        std::string slotName = "BUG!", type = "BUG!", name;
        if (number != 0) {
            fe->GetFeSlotname(slotName);
            fe->GetFeType(type);
        }
        fe->GetFeName(name);
        auto* item = new QTreeWidgetItem(m_tree, {QString::fromStdString(slotName + ": " + type + ", " + name)});
        // A bare slot fits in 8 bits, so the upper half stays 0 and the item cannot be taken for
        // an alarm.
        item->setData(0, kRole, static_cast<std::uint32_t>(slot));
        InsertSubBlocks(item, fe, slot);
        InsertUnit(fe);
    }
}

void CFaultPICC::BuildTree() {
    CQelNe* ne = tesk::aux::Ne();
    m_tree->clear();
    // The clear above deleted the items, so the old pointer must go before InsertSubBlocks tests
    // it; otherwise no new first alarm would be stored.
    m_firstFault = nullptr;
    if (!ne) return;
    auto* root = new QTreeWidgetItem(m_tree, {QStringLiteral("Network element")});
    root->setData(0, kRole, 0u);
    InsertSubBlocks(root, ne, 0);
    InsertUnit(ne);
    if (m_firstFault) {
        for (QTreeWidgetItem* p = m_firstFault->parent(); p; p = p->parent()) p->setExpanded(true);
        // Triggers OnTreeSelection, which may read the alarm from the node at once. It therefore
        // comes after the whole tree is built.
        m_tree->setCurrentItem(m_firstFault);
    } else {
        root->setExpanded(true);
    }
}

// Does the loading once, at the first activation; later ones return early and keep tree and edits.
// The order matters: the names and the layout feed the tree, and EnterFaultItems must save the
// items and forget their old reads before BuildTree selects an alarm and reads it anew.
bool CFaultPICC::onSetActive() {
    if (!CCfgPropertyPage::onSetActive()) return false;
    if (!m_first) return true;
    // Cleared before the reads, so an activation that arrives while they run does not start them
    // again.
    m_first = false;
    RefreshNames();
    ReadFaultHeap();
    EnterFaultItems();
    BuildTree();
    return true;
}

// Makes the chosen alarm current. Its address is put together from three tree levels: slot from
// the unit item, number from the sub-block item, code from the alarm item itself.
void CFaultPICC::OnTreeSelection(QTreeWidgetItem* item) {
    const std::uint32_t data = DataOf(item);
    // Kind 2 in the upper half marks an alarm: 0x20025 gives 2 and code 0x25, while a unit in slot
    // 5 is just 5 and gives 0.
    if (!item || (data >> 16) != 2) {
        // A unit or sub-block: nothing stays editable that the tree no longer points at.
        m_current = nullptr;
        ShowFault();
        return;
    }
    QTreeWidgetItem* sbItem = item->parent();
    QTreeWidgetItem* unitItem = sbItem ? sbItem->parent() : nullptr;
    if (!unitItem) return;
    const auto slot = static_cast<std::uint8_t>(DataOf(unitItem) & 0xff);
    const unsigned sb = DataOf(sbItem) & 0xffff, code = data & 0xffff;
    CQelAuxFaultContext* ctx = tesk::aux::FaultContext();
    CQelNe* ne = tesk::aux::Ne();
    if (!ctx || !ne) return;
    // The connection is tested first, so without one Take is not called and the alarm is not noted
    // as read.
    if (tesk::aux::Connected() && m_read.Take({slot, sb, code})) {
        std::vector<CCfgObject*> items;
        ctx->GetFaultCfgObjects(slot, sb, code, items);
        if (!items.empty()) {
            CQelFe* fe = slot ? ne->FindFe(static_cast<BYTE>(slot)) : ne;
            // A separate actor reads just this alarm's items, so choosing one does not run
            // everything entered in the sheet's actor.
            CPrgsCfgActor read;
            read.m_pModel = cfgPageEnvironment().Model();
            read.m_pLink = cfgPageEnvironment().Link();
            for (CCfgObject* i : items)
                read.AddCfgObject(i, fe ? static_cast<int>(fe->GetFeNumber()) : 0, static_cast<int>(sb),
                                  static_cast<int>(code));
            tesk::aux::RunActor(&read, 231, true, false, &GetPageActor(), this);
        }
    }
    CQelAuxFaultCfgData* found = nullptr;
    // Looked up after the read, so ShowFault sees the values that have just arrived.
    if (ctx->GetFaultCfgData(slot, sb, code, found) >= 0 && found) {
        m_current = found;
        ShowFault();
    }
}

// Sets every control from m_current alone, and can be called again at any time to put the controls
// back to what the items hold. Without an alarm or its sub-block, everything is emptied and
// greyed.
void CFaultPICC::ShowFault() {
    auto* combo = control<QComboBox>(kSeverity);
    CQelAuxFaultCfgData* f = m_current;
    CQelSb* sb = f && f->GetFaultContainer() ? f->GetFaultContainer()->GetSbPtr() : nullptr;
    if (!f || !sb) {
        setItemText(kLocation, "");
        setItemText(kTitle, "");
        combo->setCurrentIndex(-1);
        m_severityIndex = -1;
        combo->setEnabled(false);
        // A greyed control says why.
        const QString why =
            QStringLiteral("Choose an alarm under a unit's sub-block to change its settings.");
        combo->setToolTip(why);
        for (int id = kNormal; id <= kForcedOff; ++id) {
            checkButton(id, 0);
            enableItem(id, false);
            control<QWidget>(id)->setToolTip(why);
        }
        for (int n = 0; n < 8; ++n) {
            checkButton(kFirstBit + n, 0);
            enableItem(kFirstBit + n, false);
            control<QWidget>(kFirstBit + n)->setToolTip(why);
        }
        return;
    }
    std::string location, title;
    sb->GetVgName(location);
    if (CQelAuxFaultContext* ctx = tesk::aux::FaultContext()) ctx->GetFaultDescription(f->GetFC(), title);
    setItemText(kLocation, location);
    setItemText(kTitle, title);

    // Without an item the control shows nothing rather than a value the fault does not have.
    // Not read, a severity could be the warning no one may change: nothing offered until it is read.
    CCfgList* severity = f->GetFaultSeverityCfgObject();
    const bool severityNotRead = NotRead(severity);
    // -1 stands for no severity to show, whether the item is missing or not read. The list then
    // gets index -1, which displays nothing. Attribute 3 would be found at index 2.
    const int attribute = severity && !severityNotRead ? severity->GetFenkAttr() : -1;
    m_severityIndex = attribute >= 0 ? combo->findData(attribute) : -1;
    combo->setCurrentIndex(m_severityIndex);
    combo->setEnabled(severity && m_severityIndex >= 0 && SeverityEditable(attribute));
    combo->setToolTip(combo->isEnabled() ? QString()
                      : !severity        ? QStringLiteral("The node keeps no severity for this alarm.")
                      : severityNotRead  ? QStringLiteral("Not read: the node did not give this alarm's severity.")
                                         : QStringLiteral("The node does not let this alarm's severity change."));

    // A state not read shows no radio chosen: choosing one sets the whole state.
    CCfgList* status = f->GetFaultStatusCfgObject();
    const bool statusNotRead = NotRead(status);
    const FaultStatus radio =
        status && !statusNotRead ? RadioOfPermanentState(status->GetFenkAttr()) : FaultStatus::None;
    checkButton(kNormal, radio == FaultStatus::Normal ? 1 : 0);
    checkButton(kForcedOn, radio == FaultStatus::ForcedOn ? 1 : 0);
    checkButton(kForcedOff, radio == FaultStatus::ForcedOff ? 1 : 0);
    for (int id = kNormal; id <= kForcedOff; ++id) {
        enableItem(id, status != nullptr);
        control<QWidget>(id)->setToolTip(
            !status          ? QStringLiteral("The node keeps no state for this alarm.")
            : statusNotRead ? QStringLiteral("Not read: the node did not give this alarm's fault status; a choice "
                                             "sets the whole state.")
                            : QString());
    }

    CQelFe* unit = UnitOfSb(sb);
    const int type = unit ? unit->IsA() : 0;
    const bool radioUnit = type == 2 || type == 3 || type == 4;
    // The eight bits go to the node as one value: while the node has not given it, no box offers a
    // bit that would send the others as cleared.
    const bool bitsNotRead = PIBitsNotRead(f);
    for (int n = 1; n <= 8; ++n) {
        checkButton(kFirstBit + n - 1, !bitsNotRead && f->GetPIBitStatus(n) ? 1 : 0);
        enableItem(kFirstBit + n - 1, f->GetPIBitsCfgObject() && !radioUnit && !bitsNotRead);
        control<QWidget>(kFirstBit + n - 1)
            ->setToolTip(radioUnit ? QStringLiteral("A radio unit's alarms raise no PI bits.")
                         : !f->GetPIBitsCfgObject()
                             ? QStringLiteral("The node keeps no PI bits for this alarm.")
                         : bitsNotRead ? QString::fromLatin1(kPIBitsNotRead)
                                       : QString());
    }
}

// Takes a list index, not a severity; the severity is the entry's data. The change goes into the
// item and waits there for the send.
void CFaultPICC::OnSeverityChosen(int index) {
    auto* combo = control<QComboBox>(kSeverity);
    if (!m_current || index < 0 || !m_current->GetFaultSeverityCfgObject()) return;
    const int data = combo->itemData(index).toInt();
    if (!SeverityChoiceAllowed(data)) {
        fw::interaction().message("It is not possible to change any severity to warning.", fw::kOk | fw::kIconError,
                                  61458, this);
        // The list already displays the refused entry, so it is set back to the last accepted
        // index. That index is kept up to date by ShowFault and by the accepted choice below.
        combo->setCurrentIndex(m_severityIndex);
        return;
    }
    m_current->GetFaultSeverityCfgObject()->SetFenkAttr(data);
    m_severityIndex = index;
}

void CFaultPICC::OnStatusRadio() {
    CCfgList* status = m_current ? m_current->GetFaultStatusCfgObject() : nullptr;
    if (!status) return;
    // Forced off is what remains when neither of the other two is chosen. That holds because this
    // runs from a click on one of the three radios.
    const FaultStatus radio = buttonState(kNormal) == 1     ? FaultStatus::Normal
                              : buttonState(kForcedOn) == 1 ? FaultStatus::ForcedOn
                                                            : FaultStatus::ForcedOff;
    status->SetFenkAttr(PermanentStateAttribute(radio));
}

// An item that holds no node value is not read, whatever else it says. Otherwise either a read or
// a pending edit is enough to make it known, so an edited value stays on show even if its read was
// forgotten. A null item gives false; callers test for that separately.
bool CFaultPICC::NotRead(const CCfgObject* item) {
    return item && (item->HoldsNoNodeValue() || (!item->IsModified() && !item->IsReadAlready()));
}

bool CFaultPICC::PIBitsNotRead(const CQelAuxFaultCfgData* fault) {
    return fault && NotRead(fault->GetPIBitsCfgObject());
}

void CFaultPICC::OnPIBit() {
    if (!m_current) return;
    if (PIBitsNotRead(m_current)) {
        // Never a whole value built on bits the node did not give.
        fw::interaction().message(kPIBitsNotRead, fw::kOk | fw::kIconError, 0, this);
        // The click has already changed the box, so the controls are filled again from the item.
        ShowFault();
        return;
    }
    // Writes all eight boxes, not just the clicked one. The other seven keep their values because
    // ShowFault loaded them from the same item.
    for (int n = 1; n <= 8; ++n) m_current->SetPIBitStatus(n, buttonState(kFirstBit + n - 1) == 1);
}

// Puts the items back to the state EnterFaultItems saved, before the base class does its own
// cancel work.
void CFaultPICC::onCancel() {
    m_undo.Restore();
    CCfgPropertyPage::onCancel();
}
