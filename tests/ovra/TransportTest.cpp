/*
 * Runs the same commands over four kinds of link to show that results, repeats and recovery do not
 * depend on the transport. SetUp registers a simulated node under a name, starts a server or
 * writes a port map where the link needs one, and opens the core; TearDown undoes this from the
 * core outwards. The tests plant faults in the node and watch what the core returns. A separate
 * test looks for the speed of a serial line by trying one after another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ScopedConfigDir.h"
#include "base/BigEndian.h"
#include "nodesim/src/InProcess.h"
#include "nodesim/src/Server.h"
#include "ovra/OvraCore.h"

namespace {

enum class Via { InProcess, Tcp, SerialPty, SerialInProcess };

std::string nameOf(Via v) {
    switch (v) {
        case Via::InProcess:
            return "InProcess";
        case Via::Tcp:
            return "Tcp";
        case Via::SerialPty:
            return "SerialPty";
        case Via::SerialInProcess:
            return "SerialInProcess";
    }
    return "?";
}

// Points the serial port map's port 1 at a device for the life of a test.
class PortMap {
public:
    // Holds the configuration folder as a member, so the mapping lasts as long as this object. It
    // must exist before the core opens port 1 and stay until the core is done with it.
    explicit PortMap(const std::string& device) : m_cfg("ports") {
        m_cfg.write("ports", "1 " + device + "\n");
    }

private:
    ovratest::ScopedConfigDir m_cfg;
};

// Real transports wait real time: short time-outs keep the tests quick.
constexpr const char* kTiming = "TIME=400,RETRY=1";

class Transports : public ::testing::TestWithParam<Via> {
protected:
    void SetUp() override {
        m_node = sim::SimNode::fromProfile("pelta_single");
        ASSERT_TRUE(m_node);
        m_name = "transport-test-" + nameOf(GetParam());
        sim::registerNode(m_name, m_node);
        switch (GetParam()) {
            case Via::InProcess:
                m_address = m_name + "," + kTiming;
                break;
            case Via::Tcp: {
                m_server = std::make_unique<sim::Server>(m_node);
                // The server reports the port it listens on, and that goes into the address. 0
                // means that it could not listen.
                const unsigned short port = m_server->listenTcp();
                ASSERT_NE(port, 0);
                m_server->start();
                m_address = "127.0.0.1:" + std::to_string(port) + "," + kTiming;
                break;
            }
            case Via::SerialPty: {
                m_server = std::make_unique<sim::Server>(m_node);
                const std::string pty = m_server->openPty();
                ASSERT_FALSE(pty.empty());
                m_server->start();
                m_ports = std::make_unique<PortMap>(pty);
                m_address = std::string("WP=COM,PORT=1,SPEED=9600,WP=NEFENK,ADDR=1,") + kTiming;
                break;
            }
            case Via::SerialInProcess:
                // The "sim:" entry leads port 1 to the registered node inside this process, so
                // this case needs neither a server nor a pty.
                m_ports = std::make_unique<PortMap>("sim:" + m_name);
                m_address = std::string("WP=COM,PORT=1,SPEED=9600,WP=NEFENK,ADDR=1,") + kTiming;
                break;
        }
        ASSERT_EQ(open(), base::kOk);
    }

    // The core closes first, while the server and the port map it works with still exist. The name
    // goes last, when nothing uses it any more.
    void TearDown() override {
        m_core.CloseT();
        m_server.reset();
        m_ports.reset();
        ovra::unregisterInProcessNode(m_name);
    }

    bool serial() const { return GetParam() == Via::SerialPty || GetParam() == Via::SerialInProcess; }

    // Serial addresses go through OpenT, the others through ConnectToNode. Both get a copy, so
    // m_address stays as SetUp built it.
    base::Result open() {
        CString a = m_address;
        return serial() ? m_core.OpenT(a, nullptr) : m_core.ConnectToNode(a, nullptr);
    }

    base::Result send(const std::string& cmd, std::string* answer = nullptr, int unit = 0) {
        BYTE buf[4096];
        int len = sizeof buf;
        const base::Result r =
            m_core.SendMenuCommand(unit, reinterpret_cast<const BYTE*>(cmd.data()),
                                   static_cast<int>(cmd.size()), buf, &len, 1, -1, -1, -1, -1, nullptr, "");
        if (answer) answer->assign(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
        return r;
    }

    std::shared_ptr<sim::SimNode> m_node;
    std::string m_name;
    std::string m_address;
    std::unique_ptr<sim::Server> m_server;
    std::unique_ptr<PortMap> m_ports;
    COvraCore m_core;
};

TEST_P(Transports, TextBinaryAndFarEnd) {
    std::string a;
    EXPECT_EQ(send("k:6,1,1,1,2,0", &a), base::kOk);
    EXPECT_EQ(a, "17");
    EXPECT_EQ(send("k:6,1,1,1,2,1,23"), ovra::kDone);
    EXPECT_EQ(m_node->value("k:6,1,1,1,2,0").value_or(""), "23");
    ASSERT_EQ(send("k:6,2,1,1", &a), base::kOk);
    // The number read below lies in bytes 2 and 3, so the answer must have at least four bytes
    // before it is touched.
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ(base::be16(reinterpret_cast<const std::uint8_t*>(a.data()) + 2), 100);
    EXPECT_EQ(send("k:20,1,1,0,k:6,1,1,1,2,0", &a, 126), base::kOk);
    // The near node holds 23 since the write above, so "21" can't have come from it: the answer is
    // the far node's.
    EXPECT_EQ(a, "21");
    EXPECT_EQ(m_core.GetActualBaudRate(), serial() ? 9600 : -1);
}

// RETRY=1 allows one repeat, so the count of each fault decides the result. One Silence is mended
// by the repeat, two use up both tries and end in kTimeout, and two Garbage answers end in
// kBadAnswer. A refusal for rights or a busy node is not repeated: with a count of 1 a repeat
// would have succeeded and hidden it.
TEST_P(Transports, RefusalBusyAndRetry) {
    m_node->injectFault("k:4,6,0", sim::Fault::RefuseRights, 1);
    EXPECT_EQ(send("k:4,6,0"), ovra::kMissingRights);
    m_node->injectFault("k:4,6,0", sim::Fault::Busy, 1);
    EXPECT_EQ(send("k:4,6,0"), ovra::kNodeBusy);
    // The first answer is lost; the repeat gets it.
    m_node->injectFault("k:4,6,0", sim::Fault::Silence, 1);
    std::string a;
    EXPECT_EQ(send("k:4,6,0", &a), base::kOk);
    EXPECT_EQ(a, "Site A");
    m_node->injectFault("k:4,6,0", sim::Fault::Silence, 2);
    EXPECT_EQ(send("k:4,6,0"), ovra::kTimeout);
    m_node->injectFault("k:4,6,0", sim::Fault::Garbage, 2);
    EXPECT_EQ(send("k:4,6,0"), ovra::kBadAnswer);
    // The faults are used up, and a late or broken answer from before must not be taken for this
    // one.
    EXPECT_EQ(send("k:4,6,0", &a), base::kOk);
    EXPECT_EQ(a, "Site A");
}

TEST_P(Transports, LinkLossAndRecovery) {
    m_node->injectFault("k:4,6,0", sim::Fault::DropLink, 1);
    const base::Result lost = send("k:4,6,0");
    // A serial line can't be cut by the node: the answer is lost and the repeat gets through.
    EXPECT_EQ(lost, GetParam() == Via::SerialPty ? base::kOk : ovra::kLinkLost);
    // Must succeed in both cases: where the link was lost and also on the pty, where it is still
    // up.
    EXPECT_EQ(m_core.ReOpenAndCheckConnection(), base::kOk);
    std::string a;
    EXPECT_EQ(send("k:4,6,0", &a), base::kOk);
    EXPECT_EQ(a, "Site A");
}

// The counterpart of a single-thread run: four threads share one core and each key has its own
// value, so a swapped answer on any transport raises wrong.
TEST_P(Transports, ThreadsGetTheirOwnAnswers) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 15;
    for (int t = 0; t < kThreads; ++t)
        m_node->setValue("k:4,21," + std::to_string(t) + ",0", "t" + std::to_string(t));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                std::string a;
                if (send("k:4,21," + std::to_string(t) + ",0", &a) != base::kOk ||
                    a != "t" + std::to_string(t))
                    ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The generator turns the parameter into the test's name. gtest wants such names unique and made
// of letters, digits or underscores, so a new Via value needs its own case in nameOf.
INSTANTIATE_TEST_SUITE_P(Link, Transports,
                         ::testing::Values(Via::InProcess, Via::Tcp, Via::SerialPty, Via::SerialInProcess),
                         [](const ::testing::TestParamInfo<Via>& i) { return nameOf(i.param); });

TEST(SerialPty, TestConTFindsTheOneSpeed) {
    auto node = sim::SimNode::fromProfile("pelta_single");
    ASSERT_TRUE(node);
    // "*" puts the fault on every command, and -1 keeps it from wearing off. The node then answers
    // at 19200 and at no other speed.
    node->injectFault("*", sim::Fault::OnlyAtSpeed, -1, 19200);
    sim::Server server(node);
    const std::string pty = server.openPty();
    ASSERT_FALSE(pty.empty());
    server.start();
    PortMap ports(pty);
    COvraCore core;
    int found = -1;
    for (int speed : {115200, 9600, 19200, 38400}) {
        CString wp = "WP=COM,PORT=1,SPEED=" + std::to_string(speed) +
                     ",TIME=600,RETRY=0,WP=NEFENK,ADDR=1,TIME=600,RETRY=0";
        CString second = "WP=FE,ID=0,TIME=100,RETRY=1,WP=OPT,PR=FENKDL";
        BYTE flag = 1;
        // A result of 0 or more means that the node answered. 115200 and 9600 fail, 19200 ends the
        // loop, and 38400 is not tried. If none fits, found stays -1.
        if (core.TestConT(wp, 0, second, &flag) >= 0) {
            found = speed;
            break;
        }
    }
    EXPECT_EQ(found, 19200);
    // Opening for real after the search shows that TestConT has let go of the port.
    CString wp = "WP=COM,PORT=1,SPEED=19200,WP=NEFENK,ADDR=1,TIME=1000,RETRY=1";
    ASSERT_EQ(core.OpenT(wp, nullptr), base::kOk);
    EXPECT_EQ(core.GetActualBaudRate(), 19200);
    BYTE buf[64];
    int len = sizeof buf;
    EXPECT_EQ(core.SendMenuCommand(0, reinterpret_cast<const BYTE*>("m:4,1"), 5, buf, &len, 1, -1, -1, -1, -1,
                                   nullptr, ""),
              base::kOk);
    // Compares up to a closing zero, so the core has to put one behind the nine characters.
    EXPECT_STREQ(reinterpret_cast<const char*>(buf), "Vantor 19");
    core.CloseT();
}

}  // namespace
