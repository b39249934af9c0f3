#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/FaultTraps.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "base/SettingsStore.h"
#include "families/ModelExtras.h"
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

// A node file holds no secrets: a password or community typed into an open file is not in it once
// saved. Every road that saves the file says so, naming what it left out; a file saved with no
// secret typed says nothing of it.
TEST_F(NodeFileFlow, EverySaveNamesTheSecretsTheFileLeavesOut) {
    enum class Road { Save, SaveAs, CloseYes };
    enum class Typed { Nothing, Community, TrapDestination };
    const struct {
        const char* name;
        Road road;
        Typed typed;
    } cases[] = {
        {"SaveCommunity", Road::Save, Typed::Community},
        {"SaveAsCommunity", Road::SaveAs, Typed::Community},
        {"CloseYesCommunity", Road::CloseYes, Typed::Community},
        {"SaveTrapDestination", Road::Save, Typed::TrapDestination},
        {"SaveAsNothing", Road::SaveAs, Typed::Nothing},
    };
    // The table items, as the program's connect road makes them.
    QelInstallModelExtras();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(a(), b(), fs::copy_options::overwrite_existing);
        ask.answerFile(b());
        ASSERT_TRUE(frame().Execute(32218));
        ASSERT_EQ(app->GetConnectionState(), 1);
        CQelNe* ne = app->GetNodePtr();
        ASSERT_NE(ne, nullptr);
        std::string named;
        if (c.typed == Typed::Community) {
            CCfgObject* community = ne->SeekCfgObject(0, 1524, CFG_NO_PARAM, CFG_NO_PARAM);
            ASSERT_NE(community, nullptr);
            community->SetValueFromString("tower7");
            community->SetAsModified();
            named = community->GetName();
        } else if (c.typed == Typed::TrapDestination) {
            CCfgFaultTraps* traps = nullptr;
            ne->WalkCfgLists([&](const std::string&, const CQelVg::CfgList& items, CQelSb*) {
                for (CCfgObject* item : items)
                    if (auto* t = dynamic_cast<CCfgFaultTraps*>(item); t && !traps) traps = t;
            });
            ASSERT_NE(traps, nullptr);
            ASSERT_GE(traps->add("", "tower7", "1", "10.0.0.9", "162", "noc", "1"), 0);
            traps->SetAsModified();
            named = "trap destination";
        }
        const std::size_t before = ask.messages().size();
        switch (c.road) {
            case Road::Save:
                if (c.typed != Typed::Nothing) ask.answerMessage(fw::IdOk);
                ASSERT_TRUE(frame().Execute(32153));
                break;
            case Road::SaveAs:
                ask.answerFile(b());
                if (c.typed != Typed::Nothing) ask.answerMessage(fw::IdOk);
                ASSERT_TRUE(frame().Execute(32154));
                break;
            case Road::CloseYes:
                ask.answerMessage(fw::IdYes);  // save before closing
                ask.answerFile(b());
                if (c.typed != Typed::Nothing) ask.answerMessage(fw::IdOk);
                ASSERT_TRUE(frame().Execute(32155));
                break;
        }
        std::string said;
        for (std::size_t i = before; i < ask.messages().size(); ++i) said += ask.messages()[i].text + "\n";
        if (c.typed == Typed::Nothing) {
            EXPECT_EQ(said.find("not in the file"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find("not in the file"), std::string::npos) << said;
            EXPECT_NE(said.find(named), std::string::npos) << said;
        }
        // The file itself never holds the secret.
        std::ifstream in(b(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("tower7"), std::string::npos);
        if (app->GetConnectionState() == 1) {
            if (app->GetModel()->CheckModel()) ask.answerMessage(fw::IdNo);  // close without saving
            ASSERT_TRUE(frame().Execute(32155));
        }
        ASSERT_EQ(app->GetConnectionState(), 0);
    }
}

}  // namespace
