// The measurement and counter windows, their selection dialogs and the counter reset against the
// simulated node.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "alarms-performance/PmCounterWindows.h"
#include "alarms-performance/PmMeasWindows.h"
#include "alarms-performance/PmShellCore.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/pm_store.h"
#include "shell/app/RegistryInfo.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/alarms_performance/MonitoringBox.h"
#include "tesk/ModalWatch.h"
#include "tesk/Shots.h"
#include "tesk_fmt/FmtFixture.h"

namespace {

class PmWindows : public tesktest::ConnectFlow {
protected:
    explicit PmWindows(const char* profile = "demo") : ConnectFlow(profile) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installFrameTools();
        tesk::installPmMeasWindows();
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
        CRegistryInfo* s = app->GetRegistryInfo();
        s->m_bMeasurementLogging = false;
        s->m_bMonitoringOn = false;
        s->m_nMeasurementsRefresh = 10;
        s->m_nMonitoringTimeFrame = 1;
        auto* shell = dynamic_cast<CPmShellCore*>(app->GetPMCore());
        ASSERT_NE(shell, nullptr);
        shell->SetTimers(&manual);
        link.node().alarmStore()->setNodeTime(1700000000000ull);
        tesk::RunPmDatabase(core(), false, nullptr);
        ASSERT_TRUE(core().IsDbCreated());
        uiThread = std::this_thread::get_id();
    }
    CPMCore& core() { return *tesk::AppPmCore(); }
    // The outdoor unit at position 17 (unit 4) becomes another kind under the same number, and the
    // model is built again for it.
    void replaceLastOutdoorUnit() {
        auto units = link.node().units();
        for (sim::Unit& u : units)
            if (u.position == "17") u.typeName = "ZentriVantor";
        link.node().setUnits(units);
        rebuildModel();
        core().OnEquipmentChanged();
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    std::vector<QTreeWidgetItem*> all(QTreeWidget* tree) {
        std::vector<QTreeWidgetItem*> out;
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* i) {
            out.push_back(i);
            for (int k = 0; k < i->childCount(); ++k) walk(i->child(k));
        };
        for (int k = 0; k < tree->topLevelItemCount(); ++k) walk(tree->topLevelItem(k));
        return out;
    }
    QTreeWidgetItem* find(QTreeWidget* tree, const QString& text, QTreeWidgetItem* under = nullptr) {
        for (QTreeWidgetItem* i : all(tree))
            if (i->text(0) == text && (!under || i->parent() == under)) return i;
        return nullptr;
    }
    static bool checked(QTreeWidgetItem* i) { return CPMCheckedTreeCtrl::GetState(i) == CPMCheckedTreeCtrl::kChecked; }
    // The measurement catalogue with the given items of unit 1 wanted.
    void choose(std::uint32_t id, bool latest, bool h15 = false, bool h24 = false) {
        std::vector<CPMMeasurement> list;
        core().GetCatalog(CPMCore::kMeasurements, list);
        for (auto& s : list)
            if (s.unit == 1 && s.item.id == id) {
                s.wantLatest = latest;
                s.want15Min = h15;
                s.want24h = h24;
            }
        core().SetCatalog(CPMCore::kMeasurements, list);
    }
    CPMMeasurementView* openMeasurements() {
        frame().OpenKind(8, 5516);
        settle();
        CapwDocument* doc = frame().GetDocumentSlot(8);
        return doc ? dynamic_cast<CPMMeasurementView*>(doc->GetFirstView()) : nullptr;
    }
    // The measurement window on three measurements of unit 1; f: its frame.
    void openThreeMeasurementsOfUnit1(CPMMeasurementView*& m, CPMMeasurementChildWnd*& f) {
        std::vector<CPMMeasurement> list;
        core().GetCatalog(CPMCore::kMeasurements, list);
        std::vector<std::uint32_t> ids;
        for (auto& s : list)
            if (s.unit == 1 && ids.size() < 3 && std::find(ids.begin(), ids.end(), s.item.id) == ids.end()) {
                ids.push_back(s.item.id);
                choose(s.item.id, true);
            }
        ASSERT_EQ(ids.size(), 3u);
        m = openMeasurements();
        ASSERT_NE(m, nullptr);
        f = dynamic_cast<CPMMeasurementChildWnd*>(frame().GetDocumentSlot(8)->GetFrame());
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(m->List()->topLevelItemCount(), 3);
    }
    // The measurement window on item 202 with monitoring on; f: its frame.
    CPMMeasurementView* openMonitoring(CPMMeasurementChildWnd*& f) {
        choose(202, true);
        CPMMeasurementView* v = openMeasurements();
        f = v ? dynamic_cast<CPMMeasurementChildWnd*>(frame().GetDocumentSlot(8)->GetFrame()) : nullptr;
        if (v && f) v->OnMonitor();
        return v;
    }
    // The measurement window on item 202, opened with logging on into a new file at path.
    CPMMeasurementView* openLogging(const std::string& path) {
        choose(202, true);
        std::remove(path.c_str());
        app->GetRegistryInfo()->m_bMeasurementLogging = true;
        ui.answerMessage(fw::IdYes);
        ui.answerFile(path);
        return openMeasurements();
    }
    // The counter window on the counters of unit 1, chosen in the catalogue too.
    void chooseUnitOneCounters(CPMErrorCounterView& counters) {
        std::vector<CPMMeasurement> targets;
        core().GetCatalog(CPMCore::kCounters, targets);
        for (CPMMeasurement& t : targets) {
            t.wantLatest = t.unit == 1;
            if (t.wantLatest) counters.Slots().push_back(t);
        }
        core().SetCatalog(CPMCore::kCounters, targets);
    }
    std::size_t sent(const std::string& text) {
        std::size_t n = 0;
        for (const auto& t : link.node().received()) n += t == text;
        return n;
    }
    // Each read a Refresh makes (the node's clock, the values) refused, cut short or unanswered, with
    // monitoring off and on (a Refresh and a timed pass), on a unit with long and with short records,
    // whose times count from the node's clock: each current-value row shows a value with its own node
    // time, or says it was not read (the row "Not readable" with the reason said, or the list's
    // not-read line over the last values as they were).
    void RefusedRefreshesKeepEachRowsValueAndTime() {
        ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
        std::vector<CPMMeasurement> list;
        core().GetCatalog(CPMCore::kMeasurements, list);
        ASSERT_FALSE(list.empty());
        const int unit = list.front().unit;
        for (const int format : {1002, 1001}) {
            link.node().pmStore()->setRecordFormat(unit, format);
            core().InvalidateDb();
            ASSERT_TRUE(tesk::RunPmDatabase(core(), false, nullptr));
            core().GetCatalog(CPMCore::kMeasurements, list);
            int chosen = 0;
            for (auto& s : list) s.wantLatest = s.unit == unit && chosen++ < 2;
            core().SetCatalog(CPMCore::kMeasurements, list);
            CPMMeasurementView* v = openMeasurements();
            ASSERT_NE(v, nullptr);
            auto* f = dynamic_cast<CPMMeasurementChildWnd*>(frame().GetDocumentSlot(8)->GetFrame());
            ASSERT_NE(f, nullptr);
            for (const bool monitoring : {false, true}) {
                if (monitoring != v->IsMonitoring()) v->OnMonitor();
                for (const char* read : {"k:11,50,30,0", "k:15,1,"})
                    for (const auto& [fault, faultName] :
                         {std::pair{sim::Fault::RefuseIllegal, "'?'"}, std::pair{sim::Fault::RefuseFunctional, "'#'"},
                          std::pair{sim::Fault::Short, "cut short"}, std::pair{sim::Fault::Silence, "silent"},
                          std::pair{sim::Fault::Busy, "busy"}})
                        for (const bool timed : {false, true}) {
                            SCOPED_TRACE(std::string(format > 1001 ? "long" : "short") + " records" +
                                         (monitoring ? ", monitoring, " : ", ") + read + " " + faultName +
                                         (timed ? ", timed pass" : ", Refresh"));
                            if (timed && !monitoring) continue;
                            link.node().clearFaults();
                            v->OnRefresh();
                            const std::vector<std::string> good = rows(v);
                            link.node().injectFault(read, fault);
                            const std::string said = readAgain(v, timed);
                            const std::vector<std::string> now = rows(v);
                            bool lineOnTop = !now.empty() && now.front().rfind("Not read:", 0) == 0;
                            // A Refresh the node refused says why (a timed pass says nothing on its own).
                            const bool refusal = fault == sim::Fault::RefuseIllegal ||
                                                 fault == sim::Fault::RefuseFunctional || fault == sim::Fault::Busy;
                            if (lineOnTop && refusal && !timed) {
                                EXPECT_NE(said.find("(the node answered: "), std::string::npos) << said;
                            }
                            for (const std::string& r : now) {
                                if (r.rfind("Not read:", 0) == 0) continue;
                                const auto cells = split(r);
                                ASSERT_EQ(cells.size(), 4u) << r;
                                // The node has no value of that interval yet: no time either.
                                if (cells[2] == "No results ready") continue;
                                if (cells[2] == "Not readable") {
                                    EXPECT_TRUE(cells[3].empty()) << r;
                                    EXPECT_TRUE(lineOnTop || said.find(cells[1]) != std::string::npos)
                                        << r << " with nothing said: " << said;
                                    continue;
                                }
                                EXPECT_FALSE(cells[2].empty()) << r;
                                EXPECT_NE(cells[3].find("-2023"), std::string::npos) << r << " | " << ::testing::PrintToString(good);
                                if (lineOnTop) {
                                    EXPECT_NE(std::find(good.begin(), good.end(), r), good.end()) << r;
                                }
                            }
                        }
            }
            if (v->IsMonitoring()) v->OnMonitor();
            frame().GetDocumentSlot(8)->OnCloseDocument();
            settle();
        }
    }
    // Each road that reads the measurements (the window's opening, its opening with monitoring on, a
    // Refresh, a Refresh while monitoring, a timed pass) with each of its reads (the node's clock, the
    // current value, the 15-minute and the 24-hour history of one measurement) refused, cut short or
    // unanswered, on a unit with long and with short records (timed by the node's clock), on a
    // database whose histories were never read before: every row of the measurement
    // shows a value with its node time, or says it was not read (the row "Not readable" with the
    // reason said, or the list's not-read line over the last values).
    void EachReadRoadLeavesNoBlankRow() {
        ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
        enum Road { Opening, OpeningMonitoring, Refresh, RefreshMonitoring, TimedPass };
        struct Read {
            const char* name;
            std::string pattern;
            int times, after;
        };
        std::vector<CPMMeasurement> list;
        core().GetCatalog(CPMCore::kMeasurements, list);
        const auto chosen = std::find_if(list.begin(), list.end(), [](const CPMMeasurement& s) {
            return s.unit < 1000 && (s.item.attr[1] & 3) == 3;
        });
        ASSERT_NE(chosen, list.end());
        const CPMMeasurement item = *chosen;
        const std::string values = "k:15,1," + std::to_string(item.sb) + "," + std::to_string(item.item.id) +
                                   "," + std::to_string(item.item.id) + ",";
        // The current value and the 15-minute history share their command: the first is the current's.
        const Read reads[] = {{"clock", "k:11,50,30,0", -1, 0},
                              {"current", values + "1,", 1, 0},
                              {"15 min", values + "1,", 1, 1},
                              {"24 h", values + "2,", -1, 0}};
        for (const int format : {1002, 1001})
            for (const Road road : {Opening, OpeningMonitoring, Refresh, RefreshMonitoring, TimedPass})
                for (const Read& read : reads)
                    for (const auto& [fault, faultName] : {std::pair{sim::Fault::RefuseIllegal, "'?'"},
                                                           std::pair{sim::Fault::RefuseFunctional, "'#'"},
                                                           std::pair{sim::Fault::Short, "cut short"},
                                                           std::pair{sim::Fault::Silence, "silent"}}) {
                        const char* roadNames[] = {"opening", "opening with monitoring", "Refresh",
                                                   "Refresh while monitoring", "timed pass"};
                        SCOPED_TRACE(std::string(format > 1001 ? "long" : "short") + " records, " +
                                     roadNames[road] + ", the " + read.name + " read " + faultName);
                        link.node().clearFaults();
                        link.node().pmStore()->setRecordFormat(item.unit, format);
                        if (CapwDocument* open = frame().GetDocumentSlot(8)) {
                            open->OnCloseDocument();
                            settle();
                        }
                        core().InvalidateDb();
                        ASSERT_TRUE(tesk::RunPmDatabase(core(), false, nullptr));
                        core().GetCatalog(CPMCore::kMeasurements, list);
                        for (CPMMeasurement& s : list) {
                            const bool it =
                                s.unit == item.unit && s.sb == item.sb && s.item.id == item.item.id;
                            s.wantLatest = s.want15Min = s.want24h = it;
                        }
                        core().SetCatalog(CPMCore::kMeasurements, list);
                        app->GetRegistryInfo()->m_bMonitoringOn =
                            road == OpeningMonitoring || road >= RefreshMonitoring;
                        const bool opening = road == Opening || road == OpeningMonitoring;
                        if (opening) link.node().injectFault(read.pattern, fault, read.times, 0, read.after);
                        const std::size_t before = ui.messages().size();
                        CPMMeasurementView* v = openMeasurements();
                        ASSERT_NE(v, nullptr);
                        link.node().clearFaults();
                        std::string said = saidSince(before);
                        if (!opening) {
                            link.node().injectFault(read.pattern, fault, read.times, 0, read.after);
                            said = readAgain(v, road == TimedPass);
                        }
                        ExpectEachRowReadOrMarked(rows(v), said);
                        // The export says what the list says was not read.
                        const std::string exported = v->ExportBytes("txt");
                        for (const std::string& r : rows(v)) {
                            if (r.rfind("Not read:", 0) != 0) continue;
                            EXPECT_NE(exported.find(r.substr(0, r.find('|'))), std::string::npos) << r;
                        }
                        if (v->IsMonitoring()) v->OnMonitor();
                    }
        app->GetRegistryInfo()->m_bMonitoringOn = false;
    }
    // Each row of the list holds a value with its node time, no value of an interval not finished,
    // or "Not readable" named with its reason (said, or in a not-read line of the list), or under the
    // list's line that the last read failed; a history's own row has its records under it.
    static void ExpectEachRowReadOrMarked(const std::vector<std::string>& now, std::string said) {
        bool lineOnTop = false;
        for (const std::string& r : now)
            if (r.rfind("Not read:", 0) == 0) {
                said += r + "\n";
                lineOnTop = lineOnTop || r.rfind("Not read: the last refresh", 0) == 0;
            }
        std::string measurement;
        for (std::size_t i = 0; i < now.size(); ++i) {
            const std::string& r = now[i];
            if (r.rfind("Not read:", 0) == 0) continue;
            const auto cells = split(r);
            ASSERT_EQ(cells.size(), 4u) << r;
            if (!cells[1].empty() && cells[0].size() > 0) measurement = cells[1];
            if (!cells[0].empty() && cells[2].empty() && cells[3].empty()) {
                const bool records = i + 1 < now.size() && split(now[i + 1]).front().empty();
                EXPECT_TRUE(records) << r << ": a measurement with no value, no time and nothing under it";
                continue;
            }
            if (cells[2] == "No results ready") continue;
            if (cells[2] == "Not readable") {
                EXPECT_TRUE(cells[3].empty()) << r;
                EXPECT_TRUE(lineOnTop || said.find(measurement) != std::string::npos)
                    << r << " with nothing said: " << said;
                continue;
            }
            EXPECT_FALSE(cells[2].empty()) << r;
            EXPECT_NE(cells[3].find("-2023"), std::string::npos) << r;
        }
    }
    std::string saidSince(std::size_t before) {
        std::string said;
        for (std::size_t i = before; i < ui.messages().size(); ++i) said += ui.messages()[i].text + "\n";
        return said;
    }
    // A timed monitoring pass or a Refresh, the node's faults then ended; what the program said.
    std::string readAgain(CPMMeasurementView* v, bool timed) {
        const std::size_t before = ui.messages().size();
        if (timed) {
            for (int i = 0; i < 10; ++i) manual.tick();
            v->OnTimerTick();
        } else {
            v->OnRefresh();
        }
        link.node().clearFaults();
        return saidSince(before);
    }
    std::vector<std::string> rows(CPMMeasurementView* v) {
        std::vector<std::string> out;
        for (QTreeWidgetItem* i : all(v->List()))
            out.push_back((i->text(0) + "|" + i->text(1) + "|" + i->text(2) + "|" + i->text(3)).toStdString());
        return out;
    }
    static std::vector<std::string> split(const std::string& r) {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (true) {
            const std::size_t bar = r.find('|', at);
            out.push_back(r.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos) return out;
            at = bar + 1;
        }
    }
    fmttest::ManualTimers manual;
    std::thread::id uiThread;
};

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class PmWindowsTorm : public PmWindows {
protected:
    PmWindowsTorm() : PmWindows("pelta_protected_torm") {}
};

class PmWindowsTresk : public PmWindows {
protected:
    PmWindowsTresk() : PmWindows("tresk_single") {}
};

}  // namespace

// ---- selection dialog

TEST_F(PmWindows, SelectionTreeGroupsAMeasurementWithItsValueAndHistories) {
    CPMSelectMeasurementDlg dlg;
    dlg.Init();
    CPMCheckedTreeCtrl* tree = dlg.Tree();
    ASSERT_GT(tree->topLevelItemCount(), 0);
    // Each unit once; RxLevel (both histories) a parent of three, Temperature a leaf.
    QTreeWidgetItem* rx = nullptr;
    for (QTreeWidgetItem* i : all(tree))
        if (i->text(0).endsWith(": RxLevel") && dlg.DataOf(i).slot >= 0 &&
            dlg.GetSlots()[static_cast<std::size_t>(dlg.DataOf(i).slot)].unit == 1)
            rx = i;
    ASSERT_NE(rx, nullptr);
    ASSERT_EQ(rx->childCount(), 3);
    EXPECT_EQ(rx->child(0)->text(0), "Current value");
    EXPECT_EQ(rx->child(1)->text(0), "15min History");
    EXPECT_EQ(rx->child(2)->text(0), "24h History");
    QTreeWidgetItem* temperature = find(tree, rx->text(0).replace("RxLevel", "Temperature"), rx->parent());
    ASSERT_NE(temperature, nullptr);
    EXPECT_EQ(temperature->childCount(), 0);

    const auto rxSlot = static_cast<std::size_t>(dlg.DataOf(rx).slot);
    const auto temperatureSlot = static_cast<std::size_t>(dlg.DataOf(temperature).slot);
    // Checking the parent selects its value and both histories.
    tree->CheckDescendants(rx, CPMCheckedTreeCtrl::kUnchecked);
    tree->UpdateItemAndAncestors(rx, CPMCheckedTreeCtrl::kUnchecked);
    ASSERT_TRUE(dlg.OnOK());
    std::vector<CPMMeasurement> stored;
    core().GetCatalog(CPMCore::kMeasurements, stored);
    const CPMMeasurement& s = stored[rxSlot];
    EXPECT_EQ(s.item.id, 201u);
    EXPECT_EQ(s.wantLatest, 1);
    EXPECT_EQ(s.want15Min, 1);
    EXPECT_EQ(s.want24h, 1);
    const CPMMeasurement& t = stored[temperatureSlot];
    EXPECT_EQ(t.wantLatest, 0);
}

// Every entry of the selection tree names its sub-block and its measurement: no two entries under a
// unit read alike, near or far.
TEST_F(PmWindows, SelectionTreeEntriesNameTheirSubBlocks) {
    CPMSelectMeasurementDlg dlg;
    dlg.Init();
    CPMCheckedTreeCtrl* tree = dlg.Tree();
    ASSERT_GT(tree->topLevelItemCount(), 0);
    bool far = false;
    for (int u = 0; u < tree->topLevelItemCount(); ++u) {
        QTreeWidgetItem* unit = tree->topLevelItem(u);
        far = far || unit->text(0).contains("far-end");
        std::set<QString> texts;
        for (int k = 0; k < unit->childCount(); ++k) {
            const QString text = unit->child(k)->text(0);
            EXPECT_FALSE(text.startsWith("Unknown Supervision Block")) << unit->text(0).toStdString() << " / " << text.toStdString();
            EXPECT_FALSE(text.startsWith("Sub-block")) << text.toStdString();
            EXPECT_TRUE(texts.insert(text).second)
                << unit->text(0).toStdString() << " / " << text.toStdString();
        }
    }
    EXPECT_TRUE(far);
}

TEST_F(PmWindows, AnEmptyChoiceIsRefusedAndTheCatalogueStays) {
    choose(202, true);
    CPMSelectMeasurementDlg dlg;
    dlg.Init();  // without preset: nothing checked
    ui.answerMessage(fw::IdOk);
    EXPECT_FALSE(dlg.OnOK());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "You must select at least one measurement");
    std::vector<CPMMeasurement> stored;
    core().GetCatalog(CPMCore::kMeasurements, stored);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const CPMMeasurement& s) { return s.unit == 1 && s.item.id == 202 && s.wantLatest; }));
}

TEST_F(PmWindows, ReselectPrechecksTheStoredChoiceAndItsFullParents) {
    choose(201, true, true, true);
    choose(202, true);
    std::vector<CPMMeasurement> list;
    core().GetCatalog(CPMCore::kMeasurements, list);
    CPMSelectMeasurementDlg dlg;
    dlg.SetSlots(list);
    dlg.SetPreset();
    dlg.Init();
    int checkedLeaves = 0;
    for (QTreeWidgetItem* i : all(dlg.Tree())) {
        const auto& d = dlg.DataOf(i);
        const CPMMeasurement& s = dlg.GetSlots()[static_cast<std::size_t>(d.slot)];
        if (s.unit != 1 || d.kind == CPMSelectMeasurementDlg::kUnit) continue;
        const bool want = s.item.id == 201 || (s.item.id == 202 && d.kind == CPMSelectMeasurementDlg::kLatest);
        EXPECT_EQ(checked(i), want) << i->text(0).toStdString();
        checkedLeaves += checked(i) && i->childCount() == 0;
    }
    EXPECT_EQ(checkedLeaves, 4);
}

// ---- measurement window

TEST_F(PmWindows, AWindowWithNothingSelectedSaysSo) {
    CPMMeasurementView* v = openMeasurements();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->List()->topLevelItemCount(), 1);
    EXPECT_EQ(v->List()->topLevelItem(0)->text(0), "No selected measurements");
    // Nothing was read: the status bar gives no read time.
    auto* f = dynamic_cast<CPMMeasurementChildWnd*>(frame().GetDocumentSlot(8)->GetFrame());
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->PaneText(1).startsWith(QStringLiteral("Read"))) << f->PaneText(1).toStdString();
}

TEST_F(PmWindows, ValueAndHistoriesAreReadBehindTheProgressWindow) {
    choose(201, true, true, true);
    CPMMeasurementView* v = openMeasurements();
    ASSERT_NE(v, nullptr);
    // One current row, a header and four 15-minute records, a header and two 24-hour records.
    ASSERT_EQ(v->List()->topLevelItemCount(), 1 + 5 + 3);
    EXPECT_EQ(v->List()->topLevelItem(0)->text(1), "RxLevel");
    EXPECT_EQ(v->List()->topLevelItem(2)->text(1), "15min record 1");
    EXPECT_EQ(v->List()->topLevelItem(7)->text(1), "24h record 1");
    // Intervals before the node started have no results.
    EXPECT_EQ(v->List()->topLevelItem(2)->text(2), "No results ready");
    // The times are the node's, which the computer's clock need not match.
    EXPECT_EQ(v->List()->headerItem()->text(3), "Time (node clock)");
    EXPECT_EQ(log.onThreadContaining(uiThread, "k:15,1,"), 0u);
    EXPECT_GT(sent("k:15,1,1,201,201,1,0"), 0u);
}

// The side bar's "Monitoring on" is a box that says whether monitoring runs, whichever road switched it.
TEST_F(PmWindows, TheMonitoringBoxShowsWhetherMonitoringRuns) {
    CPMMeasurementChildWnd* f = nullptr;
    CPMMeasurementView* v = openMonitoring(f);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(f->GetDlgBar(), nullptr);
    auto* box = qobject_cast<QCheckBox*>(f->GetDlgBar()->Control(32129));
    tesktest::ExpectMonitoringBoxSwitches(box, [v] { return v->IsMonitoring(); });
    // The list's context menu switches it too.
    v->OnMonitor();
    EXPECT_FALSE(box->isChecked());
    v->OnMonitor();
    EXPECT_TRUE(box->isChecked());
    // A Refresh while monitoring reads and goes on monitoring: its pane says the wait, not off.
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    v->OnRefresh();
    EXPECT_TRUE(v->IsMonitoring());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(f->PaneText(3), "Wait 10 Secs");
}

// Switching monitoring on or off reads nothing: the list keeps the time of the read it shows.
TEST_F(PmWindows, SwitchingMonitoringKeepsTheReadTimeOfTheListShown) {
    choose(202, true);
    CPMMeasurementView* v = openMeasurements();
    ASSERT_NE(v, nullptr);
    auto* f = dynamic_cast<CPMMeasurementChildWnd*>(frame().GetDocumentSlot(8)->GetFrame());
    ASSERT_NE(f, nullptr);
    for (QLabel* l : f->findChildren<QLabel*>())
        if (l->text() == f->PaneText(1)) l->setText(QStringLiteral("Read  earlier"));
    const std::size_t reads = link.node().received().size();
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        v->OnMonitor();
        settle();
        ASSERT_EQ(v->IsMonitoring(), on);
        EXPECT_EQ(link.node().received().size(), reads);
        EXPECT_EQ(f->PaneText(1).toStdString(), "Read  earlier");
    }
}

// A timer the program cannot get for monitoring (switched on, a new rate, a Refresh while monitoring)
// ends monitoring and says so: the window never shows monitoring on while no pass can come.
TEST_F(PmWindows, MonitoringWhoseTimerCannotBeHadIsOffAndSaid) {
    struct RefusingTimers : fmttest::ManualTimers {
        bool refuse = false;
        unsigned Register(unsigned seconds, FmtTimerClient* client) override {
            return refuse ? 0 : ManualTimers::Register(seconds, client);
        }
    } timers;
    auto* shell = dynamic_cast<CPmShellCore*>(app->GetPMCore());
    ASSERT_NE(shell, nullptr);
    shell->SetTimers(&timers);
    enum Road { SwitchedOn, NewRate, Refresh };
    for (const Road road : {SwitchedOn, NewRate, Refresh}) {
        SCOPED_TRACE(road);
        timers.refuse = road == SwitchedOn;
        app->GetRegistryInfo()->m_nMeasurementsRefresh = 10;
        ui.clear();
        ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
        CPMMeasurementChildWnd* f = nullptr;
        CPMMeasurementView* v = openMonitoring(f);
        ASSERT_NE(v, nullptr);
        ASSERT_NE(f, nullptr);
        timers.refuse = true;
        if (road == NewRate) {
            app->GetRegistryInfo()->m_nMeasurementsRefresh = 30;
            v->OnTimerTick();
        } else if (road == Refresh) {
            v->OnRefresh();
        }
        EXPECT_FALSE(v->IsMonitoring());
        EXPECT_FALSE(v->Timer()->isActive());
        EXPECT_TRUE(timers.timers.empty());
        EXPECT_EQ(f->PaneText(3), "Monitoring is OFF");
        bool said = false;
        for (const auto& m : ui.messages())
            said = said || m.text.rfind("Monitoring could not be started", 0) == 0;
        EXPECT_TRUE(said) << (ui.messages().empty() ? std::string() : ui.messages().back().text);
        frame().GetDocumentSlot(8)->OnCloseDocument();
        settle();
    }
    shell->SetTimers(&manual);
    app->GetRegistryInfo()->m_nMeasurementsRefresh = 10;
}

TEST_F(PmWindows, MonitoringFollowsTheRateEndsWithItsTimeFrameAndStopsOnClose) {
    CPMMeasurementChildWnd* f = nullptr;
    CPMMeasurementView* v = openMonitoring(f);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(v->IsMonitoring());
    ASSERT_EQ(manual.timers.size(), 1u);
    EXPECT_EQ(manual.timers.begin()->second.period, 10u);
    EXPECT_TRUE(v->Timer()->isActive());
    // A timed read on the core's timer, taken by the window's tick.
    link.node().received();
    for (int i = 0; i < 10; ++i) manual.tick();
    ASSERT_TRUE(core().HasNewMonitoringData());
    v->OnTimerTick();
    EXPECT_FALSE(core().HasNewMonitoringData());
    EXPECT_EQ(f->PaneText(3), "Wait 10 Secs");
    // A new rate restarts the core's timer at the next tick.
    app->GetRegistryInfo()->m_nMeasurementsRefresh = 30;
    v->OnTimerTick();
    ASSERT_EQ(manual.timers.size(), 1u);
    EXPECT_EQ(manual.timers.begin()->second.period, 30u);
    EXPECT_EQ(f->PaneText(2), "Interval 30 Secs");
    // A new time frame starts from now; when it is over monitoring ends by itself.
    clock->clock().advance(std::chrono::minutes(59));
    app->GetRegistryInfo()->m_nMonitoringTimeFrame = 2;
    v->OnTimerTick();
    clock->clock().advance(std::chrono::minutes(119));
    v->OnTimerTick();
    EXPECT_TRUE(v->IsMonitoring());
    clock->clock().advance(std::chrono::minutes(2));
    v->OnTimerTick();
    EXPECT_FALSE(v->IsMonitoring());
    EXPECT_FALSE(v->Timer()->isActive());
    EXPECT_TRUE(manual.timers.empty());
    EXPECT_EQ(f->PaneText(3), "Monitoring is OFF");
    fw::CommandRoute route;
    route.add(v);
    EXPECT_EQ(route.query(32129).check(), std::optional<int>(0));

    // Closed while monitoring: the core's timer goes with the window.
    v->OnMonitor();
    ASSERT_EQ(manual.timers.size(), 1u);
    frame().GetDocumentSlot(8)->OnCloseDocument();
    settle();
    EXPECT_TRUE(manual.timers.empty());
}

// A monitoring pass waiting on a slow node ends with the monitoring: closing the window (whose stop
// waits for a pass under way) never waits for the node's answer, and nothing more goes out.
TEST_F(PmWindows, ClosingTheWindowEndsAMonitoringPassWaitingOnTheNode) {
    CPMMeasurementChildWnd* f = nullptr;
    CPMMeasurementView* v = openMonitoring(f);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->IsMonitoring());
    ASSERT_EQ(manual.timers.size(), 1u);
    const unsigned id = manual.timers.begin()->first;
    link.holdAnswers(0);
    std::atomic<bool> passOver{false};
    // The timer service's own thread runs the pass.
    std::thread pass([this, id, &passOver] {
        core().OnTimer(id);
        passOver = true;
    });
    ASSERT_TRUE(tesktest::pumpUntil([this] { return link.waitingForHeldAnswers() > 0; }));
    frame().GetDocumentSlot(8)->OnCloseDocument();
    settle();
    EXPECT_TRUE(manual.timers.empty());
    EXPECT_TRUE(tesktest::pumpUntil([&passOver] { return passOver.load(); }));
    EXPECT_EQ(link.answersHeld(), 1);
    EXPECT_FALSE(core().HasNewMonitoringData());
    link.holdAnswers(-1);
    link.releaseAnswers();
    pass.join();
}

TEST_F(PmWindows, AChangedEquipmentRebuildsTheDatabaseBeforeTheRead) {
    choose(202, true);
    CPMMeasurementView* v = openMeasurements();
    ASSERT_NE(v, nullptr);
    const std::size_t before = sent("k:15,2");
    core().OnEquipmentChanged();
    ui.answerMessage(fw::IdOk);
    v->RefreshList();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Equipment structure changed. Do you want to refresh ?");
    EXPECT_GT(sent("k:15,2"), before);
    EXPECT_FALSE(core().IsEquipmentChanged());
    // The choice survives the rebuild.
    ASSERT_GE(v->List()->topLevelItemCount(), 1);
    EXPECT_EQ(v->List()->topLevelItem(0)->text(1), "Temperature");
}

// The far node falls silent before a refresh of the database: its units keep the user's choices,
// and the user hears that the refresh was done in part and which units were not read.
TEST_F(PmWindows, ARefreshTheFarNodeLeavesUnansweredNamesItsUnitsAndKeepsTheChoice) {
    std::vector<CPMMeasurement> list;
    core().GetCatalog(CPMCore::kCounters, list);
    ASSERT_TRUE(std::any_of(list.begin(), list.end(), [](const CPMMeasurement& s) { return s.unit >= 1000; }));
    for (auto& s : list) s.wantLatest = s.unit >= 1000;
    core().SetCatalog(CPMCore::kCounters, list);
    link.farNode(1).injectFault("*", sim::Fault::Silence);
    core().OnEquipmentChanged();
    ui.answerMessage(fw::IdOk);
    EXPECT_TRUE(tesk::RunPmDatabase(core(), true, nullptr));
    ASSERT_EQ(ui.messages().size(), 1u);
    const std::string said = ui.messages()[0].text;
    EXPECT_EQ(
        said.rfind("The measurement database was brought up to date in part. The node did not give the measurements of:\n", 0),
        0u)
        << said;
    EXPECT_NE(said.find("far-end"), std::string::npos) << said;
    EXPECT_NE(said.find("(no answer)"), std::string::npos) << said;
    std::vector<CPMMeasurement> kept;
    core().GetCatalog(CPMCore::kCounters, kept);
    ASSERT_EQ(kept.size(), list.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].wantLatest, list[i].wantLatest) << i;
    EXPECT_TRUE(core().IsEquipmentChanged());
    link.farNode(1).clearFaults();
}

// The node refuses the measurement lists of every unit but the first, on a build and on a refresh: the
// user hears each unit left out with the node's reason, and what the node gave is kept.
TEST_F(PmWindows, UnitsWhoseMeasurementListsAreRefusedAreNamedAndTheRestKept) {
    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh ? "refresh" : "build");
        link.node().clearFaults();
        core().InvalidateDb();
        ASSERT_TRUE(tesk::RunPmDatabase(core(), false, nullptr));
        std::vector<int> all;
        core().GetUnits(all);
        ASSERT_GE(all.size(), 2u);
        if (refresh) core().OnEquipmentChanged();
        else core().InvalidateDb();
        // A refresh reads again each unit's list of sub-blocks; a build also each sub-block's list.
        link.node().injectFault(refresh ? "k:15,2" : "k:15,3,", sim::Fault::RefuseFunctional, -1, 0, 1);
        const std::size_t before = ui.messages().size();
        ui.answerMessage(fw::IdOk);
        EXPECT_TRUE(tesk::RunPmDatabase(core(), refresh, nullptr));
        link.node().clearFaults();
        ASSERT_EQ(ui.messages().size(), before + 1);
        const std::string said = ui.messages().back().text;
        EXPECT_NE(said.find(" in part. The node did not give the measurements of:\n"), std::string::npos) << said;
        const std::vector<CPMCore::LeftOut> left = core().GetLeftOutUnits();
        EXPECT_FALSE(left.empty());
        CQelPmLabels labels = tesk::PmMeasLabels();
        for (const CPMCore::LeftOut& l : left)
            EXPECT_NE(said.find(PmUnitTitle(labels, l.unit) + " (the node answered: functional error)"),
                      std::string::npos)
                << said;
        std::vector<CPMMeasurement> kept;
        core().GetCatalog(CPMCore::kMeasurements, kept);
        std::vector<CPMMeasurement> counters;
        core().GetCatalog(CPMCore::kCounters, counters);
        EXPECT_FALSE(kept.empty() && counters.empty());
        EXPECT_TRUE(core().IsEquipmentChanged());
    }
}

TEST_F(PmWindows, LogFileQuestionNoPaths) {
    CPMMeasurementLog log;
    ui.answerMessage(fw::IdNo);
    EXPECT_EQ(log.AskAndCreate(), 7);
    const std::string path = testing::TempDir() + "pm_meas_log" + std::to_string(::getpid()) + ".txt";
    std::remove(path.c_str());
    ui.answerMessage(fw::IdYes);
    ui.answerFile(path);
    EXPECT_EQ(log.AskAndCreate(), 0);
    ui.answerMessage(fw::IdNo);
    EXPECT_EQ(log.AskAndCreate(), 0);  // No keeps logging into the file it has
    log.Flush({"line one"}, "10:00:00 01-01-2024");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Measurement log file"), std::string::npos);
    EXPECT_NE(text.find("Measurements logged at : 10:00:00 01-01-2024"), std::string::npos);
    EXPECT_NE(text.find("line one"), std::string::npos);
    std::remove(path.c_str());
}

// A read the node does not answer, or one after the link is lost: the measurement and counter windows
// say so, keep the values of their last good read and do not stamp a new read time.
TEST_F(PmWindows, AFailedReadKeepsTheLastValuesAndTheirReadTime) {
    struct Case {
        const char* name;
        bool counters;
        sim::Fault fault;
    } cases[] = {
        {"MeasurementsSilent", false, sim::Fault::Silence},
        {"CountersSilent", true, sim::Fault::Silence},
        {"CountersLost", true, sim::Fault::DropLink},
    };
    choose(202, true);
    CPMMeasurementView* m = openMeasurements();
    ASSERT_NE(m, nullptr);
    auto* mFrame = dynamic_cast<CPMMeasurementChildWnd*>(frame().GetDocumentSlot(8)->GetFrame());
    ASSERT_NE(mFrame, nullptr);
    CPMErrorCounterView counters;
    chooseUnitOneCounters(counters);
    ASSERT_FALSE(counters.Slots().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        QTreeWidget* list = c.counters ? counters.List() : m->List();
        if (c.counters)
            ASSERT_EQ(counters.ReadAndFill(), 0);
        else
            m->OnRefresh();
        ASSERT_GT(list->topLevelItemCount(), 0);
        std::vector<QString> shown;
        for (QTreeWidgetItem* i : all(list)) shown.push_back(i->text(0) + "|" + i->text(1) + "|" + i->text(2));
        // An earlier read time: a stamp of the failed read shows even within the same second.
        for (QLabel* l : mFrame->findChildren<QLabel*>())
            if (l->text() == mFrame->PaneText(1)) l->setText("Read  earlier");
        const std::size_t before = ui.messages().size();
        link.node().injectFault("*", c.fault);
        ui.answerMessage(fw::IdOk);
        if (c.counters)
            EXPECT_LT(counters.ReadAndFill(), 0);
        else
            m->OnRefresh();
        std::vector<QString> after;
        for (QTreeWidgetItem* i : all(list)) after.push_back(i->text(0) + "|" + i->text(1) + "|" + i->text(2));
        // The values kept are said to be the earlier read's, in the list, the export and the printout.
        const std::string state = "Not read: the last refresh failed; the values listed are from the read before.";
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front(), QString::fromStdString(state) + "||");
        after.erase(after.begin());
        if (!c.counters) {
            EXPECT_EQ(mFrame->PaneText(1), "Read  earlier");
            EXPECT_NE(m->ExportBytes("txt").find(state), std::string::npos);
            ASSERT_FALSE(m->BuildPrintLines().empty());
            EXPECT_EQ(m->BuildPrintLines().front().label, state);
        }
        EXPECT_EQ(after, shown);
        ASSERT_EQ(ui.messages().size(), before + 1);
        EXPECT_EQ(ui.messages().back().text.rfind("The node does not answer.", 0), 0u) << ui.messages().back().text;
    }
}

// ---- counters

// After a refresh that got nothing (refused or silent) the export and the printout name the read their
// counts came from and say that the last refresh got nothing; never the earlier read as it was.
TEST_F(PmWindows, CounterExportAndPrintoutAfterARefreshThatGotNothingSayNotRead) {
    CPMErrorCounterView counters;
    chooseUnitOneCounters(counters);
    ASSERT_FALSE(counters.Slots().empty());
    const std::string state = "Not read: the last refresh failed; the values listed are from the read before.";
    for (const sim::Fault fault : {sim::Fault::RefuseFunctional, sim::Fault::Silence}) {
        link.node().clearFaults();
        ASSERT_EQ(counters.ReadAndFill(), 0);
        const std::string exported = counters.ExportBytes("txt");
        const std::vector<PmCounterRow> printed = counters.PrintRows();
        EXPECT_EQ(exported.find("Not read"), std::string::npos);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.front().label.rfind("Read ", 0), 0u) << printed.front().label;
        EXPECT_NE(exported.find(printed.front().label + "\r\n"), std::string::npos) << exported;

        link.node().injectFault("*", fault);
        ui.answerMessage(fw::IdOk);
        EXPECT_LT(counters.ReadAndFill(), 0);
        const std::string after = counters.ExportBytes("txt");
        EXPECT_NE(after, exported);
        EXPECT_NE(after.find(printed.front().label + "\r\n" + state + "\r\n"), std::string::npos) << after;
        std::vector<PmCounterRow> expected = printed;
        expected.insert(expected.begin() + 1, PmCounterRow{state, "", ""});
        const std::vector<PmCounterRow> now = counters.PrintRows();
        ASSERT_EQ(now.size(), expected.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i].label, expected[i].label);
            EXPECT_EQ(now[i].value, expected[i].value);
        }
        EXPECT_EQ(PmCounterPageLines(now, 1)[3], (std::vector<std::pair<std::string, int>>{{state, 10}}));
        tesktest::shoot(counters, fault == sim::Fault::Silence ? "counters-silent.png" : "counters-refused.png");
    }
}

// The window's targets after a rebuild of the database: one whose unit was replaced (the database no
// longer has it chosen) is read all the same; one the database no longer holds is not read, and its
// last count is not shown as this read's.
TEST_F(PmWindows, ACounterTheDatabaseNoLongerAsksForOrHoldsIsNeverShownAsRead) {
    CPMErrorCounterView counters;
    chooseUnitOneCounters(counters);
    ASSERT_FALSE(counters.Slots().empty());
    ASSERT_EQ(counters.ReadAndFill(), 0);
    const std::size_t chosen = counters.Slots().size();
    CPMMeasurement gone = counters.Slots().front();
    gone.unit = 9;  // a unit taken out of the node meanwhile
    gone.latestValid = 1;
    gone.latest.value = 4242;
    counters.Slots().push_back(gone);
    core().ClearSelection(CPMCore::kCounters);
    const std::size_t asked = link.node().received().size();
    ASSERT_EQ(counters.ReadAndFill(), 0);
    EXPECT_GE(link.node().received().size() - asked, chosen);
    const std::vector<PmCounterRow> rows = counters.Rows();
    ASSERT_EQ(rows.size(), chosen + 1);
    for (std::size_t i = 0; i < chosen; ++i) EXPECT_EQ(rows[i].value.find("Not read"), std::string::npos) << i;
    EXPECT_EQ(rows.back().value, "Not read");
    EXPECT_EQ(counters.ExportBytes("txt").find("4242"), std::string::npos);
}

TEST_F(PmWindows, CancellingTheFirstChoiceLeavesAnEmptyCounterList) {
    tesktest::ModalWatch<CPMSelectCounterDlg> cancel([](CPMSelectCounterDlg& d) { d.reject(); });
    frame().OpenKind(9, 5517);
    for (int i = 0; i < 50 && cancel.count() == 0; ++i) settle();
    settle();
    auto* v = dynamic_cast<CPMErrorCounterView*>(frame().GetDocumentSlot(9)->GetFirstView());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_EQ(v->List()->topLevelItemCount(), 0);
    auto* f = dynamic_cast<CPMErrorCounterChildWnd*>(frame().GetDocumentSlot(9)->GetFrame());
    // Nothing was read: no read time is shown as if it had been.
    EXPECT_EQ(f->PaneText(), QStringLiteral("Not read"));
}

TEST_F(PmWindows, CountersResetOnTheNodeStartAgainFromZero) {
    clock->clock().advance(std::chrono::minutes(1));
    link.node().alarmStore()->setNodeTime(1700000000000ull + 3600000ull);
    CPMSelectCounterDlg dlg;
    dlg.Init();
    // A supervision block is listed once and checking it selects all its counters.
    QTreeWidgetItem* unit = nullptr;
    for (int i = 0; i < dlg.Tree()->topLevelItemCount(); ++i)
        if (dlg.Tree()->topLevelItem(i)->data(0, Qt::UserRole).toInt() == 1) unit = dlg.Tree()->topLevelItem(i);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->childCount(), 1);
    dlg.Tree()->UpdateItemAndAncestors(unit->child(0), CPMCheckedTreeCtrl::kUnchecked);
    EXPECT_TRUE(checked(unit));
    ASSERT_TRUE(dlg.OnOK());
    const auto chosen = dlg.GetSelectedSlots();
    ASSERT_EQ(chosen.size(), 2u);  // RxErrors and CrcErrors

    CPMErrorCounterView v;
    v.Slots() = chosen;
    ASSERT_EQ(v.ReadAndFill(), 0);
    ASSERT_EQ(v.List()->topLevelItemCount(), 2);
    EXPECT_NE(v.List()->topLevelItem(0)->text(2), "0");

    // Reset the unit from the reset dialog: the node's counters start again.
    ResetUnitsDlg reset;
    reset.Init();
    QTreeWidgetItem* item = nullptr;
    for (QTreeWidgetItem* i : all(reset.Tree())) {
        const auto& e = reset.Entries()[static_cast<std::size_t>(i->data(0, Qt::UserRole).toInt())];
        if (e.unit == 1 && e.interface < 0) item = i;
    }
    ASSERT_NE(item, nullptr);
    reset.Tree()->UpdateItemAndAncestors(item, CPMCheckedTreeCtrl::kUnchecked);
    ui.answerMessage(fw::IdOk);
    ASSERT_TRUE(reset.OnOK());
    EXPECT_EQ(link.node().pmStore()->resets(1), 1);
    ASSERT_EQ(v.ReadAndFill(), 0);
    EXPECT_EQ(v.List()->topLevelItem(0)->text(2), "0");
    EXPECT_EQ(v.List()->topLevelItem(1)->text(2), "0");
    link.node().alarmStore()->setNodeTime(1700000000000ull + 3600000ull + 600000ull);
    ASSERT_EQ(v.ReadAndFill(), 0);
    EXPECT_NE(v.List()->topLevelItem(0)->text(2), "0");
    EXPECT_EQ(log.onThreadContaining(uiThread, "k:8,3,121"), 0u);
    EXPECT_EQ(log.onThreadContaining(uiThread, "k:15,1,"), 0u);
}

// The commissioning wizard's reset of all counters: asked, sent off the window thread, reported.
TEST_F(PmWindows, ResettingAllCountersAsksResetsEveryUnitAndSaysSo) {
    const int before = link.node().pmStore()->resets(1);
    ui.answerMessage(fw::IdCancel);
    frame().ResetPerformanceCounters(true);
    EXPECT_EQ(link.node().pmStore()->resets(1), before);
    ui.answerMessage(fw::IdOk);
    ui.answerMessage(fw::IdOk);
    frame().ResetPerformanceCounters(true);
    EXPECT_EQ(link.node().pmStore()->resets(1), before + 1);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, "All performance counters were reset successfully");
    EXPECT_EQ(log.onThreadContaining(uiThread, "k:8,3,121"), 0u);
}

// A reset the node refuses is listed with its reason; the counter windows read again when the node
// took at least one reset or may have (its answer lost), never showing counts from before it as current.
TEST_F(PmWindows, ARefusedCounterResetIsShownWithTheNodesReason) {
    struct Case {
        const char* name;
        sim::Fault fault;
        int after;       // resets the node takes before it refuses
        int refused;     // rows of the result dialog, 0: none shown
        bool taken;      // OnOK's answer: the windows read again
        int unitResets;  // resets of unit 1 the node counts; -1: one or more (the link tries again)
    } cases[] = {
        {"NothingRefused", sim::Fault::None, 0, 0, true, 1},
        {"AllRefused", sim::Fault::RefuseFunctional, 0, 2, false, 0},
        {"Unknown", sim::Fault::RefuseIllegal, 0, 2, false, 0},
        {"SecondRefused", sim::Fault::RefuseFunctional, 1, 1, true, 0},
        {"EveryAnswerLost", sim::Fault::AnswerLost, 0, 2, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().clearFaults();
        if (c.fault != sim::Fault::None) link.node().injectFault("k:8,3,121", c.fault, -1, 0, c.after);
        const int before = link.node().pmStore()->resets(1);
        ResetUnitsDlg reset;
        reset.Init();
        // The network element first, then unit 1.
        for (QTreeWidgetItem* i : all(reset.Tree())) {
            const auto& e = reset.Entries()[static_cast<std::size_t>(i->data(0, Qt::UserRole).toInt())];
            if ((e.unit == 1 || e.text == "Network element") && e.interface < 0)
                reset.Tree()->UpdateItemAndAncestors(i, CPMCheckedTreeCtrl::kUnchecked);
        }
        int shown = 0, rows = 0;
        tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
            ++shown;
            rows = d.GetRowCount();
            d.reject();
        });
        ui.answerMessage(fw::IdOk);
        EXPECT_EQ(reset.OnOK(), c.taken);
        EXPECT_EQ(shown, c.refused ? 1 : 0);
        EXPECT_EQ(rows, c.refused);
        if (c.unitResets < 0)
            EXPECT_GE(link.node().pmStore()->resets(1) - before, 1);
        else
            EXPECT_EQ(link.node().pmStore()->resets(1) - before, c.unitResets);
    }
    link.node().clearFaults();
}

// The user's road: the counter window open on unit 1, Reset Counters from its bar with unit 1 ticked,
// and every answer of the node to the reset lost though the node took it. The window reads again and
// shows the node's counts from the reset, never the ones read before as current.
TEST_F(PmWindows, AResetWhoseAnswersWereLostLeavesNoEarlierCountsShownAsCurrent) {
    clock->clock().advance(std::chrono::minutes(1));
    link.node().alarmStore()->setNodeTime(1700000000000ull + 3600000ull);
    auto clickOk = [](QDialog& d) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == "OK" || b->text() == "&OK") b->click();
    };
    // Unit 1's counters chosen in the window's selection.
    tesktest::ModalWatch<CPMSelectCounterDlg> choose([&](CPMSelectCounterDlg& d) {
        for (int i = 0; i < d.Tree()->topLevelItemCount(); ++i)
            if (QTreeWidgetItem* unit = d.Tree()->topLevelItem(i); unit->data(0, Qt::UserRole).toInt() == 1)
                d.Tree()->UpdateItemAndAncestors(unit->child(0), CPMCheckedTreeCtrl::kUnchecked);
        clickOk(d);
    });
    frame().OpenKind(9, 5517);
    for (int i = 0; i < 50 && choose.count() == 0; ++i) settle();
    settle();
    ASSERT_EQ(choose.count(), 1);
    auto* v = dynamic_cast<CPMErrorCounterView*>(frame().GetDocumentSlot(9)->GetFirstView());
    ASSERT_NE(v, nullptr);
    auto* f = dynamic_cast<CPMErrorCounterChildWnd*>(frame().GetDocumentSlot(9)->GetFrame());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(v->List()->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) ASSERT_NE(v->List()->topLevelItem(i)->text(2), "0");
    tesktest::ModalWatch<ResetUnitsDlg> reset([&](ResetUnitsDlg& d) {
        for (QTreeWidgetItem* i : all(d.Tree())) {
            const auto& e = d.Entries()[static_cast<std::size_t>(i->data(0, Qt::UserRole).toInt())];
            if (e.unit == 1 && e.interface < 0) d.Tree()->UpdateItemAndAncestors(i, CPMCheckedTreeCtrl::kUnchecked);
        }
        clickOk(d);
    });
    int results = 0;
    tesktest::ModalWatch<CPrgsResultDlg> result([&](CPrgsResultDlg& d) {
        ++results;
        d.reject();
    });
    const int before = link.node().pmStore()->resets(1);
    link.node().injectFault("k:8,3,121", sim::Fault::AnswerLost);
    ui.answerMessage(fw::IdOk);  // are you sure
    f->GetDlgBar()->OnControlCommand(32208);
    settle();
    link.node().clearFaults();
    ASSERT_EQ(reset.count(), 1);
    EXPECT_EQ(results, 1);
    ASSERT_GT(link.node().pmStore()->resets(1), before);
    ASSERT_EQ(v->List()->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(v->List()->topLevelItem(i)->text(2), "0") << i;
}

TEST_F(PmWindows, TheResetListHasTheNetworkElementAndNoFarUnits) {
    ResetUnitsDlg reset;
    reset.Init();
    ASSERT_GE(reset.Entries().size(), 2u);
    EXPECT_EQ(reset.Entries()[0].text, "All units");
    EXPECT_EQ(reset.Entries()[1].text, "Network element");
    for (const PmResetEntry& e : reset.Entries()) EXPECT_LT(e.unit, 1000);
    // "All units" resets every unit; the root itself sends nothing.
    reset.Tree()->CheckDescendants(reset.Tree()->topLevelItem(0), CPMCheckedTreeCtrl::kUnchecked);
    reset.Tree()->UpdateItemAndAncestors(reset.Tree()->topLevelItem(0), CPMCheckedTreeCtrl::kUnchecked);
    ui.answerMessage(fw::IdOk);
    ASSERT_TRUE(reset.OnOK());
    EXPECT_EQ(sent("k:8,3,121"), reset.Entries().size() - 1);
    // Cancelled at the question: nothing is sent.
    ResetUnitsDlg again;
    again.Init();
    again.Tree()->UpdateItemAndAncestors(again.Tree()->topLevelItem(0)->child(0), CPMCheckedTreeCtrl::kUnchecked);
    ui.answerMessage(fw::IdCancel);
    EXPECT_FALSE(again.OnOK());
    EXPECT_EQ(sent("k:8,3,121"), reset.Entries().size() - 1);
}

// OK with nothing ticked resets nothing: the dialog says so, asks no question, sends nothing and stays
// open for a choice; closing it as if done would pass for a reset.
TEST_F(PmWindows, ResetCountersWithNothingTickedSaysSoAndStaysOpen) {
    link.node().clearReceived();
    bool openAfterOk = false;
    tesktest::ModalWatch<ResetUnitsDlg> reset([&](ResetUnitsDlg& d) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == "&OK") b->click();
        openAfterOk = d.isVisible();
        d.reject();
    });
    ui.answerMessage(fw::IdOk);
    app->GetMainFrame()->runCommand(32208);
    ASSERT_EQ(reset.count(), 1);
    EXPECT_TRUE(openAfterOk);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Select at least one unit or interface to reset. No counter was reset.");
    for (const std::string& r : link.node().received())
        EXPECT_TRUE(r.rfind("k:8,3,121", 0) != 0 && r.rfind("k:8,200,3,", 0) != 0) << r;
}

// A unit whose name the node did not give (its read refused) is listed with its name as not read,
// never with the value the name item happens to hold.
TEST_F(PmWindows, TheResetListSaysAUnitNameTheNodeDidNotGiveIsNotRead) {
    CQelNe* ne = app->GetNodePtr();
    ASSERT_NE(ne, nullptr);
    CQelFe* fe = ne->FindFe(1u);
    ASSERT_NE(fe, nullptr);
    CCfgObject* name = fe->GetNameCfgObject();
    ASSERT_NE(name, nullptr);
    std::string given;
    name->GetValueAsString(given);
    ASSERT_FALSE(given.empty());
    auto entryOfUnit1 = [] {
        ResetUnitsDlg reset;
        reset.Init();
        for (const PmResetEntry& e : reset.Entries())
            if (e.unit == 1 && e.interface < 0) return e.text;
        return std::string();
    };
    const std::string read = entryOfUnit1();
    ASSERT_EQ(read.substr(read.size() - given.size()), given);
    name->SetValueUnknown(true);
    const std::string notRead = entryOfUnit1();
    EXPECT_EQ(notRead, read.substr(0, read.size() - given.size()) + "Not read");
    name->SetValueUnknown(false);
}

// With no network element open there are no counters: Reset Counters says so instead of an empty list
// whose OK does nothing.
TEST_F(PmWindows, ResetCountersWithNothingOpenSaysThereIsNothingToReset) {
    connection().Disconnect();
    ASSERT_EQ(app->GetNodePtr(), nullptr);
    int opened = 0;
    tesktest::ModalWatch<ResetUnitsDlg> reset([&](ResetUnitsDlg& d) {
        ++opened;
        d.reject();
    });
    link.node().clearReceived();
    ui.answerMessage(fw::IdOk);
    app->GetMainFrame()->runCommand(32208);
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "No network element is open: there are no counters to reset.");
    EXPECT_TRUE(link.node().received().empty());
}

// A TORM unit's box stands for the unit's own counters and its four interfaces; the tree checks the
// unit's box also when the user ticks each interface, yet only a box the user ticked himself (or
// under one he ticked) resets: "k:8,3,121" clears every counter of the unit.
TEST_F(PmWindowsTorm, ATormUnitResetsOnlyWhatTheUserTicked) {
    struct Case {
        const char* name;
        std::vector<const char*> clicks;  // boxes clicked in turn ("unit" is the TORM unit's own)
        int unitResets;
        std::vector<int> interfaces;  // interfaces reset
    };
    const Case cases[] = {
        {"Sio1Alone", {"SIO1"}, 0, {4}},
        {"TheUnit", {"unit"}, 1, {1, 2, 4, 5}},
        {"EachInterfaceInTurn", {"Ethernet1", "Ethernet2", "SIO1", "SIO2"}, 0, {1, 2, 4, 5}},
        {"TheUnitWithoutSio2", {"unit", "SIO2"}, 0, {1, 2, 4}},
        {"AllUnits", {"All units"}, 1, {1, 2, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetUnitsDlg reset;
        reset.Init();
        QTreeWidgetItem* torm = nullptr;
        int unit = -1;
        for (QTreeWidgetItem* i : all(reset.Tree())) {
            const auto& e = reset.Entries()[static_cast<std::size_t>(i->data(0, Qt::UserRole).toInt())];
            if (e.interfaceFlag && e.interface < 0) {
                torm = i;
                unit = e.unit;
            }
        }
        ASSERT_NE(torm, nullptr);
        ASSERT_EQ(torm->childCount(), 4);
        for (const char* click : c.clicks) {
            QTreeWidgetItem* item = std::string(click) == "unit" ? torm : find(reset.Tree(), click, torm);
            if (std::string(click) == "All units") item = reset.Tree()->topLevelItem(0);
            ASSERT_NE(item, nullptr) << click;
            // What a click on the box does.
            const int old = CPMCheckedTreeCtrl::GetState(item);
            reset.Tree()->CheckDescendants(item, old);
            reset.Tree()->UpdateItemAndAncestors(item, old);
        }
        const int unitBefore = link.node().pmStore()->resets(unit);
        int before[6] = {};
        for (int n : {1, 2, 4, 5}) before[n] = link.node().pmStore()->interfaceResets(unit, n);
        ui.answerMessage(fw::IdOk);
        ASSERT_TRUE(reset.OnOK());
        EXPECT_EQ(link.node().pmStore()->resets(unit) - unitBefore, c.unitResets);
        for (int n : {1, 2, 4, 5}) {
            const bool wanted = std::find(c.interfaces.begin(), c.interfaces.end(), n) != c.interfaces.end();
            EXPECT_EQ(link.node().pmStore()->interfaceResets(unit, n) - before[n], wanted ? 1 : 0) << n;
        }
    }
}

TEST_F(PmWindows, CounterReselectPrechecksItsBlocksAndFarTargetsExportTheirHopLabel) {
    std::vector<CPMMeasurement> list;
    core().GetCatalog(CPMCore::kCounters, list);
    std::vector<CPMMeasurement> far;
    for (CPMMeasurement s : list)
        if (s.unit == 1000) {
            s.wantLatest = 1;
            far.push_back(s);
        }
    ASSERT_EQ(far.size(), 2u);
    CPMSelectCounterDlg dlg;
    dlg.SetSlots(far);
    dlg.SetPreset();
    dlg.Init();
    for (int i = 0; i < dlg.Tree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* unit = dlg.Tree()->topLevelItem(i);
        EXPECT_EQ(checked(unit), unit->data(0, Qt::UserRole).toInt() == 1000) << unit->text(0).toStdString();
    }
    CPMErrorCounterView v;
    v.Slots() = far;
    ASSERT_EQ(v.ReadAndFill(), 0);
    const std::string csv = v.ExportBytes("csv");
    // The far sub-block is named as the far node names it for itself.
    EXPECT_NE(csv.find("\"Tarvex 1 far-end: NE:Vantor 19: Interface\",\"RxErrors\","), std::string::npos) << csv;
}

// The far sub-blocks' names come with the measurement database, read behind its progress window: the
// windows make their labels without asking the node, so a far node fallen silent since leaves the
// selection dialogs and the counter window free, with the far targets named as read.
TEST_F(PmWindows, FarSubBlockNamesComeWithTheDatabaseAndNoLabelAsksTheNode) {
    std::vector<CPMMeasurement> list;
    core().GetCatalog(CPMCore::kCounters, list);
    std::vector<CPMMeasurement> far;
    for (CPMMeasurement s : list)
        if (s.unit >= 1000) {
            s.wantLatest = 1;
            far.push_back(s);
        }
    ASSERT_GT(far.size(), 2u);
    link.farNode(1).injectFault("*", sim::Fault::Silence);
    const std::size_t asked = log.onThreadContaining(uiThread, "k:20,");
    CPMSelectCounterDlg dlg;
    dlg.SetSlots(far);
    dlg.SetPreset();
    dlg.Init();
    std::size_t blocks = 0;
    for (QTreeWidgetItem* i : all(dlg.Tree())) blocks += i->text(0) == "Interface";
    EXPECT_EQ(blocks, far.size() / 2) << "one sub-block of two counters per far unit";
    CPMErrorCounterView v;
    v.Slots() = far;
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    v.ReadAndFill();
    for (QTreeWidgetItem* row : all(v.List()))
        if (row->text(0).contains(QStringLiteral("far-end: ")))
            EXPECT_TRUE(row->text(0).endsWith(QStringLiteral(": Interface"))) << row->text(0).toStdString();
    CQelPmLabels labels = tesk::PmMeasLabels();
    for (const CPMMeasurement& s : far) {
        const std::string label = PmTargetLabel(labels, s);
        EXPECT_EQ(label.substr(label.size() - std::min<std::size_t>(label.size(), 11)), ": Interface") << label;
    }
    EXPECT_EQ(log.onThreadContaining(uiThread, "k:20,"), asked);
    link.farNode(1).clearFaults();
}

TEST_F(PmWindows, PrintAndExportTakeTheWindowsRows) {
    choose(202, true);
    choose(211, true);
    CPMMeasurementView* v = openMeasurements();
    ASSERT_NE(v, nullptr);
    fw::PrintInfo info;
    ASSERT_TRUE(v->onPreparePrinting(info));
    EXPECT_EQ(info.maxPage, 1);
    const std::string txt = v->ExportBytes("TXT");
    EXPECT_NE(txt.find("\tTemperature"), std::string::npos);
    EXPECT_NE(txt.find("\tBER"), std::string::npos);
    EXPECT_EQ(txt.find('"'), std::string::npos);
}

TEST_F(PmWindows, AMeasurementWithOnlyADailyHistoryKeepsItsValueAndHistoryChoice) {
    auto items = sim::PmStore::standardItems();
    sim::SimPmItem daily;
    daily.id = 205;
    daily.attr[1] = 2;  // 24-hour history only
    daily.attr[4] = 2;
    daily.name = "Daily";
    items.push_back(daily);
    link.node().pmStore()->setItems(1, 1, items);
    core().InvalidateDb();
    tesk::RunPmDatabase(core(), false, nullptr);
    CPMSelectMeasurementDlg dlg;
    dlg.Init();
    QTreeWidgetItem* group = nullptr;
    for (QTreeWidgetItem* i : all(dlg.Tree()))
        if (i->text(0).endsWith(": Daily") && dlg.GetSlots()[static_cast<std::size_t>(dlg.DataOf(i).slot)].unit == 1)
            group = i;
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->child(0)->text(0), "Current value");
    EXPECT_EQ(group->child(1)->text(0), "24h History");
    const auto slot = static_cast<std::size_t>(dlg.DataOf(group).slot);
    dlg.Tree()->UpdateItemAndAncestors(group->child(1), CPMCheckedTreeCtrl::kUnchecked);
    ASSERT_TRUE(dlg.OnOK());
    std::vector<CPMMeasurement> stored;
    core().GetCatalog(CPMCore::kMeasurements, stored);
    EXPECT_EQ(stored[slot].want24h, 1);
    EXPECT_EQ(stored[slot].wantLatest, 0);
    // Opened again with that choice: the history is checked, the value is not.
    CPMSelectMeasurementDlg again;
    again.SetSlots(stored);
    again.SetPreset();
    again.Init();
    for (QTreeWidgetItem* i : all(again.Tree()))
        if (i->text(0).endsWith(": Daily") && again.GetSlots()[static_cast<std::size_t>(again.DataOf(i).slot)].unit == 1) {
            EXPECT_FALSE(checked(i->child(0)));
            EXPECT_TRUE(checked(i->child(1)));
        }
}

TEST_F(PmWindows, TheMeasurementsCommandAsksFirstAndOnlyOkOpensTheWindow) {
    int answer = 0;  // cancel first, then choose the first unit's measurements
    tesktest::ModalWatch<CPMSelectMeasurementDlg> watch([&answer](CPMSelectMeasurementDlg& d) {
        if (answer++ == 0) {
            d.reject();
            return;
        }
        QTreeWidgetItem* first = d.Tree()->topLevelItem(0);
        d.Tree()->CheckDescendants(first, CPMCheckedTreeCtrl::kUnchecked);
        d.Tree()->UpdateItemAndAncestors(first, CPMCheckedTreeCtrl::kUnchecked);
        if (d.OnOK()) d.accept();
    });
    frame().Execute(32126);
    settle();
    EXPECT_EQ(watch.count(), 1);
    EXPECT_EQ(frame().GetDocumentSlot(8), nullptr);
    frame().Execute(32126);
    settle();
    EXPECT_EQ(watch.count(), 2);
    ASSERT_NE(frame().GetDocumentSlot(8), nullptr);
    auto* v = dynamic_cast<CPMMeasurementView*>(frame().GetDocumentSlot(8)->GetFirstView());
    ASSERT_NE(v, nullptr);
    EXPECT_GT(v->List()->topLevelItemCount(), 1);
    // Open already: only activated, no question.
    frame().Execute(32126);
    settle();
    EXPECT_EQ(watch.count(), 2);
}

TEST_F(PmWindows, TheCounterBarsResetButtonOpensTheResetDialog) {
    tesktest::ModalWatch<CPMSelectCounterDlg> cancel([](CPMSelectCounterDlg& d) { d.reject(); });
    frame().OpenKind(9, 5517);
    for (int i = 0; i < 50 && cancel.count() == 0; ++i) settle();
    auto* f = dynamic_cast<CPMErrorCounterChildWnd*>(frame().GetDocumentSlot(9)->GetFrame());
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->GetDlgBar(), nullptr);
    tesktest::ModalWatch<ResetUnitsDlg> reset([](ResetUnitsDlg& d) { d.reject(); });
    // The main frame's own handler runs: its route starts at this bar again.
    f->GetDlgBar()->OnControlCommand(32208);
    settle();
    EXPECT_EQ(reset.count(), 1);
}

// A log file that cannot be created is named with the reason; logging stays off and a later No does
// not go on into the file that is not there.
TEST_F(PmWindows, ALogFileThatCannotBeCreatedIsNamedWithTheReason) {
    const std::string path = testing::TempDir() + "no-such-folder/sub/log.txt";
    CPMMeasurementLog measurements;
    CFmtCurrentAlarmsLog alarms;
    struct Case {
        const char* name;
        std::function<int()> ask;
        std::function<bool()> hasFile;
    } cases[] = {
        {"Measurements", [&] { return measurements.AskAndCreate(); }, [&] { return measurements.HasFile(); }},
        {"Alarms", [&] { return alarms.AskForLogFile(); }, [&] { return alarms.HasFile(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = ui.messages().size();
        ui.answerMessage(fw::IdYes);
        ui.answerFile(path);
        ui.answerMessage(fw::IdOk);
        EXPECT_EQ(c.ask(), 1);
        ASSERT_EQ(ui.messages().size(), before + 2);  // the question, then the failure
        const std::string said = ui.messages().back().text;
        EXPECT_NE(said.find(path), std::string::npos) << said;
        EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
        EXPECT_FALSE(c.hasFile());
        ui.answerMessage(fw::IdNo);
        EXPECT_EQ(c.ask(), 7);
    }
}

// The measurement window opened with logging on and a file that cannot be created: said, and the
// setting follows the window.
TEST_F(PmWindows, AMeasurementLogThatCannotBeCreatedTurnsLoggingOffAndSaysWhy) {
    choose(202, true);
    const std::string path = testing::TempDir() + "no-such-folder/meas.txt";
    app->GetRegistryInfo()->m_bMeasurementLogging = true;
    ui.answerMessage(fw::IdYes);
    ui.answerFile(path);
    ui.answerMessage(fw::IdOk);
    CPMMeasurementView* v = openMeasurements();
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->IsLogging());
    EXPECT_FALSE(app->GetRegistryInfo()->m_bMeasurementLogging);
    ASSERT_FALSE(ui.messages().empty());
    bool named = false;
    for (const auto& m : ui.messages()) named = named || m.text.find(path) != std::string::npos;
    EXPECT_TRUE(named);
}

TEST_F(PmWindows, EachReadingIsLoggedWhileLoggingIsOnAndNoTurnsItOff) {
    const std::string path = testing::TempDir() + "pm_meas_window_log" + std::to_string(::getpid()) + ".txt";
    CPMMeasurementView* v = openLogging(path);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->IsLogging());
    v->RefreshList();
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(count_of(text, "Measurements logged at : "), 1u);
    EXPECT_NE(text.find("Temperature"), std::string::npos);
    // A reading that got nothing logs that, not the old values again.
    link.node().injectFault("*", sim::Fault::Silence);
    ui.answerMessage(fw::IdOk);
    EXPECT_FALSE(v->RefreshList());
    link.node().clearFaults();
    in = std::ifstream(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_EQ(count_of(text, "Measurements logged at : "), 2u);
    EXPECT_EQ(count_of(text, "Temperature"), 1u);
    EXPECT_NE(text.find("Not read: the last refresh failed; the values listed are from the read before."),
              std::string::npos);
    std::remove(path.c_str());

    // The second window of a session is asked again; No without a file leaves logging off and the
    // setting follows.
    frame().GetDocumentSlot(8)->OnCloseDocument();
    settle();
    ui.answerMessage(fw::IdNo);
    CPMMeasurementView* w = openMeasurements();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->IsLogging());
    EXPECT_FALSE(app->GetRegistryInfo()->m_bMeasurementLogging);
}

// On a silent node the database build behind Measurements and Counters offers a working Cancel, ends
// by itself saying that the node does not answer, and no step goes on as if it had answered: no
// selection built from nothing, no counter window left open.
TEST_F(PmWindows, ASilentNodeStopsTheDatabaseBuildWithCancelAndASaying) {
    struct Case {
        const char* name;
        int command;
        bool cancel;
    } cases[] = {
        {"MeasurementsEnds", 32126, false},
        {"MeasurementsCancelled", 32126, true},
        {"CountersEnds", 32127, false},
        {"CountersCancelled", 32127, true},
    };
    tesktest::ModalWatch<CPMSelectMeasurementDlg> measurements([](CPMSelectMeasurementDlg& d) { d.reject(); });
    tesktest::ModalWatch<CPMSelectCounterDlg> counters([](CPMSelectCounterDlg& d) { d.reject(); });
    link.node().injectFault("*", sim::Fault::Silence);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().InvalidateDb();
        int withCancel = 0;
        tesktest::ShowCounter<CPrgsDlg> progress([&](CPrgsDlg& d) {
            for (QPushButton* b : d.findChildren<QPushButton*>())
                if (b->text().contains("Cancel") && b->isEnabled()) {
                    ++withCancel;
                    QPointer<QPushButton> cancel(b);
                    if (c.cancel)
                        QTimer::singleShot(0, b, [cancel] {
                            if (cancel) cancel->click();
                        });
                }
            return true;
        });
        const std::size_t before = ui.messages().size();
        ui.answerMessage(fw::IdOk);
        link.node().clearReceived();
        // Time stands still for a Cancel: only the Cancel, never the link's give-up, ends the wait,
        // however slow the machine is to click it.
        if (c.cancel) clock->clock().setAutoAdvance(false);
        frame().Execute(c.command);
        for (int i = 0; i < 50 && frame().GetDocumentSlot(9); ++i) settle();
        clock->clock().setAutoAdvance(true);
        // The node left the first read unanswered (tried as often as the link tries): it was asked
        // nothing more.
        if (!c.cancel) {
            const std::vector<std::string> asked = link.node().received();
            EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), 1u);
        }
        EXPECT_EQ(progress.count(), 1);
        EXPECT_EQ(withCancel, 1);
        EXPECT_EQ(measurements.count() + counters.count(), 0);
        EXPECT_EQ(frame().GetDocumentSlot(8), nullptr);
        EXPECT_EQ(frame().GetDocumentSlot(9), nullptr);
        EXPECT_FALSE(core().IsDbCreated());
        // Either way the user hears why no window opened: a cancel is named as such, not as a fault.
        ASSERT_EQ(ui.messages().size(), before + 1);
        EXPECT_EQ(ui.messages().back().text,
                  c.cancel ? "The measurement database was not created: reading it from the node was cancelled."
                           : "The node does not answer. The measurement database could not be created.");
    }
}

// Three measurements, one of which the node refuses: the other two show their values with the read
// time, the refused one shows "Not readable", and the user is told which one it is and the node's
// reason.
TEST_F(PmWindows, AMeasurementTheNodeRefusesIsNamedAndTheOthersAreShown) {
    CPMMeasurementView* m = nullptr;
    CPMMeasurementChildWnd* mFrame = nullptr;
    ASSERT_NO_FATAL_FAILURE(openThreeMeasurementsOfUnit1(m, mFrame));
    for (QLabel* l : mFrame->findChildren<QLabel*>())
        if (l->text() == mFrame->PaneText(1)) l->setText("Read  earlier");
    link.node().injectFault("k:15,1,", sim::Fault::RefuseFunctional, 1, 0, 1);
    const std::size_t before = ui.messages().size();
    ui.answerMessage(fw::IdOk);
    m->OnRefresh();
    ASSERT_EQ(ui.messages().size(), before + 1);
    const std::string said = ui.messages().back().text;
    EXPECT_EQ(said.rfind("The measurements were read in part.", 0), 0u) << said;
    int unread = 0;
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* row = m->List()->topLevelItem(i);
        const bool refused = row->text(2) == "Not readable";
        unread += refused;
        EXPECT_EQ(said.find(row->text(0).toStdString() + ": " + row->text(1).toStdString()) != std::string::npos, refused)
            << row->text(1).toStdString();
        if (refused) {
            EXPECT_NE(said.find(row->text(0).toStdString() + ": " + row->text(1).toStdString() +
                                " (the node answered: functional error)"),
                      std::string::npos)
                << said;
        }
    }
    EXPECT_EQ(unread, 1);
    EXPECT_NE(mFrame->PaneText(1), "Read  earlier");
}

// A Refresh of three measurements on a node that fell silent costs one wait for the link to give up,
// not one per measurement: once the node left a read unanswered it is asked nothing more, and the
// window keeps its values and read time and says the node does not answer.
TEST_F(PmWindows, ARefreshOnASilentNodeStopsAtTheFirstUnansweredRead) {
    CPMMeasurementView* m = nullptr;
    CPMMeasurementChildWnd* mFrame = nullptr;
    ASSERT_NO_FATAL_FAILURE(openThreeMeasurementsOfUnit1(m, mFrame));
    std::vector<std::string> values;
    for (int i = 0; i < 3; ++i) values.push_back(m->List()->topLevelItem(i)->text(2).toStdString());
    const QString readTime = mFrame->PaneText(1);
    link.node().injectFault("*", sim::Fault::Silence);
    link.node().clearReceived();
    const std::size_t before = ui.messages().size();
    ui.answerMessage(fw::IdOk);
    m->OnRefresh();
    const std::vector<std::string> asked = link.node().received();
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), 1u) << ::testing::PrintToString(asked);
    ASSERT_EQ(ui.messages().size(), before + 1);
    const std::string said = ui.messages().back().text;
    EXPECT_EQ(said.rfind("The node does not answer.", 0), 0u) << said;
    // The values kept stand under the line that says they are from the read before.
    ASSERT_EQ(m->List()->topLevelItemCount(), 4);
    EXPECT_TRUE(m->List()->topLevelItem(0)->text(0).startsWith("Not read: the last refresh failed"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m->List()->topLevelItem(i + 1)->text(2).toStdString(), values[i]);
    EXPECT_EQ(mFrame->PaneText(1), readTime);
    link.node().clearFaults();
}

// A running log whose file went away: said once with the file and the reason, the log closed, so no
// later line is taken for logged; the measurement window turns its logging off.
TEST_F(PmWindows, ARunningLogThatCannotBeWrittenIsSaidOnceAndGoesOff) {
    CPMMeasurementLog measurements;
    CFmtCurrentAlarmsLog alarms;
    struct Case {
        const char* name;
        CLogWriter& log;
        std::function<bool()> write;
    } cases[] = {
        {"Measurements", measurements, [&] { return measurements.Flush({"line"}, "now"); }},
        {"Alarms", alarms, [&] { return alarms.LogAlarms({}, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testing::TempDir() + "pm_running_" + c.name + std::to_string(::getpid()) + ".txt";
        ASSERT_EQ(c.log.CreateLogFile(path), 0);
        EXPECT_TRUE(c.write());
        std::remove(path.c_str());
        const std::size_t before = ui.messages().size();
        ui.answerMessage(fw::IdOk);
        EXPECT_FALSE(c.write());
        ASSERT_EQ(ui.messages().size(), before + 1);
        const std::string said = ui.messages().back().text;
        EXPECT_NE(said.find(path), std::string::npos) << said;
        EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
        EXPECT_NE(said.find("Logging is off"), std::string::npos) << said;
        std::string now;
        c.log.GetFilePath(now);
        EXPECT_TRUE(now.empty());
        c.write();
        EXPECT_EQ(ui.messages().size(), before + 1);
        EXPECT_FALSE(std::ifstream(path).good());
    }

    const std::string path = testing::TempDir() + "pm_running_window" + std::to_string(::getpid()) + ".txt";
    CPMMeasurementView* v = openLogging(path);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->IsLogging());
    std::remove(path.c_str());
    const std::size_t before = ui.messages().size();
    ui.answerMessage(fw::IdOk);
    v->RefreshList();
    EXPECT_EQ(ui.messages().size(), before + 1);
    EXPECT_FALSE(v->IsLogging());
    EXPECT_FALSE(app->GetRegistryInfo()->m_bMeasurementLogging);
    v->RefreshList();
    EXPECT_EQ(ui.messages().size(), before + 1);
}

// Near and far counters with the hop down, where the near node answers every read: the near counters
// show their counts with the read time, the far ones "Not readable", and the message names them.
TEST_F(PmWindows, WithTheHopDownTheNearCountersAreShownAndTheFarOnesNamed) {
    std::vector<CPMMeasurement> targets;
    core().GetCatalog(CPMCore::kCounters, targets);
    CPMErrorCounterView counters;
    std::size_t far = 0;
    for (CPMMeasurement& t : targets) {
        t.wantLatest = t.unit == 1 || t.unit >= 1000;
        if (t.wantLatest) counters.Slots().push_back(t);
        far += t.wantLatest && t.unit >= 1000;
    }
    core().SetCatalog(CPMCore::kCounters, targets);
    ASSERT_GT(far, 0u);
    ASSERT_GT(counters.Slots().size(), far);
    link.node().setValue("hop.1.down", "1");
    const std::size_t before = ui.messages().size();
    ui.answerMessage(fw::IdOk);
    ASSERT_EQ(counters.ReadAndFill(), 0);
    ASSERT_EQ(ui.messages().size(), before + 1);
    const std::string said = ui.messages().back().text;
    EXPECT_EQ(said.rfind("The counters were read in part. The node gave no value for:\n", 0), 0u) << said;
    std::size_t unread = 0;
    for (QTreeWidgetItem* row : all(counters.List())) {
        const bool farRow = row->text(0).contains("far-end");
        EXPECT_EQ(row->text(2) == "Not readable", farRow) << row->text(0).toStdString();
        if (!farRow) continue;
        // The first ones by name, the rest counted.
        if (++unread <= 12) {
            EXPECT_NE(said.find(row->text(0).toStdString() + ": " + row->text(1).toStdString()), std::string::npos);
        }
    }
    EXPECT_EQ(unread, far);
    if (far > 12) {
        EXPECT_NE(said.find("and " + std::to_string(far - 12) + " more"), std::string::npos) << said;
    }
}

// A monitoring pass that got nothing from a silent node leaves the list and its read time; the next
// pass the node answers stamps the time again.
TEST_F(PmWindows, AMonitoringPassThatGotNothingLeavesTheReadTime) {
    CPMMeasurementChildWnd* f = nullptr;
    CPMMeasurementView* v = openMonitoring(f);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(v->IsMonitoring());
    ASSERT_GT(v->List()->topLevelItemCount(), 0);
    const QString shown = v->List()->topLevelItem(0)->text(2);
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "answering");
        for (QLabel* l : f->findChildren<QLabel*>())
            if (l->text() == f->PaneText(1)) l->setText("Read  earlier");
        link.node().clearFaults();
        if (silent) link.node().injectFault("*", sim::Fault::Silence);
        const std::size_t before = ui.messages().size();
        for (int i = 0; i < 10; ++i) manual.tick();
        ASSERT_TRUE(core().HasNewMonitoringData());
        v->OnTimerTick();
        EXPECT_EQ(ui.messages().size(), before);
        EXPECT_EQ(f->PaneText(1) == "Read  earlier", silent);
        // A pass that got nothing puts its not-read line above the values it keeps.
        const QString first = v->List()->topLevelItem(0)->text(0);
        EXPECT_EQ(first.startsWith("Not read: the last refresh failed"), silent) << first.toStdString();
        ASSERT_GT(v->List()->topLevelItemCount(), silent ? 1 : 0);
        const QString value = v->List()->topLevelItem(silent ? 1 : 0)->text(2);
        if (silent) {
            EXPECT_EQ(value, shown);
        } else {
            EXPECT_NE(value, "Not readable");
        }
    }
    v->OnMonitor();
}

// A value of a short record read while the node refused its clock was shown with a time in 1970.
TEST_F(PmWindows, RefusedRefreshesKeepEachRowsValueAndTime) {
    RefusedRefreshesKeepEachRowsValueAndTime();
}

TEST_F(PmWindowsTresk, RefusedRefreshesKeepEachRowsValueAndTime) {
    RefusedRefreshesKeepEachRowsValueAndTime();
}

// A history the node never gave, its read refused while the current value was read, left its row
// with no value and no time, and nothing under it.
TEST_F(PmWindows, EachReadRoadLeavesNoBlankRow) {
    EachReadRoadLeavesNoBlankRow();
}

TEST_F(PmWindowsTresk, EachReadRoadLeavesNoBlankRow) {
    EachReadRoadLeavesNoBlankRow();
}

// Reselect adds a measurement and its read gets nothing (a silent node): the measurement read before
// keeps its value and time under the line that says they are the read before's, and the one just
// chosen shows "Not read" and is named so, in the list and the export; never "Not readable" for
// either, which would say the node could not give them. The next good read shows both.
TEST_F(PmWindows, AReselectWhoseReadGetsNothingKeepsTheValuesReadBefore) {
    choose(202, true);
    CPMMeasurementView* v = openMeasurements();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->List()->topLevelItemCount(), 1);
    const QTreeWidgetItem* before = v->List()->topLevelItem(0);
    const QString label = before->text(0), name = before->text(1), value = before->text(2), time = before->text(3);
    ASSERT_FALSE(time.isEmpty());
    choose(201, true);
    v->runSelection = [](CPMSelectMeasurementDlg& d) { return d.Init() ? int(fw::IdOk) : int(fw::IdCancel); };
    link.node().injectFault("*", sim::Fault::Silence);
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    v->OnReselect();
    link.node().clearFaults();
    bool kept = false;
    std::string chosen;
    for (QTreeWidgetItem* i : all(v->List())) {
        EXPECT_NE(i->text(2), "Not readable") << i->text(1).toStdString();
        if (i->text(1) == name) {
            kept = i->text(2) == value && i->text(3) == time;
        } else if (!i->text(1).isEmpty()) {
            chosen = i->text(1).toStdString();
            EXPECT_EQ(i->text(2), "Not read");
        }
    }
    EXPECT_TRUE(kept);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(v->List()->topLevelItem(0)->text(0).toStdString().rfind("Not read: the last refresh failed", 0), 0u);
    const std::string exported = v->ExportBytes("txt");
    EXPECT_NE(exported.find("Not read: " + label.toStdString() + ": " + chosen), std::string::npos) << exported;
    EXPECT_NE(exported.find(value.toStdString()), std::string::npos) << exported;
    v->OnRefresh();
    EXPECT_EQ(v->ExportBytes("txt").find("Not read"), std::string::npos) << v->ExportBytes("txt");
    for (QTreeWidgetItem* i : all(v->List()))
        EXPECT_TRUE(i->text(2) == "No results ready" || !i->text(3).isEmpty()) << i->text(1).toStdString();
}

// A unit replaced by another kind keeps its number, its sub-blocks and its measurement ids. Its
// measurement chosen again by Reselect, whose read then gets nothing, was never read from the new
// unit: it shows "Not read", never the value the unit replaced gave.
TEST_F(PmWindows, AReselectedMeasurementOfAReplacedUnitShowsNoValueOfTheOldUnit) {
    constexpr int kUnit = 4;  // the outdoor unit at position 17
    constexpr std::uint32_t kId = 202;
    std::vector<CPMMeasurement> list;
    core().GetCatalog(CPMCore::kMeasurements, list);
    for (CPMMeasurement& s : list)
        if (s.unit == kUnit && s.item.id == kId) s.wantLatest = 1;
    core().SetCatalog(CPMCore::kMeasurements, list);
    CPMMeasurementView* v = openMeasurements();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->List()->topLevelItemCount(), 1);
    const QString old = v->List()->topLevelItem(0)->text(2);
    ASSERT_FALSE(v->List()->topLevelItem(0)->text(3).isEmpty()) << old.toStdString();

    replaceLastOutdoorUnit();
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    bool chosen = false;
    v->runSelection = [&](CPMSelectMeasurementDlg& d) {
        if (!d.Init()) return int(fw::IdCancel);
        for (QTreeWidgetItem* i : all(d.Tree())) {
            const CPMSelectMeasurementDlg::CPMItemData& data = d.DataOf(i);
            const CPMMeasurement& s = d.GetSlots()[static_cast<std::size_t>(data.slot)];
            if (s.unit != kUnit || s.item.id != kId || data.kind != CPMSelectMeasurementDlg::kLatest) continue;
            // The new unit's entry starts unchosen.
            chosen = !checked(i);
            d.Tree()->UpdateItemAndAncestors(i, CPMCheckedTreeCtrl::kUnchecked);
        }
        if (!chosen || !d.OnOK()) return int(fw::IdCancel);
        link.node().injectFault("*", sim::Fault::Silence);
        return int(fw::IdOk);
    };
    v->OnReselect();
    link.node().clearFaults();
    ASSERT_TRUE(chosen);
    bool shown = false;
    for (QTreeWidgetItem* i : all(v->List()))
        if (i->text(1) == "Temperature") {
            shown = true;
            EXPECT_EQ(i->text(2).toStdString(), "Not read") << "the old unit's " << old.toStdString();
            EXPECT_TRUE(i->text(3).isEmpty()) << i->text(3).toStdString();
        }
    EXPECT_TRUE(shown);
}

// Another unit replaced, the database is brought up to date by a Refresh, whose read then gets
// nothing: the measurement read before keeps its value and time as the read before's; none is said
// "Not readable", which would say the node could not give it.
TEST_F(PmWindows, ARefreshAfterTheUnitsChangedKeepsTheValuesReadBeforeWhenItsReadGetsNothing) {
    choose(202, true);
    CPMMeasurementView* v = openMeasurements();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->List()->topLevelItemCount(), 1);
    const QTreeWidgetItem* before = v->List()->topLevelItem(0);
    const std::string value = before->text(2).toStdString(), time = before->text(3).toStdString();
    ASSERT_FALSE(time.empty()) << value;
    replaceLastOutdoorUnit();
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    // The database's reads are answered; the measurements' are refused.
    link.node().injectFault("k:15,1,", sim::Fault::RefuseFunctional);
    v->OnRefresh();
    link.node().clearFaults();
    bool kept = false;
    for (QTreeWidgetItem* i : all(v->List())) {
        EXPECT_NE(i->text(2).toStdString(), "Not readable") << i->text(1).toStdString();
        if (i->text(1) == "Temperature") kept = i->text(2).toStdString() == value && i->text(3).toStdString() == time;
    }
    EXPECT_TRUE(kept) << v->ExportBytes("txt");
    EXPECT_EQ(v->List()->topLevelItem(0)->text(0).toStdString().rfind("Not read: the last refresh failed", 0), 0u);
}
