#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "CfgItems/CfgList.h"
#include "NodeModel/NodeActors.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFile.h"
#include "NodeModel/QelItems.h"
#include "ovra/ScopedConfigDir.h"
#include "qel/TestFamily.h"
#include "qel/families/FamilyWorld.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace {

// Units of the "pelta_single" profile with versions the compatibility table knows.
void KnownVersions(sim::SimNode& node) {
    auto units = node.units();
    for (auto& u : units) {
        if (u.typeName == "ORVU 19") u.version = "OVU190001 C1";
        if (u.typeName == "ZentriVantor") u.version = "ZVR300101 D1";
        if (u.typeName == "PolviVantor") u.version = "PVR400001 C1";
        if (u.typeName == "TV") u.version = "SRK700001 A1";
    }
    node.setUnits(units);
}

using familytest::AnsweringSink;

class ConnectTest : public ::testing::Test {
protected:
    long Connect(CQelProgressInfo& sink, bool readAll = false) {
        return root().OnManageConnect(&link.core(), sink, readAll);
    }
    CQel& root() { return family.root(); }
    CQelNe* ne() { return root().GetNodePtr(); }
    testsupport::ScopedFakeClock clock;
    qeltest::ScopedTestFamily family;
    testsupport::SimLink link{"pelta_single"};
};

TEST_F(ConnectTest, BuildsTheModelStepByStep) {
    KnownVersions(link.node());
    for (const char* release : {"3.10", "2.05"}) {
        link.node().setValue("k:4,24,3", release);
        CQelProgressInfo sink(prgs_info_refresh);
        ASSERT_EQ(Connect(sink), 0) << release;
        ASSERT_NE(ne(), nullptr);
        EXPECT_EQ(ne()->GetEQStructureDim(), 3) << release;
        EXPECT_EQ(ne()->GetAbsentRecords().size(), 1u);
        EXPECT_EQ(ne()->GetAbsentRecords()[0].GetPosKey(), "17");
        EXPECT_EQ(ne()->GetPresentRecords()[2].GetPosKey(), "16");
        EXPECT_EQ(ne()->GetPresentRecords()[0].m_version, "OVU190001 C1");
        ASSERT_NE(ne()->FindFe("16"), nullptr);
        EXPECT_EQ(ne()->FindFe("16")->GetFeNumber(), 3u);
        std::string s;
        ne()->GetNodeName(s);
        EXPECT_EQ(s, "Pelta North");
        ne()->GetFeName(1, s);
        EXPECT_EQ(s, "IU-A");
        EXPECT_FALSE(root().CheckModifiedCfgItems());
        EXPECT_EQ(sink.GetCountOfFailedItems(), 0);
        // The last step shown: the ten basic attributes, then the units' names.
        EXPECT_EQ(sink.GetPgString(), "Reading basic attributes...");
        EXPECT_EQ(sink.GetPgPosition(), 10);
    }
}

TEST_F(ConnectTest, UnknownVersionsAskTheUser) {
    // A radio runs software the table does not know: the user is asked.
    auto units = link.node().units();
    for (auto& u : units)
        if (u.typeName == "ZentriVantor") u.version = "ZVR999999 A0";
    link.node().setUnits(units);
    for (long answer : {1L, 0L}) {
        AnsweringSink sink(answer);
        const long r = Connect(sink);
        ASSERT_EQ(sink.codes.size(), 1u);
        EXPECT_EQ(sink.codes[0], QEL_W_UNIT_VERSIONS_INCOMPATIBLE);
        // The question names the unit: the element being built is not the model's to ask.
        EXPECT_NE(sink.GetWarningReport().value_or("").find("ZVR999999 A0"), std::string::npos);
        if (answer == 1) {
            EXPECT_EQ(r, 0);
            EXPECT_NE(ne(), nullptr);
        } else {
            EXPECT_EQ(r, QEL_W_UNIT_VERSIONS_INCOMPATIBLE);
            EXPECT_EQ(ne(), nullptr);  // no half-built model stays
        }
    }
}

TEST_F(ConnectTest, FailuresEndTheConnectWithoutAModel) {
    KnownVersions(link.node());
    struct Case {
        const char* pattern;
        sim::Fault fault;
        long expected;
    };
    const Case cases[] = {
        {"m:4,1", sim::Fault::RefuseIllegal, QEL_E_CFG_ILLEGAL_COMMAND},
        {"k:6,2,1,1", sim::Fault::RefuseIllegal, QEL_E_EQ_STRUCTURE_READ},
        {"k:6,2,1,1", sim::Fault::Short, QEL_E_EQ_STRUCTURE_READ},
        {"k:6,2,1,1", sim::Fault::Garbage, QEL_E_EQ_STRUCTURE_READ},
        {"k:6,2,1,1", sim::Fault::Oversized, QEL_E_EQ_STRUCTURE_READ},
        {"k:4,20,4", sim::Fault::RefuseFunctional, QEL_E_UNIT_VERSIONS_READ},
    };
    for (const auto& c : cases) {
        link.node().clearFaults();
        link.node().injectFault(c.pattern, c.fault);
        CQelProgressInfo sink(prgs_info_refresh);
        EXPECT_EQ(Connect(sink), c.expected) << c.pattern << " " << int(c.fault);
        EXPECT_EQ(ne(), nullptr) << c.pattern;
    }
}

// A unit whose software version the node refuses (or does not answer) ends the connect, and the
// failure list names that unit and the node's reason, not only that versions were not read.
TEST(ConnectVersions, ARefusedVersionReadNamesTheUnitAndTheReason) {
    const struct {
        sim::Fault fault;
        const char* reason;
    } cases[] = {
        {sim::Fault::RefuseFunctional, "functional error"},
        {sim::Fault::RefuseIllegal, "illegal command"},
        {sim::Fault::RefuseRights, "missing rights"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        familytest::World w("pelta_single");
        familytest::KnownVersions(w.link.node());
        // The radio at "16" (unit 3) refuses; the units before it answer.
        w.link.node().injectFault("k:4,20,5", c.fault, -1, 0, 1);
        CQelConnectProgressActor actor(w.root.get(), &w.link.core(), "", -1, 0, false);
        CQelProgressInfo sink(prgs_info_refresh);
        sink.SetOption(0);
        sink.AttachActor(&actor);
        EXPECT_EQ(actor.ActRefresh(sink), QEL_E_UNIT_VERSIONS_READ);
        sink.AttachActor(nullptr);
        EXPECT_EQ(w.ne(), nullptr);
        ASSERT_EQ(actor.GetFailureList().size(), 1u);
        const auto& failure = actor.GetFailureList().front();
        std::string name, reason;
        failure->GetCommandName(name);
        failure->GetFenkError(reason);
        EXPECT_EQ(failure->GetFeNumber(), 3);
        EXPECT_NE(name.find("ZentriVantor"), std::string::npos) << name;
        EXPECT_EQ(reason, c.reason);
    }
}

// The check of which unit carries the Fenk channel reads the type of the unit that may carry it: a
// read the node refuses ends the connect, and the failure list names that read with the node's reason.
TEST(ConnectFenkChannel, ARefusedCheckNamesTheReadAndTheReason) {
    const struct {
        sim::Fault fault;
        const char* reason;
    } cases[] = {
        {sim::Fault::RefuseFunctional, "functional error"},
        {sim::Fault::RefuseRights, "missing rights"},
        {sim::Fault::RefuseIllegal, "illegal command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        familytest::World w("tresk_single");
        w.link.node().injectFault("k:4,1", c.fault);
        CQelConnectProgressActor actor(w.root.get(), &w.link.core(), "", -1, 0, false);
        CQelProgressInfo sink(prgs_info_refresh);
        sink.SetOption(0);
        sink.AttachActor(&actor);
        EXPECT_EQ(actor.ActRefresh(sink), QEL_E_FENK_TUNNELING);
        sink.AttachActor(nullptr);
        EXPECT_EQ(w.ne(), nullptr);
        ASSERT_EQ(actor.GetFailureList().size(), 1u);
        const auto& failure = actor.GetFailureList().front();
        std::string command, reason;
        failure->GetCommand(command);
        failure->GetFenkError(reason);
        EXPECT_EQ(command.rfind("k:4,1", 0), 0u) << command;
        EXPECT_NE(failure->GetFeNumber(), 0);
        EXPECT_EQ(reason, c.reason);
    }
}

// Cancels as soon as the connect shows the given step.
class CancelAtStep : public CQelProgressInfo {
public:
    explicit CancelAtStep(std::string step) : m_step(std::move(step)) {}
    void SetActionString(const std::string& text, int max) override {
        CQelProgressInfo::SetActionString(text, max);
        if (text == m_step) SetContinueFlag(false);
    }

private:
    std::string m_step;
};

TEST_F(ConnectTest, CancelEndsTheConnectWithoutAModel) {
    KnownVersions(link.node());
    for (const char* step : {"Reading release info...", "Generating node model...", "Reading basic attributes..."}) {
        CancelAtStep sink(step);
        EXPECT_EQ(Connect(sink), QEL_E_CANCELLED) << step;
        EXPECT_EQ(ne(), nullptr) << step;
    }
}

TEST_F(ConnectTest, EquipmentStructureRefusalsAreNamed) {
    KnownVersions(link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(Connect(sink), 0);
    BYTE buffer[4096];
    struct Case {
        sim::Fault fault;
        long expected;
    };
    for (const Case c : {Case{sim::Fault::RefuseIllegal, QEL_E_EQS_ILLEGAL_COMMAND},
                         Case{sim::Fault::RefuseRights, QEL_E_EQS_MISSING_RIGHTS},
                         Case{sim::Fault::RefuseFunctional, QEL_E_EQS_FUNCTIONAL_ERROR}}) {
        link.node().clearFaults();
        link.node().injectFault("k:6,2,1,1", c.fault);
        CQelProgressInfo s(prgs_info_refresh);
        EXPECT_EQ(ne()->ReadEQStructureFromNode(&link.core(), buffer, s), c.expected);
        ASSERT_EQ(s.GetCountOfFailedItems(), 1);
        std::string name, cmd;
        s.GetActor()->GetFailureList().front()->GetCommandName(name);
        s.GetActor()->GetFailureList().front()->GetCommand(cmd);
        EXPECT_EQ(name, "Equipment structure");
        EXPECT_EQ(cmd, "k:6,2,1,1");
    }
}

// The refused-read list's Location names where each failure is: a unit the tree no longer holds is
// named by its number, never left blank.
TEST_F(ConnectTest, EveryFailureNamesItsLocation) {
    KnownVersions(link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(Connect(sink), 0);
    CQelFe* unit = ne()->FindFe("16");
    ASSERT_NE(unit, nullptr);
    const int fe = static_cast<int>(unit->GetFeNumber());
    std::string unitName;
    unit->GetVgName(unitName);
    ASSERT_FALSE(unitName.empty());
    const struct {
        int fe, sb;
        std::string location;
    } cases[] = {{fe, -1, unitName}, {77, -1, "Unit 77"}, {77, 2, "Unit 77"}};
    for (const auto& c : cases) {
        CPrgsActFailureStringObject f("Site name", "k:4,2,0", -1, c.fe, c.sb, -1, false, false);
        std::string location;
        f.GetTargetName(location, &root());
        EXPECT_EQ(location, c.location) << c.fe << "," << c.sb;
    }
}

TEST_F(ConnectTest, MalformedStructureAnswersFromTheNodeAreRefused) {
    KnownVersions(link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(Connect(sink), 0);
    BYTE buffer[4096];
    struct Case {
        const char* what;
        const char* knob;
        const char* value;
    };
    // The answer holds 4 + 4 * 25 record bytes + the closing byte.
    const Case cases[] = {
        {"count beyond the answer", "eqs.claim", "200"},
        {"count two bytes past the answer", "eqs.claim", "103"},
        {"cut inside the records", "eqs.cut", "40"},
        {"cut inside the count", "eqs.cut", "3"},
        {"no records at all", "eqs.claim", "0"},
    };
    for (const auto& c : cases) {
        link.node().setValue(c.knob, c.value);
        CQelProgressInfo s(prgs_info_refresh);
        EXPECT_EQ(ne()->ReadEQStructureFromNode(&link.core(), buffer, s), QEL_E_NODE_ANSWER) << c.what;
        ASSERT_EQ(s.GetCountOfFailedItems(), 1) << c.what;
        std::string name;
        s.GetActor()->GetFailureList().front()->GetCommandName(name);
        EXPECT_EQ(name, "Equipment structure");
        // The model keeps the structure it had.
        EXPECT_EQ(ne()->GetEQStructureDim(), 3) << c.what;
        link.node().setValue(c.knob, "");
    }
    link.node().setValue("eqs.claim", "200");
    CQelProgressInfo again(prgs_info_refresh);
    EXPECT_EQ(Connect(again), QEL_E_EQ_STRUCTURE_READ);
    EXPECT_EQ(ne(), nullptr);
}

TEST(EqAnswerTest, MalformedAnswersAreRefusedWithinTheirBytes) {
    // 0x02 '1' L(2) records... one 25-byte record "1" ORVU 19 present, one TV.
    auto record = [](std::vector<BYTE>& out, const char* key, int fe, int status, const char* name,
                     int size) {
        BYTE rec[25] = {};
        for (int i = 0; key[i]; ++i) rec[i] = static_cast<BYTE>(key[i] - '0');
        const int posBytes = size == 25 ? 8 : 4;
        rec[posBytes] = static_cast<BYTE>(fe);
        rec[posBytes + 1] = static_cast<BYTE>(status);
        std::memset(rec + posBytes + 2, ' ', 15);
        std::memcpy(rec + posBytes + 2, name, std::strlen(name));
        out.insert(out.end(), rec, rec + size);
    };
    auto answer = [&](int size, int lengthField, int extra, std::vector<const char*> names) {
        std::vector<BYTE> a = {0x02, '1', 0, 0};
        int i = 1;
        for (const char* n : names) {
            record(a, std::to_string(i).c_str(), i, 3, n, size);
            ++i;
        }
        const int length = lengthField >= 0 ? lengthField : static_cast<int>(a.size()) - 4;
        a[2] = static_cast<BYTE>(length >> 8);
        a[3] = static_cast<BYTE>(length);
        a.insert(a.end(), static_cast<std::size_t>(extra), 0);
        return a;
    };
    CQelNe::Records present, absent;
    auto a = answer(25, 50, 0, {"ORVU 19", "TV"});
    EXPECT_EQ(CQelNe::ParseEQStructureAnswer(a.data(), static_cast<int>(a.size()), true, present, absent), 0);
    EXPECT_EQ(present.size(), 2u);
    a = answer(25, 49, 0, {"ORVU 19", "TV"});
    EXPECT_EQ(CQelNe::ParseEQStructureAnswer(a.data(), static_cast<int>(a.size()), true, present, absent), 0);
    EXPECT_EQ(present.size(), 1u);
    a = answer(21, -1, 0, {"ORVU 19", "NOSUCH", "HIBU"});
    EXPECT_EQ(CQelNe::ParseEQStructureAnswer(a.data(), static_cast<int>(a.size()), false, present, absent),
              0);
    ASSERT_EQ(present.size(), 2u);  // the unknown type is dropped
    EXPECT_EQ(present[1].GetTypeName(), "PolviVantor");
    // The length field claims more than came: nothing is read past the answer.
    a = answer(25, 50, 0, {"ORVU 19"});
    EXPECT_EQ(CQelNe::ParseEQStructureAnswer(a.data(), static_cast<int>(a.size()), true, present, absent),
              QEL_E_NODE_ANSWER);
    EXPECT_TRUE(present.empty());
    // The old check allowed L up to the answer length - 2.
    a = answer(25, 27, 0, {"ORVU 19"});
    EXPECT_EQ(CQelNe::ParseEQStructureAnswer(a.data(), static_cast<int>(a.size()), true, present, absent),
              QEL_E_NODE_ANSWER);
    const BYTE tiny[] = {0x02, '1', 0};
    EXPECT_EQ(CQelNe::ParseEQStructureAnswer(tiny, 3, true, present, absent), QEL_E_NODE_ANSWER);
    const BYTE notOne[] = {0x02, '2', 0, 0};
    EXPECT_EQ(CQelNe::ParseEQStructureAnswer(notOne, 4, true, present, absent), QEL_E_NODE_ANSWER);
    a = answer(25, -1, 0, {});
    EXPECT_EQ(CQelNe::ParseEQStructureAnswer(a.data(), static_cast<int>(a.size()), true, present, absent),
              QEL_E_NODE_ANSWER);
}

TEST_F(ConnectTest, ReadAllWalksInOrderAndStopsAtTheFirstFailure) {
    KnownVersions(link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(Connect(sink), 0);
    for (const char* key : {"k:6,1,1,1,1,0", "k:6,1,1,2,1,0", "k:6,1,1,1,10,0", "k:6,1,1,2,10,0"})
        link.node().setValue(key, "1");
    // Every item becomes unread again, so read-all reads them all; the node refuses the
    // indoor unit's sub-block type and its fault item.
    link.node().injectFault("k:4,3,1", sim::Fault::RefuseIllegal);
    for (int stop : {0, 1}) {
        ne()->ClearAllCfgItemStatus();
        link.node().clearReceived();
        CQelReadAllFromNodeProgressActor actor(&root(), &link.core());
        CQelProgressInfo s;
        s.AttachActor(&actor);
        s.SetOption(static_cast<std::uint16_t>(stop));
        const long r = actor.ActRefresh(s);
        const auto got = link.node().received();
        ASSERT_FALSE(got.empty());
        const auto sbAt = std::find(got.begin(), got.end(), "k:4,3,1");
        ASSERT_NE(sbAt, got.end());
        ASSERT_GE(actor.GetCountOfFailedItems(), 1);
        std::string firstFailed;
        actor.GetFailureList().front()->GetCommand(firstFailed);
        if (stop) {
            EXPECT_EQ(r, QEL_E_SB_ITEMS);
            EXPECT_EQ(actor.GetCountOfFailedItems(), 1);
            EXPECT_EQ(got.back(), firstFailed);  // nothing after the first failure
        } else {
            // The walk went on; the actor reports its last recorded failure.
            EXPECT_LT(r, 0);
            EXPECT_EQ(r, actor.GetFailureList().back()->GetErrorCode());
            // Unit items, then its sub-block (its name goes as a data-link command) and fault,
            // then the children in order.
            const std::vector<std::string> tail(sbAt, got.end());
            EXPECT_EQ(tail, (std::vector<std::string>{"k:4,3,1", "datalink:3", "k:6,6,1,1,12,1", "k:4,1",
                                                      "k:4,2,0", "k:4,1", "k:4,2,0"}));
            int lastType = 0;
            for (const auto& f : actor.GetFailureList()) {
                EXPECT_GE(f->GetType(), lastType);
                EXPECT_GE(f->GetType(), 1);
                lastType = f->GetType();
            }
            EXPECT_EQ(lastType, 2);
        }
        // Each unit counts once for itself and once more when its parent moves past it.
        EXPECT_EQ(s.GetPgPosition(), stop ? 1 : 7);
    }
}

TEST_F(ConnectTest, SendAllSendsOnlyModifiedItems) {
    KnownVersions(link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(Connect(sink), 0);
    CQelSendAllProgressActor actor(&root(), &link.core());
    EXPECT_FALSE(actor.IsSendNeeded());
    link.node().clearReceived();
    CQelProgressInfo s;
    s.AttachActor(&actor);
    EXPECT_EQ(actor.ActSend(s), 0);
    EXPECT_TRUE(link.node().received().empty());
    EXPECT_EQ(s.GetPgPosition(), 4);  // one step per unit all the same
    CCfgObject* name = ne()->FindFe(3u)->GetNameCfgObject();
    name->SetValueFromString("Radio East");
    name->SetAsModified();
    EXPECT_TRUE(actor.IsSendNeeded());
    ASSERT_EQ(actor.ActSend(s), 0);
    EXPECT_EQ(link.node().received(), (std::vector<std::string>{"k:4,2,1,Radio East"}));
    EXPECT_FALSE(root().CheckModifiedCfgItems());
}

TEST_F(ConnectTest, SendAllWalksInOrderAndStopsAtTheFirstFailure) {
    KnownVersions(link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(Connect(sink), 0);
    // The radio's name is refused; the units are the network element, IU 1, TV 2, radio 3.
    link.node().injectFault("k:4,2,1,TV B", sim::Fault::RefuseIllegal);
    for (int stop : {0, 1}) {
        auto set = [&](unsigned fe, unsigned guid, const char* v) {
            CCfgObject* item = ne()->SeekCfgObject(fe, guid, CFG_NO_PARAM, CFG_NO_PARAM);
            ASSERT_NE(item, nullptr);
            item->SetValueFromString(v);
            item->SetAsModified();
        };
        set(3, 1001, "Radio C");
        set(2, 1001, "TV B");
        set(1, 1001, "IU A");
        set(0, 1005, "Site X");
        link.node().clearReceived();
        CQelSendAllProgressActor actor(&root(), &link.core());
        CQelProgressInfo s;
        s.AttachActor(&actor);
        s.SetOption(static_cast<std::uint16_t>(stop));
        const long r = actor.ActSend(s);
        EXPECT_EQ(r, QEL_E_CFG_ILLEGAL_COMMAND) << stop;
        ASSERT_EQ(actor.GetCountOfFailedItems(), 1) << stop;
        CPrgsActFailureObject& failure = *actor.GetFailureList().front();
        EXPECT_TRUE(failure.IsWrite());
        EXPECT_EQ(failure.GetFeNumber(), 2);
        std::vector<std::string> expected = {"k:4,6,1,Site X", "k:4,2,1,IU A", "k:4,2,1,TV B"};
        if (!stop) expected.push_back("k:4,2,1,Radio C");
        EXPECT_EQ(link.node().received(), expected) << stop;
        EXPECT_EQ(s.GetPgPosition(), stop ? 2 : 4) << stop;
    }
}

TEST_F(ConnectTest, SoftwareDownloadChannelIsTestedOnTheUnit) {
    KnownVersions(link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(Connect(sink), 0);
    ASSERT_EQ(link.core().SetChannelNumber(9), 0);
    struct Case {
        const char* what;
        int effective;
        bool refuse;
        long result;
        int use, requested, cached;
    };
    // The node takes channels 0 to 9.
    const Case cases[] = {
        {"no channel", 9998, false, 0, 0, 0, 9998},
        {"channel taken", 5, false, 0, 9, 9, 5},
        {"channel not supported", 12, false, 0, 0, 9, 9998},
        {"test command refused", 5, true, QEL_E_CHANNEL_TEST_FAILED, 9, 9, 5},
    };
    for (const auto& c : cases) {
        qeltest::TestUnit::s_effectiveChannel = c.effective;
        link.node().clearFaults();
        if (c.refuse) link.node().injectFault("m:4,1", sim::Fault::RefuseIllegal);
        int use = -7, requested = -7, channel = -7;
        std::string error;
        EXPECT_EQ(root().SelectSWDLFenkChannel(&link.core(), 3, 1, use, requested, error), c.result) << c.what;
        EXPECT_EQ(use, c.use) << c.what;
        EXPECT_EQ(requested, c.requested) << c.what;
        qeltest::TestUnit::s_effectiveChannel = 4;  // the cache answers, not the unit
        EXPECT_EQ(root().QuerySWDLFenkChannelNumber(&link.core(), 3, 1, channel), 0) << c.what;
        EXPECT_EQ(channel, c.cached) << c.what;
        // The other kind has a cache of its own, still empty.
        EXPECT_EQ(root().QuerySWDLFenkChannelNumber(&link.core(), 3, 0, channel), 0) << c.what;
        EXPECT_EQ(channel, 4) << c.what;
    }
    int use = 0, requested = 0, channel = 0;
    std::string error;
    EXPECT_EQ(root().SelectSWDLFenkChannel(&link.core(), 3, 2, use, requested, error), QEL_E_FAIL);
    EXPECT_EQ(use, -1);
    EXPECT_EQ(root().SelectSWDLFenkChannel(&link.core(), 77, 1, use, requested, error), QEL_E_FAIL);
    EXPECT_EQ(root().QuerySWDLFenkChannelNumber(&link.core(), 77, 1, channel), QEL_E_FAIL);
    EXPECT_EQ(channel, -1);
    // Far-end units without far nodes: no channel, no failure.
    EXPECT_EQ(root().QuerySWDLFenkChannelNumber(&link.core(), 1003, 1, channel), 0);
    EXPECT_EQ(channel, -1);
}

TEST_F(ConnectTest, PrintHeaderAndSecurityItems) {
    KnownVersions(link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(Connect(sink), 0);
    std::string texts[10];
    ASSERT_EQ(root().GetHeaderData(QelPrintDefault, texts), 0);
    EXPECT_EQ(texts[0], "Vantor Manager");
    EXPECT_EQ(texts[1], "Node Type: Vantor 19");
    EXPECT_EQ(texts[2], "Node Name: Pelta North");
    EXPECT_EQ(texts[6], "");
    EXPECT_EQ(texts[8], std::string(100, '-'));
    // The protection read is refused: recorded, and returned only when the sink stops at failures.
    link.node().injectFault("m:10,4,2,0", sim::Fault::RefuseRights);
    BYTE buffer[4096];
    for (int stop : {0, 1}) {
        CQelProgressInfo s(prgs_info_refresh);
        s.SetOption(static_cast<std::uint16_t>(stop));
        EXPECT_EQ(ne()->ReadSecurityCfgItemsFromNode(&link.core(), buffer, s), stop ? QEL_E_CFG_MISSING_RIGHTS : 0);
        ASSERT_EQ(s.GetCountOfFailedItems(), 1) << stop;
        std::string name;
        s.GetActor()->GetFailureList().front()->GetCommandName(name);
        EXPECT_EQ(name, "Node protection");
    }
    link.node().clearFaults();
    CQelProgressInfo cancelled;
    cancelled.SetContinueFlag(false);
    EXPECT_EQ(ne()->ReadSecurityCfgItemsFromNode(&link.core(), buffer, cancelled), QEL_E_CANCELLED);
}

// Re-reading the basic items refreshes what nobody edited and passes by an edit the node has not
// got: it keeps its value and its unsent mark.
TEST_F(ConnectTest, MandatoryReReadKeepsUnsentEdits) {
    KnownVersions(link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(Connect(sink), 0);
    CQelFe* unit = ne()->FindFe(1u);
    ASSERT_NE(unit, nullptr);
    CCfgObject* typed = ne()->GetNameCfgObject();
    CCfgObject* untouched = unit->GetNameCfgObject();
    ASSERT_NE(typed, nullptr);
    ASSERT_NE(untouched, nullptr);
    typed->SetValueFromString("Typed");
    typed->SetAsModified();
    link.node().setValue("k:4,2,0", "Node renamed", 0);
    link.node().setValue("k:4,2,0", "Unit renamed", 1);
    BYTE buffer[4096];
    CQelProgressInfo again(prgs_info_refresh);
    EXPECT_EQ(ne()->ReadMandatoryCfgItemsFromNode(&link.core(), buffer, again), 0);
    std::string value;
    EXPECT_EQ(typed->GetValueAsString(value), "Typed");
    EXPECT_TRUE(typed->IsModified());
    EXPECT_EQ(untouched->GetValueAsString(value), "Unit renamed");
    EXPECT_FALSE(untouched->IsModified());
}

TEST_F(ConnectTest, RescanRebuildsUnderTheLockAndTellsListeners) {
    KnownVersions(link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(Connect(sink), 0);
    struct Count : CQelNotificationIF {
        explicit Count(CQel& r) : root(r) {}
        void QelNotifyNodeModelChanged() override {
            ++n;
            // Listeners are told once the rebuild has let go of the model lock.
            if (root.IsLockedByMe()) ++underLock;
        }
        CQel& root;
        int n = 0;
        int underLock = 0;
    } listener(root());
    root().RegisterNIF(&listener);
    BYTE buffer[4096];
    CQelNe::Records present, absent;
    int changed = -1;
    ASSERT_EQ(ne()->ScanEQStructure(&link.core(), buffer, present, absent, changed), 0);
    EXPECT_EQ(changed, 0);
    auto units = link.node().units();
    units[3].present = true;  // the outdoor unit came
    link.node().setUnits(units);
    ASSERT_EQ(ne()->ScanEQStructure(&link.core(), buffer, present, absent, changed), 0);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(ne()->SetupNewEQStructure(&link.core(), buffer, present, absent), 0);
    EXPECT_NE(ne()->FindFe("17"), nullptr);
    EXPECT_EQ(listener.n, 1);
    // A rebuild that fails puts the old tree back with its values and says so.
    ne()->FindFe(3u)->GetNameCfgObject()->SetValueFromString("kept");
    link.node().injectFault("k:4,20,4", sim::Fault::RefuseIllegal);
    EXPECT_LT(ne()->SetupNewEQStructure(&link.core(), buffer, present, absent), 0);
    std::string v;
    ne()->FindFe(3u)->GetNameCfgObject()->GetValueAsString(v);
    EXPECT_EQ(v, "kept");
    link.node().clearFaults();
    // A tree that cannot be built from the new records: the old tree comes back, the
    // failure is returned as such, the lock is free and the listeners hear of it.
    CQelFe* radio = ne()->FindFe(3u);
    CQelNe::Records bad = present;
    CQelFePosition gap = bad[1];
    std::memset(gap.m_position, 0, sizeof gap.m_position);
    gap.m_position[0] = 1;
    gap.m_position[2] = 1;
    bad.push_back(gap);  // 1,0,1: taken for a child of radio "16", with a gap
    EXPECT_EQ(ne()->SetupNewEQStructure(&link.core(), buffer, bad, absent), QEL_E_POS_GAP);
    EXPECT_EQ(ne()->FindFe(3u), radio);
    radio->GetNameCfgObject()->GetValueAsString(v);
    EXPECT_EQ(v, "kept");
    EXPECT_EQ(ne()->GetEQStructureDim(), 4);
    EXPECT_FALSE(root().IsLockedByMe());
    EXPECT_EQ(listener.n, 2);
    EXPECT_EQ(listener.underLock, 0);
    root().UnRegisterNIF(&listener);
}

class SendFileTest : public ConnectTest {
protected:
    // A node file of the connected node, loaded as the offline model.
    void LoadFileModel() {
        KnownVersions(link.node());
        CQelProgressInfo sink(prgs_info_refresh);
        ASSERT_EQ(Connect(sink), 0);
        CQelMemFile f;
        ASSERT_EQ(ne()->SaveIntoFile(f), 0);
        f.Seek(0);
        ASSERT_EQ(root().LoadNetworkElement("Vantor 19", f, "01.20.000"), 0);
    }
    long Send(int& stage, std::string password = "", int protection = 2,
              const std::function<void(CQelSendFileToNodeProgressActor&)>& more = {}) {
        CQelSendFileToNodeProgressActor actor(&root(), core ? core : &link.core(), stage, records, count,
                                              failing);
        actor.SetPassword(password);
        actor.SetFMNodeProtection(protection);
        if (more) more(actor);
        CQelProgressInfo s;
        s.AttachActor(&actor);
        const long r = actor.ActSend(s);
        actor.GetComparisonResultString(report);
        failures = actor.GetCountOfFailedItems();
        failedCommands.clear();
        failedReasons.clear();
        for (const auto& f : actor.GetFailureList()) {
            std::string c;
            f->GetCommand(c);
            failedCommands.push_back(c);
            f->GetFenkError(c);
            failedReasons.push_back(c);
        }
        return r;
    }
    // A serial line at 9600 bit/s to the same simulated node, which the sends take from then on.
    void UseSerialLine(ovratest::ScopedConfigDir& cfg, COvraCore& serial) {
        cfg.write("ports", "1 sim:" + link.nodeName() + "\n");
        CString wp = "WP=COM,PORT=1,SPEED=9600,WP=NEFENK,ADDR=1";
        ASSERT_EQ(serial.OpenT(wp, nullptr), base::kOk);
        core = &serial;
    }
    bool Received(const std::string& command) {
        const auto got = link.node().received();
        return std::find(got.begin(), got.end(), command) != got.end();
    }
    std::vector<std::string> failedCommands;
    std::vector<std::string> failedReasons;
    COvraCore* core = nullptr;  // another link to the same node, when set
    CQelFePosition* records = nullptr;
    int count = 0;
    CQelFe* failing = nullptr;
    std::string report;
    int failures = 0;
};

TEST_F(SendFileTest, SendsTheFileModelInStages) {
    LoadFileModel();
    CCfgObject* name = ne()->FindFe(3u)->GetNameCfgObject();
    name->SetValueFromString("From file");
    name->SetAsModified();
    link.node().clearReceived();
    int stage = 0;
    EXPECT_EQ(Send(stage), 0);
    EXPECT_EQ(stage, 0x3F);
    EXPECT_NE(report.find("Equipment structure of the network element is identical"), std::string::npos);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0);
    const auto got = link.node().received();
    EXPECT_NE(std::find(got.begin(), got.end(), "k:4,2,1,From file"), got.end())
        << ::testing::PrintToString(got);
}

TEST_F(SendFileTest, ProtectedNodeNeedsAPassword) {
    LoadFileModel();
    link.node().setValue("m:10,4,2,0", "1");
    link.node().clearReceived();
    int stage = 0;
    EXPECT_EQ(Send(stage), QEL_S_PRIVILEGE_NEEDED);
    EXPECT_EQ(stage, 0);
    // Nothing but the speed comparison's reads (the port the link ends on, its speed) and the
    // protection read went to the node.
    EXPECT_EQ(link.node().received(), (std::vector<std::string>{"k:11,4", "k:6,1,1,2,1,0", "m:10,4,2,0"}));
}

TEST_F(SendFileTest, ProtectionStaysAsTheNodeHasItUnlessAsked) {
    LoadFileModel();
    link.node().setValue("m:10,4,2,0", "1");
    int stage = 0;
    // The caller set no protection.
    CQelSendFileToNodeProgressActor actor(&root(), &link.core(), stage, records, count, failing);
    actor.SetPassword(link.node().password());
    CQelProgressInfo s;
    s.AttachActor(&actor);
    EXPECT_EQ(actor.ActSend(s), 0);
    EXPECT_EQ(link.node().value("m:10,4,2,0"), "1");
    // Asked for off, it goes off.
    stage = 0;
    EXPECT_EQ(Send(stage, link.node().password(), 2), 0);
    EXPECT_EQ(link.node().value("m:10,4,2,0"), "2");
}

TEST_F(SendFileTest, DifferentStructureStopsAndRestoresProtection) {
    LoadFileModel();
    auto units = link.node().units();
    units.pop_back();
    units.pop_back();  // the radio of slot 2 is gone
    link.node().setUnits(units);
    int stage = 0;
    EXPECT_EQ(Send(stage), QEL_E_EQ_STRUCTURE_DIFFERS);
    EXPECT_EQ(stage, 0x01);
    EXPECT_NE(report.find("NOT identical"), std::string::npos);
    EXPECT_NE(report.find("IU1\t\tORVU 19\r\n"), std::string::npos);
    EXPECT_EQ(records, nullptr);
}

TEST_F(SendFileTest, FailedProtectionReadStopsBeforeAnyWrite) {
    LoadFileModel();
    struct Case {
        const char* what;
        sim::Fault fault;
        const char* value;
        long expected;
    };
    // The node is protected; a read that does not say so must not lead to "off".
    for (const Case c : {Case{"refused", sim::Fault::RefuseFunctional, "1", QEL_E_CFG_FUNCTIONAL_ERROR},
                         Case{"neither on nor off", sim::Fault::None, "7", QEL_E_INVALID_DATA}}) {
        link.node().clearFaults();
        link.node().setValue("m:10,4,2,0", c.value);
        if (c.fault != sim::Fault::None) link.node().injectFault("m:10,4,2,0", c.fault);
        link.node().clearReceived();
        int stage = 0;
        EXPECT_EQ(Send(stage, "pelta77"), c.expected) << c.what;
        EXPECT_EQ(stage, 0) << c.what;
        for (const auto& cmd : link.node().received())
            EXPECT_EQ(cmd.rfind("m:10,4,2,1", 0), std::string::npos) << c.what << " " << cmd;
        EXPECT_EQ(link.node().value("m:10,4,2,0"), c.value) << c.what;
        // The read is named, with the node's reason where it refused.
        ASSERT_EQ(failures, 1) << c.what;
        EXPECT_EQ(failedCommands.front().rfind("m:10,4,2,0", 0), 0u) << failedCommands.front();
        if (c.fault != sim::Fault::None) EXPECT_EQ(failedReasons.front(), QelRefusalText(c.expected));
    }
}

TEST_F(SendFileTest, FailedSendMapsTheModelBack) {
    LoadFileModel();
    CCfgObject* name = ne()->FindFe(3u)->GetNameCfgObject();
    name->SetValueFromString("From file");
    name->SetAsModified();
    link.node().injectFault("k:4,2,1", sim::Fault::RefuseRights);
    int stage = 0;
    EXPECT_EQ(Send(stage), QEL_E_CFG_MISSING_RIGHTS);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(ne()->FindFe("16")->GetFeNumber(), 3u);
    EXPECT_EQ(ne()->GetEQStructureDim(), 3);
    EXPECT_EQ(records, nullptr);
}

class SendFileModes : public SendFileTest, public ::testing::WithParamInterface<bool> {};

// With a next mode of its own, and with the current mode's item standing for it.
TEST_P(SendFileModes, OperatingModesAskTheCallerThenAreEqualized) {
    qeltest::TestNe::s_withOpModes = true;
    qeltest::TestNe::s_oneModeItem = GetParam();
    link.node().setValue("k:6,5,72,200,2,0", "1");
    LoadFileModel();
    auto* mode = dynamic_cast<CCfgList*>(ne()->CQelFe::SeekCfgObject(1042, 72, CFG_NO_PARAM));
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(mode->SetFenkAttr(2));  // the file is protected 1 IU + 2 OU, the node single
    int stage = 0;
    EXPECT_EQ(Send(stage), QEL_S_OPMODES_DIFFER);
    EXPECT_EQ(stage, 0x1F);
    // The in-process link knows no line speed: the node's LMP, which it ends on, has the file's.
    EXPECT_NE(report.find("Speed OK!"), std::string::npos) << report;
    link.node().clearReceived();
    EXPECT_EQ(Send(stage), QEL_S_OPMODES_EQUALIZED);
    EXPECT_EQ(stage, 0x3F);
    EXPECT_TRUE(Received("k:6,5,72,200,2,2")) << ::testing::PrintToString(link.node().received());
    EXPECT_EQ(mode->GetFenkAttr(), 2);  // the model keeps the file's mode
    // The last call reads the protection again but neither the structure nor the modes.
    link.node().clearReceived();
    EXPECT_EQ(Send(stage), 0) << ::testing::PrintToString(failedCommands);
    EXPECT_TRUE(Received("m:10,4,2,0"));
    EXPECT_FALSE(Received("k:6,2,1,1"));
    EXPECT_EQ(records, nullptr);
}

INSTANTIATE_TEST_SUITE_P(NextMode, SendFileModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "OneItem" : "OwnItem"; });

// A file that holds no operating mode (the node did not give it when the file was saved) has none to
// compare: no question, and the node's mode is left as it is (its future mode is never written).
TEST_F(SendFileTest, AnOperatingModeTheFileLacksIsNeitherComparedNorWritten) {
    qeltest::TestNe::s_withOpModes = true;
    link.node().setValue("k:6,5,72,200,2,0", "1");
    LoadFileModel();
    auto* mode = dynamic_cast<CCfgList*>(ne()->CQelFe::SeekCfgObject(1042, 72, CFG_NO_PARAM));
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(mode->SetFenkAttr(2));  // a starting value other than the node's
    mode->SetValueUnknown(true);
    ne()->ClearAllCfgItemStatus();
    link.node().clearReceived();
    int stage = 0;
    EXPECT_EQ(Send(stage), 0) << ::testing::PrintToString(failedCommands);
    EXPECT_EQ(stage, 0x3F);
    std::vector<std::string> modeWrites;
    for (const std::string& c : link.node().received())
        if (c.rfind("k:6,5,72,200,", 0) == 0 && c.back() != '0') modeWrites.push_back(c);
    EXPECT_TRUE(modeWrites.empty()) << ::testing::PrintToString(modeWrites);
    EXPECT_EQ(link.node().value("k:6,5,72,200,2,0"), "1");
    EXPECT_TRUE(mode->HoldsNoNodeValue());
}

TEST_F(SendFileTest, FailedPasswordOrConfirmationWriteFailsTheSend) {
    LoadFileModel();
    struct Case {
        const char* what;
        const char* pattern;
        sim::Fault fault;
        std::function<void(CQelSendFileToNodeProgressActor&)> setup;
        long expected;
        const char* command;
    };
    const Case cases[] = {
        {"new password refused", "m:10,4,3", sim::Fault::RefuseRights,
         [](CQelSendFileToNodeProgressActor& a) { a.SetFMPassword("fresh9"); }, QEL_E_CFG_MISSING_RIGHTS,
         "m:10,4,3,********"},
        {"confirmation refused", "k:6,1,1,1,10,1", sim::Fault::RefuseFunctional,
         [](CQelSendFileToNodeProgressActor& a) { a.SetFMConfiramtionFenkP(1); }, QEL_E_CFG_FUNCTIONAL_ERROR,
         "k:6,1,1,1,10,1,1"},
    };
    for (const auto& c : cases) {
        link.node().clearFaults();
        link.node().injectFault(c.pattern, c.fault);
        int stage = 0;
        EXPECT_EQ(Send(stage, "pelta77", 2, c.setup), c.expected) << c.what;
        EXPECT_EQ(failedCommands, std::vector<std::string>{c.command}) << c.what;
        EXPECT_EQ(records, nullptr) << c.what;
        // The model is mapped back to the file's unit numbers.
        EXPECT_EQ(ne()->FindFe("16")->GetFeNumber(), 3u) << c.what;
    }
}

TEST_F(SendFileTest, LineSpeedAgainstThePortSpeedOfTheFile) {
    LoadFileModel();
    ovratest::ScopedConfigDir cfg("h5-speed");
    COvraCore serial;
    UseSerialLine(cfg, serial);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(serial.GetActualBaudRate(), 9600);
    struct Case {
        const char* port;  // the node's communication port
        int fenkCode, lmpCode;
        long expected;
        const char* line;
    };
    const Case cases[] = {
        {"0", 7, 8, 0, "Fenk port speed in file: 9600\r\n\r\nSpeed OK!"},
        {"0", 8, 7, QEL_S_SPEED_DIFFERS_FENK, "Fenk port speed in file: 19200\r\n\r\nSpeed different!"},
        {"1", 7, 11, QEL_S_SPEED_DIFFERS_LMP, "LMP port speed in file: 115200\r\n\r\nSpeed different!"},
        // Port 2 compares the LMP item under the Fenk-port label.
        {"2", 7, 8, QEL_S_SPEED_DIFFERS_LMP, "Fenk port speed in file: 19200\r\n\r\nSpeed different!"},
    };
    for (const auto& c : cases) {
        link.node().setValue("k:11,4", c.port);
        QelSetItemText(ne()->FindCfgItem(1017), std::to_string(c.fenkCode));
        QelSetItemText(ne()->FindCfgItem(1022), std::to_string(c.lmpCode));
        ne()->ClearAllCfgItemStatus();  // the file's speeds, not changes to send
        int stage = 0;
        EXPECT_EQ(Send(stage), c.expected) << c.line;
        EXPECT_EQ(report.rfind("COMMUNICATION SPEED COMPARISON\r\n", 0), 0u) << report;
        EXPECT_NE(report.find("\r\nConnection speed to the node: 9600\r\n"), std::string::npos) << report;
        EXPECT_NE(report.find(c.line), std::string::npos) << report;
        EXPECT_EQ(stage, c.expected == 0 ? 0x3F : 0) << c.line;
    }
    // A file without the port's speed (the node did not give it when the file was saved): nothing to
    // compare, neither "OK" nor "different" for a speed the file never held, and the send goes on.
    for (const char* port : {"0", "1"}) {
        link.node().setValue("k:11,4", port);
        for (unsigned id : {1017u, 1022u}) {
            QelSetItemText(ne()->FindCfgItem(id), id == 1017u ? "7" : "8");
            ne()->FindCfgItem(id)->SetValueUnknown(true);
        }
        ne()->ClearAllCfgItemStatus();
        int stage = 0;
        EXPECT_EQ(Send(stage), 0) << port;
        const std::string label = std::string(port) == "0" ? "Fenk" : "LMP";
        EXPECT_NE(report.find(label + " port speed in file: not in the file\r\n"), std::string::npos) << report;
        EXPECT_EQ(report.find("Speed OK!"), std::string::npos) << report;
        EXPECT_EQ(report.find("Speed different!"), std::string::npos) << report;
        EXPECT_EQ(stage, 0x3F) << port;
    }
    core = nullptr;
    serial.CloseT();
}

// The port the link runs on is the node's to say: over a serial line, with its read refused or
// unanswered, the file's port would pick the speed to compare (here the Fenk port, which matches) while
// the send then writes the file's LMP speed onto the line it runs on; over a network link ending on the
// LMP through a terminal server, the file's LMP speed would go unchecked. Either way the send stops
// before any write, a refused read listed with the node's reason.
TEST_F(SendFileTest, ALinkStopsWhenTheNodesPortIsNotRead) {
    LoadFileModel();
    ovratest::ScopedConfigDir cfg("h5-port-unread");
    COvraCore serial;
    UseSerialLine(cfg, serial);
    ASSERT_FALSE(HasFatalFailure());
    CCfgObject* port = ne()->FindCfgItem(1264);
    ASSERT_NE(port, nullptr);
    struct Case {
        const char* name;
        sim::Fault fault;
        bool refusal;  // the node said no: its reason goes with the failure
    };
    const Case cases[] = {
        {"refused", sim::Fault::RefuseFunctional, true},
        {"no rights", sim::Fault::RefuseRights, true},
        {"silent", sim::Fault::Silence, false},
    };
    link.node().setValue("k:11,4", "1");  // the line ends on the node's LMP
    for (COvraCore* over : {&serial, &link.core()}) {
        core = over;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (over == &serial ? ", serial line" : ", network link"));
            link.node().clearFaults();
            link.node().setValue("k:6,1,1,2,1,0", "7");
            QelSetItemText(port, "0");
            QelSetItemText(ne()->FindCfgItem(1017), "7");
            QelSetItemText(ne()->FindCfgItem(1022), "8");
            ne()->ClearAllCfgItemStatus();
            for (unsigned guid : {1017u, 1022u}) ne()->FindCfgItem(guid)->SetAsModified();
            link.node().injectFault("k:11,4", c.fault);
            link.node().clearReceived();
            int stage = 0;
            const long r = Send(stage);
            EXPECT_LT(r, 0) << report;
            EXPECT_EQ(QelRefusalText(r).empty(), !c.refusal) << r;
            EXPECT_EQ(stage, 0);
            // A refusal is listed with its reason; silence is the link's to tell.
            EXPECT_EQ(failures, c.refusal ? 1 : 0) << ::testing::PrintToString(failedCommands);
            if (!failedCommands.empty())
                EXPECT_EQ(failedCommands.front().rfind("k:11,4", 0), 0u) << failedCommands.front();
            if (c.refusal && !failedReasons.empty()) EXPECT_EQ(failedReasons.front(), QelRefusalText(r));
            EXPECT_EQ(report.find("Speed OK!"), std::string::npos) << report;
            // Nothing but the port's read went to the node.
            for (const std::string& cmd : link.node().received()) EXPECT_EQ(cmd.rfind("k:11,4", 0), 0u) << cmd;
            EXPECT_EQ(link.node().value("k:6,1,1,2,1,0").value_or(""), "7");
            // The model keeps the file's port.
            EXPECT_EQ(QelItemNumber(port), 0);
            EXPECT_FALSE(port->IsModified());
        }
    }
    link.node().clearFaults();
    core = nullptr;
    serial.CloseT();
}

// A network link has no speed, yet it may end on the node's Fenk port or LMP: the file's speed for that
// port is compared with the node's, and a speed that differs, or one the node did not give, stops the
// send before anything is written. Over the node's Ethernet the serial ports' speeds go as the file has
// them.
TEST_F(SendFileTest, ANetworkLinkComparesThePortItEndsOnWithTheNodes) {
    LoadFileModel();
    ASSERT_LT(link.core().GetActualBaudRate(), 0);
    struct Case {
        const char* name;
        const char* port;       // the node's communication port
        int fileFenk, fileLmp;  // the file's speed codes (7: 9600, 8: 19200)
        bool refuseSpeedRead;
        long expected;
        const char* line;  // in the report
    };
    const Case cases[] = {
        {"LMP, same speed", "1", 8, 7, false, 0, "LMP port speed of the node: 9600\r\nLMP port speed in file: 9600"},
        {"LMP, other speed", "1", 7, 8, false, QEL_S_SPEED_DIFFERS_LMP,
         "LMP port speed of the node: 9600\r\nLMP port speed in file: 19200\r\n\r\nSpeed different!"},
        {"Fenk port, other speed", "0", 8, 7, false, QEL_S_SPEED_DIFFERS_FENK,
         "Fenk port speed of the node: 9600\r\nFenk port speed in file: 19200"},
        {"LMP, speed not read", "1", 7, 7, true, QEL_S_SPEED_DIFFERS_LMP,
         "LMP port speed of the node: not read (refused by the node: functional error)\r\nLMP port speed in file: 9600"},
        {"Ethernet", "2", 8, 8, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        link.node().setValue("k:11,4", c.port);
        link.node().setValue("k:6,1,1,1,1,0", "7");
        link.node().setValue("k:6,1,1,2,1,0", "7");
        if (c.refuseSpeedRead) link.node().injectFault("k:6,1,1,2,1,0", sim::Fault::RefuseFunctional);
        ne()->ClearAllCfgItemStatus();
        for (auto [guid, code] : {std::pair{1017u, c.fileFenk}, std::pair{1022u, c.fileLmp}}) {
            CCfgObject* baud = ne()->FindCfgItem(guid);
            ASSERT_NE(baud, nullptr);
            QelSetItemText(baud, std::to_string(code));
            baud->SetAsModified();
        }
        link.node().clearReceived();
        int stage = 0;
        EXPECT_EQ(Send(stage), c.expected) << report;
        if (c.line) {
            EXPECT_NE(report.find(c.line), std::string::npos) << report;
        } else {
            EXPECT_EQ(report.find("COMMUNICATION SPEED"), std::string::npos) << report;
        }
        // A stopped send wrote nothing; one that went wrote the file's speeds.
        const bool wrote = Received("k:6,1,1,2,1,1," + std::to_string(c.fileLmp));
        EXPECT_EQ(wrote, c.expected == 0) << ::testing::PrintToString(link.node().received());
        EXPECT_EQ(link.node().value("k:6,1,1,2,1,0").value_or(""), c.expected == 0 ? std::to_string(c.fileLmp) : "7");
    }
}

// The speed check reads the node's communication port into the model (the send's port writes follow
// the port the link uses), but that port is the node's, not the file's: after the send, whether it went
// through, stopped at a speed the file has otherwise or failed, the model holds the file's own port
// (or none, for a file without one), unmarked, so that a save keeps the file's.
TEST_F(SendFileTest, TheNodesPortReadForTheSpeedCheckStaysOutOfTheFile) {
    LoadFileModel();
    ovratest::ScopedConfigDir cfg("h5-port");
    COvraCore serial;
    UseSerialLine(cfg, serial);
    ASSERT_FALSE(HasFatalFailure());
    CCfgObject* port = ne()->FindCfgItem(1264);
    ASSERT_NE(port, nullptr);
    struct Case {
        const char* name;
        const char* filePort;  // nullptr: the file holds no port
        int lmpCode;           // 7 is the link's 9600 bit/s
        const char* refuse;    // a write the node refuses, or nullptr
        long expected;
    };
    const Case cases[] = {
        {"sent", "0", 7, nullptr, 0},
        {"speed differs", "0", 8, nullptr, QEL_S_SPEED_DIFFERS_LMP},
        {"write refused", "2", 7, "k:4,2,1", QEL_E_CFG_MISSING_RIGHTS},
        {"file without a port", nullptr, 7, nullptr, 0},
        {"file without a port, speed differs", nullptr, 8, nullptr, QEL_S_SPEED_DIFFERS_LMP},
    };
    link.node().setValue("k:11,4", "1");  // the node's LMP, which the file does not hold
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        QelSetItemText(port, c.filePort ? c.filePort : "0");
        port->SetValueUnknown(c.filePort == nullptr);
        QelSetItemText(ne()->FindCfgItem(1017), "7");
        QelSetItemText(ne()->FindCfgItem(1022), std::to_string(c.lmpCode));
        ne()->ClearAllCfgItemStatus();
        if (c.refuse) {
            CCfgObject* name = ne()->FindFe(3u)->GetNameCfgObject();
            name->SetValueFromString("From file");
            name->SetAsModified();
            link.node().injectFault(c.refuse, sim::Fault::RefuseRights);
        }
        int stage = 0;
        EXPECT_EQ(Send(stage), c.expected);
        // The comparison took the node's port.
        EXPECT_NE(report.find("LMP port speed in file: "), std::string::npos) << report;
        std::string held;
        port->GetValueAsString(held);
        EXPECT_EQ(port->IsValueUnknown(), c.filePort == nullptr) << held;
        if (c.filePort) EXPECT_EQ(QelItemNumber(port), std::atol(c.filePort)) << held;
        EXPECT_FALSE(port->IsModified());
        EXPECT_FALSE(port->IsReadAlready());
    }
    link.node().clearFaults();
    core = nullptr;
    serial.CloseT();
}

}  // namespace

// The send holds the node's protection in the model while it runs; a file that never held one still
// holds none after it, and a file saved then has none to give a later send.
TEST_F(SendFileTest, AProtectionTheFileLacksStaysOutOfItAfterTheSend) {
    LoadFileModel();
    CCfgObject* protection = ne()->FindCfgItem(1261);
    ASSERT_NE(protection, nullptr);
    protection->SetValueUnknown(true);
    int stage = 0;
    EXPECT_EQ(Send(stage), 0);
    EXPECT_TRUE(protection->HoldsNoNodeValue());
    CQelMemFile f;
    ASSERT_EQ(ne()->SaveIntoFile(f), 0);
    f.Seek(0);
    ASSERT_EQ(root().LoadNetworkElement("Vantor 19", f, "01.20.000"), 0);
    ASSERT_NE(ne()->FindCfgItem(1261), nullptr);
    EXPECT_TRUE(ne()->FindCfgItem(1261)->HoldsNoNodeValue());
}
