// The software window with the real software core against the simulated demo node.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "SoftwareImageFormat.h"
#include "nodesim/src/handlers/sw_banks.h"
#include "software/SwmWindow.h"
#include "tesk/ConnectFixture.h"
#include "tftp/Channel.h"

namespace fs = std::filesystem;

namespace {

class SwmSimFlow : public tesktest::ConnectFlow {
public:
    SwmSimFlow() : ConnectFlow("demo") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installSoftwareWindow();
        // A transfer the node holds must not time out however slow the build runs.
        timing = tftp::timing();
        tftp::setTiming({60000, timing.retries});
        dir = fs::temp_directory_path() / ("swm-flow-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        ConnectFlow::TearDown();
        tftp::setTiming(timing);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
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
    // A software image of size bytes (header at 44) with the given program id and version.
    std::string writeImage(const std::string& name, const std::string& programId, const std::string& version,
                           std::size_t size) {
        std::vector<std::uint8_t> b(size, 0);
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
    // A fresh read of the node's bank record: {status, activity, program id, version}.
    struct BankState {
        int status = -1, activity = -1;
        std::string program, version;
    };
    BankState nodeBank(sim::SimNode& node, int unit, std::uint32_t id) {
        auto store = sim::swStore(node);
        std::lock_guard<std::mutex> g(store->mutex);
        const sim::SwBank* b = store->bank(unit, id);
        if (!b) return {};
        return {static_cast<int>(b->status), static_cast<int>(b->activity), b->programId, b->version};
    }
    std::size_t nodeImage(sim::SimNode& node, int unit, std::uint32_t id) {
        auto store = sim::swStore(node);
        std::lock_guard<std::mutex> g(store->mutex);
        const sim::SwBank* b = store->bank(unit, id);
        return b ? b->image.size() : 0;
    }
    bool idle(CSwmWindow& w) {
        return w.Logic().State().word == 0 && w.Logic().State().loaded;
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
    const std::size_t before = log.onThread(std::this_thread::get_id());
    CSwmWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), before);
    // Four near units and two far ones, three banks each.
    EXPECT_EQ(w->Logic().Rows().size(), 18u);
    const auto& empty = w->Logic().Rows()[static_cast<std::size_t>(row(*w, 2, "3"))].texts;
    EXPECT_EQ(empty[5], "Empty");
    EXPECT_EQ(empty[2], "");
    const auto& far = w->Logic().Rows()[static_cast<std::size_t>(row(*w, 1003, "1"))].texts;
    EXPECT_EQ(far[1], "1");
    EXPECT_EQ(far[4], "Active");
    for (const auto& m : ui.messages()) ADD_FAILURE() << m.text;
}

TEST_F(SwmSimFlow, DownloadFillsTheEmptyBankWithABarAndStaysResponsive) {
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
    pick(*w, {row(*w, 1, "3")});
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
    const BankState b = nodeBank(link.node(), 1, 3);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.activity, 2);
    EXPECT_EQ(b.version, "R9Z");
    EXPECT_EQ(nodeImage(link.node(), 1, 3), 4u * 1024 * 1024);
    const int r = row(*w, 1, "3");
    ASSERT_GE(r, 0);
    EXPECT_EQ(w->Logic().Rows()[static_cast<std::size_t>(r)].texts[5], "Valid");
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
    // The near unit's empty bank, then while that runs the far end's: two tasks, one after the other.
    pick(*w, {row(*w, 1, "3")});
    ui.answerFile(image);
    ui.answerMessage(fw::IdYes);
    w->Button(swmcmd::kDownload)->click();
    ASSERT_EQ(w->Logic().Tasks().size(), 1u);
    pick(*w, {row(*w, 1001, "3")});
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
    // Stop from the tasks pane while the node holds the first transfer.
    w->TasksList()->setFocus();
    w->SetTasksActive(true);
    w->TasksList()->clearSelection();
    w->TasksList()->topLevelItem(0)->setSelected(true);
    w->UpdateCommandStates();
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
    EXPECT_NE(nodeBank(link.node(), 1, 3).status, 0);
    const BankState far = nodeBank(link.farNode(1), 1, 3);
    EXPECT_EQ(far.status, 0);
    EXPECT_EQ(far.version, "R8Y");
    EXPECT_EQ(nodeImage(link.farNode(1), 1, 3), 256u * 1024);
    ASSERT_EQ(ui.messages().size(), 1u);
}

}  // namespace
