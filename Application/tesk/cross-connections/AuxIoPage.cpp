/*
 * Shows and edits the digital I/O lines of up to three AUX units, with one set of controls reused
 * for whichever unit is selected. The first activation collects the units, records an undo value
 * for each item and selects the first unit. Selecting a unit reads its items from the node if that
 * is still due, then fills the controls from the items. A click writes straight into the selected
 * unit's item, so switching units needs no store step. Cancel therefore has to put the recorded
 * values back.
 */
#include "cross-connections/AuxIoPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "CfgItems/CfgList.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "cross-connections/AuxPagesCommon.h"
#include "node-settings/NodeSettingsEnv.h"
#include "ui/CfgCtrl.h"

using tesk::cfgPageEnvironment;

namespace {
constexpr int kUnitButtons[3] = {1030, 1031, 1032};
constexpr int kUnitStatics[3] = {374, 375, 376};
// In use, direction, state and polarity of a line. FillLine, the click handlers and the undo loop
// all use these numbers.
constexpr unsigned kLineItems[4] = {1489, 1477, 1478, 1479};
constexpr unsigned kNoParam = static_cast<unsigned>(-1);
const CAUXIOSPage::LineIds kIds[4] = {
    {298, 1015, 1017, 1033, 1034, 1016, 1014},
    {299, 1018, 1019, 1035, 1036, 1020, 1021},
    {300, 1022, 1023, 1037, 1038, 1024, 1025},
    {301, 1026, 1027, 1039, 1040, 1028, 1029},
};

// A control's tip says "Not read", or names the earlier read its value is from (italic) and why.
void showReadState(QWidget* control, const CCfgObject* item) {
    // The null item comes first to take off an earlier mark, and the real item last, so that its
    // tip is not overwritten by the plain one set in between.
    CfgCtrlShowItemStale(control, nullptr);
    control->setToolTip(CfgItemNotRead(item) ? QString::fromLatin1(kCfgCtrlNotReadText) : QString());
    CfgCtrlShowItemStale(control, item);
}
}  // namespace

// Lines count from 1, so line must be 1 to 4.
const CAUXIOSPage::LineIds& CAUXIOSPage::Ids(int line) { return kIds[line - 1]; }

// Builds four equal line boxes and the row of unit buttons. No item is touched here; the units are
// not known until the first activation.
CAUXIOSPage::CAUXIOSPage(unsigned, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CCfgPropertyPage(112, sheetRunner, sheetActor) {
    setTitle("Aux Plug-in I/O Line Settings");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int line = 1; line <= 4; ++line) {
        const LineIds& id = Ids(line);
        auto* box = new QGroupBox(QStringLiteral("I/O pin %1 (DIO%2)").arg(line).arg(line - 1), this);
        auto* g = new QGridLayout(box);
        auto* use = new QCheckBox(QStringLiteral("In use"), box);
        addControl(id.use, use);
        g->addWidget(use, 0, 0, 1, 3);
        const struct {
            const char* title;
            int first, second;
            const char *firstText, *secondText;
        } pairs[3] = {{"Operation", id.input, id.output, "Input", "Output"},
                      {"State", id.high, id.low, "High", "Low"},
                      {"Active", id.activeHigh, id.activeLow, "High", "Low"}};
        int column = 0;
        for (const auto& pr : pairs) {
            auto* pairBox = new QGroupBox(QString::fromUtf8(pr.title), box);
            auto* v = new QVBoxLayout(pairBox);
            // The group is what FillLine later reaches through the radio button to switch
            // exclusivity off for a moment.
            auto* group = new QButtonGroup(pairBox);
            auto* a = new QRadioButton(QString::fromUtf8(pr.firstText), pairBox);
            auto* b = new QRadioButton(QString::fromUtf8(pr.secondText), pairBox);
            group->addButton(a);
            group->addButton(b);
            v->addWidget(a);
            v->addWidget(b);
            addControl(pr.first, a);
            addControl(pr.second, b);
            g->addWidget(pairBox, 1, column++);
            // The lambda copies column after the increment above, so Operation is 1, State is 2
            // and Active is 3.
            for (QRadioButton* r : {a, b})
                r->connect(r, &QRadioButton::clicked, this, [this, line, column] {
                    if (column == 1) ApplyDirection(line);
                    else if (column == 2) OnState(line);
                    else OnActive(line);
                });
        }
        // Qt emits clicked for a user's click but not for setChecked, so filling the controls does
        // not write back into the items.
        use->connect(use, &QCheckBox::clicked, this, [this, line] { OnUse(line); });
        grid->addWidget(box, (line - 1) / 2, (line - 1) % 2);
    }
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Select the plug-in unit"), this));
    auto* units = new QGridLayout;
    auto* unitGroup = new QButtonGroup(this);
    for (int k = 0; k < 3; ++k) {
        auto* b = new QPushButton(QStringLiteral("Aux plug-in %1").arg(k + 1), this);
        b->setCheckable(true);
        unitGroup->addButton(b);
        addControl(kUnitButtons[k], b);
        auto* note = new QLabel(this);
        addControl(kUnitStatics[k], note);
        units->addWidget(b, 0, k);
        units->addWidget(note, 1, k);
        b->connect(b, &QPushButton::clicked, this, [this, k] { SelectUnit(k); });
    }
    layout->addLayout(units);
    layout->addStretch();
}

CCfgList* CAUXIOSPage::Item(int k, int line, unsigned itemId) const {
    if (k < 0 || k >= UnitCount()) return nullptr;
    return dynamic_cast<CCfgList*>(
        m_units[static_cast<std::size_t>(k)].fe->SeekCfgObject(itemId, static_cast<unsigned>(line + 2), kNoParam));
}

bool CAUXIOSPage::onSetActive() {
    if (!CCfgPropertyPage::onSetActive()) return false;
    // Units, undo values and registrations are taken once. A later activation leaves them alone,
    // so the user's edits and the original undo values survive a change of page.
    if (!m_first) return true;
    if (CQelAuxCCContext* ctx = tesk::aux::CCContext()) {
        std::vector<CQelEnumAuxFeItem> list;
        ctx->GetAuxUnits(list, 1);
        for (const auto& u : list) {
            // The page has buttons for three units; further ones are left out.
            if (m_units.size() == 3) break;
            m_units.push_back({u.unit, u.peerPresent});
        }
    }
    const bool pair = tesk::aux::ProtectedPairMode();
    for (int k = 0; k < 3; ++k) {
        const bool present = k < UnitCount();
        enableItem(kUnitButtons[k], present);
        showItem(kUnitButtons[k], present);
        if (present) {
            const Unit& u = m_units[static_cast<std::size_t>(k)];
            setItemText(kUnitButtons[k], tesk::aux::UnitTitle(u.fe));
            setItemText(kUnitStatics[k], pair ? (u.isProtected ? "(protected)" : "(not protected)") : "");
        } else {
            setItemText(kUnitStatics[k], "");
        }
    }
    // The undo point of every item the page may change: Cancel brings back what the sheet found,
    // connected or on a node file.
    const bool connected = tesk::aux::Connected();
    for (int k = 0; k < UnitCount(); ++k)
        for (int line = 1; line <= 4; ++line)
            for (unsigned id : kLineItems) {
                CCfgList* item = Item(k, line, id);
                if (!item) continue;
                // Save sets the item's own undo point, while m_undo keeps a separate copy for this
                // page's Cancel.
                item->Save();
                m_undo.Take(item);
                m_items.push_back(item);
                if (connected && GetSheetActor())
                    GetSheetActor()->AddCfgObject(item, static_cast<int>(m_units[static_cast<std::size_t>(k)].fe->GetFeNumber()),
                                                  line + 2);
            }
    // Read anew; an edit the node has not got (refused, unanswered) stays marked and is not read over.
    if (connected)
        for (CCfgObject* item : m_items) item->ForgetRead();
    m_first = false;
    // Checking the button in code does not run its click handler, so the unit is selected
    // explicitly. Without units SelectUnit returns at once and m_selected stays -1.
    if (UnitCount() > 0) checkButton(kUnitButtons[0], 1);
    SelectUnit(0);
    return true;
}

// Switches the page to another unit. The items hold the edits, so nothing needs saving from the
// unit being left.
void CAUXIOSPage::SelectUnit(int index) {
    if (index < 0 || index >= UnitCount()) return;
    m_selected = index;
    const Unit& u = m_units[static_cast<std::size_t>(index)];
    if (tesk::aux::Connected() && m_read.Take(index)) {
        // A separate actor, so that this run reads just the selected unit's items, at most 16
        // (four lines of four), and not what the sheet's actor has collected.
        CPrgsCfgActor read;
        read.m_pModel = cfgPageEnvironment().Model();
        read.m_pLink = cfgPageEnvironment().Link();
        for (int line = 1; line <= 4; ++line)
            for (unsigned id : kLineItems)
                if (CCfgList* item = Item(index, line, id))
                    read.AddCfgObject(item, static_cast<int>(u.fe->GetFeNumber()), line + 2);
        tesk::aux::RunActor(&read, 242, true, false, &GetPageActor(), this);
        // What the node did not give now is no value of now: a value an earlier read gave stays, marked
        // with that read's time; with none it is shown not read. Never sent unless the user sets it.
        for (int line = 1; line <= 4; ++line)
            for (unsigned id : kLineItems)
                if (CCfgList* item = Item(index, line, id); item && !item->IsReadAlready() && !item->IsModified())
                    item->TakeNoValueFromRead();
    }
    // All lines are filled before any is enabled or disabled, because EnableState looks at the
    // radio buttons that FillLine sets.
    for (int line = 1; line <= 4; ++line) FillLine(line);
    for (int line = 1; line <= 4; ++line) EnableState(line);
}

// Copies the selected unit's items into the controls of one line. A missing item leaves its
// controls as they were.
void CAUXIOSPage::FillLine(int line) {
    const LineIds& id = Ids(line);
    const int k = m_selected;
    if (CCfgList* use = Item(k, line, 1489)) {
        const bool unread = CfgItemNotRead(use);
        auto* box = control<QCheckBox>(id.use);
        box->setTristate(unread);
        // State 2 is the partial tick, used for a value not read, which is why the box is made
        // tristate first. Otherwise the stored value 1 means in use, and other values show as not
        // ticked.
        checkButton(id.use, unread ? 2 : use->GetFenkAttr() == 1 ? 1 : 0);
        showReadState(box, use);
    }
    const struct {
        unsigned item;
        int first, second;
    } pairs[3] = {{1477, id.input, id.output}, {1478, id.high, id.low}, {1479, id.activeHigh, id.activeLow}};
    for (const auto& pr : pairs) {
        CCfgList* item = Item(k, line, pr.item);
        if (!item) continue;
        const bool unread = CfgItemNotRead(item);
        // Value 2 picks the second radio of a pair and any other read value the first: direction 2
        // checks Output, direction 1 checks Input.
        const bool second = item->GetFenkAttr() == 2;
        // Neither radio is on for a value the node did not give.
        auto* first = control<QRadioButton>(pr.first);
        QButtonGroup* group = first->group();
        // An exclusive group does not let its checked button be unchecked. For an unread value
        // both must go off, so exclusivity is lifted and then restored for the user's next click.
        if (group) group->setExclusive(!unread);
        checkButton(pr.first, !unread && !second ? 1 : 0);
        checkButton(pr.second, !unread && second ? 1 : 0);
        if (group) group->setExclusive(true);
        for (int b : {pr.first, pr.second}) showReadState(control<QWidget>(b), item);
    }
}

// Goes by the radio buttons and not by the item, so a direction that was not read is passed on as
// neither output nor input.
void CAUXIOSPage::EnableState(int line) {
    const LineIds& id = Ids(line);
    const bool enabled = auxsettings::StateEnabled(buttonState(id.output) == 1, buttonState(id.input) == 1);
    enableItem(id.high, enabled);
    enableItem(id.low, enabled);
}

// Hands over the state item together with the direction item, then enables the state radios anew
// for the direction now shown.
void CAUXIOSPage::ApplyDirection(int line) {
    if (m_selected < 0) return;
    const LineIds& id = Ids(line);
    auxsettings::ApplyDirection(buttonState(id.output) == 1, buttonState(id.input) == 1, Item(m_selected, line, 1477),
                                Item(m_selected, line, 1478));
    EnableState(line);
}

void CAUXIOSPage::OnUse(int line) {
    // A box shown as not read was tristate. Qt moves a partial tick to a full one, so the first
    // click stores 1; from then on the box has two states again.
    control<QCheckBox>(Ids(line).use)->setTristate(false);
    // In use is stored as 1 and not in use as 2, not as 0.
    if (CCfgList* item = Item(m_selected, line, 1489)) item->SetFenkAttr(buttonState(Ids(line).use) == 1 ? 1 : 2);
}

// Only the first radio of the pair is looked at: High stores 1, and Low stores 2.
void CAUXIOSPage::OnState(int line) {
    if (CCfgList* item = Item(m_selected, line, 1478)) item->SetFenkAttr(buttonState(Ids(line).high) == 1 ? 1 : 2);
}

// Same coding as the state: active high is 1, active low is 2.
void CAUXIOSPage::OnActive(int line) {
    if (CCfgList* item = Item(m_selected, line, 1479))
        item->SetFenkAttr(buttonState(Ids(line).activeHigh) == 1 ? 1 : 2);
}

// Clicks have already changed the items, so closing alone would keep the edits. Restore brings
// back values and status bits for every unit, not just the selected one.
void CAUXIOSPage::onCancel() {
    m_undo.Restore();
    CCfgPropertyPage::onCancel();
}
