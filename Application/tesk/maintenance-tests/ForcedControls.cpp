/*
 * Runs the tabbed view in which the user forces node settings such as LEDs, power, PRBS units and
 * the active unit. The view's constructor makes the pages, and Build then gives each unit that is
 * present a scan list in m_core, the same controls in m_engine, and a tab. A page binds its boxes
 * to model items when it is first activated. Scans and finished runs redraw boxes from those items
 * but keep choices not yet sent. Sending goes the other way: every page is validated, Apply writes
 * the choices into the items, and the engine run carries them to the node.
 */
#include "maintenance-tests/ForcedControls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "NodeModel/VersionDB.h"
#include "maintenance-tests/core/TstModel.h"
#include "shell/app/HelpTopics.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwFrameWnd.h"
#include "ui/UnsentMark.h"
#include "shell/progress/Prgs.h"
#include "ui/Interaction.h"
#include "ui/Messages.h"

namespace {

constexpr unsigned kForcedControlsHelp = tesk::help::kForcedControls;
// Sub-block under which the General page's three items are looked up and registered, with unit 0.
constexpr int kGeneralSb = 72;
// The IsA() value a slot-3 unit must have in Build to get a list and a tab.
constexpr int kSarkoType = 7;

// A box made with visible false still exists and is bound, filled and saved like its neighbours.
// Its label has to be hidden separately, or the form would show a caption with nothing beside it.
QComboBox* addCombo(QFormLayout* form, const char* label, bool visible = true) {
    QComboBox* combo = NewChoiceBox();
    form->addRow(label, combo);
    if (!visible) {
        combo->hide();
        if (QWidget* l = form->labelForField(combo)) l->hide();
    }
    return combo;
}

// Sets the caller's form pointer to the new group's layout, so the addCombo calls that follow land
// in this group until the next addGroup.
QGroupBox* addGroup(QLayout* column, const char* title, QFormLayout*& form) {
    auto* box = new QGroupBox(title);
    form = new QFormLayout(box);
    column->addWidget(box);
    return box;
}

// Protection methods that leave the transmitter to the user: HSB, HSB with space diversity, none.
bool txUsedFor(int method) {
    // With no network element protectionMethod gives 0, which is not in this set, so the
    // transmitter box counts as unused.
    return method == 1 || method == 4 || method == 9;
}

// The PRBSF choice an item stands for: the node answers a Tarvex output as its set command's 89, or as
// "none", with the Tarvex in its second parameter (model lock held).
int prbsfChoice(const CCfgIntInt* item) {
    // The attribute the node itself reported goes first; the item's own attribute stands in when
    // there is none.
    const int attr = item->GetNodesOwnAttr().value_or(item->GetFenkAttr());
    const long tarvex = item->GetValue2();
    // Attribute 89 with second value 3 gives choice 3, while 99 with second value -1 stays 99.
    // Values outside 1 to 4 leave the attribute as it is.
    return (attr == 99 || attr == 89) && tarvex >= 1 && tarvex <= 4 ? static_cast<int>(tarvex) : attr;
}

// Gives 0 when there is no network element. The future method is asked for because the call
// returns both, and is then dropped.
int protectionMethod(CQelNe* ne) {
    int method = 0, future = 0;
    if (ne) ne->ReSenseProtectionMethod(method, future, false, nullptr, nullptr);
    return method;
}

}  // namespace

// ---- pages ----

CTestingForcePage::CTestingForcePage(CQel* root, CQelNe* ne, bool singleIU, std::string title)
    : m_pRoot(root), m_pNe(ne), m_bSingleIU(singleIU), m_title(std::move(title)) {}

// Runs each time the page comes to the front. A first activation that fails leaves the page
// uninitialised, so the next visit tries again, and until then the page reports no changes and
// saves nothing.
void CTestingForcePage::Activate() {
    if (!m_bInitialised && !FirstActivation()) return;
    if (m_pCore && m_nList >= 0) {
        m_pCore->SetActiveList(m_nList);
        // The full redraw happens once, before the page counts as initialised. Later redraws come
        // through RedisplayKeepingUnsent, so coming back to a tab does not wipe choices the user
        // has not sent.
        if (!m_bInitialised) Redisplay();
    }
    m_bInitialised = true;
}

// The flag is up just for this one call. The derived pages' Redisplay reads it to skip boxes that
// still differ from the node.
void CTestingForcePage::RedisplayKeepingUnsent() {
    m_bKeepUnsent = true;
    Redisplay();
    m_bKeepUnsent = false;
}

CTestingForcePageGen::CTestingForcePageGen(CQel* root, CQelNe* ne, bool singleIU)
    : CTestingForcePage(root, ne, singleIU, "General") {
    // The items are looked up here and not at first activation, because Build asks whether the
    // transmitter is used before any page has been activated.
    auto* column = new QVBoxLayout(this);
    QFormLayout* form = nullptr;
    addGroup(column, "Outdoor Unit", form);
    m_rx.combo = addCombo(form, "&RX:");
    m_tx.combo = addCombo(form, "&TX:");
    m_pIUGroup = addGroup(column, "Indoor Unit", form);
    m_active.combo = addCombo(form, "&Active:");
    column->addStretch(1);
    // Without a network element the boxes stay without items, and FirstActivation refuses as well.
    if (!ne) return;
    m_bTxUsed = txUsedFor(protectionMethod(ne));
    m_rx.item = TestFindItem<CCfgList>(root, 0, 1219, kGeneralSb);
    if (m_bTxUsed) m_tx.item = TestFindItem<CCfgList>(root, 0, 1220, kGeneralSb);
    if (!singleIU) m_active.item = TestFindItem<CCfgList>(root, 0, 1218, kGeneralSb);
}

// Fills the box from its item, then drops or renames entries to suit the operating mode. Mode 0
// leaves just entry 1. For the outdoor boxes entry 3 reads OU2A in mode 1 and OU1B in the other
// modes that keep it; the active box loses entry 3 in mode 1.
void CTestingForcePageGen::Rework(CTstItemCombo& c, unsigned mode, bool active) {
    c.Fill(m_pRoot);
    // Runs from the last entry down, because removing one shifts the indexes of those after it.
    for (int i = c.combo->count() - 1; i >= 0; --i) {
        const int attr = c.combo->itemData(i).toInt();
        if (mode == 0 && attr != 1) {
            c.combo->removeItem(i);
        } else if (active) {
            if (mode == 1 && attr == 3) c.combo->removeItem(i);
        } else if (attr == 2) {
            c.combo->setItemText(i, "OU1A");
        } else if (attr == 3) {
            c.combo->setItemText(i, mode == 1 ? "OU2A" : "OU1B");
        }
    }
}

bool CTestingForcePageGen::FirstActivation() {
    if (!m_pNe) return false;
    // Starts at the most limited mode: if the query leaves it untouched, the boxes offer entry 1
    // alone and are disabled.
    unsigned mode = 0;
    m_pNe->QueryOperatingMode(mode);
    Rework(m_rx, mode, false);
    if (m_bTxUsed) Rework(m_tx, mode, false);
    m_tx.combo->setEnabled(m_bTxUsed && mode != 0);
    m_rx.combo->setEnabled(mode != 0);
    if (m_bSingleIU) {
        m_pIUGroup->hide();
        m_active.combo->setEnabled(false);
    } else {
        // The indoor unit can be chosen in mode 2 alone. In the other modes the box still shows
        // the present setting but is disabled.
        Rework(m_active, mode, true);
        m_active.combo->setEnabled(mode == 2);
    }
    return true;
}

// Checks that each chosen unit exists before anything is written to the model. On failure the
// message is filled in for the caller to show; the first failing box decides it.
bool CTestingForcePageGen::Validate(std::string& message) {
    auto present = [this](const char* key) { return TestUnitAt(m_pNe, key) != nullptr; };
    auto ou = [&](const CTstItemCombo& c) {
        // A box without an item or without a selection passes, since it names no unit that could
        // be absent.
        if (!c.Bound() || c.combo->currentIndex() < 0) return true;
        const int attr = c.SelectedAttr();
        if (attr == 2 && !present("16")) {
            message = "You attempted to use outdoor unit 1A, but it is not present in the network element.";
            return false;
        }
        // Entry 3 covers two outdoor positions, so either one is enough: 17 in any node, or 26
        // when the node is not a single indoor unit. A single indoor unit with nothing at 17 is
        // refused.
        if (attr == 3 && !((!m_bSingleIU && present("26")) || present("17"))) {
            message =
                "You attempted to use the outdoor units 1B/2A setting. This is not possible with the current node "
                "configuration.";
            return false;
        }
        return true;
    };
    // The transmitter's choice is checked under the same condition that lets Apply save it, so an
    // unused box cannot block a send.
    if (!ou(m_rx) || (m_bTxUsed && !ou(m_tx))) return false;
    if (!m_bSingleIU && m_active.Bound() && m_active.combo->currentIndex() >= 0) {
        const int attr = m_active.SelectedAttr();
        if (attr == 2 && !present("1")) {
            message = "You attempted to use indoor unit A, but it is not present in the network element.";
            return false;
        }
        if (attr == 3 && !present("2")) {
            message = "You attempted to use indoor unit B, but it is not present in the network element.";
            return false;
        }
    }
    return true;
}

// Validates once more although SendChanges has done so, so a direct call also saves none of the
// boxes when one of them names an absent unit.
void CTestingForcePageGen::Apply() {
    if (!m_bInitialised || !HasList()) return;
    std::string message;
    if (!Validate(message)) {
        ShowPageMessage(message);
        return;
    }
    m_rx.Save(m_pRoot);
    if (m_bTxUsed) m_tx.Save(m_pRoot);
    if (!m_bSingleIU) m_active.Save(m_pRoot);
}

// Boxes the page does not use are left out. Otherwise a disabled transmitter or active box could
// keep the send command enabled with nothing for Apply to save.
bool CTestingForcePageGen::IsModified() {
    if (!m_bInitialised) return false;
    return m_rx.IsDirty(m_pRoot) || (m_bTxUsed && m_tx.IsDirty(m_pRoot)) ||
           (!m_bSingleIU && m_active.IsDirty(m_pRoot));
}

void CTestingForcePageGen::ShowUnsentMarks() {
    // The conditions match IsModified, so a mark appears on the boxes that make the page count as
    // changed. Passing false takes a mark away.
    CfgCtrlShowUnsent(m_rx.combo, m_bInitialised && m_rx.IsDirty(m_pRoot));
    CfgCtrlShowUnsent(m_tx.combo, m_bInitialised && m_bTxUsed && m_tx.IsDirty(m_pRoot));
    CfgCtrlShowUnsent(m_active.combo, m_bInitialised && !m_bSingleIU && m_active.IsDirty(m_pRoot));
}

void CTestingForcePageGen::Redisplay() {
    m_rx.Redisplay(m_pRoot, m_bKeepUnsent);
    m_tx.Redisplay(m_pRoot, m_bKeepUnsent);
    m_active.Redisplay(m_pRoot, m_bKeepUnsent);
}

CTestingForcePageIU::CTestingForcePageIU(CQel* root, CQelNe* ne, bool singleIU, int index)
    : CTestingForcePage(root, ne, singleIU, singleIU ? "TRESK IU" : (index == 0 ? "ORVU 19 A" : "ORVU 19 B")),
      m_nIndex(index) {
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    QFormLayout* form = nullptr;
    // The index fixes the meaning: 0 and 1 are LED and power of Tarvex 1, 2 and 3 the same for
    // Tarvex 2, 4 the PRBS2 polynomial, 5 the PRBSF polynomial. FirstActivation binds its items by
    // the same order.
    m_lists.resize(6);
    addGroup(row, "Tarvex 1", form);
    m_lists[0].combo = addCombo(form, "&LED:");
    m_lists[1].combo = addCombo(form, "&Power:", false);
    addGroup(row, "Tarvex 2", form);
    m_lists[2].combo = addCombo(form, "L&ED:");
    m_lists[3].combo = addCombo(form, "P&ower:", false);
    auto* prbs = new QHBoxLayout;
    column->addLayout(prbs);
    const char* groups[2] = {"PRBS2 - Detector Input", "PRBS2 - Generator Output"};
    const char* units[2] = {"&Unit:", "U&nit:"};
    const char* channels[2] = {"&Channel:", "C&hannel:"};
    for (int i = 0; i < 2; ++i) {
        addGroup(prbs, groups[i], form);
        m_prbs2[i].type = addCombo(form, units[i]);
        m_prbs2[i].channel = addCombo(form, channels[i]);
        CTstPrbsChannel* p = &m_prbs2[i];
        // The activated signal fires on a choice by the user, not when code sets the index. Code
        // that changes the type therefore has to call FillChannels itself, as Redisplay does. The
        // captured pointer leads into this page, and the connection ends with the page.
        QObject::connect(p->type, &QComboBox::activated, this, [this, p] { FillChannels(*p); });
    }
    auto* poly = new QFormLayout;
    column->addLayout(poly);
    m_lists[4].combo = addCombo(poly, "PRBS&2 - Polynomial setting:");
    auto* prbsfRow = new QHBoxLayout;
    column->addLayout(prbsfRow);
    addGroup(prbsfRow, "PRBSF - Detector Input", form);
    // A PRBSF side has a type box and no channel box, because its choice names a Tarvex directly.
    m_prbsf[0].type = addCombo(form, "&Input:");
    addGroup(prbsfRow, "PRBSF - Generator Output", form);
    m_prbsf[1].type = addCombo(form, "Outpu&t:");
    auto* polyF = new QFormLayout;
    column->addLayout(polyF);
    m_lists[5].combo = addCombo(polyF, "PRBS&F - Polynomial setting:");
    column->addStretch(1);
}

// Binds the boxes to the items of the unit that Build assigned through SetUnit. The order counts:
// items first, then the types, then the channels, since FillChannels works from the type that is
// selected.
bool CTestingForcePageIU::FirstActivation() {
    const unsigned u = m_nUnit;
    // Build registers its controls with these same two helpers. If the two places disagreed, the
    // page would show items that the engine neither reads nor sends.
    const int sb2 = prbs2Sb(m_bSingleIU), sbf = prbsfSb(m_bSingleIU);
    m_lists[0].item = TestFindItem<CCfgList>(m_pRoot, u, 1222, 1);
    m_lists[1].item = TestFindItem<CCfgList>(m_pRoot, u, 1221, 1);
    m_lists[2].item = TestFindItem<CCfgList>(m_pRoot, u, 1222, 2);
    m_lists[3].item = TestFindItem<CCfgList>(m_pRoot, u, 1221, 2);
    m_lists[4].item = TestFindItem<CCfgList>(m_pRoot, u, 1225, sb2);
    m_lists[5].item = TestFindItem<CCfgList>(m_pRoot, u, 1228, sbf);
    for (CTstItemCombo& c : m_lists) c.Fill(m_pRoot);
    // Index 0 is the detector input and index 1 the generator output, for PRBS2 and PRBSF alike,
    // matching the group titles set in the constructor.
    m_prbs2[0].item = TestFindItem<CCfgIntInt>(m_pRoot, u, 1224, sb2);
    m_prbs2[1].item = TestFindItem<CCfgIntInt>(m_pRoot, u, 1223, sb2);
    m_prbsf[0].item = TestFindItem<CCfgIntInt>(m_pRoot, u, 1227, sbf);
    m_prbsf[1].item = TestFindItem<CCfgIntInt>(m_pRoot, u, 1226, sbf);
    FillTypes();
    for (CTstPrbsChannel& p : m_prbs2) FillChannels(p);
    return true;
}

void CTestingForcePageIU::FillTypes() {
    // Held over both loops, so the leaves and the current attribute of each item are read from one
    // state of the model.
    mtst::ModelLock hold(m_pRoot);
    for (CTstPrbsChannel& p : m_prbs2) {
        // A side whose item was not found keeps an empty box, and the later steps skip it.
        if (!p.item) continue;
        for (int i = 0; i < p.item->GetLeavesCount(); ++i) {
            std::string name;
            int guid = 0, attr = 0;
            p.item->GetLeaf(i, name, guid, attr);
            p.type->addItem(QString::fromStdString(name), attr);
        }
        SelectComboData(p.type, p.item->GetFenkAttr());
    }
    // PRBSF: none, or a Tarvex with a unit behind it on this side.
    const CQelFe* plugin = m_bSingleIU ? nullptr : TestUnitAt(m_pNe, m_nIndex == 0 ? "13" : "23");
    for (CTstPrbsChannel& p : m_prbsf) {
        if (!p.item) continue;
        for (int i = 0; i < p.item->GetLeavesCount(); ++i) {
            std::string name;
            int guid = 0, attr = 0;
            p.item->GetLeaf(i, name, guid, attr);
            // None, 1 and 2 are offered without a check; 3 and 4 need the slot-3 unit to have a
            // sub-block of that number. With sub-block 3 alone the box offers 99, 1, 2 and 3, as
            // far as the item has those leaves. A single indoor unit has no such plug-in, so 3 and
            // 4 drop out.
            const bool behind = attr == 99 || attr == 1 || attr == 2 || ((attr == 3 || attr == 4) && plugin &&
                                                                          plugin->FindSb(static_cast<unsigned>(attr)));
            if (behind) p.type->addItem(QString::fromStdString(name), attr);
        }
        SelectComboData(p.type, p.item->GetFenkAttr());
    }
}

// Rebuilds the channel box for the type now selected. Afterwards realEntries tells whether the box
// holds channels that may be compared and sent.
void CTestingForcePageIU::FillChannels(CTstPrbsChannel& p) {
    const int type = p.type->currentIndex() >= 0 ? p.type->currentData().toInt() : -1;
    // Leaves before the clear, so with no type selected, or one not handled here, the channels
    // stay as they are.
    if (type != 1 && type != 2 && type != 99 && type != kNodesOwnChoice) return;
    p.channel->clear();
    p.realEntries = false;
    // These two choices have no channel, so the box is left empty and disabled.
    if (type == 99 || type == kNodesOwnChoice) {
        p.channel->setEnabled(false);
        return;
    }
    // Adds the sub-blocks in the given range that the unit really has. A null unit adds nothing,
    // so callers can pass the result of TestUnitAt unchecked.
    auto add = [&](CQelFe* fe, int from, int to) {
        if (!fe) return;
        for (int sb = from; sb <= to; ++sb) {
            CQelSb* s = fe->FindSb(static_cast<unsigned>(sb));
            if (!s) continue;
            std::string name;
            s->GetVgName(name);
            // Unit and sub-block are packed into one number as the entry's data: unit 3, sub-block
            // 14 becomes 3 * 65536 + 14 = 196622. Differs, Redisplay and Apply take it apart with
            // / and % 65536, so a change to the packing has to be made in all of them.
            p.channel->addItem(QString::fromStdString(name),
                               static_cast<int>(fe->GetFeNumber()) * 65536 + sb);
        }
    };
    if (type == 1) {
        if (m_bSingleIU) {
            // A single indoor unit has its type 1 channels on the unit itself, in sub-blocks 12 to
            // 15.
            add(TestUnitAt(m_pNe, "1"), 12, 15);
        } else {
            static const char* kA[] = {"11", "12", "13", "14", "15"};
            static const char* kB[] = {"21", "22", "23", "24", "25"};
            // Otherwise they sit on the units at the five positions of this page's side. A unit of
            // type 5 is searched in sub-blocks 1 to 4, one of type 6 in 1 to 16, and other types
            // add none.
            for (const char* key : m_nIndex == 0 ? kA : kB) {
                CQelFe* fe = TestUnitAt(m_pNe, key);
                if (fe && fe->IsA() == 5) add(fe, 1, 4);
                if (fe && fe->IsA() == 6) add(fe, 1, 16);
            }
        }
    } else {
        add(TestUnitAt(m_pNe, m_nIndex == 0 || m_bSingleIU ? "1" : "2"), 16, 63);
    }
    p.channel->setEnabled(true);
    // Has to be set before the placeholder goes in, or the placeholder would count as a channel.
    // Its data of -1 is no packed value, and realEntries being false keeps it from being sent.
    p.realEntries = p.channel->count() > 0;
    if (!p.realEntries) p.channel->addItem("Empty list", -1);
    p.channel->setCurrentIndex(0);
}

// Tells whether this side has something to send. A send still open in the item counts at once;
// otherwise the user must have changed a box, and the choice must differ from what the node holds.
bool CTestingForcePageIU::Differs(const CTstPrbsChannel& p) const {
    if (!p.item) return false;
    {
        // A setting whose send got no answer is still to send.
        mtst::ModelLock hold(m_pRoot);
        if (p.item->IsModified()) return true;
    }
    // Being different from the node is not enough here: without a change by the user, a new value
    // in the node would look like an unsent choice and block its own display.
    if (!p.realEntries || (!UserChanged(p.type) && !UserChanged(p.channel))) return false;
    // A side shown not read goes out only once the user chose both its unit and its channel.
    if (p.type->currentIndex() < 0 || p.channel->currentIndex() < 0) return false;
    const int type = p.type->currentData().toInt();
    const int data = p.channel->currentData().toInt();
    const long unit = data / 65536, sb = data % 65536;
    mtst::ModelLock hold(m_pRoot);
    // What the node holds is not known: the user's choice may change it.
    if (!mtst::HoldsNodeValue(p.item)) return true;
    if (type != p.item->GetFenkAttr()) return true;
    // Type 1 needs unit and sub-block to agree with the node, except that a single indoor unit has
    // just one unit to choose from. With the node at unit 3, sub-block 14, choosing unit 4,
    // sub-block 14 is a difference.
    if (type == 1) return (!m_bSingleIU && unit != p.item->GetValue1()) || sb != p.item->GetValue2();
    // Type 2 channels all come from one indoor unit, so the sub-block alone decides.
    if (type == 2) return sb != p.item->GetValue2();
    return false;
}

// Looks at the item alone, not at the boxes. Apply uses it to send a setting again that got no
// answer, even if the user has touched nothing since.
bool CTestingForcePageIU::Unsent(const CTstPrbsChannel& p) const {
    mtst::ModelLock hold(m_pRoot);
    return p.item && p.item->IsModified();
}

bool CTestingForcePageIU::IsModified() {
    if (!m_bInitialised) return false;
    for (CTstItemCombo& c : m_lists)
        if (c.IsDirty(m_pRoot)) return true;
    for (const CTstPrbsChannel& p : m_prbs2)
        if (Differs(p)) return true;
    for (const CTstPrbsChannel& p : m_prbsf)
        if (DiffersPrbsf(p)) return true;
    return false;
}

void CTestingForcePageIU::ShowUnsentMarks() {
    for (CTstItemCombo& c : m_lists) CfgCtrlShowUnsent(c.combo, m_bInitialised && c.IsDirty(m_pRoot));
    for (const CTstPrbsChannel& p : m_prbs2) {
        // Unit and channel form one setting and go out together, so both boxes carry the same
        // mark.
        const bool unsent = m_bInitialised && Differs(p);
        CfgCtrlShowUnsent(p.type, unsent);
        CfgCtrlShowUnsent(p.channel, unsent);
    }
    for (const CTstPrbsChannel& p : m_prbsf) CfgCtrlShowUnsent(p.type, m_bInitialised && DiffersPrbsf(p));
}

bool CTestingForcePageIU::DiffersPrbsf(const CTstPrbsChannel& p) const {
    if (!p.item) return false;
    mtst::ModelLock hold(m_pRoot);
    // A setting whose send got no answer is still to send.
    if (p.item->IsModified()) return true;
    // The entry that shows the node's own setting is not something the user can send, so selecting
    // it is no difference.
    if (p.type->currentIndex() < 0 || !UserChanged(p.type) || NodesOwnChoiceChosen(p.type)) return false;
    // The comparison goes through prbsfChoice and not the raw attribute. A node that answers 89
    // with second value 2 already holds choice 2, so choosing 2 again is no change. If the node's
    // value was not read, a choice by the user counts.
    return !mtst::HoldsNodeValue(p.item) || p.type->currentData().toInt() != prbsfChoice(p.item);
}

// Draws the boxes from the items. Each side's values are copied under the model lock and the boxes
// are changed after it is released.
void CTestingForcePageIU::Redisplay() {
    for (CTstItemCombo& c : m_lists) c.Redisplay(m_pRoot, m_bKeepUnsent);
    std::vector<CTstPrbsChannel*> shown;
    for (CTstPrbsChannel& p : m_prbs2) {
        // A side passed over here also stays out of the shown list, so its choice goes on counting
        // as the user's at the next comparison.
        if (m_bKeepUnsent && Differs(p)) continue;
        shown.push_back(&p);
        if (!p.item) continue;
        int attr = 0;
        long v1 = 0, v2 = 0;
        bool read = false;
        std::string nodesOwn;
        {
            mtst::ModelLock hold(m_pRoot);
            read = mtst::HoldsNodeValue(p.item);
            attr = p.item->GetFenkAttr();
            v1 = p.item->GetValue1();
            v2 = p.item->GetValue2();
            nodesOwn = NodesOwnChoiceText(p.item);
        }
        if (!read) {
            // An item whose read failed holds no value of the node's: neither a unit nor a channel.
            p.type->setCurrentIndex(-1);
            p.channel->setCurrentIndex(-1);
            continue;
        }
        // Done before the index is noted below, because an entry added or removed by this call
        // could shift it.
        ShowNodesOwnChoice(p.type, nodesOwn);
        if (!nodesOwn.empty()) {
            // The node's own setting has no channel to pick, so FillChannels empties and disables
            // the channel box.
            FillChannels(p);
            continue;
        }
        // The channel list is rebuilt when the type changed or no channels were there. An
        // unchanged type keeps its list, and just the selection moves.
        const int before = p.type->currentIndex();
        SelectComboData(p.type, attr);
        // A page first shown with no channels (the type none) still takes the node's channel.
        if (p.type->currentIndex() != before || !p.realEntries) FillChannels(p);
        if (!p.realEntries) continue;
        for (int i = 0; i < p.channel->count(); ++i) {
            const int data = p.channel->itemData(i).toInt();
            // For type 1 both halves of the packed number must match: node values 3 and 14 select
            // the entry 196622. For type 2 the sub-block is enough. With no match the selection
            // stays as it was, which is the first entry after a fresh fill.
            if ((attr == 1 && data / 65536 == v1 && data % 65536 == v2) || (attr == 2 && data % 65536 == v2)) {
                p.channel->setCurrentIndex(i);
                break;
            }
        }
    }
    for (CTstPrbsChannel& p : m_prbsf) {
        if (m_bKeepUnsent && DiffersPrbsf(p)) continue;
        shown.push_back(&p);
        if (!p.item) continue;
        int choice = -1;
        bool read = false;
        std::string nodesOwn;
        {
            mtst::ModelLock hold(m_pRoot);
            read = mtst::HoldsNodeValue(p.item);
            choice = prbsfChoice(p.item);
            nodesOwn = NodesOwnChoiceText(p.item);
        }
        // A Tarvex the node names in its own form is that choice; anything else no entry has is the node's own.
        const bool offered = read && choice != kNodesOwnChoice && p.type->findData(choice) >= 0;
        // The node's own text is shown just when the value was read and no entry stands for it. An
        // empty text is passed in the other cases.
        ShowNodesOwnChoice(p.type, read && !offered ? nodesOwn : std::string());
        if (read && !offered && !nodesOwn.empty()) continue;
        // A value not read, or one with neither an entry nor a text of its own, leaves the box
        // without a selection rather than on a wrong entry.
        if (!read || !SelectComboData(p.type, choice)) p.type->setCurrentIndex(-1);
    }
    // Comes last, when the boxes have their final state: what they show now is the base against
    // which later changes by the user are judged. Marking earlier would make this redraw itself
    // look like a user's change.
    for (CTstPrbsChannel* p : shown) {
        MarkShown(p->type);
        MarkShown(p->channel);
    }
}

// Writes the choices into the model items; the run that SendChanges starts afterwards takes them
// to the node.
void CTestingForcePageIU::Apply() {
    if (!m_bInitialised || !HasList()) return;
    for (CTstItemCombo& c : m_lists) c.Save(m_pRoot);
    for (CTstPrbsChannel& p : m_prbs2) {
        // A setting still to send is shown as chosen: the boxes back at what they showed before it are a
        // choice too.
        if (!p.realEntries || !Differs(p) || (!Unsent(p) && !UserChanged(p.type) && !UserChanged(p.channel)))
            continue;
        const int type = p.type->currentData().toInt();
        const int data = p.channel->currentData().toInt();
        mtst::ModelLock hold(m_pRoot);
        // Noted before the setters run, since afterwards the item holds the user's value.
        // KeepChoiceOverUnread needs to know whether a node value was there before.
        const bool read = mtst::HoldsNodeValue(p.item);
        // Type, unit and channel change under one lock, so another holder of the model lock does
        // not meet a half-written setting. The entry 196622 is written as unit 3 and sub-block 14.
        p.item->SetFenkAttr(type);
        p.item->SetValue1(data / 65536);
        p.item->SetValue2(data % 65536);
        mtst::KeepChoiceOverUnread(p.item, read);
    }
    for (CTstPrbsChannel& p : m_prbsf) {
        // A side goes on when the user changed it or when its last send is still open. The node's
        // own entry is passed over, because there is no value behind it to write.
        if (!p.item || p.type->currentIndex() < 0 || (!Unsent(p) && !UserChanged(p.type)) ||
            NodesOwnChoiceChosen(p.type))
            continue;
        const int attr = p.type->currentData().toInt();
        mtst::ModelLock hold(m_pRoot);
        const bool read = mtst::HoldsNodeValue(p.item);
        // Nothing is written when the node already has this choice. A send still open in the item
        // is not withdrawn by this.
        if (read && attr == prbsfChoice(p.item)) continue;
        // The second value carries the number of the unit behind the Tarvex. On side A choice 3
        // looks at position 13 and stores that unit's number, while choice 1 stores the number of
        // the unit at position 1.
        if (attr != 99 && !m_bSingleIU) {
            // The unit behind the Tarvex: the indoor unit for 1 and 2, the slot-3 plug-in for 3 and 4.
            const CQelFe* fe = attr <= 2 ? TestUnitAt(m_pNe, m_nIndex == 0 ? "1" : "2")
                                         : TestUnitAt(m_pNe, m_nIndex == 0 ? "13" : "23");
            if (fe) p.item->SetValue2(static_cast<long>(fe->GetFeNumber()));
        }
        // "None" names no Tarvex: a number left from an earlier choice would read as one.
        if (attr == 99) p.item->SetValue2(-1);
        p.item->SetFenkAttr(attr);
        mtst::KeepChoiceOverUnread(p.item, read);
    }
}

CTestingForcePageSarko::CTestingForcePageSarko(CQel* root, CQelNe* ne, bool sideB)
    : CTestingForcePage(root, ne, false, sideB ? "SLOT3B:Tarvex plug-in" : "SLOT3A:Tarvex plug-in") {
    auto* column = new QVBoxLayout(this);
    QFormLayout* form = nullptr;
    // Entries 0 and 1 are LED and power of Tarvex 3, 2 and 3 those of Tarvex 4. FirstActivation
    // binds them in this order.
    m_lists.resize(4);
    addGroup(column, "Tarvex 3", form);
    m_lists[0].combo = addCombo(form, "&LED:");
    m_lists[1].combo = addCombo(form, "&Power:", false);
    m_pTarvex4 = addGroup(column, "Tarvex 4", form);
    m_lists[2].combo = addCombo(form, "L&ED:");
    m_lists[3].combo = addCombo(form, "P&ower:", false);
    column->addStretch(1);
}

bool CTestingForcePageSarko::FirstActivation() {
    CQelFe* fe = m_pNe ? m_pNe->FindFe(m_nUnit) : nullptr;
    // Sub-block 4 decides whether the unit has a Tarvex 4. Build applies the same test when it
    // registers the controls, so the page and its list agree.
    m_bTarvex4 = fe && fe->FindSb(4);
    m_lists[0].item = TestFindItem<CCfgList>(m_pRoot, m_nUnit, 1222, 3);
    m_lists[1].item = TestFindItem<CCfgList>(m_pRoot, m_nUnit, 1221, 3);
    if (m_bTarvex4) {
        m_lists[2].item = TestFindItem<CCfgList>(m_pRoot, m_nUnit, 1222, 4);
        m_lists[3].item = TestFindItem<CCfgList>(m_pRoot, m_nUnit, 1221, 4);
    } else {
        // The group is hidden and its two boxes get no item, but they stay in m_lists, so the
        // loops below run over them too.
        m_pTarvex4->hide();
    }
    for (CTstItemCombo& c : m_lists) c.Fill(m_pRoot);
    return true;
}

bool CTestingForcePageSarko::IsModified() {
    if (!m_bInitialised) return false;
    for (CTstItemCombo& c : m_lists)
        if (c.IsDirty(m_pRoot)) return true;
    return false;
}

void CTestingForcePageSarko::ShowUnsentMarks() {
    for (CTstItemCombo& c : m_lists) CfgCtrlShowUnsent(c.combo, m_bInitialised && c.IsDirty(m_pRoot));
}

void CTestingForcePageSarko::Redisplay() {
    for (CTstItemCombo& c : m_lists) c.Redisplay(m_pRoot, m_bKeepUnsent);
}

void CTestingForcePageSarko::Apply() {
    if (!m_bInitialised || !HasList()) return;
    for (CTstItemCombo& c : m_lists) c.Save(m_pRoot);
}

CTestingForcePageZVP::CTestingForcePageZVP(CQel* root, CQelNe* ne, unsigned unit)
    : CTestingForcePage(root, ne, false, "ZentriVantor") {
    // Set already here, because Build reads the unit back through GetUnit to make this page's
    // list.
    m_nUnit = unit;
    std::string slot;
    // The slot name goes in front of the type, as in "OU1A:ZentriVantor". Without a unit or a slot
    // name the bare type stays. OfferNormalState relies on the colon to find the type in the
    // title.
    if (CQelFe* fe = ne ? ne->FindFe(unit) : nullptr; fe && fe->GetFeSlotname(slot) >= 0 && !slot.empty())
        m_title = slot + ":ZentriVantor";
    auto* column = new QVBoxLayout(this);
    QFormLayout* form = nullptr;
    addGroup(column, "TX", form);
    m_tx.combo = addCombo(form, "Power:");
    column->addStretch(1);
}

bool CTestingForcePageZVP::FirstActivation() {
    // Sub-block -1 has to match the control Build registers for this page.
    m_tx.item = TestFindItem<CCfgList>(m_pRoot, m_nUnit, 1612, -1);
    m_tx.Fill(m_pRoot);
    return true;
}

bool CTestingForcePageZVP::IsModified() {
    return m_bInitialised && m_tx.IsDirty(m_pRoot);
}

void CTestingForcePageZVP::ShowUnsentMarks() {
    CfgCtrlShowUnsent(m_tx.combo, m_bInitialised && m_tx.IsDirty(m_pRoot));
}

void CTestingForcePageZVP::Redisplay() {
    m_tx.Redisplay(m_pRoot, m_bKeepUnsent);
}

void CTestingForcePageZVP::Apply() {
    if (m_bInitialised && HasList()) m_tx.Save(m_pRoot);
}

// ---- view ----

CTestingForceView* CTestingForceView::Create(CTeskApp* app) {
    // The constructor cannot report failure, so the parts that can fail are in Build. A failed
    // view is deleted here, which means the destructor must cope with a view that has no lists and
    // no tabs.
    auto* view = new CTestingForceView(app);
    if (view->Build()) return view;
    delete view;
    return nullptr;
}

CTestingForceView::CTestingForceView(CTeskApp* app) : m_pApp(app) {
    // -1 stands for a page without a list; ListIds leaves those out.
    m_lists.fill(-1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pSheet = new CTestingPropertySheet(this);
    column->addWidget(m_pSheet, 1);
    m_pPort = new fw::MessagePort(this);
    if (const CRegistryInfo* s = app ? app->GetRegistryInfo() : nullptr) m_nInterval = s->m_nForcedControlsRefresh;
    CQelNe* ne = app ? app->GetNodePtr() : nullptr;
    // Decides which positions, sub-blocks and pages apply everywhere in the view. Without a
    // network element it is false.
    m_bSingleIU = ne && !ne->IsORVUBasedNode();
    CQel* root = app ? app->GetModel() : nullptr;
    // All five fixed pages are made whether their units exist or not. Build decides which of them
    // get a list and a tab.
    m_pages[0] = std::make_unique<CTestingForcePageGen>(root, ne, m_bSingleIU);
    m_pages[1] = std::make_unique<CTestingForcePageIU>(root, ne, m_bSingleIU, 0);
    m_pages[2] = std::make_unique<CTestingForcePageIU>(root, ne, m_bSingleIU, 1);
    m_pages[3] = std::make_unique<CTestingForcePageSarko>(root, ne, false);
    m_pages[4] = std::make_unique<CTestingForcePageSarko>(root, ne, true);
    // Outdoor units of the first radio family; an OU1B or OU2B takes the place of an OU3A or OU4A,
    // whose page is released then.
    const std::vector<std::pair<const char*, int>> places =
        m_bSingleIU ? std::vector<std::pair<const char*, int>>{{"OU1", 5}, {"OU2", 6}}
                    : std::vector<std::pair<const char*, int>>{{"16", 5}, {"17", 6}, {"131", 7}, {"132", 8}, {"26", 7}, {"27", 8}};
    // The order of the table matters: 131 and 26 both lead to place 7, so when both qualify the
    // later 26 replaces the page made for 131. Assigning the new page deletes the earlier one.
    for (const auto& [key, place] : places) {
        CQelFe* fe = TestUnitAt(ne, key);
        // A unit of another type, or one that fails the compatibility check below, gets no page
        // and also leaves an earlier page in its place alone.
        if (!fe || (fe->IsA() != 2 && fe->IsA() != 3)) continue;
        if (!CVersionDB().GetCompatibilityStatus(77, fe->GetFeNumber(), root)) continue;
        m_pages[place] = std::make_unique<CTestingForcePageZVP>(root, ne, fe->GetFeNumber());
    }

    m_pPort->on(CTstCore::Message(), [this](std::uintptr_t w, std::intptr_t l) { return OnCoreNotification(w, l); });
    m_pPort->on(CTstForcedControlCore::Message(), [this](std::uintptr_t w, std::intptr_t l) { return OnScanStatus(w, l); });
    onCommand(32091, [this] { OnRefresh(); });
    onUpdate(32091, [](fw::CommandUi& ui) { ui.enable(true); });
    onCommand(32092, [this] { SendChanges(true); });
    // The running check stands first in the condition on purpose: the page checks after it take
    // the model lock and are reached just when no run is under way.
    onUpdate(32092, [this](fw::CommandUi& ui) {
        // A run holds the model while it may wait for the user (a password prompt): never wait for it here.
        ui.enable(!CPrgs::AnyActorRunning() && (IsControlTimeoutModified() || IsAnyPageModified()));
    });
    onUpdate(32121, [](fw::CommandUi& ui) { ui.enable(true); });
}

// Makes the lists and tabs and starts scanning. False means that the engines could not be bound or
// that there is no indoor unit; no list has been made by then.
bool CTestingForceView::Build() {
    if (!mtst::BindTestEngines(m_pApp, {&m_engine}, m_core, *m_pPort, [this] { return ListIds(); })) return false;
    CQelNe* ne = m_pApp->GetNodePtr();

    CQelFe* iuA = TestUnitAt(ne, "1");
    CQelFe* iuB = m_bSingleIU ? nullptr : TestUnitAt(ne, "2");
    if (!iuA && !iuB) return false;
    CQelFe* plugA = m_bSingleIU ? nullptr : TestUnitAt(ne, "13");
    CQelFe* plugB = m_bSingleIU ? nullptr : TestUnitAt(ne, "23");
    // A slot-3 unit of another type is treated as absent and gets neither list nor tab.
    if (plugA && plugA->IsA() != kSarkoType) plugA = nullptr;
    if (plugB && plugB->IsA() != kSarkoType) plugB = nullptr;
    // The cast rests on the constructor putting a CTestingForcePageGen at index 0.
    auto* gen = static_cast<CTestingForcePageGen*>(m_pages[0].get());

    // One setting to register: its item and sub-block, and the preset handed to AddControl, which
    // is 99 for the PRBS settings here and 1 for the others.
    struct Control {
        unsigned guid;
        int sb;
        int preset;
    };
    // Ties together the list that scans the controls, the engine objects that read and send them,
    // and the page that shows them. Each control has to go to both m_core and m_engine, or it
    // would be scanned but not sent, or the reverse.
    auto makeList = [&](int place, unsigned unit, const std::vector<Control>& controls) {
        const int id = m_core.CreateList();
        // The page then stays without a list, and the loops over the pages that test HasList pass
        // it by.
        if (id < 0) return;
        CTstForcedControlList* list = m_core.FindList(id);
        for (const Control& c : controls) {
            list->AddControl(c.preset, unit, c.guid, c.sb);
            m_engine.AddCfgObject(unit, c.guid, c.sb, -1, 0);
        }
        list->SetScanInterval(m_nInterval);
        m_lists[place] = id;
        m_pages[place]->SetList(&m_core, id);
        m_pages[place]->SetUnit(unit);
    };
    std::vector<Control> general{{1219, kGeneralSb, 1}};
    // These two conditions repeat those of the General page, so a control is registered just when
    // the page has a box in use for it.
    if (gen->IsTxUsed()) general.push_back({1220, kGeneralSb, 1});
    if (!m_bSingleIU) general.push_back({1218, kGeneralSb, 1});
    makeList(0, 0, general);
    const int sb2 = prbs2Sb(m_bSingleIU), sbf = prbsfSb(m_bSingleIU);
    const std::vector<Control> iu{{1222, 1, 1}, {1221, 1, 1},  {1222, 2, 1},  {1221, 2, 1},  {1223, sb2, 99},
                                  {1224, sb2, 99}, {1225, sb2, 99}, {1226, sbf, 99}, {1227, sbf, 99}, {1228, sbf, 99}};
    if (iuA) makeList(1, iuA->GetFeNumber(), iu);
    if (iuB) makeList(2, iuB->GetFeNumber(), iu);
    auto plugin = [](CQelFe* fe) {
        std::vector<Control> c{{1222, 3, 1}, {1221, 3, 1}};
        if (fe->FindSb(4)) c.insert(c.end(), {{1222, 4, 1}, {1221, 4, 1}});
        return c;
    };
    if (plugA) makeList(3, plugA->GetFeNumber(), plugin(plugA));
    if (plugB) makeList(4, plugB->GetFeNumber(), plugin(plugB));
    for (int place = 5; place < 9; ++place)
        if (m_pages[place]) makeList(place, m_pages[place]->GetUnit(), {{1612, -1, 1}});
    // Comes after the last control is registered, so that all of them are covered. LeaveModel
    // calls the matching RestoreAll.
    m_engine.SaveAll();

    const bool exists[9] = {true, iuA != nullptr, iuB != nullptr, plugA != nullptr, plugB != nullptr,
                            m_pages[5] != nullptr, m_pages[6] != nullptr, m_pages[7] != nullptr, m_pages[8] != nullptr};
    for (int place = 0; place < 9; ++place)
        if (exists[place]) m_pSheet->addTab(m_pages[place].get(), QString::fromStdString(m_pages[place]->Title()));
    // Connected after the tabs are added, because adding the first tab already changes the current
    // index. The first page is activated by hand below, once the lists have been started.
    QObject::connect(m_pSheet, &QTabWidget::currentChanged, this, [this] {
        if (CTestingForcePage* p = ActivePage()) p->Activate();
    });
    for (int id : ListIds()) m_core.StartList(id);
    if (CTestingForcePage* p = ActivePage()) p->Activate();
    // Set up after the first page has filled its boxes, so that filling does not set off the
    // marks.
    CfgCtrlWatchEdits(m_pSheet, [this] { ShowUnsentMarks(); });
    return true;
}

CTestingForceView::~CTestingForceView() {
    // Removing tabs changes the current index, which would activate pages in the middle of the
    // teardown. The engine and the core are silenced next for the same reason: no message should
    // reach a view that is going away.
    QObject::disconnect(m_pSheet, nullptr, this, nullptr);
    m_engine.SetNotificationWindow(nullptr);
    m_core.SetNotificationWindow(nullptr);
    // The lists stop before the pages and items they read go.
    m_core.RemoveAllLists();
    // The pages belong to m_pages. Taking them out of the sheet does not delete them; that is left
    // to the unique_ptrs, so each page is deleted once.
    for (auto& p : m_pages)
        if (p && m_pSheet->indexOf(p.get()) >= 0) m_pSheet->removeTab(m_pSheet->indexOf(p.get()));
}

void CTestingForceView::NearNodeBackToNormal() {
    // After LeaveModel the model may be gone, so it must not be locked or touched.
    if (m_bLeftModel) return;
    mtst::ModelLock hold(m_pApp ? m_pApp->GetModel() : nullptr);
    m_forcedHere.NearNodeBackToNormal();
}

void CTestingForceView::LeaveModel() {
    // Set first, so that a redisplay still waiting for a run to end finds it and leaves the items
    // alone. The scans stop before the engine restores its objects.
    m_bLeftModel = true;
    m_core.RemoveAllLists();
    m_engine.RestoreAll();
}

std::vector<int> CTestingForceView::ListIds() const {
    std::vector<int> ids;
    for (int id : m_lists)
        if (id >= 0) ids.push_back(id);
    return ids;
}

// Gives null when the sheet has no current page, so callers test the result.
CTestingForcePage* CTestingForceView::ActivePage() const {
    return dynamic_cast<CTestingForcePage*>(m_pSheet->currentWidget());
}

bool CTestingForceView::OnCommandHelp() {
    fw::showHelp(kForcedControlsHelp);
    return true;
}

std::int64_t CTestingForceView::GetActiveLastScanTime() { return m_core.ActiveLastScanTime(); }

bool CTestingForceView::IsActiveScanFailed() { return m_core.ActiveScanFailed(); }

int CTestingForceView::GetActiveScanInterval() { return m_core.ActiveScanInterval(); }

int CTestingForceView::GetActiveSecondsToNextScan() { return m_core.ActiveSecondsToNextScan(); }

void CTestingForceView::SetScanInterval(int seconds) {
    m_nInterval = seconds;
    m_core.SetScanInterval(ListIds(), seconds);
}

// A page that was never opened reports no change, since its boxes were never bound to compare with
// anything.
bool CTestingForceView::IsAnyPageModified() {
    for (auto& p : m_pages)
        if (p && p->HasList() && p->IsModified()) return true;
    return false;
}

void CTestingForceView::OnRefresh() {
    CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr;
    // Asked before the pause, so a refusal leaves the scans running as they were.
    if (main && !main->ConfirmReadFromNode()) return;
    PauseLists(m_core, ListIds(), true);
    // What the node reports now, and when: the status bar's read time follows the Refresh.
    const long r = RunTestEngine(m_pApp, m_engine, false, false);
    // The run's result goes to the lists and, below, to the control timeout, so both reflect the
    // same read.
    MarkListsAfterRefresh(m_core, ListIds(), r);
    // The pause ends with the run, also when the run posted no end.
    PauseLists(m_core, ListIds(), false);
    if (CBaseFrame* f = GetParentFrame(); f && f->GetDlgBar()) f->GetDlgBar()->RefreshControlTimeoutAfter(r);
    ShowUnsentMarks();
}

// Returns RESULT_PAGE_INVALID when a page fails its check, 0 when the user declines, and otherwise
// the result of the run, where SendBeforeClose takes a negative value as failure.
long CTestingForceView::SendChanges(bool question) {
    // Every page is checked before anything (the control timeout too) goes out.
    for (int place = 0; place < 9; ++place) {
        CTestingForcePage* p = m_pages[place].get();
        std::string message;
        if (!p || !p->HasList() || p->Validate(message)) continue;
        // The failing page is brought to the front before its message, so the user sees which
        // choice is meant.
        m_pSheet->setCurrentWidget(p);
        if (CBaseFrame* f = GetParentFrame()) f->activateWindow();
        ShowPageMessage(message);
        return RESULT_PAGE_INVALID;
    }
    // The control timeout is sent on its own, ahead of the question below, so declining that
    // question does not hold it back.
    if (IsControlTimeoutModified()) SendControlTimeout();
    CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr;
    if (question && main && !main->ConfirmSendToNode()) return 0;
    // All pages write to the model first; one run then sends everything together.
    for (auto& p : m_pages)
        if (p && p->HasList()) p->Apply();
    const long r = SendTracked();
    ShowUnsentMarks();
    return r;
}

long CTestingForceView::SendTracked() {
    // Sends go through the same m_forcedHere object that OfferNormalState and NearNodeBackToNormal
    // use, so what was forced from this window is handled in one place.
    return m_forcedHere.SendTracked(m_pApp, m_core, ListIds(), m_engine);
}

bool CTestingForceView::OfferNormalState() {
    // The function passed in builds the name shown for a control. On the page "OU1A:ZentriVantor"
    // an item called "ZentriVantor TX Power" with no sub-block holder becomes "OU1A:ZentriVantor:
    // TX Power".
    return m_forcedHere.OfferNormalState(
        m_pApp, m_core, ListIds(), m_engine, [this](int list, const CTstForcedControl& c) {
            CTestingForcePage* page = nullptr;
            // The list id leads from the control back to its page, since each list belongs to one
            // page.
            for (auto& p : m_pages)
                if (p && p->HasList() && p->GetList() == list) page = p.get();
            std::string name = page ? page->Title() + ": " : "";
            // Items of the same name sit in several sub-blocks (Tarvex 1, Tarvex 2): say which.
            std::string holder;
            if (auto* sb = dynamic_cast<CQelSb*>(c.m_pItem->GetParentVg()); sb && c.m_nSb != kGeneralSb)
                sb->GetInitialTypeName(holder);
            if (!holder.empty()) name += holder + " ";
            // A page titled with its unit's type ("OU1A:ZentriVantor") names it already: the item's own
            // name does not say it again.
            std::string item = c.m_pItem->GetName();
            const std::string title = page ? page->Title() : std::string();
            if (const auto colon = title.rfind(':'); colon != std::string::npos && holder.empty()) {
                const std::string type = title.substr(colon + 1) + " ";
                // The size test keeps a title that ends in a colon, whose type is just the added
                // space, from cutting anything. The space also makes the match end at a whole
                // word.
                if (type.size() > 1 && item.compare(0, type.size(), type) == 0) item.erase(0, type.size());
            }
            return name + item;
        });
}

// Returns whether the window may close. A failed check or a failed send keeps it open, while
// changes the user declines to send do not. With ask false the offer to return to normal is
// skipped.
bool CTestingForceView::SendBeforeClose(bool ask) {
    PauseLists(m_core, ListIds(), true);
    if (IsControlTimeoutModified() && AskYes(ask, "Do you want to send the modified timeout control value ?"))
        SendControlTimeout();
    bool keep = true;
    if (IsAnyPageModified() && AskYes(ask, "Do you want to send the modified forced control data into the the node.")) {
        const std::shared_ptr<base::MessageTarget> window = m_engine.GetNotificationWindow();
        // The engine's messages are held back during this send, because this function handles the
        // outcome itself; otherwise a failure would be shown twice. The old target is put back
        // straight after the run.
        m_engine.SetNotificationWindow(nullptr);
        const long r = SendChanges(ask);
        m_engine.SetNotificationWindow(window);
        // The run told the pages nothing: what the node took is shown as its own, the rest stays.
        RedisplayKeepingUnsent();
        // The page has already shown its own message, so no list of failures follows.
        if (r == RESULT_PAGE_INVALID) {
            keep = false;
        } else if (r < 0) {
            ShowTestFailures(&m_engine, !ask, r, m_pApp ? m_pApp->GetMainFrame() : nullptr);
            keep = false;
        }
    }
    PauseLists(m_core, ListIds(), false);
    // The offer comes last, when nothing before it has stopped the close; the user's answer to it
    // can still do so.
    return keep && (!ask || OfferNormalState());
}

void CTestingForceView::RedisplayKeepingUnsent() {
    for (auto& p : m_pages)
        if (p && p->HasList()) p->RedisplayKeepingUnsent();
}

void CTestingForceView::ShowUnsentMarks() {
    // A run may hold the model while it waits for the user, a scan while it reads the node: the mark
    // never waits for either, nor cuts a scan short; the frame's next tick marks.
    if (CPrgs::AnyActorRunning()) return;
    const CQelQueryLock hold(m_pApp ? m_pApp->GetModel() : nullptr, false);
    // The lock was asked for without waiting, so it may not have been granted. The marks then stay
    // as they are for now.
    if (!hold.Held()) return;
    for (auto& p : m_pages)
        if (p && p->HasList()) p->ShowUnsentMarks();
    ShowControlTimeoutUnsent();
}

std::intptr_t CTestingForceView::OnCoreNotification(std::uintptr_t wParam, std::intptr_t lParam) {
    // A finished run redraws the pages and lets the scans go on; a failed one just shows its
    // failures. The marks are brought up to date in both cases.
    if (wParam == CTstCore::kDone) {
        RedisplayKeepingUnsent();
        if (CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr) main->InvalidateReportView();
        PauseLists(m_core, ListIds(), false);
    } else if (wParam == CTstCore::kFailed) {
        ShowTestFailures(&m_engine, false, static_cast<long>(lParam), m_pApp ? m_pApp->GetMainFrame() : nullptr);
    }
    ShowUnsentMarks();
    return 1;
}

std::intptr_t CTestingForceView::OnScanStatus(std::uintptr_t, std::intptr_t lParam) {
    // lParam is the id of the scanned list. Just the page in front is redrawn, and the redraw
    // waits until no run is under way.
    if (CTestingForcePage* p = ActivePage(); p && p->GetList() == lParam)
        WhenNoRun(this, [this, lParam] {
            // The window closed while a run held the redisplay: its items may be gone with the model.
            if (m_bLeftModel) return;
            // Looked up again, because the user may have changed the tab while the redraw was
            // waiting.
            if (CTestingForcePage* a = ActivePage(); a && a->GetList() == lParam) a->RedisplayKeepingUnsent();
            ShowUnsentMarks();
        });
    // Outside the test above, so a scan of a list behind another tab also updates the report view.
    if (CapwFrameWnd* main = m_pApp ? m_pApp->GetMainFrame() : nullptr) main->InvalidateReportView();
    return 1;
}
