/*
 * Works out which radios the monitor lists and turns types and state numbers into the choices and
 * texts of a row, without touching a window; node access comes in through the two callbacks of
 * FindHopRows.
 */
#include "commissioning/CwzHopMonitorRules.h"

namespace tesk::cwz {

std::string HopRowLabel(const HopRow& row, int index) {
    if (row.present) return row.slot + ": " + row.type + "," + row.name;
    return "Tarvex " + std::to_string(index + 1);
}

std::vector<HopRow> FindHopRows(int rowCount, bool twoSides, int buses,
                                const std::function<long(unsigned bus, unsigned& unit, int side)>& query,
                                const std::function<void(HopRow&)>& describe) {
    std::vector<HopRow> rows(static_cast<std::size_t>(rowCount > 0 ? rowCount : 0));
    std::size_t row = 0;
    for (int side = 1; side <= (twoSides ? 2 : 1) && row < rows.size(); ++side)
        for (int bus = 1; bus <= buses && row < rows.size(); ++bus) {
            unsigned unit = 0;
            // The row index advances only when a radio is found, so an empty bus leaves its texts
            // here and the next bus tries the same row. With 2 rows, 3 buses and a radio on bus 1
            // alone, row 1 ends as "No hardware".
            HopRow& r = rows[row];
            if (query(static_cast<unsigned>(bus), unit, side) < 0 || unit > 20) {
                r = HopRow{};
                r.status = "No hardware";
                r.rx = "N/A";
                continue;
            }
            // Clears the "No hardware" texts an earlier empty bus may have left in this row.
            r = HopRow{};
            r.present = true;
            r.unit = unit;
            describe(r);
            r.selected = true;
            ++row;
        }
    return rows;
}

ScanKind ScanKindOf(const std::string& type) {
    if (type == "ZentriVantor" || type == "Cordane") return ScanKind::FirstFamily;
    if (type == "PolviVantor") return ScanKind::SecondFamily;
    return ScanKind::None;
}

std::string RadioStateText(int state) {
    static const char* const texts[] = {"Operating (TDD)", "Receiving only (RX)", "Forced transmit (TX)",
                                        "Commissioning (COMM)"};
    return state >= 0 && state <= 3 ? texts[state] : "";
}

bool ShowsCommissioningStatus(int state) { return state == 1 || state == 3; }

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

}  // namespace tesk::cwz
