// Operating-mode strategies of the loopback pages against a recording page, a Pelta-named unit
// tree and node facts that each test sets.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/LoopbackStrategies.h"
#include "NodeModel/QelSb.h"
#include "base/Format.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "qel/TestFamily.h"
#include "qel/families/FamilyWorld.h"

namespace {

using base::format;

// Records the last id, bitmap and state it was given. The defaults mark an untouched button: id 0,
// bitmap -1 and state -1, so a test can tell "never set" from "set to 0".
class Button : public CToggledImageButtonIF {
public:
    int GetControlId() const override { return id; }
    void SetControlId(int v) override { id = v; }
    int GetBitmapId() const override { return bitmap; }
    // Only the size flag of the last load is kept, while loads counts every call; the counter is
    // what shows whether a strategy reloads a bitmap the button already has.
    void LoadBitmapResource(int v, bool takeSize) override {
        bitmap = v;
        sized = takeSize;
        ++loads;
    }
    void SetStateValue(int v) override { state = v; }
    int id = 0, bitmap = -1, state = -1, loads = 0;
    bool sized = false;
};

// Records what the strategy asks of it.
class Page : public CTstLoopbackPageIF {
public:
    CQelFe* GetUnit() override { return unit; }
    int GetSecondUnitFe() override { return secondFe; }
    // Accepts indices 0 to 7 and refuses a label that was destroyed earlier. A refused text isn't
    // stored, so it is simply absent from labels.
    bool SetLabel(int i, const std::string& text) override {
        if (i < 0 || i > 7 || destroyedLabels.count(i)) return false;
        labels[i] = text;
        return true;
    }
    void DestroyLabel(int i) override { destroyedLabels.insert(i); }
    void DestroyItem(int id) override { destroyed.insert(id); }
    void SetItemText(int id, const std::string& text) override { texts[id] = text; }
    bool HasRoleControl() override { return roleControl; }
    void SetRoleText(const std::string& text) override { role = text; }
    // kind counts from 1 and index from 0, so kind 4, index 1 is pairs[3][1]. Anything outside
    // gives null, which the strategies have to cope with.
    CToggledImageButtonIF* GetPairButton(int kind, int index) override {
        return kind >= 1 && kind <= 4 && index >= 0 && index <= 1 ? &pairs[kind - 1][index] : nullptr;
    }
    CToggledImageButtonIF* GetPositionButton(int position, int control) override {
        return position >= 0 && position < 16 && control >= 0 && control < 4 ? &positions[position][control]
                                                                             : nullptr;
    }
    void MapButton(CToggledImageButtonIF* button, CTstLoopback* loopback) override { map[button] = loopback; }
    // Stores the button's id at the moment of the call, in the same vector as the other exchange
    // methods, so the vector keeps the overall binding order.
    void ExchangeButton(CDataExchange*, CToggledImageButtonIF* button) override {
        bound.push_back(button->GetControlId());
    }
    void ExchangeItem(CDataExchange*, int id) override { bound.push_back(id); }
    // Recorded only when the strategy hands over the page's own control object; a wrong pointer
    // shows up as a missing entry.
    void ExchangeControl(CDataExchange*, int id, CTstPageControl* control) override {
        if (control == modeTwoControl) bound.push_back(id);
    }
    // The id goes in negated, so the check state of 8182 appears as -8182 and can't be confused
    // with the control that has the same id.
    void ExchangeCheck(CDataExchange*, int id, int* value) override {
        if (value == &modeTwoCheck) bound.push_back(-id);
    }
    CTstPageControl* ModeTwoControl() override { return modeTwoControl; }
    int* ModeTwoCheckValue() override { return &modeTwoCheck; }
    // Writes connection, code and FE as one string, for example "bus 2 32 -1". The text argument
    // is left out, so no expectation covers it.
    int AddBusLoopback(int connection, int code, int fe, const std::string&) override {
        calls.push_back(format("bus %d %d %d", connection, code, fe));
        return 0;
    }
    void AddFarEndTormLoopbacks(int a, int b, int c, int d) override {
        calls.push_back(format("torm %d %d %d %d", a, b, c, d));
    }
    void SetUnit1(int list, int fe) override { calls.push_back(format("unit1 %d %d", list, fe)); }
    void SetUnit2(int list, int fe) override { calls.push_back(format("unit2 %d %d", list, fe)); }
    void SetUnit3(int list, int fe) override { calls.push_back(format("unit3 %d %d", list, fe)); }
    void FinishLoopbacks1() override { calls.push_back("finish1"); }
    void FinishLoopbacks2() override { calls.push_back("finish2"); }

    CQelFe* unit = nullptr;
    // -1 means the page has no second unit. A number that matches no unit in the tree is a
    // separate case, tested with 9.
    int secondFe = -1;
    bool roleControl = true;
    // "-" means the role was never written; a strategy that clears the role leaves "" instead.
    std::string role = "-";
    std::map<int, std::string> labels, texts;
    std::set<int> destroyedLabels, destroyed;
    Button pairs[4][2];
    Button positions[16][4];
    std::map<CToggledImageButtonIF*, CTstLoopback*> map;
    std::vector<int> bound;
    // An address used for identity only: ExchangeControl compares it and nothing here dereferences
    // it. It must stay non-null and must not be used as a real control.
    CTstPageControl* modeTwoControl = reinterpret_cast<CTstPageControl*>(&roleControl);
    int modeTwoCheck = 0;
    std::vector<std::string> calls;
};

// The node at the other end of a hop. A far loopback is resolved in steps: a side gives the indoor
// unit and the radio slot byte, and the slot byte gives the connection.
class FarNode : public CQelLoopbackFarNodeIF {
public:
    CQelFe* GetIndoorUnit(int side) override { return side == 1 ? indoorA : side == 2 ? indoorB : nullptr; }
    // Side 1 gives 0x16 and any other side 0x26, the two bytes QueryOUBFIConnection tells apart.
    // Without a hop it returns false and leaves slot as it was.
    bool GetHopRadioSlotByte(int side, BYTE& slot) override {
        if (!hasHop) return false;
        slot = side == 1 ? 0x16 : 0x26;
        return true;
    }
    long QueryOUBFIConnection(BYTE slot, int& connection) override {
        connection = slot == 0x16 ? connectionA : connectionB;
        return 0;
    }
    CQelFe* FindFe(BYTE slot) override {
        auto it = units.find(slot);
        return it == units.end() ? nullptr : it->second;
    }
    CQelFe* indoorA = nullptr;
    CQelFe* indoorB = nullptr;
    bool hasHop = true;
    int connectionA = 1, connectionB = 2;
    std::map<BYTE, CQelFe*> units;
};

// Maps one near radio slot to one hop number and hop numbers to far nodes. Any other slot gives
// hop 0, and a hop without an entry in nodes gives null.
class FarEnd : public CQelLoopbackFemIF {
public:
    int GetHopIDFromNearRadio(BYTE slot) override { return slot == nearRadio ? hop : 0; }
    CQelLoopbackFarNodeIF* GetFarNode(int h) override {
        auto it = nodes.find(h);
        return it == nodes.end() ? nullptr : it->second;
    }
    BYTE nearRadio = 0x16;
    int hop = 1;
    std::map<int, CQelLoopbackFarNodeIF*> nodes;
};

// Answers the strategies' questions about the node from plain fields. A strategy keeps only a
// pointer to it, so changing a field affects strategies that already exist.
class Facts : public CStrategyNodeFacts {
public:
    explicit Facts(CQelNe* n) : ne(n) {}
    long QueryOperatingMode(unsigned& m) override {
        m = mode;
        return 0;
    }
    // Looks up the pair of FE and bus. With no entry the query fails and connection isn't written,
    // so the caller's start value decides what happens next.
    long QueryCcoTarvexBFIConnection(int fe, int bus, int& connection) override {
        auto it = buses.find({fe, bus});
        if (it == buses.end()) return QEL_E_FAIL;  // the caller's -1 stays
        connection = it->second;
        return 0;
    }
    // Buses 1 and 2 belong to the unit itself; higher buses belong to the plug-in that bus3 names
    // for it. With no plug-in the call still returns 0 and result stays 0xFFFFFFFF, so the caller
    // must check the result and not just the return code.
    long GetFeFromTV(unsigned fe, int bus, unsigned& result) override {
        result = 0xFFFFFFFF;
        if (bus <= 2 || treskBuses) {
            result = fe;
            return 0;
        }
        auto it = bus3.find(fe);
        if (it != bus3.end()) result = it->second;
        return 0;
    }
    long QScActiveIU(BYTE& slot) override {
        slot = activeIU;
        return 0;
    }
    // second is filled in even when both is false, so a caller must look at the flag before using
    // it.
    long QScTransmitterOU(bool& both, BYTE& first, BYTE& second) override {
        both = txBoth;
        first = tx[0];
        second = tx[1];
        return 0;
    }
    long QScReceiverOU(bool& both, BYTE& first, BYTE& second) override {
        both = false;
        first = rx;
        second = 0;
        return 0;
    }
    CQelFe* FindFe(unsigned fe) override { return ne->FindFe(fe); }
    // Only whether SB 4 exists matters here, so any real SB will do as the non-null answer; the
    // one returned isn't the SB that was asked for.
    CQelSb* FindSb(unsigned fe, unsigned sb) override {
        return sb == 4 && sb4.count(fe) ? ne->FindSb(1u, 1u) : nullptr;
    }
    CQelLoopbackFemIF* GetFarEnd() override { return farEnd; }

    CQelNe* ne;
    unsigned mode = 0;
    std::map<std::pair<int, int>, int> buses;
    // Key is the FE of an indoor unit, value the FE of the plug-in that carries its buses from 3
    // up.
    std::map<unsigned, unsigned> bus3;
    std::set<unsigned> sb4;
    bool treskBuses = false;
    // 0x10 is the slot byte of the unit in slot "1", so indoor unit A is active unless a test says
    // otherwise.
    BYTE activeIU = 0x10;
    bool txBoth = false;
    BYTE tx[2] = {0, 0};
    BYTE rx = 0;
    CQelLoopbackFemIF* farEnd = nullptr;
};

// Pelta slot names on the test family's units.
class NamedNe : public qeltest::TestNe {
public:
    explicit NamedNe(CQel* root) : qeltest::TestNe(root) {}
    // The static Pelta helpers take the output first and the key second, the reverse of the
    // virtual methods; the same holds for the two below.
    long TransSlotToSlotname(const std::string& key, std::string& name) override {
        return CQelPeltaNe::StaTransSlotToSlotname(name, key);
    }
    long TransSlotToSlotByte(const std::string& key, BYTE& slot) override {
        return CQelPeltaNe::StaTransSlotToSlotByte(slot, key);
    }
    long TransSlotByteToSlotname(BYTE slot, std::string& name) override {
        return CQelPeltaNe::StaTransSlotByteToSlotname(name, slot);
    }
};

enum Kind { P1, P1T, S, ST };
// Indexed by Kind, so the order must follow the enum. Used only in failure messages.
const char* const kKindNames[] = {"P1", "P1T", "S", "ST"};

std::unique_ptr<CStrategyOperatingMode> Make(Kind k) {
    switch (k) {
        case P1:
            return std::make_unique<CStrategyProtected1IU2OUORVU19>();
        case P1T:
            return std::make_unique<CStrategyProtected1IU2OUTRESK>();
        case S:
            return std::make_unique<CStrategySingleAndProt2IU2OUORVU19>();
        default:
            return std::make_unique<CStrategySingleTRESK>();
    }
}

// IUA (fe 1) with its slot-3 plug-in (fe 2), OU1A (3), OU2A (4); IUB (5), OU1B (6), OU2B (7).
class LoopbackWorld : public ::testing::Test {
protected:
    // The factory has to be in place before the file is created, because creation is what asks it
    // for the node. Each record gives unit type, slot and FE number: 1 is an indoor unit, 7 the
    // plug-in and 3 an outdoor unit.
    void SetUp() override {
        m_family.root().SetNeFactory(
            [](const std::string&, CQel* root) -> CQelNe* { return new NamedNe(root); });
        std::vector<CQelFePosition> records = {qeltest::Record(1, "1", 1),  qeltest::Record(7, "13", 2),
                                               qeltest::Record(3, "16", 3), qeltest::Record(3, "17", 4),
                                               qeltest::Record(1, "2", 5),  qeltest::Record(3, "26", 6),
                                               qeltest::Record(3, "27", 7)};
        ASSERT_GE(m_family.root().CreateFileFromWizard(QelNodePelta, records.data(),
                                                       static_cast<unsigned>(records.size()), 0),
                  0);
        ne = m_family.root().GetNodePtr();
        ASSERT_NE(ne, nullptr);
        facts = std::make_unique<Facts>(ne);
        // The plug-in in slot "13" (FE 2) carries buses 3 and 4 of indoor unit A (FE 1).
        facts->bus3[1] = 2;
    }
    CQelFe* unit(unsigned fe) { return ne->FindFe(fe); }
    // Builds a strategy wired to the fixture's facts, root and page. Those are shared: a later
    // call changes the mode and page unit for earlier strategies too, and the strategy must not
    // outlive the fixture.
    std::unique_ptr<CStrategyOperatingMode> strategy(Kind k, unsigned mode, CQelFe* pageUnit) {
        auto s = Make(k);
        facts->mode = mode;
        s->SetNodeFacts(facts.get());
        s->SetModelRoot(&m_family.root());
        page.unit = pageUnit;
        s->SetPage(&page);
        return s;
    }

    qeltest::ScopedTestFamily m_family;
    CQelNe* ne = nullptr;
    std::unique_ptr<Facts> facts;
    Page page;
};

// Which buses are asked for depends on the strategy. An expected call reads connection, code and
// FE, where -1 stands for the page's own unit and 2 for the plug-in.
TEST_F(LoopbackWorld, IndoorUnitPageAsksOnlyForConnectedBuses) {
    struct Case {
        const char* name;
        Kind kind;
        std::map<std::pair<int, int>, int> buses;
        std::vector<std::string> calls;
    };
    // Connections 1, 2 and 3 give codes 16, 32 and 48. In the protected case bus 1 has connection
    // 2 and gives "bus 2 32 -1"; bus 2 has an entry but is not asked for; plug-in bus 3 with
    // connection 1 gives "bus 1 16 2". The TRESK protected case likewise ignores the entry for FE
    // 2, because bus 3 is the unit's own there.
    const Case cases[] = {
        {"single: buses 1, 2 and the plug-in's bus 3",
         S,
         {{{1, 1}, 1}, {{1, 2}, 2}, {{2, 3}, 3}},
         {"bus 1 16 -1", "bus 2 32 -1", "bus 3 48 2"}},
        {"a bus with connection 0 adds nothing", S, {{{1, 1}, 0}, {{1, 2}, 3}, {{2, 3}, 0}}, {"bus 3 48 -1"}},
        {"a query that fails adds nothing", S, {{{1, 2}, 2}}, {"bus 2 32 -1"}},
        {"a connection outside 1-3 adds nothing", S, {{{1, 1}, 4}, {{1, 2}, 1}}, {"bus 1 16 -1"}},
        {"protected: bus 1, then the plug-in's buses 3 and 4",
         P1,
         {{{1, 1}, 2}, {{1, 2}, 1}, {{2, 3}, 1}, {{2, 4}, 3}},
         {"bus 2 32 -1", "bus 1 16 2", "bus 3 48 2"}},
        {"TRESK protected: bus 1, then the unit's own bus 3",
         P1T,
         {{{1, 1}, 1}, {{1, 3}, 2}, {{2, 3}, 3}},
         {"bus 1 16 -1", "bus 2 32 -1"}},
    };
    for (const Case& c : cases) {
        facts->buses = c.buses;
        page.calls.clear();
        auto s = strategy(c.kind, 0, unit(1));
        s->SetupIUPageLoopbacks();
        EXPECT_EQ(page.calls, c.calls) << c.name;
    }
}

TEST_F(LoopbackWorld, BusConnectionCodes) {
    auto s = strategy(S, 0, unit(1));
    // Pairs of connection and expected code. For 7 the connection is passed on but the code stays
    // at the 99 the caller put in; for 0 the code is set to -1.
    const int codes[][2] = {{0, -1}, {1, 16}, {2, 32}, {3, 48}, {7, 99}};
    for (const auto& c : codes) {
        facts->buses = {{{1, 1}, c[0]}};
        int connection = -1, code = 99;
        s->QueryTarvexBFIConnection(1, 1, connection, code);
        EXPECT_EQ(connection, c[0]);
        EXPECT_EQ(code, c[1]) << c[0];
    }
    // Without a model root and facts nothing is asked.
    CStrategySingleAndProt2IU2OUORVU19 bare;
    int connection = -1, code = -1;
    bare.QueryTarvexBFIConnection(1, 1, connection, code);
    EXPECT_EQ(connection, -1);
    EXPECT_EQ(code, -1);
}

// A far FE is reported as hop times 1000 plus the FE number on the far node: with hop 2, far unit
// A (FE 1) becomes 2001 and far unit B (FE 5) becomes 2005.
TEST_F(LoopbackWorld, OutdoorUnitPageLoopsTheFarEnd) {
    qeltest::TestUnit farA(1), farB(1);
    farA.SetFeNumber(1);
    farB.SetFeNumber(5);
    FarNode node;
    node.indoorA = &farA;
    node.indoorB = &farB;
    FarEnd fem;
    fem.hop = 2;
    fem.nodes[2] = &node;
    struct Case {
        const char* name;
        Kind kind;
        unsigned mode;
        std::function<void()> arrange;
        std::vector<std::string> calls;
    };
    // Side B is looped only in mode 2. The sides are independent: with connection 0 on side A,
    // side B still gives "bus 2 32 2005", and without far unit B only side A remains.
    const Case cases[] = {
        {"single: side A", S, 0, [] {}, {"bus 1 16 2001"}},
        {"mode 2: sides A and B", S, 2, [] {}, {"bus 1 16 2001", "bus 2 32 2005"}},
        {"mode 1 on the single strategy: nothing", S, 1, [] {}, {}},
        {"protected: side A", P1, 1, [] {}, {"bus 1 16 2001"}},
        {"no far-end management", S, 2, [&] { facts->farEnd = nullptr; }, {}},
        {"no hop at the near radio", S, 2, [&] { fem.nearRadio = 0x17; }, {}},
        {"no far node of the hop", S, 0, [&] { fem.nodes.clear(); }, {}},
        {"no hop object", S, 0, [&] { node.hasHop = false; }, {}},
        {"no far indoor unit B: its loopback would land on the near unit",
         S,
         2,
         [&] { node.indoorB = nullptr; },
         {"bus 1 16 2001"}},
        {"far connection 0", S, 2, [&] { node.connectionA = 0; }, {"bus 2 32 2005"}},
    };
    for (const Case& c : cases) {
        // Everything a case's arrange may alter is restored first, as fem and node are shared by
        // the cases. A new case that changes another field, such as connectionB, needs a reset
        // here as well.
        facts->farEnd = &fem;
        fem.nearRadio = 0x16;
        fem.nodes = {{2, &node}};
        node.hasHop = true;
        node.indoorB = &farB;
        node.connectionA = 1;
        c.arrange();
        page.calls.clear();
        auto s = strategy(c.kind, c.mode, unit(3));
        s->SetupOUPageLoopbacks();
        EXPECT_EQ(page.calls, c.calls) << c.name;
    }
}

// The calls pile up in page.calls: first without far-end management, then with it but without far
// nodes, then with two hops. The first two still make the call, with -1 in all four places.
TEST_F(LoopbackWorld, TormPageGetsTheFarTormUnits) {
    auto s = strategy(S, 0, unit(1));
    s->SetupTormPageLoopbacks();
    FarEnd fem;
    facts->farEnd = &fem;
    s->SetupTormPageLoopbacks();
    // Only units of type 17 count. tormA in slot 0x12 of hop 1 gives 1005 in the first place and
    // tormB in slot 0x22 of hop 2 gives 2007 in the last; the type 5 unit in slot 0x22 of hop 1
    // leaves a -1.
    qeltest::TestUnit tormA(17), other(5), tormB(17);
    tormA.SetFeNumber(5);
    other.SetFeNumber(6);
    tormB.SetFeNumber(7);
    FarNode hop1, hop2;
    hop1.units = {{0x12, &tormA}, {0x22, &other}};
    hop2.units = {{0x22, &tormB}};
    fem.nodes = {{1, &hop1}, {2, &hop2}};
    s->SetupTormPageLoopbacks();
    EXPECT_EQ(page.calls,
              (std::vector<std::string>{"torm -1 -1 -1 -1", "torm -1 -1 -1 -1", "torm 1005 -1 -1 2007"}));
}

TEST_F(LoopbackWorld, IndoorUnitPageLabels) {
    struct Case {
        Kind kind;
        bool bus3;
        bool sb4;
        std::vector<std::string> labels;
    };
    // SB 4 is looked for on the plug-in, so without a plug-in both "Tarvex 3" and "Tarvex 4"
    // become "No hardware support" even when the sb4 flag is set. The doubled ampersand is how
    // Windows label text shows a single one.
    const Case cases[] = {
        {P1, true, true, {"Tarvex 1&&2", "Tarvex 3", "Tarvex 4", "2M Interface"}},
        {P1, true, false, {"Tarvex 1&&2", "Tarvex 3", "No hardware support", "2M Interface"}},
        {P1, false, true, {"Tarvex 1&&2", "No hardware support", "No hardware support", "2M Interface"}},
        {S, true, false, {"Tarvex 1", "Tarvex 2", "Tarvex 3", "2M Interface"}},
        {ST, false, false, {"Tarvex 1", "Tarvex 2", "No hardware support", "2M Interface"}},
    };
    for (const Case& c : cases) {
        facts->bus3.clear();
        if (c.bus3) facts->bus3[1] = 2;
        facts->sb4.clear();
        if (c.sb4) facts->sb4.insert(2);
        page.labels.clear();
        auto s = strategy(c.kind, 0, unit(1));
        s->LabelIUPage();
        std::vector<std::string> got;
        // The map is sorted by label index, so the texts come out in page order. The indices
        // themselves aren't compared.
        for (const auto& [i, text] : page.labels) got.push_back(text);
        EXPECT_EQ(got, c.labels) << kKindNames[c.kind] << c.bus3 << c.sb4;
    }
}

TEST_F(LoopbackWorld, OutdoorAndProtectedHopPageLabels) {
    // FE 7 sits in slot "27": the 2 selects indoor unit B and the 7 the second outdoor unit, hence
    // "OU2B" and "IUB:Tarvex 2". Slot "16" gives "OU1A" and "IUA:Tarvex 1" in the same way.
    auto s = strategy(S, 0, unit(7));
    s->LabelOUPage();
    EXPECT_EQ(page.labels, (std::map<int, std::string>{
                               {0, "Far-end IU"}, {1, "Radio Interface"}, {2, "OU2B"}, {3, "IUB:Tarvex 2"}}));

    page.labels.clear();
    page.secondFe = 6;
    s = strategy(S, 2, unit(3));
    s->LabelProtHopPage();
    EXPECT_EQ(page.labels, (std::map<int, std::string>{{0, "Far-end IUA"},
                                                       {1, "Radio Interface"},
                                                       {2, "OU1A"},
                                                       {3, "IUA:Tarvex 1"},
                                                       {4, "IUB:Tarvex 1"},
                                                       {5, "OU1B"},
                                                       {6, "Far-end IUB"}}));

    page.labels.clear();
    page.secondFe = 9;  // no such unit
    s = strategy(P1, 1, unit(4));
    s->LabelProtHopPage();
    EXPECT_EQ(page.labels, (std::map<int, std::string>{{0, "Far-end IU"},
                                                       {1, "Radio Interface"},
                                                       {2, "OU2A"},
                                                       {3, "IUA:Tarvex 2"},
                                                       {4, "Missing unit"},
                                                       {5, "Missing unit"}}));
    // With a single far indoor unit label 6 has no use and is destroyed, not blanked. The page
    // remembers this for the rest of the test and would refuse a later text for label 6.
    EXPECT_EQ(page.destroyedLabels, (std::set<int>{6}));

    // A placeholder unit without an FE number is a missing unit.
    qeltest::TestUnit loose(3);
    loose.SetFeNumber(0xFFFFFFFF);
    page.labels.clear();
    s = strategy(S, 0, &loose);
    s->LabelOUPage();
    EXPECT_EQ(page.labels[2], "Missing unit");
    EXPECT_EQ(page.labels[3], "Missing unit");
}

TEST_F(LoopbackWorld, InitDestroysWhatTheModeDoesNotUse) {
    struct Case {
        Kind kind;
        unsigned mode;
        bool iu;
        std::set<int> some;  // destroyed
        std::set<int> kept;
        std::size_t count;
    };
    // The counts catch controls destroyed beyond the listed ones. For the protected hop page, four
    // runs of 16 from 9101, 9121, 9201 and 9221 plus 9423 and 8183 make 66. The single strategy
    // destroys the two runs from 9301 and 9321 plus 9422 and 8183, which is 34, or 33 in mode 2,
    // where 8183 stays.
    const Case cases[] = {
        {P1, 1, true, {8638, 8637, 8182}, {8639}, 3},
        {S, 0, true, {8639, 8641, 8640, 8642, 8182}, {8638}, 5},
        {S, 2, true, {8639, 8641, 8640, 8642}, {8182}, 4},
        {P1, 1, false, {9101, 9116, 9121, 9136, 9201, 9216, 9221, 9236, 9423, 8183}, {9301}, 66},
        {S, 0, false, {9301, 9316, 9321, 9336, 9422, 8183}, {9101}, 34},
        {S, 2, false, {9301, 9336, 9422}, {8183}, 33},
    };
    for (const Case& c : cases) {
        page.destroyed.clear();
        auto s = strategy(c.kind, c.mode, unit(1));
        c.iu ? s->InitIUPage() : s->InitProtHopPage();
        for (int id : c.some)
            EXPECT_TRUE(page.destroyed.count(id)) << kKindNames[c.kind] << c.mode << " " << id;
        for (int id : c.kept)
            EXPECT_FALSE(page.destroyed.count(id)) << kKindNames[c.kind] << c.mode << " " << id;
        EXPECT_EQ(page.destroyed.size(), c.count) << kKindNames[c.kind] << c.mode;
    }
}

TEST_F(LoopbackWorld, IndoorUnitPageButtons) {
    struct Case {
        Kind kind;
        // Each row holds two ids and then two bitmaps, which is why the bitmap check below reads
        // column 2 + i.
        int pair[4][4];  // ids and bitmaps per kind; 0 for untouched
    };
    const Case cases[] = {
        {P1,
         {{8639, 8641, 8971, 8972},
          {8640, 8642, 8971, 8972},
          {8737, 8738, 8973, 8974},
          {8837, 8838, 8972, 8971}}},
        {S, {{8638, 8637, 8971, 8972}, {8737, 8738, 8973, 8974}, {8837, 8838, 8972, 8971}, {0, 0, -1, -1}}},
    };
    for (const Case& c : cases) {
        // A new page per case, because buttons keep their ids and bitmaps and a leftover would
        // hide a kind the strategy never touched.
        Page fresh;
        auto s = strategy(c.kind, 0, unit(1));
        s->SetPage(&fresh);
        for (int kind = 1; kind <= 4; ++kind) s->SetIUPageButtons(kind);
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(fresh.pairs[k][i].id, c.pair[k][i]) << kKindNames[c.kind] << k << i;
                EXPECT_EQ(fresh.pairs[k][i].bitmap, c.pair[k][2 + i]) << kKindNames[c.kind] << k << i;
            }
        }
        EXPECT_TRUE(fresh.pairs[0][0].sized);
        // The same bitmap again is not loaded a second time.
        s->SetIUPageButtons(1);
        EXPECT_EQ(fresh.pairs[0][0].loads, 1);
    }
}

TEST_F(LoopbackWorld, MapButtonsWithinTheStrategysKinds) {
    // Only a non-null address to store in the map; it is never used as a loopback here.
    auto* loopback = reinterpret_cast<CTstLoopback*>(&page);
    const std::pair<Kind, int> cases[] = {{P1, 4}, {P1T, 3}, {S, 3}, {ST, 3}};
    for (const auto& [kind, kinds] : cases) {
        Page fresh;
        auto s = strategy(kind, 0, unit(1));
        s->SetPage(&fresh);
        // Kinds 0 and 5 have no button on the page, but kind 4 does, so the strategies with three
        // kinds must refuse it themselves. A null button that got mapped would add a key and break
        // the size check.
        for (int k = 0; k <= 5; ++k) s->MapIUPageButton(k, 1, loopback);
        s->MapIUPageButton(1, 2, loopback);
        EXPECT_EQ(fresh.map.size(), static_cast<std::size_t>(kinds)) << kKindNames[kind];
        // Mapping sets the state of the mapped button to 0; its neighbour at index 0 must keep -1.
        EXPECT_EQ(fresh.pairs[0][1].state, 0) << kKindNames[kind];
        EXPECT_EQ(fresh.pairs[0][0].state, -1) << kKindNames[kind];
    }
}

TEST_F(LoopbackWorld, ProtectedHopPageButtons) {
    auto s = strategy(P1, 1, unit(3));
    s->SetProtHopPageButtons();
    // The id is the first id of the control plus the position: 9301 + 15 = 9316 for control 0 and
    // 9321 + 4 = 9325 for control 1. The protected strategy uses two controls per position, so
    // control 2 keeps id 0.
    EXPECT_EQ(page.positions[0][0].id, 9301);
    EXPECT_EQ(page.positions[15][0].id, 9316);
    EXPECT_EQ(page.positions[15][0].bitmap, 8966);
    EXPECT_EQ(page.positions[4][1].id, 9325);
    EXPECT_EQ(page.positions[4][1].bitmap, 8969);
    EXPECT_EQ(page.positions[4][2].id, 0);
    EXPECT_FALSE(page.positions[4][0].sized);

    Page single;
    s = strategy(S, 2, unit(3));
    s->SetPage(&single);
    s->SetProtHopPageButtons();
    // First ids of the four controls in the single strategy; position 2 gives 9103, 9123, 9203 and
    // 9223.
    const int first[4] = {9101, 9121, 9201, 9221};
    for (int control = 0; control < 4; ++control) {
        EXPECT_EQ(single.positions[2][control].id, first[control] + 2);
        EXPECT_EQ(single.positions[2][control].bitmap, 8953);
    }
}

TEST_F(LoopbackWorld, DataExchangeBindsTheModesControls) {
    struct Case {
        Kind kind;
        unsigned mode;
        bool iu;
        std::size_t count;
        std::vector<int> extra;  // at the end, in order; a negative id is a check state
    };
    // The counts follow from the buttons: four kinds of two make 8, three kinds of two make 6, and
    // mode 2 adds three entries for 9. On the hop page 2 x 16 is 32, and 4 x 16 plus 8183 is 65.
    const Case cases[] = {
        {P1, 1, true, 8, {}},   {S, 0, true, 6, {}},       {S, 2, true, 9, {9432, 8182, -8182}},
        {P1, 1, false, 32, {}}, {S, 2, false, 65, {8183}},
    };
    for (const Case& c : cases) {
        page.bound.clear();
        auto s = strategy(c.kind, c.mode, unit(1));
        c.iu ? s->ExchangeIUPageControls(nullptr) : s->ExchangeProtHopPageControls(nullptr);
        // Must stop the test on a mismatch: with fewer entries than c.extra, the tail below would
        // start before the beginning of the vector.
        ASSERT_EQ(page.bound.size(), c.count) << kKindNames[c.kind] << c.mode << c.iu;
        const std::vector<int> tail(page.bound.end() - static_cast<long>(c.extra.size()), page.bound.end());
        EXPECT_EQ(tail, c.extra) << kKindNames[c.kind] << c.mode << c.iu;
    }
}

TEST_F(LoopbackWorld, RoleAndTxRxOnlyInModeTwo) {
    // The master's page and the other indoor unit's page.
    auto s = strategy(S, 2, unit(1));
    s->ShowIUPageRole(true, nullptr);
    EXPECT_EQ(page.role, "Active indoor unit (Master)");
    Page other;
    other.unit = unit(5);
    // A page passed here replaces the strategy's current page, so the following call with null
    // acts on other and no longer on the fixture's page.
    s->ShowIUPageRole(true, &other);
    EXPECT_EQ(other.role, "Passive indoor unit");
    EXPECT_EQ(s->GetPage(), &other);
    s->ShowIUPageRole(false, nullptr);
    EXPECT_EQ(other.role, "");

    page.role = "-";
    s = strategy(S, 0, unit(1));
    s->ShowIUPageRole(true, nullptr);
    EXPECT_EQ(page.role, "-");
    // The protected strategy writes no role even when the node reports mode 2; "-" shows that the
    // text wasn't touched at all.
    s = strategy(P1, 2, unit(1));
    s->ShowIUPageRole(true, nullptr);
    EXPECT_EQ(page.role, "-");

    // OU1A transmits with OU1B; OU1B receives.
    facts->txBoth = true;
    // The texts follow the slots: 8185 is Tx of the page's unit (0x16), 8186 Tx of the second unit
    // (0x26) and 8187 Rx of the second unit. That leaves 8188 empty for the page's unit, which
    // doesn't receive.
    facts->tx[0] = 0x16;
    facts->tx[1] = 0x26;
    facts->rx = 0x26;
    page.secondFe = 6;
    s = strategy(S, 2, unit(3));
    s->ShowProtHopPageTxRx(true, nullptr);
    EXPECT_EQ(page.texts, (std::map<int, std::string>{{8185, "Tx"}, {8186, "Tx"}, {8187, "Rx"}, {8188, ""}}));
    // tx[1] still holds 0x26, so this checks that the second transmitter is ignored once the flag
    // is off.
    facts->txBoth = false;
    s->ShowProtHopPageTxRx(true, nullptr);
    EXPECT_EQ(page.texts[8186], "");
    s->ShowProtHopPageTxRx(false, nullptr);
    EXPECT_EQ(page.texts, (std::map<int, std::string>{{8185, ""}, {8186, ""}, {8187, ""}, {8188, ""}}));
    page.texts.clear();
    s = strategy(S, 0, unit(3));
    s->ShowProtHopPageTxRx(true, nullptr);
    EXPECT_TRUE(page.texts.empty());
}

TEST_F(LoopbackWorld, UnitsAndFinishingPerFamily) {
    // The TRESK strategies pass just the indoor unit and finish through the second method,
    // although the facts still name plug-in FE 2. The others also pass the plug-in through
    // SetUnit3.
    const std::pair<Kind, std::vector<std::string>> cases[] = {
        {P1, {"unit1 7 1", "unit3 7 2", "finish1"}},
        {P1T, {"unit2 7 1", "finish2"}},
        {S, {"unit1 7 1", "unit3 7 2", "finish1"}},
        {ST, {"unit2 7 1", "finish2"}},
    };
    for (const auto& [kind, calls] : cases) {
        page.calls.clear();
        auto s = strategy(kind, 0, unit(1));
        s->SetIUPageUnits(7);
        s->FinishIUPageLoopbacks();
        EXPECT_EQ(page.calls, calls) << kKindNames[kind];
    }
}

// First without any page or model root, where the calls only have to return, then with a page
// whose unit is null, where no label and no call may be recorded.
TEST_F(LoopbackWorld, NoPageOrNoUnitDoesNothing) {
    for (Kind kind : {P1, P1T, S, ST}) {
        auto s = Make(kind);
        s->SetNodeFacts(facts.get());
        s->SetupIUPageLoopbacks();
        s->SetupOUPageLoopbacks();
        s->SetupTormPageLoopbacks();
        s->LabelIUPage();
        s->LabelOUPage();
        s->LabelProtHopPage();
        s->InitIUPage();
        s->SetIUPageButtons(1);
        s->SetProtHopPageButtons();
        s->ExchangeIUPageControls(nullptr);
        s->ShowProtHopPageTxRx(true, nullptr);
        page.unit = nullptr;
        s->SetPage(&page);
        s->LabelIUPage();
        s->LabelProtHopPage();
        s->SetupIUPageLoopbacks();
        s->SetIUPageUnits(0);
    }
    EXPECT_TRUE(page.labels.empty());
    EXPECT_TRUE(page.calls.empty());
}

TEST(LoopbackStrategyAdoption, FamilyAndModeChooseTheStrategy) {
    qeltest::ScopedTestFamily family;
    struct ModeNe : qeltest::TestNe {
        using qeltest::TestNe::TestNe;
        // Mode 9 is written to m even though the query fails, so the return code alone tells the
        // caller that the value is not to be used.
        long QueryOperatingMode(unsigned& m) override {
            m = mode;
            return mode == 9 ? QEL_E_FAIL : 0;
        }
        unsigned mode = 0;
    };
    ModeNe ne(&family.root());
    const std::pair<unsigned, const std::type_info*> cases[] = {
        {0, &typeid(CStrategySingleAndProt2IU2OUORVU19)},
        {1, &typeid(CStrategyProtected1IU2OUORVU19)},
        {2, &typeid(CStrategySingleAndProt2IU2OUORVU19)},
        {9, &typeid(CStrategySingleAndProt2IU2OUORVU19)},  // a failed query counts as mode 0
    };
    for (const auto& [mode, type] : cases) {
        ne.mode = mode;
        // Adoption fills only a null pointer, so s has to start as null in each round. The caller
        // owns the result and deletes it.
        CStrategyOperatingMode* s = nullptr;
        EXPECT_EQ(QelAdoptStrategyOperatingMode(&ne, s), 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(typeid(*s), *type) << mode;
        EXPECT_EQ(s->GetModelRoot(), &family.root());
        // An adopted strategy stays.
        CStrategyOperatingMode* kept = s;
        QelAdoptStrategyOperatingMode(&ne, s);
        EXPECT_EQ(s, kept);
        delete s;
    }
    CQelTRESKNe tresk(&family.root());
    CStrategyOperatingMode* s = nullptr;
    QelAdoptStrategyOperatingMode(&tresk, s);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(typeid(*s), typeid(CStrategySingleTRESK));
    delete s;
}

}  // namespace

// The default node facts against the families' own models, connected to the simulated node.
namespace {

// Sets connection item 1232 on the SB whose number is the bus. A failed assertion leaves only this
// helper, so the calling test goes on with the connection unset.
void SetBusConnection(CQelFe& unit, unsigned bus, int connection) {
    CQelSb* sb = unit.FindSb(bus);
    auto* item = sb ? dynamic_cast<CCfgList*>(sb->FindCfgItem(1232)) : nullptr;
    ASSERT_NE(item, nullptr) << bus;
    item->SetFenkAttr(connection);
}

TEST(LoopbackStrategyOnTheFamilies, BusLoopbacksFromTheModel) {
    struct Case {
        const char* profile;
        const std::type_info* type;
        std::vector<std::pair<unsigned, int>> buses;  // of the indoor unit at "1"
        std::vector<std::string> calls;
    };
    // In the Pelta case bus 1 gives "bus 2 32 -1" and bus 2, with connection 0, gives nothing. In
    // the TRESK case bus 3 with connection 2 gives "bus 2 32 1": the FE is named explicitly and is
    // the indoor unit itself.
    const Case cases[] = {
        // The bus plug-in unit in slot 3 (FE 2) adds its own bus 3.
        {"pelta_single",
         &typeid(CStrategySingleAndProt2IU2OUORVU19),
         {{1, 2}, {2, 0}},
         {"bus 2 32 -1", "bus 1 16 2"}},
        {"tresk_single",
         &typeid(CStrategySingleTRESK),
         {{1, 1}, {2, 3}, {3, 2}},
         {"bus 1 16 -1", "bus 3 48 -1", "bus 2 32 1"}},
    };
    for (const Case& c : cases) {
        familytest::World w(c.profile);
        familytest::KnownVersions(w.link.node());
        CQelProgressInfo sink(prgs_info_refresh);
        ASSERT_EQ(w.Connect(sink, false), 0) << c.profile;
        CQelFe* indoor = w.ne()->FindFe("1");
        ASSERT_NE(indoor, nullptr);
        // Done after connecting, since the items are looked up in the connected model. The
        // plug-in's bus 3 isn't set here and keeps what the connected model holds.
        for (const auto& [bus, connection] : c.buses) SetBusConnection(*indoor, bus, connection);

        CStrategyOperatingMode* adopted = nullptr;
        w.ne()->AdoptStrategyOperatingMode(adopted);
        std::unique_ptr<CStrategyOperatingMode> s(adopted);
        ASSERT_NE(s, nullptr);
        // typeid evaluates a polymorphic operand to find the dynamic type; naming a plain
        // reference keeps the unique_ptr operator out of that expression.
        const CStrategyOperatingMode& strategy = *s;
        EXPECT_EQ(typeid(strategy), *c.type) << c.profile;
        Page page;
        page.unit = indoor;
        s->SetPage(&page);
        s->SetupIUPageLoopbacks();
        EXPECT_EQ(page.calls, c.calls) << c.profile;
        // No far-end management: the far-end queries end at once.
        s->SetupTormPageLoopbacks();
        EXPECT_EQ(page.calls.back(), "torm -1 -1 -1 -1");
    }
}

TEST(LoopbackStrategyOnTheFamilies, PeltaModeTwoShowsRolesAndDirectionsFromTheScan) {
    familytest::World w("pelta_protected");
    familytest::PeltaLayout(w.link.node(), true);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    familytest::SetOperation(ne, 1042, 3);  // protected with two indoor units: mode 2
    // Indoor unit B is active; OU1A and OU1B transmit, OU1B receives.
    w.link.node().setValue("k:7,200,1", "2,0,2");
    CQelProgressInfo sink(prgs_info_refresh);
    bool changed = false;
    // The scan brings the protection state into the model, so it must follow setValue and precede
    // the role queries. The temporary buffer lives until the end of the full expression, which
    // covers the call.
    ASSERT_GE(ne.ScanStatusOnlyNE(changed, &w.link.core(), sink, std::vector<std::uint8_t>(4096).data()), 0);

    CStrategyOperatingMode* adopted = nullptr;
    ne.AdoptStrategyOperatingMode(adopted);
    std::unique_ptr<CStrategyOperatingMode> s(adopted);
    ASSERT_NE(s, nullptr);
    const CStrategyOperatingMode& strategy = *s;
    EXPECT_EQ(typeid(strategy), typeid(CStrategySingleAndProt2IU2OUORVU19));
    Page a, b;
    a.unit = ne.FindFe("1");
    b.unit = ne.FindFe("2");
    // The strategy has no page yet; each Show call hands it one. A single strategy therefore
    // serves both indoor unit pages and then the hop page.
    s->ShowIUPageRole(true, &a);
    s->ShowIUPageRole(true, &b);
    EXPECT_EQ(a.role, "Passive indoor unit");
    EXPECT_EQ(b.role, "Active indoor unit (Master)");

    Page hop;
    hop.unit = ne.FindFe("16");
    hop.secondFe = static_cast<int>(ne.FindFe("26")->GetFeNumber());
    s->ShowProtHopPageTxRx(true, &hop);
    EXPECT_EQ(hop.texts, (std::map<int, std::string>{{8185, "Tx"}, {8186, "Tx"}, {8187, "Rx"}, {8188, ""}}));
    // Takes no page argument and labels hop, which the Tx/Rx call before it made the current page.
    s->LabelProtHopPage();
    EXPECT_EQ(hop.labels[3], "IUA:Tarvex 1");
    EXPECT_EQ(hop.labels[4], "IUB:Tarvex 1");
    EXPECT_EQ(hop.labels[6], "Far-end IUB");
}

// The node has indoor unit B active but refuses its protection state: neither page is called passive.
TEST(LoopbackStrategyOnTheFamilies, PeltaModeTwoRoleNotReadIsNeitherMasterNorPassive) {
    familytest::World w("pelta_protected");
    familytest::PeltaLayout(w.link.node(), true);
    w.link.node().setValue("k:7,200,1", "2,0,2");
    // The same key that holds the active unit now refuses to be read, so the value set above never
    // reaches the model and the scan below has to report a failure.
    w.link.node().injectFault("k:7,200,1", sim::Fault::RefuseFunctional);
    CQelProgressInfo connectSink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(connectSink, false), 0);
    CQelPeltaNe& ne = *w.pelta();
    familytest::SetOperation(ne, 1042, 3);
    CQelProgressInfo sink(prgs_info_refresh);
    bool changed = false;
    ASSERT_LT(ne.ScanStatusOnlyNE(changed, &w.link.core(), sink, std::vector<std::uint8_t>(4096).data()), 0);
    CStrategyOperatingMode* adopted = nullptr;
    ne.AdoptStrategyOperatingMode(adopted);
    std::unique_ptr<CStrategyOperatingMode> s(adopted);
    ASSERT_NE(s, nullptr);
    Page a, b;
    a.unit = ne.FindFe("1");
    b.unit = ne.FindFe("2");
    s->ShowIUPageRole(true, &a);
    s->ShowIUPageRole(true, &b);
    // The searches are case-sensitive: the text may contain "active indoor unit", but neither
    // "Passive" nor "Master", and it must say that the state was not read.
    for (const Page* p : {&a, &b}) {
        EXPECT_EQ(p->role.find("Passive"), std::string::npos) << p->role;
        EXPECT_EQ(p->role.find("Master"), std::string::npos) << p->role;
        EXPECT_NE(p->role.find("active indoor unit was not read"), std::string::npos) << p->role;
    }
}

}  // namespace
