// The pattern the progress window relies on: a worker reports through posted messages, asks the
// user through the window and waits for the answer, while a fast timer mirrors its progress.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "base/Event.h"
#include "support/qt/ModalGuard.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/Dialog.h"

namespace {

// The window and the worker share three things. position is atomic because both threads touch it
// at any time. answer is a plain bool: the window writes it before answered.set(), and the worker
// reads it only after wait() has succeeded.
class ProgressWindow : public fw::Dialog {
public:
    ProgressWindow() : Dialog(9001) {
        setEnterEscape(false);  // only the close message ends it
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        addControl(9003, bar);
        auto* l = new QVBoxLayout(this);
        l->addWidget(bar);
        messages().on(kClose, [this](std::uintptr_t, std::intptr_t) {
            // Copies the position once more, because the worker stores 100 just before posting
            // this message and the timer may not have ticked since.
            mirror();
            endDialog(fw::IdOk);
            return std::intptr_t{1};
        });
        messages().on(kWarning, [this](std::uintptr_t, std::intptr_t code) {
            // The worker stays in its wait loop while this question is open, so the reply must be
            // stored before the event is set.
            answer = fw::interaction().message("Unknown software " + std::to_string(code), fw::kOkCancel) ==
                     fw::IdOk;
            answered.set();
            return std::intptr_t{1};
        });
    }
    static inline const fw::MessageId kClose = fw::registerMessage("PRGSDLG_CLOSEPRGSDLGMSG");
    static inline const fw::MessageId kWarning = fw::registerMessage("PrgrsWrngNotification");

    std::atomic<int> position{0};
    std::atomic<int> ticks{0};
    bool answer = false;
    base::Event answered{true, false};

protected:
    bool onInitDialog() override {
        timers().setTimer(1005, 1);
        return Dialog::onInitDialog();
    }
    void onTimer(unsigned id) override {
        ++ticks;
        mirror();
    }

private:
    void mirror() { control<QProgressBar>(9003)->setValue(position.load()); }
};

TEST(ProgressPattern, WorkerAsksThroughTheWindowAndClosesIt) {
    fw::test::ScriptedInteraction ui;
    // The reply is queued before the run, since the question comes up while this thread is inside
    // doModal().
    ui.answerMessage(fw::IdOk);
    fw::test::ModalGuard guard;
    ProgressWindow w;
    std::shared_ptr<base::MessageTarget> target = w.messages().target();
    bool workerGotAnswer = false;
    std::thread worker([&] {
        w.position = 40;
        ASSERT_TRUE(target->post(ProgressWindow::kWarning, 0, 0x82101005));
        // Waits in short steps until the window has answered.
        while (!w.answered.wait(50)) {
        }
        workerGotAnswer = w.answer;
        w.position = 100;
        target->post(ProgressWindow::kClose, 0, 0);
    });
    const int result = w.doModal();
    // The worker captures locals by reference and writes workerGotAnswer, so it must have ended
    // before the checks read that flag.
    worker.join();
    EXPECT_EQ(result, fw::IdOk);
    EXPECT_TRUE(workerGotAnswer);
    EXPECT_EQ(w.control<QProgressBar>(9003)->value(), 100);
    ASSERT_EQ(ui.messages().size(), 1u);
    // The literal is unsigned and too large for a signed 32-bit int. A 64-bit std::intptr_t
    // carries it unchanged, so both texts read 2182090757.
    EXPECT_EQ(ui.messages()[0].text, "Unknown software " + std::to_string(0x82101005));
    EXPECT_FALSE(guard.fired());
}

}  // namespace
