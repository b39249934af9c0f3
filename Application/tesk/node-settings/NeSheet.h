// What follows the node's settings sheet: the indoor-unit reset after an operation-mode change
// (with the equipment re-scan it may need) and the protection re-sense, and the pause of the
// equipment view's status poller around any settings sheet.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "shell/progress/PrgsCfgActor.h"

class CCfgList;

namespace tesk {
// The equipment must be scanned again after the reset when the operating mode changes to or from
// two protected indoor units (from it only when more than one indoor unit is counted).
bool ReScanWanted(unsigned currentMode, unsigned futureMode, unsigned indoorUnits);

// The unit to reset: the node itself (0) on a "Vantor 19" node that resets as a whole (feature 26),
// otherwise the active indoor unit; nothing when that is unknown.
std::optional<unsigned> ResetTargetUnit(const std::string& nodeType, bool nodeResets,
                                        std::optional<unsigned> activeIndoorUnit);

// "SLOT<n>:<type>" of a plug-in: slot 2 for the slot bytes 18 and 34, 3 for 19 and 35, else 1.
std::string FormatSlotLabel(unsigned slotByte, const std::string& type);
// The caption of a unit's settings sheet (unit 0: the node's).
std::string UnitSheetTitle(unsigned unit, const std::string& type);

// Pauses the equipment view's status poller for its lifetime: every way out resumes it.
class AutoRefreshPause {
public:
    AutoRefreshPause();
    ~AutoRefreshPause();
    AutoRefreshPause(const AutoRefreshPause&) = delete;
    AutoRefreshPause& operator=(const AutoRefreshPause&) = delete;
};
}  // namespace tesk

// The node's four protection items (station type, protection equipment, protection method, primary
// outdoor unit TX): whether the sheet changed any of them, and whether the user agreed to reset the
// indoor unit for a new operating mode.
class CProtectionEQChecker : public CPrgsCfgActor {
public:
    static constexpr unsigned kItems[4] = {1041, 1042, 1043, 1044};
    static constexpr unsigned kSubBlock = 72;
    static constexpr int kMissing = 9;

    explicit CProtectionEQChecker(int flags = 0);
    // Takes the items' current values as the ones to compare with.
    void Remember();
    bool IsChanged() const;
    // Any value given (not -1) other than the remembered one.
    bool Differs(int equipment, int method, int primaryOu, int stationType) const;
    void SetResetRequested(bool on) { m_bResetRequested = on; }
    bool IsResetRequested() const { return m_bResetRequested; }

private:
    std::array<int, 4> Current() const;

    std::array<CCfgList*, 4> m_items{};
    std::array<int, 4> m_remembered{kMissing, kMissing, kMissing, kMissing};
    bool m_bResetRequested = false;
};

namespace tesk {
// After the node's sheet closed with OK: the reset the user agreed to (connected only), or else the
// protection re-sense when a protection item changed (the method read from the node only while
// connected and when methodFromNode says so).
void RunNeSheetFollowUp(CProtectionEQChecker& checker, bool methodFromNode = true);
}  // namespace tesk
