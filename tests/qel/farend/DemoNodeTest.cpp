// The built-in demo node as the model sees it: a Pelta node laid out as the family has it, with
// two hops and a managed far node behind the first.
#include <gtest/gtest.h>

#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFem.h"
#include "qel/families/FamilyWorld.h"

namespace {

// "fe=name ..." of a unit list.
std::string Names(const std::vector<FE_DATA>& units) {
    std::string out;
    for (const FE_DATA& u : units) out += (out.empty() ? "" : " ") + std::to_string(u.fe) + "=" + u.name;
    return out;
}

std::string NearUnits(CQel& root) {
    int count = 0;
    root.QueryFEConfiguration(nullptr, &count);
    std::vector<FE_DATA> units(static_cast<std::size_t>(count));
    root.QueryFEConfiguration(units.data(), &count);
    units.resize(static_cast<std::size_t>(count));
    return Names(units);
}

std::string FarUnits(CQelFarNode& node) {
    int count = 0;
    node.QueryFEConfiguration(0, nullptr, &count);
    std::vector<FE_DATA> units(static_cast<std::size_t>(count));
    node.QueryFEConfiguration(0, units.data(), &count);
    return Names(units);
}

TEST(DemoNode, ConnectsWithoutQuestionsAndFindsTheFarNodeBehindHop1) {
    familytest::World w("demo");
    familytest::AnsweringSink sink(1);
    ASSERT_EQ(w.Connect(sink), 0);
    EXPECT_TRUE(sink.codes.empty());
    ASSERT_NE(w.pelta(), nullptr);
    std::string report;
    EXPECT_EQ(w.pelta()->CompatiblityCheckOfUnitVersions(report), 0) << report;
    EXPECT_EQ(NearUnits(*w.root), "0=Network Element 1=IUA:ORVU 19 2=SLOT3A:TV 3=OU1A:ZentriVantor 4=OU2A:PolviVantor");

    ASSERT_TRUE(w.ne()->IsFarEndActive());
    auto& fem = dynamic_cast<CQelFem&>(w.ne()->GetFEM());
    CQelFarNode* far = fem.GetFarNode(1);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(FarUnits(*far), "1=IUA:ORVU 19 3=OU1A:ZentriVantor");
    // The hop pairs the near radio of slot 16 with the far one.
    EXPECT_EQ(fem.GetHopIDFromNearRadio(0x16), 1);
    ASSERT_NE(far->GetHop(), nullptr);
    CQelPtrDoublet<CQelFarFe> farRadios;
    far->GetHop()->GetFarRadio(farRadios);
    ASSERT_NE(farRadios.a, nullptr);
    EXPECT_EQ(farRadios.a->GetFeNumber(), 3u);
    // Far units are named as the far node names them, not by their type.
    std::string name;
    ASSERT_GE(farRadios.a->GetFeName(name), 0);
    EXPECT_EQ(name, "Radio South-North");
    std::string type;
    farRadios.a->GetFeTypeName(type);
    EXPECT_EQ(type, "ZentriVantor");
    // Hop 2 has its radio but nothing behind it: down, and no far node.
    EXPECT_EQ(fem.GetFarNode(2), nullptr);
    EXPECT_EQ(fem.GetHopIDFromNearRadio(0x17), -1);
    std::vector<near_hop_info> expected = {{1, true}, {2, false}, {3, false}, {4, false}};
    ASSERT_EQ(fem.GetHopStatusList().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fem.GetHopStatusList()[i].hop, expected[i].hop);
        EXPECT_EQ(fem.GetHopStatusList()[i].up, expected[i].up) << "hop " << expected[i].hop;
    }
}

}  // namespace
