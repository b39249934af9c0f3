// The program's own equipment-window environment after a far-end rebuild: the fault core is made anew,
// so a far end that came up after the connect is known and its status read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/FmtShellCore.h"
#include "alarms-performance/PmShellCore.h"
#include "alarms-performance/core/FmtCore.h"
#include "farend/QelFem.h"
#include "nodesim/src/handlers/alarm_store.h"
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
    CEqvView* equipmentView() { return dynamic_cast<CEqvView*>(app->GetMainFrame()->GetViewSlot(1)); }
    // Opens the current-alarms window and gives its side bar's far-end list once its opening read is over.
    QListWidget* openCurrentAlarms() {
        CapwFrameWnd& frame = *app->GetMainFrame();
        frame.OpenKind(2, 2801);
        CapwDocument* doc = frame.GetDocumentSlot(2);
        if (!doc) return nullptr;
        if (auto* v = dynamic_cast<CFmtAlarmViewBase*>(doc->GetFirstView())) {
            QApplication::processEvents();
            v->Reader().Join();
            QApplication::processEvents();
        }
        return farEndList();
    }
    // The far-end list of the open current-alarms window.
    QListWidget* farEndList() {
        CapwDocument* doc = app->GetMainFrame()->GetDocumentSlot(2);
        auto* f = doc ? dynamic_cast<CFMTCurrentAlarmsChildWnd*>(doc->GetFrame()) : nullptr;
        return f && f->Bar() ? qobject_cast<QListWidget*>(f->Bar()->Control(2802)) : nullptr;
    }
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
    CEqvView* view = equipmentView();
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

// A far end the connect could not read while its hop was up (its type or its units refused, or no answer)
// has no far node, so its alarms cannot be read: the current-alarms window lists it as not read, with
// why, and never offers it to be checked. The equipment window's Refresh asks it again; once it answers, the windows
// offer it and read its alarms.
TEST_F(FarEndCores, AFarEndNotReadAtTheConnectIsListedAsNotReadUntilARefreshReadsIt) {
    const struct Case {
        const char* name;
        const char* command;
        sim::Fault fault;
        const char* why;  // null: the hop is down, and its far end no failure
    } cases[] = {
        {"TypeRefused", "*", sim::Fault::RefuseFunctional, "functional error"},
        {"UnitsRefused", "k:6,2,1,1", sim::Fault::RefuseIllegal, "illegal command"},
        {"Silent", "*", sim::Fault::Silence, "no answer"},
        {"HopDown", "*", sim::Fault::Silence, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (app->GetConnectionState() == 2) {
            ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
            connection().Disconnect();
            ui.onMessage({});
            ASSERT_EQ(app->GetConnectionState(), 0);
        }
        link.farNode(1).clearFaults();
        link.farNode(1).injectFault(c.command, c.fault);
        link.node().setValue("hop.1.down", c.why ? "0" : "1");
        auto far = link.farNode(1).alarmStore();
        far->clearAll();
        far->setFaultText(900, "Far receiver loss");
        far->raise(1, 1, 0x01, 900);
        std::vector<std::string> shown;
        ASSERT_TRUE(connectNoting(shown));
        ui.onMessage({});
        CEqvView* view = equipmentView();
        ASSERT_NE(view, nullptr);
        view->SuspendAutoRefresh();
        QListWidget* list = openCurrentAlarms();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), c.why ? 1 : 0);
        if (c.why) {
            QListWidgetItem* item = list->item(0);
            const std::string text = item->text().toStdString();
            EXPECT_EQ(text.rfind("Tarvex 1", 0), 0u) << text;
            // The reason is in the item's text too, where a keyboard user sees it.
            EXPECT_NE(text.find(std::string(" - not read:\n") + c.why), std::string::npos) << text;
            EXPECT_FALSE(item->flags() & Qt::ItemIsUserCheckable);
            EXPECT_FALSE(item->flags() & Qt::ItemIsEnabled);
            const std::string tip = item->toolTip().toStdString();
            EXPECT_NE(tip.find(c.why), std::string::npos) << tip;
            EXPECT_NE(tip.find("Refresh"), std::string::npos) << tip;
        }
        // The equipment window's Refresh: the far end answers again and is built; the windows close first.
        link.farNode(1).clearFaults();
        link.node().setValue("hop.1.down", "0");
        std::vector<std::string> asked;
        answerYesNoting(asked);
        long result = 0;
        view->RefreshEquipment(false, result);
        ui.onMessage({});
        ASSERT_EQ(app->GetMainFrame()->GetDocumentSlot(2), nullptr);
        list = openCurrentAlarms();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text().toStdString(), "Tarvex 1");
        EXPECT_TRUE(list->item(0)->flags() & Qt::ItemIsUserCheckable);
        EXPECT_TRUE(list->item(0)->toolTip().isEmpty());
        list->item(0)->setCheckState(Qt::Checked);
        auto* v = dynamic_cast<CFMTCurrentAlarmsView*>(app->GetMainFrame()->GetDocumentSlot(2)->GetFirstView());
        ASSERT_NE(v, nullptr);
        v->OnRefresh();
        v->Reader().Join();
        QApplication::processEvents();
        bool farRead = false;
        for (const CFMTAlarmObjUI& row : v->Rows()) farRead = farRead || (row.hop == 1 && row.faultCode == 900);
        EXPECT_TRUE(farRead);
        app->GetMainFrame()->GetDocumentSlot(2)->OnCloseDocument();
        QApplication::processEvents();
    }
}

// A Refresh that took the node's new units and then lost the read of their settings leaves the model
// without far ends: the fault core follows it and offers no far end the model does not hold (it would
// read the old far node's alarms and name them by number).
TEST_F(FarEndCores, ARefreshThatTookNewUnitsAndThenFailedLeavesTheFaultCoreWithTheModel) {
    std::vector<std::string> shown;
    ASSERT_TRUE(connectNoting(shown));
    ui.onMessage({});
    ASSERT_NE(core(), nullptr);
    ASSERT_TRUE(core()->IsFarEndPresent(0));
    CEqvView* view = equipmentView();
    ASSERT_NE(view, nullptr);
    view->SuspendAutoRefresh();
    const std::vector<sim::Unit> all = link.node().units();
    ASSERT_GT(all.size(), 1u);
    const std::vector<sim::Unit> fewer(all.begin(), all.end() - 1);
    // A first Refresh to fewer units tells how often a rebuild asks the node's name (read with the
    // new units' settings); the one back to all units gets no answer to the last of them.
    std::vector<std::string> asked;
    answerYesNoting(asked);
    link.node().setUnits(fewer);
    link.node().clearReceived();
    long result = 0;
    ASSERT_TRUE(view->RefreshEquipment(false, result));
    const std::vector<std::string> rebuild = link.node().received();
    const auto times = std::count(rebuild.begin(), rebuild.end(), std::string("k:4,2,0"));
    ASSERT_GT(times, 0) << ::testing::PrintToString(rebuild);
    ASSERT_TRUE(core()->IsFarEndPresent(0));
    link.node().setUnits(all);
    link.node().injectFault("k:4,2,0", sim::Fault::Silence, -1, 0, static_cast<int>(times) - 1);
    EXPECT_FALSE(view->RefreshEquipment(false, result));
    link.node().clearFaults();
    ui.onMessage({});
    ASSERT_TRUE(app->GetNodePtr()->LastRebuildTookUnits());
    auto* fem = dynamic_cast<CQelFem*>(&app->GetNodePtr()->GetFEM());
    ASSERT_NE(fem, nullptr);
    ASSERT_NE(core(), nullptr);
    for (int i = 0; i < CFMTCore::kFarEnds; ++i)
        EXPECT_EQ(core()->IsFarEndPresent(i), fem->GetFarNode(i + 1) != nullptr) << "far end " << i;
}

}  // namespace
