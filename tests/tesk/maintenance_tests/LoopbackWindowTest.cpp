#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <thread>

#include "CfgItems/CfgList.h"
#include "NodeModel/LoopbackStrategies.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "maintenance-tests/LoopbackView.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/TestWindowFrame.h"
#include "maintenance-tests/core/TstScanner.h"
#include "maintenance-tests/core/TstModel.h"
#include "NodeModel/ProgressInfo.h"
#include "shell/equipment/EquipmentView.h"
#include "ovra/OvraResults.h"
#include "shell/app/RegistryInfo.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "report/RpvCore.h"
#include "families/Families.h"
#include "shell/frame/AlarmMeasurementTestsWndDlgBar.h"
#include "shell/frame/ApwDocument.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/Shots.h"
#include "tesk/CancelWhenOffered.h"
#include "tesk/ConnectFixture.h"
#include "support/sim/LinkHolder.h"
#include "tesk/ModalWatch.h"
#include "tesk/radio-hop/ProtectedHopNode.h"

namespace {

class LoopbackWindow : public tesktest::ConnectFlow {
protected:
    explicit LoopbackWindow(const char* profile = "pelta_single") : ConnectFlow(profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
    }
    bool connect(bool sideB = false) {
        familytest::PeltaLayout(link.node(), sideB);
        familytest::KnownVersions(link.node());
        // No loop a test sets ends on its own: on a loaded machine the fake clock, moved on by the
        // scanner's and poller's waits, can pass the node's 60 s control timeout within one test.
        link.node().setValue("k:6,1,2,1,0", "100000", 0);
        return start() && connection().Connect() && app->GetNodePtr();
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    CTstLoopbackView* open() {
        frame().OpenKind(15, 8315);
        return dynamic_cast<CTstLoopbackView*>(frame().GetViewSlot(15));
    }
    void closeWindow() {
        CapwDocument* doc = frame().GetDocumentSlot(15);
        ASSERT_NE(doc, nullptr);
        if (doc->SaveModified()) doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CAlarmMeasurementTestsWndDlgBar* sideBar() {
        CapwDocument* doc = frame().GetDocumentSlot(15);
        auto* f = doc ? dynamic_cast<CBaseFrame*>(doc->GetFrame()) : nullptr;
        return f ? dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(f->GetDlgBar()) : nullptr;
    }
    CCfgList* item(unsigned fe, unsigned guid, int sb) {
        return dynamic_cast<CCfgList*>(
            app->GetNodePtr()->SeekCfgObject(fe, guid, mtst::Param(sb), CFG_NO_PARAM));
    }
    // Opens the window with its scans off and the first tributary loop of the indoor unit off on the
    // node, as read; key: the loop's command prefix ("k:5,2,<sb>,").
    void openWithALoopOff(CTstLoopbackView*& view, CTstLoopButton*& tributary, std::string& key) {
        ASSERT_TRUE(connect());
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        view = open();
        ASSERT_NE(view, nullptr);
        view->SetScanInterval(-1);
        tributary = view->Pages()[0]->ButtonAt(1, 0);
        ASSERT_NE(tributary, nullptr);
        key = "k:5,2," + std::to_string(tributary->m_pLoop->GetCfgObject()->m_nSb) + ",";
        link.node().setValue(key + "0", "1", 1);
        view->OnRefresh();
        ASSERT_FALSE(tributary->isChecked());
    }
    // The node reports the same BFI connection for every Tarvex bus, as a node may.
    void oneConnectionForEveryBus() {
        mtst::ModelLock hold(app->GetModel());
        int set = 0;
        for (unsigned fe = 0; fe < 32; ++fe)
            for (int bus = 1; bus <= 4; ++bus)
                if (CCfgList* bfi = item(fe, 1232, bus)) set += bfi->SetFenkAttr(1) ? 1 : 0;
        ASSERT_GE(set, 3);
    }
    // The equipment window's status monitoring off: no status scan runs but the test's own.
    void stopStatusPolling() {
        for (int slot = 0; slot < 20; ++slot)
            if (auto* eqv = dynamic_cast<CEqvView*>(frame().GetViewSlot(slot)); eqv && eqv->Poller()) {
                eqv->Poller()->SetEnabled(false);
                ASSERT_TRUE(eqv->Poller()->WaitIdle([] { QCoreApplication::processEvents(); }, 60000));
            }
    }
    // The equipment's status scan of the node as its poller runs it; refused: the node refuses every
    // command of it.
    long scanStatus(bool refused = false) {
        link.node().clearFaults();
        if (refused) link.node().injectFault("*", sim::Fault::RefuseFunctional);
        long r = 0;
        {
            mtst::ModelLock hold(app->GetModel());
            std::vector<BYTE> buffer(4096, 0);
            CQelProgressInfo progress;
            bool changed = false;
            r = app->GetNodePtr()->ScanStatus(changed, app->GetCommCore(), progress, buffer.data());
        }
        link.node().clearFaults();
        return r;
    }
    // Loop commands that went out on the calling (UI) thread.
    std::size_t loopCommandsOnThisThread() {
        return log.onThreadContaining(std::this_thread::get_id(), "k:5,2,");
    }
};

class ProtectedLoopbackWindow : public LoopbackWindow {
protected:
    ProtectedLoopbackWindow() : LoopbackWindow("pelta_protected") {}
};

TEST_F(LoopbackWindow, TheMaintenanceCommandOpensAPagePerUnit) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(frame().Query(32122).enabled());
    frame().Execute(32122);
    auto* view = dynamic_cast<CTstLoopbackView*>(frame().GetViewSlot(15));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Pages().size(), 3u);
    EXPECT_TRUE(view->Pages()[0]->IsIUPage());
    EXPECT_EQ(view->Pages()[0]->Title(), "IUA:ORVU 19");
    EXPECT_TRUE(view->Pages()[1]->IsOUPage());
    // The indoor unit's Tarvex loops and tributaries are bound; its container is the active one.
    EXPECT_GE(view->Pages()[0]->Buttons().size(), 16u + 4u);
    EXPECT_EQ(view->Core().GetActiveContainer(), view->Pages()[0]->GetContainer());
}

TEST_F(LoopbackWindow, AUnitWithoutRadioLoopLeavesTheRadioButtonsDisabled) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    auto* radio = dynamic_cast<CTstLoopbackOUPage*>(view->Pages()[1]);
    ASSERT_NE(radio, nullptr);
    ASSERT_EQ(radio->RadioButtons().size(), 2u);
    EXPECT_TRUE(radio->RadioButtons()[0]->isEnabled());
    // The TV plug-in unit has no radio loop.
    CTstLoopbackShared shared;
    const CTstLoopbackEnv env{app->GetModel(), app->GetCommCore(), &view->Engine(), &view->Core(), &shared};
    CTstLoopbackOUPage page(app->GetNodePtr()->FindFe(2u), env);
    ASSERT_TRUE(page.CreateContainer(60));
    ASSERT_EQ(page.RadioButtons().size(), 2u);
    for (CTstLoopButton* b : page.RadioButtons()) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->m_pLoop, nullptr);
    }
}

TEST_F(LoopbackWindow, ClosingTakesBackAnActiveLoopThatWasNotSent) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    CTstLoopbackPropPage* iu = view->Pages()[0];
    CTstLoopButton* tributary = iu->ButtonAt(1, 2);
    ASSERT_NE(tributary, nullptr);
    CCfgObject* loopItem = tributary->m_pLoop->GetItem();
    tributary->click();
    EXPECT_TRUE(tributary->isChecked());
    EXPECT_TRUE(loopItem->IsModified());
    EXPECT_TRUE(view->HasPendingChanges());
    ui.answerMessage(fw::IdNo);
    closeWindow();
    EXPECT_EQ(frame().GetViewSlot(15), nullptr);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Do you want to send the modified loopback data into the the node.");
    auto* list = dynamic_cast<CCfgList*>(loopItem);
    EXPECT_EQ(list->GetFenkAttr(), 1);
    EXPECT_FALSE(loopItem->IsModified());
    for (const std::string& c : link.node().received()) EXPECT_NE(c, "k:5,2,18,2");
}

// No to sending the loops, then No to leaving the program: the window stays as it was, its unsent loop
// still chosen and still offered at the next close.
TEST_F(LoopbackWindow, ExitRefusedAfterTheLoopQuestionKeepsTheUnsentLoop) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    CTstLoopButton* tributary = view->Pages()[0]->ButtonAt(1, 2);
    ASSERT_NE(tributary, nullptr);
    CCfgObject* loopItem = tributary->m_pLoop->GetItem();
    tributary->click();
    ASSERT_TRUE(loopItem->IsModified());
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdNo; });
    frame().close();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Do you want to send the modified loopback data into the the node.");
    EXPECT_NE(ui.messages()[1].text.find("exit Vantor Manager?"), std::string::npos);
    ASSERT_EQ(frame().GetViewSlot(15), view);
    EXPECT_TRUE(tributary->isChecked());
    EXPECT_TRUE(loopItem->IsModified());
    EXPECT_TRUE(view->HasPendingChanges());
    // Closed after all: the loop is asked about again, and the node never got it.
    closeWindow();
    ASSERT_EQ(ui.messages().size(), 3u);
    EXPECT_EQ(ui.messages()[2].text, ui.messages()[0].text);
    EXPECT_EQ(frame().GetViewSlot(15), nullptr);
    EXPECT_FALSE(loopItem->IsModified());
    for (const std::string& c : link.node().received()) EXPECT_EQ(c.rfind("k:5,2,18,2", 0), std::string::npos) << c;
}

TEST_F(LoopbackWindow, NoOnCloseLeavesTheModelAsItWasBeforeTheChanges) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetActivePage(1);
    auto* radio = dynamic_cast<CTstLoopbackOUPage*>(view->Pages()[1]);
    CTstLoopButton* equipment = radio->RadioButtons()[1];
    auto* loopItem = dynamic_cast<CCfgList*>(equipment->m_pLoop->GetItem());
    // The window's scanner writes the item from its thread under the model lock.
    const auto attr = [&] {
        CQelQueryLock lock(app->GetModel());
        return loopItem->GetFenkAttr();
    };
    const int before = attr();
    equipment->click();
    EXPECT_EQ(attr(), 3);
    ui.answerMessage(fw::IdNo);
    closeWindow();
    EXPECT_EQ(loopItem->GetFenkAttr(), before);
    EXPECT_FALSE(loopItem->IsModified());
}

TEST_F(LoopbackWindow, YesOnCloseSendsTheLoopsOffTheUIThread) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    CTstLoopButton* tributary = view->Pages()[0]->ButtonAt(1, 0);
    ASSERT_NE(tributary, nullptr);
    const int sb = tributary->m_pLoop->GetCfgObject()->m_nSb;
    tributary->click();
    ui.answerMessage(fw::IdYes);
    ui.answerMessage(fw::IdNo);  // the loop just set stays set
    closeWindow();
    EXPECT_EQ(frame().GetViewSlot(15), nullptr);
    EXPECT_EQ(link.node().value("k:5,2," + std::to_string(sb) + ",0", 1).value_or(""), "2");
    EXPECT_EQ(loopCommandsOnThisThread(), 0u);
}

TEST_F(LoopbackWindow, SendAndRefreshRunOnTheWorkerAndEndThePause) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    CTstLoopbackListsContainer* active = view->Core().FindContainer(view->Pages()[0]->GetContainer());
    ASSERT_NE(active, nullptr);
    // Nothing to send: the runner skips the send, and the scanner must not stay paused.
    view->OnSend();
    EXPECT_FALSE(active->IsPaused());
    CTstLoopButton* tributary = view->Pages()[0]->ButtonAt(2, 5);
    ASSERT_NE(tributary, nullptr);
    tributary->click();
    view->OnSend();
    EXPECT_FALSE(active->IsPaused());
    EXPECT_FALSE(view->HasPendingChanges());
    const int sb = tributary->m_pLoop->GetCfgObject()->m_nSb;
    EXPECT_EQ(link.node().value("k:5,2," + std::to_string(sb) + ",0", 1).value_or(""), "2");
    link.node().setValue("k:5,2," + std::to_string(sb) + ",0", "1", 1);  // the loop ran out
    view->OnRefresh();
    EXPECT_FALSE(active->IsPaused());
    EXPECT_FALSE(tributary->isChecked());
    ASSERT_FALSE(view->m_refreshThreads.empty());
    for (const std::thread::id& t : view->m_refreshThreads) EXPECT_NE(t, std::this_thread::get_id());
    EXPECT_EQ(loopCommandsOnThisThread(), 0u);
}

TEST_F(LoopbackWindow, ARefreshSkipsTheUnreachableUnitsLoopsOnTheActivePage) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);  // only the refresh reads
    view->SetActivePage(1);
    auto* radio = dynamic_cast<CTstLoopbackOUPage*>(view->Pages()[1]);
    ASSERT_NE(radio, nullptr);
    const int unit = static_cast<int>(radio->Unit()->GetFeNumber());
    auto* radioItem = dynamic_cast<CCfgList*>(radio->RadioButtons()[0]->m_pLoop->GetItem());
    ASSERT_NE(radioItem, nullptr);
    ASSERT_EQ(radioItem->GetFenkAttr(), 1);
    link.node().setValue("k:5,2,1,0", "3", unit);  // what a read would bring
    link.node().injectFault("k:4,1", sim::Fault::RefuseIllegal);  // the unit does not answer
    std::vector<std::string> told;
    {
        tesktest::ModalWatch<CPrgsResultDlg> results(noteResultList(told));
        view->OnRefresh();
    }
    // Its loops are listed as not read, with the refusal.
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "Radio IF. loop | not read: the unit did not answer the check before it (illegal command)"),
              told.end())
        << ::testing::PrintToString(told);
    EXPECT_EQ(radioItem->GetFenkAttr(), 1);
    for (CTstLoopButton* b : radio->RadioButtons()) EXPECT_FALSE(b->isEnabled());
    // The other pages' loops were read.
    CTstLoopButton* tributary = view->Pages()[0]->ButtonAt(1, 0);
    EXPECT_TRUE(tributary->m_pLoop->GetItem()->GetStatusBits() & CFG_STATUS_READ);
    // Reachable again: read and enabled.
    link.node().clearFaults();
    view->OnRefresh();
    EXPECT_EQ(radioItem->GetFenkAttr(), 3);
    for (CTstLoopButton* b : radio->RadioButtons()) EXPECT_TRUE(b->isEnabled());
}

TEST_F(ProtectedLoopbackWindow, IndoorUnitPagesMirrorLinkedLoopsOnlyWhileTheBoxIsTicked) {
    ASSERT_TRUE(connect(true));
    familytest::SetOperation(*app->GetNodePtr(), 1042, 3);  // two indoor units, two outdoor units
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    std::vector<CTstLoopbackPropPage*> indoor;
    for (CTstLoopbackPropPage* p : view->Pages())
        if (p->IsIUPage()) indoor.push_back(p);
    ASSERT_EQ(indoor.size(), 2u);
    ASSERT_NE(view->Shared().linkBox, nullptr);
    view->SetActivePage(0);
    CTstLoopButton* a = indoor[0]->ButtonAt(1, 3);
    CTstLoopButton* b = indoor[1]->ButtonAt(1, 3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(view->Shared().links.at(a), b);
    a->click();
    EXPECT_TRUE(a->isChecked());
    EXPECT_FALSE(b->m_pLoop->IsActive());
    a->click();  // off again
    view->Shared().linkBox->setChecked(true);
    a->click();
    EXPECT_TRUE(a->m_pLoop->IsActive());
    EXPECT_TRUE(b->m_pLoop->IsActive());
    EXPECT_TRUE(b->isChecked());
    a->click();
    EXPECT_FALSE(b->m_pLoop->IsActive());
    ui.answerMessage(fw::IdNo);
    closeWindow();
}

TEST_F(LoopbackWindow, PagesShareTheStrategyWithoutDeletingItForTheOthers) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    CTstLoopbackShared shared;
    CStrategyOperatingMode* made = nullptr;
    QelAdoptStrategyOperatingMode(app->GetNodePtr(), made);
    shared.strategy.reset(made);
    std::weak_ptr<CStrategyOperatingMode> strategy = shared.strategy;
    const CTstLoopbackEnv env{app->GetModel(), app->GetCommCore(), &view->Engine(), &view->Core(), &shared};
    CQelFe* indoor = app->GetNodePtr()->FindFe(1u);
    {
        CTstLoopbackIUPage first(indoor, env);
        ASSERT_TRUE(first.CreateContainer(60));
    }
    // The first page is gone; the next one still builds its groups through the strategy.
    EXPECT_FALSE(strategy.expired());
    CTstLoopbackIUPage second(indoor, env);
    ASSERT_TRUE(second.CreateContainer(60));
    EXPECT_GE(second.Buttons().size(), 16u);
    shared.strategy.reset();
    EXPECT_TRUE(strategy.expired());
}

}  // namespace

namespace {

TEST_F(LoopbackWindow, TheMonitoringRateAndFarEndTimeoutReachTheWindow) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetActiveScanInterval(), 60);
    app->GetRegistryInfo()->m_nLoopsRefresh = 25;
    frame().SyncLoopbacksRate();
    for (CTstLoopbackPropPage* p : view->Pages())
        EXPECT_EQ(view->Core().FindContainer(p->GetContainer())->GetScanInterval(), 25);
    // The indoor-unit page has no far-end timeout; the side bar's edit is off there.
    auto* f = dynamic_cast<CBaseFrame*>(frame().GetDocumentSlot(15)->GetFrame());
    auto* bar = dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(f->GetDlgBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(view->GetFarEndTimeoutItem(), nullptr);
    EXPECT_FALSE(bar->Control(8508)->isEnabled());
    // A control timeout set in another window shows in this one's side bar.
    frame().SyncLoopbacksTimeout(120);
    EXPECT_EQ(bar->GetTimeout(), 120);
    // The radio page has one (its hop has a far node in this profile or not: it follows the page).
    view->SetActivePage(1);
    EXPECT_EQ(bar->Control(8508)->isEnabled(), view->GetFarEndTimeoutItem() != nullptr);
    closeWindow();
}

}  // namespace

namespace {

class TormLoopbackWindow : public LoopbackWindow {
protected:
    TormLoopbackWindow() : LoopbackWindow("pelta_protected") {}
    // Both indoor units with a TORM plug-in unit each.
    bool connectWithTorms() {
        familytest::PeltaLayoutWithTorms(link.node());
        familytest::KnownVersions(link.node());
        return start() && connection().Connect() && app->GetNodePtr();
    }
    // The view's TORM page, made the active one; null without it.
    static CTstLoopTormPage* showTorm(CTstLoopbackView& view) {
        const auto at = std::find_if(view.Pages().begin(), view.Pages().end(),
                                     [](CTstLoopbackPropPage* p) { return p->IsTormPage(); });
        if (at == view.Pages().end()) return nullptr;
        view.SetActivePage(static_cast<int>(at - view.Pages().begin()));
        return dynamic_cast<CTstLoopTormPage*>(*at);
    }
};

TEST_F(TormLoopbackWindow, TwoTormsGiveOnePageWhosePortButtonsShareOneState) {
    ASSERT_TRUE(connectWithTorms());
    // The active indoor unit read, as the equipment window's status round reads it.
    ASSERT_NO_FATAL_FAILURE(stopStatusPolling());
    ASSERT_GE(scanStatus(), 0);
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    CTstLoopbackPropPage* torm = nullptr;
    int torms = 0;
    for (CTstLoopbackPropPage* p : view->Pages())
        if (p->IsTormPage()) {
            torm = p;
            ++torms;
        }
    ASSERT_EQ(torms, 1);
    ASSERT_EQ(torm->Unit()->GetFeNumber(), 8u);  // the first met
    const std::vector<CTstLoopButton*> b = torm->Buttons();
    ASSERT_GE(b.size(), 6u);
    // eth2: interface, equipment; eth1: interface, equipment, chain to interface, chain to equipment.
    EXPECT_EQ(b[2]->m_nRequested, 2);
    EXPECT_EQ(b[5]->m_nRequested, 203);
    auto* eth1 = dynamic_cast<CCfgList*>(b[2]->m_pLoop->GetItem());
    ASSERT_NE(eth1, nullptr);
    view->SetActivePage(static_cast<int>(std::find(view->Pages().begin(), view->Pages().end(), torm) - view->Pages().begin()));
    struct Press {
        int button;
        int attribute;
    };
    // A chain loop is replaced by a requested state; asking for the state that is on turns it off.
    for (const Press& p : {Press{2, 2}, Press{5, 203}, Press{4, 202}, Press{4, 1}}) {
        b[static_cast<std::size_t>(p.button)]->click();
        EXPECT_EQ(eth1->GetFenkAttr(), p.attribute) << p.button;
        for (std::size_t i = 2; i < 6; ++i)
            EXPECT_EQ(b[i]->isChecked(), CTstLoopback::ActiveAttribute(b[i]->m_pLoop->GetIndex()) == p.attribute)
                << p.button << "/" << i;
    }
    ui.answerMessage(fw::IdNo);
    closeWindow();
}

TEST_F(TormLoopbackWindow, ThePortIconsShowTheHopsAndTheSecondFarUnitStaysHidden) {
    ASSERT_TRUE(connectWithTorms());
    ASSERT_NO_FATAL_FAILURE(stopStatusPolling());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    CTstLoopTormPage* torm = showTorm(*view);
    ASSERT_NE(torm, nullptr);
    CTstTormDiagram* d = torm->Diagram();
    for (int id : {8191, 8192, 8193, 8195, 8196, 8197}) {
        EXPECT_TRUE(d->Button(id)->isVisible()) << id;
        EXPECT_TRUE(d->Button(id)->isEnabled()) << id;
    }
    for (int id : {8211, 8212, 8213}) EXPECT_FALSE(d->Button(id)->isVisible()) << id;
    // No far node reports a TORM: the far groups say so, stay unbound and get no line.
    EXPECT_EQ(d->GroupLabel(1)->text(), "No hardware support");
    EXPECT_FALSE(d->Button(8194)->isEnabled());
    EXPECT_TRUE(d->LinePath(1).empty());
    // No status scan has read the hops: the icons say neither up nor down.
    for (int port = 1; port <= 2; ++port) {
        EXPECT_TRUE(d->PortIcon(port)->isVisible()) << port;
        EXPECT_EQ(d->PortIcon(port)->property("icon").toInt(), kHopNotReadIcon) << port;
        EXPECT_EQ(d->PortIcon(port)->toolTip().toStdString(), "Hop not read") << port;
    }
    ASSERT_GE(scanStatus(), 0);
    view->OnPageChanged();
    for (int port = 1; port <= 2; ++port) {
        EXPECT_TRUE(d->PortIcon(port)->isVisible()) << port;
        const int icon = d->PortIcon(port)->property("icon").toInt();
        EXPECT_TRUE(icon == 1554 || icon == 1557) << icon;
        EXPECT_FALSE(d->PortIcon(port)->pixmap().isNull());
    }
    app->GetRegistryInfo()->m_bShowHopAndStatus = false;
    view->OnRefresh();
    for (int port = 1; port <= 2; ++port) EXPECT_FALSE(d->PortIcon(port)->isVisible()) << port;
    closeWindow();
}

// A scan whose bus hop status the node refused leaves no hop state: the port icons that said "Hop up"
// say not read, not the state the scan before read.
TEST_F(TormLoopbackWindow, APortIconSaysNotReadOnceTheNodeRefusedItsHopStatus) {
    ASSERT_TRUE(connectWithTorms());
    ASSERT_NO_FATAL_FAILURE(stopStatusPolling());
    for (const char* position : {"1", "2"})
        if (CQelFe* iu = app->GetNodePtr()->FindFe(position))
            for (const char* bus : {"k:7,200,1,1", "k:7,200,1,2"})
                link.node().setValue(bus, "1,1,1,0,4,0", static_cast<int>(iu->GetFeNumber()));
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    CTstLoopTormPage* torm = showTorm(*view);
    ASSERT_NE(torm, nullptr);
    CTstTormDiagram* d = torm->Diagram();
    ASSERT_GE(scanStatus(), 0);
    view->OnPageChanged();
    ASSERT_EQ(d->PortIcon(1)->toolTip().toStdString(), "Hop up");
    link.node().injectFault("k:7,200,1,", sim::Fault::RefuseFunctional);
    {
        mtst::ModelLock hold(app->GetModel());
        std::vector<BYTE> buffer(4096, 0);
        CQelProgressInfo progress;
        bool changed = false;
        app->GetNodePtr()->ScanStatus(changed, app->GetCommCore(), progress, buffer.data());
    }
    link.node().clearFaults();
    view->OnPageChanged();
    for (int port = 1; port <= 2; ++port) {
        EXPECT_EQ(d->PortIcon(port)->property("icon").toInt(), kHopNotReadIcon) << port;
        EXPECT_EQ(d->PortIcon(port)->toolTip().toStdString(), "Hop not read") << port;
    }
    closeWindow();
}

// With the node's protection state refused, the window cannot know which indoor unit is active: it
// shows both TORM pages, each saying so, and the indoor pages say their role was not read.
TEST_F(TormLoopbackWindow, WhileTheActiveIndoorUnitIsNotReadBothTormPagesShowAndSaySo) {
    ASSERT_TRUE(connectWithTorms());
    ASSERT_NO_FATAL_FAILURE(stopStatusPolling());
    familytest::SetOperation(*app->GetNodePtr(), 1042, 3);  // two indoor units, a TORM in each
    link.node().injectFault("k:7,200,1", sim::Fault::RefuseFunctional);
    {
        mtst::ModelLock hold(app->GetModel());
        std::vector<BYTE> buffer(4096, 0);
        CQelProgressInfo progress;
        bool changed = false;
        ASSERT_LT(app->GetNodePtr()->ScanStatus(changed, app->GetCommCore(), progress, buffer.data()), 0);
    }
    // Still refused while the window opens and reads.
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    link.node().clearFaults();
    std::vector<CTstLoopTormPage*> torms;
    std::size_t rolesNotRead = 0;
    for (CTstLoopbackPropPage* p : view->Pages()) {
        if (auto* t = dynamic_cast<CTstLoopTormPage*>(p)) torms.push_back(t);
        if (!p->IsIUPage()) continue;
        for (QLabel* l : p->findChildren<QLabel*>())
            if (l->text().startsWith("Role not read")) ++rolesNotRead;
    }
    ASSERT_EQ(torms.size(), 2u);
    EXPECT_NE(torms[0]->Unit()->GetFeNumber(), torms[1]->Unit()->GetFeNumber());
    for (CTstLoopTormPage* t : torms) {
        EXPECT_NE(t->Note().find("active indoor unit was not read"), std::string::npos) << t->Note();
        bool shown = false;
        for (QLabel* l : t->findChildren<QLabel*>())
            shown = shown || l->text().toStdString() == t->Note();
        EXPECT_TRUE(shown) << t->Note();
    }
    // The far-end loops are on one page only; the other says where they are, and the text fits.
    QLabel* far = torms[1]->Diagram()->GroupLabel(1);
    EXPECT_EQ(far->toolTip().toStdString(), "The far-end TORM loops are on the other TORM page.");
    EXPECT_LE(far->fontMetrics().horizontalAdvance(far->text()), far->width()) << far->text().toStdString();
    EXPECT_GE(rolesNotRead, 1u);
    tesktest::shoot(*view, "loopbacks-role-not-read.png");
    view->SetActivePage(static_cast<int>(std::find(view->Pages().begin(), view->Pages().end(), torms[1]) -
                                         view->Pages().begin()));
    tesktest::shoot(*view, "loopbacks-second-torm-not-read.png");
    closeWindow();
}

}  // namespace

namespace {

TEST_F(LoopbackWindow, TheRadioPageShowsItsHopStatusOnlyWhenTheSettingAsks) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(scanStatus(), 0);
    view->SetActivePage(1);
    auto* radio = dynamic_cast<CTstLoopbackOUPage*>(view->Pages()[1]);
    ASSERT_NE(radio, nullptr);
    ASSERT_NE(radio->HopStatus(), nullptr);
    EXPECT_FALSE(radio->HopStatus()->isHidden());
    const QString text = radio->HopStatus()->text();
    EXPECT_TRUE(text == "Hop up" || text == "Hop down") << text.toStdString();
    app->GetRegistryInfo()->m_bShowHopAndStatus = false;
    view->OnRefresh();
    EXPECT_TRUE(radio->HopStatus()->isHidden());
}

// The equipment's status monitoring off: no status scan has read the hop, and the radio page says
// so rather than "Hop down". A status scan shows the node's state, and one that fails not read again.
TEST_F(LoopbackWindow, TheRadioPageShowsAHopNoStatusScanReadAsNotRead) {
    familytest::PeltaLayout(link.node(), false);
    familytest::KnownVersions(link.node());
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_bShowHopAndStatus = false;
    ASSERT_TRUE(connection().Connect());
    ASSERT_NO_FATAL_FAILURE(stopStatusPolling());
    // The page shows the hop; the equipment still scans nothing.
    app->GetRegistryInfo()->m_bShowHopAndStatus = true;
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);
    view->SetActivePage(1);
    auto* radio = dynamic_cast<CTstLoopbackOUPage*>(view->Pages()[1]);
    ASSERT_NE(radio, nullptr);
    ASSERT_NE(radio->HopStatus(), nullptr);
    EXPECT_FALSE(radio->HopStatus()->isHidden());
    EXPECT_EQ(radio->HopStatus()->text().toStdString(), "Hop not read");
    const auto scan = [&](bool refused) {
        const long r = scanStatus(refused);
        view->OnPageChanged();
        return r;
    };
    EXPECT_GE(scan(false), 0);
    EXPECT_EQ(radio->HopStatus()->text().toStdString(), "Hop up");
    EXPECT_LT(scan(true), 0);
    EXPECT_EQ(radio->HopStatus()->text().toStdString(), "Hop not read");
    EXPECT_GE(scan(false), 0);
    EXPECT_EQ(radio->HopStatus()->text().toStdString(), "Hop up");
    closeWindow();
}

}  // namespace

namespace {

class DemoLoopbackWindow : public LoopbackWindow {
protected:
    DemoLoopbackWindow() : LoopbackWindow("demo") {}
    bool connectDemo() { return start() && connection().Connect() && app->GetNodePtr(); }
    // The window on the first radio page, whose far node holds a timeout of 450 s; no question
    // before a read or a send, and no scans. Null when anything of it fails.
    CTstLoopbackView* openOnTheRadioPage() {
        link.farNode(1).setValue("k:6,1,2,1,0", "450", 0);
        if (!connectDemo()) return nullptr;
        app->GetRegistryInfo()->m_bVerifyOnRead = false;
        app->GetRegistryInfo()->m_bVerifyOnSend = false;
        CTstLoopbackView* view = open();
        if (!view) return nullptr;
        view->SetScanInterval(-1);
        view->SetActivePage(1);
        return view->GetFarEndTimeoutItem() ? view : nullptr;
    }
};

TEST_F(DemoLoopbackWindow, FarTributariesAreLeftAloneWhileTheHopIsDown) {
    ASSERT_TRUE(connectDemo());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);  // only the refresh reads
    view->SetActivePage(1);
    auto* radio = dynamic_cast<CTstLoopbackOUPage*>(view->Pages()[1]);
    ASSERT_NE(radio, nullptr);
    ASSERT_EQ(radio->TributaryButtons().size(), 16u);
    ASSERT_NE(view->GetFarEndTimeoutItem(), nullptr);  // the hop has a far node
    CTstLoopback* loop = radio->TributaryButtons()[0]->m_pLoop;
    ASSERT_TRUE(loop->GetItem()->IsFarEndCommand());
    auto* item = dynamic_cast<CCfgList*>(loop->GetItem());
    const CTstCfgObject* cfg = loop->GetCfgObject();
    link.farNode(1).setValue("k:5,2," + std::to_string(cfg->m_nSb) + ",0", "2", static_cast<int>(cfg->m_nUnit));
    link.node().injectFault("k:20,4,", sim::Fault::RefuseIllegal);  // the hop's state is not read
    {
        tesktest::ModalWatch<CPrgsResultDlg> results([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        view->OnRefresh();
        EXPECT_EQ(results.count(), 1);
    }
    EXPECT_EQ(item->GetFenkAttr(), 1);
    for (CTstLoopButton* b : radio->TributaryButtons()) EXPECT_FALSE(b->isEnabled());
    // Skipped, never read: the loop the node holds on shows neither on nor off.
    EXPECT_TRUE(radio->TributaryButtons()[0]->IsShownNotRead());
    EXPECT_FALSE(radio->TributaryButtons()[0]->isChecked());
    link.node().clearFaults();
    view->OnRefresh();
    EXPECT_EQ(item->GetFenkAttr(), 2);
    EXPECT_TRUE(radio->TributaryButtons()[0]->isEnabled());
    EXPECT_TRUE(radio->TributaryButtons()[0]->isChecked());
    EXPECT_FALSE(radio->TributaryButtons()[0]->IsShownNotRead());
}

// A Refresh skips the loops it cannot reach: the far tributaries behind a hop that is down, the radio
// loops of a unit that does not answer. A skipped loop that no read ever gave is no value of the
// node's to anything that reads the model: the report says not read, a node file holds no value for
// it, and the window shows it neither on nor off. A check the node refused is said, with the loops it
// left unread.
struct SkippedLoopCase {
    const char* name;
    const char* refused;  // what the node refuses so that the Refresh skips the loops ("": the hop goes down)
    bool far;             // the page's far tributaries, else its radio loops
    const char* told;     // the reason the result list gives each loop; null: no list
    sim::Fault fault = sim::Fault::RefuseIllegal;
};

class SkippedLoops : public DemoLoopbackWindow, public ::testing::WithParamInterface<SkippedLoopCase> {
protected:
    void SetUp() override {
        DemoLoopbackWindow::SetUp();
        tesk::installNodeFileCommands();
    }
    void TearDown() override {
        std::filesystem::remove(file);
        DemoLoopbackWindow::TearDown();
    }
    // The item as a node file saved now holds it: its value, or none.
    std::optional<std::string> Saved(const CTstCfgObject& loop, unsigned fe) {
        ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdNo); });
        ui.answerFile(file);
        EXPECT_TRUE(frame().Execute(32154));
        CQel opened;
        QelInstallNodeFamilies(opened);
        CFioFileNode reader(&opened);
        CCfgObject* item = reader.Open(file) && opened.GetNodePtr()
                               ? opened.GetNodePtr()->SeekCfgObject(fe, loop.m_pItem->GetGUID(),
                                                                    mtst::Param(loop.m_nSb), CFG_NO_PARAM)
                               : nullptr;
        if (!item) {
            ADD_FAILURE() << "the saved file does not hold the loop";
            return std::nullopt;
        }
        if (item->IsValueUnknown()) return std::nullopt;
        std::string value;
        item->GetValueAsString(value);
        return value;
    }
    std::string file = (std::filesystem::temp_directory_path() /
                        ("skipped_loop_" + std::to_string(::getpid()) + ".nod"))
                           .string();
};

TEST_P(SkippedLoops, AreNoValueOfTheNodesForTheReportANodeFileOrTheWindow) {
    const SkippedLoopCase& c = GetParam();
    ASSERT_TRUE(connectDemo());
    stopStatusPolling();
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);  // only the refresh reads
    view->SetActivePage(1);
    auto* radio = dynamic_cast<CTstLoopbackOUPage*>(view->Pages()[1]);
    ASSERT_NE(radio, nullptr);
    const std::vector<CTstLoopButton*>& buttons = c.far ? radio->TributaryButtons() : radio->RadioButtons();
    ASSERT_FALSE(buttons.empty());
    CTstLoopButton* button = buttons[0];
    ASSERT_NE(button->m_pLoop, nullptr);
    const CTstCfgObject loop = *button->m_pLoop->GetCfgObject();
    ASSERT_EQ(loop.m_pItem->IsFarEndCommand(), c.far);
    if (*c.refused)
        link.node().injectFault(c.refused, c.fault);
    else
        link.node().setValue("hop.1.down", "1");
    std::vector<std::string> told;
    {
        tesktest::ModalWatch<CPrgsResultDlg> results(noteResultList(told));
        view->OnRefresh();
    }
    link.node().clearFaults();
    link.node().setValue("hop.1.down", "0");
    const std::string name = button->m_pLoop->GetItem()->GetName() + " | ";
    if (c.told)
        EXPECT_NE(std::find(told.begin(), told.end(), name + c.told), told.end()) << ::testing::PrintToString(told);
    else
        EXPECT_TRUE(std::none_of(told.begin(), told.end(), [&](const std::string& row) { return row.rfind(name, 0) == 0; }))
            << ::testing::PrintToString(told);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->IsShownNotRead());
    {
        mtst::ModelLock hold(app->GetModel());
        EXPECT_FALSE(mtst::HoldsNodeValue(loop.m_pItem));
        CRPVCoreItem reported(nullptr, static_cast<long>(reinterpret_cast<std::intptr_t>(loop.m_pItem)));
        reported.m_bNodeValues = true;
        std::string value;
        reported.GetValue(value);
        EXPECT_EQ(value, kRpvNotRead);
    }
    // The file holds the near node's own units.
    if (!c.far) EXPECT_EQ(Saved(loop, radio->Unit()->GetFeNumber()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Roads, SkippedLoops,
                         ::testing::Values(SkippedLoopCase{"HopStateRefused", "k:20,4,", true,
                                                           "not read: the hop's state was not read "
                                                           "(illegal command)"},
                                           // A functional error is a refusal too, not a hop that is down.
                                           SkippedLoopCase{"HopStateFunctionalError", "k:20,4,", true,
                                                           "not read: the hop's state was not read "
                                                           "(functional error)",
                                                           sim::Fault::RefuseFunctional},
                                           // The node says the hop is down: the page shows it, the list
                                           // names nothing.
                                           SkippedLoopCase{"HopDown", "", true, nullptr},
                                           SkippedLoopCase{"UnitNotAnswering", "k:4,1", false,
                                                           "not read: the unit did not answer the check before it "
                                                           "(illegal command)"}),
                         [](const ::testing::TestParamInfo<SkippedLoopCase>& i) { return std::string(i.param.name); });

// A protected hop's page holds the radio loops of both units of the pair: a Refresh checks each unit
// before it reads that unit's loops, so a unit that does not answer leaves only its own loops unread
// and disabled, named with the node's reason, and its partner's loops are read and offered.
class ProtectedHopUnitLoops : public LoopbackWindow, public ::testing::WithParamInterface<int> {
protected:
    ProtectedHopUnitLoops() : LoopbackWindow("pelta_protected") {}
};

TEST_P(ProtectedHopUnitLoops, AUnitThatDoesNotAnswerLeavesOnlyItsOwnLoopsUnread) {
    tesktest::ProtectedHopNode(link.node());
    {
        // A unit whose software the program does not know is reported, and the connect goes on.
        tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    }
    stopStatusPolling();
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);  // only the refresh reads
    CTstLoopbackProtHopPage* hop = nullptr;
    for (std::size_t i = 0; i < view->Pages().size() && !hop; ++i)
        if ((hop = dynamic_cast<CTstLoopbackProtHopPage*>(view->Pages()[i]))) view->SetActivePage(static_cast<int>(i));
    ASSERT_NE(hop, nullptr);
    ASSERT_GE(hop->GetSecondUnitFe(), 0);
    const std::vector<CTstLoopButton*>& radio = hop->RadioButtons();
    ASSERT_EQ(radio.size(), 4u);  // interface and equipment of each unit
    const int units[2] = {static_cast<int>(hop->Unit()->GetFeNumber()), hop->GetSecondUnitFe()};
    const int absent = units[GetParam()];
    // The answering unit's radio loop as the node holds it now: a read shows it.
    link.node().setValue("k:5,2,1,0", "3", units[1 - GetParam()]);
    std::vector<sim::Unit> present = link.node().units();
    for (sim::Unit& u : present)
        if (u.feNumber == absent) u.present = false;
    link.node().setUnits(present);
    // The rows of the result list: name, where, reason.
    std::vector<std::string> told;
    {
        tesktest::ModalWatch<CPrgsResultDlg> results([&told](CPrgsResultDlg& d) {
            for (int i = 0; i < d.List()->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = d.List()->topLevelItem(i);
                told.push_back((row->text(0) + " | " + row->text(1) + " | " + row->text(2)).toStdString());
            }
            d.endDialog(fw::IdOk);
        });
        view->OnRefresh();
    }
    const std::string reason = "not read: the unit did not answer the check before it (illegal command)";
    for (std::size_t i = 0; i < radio.size(); ++i) {
        const bool ofAbsent = static_cast<int>(i / 2) == GetParam();
        CTstLoopButton* b = radio[i];
        ASSERT_NE(b->m_pLoop, nullptr);
        SCOPED_TRACE(ShownLoopName(hop->Title(), *b));
        // The unit the row names: "OU1B:ZentriVantor".
        std::string slot, type;
        CQelFe* unit = app->GetNodePtr()->FindFe(static_cast<unsigned>(units[i / 2]));
        ASSERT_NE(unit, nullptr);
        unit->GetFeSlotname(slot);
        unit->GetFeType(type);
        const std::string row = b->m_pLoop->GetItem()->GetName() + " | " + slot + ":" + type + " | " + reason;
        const bool listed = std::find(told.begin(), told.end(), row) != told.end();
        EXPECT_EQ(listed, ofAbsent) << ::testing::PrintToString(told);
        EXPECT_EQ(b->isEnabled(), !ofAbsent);
        EXPECT_EQ(b->IsShownNotRead(), ofAbsent);
    }
    // The answering unit's equipment loop is read as the node holds it.
    EXPECT_TRUE(radio[static_cast<std::size_t>(2 * (1 - GetParam()) + 1)]->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Pair, ProtectedHopUnitLoops, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 0 ? "FirstUnitAbsent" : "SecondUnitAbsent");
                         });

}  // namespace

namespace {

TEST_F(LoopbackWindow, ARefusedLoopIsListedAndAFailedSendKeepsTheWindowOpen) {
    ASSERT_TRUE(connect());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    int shown = 0, rows = 0;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        ++shown;
        rows = d.GetRowCount();
        d.reject();
    });
    CTstLoopButton* tributary = view->Pages()[0]->ButtonAt(1, 1);
    ASSERT_NE(tributary, nullptr);
    const int sb = tributary->m_pLoop->GetCfgObject()->m_nSb;
    link.node().injectFault("k:5,2," + std::to_string(sb) + ",2", sim::Fault::RefuseIllegal);
    tributary->click();
    view->OnSend();
    // The bound only ends a hang: the send's worker can take long on a loaded machine.
    for (int i = 0; i < 30000 && shown == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rows, 1);
    // The failed item went back to what it was; the button follows.
    EXPECT_FALSE(tributary->isChecked());
    EXPECT_FALSE(view->HasPendingChanges());
    tributary->click();
    ui.answerMessage(fw::IdYes);
    closeWindow();
    EXPECT_EQ(shown, 2);
    EXPECT_NE(frame().GetViewSlot(15), nullptr);  // still open
    EXPECT_FALSE(tributary->isChecked());           // the refused loop went back
    link.node().clearFaults();
    tributary->click();
    ui.answerMessage(fw::IdYes);
    ui.answerMessage(fw::IdNo);  // the loop just set stays set
    closeWindow();
    EXPECT_EQ(frame().GetViewSlot(15), nullptr);
    EXPECT_EQ(link.node().value("k:5,2," + std::to_string(sb) + ",0", 1).value_or(""), "2");
}

}  // namespace

namespace {

TEST(TormDiagram, TheLineOfAHopEndsOnTheFarTormItsFarNodeReports) {
    struct Case {
        CTstTormFarUnits far;
        int hop1;
        int hop2;
    } cases[] = {
        {{-1, -1, -1, -1}, 0, 0},
        {{1005, -1, -1, -1}, 8194, 0},
        {{-1, 1006, -1, -1}, 8200, 0},
        {{-1, -1, 2007, -1}, 0, 8203},
        {{-1, -1, -1, 2008}, 0, 8202},
        {{1005, 1006, 2007, 2008}, 8194, 8203},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TormLineTarget(c.far, 1), c.hop1) << c.hop1 << "/" << c.hop2;
        EXPECT_EQ(TormLineTarget(c.far, 2), c.hop2) << c.hop1 << "/" << c.hop2;
    }
}

TEST(TormDiagram, StatusStaticsShowTheirIcon) {
    struct Case {
        int id;
        bool up;
        int icon;
    } cases[] = {{8198, true, 1554},  {8198, false, 1557}, {8199, true, 1554}, {8199, false, 1557},
                 {8951, true, 1554},  {8951, false, 1557}, {8950, true, 256},  {8950, false, 256},
                 {8191, true, 0},     {0, false, 0}};
    for (const Case& c : cases) EXPECT_EQ(StatusIconFor(c.id, c.up), c.icon) << c.id << " " << c.up;
}

TEST(TormDiagram, TheSecondFarUnitsButtonsStayHiddenInEveryLayout) {
    const CTstTormFarUnits layouts[] = {{-1, -1, -1, -1}, {1005, -1, -1, -1}, {1005, 1006, 2007, -1}, {-1, 1006, -1, 2008}};
    for (const CTstTormFarUnits& far : layouts) {
        CTstLoopTormPage page(nullptr, CTstLoopbackEnv{});
        page.AddFarEndTormLoopbacks(far.hop1Tarvex1, far.hop1Tarvex2, far.hop2Tarvex1, far.hop2Tarvex2);
        for (int id : {8191, 8192, 8193, 8194, 8195, 8196, 8197, 8200, 8201, 8202, 8203, 8204})
            EXPECT_FALSE(page.Diagram()->Button(id)->isHidden()) << id;
        for (int id : {8211, 8212, 8213}) EXPECT_TRUE(page.Diagram()->Button(id)->isHidden()) << id;
        const bool hop1 = far.hop1Tarvex1 > 0 || far.hop1Tarvex2 > 0, hop2 = far.hop2Tarvex1 > 0 || far.hop2Tarvex2 > 0;
        EXPECT_EQ(page.Diagram()->GroupLabel(1)->text(), hop1 ? "Far-end TORM, Tarvex 1" : "No hardware support");
        EXPECT_EQ(page.Diagram()->GroupLabel(2)->text(), hop2 ? "Far-end TORM, Tarvex 2" : "No hardware support");
    }
}

bool blackAt(const QImage& image, QPoint at) {
    const QColor c = image.pixelColor(at);
    return c.red() < 40 && c.green() < 40 && c.blue() < 40;
}

TEST(TormDiagram, PaintsAConnectionLineOnlyForAHopWithAFarTorm) {
    CTstLoopTormPage page(nullptr, CTstLoopbackEnv{});
    CTstTormDiagram* diagram = page.Diagram();
    auto render = [diagram] {
        QImage image(diagram->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        diagram->render(&image);
        return image;
    };
    // Between eth1's equipment button and its port icon, and half way along the slanted part.
    auto probes = [diagram](int hop) {
        const QWidget* from = diagram->Button(hop == 1 ? 8192 : 8197);
        const QPoint gap(from->geometry().right() + 6, from->geometry().center().y());
        return gap;
    };
    QImage none = render();
    EXPECT_FALSE(blackAt(none, probes(1)));
    EXPECT_FALSE(blackAt(none, probes(2)));

    diagram->SetFarUnits({-1, 1006, 2007, -1});
    QImage both = render();
    for (int hop = 1; hop <= 2; ++hop) {
        EXPECT_TRUE(blackAt(both, probes(hop))) << hop;
        const std::vector<QPoint> path = diagram->LinePath(hop);
        ASSERT_EQ(path.size(), 3u);
        const QPoint mid = (path[1] + path[2]) / 2;
        EXPECT_TRUE(blackAt(both, mid)) << hop << " " << mid.x() << "," << mid.y();
        // The line ends on the middle of the target's left edge.
        EXPECT_EQ(path[2], QPoint(diagram->Button(TormLineTarget({-1, 1006, 2007, -1}, hop))->geometry().left(),
                                  diagram->Button(TormLineTarget({-1, 1006, 2007, -1}, hop))->geometry().center().y()));
    }
    // A line for one hop only.
    diagram->SetFarUnits({1005, -1, -1, -1});
    QImage one = render();
    EXPECT_TRUE(blackAt(one, probes(1)));
    EXPECT_FALSE(blackAt(one, probes(2)));
}

}  // namespace

namespace {

TEST_F(DemoLoopbackWindow, TheFarEndTimeoutIsTheFarNodesOwnToReadShowAndSend) {
    CTstLoopbackView* view = openOnTheRadioPage();
    ASSERT_NE(view, nullptr);
    CAlarmMeasurementTestsWndDlgBar* bar = sideBar();
    ASSERT_NE(bar, nullptr);
    int refused = 0;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        ++refused;
        d.reject();
    });
    view->OnRefresh();
    EXPECT_EQ(bar->GetFarEndTimeout(), 450);
    std::string read;
    view->GetFarEndTimeoutItem()->GetValueAsString(read);
    EXPECT_EQ(read, "450");
    qobject_cast<QLineEdit*>(bar->Control(8508))->setText("300");
    ASSERT_TRUE(bar->IsFarEndTimeoutModified());
    view->OnSend();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(link.farNode(1).value("k:6,1,2,1,0", 0).value_or(""), "300");
    EXPECT_NE(log.all().find("k:20,1,1,0,k:6,1,2,1,1,300"), std::string::npos) << log.all();
    EXPECT_FALSE(bar->IsFarEndTimeoutModified());
}

// Showing a radio page reads its far node's control timeout: the side bar shows the far node's value
// with no Refresh, or says it was not read, and why, when the far node refuses or is silent.
TEST_F(DemoLoopbackWindow, TheRadioPageShowsTheFarEndTimeoutWhenItFirstOpens) {
    struct Row {
        const char* name;
        sim::Fault fault;
        const char* shown;
        bool cancel;  // the user cancels the wait on the silent far node
    } rows[] = {{"Answered", sim::Fault::None, "450", false},
                {"Refused", sim::Fault::RefuseIllegal, "", false},
                {"Silent", sim::Fault::Silence, "", false},
                {"Cancelled", sim::Fault::Silence, "", true}};
    link.farNode(1).setValue("k:6,1,2,1,0", "450", 0);
    ASSERT_TRUE(connectDemo());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTstLoopbackView* view = open();
        ASSERT_NE(view, nullptr);
        view->SetScanInterval(-1);
        CAlarmMeasurementTestsWndDlgBar* bar = sideBar();
        ASSERT_NE(bar, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(bar->Control(8508));
        ASSERT_NE(edit, nullptr);
        int said = 0;
        tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
            ++said;
            d.reject();
        });
        const std::size_t before = ui.messages().size();
        if (row.fault != sim::Fault::None) link.node().injectFault("k:20,1,", row.fault);
        link.node().clearReceived();
        std::optional<tesktest::CancelWhenOffered> cancel;
        if (row.cancel) {
            cancel.emplace(clock->clock(), [this] {
                for (const std::string& r : link.node().received())
                    if (r.rfind("k:20,1,", 0) == 0) return true;
                return false;
            });
            ui.answerMessage(fw::IdOk);
        }
        view->SetActivePage(1);
        cancel.reset();
        link.node().clearFaults();
        if (row.cancel) {
            ASSERT_GT(ui.messages().size(), before);
            EXPECT_NE(ui.messages().back().text.find("The far end's control time-out was not read"),
                      std::string::npos)
                << ui.messages().back().text;
        }
        ASSERT_NE(view->GetFarEndTimeoutItem(), nullptr);
        EXPECT_EQ(edit->text().toStdString(), row.shown);
        if (row.fault == sim::Fault::None) {
            EXPECT_EQ(said, 0);
            EXPECT_EQ(ui.messages().size(), before);
        } else {
            EXPECT_EQ(edit->placeholderText().toStdString(), "not read");
            EXPECT_GE(said + static_cast<int>(ui.messages().size() - before), 1) << "the reason is not said";
        }
        EXPECT_FALSE(bar->IsFarEndTimeoutModified());
        closeWindow();
    }
}

// A timeout read the node leaves unanswered shows an empty box, never the built-in 60 (the far node
// holds 450, the near one 900); the next read the node answers shows its value.
TEST_F(DemoLoopbackWindow, ATimeoutReadTheNodeLeavesUnansweredShowsNoValue) {
    struct Case {
        const char* name;
        const char* silenced;
        int edit;
    } cases[] = {{"FarEnd", "k:20,1,", 8508}, {"NearEnd", "k:6,1,2,1,", 8506}};
    link.farNode(1).setValue("k:6,1,2,1,0", "450", 0);
    ASSERT_TRUE(connectDemo());
    link.node().setValue("k:6,1,2,1,0", "900", static_cast<int>(app->GetNodePtr()->GetFeNumber()));
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);
    view->SetActivePage(1);
    ASSERT_NE(view->GetFarEndTimeoutItem(), nullptr);
    CAlarmMeasurementTestsWndDlgBar* bar = sideBar();
    ASSERT_NE(bar, nullptr);
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) { d.reject(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* edit = qobject_cast<QLineEdit*>(bar->Control(c.edit));
        ASSERT_NE(edit, nullptr);
        view->OnRefresh();
        EXPECT_EQ(edit->text().toStdString(), c.edit == 8508 ? "450" : "900");
        link.node().injectFault(c.silenced, sim::Fault::Silence);
        view->OnRefresh();
        EXPECT_EQ(edit->text().toStdString(), "");
        link.node().clearFaults();
        view->OnRefresh();
        EXPECT_EQ(edit->text().toStdString(), c.edit == 8508 ? "450" : "900");
    }
}

// A far-end timeout typed and not sent stays shown and marked over a Refresh; a send the far node
// refuses says why and keeps it to send; the next send takes it to the far node.
TEST_F(DemoLoopbackWindow, AFarEndTimeoutNotSentStaysOverARefreshAndARefusal) {
    CTstLoopbackView* view = openOnTheRadioPage();
    ASSERT_NE(view, nullptr);
    view->OnRefresh();
    CAlarmMeasurementTestsWndDlgBar* bar = sideBar();
    ASSERT_NE(bar, nullptr);
    auto* edit = qobject_cast<QLineEdit*>(bar->Control(8508));
    ASSERT_EQ(edit->text().toStdString(), "450");
    edit->setText("300");
    auto typedAndUnsent = [&] {
        return edit->text() == "300" && bar->IsFarEndTimeoutModified() && view->IsFarEndTimeoutModified();
    };
    ASSERT_TRUE(typedAndUnsent());
    view->OnRefresh();
    EXPECT_TRUE(typedAndUnsent());

    link.node().injectFault("k:20,1,1,0,k:6,1,2,1,1,", sim::Fault::RefuseFunctional);
    std::string reason;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        if (d.List()->topLevelItemCount() > 0) reason = d.List()->topLevelItem(0)->text(2).toStdString();
        d.reject();
    });
    view->OnSend();
    EXPECT_EQ(watch.count(), 1);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(link.farNode(1).value("k:6,1,2,1,0", 0).value_or(""), "450");
    EXPECT_TRUE(typedAndUnsent());
    view->OnRefresh();
    EXPECT_TRUE(typedAndUnsent());

    link.node().clearFaults();
    view->OnSend();
    EXPECT_EQ(link.farNode(1).value("k:6,1,2,1,0", 0).value_or(""), "300");
    EXPECT_FALSE(bar->IsFarEndTimeoutModified());
    EXPECT_FALSE(view->IsFarEndTimeoutModified());
    EXPECT_EQ(edit->text().toStdString(), "300");
}

// A far-end timeout typed on the radio page goes to the far node whatever page is active when it is
// sent: by Send, or by Yes on closing.
TEST_F(DemoLoopbackWindow, AFarEndTimeoutTypedOnARadioPageIsSentFromAnyPage) {
    struct Case {
        const char* name;
        int sendFrom;  // the page active at the send
        bool close;    // sent by Yes on closing, else by Send
    } cases[] = {
        {"SendOnTheRadioPage", 1, false},
        {"SendOnTheIndoorPage", 0, false},
        {"CloseOnTheRadioPage", 1, true},
        {"CloseOnTheIndoorPage", 0, true},
    };
    link.farNode(1).setValue("k:6,1,2,1,0", "450", 0);
    ASSERT_TRUE(connectDemo());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    int typed = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTstLoopbackView* view = open();
        ASSERT_NE(view, nullptr);
        view->SetScanInterval(-1);
        view->SetActivePage(1);
        view->OnRefresh();
        auto* bar = dynamic_cast<CAlarmMeasurementTestsWndDlgBar*>(
            dynamic_cast<CBaseFrame*>(frame().GetDocumentSlot(15)->GetFrame())->GetDlgBar());
        ASSERT_NE(bar, nullptr);
        typed += 10;
        qobject_cast<QLineEdit*>(bar->Control(8508))->setText(QString::number(typed));
        ASSERT_TRUE(bar->IsFarEndTimeoutModified());
        view->SetActivePage(c.sendFrom);
        if (c.close) {
            ui.answerMessage(fw::IdYes);
            closeWindow();
            EXPECT_EQ(frame().GetViewSlot(15), nullptr);
        } else {
            view->OnSend();
            EXPECT_FALSE(view->IsFarEndTimeoutModified());
            closeWindow();
        }
        EXPECT_EQ(link.farNode(1).value("k:6,1,2,1,0", 0).value_or(""), std::to_string(typed));
    }
}

// Closing with loops this window set and the node still has: they are named, and Yes releases them,
// No leaves them, Cancel keeps the window; a refused release shows the node's reason and keeps it.
TEST_F(LoopbackWindow, ClosingWithALoopStillSetAsksAndOffersToReleaseIt) {
    struct Case {
        const char* name;
        bool setByWindow;     // else the loop was on the node before the window opened
        bool releasedMeanwhile;
        bool unsentOther;     // another loop pressed and not sent: the first question is answered No
        int answer;           // to the release question
        sim::Fault release;   // what the node does with the release
        bool asked;
        bool closes;
        const char* node;     // the loop's value on the node afterwards
    } cases[] = {
        {"YesReleases", true, false, false, fw::IdYes, sim::Fault::None, true, true, "1"},
        {"NoLeavesItSet", true, false, false, fw::IdNo, sim::Fault::None, true, true, "2"},
        {"CancelKeepsTheWindow", true, false, false, fw::IdCancel, sim::Fault::None, true, false, "2"},
        {"RefusedReleaseKeepsTheWindow", true, false, false, fw::IdYes, sim::Fault::RefuseIllegal, true, false, "2"},
        // The node fell silent: the release that got no answer is listed and the window stays; the
        // loop may still be set, so the next close offers it again.
        {"UnansweredReleaseKeepsTheWindow", true, false, false, fw::IdYes, sim::Fault::Silence, true, false, "2"},
        {"UnsentDeclinedThenReleased", true, false, true, fw::IdYes, sim::Fault::None, true, true, "1"},
        {"UnsentDeclinedThenCancelKeepsIt", true, false, true, fw::IdCancel, sim::Fault::None, true, false, "2"},
        {"NotSetByThisWindow", false, false, false, 0, sim::Fault::None, false, true, "2"},
        {"ReleasedMeanwhile", true, true, false, 0, sim::Fault::None, false, true, "1"},
    };
    ASSERT_TRUE(connect());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        CTstLoopbackView* view = open();
        ASSERT_NE(view, nullptr);
        view->SetScanInterval(-1);
        CTstLoopButton* tributary = view->Pages()[0]->ButtonAt(1, 0);
        ASSERT_NE(tributary, nullptr);
        CTstLoopButton* other = nullptr;
        for (CTstLoopButton* b : view->Pages()[0]->Buttons())
            if (!other && b->m_nGroup > 0 && b->m_pLoop && b->m_pLoop->GetItem() != tributary->m_pLoop->GetItem())
                other = b;
        ASSERT_NE(other, nullptr);
        const std::string key = "k:5,2," + std::to_string(tributary->m_pLoop->GetCfgObject()->m_nSb) + ",";
        const std::string otherKey = "k:5,2," + std::to_string(other->m_pLoop->GetCfgObject()->m_nSb) + ",0";
        // The node's state before the window does anything.
        link.node().setValue(key + "0", c.setByWindow ? "1" : "2", 1);
        link.node().setValue(otherKey, "1", 1);
        view->OnRefresh();
        ASSERT_EQ(tributary->isChecked(), !c.setByWindow);
        if (c.setByWindow) {
            tributary->click();
            view->OnSend();
            ASSERT_EQ(link.node().value(key + "0", 1).value_or(""), "2");
        }
        if (c.releasedMeanwhile) {
            link.node().setValue(key + "0", "1", 1);
            view->OnRefresh();
        }
        if (c.unsentOther) {
            other->click();
            ui.answerMessage(fw::IdNo);
        }
        const bool failed = c.release != sim::Fault::None;
        if (failed) link.node().injectFault(c.release == sim::Fault::Silence ? "*" : key + "1", c.release);
        int shown = 0, rows = 0;
        std::string reason;
        tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
            ++shown;
            rows = d.GetRowCount();
            if (d.List()->topLevelItemCount() > 0) reason = d.List()->topLevelItem(0)->text(2).toStdString();
            d.reject();
        });
        // Named as the page shows it, the unit once.
        const std::string loopName = ShownLoopName(view->Pages()[0]->Title(), *tributary);
        const std::string otherName = ShownLoopName(view->Pages()[0]->Title(), *other);
        const std::string unit = view->Pages()[0]->Title();
        const std::size_t before = ui.messages().size();
        if (c.asked) ui.answerMessage(c.answer);
        closeWindow();
        const std::size_t questions = c.unsentOther ? 2 : 1;
        ASSERT_EQ(ui.messages().size() - before, c.asked ? questions : (c.unsentOther ? 1u : 0u));
        if (c.asked) {
            const std::string& q = ui.messages().back().text;
            EXPECT_NE(q.find("\n" + loopName + "\n"), std::string::npos) << q;
            EXPECT_EQ(q.find(otherName), std::string::npos) << q;
            EXPECT_EQ(loopName.find(unit, unit.size()), std::string::npos) << loopName;
        }
        EXPECT_EQ(shown, failed ? 1 : 0);
        EXPECT_EQ(rows, failed ? 1 : 0);
        if (c.release == sim::Fault::Silence) {
            EXPECT_NE(reason.find("did not confirm"), std::string::npos) << reason;
        } else {
            EXPECT_EQ(reason, failed ? "illegal command" : "");
        }
        EXPECT_EQ(frame().GetViewSlot(15) == nullptr, c.closes);
        EXPECT_EQ(link.node().value(key + "0", 1).value_or(""), c.node);
        EXPECT_EQ(link.node().value(otherKey, 1).value_or(""), "1");  // never sent
        if (!c.closes) {
            // The window kept stays as the user left it: a loop pressed and not sent is still pressed.
            if (c.unsentOther) {
                EXPECT_TRUE(other->isChecked());
                EXPECT_TRUE(view->HasPendingChanges());
                ui.answerMessage(fw::IdNo);
            }
            link.node().clearFaults();
            const bool unanswered = c.release == sim::Fault::Silence;
            const std::size_t mark = ui.messages().size();
            // No to sending the unconfirmed release as it stands; the loop is offered all the same.
            ui.answerMessage(fw::IdNo);
            if (unanswered) ui.answerMessage(fw::IdYes);
            closeWindow();
            ASSERT_EQ(frame().GetViewSlot(15), nullptr);
            if (unanswered) {
                ASSERT_EQ(ui.messages().size() - mark, 2u);
                EXPECT_NE(ui.messages().back().text.find("\n" + loopName + "\n"), std::string::npos)
                    << ui.messages().back().text;
                EXPECT_EQ(link.node().value(key + "0", 1).value_or(""), "1");
            }
        }
    }
}

// A loop whose set got no answer (the node fell silent) may be on the node: it stays to send, and on
// closing, once its send is declined, it is offered for release with the loops the node confirmed;
// also after a Refresh, which reads the other loops but not this one.
class UnansweredLoopSet : public LoopbackWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(UnansweredLoopSet, StaysToSendAndIsOfferedForRelease) {
    const bool refresh = GetParam();
    std::string key;
    CTstLoopbackView* view = nullptr;
    CTstLoopButton* tributary = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithALoopOff(view, tributary, key));
    tributary->click();
    link.node().injectFault(key + "2", sim::Fault::Silence);
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        ++listed;
        d.reject();
    });
    view->OnSend();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(view->HasPendingChanges());
    link.node().clearFaults();
    if (refresh) {
        view->OnRefresh();
        EXPECT_TRUE(tributary->isChecked());
    }
    const std::string name = ShownLoopName(view->Pages()[0]->Title(), *tributary);
    ui.answerMessage(fw::IdNo);
    ui.answerMessage(fw::IdCancel);
    const std::size_t before = ui.messages().size();
    closeWindow();
    ASSERT_EQ(ui.messages().size() - before, 2u);
    EXPECT_NE(ui.messages().back().text.find(name), std::string::npos) << ui.messages().back().text;
    ASSERT_NE(frame().GetViewSlot(15), nullptr);
    EXPECT_TRUE(view->HasPendingChanges());
}

INSTANTIATE_TEST_SUITE_P(LoopbackWindow, UnansweredLoopSet, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "AfterARefresh" : "AsSent");
                         });

// Yes to sending the loops pressed, then No to the send's confirmation: nothing is sent, and a loop
// this window set earlier is still offered for release before the window closes.
TEST_F(LoopbackWindow, ADeclinedSendConfirmationStillOffersTheRelease) {
    std::string key;
    CTstLoopbackView* view = nullptr;
    CTstLoopButton* tributary = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithALoopOff(view, tributary, key));
    tributary->click();
    view->OnSend();
    ASSERT_EQ(link.node().value(key + "0", 1).value_or(""), "2");
    CTstLoopButton* other = view->Pages()[0]->ButtonAt(2, 5);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->m_pLoop->GetItem(), tributary->m_pLoop->GetItem());
    const std::string otherKey = "k:5,2," + std::to_string(other->m_pLoop->GetCfgObject()->m_nSb) + ",";
    other->click();
    const std::string name = ShownLoopName(view->Pages()[0]->Title(), *tributary);
    app->GetRegistryInfo()->m_bVerifyOnSend = true;
    link.node().clearReceived();
    ui.answerMessage(fw::IdYes);  // send the modified loopback data
    ui.answerMessage(fw::IdNo);   // the send's confirmation
    ui.answerMessage(fw::IdYes);  // release the loop set earlier
    closeWindow();
    EXPECT_EQ(frame().GetViewSlot(15), nullptr);
    EXPECT_NE(ui.messages().back().text.find(name), std::string::npos) << ui.messages().back().text;
    EXPECT_EQ(link.node().value(key + "0", 1).value_or(""), "1");
    for (const std::string& c : link.node().received()) EXPECT_NE(c.rfind(otherKey, 0), 0u) << c;
}

// The near node confirms "to normal state" (from this window or another test window) after a
// release of a loop got no answer: the loop is off on the node and no longer offered at the close.
// A refused normal state leaves the loop offered.
TEST_F(LoopbackWindow, ANormalStateTheNodeConfirmedEndsTheLoopOffer) {
    struct Case {
        const char* name;
        bool fromForcedControls;  // else from this window
        sim::Fault normal;        // what the node does with the normal state
        bool offered;
        const char* node;         // the loop on the node at the close
    } cases[] = {
        {"FromThisWindow", false, sim::Fault::None, false, "1"},
        {"FromTheForcedControlsWindow", true, sim::Fault::None, false, "1"},
        {"Refused", false, sim::Fault::RefuseFunctional, true, "2"},
    };
    ASSERT_TRUE(connect());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTstLoopbackView* view = open();
        ASSERT_NE(view, nullptr);
        view->SetScanInterval(-1);
        CTstLoopButton* tributary = view->Pages()[0]->ButtonAt(1, 0);
        ASSERT_NE(tributary, nullptr);
        const std::string key = "k:5,2," + std::to_string(tributary->m_pLoop->GetCfgObject()->m_nSb) + ",";
        link.node().setValue(key + "0", "1", 1);
        view->OnRefresh();
        ASSERT_FALSE(tributary->isChecked());
        tributary->click();
        view->OnSend();
        ASSERT_EQ(link.node().value(key + "0", 1).value_or(""), "2");
        // The release gets no answer.
        tesktest::ModalWatch<CPrgsResultDlg> listed([](CPrgsResultDlg& d) { d.reject(); });
        tributary->click();
        link.node().injectFault(key + "1", sim::Fault::Silence);
        view->OnSend();
        QCoreApplication::sendPostedEvents();
        link.node().clearFaults();
        CBaseView* from = view;
        if (c.fromForcedControls) {
            frame().Execute(32123);
            from = dynamic_cast<CBaseView*>(frame().GetViewSlot(kForcedControlsWindow));
            ASSERT_NE(from, nullptr);
        }
        if (c.normal != sim::Fault::None) link.node().injectFault("m:5,1", c.normal);
        from->OnToNormalState();
        QCoreApplication::sendPostedEvents();
        link.node().clearFaults();
        if (c.fromForcedControls) {
            frame().GetDocumentSlot(kForcedControlsWindow)->OnCloseDocument();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(link.node().value(key + "0", 1).value_or(""), c.node);
        const std::string name = ShownLoopName(view->Pages()[0]->Title(), *tributary);
        std::vector<std::string> asked;
        ui.onMessage([&](const fw::MessageRequest& r) {
            asked.push_back(r.text);
            // The release still to send is not sent; an offered loop is released.
            return int(r.text.rfind("Do you want to send", 0) == 0 ? fw::IdNo : fw::IdYes);
        });
        closeWindow();
        ui.onMessage({});
        EXPECT_EQ(frame().GetViewSlot(15), nullptr);
        bool offered = false;
        for (const std::string& a : asked) offered = offered || a.find(name) != std::string::npos;
        EXPECT_EQ(offered, c.offered) << ::testing::PrintToString(asked);
        EXPECT_EQ(link.node().value(key + "0", 1).value_or(""), "1");
    }
}

// A loop set before a send the user cancelled on a silent node is still released on close: the
// release is a send of its own, which the earlier Cancel does not cut.
TEST_F(LoopbackWindow, ALoopSetBeforeACancelledSendIsReleasedOnClose) {
    ASSERT_TRUE(connect());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);
    CTstLoopButton* first = view->Pages()[0]->ButtonAt(1, 0);
    CTstLoopButton* second = view->Pages()[0]->ButtonAt(2, 5);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string firstKey = "k:5,2," + std::to_string(first->m_pLoop->GetCfgObject()->m_nSb) + ",";
    const std::string secondKey = "k:5,2," + std::to_string(second->m_pLoop->GetCfgObject()->m_nSb) + ",";
    ASSERT_NE(firstKey, secondKey);
    link.node().setValue(firstKey + "0", "1", 1);
    link.node().setValue(secondKey + "0", "1", 1);
    view->OnRefresh();
    first->click();
    view->OnSend();
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(link.node().value(firstKey + "0", 1).value_or("1"), "1");
    // The second loop's set waits on a node that fell silent, and the user cancels it.
    second->click();
    link.node().injectFault(secondKey + "2", sim::Fault::Silence);
    {
        // Time stands still until the Cancel, pressed once the node has the set: only the Cancel, never
        // the link's give-up, ends the wait on a loaded machine.
        link.node().clearReceived();
        tesktest::CancelWhenOffered cancel(clock->clock(), [&] {
            for (const std::string& r : link.node().received())
                if (r.rfind(secondKey + "2", 0) == 0) return true;
            return false;
        });
        tesktest::ModalWatch<CPrgsResultDlg> listed([](CPrgsResultDlg& d) { d.reject(); });
        view->OnSend();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(cancel.pressed, 1);
        EXPECT_FALSE(cancel.gaveUp) << "no Cancel was offered";
    }
    link.node().clearFaults();
    // Not sent again, but both released.
    ui.answerMessage(fw::IdNo);
    ui.answerMessage(fw::IdYes);
    link.node().clearReceived();
    closeWindow();
    EXPECT_EQ(frame().GetViewSlot(15), nullptr);
    EXPECT_EQ(link.node().value(firstKey + "0", 1).value_or(""), "1");
    EXPECT_EQ(link.node().value(secondKey + "0", 1).value_or(""), "1");
    // The release of the loop set went out. The second is released too when its set may have reached
    // the node; a Cancel that came before it was sent leaves nothing to release.
    const auto sent = link.node().received();
    EXPECT_NE(std::find(sent.begin(), sent.end(), firstKey + "1"), sent.end());
}

// The user cancels a loop's set while it still waits for the link, held by another thread's read of a
// silent node: the set never went out, so the node has no loop to release. On closing, declining to
// send it takes the loop back, and no release is offered or sent.
TEST_F(LoopbackWindow, ALoopWhoseSetTheCancelKeptFromTheNodeIsNotOfferedForRelease) {
    std::string key;
    CTstLoopbackView* view = nullptr;
    CTstLoopButton* tributary = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithALoopOff(view, tributary, key));
    tributary->click();
    // Time stands: the other read waits for the silent node until it is ended, holding the link.
    clock->clock().setAutoAdvance(false);
    {
        testsupport::LinkHolder holder(app->GetCommCore(), link.node());
        ASSERT_TRUE(holder.WaitHolding()) << "the other read never reached the node";
        link.node().clearReceived();
        // Cancel once the send is at the loop: its set waits for the link.
        tesktest::ModalWatch<CPrgsDlg> cancel([](CPrgsDlg& d) {
            for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                 d.GetPgPosition() < 1 && std::chrono::steady_clock::now() < end;)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            d.CancelButton()->click();
        });
        tesktest::ModalWatch<CPrgsResultDlg> listed([](CPrgsResultDlg& d) { d.reject(); });
        view->OnSend();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(cancel.count(), 1);
        EXPECT_EQ(holder.End(), ovra::kCancelled);
    }
    clock->clock().setAutoAdvance(true);
    link.node().clearFaults();
    EXPECT_TRUE(link.node().received().empty()) << link.node().received().front();
    // Still the user's unsent choice.
    EXPECT_TRUE(view->HasPendingChanges());
    // No to sending it: nothing is left on the node to release, and no release is asked.
    ui.answerMessage(fw::IdNo);
    const std::size_t before = ui.messages().size();
    closeWindow();
    EXPECT_EQ(frame().GetViewSlot(15), nullptr);
    EXPECT_EQ(ui.messages().size() - before, 1u) << ui.messages().back().text;
    for (const std::string& c : link.node().received()) EXPECT_EQ(c.rfind("k:5,2,", 0), std::string::npos) << c;
    EXPECT_EQ(link.node().value(key + "0", 1).value_or(""), "1");
}

// Opened on a node, the window reads the loops at once, not an interval later; also when its first
// scan gave way to the UI thread.
TEST_F(LoopbackWindow, OpenedItShowsTheNodesLoopsWithoutARefreshThoughItsFirstScanGaveWay) {
    ASSERT_TRUE(connect());
    // The first loop read waits for an answer; the UI thread wants the model meanwhile.
    link.node().injectFault("k:5,2,", sim::Fault::Silence, 1);
    app->GetRegistryInfo()->m_nLoopsRefresh = 600;
    log.clear();
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    // The fake clock moves on by itself while every thread waits: the read is timed on it.
    const std::int64_t opened = mtst::CTstScanner::NowSeconds();
    ASSERT_TRUE(tesktest::pumpUntil([&] { return log.all().find("k:5,2,") != std::string::npos; }));
    { mtst::ModelLock hold(app->GetModel()); }
    CTstLoopbackPropPage* page = view->Pages()[0];
    const auto allRead = [&] {
        const std::vector<CTstLoopButton*> buttons = page->Buttons();
        return !buttons.empty() && std::none_of(buttons.begin(), buttons.end(),
                                                [](CTstLoopButton* b) { return b->IsShownNotRead(); });
    };
    EXPECT_TRUE(tesktest::pumpUntil(allRead));
    EXPECT_LT(view->GetActiveLastScanTime() - opened, 300) << "the read waited out the interval";
}

TEST_F(LoopbackWindow, RefreshShowsTheLoopsTheNodeReportsAndWhenItWasRead) {
    ASSERT_TRUE(connect());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_nLoopsRefresh = -1;  // only the test's reads
    // The window takes a read time of 0 for never read: the fake clock, which starts at 0 and may
    // still be there after the connect, is moved a minute on first.
    clock->clock().advance(base::Millis(60000));
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->OnRefresh();
    const std::int64_t first = view->GetActiveLastScanTime();
    EXPECT_NE(first, 0);
    CTstLoopButton* tributary = view->Pages()[0]->ButtonAt(2, 5);
    ASSERT_NE(tributary, nullptr);
    ASSERT_FALSE(tributary->isChecked());
    const int sb = tributary->m_pLoop->GetCfgObject()->m_nSb;
    // A loop set on the node a while after the first read.
    link.node().setValue("k:5,2," + std::to_string(sb) + ",0", "2", 1);
    clock->clock().advance(base::Millis(100000));
    view->OnRefresh();
    EXPECT_TRUE(tributary->isChecked());
    EXPECT_GE(view->GetActiveLastScanTime(), first + 100);
}

}  // namespace

namespace {

// The titles of a page's tributary groups, in the order shown.
std::vector<std::string> TributaryTitles(const CTstLoopbackPropPage& page) {
    std::vector<QGroupBox*> boxes;
    for (CTstLoopButton* b : page.Buttons()) {
        auto* box = b->m_nGroup > 0 ? qobject_cast<QGroupBox*>(b->parentWidget()) : nullptr;
        if (box && std::find(boxes.begin(), boxes.end(), box) == boxes.end()) boxes.push_back(box);
    }
    std::vector<std::string> titles;
    for (QGroupBox* box : boxes) titles.push_back(box->title().toStdString());
    return titles;
}

struct GroupTitleCase {
    const char* profile;
    std::size_t page;
    // The node reports the same BFI connection for every bus, as a node may.
    bool oneConnection;
    std::vector<std::string> titles;
};

class GroupTitles : public LoopbackWindow, public ::testing::WithParamInterface<GroupTitleCase> {
protected:
    GroupTitles() : LoopbackWindow(GetParam().profile) {}
};

TEST_P(GroupTitles, EachTributaryGroupIsTitledByItsBusAndAnotherUnitsByThatUnit) {
    const GroupTitleCase& c = GetParam();
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    if (c.oneConnection) {
        ASSERT_NO_FATAL_FAILURE(oneConnectionForEveryBus());
    }
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);
    ASSERT_LT(c.page, view->Pages().size());
    EXPECT_EQ(TributaryTitles(*view->Pages()[c.page]), c.titles);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, GroupTitles,
    ::testing::Values(
        GroupTitleCase{"pelta_single", 0, false,
                       {"Tarvex 1 tributaries", "Tarvex 2 tributaries", "SLOT3A:Tarvex 3 tributaries"}},
        GroupTitleCase{"far_hops", 0, true,
                       {"Tarvex 1 tributaries", "Tarvex 2 tributaries", "SLOT3A:Tarvex 3 tributaries"}},
        GroupTitleCase{"pelta_protected", 2, false, {"Tarvex 1 tributaries"}},
        GroupTitleCase{"tresk_single", 0, false,
                       {"Tarvex 1 tributaries", "Tarvex 2 tributaries", "Tarvex 3 tributaries"}},
        GroupTitleCase{"demo", 1, false, {"Far-end IUA tributaries"}}));

// The node reports the same connection for its three Tarvex buses: their tributary rows name the same
// sub-blocks, so the node has one loop per channel, not three. One press is one loop: one button lit,
// one failure row when the node is stopped, one loop named for release.
class FarHopsLoopbackWindow : public LoopbackWindow {
protected:
    FarHopsLoopbackWindow() : LoopbackWindow("far_hops") {}
};

TEST_F(FarHopsLoopbackWindow, OnePressOnATributaryOfBusesSharingAConnectionIsOneLoop) {
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    ASSERT_NO_FATAL_FAILURE(oneConnectionForEveryBus());
    CTstLoopbackView* view = open();
    ASSERT_NE(view, nullptr);
    view->SetScanInterval(-1);
    CTstLoopbackPropPage* iu = view->Pages()[0];
    ASSERT_EQ(TributaryTitles(*iu).size(), 3u);
    CTstLoopButton* pressed = iu->ButtonAt(1, 2);
    ASSERT_NE(pressed, nullptr);
    ASSERT_NE(pressed->m_pLoop, nullptr);
    const std::string key = "k:5,2," + std::to_string(pressed->m_pLoop->GetCfgObject()->m_nSb) + ",";
    link.node().setValue(key + "0", "1", 1);
    view->OnRefresh();
    pressed->click();
    int lit = 0;
    for (CTstLoopButton* b : iu->Buttons()) lit += b->m_nGroup > 0 && b->isChecked() ? 1 : 0;
    EXPECT_EQ(lit, 1);
    int entries = 0;
    for (const CTstCoreCfgObject& e : view->Engine().Entries()) entries += e.m_pItem == pressed->m_pLoop->GetItem() ? 1 : 0;
    EXPECT_EQ(entries, 1);
    // A stopped node: the loop is listed once.
    link.node().injectFault("*", sim::Fault::Silence);
    int rows = -1;
    {
        tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
            rows = d.GetRowCount();
            d.reject();
        });
        view->OnSend();
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_EQ(rows, 1);
    link.node().clearFaults();
    view->OnSend();
    ASSERT_EQ(link.node().value(key + "0", 1).value_or(""), "2");
    // The release names it once.
    ui.answerMessage(fw::IdNo);
    closeWindow();
    ASSERT_FALSE(ui.messages().empty());
    const std::string& q = ui.messages().back().text;
    const std::size_t from = q.find(":\n\n"), to = q.find("\n\nRelease");
    ASSERT_NE(from, std::string::npos) << q;
    ASSERT_NE(to, std::string::npos) << q;
    const std::string listed = q.substr(from + 3, to - from - 3);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 0) << q;
}

}  // namespace
