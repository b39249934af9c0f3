// A table read or written with many commands, cancelled half-way: the node gets nothing more, and
// what was not done stays to do.
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CfgItems/tables/RoutingTable.h"
#include "TableFixture.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"
#include "support/core/ScopedFakeClock.h"

namespace cancelledtable {

constexpr unsigned kStaticRoutes = 20425, kDynamicRoutes = 20548;

// Cancels the scope as soon as the link has logged the answer to the first command: the user's
// Cancel lands between two commands of one item's read.
class CancelAfterFirstAnswer : public ovra::LogSink {
public:
    explicit CancelAfterFirstAnswer(std::atomic<bool>& goOn) : m_goOn(goOn) {}
    void logged(const std::string&) override {
        if (++m_texts == 2) m_goOn = false;  // the command's line, then its answer's
    }

private:
    std::atomic<bool>& m_goOn;
    int m_texts = 0;
};

class CancelledTable : public TableFixture {};

// The dynamic routes come page by page; a Cancel after the first page's answer sends no further page.
TEST_F(CancelledTable, APageByPageReadCancelledBetweenPagesAsksNoFurtherPage) {
    seed("sim:dynroutes", dynamicRouteRows(40));  // three pages
    CCfgDynamicRoutingTable t(kDynamicRoutes, nullptr);
    sentSince();
    std::atomic<bool> goOn{true};
    CancelAfterFirstAnswer cancel(goOn);
    link()->setLogSink(&cancel);
    long r = 0;
    {
        ovra::CancelScope scope(&goOn);
        r = read(t);
    }
    link()->setLogSink(nullptr);
    EXPECT_LT(r, 0);
    EXPECT_EQ(t.GetStatusBits(), 0u);  // not read
    EXPECT_EQ(sentSince(), std::vector<std::string>{"k:7,200,2,1,2,0"});
    // The next read, not cancelled, reads all three pages.
    EXPECT_EQ(read(t), 0);
    EXPECT_EQ(t.getAll().size(), 40u);
    EXPECT_EQ(sentSince("k:7,200,2,1,2,").size(), 3u);
}

// A write of three removals to a node that fell silent: the Cancel ends the first removal's wait, and
// the other two never go out. All three stay to send.
TEST_F(CancelledTable, AWriteCancelledOnASilentNodeSendsNoFurtherRow) {
    seed("sim:routes",
         "1;10.0.0.0;255.0.0.0;10.0.0.1\n2;172.16.0.0;255.255.0.0;172.16.0.1\n3;192.168.1.0;255.255.255.0;192.168.1.1\n");
    CCfgRoutingTable t(kStaticRoutes, nullptr);
    ASSERT_EQ(read(t), 0);
    ASSERT_EQ(t.getAll().size(), 3u);
    for (std::uint16_t i : {1, 2, 3}) t.del(i);
    // Time stands still: only the Cancel ends the wait for the silent node.
    testsupport::ScopedFakeClock clock(false);
    node().injectFault("*", sim::Fault::Silence);
    sentSince();
    std::atomic<bool> goOn{true};
    auto writing = std::async(std::launch::async, [&] {
        ovra::CancelScope scope(&goOn);
        return write(t);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (node().received().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    goOn = false;
    ASSERT_EQ(writing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_LT(writing.get(), 0);
    const std::vector<std::string> sent = sentSince();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("k:6,2,200,1,3,2,", 0), 0u) << sent[0];
    EXPECT_EQ(t.removedRows().size(), 3u);
    EXPECT_EQ(link()->GetConsecutiveTimeouts(), 0);  // a Cancel is no silence of the node
}

}  // namespace cancelledtable
