#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <thread>
#include <vector>

#include "ui/UiCalls.h"

namespace {

TEST(UiCalls, AWorkersCallsRunOnTheWindowsThreadInOrderOneBatchPerMessage) {
    QObject window;
    fw::UiCalls calls(&window);
    std::vector<int> got;
    std::vector<std::thread::id> threads;
    int batches = 0;
    calls.onBatchEnd([&] { ++batches; });
    std::thread worker([&calls, &got, &threads] {
        for (int i = 0; i < 500; ++i)
            calls.post([i, &got, &threads] {
                got.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
    });
    worker.join();  // posting never waited for the window
    EXPECT_TRUE(got.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(got.size(), 500u);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
    for (const auto& t : threads) EXPECT_EQ(t, std::this_thread::get_id());
    EXPECT_EQ(batches, 1);  // all 500 waited behind one message
}

// A call that runs an event loop of its own (a progress window, a question) must not strand the calls
// that arrive meanwhile: they run after it, in order, without a new post to wake them.
TEST(UiCalls, CallsThatCameDuringANestedEventLoopRunAfterIt) {
    QObject window;
    fw::UiCalls calls(&window);
    std::vector<int> got;
    calls.post([&] {
        got.push_back(1);
        calls.post([&] { got.push_back(2); });
        calls.post([&] { got.push_back(3); });
        QCoreApplication::processEvents();  // the nested loop delivers the message for 2 and 3
        EXPECT_EQ(got, (std::vector<int>{1}));
        got.push_back(10);
    });
    for (int i = 0; i < 10 && got.size() < 4; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(got, (std::vector<int>{1, 10, 2, 3}));
}

TEST(UiCalls, ACallPostedAfterTheWindowIsGoneIsDroppedNeverRun) {
    fw::UiCalls::Poster poster;
    auto held = std::make_shared<int>(0);
    int ran = 0;
    {
        QObject window;
        fw::UiCalls calls(&window);
        poster = calls.poster();
        poster.post([&ran, held] { ++ran; });  // queued, then dropped with the window
        EXPECT_EQ(held.use_count(), 2);
    }
    EXPECT_EQ(held.use_count(), 1);  // the dropped call freed what it held
    poster.post([&ran, held] { ++ran; });
    EXPECT_EQ(held.use_count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    fw::UiCalls::Poster none;
    none.post([&ran] { ++ran; });  // a poster never given out does nothing
    EXPECT_EQ(ran, 0);
}

TEST(UiCalls, ACallThatClosesTheWindowEndsTheBatch) {
    auto window = std::make_unique<QObject>();
    auto calls = std::make_unique<fw::UiCalls>(window.get());
    int ran = 0;
    calls->post([&] {
        ++ran;
        calls.reset();
        window.reset();
    });
    calls->post([&ran] { ++ran; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
}

}  // namespace
