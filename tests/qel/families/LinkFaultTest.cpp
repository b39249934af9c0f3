// Read-all and send-all against a node that drops the link or falls silent half-way.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CfgItems/CfgString.h"
#include "qel/families/FamilyWorld.h"

namespace {

// Commands the node answers before it misbehaves: well inside the walk of every item.
constexpr int kAnswered = 40;

struct Road {
    const char* name;
    sim::Fault fault;
    long result;
    const char* failure;  // how the one failure for the link starts
    // Commands the node still sees after the last answered one: the command that met the
    // fault, or the three commands without answer, each tried twice.
    std::size_t tail;
};

const Road kRoads[] = {
    {"LinkLost", sim::Fault::DropLink, QEL_E_CONNECTION_LOST, "connection lost after ", 1},
    {"SilentNode", sim::Fault::Silence, QEL_E_NODE_SILENT, "the node does not answer: stopped after ", 6},
};

void PrintTo(const Road& r, std::ostream* os) {
    *os << r.name;
}

// The reason of the link's own row, which names the connection.
std::string lastFailure(const CQelProgressActor& actor) {
    std::string name, reason;
    if (actor.GetFailureList().empty()) return reason;
    actor.GetFailureList().back()->GetCommandName(name);
    actor.GetFailureList().back()->GetFenkError(reason);
    return name == "Connection to the node" ? reason : "named " + name;
}

class LinkFault : public ::testing::TestWithParam<Road> {
protected:
    LinkFault() {
        familytest::KnownVersions(w.link.node());
        CQelProgressInfo sink(prgs_info_refresh);
        sink.SetOption(0);
        EXPECT_EQ(w.Connect(sink), 0);
    }
    familytest::World w{"pelta_single"};
};

TEST_P(LinkFault, ReadAllStopsWithOneFailureAndKeepsWhatWasRead) {
    const Road& road = GetParam();
    CQelNe& ne = *w.ne();
    ne.ClearAllCfgItemStatus();
    const int total = qelwalk::CountItems(ne, false, 0, 1);
    ASSERT_GT(total, kAnswered + 20);
    w.link.node().clearReceived();
    w.link.node().injectFault("*", road.fault, -1, 0, kAnswered);
    const auto start = w.clock.clock().elapsedMs();

    CQelReadAllFromNodeProgressActor actor(w.root.get(), &w.link.core());
    CQelProgressInfo sink(prgs_info_refresh);
    sink.SetOption(0);  // go on past failed items: only the link ends the walk
    sink.AttachActor(&actor);
    EXPECT_EQ(actor.ActRefresh(sink), road.result);

    // Nothing more is tried once the link is gone or the node fell silent.
    EXPECT_EQ(w.link.node().received().size(), static_cast<std::size_t>(kAnswered) + road.tail);
    const std::string failure = lastFailure(actor);
    EXPECT_EQ(failure.rfind(road.failure, 0), 0u) << failure;
    EXPECT_NE(failure.find(" of " + std::to_string(total) + " items"), std::string::npos) << failure;
    const int before = road.fault == sim::Fault::DropLink ? 1 : 3;  // the timed-out items are listed
    EXPECT_EQ(actor.GetCountOfFailedItems(), before);
    EXPECT_EQ(actor.GetFailureList().back()->GetErrorCode(), road.result);
    // Three commands' time-outs at most, not one per remaining item.
    EXPECT_LE(w.clock.clock().elapsedMs() - start, 3 * 2 * 5000 + 1000);

    // What was read before stays read.
    int read = 0;
    std::function<void(CQelFe&)> count = [&](CQelFe& fe) {
        for (CCfgObject* item : fe.GetCfgListPtr())
            if (item->GetStatusBits() & CFG_STATUS_READ) ++read;
        for (CQelSb* s : fe.GetSbList())
            for (CCfgObject* item : s->GetCfgListPtr())
                if (item->GetStatusBits() & CFG_STATUS_READ) ++read;
        for (CQelFe* c : fe.GetChildren()) count(*c);
    };
    count(ne);
    EXPECT_GE(read, kAnswered - 10);
    EXPECT_LT(read, total);
}

TEST_P(LinkFault, SendAllStopsAndLeavesTheUnsentItemsMarked) {
    const Road& road = GetParam();
    CQelNe& ne = *w.ne();
    // Every item of every unit is to be sent.
    w.root->MarkCfgDwldItems();
    const int total = qelwalk::CountItems(ne, true, 1, 0);
    ASSERT_GT(total, kAnswered + 20);
    w.link.node().clearReceived();
    w.link.node().injectFault("*", road.fault, -1, 0, kAnswered);

    CQelSendAllProgressActor actor(w.root.get(), &w.link.core());
    CQelProgressInfo sink(prgs_info_send);
    sink.SetOption(0);
    sink.AttachActor(&actor);
    EXPECT_EQ(actor.ActSend(sink), road.result);
    EXPECT_EQ(w.link.node().received().size(), static_cast<std::size_t>(kAnswered) + road.tail);
    const std::string failure = lastFailure(actor);
    EXPECT_EQ(failure.rfind(road.failure, 0), 0u) << failure;
    // The items not sent keep their marks for the next send.
    const int marked = qelwalk::CountItems(ne, true, 1, 0);
    EXPECT_GT(marked, total - kAnswered - 10);
    EXPECT_TRUE(w.root->CheckModifiedCfgItems());
}

INSTANTIATE_TEST_SUITE_P(Roads, LinkFault, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
