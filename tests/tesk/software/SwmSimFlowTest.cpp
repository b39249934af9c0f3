// The software window with the real software core against the simulated demo node.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <condition_variable>
#include <atomic>
#include <future>
#include <thread>
#include <mutex>
#include <random>
#include <sstream>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "ui/Print.h"
#include "ui/Text.h"
#include "SoftwareImageFormat.h"
#include "SwmTransOps.h"
#include "farend/QelFem.h"
#include "nodesim/src/Server.h"
#include "nodesim/src/handlers/sw_banks.h"
#include "alarms-performance/FmtAlarmWindows.h"
#include "shell/app/SplashWnd.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/equipment/StatusPoller.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsResultDlg.h"
#include "software/SwmWindow.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/Shots.h"
#include "tftp/Channel.h"
#include "tftp/TftpApi.h"
#include "tftp/Server.h"
#include "tesk/software/SwmNotReadRows.h"

namespace fs = std::filesystem;

// Qt's own entry to the shortcut map, as its test library uses it for a key press.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace {

class SwmSimFlow : public tesktest::ConnectFlow {
public:
    explicit SwmSimFlow(bool fakeClock = true, const char* profile = "demo") : ConnectFlow(profile, fakeClock) {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::resetOpsSeams();
        tesk::installNodeOperations();
        tesk::installEquipmentWindow();
        tesk::installSoftwareWindow();
        tesk::installFrameTools();
        timing = tftp::timing();
        dir = fs::temp_directory_path() / ("swm-flow-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        // A test that stopped early must not leave a transfer held.
        sim::swStore(link.node())->releaseHold();
        ConnectFlow::TearDown();
        tesk::resetOpsSeams();
        tftp::setTiming(timing);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    // A transfer the node holds must not time out however slow the build runs (on), while the
    // transfers after it keep the usual timing (off): a datagram lost on a busy machine must cost a
    // retry, not the whole wait of a held one.
    void holdTiming(bool on) { tftp::setTiming(on ? tftp::Timing{60000, timing.retries} : timing); }
    // Runs the event loop until the node got a command that starts with prefix.
    bool waitForSent(const std::string& prefix) {
        return waitFor([&] {
            for (const std::string& r : link.node().received())
                if (r.rfind(prefix, 0) == 0) return true;
            return false;
        });
    }
    // Runs the event loop until done() holds; the limit only guards against a hang.
    bool waitFor(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 60000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    CSwmWindow* Open() {
        if (!frame().Execute(32137)) return nullptr;
        auto* w = dynamic_cast<CSwmWindow*>(frame().GetViewSlot(11));
        if (w && !waitFor([w] { return w->Logic().State().loaded && w->Logic().State().word == 0; })) return nullptr;
        return w;
    }
    // A software image of size bytes (header at 44) with the given program id and version; headerKind
    // 'c' asks the unit to be ready for it.
    std::string writeImage(const std::string& name, const std::string& programId, const std::string& version,
                           std::size_t size, char headerKind = 0) {
        std::vector<std::uint8_t> b(size, 0);
        b[28] = static_cast<std::uint8_t>(headerKind);
        auto word = [&b](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        };
        word(32, 12);
        std::memcpy(b.data() + 44 + 24, programId.data(), std::min<std::size_t>(programId.size(), 15));
        std::memcpy(b.data() + 44 + 56, version.data(), std::min<std::size_t>(version.size(), 15));
        for (std::size_t i = 244; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
        word(4, ComputeCrc32(b.size() - 8, b.data() + 8));
        const std::string path = (dir / name).string();
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return path;
    }
    // The row of unit's bank in the window's list; -1 when absent.
    int row(CSwmWindow& w, int unit, const std::string& bank) {
        const auto& rows = w.Logic().Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].unit && rows[i].unit->GetFE() == unit && rows[i].unit->GetStringSoftwareUnitID() == bank)
                return static_cast<int>(i);
        return -1;
    }
    // The column texts of unit's bank; all empty when the list has no such row.
    auto rowTexts(CSwmWindow& w, int unit, const std::string& bank) {
        const int r = row(w, unit, bank);
        EXPECT_GE(r, 0) << unit << "/" << bank;
        return r < 0 ? decltype(w.Logic().Rows()[0].texts){} : w.Logic().Rows()[static_cast<std::size_t>(r)].texts;
    }
    // Selects the rows as the user does; the first is the current one.
    void pick(CSwmWindow& w, std::vector<int> rows) {
        QTreeWidget* list = w.BanksList();
        list->setFocus();
        w.SetTasksActive(false);
        list->clearSelection();
        for (int r : rows) list->topLevelItem(r)->setSelected(true);
        list->setCurrentItem(list->topLevelItem(rows.front()), 0, QItemSelectionModel::NoUpdate);
        w.UpdateCommandStates();
    }
    // Selects the first row of the tasks list as the user does (the side bar then serves that list).
    void pickFirstTask(CSwmWindow& w) {
        w.TasksList()->setFocus();
        w.SetTasksActive(true);
        w.TasksList()->clearSelection();
        w.TasksList()->topLevelItem(0)->setSelected(true);
        w.UpdateCommandStates();
    }
    // The far indoor unit of hop 1 runs the near one's release.
    void sameIndoorRelease() {
        const auto nearUnits = link.node().units();
        auto farUnits = link.farNode(1).units();
        for (auto& f : farUnits)
            for (const auto& n : nearUnits)
                if (f.position == "1" && n.position == "1") f.version = n.version;
        link.farNode(1).setUnits(farUnits);
    }
    // Whenever the copy dialog opens: the entry named is ticked, then OK.
    static std::unique_ptr<tesktest::ModalWatch<CSwmCopyToTargetSelectionDlg>> tickCopyTarget(const std::string& entry) {
        return std::make_unique<tesktest::ModalWatch<CSwmCopyToTargetSelectionDlg>>(
            [entry](CSwmCopyToTargetSelectionDlg& dlg) {
                for (int i = 0; i < dlg.List()->count(); ++i)
                    if (dlg.List()->item(i)->text().toStdString() == entry)
                        dlg.List()->item(i)->setCheckState(Qt::Checked);
                dlg.accept();
            });
    }
    // Downloads an image of version into bank 1 of unit 1 and returns once the node holds the transfer
    // part-way (the store's releaseHold lets it go on).
    bool startHeldDownload(CSwmWindow& w, const std::string& name, const std::string& version) {
        std::string code;
        if (w.Logic().Doc().ReadProductCode(1, code) != 1) return false;
        const std::string image = writeImage(name, code, version, 128 * 1024);
        auto store = sim::swStore(link.node());
        {
            std::lock_guard<std::mutex> g(store->mutex);
            store->holdAt = 32 * 1024;
        }
        holdTiming(true);
        pick(w, {row(w, 1, "1")});
        ui.answerFile(image);
        ui.answerMessage(fw::IdYes);
        w.Button(swmcmd::kDownload)->click();
        const bool held = w.Logic().Tasks().size() == 1u && waitFor([&] {
            std::lock_guard<std::mutex> g(store->mutex);
            return store->holding;
        });
        holdTiming(false);
        return held;
    }
    // A fresh read of a bank's record from the node, over a link of the test's own (far ends through
    // the far-end relay of their hop).
    struct BankState {
        int status = -1, activity = -1;
        std::string program, version;
    };
    BankState nodeBank(sim::SimNode& node, int unit, std::uint32_t id) {
        // The node lists a unit's banks in id order.
        const std::string read = "k:11,1,1,2," + std::to_string(id);
        int hop = 0;
        for (int h = 1; h <= 4 && !hop; ++h) hop = &node == link.node().farNode(h) ? h : 0;
        const std::string answer =
            hop ? link.send("k:20,1," + std::to_string(hop) + "," + std::to_string(unit) + "," + read, nullptr, 126)
                : link.send(read, nullptr, unit);
        CSwmSwUnit u;
        if (!u.SetDataFromBuffer(reinterpret_cast<const std::uint8_t*>(answer.data()), static_cast<int>(answer.size())))
            return {};
        return {u.GetStatus(), u.GetActivity(), u.GetStringProgramID(), u.GetStringVersion()};
    }
    std::size_t nodeImage(sim::SimNode& node, int unit, std::uint32_t id) {
        auto store = sim::swStore(node);
        std::lock_guard<std::mutex> g(store->mutex);
        const sim::SwBank* b = store->bank(unit, id);
        return b ? b->image.size() : 0;
    }
    // Where an operation stands, for a wait that never ended.
    static std::string stateOf(CSwmWindow& w) {
        const auto& s = w.Logic().State();
        return "operations " + std::to_string(s.word) + ", loaded " + std::to_string(s.loaded) + ", phase " +
               std::to_string(s.phase) + ", unit " + std::to_string(s.unitCursor) + ", transaction " +
               std::to_string(s.activeTid);
    }
    bool idle(CSwmWindow& w) {
        return w.Logic().State().word == 0 && w.Logic().State().loaded;
    }
    // A bank of a unit the last read did not reach: what the node holds there is not known, so the
    // window offers no operation on it and says why, no copy goes to it, and an operation asked for
    // all the same is refused in the window with the reason; nothing reaches the node.
    void expectNoOperationOnUnread(CSwmWindow& w, int unit, const char* bank) {
        SCOPED_TRACE("unit " + std::to_string(unit) + " bank " + bank);
        const int at = row(w, unit, bank);
        ASSERT_GE(at, 0);
        pick(w, {at});
        for (int id : {swmcmd::kErase, swmcmd::kActivate, swmcmd::kCancelStba, swmcmd::kValidate, swmcmd::kUserLabel,
                       swmcmd::kDownload, swmcmd::kCopy})
            EXPECT_FALSE(w.Logic().IsCommandEnabled(id)) << id;
        for (int id : {swmcmd::kErase, swmcmd::kActivate, swmcmd::kCopy, swmcmd::kDownload}) {
            EXPECT_FALSE(w.Button(id)->isEnabled()) << id;
            EXPECT_NE(w.Button(id)->toolTip().toStdString().find("not read"), std::string::npos)
                << id << ": " << w.Button(id)->toolTip().toStdString();
        }
        const std::shared_ptr<CSwmSwUnit> unread = w.Logic().Rows()[static_cast<std::size_t>(at)].unit;
        ASSERT_NE(unread, nullptr);
        // Another unit's bank, read, as a copy source.
        int source = -1;
        for (std::size_t i = 0; i < w.Logic().Rows().size() && source < 0; ++i) {
            const CSwmSwUnit* u = w.Logic().Rows()[i].unit.get();
            if (u && u->GetFE() != unit && u->GetStatus() == 0 && !w.Logic().Doc().IsUnitUnread(u->GetFE()))
                source = static_cast<int>(i);
        }
        const std::size_t sent = link.node().received().size();
        ui.clear();
        ui.onMessage([](const fw::MessageRequest& r) {
            return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
        });
        const std::vector<std::pair<const char*, std::function<void()>>> asks = {
            {"erase", [&] { w.Logic().Erase(); }},
            {"activate", [&] { w.Logic().Activate(); }},
            {"validate", [&] { w.Logic().Validate(); }},
            {"cancel pending", [&] { w.Logic().CancelStba(); }},
            {"label", [&] { w.Logic().ChangeUserLabel("Guess", unread.get()); }},
            {"download", [&] { w.Logic().PrepareDownload((dir / "none.bin").string()); }},
            {"copy from it",
             [&] {
                 if (source >= 0) w.Logic().Rows()[static_cast<std::size_t>(source)].unit->SetSelectedForCopy(true);
                 w.Logic().CopyToMarkedTargets();
             }},
            {"copy to it",
             [&] {
                 ASSERT_GE(source, 0);
                 pick(w, {source});
                 for (const auto& [target, text] : w.Logic().CopyTargets())
                     EXPECT_FALSE(w.Logic().Doc().IsUnitUnread(
                         w.Logic().Rows()[static_cast<std::size_t>(target)].unit->GetFE()))
                         << text;
                 unread->SetSelectedForCopy(true);
                 w.Logic().CopyToMarkedTargets();
             }},
        };
        for (const auto& [name, ask] : asks) {
            SCOPED_TRACE(name);
            pick(w, {row(w, unit, bank)});
            ui.clear();
            ask();
            EXPECT_EQ(w.Logic().State().word, 0);
            EXPECT_TRUE(w.Logic().Tasks().empty());
            std::string told;
            for (const auto& m : ui.messages())
                if ((m.flags & fw::kButtonMask) != fw::kYesNo) told += m.text + "\n";
            EXPECT_NE(told.find("not read"), std::string::npos) << told;
            EXPECT_NE(told.find(w.Logic().Doc().FeName(unit)), std::string::npos) << told;
        }
        unread->SetSelectedForCopy(false);
        // The equipment window's status round may ask the node meanwhile: only the software commands
        // ("m:11,...", also wrapped for a far unit) must not have gone.
        const auto got = link.node().received();
        for (std::size_t i = std::min(sent, got.size()); i < got.size(); ++i)
            EXPECT_EQ(got[i].find("m:11,"), std::string::npos) << got[i];
    }
    fs::path dir;
    tftp::Timing timing;
};

// What a bar of the tasks list showed at one redraw.
struct BarSeen {
    int key, max, value;
    std::string text;
};



TEST_F(SwmSimFlow, OpensWithEveryUnitsBanksReadOffTheUiThread) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    EXPECT_TRUE(frame().Query(32215).enabled());  // Software > Settings...
    const std::size_t before = log.onThread(std::this_thread::get_id());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), before);
    // Four near units and two far ones, banks 0 and 1 each.
    EXPECT_EQ(w->Logic().Rows().size(), 12u);
    const auto& empty = w->Logic().Rows()[static_cast<std::size_t>(row(*w, 1003, "1"))].texts;
    EXPECT_EQ(empty[5], "Empty");
    EXPECT_EQ(empty[2], "");
    EXPECT_EQ(empty[3], "");
    const auto& far = w->Logic().Rows()[static_cast<std::size_t>(row(*w, 1003, "0"))].texts;
    EXPECT_EQ(far[1], "1");
    EXPECT_EQ(far[4], "Active");
    // Every unit name is shown whole.
    const QFontMetrics fm(w->BanksList()->font());
    for (int i = 0; i < w->BanksList()->topLevelItemCount(); ++i)
        EXPECT_LE(fm.horizontalAdvance(w->BanksList()->topLevelItem(i)->text(0)), w->BanksList()->columnWidth(0)) << i;
    for (const auto& m : ui.messages()) ADD_FAILURE() << m.text;
}

// The printed software configuration: each bank's row on one line, its texts whole and in their
// columns' order, the last column (the bank's status) too, however long a unit's name.
TEST_F(SwmSimFlow, ThePrintoutShowsEveryBanksTextsWholeOnItsLine) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    const std::string text = w->Logic().BuildPrintText();
    const fs::path pdf = dir / "software.pdf";
    ASSERT_GE(fw::printToPdf(*w, pdf.string()), 1);
    QProcess run;
    run.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
    ASSERT_TRUE(run.waitForFinished(60000));
    std::stringstream printed(run.readAllStandardOutput().toStdString());
    std::vector<std::string> lines;
    for (std::string l; std::getline(printed, l);) lines.push_back(l);
    std::size_t at = 0, rows = 0;
    std::stringstream rowsOf(text);
    for (std::string row; std::getline(rowsOf, row, '\r');) {
        std::vector<std::string> cells;
        std::stringstream cellsOf(row);
        for (std::string c; std::getline(cellsOf, c, '\t');)
            if (!c.empty()) cells.push_back(c);
        if (cells.empty()) continue;
        ++rows;
        // The row's line: the next one that holds its texts in order, each set apart from the next.
        bool found = false;
        for (; at < lines.size() && !found; ++at) {
            std::size_t from = 0;
            bool all = true;
            for (const std::string& c : cells) {
                const std::size_t p = lines[at].find(c, from);
                if (p == std::string::npos) {
                    all = false;
                    break;
                }
                from = p + c.size();
                EXPECT_TRUE(from == lines[at].size() || lines[at][from] == ' ') << "run together: " << lines[at];
            }
            found = all;
        }
        EXPECT_TRUE(found) << "no whole line for the row \"" << row << "\"";
    }
    EXPECT_EQ(rows, w->Logic().Rows().size());
}

TEST_F(SwmSimFlow, TwoBanksOfOneUnitShowTheirOwnReleaseNames) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    auto texts = [&](int unit, const char* bank) { return rowTexts(*w, unit, bank); };
    struct Case {
        int unit;
        const char* bank;
        const char* program;  // Program Id column: the bank's program, the unit's software product code
        const char* version;  // Version column: the bank's release by the name the node gives it
    } cases[] = {
        {1, "0", "OVU190003", "R4A07"},    {1, "1", "OVU190003", "R3C02"},
        {3, "0", "ZVR300102", "R5A02"},    {3, "1", "ZVR300102", "R4A11"},
        {1001, "0", "OVU190004", "R4A07"}, {1001, "1", "OVU190004", "R3C02"},
        {1003, "0", "ZVR300102", "R5A02"}, {1003, "1", "", ""},  // empty: no release
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texts(c.unit, c.bank)[2], c.program) << c.unit << "/" << c.bank;
        EXPECT_EQ(texts(c.unit, c.bank)[3], c.version) << c.unit << "/" << c.bank;
    }
    // Each bank's name came from its own item on the node.
    const std::string all = log.all();
    EXPECT_NE(all.find("k:11,1,200,10,1,0"), std::string::npos);
    EXPECT_NE(all.find("k:11,1,200,10,1,1"), std::string::npos);
    std::string name;
    EXPECT_TRUE(w->Logic().Doc().GetReleaseName(1, 0, name));
    EXPECT_EQ(name, "R4A07");
    EXPECT_TRUE(w->Logic().Doc().GetReleaseName(1, 1, name));
    EXPECT_EQ(name, "R3C02");
    EXPECT_FALSE(w->Logic().Doc().GetReleaseName(1003, 1, name));  // "Not Available"
    for (const auto& m : ui.messages()) ADD_FAILURE() << m.text;
}

TEST_F(SwmSimFlow, DownloadReplacesTheOlderReleaseWithABarAndStaysResponsive) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    std::string code;
    ASSERT_EQ(w->Logic().Doc().ReadProductCode(1, code), 1);
    const std::string image = writeImage("big.bin", code, "R9Z", 4 * 1024 * 1024);
    std::vector<BarSeen> seen;
    w->m_onTasksShown = [&] {
        for (const SwmTask& t : w->Logic().Tasks())
            if (CSwmTextProgressCtrl* bar = w->TaskBar(t.key))
                seen.push_back({t.key, bar->maximum(), bar->value(), bar->ShownText()});
    };
    // The node holds the transfer a quarter of the way in: the window must go on meanwhile.
    auto store = sim::swStore(link.node());
    {
        std::lock_guard<std::mutex> g(store->mutex);
        store->holdAt = 1024 * 1024;
    }
    holdTiming(true);
    pick(*w, {row(*w, 1, "1")});
    ASSERT_TRUE(w->Button(swmcmd::kDownload)->isEnabled());
    ui.answerFile(image);
    // The demo node's path takes channel 0 only: the window offers it.
    ui.answerMessage(fw::IdYes);
    const std::size_t uiBefore = log.onThread(std::this_thread::get_id());
    w->Button(swmcmd::kDownload)->click();
    ASSERT_EQ(w->Logic().Tasks().size(), 1u);
    const int key = w->Logic().Tasks()[0].key;
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> g(store->mutex);
        return store->holding;
    }));
    holdTiming(false);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);
    ASSERT_TRUE(waitFor([&] { return ticks >= 5 && w->TaskBar(key) && w->TaskBar(key)->value() > 0; }));
    CSwmTextProgressCtrl* bar = w->TaskBar(key);
    EXPECT_GT(bar->maximum(), bar->value());
    EXPECT_NE(bar->ShownText().find('%'), std::string::npos);
    EXPECT_EQ(w->Logic().Tasks()[0].item->GetTaskStatus(), swmtext::kRunning);
    store->releaseHold();
    ASSERT_TRUE(waitFor([&] {
        return idle(*w) && w->Logic().Tasks()[0].item->GetTaskStatus() == swmtext::kSucceeded;
    }));
    tick.stop();
    EXPECT_EQ(w->TaskBar(key), nullptr);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), uiBefore);
    // The bar counted up through the transfer.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().value, 0);
    EXPECT_GT(seen.back().value, seen.front().value);
    EXPECT_EQ(seen.back().max, seen.front().max);
    // A fresh read: the bank holds the image, and the list says so.
    const BankState b = nodeBank(link.node(), 1, 1);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.activity, 2);
    EXPECT_EQ(b.version, "R9Z");
    EXPECT_EQ(nodeImage(link.node(), 1, 1), 4u * 1024 * 1024);
    const int r = row(*w, 1, "1");
    ASSERT_GE(r, 0);
    EXPECT_EQ(w->Logic().Rows()[static_cast<std::size_t>(r)].texts[5], "Valid");
    // The bank's release name is now the image's; the running bank keeps its own.
    EXPECT_EQ(w->Logic().Rows()[static_cast<std::size_t>(r)].texts[3], "R9Z");
    EXPECT_EQ(w->Logic().Rows()[static_cast<std::size_t>(row(*w, 1, "0"))].texts[3], "R4A07");
    ASSERT_EQ(ui.messages().size(), 1u);  // the channel offer only
}

TEST_F(SwmSimFlow, QueuedDownloadsRunInTurnAndStopEndsTheRunningOne) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    std::string code;
    ASSERT_EQ(w->Logic().Doc().ReadProductCode(1, code), 1);
    const std::string image = writeImage("two.bin", code, "R8Y", 256 * 1024);
    auto store = sim::swStore(link.node());
    {
        std::lock_guard<std::mutex> g(store->mutex);
        store->holdAt = 64 * 1024;
    }
    holdTiming(true);
    // The near unit's empty bank, then while that runs the far end's: two tasks, one after the other.
    pick(*w, {row(*w, 1, "1")});
    ui.answerFile(image);
    ui.answerMessage(fw::IdYes);
    w->Button(swmcmd::kDownload)->click();
    ASSERT_EQ(w->Logic().Tasks().size(), 1u);
    pick(*w, {row(*w, 1001, "1")});
    ASSERT_TRUE(w->Button(swmcmd::kDownload)->isEnabled());
    ui.answerFile(image);
    w->Button(swmcmd::kDownload)->click();  // a far end: no channel test
    ASSERT_EQ(w->Logic().Tasks().size(), 2u);
    EXPECT_EQ(w->Logic().Tasks()[1].item->GetTaskStatus(), swmtext::kPending);
    const int first = w->Logic().Tasks()[0].key;
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> g(store->mutex);
        return store->holding && w->TaskBar(first) && w->TaskBar(first)->value() > 0;
    }));
    holdTiming(false);
    // Stop from the tasks pane while the node holds the first transfer.
    pickFirstTask(*w);
    ASSERT_TRUE(w->Button(swmcmd::kStop)->isEnabled());
    w->Button(swmcmd::kStop)->click();
    store->releaseHold();
    EXPECT_EQ(w->Logic().Tasks()[0].item->GetTaskStatus(), swmtext::kStopped);
    EXPECT_EQ(w->TaskBar(first), nullptr);
    ASSERT_TRUE(waitFor([&] {
        return idle(*w) && w->Logic().Tasks()[1].item->GetTaskStatus() == swmtext::kSucceeded;
    }));
    EXPECT_EQ(w->Logic().Tasks()[0].item->GetTaskStatus(), swmtext::kStopped);
    // Fresh reads: the stopped bank holds no release, the far end's holds the image.
    EXPECT_NE(nodeBank(link.node(), 1, 1).status, 0);
    const BankState far = nodeBank(link.farNode(1), 1, 1);
    EXPECT_EQ(far.status, 0);
    EXPECT_EQ(far.version, "R8Y");
    EXPECT_EQ(nodeImage(link.farNode(1), 1, 1), 256u * 1024);
    ASSERT_EQ(ui.messages().size(), 1u);
}


// The copy targets of a radio with a long type name: each shows whole, far bank number included.
TEST_F(SwmSimFlow, CopyTargetsShowWhole) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    pick(*w, {row(*w, 3, "0")});
    ASSERT_TRUE(w->Button(swmcmd::kCopy)->isEnabled());
    std::vector<std::string> offered;
    int sideways = -1;
    tesktest::ModalWatch<CSwmCopyToTargetSelectionDlg> copyDlg([&](CSwmCopyToTargetSelectionDlg& dlg) {
        QApplication::processEvents();
        sideways = dlg.List()->horizontalScrollBar()->maximum();
        for (int i = 0; i < dlg.List()->count(); ++i) offered.push_back(dlg.List()->item(i)->text().toStdString());
        dlg.reject();
    });
    w->Button(swmcmd::kCopy)->click();
    EXPECT_EQ(offered, (std::vector<std::string>{"OU1A:ZentriVantor - bank 1", "Hop 1:FarEnd OU1A:ZentriVantor - bank 1"}));
    EXPECT_EQ(sideways, 0);
    EXPECT_TRUE(w->Logic().Tasks().empty());
}

TEST_F(SwmSimFlow, CopyEraseAndActivationReachTheNodeAndTheEquipmentViewRereads) {
    ASSERT_TRUE(start());
    // Software is copied between units of one product: the far indoor unit runs the near one's.
    sameIndoorRelease();
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    const std::size_t uiBefore = log.onThread(std::this_thread::get_id());

    // Copy the running release of the near indoor unit over the far end's older one.
    const BankState source = nodeBank(link.node(), 1, 0);
    auto texts = [&](int unit, const char* bank) { return rowTexts(*w, unit, bank); };
    EXPECT_EQ(texts(1001, "1")[3], "R3C02");
    pick(*w, {row(*w, 1, "0")});
    ASSERT_TRUE(w->Button(swmcmd::kCopy)->isEnabled());
    std::vector<std::string> offered;
    tesktest::ModalWatch<CSwmCopyToTargetSelectionDlg> copyDlg([&](CSwmCopyToTargetSelectionDlg& dlg) {
        for (int i = 0; i < dlg.List()->count(); ++i) {
            offered.push_back(dlg.List()->item(i)->text().toStdString());
            if (offered.back() == "Hop 1:FarEnd IUA:ORVU 19 - bank 1") dlg.List()->item(i)->setCheckState(Qt::Checked);
        }
        dlg.accept();
    });
    w->Button(swmcmd::kCopy)->click();
    EXPECT_EQ(offered, (std::vector<std::string>{"IUA:ORVU 19 - bank 1",
                                                 "Hop 1:FarEnd IUA:ORVU 19 - bank 1"}));
    ASSERT_EQ(w->Logic().Tasks().size(), 1u);
    EXPECT_EQ(w->Logic().Tasks()[0].item->GetOperation(), "copy");
    ASSERT_TRUE(waitFor([&] {
        return idle(*w) && w->Logic().Tasks()[0].item->GetTaskStatus() == swmtext::kSucceeded;
    }));
    const BankState copied = nodeBank(link.farNode(1), 1, 1);
    EXPECT_EQ(copied.status, 0);
    EXPECT_EQ(copied.program, source.program);
    EXPECT_EQ(copied.version, source.version);
    // The refreshed list names the copied release in the far bank.
    EXPECT_EQ(texts(1001, "1")[3], "R4A07");
    EXPECT_EQ(texts(1001, "1")[3], texts(1, "0")[3]);

    // Erase the near unit's older release.
    pick(*w, {row(*w, 1, "1")});
    ASSERT_TRUE(w->Button(swmcmd::kErase)->isEnabled());
    ui.answerMessage(fw::IdYes);
    w->Button(swmcmd::kErase)->click();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    EXPECT_EQ(nodeBank(link.node(), 1, 1).status, 2);
    EXPECT_EQ(texts(1, "1")[5], "Empty");
    EXPECT_EQ(texts(1, "1")[3], "");
    EXPECT_EQ(texts(1, "0")[3], "R4A07");

    // Activation without a reset leaves the bank pending; the equipment view gets its periodic read
    // back without a question.
    auto* eqv = dynamic_cast<CEqvView*>(frame().GetViewSlot(1));
    ASSERT_NE(eqv, nullptr);
    ASSERT_NE(eqv->Poller(), nullptr);
    const bool polling = eqv->Poller()->IsEnabled();
    ASSERT_TRUE(polling);
    auto activate = [&](int unit, bool reset, std::optional<int> answer) {
        pick(*w, {row(*w, unit, "1")});
        w->findChild<QCheckBox*>()->setChecked(reset);
        ASSERT_TRUE(w->Button(swmcmd::kActivate)->isEnabled());
        if (reset) ui.answerMessage(fw::IdYes);  // "It may cut the hop traffic."
        if (answer) ui.answerMessage(*answer);   // the main window's re-read offer
        const std::size_t asked = ui.messages().size();
        w->Button(swmcmd::kActivate)->click();
        const std::size_t questions = asked + (reset ? 1u : 0u) + (answer ? 1u : 0u);
        ASSERT_TRUE(waitFor([&] { return idle(*w) && ui.messages().size() == questions; }));
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        EXPECT_EQ(eqv->Poller()->IsEnabled(), polling) << unit;
    };
    activate(2, false, std::nullopt);
    EXPECT_EQ(nodeBank(link.node(), 2, 1).activity, 1);
    EXPECT_EQ(nodeBank(link.node(), 2, 0).activity, 0);

    // With a reset the pending release runs; the user declines the re-read of the node.
    activate(4, true, fw::IdNo);
    EXPECT_EQ(nodeBank(link.node(), 4, 1).activity, 0);
    EXPECT_EQ(nodeBank(link.node(), 4, 0).activity, 2);
    EXPECT_EQ(texts(4, "1")[4], "Active");
    EXPECT_NE(ui.messages().back().text.find("Do you want Vantor Manager to refresh now?"), std::string::npos);

    EXPECT_EQ(log.onThread(std::this_thread::get_id()), uiBefore);

    // Again, and yes: the node windows close and the equipment view reads the node's structure anew.
    pick(*w, {row(*w, 3, "1")});
    w->findChild<QCheckBox*>()->setChecked(true);
    ui.answerMessage(fw::IdYes);
    ui.answerMessage(fw::IdYes);
    // The user edited nothing: the activations and re-reads above leave no item marked unsent, so the
    // rebuild has nothing to ask about.
    bool unsent = false;
    if (CQelNe* ne = app->GetNodePtr()) ne->IsDirty(unsent);
    EXPECT_FALSE(unsent) << tesk::UnsentItemsQuestion(app->GetModel(), "");
    auto scans = [this] {
        const std::string all = log.all();
        std::size_t n = 0;
        for (std::size_t p = all.find("k:4,2,0"); p != std::string::npos; p = all.find("k:4,2,0", p + 1)) ++n;
        return n;
    };
    const std::size_t scansBefore = scans();
    QPointer<CSwmWindow> open(w);
    w->Button(swmcmd::kActivate)->click();
    ASSERT_TRUE(waitFor([&] { return open.isNull(); }));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(nodeBank(link.node(), 3, 1).activity, 0);
    EXPECT_EQ(eqv->Poller()->IsEnabled(), polling);
    // The structure scan asks every slot for its unit.
    EXPECT_GT(scans(), scansBefore);
}


TEST_F(SwmSimFlow, UnitsWithoutAModelUnitNeedNoReadAndAFarEndWithItsManagementOffIsRefused) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    CSwmDocCore& doc = w->Logic().Doc();
    // Counted on this thread: the equipment view's poller may read the node meanwhile.
    const auto me = std::this_thread::get_id();
    std::size_t sent = log.onThread(me);
    // No unit (0), the node itself (999) and the far end's own number (1000): true, nothing read.
    for (int unit : {0, 999, 1000}) {
        EXPECT_TRUE(doc.RefreshReleaseName(unit, 0)) << unit;
        EXPECT_EQ(log.onThread(me), sent) << unit;
    }
    EXPECT_TRUE(doc.RefreshReleaseName(1, 0));
    EXPECT_GT(log.onThread(me), sent);

    auto* fem = dynamic_cast<CQelFem*>(&app->GetNodePtr()->GetFEM());
    ASSERT_NE(fem, nullptr);
    ASSERT_TRUE(fem->IsFEMEnabled());
    fem->DisableFEM();
    sent = log.onThread(me);
    EXPECT_TRUE(doc.RefreshReleaseName(1001, 1));
    std::string code;
    EXPECT_EQ(doc.ReadProductCode(1001, code), -4217);
    EXPECT_EQ(log.onThread(me), sent);
    // A download to that far end stops at the check, with its message.
    pick(*w, {row(*w, 1001, "1")});
    ui.answerFile(writeImage("far.bin", "CXP", "R1B", 4096));
    ui.answerMessage(fw::IdOk);
    w->Button(swmcmd::kDownload)->click();
    fem->EnableFEM();
    EXPECT_TRUE(w->Logic().Tasks().empty());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.rfind("The target hardware unit does not have product version information", 0), 0u);

    // A plug-in unit without download items: refused, and the message names its type.
    pick(*w, {row(*w, 2, "1")});
    ui.answerFile(writeImage("tv.bin", "CXP", "R1B", 4096));
    ui.answerMessage(fw::IdOk);
    w->Button(swmcmd::kDownload)->click();
    EXPECT_TRUE(w->Logic().Tasks().empty());
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text.rfind("The unit type (" + w->Logic().Doc().UnitTypeName(2) + ") of the target", 0), 0u)
        << ui.messages()[1].text;
    EXPECT_FALSE(w->Logic().Doc().UnitTypeName(2).empty());
}

TEST_F(SwmSimFlow, AnActivationWhileADownloadRunsLeavesTheDownloadsSelectionAlone) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    auto store = sim::swStore(link.node());
    ASSERT_TRUE(startHeldDownload(*w, "during.bin", "R7X"));
    // The activation starts from a fresh selection; the running download keeps its own.
    pick(*w, {row(*w, 2, "1")});
    ASSERT_TRUE(w->Button(swmcmd::kActivate)->isEnabled());
    w->Button(swmcmd::kActivate)->click();
    ASSERT_TRUE(waitFor([&] { return (w->Logic().State().word & swmop::kActivate) == 0; }));
    EXPECT_EQ(nodeBank(link.node(), 2, 1).activity, 1);
    store->releaseHold();
    ASSERT_TRUE(waitFor([&] {
        return idle(*w) && w->Logic().Tasks()[0].item->GetTaskStatus() == swmtext::kSucceeded;
    }));
    const BankState b = nodeBank(link.node(), 1, 1);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.version, "R7X");
    EXPECT_TRUE(w->Logic().Doc().Core().GetSelectionList().empty());
    ASSERT_EQ(ui.messages().size(), 1u);
}

// A unit reset after an activation whose answer never comes (the unit restarting takes it along) is
// not told as a failed reset with the release to run "after its next reset": the unit may have
// restarted, the list shows what it runs, and the main window offers its read of the node.
TEST_F(SwmSimFlow, AUnitResetLeftUnansweredSaysTheUnitMayHaveRestarted) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(nodeBank(link.node(), 4, 1).activity, 2);
    std::vector<std::string> told, asked;
    ui.onMessage([&](const fw::MessageRequest& r) {
        const bool question = (r.flags & fw::kButtonMask) == fw::kYesNo;
        (question ? asked : told).push_back(r.text);
        // Yes to the activation's own question; the node's read is left for later.
        return question ? (asked.size() == 1 ? fw::IdYes : fw::IdNo) : fw::IdOk;
    });
    link.node().injectFault("m:11,2", sim::Fault::AnswerLost);
    pick(*w, {row(*w, 4, "1")});
    w->findChild<QCheckBox*>()->setChecked(true);
    fw::CommandRoute({w}).execute(swmcmd::kActivate);
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
    link.node().clearFaults();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("The unit reset failed on OU2A:PolviVantor: the node did not answer.", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("may have been reset"), std::string::npos) << told[0];
    EXPECT_EQ(told[0].find("after its next reset"), std::string::npos) << told[0];
    // The unit did restart: the list says it runs the activated bank.
    EXPECT_EQ(nodeBank(link.node(), 4, 1).activity, 0);
    EXPECT_EQ(rowTexts(*w, 4, "1")[4], "Active");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].rfind("New node software has been activated.", 0), 0u) << asked[1];
}

// A download that fails once an activation ran beside it says so: the activation's own reports do
// not take its place, its bar goes on, and its row never reads "succeeded".
TEST_F(SwmSimFlow, ADownloadThatFailsAfterAnActivationBesideItIsToldAsFailed) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    auto store = sim::swStore(link.node());
    ASSERT_TRUE(startHeldDownload(*w, "beside.bin", "R7Y"));
    // The download's reports of the packets before the hold may still come in: its bar only goes on.
    ASSERT_TRUE(waitFor([&] {
        const auto& t = w->Logic().Tasks()[0];
        return t.hasBar && t.barMax > 0;
    }));
    const int barMax = w->Logic().Tasks()[0].barMax;
    int barBefore = w->Logic().Tasks()[0].barPos;
    bool barKept = true;
    const auto watchBar = [&] {
        const auto& t = w->Logic().Tasks()[0];
        barKept = barKept && t.hasBar && t.barMax == barMax && t.barPos >= barBefore;
        barBefore = t.barPos;
    };
    pick(*w, {row(*w, 2, "1")});
    ASSERT_TRUE(w->Button(swmcmd::kActivate)->isEnabled());
    w->Button(swmcmd::kActivate)->click();
    ASSERT_TRUE(waitFor([&] {
        watchBar();
        return (w->Logic().State().word & swmop::kActivate) == 0;
    }));
    watchBar();
    EXPECT_EQ(nodeBank(link.node(), 2, 1).activity, 1);
    EXPECT_TRUE(barKept) << "the activation's steps moved, reset or removed the download's bar";
    // The image arrives, but the node refuses to say what the bank now holds.
    link.node().injectFault("k:11,1,1,2,", sim::Fault::RefuseFunctional);
    const std::size_t told = ui.messages().size();
    ui.answerMessage(fw::IdOk);
    store->releaseHold();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    link.node().clearFaults();
    EXPECT_GT(w->Logic().Tasks()[0].barPos, barBefore);
    EXPECT_EQ(w->Logic().Tasks()[0].item->GetTaskStatus(), swmtext::kFailed);
    ASSERT_EQ(ui.messages().size(), told + 1);
    const std::string& text = ui.messages().back().text;
    EXPECT_EQ(text.rfind("The download failed on ", 0), 0u) << text;
    EXPECT_NE(text.find("not read back (the node refused it"), std::string::npos) << text;
    // The list was read again after the task: it shows what the node holds.
    EXPECT_EQ(rowTexts(*w, 1, "1")[3], nodeBank(link.node(), 1, 1).version);
    EXPECT_EQ(rowTexts(*w, 2, "1")[4], "Active-pending");
    tesktest::shoot(*w, "swm-download-failed-beside-activation.png");
}

}  // namespace

TEST_F(SwmSimFlow, AClickOnStopLandsWhileTheTransferKeepsReporting) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    std::string code;
    ASSERT_EQ(w->Logic().Doc().ReadProductCode(1, code), 1);
    const std::string image = writeImage("stream.bin", code, "R7X", 256 * 1024);
    auto store = sim::swStore(link.node());
    {
        std::lock_guard<std::mutex> g(store->mutex);
        store->holdAt = 64 * 1024;
    }
    holdTiming(true);
    pick(*w, {row(*w, 1, "1")});
    ui.answerFile(image);
    ui.answerMessage(fw::IdYes);
    w->Button(swmcmd::kDownload)->click();
    ASSERT_EQ(w->Logic().Tasks().size(), 1u);
    const int key = w->Logic().Tasks()[0].key;
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> g(store->mutex);
        return store->holding && w->TaskBar(key) && w->TaskBar(key)->value() > 0;
    }));
    holdTiming(false);
    QWidget* top = w->window();
    top->show();
    ASSERT_TRUE(waitFor([top] { return top->windowHandle() && top->windowHandle()->isExposed(); }));
    w->TasksList()->setFocus();
    w->SetTasksActive(true);
    w->TasksList()->topLevelItem(0)->setSelected(true);
    w->UpdateCommandStates();
    QPushButton* stop = w->Button(swmcmd::kStop);
    ASSERT_TRUE(stop->isEnabled());
    // A transfer reports faster than the window paints its bar: each report handled brings the next,
    // up to a limit, while the node holds the real transfer.
    const long tid = w->Logic().Tasks()[0].item->GetTID();
    constexpr int kLimit = 3000;
    int sent = 0;
    int sentWhenStopped = -1;
    auto report = [&] {
        std::intptr_t words[3] = {1 + sent % 50, 0, 0};
        ++sent;
        w->Logic().Doc().Callback().CBTransactionReport(tid, SWM_REPORT_STEP, words);
    };
    w->m_onTasksShown = [&] {
        if (sentWhenStopped < 0 && w->Logic().Tasks()[0].item->GetTaskStatus() == swmtext::kStopped)
            sentWhenStopped = sent;
        if (sent < kLimit && sentWhenStopped < 0) report();
    };
    struct Unhook {
        CSwmWindow* w;
        ~Unhook() { w->m_onTasksShown = nullptr; }
    } unhook{w};
    report();
    // The start-up picture would take the first click for itself.
    if (CSplashWnd* splash = CSplashWnd::Current()) splash->HideSplashScreen();
    // The user's click, queued behind the first report as input is queued.
    const QPoint at = stop->rect().center();
    const QPoint global = stop->mapToGlobal(at);
    QCoreApplication::postEvent(stop, new QMouseEvent(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(stop, new QMouseEvent(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
    ASSERT_TRUE(waitFor([&] { return w->Logic().Tasks()[0].item->GetTaskStatus() == swmtext::kStopped; }))
        << "stop enabled " << stop->isEnabled() << " sent " << sent;
    // Taken while the reports still came, not once they ran out.
    if (sentWhenStopped < 0) sentWhenStopped = sent;
    EXPECT_LT(sentWhenStopped, kLimit);
    store->releaseHold();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    EXPECT_NE(nodeBank(link.node(), 1, 1).status, 0u);
}

namespace {

// The Alt+letter an entry's text claims, "" without one.
std::string mnemonicOf(const QString& text) {
    return QKeySequence::mnemonic(text).toString().toStdString();
}

// Entries of one menu level whose mnemonics repeat, and the same for every submenu.
void duplicateMnemonics(QMenu& menu, const std::string& path, std::vector<std::string>& found) {
    std::map<std::string, std::string> seen;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        const std::string key = mnemonicOf(a->text());
        if (!key.empty() && !seen.emplace(key, a->text().toStdString()).second)
            found.push_back(path + ": " + seen[key] + " / " + a->text().toStdString());
        if (a->menu()) duplicateMnemonics(*a->menu(), path + " > " + a->text().toStdString(), found);
    }
}

}  // namespace

TEST_F(SwmSimFlow, MenuBarAndSoftwareWindowMnemonicsDoNotClash) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    QMenuBar* bar = frame().menuBar();
    std::vector<std::string> found;
    std::map<std::string, std::string> top;
    for (QAction* a : bar->actions()) {
        const std::string key = mnemonicOf(a->text());
        if (!key.empty() && !top.emplace(key, a->text().toStdString()).second)
            found.push_back("menu bar: " + top[key] + " / " + a->text().toStdString());
        if (a->menu()) duplicateMnemonics(*a->menu(), a->text().toStdString(), found);
    }
    // The side bar among itself, and the banks list's context menu.
    std::map<std::string, std::string> side;
    for (int id : {swmcmd::kDownload, swmcmd::kCopy, swmcmd::kStop, swmcmd::kRemove, swmcmd::kActivate, swmcmd::kErase,
                   swmcmd::kProperties, swmcmd::kRefresh, swmcmd::kClose, 61456}) {
        QPushButton* b = w->Button(id);
        ASSERT_NE(b, nullptr) << id;
        const std::string key = mnemonicOf(b->text());
        if (!key.empty() && !side.emplace(key, b->text().toStdString()).second)
            found.push_back("side bar: " + side[key] + " / " + b->text().toStdString());
    }
    QMenu context;
    for (const auto& [id, text] : CSwmWindow::ContextMenuItems()) context.addAction(QString::fromUtf8(text));
    duplicateMnemonics(context, "context menu", found);
    EXPECT_TRUE(found.empty()) << [&] {
        std::string all;
        for (const auto& f : found) all += f + "\n";
        return all;
    }();

    // Alt+letter as the user types it: through the shortcut map, else to the focus widget.
    QWidget* top_ = w->window();
    top_->show();
    top_->activateWindow();
    ASSERT_TRUE(waitFor([top_] { return top_->isActiveWindow(); }));
    if (CSplashWnd* splash = CSplashWnd::Current()) splash->HideSplashScreen();
    auto press = [&](QWidget* focus, Qt::Key key, const QString& text) {
        // A progress window of the last command may have taken the activation.
        top_->activateWindow();
        ASSERT_TRUE(waitFor([top_] { return top_->isActiveWindow(); }));
        focus->setFocus();
        QApplication::processEvents();
        if (!qt_sendShortcutOverrideEvent(focus, 0, key, Qt::AltModifier, text, false, 1)) {
            QKeyEvent e(QEvent::KeyPress, key, Qt::AltModifier, text);
            QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : focus, &e);
        }
        QApplication::processEvents();
    };
    auto openMenu = [bar]() -> std::string {
        QAction* a = bar->activeAction();
        const std::string text = a ? a->text().toStdString() : "";
        if (a && a->menu()) a->menu()->hide();
        bar->setActiveAction(nullptr);
        QApplication::processEvents();
        return text;
    };
    // A download the node holds, its row selected: Stop is enabled.
    std::string code;
    ASSERT_EQ(w->Logic().Doc().ReadProductCode(1, code), 1);
    auto store = sim::swStore(link.node());
    {
        std::lock_guard<std::mutex> g(store->mutex);
        store->holdAt = 16 * 1024;
    }
    holdTiming(true);
    pick(*w, {row(*w, 1, "1")});
    ui.answerFile(writeImage("keys.bin", code, "R6K", 64 * 1024));
    ui.answerMessage(fw::IdYes);
    w->Button(swmcmd::kDownload)->click();
    ASSERT_EQ(w->Logic().Tasks().size(), 1u);
    const int key = w->Logic().Tasks()[0].key;
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> g(store->mutex);
        return store->holding && w->TaskBar(key) && w->TaskBar(key)->value() > 0;
    }));
    holdTiming(false);
    w->TasksList()->topLevelItem(0)->setSelected(true);
    w->SetTasksActive(true);
    w->UpdateCommandStates();
    ASSERT_TRUE(w->Button(swmcmd::kStop)->isEnabled());
    // Alt+S opens the Software menu, each time, wherever the focus is; the task runs on.
    for (QWidget* focus : {static_cast<QWidget*>(w->TasksList()), static_cast<QWidget*>(w->TasksList()),
                           static_cast<QWidget*>(w->BanksList()), static_cast<QWidget*>(w->TasksList())}) {
        press(focus, Qt::Key_S, "s");
        EXPECT_EQ(openMenu(), "&Software");
        EXPECT_EQ(w->Logic().Tasks()[0].item->GetTaskStatus(), swmtext::kRunning);
    }
    // Alt+T is the side bar's Stop.
    press(w->TasksList(), Qt::Key_T, "t");
    EXPECT_EQ(openMenu(), "");
    ASSERT_TRUE(waitFor([&] { return w->Logic().Tasks()[0].item->GetTaskStatus() == swmtext::kStopped; }));
    store->releaseHold();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    // The side bar's letters work while the user is in the software window...
    std::size_t before = log.all().size();
    press(w->BanksList(), Qt::Key_R, "r");
    EXPECT_EQ(openMenu(), "");
    // Refresh reads every unit again, release names first.
    ASSERT_TRUE(waitFor([&] { return log.all().find("k:11,1,200,10,1,", before) != std::string::npos && idle(*w); }));
    // ...and the menu bar has its own elsewhere.
    auto* eqv = dynamic_cast<CEqvView*>(frame().GetViewSlot(1));
    ASSERT_NE(eqv, nullptr);
    before = log.all().size();
    auto* mdi = frame().findChild<QMdiArea*>();
    ASSERT_NE(mdi, nullptr);
    QMdiSubWindow* eqvFrame = nullptr;
    for (QMdiSubWindow* sub : mdi->subWindowList())
        if (sub->isAncestorOf(eqv)) eqvFrame = sub;
    ASSERT_NE(eqvFrame, nullptr);
    mdi->setActiveSubWindow(eqvFrame);
    eqvFrame->setFocus();
    for (int i = 0; i < 2; ++i) {
        press(eqvFrame, Qt::Key_R, "r");
        EXPECT_FALSE(w->isAncestorOf(QApplication::focusWidget()));
        EXPECT_EQ(openMenu(), "Sc&ript Tool") << i;
    }
    // Past the button's click delay: still nothing read.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(idle(*w));
    EXPECT_EQ(log.all().find("k:11,1,200,10,1,", before), std::string::npos);
}

namespace {

// The demo node served by the simulator over TCP, as a field engineer runs it: real sockets, the
// program finding the node's file transfers from the address it connected to.
class SwmTcpFlow : public SwmSimFlow {
public:
    SwmTcpFlow() : SwmSimFlow(false) {}
    void SetUp() override {
        SwmSimFlow::SetUp();
        server = std::make_unique<sim::Server>(link.nodePtr());
        port = server->listenTcp();
        ASSERT_NE(port, 0);
        server->start();
        // A node that answers is never waited for; the long time-out keeps a loaded machine from
        // taking a slow answer for a silent node.
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = "127.0.0.1:" + std::to_string(port) + ",TIME=60000";
            return true;
        });
    }
    void TearDown() override {
        SwmSimFlow::TearDown();
        server.reset();
    }
    // Opens the window and waits until its read has ended, with the list or with a message.
    CSwmWindow* OpenAndRead() {
        if (!frame().Execute(32137)) return nullptr;
        auto* w = dynamic_cast<CSwmWindow*>(frame().GetViewSlot(11));
        if (w && !waitFor([this, w] { return readEnded(*w); })) return nullptr;
        return w;
    }
    bool readEnded(CSwmWindow& w) {
        return (w.Logic().State().loaded || !ui.messages().empty()) &&
               (w.Logic().State().word & swmop::kRead) == 0;
    }
    std::unique_ptr<sim::Server> server;
    unsigned short port = 0;
};

TEST_F(SwmTcpFlow, TheNodeOverTcpServesTheWindowAsTheBuiltInOneDoes) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = OpenAndRead();
    ASSERT_NE(w, nullptr);
    for (const auto& m : ui.messages()) ADD_FAILURE() << m.text;
    EXPECT_TRUE(w->Logic().State().loaded);
    // Four near units and two far ones, banks 0 and 1 each, as the node keeps them.
    ASSERT_GT(w->Logic().Doc().GetNumberOfFEs(), 0);
    EXPECT_EQ(w->Logic().Rows().size(), 2u * static_cast<std::size_t>(w->Logic().Doc().GetNumberOfFEs()));
    EXPECT_EQ(w->Logic().Rows().size(), 12u);
    for (int i = 0; i < w->Logic().Doc().GetNumberOfFEs(); ++i) {
        const int unit = w->Logic().Doc().Core().GetFENumber(i);
        sim::SimNode& node = unit > 1000 ? *link.node().farNode(unit / 1000) : link.node();
        for (std::uint32_t bank : {0u, 1u}) {
            const int r = row(*w, unit, std::to_string(bank));
            ASSERT_GE(r, 0) << unit << "/" << bank;
            const CSwmSwUnit& shown = *w->Logic().Rows()[static_cast<std::size_t>(r)].unit;
            const BankState kept = nodeBank(node, unit % 1000, bank);
            EXPECT_EQ(shown.GetStatus(), kept.status) << unit << "/" << bank;
            EXPECT_EQ(shown.GetActivity(), kept.activity) << unit << "/" << bank;
            EXPECT_EQ(shown.GetStringVersion(), kept.version) << unit << "/" << bank;
        }
    }
    EXPECT_EQ(rowTexts(*w, 1003, "1")[5], "Empty");
    EXPECT_TRUE(w->Button(swmcmd::kClose)->isEnabled());
}

TEST_F(SwmTcpFlow, AFileTransferThatDoesNotAnswerIsNamedAndCloseStaysEnabled) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    // The node answers its commands, but its file-transfer port takes requests and never answers.
    sim::swStore(link.node())->server.reset();
    tftp::Channel silent("127.0.0.1", port);
    ASSERT_TRUE(silent.isOpen());
    // The peer is silent for good: how long each wait lasts changes nothing but the test's length.
    tftp::setTiming({50, 1});
    ui.answerMessage(fw::IdOk);
    CSwmWindow* w = OpenAndRead();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Logic().State().loaded);
    EXPECT_EQ(swmtest::NotAllNotRead(w->Logic().Rows()), "");
    ASSERT_EQ(ui.messages().size(), 1u);
    const std::string named =
        "file transfer (TFTP at 127.0.0.1, UDP port " + std::to_string(port) + ") did not answer";
    EXPECT_NE(ui.messages()[0].text.find(named), std::string::npos) << ui.messages()[0].text;
    QApplication::processEvents();
    EXPECT_TRUE(w->Button(swmcmd::kClose)->isEnabled());
    EXPECT_TRUE(w->Button(swmcmd::kRefresh)->isEnabled());
    // Refresh tries again and says the same; the window still closes from its own button.
    ui.clear();
    ui.answerMessage(fw::IdOk);
    w->Button(swmcmd::kRefresh)->click();
    ASSERT_TRUE(waitFor([&] { return readEnded(*w); }));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find(named), std::string::npos) << ui.messages()[0].text;
    QApplication::processEvents();
    ASSERT_TRUE(w->Button(swmcmd::kClose)->isEnabled());
    w->Button(swmcmd::kClose)->click();
    EXPECT_TRUE(waitFor([&] { return frame().GetViewSlot(11) == nullptr; }));
}

}  // namespace

namespace {

// The built-in node with a link that gives a silent command up after 0.5 s, tried twice, and file
// transfers that give up after 50 ms, tried twice: these tests are about what the window says and
// that it ends, not how long the link waits.
class SwmSilentFlow : public SwmSimFlow {
public:
    explicit SwmSilentFlow(bool fakeClock = false) : SwmSimFlow(fakeClock) {}
    void SetUp() override {
        SwmSimFlow::SetUp();
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = link.nodeName() + ",TIME=500,RETRY=1";
            return true;
        });
        tftp::setTiming({50, 1});
    }
    void TearDown() override {
        link.node().clearFaults();
        SwmSimFlow::TearDown();
    }
    // The equipment window's status rounds stop: only the software window talks to the node.
    void stopPoller() {
        CEqvView* view = nullptr;
        for (int slot = 0; slot < 20 && !view; ++slot) view = dynamic_cast<CEqvView*>(frame().GetViewSlot(slot));
        if (!view) return;
        view->Poller()->SetEnabled(false);
        ASSERT_TRUE(view->Poller()->WaitIdle([] { QApplication::processEvents(); }, 60000));
        pollerThread = view->Poller()->ThreadId();
    }
    // The equipment window's status poller, whose rounds go on beside the software window's work.
    std::thread::id pollerThread;
    // The commands the link gave up on (no answer after its repeats) in the log from logAt on.
    std::size_t giveUps(std::size_t logAt) {
        const std::string after = log.all().substr(logAt);
        std::size_t n = 0;
        for (auto at = after.find("(no answer in time)"); at != std::string::npos;
             at = after.find("(no answer in time)", at + 1))
            ++n;
        return n;
    }
    // The link's whole wait on silence from logAt on, in the link's give-ups (TIME 500 ms, one
    // repeat), rounded up: a brief try waits what its log line says, any other give-up one give-up.
    std::size_t giveUpsWaited(std::size_t logAt) {
        const std::string after = log.all().substr(logAt);
        const std::string brief = "(a brief try of ";
        long waited = 0;
        std::size_t from = 0;
        for (auto at = after.find("(no answer in time)"); at != std::string::npos;
             from = at, at = after.find("(no answer in time)", at + 1)) {
            const auto b = after.rfind(brief, at);
            waited += b != std::string::npos && b >= from ? std::atol(after.c_str() + b + brief.size()) : 1000;
        }
        return static_cast<std::size_t>((waited + 999) / 1000);
    }
    // Connects with the poller stopped, silences what silenced names with file transfers that would
    // wait far longer than a test may, and opens the software window, the user answering OK to each
    // message.
    void openOnSilence(const char* silenced, CSwmWindow*& w) {
        ASSERT_TRUE(start());
        ASSERT_TRUE(connection().Connect());
        ASSERT_NO_FATAL_FAILURE(stopPoller());
        holdTiming(true);
        link.node().injectFault(silenced, sim::Fault::Silence);
        ui.clear();
        ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
        logAt = log.all().size();
        ASSERT_TRUE(frame().Execute(32137));
        w = dynamic_cast<CSwmWindow*>(frame().GetViewSlot(11));
        ASSERT_NE(w, nullptr);
    }
    std::size_t logAt = 0;
    // For a wait that never ended: what the user was told and the link's log from logFrom on.
    std::string toldAndLink(std::size_t logFrom) {
        std::string told;
        for (const auto& m : ui.messages()) told += m.text + "\n";
        const std::string after = log.all().substr(logFrom);
        return "\ntold:\n" + told + "link:\n" + (after.size() > 4000 ? "..." + after.substr(after.size() - 4000) : after);
    }
    CapwChildFrame* frameOf(CSwmWindow& w) {
        for (QWidget* p = &w; p; p = p->parentWidget())
            if (auto* f = dynamic_cast<CapwChildFrame*>(p)) return f;
        return nullptr;
    }
    // Connected, with the equipment window's status rounds stopped, and the software window open on
    // the banks it read (null when any of it failed).
    CSwmWindow* openAlone() {
        tftp::setTiming(timing);
        if (!start() || !connection().Connect()) return nullptr;
        stopPoller();
        if (::testing::Test::HasFatalFailure()) return nullptr;
        return Open();
    }
    // As openAlone, with the banks picked and the user answering Yes to each question, OK to the rest.
    CSwmWindow* openOnBanks(const std::vector<std::pair<int, const char*>>& banks) {
        CSwmWindow* w = openAlone();
        if (!w) return nullptr;
        ui.clear();
        ui.onMessage([](const fw::MessageRequest& r) {
            return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
        });
        std::vector<int> rows;
        for (const auto& [unit, bank] : banks) rows.push_back(row(*w, unit, bank));
        pick(*w, rows);
        return w;
    }
    // The roads that close the software window, as the user takes them.
    enum class CloseRoad { Close, CloseBox, Disconnect, Exit };
    void closeBy(CSwmWindow& w, CloseRoad road) {
        switch (road) {
            case CloseRoad::Close:
                w.UpdateCommandStates();
                ASSERT_TRUE(w.Button(swmcmd::kClose)->isEnabled());
                w.Button(swmcmd::kClose)->click();
                break;
            case CloseRoad::CloseBox:
                frameOf(w)->close();
                break;
            case CloseRoad::Disconnect:
                frame().Execute(32090);
                EXPECT_EQ(app->GetNodePtr(), nullptr);
                break;
            case CloseRoad::Exit:
                frame().Execute(57665);
                EXPECT_FALSE(frame().isVisible());
                // What the program does once its main window is closed.
                app->ExitInstance();
                break;
        }
    }
};

// A release-name read that the node did not answer or refused is not shown as a read name: the bank
// shows "Not read", and once the banks are in one message names each such bank with its reason.
struct UnreadNameCase {
    const char* name;
    sim::Fault fault;
    const char* reason;
};

class SwmUnreadReleaseNames : public SwmSilentFlow, public ::testing::WithParamInterface<UnreadNameCase> {};

TEST_P(SwmUnreadReleaseNames, BanksWhoseReleaseNameWasNotReadShowItAndAreNamedOnce) {
    const UnreadNameCase& c = GetParam();
    // The file transfers answer: on a busy machine one may take longer than the silent tests' time.
    tftp::setTiming(timing);
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    // Bank 1 of every unit: its name read alone fails, bank 0's is answered.
    link.node().injectFault("k:11,1,200,10,1,1", c.fault);
    ui.clear();
    ui.answerMessage(fw::IdOk);
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(rowTexts(*w, 1, "0")[3], "R4A07");
    EXPECT_EQ(rowTexts(*w, 3, "0")[3], "R5A02");
    for (int unit : {1, 3}) EXPECT_EQ(rowTexts(*w, unit, "1")[3], "Not read") << unit;
    tesktest::shoot(*w, (std::string("swm-not-read-") + c.name + ".png").c_str());
    ASSERT_EQ(ui.messages().size(), 1u);
    const std::string& told = ui.messages()[0].text;
    for (const char* bank : {"bank 1: ", c.reason}) EXPECT_NE(told.find(bank), std::string::npos) << told;
    EXPECT_EQ(told.find("bank 0"), std::string::npos) << told;
    // A Refresh the node answers shows the names again and says nothing.
    link.node().clearFaults();
    ui.clear();
    w->Button(swmcmd::kRefresh)->click();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    EXPECT_EQ(rowTexts(*w, 1, "1")[3], "R3C02");
    for (const auto& m : ui.messages()) ADD_FAILURE() << m.text;
}

INSTANTIATE_TEST_SUITE_P(Reads, SwmUnreadReleaseNames,
                         ::testing::Values(UnreadNameCase{"Silent", sim::Fault::Silence, "the node did not answer"},
                                           UnreadNameCase{"Refused", sim::Fault::RefuseFunctional,
                                                          "functional error"}),
                         [](const auto& i) { return std::string(i.param.name); });

// A bank whose release name the node refused does not hide the next bank's name; a name the node left
// unanswered ends the unit's name reads, so a silent node costs one wait, not one per bank, and a unit
// whose names got no answer at all ends the read there: its file transfer would only wait out the same
// silence.
struct BankZeroNameCase {
    const char* name;
    sim::Fault fault;
    std::size_t bankOneAsked;  // reads of bank 1's name, over both units
    const char* bankOne;       // what unit 1's bank 1 shows; null: the read ends with no list
};

void PrintTo(const BankZeroNameCase& c, std::ostream* os) {
    *os << c.name;
}

class SwmBankZeroName : public SwmSilentFlow, public ::testing::WithParamInterface<BankZeroNameCase> {};

TEST_P(SwmBankZeroName, ARefusedNameLetsTheNextBankBeReadAndSilenceEndsTheUnitsReads) {
    const BankZeroNameCase& c = GetParam();
    tftp::setTiming(timing);  // the file transfers answer
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    link.node().injectFault("k:11,1,200,10,1,0", c.fault);
    link.node().clearReceived();
    ui.clear();
    ui.answerMessage(fw::IdOk);
    ASSERT_TRUE(frame().Execute(32137));
    auto* w = dynamic_cast<CSwmWindow*>(frame().GetViewSlot(11));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFor([&] { return w->Logic().State().word == 0 && !ui.messages().empty(); })) << stateOf(*w);
    std::size_t asked = 0;
    for (const std::string& r : link.node().received()) asked += r.rfind("k:11,1,200,10,1,1", 0) == 0 ? 1 : 0;
    EXPECT_EQ(asked, c.bankOneAsked);
    ASSERT_EQ(ui.messages().size(), 1u);
    if (!c.bankOne) {
        EXPECT_EQ(ui.messages()[0].text, "The node does not answer. The software configuration was not read.");
        EXPECT_FALSE(w->Logic().State().loaded);
        EXPECT_EQ(swmtest::NotAllNotRead(w->Logic().Rows()), "");
        return;
    }
    ASSERT_TRUE(w->Logic().State().loaded);
    EXPECT_EQ(rowTexts(*w, 1, "0")[3], "Not read");
    EXPECT_EQ(rowTexts(*w, 1, "1")[3], c.bankOne);
    EXPECT_NE(ui.messages()[0].text.find("bank 0: "), std::string::npos) << ui.messages()[0].text;
}

INSTANTIATE_TEST_SUITE_P(Reads, SwmBankZeroName,
                         ::testing::Values(BankZeroNameCase{"Refused", sim::Fault::RefuseFunctional, 2, "R3C02"},
                                           BankZeroNameCase{"Silent", sim::Fault::Silence, 0, nullptr}),
                         [](const auto& i) { return std::string(i.param.name); });

// A copy from a far end to this node names the far end's hop back here, as the far-end manager gives it
// (its managed tarvex + 1). A hop it calls down, a refused read or none answered stops the copy before the
// destination is erased, and says why.
struct ReverseHopCase {
    const char* name;
    const char* managed;  // what the far-end manager answers for hop 1, or null
    sim::Fault fault;
    const char* copy;     // the copy the far end is told, or null: none, nor any erase
    const char* told;     // part of what the user is told
};

void PrintTo(const ReverseHopCase& c, std::ostream* os) {
    *os << c.name;
}

class SwmReverseHop : public SwmSilentFlow, public ::testing::WithParamInterface<ReverseHopCase> {};

TEST_P(SwmReverseHop, TheCopyFromAFarEndNamesItsHopBackOrStopsBeforeTheErase) {
    const ReverseHopCase& c = GetParam();
    tftp::setTiming(timing);  // the file transfers answer
    ASSERT_TRUE(start());
    // The far indoor unit runs the near one's release: its software may be copied here.
    sameIndoorRelease();
    ASSERT_TRUE(connection().Connect());
    stopPoller();
    if (c.managed) link.node().setValue("k:20,4,1", c.managed);
    link.node().injectFault("k:20,4,1", c.fault);
    ui.clear();
    ui.onMessage([](const fw::MessageRequest& r) {
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    link.node().clearFaults();
    const BankState before = nodeBank(link.node(), 1, 1);
    link.node().clearReceived();
    link.farNode(1).clearReceived();
    pick(*w, {row(*w, 1001, "0")});
    const auto copyDlg = tickCopyTarget("IUA:ORVU 19 - bank 1");
    w->Button(swmcmd::kCopy)->click();
    ASSERT_EQ(w->Logic().Tasks().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return idle(*w) && w->Logic().Tasks()[0].item->GetTaskStatus() != swmtext::kWorking; }))
        << stateOf(*w);
    auto sent = [](const std::vector<std::string>& got, const std::string& prefix) {
        std::string found;
        for (const std::string& r : got)
            if (r.rfind(prefix, 0) == 0) found += r + ";";
        return found;
    };
    std::string told;
    for (const auto& m : ui.messages()) told += m.text + "\n";
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    if (c.copy) {
        EXPECT_EQ(sent(link.farNode(1).received(), "m:11,1,200,2,"), c.copy);
        return;
    }
    EXPECT_EQ(w->Logic().Tasks()[0].item->GetTaskStatus(), swmtext::kFailed);
    EXPECT_EQ(sent(link.node().received(), "m:11,"), "");
    EXPECT_EQ(sent(link.farNode(1).received(), "m:11,"), "");
    const BankState after = nodeBank(link.node(), 1, 1);
    EXPECT_EQ(after.status, before.status);
    EXPECT_EQ(after.version, before.version);
}

INSTANTIATE_TEST_SUITE_P(
    Copy, SwmReverseHop,
    ::testing::Values(
        ReverseHopCase{"Up", "2", sim::Fault::None, "m:11,1,200,2,0,3,1;", ""},
        ReverseHopCase{"Down", "255", sim::Fault::None, nullptr, "over hop 1 is not known: the hop is down"},
        ReverseHopCase{"RefusedFunctional", nullptr, sim::Fault::RefuseFunctional, nullptr,
                       "the node refused its read (functional error)"},
        ReverseHopCase{"RefusedIllegal", nullptr, sim::Fault::RefuseIllegal, nullptr,
                       "the node refused its read (illegal command)"},
        ReverseHopCase{"Silent", nullptr, sim::Fault::Silence, nullptr, "over hop 1 is not known: the node did not answer its read"}),
    [](const auto& i) { return std::string(i.param.name); });

// Each operation of the window on a node that leaves its first command unanswered: its Stop is offered
// while it waits (a copy task's while its row still reads "working"), ends the wait on the node, sends
// nothing more of it, and the window says it was stopped, not that the node did not answer. Left
// alone, the operation ends once the link gives its one command up, and says the node did not answer.
struct SilentOperationCase {
    const char* name;
    const char* silenced;  // the operation's first command
    void (*run)(CSwmWindow&);
    bool task;  // a copy or download task: its row tells how it ended
    bool stop;
    bool image = false;  // the user picks an image to download (of the unit's own program)
};

void PrintTo(const SilentOperationCase& c, std::ostream* os) {
    *os << c.name << (c.stop ? ", stopped" : ", left alone");
}

class SwmSilentOperation : public SwmSilentFlow, public ::testing::WithParamInterface<SilentOperationCase> {};

TEST_P(SwmSilentOperation, ItsStopEndsTheWaitAndReadsAsAStopAndLeftAloneItSaysTheNodeDidNotAnswer) {
    const SilentOperationCase& c = GetParam();
    // The node's file transfers answer: they keep their usual time, however busy the machine.
    tftp::setTiming(timing);
    if (c.stop) {
        // The wait can end only on the Stop.
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = link.nodeName() + ",TIME=60000,RETRY=0";
            return true;
        });
    }
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    const std::size_t openedAt = log.all().size();
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr) << toldAndLink(openedAt);
    ui.clear();
    ui.onMessage([](const fw::MessageRequest& r) {
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    link.node().injectFault(c.silenced, sim::Fault::Silence);
    link.node().clearReceived();
    const std::size_t logAt = log.all().size();
    auto sent = [&](const std::string& prefix, std::size_t from) {
        const auto got = link.node().received();
        for (std::size_t i = from; i < got.size(); ++i)
            if (got[i].rfind(prefix, 0) == 0) return true;
        return false;
    };
    if (c.image) {
        std::string code;
        ASSERT_EQ(w->Logic().Doc().ReadProductCode(1, code), 1);
        ui.answerFile(writeImage("silent.bin", code, "R6K", 16 * 1024));
    }
    pick(*w, {row(*w, 1, c.task && !c.image ? "0" : "1")});
    const auto copyDlg = tickCopyTarget("IUA:ORVU 19 - bank 1");
    c.run(*w);
    // A wait that never ended says where the operation stood, what the user was told and what went
    // over the link.
    auto story = [&] {
        const auto& tasks = w->Logic().Tasks();
        return stateOf(*w) + ", task " + (tasks.empty() ? std::string("none") : tasks[0].item->GetTaskStatus()) +
               toldAndLink(logAt);
    };
    ASSERT_TRUE(waitFor([&] { return sent(c.silenced, 0); })) << story();
    auto status = [&] { return w->Logic().Tasks().empty() ? std::string() : w->Logic().Tasks()[0].item->GetTaskStatus(); };
    if (c.stop) {
        if (c.task) {
            EXPECT_EQ(status(), swmtext::kWorking);
            w->TasksList()->setFocus();
            w->SetTasksActive(true);
            w->TasksList()->clearSelection();
            w->TasksList()->topLevelItem(0)->setSelected(true);
        }
        w->UpdateCommandStates();
        ASSERT_TRUE(w->Button(swmcmd::kStop)->isEnabled()) << story();
        const std::size_t atStop = link.node().received().size();
        w->Button(swmcmd::kStop)->click();
        ASSERT_TRUE(waitFor([&] { return idle(*w); })) << story();
        // The wait ended on the Stop, and nothing more of the operation went out (the equipment window's
        // status rounds go on meanwhile).
        const std::string after = log.all().substr(logAt);
        EXPECT_NE(after.find("(cancelled)"), std::string::npos) << after;
        EXPECT_EQ(after.find("(no answer in time)"), std::string::npos) << after;
        EXPECT_FALSE(sent("m:11,", atStop)) << ::testing::PrintToString(link.node().received());
        std::string told;
        for (const auto& m : ui.messages()) told += m.text + "\n";
        EXPECT_EQ(told.find("did not answer"), std::string::npos) << told;
        if (c.task) {
            // A copy stopped while its erase waited: the node was never told to copy.
            EXPECT_EQ(status(), c.image ? swmtext::kStopped : swmtext::kStoppedBeforeStart);
        } else {
            EXPECT_NE(told.find("stopped by the user"), std::string::npos) << told;
        }
    } else {
        ASSERT_TRUE(waitFor([&] { return idle(*w) && (!c.task || status() != swmtext::kWorking); })) << story();
        std::string told;
        for (const auto& m : ui.messages()) told += m.text + "\n";
        EXPECT_NE(told.find("the node did not answer"), std::string::npos) << told;
        if (c.task) {
            EXPECT_EQ(status(), swmtext::kFailed);
        }
        // One give-up of the link, not one per try or per bank.
        const std::string after = log.all().substr(logAt);
        std::size_t giveUps = 0;
        for (auto at = after.find("(no answer in time)"); at != std::string::npos;
             at = after.find("(no answer in time)", at + 1))
            ++giveUps;
        EXPECT_EQ(giveUps, 1u) << after;
    }
    link.node().clearFaults();
}

void swmErase(CSwmWindow& w) {
    w.Button(swmcmd::kErase)->click();
}
void swmActivate(CSwmWindow& w) {
    w.Button(swmcmd::kActivate)->click();
}
void swmValidate(CSwmWindow& w) {
    w.Logic().Validate();
}
void swmLabel(CSwmWindow& w) {
    w.Logic().ChangeUserLabel("Field release");
}
void swmCopy(CSwmWindow& w) {
    w.Button(swmcmd::kCopy)->click();
}
void swmDownload(CSwmWindow& w) {
    w.Button(swmcmd::kDownload)->click();
}

std::vector<SilentOperationCase> swmSilentOperations() {
    const SilentOperationCase kinds[] = {
        {"Erase", "m:11,1,3,", swmErase, false, false},        {"Activate", "m:11,1,2,1,", swmActivate, false, false},
        {"Validate", "m:11,1,5,", swmValidate, false, false},  {"UserLabel", "m:11,1,4,1,", swmLabel, false, false},
        {"Copy", "m:11,1,3,", swmCopy, true, false},
        // The download's first command asks whether the unit is ready.
        {"Download", "k:11,1,200,0", swmDownload, true, false, true},
    };
    std::vector<SilentOperationCase> out;
    for (bool stop : {true, false})
        for (SilentOperationCase k : kinds) {
            k.stop = stop;
            out.push_back(k);
        }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Operations, SwmSilentOperation, ::testing::ValuesIn(swmSilentOperations()),
                         [](const auto& i) { return std::string(i.param.name) + (i.param.stop ? "Stopped" : "LeftAlone"); });

// The read of the banks after an operation, when units do not answer their release names: such a unit
// gets no file transfer (which would wait out the same silence), its rows say it was not read, the
// other units keep what they read, and the window says which did not answer. After an activation a
// unit may be restarting: it is asked again a few times, and one that comes back is read fully.
struct SilentRefreshCase {
    const char* name;
    void (*run)(CSwmWindowLogic&);
    std::vector<std::pair<int, const char*>> banks;  // the banks operated on
    bool farSilent;          // the far node's names go unanswered, else the near node's
    int silentTries;         // name reads left unanswered, the link's repeats counted (-1: all)
    std::size_t giveUps;     // the link's whole wait on silence from the operation on, in its give-ups
    const char* said;        // the start of the one message; null: none
    std::vector<int> unread;  // units whose rows say "Not read"
};

void PrintTo(const SilentRefreshCase& c, std::ostream* os) {
    *os << c.name;
}

class SwmSilentRefresh : public SwmSilentFlow, public ::testing::WithParamInterface<SilentRefreshCase> {};

TEST_P(SwmSilentRefresh, UnitsThatDoNotAnswerGetNoFileTransferAndTheirRowsSaySo) {
    const SilentRefreshCase& c = GetParam();
    CSwmWindow* w = openOnBanks(c.banks);
    ASSERT_NE(w, nullptr);
    sim::SimNode& silent = c.farSilent ? link.farNode(1) : link.node();
    silent.injectFault("k:11,1,200,10,", sim::Fault::Silence, c.silentTries);
    auto near = sim::swStore(link.node());
    auto far = sim::swStore(link.farNode(1));
    auto listReads = [](const std::shared_ptr<sim::SwStore>& store, int unit) {
        std::lock_guard<std::mutex> g(store->mutex);
        return store->listReads[unit];
    };
    std::map<int, int> before;
    for (const auto& [unit, bank] : c.banks) before[unit] = listReads(unit > 1000 ? far : near, unit);
    const int datagrams = near->transferDatagrams;
    const std::size_t at = log.all().size();
    c.run(w->Logic());
    ASSERT_TRUE(waitFor([&] { return w->Logic().State().word == 0; })) << stateOf(*w);
    EXPECT_EQ(giveUpsWaited(at), c.giveUps) << log.all().substr(at);
    std::vector<std::string> told;
    for (const auto& m : ui.messages())
        if ((m.flags & fw::kButtonMask) != fw::kYesNo) told.push_back(m.text);
    if (c.said) {
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        EXPECT_EQ(told[0].rfind(c.said, 0), 0u) << told[0];
    } else {
        EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
    }
    for (const auto& [unit, bank] : c.banks) {
        const bool unread = std::count(c.unread.begin(), c.unread.end(), unit) > 0;
        // A unit that did not answer gets no file transfer; the others are read.
        EXPECT_EQ(listReads(unit > 1000 ? far : near, unit) > before[unit], !unread) << unit;
        for (const char* b : {"0", "1"}) {
            const auto texts = rowTexts(*w, unit, b);
            EXPECT_EQ(texts[5] == "Not read", unread) << unit << "/" << b << ": " << texts[5];
            EXPECT_EQ(texts[3] == "Not read", unread) << unit << "/" << b << ": " << texts[3];
        }
    }
    if (c.unread.size() == c.banks.size() && !c.farSilent) {
        // Not one file transfer went out to a node that did not answer.
        EXPECT_EQ(near->transferDatagrams, datagrams);
    }
    for (int unit : c.unread) expectNoOperationOnUnread(*w, unit, c.banks.front().second);
    // Once the units answer, Refresh reads them all again.
    silent.clearFaults();
    ui.clear();
    w->BanksList()->setFocus();
    w->SetTasksActive(false);
    w->UpdateCommandStates();
    w->Button(swmcmd::kRefresh)->click();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    for (const auto& [unit, bank] : c.banks) EXPECT_NE(rowTexts(*w, unit, bank)[5], "Not read") << unit;
}

void swmRunLabel(CSwmWindowLogic& l) {
    l.ChangeUserLabel("Field");
}
void swmRunActivate(CSwmWindowLogic& l) {
    l.Activate();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SwmSilentRefresh,
    ::testing::Values(
        SilentRefreshCase{"LabelChangeOnASilentNode", swmRunLabel, {{1, "1"}}, false, -1, 1,
                          "The node does not answer. The banks were not read after the user label change: Refresh reads "
                          "them again.",
                          {1}},
        SilentRefreshCase{"ActivationOnAUnitThatStaysSilent", swmRunActivate, {{1, "1"}}, false, -1, 1,
                          "The node does not answer. The banks were not read after the activation: Refresh reads them "
                          "again.",
                          {1}},
        SilentRefreshCase{"ActivationOnAUnitThatComesBack", swmRunActivate, {{1, "1"}}, false, 2, 1, nullptr, {}},
        SilentRefreshCase{"ActivationOnAUnitBackAtItsSecondTry", swmRunActivate, {{1, "1"}}, false, 1, 1, nullptr, {}},
        SilentRefreshCase{"ActivationOfANearAndAFarUnitWhoseFarNodeStaysSilent", swmRunActivate,
                          {{1, "1"}, {1003, "0"}}, true, -1, 1,
                          "These units do not answer; their banks were not read after the activation", {1003}},
        SilentRefreshCase{"LabelChangeOfANearAndAFarUnitWhoseFarNodeIsSilent", swmRunLabel,
                          {{1, "1"}, {1003, "0"}}, true, -1, 1,
                          "These units do not answer; their banks were not read after the user label change", {1003}}),
    [](const auto& i) { return std::string(i.param.name); });

// The read of the banks after an operation, when the node refuses a unit's list: the banks of that unit
// say "Not read" instead of what the window held from before the operation (after a stop, every unit's
// of the read), the read goes on to the other units, the message names each refused unit with the
// node's reason, no operation is offered or sent on a bank not read, and Refresh reads them again.
struct RefreshTransferCase {
    const char* name;
    void (*run)(CSwmWindowLogic&);
    std::vector<std::pair<int, const char*>> banks;  // the banks operated on
    std::vector<const char*> refused;  // the unit lists the node refuses to send ("tftp:<unit>/SWUnitConf")
    std::vector<int> unread;  // units whose rows say "Not read"
    bool stop = false;  // instead, the node's file transfers are silent and the user stops the read
    sim::Fault fault = sim::Fault::RefuseIllegal;  // how the node spoils the lists in refused
    const char* reason = "access violation";       // what the message says of them
};

void PrintTo(const RefreshTransferCase& c, std::ostream* os) {
    *os << c.name;
}

class SwmRefreshTransferFailed : public SwmSilentFlow, public ::testing::WithParamInterface<RefreshTransferCase> {};

TEST_P(SwmRefreshTransferFailed, TheUnitsNotReadSaySoAndTheOthersShowWhatTheyRead) {
    const RefreshTransferCase& c = GetParam();
    CSwmWindow* w = openOnBanks(c.banks);
    ASSERT_NE(w, nullptr);
    if (c.stop) {
        holdTiming(true);
        link.node().injectFault("tftp", sim::Fault::Silence);
    } else {
        for (const char* list : c.refused) link.node().injectFault(list, c.fault, 1);
    }
    c.run(w->Logic());
    if (c.stop) {
        // The read of the banks that follows the operation waits on the node.
        ASSERT_TRUE(waitFor([&] { return w->Logic().State().phase == 1 && w->Logic().State().word != 0; }))
            << stateOf(*w);
        w->UpdateCommandStates();
        ASSERT_TRUE(w->Button(swmcmd::kStop)->isEnabled());
        w->Button(swmcmd::kStop)->click();
    }
    ASSERT_TRUE(waitFor([&] { return w->Logic().State().word == 0; })) << stateOf(*w);
    link.node().clearFaults();
    holdTiming(false);
    std::string told;
    for (const auto& m : ui.messages())
        if ((m.flags & fw::kButtonMask) != fw::kYesNo) told += m.text + "\n";
    for (const auto& [unit, bank] : c.banks) {
        const bool unread = std::count(c.unread.begin(), c.unread.end(), unit) > 0;
        for (const char* b : {"0", "1"}) {
            const auto texts = rowTexts(*w, unit, b);
            const BankState node = nodeBank(unit > 1000 ? link.farNode(1) : link.node(), unit % 1000,
                                            static_cast<std::uint32_t>(std::atoi(b)));
            if (unread) {
                for (int col : {3, 4, 5}) EXPECT_EQ(texts[static_cast<std::size_t>(col)], "Not read") << unit << "/" << b;
            } else {
                // What the read gave: the node's own state.
                static const char* const statuses[] = {"Valid", "Invalid", "Empty", "Locked"};
                ASSERT_GE(node.status, 0);
                EXPECT_EQ(texts[5], statuses[node.status]) << unit << "/" << b;
            }
        }
        // A refused unit is named with the node's reason; a unit read is not named.
        if (!c.stop) {
            const std::string name = w->Logic().Doc().FeName(unit);
            const int number = unit;
            const bool refused = std::any_of(c.refused.begin(), c.refused.end(), [number](const char* list) {
                return std::atoi(list + std::strlen("tftp:")) == number;
            });
            const auto at = told.find(name + ": ");
            if (refused) {
                ASSERT_NE(at, std::string::npos) << unit << ": " << told;
                EXPECT_NE(told.substr(at, told.find('\n', at) - at).find(c.reason), std::string::npos)
                    << unit << ": " << told;
            } else {
                EXPECT_EQ(told.find(name) != std::string::npos, unread) << unit << ": " << told;
            }
        }
        // The bank's property window says the same as its row.
        pick(*w, {row(*w, unit, bank)});
        fw::CommandRoute({w}).execute(swmcmd::kProperties);
        QPointer<CSwmPropertyWindow> props = w->findChild<CSwmPropertyWindow*>();
        ASSERT_FALSE(props.isNull());
        const auto texts = rowTexts(*w, unit, bank);
        EXPECT_EQ(props->Field(4005)->text().toStdString(), unread ? "Not read" : texts[2]) << unit;
        for (int field : {4006, 4007})
            EXPECT_EQ(props->Field(field)->text().toStdString(), texts[static_cast<std::size_t>(field == 4006 ? 5 : 4)])
                << unit << " " << field;
        if (unread) {
            EXPECT_EQ(props->Field(4008)->text().toStdString(), "Not read") << unit;
            // Nor is its user label shown as the node's.
            const QLineEdit* label = props->findChild<QLineEdit*>();
            EXPECT_TRUE(label->text().isEmpty()) << unit << ": " << label->text().toStdString();
            EXPECT_EQ(label->placeholderText().toStdString(), "Not read") << unit;
        }
        props->close();
    }
    for (int unit : c.unread) expectNoOperationOnUnread(*w, unit, c.banks.front().second);
    // An operation on another unit reads that unit's banks alone: the units not read stay so.
    ui.clear();
    pick(*w, {row(*w, 3, "1")});
    w->Logic().ChangeUserLabel("Later");
    ASSERT_TRUE(waitFor([&] { return w->Logic().State().word == 0; })) << stateOf(*w);
    EXPECT_EQ(nodeBank(link.node(), 3, 1).status, 0);
    for (int unit : c.unread) EXPECT_EQ(rowTexts(*w, unit, c.banks.front().second)[5], "Not read") << unit;
    // Once the node sends its lists, Refresh reads them all again.
    ui.clear();
    w->BanksList()->setFocus();
    w->SetTasksActive(false);
    w->UpdateCommandStates();
    w->Button(swmcmd::kRefresh)->click();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    for (const auto& [unit, bank] : c.banks) EXPECT_NE(rowTexts(*w, unit, bank)[5], "Not read") << unit;
}

void swmRunErase(CSwmWindowLogic& l) {
    l.Erase();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SwmRefreshTransferFailed,
    ::testing::Values(
        RefreshTransferCase{"EraseReadBackRefused", swmRunErase, {{1, "1"}}, {"tftp:1/SWUnitConf"}, {1}},
        RefreshTransferCase{"ActivationReadBackRefused", swmRunActivate, {{2, "1"}}, {"tftp:2/SWUnitConf"}, {2}},
        RefreshTransferCase{"LabelNearListRefusedTheOthersRead", swmRunLabel, {{1, "1"}, {2, "1"}, {1003, "0"}},
                            {"tftp:1/SWUnitConf"}, {1}},
        RefreshTransferCase{"LabelFarListRefused", swmRunLabel, {{1, "1"}, {1003, "0"}}, {"tftp:1003/SWUnitConf"},
                            {1003}},
        RefreshTransferCase{"LabelTwoListsRefused", swmRunLabel, {{1, "1"}, {2, "1"}, {1003, "0"}},
                            {"tftp:2/SWUnitConf", "tftp:1003/SWUnitConf"}, {2, 1003}},
        RefreshTransferCase{"EraseReadBackStopped", swmRunErase, {{1, "1"}}, {}, {1}, true},
        RefreshTransferCase{"LabelReadBackStopped", swmRunLabel, {{1, "1"}, {1003, "0"}}, {}, {1, 1003}, true},
        RefreshTransferCase{"EraseReadBackCutShort", swmRunErase, {{1, "1"}}, {"tftp:1/SWUnitConf"}, {1}, false,
                            sim::Fault::Short, "cut short"},
        RefreshTransferCase{"LabelFarListCutShortTheOthersRead", swmRunLabel, {{1, "1"}, {2, "1"}, {1003, "0"}},
                            {"tftp:1003/SWUnitConf"}, {1003}, false, sim::Fault::Short, "cut short"}),
    [](const auto& i) { return std::string(i.param.name); });

// The opening read of the banks when the node refuses one unit's list (its file transfer answers with
// an error): that unit alone says "Not read", every other unit, near and far, shows the banks the node
// gave, and one message names the unit with the node's reason.
class SwmRefusedUnitList : public SwmSimFlow, public ::testing::WithParamInterface<int> {};

TEST_P(SwmRefusedUnitList, OnlyThatUnitIsNotReadAndTheOthersAreRead) {
    const int refused = GetParam();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    link.node().injectFault("tftp:" + std::to_string(refused) + "/SWUnitConf", sim::Fault::RefuseIllegal);
    ui.clear();
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    ASSERT_TRUE(frame().Execute(32137));
    auto* w = dynamic_cast<CSwmWindow*>(frame().GetViewSlot(11));
    ASSERT_NE(w, nullptr);
    // Read once it listed the units and no longer waits on the node.
    ASSERT_TRUE(waitFor([&] {
        return w->Logic().Doc().GetNumberOfFEs() > 0 && w->Logic().State().word == 0 &&
               w->Logic().Doc().Core().Manager().Idle();
    })) << stateOf(*w);
    link.node().clearFaults();
    static const char* const statuses[] = {"Valid", "Invalid", "Empty", "Locked"};
    CDunmere& core = w->Logic().Doc().Core();
    ASSERT_EQ(core.GetNumberOfFEs(), 6);
    for (int i = 0; i < core.GetNumberOfFEs(); ++i) {
        const int unit = core.GetFENumber(i);
        SCOPED_TRACE(unit);
        if (unit == refused) {
            const auto& rows = w->Logic().Rows();
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const SwmBankRow& r) {
                return r.texts[0] == w->Logic().Doc().FeName(unit);
            });
            ASSERT_NE(it, rows.end());
            EXPECT_EQ(it->unit, nullptr);
            EXPECT_EQ(it->texts[5], "Not read");
            continue;
        }
        for (std::uint32_t bank : {0u, 1u}) {
            const BankState node = nodeBank(unit > 1000 ? link.farNode(1) : link.node(), unit % 1000, bank);
            ASSERT_GE(node.status, 0);
            EXPECT_EQ(rowTexts(*w, unit, std::to_string(bank))[5], statuses[node.status]) << bank;
        }
    }
    std::string told;
    for (const auto& m : ui.messages()) told += m.text + "\n";
    ASSERT_EQ(ui.messages().size(), 1u) << told;
    EXPECT_NE(told.find(w->Logic().Doc().FeName(refused) + ": "), std::string::npos) << told;
    EXPECT_NE(told.find("access violation"), std::string::npos) << told;
}

INSTANTIATE_TEST_SUITE_P(Reads, SwmRefusedUnitList, ::testing::Values(1, 2, 1003),
                         [](const auto& i) { return "Unit" + std::to_string(i.param); });

// The far units behind each of the four hops: every one the far model holds (a VAMO far node's indoor
// unit aside) is listed and its banks read as its far node holds them. A unit the node's status gives
// as gone (in the equipment window's status round), near or behind any hop, is left out, alone, and
// the user hears that units did not respond.
struct UnitGoneCase {
    const char* name;
    int unit;  // hop x 1000 + unit number; -1: none gone
};

void PrintTo(const UnitGoneCase& c, std::ostream* os) {
    *os << c.name;
}

class SwmFourFarEnds : public SwmSimFlow, public ::testing::WithParamInterface<UnitGoneCase> {
public:
    SwmFourFarEnds() : SwmSimFlow(true, "far_types") {}
    void SetUp() override {
        SwmSimFlow::SetUp();
        // The fault core, whose status rounds tell which units are gone.
        tesk::installAlarmWindows();
    }
};

TEST_P(SwmFourFarEnds, EachHopsUnitsAreListedAndReadAndOneGoneIsLeftOutAndSaid) {
    const UnitGoneCase& c = GetParam();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CEqvView* view = nullptr;
    for (int slot = 0; slot < 20 && !view; ++slot) view = dynamic_cast<CEqvView*>(frame().GetViewSlot(slot));
    ASSERT_NE(view, nullptr);
    CEqvStatusPoller* poller = view->Poller();
    ASSERT_TRUE(poller->WaitIdle([] { QApplication::processEvents(); }, 60000));
    if (c.unit >= 0) {
        sim::SimNode& node = c.unit >= 1000 ? link.farNode(c.unit / 1000) : link.node();
        std::vector<sim::Unit> units = node.units();
        for (sim::Unit& u : units)
            if (u.feNumber == c.unit % 1000) u.present = false;
        node.setUnits(units);
    }
    // A status round after that reads every far end's status.
    link.node().clearReceived();
    poller->RequestRead();
    for (int hop = 1; hop <= 4; ++hop) ASSERT_TRUE(waitForSent("k:20,2," + std::to_string(hop) + ",1")) << hop;
    ASSERT_TRUE(poller->WaitIdle([] { QApplication::processEvents(); }, 60000));
    ui.clear();
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    ASSERT_TRUE(frame().Execute(32137));
    auto* w = dynamic_cast<CSwmWindow*>(frame().GetViewSlot(11));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFor([&] { return idle(*w) && w->Logic().Doc().Core().Manager().Idle(); })) << stateOf(*w);
    static const char* const statuses[] = {"Valid", "Invalid", "Empty", "Locked"};
    for (const int unit : {1, 1001, 1003, 2001, 2003, 3001, 3003, 4002}) {
        SCOPED_TRACE(unit);
        if (unit == c.unit) {
            EXPECT_LT(row(*w, unit, "0"), 0);
            EXPECT_LT(row(*w, unit, "1"), 0);
            continue;
        }
        sim::SimNode& node = unit >= 1000 ? link.farNode(unit / 1000) : link.node();
        for (std::uint32_t bank : {0u, 1u}) {
            const BankState held = nodeBank(node, unit % 1000, bank);
            ASSERT_GE(held.status, 0) << bank;
            EXPECT_EQ(rowTexts(*w, unit, std::to_string(bank))[5], statuses[held.status]) << bank;
        }
    }
    std::string told;
    for (const auto& m : ui.messages()) told += m.text + "\n";
    if (c.unit >= 0)
        EXPECT_EQ(told, "One or more units did not respond.\nPlease refresh Equipment View and Software window.\n");
    else
        EXPECT_TRUE(told.empty()) << told;
}

INSTANTIATE_TEST_SUITE_P(Hops, SwmFourFarEnds,
                         ::testing::Values(UnitGoneCase{"NoneGone", -1}, UnitGoneCase{"NearUnitGone", 1},
                                           UnitGoneCase{"GoneBehindHop1", 1003}, UnitGoneCase{"GoneBehindHop4", 4002}),
                         [](const auto& i) { return std::string(i.param.name); });

// The read of the banks when a far node leaves its units' release names unanswered: those units get
// no file transfer, each has one row saying it was not read, the near units are read in full, and
// one message names the units.
TEST_F(SwmSilentFlow, FarUnitsThatDoNotAnswerAreNotReadAndTheNearOnesAre) {
    tftp::setTiming(timing);
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ASSERT_NO_FATAL_FAILURE(stopPoller());
    link.farNode(1).injectFault("k:11,1,200,10,", sim::Fault::Silence);
    ui.clear();
    ui.answerMessage(fw::IdOk);
    auto far = sim::swStore(link.farNode(1));
    const std::size_t at = log.all().size();
    ASSERT_TRUE(frame().Execute(32137));
    auto* w = dynamic_cast<CSwmWindow*>(frame().GetViewSlot(11));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFor([&] { return w->Logic().State().word == 0 && !ui.messages().empty(); })) << stateOf(*w);
    ASSERT_TRUE(w->Logic().State().loaded);
    // One give-up per far unit, no file transfer for either.
    EXPECT_EQ(giveUps(at), 2u) << log.all().substr(at);
    {
        std::lock_guard<std::mutex> g(far->mutex);
        EXPECT_EQ(far->listReads[1001], 0);
        EXPECT_EQ(far->listReads[1003], 0);
    }
    EXPECT_EQ(rowTexts(*w, 1, "0")[3], "R4A07");
    std::vector<std::string> notRead;
    for (const SwmBankRow& r : w->Logic().Rows()) {
        if (r.unit) {
            EXPECT_LT(r.unit->GetFE(), 1000);
            continue;
        }
        EXPECT_EQ(r.texts[1], "1");
        EXPECT_EQ(r.texts[5], "Not read");
        notRead.push_back(r.texts[0]);
    }
    EXPECT_EQ(notRead.size(), 2u);
    ASSERT_EQ(ui.messages().size(), 1u);
    const std::string& told = ui.messages()[0].text;
    EXPECT_EQ(told.rfind("These units do not answer; their banks were not read (Refresh reads them again):", 0), 0u)
        << told;
    for (const std::string& name : notRead) EXPECT_NE(told.find(name + " (hop 1)"), std::string::npos) << told;
    // The rows of units not read offer nothing to act on.
    const int last = static_cast<int>(w->Logic().Rows().size()) - 1;
    pick(*w, {last});
    for (int id : {swmcmd::kErase, swmcmd::kActivate, swmcmd::kValidate, swmcmd::kCopy, swmcmd::kDownload})
        EXPECT_FALSE(w->Logic().IsCommandEnabled(id)) << id;
    // Once the far node answers, Refresh reads its units.
    link.farNode(1).clearFaults();
    ui.clear();
    w->Button(swmcmd::kRefresh)->click();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    EXPECT_GE(row(*w, 1003, "1"), 0);
    for (const SwmBankRow& r : w->Logic().Rows()) EXPECT_NE(r.unit, nullptr);
    EXPECT_TRUE(ui.messages().empty());
}

// A hop that went down since the equipment window last looked: the first far unit left unanswered has
// the near node asked whether its hop is down; the hop's other units are then not asked (one wait, not
// one per unit), no file transfer goes over it, and the user hears that the hop is down.
TEST_F(SwmSilentFlow, FarUnitsBehindAHopThatWentDownCostOneWaitAndAreSaid) {
    tftp::setTiming(timing);
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ASSERT_NO_FATAL_FAILURE(stopPoller());
    link.node().setValue("hop.1.down", "1");
    ui.clear();
    ui.answerMessage(fw::IdOk);
    auto far = sim::swStore(link.farNode(1));
    const std::size_t at = log.all().size();
    ASSERT_TRUE(frame().Execute(32137));
    auto* w = dynamic_cast<CSwmWindow*>(frame().GetViewSlot(11));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFor([&] { return w->Logic().State().word == 0 && !ui.messages().empty(); })) << stateOf(*w);
    EXPECT_EQ(giveUps(at), 1u) << log.all().substr(at);
    {
        std::lock_guard<std::mutex> g(far->mutex);
        EXPECT_EQ(far->listReads[1001], 0);
        EXPECT_EQ(far->listReads[1003], 0);
    }
    EXPECT_EQ(rowTexts(*w, 1, "0")[3], "R4A07");
    std::vector<std::string> notRead;
    for (const SwmBankRow& r : w->Logic().Rows())
        if (!r.unit) notRead.push_back(r.texts[0]);
    EXPECT_EQ(notRead.size(), 2u);
    ASSERT_EQ(ui.messages().size(), 1u);
    const std::string& told = ui.messages()[0].text;
    for (const std::string& name : notRead)
        EXPECT_NE(told.find(name + " (hop 1: the hop is down)"), std::string::npos) << told;
    // The hop back up: Refresh reads its units.
    link.node().setValue("hop.1.down", "0");
    ui.clear();
    w->Button(swmcmd::kRefresh)->click();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    EXPECT_GE(row(*w, 1003, "1"), 0);
    for (const SwmBankRow& r : w->Logic().Rows()) EXPECT_NE(r.unit, nullptr);
    EXPECT_TRUE(ui.messages().empty());
}

// Each road that stops an operation waiting on a node that does not answer (far longer than the test
// may wait): the road asks the worker to stop and goes on, the worker's wait ends on that stop (not
// on the link's give-up), and nothing of the software core runs afterwards.
enum class SwmStopRoad { Stop, StopFromTheTasksList, Close, CloseBox, Exit, Disconnect };

struct StopRoadCase {
    const char* name;
    SwmStopRoad road;
    bool task;  // a copy task rather than a bank operation (erase)
};

void PrintTo(const StopRoadCase& c, std::ostream* os) {
    *os << c.name;
}

class SwmStopRoads : public SwmSilentFlow, public ::testing::WithParamInterface<StopRoadCase> {};

TEST_P(SwmStopRoads, TheRoadAsksTheWorkerToStopAndNothingIsLeftRunning) {
    const StopRoadCase& c = GetParam();
    tftp::setTiming(timing);
    CApwConnection::SetNodeChooser([this](std::string& a) {
        a = link.nodeName() + ",TIME=60000,RETRY=0";
        return true;
    });
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ASSERT_NO_FATAL_FAILURE(stopPoller());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    CDunmere& core = w->Logic().Doc().Core();
    ui.clear();
    ui.onMessage([](const fw::MessageRequest& r) {
        const int buttons = r.flags & fw::kButtonMask;
        return buttons == fw::kYesNo || buttons == fw::kYesNoCancel ? fw::IdYes : fw::IdOk;
    });
    link.node().injectFault("m:11,1,3,", sim::Fault::Silence);
    link.node().clearReceived();
    const std::size_t at = log.all().size();
    pick(*w, {row(*w, 1, c.task ? "0" : "1")});
    const auto copyDlg = tickCopyTarget("IUA:ORVU 19 - bank 1");
    w->Button(c.task ? swmcmd::kCopy : swmcmd::kErase)->click();
    ASSERT_TRUE(waitForSent("m:11,1,3,")) << stateOf(*w);
    bool gone = false;
    switch (c.road) {
        case SwmStopRoad::Stop:
        case SwmStopRoad::StopFromTheTasksList:
            if (c.road == SwmStopRoad::StopFromTheTasksList) pickFirstTask(*w);
            w->UpdateCommandStates();
            ASSERT_TRUE(w->Button(swmcmd::kStop)->isEnabled());
            w->Button(swmcmd::kStop)->click();
            ASSERT_TRUE(waitFor([&] { return w->Logic().State().word == 0 || idle(*w); })) << stateOf(*w);
            ASSERT_TRUE(waitFor([&] { return core.Manager().Idle(); }));
            break;
        case SwmStopRoad::Close:
            ASSERT_NO_FATAL_FAILURE(closeBy(*w, CloseRoad::Close));
            gone = true;
            break;
        case SwmStopRoad::CloseBox:
            ASSERT_NO_FATAL_FAILURE(closeBy(*w, CloseRoad::CloseBox));
            gone = true;
            break;
        case SwmStopRoad::Exit:
            ASSERT_NO_FATAL_FAILURE(closeBy(*w, CloseRoad::Exit));
            gone = true;
            break;
        case SwmStopRoad::Disconnect:
            ASSERT_NO_FATAL_FAILURE(closeBy(*w, CloseRoad::Disconnect));
            gone = true;
            break;
    }
    // The worker's wait ends on the road's stop (the link's give-up is a minute away).
    ASSERT_TRUE(waitFor([&] { return log.all().find("(cancelled)", at) != std::string::npos; }))
        << log.all().substr(at);
    if (gone && c.road != SwmStopRoad::Exit) {
        ASSERT_TRUE(waitFor([&] { return frame().GetViewSlot(11) == nullptr; }));
    }
    const std::string after = log.all().substr(at);
    EXPECT_NE(after.find("(cancelled)"), std::string::npos) << after;
    EXPECT_EQ(after.find("(no answer in time)"), std::string::npos) << after;
    std::size_t erases = 0;
    for (const std::string& r : link.node().received()) erases += r.rfind("m:11,1,3,", 0) == 0 ? 1 : 0;
    EXPECT_EQ(erases, 1u);
    std::string told;
    for (const auto& m : ui.messages()) told += m.text + "\n";
    EXPECT_EQ(told.find("did not answer"), std::string::npos) << told;
    if (!gone && !c.task) {
        EXPECT_NE(told.find("The erase was stopped by the user."), std::string::npos) << told;
    }
    if (!gone && c.task) {
        // The copy stopped while its erase waited: the node was never told to copy.
        EXPECT_EQ(w->Logic().Tasks()[0].item->GetTaskStatus(), swmtext::kStoppedBeforeStart);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, SwmStopRoads,
                         ::testing::Values(StopRoadCase{"Stop", SwmStopRoad::Stop, false},
                                           StopRoadCase{"StopFromTheTasksList", SwmStopRoad::StopFromTheTasksList, true},
                                           StopRoadCase{"Close", SwmStopRoad::Close, false},
                                           StopRoadCase{"CloseBoxWithATask", SwmStopRoad::CloseBox, true},
                                           StopRoadCase{"CloseBox", SwmStopRoad::CloseBox, false},
                                           StopRoadCase{"Exit", SwmStopRoad::Exit, false},
                                           StopRoadCase{"ExitWithATask", SwmStopRoad::Exit, true},
                                           StopRoadCase{"Disconnect", SwmStopRoad::Disconnect, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// A road that asks the software window and then its own question (Disconnect, Exit, closing the
// equipment window): the user lets the window's copy task or erase go, then answers No to the road. The
// window stays as it was: its work still runs on the node, it is not closing, and its Stop still stops it.
struct DeclinedRoadCase {
    const char* name;
    int road;   // 0 Disconnect, 1 Exit, 2 the equipment window's close box
    bool task;  // a copy task rather than a bank operation (erase)
};

void PrintTo(const DeclinedRoadCase& c, std::ostream* os) {
    *os << c.name;
}

class SwmRoadDeclined : public SwmSilentFlow, public ::testing::WithParamInterface<DeclinedRoadCase> {};

TEST_P(SwmRoadDeclined, ANoToTheRoadLeavesTheSoftwareWindowWorking) {
    const DeclinedRoadCase& c = GetParam();
    tftp::setTiming(timing);
    CApwConnection::SetNodeChooser([this](std::string& a) {
        a = link.nodeName() + ",TIME=60000,RETRY=0";
        return true;
    });
    ASSERT_TRUE(start());
    app->GetRegistryInfo()->m_bVerifyOnClose = true;
    app->GetRegistryInfo()->m_bVerifyOnExit = true;
    ASSERT_TRUE(connection().Connect());
    ASSERT_NO_FATAL_FAILURE(stopPoller());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    std::vector<std::string> asked;
    // The window's own questions are agreed to; the road's own is declined.
    ui.clear();
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        const int buttons = r.flags & fw::kButtonMask;
        if (buttons == fw::kOkCancel) return fw::IdOk;
        const bool road = r.text.find("under way") == std::string::npos && r.text.find("erase") == std::string::npos;
        return buttons == fw::kYesNo && road ? fw::IdNo : fw::IdYes;
    });
    link.node().injectFault("m:11,1,3,", sim::Fault::Silence);
    link.node().clearReceived();
    const std::size_t at = log.all().size();
    pick(*w, {row(*w, 1, c.task ? "0" : "1")});
    const auto copyDlg = tickCopyTarget("IUA:ORVU 19 - bank 1");
    w->Button(c.task ? swmcmd::kCopy : swmcmd::kErase)->click();
    ASSERT_TRUE(waitForSent("m:11,1,3,")) << stateOf(*w);
    const std::uint16_t working = w->Logic().State().word;
    asked.clear();
    switch (c.road) {
        case 0: frame().Execute(32090); break;
        case 1: frame().Execute(57665); break;
        default: frame().GetDocumentSlot(1)->GetFrame()->close(); break;
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find(c.task ? "close the active task" : "is under way"), std::string::npos) << asked[0];
    EXPECT_NE(app->GetNodePtr(), nullptr);
    ASSERT_EQ(frame().GetViewSlot(11), w);
    EXPECT_FALSE(w->Logic().State().closing);
    EXPECT_EQ(w->Logic().State().word, working);
    if (c.task) {
        ASSERT_NE(w->Logic().ActiveTask(), nullptr);
        EXPECT_NE(w->Logic().ActiveTask()->item->GetTaskStatus(), swmtext::kStopped);
        pickFirstTask(*w);
    }
    EXPECT_EQ(log.all().find("(cancelled)", at), std::string::npos) << log.all().substr(at);
    // Still working: its Stop ends the wait on the node.
    w->UpdateCommandStates();
    ASSERT_TRUE(w->Button(swmcmd::kStop)->isEnabled());
    w->Button(swmcmd::kStop)->click();
    ASSERT_TRUE(waitFor([&] { return log.all().find("(cancelled)", at) != std::string::npos; }))
        << log.all().substr(at);
    ASSERT_TRUE(waitFor([&] { return w->Logic().Doc().Core().Manager().Idle(); }));
}

INSTANTIATE_TEST_SUITE_P(Roads, SwmRoadDeclined,
                         ::testing::Values(DeclinedRoadCase{"DisconnectWithATask", 0, true},
                                           DeclinedRoadCase{"ExitWithATask", 1, true},
                                           DeclinedRoadCase{"CloseTheEquipmentWindowWithATask", 2, true},
                                           DeclinedRoadCase{"Disconnect", 0, false},
                                           DeclinedRoadCase{"Exit", 1, false},
                                           DeclinedRoadCase{"CloseTheEquipmentWindow", 2, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// Closing the software window while the node copies between two units, with the copy's abort refused
// or left unanswered by the node: every road closes the window, and the main window then says once that
// the node did not confirm the stop, naming the destination bank and why, since the node may go on
// copying into it.
struct CopyCloseCase {
    const char* name;
    SwmSilentFlow::CloseRoad road;
    sim::Fault abort;
    const char* reason;
};

void PrintTo(const CopyCloseCase& c, std::ostream* os) {
    *os << c.name;
}

class SwmCloseDuringCopy : public SwmSilentFlow, public ::testing::WithParamInterface<CopyCloseCase> {};

TEST_P(SwmCloseDuringCopy, AStopTheNodeDidNotConfirmIsSaidOnceTheWindowIsGone) {
    const CopyCloseCase& c = GetParam();
    CSwmWindow* w = openAlone();
    ASSERT_NE(w, nullptr);
    {
        auto store = sim::swStore(link.node());
        std::lock_guard<std::mutex> g(store->mutex);
        store->copyStride = 0;  // the node's copy never ends by itself
    }
    ui.clear();
    std::vector<std::string> closeQuestions;
    ui.onMessage([&closeQuestions](const fw::MessageRequest& r) {
        const int buttons = r.flags & fw::kButtonMask;
        if (buttons == fw::kOkCancel) closeQuestions.push_back(r.text);
        return buttons == fw::kYesNo || buttons == fw::kYesNoCancel ? fw::IdYes : fw::IdOk;
    });
    link.node().injectFault("m:11,1,200,3", c.abort);
    link.node().clearReceived();
    auto sent = [&](const std::string& prefix) {
        for (const std::string& r : link.node().received())
            if (r.rfind(prefix, 0) == 0) return true;
        return false;
    };
    pick(*w, {row(*w, 3, "0")});
    const auto copyDlg = tickCopyTarget("Hop 1:FarEnd OU1A:ZentriVantor - bank 1");
    w->Button(swmcmd::kCopy)->click();
    ASSERT_TRUE(waitFor([&] { return sent("m:11,1,200,2,"); })) << stateOf(*w);
    ASSERT_NO_FATAL_FAILURE(closeBy(*w, c.road));
    auto said = [&] {
        std::vector<std::string> out;
        for (const auto& m : ui.messages())
            if (m.text.find("did not confirm the stop") != std::string::npos) out.push_back(m.text);
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return !said().empty(); })) << ::testing::PrintToString(link.node().received());
    if (c.road != CloseRoad::Exit) {
        ASSERT_TRUE(waitFor([&] { return frame().GetViewSlot(11) == nullptr; }));
    }
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
    EXPECT_TRUE(sent("m:11,1,200,3"));
    // The close's question said beforehand that the copy may go on and that this is told then.
    ASSERT_EQ(closeQuestions.size(), 1u) << ::testing::PrintToString(closeQuestions);
    EXPECT_NE(closeQuestions[0].find("it may go on copying into the destination bank after the window has closed, "
                                     "and a message says so then"),
              std::string::npos)
        << closeQuestions[0];
    const std::vector<std::string> told = said();
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0].rfind("The node did not confirm the stop of the copy to ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("ZentriVantor - bank 1: " + std::string(c.reason) +
                           ". The node may go on copying into that bank"),
              std::string::npos)
        << told[0];
}

INSTANTIATE_TEST_SUITE_P(
    Roads, SwmCloseDuringCopy,
    ::testing::Values(CopyCloseCase{"CloseRefused", SwmSilentFlow::CloseRoad::Close, sim::Fault::RefuseFunctional,
                                    "the node refused it ('#': not possible in the bank's present state)"},
                      CopyCloseCase{"CloseBoxSilent", SwmSilentFlow::CloseRoad::CloseBox, sim::Fault::Silence,
                                    "the node did not answer"},
                      CopyCloseCase{"DisconnectRefused", SwmSilentFlow::CloseRoad::Disconnect, sim::Fault::RefuseIllegal,
                                    "the node refused it ('?': the unit does not know the command)"},
                      CopyCloseCase{"ExitSilent", SwmSilentFlow::CloseRoad::Exit, sim::Fault::Silence, "the node did not answer"}),
    [](const auto& i) { return std::string(i.param.name); });

// A worker that is still busy when the close's wait for it runs out (time on the fake clock): the
// window goes, and the stop the node did not confirm is said in the main window when it comes.
class SwmLateStopOutcome : public SwmSilentFlow {
public:
    SwmLateStopOutcome() : SwmSilentFlow(true) {}
};

TEST_F(SwmLateStopOutcome, IsSaidInTheMainWindowWhenItComes) {
    CSwmWindow* w = openAlone();
    ASSERT_NE(w, nullptr);
    ui.clear();
    ui.onMessage([](const fw::MessageRequest& r) {
        const int buttons = r.flags & fw::kButtonMask;
        return buttons == fw::kYesNo || buttons == fw::kYesNoCancel ? fw::IdYes : fw::IdOk;
    });
    // A copy's worker that ignores the stop until the test lets it go, then reports what an abort the
    // node left unanswered reports.
    struct HeldCopy : CSwmTransaction {
        std::shared_future<void> go;
        long Execute() override {
            go.wait();
            return 0;
        }
        long OnStopped() override {
            const SSwmErrorDetail detail{3, 1, "the node did not answer"};
            ReportStopOutcome(swm::kStopNotConfirmed, &detail);
            return 0;
        }
    };
    std::promise<void> release;
    auto held = std::make_unique<HeldCopy>();
    held->go = release.get_future().share();
    CSwmDocCore& doc = w->Logic().Doc();
    const std::string unitName = doc.FeName(3);
    ASSERT_FALSE(unitName.empty());
    const long tid = doc.Core().Manager().Register(std::move(held), 3, &doc.Callback());
    ASSERT_GE(tid, 0);
    ASSERT_EQ(doc.Core().Manager().Resume(tid), tid);
    auto said = [&] {
        std::vector<std::string> out;
        for (const auto& m : ui.messages())
            if (m.text.find("did not confirm the stop") != std::string::npos) out.push_back(m.text);
        return out;
    };
    {
        // Time moves on while the window closes: the close's wait runs out, the held worker goes on.
        ASSERT_NE(clock, nullptr);
        std::atomic<bool> closed{false};
        std::thread mover([&] {
            while (!closed) {
                clock->clock().advance(base::Millis(1000));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        closeBy(*w, CloseRoad::CloseBox);
        closed = true;
        mover.join();
    }
    EXPECT_EQ(frame().GetViewSlot(11), nullptr);
    EXPECT_TRUE(said().empty());
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return !said().empty(); }));
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
    const std::vector<std::string> told = said();
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0], "The node did not confirm the stop of the copy to " + unitName +
                           " - bank 1: the node did not answer. The node may go on copying into that bank: the "
                           "Software window reads the banks again when it opens.");
}

// A user label the node cannot take (a comma splits the node's command) keeps the Change User Label
// dialog open with what was typed and the reason; a good label then goes to the node alone.
TEST_F(SwmSilentFlow, ALabelTheNodeCannotTakeKeepsItsDialogWithTheReason) {
    CSwmWindow* w = openAlone();
    ASSERT_NE(w, nullptr);
    ui.clear();
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    pick(*w, {row(*w, 3, "1")});
    link.node().clearReceived();
    bool keptOpen = false;
    std::string keptText;
    int shown = 0;
    tesktest::ModalWatch<QDialog> answer([&](QDialog& dlg) {
        if (dlg.windowTitle() != "Change User Label") return;
        ++shown;
        auto* edit = dlg.findChild<QLineEdit*>();
        auto* box = dlg.findChild<QDialogButtonBox*>();
        if (!edit || !box) return dlg.reject();
        edit->setText("NORTH,MAST");
        box->button(QDialogButtonBox::Ok)->click();
        keptOpen = dlg.isVisible();
        keptText = edit->text().toStdString();
        tesktest::shoot(dlg, "swm-label-refused.png");
        edit->setText("NORTH MAST");
        box->button(QDialogButtonBox::Ok)->click();
    });
    w->UpdateCommandStates();
    ASSERT_TRUE(w->Logic().IsCommandEnabled(swmcmd::kUserLabel));
    fw::CommandRoute({w}).execute(swmcmd::kUserLabel);
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(keptText, "NORTH,MAST");
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages()[0].text, swmtext::kLabelNotAllowed);
    std::vector<std::string> labelled;
    for (const std::string& r : link.node().received())
        if (r.find("NORTH") != std::string::npos) labelled.push_back(r);
    ASSERT_EQ(labelled.size(), 1u) << ::testing::PrintToString(link.node().received());
    EXPECT_NE(labelled[0].find("NORTH MAST"), std::string::npos) << labelled[0];
}

// Stops at random moments of random bank operations against a node that answers, answers slowly
// (busy, then retried) or falls silent. Every report of the core is held at a gate while the Stop is
// pressed: a Stop that waited for the worker would find it held there. Each Stop returns with the
// window still waiting for the worker's end, or (the worker was already through) shows the stop at
// once with no report of it held; then the window ends with one message, nothing of the core runs,
// and nothing arrives later.
TEST_F(SwmSilentFlow, StopsAtRandomMomentsNeverWaitAndLeaveNothingRunning) {
    // The link never gives up by itself: a command the node leaves unanswered waits until the Stop
    // (or the Cancel of the read that follows an operation) ends it, however slow the machine.
    CApwConnection::SetNodeChooser([this](std::string& a) {
        a = link.nodeName() + ",TIME=60000,RETRY=0";
        return true;
    });
    tftp::setTiming(timing);
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ASSERT_NO_FATAL_FAILURE(stopPoller());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    CSwmWindowLogic& logic = w->Logic();
    CDunmere& core = logic.Doc().Core();
    ui.clear();
    ui.onMessage([](const fw::MessageRequest& r) {
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool hold = false;
        int held = 0;
        std::vector<SSwmTransactionReport> passed;  // for the window's thread
    } gate;
    logic.Doc().Callback().SetSink([&gate](const SSwmTransactionReport& r) {
        std::unique_lock<std::mutex> g(gate.m);
        ++gate.held;
        gate.cv.wait(g, [&] { return !gate.hold; });
        --gate.held;
        gate.passed.push_back(r);
    });
    // The window's thread takes what passed the gate, in order.
    QTimer deliver;
    QObject::connect(&deliver, &QTimer::timeout, w, [&gate, w] {
        std::vector<SSwmTransactionReport> reports;
        {
            std::lock_guard<std::mutex> g(gate.m);
            reports.swap(gate.passed);
        }
        for (const auto& r : reports) w->Logic().OnCoreReport(r);
        if (!reports.empty()) w->UpdateCommandStates();
    });
    deliver.start(1);
    auto setHold = [&](bool on) {
        {
            std::lock_guard<std::mutex> g(gate.m);
            gate.hold = on;
        }
        gate.cv.notify_all();
    };
    struct Op {
        const char* name;
        const char* command;
        void (*run)(CSwmWindowLogic&);
    } const ops[] = {
        {"validation", "m:11,1,5,", [](CSwmWindowLogic& l) { l.Validate(); }},
        {"user label change", "m:11,1,4,1,", [](CSwmWindowLogic& l) { l.ChangeUserLabel("Field"); }},
        {"erase", "m:11,1,3,", [](CSwmWindowLogic& l) { l.Erase(); }},
        {"activation", "m:11,1,2,1,", [](CSwmWindowLogic& l) { l.Activate(); }},
    };
    const sim::Fault faults[] = {sim::Fault::None, sim::Fault::Silence, sim::Fault::Busy};
    // The read of the banks after an operation runs under a progress window, which covers the
    // window's Stop: its own Cancel ends that read's wait on names the node leaves unanswered.
    bool cancelReads = false;
    tesktest::ModalWatch<CPrgsDlg> readCanceller([&](CPrgsDlg& d) {
        if (!cancelReads || !d.CancelButton()->isEnabled()) return;
        d.CancelButton()->click();
    });
    const unsigned seed = static_cast<unsigned>(::getpid());
    std::mt19937 random(seed);
    int stopsWaited = 0, stopsShownAtOnce = 0;
    for (int round = 0; round < 80; ++round) {
        // The first round stops at once an operation whose command the node leaves unanswered, so one stop
        // lands while its worker runs whatever the machine's speed; the others land where they fall.
        const bool first = round == 0;
        const Op& op = first ? ops[0] : ops[random() % std::size(ops)];
        const sim::Fault fault = first ? sim::Fault::Silence : faults[random() % std::size(faults)];
        const bool namesSilent = !first && random() % 4 == 0;
        const int turns = first ? 0 : static_cast<int>(random() % 40);
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", round " << round << ": " << op.name
                                          << ", fault " << static_cast<int>(fault) << ", turns " << turns);
        // Each round starts from a node that answers and banks that were read: a stop that left them
        // unread (the read that follows an operation) would have every later operation refused at once.
        link.node().clearFaults();
        if (!logic.State().loaded || logic.Doc().IsUnitUnread(1)) {
            w->BanksList()->setFocus();
            w->SetTasksActive(false);
            w->UpdateCommandStates();
            w->Button(swmcmd::kRefresh)->click();
            ASSERT_TRUE(waitFor([&] { return logic.State().word == 0; })) << stateOf(*w);
            ASSERT_TRUE(logic.State().loaded && !logic.Doc().IsUnitUnread(1)) << stateOf(*w);
        }
        const int r = row(*w, 1, "1");
        ASSERT_GE(r, 0);
        pick(*w, {r});
        if (fault != sim::Fault::None) link.node().injectFault(op.command, fault);
        if (namesSilent) link.node().injectFault("k:11,1,200,10,", sim::Fault::Silence);
        ui.clear();
        cancelReads = namesSilent;
        op.run(logic);
        for (int i = 0; i < turns; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
        setHold(true);
        auto said = [&] {
            std::size_t n = 0;
            for (const auto& m : ui.messages()) n += (m.flags & fw::kButtonMask) != fw::kYesNo ? 1 : 0;
            return n;
        };
        const std::size_t before = said();
        const bool asked = logic.CanStopOperation();
        if (asked) {
            logic.StopOperation();
            std::lock_guard<std::mutex> g(gate.m);
            if (said() > before) {
                ++stopsShownAtOnce;
                EXPECT_EQ(gate.held, 0) << "the stop was shown while its worker still reported";
            } else {
                ++stopsWaited;
                EXPECT_NE(logic.State().word, 0);
            }
        }
        setHold(false);
        ASSERT_TRUE(waitFor([&] { return logic.State().word == 0; })) << stateOf(*w);
        ASSERT_TRUE(waitFor([&] { return core.Manager().Idle(); }));
        for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
        cancelReads = false;
        // A stopped operation says so, once and last, whatever its worker did meanwhile (a refusal the
        // node gave before the stop is said before it; the erase's question aside), and never that the
        // node did not answer.
        std::vector<std::string> told;
        for (const auto& m : ui.messages())
            if ((m.flags & fw::kButtonMask) != fw::kYesNo) told.push_back(m.text);
        const auto stops = std::count_if(told.begin(), told.end(), [](const std::string& t) {
            return t.find("was stopped by the user") != std::string::npos;
        });
        if (asked) {
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(stops, 1) << ::testing::PrintToString(told);
            EXPECT_NE(told.back().find(std::string(op.name) + " was stopped by the user"), std::string::npos)
                << ::testing::PrintToString(told);
        } else {
            EXPECT_EQ(stops, 0) << ::testing::PrintToString(told);
        }
        for (const std::string& t : told) {
            EXPECT_EQ(t.find("did not answer"), std::string::npos) << t;
            // The round's operation went to the node: none was refused on banks left unread.
            EXPECT_EQ(t.find("Nothing was sent to the node"), std::string::npos) << t;
        }
    }
    // Both kinds happened: the test saw stops while the worker ran.
    EXPECT_GT(stopsWaited, 0) << "seed " << seed;
    link.node().clearFaults();
}

// A node whose file transfers do not answer (its commands do): the window's read ends by itself once
// the transfer gives up, says so, and its Refresh and Close still work.
TEST_F(SwmSilentFlow, TheReadOfASilentNodeEndsByItselfAndSaysItsFileTransferDidNotAnswer) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ASSERT_NO_FATAL_FAILURE(stopPoller());
    link.node().injectFault("tftp", sim::Fault::Silence);
    ui.clear();
    auto ended = [this](CSwmWindow& w) {
        return (w.Logic().State().loaded || !ui.messages().empty()) && (w.Logic().State().word & swmop::kRead) == 0;
    };
    ui.onMessage([](const fw::MessageRequest&) { return fw::IdOk; });
    ASSERT_TRUE(frame().Execute(32137));
    auto* w = dynamic_cast<CSwmWindow*>(frame().GetViewSlot(11));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFor([&] { return ended(*w); })) << stateOf(*w);
    EXPECT_FALSE(w->Logic().State().loaded);
    EXPECT_EQ(swmtest::NotAllNotRead(w->Logic().Rows()), "");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("did not answer"), std::string::npos) << ui.messages()[0].text;
    EXPECT_NE(ui.messages()[0].text.find("file transfer"), std::string::npos) << ui.messages()[0].text;
    // A Refresh in the middle of the next read, then Close: neither hangs.
    ui.clear();
    w->Button(swmcmd::kRefresh)->click();
    QApplication::processEvents();
    if (w->Button(swmcmd::kRefresh)->isEnabled()) w->Button(swmcmd::kRefresh)->click();
    ASSERT_TRUE(waitFor([&] { return ended(*w); })) << stateOf(*w);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_NE(ui.messages().back().text.find("did not answer"), std::string::npos) << ui.messages().back().text;
    // Closed by its frame while its file transfer still waits, the window goes at once.
    ui.clear();
    w->Button(swmcmd::kRefresh)->click();
    EXPECT_NE(w->Logic().State().word & swmop::kRead, 0);
    CapwChildFrame* f = nullptr;
    for (QWidget* p = w; p && !f; p = p->parentWidget()) f = dynamic_cast<CapwChildFrame*>(p);
    ASSERT_NE(f, nullptr);
    f->close();
    EXPECT_TRUE(waitFor([&] { return frame().GetViewSlot(11) == nullptr; }));
}

}  // namespace

namespace {

const char* const kNodeSilentSaid = "The node does not answer. The software configuration was not read.";

// A stopped node: the window's read ends at the first release name the node leaves unanswered, with
// one give-up of the link, says that the node does not answer and starts no file transfer (which
// would wait far longer here than the whole test may); the window's Close then works.
TEST_F(SwmSilentFlow, ASilentNodeEndsTheReadAtItsFirstUnansweredNameAndSaysSo) {
    CSwmWindow* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOnSilence("*", w));
    ASSERT_TRUE(waitFor([&] { return !ui.messages().empty() || w->Logic().Doc().Core().ReadTransferId() >= 0; }))
        << stateOf(*w);
    EXPECT_LT(w->Logic().Doc().Core().ReadTransferId(), 0) << "a file transfer was started";
    ASSERT_TRUE(waitFor([&] { return (w->Logic().State().word & swmop::kRead) == 0; })) << stateOf(*w);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, kNodeSilentSaid);
    EXPECT_EQ(giveUps(logAt), 1u) << log.all().substr(logAt);
    EXPECT_EQ(swmtest::NotAllNotRead(w->Logic().Rows()), "");
    EXPECT_FALSE(w->Logic().State().loaded);
    w->UpdateCommandStates();
    EXPECT_TRUE(w->Button(swmcmd::kRefresh)->isEnabled());
    ASSERT_TRUE(w->Button(swmcmd::kClose)->isEnabled());
    w->Button(swmcmd::kClose)->click();
    EXPECT_TRUE(waitFor([&] { return frame().GetViewSlot(11) == nullptr; }));
    EXPECT_EQ(ui.messages().size(), 1u);
}

// A command of the software window's family: the banks' reads and operations ("k:11,1,..." and
// "m:11,1,..."), the unit reset "m:11,2", also wrapped for a far unit.
bool isSoftwareCommand(const std::string& command) {
    const bool far = command.rfind("k:20,1,", 0) == 0;
    for (const char* family : {"k:11,1,", "m:11,1,"}) {
        if (command.rfind(family, 0) == 0) return true;
        if (far && command.find(std::string(",") + family) != std::string::npos) return true;
    }
    const std::string reset = "m:11,2";
    return command == reset || (far && command.size() > reset.size() &&
                                command.compare(command.size() - reset.size() - 1, std::string::npos, "," + reset) == 0);
}

// While the read of the banks waits on a file transfer the node leaves unanswered (far longer than the
// test may wait), the side bar's Stop, its Close and the window's close box each end it at once. Stop
// says that the user stopped the read, leaves Refresh and Close offered and asks the node nothing more.
enum class SwmReadEnd { Stop, StopFromTheTasksList, Close, CloseBox };

struct ReadWaitCase {
    const char* name;
    SwmReadEnd end;
};

class SwmReadWaitingOnTheNode : public SwmSilentFlow, public ::testing::WithParamInterface<ReadWaitCase> {};

TEST_P(SwmReadWaitingOnTheNode, StopAndCloseEndTheWaitAtOnce) {
    const ReadWaitCase& c = GetParam();
    CSwmWindow* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOnSilence("tftp", w));
    // The names are read; the first unit's file transfer waits.
    ASSERT_TRUE(waitFor([&] {
        return w->Logic().Doc().Core().ReadTransferId() >= 0 && w->Logic().State().activeTid >= 0 &&
               !CPrgs::AnyActorRunning();
    })) << stateOf(*w);
    const long transfer = w->Logic().Doc().Core().ReadTransferId();
    ASSERT_EQ(w->Logic().State().activeTid, transfer);
    EXPECT_TRUE(ui.messages().empty());
    if (c.end == SwmReadEnd::StopFromTheTasksList) {
        w->TasksList()->setFocus();
        w->SetTasksActive(true);
    }
    w->UpdateCommandStates();
    EXPECT_FALSE(w->Button(swmcmd::kRefresh)->isEnabled());
    // Counted from here: the node keeps its last commands only, and drops the older half when full.
    link.node().clearReceived();
    const std::size_t logged = log.size();
    switch (c.end) {
        case SwmReadEnd::Stop:
        case SwmReadEnd::StopFromTheTasksList: {
            ASSERT_TRUE(w->Button(swmcmd::kStop)->isEnabled());
            w->Button(swmcmd::kStop)->click();
            EXPECT_EQ(w->Logic().State().word & swmop::kRead, 0);
            EXPECT_LT(w->Logic().Doc().Core().ReadTransferId(), 0);
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text,
                      "The software configuration was not read: reading it from the node was stopped by the user.");
            // What the stopped transfer still reports changes nothing.
            for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(w->Logic().State().word, 0);
            // No software command went out after the Stop. The equipment window's poller may still run
            // a status round it was asked for before it was switched off (the radios' hop status
            // "k:11,200,11" among its commands): told apart by its commands' family and its thread.
            const auto got = link.node().received();
            const auto entries = log.entries();
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_FALSE(isSoftwareCommand(got[i])) << got[i];
                // Any other command after the Stop is the poller's.
                for (std::size_t e = logged; e < entries.size(); ++e) {
                    if (entries[e].text.find(got[i]) != std::string::npos) {
                        EXPECT_EQ(entries[e].thread, pollerThread) << got[i] << " sent by another thread";
                    }
                }
            }
            w->UpdateCommandStates();
            EXPECT_FALSE(w->Button(swmcmd::kStop)->isEnabled());
            // The side bar offers Refresh for the banks list.
            w->BanksList()->setFocus();
            w->SetTasksActive(false);
            w->UpdateCommandStates();
            EXPECT_TRUE(w->Button(swmcmd::kRefresh)->isEnabled());
            EXPECT_TRUE(w->Button(swmcmd::kClose)->isEnabled());
            // Once the node answers again, Refresh reads the banks.
            link.node().clearFaults();
            holdTiming(false);
            w->Button(swmcmd::kRefresh)->click();
            ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
            EXPECT_EQ(rowTexts(*w, 1, "0")[3], "R4A07");
            EXPECT_EQ(ui.messages().size(), 1u);
            break;
        }
        case SwmReadEnd::Close:
        case SwmReadEnd::CloseBox: {
            if (c.end == SwmReadEnd::Close) {
                ASSERT_TRUE(w->Button(swmcmd::kClose)->isEnabled());
                w->Button(swmcmd::kClose)->click();
            } else {
                CapwChildFrame* f = frameOf(*w);
                ASSERT_NE(f, nullptr);
                f->close();
            }
            ASSERT_TRUE(waitFor([&] { return frame().GetViewSlot(11) == nullptr; }));
            EXPECT_TRUE(ui.messages().empty());
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, SwmReadWaitingOnTheNode,
                         ::testing::Values(ReadWaitCase{"Stop", SwmReadEnd::Stop},
                                           ReadWaitCase{"StopFromTheTasksList", SwmReadEnd::StopFromTheTasksList},
                                           ReadWaitCase{"Close", SwmReadEnd::Close},
                                           ReadWaitCase{"CloseBox", SwmReadEnd::CloseBox}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The side bar, the context menu and the property window after a bank operation the node refused or
// the user stopped: each selected bank shows what the node said of it, not the window's own "Waiting",
// and the commands offered follow that; an activation the node took whose unit reset then failed
// shows the bank active-pending and says that the reset failed, not the activation.
struct OperationEndCase {
    const char* name;
    int unit;
    const char* bank;
    int command;
    const char* fault;  // the command the node refuses or leaves unanswered
    sim::Fault how;
    bool stop;   // the user stops the operation while the node is silent
    bool reset;  // "reset after activation"
    const char* activity;  // the bank's Activity afterwards
    const char* told;      // the start of the last message
    const char* reason = "";  // what the last message says the node refused
};

void PrintTo(const OperationEndCase& c, std::ostream* os) {
    *os << c.name;
}

class SwmBankOperationEnd : public SwmSilentFlow, public ::testing::WithParamInterface<OperationEndCase> {};

TEST_P(SwmBankOperationEnd, TheSelectedBanksShowWhatTheNodeSaid) {
    const OperationEndCase& c = GetParam();
    tftp::setTiming(timing);
    CApwConnection::SetNodeChooser([this](std::string& a) {
        a = link.nodeName() + ",TIME=60000,RETRY=0";
        return true;
    });
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ASSERT_NO_FATAL_FAILURE(stopPoller());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ui.clear();
    ui.onMessage([](const fw::MessageRequest& r) {
        return (r.flags & fw::kButtonMask) == fw::kYesNo ? fw::IdYes : fw::IdOk;
    });
    link.node().injectFault(c.fault, c.how);
    link.node().clearReceived();
    pick(*w, {row(*w, c.unit, c.bank)});
    w->findChild<QCheckBox*>()->setChecked(c.reset);
    ASSERT_TRUE(w->Logic().IsCommandEnabled(c.command));
    fw::CommandRoute({w}).execute(c.command);
    if (c.stop) {
        ASSERT_TRUE(waitFor([&] {
            for (const std::string& r : link.node().received())
                if (r.rfind(c.fault, 0) == 0) return true;
            return false;
        })) << stateOf(*w);
        w->UpdateCommandStates();
        ASSERT_TRUE(w->Button(swmcmd::kStop)->isEnabled());
        w->Button(swmcmd::kStop)->click();
    }
    ASSERT_TRUE(waitFor([&] { return idle(*w) && w->Logic().Doc().Core().Manager().Idle(); })) << stateOf(*w);
    link.node().clearFaults();
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
    std::vector<std::string> told;
    for (const auto& m : ui.messages())
        if ((m.flags & fw::kButtonMask) != fw::kYesNo) told.push_back(m.text);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().rfind(c.told, 0), 0u) << ::testing::PrintToString(told);
    // A refusal is said with the node's reason.
    if (c.how != sim::Fault::Silence)
        EXPECT_NE(told.back().find("the node refused "), std::string::npos) << told.back();
    EXPECT_NE(told.back().find(c.reason), std::string::npos) << told.back();
    if (c.reset) {
        // Only the reset failed: nothing says the activation did.
        for (const std::string& t : told) EXPECT_EQ(t.find("Activation failed"), std::string::npos) << t;
        for (const QLabel* l : w->findChildren<QLabel*>())
            EXPECT_FALSE(l->text().contains("Activation failed")) << l->text().toStdString();
    }

    const int r = row(*w, c.unit, c.bank);
    ASSERT_GE(r, 0);
    EXPECT_EQ(rowTexts(*w, c.unit, c.bank)[4], c.activity);
    pick(*w, {r});
    const std::string activity = c.activity;
    EXPECT_EQ(w->Logic().IsCommandEnabled(swmcmd::kErase), activity == "Inactive");
    EXPECT_EQ(w->Logic().IsCommandEnabled(swmcmd::kActivate), activity != "Active");
    EXPECT_EQ(w->Logic().CanDownload(), activity == "Inactive");
    if (c.reset) {
        // The node took the activation: its bank runs after the unit's next reset.
        EXPECT_EQ(nodeBank(link.node(), c.unit, static_cast<std::uint32_t>(std::atoi(c.bank))).activity, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SwmBankOperationEnd,
    ::testing::Values(
        OperationEndCase{"EraseRefused", 1, "1", swmcmd::kErase, "m:11,1,3,", sim::Fault::RefuseFunctional, false,
                         false, "Inactive", "The erase failed", "('#': not possible in the bank's present state)"},
        OperationEndCase{"ValidationOfTheActiveBankRefused", 1, "0", swmcmd::kValidate, "m:11,1,5,",
                         sim::Fault::RefuseIllegal, false, false, "Active", "The validation failed"},
        OperationEndCase{"ActivationRefused", 2, "1", swmcmd::kActivate, "m:11,1,2,1,", sim::Fault::RefuseIllegal,
                         false, false, "Inactive", "The activation failed"},
        OperationEndCase{"EraseStopped", 1, "1", swmcmd::kErase, "m:11,1,3,", sim::Fault::Silence, true, false,
                         "Inactive", "The erase was stopped by the user"},
        OperationEndCase{"ActivationStopped", 2, "1", swmcmd::kActivate, "m:11,1,2,1,", sim::Fault::Silence, true,
                         false, "Inactive", "The activation was stopped by the user"},
        OperationEndCase{"ResetRefusedAfterTheActivation", 4, "1", swmcmd::kActivate, "m:11,2",
                         sim::Fault::RefuseFunctional, false, true, "Active-pending", "The unit reset failed",
                         "the node refused the unit's restart ('#': functional error)"}),
    [](const auto& i) { return std::string(i.param.name); });

// Closing the software window while an activation waits on the node: every road asks first. No keeps
// the window and its activation; Yes stops the activation and gives the equipment window its status
// read back.
enum class SwmCloseRoad { Close, CloseBox, Disconnect };

struct CloseDuringCase {
    const char* name;
    SwmCloseRoad road;
};

void PrintTo(const CloseDuringCase& c, std::ostream* os) {
    *os << c.name;
}

class SwmCloseDuringActivation : public SwmSilentFlow, public ::testing::WithParamInterface<CloseDuringCase> {};

TEST_P(SwmCloseDuringActivation, TheRoadAsksAndGivesTheStatusReadBack) {
    const CloseDuringCase& c = GetParam();
    tftp::setTiming(timing);
    CApwConnection::SetNodeChooser([this](std::string& a) {
        a = link.nodeName() + ",TIME=60000,RETRY=0";
        return true;
    });
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    auto* eqv = dynamic_cast<CEqvView*>(frame().GetViewSlot(1));
    ASSERT_NE(eqv, nullptr);
    ASSERT_NE(eqv->Poller(), nullptr);
    ASSERT_TRUE(eqv->Poller()->IsEnabled());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ui.clear();
    int answer = fw::IdNo;
    std::vector<std::string> asked;
    ui.onMessage([&](const fw::MessageRequest& r) -> int {
        const int buttons = r.flags & fw::kButtonMask;
        if (buttons == fw::kOk) return fw::IdOk;
        asked.push_back(r.text);
        if (buttons == fw::kOkCancel) return answer == fw::IdYes ? fw::IdOk : fw::IdCancel;
        return answer;
    });
    link.node().injectFault("m:11,1,2,1,", sim::Fault::Silence);
    link.node().clearReceived();
    pick(*w, {row(*w, 2, "1")});
    w->findChild<QCheckBox*>()->setChecked(false);
    w->Button(swmcmd::kActivate)->click();
    ASSERT_TRUE(waitForSent("m:11,1,2,1,")) << stateOf(*w);
    EXPECT_FALSE(eqv->Poller()->IsEnabled());
    const std::size_t at = log.all().size();
    auto road = [&] {
        switch (c.road) {
            case SwmCloseRoad::Close:
                w->UpdateCommandStates();
                ASSERT_TRUE(w->Button(swmcmd::kClose)->isEnabled());
                w->Button(swmcmd::kClose)->click();
                break;
            case SwmCloseRoad::CloseBox:
                frameOf(*w)->close();
                break;
            case SwmCloseRoad::Disconnect:
                frame().Execute(32090);
                break;
        }
    };
    ASSERT_NO_FATAL_FAILURE(road());
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.front().find("activation"), std::string::npos) << asked.front();
    ASSERT_EQ(frame().GetViewSlot(11), w);
    EXPECT_NE(w->Logic().State().word & swmop::kActivate, 0);
    EXPECT_EQ(log.all().find("(cancelled)", at), std::string::npos);

    answer = fw::IdYes;
    ASSERT_NO_FATAL_FAILURE(road());
    ASSERT_TRUE(waitFor([&] { return frame().GetViewSlot(11) == nullptr; }));
    // The activation's wait ends on the stop (the link's give-up is a minute away).
    ASSERT_TRUE(waitFor([&] { return log.all().find("(cancelled)", at) != std::string::npos; }))
        << log.all().substr(at);
    if (c.road != SwmCloseRoad::Disconnect) {
        for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
        EXPECT_TRUE(eqv->Poller()->IsEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, SwmCloseDuringActivation,
                         ::testing::Values(CloseDuringCase{"Close", SwmCloseRoad::Close},
                                           CloseDuringCase{"CloseBox", SwmCloseRoad::CloseBox},
                                           CloseDuringCase{"Disconnect", SwmCloseRoad::Disconnect}),
                         [](const auto& i) { return std::string(i.param.name); });

// The window's Close with a label typed in the property window and not sent: the label is named once;
// No keeps the window and the label, Yes closes the window without sending it.
TEST_F(SwmSimFlow, CloseNamesATypedUserLabelOnce) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    pick(*w, {row(*w, 1, "0")});
    fw::CommandRoute({w}).execute(swmcmd::kProperties);
    QPointer<CSwmPropertyWindow> props = w->findChild<CSwmPropertyWindow*>();
    ASSERT_FALSE(props.isNull());
    props->findChild<QLineEdit*>()->setText("Typed here");
    link.node().clearReceived();
    for (const int answer : {fw::IdNo, fw::IdYes}) {
        SCOPED_TRACE(answer == fw::IdNo ? "No" : "Yes");
        ui.clear();
        int asked = 0;
        ui.onMessage([&](const fw::MessageRequest& r) {
            asked += r.text.find("\"Typed here\"") != std::string::npos ? 1 : 0;
            return answer;
        });
        w->UpdateCommandStates();
        w->Button(swmcmd::kClose)->click();
        for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ui.messages().size(), 1u);
        if (answer == fw::IdNo) {
            ASSERT_EQ(frame().GetViewSlot(11), w);
            ASSERT_FALSE(props.isNull());
            EXPECT_TRUE(props->isVisible());
            EXPECT_EQ(props->GetUserLabelText(), "Typed here");
        } else {
            EXPECT_EQ(frame().GetViewSlot(11), nullptr);
            EXPECT_TRUE(props.isNull() || !props->isVisible());
        }
    }
    for (const std::string& r : link.node().received()) EXPECT_EQ(r.find("Typed here"), std::string::npos) << r;
}

// A user label typed in the property window and not sent yet stays there, still offered for Change,
// when a task ends and the window reads its banks again; Change then sends it.
TEST_F(SwmSimFlow, ATypedUserLabelOutlivesTheReadAfterATask) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    pick(*w, {row(*w, 1, "0")});
    fw::CommandRoute({w}).execute(swmcmd::kProperties);
    QPointer<CSwmPropertyWindow> props = w->findChild<CSwmPropertyWindow*>();
    ASSERT_FALSE(props.isNull());
    props->findChild<QLineEdit*>()->setText("Typed here");
    ASSERT_TRUE(props->IsUserLabelChanged());
    QPushButton* change = nullptr;
    for (QPushButton* b : props->findChildren<QPushButton*>())
        if (b->text() == "&Change") change = b;
    ASSERT_NE(change, nullptr);

    const auto copyDlg = tickCopyTarget("IUA:ORVU 19 - bank 1");
    w->Button(swmcmd::kCopy)->click();
    ASSERT_EQ(w->Logic().Tasks().size(), 1u);
    ASSERT_TRUE(waitFor([&] {
        return idle(*w) && w->Logic().Tasks()[0].item->GetTaskStatus() == swmtext::kSucceeded;
    })) << stateOf(*w);
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);

    ASSERT_FALSE(props.isNull());
    EXPECT_EQ(props->GetUserLabelText(), "Typed here");
    EXPECT_TRUE(props->IsUserLabelChanged());
    w->UpdateCommandStates();
    ASSERT_TRUE(change->isEnabled());
    link.node().clearReceived();
    change->click();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    const auto got = link.node().received();
    EXPECT_NE(std::find(got.begin(), got.end(), "m:11,1,4,1,0,Typed here"), got.end()) << ::testing::PrintToString(got);
    EXPECT_FALSE(props->IsUserLabelChanged());
}

// The user label goes to the bank whose label the user saw and changed (the current row, which the
// dialog and the property window show), also when a Ctrl+click left another row the only selected
// one: that other bank's label stays as the node holds it.
TEST_F(SwmSimFlow, AUserLabelGoesToTheBankItWasTypedFor) {
    ASSERT_TRUE(start());
    auto store = sim::swStore(link.node());
    auto label = [&](int bank) {
        std::lock_guard<std::mutex> g(store->mutex);
        return store->bank(2, static_cast<std::uint32_t>(bank))->label;
    };
    {
        std::lock_guard<std::mutex> g(store->mutex);
        store->bank(2, 0)->label = "RUNNING";
        store->bank(2, 1)->label = "SPARE";
    }
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    for (const bool dialog : {true, false}) {
        SCOPED_TRACE(dialog ? "Change User Label dialog" : "property window");
        const std::string typed = dialog ? "NORTH MAST" : "SOUTH MAST";
        // Bank 0 selected, bank 1 the current row: what a Ctrl+click on the current bank 1 leaves.
        QTreeWidget* list = w->BanksList();
        list->setFocus();
        w->SetTasksActive(false);
        list->clearSelection();
        list->topLevelItem(row(*w, 2, "0"))->setSelected(true);
        list->setCurrentItem(list->topLevelItem(row(*w, 2, "1")), 0, QItemSelectionModel::NoUpdate);
        w->UpdateCommandStates();
        ASSERT_EQ(w->Logic().SelectedCount(), 1);
        QPointer<CSwmPropertyWindow> props;
        std::unique_ptr<tesktest::ModalWatch<QDialog>> watch;
        if (dialog) {
            watch = std::make_unique<tesktest::ModalWatch<QDialog>>([&](QDialog& dlg) {
                if (dlg.windowTitle() != "Change User Label") return;
                dlg.findChild<QLineEdit*>()->setText(fw::toQ(typed));
                dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            ASSERT_TRUE(w->runCommand(swmcmd::kUserLabel));
        } else {
            fw::CommandRoute({w}).execute(swmcmd::kProperties);
            props = w->findChild<CSwmPropertyWindow*>();
            ASSERT_FALSE(props.isNull());
            EXPECT_EQ(props->Field(4013)->text().toStdString(), "1");
            props->findChild<QLineEdit*>()->setText(fw::toQ(typed));
            w->UpdateCommandStates();
            QPushButton* change = nullptr;
            for (QPushButton* b : props->findChildren<QPushButton*>())
                if (b->text() == "&Change") change = b;
            ASSERT_NE(change, nullptr);
            ASSERT_TRUE(change->isEnabled());
            change->click();
        }
        ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
        EXPECT_EQ(label(1), typed);
        EXPECT_EQ(label(0), "RUNNING");
        if (props) props->close();
    }
}

// A user label typed in the property window and not sent is not replaced unasked when the user
// clicks another bank: No keeps the bank and the label; Yes shows the other bank, and nothing of
// the label reaches the node.
TEST_F(SwmSimFlow, ClickingAnotherBankAsksBeforeATypedUserLabelGoes) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    const int first = row(*w, 1, "0"), other = row(*w, 1, "1");
    ASSERT_GE(first, 0);
    ASSERT_GE(other, 0);
    pick(*w, {first});
    fw::CommandRoute({w}).execute(swmcmd::kProperties);
    QPointer<CSwmPropertyWindow> props = w->findChild<CSwmPropertyWindow*>();
    ASSERT_FALSE(props.isNull());
    props->findChild<QLineEdit*>()->setText("Typed here");
    ASSERT_TRUE(props->IsUserLabelChanged());
    std::vector<std::string> asked;
    int answer = fw::IdNo;
    ui.onMessage([&](const fw::MessageRequest& r) {
        asked.push_back(r.text);
        return answer;
    });
    link.node().clearReceived();
    QTreeWidget* list = w->BanksList();
    list->setCurrentItem(list->topLevelItem(other));
    ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
    EXPECT_NE(asked[0].find("\"Typed here\""), std::string::npos) << asked[0];
    EXPECT_EQ(props->GetUserLabelText(), "Typed here");
    EXPECT_TRUE(props->IsUserLabelChanged());
    EXPECT_TRUE(props->ShowsBank(w->Logic().Rows()[static_cast<std::size_t>(first)].unit));
    EXPECT_EQ(w->Logic().FocusedRow(), first);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(first));

    answer = fw::IdYes;
    list->setCurrentItem(list->topLevelItem(other));
    EXPECT_EQ(asked.size(), 2u) << ::testing::PrintToString(asked);
    EXPECT_TRUE(props->ShowsBank(w->Logic().Rows()[static_cast<std::size_t>(other)].unit));
    EXPECT_FALSE(props->IsUserLabelChanged());
    for (const std::string& sent : link.node().received()) EXPECT_EQ(sent.find("Typed here"), std::string::npos) << sent;
}

}  // namespace

namespace {

// A unit whose product code the node refuses or leaves unanswered has no code to hold the image
// against: the download's check names that and why, instead of calling the image a mismatch with
// an empty code, and a No leaves the bank and the node untouched.
struct UnreadProductCode {
    const char* name;
    const char* pattern;
    sim::Fault fault;
    int unit;
    const char* reason;
};

class SwmUnreadProductCode : public SwmSimFlow, public ::testing::WithParamInterface<UnreadProductCode> {};

TEST_P(SwmUnreadProductCode, IsNamedWithItsReasonAndNoLeavesTheBankAlone) {
    const UnreadProductCode& c = GetParam();
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // A code the connect did not get, which the node now refuses or leaves unanswered.
    CQelFe* fe = c.unit > 1000 ? app->GetNodePtr()->GetFEM().FindFEMFe(c.unit / 1000, c.unit % 1000)
                               : app->GetNodePtr()->FindFe(static_cast<unsigned>(c.unit));
    ASSERT_NE(fe, nullptr);
    unsigned id = 0, version = 0, product = 0;
    fe->GetSWDLGuid(id, version, product);
    CCfgObject* code = fe->SeekCfgObject(id, static_cast<unsigned>(-1), static_cast<unsigned>(-1));
    ASSERT_NE(code, nullptr);
    code->ResetRead();
    link.node().injectFault(c.pattern, c.fault);
    const int r = row(*w, c.unit, "1");
    ASSERT_GE(r, 0);
    sim::SimNode& node = c.unit > 1000 ? link.farNode(c.unit / 1000) : link.node();
    const BankState before = nodeBank(node, c.unit % 1000, 1);
    pick(*w, {r});
    ASSERT_TRUE(w->Button(swmcmd::kDownload)->isEnabled());
    // The image carries the unit's own code, which the node holds but did not give.
    ui.answerFile(writeImage("unread.bin", c.unit > 1000 ? "ZVR300102" : "PVR400001", "R9Z", 4096));
    ui.answerMessage(fw::IdNo);
    // Counted from here: the node keeps its last commands only, and drops the older half when full.
    link.node().clearReceived();
    w->Button(swmcmd::kDownload)->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    const std::string& text = ui.messages()[0].text;
    EXPECT_NE(text.find("The product code of the target hardware was not read (" + std::string(c.reason) + ")"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("does not match"), std::string::npos) << text;
    EXPECT_TRUE(w->Logic().Tasks().empty());
    EXPECT_TRUE(idle(*w));
    EXPECT_EQ(w->Logic().Rows()[static_cast<std::size_t>(r)].texts[4], "Inactive");
    // No erase went out, and the bank is as it was.
    for (const std::string& command : link.node().received())
        EXPECT_EQ(command.find("m:11,1,3,"), std::string::npos) << command;
    const BankState after = nodeBank(node, c.unit % 1000, 1);
    EXPECT_EQ(after.status, before.status);
    EXPECT_EQ(after.activity, before.activity);
    EXPECT_EQ(after.version, before.version);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, SwmUnreadProductCode,
    ::testing::Values(UnreadProductCode{"Refused", "k:4,20,4", sim::Fault::RefuseFunctional, 4, "functional error"},
                      UnreadProductCode{"Unknown", "k:4,20,4", sim::Fault::RefuseIllegal, 4, "illegal command"},
                      UnreadProductCode{"FarRefused", "k:20,1,1,3,k:4,20,4", sim::Fault::RefuseFunctional, 1003,
                                        "functional error"},
                      UnreadProductCode{"Silent", "k:4,20,4", sim::Fault::Silence, 4, "the node did not answer"}),
    [](const ::testing::TestParamInfo<UnreadProductCode>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A download the node refuses at one of its steps fails naming the bank and the node's reason: the
// unit's readiness for an image that needs it (the bank neither erased nor written), and the read
// back of the bank after the transfer, also of a copy (the list then shows what the node holds); a
// copy command the node takes without an answer is said to be perhaps under way.
TEST_F(SwmSimFlow, ADownloadOrCopyRefusedAtAStepIsNamedWithTheNodesReason) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    std::string code;
    ASSERT_EQ(w->Logic().Doc().ReadProductCode(1, code), 1);
    struct Case {
        const char* pattern;
        sim::Fault fault;
        bool transferred;
        const char* reason;
    } const cases[] = {
        {"k:11,1,200,0", sim::Fault::RefuseFunctional, false, ": the node refused it ('#'"},
        {"k:11,1,200,0", sim::Fault::RefuseIllegal, false, ": the node refused it ('?'"},
        {"k:11,1,1,2,", sim::Fault::RefuseFunctional, true,
         ": the bank's state after the transfer was not read back (the node refused it ('#'"},
        {"k:11,1,1,2,", sim::Fault::Silence, true,
         ": the bank's state after the transfer was not read back (the node did not answer)"},
        // The erase went without its answer: the bank may be empty now, and the user is told so.
        {"m:11,1,3,", sim::Fault::AnswerLost, false,
         ": the node did not answer the erase of the bank, so the bank may have been erased (its row shows "
         "what "
         "the node holds now); start the download again."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const BankState before = nodeBank(link.node(), 1, 1);
        const std::string version = "R9" + std::string(1, static_cast<char>('A' + n++));
        link.node().injectFault(c.pattern, c.fault);
        pick(*w, {row(*w, 1, "1")});
        ui.answerFile(writeImage("step.bin", code, version, 4096, 'c'));
        ui.answerMessage(fw::IdYes);  // the channel the path offers
        ui.answerMessage(fw::IdOk);
        const std::size_t told = ui.messages().size();
        // Counted from here: the node keeps its last commands only, and drops the older half when full.
        link.node().clearReceived();
        w->Button(swmcmd::kDownload)->click();
        ASSERT_TRUE(waitFor([&] { return idle(*w) && ui.messages().size() == told + 2; }));
        link.node().clearFaults();
        const std::string& text = ui.messages().back().text;
        EXPECT_EQ(text.rfind("The download failed on ", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        ASSERT_FALSE(w->Logic().Tasks().empty());
        EXPECT_EQ(w->Logic().Tasks().back().item->GetTaskStatus(), swmtext::kFailed);
        const BankState after = nodeBank(link.node(), 1, 1);
        if (c.transferred) {
            EXPECT_EQ(after.version, version);
            EXPECT_EQ(w->Logic().Rows()[static_cast<std::size_t>(row(*w, 1, "1"))].texts[3], version);
            continue;
        }
        if (c.fault == sim::Fault::AnswerLost) {
            // The node erased it: the row says so, as the message points to.
            EXPECT_EQ(w->Logic().Rows()[static_cast<std::size_t>(row(*w, 1, "1"))].texts[5], "Empty");
            continue;
        }
        for (const std::string& command : link.node().received())
            EXPECT_EQ(command.find("m:11,1,3,"), std::string::npos) << command;
        EXPECT_EQ(after.status, before.status);
        EXPECT_EQ(after.version, before.version);
    }
    // A copy reads its bank back the same way; a copy command the node took without an answer may
    // be copying, which the message says.
    const struct {
        const char* pattern;
        sim::Fault fault;
        const char* reason;
        bool copied;
    } copies[] = {
        {"k:11,1,1,2,", sim::Fault::RefuseFunctional,
         ": the bank's state after the transfer was not read back (the node refused it ('#'", true},
        {"m:11,1,200,2,", sim::Fault::AnswerLost,
         ": the node did not answer; it may be copying all the same: the copy's outcome is unknown", false},
        {"m:11,1,3,", sim::Fault::AnswerLost,
         ": the node did not answer the erase of the bank, so the bank may have been erased (its row shows "
         "what "
         "the node holds now); start the copy again.",
         false},
    };
    const auto copyDlg = tickCopyTarget("IUA:ORVU 19 - bank 1");
    for (const auto& c : copies) {
        SCOPED_TRACE(c.pattern);
        link.node().injectFault(c.pattern, c.fault);
        pick(*w, {row(*w, 1, "0")});
        ui.answerMessage(fw::IdOk);
        const std::size_t told = ui.messages().size();
        w->Button(swmcmd::kCopy)->click();
        ASSERT_TRUE(waitFor([&] { return idle(*w) && ui.messages().size() == told + 1; }));
        link.node().clearFaults();
        const std::string& text = ui.messages().back().text;
        EXPECT_EQ(text.rfind("The copy failed on ", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        if (c.copied) EXPECT_EQ(nodeBank(link.node(), 1, 1).version, nodeBank(link.node(), 1, 0).version);
    }
}

}  // namespace

namespace {

// A bank command whose answer the node never sends, though it carries the command out: the window
// says the node may have taken it and reads the banks again, so the list shows what the node holds
// (an activation pending, a pending state erased, a bank erased, validated or labelled) instead of the
// states from before; a unit whose activation went unanswered is not reset.
TEST_F(SwmSimFlow, ABankCommandLeftUnansweredShowsWhatTheNodeHolds) {
    ASSERT_TRUE(start());
    {
        // A bank whose image the node does not hold as valid, for the validation.
        auto store = sim::swStore(link.node());
        std::lock_guard<std::mutex> g(store->mutex);
        store->bank(2, 1)->status = sim::SwInvalid;
    }
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* name;
        const char* pattern;
        int unit;
        int command;
        bool asks;     // the command's own question, answered Yes
        bool reset;
        bool status;   // the node's bank status is looked at, else its activity
        int nodeValue;
        const char* shown;
    } const cases[] = {
        {"activation", "m:11,1,2,1,", 3, swmcmd::kActivate, false, false, false, 1, "Active-pending"},
        {"erase of the pending state", "m:11,1,2,2,", 3, swmcmd::kCancelStba, false, false, false, 2, "Inactive"},
        {"activation with reset", "m:11,1,2,1,", 4, swmcmd::kActivate, true, true, false, 1, "Active-pending"},
        {"erase", "m:11,1,3,", 3, swmcmd::kErase, true, false, true, 2, "Empty"},
        {"validation", "m:11,1,5,", 2, swmcmd::kValidate, false, false, true, 0, "Valid"},
        {"user label", "m:11,1,4,1,", 2, swmcmd::kUserLabel, false, false, true, 0, "Valid"},
    };
    // The label dialog takes a new label.
    tesktest::ModalWatch<QDialog> label([](QDialog& dlg) {
        if (dlg.windowTitle() != "Change User Label") return;
        dlg.findChild<QLineEdit*>()->setText("NORTH MAST");
        dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.node().injectFault(c.pattern, sim::Fault::AnswerLost);
        pick(*w, {row(*w, c.unit, "1")});
        w->findChild<QCheckBox*>()->setChecked(c.reset);
        ASSERT_TRUE(w->Logic().IsCommandEnabled(c.command));
        if (c.asks) ui.answerMessage(fw::IdYes);
        ui.answerMessage(fw::IdOk);
        const std::size_t told = ui.messages().size() + (c.asks ? 1u : 0u);
        // Counted from here: the node keeps its last commands only, and drops the older half when full.
        link.node().clearReceived();
        w->UpdateCommandStates();
        ASSERT_TRUE(w->runCommand(c.command));
        ASSERT_TRUE(waitFor([&] { return idle(*w) && ui.messages().size() == told + 1; })) << stateOf(*w);
        link.node().clearFaults();
        const std::string& text = ui.messages().back().text;
        EXPECT_NE(text.find("the node did not answer. The node may have taken it"), std::string::npos) << text;
        const BankState bank = nodeBank(link.node(), c.unit, 1);
        EXPECT_EQ(c.status ? bank.status : bank.activity, c.nodeValue);
        EXPECT_EQ(rowTexts(*w, c.unit, "1")[c.status ? 5 : 4], c.shown);
        EXPECT_EQ(rowTexts(*w, c.unit, "0")[4], "Active");
        if (c.command == swmcmd::kUserLabel)
            EXPECT_EQ(w->Logic().Rows()[static_cast<std::size_t>(row(*w, c.unit, "1"))].unit->GetStringUserLabel(),
                      "NORTH MAST");
        for (const std::string& command : link.node().received()) EXPECT_NE(command, "m:11,2");
    }
}

}  // namespace

namespace {

// Messages shown since index from, as one text per message.
std::vector<std::string> shownSince(const std::vector<fw::test::ScriptedInteraction::Asked>& all, std::size_t from) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < all.size(); ++i) out.push_back(all[i].text);
    return out;
}

// A unit model without its product-code item holds no code to check the image against: the download
// stops with the message that says so, before anything is queued or sent, near and far (instead of
// asking whether to go on after a "mismatch" with an empty code).
TEST_F(SwmSimFlow, AUnitModelWithoutItsProductCodeItemStopsTheDownloadAndSaysWhy) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    for (int unit : {4, 1003}) {
        SCOPED_TRACE(unit);
        CQelFe* fe = unit > 1000 ? app->GetNodePtr()->GetFEM().FindFEMFe(unit / 1000, unit % 1000)
                                 : app->GetNodePtr()->FindFe(static_cast<unsigned>(unit));
        ASSERT_NE(fe, nullptr);
        unsigned id = 0, version = 0, product = 0;
        fe->GetSWDLGuid(id, version, product);
        // The item is taken out of the unit's list for the check and put back after it.
        auto& items = fe->GetCfgListPtr();
        const auto at = std::find_if(items.begin(), items.end(), [id](CCfgObject* i) { return i->GetGUID() == id; });
        ASSERT_NE(at, items.end());
        std::unique_ptr<CCfgObject> held(*at);
        {
            // The status poller reads the unit's items meanwhile.
            CQelQueryLock lock(app->GetModel());
            items.erase(at);
        }
        const int r = row(*w, unit, "1");
        ASSERT_GE(r, 0);
        sim::SimNode& node = unit > 1000 ? link.farNode(unit / 1000) : link.node();
        const BankState before = nodeBank(node, unit % 1000, 1);
        pick(*w, {r});
        ASSERT_TRUE(w->Button(swmcmd::kDownload)->isEnabled());
        ui.answerFile(writeImage("nocode.bin", unit > 1000 ? "ZVR300102" : "PVR400001", "R9Y", 4096));
        ui.answerMessage(fw::IdNo);  // a question, were one asked
        const std::size_t told = ui.messages().size();
        // Counted from here: the node keeps its last commands only, and drops the older half when full.
        link.node().clearReceived();
        w->Button(swmcmd::kDownload)->click();
        {
            CQelQueryLock lock(app->GetModel());
            items.push_back(held.release());
        }
        const auto shown = shownSince(ui.messages(), told);
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_EQ(shown[0],
                  "The target hardware unit does not have product version information (m:4,20,2). The software "
                  "cannot be downloaded.");
        EXPECT_EQ(ui.messages().back().flags & fw::kButtonMask, static_cast<unsigned>(fw::kOk));
        ui.clear();
        EXPECT_TRUE(w->Logic().Tasks().empty());
        EXPECT_TRUE(idle(*w));
        for (const std::string& command : link.node().received())
            EXPECT_EQ(command.find("m:11,1,3,"), std::string::npos) << command;
        const BankState after = nodeBank(node, unit % 1000, 1);
        EXPECT_EQ(after.status, before.status);
        EXPECT_EQ(after.version, before.version);
    }
}

// A copy whose end the node never reports is not followed for ever: after an hour of polls (on the
// test's clock) the copy is aborted on the node, and the task fails naming the destination bank and
// saying so; an abort the node refuses is said too, as a copy that may go on.
TEST_F(SwmSimFlow, ACopyTheNodeNeverEndsIsAbortedAfterAnHourAndSaysSo) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    {
        auto store = sim::swStore(link.node());
        std::lock_guard<std::mutex> g(store->mutex);
        store->copyStride = 0;  // the node's copy never ends by itself
    }
    const struct {
        const char* name;
        bool refuseAbort;
        const char* says;
    } cases[] = {
        {"aborted", false,
         ": the node did not report the end of the copy within an hour; the copy was aborted on the node."},
        {"abort refused", true,
         ": the node did not report the end of the copy within an hour; the node did not confirm its abort (the "
         "node refused it ('#': not possible in the bank's present state)): it may go on copying into that bank."},
    };
    const auto copyDlg = tickCopyTarget("IUA:ORVU 19 - bank 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refuseAbort) link.node().injectFault("m:11,1,200,3", sim::Fault::RefuseFunctional);
        link.node().clearReceived();
        pick(*w, {row(*w, 1, "0")});
        ui.answerMessage(fw::IdOk);
        const std::size_t told = ui.messages().size();
        const std::int64_t started = base::nowMs();
        w->Button(swmcmd::kCopy)->click();
        ASSERT_TRUE(waitFor([&] { return idle(*w) && ui.messages().size() > told; })) << stateOf(*w);
        link.node().clearFaults();
        EXPECT_GE(base::nowMs() - started, CSwmTransCopy::kPollLimitMs);
        const auto shown = shownSince(ui.messages(), told);
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_EQ(shown[0].rfind("The copy failed on IUA:ORVU 19 - bank 1", 0), 0u) << shown[0];
        EXPECT_NE(shown[0].find(c.says), std::string::npos) << shown[0];
        ASSERT_FALSE(w->Logic().Tasks().empty());
        EXPECT_EQ(w->Logic().Tasks().back().item->GetTaskStatus(), swmtext::kFailed);
        const auto got = link.node().received();
        EXPECT_EQ(std::count(got.begin(), got.end(), std::string("m:11,1,200,3")), 1);
        // Aborted, the node keeps no half copy in the destination: the list shows it erased.
        if (!c.refuseAbort) {
            EXPECT_EQ(nodeBank(link.node(), 1, 1).status, 2);
            EXPECT_EQ(rowTexts(*w, 1, "1")[5], "Empty");
        }
    }
}

// The file transfer library takes no more transfers: each road that needs one fails saying so, with
// the bank or unit it was for, instead of a bare "failed" (a download, the read of the banks after an
// erase, the read of the whole list).
TEST_F(SwmSimFlow, AFileTransferThatCannotBeStartedIsNamedWithItsBankOrUnit) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    struct NoTransfers {
        NoTransfers() { tftp::setTransferLimit(0); }
        ~NoTransfers() { tftp::setTransferLimit(static_cast<std::size_t>(-1)); }
    };
    const std::string notStarted = "the file transfer (TFTP) could not be started on this computer";
    const std::string readFailed = "The software configuration cannot be read because of a communications error.";
    std::string code;
    ASSERT_EQ(w->Logic().Doc().ReadProductCode(1, code), 1);
    {
        SCOPED_TRACE("download");
        pick(*w, {row(*w, 1, "1")});
        ui.answerFile(writeImage("none.bin", code, "R9X", 4096));
        ui.answerMessage(fw::IdYes);  // the channel the path offers
        ui.answerMessage(fw::IdOk);
        ui.answerMessage(fw::IdOk);
        const std::size_t told = ui.messages().size();
        NoTransfers none;
        w->Button(swmcmd::kDownload)->click();
        ASSERT_TRUE(waitFor([&] { return w->Logic().State().word == 0 && ui.messages().size() >= told + 3; }))
            << stateOf(*w);
        const auto shown = shownSince(ui.messages(), told + 1);
        ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
        EXPECT_EQ(shown[0], "The download failed on IUA:ORVU 19 - bank 1: " + notStarted +
                                "; the bank had been erased for the download.");
        // The read of the list after the task meets the same library.
        EXPECT_EQ(shown[1], readFailed + "\n\nIUA:ORVU 19: " + notStarted + ".");
        EXPECT_EQ(w->Logic().Tasks().back().item->GetTaskStatus(), swmtext::kFailed);
    }
    w->Button(swmcmd::kRefresh)->click();
    ASSERT_TRUE(waitFor([&] { return idle(*w); })) << stateOf(*w);
    {
        SCOPED_TRACE("erase");
        pick(*w, {row(*w, 3, "1")});
        ui.answerMessage(fw::IdYes);
        ui.answerMessage(fw::IdOk);
        const std::size_t told = ui.messages().size();
        NoTransfers none;
        w->Button(swmcmd::kErase)->click();
        ASSERT_TRUE(waitFor([&] { return w->Logic().State().word == 0 && ui.messages().size() >= told + 2; }))
            << stateOf(*w);
        const auto shown = shownSince(ui.messages(), told + 1);
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_EQ(shown[0].rfind("The refresh after erase failed on ", 0), 0u) << shown[0];
        EXPECT_NE(shown[0].find(": " + notStarted + "."), std::string::npos) << shown[0];
        EXPECT_EQ(nodeBank(link.node(), 3, 1).status, 2);
    }
    {
        SCOPED_TRACE("refresh");
        ui.answerMessage(fw::IdOk);
        const std::size_t told = ui.messages().size();
        NoTransfers none;
        w->Button(swmcmd::kRefresh)->click();
        ASSERT_TRUE(waitFor([&] { return w->Logic().State().word == 0 && ui.messages().size() > told; }))
            << stateOf(*w);
        const auto shown = shownSince(ui.messages(), told);
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_EQ(shown[0], readFailed + "\n\nIUA:ORVU 19: " + notStarted + ".");
    }
}

}  // namespace
