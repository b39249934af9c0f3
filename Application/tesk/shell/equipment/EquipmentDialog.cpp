/*
 * Shows a network element as a picture: identity boxes, refresh controls and unit pictures joined
 * by painted lines. The base dialog builds the common controls; the two derived classes place the
 * pictures and rearrange them when the operating mode changes. A refresh runs in a fixed order:
 * the base part compares the new state with the remembered one, the outdoor-unit list is
 * collected, the hop pictures are arranged, and then the pictures refresh themselves, hops without
 * a slot drawing on that list through TakeNextOuSlot. The refresh period goes from the edit box to
 * the settings and the view.
 */
#include "shell/equipment/EquipmentDialog.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSpinBox>

#include "NodeModel/Qel.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/equipment/EquipmentPictures.h"
#include "shell/app/RegistryInfo.h"
#include "shell/equipment/UnitPicture.h"
#include "ui/Commands.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

namespace {
// Outdoor-unit position keys of the equipment structure.
constexpr const char* kOuKeys[] = {"16", "17", "131", "132", "26", "27", "231", "232"};
bool isOuKey(const std::string& k) {
    for (const char* ou : kOuKeys)
        if (k == ou) return true;
    return false;
}
// Asked of the network element itself: the model root's query would wait for the model lock,
// which the poller holds while it reads.
unsigned opMode(int& raw) {
    unsigned mode = 0;
    CQelNe* ne = eqvEnvironment().Ne();
    // The return value is 0 both for a failed query and for mode 0; raw tells them apart with -1.
    // ArrangeHops and the repaint test compare raw, so losing the element counts as a change of
    // mode.
    if (!ne || ne->QueryOperatingMode(mode) < 0) {
        raw = -1;
        return 0;
    }
    raw = static_cast<int>(mode);
    return mode;
}
}  // namespace

CEqvDlg::CEqvDlg(int templateId, QSize size, QWidget* parent, EqvViewHost* view)
    : QWidget(parent), m_pView(view), m_nTemplate(templateId) {
    resize(size);
    setAutoFillBackground(true);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent could
    // not clear the hover text as the pointer passes.
    setMouseTracking(true);
    m_pNe = eqvEnvironment().Ne();
    auto* group = new QGroupBox(QStringLiteral("Network element"), this);
    group->setGeometry(4, 2, size.width() - 8, size.height() - 6);
    group->lower();
    // Identity
    const char* labels[] = {"Name:", "Node Type:", "Site Name:", "Fenk Address:"};
    // i % 2 is the column and i / 2 the row: i = 3 puts its label at x 236, y 48 and its box at x
    // 326, which ends at 426. Labels and ids share this index, so their orders must match.
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(QString::fromLatin1(labels[i]), this);
        l->setGeometry(16 + (i % 2) * 220, 22 + (i / 2) * 26, 90, 20);
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);  // shown, not edited here
        // The right column ends before the hop area starts at x 432.
        e->setGeometry(106 + (i % 2) * 220, 22 + (i / 2) * 26, i % 2 ? 100 : 110, 20);
        const int ids[] = {1572, 1573, 1574, 1575};
        addControl(ids[i], e);
    }
    auto* neStatus = new QLabel(QStringLiteral("NE Status:"), this);
    neStatus->setGeometry(16, 76, 80, 20);
    addControl(1619, neStatus);
    // Refresh controls along the bottom.
    const int y = size.height() - 70;
    m_pShowStatus = new QCheckBox(QStringLiteral("Show hop and status information"), this);
    m_pShowStatus->setGeometry(16, y, 230, 20);
    addControl(1579, m_pShowStatus);
    // clicked, unlike toggled, is not emitted by setChecked, so RefreshFromModel can set the box
    // without running this handler again.
    QObject::connect(m_pShowStatus, &QCheckBox::clicked, this, [this] { OnShowStatusClicked(); });
    auto* refreshLabel = new QLabel(QStringLiteral("Refresh time:"), this);
    refreshLabel->setGeometry(16, y + 24, 90, 20);
    addControl(1616, refreshLabel);
    m_pRefreshEdit = new QLineEdit(this);
    m_pRefreshEdit->setAlignment(Qt::AlignRight);
    // Digits only; an empty box is acceptable too, so Enter applies it (as 10).
    m_pRefreshEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_pRefreshEdit));
    m_pRefreshEdit->setGeometry(106, y + 24, 50, 20);
    addControl(1580, m_pRefreshEdit);
    QObject::connect(m_pRefreshEdit, &QLineEdit::returnPressed, this, [this] { ApplyRefreshTime(); });
    m_pSpin = new QSpinBox(this);
    // Raises the value from the default 0 to 10. This happens before valueChanged is connected, so
    // it does not write into the edit box.
    m_pSpin->setRange(10, 3600);
    m_pSpin->setGeometry(158, y + 24, 18, 20);
    m_pSpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    addControl(1581, m_pSpin);
    // A step of the arrows changes the text only. It reaches the settings and the view through
    // ApplyRefreshTime, on Enter or with the next RefreshFromModel.
    QObject::connect(m_pSpin, &QSpinBox::valueChanged, this, [this](int v) {
        if (m_pRefreshEdit->text().toInt() != v) m_pRefreshEdit->setText(QString::number(v));
    });
    auto* seconds = new QLabel(QStringLiteral("seconds"), this);
    seconds->setGeometry(180, y + 24, 60, 20);
    addControl(1617, seconds);
    auto* next = new QLabel(QStringLiteral("Next refresh in:"), this);
    next->setGeometry(16, y + 46, 100, 20);
    addControl(1621, next);
    m_pCountdown = new QLabel(this);
    m_pCountdown->setGeometry(118, y + 46, 130, 20);
    addControl(1620, m_pCountdown);
    m_pHover = new QLabel(this);
    m_pHover->setWordWrap(true);
    m_pHover->setFrameShape(QFrame::StyledPanel);
    m_pHover->setGeometry(260, y, 170, 62);
    addControl(1607, m_pHover);
    AddPlaceholder(1610, QRect(100, 76, 20, 20));
    // The spin box and the view do not have this value yet; the first RefreshFromModel passes it
    // on.
    if (CRegistryInfo* s = eqvEnvironment().Settings()) m_pRefreshEdit->setText(QString::number(s->m_nEqViewRefresh));
}

CEqvDlg::~CEqvDlg() = default;

QRect CEqvDlg::Placeholder(int id) const {
    auto it = m_placeholders.find(id);
    return it == m_placeholders.end() ? QRect() : it->second;
}

int CEqvDlg::LedPicture() const {
    EqvEnvironment& env = eqvEnvironment();
    CQelNe* ne = env.Ne();
    // 0 means that no LED is drawn. These tests come before StatusKnown, so the grey LED appears
    // only for a connected node whose status display is switched on.
    if (env.ConnectionState() != 2 || !ne || !env.AlarmsState()) return 0;
    if (!env.StatusKnown()) return tesk::kPicLedGrey;
    CQelFe* unit = ne->FindFe(0u);
    switch (unit ? unit->GetLedColour() : 0) {
        case 1:
            return tesk::kPicLedGreen;
        case 2:
            return tesk::kPicLedYellow;
        case 3:
            return tesk::kPicLedRed;
        default:
            return 0;
    }
}

void CEqvDlg::RefreshFromModel() {
    EqvEnvironment& env = eqvEnvironment();
    m_pNe = env.Ne();
    std::string v;
    // v is emptied first and the getter skipped without an element, so the boxes go blank instead
    // of keeping the previous node's texts.
    auto put = [&](int id, long (CQelNe::*get)(std::string&)) {
        v.clear();
        if (m_pNe) (m_pNe->*get)(v);
        setItemText(id, v);
        // A long text shows its start; the whole of it is in the tooltip.
        if (auto* box = control<QLineEdit>(id)) {
            box->setCursorPosition(0);
            box->setToolTip(fw::toQ(v));
        }
    };
    put(1572, &CQelNe::GetNodeName);
    put(1575, &CQelNe::GetNodeFenkBusAddress);
    put(1574, &CQelNe::GetNodeSiteName);
    put(1573, &CQelNe::GetNodeType);
    const bool connected = env.ConnectionState() == 2;
    if (connected) m_pShowStatus->setChecked(env.AlarmsState());
    for (int id : {1579, 1580, 1616, 1617, 1619, 1581, 1621, 1620}) showItem(id, connected);
    // Until this is set ApplyRefreshTime returns at once, so Enter cannot store a period before
    // the first refresh.
    m_bInitialised = true;
    ApplyRefreshTime();

    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        if (!m_hops[i]) continue;
        const std::string slot = m_hops[i]->GetSlotName();
        // A hop whose slot differs from the remembered one loses its name and so becomes free for
        // a new slot from TakeNextOuSlot. If the next refresh finds the same name again, the name
        // stays and that slot counts as taken.
        if (slot != m_rememberedHopSlots[i]) {
            m_rememberedHopSlots[i] = slot;
            m_rememberedVisible[i] = m_hops[i]->isVisible();
            m_hops[i]->SetSlotName({});
            changed = true;
        }
    }
    if (m_pProt && m_pProt->GetSlotName() != m_rememberedProtSlot) {
        m_rememberedProtSlot = m_pProt->GetSlotName();
        m_rememberedVisible[4] = m_pProt->isVisible();
        changed = true;
    }
    // m_nOpMode still holds the mode the pictures were last arranged for, because the derived
    // classes call ArrangeHops after this method. Arranging first would hide a change of mode from
    // this comparison.
    int mode = -1;
    opMode(mode);
    m_bLedOnly = mode == m_nOpMode && !changed;
    if (m_bLedOnly)
        update(Placeholder(1610));
    else
        update();
}

void CEqvDlg::ApplyRefreshTime() {
    if (!m_bInitialised || !m_pRefreshEdit) return;
    bool ok = false;
    int value = m_pRefreshEdit->text().toInt(&ok);
    if (!ok) value = 0;
    // An empty box counts as 0 and becomes 10, 9 becomes 10, 45 stays and 5000 becomes 3600. The
    // text is rewritten only when the number was changed or could not be read.
    const int clamped = value > 3600 ? 3600 : value <= 9 ? 10 : value;
    if (clamped != value || !ok) m_pRefreshEdit->setText(QString::number(clamped));
    // Blocked so that setting the spin box does not come back to the edit box through the
    // valueChanged handler.
    m_pSpin->blockSignals(true);
    m_pSpin->setValue(clamped);
    m_pSpin->blockSignals(false);
    if (CRegistryInfo* s = eqvEnvironment().Settings()) s->m_nEqViewRefresh = clamped;
    if (m_pView) m_pView->SetRefreshPeriod(clamped);
}

void CEqvDlg::ShowHoverInfo(const std::string& slotName, const std::string& hoverText) {
    // One picture at most keeps its hover state: those with another slot name are cleared before
    // the new text is shown.
    for (CEqvCtrl* c : std::initializer_list<CEqvCtrl*>{m_hops[0], m_hops[1], m_hops[2], m_hops[3], m_pProt, m_pIuA,
                                                       m_pIuB, m_pDav})
        if (c && c->GetSlotName() != slotName) c->ClearHover(slotName);
    m_pHover->setText(QString::fromLatin1(hoverText.c_str()));
}

void CEqvDlg::CollectOuSlots() {
    for (auto& e : m_ouList) e.clear();
    if (!m_pNe) return;
    // Takes the first free entry; once four keys are held, a further one is dropped. The list must
    // be collected anew for each refresh, since TakeNextOuSlot empties entries as it hands them
    // out.
    auto put = [this](const std::string& key) {
        for (auto& e : m_ouList) {
            if (e.empty()) {
                e = key;
                return;
            }
        }
    };
    for (int which = 0; which < 2; ++which) {
        for (int i = 0; i < 20; ++i) {
            // Declared inside the loop, so an index that yields no unit leaves key empty and
            // isOuKey rejects it, instead of seeing the previous key again.
            std::string type, key;
            int fe = -1;
            m_pNe->GetUnitFromEqStruct(i, type, fe, which, key);
            if (isOuKey(key)) put(key);
        }
    }
}

std::string CEqvDlg::TakeNextOuSlot() {
    if (!m_pNe) return {};
    auto nameOf = [this](const std::string& key) {
        std::string name;
        m_pNe->TranslateSlotToSlotname(name, key);
        return name;
    };
    // The protected picture draws its pair itself, so both slots leave the list first. With OU1A,
    // OU2A, OU3A and OU4A listed and mode 1, OU1A and OU2A are struck out, the first call returns
    // OU3A and the next OU4A.
    if (m_pProt) {
        int raw = -1;
        const unsigned mode = opMode(raw);
        std::pair<std::string, std::string> pair = mode == 2 ? std::make_pair("OU1A", "OU1B") : std::make_pair("OU1A", "OU2A");
        if (m_pNe->FindFeFromSlotName("IU")) pair = {"OU1", "OU2"};
        for (auto& e : m_ouList)
            if (!e.empty() && (nameOf(e) == pair.first || nameOf(e) == pair.second)) e.clear();
    }
    // Slots that other hops still hold are struck out too, so a hop refreshed early cannot take
    // the slot of a later one.
    for (CHopCtrl* hop : m_hops) {
        if (!hop || hop->GetSlotName().empty()) continue;
        for (auto& e : m_ouList)
            if (!e.empty() && nameOf(e) == hop->GetSlotName()) e.clear();
    }
    for (auto& e : m_ouList) {
        if (e.empty()) continue;
        // Copied because e refers to the list entry, which is emptied before the name is looked
        // up.
        const std::string key = e;
        e.clear();
        return nameOf(key);
    }
    return {};
}

void CEqvDlg::OnShowStatusClicked() {
    EqvEnvironment& env = eqvEnvironment();
    // Stored first: RefreshFromModel below sets the check box from AlarmsState, and the last
    // branch chooses by it between applying and suspending the automatic refresh.
    if (CRegistryInfo* s = env.Settings()) s->m_bShowHopAndStatus = m_pShowStatus->isChecked();
    if (m_pView) m_pView->StartAutoRefresh(false);
    update(Placeholder(1610));
    RefreshFromModel();
    if (m_pView) {
        m_pView->SetRefreshPeriod(env.EqViewPeriod());
        m_pView->RefreshDialog();
        if (env.AlarmsState())
            m_pView->ApplyRefreshSettings();
        else
            m_pView->SuspendAutoRefresh();
    }
}

void CEqvDlg::ContextMenuAt(QPoint global) {
    if (!m_pView) return;
    // Unit 0 is selected before the menu opens, so that the chosen command finds the network
    // element as the selection.
    m_pView->SetSelectedUnit(0, true, true);
    const int chosen = fw::trackPopupMenu(tesk::EqvUnitMenu(), m_pView->Route(), global, this);
    if (chosen) m_pView->Route().execute(chosen);
}

void CEqvDlg::contextMenuEvent(QContextMenuEvent* e) {
    ContextMenuAt(e->globalPos());
}

void CEqvDlg::mouseMoveEvent(QMouseEvent* e) {
    // An empty slot name matches no picture that has a slot, so all of those lose their hover
    // state and the label goes blank.
    ShowHoverInfo({}, {});
    QWidget::mouseMoveEvent(e);
}

void CEqvDlg::DestroyHop(int row) {
    // Deleting null is harmless, so callers need not check. The entry must become null, as
    // ArrangeHops and the loops over m_hops test for it; a pointer got from Hop() earlier is then
    // no longer valid.
    delete m_hops[static_cast<std::size_t>(row)];
    m_hops[static_cast<std::size_t>(row)] = nullptr;
}

void CEqvDlg::DestroyProtected() {
    delete m_pProt;
    m_pProt = nullptr;
}

void CEqvDlg::DrawHopLine(QPainter& p, CEqvCtrl* indoor, const std::string& slot, QPoint link) {
    if (!indoor) return;
    const QPoint start = indoor->GetLinkPoint(link, slot);
    // A start with x or y at 0 or below counts as no connector for this slot, and nothing is
    // drawn.
    if (start.x() > 0 && start.y() > 0) p.drawLine(start, link);
}

void CEqvDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_nBackground1) tesk::DrawPicture(p, Placeholder(1593), m_nBackground1);
    if (m_nBackground2) tesk::DrawPicture(p, Placeholder(1594), m_nBackground2);
    if (const int led = LedPicture()) tesk::DrawPicture(p, Placeholder(1610), led);
    p.setPen(QPen(palette().color(QPalette::ButtonText), 2));
    // The lines are cleared before DrawHopLine asks for connectors again. The casts give null for
    // a missing unit or the other picture type, so one loop serves both dialogs.
    for (CEqvCtrl* iu : {m_pIuA, m_pIuB}) {
        if (auto* a = dynamic_cast<CIuCtrl*>(iu)) a->ClearLines();
        if (auto* t = dynamic_cast<CTreskCtrl*>(iu)) t->ClearLines();
    }
    for (CHopCtrl* hop : m_hops) {
        if (!hop || hop->GetSlotName().empty() || !hop->isVisible()) continue;
        const QPoint link = hop->GetLinkPoint({}, hop->GetSlotName());
        // Both indoor units are tried for an unprotected hop; DrawHopLine leaves out one that is
        // absent or gives no connector.
        DrawHopLine(p, m_pIuA, hop->GetSlotName(), link);
        DrawHopLine(p, m_pIuB, hop->GetSlotName(), link);
    }
    if (m_pProt && m_pProt->isVisible() && m_pNe) {
        const std::string first = m_pProt->GetSlotName();
        const std::string second = m_pProt->PartnerSlot();
        if (m_pNe->FindFeFromSlotName(first.c_str()))
            DrawHopLine(p, m_pIuA, first, m_pProt->GetLinkPoint({}, first));
        if (!second.empty() && m_pNe->FindFeFromSlotName(second.c_str())) {
            const QPoint link = m_pProt->GetLinkPoint({}, second);
            // A pair of OU1A and OU1B gets one line to each indoor unit; with OU1A and OU2A, or
            // OU1 and OU2, both lines go to the first.
            if (second == "OU1B")
                DrawHopLine(p, m_pIuB, second, link);
            else
                DrawHopLine(p, m_pIuA, second, link);
        }
    }
    for (CEqvCtrl* iu : {m_pIuA, m_pIuB})
        if (iu) iu->update();
}

// ---------------------------------------------------------------------------------------------

CEqv2IU::CEqv2IU(QWidget* parent, EqvViewHost* view) : CEqvDlg(1565, QSize(890, 480), parent, view) {
    // Pictures are created with these ids, so the rectangles must be in place first. Hop row i has
    // id 1568 + i, and 1593 and 1594 are the backgrounds behind the left and right columns.
    AddPlaceholder(1565, QRect(20, 110, 300, 80));
    AddPlaceholder(1566, QRect(20, 200, 200, 80));
    AddPlaceholder(1567, QRect(20, 290, 300, 80));
    AddPlaceholder(1568, QRect(440, 20, 430, 80));
    AddPlaceholder(1569, QRect(440, 110, 430, 80));
    AddPlaceholder(1570, QRect(440, 200, 430, 80));
    AddPlaceholder(1571, QRect(440, 290, 430, 80));
    AddPlaceholder(1593, QRect(12, 102, 316, 276));
    AddPlaceholder(1594, QRect(432, 12, 446, 366));
    // Called here and not in the base constructor, where a virtual call would not yet reach this
    // class.
    ArrangeHops();
    m_pIuA = new CIuCtrl("IUA", 1565, this);
    m_pIuB = new CIuCtrl("IUB", 1567, this);
    m_pDav = new CDavCtrl("SLOT5A", 1566, this);
    m_nBackground1 = 1623;
    m_nBackground2 = 1624;
}

void CEqv2IU::ArrangeHops() {
    int mode = -1;
    opMode(mode);
    // m_nOpMode starts at -1, the value of an unread mode, so no hop picture exists until a mode
    // has been read; hence the null tests elsewhere.
    if (mode == m_nOpMode) return;
    m_nOpMode = mode;
    if (mode > 0) {
        DestroyHop(1);
        DestroyHop(2);
        if (!m_pProt) {
            m_pProt = new CHopProtCtrl("OU1A", 1569, this);
            m_pProt->show();
        }
        // The outer hops are made anew with empty names, because a slot they held may now belong
        // to the protected pair.
        DestroyHop(0);
        DestroyHop(3);
        m_hops[0] = new CHopCtrl("", 1568, this);
        m_hops[3] = new CHopCtrl("", 1571, this);
    } else {
        DestroyProtected();
        // Hops 0 and 3 may remain from the protected layout with their slots; only the missing
        // rows are built.
        for (int i = 0; i < 4; ++i)
            if (!m_hops[static_cast<std::size_t>(i)]) m_hops[static_cast<std::size_t>(i)] = new CHopCtrl("", 1568 + i, this);
    }
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    for (CHopCtrl* h : m_hops)
        if (h) h->show();
}

void CEqv2IU::RefreshFromModel() {
    CEqvDlg::RefreshFromModel();
    // The list must be filled and the protected picture made or removed before the hops refresh,
    // since TakeNextOuSlot relies on both.
    CollectOuSlots();
    ArrangeHops();
    if (m_pProt) m_pProt->RefreshFromModel();
    for (CHopCtrl* h : m_hops)
        if (h) h->RefreshFromModel();
    for (CEqvCtrl* c : {m_pIuA, m_pIuB, m_pDav})
        if (c) c->RefreshFromModel();
    update();
}

CEqvTresk::CEqvTresk(QWidget* parent, EqvViewHost* view) : CEqvDlg(1572, QSize(890, 380), parent, view) {
    AddPlaceholder(1542, QRect(20, 150, 260, 90));
    AddPlaceholder(1569, QRect(440, 30, 430, 80));
    AddPlaceholder(1568, QRect(440, 130, 430, 80));
    AddPlaceholder(1593, QRect(12, 110, 280, 170));
    AddPlaceholder(1594, QRect(432, 12, 446, 270));
    ArrangeHops();
    m_pIuA = new CTreskCtrl("IU", 1542, this);
    m_nBackground1 = 1625;
    m_nBackground2 = 1626;
}

void CEqvTresk::ArrangeHops() {
    int mode = -1;
    opMode(mode);
    if (mode == m_nOpMode) return;
    m_nOpMode = mode;
    if (mode > 0) {
        // Both outdoor units belong to the protected pair here, so no single hop is left. Rows 2
        // and 3 stay null in this class.
        DestroyHop(1);
        if (!m_pProt) {
            m_pProt = new CHopProtCtrl("OU1", 1569, this);
            m_pProt->show();
        }
        DestroyHop(0);
    } else {
        DestroyProtected();
        // The first hop takes the lower placeholder.
        if (!m_hops[0]) m_hops[0] = new CHopCtrl("", 1568, this);
        if (!m_hops[1]) m_hops[1] = new CHopCtrl("", 1569, this);
    }
    for (CHopCtrl* h : m_hops)
        if (h) h->show();
}

void CEqvTresk::RefreshFromModel() {
    CEqvDlg::RefreshFromModel();
    // Same order as in CEqv2IU, for the same reason: TakeNextOuSlot needs the fresh list and the
    // current m_pProt.
    CollectOuSlots();
    ArrangeHops();
    if (m_pProt) m_pProt->RefreshFromModel();
    for (CHopCtrl* h : m_hops)
        if (h) h->RefreshFromModel();
    if (m_pIuA) m_pIuA->RefreshFromModel();
    update();
}
