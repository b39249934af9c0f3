#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollArea>

#include <cstdlib>
#include <sstream>
#include <unistd.h>

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "cross-connections/BankManagementDlg.h"
#include "cross-connections/CcoInstall.h"
#include "cross-connections/CcoWindow.h"
#include "cross-connections/core/CcoCore.h"
#include "shell/app/RegistryInfo.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/StruCmpReportDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "ui/ListView.h"
#include "tesk/ConnectFixture.h"
#include "tesk/KeptSecretsWatch.h"
#include "tesk/ModalWatch.h"
#include "tesk/Shots.h"

namespace {

class CcoWindow : public tesktest::ConnectFlow {
public:
    CcoWindow() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installCrossConnections();
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    CCcoView* Open() {
        if (!frame().Execute(32148)) return nullptr;
        return dynamic_cast<CCcoView*>(frame().GetViewSlot(16));
    }
    // Connected, the window open with its first connection removed (a change to send); every
    // message is noted and answered Yes.
    CCcoView* OpenWithAChange() {
        if (!start() || !connection().Connect()) return nullptr;
        CCcoView* view = Open();
        CCCUIConnection c;
        if (!view || view->Core().FindConnectionAt(1, 0, c) != 0) return nullptr;
        view->Core().RemoveConnections(&c, 1);
        ui.onMessage([this](const fw::MessageRequest& r) {
            asked.push_back(r.text);
            return fw::IdYes;
        });
        return view;
    }
    // The node-file roads installed, started and connected; the path of the test's node file ("" when
    // the connect failed).
    std::string ConnectForNodeFile(const std::string& stem) {
        tesk::installNodeOperations();
        tesk::installNodeFileCommands();
        if (!start()) return {};
        app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here: the connection tool reaches the node
        app->GetRegistryInfo()->m_bVerifyOnClose = false;
        if (!connection().Connect()) return {};
        return (std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()) + ".nod")).string();
    }
    std::vector<std::string> asked;
};

TEST_F(CcoWindow, OpensFromTheMenuWithOneTabPerBankReadOffTheUiThread) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    EXPECT_TRUE(frame().Query(32148).enabled());
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    QTabBar* tabs = view->TabCtrl().Tabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Default (Active)");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Backup");
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u);
    // The demo node's buses: 1 and 2 on the indoor unit, 3 on its plug-in unit.
    CCCOCore& core = view->Core();
    for (int port = 1; port <= 3; ++port) {
        unsigned type = 0;
        core.GetPortType(port, type);
        EXPECT_EQ(type, 0x10u << (port - 1)) << port;
    }
    std::vector<CCCUIConnection> shown;
    core.GetUIConnections(shown);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].name, "Trunk A");
}

// Where the main window has room, the window opens at the size of its view and side bar: nothing of
// either is cut off or scrolled.
TEST_F(CcoWindow, OpensWholeWhereTheMainWindowHasRoom) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    frame().resize(1600, 1000);
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    QWidget* window = frame().GetDocumentSlot(16)->GetFrame();
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->widget(), nullptr);
    tesktest::shoot(*window, "cco-window.png");
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    EXPECT_LE(scroll->widget()->height(), scroll->viewport()->height());
    QWidget* bar = window->findChild<QWidget*>("ccoSideBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->width(), bar->sizeHint().width());
}

TEST_F(CcoWindow, ListShowsTheBankOfTheTabAndRefreshMessagesFollowTheMode) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    view->SetStatusText("something");
    std::string status = "unset";
    view->m_onStatus = [&](const std::string& t) { status = t; };
    ASSERT_TRUE(frame().Execute(6109));  // to the list
    EXPECT_EQ(status, "");
    CCCOListCtrl* list = view->TabCtrl().List();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(2)->text(0).toStdString(), "Site link");
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "IUA TV1: CP: 1");
    view->TabCtrl().Tabs()->setCurrentIndex(1);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "Spare route");

    // The model changes behind the list: bus messages leave the list alone, a mode change refills it.
    CCCUIConnection c;
    ASSERT_EQ(view->Core().FindConnectionAt(1, 2, c), 0);
    view->Core().RemoveConnections(&c, 1);
    view->OnRefreshCcoUi(0);
    view->OnRefreshCcoUi(1);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "Spare route");
    view->OnRefreshCcoUi(2);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "No Connections");
}

TEST_F(CcoWindow, AddedRunIsSentOffTheUiThreadWhileTheWindowKeepsWorking) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(frame().Query(32092).enabled());
    view->m_runAdd = [](CCCOAddccDlg& dlg) {
        dlg.showModeless();
        // Bus 1 and the plug-in unit's bus 3 from channel 6 onwards (bus 2 carries four channels; the lists
        // skip channels in use).
        auto pick = [&](int id, const std::string& text) {
            QListWidget* l = dlg.List(id);
            for (int i = 0; i < l->count(); ++i)
                if (l->item(i)->text().toStdString() == text) l->setCurrentRow(i);
        };
        pick(CCCOAddccDlg::kPoint1, "IUA TV1 CP:6");
        pick(CCCOAddccDlg::kPoint2, "Plug-in TV3 CP:6");
        dlg.control(CCCOAddccDlg::kNumber)->setProperty("text", "3");
        const bool ok = dlg.ApplyConnection();
        dlg.endDialog(fw::IdCancel);
        return ok;
    };
    ASSERT_TRUE(frame().Execute(6106));
    std::vector<CCCUIConnection> shown;
    view->Core().GetUIConnections(shown);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[5].name, "CP1 2.8 <-> CP2 4.8");
    EXPECT_TRUE(frame().Query(32092).enabled());

    int ticks = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();
    // The graphic repaints while the send runs, when the watch catches the progress window open.
    tesktest::ModalWatch<CPrgsDlg> repaint([&](CPrgsDlg&) { view->TabCtrl().Graphic()->repaint(); });
    tesktest::ShowCounter<CPrgsDlg> progress([](CPrgsDlg&) { return true; });
    const std::size_t before = log.size();
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    ASSERT_TRUE(frame().Execute(32092));
    tick.stop();
    EXPECT_GT(log.size(), before);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u);
    EXPECT_GE(progress.count(), 1);
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(view->Core().IsModified());
    const std::string stored = link.node().value("sim:cco:conn:0").value_or("");
    EXPECT_NE(stored.find("CP1 2.6 <-> CP2 4.6"), std::string::npos) << stored;
}

// An edit the user takes back by hand leaves the window as the node has it: nothing to send, no
// question at closing. What differs from the node's banks still counts.
TEST_F(CcoWindow, AnEditTakenBackByHandLeavesNothingToSend) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    CCCOCore& core = view->Core();
    CCCUIConnection c;
    ASSERT_EQ(core.FindConnectionAt(1, 0, c), 0);
    BYTE bank = 0;
    core.GetCurrentBankId(bank);
    std::string bankName;
    ASSERT_GE(core.FenkModel().GetBankName(bank, bankName), 0);
    struct Case {
        const char* what;
        std::function<void()> edit;
        bool modified;
    } const cases[] = {
        {"removed and added again",
         [&] {
             core.RemoveConnections(&c, 1);
             core.AddConnections(&c, 1);
         },
         false},
        {"added again under another name",
         [&] {
             core.RemoveConnections(&c, 1);
             CCCUIConnection renamed = c;
             renamed.name = c.name + " 2";
             core.AddConnections(&renamed, 1);
         },
         true},
        {"bank renamed and named back",
         [&] {
             core.RenameBank(bank, "Other");
             core.RenameBank(bank, bankName);
         },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.edit();
        EXPECT_EQ(core.IsModified(), k.modified);
        EXPECT_EQ(frame().Query(32092).enabled(), k.modified);
        // Back to the node's banks for the next case.
        CCCUIConnection now;
        if (core.FindConnectionAt(1, 0, now) == 0 && now.name != c.name) {
            core.RemoveConnections(&now, 1);
            core.AddConnections(&c, 1);
        }
        EXPECT_FALSE(core.IsModified());
    }
    asked.clear();
    ui.onMessage([this](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return fw::IdNo;
    });
    CapwDocument* doc = frame().GetDocumentSlot(16);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->HasPendingChanges());
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
}

TEST_F(CcoWindow, ClosingAfterAFailedSendKeepsTheWindowAndItsChanges) {
    CCcoView* view = OpenWithAChange();
    ASSERT_NE(view, nullptr);
    link.node().injectFault("k:14,6,1,8", sim::Fault::RefuseFunctional);
    CapwDocument* doc = frame().GetDocumentSlot(16);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->HasPendingChanges());
    EXPECT_FALSE(doc->SaveModified());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("save changes to the network element"), std::string::npos);
    // The bank the write stopped at is named with what it holds.
    EXPECT_EQ(asked[1],
              "Sending the cross-connections to the \n network element failed\n\nThe cross-connections "
              "stopped while bank 1 was being replaced: refused by the node ('#': functional error).");
    EXPECT_TRUE(view->Core().IsModified());
    link.node().clearFaults();
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_FALSE(view->Core().IsModified());
    EXPECT_EQ(link.node().value("sim:cco:conn:0").value_or("").find("Trunk A"), std::string::npos);
}

// A send whose wait on a silent node the user cancels says it was cancelled, not that it failed, and
// keeps the window's changes.
TEST_F(CcoWindow, ACancelledSendSaysItWasCancelled) {
    CCcoView* view = OpenWithAChange();
    ASSERT_NE(view, nullptr);
    link.node().injectFault("*", sim::Fault::Silence);
    // Time stands still: only the Cancel, never the link's give-up, ends the wait on a loaded machine.
    clock->clock().setAutoAdvance(false);
    tesktest::ModalWatch<CPrgsDlg> cancel([](CPrgsDlg& d) { d.CancelButton()->click(); });
    ASSERT_TRUE(frame().Execute(32092));
    clock->clock().setAutoAdvance(true);
    EXPECT_GE(cancel.count(), 1);
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().find("network element was cancelled"), std::string::npos) << asked.back();
    for (const std::string& t : asked) EXPECT_EQ(t.find("failed"), std::string::npos) << t;
    EXPECT_TRUE(view->Core().IsModified());
    link.node().clearFaults();
}

// A window whose first read the node leaves unanswered, or the user cancels, does not open: an empty
// window would pass for a node without connections.
TEST_F(CcoWindow, AFirstReadThatGotNothingOpensNoWindow) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "left unanswered");
        link.node().injectFault("*", sim::Fault::Silence);
        clock->clock().setAutoAdvance(!cancel);
        tesktest::ModalWatch<CPrgsDlg> progress([&](CPrgsDlg& d) {
            if (cancel) d.CancelButton()->click();
        });
        int listed = 0;
        tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
            ++listed;
            d.endDialog(fw::IdOk);
        });
        asked.clear();
        ui.onMessage([this](const fw::MessageRequest& r) {
            asked.push_back(r.text);
            return fw::IdCancel;  // no second try
        });
        EXPECT_EQ(Open(), nullptr);
        clock->clock().setAutoAdvance(true);
        if (cancel) {
            EXPECT_GE(progress.count(), 1);
        } else {
            EXPECT_TRUE(listed > 0 || !asked.empty()) << "the failed read was not said";
        }
        for (const std::string& t : asked) EXPECT_EQ(t.find("occured"), std::string::npos) << t;
        link.node().clearFaults();
    }
}

// A read the node refuses part of opens no window, and the question to try again says what the node
// did not give and why.
TEST_F(CcoWindow, AFailedReadSaysWhatTheNodeDidNotGiveAndWhy) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    const struct {
        const char* refused;
        sim::Fault fault;
        const char* said;
    } cases[] = {{"k:14,6,1,2", sim::Fault::RefuseFunctional,
                  "The node did not give its list of banks: refused by the node ('#': functional error)."},
                 {"k:14,6,1,1", sim::Fault::RefuseFunctional,
                  "The node did not give the bank it runs: refused by the node ('#': functional error)."},
                 {"k:14,6,7,1", sim::Fault::Silence, "The node stopped answering: no answer in time."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        link.node().injectFault(c.refused, c.fault);
        asked.clear();
        ui.onMessage([this](const fw::MessageRequest& r) {
            asked.push_back(r.text);
            return fw::IdCancel;
        });
        EXPECT_EQ(Open(), nullptr);
        link.node().clearFaults();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(c.said), std::string::npos) << asked[0];
        EXPECT_NE(asked[0].find("\nReading failed. Do you want to try again?"), std::string::npos) << asked[0];
    }
}

// A bank's connection rows without their serial numbers.
std::string ConnectionsOf(sim::SimNode& node, int bank) {
    std::istringstream rows(node.value("sim:cco:conn:" + std::to_string(bank)).value_or(""));
    std::string out;
    for (std::string row; std::getline(rows, row);)
        if (!row.empty()) out += row.substr(row.find(';') + 1) + "\n";
    return out;
}

// The user removed a bank; the node keeps it when the send deletes it, after the other deletions have
// gone well or not: the send fails and says which bank is still on the node and why, the banks it
// kept are written, and the window's change stays unsent.
TEST_F(CcoWindow, ABankTheNodeDoesNotDeleteFailsTheSend) {
    const struct {
        sim::Fault fault;
        int times;
        const char* said;
        const char* banksAfter;
    } cases[] = {
        {sim::Fault::RefuseFunctional, 1,
         "Cross-connection bank 3 is still on the node: it was not deleted, refused by the node ('#': "
         "functional error).",
         "0;0;Default\n1;0;Spare bank\n2;0;Third\n"},
        // The node deleted it, but no answer said so.
        {sim::Fault::AnswerLost, -1,
         "Cross-connection bank 3 may still be on the node: no answer came to its deletion (no answer in "
         "time).",
         "0;0;Default\n1;0;Spare bank\n"}};
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    sim::SimNode& node = link.node();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        node.setValue("sim:cco:banks", "0;0;Default\n1;0;Backup\n2;0;Third\n");
        node.setValue("sim:cco:conn:1", "1;16;18;16;34;Spare\n");
        node.setValue("sim:cco:conn:2", "1;16;21;16;51;Third link\n");
        CCcoView* view = Open();
        ASSERT_NE(view, nullptr);
        CCCOCore& core = view->Core();
        ASSERT_EQ(view->TabCtrl().Tabs()->count(), 3);
        ASSERT_EQ(core.RenameBank(1, "Spare bank"), 0);
        ASSERT_EQ(core.RemoveBank(2), 0);
        // The scratch bank's deletion goes through; the deletion of the bank the user removed does not.
        node.injectFault("k:14,6,1,4", c.fault, c.times, 0, 1);
        asked.clear();
        ui.onMessage([this](const fw::MessageRequest& r) {
            asked.push_back(r.text);
            return fw::IdYes;
        });
        ASSERT_TRUE(frame().Execute(32092));
        node.clearFaults();
        ASSERT_FALSE(asked.empty());
        // The banks written before are named first.
        EXPECT_NE(asked.back().find(
                      "network element failed\n\nCross-connection bank 1 already holds what this "
                      "send gave it.\nCross-connection bank 2 already holds what this send gave it.\n" +
                      std::string(c.said)),
                  std::string::npos)
            << asked.back();
        EXPECT_TRUE(core.IsModified());
        EXPECT_TRUE(frame().Query(32092).enabled());
        EXPECT_EQ(node.value("sim:cco:active"), "0");
        const std::string banksAfter = c.banksAfter;
        EXPECT_EQ(node.value("sim:cco:banks").value_or(""), banksAfter);
        EXPECT_EQ(ConnectionsOf(node, 1), "16;18;16;34;Spare\n");
        EXPECT_EQ(ConnectionsOf(node, 2), banksAfter.find("Third") != std::string::npos ? "16;21;16;51;Third link\n" : "");
        EXPECT_NE(ConnectionsOf(node, 0).find("Trunk A"), std::string::npos);
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdNo; });
        ASSERT_TRUE(frame().CloseNodeWindows());
        ASSERT_EQ(frame().GetDocumentSlot(16), nullptr);
    }
}

struct UnnamedBankCase {
    const char* what;
    const char* banks;  // the node's banks: id;status;name
    const char* active;
    const char* banksAfter;  // "" when the node keeps its banks
};

class CcoWindowUnnamedBank : public CcoWindow, public ::testing::WithParamInterface<UnnamedBankCase> {};

// The node holds a bank without a name that no send of this program left behind: opening the window
// moves no connections into a named bank. A running one is shown as it is; any other is offered for
// deletion, and Yes deletes that bank alone.
TEST_P(CcoWindowUnnamedBank, NoNamedBankTakesItsConnectionsOnAGuess) {
    const UnnamedBankCase& c = GetParam();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    sim::SimNode& node = link.node();
    node.setValue("sim:cco:banks", c.banks);
    node.setValue("sim:cco:conn:2", "1;16;21;16;51;Moved\n");
    node.setValue("sim:cco:active", c.active);
    const std::string defaultHeld = ConnectionsOf(node, 0);
    ASSERT_NE(defaultHeld.find("Trunk A"), std::string::npos) << defaultHeld;
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return fw::IdYes;
    });
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    const bool offered = *c.banksAfter != 0;
    ASSERT_EQ(asked.size(), offered ? 1u : 0u) << c.what;
    if (offered) {
        EXPECT_NE(asked[0].find("The node holds cross-connection bank 3 without a name."), std::string::npos)
            << asked[0];
        EXPECT_EQ(asked[0].find("cut off"), std::string::npos) << asked[0];
        EXPECT_EQ(asked[0].find("Default"), std::string::npos) << asked[0];
    }
    EXPECT_FALSE(view->Core().IsModified()) << c.what;
    EXPECT_EQ(view->TabCtrl().Tabs()->count(), offered ? 2 : 3) << c.what;
    EXPECT_EQ(node.value("sim:cco:active"), c.active) << c.what;
    EXPECT_EQ(node.value("sim:cco:banks").value_or(""), offered ? c.banksAfter : c.banks) << c.what;
    EXPECT_EQ(ConnectionsOf(node, 0), defaultHeld) << c.what;
    if (!offered) {
        EXPECT_EQ(ConnectionsOf(node, 2), "16;21;16;51;Moved\n") << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Banks, CcoWindowUnnamedBank,
    ::testing::Values(UnnamedBankCase{"running, no name", "0;0;Default\n1;0;Backup\n2;0;\n", "2", ""},
                      UnnamedBankCase{"running, a name of blanks", "0;0;Default\n1;0;Backup\n2;0;   \n", "2", ""},
                      UnnamedBankCase{"not running", "0;0;Default\n1;0;Backup\n2;0;\n", "0",
                                      "0;0;Default\n1;0;Backup\n"}));

TEST_F(CcoWindow, SavingANodeFileKeepsUnsentEditsUnsent) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    CCCUIConnection c;
    ASSERT_EQ(view->Core().FindConnectionAt(1, 0, c), 0);
    view->Core().RemoveConnections(&c, 1);
    ASSERT_TRUE(frame().Query(32092).enabled());
    const std::string path = ::testing::TempDir() + "/cco_unsent_" + std::to_string(::getpid()) + ".nod";
    {
        CFioFileNode file(app->GetModel());
        ASSERT_TRUE(file.Save(path));
    }
    std::remove(path.c_str());
    // The file holds the edit; the node does not, so Send stays on and closing still asks.
    CcoStorageBank bank;
    ASSERT_EQ(view->Core().NodeFileIF().GetEntry(0, bank), 0);
    EXPECT_EQ(bank.connections.size(), 2u);
    EXPECT_TRUE(view->Core().IsModified());
    EXPECT_TRUE(frame().Query(32092).enabled());
    CapwDocument* doc = frame().GetDocumentSlot(16);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->HasPendingChanges());
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return fw::IdYes;
    });
    EXPECT_TRUE(doc->SaveModified());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("save changes to the network element"), std::string::npos);
    EXPECT_EQ(link.node().value("sim:cco:conn:0").value_or("").find("Trunk A"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(CcoWindow, GraphicRemoveAndUndoThroughTheEditMenuKeepTheName) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    EXPECT_FALSE(frame().Query(32099).enabled());
    view->TabCtrl().Graphic()->Machine().OnCellDown(CcoCellId(1, 0));
    EXPECT_TRUE(frame().Query(32099).enabled());
    EXPECT_FALSE(frame().Query(32091).enabled());  // the main Refresh while this window is active
    ASSERT_TRUE(frame().Execute(32099));
    std::vector<CCCUIConnection> shown;
    view->Core().GetUIConnections(shown);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(frame().Query(57643).enabled());
    ASSERT_TRUE(frame().Execute(57643));
    view->Core().GetUIConnections(shown);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.back().name, "Trunk A");
}

// A connection removed from a bank that Banks then deletes, and a new bank takes that bank's number
// and runs: Undo, in the list and in the picture, puts nothing into the new bank.
TEST_F(CcoWindow, UndoOfAConnectionWhoseBankWasDeletedAddsItToNoOtherBank) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "list" : "picture");
        CCcoView* view = Open();
        ASSERT_NE(view, nullptr);
        CCCOCore& core = view->Core();
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
        if (list != (core.GetViewMode() == 1)) ASSERT_TRUE(frame().Execute(6109));
        view->TabCtrl().Tabs()->setCurrentIndex(1);
        if (list)
            view->TabCtrl().List()->selectAll();
        else
            view->TabCtrl().Graphic()->Machine().OnCellDown(CcoCellId(1, 2));
        ASSERT_TRUE(frame().Execute(6107));
        std::vector<CCCConnection> held;
        core.GetBankConnections(1, held);
        ASSERT_TRUE(held.empty());
        ASSERT_TRUE(frame().Query(57643).enabled());
        // Bank 2 goes; a new bank takes its number and runs; bank 1 goes too.
        tesktest::ModalWatch<CBankManagementDlg> banks([](CBankManagementDlg& d) {
            auto only = [&d](BYTE id) {
                for (int row = 0; row < d.List().itemCount(); ++row)
                    d.List().setItemSelected(row, d.List().itemData(row) == id);
            };
            only(1);
            d.OnDeleteBank();
            d.SetNameAsker([](CEditNameDlg& name) {
                name.SetName("Fresh");
                return true;
            });
            d.OnAddBank();
            only(1);
            d.OnActivateBank();
            only(0);
            d.OnDeleteBank();
            d.endDialog(fw::IdOk);
        });
        ASSERT_TRUE(frame().Execute(32200));
        ASSERT_EQ(banks.count(), 1);
        std::string name;
        ASSERT_GE(core.GetBankName(1, name), 0);
        ASSERT_EQ(name, "Fresh");
        BYTE current = 0xFF;
        core.GetCurrentBankId(current);
        ASSERT_EQ(current, 1);
        asked.clear();
        ui.onMessage([this](const fw::MessageRequest& r) {
            asked.push_back(r.text);
            return fw::IdOk;
        });
        frame().Execute(57643);
        core.GetBankConnections(1, held);
        EXPECT_TRUE(held.empty()) << held.size();
        EXPECT_EQ(asked, std::vector<std::string>{"The bank of the removed connections no longer exists."});
        EXPECT_FALSE(frame().Query(57643).enabled());
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdNo; });
        ASSERT_TRUE(frame().CloseNodeWindows());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CcoWindow, ListUndoOfThreeRowsReturnsThemToTheirBank) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdYes; });
    ASSERT_TRUE(frame().Execute(6109));
    CCCOListCtrl* list = view->TabCtrl().List();
    list->selectAll();
    ASSERT_TRUE(frame().Execute(6107));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "No Connections");
    view->TabCtrl().Tabs()->setCurrentIndex(1);
    ASSERT_TRUE(frame().Execute(57643));
    ASSERT_EQ(list->topLevelItemCount(), 1);  // the Backup bank is untouched
    std::vector<CCCConnection> first;
    view->Core().GetBankConnections(0, first);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2].name, "Site link");
}

TEST_F(CcoWindow, ExportAndPrintHoldEveryBank) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(frame().Query(32095).enabled());
    const std::string csv = view->ExportText("csv");
    EXPECT_NE(csv.find("\"Bank label :Backup\",\"\",\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\"Spare route\",\"IUA TV1: CP:3\",\"IUA TV2: CP:3\",\"\",\r\n"), std::string::npos);
    const std::string txt = view->ExportText("TXT");
    EXPECT_NE(txt.find("Trunk A\tIUA TV1: CP:1\tIUA TV2: CP:1\t\t\r\n"), std::string::npos);
    const std::string pdf = (std::filesystem::temp_directory_path() / ("cco-" + std::to_string(::getpid()) + ".pdf")).string();
    EXPECT_EQ(fw::printToPdf(*view, pdf), 1);
    std::filesystem::remove(pdf);
}

TEST_F(CcoWindow, RenameRefusesBlankNames) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    CCCUIConnection c;
    ASSERT_EQ(view->Core().FindConnectionAt(1, 0, c), 0);
    CCCOEditConName dlg(view->Core());
    dlg.SetConnection(c);
    dlg.showModeless();
    ui.answerMessage(fw::IdOk);
    dlg.control(CCCOEditConName::kName)->setProperty("text", "   ");
    dlg.accept();
    EXPECT_FALSE(dlg.isFinished());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Connection name can not be empty.");
    dlg.control(CCCOEditConName::kName)->setProperty("text", " Main ");
    dlg.accept();
    EXPECT_TRUE(dlg.isFinished());
    EXPECT_EQ(dlg.GetName(), "Main");
}

}  // namespace

namespace {

class CcoWindowTorm : public tesktest::ConnectFlow {
public:
    CcoWindowTorm() : ConnectFlow("pelta_units") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installCrossConnections();
    }
};

TEST_F(CcoWindowTorm, SioCapacityReservesTheFirstChannels) {
    link.node().setValue("k:6,5,4,200,1,0", "8", 3);
    link.node().setValue("k:6,5,5,200,1,0", "6", 3);
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ASSERT_TRUE(app->GetMainFrame()->Execute(32148));
    auto* view = dynamic_cast<CCcoView*>(app->GetMainFrame()->GetViewSlot(16));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ReservedPort3(), 4);
    EXPECT_EQ(view->ReservedPort2(), 3);
    CcoClickMachine& m = view->TabCtrl().Graphic()->Machine();
    EXPECT_TRUE(m.IsReserved(2, 2));
    EXPECT_FALSE(m.IsReserved(2, 3));
}

}  // namespace

namespace {

class CcoWindowProtected : public tesktest::ConnectFlow {
public:
    CcoWindowProtected() : ConnectFlow("pelta_protected") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installCrossConnections();
    }
};

// A protected node, the session without write rights: the node refuses the send's first write with
// '!'. The user is asked for the password; cancelled, the message gives the node's reason and the node
// keeps its banks; given, the send goes through.
TEST_F(CcoWindowProtected, ASendWithoutRightsIsRefusedWithTheNodesReason) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    sim::SimNode& node = link.node();
    node.setValue("sim:cco:banks", "0;0;Day\n1;0;Night\n");
    node.setValue("sim:cco:active", "0");
    node.setValue("sim:cco:conn:1", "1;16;18;17;2;night\n");
    ASSERT_FALSE(node.hasRights());
    auto* frame = app->GetMainFrame();
    ASSERT_TRUE(frame->Execute(32148));
    auto* view = dynamic_cast<CCcoView*>(frame->GetViewSlot(16));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Core().RenameBank(1, "Late"), 0);
    std::vector<std::string> asked;
    ui.onMessage([&asked](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return fw::IdYes;
    });
    const std::string banks = node.value("sim:cco:banks").value_or("");
    {
        int prompts = 0;
        tesktest::ModalWatch<CSecPrivPasswordOvraDlg> cancel([&prompts](CSecPrivPasswordOvraDlg& d) {
            ++prompts;
            d.endDialog(fw::IdCancel);
        });
        ASSERT_TRUE(frame->Execute(32092));
        EXPECT_EQ(prompts, 1);
    }
    EXPECT_EQ(node.value("sim:cco:banks").value_or(""), banks);
    EXPECT_EQ(ConnectionsOf(node, 1), "16;18;17;2;night\n");
    EXPECT_TRUE(view->Core().IsModified());
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().find("refused by the node ('!': missing rights)"), std::string::npos) << asked.back();
    asked.clear();
    {
        tesktest::ModalWatch<CSecPrivPasswordOvraDlg> give([](CSecPrivPasswordOvraDlg& d) {
            d.setItemText(9202, "pelta77");
            d.control<QPushButton>(9207)->click();
        });
        ASSERT_TRUE(frame->Execute(32092));
    }
    EXPECT_FALSE(view->Core().IsModified()) << ::testing::PrintToString(asked);
    EXPECT_NE(node.value("sim:cco:banks").value_or("").find("1;0;Late"), std::string::npos)
        << node.value("sim:cco:banks").value_or("");
    EXPECT_EQ(ConnectionsOf(node, 1), "16;18;17;2;night\n");
}

TEST_F(CcoWindow, PopupMenuAndKeysReachTheView) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    ui.answerPopup(6109);
    view->PopupMenu(QPoint(10, 10), true);
    EXPECT_EQ(view->Core().GetViewMode(), 1);
    ASSERT_FALSE(ui.lastPopup().empty());
    ui.answerPopup(6109);
    view->PopupMenu(QPoint(10, 10), false);
    EXPECT_EQ(view->Core().GetViewMode(), 0);
    // Delete on the graphic view removes the selected connection after asking.
    CCCOCtrl* graphic = view->TabCtrl().Graphic();
    graphic->Machine().OnCellDown(CcoCellId(2, 1));
    ui.answerMessage(fw::IdYes);
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(graphic, &del);
    std::vector<CCCUIConnection> shown;
    view->Core().GetUIConnections(shown);
    EXPECT_EQ(shown.size(), 2u);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Are you sure you want to delete the selected connection?");
}

// File > Send All of a node file whose window holds a change takes the change into the file and sends
// it, as the connected Send All has the window send first, instead of sending none of the file's
// cross-connections and saying the file was sent.
TEST_F(CcoWindow, SendAllOfANodeFileTakesTheWindowsChangeAlong) {
    tesk::installNodeOperations();
    tesk::installNodeFileCommands();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ccosend_" + std::to_string(::getpid()) + ".nod")).string();
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here: the connection tool reaches the node
    ASSERT_TRUE(connection().Connect());
    ui.onMessage([](const fw::MessageRequest& m) {
        return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    connection().Disconnect();
    ui.answerFile(path);
    ASSERT_EQ(CApwNodeFiles::Of(frame())->OpenNodeFile(), 1);
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    CCCUIConnection c;
    ASSERT_EQ(view->Core().FindConnectionAt(1, 0, c), 0);
    ASSERT_EQ(c.name, "Trunk A");
    ASSERT_EQ(view->Core().RemoveConnections(&c, 1), 0);
    ASSERT_NE(ConnectionsOf(link.node(), 0).find("Trunk A"), std::string::npos);
    asked.clear();
    ui.onMessage([this](const fw::MessageRequest& m) {
        asked.push_back(m.text);
        return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    tesktest::KeptSecretsWatch keptSecrets;
    frame().Execute(32093);
    const std::string held = ConnectionsOf(link.node(), 0);
    EXPECT_EQ(held.find("Trunk A"), std::string::npos) << held;
    EXPECT_NE(held.find("Site link"), std::string::npos) << held;
    EXPECT_FALSE(view->Core().IsModified());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "The node file was sent to the node."), asked.end());
    std::filesystem::remove(path);
}

// A node file's Send All that the node refuses in the middle of the cross-connections: the message
// gives the node's reason and where it stopped; a bank the file keeps never serves as the scratch bank,
// so every bank of the node stays as it was.
TEST_F(CcoWindow, ARefusedSendAllOfANodeFileSaysWhatTheBankHolds) {
    const std::string path = ConnectForNodeFile("ccorefused_");
    ASSERT_FALSE(path.empty());
    ASSERT_NO_FATAL_FAILURE(saveAsAndReopen(path));
    sim::SimNode& node = link.node();
    const std::string banks = node.value("sim:cco:banks").value_or(""), running = ConnectionsOf(node, 0),
                      other = ConnectionsOf(node, 1);
    ASSERT_EQ(node.value("sim:cco:active"), "0");
    ASSERT_NE(banks.find("1;"), std::string::npos) << banks;
    ASSERT_GE(std::count(running.begin(), running.end(), '\n'), 2) << running;
    node.injectFault("k:14,6,1,9", sim::Fault::RefuseFunctional, -1, 0, 1);
    tesktest::KeptSecretsWatch keptSecrets;
    asked.clear();
    ui.onMessage([this](const fw::MessageRequest& m) {
        asked.push_back(m.text);
        return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    frame().Execute(32093);
    EXPECT_EQ(node.value("sim:cco:active"), "0");
    EXPECT_EQ(node.value("sim:cco:banks").value_or(""), banks);
    EXPECT_EQ(ConnectionsOf(node, 0), running);
    EXPECT_EQ(ConnectionsOf(node, 1), other);
    const auto said = std::find_if(asked.begin(), asked.end(), [](const std::string& t) {
        return t.rfind("The node file was not sent", 0) == 0;
    });
    ASSERT_NE(said, asked.end()) << ::testing::PrintToString(asked);
    EXPECT_NE(said->find(
                  "The cross-connections stopped at the scratch bank 3, refused by the node ('#': functional "
                  "error): cross-connection bank 1, which the node runs, is as it was."),
              std::string::npos)
        << *said;
    std::filesystem::remove(path);
}

// Offline with the window open, the node file is sent, then the node gets a bank of its own (another
// manager, or the file sent next to another node), and the file goes again: the second send asks for
// the node's banks afresh, so that bank never serves as the scratch bank. Cut at the scratch bank, the
// node keeps it as it was.
TEST_F(CcoWindow, ANodeFileSentAgainAsksForTheNodesBanksAgain) {
    const std::string path = ConnectForNodeFile("ccoagain_");
    ASSERT_FALSE(path.empty());
    ui.onMessage([](const fw::MessageRequest& m) {
        return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    ASSERT_NO_FATAL_FAILURE(saveAsAndReopen(path));
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    sim::SimNode& node = link.node();
    asked.clear();
    ui.onMessage([this](const fw::MessageRequest& m) {
        asked.push_back(m.text);
        return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    tesktest::ModalWatch<CPrgsResultDlg> failures([this](CPrgsResultDlg& d) {
        asked.push_back("result list: " + d.itemText(9004));
        d.endDialog(fw::IdOk);
    });
    tesktest::ModalWatch<CApwStruCmpReportDlg> comparison([](CApwStruCmpReportDlg& d) { d.endDialog(fw::IdOk); });
    frame().Execute(32093);
    ASSERT_NE(std::find(asked.begin(), asked.end(), "The node file was sent to the node."), asked.end())
        << ::testing::PrintToString(asked);
    ASSERT_EQ(node.value("sim:cco:active"), "0");
    node.setValue("sim:cco:banks", node.value("sim:cco:banks").value_or("") + "2;0;Spare\n");
    node.setValue("sim:cco:conn:2", "1;16;20;16;36;spare\n");
    const std::string spare = ConnectionsOf(node, 2);
    ASSERT_FALSE(spare.empty());
    // A change in the window, kept in the file's block, and the send cut at its scratch bank's second write.
    CCCUIConnection c;
    ASSERT_EQ(view->Core().FindConnectionAt(1, 0, c), 0);
    ASSERT_EQ(view->Core().RemoveConnections(&c, 1), 0);
    ASSERT_EQ(view->Core().SaveToStorage(), 0);
    node.injectFault("k:14,6,1,9", sim::Fault::RefuseFunctional, -1, 0, 1);
    asked.clear();
    frame().Execute(32093);
    node.clearFaults();
    EXPECT_NE(node.value("sim:cco:banks").value_or("").find("2;0;Spare"), std::string::npos)
        << node.value("sim:cco:banks").value_or("") << "\n"
        << ::testing::PrintToString(asked);
    EXPECT_EQ(ConnectionsOf(node, 2), spare) << ::testing::PrintToString(asked);
    EXPECT_EQ(node.value("sim:cco:active"), "0");
    std::filesystem::remove(path);
}

// A node file holding four banks goes to a node that runs the file's active bank: no bank is free to
// carry it while it is rewritten. The send stops before it writes anything, of the banks or of the
// file's settings, and says why and what the user can do; no bank of the node is lent or touched.
// Likewise when the node does not give its list of banks.
TEST_F(CcoWindow, ANodeFileSendThatCannotWriteTheBanksWritesNothing) {
    const std::string path = ConnectForNodeFile("cconofree_");
    ASSERT_FALSE(path.empty());
    const struct {
        const char* what;
        const char* refused;  // null: four banks kept
        sim::Fault fault;
        const char* header;  // the message's first line: nothing of the file was sent
        const char* said;
    } cases[] = {
        {"four banks kept", nullptr, sim::Fault::None, "The node file was not sent.",
         "No cross-connection bank was written: the node runs cross-connection bank 1, which this send rewrites "
         "through a free bank, and all four banks are kept. Delete a bank, or make another bank the active one, "
         "and send again."},
        {"bank list refused", "k:14,6,1,2", sim::Fault::RefuseFunctional, "The node file was not sent.",
         "The node did not give its list of cross-connection banks: refused by the node ('#': functional "
         "error). No cross-connection bank was written."},
        {"bank list unanswered", "k:14,6,1,2", sim::Fault::Silence,
         "The node does not answer. The node file was not sent.",
         "The node did not give its list of cross-connection banks"},
        // After those, a send the node does not answer from its first read on: it came to no bank, and
        // the banks' text of the send before is not its own.
        {"node silent", "*", sim::Fault::Silence, "The node does not answer. The node file was not sent.", ""},
    };
    sim::SimNode& node = link.node();
    node.setValue("sim:cco:banks", "0;0;Day\n1;0;Night\n2;0;Spare\n3;0;Last\n");
    node.setValue("sim:cco:active", "0");
    node.setValue("sim:cco:conn:2", "1;16;20;16;36;spare\n");
    node.setValue("sim:cco:conn:3", "1;16;22;16;38;last\n");
    ui.onMessage([](const fw::MessageRequest& m) {
        return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    ASSERT_NO_FATAL_FAILURE(saveAsAndReopen(path));
    CCCOCore* core = tesk::CcoCoreOf(*app);
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->NodeFileIF().GetBankCount(), 4);
    // The file's node name differs from the node's: a send that wrote anything would change it.
    CQelNe* ne = app->GetNodePtr();
    CCfgObject* name = ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->SetValueFromString("Edited"));
    name->SetAsModified();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string banks = node.value("sim:cco:banks").value_or("");
        const std::string held[] = {ConnectionsOf(node, 0), ConnectionsOf(node, 1), ConnectionsOf(node, 2),
                                    ConnectionsOf(node, 3)};
        if (c.refused) node.injectFault(c.refused, c.fault);
        node.clearReceived();
        asked.clear();
        ui.onMessage([this](const fw::MessageRequest& m) {
            asked.push_back(m.text);
            return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
        });
        tesktest::ModalWatch<CPrgsResultDlg> failures([this](CPrgsResultDlg& d) {
            asked.push_back("result list: " + d.itemText(9004));
            d.endDialog(fw::IdOk);
        });
        frame().Execute(32093);
        node.clearFaults();
        for (const std::string& r : node.received()) {
            EXPECT_NE(r.rfind("k:4,2,1,", 0), 0u) << r;
            if (r.rfind("k:14,6,1,", 0) == 0) {
                const int what = std::atoi(r.c_str() + 9);
                EXPECT_TRUE(what == 1 || what == 2) << r;
            }
        }
        EXPECT_EQ(node.value("sim:cco:banks").value_or(""), banks);
        EXPECT_EQ(node.value("sim:cco:active"), "0");
        for (int b = 0; b < 4; ++b) EXPECT_EQ(ConnectionsOf(node, b), held[b]) << "bank " << b + 1;
        EXPECT_TRUE(name->IsModified());
        // Nothing of the file reached the node, and the header says so; the banks' text is this send's.
        const std::string whole = *c.said ? std::string(c.header) + "\n\n" + c.said : std::string(c.header);
        const auto said = std::find_if(asked.begin(), asked.end(),
                                       [&](const std::string& t) { return t.rfind(whole, 0) == 0; });
        EXPECT_NE(said, asked.end()) << ::testing::PrintToString(asked);
        if (!*c.said && said != asked.end()) EXPECT_EQ(*said, whole);
        EXPECT_EQ(std::find(asked.begin(), asked.end(), "The node file was sent to the node."), asked.end());
    }
    std::filesystem::remove(path);
}

// Offline, a node file whose cross-connection block is empty (it holds no banks): the window says so
// in its list and in its picture, where an empty window would read as a bank without connections.
TEST_F(CcoWindow, OfflineANodeFileWithNoBanksSaysItHoldsNone) {
    tesk::installNodeFileCommands();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("cconobanks_" + std::to_string(::getpid()) + ".nod")).string();
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_bVerifyOnClose = false;
    ASSERT_TRUE(connection().Connect());
    ASSERT_NO_FATAL_FAILURE(saveAsAndReopen(path));
    // The file's cross-connection block as one that holds nothing.
    CCCOCore* core = tesk::CcoCoreOf(*app);
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->NodeFileIF().SetStorageData(nullptr, 0), 0);
    CCcoView* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->TabCtrl().Tabs()->count(), 0);
    const QString none = QStringLiteral("The node file holds no cross-connection banks.");
    view->TabCtrl().ShowMode(1);
    auto* list = view->findChild<QTreeWidget*>("ccoList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), none);
    tesktest::shoot(*view, "cco-no-banks-list.png");
    view->TabCtrl().ShowMode(0);
    tesktest::shoot(*view, "cco-no-banks-picture.png");
    std::filesystem::remove(path);
}

// The node refuses the name of its second bank when the window opens: the window says which bank and
// why, shows it as not read, refuses to change it, and the send of the user's change to the first
// bank leaves the second on the node as it was.
TEST_F(CcoWindow, ABankTheNodeDidNotGiveIsNamedAndLeftAsItIsOnTheNode) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    sim::SimNode& node = link.node();
    const std::string backup = ConnectionsOf(node, 1);
    ASSERT_NE(backup.find("Spare route"), std::string::npos) << backup;
    node.injectFault("k:14,6,1,15", sim::Fault::RefuseFunctional, 1, 0, 1);
    asked.clear();
    ui.onMessage([this](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return fw::IdYes;
    });
    CCcoView* view = Open();
    node.clearFaults();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Bank 2: its name, refused by the node ('#': functional error)."),
              std::string::npos)
        << asked[0];
    QTabBar* tabs = view->TabCtrl().Tabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Bank 2 (not read)");
    tabs->setCurrentIndex(1);
    tesktest::shoot(*view, "cco-bank-not-read.png");
    asked.clear();
    view->TabCtrl().RemoveConnection();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("bank 2 was not read"), std::string::npos) << asked[0];
    tabs->setCurrentIndex(0);
    CCCUIConnection c;
    ASSERT_EQ(view->Core().FindConnectionAt(1, 0, c), 0);
    ASSERT_EQ(view->Core().RemoveConnections(&c, 1), 0);
    ASSERT_TRUE(frame().Execute(32092));
    EXPECT_FALSE(view->Core().IsModified());
    EXPECT_EQ(ConnectionsOf(node, 0).find("Trunk A"), std::string::npos) << ConnectionsOf(node, 0);
    EXPECT_EQ(ConnectionsOf(node, 1), backup);
    EXPECT_NE(node.value("sim:cco:banks").value_or("").find(";Backup"), std::string::npos)
        << node.value("sim:cco:banks").value_or("");
}

// Save As with the window closed reads the banks itself: a bank the node does not give whole goes into
// the file marked not read, and the user is told so before choosing the file.
TEST_F(CcoWindow, SaveAsWithTheWindowClosedNamesTheBankItCouldNotRead) {
    tesk::installNodeFileCommands();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ccounread_" + std::to_string(::getpid()) + ".nod")).string();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    link.node().injectFault("k:14,6,1,15", sim::Fault::RefuseFunctional, 1, 0, 1);
    ui.onMessage([this](const fw::MessageRequest& m) {
        asked.push_back(m.text);
        return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    link.node().clearFaults();
    const auto told = std::find_if(asked.begin(), asked.end(), [](const std::string& t) {
        return t.find("The node did not give these whole") != std::string::npos;
    });
    ASSERT_NE(told, asked.end()) << ::testing::PrintToString(asked);
    EXPECT_NE(told->find("Cross-connection bank 2"), std::string::npos) << *told;
    EXPECT_EQ(told->find("bank 1"), std::string::npos) << *told;
    // The next Save As asks the node for the bank again: got whole, nothing is said of it.
    asked.clear();
    ui.answerFile(path);
    ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
    EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](const std::string& t) {
        return t.find("did not give these whole") != std::string::npos;
    })) << ::testing::PrintToString(asked);
    std::filesystem::remove(path);
}

}  // namespace

namespace {

// Connected, a Save As reads the banks into the node file's block. A later Send All of a changed node
// setting leaves every bank on the node as it is (the window sends the user's bank changes itself), with
// the window closed or open and unchanged, also when the node would refuse a connection of a bank.
TEST_F(CcoWindow, SendAllAfterASaveAsLeavesTheNodesBanksAlone) {
    tesk::installNodeOperations();
    tesk::installNodeFileCommands();
    tesk::installEquipmentWindow();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ccosaved_" + std::to_string(::getpid()) + ".nod")).string();
    const struct {
        const char* name;
        bool windowOpen;
        const char* refused;  // null: the node takes everything
    } cases[] = {{"window closed", false, nullptr},
                 {"window closed, a connection refused", false, "k:14,6,1,9"},
                 {"window open", true, nullptr}};
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    frame().OpenEquipmentView();
    ASSERT_NE(frame().GetDocumentSlot(1), nullptr);
    sim::SimNode& node = link.node();
    const auto banks = [&node] {
        std::string all = node.value("sim:cco:banks").value_or("") + "|" + node.value("sim:cco:active").value_or("");
        for (int b = 0; b < 4; ++b) all += "|" + ConnectionsOf(node, b);
        return all;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.onMessage([this](const fw::MessageRequest& m) {
            asked.push_back(m.text);
            return (m.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
        });
        ui.answerFile(path);
        ASSERT_TRUE(CApwNodeFiles::Of(frame())->SaveNodeFileAs());
        if (c.windowOpen) ASSERT_NE(Open(), nullptr);
        const std::string before = banks();
        {
            CQelQueryLock hold(app->GetModel());
            CQelNe* ne = app->GetNodePtr();
            CCfgObject* name = ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
            ASSERT_NE(name, nullptr);
            name->SetAsModified();
        }
        if (c.refused) node.injectFault(c.refused, sim::Fault::RefuseFunctional);
        node.clearReceived();
        asked.clear();
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        frame().Execute(32093);
        node.clearFaults();
        std::vector<std::string> bankWrites;
        for (const std::string& r : node.received()) {
            if (r.rfind("k:14,6,1,", 0) != 0) continue;
            const int what = std::atoi(r.c_str() + 9);  // 1, 2, 13, 15 read; the others write
            if (what != 1 && what != 2 && what != 13 && what != 15) bankWrites.push_back(r);
        }
        EXPECT_TRUE(bankWrites.empty()) << ::testing::PrintToString(bankWrites);
        EXPECT_EQ(banks(), before);
        EXPECT_EQ(failures.count(), 0) << ::testing::PrintToString(asked);
        if (c.windowOpen) {
            ui.onMessage([](const fw::MessageRequest&) { return fw::IdNo; });
            ASSERT_TRUE(frame().CloseNodeWindows());
        }
    }
    std::filesystem::remove(path);
}

}  // namespace

// A send the node refuses part-way says where it stopped and the node's reason, whatever the bank
// texts add; the node keeps what the send did not reach and the window its changes.
TEST_F(CcoWindow, ARefusedSendSaysWhereItStoppedAndWhy) {
    const struct {
        const char* edit;
        const char* command;
        sim::Fault fault;
        const char* said;
        bool nodeAsBefore;
    } cases[] = {
        {"remove a connection", "k:14,6,1,1", sim::Fault::RefuseFunctional,
         "failed\n\nThe node did not say which cross-connection bank it runs: refused by the node ('#': "
         "functional error). No cross-connection bank was written.",
         true},
        // The running bank is rewritten through the free id 1, which the node refuses to empty.
        {"delete bank 2", "k:14,6,1,8", sim::Fault::RefuseIllegal,
         "failed\n\nThe cross-connections stopped while bank 1 was being replaced: refused by the node ('?': "
         "illegal command).",
         true},
        {"activate bank 2", "k:14,6,1,8", sim::Fault::RefuseFunctional,
         "failed\n\nThe cross-connections stopped at bank 2: refused by the node ('#': functional error).\n"
         "Cross-connection bank 2 was "
         "left as the node had it.",
         true},
        {"rename bank 1", "k:14,6,1,16", sim::Fault::RefuseFunctional,
         "failed\n\nThe cross-connections stopped at bank 1: refused by the node ('#': functional error).\n",
         false},
    };
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    sim::SimNode& node = link.node();
    const std::string banks = node.value("sim:cco:banks").value_or("");
    const std::string held0 = ConnectionsOf(node, 0), held1 = ConnectionsOf(node, 1);
    const std::string raw0 = node.value("sim:cco:conn:0").value_or(""), raw1 = node.value("sim:cco:conn:1").value_or("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        CCcoView* view = Open();
        ASSERT_NE(view, nullptr);
        CCCOCore& core = view->Core();
        const std::string edit = c.edit;
        if (edit == "remove a connection") {
            CCCUIConnection u;
            ASSERT_EQ(core.FindConnectionAt(1, 0, u), 0);
            ASSERT_GE(core.RemoveConnections(&u, 1), 0);
        } else if (edit == "delete bank 2") {
            ASSERT_GE(core.RemoveBank(1), 0);
        } else if (edit == "activate bank 2") {
            ASSERT_GE(core.ActivateBank(1), 0);
        } else {
            ASSERT_GE(core.RenameBank(0, "Main"), 0);
        }
        node.injectFault(c.command, c.fault, 1);
        asked.clear();
        ui.onMessage([this](const fw::MessageRequest& r) {
            asked.push_back(r.text);
            return fw::IdYes;
        });
        ASSERT_TRUE(frame().Execute(32092));
        node.clearFaults();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(c.said), std::string::npos) << asked[0];
        EXPECT_TRUE(core.IsModified());
        if (c.nodeAsBefore) {
            EXPECT_EQ(node.value("sim:cco:active"), "0");
            EXPECT_EQ(node.value("sim:cco:banks").value_or(""), banks);
            EXPECT_EQ(ConnectionsOf(node, 0), held0);
            EXPECT_EQ(ConnectionsOf(node, 1), held1);
        }
        // Sent again, the node takes the window's banks, and the next case starts from the node as it was.
        ASSERT_TRUE(frame().Execute(32092));
        EXPECT_FALSE(core.IsModified());
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdNo; });
        ASSERT_TRUE(frame().CloseNodeWindows());
        node.setValue("sim:cco:banks", banks);
        node.setValue("sim:cco:active", "0");
        node.setValue("sim:cco:conn:0", raw0);
        node.setValue("sim:cco:conn:1", raw1);
    }
}
