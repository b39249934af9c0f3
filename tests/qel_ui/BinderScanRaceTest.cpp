// A page's OK while another thread's read of the bound item is out: the binder's store is the user's
// value, and the node's answer to the earlier read leaves it marked for the send.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "BinderFixture.h"
#include "CfgItems/CfgInt.h"
#include "support/sim/SimLink.h"
#include "ui/CfgCtrlEdit.h"

using namespace bindertest;

TEST(BinderScanRace, OkWhileAScannerReadsTheItemKeepsTheTypedValueMarked) {
    AddStrings();
    Answerer answers;
    Host host;
    testsupport::SimLink link;
    link.node().setValue("k:9,0", "3");
    CCfgInt item(kInt, nullptr);
    std::vector<char> buf(4096);
    ASSERT_GE(item.ReadFromNode(&link.core(), buf.data(), static_cast<int>(buf.size()), 0), 0);
    auto* edit = host.add<QLineEdit>(10);
    CCfgCtrlInt binder;
    ASSERT_TRUE(host.load(binder, 10, &item));
    edit->setText(QStringLiteral("7"));
    // The scanner's read waits before the node takes it until the page has stored.
    std::mutex m;
    std::condition_variable cv;
    bool reached = false, stored = false;
    link.setBetween([&](testsupport::SimLink::Moment moment) {
        if (moment != testsupport::SimLink::Moment::BeforeNode) return;
        std::unique_lock<std::mutex> lk(m);
        reached = true;
        cv.notify_all();
        cv.wait(lk, [&] { return stored; });
    });
    item.ForgetRead();
    long read = 1;
    std::thread scanner([&] { read = item.ReadFromNode(&link.core(), buf.data(), static_cast<int>(buf.size()), 0); });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return reached; });
    }
    EXPECT_TRUE(host.save(binder, 10));
    {
        std::lock_guard<std::mutex> g(m);
        stored = true;
    }
    cv.notify_all();
    scanner.join();
    link.setBetween(nullptr);
    EXPECT_GE(read, 0);
    EXPECT_EQ(item.GetValue(), 7);
    EXPECT_TRUE(item.IsModified());
    EXPECT_EQ(link.node().value("k:9,0").value_or(""), "3");
}
