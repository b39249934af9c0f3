/*
 * Feeds fixed strings to the waypoint and host:port parsers, then checks the node and port lookups
 * against files in a scoped configuration directory. The parser tests need no setup. The lookup
 * test makes its first queries before writing either file, so those show the fallbacks and the
 * later ones the file contents.
 */
#include <gtest/gtest.h>

#include "ScopedConfigDir.h"
#include "ovra/Waypoint.h"

namespace {

struct WpCase {
    const char* text;
    bool ok;
    // Rows fill these by position, with time and retries before address, although the text gives
    // ADDR first.
    int port, speed, time, retries, address;
};

TEST(Waypoint, ParsesGroupsAndLaterTimeWins) {
    const WpCase cases[] = {
        {"WP=COM,PORT=1,SPEED=9600,WP=NEFENK,ADDR=5,TIME=2000,RETRY=3", true, 1, 9600, 2000, 3, 5},
        // The node group's TIME and RETRY override the port group's.
        {"WP=COM,PORT=1,SPEED=115200,TIME=350,RETRY=0,WP=NEFENK,ADDR=4095,TIME=350,RETRY=1", true, 1, 115200,
         350, 1, 4095},
        {"WP=COM,PORT=2,SPEED=19200,TIME=100,RETRY=0,WP=NEFENK,ADDR=1,TIME=200,RETRY=2", true, 2, 19200, 200,
         2, 1},
        {"WP=COM,PORT=0,SPEED=9600", false, 0, 0, 0, 0, 0},
        {"WP=COM,PORT=1,SPEED=9600x", false, 0, 0, 0, 0, 0},
        {"WP=COM,PORT=1,SPEED=99999999999999", false, 0, 0, 0, 0, 0},
        {"WP=COM,PORT=1,SPEED=9600,TIME=-5", false, 0, 0, 0, 0, 0},
        {"WP=FE,ID=0,TIME=350,RETRY=1,WP=OPT,PR=FENKDL", false, 0, 0, 0, 0, 0},
        {"PORT=1", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto wp = ovra::parseWaypoint(c.text);
        // A mismatch ends the whole test, so the remaining rows do not run.
        ASSERT_EQ(wp.has_value(), c.ok) << c.text;
        if (!wp) continue;
        EXPECT_EQ(wp->port, c.port) << c.text;
        EXPECT_EQ(wp->speed, c.speed) << c.text;
        EXPECT_EQ(wp->timeMs, c.time) << c.text;
        EXPECT_EQ(wp->retries, c.retries) << c.text;
        EXPECT_EQ(wp->address, c.address) << c.text;
    }
}

TEST(Waypoint, HostPort) {
    EXPECT_EQ(ovra::parseHostPort("10.0.0.1:7000")->port, 7000);
    EXPECT_EQ(ovra::parseHostPort("[::1]:1")->host, "::1");
    EXPECT_FALSE(ovra::parseHostPort("host"));
    // Ports 0 and 65536 lie just outside the accepted range of 1 to 65535.
    EXPECT_FALSE(ovra::parseHostPort("host:0"));
    EXPECT_FALSE(ovra::parseHostPort("host:65536"));
    EXPECT_FALSE(ovra::parseHostPort(":80"));
}

TEST(ConfigDir, NodeDirectoryAndPortMap) {
    ovratest::ScopedConfigDir cfg("cfg");
    EXPECT_EQ(ovra::configDir(), cfg.appDir().string());
    EXPECT_FALSE(ovra::lookUpNode("north"));
    // Without a mapping, port n falls back to ttyS(n-1), so 3 gives ttyS2.
    EXPECT_EQ(ovra::portDevice(3), "/dev/ttyS2");
    cfg.write("nodes", "# name host:port\nnorth 10.1.2.3:7000\n\n  south   host.example:7001  \n");
    cfg.write("ports", "1 /dev/ttyUSB0\n2 sim:bench\n");
    EXPECT_EQ(ovra::lookUpNode("north").value_or(""), "10.1.2.3:7000");
    EXPECT_EQ(ovra::lookUpNode("south").value_or(""), "host.example:7001");
    // The comment line must not become an entry named by its first word.
    EXPECT_FALSE(ovra::lookUpNode("#"));
    EXPECT_EQ(ovra::portDevice(1), "/dev/ttyUSB0");
    EXPECT_EQ(ovra::portDevice(2), "sim:bench");
    // The fallback works per port: the file exists but has no line for 4.
    EXPECT_EQ(ovra::portDevice(4), "/dev/ttyS3");
}

}  // namespace
