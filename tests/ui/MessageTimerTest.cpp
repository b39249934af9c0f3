/*
 * Checks message delivery and timers that hang on a QObject. Posted messages wait until the UI
 * thread processes its events, while a send calls the handler directly and returns its result.
 * Timers report their id to one callback, also through the event loop, so the tests pump events by
 * hand.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <thread>
#include <vector>

#include "ui/Messages.h"
#include "ui/Timers.h"

namespace {

TEST(Messages, PostedFromAWorkerArriveOnTheUiThreadInOrder) {
    QObject window;
    fw::MessagePort port(&window);
    const fw::MessageId id = fw::registerMessage("PrgrsWrngNotification");
    EXPECT_EQ(id, base::registerMessage("PrgrsWrngNotification"));
    std::vector<std::intptr_t> got;
    std::thread::id handlerThread;
    port.on(id, [&](std::uintptr_t w, std::intptr_t l) {
        handlerThread = std::this_thread::get_id();
        EXPECT_EQ(w, 0u);
        got.push_back(l);
        return std::intptr_t{1};
    });
    std::shared_ptr<base::MessageTarget> target = port.target();
    std::thread worker([target, id] {
        // The values exceed a 32-bit int's maximum, so the payload must travel at full intptr_t
        // width to compare equal below.
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(target->post(id, 0, 0x82101005 + i));
    });
    // Joining before events are processed also means that the worker is finished before the
    // handler fills the vector.
    worker.join();  // posting never waited for the UI thread
    EXPECT_TRUE(got.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], 0x82101005 + i);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST(Messages, SendRunsAtOnceAndATargetOutlivesItsWindowSafely) {
    std::shared_ptr<base::MessageTarget> target;
    const fw::MessageId id = fw::registerMessage("PRGSDLG_CLOSEPRGSDLGMSG");
    int calls = 0;
    {
        auto window = std::make_unique<QObject>();
        // The port is tied to the window and not deleted here; only the shared target leaves the
        // block.
        auto* port = new fw::MessagePort(window.get());
        port->on(id, [&](std::uintptr_t, std::intptr_t) { return std::intptr_t{++calls}; });
        EXPECT_EQ(port->send(id, 0, 0), 1);
        EXPECT_EQ(port->send(fw::registerMessage("unknown"), 0, 0), 0);
        target = port->target();
        EXPECT_TRUE(target->post(id, 0, 0));  // queued, then dropped with the window
    }
    EXPECT_FALSE(target->post(id, 0, 0));
    QCoreApplication::processEvents();
    // The one call is the send; neither post reached the handler.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(fw::post(nullptr, id, 0, 0));
}

TEST(Timers, FireByIdUntilKilled) {
    QObject window;
    std::vector<unsigned> fired;
    fw::TimerPort timers(&window, [&](unsigned id) { fired.push_back(id); });
    EXPECT_EQ(timers.setTimer(0, 1), 0u);  // id 0 is not a timer
    // With an interval of 0 the timer is due at the next event pass, so no sleep is needed.
    EXPECT_EQ(timers.setTimer(1005, 0), 1005u);
    EXPECT_TRUE(timers.isRunning(1005));
    QCoreApplication::processEvents();
    ASSERT_FALSE(fired.empty());
    EXPECT_EQ(fired.front(), 1005u);
    EXPECT_TRUE(timers.killTimer(1005));
    EXPECT_FALSE(timers.killTimer(1005));
    fired.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired.empty());
}

}  // namespace
