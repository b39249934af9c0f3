/*
 * Builds the OSPF settings page, the neighbour status page and the dialogs for areas, ranges,
 * virtual links and further interface settings. The page's constructor creates the controls, wires
 * the buttons and binds control ids to numbered configuration items; activation then fills the
 * area ID boxes and sets which buttons can be used, exchange checks the entries, and onOK stores
 * them. Metrics, authentication and priority have no control on the page, so they sit in hidden
 * binders and travel to their dialog and back as one OspfInterfaceValues record. The area and
 * range dialogs create a row that they own until the page takes it, while the link and interface
 * dialogs hand back plain values. Interfaces are indexed 0 to 3 throughout, and that index ties
 * together the name, the sub-block and the control ids.
 */
#include "node-settings/OspfPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/tables/OSPFArea.h"
#include "node-settings/NetworkPages.h"
#include "node-settings/OkCancelRow.h"
#include "ui/CfgCtrl.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/CfgCtrlIP.h"
#include "ui/CfgCtrlTables.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {
// The sub-block of each interface, in the order of kInterfaceNames: index 1 is ppp0 with sub-block
// 11. Both arrays must keep the same order, because one loop variable picks from both.
constexpr unsigned kSubBlocks[4] = {10, 11, 12, 13};
const char* const kInterfaceNames[4] = {"eth0", "ppp0", "ppp1", "ppp2"};
// The position is the stored authentication type: the dialog puts the combo index straight into
// authType, and IsValidOspfKey judges by the same numbers 0, 1 and 2.
const char* const kAuthTypes[3] = {"none", "password", "MD5"};
// Items the page reads and sends but never shows: their binders sit under ids no control has.
constexpr int kPriorityBinder = -1585;
constexpr int kMetricBinder = -1586;    // minus the interface
constexpr int kAuthTypeBinder = -1583;  // minus 10 times the interface
constexpr int kAuthDataBinder = -1584;

// Gives the binder id of a hidden item for interface n, ten apart per interface. The bases differ
// in their last digit, so ids never meet: interface 2 has type -1603, data -1604 and metric -1606,
// and none of them falls on kPriorityBinder. Binding and lookup must both go through here with the
// same base.
int Hidden(int base, int n) {
    return base - 10 * n;
}

// A dotted address of an edit; the message and the focus when it is none.
bool ReadAddress(fw::Dialog& dlg, int id, std::uint32_t& out) {
    const auto value = tesk::ParseIpText(dlg.itemText(id));
    if (value) {
        out = *value;
        return true;
    }
    // The out value is untouched on this path, and the false return lets the calling onOK stop
    // with its dialog still open.
    fw::interaction().message(CfgCtrlAddressMessage(dlg.control<QWidget>(id)), fw::kOk | fw::kIconExclamation,
                              0, &dlg);
    dlg.gotoItem(id);
    return false;
}
}  // namespace

// Decides whether a key fits an authentication type: none takes an empty key, password 1 to 8
// bytes, and MD5 1 to 16. Any type other than 0 and 1 gets the 16 byte limit, so callers rule out
// a combo index of -1 first. A key of 9 letters thus fails for type 1 and passes for type 2.
bool tesk::IsValidOspfKey(int authType, const std::string& data) {
    // The loop variable is unsigned so that bytes from 0x80 up are not taken for negative numbers,
    // which would make them count as control characters. The ban on commas and control characters
    // holds for every type.
    for (unsigned char c : data)
        if (c == ',' || c < 0x20 || c == 0x7F) return false;
    if (authType == 0) return data.empty();
    const std::size_t most = authType == 1 ? 8 : 16;
    return !data.empty() && data.size() <= most;
}

// ---- OSPF page

OrvueOSPF::OrvueOSPF(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor) : CBinderPage(483, sheetRunner, sheetActor) {
    // Widgets are registered under their ids first, then connected, then bound to items: the click
    // helper looks its buttons up by id, so a button has to exist before its handler can be
    // attached.
    setTitle("OSPF");
    auto* layout = new QVBoxLayout(this);

    auto* areaBox = new QGroupBox(QStringLiteral("Areas"), this);
    auto* areaLayout = new QHBoxLayout(areaBox);
    auto* areas = new QTreeWidget(areaBox);
    areas->setMinimumSize(420, 120);
    addControl(kAreas, areas);
    areaLayout->addWidget(areas, 1);
    auto* areaButtons = new QVBoxLayout;
    const std::pair<int, const char*> areaIds[] = {
        {kNewArea, "New &area"}, {kNewRange, "New &range"}, {kModifyArea, "&Modify"}, {kRemoveArea, "R&emove selected"}};
    for (const auto& [id, text] : areaIds) areaButtons->addWidget(tesk::Button(*this, areaBox, id, text));
    areaButtons->addStretch();
    areaLayout->addLayout(areaButtons);
    layout->addWidget(areaBox);

    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Router ID:"), tesk::Edit(*this, this, kRouterId));
    auto* asbr = new QCheckBox(QStringLiteral("Enable ASBR"), this);
    addControl(kAsbr, asbr);
    top->addRow(QString(), asbr);
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    for (int n = 0; n < 4; ++n) {
        auto* use = new QCheckBox(QStringLiteral("Use OSPF in %1").arg(QString::fromLatin1(kInterfaceNames[n])), this);
        auto* id = new QComboBox(this);
        id->setEditable(true);
        addControl(kUse[n], use);
        addControl(kAreaId[n], id);
        grid->addWidget(use, n, 0);
        grid->addWidget(new QLabel(QStringLiteral("ID:"), this), n, 1);
        grid->addWidget(id, n, 2);
        // The clicked signal comes from the user's clicks and not from setting the box in code, so
        // onSetActive calls OnUseOspf itself to bring the area ID box in line with loaded values.
        use->connect(use, &QCheckBox::clicked, this, [this, n] { OnUseOspf(n); });
    }
    layout->addLayout(grid);
    layout->addWidget(tesk::Button(*this, this, kMoreSettings, "More interface settings..."), 0,
                      Qt::AlignLeft);

    auto* linkBox = new QGroupBox(QStringLiteral("Virtual Links"), this);
    auto* linkLayout = new QHBoxLayout(linkBox);
    auto* links = new QTreeWidget(linkBox);
    links->setMinimumSize(300, 90);
    addControl(kLinks, links);
    linkLayout->addWidget(links, 1);
    auto* linkButtons = new QVBoxLayout;
    for (const auto& [id, text] : {std::pair{kAddLink, "Add"}, std::pair{kModifyLink, "Modify"}, std::pair{kRemoveLinks, "Remove"}})
        linkButtons->addWidget(tesk::Button(*this, linkBox, id, text));
    linkButtons->addStretch();
    linkLayout->addLayout(linkButtons);
    layout->addWidget(linkBox);

    // Connects the button registered under an id to a member function of the page; the button is
    // used without a null check, so the id must already be registered.
    const auto click = [this](int id, void (OrvueOSPF::*f)()) {
        auto* b = control<QPushButton>(id);
        b->connect(b, &QPushButton::clicked, this, [this, f] { (this->*f)(); });
    };
    click(kNewArea, &OrvueOSPF::OnNewArea);
    click(kNewRange, &OrvueOSPF::OnNewRange);
    click(kModifyArea, &OrvueOSPF::OnModifyArea);
    click(kRemoveArea, &OrvueOSPF::OnRemoveArea);
    click(kMoreSettings, &OrvueOSPF::OnMoreInterfaceSettings);
    click(kAddLink, &OrvueOSPF::OnAddLink);
    click(kModifyLink, &OrvueOSPF::OnModifyLink);
    click(kRemoveLinks, &OrvueOSPF::OnRemoveLinks);
    areas->connect(areas, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateAreaButtons(); });
    links->connect(links, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateLinkButtons(); });

    // The order the items are read and sent in.
    Bind<CfgCtrlOSPFArea>(kAreas, 0, 1605);
    // Without this feature the ASBR item is not bound and its box is hidden; exchange and onOK
    // test the same flag before they touch it.
    m_bAsbr = tesk::HasFeature(85, 0);
    if (m_bAsbr) Bind<CCfgCtrlCheck>(kAsbr, 0, 1634);
    asbr->setVisible(m_bAsbr);
    Bind<CfgCtrlIP>(kRouterId, 0, 1580);
    Bind<CfgCtrlVirtualLinkTable>(kLinks, 0, 1594);
    // The four interfaces share the same item numbers and differ by sub-block: item 1582 with
    // sub-block 10 is the use box of eth0, with 13 that of ppp2.
    for (int n = 0; n < 4; ++n) {
        const int sb = static_cast<int>(kSubBlocks[n]);
        Bind<CCfgCtrlCheck>(kUse[n], 0, 1582, sb);
        Bind<CCfgCtrlIPCombo>(kAreaId[n], 0, 1581, sb);
        // The first interface has its own branch because it alone has a priority item, and because
        // its metric comes before the authentication items, where the others have it last. Merging
        // the branches would change the binding order.
        if (n == 0) {
            Bind<CCfgCtrlUInt>(Hidden(kMetricBinder, n), 0, 1586, sb);
            Bind<CCfgCtrlUInt>(kPriorityBinder, 0, 1585, sb);
            Bind<CCfgCtrlCombo>(Hidden(kAuthTypeBinder, n), 0, 1583, sb);
            Bind<CCfgCtrlEdit>(Hidden(kAuthDataBinder, n), 0, 1584, sb);
        } else {
            Bind<CCfgCtrlCombo>(Hidden(kAuthTypeBinder, n), 0, 1583, sb);
            Bind<CCfgCtrlEdit>(Hidden(kAuthDataBinder, n), 0, 1584, sb);
            Bind<CCfgCtrlUInt>(Hidden(kMetricBinder, n), 0, 1586, sb);
        }
    }
}

// Null when no binder of this type sits under the id, so callers test the result before using it.
CfgCtrlOSPFArea* OrvueOSPF::Areas() const {
    return dynamic_cast<CfgCtrlOSPFArea*>(Binder(kAreas));
}

CfgCtrlVirtualLinkTable* OrvueOSPF::Links() const {
    return dynamic_cast<CfgCtrlVirtualLinkTable*>(Binder(kLinks));
}

// Runs the binders' data exchange in both directions and stops at the first one that returns
// false, so the area ID checks further down are reached only when all the earlier controls went
// through.
void OrvueOSPF::exchange(fw::DataExchange& dx) {
    for (int id : {kAreas, kRouterId, kLinks, kUse[0], kUse[1], kUse[2], kUse[3]})
        if (CCfgCtrl* b = Binder(id))
            if (!b->DoDataExchange(&dx, static_cast<unsigned>(id), nullptr)) return;
    if (m_bAsbr)
        if (CCfgCtrl* b = Binder(kAsbr))
            if (!b->DoDataExchange(&dx, kAsbr, nullptr)) return;
    // An interface that uses OSPF needs the area it belongs to: without one the node would be sent
    // an empty area ID.
    if (dx.saving()) {
        // The first interface that fails ends the check, so the user gets one message at a time.
        // With eth0 unticked and ppp0 ticked but its box holding just spaces, eth0 is skipped and
        // the failure is set on the box of ppp0.
        for (int n = 0; n < 4; ++n) {
            // A box the node gave no value for stores nothing: it needs none.
            if (buttonState(kUse[n]) != 1 || !Binder(kAreaId[n]) || Binder(kAreaId[n])->ShowsNotRead()) continue;
            const std::string text = itemText(kAreaId[n]);
            if (text.find_first_not_of(' ') == std::string::npos) {
                dx.fail(kAreaId[n], std::string("Enter the area ID for OSPF in ") + kInterfaceNames[n] +
                                        ": an address of four numbers from 0 to 255.");
                return;
            }
            if (!tesk::ParseIpText(text)) {
                dx.fail(kAreaId[n], std::string("The area ID for OSPF in ") + kInterfaceNames[n] +
                                        " is not an address: enter four numbers from 0 to 255.");
                return;
            }
        }
    }
    // After the first activation the page fills the area ID combos itself; they are stored only
    // for the interfaces that use OSPF.
    if (dx.saving() || m_bCombosFilled) return;
    // Reached only when loading, and only until onSetActive has set m_bCombosFilled. Saving never
    // comes this far: onOK saves these boxes itself.
    for (int id : kAreaId)
        if (CCfgCtrl* b = Binder(id))
            if (!b->DoDataExchange(&dx, static_cast<unsigned>(id), nullptr)) return;
}

// The base class activates first, then the area ID boxes are filled from the area list, and last
// the buttons and boxes are enabled to suit. The flag is set after the first fill, and from then
// on exchange leaves the boxes alone.
bool OrvueOSPF::onSetActive() {
    CBinderPage::onSetActive();
    FillAreaIdCombos();
    m_bCombosFilled = true;
    UpdateAreaButtons();
    UpdateLinkButtons();
    for (int n = 0; n < 4; ++n) OnUseOspf(n);
    return true;
}

void OrvueOSPF::onOK() {
    Store({kAreas, kRouterId, kLinks, kUse[0], kUse[1], kUse[2], kUse[3]});
    if (m_bAsbr) Store({kAsbr});
    // An area ID box is saved only while its interface is ticked, so text left in the disabled box
    // of an unticked interface does not reach the item.
    for (int n = 0; n < 4; ++n)
        if (buttonState(kUse[n]) == 1)
            if (CCfgCtrl* b = Binder(kAreaId[n])) b->SaveCtrlData();
    CBinderPage::onOK();
}

// Rebuilds the choices of the four area ID boxes from the area list. It has to run after each
// change to the set of areas, which is why adding and removing call it; adding a range or changing
// an area's type leaves the IDs as they are and does not need it.
void OrvueOSPF::FillAreaIdCombos() {
    auto* item = dynamic_cast<CCfgOSPFArea*>(BoundItem(kAreas));
    // Each box keeps the area the node gave its interface, listed or not; a list the node did not
    // give whole says so in each box.
    const std::string notListed = Areas() ? Areas()->RowsNotReadNote() : std::string();
    for (int id : kAreaId) {
        auto* combo = dynamic_cast<CCfgCtrlIPCombo*>(Binder(id));
        if (!combo || !combo->GetWindow()) continue;
        combo->ResetContent();
        if (item)
            for (OSPFAreaItem* area : item->GetAll()) combo->AddString(tesk::FormatIpText(area->m_areaId));
        combo->EndFill(notListed);
    }
}

// The list mixes areas and ranges: either kind can be removed, but only an area can be modified.
// With no row selected both buttons are off.
void OrvueOSPF::UpdateAreaButtons() {
    CfgCtrlOSPFArea* areas = Areas();
    OSPFItem* row = areas ? areas->Get() : nullptr;
    enableItem(kModifyArea, row && row->GetItemType() == ospf_area_item);
    enableItem(kRemoveArea, row != nullptr);
    // A range needs an area to belong to.
    auto* item = dynamic_cast<CCfgOSPFArea*>(BoundItem(kAreas));
    enableItem(kNewRange, item && !item->GetAll().empty());
}

void OrvueOSPF::UpdateLinkButtons() {
    const bool selected = Links() && Links()->HasSelection();
    enableItem(kModifyLink, selected);
    enableItem(kRemoveLinks, selected);
}

void OrvueOSPF::OnUseOspf(int n) {
    enableItem(kAreaId[n], buttonState(kUse[n]) == 1);
}

// TakeRow moves the new row out of the dialog, so from there on this method must see that it has
// an owner. If there is no area list, or AddArea returns false, the row is deleted here.
void OrvueOSPF::OnNewArea() {
    OrvueNewOSPFAreaDlg dlg(nullptr, this);
    if (dlg.doModal() == fw::IdOk)
        if (OSPFAreaItem* row = dlg.TakeRow())
            if (!Areas() || !Areas()->AddArea(row)) delete row;
    FillAreaIdCombos();
    UpdateAreaButtons();
}

void OrvueOSPF::OnNewRange() {
    auto* item = dynamic_cast<CCfgOSPFArea*>(BoundItem(kAreas));
    if (!item || item->GetAll().empty()) return;
    // The dialog gets a copy of the IDs in list order and later turns its combo index back into an
    // ID by position.
    std::vector<std::uint32_t> ids;
    for (OSPFAreaItem* area : item->GetAll()) ids.push_back(area->m_areaId);
    OrvueNewOSPFRangeDlg dlg(ids, this);
    if (dlg.doModal() == fw::IdOk)
        if (OSPFRangeItem* row = dlg.TakeRow())
            if (!Areas() || !Areas()->AddRange(row)) delete row;
    // Ranges are not offered as area IDs, so the combos need no refill here.
    UpdateAreaButtons();
}

// The dialog copies the row's ID and type when it is built and never writes to the row. The new
// type comes back through Type() and is applied by area ID, which is why the ID is saved before
// the dialog runs.
void OrvueOSPF::OnModifyArea() {
    CfgCtrlOSPFArea* areas = Areas();
    OSPFItem* row = areas ? areas->Get() : nullptr;
    if (!row || row->GetItemType() != ospf_area_item) return;
    const std::uint32_t areaId = static_cast<OSPFAreaItem*>(row)->m_areaId;
    OrvueNewOSPFAreaDlg dlg(static_cast<OSPFAreaItem*>(row), this);
    if (dlg.doModal() == fw::IdOk)
        areas->SetAreaType(areaId, dlg.Type());
    else
        areas->Update();
    UpdateAreaButtons();
}

void OrvueOSPF::OnRemoveArea() {
    if (CfgCtrlOSPFArea* areas = Areas()) areas->Remove();
    FillAreaIdCombos();
    UpdateAreaButtons();
}

// Gathers the hidden items into one record for the dialog. Each value has a known flag beside it,
// false when the item has not been read, so that the item's starting value is not taken for one
// from the node. An item that is not bound leaves its fields at the record's defaults.
OspfInterfaceValues OrvueOSPF::InterfaceValues() const {
    OspfInterfaceValues v;
    if (auto* p = dynamic_cast<CCfgUInt*>(BoundItem(kPriorityBinder))) {
        v.eth0Priority = static_cast<std::uint32_t>(p->GetValue());
        v.priorityKnown = !CfgItemNotRead(p);
    }
    for (int n = 0; n < 4; ++n) {
        auto& i = v.interfaces[static_cast<std::size_t>(n)];
        if (auto* m = dynamic_cast<CCfgUInt*>(BoundItem(Hidden(kMetricBinder, n)))) {
            i.metric = static_cast<std::uint32_t>(m->GetValue());
            i.metricKnown = !CfgItemNotRead(m);
        }
        if (auto* t = dynamic_cast<CCfgList*>(BoundItem(Hidden(kAuthTypeBinder, n)))) {
            i.authType = t->GetFenkAttr();
            i.typeKnown = !CfgItemNotRead(t);
        }
        if (auto* d = dynamic_cast<CCfgString*>(BoundItem(Hidden(kAuthDataBinder, n)))) {
            i.authData = d->GetValue();
            i.dataKnown = !CfgItemNotRead(d);
        }
    }
    return v;
}

// Writes the dialog's record back to the hidden items and marks as modified only what differs. An
// item read as 10 that comes back as 10 is skipped, while an item not read that holds 0 is written
// and marked when the user enters 0.
void OrvueOSPF::SetInterfaceValues(const OspfInterfaceValues& v) {
    // A value not known stays as it is; one the user gave where the item holds no node value is an edit,
    // even when it equals the item's starting value.
    const auto same = [](const CCfgObject* item, bool equal) { return equal && !CfgItemNotRead(item); };
    const auto number = [&](CCfgObject* o, std::uint32_t value, bool known) {
        auto* item = dynamic_cast<CCfgUInt*>(o);
        if (!item || !known || same(item, item->GetValue() == value)) return;
        *item = value;
        item->SetAsModified();
    };
    number(BoundItem(kPriorityBinder), v.eth0Priority, v.priorityKnown);
    for (int n = 0; n < 4; ++n) {
        const auto& i = v.interfaces[static_cast<std::size_t>(n)];
        number(BoundItem(Hidden(kMetricBinder, n)), i.metric, i.metricKnown);
        // The type is marked only if SetFenkAttr reports success, so a number the list does not
        // take causes no modification mark.
        if (auto* t = dynamic_cast<CCfgList*>(BoundItem(Hidden(kAuthTypeBinder, n))))
            if (i.typeKnown && !same(t, t->GetFenkAttr() == i.authType) && t->SetFenkAttr(i.authType)) t->SetAsModified();
        if (auto* d = dynamic_cast<CCfgString*>(BoundItem(Hidden(kAuthDataBinder, n))))
            if (i.dataKnown && !same(d, d->GetValue() == i.authData)) {
                *d = i.authData;
                d->SetAsModified();
            }
    }
}

void OrvueOSPF::OnMoreInterfaceSettings() {
    OspfInterfaceValues values = InterfaceValues();
    OrvueOSPFInterfaceSettings dlg(values, this);
    // The dialog's result is not looked at: it works on the record by reference and writes to it
    // only when OK has passed all its checks.
    dlg.doModal();
    // After Cancel the record is as it was: nothing is marked.
    SetInterfaceValues(values);
}

void OrvueOSPF::OnAddLink() {
    OrvueNewOSPFVLink dlg(0, 0, this);
    if (dlg.doModal() == fw::IdOk && Links()) Links()->add(dlg.m_destination, dlg.m_area);
    UpdateLinkButtons();
}

// There is no edit in place: the old link is removed and the new one added, and only after OK, so
// Cancel leaves both the table and the selection as they were. The dialog shows a single link even
// if several are selected.
void OrvueOSPF::OnModifyLink() {
    CfgCtrlVirtualLinkTable* links = Links();
    if (!links || !links->HasSelection()) return;
    const VirtualLinkEntry row = links->getSelected();
    OrvueNewOSPFVLink dlg(row.destination, row.area, this);
    if (dlg.doModal() == fw::IdOk) {
        // Only the link the dialog showed is replaced: other links selected beside it stay.
        links->SelectRows({links->FirstSelected()});
        links->removeSelected();
        links->add(dlg.m_destination, dlg.m_area);
    }
    UpdateLinkButtons();
}

void OrvueOSPF::OnRemoveLinks() {
    if (CfgCtrlVirtualLinkTable* links = Links()) links->removeSelected();
    UpdateLinkButtons();
}

// ---- neighbours

OrvueNeighbourTable::OrvueNeighbourTable(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(488, sheetRunner, sheetActor) {
    setTitle("OSPF Neighbour Status");
    auto* layout = new QVBoxLayout(this);
    auto* list = new QTreeWidget(this);
    list->setMinimumSize(420, 200);
    addControl(kList, list);
    layout->addWidget(list, 1);
    auto* refresh = tesk::Button(*this, this, kRefresh, "&Refresh");
    refresh->connect(refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
    layout->addWidget(refresh, 0, Qt::AlignRight);
    Bind<CfgCtrlNeighbourStateTable>(kList, 0, 1608);
}

// Resets the item's read state before running the page's activation again by hand, in that order.
// If no item is bound, just the activation runs.
void OrvueNeighbourTable::OnRefresh() {
    if (CCfgObject* item = BoundItem(kList)) item->ResetRead();
    onSetActive();
}

// ---- area dialog

OrvueNewOSPFAreaDlg::OrvueNewOSPFAreaDlg(OSPFAreaItem* row, QWidget* parent)
    : fw::Dialog(486, parent), m_bModify(row != nullptr) {
    // A null row means a new area. For an existing one the ID and type are copied, and no pointer
    // to the caller's row is kept.
    if (row) {
        m_areaId = row->m_areaId;
        m_type = static_cast<ospf_area_type>(row->m_areaType);
    }
    setWindowTitle(QStringLiteral("OSPF Area"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Area ID:"), tesk::Edit(*this, this, kAreaId));
    auto* type = new QComboBox(this);
    addControl(kType, type);
    form->addRow(QStringLiteral("Area &type:"), type);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(tesk::OkCancelRow(*this));
}

// Frees a row that was made on OK but never taken; once TakeRow has run, the row belongs to the
// caller.
OrvueNewOSPFAreaDlg::~OrvueNewOSPFAreaDlg() {
    if (m_bOwned) delete m_pRow;
}

bool OrvueNewOSPFAreaDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    auto* type = control<QComboBox>(kType);
    // The order must match the values of ospf_area_type, since the index is cast to that type in
    // onOK and the type is used as the index below: index 1 is normal, index 2 NSSA.
    for (const char* t : {"stub", "normal", "NSSA"}) type->addItem(QString::fromLatin1(t));
    if (m_bModify) {
        setItemText(kAreaId, tesk::FormatIpText(m_areaId));
        // The ID is fixed while modifying, because the page finds the area by that ID when it
        // applies the new type.
        enableItem(kAreaId, false);
    }
    type->setCurrentIndex(m_type);
    return true;
}

// For a new area the address is read before anything is allocated, so a bad one leaves no row
// behind. When modifying, no row is made and just m_type changes.
void OrvueNewOSPFAreaDlg::onOK() {
    std::uint32_t id = 0;
    if (!m_bModify && !m_pRow) {
        if (!ReadAddress(*this, kAreaId, id)) return;
        m_pRow = new OSPFAreaItem;
        m_bOwned = true;
        m_pRow->m_areaId = id;
    }
    m_type = static_cast<ospf_area_type>(control<QComboBox>(kType)->currentIndex());
    if (m_pRow) m_pRow->SetType(m_type);
    fw::Dialog::onOK();
}

// Hands the new row over once: a second call, a cancelled dialog or a modified area gives null.
OSPFAreaItem* OrvueNewOSPFAreaDlg::TakeRow() {
    if (!m_bOwned) return nullptr;
    m_bOwned = false;
    return m_pRow;
}

// ---- range dialog

OrvueNewOSPFRangeDlg::OrvueNewOSPFRangeDlg(std::vector<std::uint32_t> areaIds, QWidget* parent)
    : fw::Dialog(487, parent), m_areaIds(std::move(areaIds)) {
    setWindowTitle(QStringLiteral("OSPF Range"));
    auto* form = new QFormLayout;
    auto* parentArea = new QComboBox(this);
    addControl(kParent, parentArea);
    form->addRow(QStringLiteral("&Parent Area:"), parentArea);
    form->addRow(QStringLiteral("&Address:"), tesk::Edit(*this, this, kAddress));
    form->addRow(QStringLiteral("&Netmask:"), tesk::Edit(*this, this, kMask));
    auto* advertise = new QCheckBox(QStringLiteral("&Advertise:"), this);
    addControl(kAdvertise, advertise);
    form->addRow(QString(), advertise);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(tesk::OkCancelRow(*this));
}

OrvueNewOSPFRangeDlg::~OrvueNewOSPFRangeDlg() {
    delete m_pRow;
}

bool OrvueNewOSPFRangeDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    showItem(kAdvertise, false);
    // The advertise box is hidden but ticked, and onOK reads its state, so every range made here
    // carries m_advertise 1.
    checkButton(kAdvertise, 1);
    auto* parentArea = control<QComboBox>(kParent);
    for (std::uint32_t id : m_areaIds) parentArea->addItem(fw::toQ(tesk::FormatIpText(id)));
    parentArea->setCurrentIndex(0);
    // No area, no range.
    enableItem(fw::IdOk, !m_areaIds.empty());
    return true;
}

void OrvueNewOSPFRangeDlg::onOK() {
    const int at = control<QComboBox>(kParent)->currentIndex();
    // Guards the lookup in m_areaIds: an empty combo has index -1.
    if (at < 0 || at >= static_cast<int>(m_areaIds.size())) return;
    std::uint32_t address = 0, mask = 0;
    // Both addresses are read before the row is made, and a bad first one skips the second, so a
    // single message appears and any earlier row stays as it was.
    if (!ReadAddress(*this, kAddress, address) || !ReadAddress(*this, kMask, mask)) return;
    // Drops a row from an earlier OK that was not taken, so that repeated calls do not leak it;
    // deleting null does nothing.
    delete m_pRow;
    m_pRow = new OSPFRangeItem;
    m_pRow->m_areaId = m_areaIds[static_cast<std::size_t>(at)];
    m_pRow->m_address = address;
    m_pRow->m_mask = mask;
    m_pRow->m_advertise = buttonState(kAdvertise) == 1 ? 1 : 0;
    fw::Dialog::onOK();
}

// Clearing the member passes ownership to the caller: the destructor then deletes null, and a
// second call returns null.
OSPFRangeItem* OrvueNewOSPFRangeDlg::TakeRow() {
    OSPFRangeItem* row = m_pRow;
    m_pRow = nullptr;
    return row;
}

// ---- virtual link dialog

OrvueNewOSPFVLink::OrvueNewOSPFVLink(std::uint32_t destination, std::uint32_t area, QWidget* parent)
    : fw::Dialog(600, parent), m_destination(destination), m_area(area) {
    setWindowTitle(QStringLiteral("Virtual Link Entry"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Destination:"), tesk::Edit(*this, this, kDestination));
    form->addRow(QStringLiteral("&Area:"), tesk::Edit(*this, this, kArea));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(tesk::OkCancelRow(*this));
}

bool OrvueNewOSPFVLink::onInitDialog() {
    fw::Dialog::onInitDialog();
    // A new link is opened with 0 for both addresses, so its boxes start with the text of address
    // 0 rather than empty.
    setItemText(kDestination, tesk::FormatIpText(m_destination));
    setItemText(kArea, tesk::FormatIpText(m_area));
    return true;
}

void OrvueNewOSPFVLink::onOK() {
    std::uint32_t destination = 0, area = 0;
    // Both addresses go into locals first, so a good destination with a bad area changes neither
    // member, and the caller never sees half an edit.
    if (!ReadAddress(*this, kDestination, destination) || !ReadAddress(*this, kArea, area)) return;
    m_destination = destination;
    m_area = area;
    fw::Dialog::onOK();
}

// ---- interface dialog

OrvueOSPFInterfaceSettings::OrvueOSPFInterfaceSettings(OspfInterfaceValues& values, QWidget* parent)
    : fw::Dialog(536, parent), m_values(values) {
    setWindowTitle(QStringLiteral("More Interface Settings"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Metric:"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Authentication type:"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Authentication data:"), this), 0, 3);
    for (int n = 0; n < 4; ++n) {
        grid->addWidget(new QLabel(QString::fromLatin1(kInterfaceNames[n]), this), n + 1, 0);
        grid->addWidget(tesk::Edit(*this, this, kMetric[n]), n + 1, 1);
        auto* type = new QComboBox(this);
        for (const char* t : kAuthTypes) type->addItem(QString::fromLatin1(t));
        addControl(kType[n], type);
        grid->addWidget(type, n + 1, 2);
        QLineEdit* data = tesk::Edit(*this, this, kData[n]);
        // A key is a secret: never shown in clear.
        data->setEchoMode(QLineEdit::Password);
        grid->addWidget(data, n + 1, 3);
        // Connected after the choices are added and the data edit is registered: adding the first
        // item already moves the index from -1 to 0, and OnTypeChanged would then look for an edit
        // that has to exist.
        type->connect(type, &QComboBox::currentIndexChanged, this, [this, n] { OnTypeChanged(n); });
    }
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Router priority:"), tesk::Edit(*this, this, kPriority));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(grid);
    layout->addLayout(tesk::OkCancelRow(*this));
}

bool OrvueOSPFInterfaceSettings::onInitDialog() {
    fw::Dialog::onInitDialog();
    // A value not known shows empty, marked as not read.
    const auto show = [this](int id, bool known, const std::string& text) {
        setItemText(id, known ? text : std::string());
        control<QLineEdit>(id)->setPlaceholderText(known ? QString() : QString::fromLatin1(kCfgCtrlNotReadText));
    };
    show(kPriority, m_values.priorityKnown, std::to_string(m_values.eth0Priority));
    for (int n = 0; n < 4; ++n) {
        const auto& i = m_values.interfaces[static_cast<std::size_t>(n)];
        show(kMetric[n], i.metricKnown, std::to_string(i.metric));
        auto* type = control<QComboBox>(kType[n]);
        type->setPlaceholderText(QString::fromLatin1(kCfgCtrlNotReadText));
        // Index -1 selects nothing, so the placeholder shows, and onOK reads it as no choice made.
        // A known number outside 0 to 2 selects index 0.
        type->setCurrentIndex(!i.typeKnown ? -1 : i.authType >= 0 && i.authType <= 2 ? i.authType : 0);
        show(kData[n], i.dataKnown, i.authData);
        // Called by hand because the combo sends no signal when its index stays the same, for
        // example type 0 on a box already at 0.
        OnTypeChanged(n);
    }
    return true;
}

// Sets how much can be typed for the chosen type. A text of 12 characters under type 1 gets the
// limit 12 instead of 8, since a lower maximum would make the edit cut it. With none, or with no
// type chosen, the limit is wide and the check is left to onOK.
void OrvueOSPFInterfaceSettings::OnTypeChanged(int n) {
    const int type = control<QComboBox>(kType[n])->currentIndex();
    auto* data = control<QLineEdit>(kData[n]);
    // A longer text already there stays (OK refuses it) rather than being cut.
    const int limit = type == 1 ? 8 : type == 2 ? 16 : 32767;
    data->setMaxLength(std::max(limit, static_cast<int>(data->text().size())));
}

// First judges the type and key pairs, then reads the numbers into a copy of the record. Any
// failure shows a message, moves the focus and returns with the dialog open and the caller's
// record unchanged.
void OrvueOSPFInterfaceSettings::onOK() {
    for (int n = 0; n < 4; ++n) {
        const auto& was = m_values.interfaces[static_cast<std::size_t>(n)];
        const int type = control<QComboBox>(kType[n])->currentIndex();
        const std::string data = itemText(kData[n]);
        // A pair left as the node gave it (or as not read) is the node's, not judged here; a key typed
        // for a type not read cannot be.
        const bool typeSet = was.typeKnown ? type != was.authType : type >= 0;
        const bool dataSet = was.dataKnown ? data != was.authData : !data.empty();
        if (!typeSet && !dataSet) continue;
        // Changing either half puts the whole pair to the test: switching from password to none
        // while the old key stays in the box is refused, because none takes no key. A type 2 pair
        // with a 20 byte key, left untouched, was already skipped above.
        if (type >= 0 && tesk::IsValidOspfKey(type, data)) continue;
        fw::interaction().message("Invalid password.", fw::kOk | fw::kIconError, 0, this);
        gotoItem(kData[n]);
        return;
    }
    // A number left empty where none was read stays not known.
    const auto number = [this](int id, unsigned long long most, std::uint32_t& out, bool& known) {
        // Reads one number box: true means it is valid or may stay unknown, false that the user
        // has been told. The limit is inclusive, so a priority of 65535 passes and 65536 does not.
        if (!known && itemText(id).empty()) return true;
        const auto v = itemInt(id);
        if (v && *v >= 0 && static_cast<unsigned long long>(*v) <= most) {
            out = static_cast<std::uint32_t>(*v);
            known = true;
            return true;
        }
        fw::interaction().message("Enter a whole number from 0 to " + std::to_string(most) + ".",
                                  fw::kOk | fw::kIconExclamation, 0, this);
        gotoItem(id);
        return false;
    };
    OspfInterfaceValues v = m_values;
    if (!number(kPriority, 65535, v.eth0Priority, v.priorityKnown)) return;
    for (int n = 0; n < 4; ++n) {
        auto& i = v.interfaces[static_cast<std::size_t>(n)];
        // The limit is the largest value 32 bits can hold, so the cast to the metric's type loses
        // nothing.
        if (!number(kMetric[n], 4294967295ull, i.metric, i.metricKnown)) return;
        // With no type chosen the old authType and its flag stay, so an unread type goes back as
        // still unknown.
        if (const int type = control<QComboBox>(kType[n])->currentIndex(); type >= 0) {
            i.authType = type;
            i.typeKnown = true;
        }
        // An emptied box counts as an empty key if the key was known, but as still unknown if it
        // was not read.
        if (const std::string data = itemText(kData[n]); i.dataKnown || !data.empty()) {
            i.authData = data;
            i.dataKnown = true;
        }
    }
    // The one place where the caller's record changes, reached after every check has passed.
    m_values = v;
    fw::Dialog::onOK();
}
