/*
 * Runs the software download window against small document cores that stand in for a node. A
 * worker thread hands reports to the core's CBTransactionReport, and the window shows the result
 * once the test's thread pumps Qt events, so the tests loop on processEvents before they look at a
 * widget. Answers to modal messages and dialogs are set up beforehand, because the call that opens
 * them blocks. The text progress bar and the settings dialog are tested on their own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ovra/OvraCore.h"
#include "shell/progress/PrgsDlg.h"
#include "software/SwmWindow.h"
#include "support/qt/ScriptedInteraction.h"
#include "tesk/ModalWatch.h"
#include "ui/Messages.h"

namespace {

// A core whose download runs on its own thread like the real transfer: a start report, one report
// per 950-byte packet of a 4 MiB image, then the end.
class StreamingDoc : public CSwmDocCore {
public:
    // Rounds up, so the short last packet counts: 4194304 bytes fill 4415 packets of 950 and leave
    // 54, which makes 4416.
    static constexpr int kPackets = (4 * 1024 * 1024 + 949) / 950;
    StreamingDoc() : CSwmDocCore(nullptr, nullptr) {}
    // A std::thread destroyed while joinable ends the program, so the worker is joined first;
    // without a stop this waits until every packet is sent.
    ~StreamingDoc() override { join(); }
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread worker;
    long tid = 100;

    int ReadFEConfiguration() override { return 1; }
    int GetNumberOfFEs() const override { return 1; }
    long ReadSWConfiguration(int) override { return keep(-1); }
    long RegisterDownload(const std::string&) override { return keep(++tid); }
    long RefreshSWConfiguration() override { return keep(-1); }
    int ReadProductCode(int, std::string& code) override {
        code.clear();
        return 1;
    }
    long ActivateTransaction() override {
        // The old worker must be finished before stop is cleared, or it would carry on sending;
        // assigning to a thread that is still joinable would also end the program.
        join();
        stop = false;
        const long id = CurrentTID();
        worker = std::thread([this, id] {
            // The second word is the index of the last packet, 4415, not the count; the window's
            // bar ends up with a maximum of 4416.
            std::intptr_t start[3] = {-4, kPackets - 1, 0};
            Callback().CBTransactionReport(id, SWM_REPORT_STEP, start);
            for (int i = 0; i < kPackets && !stop; ++i) {
                std::intptr_t words[3] = {i, 0, 0};
                Callback().CBTransactionReport(id, SWM_REPORT_STEP, words);
                sent = i;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            std::intptr_t end[3] = {-1, -1, 0};
            Callback().CBTransactionReport(id, SWM_REPORT_STEP, end);
        });
        return 0;
    }
    bool StopTransaction(long) override {
        // The flag comes before the join, which would otherwise wait for the whole image. Once
        // this returns, the worker has made its last report.
        stop = true;
        join();
        return false;
    }
    void join() {
        // Joining a thread that never ran or was already joined throws, so the check lets this be
        // called repeatedly.
        if (worker.joinable()) worker.join();
    }
};

std::shared_ptr<CSwmSwUnit> bank(short fe, std::uint32_t id) {
    SSwmSwUnitInformation r;
    // The zero fill also ends the string: strncpy below copies at most one byte less than the
    // field holds and leaves the last one alone.
    std::memset(&r, 0, sizeof r);
    r.id = id;
    r.status = 0;
    r.activity = 2;
    std::strncpy(r.programId, "P1ABC", sizeof r.programId - 1);
    auto u = std::make_shared<CSwmSwUnit>();
    u->SetSWInfo(&r);
    u->SetFE(fe);
    return u;
}

}  // namespace

TEST(SwmTextProgress, EmptyRangeShowsNothingAndQuarterShowsTwentyFive) {
    CSwmTextProgressCtrl bar;
    bar.resize(120, 16);
    // What the bar itself paints over a marked background.
    auto painted = [&bar] {
        QImage image(bar.size(), QImage::Format_RGB32);
        image.fill(QColor(1, 2, 3));
        // Empty render flags leave out the widget background and the children, so a changed pixel
        // can come only from the bar's own painting.
        bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        int changed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) changed += image.pixelColor(x, y) != QColor(1, 2, 3);
        return changed;
    };
    bar.setRange(0, 0);
    EXPECT_EQ(bar.ShownText(), "");
    EXPECT_EQ(painted(), 0);
    bar.setRange(0, 200);
    EXPECT_GT(painted(), 0);
    bar.setRange(0, 0);
    bar.setRange(0, 200);
    bar.setValue(50);
    EXPECT_EQ(bar.ShownText(), "25%");
    bar.SetWindowText("verifying");
    EXPECT_EQ(bar.ShownText(), "verifying");
    bar.SetWindowText("");
    EXPECT_EQ(bar.ShownText(), "25%");
}

TEST(SwmWindow, StaysResponsiveDuringABigDownloadAndStopWorks) {
    fw::test::ScriptedInteraction answers;
    StreamingDoc doc;
    CSwmWindow window(doc);
    window.show();
    CSwmWindowLogic& logic = window.Logic();
    for (short fe : {3, 4}) {
        SwmBankRow row;
        row.unit = bank(fe, 0);
        row.texts = logic.GetColumnTexts(*row.unit);
        logic.Rows().push_back(std::move(row));
    }
    logic.State().loaded = true;
    window.BanksChanged();
    window.BanksList()->topLevelItem(0)->setSelected(true);
    window.BanksList()->topLevelItem(1)->setSelected(true);
    // NoUpdate moves the current item without touching the selection, so both rows stay selected.
    window.BanksList()->setCurrentItem(window.BanksList()->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    logic.PrepareDownload("/no/such/image.bin");
    ASSERT_EQ(logic.Tasks().size(), 2u);

    // The event loop keeps running while the worker streams reports: the bar moves.
    QElapsedTimer t;
    t.start();
    int key = logic.Tasks()[0].key;
    // The bar may not exist yet, hence the null check before value(). The time limit turns a
    // stalled transfer into a failed check instead of a hang.
    while (t.elapsed() < 10000 && (!window.TaskBar(key) || window.TaskBar(key)->value() < 200))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(window.TaskBar(key), nullptr);
    EXPECT_EQ(window.TaskBar(key)->maximum(), StreamingDoc::kPackets);
    EXPECT_GE(window.TaskBar(key)->value(), 200);
    if (const char* shot = std::getenv("SWM_SHOT")) window.window()->grab().save(QString::fromLocal8Bit(shot));

    // Stop from the tasks pane: the first task ends as stopped, the second starts.
    window.SetTasksActive(true);
    window.TasksList()->topLevelItem(0)->setSelected(true);
    window.UpdateCommandStates();
    ASSERT_TRUE(window.Button(swmcmd::kStop)->isEnabled());
    // click() runs its handler before it returns, so the statuses below hold without another pass
    // of the event loop.
    window.Button(swmcmd::kStop)->click();
    EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kStopped);
    EXPECT_EQ(window.TaskBar(key), nullptr);
    EXPECT_EQ(logic.Tasks()[1].item->GetTaskStatus(), swmtext::kWorking);
    // The stopped transfer's queued reports change nothing once they arrive.
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(logic.Tasks()[0].item->GetTaskStatus(), swmtext::kStopped);

    // Removing the stopped row above the running one: the bar stays with its task, in its row.
    const int second = logic.Tasks()[1].key;
    t.restart();
    while (t.elapsed() < 10000 && (!window.TaskBar(second) || window.TaskBar(second)->value() < 10))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(window.TaskBar(second), nullptr);
    window.TasksList()->clearSelection();
    window.TasksList()->topLevelItem(0)->setSelected(true);
    window.UpdateCommandStates();
    ASSERT_TRUE(window.Button(swmcmd::kRemove)->isEnabled());
    window.Button(swmcmd::kRemove)->click();
    ASSERT_EQ(logic.Tasks().size(), 1u);
    EXPECT_EQ(logic.Tasks()[0].key, second);
    ASSERT_NE(window.TaskBar(second), nullptr);
    EXPECT_EQ(window.TasksList()->itemWidget(window.TasksList()->topLevelItem(0), 3), window.TaskBar(second));
    const int was = window.TaskBar(second)->value();
    t.restart();
    // Also ends when the bar disappears, so that the assertion below reports it instead of a null
    // pointer being read here.
    while (t.elapsed() < 10000 && window.TaskBar(second) && window.TaskBar(second)->value() <= was)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(window.TaskBar(second), nullptr);
    EXPECT_GT(window.TaskBar(second)->value(), was);
    // The window is destroyed before doc, so the worker must be stopped here, while the receiver
    // of its reports still exists.
    doc.StopTransaction(0);
    for (const auto& m : answers.messages()) ADD_FAILURE() << m.text;
}

TEST(SwmWindow, ABurstOfReportsReachesTheWindowAsOneMessage) {
    // A transfer reports every block; one queued message per report would starve the user's input.
    // The validation is registered but started by nobody: the test plays its worker.
    class Doc : public CSwmDocCore {
    public:
        Doc() : CSwmDocCore(nullptr, nullptr) {}
        long RegisterValidation() override { return keep(77); }
        long ActivateTransaction() override { return 0; }
    } doc;
    CSwmWindow window(doc);
    CSwmWindowLogic& logic = window.Logic();
    SwmBankRow row;
    row.unit = bank(3, 0);
    row.texts = logic.GetColumnTexts(*row.unit);
    logic.Rows().push_back(std::move(row));
    logic.State().loaded = true;
    logic.SelectOnly(0);
    logic.Validate();  // a general operation that follows its transaction's steps
    const long tid = logic.State().activeTid;
    ASSERT_GE(tid, 0);
    fw::MessagePort* port = nullptr;
    for (QObject* c : window.children())
        if (auto* p = dynamic_cast<fw::MessagePort*>(c)) port = p;
    ASSERT_NE(port, nullptr);
    struct Counter : QObject {
        int posted = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            // Event types from QEvent::User up are the application's own; Qt's other events to the
            // port are not counted. Returning false lets the event go on to the port.
            if (e->type() >= QEvent::User) ++posted;
            return false;
        }
    } counter;
    port->installEventFilter(&counter);
    std::thread worker([&] {
        std::intptr_t start[3] = {-4, 499, 0};
        doc.Callback().CBTransactionReport(tid, SWM_REPORT_STEP, start);
        for (int i = 0; i < 500; ++i) {
            std::intptr_t words[3] = {i, 0, 0};
            doc.Callback().CBTransactionReport(tid, SWM_REPORT_STEP, words);
        }
    });
    // Joining before any event is processed lets all 501 reports, the start and 500 steps, pile up
    // while this thread waits. They must share one posted event, and the last step leaves the
    // counter at 499.
    worker.join();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(counter.posted, 1);
    EXPECT_EQ(logic.State().stepCounter, 499);  // every report was handled
}

// A core whose release-name reads wait on a node that does not answer, until their wait is cancelled.
class SilentNamesDoc : public CSwmDocCore {
public:
    SilentNamesDoc() : CSwmDocCore(nullptr, nullptr) {}
    int ReadFEConfiguration() override { return 1; }
    int GetNumberOfFEs() const override { return 1; }
    bool RefreshReleaseName(int, int) override {
        // Polls about once a millisecond, so a cancel is noticed quickly; after 30000 rounds, at
        // least 30 seconds, it gives up by itself.
        for (int i = 0; i < 30000 && !ovra::CancelScope::Cancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
};

// Opening the window reads the release names under a progress window whose Cancel ends the wait;
// the configuration is then not read as if the node had answered, and the window says why.
TEST(SwmWindow, TheReleaseNameReadEndsOnCancelAndTheConfigurationIsNotRead) {
    fw::test::ScriptedInteraction answers;
    answers.answerMessage(fw::IdOk);
    // Shows the dialog without delay so the watch can find it. The setting is static and outlives
    // this test, hence the change to 100 below.
    CPrgsDlg::SetShowDelayMs(0);
    int cancelled = 0;
    tesktest::ModalWatch<CPrgsDlg> watch([&](CPrgsDlg& d) {
        if (!d.CancelButton()->isEnabled()) return;
        ++cancelled;
        d.CancelButton()->click();
    });
    SilentNamesDoc doc;
    CSwmWindow window(doc);
    window.show();
    window.OnInitialUpdate();
    CPrgsDlg::SetShowDelayMs(100);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(doc.CurrentTID(), -1);  // no configuration read registered
    ASSERT_EQ(answers.messages().size(), 1u);
    EXPECT_NE(answers.messages()[0].text.find("cancelled"), std::string::npos) << answers.messages()[0].text;
}

TEST(SwmSettingsDlg, PacketSizeAndChannelChecks) {
    fw::test::ScriptedInteraction answers;
    CSwmSettingsDlg dlg;
    dlg.Channel()->setValue(12);
    EXPECT_EQ(dlg.Hint()->text(), "(1024 bytes)");
    // Queued before accept(), which shows its message and needs the answer. Each refusal uses one:
    // one for the channel and three for the packet sizes give the four counted below.
    answers.answerMessage(fw::IdOk);
    dlg.accept();  // channel 12 is out of range
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    dlg.Channel()->setValue(3);
    // 33 comes last because the check on back() expects the even-number message; the channel is
    // valid by now, so only the size can cause the refusal.
    for (int bad : {31, 951, 33}) {
        dlg.PacketSize()->setValue(bad);
        answers.answerMessage(fw::IdOk);
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << bad;
    }
    ASSERT_EQ(answers.messages().size(), 4u);
    EXPECT_EQ(answers.messages().back().text, "The software packet size must be an even number.");
    dlg.PacketSize()->setValue(32);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}
