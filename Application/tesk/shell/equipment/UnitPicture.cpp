/*
 * Turns a unit's type and state into a picture number and draws a picture from that number alone,
 * with vector shapes scaled to the rectangle given. UnitBitmap looks forward through the table
 * kRows (type, end and slot to id), and DescribePicture looks backward through the same rows (id
 * to type, LED and side), so an id changed in the table changes for both. DrawPicture calls
 * DescribePicture and hands the result to the one drawing helper for its kind. The constant table
 * is all they share, so no order of calls is needed.
 */
#include "shell/equipment/UnitPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <array>

namespace tesk {
namespace {

// One line of the table: the units it fits and their four picture ids. A null second type means
// the row has one name only, and a null ownSlot means that the slot plays no part in the choice.
// Apart from kPicUnknown, an id may stand in one place only, because DescribePicture stops at the
// first place it finds it.
struct Row {
    const char* types[2];  // one or two type names
    bool farEnd;
    const char* ownSlot;  // for "ORVU 19" near: "IUA", "IUB" or "" (any other slot)
    std::array<int, 4> ids;  // state 1, 2, 3, other
};

// The state columns are not in id order (a yellow "DAV" is the lowest of its group).
constexpr Row kRows[] = {
    {{"4x2M", nullptr}, false, nullptr, {1571, 1574, 1573, 1572}},
    {{"16x2M", nullptr}, false, nullptr, {1599, 1570, 1569, 1568}},
    {{"TV", nullptr}, false, nullptr, {1579, 1582, 1581, 1580}},
    {{"AUX", nullptr}, false, nullptr, {1575, 1578, 1577, 1576}},
    {{"TORM", nullptr}, false, nullptr, {1671, 1674, 1673, 1672}},
    {{"DAV", nullptr}, false, nullptr, {1603, 1600, 1602, 1601}},
    {{"ORVU 19", nullptr}, false, "IUA", {1604, 1607, 1606, 1605}},
    {{"ORVU 19", nullptr}, false, "IUB", {1608, 1611, 1610, 1609}},
    {{"ORVU 19", nullptr}, false, "", {kPicUnknown, kPicUnknown, kPicUnknown, kPicUnknown}},
    {{"ZentriVantor", "Cordane"}, false, nullptr, {1594, 1591, 1593, 1592}},
    {{"PolviVantor", nullptr}, false, nullptr, {1588, 1567, 1590, 1589}},
    {{"TRESK", nullptr}, false, nullptr, {1621, 1618, 1620, 1619}},
    {{"ORVU 19", nullptr}, true, nullptr, {1651, 1643, 1642, 1641}},
    {{"JOST", nullptr}, true, nullptr, {1653, 1656, 1655, 1654}},
    {{"NUBO", nullptr}, true, nullptr, {1657, 1660, 1659, 1658}},
    {{"TRESK", nullptr}, true, nullptr, {1644, 1647, 1646, 1645}},
    {{"ZentriVantor", "Cordane"}, true, nullptr, {1584, 1587, 1586, 1585}},
    {{"PolviVantor", nullptr}, true, nullptr, {1598, 1595, 1597, 1596}},
    {{"VAMO", nullptr}, true, nullptr, {1676, 1679, 1678, 1677}},
    {{"ZEMI", nullptr}, true, nullptr, {1684, 1687, 1686, 1685}},
    {{"WOKA", nullptr}, true, nullptr, {1680, 1683, 1682, 1681}},
    {{"WOKB", nullptr}, true, nullptr, {1691, 1688, 1689, 1690}},
};

// The null check must come first: comparing a std::string with a null pointer is undefined, and
// rows with a single name hold one.
bool matches(const Row& row, const std::string& type) {
    for (const char* t : row.types)
        if (t && type == t) return true;
    return false;
}

// The order of the tests matters. Radios are picked out before the far end is looked at, so a far
// radio is still drawn as a radio, while a far "TRESK" or "ORVU 19" becomes FarIndoor and not the
// large panel of its near twin. A near type not named here counts as a plug-in, so a new near unit
// of another shape needs a line of its own.
PictureKind kindOfType(const std::string& t, bool farEnd) {
    if (t == "ZentriVantor" || t == "Cordane" || t == "PolviVantor") return PictureKind::Radio;
    if (farEnd) return PictureKind::FarIndoor;
    if (t == "ORVU 19") return PictureKind::IndoorUnit;
    if (t == "DAV") return PictureKind::Expansion;
    if (t == "TRESK") return PictureKind::TreskUnit;
    return PictureKind::PlugIn;
}

}  // namespace

// The first row that fits end, type and slot gives the id. For example, a near "DAV" in state 2
// uses column 1 and gets 1600, and a near "ORVU 19" in slot "IUB" and state 1 passes over the
// "IUA" row and gets 1608.
int UnitBitmap(const std::string& type, int state, bool farEnd, const std::string& ownSlot) {
    // States 1 to 3 become columns 0 to 2; zero, negative and larger states share column 3, so the
    // index stays within the four ids.
    const int column = state >= 1 && state <= 3 ? state - 1 : 3;
    for (const Row& row : kRows) {
        if (row.farEnd != farEnd || !matches(row, type)) continue;
        if (row.ownSlot) {
            const bool named = ownSlot == "IUA" || ownSlot == "IUB";
            // A slot named "IUA" or "IUB" must equal the row's own. With another slot, the empty
            // one included, both named rows are passed over and the row with "" answers, which
            // gives kPicUnknown in every state.
            if (named ? ownSlot != row.ownSlot : row.ownSlot[0] != 0) continue;
        }
        return row.ids[static_cast<std::size_t>(column)];
    }
    return kPicUnknown;
}

// The reverse of UnitBitmap. Ids with a fixed meaning are settled in the switch, and the rest are
// looked up in the table: 1600 is found in the "DAV" row at column 1, which gives an Expansion
// with LED 2.
PictureSpec DescribePicture(int id) {
    PictureSpec s;
    switch (id) {
        // Must be settled before the table search: kPicUnknown also stands in the "ORVU 19" row
        // whose slot is "", and there substr(2) would throw on the empty text.
        case kPicUnknown:
            s.kind = PictureKind::Unknown;
            return s;
        case kPicNothing:
            s.kind = PictureKind::Strip;
            return s;
        case kPicDavGreyed:
            return {PictureKind::Expansion, "DAV", 0, false, true, ""};
        case kPicIuAGreyed:
            return {PictureKind::IndoorUnit, "ORVU 19", 0, false, true, "A"};
        case kPicIuBGreyed:
            return {PictureKind::IndoorUnit, "ORVU 19", 0, false, true, "B"};
        case kPicTreskGreyed:
            return {PictureKind::TreskUnit, "TRESK", 0, false, true, ""};
        case kPicHopUp:
            s.kind = PictureKind::HopUp;
            return s;
        case kPicHopDown:
            s.kind = PictureKind::HopDown;
            return s;
        case kPicHopUpBer:
            s.kind = PictureKind::HopUpBer;
            return s;
        case kPicPlate:
            s.kind = PictureKind::Plate;
            return s;
        case kPicFarUnknown:
            s.kind = PictureKind::FarUnknown;
            return s;
        case kPicMaster:
            s.kind = PictureKind::Master;
            return s;
        case kPicDark:
            s.kind = PictureKind::Dark;
            return s;
        case kPicLedGreen:
            return {PictureKind::Led, "", 1, false, false, ""};
        case kPicLedYellow:
            return {PictureKind::Led, "", 2, false, false, ""};
        case kPicLedRed:
            return {PictureKind::Led, "", 3, false, false, ""};
        case kPicLedGrey:
            return {PictureKind::Led, "", 0, false, false, ""};
        case 1623:
        case 1624:
        case 1625:
        case 1626:
            s.kind = PictureKind::Background;
            return s;
        default:
            break;
    }
    for (const Row& row : kRows) {
        for (std::size_t c = 0; c < 4; ++c) {
            if (row.ids[c] != id) continue;
            // Types that share a row share its ids, so the second name cannot be told from the id:
            // a "Cordane" picture comes back as "ZentriVantor".
            s.type = row.types[0];
            s.farEnd = row.farEnd;
            s.kind = kindOfType(s.type, row.farEnd);
            // Undoes the column choice of UnitBitmap: columns 0 to 2 are LEDs 1 to 3, and the last
            // column becomes 0, the grey LED.
            s.led = c < 3 ? static_cast<int>(c) + 1 : 0;
            // Keeps the letter after "IU": "IUA" gives "A", which drawIndoor puts behind the
            // unit's name.
            if (row.ownSlot) s.side = std::string(row.ownSlot).substr(2);
            return s;
        }
    }
    // An id found nowhere returns the spec as it was constructed, with no field set here.
    return s;
}

namespace {

// 1 is green, 2 yellow and 3 red; any other number, 0 included, is grey.
QColor ledColour(int led) {
    switch (led) {
        case 1:
            return QColor(40, 200, 60);
        case 2:
            return QColor(240, 200, 30);
        case 3:
            return QColor(220, 40, 40);
        default:
            return QColor(90, 90, 90);
    }
}

// Leaves its own pen and brush set on the painter, so a caller that goes on drawing must set what
// it needs again.
void drawLed(QPainter& p, QPointF centre, double radius, int led) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(ledColour(led));
    p.drawEllipse(centre, radius, radius);
}

void panel(QPainter& p, const QRectF& r, const QColor& face, bool greyed) {
    // The half-pixel inset puts the centre of the one-pixel outline on pixel centres, which keeps
    // the line sharp under antialiasing and inside the rectangle.
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(greyed ? QColor(170, 170, 170) : face);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void label(QPainter& p, const QRectF& r, const QString& text, int flags = Qt::AlignCenter) {
    QFont f = p.font();
    // Six tenths of the height, kept within 7 to 11 pixels: a height of 10 gives 6 and so 7, a
    // height of 30 gives 18 and so 11. The lower bound also keeps the size above zero for a tiny
    // rectangle, as setPixelSize requires.
    f.setPixelSize(std::max(7, std::min(11, static_cast<int>(r.height() * 0.6))));
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(r, flags, text);
}

// Indoor unit: a rack panel with three plug-in slots, a status LED and its name.
void drawIndoor(QPainter& p, const QRectF& r, const PictureSpec& s) {
    panel(p, r, QColor(200, 210, 225), s.greyed);
    const double w = r.width(), h = r.height();
    for (int i = 0; i < 3; ++i) {
        // The slots start at 5, 25 and 45 percent of the width and the last ends at 62, just short
        // of the label at 65.
        QRectF slot(r.left() + w * (0.05 + 0.2 * i), r.top() + h * 0.15, w * 0.17, h * 0.7);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(s.greyed ? QColor(150, 150, 150) : QColor(120, 130, 145));
        p.drawRect(slot);
    }
    label(p, QRectF(r.left() + w * 0.65, r.top() + h * 0.1, w * 0.33, h * 0.35),
          QString::fromLatin1("ORVU 19 %1").arg(QString::fromStdString(s.side)));
    if (!s.greyed) drawLed(p, QPointF(r.left() + w * 0.9, r.top() + h * 0.7), std::min(w, h) * 0.08, s.led);
}

// Plug-in unit: a narrow front plate with connectors, its name and an LED at the top.
void drawPlugIn(QPainter& p, const QRectF& r, const PictureSpec& s) {
    const QColor face = s.type == "TV" ? QColor(210, 225, 200) : s.type == "AUX" ? QColor(230, 215, 190)
                        : s.type == "TORM"                   ? QColor(215, 200, 230)
                                                             : QColor(225, 225, 225);
    panel(p, r, face, s.greyed);
    const double w = r.width(), h = r.height();
    // Bounded by both sides, so the LED fits a narrow plate as well as a low one: 20 by 100 gives
    // min(3, 6) = 3. Its centre lies radius + 3 below the top, which leaves three pixels above it.
    const double radius = std::min(w * 0.15, h * 0.06);
    if (!s.greyed) drawLed(p, QPointF(r.center().x(), r.top() + radius + 3), radius, s.led);
    // Set after the LED, whose brush would otherwise fill the connectors.
    p.setBrush(QColor(70, 70, 70));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(r.left() + w * 0.3, r.top() + h * (0.3 + 0.14 * i), w * 0.4, h * 0.08));
    label(p, QRectF(r.left(), r.bottom() - h * 0.22, w, h * 0.2), QString::fromStdString(s.type));
}

// Expansion unit: a wide panel with two plug-in positions.
void drawExpansion(QPainter& p, const QRectF& r, const PictureSpec& s) {
    panel(p, r, QColor(205, 200, 180), s.greyed);
    const double w = r.width(), h = r.height();
    p.setBrush(s.greyed ? QColor(150, 150, 150) : QColor(130, 125, 110));
    for (int i = 0; i < 2; ++i) p.drawRect(QRectF(r.left() + w * (0.05 + 0.3 * i), r.top() + h * 0.15, w * 0.25, h * 0.7));
    label(p, QRectF(r.left() + w * 0.65, r.top() + h * 0.1, w * 0.3, h * 0.35), QStringLiteral("DAV"));
    if (!s.greyed) drawLed(p, QPointF(r.left() + w * 0.9, r.top() + h * 0.7), std::min(w, h) * 0.08, s.led);
}

// Radio: an outdoor box with an antenna dish; near and far ends mirror each other.
void drawRadio(QPainter& p, const QRectF& r, const PictureSpec& s) {
    const bool polvi = s.type == "PolviVantor";
    const double w = r.width(), h = r.height();
    QRectF box = s.farEnd ? QRectF(r.left() + w * 0.35, r.top() + h * 0.2, w * 0.6, h * 0.6)
                          : QRectF(r.left() + w * 0.05, r.top() + h * 0.2, w * 0.6, h * 0.6);
    panel(p, box, polvi ? QColor(190, 215, 235) : QColor(235, 235, 215), s.greyed);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(245, 245, 245));
    const QRectF dish = s.farEnd ? QRectF(r.left() + w * 0.05, r.top() + h * 0.1, w * 0.28, h * 0.8)
                                 : QRectF(r.right() - w * 0.33, r.top() + h * 0.1, w * 0.28, h * 0.8);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The far dish
    // runs from the top over the left side to the bottom, the near one from the bottom over the
    // right side to the top, so each bulges away from its box.
    p.drawChord(dish, s.farEnd ? 90 * 16 : -90 * 16, 180 * 16);
    label(p, QRectF(box.left(), box.top(), box.width(), box.height() * 0.5), polvi ? QStringLiteral("PV") : QStringLiteral("ZV"));
    if (!s.greyed) drawLed(p, QPointF(box.center().x(), box.bottom() - box.height() * 0.22), std::min(w, h) * 0.1, s.led);
}

// TRESK indoor unit: one compact panel with line ports and an LED.
void drawTresk(QPainter& p, const QRectF& r, const PictureSpec& s) {
    panel(p, r, QColor(195, 220, 210), s.greyed);
    const double w = r.width(), h = r.height();
    p.setBrush(QColor(60, 60, 60));
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(r.left() + w * (0.06 + 0.1 * i), r.top() + h * 0.55, w * 0.07, h * 0.25));
    label(p, QRectF(r.left() + w * 0.05, r.top() + h * 0.1, w * 0.5, h * 0.35), QStringLiteral("TRESK"));
    if (!s.greyed) drawLed(p, QPointF(r.left() + w * 0.88, r.top() + h * 0.5), std::min(w, h) * 0.1, s.led);
}

// Far indoor unit: a small panel with the type name and its LED.
void drawFarIndoor(QPainter& p, const QRectF& r, const PictureSpec& s) {
    panel(p, r, QColor(220, 220, 235), s.greyed);
    label(p, QRectF(r.left(), r.top(), r.width() * 0.75, r.height()), QString::fromStdString(s.type));
    // Drawn without a test for greyed, unlike in the other unit helpers: the greyed ids that
    // DescribePicture knows lead to other kinds.
    drawLed(p, QPointF(r.right() - r.width() * 0.12, r.center().y()), std::min(r.width(), r.height()) * 0.12, s.led);
}

// One closed outline of six points in fractions of the rectangle. The colour alone tells the two
// uses apart: green for HopUp, yellow for HopUpBer.
void drawLightning(QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.55, r.top());
    path.lineTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.55);
    path.lineTo(r.left() + r.width() * 0.5, r.top() + r.height() * 0.55);
    path.lineTo(r.left() + r.width() * 0.4, r.bottom());
    path.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.4);
    path.lineTo(r.left() + r.width() * 0.55, r.top() + r.height() * 0.4);
    path.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(c);
    p.drawPath(path);
}

}  // namespace

// Draws into rect only by scaling to it; no clip is set. A new PictureKind needs a case here, or
// its pictures stay blank.
void DrawPicture(QPainter& p, const QRect& rect, int id) {
    const QRectF r(rect);
    const PictureSpec s = DescribePicture(id);
    // The helpers change pen, brush, font and render hint and put none of them back; this save and
    // the restore at the end keep that from the caller, so no case may return early.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (s.kind) {
        case PictureKind::IndoorUnit:
            drawIndoor(p, r, s);
            break;
        case PictureKind::PlugIn:
            drawPlugIn(p, r, s);
            break;
        case PictureKind::Expansion:
            drawExpansion(p, r, s);
            break;
        case PictureKind::Radio:
            drawRadio(p, r, s);
            break;
        case PictureKind::TreskUnit:
            drawTresk(p, r, s);
            break;
        case PictureKind::FarIndoor:
            drawFarIndoor(p, r, s);
            break;
        case PictureKind::Unknown: {
            p.setPen(QPen(QColor(90, 90, 90), 1));
            p.setBrush(QBrush(QColor(150, 150, 150), Qt::BDiagPattern));
            p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        }
        case PictureKind::Strip:
            p.fillRect(r, QColor(192, 192, 192));
            break;
        case PictureKind::Dark:
            p.fillRect(r, QColor(64, 64, 64));
            break;
        case PictureKind::HopUp:
            drawLightning(p, r, QColor(40, 200, 60));
            break;
        case PictureKind::HopUpBer:
            drawLightning(p, r, QColor(240, 200, 30));
            break;
        case PictureKind::HopDown: {
            // The cross is 12 percent of the width thick but at least 2: a width of 10 gives 2, a
            // width of 50 gives 6. The inset of a fifth on each side leaves room for the thick
            // line ends.
            p.setPen(QPen(QColor(220, 40, 40), std::max(2.0, r.width() * 0.12)));
            const QRectF c = r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2);
            p.drawLine(c.topLeft(), c.bottomRight());
            p.drawLine(c.topRight(), c.bottomLeft());
            break;
        }
        case PictureKind::Plate:
            panel(p, r, QColor(250, 250, 240), false);
            break;
        case PictureKind::FarUnknown:
            panel(p, r, QColor(235, 235, 235), false);
            label(p, r, QStringLiteral("?"));
            break;
        case PictureKind::Master:
            panel(p, r, QColor(255, 240, 170), false);
            label(p, r, QStringLiteral("Master"));
            break;
        case PictureKind::Led:
            drawLed(p, r.center(), std::min(r.width(), r.height()) * 0.4, s.led);
            break;
        case PictureKind::Background:
            p.fillRect(r, QColor(212, 208, 200));
            break;
        case PictureKind::None:
            break;
    }
    p.restore();
}

}  // namespace tesk
