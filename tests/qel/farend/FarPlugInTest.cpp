// Far TV and TORM plug-in units: their items, sub-blocks and software-download answers.
#include <gtest/gtest.h>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "NodeModel/ProgressInfo.h"
#include "farend/QelFarPlugIn.h"

namespace {

// An item that is null or no CCfgString gives the marker text, so a comparison fails with a
// readable message and nothing is dereferenced.
std::string Text(CCfgObject* item) {
    auto* s = dynamic_cast<CCfgString*>(item);
    return s ? s->GetValue() : "<no text item>";
}

TEST(FarPlugIn, TvNamesItselfAndHasNothingElse) {
    CQelFarSarko tv(2);
    ASSERT_EQ(tv.CreateSbs(), 0);
    ASSERT_EQ(tv.CreateCfgItems(), 0);
    // This stops the test on a wrong count, because the next two lines index the list directly.
    ASSERT_EQ(tv.GetCfgListPtr().size(), 2u);
    EXPECT_EQ(Text(tv.GetCfgListPtr()[0]), "TV");
    EXPECT_EQ(Text(tv.GetCfgListPtr()[1]), "TV");
    for (CCfgObject* item : tv.GetCfgListPtr()) {
        EXPECT_TRUE(item->IsFarEndCommand());
        EXPECT_EQ(item->GetHopId(), 2);
    }
    EXPECT_TRUE(tv.GetSbList().empty());
    EXPECT_EQ(tv.IsA(), 16);
    CCfgString* code = nullptr;
    EXPECT_EQ(tv.GetPCodeCfgItem(code), QEL_E_FAIL);
}

struct SwdlCase {
    const char* name;
    bool torm;
    int channel;
    // One flag serves two checks: the unit's continue support and its answer about download
    // channels must agree.
    bool continues;
};

class FarPlugInSwdl : public ::testing::TestWithParam<SwdlCase> {};

TEST_P(FarPlugInSwdl, AnswersWhateverTheKind) {
    const SwdlCase& c = GetParam();
    std::unique_ptr<CQelFarStdPlugin> unit;
    if (c.torm)
        unit = std::make_unique<CQelFarTorm>(1);
    else
        unit = std::make_unique<CQelFarSarko>(1);
    for (int kind : {0, 1, 2}) {
        int channel = 0;
        // The channel is reset to 0 for each kind, so a call that left it alone would fail against
        // 9998 or 9999. The indoor units differ here: for some of them kind 0 and kind 1 give
        // different channels.
        EXPECT_EQ(unit->QueryEffectiveSWDLFenkChannelNumber(nullptr, kind, channel), 0);
        EXPECT_EQ(channel, c.channel) << "kind " << kind;
    }
    EXPECT_EQ(unit->GetSWDLContinueSupport(), c.continues);
    EXPECT_EQ(unit->QueryFeSupportSWDLFenkChannels(), c.continues);
    // Neither unit holds software identification items, so none is named.
    unsigned a = 1, b = 1, v = 1;
    // All three start at 1, so a call that wrote nothing would leave a sum of 3.
    unit->GetSWDLGuid(a, b, v);
    EXPECT_EQ(a + b + v, 0u);
    std::string version = "stale";
    CQelProgressInfo sink;
    // This succeeds without a link or a buffer, and the text from before the call must not survive
    // it.
    EXPECT_EQ(unit->ReadVersionFromNode(nullptr, nullptr, sink, version), 0);
    EXPECT_EQ(version, "");
}

INSTANTIATE_TEST_SUITE_P(Units, FarPlugInSwdl,
                         ::testing::Values(SwdlCase{"Tv", false, 9998, false},
                                           SwdlCase{"Torm", true, 9999, true}),
                         [](const ::testing::TestParamInfo<SwdlCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FarPlugIn, TormHasTwoEthernetSubBlocksWithFarLoopbacks) {
    CQelFarTorm torm(3);
    ASSERT_EQ(torm.CreateSbs(), 0);
    ASSERT_EQ(torm.GetSbList().size(), 2u);
    const int chainLoops[] = {202, 203};
    for (std::size_t i = 0; i < 2; ++i) {
        CQelSb* sb = torm.GetSbList()[i];
        EXPECT_EQ(sb->IsA(), static_cast<int>(i) + 1);
        CCfgList* loop = nullptr;
        for (CCfgObject* item : sb->GetCfgListPtr()) {
            // Every item reaches the far plug-in.
            EXPECT_TRUE(item->IsFarEndCommand());
            EXPECT_EQ(item->GetHopId(), 3);
            // The loopback list is found by its flag and not by its position. If no item has the
            // flag, or the flagged one is no CCfgList, the pointer stays null and the assertion
            // after the loop stops the test before it is used.
            if (item->IsFenkLoopback()) loop = dynamic_cast<CCfgList*>(item);
        }
        ASSERT_NE(loop, nullptr);
        // Only the first sub-block takes the attributes 202 and 203. The second has a loopback
        // list too, but its SetFenkAttr must return false for both.
        for (int attr : chainLoops)
            EXPECT_EQ(loop->SetFenkAttr(attr), i == 0) << "eth" << i + 1 << " " << attr;
    }
}

}  // namespace
