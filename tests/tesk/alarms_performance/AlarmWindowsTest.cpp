#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTreeWidget>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/FmtShellCore.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/Tim.h"
#include "shell/equipment/EquipmentEnv.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/equipment/StatusPoller.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "tesk/ConnectFixture.h"
#include "tesk/Shots.h"
#include "tesk_fmt/FmtFixture.h"
#include "tesk/alarms_performance/MonitoringBox.h"
#include "ui/Help.h"

namespace {

class AlarmWindows : public tesktest::ConnectFlow {
protected:
    explicit AlarmWindows(const char* profile = "demo") : ConnectFlow(profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installFrameTools();
        tesk::installAlarmWindows();
        installMore();
        store = link.node().alarmStore();
        store->clearAll();
        store->setNodeTime(1700000000000ull);
        store->setFaultText(1234, "Loss of frame");
        store->setFaultText(55, "High temperature");
        store->raise(3, 2, 0x01, 1234);
        store->raise(1, 1, 0x04, 55);
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
        app->GetRegistryInfo()->m_bAlarmLogging = false;
        uiThread = std::this_thread::get_id();
    }
    // Windows a test needs beside the alarm windows, installed before the connect.
    virtual void installMore() {}
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    // Runs the window thread until the view's reader has nothing more to do.
    static void settle(CFmtAlarmViewBase* v) {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            v->Reader().Join();
            QApplication::processEvents();
        }
        ASSERT_FALSE(v->Reader().Busy());
    }
    template <class View>
    View* open(int kind, unsigned title) {
        frame().OpenKind(kind, title);
        CapwDocument* doc = frame().GetDocumentSlot(kind);
        auto* v = doc ? dynamic_cast<View*>(doc->GetFirstView()) : nullptr;
        if (v) settle(v);
        return v;
    }
    CFMTCurrentAlarmsView* current() { return open<CFMTCurrentAlarmsView>(2, 2801); }
    CFMTAlarmHistoryView* history() { return open<CFMTAlarmHistoryView>(3, 2800); }
    CFMTCore* core() { return tesk::FaultCoreOf(app->GetFaultCore()); }
    // The far-end list of the open current-alarms window's side bar; null when there is none.
    QListWidget* farEndList() {
        CapwDocument* doc = frame().GetDocumentSlot(2);
        auto* f = doc ? dynamic_cast<CFMTCurrentAlarmsChildWnd*>(doc->GetFrame()) : nullptr;
        return f && f->Bar() ? qobject_cast<QListWidget*>(f->Bar()->Control(2802)) : nullptr;
    }
    // The current-alarms window open, its first far end checked and read; null when it did not open or
    // offers no far end.
    CFMTCurrentAlarmsView* currentWithFirstFarEnd() {
        CFMTCurrentAlarmsView* v = current();
        QListWidget* farList = v ? farEndList() : nullptr;
        if (!farList || farList->count() == 0) return nullptr;
        farList->item(0)->setCheckState(Qt::Checked);
        v->OnRefresh();
        settle(v);
        return v;
    }
    // Current Alarms with the far end of hop 1 read, where alarm 900 is raised on the far radio; null
    // when the window or its far alarm is not there.
    CFMTCurrentAlarmsView* currentWithFarAlarm900() {
        link.farNode(1).alarmStore()->setFaultText(900, "Far receiver loss");
        link.farNode(1).alarmStore()->raise(3, 1, 0x02, 900);
        CFMTCurrentAlarmsView* v = currentWithFirstFarEnd();
        return v && rowWithCode(v, 900) ? v : nullptr;
    }
    // The core's timers, driven by hand: one call is one second.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) manual.tick();
    }
    fmttest::ManualTimers manual;
    std::size_t countSent(const std::string& prefix) {
        std::size_t n = 0;
        for (const auto& t : link.node().received()) n += t.rfind(prefix, 0) == 0;
        return n;
    }
    const CFMTAlarmObjUI* rowWithCode(CFmtAlarmViewBase* v, int code) {
        for (const auto& r : v->Rows())
            if (r.faultCode == code) return &r;
        return nullptr;
    }

    // The history window open over a node whose history holds only unit 3's "Loss of frame" (1234) and
    // unit 1's "High temperature" (55), read in full.
    CFMTAlarmHistoryView* historyOfTwoEvents() {
        link.node().clearFaults();
        store->clearAll();
        store->raise(3, 2, 0x01, 1234);
        store->raise(1, 1, 0x04, 55);
        CFMTAlarmHistoryView* h = history();
        if (!h) return nullptr;
        h->OnRefresh();
        settle(h);
        EXPECT_NE(rowWithCode(h, 55), nullptr);
        EXPECT_NE(rowWithCode(h, 1234), nullptr);
        return h;
    }

    // Clears the node's alarm history as the user does: the history window's button, or the menu.
    void clearHistory(CFMTAlarmHistoryView* h, bool fromMenu) {
        if (fromMenu) {
            EXPECT_TRUE(frame().Execute(32232));
        } else {
            h->OnClearHistory();
        }
        settle(h);
    }

    std::shared_ptr<sim::AlarmStore> store;
    std::thread::id uiThread;
};

}  // namespace

TEST_F(AlarmWindows, CurrentAlarmsShowTheNodesAlarmsWithTheirTexts) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->Rows().size(), 2u);
    const CFMTAlarmObjUI* frameLoss = rowWithCode(v, 1234);
    ASSERT_NE(frameLoss, nullptr);
    EXPECT_EQ(frameLoss->faultText, "Loss of frame");
    EXPECT_EQ(frameLoss->severityText, "Critical");
    EXPECT_EQ(frame().GetDocumentSlot(2)->GetTitle(), "Current Alarms - 2 alarms");
    EXPECT_EQ(v->List()->topLevelItemCount(), 2);
    // Sorted newest first, the same time here: the list shows both with their descriptions.
    EXPECT_TRUE(v->List()->topLevelItem(0)->text(4).endsWith("Loss of frame") ||
                v->List()->topLevelItem(1)->text(4).endsWith("Loss of frame"));
}

TEST_F(AlarmWindows, NoNodeReadRunsOnTheWindowThread) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    CFMTAlarmHistoryView* h = history();
    ASSERT_NE(h, nullptr);
    v->OnRefresh();
    settle(v);
    EXPECT_GT(countSent("k:13,2"), 0u);
    EXPECT_GT(countSent("k:13,4"), 0u);
    // The link logs every command on the thread that sends it.
    EXPECT_NE(log.all().find("k:13,2"), std::string::npos);
    for (const char* command : {"k:13,2", "k:13,4", "k:6,6,1", "k:11,50,30,0"})
        EXPECT_EQ(log.onThreadContaining(uiThread, command), 0u) << command;
}

TEST_F(AlarmWindows, AcknowledgementSurvivesARefreshAndClearedAlarmsGo) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    const CFMTAlarmObjUI* critical = rowWithCode(v, 1234);
    ASSERT_NE(critical, nullptr);
    v->List()->SelectRow(critical->index);
    // The side bar's button goes to the view.
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->Bar(), nullptr);
    f->Bar()->OnControlCommand(2803);
    ASSERT_EQ(rowWithCode(v, 1234)->acknowledged, 1);
    EXPECT_EQ(rowWithCode(v, 1234)->icon, 4);
    store->clear(1, 1, 55);
    store->raise(2, 3, 0x02, 77);
    v->OnRefresh();
    settle(v);
    ASSERT_EQ(v->Rows().size(), 2u);
    EXPECT_EQ(rowWithCode(v, 55), nullptr);
    ASSERT_NE(rowWithCode(v, 1234), nullptr);
    EXPECT_EQ(rowWithCode(v, 1234)->acknowledged, 1);
    ASSERT_NE(rowWithCode(v, 77), nullptr);
    EXPECT_EQ(rowWithCode(v, 77)->acknowledged, 0);
    // Comes back with a new time: a new alarm, not acknowledged.
    store->clear(3, 2, 1234);
    store->setNodeTime(1700000100000ull);
    store->raise(3, 2, 0x01, 1234);
    v->OnRefresh();
    settle(v);
    ASSERT_NE(rowWithCode(v, 1234), nullptr);
    EXPECT_EQ(rowWithCode(v, 1234)->acknowledged, 0);
}

// Acknowledge and Unacknowledge redraw the icon of the selected row, also when the list's current item
// is another row.
TEST_F(AlarmWindows, AcknowledgingRedrawsTheSelectedRowsIcon) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    ASSERT_TRUE(f && f->Bar());
    auto itemOf = [&](int code) -> QTreeWidgetItem* {
        const CFMTAlarmObjUI* r = rowWithCode(v, code);
        for (int i = 0; r && i < v->List()->topLevelItemCount(); ++i)
            if (v->List()->topLevelItem(i)->data(0, Qt::UserRole).toInt() == r->index)
                return v->List()->topLevelItem(i);
        return nullptr;
    };
    auto shows = [&](int code, int icon) {
        QTreeWidgetItem* item = itemOf(code);
        return item && item->icon(0).pixmap(16).toImage() == CFMTAlarmsListCtrl::RowIcon(icon).pixmap(16).toImage();
    };
    const struct Step {
        const char* name;
        int command;
        int icon;  // of the selected alarm (1234, critical) afterwards
    } steps[] = {{"Acknowledge", 2803, 4}, {"Unacknowledge", 2804, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(itemOf(1234) && itemOf(55));
        v->List()->SelectRow(rowWithCode(v, 1234)->index);
        v->List()->setCurrentItem(itemOf(55), 0, QItemSelectionModel::NoUpdate);
        const int otherIcon = rowWithCode(v, 55)->icon;
        f->Bar()->OnControlCommand(s.command);
        EXPECT_EQ(rowWithCode(v, 1234)->icon, s.icon);
        EXPECT_TRUE(shows(1234, s.icon));
        EXPECT_TRUE(shows(55, otherIcon));
    }
}

TEST_F(AlarmWindows, MonitoringCountsDownRestartsOnNewRateAndEndsWithItsTimeFrame) {
    CRegistryInfo* s = app->GetRegistryInfo();
    s->m_bMonitoringOn = true;
    s->m_nMonitoringTimeFrame = 1;  // hours
    dynamic_cast<CFmtShellCore*>(app->GetFaultCore().get())->SetTimers(&manual);
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->IsMonitoring());
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    ASSERT_TRUE(f && f->GetDlgBar());
    // The side bar's box says whether monitoring runs, also when its time frame ends it.
    auto* box = qobject_cast<QCheckBox*>(f->GetDlgBar()->Control(32081));
    tesktest::ExpectMonitoringBoxSwitches(box, [v] { return v->IsMonitoring(); });
    EXPECT_EQ(f->PaneText(2), "Interval 60 secs");
    ticks(10);
    v->OnTimerTick();
    EXPECT_EQ(f->PaneText(3), "Wait 50 secs");
    // A new rate in the settings restarts the countdown at the next tick.
    s->m_nAlarmsRefreshRate = 30;
    v->OnTimerTick();
    EXPECT_EQ(core()->GetMonitoringCountdown(), 30);
    EXPECT_EQ(f->PaneText(2), "Interval 30 secs");
    // The read timer asks for a read; the tick does it off the window thread.
    const std::size_t before = countSent("k:13,2");
    ticks(30);
    EXPECT_EQ(core()->GetRequest(), 1);
    v->OnTimerTick();
    settle(v);
    EXPECT_GT(countSent("k:13,2"), before);
    EXPECT_EQ(core()->GetRequest(), 0);
    ticks(3600);
    v->OnTimerTick();
    EXPECT_FALSE(v->IsMonitoring());
    EXPECT_EQ(f->PaneText(3), "Monitoring is OFF");
    EXPECT_FALSE(box->isChecked());
}

TEST_F(AlarmWindows, HistoryReadsEverythingOnceThenOnlyNewEvents) {
    store->setNodeTime(1700000050000ull);
    store->clear(1, 1, 55);
    store->setNodeTime(1700000060000ull);
    CFMTAlarmHistoryView* h = history();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Rows().size(), 3u);
    EXPECT_EQ(frame().GetDocumentSlot(3)->GetTitle(), "Alarm History - 3 alarm events");
    const CFMTAlarmObjUI* cancelled = nullptr;
    for (const auto& r : h->Rows())
        if (r.faultCode == 55 && !(r.flags & 0x80)) cancelled = &r;
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(cancelled->icon, 9);
    link.node().clearReceived();
    store->setNodeTime(1700000070000ull);
    store->raise(2, 1, 0x08, 88);
    h->OnRefresh();
    settle(h);
    EXPECT_EQ(h->Rows().size(), 4u);
    EXPECT_EQ(countSent("k:13,4,0,70,1700000060000"), 5u);  // units 0-4 from the first read's node time
    EXPECT_EQ(countSent("k:13,4,0,70,0"), 0u);
    // Closed and opened again: the whole history again.
    frame().GetDocumentSlot(3)->OnCloseDocument();
    QApplication::processEvents();
    ASSERT_EQ(frame().GetDocumentSlot(3), nullptr);
    link.node().clearReceived();
    h = history();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Rows().size(), 4u);
    EXPECT_GT(countSent("k:13,4,0,70,0"), 0u);
}

// A read asks each unit for its events from the node time read at the previous read's start. An event
// the node logged while that read went on (after its node time, before the unit's log was read) is in
// both reads: the window lists it once, also after the node was silent for a Refresh in between.
TEST_F(AlarmWindows, AnEventLoggedWhileTheHistoryWasReadIsListedOnce) {
    store->clearAll();
    store->setNodeTime(1700000060000ull);
    // Unit 3's link went down before the read and came back while it ran.
    store->setHistoryLines(3, "2,1,1234,1700000050000\n2,129,1234,1700000065000\n");
    CFMTAlarmHistoryView* h = history();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Rows().size(), 2u);
    const auto listed = [h](std::uint64_t time) {
        return std::count_if(h->Rows().begin(), h->Rows().end(), [time](const CFMTAlarmObjUI& r) {
            return r.unit == 3 && r.faultCode == 1234 && r.time == time / 1000;
        });
    };
    // The node falls silent for one Refresh and answers the next, with one new event of unit 1.
    link.node().injectFault("*", sim::Fault::Silence, 1);
    ui.answerMessage(fw::IdOk);  // the node does not answer
    h->OnRefresh();
    settle(h);
    link.node().clearFaults();
    store->setNodeTime(1700000080000ull);
    store->raise(1, 1, 0x04, 55);
    h->OnRefresh();
    settle(h);
    EXPECT_EQ(listed(1700000050000ull), 1);
    EXPECT_EQ(listed(1700000065000ull), 1);
    EXPECT_EQ(h->Rows().size(), 3u);
    EXPECT_EQ(frame().GetDocumentSlot(3)->GetTitle(), "Alarm History - 3 alarm events");
}

// A node clock set back (Set Node Clock, or a restart) logs its new events before the last read's
// node time: a Refresh still lists them, with every event of the node once.
TEST_F(AlarmWindows, EventsLoggedAfterTheNodeClockWentBackAreListed) {
    store->setNodeTime(1700000060000ull);
    CFMTAlarmHistoryView* h = history();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Rows().size(), 2u);
    store->setNodeTime(1690000000000ull);
    store->raise(2, 1, 0x08, 88);
    store->clear(3, 2, 1234);
    h->OnRefresh();
    settle(h);
    EXPECT_NE(rowWithCode(h, 88), nullptr);
    std::size_t frameLoss = 0;
    for (const auto& r : h->Rows()) frameLoss += r.faultCode == 1234;
    EXPECT_EQ(frameLoss, 2u);  // raised, then cleared
    EXPECT_EQ(h->Rows().size(), 4u);
    EXPECT_EQ(frame().GetDocumentSlot(3)->GetTitle(), "Alarm History - 4 alarm events");
}

TEST_F(AlarmWindows, ClearHistoryGoesOnlyToUnitsThatSupportIt) {
    CFMTAlarmHistoryView* h = history();
    ASSERT_NE(h, nullptr);
    core()->SetUnitClearRule([](unsigned unit) { return unit == 3; });
    EXPECT_TRUE(h->CanClear());
    ui.answerMessage(fw::IdYes);
    link.node().clearReceived();
    h->OnClearHistory();
    settle(h);
    std::vector<std::string> clears;
    for (const auto& t : link.node().received())
        if (t == "k:6,200,13,1") clears.push_back(t);
    EXPECT_EQ(clears.size(), 1u);
    EXPECT_EQ(store->historySize(3), 0u);
    EXPECT_EQ(store->historySize(1), 1u);
    ASSERT_EQ(h->Rows().size(), 1u);  // read again from time 0
    EXPECT_EQ(h->Rows()[0].faultCode, 55);
    // The main frame's command uses the same rule.
    EXPECT_TRUE(tesk::toolSeams().canClearAlarmHistory());
    core()->SetUnitClearRule([](unsigned) { return false; });
    EXPECT_FALSE(h->CanClear());
    EXPECT_FALSE(tesk::toolSeams().canClearAlarmHistory());
}

TEST_F(AlarmWindows, ExportWritesTheListInDisplayOrder) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    v->OnColumnClicked(0);  // severity, highest first
    EXPECT_EQ(v->SortMode(), 0);
    const std::string csv = v->ExportBytes("csv");
    const auto critical = csv.find("\"Critical\",");
    const auto minor = csv.find("\"Minor\",");
    ASSERT_NE(critical, std::string::npos);
    ASSERT_NE(minor, std::string::npos);
    EXPECT_LT(critical, minor);
    EXPECT_NE(csv.find("\"Severity\",\"Time\",\"Location\",\"Description\",\r\n"), std::string::npos);
}

TEST_F(AlarmWindows, EquipmentLedsAgreeWithTheAlarmWindow) {
    store->raise(2, 1, 0x10, 66);
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    eqvEnvironment().ReadFaultStatus();
    CQelNe* ne = app->GetNodePtr();
    ASSERT_NE(ne, nullptr);
    // Unit 3 has a critical alarm (1), unit 1 a minor one (3); unit 2 only a disturbance: its status
    // byte 0x04 shows no alarm, yet the window reads and lists it.
    EXPECT_EQ(ne->FindFe(3u)->GetFaultStatus(), 1u);
    EXPECT_EQ(ne->FindFe(1u)->GetFaultStatus(), 3u);
    EXPECT_EQ(ne->FindFe(2u)->GetFaultStatus(), 0u);
    EXPECT_NE(rowWithCode(v, 66), nullptr);
}

TEST_F(AlarmWindows, TroubleshootingTextIsReadOnceAndShown) {
    store->setTroubleshootingText(1234, "Check the cable.");
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    std::vector<std::string> shown;
    v->showTroubleshooting = [&](const std::string& t) { shown.push_back(t); };
    v->List()->SelectRow(rowWithCode(v, 1234)->index);
    v->OnInformation();
    settle(v);
    v->OnInformation();
    settle(v);
    EXPECT_EQ(shown, (std::vector<std::string>{"Check the cable.", "Check the cable."}));
    EXPECT_EQ(countSent("k:6,6,1,2,1234,10,0"), 1u);
    // After a refresh the text is read from the node again.
    v->OnRefresh();
    settle(v);
    v->List()->SelectRow(rowWithCode(v, 1234)->index);
    v->OnInformation();
    settle(v);
    EXPECT_EQ(countSent("k:6,6,1,2,1234,10,0"), 2u);
    // None: the message, and nothing shown.
    v->List()->SelectRow(rowWithCode(v, 55)->index);
    ui.answerMessage(fw::IdOk);
    v->OnInformation();
    settle(v);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_NE(ui.messages().back().text.find("There was no troubleshooting information"), std::string::npos);
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(AlarmWindows, FarEndsCheckedInTheSideBarAreRead) {
    link.farNode(1).alarmStore()->setFaultText(900, "Far receiver loss");
    link.farNode(1).alarmStore()->raise(3, 1, 0x02, 900);
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(rowWithCode(v, 900), nullptr);  // no far end chosen yet
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    auto* list = qobject_cast<QListWidget*>(f->Bar()->Control(2802));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Tarvex 1");
    list->item(0)->setCheckState(Qt::Checked);
    v->OnRefresh();
    settle(v);
    const CFMTAlarmObjUI* far = rowWithCode(v, 900);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->hop, 1);
    EXPECT_EQ(far->faultText, "Far receiver loss");
    EXPECT_EQ(far->unitName.rfind("Hop 1 Far-end: ", 0), 0u);
}

TEST_F(AlarmWindows, MainFrameClearHistoryAsksOnTheWorkerAndOnlySupportingUnits) {
    core()->SetUnitClearRule([](unsigned unit) { return unit == 1; });
    link.node().clearReceived();
    ui.answerMessage(fw::IdYes);
    EXPECT_TRUE(frame().Execute(32232));
    std::size_t clears = 0;
    for (const auto& t : link.node().received()) clears += t == "k:6,200,13,1";
    EXPECT_EQ(clears, 1u);
    EXPECT_EQ(store->historySize(1), 0u);
    EXPECT_EQ(log.onThreadContaining(uiThread, "k:6,200,13,1"), 0u);
    // All accepted: no "some units" message after the question.
    EXPECT_EQ(ui.messages().size(), 1u);
}

// The menu's clear says it was done, in the main window's status bar; a refusal or a silent node says
// why it was not, and leaves no "done" standing from an earlier clear.
TEST_F(AlarmWindows, MainFrameClearHistorySaysItWasDoneOrWhyNot) {
    struct Row {
        const char* name;
        sim::Fault fault;
        const char* said;  // the message after the question, none when empty
    } rows[] = {
        {"Done", sim::Fault::None, ""},
        {"Refused", sim::Fault::RefuseIllegal, "Some units do not support alarms history clearing."},
        {"Silent", sim::Fault::Silence, tesk::kHistoryNotCleared},
    };
    const QString done = QString::fromLatin1(tesk::kHistoryCleared);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ui.clear();
        const bool cleared = row.fault == sim::Fault::None;
        if (!cleared) link.node().injectFault("k:6,200,13,1", row.fault);
        ui.answerMessage(fw::IdYes);
        if (!cleared) ui.answerMessage(fw::IdOk);
        EXPECT_TRUE(frame().Execute(32232));
        link.node().clearFaults();
        EXPECT_EQ(frame().statusBar()->currentMessage() == done, cleared) << frame().statusBar()->currentMessage().toStdString();
        ASSERT_EQ(ui.messages().size(), cleared ? 1u : 2u);
        if (!cleared) EXPECT_NE(ui.messages()[1].text.find(row.said), std::string::npos) << ui.messages()[1].text;
    }
}

// A clear that the first unit takes and the second refuses (or is busy with): the first unit's history
// is gone from the node, so the open history window no longer lists its events, in its rows or its
// export; the refusing unit's events stay. From the window's button and from the menu.
TEST_F(AlarmWindows, APartlyRefusedClearListsNoEventTheNodeCleared) {
    struct Row {
        const char* name;
        bool fromMenu;
        sim::Fault fault;
    } rows[] = {
        {"WindowRefused", false, sim::Fault::RefuseIllegal},
        {"WindowBusy", false, sim::Fault::Busy},
        {"MenuRefused", true, sim::Fault::RefuseFunctional},
    };
    core()->SetUnitClearRule([](unsigned unit) { return unit == 1 || unit == 3; });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFMTAlarmHistoryView* h = historyOfTwoEvents();
        ASSERT_NE(h, nullptr);
        ASSERT_NE(rowWithCode(h, 55), nullptr);
        ASSERT_NE(rowWithCode(h, 1234), nullptr);
        // Unit 1 is asked first and clears; unit 3 keeps its history.
        link.node().injectFault("k:6,200,13,1", row.fault, -1, 0, 1);
        clearHistory(h, row.fromMenu);
        ASSERT_EQ(store->historySize(1), 0u);
        ASSERT_GT(store->historySize(3), 0u);
        EXPECT_EQ(rowWithCode(h, 55), nullptr);
        EXPECT_NE(rowWithCode(h, 1234), nullptr);
        EXPECT_EQ(h->ExportBytes("txt").find("High temperature"), std::string::npos);
        frame().GetDocumentSlot(3)->OnCloseDocument();
        QApplication::processEvents();
    }
}

TEST_F(AlarmWindows, TheAlarmLogRecordsWhatTheWindowSaw) {
    const std::string path = ::testing::TempDir() + "alarm-log-test" + std::to_string(::getpid()) + ".txt";
    std::remove(path.c_str());
    app->GetRegistryInfo()->m_bAlarmLogging = true;
    ui.answerMessage(fw::IdYes);
    ui.answerFile(path);
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->IsLogging());
    ASSERT_FALSE(ui.files().empty());
    EXPECT_EQ(ui.files().back().title, "Log file name");
    EXPECT_EQ(ui.files().back().defaultExt, "txt");
    EXPECT_EQ(ui.files().back().initialPath.rfind("AlarmLog", 0), 0u);
    EXPECT_EQ(ui.files().back().initialPath.size(), 16u);  // and the date as ddmmyyyy
    // The bar says which file the log goes to, and where.
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    ASSERT_NE(f, nullptr);
    auto* box = f->Bar()->findChild<QCheckBox*>(QStringLiteral("61453"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().endsWith(QFileInfo(QString::fromStdString(path)).fileName())) << box->text().toStdString();
    EXPECT_TRUE(box->toolTip().contains(QFileInfo(QString::fromStdString(path)).absolutePath()));
    v->OnRefresh();
    settle(v);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    EXPECT_NE(text.find("Current alarms log file"), std::string::npos);
    EXPECT_NE(text.find("Current alarms logged at:"), std::string::npos);
    EXPECT_NE(text.find("Critical  A      "), std::string::npos);
    EXPECT_NE(text.find("Loss of frame"), std::string::npos);
    std::remove(path.c_str());
}

TEST_F(AlarmWindows, NoLogFileLeavesLoggingOffAndTheBarUnchecked) {
    app->GetRegistryInfo()->m_bAlarmLogging = true;
    ui.answerMessage(fw::IdNo);
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->IsLogging());
    EXPECT_FALSE(app->GetRegistryInfo()->m_bAlarmLogging);
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    EXPECT_FALSE(f->Bar()->GetLogging());
}

TEST_F(AlarmWindows, SixtyOneFormLinesPrintOnTwoPages) {
    for (int code = 100; code < 153; ++code) store->raise(3, 1, 0x04, code);  // with the two: 55 rows
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->Rows().size(), 55u);
    const std::string pdf = ::testing::TempDir() + "alarms-print-test" + std::to_string(::getpid()) + ".pdf";
    EXPECT_EQ(fw::printToPdf(*v, pdf), 2);
    store->clear(3, 1, 100);
    v->OnRefresh();
    settle(v);
    EXPECT_EQ(fw::printToPdf(*v, pdf), 1);
    std::remove(pdf.c_str());
}

TEST_F(AlarmWindows, AlarmHelpOpensTheUnitTypesTopic) {
    std::vector<std::string> opened;
    tesk::toolSeams().openDocument = [&](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    v->List()->SelectRow(rowWithCode(v, 1234)->index);
    v->OnAlarmHelp();
    ASSERT_EQ(opened.size(), 1u);
    const std::string& path = opened[0];
    EXPECT_NE(path.find("/AlarmHelp/"), std::string::npos) << path;
    EXPECT_EQ(path.substr(path.size() - 9), "/1234.htm") << path;
    // The type name keeps to letters, digits and '_'.
    const std::string name = path.substr(path.find("/AlarmHelp/") + 11, path.size() - 9 - path.find("/AlarmHelp/") - 11);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos)
        << name;
    // No page of its own: the help window shows what the alarm's information holds, read from the node.
    store->setTroubleshootingText(1234, "Check the cable.");
    tesk::toolSeams().openDocument = [](const std::string&) { return false; };
    v->OnAlarmHelp();
    settle(v);
    EXPECT_TRUE(ui.messages().empty());
    fw::HelpSystem* help = fw::HelpSystem::installed();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->window()->isVisible());
    const QString page = help->window()->browser()->toPlainText();
    EXPECT_TRUE(page.contains(QStringLiteral("Loss of frame"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("1234"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Check the cable."))) << page.toStdString();
    tesktest::shoot(*help->window(), "alarm-help.png");
    // The text is kept for the next time, as Information keeps it.
    EXPECT_EQ(countSent("k:6,6,1,2,1234,10,0"), 1u);
    v->OnAlarmHelp();
    settle(v);
    EXPECT_EQ(countSent("k:6,6,1,2,1234,10,0"), 1u);
    help->window()->close();
}

// Alarm help of an alarm without a page of its own whose troubleshooting text the node refuses or
// leaves unanswered: the page says the text was not read and why, never that the node has none (nor
// shows the refusal as the text); a node that has none is said so.
TEST_F(AlarmWindows, AlarmHelpSaysATroubleshootingTextNotReadAsNotRead) {
    const struct Case {
        const char* name;
        sim::Fault fault;
        const char* said;
    } cases[] = {
        {"Refused", sim::Fault::RefuseFunctional,
         "Not read: the node refused to give it (the node answered: functional error)."},
        {"Silent", sim::Fault::Silence, "Not read: the node does not answer."},
        {"NoneGiven", sim::Fault::None, "The node gave no troubleshooting information for this alarm."},
    };
    tesk::toolSeams().openDocument = [](const std::string&) { return false; };
    store->setTroubleshootingText(1234, "Check the cable.");
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    fw::HelpSystem* help = fw::HelpSystem::installed();
    ASSERT_NE(help, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        v->OnRefresh();
        settle(v);
        ASSERT_NE(rowWithCode(v, 55), nullptr);
        v->List()->SelectRow(rowWithCode(v, 55)->index);
        if (c.fault != sim::Fault::None) link.node().injectFault("k:6,6,1,1,55,10", c.fault);
        v->OnAlarmHelp();
        settle(v);
        const QString page = help->window()->browser()->toPlainText();
        EXPECT_TRUE(page.contains(QStringLiteral("High temperature"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QString::fromLatin1(c.said))) << page.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("#"))) << page.toStdString();
        if (c.fault != sim::Fault::None)
            EXPECT_FALSE(page.contains(QStringLiteral("The node gave no"))) << page.toStdString();
        EXPECT_EQ(rowWithCode(v, 55)->textRead, 0);
    }
    help->window()->close();
}

TEST_F(AlarmWindows, ClearHistoryButtonIsOffWhenNoUnitSupportsIt) {
    core()->SetUnitClearRule([](unsigned) { return false; });
    CFMTAlarmHistoryView* h = history();
    ASSERT_NE(h, nullptr);
    auto* f = dynamic_cast<CFMTAlarmHistoryChildWnd*>(frame().GetDocumentSlot(3)->GetFrame());
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->Bar()->Control(1012), nullptr);
    EXPECT_FALSE(f->Bar()->Control(1012)->isEnabled());
    EXPECT_FALSE(frame().Query(32232).enabled());
}

TEST_F(AlarmWindows, ClosingDuringAReadEndsTheWaitAndDropsTheResult) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    link.node().injectFault("k:13,2", sim::Fault::Silence);
    v->OnRefresh();
    EXPECT_TRUE(v->Reader().Busy());
    frame().GetDocumentSlot(2)->OnCloseDocument();
    QApplication::processEvents();
    EXPECT_EQ(frame().GetDocumentSlot(2), nullptr);
    // The failed read's message never comes: the window that asked is gone.
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(AlarmWindows, TheBarsLogBoxSwitchesTheWindowsLogging) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    ASSERT_FALSE(v->IsLogging());
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    const std::string path = ::testing::TempDir() + "alarm-log-switch" + std::to_string(::getpid()) + ".txt";
    ui.answerMessage(fw::IdYes);
    ui.answerFile(path);
    f->Bar()->OnLogClicked();
    EXPECT_TRUE(v->IsLogging());
    EXPECT_TRUE(app->GetRegistryInfo()->m_bAlarmLogging);
    f->Bar()->OnLogClicked();
    EXPECT_FALSE(v->IsLogging());
    EXPECT_FALSE(f->Bar()->GetLogging());
    std::remove(path.c_str());
}

namespace {

// A long unit name shows whole in Location; hidden columns stay hidden; Description keeps the rest.
TEST(AlarmList, ColumnsGrowToTheirTextsAndHiddenOnesStayHidden) {
    CFMTAlarmsListCtrl list;
    list.resize(900, 300);
    list.setColumnWidth(1, 0);  // Class hidden by the settings
    const int hidden = list.columnWidth(1);
    CFMTAlarmObjUI row;
    row.severityText = "Critical";
    row.classText = "Equipment";
    row.unitName = "SLOT16:ZentriVantor B";
    row.subBlockName = "Radio";
    row.faultText = "RX level low";
    list.Fill({row}, {0});
    list.show();
    const QFontMetrics fm(list.font());
    EXPECT_GE(list.columnWidth(3), fm.horizontalAdvance(QStringLiteral("SLOT16:ZentriVantor B")));
    EXPECT_EQ(list.columnWidth(1), hidden);
    EXPECT_GE(list.columnWidth(2), 135);
    EXPECT_GE(list.columnWidth(4), fm.horizontalAdvance(QStringLiteral("Radio: RX level low")));
}

// With the equipment window, whose status rounds read the node beside the alarm windows.
class AlarmWindowsBesideStatus : public AlarmWindows {
protected:
    void installMore() override { tesk::installEquipmentWindow(); }
};

}  // namespace

// A node that has stopped answering: the window shows it is reading, with a Cancel, until the link
// gives up; then it says the node does not answer and does not stamp the list as read.
TEST_F(AlarmWindows, AReadFromASilentNodeShowsItWaitsAndEndsWithTheNodeDoesNotAnswer) {
    CFMTAlarmHistoryView* h = history();
    ASSERT_NE(h, nullptr);
    auto* f = dynamic_cast<CFMTAlarmHistoryChildWnd*>(frame().GetDocumentSlot(3)->GetFrame());
    ASSERT_NE(f, nullptr);
    QWidget* waiting = h->Reader().Indicator(nullptr);
    ASSERT_NE(waiting, nullptr);
    auto* cancel = waiting->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(waiting->isVisibleTo(f));
    const QString readBefore = f->PaneText();
    link.node().injectFault("*", sim::Fault::Silence);
    link.node().clearReceived();
    ui.answerMessage(fw::IdOk);
    h->OnRefresh();
    // Waiting: shown at once, whatever the node does.
    EXPECT_TRUE(h->Reader().Busy());
    EXPECT_TRUE(waiting->isVisibleTo(f));
    EXPECT_TRUE(cancel->isEnabled());
    settle(h);  // the fake clock runs the link's time-outs out
    EXPECT_FALSE(waiting->isVisibleTo(f));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.rfind("The node does not answer.", 0), 0u) << ui.messages()[0].text;
    EXPECT_EQ(f->PaneText(), readBefore);
    // One command went unanswered (tried as often as the link tries); the node was asked nothing more.
    const std::vector<std::string> asked = link.node().received();
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), 1u);
}

// A read whose own command the node answered (a refusal) ends as failed, while another thread's
// command to a far node went unanswered meanwhile: the read says what failed, not that the node does
// not answer.
TEST_F(AlarmWindows, AnotherThreadsUnansweredCommandIsNoSilenceOfARead) {
    link.node().injectFault("k:20,1,1,", sim::Fault::Silence);
    link.node().injectFault("m:4,1", sim::Fault::RefuseFunctional);
    COvraCore* core = app->GetCommCore();
    auto send = [core](int unit, const std::string& cmd) {
        BYTE answer[64] = {};
        int length = sizeof answer - 1;
        return core->SendMenuCommand(unit, reinterpret_cast<const BYTE*>(cmd.data()), static_cast<int>(cmd.size()),
                                     answer, &length, 0, 0, 0, 0, 0, nullptr, CString());
    };
    QObject window;
    CFmtReader reader(&window);
    bool done = false;
    base::Result own = 0, other = 0;
    ASSERT_TRUE(reader.Start(
        [&] {
            own = send(0, "m:4,1");
            std::thread([&] { other = send(126, "k:20,1,1,0,m:4,1"); }).join();
        },
        [&] { done = true; }));
    ASSERT_TRUE(tesktest::pumpUntil([&] { return done; }));
    EXPECT_NE(own, ovra::kTimeout);  // answered
    EXPECT_EQ(other, ovra::kTimeout);
    EXPECT_FALSE(reader.NodeSilent());
    EXPECT_EQ(reader.FailureText("The alarms could not be read."), "The alarms could not be read.");
}

// The equipment window's status round is already waiting on a node that stopped answering when the
// user asks for a Refresh: the round gives way, and the Refresh costs one give-up of the link in
// all, not the round's and then its own.
TEST_F(AlarmWindowsBesideStatus, ARefreshWhileAStatusRoundWaitsOnASilentNodeCostsOneGiveUp) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    CEqvView* eqv = nullptr;
    for (int slot = 0; slot < 20 && !eqv; ++slot) eqv = dynamic_cast<CEqvView*>(frame().GetViewSlot(slot));
    ASSERT_NE(eqv, nullptr);
    CEqvStatusPoller* poller = eqv->Poller();
    ASSERT_NE(poller, nullptr);
    ASSERT_TRUE(poller->WaitIdle([] { QApplication::processEvents(); }, 60000));
    // The round's wait stays open until the Refresh has asked: time moves by hand, in steps far
    // shorter than the link's wait, until the round's command has reached the node.
    clock->clock().setAutoAdvance(false);
    link.node().injectFault("*", sim::Fault::Silence);
    link.node().clearReceived();
    poller->RequestRead();
    QElapsedTimer bound;
    bound.start();
    while (link.node().received().empty() && bound.elapsed() < 60000) {
        QApplication::processEvents();
        clock->clock().advance(base::Millis(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(link.node().received().empty());
    const std::size_t at = log.size();
    ASSERT_GT(at, 0u);
    const std::thread::id round = log.entries()[at - 1].thread;  // logged the round's waiting command
    ui.answerMessage(fw::IdOk);
    v->OnRefresh();
    clock->clock().setAutoAdvance(true);
    settle(v);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.rfind("The node does not answer.", 0), 0u) << ui.messages()[0].text;
    // The give-ups up to the Refresh's own: a later round may wait again, but not in the user's way.
    const auto entries = log.entries();
    std::size_t giveUps = 0;
    bool refreshGaveUp = false;
    std::string seen;
    for (std::size_t i = at; i < entries.size() && !refreshGaveUp; ++i) {
        seen += entries[i].text;
        if (entries[i].text.find("(no answer in time)") == std::string::npos) continue;
        ++giveUps;
        refreshGaveUp = entries[i].thread != round;
    }
    EXPECT_TRUE(refreshGaveUp) << seen;
    EXPECT_EQ(giveUps, 1u) << seen;
    ASSERT_TRUE(poller->WaitIdle([] { QApplication::processEvents(); }, 60000));
}

TEST_F(AlarmWindows, CancelEndsAWaitOnASilentNodeWithoutAMessage) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    ASSERT_NE(f, nullptr);
    const QString readBefore = f->PaneText(1);
    // Time stands still: the wait on the node can end only by the Cancel.
    clock->clock().setAutoAdvance(false);
    link.node().clearReceived();
    link.node().injectFault("*", sim::Fault::Silence);
    v->OnRefresh();
    QWidget* waiting = v->Reader().Indicator(nullptr);
    auto* cancel = waiting->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(waiting->isVisibleTo(f));
    ASSERT_TRUE(cancel->isEnabled());
    tesktest::shoot(*f, "alarms-reading.png");
    cancel->click();
    EXPECT_FALSE(cancel->isEnabled());
    settle(v);
    clock->clock().setAutoAdvance(true);
    EXPECT_FALSE(waiting->isVisibleTo(f));
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(f->PaneText(1), readBefore);
}

namespace {

// Sets the status bar label that shows text to an earlier read time, so a stamp of the failed read
// shows even within the same second.
void markEarlierRead(QWidget* frame, const QString& text) {
    for (QLabel* l : frame->findChildren<QLabel*>())
        if (l->text() == text) l->setText(QStringLiteral("Read  earlier"));
}

}  // namespace

// A read the node does not answer, one the user cancels, and one after the link is lost: the window
// keeps the last good list with its own read time, says what went wrong, and never shows "No alarms".
TEST_F(AlarmWindows, AFailedOrCancelledReadKeepsTheLastListAndItsReadTime) {
    enum How { kSilent, kCancel, kLost };
    struct Case {
        const char* name;
        bool history;
        How how;
    } cases[] = {
        {"CurrentSilent", false, kSilent}, {"CurrentCancel", false, kCancel},
        {"HistorySilent", true, kSilent},  {"HistoryCancel", true, kCancel},
        {"CurrentLost", false, kLost},     {"HistoryLost", true, kLost},
    };
    CFMTCurrentAlarmsView* cur = current();
    CFMTAlarmHistoryView* his = history();
    ASSERT_NE(cur, nullptr);
    ASSERT_NE(his, nullptr);
    auto* curFrame = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    auto* hisFrame = dynamic_cast<CFMTAlarmHistoryChildWnd*>(frame().GetDocumentSlot(3)->GetFrame());
    ASSERT_NE(curFrame, nullptr);
    ASSERT_NE(hisFrame, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFmtAlarmViewBase* v = c.history ? static_cast<CFmtAlarmViewBase*>(his) : cur;
        CapwDocument* doc = frame().GetDocumentSlot(c.history ? 3 : 2);
        auto pane = [&] { return c.history ? hisFrame->PaneText() : curFrame->PaneText(1); };
        auto refresh = [&] {
            if (c.history)
                his->OnRefresh();
            else
                cur->OnRefresh();
        };
        if (c.how != kLost) {
            // A good read first.
            link.node().clearFaults();
            refresh();
            settle(v);
        }
        const std::size_t rows = v->Rows().size();
        ASSERT_GE(rows, 2u);
        const std::string title = doc->GetTitle();
        if (c.how != kLost) {
            ASSERT_EQ(title.find(" - read"), std::string::npos) << title;
        }
        markEarlierRead(c.history ? static_cast<QWidget*>(hisFrame) : curFrame, pane());
        const std::size_t before = ui.messages().size();
        if (c.how == kCancel) {
            clock->clock().setAutoAdvance(false);
            link.node().injectFault("*", sim::Fault::Silence);
            refresh();
            auto* cancel = v->Reader().Indicator(nullptr)->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            cancel->click();
            settle(v);
            clock->clock().setAutoAdvance(true);
        } else {
            link.node().injectFault("*", c.how == kSilent ? sim::Fault::Silence : sim::Fault::DropLink);
            ui.answerMessage(fw::IdOk);
            refresh();
            settle(v);
        }
        EXPECT_EQ(v->Rows().size(), rows);
        EXPECT_EQ(v->List()->topLevelItemCount(), static_cast<int>(rows));
        EXPECT_EQ(pane(), QStringLiteral("Read  earlier"));
        const std::string base = c.how == kLost ? title.substr(0, title.find(" - read")) : title;
        EXPECT_EQ(doc->GetTitle(), base + (c.how == kCancel ? " - read cancelled" : " - read failed"));
        if (c.how == kCancel) {
            EXPECT_EQ(ui.messages().size(), before);
        } else {
            ASSERT_GT(ui.messages().size(), before);
            EXPECT_EQ(ui.messages().back().text.rfind("The node does not answer.", 0), 0u) << ui.messages().back().text;
        }
    }
}

// Switching monitoring on or off reads nothing: the list keeps the time of the read it shows.
TEST_F(AlarmWindows, SwitchingMonitoringKeepsTheReadTimeOfTheListShown) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    ASSERT_NE(f, nullptr);
    markEarlierRead(f, f->PaneText(1));
    const std::size_t reads = countSent("k:13,2");
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        v->OnMonitor();
        settle(v);
        ASSERT_EQ(v->IsMonitoring(), on);
        EXPECT_EQ(countSent("k:13,2"), reads);
        EXPECT_EQ(f->PaneText(1).toStdString(), "Read  earlier");
    }
}

// The alarm log's file is removed while logging runs: the next read says so once, with the file and
// the reason, and logging goes off with the bar's box, so no later list is taken for logged.
TEST_F(AlarmWindows, AnAlarmLogThatCannotBeWrittenIsSaidOnceAndLoggingGoesOff) {
    const std::string path = ::testing::TempDir() + "alarm-log-removed" + std::to_string(::getpid()) + ".txt";
    std::remove(path.c_str());
    app->GetRegistryInfo()->m_bAlarmLogging = true;
    ui.answerMessage(fw::IdYes);
    ui.answerFile(path);
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->IsLogging());
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    ASSERT_NE(f, nullptr);
    auto* box = f->Bar()->findChild<QCheckBox*>(QStringLiteral("61453"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isChecked());
    std::remove(path.c_str());
    const std::size_t before = ui.messages().size();
    ui.answerMessage(fw::IdOk);
    v->OnRefresh();
    settle(v);
    ASSERT_EQ(ui.messages().size(), before + 1);
    const std::string said = ui.messages().back().text;
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
    EXPECT_FALSE(v->IsLogging());
    EXPECT_FALSE(app->GetRegistryInfo()->m_bAlarmLogging);
    EXPECT_FALSE(box->isChecked());
    v->OnRefresh();
    settle(v);
    EXPECT_EQ(ui.messages().size(), before + 1);
    EXPECT_FALSE(std::ifstream(path).good());
}

// With no unit in alarm no alarm read is sent, so only the status read can fail: a node that does
// not answer it is a failed read, never "No alarms" with a new read time.
TEST_F(AlarmWindows, ASilentNodeWithNoUnitInAlarmIsAFailedRead) {
    store->clearAll();
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(frame().GetDocumentSlot(2)->GetTitle(), "Current Alarms - No alarms");
    markEarlierRead(f, f->PaneText(1));
    link.node().injectFault("*", sim::Fault::Silence);
    ui.answerMessage(fw::IdOk);
    v->OnRefresh();
    settle(v);
    EXPECT_EQ(frame().GetDocumentSlot(2)->GetTitle(), "Current Alarms - No alarms - read failed");
    EXPECT_EQ(f->PaneText(1), QStringLiteral("Read  earlier"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.rfind("The node does not answer.", 0), 0u) << ui.messages()[0].text;
}

// One unit refuses its alarm read: the others' alarms are shown as read, the refusing unit's rows
// from the last read stay, marked as not read, and the message names that unit.
TEST_F(AlarmWindows, AUnitThatCannotBeReadKeepsItsRowsMarkedAndIsNamed) {
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(frame().GetDocumentSlot(2)->GetFrame());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(v->Rows().size(), 2u);
    const std::string unit3 = rowWithCode(v, 1234)->unitName;
    store->clear(1, 1, 55);
    store->setFaultText(77, "Fan failure");
    store->raise(3, 1, 0x01, 77);
    store->raise(1, 2, 0x02, 66);
    // Unit 1 is asked first and answers; unit 3 refuses.
    link.node().injectFault("k:13,2", sim::Fault::RefuseFunctional, -1, 0, 1);
    markEarlierRead(f, f->PaneText(1));
    ui.answerMessage(fw::IdOk);
    v->OnRefresh();
    settle(v);
    ASSERT_EQ(v->Rows().size(), 2u);
    const CFMTAlarmObjUI* kept = rowWithCode(v, 1234);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->unread, 1);
    EXPECT_EQ(rowWithCode(v, 55), nullptr);
    const CFMTAlarmObjUI* fresh = rowWithCode(v, 66);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->unread, 0);
    EXPECT_NE(f->PaneText(1), QStringLiteral("Read  earlier"));
    EXPECT_EQ(frame().GetDocumentSlot(2)->GetTitle(), "Current Alarms - 2 alarms - not read: " + unit3);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "Could not read the current alarms of " + unit3 +
                  " (the node answered: functional error). Their alarms shown are from "
                  "the last read.");
    tesktest::shoot(*f, "alarms-unit-not-read.png");
    // The next good read clears the mark.
    link.node().clearFaults();
    v->OnRefresh();
    settle(v);
    ASSERT_NE(rowWithCode(v, 1234), nullptr);
    EXPECT_EQ(rowWithCode(v, 1234)->unread, 0);
    EXPECT_NE(rowWithCode(v, 77), nullptr);
    // A unit that answers busy answered: it is named with that, not as a node that may be silent.
    link.node().injectFault("k:13,2", sim::Fault::Busy, -1, 0, 1);
    ui.clear();
    ui.answerMessage(fw::IdOk);
    v->OnRefresh();
    settle(v);
    ASSERT_NE(rowWithCode(v, 1234), nullptr);
    EXPECT_EQ(rowWithCode(v, 1234)->unread, 1);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Could not read the current alarms of " + unit3 +
                                         " (the node answered: busy). Their alarms shown are from the last read.");
}

// A window opened while one unit refuses its read has no earlier read of that unit: the message says
// its alarms or events are not shown, never that those shown are from a last read there was not.
TEST_F(AlarmWindows, AUnitRefusedAtTheOpeningIsSaidAsNotShown) {
    const struct Case {
        const char* name;
        int kind;
        const char* command;
        int after;  // units answered before unit 3
        const char* said;
    } cases[] = {
        {"CurrentAlarms", 2, "k:13,2", 1,
         " (the node answered: functional error). Their alarms are not shown."},
        {"AlarmHistory", 3, "k:13,4", 3,
         " (the node answered: functional error). Their events are not shown."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        link.node().injectFault(c.command, sim::Fault::RefuseFunctional, 1, 0, c.after);
        ui.clear();
        ui.answerMessage(fw::IdOk);
        CFmtAlarmViewBase* v = c.kind == 2 ? static_cast<CFmtAlarmViewBase*>(current())
                                           : static_cast<CFmtAlarmViewBase*>(history());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(rowWithCode(v, 1234), nullptr);
        ASSERT_EQ(ui.messages().size(), 1u);
        const std::string& text = ui.messages()[0].text;
        EXPECT_EQ(text.rfind("Could not read the ", 0), 0u) << text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        frame().GetDocumentSlot(c.kind)->OnCloseDocument();
        QApplication::processEvents();
    }
}

// A clear that unit 1 takes and the node then leaves unanswered for unit 2, so that unit 3 is not asked,
// or refuses for units 2 and 3. Silent: the open history window lists none of unit 1's events at once (its
// rows and its export), is not asked again, marks the events it still lists as from the read before and
// names their units in its title. Refused: it reads the history again at once, with no mark. A node silent
// from unit 1 on cleared nothing: the list stands unmarked. Either way the clear's message names each unit
// not cleared, with why. From the window's button and from the menu.
TEST_F(AlarmWindows, AClearCutShortListsNoClearedEventAndNamesTheUnitsNotCleared) {
    const char* kSilent = "the node did not answer";
    const char* kNotAsked = "not asked: the node had stopped answering";
    struct Row {
        const char* name;
        bool fromMenu;
        sim::Fault fault;
        int answered;  // clears the node takes before the fault
        const char* why1;  // why units 1, 2 and 3 kept their history (unit 1 only when answered is 0)
        const char* why2;
        const char* why3;
    } rows[] = {
        {"WindowSilent", false, sim::Fault::Silence, 1, "", kSilent, kNotAsked},
        {"MenuSilent", true, sim::Fault::Silence, 1, "", kSilent, kNotAsked},
        {"MenuSilentFromTheFirst", true, sim::Fault::Silence, 0, kSilent, kNotAsked, kNotAsked},
        {"WindowRefused", false, sim::Fault::RefuseFunctional, 1, "", "the node answered: functional error",
         "the node answered: functional error"},
        {"MenuBusy", true, sim::Fault::Busy, 1, "", "the node answered: busy", "the node answered: busy"},
    };
    core()->SetUnitClearRule([](unsigned unit) { return unit >= 1 && unit <= 3; });
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdYes); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool silent = row.fault == sim::Fault::Silence;
        const bool cleared = row.answered > 0;
        CFMTAlarmHistoryView* h = historyOfTwoEvents();
        ASSERT_NE(h, nullptr);
        store->raise(2, 1, 0x08, 88);
        h->OnRefresh();
        settle(h);
        ASSERT_NE(rowWithCode(h, 55), nullptr);
        ASSERT_NE(rowWithCode(h, 88), nullptr);
        ASSERT_NE(rowWithCode(h, 1234), nullptr);
        const std::string unit1 = rowWithCode(h, 55)->unitName, unit2 = rowWithCode(h, 88)->unitName,
                          unit3 = rowWithCode(h, 1234)->unitName;
        link.node().injectFault("k:6,200,13,1", row.fault, -1, 0, row.answered);
        link.node().clearReceived();
        ui.clear();
        clearHistory(h, row.fromMenu);
        ASSERT_EQ(store->historySize(1) == 0, cleared);
        ASSERT_GT(store->historySize(2), 0u);
        ASSERT_GT(store->historySize(3), 0u);
        EXPECT_EQ(countSent("k:13,4") > 0, !silent);
        EXPECT_EQ(rowWithCode(h, 55) == nullptr, cleared);
        EXPECT_EQ(h->ExportBytes("txt").find("High temperature") == std::string::npos, cleared);
        const bool marked = silent && cleared;
        for (int code : {88, 1234}) {
            ASSERT_NE(rowWithCode(h, code), nullptr) << code;
            EXPECT_EQ(rowWithCode(h, code)->unread, marked ? 1 : 0) << code;
        }
        EXPECT_EQ(frame().GetDocumentSlot(3)->GetTitle(),
                  "Alarm History - " + std::string(cleared ? "2" : "3") + " alarm events" +
                      (marked ? " - not read: " + unit2 + ", " + unit3 : std::string()));
        std::string told;
        for (const auto& m : ui.messages()) told += m.text + "\n";
        const std::string first = cleared ? "" : unit1 + " (" + row.why1 + "), ";
        EXPECT_NE(told.find("Not cleared: " + first + unit2 + " (" + row.why2 + "), " + unit3 + " (" + row.why3 + ")."),
                  std::string::npos)
            << told;
        frame().GetDocumentSlot(3)->OnCloseDocument();
        QApplication::processEvents();
    }
}

// One unit refuses its history read: what the other units logged since the last read is shown with
// the read time, and the message names the unit; its events come with the next read it answers.
TEST_F(AlarmWindows, AUnitWhoseHistoryCannotBeReadIsNamedAndTheOthersEventsAreShown) {
    store->setNodeTime(1700000060000ull);
    CFMTAlarmHistoryView* h = history();
    ASSERT_NE(h, nullptr);
    auto* f = dynamic_cast<CFMTAlarmHistoryChildWnd*>(frame().GetDocumentSlot(3)->GetFrame());
    ASSERT_NE(f, nullptr);
    const std::size_t before = h->Rows().size();
    ASSERT_NE(rowWithCode(h, 1234), nullptr);
    const std::string unit3 = rowWithCode(h, 1234)->unitName;
    store->setNodeTime(1700000070000ull);
    store->raise(2, 1, 0x08, 88);
    store->raise(3, 1, 0x08, 99);
    store->setNodeTime(1700000080000ull);
    // Units 0 to 2 answer, unit 3 refuses, unit 4 answers.
    link.node().injectFault("k:13,4", sim::Fault::RefuseFunctional, 1, 0, 3);
    link.node().clearReceived();
    markEarlierRead(f, f->PaneText());
    ui.answerMessage(fw::IdOk);
    const std::size_t said = ui.messages().size();
    h->OnRefresh();
    settle(h);
    EXPECT_NE(rowWithCode(h, 88), nullptr);
    EXPECT_EQ(rowWithCode(h, 99), nullptr);
    EXPECT_EQ(h->Rows().size(), before + 1);
    EXPECT_NE(f->PaneText(), QStringLiteral("Read  earlier"));
    EXPECT_EQ(frame().GetDocumentSlot(3)->GetTitle(),
              "Alarm History - " + std::to_string(before + 1) + " alarm events - not read: " + unit3);
    ASSERT_EQ(ui.messages().size(), said + 1);
    EXPECT_EQ(ui.messages().back().text, "Could not read the alarm history of " + unit3 +
                                             " (the node answered: functional error). Their events since "
                                             "the last read are not shown.");
    EXPECT_EQ(countSent("k:13,4"), 5u);
    link.node().clearFaults();
    h->OnRefresh();
    settle(h);
    EXPECT_NE(rowWithCode(h, 99), nullptr);
    EXPECT_EQ(h->Rows().size(), before + 2);
    EXPECT_EQ(ui.messages().size(), said + 1);
}

// The only unit in alarm (by the node's own status) refuses its alarm read, or the node falls silent
// after the status: the windows name it in their titles instead of saying there are no alarms, the
// printout names it, and the alarm log marks its row from the read before as not read.
TEST_F(AlarmWindows, AnUnreadUnitIsNamedAndNeverCountedAsWithoutAlarms) {
    const struct Case {
        const char* name;
        sim::Fault fault;
    } cases[] = {{"refused", sim::Fault::RefuseFunctional}, {"silent after the status", sim::Fault::Silence}};
    const std::string log = ::testing::TempDir() + "alarm-log-unread-test" + std::to_string(::getpid()) + ".txt";
    const std::string pdf = ::testing::TempDir() + "alarms-unread-print-test" + std::to_string(::getpid()) + ".pdf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        store->clearAll();
        store->setNodeTime(1700000000000ull);
        store->raise(3, 2, 0x01, 1234);
        store->setNodeTime(1700000060000ull);
        // Current alarms: unit 3, the only one in alarm, leaves its alarm read unanswered or refused.
        link.node().injectFault("k:13,2", c.fault);
        ui.answerMessage(fw::IdOk);
        CFMTCurrentAlarmsView* v = current();
        ASSERT_NE(v, nullptr);
        const std::vector<FmtUnreadUnit> unread = core()->GetUnreadUnits();
        ASSERT_EQ(unread.size(), 1u);
        const std::string unit3 = unread[0].name;
        EXPECT_TRUE(v->Rows().empty());
        EXPECT_EQ(frame().GetDocumentSlot(2)->GetTitle(), "Current Alarms - not read: " + unit3);
        EXPECT_EQ(fw::printToPdf(*v, pdf), 1);
        // Read once, then refused again with the log on: the kept row is logged as not read.
        link.node().clearFaults();
        v->OnRefresh();
        settle(v);
        ASSERT_EQ(v->Rows().size(), 1u);
        EXPECT_EQ(frame().GetDocumentSlot(2)->GetTitle(), "Current Alarms - 1 alarm");
        std::remove(log.c_str());
        app->GetRegistryInfo()->m_bAlarmLogging = true;
        ui.answerMessage(fw::IdYes);
        ui.answerFile(log);
        v->OnLoggingSwitch();
        ASSERT_TRUE(v->IsLogging());
        link.node().injectFault("k:13,2", c.fault);
        ui.answerMessage(fw::IdOk);
        v->OnRefresh();
        settle(v);
        ASSERT_EQ(v->Rows().size(), 1u);
        EXPECT_EQ(v->Rows()[0].unread, 1);
        EXPECT_EQ(frame().GetDocumentSlot(2)->GetTitle(), "Current Alarms - 1 alarm - not read: " + unit3);
        if (c.fault == sim::Fault::RefuseFunctional) tesktest::shoot(frame(), "alarms-row-not-read.png");
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("Not read at the last refresh: " + unit3), std::string::npos) << text.str();
        EXPECT_NE(text.str().find("Loss of frame (not read)"), std::string::npos) << text.str();
        app->GetRegistryInfo()->m_bAlarmLogging = false;
        v->OnLoggingSwitch();
        frame().GetDocumentSlot(2)->OnCloseDocument();
        // Alarm history: units 0 to 2 answer with nothing new, unit 3, the only one with events, does not.
        link.node().clearFaults();
        link.node().injectFault("k:13,4", c.fault, -1, 0, 3);
        ui.answerMessage(fw::IdOk);
        CFMTAlarmHistoryView* h = history();
        ASSERT_NE(h, nullptr);
        const std::vector<FmtUnreadUnit> unreadHistory = core()->GetUnreadHistoryUnits();
        ASSERT_FALSE(unreadHistory.empty());
        EXPECT_EQ(unreadHistory[0].name, unit3);
        EXPECT_TRUE(h->Rows().empty());
        const std::string title = frame().GetDocumentSlot(3)->GetTitle();
        EXPECT_EQ(title.rfind("Alarm History - not read: " + unit3, 0), 0u) << title;
        EXPECT_EQ(fw::printToPdf(*h, pdf), 1);
        frame().GetDocumentSlot(3)->OnCloseDocument();
    }
    std::remove(log.c_str());
    std::remove(pdf.c_str());
}

namespace {

// The current alarms window on nodes with more and fewer far ends.
class AlarmSideBar : public tesktest::ConnectFlow, public ::testing::WithParamInterface<const char*> {
protected:
    AlarmSideBar() : ConnectFlow(GetParam()) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installFrameTools();
        tesk::installAlarmWindows();
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
        app->GetRegistryInfo()->m_bAlarmLogging = false;
    }
};

}  // namespace

// As it opens, the window is tall enough for its side bar: the far-end list keeps its three rows and
// no button or text of the bar lies over it or falls off the bar's foot.
TEST_P(AlarmSideBar, AtItsOpeningSizeNothingOfTheBarLiesOverTheFarEndList) {
    CapwFrameWnd& main = *app->GetMainFrame();
    main.OpenKind(2, 2801);
    CapwDocument* doc = main.GetDocumentSlot(2);
    ASSERT_NE(doc, nullptr);
    auto* f = dynamic_cast<CFMTCurrentAlarmsChildWnd*>(doc->GetFrame());
    ASSERT_NE(f, nullptr);
    if (auto* v = dynamic_cast<CFmtAlarmViewBase*>(doc->GetFirstView())) v->Reader().Join();
    // What the read showed or hid in the bar has been laid out.
    for (int round = 0; round < 3; ++round) QApplication::processEvents();
    f->widget()->layout()->activate();
    QWidget* bar = f->Bar();
    bar->layout()->activate();
    auto* list = qobject_cast<QListWidget*>(f->Bar()->Control(2802));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisibleTo(bar));
    EXPECT_GE(list->height(), list->minimumHeight()) << "window " << f->width() << "x" << f->height();
    for (QWidget* c : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c == list || !c->isVisibleTo(bar)) continue;
        std::string name = c->objectName().toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(c)) name += " " + b->text().toStdString();
        if (auto* l = qobject_cast<QLabel*>(c)) name += " " + l->text().toStdString();
        EXPECT_FALSE(c->geometry().intersects(list->geometry()))
            << name << " lies over the far-end list; window " << f->width() << "x" << f->height();
        EXPECT_LE(c->geometry().bottom(), bar->height()) << name << " falls off the bar";
    }    tesktest::shoot(*f, (std::string("current-alarms-") + GetParam() + ".png").c_str());
}

INSTANTIATE_TEST_SUITE_P(FarEnds, AlarmSideBar,
                         ::testing::Values("demo", "far_hops", "tresk_hops", "far_types"));

// The menu's clear leaves no cleared event in an open history window: it reads the whole history again.
TEST_F(AlarmWindows, AMenuClearReadsTheOpenHistoryWindowAgain) {
    CFMTAlarmHistoryView* h = history();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Rows().size(), 2u);
    core()->SetUnitClearRule([](unsigned unit) { return unit == 3; });
    ui.answerMessage(fw::IdYes);
    EXPECT_TRUE(frame().Execute(32232));
    settle(h);
    ASSERT_EQ(store->historySize(3), 0u);
    ASSERT_EQ(h->Rows().size(), 1u);
    EXPECT_EQ(h->Rows()[0].faultCode, 55);
}

// The node refuses a read the window makes as a whole: the node-time read that starts each history
// read, a far node's alarm status, the troubleshooting text of an alarm (near and far). Each is told
// with the node's reason, never as a node that may not be responding, and a refused text is never
// shown as the alarm's text (the link hands it back whole): the next Information asks again.
TEST_F(AlarmWindows, ARefusedReadIsToldWithTheNodesReason) {
    link.farNode(1).alarmStore()->setTroubleshootingText(900, "Align the far antenna.");
    store->setTroubleshootingText(1234, "Check the cable.");
    enum Road { kHistory, kCurrent, kText };
    const struct Case {
        const char* name;
        Road road;
        const char* command;
        sim::Fault fault;
        int code;  // the alarm whose text is asked
        const char* said;
        const char* text;  // shown once the node gives it
    } cases[] = {
        {"HistoryNodeTime", kHistory, "k:11,50,30,0", sim::Fault::RefuseIllegal, 0,
         "Could not read the alarm history (the node answered: illegal command).", ""},
        {"FarStatus", kCurrent, "k:20,2,1", sim::Fault::RefuseFunctional, 0,
         "Could not read the current alarms of Hop 1 Far-end (the node answered: functional error). Their "
         "alarms shown are from the last read.",
         ""},
        {"NearText", kText, "k:6,6,1,2,1234,10", sim::Fault::RefuseIllegal, 1234,
         "Could not read the alarm troubleshooting information (the node answered: illegal command).",
         "Check the cable."},
        {"FarText", kText, "k:20,1,1,3,k:6,6,1,1,900,10", sim::Fault::RefuseFunctional, 900,
         "Could not read the alarm troubleshooting information (the node answered: functional error).",
         "Align the far antenna."},
    };
    CFMTCurrentAlarmsView* v = currentWithFarAlarm900();
    ASSERT_NE(v, nullptr);
    CFMTAlarmHistoryView* h = history();
    ASSERT_NE(h, nullptr);
    std::vector<std::string> shown;
    v->showTroubleshooting = [&](const std::string& t) { shown.push_back(t); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        link.node().injectFault(c.command, c.fault);
        ui.clear();
        shown.clear();
        ui.answerMessage(fw::IdOk);
        const std::size_t asked = countSent(c.command);
        if (c.road == kHistory) {
            h->OnRefresh();
            settle(h);
            EXPECT_NE(frame().GetDocumentSlot(3)->GetTitle().find(" - read failed"), std::string::npos);
        } else if (c.road == kCurrent) {
            v->OnRefresh();
            settle(v);
        } else {
            ASSERT_NE(rowWithCode(v, c.code), nullptr);
            v->List()->SelectRow(rowWithCode(v, c.code)->index);
            v->OnInformation();
            settle(v);
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(rowWithCode(v, c.code)->textRead, 0);
        }
        EXPECT_GT(countSent(c.command), asked);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, c.said);
        if (c.road != kText) continue;
        // Once the node gives the text, it is asked for and shown.
        link.node().clearFaults();
        v->OnInformation();
        settle(v);
        EXPECT_EQ(shown, std::vector<std::string>{c.text});
    }
}

// A far node behind a hop that went down gives no answer: the window says the hop is down (not a
// refusal, nor a node that may not be responding), keeps the far alarms of the last read, and reads
// them again once the hop is back.
TEST_F(AlarmWindows, AFarNodeBehindADownHopIsToldAsTheHopDown) {
    CFMTCurrentAlarmsView* v = currentWithFarAlarm900();
    ASSERT_NE(v, nullptr);
    for (const char* down : {"1", "0"}) {
        SCOPED_TRACE(std::string("hop.1.down ") + down);
        link.node().setValue("hop.1.down", down);
        ui.clear();
        if (down[0] == '1') ui.answerMessage(fw::IdOk);
        v->OnRefresh();
        settle(v);
        if (down[0] == '1') {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text,
                      "Could not read the current alarms of Hop 1 Far-end (the hop is down). Their alarms shown are "
                      "from the last read.");
        } else {
            EXPECT_TRUE(ui.messages().empty());
        }
        EXPECT_NE(rowWithCode(v, 900), nullptr);
        EXPECT_NE(rowWithCode(v, 1234), nullptr);
    }
}

namespace {
// far_types, whose first far node also has a DAV unit, which its far model holds no object for.
class FarTypesAlarmWindows : public AlarmWindows {
protected:
    FarTypesAlarmWindows() : AlarmWindows("far_types") {
        std::vector<sim::Unit> units = link.farNode(1).units();
        sim::Unit dav;
        dav.position = "15";
        dav.feNumber = 9;
        dav.typeName = "DAV";
        units.push_back(dav);
        link.farNode(1).setUnits(units);
    }
};
}  // namespace

// Every far node behind the node's hops is offered for far-end alarms, the fourth hop's too, and the
// alarms of each one checked are read, whatever kind of far node it is.
TEST_F(FarTypesAlarmWindows, EveryFarNodeIsOfferedAndItsAlarmsRead) {
    const int hops[] = {1, 2, 3, 4};
    for (int hop : hops) {
        auto far = link.farNode(hop).alarmStore();
        far->clearAll();
        far->setFaultText(700 + hop, "Far alarm " + std::to_string(hop));
        far->raise(1, 1, 0x01, 700 + hop);
    }
    CFMTCurrentAlarmsView* v = current();
    ASSERT_NE(v, nullptr);
    QListWidget* farList = farEndList();
    ASSERT_NE(farList, nullptr);
    ASSERT_EQ(farList->count(), 4);
    for (int i = 0; i < farList->count(); ++i) farList->item(i)->setCheckState(Qt::Checked);
    EXPECT_EQ(farList->item(3)->text().toStdString(), "Tarvex 4");
    v->OnRefresh();
    settle(v);
    for (int hop : hops) {
        SCOPED_TRACE(hop);
        const CFMTAlarmObjUI* row = rowWithCode(v, 700 + hop);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->hop, hop);
        EXPECT_EQ(row->faultText, "Far alarm " + std::to_string(hop));
        EXPECT_EQ(row->unitName.rfind("Hop " + std::to_string(hop) + " Far-end: ", 0), 0u) << row->unitName;
    }
}

// Alarm Help of a far unit the far model holds no object for opens the topic of the type the far
// node gave it.
TEST_F(FarTypesAlarmWindows, AlarmHelpOfAFarUnitOutsideTheFarModelOpensItsTypesTopic) {
    auto far = link.farNode(1).alarmStore();
    far->clearAll();
    far->raise(9, 1, 0x01, 812);
    std::vector<std::string> opened;
    tesk::toolSeams().openDocument = [&](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    CFMTCurrentAlarmsView* v = currentWithFirstFarEnd();
    ASSERT_NE(v, nullptr);
    const CFMTAlarmObjUI* row = rowWithCode(v, 812);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->unitName, "Hop 1 Far-end: SLOT5A:DAV");
    v->List()->SelectRow(row->index);
    v->OnAlarmHelp();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("/AlarmHelp/DAV/812.htm"), std::string::npos) << opened[0];
    tesk::toolSeams().openDocument = nullptr;
}

// A far node that stops answering while the near node goes on: its first unit's read waits out the
// link's give-up and the far node's other units are not asked (one wait, not one per unit). The window
// names each of them as not read, says which went unasked and why, and blames the far node, not the near
// one; their alarms shown are from the last read. Once the far node answers, its alarms are read again.
TEST_F(FarTypesAlarmWindows, AFarNodeThatStopsAnsweringCostsOneWaitAndIsNamed) {
    auto far = link.farNode(1).alarmStore();
    far->clearAll();
    far->setFaultText(812, "Dav alarm");
    far->raise(9, 1, 0x01, 812);
    far->raise(0, 1, 0x01, 811);
    CFMTCurrentAlarmsView* v = currentWithFirstFarEnd();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(rowWithCode(v, 812), nullptr);
    ASSERT_NE(rowWithCode(v, 811), nullptr);

    link.farNode(1).injectFault("*", sim::Fault::Silence);
    link.node().clearReceived();
    ui.clear();
    ui.answerMessage(fw::IdOk);
    v->OnRefresh();
    settle(v);
    // One far unit asked (the link may send its command again once before it gives up).
    std::set<std::string> asked;
    for (const std::string& t : link.node().received())
        if (t.rfind("k:20,1,1,", 0) == 0) asked.insert(t);
    EXPECT_EQ(asked.size(), 1u);
    ASSERT_NE(rowWithCode(v, 812), nullptr);
    EXPECT_EQ(rowWithCode(v, 812)->unread, 1);
    EXPECT_EQ(rowWithCode(v, 811)->unread, 1);
    EXPECT_EQ(rowWithCode(v, 55)->unread, 0);
    ASSERT_EQ(ui.messages().size(), 1u);
    const std::string& text = ui.messages()[0].text;
    EXPECT_EQ(text.rfind("Could not read the current alarms of Hop 1 Far-end: ", 0), 0u) << text;
    EXPECT_NE(text.find("SLOT5A:DAV (not asked: the far node had stopped answering)"), std::string::npos) << text;
    EXPECT_NE(text.find("The far node may not be responding."), std::string::npos) << text;
    EXPECT_EQ(text.find("The network element may not be responding."), std::string::npos) << text;

    link.farNode(1).clearFaults();
    ui.clear();
    v->OnRefresh();
    settle(v);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(rowWithCode(v, 812)->unread, 0);
    EXPECT_EQ(rowWithCode(v, 811)->unread, 0);
}
