// A connect and a read-all each send every command once: repeats cost tens of milliseconds each
// on a slow serial line.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ovra/OvraCore.h"
#include "qel/families/FamilyWorld.h"

namespace {

// Counts each request the link sends, by unit, text and the node's answer: one text asked with
// other options (the K option frames the answer) is another request, answered in another form.
class CommandCounter : public ovra::LogSink {
public:
    void logged(const std::string& text) override {
        std::string line = text.substr(std::min<std::size_t>(2, text.size()));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::lock_guard<std::mutex> g(m_mutex);
        if (text.rfind("> [", 0) == 0) {
            flush();
            m_pending = line;
        } else if (text.rfind("< ", 0) == 0 && !m_pending.empty()) {
            ++m_counts[m_pending + " -> " + line];
            m_pending.clear();
        }
    }
    // "[unit] text x n" for every command sent more than once.
    std::vector<std::string> repeats() {
        std::lock_guard<std::mutex> g(m_mutex);
        flush();
        std::vector<std::string> out;
        for (const auto& [key, n] : m_counts)
            if (n > 1) out.push_back(key + " x " + std::to_string(n));
        return out;
    }
    std::size_t total() {
        std::lock_guard<std::mutex> g(m_mutex);
        flush();
        std::size_t n = 0;
        for (const auto& [key, c] : m_counts) n += static_cast<std::size_t>(c);
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_counts.clear();
        m_pending.clear();
    }

private:
    // A request whose answer was not logged (no answer came) counts by itself.
    void flush() {
        if (!m_pending.empty()) ++m_counts[m_pending];
        m_pending.clear();
    }
    std::mutex m_mutex;
    std::map<std::string, int> m_counts;
    std::string m_pending;
};

std::vector<std::string> shippedProfiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(sim::SimNode::profileDir()))
        if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CommandCount : public ::testing::TestWithParam<std::string> {};

TEST_P(CommandCount, EachCommandOncePerPhase) {
    familytest::World w(GetParam());
    CommandCounter counter;
    w.link.core().setLogSink(&counter);

    CQelProgressInfo sink(prgs_info_refresh);
    sink.SetOption(0);
    ASSERT_EQ(w.Connect(sink), 0);
    EXPECT_GT(counter.total(), 0u);
    EXPECT_EQ(counter.repeats(), std::vector<std::string>{}) << "connect";

    counter.clear();
    CQelReadAllFromNodeProgressActor readAll(w.root.get(), &w.link.core());
    CQelProgressInfo readSink(prgs_info_refresh);
    readSink.SetOption(0);
    readSink.AttachActor(&readAll);
    EXPECT_EQ(readAll.ActRefresh(readSink), 0);
    readSink.AttachActor(nullptr);
    EXPECT_GT(counter.total(), 0u);
    EXPECT_EQ(counter.repeats(), std::vector<std::string>{}) << "read-all";
    w.link.core().setLogSink(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Profiles, CommandCount, ::testing::ValuesIn(shippedProfiles()),
                         [](const auto& info) { return info.param; });

}  // namespace
