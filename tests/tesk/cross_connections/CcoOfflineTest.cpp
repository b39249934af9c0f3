#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTabBar>
#include <algorithm>
#include <filesystem>

#include "cross-connections/CcoInstall.h"
#include "cross-connections/CcoWindow.h"
#include "cross-connections/core/CcoCore.h"
#include "cross-connections/core/CcoStorageBlock.h"
#include "node-settings/NodeSettingsEnv.h"
#include "qel/families/FamilyWorld.h"
#include "shell/app/QelModelCore.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/SplashWnd.h"
#include "shell/app/TeskApp.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "support/qt/ScriptedInteraction.h"

namespace {

namespace fs = std::filesystem;

// The window on a node file opened offline.
class CcoOffline : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("cco_offline_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            familytest::World world("demo");
            CQelProgressInfo sink;
            ASSERT_GE(world.Connect(sink), 0);
            CFioFileNode file(world.root.get());
            ASSERT_TRUE(file.Save((dir / "a.nod").string()));
        }
        tesk::resetShellSeams();
        CSplashWnd::EnableSplashScreen(false);
        tesk::installQelModel();
        tesk::installNodeFileCommands();
        tesk::installCrossConnections();
        app = std::make_unique<CTeskApp>();
        ASSERT_TRUE(app->InitInstance({"kestrix"}, &store));
        QelInstallNodeFamilies(*app->GetModel());
    }
    void TearDown() override {
        app->ExitInstance();
        app.reset();
        tesk::resetShellSeams();
        CQelFe::SetUnitFactory(nullptr);
        fs::remove_all(dir);
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    // Opens the node file, its cross-connections as the file delivers them: two banks, bank 1 active.
    CCcoNodeFileIF& OpenWithBanks() {
        ask.answerFile((dir / "a.nod").string());
        EXPECT_TRUE(frame().Execute(32218));
        EXPECT_EQ(app->GetConnectionState(), 1);
        CcoStorage s;
        s.active = 1;
        CCCConnection c;
        c.startKind = 16;
        c.startValue = 0x11;
        c.endKind = 16;
        c.endValue = 0x21;
        c.name = "from file";
        s.banks = {{0, "Day", {}}, {1, "Night", {c}}};
        const std::vector<std::uint8_t> bytes = EncodeCcoStorage(s);
        CCcoNodeFileIF& block = tesk::CcoCoreOf(*app)->NodeFileIF();
        EXPECT_EQ(block.SetStorageData(bytes.data(), static_cast<unsigned>(bytes.size())), 0);
        return block;
    }
    static std::vector<std::uint8_t> Stored(CCcoNodeFileIF& block) {
        const void* data = nullptr;
        unsigned size = 0;
        block.GetStorageData(data, size);
        const auto* b = static_cast<const std::uint8_t*>(data);
        return {b, b + size};
    }
    static CCP Point(int port, int channel) {
        CCP p;
        p.SetPort(port);
        p.SetChannel(channel);
        return p;
    }

    fs::path dir;
    base::MemorySettingsStore store;
    std::unique_ptr<CTeskApp> app;
    fw::test::ScriptedInteraction ask;
};

TEST_F(CcoOffline, ChangesAreKeptInTheNodeFileBlockAndSendStaysOff) {
    ask.answerFile((dir / "a.nod").string());
    ASSERT_TRUE(frame().Execute(32218));
    ASSERT_EQ(app->GetConnectionState(), 1);
    ASSERT_TRUE(frame().Execute(32148));
    auto* view = dynamic_cast<CCcoView*>(frame().GetViewSlot(16));
    ASSERT_NE(view, nullptr);
    CCCOCore& core = view->Core();
    EXPECT_EQ(core.GetSessionMode(), 0);
    ASSERT_EQ(view->TabCtrl().Tabs()->count(), 1);
    ASSERT_EQ(CcoAddRun(core, [] { CCP p; p.SetPort(1); p.SetChannel(0); return p; }(),
                        [] { CCP p; p.SetPort(2); p.SetChannel(0); return p; }(), 1, "offline"), "");
    EXPECT_TRUE(core.IsModified());
    EXPECT_FALSE(frame().Query(32092).enabled());
    std::string question;
    ask.onMessage([&](const fw::MessageRequest& r) {
        question = r.text;
        return fw::IdYes;
    });
    EXPECT_TRUE(frame().GetDocumentSlot(16)->SaveModified());
    EXPECT_NE(question.find("keep those changes"), std::string::npos);
    EXPECT_FALSE(core.IsModified());
    EXPECT_EQ(core.NodeFileIF().GetBankCount(), 1);
    CcoStorageBank bank;
    ASSERT_EQ(core.NodeFileIF().GetEntry(0, bank), 0);
    ASSERT_EQ(bank.connections.size(), 1u);
    EXPECT_EQ(bank.connections[0].name, "offline");
}

// A node file whose block holds a bank marked not read opens with that bank named and shown not read;
// a change the window holds but the block lacks makes the block's send fail instead of passing.
TEST_F(CcoOffline, ABankNotReadIsNamedAndAChangeNotInTheBlockFailsItsSend) {
    ask.answerFile((dir / "a.nod").string());
    ASSERT_TRUE(frame().Execute(32218));
    CcoStorage s;
    s.banks = {{0, "Day", {}}, {1, "Night", {}, true}};
    const std::vector<std::uint8_t> bytes = EncodeCcoStorage(s);
    CCcoNodeFileIF& block = tesk::CcoCoreOf(*app)->NodeFileIF();
    ASSERT_EQ(block.SetStorageData(bytes.data(), static_cast<unsigned>(bytes.size())), 0);
    std::vector<std::string> said;
    ask.onMessage([&](const fw::MessageRequest& r) {
        said.push_back(r.text);
        return fw::IdOk;
    });
    ASSERT_TRUE(frame().Execute(32148));
    auto* view = dynamic_cast<CCcoView*>(frame().GetViewSlot(16));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("Bank 2 \"Night\": it was not read from the node when the file was saved"),
              std::string::npos)
        << said[0];
    ASSERT_EQ(view->TabCtrl().Tabs()->count(), 2);
    EXPECT_EQ(view->TabCtrl().Tabs()->tabText(1).toStdString(), "Night (not read)");
    ASSERT_EQ(CcoAddRun(view->Core(), Point(1, 0), Point(2, 0), 1, "offline"), "");
    std::atomic<bool> goOn{true};
    std::atomic<int> position{0};
    EXPECT_EQ(block.WriteStorageDataIntoNode(nullptr, goOn, position), CCO_E_CHANGES_NOT_STORED);
}

TEST_F(CcoOffline, ClosingWithNoLeavesTheBlockAsTheFileDeliveredIt) {
    CCcoNodeFileIF& block = OpenWithBanks();
    const std::vector<std::uint8_t> delivered = Stored(block);
    ASSERT_EQ(block.GetState(), CCcoNodeFileIF::kCurrent);
    ASSERT_TRUE(frame().Execute(32148));
    auto* view = dynamic_cast<CCcoView*>(frame().GetViewSlot(16));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(CcoAddRun(view->Core(), Point(1, 3), Point(2, 3), 1, "discarded"), "");
    ASSERT_EQ(block.GetState(), CCcoNodeFileIF::kNotCurrent);
    ask.onMessage([](const fw::MessageRequest&) { return fw::IdNo; });
    frame().GetDocumentSlot(16)->GetFrame()->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(frame().GetDocumentSlot(16), nullptr);
    // Still current: a node file sent to a node, or Send All, takes the file's banks.
    EXPECT_EQ(block.GetState(), CCcoNodeFileIF::kCurrent);
    EXPECT_EQ(block.GetActiveBankId(), 1);
    EXPECT_EQ(Stored(block), delivered);

    // Opened again, the window shows the file's active bank.
    ask.onMessage({});
    ASSERT_TRUE(frame().Execute(32148));
    view = dynamic_cast<CCcoView*>(frame().GetViewSlot(16));
    ASSERT_NE(view, nullptr);
    QTabBar* tabs = view->TabCtrl().Tabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Night (Active)");
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST_F(CcoOffline, AProtectionChangeOfTheSettingsPagesRebuildsTheOpenWindow) {
    OpenWithBanks();
    ASSERT_TRUE(frame().Execute(32148));
    auto* view = dynamic_cast<CCcoView*>(frame().GetViewSlot(16));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(frame().Execute(6109));  // to the list
    CCCOListCtrl* list = view->TabCtrl().List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    ASSERT_EQ(list->topLevelItem(0)->text(0).toStdString(), "from file");
    // The model changes behind the list, which keeps showing what it showed.
    ASSERT_EQ(CcoAddRun(view->Core(), Point(1, 3), Point(2, 3), 1, "added"), "");
    QApplication::processEvents();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // What the settings sheet runs after an offline protection change rebuilds the window.
    tesk::cfgPageEnvironment().ResyncCoresAfterRestart();
    QApplication::processEvents();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    std::vector<std::string> names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names.push_back(list->topLevelItem(i)->text(0).toStdString());
    EXPECT_NE(std::find(names.begin(), names.end(), "added"), names.end());
    ask.onMessage([](const fw::MessageRequest&) { return fw::IdNo; });  // closing at the end
}

}  // namespace

namespace {

// File > Close of the node file and opening a recent file while it is open: the window's unsent edit
// is asked about first; Cancel keeps the file, the window and the edit, Yes keeps the edit in the file.
TEST_F(CcoOffline, ClosingTheNodeFileAsksTheWindowFirst) {
    struct Road {
        const char* name;
        bool recent;  // else File > Close
    } roads[] = {{"FileClose", false}, {"RecentFile", true}};
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        if (app->GetConnectionState() == 0) {
            ask.answerFile((dir / "a.nod").string());
            ASSERT_TRUE(frame().Execute(32218));
        }
        ASSERT_EQ(app->GetConnectionState(), 1);
        ASSERT_TRUE(frame().Execute(32148));
        auto* view = dynamic_cast<CCcoView*>(frame().GetViewSlot(16));
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(CcoAddRun(view->Core(), Point(1, 3), Point(2, 3), 1, "kept"), "");
        std::vector<std::string> asked;
        int answer = fw::IdCancel;
        ask.onMessage([&](const fw::MessageRequest& m) -> int {
            asked.push_back(m.text);
            // The road's own question (close the session?) is answered Yes; the window's and the file's as told.
            return (m.flags & fw::kButtonMask) == fw::kYesNoCancel ? answer : fw::IdYes;
        });
        auto road = [&] {
            if (r.recent) {
                CApwNodeFiles::Of(frame())->OpenRecentFile((dir / "a.nod").string());
            } else {
                ASSERT_TRUE(frame().Execute(32155));
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        road();
        ASSERT_FALSE(asked.empty());
        EXPECT_NE(asked.back().find("keep those changes"), std::string::npos) << asked.back();
        EXPECT_EQ(app->GetConnectionState(), 1);
        ASSERT_NE(frame().GetDocumentSlot(16), nullptr);
        EXPECT_TRUE(view->Core().IsModified());
        // No: the edit is dropped as the user chose; the file goes (and comes again for the recent file).
        asked.clear();
        answer = fw::IdNo;
        road();
        EXPECT_EQ(frame().GetDocumentSlot(16), nullptr);
        EXPECT_EQ(app->GetConnectionState(), r.recent ? 1 : 0);
    }
}

}  // namespace
