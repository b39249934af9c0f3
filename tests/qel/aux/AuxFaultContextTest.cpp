/*
 * Tests a fault context that asks a simulated node which fault codes each sub-block has and builds
 * configuration objects for them. A test first puts code lists, raw answers or refusals into the
 * simulated node, then runs the build over the link, and then looks codes and data up by unit
 * identifier, sub-block number and code. The fixture shares one context across repeated builds, so
 * some expectations depend on what an earlier build left behind. Failures are read in two places:
 * the context's not-read marks and the failure list of the attached actor.
 */
#include <gtest/gtest.h>

#include "AuxWorld.h"
#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgInt.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "support/sim/SimLink.h"

namespace {

using qeltest::kSb257Def;

class AuxFaultContextTest : public ::testing::Test {
protected:
    // Members are constructed in declaration order, so world must stay declared before ctx, which
    // takes world.ne here.
    AuxFaultContextTest() : ctx(world.ne) {
        CfgAddStrings({{kSb257Def, "|257|Second bank||0"}});
        // IU A gets a second sub-block whose number differs from its first by 256.
        CQelFe* iuA = world.ne->FindFe(1u);
        // Without this sub-block the lookups for 257 have no target. The low byte of 257 is 1, so
        // a key cut to eight bits would merge it with sub-block 1.
        if (iuA) iuA->GetSbList().push_back(new qeltest::TestSb(iuA, kSb257Def, false, false));
        progress.AttachActor(&actor);
    }
    COvraCore* link() { return &sim.core(); }
    // Has to run before the build that should see it. The codes are decimal and separated by
    // spaces.
    void layout(int unit, int sb, const std::string& codes) {
        sim.node().setValue("sim:faults:" + std::to_string(unit) + ":" + std::to_string(sb), codes);
    }

    auxtest::AuxWorld world;
    CQelAuxFaultContext ctx;
    testsupport::SimLink sim{"pelta_single"};
    CQelProgressInfo progress;
    CQelProgressActor actor;
};

TEST_F(AuxFaultContextTest, BuildsOneContainerPerSubBlockKeyedByWholeNumber) {
    layout(1, 1, "0 126 148");
    layout(1, 257, "999");
    layout(3, 1, "21");
    ASSERT_GE(ctx.BuildFaultHeapFromNode(link(), &progress), 0);
    EXPECT_TRUE(ctx.IsFaultCodeHeapInitialized());
    std::vector<unsigned> codes;
    ctx.GetFaultCodes(0x10, 1, codes);
    EXPECT_EQ(codes, (std::vector<unsigned>{0, 126, 148}));
    // The same vector is passed again without clearing it, so the call has to replace the old
    // contents, not append to them.
    ctx.GetFaultCodes(0x10, 257, codes);
    EXPECT_EQ(codes, (std::vector<unsigned>{999}));
    ctx.GetFaultCodes(0x20, 1, codes);
    EXPECT_EQ(codes, (std::vector<unsigned>{21}));
    CQelAuxFaultCfgData* data = nullptr;
    // Code 126 exists under sub-block 1 only; finding it under 257 would mean the two containers
    // were mixed up.
    EXPECT_EQ(ctx.GetFaultCfgData(0x10, 257, 126, data), QEL_E_FAIL);
    ASSERT_EQ(ctx.GetFaultCfgData(0x10, 1, 126, data), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->GetFaultSeverityCfgObject(), nullptr);
    std::vector<CCfgObject*> items;
    ctx.GetFaultCfgObjects(0x10, 1, 126, items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1]->GetGUID(), 1068u);
    ctx.GetFaultCfgObjects(items);
    // Three objects for each of the five alarms (three codes, then one, then one) make 15. The
    // three items from the previous call must be gone, or the size would be 18.
    EXPECT_EQ(items.size(), 15u);
    std::vector<CQelAuxFaultCfgData*> all;
    ctx.GetFaultCfgData(all);
    EXPECT_EQ(all.size(), 5u);
}

TEST_F(AuxFaultContextTest, AnswerFramingIsCheckedAgainstTheAnswer) {
    // An answer that cannot be read gives no list: that sub-block is marked not read and listed, the
    // others are built.
    struct Case {
        // Where codes follow, 0031 is followed by a byte count and then two-byte codes. A count of
        // 0005 covers 0001, 007e and an odd 00, giving codes 1 and 126 with the odd byte dropped.
        // A count of 0008 claims more bytes than follow, 0032 is not the expected start, and a
        // bare 0031 has no count.
        const char* hex;
        bool unreadable;
        std::size_t codes;
    } cases[] = {
        {"0d", false, 0},
        {"00310005"
         "0001"
         "007e"
         "00"
         "0d",
         false, 2},  // a byte count of 5: two codes
        {"00310008"
         "0001"
         "0d",
         true, 0},
        {"00320002"
         "0001"
         "0d",
         true, 0},
        {"0031", true, 0},
    };
    for (const auto& c : cases) {
        sim.node().setValue("sim:raw:k:6,6,12,1,1", c.hex);
        // A fresh actor per row keeps failures from earlier rows out of the list checked below.
        CQelProgressActor a;
        progress.AttachActor(&a);
        const long r = ctx.BuildFaultHeapFromNode(link(), &progress);
        EXPECT_GE(r, 0) << c.hex;
        std::vector<unsigned> codes;
        ctx.GetFaultCodes(0x10, 1, codes);
        // The context is reused, so the unreadable row after the two-code row also shows that old
        // codes do not survive a failed reread.
        EXPECT_EQ(codes.size(), c.codes) << c.hex;
        EXPECT_TRUE(ctx.IsFaultCodeHeapInitialized()) << c.hex;
        EXPECT_EQ(ctx.IsFaultLayoutNotRead(0x10, 1), c.unreadable) << c.hex;
        EXPECT_EQ(ctx.IsFaultCodeHeapComplete(), !c.unreadable) << c.hex;
        EXPECT_EQ(a.GetFailureList().empty(), !c.unreadable) << c.hex;
    }
}

// A list the node refuses leaves its sub-block marked not read and the others built; the next build asks
// only for that list.
TEST_F(AuxFaultContextTest, RefusedLayoutAndCancel) {
    layout(3, 1, "48");
    // The fault is armed for one request, so the second build gets its answer.
    sim.node().injectFault("k:6,6,12,1,1", sim::Fault::RefuseIllegal, 1);
    EXPECT_GE(ctx.BuildFaultHeapFromNode(link(), &progress), 0);
    ASSERT_EQ(actor.GetFailureList().size(), 1u);
    EXPECT_EQ(actor.GetFailureList().front()->GetFeNumber(), 1);
    EXPECT_TRUE(ctx.IsFaultCodeHeapInitialized());
    EXPECT_FALSE(ctx.IsFaultCodeHeapComplete());
    EXPECT_TRUE(ctx.IsFaultLayoutNotRead(0x10, 1));
    std::vector<unsigned> codes;
    ctx.GetFaultCodes(0x20, 1, codes);
    EXPECT_EQ(codes, std::vector<unsigned>{48});
    CQelAuxFaultCfgData* kept = nullptr;
    ASSERT_EQ(ctx.GetFaultCfgData(0x20, 1, 48, kept), 0);
    // Drops the first build's requests, so the comparison below sees only what the second build
    // sends.
    sim.node().clearReceived();
    EXPECT_GE(ctx.BuildFaultHeapFromNode(link(), &progress), 0);
    EXPECT_EQ(sim.node().received(), std::vector<std::string>{"k:6,6,12,1,1"});
    EXPECT_TRUE(ctx.IsFaultCodeHeapComplete());
    CQelAuxFaultCfgData* again = nullptr;
    ASSERT_EQ(ctx.GetFaultCfgData(0x20, 1, 48, again), 0);
    EXPECT_EQ(again, kept);  // the alarms read before are kept, with their settings
    progress.SetContinueFlag(false);
    EXPECT_EQ(ctx.BuildFaultHeapFromNode(link(), &progress), QEL_E_CANCELLED);
    // This context was given no network element. The continue flag is still false here, yet the
    // result is the unexpected-state code, so that check takes precedence over cancellation.
    CQelAuxFaultContext lonely;
    EXPECT_EQ(lonely.BuildFaultHeapFromNode(link(), &progress), QEL_E_UNEXPECTED);
}

TEST_F(AuxFaultContextTest, DescriptionsAndPIBits) {
    std::string text;
    EXPECT_EQ(ctx.GetFaultDescription(0, text), "FC0 - Fault in power supply");
    EXPECT_EQ(ctx.GetFaultDescription(126, text), "FC126 - Unit function degraded");
    EXPECT_EQ(ctx.GetFaultDescription(77, text), "FC77");
    CQelFaultCodeDescriptor d("|168|Equipment door open|n|C|101");
    EXPECT_EQ(d.GetFaultCode(), 168u);
    EXPECT_EQ(d.GetFaultDefSeverity(), "C");
    // The last field is read as binary digits: 101 gives 5.
    EXPECT_EQ(d.GetProperty(), 5u);
    // Text without the delimited fields yields the all-ones value as its code.
    EXPECT_EQ(CQelFaultCodeDescriptor("<<!!Last fault code resource ID!!>>").GetFaultCode(), 0xFFFFFFFFu);

    layout(1, 1, "48");
    ASSERT_GE(ctx.BuildFaultHeapFromNode(link(), &progress), 0);
    CQelAuxFaultCfgData* data = nullptr;
    ASSERT_EQ(ctx.GetFaultCfgData(0x10, 1, 48, data), 0);
    EXPECT_FALSE(data->GetPIBitStatus(9));
    data->SetPIBitStatus(3, false);  // unchanged: not modified
    EXPECT_FALSE(data->GetPIBitsCfgObject()->IsModified());
    data->SetPIBitStatus(3, true);
    EXPECT_TRUE(data->GetPIBitStatus(3));
    // Bits are numbered from 1, so bit 3 has the value 1 << 2, which is 4.
    EXPECT_EQ(data->GetPIBitsCfgObject()->GetValue(), 4);
    EXPECT_TRUE(data->GetPIBitsCfgObject()->IsModified());
    CQelProgressActor* build = ctx.GetBuildFaultHeapFromNodeActor(link());
    ASSERT_NE(build, nullptr);
    EXPECT_GE(build->ActRefresh(progress), 0);
    ctx.DestroyFaultCodeHeap();
    EXPECT_FALSE(ctx.IsFaultCodeHeapInitialized());
    // The pointer still holds the earlier result, so the failed lookup itself must reset it to
    // null.
    ctx.GetFaultCfgData(0x10, 1, 48, data);
    EXPECT_EQ(data, nullptr);
}

}  // namespace
