// Far radios and the hop actor against the simulated node: ranges and scans of a far radio,
// the hop status wait, and the change of a hop's shared settings on both ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgUInt.h"
#include "farend/QelFarNodeTypes.h"
#include "farend/QelFarRadio.h"
#include "farend/QelFem.h"
#include "farend/SetHopParams.h"
#include "qel/families/FamilyWorld.h"
#include "qel/farend/HopTestSink.h"

namespace {

using familytest::World;
using hoptest::CancellingSink;

// Hop 1 of "far_hops": a near radio and far radio 3 of a far Pelta node.
class HopWorld {
public:
    // Connects first, then follows far node 1 to its hop and the hop's two radios. Each step that
    // may find nothing leaves a null pointer for Ready() to report, because gtest's ASSERT macros
    // return from the function and cannot be used in a constructor.
    HopWorld() : w("far_hops") {
        CQelProgressInfo sink;
        connected = w.Connect(sink);
        // The cast is to a reference, so a FEM of another type throws std::bad_cast here; the
        // pointer casts below give null instead.
        auto& fem = dynamic_cast<CQelFem&>(w.ne()->GetFEM());
        far = fem.GetFarNode(1);
        hop = far ? dynamic_cast<CQelFarSingleHopOrnis*>(far->GetHop()) : nullptr;
        if (hop) {
            CQelPtrDoublet<CQelFe> n;
            CQelPtrDoublet<CQelFarFe> f;
            hop->GetNearRadio(n);
            hop->GetFarRadio(f);
            nearRadio = n.a;
            farRadio = dynamic_cast<CQelFarOrnis*>(f.a);
        }
        if (nearRadio) node().setValue("hop.1.pairs", std::to_string(nearRadio->GetFeNumber()) + ":3");
        // Drops the traffic of connecting, so that Sent() counts only what the test itself causes.
        node().clearReceived();
    }
    // Each test asserts this straight after building the world: the helpers below dereference
    // nearRadio and farRadio without a check.
    bool Ready() const { return connected >= 0 && hop && nearRadio && farRadio; }
    sim::SimNode& node() { return w.link.node(); }
    sim::SimNode& farNode() { return *node().farNode(1); }
    unsigned NearFe() const { return nearRadio->GetFeNumber(); }
    // Finds the item in the node's own model by the near radio's number. The result is a base
    // pointer and may be null, so callers cast it and assert before use.
    CCfgObject* NearItem(unsigned id) {
        return w.ne()->SeekCfgObject(NearFe(), id, CFG_NO_PARAM, CFG_NO_PARAM);
    }
    CCfgObject* FarItem(unsigned id) { return farRadio->FindCfgItem(id); }
    // Commands sent to the node since the world was made that start with one of the prefixes.
    std::vector<std::string> Sent(const std::vector<std::string>& prefixes) {
        std::vector<std::string> out;
        for (const std::string& c : node().received())
            for (const std::string& p : prefixes)
                if (c.rfind(p, 0) == 0) out.push_back(c);
        return out;
    }
    // The form in which a command for far radio 3 reaches the near node.
    // FarWrite("m:8,200,200,1,2") gives "k:20,1,1,3,m:8,200,200,1,2". As Sent() matches only at
    // the start, a bare "k:6,5,..." prefix finds near commands and not wrapped ones. Reads and
    // faults use the same wrapping, not just writes.
    std::string FarWrite(const std::string& inner) { return "k:20,1,1,3," + inner; }

    World w;
    long connected = 0;
    // The pointers from here on are borrowed from the connected model in w; nothing here deletes
    // them.
    CQelFarNode* far = nullptr;
    CQelFarSingleHopOrnis* hop = nullptr;
    CQelFe* nearRadio = nullptr;
    CQelFarOrnis* farRadio = nullptr;
};

// Leaves item without a value of the node's, as a sheet leaves an item whose read the node refused.
void MarkNotRead(CCfgObject& item) {
    CfgItemMarks::ClearAll(item);
    item.SetValueUnknown(true);
}

// ---- far radio

TEST(FarRadio, ItemsAndLookupsOfTheFirstFamily) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    std::string type;
    h.farRadio->GetFeTypeName(type);
    EXPECT_EQ(type, "ZentriVantor");
    CCfgUInt* tx = nullptr;
    EXPECT_GE(h.farRadio->GetTxFrequencyCfgItem(tx), 0);
    ASSERT_NE(tx, nullptr);
    EXPECT_TRUE(tx->IsFarEndCommand());
    // The far radio has no IF loopback item, though the id is set.
    CCfgList* loop = nullptr;
    EXPECT_EQ(h.farRadio->GetLoopbackRIFCfgItem(loop), QEL_E_FAIL);
    unsigned unit = 0, tarvex = 0;
    EXPECT_GE(h.farRadio->GetCapacityParams(unit, tarvex), 0);
    EXPECT_EQ(tarvex, 1u);
    // This radio never had CreateCfgItems() called, so there is no capacity item to take the
    // values from. The call must fail and still overwrite unit, which held the result of the
    // successful call above.
    CQelFarOrnis lone(1, 2);
    EXPECT_EQ(lone.GetCapacityParams(unit, tarvex), QEL_E_UNEXPECTED);
    EXPECT_EQ(unit, 0xFFFFFFFFu);
}

// One range text and what parsing must give. low, high and step are compared only when result is
// not negative; the failing cases fill them with zeros that nothing reads.
struct ParseCase {
    // Becomes the end of the gtest test name, so within a suite it must be unique and made of
    // letters, digits or underscores. The other case tables here use name the same way.
    const char* name;
    const char* frequencyText;
    // Attribute of the step item, not the step itself: attribute 0 must come out as a step of
    // 1750, attribute 1 as a step of 1.
    int stepAttr;
    long result;
    unsigned long low, high, step;
};

class FarRadioFrequencyParams : public ::testing::TestWithParam<ParseCase> {};

// Needs no node: the limits come from the text of the range item and the step from the attribute
// of the step item, both set by hand on a radio that stands alone.
TEST_P(FarRadioFrequencyParams, ParsesTheRangeText) {
    const ParseCase& c = GetParam();
    CQelFarOrnis radio(1, 3);
    // Makes the items that the getters below hand out; without it there would be nothing to put
    // the text in.
    ASSERT_GE(radio.CreateCfgItems(), 0);
    CCfgString* range = nullptr;
    CCfgList* step = nullptr;
    ASSERT_GE(radio.GetTxFrequencyRangeCfgItem(range), 0);
    ASSERT_GE(radio.GetTxFrequencyStepCfgItem(step), 0);
    *range = c.frequencyText;
    step->SetFenkAttr(c.stepAttr);
    unsigned long low = 0, high = 0, s = 0;
    // Starts at a value that no case uses, so the last check proves that the call wrote it.
    int attr = -1;
    EXPECT_EQ(radio.GetTxFrequencyParams(low, high, s, attr), c.result);
    if (c.result < 0) return;
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(s, c.step);
    EXPECT_EQ(attr, c.stepAttr);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FarRadioFrequencyParams,
    ::testing::Values(ParseCase{"Step1750", "37058000 ... 38000000 kHz", 0, 0, 37058000, 38000000, 1750},
                      ParseCase{"Step1", "7100000 ... 7400000 kHz", 1, 0, 7100000, 7400000, 1},
                      ParseCase{"OneNumber", "7100000 kHz", 1, QEL_E_FAIL, 0, 0, 0},
                      ParseCase{"Empty", "", 0, QEL_E_FAIL, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The three dots separate the limits: "-10 ... 30 dBm" parses to -10 and 30, while "-10 30" holds
// the same two numbers and must still fail.
TEST(FarRadio, PowerRangeTextWithoutDotsFails) {
    CQelFarOrnis radio(1, 3);
    ASSERT_GE(radio.CreateCfgItems(), 0);
    CCfgString* range = nullptr;
    ASSERT_GE(radio.GetTxPowerRangeCfgItem(range), 0);
    int low = 0, high = 0, step = 0;
    *range = "-10 ... 30 dBm";
    EXPECT_EQ(radio.GetMaxTxPowerParams(low, high, step), 0);
    EXPECT_EQ(low, -10);
    EXPECT_EQ(high, 30);
    *range = "-10 30";
    EXPECT_EQ(radio.GetMaxTxPowerParams(low, high, step), QEL_E_FAIL);
    // A radio that answers in tenths, as the near radio's range does: the whole dBm inside it.
    const struct {
        const char* text;
        // Limits are rounded into the range, the low one up and the high one down. "-10.5 ...
        // 20.9" gives -10 and 20, and "0.5 ... 20.0" gives 1 and 20, so that no whole dBm outside
        // the radio's range is offered.
        int low, high;
    } tenths[] = {
        {"-10.0 ... 30.0 dBm?", -10, 30}, {"-10.5 ... 20.9 dBm?", -10, 20}, {"0.5 ... 20.0 ?", 1, 20}};
    for (const auto& c : tenths) {
        *range = c.text;
        EXPECT_EQ(radio.GetMaxTxPowerParams(low, high, step), 0) << c.text;
        EXPECT_EQ(low, c.low) << c.text;
        EXPECT_EQ(high, c.high) << c.text;
    }
}

// Reads the ranges through the near node once, then checks that the getters answer by entry from
// what was kept.
TEST(FarRadio, ReadsItsRangesOverTheHop) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    CQelProgressInfo sink;
    CQelProgressActor actor;
    // The actor collects the items that failed. The return value alone would not tell a complete
    // read from one that went on after a failure.
    sink.AttachActor(&actor);
    std::vector<BYTE> buffer(4096);
    ASSERT_EQ(h.farRadio->ReadMandatoryCfgItemsFromNode(&h.w.link.core(), buffer.data(), sink), 0);
    EXPECT_EQ(actor.GetCountOfFailedItems(), 0);
    unsigned long low = 0, high = 0;
    h.farRadio->GetTxFrequencyRange(1, 0, low, high);
    EXPECT_EQ(low, 7115750u);
    EXPECT_EQ(high, 39438000u);
    // Any index outside 1..4 answers entry 1.
    h.farRadio->GetTxFrequencyRange(5, 0, low, high);
    EXPECT_EQ(low, 7115750u);
    h.farRadio->GetTxFrequencyRange(3, 1, low, high);
    EXPECT_EQ(low, 24250000u);
    EXPECT_EQ(high, 26450000u);
    int plow = 0, phigh = 0;
    h.farRadio->GetTxPowerRange(2, 0, plow, phigh);
    EXPECT_EQ(plow, -10);
    EXPECT_EQ(phigh, 30);
    h.farRadio->GetTxPowerRange(4, 1, plow, phigh);
    EXPECT_EQ(plow, 0);
    EXPECT_EQ(phigh, 20);
    // One command brought the power ranges: entries 2 and 4 were both asked for above, and the
    // query still went out a single time.
    EXPECT_TRUE(h.Sent({"k:20,1,1,3,k:6,5,1,100,2,4"}).size() == 1);
}

// A reply the frequency range read must reject, made either by changing the far radio's values or
// by a fault on the way.
struct RangeReplyCase {
    const char* name;
    const char* frequencies;  // the far radio's answer values, empty: the factory ones
    sim::Fault fault;
};

class FarRadioRangeReply : public ::testing::TestWithParam<RangeReplyCase> {};

// Lists of eleven and thirteen values lie on either side of twelve and both count as bad, so a
// list that is too long is not cut to fit. After a bad reply the frequency range reads as 0 to 0
// and not as a part of the reply.
TEST_P(FarRadioRangeReply, ABadReplyIsARecordedFailure) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    const RangeReplyCase& c = GetParam();
    // An empty string means that this case leaves the far radio's values as they are and relies on
    // the fault instead.
    if (*c.frequencies) h.farNode().setValue("k:6,5,1,100,1,1,2", c.frequencies, 3);
    // The fault is set on the near node, since the far radio's commands pass through it, and so it
    // must name the wrapped form of the command. The last argument limits it to one use.
    if (c.fault != sim::Fault::None) h.node().injectFault(h.FarWrite("k:6,5,1,100,1,1,2"), c.fault, 1);
    CQelProgressInfo sink;
    sink.SetOption(0);  // go on after a failure
    CQelProgressActor actor;
    sink.AttachActor(&actor);
    std::vector<BYTE> buffer(4096);
    h.farRadio->ReadMandatoryCfgItemsFromNode(&h.w.link.core(), buffer.data(), sink);
    EXPECT_EQ(actor.GetCountOfFailedItems(), 1);
    // Starts at 1 so that the zeros below must have been written by the call.
    unsigned long low = 1, high = 1;
    h.farRadio->GetTxFrequencyRange(1, 0, low, high);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(high, 0u);
    // The power ranges came all the same.
    int plow = 0, phigh = 0;
    h.farRadio->GetTxPowerRange(1, 0, plow, phigh);
    // phigh began at 0, so 30 shows that the read went on to the power ranges after the failed
    // frequency reply.
    EXPECT_EQ(phigh, 30);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FarRadioRangeReply,
    ::testing::Values(RangeReplyCase{"ElevenValues", "1,2,3,4,5,6,7,8,9,10,11", sim::Fault::None},
                      RangeReplyCase{"ThirteenValues", "1,2,3,4,5,6,7,8,9,10,11,12,13", sim::Fault::None},
                      RangeReplyCase{"Oversized", "", sim::Fault::Oversized}),
    [](const ::testing::TestParamInfo<RangeReplyCase>& info) { return std::string(info.param.name); });

// One state of the far radio and what two scans in a row must report for it.
struct ScanCase {
    const char* name;
    const char* txPower;  // "k:6,5,1,100,2,1,0" of the far radio
    const char* lock;     // "m:8,200,200,1,2"
    bool secondChanged;
    // Follows the lock and not the transmitter: with the transmitter off but the lock "On" the
    // level is still shown, and with the lock "Off" it is "N/A" although the transmitter is on.
    const char* level;
};

class FarRadioScan : public ::testing::TestWithParam<ScanCase> {};

// The first scan finds values where none were held, which counts as a change. The second reads the
// same state again and must report none.
TEST_P(FarRadioScan, ReportsOnlyChanges) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    const ScanCase& c = GetParam();
    h.farNode().setValue("k:6,5,1,100,2,1,0", c.txPower, 3);
    h.farNode().setValue("m:8,200,200,1,2", c.lock, 3);
    CQelProgressInfo sink;
    std::vector<BYTE> buffer(4096);
    bool changed = false;
    ASSERT_GE(h.farRadio->ScanStatus(changed, &h.w.link.core(), sink, buffer.data()), 0);
    EXPECT_TRUE(changed);
    // Reset by hand so that a true after the second scan can only come from that scan.
    changed = false;
    ASSERT_GE(h.farRadio->ScanStatus(changed, &h.w.link.core(), sink, buffer.data()), 0);
    EXPECT_EQ(changed, c.secondChanged);
    std::string level;
    h.farRadio->QScRxLevel(level);
    EXPECT_EQ(level, c.level);
}

INSTANTIATE_TEST_SUITE_P(States, FarRadioScan,
                         ::testing::Values(ScanCase{"TxOnLocked", "1", "On", false, "-45 dBm"},
                                           ScanCase{"TxOffLocked", "0", "On", false, "-45 dBm"},
                                           ScanCase{"TxOnUnlocked", "1", "Off", false, "N/A"}),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                             return std::string(info.param.name);
                         });

// The transmitter's state is read before the lock. When the first read is refused the scan stops
// there, so the lock command must not appear among those sent, and the level stays "N/A".
TEST(FarRadio, AFailedTxPowerReadEndsTheScanWithoutTheLockRead) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    h.node().injectFault(h.FarWrite("k:6,5,1,100,2,1,0"), sim::Fault::RefuseFunctional, 1);
    CQelProgressInfo sink;
    CQelProgressActor actor;
    sink.AttachActor(&actor);
    std::vector<BYTE> buffer(4096);
    bool changed = false;
    EXPECT_LT(h.farRadio->ScanStatus(changed, &h.w.link.core(), sink, buffer.data()), 0);
    EXPECT_EQ(actor.GetCountOfFailedItems(), 1);
    EXPECT_TRUE(h.Sent({h.FarWrite("m:8,200,200,1,2")}).empty());
    std::string level;
    h.farRadio->QScRxLevel(level);
    EXPECT_EQ(level, "N/A");
}

// The far transmitter's state is the far scan's to read: none is held until it does, nor after a
// scan the node refused.
TEST(FarRadio, TheTransmittersStateIsNotReadUntilAScanReadsIt) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    CCfgList* power = nullptr;
    ASSERT_GE(h.farRadio->GetTxPowerStatusCfgItem(power), 0);
    EXPECT_TRUE(power->HoldsNoNodeValue());
    // The refusal is good for one command only: the first scan below meets it, the second gets
    // through and fills the item.
    h.node().injectFault(h.FarWrite("k:6,5,1,100,2,1,0"), sim::Fault::RefuseFunctional, 1);
    CQelProgressInfo sink;
    std::vector<BYTE> buffer(4096);
    bool changed = false;
    EXPECT_LT(h.farRadio->ScanStatus(changed, &h.w.link.core(), sink, buffer.data()), 0);
    EXPECT_TRUE(power->HoldsNoNodeValue());
    EXPECT_GE(h.farRadio->ScanStatus(changed, &h.w.link.core(), sink, buffer.data()), 0);
    EXPECT_FALSE(power->HoldsNoNodeValue());
}

// ---- hop status

TEST(FarHop, WaitBacksOffUntilTheUserCancels) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    h.node().setValue("hop.1.down", "1");
    // The Cancel comes at the fourth status query. Four queries have three pauses between them.
    CancellingSink sink(4);
    // Starts as true so that the check for false proves the wait wrote it. The other wait tests do
    // the same.
    bool up = true;
    const std::int64_t before = h.w.clock.clock().sleptMs();
    std::vector<BYTE> buffer(4096);
    EXPECT_EQ(h.hop->WaitUntilHopUp(up, &h.w.link.core(), buffer.data(), &sink), QEL_E_STOPPED);
    EXPECT_FALSE(up);
    // 8 s, 4 s, then 2 s between the four queries; a Cancel during the fourth takes no pause after it.
    EXPECT_EQ(h.w.clock.clock().sleptMs() - before, 8000 + 4000 + 2000);
}

// The wait runs on its own thread against a clock that this thread moves by hand, so the test can
// cancel in the middle of a pause and see how much test time the wait needs to notice.
TEST(FarHop, ACancelDuringTheBackOffEndsTheWaitWithinAFifthOfASecond) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    h.node().setValue("hop.1.down", "1");
    auto& clock = h.w.clock.clock();
    // From here a pause lasts until the test advances the clock. With automatic advance the 8 s
    // would be over before the Cancel could fall inside them.
    clock.setAutoAdvance(false);
    const std::int64_t slept = clock.sleptMs();
    CQelProgressInfo sink;
    // Atomic because both threads use it while the wait runs. r and up are plain variables and are
    // read only after join().
    std::atomic<bool> ended{false};
    long r = 1;
    bool up = true;
    std::thread wait([&] {
        std::vector<BYTE> buffer(4096);
        r = h.hop->WaitUntilHopUp(up, &h.w.link.core(), buffer.data(), &sink);
        ended = true;
    });
    using std::chrono::steady_clock;
    // The first 8 s back-off has begun.
    for (const auto end = steady_clock::now() + std::chrono::seconds(30); clock.sleptMs() == slept && steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This is the user's Cancel. The flag alone does not move the clock, so the waiting thread
    // gets its next look at it when time advances below.
    sink.SetContinueFlag(false);
    // Only 200 of the 8000 ms pass. A wait that slept the back-off in one piece would still be
    // asleep after this.
    clock.advance(base::Millis(200));
    // Limited in real time, so a wait that misses the Cancel makes the test fail and not hang.
    for (const auto end = steady_clock::now() + std::chrono::seconds(10); !ended && steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Must be taken before automatic advance returns: after that the thread could finish its pause
    // and set ended even if it had missed the Cancel.
    const bool endedInTime = ended;
    // Lets a thread that is still asleep run on, since join() would otherwise block for good.
    clock.setAutoAdvance(true);
    wait.join();
    EXPECT_TRUE(endedInTime) << "the Cancel waited out the back-off";
    EXPECT_EQ(r, QEL_E_STOPPED);
    EXPECT_FALSE(up);
}

// Without a sink nobody could cancel, so a hop that stays down must end the call with the busy
// code.
TEST(FarHop, WaitWithoutASinkGivesUp) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    h.node().setValue("hop.1.down", "1");
    bool up = true;
    std::vector<BYTE> buffer(4096);
    EXPECT_EQ(h.hop->WaitUntilHopUp(up, &h.w.link.core(), buffer.data(), nullptr), QEL_E_CFG_NODE_BUSY);
    EXPECT_FALSE(up);
}

// A hop that is down is worth asking again, a refused query is not: the wait ends with the error,
// the failure is recorded once and no pause is taken.
TEST(FarHop, AFailedStatusQueryEndsTheWaitAtOnce) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    h.node().injectFault("k:20,0,1", sim::Fault::RefuseIllegal);
    CQelProgressInfo sink;
    CQelProgressActor actor;
    sink.AttachActor(&actor);
    bool up = true;
    std::vector<BYTE> buffer(4096);
    const std::int64_t before = h.w.clock.clock().sleptMs();
    EXPECT_LT(h.hop->WaitUntilHopUp(up, &h.w.link.core(), buffer.data(), &sink), 0);
    EXPECT_FALSE(up);
    EXPECT_EQ(actor.GetCountOfFailedItems(), 1);
    // Equal readings show that not even the first back-off began.
    EXPECT_EQ(h.w.clock.clock().sleptMs(), before);
}

TEST(FarHop, ActorIsMadeOnceAndKept) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    CQelSetHopParamsActor* a = h.hop->GetSetHopParamsActor(&h.w.link.core());
    ASSERT_NE(a, nullptr);
    // The null core does no harm here because the actor already exists and is handed back as it
    // is.
    EXPECT_EQ(h.hop->GetSetHopParamsActor(nullptr), a);
    // -1 and 0xFFFFFFFF stand for an old value that nobody has supplied yet. The tests below pass
    // the same numbers when they mean unknown.
    EXPECT_EQ(a->GetOldCapacity(), -1);
    EXPECT_EQ(a->GetOldFrequency().a, 0xFFFFFFFFu);
}

// ---- setting hop parameters

long RunActor(CQelSetHopParamsActor& actor, CQelProgressInfo& sink) {
    sink.AttachActor(&actor);
    const long r = actor.ActSend(sink);
    sink.AttachActor(nullptr);
    return r;
}

// Supplying an old frequency is not an edit. With no item modified the run succeeds, and neither a
// read or write at either end nor a status query goes out.
TEST(SetHopParams, NothingEditedSendsNothing) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    actor->SetOldFrequency(38000000, 0xFFFFFFFFu);
    EXPECT_FALSE(actor->IsSendNeeded());
    CancellingSink sink(50);
    EXPECT_EQ(RunActor(*actor, sink), 0);
    EXPECT_TRUE(h.Sent({"k:20,1,1,3,k:6,5", "k:6,5", "k:20,0,"}).empty());
}

// The other end moves by the same step as the edited end: carried = other + (edited - old), in
// unsigned 32-bit arithmetic. NearUp7000 gives 39010000 + 7000 = 39017000.
struct CarryCase {
    const char* name;
    bool editNear;
    unsigned old;      // the TX frequency shown before the edit
    unsigned edited;   // the user's new value at the edited end
    unsigned other;    // the other end's TX frequency
    unsigned carried;  // what the other end gets
};

class SetHopFrequency : public ::testing::TestWithParam<CarryCase> {};

TEST_P(SetHopFrequency, CarriesTheChangeAcrossFarEndFirst) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    const CarryCase& c = GetParam();
    // Item 1105 is the TX frequency at both ends; the near one comes from the node's model and the
    // far one from the far radio.
    auto* nearTx = dynamic_cast<CCfgUInt*>(h.NearItem(1105));
    auto* farTx = dynamic_cast<CCfgUInt*>(h.FarItem(1105));
    ASSERT_TRUE(nearTx && farTx);
    // The ends agree at old (edited end) and other; the hop keeps that difference.
    const unsigned nearOld = c.editNear ? c.old : c.other;
    const unsigned farOld = c.editNear ? c.other : c.old;
    h.node().setValue("k:6,5,1,100,1,1,0", std::to_string(nearOld), h.NearFe());
    h.farNode().setValue("k:6,5,1,100,1,1,0", std::to_string(farOld), 3);
    // The difference is near minus far, wrapped to 32 bits when the far end is higher: 38000000 -
    // 39010000 is stored as 4293957296. The simulated hop uses it to tell whether the ends agree
    // again.
    h.node().setValue("hop.1.txdiff", std::to_string(static_cast<std::uint32_t>(nearOld - farOld)));
    *nearTx = nearOld;
    *farTx = farOld;
    // Assigning a value marks an item as edited. The marks of this setup must go, or both ends
    // would count as edited before the user's single change below.
    CfgItemMarks::ClearEdit(*nearTx);
    CfgItemMarks::ClearEdit(*farTx);
    *(c.editNear ? nearTx : farTx) = c.edited;

    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    // The first value belongs to side A, the only side a single hop has; the second stays unknown.
    actor->SetOldFrequency(c.old, 0xFFFFFFFFu);
    EXPECT_TRUE(actor->IsSendNeeded());
    CancellingSink sink(50);
    const std::int64_t before = h.w.clock.clock().sleptMs();
    ASSERT_EQ(RunActor(*actor, sink), 0);
    EXPECT_EQ((c.editNear ? farTx : nearTx)->GetValue(), c.carried);
    // A completed run clears the edit at both ends, including the end that was only carried along.
    EXPECT_FALSE(nearTx->IsModified());
    EXPECT_FALSE(farTx->IsModified());
    // Far end first, then near end, then the hop is asked until it is up again.
    const auto sent = h.Sent({h.FarWrite("k:6,5,1,100,1,1,1,"), "k:6,5,1,100,1,1,1,", "k:20,0,1"});
    ASSERT_GE(sent.size(), 3u);
    const std::string farValue = std::to_string(c.editNear ? c.carried : c.edited);
    const std::string nearValue = std::to_string(c.editNear ? c.edited : c.carried);
    EXPECT_EQ(sent[0], h.FarWrite("k:6,5,1,100,1,1,1,") + farValue);
    EXPECT_EQ(sent[1], "k:6,5,1,100,1,1,1," + nearValue);
    EXPECT_EQ(sent[2], "k:20,0,1");
    EXPECT_EQ(h.node().value("k:6,5,1,100,1,1,0", h.NearFe()), nearValue);
    // The hop needs its delay after the ends agree again: one back-off sleep.
    EXPECT_EQ(h.w.clock.clock().sleptMs() - before, 8000);
    EXPECT_EQ(sink.GetPgMax(), 8);
    EXPECT_EQ(sink.GetPgPosition(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Carry, SetHopFrequency,
    ::testing::Values(CarryCase{"NearUp7000", true, 38000000, 38007000, 39010000, 39017000},
                      CarryCase{"FarDown1750", false, 39010000, 39008250, 38000000, 37998250},
                      // A lowered frequency is a shift that wraps: 1000 - 5000 = 0xFFFFF060.
                      CarryCase{"NegativeShiftWraps", true, 5000, 1000, 9000, 5000},
                      CarryCase{"OtherEndWrapsPastTop", true, 1000, 3000, 0xFFFFFC18u, 1000},
                      CarryCase{"OtherEndWrapsBelowZero", false, 5000, 1000, 2000, 0xFFFFF830u}),
    [](const ::testing::TestParamInfo<CarryCase>& info) { return std::string(info.param.name); });

// Without the edited end's old frequency, or the other end's (its read failed), the step that
// moves the other end is unknown.
class SetHopUnknownBase : public ::testing::TestWithParam<bool> {};

// The step needs two numbers beside the edit. With false the edited end's old frequency is
// withheld, with true the far item has no value to add the step to. Either way the run must fail
// before the first write, so that neither end moves alone.
TEST_P(SetHopUnknownBase, IsAnErrorAndKeepsTheEdit) {
    const bool otherUnread = GetParam();
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    auto* nearTx = dynamic_cast<CCfgUInt*>(h.NearItem(1105));
    auto* farTx = dynamic_cast<CCfgUInt*>(h.FarItem(1105));
    ASSERT_TRUE(nearTx && farTx);
    const unsigned old = nearTx->GetValue();
    *nearTx = old + 7000;
    if (otherUnread) {
        MarkNotRead(*farTx);
    }
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    // Each case lacks exactly one number: when the far item is unread the old frequency is given,
    // and the other way round.
    actor->SetOldFrequency(otherUnread ? old : 0xFFFFFFFFu, 0xFFFFFFFFu);
    CancellingSink sink(50);
    EXPECT_LT(RunActor(*actor, sink), 0);
    EXPECT_TRUE(nearTx->IsModified());
    EXPECT_EQ(actor->GetCountOfFailedItems(), 1);
    EXPECT_TRUE(h.Sent({h.FarWrite("k:6,5,1,100,1,1,1,"), "k:6,5,1,100,1,1,1,"}).empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, SetHopUnknownBase, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "OtherEndUnread" : "OldFrequencyUnknown");
                         });

// The far end is written first because it is reached over the hop itself. If it refuses, the near
// end must not change, or the two ends would differ; the edit stays so that the user can send it
// again.
TEST(SetHopParams, AFarRefusalLeavesTheNearEndAloneAndKeepsTheEdit) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    auto* nearIl = dynamic_cast<CCfgList*>(h.NearItem(1110));
    auto* farIl = dynamic_cast<CCfgList*>(h.FarItem(1110));
    ASSERT_TRUE(nearIl && farIl);
    const int farBefore = farIl->GetFenkAttr();
    // Picks whichever of 2 and 4 the item does not hold, so that setting it is a real change; the
    // assertion below depends on that.
    const int edited = farBefore == 2 ? 4 : 2;
    nearIl->SetFenkAttr(edited);
    ASSERT_TRUE(nearIl->IsModified());
    h.node().injectFault(h.FarWrite("k:6,5,1,100,4,1,"), sim::Fault::RefuseFunctional);
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    CancellingSink sink(50);
    EXPECT_LT(RunActor(*actor, sink), 0);
    // The prefix is the bare command, so it matches only a write to the near end. The refused far
    // write starts with "k:20" and is not counted.
    EXPECT_TRUE(h.Sent({"k:6,5,1,100,4,1,"}).empty());
    ASSERT_EQ(actor->GetCountOfFailedItems(), 1);
    EXPECT_TRUE(actor->GetFailureList().front()->IsWrite());
    EXPECT_EQ(nearIl->GetFenkAttr(), edited);
    EXPECT_TRUE(nearIl->IsModified());
    // The far item is what the far end still holds.
    EXPECT_EQ(farIl->GetFenkAttr(), farBefore);
    EXPECT_FALSE(farIl->IsModified());
    // Nothing waited for a hop that was never changed.
    EXPECT_TRUE(h.Sent({"k:20,0,1"}).empty());
}

// One shared setting and the ends the user edited. The winner depends on the setting: a far edit
// of item 1110 is carried to the near end, while a far edit of item 1108 gives way to the near
// value.
struct ListCase {
    const char* name;
    unsigned id;
    const char* readKey;
    const char* writeCmd;  // write command head
    bool editNear;
    bool editFar;
    bool resultIsA;    // both ends end with value a (else b)
    // False where the near end already holds the winning value, so that only the far end is sent a
    // command.
    bool nearWritten;  // the near end is written too
};

class SetHopList : public ::testing::TestWithParam<ListCase> {};

// Both ends start at b in the model and in the simulated nodes, then the case's edits bring in a.
// The value found at the end therefore names the winner.
TEST_P(SetHopList, TheWinningEndsValueGoesToBothEnds) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    const ListCase& c = GetParam();
    auto* n = dynamic_cast<CCfgList*>(h.NearItem(c.id));
    auto* f = dynamic_cast<CCfgList*>(h.FarItem(c.id));
    ASSERT_TRUE(n && f);
    // Attribute values the two lists share.
    const int a = c.id == 1110 ? 2 : 1;
    const int b = c.id == 1110 ? 4 : 0;
    // These calls mark the items as edited as soon as the value differs, hence the ClearEdit calls
    // after the nodes have been given the same value.
    n->SetFenkAttr(b);
    f->SetFenkAttr(b);
    h.node().setValue(c.readKey, std::to_string(b), h.NearFe());
    h.farNode().setValue(c.readKey, std::to_string(b), 3);
    CfgItemMarks::ClearEdit(*n);
    CfgItemMarks::ClearEdit(*f);
    if (c.editNear) n->SetFenkAttr(a);
    // With both ends edited the far one asks for b against the near end's a, so a result of a can
    // only mean that the near end won.
    if (c.editFar) f->SetFenkAttr(c.editNear ? b : a);
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    if (!c.editNear && !c.editFar) {
        // ALCQ and scrambler: ends that differ with no edit are named, and set alike only once the
        // user agreed.
        f->SetFenkAttr(a);
        CfgItemMarks::ClearEdit(*f);
        EXPECT_FALSE(actor->IsSendNeeded());
        // The difference is reported by name while IsSendNeeded() still says no: nothing is
        // levelled until the flag below is set.
        EXPECT_EQ(h.hop->UneditedDifferences({0xFFFFFFFFu, 0xFFFFFFFFu}), std::vector<std::string>{"scrambler"});
        h.hop->SetLevelUnedited(true);
    }
    EXPECT_TRUE(actor->IsSendNeeded());
    CancellingSink sink(50);
    ASSERT_EQ(RunActor(*actor, sink), 0);
    const int expected = c.resultIsA ? a : b;
    EXPECT_EQ(n->GetFenkAttr(), expected);
    EXPECT_EQ(f->GetFenkAttr(), expected);
    const auto sent = h.Sent({h.FarWrite(c.writeCmd), c.writeCmd});
    ASSERT_EQ(sent.size(), c.nearWritten ? 2u : 1u);
    // The far end comes first. In the ALCQ case it is written although its node still holds b: the
    // far edit to a is undone in the model and b is sent again.
    EXPECT_EQ(sent[0], h.FarWrite(c.writeCmd) + std::to_string(expected));
    // Nothing may be left over, neither an edit nor a difference, or the next run would send
    // again.
    EXPECT_FALSE(actor->IsSendNeeded());
}

INSTANTIATE_TEST_SUITE_P(Settings, SetHopList,
                         ::testing::Values(ListCase{"InterleavingBothEditedNearWins", 1110, "k:6,5,1,100,4,0",
                                                    "k:6,5,1,100,4,1,", true, true, true, true},
                                           ListCase{"InterleavingFarEdited", 1110, "k:6,5,1,100,4,0",
                                                    "k:6,5,1,100,4,1,", false, true, true, true},
                                           ListCase{"AlcqFarEditedGoesBack", 1108, "k:6,5,1,100,3,1,0",
                                                    "k:6,5,1,100,3,1,1,", false, true, false, false},
                                           ListCase{"ScramblerDiffersUnedited", 1564, "k:6,5,1,100,6,0",
                                                    "k:6,5,1,100,6,1,", false, false, false, false}),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                             return std::string(info.param.name);
                         });

// A far edit of a setting the near end gives both ends goes back to the near value; a near value the
// node never gave is none to go back to: nothing is written, the edit stays, and the run names the near
// item as not read.
TEST(SetHopParams, AFarEditBackToANearValueNeverReadIsRefusedNamingIt) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    auto* n = dynamic_cast<CCfgList*>(h.NearItem(1108));
    auto* f = dynamic_cast<CCfgList*>(h.FarItem(1108));
    ASSERT_TRUE(n && f);
    MarkNotRead(*n);
    f->SetFenkAttr(f->GetFenkAttr() == 1 ? 0 : 1);
    ASSERT_TRUE(f->IsModified());
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    // The missing near value does not hide the edit: a send is still asked for, and the refusal
    // comes when it runs.
    EXPECT_TRUE(actor->IsSendNeeded());
    CancellingSink sink(50);
    EXPECT_LT(RunActor(*actor, sink), 0);
    EXPECT_TRUE(h.Sent({h.FarWrite("k:6,5,1,100,3,1,1,"), "k:6,5,1,100,3,1,1,"}).empty());
    ASSERT_EQ(actor->GetCountOfFailedItems(), 1);
    std::string name, reason;
    actor->GetFailureList().front()->GetCommandName(name);
    actor->GetFailureList().front()->GetFenkError(reason);
    // The failure names the near item and the near radio's number, although the user edited the
    // far one, because the near value is what is missing.
    EXPECT_EQ(name, n->GetName());
    EXPECT_EQ(actor->GetFailureList().front()->GetFeNumber(), static_cast<int>(h.NearFe()));
    EXPECT_EQ(reason.rfind("not read from the node", 0), 0u) << reason;
    EXPECT_TRUE(f->IsModified());
    EXPECT_TRUE(n->HoldsNoNodeValue());
}

// The far end refuses an edit the near end would follow: the near item the step had given the value
// goes back as it was, not read, not as a value of the node's.
TEST(SetHopParams, AFarRefusalLeavesANearItemNeverReadNotRead) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    auto* n = dynamic_cast<CCfgList*>(h.NearItem(1110));
    auto* f = dynamic_cast<CCfgList*>(h.FarItem(1110));
    ASSERT_TRUE(n && f);
    MarkNotRead(*n);
    // The far edit becomes the source for the near item, which has no value of its own, so the
    // step must fill the near item before the far write is tried.
    f->SetFenkAttr(f->GetFenkAttr() == 2 ? 4 : 2);
    h.node().injectFault(h.FarWrite("k:6,5,1,100,4,1,"), sim::Fault::RefuseFunctional);
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    CancellingSink sink(50);
    EXPECT_LT(RunActor(*actor, sink), 0);
    EXPECT_TRUE(h.Sent({"k:6,5,1,100,4,1,"}).empty());
    // Putting back only the old number would not be enough: the unread mark must return too, or
    // the item would pass for one the node had answered.
    EXPECT_TRUE(n->HoldsNoNodeValue());
    EXPECT_TRUE(f->IsModified());
}

// The interleaving write goes through, and the run then waits for a hop that cannot come up. The
// Cancel must end the whole run with the stop code.
TEST(SetHopParams, CancelDuringTheWaitStopsTheRun) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    auto* nearIl = dynamic_cast<CCfgList*>(h.NearItem(1110));
    auto* nearAlcq = dynamic_cast<CCfgList*>(h.NearItem(1108));
    ASSERT_TRUE(nearIl && nearAlcq);
    nearIl->SetFenkAttr(nearIl->GetFenkAttr() == 2 ? 4 : 2);
    // The ends disagree on the modulation: the hop stays down after the interleaving change.
    h.farNode().setValue("k:6,5,1,100,5,0", "0", 3);
    h.node().setValue("k:6,5,1,100,5,0", "1", h.NearFe());
    // Cancels at the second status query, so exactly two of them are expected below.
    CancellingSink sink(2);
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    sink.AttachActor(actor);
    EXPECT_EQ(actor->ActSend(sink), QEL_E_STOPPED);
    EXPECT_EQ(h.Sent({"k:20,0,1"}).size(), 2u);
}

}  // namespace

namespace {

// The doublets have room for two sides. A single hop writes a and must leave b as the caller had
// it, which the marker item and the marker text show.
TEST(FarHop, ASingleHopFillsOnlySideA) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    CCfgList marker(1110, 10188, nullptr, true);
    CCfgPtrDoublet<CCfgList> items;
    items.b = &marker;
    EXPECT_EQ(h.hop->GetInterleavingStatusCfgItem(items), 0);
    EXPECT_EQ(items.a, h.FarItem(1110));
    EXPECT_EQ(items.b, &marker);
    CObjDoublet<std::string> levels;
    levels.b = "untouched";
    EXPECT_EQ(h.hop->QScRxLevel(levels), 0);
    EXPECT_EQ(levels.b, "untouched");
}

}  // namespace

namespace {

// The new capacity attribute is 3 in each case, so an old one of 1 is a rise and 4 is a fall. An
// old value of -1 means unknown and must follow the order of a fall, although a plain comparison
// of -1 with 3 would call it a rise.
struct OrderCase {
    const char* name;
    int oldCapacity;
    bool frequencyFirst;  // the capacity rises: the frequency changes before it
};

class SetHopCapacityOrder : public ::testing::TestWithParam<OrderCase> {};

// Edits the far end's capacity and TX frequency together and reads the order of the two changes
// from the commands the node received.
TEST_P(SetHopCapacityOrder, ARiseFollowsTheFrequencyAFallPrecedesIt) {
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    CCfgList* farCapacity = nullptr;
    ASSERT_EQ(h.farRadio->GetCapacity(farCapacity), 0);
    auto* farTx = dynamic_cast<CCfgUInt*>(h.FarItem(1105));
    ASSERT_NE(farTx, nullptr);
    // Edited at the far end: the near end follows.
    farCapacity->SetFenkAttr(3);
    ASSERT_TRUE(farCapacity->IsModified());
    const unsigned old = static_cast<unsigned>(farTx->GetValue());
    // The nodes hold the frequencies the model shows, as after a read.
    auto* nearTx = dynamic_cast<CCfgUInt*>(h.NearItem(1105));
    ASSERT_NE(nearTx, nullptr);
    const auto nearOld = static_cast<unsigned>(nearTx->GetValue());
    h.node().setValue("k:6,5,1,100,1,1,0", std::to_string(nearOld), h.NearFe());
    h.farNode().setValue("k:6,5,1,100,1,1,0", std::to_string(old), 3);
    h.node().setValue("hop.1.txdiff", std::to_string(static_cast<std::uint32_t>(nearOld - old)));
    *farTx = old + 1750;
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    actor->SetOldCapacity(GetParam().oldCapacity);
    // Without it the frequency step would be unknown and the run would fail before any order could
    // be seen.
    actor->SetOldFrequency(old, 0xFFFFFFFFu);
    CancellingSink sink(100);
    sink.AttachActor(actor);
    ASSERT_EQ(actor->ActSend(sink), 0);
    // Takes down the far end's writes only, one word for each. A step that is missing or sent
    // twice therefore fails the comparison as well as a wrong order does.
    std::vector<std::string> order;
    for (const std::string& c : h.node().received()) {
        if (c.rfind(h.FarWrite("k:6,5,1,100,1,1,1,"), 0) == 0) order.push_back("frequency");
        // The capacity write is recognised by its parts: wrapped for the far end, with ",200,1,"
        // and an inner "k:6,5," command. The near end's own write lacks the "k:20,1,1," start and
        // is left out.
        if (c.rfind("k:20,1,1,", 0) == 0 && c.find(",200,1,") != std::string::npos &&
            c.find("k:6,5,") != std::string::npos)
            order.push_back("capacity");
    }
    const std::vector<std::string> expected = GetParam().frequencyFirst
                                                  ? std::vector<std::string>{"frequency", "capacity"}
                                                  : std::vector<std::string>{"capacity", "frequency"};
    EXPECT_EQ(order, expected);
}

INSTANTIATE_TEST_SUITE_P(Capacity, SetHopCapacityOrder,
                         ::testing::Values(OrderCase{"Rise", 1, true}, OrderCase{"Fall", 4, false},
                                           OrderCase{"OldUnknown", -1, false}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

class SetHopModulationReset : public ::testing::TestWithParam<bool> {};

// A new modulation alone takes effect through a warm reset at each end. When the capacity changes
// in the same run, no reset command may be sent at either end.
TEST_P(SetHopModulationReset, WarmResetsUnlessTheCapacityChangesToo) {
    const bool withCapacity = GetParam();
    HopWorld h;
    ASSERT_TRUE(h.Ready());
    auto* nearModulation = dynamic_cast<CCfgList*>(h.NearItem(1534));
    auto* farModulation = dynamic_cast<CCfgList*>(h.FarItem(1534));
    ASSERT_TRUE(nearModulation && farModulation);
    std::string writeCommand;
    farModulation->GetFenkWriteCmd(writeCommand);
    // Without a write command there is nothing to send to the far end, so the sequence under test
    // does not arise; the macro leaves the test here.
    if (writeCommand.empty()) GTEST_SKIP() << "the far radio's version keeps the modulation in the model";
    // Both ends as the node has them, then a new value at the near end.
    farModulation->SetFenkAttr(nearModulation->GetFenkAttr());
    CfgItemMarks::ClearEdit(*farModulation);
    nearModulation->SetFenkAttr(nearModulation->GetFenkAttr() == 1 ? 0 : 1);
    if (withCapacity) {
        CCfgList* farCapacity = nullptr;
        ASSERT_EQ(h.farRadio->GetCapacity(farCapacity), 0);
        // Picks a value other than the present one, so that the capacity really counts as edited.
        farCapacity->SetFenkAttr(farCapacity->GetFenkAttr() == 3 ? 2 : 3);
    }
    CQelSetHopParamsActor* actor = h.hop->GetSetHopParamsActor(&h.w.link.core());
    CancellingSink sink(100);
    sink.AttachActor(actor);
    ASSERT_EQ(actor->ActSend(sink), 0);
    // Both forms are collected in the order received. For a modulation change alone that must be
    // the far end's reset and then the near end's, once each.
    const auto resets = h.Sent({h.FarWrite("m:6,5,1,100,5,2"), "m:6,5,1,100,5,2"});
    if (withCapacity)
        EXPECT_TRUE(resets.empty());
    else
        EXPECT_EQ(resets, (std::vector<std::string>{h.FarWrite("m:6,5,1,100,5,2"), "m:6,5,1,100,5,2"}));
}

INSTANTIATE_TEST_SUITE_P(Capacity, SetHopModulationReset, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithCapacity" : "Alone");
                         });

}  // namespace
