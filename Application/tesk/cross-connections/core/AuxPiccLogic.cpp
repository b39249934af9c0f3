/*
 * Works out which PI bits are joined to which AUX lines, what a click on the drawing hits, and
 * which joins the page may make or remove. Strip stores bands, slots and the selected pair, but no
 * connections: each query asks the source again and keeps only what its slot list covers.
 * Selection reads those pairs to judge a join, changes the model through its callbacks and then
 * picks its partner from the strip anew. The line bands must be set first, since they also fill
 * the slot list that connections are matched against.
 */
#include "cross-connections/core/AuxPiccLogic.h"

#include <algorithm>

namespace auxpicc {

namespace {

bool InsidePolygon(const int (&xs)[4], const int (&ys)[4], int x, int y) {
    // Crossing test; the band is a simple quadrilateral, so even-odd and winding agree.
    bool in = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        // An edge counts only when its ends lie on different sides of y, which also keeps the
        // division below from meeting a zero height.
        if ((ys[i] > y) != (ys[j] > y)) {
            const double cx = xs[j] + static_cast<double>(y - ys[j]) * (xs[i] - xs[j]) / (ys[i] - ys[j]);
            if (x < cx) in = !in;
        }
    }
    return in;
}

}  // namespace

int Strip::SetPIBitBand(int end, int y1, int y2) {
    if (!IsPiEnd(end)) return -1;
    // The two y values may come in either order. Once set, a PI bit's band stays usable, so only
    // the line end can then make a segment dotted.
    m_bands[static_cast<std::size_t>(end)] = {std::min(y1, y2), std::max(y1, y2), true};
    return end;
}

int Strip::SetLineBand(int end, std::uint8_t slot, int y1, int y2, bool output) {
    if (!IsLineEnd(end)) return -1;
    m_bands[static_cast<std::size_t>(end)] = {std::min(y1, y2), std::max(y1, y2), output};
    // All four lines of a unit write the same entry, ends 12 to 15 for instance index 1, so the
    // slot given last holds for the whole unit.
    m_slots[static_cast<std::size_t>((end - 8) / 4)] = slot;
    return end;
}

int Strip::SetLineOutput(int end, bool output) {
    if (!IsLineEnd(end)) return -1;
    m_bands[static_cast<std::size_t>(end)].usable = output;
    return end;
}

int Strip::UnitCount() const {
    // Counting stops at the first empty slot, so a unit behind a gap does not count.
    int n = 0;
    while (n < 3 && m_slots[static_cast<std::size_t>(n)] != 0) ++n;
    return n;
}

std::vector<Connection> Strip::ConnectionsOf(int piBit) const {
    std::vector<Connection> out;
    if (!m_source) return out;
    // The array has four entries for three units; the last is never written, so the list handed
    // over ends in a 0.
    for (const RawConnection& r : m_source(piBit, m_slots.data())) {
        if (r.ioSb < 3 || r.ioSb > 6 || r.slot == 0) continue;
        int index = -1;
        for (int k = 0; k < 3 && m_slots[static_cast<std::size_t>(k)] != 0; ++k)
            if (m_slots[static_cast<std::size_t>(k)] == r.slot) index = k;
        if (index < 0) continue;
        out.push_back({piBit - 1, LineEnd(index, r.ioSb - 2)});
    }
    return out;
}

std::vector<Connection> Strip::Connections() const {
    std::vector<Connection> out;
    for (int p = 1; p <= 8; ++p) {
        auto part = ConnectionsOf(p);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

bool Strip::IsConnected(int a, int b) const {
    int pi = IsPiEnd(a) ? a : IsPiEnd(b) ? b : -1;
    int line = IsLineEnd(a) ? a : IsLineEnd(b) ? b : -1;
    if (pi < 0 || line < 0) return false;
    for (const Connection& c : ConnectionsOf(pi + 1))
        if (c.lineEnd == line) return true;
    return false;
}

bool Strip::HasConnection(int end) const {
    if (IsPiEnd(end)) return !ConnectionsOf(end + 1).empty();
    if (!IsLineEnd(end)) return false;
    for (const Connection& c : Connections())
        if (c.lineEnd == end) return true;
    return false;
}

// For a line end the connection with the lowest PI bit is taken. When there is none the old
// selection stays, so a caller that wants it gone clears it itself.
std::optional<Connection> Strip::SelectConnectionOf(int end) {
    const std::vector<Connection> all = IsPiEnd(end) ? ConnectionsOf(end + 1) : Connections();
    for (const Connection& c : all) {
        if (c.piEnd == end || c.lineEnd == end) {
            m_selPi = c.piEnd;
            m_selLine = c.lineEnd;
            return c;
        }
    }
    return std::nullopt;
}

void Strip::SetSelection(int a, int b) {
    int pi = -1, line = -1;
    for (int v : {a, b}) {  // b wins when both lie on one side
        if (IsPiEnd(v)) pi = v;
        if (IsLineEnd(v)) line = v;
    }
    // An incomplete pair clears the selection, while a complete pair that is not connected leaves
    // the old one in place.
    if (pi < 0 || line < 0) {
        m_selPi = m_selLine = -1;
        return;
    }
    if (pi == m_selPi && line == m_selLine) return;
    if (!IsConnected(pi, line)) return;
    m_selPi = pi;
    m_selLine = line;
}

Strip::Segment Strip::SegmentOf(const Connection& c, int width) const {
    const int left = 0, right = width - 1;
    const Band& pb = BandOf(c.piEnd);
    const Band& lb = BandOf(c.lineEnd);
    Segment s{};
    s.x1 = m_piOnLeft ? left : right;
    s.x2 = m_piOnLeft ? right : left;
    s.y1 = pb.mid();
    s.y2 = lb.mid();
    s.dotted = !pb.usable || !lb.usable;
    s.selected = c.piEnd == m_selPi && c.lineEnd == m_selLine;
    return s;
}

std::optional<Connection> Strip::HitTest(int x, int y, int width) const {
    std::optional<Connection> hit;
    for (const Connection& c : Connections()) {
        const bool selected = c.piEnd == m_selPi && c.lineEnd == m_selLine;
        // The loop runs on after a hit because the selected connection, drawn last and so on top,
        // takes over if its band holds the point too.
        if (hit && !selected) continue;
        const Segment s = SegmentOf(c, width);
        const int xs[4] = {s.x1, s.x2, s.x2, s.x1};
        // The margin is measured vertically: a segment from y 40 to y 80 is hit from 34 to 46 at
        // its PI end and from 74 to 86 at its line end.
        const int ys[4] = {s.y1 + 6, s.y2 + 6, s.y2 - 6, s.y1 - 6};
        if (InsidePolygon(xs, ys, x, y)) hit = c;
    }
    return hit;
}

std::vector<Strip::Segment> Strip::Segments(int width) const {
    std::vector<Segment> out;
    std::optional<Segment> selected;
    for (const Connection& c : Connections()) {
        Segment s = SegmentOf(c, width);
        if (s.selected)
            selected = s;
        else
            out.push_back(s);
    }
    if (selected) out.push_back(*selected);
    return out;
}

long Selection::OnFocus(int b, bool click) {
    long result = 0;
    const bool opposite = (IsPiEnd(m_anchor) && IsLineEnd(b)) || (IsLineEnd(m_anchor) && IsPiEnd(b));
    if (opposite) {
        // Moving to the other end of a connection only swaps anchor and partner; otherwise the
        // selection could jump to the first connection of b.
        if (m_strip.IsConnected(m_anchor, b)) {
            const int old = m_anchor;
            m_anchor = b;
            m_partner = old;
            m_strip.SetSelection(b, old);
            return 0;
        }
        if (click) {
            if (IsPiEnd(m_anchor)) {
                const int unit = (b - 8) / 4 + 1, line = (b - 8) % 4 + 1;
                if (CanToIoLine(unit, line)) result = ToIoLine(unit, line);
            } else if (CanToPIBit(b + 1)) {
                result = ToPIBit(b + 1);
            }
        }
    }
    m_anchor = b;
    if (auto c = m_strip.SelectConnectionOf(b)) {
        m_partner = IsPiEnd(b) ? c->lineEnd : c->piEnd;
    } else {
        m_strip.SetSelection(-1, -1);
        m_partner = -1;
    }
    return result;
}

bool Selection::CanToPIBit(int piBit) const {
    if (!IsLineEnd(m_anchor) || piBit < 1 || piBit > 8) return false;
    // With two units only ends 8..15 pass; lines of units without a slot are refused.
    if (m_anchor - 8 >= 4 * m_strip.UnitCount()) return false;
    // Both ends must be free for a new connection. An unknown direction passes, as only 1 counts
    // as input.
    return !IsInput(m_anchor) && !m_strip.HasConnection(piBit - 1) && !m_strip.HasConnection(m_anchor);
}

bool Selection::CanToIoLine(int unit, int line) const {
    if (!IsPiEnd(m_anchor) || unit < 1 || unit > m_strip.UnitCount() || line < 1 || line > 4) return false;
    const int end = LineEnd(unit - 1, line);
    return !IsInput(end) && !m_strip.HasConnection(m_anchor) && !m_strip.HasConnection(end);
}

void Selection::SelectFirstOfAnchor() {
    if (auto c = m_strip.SelectConnectionOf(m_anchor))
        m_partner = IsPiEnd(m_anchor) ? c->lineEnd : c->piEnd;
    else
        m_partner = -1;
}

long Selection::ToPIBit(int piBit) {
    // The conditions of CanToPIBit are not tested again here, so a caller asks it first.
    if (!IsLineEnd(m_anchor) || !m_add) return 0;
    const int unit = (m_anchor - 8) / 4, line = (m_anchor - 8) % 4 + 1;
    const long r = m_add(unit, line, piBit);
    SelectFirstOfAnchor();
    return r;
}

long Selection::ToIoLine(int unit, int line) {
    if (!IsPiEnd(m_anchor) || unit < 1 || unit > m_strip.UnitCount() || !m_add) return 0;
    // The unit arrives counted from 1 and goes to the callback counted from 0, while line and PI
    // bit stay counted from 1.
    const long r = m_add(unit - 1, line, m_anchor + 1);
    SelectFirstOfAnchor();
    return r;
}

long Selection::RemoveSelected() {
    if (!CanRemove() || !m_remove) return 0;
    // The anchor may be on either side, so the pair is sorted first: PI end 2 and line end 14
    // become m_remove(1, 3, 3).
    const int pi = IsPiEnd(m_anchor) ? m_anchor : m_partner;
    const int line = IsPiEnd(m_anchor) ? m_partner : m_anchor;
    const long r = m_remove((line - 8) / 4, (line - 8) % 4 + 1, pi + 1);
    if (m_strip.HasConnection(m_anchor)) {
        SelectFirstOfAnchor();
    } else {
        m_strip.SetSelection(-1, -1);
        m_partner = -1;
    }
    return r;
}

void Selection::OnStripClick(int piEnd, int lineEnd, const std::function<void(int)>& focus) {
    // The anchor stays on the side it was on; with no anchor yet, the line end becomes it. Moving
    // the focus runs OnFocus, which may select another connection of that end, so anchor, partner
    // and strip selection are set after it.
    if (!IsPiEnd(m_anchor)) {
        if (lineEnd == m_anchor && piEnd == m_partner) return;
        if (lineEnd != m_anchor && focus) focus(lineEnd);
        m_anchor = lineEnd;
        m_partner = piEnd;
    } else {
        if (piEnd == m_anchor && lineEnd == m_partner) return;
        if (piEnd != m_anchor && focus) focus(piEnd);
        m_anchor = piEnd;
        m_partner = lineEnd;
    }
    m_strip.SetSelection(m_anchor, m_partner);
}

}  // namespace auxpicc
