// The statistics window against the simulated node: opened by the main frame's command after the
// target selection, reselection, refresh after a counter reset, export and printing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "NodeModel/QelNe.h"
#include "alarms-performance/PmCheckedTree.h"
#include "alarms-performance/PmShellCore.h"
#include "alarms-performance/PmStatSelectDlg.h"
#include "alarms-performance/PmStatWindow.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/pm_store.h"
#include "shell/app/RegistryInfo.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/PrgsDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/HelpAsked.h"
#include "tesk/ModalWatch.h"
#include "tesk/Shots.h"

namespace {

using Watch = tesktest::ModalWatch<CPMSelectStatisticsDlg>;

class PmStatWindow : public tesktest::ConnectFlow {
protected:
    PmStatWindow() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installFrameTools();
        tesk::installStatisticsWindow();
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
        ASSERT_NE(core(), nullptr);
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    CPMCore* core() { return tesk::PmCoreOf(app->GetPMCore()); }
    CPMStatisticsView* view() { return dynamic_cast<CPMStatisticsView*>(frame().GetViewSlot(10)); }
    CPMStatisticsChildWnd* statFrame() {
        return view() ? dynamic_cast<CPMStatisticsChildWnd*>(view()->GetParentFrame()) : nullptr;
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // The SB items of the tree, root by root.
    static std::vector<QTreeWidgetItem*> leaves(CPMSelectStatisticsDlg& dlg) {
        std::vector<QTreeWidgetItem*> out;
        CPMCheckedTreeCtrl* tree = dlg.Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
                out.push_back(tree->topLevelItem(i)->child(c));
        return out;
    }
    static void check(CPMSelectStatisticsDlg& dlg, std::size_t leaf) {
        QTreeWidgetItem* item = leaves(dlg).at(leaf);
        dlg.Tree()->CheckDescendants(item, CPMCheckedTreeCtrl::GetState(item));
        dlg.Tree()->UpdateItemAndAncestors(item, CPMCheckedTreeCtrl::GetState(item));
    }
    static std::vector<int> checkedLeaves(CPMSelectStatisticsDlg& dlg) {
        std::vector<int> out;
        const auto all = leaves(dlg);
        for (std::size_t i = 0; i < all.size(); ++i)
            if (CPMCheckedTreeCtrl::GetState(all[i]) == CPMCheckedTreeCtrl::kChecked)
                out.push_back(static_cast<int>(i));
        return out;
    }
    // The statistics command, with the given leaves checked in the selection dialog.
    void openWith(std::vector<std::size_t> chosen) {
        Watch watch([&](CPMSelectStatisticsDlg& dlg) {
            for (std::size_t leaf : chosen) check(dlg, leaf);
            dlg.accept();
        });
        frame().Execute(32128);
        settle();
    }
    std::size_t reads() {
        std::size_t n = 0;
        for (const auto& t : link.node().received()) n += t.find("k:15,1,") != std::string::npos;
        return n;
    }
    // The cells of a tab of the window's grid: its rows' names and texts.
    using Cells = std::vector<std::pair<std::string, std::vector<std::string>>>;
    Cells cells(int tab) {
        view()->TabCtrl()->Tabs()->setCurrentIndex(tab);
        CFrmGrid* grid = view()->TabCtrl()->Grid();
        Cells out;
        for (int r = 0; r < grid->rowCount(); ++r) {
            out.push_back({grid->SideHeading(r).toStdString(), {}});
            for (int c = 0; c < grid->columnCount(); ++c)
                out.back().second.push_back(grid->CellText(r, c).toStdString());
        }
        return out;
    }
    // The model built again for the node's units, as Connection > Refresh does when they changed.
    QStringList targets() {
        QStringList out;
        QListWidget* list = statFrame()->TargetList();
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
};

}  // namespace

TEST_F(PmStatWindow, CancelOpensNothingAndOkShowsTheChosenTargets) {
    {
        Watch cancel([](CPMSelectStatisticsDlg& dlg) {
            EXPECT_GT(dlg.Tree()->topLevelItemCount(), 0);
            EXPECT_TRUE(checkedLeaves(dlg).empty());
            dlg.reject();
        });
        frame().Execute(32128);
        settle();
        EXPECT_EQ(cancel.count(), 1);
        EXPECT_EQ(view(), nullptr);
    }

    openWith({0, 3});
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(targets().size(), 2);
    EXPECT_EQ(statFrame()->TargetCombo()->count(), 2);
    EXPECT_TRUE(statFrame()->PaneText().startsWith("Read "));
    CFrmGrid* grid = view()->TabCtrl()->Grid();
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->SideHeading(0), "ES");
    EXPECT_EQ(grid->TopHeading(0), "Value");
    view()->TabCtrl()->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(grid->SideHeading(0), "End Date");
    EXPECT_EQ(grid->SideHeading(grid->rowCount() - 1), "Status");

    // The second target, picked in the side bar, fills the grid with its own rows.
    statFrame()->TargetList()->setCurrentRow(1);
    EXPECT_EQ(statFrame()->TargetCombo()->currentIndex(), 1);
    EXPECT_EQ(grid->SideHeading(0), "End Date");
}

// The help page speaks of the window's own controls, tabs and rows as the window shows them.
TEST_F(PmStatWindow, TheHelpPageNamesTheWindowsControls) {
    openWith({0});
    ASSERT_NE(statFrame(), nullptr);
    EXPECT_EQ(tesktest::controlsTheHelpLeavesOut(*statFrame(), "statistics.html"), std::vector<std::string>{});
    QFile file(QStringLiteral(VM_HELP_DIR "/statistics.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(file.readAll());
    // One target at a time; the records are columns, the counters rows.
    EXPECT_FALSE(help.contains(QStringLiteral("one row per record period")));
    for (const char* said : {"Status", "No results ready", "Not readable"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(said))) << said;
}

TEST_F(PmStatWindow, ReselectShowsTheChoiceAndAnEmptyOkIsRefused) {
    openWith({1});
    ASSERT_NE(view(), nullptr);
    int shown = 0;
    {
        Watch watch([&](CPMSelectStatisticsDlg& dlg) {
            ++shown;
            EXPECT_EQ(checkedLeaves(dlg), std::vector<int>{1});
            // Unchecked everything: refused, the dialog stays and the core keeps the choice.
            check(dlg, 1);
            ui.clear();
            ui.answerMessage(fw::IdOk);
            EXPECT_FALSE(dlg.OnOK());
            ASSERT_FALSE(ui.messages().empty());
            EXPECT_EQ(ui.messages().back().text, "You must select at least one target");
            std::vector<CPMMeasurement> catalogue;
            core()->GetCatalog(CPMCore::kStatistics, catalogue);
            EXPECT_EQ(PmStatSelectedPairs(catalogue).size(), 1u);
            check(dlg, 2);
            check(dlg, 4);
            dlg.accept();
        });
        EXPECT_EQ(view()->TabCtrl()->Reselect(), 1);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(targets().size(), 2);
}

TEST_F(PmStatWindow, ClosingClearsTheChoiceAndTheCommandActivatesAnOpenWindow) {
    openWith({0});
    ASSERT_NE(view(), nullptr);
    {
        // Open already: activated, no dialog.
        Watch none([](CPMSelectStatisticsDlg& dlg) { dlg.reject(); });
        frame().Execute(32128);
        settle();
        EXPECT_EQ(none.count(), 0);
    }
    statFrame()->close();
    settle();
    EXPECT_EQ(view(), nullptr);
    std::vector<CPMMeasurement> catalogue;
    core()->GetCatalog(CPMCore::kStatistics, catalogue);
    EXPECT_TRUE(PmStatSelectedPairs(catalogue).empty());
}

TEST_F(PmStatWindow, ACounterResetRereadsTheOpenWindow) {
    auto node = link.node().alarmStore();
    link.node().pmStore();  // the node's counters start now
    node->setNodeTime(node->nodeTime() + 3600 * 1000ull);
    openWith({0});
    ASSERT_NE(view(), nullptr);
    CFrmGrid* grid = view()->TabCtrl()->Grid();
    ASSERT_EQ(grid->SideHeading(2), "BBE");
    EXPECT_EQ(grid->CellText(2, 0), "514");  // one every 7 seconds for an hour
    const std::size_t before = reads();
    ASSERT_EQ(core()->ResetAllCounters(), 0);
    ASSERT_TRUE(tesk::toolSeams().refreshCounterWindows);
    tesk::toolSeams().refreshCounterWindows(frame());
    EXPECT_GT(reads(), before);
    EXPECT_EQ(grid->CellText(2, 0), "0");
    // The node keeps counting from its reset.
    node->setNodeTime(node->nodeTime() + 70 * 1000ull);
    view()->OnRefresh();
    EXPECT_EQ(grid->CellText(2, 0), "10");
}

TEST_F(PmStatWindow, RefreshAsksFirstWhenReadsAreVerified) {
    openWith({0});
    ASSERT_NE(view(), nullptr);
    app->GetRegistryInfo()->m_bVerifyOnRead = true;
    const std::size_t before = reads();
    ui.answerMessage(fw::IdNo);
    view()->OnRefresh();
    EXPECT_EQ(reads(), before);
    ui.answerMessage(fw::IdYes);
    view()->OnRefresh();
    EXPECT_GT(reads(), before);
}

TEST_F(PmStatWindow, ExportAndPrintUseThePrintForm) {
    openWith({0, 3});
    ASSERT_NE(view(), nullptr);
    const std::string tabbed = view()->ExportBytes("txt");
    EXPECT_NE(tabbed.find("Statistics source :"), std::string::npos);
    EXPECT_NE(tabbed.find("Counter Name \tCounter Value\t\t\r\n"), std::string::npos);
    const std::string comma = view()->ExportBytes("csv");
    EXPECT_NE(comma.find("\"Counter Name \",\"Counter Value\",\"\",\r\n"), std::string::npos);

    fw::PrintInfo info;
    ASSERT_TRUE(view()->onPreparePrinting(info));
    int lines = 0;
    view()->PrintForm().GetLineCount(lines);
    EXPECT_GT(lines, 60);
    EXPECT_EQ(info.maxPage, PmStatPageCount(static_cast<std::size_t>(lines)));
}

TEST_F(PmStatWindow, NoStatisticsReadRunsOnTheWindowThread) {
    openWith({0, 3});
    ASSERT_NE(view(), nullptr);
    view()->OnRefresh();
    // The link logs every command on the thread that sends it: database, selection and reads.
    EXPECT_NE(log.all().find("k:15,1,"), std::string::npos);
    for (const char* command : {"k:15,1,", "k:15,2", "k:15,3"})
        EXPECT_EQ(log.onThreadContaining(std::this_thread::get_id(), command), 0u) << command;
}

TEST_F(PmStatWindow, TheExportCommandWritesTabsForATxtFile) {
    openWith({0});
    ASSERT_NE(view(), nullptr);
    const std::string path = testing::TempDir() + "stats" + std::to_string(::getpid()) + ".TXT";
    std::remove(path.c_str());
    ui.answerFile(path);
    ASSERT_TRUE(view()->runCommand(32095));
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Counter Name \tCounter Value\t\t\r\n"), std::string::npos);
    EXPECT_EQ(text.find('"'), std::string::npos);
    std::remove(path.c_str());
}

// A build the node refused for every unit is reported; with nothing to choose from, no selection is
// offered. One refused unit leaves the others to choose from, and is named.
TEST_F(PmStatWindow, AFailedDatabaseBuildIsReportedAndOffersNoEmptySelection) {
    for (const int refused : {-1, 1}) {
        SCOPED_TRACE(refused < 0 ? "every unit" : "one unit");
        core()->InvalidateDb();
        link.node().clearFaults();
        if (refused < 0) {
            link.node().injectFault("k:15,2", sim::Fault::RefuseFunctional);
            link.node().injectFault("k:20,1,", sim::Fault::RefuseFunctional);  // the far units' lists
        } else {
            link.node().injectFault("k:15,2", sim::Fault::RefuseFunctional, 1);
        }
        const std::size_t before = ui.messages().size();
        ui.answerMessage(fw::IdOk);
        Watch watch([](CPMSelectStatisticsDlg& dlg) { dlg.reject(); });
        frame().Execute(32128);
        settle();
        EXPECT_EQ(watch.count(), refused < 0 ? 0 : 1);
        ASSERT_EQ(ui.messages().size(), before + 1);
        // Each unit left out is named with the node's reason.
        const std::string said = ui.messages().back().text;
        EXPECT_EQ(said.rfind(refused < 0
                                 ? "The measurement database could not be created. The node did not give the "
                                   "measurements of:\n"
                                 : "The measurement database was created in part. The node did not give the "
                                   "measurements of:\n",
                             0),
                  0u)
            << said;
        EXPECT_NE(said.find(" (the node answered: functional error)"), std::string::npos) << said;
        EXPECT_EQ(view(), nullptr);
    }
}

// A node that stops answering: the read says so and got nothing, so the window keeps its last values
// with their read time, and the export shows what the window shows.
TEST_F(PmStatWindow, ASilentNodeIsReportedAndTheLastValuesStayWithTheirReadTime) {
    auto node = link.node().alarmStore();
    link.node().pmStore();
    node->setNodeTime(node->nodeTime() + 3600 * 1000ull);
    openWith({0});
    ASSERT_NE(view(), nullptr);
    EXPECT_NE(view()->ExportBytes("txt").find("BBE\t514\t"), std::string::npos);
    const QString readBefore = statFrame()->PaneText();
    link.node().injectFault("*", sim::Fault::Silence);
    ui.answerMessage(fw::IdOk);
    view()->OnRefresh();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.rfind("The node does not answer.", 0), 0u) << ui.messages()[0].text;
    EXPECT_EQ(statFrame()->PaneText(), readBefore + "; the last read got nothing");
    link.node().clearFaults();
    const std::string exported = view()->ExportBytes("txt");
    EXPECT_NE(exported.find("BBE\t514\t"), std::string::npos);
    EXPECT_EQ(exported.find("Not readable"), std::string::npos);
    // They are the earlier read's, named with its time, not current.
    const std::string when = readBefore.toStdString().substr(std::string("Read ").size());
    EXPECT_NE(exported.find("Read " + when + "; the last read got nothing"), std::string::npos) << exported;
}

// A Refresh cancelled while the node holds back its answer to the second read: what was read before
// the Cancel shows, each value never read shows "Not read" (never "Not readable", which says the node
// refused it or did not answer), in the window and the export, and the message names them as not read.
TEST_F(PmStatWindow, ARefreshCancelledPartWayShowsWhatItNeverReadAsNotRead) {
    openWith({0, 3});
    ASSERT_NE(view(), nullptr);
    ASSERT_EQ(targets().size(), 2);
    const Cells fifteenBefore = cells(1);
    link.node().clearReceived();
    // The second read goes unanswered; time stands still, so only the Cancel ends its wait.
    link.node().injectFault("k:15,1,", sim::Fault::Silence, -1, 0, 1);
    clock->clock().setAutoAdvance(false);
    tesktest::ShowCounter<CPrgsDlg> progress([this](CPrgsDlg& d) {
        auto* poll = new QTimer(&d);
        QObject::connect(poll, &QTimer::timeout, &d, [this, &d, poll] {
            if (reads() < 2) return;
            for (QPushButton* b : d.findChildren<QPushButton*>())
                if (b->text().contains("Cancel") && b->isEnabled()) {
                    poll->stop();
                    b->click();
                }
        });
        poll->start(5);
        return true;
    });
    ui.answerMessage(fw::IdOk);
    view()->OnRefresh();
    clock->clock().setAutoAdvance(true);
    link.node().clearFaults();
    ASSERT_EQ(progress.count(), 1);
    ASSERT_EQ(ui.messages().size(), 1u);
    const std::string said = ui.messages()[0].text;
    EXPECT_EQ(said.rfind("The statistics were read in part. The read was cancelled before these were read:\n", 0), 0u)
        << said;
    EXPECT_EQ(said.find("The node gave no value"), std::string::npos) << said;
    for (const QString& t : targets()) EXPECT_NE(said.find(t.toStdString()), std::string::npos) << said;
    QListWidget* list = statFrame()->TargetList();
    std::size_t notRead = 0;
    for (int target = 0; target < 2; ++target) {
        list->setCurrentRow(target);
        for (int tab = 0; tab < 3; ++tab) {
            SCOPED_TRACE("target " + std::to_string(target) + ", tab " + std::to_string(tab));
            const Cells shown = cells(tab);
            // The first counter's 15-minute history was read before the Cancel, with the record times.
            if (target == 0 && tab == 1) {
                ASSERT_GE(shown.size(), 3u);
                ASSERT_EQ(fifteenBefore.size(), shown.size());
                for (std::size_t row = 0; row < 3; ++row) EXPECT_EQ(shown[row], fifteenBefore[row]);
                EXPECT_EQ(shown[2].first, "ES");
            }
            for (const auto& [name, texts] : shown)
                for (const std::string& text : texts) {
                    EXPECT_NE(text, "Not readable") << name;
                    notRead += text == "Not read";
                }
        }
    }
    EXPECT_GT(notRead, 0u);
    const std::string exported = view()->ExportBytes("txt");
    EXPECT_EQ(exported.find("Not readable"), std::string::npos) << exported;
    EXPECT_NE(exported.find("Not read"), std::string::npos) << exported;
    tesktest::shoot(*statFrame(), "statistics-cancelled-part-way.png");
}

// A target chosen by Reselect whose read gets nothing (a silent node) was never asked: the window and
// the export say "Not read" for its counters, never the node's "Not readable" nor values the store
// holds from before; the target read before keeps its values with that read's time. The next good
// read gives both.
TEST_F(PmStatWindow, AReselectWhoseReadGetsNothingSaysTheNewTargetWasNotRead) {
    openWith({0});
    ASSERT_NE(view(), nullptr);
    const std::string before = view()->ExportBytes("txt");
    ASSERT_EQ(before.find("Not read"), std::string::npos);
    const std::vector<Cells> kept = {cells(0), cells(1), cells(2)};
    ASSERT_FALSE(kept[0].empty());
    const QString readBefore = statFrame()->PaneText();
    link.node().injectFault("*", sim::Fault::Silence);
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    {
        Watch watch([&](CPMSelectStatisticsDlg& dlg) {
            check(dlg, 3);
            dlg.accept();
        });
        EXPECT_EQ(view()->TabCtrl()->Reselect(), 1);
    }
    link.node().clearFaults();
    ASSERT_EQ(targets().size(), 2);
    const std::string after = view()->ExportBytes("txt");
    EXPECT_EQ(after.find("Not readable"), std::string::npos) << after;
    EXPECT_NE(after.find("ES\tNot read\t"), std::string::npos) << after;
    EXPECT_NE(after.find("; the last read got nothing"), std::string::npos) << after;
    EXPECT_EQ(statFrame()->PaneText(), readBefore + "; the last read got nothing");
    QListWidget* list = statFrame()->TargetList();
    ASSERT_EQ(list->currentRow(), 0);
    for (int tab = 0; tab < 3; ++tab) EXPECT_EQ(cells(tab), kept[static_cast<std::size_t>(tab)]) << tab;
    list->setCurrentRow(1);
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        const Cells shown = cells(tab);
        std::size_t counters = 0;
        for (const auto& [name, texts] : shown) {
            if (name == "Status") continue;
            ASSERT_FALSE(texts.empty()) << name;
            EXPECT_EQ(texts[0], "Not read") << name;
            for (std::size_t c = 1; c < texts.size(); ++c) EXPECT_EQ(texts[c], "") << name;
            ++counters;
        }
        EXPECT_GT(counters, 0u);
        if (tab == 0) EXPECT_EQ(shown.front().first, "ES");
    }
    view()->OnRefresh();
    const std::string read = view()->ExportBytes("txt");
    EXPECT_EQ(read.find("Not read"), std::string::npos) << read;
    for (int tab = 0; tab < 3; ++tab)
        for (const auto& [name, texts] : cells(tab))
            for (const std::string& text : texts) EXPECT_EQ(text.find("Not read"), std::string::npos) << name;
}

// A history record of a unit whose records carry only the low part of the node's clock is timed by
// the clock read of the same pass. With that read refused, cut short or unanswered, the pass shows
// no such record as timed now: the window, the export and the printout mark those histories not
// readable and say why, or keep the last values as the last read's; records with their own time
// and the current values, which carry none, are read as ever.
TEST_F(PmStatWindow, APassWithoutTheNodeClockShowsNoShortRecordAsTimedNow) {
    ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
    auto node = link.node().alarmStore();
    link.node().pmStore();
    node->setNodeTime(node->nodeTime() + 3600 * 1000ull);
    openWith({0});
    ASSERT_NE(view(), nullptr);
    std::vector<int> units;
    core()->GetUnits(units);
    statFrame()->close();
    settle();
    for (const int format : {1001, 1002}) {
        const bool shortRecords = format == 1001;
        for (int unit : units) link.node().pmStore()->setRecordFormat(unit, format);
        core()->InvalidateDb();
        openWith({0});
        ASSERT_NE(view(), nullptr);
        for (const auto& [fault, faultName] :
             {std::pair{sim::Fault::RefuseIllegal, "'?'"}, std::pair{sim::Fault::RefuseFunctional, "'#'"},
              std::pair{sim::Fault::Short, "cut short"}, std::pair{sim::Fault::Silence, "silent"}}) {
            SCOPED_TRACE(std::string(shortRecords ? "short" : "long") + " records, the clock read " +
                         faultName);
            link.node().clearFaults();
            view()->OnRefresh();
            const auto before = std::vector{cells(0), cells(1), cells(2)};
            link.node().injectFault("k:11,50,30,0", fault);
            ui.clear();
            view()->OnRefresh();
            link.node().clearFaults();
            std::string said;
            for (const auto& m : ui.messages()) said += m.text + "\n";
            const std::string exported = view()->ExportBytes("txt");
            if (statFrame()->PaneText().endsWith("; the last read got nothing")) {
                // Nothing taken: the window keeps the last read's values, and says so.
                EXPECT_EQ(fault, sim::Fault::Silence);
                for (int tab = 0; tab < 3; ++tab)
                    EXPECT_EQ(cells(tab), before[static_cast<std::size_t>(tab)]) << tab;
                EXPECT_NE(exported.find("; the last read got nothing"), std::string::npos);
                continue;
            }
            for (const auto& [name, texts] : cells(0))
                for (const std::string& t : texts) EXPECT_NE(t, "Not readable") << name;
            for (int tab : {1, 2}) {
                const auto now = cells(tab);
                ASSERT_GT(now.size(), 3u) << tab;
                for (std::size_t r = 0; r < now.size(); ++r)
                    for (const std::string& t : now[r].second) {
                        const bool timeRow = r < 2 || now[r].first == "Status";
                        if (!shortRecords)
                            EXPECT_FALSE(t.empty() || t == "Not readable") << tab << " " << now[r].first;
                        else if (timeRow)
                            EXPECT_TRUE(t.empty()) << tab << " " << now[r].first << ": " << t;
                        else
                            EXPECT_EQ(t, "Not readable") << tab << " " << now[r].first;
                    }
            }
            if (shortRecords) {
                // Said with the part not read, and the node's reason when it gave one.
                EXPECT_NE(said.find("(15min History)"), std::string::npos) << said;
                EXPECT_NE(said.find("(24h History)"), std::string::npos) << said;
                if (fault == sim::Fault::RefuseFunctional)
                    EXPECT_NE(said.find("(the node answered: functional error)"), std::string::npos) << said;
                // The export and the printout hold no record of those histories, only the mark.
                EXPECT_EQ(exported.find("Start date"), std::string::npos) << exported;
                EXPECT_NE(exported.find("Not readable"), std::string::npos) << exported;
                if (fault == sim::Fault::RefuseFunctional) {
                    view()->TabCtrl()->Tabs()->setCurrentIndex(1);
                    tesktest::shoot(*statFrame(), "statistics-history-not-readable.png");
                }
            } else {
                EXPECT_NE(exported.find("End date"), std::string::npos) << exported;
            }
        }
        statFrame()->close();
        settle();
    }
}

// A unit taken out of the node, or replaced by another kind, moves the database's later entries up.
// Reselect then keeps the values of a target chosen before, and shows one chosen again, or the new
// unit's, as not read, whatever the place of each held before: a read that gets nothing shows no
// value of another read, or of the unit replaced, as this one's.
TEST_F(PmStatWindow, AReselectAfterTheNodesUnitsChangedMatchesTheTargetsByWhatTheyAre) {
    struct Case {
        const char* name;
        bool replaced;
    };
    const std::vector<sim::Unit> original = link.node().units();
    for (const Case& c : {Case{"unit gone", false}, Case{"unit replaced", true}}) {
        SCOPED_TRACE(c.name);
        link.node().setUnits(original);
        rebuildModel();
        core()->InvalidateDb();
        // Leaves: units 0 to 4, then the far units 1000, 1001 and 1003.
        openWith({4, 5, 6});
        ASSERT_NE(view(), nullptr);
        ASSERT_EQ(targets().size(), 3);
        const QString farOne = targets()[1], farTwo = targets()[2];
        ui.onMessage([](const fw::MessageRequest&) { return int(fw::IdOk); });
        // The first far unit left out; the read after it still gets the other two.
        {
            Watch watch([&](CPMSelectStatisticsDlg& dlg) {
                check(dlg, 5);
                dlg.accept();
            });
            ASSERT_EQ(view()->TabCtrl()->Reselect(), 1);
        }
        ASSERT_EQ(targets().size(), 2);
        ASSERT_EQ(targets()[1], farTwo);
        statFrame()->TargetList()->setCurrentRow(1);
        const std::vector<Cells> kept = {cells(0), cells(1), cells(2)};
        ASSERT_NE(kept[0].size(), 0u);
        // The node's last near unit goes or becomes another kind, and the model is built again.
        auto units = link.node().units();
        if (c.replaced) {
            for (sim::Unit& u : units)
                if (u.position == "17") u.typeName = "ZentriVantor";
        } else {
            units.erase(std::remove_if(units.begin(), units.end(), [](const sim::Unit& u) { return u.position == "17"; }),
                        units.end());
        }
        link.node().setUnits(units);
        rebuildModel();
        core()->OnEquipmentChanged();
        // The first far unit chosen again (and the new unit), and the node falls silent before the read.
        {
            Watch watch([&](CPMSelectStatisticsDlg& dlg) {
                ASSERT_EQ(checkedLeaves(dlg), std::vector<int>{5});
                ASSERT_EQ(leaves(dlg).size(), c.replaced ? 8u : 7u);
                check(dlg, 4);
                if (c.replaced) check(dlg, 7);
                link.node().injectFault("*", sim::Fault::Silence);
                dlg.accept();
            });
            ASSERT_EQ(view()->TabCtrl()->Reselect(), 1);
            EXPECT_EQ(watch.count(), 1);
        }
        link.node().clearFaults();
        ASSERT_EQ(targets().size(), c.replaced ? 3 : 2);
        EXPECT_EQ(targets()[0], farOne);
        EXPECT_EQ(targets()[1], farTwo);
        QListWidget* list = statFrame()->TargetList();
        list->setCurrentRow(1);
        for (int tab = 0; tab < 3; ++tab) EXPECT_EQ(cells(tab), kept[static_cast<std::size_t>(tab)]) << tab;
        for (int row : c.replaced ? std::vector<int>{0, 2} : std::vector<int>{0}) {
            list->setCurrentRow(row);
            for (int tab = 0; tab < 3; ++tab) {
                SCOPED_TRACE("target " + std::to_string(row) + ", tab " + std::to_string(tab));
                const Cells shown = cells(tab);
                ASSERT_FALSE(shown.empty());
                for (const auto& [name, texts] : shown)
                    if (name != "Status") EXPECT_EQ(texts.at(0), "Not read") << name;
            }
        }
        statFrame()->close();
        settle();
        ASSERT_EQ(view(), nullptr);
    }
}
