// The AUX pages on a node file opened offline whose AUX connections of one kind the node did not give when
// the file was saved: the file keeps none of that kind, so a change to it could not be kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <filesystem>
#include <functional>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "cross-connections/AuxInstall.h"
#include "cross-connections/AuxPagesCommon.h"
#include "cross-connections/AuxPiccPage.h"
#include "cross-connections/AuxPppPage.h"
#include "cross-connections/CcoInstall.h"
#include "families/ModelExtras.h"
#include "node-settings/CfgPropertySheet.h"
#include "node-settings/NodeSettingsEnv.h"
#include "node-settings/SelectObjDlg.h"
#include "qel/families/FamilyWorld.h"
#include "shell/app/QelModelCore.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/SplashWnd.h"
#include "shell/app/TeskApp.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "support/qt/ScriptedInteraction.h"
#include "tesk/ActAndClose.h"
#include "tesk/ModalWatch.h"

namespace {

namespace fs = std::filesystem;
using namespace auxppp;

constexpr unsigned kFileAux = 2;  // the AUX plug-in unit of SLOT1A

// OpenFileNotHolding first builds a node file from a simulated node, then starts the program and
// opens that file. The test repeats this for each case and calls TearDown itself in between.
class AuxOffline : public ::testing::Test {
protected:
    // This runs by hand after each case and once more from gtest at the end, so every step has to
    // bear a repeat. The null check covers a program that is already gone or was never started.
    void TearDown() override {
        if (app) app->ExitInstance();
        app.reset();
        tesk::resetShellSeams();
        CQelFe::SetUnitFactory(nullptr);
        fs::remove_all(dir);
    }
    // A file saved from a node with AUX connections of both kinds, the kind refused (its list read) not
    // given; opened offline.
    void OpenFileNotHolding(const std::string& refused) {
        // The process id keeps test runs going on at the same time out of each other's directory.
        dir = fs::temp_directory_path() / ("aux_offline_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        QelInstallModelExtras();
        {
            // The simulated world lives only in this block. It is gone before the program starts,
            // so what the pages show later comes from the file.
            familytest::World world("pelta_aux");
            sim::SimNode& node = world.link.node();
            for (int line = 1; line <= 4; ++line)
                node.setValue("k:6,5," + std::to_string(line + 2) + ",200,1,0", line <= 2 ? "2" : "1",
                              static_cast<int>(kFileAux));
            node.setValue("sim:auxpi", "17;3;0\n");
            // No fast line exists, so the top bus's fast slot is free for the edits that try to
            // take it.
            node.setValue("sim:auxfs:1", "");
            node.setValue("sim:auxfs:2", "17;2;16;82\n");
            node.setValue("k:6,2,200,1,1,1,11,0,3", std::to_string(0xff1020ffu));  // PPP 0 on the top Hop lan
            CQelProgressInfo sink;
            ASSERT_GE(world.Connect(sink), 0);
            auto* aux = dynamic_cast<CQelAuxCCContext*>(world.ne()->GetAuxCrossConnectionContext());
            ASSERT_NE(aux, nullptr);
            // PPP 0's time slot read too, so that the file holds it.
            CCfgObject* ppp0 = world.ne()->SeekCfgObject(1505, CFG_NO_PARAM, CFG_NO_PARAM);
            ASSERT_NE(ppp0, nullptr);
            std::vector<char> buffer(4096);
            ASSERT_GE(ppp0->ReadFromNode(&world.link.core(), buffer.data(), static_cast<int>(buffer.size()), 0,
                                         CFG_NO_PARAM, CFG_NO_PARAM),
                      0);
            // The fault comes only after the connect and the time slot read, so those succeed and
            // just the list read below is refused.
            node.injectFault(refused, sim::Fault::RefuseFunctional);
            CQelProgressInfo read;
            // The refused key tells which list to read: the PI bits or the AUX lines. The read has
            // to fail here, or the saved file would hold both kinds and the edits would rightly be
            // accepted.
            if (refused == "k:6,200,5,0")
                EXPECT_LT(aux->ReadFromNodePICrossConnections(&world.link.core(), &read), 0);
            else
                EXPECT_LT(aux->ReadFromNodeCCDataAuxFastSlowLines2BFI(&world.link.core(), &read), 0);
            node.clearFaults();
            CFioFileNode file(world.root.get());
            ASSERT_TRUE(file.Save((dir / "a.nod").string()));
        }
        tesk::resetShellSeams();
        CSplashWnd::EnableSplashScreen(false);
        tesk::installQelModel();
        // The file commands join the main frame when the program starts, so they are installed
        // before InitInstance.
        tesk::installNodeFileCommands();
        tesk::installCrossConnections();
        tesk::installAuxChannelPages();
        app = std::make_unique<CTeskApp>();
        ASSERT_TRUE(app->InitInstance({"kestrix"}, &store));
        QelInstallNodeFamilies(*app->GetModel());
        // The file name is queued before the command that asks for it.
        ask.answerFile((dir / "a.nod").string());
        ASSERT_TRUE(app->GetMainFrame()->Execute(32218));
        ASSERT_EQ(app->GetConnectionState(), 1);
        // Messages are collected only from here on, so those of the opening do not count towards
        // the single one each edit may cause.
        ask.onMessage([this](const fw::MessageRequest& r) {
            told.push_back(r.text);
            return fw::IdOk;
        });
    }
    // Both words must stand in the same message; two messages with one word each do not count.
    bool toldNotInFile() const {
        for (const std::string& t : told)
            if (t.find("not read") != std::string::npos && t.find("file") != std::string::npos) return true;
        return false;
    }

    fs::path dir;
    // The program keeps a pointer to this store, so it is declared first and destroyed after the
    // program.
    base::MemorySettingsStore store;
    std::unique_ptr<CTeskApp> app;
    fw::test::ScriptedInteraction ask;
    std::vector<std::string> told;
};

// A change to a kind the file holds as not read is refused with the reason, and nothing is left to send
// or to be lost at the file's save.
TEST_F(AuxOffline, AChangeToConnectionsTheFileDoesNotHoldIsRefusedAndSaysWhy) {
    const struct Case {
        const char* name;
        const char* refused;
        std::function<void()> edit;
    } cases[] = {
        {"PI bits", "k:6,200,5,0",
         [] {
             // The watch must exist before the sheet opens, because its function does the edit
             // while the sheet is up. The count afterwards proves that the sheet was shown.
             tesktest::ModalWatch<CCfgPropertySheet> watch([](CCfgPropertySheet& s) {
                 tesktest::actAndClose(s, [&] {
                     CAuxPICC* p = nullptr;
                     for (int i = 0; i < s.pageCount() && !p; ++i) p = dynamic_cast<CAuxPICC*>(s.page(i));
                     ASSERT_TRUE(p);
                     EXPECT_FALSE(p->NotReadNote()->isHidden());
                     p->OnEndFocus(9, false);
                     p->OnEndFocus(2, true);  // PI bit 3 to line 2, an output
                     EXPECT_FALSE(p->StripModel().IsConnected(2, 9));
                     s.pressButton(fw::IdOk);
                 });
             });
             tesk::RunFaultSettingsSheet();
             EXPECT_EQ(watch.count(), 1);
         }},
        {"AUX lines", "k:6,200,4,2,0",
         [] {
             tesktest::ModalWatch<CCfgPropertySheet> watch([](CCfgPropertySheet& s) {
                 tesktest::actAndClose(s, [&] {
                     AuxPppCC* p = nullptr;
                     for (int i = 0; i < s.pageCount() && !p; ++i) p = dynamic_cast<AuxPppCC*>(s.page(i));
                     ASSERT_TRUE(p);
                     p->OnAuxPortButton(P1Fast);
                     p->OnBusSlotButton(TopFast);
                     // -1 means unconnected: the refused line must not stay in the picture either.
                     EXPECT_EQ(p->TargetOf(P1Fast), -1);
                     s.pressButton(fw::IdOk);
                 });
             });
             tesk::nodeSettingsSeams().pppCrossConnectionSheet();
             EXPECT_EQ(watch.count(), 1);
         }},
        {"PPP over an AUX line", "k:6,200,4,2,0",
         [this] {
             tesktest::ModalWatch<CCfgPropertySheet> watch([this](CCfgPropertySheet& s) {
                 tesktest::actAndClose(s, [&] {
                     AuxPppCC* p = nullptr;
                     for (int i = 0; i < s.pageCount() && !p; ++i) p = dynamic_cast<AuxPppCC*>(s.page(i));
                     ASSERT_TRUE(p);
                     ASSERT_EQ(p->TargetOf(Ppp0), TopHop);
                     // OnPppButton opens a popup, so the choice is queued before the call.
                     ask.answerPopup(32234);
                     p->OnPppButton(Ppp0);
                     // Moving PPP 0 here needs an AUX fast line as well as a new time slot. The
                     // file cannot keep the line, so the whole move has to be refused, not just
                     // half of it.
                     p->OnBusSlotButton(TopFast);
                     EXPECT_EQ(p->TargetOf(Ppp0), TopHop)
                         << "the refused move took the interface off its slot";
                     // The value is the one written to the node before the save; an accepted move
                     // would have changed it.
                     EXPECT_EQ(p->Tsa(0), 0xff1020ffu);
                     s.pressButton(fw::IdOk);
                 });
             });
             tesk::nodeSettingsSeams().pppCrossConnectionSheet();
             EXPECT_EQ(watch.count(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT in the helper returns only from the helper. This wrapper stops the test
        // too, before an edit runs without a program.
        ASSERT_NO_FATAL_FAILURE(OpenFileNotHolding(c.refused));
        c.edit();
        EXPECT_TRUE(toldNotInFile()) << ::testing::PrintToString(told);
        // Exactly one message: pressing OK after the refusal must not raise a second.
        EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        // Starting from true makes the check fail if IsDirty leaves the variable untouched.
        bool dirty = true;
        tesk::aux::CCContext()->IsDirty(dirty);
        EXPECT_FALSE(dirty);
        // The next case needs a fresh program and file. TearDown does not empty the collected
        // messages, so they are cleared separately.
        TearDown();
        told.clear();
    }
}

}  // namespace
