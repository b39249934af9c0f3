/*
 * Builds the network pages and ties their controls to the node's configuration items through
 * binders, which carry values between item and control. The IP and static route pages also bind
 * the PPP time-slot items, whose values tell which PPP interfaces are automatically configured.
 * The IP page uses that to swap address fields for notes, and the routing page to offer interface
 * names as next hops. Adding, changing or copying a route goes through OrvueNewRoutingDlg, which
 * writes to the caller's strings only on a valid OK; the routing binder then takes the row. OK on
 * the IP and static route pages stores the listed controls before the base class finishes.
 */
#include "node-settings/NetworkPages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/OkCancelRow.h"
#include "node-settings/SelectObjDlg.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/CfgCtrlIP.h"
#include "ui/CfgCtrlTables.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

using tesk::cfgPageEnvironment;
using tesk::Ne;

namespace {
// Time-slot items are never shown: they sit under ids no control has.
constexpr int kTsaBinder = -1505;
// The index is the PPP number: entry 1 is the time slot of PPP1.
constexpr unsigned kTimeSlotItems[3] = {1505, 1508, 1511};

QTreeWidget* List(fw::ControlHost& host, QWidget* parent, int id) {
    // The parent owns the list. Registering it with the host is what ties it to the control id
    // that the page's binder uses.
    auto* list = new QTreeWidget(parent);
    list->setMinimumSize(420, 200);
    host.addControl(id, list);
    return list;
}

}  // namespace

namespace tesk {

std::string FormatIpText(std::uint32_t a) {
    // The longest result has 15 characters and a terminating zero, so 20 bytes are enough. The
    // value 0x01020304 prints its parts in the order 1, 2, 3, 4.
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return text;
}

std::optional<std::uint32_t> ParseIpText(const std::string& text) {
    std::uint32_t address = 0;
    if (!CfgCtrlParseAddress(text, address, true)) return std::nullopt;
    return address;
}

bool IsAutoConfiguredTsa(const std::string& tsaText) {
    // The text is a decimal number that can exceed the signed 32-bit range, hence the 64-bit parse
    // before the cut to 32 bits. Values from 4261412864 to 4278190079 have the top byte 254. Text
    // without leading digits parses as 0 and so is not automatic.
    const auto value = static_cast<std::uint32_t>(std::strtoull(tsaText.c_str(), nullptr, 10));
    return (value >> 24) == 254;
}

bool UsesPppTimeSlots() {
    CQelNe* ne = Ne();
    if (!ne) return false;
    std::string type;
    ne->GetNodeType(type);
    return type == "Vantor 19" && HasFeature(52, 0) && HasFeature(84, 0);
}

}  // namespace tesk

// ---- PPP time slots

bool CPppTimeSlotPage::BindTimeSlots() {
    if (!tesk::UsesPppTimeSlots()) return false;
    // Binder ids step down by one while the item numbers step up by three: PPP2 is item 1511 under
    // id -1507. Every later lookup must use the same kTsaBinder - n.
    for (int n = 0; n < 3; ++n) Bind<CCfgCtrlEdit>(kTsaBinder - n, 0, kTimeSlotItems[n]);
    return true;
}

bool CPppTimeSlotPage::IsAutoConfigured(int n) const {
    CCfgObject* item = BoundItem(kTsaBinder - n);
    std::string value;
    // An interface whose time slot has no bound item counts as not automatic, so callers need not
    // ask first whether the node uses time slots.
    return item && tesk::IsAutoConfiguredTsa(item->GetValueAsString(value));
}

// ---- IP interfaces

OrvueIPSettings::OrvueIPSettings(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CPppTimeSlotPage(283, sheetRunner, sheetActor) {
    setTitle("IP Interface Settings");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("IP address"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Subnet mask"), this), 0, 2);
    const struct {
        const char* label;
        int ip, mask;
    } rows[] = {{"Ethernet:", kEthIp, kEthMask},
                {"PPP0:", kPpp0Ip, kPpp0Mask},
                {"PPP1:", kPpp1Ip, kPpp1Mask},
                {"PPP2:", kPpp2Ip, kPpp2Mask}};
    // Counts grid rows below the header row 0 and also serves to work out the note ids.
    int r = 1;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.label), this), r, 0);
        auto* ip = new QLineEdit(this);
        auto* mask = new QLineEdit(this);
        addControl(row.ip, ip);
        addControl(row.mask, mask);
        grid->addWidget(ip, r, 1);
        grid->addWidget(mask, r, 2);
        // Ethernet in row 1 has no note. PPP0 is in row 2 and gets id 615 + 2 - 2 = 615; PPP2 in
        // row 4 gets 617. ApplyAutoConfiguration relies on this numbering, so a new row above the
        // PPP rows would shift the notes.
        if (r > 1) {
            auto* note = new QLabel(QStringLiteral("Using Automatic Configuration"), this);
            note->hide();
            addControl(kAutoNote + r - 2, note);
            grid->addWidget(note, r, 3);
        }
        ++r;
    }
    // The loop has left r at 5, so the gateway lands in the row under PPP2.
    auto* gateway = new QLineEdit(this);
    addControl(kGateway, gateway);
    auto* gatewayLabel = new QLabel(QStringLiteral("&Default gateway:"), this);
    gatewayLabel->setBuddy(gateway);
    grid->addWidget(gatewayLabel, r, 0);
    grid->addWidget(gateway, r, 1);
    layout->addLayout(grid);
    auto* configure = tesk::Button(*this, this, kConfigurePpp, "&Configure PPP Cross-connections");
    configure->connect(configure, &QPushButton::clicked, this, [this] { OnConfigurePppCrossConnections(); });
    // The cross-connection sheet comes with the cross-connection windows.
    configure->setEnabled(static_cast<bool>(tesk::nodeSettingsSeams().pppCrossConnectionSheet));
    layout->addWidget(configure, 0, Qt::AlignLeft);
    layout->addStretch();

    // The order the items are read and sent in.
    const std::pair<int, unsigned> items[] = {{kEthIp, 1500},   {kEthMask, 1501},  {kGateway, 1512},
                                              {kPpp0Ip, 1503},  {kPpp1Ip, 1506},   {kPpp2Ip, 1509},
                                              {kPpp0Mask, 1504}, {kPpp1Mask, 1507}, {kPpp2Mask, 1510}};
    for (const auto& [id, item] : items) Bind<CfgCtrlIP>(id, 0, item);
    // The time slots are bound after the addresses. The result is kept because
    // ApplyAutoConfiguration does nothing on a node without them.
    m_bTimeSlots = BindTimeSlots();
}

void OrvueIPSettings::exchange(fw::DataExchange& dx) {
    // The base exchange runs first, so that fields and notes are shown according to the time slots
    // as they stand after it.
    CBinderPage::exchange(dx);
    ApplyAutoConfiguration();
}

void OrvueIPSettings::ApplyAutoConfiguration() {
    if (!Ne() || !m_bTimeSlots) return;
    const int fields[3][2] = {{kPpp0Ip, kPpp0Mask}, {kPpp1Ip, kPpp1Mask}, {kPpp2Ip, kPpp2Mask}};
    for (int n = 0; n < 3; ++n) {
        // Without an item nothing is known about this interface, so its fields and note keep their
        // present state.
        if (!BoundItem(kTsaBinder - n)) continue;
        // Address fields and note are always switched in opposite directions, so the note stands
        // in for the two fields.
        const bool autoConf = IsAutoConfigured(n);
        showItem(fields[n][0], !autoConf);
        showItem(fields[n][1], !autoConf);
        showItem(kAutoNote + n, autoConf);
    }
}

void OrvueIPSettings::onOK() {
    // Uses the same order as the binding in the constructor. The time slots are left out, since
    // this page has no controls to edit them.
    Store({kEthIp, kEthMask, kGateway, kPpp0Ip, kPpp1Ip, kPpp2Ip, kPpp0Mask, kPpp1Mask, kPpp2Mask});
    CBinderPage::onOK();
}

void OrvueIPSettings::OnConfigurePppCrossConnections() {
    // The button is disabled without this sheet, but the method is public and so tests again
    // before the call.
    const auto& sheet = tesk::nodeSettingsSeams().pppCrossConnectionSheet;
    if (!sheet) return;
    sheet();
    // What that sheet did stands: the time slots it set are where this sheet's Cancel goes back to
    // (the IP and routing pages share them), as the node or the node file now holds them.
    for (int n = 0; n < 3; ++n)
        if (CCfgObject* item = BoundItem(kTsaBinder - n)) item->Save();
    // A changed time slot shows or hides the notes at once; the addresses typed here stay as they are.
    ApplyAutoConfiguration();
}

// ---- static routes

OrvueRoutingTable::OrvueRoutingTable(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CPppTimeSlotPage(342, sheetRunner, sheetActor) {
    setTitle("Routing Table");
    auto* layout = new QHBoxLayout(this);
    auto* list = List(*this, this, kList);
    layout->addWidget(list, 1);
    auto* buttons = new QVBoxLayout;
    const std::pair<int, const char*> ids[] = {
        {kNew, "&New..."}, {kModify, "&Modify..."}, {kCopy, "&Copy..."}, {kRemove, "&Remove selected"}};
    for (const auto& [id, text] : ids) {
        auto* b = tesk::Button(*this, this, id, text);
        buttons->addWidget(b);
        // The id is copied into the lambda because the click comes long after the loop has ended.
        // The explicit "id = id" is needed in C++17, where a structured binding cannot be captured
        // by its plain name.
        b->connect(b, &QPushButton::clicked, this, [this, id = id] {
            if (id == kNew) OnNewRoute();
            else if (id == kModify) OnModifyRoute();
            else if (id == kCopy) OnCopyRoute();
            else OnRemoveRoutes();
        });
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    list->connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    Bind<CfgCtrlRoutingTable>(kList, 0, 1521);
    // The result is not needed: with no time slots bound, UnnumberedInterfaces simply comes back
    // empty.
    BindTimeSlots();
}

CfgCtrlRoutingTable* OrvueRoutingTable::Routes() const {
    // Null when the list has no binder or one of another type, so each caller tests the result
    // before using it.
    return dynamic_cast<CfgCtrlRoutingTable*>(Binder(kList));
}

bool OrvueRoutingTable::onInitDialog() {
    CBinderPage::onInitDialog();
    // Runs after the base class has set up the page, so that the buttons get a state before the
    // first selection change.
    UpdateButtons();
    return true;
}

void OrvueRoutingTable::onOK() {
    Store({kList});
    CBinderPage::onOK();
}

void OrvueRoutingTable::UpdateButtons() {
    CfgCtrlRoutingTable* routes = Routes();
    // A missing binder or window counts as an empty list, which leaves Modify, Copy and Remove
    // disabled.
    const int count = routes && routes->GetWindow() ? routes->GetItemCount() : 0;
    int selected = 0;
    if (routes && routes->GetWindow()) selected = static_cast<int>(routes->GetWindow()->selectedItems().size());
    // The node holds at most kMaxRoutes: no way to add one more.
    const bool room = count < tesk::kMaxRoutes;
    // Modify and Copy work on exactly one row, while Remove takes several. With 50 routes and one
    // selected, Modify and Remove are enabled but Copy and New are not.
    enableItem(kModify, selected == 1);
    enableItem(kCopy, selected == 1 && room);
    enableItem(kRemove, selected > 0);
    if (selected <= 1) enableItem(kNew, room);
}

std::vector<std::string> OrvueRoutingTable::UnnumberedInterfaces() const {
    // The number of names matters as well as the names: the route dialog picks its layout by
    // whether it gets none, some or all three.
    std::vector<std::string> names;
    if (!Ne()) return names;
    for (int n = 0; n < 3; ++n)
        if (IsAutoConfigured(n)) names.push_back("PPP" + std::to_string(n));
    return names;
}

void OrvueRoutingTable::OnNewRoute() {
    CfgCtrlRoutingTable* routes = Routes();
    // Repeats the limit behind the New button, since this public method can be called without it.
    if (!routes || routes->GetItemCount() >= tesk::kMaxRoutes) return;
    // Three empty strings are how the dialog recognises a new route.
    std::string destination, mask, nextHop;
    OrvueNewRoutingDlg dlg(destination, mask, nextHop, UnnumberedInterfaces(), this);
    if (dlg.doModal() == fw::IdOk) routes->newRoute(destination, mask, nextHop);
    UpdateButtons();
}

void OrvueRoutingTable::ModifyOrCopy(bool replace) {
    CfgCtrlRoutingTable* routes = Routes();
    if (!routes) return;
    const ipFenkRouteEntry row = routes->getSelected();
    // An index of 0xFFFF means there is no row to work on.
    if (row.index == 0xFFFF) return;
    if (!replace && routes->GetItemCount() >= tesk::kMaxRoutes) return;
    const std::string oldDestination = tesk::FormatIpText(row.destination);
    const std::string oldMask = tesk::FormatIpText(row.mask);
    // The next hop is put in the form the dialog uses, a name such as "PPP1" where one applies.
    // The dialog can then open on the interface list, and the comparison after OK is between like
    // forms.
    const std::string oldNextHop = CfgCtrlRoutingTable::ConvertIPtoPPP(tesk::FormatIpText(row.nextHop));
    std::string destination = oldDestination, mask = oldMask, nextHop = oldNextHop;
    OrvueNewRoutingDlg dlg(destination, mask, nextHop, UnnumberedInterfaces(), this);
    // OK without a change does nothing, so a copy that was not edited adds no second identical
    // route.
    if (dlg.doModal() == fw::IdOk && (destination != oldDestination || mask != oldMask || nextHop != oldNextHop)) {
        // The new row first: when the item refuses it, a modify keeps the old one.
        if (routes->newRoute(destination, mask, nextHop) != -1 && replace) {
            // newRoute left the selection on the old row only.
            routes->removeSelected();
        }
    }
    UpdateButtons();
}

void OrvueRoutingTable::OnRemoveRoutes() {
    if (CfgCtrlRoutingTable* routes = Routes()) routes->removeSelected();
    UpdateButtons();
}

// ---- route entry

OrvueNewRoutingDlg::OrvueNewRoutingDlg(std::string& destination, std::string& mask, std::string& nextHop,
                                       std::vector<std::string> interfaces, QWidget* parent)
    : fw::Dialog(285, parent),
      m_destination(destination),
      m_mask(mask),
      m_nextHop(nextHop),
      m_interfaces(std::move(interfaces)) {
    // The three strings stay references to the caller's variables, which must therefore outlive
    // the dialog. The list of interface names is the dialog's own copy.
    setWindowTitle(QStringLiteral("Routing Table Entry"));
    auto* form = new QFormLayout;
    auto* dest = new QLineEdit(this);
    auto* maskEdit = new QLineEdit(this);
    auto* hop = new QLineEdit(this);
    auto* names = new QComboBox(this);
    auto* numbered = new QRadioButton(QStringLiteral("&Numbered"), this);
    auto* unnumbered = new QRadioButton(QStringLiteral("&Unnumbered"), this);
    addControl(kDestination, dest);
    addControl(kMask, maskEdit);
    addControl(kNextHop, hop);
    addControl(kInterfaces, names);
    addControl(kNumbered, numbered);
    addControl(kUnnumbered, unnumbered);
    // Interface list and radio buttons start hidden; onInitDialog shows those that the route and
    // the number of interfaces call for.
    names->hide();
    numbered->hide();
    unnumbered->hide();
    form->addRow(QStringLiteral("&Destination:"), dest);
    form->addRow(QStringLiteral("Net &mask:"), maskEdit);
    auto* radios = new QHBoxLayout;
    radios->addWidget(numbered);
    radios->addWidget(unnumbered);
    form->addRow(QString(), radios);
    auto* hopRow = new QHBoxLayout;
    hopRow->addWidget(hop);
    hopRow->addWidget(names);
    auto* hopLabel = new QLabel(QStringLiteral("Next &hop:"), this);
    hopLabel->setBuddy(hop);
    form->addRow(hopLabel, hopRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(tesk::OkCancelRow(*this));
    numbered->connect(numbered, &QRadioButton::clicked, this, [this] { OnNumbered(); });
    unnumbered->connect(unnumbered, &QRadioButton::clicked, this, [this] { OnUnnumbered(); });
    // Only destination and mask decide whether OK is enabled. The next hop is not watched here and
    // is checked in onOK.
    for (QLineEdit* e : {dest, maskEdit})
        e->connect(e, &QLineEdit::textChanged, this, [this] { OnAddressChanged(); });
}

bool OrvueNewRoutingDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    auto* names = control<QComboBox>(kInterfaces);
    for (const auto& n : m_interfaces) names->addItem(fw::toQ(n));
    const std::size_t n = m_interfaces.size();
    // An entry counts as new only when all three strings are empty; a route to be changed arrives
    // with formatted text in them.
    const bool isNew = m_destination.empty() && m_mask.empty() && m_nextHop.empty();
    const bool isPpp = m_nextHop == "PPP0" || m_nextHop == "PPP1" || m_nextHop == "PPP2";
    const auto showRadios = [this] {
        showItem(kNumbered, true);
        showItem(kUnnumbered, true);
    };
    // A new route with all three PPP interfaces automatic: only the interface list is offered,
    // without radio buttons.
    if (isNew && n == 3) {
        showItem(kNextHop, false);
        showItem(kInterfaces, true);
        names->setCurrentIndex(0);
    } else if (!isNew && isPpp) {
        // The route points to a PPP interface although none is automatic now. Its name is added so
        // that the list can still show the present next hop.
        if (n == 0) names->addItem(fw::toQ(m_nextHop));
        showItem(kNextHop, false);
        showItem(kInterfaces, true);
        showRadios();
        checkRadioButton(kNumbered, kUnnumbered, kUnnumbered);
        names->setCurrentIndex(std::max(0, names->findText(fw::toQ(m_nextHop))));
    } else {
        // Text that does not parse is shown as address 0. The radio buttons appear only when there
        // is at least one interface to switch to.
        setItemText(kNextHop, tesk::FormatIpText(tesk::ParseIpText(m_nextHop).value_or(0)));
        if (n > 0) {
            showRadios();
            checkRadioButton(kNumbered, kUnnumbered, kNumbered);
        }
    }
    setItemText(kDestination, tesk::FormatIpText(tesk::ParseIpText(m_destination).value_or(0)));
    setItemText(kMask, tesk::FormatIpText(tesk::ParseIpText(m_mask).value_or(0)));
    // Called directly because textChanged fires only on a real change of text, and OK must have
    // the right state from the start.
    OnAddressChanged();
    return true;
}

void OrvueNewRoutingDlg::OnNumbered() {
    showItem(kNextHop, true);
    showItem(kInterfaces, false);
}

void OrvueNewRoutingDlg::OnUnnumbered() {
    showItem(kNextHop, false);
    showItem(kInterfaces, true);
    auto* names = control<QComboBox>(kInterfaces);
    // Goes back to the route's own interface when the list has it. A new route or a numeric next
    // hop is not found, and the first name is selected.
    const int at = m_nextHop.empty() ? -1 : names->findText(fw::toQ(m_nextHop));
    names->setCurrentIndex(at >= 0 ? at : 0);
}

void OrvueNewRoutingDlg::OnAddressChanged() {
    // Both values must parse before they are combined. With mask 0xFFFFFF00, destination
    // 0x0A000001 leaves 0x0A000000 after the AND, which differs, so OK is disabled; 0x0A000000
    // itself passes.
    const auto destination = tesk::ParseIpText(itemText(kDestination));
    const auto mask = tesk::ParseIpText(itemText(kMask));
    // A destination with bits outside its mask is no network.
    enableItem(fw::IdOk, destination && mask && (*destination & *mask) == *destination);
}

void OrvueNewRoutingDlg::onOK() {
    const auto destination = tesk::ParseIpText(itemText(kDestination));
    const auto mask = tesk::ParseIpText(itemText(kMask));
    const bool unnumbered =
        m_interfaces.size() == 3 || checkedRadioButton(kNumbered, kUnnumbered) == kUnnumbered;
    // Starts with a value, so an unnumbered route passes the check below without its hidden
    // address field being parsed.
    std::optional<std::uint32_t> hop = 0;
    if (!unnumbered) hop = tesk::ParseIpText(itemText(kNextHop));
    // Checked in the order of the fields: the first bad one gets the message and the focus. The
    // return skips the base class onOK, so the dialog stays open.
    for (const auto& [value, id] : {std::pair{destination, kDestination}, std::pair{mask, kMask}, std::pair{hop, kNextHop}}) {
        if (value) continue;
        fw::interaction().message(CfgCtrlAddressMessage(control<QWidget>(id)), fw::kOk | fw::kIconExclamation,
                                  0, this);
        gotoItem(id);
        return;
    }
    // The caller's strings are written only now that all values are valid; a refused OK leaves
    // them untouched. Formatting again also drops differences in spelling, which ModifyOrCopy
    // needs for its comparison.
    m_destination = tesk::FormatIpText(*destination);
    m_mask = tesk::FormatIpText(*mask);
    // An unnumbered route hands back the interface name itself, not an address.
    m_nextHop = unnumbered ? fw::fromQ(control<QComboBox>(kInterfaces)->currentText()) : tesk::FormatIpText(*hop);
    fw::Dialog::onOK();
}

// ---- dynamic routes

OrvueDynamicRoutingTable::OrvueDynamicRoutingTable(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(484, sheetRunner, sheetActor) {
    setTitle("Dynamic Routing Table");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List(*this, this, kList), 1);
    auto* refresh = tesk::Button(*this, this, kRefresh, "&Refresh");
    refresh->connect(refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
    layout->addWidget(refresh, 0, Qt::AlignRight);
    Bind<CfgCtrlDynamicRoutingTable>(kList, 0, 1598);
}

void OrvueDynamicRoutingTable::OnRefresh() {
    // The item's read state is reset first, and then the page's own activation is run by hand, so
    // a refresh needs no separate reading code.
    if (CCfgObject* item = BoundItem(kList)) item->ResetRead();
    onSetActive();
}
