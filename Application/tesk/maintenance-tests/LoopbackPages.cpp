/*
 * Builds the loopback pages for indoor, outdoor, protected-hop and TORM units and keeps their
 * buttons in step with the loop items of the node model. CreateContainer drives the setup: the
 * core hands out a container, the page's BuildGroups makes lists in it, partly through the
 * operating-mode strategy working on the page, and the loops in those lists are bound to buttons.
 * A press goes through Pressed to Toggle on the loop, and RefreshButtons then redraws the buttons
 * from the model. Loop state is read under a lock on the shared root, while the set of unavailable
 * buttons has a mutex of its own.
 */
#include "maintenance-tests/LoopbackPages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QVBoxLayout>

#include "CfgItems/CfgFactory.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/LoopbackStrategies.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelItems.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "farend/QelFem.h"
#include "units/RadioStatusIF.h"
#include "maintenance-tests/core/TstCore.h"
#include "maintenance-tests/core/TstLoopbackCore.h"
#include "maintenance-tests/core/TstModel.h"
#include "shell/frame/BaseFrame.h"
#include "ui/UnsentMark.h"

namespace {

// IsUnitReachable builds a temporary item from one of these when the model's own copy has no read
// command: the first for unit types 2 and 3, the second for type 4.
constexpr unsigned kUnitTypeDefinition = 10092;   // item 1091
constexpr unsigned kUnitTypeDefinition2 = 10122;  // item 1121

// A null unit gives an empty string, so a FindFe result can be passed straight in, as the
// protected page does for its partner's title.
std::string slotName(CQelFe* fe) {
    std::string s;
    if (fe) fe->GetFeSlotname(s);
    return s;
}

// Numbered rows count from 1, so position 0 reads "1" and position 15 reads "16". Other rows are
// named by the loop's index, and an index outside 0 to 2 takes the last name.
std::string shortName(const CTstLoopback& loop, bool numbered, int position) {
    if (numbered) return std::to_string(position + 1);
    switch (loop.GetIndex()) {
        case 0: return "Interface";
        case 1: return "Equipment";
        case 2: return "Chain to interface";
        default: return "Chain to equipment";
    }
}

std::string holderName(CTstLoopback* loop) {
    std::string name;
    if (loop && loop->GetHolder()) loop->GetHolder()->GetVgName(name);
    return name;
}

}  // namespace

CTstLoopButton::CTstLoopButton(int id, QWidget* parent) : QToolButton(parent), m_nId(id) {
    setCheckable(true);
    setEnabled(false);  // until a loop is bound
    // The id doubles as the object name, so a button can be found among the page's children by its
    // number.
    setObjectName(QString::number(id));
    setMinimumWidth(28);
}

// ---- base page ----

CTstLoopbackPropPage::CTstLoopbackPropPage(CQelFe* unit, const CTstLoopbackEnv& env)
    : m_pUnit(unit), m_env(env) {
    m_pBody = new QVBoxLayout(this);
    m_pLabels = new QLabel(this);
    m_pLabels->setWordWrap(true);
    m_pBody->addWidget(m_pLabels);
    // Made here but put into the layout by CreateContainer after the groups and the stretch, which
    // keeps it at the foot of the page.
    m_pBottom = new QLabel(this);
    m_pBottom->setWordWrap(true);
    // An active loop must stand out from the diagram.
    // A loop not read shows neither on nor off: a dashed frame.
    setStyleSheet("QToolButton:checked { background: #e8a33d; border: 1px solid #8a5a10; }"
                  "QToolButton[notRead=\"true\"] { border: 1px dashed #606060; }"
                  "QToolButton:disabled { color: #a0a0a0; }");
}

CTstLoopbackPropPage::~CTstLoopbackPropPage() {
    // A negative number means the core gave no container, so there is nothing to stop.
    if (m_env.core && m_nContainer >= 0) m_env.core->StopContainer(m_nContainer);
}

// Joins slot name and type as "slot:type". Without a unit both parts are empty and the title is a
// bare colon.
std::string CTstLoopbackPropPage::Title() {
    std::string type;
    if (m_pUnit) m_pUnit->GetFeType(type);
    return slotName(m_pUnit) + ":" + type;
}

// Call once the page is constructed, since BuildGroups is overridden by the derived pages and the
// base constructor could not reach their versions. The strategy must know the page before
// BuildGroups uses it, and the labels are shown after BuildGroups because the strategy may set
// them there. False means there is no core or no container, and the page is then left without
// groups.
bool CTstLoopbackPropPage::CreateContainer(int scanInterval) {
    if (!m_env.core) return false;
    m_nContainer = m_env.core->CreateContainer(scanInterval);
    if (m_nContainer < 0) return false;
    if (CStrategyOperatingMode* s = Strategy()) s->SetPage(this);
    BuildGroups();
    ShowLabels();
    m_pBody->addStretch(1);
    m_pBody->addWidget(m_pBottom);
    // Without a strategy the page has no loops to watch.
    if (Strategy()) m_env.core->StartContainer(m_nContainer);
    RefreshButtons();
    return true;
}

int CTstLoopbackPropPage::NewList() {
    return m_env.core ? m_env.core->CreateList(m_nContainer) : -1;
}

// The button only borrows the loop, which belongs to its list in the core. A null loop leaves the
// button disabled, and RefreshButtons then passes over it.
void CTstLoopbackPropPage::Bind(CTstLoopButton* button, CTstLoopback* loop) {
    button->m_pLoop = loop;
    button->setEnabled(loop != nullptr);
    if (loop) button->setToolTip(QString::fromStdString(holderName(loop) + ":" + loop->GetTooltip()));
}

void CTstLoopButton::ShowNotRead(bool notRead) {
    // Polishing is costly and RefreshButtons calls this for each bound button, so an unchanged
    // state stops here. A property not yet set reads as false.
    if (property(kNotReadProperty).toBool() == notRead) return;
    setProperty(kNotReadProperty, notRead);
    QString tip = toolTip();
    const QString mark = QStringLiteral(" (not read)");
    // The old mark is cut off before a new one is added, so the tooltip cannot gather two of them.
    if (tip.endsWith(mark)) tip.chop(mark.size());
    setToolTip(notRead ? tip + mark : tip);
    // The style sheet reads the property when the button is polished.
    style()->unpolish(this);
    style()->polish(this);
}

bool CTstLoopButton::IsShownNotRead() const {
    return property(kNotReadProperty).toBool();
}

// Makes one box with a button for each loop that passes the index filter; an empty filter passes
// them all. A missing or empty list adds no box and returns an empty row, so callers need not
// check first. The widgets belong to the box, and the returned pointers are borrowed.
std::vector<CTstLoopButton*> CTstLoopbackPropPage::AddRow(const std::string& title, int list, int group, bool indicators,
                                                          const std::vector<int>& requested,
                                                          const std::set<int>& indexes) {
    std::vector<CTstLoopButton*> row;
    CTstLoopbackList* l = m_env.core ? m_env.core->FindList(m_nContainer, list) : nullptr;
    if (!l || l->Loops().empty()) return row;
    auto* box = new QGroupBox(QString::fromStdString(title), this);
    auto* grid = new QGridLayout(box);
    grid->setSpacing(2);
    int position = 0;
    const bool numbered = group > 0;
    for (const auto& loop : l->Loops()) {
        // Skipped before position is raised, so the buttons stay closely numbered and requested is
        // matched to the loops shown, not to the loops in the list.
        if (!indexes.empty() && !indexes.count(loop->GetIndex())) continue;
        // Group 2, position 5 gets id 205. Rows of group 0 start again from id 0, so their ids are
        // not unique on a page with several such rows.
        auto* b = new CTstLoopButton(group * 100 + position, box);
        b->m_nGroup = group;
        b->m_nPosition = position;
        b->setText(QString::fromStdString(shortName(*loop, numbered, position)));
        // When requested is shorter than the row, the remaining buttons keep the value they were
        // constructed with.
        if (static_cast<std::size_t>(position) < requested.size()) b->m_nRequested = requested[static_cast<std::size_t>(position)];
        Bind(b, loop.get());
        // Connected to clicked, not toggled: setChecked in RefreshButtons emits toggled, which
        // would turn a mere redraw into a press.
        QObject::connect(b, &QToolButton::clicked, this, [this, b] { Pressed(b); });
        const int column = numbered ? position % 16 : position;
        grid->addWidget(b, 0, column);
        if (indicators) {
            // The indicator is disabled because it only displays the loop's state. It sits in the
            // row under its button, in the same column.
            auto* ind = new QToolButton(box);
            ind->setCheckable(true);
            ind->setEnabled(false);
            ind->setFixedSize(14, 10);
            b->m_pIndicator = ind;
            grid->addWidget(ind, 1, column, Qt::AlignHCenter);
        }
        m_buttons.push_back(b);
        row.push_back(b);
        ++position;
    }
    m_pBody->addWidget(box);
    return row;
}

// Pair buttons are included once they have a loop, whereas m_buttons may also hold unbound ones.
// Callers therefore still test m_pLoop.
std::vector<CTstLoopButton*> CTstLoopbackPropPage::Buttons() const {
    std::vector<CTstLoopButton*> out(m_buttons);
    for (CTstLoopButton* p : m_pairs)
        if (p->m_pLoop) out.push_back(p);
    return out;
}

// Returns the first match, or null when the group has no such position. Group 0 may be used by
// several rows, so a lookup there finds the earliest one.
CTstLoopButton* CTstLoopbackPropPage::ButtonAt(int group, int position) const {
    for (CTstLoopButton* b : m_buttons)
        if (b->m_nGroup == group && b->m_nPosition == position) return b;
    return nullptr;
}

void CTstLoopbackPropPage::RefreshButtons() {
    std::set<CTstLoopButton*> unavailable;
    {
        // The set is copied and its mutex released before the model lock is taken, so this method
        // does not hold both at once and the order of the two locks cannot matter here.
        std::lock_guard<std::mutex> g(m_unavailableMutex);
        unavailable = m_unavailable;
    }
    mtst::ModelLock hold(m_env.root);
    for (CTstLoopButton* b : Buttons()) {
        if (!b->m_pLoop) continue;
        // A loop item the node did not answer, or that a Refresh skipped, is shown neither on nor off.
        const bool read = mtst::HoldsNodeValue(b->m_pLoop->GetItem());
        // An unread item counts as off here, whatever IsActive would say, and ShowNotRead marks
        // the difference.
        const bool on = read && b->m_pLoop->IsActive();
        b->ShowNotRead(!read);
        // A loop set here and not yet on the node.
        CfgCtrlShowUnsent(b, b->m_pLoop->GetItem()->IsModified());
        b->setChecked(on);
        // Being unavailable disables a button without hiding its state. It is enabled again at the
        // first refresh after the set no longer holds it.
        b->setEnabled(!unavailable.count(b));
        if (b->m_pIndicator) b->m_pIndicator->setChecked(on);
    }
}

// A shared handler, when set, takes the press in place of the page. OnButtonToggled then runs only
// if that handler calls it.
void CTstLoopbackPropPage::Pressed(CTstLoopButton* button) {
    if (m_env.shared && m_env.shared->toggled)
        m_env.shared->toggled(this, button);
    else
        OnButtonToggled(button);
}

// Does nothing until MakeFarEndTimeout has made an item and a link is there. The lock is held
// across the node read, so the check for a typed value and the read that would overwrite it cannot
// be separated.
void CTstLoopbackPropPage::ReadFarEndTimeoutOnce() {
    if (!m_pFarTimeout || m_bFarTimeoutRead || !m_env.link) return;
    std::vector<char> buffer(4096, 0);
    mtst::ModelLock hold(m_env.root);
    // A value the user typed and has not sent stays.
    if (m_pFarTimeout->IsModified()) return;
    if (m_pFarTimeout->ReadFromNode(m_env.link, buffer.data(), 4096, kFarTimeoutUnit) < 0) return;
    m_pFarTimeout->Save();
    // Set only after a good read, so a failed read is tried again at the next call.
    m_bFarTimeoutRead = true;
}

void CTstLoopbackPropPage::OnButtonToggled(CTstLoopButton* button) {
    if (!button || !button->m_pLoop) return;
    // The indicator does not take clicks, so it is flipped here by hand. RefreshButtons then sets
    // it and the button from the model, which has the last word if the toggle did not take.
    if (button->m_pIndicator) button->m_pIndicator->setChecked(!button->m_pIndicator->isChecked());
    button->m_pLoop->Toggle(button->m_nRequested);
    // One item, one state: the other buttons of the item follow the model.
    RefreshButtons();
}

// Sets a wanted state instead of flipping: with state true and the loop already active nothing is
// toggled, so a repeated call does no harm.
void CTstLoopbackPropPage::SetLinkedButtonState(CTstLoopButton* button, bool state) {
    if (!button || !button->m_pLoop) return;
    if (button->m_pIndicator) button->m_pIndicator->setChecked(state);
    bool active = false;
    {
        mtst::ModelLock hold(m_env.root);
        // A loop not read is shown off: the linked press turns it on as the user sees it.
        active = mtst::HoldsNodeValue(button->m_pLoop->GetItem()) && button->m_pLoop->IsActive();
    }
    // The model lock has ended with the block above, so it is not held here while the loop
    // toggles.
    if (active != state) button->m_pLoop->Toggle(-1);
    RefreshButtons();
}

// Takes back loops that were switched on here and not sent, on buttons that have an indicator,
// such as the bus rows. A loop switched off but unsent is modified yet not active, so it is left
// as it is.
void CTstLoopbackPropPage::UndoUnsentLoops() {
    for (CTstLoopButton* b : Buttons()) {
        if (!b->m_pLoop || !b->m_pIndicator) continue;
        CCfgObject* item = b->m_pLoop->GetItem();
        bool undo = false;
        {
            mtst::ModelLock hold(m_env.root);
            undo = item && item->IsModified() && b->m_pLoop->IsActive();
        }
        if (!undo) continue;
        b->m_pLoop->Toggle(-1);
        mtst::ModelLock hold(m_env.root);
        // Comes after the toggle back, so the item is left neither active from this page nor
        // marked as an edit waiting to be sent.
        item->ForgetEdit();
    }
}

// Has the engine pass over the items in this refresh, with the reason, and adds the buttons to the
// unavailable set. It does not clear earlier entries and changes no widget, so the effect shows at
// the next RefreshButtons.
void CTstLoopbackPropPage::SetUnavailable(const std::vector<CTstLoopButton*>& buttons, long why,
                                          const std::string& reason) {
    if (m_env.engine)
        for (CTstLoopButton* b : buttons)
            if (b->m_pLoop && b->m_pLoop->GetItem()) m_env.engine->SkipOnThisRefresh(b->m_pLoop->GetItem(), why, reason);
    std::lock_guard<std::mutex> g(m_unavailableMutex);
    m_unavailable.insert(buttons.begin(), buttons.end());
}

// Only stores the text. It reaches the screen when ShowLabels next runs, so a label set after
// CreateContainer needs another call.
bool CTstLoopbackPropPage::SetLabel(int index, const std::string& text) {
    m_labels[index] = text;
    return true;
}

void CTstLoopbackPropPage::DestroyLabel(int index) {
    m_labels.erase(index);
}

void CTstLoopbackPropPage::DestroyItem(int id) {
    // Hidden, not deleted: GetPairButton finds buttons by their place in m_pairs, and removing one
    // would shift those after it.
    for (CTstLoopButton* p : m_pairs)
        if (p->GetControlId() == id) p->hide();
}

void CTstLoopbackPropPage::SetItemText(int id, const std::string& text) {
    // Item texts share the label map under an offset, so id 5 is stored at 1005, clear of label
    // indexes below 1000.
    m_labels[1000 + id] = text;
}

void CTstLoopbackPropPage::SetRoleText(const std::string& text) {
    if (m_pRole) m_pRole->setText(QString::fromStdString(text));
}

void CTstLoopbackPropPage::ShowLabels() {
    std::string text;
    for (const auto& [index, label] : m_labels) {
        if (label.empty()) continue;
        if (!text.empty()) text += "   |   ";
        std::string shown = label;
        // Labels write an ampersand as "&&", but a QLabel without a buddy would show both.
        // Searching on from at + 1 keeps the one left over from being paired again, so "A && B"
        // becomes "A & B" and "&&&&" becomes "&&".
        for (std::size_t at = shown.find("&&"); at != std::string::npos; at = shown.find("&&", at + 1)) shown.erase(at, 1);
        text += shown;
    }
    m_pLabels->setText(QString::fromStdString(text));
}

CToggledImageButtonIF* CTstLoopbackPropPage::GetPairButton(int kind, int index) {
    // kind counts from 1 and index is 0 or 1, so kind 3, index 1 is button 5. A kind of 0 wraps to
    // a huge number, which is harmless as the range tests come before the lookup.
    const std::size_t at = static_cast<std::size_t>((kind - 1) * 2 + index);
    return kind >= 1 && index >= 0 && index <= 1 && at < m_pairs.size() ? m_pairs[at] : nullptr;
}

void CTstLoopbackPropPage::MapButton(CToggledImageButtonIF* button, CTstLoopback* loopback) {
    // A null pointer or another kind of button fails the cast and is ignored.
    if (auto* b = dynamic_cast<CTstLoopButton*>(button)) Bind(b, loopback);
}

// Adds one numbered row for a bus and returns its list, or -1 when the bus could not be queried,
// its loops could not be added or they are already held by another row.
int CTstLoopbackPropPage::AddBusLoopback(int connection, int bfiCode, int unit, const std::string& title) {
    // A connection the strategy could not query names no sub-blocks.
    if (connection < 1 || bfiCode < 1) return -1;
    // A negative unit stands for the page's own unit.
    const unsigned fe = unit < 0 && m_pUnit ? m_pUnit->GetFeNumber() : static_cast<unsigned>(unit);
    const int list = NewList();
    if (list < 0) return -1;
    long r = m_env.core->AddTributaryLoops(m_nContainer, list, m_env.engine, bfiCode, fe);
    // A plug-in unit's bus channels are held by the indoor unit it sits in.
    CQelFe* near = fe <= mtst::kLastNearUnit && m_env.root && m_env.root->GetNodePtr()
                       ? m_env.root->GetNodePtr()->FindFe(fe)
                       : nullptr;
    // The second try with the parent's number is made only while the list is still empty, so a
    // partly filled list does not receive loops from two units.
    if (r < 0 && near && near->GetParentFe() && m_env.core->FindList(m_nContainer, list)->Loops().empty())
        r = m_env.core->AddTributaryLoops(m_nContainer, list, m_env.engine, bfiCode, near->GetParentFe()->GetFeNumber());
    // Bus rows have 16 buttons, so the division numbers them in turn in spite of the few radio
    // buttons before them. With 4 radio buttons the sizes 4, 20 and 36 give groups 1, 2 and 3.
    const int group = static_cast<int>(m_buttons.size()) / 16 + 1;
    if (r == CTstLoopbackCore::kHeldElsewhere) {
        AddHeldElsewhereRow(title, group);
        return -1;
    }
    // Loops added before a failure are still shown, though the caller gets -1. With none added,
    // AddRow makes no box.
    AddRow(title, list, group, true);
    return r < 0 ? -1 : list;
}

void CTstLoopbackPropPage::AddHeldElsewhereRow(const std::string& title, int group) {
    // The bus is shown, but its loops are pressed on the row that has them: one press, one loop.
    auto* box = new QGroupBox(QString::fromStdString(title), this);
    box->setToolTip(QStringLiteral("The node reports the same connection for this bus as for a bus above: "
                                   "its tributaries are the ones looped there."));
    auto* grid = new QGridLayout(box);
    grid->setSpacing(2);
    // The 16 unbound buttons also go into m_buttons, so the next bus still gets the next group
    // number and the pairing of rows on the protected page holds.
    for (int position = 0; position < 16; ++position) {
        auto* b = new CTstLoopButton(group * 100 + position, box);
        b->m_nGroup = group;
        b->m_nPosition = position;
        b->setText(QString::number(position + 1));
        Bind(b, nullptr);
        grid->addWidget(b, 0, position);
        m_buttons.push_back(b);
    }
    m_pBody->addWidget(box);
}

void CTstLoopbackPropPage::AddFarEndTormLoopbacks(int, int, int, int) {
    // Only the TORM page has far-end TORM groups.
}

// The three SetUnit methods fill an existing list and make no buttons. Loops put into
// m_nTarvexList reach the pair buttons through FinishLoopbacks1.
void CTstLoopbackPropPage::SetUnit1(int list, int fe) {
    if (m_env.core) m_env.core->AddTarvexLoops(m_nContainer, list, m_env.engine, static_cast<unsigned>(fe));
}

void CTstLoopbackPropPage::SetUnit2(int list, int fe) {
    if (m_env.core) m_env.core->AddTarvexLoopsChecked(m_nContainer, list, m_env.engine, static_cast<unsigned>(fe));
}

void CTstLoopbackPropPage::SetUnit3(int list, int fe) {
    if (m_env.core) m_env.core->AddTarvexLoops34(m_nContainer, list, m_env.engine, static_cast<unsigned>(fe));
}

void CTstLoopbackPropPage::FinishLoopbacks1() {
    CTstLoopbackList* l = m_env.core ? m_env.core->FindList(m_nContainer, m_nTarvexList) : nullptr;
    CStrategyOperatingMode* s = Strategy();
    if (!l || !s) return;
    int k = 0;
    for (const auto& loop : l->Loops()) {
        // The order in the list decides the button: loops 0 and 1 go to kind 1, and loop 5 goes to
        // kind 3, index 1.
        s->MapIUPageButton(k / 2 + 1, k % 2, loop.get());
        ++k;
    }
}

void CTstLoopbackPropPage::FinishLoopbacks2() {
    FinishLoopbacks1();
}

// Returns 0 when the unit has no far hop, which callers test as hop < 1. Real hops count from 1.
int CTstLoopbackPropPage::GetFarHop() const {
    CQelNe* ne = m_env.root ? m_env.root->GetNodePtr() : nullptr;
    auto* fem = ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
    if (!fem || !fem->HasFarNodes() || !m_pUnit) return 0;
    BYTE slot = 0;
    m_pUnit->GetFeSlotByte(slot);
    const int hop = fem->GetHopIDFromNearRadio(slot);
    return hop < 1 ? 0 : hop;
}

bool CTstLoopbackPropPage::IsUnitReachable(unsigned unit, long& answer) {
    // False with an answer of 0 means the node could not be asked, for want of a unit, link or
    // item. A negative answer is the node read's own failure code, which UpdateAvailability puts
    // into its message.
    answer = 0;
    CQelNe* ne = m_env.root ? m_env.root->GetNodePtr() : nullptr;
    // The unit asked may be the partner of the page's own unit in a protected pair.
    CQelFe* fe = ne ? ne->FindFe(unit) : nullptr;
    if (!fe || !m_env.link) return false;
    const int type = fe->IsA();
    // Types 2 and 3 are checked through item 1091 and type 4 through item 1121. Other types have
    // no item to ask for and count as unreachable.
    const unsigned id = type == 2 || type == 3 ? 1091 : type == 4 ? 1121 : 0;
    if (!id) return false;
    mtst::ModelLock hold(m_env.root);
    CCfgObject* item = ne->SeekCfgObject(unit, id, CFG_NO_PARAM, CFG_NO_PARAM);
    if (!item) return false;
    // The unit's own copy may have no read command of its own (its type is known from the
    // structure); the node must answer for the unit to count as reachable.
    std::unique_ptr<CCfgObject> probe;
    if (item->GetReadTemplate().empty()) {
        probe.reset(QelMakeItem(id == 1091 ? kUnitTypeDefinition : kUnitTypeDefinition2, fe));
        if (!probe) return false;
        // item only borrows the temporary one; probe keeps it alive until the read below is done.
        item = probe.get();
    }
    std::vector<char> buffer(4096, 0);
    answer = item->ReadFromNode(m_env.link, buffer.data(), 4096, unit);
    return answer >= 0;
}

// Asks the node itself, unlike HopByStatus, which uses scanned status. A negative answer means the
// query failed, while false with an answer of 0 or more means the hop is down or there is no far
// hop to ask about.
bool CTstLoopbackPropPage::IsHopUp(long& answer) {
    answer = 0;
    CQelNe* ne = m_env.root ? m_env.root->GetNodePtr() : nullptr;
    auto* fem = ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
    const int hop = GetFarHop();
    if (!fem || hop < 1) return false;
    bool up = false;
    mtst::ModelLock hold(m_env.root);
    answer = fem->QueryHopUp(up, m_env.link, hop, nullptr);
    return answer >= 0 && up;
}

// Returns two buttons whatever the unit is. If the type has no radio loop or no list can be made,
// they stay unbound and disabled.
std::vector<CTstLoopButton*> CTstLoopbackPropPage::AddRadioLoops(unsigned unit, const std::string& title) {
    // Two plain-toggle buttons, bound only when the unit's type has a radio loop.
    auto* box = new QGroupBox(QString::fromStdString(title), this);
    auto* row = new QHBoxLayout(box);
    std::vector<CTstLoopButton*> buttons;
    for (int i = 0; i < 2; ++i) {
        // The count of buttons so far keeps the ids apart: on the protected page the first unit
        // gets 9400 and 9401, the partner 9402 and 9403.
        auto* b = new CTstLoopButton(9400 + static_cast<int>(m_buttons.size()), box);
        b->setText(i == 0 ? "Interface" : "Equipment");
        QObject::connect(b, &QToolButton::clicked, this, [this, b] { Pressed(b); });
        row->addWidget(b);
        m_buttons.push_back(b);
        buttons.push_back(b);
    }
    m_pBody->addWidget(box);
    CQelNe* ne = m_env.root ? m_env.root->GetNodePtr() : nullptr;
    CQelFe* fe = ne ? ne->FindFe(unit) : nullptr;
    const int type = fe ? fe->IsA() : 0;
    if (!(type == 2 || type == 3 || type == 4)) return buttons;
    const int list = NewList();
    if (list < 0) return buttons;
    if (type == 4)
        m_env.core->AddRadioLoop2(m_nContainer, list, m_env.engine, unit);
    else
        m_env.core->AddRadioLoop(m_nContainer, list, m_env.engine, unit);
    CTstLoopbackList* l = m_env.core->FindList(m_nContainer, list);
    // Loops are bound in list order, the first to "Interface" and the second to "Equipment",
    // stopping at the shorter of the two.
    for (std::size_t i = 0; l && i < l->Loops().size() && i < buttons.size(); ++i) Bind(buttons[i], l->Loops()[i].get());
    return buttons;
}

// Without a far hop no item is made, and ReadFarEndTimeoutOnce has nothing to read. m_farTimeout
// owns the item and m_pFarTimeout only points to it.
void CTstLoopbackPropPage::MakeFarEndTimeout() {
    const int hop = GetFarHop();
    if (hop < 1 || !m_pUnit) return;
    m_farTimeout.reset(CfgCreateItem(kControlTimeoutDefinition, m_pUnit, hop));
    if (!m_farTimeout) return;
    m_farTimeout->MakeItBeFarEndCommand(hop);
    m_pFarTimeout = m_farTimeout.get();
}

// ---- indoor unit ----

CTstLoopbackIUPage::~CTstLoopbackIUPage() {
    // Unsent loops were taken back when the window left the model; the items may be gone now.
    if (m_env.shared) m_env.shared->links.clear();
}

// The pair buttons are made before the strategy is used, since GetPairButton returns null until
// they exist. The list has to be there before the strategy sets the units and finishes the loops,
// because FinishLoopbacks1 reads it.
void CTstLoopbackIUPage::BuildGroups() {
    m_pRole = new QLabel(this);
    m_pBody->addWidget(m_pRole);
    auto* pairsBox = new QGroupBox("Tarvex loops", this);
    auto* pairsRow = new QHBoxLayout(pairsBox);
    for (int i = 0; i < 8; ++i) {
        // Ids run from 8637 to 8644. Even places are interface loops and odd ones equipment loops,
        // which matches the index GetPairButton takes.
        auto* b = new CTstLoopButton(8637 + i, pairsBox);
        b->setText(i % 2 == 0 ? "Interface" : "Equipment");
        QObject::connect(b, &QToolButton::clicked, this, [this, b] { Pressed(b); });
        pairsRow->addWidget(b);
        m_pairs.push_back(b);
    }
    m_pBody->addWidget(pairsBox);
    if (CStrategyOperatingMode* s = Strategy()) {
        for (int kind = 1; kind <= 4; ++kind) s->SetIUPageButtons(kind);
        s->InitIUPage();
        m_nTarvexList = NewList();
        s->SetupIUPageLoopbacks();
        s->SetIUPageUnits(m_nTarvexList);
        s->FinishIUPageLoopbacks();
        s->LabelIUPage();
    }
    for (CTstLoopButton* p : m_pairs) {
        // Pairs the strategy left without a loop are hidden, so the row shows just the buses this
        // unit has.
        p->setVisible(p->m_pLoop != nullptr);
        if (p->m_pLoop) {
            // "IUA:ORVU 19,Tarvex 1": the bus is enough on the button.
            std::string holder = holderName(p->m_pLoop);
            // Keeps what follows the last comma or colon, so the name above becomes "Tarvex 1". A
            // name with neither is used whole.
            holder = holder.substr(holder.find_last_of(",:") == std::string::npos ? 0 : holder.find_last_of(",:") + 1);
            p->setText(QString::fromStdString(holder + "\n" + shortName(*p->m_pLoop, false, 0)));
        }
    }
    // Own channel loops, then those of the 2M plug-in units in the indoor unit's slots.
    const int own = NewList();
    if (own >= 0 && m_pUnit) {
        m_env.core->AddChannelLoops(m_nContainer, own, m_env.engine, m_pUnit->GetFeNumber(), false);
        // Group 0 makes AddRow name the buttons by loop kind instead of numbering them.
        AddRow("2M Interface", own, 0, false);
    }
    // Without a unit the loop runs over an empty list.
    for (CQelFe* child : m_pUnit ? m_pUnit->GetChildren() : CQelFe::FeList{}) {
        const int type = child ? child->IsA() : 0;
        if (type != 5 && type != 6) continue;
        const int list = NewList();
        if (list < 0) continue;
        m_env.core->AddChannelLoops(m_nContainer, list, m_env.engine, child->GetFeNumber(), type == 6);
        AddRow(slotName(child) + " 2M channels", list, 0, false);
    }
    unsigned mode = 0;
    CQelNe* ne = m_env.root ? m_env.root->GetNodePtr() : nullptr;
    // The box is made in operating mode 2 only, and once for the pages that share m_env.shared:
    // the first page to get here makes it and the next finds it set.
    if (ne && ne->QueryOperatingMode(mode) >= 0 && mode == 2 && m_env.shared && !m_env.shared->linkBox) {
        auto* box = new QCheckBox("&Link loopbacks in IUA and IUB", this);
        m_env.shared->linkBox = box;
        CTstLoopbackShared* shared = m_env.shared;
        // The state is written to the shared block, so the other page sees it too. The lambda
        // holds that pointer and not the page, so the block must outlive the box.
        QObject::connect(box, &QCheckBox::toggled, this, [shared](bool on) { shared->linkOn = on; });
        m_pBody->addWidget(box);
    }
    m_pBottom->setText(
        "Setting loopbacks will break traffic over the radio hop and/or 2M interfaces.\n"
        "Tarvex loops will break the management connection to the outdoor units for the duration of the loopback.");
}

// ---- outdoor unit ----

void CTstLoopbackOUPage::BuildGroups() {
    m_pHopStatus = new QLabel(this);
    m_pBody->addWidget(m_pHopStatus);
    const unsigned unit = m_pUnit ? m_pUnit->GetFeNumber() : 0;
    m_radioOfUnit.emplace_back(unit, AddRadioLoops(unit, "Radio loops"));
    m_radio = m_radioOfUnit.back().second;
    // Buttons added from here on are the tributaries, so the radio row has to be built first. It
    // adds 2 buttons, which makes index 2 the first tributary.
    const std::size_t tributaries = m_buttons.size();
    if (CStrategyOperatingMode* s = Strategy()) {
        s->SetupOUPageLoopbacks();
        s->LabelOUPage();
    }
    m_tributaries.assign(m_buttons.begin() + static_cast<long>(tributaries), m_buttons.end());
    MakeFarEndTimeout();
    m_pBottom->setText(
        "Setting loopbacks will break traffic over the radio hop and/or 2M interfaces.\n"
        "Outdoor unit loop to interface will break the management connection to the outdoor units until the "
        "loopback expires");
}

// One radio that is up settles it. Otherwise a radio whose state was not read outweighs one that
// is down: down and not read together give NotRead. A missing radio, or one without status, counts
// as down.
CTstLoopbackOUPage::Hop CTstLoopbackOUPage::HopByStatus() {
    CQelNe* ne = m_env.root ? m_env.root->GetNodePtr() : nullptr;
    std::vector<CQelFe*> radios{m_pUnit};
    if (ne && m_nSecondFe >= 0) radios.push_back(ne->FindFe(static_cast<unsigned>(m_nSecondFe)));
    mtst::ModelLock hold(m_env.root);
    Hop hop = Hop::Down;
    for (CQelFe* radio : radios) {
        bool up = false;
        auto* status = dynamic_cast<CQelRadioStatusIF*>(radio);
        const long r = status ? status->QScHopUp(up) : QEL_E_FAIL;
        if (r >= 0 && up) return Hop::Up;
        if (r == QEL_E_HOP_NOT_READ) hop = Hop::NotRead;
    }
    return hop;
}

void CTstLoopbackOUPage::ShowAlarmState(bool on) {
    if (!m_pHopStatus) return;
    m_pHopStatus->setVisible(on);
    if (!on) return;
    // A state no status scan read is neither up nor down.
    const Hop hop = HopByStatus();
    m_pHopStatus->setText(hop == Hop::Up ? "Hop up" : hop == Hop::Down ? "Hop down" : "Hop not read");
    m_pHopStatus->setStyleSheet(hop == Hop::Up ? "color: #107010;" : hop == Hop::Down ? "color: #b01010;" : "color: #606060;");
}

// Run before the items are refreshed, so the engine can pass over those that would go unanswered.
// Each radio row depends on its own unit, so a silent partner does not disable the other unit's
// loops, while the tributaries depend on the hop.
void CTstLoopbackOUPage::UpdateAvailability() {
    {
        // The block frees the mutex before SetUnavailable locks it again. A std::mutex is not
        // recursive, so holding it further would deadlock.
        std::lock_guard<std::mutex> g(m_unavailableMutex);
        m_unavailable.clear();
    }
    // A check the node refused or left unanswered is said with the loops it left unread; a hop the
    // node says is down leaves them unread unlisted, as the page shows that hop.
    const auto because = [](const std::string& what, long answer) {
        // When the code has no text the brackets are left out, so the reason does not end in "()".
        const std::string text = QelFailureText(answer);
        return "not read: " + what + (text.empty() ? std::string() : " (" + text + ")");
    };
    long answer = 0;
    for (const auto& [unit, buttons] : m_radioOfUnit)
        if (!IsUnitReachable(unit, answer))
            SetUnavailable(buttons, answer, because("the unit did not answer the check before it", answer));
    if (!IsHopUp(answer))
        SetUnavailable(m_tributaries, answer,
                       answer < 0 ? because("the hop's state was not read", answer) : "not read: the hop is down");
}

// ---- protected hop ----

CTstLoopbackProtHopPage::CTstLoopbackProtHopPage(CQelFe* unit, int partner, const CTstLoopbackEnv& env)
    : CTstLoopbackOUPage(unit, env) {
    // A negative partner means the unit has none, and BuildGroups then makes a single radio row.
    m_nSecondFe = partner;
}

void CTstLoopbackProtHopPage::BuildGroups() {
    m_pHopStatus = new QLabel(this);
    m_pBody->addWidget(m_pHopStatus);
    const unsigned first = m_pUnit ? m_pUnit->GetFeNumber() : 0;
    m_radioOfUnit.emplace_back(first, AddRadioLoops(first, slotName(m_pUnit) + " radio loops"));
    if (m_nSecondFe >= 0) {
        CQelNe* ne = m_env.root ? m_env.root->GetNodePtr() : nullptr;
        const auto second = static_cast<unsigned>(m_nSecondFe);
        m_radioOfUnit.emplace_back(second, AddRadioLoops(second, slotName(ne ? ne->FindFe(second) : nullptr) + " radio loops"));
    }
    m_radio.clear();
    // m_radio is the flat list over both units, while m_radioOfUnit keeps them apart for the check
    // of each unit.
    for (const auto& [unit, buttons] : m_radioOfUnit) m_radio.insert(m_radio.end(), buttons.begin(), buttons.end());
    const std::size_t tributaries = m_buttons.size();
    if (CStrategyOperatingMode* s = Strategy()) {
        s->InitProtHopPage();
        s->SetupOUPageLoopbacks();
        s->LabelProtHopPage();
    }
    m_tributaries.assign(m_buttons.begin() + static_cast<long>(tributaries), m_buttons.end());
    m_pLinkBox = new QCheckBox("&Link loopbacks", this);
    m_pBody->addWidget(m_pLinkBox);
    MakeFarEndTimeout();
    m_pBottom->setText(
        "Setting loopbacks will break traffic over the radio hop and/or 2M interfaces.\n"
        "Outdoor unit loop to interface will break the management connection to the outdoor units until the "
        "loopback expires");
}

void CTstLoopbackProtHopPage::OnButtonToggled(CTstLoopButton* button) {
    // The base call ends in RefreshButtons, so isChecked() below gives the model's state and not
    // just the click.
    CTstLoopbackPropPage::OnButtonToggled(button);
    // The IUA and IUB rows follow each other while the box is ticked.
    if (!m_pLinkBox || !m_pLinkBox->isChecked() || !button || button->m_nGroup < 1) return;
    // Rows are paired 1 with 2 and 3 with 4: an odd group looks one up, an even group one down.
    const int other = button->m_nGroup % 2 == 1 ? button->m_nGroup + 1 : button->m_nGroup - 1;
    // Goes through SetLinkedButtonState and not Pressed, so the linked row does not answer back
    // and toggle this one again. A row without that position is skipped.
    if (CTstLoopButton* linked = ButtonAt(other, button->m_nPosition)) SetLinkedButtonState(linked, button->isChecked());
}

// ---- TORM ----

namespace {

// The places below are laid out for this size: columns at 10 and 100 leave a gap of 4 pixels, rows
// at 50 and 84 a gap of 6. A larger button would overlap its neighbour.
constexpr int kButtonW = 86;
constexpr int kButtonH = 28;

struct TormPlace {
    int id;
    int x;
    int y;
    const char* text;
    bool hidden;  // the second far unit's buttons share the first group's places
};

// Near end on the left, the port icons in the middle, the far-end groups on the right.
constexpr TormPlace kTormPlaces[] = {
    {8191, 10, 50, "Interface", false},     {8192, 100, 50, "Equipment", false},
    {8195, 10, 84, "Chain to\ninterface", false}, {8196, 100, 84, "Chain to\nequipment", false},
    {8193, 10, 160, "Interface", false},    {8197, 100, 160, "Equipment", false},
    {8194, 380, 50, "Equipment", false},    {8201, 470, 50, "Chain to\nequipment", false},
    {8200, 380, 84, "eth2\nEquipment", false},
    {8212, 380, 50, "Equipment", true},     {8213, 470, 50, "Chain to\nequipment", true},
    {8211, 380, 84, "eth2\nEquipment", true},
    {8203, 380, 160, "Equipment", false},   {8204, 470, 160, "Chain to\nequipment", false},
    {8202, 380, 194, "eth2\nEquipment", false},
};

QPixmap statusPixmap(int icon) {
    QPixmap pm(20, 20);
    // A new pixmap has undefined contents, so it is cleared first. Icon 0 returns just this
    // transparent square.
    pm.fill(Qt::transparent);
    if (icon == 0) return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = icon == 1554 ? QColor(0x20, 0xa0, 0x30) : icon == 1557 ? QColor(0xc0, 0x20, 0x20) : QColor(0x30, 0x60, 0xc0);
    p.setPen(QPen(fill.darker(150), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    p.setPen(QPen(Qt::white, 2));
    if (icon == 1554) {
        p.drawLine(QPointF(6, 10), QPointF(9, 13));
        p.drawLine(QPointF(9, 13), QPointF(14, 7));
    } else if (icon == 1557) {
        p.drawLine(QPointF(6, 10), QPointF(14, 10));
    } else {
        p.drawLine(QPointF(10, 8), QPointF(10, 15));
        p.drawPoint(QPointF(10, 5));
    }
    return pm;
}

}  // namespace

// Picks the button where the hop's line ends. The first far unit is preferred, so with only the
// second present hop 1 gives 8200 and hop 2 gives 8202. 0 means no line.
int TormLineTarget(const CTstTormFarUnits& far, int hop) {
    if (hop == 1) return far.hop1Tarvex1 > 0 ? 8194 : far.hop1Tarvex2 > 0 ? 8200 : 0;
    if (hop == 2) return far.hop2Tarvex1 > 0 ? 8203 : far.hop2Tarvex2 > 0 ? 8202 : 0;
    return 0;
}

// The three hop icons follow hopUp, 8950 has a fixed icon, and other ids give 0, which
// statusPixmap draws as nothing.
int StatusIconFor(int staticId, bool hopUp) {
    if (staticId == 8198 || staticId == 8199 || staticId == 8951) return hopUp ? 1554 : 1557;
    return staticId == 8950 ? 256 : 0;
}

CTstTormDiagram::CTstTormDiagram(QWidget* parent) : QWidget(parent) {
    // Fixed, since buttons, labels and lines stand at absolute pixel positions and would not
    // follow a resize.
    setFixedSize(570, 236);
    auto label = [this](const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        l->setGeometry(x, y, w, 18);
        return l;
    };
    label("TORM", 10, 4, 180)->setStyleSheet("font-weight: bold;");
    label("eth1", 10, 30, 80);
    label("eth2", 10, 140, 80);
    label("Radio Interface", 240, 4, 120);
    m_pFar1 = label("Far-end TORM, Tarvex 1", 380, 30, 185);
    m_pFar2 = label("Far-end TORM, Tarvex 2", 380, 140, 185);
    for (const TormPlace& place : kTormPlaces) {
        auto* b = new CTstLoopButton(place.id, this);
        b->setText(place.text);
        b->setGeometry(place.x, place.y, kButtonW, kButtonH);
        b->setVisible(!place.hidden);
        m_buttons[place.id] = b;
    }
    m_pPort1 = new QLabel(this);
    m_pPort1->setObjectName("8198");
    m_pPort1->setGeometry(200, 54, 20, 20);
    m_pPort2 = new QLabel(this);
    m_pPort2->setObjectName("8199");
    m_pPort2->setGeometry(200, 164, 20, 20);
}

// Null for an id that kTormPlaces does not list.
CTstLoopButton* CTstTormDiagram::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CTstTormDiagram::SetFarUnits(const CTstTormFarUnits& far) {
    m_far = far;
    m_pFar1->setText(far.hop1Tarvex1 > 0 || far.hop1Tarvex2 > 0 ? "Far-end TORM, Tarvex 1" : "No hardware support");
    m_pFar2->setText(far.hop2Tarvex1 > 0 || far.hop2Tarvex2 > 0 ? "Far-end TORM, Tarvex 2" : "No hardware support");
    // The lines depend on m_far, so a repaint is asked for once it has changed.
    update();
}

// Runs from the near button level to the icon's right edge, then to the left edge of the far
// button. For hop 1 to 8194 that is (142, 63), (219, 63), (380, 63), a level line; to 8200 it ends
// at (380, 97) and slopes. Without a target the path is empty.
std::vector<QPoint> CTstTormDiagram::LinePath(int hop) const {
    const int target = TormLineTarget(m_far, hop);
    if (!target) return {};
    const QWidget* from = Button(hop == 1 ? 8192 : 8197);
    const QWidget* icon = hop == 1 ? m_pPort1 : m_pPort2;
    const QWidget* to = Button(target);
    const QPoint start = from->geometry().center();
    const QPoint corner(icon->geometry().right(), start.y());
    const QPoint end(to->geometry().left(), to->geometry().center().y());
    return {start, corner, end};
}

// Qt paints child widgets over their parent, so the part of the line under the near button is
// covered and it seems to start at the button's edge.
void CTstTormDiagram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine));
    for (int hop = 1; hop <= 2; ++hop) {
        const std::vector<QPoint> path = LinePath(hop);
        if (path.size() == 3) p.drawPolyline(path.data(), 3);
    }
}

CTstLoopTormPage::CTstLoopTormPage(CQelFe* unit, const CTstLoopbackEnv& env, const std::string& note, bool farEnd)
    : CTstLoopbackPropPage(unit, env), m_pDiagram(new CTstTormDiagram(this)), m_note(note), m_farEnd(farEnd) {
    for (const TormPlace& place : kTormPlaces) {
        CTstLoopButton* b = m_pDiagram->Button(place.id);
        QObject::connect(b, &QToolButton::clicked, this, [this, b] { Pressed(b); });
    }
    const int requested[][2] = {{8191, 2},    {8192, 3}, {8195, 202}, {8196, 203}, {8193, 2},
                                {8197, 3},    {8194, 3}, {8201, 203}, {8200, 3},   {8212, 3},
                                {8213, 203},  {8211, 3}, {8203, 3},   {8204, 203}, {8202, 3}};
    // Button is not checked for null, so an id in this table must also be in kTormPlaces.
    for (const auto& r : requested) m_pDiagram->Button(r[0])->m_nRequested = r[1];
    // Port icons stay hidden until ShowAlarmState is called with true.
    for (int port = 1; port <= 2; ++port) m_pDiagram->PortIcon(port)->hide();
}

// Gives ids out in list order to the loops that pass the filter. With indexes 1 and 3 and loops 0
// to 3, the first id goes to loop 1 and the second to loop 3. Ids left over keep their buttons
// unbound and disabled.
void CTstLoopTormPage::MapList(int list, const std::vector<int>& ids, const std::set<int>& indexes) {
    CTstLoopbackList* l = m_env.core ? m_env.core->FindList(m_nContainer, list) : nullptr;
    if (!l) return;
    std::size_t at = 0;
    for (const auto& loop : l->Loops()) {
        if (at >= ids.size()) break;
        if (!indexes.empty() && !indexes.count(loop->GetIndex())) continue;
        CTstLoopButton* b = m_pDiagram->Button(ids[at++]);
        Bind(b, loop.get());
        // Only buttons that get a loop join m_buttons, so RefreshButtons does not go through the
        // unused ones.
        m_buttons.push_back(b);
    }
}

void CTstLoopTormPage::BuildGroups() {
    if (!m_note.empty()) {
        auto* note = new QLabel(QString::fromStdString(m_note), this);
        note->setObjectName("roleNotRead");
        note->setWordWrap(true);
        m_pBody->addWidget(note);
    }
    m_pBody->addWidget(m_pDiagram);
    const int own = NewList();
    if (own >= 0 && m_pUnit) {
        m_env.core->AddTormLoopsReversed(m_nContainer, own, m_env.engine, m_pUnit->GetFeNumber());
        // Reversed: eth2 (loop to interface, loop to equipment) first, then eth1's four.
        MapList(own, {8193, 8197, 8191, 8192, 8195, 8196}, {});
    }
    if (!m_farEnd) {
        // One item, one loop: the far-end TORM loops are the other TORM page's.
        for (int hop = 1; hop <= 2; ++hop) {
            // Short enough for the diagram's column; the tooltip says it whole.
            m_pDiagram->GroupLabel(hop)->setText("Far end: other TORM page");
            m_pDiagram->GroupLabel(hop)->setToolTip("The far-end TORM loops are on the other TORM page.");
        }
    } else if (CStrategyOperatingMode* s = Strategy()) {
        s->SetupTormPageLoopbacks();
    }
    m_pBottom->setText("Setting loopbacks will break Ethernet data traffic over the radio hop.");
}

void CTstLoopTormPage::AddFarEndTormLoopbacks(int a, int b, int c, int d) {
    m_pDiagram->SetFarUnits({a, b, c, d});
    const int units[3] = {a, b, c};
    const unsigned char flags[3] = {0, 1, 0};
    // The second far unit of hop 1 has its own buttons, kept hidden on the first group's places.
    const std::vector<int> ids[3] = {{8194, 8201, 8200}, {8212, 8213, 8211}, {8203, 8204, 8202}};
    for (int i = 0; i < 3; ++i) {
        // A unit number of 0 or less means no far unit there, and its buttons stay unbound.
        if (units[i] <= 0 || !m_env.core) continue;
        const int list = NewList();
        if (list < 0) continue;
        m_env.core->AddTormLoops(m_nContainer, list, m_env.engine, static_cast<unsigned>(units[i]), flags[i]);
        // Far end: loop to equipment and chain loop to equipment only.
        MapList(list, ids[i], {1, 3});
    }
}

void CTstLoopTormPage::ShowAlarmState(bool on) {
    CQelNe* ne = m_env.root ? m_env.root->GetNodePtr() : nullptr;
    CQelFe* iu = m_pUnit ? m_pUnit->GetParentFe() : nullptr;
    BYTE slot = 0;
    // The slot is that of the unit the TORM sits in, not the TORM's own. Without a parent it stays
    // 0.
    if (iu) iu->GetFeSlotByte(slot);
    for (int port = 1; port <= 2; ++port) {
        QLabel* icon = m_pDiagram->PortIcon(port);
        icon->setVisible(on);
        if (!on) continue;
        // The port's hop from the scanned node status; a port without a radio counts as down, one
        // whose state no scan read shows neither up nor down.
        bool up = false;
        // The failure code stands when the node is of neither family below. With up still false,
        // the port is then shown as down.
        long r = QEL_E_FAIL;
        {
            // Held just for the status query; the icon is updated after the lock is released.
            mtst::ModelLock hold(m_env.root);
            if (auto* pelta = dynamic_cast<CQelPeltaNe*>(ne))
                r = pelta->QScHopUp(slot, port, up);
            else if (auto* tresk = dynamic_cast<CQelTRESKNe*>(ne))
                r = tresk->QScHopUp(slot, port, up);
        }
        const bool notRead = r == QEL_E_HOP_NOT_READ;
        const int id = notRead ? kHopNotReadIcon : StatusIconFor(port == 1 ? 8198 : 8199, up);
        icon->setPixmap(statusPixmap(id));
        // A pixmap does not tell which icon it was drawn from, so the number is kept on the label,
        // where it can be read back.
        icon->setProperty("icon", id);
        icon->setToolTip(notRead ? "Hop not read" : up ? "Hop up" : "Hop down");
    }
}
