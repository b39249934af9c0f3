/*
 * Checks the analysis that judges a unit's interface from lock state, use, voltages and signal
 * quality, and reports its finding through its name, status and result text. A fake node maps
 * whole command strings to canned answers; the fixture starts with a healthy set, and a test
 * changes the answers it needs before executing a new analysis object. CVantorTvPreAnalysis is
 * tested with voltages in binary frames, CVamoTvPreAnalysis with a bus voltage sent as text. The
 * last test also follows monitoring access that could not be switched off through to a repeated
 * clean-up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "HardwareModel.h"
#include "MedrinFakes.h"
#include "NodeStrategies.h"
#include "TvPreAnalysis.h"
#include "support/core/ScopedFakeClock.h"

using namespace medrin;
using namespace medrintest;

namespace {

// Builds a voltage reply in millivolts: a four-byte head whose last two bytes give the payload
// length, twelve payload bytes and an end byte. The value fills the last four payload bytes,
// highest byte first, so 48000 (hex BB80) is stored as 00 00 BB 80.
std::string voltFrame(unsigned mv) {
    std::string payload(12, '\0');
    for (int i = 0; i < 4; ++i) payload[8 + i] = static_cast<char>(mv >> (8 * (3 - i)));
    // The explicit length 4 is needed because the literal contains a zero byte, where the string
    // would otherwise end. The literal is split after the first byte so that the digit 1 is not
    // read as part of the hex escape.
    return std::string("\x02" "1\x00\x0c", 4) + payload + '\x03';
}

// Builds a status reply with a four-byte payload. The first byte is the lock state and the third
// the lock indication; the other two are the same in every frame.
std::string statusFrame(int lockState, int lockIndication) {
    return std::string("\x02" "1\x00\x04", 4) + static_cast<char>(lockState) + '\x01' +
           static_cast<char>(lockIndication) + '\x00' + '\x03';
}

struct PreAnalysis : ::testing::Test {
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    CHardwareModel model;
    void add(int fe, const char* type, const char* slot, bool present = true) {
        auto u = std::make_unique<CFe>(fe, type, slot);
        u->SetPresent(present);
        model.AddFe(std::move(u));
    }
    void SetUp() override {
        model.SetWaypoint("wp");
        model.SetProtectionMode(1, 0, 0);
        add(1, "ORVU 19", "IUA");
        add(2, "TV", "SLOT3A");
        add(3, "PolviVantor", "OU1A");
        add(5, "PolviVantor", "OU3A");
        // This is the healthy baseline. Each OU number n has four entries of its own: lock status
        // k:7,200,1,n, in use m:6,5,n,6,0, bus voltage k:7,n,401 and m:9,200,1,n,6. The supply
        // voltage k:7,11,400 and the signal quality m:7,200,200,24,0 are shared, so changing one
        // of those affects every unit analysed afterwards.
        fake.node.answers = {{"k:7,200,1,1", statusFrame(1, 1)}, {"k:7,200,1,3", statusFrame(1, 1)},
                             {"m:6,5,1,6,0", "Yes"},             {"m:6,5,3,6,0", "Yes"},
                             {"k:7,11,400", voltFrame(48000)},   {"k:7,1,401", voltFrame(52000)},
                             {"k:7,3,401", voltFrame(52000)},    {"m:9,200,1,1,6", "OK 3"},
                             {"m:9,200,1,3,6", "OK 3"},          {"m:7,200,200,24,0", "26"},
                             {"m:11,50,200,847260", "OK"},       {"m:11,50,200,372816", "OK"},
                             {"m:11,50,200,205738", "OK"},       {"k:6,5,1,200,2,0", "1"}};
    }
    std::string body(CTestCase& t) { return t.GetResult(); }
    // OU2A: a unit whose analysis reads its signal quality under monitoring access.
    void addLockedZentriOu() {
        // OU2A is not in the baseline, so its four entries for n = 2 are added here. The signal
        // quality and monitoring commands are already answered by SetUp.
        add(6, "ZentriVantor", "OU2A");
        fake.node.answers["m:6,5,2,6,0"] = "Yes";
        fake.node.answers["k:7,200,1,2"] = statusFrame(1, 1);
        fake.node.answers["k:7,2,401"] = voltFrame(53000);
        fake.node.answers["m:9,200,1,2,6"] = "OK";
    }
};

// A pass leaves just the unit's name with no finding after it, and an empty result. The time and
// progress totals are known before Execute is called.
TEST_F(PreAnalysis, TheHealthyBusPassesAsIuaTv1WithNoBody) {
    CVantorTvPreAnalysis a(&model, "OU1A");
    EXPECT_EQ(a.GetTestingTime(), 9);
    EXPECT_EQ(a.GetProgressTotal(), 9);
    a.Execute(nullptr);
    EXPECT_EQ(a.GetStatus(), kStatusPassed);
    EXPECT_EQ(a.GetName(), "IUA:Tarvex 1");
    EXPECT_EQ(a.GetResult(), "");
}

// The bus limit is inclusive: 51900 mV is reported as 51.9V and fails, while exactly 52000 mV
// passes. The supply limit depends on the unit: 48.0V is too low for OU3A, but OU1A passes even
// with 45.0V. The fourth case gives OU3A a supply of 52000 mV, which meets its limit, so that the
// bus finding is the one reported.
TEST_F(PreAnalysis, SupplyAndBusVoltagesAgainstTheirLimits) {
    struct Case {
        const char* ou;
        unsigned supply, bus;
        const char* name;  // empty: passes
        const char* text;
    };
    const Case cases[] = {
        {"OU3A", 48000, 52000, "IUA:Tarvex 3: Low external power supply voltage.",
         "Voltage 48.0V is below recommended low limit 52.0V."},
        {"OU1A", 45000, 52000, "", ""},
        {"OU1A", 48000, 51900, "IUA:Tarvex 1: Low Tarvex power supply voltage.",
         "Voltage 51.9V is below specified low limit 52.0V."},
        {"OU3A", 52000, 51900, "IUA:Tarvex 3: Low Tarvex power supply voltage.", "51.9V"},
        {"OU1A", 48000, 52000, "", ""},
    };
    for (const Case& c : cases) {
        // The answers persist from one case to the next, so all three voltages are written each
        // time. Both bus entries get the same value, whichever OU the case analyses.
        fake.node.answers["k:7,11,400"] = voltFrame(c.supply);
        fake.node.answers["k:7,1,401"] = voltFrame(c.bus);
        fake.node.answers["k:7,3,401"] = voltFrame(c.bus);
        CVantorTvPreAnalysis a(&model, c.ou);
        a.Execute(nullptr);
        if (!*c.name) {
            EXPECT_EQ(a.GetStatus(), kStatusPassed) << c.ou << c.supply << "/" << c.bus << a.GetResult();
            continue;
        }
        EXPECT_EQ(a.GetStatus(), kStatusFailed);
        EXPECT_EQ(a.GetName(), c.name);
        EXPECT_NE(a.GetResult().find(c.text), std::string::npos) << a.GetResult();
    }
}

TEST_F(PreAnalysis, AWrongReplyLengthIsAnAnalysisError) {
    // The frame is consistent in itself, with a length of 2 and two payload bytes, but a voltage
    // reply carries twelve. The literal is split before ab because both letters are hex digits and
    // would be drawn into the escape; 7 counts four head bytes, two payload bytes and the end
    // byte.
    fake.node.answers["k:7,11,400"] = std::string("\x02" "1\x00\x02" "ab\x03", 7);
    CVantorTvPreAnalysis a(&model, "OU1A");
    a.Execute(nullptr);
    EXPECT_EQ(a.GetName(), "Error occurred when analysing IUA:Tarvex 1.");
    EXPECT_NE(a.GetResult().find("Wrong data lenght received."), std::string::npos);
}

// The comparison is case-sensitive: a lower-case yes counts as not in use.
TEST_F(PreAnalysis, InUseMustBeExactlyYes) {
    fake.node.answers["m:6,5,1,6,0"] = "yes";
    CVantorTvPreAnalysis a(&model, "OU1A");
    a.Execute(nullptr);
    EXPECT_EQ(a.GetName(), "IUA:Tarvex 1: Interface is not in use.");
    EXPECT_NE(a.GetResult().find("Activate IUA:Tarvex 1 interface."), std::string::npos);
}

// Above 26 is a finding; 10000000 and above is the unit's "no measurement yet", no finding.
TEST_F(PreAnalysis, SignalQualityOfAZentriVantorAbove26Fails) {
    model.FindFe(3)->SetPresent(true);
    addLockedZentriOu();
    const struct {
        const char* value;
        const char* name;  // null: passes
        const char* said;
    } rows[] = {{"26", nullptr, ""},
                {"27", "IUA:Tarvex 2: IU - OU traffic out of tolerance.", "signal quality measurement indicates"},
                {"10000000", "Error occurred when analysing IUA:Tarvex 2.", "gave no signal quality measurement"}};
    // The value 26 still passes and 27 is a traffic finding. The value 10000000 does not pass
    // either, but it ends as an analysis error that says no measurement was given, not as a
    // traffic finding.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        fake.node.answers["m:7,200,200,24,0"] = r.value;
        CVantorTvPreAnalysis a(&model, "OU2A");
        a.Execute(nullptr);
        EXPECT_EQ(a.GetStatus() == kStatusPassed, r.name == nullptr);
        if (r.name) {
            EXPECT_EQ(a.GetName(), r.name);
        }
        // For the passing row the expected text is empty, which is found in any string, so this
        // check only bites on the other two rows.
        EXPECT_NE(a.GetResult().find(r.said), std::string::npos) << a.GetResult();
    }
}

TEST_F(PreAnalysis, MonitoringIsSwitchedOffAfterAFailedReading) {
    addLockedZentriOu();
    fake.node.failing = {"m:7,200,200,24,0"};
    CVantorTvPreAnalysis a(&model, "OU2A");
    // Clearing after construction leaves only the commands that Execute sends.
    fake.node.sent.clear();
    a.Execute(nullptr);
    EXPECT_EQ(a.GetName(), "Error occurred when analysing IUA:Tarvex 2.");
    const auto& s = fake.node.sent;
    const auto read = std::find(s.begin(), s.end(), "m:7,200,200,24,0");
    ASSERT_NE(read, s.end());
    // The search starts at the failed reading, so a switch-off sent earlier would not satisfy it.
    EXPECT_NE(std::find(read, s.end(), "m:11,50,200,205738"), s.end());
}

// With the OU module absent, the two verdicts differ only in the lock state byte: 1 means a
// connection break and 0 a cable that is not connected. The indication stays 1 in both.
TEST_F(PreAnalysis, AnAbsentOuIsJudgedByItsLockState) {
    model.FindFe(3)->SetPresent(false);
    fake.node.answers["k:7,200,1,1"] = statusFrame(1, 1);
    CVantorTvPreAnalysis brk(&model, "OU1A");
    brk.Execute(nullptr);
    EXPECT_EQ(brk.GetName(), "IUA:Tarvex 1: Connection break.");
    fake.node.answers["k:7,200,1,1"] = statusFrame(0, 1);
    CVantorTvPreAnalysis reflected(&model, "OU1A");
    reflected.Execute(nullptr);
    EXPECT_EQ(reflected.GetName(), "IUA:Tarvex 1: Cable not connected.");
}

TEST_F(PreAnalysis, ASecondFamilyModuleBelowVersionDIsSkipped) {
    // Version C9 sorts below D, so the analysis ends before it sends a single command. The skip
    // counts as passed but leaves the name empty, which tells it apart from a healthy pass that
    // carries the unit's name.
    model.FindFe(1)->SetSoftwareId("", "", "", kVamoSoftwareCode, "C9");
    CVamoTvPreAnalysis a(&model, "OU1A");
    fake.node.sent.clear();
    a.Execute(nullptr);
    EXPECT_EQ(a.GetStatus(), kStatusPassed);
    EXPECT_EQ(a.GetName(), "");
    EXPECT_TRUE(fake.node.sent.empty());
}

}  // namespace

namespace {

// A module at version D or later is analysed with its own commands; its bus voltage is a text read.
TEST(VamoPreAnalysis, AModuleAtVersionDIsAnalysedWithItsOwnCommands) {
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    fake.node.answers = {{"k:6,5,72,200,2,99", "1"},
                         {"k:7,200,7,2", statusFrame(1, 1)},
                         {"m:6,5,2,6,0", "Yes"},
                         {"k:9,2,200,1,9", "V: 51900"},
                         {"m:9,2,200,1,6", "OK"}};
    CVamoHardwareModel m;
    m.SetWaypoint("wp");
    auto vamo = std::make_unique<CFe>(5, "Hurn VAMO", "SLOT1", "1");
    vamo->SetPresent(true);
    vamo->SetSoftwareId("", "", "", kVamoSoftwareCode, "D2");
    m.AddFe(std::move(vamo));
    // The OU's slot name contains the module's slot, and the reported name is formed from both
    // parts: SLOT1-VAMO:OU2 appears as SLOT1:Tarvex 2.
    auto ou = std::make_unique<CFe>(6, "PolviVantor", "SLOT1-VAMO:OU2", "12");
    ou->SetPresent(true);
    m.AddFe(std::move(ou));
    CVamoTvPreAnalysis a(&m, "SLOT1-VAMO:OU2");
    a.Execute(nullptr);
    EXPECT_EQ(a.GetName(), "SLOT1:Tarvex 2: Low Tarvex power supply voltage.");
    EXPECT_NE(a.GetResult().find("Voltage 51.9V"), std::string::npos) << a.GetResult();
    // No supply reading in this family.
    EXPECT_EQ(std::count(fake.node.sent.begin(), fake.node.sent.end(), "k:7,11,400"), 0);
    // The text answer is in millivolts as well: 51900 was reported as 51.9V above, and 53250 is
    // high enough to pass.
    fake.node.answers["k:9,2,200,1,9"] = "V: 53250";
    CVamoTvPreAnalysis ok(&m, "SLOT1-VAMO:OU2");
    ok.Execute(nullptr);
    EXPECT_EQ(ok.GetStatus(), kStatusPassed) << ok.GetResult();
    EXPECT_EQ(ok.GetName(), "SLOT1:Tarvex 2");
    // A bus voltage the node did not give is reported as not read, never "OK".
    fake.node.failing = {"k:9,2,200,1,9"};
    // The answer 53250 is still in the table, so an entry in the failing set takes precedence over
    // it. That is why the set has to be cleared before the next answer can take effect.
    CVamoTvPreAnalysis b(&m, "SLOT1-VAMO:OU2");
    b.Execute(nullptr);
    EXPECT_EQ(b.GetStatus(), kStatusFailed) << b.GetResult();
    EXPECT_EQ(b.GetName(), "Error occurred when analysing SLOT1:Tarvex 2.");
    EXPECT_NE(b.GetResult().find("Unable to read SLOT1:Tarvex 2 power voltage. no answer to k:9,2,200,1,9."),
              std::string::npos)
        << b.GetResult();
    EXPECT_EQ(b.GetResult().find("OK"), std::string::npos) << b.GetResult();
    // Nor is an answer without a number a voltage of 0.
    fake.node.failing.clear();
    // Here the node does answer, so the message names the command that gave no number instead of
    // saying that no answer came.
    fake.node.answers["k:9,2,200,1,9"] = "V: ---";
    CVamoTvPreAnalysis garbled(&m, "SLOT1-VAMO:OU2");
    garbled.Execute(nullptr);
    EXPECT_EQ(garbled.GetName(), "Error occurred when analysing SLOT1:Tarvex 2.");
    EXPECT_NE(garbled.GetResult().find("Command k:9,2,200,1,9 gave no number"), std::string::npos)
        << garbled.GetResult();
    // A module whose software was not read is not skipped as passed: the analysis says what it lacks.
    fake.node.failing.clear();
    // The reason stored on the module must reappear word for word in the result, after the
    // sentence that names the slot.
    m.FindFe(5)->SetIdUnreadReason("no answer to m:4,20,5");
    fake.node.sent.clear();
    CVamoTvPreAnalysis c(&m, "SLOT1-VAMO:OU2");
    c.Execute(nullptr);
    EXPECT_EQ(c.GetStatus(), kStatusFailed) << c.GetResult();
    EXPECT_EQ(c.GetName(), "Error occurred when analysing SLOT1:Tarvex 2.");
    EXPECT_NE(c.GetResult().find("Unable to read the software of SLOT1. no answer to m:4,20,5."), std::string::npos)
        << c.GetResult();
    EXPECT_EQ(c.GetResult().find("Skipped"), std::string::npos) << c.GetResult();
}

}  // namespace

namespace {

// A switch-off of monitoring access that fails ('#', '?' after an accepted switch-on, or no answer)
// leaves the access on: the analysis names it with the node's reason, and its clean-up once more
// switches it off. A unit that refused the switch-on with '?' too had no access, and nothing is named.
TEST_F(PreAnalysis, AFailedMonitoringSwitchOffIsNamedAndTriedAgain) {
    addLockedZentriOu();
    const std::string off = "m:11,50,200,205738";
    struct Row {
        const char* what;
        // A pointer to member selects which of the fake node's sets receives the switch-off
        // command, so one loop covers every kind of failure.
        std::set<std::string> FakeNode::*list;
        // When set, the switch-on is refused too. The same refusal of the switch-off then means
        // there was no access to end, whereas in the second row the access was granted and remains
        // on.
        bool onRefused;
        const char* reason;  // empty: nothing named
    };
    const Row rows[] = {
        {"refused", &FakeNode::failing, false, "(no answer to m:11,50,200,205738)"},
        {"refused as illegal", &FakeNode::illegal, false,
         "(Command m:11,50,200,205738 was refused by the network element)"},
        {"no answer", &FakeNode::silent, false, "got no answer"},
        {"no access", &FakeNode::illegal, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // All three sets outlive a row, so each is emptied first; otherwise an earlier row's
        // failure would still apply.
        fake.node.failing.clear();
        fake.node.illegal.clear();
        fake.node.silent.clear();
        (fake.node.*r.list).insert(off);
        if (r.onRefused) fake.node.illegal.insert("m:11,50,200,847260");
        CVantorTvPreAnalysis a(&model, "OU2A");
        a.Execute(nullptr);
        std::string left;
        for (const std::string& l : a.GetLeftOnNode()) left += l + "\n";
        if (!*r.reason) {
            EXPECT_EQ(left, "");
            continue;
        }
        // The entry must begin with the number of the unit, which is 6, the module that was added
        // for OU2A.
        EXPECT_EQ(left.rfind("monitoring access to unit 6 ", 0), 0u) << left;
        EXPECT_NE(left.find(r.reason), std::string::npos) << left;
        // The node answers again: the clean-up once more switches the access off.
        (fake.node.*r.list).clear();
        fake.node.sent.clear();
        // The same analysis object is used again because it holds the record of what was left on.
        // The repeat must send the switch-off once more and, now that the node accepts it, empty
        // that record.
        a.CleanUpAgain(nullptr);
        EXPECT_NE(std::find(fake.node.sent.begin(), fake.node.sent.end(), off), fake.node.sent.end());
        EXPECT_TRUE(a.GetLeftOnNode().empty());
    }
}

}  // namespace
