/*
 * Shows a network element's units and radio hops as picture widgets that can be hovered and
 * right-clicked. The base class keeps rectangles and picture ids by control id, and owns hover,
 * tooltip, menu and buffered painting; the derived classes supply reading, hit testing and
 * painting. A refresh fetches the current network element, reads the model into cached parts or
 * rows, lowers flags for units that no longer answer, and only then asks for a repaint, so
 * painting works from the cached state. Hit testing also sets the selection flags that the context
 * menu passes on. The free functions at the top turn a slot name into the hop id that far-end
 * lookups and scans need.
 */
#include "shell/equipment/EquipmentPictures.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "alarms-performance/core/FmtResults.h"
#include "families/FamilyNe.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "units/RadioStatusIF.h"
#include "farend/QelFarFe.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFarRadio.h"
#include "farend/QelFem.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/equipment/UnitPicture.h"
#include "ui/Commands.h"

namespace tesk {

// Gives 1 to 4 for a radio slot name and 0 for anything else, which callers take as "no radio".
// The side letter may be missing for the first two radios only: "OU2" gives 2, "OU3" gives 0.
int RadioIndexOfSlot(const std::string& s) {
    if (s == "OU1A" || s == "OU1B" || s == "OU1") return 1;
    if (s == "OU2A" || s == "OU2B" || s == "OU2") return 2;
    if (s == "OU3A" || s == "OU3B") return 3;
    if (s == "OU4A" || s == "OU4B") return 4;
    return 0;
}

// Tries three sources in turn and takes the first positive hop id: the far-end manager, the static
// rule by slot byte, and last the slot name. A null element or an empty slot goes straight to the
// name rule, so the call needs no guard.
int HopIdOfRadio(CQelNe* ne, const std::string& slot) {
    unsigned mode = 0;
    // An unreadable mode counts as 0, the unprotected case, in which a B radio gets a hop id of
    // its own.
    if (!ne || ne->QueryOperatingMode(mode) < 0) mode = 0;
    auto* fem = ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
    CQelFe* radio = ne && !slot.empty() ? ne->FindFeFromSlotName(slot.c_str()) : nullptr;
    if (radio) {
        BYTE slotByte = 0;
        radio->GetFeSlotByte(slotByte);
        if (fem) {
            if (const int hop = fem->GetHopIDFromNearRadio(slotByte); hop > 0) return hop;
        }
        // No far node built for it yet: the manager's own rule by slot byte and protection.
        int protection = 9, hop = -1, index = 0;
        bool isProtected = false;
        ne->QueryProtectionEQ(protection);
        // Success alone is not enough: an id of 0 or below falls through to the name rule.
        if (CQelFem::GetHopIdFromRadio(hop, index, isProtected, slotByte, protection) >= 0 && hop > 0) return hop;
    }
    return HopIdOfSlot(slot, mode);
}

// Derives the hop from the name alone. "OU2B" gives 2 + 4 = 6 in mode 0 and 2 in any other mode;
// "OU2A" and "OU2" give 2 in both. A name that is no radio slot gives 0.
int HopIdOfSlot(const std::string& slot, unsigned operatingMode) {
    const int index = RadioIndexOfSlot(slot);
    if (index == 0) return 0;
    // The length is tested first so that slot[3] is not read from a three-letter name such as
    // "OU1".
    const bool sideB = slot.size() == 4 && slot[3] == 'B';
    if (!sideB) return index;
    // In a protected mode a B radio serves the hop of its A partner.
    return operatingMode != 0 ? index : index + 4;
}

// Switches the far-end status scan for the hop the radio in this slot serves. It does nothing
// without an element, a far-end manager or a positive hop id, so callers may pass an empty slot.
void SetFarStatusScan(CQelNe* ne, const std::string& slot, bool on) {
    auto* fem = ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
    const int hop = HopIdOfRadio(ne, slot);
    if (!fem || hop <= 0) return;
    if (on)
        fem->EnableStatusScan(hop);
    else
        fem->DisableStatusScan(hop);
}

}  // namespace tesk

namespace {

using tesk::DrawPicture;

// Built on the first call and shared from then on, so the returned reference stays valid. The
// numbers are the command ids that ContextMenuAt hands to the view's route, so they must match
// what is handled there.
const std::vector<fw::MenuItem>& unitMenu() {
    static const std::vector<fw::MenuItem> m = {
        fw::MenuItem::command(32203, "&Identifications..."), fw::MenuItem::command(32204, "&Settings..."),
        fw::MenuItem::separator(),
        fw::MenuItem::command(32211, "Install &unit"),       fw::MenuItem::command(32213, "Uninstall u&nit"),
        fw::MenuItem::separator(),
        fw::MenuItem::command(32075, "&Alarms..."),          fw::MenuItem::command(32148, "&Cross-connections..."),
        fw::MenuItem::command(32126, "&Measurements..."),    fw::MenuItem::command(32128, "S&tatistics..."),
        fw::MenuItem::command(32137, "Soft&ware..."),        fw::MenuItem::command(32219, "N&etwork Settings..."),
        fw::MenuItem::separator(),
        fw::MenuItem::command(32091, "&Refresh"),            fw::MenuItem::command(32093, "S&end All"),
    };
    return m;
}
// Uses the same command ids as the near unit's menu. What tells a far end apart is the selected
// unit number that ContextMenuAt sets, not the command.
const std::vector<fw::MenuItem>& farMenu() {
    static const std::vector<fw::MenuItem> m = {fw::MenuItem::command(32203, "&Identifications..."),
                                                fw::MenuItem::command(32204, "&Settings..."),
                                                fw::MenuItem::separator(), fw::MenuItem::command(32091, "&Refresh")};
    return m;
}

// Returns 0 both for mode 0 and for a mode that could not be read, so callers that test for a
// protected mode fall back to the unprotected layout.
unsigned operatingMode(CQelNe* ne) {
    unsigned mode = 0;
    if (!ne || ne->QueryOperatingMode(mode) < 0) mode = 0;
    return mode;
}

// A null unit gives an empty name, which lets callers pass the result of a slot lookup unchecked.
std::string feName(CQelFe* unit) {
    std::string name;
    if (unit) unit->GetFeName(name);
    return name;
}

}  // namespace

// Hands out the very list the near unit's context menu shows, so another menu built from it cannot
// drift from this one.
const std::vector<fw::MenuItem>& tesk::EqvUnitMenu() {
    return unitMenu();
}

// ---------------------------------------------------------------------------------------------
// CEqvCtrl

CEqvCtrl::CEqvCtrl(std::string ownSlot, int templateId, QSize size, int placeholderId, EqvPictureHost* host)
    : QWidget(host ? host->HostWidget() : nullptr), m_strSlot(std::move(ownSlot)), m_pDlg(host), m_nTemplate(templateId) {
    // The size is fixed by the kind of control; the host's placeholder decides only where its top
    // left corner goes.
    resize(size);
    if (host) move(host->Placeholder(placeholderId).topLeft());
    EqvEnvironment& env = eqvEnvironment();
    m_pNe = env.Ne();
    // Every connection state but 2 counts as offline. The refresh methods below renew m_pNe but
    // not this flag.
    m_bOffline = env.ConnectionState() != 2;
    if (CQelFe* unit = UnitInSlot(m_strSlot)) m_nOwnUnit = static_cast<int>(unit->GetFeNumber());
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // work.
    setMouseTracking(true);
    // Tells Qt not to erase the background first. This holds only because paintEvent covers the
    // whole widget on each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    update();
}

CEqvCtrl::~CEqvCtrl() = default;

// Units are looked up by name whenever they are needed, and null means no element, no name or no
// unit there. The controls keep no unit pointer between calls, so a rebuilt model leaves none
// dangling here.
CQelFe* CEqvCtrl::UnitInSlot(const std::string& slot) const {
    if (!m_pNe || slot.empty()) return nullptr;
    return m_pNe->FindFeFromSlotName(slot.c_str());
}

// An unknown id gives a null rectangle, which contains no point and is not valid. Hit tests and
// the drawing helpers therefore skip parts that a control does not have.
QRect CEqvCtrl::ControlRect(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? QRect() : it->second;
}

// 0 stands for a part without a picture, and DrawPart draws nothing for it.
int CEqvCtrl::PictureOf(int controlId) const {
    auto it = m_pictures.find(controlId);
    return it == m_pictures.end() ? 0 : it->second;
}

// Answers for the last paint, since DrawGreyed sets the entries while painting.
bool CEqvCtrl::IsGreyed(int controlId) const {
    auto it = m_greyed.find(controlId);
    return it != m_greyed.end() && it->second;
}

// Returns the unit's type and sets its LED colour. A colour of -1 means there is none to show,
// either because the slot is empty or because alarm states are off; the hop rows use that value to
// decide whether status is shown at all.
std::string CEqvCtrl::GetSlotUnit(const std::string& slot, int& colour) {
    colour = -1;
    CQelFe* unit = UnitInSlot(slot);
    if (!unit) return {};
    std::string type;
    unit->GetFeType(type);
    // A status that could not be read shows the LED grey (colour 0), not the last one read.
    if (eqvEnvironment().AlarmsState()) colour = eqvEnvironment().StatusKnown() ? unit->GetLedColour() : 0;
    return type;
}

// Both flags start true, so offline, or for a unit without a position key, nothing is greyed for
// want of an answer.
void CEqvCtrl::QuerySlotState(CQelFe* unit, bool& inModel, bool& installed) {
    inModel = installed = true;
    if (!unit || m_bOffline || !m_pNe) return;
    const std::string key = unit->GetPosKey();
    if (key.empty()) return;
    int status = 0, type = 0;
    m_pNe->QuerySlotEQSStatus(key, status, type);
    // Bit value 2 means in the model and bit value 4 means installed. A status of 6 sets both
    // flags, while 4 gives a unit that is installed but not in the model.
    inModel = (status & 2) != 0;
    installed = (status & 4) != 0;
}

// Looks for a unit that the equipment structure lists under this slot name, for slots where the
// model holds no unit object. It returns the unit's number and type, or -1 with an empty type.
int CEqvCtrl::FindUnitInStructure(const std::string& slot, std::string& type) {
    type.clear();
    if (slot.empty() || !m_pNe) return -1;
    // Only entries 0 to 19 are looked at. An entry without a key has no position to translate into
    // a slot name, so it is passed over.
    for (int i = 0; i < 20; ++i) {
        std::string typeName, key, name;
        int fe = -1;
        m_pNe->GetUnitFromEqStruct(i, typeName, fe, 1, key);
        if (key.empty()) continue;
        m_pNe->TranslateSlotToSlotname(name, key);
        if (name == slot) {
            type = typeName;
            return fe;
        }
    }
    return -1;
}

// The outputs are set before any check. With no radio, or an element of another family, the hop
// therefore counts as read and down, with no level and an error status of 2.
void CEqvCtrl::GetRadioState(CQelFe* radio, std::string& rxLevel, bool& hopUp, bool& hopRead, unsigned& ber) {
    rxLevel.clear();
    hopUp = false;
    hopRead = true;
    ber = 2;
    auto* family = dynamic_cast<CQelFamilyNe*>(m_pNe);
    if (!radio || !family) return;
    BYTE slotByte = 0, parentByte = 0;
    radio->GetFeSlotByte(slotByte);
    // The hop state is asked for by the parent's slot byte and the radio's index, not by the
    // radio's own slot byte. Without a parent the byte stays 0.
    if (CQelFe* parent = radio->GetParentFe()) parent->GetFeSlotByte(parentByte);
    std::string slot;
    radio->GetFeSlotname(slot);
    const int index = tesk::RadioIndexOfSlot(slot);
    long r = QEL_E_FAIL;
    if (auto* pelta = dynamic_cast<CQelPeltaNe*>(family))
        r = pelta->QScHopUp(parentByte, index, hopUp);
    else if (auto* tresk = dynamic_cast<CQelTRESKNe*>(family))
        r = tresk->QScHopUp(parentByte, index, hopUp);
    // Only this one result means that the hop was not read. Any other failure keeps hopRead true,
    // and the hop then shows whatever hopUp holds.
    hopRead = r != QEL_E_HOP_NOT_READ;
    family->QScRadioRxLevel(slotByte, rxLevel);
    family->QScRadioBERStatus(slotByte, ber);
}

// Offline the colour is forced to 0, whatever was read before. The control's own slot goes along
// even when the type belongs to a plug-in in another slot.
int CEqvCtrl::Bitmap(const std::string& type, int colour, bool farEnd) const {
    return tesk::UnitBitmap(type, m_bOffline ? 0 : colour, farEnd, m_strSlot);
}

// Polling counts as chosen unless the view holds a 0 for this slot, so a control without a view,
// or a slot with any other stored value, polls.
bool CEqvCtrl::PollingChosen() const {
    EqvViewHost* view = m_pDlg ? m_pDlg->View() : nullptr;
    return !view || view->GetPollingChoice(m_strSlot) != 0;
}

// Without a unit or a model there is nothing to ask, and the answer is true, so that missing
// information does not grey a part.
bool CEqvCtrl::IsAlive(CQelFe* unit) const {
    CQel* model = eqvEnvironment().Model();
    if (!unit || !model) return true;
    return model->amIAlive(static_cast<int>(unit->GetFeNumber()), 0);
}

// Fills one part from the unit in its slot, or from the equipment structure when the model has no
// unit there. In the second case the returned type comes from the structure and the colour stays
// -1.
std::string CEqvCtrl::ReadPart(PartState& part, const std::string& name, int& colour) {
    part.name = name;
    std::string type = GetSlotUnit(name, colour);
    if (CQelFe* unit = UnitInSlot(name)) {
        QuerySlotState(unit, part.inModel, part.installed);
        part.fe = static_cast<int>(unit->GetFeNumber());
        part.unitName = feName(unit);
    } else {
        // Nothing there counts as in the model and installed; a unit of the structure only as
        // installed but not in the model.
        part.fe = FindUnitInStructure(name, type);
        // A structure entry with number 7 gives false, and the part is greyed; a search that ends
        // with -1 gives true, and the empty place stays plain.
        part.inModel = part.fe < 0;
        part.installed = true;
        part.unitName.clear();
    }
    return type;
}

// Drops the hover unless the given slot is this control's own, so passing one name to several
// controls leaves only that one highlighted.
void CEqvCtrl::ClearHover(const std::string& slotName) {
    if (slotName == m_strSlot || !m_nHovered) return;
    // The hover frame is drawn one pixel outside the part with a two-pixel pen, so two more pixels
    // must be repainted. The rectangle has to be taken before m_nHovered is reset.
    update(ControlRect(m_nHovered).adjusted(-2, -2, 2, 2));
    m_nHovered = 0;
    m_strHover.clear();
}

// Moves the hover to the part under the point, or clears it when no part is hit. The first match
// in m_hot wins, so a control must list small parts before the body that encloses them.
void CEqvCtrl::HoverAt(QPoint client) {
    bool hit = false;
    for (int id : m_hot) {
        if (!ControlRect(id).contains(client)) continue;
        hit = true;
        bool farEnd = false;
        std::string status;
        // The hit test also rewrites the selection flags, so these follow the pointer and not just
        // the last menu.
        const std::string slot = HitTest(client, farEnd, status);
        m_strHover = slot + status;
        // Still on the same part: the text is already renewed, and leaving here avoids a repaint
        // on each mouse move.
        if (id == m_nHovered) break;
        // A near part is highlighted only when a unit is really there. A far end has no near unit
        // of its own to look up, so farEnd is enough for it.
        if (!slot.empty() && (UnitInSlot(slot) || farEnd)) {
            update();
            m_nHovered = id;
        } else {
            m_strHover.clear();
            if (m_nHovered) update();
            m_nHovered = 0;
        }
        break;
    }
    if (!hit) {
        m_strHover.clear();
        if (m_nHovered) {
            update();
            m_nHovered = 0;
        }
    }
    setToolTip(QString::fromLatin1(m_strHover.c_str()));
    // The host is told on each call, also with an empty text, which lets it blank what it showed
    // before.
    if (m_pDlg) m_pDlg->ShowHoverInfo(m_strSlot, m_strHover);
    // The watch runs only while something is hovered. It is created at the first hover and owned
    // by this widget; each start begins the 300 ms anew, so it first fires once the pointer has
    // rested that long.
    if (m_nHovered) {
        if (!m_pHoverWatch) {
            m_pHoverWatch = new QTimer(this);
            m_pHoverWatch->setInterval(300);
            QObject::connect(m_pHoverWatch, &QTimer::timeout, this, [this] { RecheckHover(); });
        }
        m_pHoverWatch->start();
    } else if (m_pHoverWatch) {
        m_pHoverWatch->stop();
    }
}

// Clears a hover that outlived the pointer, for cases where no leave event arrives, such as a
// popup or a new window taking the mouse.
void CEqvCtrl::RecheckHover() {
    if (!m_nHovered && m_strHover.empty()) return;
    if (isVisible() && rect().contains(mapFromGlobal(QCursor::pos()))) return;
    // No control has a part at this point, so HoverAt takes its "nothing hit" path and also clears
    // the tooltip, informs the host and stops the timer.
    HoverAt(QPoint(-100, -100));
}

// Selects the unit under the pointer in the view, then shows the menu and runs the chosen command.
// The selection has to come first because a command carries nothing but its id.
void CEqvCtrl::ContextMenuAt(QPoint client, QPoint global) {
    bool farEnd = false;
    std::string status;
    const std::string slot = HitTest(client, farEnd, status);
    // The far part of a hop that is nothing (offline, no far-end management) has no menu.
    if (slot.empty() && ControlRect(1602).contains(client)) return;
    CQelFe* unit = UnitInSlot(slot);
    int number = -1;
    std::string structureType;
    if (unit)
        number = static_cast<int>(unit->GetFeNumber());
    else
        number = FindUnitInStructure(slot, structureType);
    // A far end gets a number of its own, 1024 plus the hop: hop 2 becomes 1026. If no hop id is
    // found, the near radio's number stays in place.
    if (farEnd && unit) {
        const int hop = tesk::HopIdOfRadio(m_pNe, slot);
        if (hop > 0) number = 1024 + hop;
    }
    EqvViewHost* view = m_pDlg ? m_pDlg->View() : nullptr;
    // A unit found only in the equipment structure is by definition not in the model, whatever the
    // hit test stored.
    if (view) view->SetSelectedUnit(number, m_bSelInstalled, structureType.empty() ? m_bSelInModel : false);
    m_nLastMenu = farEnd ? 6092 : 6091;
    if (!view) return;
    // The menu runs its own event loop, and a refresh or closing window may delete this control
    // meanwhile. The guarded pointer is therefore tested before the command runs and again after
    // it.
    QPointer<CEqvCtrl> self(this);
    const int chosen = fw::trackPopupMenu(farEnd ? farMenu() : unitMenu(), view->Route(), global, this);
    if (chosen && self) view->Route().execute(chosen);
    // The menu, and the window its command may have opened, had the pointer: no leave came here.
    if (self) self->RecheckHover();
}

void CEqvCtrl::mouseMoveEvent(QMouseEvent* e) {
    HoverAt(e->position().toPoint());
    // Handled here: passed on, the window behind would clear the hover it just set.
    e->accept();
}

void CEqvCtrl::leaveEvent(QEvent* e) {
    // The same outside point as in RecheckHover, so leaving clears everything by one path.
    HoverAt(QPoint(-100, -100));
    QWidget::leaveEvent(e);
}

// Resets the fields by hand because HoverAt would call ShowHoverInfo on the host.
void CEqvCtrl::hideEvent(QHideEvent* e) {
    // Only our own state: the window around may be on its way out.
    m_nHovered = 0;
    m_strHover.clear();
    setToolTip({});
    if (m_pHoverWatch) m_pHoverWatch->stop();
    QWidget::hideEvent(e);
}

void CEqvCtrl::contextMenuEvent(QContextMenuEvent* e) {
    ContextMenuAt(e->pos(), e->globalPos());
}

// Tooltips are shown here so that the text can be tied to the hovered part: Qt hides it once the
// pointer leaves the given rectangle. Returning true keeps the default tooltip handling from
// running as well.
bool CEqvCtrl::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        if (m_strHover.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromLatin1(m_strHover.c_str()), this,
                               ControlRect(m_nHovered));
        return true;
    }
    return QWidget::event(e);
}

void CEqvCtrl::paintEvent(QPaintEvent*) {
    // Everything is drawn into a buffer first, so a repaint never flickers.
    QPixmap buffer(size());
    // Fills every pixel, as the opaque paint attribute demands, before the derived class draws its
    // parts.
    buffer.fill(QColor(128, 128, 128));
    {
        // The inner block ends this painter before the buffer is drawn to the widget; a pixmap
        // must not be used as a source while a painter is still active on it.
        QPainter p(&buffer);
        PaintPicture(p);
    }
    QPainter out(this);
    out.drawPixmap(0, 0, buffer);
}

// Picture 0 or an id without a rectangle draws nothing, so callers need not test for either.
void CEqvCtrl::DrawPart(QPainter& p, int controlId, int pictureId) {
    const QRect r = ControlRect(controlId);
    if (r.isValid() && pictureId) DrawPicture(p, r, pictureId);
}

// Two frames, one a pixel inside the part and one a pixel outside, merge into a thicker border
// that straddles its edge.
void CEqvCtrl::DrawHoverFrame(QPainter& p, const QColor& c) {
    if (!m_nHovered) return;
    const QRect r = ControlRect(m_nHovered);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, 2));
    p.drawRect(r.adjusted(1, 1, -1, -1));
    p.drawRect(r.adjusted(-1, -1, 1, 1));
    p.restore();
}

// Washes out a part and records it as greyed. The fill is translucent, 170 of 255, so it must come
// after the part's picture, which then shines through.
void CEqvCtrl::DrawGreyed(QPainter& p, int controlId) {
    const QRect r = ControlRect(controlId);
    if (!r.isValid()) return;
    m_greyed[controlId] = true;
    p.save();
    // An embossed, washed-out look over the part, framed in black.
    QColor face = palette().color(QPalette::Button);
    face.setAlpha(170);
    p.fillRect(r, face);
    p.setPen(QPen(palette().color(QPalette::Light), 1));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(1, 1, -1, -1));
    p.restore();
}

// The painter's font and pen are saved and restored, so a label leaves no trace in later drawing.
// An empty text or an unknown part is skipped.
void CEqvCtrl::DrawText(QPainter& p, int controlId, const std::string& text, int pointSize, int flags) {
    const QRect r = ControlRect(controlId);
    if (!r.isValid() || text.empty()) return;
    p.save();
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pointSize);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(r, flags, QString::fromLatin1(text.c_str()));
    p.restore();
}

// ---------------------------------------------------------------------------------------------
// CIuCtrl

CIuCtrl::CIuCtrl(const std::string& slot, int placeholderId, EqvPictureHost* host)
    : CEqvCtrl(slot, 1567, QSize(300, 80), placeholderId, host) {
    // The three plug-in places have consecutive ids, and the code below reaches them as 1573 + i.
    // Part 1576 is the body and fills the whole control.
    AddControl(1573, QRect(15, 12, 51, 56));
    AddControl(1574, QRect(75, 12, 51, 56));
    AddControl(1575, QRect(135, 12, 51, 56));
    AddControl(1576, QRect(0, 0, 300, 80));
    AddControl(1591, QRect(292, 8, 6, 6));
    AddControl(1592, QRect(292, 28, 6, 6));
    // The connectors run down the right edge as 1591, 1592, 1594, 1593. The last two ids are out
    // of order, so GetLinkPoint maps them by table rather than by counting.
    AddControl(1594, QRect(292, 48, 6, 6));
    AddControl(1593, QRect(292, 66, 6, 6));
    AddControl(1615, QRect(200, 56, 60, 16));
    // The body comes last because it encloses the plug-ins and would otherwise take each hit.
    m_hot = {1573, 1574, 1575, 1576};
    SetPicture(1576, tesk::kPicNothing);
}

// A null end point means "no line", which is what PaintPicture tests. Call this before links are
// laid out anew, or lines to hops that are gone stay drawn.
void CIuCtrl::ClearLines() {
    for (int i = 0; i < 4; ++i) m_lineStarts[i] = m_lineEnds[i] = QPoint();
}

// Builds the part of the hover text after the slot name, for example " : NAME - Not installed";
// HoverAt puts the slot in front.
std::string CIuCtrl::StatusOf(const std::string& unitName, bool installed) const {
    std::string s = " : " + unitName;
    if (!installed) s += " - Not installed";
    return s;
}

// Reads the body and its three plug-ins into the cache and picks their pictures. A slot other than
// "IUA" or "IUB" resets everything and hides the control.
void CIuCtrl::ReadModel() {
    const bool sideA = m_strSlot == "IUA";
    if (!sideA && m_strSlot != "IUB") {
        m_body = Slot{};
        for (Slot& s : m_slots) s = Slot{};
        SetPicture(1576, tesk::kPicNothing);
        for (int i = 0; i < 3; ++i) SetPicture(1573 + i, tesk::kPicUnknown);
        hide();
        return;
    }
    std::string type;
    int colour = -1;
    type = ReadPart(m_body, m_strSlot, colour);
    int body = Bitmap(type, colour);
    // The unknown picture is tested before the flags, so a slot with no known unit hides the
    // control instead of showing a greyed body.
    if (body == tesk::kPicUnknown)
        body = tesk::kPicNothing;
    else if (!m_body.inModel || !m_body.installed)
        body = sideA ? tesk::kPicIuAGreyed : tesk::kPicIuBGreyed;
    SetPicture(1576, body);
    m_bMaster = false;
    // The master mark needs a non-zero operating mode and a status that was read; otherwise
    // neither side carries it.
    if (operatingMode(m_pNe) != 0 && eqvEnvironment().StatusKnown()) {
        BYTE active = 0, own = 0;
        if (auto* pelta = dynamic_cast<CQelPeltaNe*>(m_pNe)) pelta->QScActiveIU(active);
        if (CQelFe* unit = UnitInSlot(m_strSlot)) unit->GetFeSlotByte(own);
        // The test for 0 matters: with no active unit reported and no own slot byte, both would be
        // 0 and would match.
        m_bMaster = active != 0 && active == own;
    }
    const char side = sideA ? 'A' : 'B';
    for (int i = 0; i < 3; ++i) {
        int c = -1;
        // The names follow the side of the body: the second plug-in of "IUB" is "SLOT2B".
        const std::string t = ReadPart(m_slots[i], "SLOT" + std::to_string(i + 1) + side, c);
        SetPicture(1573 + i, Bitmap(t, c));
    }
    setVisible(body != tesk::kPicNothing);
}

// Runs after ReadModel, since it only takes away: a plug-in flagged as not in the model stays so
// even if it answers, and a body that no longer answers has its picture replaced by the greyed
// one.
void CIuCtrl::CheckAlive() {
    for (Slot& s : m_slots)
        if (CQelFe* unit = UnitInSlot(s.name)) s.inModel = s.inModel && IsAlive(unit);
    if (CQelFe* unit = UnitInSlot(m_strSlot); unit && !IsAlive(unit))
        SetPicture(1576, m_strSlot == "IUA" ? tesk::kPicIuAGreyed : tesk::kPicIuBGreyed);
}

void CIuCtrl::RefreshFromModel() {
    // The environment may hold another element since the last refresh, and everything read below
    // goes through this pointer.
    m_pNe = eqvEnvironment().Ne();
    ReadModel();
    CheckAlive();
    update();
}

// Takes the hop's end of a link in the parent's coordinates, stores the line in its own, and
// returns its connector in the parent's. With the control at (10, 20) and a hop point of (400,
// 30), "OU1A" on side A stores (294, 10) to (390, 10) and returns (304, 30). A null point means no
// link.
QPoint CIuCtrl::GetLinkPoint(QPoint hopPoint, const std::string& slotName) {
    const bool a = m_strSlot == "IUA";
    const std::string suffix = a ? "A" : "B";
    struct C {
        const char* name;
        int id, index;
    };
    const C connectors[] = {{"OU1", 1591, 0}, {"OU2", 1592, 1}, {"OU3", 1594, 2}, {"OU4", 1593, 3}};
    for (const C& c : connectors) {
        // The suffix keeps the sides apart: "OU1B" finds no connector on "IUA", so each radio is
        // linked to its own side only.
        if (slotName != std::string(c.name) + suffix) continue;
        if (PictureOf(1576) == tesk::kPicNothing) return {};
        const QRect r = ControlRect(c.id);
        m_lineStarts[c.index] = r.center();
        m_lineEnds[c.index] = hopPoint - pos();
        return pos() + r.center();
    }
    return {};
}

// Returns the slot under the point and sets the selection flags for the context menu. Plug-ins are
// tried first because the body lies under them; any other point counts as the body.
std::string CIuCtrl::HitTest(QPoint client, bool& farEnd, std::string& status) {
    farEnd = false;
    for (int i = 0; i < 3; ++i) {
        if (ControlRect(1573 + i).contains(client)) {
            const Slot& s = m_slots[i];
            m_bSelInstalled = s.installed;
            // ReadPart marks an empty place as in the model so that it is not greyed, so the
            // selection must also ask whether a unit is there.
            m_bSelInModel = s.inModel && UnitInSlot(s.name);
            status = UnitInSlot(s.name) ? StatusOf(s.unitName, s.installed) : std::string();
            return s.name;
        }
    }
    m_bSelInstalled = m_body.installed;
    m_bSelInModel = m_body.inModel && UnitInSlot(m_strSlot);
    status = StatusOf(m_body.unitName, m_body.installed);
    return m_strSlot;
}

void CIuCtrl::PaintPicture(QPainter& p) {
    // The greyed flags belong to one paint and are gathered again by the DrawGreyed calls below.
    m_greyed.clear();
    const int body = PictureOf(1576);
    DrawPart(p, 1576, body);
    if (body != tesk::kPicNothing)
        for (int i = 0; i < 3; ++i) DrawPart(p, 1573 + i, PictureOf(1573 + i));
    DrawHoverFrame(p, QColor(255, 153, 0));
    if (m_bMaster && m_slots[0].inModel) DrawPart(p, 1615, tesk::kPicMaster);
    if (!m_strSlot.empty()) {
        for (int i = 0; i < 3; ++i) {
            const Slot& s = m_slots[i];
            // Greying follows the hover frame and so lies over it. A place without a name is not
            // judged by its installed flag.
            if (!s.inModel || (!s.name.empty() && !s.installed)) DrawGreyed(p, 1573 + i);
        }
        p.setPen(QPen(palette().color(QPalette::ButtonText), 2));
        // Stored lines run on to the hop's point, but painting is clipped to this widget, so only
        // the stretch up to its edge appears.
        for (int i = 0; i < 4; ++i)
            if (!m_lineEnds[i].isNull()) p.drawLine(m_lineStarts[i], m_lineEnds[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// CDavCtrl

CDavCtrl::CDavCtrl(const std::string& slot, int placeholderId, EqvPictureHost* host)
    : CEqvCtrl(slot, 1570, QSize(200, 80), placeholderId, host) {
    AddControl(1586, QRect(10, 12, 50, 56));
    AddControl(1587, QRect(70, 12, 50, 56));
    AddControl(1588, QRect(0, 0, 200, 80));
    // Plug-ins first, body last, as the body's rectangle contains both.
    m_hot = {1586, 1587, 1588};
    SetPicture(1588, tesk::kPicNothing);
}

void CDavCtrl::ReadModel() {
    int colour = -1;
    // When "SLOT5A" is empty and "SLOT5B" holds a unit, the control takes over "SLOT5B" for good:
    // the test needs the name "SLOT5A", so nothing here switches it back.
    if (m_strSlot == "SLOT5A" && GetSlotUnit("SLOT5A", colour).empty() && !GetSlotUnit("SLOT5B", colour).empty())
        m_strSlot = "SLOT5B";
    const std::string type = ReadPart(m_body, m_strSlot, colour);
    int body = Bitmap(type, colour);
    if (body == tesk::kPicUnknown)
        body = tesk::kPicNothing;
    else if (!m_body.inModel || !m_body.installed)
        body = tesk::kPicDavGreyed;
    SetPicture(1588, body);
    // The plug-in names are fixed and do not depend on which slot the body came from.
    const char* names[2] = {"SLOT4A", "SLOT4B"};
    for (int i = 0; i < 2; ++i) {
        int c = -1;
        const std::string t = ReadPart(m_slots[i], names[i], c);
        SetPicture(1586 + i, Bitmap(t, c));
    }
    setVisible(body != tesk::kPicNothing);
}

void CDavCtrl::CheckAlive() {
    for (Part& s : m_slots)
        if (CQelFe* unit = UnitInSlot(s.name)) s.inModel = IsAlive(unit);
    // A body that no longer answers is greyed as a whole. The plug-ins are put back to "in the
    // model" so that they do not get a second grey overlay; PaintPicture leaves out their pictures
    // for a greyed body.
    if (CQelFe* unit = UnitInSlot(m_strSlot); unit && !IsAlive(unit)) {
        SetPicture(1588, tesk::kPicDavGreyed);
        m_body.inModel = false;
        for (Part& s : m_slots) s.inModel = true;
    }
}

void CDavCtrl::RefreshFromModel() {
    m_pNe = eqvEnvironment().Ne();
    ReadModel();
    CheckAlive();
    update();
}

// Follows the same rule as the other hit tests: plug-ins before the body, and the selection flags
// set along the way. An empty place returns its slot name with no status text.
std::string CDavCtrl::HitTest(QPoint client, bool& farEnd, std::string& status) {
    farEnd = false;
    for (int i = 0; i < 2; ++i) {
        if (!ControlRect(1586 + i).contains(client)) continue;
        const Part& s = m_slots[i];
        m_bSelInstalled = s.installed;
        m_bSelInModel = s.inModel && UnitInSlot(s.name);
        status = UnitInSlot(s.name) ? " : " + s.unitName + (s.installed ? "" : " - Not installed") : std::string();
        return s.name;
    }
    m_bSelInstalled = m_body.installed;
    m_bSelInModel = m_body.inModel && UnitInSlot(m_strSlot);
    status = " : " + m_body.unitName + (m_body.installed ? "" : " - Not installed");
    return m_strSlot;
}

void CDavCtrl::PaintPicture(QPainter& p) {
    m_greyed.clear();
    const int body = PictureOf(1588);
    DrawPart(p, 1588, body);
    // Without a body nothing else is drawn, neither hover frame nor grey overlay.
    if (body == tesk::kPicNothing) return;
    for (int i = 0; i < 2; ++i) {
        const int pic = PictureOf(1586 + i);
        if (m_body.inModel && body != tesk::kPicDavGreyed && (m_body.installed || pic != tesk::kPicUnknown))
            DrawPart(p, 1586 + i, pic);
    }
    DrawHoverFrame(p, QColor(255, 153, 0));
    for (int i = 0; i < 2; ++i) {
        const Part& s = m_slots[i];
        if (!s.inModel || (!s.name.empty() && !s.installed)) DrawGreyed(p, 1586 + i);
    }
}

// ---------------------------------------------------------------------------------------------
// CTreskCtrl

CTreskCtrl::CTreskCtrl(const std::string& slot, int placeholderId, EqvPictureHost* host)
    : CEqvCtrl(slot, 1573, QSize(260, 90), placeholderId, host) {
    AddControl(1576, QRect(0, 0, 260, 90));
    // The two connector ids must stay consecutive, since GetLinkPoint turns them into array
    // indexes by subtracting 1591.
    AddControl(1591, QRect(252, 18, 6, 6));
    AddControl(1592, QRect(252, 64, 6, 6));
    m_hot = {1576};
}

void CTreskCtrl::ClearLines() {
    for (int i = 0; i < 4; ++i) m_lineStarts[i] = m_lineEnds[i] = QPoint();
}

void CTreskCtrl::ReadModel() {
    int colour = -1;
    const std::string type = GetSlotUnit(m_strSlot, colour);
    CQelFe* unit = UnitInSlot(m_strSlot);
    // For a missing unit both flags come back true, so the test below must ask for the unit itself
    // to show the greyed picture.
    QuerySlotState(unit, m_bInModel, m_bInstalled);
    int pic = Bitmap(type, colour);
    if (!m_bInModel || !m_bInstalled || !unit) pic = tesk::kPicTreskGreyed;
    SetPicture(1576, pic);
    m_unitName = feName(unit);
}

void CTreskCtrl::CheckAlive() {
    if (CQelFe* unit = UnitInSlot(m_strSlot)) m_bInModel = IsAlive(unit);
}

void CTreskCtrl::RefreshFromModel() {
    m_pNe = eqvEnvironment().Ne();
    ReadModel();
    CheckAlive();
    update();
}

QPoint CTreskCtrl::GetLinkPoint(QPoint hopPoint, const std::string& slotName) {
    const int id = slotName == "OU1" ? 1591 : slotName == "OU2" ? 1592 : 0;
    if (!id) return {};
    const int index = id - 1591;
    const QRect r = ControlRect(id);
    m_lineStarts[index] = r.center();
    m_lineEnds[index] = hopPoint - pos();
    return pos() + r.center();
}

// The control is one single part, so the point plays no role and the whole area answers for the
// one slot.
std::string CTreskCtrl::HitTest(QPoint, bool& farEnd, std::string& status) {
    farEnd = false;
    m_bSelInstalled = m_bInstalled;
    m_bSelInModel = m_bInModel;
    status = " : " + m_unitName + (m_bInstalled ? "" : " - Not installed");
    return m_strSlot;
}

void CTreskCtrl::PaintPicture(QPainter& p) {
    DrawPart(p, 1576, PictureOf(1576));
    DrawHoverFrame(p, Qt::black);
    p.setPen(QPen(palette().color(QPalette::ButtonText), 2));
    for (int i = 0; i < 4; ++i)
        if (!m_lineEnds[i].isNull()) p.drawLine(m_lineStarts[i], m_lineEnds[i]);
}

// ---------------------------------------------------------------------------------------------
// Hops

namespace {

// The far end of a hop as the far-end manager holds it: its indoor unit and radio.
struct FarEnd {
    // Null means that no far end is held for the hop; the other fields are then left at their
    // defaults. The pointers belong to the far-end manager's tree and are fetched anew for each
    // read.
    CQelFe* node = nullptr;
    CQelFe* indoor = nullptr;
    CQelFe* radio = nullptr;
    bool scanning = false;
    long faultStatus = 0;  // the last fault poll's result for its units
};

// A far unit's type: what the far node named it, else the type of its class.
std::string farType(CQelFe* unit) {
    // A null unit passes through both steps and gives an empty type, since a dynamic cast of null
    // is null.
    std::string type;
    if (auto* far = dynamic_cast<CQelFarFe*>(unit)) far->GetFeTypeName(type);
    if (type.empty() && unit) type = CQelFe::TypeText(unit->IsA());
    return type;
}

// Walks from the element through its far-end manager to the hop's node, and returns an empty
// result as soon as a step is missing. Callers need to test only the node.
FarEnd farEndOf(CQelNe* ne, int hop) {
    FarEnd f;
    auto* fem = ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
    if (!fem || hop <= 0 || !fem->HasFarNodes()) return f;
    CQelFarNode* node = fem->GetFarNode(hop);
    if (!node) return f;
    f.node = node;
    f.indoor = node->GetIndoorUnit(1);
    f.scanning = node->IsStatusScanEnabled();
    f.faultStatus = node->GetFaultStatusResult();
    if (CQelFarHop* hopObject = node->GetHop()) {
        CQelPtrDoublet<CQelFarFe> radios;
        hopObject->GetFarRadio(radios);
        // Takes the first radio of the pair, or the second when there is no first; with neither,
        // the pointer stays null.
        f.radio = radios.a ? radios.a : radios.b;
    }
    return f;
}

// A far end the far ends' read left out while its hop was up is not "no far end": its units show the
// "?" plate, named as not read, with why.
void markFarEndNotRead(CQelNe* ne, int hop, EqvRadioRow& row) {
    auto* fem = ne && ne->IsFarEndActive() ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
    if (!fem || hop <= 0) return;
    const auto it = fem->GetFarEndsNotRead().find(hop);
    if (it == fem->GetFarEndsNotRead().end()) return;
    row.farNotRead = true;
    // Both pictures are set so that the far half is drawn at all; farNotRead is what tells this
    // case from a far end that was read.
    row.farRadio = row.farIndoor = tesk::kPicFarUnknown;
    row.farRadioName = "Not read";
    // This note stops short of the hint to refresh that ends the other one.
    if (it->second.result == QEL_E_UNKNOWN_NODE_TYPE) {
        row.farStatusNote = " - not read: a node type this program does not know";
        return;
    }
    // The reason recorded with the failed read wins over the general text for its result code.
    // With "timeout" the note reads " - not read (timeout): Refresh reads it again"; with no text
    // at all the brackets are dropped.
    std::string why = it->second.why.empty() ? QelFailureText(it->second.result) : it->second.why;
    row.farStatusNote = " - not read" + (why.empty() ? std::string() : " (" + why + ")") + ": Refresh reads it again";
}

// Reads one near radio and its far end into row.
void readRadioRow(CEqvCtrl& ctrl, CQelNe* ne, bool offline, EqvRadioRow& row, const std::string& slot,
                  bool& statusShown) {
    // Starting from a fresh row keeps names, levels and notes of the previous radio from surviving
    // an early return below.
    EqvRadioRow fresh;
    fresh.slot = slot;
    row = fresh;
    CQelFe* radio = ctrl.UnitInSlot(slot);
    if (!radio) {
        std::string type;
        // With no unit object in the slot, the structure's type alone picks the picture. This path
        // returns without touching statusShown, so the caller's value stands.
        row.fe = ctrl.FindUnitInStructure(slot, type);
        if (type == "PolviVantor")
            row.nearBitmap = 1589;
        else if (type == "ZentriVantor" || type == "Cordane")
            row.nearBitmap = 1592;
        // Only a type that was given a picture is presented as installed but not in the model, and
        // thus gets greyed later.
        if (row.nearBitmap != tesk::kPicDark) {
            row.inModel = false;
            row.installed = true;
            row.slotDisplay = slot;
        }
        return;
    }
    int colour = -1;
    const std::string type = ctrl.GetSlotUnit(slot, colour);
    row.nearBitmap = ctrl.Bitmap(type, colour);
    // A colour of -1 means that no LED state exists to show, and the hop's status picture and
    // levels are held back with it.
    statusShown = colour != -1;
    radio->GetFeSlotname(row.slotDisplay);
    row.fe = static_cast<int>(radio->GetFeNumber());
    const bool known = eqvEnvironment().StatusKnown();
    if (known) {
        // An unread hop outranks the up flag. An up hop shows the error picture only for an error
        // status of exactly 1; with the starting value of 2 it shows as plainly up.
        bool hopRead = true;
        ctrl.GetRadioState(radio, row.rxLevel, row.hopUp, hopRead, row.ber);
        // A hop no status scan read shows as not known, as before the first scan.
        row.hopStatus = !hopRead     ? tesk::kPicFarUnknown
                        : row.hopUp ? (row.ber == 1 ? tesk::kPicHopUpBer : tesk::kPicHopUp)
                                    : tesk::kPicHopDown;
    } else {
        // Neither up nor down: the hop's state is not known.
        row.hopStatus = tesk::kPicFarUnknown;
    }
    ctrl.QuerySlotState(radio, row.inModel, row.installed);
    radio->GetFeName(row.unitName);
    // Offline the row ends with the near radio, and the far fields keep their defaults.
    if (offline) return;
    const int hop = tesk::HopIdOfRadio(ne, slot);
    const FarEnd far = farEndOf(ne, hop);
    if (!far.node) {
        // With no far node, this decides between "there is none" and "it could not be read".
        markFarEndNotRead(ne, hop, row);
        return;
    }
    // Alarm colours of the far end only while its status is scanned and the hop is up, and not
    // those of an earlier poll when the last one did not get them.
    const bool coloured = far.scanning && row.hopUp;
    // A negative result means that the last fault poll failed. The reason goes into the hover
    // text, and farState then gives grey. An empty refusal text is reported as no answer from the
    // node.
    if (coloured && far.faultStatus < 0) {
        const std::string refusal = fmt::RefusalText(static_cast<base::Result>(far.faultStatus));
        row.farStatusNote =
            " - alarm status not read (" + (refusal.empty() ? std::string("no answer") : "the node answered: " + refusal) + ")";
    }
    auto farState = [&](CQelFe* u) {
        return coloured && far.faultStatus >= 0 && u ? static_cast<int>(u->GetLedColour()) : 0;
    };
    if (far.indoor) row.farIndoor = tesk::UnitBitmap(farType(far.indoor), farState(far.indoor), true);
    if (far.radio) {
        row.farRadio = tesk::UnitBitmap(farType(far.radio), farState(far.radio), true);
        far.radio->GetFeName(row.farRadioName);
    }
    // Stands until a level is really read; a failed or empty read below leaves it in place.
    if (known) row.farRxLevel = "N/A";
    // The far radio's level is read by the far end's status scan: only while it runs and the hop is up.
    if (auto* farRadio = dynamic_cast<CQelFarRadio*>(far.radio); farRadio && known && far.scanning && row.hopUp) {
        std::string level;
        if (farRadio->QScRxLevel(level) >= 0 && !level.empty()) row.farRxLevel = level;
    }
    // A far indoor unit whose type has no picture shows the "?" plate, so it still appears as
    // present.
    if (far.indoor && row.farIndoor == tesk::kPicUnknown) row.farIndoor = tesk::kPicFarUnknown;
}

}  // namespace

// Parts 1601 and 1602 are the near and far halves and do not overlap, so their order in m_hot does
// not matter. Part 1622 lies within the far half and serves only for greying.
CHopCtrl::CHopCtrl(const std::string& slot, int placeholderId, EqvPictureHost* host)
    : CEqvCtrl(slot, 1563, QSize(430, 80), placeholderId, host) {
    AddControl(1601, QRect(0, 0, 140, 80));
    AddControl(1557, QRect(10, 0, 120, 14));
    AddControl(1558, QRect(10, 14, 120, 48));
    AddControl(1559, QRect(10, 62, 120, 14));
    AddControl(1584, QRect(160, 25, 30, 30));
    AddControl(1602, QRect(205, 0, 225, 80));
    AddControl(1622, QRect(205, 0, 135, 80));
    AddControl(1560, QRect(210, 0, 120, 14));
    AddControl(1561, QRect(210, 14, 120, 48));
    AddControl(1562, QRect(210, 62, 120, 14));
    AddControl(1612, QRect(345, 14, 80, 40));
    m_hot = {1601, 1602};
    m_pPolling = new QCheckBox(QStringLiteral("Polling"), this);
    m_pPolling->setGeometry(345, 58, 80, 18);
    m_pPolling->hide();
    // Uses clicked, not toggled: ReadModel sets the box from the stored choice, and with toggled
    // that would come back here as if the user had pressed it.
    QObject::connect(m_pPolling, &QCheckBox::clicked, this, [this] { OnPollingClicked(); });
}

// Tells whether the slot still holds a unit, and empties the name if not, which marks the control
// as free for another radio.
bool CHopCtrl::KeepSlot(std::string& slotName) {
    if (!slotName.empty() && UnitInSlot(slotName)) return true;
    slotName.clear();
    return false;
}

void CHopCtrl::RefreshFromModel() {
    m_pNe = eqvEnvironment().Ne();
    // A control whose radio is gone asks the host for the next radio slot not yet shown, so one
    // refresh may move it to another hop.
    if (!KeepSlot(m_strSlot) && m_pDlg) m_strSlot = m_pDlg->TakeNextOuSlot();
    m_bPollingAllowed = eqvEnvironment().AlarmsState();
    // The far end's status is scanned while the hop status is shown, a far node exists and the
    // hop's Polling box is on.
    const bool farNode = farEndOf(m_pNe, tesk::HopIdOfRadio(m_pNe, m_strSlot)).node != nullptr;
    // The scan is switched before ReadModel, because the row takes far-end colours and level only
    // while the node reports its scan as enabled. Offline the scan is left as it is.
    if (!m_bOffline) tesk::SetFarStatusScan(m_pNe, m_strSlot, m_bPollingAllowed && farNode && PollingChosen());
    ReadModel();
    CheckAlive();
    update();
}

void CHopCtrl::ReadModel() {
    readRadioRow(*this, m_pNe, m_bOffline, m_row, m_strSlot, m_bStatusShown);
    // A far end that was not read also has a picture, so it must be ruled out by its own flag;
    // there is no node whose status could be polled.
    const bool far = m_row.farRadio != tesk::kPicDark && !m_row.farNotRead;
    m_pPolling->setVisible(!m_bOffline && m_bPollingAllowed && far);
    m_pPolling->setChecked(PollingChosen());
    setVisible(m_row.nearBitmap != tesk::kPicDark);
}

void CHopCtrl::CheckAlive() {
    if (CQelFe* radio = UnitInSlot(m_strSlot)) m_row.inModel = m_row.inModel && IsAlive(radio);
}

// The choice must be stored before ReadModel, which sets the box from the stored value and would
// otherwise flip it back.
void CHopCtrl::OnPollingClicked() {
    tesk::SetFarStatusScan(m_pNe, m_strSlot, m_pPolling->isChecked());
    if (m_pDlg && m_pDlg->View()) m_pDlg->View()->SetPollingChoice(m_strSlot, m_pPolling->isChecked() ? 1 : 0);
    ReadModel();
    CheckAlive();
    update();
    // Takes the keyboard focus away from the check box.
    setFocus();
}

// A link ends at the left edge of the radio picture, halfway down: with its rectangle at (10, 14),
// 120 by 48, that is (10, 37) from the control's corner. The arguments are not needed, since this
// control has only one radio.
QPoint CHopCtrl::GetLinkPoint(QPoint, const std::string&) {
    const QRect r = ControlRect(1558);
    return pos() + QPoint(r.left(), r.center().y());
}

std::string CHopCtrl::HitTest(QPoint client, bool& farEnd, std::string& status) {
    farEnd = false;
    status = " : " + m_row.unitName + (m_row.installed ? "" : " - Not installed");
    m_bSelInstalled = m_row.installed;
    m_bSelInModel = m_row.inModel;
    // Everything outside the far half, including the gap in the middle, counts as the near radio.
    if (!ControlRect(1602).contains(client)) return m_strSlot;
    // An empty slot name makes ContextMenuAt show no menu and HoverAt drop the hover.
    if (m_bOffline || !m_pNe || !m_pNe->IsFarEndActive()) {
        status.clear();
        return {};
    }
    farEnd = true;
    status = " : far-end" + m_row.farStatusNote;
    // A far end not read keeps its sheets offered: choosing one says why it cannot open.
    if (!m_row.hopUp) {
        // While the hop is down the far end is selected as installed but not in the model. With
        // the hop up, the near radio's flags set above stay in force.
        m_bSelInstalled = true;
        m_bSelInModel = false;
    }
    return m_strSlot;
}

void CHopCtrl::PaintPicture(QPainter& p) {
    m_greyed.clear();
    const bool online = !m_bOffline;
    // Without a slot name there is no radio to label, so plates and hop status are left out.
    if (!m_row.slotDisplay.empty()) {
        if (online && m_bStatusShown) DrawPart(p, 1584, m_row.hopStatus);
        DrawPart(p, 1557, tesk::kPicPlate);
    }
    DrawPart(p, 1558, m_row.nearBitmap);
    if (!m_row.slotDisplay.empty()) DrawPart(p, 1559, tesk::kPicPlate);
    const bool farShown = online && m_row.farRadio != tesk::kPicDark;
    if (farShown) {
        p.setPen(QPen(Qt::black, 2));
        // Drawn before the pictures, which then cover both ends, so only the stretch between radio
        // and indoor unit remains.
        p.drawLine(ControlRect(1561).center(), ControlRect(1612).center());
        DrawPart(p, 1561, m_row.farRadio);
        DrawPart(p, 1562, tesk::kPicPlate);
        DrawPart(p, 1560, tesk::kPicPlate);
        DrawPart(p, 1612, m_row.farIndoor);
    }
    DrawText(p, 1557, m_row.slotDisplay, 8, Qt::AlignHCenter | Qt::AlignTop);
    if (farShown) DrawText(p, 1560, m_row.farRadioName, 8, Qt::AlignHCenter | Qt::AlignTop);
    if (online && m_bStatusShown) {
        DrawText(p, 1559, m_row.rxLevel, 7, Qt::AlignCenter);
        if (farShown) DrawText(p, 1562, m_row.farRxLevel, 7, Qt::AlignCenter);
    }
    DrawHoverFrame(p, QColor(255, 153, 0));
    if (!m_row.inModel || !m_row.installed) DrawGreyed(p, 1601);
    // Only a hop known to be down greys the far side. An unread hop has another picture and leaves
    // it plain.
    if (farShown && m_row.hopStatus == tesk::kPicHopDown) {
        DrawGreyed(p, 1622);
        DrawGreyed(p, 1612);
    }
}

// ---------------------------------------------------------------------------------------------
// CHopProtCtrl

CHopProtCtrl::CHopProtCtrl(const std::string& slot, int placeholderId, EqvPictureHost* host)
    : CEqvCtrl(slot, 1569, QSize(430, 180), placeholderId, host) {
    // Upper row
    AddControl(1603, QRect(0, 16, 140, 80));
    // The lower row repeats the upper one 80 pixels further down: this plate at y 16 matches 1557
    // at y 96. Keep the offset when moving a part, as both rows are painted by the same code.
    AddControl(1597, QRect(10, 16, 120, 14));
    AddControl(1596, QRect(10, 30, 120, 48));
    AddControl(1595, QRect(10, 78, 120, 14));
    AddControl(1598, QRect(160, 41, 30, 30));
    AddControl(1600, QRect(210, 16, 120, 14));
    AddControl(1599, QRect(210, 30, 120, 48));
    AddControl(1604, QRect(210, 78, 120, 14));
    AddControl(1606, QRect(205, 16, 135, 80));
    // Lower row
    AddControl(1601, QRect(0, 96, 140, 80));
    AddControl(1557, QRect(10, 96, 120, 14));
    AddControl(1558, QRect(10, 110, 120, 48));
    AddControl(1559, QRect(10, 158, 120, 14));
    AddControl(1584, QRect(160, 121, 30, 30));
    AddControl(1605, QRect(210, 96, 120, 14));
    AddControl(1561, QRect(210, 110, 120, 48));
    AddControl(1562, QRect(210, 158, 120, 14));
    AddControl(1607, QRect(205, 96, 135, 80));
    // Far indoor units and the far part
    AddControl(1612, QRect(345, 36, 80, 36));
    AddControl(1615, QRect(345, 112, 80, 36));
    // One rectangle spans the far half of both rows, because the two radios share a single far
    // end.
    AddControl(1602, QRect(205, 16, 225, 160));
    m_hot = {1603, 1602, 1601};
    m_pPolling = new QCheckBox(QStringLiteral("Polling"), this);
    m_pPolling->setGeometry(345, 154, 80, 18);
    m_pPolling->hide();
    // The choice is stored under the control's own slot, where PollingChosen looks for it, even if
    // the scan is switched through the partner radio. It must be stored before ReadModel sets the
    // box again.
    QObject::connect(m_pPolling, &QCheckBox::clicked, this, [this] {
        if (m_pDlg && m_pDlg->View())
            m_pDlg->View()->SetPollingChoice(m_strSlot, m_pPolling->isChecked() ? 1 : 0);
        tesk::SetFarStatusScan(m_pNe, UnitInSlot(m_strSlot) ? m_strSlot : PartnerSlot(), m_pPolling->isChecked());
        ReadModel();
        CheckAlive();
        update();
    });
}

// The pairing depends on the operating mode: in mode 2 "OU1A" goes with "OU1B", otherwise with
// "OU2A". A slot without a partner gives an empty name, for which no unit is found.
std::string CHopProtCtrl::PartnerSlot() const {
    const unsigned mode = operatingMode(m_pNe);
    if (m_strSlot == "OU1A") return mode == 2 ? "OU1B" : "OU2A";
    if (m_strSlot == "OU2A" || m_strSlot == "OU1B") return "OU1A";
    if (m_strSlot == "OU1") return "OU2";
    if (m_strSlot == "OU2") return "OU1";
    return {};
}

// Both rows share one status flag. The old value goes in, so a row with an empty slot keeps what
// the other row or an earlier read decided.
void CHopProtCtrl::ReadRadio(EqvRadioRow& row, const std::string& slot) {
    bool shown = m_bStatusShown;
    readRadioRow(*this, m_pNe, m_bOffline, row, slot, shown);
    m_bStatusShown = shown;
}

void CHopProtCtrl::RefreshFromModel() {
    m_pNe = eqvEnvironment().Ne();
    // Either radio leads to the shared hop, so the partner stands in when the control's own slot
    // has no unit.
    const std::string radio = UnitInSlot(m_strSlot) ? m_strSlot : PartnerSlot();
    const bool farNode = farEndOf(m_pNe, tesk::HopIdOfRadio(m_pNe, radio)).node != nullptr;
    if (!m_bOffline)
        tesk::SetFarStatusScan(m_pNe, radio, eqvEnvironment().AlarmsState() && farNode && PollingChosen());
    ReadModel();
    CheckAlive();
    update();
}

void CHopProtCtrl::ReadModel() {
    // Mode 2 puts the control's own radio in the upper row. Hit testing, links and painting all
    // rely on this flag, so it has to be set here before they run.
    m_bOwnUpper = operatingMode(m_pNe) == 2;
    ReadRadio(m_own, m_strSlot);
    ReadRadio(m_partner, PartnerSlot());
    // Bit errors on one radio mark the whole protected hop, so an up partner takes over the error
    // picture. A partner that is down or unknown keeps its own.
    if (m_own.hopStatus == tesk::kPicHopUpBer && m_partner.hopStatus == tesk::kPicHopUp)
        m_partner.hopStatus = tesk::kPicHopUpBer;
    if (m_partner.hopStatus == tesk::kPicHopUpBer && m_own.hopStatus == tesk::kPicHopUp)
        m_own.hopStatus = tesk::kPicHopUpBer;
    // Transmitter and receiver by the last scan; a lone radio does both.
    CQelFe* own = UnitInSlot(m_strSlot);
    CQelFe* partner = UnitInSlot(PartnerSlot());
    const bool known = eqvEnvironment().StatusKnown();
    auto roles = [&](EqvRadioRow& row, CQelFe* unit) {
        // Without a unit or a status that was read, the row keeps the roles it started with.
        if (!unit || !known) return;
        BYTE slot = 0;
        unit->GetFeSlotByte(slot);
        bool both = false;
        BYTE a = 0, b = 0;
        // A generic lambda, so the same four lines serve both element classes, each with its own
        // scan calls.
        auto check = [&](auto* ne) {
            ne->QScTransmitterOU(both, a, b);
            // A radio transmits if both do, or if its slot byte is one of the two reported; the
            // receiver test works the same way.
            row.tx = both || slot == a || slot == b;
            ne->QScReceiverOU(both, a, b);
            row.rx = both || slot == a || slot == b;
        };
        if (auto* pelta = dynamic_cast<CQelPeltaNe*>(m_pNe))
            check(pelta);
        else if (auto* tresk = dynamic_cast<CQelTRESKNe*>(m_pNe))
            check(tresk);
    };
    roles(m_own, own);
    roles(m_partner, partner);
    // Set after the scan's answer, so a lone radio shows both roles even when the status is not
    // known.
    if (own && !partner) m_own.tx = m_own.rx = true;
    if (partner && !own) m_partner.tx = m_partner.rx = true;
    // A far end not yet known shows the "?" plate.
    if (!m_bOffline && m_own.farIndoor == tesk::kPicDark) m_own.farIndoor = tesk::kPicFarUnknown;
    // One far radio is enough to offer polling, but a failed far-end read on either row takes the
    // box away.
    const bool far = (m_own.farRadio != tesk::kPicDark || m_partner.farRadio != tesk::kPicDark) &&
                     !m_own.farNotRead && !m_partner.farNotRead;
    m_pPolling->setVisible(!m_bOffline && eqvEnvironment().AlarmsState() && far);
    m_pPolling->setChecked(PollingChosen());
    setVisible(!(m_own.nearBitmap == tesk::kPicDark && m_partner.nearBitmap == tesk::kPicDark));
}

// Lowers the flags only: a radio found not to be in the model stays so, even if its unit answers.
void CHopProtCtrl::CheckAlive() {
    if (CQelFe* u = UnitInSlot(m_strSlot)) m_own.inModel = m_own.inModel && IsAlive(u);
    if (CQelFe* u = UnitInSlot(PartnerSlot())) m_partner.inModel = m_partner.inModel && IsAlive(u);
}

// Finds the row in which the named radio is drawn and returns the height of its middle at the
// control's left edge: 53 for the upper row, 133 for the lower. It needs m_bOwnUpper, so ReadModel
// must have run first.
QPoint CHopProtCtrl::GetLinkPoint(QPoint, const std::string& slotName) {
    int nearId = 0;
    const bool ownName = slotName == m_strSlot || (slotName == "OU1A" && m_strSlot == "OU1A");
    if (ownName)
        nearId = m_bOwnUpper ? 1596 : 1558;
    else if (slotName == PartnerSlot() && !slotName.empty())
        nearId = m_bOwnUpper ? 1558 : 1596;
    // A name that belongs to neither radio gets no link.
    if (!nearId) return {};
    return pos() + QPoint(0, ControlRect(nearId).center().y());
}

std::string CHopProtCtrl::HitTest(QPoint client, bool& farEnd, std::string& status) {
    farEnd = false;
    const int ownPart = m_bOwnUpper ? 1603 : 1601;
    const int partnerPart = m_bOwnUpper ? 1601 : 1603;
    // Does for either near radio what a hit needs: text, selection flags and slot.
    auto near = [&](const EqvRadioRow& row, const std::string& slot) {
        status = " : " + row.unitName + (row.installed ? "" : " - Not installed");
        m_bSelInstalled = row.installed;
        m_bSelInModel = row.inModel;
        return slot;
    };
    if (ControlRect(ownPart).contains(client)) return near(m_own, m_strSlot);
    if (ControlRect(1602).contains(client)) {
        if (m_bOffline || !m_pNe || !m_pNe->IsFarEndActive()) {
            status.clear();
            return {};
        }
        farEnd = true;
        // The two rows can carry different notes about the one far end; the own row's note goes
        // first.
        status = " : far-end" + (m_own.farStatusNote.empty() ? m_partner.farStatusNote : m_own.farStatusNote);
        // Never the flags of the part hit before: a far end behind two down hops has no sheets to open; one
        // not read keeps them offered, and choosing one says why it cannot open.
        const bool known = m_own.farRadio != tesk::kPicDark || m_partner.farRadio != tesk::kPicDark;
        m_bSelInstalled = true;
        // In the model only if a far radio is shown and at least one of the two hops is up.
        m_bSelInModel = known && (m_own.hopUp || m_partner.hopUp);
        // Returns the slot that holds a unit, because ContextMenuAt needs one to work out the far
        // end's number.
        return UnitInSlot(m_strSlot) ? m_strSlot : PartnerSlot();
    }
    if (ControlRect(partnerPart).contains(client)) return near(m_partner, PartnerSlot());
    // Reached in the gaps between the parts; the empty name means no hover and no unit.
    status.clear();
    return {};
}

void CHopProtCtrl::PaintPicture(QPainter& p) {
    m_greyed.clear();
    const bool online = !m_bOffline;
    // Frame and caption.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(1, 7, width() - 2, height() - 8));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    p.setFont(f);
    const QRect caption(width() / 2 - 50, 0, 100, 14);
    // Blanks the stretch of frame behind the caption, using the same grey as the buffer's
    // background, so the text seems to sit in the border.
    p.fillRect(caption, QColor(128, 128, 128));
    p.setPen(Qt::white);
    p.drawText(caption, Qt::AlignCenter, QStringLiteral("Protected Hop"));
    struct Ids {
        int part, above, radio, below, status, farAbove, farRadio, farBelow, farColumn;
    };
    // Each table lists one row's part ids in the order of the struct's fields, so that one lambda
    // can paint either row.
    const Ids upper{1603, 1597, 1596, 1595, 1598, 1600, 1599, 1604, 1606};
    const Ids lower{1601, 1557, 1558, 1559, 1584, 1605, 1561, 1562, 1607};
    auto paintRow = [&](const EqvRadioRow& row, const Ids& ids) {
        if (!row.slotDisplay.empty()) {
            if (online && m_bStatusShown) DrawPart(p, ids.status, row.hopStatus);
            DrawPart(p, ids.above, tesk::kPicPlate);
            DrawPart(p, ids.below, tesk::kPicPlate);
        }
        DrawPart(p, ids.radio, row.nearBitmap);
        DrawText(p, ids.above, row.slotDisplay, 8, Qt::AlignHCenter | Qt::AlignTop);
        if (online && row.farRadio != tesk::kPicDark) {
            DrawPart(p, ids.farRadio, row.farRadio);
            DrawPart(p, ids.farAbove, tesk::kPicPlate);
            DrawPart(p, ids.farBelow, tesk::kPicPlate);
            DrawText(p, ids.farAbove, row.farRadioName, 8, Qt::AlignHCenter | Qt::AlignTop);
        }
        if (online && m_bStatusShown) {
            DrawText(p, ids.below, row.rxLevel, 7, Qt::AlignCenter);
            if (row.farRadio != tesk::kPicDark) DrawText(p, ids.farBelow, row.farRxLevel, 7, Qt::AlignCenter);
            // "Tx" beside the upper label, "Rx" at the lower right of the radio.
            const QRect label = ControlRect(ids.above);
            const QRect r = ControlRect(ids.radio);
            p.setPen(Qt::white);
            if (row.tx) p.drawText(QRect(label.right() + 3, label.top(), 22, 14), Qt::AlignLeft, QStringLiteral("Tx"));
            if (row.rx) p.drawText(QRect(r.right() + 3, r.bottom() - 14, 22, 14), Qt::AlignLeft, QStringLiteral("Rx"));
        }
        // A partner row without a slot stands for no radio at all and is not greyed.
        if ((!row.inModel || !row.installed) && !row.slot.empty()) DrawGreyed(p, ids.part);
    };
    // The same flag as in HitTest decides which radio goes on top; if the two differed, clicks
    // would reach the wrong radio.
    paintRow(m_own, m_bOwnUpper ? upper : lower);
    paintRow(m_partner, m_bOwnUpper ? lower : upper);
    if (online) {
        DrawPart(p, 1612, m_own.farIndoor);
        // With no indoor unit read through the partner, a blank plate fills the second place.
        DrawPart(p, 1615, m_partner.farIndoor != tesk::kPicDark ? m_partner.farIndoor : tesk::kPicPlate);
    }
    DrawHoverFrame(p, QColor(255, 153, 0));
    const bool neither = !m_own.inModel && !m_partner.inModel;
    const bool bothDown = m_own.hopStatus == tesk::kPicHopDown && m_partner.hopStatus == tesk::kPicHopDown;
    // The far side is greyed only when neither radio can reach it. With one hop still up, the
    // protected connection stands and both columns stay plain.
    if (online && (neither || bothDown)) {
        DrawGreyed(p, 1606);
        DrawGreyed(p, 1607);
    }
}
