#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "base/SettingsStore.h"
#include "qel/families/FamilyWorld.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/equipment/EquipmentDialog.h"
#include "shell/equipment/EquipmentPictures.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/app/QelModelCore.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/SplashWnd.h"
#include "shell/app/TeskApp.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/RecentFiles.h"

namespace {

namespace fs = std::filesystem;

// The program offline: a node file saved from the simulated node, opened, saved again, closed and
// opened from the recent-file list.
class NodeFileFlow : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("h15_flow_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            familytest::World world("pelta_single");
            familytest::PeltaLayout(world.link.node(), false);
            CQelProgressInfo sink;
            ASSERT_GE(world.Connect(sink), 0);
            world.ne()->GetNodeName(nodeName);
            CFioFileNode file(world.root.get());
            ASSERT_TRUE(file.Save((dir / "a.nod").string()));
        }
        tesk::resetShellSeams();
        CSplashWnd::EnableSplashScreen(false);
        tesk::installQelModel();
        tesk::installEquipmentWindow();
        tesk::installNodeFileCommands();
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
    CEqvView* view() { return dynamic_cast<CEqvView*>(frame().GetViewSlot(1)); }
    std::string a() const { return (dir / "a.nod").string(); }
    std::string b() const { return (dir / "b.nod").string(); }

    fs::path dir;
    std::string nodeName;
    base::MemorySettingsStore store;
    std::unique_ptr<CTeskApp> app;
    fw::test::ScriptedInteraction ask;
};

TEST_F(NodeFileFlow, OpenSaveAsCloseAndReopenFromTheRecentList) {
    ask.answerFile(a());
    ASSERT_TRUE(frame().Execute(32218));
    EXPECT_EQ(app->GetConnectionState(), 1);
    EXPECT_EQ(app->GetNodeFilePath(), a());
    EXPECT_EQ(app->GetRecentFileList()->at(0), a());
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->Dialog()->itemText(1572), nodeName);
    EXPECT_EQ(view()->Poller(), nullptr);  // offline: no status reads
    auto* eqvFrame = dynamic_cast<CEqvFrameWnd*>(frame().GetDocumentSlot(1)->GetFrame());
    ASSERT_NE(eqvFrame, nullptr);
    // The frame holds the whole picture and grows no further.
    EXPECT_GE(eqvFrame->maximumWidth(), view()->width());
    EXPECT_LT(eqvFrame->maximumWidth(), view()->width() + 100);

    ask.answerFile(b());
    ASSERT_TRUE(frame().Execute(32154));
    EXPECT_TRUE(fs::exists(b()));
    EXPECT_EQ(app->GetNodeFilePath(), b());
    EXPECT_EQ(app->GetRecentFileList()->at(0), b());
    EXPECT_TRUE(ask.files().back().save);
    EXPECT_EQ(ask.files().back().initialPath, a());

    // Just saved, the file holds no change: closing it asks nothing.
    const std::size_t asked = ask.messages().size();
    ASSERT_TRUE(frame().Execute(32155));
    EXPECT_EQ(ask.messages().size(), asked);
    EXPECT_EQ(app->GetConnectionState(), 0);
    EXPECT_EQ(view(), nullptr);

    ASSERT_TRUE(CApwNodeFiles::Of(frame())->OpenRecentFile(b()));
    EXPECT_EQ(app->GetConnectionState(), 1);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->Dialog()->itemText(1572), nodeName);
    // The same picture as before: the indoor unit and the hops of the node.
    EXPECT_TRUE(view()->Dialog()->IndoorA()->isVisibleTo(view()->Dialog()));
    EXPECT_EQ(view()->Dialog()->Hop(0)->GetSlotName(), "OU1A");
}

TEST_F(NodeFileFlow, ANewNodeFileIsSavedThroughSaveAs) {
    // A model as the new-file wizard leaves it (here read from a file, without taking its path).
    CFioFileNode source(app->GetModel());
    ASSERT_TRUE(source.Open(a()));
    CApwNodeFiles::Of(frame())->ShowNewNodeFile();
    EXPECT_EQ(app->GetConnectionState(), 1);
    EXPECT_TRUE(app->GetNodeFilePath().empty());
    ASSERT_NE(view(), nullptr);
    // Save without a path asks for one.
    ask.answerFile(b());
    ASSERT_TRUE(frame().Execute(32153));
    ASSERT_EQ(ask.files().size(), 1u);
    EXPECT_TRUE(ask.files()[0].save);
    EXPECT_TRUE(fs::exists(b()));
    EXPECT_EQ(app->GetNodeFilePath(), b());
}

TEST_F(NodeFileFlow, RecentFileWhileAFileIsOpenAsksFirst) {
    ask.answerFile(a());
    ASSERT_TRUE(frame().Execute(32218));
    ask.answerMessage(fw::IdNo);
    EXPECT_FALSE(CApwNodeFiles::Of(frame())->OpenRecentFile(b()));
    EXPECT_EQ(app->GetNodeFilePath(), a());
    ASSERT_EQ(ask.messages().size(), 1u);
    EXPECT_EQ(ask.messages()[0].flags, fw::kYesNo | fw::kIconExclamation | fw::kDefButton2);
}

TEST_F(NodeFileFlow, ForeignFileFromTheRecentListIsRefused) {
    std::vector<char> bytes;
    {
        std::ifstream in(a(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bytes[17] = '?';
    {
        std::ofstream out(b(), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ask.answerMessage(fw::IdOk);
    EXPECT_FALSE(CApwNodeFiles::Of(frame())->OpenRecentFile(b()));
    EXPECT_EQ(app->GetConnectionState(), 0);
    EXPECT_EQ(app->GetModel()->GetNodePtr(), nullptr);
    ASSERT_EQ(ask.messages().size(), 1u);
    EXPECT_EQ(ask.messages()[0].text.rfind(b() + "\nFile can not be opened", 0), 0u);
}

TEST_F(NodeFileFlow, SaveKeepsTheUserCommentOfTheOpenFile) {
    {
        std::fstream f(a(), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(995);
        f.write("field notes", 11);
    }
    ask.answerFile(a());
    ASSERT_TRUE(frame().Execute(32218));
    ASSERT_TRUE(frame().Execute(32153));
    std::ifstream in(a(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(bytes.data() + 995), "field notes");
}

// Save As of an open node file: the comment box starts with the file's comment, and a file of this
// program written over keeps its creation date.
TEST_F(NodeFileFlow, SaveAsKeepsTheCommentAndTheCreationDateOfTheFileItReplaces) {
    auto patch = [](const std::string& path, std::streamoff at, const std::string& text) {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(at);
        f.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
    };
    auto field = [](const std::string& path, std::size_t at) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.size() > at ? std::string(bytes.data() + at) : std::string("<short>");
    };
    fs::copy_file(a(), b());
    patch(a(), 995, "field notes");
    patch(a(), 824, "01021999");
    patch(b(), 824, "03041998");
    ask.answerFile(a());
    ASSERT_TRUE(frame().Execute(32218));
    const struct { std::string path, created; } cases[] = {{a(), "01021999"}, {b(), "03041998"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ask.answerFile(c.path);
        ASSERT_TRUE(frame().Execute(32154));
        EXPECT_EQ(field(c.path, 995), "field notes");
        EXPECT_EQ(field(c.path, 824), c.created);
    }
}

}  // namespace
