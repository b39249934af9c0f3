/*
 * Checks how command-line arguments end up in CKestrixCmdLineInfo. A table of argument lists goes
 * through tesk::parseCommandLine, and each row states the connect flag, splash flag, node and
 * device expected afterwards. The last test skips that table and calls ParseParam directly, to
 * follow m_nExpectedValue from one argument to the next.
 */
#include <gtest/gtest.h>

#include "shell/app/KestrixCmdLineInfo.h"
#include "tesk/TestNames.h"

namespace {

struct CmdCase {
    std::vector<std::string> args;  // after the program name
    bool connect;
    bool splash;
    std::string node;
    std::string device;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CmdCase;
// failures then show the command line.
void PrintTo(const CmdCase& c, std::ostream* os) {
    *os << "kestrix";
    for (const auto& a : c.args) *os << ' ' << a;
}

// "/sobriquet demo" gives "SlashSobriquetDemo", so slash and dash cases stay apart.
std::string cmdCaseName(const ::testing::TestParamInfo<CmdCase>& i) {
    std::string text;
    for (const auto& a : i.param.args) {
        if (!a.empty() && a[0] == '/') text += " slash ";
        if (!a.empty() && a[0] == '-') text += " dash ";
        text += a + " ";
    }
    // GoogleTest needs a non-empty name for each case, and without arguments the text is empty.
    return i.param.args.empty() ? "NoArguments" : tesktest::caseName(text);
}

class CmdLine : public ::testing::TestWithParam<CmdCase> {};

TEST_P(CmdLine, ParsesAsTheProgramExpects) {
    const CmdCase& c = GetParam();
    std::vector<std::string> argv{"kestrix"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CKestrixCmdLineInfo info;
    tesk::parseCommandLine(info, argv);
    EXPECT_EQ(info.m_bConnectAtStart, c.connect);
    EXPECT_EQ(info.m_bShowSplash, c.splash);
    EXPECT_EQ(info.m_strNodeName, c.node);
    EXPECT_EQ(info.m_strDeviceName, c.device);
    // The framework's own parsing never runs: no file is ever asked for.
    EXPECT_EQ(info.m_nShellCommand, CKestrixCmdLineInfo::FileNew);
}

// A recognised switch alone turns connecting on and the splash off, even with no value after it.
// One switch takes one value: in "/sobriquet first second" the node is "first" and "second" is
// dropped. A repeated switch overwrites, so "b" wins over "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, CmdLine,
    ::testing::Values(CmdCase{{}, false, true, "", ""},
                      CmdCase{{"/sobriquet", "demo"}, true, false, "demo", ""},
                      CmdCase{{"-sobriquet", "demo"}, true, false, "demo", ""},
                      CmdCase{{"/SOBRIQUET", "Node-7"}, true, false, "Node-7", ""},
                      CmdCase{{"-SoBriQuet", "MiXeD"}, true, false, "MiXeD", ""},
                      CmdCase{{"/sobriquet", "first", "second"}, true, false, "first", ""},
                      CmdCase{{"/sobriquet", "a", "/sobriquet", "b"}, true, false, "b", ""},
                      CmdCase{{"node.nod"}, false, true, "", ""},
                      CmdCase{{"/device", "COM1"}, true, false, "", "COM1"},
                      CmdCase{{"/device"}, true, false, "", ""}, CmdCase{{"/sobriquet"}, true, false, "", ""},
                      CmdCase{{"/device", "d", "/sobriquet", "n"}, true, false, "n", "d"},
                      CmdCase{{"/p", "file.nod"}, false, true, "", ""},
                      CmdCase{{"/sobriquetx", "demo"}, false, true, "", ""},
                      CmdCase{{"/sobriquet", "/device", "x"}, true, false, "", "x"}),
    cmdCaseName);

// After "device" the state is 0, after the node switch 1, and 2 when no value is awaited. Taking
// "n1" returns it to 2, which is why a second plain argument is ignored.
TEST(CmdLine, ExpectedValueFollowsTheLastSwitch) {
    CKestrixCmdLineInfo info;
    EXPECT_EQ(info.m_nExpectedValue, 2);
    info.ParseParam("device", true, false);
    EXPECT_EQ(info.m_nExpectedValue, 0);
    info.ParseParam("SOBRIQUET", true, false);
    EXPECT_EQ(info.m_nExpectedValue, 1);
    info.ParseParam("n1", false, true);
    EXPECT_EQ(info.m_nExpectedValue, 2);
    EXPECT_EQ(info.m_strNodeName, "n1");
}

}  // namespace
