// A value the user typed against a read or a send of the same item that was already out: the
// answer of a read that started before the edit never replaces it, and a send's confirmation only
// takes the mark of the value it sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgString.h"
#include "CfgTestDefs.h"
#include "CfgTyping.h"
#include "support/sim/SimLink.h"

using namespace cfgtest;
using Moment = testsupport::SimLink::Moment;

namespace {

// One item kind: how it is made, where the node keeps it, and two values a user may type.
struct EditRaceRow {
    const char* what;
    std::function<std::unique_ptr<CCfgObject>()> make;
    const char* readKey;
    unsigned p1;
    const char* nodeValue;
    const char* typed;
    const char* typedLater;
};

void PrintTo(const EditRaceRow& row, std::ostream* os) {
    *os << row.what;
}

class CfgEditRace : public ::testing::TestWithParam<EditRaceRow> {
protected:
    void SetUp() override {
        AddTestStrings();
        item = GetParam().make();
        link.node().setValue(GetParam().readKey, GetParam().nodeValue);
    }
    long read() { return item->ReadFromNode(&link.core(), buf.data(), static_cast<int>(buf.size()), 0, GetParam().p1); }
    long write() {
        return item->WriteIntoNode(&link.core(), buf.data(), static_cast<int>(buf.size()), 0, GetParam().p1);
    }
    std::string nodeValue() { return link.node().value(GetParam().readKey).value_or("<none>"); }
    // Runs what once, while the next request is out: before the node takes it.
    void whileOut(std::function<void()> what) {
        auto once = std::make_shared<std::function<void()>>(std::move(what));
        link.setBetween([once](Moment m) {
            if (m != Moment::BeforeNode || !*once) return;
            auto run = std::move(*once);
            *once = nullptr;
            run();
        });
    }

    testsupport::SimLink link;
    std::vector<char> buf = std::vector<char>(4096);
    std::unique_ptr<CCfgObject> item;
};

}  // namespace

// The scanner's read is out when the user presses OK: the node's old value answers after the edit.
TEST_P(CfgEditRace, AnswerOfAReadStartedBeforeTheEditLeavesTheTypedValue) {
    const EditRaceRow& row = GetParam();
    ASSERT_GE(read(), 0);
    ASSERT_EQ(valueOf(*item), row.nodeValue);
    item->ForgetRead();
    whileOut([&] { typeInto(*item, row.typed); });
    EXPECT_GE(read(), 0);
    EXPECT_EQ(valueOf(*item), row.typed);
    EXPECT_TRUE(item->IsModified());
    // The next send writes the typed value, and only the node's answer takes the mark.
    ASSERT_GE(write(), 0);
    EXPECT_EQ(nodeValue(), row.typed);
    EXPECT_FALSE(item->IsModified());
    link.setBetween(nullptr);
    ASSERT_GE(read(), 0);
    EXPECT_EQ(valueOf(*item), row.typed);
}

// The user types again while the send of the first value is out: the node confirms the first,
// the second stays marked and goes with the next send.
TEST_P(CfgEditRace, EditWhileASendIsOutStaysMarkedForTheNextSend) {
    const EditRaceRow& row = GetParam();
    ASSERT_GE(read(), 0);
    typeInto(*item, row.typed);
    whileOut([&] { typeInto(*item, row.typedLater); });
    ASSERT_GE(write(), 0);
    EXPECT_EQ(nodeValue(), row.typed);
    EXPECT_EQ(valueOf(*item), row.typedLater);
    EXPECT_TRUE(item->IsModified());
    ASSERT_GE(write(), 0);
    EXPECT_EQ(nodeValue(), row.typedLater);
    EXPECT_FALSE(item->IsModified());
}

INSTANTIATE_TEST_SUITE_P(
    Items, CfgEditRace,
    ::testing::Values(
        // Node Settings > Command Timeouts, which the forced-controls scan reads: read in three steps.
        EditRaceRow{"control_timeout", [] { return std::make_unique<CCfgInt>(10028, nullptr); },
                    "k:6,1,2,1,0", CFG_NO_PARAM, "600", "300", "400"},
        // A sub-block's name: read in one piece (its own exchange over the data link).
        EditRaceRow{"subblock_name", [] { return std::make_unique<CCfgProtocolString>(10049, nullptr); },
                    "k:4,4,9,0", 9, "Rack", "Typed", "Later"}),
    [](const ::testing::TestParamInfo<EditRaceRow>& info) { return std::string(info.param.what); });

namespace {

// Random interleavings of a scanner's reads (start, the node's answer, its store), the user's edits
// and sends, with reads and edits also while a send is out (before and after the node takes it). The rule: the model holds the last
// typed value whatever the answers say, it stays marked while the node holds anything else, and a
// final send leaves the node with it.
class EditInterleaving {
public:
    EditInterleaving(testsupport::SimLink& link, unsigned seed) : m_link(link), m_random(seed) {}

    void Run(int steps) {
        m_link.node().setValue(kKey, "600");
        ASSERT_GE(m_item.ReadFromNode(&m_link.core(), m_buf.data(), kSize, 0), 0);
        m_link.setBetween([this](Moment) {
            if (!m_sending) return;
            for (int n = Pick(3); n > 0; --n) Step(false);
        });
        for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i) Step(true);
        m_link.setBetween(nullptr);
        while (!m_reads.empty()) Answer(0);
        if (m_item.IsModified()) Send();
        Check("after the last send");
        if (m_typed) {
            EXPECT_EQ(m_link.node().value(kKey).value_or(""), *m_typed) << m_trace;
            EXPECT_FALSE(m_item.IsModified()) << m_trace;
        }
    }

private:
    static constexpr const char* kKey = "k:6,1,2,1,0";
    static constexpr int kSize = 4096;
    struct Read {
        CCfgObject::ReadToken token;
        std::optional<std::string> answer;  // once the node has answered
    };

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    void Step(bool maySend) {
        switch (Pick(maySend ? 5 : 4)) {
            case 0:
                // As every scanner and walk does: no read starts over an unsent edit.
                if (!m_item.IsModified()) {
                    m_reads.push_back(Read{m_item.BeginRead(), std::nullopt});
                    m_trace += " read";
                }
                break;
            case 1:
                if (!m_reads.empty()) {
                    Read& r = m_reads[static_cast<std::size_t>(Pick(static_cast<int>(m_reads.size())))];
                    if (!r.answer) r.answer = m_link.node().value(kKey).value_or("");
                    m_trace += " node-answers";
                }
                break;
            case 2:
                if (!m_reads.empty()) Answer(static_cast<std::size_t>(Pick(static_cast<int>(m_reads.size()))));
                break;
            case 3: {
                const std::string v = std::to_string(60 + Pick(6400));
                typeInto(m_item, v);
                m_typed = v;
                m_trace += " type:" + v;
                break;
            }
            default:
                if (m_item.IsModified()) Send();
                break;
        }
        Check("after a step");
    }

    void Answer(std::size_t index) {
        Read r = m_reads[index];
        m_reads.erase(m_reads.begin() + static_cast<std::ptrdiff_t>(index));
        if (!r.answer) r.answer = m_link.node().value(kKey).value_or("");
        const COvraFenkCSError none;
        m_item.StoreReadAnswer(r.token, 0, r.answer->c_str(), static_cast<int>(r.answer->size()), none);
        m_trace += " stored:" + *r.answer;
    }

    void Send() {
        m_trace += " send(";
        m_sending = true;
        const long r = m_item.WriteIntoNode(&m_link.core(), m_buf.data(), kSize, 0);
        m_sending = false;
        m_trace += ")";
        EXPECT_GE(r, 0) << m_trace;
    }

    void Check(const char* when) {
        if (!m_typed) return;
        EXPECT_EQ(valueOf(m_item), *m_typed) << when << ":" << m_trace;
        if (m_link.node().value(kKey).value_or("") != *m_typed) {
            EXPECT_TRUE(m_item.IsModified()) << when << ":" << m_trace;
        }
    }

    testsupport::SimLink& m_link;
    std::mt19937 m_random;
    CCfgInt m_item{10028, nullptr};
    std::vector<char> m_buf = std::vector<char>(kSize);
    std::vector<Read> m_reads;
    std::optional<std::string> m_typed;
    bool m_sending = false;
    std::string m_trace;
};

}  // namespace

TEST(CfgEditInterleavings, TypedValueOutlivesEveryEarlierAnswer) {
    AddTestStrings();
    testsupport::SimLink link;
    for (unsigned seed = 1; seed <= 400 && !::testing::Test::HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        EditInterleaving(link, seed).Run(40);
    }
}

// A send on a worker while the user types into the same text on the UI thread: each send carries one
// whole value the user typed (short and long texts alike), and once both are done a value the node
// does not have is still marked.
TEST(CfgSendWhileTyping, EachSendCarriesOneWholeTypedValue) {
    AddTestStrings();
    testsupport::SimLink link;
    const std::vector<std::string> texts = {"A", "Bb", std::string(40, 'C'), std::string(90, 'D'), "Rack 7"};
    const std::string key = "k:4,4,9,0";
    CCfgString item(cfgtest::kFarRead, nullptr);
    typeInto(item, texts[0]);
    std::vector<char> buf(4096);
    std::atomic<bool> done{false};
    std::thread typist([&] {
        std::mt19937 random(7);
        while (!done.load()) typeInto(item, texts[random() % texts.size()]);
    });
    for (int i = 0; i < 400 && !::testing::Test::HasFailure(); ++i) {
        ASSERT_GE(item.WriteIntoNode(&link.core(), buf.data(), static_cast<int>(buf.size()), 0, 9), 0);
        const std::string sent = link.node().value(key).value_or("<none>");
        EXPECT_NE(std::find(texts.begin(), texts.end(), sent), texts.end()) << "sent \"" << sent << "\"";
    }
    done = true;
    typist.join();
    const std::string now = valueOf(item);
    if (link.node().value(key).value_or("") != now) {
        EXPECT_TRUE(item.IsModified()) << "an edit the node does not have lost its mark";
    }
    ASSERT_GE(item.WriteIntoNode(&link.core(), buf.data(), static_cast<int>(buf.size()), 0, 9), 0);
    EXPECT_EQ(link.node().value(key).value_or(""), now);
    EXPECT_FALSE(item.IsModified());
}
