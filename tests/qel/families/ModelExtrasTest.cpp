// The makers installed for the node families: a connected Pelta node gets its table items and
// both auxiliary contexts, and a node-file send replaces the unit's VLANs.
#include <gtest/gtest.h>

#include "CfgItems/tables/FaultTraps.h"
#include "CfgItems/tables/NTPTable.h"
#include "CfgItems/tables/RoutingTable.h"
#include "CfgItems/tables/VLANTable.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "families/ModelExtras.h"
#include "families/FamilyExtras.h"
#include "qel/families/FamilyWorld.h"

namespace {

class ModelExtras : public ::testing::Test {
protected:
    void SetUp() override { QelInstallModelExtras(); }
    void TearDown() override {
        QelSetFamilyExtras({});
        CfgVLANTable::SetSavingFromFileToNodeQuery(nullptr);
    }
};

TEST_F(ModelExtras, PeltaNodeGetsTablesAndContexts) {
    familytest::World w("pelta_single");
    familytest::KnownVersions(w.link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    ASSERT_EQ(w.Connect(sink, false), 0);
    CQelNe& ne = *w.ne();
    EXPECT_NE(dynamic_cast<CCfgFaultTraps*>(ne.FindCfgItem(1527)), nullptr);
    EXPECT_NE(dynamic_cast<CCfgNTPTable*>(ne.FindCfgItem(1541)), nullptr);
    EXPECT_NE(dynamic_cast<CCfgRoutingTable*>(ne.FindCfgItem(1521)), nullptr);
    EXPECT_NE(dynamic_cast<CQelAuxCCContext*>(ne.GetAuxCrossConnectionContext()), nullptr);
    EXPECT_NE(dynamic_cast<CQelAuxFaultContext*>(ne.GetAuxFaultContext()), nullptr);
}

TEST_F(ModelExtras, VlanWriteFollowsTheRootsFileSend) {
    familytest::World w("pelta_single");
    w.link.node().setValue("sim:vlan:0", "30;300;1;1;1;1\n");
    CfgVLANTable table(20640, nullptr);
    ipFenkVLANEntry row;
    row.vlanId = 10;
    table.add(row);
    char buffer[4096];
    w.root->SetSavingFromFileToNode(true);
    ASSERT_EQ(CQel::GetInstance(), w.root.get());
    EXPECT_EQ(table.WriteIntoNode(&w.link.core(), buffer, sizeof buffer, 0), 0);
    w.root->SetSavingFromFileToNode(false);
    // The unit's own VLAN went first: the file's row is the only one left.
    EXPECT_EQ(w.link.node().value("sim:vlan:0").value_or(""), "0;10;0;0;0;0\n");
    // Outside a file send the write leaves the unit's other VLANs alone.
    w.link.node().setValue("sim:vlan:0", "30;300;1;1;1;1\n");
    CfgVLANTable other(20640, nullptr);
    row.vlanId = 11;
    other.add(row);
    EXPECT_EQ(other.WriteIntoNode(&w.link.core(), buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(w.link.node().value("sim:vlan:0").value_or(""), "30;300;1;1;1;1\n0;11;0;0;0;0\n");
}

}  // namespace
