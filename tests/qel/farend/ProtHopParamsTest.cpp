// The protected hop of the first radio family against the simulated node: hop status, the
// order of the far writes, pairing and the frequency steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgUInt.h"
#include "farend/ProtHopParams.h"
#include "farend/QelFarNodeTypes.h"
#include "farend/QelFarRadio.h"
#include "farend/QelFem.h"
#include "qel/families/FamilyWorld.h"
#include "qel/farend/HopTestSink.h"

namespace {

using familytest::World;
using hoptest::CancellingSink;

// A protected Pelta node whose hop 1 ends at a protected far Pelta node: near radios A and B
// at slots 0x16 and 0x26, far radios 3 (A) and 6 (B).
class ProtWorld {
public:
    // The simulated nodes get their units, versions and rights before Connect reads them. Align
    // runs after that, and the received list is cleared last, so a test starts with four equal
    // radios and no recorded commands.
    ProtWorld() : w("pelta_protected") {
        sim::SimNode& n = node();
        familytest::PeltaLayout(n, true, "OVU190003 C5");
        // The version text given to PeltaLayout, repeated here as its two separate parts.
        n.setValue("k:4,20,4", "OVU190003");
        n.setValue("k:4,20,5", "C5");
        sim::SimNode& f = farNode();
        // The radios' unit numbers 3 and 6 come back in Writes(), in ActiveIndex's users and in
        // the fault texts, so they must be changed together with those.
        f.setUnits({{"1", 1, 1, "ORVU 19", "OVU190003 C5", true, true},
                    {"16", 3, 3, "ZentriVantor", "ZVR300102 B0", true, true},
                    {"2", 5, 1, "ORVU 19", "OVU190003 C5", true, true},
                    {"26", 6, 3, "ZentriVantor", "ZVR300102 B0", true, true}});
        f.setValue("k:6,5,72,200,2,0", "3");
        // Writes of radio settings need the access rights at both ends.
        n.setRights(true);
        f.setRights(true);
        CQelProgressInfo sink;
        connected = w.Connect(sink);
        // A reference cast throws on a wrong type, while the pointer cast for hop gives null,
        // which Ready() turns into a failed assertion.
        auto& fem = dynamic_cast<CQelFem&>(w.ne()->GetFEM());
        far = fem.GetFarNode(1);
        hop = far ? dynamic_cast<CQelFarProtHopOrnis*>(far->GetHop()) : nullptr;
        if (hop) hop->GetRadios(nearA, nearB, farA, farB);
        // Align uses nearA, nearB, farA and farB without checking them, hence the condition.
        if (Ready()) Align();
        n.clearReceived();
    }
    sim::SimNode& node() { return w.link.node(); }
    sim::SimNode& farNode() { return *node().farNode(1); }
    bool Ready() const { return connected >= 0 && hop && nearA && nearB && farA && farB; }
    // The shared list settings of all four radios as near radio A has them, none edited.
    void Align() {
        // The tests below use these ids for interleaving, ALCQ, scrambler and modulation. With
        // equal values at the start, a later difference comes from the test's own edit or from the
        // run.
        for (unsigned id : {1110u, 1108u, 1564u, 1534u}) {
            CCfgObject* items[] = {
                w.ne()->SeekCfgObject(nearA->GetFeNumber(), id, CFG_NO_PARAM, CFG_NO_PARAM),
                w.ne()->SeekCfgObject(nearB->GetFeNumber(), id, CFG_NO_PARAM, CFG_NO_PARAM),
                farA->FindCfgItem(id), farB->FindCfgItem(id)};
            auto* a = dynamic_cast<CCfgList*>(items[0]);
            for (CCfgObject* item : items) {
                // The first item is near radio A's own, which just gets its value again. An item
                // that is missing or is no list is passed over.
                if (auto* list = dynamic_cast<CCfgList*>(item); list && a)
                    list->SetFenkAttr(a->GetFenkAttr());
                // SetFenkAttr leaves an item marked as modified. Without this step the run would
                // find edits that no test made.
                if (item) CfgItemMarks::ClearEdit(*item);
            }
        }
    }

    World w;
    long connected = 0;
    CQelFarNode* far = nullptr;
    CQelFarProtHopOrnis* hop = nullptr;
    CQelFe* nearA = nullptr;
    CQelFe* nearB = nullptr;
    CQelFarOrnis* farA = nullptr;
    CQelFarOrnis* farB = nullptr;
};

// Near items are looked up in the node's model by unit number; far radios hold their own items and
// are asked through FindCfgItem.
CCfgObject* NearItem(ProtWorld& p, CQelFe* radio, unsigned id) {
    return p.w.ne()->SeekCfgObject(radio->GetFeNumber(), id, CFG_NO_PARAM, CFG_NO_PARAM);
}

// The index runs near A, near B, far A, far B as 0 to 3, so i = 2 reads farRadio[0]. The result is
// null if the item is missing or is not a CCfgUInt.
CCfgUInt* Tx(ProtWorld& p, int i) {
    CQelFe* nearRadio[] = {p.nearA, p.nearB};
    CQelFarOrnis* farRadio[] = {p.farA, p.farB};
    return dynamic_cast<CCfgUInt*>(i < 2 ? NearItem(p, nearRadio[i], 1105)
                                         : farRadio[i - 2]->FindCfgItem(1105));
}

// Uses the same index order as Tx(), for the receive frequency.
CCfgUInt* Rx(ProtWorld& p, int i) {
    CQelFe* nearRadio[] = {p.nearA, p.nearB};
    CQelFarOrnis* farRadio[] = {p.farA, p.farB};
    return dynamic_cast<CCfgUInt*>(i < 2 ? NearItem(p, nearRadio[i], 1106)
                                         : farRadio[i - 2]->FindCfgItem(1106));
}

// Puts the model's value without a modified mark.
void Put(CCfgUInt* item, unsigned v) {
    *item = v;
    // The assignment counts as a user's edit until the mark is cleared. Tests use Put for values
    // the radio already has and assign through Tx() directly for the edit under test.
    CfgItemMarks::ClearEdit(*item);
}

// The item is looked for on the node first and then in the GetSbList() entries, where the first
// one found wins. The assertion leaves this helper alone, not the test that called it, so the test
// runs on with a recorded failure.
void SetMethod(ProtWorld& p, int method) {
    CCfgObject* item = p.w.ne()->FindCfgItem(1043);
    for (CQelSb* sb : p.w.ne()->GetSbList())
        if (!item) item = sb->FindCfgItem(1043);
    ASSERT_NE(item, nullptr);
    dynamic_cast<CCfgList*>(item)->SetFenkAttr(method);
    // The method is part of the starting state, so it must not look like something to send.
    CfgItemMarks::ClearEdit(*item);
}

// Writes among the commands the node got, as "<unit>:<command>": far radio writes wrapped.
std::vector<std::string> Writes(ProtWorld& p, const std::string& head) {
    // With the head "k:6,5,1,100,4,1,", the command "k:20,1,1,3,k:6,5,1,100,4,1,4" becomes
    // "far3:4" and the bare command ending in 4 becomes "near:4". A bare command holds no unit
    // number, so near radios A and B look the same here. The order received is kept.
    std::vector<std::string> out;
    for (const std::string& c : p.node().received()) {
        if (c.rfind(head, 0) == 0) out.push_back("near:" + c.substr(head.size()));
        for (int fe : {3, 6}) {
            const std::string far = "k:20,1,1," + std::to_string(fe) + "," + head;
            if (c.rfind(far, 0) == 0) out.push_back("far" + std::to_string(fe) + ":" + c.substr(far.size()));
        }
    }
    return out;
}

// 1: far radio A is written first, 2: far radio B first.
int ActiveIndex(ProtWorld& p) {
    // Asks the hop itself which radio it takes first, so the tests can build their expected order
    // instead of assuming one.
    int index = 0;
    std::vector<BYTE> buffer(4096);
    p.hop->GetActiveOU(index, &p.w.link.core(), buffer.data(), nullptr, p.hop->GetSingleHop(0)->GetFarNode(),
                       p.farA, p.farB);
    return index;
}

TEST(ProtHop, BuildsWithFourRadios) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    EXPECT_EQ(p.farA->GetFeNumber(), 3u);
    EXPECT_EQ(p.farB->GetFeNumber(), 6u);
    // A protected hop gives no far node of its own; ActiveIndex gets it from single hop 0 instead.
    EXPECT_EQ(p.hop->GetFarNode(), nullptr);
}

TEST(ProtHop, WaitNeedsThreeUpAnswersInARow) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    CancellingSink sink(20);
    bool up = false;
    std::vector<BYTE> buffer(4096);
    // Time is taken from the test clock's count of slept milliseconds, so the expected 12000 ms is
    // exact.
    const std::int64_t before = p.w.clock.clock().sleptMs();
    EXPECT_EQ(p.hop->WaitUntilHopUp(up, &p.w.link.core(), buffer.data(), &sink), 0);
    EXPECT_TRUE(up);
    // Sleeps after the first two up answers too.
    EXPECT_EQ(p.w.clock.clock().sleptMs() - before, 8000 + 4000);
    // Each status check reads the unit type of far radio 3 once, so three reads mean three checks:
    // the wait neither stops early nor asks once more.
    int typeReads = 0;
    for (const std::string& c : p.node().received())
        if (c == "k:20,1,1,3,k:4,1") ++typeReads;
    EXPECT_EQ(typeReads, 3);
}

TEST(ProtHop, AFarRadioThatDoesNotAnswerKeepsTheHopDownUntilCancel) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    // Only radio 6 refuses its unit type; radio 3 still answers. One far radio that fails is
    // enough to keep the hop down.
    p.node().injectFault("k:20,1,1,6,k:4,1", sim::Fault::RefuseFunctional);
    CancellingSink sink(3);
    // Starts as true, so the false below must have been written by the query. A hop that is down
    // is a normal answer: QueryHopUp still returns 0.
    bool up = true;
    std::vector<BYTE> buffer(4096);
    ASSERT_EQ(p.hop->QueryHopUp(up, &p.w.link.core(), buffer.data(), &sink), 0);
    EXPECT_FALSE(up);
    // This longer text is not equal to the one CancellingSink counts, so it takes nothing off the
    // sink's limit.
    EXPECT_NE(sink.last.find("Checking hop status...<"), std::string::npos);
    // The hop never comes up here, so the sink's cleared continue flag is what ends the wait, and
    // the result says that it was stopped.
    EXPECT_EQ(p.hop->WaitUntilHopUp(up, &p.w.link.core(), buffer.data(), &sink), QEL_E_STOPPED);
    EXPECT_FALSE(up);
}

TEST(ProtHop, InterleavingOfNearAGoesToAllFourFarFirst) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    // The order is near A, near B, far A, far B, so items[2] below is far radio A.
    CCfgList* items[4] = {dynamic_cast<CCfgList*>(NearItem(p, p.nearA, 1110)),
                          dynamic_cast<CCfgList*>(NearItem(p, p.nearB, 1110)),
                          dynamic_cast<CCfgList*>(p.farA->FindCfgItem(1110)),
                          dynamic_cast<CCfgList*>(p.farB->FindCfgItem(1110))};
    for (CCfgList* i : items) {
        ASSERT_NE(i, nullptr);
        i->SetFenkAttr(4);
        CfgItemMarks::ClearEdit(*i);
    }
    // Only far radio A edited: near radio A's value replaces the edit.
    items[2]->SetFenkAttr(2);
    CQelSetHopParamsActor* actor = p.hop->GetSetHopParamsActor(&p.w.link.core());
    // An edit on a far radio alone is enough to make a send needed, even though its value is then
    // replaced.
    EXPECT_TRUE(actor->IsSendNeeded());
    CancellingSink sink(100);
    sink.AttachActor(actor);
    ASSERT_EQ(actor->ActSend(sink), 0) << ::testing::PrintToString(p.node().received());
    // The edit to 2 is gone: all four items hold near radio A's 4, and the marks are cleared after
    // the successful send.
    for (CCfgList* i : items) {
        EXPECT_EQ(i->GetFenkAttr(), 4);
        EXPECT_FALSE(i->IsModified());
    }
    // Which far radio goes first depends on the hop's active index, so the expected list is built
    // from it. With index 1 it is far3, far6, near, near. The two near entries are equal because
    // their commands name no unit.
    const int index = ActiveIndex(p);
    const std::string first = index == 1 ? "far3:4" : "far6:4";
    const std::string second = index == 1 ? "far6:4" : "far3:4";
    const std::string nearA = "near:4";
    EXPECT_EQ(Writes(p, "k:6,5,1,100,4,1,"), (std::vector<std::string>{first, second, nearA, nearA}));
}

// Near radio A's value goes to all four; never read, it is none to give: a far edit of a shared setting
// is refused naming near radio A's item, and no radio is written.
class ProtHopNearANotRead : public ::testing::TestWithParam<unsigned> {};

TEST_P(ProtHopNearANotRead, AFarEditIsRefusedNamingNearA) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    const unsigned id = GetParam();
    auto* nearA = dynamic_cast<CCfgList*>(NearItem(p, p.nearA, id));
    auto* farA = dynamic_cast<CCfgList*>(p.farA->FindCfgItem(id));
    ASSERT_TRUE(nearA && farA);
    // Clearing the marks and then setting the value unknown leaves an item for which
    // HoldsNoNodeValue() is true, as checked at the end.
    CfgItemMarks::ClearAll(*nearA);
    nearA->SetValueUnknown(true);
    // Picks a list entry that differs from the present value, so that the edit is a real change:
    // the first entry, or the second if the first is the present one. The list therefore needs two
    // entries in that case.
    const int other = farA->GetListItemAt(0)->GetFenkAttribute() == farA->GetFenkAttr()
                          ? farA->GetListItemAt(1)->GetFenkAttribute()
                          : farA->GetListItemAt(0)->GetFenkAttribute();
    farA->SetFenkAttr(other);
    ASSERT_TRUE(farA->IsModified());
    CQelSetHopParamsActor* actor = p.hop->GetSetHopParamsActor(&p.w.link.core());
    EXPECT_TRUE(actor->IsSendNeeded());
    CancellingSink sink(100);
    sink.AttachActor(actor);
    EXPECT_LT(actor->ActSend(sink), 0);
    sink.AttachActor(nullptr);
    // The write template up to its first '%' is the fixed part of the command. Taking it from the
    // item lets one test body serve all three settings.
    const std::string head = std::string(farA->GetWriteTemplate()).substr(0, farA->GetWriteTemplate().find('%'));
    EXPECT_TRUE(Writes(p, head).empty()) << head;
    bool named = false;
    for (const auto& f : actor->GetFailureList()) {
        std::string name;
        f->GetCommandName(name);
        // The radios share setting names, so the unit number is compared as well: the failure must
        // point at near radio A and not at the far radio that was edited.
        named |= name == nearA->GetName() && f->GetFeNumber() == static_cast<int>(p.nearA->GetFeNumber());
    }
    EXPECT_TRUE(named);
    // The refusal changes neither side: the far edit can still be sent later, and near radio A's
    // item has not been given a value that nobody read.
    EXPECT_TRUE(farA->IsModified());
    EXPECT_TRUE(nearA->HoldsNoNodeValue());
}

INSTANTIATE_TEST_SUITE_P(Settings, ProtHopNearANotRead, ::testing::Values(1110u, 1108u, 1564u),
                         [](const ::testing::TestParamInfo<unsigned>& i) {
                             // gtest needs unique test names made of letters, digits and
                             // underscores. An id added to the values above also needs a name
                             // here, since any unlisted id falls through to "Scrambler" and would
                             // clash.
                             return i.param == 1110u ? std::string("Interleaving")
                                    : i.param == 1108u ? std::string("Alcq")
                                                       : std::string("Scrambler");
                         });

struct DivCase {
    const char* name;
    bool rxMatchesOld;  // far RX A equals the first old frequency: straight pairing
    // The prefix that Writes() gives the far radio expected to move.
    const char* movedFar;
};

class ProtHopFrequencyDiv : public ::testing::TestWithParam<DivCase> {};

// Near radio A moves from 38000000 to 38007000. Its partner is the far radio that receives on the
// old 38000000, and that radio's transmit frequency must move by the same 7000: far A from
// 39000000 to 39007000 when straight, far B from 39500000 to 39507000 when crossed.
TEST_P(ProtHopFrequencyDiv, PairingDecidesWhichFarRadioMoves) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    const DivCase& c = GetParam();
    SetMethod(p, 2);  // frequency diversity
    const unsigned old = 38000000;
    // The four transmit frequencies all differ, so a shift applied to the wrong radio shows in its
    // value.
    Put(Tx(p, 0), old);
    Put(Tx(p, 1), 38500000);
    Put(Tx(p, 2), 39000000);
    Put(Tx(p, 3), 39500000);
    // Straight: far A receives 38000000 and far B 38500000. Crossed: the two are swapped.
    Put(Rx(p, 2), c.rxMatchesOld ? old : 38500000);
    Put(Rx(p, 3), c.rxMatchesOld ? 38500000 : old);
    *Tx(p, 0) = old + 7000;
    CQelSetHopParamsActor* actor = p.hop->GetSetHopParamsActor(&p.w.link.core());
    // Near radio A's item already holds the new value, so the old one has to be handed over. Near
    // radio B is not edited, and its old frequency is simply its present one.
    actor->SetOldFrequency(old, 38500000);
    CancellingSink sink(100);
    sink.AttachActor(actor);
    ASSERT_EQ(actor->ActSend(sink), 0);
    const bool straight = c.rxMatchesOld;
    // Both far radios are checked, the one that moves and the one that must stay where it was.
    EXPECT_EQ(Tx(p, 2)->GetValue(), straight ? 39007000u : 39000000u);
    EXPECT_EQ(Tx(p, 3)->GetValue(), straight ? 39500000u : 39507000u);
    const std::string movedValue = straight ? "39007000" : "39507000";
    // Exactly two writes, the partner first and near radio A after it; near radio B and the other
    // far radio get none.
    EXPECT_EQ(Writes(p, "k:6,5,1,100,1,1,1,"),
              (std::vector<std::string>{std::string(c.movedFar) + ":" + movedValue, "near:38007000"}));
}

INSTANTIATE_TEST_SUITE_P(Pairing, ProtHopFrequencyDiv,
                         ::testing::Values(DivCase{"Straight", true, "far3"},
                                           DivCase{"Crossed", false, "far6"}),
                         [](const ::testing::TestParamInfo<DivCase>& info) {
                             return std::string(info.param.name);
                         });

// Near radio A moves by 1750. Near radio B takes the same 38001750, and the far radios keep their
// distance of 1010000 from the near side: 38001750 + 1010000 = 39011750.
TEST(ProtHop, SameFrequencyCarriesNearAToAllWithTheDuplexSpacing) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    SetMethod(p, 1);  // HSB
    Put(Tx(p, 0), 38000000);
    Put(Tx(p, 1), 38000000);
    Put(Tx(p, 2), 39010000);
    Put(Tx(p, 3), 39010000);
    Put(Rx(p, 1), 39010000);
    Rx(p, 1)->SetAsRead();
    *Tx(p, 0) = 38001750;
    CQelSetHopParamsActor* actor = p.hop->GetSetHopParamsActor(&p.w.link.core());
    // No old frequency is given for near radio B. With this method near radio A's is enough, and
    // the run succeeds.
    actor->SetOldFrequency(38000000, 0xFFFFFFFFu);
    CancellingSink sink(100);
    sink.AttachActor(actor);
    ASSERT_EQ(actor->ActSend(sink), 0);
    EXPECT_EQ(Tx(p, 1)->GetValue(), 38001750u);
    EXPECT_EQ(Tx(p, 2)->GetValue(), 39011750u);
    EXPECT_EQ(Tx(p, 3)->GetValue(), 39011750u);
    const auto w = Writes(p, "k:6,5,1,100,1,1,1,");
    ASSERT_EQ(w.size(), 4u);
    // The far writes are compared just by "far", since their order depends on the active index.
    // What matters is that both come before the near ones.
    EXPECT_EQ(w[0].substr(0, 3), "far");
    EXPECT_EQ(w[1].substr(0, 3), "far");
    EXPECT_EQ(w[2], "near:38001750");
    EXPECT_EQ(w[3], "near:38001750");
    // The ignore-result property was only for the writes.
    EXPECT_FALSE(Tx(p, 2)->ReturnsAlwaysError());
    EXPECT_FALSE(Tx(p, 3)->ReturnsAlwaysError());
}

// Like the test above, but the far write that goes second is refused, so the run ends in the
// middle of its frequency step with the ignore-result property in use.
TEST(ProtHop, ARefusedSecondFarWriteDoesNotLeaveTheItemIgnoringAnswers) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    SetMethod(p, 1);
    Put(Tx(p, 0), 38000000);
    Put(Tx(p, 1), 38000000);
    Put(Tx(p, 2), 38000000);
    Put(Tx(p, 3), 38000000);
    *Tx(p, 0) = 38001750;
    // The second far radio lacks the right: that comes through the ignore-result property.
    const int second = ActiveIndex(p) == 1 ? 6 : 3;
    // The text ends before the frequency, so the fault matches whatever value is sent, while other
    // commands to this radio, such as the unit type read, are still answered.
    p.node().injectFault("k:20,1,1," + std::to_string(second) + ",k:6,5,1,100,1,1,1,",
                         sim::Fault::RefuseRights);
    CQelSetHopParamsActor* actor = p.hop->GetSetHopParamsActor(&p.w.link.core());
    actor->SetOldFrequency(38000000, 0xFFFFFFFFu);
    CancellingSink sink(100);
    sink.AttachActor(actor);
    // The missing right is not passed on under its own code; the caller sees QEL_E_UNEXPECTED.
    EXPECT_EQ(actor->ActSend(sink), QEL_E_UNEXPECTED);
    // The property must come off on the failing path too. Left on, it would hide the answers to
    // later writes of these items.
    EXPECT_FALSE(Tx(p, 2)->ReturnsAlwaysError());
    EXPECT_FALSE(Tx(p, 3)->ReturnsAlwaysError());
    // Both far radios were asked; the near radios were left alone.
    const auto w = Writes(p, "k:6,5,1,100,1,1,1,");
    ASSERT_EQ(w.size(), 2u);
    // The refused radio is the last entry, which shows that the first far write went out before it
    // and that nothing followed.
    EXPECT_EQ(w[1].substr(0, 4), "far" + std::to_string(second));
    EXPECT_EQ(actor->GetCountOfFailedItems(), 1);
}

// A shared setting that a far radio refuses goes no further: the near radios keep what they have, the
// refusal is listed with the far radio's item, and only the user's edit stays marked for sending.
struct SharedCase {
    const char* name;
    unsigned id;
    // The simulated radios store the setting under this command, so the test can set the starting
    // value and read back what each radio still holds.
    const char* key;  // the radios' read command
    const char* start;
    // Must differ from start; otherwise a radio that wrongly took the edit could not be told from
    // one that kept its value.
    int edit;
};

// gtest finds this function through the argument's type and uses it for messages; without it the
// struct would be printed as raw bytes.
void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

class ProtHopFarRefusal : public ::testing::TestWithParam<SharedCase> {};

TEST_P(ProtHopFarRefusal, StopsBeforeTheNearRadios) {
    const SharedCase c = GetParam();
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    SetMethod(p, 1);
    const int nearFe[2] = {static_cast<int>(p.nearA->GetFeNumber()), static_cast<int>(p.nearB->GetFeNumber())};
    // The starting value goes both into the simulated radios and, further down, into the model's
    // items, because the test compares both afterwards.
    for (int fe : nearFe) p.node().setValue(c.key, c.start, fe);
    for (int fe : {3, 6}) p.farNode().setValue(c.key, c.start, fe);
    CCfgList* items[4] = {dynamic_cast<CCfgList*>(NearItem(p, p.nearA, c.id)),
                          dynamic_cast<CCfgList*>(NearItem(p, p.nearB, c.id)),
                          dynamic_cast<CCfgList*>(p.farA->FindCfgItem(c.id)),
                          dynamic_cast<CCfgList*>(p.farB->FindCfgItem(c.id))};
    for (CCfgList* i : items) {
        ASSERT_NE(i, nullptr);
        // The simulator keeps text and the list item a number, so "2" becomes 2 here.
        i->SetFenkAttr(std::atoi(c.start));
        CfgItemMarks::ClearEdit(*i);
    }
    items[0]->SetFenkAttr(c.edit);
    const std::string write = std::string(items[0]->GetWriteTemplate()).substr(0, items[0]->GetWriteTemplate().find('%'));
    // Both far radios refuse, so the test holds whichever of them the hop asks first.
    for (int fe : {3, 6})
        p.node().injectFault("k:20,1,1," + std::to_string(fe) + "," + write, sim::Fault::RefuseFunctional);
    CQelSetHopParamsActor* actor = p.hop->GetSetHopParamsActor(&p.w.link.core());
    CancellingSink sink(100);
    sink.AttachActor(actor);
    EXPECT_LT(actor->ActSend(sink), 0);
    sink.AttachActor(nullptr);
    const auto w = Writes(p, write);
    // A single write: after the first refusal neither the other far radio nor a near radio is
    // asked.
    ASSERT_EQ(w.size(), 1u) << ::testing::PrintToString(w);
    EXPECT_EQ(w[0].substr(0, 3), "far");
    for (int fe : nearFe) EXPECT_EQ(p.node().value(c.key, fe).value_or("?"), c.start) << "near " << fe;
    for (int fe : {3, 6}) EXPECT_EQ(p.farNode().value(c.key, fe).value_or("?"), c.start) << "far " << fe;
    // Near radio A's item is the one the user edited. It keeps the new value and its mark, so the
    // same send can be tried again.
    EXPECT_TRUE(items[0]->IsModified());
    EXPECT_EQ(items[0]->GetFenkAttr(), c.edit);
    // The other three must end at the starting value and unmarked; otherwise the model would show
    // a setting that no radio has taken.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(items[i]->GetFenkAttr(), std::atoi(c.start)) << i;
        EXPECT_FALSE(items[i]->IsModified()) << i;
    }
    ASSERT_EQ(actor->GetFailureList().size(), 1u);
    const auto& f = actor->GetFailureList().front();
    std::string name;
    f->GetCommandName(name);
    EXPECT_EQ(name, items[2]->GetName());
    EXPECT_EQ(f->GetErrorCode(), QEL_E_CFG_FUNCTIONAL_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Settings, ProtHopFarRefusal,
                         ::testing::Values(SharedCase{"Interleaving", 1110, "k:6,5,1,100,4,0", "2", 0},
                                           SharedCase{"Alcq", 1108, "k:6,5,1,100,3,1,0", "2", 1},
                                           SharedCase{"Scrambler", 1564, "k:6,5,1,100,6,0", "2", 1}),
                         [](const ::testing::TestParamInfo<SharedCase>& i) { return std::string(i.param.name); });

// Two edits on near radio A: the modulation, which concerns the hop as a whole, and the power,
// which belongs to this radio alone. With the hop down the first one fails, yet the second is
// still sent.
TEST(ProtHop, AFailedModulationStepFailsTheRunButTheIndividualSettingsGo) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    auto* modulation = dynamic_cast<CCfgList*>(NearItem(p, p.nearA, 1534));
    auto* power = NearItem(p, p.nearA, 1107);
    // Radios without the item are no failure of the run, so the test is skipped instead.
    if (!modulation || !p.farA->FindCfgItem(1534)) GTEST_SKIP() << "the radios have no modulation item";
    ASSERT_NE(power, nullptr);
    // Switches between 0 and 1, so the edit is a change whatever the starting value was.
    modulation->SetFenkAttr(modulation->GetFenkAttr() == 1 ? 0 : 1);
    power->SetValueFromString("12");
    // The mark is set explicitly here, so that the power counts as edited after being filled from
    // text.
    power->SetAsModified();
    // The hop is down: the far radio B doesn't answer its unit type.
    p.node().injectFault("k:20,1,1,6,k:4,1", sim::Fault::RefuseFunctional);
    CQelSetHopParamsActor* actor = p.hop->GetSetHopParamsActor(&p.w.link.core());
    CancellingSink sink(100);
    sink.AttachActor(actor);
    EXPECT_EQ(actor->ActSend(sink), QEL_E_UNEXPECTED);
    // The power of 12 reaches near radio A although the run as a whole reports an error, and no
    // modulation write is sent to either end.
    EXPECT_EQ(Writes(p, "k:6,5,1,100,2,2,1,"), (std::vector<std::string>{"near:12"}));
    EXPECT_TRUE(Writes(p, "k:6,5,1,100,5,1,").empty());
}

}  // namespace

namespace {

TEST(ProtHop, PairsHoldRadioAOnSideAAndRadioBOnSideB) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    CCfgPtrDoublet<CCfgString> codes;
    EXPECT_EQ(p.hop->GetPCodeCfgItem(codes), 0);
    CCfgString* a = nullptr;
    CCfgString* b = nullptr;
    p.farA->GetPCodeCfgItem(a);
    p.farB->GetPCodeCfgItem(b);
    EXPECT_EQ(codes.a, a);
    EXPECT_EQ(codes.b, b);
    // Without this check, both sides holding the same item, or both being null, would pass the two
    // comparisons above.
    EXPECT_NE(a, b);
    CObjDoublet<CQelRadioTvInfo> tv;
    EXPECT_EQ(p.hop->GetCapacityParams(tv), 0);
    EXPECT_EQ(tv.a.tarvex, 1u);
    EXPECT_NE(tv.b.unit, 0xFFFFFFFFu);
    // Neither far radio has an IF loopback: the failure comes back, both sides empty.
    CCfgPtrDoublet<CCfgList> loops;
    EXPECT_EQ(p.hop->GetLoopbackRIFCfgItem(loops), QEL_E_FAIL);
    EXPECT_EQ(loops.a, nullptr);
    EXPECT_EQ(loops.b, nullptr);
}

}  // namespace

namespace {

TEST(ProtHop, VersionReadsBothRadiosAndLeavesRadioBsText) {
    ProtWorld p;
    ASSERT_TRUE(p.Ready());
    // The two far radios get different codes, so the text that comes back tells which of them it
    // was taken from.
    p.farNode().setValue("k:4,20,4", "ZVRA", 3);
    p.farNode().setValue("k:4,20,4", "ZVRB", 6);
    std::string version;
    std::vector<BYTE> buffer(4096);
    CQelProgressInfo sink;
    ASSERT_EQ(p.hop->ReadVersionFromNode(&p.w.link.core(), buffer.data(), sink, version), 0);
    EXPECT_EQ(version.substr(0, 4), "ZVRB");
    ASSERT_EQ(p.hop->SelectVersion("ZVR300102 B0"), 0);
    // Starts as "x", so the empty result shows that GetVersion wrote to it. The selected version
    // is kept by the far radio; the protected hop itself has none.
    std::string own = "x";
    p.hop->GetVersion(own);
    EXPECT_EQ(own, "");
    p.farA->GetVersion(own);
    EXPECT_EQ(own, "ZVR300102 B0");
}

}  // namespace
