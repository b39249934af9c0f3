// A settings sheet's send against the user's edits of its items, landing at any moment: before the
// send, while a write is out (before and after the node takes it), and between the node's answer and
// the send's own marks (while the failure list takes its entry). Whatever the node answers, an edit
// the node never answered stays in the item, marked for the next send.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CfgItems/CfgString.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/QelNe.h"
#include "qel/families/FamilyWorld.h"
#include "qel_cfg/CfgTyping.h"
#include "shell/progress/PrgsCfgActor.h"

namespace {

using Moment = testsupport::SimLink::Moment;

constexpr const char* kWrite = "k:4,2,1,";  // the node name's write

// A sheet's text item. The failure list takes its command text after the node answered and before
// the send sets the item's marks: a test runs there what lands at that moment.
class SheetText : public CCfgString {
public:
    // The node's name as the model has it: its commands and its place in the model.
    explicit SheetText(const CCfgObject& name) : CCfgString(name.GetDefinitionId(), name.GetParent()) {
        m_strName = name.GetName();
        m_strWriteCmd = name.GetWriteTemplate();
        m_strReadCmd = name.GetReadTemplate();
    }
    long GetExpandedFenkWriteCmd(char* buffer, int size, unsigned unit, unsigned p1, unsigned p2) override {
        if (auto run = std::exchange(atFailureEntry, nullptr)) run();
        return CCfgString::GetExpandedFenkWriteCmd(buffer, size, unit, p1, p2);
    }
    std::function<void()> atFailureEntry;
};

class SheetSendStress : public ::testing::Test {
protected:
    void SetUp() override {
        familytest::KnownVersions(world.link.node());
        CQelProgressInfo sink;
        ASSERT_EQ(world.Connect(sink), 0);
        CQelFe* unit = world.ne()->FindFe(0u);
        ASSERT_NE(unit, nullptr);
        CCfgObject* name = unit->FindCfgItem(1001);
        ASSERT_NE(name, nullptr);
        actor.m_pModel = world.root.get();
        actor.m_pLink = &world.link.core();
        for (int i = 0; i < 4; ++i) {
            items.push_back(std::make_unique<SheetText>(*name));
            SheetText& item = *items.back();
            item.SetValueFromString("Node" + std::to_string(i));
            item.SetAsRead();
            item.Save();  // the sheet's undo point
            ASSERT_EQ(actor.AddCfgObject(&item, 0), 0);
        }
        typed.resize(items.size());
    }
    void TearDown() override { world.link.setBetween(nullptr); }

    // The value a command carried to the node, which answered it (took it or refused it).
    void NoteAnswered() {
        const std::vector<std::string> sent = world.link.node().received();
        if (!sent.empty() && sent.back().rfind(kWrite, 0) == 0) {
            const std::lock_guard<std::mutex> g(answeredMutex);
            answered.insert(sent.back().substr(std::char_traits<char>::length(kWrite)));
        }
    }
    void Type(std::size_t index, const std::string& text) {
        cfgtest::typeInto(*items[index], text);
        typed[index] = text;
        trace += " type" + std::to_string(index) + ":" + text;
    }
    bool Answered(const std::string& text) {
        const std::lock_guard<std::mutex> g(answeredMutex);
        return answered.count(text) != 0;
    }
    // An edit whose value the node never answered is still the item's, marked for the next send.
    void CheckNoEditLost(const char* when) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!typed[i] || Answered(*typed[i])) continue;
            EXPECT_EQ(cfgtest::valueOf(*items[i]), *typed[i]) << when << ", item " << i << ":" << trace;
            EXPECT_TRUE(items[i]->IsModified()) << when << ", item " << i << ":" << trace;
        }
    }

    familytest::World world{"pelta_single"};
    CPrgsCfgActor actor;
    std::vector<std::unique_ptr<SheetText>> items;
    std::vector<std::optional<std::string>> typed;
    std::mutex answeredMutex;
    std::set<std::string> answered;
    std::string trace;
};

// Seeded interleavings of the user's edits with a sheet's send whose writes the node takes or refuses
// (a refusal puts an unedited item back to the sheet's undo point unless the send keeps edits).
TEST_F(SheetSendStress, AnEditTheNodeNeverAnsweredStaysMarkedWhereverItLands) {
    int counter = 0;
    for (unsigned seed = 1; seed <= 150 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        auto typeAny = [&](const char* where) {
            trace += std::string(" ") + where;
            Type(static_cast<std::size_t>(pick(static_cast<int>(items.size()))), "T" + std::to_string(++counter));
        };
        world.link.setBetween([&](Moment m) {
            if (m == Moment::BeforeNode) {
                for (auto& item : items) item->atFailureEntry = nullptr;
                static const sim::Fault refusals[] = {sim::Fault::RefuseFunctional, sim::Fault::RefuseIllegal,
                                                      sim::Fault::RefuseRights};
                if (pick(3) == 0) world.link.node().injectFault(kWrite, refusals[pick(3)], 1);
                if (pick(4) == 0) typeAny("out");
                return;
            }
            NoteAnswered();
            if (pick(4) == 0) typeAny("answered");
            // Between the node's answer and the send's marks. The entry holds its item's lock: an edit
            // of that item lands just before it; another item's comes from the UI thread, which holds
            // no other item's lock.
            if (pick(2) == 0)
                for (std::size_t at = 0; at < items.size(); ++at)
                    items[at]->atFailureEntry = [&, at] {
                        trace += " entry";
                        const auto index = static_cast<std::size_t>(pick(static_cast<int>(items.size())));
                        const std::string text = "T" + std::to_string(++counter);
                        if (index == at)
                            Type(index, text);
                        else
                            std::thread([&] { Type(index, text); }).join();
                    };
        });
        for (int round = 0; round < 4 && !HasFailure(); ++round) {
            trace.clear();
            for (std::size_t i = 0; i < items.size(); ++i)
                if (pick(2) == 0) Type(i, "T" + std::to_string(++counter));
            CQelProgressInfo sink;
            sink.SetOption(pick(2) == 0 ? 1 : 3);
            trace += sink.CheckOption(2) ? " send(keep edits)" : " send";
            actor.DeleteFailedList();
            actor.ActSend(sink);
            for (auto& item : items) item->atFailureEntry = nullptr;
            CheckNoEditLost("after the send");
        }
        world.link.setBetween(nullptr);
        world.link.node().clearFaults();
    }
}

// The same with the user typing on a thread of its own while the send runs on the worker: the failure
// list reads the value under the item's lock, and no edit is lost.
TEST_F(SheetSendStress, TypingWhileTheWorkerSendsLosesNoEdit) {
    std::atomic<bool> done{false};
    std::atomic<int> writes{0};
    world.link.setBetween([&](Moment m) {
        if (m == Moment::BeforeNode) {
            if (++writes % 3 == 0) world.link.node().injectFault(kWrite, sim::Fault::RefuseFunctional, 1);
            return;
        }
        NoteAnswered();
    });
    std::thread worker([&] {
        std::mt19937 random(11);
        while (writes < 600) {
            CQelProgressInfo sink;
            sink.SetOption(random() % 2 ? 1 : 3);
            actor.ActSend(sink);
        }
        done = true;
    });
    std::mt19937 random(12);
    int counter = 0;
    while (!done) {
        Type(random() % items.size(), "U" + std::to_string(++counter));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
    }
    worker.join();
    world.link.setBetween(nullptr);
    CheckNoEditLost("after the sends");
}

}  // namespace
