// The protection change-over page of the node's sheet and the TFTP server page against the simulated
// node: which software shows the indoor-unit change-over, and the values the choices write.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

#include "node-settings/ChangeOverPages.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/UnitSheets.h"
#include "tesk/node_settings/IndoorSoftware.h"
#include "tesk/node_settings/NodeSettingsFlow.h"

namespace {

using tesktest::IndoorSoftwareWith;

// Connects the simulated node with an indoor software version picked by its features, opens the
// node or network settings sheet, and checks both the controls shown and the commands sent. SetUp
// leaves the node unconnected, so a test first picks a version, changes node values if it needs
// to, and then calls connect. The sheet is modal: a watch set up beforehand runs the test's
// actions inside it, and the sent commands and node values are compared after it has closed.
class ChangeOverFlow : public tesktest::NodeSettingsFlow {
protected:
    void SetUp() override { ConnectFlow::SetUp(); }
    void connect(const std::string& version) {
        // The version has to be in place before connectNode, which reads the node.
        indoorVersion = version;
        connectNode();
    }
    int openNode(const std::function<void(CCfgPropertySheet&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        tesk::OpenUnitSettingsSheet(0, "");
        return watch.count();
    }
};

// Feature 55 decides whether the page exists and 69 whether its indoor group shows. With 55 on and
// 69 off the page is there, the group is hidden, and nothing under 72,3 or 72,4 is asked.
TEST_F(ChangeOverFlow, VersionListsGateThePageAndItsIndoorGroup) {
    const struct {
        bool f55, f69;
    } cases[] = {{true, true}, {true, false}, {false, false}};
    int tried = 0;
    for (const auto& c : cases) {
        const std::string version = IndoorSoftwareWith({{55, c.f55}, {69, c.f69}});
        // Empty means that no known version has this combination. The count at the end demands two
        // cases that really ran, so skipping cannot make the test pass.
        if (version.empty()) continue;
        SCOPED_TRACE(version);
        ++tried;
        // A second version needs a fresh application and node, so the fixture is taken down and
        // set up again by hand.
        if (app) TearDown(), SetUp();
        connect(version);
        bool found = false;
        openNode([&](CCfgPropertySheet& s) {
            auto* page = find<CNesPageLazyTx>(s);
            found = page != nullptr;
            if (page) {
                EXPECT_EQ(s.page(s.pageCount() - 1), page);  // the last page
                // isVisibleTo asks whether the control would show if the page did, so the answer
                // does not depend on which page is active.
                for (int id : {CNesPageLazyTx::kPriority, CNesPageLazyTx::kPortState, CNesPageLazyTx::kGroup,
                               CNesPageLazyTx::kPriorityLabel, CNesPageLazyTx::kPortStateLabel})
                    EXPECT_EQ(page->control(id)->isVisibleTo(page), c.f69) << id;
                EXPECT_EQ(page->Binder(CNesPageLazyTx::kPriority) != nullptr, c.f69);
            }
            s.pressButton(fw::IdOk);
        });
        EXPECT_EQ(found, c.f55);
        EXPECT_EQ(sent("k:6,200,72,1,0").empty(), !c.f55);
        EXPECT_EQ(sent("k:6,200,72,3,").empty(), !(c.f55 && c.f69));
        EXPECT_EQ(sent("k:6,200,72,4,").empty(), !(c.f55 && c.f69));
    }
    EXPECT_GE(tried, 2);
}

TEST_F(ChangeOverFlow, OffWritesZero) {
    const std::string version = IndoorSoftwareWith({{55, true}});
    if (version.empty()) GTEST_SKIP() << "no software with the change-over page";
    connect(version);
    openNode([](CCfgPropertySheet& s) {
        auto* page = find<CNesPageLazyTx>(s);
        // An ASSERT in here leaves only the lambda; the checks after openNode still run.
        ASSERT_NE(page, nullptr);
        auto* quality = page->control<QComboBox>(CNesPageLazyTx::kQualityClass);
        ASSERT_EQ(quality->count(), 6);
        EXPECT_EQ(quality->itemText(5).toStdString(), "Off");
        quality->setCurrentIndex(5);
        s.pressButton(fw::IdOk);
    });
    // The choice has index 5 but the value sent is 0. Comparing whole vectors also proves that it
    // was sent once.
    EXPECT_EQ(sent("k:6,200,72,1,1,"), std::vector<std::string>{"k:6,200,72,1,1,0"});
    EXPECT_EQ(link.node().value("k:6,200,72,1,0"), "0");
}

TEST_F(ChangeOverFlow, TickedTftpServerIsOn) {
    const std::string version = IndoorSoftwareWith({{53, true}});
    if (version.empty()) GTEST_SKIP() << "no software with the TFTP page";
    // Off before connecting, so the box starts clear and a single click means on.
    link.node().setValue("k:6,2,200,4,2,0", "0");
    connect(version);
    tesktest::ModalWatch<CCfgPropertySheet> watch([](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            auto* page = find<CNesTftpServer>(s);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->buttonState(CNesTftpServer::kEnable), 0);
            page->control<QCheckBox>(CNesTftpServer::kEnable)->click();
            s.pressButton(fw::IdOk);
        });
    });
    tesk::OpenNetworkSettingsSheet();
    // Without this count, a sheet that did not open would skip the checks in the lambda unnoticed.
    EXPECT_EQ(watch.count(), 1);
    EXPECT_EQ(sent("k:6,2,200,4,2,1,"), std::vector<std::string>{"k:6,2,200,4,2,1,1"});
    EXPECT_EQ(link.node().value("k:6,2,200,4,2,0"), "1");
}

}  // namespace
