/*
 * Checks how a node's type name leads to a strategy and how that strategy turns the node's answers
 * into units, slots, hops and test lists. The tests work at three depths: the hardware model
 * alone, a strategy fed with hand-built unit records while a table answers its commands, and a
 * whole session on a simulated link. In the middle group the order matters: the unit block is
 * parsed first, then CreateContainers is called, then mode, hops and items are looked at. The
 * strategy registry and the settings store are shared by the process, so the fixtures put them
 * back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "MedrinFakes.h"
#include "NodeStrategies.h"
#include "Selection.h"
#include "TvLoopbackTest.h"
#include "TestSession.h"
#include "base/SettingsStore.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

using namespace medrin;
using namespace medrintest;

namespace {

// The first test expects these names to be found and TearDown unregisters exactly these. A family
// name left out here would stay registered for later tests.
const char* const kTypes[] = {"Vantor 19", "Vantor NUBO", "Dravo PolviHub", "Hurn VAMO", "FarnelBTSHub"};

struct Families : ::testing::Test {
    void SetUp() override { RegisterNodeFamilies(); }
    void TearDown() override {
        // A null factory takes the entry's place, so what SetUp registered does not reach tests
        // outside this fixture.
        for (const char* t : kTypes) RegisterNodeStrategy(t, nullptr);
    }
};

// One 25-byte unit record: position digits, FE number at 8, flags at 9, blank-padded name from 10.
std::string record(const std::string& position, int fe, int flags, const std::string& name) {
    // The zero fill matters: position digits that are not given stay 0, and a 0 ends the position.
    // "131" becomes 1, 3, 1, 0, 0, 0, 0, 0, so a position may have at most 8 digits before it runs
    // into the FE number.
    std::string r(25, '\0');
    // The digits are stored as numbers, not characters: '3' goes in as the byte 3.
    for (std::size_t i = 0; i < position.size(); ++i) r[i] = static_cast<char>(position[i] - '0');
    r[8] = static_cast<char>(fe);
    r[9] = static_cast<char>(flags);
    std::string n = name;
    // Cuts a longer name as well as padding a shorter one, so the record stays at 10 + 15 = 25
    // bytes. A record of another size would make the block's length wrong.
    n.resize(15, ' ');
    r.replace(10, 15, n);
    return r;
}

void parse(CFamilyStrategy& s, const std::string& type, const std::string& block) {
    // The size is passed along because the block holds zero bytes, which would end it early if it
    // were read as a C string.
    s.ParseEquipmentStructure(type, reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
}

bool sent(const FakeNode& n, const std::string& c) {
    return std::find(n.sent.begin(), n.sent.end(), c) != n.sent.end();
}

TEST_F(Families, TheTypeTableIsExactAndCaseSensitive) {
    for (const char* t : kTypes) EXPECT_TRUE(FindNodeStrategy(t)) << t;
    // Near misses: another case, a type of no family here, a trailing blank and the empty name.
    // The lookup neither trims nor folds case.
    for (const char* t : {"vantor 19", "Vantor TRESK", "Vantor 19 ", ""}) EXPECT_FALSE(FindNodeStrategy(t)) << t;
    ScopedFakeNode fake;
    fake.node.answers["k:6,5,72,200,2,99"] = "1";
    // The lookup gives a factory, which is called with the waypoint. The strategy it returns is a
    // temporary, so the pointer from get() serves this one check and must not be kept.
    EXPECT_TRUE(dynamic_cast<CVantorTestFactoryStrategy*>(FindNodeStrategy("Vantor NUBO")("wp").get()));
    EXPECT_TRUE(dynamic_cast<CVamoTestFactoryStrategy*>(FindNodeStrategy("FarnelBTSHub")("wp").get()));
}

TEST(SlotNames, PositionsNameTheirSlotsInBothFamilies) {
    ScopedFakeNode fake;
    CVantorTestFactoryStrategy first("wp");
    CVamoTestFactoryStrategy second("wp");
    const std::pair<const char*, const char*> firstCases[] = {
        {"13", "SLOT3A"}, {"131", "OU3A"}, {"1", "IUA"}, {"27", "OU2B"}, {"3", "unknown"}, {"133", "unknown"}};
    // The whole position has to match: "13" and "131" are both known, yet "133" is unknown and
    // does not fall back to "13".
    for (const auto& [p, slot] : firstCases) EXPECT_EQ(first.GetSlotName(p), slot) << p;
    EXPECT_EQ(second.GetSlotName("3"), "SLOT3");
    // In this family a second digit names an OU inside the unit of the first: 1 then 2 gives OU2
    // of SLOT1.
    EXPECT_EQ(second.GetSlotName("12"), "SLOT1-VAMO:OU2");
    const std::uint8_t digits[8] = {1, 3, 1, 0, 5, 5, 5, 5};
    // The text stops at the first 0, so the 5s behind it are ignored.
    EXPECT_EQ(CFamilyStrategy::DigitsToText(digits), "131");
}

TEST(Equipment, FlagBitsGiveInstalledAndPresentAndABadLengthKeepsTheNodeOnly) {
    ScopedFakeNode fake;
    CVantorTestFactoryStrategy s("wp");
    // The two records carry one flag each, so a mix-up of the bits shows: 0x01 is installed, 0x02
    // is present.
    parse(s, "Vantor 19", record("16", 3, 0x01, "ZentriVantor") + record("17", 4, 0x02, "PolviVantor"));
    CHardwareModel& m = s.Model();
    // Two records and the entry for the node itself, which comes first under the slot name NE.
    ASSERT_EQ(m.GetFeCount(), 3);
    EXPECT_EQ(m.GetFeAt(0)->GetSlotName(), "NE");
    EXPECT_TRUE(m.GetFeAt(0)->IsPresent());
    const CFe* ou1 = m.FindFeBySlotName("OU1A");
    ASSERT_TRUE(ou1);
    EXPECT_EQ(ou1->GetTypeName(), "ZentriVantor");
    EXPECT_EQ(ou1->GetFeNumber(), 3);
    EXPECT_TRUE(ou1->IsInstalled());
    EXPECT_FALSE(ou1->IsPresent());
    const CFe* ou2 = m.FindFeBySlotName("OU2A");
    EXPECT_FALSE(ou2->IsInstalled());
    EXPECT_TRUE(ou2->IsPresent());

    CVantorTestFactoryStrategy cut("wp");
    // 26 bytes are not a whole number of 25-byte records. The complete first record is dropped
    // too, and the node's own entry is the one left.
    parse(cut, "Vantor 19", record("16", 3, 3, "ZentriVantor") + "x");
    EXPECT_EQ(cut.Model().GetFeCount(), 1);
}

// The demo-like node: OU1A and OU2A on the indoor unit, connection mode and protection mode as given.
struct State : ::testing::Test {
    // The fake's clients keep a reference to its node. As a fixture member it outlives the
    // strategies that the test bodies create.
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    void SetUp() override {
        // The fake throws on a command missing from this table, so a read added to the strategy
        // may need an answer here. The frames carry their length of 9 because they contain zero
        // bytes, and the literal is split after \x02 so that the following 1 is not taken into the
        // hex escape. Bytes 00 04 give the length of the four payload bytes before the closing 03.
        fake.node.answers = {{"k:11,4", "0"},           {"k:6,5,72,200,2,99", "1"},
                             {"k:7,200,1,1", std::string("\x02" "1\x00\x04\x01\x01\x01\x00\x03", 9)},
                             {"k:7,200,1,2", std::string("\x02" "1\x00\x04\x01\x01\x01\x00\x03", 9)},
                             {"k:6,5,1,100,2,1,0", "1"}, {"k:5,200,3,0", "0"},
                             {"m:4,1", "Vantor 19"}};
    }
    // The override test installs a store that lives in its own body. Clearing the pointer keeps
    // later tests from reading through it.
    void TearDown() override { base::setSettings(nullptr); }
};

// Counts writes: a read must leave the store as it was.
class CountingStore : public base::SettingsStore {
public:
    std::optional<std::string> readString(base::Scope s, const std::string& k, const std::string& n) override {
        return inner.readString(s, k, n);
    }
    std::optional<std::uint32_t> readDword(base::Scope s, const std::string& k, const std::string& n) override {
        return inner.readDword(s, k, n);
    }
    bool writeString(base::Scope s, const std::string& k, const std::string& n, const std::string& v) override {
        ++writes;
        return inner.writeString(s, k, n, v);
    }
    bool writeDword(base::Scope s, const std::string& k, const std::string& n, std::uint32_t v) override {
        ++writes;
        return inner.writeDword(s, k, n, v);
    }
    // A removal is passed on uncounted; writes speaks of writeString and writeDword alone.
    bool remove(base::Scope s, const std::string& k, const std::string& n) override { return inner.remove(s, k, n); }
    // Public so that a test can put a value in place without raising the count.
    base::MemorySettingsStore inner;
    int writes = 0;
};

TEST_F(State, TheOverrideSetsConnectionModeOneAndAReadCreatesNothing) {
    CountingStore store;
    base::setSettings(&store);
    {
        // The first strategy runs against an empty store: the node's own mode stands, and looking
        // for the override must not leave a default entry behind.
        CVantorTestFactoryStrategy s("wp");
        parse(s, "Vantor 19", record("16", 3, 3, "ZentriVantor"));
        std::vector<std::unique_ptr<CTestCase>> items;
        s.CreateContainers(items);
        EXPECT_EQ(s.Model().GetConnectionMode(), 0);
        EXPECT_EQ(store.writes, 0);
    }
    // Written through inner, past the counter. The value is 7 and the resulting mode is 1, so the
    // setting switches the mode and is not itself the mode.
    store.inner.writeDword(base::Scope::CurrentUser, base::kSettingsKey, "FEM full support", 7);
    CVantorTestFactoryStrategy s("wp");
    parse(s, "Vantor 19", record("16", 3, 3, "ZentriVantor"));
    std::vector<std::unique_ptr<CTestCase>> items;
    s.CreateContainers(items);
    EXPECT_EQ(s.Model().GetConnectionMode(), 1);
}

TEST_F(State, ContainersAreSiteInformationAndTheIdentificationAndHopsAreFiled) {
    CVantorTestFactoryStrategy s("wp");
    parse(s, "Vantor 19",
          record("1", 1, 3, "ORVU 19") + record("16", 3, 3, "ZentriVantor") + record("17", 4, 3, "PolviVantor"));
    std::vector<std::unique_ptr<CTestCase>> items;
    s.CreateContainers(items);
    // Stops the test on a wrong size, since the lines below index into the list.
    ASSERT_EQ(items.size(), 4u);  // and one bus analysis per OU
    EXPECT_EQ(items[0]->GetName(), "General information");
    EXPECT_FALSE(items[0]->IsDiagnostic());
    EXPECT_EQ(items[1]->GetName(), "HW/SW configuration");
    EXPECT_EQ(items[1]->GetReportOrder(), 2u);
    // The cast is unchecked and relies on the identification being second in the list. A change of
    // the order has to be followed here.
    EXPECT_EQ(static_cast<CContainerTestCase&>(*items[1]).GetTests().size(), 4u);
    EXPECT_EQ(s.GetHopList(0), (std::vector<int>{1, 2}));
    EXPECT_TRUE(s.IsHopOperating(1, 0));
    // A hop that no OU belongs to is reported as not operating; the question does not throw.
    EXPECT_FALSE(s.IsHopOperating(7, 0));
    EXPECT_EQ(s.GetHopOwners(), std::vector<int>{0});
}

TEST_F(State, ProtectionStatusReadsOneAndTwoAndRefusesAnythingElse) {
    CVantorTestFactoryStrategy s("wp");
    fake.node.answers["k:10,4,2,0"] = "1";
    EXPECT_TRUE(s.IsNodeProtectionOn());
    // The answer changes under the same strategy and the result follows, so the status must be
    // asked of the node on each call and not kept.
    fake.node.answers["k:10,4,2,0"] = "2";
    EXPECT_FALSE(s.IsNodeProtectionOn());
    fake.node.answers["k:10,4,2,0"] = "3";
    try {
        s.IsNodeProtectionOn();
        FAIL();
    } catch (const CTaskException& e) {
        EXPECT_STREQ(e.what(), "Node protection status could not be read because of invalid reply.");
    }
    // The fake looks at failing before its answers, so the "3" still in the table is not reached.
    fake.node.failing = {"k:10,4,2,0"};
    try {
        s.IsNodeProtectionOn();
        FAIL();
    } catch (const CTaskException& e) {
        // A match at position 0 means the text starts this way: the strategy's own words first,
        // then the reason the link gave.
        EXPECT_EQ(std::string(e.what()).rfind("Node protection status could not be read: no answer", 0), 0u);
    }
}

TEST(Model, OnlyHopOneIsProtectedInModesTwoAndThree) {
    CHardwareModel m;
    for (int mode : {0, 1, 2, 3}) {
        m.SetProtectionMode(mode, 0, 0);
        const bool protectedMode = mode == 2 || mode == 3;
        EXPECT_EQ(m.IsHopProtected(1, 0), protectedMode) << mode;
        EXPECT_FALSE(m.IsHopProtected(2, 0)) << mode;
        EXPECT_FALSE(m.IsHopProtected(0, 0)) << mode;
        // Modes 2 and 3 belong to hop 1 only, and another hop then counts as mode 1. In mode 3,
        // hop 1 gives 3 and hop 2 gives 1; in mode 0 both give 0.
        EXPECT_EQ(m.GetProtectionMode(2, 0), protectedMode ? 1 : mode) << mode;
        EXPECT_EQ(m.GetProtectionMode(1, 0), mode) << mode;
    }
}

TEST(Model, OuNamesAndHopNumbersFollowTheProtectionMode) {
    CHardwareModel m;
    struct Case {
        int mode, hop;
        std::vector<std::string> names;
    };
    // In mode 1, OU n is hop n. In mode 2, OU1A and OU2A share hop 1, so the later ones move down
    // by one: OU3A is hop 2, OU4A hop 3. In mode 3, hop 1 is OU1A with OU1B and hop 2 has none.
    // Mode 0 has no hops.
    const Case cases[] = {{1, 1, {"OU1A"}}, {1, 3, {"OU3A"}},         {2, 1, {"OU1A", "OU2A"}}, {2, 2, {"OU3A"}},
                          {2, 3, {"OU4A"}}, {3, 1, {"OU1A", "OU1B"}}, {3, 2, {}},               {0, 1, {}}};
    for (const Case& c : cases) {
        m.SetProtectionMode(c.mode, 0, 0);
        EXPECT_EQ(m.GetOuNames(c.hop, false, 0), c.names) << c.mode << "/" << c.hop;
    }
    // The way back from OU to hop. It is not a strict inverse of the names: in mode 3, OU3A gives
    // hop 1, although hop 1 lists OU1A and OU1B.
    const std::tuple<int, const char*, int> hops[] = {{1, "OU3A", 3}, {2, "OU2A", 1}, {2, "OU3A", 2},
                                                      {2, "OU4A", 3}, {3, "OU3A", 1}, {0, "OU1A", 0}};
    for (const auto& [mode, ou, hop] : hops) {
        m.SetProtectionMode(mode, 0, 0);
        EXPECT_EQ(m.GetHopNumber(ou), hop) << mode << ou;
    }
    m.SetProtectionMode(2, 0, 0);
    EXPECT_EQ(m.GetOuUnitNumber("OU2A"), 83);
    EXPECT_EQ(m.GetOuUnitNumber("OU4A"), 81);
}

TEST(Model, PresentOnlyDropsMissingAndAbsentOus) {
    CHardwareModel m;
    m.SetProtectionMode(2, 0, 0);
    auto ou1 = std::make_unique<CFe>(3, "ZentriVantor", "OU1A");
    ou1->SetPresent(true);
    m.AddFe(std::move(ou1));
    // Never marked present, and a new unit starts as not present, so hop 1 loses OU2A although
    // mode 2 assigns it there.
    m.AddFe(std::make_unique<CFe>(4, "PolviVantor", "OU2A"));
    EXPECT_EQ(m.GetOuNames(1, true, 0), std::vector<std::string>{"OU1A"});
}

TEST(Model, AHopOperatesWithSomeInterfaceAndSomeRadioFlag) {
    // The two flags may come from different OUs: in the first case OU1A brings the interface and
    // OU2A the radio, and the hop operates. Two interfaces without a radio, or two radios without
    // an interface, are not enough.
    const std::tuple<bool, bool, bool, bool, bool> cases[] = {
        {true, false, false, true, true}, {true, true, false, false, true}, {true, false, true, false, false},
        {false, true, false, true, false}};
    for (const auto& [i1, r1, i2, r2, operating] : cases) {
        CHop hop(1, 0);
        hop.AddRadio("OU1A", i1, r1);
        hop.AddRadio("OU2A", i2, r2);
        EXPECT_EQ(hop.IsOperating(), operating);
    }
}

TEST(Model, OneRetryIsTwoTriesTwoSecondsApart) {
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    fake.node.failing = {"k:11,4"};
    CHardwareModel m;
    m.SetWaypoint("wp");
    EXPECT_THROW(m.SendCommandAsInt(0, 0, "k:11,4", 1, 2000), CTaskException);
    EXPECT_EQ(std::count(fake.node.sent.begin(), fake.node.sent.end(), "k:11,4"), 2);
    // One pause of 2000 ms between the two tries and none after the last. The fake clock counts it
    // without waiting.
    EXPECT_EQ(clock.clock().sleptMs(), 2000);
    fake.node.sent.clear();
    // A negative retry count still means one try, not none.
    EXPECT_THROW(m.SendCommandAsString(0, 0, "k:11,4", -3, 2000), CTaskException);
    EXPECT_EQ(fake.node.sent.size(), 1u);
}

TEST(Model, AnOuWhoseHopIsZeroIsNotAskedAsAFarEnd) {
    ScopedFakeNode fake;
    fake.node.answers = {{"m:4,1", "Vantor 19"}, {"k:6,5,72,200,2,99", "2"}};
    CHardwareModel m;
    m.SetWaypoint("wp");
    m.SetProtectionMode(0, 0, 0);  // every OU falls to hop 0
    m.AddRadio("OU1A", true, true, 0);
    m.ReadFarEnds();
    EXPECT_FALSE(sent(fake.node, "m:4,1"));
    m.SetProtectionMode(1, 0, 0);
    // Under mode 1 the same OU belongs to hop 1, so now there is a hop whose far end can be asked.
    m.AddRadio("OU1A", true, true, 0);
    m.ReadFarEnds();
    EXPECT_TRUE(sent(fake.node, "m:4,1"));
    EXPECT_EQ(m.FindHop(1, 0)->GetFarEndType(), "Vantor 19");
    EXPECT_EQ(m.FindHop(1, 0)->GetFarEndMode(), 2);
}

TEST(VamoModel, PositionTwelveHasUnitOneAsItsOwnerAndBusTwo) {
    ScopedFakeNode fake;
    fake.node.answers = {{"k:6,5,72,200,2,99", "1"}};
    CVamoHardwareModel m;
    m.SetWaypoint("wp");
    m.AddFe(std::make_unique<CFe>(5, "Hurn VAMO", "SLOT1", "1"));
    m.AddFe(std::make_unique<CFe>(6, "PolviVantor", "SLOT1-VAMO:OU2", "12"));
    std::string indoor, owning;
    // Returns the bus number and fills the two names through its reference arguments.
    EXPECT_EQ(m.GetTvNumberForOUSlotName("SLOT1-VAMO:OU2", indoor, owning), 2);
    EXPECT_EQ(indoor, "SLOT1");
    EXPECT_EQ(owning, "SLOT1");
    EXPECT_EQ(m.GetHopNumber("SLOT1-VAMO:OU2"), 2);
    // Owners are listed by FE number: 5 is the unit at position 1, while 6 is the OU inside it and
    // cannot own a hop. That is why the next check throws for 6, and the last one sets and reads
    // the mode under 5.
    EXPECT_EQ(m.GetVamoList(), std::vector<int>{5});
    EXPECT_THROW(m.IsHopProtected(1, 6), CTaskException);
    m.SetProtectionMode(2, 0, 5);
    EXPECT_TRUE(m.IsHopProtected(1, 5));
}

// A radio or interface state the node refused is not "down": the hop shows its state as not read and
// counts as one that may carry traffic, so an intrusive test asks first. Nor is it "operating": the
// non-intrusive test, which needs an operating hop, is not offered, and the selection says why. The hop
// whose radios answered keeps its state.
TEST_F(Families, ARefusedRadioStateLeavesItsHopNotReadAndTakenAsOperating) {
    for (const char* refused : {"k:6,5,1,100,2,1,0", "k:7,200,1,1"}) {
        SCOPED_TRACE(refused);
        testsupport::ScopedFakeClock clock;
        testsupport::SimLink link("demo");
        // Set before the detection, which reads the radio states. The link is new in each pass, so
        // the fault of the first pass does not carry into the second.
        link.node().injectFault(refused, sim::Fault::RefuseFunctional);
        CTestSession session;
        std::string type;
        session.DetectNodeStrategy(link.nodeName(), type, nullptr);
        ASSERT_TRUE(session.HasStrategy());
        // True here means "may carry traffic". The label and the notes below tell the unread state
        // apart from a confirmed one.
        EXPECT_TRUE(session.IsHopOperating(1, 0));
        for (CTestCase* c : session.GetContainers()) c->Execute(nullptr);  // the units' software: the tests' commands
        session.CreateTestList(nullptr);
        CSelectionModel selection;
        selection.Fill(session);
        ASSERT_EQ(selection.Groups().size(), 2u);
        EXPECT_EQ(selection.Groups()[0].label, "Radio hop 1: OU1A (operating state not read)");
        EXPECT_EQ(selection.Groups()[1].label, "Radio hop 2: OU2A (Operating)");
        std::vector<std::string> offered;
        for (CTestCase* t : selection.Groups()[0].tests) offered.push_back(t->GetName());
        EXPECT_EQ(std::find(offered.begin(), offered.end(), "IUA:Tarvex 1: Tarvex test (non-intrusive)"), offered.end())
            << ::testing::PrintToString(offered);
        const auto& notes = selection.NotOffered();
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
            return n.find("Tarvex test (non-intrusive) not offered: the operating state of OU1A was not read (") !=
                   std::string::npos;
        })) << ::testing::PrintToString(notes);
        for (const std::string& n : notes) EXPECT_NE(n.rfind("NA:", 0), 0u) << n;
        // This list decides which tests ask before they run, so the unread hop has to appear in
        // it.
        EXPECT_FALSE(IntrusiveOnOperatingHops(session.GetTests(1, 0)).empty());
    }
}

// An equipment structure the node cut inside a record lists only some units: detection says so
// instead of offering a node without its hops, as if it had none.
TEST_F(Families, AnEquipmentStructureCutShortEndsTheDetectionWithItsReason) {
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link("demo");
    // 60 bytes are two records of 25 and 10 bytes of the next. Parsing a block of odd length
    // directly just keeps the node's entry, but a detection has to fail aloud.
    link.node().setValue("eqs.claim", "60");  // two records and a part of a third
    CTestSession session;
    std::string type;
    try {
        session.DetectNodeStrategy(link.nodeName(), type, nullptr);
        ADD_FAILURE() << "detected with " << session.GetHopList(0).size() << " hops";
    } catch (const CTaskException& e) {
        EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
    }
}

// A node of an older structure release lists its units in short records: the wizard finds its hops
// and units the same.
TEST_F(Families, UnitsListedInShortRecordsAreDetected) {
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link("demo");
    link.node().setRelease("2.10");
    CTestSession session;
    std::string type;
    session.DetectNodeStrategy(link.nodeName(), type, nullptr);
    ASSERT_TRUE(session.HasStrategy());
    EXPECT_EQ(session.GetHopList(0), (std::vector<int>{1, 2}));
}

// The real link to the demo profile: detection, hardware state and the identification items.
TEST_F(Families, TheDemoNodeIsDetectedAndItsItemsRun) {
    testsupport::ScopedFakeClock clock;  // hop 2 has no far node: its far-end read is retried
    testsupport::SimLink link("demo");
    CTestSession session;
    std::string type;
    session.DetectNodeStrategy(link.nodeName(), type, nullptr);
    EXPECT_EQ(type, "Vantor 19");
    ASSERT_TRUE(session.HasStrategy());
    EXPECT_FALSE(session.IsNodeProtectionOn());
    link.node().setValue("m:10,4,2,0", "1");
    // The value was changed after the detection, so this also shows that the session passes the
    // question on to the node.
    EXPECT_TRUE(session.IsNodeProtectionOn());
    EXPECT_EQ(session.GetHopList(0), (std::vector<int>{1, 2}));
    EXPECT_TRUE(session.IsHopOperating(1, 0));
    const auto items = session.GetContainers();
    ASSERT_EQ(items.size(), 4u);
    // Items 2 and 3 are the bus analyses, one for each of the two OUs.
    for (std::size_t i = 2; i < 4; ++i) {
        items[i]->Execute(nullptr);
        EXPECT_EQ(items[i]->GetStatus(), kStatusPassed) << items[i]->GetResult();
    }
    // The node can be told to drop the bus voltage: the analysis then says so.
    link.node().setValue("sim:bus.mv:1", "51900", 1);
    // The same item is run again and its name now carries the finding, so the name has to be read
    // after Execute.
    items[2]->Execute(nullptr);
    EXPECT_EQ(items[2]->GetName(), "IUA:Tarvex 1: Low Tarvex power supply voltage.");
    items[1]->Execute(nullptr);
    const std::string r = items[1]->GetResult();
    EXPECT_NE(r.find("<grouplabel>OU1A: ZentriVantor</grouplabel>"), std::string::npos) << r;
    EXPECT_NE(r.find("<label>SW product code: </label><value>ZVR300102</value>"), std::string::npos) << r;
    EXPECT_NE(r.find("<grouplabel>SLOT3A: TV</grouplabel>"), std::string::npos) << r;
}

TEST_F(Families, AnUnknownTypeGivesNoStrategy) {
    testsupport::SimLink link("tresk_single");
    CTestSession session;
    std::string type;
    session.DetectNodeStrategy(link.nodeName(), type, nullptr);
    // The type is filled in even when no family knows it, so a caller can still name the node.
    // HasStrategy tells whether the session can be used further; without a strategy its questions
    // to the node throw.
    EXPECT_EQ(type, "Vantor TRESK");
    EXPECT_FALSE(session.HasStrategy());
    EXPECT_THROW(session.IsNodeProtectionOn(), CTaskException);
}

}  // namespace
