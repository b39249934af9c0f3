// The hop of a second-family radio pair: channel and interleaving changes on both ends.
#include <gtest/gtest.h>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "farend/QelFarRadioLumo.h"
#include "farend/QelFem.h"
#include "farend/SetHopParams.h"
#include "qel/families/FamilyWorld.h"
#include "qel/farend/HopTestSink.h"

namespace {

using familytest::World;
using hoptest::CancellingSink;

// Hop 1 of "far_hops" with second-family radios at both ends.
class LumoHopWorld {
public:
    // Unit types and access rights go into the simulated node before Connect, so the model is
    // built from them. Unit 5 is the near radio and unit 3 the far one; the wrapped prefix
    // "k:20,1,1,3," in Sent() and in the faults depends on that 3. The pointers are looked up
    // afterwards and can stay null, which Ready() reports.
    LumoHopWorld() : w("far_hops") {
        auto second = [](sim::SimNode& node, int fe) {
            auto units = node.units();
            // Edits a local copy of the unit list; the node sees nothing until setUnits hands the
            // list back.
            for (auto& u : units)
                if (u.feNumber == fe) u.typeName = "PolviVantor", u.type = 4, u.version = "PVR400001 C1";
            node.setUnits(units);
        };
        second(w.link.node(), 5);
        second(*w.link.node().farNode(1), 3);
        w.link.node().setRights(true);
        w.link.node().farNode(1)->setRights(true);
        CQelProgressInfo sink;
        connected = w.Connect(sink);
        auto& fem = dynamic_cast<CQelFem&>(w.ne()->GetFEM());
        CQelFarNode* far = fem.GetFarNode(1);
        // A missing far node or a hop of another class leaves hop null, and with it both radios,
        // instead of ending the test here.
        hop = far ? dynamic_cast<CQelFarSingleHopLumo*>(far->GetHop()) : nullptr;
        if (hop) {
            CQelPtrDoublet<CQelFe> n;
            CQelPtrDoublet<CQelFarFe> f;
            hop->GetNearRadio(n);
            hop->GetFarRadio(f);
            nearRadio = n.a;
            farRadio = dynamic_cast<CQelFarLumo*>(f.a);
        }
        // Drops the commands that connecting caused, so Sent() shows what the test itself sends.
        w.link.node().clearReceived();
    }
    // Each test asserts this first, because Near() and the test bodies use the pointers without
    // checking them.
    bool Ready() const { return connected >= 0 && hop && nearRadio && farRadio; }
    CCfgObject* Near(unsigned id) {
        return w.ne()->SeekCfgObject(nearRadio->GetFeNumber(), id, CFG_NO_PARAM, CFG_NO_PARAM);
    }
    // rfind(head, 0) == 0 is a prefix test. The commands are kept whole and in the order received,
    // so a result shows which end was written first: the far form still carries its "k:20,1,1,3,"
    // wrapper.
    std::vector<std::string> Sent(const std::string& head) {
        std::vector<std::string> out;
        for (const std::string& c : w.link.node().received())
            if (c.rfind(head, 0) == 0 || c.rfind("k:20,1,1,3," + head, 0) == 0) out.push_back(c);
        return out;
    }

    World w;
    long connected = 0;
    CQelFarSingleHopLumo* hop = nullptr;
    CQelFe* nearRadio = nullptr;
    CQelFarLumo* farRadio = nullptr;
};

// Both ends are edited to channel 7, with 3 given as the old channel. The vectors are compared in
// full, so a missing, repeated or swapped command fails the test, and a run that succeeds must
// also take the edit marks off.
TEST(LumoHop, ChannelChangeGoesFarEndFirstThenActivation) {
    LumoHopWorld h;
    ASSERT_TRUE(h.Ready());
    auto* nearChannel = dynamic_cast<CCfgInt*>(h.Near(1137));
    CCfgInt* farChannel = nullptr;
    ASSERT_EQ(h.farRadio->GetChannelCfgItem(farChannel), 0);
    ASSERT_NE(nearChannel, nullptr);
    *nearChannel = 7;
    *farChannel = 7;
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    actor->SetOldFrequency(3, 3);
    EXPECT_TRUE(actor->IsSendNeeded());
    CancellingSink sink(50);
    sink.AttachActor(actor);
    ASSERT_EQ(actor->ActSend(sink), 0) << ::testing::PrintToString(h.w.link.node().received());
    EXPECT_EQ(h.Sent("k:6,200,2,1,"),
              (std::vector<std::string>{"k:20,1,1,3,k:6,200,2,1,7", "k:6,200,2,1,7"}));
    EXPECT_EQ(h.Sent("m:5,200,5,"), (std::vector<std::string>{"k:20,1,1,3,m:5,200,5,1", "m:5,200,5,1"}));
    EXPECT_FALSE(nearChannel->IsModified());
    EXPECT_FALSE(farChannel->IsModified());
}

// The activation makes both ends take what was sent: a far end that refuses it stays on its channel, so
// the near end must not move away from it.
TEST(LumoHop, AFarRefusedActivationIsNotSentToTheNearEnd) {
    LumoHopWorld h;
    ASSERT_TRUE(h.Ready());
    sim::SimNode& nearNode = h.w.link.node();
    sim::SimNode& farNode = *nearNode.farNode(1);
    const int nearFe = static_cast<int>(h.nearRadio->GetFeNumber());
    // Both ends start at "2" because the activation sends "1": an end that took it would no longer
    // read "2".
    nearNode.setValue("m:5,200,5,0", "2", nearFe);
    farNode.setValue("m:5,200,5,0", "2", 3);
    auto* nearChannel = dynamic_cast<CCfgInt*>(h.Near(1137));
    CCfgInt* farChannel = nullptr;
    ASSERT_EQ(h.farRadio->GetChannelCfgItem(farChannel), 0);
    ASSERT_NE(nearChannel, nullptr);
    *nearChannel = 7;
    *farChannel = 7;
    // The fault sits on the near node, as the far radio's commands pass through it wrapped. The
    // text is a prefix that matches the activation but not the channel write.
    nearNode.injectFault("k:20,1,1,3,m:5,200,5,", sim::Fault::RefuseFunctional);
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    actor->SetOldFrequency(3, 3);
    CancellingSink sink(50);
    sink.AttachActor(actor);
    EXPECT_EQ(actor->ActSend(sink), QEL_E_CFG_FUNCTIONAL_ERROR);
    sink.AttachActor(nullptr);
    EXPECT_EQ(h.Sent("m:5,200,5,"), (std::vector<std::string>{"k:20,1,1,3,m:5,200,5,1"}));
    EXPECT_EQ(nearNode.value("m:5,200,5,0", nearFe).value_or("?"), "2");
    EXPECT_EQ(farNode.value("m:5,200,5,0", 3).value_or("?"), "2");
    // The channel writes went through at both ends before the activation was refused, so both
    // store 7 while neither has activated it.
    EXPECT_EQ(nearNode.value("k:6,200,2,0", nearFe).value_or("?"), "7");
    EXPECT_EQ(farNode.value("k:6,200,2,0", 3).value_or("?"), "7");
    ASSERT_EQ(actor->GetFailureList().size(), 1u);
    std::string name;
    actor->GetFailureList().front()->GetCommandName(name);
    EXPECT_EQ(name, "Far-end management settings");
    EXPECT_EQ(actor->GetFailureList().front()->GetErrorCode(), QEL_E_CFG_FUNCTIONAL_ERROR);
}

TEST(LumoHop, ChannelEditWithoutTheOldChannelIsAnError) {
    LumoHopWorld h;
    ASSERT_TRUE(h.Ready());
    auto* nearChannel = dynamic_cast<CCfgInt*>(h.Near(1137));
    CCfgInt* farChannel = nullptr;
    ASSERT_EQ(h.farRadio->GetChannelCfgItem(farChannel), 0);
    *nearChannel = 9;
    *farChannel = 9;
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    // 0xFFFFFFFF stands for an old channel that is not known. The run then stops before any
    // channel write, and both edits keep their marks so that they can be sent later.
    actor->SetOldFrequency(0xFFFFFFFFu, 0xFFFFFFFFu);
    CancellingSink sink(50);
    sink.AttachActor(actor);
    EXPECT_EQ(actor->ActSend(sink), QEL_E_INVALIDARG);
    EXPECT_TRUE(nearChannel->IsModified());
    EXPECT_TRUE(farChannel->IsModified());
    EXPECT_TRUE(h.Sent("k:6,200,2,1,").empty());
    // Two items were edited, but the missing old channel is listed as one failure.
    EXPECT_EQ(actor->GetCountOfFailedItems(), 1);
}

// ActSend may be called even when IsSendNeeded is false: it succeeds, asks for the hop status once
// and sends no activation.
TEST(LumoHop, NothingEditedStillWaitsForTheHopOnce) {
    LumoHopWorld h;
    ASSERT_TRUE(h.Ready());
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    EXPECT_FALSE(actor->IsSendNeeded());
    CancellingSink sink(50);
    sink.AttachActor(actor);
    ASSERT_EQ(actor->ActSend(sink), 0);
    EXPECT_EQ(h.Sent("k:20,0,1").size(), 1u);
    EXPECT_TRUE(h.Sent("m:5,200,5,").empty());
}

}  // namespace
