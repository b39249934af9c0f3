/*
 * Shows three Tarvex buses as groups of check boxes and capacity boxes, in a settings sheet or in
 * the commissioning wizard, and carries the user's choices to the node's configuration items. The
 * constructor builds the controls and looks up the items; onInitDialog sets the per-bus wizard
 * state; the first successful activation fills the capacity boxes and records the starting values.
 * onApply and onOK work against those starting values, so activation has to come before them. onOK
 * also queues the changes of buses 1 and 2, and OnSheetSent passes the queue on once the outcome
 * of the send is known.
 */
#include "node-settings/TreskBusPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "commissioning/CwzRules.h"
#include "node-settings/BusInterfacePage.h"
#include "node-settings/NodeSettingsEnv.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/Interaction.h"

using tesk::cfgPageEnvironment;
using tesk::Ne;

namespace {
// Used twice by OnCapacityChanged: as the id of the warning's text and as its help context.
constexpr unsigned kMsgCapacityModulation = 61469;
}  // namespace

namespace tesk::bus {
// Works from plain values, without the page or the node. With protectedCapacity set, the text
// holds the Tarvex 3 part alone, because the block for buses 1 and 2 is skipped.
std::string TreskSummaryText(const TreskSummaryInput& in) {
    const auto onOff = [](int on) { return tesk::cwz::SwitchText(on); };
    std::string s = "Tarvex Interface:\r\n";
    if (!in.protectedCapacity) {
        const struct {
            const char* line;
            bool modify;
            bool notRead;
            int use;
            // A reference into the caller's input, not a copy: the table must not outlive the
            // call.
            const std::string& capacity;
        } buses[] = {{"    Tarvex 1\t\t: ", in.modify1, in.notRead1, in.use1, in.capacity1},
                     {"    Tarvex 2\t\t: ", in.modify2, in.notRead2, in.use2, in.capacity2}};
        for (const auto& b : buses) {
            s += b.line;
            // modify is tested first, so notRead counts for a bus left alone only. With modify off
            // and notRead on, the bus reads "unchanged (hop status not read)" and gets no capacity
            // line.
            s += b.modify     ? onOff(b.use) + "\r\n    Capacity\t\t: " + b.capacity
                 : b.notRead ? std::string("unchanged (hop status not read)")
                             : std::string("unchanged");
            s += "\r\n\r\n";
        }
    }
    s += "    Tarvex 3\t\t: " + onOff(in.use3) + "\r\n";
    return s + "    Capacity\t\t: " + in.capacity3 + "\r\n";
}
}  // namespace tesk::bus

CTreskSettingTVPage::CTreskSettingTVPage(int dialogId, unsigned unit, const std::string&, CPrgs* sheetRunner,
                                         CPrgsCfgActor* sheetActor, bool wizard)
    : CBinderPage(dialogId, sheetRunner, sheetActor), m_nUnit(unit), m_bWizard(wizard), m_bProtected(dialogId == 324) {
    setTitle(wizard ? "Commissioning Wizard" : "Interfaces");
    if (wizard) SetPicture(308, 1100);
    const bool protectedForm = dialogId == 322 || dialogId == 324;
    auto* outer = new QVBoxLayout(this);
    if (wizard) {
        auto* text = new QLabel(QStringLiteral("Enter the information for each connected Tarvex. If the Tarvex is "
                                               "not used then uncheck \"In use\"."),
                                this);
        text->setWordWrap(true);
        outer->addWidget(text);
    }
    auto* layout = new QHBoxLayout;
    const char* const useText[3] = {"&In use", "In &use", protectedForm ? "In u&se" : "&In use"};
    const char* const capacityText[3] = {protectedForm ? "Protected &capacity:" : "&Capacity", "C&apacity",
                                         "Capacit&y"};
    for (int i = 0; i < 3; ++i) {
        auto* group = new QGroupBox(QStringLiteral("Tarvex %1").arg(i + 1), this);
        addControl(kGroup[i], group);
        auto* v = new QVBoxLayout(group);
        if (wizard && i < 2) {
            auto* modify = new QCheckBox(protectedForm ? QStringLiteral("Modify the settings for this operating Tarvex")
                                                       : QStringLiteral("Modify the settings for this operating TV"),
                                         group);
            // Hidden until onInitDialog knows the hop's state; a bus whose hop is not up has no
            // such choice to offer.
            modify->hide();
            addControl(i == 0 ? kModify1 : kModify2, modify);
            v->addWidget(modify);
            // clicked comes from the user and not from setChecked, so onInitDialog has to call the
            // two handlers itself after it has set the boxes.
            connect(modify, &QCheckBox::clicked, this, [this, i] { i == 0 ? OnModifyBus1() : OnModifyBus2(); });
        }
        auto* use = new QCheckBox(QString::fromUtf8(useText[i]), group);
        addControl(kUse[i], use);
        v->addWidget(use);
        auto* label = new QLabel(QString::fromUtf8(capacityText[i]), group);
        auto* box = new QComboBox(group);
        // A label cannot take the focus; as its buddy, the box receives it when the access key in
        // the caption is pressed.
        label->setBuddy(box);
        addControl(kCapacity[i], box);
        v->addWidget(label);
        v->addWidget(box);
        if (i == 1 && protectedForm) {
            // Hidden, not left out: the box still exists, so code that reads or sets the second
            // capacity finds it in this form too.
            label->hide();
            box->hide();
        }
        if (i < 2) {
            // Bus 3 has no power item, hence kPower with two entries. The wizard hides the box,
            // but it is still bound below.
            auto* power = new QCheckBox(i == 0 ? QStringLiteral("&OU power supply") : QStringLiteral("OU &power supply"),
                                        group);
            addControl(kPower[i], power);
            v->addWidget(power);
            if (wizard) power->hide();
            // activated is emitted for a user's choice and not for setCurrentIndex, so
            // OnCapacityChanged can move both boxes without calling itself again.
            connect(box, qOverload<int>(&QComboBox::activated), this, [this, i] { OnCapacityChanged(i); });
        }
        v->addStretch();
        layout->addWidget(group);
    }
    outer->addLayout(layout);

    CQelNe* ne = Ne();
    for (int i = 0; i < 3; ++i) {
        const int bus = i + 1;
        // The bus number 1 to 3 is the sub-block of the items, while the arrays here count from 0.
        Bind<CCfgCtrlCheck>(kUse[i], unit, 1229, bus);
        if (ne)
            m_pList[static_cast<std::size_t>(i)] = dynamic_cast<CCfgList*>(
                ne->SeekCfgObject(unit, 1230, static_cast<unsigned>(bus), static_cast<unsigned>(-1)));
        // Unlike the check boxes, the capacity box gets no binder. The list is registered with the
        // page, but this class fills the box and writes the choice back itself. Without a node, or
        // if the item is no CCfgList, the pointer stays null.
        if (m_pList[static_cast<std::size_t>(i)]) RegisterItem(m_pList[static_cast<std::size_t>(i)], unit, bus);
        if (i < 2) Bind<CCfgCtrlCheck>(kPower[i], unit, 1279, bus);
    }
    // The future modulation of the radio on buses 1 and 2 of the active indoor unit.
    if (CQel* model = cfgPageEnvironment().Model())
        for (int i = 0; i < 2 && ne; ++i) {
            // A bus whose radio cannot be found keeps the flag false, so OnCapacityChanged judges
            // it as if the modulation item did not hold 1.
            unsigned radio = 0;
            if (model->QueryTarvexRadio(static_cast<unsigned>(i + 1), radio, 0) < 0) continue;
            if (CQelFe* fe = ne->FindFe(radio))
                if (auto* mod = dynamic_cast<CCfgList*>(fe->FindCfgItem(1534)))
                    m_b16State[static_cast<std::size_t>(i)] = mod->GetFenkAttr() == 1;
        }
    for (auto& st : m_state) st = tesk::bus::WizardBusState{};
}

QComboBox* CTreskSettingTVPage::Box(int index) const {
    return control<QComboBox>(kCapacity[index]);
}

int CTreskSettingTVPage::GetSelectedCapacity(int index) const {
    return tesk::bus::SelectedCapacity(Box(index), m_pList[static_cast<std::size_t>(index)]);
}

// The settings form treats both buses as open to change. The wizard instead takes its table, which
// has to be set before this runs; entries for other buses are ignored, and a later entry for the
// same bus replaces an earlier one.
bool CTreskSettingTVPage::onInitDialog() {
    CBinderPage::onInitDialog();
    if (!m_bWizard) {
        for (auto& st : m_state) {
            st.hopUp = false;
            st.modify = true;
        }
        return true;
    }
    for (const auto& entry : m_wizardTable) {
        if (entry.bus == 1) m_state[0] = entry;
        if (entry.bus == 2) m_state[1] = entry;
    }
    // Both buses serve one protected hop, so they share one state. If bus 1 is down and bus 2 is
    // up, bus 1 takes over bus 2's entry, and its Modify box, the one this form shows, appears. If
    // both are up, bus 1's entry wins.
    if (m_bProtected) {
        if (m_state[0].hopUp)
            m_state[1] = m_state[0];
        else if (m_state[1].hopUp)
            m_state[0] = m_state[1];
    }
    checkButton(kModify1, m_state[0].modify ? 1 : 0);
    checkButton(kModify2, m_state[1].modify ? 1 : 0);
    showItem(kModify1, m_state[0].hopUp);
    if (!m_bProtected) showItem(kModify2, m_state[1].hopUp);
    // The handlers read the check boxes back into m_state, so they must follow the checkButton
    // calls; run earlier, they would overwrite the table's values with those of untouched boxes.
    OnModifyBus1();
    OnModifyBus2();
    return true;
}

void CTreskSettingTVPage::OnModifyBus1() {
    if (m_bWizard) m_state[0].modify = buttonState(kModify1) != 0;
    const bool on = m_state[0].modify;
    enableItem(kUse[0], on);
    enableItem(kPower[0], on);
    // Radio type 4 leaves a single capacity, so the box stays disabled even when the bus may be
    // modified.
    enableItem(kCapacity[0], on && m_state[0].radioType != 4);
    // The first Modify box governs the second bus as well, since the second one stays hidden here.
    if (m_bProtected) {
        enableItem(kUse[1], on);
        enableItem(kPower[1], on);
    }
}

void CTreskSettingTVPage::OnModifyBus2() {
    if (m_bWizard) m_state[1].modify = buttonState(kModify2) != 0;
    const bool on = m_state[1].modify;
    enableItem(kUse[1], on);
    enableItem(kCapacity[1], on && m_state[1].radioType != 4);
}

// Keeps the unit types 2, 3 and 4 and turns everything else, a missing unit included, into 0, the
// value that bus 3 uses for "no restriction". A unit of type 1, for example, gives 0.
void CTreskSettingTVPage::FindBusRadio(int index) {
    CQelNe* ne = Ne();
    CQelFe* fe = ne ? ne->FindFe(index == 0 ? "16" : "17") : nullptr;
    const int type = fe ? fe->IsA() : 0;
    m_state[static_cast<std::size_t>(index)].radioType = type >= 2 && type <= 4 ? type : 0;
}

bool CTreskSettingTVPage::onSetActive() {
    // Asked before the base call, which can fill the page; asked afterwards, the first activation
    // could no longer be told from later ones, and refilling would discard the user's choices.
    const bool wasFilled = IsFilled();
    if (!CBinderPage::onSetActive()) return false;
    // Filled also after a read that failed in part: the buses the node gave keep their capacities.
    if (!wasFilled) {
        for (int i = 0; i < 3; ++i) {
            m_nInitCapacity[static_cast<std::size_t>(i)] = tesk::bus::ModelCapacity(m_pList[static_cast<std::size_t>(i)]);
            m_nInitUse[static_cast<std::size_t>(i)] = tesk::bus::ModelUse(BoundItem(kUse[i]));
        }
        for (int i = 0; i < 2; ++i) {
            // The radio type has to be known first, because it decides which capacities the box
            // gets.
            FindBusRadio(i);
            tesk::bus::FillCapacityBox(Box(i), m_pList[static_cast<std::size_t>(i)], m_state[static_cast<std::size_t>(i)].radioType);
        }
        // Bus 3 leads to no radio: never restricted.
        tesk::bus::FillCapacityBox(Box(2), m_pList[2], 0);
        // A capacity the node did not give shows "Not read", not the list's first one as the node's:
        // left so it is not sent, and any capacity chosen is the user's. A radio that carries one
        // capacity only keeps its box on it.
        for (int i = 0; i < 3; ++i) {
            const CCfgList* list = m_pList[static_cast<std::size_t>(i)];
            if (!list || !CfgItemNotRead(list)) continue;
            if (QComboBox* box = Box(i); box && (i == 2 || m_state[static_cast<std::size_t>(i)].radioType != 4)) {
                box->setPlaceholderText(QString::fromLatin1(kCfgCtrlNotReadText));
                box->setCurrentIndex(-1);
            }
            // The starting value is taken from the box as it now stands. onOK reads the box in the
            // same way, so an untouched "Not read" compares equal and counts as no change.
            m_nInitCapacity[static_cast<std::size_t>(i)] = tesk::bus::SelectedCapacity(Box(i), list);
        }
        // Runs again now that the radio types have been read, so that a type 4 found just above
        // disables its capacity box.
        if (m_bWizard) {
            OnModifyBus1();
            OnModifyBus2();
        }
    }
    // Renewed at each activation, not just the first: this is the index a box returns to when a
    // choice is turned down.
    for (int i = 0; i < 2; ++i) m_nActivation[static_cast<std::size_t>(i)] = Box(i) ? Box(i)->currentIndex() : -1;
    return true;
}

void CTreskSettingTVPage::OnCapacityChanged(int index) {
    // The protected form: the hidden second box follows the first.
    if (m_bProtected && Box(0) && Box(1)) Box(1 - index)->setCurrentIndex(Box(index)->currentIndex());
    const std::size_t i = static_cast<std::size_t>(index);
    if (tesk::bus::SelectionMessage(m_bWizard, m_b16State[i], 0, GetSelectedCapacity(index)) == 0) return;
    fw::interaction().message(tesk::bus::MessageText(kMsgCapacityModulation),
                              fw::kOk | fw::kIconExclamation | fw::kHelpButton, kMsgCapacityModulation, this);
    // Returns to the choice held when the page was last activated, not to the one before this
    // click: activated at index 2, moved to 3 and then turned down at 4, the box goes back to 2.
    if (Box(index)) Box(index)->setCurrentIndex(m_nActivation[i]);
}

// Buses 1 and 2 are judged together, with their current and starting capacities, their radio types
// and the cross-connections of both. Message 0 means no objection; otherwise the page shows the
// message, moves the focus and returns false without running the base class.
bool CTreskSettingTVPage::onApply() {
    tesk::bus::BusCheck buses[2];
    for (int i = 0; i < 2; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        buses[i].present = true;
        buses[i].selected = GetSelectedCapacity(i);
        buses[i].initial = m_nInitCapacity[k];
        buses[i].radioType = m_state[k].radioType;
        buses[i].hasList = m_pList[k] != nullptr;
    }
    const tesk::bus::Refusal refusal =
        tesk::bus::CheckApply(buses[0], buses[1], tesk::bus::CapacityQuery(m_nUnit, {1, 2}));
    if (refusal.message != 0) {
        if (refusal.activate && sheet() && sheet()->activePage() != this) sheet()->setActivePage(this);
        querySiblings(kQueryClearDone, 0);
        // The rule's controls are this page's: 259/258 for bus 1, 262/261 for bus 2.
        const int focus = refusal.focus == 121 ? kCapacity[0]
                          : refusal.focus == 205 ? kUse[0]
                          : refusal.focus == 122 ? kCapacity[1]
                                                 : kUse[1];
        fw::interaction().message(tesk::bus::MessageText(refusal.message), fw::kOk | fw::kIconError,
                                  tesk::kNsHelpContext, this);
        if (QWidget* w = control(focus)) w->setFocus();
        return false;
    }
    return CBinderPage::onApply();
}

void CTreskSettingTVPage::onOK() {
    m_pendingCapacity.clear();
    m_pendingUse.clear();
    for (int i = 0; i < 2; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // The protected form shows one Modify box, so the second bus follows the first in what is
        // stored and what is left alone.
        if (m_bProtected && i == 1) m_state[1] = m_state[0];
        if (!m_state[k].modify) {
            // An operating hop the user left alone keeps its use.
            if (CCfgObject* use = BoundItem(kUse[i])) use->Restore();
            continue;
        }
        Store({kUse[i]});
        const int c = GetSelectedCapacity(i);
        // Written only when the user chose something else: a box without a selection gives -1, and
        // an equal value would mark an unchanged item.
        if (c != m_nInitCapacity[k] && c != -1 && m_pList[k]) m_pList[k]->SetFenkAttr(c);
        Store({kPower[i]});
    }
    Store({kUse[2]});
    const int c3 = GetSelectedCapacity(2);
    if (c3 != m_nInitCapacity[2] && c3 != -1 && m_pList[2]) m_pList[2]->SetFenkAttr(c3);
    Store({kPower[0], kPower[1]});
    for (int i = 0; i < 2; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const int c = GetSelectedCapacity(i);
        // Each entry is bus, new value, starting value: {2, 5, 3} says that bus 2 goes from 3 to
        // 5. Bus 3 is not queued.
        if (c != m_nInitCapacity[k]) m_pendingCapacity.push_back({i + 1, c, m_nInitCapacity[k]});
    }
    for (int i = 0; i < 2; ++i) {
        const int use = tesk::bus::CheckedUse(Binder(kUse[i]), BoundItem(kUse[i]));
        if (use != m_nInitUse[static_cast<std::size_t>(i)]) m_pendingUse.push_back({i + 1, use, m_nInitUse[static_cast<std::size_t>(i)]});
    }
    CBinderPage::onOK();
}

// Both lists are emptied whatever the outcome, so a change the node did not take is not reported
// after a later send. The explicit clear is needed because a moved-from vector has no guaranteed
// content.
void CTreskSettingTVPage::OnSheetSent(bool taken) {
    const auto capacity = std::move(m_pendingCapacity), use = std::move(m_pendingUse);
    m_pendingCapacity.clear();
    m_pendingUse.clear();
    // The cross-connection model hears only what the node took.
    if (taken) tesk::bus::TellCrossConnections(m_nUnit, capacity, use);
}

// Passes on the capacities of buses 1 and 2 as they stand in the boxes. A bus without a selection
// is skipped, and nothing happens if no sink was set.
int CTreskSettingTVPage::onWizardNext() {
    for (int i = 0; i < 2; ++i) {
        const int c = GetSelectedCapacity(i);
        if (c != -1 && m_busUse) m_busUse(m_nUnit, i + 1, c);
    }
    return 0;
}

void CTreskSettingTVPage::SaveToModel() {
    onApply();
}

// Collects what the controls show at the moment and leaves the wording to TreskSummaryText. The
// starting capacities go along so that CapacityShown can weigh the box against them.
std::string CTreskSettingTVPage::GetSummaryText() {
    tesk::bus::TreskSummaryInput in;
    in.protectedCapacity = m_bProtected;
    in.modify1 = m_state[0].modify;
    in.modify2 = m_state[1].modify;
    in.notRead1 = m_state[0].notRead;
    in.notRead2 = m_state[1].notRead;
    in.use1 = tesk::bus::UseShown(*this, kUse[0]);
    in.use2 = tesk::bus::UseShown(*this, kUse[1]);
    in.use3 = tesk::bus::UseShown(*this, kUse[2]);
    in.capacity1 = tesk::bus::CapacityShown(Box(0), m_pList[0], m_nInitCapacity[0]);
    in.capacity2 = tesk::bus::CapacityShown(Box(1), m_pList[1], m_nInitCapacity[1]);
    in.capacity3 = tesk::bus::CapacityShown(Box(2), m_pList[2], m_nInitCapacity[2]);
    return tesk::bus::TreskSummaryText(in);
}
