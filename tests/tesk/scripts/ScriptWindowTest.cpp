// The script tool window against the simulated node: opened from the menu, a run and a single command
// off the UI thread, the panes, closing during a run, the dialogs, import, export and printing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScrScripter.h"
#include "scripts/ScrDialogs.h"
#include "scripts/ScrFrame.h"
#include "scripts/ScrPanes.h"
#include "scripts/ScrPrint.h"
#include "scripts/core/ScrScriptText.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/connect/SecPrivilege.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/TestNames.h"
#include "ui/Print.h"

namespace {

namespace fs = std::filesystem;

class ScriptWindow : public tesktest::ConnectFlow {
public:
    // The engine's waits run on the real clock here: a run must still be going when the test acts.
    ScriptWindow() : ConnectFlow("pelta_single", false) {}
    ScriptWindow(const char* profile, bool fakeClock) : ConnectFlow(profile, fakeClock) {}

protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installScriptTool();
        dir = fs::temp_directory_path() / ("scrwin-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        ConnectFlow::TearDown();
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    CScrFrame* Open() {
        if (!frame().Query(32102).enabled() || !frame().Execute(32102)) return nullptr;
        return dynamic_cast<CScrFrame*>(frame().GetViewSlot(4));
    }
    // Runs the event loop until done() or a generous real time.
    static bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 20000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    fs::path dir;
};

TEST_F(ScriptWindow, OpensFromTheMenuAndRunsAgainstTheNodeOffTheUiThread) {
    ASSERT_TRUE(start());
    EXPECT_FALSE(frame().Query(32102).enabled());  // a node must be connected
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    CapwDocument* doc = frame().GetDocumentSlot(4);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Script Tool");
    w->CommandPane()->SetText("< \"start\"\r\nfe = NE\r\n<<m:4,1\r\n");
    const std::size_t before = log.size();
    ASSERT_TRUE(frame().Query(32103).enabled());
    ASSERT_TRUE(frame().Execute(32103));
    // The run goes on on the engine's thread: the command returned at once.
    EXPECT_TRUE(w->Control().running);
    EXPECT_EQ(doc->GetTitle(), "Script Tool (Run)");
    EXPECT_FALSE(frame().Query(32103).enabled());
    ASSERT_TRUE(pumpUntil([&] { return !w->Control().running; }));
    EXPECT_EQ(doc->GetTitle(), "Script Tool");
    const std::string& text = w->Control().log.Text();
    EXPECT_NE(text.find("//start\r\n//Cmd:  Fe(0)  m:4,1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("//Script has finished running at line 3."), std::string::npos) << text;
    EXPECT_EQ(w->MessageText(), "The script has finished running.");
    EXPECT_EQ(w->LogPane()->toPlainText().toStdString(), ScrToScreen(text).toStdString());
    EXPECT_GT(log.size(), before);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u);
}

TEST_F(ScriptWindow, TheCommandBarSendsOneCommandAndCollectsItAsAScriptLine) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TargetField()->currentText().toStdString(), "NE");
    w->CommandField()->setEditText("4,1");
    w->SendSingleCommand();
    EXPECT_TRUE(w->Control().running);
    EXPECT_EQ(w->MessageText(), "NE-command sending...");
    ASSERT_TRUE(pumpUntil([&] { return !w->Control().running; }));
    EXPECT_EQ(w->PaneText(), "fe = NE\r\n<m:4,1\r\n");
    EXPECT_NE(w->Control().log.Text().find("//Cmd:  Fe(0)  m:4,1"), std::string::npos);
    EXPECT_EQ(log.onThread(std::this_thread::get_id()), 0u);
    // The same target again: only the command line.
    w->CommandField()->setEditText("4,1");
    w->SendSingleCommand();
    ASSERT_TRUE(pumpUntil([&] { return !w->Control().running; }));
    EXPECT_EQ(w->PaneText(), "fe = NE\r\n<m:4,1\r\n<m:4,1\r\n");
    EXPECT_EQ(w->CommandField()->count(), 1);
    // A cleared pane gets the target line again with the next command.
    ASSERT_TRUE(frame().Execute(32110));
    w->CommandField()->setEditText("4,1");
    w->SendSingleCommand();
    ASSERT_TRUE(pumpUntil([&] { return !w->Control().running; }));
    EXPECT_EQ(w->PaneText(), "fe = NE\r\n<m:4,1\r\n");
}

class ScriptWindowProtected : public ScriptWindow {
public:
    ScriptWindowProtected() : ScriptWindow("pelta_protected", true) {}
};

// The node asks for rights in the middle of a run and the prompt waits on the user without a limit; a
// node that stops answering meanwhile ends the run with its reason once the password goes out.
TEST_F(ScriptWindowProtected, ANodeSilentWhileThePasswordPromptWaitsEndsTheRunSaid) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    ASSERT_FALSE(link.node().hasRights());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    int prompts = 0;
    tesktest::ModalWatch<CSecPrivPasswordOvraDlg> give([&](CSecPrivPasswordOvraDlg& d) {
        ++prompts;
        link.node().injectFault("*", sim::Fault::Silence);
        d.setItemText(9202, "pelta77");
        d.control<QPushButton>(9207)->click();
    });
    link.node().clearReceived();
    w->CommandPane()->SetText("<<m:4,2,1,Named\r\n< \"after\"\r\n");
    ASSERT_TRUE(frame().Execute(32103));
    ASSERT_TRUE(pumpUntil([&] { return !w->Control().running; }));
    EXPECT_EQ(prompts, 1);
    const std::string& text = w->Control().log.Text();
    EXPECT_EQ(text.find("//after"), std::string::npos) << text;
    EXPECT_NE(text.find("run-time error (R0016): No response"), std::string::npos) << text;
    EXPECT_EQ(w->MessageText(), "The running of the script has been interrupted.");
    EXPECT_FALSE(link.node().hasRights());
}

enum class SecretRoad { Collect, RecallGiven, RecallCancelled, RunPaneGiven, RunPaneCancelled, Export, Print };
struct SecretRoadCase {
    const char* name;
    SecretRoad road;
};

class ScriptSecretRoads : public ScriptWindow, public testing::WithParamInterface<SecretRoadCase> {};

// A password typed in the command bar goes to the node as typed, and no road keeps it in clear: the
// pane and the history hold the form that asks for it as it runs, so recalling or running it asks
// again (and a cancelled prompt sends nothing and says so); an export or a printout holds what the
// pane and the log hold.
TEST_P(ScriptSecretRoads, KeepNoTypedPasswordInClear) {
    const SecretRoad road = GetParam().road;
    const std::string pw = "pelta77";  // the node's own: it grants the rights
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    auto presented = [&] {
        int n = 0;
        for (const std::string& got : link.node().received()) n += got == "m:10,1," + pw ? 1 : 0;
        return n;
    };
    link.node().clearReceived();
    w->CommandField()->setEditText(QString::fromStdString("  M:10, 1," + pw));
    w->SendSingleCommand();
    ASSERT_TRUE(pumpUntil([&] { return !w->Control().running; }));
    EXPECT_EQ(presented(), 1);
    EXPECT_EQ(w->PaneText(), "fe = NE\r\n<m:10,1,!\r\n");
    EXPECT_EQ(w->CommandField()->currentText().toStdString(), "m:10,1,!");
    const bool cancel = road == SecretRoad::RecallCancelled || road == SecretRoad::RunPaneCancelled;
    int prompts = 0;
    tesktest::ModalWatch<CScrSecretDlg> watch([&](CScrSecretDlg& d) {
        ++prompts;
        if (cancel) {
            d.endDialog(fw::IdCancel);
            return;
        }
        d.setItemText(CScrSecretDlg::kValue, pw);
        d.control<QPushButton>(fw::IdOk)->click();
    });
    const fs::path file = dir / "secret.spt";
    switch (road) {
        case SecretRoad::RecallGiven:
        case SecretRoad::RecallCancelled:
            w->CommandField()->setEditText(w->CommandField()->itemText(0));
            w->SendSingleCommand();
            ASSERT_TRUE(pumpUntil([&] { return !w->Control().running; }));
            break;
        case SecretRoad::RunPaneGiven:
        case SecretRoad::RunPaneCancelled:
            ASSERT_TRUE(frame().Execute(32103));
            ASSERT_TRUE(pumpUntil([&] { return !w->Control().running; }));
            break;
        case SecretRoad::Export:
            ui.answerFile(file.string());
            ui.answerMessage(fw::IdYes);  // the log too
            ASSERT_TRUE(frame().Execute(32095));
            EXPECT_NE(tesktest::slurp(file).find("<m:10,1,!"), std::string::npos);
            EXPECT_EQ(tesktest::slurp(file).find(pw), std::string::npos) << tesktest::slurp(file);
            break;
        case SecretRoad::Print:
        case SecretRoad::Collect:
            break;
    }
    const bool asked = road == SecretRoad::RecallGiven || road == SecretRoad::RunPaneGiven || cancel;
    EXPECT_EQ(prompts, asked ? 1 : 0);
    EXPECT_EQ(presented(), asked && !cancel ? 2 : 1);
    const std::string& logged = w->Control().log.Text();
    EXPECT_EQ(logged.find("was not sent: no value was given for its secret") != std::string::npos, cancel) << logged;
    // What a printout or an export is made of.
    w->Control().SyncScriptFromPane();
    EXPECT_EQ(w->Control().scriptText.find(pw), std::string::npos);
    EXPECT_EQ(logged.find(pw), std::string::npos) << logged;
    for (int i = 0; i < w->CommandField()->count(); ++i)
        EXPECT_EQ(w->CommandField()->itemText(i).toStdString().find(pw), std::string::npos);
    for (const std::string& h : w->Control().commandHistory) EXPECT_EQ(h.find(pw), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Roads, ScriptSecretRoads,
                         testing::Values(SecretRoadCase{"Collect", SecretRoad::Collect},
                                         SecretRoadCase{"RecallGiven", SecretRoad::RecallGiven},
                                         SecretRoadCase{"RecallCancelled", SecretRoad::RecallCancelled},
                                         SecretRoadCase{"RunPaneGiven", SecretRoad::RunPaneGiven},
                                         SecretRoadCase{"RunPaneCancelled", SecretRoad::RunPaneCancelled},
                                         SecretRoadCase{"Export", SecretRoad::Export},
                                         SecretRoadCase{"Print", SecretRoad::Print}),
                         [](const testing::TestParamInfo<SecretRoadCase>& i) { return std::string(i.param.name); });

// A unit picked with Browse is the target by its slot name; a unit whose slot has no name is refused,
// rather than left as "NE", which would send the unit's command to the node itself.
TEST_F(ScriptWindow, BrowsedUnitWithoutASlotNameIsRefused) {
    std::vector<sim::Unit> units = link.node().units();
    sim::Unit odd = units[1];
    odd.position = "18";
    odd.feNumber = 9;
    units.push_back(odd);
    link.node().setUnits(units);
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(app->GetNode()->FindFe(9u), nullptr);
    struct Case {
        unsigned unit;
        const char* target;
        bool refused;
    };
    for (const Case c : {Case{0, "NE", false}, Case{2, "SLOT3A", false}, Case{9, "SLOT3A", true}}) {
        ui.clear();
        if (c.refused) ui.answerMessage(fw::IdOk);
        w->TargetUnit(c.unit);
        EXPECT_EQ(w->TargetField()->currentText().toStdString(), c.target) << c.unit;
        ASSERT_EQ(ui.messages().size(), c.refused ? 1u : 0u) << c.unit;
        if (c.refused) EXPECT_NE(ui.messages()[0].text.find("could not be named"), std::string::npos);
    }
}

TEST_F(ScriptWindow, ClosingDuringARunWaitsForTheEngine) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    auto* doc = dynamic_cast<CScrDoc*>(frame().GetDocumentSlot(4));
    ASSERT_NE(doc, nullptr);
    const std::shared_ptr<CScrScripter> engine = doc->SharedScripter();
    w->CommandPane()->SetText("< \"waiting\"\r\nwaitsec(60)\r\n");
    frame().Execute(32103);
    ASSERT_TRUE(pumpUntil([&] { return w->Control().log.Text().find("//waiting") != std::string::npos; }));
    ASSERT_EQ(engine->IsRunning(), SCR_S_RUNNING);
    // The question says what the close does: the run stops at once, in the middle of its line.
    ui.answerMessage(fw::IdYes);
    ui.answerMessage(fw::IdNo);  // the script is not saved
    EXPECT_TRUE(doc->SaveModified());
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages()[0].text,
              "The script is running. Closing the window stops it at once, also while a command waits for "
              "the node's answer (the node may still carry that command out); what the script sent to the "
              "node so far stays there.\n\nDo you want to stop the script and close the window?");
    doc->OnCloseDocument();
    // The close returned only once the engine's thread had ended: the 60 s wait was cut.
    EXPECT_EQ(engine->IsRunning(), SCR_S_NOT_RUNNING);
    EXPECT_EQ(frame().GetDocumentSlot(4), nullptr);
    QApplication::processEvents();
}

TEST_F(ScriptWindow, EditorPositionAndGoingToALine) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->PositionText(), "Ln 1, Col 1");  // an empty script counts from 1 too
    std::string text;
    for (int i = 0; i < 40; ++i) text += "< \"line " + std::to_string(i) + "\"\r\n";
    w->CommandPane()->SetText(text);
    w->CommandPane()->GotoLine(2);
    const QTextCursor c = w->CommandPane()->Editor()->textCursor();
    EXPECT_EQ(c.blockNumber(), 2);
    EXPECT_EQ(c.positionInBlock(), 0);
    EXPECT_EQ(w->PositionText(), "Ln 3, Col 1");
    w->CommandPane()->GotoLine(20);
    EXPECT_EQ(w->PositionText(), "Ln 21, Col 1");
    EXPECT_EQ(w->CommandPane()->Editor()->verticalScrollBar()->value(), 16);  // four lines above it show
    w->CommandPane()->SetText("");
    EXPECT_EQ(w->PositionText(), "Ln 1, Col 1");
}

TEST_F(ScriptWindow, ExportAndImportBothPanes) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    auto* doc = dynamic_cast<CScrDoc*>(frame().GetDocumentSlot(4));
    w->CommandPane()->SetText("< \"a\"\r\n");
    w->Control().AddLog("logged", true);
    const fs::path p = dir / "both.spt";
    ui.answerFile(p.string());
    ui.answerMessage(fw::IdYes);  // keep the log too
    frame().Execute(32095);
    EXPECT_TRUE(doc->m_bSaveLog);
    EXPECT_NE(tesktest::slurp(p).find("\x01LOGTEXTBEGIN\x01\r\n//logged\r\n\x01LOGTEXTEND\x01\r\n"),
              std::string::npos);
    w->Control().ClearScript();
    w->Control().ClearLog();
    ui.answerFile(p.string());
    frame().Execute(32094);
    EXPECT_EQ(w->PaneText(), "< \"a\"\r\n");
    EXPECT_EQ(w->Control().log.Text(), "//logged\r\n");
    EXPECT_EQ(w->LogPane()->toPlainText().toStdString(), "//logged\n");
}

// A file that cannot be made or opened is named with the system's reason, not blamed on memory or
// disk space; the panes keep what they held.
TEST_F(ScriptWindow, AnExportOrImportFileThatCannotBeOpenedIsNamedWithItsReason) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    w->CommandPane()->SetText("< \"a\"\r\n");
    const std::string missing = (dir / "no-such-dir" / "x.spt").string();
    ui.answerFile(missing);
    ui.answerMessage(fw::IdOk);
    frame().Execute(32095);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "The file \"" + missing + "\" could not be written: " + std::strerror(ENOENT) + ".");
    ui.clear();
    ui.answerMessage(fw::IdNo);  // the changed script is not saved first
    ui.answerFile(missing);
    ui.answerMessage(fw::IdOk);
    frame().Execute(32094);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text,
              "The file \"" + missing + "\" could not be read: " + std::strerror(ENOENT) + ".");
    EXPECT_EQ(w->PaneText(), "< \"a\"\r\n");
}

TEST_F(ScriptWindow, ClosingAChangedScriptAsksToSaveIt) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    CapwDocument* doc = frame().GetDocumentSlot(4);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->SaveModified());  // nothing typed: closes without a word
    EXPECT_TRUE(ui.messages().empty());
    w->CommandPane()->SetText("< \"a\"\r\n");
    ui.answerMessage(fw::IdCancel);
    EXPECT_FALSE(doc->SaveModified());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Save changes to the new script in Script Tool?");
    EXPECT_EQ(ui.messages()[0].flags & fw::kYesNoCancel, unsigned(fw::kYesNoCancel));
    ui.answerMessage(fw::IdNo);
    EXPECT_TRUE(doc->SaveModified());
    // Yes exports the script; a cancelled file dialog keeps the window.
    ui.answerMessage(fw::IdYes);
    ui.answerFile(std::nullopt);
    EXPECT_FALSE(doc->SaveModified());
    const fs::path p = dir / "kept.spt";
    ui.answerMessage(fw::IdYes);
    ui.answerFile(p.string());
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_EQ(tesktest::slurp(p), "< \"a\"\r\n");
    // Saved: no question until the text changes again.
    ui.clear();
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(ui.messages().empty());
    // A script that was imported is unchanged until edited.
    w->CommandPane()->SetText("");
    ui.answerFile(p.string());
    frame().Execute(32094);
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(ui.messages().empty());
    w->CommandPane()->SetText("");
    ui.answerMessage(fw::IdNo);
    EXPECT_TRUE(doc->SaveModified());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Save changes to kept.spt?");  // the question names the script's file
    w->CommandPane()->SetText("< \"a\"\r\n");  // as imported: the window closes without a word
    // Yes saves to that file, without asking for another.
    ui.clear();
    w->CommandPane()->SetText("< \"b\"\r\n");
    ui.answerMessage(fw::IdYes);
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(ui.files().empty());
    EXPECT_EQ(tesktest::slurp(p), "< \"b\"\r\n");
    ui.clear();
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(ui.messages().empty());
}

// A script opened with its log is saved to its file with its log.
TEST_F(ScriptWindow, YesToTheSaveQuestionKeepsTheFilesLog) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    CapwDocument* doc = frame().GetDocumentSlot(4);
    ASSERT_NE(doc, nullptr);
    const fs::path p = dir / "both.spt";
    {
        std::ofstream(p, std::ios::binary) << scrtool::WriteExportFile("< \"a\"\r\n", "//logged\r\n", true);
    }
    ui.answerFile(p.string());
    frame().Execute(32094);
    ASSERT_EQ(w->Control().log.Text(), "//logged\r\n");
    ui.clear();
    w->CommandPane()->SetText("< \"b\"\r\n");
    ui.answerMessage(fw::IdYes);
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(ui.files().empty());
    const std::string saved = tesktest::slurp(p);
    EXPECT_NE(saved.find("< \"b\"\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\x01LOGTEXTBEGIN\x01\r\n//logged\r\n"), std::string::npos) << saved;
}

// Import replaces the script: a changed one gets the closing question first, and Cancel keeps it.
TEST_F(ScriptWindow, ImportingOverAChangedScriptAsksToSaveItFirst) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    const fs::path other = dir / "other.spt";
    {
        std::ofstream(other, std::ios::binary) << "< \"other\"\r\n";
    }
    w->CommandPane()->SetText("< \"typed\"\r\n");
    w->Control().AddLog("logged", true);
    ui.answerMessage(fw::IdCancel);
    frame().Execute(32094);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Save changes to the new script in Script Tool?");
    EXPECT_EQ(w->PaneText(), "< \"typed\"\r\n");
    EXPECT_EQ(w->Control().log.Text(), "//logged\r\n");
    // Saved first, then replaced.
    const fs::path kept = dir / "typed.spt";
    ui.clear();
    ui.answerMessage(fw::IdYes);
    ui.answerFile(kept.string());
    ui.answerMessage(fw::IdNo);  // the log is not kept in the file
    ui.answerFile(other.string());
    frame().Execute(32094);
    EXPECT_EQ(tesktest::slurp(kept), "< \"typed\"\r\n");
    EXPECT_EQ(w->PaneText(), "< \"other\"\r\n");
}

TEST_F(ScriptWindow, EditCommandsFollowTheFocusedPaneAndTheRunState) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    frame().show();
    QApplication::setActiveWindow(&frame());
    w->Control().AddLog("answer", false);
    w->LogPane()->setFocus();
    w->LogPane()->selectAll();
    ASSERT_EQ(QApplication::focusWidget(), w->LogPane());
    EXPECT_TRUE(frame().Query(57634).enabled());   // copy from the log
    EXPECT_FALSE(frame().Query(57637).enabled());  // nothing is pasted into it
    w->CommandPane()->Editor()->setFocus();
    EXPECT_TRUE(frame().Query(57637).enabled());
    w->Control().running = true;
    EXPECT_FALSE(frame().Query(57637).enabled());  // the script is read-only while it runs
    w->Control().running = false;
}

TEST_F(ScriptWindow, MenuKeysFollowTheWindowsStateWithoutOpeningTheMenu) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(connection().Connect());
    CScrFrame* w = Open();
    ASSERT_NE(w, nullptr);
    QAction* debug = nullptr;
    for (QMenu* m : frame().menuBar()->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->data().toInt() == 32105) debug = a;
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->shortcut(), QKeySequence(Qt::Key_F7));
    w->Control().running = true;
    frame().UpdateToolbars();
    EXPECT_FALSE(debug->isEnabled());
    w->Control().running = false;
    frame().UpdateToolbars();
    EXPECT_TRUE(debug->isEnabled());  // F7 works again at once
}

TEST(ScriptDialogs, TheLogPaneSizeMustLieFrom20To5000) {
    fw::test::ScriptedInteraction ui;
    for (const char* bad : {"19", "5001"}) {
        CScrOptionsDlg dlg;
        dlg.m_nLogPaneSize = 2000;
        dlg.showModeless();
        dlg.control<QLineEdit>(CScrOptionsDlg::kSize)->setText(QString::fromLatin1(bad));
        ui.answerMessage(fw::IdOk);
        dlg.accept();
        EXPECT_FALSE(dlg.isFinished()) << bad;
        EXPECT_EQ(ui.messages().size(), 1u) << bad;
        ui.clear();
    }
    for (const char* good : {"20", "5000"}) {
        CScrOptionsDlg dlg;
        dlg.showModeless();
        dlg.control<QLineEdit>(CScrOptionsDlg::kSize)->setText(QString::fromLatin1(good));
        dlg.accept();
        EXPECT_TRUE(dlg.isFinished()) << good;
        EXPECT_EQ(dlg.m_nLogPaneSize, std::atoi(good));
    }
}

TEST(ScriptDialogs, OkWithLoggingOffLeavesAnExistingLogFileAlone) {
    fw::test::ScriptedInteraction ui;
    const fs::path p = fs::temp_directory_path() / ("scrlog-" + std::to_string(::getpid()) + ".log");
    std::ofstream(p) << "kept\r\n";
    CScrFileLogOptDlg dlg(false);
    dlg.SetFileName(p.string());
    dlg.m_bEnabled = false;
    dlg.showModeless();
    dlg.accept();
    EXPECT_TRUE(dlg.isFinished());
    EXPECT_EQ(dlg.result(), fw::IdOk);
    EXPECT_EQ(tesktest::slurp(p), "kept\r\n");
    fs::remove(p);
}

// Logging empties its file: a file of the user's typed as the log's name is emptied only after a Yes.
// The log already being written, or a file the user picked with Browse (whose dialog asked), is not
// asked about.
TEST(ScriptDialogs, LoggingToAnExistingFileAsksBeforeItIsEmptied) {
    fw::test::ScriptedInteraction ui;
    const fs::path p = fs::temp_directory_path() / ("scrlog-typed-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(p) << "site notes\r\n";
    {
        CScrFileLogOptDlg dlg(false);
        dlg.SetFileName((fs::temp_directory_path() / "unused.log").string());
        dlg.m_bEnabled = false;
        dlg.showModeless();
        dlg.control<QCheckBox>(CScrFileLogOptDlg::kEnable)->setChecked(true);
        dlg.control<QLineEdit>(CScrFileLogOptDlg::kName)->setText(QString::fromStdString(p.string()));
        ui.answerMessage(fw::IdNo);
        dlg.accept();
        EXPECT_FALSE(dlg.isFinished());
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_NE(ui.messages()[0].text.find(p.string()), std::string::npos) << ui.messages()[0].text;
        ui.answerMessage(fw::IdYes);
        dlg.accept();
        EXPECT_TRUE(dlg.isFinished());
        EXPECT_EQ(dlg.m_strFileName, p.string());
        ui.clear();
    }
    {
        // The log being written now: no question.
        CScrFileLogOptDlg dlg(false);
        dlg.SetFileName(p.string());
        dlg.m_bEnabled = true;
        dlg.showModeless();
        dlg.accept();
        EXPECT_TRUE(dlg.isFinished());
        EXPECT_TRUE(ui.messages().empty());
    }
    EXPECT_EQ(tesktest::slurp(p), "site notes\r\n");
    fs::remove(p);
}

TEST(ScriptDialogs, LogFileSizeOutsideItsRangeIsRefused) {
    fw::test::ScriptedInteraction ui;
    struct Case {
        const char* size;
        const char* message;
    } cases[] = {{"0", "out of the valid range"}, {"1001", "out of the valid range"}, {"abc", "not a valid number"}};
    for (const Case& c : cases) {
        CScrFileLogOptDlg dlg(false);
        dlg.SetFileName((fs::temp_directory_path() / "unused.log").string());
        dlg.m_bEnabled = true;
        dlg.showModeless();
        dlg.control<QLineEdit>(CScrFileLogOptDlg::kSize)->setText(QString::fromLatin1(c.size));
        ui.answerMessage(fw::IdOk);
        dlg.accept();
        EXPECT_FALSE(dlg.isFinished()) << c.size;
        ASSERT_EQ(ui.messages().size(), 1u) << c.size;
        EXPECT_NE(ui.messages()[0].text.find(c.message), std::string::npos) << ui.messages()[0].text;
        ui.clear();
    }
}

TEST(ScriptPrinting, TenLinesAndNoLogGiveOnePage) {
    std::string script;
    for (int i = 0; i < 10; ++i) script += "< \"line\"\r\n";
    const fs::path pdf = fs::temp_directory_path() / ("scrprint-" + std::to_string(::getpid()) + ".pdf");
    CScrPrintout one(script, "", nullptr);
    EXPECT_EQ(fw::printToPdf(one, pdf.string()), 1);
    EXPECT_EQ(one.CommandPages(), 1);
    EXPECT_EQ(one.LogPages(), 0);
    std::string log;
    for (int i = 0; i < 300; ++i) log += "//logged line\r\n";
    CScrPrintout more(script, log, nullptr);
    const int pages = fw::printToPdf(more, pdf.string());
    EXPECT_EQ(more.CommandPages(), 1);
    EXPECT_GE(more.LogPages(), 2);
    EXPECT_EQ(pages, 1 + more.LogPages());  // the log starts on a page of its own
    fs::remove(pdf);
}

}  // namespace
