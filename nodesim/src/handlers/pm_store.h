// The node's performance counters: per unit, supervision blocks with their measurement items, the
// values each item counts since its last reset and its 15-minute and 24-hour interval history, all
// running on the node clock.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace sim {

struct SimPmItem {
    std::uint32_t id = 0;
    std::uint8_t attr[5] = {0, 0, 0, 0, 0};  // attr1 history bits, attr2 value kind, attr3/attr4 history depth
    std::string name;
};

class PmStore {
public:
    // clock: node time in ms.
    explicit PmStore(std::function<std::uint64_t()> clock);

    // The SB numbers a unit lists; a unit never set gets SB 1 with the standard items.
    void setSbs(int unit, std::vector<int> sbs);
    std::vector<int> sbs(int unit) const;
    bool hasSbs(int unit) const;
    void setItems(int unit, int sb, std::vector<SimPmItem> items);
    std::vector<SimPmItem> items(int unit, int sb) const;
    // The "k:15,4" answer: above 1001 the unit sends 16-byte value records; 0: it refuses the question.
    void setRecordFormat(int unit, int format);
    int recordFormat(int unit) const;

    // An item's value now (counters count since their reset; levels follow the clock).
    std::uint32_t value(int unit, int sb, std::uint32_t id) const;
    // Counters first..last of the SB start again from 0 now.
    void reset(int unit, int sb, std::uint32_t first, std::uint32_t last);
    void resetUnit(int unit);
    int resets(int unit) const;
    // The bit-error counter of a bus ("m:8,2,<bus>,300,0"): counts on with the node clock, wraps at
    // 2^32, starts again from 0 when the unit's counters or item 300 of that bus are reset.
    std::uint32_t berCounter(int unit, int bus) const;
    void setBerCounter(int unit, int bus, std::uint32_t value);

    // Value records for "k:15,1" operations 1 (15-minute history), 2 (24-hour), 3 (current values).
    // A radio's level items (dBm) give rxLevel, the level its own RX-level reading answers, in every
    // current value and finished interval: one quantity, one state.
    std::vector<std::uint8_t> records(int unit, int sb, std::uint32_t first, std::uint32_t last,
                                      int operation,
                                      std::optional<std::int32_t> rxLevel = std::nullopt) const;

    // The status the node gives an item's finished history intervals (1 suspect, 2 no real time...).
    void setIntervalStatus(int unit, int sb, std::uint32_t id, std::uint8_t status);

    static std::vector<SimPmItem> standardItems();

    // "k:8,200,3,<interface>,121": a TORM interface's counters start again.
    void resetInterface(int unit, int interface);
    int interfaceResets(int unit, int interface) const;

    // RX-level monitoring of an outdoor unit: the period starts with the node or at a reset; levels
    // in hundredths of a dB. A level set by hand replaces the simulated one.
    void resetRxLevel(int unit);
    // Wanders around rxLevel (dBm) when given, else around -45 dBm.
    std::vector<std::uint8_t> rxLevelPayload(int unit,
                                             std::optional<std::int32_t> rxLevel = std::nullopt) const;
    void setRxLevels(int unit, std::int32_t minimum, std::int32_t maximum, std::int32_t average);

private:
    std::uint64_t resetAt(int unit, int sb, std::uint32_t id) const;
    std::uint32_t valueAt(int unit, int sb, const SimPmItem& item, std::uint64_t from, std::uint64_t to) const;

    mutable std::mutex m_mutex;
    std::function<std::uint64_t()> m_clock;
    std::uint64_t m_start;
    std::map<int, std::vector<int>> m_sbs;
    std::map<std::pair<int, int>, std::vector<SimPmItem>> m_items;
    std::map<int, int> m_format;
    std::map<std::tuple<int, int, std::uint32_t>, std::uint64_t> m_resetAt;
    std::map<int, int> m_resets;
    std::map<std::tuple<int, int, std::uint32_t>, std::uint8_t> m_intervalStatus;
    std::map<std::pair<int, int>, int> m_interfaceResets;
    std::map<int, std::uint64_t> m_rxStart;
    std::map<int, std::array<std::int32_t, 3>> m_rxLevels;
    struct Ber {
        std::uint32_t base = 0;
        std::uint64_t since = 0;
    };
    std::map<std::pair<int, int>, Ber> m_ber;
    std::map<int, std::uint64_t> m_berUnitReset;
};

}  // namespace sim
