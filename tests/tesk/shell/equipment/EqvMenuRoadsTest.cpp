// The equipment window's context menus on the program's own windows, against a node that gives less
// than the picture shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>
#include <string>
#include <utility>
#include <vector>

#include "NodeModel/Qel.h"
#include "ProgramParts.h"
#include "shell/equipment/EquipmentDialog.h"
#include "shell/equipment/EquipmentPictures.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/frame/ApwFrameWnd.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "ui/Interaction.h"
#include "ui/PropertySheet.h"

namespace {

class EqvMenuRoads : public tesktest::ConnectFlow {
protected:
    explicit EqvMenuRoads(const char* profile = "far_hops") : ConnectFlow(profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        setEqvEnvironment(nullptr);
        tesk::installProgramParts();
        ASSERT_TRUE(start());
    }
    CEqvView* view() { return dynamic_cast<CEqvView*>(app->GetMainFrame()->GetViewSlot(1)); }
    // One status read as the poller makes it, and the picture drawn from it.
    void readStatus() {
        CSingleLock* lock = nullptr;
        app->GetModel()->LockNE(lock);
        view()->RefreshStatus();
        app->GetModel()->UnLockNE(lock);
        view()->Dialog()->RefreshFromModel();
    }
    CHopCtrl* hopOfSlot(const std::string& slot) {
        for (int row = 0; row < 4; ++row)
            if (CHopCtrl* hop = view()->Dialog()->Hop(row); hop && hop->GetSlotName() == slot) return hop;
        return nullptr;
    }
    // Right click on the far part of the hop and choose command (0: none); the menu's enable states.
    std::vector<std::pair<int, bool>> farMenu(CHopCtrl& hop, int command) {
        ui.answerPopup(command);
        hop.ContextMenuAt(hop.ControlRect(1602).center(), QPoint(1, 1));
        return ui.lastPopup();
    }
};

// A far end the connect could not read while its hop was up has no far node: the far menu's
// Identifications and Settings say why and that Refresh reads it, and open nothing; once the far end
// is read they open its sheets.
TEST_F(EqvMenuRoads, AFarEndNotReadSaysWhyItsSheetsDoNotOpen) {
    const struct Case {
        const char* name;
        const char* command;
        sim::Fault fault;
        bool downAtConnect;
        const char* why;
    } cases[] = {
        {"TypeRefused", "*", sim::Fault::RefuseFunctional, false, "functional error"},
        {"UnitsRefused", "k:6,2,1,1", sim::Fault::RefuseIllegal, false, "illegal command"},
        {"Silent", "*", sim::Fault::Silence, false, "no answer"},
        {"UpAfterTheConnect", "*", sim::Fault::Silence, true, "the hop was down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (app->GetConnectionState() == 2) {
            ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
            connection().Disconnect();
        }
        link.farNode(1).clearFaults();
        link.farNode(1).injectFault(c.command, c.fault);
        link.node().setValue("hop.1.down", c.downAtConnect ? "1" : "0");
        std::vector<std::string> shown;
        ASSERT_TRUE(connectNoting(shown));
        view()->SuspendAutoRefresh();
        link.node().setValue("hop.1.down", "0");
        readStatus();
        CHopCtrl* hop = hopOfSlot("OU1A");
        ASSERT_NE(hop, nullptr);
        const auto offered = farMenu(*hop, 0);
        EXPECT_EQ(offered, (std::vector<std::pair<int, bool>>{{32203, true}, {32204, true}, {32091, true}}));
        for (int command : {32203, 32204}) {
            SCOPED_TRACE(command);
            std::vector<std::string> told;
            ui.onMessage([&](const fw::MessageRequest& r) {
                told.push_back(r.text);
                return int(fw::IdOk);
            });
            tesktest::ModalWatch<fw::PropertySheet> sheets([](fw::PropertySheet& s) { s.pressButton(fw::IdCancel); });
            link.node().clearReceived();
            farMenu(*hop, command);
            EXPECT_EQ(sheets.count(), 0);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].rfind("Hop 1: ", 0), 0u) << told[0];
            EXPECT_NE(told[0].find(c.why), std::string::npos) << told[0];
            EXPECT_NE(told[0].find("Refresh in the equipment window reads it again"), std::string::npos) << told[0];
        }
        // Read again, the far end's sheets open.
        link.farNode(1).clearFaults();
        ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
        ASSERT_TRUE(view()->RefreshFarEndModel(true));
        readStatus();
        hop = hopOfSlot("OU1A");
        ASSERT_NE(hop, nullptr);
        for (int command : {32203, 32204}) {
            SCOPED_TRACE(command);
            tesktest::ModalWatch<fw::PropertySheet> sheets([](fw::PropertySheet& s) { s.pressButton(fw::IdCancel); });
            farMenu(*hop, command);
            EXPECT_EQ(sheets.count(), 1);
        }
    }
}

class EqvMenuProtected : public EqvMenuRoads {
protected:
    EqvMenuProtected() : EqvMenuRoads("pelta_protected_hop") {}
};

// The far part of a protected hop offers the far end's sheets while a hop to it is up, and not while
// both are down, whatever part of the picture was clicked before.
TEST_F(EqvMenuProtected, TheFarPartOffersTheFarSheetsOnlyWhileAHopIsUp) {
    std::vector<std::string> shown;
    ASSERT_TRUE(connectNoting(shown));
    view()->SuspendAutoRefresh();
    const struct Case {
        const char* name;
        const char* down;
        bool offered;
    } cases[] = {{"HopsUp", "0", true}, {"HopsDown", "1", false}, {"UpAgain", "0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setValue("hop.1.down", c.down);
        readStatus();
        CHopProtCtrl* prot = view()->Dialog()->ProtectedHop();
        ASSERT_NE(prot, nullptr);
        ASSERT_EQ(prot->Own().hopUp, c.offered);
        for (int nearPart : {1601, 1603}) {
            SCOPED_TRACE(nearPart);
            ui.answerPopup(0);
            prot->ContextMenuAt(prot->ControlRect(nearPart).center(), QPoint(1, 1));
            ASSERT_EQ(prot->LastMenu(), 6091);
            ui.answerPopup(0);
            prot->ContextMenuAt(prot->ControlRect(1602).center(), QPoint(1, 1));
            EXPECT_EQ(prot->LastMenu(), 6092);
            EXPECT_EQ(view()->SelectedUnit(), 1025);
            EXPECT_EQ(ui.lastPopup(),
                      (std::vector<std::pair<int, bool>>{{32203, c.offered}, {32204, c.offered}, {32091, true}}));
        }
    }
}

}  // namespace
