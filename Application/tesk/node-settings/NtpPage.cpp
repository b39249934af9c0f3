/*
 * Runs the page that edits a node's NTP settings and the dialog for one server row. The enable
 * box, the server table and a hidden offset edit are bound to configuration items, while the time
 * zone drop-down only mirrors the hidden edit. SelectTimeZone carries the offset into the
 * drop-down when the page is activated, and OnTimeZoneChosen carries it back when the list closes.
 * The row handlers turn a row into texts, let the dialog change them through references and pass
 * them to the table only after OK.
 */
#include "node-settings/NtpPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "CfgItems/CfgObject.h"
#include "node-settings/NetworkPages.h"
#include "node-settings/OkCancelRow.h"
#include "node-settings/SnmpPages.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/CfgCtrlTables.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {
// The status box's entries: active, not in service, destroyed.
const std::vector<int> kNtpStatuses = {1, 2, 6};
}  // namespace

namespace {
// A drop-down that tells when its list closes, chosen or not.
class CloseUpCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Stays empty until the owner sets it. Calling an empty std::function throws, hence the test
    // in hidePopup.
    std::function<void()> closedUp;
    void hidePopup() override {
        QComboBox::hidePopup();
        if (closedUp) closedUp();
    }
};
}  // namespace

namespace tesk {

const std::vector<TimeZone>& TimeZones() {
    // Built once, on the first call, and handed out by reference. Offsets have to stay unique:
    // TimeZoneOf stops at the first match, so a second entry with the same offset would never be
    // selected for a stored value.
    static const std::vector<TimeZone> zones = {
        {"(GMT-12:00) Eniwetok, Kwajalein", -43200},
        {"(GMT-11:00) Midway Island, Samoa", -39600},
        {"(GMT-10:00) Hawaii", -36000},
        {"(GMT-09:00) Alaska, Kwajalein", -32400},
        {"(GMT-08:00) Pacific time (US&Canada); Tijuana", -28800},
        {"(GMT-07:00) Mountain Time (US&Canada); Arizona", -25200},
        {"(GMT-06:00) Central Time (US&Canada); Mexico City", -21600},
        {"(GMT-05:00) Eastern Time (US&Canada); Indiana", -18000},
        {"(GMT-04:00) Atlantic Time (Canada); Caracas", -14400},
        {"(GMT-03:30) Newfoundland", -12600},
        {"(GMT-03:00) Brasilia; Buenos Aires", -10800},
        {"(GMT-02:00) Mid-Atlantic", -7200},
        {"(GMT-01:00) Azores, Cape Verde Is.", -3600},
        {"(GMT) Casablanca, Dublin, Edinburgh, London", 0},
        {"(GMT+01:00) Amsterdam, Copenhagen, Madrid, Paris, Berlin", 3600},
        {"(GMT+02:00) Athens, Cairo, Vessala, Riga, Tallinna", 7200},
        {"(GMT+03:00) Baghdad, Kuwait, Moscow, St.Petersburg", 10800},
        {"(GMT+03:30) Tehran", 12600},
        {"(GMT+04:00) Abu Dhabi, Muscat, Baku, Tbilisi", 14400},
        {"(GMT+04:30) Kabul", 16200},
        {"(GMT+05:00) Ekaterinburg, Islamabad, Karachi", 18000},
        {"(GMT+05:30) Bombay, Calcutta, Madras, New Delhi", 19800},
        {"(GMT+06:00) Almaty, Dhaka, Colombo", 21600},
        {"(GMT+07:00) Bangkok, Hanoi, Jakarta", 25200},
        {"(GMT+08:00) Beijing, Honk Kong, Perth, Singapore", 28800},
        {"(GMT+09:00) Osaka, Sapporo, Tokyo, Seoul, Yakutsk", 32400},
        {"(GMT+09:30) Adelaide, Darwin", 34200},
        {"(GMT+10:00) Canberra, Melbourne, Sydney, Vladivostok", 36000},
        {"(GMT+11:00) Maqadan, Soloman Is., New Caledonia", 39600},
        {"(GMT+12:00) Auckland, Wellington, Fiji, Marshall Is.", 43200},
    };
    return zones;
}

int TimeZoneOf(int offset) {
    // Only an exact match counts: 0 gives position 13, 3600 gives 14, and 20700 (5 h 45 min) gives
    // -1.
    const auto& zones = TimeZones();
    for (std::size_t i = 0; i < zones.size(); ++i)
        if (zones[i].offset == offset) return static_cast<int>(i);
    return -1;
}

std::string UnlistedTimeZoneText(int offset) {
    // The sign is printed apart from the digits, as it would be lost when the hours are zero:
    // -1800 gives "(GMT-00:30:00) Unlisted offset", and 20700 gives "(GMT+05:45:00) Unlisted
    // offset".
    const int magnitude = std::abs(offset);
    char text[80];
    std::snprintf(text, sizeof text, "(GMT%c%02d:%02d:%02d) Unlisted offset", offset < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60, magnitude % 60);
    return text;
}

}  // namespace tesk

// ---- NTP page

OrvueNTPSettings::OrvueNTPSettings(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(348, sheetRunner, sheetActor) {
    setTitle("NTP Servers");
    auto* layout = new QVBoxLayout(this);
    auto* enable = new QCheckBox(QStringLiteral("&Enable NTP"), this);
    addControl(kEnable, enable);
    layout->addWidget(enable);
    auto* row = new QHBoxLayout;
    auto* list = new QTreeWidget(this);
    list->setMinimumSize(380, 160);
    addControl(kList, list);
    row->addWidget(list, 1);
    row->addLayout(tesk::MakeListButtons(*this, this,
                                         {{{kNew, [this] { OnNewServer(); }},
                                           {kModify, [this] { OnModifyServer(); }},
                                           {kCopy, [this] { OnCopyServer(); }},
                                           {kRemove, [this] { OnRemoveServers(); }}}}));
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("NTP Server Port: 123"), this));
    auto* zone = new CloseUpCombo(this);
    zone->closedUp = [this] { OnTimeZoneChosen(); };
    addControl(kTimeZone, zone);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Timezone"), zone);
    // Holds the offset as decimal seconds and carries the binding. The drop-down has none, so a
    // chosen zone that is not copied into this edit would not be stored.
    auto* offset = tesk::Edit(*this, this, kOffset);
    offset->hide();
    layout->addLayout(form);
    layout->addStretch();
    list->connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

    Bind<CCfgCtrlNTPTable>(kList, 0, 1541);
    Bind<CCfgCtrlInt>(kOffset, 0, 1542);
    Bind<CCfgCtrlCheck>(kEnable, 0, 1549);
}

CCfgCtrlNTPTable* OrvueNTPSettings::Servers() const {
    // Null when the table has no binder or one of another type, so the handlers test the result
    // before using it.
    return dynamic_cast<CCfgCtrlNTPTable*>(Binder(kList));
}

bool OrvueNTPSettings::onInitDialog() {
    CBinderPage::onInitDialog();
    // These three work on a selected row. They stay off until UpdateButtons runs on activation or
    // on a change of selection.
    for (int id : {kModify, kCopy, kRemove}) enableItem(id, false);
    auto* zone = control<QComboBox>(kTimeZone);
    // Entries go in list order because SelectTimeZone uses a position from TimeZoneOf directly as
    // the box index. The offset travels along as item data for OnTimeZoneChosen.
    for (const auto& z : tesk::TimeZones()) zone->addItem(QString::fromUtf8(z.text), z.offset);
    return true;
}

bool OrvueNTPSettings::onSetActive() {
    CBinderPage::onSetActive();
    // Reads the hidden offset edit, so it follows the base class's activation.
    SelectTimeZone();
    UpdateButtons();
    return true;
}

void OrvueNTPSettings::SelectTimeZone() {
    auto* zone = control<QComboBox>(kTimeZone);
    // Positions from this count on are extra entries left by an earlier activation. With 30 listed
    // zones, the extra one sits at position 30.
    const int listed = static_cast<int>(tesk::TimeZones().size());
    // An offset the list lacks gets an entry of its own, so that showing (or touching) the list
    // never replaces it by another.
    while (zone->count() > listed) zone->removeItem(listed);
    const std::string text = itemText(kOffset);
    char* end = nullptr;
    const long offset = std::strtol(text.c_str(), &end, 10);
    // An offset the node did not give shows as not read: no zone is chosen for it.
    zone->setPlaceholderText(QString::fromLatin1(kCfgCtrlNotReadText));
    // Leaving no entry selected also makes OnTimeZoneChosen return early, so opening and closing
    // the list does not invent an offset.
    if (text.empty() && Binder(kOffset) && Binder(kOffset)->ShowsNotRead()) {
        zone->setCurrentIndex(-1);
        return;
    }
    // Empty text needs its own test, since strtol leaves end on the terminator there just as after
    // a good number. "72x" stops at the x and counts as no number. Both show the GMT entry, and
    // the hidden edit keeps its text until the list closes.
    if (text.empty() || *end != '\0') {
        zone->setCurrentIndex(tesk::TimeZoneOf(0));
        return;
    }
    int at = tesk::TimeZoneOf(static_cast<int>(offset));
    if (at < 0) {
        zone->addItem(fw::toQ(tesk::UnlistedTimeZoneText(static_cast<int>(offset))), static_cast<int>(offset));
        // The new entry is last, and the extras were removed above, so its position equals the
        // listed count.
        at = listed;
    }
    zone->setCurrentIndex(at);
}

void OrvueNTPSettings::OnTimeZoneChosen() {
    auto* zone = control<QComboBox>(kTimeZone);
    if (zone->currentIndex() < 0) return;
    // An unlisted entry carries its own offset as data, so closing the list over it writes the
    // same number back.
    setItemText(kOffset, std::to_string(zone->currentData().toInt()));
}

void OrvueNTPSettings::onOK() {
    // The time zone box is absent here because its value already sits in kOffset.
    Store({kList, kOffset, kEnable});
    CBinderPage::onOK();
}

void OrvueNTPSettings::UpdateButtons() {
    tesk::UpdateListButtons(*this, Servers(), kNew, kModify, kCopy, kRemove);
}

namespace {
// A server row as the texts the dialog edits and the table takes. Comparing all four fields tells
// whether an OK changed anything.
struct NtpTexts {
    std::string index, preferred, address, status;
    bool operator==(const NtpTexts&) const = default;
};

// The address goes through the same FormatIpText as in the dialog's onOK, so an address left alone
// compares equal instead of differing in spelling.
NtpTexts NtpTextsOf(const FenkNtpServerEntry& row) {
    return {std::to_string(row.index()), std::to_string(row.preferred()), tesk::FormatIpText(row.address()),
            std::to_string(row.status())};
}
}  // namespace

void OrvueNTPSettings::OnNewServer() {
    CCfgCtrlNTPTable* servers = Servers();
    // The row check comes last, so it is reached only when there is a table with room for another
    // row.
    if (!servers || servers->GetItemCount() >= tesk::kMaxSnmpRows || !servers->CheckRowsRead("NTP server", this))
        return;
    // Index 1 stands only while no index is reserved; otherwise the dialog replaces it with the
    // first free one.
    NtpTexts t{"1", "", "", ""};
    OrvueNewNtpDlg dlg(OrvueNewNtpDlg::New, t.index, t.preferred, t.address, t.status, servers->getReservedIndexes(),
                       this);
    if (dlg.doModal() == fw::IdOk) servers->newServer(t.index, t.preferred, t.address, t.status, 0);
    UpdateButtons();
}

void OrvueNTPSettings::OnModifyServer() {
    CCfgCtrlNTPTable* servers = Servers();
    if (!servers || !servers->HasSelection()) return;
    const FenkNtpServerEntry row = servers->getSelected();
    const NtpTexts old = NtpTextsOf(row);
    NtpTexts t = old;
    // No reserved indexes are passed: the index box is disabled in this mode, and the row's own
    // index would otherwise raise the in-use warning.
    OrvueNewNtpDlg dlg(OrvueNewNtpDlg::Modify, t.index, t.preferred, t.address, t.status, {}, this);
    // The row keeps its id: a node row stays known, so that a later Remove deletes it on the node.
    if (dlg.doModal() == fw::IdOk && !(t == old))
        servers->modifySelected(t.index, t.preferred, t.address, t.status);
    UpdateButtons();
}

void OrvueNTPSettings::OnCopyServer() {
    CCfgCtrlNTPTable* servers = Servers();
    // A copy needs a selected row to start from and room for one more, so it combines the
    // conditions of Modify and New.
    if (!servers || !servers->HasSelection() || servers->GetItemCount() >= tesk::kMaxSnmpRows ||
        !servers->CheckRowsRead("NTP server", this))
        return;
    const NtpTexts old = NtpTextsOf(servers->getSelected());
    NtpTexts t = old;
    // Opened in New mode although it starts from an existing row: the copy gets a free index, the
    // user may change it, and newServer adds it as a row of its own.
    OrvueNewNtpDlg dlg(OrvueNewNtpDlg::New, t.index, t.preferred, t.address, t.status, servers->getReservedIndexes(),
                       this);
    if (dlg.doModal() == fw::IdOk && !(t == old)) servers->newServer(t.index, t.preferred, t.address, t.status, 0);
    UpdateButtons();
}

void OrvueNTPSettings::OnRemoveServers() {
    if (CCfgCtrlNTPTable* servers = Servers()) servers->destroySelected();
    // Removing changes the selection and the row count on which the buttons depend.
    UpdateButtons();
}

// ---- server entry

OrvueNewNtpDlg::OrvueNewNtpDlg(int mode, std::string& index, std::string& preferred, std::string& address,
                               std::string& status, std::vector<int> inUse, QWidget* parent)
    : fw::Dialog(349, parent),
      m_mode(mode),
      m_index(index),
      m_preferred(preferred),
      m_address(address),
      m_status(status),
      m_inUse(std::move(inUse)) {
    // The four texts are references to the caller's variables, which must outlive the dialog. The
    // page's handlers ensure this by running it modally over their own locals.
    setWindowTitle(QStringLiteral("NTP Server"));
    auto* form = new QFormLayout;
    auto* indexEdit = tesk::Edit(*this, this, kIndex);
    // The validator still lets unfinished input stand, such as an empty box, so onOK checks the
    // range again.
    indexEdit->setValidator(new QIntValidator(1, 65535, indexEdit));
    form->addRow(QStringLiteral("&Index:"), indexEdit);
    auto* warning = new QLabel(QStringLiteral("WARNING! This index is in use!"), this);
    warning->hide();
    addControl(kInUse, warning);
    form->addRow(QString(), warning);
    auto* preferredBox = new QComboBox(this);
    // The position is the stored value: 0 for not preferred, 1 for preferred.
    preferredBox->addItems({QStringLiteral("not preferred"), QStringLiteral("preferred")});
    addControl(kPreferred, preferredBox);
    form->addRow(QStringLiteral("&Preferred:"), preferredBox);
    form->addRow(QStringLiteral("&Address:"), tesk::Edit(*this, this, kAddress));
    auto* statusBox = new QComboBox(this);
    // The order has to match kNtpStatuses, where positions 0, 1 and 2 hold the values 1, 2 and 6.
    // Reordering one without the other would pair a label with the wrong status.
    statusBox->addItems({QStringLiteral("active"), QStringLiteral("not in service"), QStringLiteral("destroyed")});
    addControl(kStatus, statusBox);
    form->addRow(QStringLiteral("&Status:"), statusBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(tesk::OkCancelRow(*this));
    indexEdit->connect(indexEdit, &QLineEdit::textChanged, this, [this] { OnIndexChanged(); });
}

bool OrvueNewNtpDlg::onInitDialog() {
    fw::Dialog::onInitDialog();
    // A text that does not parse is shown as address zero.
    setItemText(kAddress, tesk::FormatIpText(tesk::ParseIpText(m_address).value_or(0)));
    control<QComboBox>(kPreferred)->setCurrentIndex(std::atoi(m_preferred.c_str()) == 1 ? 1 : 0);
    // This writes to the caller's index text before any OK, so after a Cancel that text may differ
    // from what was passed in. Callers may use the texts only after IdOk.
    if (m_mode == New && !m_inUse.empty()) m_index = std::to_string(tesk::FirstFreeIndex(m_inUse));
    else m_index = std::to_string(std::atoi(m_index.c_str()));
    setItemText(kIndex, m_index);
    tesk::ShowRowStatus(control<QComboBox>(kStatus), kNtpStatuses, m_status);
    if (m_mode == Modify) enableItem(kIndex, false);
    // Called directly because textChanged does not fire when the text set above equals the one
    // already there.
    OnIndexChanged();
    return true;
}

void OrvueNewNtpDlg::OnIndexChanged() {
    const std::string text = itemText(kIndex);
    // An empty box becomes -1, since atoi would read it as index 0.
    const int index = text.empty() ? -1 : std::atoi(text.c_str());
    m_bInUse = std::find(m_inUse.begin(), m_inUse.end(), index) != m_inUse.end();
    // Only a warning: the node takes the row in place of the one it has.
    showItem(kInUse, m_bInUse);
}

void OrvueNewNtpDlg::onOK() {
    const auto address = tesk::ParseIpText(itemText(kAddress));
    // Shows the message and moves to the faulty field. The base onOK is not reached on this path,
    // so the dialog stays open.
    const auto refuse = [this](const std::string& text, int id) {
        fw::interaction().message(text, fw::kOk | fw::kIconExclamation, 0, this);
        gotoItem(id);
    };
    if (!address) return refuse(CfgCtrlAddressMessage(control<QWidget>(kAddress)), kAddress);
    // Empty or non-numeric text gives 0 and is refused by the range test.
    const long index = std::strtol(itemText(kIndex).c_str(), nullptr, 10);
    if (index < 1 || index > 65535) return refuse("Enter an integer between 1 and 65535.", kIndex);
    // The results are written only after both checks have passed, so a refused OK leaves the
    // caller's address, status and preference as they were.
    m_address = tesk::FormatIpText(*address);
    m_index = std::to_string(index);
    m_status = tesk::ChosenRowStatus(control<QComboBox>(kStatus), kNtpStatuses, m_status);
    // With no entry selected the index is -1, which is raised to 0, not preferred.
    m_preferred = std::to_string(std::max(0, control<QComboBox>(kPreferred)->currentIndex()));
    fw::Dialog::onOK();
}
