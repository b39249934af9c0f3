// The program started against a simulated node: the application, its connection commands, a log of
// every link text with the thread that sent it, and scripted answers.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NodeModel/QelNe.h"
#include "qel/families/FamilyWorld.h"
#include "shell/connect/Connection.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "shell/app/QelModelCore.h"
#include "shell/app/ShellSeams.h"
#include "shell/app/TeskApp.h"
#include "shell/frame/ApwDocument.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/frame/ApwStatusbar.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "tesk/ModalWatch.h"

namespace tesktest {

// Runs the UI thread's events until done() holds; done()'s answer. For what other threads post (a
// scan's end); never a measure of time: the minute's bound only ends a hang, also on a loaded machine
// under the sanitizers.
template <class F>
bool pumpUntil(F done) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < bound) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Every text the link logs, with the thread that logged it: commands are logged by the thread that
// sends them.
class ThreadLog : public ovra::LogSink {
public:
    void logged(const std::string& text) override {
        std::lock_guard<std::mutex> g(m_mutex);
        threads.push_back(std::this_thread::get_id());
        texts.push_back(text);
    }
    std::size_t onThread(std::thread::id id) {
        std::lock_guard<std::mutex> g(m_mutex);
        return static_cast<std::size_t>(std::count(threads.begin(), threads.end(), id));
    }
    // Texts containing part that the given thread logged.
    std::size_t onThreadContaining(std::thread::id id, const std::string& part) {
        std::lock_guard<std::mutex> g(m_mutex);
        std::size_t n = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) n += threads[i] == id && texts[i].find(part) != std::string::npos;
        return n;
    }
    std::string all() {
        std::lock_guard<std::mutex> g(m_mutex);
        std::string out;
        for (const auto& t : texts) out += t;
        return out;
    }
    std::size_t size() {
        std::lock_guard<std::mutex> g(m_mutex);
        return texts.size();
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        threads.clear();
        texts.clear();
    }
    struct Entry {
        std::thread::id thread;
        std::string text;
    };
    // A copy: the link's workers may still be logging while the test looks.
    std::vector<Entry> entries() {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<Entry> out;
        for (std::size_t i = 0; i < texts.size(); ++i) out.push_back({threads[i], texts[i]});
        return out;
    }

private:
    std::vector<std::thread::id> threads;
    std::vector<std::string> texts;
    std::mutex m_mutex;
};

// A document with nothing of its own, for the windows a test gives the program.
class PlainDoc : public CapwDocument {};

// The program's connection road against a simulated node, window by window.
class ConnectFlow : public ::testing::Test {
public:
    explicit ConnectFlow(const char* profile = "pelta_single", bool fakeClock = true) : link(profile) {
        if (fakeClock) clock = std::make_unique<testsupport::ScopedFakeClock>();
    }
    void SetUp() override {
        tesk::resetShellSeams();
        CPrgsDlg::SetEndHoldMs(0);
        CPrgsDlg::SetShowDelayMs(0);
        tesk::installQelModel();
        tesk::installConnectRoad();
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = link.nodeName();
            return true;
        });
        familytest::KnownVersions(link.node());
    }
    void TearDown() override {
        if (app && app->GetCommCore()) app->GetCommCore()->setLogSink(nullptr);
        app.reset();
        tesk::resetShellSeams();
        CApwConnection::SetNodeChooser({});
        CQelFe::SetUnitFactory(nullptr);
        CPrgsDlg::SetEndHoldMs(500);
        CPrgsDlg::SetShowDelayMs(100);
    }
    // The seams made anew with the roads every session takes: the model, connect, node files and node
    // operations.
    static void installSessionRoads() {
        tesk::resetShellSeams();
        tesk::resetOpsSeams();
        tesk::installQelModel();
        tesk::installConnectRoad();
        tesk::installNodeFileCommands();
        tesk::installNodeOperations();
    }
    // The program started afresh, the one before it gone, with every road a session takes: connect,
    // node files, node operations and the equipment window, and what alsoInstall adds.
    bool restartWholeProgram(const std::function<void()>& alsoInstall = {}) {
        if (app && app->GetCommCore()) app->GetCommCore()->setLogSink(nullptr);
        app.reset();
        installSessionRoads();
        tesk::installEquipmentWindow();
        if (alsoInstall) alsoInstall();
        return start();
    }
    bool start(std::vector<std::string> args = {"kestrix"}) {
        app = std::make_unique<CTeskApp>();
        const bool ok = app->InitInstance(args, &store);
        if (app->GetCommCore()) app->GetCommCore()->setLogSink(&log);
        return ok;
    }
    CApwConnection& connection() { return *CApwConnection::Of(*app->GetMainFrame()); }
    // The model built again for the node's units, as Connection > Refresh does when they changed.
    void rebuildModel(CQelNe::RefusedEquipment refused = CQelNe::RefusedEquipment::KeepsTheModel) {
        CQelNe* ne = app->GetNodePtr();
        ASSERT_NE(ne, nullptr);
        BYTE buffer[4096];
        CQelNe::Records present, absent;
        int changed = 0;
        ASSERT_EQ(ne->ScanEQStructure(app->GetCommCore(), buffer, present, absent, changed), 0);
        ASSERT_GE(ne->SetupNewEQStructure(app->GetCommCore(), buffer, present, absent, refused), 0);
    }
    // Save As into file from the connected node, disconnect, and open that file offline.
    void saveAsAndReopen(const std::string& file) {
        ui.answerFile(file);
        app->GetMainFrame()->Execute(32154);
        ASSERT_TRUE(std::filesystem::exists(file));
        connection().Disconnect();
        ui.answerFile(file);
        ASSERT_EQ(CApwNodeFiles::Of(*app->GetMainFrame())->OpenNodeFile(), 1);
    }
    // Connects; what the user was shown on the way: each message, the result window's text and its
    // rows ("name | reason").
    bool connectNoting(std::vector<std::string>& shown) {
        ModalWatch<CPrgsResultDlg> result(noteResultList(shown));
        ui.onMessage([&](const fw::MessageRequest& r) {
            shown.push_back(r.text);
            return int(fw::IdOk);
        });
        return connection().Connect();
    }
    // Answers every message Yes, noting its text in shown.
    void answerYesNoting(std::vector<std::string>& shown) {
        ui.onMessage([&shown](const fw::MessageRequest& r) {
            shown.push_back(r.text);
            return int(fw::IdYes);
        });
    }
    // Closes a result list shown, noting its text and its rows ("name | reason") in shown.
    static std::function<void(CPrgsResultDlg&)> noteResultList(std::vector<std::string>& shown) {
        return [&shown](CPrgsResultDlg& d) {
            shown.push_back(d.itemText(9004));
            for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
                shown.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + " | " +
                                d.List()->topLevelItem(i)->text(2).toStdString());
            d.endDialog(fw::IdOk);
        };
    }
    void expectNothingOpen() {
        EXPECT_EQ(app->GetConnectionState(), 0);
        EXPECT_EQ(app->GetLinkState(), 0);
        EXPECT_EQ(app->GetNodePtr(), nullptr);  // nothing half-built stays current
        EXPECT_EQ(app->GetCommCore()->GetAction(), 0);
        // The status bar shows no connection: no LED, no connection text.
        if (app->GetMainFrame()) {
            EXPECT_EQ(app->GetMainFrame()->GetStatusBar().GetConnectionIcon(), 4);
            const std::string text = app->GetMainFrame()->GetStatusBar().GetPaneText(CApwStatusbar::ConnectionTextPane);
            EXPECT_EQ(text.find("Connected"), std::string::npos) << text;
        }
    }

public:
    std::unique_ptr<testsupport::ScopedFakeClock> clock;
    testsupport::SimLink link;
    fw::test::ScriptedInteraction ui;
    fw::test::ModalGuard guard;
    base::MemorySettingsStore store;
    ThreadLog log;
    std::unique_ptr<CTeskApp> app;
};

}  // namespace tesktest
