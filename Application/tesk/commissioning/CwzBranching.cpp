/*
 * Ties the port radios and the check boxes to the node's switch items and keeps a diagram in step
 * with them. Three radios are bound to one item each, while All Off has none and means that all
 * three are off. onInitDialog sets m_embedded first, since binding, showing, drawing and storing
 * the bus boxes depend on it. onSetActive settles the radios from what was read; after that
 * OnRadio renews m_flags and repaints, while a check box just repaints. SaveToModel moves the
 * controls into the items, and GetSummaryText hands the shown state to BranchingSummary.
 */
#include "commissioning/CwzBranching.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "CfgItems/CfgObject.h"
#include "commissioning/CwzBranchingRules.h"
#include "commissioning/CwzSheet.h"
#include "commissioning/CwzShown.h"
#include "ui/CfgCtrlChoice.h"

namespace {
// The settings page's radio ids, by which the bridge's switch positions are known.
int SettingsRadio(int radio) {
    // The result goes only to FlagsForRadio. An id without a case here gets the flags of All Off,
    // which affects the drawing and ticks no radio.
    switch (radio) {
        case CCwzPage07::kBoth:
            return CNESPage3::kBoth;
        case CCwzPage07::kFenk2:
            return CNESPage3::kFenk2;
        case CCwzPage07::kFenk1:
            return CNESPage3::kFenk1;
        default:
            return CNESPage3::kAllOff;
    }
}
}  // namespace

CCwzPage07::CCwzPage07(CCwzPropertySheet& sheet) : CBinderPage(513, sheet.Runner(), sheet.Actor()), m_wizard(sheet) {
    setTitle("Commissioning Wizard");
    auto* outer = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Configure the branching for the Fenk management. The branching alters the "
                                            "routing of Fenk within the node and to connected units."),
                             this);
    intro->setWordWrap(true);
    outer->addWidget(intro);
    auto* layout = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(tesk::branching::MakePortRadios(*this, kPortRadios, [this](int id) { OnRadio(id); }));
    for (const auto& [id, text] : {std::pair{kTarvex, "&Tarvex"}, std::pair{kProcessor, "&Processor"},
                                   std::pair{kBus1, "TV1"}, std::pair{kBus2, "TV2"}, std::pair{kBus3, "TV3"}}) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        addControl(id, box);
        left->addWidget(box);
        // m_frame is still null at this point and is made further down, so no box may be toggled
        // before the constructor has set it.
        connect(box, &QCheckBox::toggled, this, [this] { m_frame->update(); });
    }
    left->addStretch();
    layout->addLayout(left);
    // The frame gets a callback and not a copy of the state, so update() is enough to have the
    // current choice drawn.
    m_frame = tesk::branching::MakeDiagramFrame(this, [this] { return DiagramState(); });
    addControl(kFrame, m_frame);
    layout->addWidget(m_frame, 1);
    outer->addLayout(layout, 1);
    SetPicture(544, 1100);
}

bool CCwzPage07::onInitDialog() {
    m_embedded = tesk::HasFeature(11, 0);
    Bind<CCfgCtrlCheck>(kFenk1, 0, 1254);
    Bind<CCfgCtrlCheck>(kFenk2, 0, 1253);
    Bind<CCfgCtrlCheck>(kBoth, 0, 1252);
    Bind<CCfgCtrlCheck>(kTarvex, 0, 1031);
    Bind<CCfgCtrlCheck>(kProcessor, 0, 1030);
    if (m_embedded) {
        Bind<CCfgCtrlCheck>(kBus1, 0, 1307);
        Bind<CCfgCtrlCheck>(kBus2, 0, 1306);
        Bind<CCfgCtrlCheck>(kBus3, 0, 1305);
    }
    CBinderPage::onInitDialog();
    // Mode 1 starts from a preset: both ports, Tarvex and processor on. It comes after the base
    // initialisation so that it has the last word on these controls; the bus boxes are left as
    // they are.
    if (m_wizard.Mode() == 1) {
        checkButton(kBoth, 1);
        checkButton(kFenk2, 0);
        checkButton(kFenk1, 0);
        checkButton(kTarvex, 1);
        checkButton(kProcessor, 1);
        m_flags = {1, 1, 1};
    }
    return true;
}

bool CCwzPage07::PortsNotRead() const {
    // A ticked radio settles the matter, even if an item behind it was never read.
    if (CheckedRadio() != 0) return false;
    for (int id : {kBoth, kFenk2, kFenk1})
        if (tesk::cwz::ShownNotRead(*this, id)) return true;
    return false;
}

int CCwzPage07::CheckedRadio() const {
    // Gives the first ticked radio in this order, or 0 when none is ticked; 0 is not the id of any
    // radio.
    for (int id : {kBoth, kFenk2, kFenk1, kAllOff})
        if (buttonState(id)) return id;
    return 0;
}

bool CCwzPage07::onSetActive() {
    const bool r = CBinderPage::onSetActive();
    if (sheet()) sheet()->setWizardButtons(fw::kWizBack | fw::kWizNext);
    // Switches the node did not give stay unchosen: All Off would be sent as if the user chose it.
    bool unread = false;
    // One unread switch out of the three is enough to count the whole choice as unread.
    for (int id : {kBoth, kFenk2, kFenk1}) unread = unread || CfgItemNotRead(BoundItem(id));
    const int radio = tesk::branching::SettlePortRadios(*this, kPortRadios, unread);
    m_flags = tesk::branching::FlagsForRadio(SettingsRadio(radio));
    for (int id : {kBus1, kBus2, kBus3}) showItem(id, m_embedded);
    // With choice 1 the first box covers two buses and the labels move up by one: TV1&2, TV3, TV4.
    // The doubled ampersand shows as a single one; alone it would mark a shortcut key.
    const bool pairOnOneIu = m_wizard.ProtectionChoice() == 1;
    setItemText(kBus1, pairOnOneIu ? "TV1&&2" : "TV1");
    setItemText(kBus2, pairOnOneIu ? "TV3" : "TV2");
    setItemText(kBus3, pairOnOneIu ? "TV4" : "TV3");
    m_frame->update();
    return r;
}

void CCwzPage07::OnRadio(int radio) {
    m_flags = tesk::branching::FlagsForRadio(SettingsRadio(radio));
    m_frame->update();
}

tesk::branching::DiagramInput CCwzPage07::DiagramState() const {
    tesk::branching::DiagramInput in;
    in.fenk1Hub = m_flags.fenk1Hub;
    in.fenk2Changeover = m_flags.fenk2Changeover;
    in.processorChangeover = m_flags.processorChangeover;
    in.internalBus = buttonState(kTarvex);
    in.processor = buttonState(kProcessor);
    // Without embedded switches the bus boxes are hidden and unbound, so the diagram gets fixed
    // values in place of their states.
    if (m_embedded) {
        in.topBus = buttonState(kBus1);
        in.middleBus = buttonState(kBus2);
        in.bottomBus = buttonState(kBus3);
    } else {
        in.topBus = -1;
        in.middleBus = in.bottomBus = 1;
    }
    in.busLabelsMode1 = m_wizard.ProtectionChoice() == 1;
    return in;
}

void CCwzPage07::SaveToModel() {
    updateData(true);
    Store({kBoth, kFenk2, kFenk1});
    // All Off reaches this call as three pairs whose first value is false, as it has no item to
    // pass.
    tesk::branching::KeepPortSwitchWrites({{buttonState(kBoth) != 0, BoundItem(kBoth)},
                                           {buttonState(kFenk2) != 0, BoundItem(kFenk2)},
                                           {buttonState(kFenk1) != 0, BoundItem(kFenk1)}});
    Store({kTarvex, kProcessor});
    // The bus boxes have bound items only when m_embedded was set in onInitDialog.
    if (m_embedded) Store({kBus1, kBus2, kBus3});
}

std::string CCwzPage07::GetSummaryText() {
    tesk::cwz::BranchingSummaryInput in;
    using tesk::cwz::SwitchShown;
    // The summary treats -1 and 0 differently: -1 prints both ports as not read, while 0, no radio
    // ticked, prints no port lines.
    in.radio = PortsNotRead() ? -1 : CheckedRadio();
    in.tarvex = SwitchShown(*this, kTarvex);
    in.processor = SwitchShown(*this, kProcessor);
    in.embedded = m_embedded;
    in.operatingMode1 = tesk::OperatingMode() == 1;
    in.bus[0] = SwitchShown(*this, kBus1);
    in.bus[1] = SwitchShown(*this, kBus2);
    in.bus[2] = SwitchShown(*this, kBus3);
    return tesk::cwz::BranchingSummary(in);
}
