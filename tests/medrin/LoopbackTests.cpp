#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <tuple>

#include "HardwareModel.h"
#include "IdentReader.h"
#include "MedrinFakes.h"
#include "NodeClient.h"
#include "NodeStrategies.h"
#include "TestRun.h"
#include "TvLoopbackTest.h"
#include "support/core/ScopedFakeClock.h"

using namespace medrin;
using namespace medrintest;

namespace {

struct Loopback : ::testing::Test {
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    CHardwareModel model;
    void add(int fe, const char* type, const char* slot) {
        auto u = std::make_unique<CFe>(fe, type, slot);
        u->SetPresent(true);
        model.AddFe(std::move(u));
    }
    void SetUp() override {
        model.SetWaypoint("wp");
        model.SetProtectionMode(1, 0, 0);
        add(1, "ORVU 19", "IUA");
        add(3, "ZentriVantor", "OU1A");
        AnswerTheLoopbackTest(fake.node);
    }
    int count(const std::string& c) {
        return static_cast<int>(std::count(fake.node.sent.begin(), fake.node.sent.end(), c));
    }
};

TEST_F(Loopback, SixtySecondsAreTwelveReadingsAndTotals31And33) {
    CVantorSingleTvTestCase single(&model, "OU1A");
    EXPECT_EQ(single.GetName(), "IUA:Tarvex 1: Tarvex cable loopback test (intrusive)");
    EXPECT_EQ(single.GetReadingCount(), 12);
    EXPECT_EQ(single.GetProgressTotal(), 31);
    EXPECT_NE(single.GetDescription().find("for 1 minute(s)"), std::string::npos);
    CVantorProtectedTvTestCase prot(&model, "OU1A");
    EXPECT_EQ(prot.GetProgressTotal(), 33);
    single.SetTestingTime(6000);
    EXPECT_EQ(single.GetReadingCount(), 1200);
    single.SetTestingTime(60);
    single.Execute(nullptr);
    EXPECT_EQ(single.GetStatus(), kStatusPassed) << single.GetResult();
    EXPECT_EQ(count("k:7,10,211"), 12);
    EXPECT_EQ(count("m:5,2,1,1"), 1);  // the loop is reset
    EXPECT_EQ(count("m:6,1,2,1,1,180"), 1);
    EXPECT_EQ(count("m:6,1,2,1,1,600"), 1);  // and the control timeout restored
}

TEST_F(Loopback, TheFirstNonZeroReadingFailsAtOnce) {
    fake.node.answers["k:7,10,211"] = berFrame(3);
    CVantorSingleTvTestCase t(&model, "OU1A");
    t.Execute(nullptr);
    EXPECT_EQ(t.GetStatus(), kStatusFailed);
    EXPECT_EQ(count("k:7,10,211"), 1);
    EXPECT_NE(t.GetResult().find("Bit errors were detected."), std::string::npos);
}

TEST_F(Loopback, AllReadingsFailingIsUnableToPerform) {
    fake.node.answers["k:7,10,211"] = "short";
    CVantorSingleTvTestCase t(&model, "OU1A");
    t.Execute(nullptr);
    EXPECT_EQ(t.GetStatus(), kStatusProblems);
    EXPECT_NE(t.GetResult().find("<strong>Unable to perform Tarvex cable test:</strong>"), std::string::npos)
        << t.GetResult();
    EXPECT_NE(t.GetResult().find("Wrong data lenght received."), std::string::npos);
}

TEST_F(Loopback, ThreeFailedOfTwelvePassWithAWarning) {
    CVantorSingleTvTestCase t(&model, "OU1A");
    struct Ctx {
        ScopedFakeNode* fake;
        int ticks = 0;
    } ctx{&fake};
    // Readings 4, 5 and 6 fail.
    ProgressSink sink{&ctx, [](void* c, int, int, const char* text) {
                          auto* x = static_cast<Ctx*>(c);
                          if (std::string(text).find("Checking cable") == std::string::npos) return;
                          ++x->ticks;
                          if (x->ticks == 3) x->fake->node.failing.insert("k:7,10,211");
                          if (x->ticks == 6) x->fake->node.failing.erase("k:7,10,211");
                      }};
    t.Execute(&sink);
    EXPECT_EQ(t.GetStatus(), kStatusPassed);
    EXPECT_NE(t.GetResult().find("unable to read bit error rate 3 times of total 12 measurements"), std::string::npos)
        << t.GetResult();
}

// Readings slow enough that the node's control timeout (testing time + 120 s) ends the test settings
// before the last one: the reading that spans the end counts for nothing, and no clean pass is given
// for a cable watched only part of the testing time.
TEST_F(Loopback, ReadingsCutShortByTheControlTimeoutAreNoCleanPass) {
    CVantorSingleTvTestCase t(&model, "OU1A");
    // Each reading takes 20 s: with the 5 s pauses the eighth ends past 180 s.
    fake.node.onSend = [this](const std::string& c) {
        if (c == "k:7,10,211") clock.clock().advance(std::chrono::milliseconds(20000));
    };
    t.Execute(nullptr);
    EXPECT_EQ(count("k:7,10,211"), 8);
    EXPECT_EQ(t.GetStatus(), kStatusWarning) << t.GetResult();
    EXPECT_EQ(t.GetResult().find("for the duration of the test there were no bit errors"), std::string::npos)
        << t.GetResult();
    EXPECT_NE(t.GetResult().find("7 of 12 measurements"), std::string::npos) << t.GetResult();
    EXPECT_NE(t.GetResult().find("control timeout"), std::string::npos) << t.GetResult();
    EXPECT_EQ(count("m:5,2,1,1"), 1);  // the clean-up still resets the loop
}

TEST_F(Loopback, ALoopThatCannotBeSetIsNotResetAndCancelGivesFour) {
    fake.node.failing = {"m:5,2,1,3"};
    CVantorSingleTvTestCase t(&model, "OU1A");
    t.Execute(nullptr);
    EXPECT_EQ(t.GetStatus(), kStatusProblems);
    EXPECT_EQ(count("m:5,2,1,3"), 5);
    EXPECT_EQ(count("m:5,2,1,1"), 0);
    EXPECT_NE(t.GetResult().find("Unable to set loop to equipment in outdoor unit"), std::string::npos);

    fake.node.failing.clear();
    CVantorSingleTvTestCase c(&model, "OU1A");
    ProgressSink stop{&c, [](void* x, int, int, const char* text) {
                          if (std::string(text).find("Checking cable") != std::string::npos)
                              static_cast<CTestCase*>(x)->RequestCancel();
                      }};
    c.Execute(&stop);
    EXPECT_EQ(c.GetStatus(), kStatusCancelled);
}

TEST_F(Loopback, CleanUpFailuresAreReportedTogetherWithTheirMarkup) {
    fake.node.failing = {"m:5,2,1,1", "m:8,2,10,300,1,121"};
    CVantorSingleTvTestCase t(&model, "OU1A");
    t.Execute(nullptr);
    EXPECT_EQ(t.GetStatus(), kStatusPassed);
    const std::string r = t.GetResult();
    const auto loop = r.find("Unable to reset the outdoor unit loop to normal state.");
    const auto node = r.find("Unable to reset the network element to normal state.");
    ASSERT_NE(loop, std::string::npos) << r;
    EXPECT_LT(loop, node);
    EXPECT_NE(r.find("<p />Loop will automatically turn off"), std::string::npos) << r;
}

TEST_F(Loopback, NoBfiMeansNoTest) {
    add(7, "ZentriVantor", "OU4B");
    EXPECT_THROW(CVantorSingleTvTestCase(&model, "OU4B"), CTaskException);
}

// The strategy: which loopback tests exist, are offered and selected.
struct LoopbackOffer : ::testing::Test {
    ScopedFakeNode fake;
    void SetUp() override {
        fake.node.answers = {{"k:7,200,1,1", std::string("\x02" "1\x00\x04\x01\x01\x01\x00\x03", 9)},
                             {"k:6,5,1,100,2,1,0", "1"},
                             {"m:4,1", "Vantor 19"}};
    }
    std::vector<std::unique_ptr<CTestCase>> tests(int protection, int connection) {
        fake.node.answers["k:6,5,72,200,2,99"] = std::to_string(protection);
        fake.node.answers["k:11,4"] = std::to_string(connection);
        strategy = std::make_unique<CVantorTestFactoryStrategy>("wp");
        std::string block(25, '\0');
        block[0] = 1;
        block[1] = 6;
        block[8] = 3;
        block[9] = 3;
        block.replace(10, 15, "ZentriVantor   ");
        std::string iu(25, '\0');
        iu[0] = 1;
        iu[8] = 1;
        iu[9] = 3;
        iu.replace(10, 15, "ORVU 19        ");
        const std::string all = iu + block;
        strategy->ParseEquipmentStructure("Vantor 19", reinterpret_cast<const std::uint8_t*>(all.data()), all.size());
        std::vector<std::unique_ptr<CTestCase>> items, out;
        strategy->CreateContainers(items);
        strategy->CreateTests(out);
        return out;
    }
    std::unique_ptr<CVantorTestFactoryStrategy> strategy;
};

CTestCase* loopbackOf(const std::vector<std::unique_ptr<CTestCase>>& list) {
    for (const auto& t : list)
        if (dynamic_cast<CVantorTvTestCase*>(t.get())) return t.get();
    return nullptr;
}

TEST_F(LoopbackOffer, ModeZeroHasNoLoopbackAndTheOverrideOffersItOnAnOperatingHop) {
    EXPECT_EQ(loopbackOf(tests(0, 0)), nullptr);
    // The hop of OU1A operates: without full support the test is there but unavailable.
    auto remote = tests(1, 0);
    CTestCase* t = loopbackOf(remote);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsUnavailable());
    EXPECT_EQ(t->GetDescription(), "Test cannot be performed remotely when the radio hop is operating.");
    auto full = tests(1, 1);
    t = loopbackOf(full);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->IsUnavailable());
    EXPECT_FALSE(t->IsSelected());
    // It carries traffic: the progress page asks before running it.
    EXPECT_EQ(IntrusiveOnOperatingHops({t}), std::vector<std::string>{t->GetName()});
}

// A hop whose radio state the node refused is not known to be operating: remotely the loopback is not
// offered, and the selection says which state was not read instead of calling the hop operating.
TEST_F(LoopbackOffer, AnUnreadHopStateWithholdsTheLoopbackWithItsReason) {
    fake.node.illegal.insert("k:7,200,1,1");
    auto remote = tests(1, 0);
    CTestCase* t = loopbackOf(remote);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsUnavailable());
    EXPECT_FALSE(t->IsSelected());
    const auto& notes = t->GetNotOffered();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(" not offered: the operating state of OU1A was not read ("), std::string::npos) << notes[0];
    EXPECT_EQ(t->GetDescription().find("operating."), std::string::npos) << t->GetDescription();
}

}  // namespace

namespace {

// The second family: the module carries the bus and does the indoor side's work.
TEST(VamoLoopback, TheModuleRunsTheLoopWithItsOwnBridgeAndCommands) {
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    fake.node.answers = {{"k:6,5,72,200,2,99", "1"}};
    for (const char* ok : {"m:5,1", "m:9,5,10,200,9", "m:9,5,10,200,1", "m:5,5,10,200,1,89,2", "m:5,5,10,200,2,89,2",
                           "m:5,2,1,3", "m:5,2,1,1", "m:8,2,10,300,1,121", "m:6,1,2,1,1,180", "m:6,1,2,1,1,600"})
        fake.node.answers[ok] = "OK";
    fake.node.answers["k:6,2,3,1,5,5,2,0"] = "1";
    fake.node.answers["k:6,2,3,1,5,5,2,1,2"] = "2";
    fake.node.answers["k:6,2,3,1,5,5,2,1,1"] = "1";
    fake.node.answers["m:6,1,2,1,0"] = "600";
    fake.node.answers["m:6,200,7,10,211,1,0"] = "5";
    fake.node.answers["k:7,10,211"] = berFrame(0);
    CVamoHardwareModel m;
    m.SetWaypoint("wp");
    auto vamo = std::make_unique<CFe>(5, "Hurn VAMO", "SLOT1", "1");
    vamo->SetPresent(true);
    vamo->SetSoftwareId("", "", "", kVamoSoftwareCode, "D1");
    m.AddFe(std::move(vamo));
    auto ou = std::make_unique<CFe>(6, "PolviVantor", "SLOT1-VAMO:OU2", "12");
    ou->SetPresent(true);
    m.AddFe(std::move(ou));
    m.AddRadio("SLOT1-VAMO:OU2", false, false, 5);
    CVamoTvTestCase t(&m, "SLOT1-VAMO:OU2", 5);
    EXPECT_EQ(t.GetName(), "SLOT1:Tarvex 2: Tarvex cable loopback test (intrusive)");
    EXPECT_EQ(t.GetOwner(), 5);
    EXPECT_EQ(t.GetProgressTotal(), 31);
    EXPECT_FALSE(t.HasAttention());
    t.Execute(nullptr);
    EXPECT_EQ(t.GetStatus(), kStatusPassed) << t.GetResult();
    EXPECT_EQ(std::count(fake.node.sent.begin(), fake.node.sent.end(), "m:8,2,10,300,1,121"), 2);
    EXPECT_EQ(std::count(fake.node.sent.begin(), fake.node.sent.end(), "k:6,2,3,1,5,5,2,1,1"), 1);  // restored
}

}  // namespace

namespace {

// A VAMO module in SLOT1 (unit 5) with its radio OU2 (unit 6).
void AddVamoWithRadio(CHardwareModel& m) {
    auto vamo = std::make_unique<CFe>(5, "Hurn VAMO", "SLOT1", "1");
    vamo->SetPresent(true);
    m.AddFe(std::move(vamo));
    auto ou = std::make_unique<CFe>(6, "PolviVantor", "SLOT1-VAMO:OU2", "12");
    ou->SetPresent(true);
    m.AddFe(std::move(ou));
    m.AddRadio("SLOT1-VAMO:OU2", false, false, 5);
}

TEST(VamoLoopbackOffer, AModuleBelowVersionDOrNotInModeOneGetsNoLoopback) {
    ScopedFakeNode fake;
    fake.node.answers = {{"k:6,5,72,200,2,99", "1"}};
    CVamoTestFactoryStrategy s("wp");
    CHardwareModel& m = s.Model();
    AddVamoWithRadio(m);
    EXPECT_EQ(s.CreateLoopbackTest("SLOT1-VAMO:OU2", 5), nullptr);  // no identity yet
    m.FindFe(5)->SetSoftwareId("", "", "", kVamoSoftwareCode, "C9");
    EXPECT_EQ(s.CreateLoopbackTest("SLOT1-VAMO:OU2", 5), nullptr);
    m.FindFe(5)->SetSoftwareId("", "", "", kVamoSoftwareCode, "D0");
    auto t = s.CreateLoopbackTest("SLOT1-VAMO:OU2", 5);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsSelected());
    m.SetProtectionMode(2, 0, 5);
    EXPECT_EQ(s.CreateLoopbackTest("SLOT1-VAMO:OU2", 5), nullptr);
}

// A module whose software version the node did not give: its loopback is not offered, and says why.
TEST(VamoLoopbackOffer, AModuleWhoseSoftwareWasNotReadSaysWhyItsLoopbackIsNotOffered) {
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    fake.node.answers = {{"k:6,5,72,200,2,99", "1"}, {"m:4,20,3", "S"},
                         {"m:4,20,1", "H"},          {"m:4,20,2", "R"},
                         {"m:4,20,4", kVamoSoftwareCode}};
    fake.node.failing = {"m:4,20,5"};
    CVamoTestFactoryStrategy s("wp");
    CHardwareModel& m = s.Model();
    AddVamoWithRadio(m);
    CVantorSoftwareIdentReader ident(&m);
    ident.SetSlotName("SLOT1");
    ident.Execute(nullptr);
    auto t = s.CreateLoopbackTest("SLOT1-VAMO:OU2", 5);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsUnavailable());
    EXPECT_FALSE(t->IsSelected());
    ASSERT_EQ(t->GetNotOffered().size(), 1u);
    EXPECT_NE(t->GetNotOffered()[0].find("not offered: the software of SLOT1 was not read (no answer to m:4,20,5)"),
              std::string::npos)
        << t->GetNotOffered()[0];
}

}  // namespace

namespace {

// Both families' loopback tests on a scripted node, run as the progress page runs them.
struct LoopbackRoad {
    bool second;
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    CHardwareModel first;
    CVamoHardwareModel vamo;
    std::unique_ptr<CVantorTvTestCase> test;
    std::string failedText;

    explicit LoopbackRoad(bool secondFamily) : second(secondFamily) {
        for (const char* ok : {"m:5,1", "m:9,5,10,200,9", "m:9,5,10,200,1", "m:5,2,1,3", "m:5,2,1,1",
                               "m:8,2,10,300,1,121", "m:6,1,2,1,1,180", "m:6,1,2,1,1,600"})
            fake.node.answers[ok] = "OK";
        fake.node.answers["m:6,1,2,1,0"] = "600";
        fake.node.answers["m:6,200,7,10,211,1,0"] = "5";
        fake.node.answers["k:7,10,211"] = berFrame(0);
        fake.node.answers[bridge(-1)] = "1";
        fake.node.answers[bridge(2)] = "2";
        fake.node.answers[bridge(1)] = "1";
        if (second) {
            fake.node.answers["k:6,5,72,200,2,99"] = "1";
            for (const char* ok : {"m:5,5,10,200,1,89,2", "m:5,5,10,200,2,89,2"})
                fake.node.answers[ok] = "OK";
            vamo.SetWaypoint("wp");
            auto module = std::make_unique<CFe>(5, "Hurn VAMO", "SLOT1", "1");
            module->SetPresent(true);
            module->SetSoftwareId("", "", "", kVamoSoftwareCode, "D1");
            vamo.AddFe(std::move(module));
            auto ou = std::make_unique<CFe>(6, "PolviVantor", "SLOT1-VAMO:OU2", "12");
            ou->SetPresent(true);
            vamo.AddFe(std::move(ou));
            vamo.AddRadio("SLOT1-VAMO:OU2", false, false, 5);
            test = std::make_unique<CVamoTvTestCase>(&vamo, "SLOT1-VAMO:OU2", 5);
        } else {
            for (const char* ok : {"m:5,5,10,200,1,89,1,1", "m:5,5,10,200,2,89,1,1"})
                fake.node.answers[ok] = "OK";
            first.SetWaypoint("wp");
            first.SetProtectionMode(1, 0, 0);
            for (auto [fe, type, slot] :
                 {std::tuple{1, "ORVU 19", "IUA"}, std::tuple{3, "ZentriVantor", "OU1A"}}) {
                auto u = std::make_unique<CFe>(fe, type, slot);
                u->SetPresent(true);
                first.AddFe(std::move(u));
            }
            test = std::make_unique<CVantorSingleTvTestCase>(&first, "OU1A");
        }
    }
    // The family's own text of a command: "SWEEP1" and "SWEEP2" switch the generator and the
    // detector onto the bus.
    std::string command(const std::string& name) const {
        if (name.rfind("SWEEP", 0) != 0) return name;
        return "m:5,5,10,200," + name.substr(5) + (second ? ",89,2" : ",89,1,1");
    }
    std::string label(const char* what) const {
        return std::string(what) + (second ? " (second family)" : " (first family)");
    }
    // The branching bridge: its read (value -1) or a write of value.
    std::string bridge(int value) const {
        const std::string head = second ? "k:6,2,3,1,5,5,2" : "k:6,2,3,1,5,16,83";
        return head + (value < 0 ? ",0" : ",1," + std::to_string(value));
    }
    void run(CTestRun& r) {
        CTestRun::View v;
        v.failed = [this](const std::string& text) { failedText = text; };
        r.RunHere({test.get()}, v);
    }
    int count(const std::string& c) const {
        return static_cast<int>(std::count(fake.node.sent.begin(), fake.node.sent.end(), c));
    }
    // The commands that went out after the first one equal to command.
    std::vector<std::string> after(const std::string& command) const {
        const auto& s = fake.node.sent;
        auto it = std::find(s.begin(), s.end(), command);
        return it == s.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, s.end());
    }
    // The clean-up's commands in order: everything this run's set-up may have changed.
    std::vector<std::string> cleanUp(bool loop) const {
        std::vector<std::string> c{"m:9,5,10,200,9"};
        if (loop) c.push_back("m:5,2,1,1");
        for (const std::string& x : {bridge(1), std::string("m:8,2,10,300,1,121"),
                                     std::string("m:6,1,2,1,1,600"), std::string("m:5,1")})
            c.push_back(x);
        return c;
    }
};

// A Stop while a set-up command waits for its answer, or in the pause between two attempts of the
// loop: nothing more of the set-up goes out, the clean-up switches off whatever may have been
// switched on (the loop too, when its command went out), and the test reports the Stop as such.
TEST(LoopbackStop, NothingGoesOutAfterAStopAndTheCleanUpSwitchesOffWhatMayBeOn) {
    struct Case {
        const char* what;
        const char* at;     // the command during which the user stops
        bool refusedFirst;  // the node refuses it, and the Stop comes in the pause before the next attempt
        bool loopMaybeOn;
    };
    const Case cases[] = {
        {"stop while the loop is switched on", "m:5,2,1,3", false, true},
        {"stop in the pause between two loop attempts", "m:5,2,1,3", true, true},
        {"stop while the control timeout is set", "m:6,1,2,1,1,180", false, false},
        {"stop while the generator is switched onto the bus", "SWEEP1", false, false},
    };
    for (const bool second : {false, true}) {
        for (const Case& c : cases) {
            LoopbackRoad road(second);
            const std::string at = road.command(c.at);
            CTestRun run;
            bool stopped = false;
            road.fake.node.onSend = [&](const std::string& command) {
                if (stopped || command != at) return;
                stopped = true;
                run.Stop();
                if (c.refusedFirst)
                    throw CTaskException("Command " + command + " was refused by the network element.");
                // The link wrote the command; the Stop cut its wait.
                throw CTaskException(kStoppedByUser, CTaskException::kStopped);
            };
            road.run(run);
            const std::string label = road.label(c.what);
            ASSERT_TRUE(stopped) << label;
            EXPECT_EQ(road.count(at), 1) << label;
            EXPECT_EQ(road.after(at), road.cleanUp(c.loopMaybeOn)) << label;
            EXPECT_EQ(road.test->GetStatusText(), "Cancelled") << label << road.test->GetResult();
            const std::string result = road.test->GetResult();
            EXPECT_EQ(result.find("Unable to"), std::string::npos) << label << result;
            EXPECT_EQ(result.find("broken cable"), std::string::npos) << label << result;
            EXPECT_EQ(run.LastOutcome(), CTestRun::Outcome::Stopped) << label;
            EXPECT_TRUE(road.failedText.empty()) << label << road.failedText;
        }
    }
}

// The node stops answering during the test: the run ends there, and the clean-up still tries the
// node, each command once with a short wait. A node that answers again is put back in full; one
// that stays silent gets one brief try, and the user is told which settings may still be on it.
TEST(LoopbackSilent, TheCleanUpTriesTheNodeAndNamesWhatMayStillBeOnIt) {
    struct Case {
        const char* what;
        const char* silentAt;  // the command that gets no answer
        bool staysSilent;      // the node answers nothing from then on
        bool loop;             // the loop was (or may have been) switched on
    };
    const Case cases[] = {
        {"a reading times out, the node answers again", "k:7,10,211", false, true},
        {"the loop command times out, the node answers again", "m:5,2,1,3", false, true},
        {"a reading times out, the node stays silent", "k:7,10,211", true, true},
        {"the generator command times out, the node stays silent", "SWEEP2", true, false},
    };
    for (const bool second : {false, true}) {
        for (const Case& c : cases) {
            LoopbackRoad road(second);
            const std::string at = road.command(c.silentAt);
            road.fake.node.silent.insert(at);
            if (c.staysSilent)
                road.fake.node.onSend = [&road, &at](const std::string& command) {
                    if (command == at) road.fake.node.mute = true;
                };
            CTestRun run;
            road.run(run);
            const std::string label = road.label(c.what);
            EXPECT_EQ(run.LastOutcome(), CTestRun::Outcome::NodeSilent) << label;
            EXPECT_EQ(road.test->GetStatusText(), "Warning") << label;
            EXPECT_NE(road.failedText.find("The node does not answer."), std::string::npos) << label;
            const std::vector<std::string> after = road.after(at);
            const std::vector<std::string> all = road.cleanUp(c.loop);
            if (!c.staysSilent) {
                // Every clean-up command went out, each with the short wait of its own.
                EXPECT_EQ(after, all) << label;
                for (std::size_t i = road.fake.node.sent.size() - after.size();
                     i < road.fake.node.sent.size(); ++i)
                    EXPECT_EQ(road.fake.node.waitLimits[i], RunWatch::kCleanupWaitMs) << label << " " << i;
                EXPECT_TRUE(road.test->GetLeftOnNode().empty()) << label;
                EXPECT_EQ(road.failedText.find("may still be on the node"), std::string::npos) << label;
            } else {
                // One brief try; the rest is named to the user.
                EXPECT_EQ(after, std::vector<std::string>{all.front()}) << label;
                EXPECT_NE(road.failedText.find("These settings may still be on the node"), std::string::npos)
                    << label;
                const std::string ou = second ? "SLOT1-VAMO:OU2" : "OU1A";
                EXPECT_EQ(road.failedText.find("the loop of the outdoor unit " + ou) != std::string::npos,
                          c.loop)
                    << label << road.failedText;
                EXPECT_NE(road.failedText.find("the branching bridge setting"), std::string::npos) << label;
                EXPECT_NE(road.failedText.find("the control timeout 180 s (600 s before the test)"),
                          std::string::npos)
                    << label << road.failedText;
            }
        }
    }
}

}  // namespace


#include "TestSession.h"
#include "nodesim/src/SimNode.h"
#include "support/sim/NodeStateCensus.h"
#include "support/sim/SimLink.h"

namespace {

// The loopback test of hop 1 on the simulated demo node, detected as the wizard does.
struct LoopbackOnTheNode {
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link{"demo"};
    CTestSession session;
    CTestCase* test = nullptr;
    LoopbackOnTheNode() {
        RegisterNodeFamilies();
        std::string type;
        session.DetectNodeStrategy(link.nodeName(), type, nullptr);
        for (CTestCase* c : session.GetContainers()) c->Execute(nullptr);
        session.CreateTestList(nullptr);
        for (CTestCase* t : session.GetTests(1, 0))
            if (dynamic_cast<CVantorTvTestCase*>(t)) test = t;
    }
    ~LoopbackOnTheNode() {
        for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
            RegisterNodeStrategy(t, nullptr);
    }
    // Units whose outdoor loop the node holds, by the node's own state.
    int loopsOn() {
        int n = 0;
        for (const auto& [key, value] : link.node().allValues())
            if (key.second == "sim:loop" && value == "on") ++n;
        return n;
    }
};

// The wizard closes during the test: the test stops and its clean-up still goes out, each command
// once with a brief wait. A node that answers is put back; a silent one costs one brief wait and the
// user is told what may still be on it; giving the clean-up up ends it at once.
TEST(LoopbackClose, TheCleanUpStillPutsTheNodeBackWithBriefWaits) {
    enum class Node { Answers, FallsSilent, RefusesTheLoopsEnd, CleanUpGivenUp };
    const struct {
        const char* what;
        Node node;
        bool loopStays;
        std::size_t sentAfterClose;  // commands that reached the node after the close
    } cases[] = {
        {"a node that answers", Node::Answers, false, 7},
        {"a node that falls silent", Node::FallsSilent, true, 1},
        {"a node that refuses the loop's end: tried once", Node::RefusesTheLoopsEnd, true, 7},
        {"the clean-up given up after its first command", Node::CleanUpGivenUp, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackOnTheNode road;
        ASSERT_NE(road.test, nullptr);
        CTestRun run;
        std::string failed;
        std::size_t atClose = 0;
        std::int64_t closedAt = -1;
        bool cleaning = false;
        CTestRun::View view;
        view.failed = [&](const std::string& text) { failed = text; };
        view.progress = [&](int, int, const std::string& text) {
            if (closedAt < 0 && text.find("Checking cable") != std::string::npos) {
                EXPECT_EQ(road.loopsOn(), 1);
                if (c.node == Node::FallsSilent) road.link.node().injectFault("*", sim::Fault::Silence);
                if (c.node == Node::RefusesTheLoopsEnd) road.link.node().injectFault("m:5,2,1,1", sim::Fault::RefuseIllegal);
                atClose = road.link.node().received().size();
                closedAt = road.clock.clock().elapsedMs();
                run.StopForClose();
            } else if (c.node == Node::CleanUpGivenUp && text.find("Cleaning up") != std::string::npos) {
                // The first report comes before the clean-up's first command, the next after it.
                if (cleaning) run.Abandon();
                cleaning = true;
            }
        };
        run.RunHere({road.test}, view);
        ASSERT_GE(closedAt, 0);
        EXPECT_EQ(road.test->GetStatusText(), "Cancelled") << road.test->GetResult();
        EXPECT_EQ(road.loopsOn(), c.loopStays ? 1 : 0);
        EXPECT_EQ(road.link.node().received().size() - atClose, c.sentAfterClose);
        // One brief wait at most: the link's own wait is 5 s with a repeat.
        EXPECT_LT(road.clock.clock().elapsedMs() - closedAt, 2 * ovra::CleanupScope::kWaitAfterCancelMs);
        EXPECT_EQ(failed.find("the loop of the outdoor unit OU1A") != std::string::npos, c.loopStays) << failed;
        // A node put back in full gets no notice.
        EXPECT_EQ(failed.find("may still be on the node") != std::string::npos, c.loopStays) << failed;
    }
}

}  // namespace

namespace {

// The node's own settings the test changes and puts back: what it holds of them, read whole.
std::map<std::pair<int, std::string>, std::string> SettingsOf(sim::SimNode& node) {
    return censustest::settingsUnder(node, "k:6,");
}

// A clean-up that could not put a setting back leaves it with the test's value: a new run must not
// read that value as the node's (and put it "back" at its end). What was left goes back first; while
// it cannot, the test does not run and what is left stays named.
TEST(LoopbackRunAgain, WhatAnEarlierRunLeftGoesBackBeforeTheTestRunsAgain) {
    const struct {
        const char* what;
        const char* pattern;  // what the node does not take in the first run's clean-up
        sim::Fault fault;
        bool stillSo;  // the node still does not take it when the test is run again
    } cases[] = {
        {"the node falls silent during the test", "*", sim::Fault::Silence, false},
        {"the control timeout's restore is refused", "m:6,1,2,1,1,900", sim::Fault::RefuseFunctional, false},
        {"the control timeout's restore is refused again", "m:6,1,2,1,1,900", sim::Fault::RefuseFunctional, true},
        {"the gating time's restore is refused", "m:6,200,7,10,211,1,1,20", sim::Fault::RefuseFunctional, false},
        {"the branching bridge's restore is refused", "k:6,2,3,1,5,16,83,1,3", sim::Fault::RefuseFunctional, false},
        {"the loop's end is refused", "m:5,2,1,1", sim::Fault::RefuseIllegal, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackOnTheNode road;
        ASSERT_NE(road.test, nullptr);
        sim::SimNode& node = road.link.node();
        node.setValue("k:6,1,2,1,0", "900");
        node.setValue("k:6,2,3,1,5,16,83,0", "3");
        node.setValue("k:6,200,7,10,211,1,0", "20", 1);
        const auto before = SettingsOf(node);
        CTestRun first;
        CTestRun::View view;
        bool stopped = false;
        view.progress = [&](int, int, const std::string& text) {
            if (stopped || text.find("Checking cable") == std::string::npos) return;
            stopped = true;
            node.injectFault(c.pattern, c.fault);
            // A silent node ends the run by itself.
            if (std::string(c.pattern) != "*") first.Stop();
        };
        first.RunHere({road.test}, view);
        ASSERT_TRUE(stopped);
        ASSERT_FALSE(road.test->GetLeftOnNode().empty());
        if (c.stillSo) {
            node.clearReceived();
            CTestRun again;
            again.RunHere({road.test}, CTestRun::View{});
            EXPECT_EQ(road.test->GetStatus(), kStatusProblems) << road.test->GetResult();
            EXPECT_NE(road.test->GetResult().find("Not run: the settings its earlier run left on the node could "
                                                  "not be put back"),
                      std::string::npos)
                << road.test->GetResult();
            EXPECT_FALSE(road.test->GetLeftOnNode().empty());
            for (const std::string& r : node.received())
                EXPECT_EQ(r.find("m:5,2,1,3"), std::string::npos) << "the test ran: " << r;
        }
        node.clearFaults();
        // The test runs again in full: stopped at its first reading, its clean-up puts the node back.
        CTestRun last;
        bool measuring = false;
        CTestRun::View lastView;
        lastView.progress = [&](int, int, const std::string& text) {
            if (measuring || text.find("Checking cable") == std::string::npos) return;
            measuring = true;
            EXPECT_EQ(road.loopsOn(), 1);
            last.Stop();
        };
        last.RunHere({road.test}, lastView);
        EXPECT_TRUE(measuring);
        EXPECT_EQ(road.test->GetStatusText(), "Cancelled") << road.test->GetResult();
        EXPECT_TRUE(road.test->GetLeftOnNode().empty());
        EXPECT_EQ(SettingsOf(node), before);
        EXPECT_EQ(road.loopsOn(), 0);
        EXPECT_TRUE(censustest::heldStates(node).empty()) << censustest::listed(censustest::heldStates(node));
    }
}

}  // namespace
