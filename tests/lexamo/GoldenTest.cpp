// Golden scripts: each *.spt compiles to its *.ops listing and runs against the simulated node
// to its *.log (log lines, then "= mode result line" of the completion notice).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ScrTestHost.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> cases() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(LEXAMO_GOLDEN_DIR))
        if (e.path().extension() == ".spt") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, CompilesAndRunsAsRecorded) {
    const fs::path dir(LEXAMO_GOLDEN_DIR);
    const std::string name = GetParam();
    testsupport::ScopedFakeClock fake;
    testsupport::SimLink link;
    // Answers the scripts read; "m:91" drops the link, so a script that sends it fails: the link is lost.
    link.node().setValue("m:90,1", "-45 dBm");
    link.node().setValue("m:90,2", "Level 12.5");
    link.node().setValue("m:90,3", "12A3\r");
    link.node().setValue("m:90,4", "OK\r");
    link.node().setValue("m:90,5", "one\ntwo\n\rthree\r\nfour\x01");
    link.node().injectFault("m:91", sim::Fault::DropLink);

    scrtest::Rig rig;
    rig.scripter->AttachOvraCore(&link.core());
    long compiled = 0;
    const ScrNotifyRecord n = rig.run(readFile(dir / (name + ".spt")), &compiled);
    ASSERT_EQ(compiled, 0) << name;
    const std::string ops = rig.scripter->Listing();
    std::string log;
    for (const std::string& l : rig.host->logLines()) log += escape(l) + "\n";
    log += "= " + std::to_string(n.mode) + " " + std::to_string(n.result) + " " + std::to_string(n.line) + "\n";

    if (std::getenv("LEXAMO_GOLDEN_UPDATE")) {
        std::ofstream(dir / (name + ".ops"), std::ios::binary) << ops;
        std::ofstream(dir / (name + ".log"), std::ios::binary) << log;
    }
    EXPECT_EQ(ops, readFile(dir / (name + ".ops"))) << name;
    EXPECT_EQ(log, readFile(dir / (name + ".log"))) << name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Golden, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

// Every opcode the compiler can generate appears in some golden listing.
TEST(GoldenSet, UsesEveryGeneratedOpcode) {
    std::set<int> seen;
    for (const std::string& name : cases()) {
        std::istringstream in(readFile(fs::path(LEXAMO_GOLDEN_DIR) / (name + ".ops")));
        std::string index, line;
        int op = 0;
        while (in >> index >> line >> op) {
            seen.insert(op);
            in.ignore(1 << 20, '\n');
        }
    }
    for (int op = 0; op <= SCR_OP_LAST; ++op) {
        if (op == SCR_OP_JUMPZERO) continue;  // never generated; the engine tests run it
        EXPECT_TRUE(seen.count(op)) << "opcode " << op;
    }
}

}  // namespace
