// Result codes of performance management.
#pragma once
#include "base/Result.h"

namespace pm {

constexpr base::Result kFail = base::fromBits(0x8000FFDEu);
// A read that got some of its values: they are taken, the others are marked not readable.
constexpr base::Result kReadInPart = base::fromBits(0x01019002u);
constexpr base::Result kCancelled = base::fromBits(0x81019001u);
constexpr base::Result kNoLink = base::fromBits(0x86013C01u);
constexpr base::Result kShortValues = base::fromBits(0x86013001u);  // value payload under one record
constexpr base::Result kRefusedIllegal = base::fromBits(0x87019001u);  // '?'
constexpr base::Result kRefusedRights = base::fromBits(0x87019002u);   // '!'
constexpr base::Result kRefusedFunctional = base::fromBits(0x87019003u);  // '#'
constexpr base::Result kNodeBusy = base::fromBits(0x87019005u);           // the node answered busy
constexpr base::Result kNoModel = base::fromBits(0x86050401u);
// A part of a measurement chosen after the window's last read, or left by a read cancelled before it,
// not asked since: "Not read".
constexpr base::Result kNotReadYet = base::fromBits(0x86050402u);
constexpr base::Result kBadCatalog = base::fromBits(0x86054C01u);
constexpr base::Result kBadOperation = base::fromBits(0x86051401u);

// Database, by level: database, unit, SB, item.
constexpr base::Result kDbNoUnitForAdd = base::fromBits(0x86020801u);
constexpr base::Result kUnitNoSbForAdd = base::fromBits(0x86031001u);
constexpr base::Result kDbStoreCurrent = base::fromBits(0x86021C01u);
constexpr base::Result kUnitStoreCurrent = base::fromBits(0x86032001u);
constexpr base::Result kSbStoreCurrent = base::fromBits(0x86041801u);
constexpr base::Result kItemStoreCurrentKind = base::fromBits(0x86061001u);
constexpr base::Result kDbGetCurrent = base::fromBits(0x86022001u);
constexpr base::Result kUnitGetCurrent = base::fromBits(0x86032401u);
constexpr base::Result kSbGetCurrent = base::fromBits(0x86041C01u);
constexpr base::Result kItemGetCurrentKind = base::fromBits(0x86061401u);
constexpr base::Result kDbStoreHistory = base::fromBits(0x86022401u);
constexpr base::Result kUnitStoreHistory = base::fromBits(0x86032801u);
constexpr base::Result kSbStoreHistory = base::fromBits(0x86042001u);
constexpr base::Result kItemStoreHistoryKind = base::fromBits(0x86061801u);
constexpr base::Result kDbItemInfo = base::fromBits(0x86022801u);
constexpr base::Result kUnitItemInfo = base::fromBits(0x86032C01u);
constexpr base::Result kSbItemInfo = base::fromBits(0x86042401u);
constexpr base::Result kDbGetRecords = base::fromBits(0x86022C01u);
constexpr base::Result kUnitGetRecords = base::fromBits(0x86033001u);
constexpr base::Result kSbGetRecords = base::fromBits(0x86042801u);
constexpr base::Result kItemGetRecordsKind = base::fromBits(0x86062002u);
constexpr base::Result kItemBlankName = base::fromBits(0x86060801u);

}  // namespace pm
