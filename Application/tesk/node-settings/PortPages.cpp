/*
 * Builds and stores the settings page for either management port, with a PortSpec supplying the
 * item numbers, controls and bits that differ. The constructor binds the controls and sets up one
 * confirmation command behind each of the three settings. On applying, onApply checks the two
 * address fields, and onOK stores the controls, sets the property bits and marks the confirmations
 * needed before the base class finishes. Baud rate, group address and address keep the same
 * positions 0, 1 and 2 in the arrays used throughout.
 */
#include "node-settings/PortPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cctype>
#include <memory>
#include <new>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NeSheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/UnitSheets.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/CfgCtrlEdit.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;

namespace tesk::ports {

// The values are positional and must follow the field order of PortSpec. The mask 0x2100 is the
// baud bit 0x2000 plus the group bit 0x100; the address bit 0x20000 is not in it, so BitsAfterOk
// leaves that one standing.
const PortSpec kFenkPort{164,  "Fenk Port", 1017, 1019,   1018,   1021,   166,    181,
                         180,  168,         20251, 0x2000, 0x100, 0x20000, 0x2100,
                         "&Confirmation required when any Fenk Port setting is changed"};
// Here too the mask joins the baud and group bits, 0x1000 and 0x80. Controls 180 and 181 are group
// and address here, the reverse of kFenkPort.
const PortSpec kLmpPort{165,  "Local Management Port (LMP)", 1022, 1024,  1023,   1026,   110,    180,
                        181,  111,                            20250, 0x1000, 0x80,   0x10000, 0x1080,
                        "&Confirmation required when any LMP setting is changed"};

std::uint32_t BitsAfterOk(std::uint32_t bits, std::uint32_t changeBit, std::uint32_t cleared, bool modified,
                          bool confirmation) {
    // Clearing comes before adding, so the bit of a fresh change survives. Bits 0x2100 with change
    // bit 0x100 and mask 0x2100 become 0x100 when modified without confirmation, and 0 when not
    // modified. With confirmation, earlier bits stay.
    if (!confirmation) bits &= ~cleared;
    return modified ? bits | changeBit : bits;
}

// Reading stops at the first character that is not a digit: "4050x" gives 4050, while "-5", " 12"
// and an empty text give 0.
long LeadingNumber(const std::string& text) {
    long n = 0;
    for (char c : text) {
        // The cast keeps bytes above 127, as in UTF-8 text, from reaching isdigit as negative
        // values, for which it is undefined.
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        n = n * 10 + (c - '0');
        if (n > 1000000000L) break;
    }
    return n;
}

bool OpenPortSettingsSheet(long code, QWidget* parent) {
    // The page's read and OK's send wait on the node: Cancel ends them.
    tesk::SheetRoad road;
    std::unique_ptr<CNESPortPage> page;
    if (code == 0x02100403)
        page = std::make_unique<CNESPage6>(0u, &road.runner, &road.actor);
    else
        page = std::make_unique<CNESPage7>(0u, &road.runner, &road.actor);
    CCfgPropertySheet sheet(parent);
    sheet.setApplyButton(false);
    sheet.setTitle(tesk::UnitSheetTitle(0, ""));
    sheet.addPage(page.get());
    const bool ok = sheet.doModal() == fw::IdOk;
    // The page belongs to the unique_ptr here, not to the sheet, so it is taken out before both
    // are destroyed.
    sheet.removePage(page.get());
    if (ok) road.actor.SaveAll();
    return ok;
}

}  // namespace tesk::ports

// The page keeps a reference to the spec, not a copy, so the spec must outlive it, as the two
// constants of this file do.
CNESPortPage::CNESPortPage(const tesk::ports::PortSpec& spec, unsigned unit, CPrgs* sheetRunner,
                           CPrgsCfgActor* sheetActor)
    : CBinderPage(spec.dialog, sheetRunner, sheetActor), m_spec(spec) {
    setTitle(spec.title);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* baud = new QComboBox(this);
    addControl(spec.baudCtrl, baud);
    form->addRow(QStringLiteral("&Baud rate:"), baud);
    auto* group = new QLineEdit(this);
    addControl(spec.groupCtrl, group);
    form->addRow(QStringLiteral("Fenk &group address (4050...4059):"), group);
    auto* address = new QLineEdit(this);
    addControl(spec.addressCtrl, address);
    form->addRow(QStringLiteral("Fenk &address (0...3999):"), address);
    layout->addLayout(form);
    auto* confirm = new QCheckBox(QString::fromUtf8(spec.confirmText), this);
    addControl(spec.confirmCtrl, confirm);
    layout->addWidget(confirm);
    layout->addStretch();

    // The registration order is the write order: each confirmation right after its setting.
    RegisterItem(unit, 1264);
    // Bound ahead of the three settings, so in the write order the choice of confirmation comes
    // before the settings it applies to.
    Bind<CCfgCtrlCheck>(spec.confirmCtrl, unit, spec.confirmItem);
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    const struct {
        int control;
        unsigned item;
        bool isList;
    } settings[] = {{spec.baudCtrl, spec.baudItem, true},
                    {spec.groupCtrl, spec.groupItem, false},
                    {spec.addressCtrl, spec.addressItem, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        if (settings[i].isList)
            Bind<CCfgCtrlCombo>(settings[i].control, unit, settings[i].item);
        else
            Bind<CCfgCtrlInt>(settings[i].control, unit, settings[i].item);
        // Without a node the confirmation command stays null; onOK tests for that before marking
        // it.
        if (!ne) continue;
        try {
            m_confirm[i] = std::make_unique<CCfgVoid>(spec.confirmDefinition, ne);
        } catch (const std::bad_alloc&) {
            // If memory runs out the setting itself stays bound and only its confirmation command
            // is missing.
            continue;
        }
        RegisterItem(m_confirm[i].get(), unit);
        // The command starts with no status bits, hence not marked as modified; onOK sets the mark
        // when its setting has changed.
        m_confirm[i]->SetStatusBits(0);
    }
}

CNESPortPage::~CNESPortPage() = default;

bool CNESPortPage::onInitDialog() {
    CBinderPage::onInitDialog();
    // The tooltip takes its limits from the item, as onApply does, whereas the ranges in the
    // labels are fixed text.
    for (int id : {m_spec.groupCtrl, m_spec.addressCtrl})
        if (auto* item = dynamic_cast<CCfgInt*>(BoundItem(id)))
            if (auto* edit = control<QLineEdit>(id))
                edit->setToolTip(QStringLiteral("%1...%2").arg(item->GetMin()).arg(item->GetMax()));
    return true;
}

bool CNESPortPage::onApply() {
    // Only the two typed numbers are checked, since the baud rate is picked from a list. The first
    // one out of range stops the apply before anything is stored.
    for (int id : {m_spec.groupCtrl, m_spec.addressCtrl}) {
        auto* item = dynamic_cast<CCfgInt*>(BoundItem(id));
        auto* edit = control<QLineEdit>(id);
        if (!item || !edit) continue;
        // An address the node did not give and the user left is not sent: there is nothing to check.
        if (Binder(id) && Binder(id)->ShowsNotRead()) continue;
        // An empty field counts as 0, so it passes where the item's minimum is 0 and is refused
        // where the minimum is, say, 4050.
        const long v = tesk::ports::LeadingNumber(edit->text().toStdString());
        if (v >= item->GetMin() && v <= item->GetMax()) continue;
        // The page is brought to the front first, so that the focus and the selected text land on
        // a field the user can see.
        if (sheet() && sheet()->activePage() != this) sheet()->setActivePage(this);
        edit->setFocus();
        edit->selectAll();
        fw::interaction().message(CfgCtrlLoadString(IDS_CFGCTRL_OUT_OF_RANGE), fw::kOk, 0, this);
        querySiblings(kQueryClearDone, 0);
        return false;
    }
    return CBinderPage::onApply();
}

void CNESPortPage::onOK() {
    // The controls must be stored first: the confirmation choice and the IsModified tests below
    // read the items, not the controls.
    Store({m_spec.baudCtrl, m_spec.groupCtrl, m_spec.addressCtrl, m_spec.confirmCtrl});
    auto* confirmation = dynamic_cast<CCfgList*>(BoundItem(m_spec.confirmCtrl));
    // Unread, the node may hold a change until it is confirmed: a confirmation with none waiting
    // changes nothing, a missing one lets the node take the change back.
    const bool confirm = confirmation && (confirmation->GetFenkAttr() == 1 || CfgItemNotRead(confirmation));
    const int controls[3] = {m_spec.baudCtrl, m_spec.groupCtrl, m_spec.addressCtrl};
    const std::uint32_t changeBits[3] = {m_spec.baudBit, m_spec.groupBit, m_spec.addressBit};
    for (std::size_t i = 0; i < 3; ++i) {
        CCfgObject* item = BoundItem(controls[i]);
        if (!item) continue;
        const bool modified = item->IsModified();
        // Done for unmodified items as well, so that without confirmation the masked bits left
        // from an earlier OK are removed.
        item->SetPropertyBits(tesk::ports::BitsAfterOk(item->GetPropertyBits(), changeBits[i],
                                                       m_spec.clearedWithoutConfirmation, modified, confirm));
        // A command is marked only for a setting that changed: if just the group address was
        // edited, only m_confirm[1] is.
        if (confirm && modified && m_confirm[i])
            m_confirm[i]->SetStatusBits(m_confirm[i]->GetStatusBits() | CFG_STATUS_MODIFIED);
    }
    // Comes after the loop, so the property bits and confirmation marks are in place when the base
    // class handles OK.
    CBinderPage::onOK();
    auto& env = cfgPageEnvironment();
    env.UpdateEquipmentView();
    // The window title shows the node's Fenk address.
    if (env.ConnectionState() == 2) env.UpdateFrameTitle();
}
