#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstring>
#include <thread>

#include "ovra/OvraCore.h"
#include "shell/app/RegistryInfo.h"
#include "shell/connect/OvraLog.h"
#include "shell/frame/ApwFrameWnd.h"
#include "tesk/ConnectFixture.h"

namespace {

std::string lines(int from, int count) {
    std::string out;
    for (int i = from; i < from + count; ++i) out += "line " + std::to_string(i) + "\r\n";
    return out;
}

// Runs the UI thread's events until done() or about five seconds have passed.
template <class F>
bool pumpUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(OvraLogForm, KeepsTheNewestTwoThousandLines) {
    COvraLogMTFormView form(nullptr);
    EXPECT_EQ(form.LineCount(), 0);
    form.AppendText(lines(1, 1999));
    EXPECT_EQ(form.LineCount(), 2000);  // the empty line after the last break counts
    form.AppendText(lines(2000, 3));
    EXPECT_EQ(form.LineCount(), 2000);
    const std::string text = form.LogText();
    EXPECT_EQ(text.rfind("line 4\n", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("line 2002\n"), std::string::npos);
    EXPECT_EQ(text.find("line 3\n"), std::string::npos);
}

TEST(OvraLogForm, OneLongTextIsKeptWhole) {
    COvraLogMTFormView empty(nullptr);
    empty.AppendText(lines(1, 2500));
    EXPECT_EQ(empty.LineCount(), 2501);
    COvraLogMTFormView some(nullptr);
    some.AppendText(lines(1, 10));
    some.AppendText(lines(100, 2100));
    EXPECT_EQ(some.LogText().rfind("line 1\n", 0), 0u);
    EXPECT_EQ(some.LineCount(), 2111);
    some.ClearLog();
    EXPECT_FALSE(some.HasLogText());
}

class OvraLogConnected : public tesktest::ConnectFlow {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        tesk::installOvraLogWindow();
        store.writeDword(base::Scope::Machine, tesk::kMachineSettingsKey, "Ovra Log",
                         tesk::kDefaultServiceCode);
    }
    CapwFrameWnd& frame() { return *app->GetMainFrame(); }
    COvraLogMTFormView* form() {
        auto* view = dynamic_cast<COvraLogView*>(frame().GetViewSlot(17));
        return view ? view->Form() : nullptr;
    }
};

TEST_F(OvraLogConnected, OpensFromItsMenuAndShowsTheLinkTextsMasked) {
    ASSERT_TRUE(start());
    ASSERT_EQ(frame().GetMenuResource(), 273u);
    EXPECT_FALSE(frame().Query(36061).enabled());  // no window yet
    ASSERT_TRUE(frame().Execute(36060));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(frame().GetDocumentSlot(17)->GetTitle(), "Ovra Log");
    EXPECT_FALSE(frame().Query(36061).enabled());  // nothing logged yet
    ASSERT_TRUE(connection().Connect());
    // Commands from a worker thread: the link queues the texts, the window takes them on this thread.
    // No password prompt: this thread is busy joining the worker.
    app->GetCommCore()->AttachPrivilegeInterface(nullptr);
    std::thread worker([this] {
        COvraCore* link = app->GetCommCore();
        for (const char* cmd : {"m:4,1", "m:10,1,Secret42", "k:6,2,200,2,2,1,1,public"}) {
            BYTE answer[256];
            int length = sizeof answer;
            link->SendMenuCommand(0, reinterpret_cast<const BYTE*>(cmd), static_cast<int>(std::strlen(cmd)), answer,
                                  &length, 0, 0, 0, 0, 0, nullptr, "");
        }
    });
    worker.join();  // never waits for the window: the UI thread has not run meanwhile
    ASSERT_TRUE(pumpUntil([this] { return form()->LogText().find("k:6,2,200,2,2,1,1,") != std::string::npos; }))
        << form()->LogText();
    const std::string text = form()->LogText();
    EXPECT_EQ(text.find("Secret42"), std::string::npos);
    EXPECT_EQ(text.find("public"), std::string::npos);
    EXPECT_NE(text.find("m:10,1,****"), std::string::npos);
    EXPECT_NE(text.find("k:6,2,200,2,2,1,1,****"), std::string::npos);
    EXPECT_TRUE(frame().Query(36061).enabled());
    ASSERT_TRUE(frame().Execute(36061));
    EXPECT_FALSE(form()->HasLogText());
}

TEST_F(OvraLogConnected, ManualLinesGoThroughTheLinkMasked) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(frame().Execute(36060));
    COvraLogMTFormView* f = form();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->AddButton()->isEnabled());
    f->Entry()->setText("checked the cable");
    EXPECT_TRUE(f->AddButton()->isEnabled());
    f->AddButton()->click();
    EXPECT_TRUE(f->Entry()->text().isEmpty());
    EXPECT_FALSE(f->AddButton()->isEnabled());
    // The form does not append the line itself: it comes back from the link like any other text.
    EXPECT_FALSE(f->HasLogText());
    f->Entry()->setText("m:10,4,3,NewPass");
    f->AddButton()->click();
    ASSERT_TRUE(pumpUntil([f] { return f->LogText().find("m:10,4,3") != std::string::npos; }));
    EXPECT_EQ(f->LogText(), "<MANUAL>checked the cable\n<MANUAL>m:10,4,3,****\n");
    EXPECT_NE(log.all().find("<MANUAL>checked the cable\r\n"), std::string::npos);
}

TEST_F(OvraLogConnected, ClosingDetachesFromTheLink) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(frame().Execute(36060));
    frame().GetDocumentSlot(17)->OnCloseDocument();
    EXPECT_EQ(frame().GetViewSlot(17), nullptr);
    // Logging goes on without a window and without waiting for one.
    app->GetCommCore()->LOG("after\r\n");
    QApplication::processEvents();
    SUCCEED();
}

}  // namespace
