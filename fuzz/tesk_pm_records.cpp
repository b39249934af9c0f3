// Node replies as the performance database takes them: the first byte picks the record format and
// the store; the rest is an item list, then value records stored and read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "alarms-performance/core/PmDB.h"

namespace {

struct Reference : PmTimeSource {
    std::uint64_t GetReferenceTime() const override { return reference; }
    bool IsHistoryTimeRule() const override { return history; }
    std::uint64_t reference = 0;
    bool history = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const std::uint8_t mode = data[0];
    Reference time;
    time.history = mode & 0x10;
    for (int i = 1; i <= 8; ++i) time.reference = (time.reference << 8) | data[i];
    data += 9;
    size -= 9;
    CPMDB db;
    if (mode & 0x20) db.SetTimeSource(&time);
    db.AddFe(1);
    db.SetRecordFormat(1, mode & 1);
    db.AddSb(1, 2);
    // Items from the first half, whole records only.
    const std::size_t half = size / 2;
    for (std::size_t at = 0; at + kPmItemRecordSize <= half; at += kPmItemRecordSize) db.AddItem(1, 2, data + at);
    const std::uint8_t* values = data + half;
    const std::size_t length = size - half;
    const int kind = (mode >> 1) & 7;
    const bool several = mode & 0x40;
    if (mode & 0x80)
        db.StoreHistory(1, 2, kind, values, length, several);
    else
        db.StoreCurrent(1, 2, kind, values, length, several);
    for (std::size_t at = 0; at + kPmItemRecordSize <= half; at += kPmItemRecordSize) {
        PmItemDesc item;
        item.id = (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
                  (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
        std::vector<CPMMcData> records;
        for (int k = 0; k < 5; ++k) db.GetRecords(1, 2, k, item.id, records);
        CPMMcData record;
        db.GetCurrent(1, 2, 1, item, record);
    }
    return 0;
}
