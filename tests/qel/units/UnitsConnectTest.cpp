// A connected node with both radio families and every plug-in kind: the tree, read-all,
// send-all, the node's status scan over the radios and a node file round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelFile.h"
#include "qel/families/FamilyWorld.h"
#include "qel/units/UnitsWorld.h"
#include "units/AuxFe.h"
#include "units/DavFe.h"
#include "units/LumoFe.h"
#include "units/OrnisFe.h"
#include "units/PlugIn2MFe.h"
#include "units/TormFe.h"
#include "units/TvFe.h"

namespace {

// Joins the failure lines into one text for assertion messages, one per line; without failures it
// is empty.
std::string Failures(const CQelProgressActor& actor) {
    std::string out;
    for (const auto& line : unitstest::FailureLines(actor)) out += line + "\n";
    return out;
}

// False covers two cases, no unit under the key and a unit of another class, because a
// dynamic_cast of a null pointer is null again.
template <class T>
bool Is(CQelNe& ne, const char* key) {
    return dynamic_cast<T*>(ne.FindFe(key)) != nullptr;
}

// GoogleTest builds a new fixture for each test, so every test connects its own node and edits
// made in one cannot reach another.
class UnitsNode : public testing::Test {
protected:
    void SetUp() override {
        CQelProgressInfo sink;
        sink.SetOption(0);
        CQelConnectProgressActor actor(w.root.get(), &w.link.core(), "", -1, 0, true);
        sink.AttachActor(&actor);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on a
        // connected tree.
        ASSERT_EQ(actor.ActRefresh(sink), 0) << Failures(actor);
        EXPECT_EQ(actor.GetFailureList().size(), 0u) << Failures(actor);
        // The sink outlives the actor, which was declared later, so it must not keep the pointer.
        sink.AttachActor(nullptr);
        ASSERT_NE(w.pelta(), nullptr);
    }
    familytest::World w{"pelta_units"};
};

TEST_F(UnitsNode, EveryKindIsModelledByItsFamily) {
    CQelNe& ne = *w.ne();
    EXPECT_TRUE(Is<CQel4x2Fe>(ne, "11"));
    EXPECT_TRUE(Is<CQelTormFe>(ne, "12"));
    EXPECT_TRUE(Is<CQelSarkoFe>(ne, "13"));
    // Keys 131 and 132 hold one radio of each family, just as 16 and 17 do.
    EXPECT_TRUE(Is<CQelOrnisFe>(ne, "131"));
    EXPECT_TRUE(Is<CQelLumoFe>(ne, "132"));
    EXPECT_TRUE(Is<CQel16x2Fe>(ne, "14"));
    EXPECT_TRUE(Is<CQelAuxFe>(ne, "15"));
    EXPECT_TRUE(Is<CQelOrnisFe>(ne, "16"));
    EXPECT_TRUE(Is<CQelLumoFe>(ne, "17"));
    EXPECT_TRUE(Is<CQelDavFe>(ne, "25"));
    // Asserted and not merely expected, because the next line dereferences the unit.
    ASSERT_TRUE(Is<CQelOrnisFe>(ne, "26"));
    EXPECT_EQ(ne.FindFe("26")->IsA(), 2);
    // The connect read the radio's hardware ranges.
    unsigned long low = 0, high = 0;
    dynamic_cast<CQelOrnisFe*>(ne.FindFe("16"))->GetTxFrequencyRange(1, 0, low, high);
    // The range started at 0, so this value can only have been filled in by the call.
    EXPECT_EQ(high, 39438000ul);
}

TEST_F(UnitsNode, ReadAllAndSendAllWithoutFailures) {
    CQelReadAllFromNodeProgressActor readAll(w.root.get(), &w.link.core());
    CQelProgressInfo readSink(prgs_info_refresh);
    readSink.SetOption(0);
    readSink.AttachActor(&readAll);
    EXPECT_EQ(readAll.ActRefresh(readSink), 0) << Failures(readAll);
    EXPECT_EQ(readAll.GetCountOfFailedItems(), 0) << Failures(readAll);
    readSink.AttachActor(nullptr);

    // The user edits items of a plug-in and of each radio family; send-all takes them to the node.
    CQelNe& ne = *w.ne();
    // The four values differ from one another, so a value that lands at the wrong unit shows up in
    // the checks below.
    unitstest::List(ne.FindFe("15")->FindSb(1), 1473)->SetFenkAttr(9);
    unitstest::List(ne.FindFe("12")->FindSb(4), 1557)->SetFenkAttr(16);
    unitstest::List(ne.FindFe("16"), 1110)->SetFenkAttr(2);
    unitstest::List(ne.FindFe("17"), 1139)->SetFenkAttr(1);
    CQelSendAllProgressActor sendAll(w.root.get(), &w.link.core());
    CQelProgressInfo sendSink(prgs_info_send);
    sendSink.SetOption(0);
    sendSink.AttachActor(&sendAll);
    EXPECT_EQ(sendAll.ActSend(sendSink), 0) << Failures(sendAll);
    EXPECT_EQ(sendAll.GetCountOfFailedItems(), 0) << Failures(sendAll);
    sendSink.AttachActor(nullptr);
    // Checked at the node itself and not in the model. The last argument is the unit number there,
    // which is not the tree key: keys 15, 12, 16 and 17 are units 8, 3, 9 and 10. For the two
    // plug-ins the third number of the command is the edited sub-block, 1 and 4.
    EXPECT_EQ(w.link.node().value("k:6,5,1,200,2,2,1,0", 8), "9");
    EXPECT_EQ(w.link.node().value("k:6,5,4,200,1,0", 3), "16");
    EXPECT_EQ(w.link.node().value("k:6,5,1,100,4,0", 9), "2");
    EXPECT_EQ(w.link.node().value("k:6,200,5,0", 10), "1");
    // The second-family radio was made to listen before its items went out.
    EXPECT_EQ(w.link.node().value("k:5,200,3,0", 10), "1");
}

TEST_F(UnitsNode, NodeStatusScanCoversTheRadios) {
    CQelPeltaNe& ne = *w.pelta();
    CQelProgressInfo sink;
    CQelProgressActor actor;
    sink.AttachActor(&actor);
    bool changed = false;
    std::vector<BYTE> buffer(4096);
    ne.ScanStatus(changed, &w.link.core(), sink, buffer.data());
    // Refused reads are looked for in the failure list, which needs the actor attached before the
    // scan.
    EXPECT_EQ(actor.GetFailureList().size(), 0u) << Failures(actor);
    EXPECT_TRUE(changed);
    struct Case {
        BYTE slot;
        const char* level;
    };
    // The slot bytes are read as hex digits: 0x16 is key 16, and 0x31 is key 131 without its
    // leading 1. Radios of one family share a level, -45 dBm for 0x16 and 0x31, -52 dBm for 0x17
    // and 0x32.
    for (const Case& c :
         {Case{0x16, "-45 dBm"}, Case{0x17, "-52 dBm"}, Case{0x31, "-45 dBm"}, Case{0x32, "-52 dBm"}}) {
        std::string level;
        // The cast makes the message print a number, as a BYTE would be streamed as a character;
        // 0x16 appears as 22.
        EXPECT_EQ(ne.QScRadioRxLevel(c.slot, level), 0) << int(c.slot);
        EXPECT_EQ(level, c.level) << int(c.slot);
    }
    sink.AttachActor(nullptr);
}

TEST_F(UnitsNode, NodeFileKeepsEveryUnit) {
    CQelNe& ne = *w.ne();
    // An edit made before saving, so the final check can tell restored content from a freshly
    // built unit.
    unitstest::List(ne.FindFe("15")->FindSb(2), 1472)->SetFenkAttr(4);
    CQelMemFile file;
    ASSERT_EQ(ne.SaveIntoFile(file), 0);
    std::vector<std::size_t> before;
    // The sizes are collected before the load. Both loops must list the same keys in the same
    // order, since the vectors are compared position by position.
    for (const char* key : {"11", "12", "13", "131", "132", "14", "15", "16", "17", "25", "26"})
        before.push_back(ne.FindFe(key)->GetSbList().size());
    // A second file object built from the bytes alone, so the load cannot draw on anything else
    // the first one holds.
    CQelMemFile copy(file.Bytes());
    ASSERT_EQ(w.root->LoadNetworkElement("Vantor 19", copy, "01.20.000"), 0);
    // The element is fetched anew after the load; the earlier reference is not used from here on.
    CQelNe& loaded = *w.ne();
    std::vector<std::size_t> after;
    for (const char* key : {"11", "12", "13", "131", "132", "14", "15", "16", "17", "25", "26"}) {
        ASSERT_NE(loaded.FindFe(key), nullptr) << key;
        after.push_back(loaded.FindFe(key)->GetSbList().size());
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(unitstest::List(loaded.FindFe("15")->FindSb(2), 1472)->GetFenkAttr(), 4);
}

}  // namespace
