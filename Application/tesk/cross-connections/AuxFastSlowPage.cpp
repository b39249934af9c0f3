/*
 * Builds the settings page of one AUX channel and binds its four controls to configuration items
 * of a single unit. With connection state 1 the page edits the unit it was given and, on OK,
 * copies the stored values to the unit in the partner slot. In other states it copies nothing, but
 * picks the active side's unit before binding. Both paths rest on the same slot pairing and the
 * same protected pair test. The mode combo decides whether the UART controls are enabled.
 */
#include "cross-connections/AuxFastSlowPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "CfgItems/CfgList.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "cross-connections/AuxPagesCommon.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/equipment/Composition.h"
#include "ui/CfgCtrlChoice.h"

namespace {
constexpr int kUse = 298, kMode = 321, kProtocol = 322, kBaud = 323;
// Same order as the control ids above. The numbers do not ascend (protocol is 1474, baud 1473), so
// keep the two lists in step.
constexpr unsigned kItems[4] = {1489, 1472, 1474, 1473};
constexpr int kAuxType = 9;

bool ProtectedPair() {
    CQelNe* ne = tesk::aux::Ne();
    unsigned mode = 0;
    return ne && ne->QueryOperatingMode(mode) >= 0 && mode == 2 && CNodeComposition().m_nIndoorUnits > 1;
}

// Slot 0, which PartnerSlot returns for a slot outside the pairing, gives null, and so does a unit
// of another type.
CQelFe* AuxUnitAtSlot(std::uint8_t slot) {
    CQelNe* ne = tesk::aux::Ne();
    CQelFe* fe = ne && slot ? ne->FindFe(static_cast<BYTE>(slot)) : nullptr;
    return fe && fe->IsA() == kAuxType ? fe : nullptr;
}
}  // namespace

// The two sides lie 16 apart: 18 gives 34 and 34 gives 18, while 20 gives 0.
std::uint8_t CAUXSPageFastSlow::PartnerSlot(std::uint8_t slot) {
    if (slot >= 17 && slot <= 19) return static_cast<std::uint8_t>(slot + 16);
    if (slot >= 33 && slot <= 35) return static_cast<std::uint8_t>(slot - 16);
    return 0;
}

// Each lookup that fails falls back to the given unit. Example: slot 34 is on side 0x20; with side
// 0x10 active, the AUX unit in slot 18 is looked up and its number returned.
unsigned CAUXSPageFastSlow::SelectActiveSideUnit(unsigned unit) {
    CQelNe* ne = tesk::aux::Ne();
    if (!ne || !ProtectedPair()) return unit;
    CQelFe* fe = ne->FindFe(unit);
    BYTE slot = 0, active = 0x10;
    if (!fe || fe->GetFeSlotByte(slot) < 0 || !PartnerSlot(slot)) return unit;
    if (ne->QueryActiveIUSlotByte(active) < 0) active = 0x10;
    const BYTE side = slot <= 19 ? 0x10 : 0x20;
    if (side == active) return unit;
    CQelFe* partner = AuxUnitAtSlot(PartnerSlot(slot));
    return partner ? partner->GetFeNumber() : unit;
}

CAUXSPageFastSlow::CAUXSPageFastSlow(int fast, unsigned unit, const std::string&, CPrgs* sheetRunner,
                                     CPrgsCfgActor* sheetActor)
    : CBinderPage(106, sheetRunner, sheetActor), m_unit(unit), m_fast(fast != 0) {
    SetPageTitle(m_fast ? "Fast channel" : "Slow channel");
    // Has to be settled before the Bind calls below, which take m_unit.
    if (tesk::cfgPageEnvironment().ConnectionState() != 1) m_unit = SelectActiveSideUnit(unit);

    auto* layout = new QVBoxLayout(this);
    auto* use = new QCheckBox(QStringLiteral("In &use"), this);
    addControl(kUse, use);
    layout->addWidget(use);
    auto* form = new QFormLayout;
    auto* mode = new QComboBox(this);
    addControl(kMode, mode);
    form->addRow(QStringLiteral("Interface &mode:"), mode);
    layout->addLayout(form);
    auto* group = new QGroupBox(QStringLiteral("Additional UART mode settings"), this);
    auto* uart = new QFormLayout(group);
    auto* protocol = new QComboBox(group);
    auto* baud = new QComboBox(group);
    protocol->setMinimumWidth(180);
    baud->setMinimumWidth(180);
    addControl(kProtocol, protocol);
    addControl(kBaud, baud);
    uart->addRow(QStringLiteral("&Protocol:"), protocol);
    uart->addRow(QStringLiteral("Interface &baud rate:"), baud);
    layout->addWidget(group);
    layout->addStretch();
    // Connected before the binds, so that an index change made while the combo is filled updates
    // the UART controls too.
    mode->connect(mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdateUartControls(); });

    Bind<CCfgCtrlCheck>(kUse, m_unit, kItems[0], static_cast<int>(Sb()));
    Bind<CCfgCtrlCombo>(kMode, m_unit, kItems[1], static_cast<int>(Sb()));
    Bind<CCfgCtrlCombo>(kProtocol, m_unit, kItems[2], static_cast<int>(Sb()));
    Bind<CCfgCtrlCombo>(kBaud, m_unit, kItems[3], static_cast<int>(Sb()));
}

void CAUXSPageFastSlow::UpdateUartControls() {
    auto* mode = control<QComboBox>(kMode);
    // The UART entry sits at index 1 on the fast channel and at index 2 on the slow one.
    const bool uart = mode && mode->currentIndex() == (m_fast ? 1 : 2);
    enableItem(kProtocol, uart);
    enableItem(kBaud, uart);
}

bool CAUXSPageFastSlow::onSetActive() {
    const bool ok = CBinderPage::onSetActive();
    UpdateUartControls();
    return ok;
}

// Works from item to item, not from the controls, and on this page's channel alone, since Sb()
// selects the same sub-number on both units. An item missing on either unit is skipped.
void CAUXSPageFastSlow::CopyToPartner() {
    CQelNe* ne = tesk::aux::Ne();
    CQelFe* fe = ne ? ne->FindFe(m_unit) : nullptr;
    BYTE slot = 0;
    if (!fe || !ProtectedPair() || fe->GetFeSlotByte(slot) < 0) return;
    CQelFe* partner = AuxUnitAtSlot(PartnerSlot(slot));
    if (!partner) return;
    for (unsigned id : kItems) {
        auto* from = dynamic_cast<CCfgList*>(fe->SeekCfgObject(id, Sb(), static_cast<unsigned>(-1)));
        auto* to = dynamic_cast<CCfgList*>(partner->SeekCfgObject(id, Sb(), static_cast<unsigned>(-1)));
        // A value the node never gave is no value: the partner keeps its own.
        if (from && to && !CfgItemNotRead(from)) to->SetFenkAttr(from->GetFenkAttr());
    }
}

void CAUXSPageFastSlow::onOK() {
    // Store comes first because CopyToPartner reads the items.
    Store({kUse, kMode, kProtocol, kBaud});
    if (tesk::cfgPageEnvironment().ConnectionState() == 1) CopyToPartner();
    CBinderPage::onOK();
}
