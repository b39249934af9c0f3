// The texts every performance view shows for a target: value, status, name, time stamp and the
// unit and supervision-block labels.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alarms-performance/core/PmCore.h"

// The value of the slot's latest record by its value kind (attr2).
std::string FormatPmValue(const CPMMeasurement& slot);
// A value column: the status text, "Not readable", a bit-error ratio or the formatted value.
std::string PmValueText(const CPMMeasurement& slot, std::uint32_t value, std::uint8_t status, bool readable);
std::string PmStatusText(std::uint8_t status);
std::string PmNameText(const CPMMeasurement& slot);
// The time stamp as it is, without a time-zone adjustment.
std::string PmTimeText(std::uint32_t seconds);

// What the labels need from the node model.
class PmLabelSource {
public:
    virtual ~PmLabelSource() = default;
    // Near end; negative: unknown.
    virtual base::Result UnitLongTypeName(int unit, std::string& name) = 0;
    virtual base::Result SbName(int unit, int sb, std::string& name) = 0;
    // Far end. False: no connection object or network element.
    virtual bool HasNode() = 0;
    virtual bool HasFarNode(int hop) = 0;
    virtual void FarSbName(int hop, int unit, int sb, std::string& name) = 0;
    // False: the far node has no such unit.
    virtual bool FarUnit(int hop, int unit, std::string& typeName, std::string& vgName) = 0;
    // The near radio's slot name of the hop ("OU2B"), the far unit's slot name (empty: not known).
    virtual std::string NearRadioSlot(int hop) = 0;
    virtual std::string FarSlotName(int hop, int unit) = 0;
    virtual int OperatingMode() = 0;
};

void PmTargetLabels(PmLabelSource& source, const CPMMeasurement& slot, std::string& unitText, std::string& sbText);
std::string PmTargetLabel(PmLabelSource& source, const CPMMeasurement& slot);
std::string PmUnitTitle(PmLabelSource& source, int unit);
// The bus number of a near radio slot: OU1A/OU1B/OU1 1, OU2A/OU2B/OU2 2, OU3A/OU3B 3, OU4A/OU4B 4, else 0.
int PmBusOfSlot(const std::string& slot);
// The values a read did not get, each "label: name", with the history it is of: the current value
// of a counter or measurement, the measurement's 15-minute and 24-hour histories; of a statistics
// target (statistics set) its current values and, where it has them, its two histories. A value the
// node refused names the refusal. which: all of them, only those the node was asked for and gave
// none ("Not readable"), or only those never asked ("Not read": chosen since, or left by a Cancel).
enum class PmUnread { All, NotGiven, NotAsked };
std::vector<std::string> PmUnreadItems(const std::vector<CPMMeasurement>& slots,
                                       const std::function<std::string(const CPMMeasurement&)>& label,
                                       bool statistics = false, PmUnread which = PmUnread::All);
// A column of the exported lists: text filled with blanks to width; a longer text stays whole.
inline std::string PmPadded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
