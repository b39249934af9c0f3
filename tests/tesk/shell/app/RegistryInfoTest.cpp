/*
 * Pins how the settings record is read from and written back to a store, with a fresh in-memory
 * store in each test. Load takes defaults for missing values and brings numbers into range, and
 * Save writes the user values that differ from their defaults and removes those that are back at
 * them. The machine values follow other rules: two switches count as on when they hold the service
 * code, and changes made to them in the record do not reach the store. Two parameterised suites
 * cover the ranges and the switches case by case.
 */
#include <gtest/gtest.h>

#include "shell/app/RegistryInfo.h"
#include "tesk/TestNames.h"

namespace {

using base::Scope;
// Each key belongs to one scope, kUser to CurrentUser and kMachine to Machine, and the store calls
// below pass them in these pairs.
const std::string kUser = base::kSettingsKey;
const std::string kMachine = tesk::kMachineSettingsKey;

TEST(RegistryInfo, FreshProfileTakesDefaultsAndSavesNothing) {
    base::MemorySettingsStore store;
    CRegistryInfo r;
    // An empty store is no error: Load returns 0 and fills the record with the defaults checked
    // below.
    ASSERT_EQ(r.Load(store), 0);
    EXPECT_EQ(r.m_nSerialPort, 1);
    EXPECT_EQ(r.m_nSerialSpeed, 0);
    EXPECT_FALSE(r.m_bConnectionNotification);
    EXPECT_TRUE(r.m_bVerifyOnExit);
    EXPECT_TRUE(r.m_bVerifyOnClose);
    EXPECT_EQ(r.m_nEqViewRefresh, 30);
    EXPECT_EQ(r.m_nMeasurementsRefresh, 60);
    EXPECT_EQ(r.m_nScriptLogLines, 2000);
    EXPECT_EQ(r.m_nMonitoringTimeFrame, 60);
    EXPECT_EQ(r.m_nChannelNumber, 9);
    EXPECT_EQ(r.m_nSwdlPacketSize, 950);
    EXPECT_TRUE(r.m_bFenkSwdl);
    EXPECT_TRUE(r.m_bFem);
    EXPECT_FALSE(r.m_bFemFullSupport);
    EXPECT_TRUE(r.m_bShowHopAndStatus);
    // Logging to a file is the user's choice: the windows do not ask for a file at every opening.
    EXPECT_FALSE(r.m_bAlarmLogging);
    EXPECT_FALSE(r.m_bMeasurementLogging);
    EXPECT_FALSE(r.m_bOvraLog);
    EXPECT_FALSE(r.m_bDebug);
    EXPECT_EQ(r.m_strDebugFile, "");
    ASSERT_EQ(r.Save(store), 0);
    EXPECT_FALSE(store.readDword(Scope::CurrentUser, kUser, "Serial port"));
    EXPECT_FALSE(store.readDword(Scope::CurrentUser, kUser, "LED's in EqView"));
    // A fresh machine key gets its three switches, off.
    EXPECT_EQ(store.readDword(Scope::Machine, kMachine, "Debug"), 0u);
    EXPECT_EQ(store.readDword(Scope::Machine, kMachine, "Ovra Log"), 0u);
    EXPECT_EQ(store.readString(Scope::Machine, kMachine, "Debug file"), "");
}

TEST(RegistryInfo, RoundTripWritesOnlyChangedValues) {
    base::MemorySettingsStore store;
    CRegistryInfo r;
    r.Load(store);
    // This and the next three fields leave their defaults: 30 becomes 45, on becomes off, off
    // becomes on and 0 becomes 19200. That difference is what makes Save write them.
    r.m_nEqViewRefresh = 45;
    r.m_bVerifyOnExit = false;
    r.m_bConnectionNotification = true;
    r.m_nSerialSpeed = 19200;
    r.m_bFemFullSupport = true;  // an administrator's value, never written
    // The default is on, so this field has changed too. Its absence from the store after Save
    // shows that it is skipped altogether, not left out for being at its default.
    r.m_bFenkSwdl = false;
    r.Save(store);
    EXPECT_EQ(store.readDword(Scope::CurrentUser, kUser, "LED's in EqView"), 45u);
    EXPECT_EQ(store.readDword(Scope::CurrentUser, kUser, "Verification on exit"), 0u);
    EXPECT_EQ(store.readDword(Scope::CurrentUser, kUser, "LED flash"), 1u);
    EXPECT_EQ(store.readDword(Scope::CurrentUser, kUser, "Serial port speed"), 19200u);
    EXPECT_FALSE(store.readDword(Scope::CurrentUser, kUser, "FEM full support"));
    EXPECT_FALSE(store.readDword(Scope::CurrentUser, kUser, "Fenk SWDL"));

    // A second object starts without the changes made above, so what it shows can only have come
    // through the store.
    CRegistryInfo back;
    back.Load(store);
    EXPECT_EQ(back.m_nEqViewRefresh, 45);
    EXPECT_FALSE(back.m_bVerifyOnExit);
    EXPECT_TRUE(back.m_bConnectionNotification);
    EXPECT_EQ(back.m_nSerialSpeed, 19200);

    // Back to the default: the value is removed at the next save.
    back.m_nEqViewRefresh = 30;
    back.Save(store);
    EXPECT_FALSE(store.readDword(Scope::CurrentUser, kUser, "LED's in EqView"));
}

TEST(RegistryInfo, AdministratorValuesAreReadAndAnyNonZeroIsTrue) {
    base::MemorySettingsStore store;
    // Save leaves this value and the next one out, so a store holds them only when something else
    // wrote them, as this test does. 7 and 2 both load as true.
    store.writeDword(Scope::CurrentUser, kUser, "FEM full support", 7);
    store.writeDword(Scope::CurrentUser, kUser, "Fenk SWDL", 0);
    store.writeDword(Scope::CurrentUser, kUser, "Monitoring on", 2);
    CRegistryInfo r;
    r.Load(store);
    EXPECT_TRUE(r.m_bFemFullSupport);
    EXPECT_FALSE(r.m_bFenkSwdl);
    EXPECT_TRUE(r.m_bMonitoringOn);
}

// One stored number and what Load must make of it. The member pointer picks the field to compare,
// so one test body serves all the settings; name and field must refer to the same setting in each
// case.
struct ClampCase {
    const char* name;
    std::uint32_t stored;
    int CRegistryInfo::*field;
    int expected;
};

// GoogleTest finds this overload through argument-dependent lookup and uses it to show the
// parameter in its messages, in place of the raw bytes of the struct.
void PrintTo(const ClampCase& c, std::ostream* os) {
    *os << '"' << c.name << "\" = " << c.stored << " gives " << c.expected;
}

class RegistryInfoClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(RegistryInfoClamp, NumbersComeBackIntoTheSheetsRange) {
    const ClampCase& c = GetParam();
    base::MemorySettingsStore store;
    store.writeDword(Scope::CurrentUser, kUser, c.name, c.stored);
    CRegistryInfo r;
    r.Load(store);
    EXPECT_EQ(r.*(c.field), c.expected) << c.name << " " << c.stored;
}

// Numbers past a limit go to the nearer one: for "LED's in EqView" 0 gives 10 and 99999 gives
// 3600. 0xFFFFFFFF is -1 as a 32-bit int and so ends at 10, not at 3600. The serial speed is not
// clamped like this: 12345 gives the default 0, while 110, 300 and 115200 pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryInfoClamp,
    ::testing::Values(ClampCase{"LED's in EqView", 0, &CRegistryInfo::m_nEqViewRefresh, 10},
                      ClampCase{"LED's in EqView", 99999, &CRegistryInfo::m_nEqViewRefresh, 3600},
                      ClampCase{"LED's in EqView", 0xFFFFFFFFu, &CRegistryInfo::m_nEqViewRefresh, 10},
                      ClampCase{"LED's in EqView", 25, &CRegistryInfo::m_nEqViewRefresh, 25},
                      ClampCase{"Alarms refresh rate", 1, &CRegistryInfo::m_nAlarmsRefreshRate, 10},
                      ClampCase{"Measurements", 5000, &CRegistryInfo::m_nMeasurementsRefresh, 3600},
                      ClampCase{"Loops", 3, &CRegistryInfo::m_nLoopsRefresh, 10},
                      ClampCase{"Forced controls", 0, &CRegistryInfo::m_nForcedControlsRefresh, 10},
                      ClampCase{"Time frame for monitoring", 0, &CRegistryInfo::m_nMonitoringTimeFrame, 1},
                      ClampCase{"Time frame for monitoring", 500, &CRegistryInfo::m_nMonitoringTimeFrame,
                                168},
                      ClampCase{"Script tool log lines", 5, &CRegistryInfo::m_nScriptLogLines, 100},
                      ClampCase{"Script tool log lines", 20000, &CRegistryInfo::m_nScriptLogLines, 10000},
                      ClampCase{"Serial port", 0, &CRegistryInfo::m_nSerialPort, 1},
                      ClampCase{"Serial port", 256, &CRegistryInfo::m_nSerialPort, 255},
                      ClampCase{"Serial port speed", 12345, &CRegistryInfo::m_nSerialSpeed, 0},
                      ClampCase{"Serial port speed", 115200, &CRegistryInfo::m_nSerialSpeed, 115200},
                      ClampCase{"Serial port speed", 300, &CRegistryInfo::m_nSerialSpeed, 300},
                      ClampCase{"Serial port speed", 110, &CRegistryInfo::m_nSerialSpeed, 110},
                      ClampCase{"Channel number", 4, &CRegistryInfo::m_nChannelNumber, 4},
                      ClampCase{"Channel number", 12, &CRegistryInfo::m_nChannelNumber, 9},
                      ClampCase{"SWDL packet size", 0, &CRegistryInfo::m_nSwdlPacketSize, 32},
                      ClampCase{"SWDL packet size", 4000, &CRegistryInfo::m_nSwdlPacketSize, 950},
                      ClampCase{"SWDL packet size", 512, &CRegistryInfo::m_nSwdlPacketSize, 512}),
    [](const ::testing::TestParamInfo<ClampCase>& i) {
        // Several cases share a setting, so the stored number is added: GoogleTest needs unique
        // names within a suite.
        return tesktest::caseName(i.param.name) + std::to_string(i.param.stored);
    });

// Numbers stored under the machine key and the state each switch must load with. A switch is on
// when its number equals the service code in force, so a plain 1 leaves it off.
struct SwitchCase {
    std::uint32_t storedCode;  // 0 = no "Service code" value
    std::uint32_t debug;
    std::uint32_t ovraLog;
    bool debugOn;
    bool logOn;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << "service code " << c.storedCode << ", Debug " << c.debug << ", Ovra Log " << c.ovraLog;
}

class RegistryInfoSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(RegistryInfoSwitches, OnOnlyWithTheServiceCode) {
    const SwitchCase& c = GetParam();
    base::MemorySettingsStore store;
    if (c.storedCode) store.writeDword(Scope::Machine, kMachine, "Service code", c.storedCode);
    store.writeDword(Scope::Machine, kMachine, "Debug", c.debug);
    store.writeDword(Scope::Machine, kMachine, "Ovra Log", c.ovraLog);
    store.writeString(Scope::Machine, kMachine, "Debug file", "/tmp/x.log");
    CRegistryInfo r;
    r.Load(store);
    EXPECT_EQ(r.m_bDebug, c.debugOn);
    EXPECT_EQ(r.m_bOvraLog, c.logOn);
    EXPECT_EQ(r.m_strDebugFile, "/tmp/x.log");
    // An existing key is left alone.
    EXPECT_EQ(store.readDword(Scope::Machine, kMachine, "Debug"), c.debug);
}

// In the fourth case a stored code of 111111 replaces the default one: Debug still holds the
// number that worked in the first case and is now off, while Ovra Log is on. The third and fifth
// cases show that each switch is judged by itself.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryInfoSwitches,
                         ::testing::Values(SwitchCase{0, 372816, 372816, true, true},
                                           SwitchCase{0, 1, 1, false, false},
                                           SwitchCase{0, 0, 372816, false, true},
                                           SwitchCase{111111, 372816, 111111, false, true},
                                           SwitchCase{111111, 111111, 0, true, false}),
                         [](const ::testing::TestParamInfo<SwitchCase>& i) {
                             // No single number tells the cases apart, since code 0 occurs three
                             // times and Debug 372816 twice, so the name is made of all three.
                             return "Code" + std::to_string(i.param.storedCode) + "Debug" +
                                    std::to_string(i.param.debug) + "Log" + std::to_string(i.param.ovraLog);
                         });

TEST(RegistryInfo, LongDebugFilePathIsCut) {
    base::MemorySettingsStore store;
    store.writeDword(Scope::Machine, kMachine, "Debug", 0);
    // The loaded size must equal the limit exactly, which shows that a path that is too long is
    // shortened and not dropped.
    store.writeString(Scope::Machine, kMachine, "Debug file", std::string(400, 'a'));
    CRegistryInfo r;
    r.Load(store);
    EXPECT_EQ(r.m_strDebugFile.size(), tesk::kMaxDebugFilePath);
}

TEST(RegistryInfo, SaveNeverWritesMachineValues) {
    base::MemorySettingsStore store;
    CRegistryInfo r;
    r.Load(store);
    // Both switches are turned on in the record alone. The zeros must still be in the store after
    // Save, so such a change does not outlive the object.
    r.m_bOvraLog = true;
    r.m_bDebug = true;
    r.Save(store);
    EXPECT_EQ(store.readDword(Scope::Machine, kMachine, "Ovra Log"), 0u);
    EXPECT_EQ(store.readDword(Scope::Machine, kMachine, "Debug"), 0u);
}

}  // namespace
