/*
 * Draws and edits the links that join three PPP interfaces and the ports of three AUX units to
 * points on the right, top and left bus. Two stores hold the edit: m_tsa, with a time slot per PPP
 * interface, and the fast and slow lines in m_ctx; BuildConnectionMap derives the picture from
 * both. Clicks pick a source and a target, and once both are set ConnectOrHighlight frees them and
 * StoreConnection writes the new link. A PPP interface can reach a bus through an AUX port, so one
 * link may touch both stores. onOK sends the time slots first and the AUX lines second.
 */
#include "cross-connections/AuxPppPage.h"

#include <utility>

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>

#include "CfgItems/CfgFactory.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "cross-connections/AuxPagesCommon.h"
#include "node-settings/BinderPage.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "shell/app/HelpTopics.h"
#include "ovra/OvraCore.h"
#include "ovra/Waypoint.h"
#include "ui/CfgCtrl.h"
#include "ui/Interaction.h"
#include "ui/Text.h"

using namespace auxppp;
using tesk::cfgPageEnvironment;

namespace {
constexpr int kArea = 493;
constexpr int kLabelRight = 489, kLabelTop = 488, kLabelLeft = 490;
// All three arrays are indexed by PPP number, 0 to 2. The first holds items registered with the
// page; from the other two the constructor creates items that the page owns itself.
constexpr unsigned kPppTsaItems[3] = {1505, 1508, 1511};
constexpr unsigned kTsaDefinitions[3] = {20409, 20412, 20415};
constexpr unsigned kPppAddressDefinitions[3] = {20407, 20410, 20413};
// Any other result of the popup counts as a dismissed menu, see OnPppButton.
constexpr int kCmdUnNumbered = 32233, kCmdNumbered = 32234;

Kind KindOf(int p) { return Def(p).kind; }
// PPP n is also point n: the same number indexes m_map, m_tsa, m_numbered and m_pppPort, so these
// points have to stay first in the numbering.
bool IsPppPoint(int p) { return p >= Ppp0 && p <= Ppp2; }
// The ports run fast, slow, fast, slow. Other code relies on it by computing P1Fast + 2 * k and
// P1Slow + 2 * k for unit k.
bool IsAuxPort(int p) { return p >= P1Fast && p <= P3Slow; }
std::uint8_t PortSlot(int port) { return Def(port).auxSlot; }

// The bus point of a kind on the bus a line code's group names (82 top, 81 left, else right).
int BusPoint(int group, Kind kind) {
    const int base = group == 2 ? TopHop : group == 1 ? LeftHop : RightHop;
    // The three points of a bus lie in the order hop, fast, slow. Group 1 with a slow line gives
    // LeftHop + 2, and a kind that is neither fast nor slow gives the hop point itself.
    return base + (kind == Kind::AuxFast ? 1 : kind == Kind::AuxSlow ? 2 : 0);
}

// False as well when there is no node or nothing is found in the slot, so callers need no check of
// their own.
bool IsUnitType(CQelNe* ne, const char* slotName, int type) {
    CQelFe* fe = ne ? ne->FindFeFromSlotName(slotName) : nullptr;
    return fe && fe->IsA() == type;
}
}  // namespace

// The white drawing area; it paints the page's lines.
class AuxPppArea : public QWidget {
public:
    AuxPppArea(AuxPppCC& page, QWidget* parent) : QWidget(parent), m_page(page) {
        // The white background is filled in before paintEvent runs, which is why that method draws
        // nothing but the lines.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(rect());
        for (const AuxPppCC::Line& l : m_page.Lines()) {
            p.setPen(QPen(l.selected ? Qt::red : Qt::black, l.selected ? 3 : 2));
            if (l.curved) {
                QPainterPath path(l.from);
                // The first control point equals the start, so the curve leaves the source towards
                // the middle of the area and then bends out to a bus button at the side.
                path.cubicTo(l.from, QPointF(width() / 2.0, height() / 2.0), l.to);
                p.drawPath(path);
            } else {
                p.drawLine(l.from, l.to);
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A right click on the free area drops a half-made choice, so the greyed buttons become
        // usable again.
        if (e->button() == Qt::RightButton) m_page.OnRButtonUp();
    }

private:
    AuxPppCC& m_page;
};

AuxPppCC::AuxPppCC(unsigned, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
    : CCfgPropertyPage(479, sheetRunner, sheetActor) {
    setTitle("AUX and PPP Cross-connections");
    // m_map gives the bus point drawn for a source, and m_pppPort the AUX port that carries a PPP
    // interface; -1 means none in both. m_tsaBefore keeps the time slots as read, for comparison
    // when sending and for taking changes back.
    m_map.fill(-1);
    m_pppPort.fill(-1);
    m_numbered.fill(true);
    m_tsa.fill(kNoTsa);
    m_tsaBefore.fill(kNoTsa);

    CQelNe* ne = tesk::aux::Ne();
    m_ctx = tesk::aux::CCContext();
    NodeFacts facts;
    if (ne) {
        ne->QueryOperatingMode(m_mode);
        facts.mode = m_mode;
        std::string type;
        ne->GetNodeType(type);
        m_numberingSupported = tesk::HasFeature(84, 0);
        m_pppSupported = type == "Vantor 19" && tesk::HasFeature(52, 0);
        for (const char* iu : {"IUA", "IUB"})
            if (CQelFe* fe = ne->FindFeFromSlotName(iu); fe && !tesk::HasFeature(67, fe->GetFeNumber())) m_x = false;
        const char* slotNames[3] = {"SLOT1A", "SLOT2A", "SLOT3A"};
        for (std::size_t k = 0; k < 3; ++k) facts.auxAt[k] = IsUnitType(ne, slotNames[k], 9);
        facts.tarvexAt3A = IsUnitType(ne, "SLOT3A", 7);
        facts.tarvexAt3B = IsUnitType(ne, "SLOT3B", 7);
    }
    facts.pppSupported = m_pppSupported;
    // Has to follow the collection of all facts, m_pppSupported included: m_avail is not computed
    // again, and a point missing from it stays disabled for the life of the page.
    m_avail = Availability(facts);
    if (m_pppSupported) {
        // The clearing copies stand before the model's items in the sheet's list: an interface that
        // moves is set to no time slot first, so that no two interfaces share a slot in between.
        for (std::size_t n = 0; n < 3; ++n) {
            m_clears[n].reset(CfgCreateItem(kTsaDefinitions[n], nullptr));
            if (m_clears[n] && GetSheetActor()) GetSheetActor()->AddCfgObject(m_clears[n].get(), 0);
        }
        for (std::size_t n = 0; n < 3; ++n) m_items[n] = RegisterItem(0u, kPppTsaItems[n]);
        // The interfaces' addresses as the node has them, read with the page, to know which one the
        // program's link runs on; own copies, so an unsent edit elsewhere is neither read over nor sent.
        for (std::size_t n = 0; n < 3; ++n) {
            m_addresses[n].reset(CfgCreateItem(kPppAddressDefinitions[n], nullptr));
            if (m_addresses[n]) GetPageActor().AddCfgObject(m_addresses[n].get(), 0);
        }
    }

    setMinimumSize(600, 430);
    // Created before the buttons on purpose: Qt stacks later siblings on top, and the lower row at
    // y 300 overlaps the area, which reaches from y 70 to 320. The other way round the area would
    // cover the buttons and take their clicks.
    m_area = new AuxPppArea(*this, this);
    m_area->setGeometry(110, 70, 380, 250);
    addControl(kArea, m_area);
    m_notRead = new QLabel(m_area);
    m_notRead->setGeometry(10, 60, 360, 100);
    m_notRead->setAlignment(Qt::AlignCenter);
    m_notRead->setWordWrap(true);
    m_notRead->hide();
    auto label = [this](int id, const char* text, QRect r, Qt::Alignment align) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(r);
        l->setAlignment(align);
        if (id) addControl(id, l);
        return l;
    };
    label(kLabelTop, "", QRect(110, 0, 380, 44), Qt::AlignCenter);
    label(kLabelLeft, "", QRect(0, 90, 100, 90), Qt::AlignCenter);
    label(kLabelRight, "", QRect(500, 90, 100, 90), Qt::AlignCenter);
    // One rectangle per point, in the order of the point numbers. The loop below uses the same p
    // for the rectangle, the definition and the button, so a row moved here puts a button in
    // another one's place.
    const QRect geometry[kPointCount] = {
        {130, 300, 28, 24}, {162, 300, 28, 24}, {194, 300, 28, 24},  // PPP 0..2
        {250, 300, 26, 24}, {278, 300, 26, 24},                        // AUX P1
        {330, 300, 26, 24}, {358, 300, 26, 24},                        // AUX P2
        {410, 300, 26, 24}, {438, 300, 26, 24},                        // AUX P3
        {452, 190, 80, 24}, {452, 220, 80, 24}, {452, 250, 80, 24},    // right bus
        {170, 58, 80, 24},  {260, 58, 80, 24},  {350, 58, 80, 24},     // top bus
        {70, 190, 80, 24},  {70, 220, 80, 24},  {70, 250, 80, 24},     // left bus
    };
    for (int p = 0; p < kPointCount; ++p) {
        auto* b = new QPushButton(QString::fromUtf8(Def(p).text), this);
        b->setGeometry(geometry[p]);
        // Nothing can be clicked until the first activation has read the connections and
        // EnableButtonsAsBuilt has run.
        b->setEnabled(false);
        addControl(Def(p).controlId, b);
        m_buttons[static_cast<std::size_t>(p)] = b;
        // PPP interfaces and AUX ports become the source m_src, everything else the target m_tgt.
        // The two ends can therefore be clicked in either order.
        b->connect(b, &QPushButton::clicked, this, [this, p] {
            if (IsPppPoint(p))
                OnPppButton(p);
            else if (IsAuxPort(p))
                OnAuxPortButton(p);
            else
                OnBusSlotButton(p);
        });
    }
    label(0, "PPP interface", QRect(110, 328, 120, 18), Qt::AlignCenter);
    label(0, "AUX P1", QRect(240, 328, 80, 18), Qt::AlignCenter);
    label(0, "AUX P2", QRect(320, 328, 80, 18), Qt::AlignCenter);
    label(0, "AUX P3", QRect(400, 328, 80, 18), Qt::AlignCenter);
    label(0, "Press 'd' to delete selected connection.", QRect(110, 360, 380, 18), Qt::AlignLeft);
    auto* del = new QPushButton(QStringLiteral("&delete"), this);
    del->hide();
    addControl(327, del);
    del->connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
    auto* key = new QShortcut(QKeySequence(Qt::Key_D), this);
    // The plain D key works while the focus is on the page or one of its children, for example on
    // the point button just clicked.
    key->setContext(Qt::WidgetWithChildrenShortcut);
    key->connect(key, &QShortcut::activated, this, [this] { OnDelete(); });
}

// Defined here, where CfgObject.h is included, so that the items owned by m_clears and m_addresses
// are destroyed with their full type in view.
AuxPppCC::~AuxPppCC() = default;

// Builds the text from the PPP part and the AUX part; an empty result means all was read and hides
// the note. If just PPP 1 was never given, it reads "Not read: the time slot of PPP 1 was not
// given by the node; it is drawn unconnected." With both parts present, the PPP part goes on a
// line of its own after the AUX part.
std::string AuxPppCC::NotReadNote() const {
    std::string ppp;
    for (std::size_t n = 0; n < 3; ++n) {
        if (m_pppNotRead[n] == PppRead::Given) continue;
        ppp += std::string(ppp.empty() ? "Not read: " : " ") + "the time slot of PPP " + std::to_string(n) +
               (m_pppNotRead[n] == PppRead::Never ? " was not given by the node; it is drawn unconnected."
                                                  : " was not given again; it is drawn as read before.");
    }
    if (!m_bNotRead) return ppp;
    if (!ppp.empty()) ppp = "\n" + ppp;
    if (!tesk::aux::Connected())
        return "Not read: the node did not give these cross-connections when the file was saved, so the file "
               "holds none, its send leaves the node's as they are, and no AUX line can be changed here." +
               ppp;
    return "Not read: the cross-connections were not read from the node. The lines shown, if any, are "
           "those read before." +
           ppp;
}

// Gives the slot byte that new AUX lines are added with. A failed query or a value other than 0x10
// and 0x20 falls back to 0x10, so callers always get one of these two.
std::uint8_t AuxPppCC::IuSlot() const {
    BYTE slot = 0;
    CQelNe* ne = tesk::aux::Ne();
    if (ne && ne->QueryActiveIUSlotByte(slot) >= 0 && (slot == 0x10 || slot == 0x20)) return slot;
    return 0x10;
}

bool AuxPppCC::onSetActive() {
    const bool ok = CCfgPropertyPage::onSetActive();
    if (!ok || !tesk::aux::Ne()) return ok;
    // The reading is done once per page. Coming back to the page later refreshes just the labels
    // and the picture, so edits not yet sent survive.
    if (m_first) {
        m_first = false;
        for (std::size_t n = 0; n < 3; ++n) {
            std::string text;
            m_tsa[n] = m_items[n] ? ParseTsaText(m_items[n]->GetValueAsString(text)) : kNoTsa;
            // A time slot the node never gave is drawn as none: the note says so.
            m_pppNotRead[n] = !m_pppSupported || !m_items[n]      ? PppRead::Given
                              : CfgItemNotRead(m_items[n])            ? PppRead::Never
                              : m_items[n]->HoldsStaleNodeValue() ? PppRead::Before
                                                                      : PppRead::Given;
            // A top byte of 0xfe marks an unnumbered interface: 0xfe000000 >> 24 is 0xfe and gives
            // false. Without numbering support the true set by the constructor stays.
            if (m_numberingSupported) m_numbered[n] = (m_tsa[n] >> 24) != 0xfe;
        }
        m_tsaBefore = m_tsa;
        // After a read the user cancelled, or that the node did not answer, the list is not asked for.
        if (m_ctx && tesk::aux::Connected()) {
            // The order of the two operands matters: after a read that was cut short, the || skips
            // RunActor and the node is not asked again. A negative result counts as not read.
            m_bNotRead = IsReadCutShort() ||
                         tesk::aux::RunActor(m_ctx->GetReadFSCrossConnectionsActor(cfgPageEnvironment().Link()),
                                             246, true, false, &GetPageActor(), this) < 0;
        } else if (m_ctx) {
            m_bNotRead = m_ctx->FsNotRead();
        }
        // An empty picture would pass for a node without connections.
        m_notRead->setText(QString::fromStdString(NotReadNote()));
        m_notRead->setVisible(!m_notRead->text().isEmpty());
        // The backup has to come after the read and before any edit. It is what onCancel,
        // BackToTheNode and a declined send restore.
        if (m_ctx) m_ctx->BackUpFSCrossConnectionHeap();
        m_numberedBefore = m_numbered;
        // Needs m_tsa and the context's lines in place, and it fills m_inUse, which the enabling
        // of the buttons then looks at.
        BuildConnectionMap();
        EnableButtonsAsBuilt();
    }
    UpdateBusLabels();
    Redraw();
    return true;
}

// Sets the buttons for a picture with nothing selected. A fast port that carries a PPP interface
// stays grey, because its line is changed through that interface.
void AuxPppCC::EnableButtonsAsBuilt() {
    for (int p = 0; p < kPointCount; ++p) {
        const bool fastPort = p == P1Fast || p == P2Fast || p == P3Fast;
        m_buttons[static_cast<std::size_t>(p)]->setEnabled(
            m_avail[static_cast<std::size_t>(p)] && !(fastPort && m_inUse[static_cast<std::size_t>(p)]));
    }
    UpdateButtonTips();
}

// Takes back all edits since the first activation. The time slots and the context's lines must be
// restored before BuildConnectionMap, which derives m_map, m_pppPort and m_inUse from them.
void AuxPppCC::BackToTheNode() {
    m_tsa = m_tsaBefore;
    m_numbered = m_numberedBefore;
    if (m_ctx) m_ctx->RestoreFSCrossConnectionHeap();
    m_src = m_tgt = -1;
    m_marked.fill(false);
    BuildConnectionMap();
    EnableButtonsAsBuilt();
    Redraw();
}

void AuxPppCC::UpdateBusLabels() {
    // The texts double an ampersand to show one; a label shows text as it stands.
    const auto shown = [](std::string text) {
        // The search goes on one character after the ampersand that was kept, so it is not paired
        // a second time: four in a row become two, not one.
        for (std::size_t at = text.find("&&"); at != std::string::npos; at = text.find("&&", at + 1)) text.erase(at, 1);
        return text;
    };
    const BusLabels l = Labels(m_mode, m_avail[TopHop], m_avail[LeftHop]);
    setItemText(kLabelRight, shown(l.right));
    setItemText(kLabelTop, shown(l.top));
    setItemText(kLabelLeft, shown(l.left));
}

// Rebuilds the picture in two passes. The AUX lines come first, because a PPP interface whose time
// slot names an AUX port takes its bus point from that port's line.
void AuxPppCC::BuildConnectionMap() {
    m_map.fill(-1);
    m_pppPort.fill(-1);
    m_inUse.fill(false);
    if (m_ctx) {
        for (int k = 0; k < 3; ++k) {
            // Units P1, P2 and P3 have the slot bytes 0x11, 0x12 and 0x13.
            const std::uint8_t slot = static_cast<std::uint8_t>(0x11 + k);
            CQelAuxFastSlowCcItem item;
            if (m_ctx->GetAuxFastLineCrossConnection(slot, item) >= 0)
                m_map[static_cast<std::size_t>(P1Fast + 2 * k)] = BusPoint(item.GetBFINumber(), Kind::AuxFast);
            if (m_ctx->GetAuxSlowLineCrossConnection(slot, item) >= 0)
                m_map[static_cast<std::size_t>(P1Slow + 2 * k)] = BusPoint(item.GetBFINumber(), Kind::AuxSlow);
        }
    }
    if (!m_pppSupported) return;
    for (int n = 0; n < 3; ++n) {
        const DecodedTsa d = DecodeTsa(m_tsa[static_cast<std::size_t>(n)]);
        if (d.target < 0) continue;
        // The time slot names a bus point directly, so no AUX port is involved.
        if (!IsAuxPort(d.target)) {
            m_map[static_cast<std::size_t>(n)] = d.target;
            continue;
        }
        const int port = d.target;
        const int bus = m_map[static_cast<std::size_t>(port)];
        // The time slot names a port without a line to any bus, so there is nothing to draw and
        // the interface appears unconnected.
        if (bus < 0) continue;
        // The line is drawn from the interface instead of the port. If P2 fast goes to the top bus
        // and PPP 0 names P2 fast, PPP 0 gets the top fast point, P2 fast loses its own line and
        // is marked in use.
        m_map[static_cast<std::size_t>(n)] = bus;
        m_map[static_cast<std::size_t>(port)] = -1;
        m_pppPort[static_cast<std::size_t>(n)] = port;
        m_inUse[static_cast<std::size_t>(port)] = true;
    }
}

bool AuxPppCC::IsPointEnabled(int point) const {
    return m_buttons[static_cast<std::size_t>(point)]->isEnabled();
}

void AuxPppCC::UpdateButtonStates() {
    // With both ends chosen, ConnectOrHighlight is about to join them; the buttons are set again
    // once the choice has been cleared.
    if (m_src >= 0 && m_tgt >= 0) return;
    // One chosen end greys the points it cannot be joined to, while the end itself stays
    // clickable. With neither chosen, all available points not in use are enabled.
    const int ref = m_tgt >= 0 ? m_tgt : m_src;
    for (int p = 0; p < kPointCount; ++p) {
        const auto k = static_cast<std::size_t>(p);
        if (!m_avail[k]) continue;
        if (ref >= 0 && p != ref && !CanJoin(KindOf(p), KindOf(ref), m_x))
            m_buttons[k]->setEnabled(false);
        else
            m_buttons[k]->setEnabled(!m_inUse[k]);
    }
    UpdateButtonTips();
}

void AuxPppCC::UpdateButtonTips() {
    GreyedState s;
    s.available = m_avail;
    s.inUse = m_inUse;
    // Must be the same choice as in UpdateButtonStates, or the tip would explain the grey button
    // by the wrong end.
    s.ref = m_tgt >= 0 ? m_tgt : m_src;
    s.x = m_x;
    s.pppSupported = m_pppSupported;
    for (int p = 0; p < kPointCount; ++p) {
        QPushButton* b = m_buttons[static_cast<std::size_t>(p)];
        b->setToolTip(b->isEnabled() ? QString() : fw::toQ(GreyedReason(p, s)));
    }
}

// Asks for the numbering before the interface becomes a source. The answer is kept in m_numbered
// and enters the time slot when StoreConnection encodes it; dismissing the menu withdraws the
// source.
void AuxPppCC::OnPppButton(int point) {
    m_src = point;
    if (m_numberingSupported) {
        QMenu menu(this);
        const bool numbered = m_numbered[static_cast<std::size_t>(point)];
        QAction* un = menu.addAction(QStringLiteral("&UnNumbered"));
        un->setData(kCmdUnNumbered);
        un->setCheckable(true);
        un->setChecked(!numbered);
        QAction* nu = menu.addAction(QStringLiteral("&Numbered"));
        nu->setData(kCmdNumbered);
        nu->setCheckable(true);
        nu->setChecked(numbered);
        QPushButton* b = m_buttons[static_cast<std::size_t>(point)];
        const int cmd = fw::interaction().trackPopup(menu, b->mapToGlobal(b->rect().bottomLeft()));
        if (cmd == kCmdUnNumbered || cmd == kCmdNumbered)
            m_numbered[static_cast<std::size_t>(point)] = cmd == kCmdNumbered;
        else
            m_src = -1;
    }
    UpdateButtonStates();
    ConnectOrHighlight();
}

void AuxPppCC::OnAuxPortButton(int point) {
    m_src = point;
    UpdateButtonStates();
    ConnectOrHighlight();
}

void AuxPppCC::OnBusSlotButton(int point) {
    m_tgt = point;
    UpdateButtonStates();
    ConnectOrHighlight();
}

void AuxPppCC::OnRButtonUp() {
    m_src = m_tgt = -1;
    UpdateButtonStates();
}

// The first match is enough, since ConnectOrHighlight takes the former source off a target before
// it gives the target a new one. A negative target gives -1, so callers can pass an unset m_tgt.
int AuxPppCC::FindSourceOfTarget(int target) const {
    if (target < 0) return -1;
    for (int s = 0; s < kSourceCount; ++s)
        if (m_map[static_cast<std::size_t>(s)] == target) return s;
    return -1;
}

// Frees the fast line that served a PPP interface and makes its port usable again. The caller
// resets m_pppPort itself.
void AuxPppCC::RemoveAuxLineConnection(int port) {
    if (port < 0) return;
    CQelAuxFastSlowCcItem item;
    if (m_ctx && m_ctx->GetAuxFastLineCrossConnection(PortSlot(port), item) >= 0) m_ctx->RemoveFSCrossConnections(&item);
    m_inUse[static_cast<std::size_t>(port)] = false;
}

// Removes the line a port has in its own right, fast or slow by the port's kind. Unlike
// RemoveAuxLineConnection it leaves m_inUse alone, as that flag stands for use by a PPP interface.
void AuxPppCC::ClearLineConnections(int port) {
    if (!m_ctx || !IsAuxPort(port)) return;
    CQelAuxFastSlowCcItem item;
    const long r = KindOf(port) == Kind::AuxFast ? m_ctx->GetAuxFastLineCrossConnection(PortSlot(port), item)
                                                   : m_ctx->GetAuxSlowLineCrossConnection(PortSlot(port), item);
    if (r >= 0) m_ctx->RemoveFSCrossConnections(&item);
}

// Called after each click on a point. With one end chosen it merely marks the existing connection
// of that end; with both it replaces whatever they had before.
void AuxPppCC::ConnectOrHighlight() {
    if (m_src >= 0 && m_tgt >= 0) {
        const int src = m_src, tgt = m_tgt;
        // A file that holds none of the AUX lines takes no change of them: the move is refused before
        // anything is taken apart, so a PPP interface keeps its slot.
        if (m_ctx && m_ctx->FsLockedInFile() &&
            (IsAuxPort(src) || KindOf(tgt) == Kind::AuxFast || KindOf(tgt) == Kind::AuxSlow)) {
            fw::interaction().message(CQelAuxCCContext::NotInFileText(false), fw::kOk | fw::kIconExclamation, 0,
                                      this);
            m_src = m_tgt = -1;
            UpdateButtonStates();
            Redraw();
            return;
        }
        const int former = FindSourceOfTarget(tgt);
        // Both the chosen source and the one now on the target are taken apart first, so a bus
        // point never has two sources. If P1 fast is moved to a point held by PPP 0 through P2
        // fast, PPP 0 loses its time slot, the line of P2 fast is removed and that port is free
        // again. When both are the same source, the second pass finds nothing left to remove.
        for (int s : {src, former}) {
            if (s < 0) continue;
            const auto k = static_cast<std::size_t>(s);
            if (IsPppPoint(s) && m_pppPort[k] >= 0) {
                RemoveAuxLineConnection(m_pppPort[k]);
                m_pppPort[k] = -1;
            }
            m_map[k] = -1;
            if (IsAuxPort(s)) ClearLineConnections(s);
            if (IsPppPoint(s)) m_tsa[k] = kNoTsa;
        }
        // The picture takes the link only after the stores have accepted it.
        if (StoreConnection(src, tgt)) {
            m_map[static_cast<std::size_t>(src)] = tgt;
            m_src = m_tgt = -1;
            UpdateButtonStates();
            m_marked.fill(false);
        }
    } else {
        const int p = m_src >= 0 ? m_src : FindSourceOfTarget(m_tgt);
        m_marked.fill(false);
        if (p >= 0 && m_map[static_cast<std::size_t>(p)] >= 0) m_marked[static_cast<std::size_t>(p)] = true;
    }
    Redraw();
}

// Writes one link to the stores; m_map is left to the caller. An interface going to a fast point
// needs an AUX fast line as well as a time slot, other interface links need the time slot alone,
// and a port needs just its line.
bool AuxPppCC::StoreConnection(int source, int target) {
    const auto s = static_cast<std::size_t>(source);
    if (IsPppPoint(source)) {
        if (KindOf(target) == Kind::AuxFast) {
            std::array<bool, 3> free{};
            for (std::size_t k = 0; k < 3; ++k) {
                CQelAuxFastSlowCcItem item;
                const int port = P1Fast + 2 * static_cast<int>(k);
                // A port counts as free when its unit is available and the context has no fast
                // line for it, whoever that line would serve.
                free[k] = m_ctx && m_avail[static_cast<std::size_t>(port)] &&
                          m_ctx->GetAuxFastLineCrossConnection(PortSlot(port), item) < 0;
            }
            const int port = FindFreeAuxFastLine(m_mode, free);
            // The second argument is 0 for a fast line and 1 for a slow one. The line runs from
            // the port to the bus of the target, and the interface is tied to it below by its time
            // slot.
            const long r = port < 0 ? -1
                                    : m_ctx->AddFSCrossConnection(PortSlot(port), 0, Def(target).group, IuSlot());
            if (port < 0 || r < 0) {
                fw::interaction().message(
                    port < 0 ? "All AUX Fast channels are already in use by AUX plug-in units or ppp connections"
                    : r == QEL_E_AUX_NOT_IN_FILE ? CQelAuxCCContext::NotInFileText(false)
                                                 : "The AUX fast channel could not be connected.",
                    fw::kOkCancel | fw::kIconExclamation, 0, this);
                m_tsa[s] = kNoTsa;
                m_src = m_tgt = -1;
                UpdateButtonStates();
                return false;
            }
            m_pppPort[s] = port;
            m_inUse[static_cast<std::size_t>(port)] = true;
            m_buttons[static_cast<std::size_t>(port)]->setEnabled(false);
            UpdateButtonTips();
            // The time slot names the port, not the bus point the user clicked. BuildConnectionMap
            // finds the bus point again through the port's line.
            m_tsa[s] = EncodeTsa(port, m_numbered[s]);
            return true;
        }
        m_tsa[s] = EncodeTsa(target, m_numbered[s]);
        return true;
    }
    if (!m_ctx) return false;
    CQelAuxFastSlowCcItem item;
    const bool fast = KindOf(source) == Kind::AuxFast;
    const long had = fast ? m_ctx->GetAuxFastLineCrossConnection(PortSlot(source), item)
                          : m_ctx->GetAuxSlowLineCrossConnection(PortSlot(source), item);
    if (had >= 0) {
        // A line that already leads to the wanted bus is kept; one to another bus is removed
        // before the new one is added.
        if (item.GetBFINumber() == Def(target).group) return true;
        m_ctx->RemoveFSCrossConnections(&item);
    }
    const long added = m_ctx->AddFSCrossConnection(PortSlot(source), fast ? 0 : 1, Def(target).group, IuSlot());
    if (added >= 0) return true;
    fw::interaction().message(added == QEL_E_AUX_NOT_IN_FILE ? CQelAuxCCContext::NotInFileText(false)
                                                             : "The AUX channel could not be connected.",
                              fw::kOk | fw::kIconExclamation, 0, this);
    m_src = m_tgt = -1;
    UpdateButtonStates();
    return false;
}

// Works on the chosen source or, if a bus point was chosen, on the source connected to it. Without
// a connection nothing happens and the choice stays.
void AuxPppCC::OnDelete() {
    const int p = m_src >= 0 ? m_src : FindSourceOfTarget(m_tgt);
    if (p < 0 || m_map[static_cast<std::size_t>(p)] < 0) return;
    const auto k = static_cast<std::size_t>(p);
    if (IsAuxPort(p)) ClearLineConnections(p);
    if (IsPppPoint(p)) {
        m_tsa[k] = kNoTsa;
        // An interface on a fast point also occupies an AUX line, which goes with it; otherwise
        // the port would stay in use with nothing drawn on it.
        if (KindOf(m_map[k]) == Kind::AuxFast && m_pppPort[k] >= 0) {
            RemoveAuxLineConnection(m_pppPort[k]);
            m_pppPort[k] = -1;
        }
    }
    m_map[k] = -1;
    m_src = m_tgt = -1;
    UpdateButtonStates();
    m_marked.fill(false);
    Redraw();
}

// Computes the lines from the buttons' places on each call, in the coordinates of the drawing
// area, from the top edge of the source to the middle of the target.
std::vector<AuxPppCC::Line> AuxPppCC::Lines() const {
    std::vector<Line> out;
    if (!m_area) return out;
    for (int s = 0; s < kSourceCount; ++s) {
        const int t = m_map[static_cast<std::size_t>(s)];
        if (t < 0) continue;
        const QRect sr = m_buttons[static_cast<std::size_t>(s)]->geometry();
        const QRect tr = m_buttons[static_cast<std::size_t>(t)]->geometry();
        const QPointF from = QPointF(sr.center().x() + 0.5, sr.top()) - QPointF(m_area->pos());
        const QPointF to = QPointF(tr.center()) + QPointF(0.5, 0.5) - QPointF(m_area->pos());
        // A target whose middle lies beside the area gets a curve. With the area at x 110 and 380
        // wide, the right buttons give 491.5 - 110 = 381.5 and the left ones 109.5 - 110 = -0.5,
        // both outside; the first top button gives 99.5 and a straight line.
        const bool straight = to.x() > 0 && to.x() < m_area->width();
        out.push_back({from, to, !straight, m_marked[static_cast<std::size_t>(s)]});
    }
    return out;
}

void AuxPppCC::Redraw() {
    if (m_area) m_area->update();
}

// Finds the PPP interface whose address equals the host the program is linked to. It gives -1
// without a live link, with an address that cannot be parsed, or if no address that was read
// matches.
int AuxPppCC::LinkPpp() const {
    COvraCore* link = cfgPageEnvironment().Link();
    if (!link || !tesk::aux::Connected()) return -1;
    const auto hp = ovra::parseHostPort(link->GetWaypoint());
    if (!hp) return -1;
    for (std::size_t n = 0; n < 3; ++n) {
        CCfgObject* ip = m_addresses[n].get();
        std::string text;
        if (ip && ip->IsReadAlready() && ip->GetValueAsString(text) == hp->host) return static_cast<int>(n);
    }
    return -1;
}

// The question comes before anything is written to the items, so a No has just the page's own
// state to take back. Returning false keeps the base class from applying.
bool AuxPppCC::onApply() {
    if (m_pppSupported) {
        const int own = LinkPpp();
        if (CutsOwnLink(m_tsaBefore, m_tsa, own) &&
            fw::interaction().message("Vantor Manager is connected to the node through PPP" +
                                          std::to_string(own) +
                                          ". Changing its cross-connection can cut this connection.\n"
                                          "Send the change anyway?",
                                      fw::kYesNo | fw::kIconExclamation, 0, this) != fw::IdYes) {
            // Half a move would leave two interfaces on one slot: the whole change is taken back.
            BackToTheNode();
            fw::interaction().message(
                "Nothing has been sent. The PPP interfaces and the AUX lines are back as "
                "the node has them.",
                fw::kOk | fw::kIconInformation, 0, this);
            Reactivate();
            return false;
        }
    }
    return CCfgPropertyPage::onApply();
}

void AuxPppCC::onOK() {
    if (m_pppSupported) {
        // Only what changed goes to the node, in the plan's order: a moved interface is cleared
        // first and every slot given up is written before any slot is taken, so a node that refuses
        // a slot in use never sees one interface take another's slot before it is free.
        for (const TsaWrite& w : PlanTsaWrites(m_tsaBefore, m_tsa)) {
            const auto k = static_cast<std::size_t>(w.ppp);
            const bool clearing = w.value == kNoTsa && m_tsa[k] != kNoTsa;
            // A moved interface may need two writes in one send, first no time slot and then the
            // new one. One item holds one value, so the first write goes through the clearing copy
            // and the second through the model's item.
            CCfgObject* item = clearing ? m_clears[k].get() : m_items[k];
            if (!item) continue;
            item->SetValueFromString(TsaText(w.value));
            item->SetAsModified();
            // Moving each item to the end in turn leaves them in the list in the order of the
            // plan.
            if (GetSheetActor()) GetSheetActor()->MoveToEnd(item);
        }
    }
    // Reset before the base class runs, so that a true afterwards belongs to this send and not to
    // an earlier one.
    m_bDeclined = false;
    CCfgPropertyPage::onOK();
    // The user's No sends nothing: the lines go back as the time slots did.
    if (std::exchange(m_bDeclined, false)) {
        if (m_ctx) m_ctx->RestoreFSCrossConnectionHeap();
        return;
    }
    COvraCore* link = cfgPageEnvironment().Link();
    if (tesk::aux::Connected() && link && m_ctx) {
        // Has to run between the two sends: by now the node's answers on the time slots are known,
        // and the AUX lines have not gone out yet.
        if (m_pppSupported) DropAuxLinesOfPppsNotTaken();
        CQelProgressActor* actor = m_ctx->GetSendFSCrossConnectionsActor(link);
        const long r = tesk::aux::RunActor(actor, 244, true, true, &GetPageActor(), this);
        tesk::aux::TellCancelledSend(r, actor, &GetPageActor(), "the fast and slow channel cross-connections", this);
        // The opposite case: the time slots are already at the node, but the AUX lines some of
        // them name may not have arrived.
        if (r < 0 && m_pppSupported) PutBackPppsWithoutAuxLine(link);
    }
}

// Gives the AUX fast port that a changed time slot names, or -1. Unchanged slots are left out, so
// lines that served an interface before this edit are not touched by the two methods below. The
// test for group 0 tells a port from a bus point of the same kind.
int AuxPppCC::NewAuxPortOf(std::size_t k) const {
    const int port = DecodeTsa(m_tsa[k]).target;
    if (m_tsa[k] == m_tsaBefore[k] || port < 0 || KindOf(port) != Kind::AuxFast || Def(port).group != 0) return -1;
    return port;
}

void AuxPppCC::DropAuxLinesOfPppsNotTaken() {
    std::string names;
    for (std::size_t k = 0; k < 3; ++k) {
        CCfgObject* item = m_items[k];
        const int port = NewAuxPortOf(k);
        // An item still marked as modified got no answer, so its line is kept and sent.
        if (!item || port < 0 || item->IsModified()) continue;
        // A refused write puts the item back as the node has it; one left unanswered may have been taken.
        std::string text;
        // The item still holds the wanted slot, so the node took it and the line is needed.
        if (ParseTsaText(item->GetValueAsString(text)) == m_tsa[k]) continue;
        CQelAuxFastSlowCcItem line;
        // The line served this interface alone; one the node carries already stays as it is.
        if (m_ctx->GetAuxFastLineCrossConnection(PortSlot(port), line) < 0 || line.Is_AddCmdSentToNode()) continue;
        m_ctx->RemoveFSCrossConnections(&line);
        names += (names.empty() ? "PPP" : ", PPP") + std::to_string(k);
    }
    if (!names.empty())
        fw::interaction().message("The node did not take the time slot of " + names +
                                      ": the AUX fast line it was to use was not sent either.",
                                  fw::kOk | fw::kIconExclamation, 0, this);
}

void AuxPppCC::PutBackPppsWithoutAuxLine(COvraCore* link) {
    // A separate actor with just the items to be put back; the list of the sheet's actor has
    // already been sent.
    CPrgsCfgActor back;
    back.m_pModel = cfgPageEnvironment().Model();
    back.m_pLink = link;
    std::vector<std::size_t> ppps;
    for (std::size_t k = 0; k < 3; ++k) {
        CCfgObject* item = m_items[k];
        const int port = NewAuxPortOf(k);
        // Only a time slot the node took names the line; one it did not take is still the old one.
        if (!item || item->IsModified() || port < 0) continue;
        CQelAuxFastSlowCcItem line;
        // This line did reach the node, so the interface is complete even though the send as a
        // whole failed.
        if (m_ctx->GetAuxFastLineCrossConnection(PortSlot(port), line) >= 0 && line.Is_AddCmdSentToNode()) continue;
        // The old slot, unless another interface took it in this send.
        std::uint32_t before = m_tsaBefore[k];
        // If PPP 0 moved from slot A to an AUX line while PPP 1 moved to A, writing A back to PPP
        // 0 would put both on one slot. PPP 0 is then set to no time slot.
        for (std::size_t j = 0; j < 3; ++j)
            if (j != k && IsConnectedTsa(before) && m_tsa[j] == before) before = kNoTsa;
        item->SetValueFromString(TsaText(before));
        item->SetAsModified();
        back.AddCfgObject(item, 0);
        ppps.push_back(k);
    }
    if (ppps.empty()) return;
    // A negative result means the node may still have time slots that name a missing AUX line, and
    // the message below tells the user so.
    const long r = tesk::aux::RunActor(&back, 244, true, true, nullptr, this);
    std::string names;
    for (std::size_t k : ppps) names += (names.empty() ? "PPP" : ", PPP") + std::to_string(k);
    fw::interaction().message(
        r >= 0 ? "The node did not take the AUX fast line for " + names +
                     ": its time slot is back as the node had it before."
               : "The node did not take the AUX fast line for " + names +
                     ", and its time slot could not be put back: it names an AUX line the node does not carry. "
                     "Open this page again to see the node's connections.",
        fw::kOk | fw::kIconExclamation, 0, this);
}

void AuxPppCC::onCancel() {
    // The edits were made directly in the context's lines, which outlive the page, so they have to
    // be undone here. The time slots need nothing, as m_tsa belongs to the page and reaches the
    // items only in onOK.
    if (m_ctx) m_ctx->RestoreFSCrossConnectionHeap();
    CCfgPropertyPage::onCancel();
    if (QWidget* main = cfgPageEnvironment().MainWindow()) main->update();
}

namespace tesk {

void RunAuxPppSheet() {
    // The page is given pointers to the runner and the actor. Both are declared before it, so they
    // are destroyed after it.
    CPrgs runner;
    CPrgsCfgActor actor;
    actor.m_pModel = cfgPageEnvironment().Model();
    actor.m_pLink = cfgPageEnvironment().Link();
    runner.SetActor(&actor);
    runner.StopOnSilence();
    AuxPppCC page(0, &runner, &actor);
    CCfgPropertySheet sheet(cfgPageEnvironment().MainWindow());
    sheet.setApplyButton(false);
    sheet.setTitle("AUX and PPP Cross-connections");
    sheet.setHelpContext(help::kAuxPppCrossConnections);
    sheet.addPage(&page);
    sheet.doModal();
}

}  // namespace tesk
