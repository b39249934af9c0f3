// The unit list and the software lists of the demo node, near and far, read through the model.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "Dunmere.h"
#include "qel/families/FamilyWorld.h"

namespace {

struct Ends : CSwmCallback {
    std::mutex mutex;
    int ends = 0, errors = 0;
    int CBTransactionReport(long, std::uint16_t event, std::intptr_t* data) override {
        std::lock_guard<std::mutex> g(mutex);
        if (event == SWM_REPORT_STEP && data[0] == -3) ++ends;
        if (event == SWM_REPORT_ERROR) ++errors;
        return 0;
    }
    int seen() {
        std::lock_guard<std::mutex> g(mutex);
        return ends + errors;
    }
};

std::string Units(const CDunmere& core) {
    std::string out;
    for (int i = 0; i < core.GetNumberOfFEs(); ++i)
        out += (out.empty() ? "" : " ") + std::to_string(core.GetFENumber(i)) + "=" + core.GetFEAt(i)->GetFeName() +
               "@" + core.GetFEAt(i)->GetFeSlotID();
    return out;
}

class SwmDemoNode : public ::testing::Test {
protected:
    void SetUp() override {
        familytest::AnsweringSink sink(1);
        ASSERT_EQ(w.Connect(sink), 0);
        core.AttachOvraCore(&w.link.core());
        core.AttachQEL(w.root.get());
        core.SetMessageSink([this](const std::string& m) { messages.push_back(m); });
    }
    familytest::World w{"demo"};
    Ends cb;
    CDunmere core{&cb};
    std::vector<std::string> messages;
};

TEST_F(SwmDemoNode, ListsNearAndFarUnitsAndReadsEveryUnitsBanks) {
    EXPECT_EQ(core.ReadFEConfiguration(), 6);
    EXPECT_EQ(Units(core),
              "1=IUA:ORVU 19@1 2=SLOT3A:TV@13 3=OU1A:ZentriVantor@16 4=OU2A:PolviVantor@17 "
              "1001=FarEnd IUA:ORVU 19@IUA 1003=FarEnd OU1A:ZentriVantor@OU1A");
    EXPECT_TRUE(messages.empty());
    for (int i = 0; i < core.GetNumberOfFEs(); ++i) {
        const int before = cb.seen();
        const long id = core.RegisterReadSWConfiguration(i, nullptr);
        ASSERT_GE(id, 0);
        core.ActivateTransaction(id);
        for (int k = 0; k < 2000 && cb.seen() == before; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(cb.errors, 0) << "unit index " << i;
        EXPECT_EQ(core.GetNumberOfSWUnits(i), 3) << "unit index " << i;
    }
    CDunmere::Position pos;
    int far = 0;
    for (CSwmSwUnit* u = core.GetSWUnitFirst(pos, -1); u; u = core.GetSWUnitNext(pos, -1))
        if (u->GetFE() > 1000) {
            ++far;
            EXPECT_EQ(u->GetHopID(), 1);
        }
    EXPECT_EQ(far, 6);
}

TEST_F(SwmDemoNode, DeadUnitsAreLeftOutWithOneMessage) {
    for (int unit : {1, 2, 3, 4}) w.root->setFeDead(unit, 0);
    // Far units are found through the listed near radio: with it dead, none are left.
    EXPECT_EQ(core.ReadFEConfiguration(), 0);
    EXPECT_EQ(messages.size(), 1u);
    w.root->flushDeathRow();
    w.root->setFeDead(1003, 1);
    messages.clear();
    EXPECT_EQ(core.ReadFEConfiguration(), 5);
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace

namespace {

TEST(SwmFarUnits, EveryHopsFarNodeIsListedAndVamoIndoorUnitsAreNot) {
    familytest::World w("far_types");
    CQelProgressInfo sink;
    ASSERT_GE(w.Connect(sink), 0);
    CDunmere core;
    core.AttachOvraCore(&w.link.core());
    core.AttachQEL(w.root.get());
    EXPECT_EQ(core.ReadFEConfiguration(), 12);
    EXPECT_EQ(Units(core),
              "1=IUA:ORVU 19@1 2=SLOT3A:TV@13 3=OU3A:ZentriVantor@131 4=OU4A:ZentriVantor@132 "
              "5=OU1A:ZentriVantor@16 6=OU2A:PolviVantor@17 3001=FarEnd IUA:WOKB@IUA 3003=FarEnd "
              "OU1A:ZentriVantor@OU1A 1001=FarEnd IUA:ZEMI@IUA 1003=FarEnd OU1A:ZentriVantor@OU1A 2001=FarEnd "
              "IUA:WOKA@IUA 2003=FarEnd OU1A:ZentriVantor@OU1A");

    struct Case {
        bool indoor;
        const char* type;
        bool skipped;
    } cases[] = {{true, "VAMO", true}, {true, "vamo", true}, {true, "VaMo", true},
                 {false, "VAMO", false}, {true, "Hurn VAMO", false}, {true, "ZEMI", false}};
    for (const auto& c : cases) EXPECT_EQ(SwmSkipsFarUnit(c.indoor, c.type), c.skipped) << c.type << c.indoor;
}

}  // namespace
