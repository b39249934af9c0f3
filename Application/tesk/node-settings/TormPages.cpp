/*
 * Builds three settings pages (Ethernet, SIO and operation mode) and binds their controls to the
 * configuration items of one unit. Each constructor settles that unit first: online it moves to
 * the active one of a protected pair, while offline it stays and onOK copies edited values to the
 * partner instead. Class of service ties the pages together: the Ethernet or operation mode page,
 * whichever is activated first, puts its state in the sheet, and both lock controls by it. The
 * operation mode page also reads the capacity chosen on the SIO page to work out the share of each
 * Ethernet port.
 */
#include "node-settings/TormPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdio>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/equipment/Composition.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

using tesk::cfgPageEnvironment;
using tesk::Ne;

namespace {
constexpr unsigned kTormIsA = 10;
constexpr unsigned kTvIsA = 7;
constexpr unsigned kSioCapacityHelp = 61469;

// A null node, a failed mode query or a mode other than 2 gives false, so callers may pass Ne()
// unchecked and use the pointer freely once this returns true.
bool ProtectedPair(CQelNe* ne) {
    unsigned mode = 0;
    if (!ne || ne->QueryOperatingMode(mode) < 0 || mode != 2) return false;
    return CNodeComposition(ne).m_nIndoorUnits >= 2;
}

// Decides between two ways of treating a pair: ActiveUnit redirects the page only when this is
// false, and CopyToPartnerTorm writes only when it is true.
bool Offline() {
    return cfgPageEnvironment().ConnectionState() == 1;
}

// The page is the Qt parent, so the box is deleted with it. The id is the handle by which the page
// later binds, finds, enables and stores the control.
QComboBox* Combo(fw::PropertyPage* page, int id) {
    auto* c = new QComboBox(page);
    page->addControl(id, c);
    return c;
}

QCheckBox* Check(fw::PropertyPage* page, int id, const char* text) {
    auto* c = new QCheckBox(QString::fromUtf8(text), page);
    page->addControl(id, c);
    return c;
}

QLineEdit* ReadOnlyEdit(fw::PropertyPage* page, int id) {
    auto* e = new QLineEdit(page);
    e->setReadOnly(true);
    page->addControl(id, e);
    return e;
}

}  // namespace

namespace tesk {

// Changes unit only when the other unit of the pair is the active one and is of the Torm type; in
// every other case the caller's number stays as it was.
void GetActiveTormUnit(unsigned& unit) {
    CQelNe* ne = Ne();
    if (!ProtectedPair(ne)) return;
    CQelFe* fe = ne->FindFe(unit);
    BYTE active = 0x10;
    // A failed query counts as 0x10 active. A unit in slot 0x12 then stays, and one in slot 0x22
    // gives way to the unit in 0x12.
    if (ne->QueryActiveIUSlotByte(active) < 0) active = 0x10;
    BYTE look = 0;
    // The high digit of the slot is matched with the active byte: with active 0x20, slot 0x12 is
    // not the active one, so the search goes to 0x22, while slot 0x22 returns at once.
    switch (QelSlotByte(fe)) {
        case 0x12:
            if (active == 0x10) return;
            look = 0x22;
            break;
        case 0x22:
            if (active == 0x20) return;
            look = 0x12;
            break;
        default:
            return;
    }
    CQelFe* other = ne->FindFe(look);
    if (other && static_cast<unsigned>(other->IsA()) == kTormIsA) unit = other->GetFeNumber();
}

// Gives the Torm unit in the opposite slot of a protected pair, whichever of the two is active.
// Null means there is nothing to copy to: no pair, a unit of another type or slot, or a partner
// slot that is empty or holds another type.
CQelFe* FindPartnerTorm(unsigned unit) {
    CQelNe* ne = Ne();
    if (!ProtectedPair(ne)) return nullptr;
    CQelFe* fe = ne->FindFe(unit);
    if (!fe || static_cast<unsigned>(fe->IsA()) != kTormIsA) return nullptr;
    const BYTE slot = QelSlotByte(fe);
    if (slot != 0x12 && slot != 0x22) return nullptr;
    // Without the cast the conditional would have type int, not the BYTE that marks a slot; the
    // call above passes an unsigned unit number.
    CQelFe* partner = ne->FindFe(static_cast<BYTE>(slot == 0x12 ? 0x22 : 0x12));
    return partner && static_cast<unsigned>(partner->IsA()) == kTormIsA ? partner : nullptr;
}

// Each pair is an item id and its sb. The values come from the items and not from the controls, so
// every onOK calls Store before this; otherwise the user's last edits would be missing from the
// comparison and the modified check.
void CopyToPartnerTorm(unsigned unit, std::initializer_list<std::pair<unsigned, int>> items) {
    if (!Offline()) return;
    CQelNe* ne = Ne();
    CQelFe* partner = FindPartnerTorm(unit);
    if (!ne || !partner) return;
    for (const auto& [id, sb] : items) {
        CCfgObject* own = ne->SeekCfgObject(unit, id, static_cast<unsigned>(sb), static_cast<unsigned>(-1));
        CCfgObject* theirs = ne->SeekCfgObject(partner->GetFeNumber(), id, static_cast<unsigned>(sb),
                                               static_cast<unsigned>(-1));
        // A value the file does not hold is none to copy; one the user did not edit is no change.
        if (!own || !theirs || own->HoldsNoNodeValue() || !own->IsModified()) continue;
        auto* ownList = dynamic_cast<CCfgList*>(own);
        auto* theirList = dynamic_cast<CCfgList*>(theirs);
        if (ownList && theirList) {
            // Lists hand over their attribute directly; the text comparison below is for the other
            // item types.
            theirList->SetFenkAttr(ownList->GetFenkAttr());
            continue;
        }
        std::string mine, before;
        own->GetValueAsString(mine);
        theirs->GetValueAsString(before);
        // A partner value the file lacks takes the copy also when its starting value is the same.
        if (mine != before || theirs->HoldsNoNodeValue()) {
            // The edit object lives until the end of this block, so it spans both the set and the
            // modified mark. A text the partner's item refuses leaves that item unmarked.
            const CfgItemEdit edit(theirs);
            if (theirs->SetValueFromString(mine)) theirs->SetAsModified();
        }
    }
}

// Index 0 shares the default with any index outside the table, so a caller must sort out "no
// selection" first, or -1 would pass for 4 Mbit. CheckCapacity does so.
int TarvexCapacityMbit(int index) {
    switch (index) {
        case 1:
            return 8;
        case 2:
            return 16;
        case 3:
            return 32;
        default:
            return 4;
    }
}

// Port 1 gets p/256 of the shared capacity and port 2 the rest, so the two add up to sharedMbit *
// 1024. With p = 64 and 8 Mbit, first is 2, which gives 2048 and 6144 kbit/s.
void SharedCapacityKbit(int p, int sharedMbit, float& eth1, float& eth2) {
    const float c = static_cast<float>(sharedMbit);
    const float first = static_cast<float>(p) * c / 256.0f;
    eth1 = first * 1024.0f;
    eth2 = (c - first) * 1024.0f;
}

// Both the parent and the unit itself must have their feature. A missing node, unit or parent
// gives false, and the pages then never attach their class of service item.
bool TormCosSupported(unsigned unit) {
    CQelNe* ne = Ne();
    CQelFe* fe = ne ? ne->FindFe(unit) : nullptr;
    CQelFe* parent = fe ? fe->GetParentFe() : nullptr;
    return parent && HasFeature(89, parent->GetFeNumber()) && HasFeature(90, unit);
}

// Only the selected state of the checked entry matters; the other outputs are there because the
// call demands them. If the list cannot be read, class of service counts as off.
bool CosOn(CCfgCtrlCheck& cos) {
    CCfgList* list = nullptr;
    int checked = 0, unchecked = 0;
    bool checkedSelected = false, uncheckedSelected = false;
    return cos.GetCfgListItems(list, checked, unchecked, checkedSelected, uncheckedSelected) && checkedSelected;
}
}  // namespace tesk

namespace {
// Runs in the constructors' initializer lists, so m_nUnit is settled before any item is bound and
// all bindings of a page go to the same unit.
unsigned ActiveUnit(unsigned unit) {
    if (!Offline()) tesk::GetActiveTormUnit(unit);
    return unit;
}

}  // namespace

// ---- Ethernet

TormEthernetSettings::TormEthernetSettings(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(477, sheetRunner, sheetActor), m_nUnit(ActiveUnit(unit)) {
    setTitle("Ethernet");
    auto* layout = new QHBoxLayout(this);
    const struct {
        const char* title;
        int mode, inUse, llf, flow, current;
        const char *modeText, *inUseText, *llfText, *flowText;
    } ports[] = {
        {"Port 1", 480, 298, 300, 483, 439, "&Mode:", "&Interface in use", "&Link Loss Forwarding (LLF) enabled",
         "&Flow control enabled"},
        {"Port 2", 481, 299, 301, 482, 440, "M&ode:", "I&nterface in use", "Lin&k Loss Forwarding (LLF) enabled",
         "Flo&w control enabled"},
    };
    for (const auto& p : ports) {
        auto* box = new QGroupBox(QString::fromLatin1(p.title), this);
        auto* form = new QFormLayout(box);
        form->addRow(QString::fromUtf8(p.modeText), Combo(this, p.mode));
        form->addRow(ReadOnlyEdit(this, p.current));
        form->addRow(Check(this, p.inUse, p.inUseText));
        form->addRow(Check(this, p.llf, p.llfText));
        form->addRow(Check(this, p.flow, p.flowText));
        layout->addWidget(box);
    }
    // sb is the port number. The flow control ids run against the others: 483 belongs to port 1
    // and 482 to port 2, as in the table above.
    for (int sb : {1, 2}) {
        Bind<CCfgCtrlCombo>(sb == 1 ? 480 : 481, m_nUnit, 1554, sb);
        Bind<CCfgCtrlCheck>(sb == 1 ? 298 : 299, m_nUnit, 1561, sb);
        Bind<CCfgCtrlCheck>(sb == 1 ? 300 : 301, m_nUnit, 1568, sb);
        Bind<CCfgCtrlCheck>(sb == 1 ? 483 : 482, m_nUnit, 1556, sb);
    }
    Bind<CCfgCtrlEdit>(439, m_nUnit, 1570, 1);
    Bind<CCfgCtrlEdit>(440, m_nUnit, 1570, 2);
    m_bCosSupported = tesk::TormCosSupported(m_nUnit);
    if (m_bCosSupported) {
        // No control on this page shows the item; it is attached so that onSetActive can read its
        // state through CosOn.
        m_cos.AttachObject(cfgPageEnvironment().Model(), m_nUnit, tesk::kCosItem, static_cast<unsigned>(-1),
                           static_cast<unsigned>(-1));
        RegisterItem(m_cos.GetCfgObject(), m_nUnit);
    }
}

bool TormEthernetSettings::onSetActive() {
    if (!CBinderPage::onSetActive()) return false;
    if (m_bCosSupported) {
        m_bCosOn = tesk::CosOn(m_cos);
        // Only the first page to get here sets the sheet's value. Later activations leave it alone
        // and read it back below, so a state set by another page also counts here.
        if (m_pSheet && !m_pSheet->IsSharedKnown()) {
            m_pSheet->SetSharedValue(m_bCosOn ? 1 : 0);
            m_pSheet->SetSharedKnown(true);
        }
        m_bCosOnInSheet = m_pSheet && m_pSheet->GetSharedValue() != 0;
    }
    // Either source is enough to lock flow control and link loss forwarding: an item that is off
    // with a sheet value of 1 still disables them. Mode and interface in use are not touched.
    const bool free = !m_bCosOn && !m_bCosOnInSheet;
    for (int id : {483, 482, 300, 301}) enableItem(id, free);
    return true;
}

void TormEthernetSettings::onOK() {
    Store({480, 481, 298, 299, 300, 301, 483, 482});
    tesk::CopyToPartnerTorm(m_nUnit, {{1554, 1}, {1554, 2}, {1561, 1}, {1561, 2}, {1568, 1}, {1568, 2},
                                      {1556, 1}, {1556, 2}});
    CBinderPage::onOK();
}

// ---- SIO

TormSioSettings::TormSioSettings(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CBinderPage(476, sheetRunner, sheetActor), m_nUnit(ActiveUnit(unit)) {
    setTitle("SIO");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    const struct {
        const char* title;
        int capacity, buffer;
        const char *capacityText, *bufferText;
    } sios[] = {{"SIO 1", 331, 332, "&Capacity:", "&Buffer size:"}, {"SIO 2", 333, 334, "C&apacity:", "Buffer &size:"}};
    for (const auto& s : sios) {
        auto* box = new QGroupBox(QString::fromLatin1(s.title), this);
        auto* form = new QFormLayout(box);
        form->addRow(QString::fromUtf8(s.capacityText), Combo(this, s.capacity));
        form->addRow(QString::fromUtf8(s.bufferText), Combo(this, s.buffer));
        row->addWidget(box);
    }
    layout->addLayout(row);
    // The Tarvex capacities the SIO capacities are checked against; the user does not see them.
    for (int id : {335, 336}) Combo(this, id)->setVisible(false);
    auto* warning = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("SIO capacity settings cannot be modified while editing 2M "
                                           "Cross-connections settings. Close 2M Cross-connections window "
                                           "before editing SIO capacity."),
                            this);
    text->setWordWrap(true);
    addControl(501, icon);
    addControl(502, text);
    icon->setVisible(false);
    text->setVisible(false);
    warning->addWidget(icon);
    warning->addWidget(text, 1);
    layout->addLayout(warning);
    layout->addStretch();

    Bind<CCfgCtrlCombo>(332, m_nUnit, 1558, 4);
    Bind<CCfgCtrlCombo>(334, m_nUnit, 1558, 5);
    CQelNe* ne = Ne();
    CQelFe* fe = ne ? ne->FindFe(m_nUnit) : nullptr;
    CQelFe* carrier = fe ? fe->GetParentFe() : nullptr;
    if (carrier) Bind<CCfgCtrlCombo>(335, carrier->GetFeNumber(), 1230, 1);
    // As a rule both SIOs are checked against the parent unit, under sb 1 and 2. In operating mode
    // 1 the second is checked against the unit in SLOT3A under sb 3, and if that slot holds no
    // unit of the expected type there is no second binding.
    CQelFe* second = carrier;
    int secondSb = 2;
    if (tesk::OperatingMode() == 1) {
        CQelFe* tv = ne ? ne->FindFeFromSlotName("SLOT3A") : nullptr;
        second = tv && static_cast<unsigned>(tv->IsA()) == kTvIsA ? tv : nullptr;
        secondSb = 3;
    }
    m_bSecondTarvex = second && Bind<CCfgCtrlCombo>(336, second->GetFeNumber(), 1230, secondSb);
    m_bCrossConnectionWindow = cfgPageEnvironment().IsCrossConnectionWindowOpen();
    m_bCosSupported = tesk::TormCosSupported(m_nUnit);
    if (m_bCosSupported) {
        m_cos.AttachObject(cfgPageEnvironment().Model(), m_nUnit, tesk::kCosItem, static_cast<unsigned>(-1),
                           static_cast<unsigned>(-1));
        RegisterItem(m_cos.GetCfgObject(), m_nUnit);
    }
    Bind<CCfgCtrlCombo>(333, m_nUnit, 1557, 5);
    Bind<CCfgCtrlCombo>(331, m_nUnit, 1557, 4);
    // The activated signal comes only from a choice by the user. Filling the box from the item, or
    // the reset to entry 0 in CheckCapacity, therefore does not start another check.
    if (auto* c = control<QComboBox>(331))
        c->connect(c, QOverload<int>::of(&QComboBox::activated), this, [this] { OnSio1CapacityChanged(); });
    if (auto* c = control<QComboBox>(333))
        c->connect(c, QOverload<int>::of(&QComboBox::activated), this, [this] { OnSio2CapacityChanged(); });
}

// Only ever disables: with class of service off or not supported, the buffer boxes keep the state
// they already have.
void TormSioSettings::DisableBuffersWhenCos() {
    if (m_bCosSupported && tesk::CosOn(m_cos))
        for (int id : {332, 334}) enableItem(id, false);
}

bool TormSioSettings::onInitDialog() {
    CBinderPage::onInitDialog();
    DisableBuffersWhenCos();
    // The flag was taken in the constructor, so opening or closing the other window later does not
    // change this page. onOK tests the same flag and leaves the locked capacities unstored.
    if (m_bCrossConnectionWindow) {
        for (int id : {331, 333}) enableItem(id, false);
        for (int id : {501, 502}) showItem(id, true);
    }
    return true;
}

bool TormSioSettings::onSetActive() {
    if (!CBinderPage::onSetActive()) return false;
    // The first test ran on the model's value before the page's read; the read may have changed it.
    DisableBuffersWhenCos();
    return true;
}

// Compares one SIO capacity with its Tarvex capacity and puts the choice back to entry 0 when it
// is too large. Entry 0 stands for 0 Mbit and so passes against any capacity.
void TormSioSettings::CheckCapacity(int capacityCombo, int tarvexCombo) {
    auto* capacity = control<QComboBox>(capacityCombo);
    auto* tarvex = control<QComboBox>(tarvexCombo);
    if (!capacity) return;
    // A Tarvex capacity the node did not give (or one outside the list) is nothing to judge by: the
    // choice stands and the node decides.
    const int tarvexIndex = tarvex ? tarvex->currentIndex() : -1;
    if (tarvexIndex < 0 || tarvexIndex > 3) return;
    // Entries go in steps of 2 Mbit. Against Tarvex index 1 (8 Mbit), entry 4 gives 8 and passes,
    // while entry 5 gives 10 and is turned down. No selection gives -2 and passes.
    const int sio = 2 * capacity->currentIndex();
    const int bus = tesk::TarvexCapacityMbit(tarvexIndex);
    if (sio <= bus) return;
    fw::interaction().message(tesk::NsString(tesk::IDS_NS_SIO_CAPACITY), fw::kOk | fw::kIconExclamation,
                              kSioCapacityHelp, this);
    // The reset goes through the binder when there is one, and straight to the box only for a
    // control without a combo binder.
    if (auto* binder = dynamic_cast<CCfgCtrlCombo*>(Binder(capacityCombo)))
        binder->SetCurSel(0);
    else
        capacity->setCurrentIndex(0);
}

void TormSioSettings::OnSio1CapacityChanged() {
    CheckCapacity(331, 335);
}

void TormSioSettings::OnSio2CapacityChanged() {
    // Without a second binding box 336 has no capacity to compare with, so the choice is accepted
    // as it is.
    if (m_bSecondTarvex) CheckCapacity(333, 336);
}

void TormSioSettings::onOK() {
    if (!m_bCrossConnectionWindow) Store({331, 333});
    Store({332, 334});
    // The capacities are listed even when they were not stored above; the copy skips items that
    // are not modified.
    tesk::CopyToPartnerTorm(m_nUnit, {{1557, 4}, {1557, 5}, {1558, 4}, {1558, 5}});
    CBinderPage::onOK();
}

// ---- switch

TormSwitchSettings::TormSwitchSettings(unsigned unit, TormSioSettings* sioPage, CPrgs* sheetRunner,
                                       CPrgsCfgActor* sheetActor)
    : CBinderPage(478, sheetRunner, sheetActor),
      m_pSlider(new QSlider(Qt::Horizontal, this)),
      m_nUnit(ActiveUnit(unit)),
      m_pSioPage(sioPage) {
    setTitle("Operation Mode");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("&Mode:"), Combo(this, 485));
    layout->addLayout(top);
    // Never shown: exchange loads the class of service state into this box, and onSetActive passes
    // it on to the sheet.
    Check(this, 298, "Enable Class of Service")->setVisible(false);
    // Hidden copies of the two SIO capacities, bound to the same items as boxes 331 and 333 of the
    // SIO page. OnSharingSioChanged falls back on them while that page has not been created.
    for (int id : {486, 487}) Combo(this, id)->setVisible(false);
    auto* shared = new QGroupBox(QStringLiteral("Shared mode settings"), this);
    auto* grid = new QGridLayout(shared);
    // A label shows its mnemonic only with a buddy; without one the "&" would show.
    auto* sioLabel = new QLabel(QStringLiteral("&Sharing SIO:"), shared);
    QComboBox* sio = Combo(this, 484);
    sioLabel->setBuddy(sio);
    grid->addWidget(sioLabel, 0, 0);
    grid->addWidget(sio, 0, 1, 1, 2);
    auto* sharingLabel = new QLabel(QStringLiteral("&Capacity sharing:"), shared);
    sharingLabel->setBuddy(m_pSlider);
    grid->addWidget(sharingLabel, 1, 0);
    grid->addWidget(m_pSlider, 1, 1);
    auto* position = new QLineEdit(shared);
    position->setMaximumWidth(60);
    addControl(441, position);
    auto* of = new QHBoxLayout;
    of->addWidget(position);
    of->addWidget(new QLabel(QStringLiteral("/ 256"), shared));
    grid->addLayout(of, 1, 2);
    addControl(209, m_pSlider);
    for (int i = 0; i < 2; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("Ethernet %1\ncapacity:").arg(i + 1), shared), 2 + i, 0);
        QLineEdit* share = ReadOnlyEdit(this, i == 0 ? 439 : 440);
        // Blank while the sharing is not known.
        share->setPlaceholderText(QString::fromLatin1(kCfgCtrlNotReadText));
        grid->addWidget(share, 2 + i, 1);
        grid->addWidget(new QLabel(QStringLiteral("kbit/s"), shared), 2 + i, 2);
    }
    layout->addWidget(shared);
    layout->addStretch();

    Bind<CCfgCtrlCombo>(485, m_nUnit, 1555, 3);
    Bind<CCfgCtrlCombo>(484, m_nUnit, 1562, 3);
    Bind<CCfgCtrlInt>(441, m_nUnit, 1563, 3);
    Bind<CCfgCtrlCombo>(486, m_nUnit, 1557, 4);
    Bind<CCfgCtrlCombo>(487, m_nUnit, 1557, 5);
    m_bCosSupported = tesk::TormCosSupported(m_nUnit);
    if (m_bCosSupported) {
        m_cos.AttachObject(cfgPageEnvironment().Model(), m_nUnit, tesk::kCosItem, static_cast<unsigned>(-1),
                           static_cast<unsigned>(-1));
        RegisterItem(m_cos.GetCfgObject(), m_nUnit);
    }
    // Unlike activated, currentIndexChanged also fires when code changes the selection, so the
    // shares and the enabled state follow values loaded from the items too.
    if (auto* c = control<QComboBox>(484))
        c->connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { OnSharingSioChanged(); });
    if (auto* c = control<QComboBox>(485))
        c->connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { OnSwitchModeChanged(); });
    // A move by the user makes the sharing known, even if the node gave none. Moves made by the
    // page itself are marked with m_bSettingSlider and must not count as such a choice.
    m_pSlider->connect(m_pSlider, &QSlider::valueChanged, this, [this] {
        if (!m_bSettingSlider) m_bSharingKnown = true;
        UpdateCapacityDisplay();
    });
}

void TormSwitchSettings::exchange(fw::DataExchange& dx) {
    CBinderPage::exchange(dx);
    // Load only: the hidden box mirrors the item and is never written back to it.
    if (!dx.saving() && m_bCosSupported && m_cos.GetCfgObject()) m_cos.DoDataExchange(&dx, 298, nullptr);
}

bool TormSwitchSettings::onInitDialog() {
    CBinderPage::onInitDialog();
    auto* sharing = dynamic_cast<CCfgInt*>(BoundItem(441));
    // A new slider stands at 0, so a range starting at 1 moves it and fires valueChanged. Without
    // the guard that would mark the sharing as known and write a 1 into box 441 that nobody chose.
    m_bSettingSlider = true;
    m_pSlider->setRange(sharing ? static_cast<int>(sharing->GetMin()) : 1,
                        sharing ? static_cast<int>(sharing->GetMax()) : 255);
    m_bSettingSlider = false;
    return true;
}

// Works from the slider, the known flag and m_nSharedCapacity, so whoever changes one of them
// calls this afterwards. Box 441 gets the slider's position here, which is how a slider move
// reaches the value that onOK stores.
void TormSwitchSettings::UpdateCapacityDisplay() {
    // A sharing the node did not give: its box shows it not read, and no share is worked out.
    if (!m_bSharingKnown) {
        setItemText(439, "");
        setItemText(440, "");
        return;
    }
    const int p = m_pSlider->value();
    setItemText(441, std::to_string(p));
    if (m_nSharedCapacity < 0) {
        // No SIO capacity chosen: no share to show.
        setItemText(439, "");
        setItemText(440, "");
        return;
    }
    float eth1 = 0, eth2 = 0;
    // For example, position 100 with 6 Mbit shows 2400 and 3744, together 6144 kbit/s. A capacity
    // of 0 is a valid choice and shows 0 for both ports.
    tesk::SharedCapacityKbit(p, m_nSharedCapacity, eth1, eth2);
    char text[32];
    std::snprintf(text, sizeof text, "%0.0f", static_cast<double>(eth1));
    setItemText(439, text);
    std::snprintf(text, sizeof text, "%0.0f", static_cast<double>(eth2));
    setItemText(440, text);
}

// Entry 1 means the second SIO; any other state, no selection included, is taken as the first.
void TormSwitchSettings::OnSharingSioChanged() {
    auto* sharing = control<QComboBox>(484);
    const bool second = sharing && sharing->currentIndex() == 1;
    QComboBox* capacity = nullptr;
    // The SIO page's own box comes first because it may hold a choice that has not been stored
    // yet, which the hidden copies would not show.
    if (m_pSioPage && m_pSioPage->isCreated()) capacity = m_pSioPage->control<QComboBox>(second ? 333 : 331);
    if (!capacity) capacity = control<QComboBox>(second ? 487 : 486);
    const int index = capacity ? capacity->currentIndex() : -1;
    // -1 keeps "nothing chosen" apart from entry 0, which is a real capacity of 0 Mbit.
    m_nSharedCapacity = index < 0 ? -1 : 2 * index;
    UpdateCapacityDisplay();
}

// Sharing can be set only in the mode at entry 2. It also depends on m_bEditable, so onSetActive
// has to work that out before calling this.
void TormSwitchSettings::OnSwitchModeChanged() {
    auto* mode = control<QComboBox>(485);
    const bool shared = mode && mode->currentIndex() == 2 && m_bEditable;
    enableItem(484, shared);
    enableItem(209, shared);
}

bool TormSwitchSettings::onSetActive() {
    if (!CBinderPage::onSetActive()) return false;
    if (auto p = itemInt(441)) {
        // The guard keeps this move from counting as the user's; the flag is set by hand
        // afterwards because the item did supply a value.
        m_bSettingSlider = true;
        m_pSlider->setValue(static_cast<int>(*p));
        m_bSettingSlider = false;
        m_bSharingKnown = true;
    } else {
        // A later read that did not get it: the slider no longer stands for the node's.
        m_bSharingKnown = false;
    }
    if (m_bCosSupported) {
        // If this page is activated before the Ethernet page, the hidden box supplies the sheet's
        // first value; otherwise the value already there stands.
        if (m_pSheet && !m_pSheet->IsSharedKnown()) {
            m_pSheet->TakeCheckState(control<QAbstractButton>(298));
            m_pSheet->SetSharedKnown(true);
        }
        m_bCosOnInSheet = m_pSheet && m_pSheet->GetSharedValue() != 0;
        m_bCosOn = tesk::CosOn(m_cos);
    }
    m_bEditable = !m_bCosOn && !m_bCosOnInSheet;
    enableItem(485, m_bEditable);
    // Called outright, since setValue sends no signal when the position is unchanged and the
    // capacity on the SIO page may have changed since the last visit. This also blanks the shares
    // after a failed read.
    OnSharingSioChanged();
    OnSwitchModeChanged();
    return true;
}

void TormSwitchSettings::onOK() {
    // Box 441 stands in for the slider, which has no binding of its own.
    Store({485, 484, 441});
    tesk::CopyToPartnerTorm(m_nUnit, {{1555, 3}, {1562, 3}, {1563, 3}});
    CBinderPage::onOK();
}
