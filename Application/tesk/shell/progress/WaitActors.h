// Progress actors that wait: a plain countdown, and a unit reset followed by its restart time.
#pragma once
#include <array>

#include "NodeModel/ProgressInfo.h"

class COvraCore;
class CQel;
class CCfgObject;

class CPrgsWaitActor : public CQelProgressActor {
public:
    explicit CPrgsWaitActor(int waitMs, int formatId = 9020) : m_nWaitMs(waitMs), m_nFormatId(formatId) {}

    bool IsSendNeeded() override { return m_nWaitMs > 0; }
    bool IsRefreshNeeded() override { return m_nWaitMs > 0; }
    // Waits to the end whatever the user does.
    long ActSend(CQelProgressInfo& progress) override;
    // Cancel ends the wait early (still 0).
    long ActRefresh(CQelProgressInfo& progress) override;

    int m_nWaitMs;
    int m_nFormatId;
    // The format gets minutes and seconds instead of seconds.
    bool m_bMinutes = false;
};

// The definition of the unit reset command item, the item a CUnitResetActor sends.
constexpr unsigned kResetDefinition = 20297;

class CUnitResetActor : public CQelProgressActor {
public:
    CUnitResetActor(int unit, CCfgObject* resetItem, int waitMs)
        : CUnitResetActor(unit, resetItem, 122, waitMs) {}
    CUnitResetActor(int unit, CCfgObject* resetItem, int formatId, int waitMs)
        : m_nWaitMs(waitMs), m_nFormatId(formatId), m_pResetItem(resetItem), m_nUnit(unit) {}

    bool IsSendNeeded() override { return false; }
    bool IsRefreshNeeded() override;
    long ActSend(CQelProgressInfo& progress) override;
    long ActRefresh(CQelProgressInfo& progress) override;

    int m_nWaitMs;
    int m_nFormatId;
    COvraCore* m_pLink = nullptr;
    CQel* m_pModel = nullptr;
    CCfgObject* m_pResetItem;
    int m_nUnit;
    // Set: the protection configuration is not read again after the reset.
    bool m_bNoReRead = false;
    // Set: any answer but a refusal (a restarting unit may answer late, garbled or not at all)
    // counts as the reset taken.
    bool m_bSilenceIsDone = false;
    // Set: Cancel ends the wait early; the reconnection and re-read still follow.
    bool m_bCancellableWait = false;

private:
    std::array<char, 4096> m_buffer{};
};

namespace tesk {
// The countdown both actors show: text from formatId with the remaining seconds (or minutes and
// seconds), position counting up; a cleared continue flag ends it early only when cancellable.
long RunCountdown(CQelProgressInfo& progress, int waitMs, int formatId, bool minutes, bool cancellable);
// A reset command's refusal ('?', '!', '#', busy): the node did not reset.
bool IsResetRefusal(long result);
}  // namespace tesk
