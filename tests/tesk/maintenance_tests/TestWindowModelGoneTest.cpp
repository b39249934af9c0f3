#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "maintenance-tests/ForcedControls.h"
#include "maintenance-tests/InternalTests.h"
#include "maintenance-tests/LoopbackView.h"
#include "maintenance-tests/LoopbackWindow.h"
#include "maintenance-tests/MeasureWindow.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/app/RegistryInfo.h"
#include "tesk/ConnectFixture.h"

namespace {

// A test window open with a change not sent while the node's model goes: the program ends, the user
// disconnects, or opens a node file (which ends the session first).
struct ModelGoneCase {
    const char* name;
    int kind;
    unsigned command;
    // Makes a change the user does not send; the changed item.
    std::function<CCfgObject*(QWidget*, CQel*)> change;
    int how;        // 0 program ends, 1 disconnect, 2 another node file
    bool holdNode;  // the test keeps the old element alive to look at its items afterwards
};

CCfgObject* markFirst(CTstCore& engine, CQel* model) {
    if (engine.Entries().empty()) return nullptr;
    CCfgObject* item = engine.Entries().front().m_pItem;
    CQelQueryLock lock(model);
    item->SetAsModified();
    return item;
}
CCfgObject* pressLoop(QWidget* v, CQel*) {
    CTstLoopButton* tributary = static_cast<CTstLoopbackView*>(v)->Pages()[0]->ButtonAt(1, 2);
    if (!tributary || !tributary->m_pLoop) return nullptr;
    tributary->click();
    return tributary->m_pLoop->GetItem();
}
CCfgObject* forceChange(QWidget* v, CQel* model) {
    return markFirst(static_cast<CTestingForceView*>(v)->Engine(), model);
}
CCfgObject* internalChange(QWidget* v, CQel* model) {
    return markFirst(static_cast<CTestingInternalView*>(v)->Reading(), model);
}
CCfgObject* measureChange(QWidget* v, CQel* model) {
    return markFirst(static_cast<CTestingMeasureView*>(v)->Engine(), model);
}

const ModelGoneCase kModelGoneCases[] = {
    {"LoopbacksProgramEnds", 15, 32122, pressLoop, 0, true},
    {"LoopbacksDisconnect", 15, 32122, pressLoop, 1, true},
    {"LoopbacksDisconnectNodeFreed", 15, 32122, pressLoop, 1, false},
    {"LoopbacksAnotherNodeFile", 15, 32122, pressLoop, 2, true},
    {"LoopbacksAnotherNodeFileNodeFreed", 15, 32122, pressLoop, 2, false},
    {"ForcedControlsProgramEnds", kForcedControlsWindow, 32123, forceChange, 0, true},
    {"ForcedControlsDisconnect", kForcedControlsWindow, 32123, forceChange, 1, true},
    {"ForcedControlsDisconnectNodeFreed", kForcedControlsWindow, 32123, forceChange, 1, false},
    {"ForcedControlsAnotherNodeFile", kForcedControlsWindow, 32123, forceChange, 2, true},
    {"InternalTestsProgramEnds", kInternalTestsWindow, 32125, internalChange, 0, true},
    {"InternalTestsDisconnect", kInternalTestsWindow, 32125, internalChange, 1, true},
    {"InternalTestsDisconnectNodeFreed", kInternalTestsWindow, 32125, internalChange, 1, false},
    {"InternalTestsAnotherNodeFile", kInternalTestsWindow, 32125, internalChange, 2, true},
    {"MeasurementInterfaceProgramEnds", kMeasurementInterfaceWindow, 32124, measureChange, 0, true},
    {"MeasurementInterfaceDisconnect", kMeasurementInterfaceWindow, 32124, measureChange, 1, true},
    {"MeasurementInterfaceDisconnectNodeFreed", kMeasurementInterfaceWindow, 32124, measureChange, 1, false},
    {"MeasurementInterfaceAnotherNodeFile", kMeasurementInterfaceWindow, 32124, measureChange, 2, true},
};

class TestWindowModelGone : public tesktest::ConnectFlow, public ::testing::WithParamInterface<ModelGoneCase> {
protected:
    TestWindowModelGone() : ConnectFlow("pelta_single") {}
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installMaintenanceTests();
        tesk::installNodeFileCommands();
    }
    void TearDown() override {
        std::filesystem::remove(file);
        ConnectFlow::TearDown();
    }
    std::string file = (std::filesystem::temp_directory_path() /
                        ("testwindow_" + std::to_string(::getpid()) + "_" +
                         std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".nod"))
                           .string();
};

TEST_P(TestWindowModelGone, AnUnsentChangeGoesBackWhileTheModelIsThereAndTheGoneWindowTouchesNoItem) {
    const ModelGoneCase& c = GetParam();
    familytest::PeltaLayout(link.node(), true);
    familytest::KnownVersions(link.node());
    ASSERT_TRUE(start() && connection().Connect() && app->GetNodePtr());
    app->GetRegistryInfo()->m_bVerifyOnRead = false;
    app->GetRegistryInfo()->m_bVerifyOnSend = false;
    if (c.how == 2) {
        CFioFileNode saver(app->GetModel());
        ASSERT_TRUE(saver.Save(file));
    }
    app->GetMainFrame()->Execute(c.command);
    QWidget* view = app->GetMainFrame()->GetViewSlot(c.kind);
    ASSERT_NE(view, nullptr);
    CCfgObject* item = c.change(view, app->GetModel());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->IsModified());
    std::shared_ptr<CQelNe> held = c.holdNode ? app->GetModel()->GetNode() : nullptr;
    // Yes ends the session for the node file; No sends nothing and forces nothing back.
    ui.onMessage([](const fw::MessageRequest& r) {
        return r.text.rfind("To open a file", 0) == 0 ? fw::IdYes : fw::IdNo;
    });
    switch (c.how) {
        case 0:
            app->GetCommCore()->setLogSink(nullptr);
            app.reset();
            break;
        case 1:
            connection().Disconnect();
            EXPECT_EQ(app->GetNodePtr(), nullptr);
            break;
        default:
            ASSERT_TRUE(CApwNodeFiles::Of(*app->GetMainFrame())->OpenRecentFile(file));
            EXPECT_EQ(app->GetConnectionState(), 1);
            EXPECT_NE(app->GetNodePtr(), held.get());
            break;
    }
    if (app) {
        EXPECT_EQ(app->GetMainFrame()->GetViewSlot(c.kind), nullptr);
    }
    if (held) {
        // Put back before the element went, not by a window destroyed later.
        EXPECT_FALSE(item->IsModified());
        // The old element's item as a window left behind would find it.
        item->SetAsModified();
    }
    // The window's widgets go now; with the element gone, the sanitizer sees any item they touch.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (held) {
        EXPECT_TRUE(item->IsModified());
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, TestWindowModelGone, ::testing::ValuesIn(kModelGoneCases),
                         [](const ::testing::TestParamInfo<ModelGoneCase>& i) { return std::string(i.param.name); });

}  // namespace
