/*
 * Builds three settings pages and writes their values back into the node model's items. Controls
 * are bound to items by number in the constructors, and each onOK stores the bound controls before
 * handing over to CBinderPage. The fault-handling page also keeps a table that is not bound: the
 * constructor finds the units, onInitDialog sets up the columns, onSetActive fills the rows from
 * the model, and SaveGrid writes the choices back on OK. Items are looked up again by unit and
 * number at each use, so the table holds unit numbers rather than item pointers.
 */
#include "node-settings/NodePages.h"

#include <QLayout>

#include <map>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SpinEdit.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Text.h"

using tesk::cfgPageEnvironment;
using tesk::Ne;

namespace {
// The two -1 arguments leave the further parameters unspecified. Null comes back when there is no
// node model, so callers test the result before using it.
CCfgObject* Seek(unsigned unit, unsigned id) {
    CQelNe* ne = Ne();
    return ne ? ne->SeekCfgObject(unit, id, static_cast<unsigned>(-1), static_cast<unsigned>(-1)) : nullptr;
}

std::string Seconds(const std::string& millis) {
    char text[32];
    // The items hold milliseconds: "1500" becomes "1.5". Text that does not start with a number
    // counts as 0 and gives "0.0".
    std::snprintf(text, sizeof text, "%.1f", std::atoi(millis.c_str()) / 1000.0);
    return text;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return fw::toQ(a).compare(fw::toQ(b), Qt::CaseInsensitive) == 0;
}

// The names of every entry of the list, selected or not.
std::vector<std::string> EntryNames(const CCfgList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetListItemCount(); ++i)
        if (const CCfgListItem* entry = list.GetListItemAt(i)) names.push_back(entry->GetName());
    return names;
}

// -1 for an entry the list does not have.
int EntryGuid(const CCfgList& list, int index) {
    const CCfgListItem* entry = list.GetListItemAt(index);
    return entry ? entry->GetItemGUID() : -1;
}
}  // namespace

// ---- proxy ARP

OrvueProxyARP::OrvueProxyARP(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(601, sheetRunner, sheetActor) {
    setTitle("Proxy ARP");
    auto* layout = new QVBoxLayout(this);
    auto* check = new QCheckBox(QStringLiteral("&Enable Proxy ARP"), this);
    addControl(kEnable, check);
    layout->addWidget(check);
    layout->addStretch();
    Bind<CCfgCtrlCheck>(kEnable, 0, 1597);
}

bool OrvueProxyARP::onSetActive() {
    CBinderPage::onSetActive();
    // Feature 53 without feature 70 greys the box out. The test comes after the base class's
    // activation, so it has the last word on the box's state, and it is made anew at each
    // activation.
    if (tesk::HasFeature(53, 0) && !tesk::HasFeature(70, 0)) enableItem(kEnable, false);
    return true;
}

void OrvueProxyARP::onOK() {
    Store({kEnable});
    CBinderPage::onOK();
}

// ---- command timeouts

CNESPage2::CNESPage2(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(159, sheetRunner, sheetActor) {
    setTitle("Command Timeouts");
    auto* form = new QFormLayout(this);
    const struct {
        int edit, spin;
        unsigned item;
        const char* text;
        int min, max;
    } fields[] = {{kControl, kControlSpin, 1027, "&Control (60...6500 s):", 60, 6500},
                  {kConfirm, kConfirmSpin, 1028, "Confir&m (60...600 s):", 60, 600}};
    for (const auto& f : fields) {
        QSpinBox* spin = tesk::AddSpinEdit(*this, this, f.edit, f.spin);
        form->addRow(QString::fromUtf8(f.text), spin);
        // The test windows' side bars edit the control timeout too: a value typed there and not sent
        // is the user's, shown here and never read over.
        CQelNe* ne = cfgPageEnvironment().Model() ? cfgPageEnvironment().Model()->GetNodePtr() : nullptr;
        // This lookup and the modified test have to come before Bind, because the flag is put back
        // afterwards from what was seen here.
        CCfgObject* shared = ne ? ne->SeekCfgObject(unit, f.item, CFG_NO_PARAM, CFG_NO_PARAM) : nullptr;
        const bool typed = shared && shared->IsModified();
        Bind<CCfgCtrlInt>(f.edit, unit, f.item);
        // The flags go back only if Bind picked the very same object; a different item never
        // carried the typed value.
        if (typed && BoundItem(f.edit) == shared) {
            shared->SetAsModified();
            shared->SetAsRead();
        }
        // The spin buttons' range is the item's; the binder refuses anything typed outside it.
        tesk::SetSpinRange(spin, BoundItem(f.edit), f.min, f.max);
    }
}

bool CNESPage2::onInitDialog() {
    return CBinderPage::onInitDialog();
}

void CNESPage2::onOK() {
    Store({kControl, kConfirm});
    // Runs after Store so that the item already holds the value from this page. ShowControlTimeout
    // passes it to the registered listeners, which keeps other displays of the timeout in step.
    if (auto* item = dynamic_cast<CCfgInt*>(BoundItem(kControl))) cfgPageEnvironment().ShowControlTimeout(item->GetValue());
    CBinderPage::onOK();
}

// ---- fault handling

int CNESPage8::OffEntry(const std::vector<std::string>& names) {
    // Only the first name is examined: {"Off", "On"} gives 0 and {"On", "Off"} gives 1. An empty
    // list gives 1 as well, an index that EntryGuid turns into -1 when the list has no such entry.
    return !names.empty() && SameIgnoringCase(names[0], "OFF") ? 0 : 1;
}

CNESPage8::CNESPage8(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(311, sheetRunner, sheetActor), m_nUnit(unit), m_pTable(new QTableWidget(this)) {
    setTitle("Fault Handling");
    auto* layout = new QVBoxLayout(this);
    auto* upper = new QGroupBox(QStringLiteral("Fault Handling"), this);
    auto* upperLayout = new QVBoxLayout(upper);
    auto* text = new QLabel(QStringLiteral("If this indoor unit is used with BTS fault supervision then it may be "
                                           "necessary to use older style fault codes for compatibility.\n\nUse "
                                           "the setting below to activate the old style fault handler.\n\nFor "
                                           "more information refer to the User Manual."),
                            upper);
    text->setWordWrap(true);
    auto* oldStyle = new QCheckBox(QStringLiteral("&Use old style fault handler"), upper);
    addControl(kOldStyle, oldStyle);
    upperLayout->addWidget(text);
    upperLayout->addWidget(oldStyle);
    layout->addWidget(upper);

    auto* lower = new QGroupBox(QStringLiteral("Alarm Filtering"), this);
    addControl(538, lower);
    auto* lowerLayout = new QVBoxLayout(lower);
    auto* block = new QCheckBox(QStringLiteral("&Block AIS Alarms"), lower);
    // Hidden from the start; onInitDialog shows it only when feature 89 was found.
    block->setVisible(false);
    addControl(kBlockAis, block);
    lowerLayout->addWidget(block);
    const struct {
        int label, box, unit, hint;
        const char *labelText, *hintText;
    } delays[] = {{624, kPreDelay, 628, 626, "P&re delay :", "Default : 1 second"},
                  {625, kPostDelay, 629, 627, "Po&st delay :", "Default : 10 seconds"}};
    // The captions and hints are registered under numbers of their own, not just the boxes,
    // because onInitDialog hides the whole group control by control when no unit has delays.
    for (const auto& d : delays) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QString::fromUtf8(d.labelText), lower);
        auto* box = new QComboBox(lower);
        auto* seconds = new QLabel(QStringLiteral("seconds"), lower);
        auto* hint = new QLabel(QString::fromUtf8(d.hintText), lower);
        label->setBuddy(box);
        addControl(d.label, label);
        addControl(d.box, box);
        addControl(d.unit, seconds);
        addControl(d.hint, hint);
        row->addWidget(label);
        row->addWidget(box);
        row->addWidget(seconds);
        row->addSpacing(12);
        row->addWidget(hint);
        row->addStretch();
        lowerLayout->addLayout(row);
    }
    addControl(kTable, m_pTable);
    lowerLayout->addWidget(m_pTable);
    layout->addWidget(lower);

    Bind<CCfgCtrlCheck>(kOldStyle, unit, 1433);
    if (tesk::HasFeature(89, 0)) {
        m_bAisAvailable = true;
        Bind<CCfgCtrlCheck>(kBlockAis, unit, 1648);
    }
    // Has to run before onInitDialog, which chooses between the table and the hidden group by
    // m_bHasTable.
    ScanUnits();
}

void CNESPage8::ScanUnits() {
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = Ne();
    if (!model || !ne) return;
    int count = 0;
    // The first call passes no buffer and only asks for the number of records; the second fills a
    // buffer of that size. The vector is then resized to the count that the second call reports.
    if (model->QueryFEConfiguration(nullptr, &count) < 0 || count <= 0) return;
    std::vector<FE_DATA> records(static_cast<std::size_t>(count));
    if (model->QueryFEConfiguration(records.data(), &count) < 0) return;
    records.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (const FE_DATA& rec : records) {
        const unsigned unit = rec.fe;
        if (!ne->FindFe(unit)) continue;
        // The pre-delay item decides whether a unit belongs in the table. A unit without it gets
        // no row, even if it has the other two items.
        CCfgObject* pre = Seek(unit, 1635);
        if (!pre) continue;
        m_bHasTable = true;
        m_units.push_back(unit);
        RegisterItem(pre, unit);
        // Post delay and alarm filtering are optional: a unit that lacks one still has its row,
        // and AddUnitRow copes with the gap.
        for (unsigned id : {1636u, 1616u})
            if (CCfgObject* item = Seek(unit, id)) RegisterItem(item, unit);
    }
}

bool CNESPage8::onInitDialog() {
    CBinderPage::onInitDialog();
    if (m_bAisAvailable) showItem(kBlockAis, true);
    if (m_bHasTable) {
        SetupGrid();
        FillDelayBoxes(control<QComboBox>(kPreDelay));
        FillDelayBoxes(control<QComboBox>(kPostDelay));
    } else {
        // With no unit to list, the filter group goes together with its labels, boxes, hints and
        // table, leaving only the old-style setting above.
        for (int id : {538, 439, 624, 626, 628, 440, 625, 627, 629, 537}) showItem(id, false);
    }
    return true;
}

void CNESPage8::SetupGrid() {
    m_pTable->setRowCount(0);
    m_pTable->setColumnCount(4);
    m_pTable->setHorizontalHeaderLabels({QStringLiteral("Unit"), QStringLiteral("Pre delay"),
                                         QStringLiteral("Post delay"), QStringLiteral("Alarm Filtering")});
    m_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    auto* header = m_pTable->horizontalHeader();
    // Only the "Unit" column can be widened or narrowed.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(kColUnit, QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignCenter);
    // A provisional width, at least 100 per column, used until ShareColumnWidths can measure the
    // shown table.
    const int width = std::max(m_pTable->viewport()->width(), 400) / 4;
    for (int c = 0; c < 4; ++c) m_pTable->setColumnWidth(c, width);
    m_pTable->setSelectionMode(QAbstractItemView::NoSelection);
}

void CNESPage8::showEvent(QShowEvent* e) {
    CBinderPage::showEvent(e);
    ShareColumnWidths();
}

void CNESPage8::ShareColumnWidths() {
    // The flag makes this a one-time step. Sharing again at a later show would overwrite the width
    // the user gave the "Unit" column.
    if (!m_bHasTable || m_bColumnsShared) return;
    // Before the page is shown the table has no width of its own yet.
    if (layout()) layout()->activate();
    const int width = m_pTable->viewport()->width() / 4;
    // Returns without setting the flag, so the next show event tries again.
    if (width <= 0) return;
    for (int c = 0; c < 4; ++c) m_pTable->setColumnWidth(c, width);
    m_bColumnsShared = true;
}

void CNESPage8::FillDelayBoxes(QComboBox* box) {
    if (!box) return;
    box->clear();
    // Offers 0.0 to 10.0 seconds in tenths, with milliseconds as the entry's data: n = 15 shows
    // "1.5" and carries 1500, the unit in which the items are stored.
    for (int n = 0; n <= 100; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", n / 10.0);
        box->addItem(QString::fromLatin1(text), n * 100);
    }
    // No selection means "leave the delays as they are": SaveGrid skips a box whose index is
    // negative. Preselecting an entry would write that delay to all the listed units on OK.
    box->setCurrentIndex(-1);
}

bool CNESPage8::onSetActive() {
    CBinderPage::onSetActive();
    if (m_bHasTable) {
        // The rows show the items as they are now, one row per unit; a box the user changed and
        // has not sent keeps the user's choice.
        std::map<unsigned, Qt::CheckState> changed;
        // Must finish before the rows are cleared, since clearing deletes the cells that hold the
        // user's ticks. The choices are kept by unit number and not by row, because AddUnitRow
        // leaves out a unit that has gone and the rows below it move up.
        for (int row = 0; row < m_pTable->rowCount(); ++row) {
            const QTableWidgetItem* check = m_pTable->item(row, kColFiltering);
            if (check && check->checkState() != check->data(kShownState).value<Qt::CheckState>())
                changed[check->data(Qt::UserRole).toUInt()] = check->checkState();
        }
        m_pTable->setRowCount(0);
        for (unsigned unit : m_units) AddUnitRow(unit);
        for (int row = 0; row < m_pTable->rowCount(); ++row) {
            QTableWidgetItem* check = m_pTable->item(row, kColFiltering);
            const auto it = check ? changed.find(check->data(Qt::UserRole).toUInt()) : changed.end();
            // Only the visible state is put back. kShownState keeps the model's value, so the box
            // still counts as changed at the next activation.
            if (it != changed.end()) check->setCheckState(it->second);
        }
    }
    return true;
}

void CNESPage8::AddUnitRow(unsigned unit) {
    CQelNe* ne = Ne();
    CQelFe* fe = ne ? ne->FindFe(unit) : nullptr;
    if (!fe) return;
    std::string slot, name;
    fe->GetFeSlotname(slot);
    // Unit 0 stands for the node itself: its row is labelled "NE" and carries the node's name
    // instead of a unit name.
    if (unit == 0) slot = "NE";
    fe->GetFeName(name);
    if (unit == 0) ne->GetNodeName(name);
    // What the node did not give shows "Not read", never the item's default.
    std::string pre, post, value;
    const auto seconds = [&](CCfgObject* item) {
        return CfgItemNotRead(item) ? std::string(kCfgCtrlNotReadText) : Seconds(item->GetValueAsString(value));
    };
    if (CCfgObject* item = Seek(unit, 1635)) pre = seconds(item);
    if (CCfgObject* item = Seek(unit, 1636)) post = seconds(item);
    Qt::CheckState ticked = Qt::Unchecked;
    // Without a filtering list the box stays unticked, and SaveGrid skips it because the same cast
    // fails there.
    if (auto* filtering = dynamic_cast<CCfgList*>(Seek(unit, 1616))) {
        const int off = EntryGuid(*filtering, OffEntry(EntryNames(*filtering)));
        // Three states: half ticked when the node gave no value, unticked when the OFF entry is
        // selected, and ticked for any other selection.
        ticked = CfgItemNotRead(filtering)                   ? Qt::PartiallyChecked
                 : filtering->GetSelectedItemGUID() != off ? Qt::Checked
                                                             : Qt::Unchecked;
    }
    const int row = m_pTable->rowCount();
    m_pTable->insertRow(row);
    const auto cell = [&](int column, const std::string& text, Qt::Alignment align) {
        auto* c = new QTableWidgetItem(fw::toQ(text));
        c->setTextAlignment(align);
        // The unit number travels with the cell, so onSetActive and SaveGrid can find the unit
        // without relying on the row's position.
        c->setData(Qt::UserRole, unit);
        c->setFlags(Qt::ItemIsEnabled);
        m_pTable->setItem(row, column, c);
        return c;
    };
    cell(kColUnit, slot + ":" + name, Qt::AlignRight | Qt::AlignVCenter);
    cell(kColPre, pre, Qt::AlignCenter);
    cell(kColPost, post, Qt::AlignCenter);
    QTableWidgetItem* check = cell(kColFiltering, "", Qt::AlignCenter);
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    check->setCheckState(ticked);
    // Taken after setCheckState, so a fresh row compares as unchanged; onSetActive detects the
    // user's clicks by this difference.
    check->setData(kShownState, check->checkState());
}

void CNESPage8::SaveGrid() {
    CQelNe* ne = Ne();
    if (!ne) return;
    auto* preBox = control<QComboBox>(kPreDelay);
    auto* postBox = control<QComboBox>(kPostDelay);
    // Works on the rows that exist. They are first filled in onSetActive, so a page that was never
    // activated has none and changes nothing here.
    for (int row = 0; row < m_pTable->rowCount(); ++row) {
        QTableWidgetItem* check = m_pTable->item(row, kColFiltering);
        if (!check) continue;
        const unsigned unit = check->data(Qt::UserRole).toUInt();
        // The unit may have left the model since the row was built.
        if (!ne->FindFe(unit)) continue;
        // A box still in neither state shows a filtering the node did not give: nothing to send.
        auto* filtering = dynamic_cast<CCfgList*>(Seek(unit, 1616));
        if (filtering && check->checkState() != Qt::PartiallyChecked) {
            const int offIndex = OffEntry(EntryNames(*filtering));
            // Treats the list as a pair, so the entry that is not OFF is 1 - offIndex: with OFF at
            // 1, a ticked box selects entry 0. An entry that does not exist gives -1 and is not
            // written.
            const int guid = EntryGuid(*filtering, check->checkState() == Qt::Checked ? 1 - offIndex : offIndex);
            // Set where the node gave none, the choice is the user's even when it equals the starting value.
            if (guid != -1 && (guid != filtering->GetSelectedItemGUID() || CfgItemNotRead(filtering))) {
                const CfgItemEdit edit(filtering);
                filtering->SetSelectedItemGUID(guid);
                filtering->SetEdited();
            }
        }
        // The two boxes are shared: one chosen delay goes to every listed unit that has the item.
        // With "2.5" chosen as pre delay and no post delay, each unit gets 2500 in item 1635 and
        // keeps its own 1636.
        for (const auto& [id, box] : {std::pair{1635u, preBox}, std::pair{1636u, postBox}}) {
            CCfgObject* item = Seek(unit, id);
            if (!item || !box || box->currentIndex() < 0) continue;
            const std::string text = std::to_string(box->currentData().toInt());
            std::string now;
            // A unit that already has this delay is not marked as modified. If the node never gave
            // the value, the choice is stored even when it equals what the item holds.
            if (!CfgItemNotRead(item) && SameIgnoringCase(text, item->GetValueAsString(now))) continue;
            const CfgItemEdit edit(item);
            item->SetValueFromString(text);
            item->SetAsModified();
        }
    }
}

void CNESPage8::onOK() {
    Store({kOldStyle});
    // The AIS box is bound only when feature 89 is present, so it is stored under the same
    // condition.
    if (m_bAisAvailable) Store({kBlockAis});
    if (m_bHasTable) SaveGrid();
    CBinderPage::onOK();
}
