// The performance commands' answers through a node link (SB and item lists, record format,
// values, counter reset, node time; near and far units), and the RX-level reply with its rows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "alarms-performance/core/PmCommand.h"
#include "alarms-performance/core/PmRxLevel.h"
#include "support/FuzzNode.h"

namespace {

std::string timeText(std::uint64_t ms) {
    return std::to_string(ms);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    ++data;
    --size;

    // The RX-level reply is taken without its end byte, as the dialog does.
    PmRxLevelValues values;
    const int length = static_cast<int>(size) - 1;
    if (PmParseRxLevelReply(data, length, values) != (length == 32)) __builtin_trap();
    if (length == 32)
        for (const PmRxLevelRow& row : PmRxLevelRows(values, &timeText))
            if (row.item.empty()) __builtin_trap();
    PmRxLevelText(static_cast<std::int32_t>(values.minimum));

    fuzznode::World& w = fuzznode::World::get("pelta_units");
    COvraFmtLink link(&w.link());
    CPMDravoFenkCommand command;
    command.SetLinkSource([&link]() -> FmtLink* { return &link; });
    const int unit = (mode & 1) ? 1001 : 1;  // a far unit goes through the near node
    w.run(data, size, [&](CQelProgressInfo&) {
        FmtBytes bytes;
        command.ReadSbList(unit, bytes);
        if (bytes.size() > 256) __builtin_trap();
        command.ReadItemList(unit, 2, bytes);
        std::uint16_t format = 0;
        command.ReadRecordFormat(unit, format);
        command.ReadLatest(unit, 2, 7, mode >> 1, bytes);
        if (base::succeeded(command.ReadValues(unit, 2, 1, 9, (mode >> 2) & 7, bytes)) && bytes.size() < 12)
            __builtin_trap();
        command.ResetCounters(unit, 2, 1, 9);
        command.FinishReset(unit);
        std::uint64_t time = 0;
        command.ReadNodeTime(time, unit);
    });
    return 0;
}
