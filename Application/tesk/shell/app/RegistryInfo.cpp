/*
 * Loads and saves the program's settings through one table that ties each user value's name to a
 * field, a default and, for numbers, a range. Load and Save walk the same table, so a new user
 * option needs a field, its start value in the constructor and one row. The machine-wide switches
 * are handled apart: Load reads them against the service code, and Save leaves them alone. Load
 * has to run first, because the constructor sets plain zeros and not the defaults.
 */
#include "shell/app/RegistryInfo.h"

#include <algorithm>
#include <array>
#include <variant>

namespace {

using base::Scope;

// One numeric option, reached through a pointer to member. lo must not exceed hi, as std::clamp is
// undefined otherwise, and def should lie between them because Load clamps the default too.
struct IntValue {
    int CRegistryInfo::*field;
    int def;
    int lo;
    int hi;
};
// One on/off option; no range is needed, since any stored number other than 0 reads as true.
struct BoolValue {
    bool CRegistryInfo::*field;
    bool def;
};
struct UserValue {
    const char* name;
    std::variant<IntValue, BoolValue> value;
    // False makes the value read-only for the program: Load takes it from the store, but Save
    // neither writes nor removes it.
    bool saved;
};

// The full int range, for a number that is not clamped; the serial speed uses it because its valid
// values are a list and not a span.
constexpr int kNoMin = INT32_MIN;
constexpr int kNoMax = INT32_MAX;

IntValue num(int CRegistryInfo::*f, int def, int lo = kNoMin, int hi = kNoMax) {
    return {f, def, lo, hi};
}
BoolValue flag(bool CRegistryInfo::*f, bool def) {
    return {f, def};
}

// In the order the values are read and written; ranges are those the options sheet and the software
// download settings accept.
const std::array<UserValue, 32>& userValues() {
    using R = CRegistryInfo;
    // The first item of a row is the name in the store, so renaming it loses what users have
    // saved. Names and fields may seem opposed: 1 under "Time column" sets m_bHideTimeColumn. The
    // array size must grow with the rows, since a row left empty would have a null name and a null
    // field pointer.
    static const std::array<UserValue, 32> table = {{
        {"Serial port", num(&R::m_nSerialPort, 1, 1, 255), true},
        {"Serial port speed", num(&R::m_nSerialSpeed, 0), true},
        {"LED flash", flag(&R::m_bConnectionNotification, false), true},
        {"Verification on send", flag(&R::m_bVerifyOnSend, false), true},
        {"Verification on read", flag(&R::m_bVerifyOnRead, false), true},
        {"Verification on exit", flag(&R::m_bVerifyOnExit, true), true},
        {"Verification on close connection", flag(&R::m_bVerifyOnClose, true), true},
        {"Alarm logging enabled", flag(&R::m_bAlarmLogging, false), true},
        {"Measurement logging enabled", flag(&R::m_bMeasurementLogging, false), true},
        {"LED's in EqView", num(&R::m_nEqViewRefresh, 30, 10, 3600), true},
        {"Measurements", num(&R::m_nMeasurementsRefresh, 60, 10, 3600), true},
        {"Loops", num(&R::m_nLoopsRefresh, 60, 10, 3600), true},
        {"Forced controls", num(&R::m_nForcedControlsRefresh, 60, 10, 3600), true},
        {"Alarms state", flag(&R::m_bShowHopAndStatus, true), true},
        {"Severity column", flag(&R::m_bHideSeverityColumn, false), true},
        {"Class column", flag(&R::m_bHideClassColumn, false), true},
        {"Time column", flag(&R::m_bHideTimeColumn, false), true},
        {"Script tool toolbar", flag(&R::m_bScriptHideToolbar, false), true},
        {"Script tool command bar", flag(&R::m_bScriptHideCommandBar, false), true},
        {"Script tool status bar", flag(&R::m_bScriptHideStatusBar, false), true},
        {"Script tool log lines", num(&R::m_nScriptLogLines, 2000, 100, 10000), true},
        {"Monitoring on", flag(&R::m_bMonitoringOn, false), true},
        {"Alarms refresh rate", num(&R::m_nAlarmsRefreshRate, 60, 10, 3600), true},
        {"Time frame for monitoring", num(&R::m_nMonitoringTimeFrame, 60, 1, 168), true},
        {"Channel number", num(&R::m_nChannelNumber, 9, 0, 9), true},
        {"Fenk SWDL", flag(&R::m_bFenkSwdl, true), false},
        {"SWDL packet size", num(&R::m_nSwdlPacketSize, 950, 32, 950), true},
        {"SWDL continue", flag(&R::m_bSwdlContinue, true), true},
        {"FEM", flag(&R::m_bFem, true), true},
        {"Version checking", flag(&R::m_bVersionChecking, true), true},
        {"Version checking major", flag(&R::m_bVersionCheckingMajor, false), true},
        {"FEM full support", flag(&R::m_bFemFullSupport, false), false},
    }};
    return table;
}

// The speeds a serial link runs at (those the speed scan tries); anything else falls back to scanning.
bool isOfferedSpeed(int speed) {
    // 0 belongs in the list as the marker for scanning; the rest are exact matches, so 9601 is
    // refused.
    static constexpr int kSpeeds[] = {0, 110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return std::find(std::begin(kSpeeds), std::end(kSpeeds), speed) != std::end(kSpeeds);
}

}  // namespace

// These zeros are placeholders until Load runs. Saving them would store them as user choices: port
// 0 differs from the default 1 and would be written.
CRegistryInfo::CRegistryInfo()
    : m_nSerialPort(0),
      m_nSerialSpeed(0),
      m_bConnectionNotification(false),
      m_bMonitoringOn(false),
      m_nAlarmsRefreshRate(0),
      m_nEqViewRefresh(0),
      m_nMeasurementsRefresh(0),
      m_nLoopsRefresh(0),
      m_nForcedControlsRefresh(0),
      m_nMonitoringTimeFrame(0),
      m_bHideClassColumn(false),
      m_bHideTimeColumn(false),
      m_bHideSeverityColumn(false),
      m_bShowHopAndStatus(false),
      m_bScriptHideToolbar(false),
      m_bScriptHideCommandBar(false),
      m_bScriptHideStatusBar(false),
      m_nScriptLogLines(0),
      m_bVerifyOnSend(false),
      m_bVerifyOnRead(false),
      m_bVerifyOnExit(false),
      m_bVerifyOnClose(false),
      m_bAlarmLogging(false),
      m_bMeasurementLogging(false),
      m_strUserKey(base::kSettingsKey),
      m_strMachineKey(tesk::kMachineSettingsKey),
      m_nChannelNumber(0),
      m_bFenkSwdl(false),
      m_nSwdlPacketSize(0),
      m_bSwdlContinue(false),
      m_bDebug(false),
      m_bOvraLog(false),
      m_bFemFullSupport(false),
      m_bFem(false),
      m_bVersionChecking(false),
      m_bVersionCheckingMajor(false),
      m_nServiceCode(0) {}

base::Result CRegistryInfo::Load(base::SettingsStore& store) {
    for (const UserValue& v : userValues()) {
        const auto stored = store.readDword(Scope::CurrentUser, m_strUserKey, v.name);
        if (const auto* n = std::get_if<IntValue>(&v.value)) {
            int value = stored ? static_cast<int>(*stored) : n->def;
            // Clamping covers stored values and defaults alike. For "Loops", 5 becomes 10 and 9000
            // becomes 3600; a stored 0xFFFFFFFF turns into -1 and so also becomes 10.
            value = std::clamp(value, n->lo, n->hi);
            this->*(n->field) = value;
        } else {
            const auto& b = std::get<BoolValue>(v.value);
            this->*(b.field) = stored ? *stored != 0 : b.def;
        }
    }
    // The table sets no range for the speed, so it is checked here, after the loop has filled it:
    // 14400 becomes 0.
    if (!isOfferedSpeed(m_nSerialSpeed)) m_nSerialSpeed = 0;

    // A machine key with none of the switches counts as new: give it the switches, off.
    const Scope m = Scope::Machine;
    // All three must be missing. If even one exists, nothing is written, so a set that is only
    // partly there is not overwritten.
    const bool fresh = !store.readDword(m, m_strMachineKey, "Debug") &&
                       !store.readString(m, m_strMachineKey, "Debug file") &&
                       !store.readDword(m, m_strMachineKey, "Ovra Log");
    if (fresh) {
        store.writeDword(m, m_strMachineKey, "Debug", 0);
        store.writeString(m, m_strMachineKey, "Debug file", "");
        store.writeDword(m, m_strMachineKey, "Ovra Log", 0);
    }
    // Read ahead of the switches, since both are compared with it below.
    m_nServiceCode = store.getDword(m, m_strMachineKey, "Service code", tesk::kDefaultServiceCode);
    // A service code of 0 would make every unset switch count as on.
    if (m_nServiceCode == 0) m_nServiceCode = tesk::kDefaultServiceCode;
    const auto debug = store.readDword(m, m_strMachineKey, "Debug");
    // The switch is on only if its number equals the service code. A missing value is off, and so
    // is a plain 1 unless the code itself is 1.
    m_bDebug = debug && *debug == m_nServiceCode;
    m_strDebugFile = store.getString(m, m_strMachineKey, "Debug file", "");
    // Cuts a longer path at the end, so 300 characters keep their first 260.
    if (m_strDebugFile.size() > tesk::kMaxDebugFilePath) m_strDebugFile.resize(tesk::kMaxDebugFilePath);
    const auto log = store.readDword(m, m_strMachineKey, "Ovra Log");
    m_bOvraLog = log && *log == m_nServiceCode;
    return base::kOk;
}

// Goes through the user values only, so changes to m_bDebug, m_strDebugFile, m_bOvraLog or
// m_nServiceCode last no longer than the record.
base::Result CRegistryInfo::Save(base::SettingsStore& store) {
    for (const UserValue& v : userValues()) {
        if (!v.saved) continue;
        bool isDefault;
        std::uint32_t word;
        if (const auto* n = std::get_if<IntValue>(&v.value)) {
            // The comparison is with the table default, not with what was loaded. Port 1 therefore
            // removes the stored value and port 3 writes 3; a default changed later reaches every
            // user who had kept the old one.
            isDefault = this->*(n->field) == n->def;
            word = static_cast<std::uint32_t>(this->*(n->field));
        } else {
            const auto& b = std::get<BoolValue>(v.value);
            isDefault = this->*(b.field) == b.def;
            word = this->*(b.field) ? 1 : 0;
        }
        if (isDefault)
            store.remove(Scope::CurrentUser, m_strUserKey, v.name);
        else
            store.writeDword(Scope::CurrentUser, m_strUserKey, v.name, word);
    }
    return base::kOk;
}
