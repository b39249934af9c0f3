// The program's settings record: user options and two machine-wide switches, loaded once and saved at exit.
#pragma once
#include <cstdint>
#include <string>

#include "base/Result.h"
#include "base/SettingsStore.h"

class CRegistryInfo {
public:
    CRegistryInfo();
    virtual ~CRegistryInfo() = default;

    // Missing or unreadable values take their defaults; numbers outside what the options sheet allows are
    // brought back into its range, so a stray value can't make a poller spin.
    base::Result Load(base::SettingsStore& store = base::settings());
    // Writes only the user values that differ from their defaults; the others are removed.
    base::Result Save(base::SettingsStore& store = base::settings());

    // Communication
    int m_nSerialPort;
    int m_nSerialSpeed;  // bit/s, 0 = scan at connect
    bool m_bConnectionNotification;
    bool m_bMonitoringOn;

    // Refresh periods, seconds (the monitoring time frame in hours)
    int m_nAlarmsRefreshRate;
    int m_nEqViewRefresh;
    int m_nMeasurementsRefresh;
    int m_nLoopsRefresh;
    int m_nForcedControlsRefresh;
    int m_nMonitoringTimeFrame;

    // Views
    bool m_bHideClassColumn;
    bool m_bHideTimeColumn;
    bool m_bHideSeverityColumn;
    bool m_bShowHopAndStatus;
    bool m_bScriptHideToolbar;
    bool m_bScriptHideCommandBar;
    bool m_bScriptHideStatusBar;
    int m_nScriptLogLines;

    // Verification prompts and logging
    bool m_bVerifyOnSend;
    bool m_bVerifyOnRead;
    bool m_bVerifyOnExit;
    bool m_bVerifyOnClose;
    bool m_bAlarmLogging;
    bool m_bMeasurementLogging;

    std::string m_strUserKey;
    std::string m_strMachineKey;

    // Node link and software download
    int m_nChannelNumber;
    bool m_bFenkSwdl;
    int m_nSwdlPacketSize;
    bool m_bSwdlContinue;

    // Machine-wide switches
    bool m_bDebug;
    std::string m_strDebugFile;
    bool m_bOvraLog;

    bool m_bFemFullSupport;
    bool m_bFem;
    bool m_bVersionChecking;
    bool m_bVersionCheckingMajor;

    // The code that unlocks the machine-wide switches; an administrator may change it.
    std::uint32_t m_nServiceCode;
};

namespace tesk {
inline const char* kMachineSettingsKey = "SOFTWARE\\Dravo Quandel Networks\\Vantor Manager\\Settings";
constexpr std::uint32_t kDefaultServiceCode = 372816;
constexpr std::size_t kMaxDebugFilePath = 260;
}  // namespace tesk
