// The program's own equipment-window environment after a far-end rebuild: the fault core is made anew,
// so a far end that came up after the connect is known and its status read.
#include <gtest/gtest.h>

#include <thread>

#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/FmtShellCore.h"
#include "alarms-performance/PmShellCore.h"
#include "alarms-performance/core/FmtCore.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/NodeOps.h"
#include "tesk/ConnectFixture.h"

namespace {

class FarEndCores : public tesktest::ConnectFlow {
protected:
    FarEndCores() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        setEqvEnvironment(nullptr);  // the program's own
        tesk::installFrameTools();
        tesk::installEquipmentWindow();
        tesk::installAlarmWindows();
        tesk::installPmCore();
        ASSERT_TRUE(start());
    }
    CFMTCore* core() { return tesk::FaultCoreOf(app->GetFaultCore()); }
};

TEST_F(FarEndCores, AFarEndThatCameAfterTheConnectIsPolledAfterTheRefresh) {
    // The far end refuses every read while the program connects: the model has no far node, and the
    // connect says which far read the node refused.
    link.farNode(1).injectFault("*", sim::Fault::RefuseFunctional);
    std::vector<std::string> shown;
    ASSERT_TRUE(connectNoting(shown));
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Vantor Manager encountered a problem reading configuration data from the network element.",
                         "Equipment/unit type | functional error"}));
    ui.onMessage({});
    ASSERT_NE(core(), nullptr);
    ASSERT_FALSE(core()->IsFarEndPresent(0));
    auto* view = dynamic_cast<CEqvView*>(app->GetMainFrame()->GetViewSlot(1));
    ASSERT_NE(view, nullptr);
    view->SuspendAutoRefresh();

    link.farNode(1).clearFaults();
    link.farNode(1).clearReceived();
    const std::size_t onUiThread = log.onThread(std::this_thread::get_id());
    EXPECT_TRUE(view->RefreshFarEndModel(true));
    CFMTCore* fresh = core();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->IsFarEndPresent(0));
    // The new core read the far end's status, and not on the window's thread.
    EXPECT_FALSE(link.farNode(1).received().empty());
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), onUiThread) << log.all();
    // The performance core is made anew too.
    EXPECT_NE(app->GetPMCore(), nullptr);
}

}  // namespace
