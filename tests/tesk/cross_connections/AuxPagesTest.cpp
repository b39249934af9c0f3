// The AUX and PPP sheet, the AUX unit's channel pages and the fault settings sheet against the
// simulated node with an AUX plug-in unit: what is drawn, what is sent, and what Cancel leaves.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>

#include "CfgItems/CfgList.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "cross-connections/AuxFastSlowPage.h"
#include "cross-connections/AuxInstall.h"
#include "cross-connections/AuxIoPage.h"
#include "cross-connections/AuxPagesCommon.h"
#include "cross-connections/AuxPiccPage.h"
#include "cross-connections/AuxPppPage.h"
#include "cross-connections/FaultPiccPage.h"
#include "node-settings/NetworkPages.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/UnitSheets.h"
#include "nodesim/src/InProcess.h"
#include "ovra/Transport.h"
#include "shell/app/RegistryInfo.h"
#include "shell/connect/Connection.h"
#include "shell/equipment/Composition.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/Shots.h"
#include "tesk/UnsentAlarmSetting.h"
#include "tesk/node_settings/NodeSettingsFlow.h"
#include "ui/UnsentMark.h"

using namespace auxppp;

namespace {

namespace fs = std::filesystem;

constexpr unsigned kAux = 2;  // the first AUX plug-in unit of the node, SLOT1A

std::string pppSlotKey(int ppp) {
    return "k:6,2,200,1,1,1,1" + std::to_string(ppp + 1) + ",0,3";
}

class AuxFlow : public tesktest::NodeSettingsFlow {
public:
    AuxFlow() : NodeSettingsFlow("pelta_aux") {}
    void SetUp() override {
        NodeSettingsFlow::SetUp();
        tesk::installAuxChannelPages();
    }

protected:
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    int openPpp(const std::function<void(CCfgPropertySheet&, AuxPppCC&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            actAndClose(s, [&] {
                auto* page = find<AuxPppCC>(s);
                ASSERT_TRUE(page);
                act(s, *page);
            });
        });
        tesk::nodeSettingsSeams().pppCrossConnectionSheet();
        return watch.count();
    }
    int openFaults(const std::function<void(CCfgPropertySheet&)>& act) {
        tesktest::ModalWatch<CCfgPropertySheet> watch(
            [&](CCfgPropertySheet& s) { actAndClose(s, [&] { act(s); }); });
        tesk::RunFaultSettingsSheet();
        return watch.count();
    }
    CCfgList* ioItem(unsigned id, int line) {
        CQelFe* fe = tesk::aux::Ne()->FindFe(kAux);
        return dynamic_cast<CCfgList*>(fe->SeekCfgObject(id, static_cast<unsigned>(line + 2), static_cast<unsigned>(-1)));
    }
    // PPP 0 on the top bus's Hop lan, PPP 1 unconnected, PPP 2 on the right bus's; no AUX fast line, AUX P1's
    // slow line on the top bus.
    const std::string kTop = std::to_string(0xff1020ffu), kRight = std::to_string(0xff1030ffu),
                      kNone = std::to_string(kNoTsa);
    void pppsOnNode() {
        link.node().setValue(pppSlotKey(Ppp0), kTop);
        link.node().setValue(pppSlotKey(Ppp1), kNone);
        link.node().setValue(pppSlotKey(Ppp2), kRight);
        link.node().setValue("sim:auxfs:1", "");
        link.node().setValue("sim:auxfs:2", "17;2;16;82\n");
    }
    // PPP 0 from its Hop lan slot over an AUX fast line to the top bus, OK; the result windows are closed and
    // counted.
    int movePpp0OverTheTopAuxLine() {
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        EXPECT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                      EXPECT_EQ(p.TargetOf(Ppp0), TopHop);
                      ui.answerPopup(32234);
                      p.OnPppButton(Ppp0);
                      p.OnBusSlotButton(TopFast);
                      EXPECT_EQ(p.Tsa(0), 0xff105cffu);
                      ui.answerMessage(fw::IdOk);
                      s.pressButton(fw::IdOk);
                  }),
                  1);
        return failures.count();
    }
    void expectPppsAsOnNode() {
        EXPECT_EQ(link.node().value(pppSlotKey(Ppp0)), kTop);
        EXPECT_EQ(link.node().value(pppSlotKey(Ppp1)), kNone);
        EXPECT_EQ(link.node().value(pppSlotKey(Ppp2)), kRight);
        EXPECT_EQ(link.node().value("sim:auxfs:1").value_or(""), "");
        EXPECT_EQ(link.node().value("sim:auxfs:2").value_or(""), "17;2;16;82\n");
    }
    // Lines 1 and 2 of the AUX unit are outputs, 3 and 4 inputs, on the node.
    void directionsOnNode() {
        for (int line = 1; line <= 4; ++line)
            link.node().setValue("k:6,5," + std::to_string(line + 2) + ",200,1,0", line <= 2 ? "2" : "1",
                                 static_cast<int>(kAux));
    }
};

TEST_F(AuxFlow, MenusAndTheIpPageOpenTheSheets) {
    EXPECT_TRUE(frame().Query(32221).enabled());
    EXPECT_TRUE(frame().Query(32210).enabled());
    std::vector<std::string> titles;
    {
        tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
            for (int i = 0; i < s.pageCount(); ++i) titles.push_back(s.page(i)->title());
            // Pictures of every page only when asked for: showing a page reads it from the node.
            for (int i = 0; !qgetenv("VM_SHOTS").isEmpty() && i < s.pageCount(); ++i) {
                s.setActivePage(i);
                tesktest::shoot(s, ("aux-" + std::to_string(titles.size()) + "-" + std::to_string(i) + ".png").c_str());
            }
            s.pressButton(fw::IdCancel);
        });
        EXPECT_TRUE(frame().Execute(32221));
        EXPECT_TRUE(frame().Execute(32210));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"AUX and PPP Cross-connections", "Alarm Settings",
                                                "PI Bit Cross-connections", "Aux Plug-in I/O Line Settings"}));
    OrvueIPSettings ip(nullptr, nullptr);
    EXPECT_TRUE(ip.isItemEnabled(OrvueIPSettings::kConfigurePpp));
    int shown = 0;
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        ++shown;
        EXPECT_TRUE(find<AuxPppCC>(s));
        s.pressButton(fw::IdCancel);
    });
    ip.control<QPushButton>(OrvueIPSettings::kConfigurePpp)->click();
    EXPECT_EQ(shown, 1);
}

TEST_F(AuxFlow, PppJoinWritesOnlyTheChangedTimeSlot) {
    ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                  ASSERT_TRUE(p.PppSupported());
                  // Mode 1 with a Tarvex plug-in unit at SLOT3A: all buses, labels of the mode.
                  EXPECT_EQ(p.itemText(489), "Protected\nTV1 & TV2\nin\nIUA");
                  EXPECT_EQ(p.itemText(488), "Plug-in TV3");
                  EXPECT_EQ(p.itemText(490), "Plug-in TV4");
                  EXPECT_TRUE(p.IsPointEnabled(TopHop));
                  EXPECT_TRUE(p.IsPointEnabled(P1Fast));
                  EXPECT_FALSE(p.IsPointEnabled(P3Fast));  // no AUX unit at SLOT3A
                  ui.answerPopup(32233);                   // unnumbered
                  p.OnPppButton(Ppp1);
                  // A Hop lan slot takes a PPP only: the AUX slots are disabled while PPP 1 waits.
                  EXPECT_FALSE(p.IsPointEnabled(TopSlow));
                  p.OnBusSlotButton(TopHop);
                  EXPECT_EQ(p.TargetOf(Ppp1), TopHop);
                  EXPECT_EQ(p.Tsa(1), 4262469887u);
                  ASSERT_EQ(p.Lines().size(), 1u);
                  EXPECT_FALSE(p.Lines()[0].curved);
                  s.pressButton(fw::IdOk);
              }),
              1);
    EXPECT_EQ(sent("k:6,2,200,1,1,1,12,3,"), std::vector<std::string>{"k:6,2,200,1,1,1,12,3,4262469887"});
    EXPECT_TRUE(sent("k:6,2,200,1,1,1,11,3,").empty());
    EXPECT_TRUE(sent("k:6,2,200,1,1,1,13,3,").empty());
    EXPECT_EQ(link.node().value("k:6,2,200,1,1,1,12,0,3"), "4262469887");
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u);
}

TEST_F(AuxFlow, PppMoveClearsFirstAndCancelChangesNothing) {
    link.node().setValue("k:6,2,200,1,1,1,11,0,3", std::to_string(0xff1030ffu));
    ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                  EXPECT_EQ(p.TargetOf(Ppp0), RightHop);
                  ui.answerPopup(32234);
                  p.OnPppButton(Ppp0);
                  p.OnBusSlotButton(LeftHop);
                  EXPECT_EQ(p.TargetOf(Ppp0), LeftHop);
                  s.pressButton(fw::IdCancel);
              }),
              1);
    for (const char* n : {"11", "12", "13"}) EXPECT_TRUE(sent(std::string("k:6,2,200,1,1,1,") + n + ",3,").empty());
    link.node().clearReceived();
    ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                  EXPECT_EQ(p.TargetOf(Ppp0), RightHop);  // the cancelled move left nothing behind
                  ui.answerPopup(32234);
                  p.OnPppButton(Ppp0);
                  p.OnBusSlotButton(LeftHop);
                  s.pressButton(fw::IdOk);
              }),
              1);
    EXPECT_EQ(sent("k:6,2,200,1,1,1,11,3,"),
              (std::vector<std::string>{"k:6,2,200,1,1,1,11,3,4294967295", "k:6,2,200,1,1,1,11,3,4279243007"}));
    EXPECT_TRUE(sent("k:6,2,200,1,1,1,12,3,").empty());
}

// The PPP time-slot writes in the order the node got them: "<interface>:<value>".
std::vector<std::string> pppWrites(sim::SimNode& node) {
    std::vector<std::string> out;
    const std::string head = "k:6,2,200,1,1,1,1";
    for (const std::string& t : node.received())
        if (t.rfind(head, 0) == 0 && t.size() > head.size() + 3 && t.compare(head.size() + 1, 3, ",3,") == 0)
            out.push_back(std::to_string(t[head.size()] - '1') + ":" + t.substr(head.size() + 4));
    return out;
}

// A No to the send question sends nothing of the sheet: neither the time slots nor the AUX lines, and the
// lines go back as the sheet found them, as the time slots do.
TEST_F(AuxFlow, PppNoToTheSendQuestionSendsNoAuxLineEither) {
    link.node().setValue("sim:auxfs:2", "");
    app->GetRegistryInfo()->m_bVerifyOnSend = true;
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& m) {
        asked.push_back(m.text);
        return fw::IdNo;
    });
    ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                  ui.answerPopup(32234);
                  p.OnPppButton(Ppp1);
                  p.OnBusSlotButton(TopHop);
                  p.OnAuxPortButton(P1Slow);
                  p.OnBusSlotButton(TopSlow);
                  ASSERT_EQ(p.TargetOf(P1Slow), TopSlow);
                  s.pressButton(fw::IdOk);
              }),
              1);
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(pppWrites(link.node()).empty());
    EXPECT_TRUE(sent("k:6,200,4,2,1,").empty()) << ::testing::PrintToString(link.node().received());
    EXPECT_EQ(link.node().value("sim:auxfs:2").value_or(""), "");
    bool dirty = true;
    tesk::aux::CCContext()->IsDirty(dirty);
    EXPECT_FALSE(dirty) << "the declined line stays in the model as a change";
}

// One interface joins the slot another holds: the holder's release reaches the node before the
// joiner's claim, so the node, which refuses a slot in use, takes the move.
TEST_F(AuxFlow, PppJoiningAHeldSlotReleasesItFirst) {
    const std::string top = std::to_string(0xff1020ffu), none = std::to_string(kNoTsa);
    const struct { int holder, joiner; } cases[] = {{Ppp1, Ppp0}, {Ppp2, Ppp1}, {Ppp2, Ppp0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.holder) + " to " + std::to_string(c.joiner));
        for (int n = 0; n < 3; ++n) link.node().setValue(pppSlotKey(n), n == c.holder ? top : none);
        link.node().clearReceived();
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                      EXPECT_EQ(p.TargetOf(c.holder), TopHop);
                      ui.answerPopup(32234);
                      p.OnPppButton(c.joiner);
                      p.OnBusSlotButton(TopHop);
                      EXPECT_EQ(p.TargetOf(c.joiner), TopHop);
                      EXPECT_EQ(p.TargetOf(c.holder), -1);
                      s.pressButton(fw::IdOk);
                  }),
                  1);
        EXPECT_EQ(pppWrites(link.node()), (std::vector<std::string>{std::to_string(c.holder) + ":" + none,
                                                                    std::to_string(c.joiner) + ":" + top}));
        EXPECT_EQ(failures.count(), 0);
        EXPECT_EQ(link.node().value(pppSlotKey(c.joiner)), top);
        EXPECT_EQ(link.node().value(pppSlotKey(c.holder)), none);
    }
}

// The program reaches the node at PPP 0's address: its link runs over PPP 0.
class AuxOverPppFlow : public AuxFlow {
public:
    static constexpr const char* kAddress = "10.9.8.7";
    static constexpr const char* kNodeName = "10.9.8.7:2323";
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        link.node().setValue("k:6,2,200,1,1,1,11,0,1", kAddress);
        sim::registerNode(kNodeName, link.nodePtr());
        CApwConnection::SetNodeChooser([](std::string& a) {
            a = kNodeName;
            return true;
        });
        connectNode();
        tesk::installAuxChannelPages();
    }
    void TearDown() override {
        AuxFlow::TearDown();
        ovra::unregisterInProcessNode(kNodeName);
    }
};

// PPP 1 taking PPP 0's slot would cut the program's link: No sends nothing of the move, leaves
// every interface as the node has it and says so.
TEST_F(AuxOverPppFlow, PppNoToCuttingTheOwnLinkSendsNothingOfTheMove) {
    const std::string right = std::to_string(0xff1030ffu), none = std::to_string(kNoTsa);
    link.node().setValue(pppSlotKey(Ppp0), right);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                  EXPECT_EQ(p.LinkPpp(), Ppp0);
                  EXPECT_EQ(p.TargetOf(Ppp0), RightHop);
                  ui.answerPopup(32234);
                  p.OnPppButton(Ppp1);
                  p.OnBusSlotButton(RightHop);
                  EXPECT_EQ(p.TargetOf(Ppp0), -1);
                  ui.answerMessage(fw::IdNo);
                  ui.answerMessage(fw::IdOk);
                  s.pressButton(fw::IdOk);
                  // The sheet stays open with every interface as the node has it.
                  EXPECT_TRUE(s.isVisible());
                  EXPECT_EQ(p.TargetOf(Ppp0), RightHop);
                  EXPECT_EQ(p.TargetOf(Ppp1), -1);
                  EXPECT_EQ(p.Tsa(Ppp1), kNoTsa);
                  s.pressButton(fw::IdCancel);
              }),
              1);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_NE(ui.messages()[0].text.find("through PPP0"), std::string::npos) << ui.messages()[0].text;
    EXPECT_NE(ui.messages()[1].text.find("Nothing has been sent"), std::string::npos)
        << ui.messages()[1].text;
    EXPECT_TRUE(pppWrites(link.node()).empty());
    EXPECT_EQ(failures.count(), 0);
    EXPECT_EQ(link.node().value(pppSlotKey(Ppp0)), right);
    EXPECT_EQ(link.node().value(pppSlotKey(Ppp1)), none);
}

TEST_F(AuxFlow, PppOverAuxTakesTheSecondUnitsFastLineFirst) {
    ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                  ui.answerPopup(32234);
                  p.OnPppButton(Ppp0);
                  EXPECT_FALSE(p.IsPointEnabled(RightSlow));
                  EXPECT_TRUE(p.IsPointEnabled(RightFast));
                  p.OnBusSlotButton(RightFast);
                  EXPECT_EQ(p.TargetOf(Ppp0), RightFast);
                  EXPECT_EQ(p.Tsa(0), 0xff105cffu);
                  // The side buses are reached by curves, the top bus by a straight line.
                  ASSERT_EQ(p.Lines().size(), 1u);
                  EXPECT_TRUE(p.Lines()[0].curved);
                  EXPECT_FALSE(p.IsPointEnabled(P2Fast));
                  EXPECT_TRUE(p.IsPointEnabled(P1Fast));
                  s.pressButton(fw::IdOk);
              }),
              1);
    EXPECT_EQ(sent("k:6,2,200,1,1,1,11,3,"), std::vector<std::string>{"k:6,2,200,1,1,1,11,3,4279262463"});
    CQelAuxFastSlowCcItem item;
    EXPECT_GE(tesk::aux::CCContext()->GetAuxFastLineCrossConnection(0x12, item), 0);
    EXPECT_EQ(item.GetBFINumber(), 3);
}

// The node refuses the AUX fast line that PPP 0 was to take: PPP 0's time slot goes back to the one
// the node had, so no interface is left naming an AUX line it does not carry.
// The node refuses the time slot that moves PPP 0 over an AUX fast line: that line, which served PPP 0
// alone, is not sent either, and the user is told; the node keeps its interfaces and lines as they were.
TEST_F(AuxFlow, ARefusedTimeSlotSendsNoAuxLineForIt) {
    pppsOnNode();
    link.node().injectFault("k:6,2,200,1,1,1,11,3", sim::Fault::RefuseFunctional);
    EXPECT_EQ(movePpp0OverTheTopAuxLine(), 1);
    link.node().clearFaults();
    expectPppsAsOnNode();
    bool told = false;
    for (const auto& m : ui.messages()) told = told || m.text.find("time slot of PPP0") != std::string::npos;
    EXPECT_TRUE(told) << "the user is not told of PPP0's AUX line";
}

TEST_F(AuxFlow, ARefusedAuxLineGivesThePppItsTimeSlotBack) {
    pppsOnNode();
    link.node().injectFault("k:6,200,4,1,1", sim::Fault::RefuseFunctional);
    EXPECT_EQ(movePpp0OverTheTopAuxLine(), 1);
    expectPppsAsOnNode();
    bool told = false;
    for (const auto& m : ui.messages()) told = told || m.text.find("PPP0") != std::string::npos;
    EXPECT_TRUE(told) << "the user is not told of PPP0";
    // Opened again, the picture shows PPP 0 where the node has it.
    link.node().clearFaults();
    ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                  EXPECT_EQ(p.TargetOf(Ppp0), TopHop);
                  s.pressButton(fw::IdCancel);
              }),
              1);
}

TEST_F(AuxFlow, PppDeleteByKey) {
    link.node().setValue("k:6,2,200,1,1,1,13,0,3", std::to_string(0xff1020ffu));
    ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                  EXPECT_EQ(p.TargetOf(Ppp2), TopHop);
                  p.OnBusSlotButton(TopHop);  // selects the line of PPP 2
                  p.OnDelete();
                  EXPECT_EQ(p.TargetOf(Ppp2), -1);
                  s.pressButton(fw::IdOk);
              }),
              1);
    EXPECT_EQ(sent("k:6,2,200,1,1,1,13,3,"), std::vector<std::string>{"k:6,2,200,1,1,1,13,3,4294967295"});
}

// Connections the node did not give are said in the picture: an empty one would pass for a node
// without connections.
TEST_F(AuxFlow, PppConnectionsNotReadAreSaidInThePicture) {
    // PPP 0 sits on the right bus's Hop lan slot, which a time slot never read would show free.
    link.node().setValue("k:6,2,200,1,1,1,11,0,3", "4279251199");
    const struct {
        const char* name;
        const char* failing;  // null: the node answers
        sim::Fault fault;
        const char* said;  // what the note says
    } cases[] = {{"PPP 0's time slot refused", "k:6,2,200,1,1,1,11,0,3", sim::Fault::RefuseFunctional,
                  "the time slot of PPP 0 was not given by the node; it is drawn unconnected"},
                 {"answering", nullptr, sim::Fault::None, ""},
                 {"PPP 0's time slot refused after a read", "k:6,2,200,1,1,1,11,0,3", sim::Fault::RefuseFunctional,
                  "the time slot of PPP 0 was not given again; it is drawn as read before"},
                 {"connections unanswered", "k:6,200,4,", sim::Fault::Silence, "were not read from the node"},
                 {"node silent", "*", sim::Fault::Silence, "were not read from the node"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failing) link.node().injectFault(c.failing, c.fault);
        int failuresShown = 0;
        tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
            ++failuresShown;
            d.endDialog(fw::IdOk);
        });
        std::string note;
        ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                      for (QLabel* l : p.findChildren<QLabel*>())
                          if (l->isVisibleTo(&p) && l->text().startsWith(QStringLiteral("Not read")))
                              note = l->text().toStdString();
                      // OK keeps what the node gave, so a later refusal meets a time slot read before.
                      s.pressButton(c.failing ? fw::IdCancel : fw::IdOk);
                  }),
                  1);
        link.node().clearFaults();
        if (c.failing) {
            EXPECT_NE(note.find(c.said), std::string::npos) << note;
            EXPECT_GE(failuresShown, 1) << "the failed read was not said";
        } else {
            EXPECT_EQ(note, "");
            EXPECT_EQ(failuresShown, 0);
        }
    }
    EXPECT_TRUE(sent("k:6,200,4,1,1").empty());  // Cancel sends no connection
}

// A node file holds the AUX connections the node gave and marks the kind it did not give as not read
// (never as no connections): opened again, its send leaves that kind on the node as it is and sends
// only the user's own change of it. Saving the file sends nothing, so an unsent change stays unsent.
TEST_F(AuxFlow, ANodeFileMarksAuxConnectionsNotReadAndItsSendLeavesThemAlone) {
    CQelAuxCCContext* context = tesk::aux::CCContext();
    ASSERT_NE(context, nullptr);
    const struct {
        const char* name;
        const char* refused;  // null: the node answers
        unsigned blockSize;
        bool piNotRead, fsNotRead;
    } cases[] = {{"PI bits refused", "k:6,200,5,0", 8u + 4u, true, false},
                 {"slow lines refused", "k:6,200,4,2,0", 8u + 3u, false, true},
                 {"answering", nullptr, 8u + 2u * 3u + 4u, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setValue("sim:auxpi", "17;3;0\n");
        link.node().setValue("sim:auxfs:1", "17;1;16;81\n");
        link.node().setValue("sim:auxfs:2", "");
        if (c.refused) link.node().injectFault(c.refused, sim::Fault::RefuseFunctional, 1);
        CQelProgressInfo progress;
        const long r = context->ReadAllCCDataFromNode(app->GetCommCore(), &progress);
        link.node().clearFaults();
        EXPECT_EQ(r < 0, c.refused != nullptr);
        EXPECT_EQ(context->PiNotRead(), c.piNotRead);
        EXPECT_EQ(context->FsNotRead(), c.fsNotRead);
        // The user's change to the kind not read (or to the PI bits when all was read).
        if (c.piNotRead || !c.fsNotRead)
            ASSERT_EQ(context->AddPICrossConnection(0x11, 2, 5), 0);
        else
            ASSERT_EQ(context->AddFSCrossConnection(0x11, 1, 2, 0x10), 0);
        const void* data = nullptr;
        unsigned size = 0;
        ASSERT_EQ(context->GetStorageData(data, size), 0);
        EXPECT_EQ(size, c.blockSize);
        bool dirty = false;
        context->IsDirty(dirty);
        EXPECT_TRUE(dirty) << "a saved file passed the unsent change as sent";
        // Opened again and sent whole.
        const std::vector<std::uint8_t> block(static_cast<const std::uint8_t*>(data),
                                              static_cast<const std::uint8_t*>(data) + size);
        ASSERT_EQ(context->SetStorageData(block.data(), static_cast<unsigned>(block.size())), 0);
        EXPECT_EQ(context->PiNotRead(), c.piNotRead);
        EXPECT_EQ(context->FsNotRead(), c.fsNotRead);
        EXPECT_EQ(context->WriteStorageDataIntoNode(app->GetCommCore(), progress), 0);
        const std::string pi = link.node().value("sim:auxpi").value_or("");
        const std::string fast = link.node().value("sim:auxfs:1").value_or("");
        EXPECT_NE(pi.find("17;3;0"), std::string::npos) << pi;
        EXPECT_NE(fast.find("17;1;16;81"), std::string::npos) << fast;
    }
}

// A connection the user made while the node did not give that kind cannot go into a node file saved from
// the connected node (the file marks the kind not read), nor can an alarm setting (a file holds none):
// every save says which, and it stays unsent.
class AuxSaveFlow : public AuxFlow {
protected:
    void SetUp() override {
        // The file commands join the main frame when the program starts.
        tesktest::ConnectFlow::SetUp();
        tesk::installNodeFileCommands();
        connectNode();
        tesk::installAuxChannelPages();
    }
};

TEST_F(AuxSaveFlow, ASaveNamesTheAuxChangesTheFileCannotHold) {
    CQelAuxCCContext* context = tesk::aux::CCContext();
    ASSERT_NE(context, nullptr);
    enum class Change { PiBit, FastLine, AlarmSetting };
    const struct {
        const char* name;
        const char* refused;  // the read the node refuses; null: it answers
        Change change;        // PI bit 5 to line 1, AUX P1's fast line to bus 2, or an alarm's setting
        tesktest::AlarmSettingKind alarm;
        bool readFirst;       // the answer to Save As's read question
        const char* named;    // in the message; null: no message of it
    } cases[] = {
        {"PiBitsNotReadReadDeclined", "k:6,200,5,0", Change::PiBit, {}, false, "PI bit 5"},
        {"PiBitsNotReadAgainOnTheSavesRead", "k:6,200,5,0", Change::PiBit, {}, true, "PI bit 5"},
        {"FastLinesNotRead", "k:6,200,4,1,0", Change::FastLine, {}, false, "Fast line"},
        {"PiBitsRead", nullptr, Change::PiBit, {}, false, nullptr},
        {"AlarmSeverity", nullptr, Change::AlarmSetting, tesktest::AlarmSettingKind::Severity, false,
         "Fault Code severity"},
        {"AlarmPiBitsReadFirst", nullptr, Change::AlarmSetting, tesktest::AlarmSettingKind::PiBits, true,
         "Programmable Interface output"},
        {"AlarmPermanentState", nullptr, Change::AlarmSetting, tesktest::AlarmSettingKind::PermanentState, false,
         "Fault Code permanent state"},
    };
    const fs::path file = fs::temp_directory_path() / ("aux_left_out_" + std::to_string(::getpid()) + ".nod");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setValue("sim:auxpi", "17;3;0\n");
        link.node().setValue("sim:auxfs:1", "");
        link.node().setValue("sim:auxfs:2", "");
        if (c.refused) link.node().injectFault(c.refused, sim::Fault::RefuseFunctional);
        CQelProgressInfo progress;
        context->ReadAllCCDataFromNode(app->GetCommCore(), &progress);
        std::string alarm;
        if (c.change == Change::PiBit)
            ASSERT_EQ(context->AddPICrossConnection(0x11, 1, 5), 0);
        else if (c.change == Change::FastLine)
            ASSERT_EQ(context->AddFSCrossConnection(0x11, 0, 2, 0x10), 0);
        else
            ASSERT_TRUE(tesktest::MarkAnAlarmSettingUnsent(*app, alarm, c.alarm));
        std::string said;
        ui.onMessage([&](const fw::MessageRequest& m) {
            said += m.text + "\n";
            if (m.text.find("read information") != std::string::npos) return c.readFirst ? fw::IdYes : fw::IdNo;
            return fw::IdOk;
        });
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        app->GetRegistryInfo()->m_bVerifyOnRead = true;
        ui.answerFile(file.string());
        EXPECT_TRUE(app->GetMainFrame()->Execute(32154));
        EXPECT_NE(said.find("read information"), std::string::npos) << said;
        link.node().clearFaults();
        const bool saved = fs::exists(file);
        fs::remove(file);
        ASSERT_TRUE(saved);
        if (c.named) {
            EXPECT_NE(said.find("not in the file"), std::string::npos) << said;
            EXPECT_NE(said.find(c.named), std::string::npos) << said;
            EXPECT_NE(said.find(c.change == Change::AlarmSetting ? "Vantor 19" : "SLOT1A"), std::string::npos)
                << said;
            EXPECT_NE(said.find("stay unsent"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said.find("not in the file"), std::string::npos) << said;
        }
        if (c.change == Change::AlarmSetting) {
            std::vector<std::string> unsent;
            {
                CQelQueryLock hold(app->GetModel());
                app->GetNodePtr()->GetAuxFaultContext()->UnsentNames(unsent, false);
            }
            ASSERT_EQ(unsent.size(), 1u) << "the save passed the change as sent";
            EXPECT_NE(unsent[0].find(alarm), std::string::npos) << unsent[0];
            std::vector<CCfgObject*> items;
            tesk::aux::FaultContext()->GetFaultCfgObjects(items);
            for (CCfgObject* i : items) CfgItemMarks::ClearAll(*i);
            continue;
        }
        bool dirty = false;
        context->IsDirty(dirty);
        EXPECT_TRUE(dirty) << "the save passed the change as sent";
        if (c.change == Change::PiBit) {
            std::vector<CQelAuxPiCcItem> bit5;
            context->GetPICrossConnections(5, bit5);
            ASSERT_EQ(bit5.size(), 1u);
            EXPECT_FALSE(bit5[0].Is_AddCmdSentToNode());
            ASSERT_EQ(context->RemovePICrossConnections(0x11, 1, 5), 0);
        } else {
            CQelAuxFastSlowCcItem line;
            ASSERT_GE(context->GetAuxFastLineCrossConnection(0x11, line), 0);
            EXPECT_FALSE(line.Is_AddCmdSentToNode());
            context->RemoveFSCrossConnections(&line);
        }
    }
}

// A node file sent to a node that refuses to clear its slow lines after it cleared the fast ones: the
// send fails with the node's reason, the fast lines the file holds go back on the node, and the slow
// lines stay as the node had them.
TEST_F(AuxFlow, ANodeFileSendWhoseSlowLinesAreRefusedPutsTheFastLinesBack) {
    CQelAuxCCContext* context = tesk::aux::CCContext();
    ASSERT_NE(context, nullptr);
    link.node().setValue("sim:auxpi", "17;3;0\n");
    link.node().setValue("sim:auxfs:1", "17;1;16;81\n18;1;16;82\n");
    link.node().setValue("sim:auxfs:2", "18;2;16;83\n");
    CQelProgressInfo progress;
    ASSERT_GE(context->ReadAllCCDataFromNode(app->GetCommCore(), &progress), 0);
    const void* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(context->GetStorageData(data, size), 0);
    const std::vector<std::uint8_t> block(static_cast<const std::uint8_t*>(data),
                                          static_cast<const std::uint8_t*>(data) + size);
    // The node has moved on since the file was saved.
    link.node().setValue("sim:auxfs:1", "17;1;16;83\n");
    link.node().setValue("sim:auxfs:2", "19;2;16;81\n");
    ASSERT_EQ(context->SetStorageData(block.data(), static_cast<unsigned>(block.size())), 0);
    link.node().injectFault("k:6,200,4,2,3", sim::Fault::RefuseFunctional, 1);
    CQelProgressActor actor;
    progress.AttachActor(&actor);
    EXPECT_LT(context->WriteStorageDataIntoNode(app->GetCommCore(), progress), 0);
    link.node().clearFaults();
    EXPECT_EQ(link.node().value("sim:auxfs:1").value_or(""), "17;1;16;81\n18;1;16;82\n");
    EXPECT_EQ(link.node().value("sim:auxfs:2").value_or(""), "19;2;16;81\n");
    EXPECT_EQ(link.node().value("sim:auxpi").value_or(""), "17;3;0\n");
    ASSERT_EQ(actor.GetCountOfFailedItems(), 1);
}

TEST_F(AuxFlow, FastAndSlowChannelPages) {
    std::vector<std::string> titles;
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) {
        actAndClose(s, [&] {
            for (int i = 0; i < s.pageCount(); ++i) titles.push_back(s.page(i)->title());
            for (int i = 0; i < s.pageCount(); ++i) {
                auto* p = dynamic_cast<CAUXSPageFastSlow*>(s.page(i));
                ASSERT_TRUE(p);
                s.setActivePage(i);
                EXPECT_EQ(p->EditedUnit(), kAux);
                auto* mode = p->control<QComboBox>(321);
                ASSERT_TRUE(mode);
                ASSERT_GE(mode->count(), 2);
                const bool fast = i == 0;
                mode->setCurrentIndex(1);
                EXPECT_EQ(p->isItemEnabled(322), fast);
                EXPECT_EQ(p->isItemEnabled(323), fast);
                if (mode->count() > 2) {
                    mode->setCurrentIndex(2);
                    EXPECT_EQ(p->isItemEnabled(322), !fast);
                }
                mode->setCurrentIndex(0);
                EXPECT_FALSE(p->isItemEnabled(322));
            }
            s.pressButton(fw::IdCancel);
        });
    });
    tesk::OpenUnitSettingsSheet(kAux, "AUX");
    ASSERT_EQ(watch.count(), 1);
    EXPECT_EQ(titles, (std::vector<std::string>{"Fast channel", "Slow channel"}));
}

TEST(AuxPartners, SlotsPairAcrossTheIndoorUnits) {
    const std::pair<int, int> pairs[] = {{17, 33}, {18, 34}, {19, 35}, {33, 17}, {35, 19}, {21, 0}, {16, 0}, {36, 0}};
    for (auto [a, b] : pairs) EXPECT_EQ(CAUXSPageFastSlow::PartnerSlot(static_cast<std::uint8_t>(a)), b) << a;
}

// The model as a node file holds it: the pages read and send nothing, edits stay in the model.
class NodeFileEnvironment : public tesk::CfgPageEnvironment {
public:
    int ConnectionState() override { return 1; }
};

// Two indoor units in protected mode, each with an AUX unit in its first slot (SLOT1A and SLOT1B).
class AuxPairFlow : public AuxFlow {
protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        std::vector<sim::Unit> units = link.node().units();
        sim::Unit partner = units.at(1);
        partner.position = "21";
        partner.feNumber = 7;
        units.push_back(partner);
        link.node().setUnits(units);
        connectNode();
        tesk::installAuxChannelPages();
        // Protected mode with two indoor units, as the node file has it.
        CCfgObject* mode = nullptr;
        ASSERT_GE(tesk::aux::Ne()->QueryOperatingModeCo(mode), 0);
        auto* list = dynamic_cast<CCfgList*>(mode);
        ASSERT_TRUE(list && list->SetFenkAttr(3));
        CfgItemMarks::ClearEdit(*list);
    }
    CCfgList* fastItem(unsigned fe, unsigned id) {
        CQelFe* unit = tesk::aux::Ne()->FindFe(fe);
        return unit ? dynamic_cast<CCfgList*>(unit->SeekCfgObject(id, 1, static_cast<unsigned>(-1))) : nullptr;
    }
};

// Offline, OK on the fast channel page of an AUX unit keeps its protected partner equal, but only with
// the values the file holds: one the node never gave stays out of the partner, which keeps its own.
TEST_F(AuxPairFlow, OfflineOkCopiesOnlyKnownValuesToThePartner) {
    unsigned mode = 0;
    ASSERT_GE(tesk::aux::Ne()->QueryOperatingMode(mode), 0);
    ASSERT_EQ(mode, 2u);
    constexpr unsigned kPartner = 7;
    // Item, the list entry the edited unit holds (-1: the node never gave one), the partner's entry.
    const struct {
        unsigned id;
        int own;
        int partner;
    } items[] = {{1489, 0, 1}, {1472, -1, 0}, {1474, -1, 1}, {1473, 1, 0}};
    auto attr = [](const CCfgList* list, int entry) { return list->GetListItemAt(entry)->GetFenkAttribute(); };
    for (const auto& i : items) {
        CCfgList* own = fastItem(kAux, i.id);
        CCfgList* partner = fastItem(kPartner, i.id);
        ASSERT_TRUE(own && partner) << i.id;
        ASSERT_GE(own->GetListItemCount(), 2) << i.id;
        if (i.own >= 0) {
            ASSERT_TRUE(own->SetFenkAttr(attr(own, i.own))) << i.id;
        } else {
            own->SetValueUnknown(true);
        }
        ASSERT_TRUE(partner->SetFenkAttr(attr(partner, i.partner))) << i.id;
        CfgItemMarks::ClearEdit(*own);
        CfgItemMarks::ClearEdit(*partner);
    }
    NodeFileEnvironment offline;
    tesk::setCfgPageEnvironment(&offline);
    tesktest::ModalWatch<CCfgPropertySheet> watch([&](CCfgPropertySheet& s) { s.pressButton(fw::IdOk); });
    tesk::OpenUnitSettingsSheet(kAux, "AUX");
    tesk::setCfgPageEnvironment(nullptr);
    ASSERT_EQ(watch.count(), 1);
    for (const auto& i : items) {
        SCOPED_TRACE(i.id);
        const CCfgList* own = fastItem(kAux, i.id);
        const CCfgList* partner = fastItem(kPartner, i.id);
        EXPECT_EQ(own->HoldsNoNodeValue(), i.own < 0);
        EXPECT_EQ(partner->GetFenkAttr(), attr(partner, i.own >= 0 ? i.own : i.partner));
        EXPECT_EQ(partner->IsModified(), i.own >= 0 && i.own != i.partner);
        EXPECT_FALSE(partner->HoldsNoNodeValue());
    }
}

// The node refuses the direction of line 2, an input on the node: its button says so instead of
// showing a direction, the other lines show the node's, and the refusal is listed.
TEST_F(AuxFlow, APiBitLineWhoseDirectionTheNodeDidNotGiveSaysSo) {
    directionsOnNode();
    link.node().setValue("k:6,5,4,200,1,0", "1", static_cast<int>(kAux));
    link.node().injectFault("k:6,5,4,200,1,0", sim::Fault::RefuseFunctional);
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        ++listed;
        d.endDialog(fw::IdOk);
    });
    std::vector<std::string> texts;
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CAuxPICC>(s);
                  ASSERT_TRUE(p);
                  for (int e = 8; e < 12; ++e) texts.push_back(p->Button(e)->text().toStdString());
                  tesktest::shoot(s, "pi-bit-line-not-read.png");
                  s.pressButton(fw::IdCancel);
              }),
              1);
    EXPECT_GE(listed, 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"1 - out", "2 - not read", "3 - in", "4 - in"}));
    EXPECT_TRUE(sent("k:6,200,5,1,").empty());
}

TEST_F(AuxFlow, PiBitsConnectOnClickOnlyAndCancelRestores) {
    directionsOnNode();
    std::size_t before = 0;
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  ASSERT_EQ(s.pageCount(), 3);
                  auto* p = find<CAuxPICC>(s);
                  ASSERT_TRUE(p);
                  EXPECT_EQ(p->UnitCount(), 2);
                  EXPECT_TRUE(p->Button(8)->isVisible());
                  EXPECT_TRUE(p->Button(12)->isVisible());
                  EXPECT_FALSE(p->Button(16)->isVisible());
                  EXPECT_FALSE(p->Button(16)->isEnabled());
                  EXPECT_FALSE(p->control<QWidget>(1043)->isVisible());
                  EXPECT_EQ(p->Button(9)->text(), "2 - out");
                  EXPECT_EQ(p->Button(10)->text(), "3 - in");
                  auxpicc::Strip& strip = p->StripModel();
                  before = strip.Connections().size();
                  // Focus moves alone: PI bit 3, then output line 2.
                  p->OnEndFocus(2, false);
                  p->OnEndFocus(9, false);
                  EXPECT_EQ(strip.Connections().size(), before);
                  // The explicit click connects and selects.
                  p->OnEndFocus(2, true);
                  ASSERT_EQ(strip.Connections().size(), before + 1);
                  EXPECT_EQ(strip.SelectedPi(), 2);
                  EXPECT_EQ(strip.SelectedLine(), 9);
                  // An input line takes no PI bit, even on a click.
                  p->OnEndFocus(4, false);
                  p->OnEndFocus(10, true);
                  EXPECT_EQ(strip.Connections().size(), before + 1);
                  s.pressButton(fw::IdCancel);
              }),
              1);
    EXPECT_TRUE(sent("k:6,200,5,1").empty());
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CAuxPICC>(s);
                  ASSERT_TRUE(p);
                  EXPECT_EQ(p->StripModel().Connections().size(), before);
                  p->OnEndFocus(9, false);
                  p->OnEndFocus(2, true);
                  s.pressButton(fw::IdOk);
              }),
              1);
    const auto adds = sent("k:6,200,5,1,");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0], "k:6,200,5,1,17,4,2");
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u);
}

// OK's send of the PI bit connections to a node that stopped answering: its progress window offers
// Cancel, the Cancel ends the wait (time stands still: nothing else could), nothing more is sent after
// it, and the user is told what was not done.
TEST_F(AuxFlow, ThePiBitSendToASilentNodeEndsOnItsCancelAndSaysSo) {
    directionsOnNode();
    bool cancelOffered = false;
    std::size_t sentAtCancel = 0;
    std::vector<std::string> told;
    ui.onMessage([&](const fw::MessageRequest& m) {
        told.push_back(m.text);
        return fw::IdOk;
    });
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        std::string text = d.itemText(9004);
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            for (int col = 0; col < d.List()->columnCount(); ++col)
                text += " | " + d.List()->topLevelItem(i)->text(col).toStdString();
        told.push_back(text);
        d.endDialog(fw::IdOk);
    });
    int runs = 0;
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CAuxPICC>(s);
                  ASSERT_TRUE(p);
                  p->OnEndFocus(9, false);
                  p->OnEndFocus(2, true);
                  p->OnEndFocus(8, false);
                  p->OnEndFocus(1, true);
                  link.node().injectFault("k:6,200,5,1,", sim::Fault::Silence);
                  link.node().clearReceived();
                  clock->clock().setAutoAdvance(false);
                  tesktest::ModalWatch<CPrgsDlg> run([&](CPrgsDlg& d) {
                      ++runs;
                      for (int i = 0; i < 30000 && sent("k:6,200,5,1,").empty(); ++i) {
                          QApplication::processEvents();
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      }
                      cancelOffered = d.CancelButton()->isEnabled();
                      sentAtCancel = link.node().received().size();
                      if (cancelOffered)
                          d.CancelButton()->click();
                      else
                          clock->clock().setAutoAdvance(true);  // without a Cancel only the link's give-up ends it
                  });
                  s.pressButton(fw::IdOk);
              }),
              1);
    clock->clock().setAutoAdvance(true);
    link.node().clearFaults();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(cancelOffered);
    EXPECT_EQ(link.node().received().size(), sentAtCancel) << ::testing::PrintToString(link.node().received());
    EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                            [](const std::string& t) { return t.find("cancelled") != std::string::npos; }))
        << ::testing::PrintToString(told);
}

TEST_F(AuxFlow, OnANodeFileOkSendsNothingAndKeepsTheEditsInTheModel) {
    directionsOnNode();
    // The directions as the node file has them.
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) { s.pressButton(fw::IdOk); }), 1);
    link.node().clearReceived();
    NodeFileEnvironment offline;
    tesk::setCfgPageEnvironment(&offline);
    std::vector<std::string> titles;
    const int shown = openFaults([&](CCfgPropertySheet& s) {
        for (int i = 0; i < s.pageCount(); ++i) titles.push_back(s.page(i)->title());
        auto* p = find<CAuxPICC>(s);
        ASSERT_TRUE(p);
        p->OnEndFocus(5, false);
        p->OnEndFocus(8, true);
        EXPECT_TRUE(p->StripModel().IsConnected(5, 8));
        s.pressButton(fw::IdOk);
    });
    tesk::setCfgPageEnvironment(nullptr);
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(titles, (std::vector<std::string>{"PI Bit Cross-connections", "Aux Plug-in I/O Line Settings"}));
    EXPECT_TRUE(link.node().received().empty());
    std::vector<CQelAuxPiCcItem> bit6;
    tesk::aux::CCContext()->GetPICrossConnections(6, bit6);
    ASSERT_EQ(bit6.size(), 1u);
    EXPECT_EQ(bit6[0].GetIoLineNumber(), 1);
}

TEST_F(AuxFlow, PiBitPopupOffersOnlyAllowedConnections) {
    directionsOnNode();
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CAuxPICC>(s);
                  ASSERT_TRUE(p);
                  p->OnEndFocus(0, false);
                  ui.answerPopup(1011);  // unit 1 line 2
                  p->OnContextMenu(-1, QPoint(0, 0));
                  const auto offered = ui.lastPopup();
                  ASSERT_EQ(offered.size(), 9u);  // four lines of each of the two units and Remove
                  EXPECT_TRUE(offered[0].second);
                  EXPECT_FALSE(offered[2].second);  // line 3 is an input
                  EXPECT_FALSE(offered[8].second);  // nothing selected to remove
                  EXPECT_TRUE(p->StripModel().IsConnected(0, 9));
                  // Delete asks first; No keeps the connection.
                  ui.answerMessage(fw::IdNo);
                  p->OnRemoveRequest();
                  EXPECT_TRUE(p->StripModel().IsConnected(0, 9));
                  ui.answerMessage(fw::IdYes);
                  p->OnRemoveRequest();
                  EXPECT_FALSE(p->StripModel().IsConnected(0, 9));
                  s.pressButton(fw::IdCancel);
              }),
              1);
}

TEST_F(AuxFlow, IoLinesDirectionRuleAndCancel) {
    directionsOnNode();
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CAUXIOSPage>(s);
                  ASSERT_TRUE(p);
                  EXPECT_TRUE(p->isItemEnabled(1030));
                  EXPECT_TRUE(p->control<QWidget>(1031)->isVisible());
                  EXPECT_FALSE(p->control<QWidget>(1032)->isVisible());
                  EXPECT_FALSE(p->isItemEnabled(1032));
                  const auto& l1 = CAUXIOSPage::Ids(1);
                  const auto& l3 = CAUXIOSPage::Ids(3);
                  EXPECT_EQ(p->buttonState(l1.output), 1);
                  EXPECT_EQ(p->buttonState(l3.input), 1);
                  EXPECT_TRUE(p->isItemEnabled(l1.high));
                  EXPECT_FALSE(p->isItemEnabled(l3.high));
                  // The unit was read once; a second selection reads nothing.
                  link.node().clearReceived();
                  p->SelectUnit(0);
                  EXPECT_TRUE(sent("k:6,5,").empty());
                  s.pressButton(fw::IdOk);
              }),
              1);
    // A state the user did not set is not sent, on output lines or input lines.
    const auto states = sent("k:6,5,");
    auto has = [&](const std::string& prefix) {
        return std::any_of(states.begin(), states.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    };
    for (int line = 3; line <= 6; ++line) EXPECT_FALSE(has("k:6,5," + std::to_string(line) + ",200,2,1,")) << line;

    // Cancel brings the edited values back in the model: nothing goes out later.
    link.node().clearReceived();
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CAUXIOSPage>(s);
                  ASSERT_TRUE(p);
                  const auto& l1 = CAUXIOSPage::Ids(1);
                  p->checkButton(l1.output, 0);
                  p->checkButton(l1.input, 1);
                  p->control<QAbstractButton>(l1.input)->click();
                  EXPECT_EQ(ioItem(1477, 1)->GetFenkAttr(), 1);
                  EXPECT_FALSE(p->isItemEnabled(l1.high));
                  // The PI-bit page shows the new direction (and reads what it lacks) before Cancel.
                  auto* pi = find<CAuxPICC>(s);
                  ASSERT_TRUE(pi);
                  EXPECT_EQ(pi->Button(8)->text(), "1 - in");
                  s.pressButton(fw::IdCancel);
              }),
              1);
    EXPECT_EQ(ioItem(1477, 1)->GetFenkAttr(), 2);
    EXPECT_FALSE(ioItem(1477, 1)->IsModified());
    for (const auto& t : sent("k:6,5,")) EXPECT_EQ(t.substr(t.size() - 2), ",0") << t;  // reads only
}

// A line whose value the node did not give shows neither choice and is never sent unless the user
// sets it; what the user sets goes out, and nothing else on the node changes.
TEST_F(AuxFlow, IoLineValuesNotReadAreShownNotReadAndNotSent) {
    directionsOnNode();
    auto key = [](int line, int field) { return "k:6,5," + std::to_string(line + 2) + ",200," + std::to_string(field) + ",0"; };
    for (int line = 1; line <= 4; ++line) {
        link.node().setValue(key(line, 2), "2", static_cast<int>(kAux));  // every state Low
        link.node().setValue(key(line, 3), "2", static_cast<int>(kAux));  // every line active low
    }
    // The node's I/O line values, per unit.
    auto lines = [&] {
        auto values = link.node().allValues();
        std::erase_if(values, [](const auto& v) { return v.first.second.rfind("k:6,5,", 0) != 0; });
        return values;
    };
    const auto before = lines();
    // Line 1 (an output) and line 2's active level refuse their reads.
    link.node().injectFault(key(1, 2), sim::Fault::RefuseIllegal);
    link.node().injectFault(key(2, 3), sim::Fault::RefuseFunctional);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CAUXIOSPage>(s);
                  ASSERT_TRUE(p);
                  const auto& l1 = CAUXIOSPage::Ids(1);
                  const auto& l2 = CAUXIOSPage::Ids(2);
                  EXPECT_EQ(p->buttonState(l1.output), 1);
                  EXPECT_TRUE(p->isItemEnabled(l1.high));
                  EXPECT_EQ(p->buttonState(l1.high), 0);
                  EXPECT_EQ(p->buttonState(l1.low), 0);
                  EXPECT_EQ(p->control<QWidget>(l1.high)->toolTip(), "Not read");
                  EXPECT_EQ(p->buttonState(l2.activeHigh), 0);
                  EXPECT_EQ(p->buttonState(l2.activeLow), 0);
                  EXPECT_EQ(p->buttonState(l2.low), 1);
                  // The user sets line 2's state: that alone goes out.
                  p->control<QAbstractButton>(l2.high)->click();
                  s.pressButton(fw::IdOk);
              }),
              1);
    EXPECT_GE(failures.count(), 1) << "the refused reads were not said";
    auto after = lines();
    auto expected = before;
    expected[{static_cast<int>(kAux), key(2, 2)}] = "1";
    EXPECT_EQ(after, expected);
    for (const auto& t : sent("k:6,5,")) {
        const bool read = t.substr(t.size() - 2) == ",0";
        EXPECT_TRUE(read || t == "k:6,5,4,200,2,1,1") << t;
    }
}

// A line value read before, whose read now is refused or unanswered, stays as the node gave it then,
// marked with that read's time, never as read now nor as "Not read"; it is not sent back. Values read
// now carry no mark.
TEST_F(AuxFlow, AnIoLineValueReadBeforeKeepsItsReadTimeWhenTheReadNowGetsNothing) {
    directionsOnNode();
    const std::string state = "k:6,5,3,200,2,0";  // line 1's state
    link.node().setValue(state, "1", static_cast<int>(kAux));
    const auto& l1 = CAUXIOSPage::Ids(1);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CAUXIOSPage>(s);
                  ASSERT_TRUE(p);
                  ASSERT_EQ(p->buttonState(l1.high), 1);
                  EXPECT_EQ(CfgCtrlStaleNote(p->control<QWidget>(l1.high)), "");
                  s.pressButton(fw::IdCancel);
              }),
              1);
    for (const sim::Fault fault : {sim::Fault::RefuseIllegal, sim::Fault::Silence}) {
        SCOPED_TRACE(static_cast<int>(fault));
        link.node().injectFault(state, fault);
        link.node().clearReceived();
        ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                      auto* p = find<CAUXIOSPage>(s);
                      ASSERT_TRUE(p);
                      EXPECT_EQ(p->buttonState(l1.high), 1);
                      EXPECT_EQ(p->buttonState(l1.low), 0);
                      for (int id : {l1.high, l1.low}) {
                          auto* radio = p->control<QWidget>(id);
                          EXPECT_EQ(CfgCtrlStaleNote(radio).rfind("Last read ", 0), 0u) << id;
                          EXPECT_TRUE(radio->font().italic()) << id;
                          EXPECT_FALSE(radio->toolTip().contains("Not read")) << id;
                      }
                      if (fault == sim::Fault::RefuseIllegal) {
                          EXPECT_EQ(p->buttonState(l1.output), 1);
                          EXPECT_EQ(CfgCtrlStaleNote(p->control<QWidget>(l1.output)), "");
                      }
                      s.pressButton(fw::IdOk);
                  }),
                  1);
        link.node().clearFaults();
        EXPECT_EQ(link.node().value(state, static_cast<int>(kAux)).value_or(""), "1");
        for (const auto& t : sent("k:6,5,")) EXPECT_EQ(t.substr(t.size() - 2), ",0") << t;  // reads only
    }
    EXPECT_GE(failures.count(), 1);
}

TEST_F(AuxFlow, AlarmSettingsTreeAndEdits) {
    CQelAuxFaultCfgData* edited = nullptr;
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CFaultPICC>(s);
                  ASSERT_TRUE(p);
                  QTreeWidget* tree = p->Tree();
                  ASSERT_GE(tree->topLevelItemCount(), 2);
                  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Network element");
                  // One top-level item per unit after the network element, each with its sub-blocks.
                  for (int i = 1; i < tree->topLevelItemCount(); ++i) {
                      QTreeWidgetItem* unit = tree->topLevelItem(i);
                      EXPECT_LT(unit->data(0, Qt::UserRole).toUInt(), 0x10000u);
                      for (int j = 0; j < unit->childCount(); ++j) {
                          EXPECT_TRUE(unit->child(j)->text(0).startsWith("SB:"));
                          for (int f = 0; f < unit->child(j)->childCount(); ++f)
                              EXPECT_EQ(unit->child(j)->child(f)->data(0, Qt::UserRole).toUInt() >> 16, 2u);
                      }
                  }
                  auto* combo = p->control<QComboBox>(1002);
                  EXPECT_TRUE(p->CurrentFault());
                  if (!p->CurrentFault()) {
                      // Nothing selected: nothing editable.
                      EXPECT_FALSE(combo->isEnabled());
                      EXPECT_FALSE(p->isItemEnabled(1003));
                      s.pressButton(fw::IdCancel);
                      return;
                  }
                  CQelAuxFaultCfgData* fault = p->CurrentFault();
                  // Warning is refused and the combo keeps its choice.
                  const int kept = combo->currentIndex();
                  ui.answerMessage(fw::IdOk);
                  p->OnSeverityChosen(3);
                  EXPECT_EQ(combo->currentIndex(), kept);
                  ASSERT_FALSE(ui.messages().empty());
                  EXPECT_EQ(ui.messages().back().text, "It is not possible to change any severity to warning.");
                  // Radios to the permanent-state attribute.
                  if (CCfgList* status = fault->GetFaultStatusCfgObject()) {
                      const std::pair<int, int> radios[] = {{1004, 2}, {1005, 1}, {1003, 0}};
                      for (auto [id, attribute] : radios) {
                          p->control<QAbstractButton>(id)->click();
                          EXPECT_EQ(status->GetFenkAttr(), attribute) << id;
                      }
                  }
                  if (fault->GetFaultStatusCfgObject()) p->control<QAbstractButton>(1005)->click();
                  // A unit chosen in the tree leaves no fault editable.
                  QTreeWidgetItem* faultItem = tree->currentItem();
                  tree->setCurrentItem(tree->topLevelItem(1));
                  EXPECT_EQ(p->CurrentFault(), nullptr);
                  EXPECT_FALSE(combo->isEnabled());
                  EXPECT_EQ(combo->currentIndex(), -1);
                  EXPECT_FALSE(p->isItemEnabled(1004));
                  EXPECT_FALSE(p->isItemEnabled(1006));
                  // The same fault again: read once per sheet, nothing asked of the node now.
                  link.node().clearReceived();
                  tree->setCurrentItem(faultItem);
                  EXPECT_EQ(p->CurrentFault(), fault);
                  EXPECT_TRUE(sent("k:6,6,1,").empty());
                  EXPECT_TRUE(sent("m:6,6,1,").empty());
                  edited = fault;
                  s.pressButton(fw::IdCancel);
              }),
              1);
    // Cancel took the edits back: the forced-off state is gone and nothing is left to send.
    ASSERT_TRUE(edited);
    if (CCfgList* status = edited->GetFaultStatusCfgObject()) {
        EXPECT_EQ(status->GetFenkAttr(), 0);
        EXPECT_FALSE(status->IsModified());
    }
}

}  // namespace

namespace {

TEST_F(AuxFlow, AlarmPiBitsAndSeverityGoToTheNodeOnOk) {
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CFaultPICC>(s);
                  ASSERT_TRUE(p);
                  ASSERT_TRUE(p->CurrentFault());
                  p->control<QAbstractButton>(1007)->click();  // Bit 2
                  EXPECT_TRUE(p->CurrentFault()->GetPIBitStatus(2));
                  p->OnSeverityChosen(0);                       // Critical
                  s.pressButton(fw::IdOk);
              }),
              1);
    std::vector<std::string> pi, severity;
    for (const auto& t : sent("k:6,6,1,")) {
        if (t.size() > 6 && t.compare(t.size() - 6, 6, ",7,1,2") == 0) pi.push_back(t);
        if (t.size() > 6 && t.compare(t.size() - 6, 6, ",6,1,1") == 0) severity.push_back(t);
    }
    EXPECT_EQ(pi.size(), 1u);
    EXPECT_EQ(severity.size(), 1u);
    // Nothing else of the faults was written: unchanged items stay unsent (the rest are reads).
    std::size_t writes = 0;
    for (const auto& t : sent("k:6,6,1,")) writes += t.compare(t.size() - 2, 2, ",0") != 0;
    EXPECT_EQ(writes, 2u);
}

}  // namespace

namespace {

// The first alarm the page selects: the network element's sub-block 1, fault code 1.
constexpr const char* kFirstAlarm = "k:6,6,1,1,1,";

// The PI bits go to the node as one value: after their read was refused no box offers a bit, and
// nothing reaches the node that would clear the bits it holds.
TEST_F(AuxFlow, AlarmPiBitsNotReadAreNeitherShownNorSent) {
    link.node().setValue(std::string(kFirstAlarm) + "7,0", "5");  // bits 1 and 3
    link.node().injectFault(std::string(kFirstAlarm) + "7,0", sim::Fault::RefuseIllegal);
    int failuresShown = 0;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        ++failuresShown;
        d.endDialog(fw::IdOk);
    });
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CFaultPICC>(s);
                  ASSERT_TRUE(p);
                  ASSERT_TRUE(p->CurrentFault());
                  ASSERT_EQ(p->CurrentFault()->GetFC(), 1u);
                  for (int bit = 0; bit < 8; ++bit) {
                      EXPECT_FALSE(p->isItemEnabled(1006 + bit)) << bit;
                      EXPECT_EQ(p->buttonState(1006 + bit), 0) << bit;
                  }
                  EXPECT_TRUE(p->control<QWidget>(1006)->toolTip().startsWith(QStringLiteral("Not read")));
                  tesktest::shoot(s, "fault-pi-bits-not-read.png");
                  // The user's click, and a bit set however it came: refused with what to read first.
                  p->control<QAbstractButton>(1007)->click();
                  ui.answerMessage(fw::IdOk);
                  p->checkButton(1007, 1);
                  p->OnPIBit();
                  const auto& said = ui.messages();
                  EXPECT_TRUE(!said.empty() &&
                              said.back().text.find("PI bits of this alarm were not read") != std::string::npos);
                  EXPECT_EQ(p->buttonState(1007), 0);
                  s.pressButton(fw::IdOk);
              }),
              1);
    EXPECT_GE(failuresShown, 1) << "the refused read was not said";
    EXPECT_TRUE(sent(std::string(kFirstAlarm) + "7,1,").empty());
    EXPECT_EQ(link.node().value(std::string(kFirstAlarm) + "7,0"), "5");
}

// A fault status whose read the node refused shows no radio chosen, and each radio says it was not
// read; choosing one sets the whole state, so the choice stays offered.
TEST_F(AuxFlow, AFaultStatusNotReadSaysSoOnItsRadios) {
    link.node().injectFault(std::string(kFirstAlarm) + "3,0", sim::Fault::RefuseIllegal);
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CFaultPICC>(s);
                  ASSERT_TRUE(p);
                  ASSERT_TRUE(p->CurrentFault());
                  ASSERT_EQ(p->CurrentFault()->GetFC(), 1u);
                  for (int id = 1003; id <= 1005; ++id) {
                      EXPECT_EQ(p->buttonState(id), 0) << id;
                      EXPECT_TRUE(p->isItemEnabled(id)) << id;
                      EXPECT_TRUE(p->control<QWidget>(id)->toolTip().startsWith(QStringLiteral("Not read")))
                          << id << ": " << p->control<QWidget>(id)->toolTip().toStdString();
                  }
                  s.pressButton(fw::IdCancel);
              }),
              1);
    EXPECT_GE(failures.count(), 1);
}

// An edit whose send got no answer stays the user's: opened again, the sheet shows it, reads
// nothing over it, and OK sends it (never the node's old value back).
TEST_F(AuxFlow, AnUnansweredEditIsNotReadOverWhenTheSheetOpensAgain) {
    directionsOnNode();
    const auto& l1 = CAUXIOSPage::Ids(1);
    const struct Case {
        const char* name;
        std::string write, nodeKey;
        int nodeUnit;
        std::function<void(CCfgPropertySheet&)> edit;
        std::function<void(CCfgPropertySheet&)> expectShown;
        const char* sentValue;
    } cases[] = {
        {"I/O line state", "k:6,5,3,200,2,1,", "k:6,5,3,200,2,0", static_cast<int>(kAux),
         [&](CCfgPropertySheet& s) {
             auto* p = find<CAUXIOSPage>(s);
             ASSERT_TRUE(p);
             ASSERT_EQ(p->buttonState(l1.high), 1);
             p->control<QAbstractButton>(l1.low)->click();
         },
         [&](CCfgPropertySheet& s) {
             auto* p = find<CAUXIOSPage>(s);
             ASSERT_TRUE(p);
             EXPECT_EQ(p->buttonState(l1.low), 1);
             EXPECT_EQ(p->buttonState(l1.high), 0);
         },
         "2"},
        {"alarm severity", std::string(kFirstAlarm) + "6,1,", std::string(kFirstAlarm) + "6,0", 0,
         [&](CCfgPropertySheet& s) {
             auto* p = find<CFaultPICC>(s);
             ASSERT_TRUE(p);
             ASSERT_TRUE(p->CurrentFault());
             ASSERT_EQ(p->CurrentFault()->GetFC(), 1u);
             ASSERT_EQ(p->control<QComboBox>(1002)->currentText(), "Major");
             p->OnSeverityChosen(2);  // Minor
         },
         [&](CCfgPropertySheet& s) {
             auto* p = find<CFaultPICC>(s);
             ASSERT_TRUE(p);
             EXPECT_EQ(p->control<QComboBox>(1002)->currentText(), "Minor");
         },
         "Minor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().setValue(c.nodeKey, c.nodeUnit ? "1" : "Major", c.nodeUnit);
        link.node().injectFault(c.write, sim::Fault::Silence);
        int failuresShown = 0;
        tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
            ++failuresShown;
            d.endDialog(fw::IdOk);
        });
        ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                      c.edit(s);
                      s.pressButton(fw::IdOk);
                  }),
                  1);
        EXPECT_GE(failuresShown, 1) << "the unanswered send was not said";
        link.node().clearFaults();
        link.node().clearReceived();
        ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                      c.expectShown(s);
                      s.pressButton(fw::IdOk);
                  }),
                  1);
        const auto writes = sent(c.write);
        ASSERT_FALSE(writes.empty()) << "the edit was not sent";
        for (const auto& w : writes) EXPECT_EQ(w, c.write + (c.nodeUnit ? "2" : "3")) << w;
        EXPECT_EQ(link.node().value(c.nodeKey, c.nodeUnit), c.sentValue);
    }
}

}  // namespace

namespace {

// A PI-bit connection whose send the node refused or left unanswered stays the user's: opened again,
// the page reads the node's connections but keeps the change on them, and OK sends it.
TEST_F(AuxFlow, AnUnsentPiBitConnectionIsNotReadOverWhenTheSheetOpensAgain) {
    const struct Case {
        const char* name;
        bool add;  // false: the removal of the node's PI bit 1 to line 1
        std::string refused;
        sim::Fault fault;
    } cases[] = {
        {"add refused", true, "k:6,200,5,1,", sim::Fault::RefuseFunctional},
        {"add unanswered", true, "k:6,200,5,1,", sim::Fault::Silence},
        {"removal refused", false, "k:6,200,5,2,", sim::Fault::RefuseIllegal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        directionsOnNode();
        link.node().setValue("sim:auxpi", "17;3;0\n");  // PI bit 1 drives line 1 of SLOT1A
        link.node().injectFault(c.refused, c.fault);
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                      auto* p = find<CAuxPICC>(s);
                      ASSERT_TRUE(p);
                      ASSERT_TRUE(p->StripModel().IsConnected(0, 8));
                      if (c.add) {
                          p->OnEndFocus(9, false);
                          p->OnEndFocus(2, true);  // PI bit 3 to line 2
                          ASSERT_TRUE(p->StripModel().IsConnected(2, 9));
                      } else {
                          p->OnEndFocus(8, false);
                          p->OnRemoveConnection();
                          ASSERT_FALSE(p->StripModel().IsConnected(0, 8));
                      }
                      s.pressButton(fw::IdOk);
                  }),
                  1);
        EXPECT_GE(failures.count(), 1) << "the failed send was not said";
        EXPECT_EQ(link.node().value("sim:auxpi").value_or(""), "17;3;0\n");
        link.node().clearFaults();
        link.node().clearReceived();
        // Opened again twice: Cancel keeps the change as the sheet found it, OK sends it.
        for (const int button : {fw::IdCancel, fw::IdOk}) {
            bool shown = false;
            ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                          auto* p = find<CAuxPICC>(s);
                          ASSERT_TRUE(p);
                          shown = c.add ? p->StripModel().IsConnected(2, 9) && p->StripModel().IsConnected(0, 8)
                                        : !p->StripModel().IsConnected(0, 8);
                          s.pressButton(button);
                      }),
                      1);
            EXPECT_TRUE(shown) << "the page showed the node's connections over the unsent change";
        }
        EXPECT_EQ(link.node().value("sim:auxpi").value_or(""), c.add ? "17;3;0\n17;4;2\n" : "");
        bool dirty = true;
        tesk::aux::CCContext()->IsDirty(dirty);
        EXPECT_FALSE(dirty);
    }
}

}  // namespace

namespace {

// The same for an AUX line on the AUX and PPP page: the node's lines are read again under the change
// the node has not got, and OK sends it.
TEST_F(AuxFlow, AnUnsentAuxLineIsNotReadOverWhenThePageOpensAgain) {
    const struct Case {
        const char* name;
        bool add;  // false: the removal of AUX P1's slow line on the top bus
        std::string refused;
        sim::Fault fault;
    } cases[] = {
        {"add refused", true, "k:6,200,4,1,1,", sim::Fault::RefuseFunctional},
        {"add unanswered", true, "k:6,200,4,1,1,", sim::Fault::Silence},
        {"removal refused", false, "k:6,200,4,2,2,", sim::Fault::RefuseIllegal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pppsOnNode();
        link.node().injectFault(c.refused, c.fault);
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                      ASSERT_EQ(p.TargetOf(P1Slow), TopSlow);
                      if (c.add) {
                          p.OnAuxPortButton(P1Fast);
                          p.OnBusSlotButton(TopFast);
                          ASSERT_EQ(p.TargetOf(P1Fast), TopFast);
                      } else {
                          p.OnBusSlotButton(TopSlow);
                          p.OnDelete();
                          ASSERT_EQ(p.TargetOf(P1Slow), -1);
                      }
                      s.pressButton(fw::IdOk);
                  }),
                  1);
        EXPECT_GE(failures.count(), 1) << "the failed send was not said";
        link.node().clearFaults();
        expectPppsAsOnNode();
        link.node().clearReceived();
        // Opened again twice: Cancel keeps the change as the sheet found it, OK sends it.
        for (const int button : {fw::IdCancel, fw::IdOk}) {
            int fast = -2, slow = -2;
            ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                          fast = p.TargetOf(P1Fast);
                          slow = p.TargetOf(P1Slow);
                          s.pressButton(button);
                      }),
                      1);
            EXPECT_EQ(fast, c.add ? TopFast : -1) << "the page showed the node's lines over the unsent change";
            EXPECT_EQ(slow, c.add ? TopSlow : -1) << "the page showed the node's lines over the unsent change";
        }
        EXPECT_EQ(link.node().value("sim:auxfs:1").value_or(""), c.add ? "17;1;16;82\n" : "");
        EXPECT_EQ(link.node().value("sim:auxfs:2").value_or(""), c.add ? "17;2;16;82\n" : "");
        bool dirty = true;
        tesk::aux::CCContext()->IsDirty(dirty);
        EXPECT_FALSE(dirty);
    }
}

}  // namespace

namespace {

// A connection made and taken back by Cancel leaves nothing unsent to be named at Disconnect or Exit.
TEST_F(AuxFlow, AConnectionTakenBackByCancelLeavesNothingUnsent) {
    directionsOnNode();
    pppsOnNode();
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CAuxPICC>(s);
                  ASSERT_TRUE(p);
                  p->OnEndFocus(9, false);
                  p->OnEndFocus(2, true);
                  ASSERT_TRUE(p->StripModel().IsConnected(2, 9));
                  s.pressButton(fw::IdCancel);
              }),
              1);
    ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                  p.OnAuxPortButton(P1Fast);
                  p.OnBusSlotButton(TopFast);
                  ASSERT_EQ(p.TargetOf(P1Fast), TopFast);
                  s.pressButton(fw::IdCancel);
              }),
              1);
    std::vector<std::string> unsent;
    tesk::aux::CCContext()->UnsentNames(unsent);
    EXPECT_TRUE(unsent.empty()) << ::testing::PrintToString(unsent);
    EXPECT_TRUE(sent("k:6,200,").size() == sent("k:6,200,5,0").size() + sent("k:6,200,4,1,0").size() +
                                              sent("k:6,200,4,2,0").size());
}

// A connection removed and made again, or made and removed again, before OK: the node already holds
// what the page shows, so OK sends nothing and leaves nothing named unsent at Disconnect or Exit.
TEST_F(AuxFlow, AConnectionTakenBackByHandLeavesNothingUnsent) {
    const struct Case {
        const char* name;
        bool pi;  // the PI-bit page; else the AUX and PPP page
        std::function<void(CAuxPICC&)> onPi;
        std::function<void(AuxPppCC&)> onAux;
    } cases[] = {
        {"PI bit removed and made again", true,
         [](CAuxPICC& p) {
             p.OnEndFocus(8, false);
             p.OnRemoveConnection();
             ASSERT_FALSE(p.StripModel().IsConnected(0, 8));
             p.OnEndFocus(8, false);
             p.OnEndFocus(0, true);
             ASSERT_TRUE(p.StripModel().IsConnected(0, 8));
         },
         {}},
        {"PI bit made and removed again", true,
         [](CAuxPICC& p) {
             p.OnEndFocus(9, false);
             p.OnEndFocus(2, true);
             ASSERT_TRUE(p.StripModel().IsConnected(2, 9));
             p.OnEndFocus(9, false);
             p.OnRemoveConnection();
             ASSERT_FALSE(p.StripModel().IsConnected(2, 9));
         },
         {}},
        {"AUX line removed and made again", false, {},
         [](AuxPppCC& p) {
             p.OnBusSlotButton(TopSlow);
             p.OnDelete();
             ASSERT_EQ(p.TargetOf(P1Slow), -1);
             p.OnAuxPortButton(P1Slow);
             p.OnBusSlotButton(TopSlow);
             ASSERT_EQ(p.TargetOf(P1Slow), TopSlow);
         }},
        {"AUX line made and removed again", false, {},
         [](AuxPppCC& p) {
             p.OnAuxPortButton(P1Fast);
             p.OnBusSlotButton(TopFast);
             ASSERT_EQ(p.TargetOf(P1Fast), TopFast);
             p.OnBusSlotButton(TopFast);
             p.OnDelete();
             ASSERT_EQ(p.TargetOf(P1Fast), -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        directionsOnNode();
        pppsOnNode();
        link.node().setValue("sim:auxpi", "17;3;0\n");  // PI bit 1 drives line 1 of SLOT1A
        link.node().clearReceived();
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        if (c.pi)
            ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                          auto* p = find<CAuxPICC>(s);
                          ASSERT_TRUE(p);
                          ASSERT_TRUE(p->StripModel().IsConnected(0, 8));
                          c.onPi(*p);
                          s.pressButton(fw::IdOk);
                      }),
                      1);
        else
            ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                          ASSERT_EQ(p.TargetOf(P1Slow), TopSlow);
                          c.onAux(p);
                          s.pressButton(fw::IdOk);
                      }),
                      1);
        EXPECT_EQ(failures.count(), 0);
        std::vector<std::string> unsent;
        {
            CQelQueryLock hold(app->GetModel());
            tesk::aux::Ne()->UnsentEdits(&unsent);
        }
        EXPECT_TRUE(unsent.empty()) << ::testing::PrintToString(unsent);
        EXPECT_EQ(link.node().value("sim:auxpi").value_or(""), "17;3;0\n");
        expectPppsAsOnNode();
        // Only reads went to the node.
        EXPECT_EQ(sent("k:6,200,").size(),
                  sent("k:6,200,5,0").size() + sent("k:6,200,4,1,0").size() + sent("k:6,200,4,2,0").size())
            << ::testing::PrintToString(sent("k:6,200,"));
    }
}

}  // namespace

namespace {

// The node refuses the alarm list of one sub-block (here every unit's sub-block 5, the AUX units' I/O line
// 3): the sheet still opens with the alarms of every other sub-block and the AUX pages, the refusal is
// listed with the node's reason, and the sub-block says its alarms were not read instead of showing none.
TEST_F(AuxFlow, AnAlarmListTheNodeRefusesLeavesTheOthersAndSaysSo) {
    link.node().injectFault("k:6,6,12,5,1", sim::Fault::RefuseFunctional);
    int listed = 0;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        ++listed;
        d.endDialog(fw::IdOk);
    });
    int pages = 0, notReadShown = 0, faults = 0;
    const int shown = openFaults([&](CCfgPropertySheet& s) {
        pages = s.pageCount();
        auto* p = find<CFaultPICC>(s);
        ASSERT_TRUE(p);
        QTreeWidget* tree = p->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* unit = tree->topLevelItem(i);
            for (int j = 0; j < unit->childCount(); ++j) {
                QTreeWidgetItem* sb = unit->child(j);
                faults += sb->childCount();
                if ((sb->data(0, Qt::UserRole).toUInt() & 0xffff) == 5) {
                    tree->scrollToItem(sb);
                    EXPECT_TRUE(sb->text(0).contains("not read")) << sb->text(0).toStdString();
                    EXPECT_EQ(sb->childCount(), 0);
                    ++notReadShown;
                }
            }
        }
        EXPECT_TRUE(p->CurrentFault());
        tesktest::shoot(s, "fault-list-not-read.png");
        s.pressButton(fw::IdCancel);
    });
    link.node().clearFaults();
    ASSERT_EQ(shown, 1) << "the sheet did not open";
    EXPECT_EQ(pages, 3);
    EXPECT_GE(notReadShown, 1);
    EXPECT_GT(faults, 0);
    EXPECT_GE(listed, 1) << "the refusal was not listed";
    // Opened again, only the lists not read are asked for, and the node now gives them.
    link.node().clearReceived();
    int stillNotRead = 0;
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* p = find<CFaultPICC>(s);
                  ASSERT_TRUE(p);
                  QTreeWidget* tree = p->Tree();
                  for (int i = 0; i < tree->topLevelItemCount(); ++i)
                      for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
                          stillNotRead += tree->topLevelItem(i)->child(j)->text(0).contains("not read");
                  s.pressButton(fw::IdCancel);
              }),
              1);
    EXPECT_EQ(stillNotRead, 0);
    for (const auto& t : sent("k:6,6,12,")) EXPECT_EQ(t, "k:6,6,12,5,1");
}

}  // namespace

namespace {

// The node refuses its list of PI-bit connections: the page says they were not read, as an empty strip would
// pass for a node without any; read again, the note goes.
TEST_F(AuxFlow, PiBitConnectionsNotReadAreSaidOnThePage) {
    directionsOnNode();
    link.node().setValue("sim:auxpi", "17;3;0\n");
    tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "answered");
        if (refused) link.node().injectFault("k:6,200,5,0", sim::Fault::RefuseFunctional);
        std::string note;
        bool connected = false;
        ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                      auto* p = find<CAuxPICC>(s);
                      ASSERT_TRUE(p);
                      note = p->NotReadNote()->isHidden() ? "" : p->NotReadNote()->text().toStdString();
                      connected = p->StripModel().IsConnected(0, 8);
                      if (refused) tesktest::shoot(s, "pi-bits-not-read.png");
                      s.pressButton(fw::IdCancel);
                  }),
                  1);
        link.node().clearFaults();
        EXPECT_EQ(note.rfind("Not read", 0) == 0, refused) << note;
        EXPECT_EQ(connected, !refused);
    }
    EXPECT_GE(failures.count(), 1);
}

// One OK of the fault settings sheet that changes a line's direction and its PI bit: the node joins a
// PI bit only to a line it has as an output, so the direction goes first; a No to the send question
// sends neither, and a Cancel of the settings' send stops the connections too. Lines 1 and 2 are
// outputs on the node, 3 and 4 inputs; PI bit 1 drives line 1.
struct DirectionAndPiBit {
    const char* name;
    int line;             // the line whose direction the user changes
    bool toOutput;        // and to what
    bool connect;         // true: PI bit 5 is joined to the line; false: the line's PI bit 1 is removed
    sim::Fault onDirection;  // how the node answers the direction's write
    int answer;           // to the send question; 0: not asked; IdCancel: the send's wait is cancelled
    std::string directionAfter, piAfter;  // on the node
    const char* listed;   // in the result window; null: none shows
    bool unsentAfter;     // the user's connection change is still to send
};

void PrintTo(const DirectionAndPiBit& c, std::ostream* os) {
    *os << c.name;
}

class AuxDirectionOrder : public AuxFlow, public ::testing::WithParamInterface<DirectionAndPiBit> {};

TEST_P(AuxDirectionOrder, TheDirectionGoesBeforeThePiBit) {
    const DirectionAndPiBit& c = GetParam();
    directionsOnNode();
    link.node().setValue("sim:auxpi", "17;3;0\n");
    const std::string directionKey = "k:6,5," + std::to_string(c.line + 2) + ",200,1,";
    if (c.onDirection != sim::Fault::None) link.node().injectFault(directionKey + "1,", c.onDirection);
    const bool cancel = c.answer == fw::IdCancel;
    app->GetRegistryInfo()->m_bVerifyOnSend = c.answer != 0 && !cancel;
    std::vector<std::string> told;
    ui.onMessage([&](const fw::MessageRequest& m) {
        told.push_back(m.text);
        return c.answer && !cancel ? c.answer : fw::IdOk;
    });
    // The direction's write waits on a silent node until the progress window's Cancel; time stands still.
    bool okPressed = false;
    tesktest::ModalWatch<CPrgsDlg> run([&](CPrgsDlg& d) {
        if (!cancel || !okPressed) return;
        for (int i = 0; i < 30000 && sent(directionKey + "1,").empty(); ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        d.CancelButton()->click();
    });
    std::string listed;
    tesktest::ModalWatch<CPrgsResultDlg> failures([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            for (int col = 0; col < d.List()->columnCount(); ++col)
                listed += d.List()->topLevelItem(i)->text(col).toStdString() + " | ";
        d.endDialog(fw::IdOk);
    });
    const int lineEnd = 8 + c.line - 1;
    ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                  auto* io = find<CAUXIOSPage>(s);
                  ASSERT_TRUE(io);
                  const auto& ids = CAUXIOSPage::Ids(c.line);
                  io->checkButton(c.toOutput ? ids.input : ids.output, 0);
                  io->checkButton(c.toOutput ? ids.output : ids.input, 1);
                  io->control<QAbstractButton>(c.toOutput ? ids.output : ids.input)->click();
                  auto* p = find<CAuxPICC>(s);
                  ASSERT_TRUE(p);
                  if (c.connect) {
                      p->OnEndFocus(lineEnd, false);
                      p->OnEndFocus(4, true);
                      ASSERT_TRUE(p->StripModel().IsConnected(4, lineEnd));
                  } else {
                      p->OnEndFocus(0, false);
                      p->OnRemoveConnection();
                      ASSERT_FALSE(p->StripModel().IsConnected(0, lineEnd));
                  }
                  link.node().clearReceived();
                  if (cancel) clock->clock().setAutoAdvance(false);
                  okPressed = true;
                  s.pressButton(fw::IdOk);
              }),
              1);
    clock->clock().setAutoAdvance(true);
    link.node().clearFaults();
    EXPECT_EQ(link.node().value(directionKey + "0", static_cast<int>(kAux)), c.directionAfter);
    EXPECT_EQ(link.node().value("sim:auxpi").value_or(""), c.piAfter);
    EXPECT_EQ(failures.count() > 0, c.listed != nullptr) << listed;
    if (c.listed) EXPECT_NE(listed.find(c.listed), std::string::npos) << listed;
    if (c.answer == fw::IdNo || cancel)
        EXPECT_TRUE(sent("k:6,200,5,1,").empty() && sent("k:6,200,5,2,").empty()) << "connections went out";
    if (cancel)
        EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                                [](const std::string& t) { return t.find("were not sent") != std::string::npos; }))
            << ::testing::PrintToString(told);
    // PI bit 5 in the model: none after the No, else the user's connection, unsent while the node lacks it.
    std::vector<CQelAuxPiCcItem> bit5;
    tesk::aux::CCContext()->GetPICrossConnections(5, bit5);
    const bool kept = c.connect && c.answer != fw::IdNo;
    ASSERT_EQ(bit5.size(), kept ? 1u : 0u);
    if (kept) EXPECT_EQ(!bit5[0].Is_AddCmdSentToNode(), c.unsentAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AuxDirectionOrder,
    ::testing::Values(
        DirectionAndPiBit{"InputMadeOutputTakesItsPiBit", 3, true, true, sim::Fault::None, 0, "2",
                          "17;3;0\n17;5;4\n", nullptr, false},
        DirectionAndPiBit{"OutputMadeInputLosesItsPiBit", 1, false, false, sim::Fault::None, 0, "1", "", nullptr, false},
        DirectionAndPiBit{"ARefusedDirectionLeavesThePiBitUnsentAndSaysWhy", 3, true, true,
                          sim::Fault::RefuseFunctional, 0, "1", "17;3;0\n", "PI bit", true},
        DirectionAndPiBit{"NoToTheSendQuestionSendsNeither", 3, true, true, sim::Fault::None, fw::IdNo, "1",
                          "17;3;0\n", nullptr, false},
        DirectionAndPiBit{"YesToTheSendQuestionSendsBoth", 3, true, true, sim::Fault::None, fw::IdYes, "2",
                          "17;3;0\n17;5;4\n", nullptr, false},
        DirectionAndPiBit{"ACancelledSendStopsThePiBitToo", 3, true, true, sim::Fault::Silence, fw::IdCancel, "1",
                          "17;3;0\n", "IO-direction", true}),
    [](const ::testing::TestParamInfo<DirectionAndPiBit>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A PI-bit connection and an AUX line whose adds the node refused on their pages, sent again by Send All
// with a changed setting of the node: only those two adds go, never a rewrite of the node's lists, so
// the connections the user did not touch stay on the node even when the node would refuse them again.
// With the equipment window, whose unsent changes offer Send All.
class AuxSendAllFlow : public AuxFlow {
protected:
    void SetUp() override {
        tesktest::ConnectFlow::SetUp();
        tesk::installEquipmentWindow();
        connectNode();
        tesk::installAuxChannelPages();
    }
    // Send All's state: its check reads the model only when no status scan holds it, and keeps its last
    // answer meanwhile, so it is asked again until a check got the model (at most 10 s, real time).
    bool sendAllEnabled() {
        for (int i = 0; i < 1000; ++i) {
            if (frame().Query(32093).enabled()) return true;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return frame().Query(32093).enabled();
    }
    // On the PI-bit page, PI bit 3 to line 2 of SLOT1A, OK; the node refuses the add.
    void connectPiBit3ToLine2TheNodeRefuses() {
        link.node().injectFault("k:6,200,5,1,17,4,", sim::Fault::RefuseFunctional);
        ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                      auto* p = find<CAuxPICC>(s);
                      ASSERT_TRUE(p);
                      p->OnEndFocus(9, false);
                      p->OnEndFocus(2, true);
                      ASSERT_TRUE(p->StripModel().IsConnected(2, 9));
                      s.pressButton(fw::IdOk);
                  }),
                  1);
    }
};

TEST_F(AuxSendAllFlow, SendAllSendsOnlyTheConnectionsTheUserChanged) {
    const struct Case {
        const char* name;
        std::vector<std::string> refused;  // during Send All
        bool taken;
    } cases[] = {
        {"both taken", {}, true},
        {"the untouched connections would be refused", {"k:6,200,5,1,17,3,", "k:6,200,4,2,1,17,2,"}, true},
        {"both refused again", {"k:6,200,5,1,17,4,", "k:6,200,4,1,1,"}, false},
    };
    if (!frame().GetDocumentSlot(1)) frame().OpenEquipmentView();
    ASSERT_NE(frame().GetDocumentSlot(1), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        directionsOnNode();
        pppsOnNode();
        const std::string piBefore = "17;3;0\n";  // PI bit 1 drives line 1 of SLOT1A
        link.node().setValue("sim:auxpi", piBefore);
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        ui.onMessage([](const fw::MessageRequest& r) {
            return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
        });
        ASSERT_NO_FATAL_FAILURE(connectPiBit3ToLine2TheNodeRefuses());
        link.node().injectFault("k:6,200,4,1,1,", sim::Fault::RefuseFunctional);
        ASSERT_EQ(openPpp([&](CCfgPropertySheet& s, AuxPppCC& p) {
                      p.OnAuxPortButton(P1Fast);
                      p.OnBusSlotButton(TopFast);
                      ASSERT_EQ(p.TargetOf(P1Fast), TopFast);
                      s.pressButton(fw::IdOk);
                  }),
                  1);
        link.node().clearFaults();
        ASSERT_EQ(failures.count(), 2);
        expectPppsAsOnNode();
        ASSERT_EQ(link.node().value("sim:auxpi").value_or(""), piBefore);
        CQelNe* ne = tesk::aux::Ne();
        {
            CQelQueryLock hold(app->GetModel());
            CCfgObject* name = ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM);
            ASSERT_NE(name, nullptr);
            name->SetAsModified();
        }
        for (const std::string& r : c.refused) link.node().injectFault(r, sim::Fault::RefuseFunctional);
        link.node().clearReceived();
        frame().Execute(32093);
        link.node().clearFaults();
        EXPECT_TRUE(sent("k:6,200,5,3").empty()) << "the node's PI-bit connections were all removed";
        EXPECT_TRUE(sent("k:6,200,4,1,3").empty()) << "the node's fast lines were all removed";
        EXPECT_TRUE(sent("k:6,200,4,2,3").empty()) << "the node's slow lines were all removed";
        EXPECT_EQ(sent("k:6,200,5,1,"), (std::vector<std::string>{"k:6,200,5,1,17,4,2"}));
        EXPECT_EQ(sent("k:6,200,4,1,"), (std::vector<std::string>{"k:6,200,4,1,1,17,1,16,82"}));
        EXPECT_TRUE(sent("k:6,200,4,2,").empty()) << ::testing::PrintToString(sent("k:6,200,4,2,"));
        EXPECT_EQ(link.node().value("sim:auxpi").value_or(""), c.taken ? piBefore + "17;4;2\n" : piBefore);
        EXPECT_EQ(link.node().value("sim:auxfs:1").value_or(""), c.taken ? "17;1;16;82\n" : "");
        EXPECT_EQ(link.node().value("sim:auxfs:2").value_or(""), "17;2;16;82\n");
        std::vector<std::string> unsent;
        {
            CQelQueryLock hold(app->GetModel());
            tesk::aux::CCContext()->UnsentNames(unsent);
        }
        EXPECT_EQ(unsent.size(), c.taken ? 0u : 2u) << ::testing::PrintToString(unsent);
        EXPECT_EQ(failures.count(), c.taken ? 2 : 3) << "the refused Send All was not said";
        // Back to the node's own lists for the next case.
        if (!c.taken) {
            ASSERT_EQ(openFaults([&](CCfgPropertySheet& s) {
                          auto* p = find<CAuxPICC>(s);
                          ASSERT_TRUE(p);
                          s.pressButton(fw::IdCancel);
                      }),
                      1);
        }
    }
}

}  // namespace

namespace {

// Send All with no changed setting of the node: a PI-bit connection the node refused on its page goes,
// and an unsent alarm setting, which only Fault Settings sends, is named and stays marked.
TEST_F(AuxSendAllFlow, SendAllSendsUnsentConnectionsAndNamesTheAlarmSettingsItLeaves) {
    if (!frame().GetDocumentSlot(1)) frame().OpenEquipmentView();
    ASSERT_NE(frame().GetDocumentSlot(1), nullptr);
    const struct Case {
        const char* name;
        bool alarm;  // else a PI-bit connection
    } cases[] = {{"PI-bit connection", false}, {"alarm setting", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        directionsOnNode();
        link.node().setValue("sim:auxpi", "17;3;0\n");
        std::vector<std::string> said;
        ui.onMessage([&said](const fw::MessageRequest& r) {
            said.push_back(r.text);
            return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
        });
        tesktest::ModalWatch<CPrgsResultDlg> failures([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        std::string named;
        if (c.alarm) {
            ASSERT_TRUE(tesktest::MarkAnAlarmSettingUnsent(*app, named));
        } else {
            ASSERT_NO_FATAL_FAILURE(connectPiBit3ToLine2TheNodeRefuses());
            link.node().clearFaults();
            ASSERT_EQ(failures.count(), 1);
            ASSERT_EQ(link.node().value("sim:auxpi").value_or(""), "17;3;0\n");
        }
        ASSERT_TRUE(sendAllEnabled());
        said.clear();
        link.node().clearReceived();
        frame().Execute(32093);
        std::vector<std::string> unsent;
        {
            CQelQueryLock hold(app->GetModel());
            tesk::aux::Ne()->UnsentEdits(&unsent);
        }
        if (c.alarm) {
            EXPECT_TRUE(sent("k:6,200,5,1").empty() && sent("k:6,200,5,2").empty() && sent("k:6,200,5,3").empty());
            ASSERT_EQ(unsent.size(), 1u) << ::testing::PrintToString(unsent);
            bool told = false;
            for (const std::string& t : said)
                told = told || (t.find("does not send alarm settings") != std::string::npos &&
                                t.find(unsent[0]) != std::string::npos);
            EXPECT_TRUE(told) << ::testing::PrintToString(said);
        } else {
            EXPECT_EQ(sent("k:6,200,5,1,"), (std::vector<std::string>{"k:6,200,5,1,17,4,2"}));
            EXPECT_TRUE(sent("k:6,200,5,3").empty());
            EXPECT_EQ(link.node().value("sim:auxpi").value_or(""), "17;3;0\n17;4;2\n");
            EXPECT_TRUE(unsent.empty()) << ::testing::PrintToString(unsent);
        }
    }
}

}  // namespace
