// The list of modal waits on the node (docs/testing.md) is checked against the code: every source file
// that runs a progress window, or one of its kin, is named in the list's section, so a new wait cannot
// go unlisted and untested.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The source tree: the help pages live in its docs folder.
fs::path MwlSourceRoot() {
    return fs::path(VM_HELP_DIR).parent_path().parent_path();
}

std::string MwlReadAll(const fs::path& p) {
    std::ifstream f(p);
    std::ostringstream out;
    out << f.rdbuf();
    return out.str();
}

std::string ModalWaitSection() {
    const std::string doc = MwlReadAll(MwlSourceRoot() / "docs" / "testing.md");
    const std::string title = "## Modal waits on the node and their tests";
    const auto start = doc.find(title);
    if (start == std::string::npos) return {};
    const auto end = doc.find("\n## ", start + title.size());
    return doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A wait on the node under a window of its own: a progress runner, the helpers that make one for a
// page, a wizard or a radio sheet, the alarm windows' reader, the runner that waits for a reset.
const std::regex kMwlRun(R"(\bCAlarmProgress\s+\w+\s*[({;]|\bCPrgs\s+\w+\s*[({;]|make_unique<CPrgs>|new CPrgs\b|\baux::RunActor\(|\bRunOnWorker\(|\bCFmtReader\b|\bCPrgsWaitActor\b)");

// Line by line, and only on the lines where one of the names stands: a regular expression over whole
// files is slow.
bool MwlHasRun(const fs::path& file) {
    std::ifstream f(file);
    std::string line;
    while (std::getline(f, line)) {
        const bool named = line.find("CPrgs") != std::string::npos || line.find("RunActor") != std::string::npos ||
                           line.find("RunOnWorker") != std::string::npos || line.find("CFmtReader") != std::string::npos ||
                           line.find("CAlarmProgress") != std::string::npos;
        if (named && std::regex_search(line, kMwlRun)) return true;
    }
    return false;
}

TEST(ModalWaitList, EveryFileThatWaitsOnTheNodeUnderAWindowIsNamedInTheList) {
    const std::string section = ModalWaitSection();
    ASSERT_FALSE(section.empty()) << "docs/testing.md has no section on modal waits";
    std::set<std::string> missing;
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(MwlSourceRoot() / "Application")) {
        if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
        if (!MwlHasRun(e.path())) continue;
        ++files;
        const std::string name = e.path().stem().string();
        if (section.find("`" + name + "`") == std::string::npos)
            missing.insert(fs::relative(e.path(), MwlSourceRoot()).string());
    }
    EXPECT_GT(files, 20);  // the search finds the program's runs
    EXPECT_TRUE(missing.empty()) << "these files wait on the node under a window but are not in the list of "
                                    "modal waits (docs/testing.md): "
                                 << ::testing::PrintToString(missing);
}

}  // namespace
