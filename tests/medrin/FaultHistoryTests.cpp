#include <gtest/gtest.h>

#include <algorithm>

#include "FaultHistoryReader.h"
#include "HardwareModel.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "support/sim/SimLink.h"

using namespace medrin;

namespace {

// The demo node through the real link; each test gives the units' alarm logs as
// "sb,state,fc,time[,text]" lines (the profile's own alarms are forgotten first).
struct History : ::testing::Test {
    testsupport::SimLink link{"demo"};
    CHardwareModel model;
    CFaultHistoryReader reader;
    void SetUp() override {
        link.node().alarmStore()->clearAll();
        model.SetWaypoint(link.nodeName());
        reader.SetClient(&model.GetClient());
    }
    void setHistory(int fe, const std::string& lines) { link.node().alarmStore()->setHistoryLines(fe, lines); }
    int sentCount(const std::string& prefix) {
        const auto r = link.node().received();
        return static_cast<int>(std::count_if(r.begin(), r.end(), [&](const std::string& c) {
            return c.rfind(prefix, 0) == 0;
        }));
    }
};

std::string entries(int count, unsigned long long from) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "1,2,45," + std::to_string(from + i) + ",Cable fault\n";
    return out;
}

TEST_F(History, SeventyEntriesAskASecondPageThatEndsTheUnit) {
    setHistory(0, entries(70, 1000));
    ASSERT_EQ(reader.ReadUnits(), 0);
    link.node().clearReceived();
    EXPECT_EQ(reader.CollectHistory(2), 0);
    EXPECT_EQ(reader.GetRecords().size(), 70u);
    EXPECT_EQ(reader.GetNewestTimeStamp(), 1069u);
    const auto r = link.node().received();
    EXPECT_NE(std::find(r.begin(), r.end(), "k:13,4,0,70,0"), r.end());
    EXPECT_NE(std::find(r.begin(), r.end(), "k:13,4,70,70,0"), r.end());
    // Every later unit reads from the newest time seen.
    EXPECT_EQ(std::count(r.begin(), r.end(), "k:13,4,0,70,1069"), 4) << ::testing::PrintToString(r);
    // One text request for the seventy records of the same triple.
    EXPECT_EQ(sentCount("k:6,6,1,"), 1);
    EXPECT_EQ(reader.GetRecords().back().text, "Cable fault");
}

// A unit list cut inside a record names only some units: the history of the others would be missing
// from the findings with nothing said.
TEST_F(History, AUnitListCutShortIsAFailureNamed) {
    link.node().setValue("eqs.claim", "60");  // two records and a part of a third
    EXPECT_NE(reader.ReadUnits(), 0);
    EXPECT_NE(reader.LastFailure().find("cut short"), std::string::npos) << reader.LastFailure();
}

// Short records of an older structure release name the same units.
TEST_F(History, UnitsListedInShortRecordsAreRead) {
    link.node().setRelease("2.10");
    setHistory(3, entries(2, 1000));
    ASSERT_EQ(reader.ReadUnits(), 0) << reader.LastFailure();
    EXPECT_EQ(reader.CollectHistory(2), 0);
    EXPECT_EQ(reader.GetRecords().size(), 2u);
}

TEST_F(History, ModeOneCollectsOnlyWhatIsNewerAndSkipsAbsentUnits) {
    setHistory(0, entries(2, 1000));
    ASSERT_EQ(reader.ReadUnits(), 0);
    reader.CollectHistory(2);
    setHistory(0, entries(2, 1000) + "104,1,139,5000,Link down\n");
    auto units = link.node().units();
    units[3].present = false;  // FE 4 is absent
    link.node().setUnits(units);
    ASSERT_EQ(reader.ReadUnits(), 0);
    reader.CollectHistory(2);
    link.node().clearReceived();
    reader.CollectHistory(1);
    ASSERT_EQ(reader.GetRecords().size(), 0u);
    setHistory(0, entries(2, 1000) + "104,1,139,5000,Link down\n104,1,139,6000,Link down\n");
    reader.CollectHistory(1);
    ASSERT_EQ(reader.GetRecords().size(), 1u);
    EXPECT_EQ(reader.GetRecords()[0].faultCode, 139u);
    EXPECT_EQ(reader.GetRecords()[0].timeStamp, 6000u);
    for (const std::string& c : link.node().received()) {
        EXPECT_EQ(c.find('\r'), std::string::npos) << "one terminator, the client's: " << c;
    }
    EXPECT_EQ(reader.ResetHistory(4), 0);
    EXPECT_EQ(sentCount("k:13,1"), 0);
}

TEST_F(History, TimeModeStopsAtTheMarkerAndAtAPageRunningBackwards) {
    ASSERT_EQ(reader.ReadUnits(), 0);
    setHistory(0, entries(1, 10));
    reader.CollectHistory(2);  // newest 10
    // A page ending in the marker (101, 162) ends the unit.
    setHistory(0, entries(1, 10) + "3,0,7,20\n101,0,162,30\n");
    link.node().clearReceived();
    reader.CollectHistory(1);
    EXPECT_EQ(sentCount("k:13,4,0,70,"), 1 + 4);  // FE 0 once, then the four other present units
    // Without the marker the next page is asked from the last time + 1.
    setHistory(0, entries(1, 10) + "3,0,7,20\n101,0,162,30\n3,0,7,40\n101,0,163,50\n");
    link.node().clearReceived();
    reader.CollectHistory(1);
    const auto r = link.node().received();
    EXPECT_NE(std::find(r.begin(), r.end(), "k:13,4,0,70,51"), r.end());
    // A page whose first entry is later than its last ends the unit too.
    setHistory(0, entries(1, 10) + "3,0,7,70\n3,0,8,65\n");
    link.node().clearReceived();
    reader.CollectHistory(1);
    EXPECT_EQ(sentCount("k:13,4,0,70,"), 1 + 4);
}

// A fault text the node refused is no text: the entry says it was not read, with the node's reason.
TEST_F(History, ResetClearsAndARefusedTextSaysWhy) {
    setHistory(0, "5,1,77,100\n");
    ASSERT_EQ(reader.ReadUnits(), 0);
    const struct Case {
        sim::Fault fault;
        const char* why;
    } cases[] = {
        {sim::Fault::RefuseIllegal, "illegal command"},
        {sim::Fault::RefuseFunctional, "functional error"},
        {sim::Fault::RefuseRights, "missing rights"},
        {sim::Fault::Busy, "the node is busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        link.node().clearFaults();
        link.node().injectFault("k:6,6,1,", c.fault);
        reader.CollectHistory(2);
        ASSERT_EQ(reader.GetRecords().size(), 1u);
        const std::string& text = reader.GetRecords()[0].text;
        EXPECT_EQ(text.rfind("Could not read alarm text: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
    link.node().clearFaults();
    EXPECT_EQ(reader.ResetHistory(0), 0);
    EXPECT_EQ(link.node().alarmStore()->historySize(0), 0u);
}

TEST(HistoryAnswer, RawAnswersParseByTheirFirstBytes) {
    std::string payload;
    EXPECT_EQ(CFaultHistoryReader::ParseRawAnswer(std::string("\x02" "1\x00\x02" "ab\x03", 7), payload), 0);
    EXPECT_EQ(payload, "ab");
    EXPECT_EQ(CFaultHistoryReader::ParseRawAnswer("\r", payload), 0);
    EXPECT_TRUE(payload.empty());
    EXPECT_EQ(CFaultHistoryReader::ParseRawAnswer("?", payload), -1);
    EXPECT_EQ(CFaultHistoryReader::ParseRawAnswer("!", payload), -2);
    EXPECT_EQ(CFaultHistoryReader::ParseRawAnswer("#", payload), -3);
    EXPECT_EQ(CFaultHistoryReader::ParseRawAnswer("xyz", payload), CFaultHistoryReader::kFailure);
    // A header that claims more than arrived is refused, not copied past the answer.
    EXPECT_EQ(CFaultHistoryReader::ParseRawAnswer(std::string("\x02" "1\x01\x00" "ab", 6), payload),
              CFaultHistoryReader::kFailure);
    EXPECT_TRUE(payload.empty());
}

}  // namespace
