#include <gtest/gtest.h>

#include <QTabBar>
#include <filesystem>
#include <unistd.h>

#include "cross-connections/CcoInstall.h"
#include "cross-connections/CcoWindow.h"
#include "cross-connections/core/CcoCore.h"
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

}  // namespace
