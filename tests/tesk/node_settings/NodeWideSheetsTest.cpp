// The factory-defaults and configuration-backup sheets: one page per qualifying unit in the model's
// depth-first order (a unit before its children, units below plug-ins included), and the message
// when no unit qualifies.
#include <gtest/gtest.h>

#include <QDialog>
#include <string>
#include <vector>

#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SelectObjDlg.h"
#include "nodesim/src/SimNode.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

class NodeWideSheets : public tesktest::NodeSettingsFlow {
public:
    NodeWideSheets() : NodeSettingsFlow("pelta_units") {}

protected:
    // The fixture connects in SetUp; these tests change the node first.
    void SetUp() override { ConnectFlow::SetUp(); }
    void connect(const std::string& version = "") {
        indoorVersion = version;
        connectNode();
    }
    // The tab titles of the sheet the command opens (empty when none opens).
    std::vector<std::string> tabs(int command) {
        std::vector<std::string> titles;
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            for (int i = 0; i < s.pageCount(); ++i) titles.push_back(s.page(i)->title());
            s.pressButton(fw::IdCancel);
        });
        tesktest::ModalWatch<QDialog> other([&](QDialog& d) {
            if (dynamic_cast<CCfgPropertySheet*>(&d) || dynamic_cast<CPrgsDlg*>(&d)) return;
            // The backup pages' first read of the node is not what this looks at.
            d.reject();
        });
        app->GetMainFrame()->runCommand(command);
        return titles;
    }
};

TEST_F(NodeWideSheets, FactoryDefaultsQualifyByTypeAndSoftware) {
    // Indoor units pass their check; of the radios only the one below the bus plug-in does.
    auto units = link.node().units();
    for (auto& u : units)
        if (u.position == "131") u.version = "ZVR300102 C0";
    link.node().setUnits(units);
    connect();
    EXPECT_EQ(tabs(32235), (std::vector<std::string>{"IUA: ORVU 19, IU-A", "OU3A: ZentriVantor, Pelta Units",
                                                      "IUB: ORVU 19, IU-B"}));
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(NodeWideSheets, NoQualifyingUnitShowsTheMessageAndNoSheet) {
    connect("OVU190001 A0");
    ui.answerMessage(fw::IdOk);
    EXPECT_TRUE(tabs(32235).empty());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "None of the units have the factory default settings.");
}

TEST_F(NodeWideSheets, BackupPagesFollowTheModelDepthFirst) {
    connect();
    // Plug-ins (4x2M, TORM, TV, 16x2M, AUX, DAV) never get a page; the radios below the TV do.
    EXPECT_EQ(tabs(32236), (std::vector<std::string>{"IUA: ORVU 19, IU-A", "OU3A: ZentriVantor, Pelta Units",
                                                      "OU4A: PolviVantor, Pelta Units", "OU1A: ZentriVantor, Pelta Units",
                                                      "OU2A: PolviVantor, Pelta Units", "IUB: ORVU 19, IU-B",
                                                      "OU1B: Cordane, Pelta Units"}));
}

}  // namespace
