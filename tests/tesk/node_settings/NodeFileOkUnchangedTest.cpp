// A node file's settings sheet closed with OK and no edit: no item is marked for the send and no value
// changes, also where the file lacks values (the partner of a protected TORM pair, a table).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "NodeModel/QelNe.h"
#include "cross-connections/CcoInstall.h"
#include "node-settings/SelectObjDlg.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/NotReadConnect.h"
#include "ui/PropertySheet.h"

namespace nodefile_ok {
namespace nr = tesktest::notread;

struct Row {
    const char* name;
    const char* profile;
    int unit;
    bool readFirst;          // Save As reads the whole node first
    int lacking = -1;        // a unit whose values the file lacks (never read when it was saved)
    bool connected = false;  // the sheet opened on the node itself: OK sends nothing and changes nothing
    bool network = false;    // the Network Settings sheet (with its OSPF areas), not the unit's
    const char* lackingItem = nullptr;  // the class of an item the file lacks
    const char* holds = nullptr;        // a value the file holds, so the sheet shows it
    std::vector<std::string> refused = {};  // reads the node refuses after the connect
};

// An item as the test prints it: its value or none, and its mark.
std::string Text(const nr::Held& h) {
    return (h.known ? h.value : std::string("<unknown>")) + (h.marked ? " <marked>" : "");
}

// OSPF areas of the node's own, one with a range, none of them the program's first choices.
void GiveOspfAreas(sim::SimNode& node) {
    node.setValue("sim:ospf", "A;1;0.0.0.3;1\nA;2;0.0.0.5;2\nR;2;1;10.5.0.0;255.255.0.0;1\n");
}

// The unit's values and those of its sub-blocks as a file that never got them holds them.
void Lack(CQelFe& unit) {
    auto lack = [](CQelVg::CfgList& items) {
        for (CCfgObject* item : items) item->SetValueUnknown(true);
    };
    lack(unit.GetCfgListPtr());
    for (CQelSb* sb : unit.GetSbList()) lack(sb->GetCfgListPtr());
}

class NodeFileOk : public nr::ConnectTable, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override {
        tesk::nodeSettingsSeams() = {};
        ConnectTable::TearDown();
    }
    void Install() override {
        tesk::installFrameTools();
        tesk::installNodeSettings();
        tesk::installCrossConnections();
    }
    void OpenSheet(const Row& row) {
        if (row.network)
            app->GetMainFrame()->Execute(32219);
        else
            OpenUnitSheet(row.unit, 0);
    }
    // Save As from the node, disconnect, and open the file.
    void SaveAndReopen(const Row& row) {
        const std::string& file = NodeFile("okfile", row.name);
        std::filesystem::remove(file);
        ui.answerFile(file);
        app->GetMainFrame()->Execute(32154);
        ASSERT_TRUE(std::filesystem::exists(file));
        connection().Disconnect();
        ui.answerFile(file);
        ASSERT_TRUE(app->GetMainFrame()->Execute(32218));
        ASSERT_EQ(app->GetConnectionState(), 1);
    }
};

TEST_P(NodeFileOk, OkWithoutAnEditMarksNothingAndChangesNoValue) {
    const Row& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        TurnNodeContrary(row.profile, row.network ? GiveOspfAreas : std::function<void(sim::SimNode&)>(), 1));
    ASSERT_TRUE(StartOn(row.profile));
    ASSERT_TRUE(ConnectPastReport());
    for (const std::string& read : row.refused) sim->node().injectFault(read, sim::Fault::RefuseFunctional);
    ui.onMessage([&](const fw::MessageRequest& r) {
        if (r.text.find("read information from the network element") != std::string::npos)
            return int(row.readFirst ? fw::IdYes : fw::IdNo);
        const unsigned buttons = r.flags & fw::kButtonMask;
        return int(buttons == fw::kYesNo || buttons == fw::kYesNoCancel ? fw::IdYes : fw::IdOk);
    });
    // The reads the node refused reach the user in a result list (Save As, or the page's own read).
    tesktest::ModalWatch<CPrgsResultDlg> refusals([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    if (row.connected) {
        // The pages read what they show at their first opening; the second opening's OK is the one
        // checked.
        tesktest::ModalWatch<fw::PropertySheet> first([](fw::PropertySheet& s) {
            for (int i = 0; i < s.pageCount(); ++i) s.setActivePage(i);
            s.pressButton(fw::IdCancel);
        });
        OpenSheet(row);
        ASSERT_EQ(first.count(), 1);
    } else {
        ASSERT_NO_FATAL_FAILURE(SaveAndReopen(row));
    }
    ASSERT_EQ(refusals.count() > 0, !row.refused.empty());
    CQelNe* ne = app->GetNodePtr();
    ASSERT_NE(ne, nullptr);
    if (row.lacking >= 0) {
        CQelFe* lacking = ne->FindFe(static_cast<unsigned>(row.lacking));
        ASSERT_NE(lacking, nullptr);
        Lack(*lacking);
    }
    if (row.lackingItem) {
        int found = 0;
        auto lack = [&](CQelVg::CfgList& items) {
            for (CCfgObject* item : items) {
                if (std::string(item->GetClassName()) == row.lackingItem) {
                    item->SetValueUnknown(true);
                    ++found;
                }
            }
        };
        auto walk = [&](auto& self, CQelFe& unit) -> void {
            lack(unit.GetCfgListPtr());
            for (CQelSb* sb : unit.GetSbList()) lack(sb->GetCfgListPtr());
            for (CQelFe* child : unit.GetChildren()) self(self, *child);
        };
        walk(walk, *ne);
        ASSERT_EQ(found, 1);
    }
    const nr::ModelItems before = nr::Items(*ne);
    if (row.holds) {
        bool held = false;
        for (const auto& [key, v] : before) held = held || (v.known && v.value.find(row.holds) != std::string::npos);
        ASSERT_TRUE(held) << "the file lacks " << row.holds;
    }
    const nr::NodeState onNode = nr::Snapshot(sim->node());
    sim->node().clearReceived();
    int opened = 0;
    tesktest::ModalWatch<fw::PropertySheet> watch([&](fw::PropertySheet& s) {
        ++opened;
        for (int i = 0; i < s.pageCount(); ++i) s.setActivePage(i);
        s.pressButton(fw::IdOk);
        if (s.isRunning()) {
            ADD_FAILURE() << "OK did not end the sheet";
            s.pressButton(fw::IdCancel);
        }
    });
    OpenSheet(row);
    ASSERT_EQ(opened, 1);
    const nr::ModelItems after = nr::Items(*ne);
    std::ostringstream changed;
    for (const auto& [key, v] : after) {
        const auto b = before.find(key);
        if (b == before.end() || Text(b->second) != Text(v))
            changed << "\n  " << key << ": " << (b == before.end() ? "<none>" : Text(b->second)) << " -> "
                    << Text(v);
    }
    EXPECT_TRUE(changed.str().empty()) << "OK without an edit changed:" << changed.str();
    std::ostringstream sent;
    for (const auto& k : nr::Changed(onNode, nr::Snapshot(sim->node()))) sent << "\n  " << k;
    EXPECT_TRUE(sent.str().empty()) << "OK without an edit changed on the node:" << sent.str();
}

// The node's protection settings (equipment, method, primary OU, current and future, and the BFI
// connection); the future ones are read with ",0", the current ones with ",99".
const std::vector<std::string> kProtection = {"k:6,5,72,200,"};
const std::vector<std::string> kFutures = {"k:6,5,72,200,2,0", "k:6,5,72,200,3,0", "k:6,5,72,200,4,0"};

const Row kRows[] = {
    {"TormPairUnit", "pelta_protected_torm", 7, false},
    {"TormPairUnitRead", "pelta_protected_torm", 7, true},
    {"TormPartnerLacking", "pelta_protected_torm", 7, true, 8},
    {"TormVlan", "pelta_units", 3, true},
    {"TreskNode", "tresk_single", 0, true},
    {"TreskNodeUnread", "tresk_single", 0, false},
    {"TormVlanConnected", "pelta_units", 3, true, -1, true},
    {"TreskNodeConnected", "tresk_single", 0, true, -1, true},
    {"NetworkOspf", "demo", 0, true, -1, false, true, nullptr, "{Area 0.0.0.5 2} {Range 0.0.0.5 10.5.0.0"},
    {"NetworkOspfUnread", "demo", 0, false, -1, false, true},
    {"NetworkOspfLacking", "demo", 0, true, -1, false, true, "CCfgOSPFArea"},
    // The protection settings never read when the file was saved, all of them or the future ones alone,
    // or a file without the node's values.
    {"ProtectedUnreadProtection", "pelta_protected", 0, true, -1, false, false, nullptr, nullptr, kProtection},
    {"ProtectedUnreadFuture", "pelta_protected", 0, true, -1, false, false, nullptr, nullptr, kFutures},
    {"ProtectedLacking", "pelta_protected", 0, false, 0},
    {"SingleUnreadProtection", "pelta_single", 0, true, -1, false, false, nullptr, nullptr, kProtection},
    {"SingleUnreadFuture", "pelta_single", 0, true, -1, false, false, nullptr, nullptr, kFutures},
    {"SingleLacking", "pelta_single", 0, false, 0},
    {"TreskUnreadProtection", "tresk_single", 0, true, -1, false, false, nullptr, nullptr, kProtection},
    {"TreskUnreadFuture", "tresk_single", 0, true, -1, false, false, nullptr, nullptr, kFutures},
    {"TreskLacking", "tresk_single", 0, false, 0},
    {"DemoUnreadProtection", "demo", 0, true, -1, false, false, nullptr, nullptr, kProtection},
    {"DemoUnreadFuture", "demo", 0, true, -1, false, false, nullptr, nullptr, kFutures},
    {"DemoLacking", "demo", 0, false, 0},
    {"ProtectedUnreadFutureConnected", "pelta_protected", 0, true, -1, true, false, nullptr, nullptr, kFutures},
    // Radio units of both families, single and in a protected pair.
    {"ZentriRadio", "demo", 3, true},
    {"ZentriRadioUnread", "demo", 3, false},
    {"ZentriRadioLacking", "demo", 3, true, 3},
    {"PolviRadio", "demo", 4, true},
    {"PolviRadioLacking", "demo", 4, true, 4},
    {"PairRadio", "pelta_protected", 3, true},
    {"PairRadioPartnerLacking", "pelta_protected", 3, true, 6},
    {"PairRadioUnread", "pelta_protected", 6, false},
    {"ZentriRadioConnected", "demo", 3, true, -1, true},
    {"PolviRadioConnected", "demo", 4, true, -1, true},
    {"PairRadioConnected", "pelta_protected", 3, true, -1, true},
    {"SingleUnreadProtectionConnected", "pelta_single", 0, true, -1, true, false, nullptr, nullptr, kProtection},
};
INSTANTIATE_TEST_SUITE_P(Sheets, NodeFileOk, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

}  // namespace nodefile_ok
