/*
 * Exercises the equipment model, its enumerator and its progress actors, mostly through a root
 * object from a scoped test family. The NeBaseTest cases share a fixture that builds a network
 * element with three present and two absent records before each test. The actor cases run against
 * a simulated link, so they can inject a refusal and compare the exact messages the node received.
 * The rest check the decoding of level bytes and the lifetime of an element that is replaced while
 * another holder or thread still uses it.
 */
#include <gtest/gtest.h>
#include <thread>
#include <memory>
#include <atomic>

#include "NodeModel/NodeActors.h"
#include "NodeModel/Qel.h"
#include "qel/TestFamily.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace {

using qeltest::Record;

class NeBaseTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp and GoogleTest then skips the test body, so no test runs
    // on a half-built element. The records must be in place before GetEQStructurePtr is used.
    void SetUp() override {
        ASSERT_EQ(root().CreateNewNetworkElement("Vantor 19"), 0);
        CQelFePosition recs[] = {Record(1, "1", 1), Record(7, "11", 2), Record(3, "12", 3, 2)};
        ASSERT_EQ(ne().SetupEqStructure(recs, 3), 0);
        CQelFePosition* r = ne().GetEQStructurePtr();
        unsigned left = 3;
        ASSERT_EQ(ne().Genitals(r, left, nullptr, nullptr), 0);
        ASSERT_EQ(ne().CreateCfgItems(), 0);
        // In both tables the first Record value comes back as the type and the third as the fe.
        // The fourth decides whether a unit counts as installed: "121" with 1 does, while present
        // "12" with 2 does not.
        ne().GetAbsentRecords() = {Record(4, "121", 4, 1), Record(4, "131", 5, 0)};
        // Done last, so that building the element cannot leave it dirty; the storage test relies
        // on this clean start.
        ne().SetDirty(false);
    }
    CQel& root() { return family.root(); }
    // Looks the element up on each call, so it follows a replacement. It needs an existing
    // element, because GetNodePtr returns null without one.
    CQelNe& ne() { return *root().GetNodePtr(); }
    qeltest::ScopedTestFamily family;
};

TEST_F(NeBaseTest, IdentityAndStructureQueries) {
    std::string s;
    EXPECT_EQ(ne().GetNodeVariable(s), 0);
    EXPECT_EQ(s, "WP=COM,PORT=1,WP=NEFenk,ADDR=4095");
    EXPECT_EQ(ne().GetNodeUserNotes(s), QEL_E_FAIL);  // the family made no such item
    int status = 0, type = 0;
    ne().QuerySlotEQSStatus("11", status, type);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(type, 7);
    ne().QuerySlotEQSStatus("12", status, type);
    EXPECT_EQ(status, 3);  // present, not installed
    ne().QuerySlotEQSStatus("121", status, type);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(type, 4);
    // An unknown slot key is answered with status 0.
    ne().QuerySlotEQSStatus("19", status, type);
    EXPECT_EQ(status, 0);
    int need = -1, count = -1;
    EXPECT_EQ(ne().QueryNeedInstallAll(need, count), 0);
    EXPECT_EQ(need, 1);
    EXPECT_EQ(count, 1);
    ne().GetPresentRecords()[2].m_status = 3;
    EXPECT_EQ(ne().QueryNeedInstallAll(need), 0);
    EXPECT_EQ(need, 1);  // the absent unit is still installed
    // The final 1 picks the absent table and 0 the present one. 4 is the fe of absent "121", and 2
    // that of present "11", which needs no work.
    ne().QueryNeedUnitInstall(need, 4, 1);
    EXPECT_EQ(need, 1);
    ne().QueryNeedUnitInstall(need, 2, 0);
    EXPECT_EQ(need, 0);
    EXPECT_EQ(ne().QueryNeedUnitInstall(need, BYTE{0x77}, 0), QEL_E_SLOT_UNIT_MISSING);
    bool installed = false;
    EXPECT_EQ(ne().IsInstalledUnit(installed, "121", ne().GetAbsentRecords()), 0);
    EXPECT_TRUE(installed);
    EXPECT_EQ(ne().IsInstalledUnit(installed, "99", ne().GetAbsentRecords()), QEL_E_FAIL);
    std::string key, typeName;
    int fe = 0;
    // Here the first argument is a zero-based index: 1 in the absent table gives "131" with fe 5.
    // Index 5 is past the three present records and yields an empty key.
    ne().GetUnitFromEqStruct(1, typeName, fe, 1, key);
    EXPECT_EQ(key, "131");
    EXPECT_EQ(fe, 5);
    ne().GetUnitFromEqStruct(5, typeName, fe, 0, key);
    EXPECT_EQ(key, "");
    EXPECT_NE(ne().SeekCfgObject(0, 1001, CFG_NO_PARAM, CFG_NO_PARAM), nullptr);
    EXPECT_EQ(ne().SeekCfgObject(0, 1001, CFG_NO_PARAM, 3), nullptr);
    // CFG_NO_PARAM matches no sb here, although fe 1 does have sb 1. SeekCfgObject above does find
    // an object with the same constant.
    EXPECT_EQ(ne().FindSb(1, CFG_NO_PARAM), nullptr);
    EXPECT_NE(ne().FindSb(1, 1), nullptr);
}

TEST_F(NeBaseTest, DirtyAlsoAsksTheStorage) {
    struct Storage : CQelNodeFileIF {
        long IsDirty(bool& d) override {
            d = dirty;
            return 0;
        }
        bool dirty = false;
    } storage;
    bool dirty = false;
    ne().IsDirty(dirty);
    EXPECT_FALSE(dirty);
    root().SetCCOInterfaceObject(&storage);
    // The element's own flag is still clear, so a true result can only come from the storage.
    storage.dirty = true;
    ne().IsDirty(dirty);
    EXPECT_TRUE(dirty);
    EXPECT_TRUE(root().CheckModel());
    // Detached before the local storage goes out of scope, since the root belongs to the fixture
    // and outlives it.
    root().SetCCOInterfaceObject(nullptr);
}

// Logs each callback as kind:ordinal:title. Kind 0 is a unit, whose title needs a different query
// than an item's. Returning 1 keeps the walk going.
int Collect(int kind, int ordinal, long object, unsigned fe, unsigned sb, unsigned fault, long user) {
    auto* log = reinterpret_cast<std::vector<std::string>*>(static_cast<std::intptr_t>(user));
    std::string title;
    if (kind == 0)
        CQelNeQuery::QueryVGTitle(title, object);
    else
        CQelNeQuery::QueryVITitle(title, object);
    log->push_back(std::to_string(kind) + ":" + std::to_string(ordinal) + ":" + title);
    return 1;
}

int StopAtFirstItem(int kind, int, long, unsigned, unsigned, unsigned, long user) {
    ++*reinterpret_cast<int*>(static_cast<std::intptr_t>(user));
    return kind == 1 ? 0 : 1;
}

TEST_F(NeBaseTest, EnumeratorWalksVisibleUnitsInOrder) {
    CQelNeQuery* q = nullptr;
    ASSERT_EQ(root().CreateNeEnum(q), 0);
    std::vector<std::string> log;
    int count = 0;
    const long user = static_cast<long>(reinterpret_cast<std::intptr_t>(&log));
    // Modes 0 and 4 are refused before any callback runs, which the empty log confirms.
    EXPECT_EQ(q->QueryValues(count, Collect, user, 0), QEL_E_FAIL);
    EXPECT_EQ(q->QueryValues(count, Collect, user, 4), QEL_E_FAIL);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(q->QueryValues(count, Collect, user, 1), 0);
    // The network element plus the three present records; the two absent ones are not walked.
    EXPECT_EQ(count, 4);
    std::vector<std::string> units;
    for (const auto& l : log)
        if (l[0] == '0') units.push_back(l);
    EXPECT_EQ(units, (std::vector<std::string>{"0:1:ORVU 19", "0:2:IU1:ORVU 19", "0:3:IU1-S1:TV",
                                               "0:4:IU1-S2:ZentriVantor"}));
    log.clear();
    ASSERT_EQ(q->QueryValues(count, Collect, user, 3), 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "0:2:IU1:ORVU 19,2M interface 1,FC12"), log.end());
    int calls = 0;
    // A callback that returns 0 ends the walk early, yet QueryValues still reports success.
    EXPECT_EQ(
        q->QueryValues(count, StopAtFirstItem, static_cast<long>(reinterpret_cast<std::intptr_t>(&calls)), 3),
        0);
    EXPECT_EQ(calls, 2);  // the network element, then its first item
    std::string s;
    EXPECT_EQ(CQelNeQuery::QueryVGTitle(s, 0), QEL_E_QUERY_NO_OBJECT);
    EXPECT_EQ(CQelNeQuery::QueryVIValue(s, 0), QEL_E_QUERY_NO_ITEM);
    EXPECT_EQ(root().DestroyNeEnum(q), 0);
    CQelNeQuery empty;
    EXPECT_EQ(empty.QueryValues(count, Collect, user, 1), QEL_E_QUERY_NO_NE);
}

TEST(NodeActorsTest, ConnectFailureAndActorsWithoutModel) {
    testsupport::ScopedFakeClock clock;
    qeltest::ScopedTestFamily family;
    testsupport::SimLink link("pelta_single");
    link.node().injectFault("m:4,1", sim::Fault::RefuseRights);
    CQelConnectProgressActor connect(&family.root(), &link.core(), "", -1, 0, false);
    EXPECT_FALSE(connect.IsSendNeeded());
    EXPECT_TRUE(connect.IsRefreshNeeded());
    CQelProgressInfo sink;
    sink.AttachActor(&connect);
    // The refused rights come back as the return code and add nothing to the actor's list of
    // failed items.
    EXPECT_EQ(connect.ActRefresh(sink), QEL_E_CFG_MISSING_RIGHTS);
    EXPECT_EQ(connect.GetCountOfFailedItems(), 0);
    CQelReadAllFromNodeProgressActor readAll(&family.root(), &link.core());
    // No network element was created in this test, so the read and send actors fail for want of a
    // model.
    EXPECT_EQ(readAll.ActRefresh(sink), QEL_E_FAIL);
    CQelSendAllProgressActor sendAll(&family.root(), &link.core());
    EXPECT_FALSE(sendAll.IsSendNeeded());
    EXPECT_EQ(sendAll.ActSend(sink), QEL_E_FAIL);
    CQelFreshCCOAttrActor fresh(&family.root(), &link.core(), 1);
    EXPECT_FALSE(fresh.IsRefreshNeeded());
    fresh.AddToFailureList("a", "k:1", -3, 0, -1, -1);
    fresh.ActRefresh(sink);
    fresh.ActRefresh(sink);
    EXPECT_EQ(fresh.GetCountOfFailedItems(), 1);  // kept between runs
}

TEST(NodeActorsTest, InstallAndNormalStateAgainstTheNode) {
    testsupport::ScopedFakeClock clock;
    qeltest::ScopedTestFamily family;
    testsupport::SimLink link("pelta_single");
    ASSERT_EQ(family.root().CreateNewNetworkElement("Vantor 19"), 0);
    CQelNe& ne = *family.root().GetNodePtr();
    ne.GetPresentRecords() = {Record(1, "1", 1, 2)};
    BYTE buffer[4096];
    CQelProgressInfo sink(prgs_info_send);
    link.node().clearReceived();
    ne.InstallUnit(&link.core(), buffer, sink, 1, 0);
    // The record starts with status 2, so one install message goes out.
    EXPECT_EQ(link.node().received(), (std::vector<std::string>{"m:6,2,2,2,1"}));
    // Already installed: nothing more to do.
    ne.GetPresentRecords()[0].m_status = 3;
    link.node().clearReceived();
    EXPECT_EQ(ne.InstallUnit(&link.core(), buffer, sink, 1, 0), 0);
    EXPECT_TRUE(link.node().received().empty());
    ne.SetToNormalState(&link.core(), buffer, sink);
    EXPECT_EQ(link.node().received(), (std::vector<std::string>{"m:5,1"}));
    std::string sum;
    EXPECT_EQ(ne.GetEQStructureCheckSum(&link.core(), sum), 0);
    EXPECT_EQ(sum, "4711");
}

TEST(FormatDbmTest, ChecksTheAnswerLength) {
    const BYTE a[] = {0x02, 0xFF, 0xFF, 0xFF, 0xC4, 0x03};
    // FF FF FF C4, read high byte first as a signed 32-bit number, is -60. The single byte D8
    // below is 216 - 256 = -40.
    EXPECT_EQ(FormatDbmFromBytes(a, 6, 4), "-60 dBm");
    EXPECT_EQ(FormatDbmFromBytes(a, 4, 4), "");
    EXPECT_EQ(FormatDbmFromBytes(nullptr, 6, 4), "");
    const BYTE b[] = {0x02, 0xD8, 0x00, 0x03};
    EXPECT_EQ(FormatDbmFromByte(b, 4), "-40 dBm");
    // Refused although the value byte at index 1 lies within the two bytes: the whole answer has
    // to be there.
    EXPECT_EQ(FormatDbmFromByte(b, 2), "");
}

// The UI holds the element while the connect worker replaces it: the held one stays whole until
// let go, and readers on another thread always meet a whole element (tools/tsan.sh checks the
// sharing itself).
TEST(ModelRootTest, AHeldElementOutlivesItsReplacement) {
    qeltest::ScopedTestFamily family;
    CQel& root = family.root();
    ASSERT_EQ(root.CreateNewNetworkElement("Vantor 19"), 0);
    std::shared_ptr<CQelNe> held = root.GetNode();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held.get(), root.GetNodePtr());
    held->SetDirty(true);
    const std::weak_ptr<CQelNe> watch = held;
    ASSERT_EQ(root.CreateNewNetworkElement("Vantor 19"), 0);
    // The addresses must differ because the held element is still alive and its memory cannot be
    // reused.
    EXPECT_NE(root.GetNodePtr(), held.get());
    bool dirty = false;
    held->IsDirty(dirty);
    EXPECT_TRUE(dirty);
    held.reset();
    // Expiry shows that the root dropped its own reference when it replaced the element; held was
    // the last owner.
    EXPECT_TRUE(watch.expired());
    root.DeleteNetworkElement();
    EXPECT_EQ(root.GetNode(), nullptr);
    EXPECT_EQ(root.GetNodePtr(), nullptr);
}

TEST(ModelRootTest, ReadersOnAnotherThreadMeetReplacements) {
    qeltest::ScopedTestFamily family;
    CQel& root = family.root();
    ASSERT_EQ(root.CreateNewNetworkElement("Vantor 19"), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::thread ui([&] {
        while (!stop) {
            // The local shared_ptr keeps the element alive for the whole pass, even if the main
            // thread replaces it meanwhile. Null is expected just after a deletion.
            if (const std::shared_ptr<CQelNe> ne = root.GetNode()) {
                bool dirty = false;
                ne->IsDirty(dirty);
                std::string variable;
                ne->GetNodeVariable(variable);
                ++seen;
            }
        }
    });
    int failures = 0;
    for (int i = 0; i < 200; ++i) {
        // Failures are counted and checked after the join, since an ASSERT returning from here
        // would destroy a joinable thread and terminate the program.
        if (root.CreateNewNetworkElement("Vantor 19") != 0) ++failures;
        // Deletes at 0, 50, 100 and 150, so the last passes leave an element in place and the wait
        // for a first read below can end.
        if (i % 50 == 0) root.DeleteNetworkElement();
    }
    while (seen == 0) std::this_thread::yield();
    stop = true;
    ui.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
