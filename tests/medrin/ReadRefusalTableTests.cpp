// Every verdict of the wizard's tests ("passed", "OK", "found", "no errors") stands on readings: each
// test runs with each read of its healthy run refused, then unanswered (a read it repeats also refused
// after its first answer), and gives no verdict without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HdlcCounter.h"
#include "HdlcTest.h"
#include "MedrinFakes.h"
#include "NodeStrategies.h"
#include "TestRun.h"
#include "TestSession.h"
#include "TvLoopbackTest.h"
#include "TvPreAnalysis.h"
#include "WizardCore.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

using namespace medrin;
using namespace medrintest;

namespace {

// Commands that set something on the node; the table refuses reads only.
bool IsWrite(const std::string& c) {
    static const char* const kWrites[] = {"m:11,50,200,",    "m:7,200,200,24,2,", "m:5,",   "m:9,5,10,200,",
                                          "m:6,1,2,1,1,",    "m:6,200,7,10,211,1,1,", "k:13,1",
                                          "m:8,2,10,300,1,", "k:5,5,72,200,1,"};
    for (const char* w : kWrites)
        if (c.rfind(w, 0) == 0) return true;
    // The branching bridge: "k:6,2,3,1,5,<a>,<b>,0" reads it, "...,1,<v>" writes it.
    return c.rfind("k:6,2,3,1,5,", 0) == 0 && std::count(c.begin(), c.end(), ',') != 7;
}

// The distinct reads of a run. An alarm text names a finding but no verdict stands on it: it is not
// refused here. pageByPrefix: the history pages, asked from the newest time seen, count as one read.
std::vector<std::string> Reads(const std::vector<std::string>& sent, bool pageByPrefix) {
    std::vector<std::string> out;
    for (std::string c : sent) {
        if (IsWrite(c) || c.rfind("k:6,6,1,", 0) == 0) continue;
        if (pageByPrefix && c.rfind("k:13,4,", 0) == 0) c = "k:13,4,";
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// A run with read refused (or unanswered) gives neither a pass nor a finding, and says what it lacks.
// later: the read was answered once; a sampling test may then pass on its other samples, saying how
// many it could not read and why.
void ExpectNoVerdictWithout(const CTestCase& t, const std::string& read, bool silent, bool later = false) {
    const std::string said = t.GetName() + "\n" + t.GetResult() + "\n" + Join(t.GetNotOffered());
    SCOPED_TRACE(said);
    if (later && said.find("was unable to read") != std::string::npos) {
        EXPECT_NE(said.find(read), std::string::npos);
        return;
    }
    if (t.IsUnavailable()) {
        EXPECT_FALSE(t.GetNotOffered().empty());
    } else {
        EXPECT_TRUE(t.IsExecuted());
        EXPECT_NE(t.GetStatus(), kStatusPassed);
        if (t.GetStatus() == kStatusFailed) {
            // A failure is a reading the test could not make, not a finding.
            EXPECT_NE(t.GetName().find("Error occurred"), std::string::npos);
        }
    }
    for (const char* verdict : {"no bit errors detected", "no faults detected", "Errors detected in",
                                "Bit errors were detected", "Based on alarm", "Skipped", "Connection break"})
        EXPECT_EQ(said.find(verdict), std::string::npos) << verdict;
    if (silent)
        EXPECT_NE(said.find("does not answer"), std::string::npos);
    else
        EXPECT_NE(said.find(read), std::string::npos);
}

// How the node spoils a read: refuses it, leaves it unanswered, or refuses it from its second time on.
enum class Spoil { Refused, Unanswered, RefusedLater };

struct Kind {
    const char* what;
    std::function<std::unique_ptr<CTestCase>(CHardwareModel&)> make;
    std::vector<std::string> mustRead;  // the healthy run reads these: the table is not empty
    bool preparation = false;           // the welcome page runs it, not the progress page
    const char* finding = nullptr;      // the healthy run's finding; null: it passes
};

// Runs a test as the wizard does: an item of the preparation on its own, a test by the progress page.
void RunAsTheWizardDoes(const Kind& kind, CTestCase& t) {
    if (kind.preparation) {
        ExecuteGuarded(t, nullptr);
        return;
    }
    CTestRun run;
    run.RunHere({&t}, CTestRun::View{});
}

// Made as the test list makes it: with the connection open.
std::unique_ptr<CTestCase> Make(const Kind& kind, CHardwareModel& model) {
    model.OpenClient();
    auto t = kind.make(model);
    model.CloseClient();
    return t;
}

// Each kind runs on a healthy Node first, then on a fresh one for each read of that run, refused
// and then unanswered. Node: model(), sent() since it was made, and spoil(read, silent).
template <typename Node>
void RunTheTable(const std::vector<Kind>& kinds, bool pageByPrefix) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::vector<std::string> reads, healthy;
        {
            Node node;
            auto t = Make(kind, node.model());
            RunAsTheWizardDoes(kind, *t);
            // A verdict: a pass, or a finding that every read was there for.
            ASSERT_EQ(t->GetStatus(), kind.finding ? kStatusFailed : kStatusPassed) << t->GetName() << t->GetResult();
            if (kind.finding) {
                ASSERT_EQ(t->GetName().find(kind.finding), 0u) << t->GetName();
            }
            reads = Reads(node.sent(), pageByPrefix);
            healthy = node.sent();
        }
        for (const std::string& r : kind.mustRead)
            EXPECT_NE(std::find(reads.begin(), reads.end(), r), reads.end()) << r;
        for (const std::string& read : reads) {
            // A read the run makes again (a counter each cycle) is also refused only after its first
            // answer: a later cycle's reading is needed as much as the first.
            std::vector<Spoil> ways{Spoil::Refused, Spoil::Unanswered};
            if (std::count(healthy.begin(), healthy.end(), read) > 1) ways.push_back(Spoil::RefusedLater);
            for (Spoil how : ways) {
                SCOPED_TRACE(read + (how == Spoil::Unanswered ? " unanswered"
                                     : how == Spoil::Refused  ? " refused"
                                                              : " refused after its first answer"));
                Node node;
                node.spoil(read, how);
                auto t = Make(kind, node.model());
                if (!t->IsUnavailable()) RunAsTheWizardDoes(kind, *t);
                ExpectNoVerdictWithout(*t, read, how == Spoil::Unanswered, how == Spoil::RefusedLater);
            }
        }
    }
}

// The demo node with values of its own (counters well above 0 that rise, a lock-lost count that
// rises with them, voltages off the defaults), detected and identified by the wizard.
struct DemoNode {
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link{"demo"};
    CTestSession session;
    CVantorTestFactoryStrategy* strategy = nullptr;

    DemoNode() {
        sim::SimNode& n = link.node();
        n.setValue("k:4,20,5", "E9", 3);  // the OU keeps a counter of its own
        n.setValue("sim:hdlc:m:9,200,5,1,0", "41", 1);
        n.setValue("sim:hdlc.step", "3", 1);
        n.setValue("sim:hdlc:m:9,200,2,0", "12", 3);
        n.setValue("sim:lock.lost", "7", 3);
        n.setValue("sim:lock.step", "1", 3);
        n.setValue("sim:supply.mv", "47250", 1);
        n.setValue("sim:bus.mv:1", "53250", 1);
        n.setValue("k:6,200,7,10,211,1,0", "7", 1);
        n.setValue("k:6,5,1,200,2,0", "1", 1);  // the OU's power is on
        RegisterNodeStrategy("Vantor 19", [this](const std::string& waypoint) {
            auto s = std::make_unique<CVantorTestFactoryStrategy>(waypoint);
            strategy = s.get();
            return s;
        });
        std::string type;
        session.DetectNodeStrategy(link.nodeName(), type, nullptr);
        for (CTestCase* c : session.GetContainers()) c->Execute(nullptr);
        link.node().clearReceived();
    }
    ~DemoNode() {
        for (const char* t : {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"})
            RegisterNodeStrategy(t, nullptr);
    }
    CHardwareModel& model() { return strategy->Model(); }
    std::vector<std::string> sent() { return link.node().received(); }
    void spoil(const std::string& read, Spoil how) {
        link.node().injectFault(read, how == Spoil::Unanswered ? sim::Fault::Silence : sim::Fault::RefuseIllegal, -1, 0,
                                how == Spoil::RefusedLater ? 1 : 0);
    }
};

const std::vector<Kind> kFirstFamily = {
    {"pre-analysis",
     [](CHardwareModel& m) { return std::make_unique<CVantorTvPreAnalysis>(&m, "OU1A"); },
     {"k:7,200,1,1", "m:6,5,1,6,0", "k:7,11,400", "k:7,1,401", "m:9,200,1,1,6", "m:7,200,200,24,0"},
     true},
    // The outdoor unit gone from the structure while the interface stays locked: a finding.
    {"pre-analysis of an absent outdoor unit",
     [](CHardwareModel& m) {
         m.FindFe(3)->SetPresent(false);
         return std::make_unique<CVantorTvPreAnalysis>(&m, "OU1A");
     },
     {"k:7,200,1,1", "k:6,5,1,200,2,0", "k:7,11,400", "k:7,1,401"},
     true,
     "IUA:Tarvex 1: Connection break."},
    {"non-intrusive test",
     [](CHardwareModel& m) { return std::make_unique<CVantorHDLCTestCase>(&m, 1); },
     {"k:7,200,1,1", "m:9,200,5,1,0", "m:9,200,2,0", "k:7,1,211", "m:8,200,200,1,0", "m:7,200,200,24,1"}},
    {"loopback test",
     [](CHardwareModel& m) { return std::make_unique<CVantorSingleTvTestCase>(&m, "OU1A"); },
     {"m:6,1,2,1,0", "m:6,200,7,10,211,1,0", "k:7,10,211"}},
    // Mode 3: the test asks the node which indoor unit is active.
    {"loopback test of a protected hop",
     [](CHardwareModel& m) {
         m.SetProtectionMode(3, 0, 0);
         return std::make_unique<CVantorProtectedTvTestCase>(&m, "OU1A");
     },
     {"k:7,200,1", "m:6,1,2,1,0", "m:6,200,7,10,211,1,0", "k:7,10,211"}},
};

// The kinds whose name starts with what.
std::vector<Kind> Of(const std::vector<Kind>& kinds, const std::string& what) {
    std::vector<Kind> out;
    for (const Kind& k : kinds)
        if (std::string(k.what).rfind(what, 0) == 0) out.push_back(k);
    return out;
}

// A VAMO module in SLOT1 (unit 5, software D1) with its radio OU2 (unit 6, a counter of its own) on
// hop 2, answered by a scripted node with values of its own: counters that rise, with a lock-lost
// count that rises with them, a bus voltage off the default, a gating time of 7.
struct VamoNode {
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    CVamoHardwareModel vamoModel;
    unsigned indoor = 41, outdoor = 12, lock = 7;

    static std::string Frame(const std::string& payload) {
        return std::string("\x02" "1\x00", 3) + static_cast<char>(payload.size()) + payload + '\x03';
    }
    VamoNode() {
        auto& a = fake.node.answers;
        a = {{"k:6,5,72,200,2,99", "1"},
             {"k:7,200,7,2", Frame(std::string("\x01\x01\x01\x00", 4))},
             {"m:6,5,2,6,0", "Yes"},
             {"k:9,2,200,1,9", "V: 53250"},
             {"m:9,2,200,1,6", "OK 12"},
             {"k:7,1,211", berFrame(0)},
             {"m:7,200,200,24,1", "105,20"},
             {"k:6,2,1,1", std::string("\x02" "1\x00\x00\x03", 5)},
             {"k:13,4,0,70,0", std::string("\x02" "1\x00\x00\x03", 5)},
             {"k:6,2,3,1,5,5,2,0", "1"},
             {"m:6,1,2,1,0", "600"},
             {"m:6,200,7,10,211,1,0", "7"},
             {"k:7,10,211", berFrame(0)}};
        for (const char* ok : {"m:7,200,200,24,2,1,1", "m:7,200,200,24,2,1,0", "m:11,50,200,847260",
                               "m:11,50,200,372816", "m:11,50,200,205738", "m:5,1", "m:9,5,10,200,9",
                               "m:9,5,10,200,1", "m:5,5,10,200,1,89,2", "m:5,5,10,200,2,89,2", "m:5,2,1,3",
                               "m:5,2,1,1", "m:8,2,10,300,1,121", "m:6,1,2,1,1,180", "m:6,1,2,1,1,600",
                               "m:6,200,7,10,211,1,1,5", "m:6,200,7,10,211,1,1,7"})
            a[ok] = "OK";
        a["k:6,2,3,1,5,5,2,1,2"] = "2";
        a["k:6,2,3,1,5,5,2,1,1"] = "1";
        // Every reading of the counters finds them risen, and the lock lost once more.
        fake.node.onSend = [this](const std::string& c) {
            auto& ans = fake.node.answers;
            if (c == "m:9,2,200,5,0") ans[c] = std::to_string(indoor += 3);
            if (c == "m:9,200,2,0") ans[c] = std::to_string(outdoor);
            if (c == "m:8,200,200,1,0") ans[c] = std::to_string(++lock);
        };
        a["m:9,2,200,5,0"] = std::to_string(indoor);
        a["m:9,200,2,0"] = std::to_string(outdoor);
        a["m:8,200,200,1,0"] = std::to_string(lock);
        vamoModel.SetWaypoint("wp");
        auto vamo = std::make_unique<CFe>(5, "Hurn VAMO", "SLOT1", "1");
        vamo->SetPresent(true);
        vamo->SetSoftwareId("", "", "", kVamoSoftwareCode, "D1");
        vamoModel.AddFe(std::move(vamo));
        auto ou = std::make_unique<CFe>(6, "PolviVantor", "SLOT1-VAMO:OU2", "12");
        ou->SetPresent(true);
        ou->SetSoftwareId("", "", "", swproduct::kE, "G0");
        vamoModel.AddFe(std::move(ou));
        vamoModel.AddRadio("SLOT1-VAMO:OU2", true, true, 5);
        fake.node.sent.clear();  // the model's own reads are not the tests'
    }
    CHardwareModel& model() { return vamoModel; }
    std::vector<std::string> sent() { return fake.node.sent; }
    void spoil(const std::string& read, Spoil how) {
        if (how != Spoil::RefusedLater) {
            (how == Spoil::Unanswered ? fake.node.silent : fake.node.failing).insert(read);
            return;
        }
        // Refused from its second sending on: the node fails it before its answer.
        fake.node.onSend = [this, read, answer = fake.node.onSend, times = 0](const std::string& c) mutable {
            if (c == read && ++times == 2) fake.node.failing.insert(read);
            if (answer) answer(c);
        };
    }
};

const std::vector<Kind> kSecondFamily = {
    {"pre-analysis",
     [](CHardwareModel& m) { return std::make_unique<CVamoTvPreAnalysis>(&m, "SLOT1-VAMO:OU2"); },
     {"k:7,200,7,2", "m:6,5,2,6,0", "k:9,2,200,1,9", "m:9,2,200,1,6"},
     true},
    {"non-intrusive test",
     [](CHardwareModel& m) { return std::make_unique<CVamoHDLCTestCase>(&m, 2, 5); },
     {"k:7,200,7,2", "m:9,2,200,5,0", "m:9,200,2,0", "k:7,1,211", "m:8,200,200,1,0", "m:7,200,200,24,1"}},
    {"loopback test",
     [](CHardwareModel& m) { return std::make_unique<CVamoTvTestCase>(&m, "SLOT1-VAMO:OU2", 5); },
     {"k:6,2,3,1,5,5,2,0", "m:6,1,2,1,0", "m:6,200,7,10,211,1,0", "k:7,10,211"}},
};

// One suite a test class: the suites run side by side.
TEST(ReadRefusalPreAnalysis, NoVerdictWithoutItsReadings) {
    RunTheTable<DemoNode>(Of(kFirstFamily, "pre-analysis"), true);
    RunTheTable<VamoNode>(Of(kSecondFamily, "pre-analysis"), false);
}

TEST(ReadRefusalNonIntrusive, NoVerdictWithoutItsReadings) {
    RunTheTable<DemoNode>(Of(kFirstFamily, "non-intrusive"), true);
    RunTheTable<VamoNode>(Of(kSecondFamily, "non-intrusive"), false);
}

TEST(ReadRefusalLoopback, NoVerdictWithoutItsReadings) {
    RunTheTable<DemoNode>(Of(kFirstFamily, "loopback"), true);
    RunTheTable<VamoNode>(Of(kSecondFamily, "loopback"), false);
}

}  // namespace
