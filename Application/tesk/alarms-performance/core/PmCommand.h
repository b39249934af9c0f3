// The node's performance-management commands: SB and item lists, record format, values, counter
// reset and node time. Far units (number 1000 and up: hop * 1000 + unit) are reached through unit 126.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "alarms-performance/core/FmtCommand.h"

struct PmItemDesc;

class CPMDravoFenkCommand {
public:
    static constexpr int kReplyCapacity = 4095;
    static constexpr int kTimeReplyCapacity = 255;

    virtual ~CPMDravoFenkCommand() = default;

    void SetLinkSource(std::function<FmtLink*()> source) { m_source = std::move(source); }

    // Command text for a unit, with the far-end prefix where needed, and the unit it goes to.
    static std::string Addressed(int unit, const std::string& text, int& sendTo);

    base::Result ReadSbList(int unit, FmtBytes& sbs);
    base::Result ReadItemList(int unit, int sb, FmtBytes& items);
    base::Result ReadRecordFormat(int unit, std::uint16_t& value);
    base::Result ReadLatest(int unit, int sb, std::uint32_t id, std::uint8_t attr1, FmtBytes& records);
    base::Result ReadValues(int unit, int sb, std::uint32_t first, std::uint32_t last, int operation,
                            FmtBytes& records);
    base::Result ResetCounters(int unit, int sb, std::uint32_t first, std::uint32_t last);
    base::Result FinishReset(int unit);
    base::Result ReadNodeTime(std::uint64_t& time, int unit);

private:
    base::Result Send(int unit, const std::string& text, int option, int capacity, FmtBytes& reply);
    base::Result SendParsed(int unit, const std::string& text, FmtBytes& payload, int capacity = kReplyCapacity);

    std::function<FmtLink*()> m_source;
};
