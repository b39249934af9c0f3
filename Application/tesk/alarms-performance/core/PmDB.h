// The performance database: units, their supervision blocks (SBs) and each SB's measurement items,
// with the item descriptions and the value records last read from the node.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"

constexpr std::size_t kPmItemRecordSize = 25;

// One value record, decoded.
struct CPMMcData {
    std::uint32_t value = 0;
    std::uint32_t time = 0;  // seconds since 1970, node time
    std::uint32_t id = 0;    // low 24 bits of the key
    std::uint8_t status = 0;
};

// An item's description as the selection slots carry it.
struct PmItemDesc {
    std::uint32_t id = 0;
    std::array<std::uint8_t, 5> attr{};
    char name[17] = {};
};

// One selectable item of one SB of one unit, with what the windows want read and what was read.
struct CPMMeasurement {
    int unit = 0;
    // The unit's type when the entry was made: a unit replaced by another kind under the same number
    // has entries of its own, whose values are none of the old unit's.
    std::uint32_t unitType = 0;
    std::uint8_t sb = 0;
    std::uint8_t wantLatest = 0;
    std::uint8_t want15Min = 0;
    std::uint8_t want24h = 0;
    std::uint8_t wantLatest2 = 0;
    std::uint8_t printed = 0;
    PmItemDesc item;
    CPMMcData latest;
    std::uint8_t latestValid = 0;
    std::uint8_t history15Valid = 0;
    std::uint8_t history24Valid = 0;
    // Why the last read of each part got no value (kOk when it did, or was not asked): a refusal
    // is named to the user with the node's reason.
    base::Result latestResult = base::kOk;
    base::Result history15Result = base::kOk;
    base::Result history24Result = base::kOk;
};

// The records of one slot as the statistics print form keeps them.
class CTempMc {
public:
    virtual ~CTempMc() = default;
    // Kind 0: one record; kinds 2 and 3: count records.
    void Set(const CPMMeasurement& slot, const CPMMcData* records, std::size_t count, int kind);
    // 0 with record index; 1 (slot only) when the index is beyond the records.
    int GetRecord(CPMMeasurement& slot, CPMMcData& record, std::size_t index) const;
    std::size_t GetCount() const { return m_records.size(); }
    void Clear() { m_records.clear(); }

private:
    CPMMeasurement m_slot;
    std::vector<CPMMcData> m_records;
};

// How the short value records get their high time word; null: the 32-bit field is the time.
class PmTimeSource {
public:
    virtual ~PmTimeSource() = default;
    virtual std::uint64_t GetReferenceTime() const = 0;
    virtual bool IsHistoryTimeRule() const = 0;
};

// Seconds of a short record's 32-bit millisecond time (base::nodeShortTimeToSeconds): statistics
// (history rule) allow no lead over the reference, measurements the node clock's 40 minutes.
std::uint32_t PmShortTimeToSeconds(std::uint64_t reference, std::uint32_t low, bool historyRule);

CPMMcData PmDecodeRecord(const std::uint8_t* bytes, bool longForm, const PmTimeSource* time);

class CPMDbItem {
public:
    base::Result Init(const std::uint8_t* record);
    std::uint32_t id = 0;
    std::array<std::uint8_t, 5> attr{};
    std::string name;
    std::vector<CPMMcData> history15;
    std::vector<CPMMcData> history24;
    CPMMcData current;
    CPMMcData latest;
};

struct CPMSBs {
    std::uint8_t sb = 0;
    std::vector<std::unique_ptr<CPMDbItem>> items;
    CPMDbItem* Find(std::uint32_t id);
};

struct CPMFEs {
    int unit = 0;
    std::uint32_t type = 0;
    std::uint32_t recordFormat = 0;
    std::vector<std::unique_ptr<CPMSBs>> sbs;
    CPMSBs* Find(int sb);
};

class CPMDB {
public:
    virtual ~CPMDB() = default;
    void SetTimeSource(const PmTimeSource* time) { m_time = time; }

    base::Result AddFe(int unit);
    base::Result AddSb(int unit, int sb);
    base::Result AddItem(int unit, int sb, const std::uint8_t* record);
    base::Result SetFeType(int unit, std::uint32_t type);
    base::Result GetFeType(int unit, std::uint32_t& type) const;
    base::Result SetRecordFormat(int unit, std::uint32_t flag);
    base::Result GetRecordFormat(int unit, std::uint32_t& flag) const;
    void GetFeNumbers(std::vector<int>& numbers) const;
    void RemoveFe(int unit);
    void RemoveEmptyFes();
    void Clear() { m_units.clear(); }

    base::Result StoreCurrent(int unit, int sb, int kind, const std::uint8_t* records, std::size_t length,
                              bool several);
    base::Result StoreHistory(int unit, int sb, int kind, const std::uint8_t* records, std::size_t length,
                              bool several);
    // The slot's item id names the item; its description and the record of the kind go to the slot.
    base::Result GetCurrent(int unit, int sb, int kind, PmItemDesc& item, CPMMcData& record) const;
    base::Result GetItemInfo(int unit, int sb, PmItemDesc& item) const;
    // records[0].id names the item; out: the records of the kind.
    base::Result GetRecords(int unit, int sb, int kind, std::uint32_t id, std::vector<CPMMcData>& records) const;

    std::size_t UnitCount() const { return m_units.size(); }

private:
    CPMFEs* Find(int unit) const;
    base::Result StoreRun(CPMDbItem& item, int kind, const std::uint8_t* records, std::size_t length,
                          std::size_t size) const;

    std::vector<std::unique_ptr<CPMFEs>> m_units;
    const PmTimeSource* m_time = nullptr;
};
