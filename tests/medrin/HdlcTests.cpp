#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "HdlcCounter.h"
#include "HdlcTest.h"
#include "IdentReader.h"
#include "MedrinFakes.h"
#include "NodeStrategies.h"
#include "TestRun.h"
#include "TestSession.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

using namespace medrin;
using namespace medrintest;

namespace {

// Bus status frame: byte 4 link, byte 6 lock, byte 7 alarm.
std::string busStatus(int link, int lock, int alarm) {
    return std::string("\x02" "1\x00\x04", 4) + static_cast<char>(link) + '\x01' + static_cast<char>(lock) +
           static_cast<char>(alarm) + '\x03';
}

TEST(HdlcCounterCommand, ProductAndVersionChooseTheCommand) {
    struct Case {
        const char* code;
        const char* version;
        int mode, bus;
        const char* command;
        bool memory;
    };
    const Case cases[] = {
        {swproduct::kA, "B1", 1, 2, "m:9,200,5,2,0", false},
        {swproduct::kA, "C4", 1, 1, "m:9,200,5,1,0", false},
        {swproduct::kA, "A2", 2, 2, "m:9,200,200,1,2,0x8257fc,1", true},
        {swproduct::kA, "B0", 1, 3, "m:9,200,200,1,2,0x7784a2,1", true},
        {swproduct::kF, "C1", 1, 2, "m:9,200,200,1,2,0x82272a,1", true},
        {swproduct::kG, "F4", 2, 4, "m:9,200,200,1,2,0xee47c,1", true},
        {swproduct::kG, "F1", 1, 1, "", false},
        {swproduct::kE, "G0", 1, 1, "m:9,200,2,0", false},
        {swproduct::kE, "F9", 1, 1, "", false},
        {swproduct::kD, "E9", 1, 1, "m:9,200,2,0", false},
        {swproduct::kC, "H9", 1, 1, "m:9,200,2,0", false},
        {kVamoSoftwareCode, "D0", 1, 3, "m:9,3,200,5,0", false},
        {"XYZ", "Z9", 1, 1, "", false},
    };
    for (const Case& c : cases) {
        bool memory = true;
        EXPECT_EQ(CHdlcCounter::SelectCommand(c.code, c.version, c.mode, c.bus, memory), c.command)
            << c.code << " " << c.version;
        EXPECT_EQ(memory, c.memory) << c.code << " " << c.version;
    }
    bool memory = false;
    EXPECT_THROW(CHdlcCounter::SelectCommand(swproduct::kA, "A2", 3, 3, memory), CTaskException);
    EXPECT_THROW(CHdlcCounter::SelectCommand(swproduct::kA, "A2", 0, 1, memory), CTaskException);
}

TEST(HdlcCounterReading, AnswersAreCNumbersOrHexAfterTheBlank) {
    EXPECT_EQ(CHdlcCounter::ParseReading("0x8257fc 00A1"), 161u);
    EXPECT_EQ(CHdlcCounter::ParseReading("17"), 17u);
    EXPECT_EQ(CHdlcCounter::ParseReading("0x11"), 17u);
    EXPECT_EQ(CHdlcCounter::ParseReading("021"), 17u);
    EXPECT_THROW(CHdlcCounter::ParseReading("0x8257fc 00Z1"), CTaskException);
    EXPECT_THROW(CHdlcCounter::ParseReading("ERR"), CTaskException);
    EXPECT_THROW(CHdlcCounter::ParseReading(""), CTaskException);
}

TEST(HdlcCounterIdentity, LeadingAsterisksOfTheVersionAreDropped) {
    CHardwareModel m;
    m.SetProtectionMode(1, 0, 0);
    auto fe = std::make_unique<CFe>(1, "ORVU 19", "IUA");
    fe->SetSoftwareId("", "", "", swproduct::kF, "**C1");
    m.AddFe(std::move(fe));
    CHdlcCounter c(&m, 1, 2, 0);
    EXPECT_TRUE(c.IsSupported());
    EXPECT_TRUE(c.IsMemoryRead());
    EXPECT_EQ(c.GetCommand(), "m:9,200,200,1,2,0x82272a,1");
}

// IUA with an own-command counter, OU1A (software D at E9) with its own counter: one bus IUA:Tarvex 1.
struct Bus : ::testing::Test {
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    CHardwareModel model;
    void SetUp() override {
        model.SetWaypoint("wp");
        model.SetProtectionMode(1, 0, 0);
        auto iu = std::make_unique<CFe>(1, "ORVU 19", "IUA");
        iu->SetPresent(true);
        iu->SetSoftwareId("", "", "", swproduct::kA, "B4");
        model.AddFe(std::move(iu));
        auto ou = std::make_unique<CFe>(3, "ZentriVantor", "OU1A");
        ou->SetPresent(true);
        ou->SetSoftwareId("", "", "", swproduct::kD, "E9");
        model.AddFe(std::move(ou));
        fake.node.answers = {{"k:7,200,1,1", busStatus(1, 1, 0)},
                             {"m:9,200,5,1,0", "5"},
                             {"m:9,200,2,0", "7"},
                             {"k:7,1,211", berFrame(0)},
                             {"m:8,200,200,1,0", "2"},
                             {"m:7,200,200,24,1", "105,20"},
                             {"m:7,200,200,24,2,1,1", "OK"},
                             {"m:7,200,200,24,2,1,0", "OK"},
                             {"m:11,50,200,847260", "OK"},
                             {"m:11,50,200,372816", "OK"},
                             {"m:11,50,200,205738", "OK"},
                             {"k:6,2,1,1", std::string("\x02"
                                                       "1\x00\x00\x03",
                                                       5)},
                             {"k:13,4,0,70,0", std::string("\x02"
                                                           "1\x00\x00\x03",
                                                           5)}};
    }
};

TEST_F(Bus, CheckCableDecidesByWhichReadingMovedAndWhatFailed) {
    struct Case {
        const char* what;
        const char* indoor;  // next indoor reading; null: the read fails
        unsigned ber;
        const char* lockLost;
        const char* outdoor;  // null: the read fails
        int link;
        bool ok, error, busStatusAsked;
        bool berFails = false;
        bool lockFails = false;
    };
    const Case cases[] = {
        {"indoor rose on a clean line", "6", 0, "2", "7", 1, true, true, false},
        {"indoor rose with bit errors", "6", 5, "2", "7", 1, true, false, false},
        {"indoor rose with lock lost", "6", 0, "3", "7", 1, true, false, false},
        {"outdoor rose", "5", 0, "2", "8", 1, true, true, false},
        {"nothing moved", "5", 0, "2", "7", 1, true, false, false},
        {"indoor read failed", nullptr, 0, "2", "7", 1, false, false, false},
        {"outdoor failed, link down", "5", 0, "2", nullptr, 0, true, true, true},
        {"outdoor failed, link up", "5", 0, "2", nullptr, 1, false, false, true},
        // A rise that was read counts, whatever else of the cycle failed.
        {"indoor failed, outdoor rose", nullptr, 0, "2", "8", 1, true, true, false},
        {"bit error rate failed, outdoor rose", "5", 0, "2", "8", 1, true, true, false, true},
        {"indoor rose, bit error rate failed", "6", 0, "2", "7", 1, false, false, true, true},
        // An unread lock-lost count is not an unchanged one: the rise is not judged without it.
        {"indoor rose, lock-lost count failed", "6", 0, "2", "7", 1, false, false, true, false, true},
        {"indoor rose, lock-lost count without a number", "6", 0, "x", "7", 1, false, false, true},
    };
    for (const Case& c : cases) {
        fake.node.failing.clear();
        fake.node.answers["m:9,200,5,1,0"] = "5";
        fake.node.answers["m:9,200,2,0"] = "7";
        fake.node.answers["m:8,200,200,1,0"] = "2";
        fake.node.answers["k:7,200,1,1"] = busStatus(1, 1, 0);
        CTarvex bus("OU1A", 0, &model);
        ASSERT_TRUE(bus.IsSupported());
        ASSERT_TRUE(bus.IndoorCounter() && bus.OutdoorCounter());
        EXPECT_EQ(bus.GetName(), "IUA:Tarvex 1");
        bus.ReadInitialCounters();
        if (c.indoor)
            fake.node.answers["m:9,200,5,1,0"] = c.indoor;
        else
            fake.node.failing.insert("m:9,200,5,1,0");
        if (c.outdoor)
            fake.node.answers["m:9,200,2,0"] = c.outdoor;
        else
            fake.node.failing.insert("m:9,200,2,0");
        fake.node.answers["k:7,1,211"] = berFrame(c.ber);
        if (c.berFails) fake.node.failing.insert("k:7,1,211");
        if (c.lockFails) fake.node.failing.insert("m:8,200,200,1,0");
        fake.node.answers["m:8,200,200,1,0"] = c.lockLost;
        fake.node.answers["k:7,200,1,1"] = busStatus(c.link, 1, 0);
        fake.node.sent.clear();
        bool error = !c.error;
        EXPECT_EQ(bus.CheckCable(error), c.ok) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(std::count(fake.node.sent.begin(), fake.node.sent.end(), "k:7,200,1,1") > 0, c.busStatusAsked)
            << c.what;
    }
}

// An indoor rise read while the bit error rate could not be: the next cycle that reads the rate judges it.
TEST_F(Bus, ARiseWhoseBitErrorRateFailedIsJudgedAtTheNextCycle) {
    CTarvex bus("OU1A", 0, &model);
    bus.ReadInitialCounters();
    fake.node.answers["m:9,200,5,1,0"] = "6";
    fake.node.failing = {"k:7,1,211"};
    bool error = true;
    EXPECT_FALSE(bus.CheckCable(error));
    EXPECT_FALSE(error);
    fake.node.failing.clear();
    EXPECT_TRUE(bus.CheckCable(error));
    EXPECT_TRUE(error);
}

// A rise read while the lock-lost count could not be is judged at the next cycle that reads the count.
TEST_F(Bus, ARiseWhoseLockLostCountFailedIsJudgedAtTheNextCycle) {
    fake.node.answers["m:8,200,200,1,0"] = "7";
    CTarvex bus("OU1A", 0, &model);
    bus.ReadInitialCounters();
    fake.node.answers["m:9,200,5,1,0"] = "6";
    fake.node.failing = {"m:8,200,200,1,0"};
    bool error = true;
    std::string reason;
    EXPECT_FALSE(bus.CheckCable(error, &reason));
    EXPECT_FALSE(error);
    EXPECT_NE(reason.find("the Rx lock-lost count could not be read: no answer to m:8,200,200,1,0"), std::string::npos)
        << reason;
    fake.node.failing.clear();
    EXPECT_TRUE(bus.CheckCable(error));
    EXPECT_TRUE(error);
}

// A reading the node did not give when the test was made or set up is not known: the run gives no
// "no bit errors detected" while the indoor counter rose, and says what was not read.
TEST_F(Bus, AnIndoorCounterOrLockCountNotReadIsNoPass) {
    struct Case {
        const char* what;
        std::function<void(ScopedFakeNode&, CHardwareModel&)> beforeMade;  // before the test is made
        std::set<std::string> failingAtSetUp;                            // answered again once the run starts
        int status;
        const char* said;
    } cases[] = {
        {"bus status unanswered when made",
         [](ScopedFakeNode& f, CHardwareModel&) { f.node.failing = {"k:7,200,1,1"}; },
         {},
         kStatusProblems,
         "The indoor error counter of IUA:Tarvex 1 was not watched: the status of IUA:Tarvex 1 was not read "
         "(no answer to k:7,200,1,1)"},
        {"bus status cut short when made",
         [](ScopedFakeNode& f, CHardwareModel&) {
             f.node.answers["k:7,200,1,1"] = std::string("\x02" "1\x00\x02\x01\x01\x03", 7);
         },
         {},
         kStatusProblems,
         "The indoor error counter of IUA:Tarvex 1 was not watched: the status of IUA:Tarvex 1 was not read (The "
         "bus status answer is too short)"},
        {"indoor software version unread",
         [](ScopedFakeNode&, CHardwareModel& m) {
             m.FindFe(1)->SetSoftwareId("", "", "", swproduct::kA, "N/A");
             m.FindFe(1)->SetIdUnreadReason("no answer to m:4,20,5");
         },
         {},
         kStatusProblems,
         "The indoor error counter of IUA:Tarvex 1 was not watched: the software of IUA was not read (no "
         "answer to m:4,20,5)"},
        {"lock-lost count unread at set-up",
         [](ScopedFakeNode&, CHardwareModel&) {},
         {"m:8,200,200,1,0"},
         kStatusProblems,
         "The error counters of IUA:Tarvex 1 could not be read: the Rx lock-lost count was not read at the "
         "start (no answer to m:8,200,200,1,0)"},
        // Read whole, the same rise is a faulty cable.
        {"everything read", [](ScopedFakeNode&, CHardwareModel&) {}, {}, kStatusFailed,
         "Errors detected in the Tarvex IUA:Tarvex 1 cable."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The node's own values: a lock-lost count of 7 and counters well above 0.
        fake.node.answers["m:8,200,200,1,0"] = "7";
        fake.node.answers["m:9,200,5,1,0"] = "41";
        fake.node.answers["m:9,200,2,0"] = "12";
        fake.node.answers["k:7,200,1,1"] = busStatus(1, 1, 0);
        fake.node.failing.clear();
        model.FindFe(1)->SetSoftwareId("", "", "", swproduct::kA, "B4");
        model.FindFe(1)->SetIdUnreadReason("");
        c.beforeMade(fake, model);
        CVantorHDLCTestCase t(&model, 1);
        ASSERT_EQ(t.GetBuses().size(), 1u);
        fake.node.failing = c.failingAtSetUp;
        struct Ctx {
            ScopedFakeNode* fake;
            int checks = 0;
        } ctx{&fake};
        // The first check is the set-up's; the indoor counter rises once at the run's first.
        ProgressSink sink{&ctx, [](void* p, int, int, const char* text) {
                              auto* x = static_cast<Ctx*>(p);
                              if (std::string(text).find("Checking cable") == std::string::npos) return;
                              if (++x->checks != 2) return;
                              x->fake->node.failing.clear();
                              x->fake->node.answers["m:9,200,5,1,0"] = "44";
                          }};
        t.Execute(&sink);
        EXPECT_EQ(t.GetStatus(), c.status) << t.GetResult();
        EXPECT_NE(t.GetResult().find(c.said), std::string::npos) << t.GetResult();
        EXPECT_EQ(t.GetResult().find("no bit errors detected"), std::string::npos);
    }
    // What was not read when the test was made is read again only when it is made again.
    fake.node.failing = {"k:7,200,1,1"};
    CVantorHDLCTestCase blind(&model, 1);
    fake.node.failing.clear();
    blind.Execute(nullptr);
    EXPECT_NE(blind.GetResult().find("start the diagnosis again from its first page"), std::string::npos)
        << blind.GetResult();
}

// A bus whose only counter is the indoor one, with its status unanswered: not offered, and says why.
TEST_F(Bus, ABusWhoseStatusWasNotReadIsNotOfferedAndSaysWhy) {
    model.FindFe(3)->SetSoftwareId("", "", "", swproduct::kD, "C0");  // no outdoor counter
    fake.node.failing = {"k:7,200,1,1"};
    CVantorHDLCTestCase t(&model, 1);
    EXPECT_TRUE(t.IsUnavailable());
    EXPECT_EQ(t.GetNotOffered(),
              (std::vector<std::string>{"IUA:Tarvex 1: Tarvex test (non-intrusive) not offered: the status of "
                                        "IUA:Tarvex 1 was not read (no answer to k:7,200,1,1)"}));
    // A bus status that says the interface is down drops the counter with nothing to say.
    fake.node.failing.clear();
    fake.node.answers["k:7,200,1,1"] = busStatus(1, 0, 0);
    EXPECT_TRUE(CVantorHDLCTestCase(&model, 1).GetNotOffered().empty());
}

// A signal quality is read only when the unit gave a number below its no-measurement mark.
TEST_F(Bus, ASignalQualityWithoutAMeasurementIsNotRead) {
    CTarvex bus("OU1A", 0, &model);
    const struct {
        const char* answer;
        bool read, fault;
    } rows[] = {{"105,20", true, false},
                {"105,27", true, true},
                {"105,10000000", false, false},
                {"105,", false, false}};
    for (const auto& r : rows) {
        fake.node.answers["m:7,200,200,24,1"] = r.answer;
        bool fault = false;
        EXPECT_EQ(bus.CheckSignalQuality(fault), r.read) << r.answer;
        EXPECT_EQ(fault, r.fault) << r.answer;
    }
}

// Without the node's unit list the alarm filters of the buses' units could never match: no verdict.
TEST_F(Bus, ARefusedUnitListEndsTheTestWithTheNodesAnswer) {
    CVantorHDLCTestCase t(&model, 1);
    fake.node.answers["k:6,2,1,1"] = "?";
    t.Execute(nullptr);
    EXPECT_EQ(t.GetStatus(), kStatusProblems);
    EXPECT_NE(t.GetResult().find(
                  "The unit list could not be read: Command k:6,2,1,1 was refused by the node (answer ?)."),
              std::string::npos)
        << t.GetResult();
    EXPECT_EQ(t.GetResult().find("no bit errors detected"), std::string::npos);
}

TEST_F(Bus, AnOuOfProductCKeepsOnlyItsOwnCounter) {
    const_cast<CFe*>(model.FindFe(3))->SetSoftwareId("", "", "", swproduct::kC, "H9");
    CTarvex bus("OU1A", 0, &model);
    EXPECT_TRUE(bus.IsSupported());
    EXPECT_FALSE(bus.IndoorCounter());
    EXPECT_TRUE(bus.OutdoorCounter());
}

TEST_F(Bus, TheNameTableFollowsTheBusesAndTheMode) {
    {
        CVantorHDLCTestCase one(&model, 1);
        EXPECT_EQ(one.GetName(), "IUA:Tarvex 1: Tarvex test (non-intrusive)");
        EXPECT_FALSE(one.IsUnavailable());
    }
    auto ou2 = std::make_unique<CFe>(4, "ZentriVantor", "OU2A");
    ou2->SetPresent(true);
    ou2->SetSoftwareId("", "", "", swproduct::kD, "E9");
    model.AddFe(std::move(ou2));
    model.SetProtectionMode(2, 0, 0);  // hop 1 carries OU1A and OU2A
    EXPECT_EQ(CVantorHDLCTestCase(&model, 1).GetName(), "IUA:Tarvex 1&2: Tarvex test (non-intrusive)");
    auto ou1b = std::make_unique<CFe>(5, "ZentriVantor", "OU1B");
    ou1b->SetPresent(true);
    ou1b->SetSoftwareId("", "", "", swproduct::kD, "E9");
    model.AddFe(std::move(ou1b));
    model.SetProtectionMode(3, 0, 0);  // hop 1 carries OU1A and OU1B
    EXPECT_EQ(CVantorHDLCTestCase(&model, 1).GetName(), "IUA&IUB:Tarvex 1: Tarvex test (non-intrusive)");
    CVantorHDLCTestCase none(&model, 2);
    EXPECT_EQ(none.GetName(), "NA: Tarvex test (non-intrusive)");
    EXPECT_TRUE(none.IsUnavailable());
}

// A bus whose outdoor unit's software version the node did not give is not offered (its "N/A" is no
// version, though it sorts after "E9"), and the test says why.
TEST_F(Bus, ABusWhoseSoftwareWasNotReadIsNotOfferedAndSaysWhy) {
    fake.node.answers.insert({{"m:4,20,3", "S1"}, {"m:4,20,1", "H"}, {"m:4,20,2", "R"}, {"m:4,20,4", swproduct::kD}});
    fake.node.failing = {"m:4,20,5"};
    CVantorSoftwareIdentReader ident(&model);
    ident.SetSlotName("OU1A");
    ident.Execute(nullptr);
    CVantorHDLCTestCase test(&model, 1);
    EXPECT_TRUE(test.IsUnavailable());
    EXPECT_EQ(test.GetNotOffered(),
              (std::vector<std::string>{"IUA:Tarvex 1: Tarvex test (non-intrusive) not offered: the software of OU1A "
                                        "was not read (no answer to m:4,20,5)"}));
    // Read whole, the bus is offered and nothing is said.
    fake.node.failing.clear();
    fake.node.answers["m:4,20,5"] = "E9";
    ident.Execute(nullptr);
    CVantorHDLCTestCase again(&model, 1);
    EXPECT_FALSE(again.IsUnavailable());
    EXPECT_TRUE(again.GetNotOffered().empty());
}

TEST_F(Bus, ThreeHundredSecondsAreSixtyStepsAndAStopAtThreeThirtyLeavesSixtySix) {
    CVantorHDLCTestCase t(&model, 1);
    EXPECT_EQ(t.GetProgressTotal(), 60);
    EXPECT_EQ(t.GetDescription(),
              "Tests the Tarvex cable monitoring error counters for 5 minute(s) to detect a faulty cable.");
    t.SetTestingTime(3600);
    EXPECT_EQ(t.GetProgressTotal(), 720);
    t.SetTestingTime(600);
    // Stop once the clock has passed 330 s.
    const std::int64_t start = base::nowMs();
    struct Ctx {
        CVantorHDLCTestCase* test;
        std::int64_t start;
    } ctx{&t, start};
    ProgressSink stopper{&ctx, [](void* c, int, int, const char*) {
                             auto* x = static_cast<Ctx*>(c);
                             if (base::nowMs() - x->start >= 330000) x->test->RequestCancel();
                         }};
    t.Execute(&stopper);
    EXPECT_EQ(t.GetStatus(), kStatusPassed) << t.GetResult();
    EXPECT_EQ(t.GetTestingTime(), 330);
    EXPECT_EQ(t.GetProgressTotal(), 66);
    EXPECT_NE(t.GetDescription().find("for 5 minute(s)"), std::string::npos);
}

TEST_F(Bus, AStopBeforeTheMinimumTimeIsCancelledWithAnEmptyBody) {
    CVantorHDLCTestCase t(&model, 1);
    struct Ctx {
        CVantorHDLCTestCase* test;
        std::int64_t start;
    } ctx{&t, base::nowMs()};
    ProgressSink stopper{&ctx, [](void* c, int, int, const char*) {
                             auto* x = static_cast<Ctx*>(c);
                             if (base::nowMs() - x->start >= 240000) x->test->RequestCancel();
                         }};
    t.Execute(&stopper);
    EXPECT_EQ(t.GetStatus(), kStatusCancelled);
    EXPECT_NE(t.GetResult().find("<testbody></testbody>"), std::string::npos) << t.GetResult();
}

// The node's log holds the marker entry: what became of the history is reported also when the run
// is stopped before its minimum time, and nothing is cleared unless the user allowed it.
TEST_F(Bus, AMarkedHistoryIsClearedOnlyWhenAllowedAndAStoppedRunStillSaysWhatBecameOfIt) {
    struct Case {
        bool allowed;
        bool clearFails;
        const char* said;
    };
    const Case cases[] = {
        {true, false, "The alarm history of unit 0 was cleared: its log held the marker entry"},
        {true, true, "The alarm history of unit 0 could not be cleared: no answer to k:13,1."},
        {false, false, "The alarm history of unit 0 was not cleared, at the user's choice"},
    };
    // One log entry: sub-block 101, fault code 162, logged at 16 ms.
    const std::string marker("\x65\x01\x00\xa2\x00\x00\x00\x00\x00\x00\x00\x10", 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        fake.node.sent.clear();
        fake.node.answers["k:13,4,0,70,0"] = std::string("\x02" "1\x00\x0c", 4) + marker;
        fake.node.answers["k:13,1"] = "";
        fake.node.failing.clear();
        if (c.clearFails) fake.node.failing.insert("k:13,1");
        CVantorHDLCTestCase t(&model, 1);
        t.SetHistoryClearing(c.allowed);
        struct Ctx {
            CVantorHDLCTestCase* test;
            std::int64_t start;
        } ctx{&t, base::nowMs()};
        ProgressSink stopper{&ctx, [](void* x, int, int, const char*) {
                                 auto* y = static_cast<Ctx*>(x);
                                 if (base::nowMs() - y->start >= 90000) y->test->RequestCancel();
                             }};
        t.Execute(&stopper);
        EXPECT_EQ(t.GetStatus(), kStatusCancelled);
        EXPECT_NE(t.GetResult().find(c.said), std::string::npos) << t.GetResult();
        const auto clears = std::count(fake.node.sent.begin(), fake.node.sent.end(), "k:13,1");
        if (c.allowed)
            EXPECT_GE(clears, 1);
        else
            EXPECT_EQ(clears, 0);
    }
}

TEST_F(Bus, AnErrorOnTheFirstBusEndsTheRunWithItsName) {
    CVantorHDLCTestCase t(&model, 1);
    int reads = 0;
    struct Ctx {
        ScopedFakeNode* fake;
        int* reads;
    } ctx{&fake, &reads};
    // The outdoor counter rises once the run is under way.
    ProgressSink sink{&ctx, [](void* c, int, int, const char* text) {
                          auto* x = static_cast<Ctx*>(c);
                          if (std::string(text).find("Checking cable") != std::string::npos && ++*x->reads == 3)
                              x->fake->node.answers["m:9,200,2,0"] = "9";
                      }};
    t.Execute(&sink);
    EXPECT_EQ(t.GetStatus(), kStatusFailed);
    EXPECT_NE(t.GetResult().find("Errors detected in the Tarvex IUA:Tarvex 1 cable."), std::string::npos)
        << t.GetResult();
}

// Counters, signal quality or alarm history that could not be read during the run: no finding is then
// no pass, also when the node answered again later.
TEST_F(Bus, ARunWhoseReadingsFailedDoesNotPass) {
    struct Case {
        const char* what;
        std::set<std::string> failing;  // from the run's first check on
        bool recover;                   // the node answers again after a minute
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {"counters never read",
         {"m:9,200,5,1,0"},
         false,
         kStatusProblems,
         {"The error counters of IUA:Tarvex 1 could not be read: no answer to m:9,200,5,1,0"}},
        {"counters and alarms never read",
         {"m:9,200,5,1,0", "k:13,4,0,70,0"},
         false,
         kStatusProblems,
         {"The error counters of IUA:Tarvex 1 could not be read",
          "The alarm history could not be read: no answer to"}},
        {"alarms never read",
         {"k:13,4,0,70,0"},
         false,
         kStatusProblems,
         {"The alarm history could not be read"}},
        {"counters back after a minute",
         {"m:9,200,5,1,0"},
         true,
         kStatusProblems,
         {"The error counters of IUA:Tarvex 1 could not be read: no answer to m:9,200,5,1,0"}},
        {"alarms back after a minute",
         {"k:13,4,0,70,0"},
         true,
         kStatusProblems,
         {"The alarm history could not be read"}},
        {"signal quality never read",
         {"m:7,200,200,24,1"},
         false,
         kStatusProblems,
         {"The signal quality of IUA:Tarvex 1 could not be read: no answer to m:7,200,200,24,1"}},
        {"nothing failed", {}, false, kStatusPassed, {"no bit errors detected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVantorHDLCTestCase t(&model, 1);
        struct Ctx {
            ScopedFakeNode* fake;
            const Case* c;
            int checks = 0;
        } ctx{&fake, &c};
        fake.node.failing.clear();
        ProgressSink sink{&ctx, [](void* p, int, int, const char* text) {
                              auto* x = static_cast<Ctx*>(p);
                              if (std::string(text).find("Checking cable") == std::string::npos) return;
                              ++x->checks;
                              // The first check is the set-up's.
                              if (x->checks == 2) x->fake->node.failing = x->c->failing;
                              if (x->c->recover && x->checks == 16) x->fake->node.failing.clear();
                          }};
        t.Execute(&sink);
        EXPECT_EQ(t.GetStatus(), c.status) << t.GetResult();
        for (const std::string& text : c.said) {
            EXPECT_NE(t.GetResult().find(text), std::string::npos) << t.GetResult();
        }
        if (c.status != kStatusPassed) {
            EXPECT_EQ(t.GetResult().find("no bit errors detected"), std::string::npos);
        }
    }
}

// The set-up's history read gives the time the run's alarm checks start from: without it the test
// cannot run, and says why.
TEST_F(Bus, ASetUpThatCannotReadTheAlarmHistoryFails) {
    CVantorHDLCTestCase t(&model, 1);
    fake.node.failing = {"k:13,4,0,70,0"};
    // The history answers again once the run is under way.
    ProgressSink sink{&fake, [](void* p, int, int, const char* text) {
                          if (std::string(text).find("Refresh after") != std::string::npos)
                              static_cast<ScopedFakeNode*>(p)->node.failing.clear();
                      }};
    t.Execute(&sink);
    EXPECT_EQ(t.GetStatus(), kStatusProblems);
    EXPECT_NE(t.GetResult().find("The alarm history could not be read: no answer to k:13,4,0,70,0"),
              std::string::npos)
        << t.GetResult();
    EXPECT_EQ(t.GetResult().find("no bit errors detected"), std::string::npos);
}

TEST_F(Bus, AFailedSetUpStillSwitchesMeasurementAndMonitoringOff) {
    fake.node.failing = {"m:9,200,5,1,0"};
    CVantorHDLCTestCase t(&model, 1);
    fake.node.failing = {"m:8,200,200,1,0", "m:9,200,5,1,0"};
    fake.node.sent.clear();
    t.Execute(nullptr);
    EXPECT_EQ(t.GetStatus(), kStatusProblems);
    EXPECT_NE(std::find(fake.node.sent.begin(), fake.node.sent.end(), "m:7,200,200,24,2,1,0"), fake.node.sent.end());
    EXPECT_NE(std::find(fake.node.sent.begin(), fake.node.sent.end(), "m:11,50,200,205738"), fake.node.sent.end());
}

// A switch-off of monitoring access that the node refuses with '?' leaves the access on: the test
// names it with the node's reason. A unit without monitoring access (it refused the switch-on with
// '?' as well) had none to switch off, and nothing is named.
TEST_F(Bus, AMonitoringSwitchOffRefusedAsIllegalIsNamedUnlessTheUnitHasNoAccess) {
    struct Row {
        const char* what;
        bool onRefused;
        bool named;
    };
    for (const Row& r : {Row{"access switched on", false, true}, Row{"no access", true, false}}) {
        SCOPED_TRACE(r.what);
        fake.node.illegal = {"m:11,50,200,205738"};
        if (r.onRefused) fake.node.illegal.insert("m:11,50,200,847260");
        CVantorHDLCTestCase t(&model, 1);
        t.Execute(nullptr);
        std::string left;
        for (const std::string& l : t.GetLeftOnNode()) left += l + "\n";
        if (r.named) {
            EXPECT_NE(left.find("monitoring access to unit 3 (Command m:11,50,200,205738 was refused by the network "
                                "element)"),
                      std::string::npos)
                << left;
        } else {
            EXPECT_EQ(left.find("monitoring access"), std::string::npos) << left;
        }
    }
}

// The demo node through the real link: detection gives one HDLC test per operating hop, and a
// five-minute run on the fake clock passes; a counter the node is told to raise fails it.
TEST(HdlcOnTheNode, TheDemoHopPassesAndFailsWhenItsCounterRises) {
    RegisterNodeFamilies();
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link("demo");
    CTestSession session;
    std::string type;
    session.DetectNodeStrategy(link.nodeName(), type, nullptr);
    for (CTestCase* c : session.GetContainers()) c->Execute(nullptr);
    session.CreateTestList(nullptr);
    std::vector<CTestCase*> tests;
    for (CTestCase* t : session.GetTests(1, 0))
        if (dynamic_cast<CVantorHDLCTestCase*>(t)) tests.push_back(t);
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0]->GetName(), "IUA:Tarvex 1: Tarvex test (non-intrusive)");
    tests[0]->Execute(nullptr);
    EXPECT_EQ(tests[0]->GetStatus(), kStatusPassed) << tests[0]->GetResult();
    link.node().setValue("sim:hdlc.step", "1", 1);
    tests[0]->Execute(nullptr);
    EXPECT_EQ(tests[0]->GetStatus(), kStatusFailed) << tests[0]->GetResult();
    // Monitoring and the measurement are off again.
    EXPECT_EQ(link.node().value("sim:sq.on", 3).value_or(""), "0");
    for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
        RegisterNodeStrategy(t, nullptr);
}

}  // namespace

namespace {

// A preparation that fails after the opening code gets no clean-up: it closes the access itself.
TEST_F(Bus, APreparationFailingHalfwaySwitchesMonitoringOffAgain) {
    CVantorHDLCTestCase t(&model, 1);
    fake.node.failing = {"m:11,50,200,372816"};
    fake.node.sent.clear();
    t.Execute(nullptr);
    EXPECT_EQ(t.GetStatus(), kStatusProblems);
    const auto& sent = fake.node.sent;
    const auto on = std::find(sent.begin(), sent.end(), "m:11,50,200,847260");
    ASSERT_NE(on, sent.end());
    EXPECT_NE(std::find(on, sent.end(), "m:11,50,200,205738"), sent.end());
}

}  // namespace

namespace {

// Two buses on hop 1 (mode 2): a rise on the first ends the cycle before the second is read.
TEST_F(Bus, ACounterErrorOnTheFirstOfTwoBusesLeavesTheSecondUnread) {
    model.SetProtectionMode(2, 0, 0);
    const_cast<CFe*>(model.FindFe(3))->SetSoftwareId("", "", "", swproduct::kD, "C0");  // OU counter unsupported
    auto ou2 = std::make_unique<CFe>(4, "ZentriVantor", "OU2A");
    ou2->SetPresent(true);
    ou2->SetSoftwareId("", "", "", swproduct::kD, "C0");
    model.AddFe(std::move(ou2));
    fake.node.answers["k:7,200,1,2"] = busStatus(1, 1, 0);
    fake.node.answers["m:9,200,5,2,0"] = "4";
    CVantorHDLCTestCase t(&model, 1);
    ASSERT_EQ(t.GetBuses().size(), 2u);
    EXPECT_EQ(t.GetName(), "IUA:Tarvex 1&2: Tarvex test (non-intrusive)");
    struct Ctx {
        ScopedFakeNode* fake;
        int cycles = 0;
    } ctx{&fake};
    ProgressSink sink{&ctx, [](void* c, int, int, const char* text) {
                          auto* x = static_cast<Ctx*>(c);
                          if (std::string(text).find("Checking cable") != std::string::npos && ++x->cycles == 4)
                              x->fake->node.answers["m:9,200,5,1,0"] = "6";
                      }};
    t.Execute(&sink);
    EXPECT_EQ(t.GetStatus(), kStatusFailed);
    EXPECT_NE(t.GetResult().find("Errors detected in the Tarvex IUA:Tarvex 1 cable."), std::string::npos)
        << t.GetResult();
    const auto n = [&](const char* c) { return std::count(fake.node.sent.begin(), fake.node.sent.end(), c); };
    EXPECT_EQ(n("m:9,200,5,1,0"), n("m:9,200,5,2,0") + 1);
}

}  // namespace

namespace {

// A VAMO unit's hop: the bus is named after the module's slot and read with the module's commands.
TEST(VamoHdlc, TheBusOfAVamoHopUsesTheModulesCommands) {
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    fake.node.answers = {{"k:6,5,72,200,2,99", "1"},
                         {"k:7,200,7,2", busStatus(1, 1, 0)},
                         {"m:9,2,200,5,0", "3"},
                         {"m:9,200,2,0", "4"}};
    CVamoHardwareModel m;
    m.SetWaypoint("wp");
    auto vamo = std::make_unique<CFe>(5, "Hurn VAMO", "SLOT1", "1");
    vamo->SetPresent(true);
    vamo->SetSoftwareId("", "", "", kVamoSoftwareCode, "D1");
    m.AddFe(std::move(vamo));
    auto ou = std::make_unique<CFe>(6, "PolviVantor", "SLOT1-VAMO:OU2", "12");
    ou->SetPresent(true);
    ou->SetSoftwareId("", "", "", swproduct::kE, "G0");
    m.AddFe(std::move(ou));
    m.AddRadio("SLOT1-VAMO:OU2", true, true, 5);
    CVamoHDLCTestCase t(&m, 2, 5);
    ASSERT_EQ(t.GetBuses().size(), 1u);
    EXPECT_EQ(t.GetName(), "SLOT1:Tarvex 2: Tarvex test (non-intrusive)");
    EXPECT_EQ(t.GetOwner(), 5);
    ASSERT_TRUE(t.GetBuses()[0]->IndoorCounter());
    EXPECT_EQ(t.GetBuses()[0]->IndoorCounter()->GetCommand(), "m:9,2,200,5,0");
    EXPECT_NE(std::find(fake.node.sent.begin(), fake.node.sent.end(), "k:7,200,7,2"), fake.node.sent.end());
    EXPECT_TRUE(CVamoHDLCTestCase(&m, 3, 5).IsUnavailable());
}

}  // namespace

namespace {

// The wizard's detection of the demo node through the link; its HDLC test of hop 1, or null.
// options: the link's own, after the node's name (",TIME=1500,RETRY=0").
CTestCase* DetectDemoHdlcTest(CTestSession& session, testsupport::SimLink& link, const std::string& options = "") {
    std::string type;
    session.DetectNodeStrategy(link.nodeName() + options, type, nullptr);
    for (CTestCase* c : session.GetContainers()) c->Execute(nullptr);
    session.CreateTestList(nullptr);
    CTestCase* hdlc = nullptr;
    for (CTestCase* t : session.GetTests(1, 0))
        if (dynamic_cast<CVantorHDLCTestCase*>(t)) hdlc = t;
    return hdlc;
}

// Alarms raised during the run that match the filters end it at the next full check, with their texts.
TEST(HdlcOnTheNode, AlarmsRaisedDuringTheRunAreListedAtTheMinute) {
    RegisterNodeFamilies();
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link("demo");
    link.node().alarmStore()->clearAll();  // only the alarms this test raises
    CTestSession session;
    CTestCase* hdlc = DetectDemoHdlcTest(session, link);
    ASSERT_NE(hdlc, nullptr);
    struct Ctx {
        testsupport::SimLink* link;
        int seen = 0;
    } ctx{&link};
    // The first "Checking cable" is the set-up's; the alarms come during the run.
    ProgressSink sink{&ctx, [](void* c, int, int, const char* text) {
                          auto* x = static_cast<Ctx*>(c);
                          if (std::string(text).find("Checking cable") == std::string::npos || ++x->seen != 2) return;
                          x->link->node().alarmStore()->setHistoryLines(0, "104,1,139,5000,Hop down\n7,1,9,5001,Other\n");
                          x->link->node().alarmStore()->setHistoryLines(3, "1,1,45,5002,Cable alarm\n");
                      }};
    hdlc->Execute(&sink);
    EXPECT_EQ(hdlc->GetStatus(), kStatusFailed) << hdlc->GetResult();
    EXPECT_NE(hdlc->GetResult().find("Based on alarm(s) \"Hop down\", \"Cable alarm\" there are"),
              std::string::npos)
        << hdlc->GetResult();
    for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
        RegisterNodeStrategy(t, nullptr);
}

}  // namespace

namespace {

// The node falls silent while the non-intrusive test watches its counters (a five-minute run):
// the run ends within the link's give-up time and a brief clean-up try, says that the node does
// not answer, and names the settings the clean-up could not switch off.
TEST(HdlcOnTheNode, ANodeThatFallsSilentEndsTheRunWithinTheLinksGiveUpTime) {
    RegisterNodeFamilies();
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link("demo");
    CTestSession session;
    CTestCase* hdlc = DetectDemoHdlcTest(session, link);
    ASSERT_NE(hdlc, nullptr);
    std::int64_t silentAt = -1;
    int refreshes = 0, refreshesAfterSilence = 0;
    std::string failed, lastText;
    CTestRun::View view;
    view.progress = [&](int, int, const std::string& text) {
        lastText = text;
        if (text.find("Refresh after") == std::string::npos) return;
        if (silentAt >= 0) ++refreshesAfterSilence;
        if (++refreshes == 3) {
            link.node().injectFault("", sim::Fault::Silence);
            silentAt = clock.clock().elapsedMs();
        }
    };
    view.failed = [&](const std::string& text) { failed = text; };
    CTestRun run;
    run.RunHere({hdlc}, view);
    ASSERT_GE(silentAt, 0);
    EXPECT_EQ(run.LastOutcome(), CTestRun::Outcome::NodeSilent);
    // The link gives up after 5 s and one repeat; the clean-up tries once more, briefly.
    EXPECT_LE(clock.clock().elapsedMs() - silentAt, 10000 + 5000 + RunWatch::kCleanupWaitMs);
    EXPECT_LE(refreshesAfterSilence, 5);
    EXPECT_EQ(hdlc->GetStatusText(), "Warning");
    EXPECT_NE(hdlc->GetResult().find("The node does not answer."), std::string::npos) << hdlc->GetResult();
    EXPECT_NE(failed.find("The node does not answer."), std::string::npos) << failed;
    EXPECT_NE(failed.find("may still be on the node"), std::string::npos) << failed;
    EXPECT_EQ(lastText, "The node does not answer: 1 of 1 test ran.");
    for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
        RegisterNodeStrategy(t, nullptr);
}

}  // namespace

namespace {

// A marked alarm history the user let the test clear: the report says what became of it as the node
// left it. A clear whose answer never came may have been taken, and the run that then meets the
// silence gives no verdict but still says so.
TEST(HdlcOnTheNode, AHistoryClearIsToldAsTheNodeMayHaveTakenIt) {
    struct Case {
        const char* name;
        sim::Fault fault;
        const char* said;
        const char* notSaid;
        bool clearedOnTheNode;
    };
    const Case cases[] = {
        {"answer lost", sim::Fault::AnswerLost, "may have been cleared", "could not be cleared", true},
        {"unanswered", sim::Fault::Silence, "may have been cleared", "could not be cleared", false},
        {"refused", sim::Fault::RefuseFunctional, "could not be cleared: Command k:13,1 was refused", "may have been",
         false},
    };
    RegisterNodeFamilies();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedFakeClock clock;
        testsupport::SimLink link("demo");
        link.node().alarmStore()->clearAll();
        link.node().alarmStore()->setHistoryLines(0, "101,1,162,5000,Marker\n");
        CTestSession session;
        // A short give-up: the silent rows need only the first.
        auto* hdlc = dynamic_cast<CVantorHDLCTestCase*>(DetectDemoHdlcTest(session, link, ",TIME=1500,RETRY=0"));
        ASSERT_NE(hdlc, nullptr);
        hdlc->SetHistoryClearing(true);
        link.node().injectFault("k:13,1", c.fault);
        CTestRun run;
        run.RunHere({hdlc}, CTestRun::View{});
        link.node().clearFaults();
        const std::string result = hdlc->GetResult();
        EXPECT_NE(result.find("The alarm history of NE (unit 0) " + std::string(c.said)), std::string::npos) << result;
        EXPECT_EQ(result.find(c.notSaid), std::string::npos) << result;
        EXPECT_NE(hdlc->GetStatus(), kStatusPassed) << result;
        EXPECT_EQ(link.node().alarmStore()->historySize(0) == 0, c.clearedOnTheNode);
    }
    for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
        RegisterNodeStrategy(t, nullptr);
}

// A bus of the indoor unit's Tarvex plug-in (slot 3A or 3B) is named after its indoor unit, as the
// program names it, never by the raw slot ("SLOT3A:Tarvex 3").
TEST(BusNames, ThePlugInsBusesAreNamedAfterTheirIndoorUnit) {
    ScopedFakeNode fake;
    CHardwareModel model;
    model.SetWaypoint("wp");
    model.SetProtectionMode(1, 0, 0);
    const std::pair<const char*, const char*> cases[] = {{"OU1A", "IUA:Tarvex 1"},
                                                         {"OU3A", "IUA:Tarvex 3"},
                                                         {"OU4A", "IUA:Tarvex 4"},
                                                         {"OU3B", "IUB:Tarvex 3"},
                                                         {"OU2B", "IUB:Tarvex 2"}};
    for (const auto& [ou, name] : cases) {
        CTarvex bus(ou, 0, &model, false);
        EXPECT_EQ(bus.GetName(), name) << ou;
    }
}

}  // namespace
