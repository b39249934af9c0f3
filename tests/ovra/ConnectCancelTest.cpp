// A connect to a network node that no longer takes connections waits its whole time unless its
// Cancel ends it, as a Cancel ends every other wait on the link.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ovra/OvraCore.h"
#include "support/core/FullListener.h"
#include "support/core/ThreadTimes.h"

namespace {

struct ConnectCall {
    const char* name;
    base::Result (*call)(COvraCore&, const std::string& address);
};

const ConnectCall kConnects[] = {
    {"ConnectToNode",
     [](COvraCore& c, const std::string& address) {
         CString a = address;
         return c.ConnectToNode(a, nullptr);
     }},
    {"ReopenConnection", [](COvraCore& c, const std::string&) { return c.ReopenConnection(-1, -1); }},
    {"ReOpenAndCheckConnection", [](COvraCore& c, const std::string&) { return c.ReOpenAndCheckConnection(); }},
};

// The Cancel comes once the connect's request is out; the calling thread is blocked no longer than the
// link's cancel slice after it (counted as the time it was neither working nor waiting for a
// processor: a connect that ignored the Cancel would block it the whole connect time of 5 s).
TEST(ConnectCancel, ACancelEndsTheWaitForAConnectTheNodeNeverAnswers) {
    for (const ConnectCall& c : kConnects) {
        SCOPED_TRACE(c.name);
        testsupport::FullListener node;
        ASSERT_TRUE(node.Ok());
        COvraCore link;
        CString address = node.Address();
        ASSERT_EQ(link.ConnectToNode(address, nullptr), base::kOk);  // the last place the queue had
        node.Fill();
        const int waitingBefore = node.WaitingConnects();
        std::atomic<bool> goOn{true};
        std::thread user([&] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (node.WaitingConnects() <= waitingBefore && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            goOn = false;
        });
        const testsupport::ThreadTimes before = testsupport::ThreadTimes::Now();
        const auto start = std::chrono::steady_clock::now();
        base::Result r = 0;
        {
            ovra::CancelScope scope(&goOn);
            r = c.call(link, node.Address());
        }
        const auto wall =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        const testsupport::ThreadTimes after = testsupport::ThreadTimes::Now();
        user.join();
        EXPECT_EQ(r, ovra::kCancelledBeforeSend);
        EXPECT_LT(static_cast<double>(testsupport::ThreadTimes::BlockedNs(wall.count(), before, after)) / 1e6, 200.0);
        EXPECT_EQ(link.GetAction(), 0);
        EXPECT_EQ(link.GetWaypoint(), node.Address());  // the next re-open tries the same node
    }
}

}  // namespace

namespace {

// The user closes the link while another thread's connect waits on a node that never answers it: the
// close cuts the connect short instead of waiting out its whole connect time (5 s) on the UI thread.
TEST(ConnectCancel, ACloseCutsAConnectUnderWayOnAnotherThread) {
    testsupport::FullListener node;
    ASSERT_TRUE(node.Ok());
    COvraCore link;
    CString address = node.Address();
    ASSERT_EQ(link.ConnectToNode(address, nullptr), base::kOk);
    node.Fill();
    const int waitingBefore = node.WaitingConnects();
    base::Result reopened = 0;
    std::thread worker([&] { reopened = link.ReopenConnection(-1, -1); });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (node.WaitingConnects() <= waitingBefore && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(node.WaitingConnects(), waitingBefore) << "the connect never went out";
    const testsupport::ThreadTimes before = testsupport::ThreadTimes::Now();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.CloseT(), base::kOk);
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    const testsupport::ThreadTimes after = testsupport::ThreadTimes::Now();
    worker.join();
    EXPECT_LT(static_cast<double>(testsupport::ThreadTimes::BlockedNs(wall.count(), before, after)) / 1e6, 200.0);
    EXPECT_EQ(reopened, ovra::kNotConnected);
    EXPECT_EQ(link.GetAction(), 0);
}

}  // namespace
