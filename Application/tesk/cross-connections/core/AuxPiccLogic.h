// PI bits wired to AUX I/O lines without their window: the strip between the two button columns
// (ends, bands, selection, hit test) and the page's anchor/partner selection and connect rules.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace auxpicc {

// Ends 0..7 are PI bits 1..8, 8..19 lines 1..4 of AUX units 0..2.
constexpr int kEnds = 20;
inline bool IsPiEnd(int e) { return e >= 0 && e <= 7; }
inline bool IsLineEnd(int e) { return e >= 8 && e <= 19; }
inline int LineEnd(int unit, int line) { return 8 + 4 * unit + line - 1; }

struct Connection {
    int piEnd;
    int lineEnd;
};

// The model's connections of a PI bit (1..8), as (slot byte, I/O sub-block 3..6) in its order.
struct RawConnection {
    std::uint8_t slot;
    int ioSb;
};
using ConnectionSource = std::function<std::vector<RawConnection>(int piBit, const std::uint8_t* slotList)>;

class Strip {
public:
    struct Band {
        int top = -1, bottom = -1;
        bool usable = false;
        int mid() const { return (top + bottom) / 2; }
    };

    explicit Strip(bool piOnLeft = true) : m_piOnLeft(piOnLeft) {}
    void SetSource(ConnectionSource source) { m_source = std::move(source); }

    // y values relative to the strip's top edge.
    int SetPIBitBand(int end, int y1, int y2);
    int SetLineBand(int end, std::uint8_t slot, int y1, int y2, bool output);
    int SetLineOutput(int end, bool output);

    // Every connection, in PI-bit order then the model's order; units not in the slot list and
    // lines outside 3..6 are left out.
    std::vector<Connection> Connections() const;
    bool IsConnected(int a, int b) const;
    bool HasConnection(int end) const;
    std::optional<Connection> SelectConnectionOf(int end);
    void SetSelection(int a, int b);
    int SelectedPi() const { return m_selPi; }
    int SelectedLine() const { return m_selLine; }

    // The connection a click at (x, y) names in a strip `width` wide: the first whose band holds
    // the point, unless the selected one does.
    std::optional<Connection> HitTest(int x, int y, int width) const;
    struct Segment {
        int x1, y1, x2, y2;
        bool dotted;
        bool selected;
    };
    // What to draw, the selected connection last.
    std::vector<Segment> Segments(int width) const;

    const Band& BandOf(int end) const { return m_bands[static_cast<std::size_t>(end)]; }
    const std::array<std::uint8_t, 4>& Slots() const { return m_slots; }
    int UnitCount() const;

private:
    std::vector<Connection> ConnectionsOf(int piBit) const;
    Segment SegmentOf(const Connection& c, int width) const;

    bool m_piOnLeft;
    std::array<Band, kEnds> m_bands{};
    std::array<std::uint8_t, 4> m_slots{};
    ConnectionSource m_source;
    int m_selPi = -1, m_selLine = -1;
};

// The page's selection: the anchor is the end last focused, the partner the other end of the
// selected connection. A connection is made only on an explicit action (a click on the second
// end, or the Add Connection menu); moving the focus with the keyboard or a right click selects.
class Selection {
public:
    // attribute of a line end's direction item: 1 input, 2 output, -1 none.
    using Direction = std::function<int(int lineEnd)>;
    using AddFn = std::function<long(int unit, int line, int piBit)>;
    using RemoveFn = std::function<long(int unit, int line, int piBit)>;

    Selection(Strip& strip, Direction direction, AddFn add, RemoveFn remove)
        : m_strip(strip), m_direction(std::move(direction)), m_add(std::move(add)), m_remove(std::move(remove)) {}

    int Anchor() const { return m_anchor; }
    int Partner() const { return m_partner; }

    // Focus came to end b; with `click` the user clicked it, which may connect it to the anchor.
    // Returns the model's result of a connection made (0 when none was tried).
    long OnFocus(int b, bool click);

    bool CanToPIBit(int piBit) const;          // anchor on a line
    bool CanToIoLine(int unit, int line) const;  // anchor on a PI bit; unit 1..3, line 1..4
    bool CanRemove() const { return m_anchor >= 0 && m_partner >= 0; }
    long ToPIBit(int piBit);
    long ToIoLine(int unit, int line);
    long RemoveSelected();
    // A click on the strip named (piEnd, lineEnd): `focus` moves the focus to an end's button
    // (which comes back through OnFocus without a click), then that connection is selected.
    void OnStripClick(int piEnd, int lineEnd, const std::function<void(int)>& focus);

private:
    bool IsInput(int lineEnd) const { return m_direction && m_direction(lineEnd) == 1; }
    void SelectFirstOfAnchor();

    Strip& m_strip;
    Direction m_direction;
    AddFn m_add;
    RemoveFn m_remove;
    int m_anchor = -1;
    int m_partner = -1;
};

}  // namespace auxpicc
