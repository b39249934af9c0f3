#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CfgItems/CfgString.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelItems.h"
#include "qel/TestFamily.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

namespace {

// Answers warnings from its own thread, the way the progress window does.
class Window : public base::MessageTarget {
public:
    bool post(base::MessageId id, std::uintptr_t, std::intptr_t lParam) override {
        lastId = id;
        lastCode = static_cast<long>(lParam);
        ++posted;
        return true;
    }
    std::atomic<int> posted{0};
    std::atomic<base::MessageId> lastId{0};
    std::atomic<long> lastCode{0};
};

// Spins until the worker posted its question; false after ten seconds, so the test fails
// instead of hanging.
bool WaitPosted(const Window& window) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window.posted.load() == 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

class Sink : public CQelProgressInfo {
public:
    base::MessageTarget* GetWarningProcessorHWnd() override { return window; }
    base::MessageTarget* window = nullptr;
};

TEST(ProgressTest, SinkTypeDecidesDefaultFailureKind) {
    std::unique_ptr<CCfgObject> item(QelMakeItem(10002, nullptr));
    for (auto [type, write] : {std::pair{prgs_info_send, true}, std::pair{prgs_info_refresh, false}}) {
        CQelProgressInfo sink(type);
        ASSERT_NE(sink.GetActor(), nullptr);
        EXPECT_EQ(sink.GetActor()->GetLastAction(), type == prgs_info_send ? 2 : 1);
        EXPECT_EQ(
            sink.GetActor()->AddToFailureListAsDefaultError(item.get(), QEL_E_CFG_ILLEGAL_COMMAND, 3, -1, -1),
            0);
        ASSERT_EQ(sink.GetCountOfFailedItems(), 1);
        auto& f = *sink.GetActor()->GetFailureList().front();
        EXPECT_EQ(f.IsWrite(), write);
        std::string cmd;
        f.GetCommand(cmd);
        EXPECT_EQ(cmd, write ? "k:4,2,1," : "k:4,2,0");
        EXPECT_EQ(sink.GetActor()->GetLastError(), QEL_E_CFG_ILLEGAL_COMMAND);
    }
}

TEST(ProgressTest, FailureTypeAndFarEndTarget) {
    struct Case {
        int sb, fault, type;
    };
    for (const Case c : {Case{-1, -1, 0}, Case{3, -1, 1}, Case{3, 7, 2}, Case{0, -1, 2}}) {
        CPrgsActFailureStringObject f("n", "c", -1, 5, c.sb, c.fault, false, false);
        EXPECT_EQ(f.GetType(), c.type) << c.sb << "," << c.fault;
    }
    CPrgsActFailureStringObject far("n", "c", -1, 1005, -1, -1, false, true);
    EXPECT_EQ(far.GetFeNumber(), 126);
    std::string target;
    far.GetTargetName(target, nullptr);
    EXPECT_EQ(target, "Far-end");
}

TEST(ProgressTest, RunningTwiceKeepsOnlyTheSecondRunsFailures) {
    CQelProgressActor actor;
    CQelProgressInfo sink;
    actor.ActRefresh(sink);
    actor.AddToFailureList("a", "k:1", -5, 1, -1, -1);
    actor.AddToFailureList("b", "k:2", -6, 1, -1, -1);
    EXPECT_EQ(actor.GetCountOfFailedItems(), 2);
    actor.ActSend(sink);
    EXPECT_EQ(actor.GetCountOfFailedItems(), 0);
    EXPECT_EQ(actor.GetLastError(), 0);
    actor.AddToFailureList("c", "k:3", -7, 1, -1, -1);
    ASSERT_EQ(actor.GetCountOfFailedItems(), 1);
    std::string name;
    actor.GetFailureList().front()->GetCommandName(name);
    EXPECT_EQ(name, "c");
    EXPECT_EQ(actor.GetLastAction(), 2);
}

// A list the node gave a value outside its choices cannot be written: the failure says why.
TEST(ProgressTest, AListWithoutAChoiceSaysWhyItWasNotWritten) {
    // "OSPF Proxy ARP state", On 1 / Off 2
    std::unique_ptr<CCfgObject> arp(QelMakeItem(QelDefinitionOfGuid(1597), nullptr));
    ASSERT_NE(arp, nullptr);
    arp->SetValueFromString("13");
    CQelProgressActor actor;
    actor.AddToFailureListAsSendError(arp.get(), QEL_E_FAIL, 0, -1, -1);
    ASSERT_EQ(actor.GetCountOfFailedItems(), 1);
    std::string reason;
    actor.GetFailureList().front()->GetFenkError(reason);
    EXPECT_EQ(reason, "the value is not one of the item's choices");
}

TEST(ProgressTest, FailureTextsNeverShowSecrets) {
    // "Privilege password" m:10,1,%s
    std::unique_ptr<CCfgObject> pw(QelMakeItem(QelDefinitionOfGuid(1260), nullptr));
    ASSERT_NE(pw, nullptr);
    pw->SetValueFromString("topsecret");
    CQelProgressActor actor;
    actor.AddToFailureListAsSendError(pw.get(), QEL_E_CFG_ILLEGAL_COMMAND, 0, -1, -1);
    actor.SafeAddToFailureListAsSendError(pw.get(), QEL_E_CFG_ILLEGAL_COMMAND, 0, -1, -1);
    actor.AddToFailureList("Privilege password", "m:10,1,topsecret", -1, 0, -1, -1);
    ASSERT_EQ(actor.GetCountOfFailedItems(), 3);
    for (const auto& f : actor.GetFailureList()) {
        std::string cmd;
        f->GetCommand(cmd);
        EXPECT_EQ(cmd.find("topsecret"), std::string::npos) << cmd;
        EXPECT_EQ(cmd.rfind("m:10,1,", 0), 0u) << cmd;
    }
}

// A failure kept as texts says why, whether the node refused or the link brought no answer; a reason
// the caller gives wins.
TEST(ProgressTest, AFailureKeptAsTextsSaysWhy) {
    const struct {
        long code;
        const char* reason;
        const char* expected;
    } rows[] = {
        {ovra::kIllegalCommand, "", "illegal command"},
        {QEL_E_CFG_MISSING_RIGHTS, "", "missing rights"},
        {ovra::kTimeout, "", "no answer in time"},
        {ovra::kLinkLost, "", "the link was lost"},
        {QEL_E_CONNECTION_LOST, "", "the link was lost"},
        {QEL_E_NODE_SILENT, "", "the node does not answer"},
        {ovra::kBadAnswer, "", "the answer could not be read"},
        {ovra::kCancelled, "", "cancelled"},
        {ovra::kCancelledBeforeSend, "", "cancelled, not sent"},
        {QEL_E_CFG_COMMAND_NOT_SENT, "", "cancelled, not sent"},
        {ovra::kTimeout, "stopped after 3 items", "stopped after 3 items"},
    };
    for (const auto& row : rows) {
        CQelProgressActor actor;
        actor.AddToFailureList("Read supervision block fault codes", "k:6,6,12,1,1", row.code, 0, -1, -1,
                               row.reason);
        std::string reason;
        actor.GetFailureList().front()->GetFenkError(reason);
        EXPECT_EQ(reason, row.expected) << std::hex << row.code;
    }
}

// The link's own failure row counts the walk's items as words: one item, so many items.
TEST(ProgressTest, TheLinkFailureCountsItsItems) {
    const struct {
        int total, done;
        const char* says;
    } rows[] = {
        {1, 0, "connection lost after 0 of 1 item; the rest were not reached"},
        {2, 1, "connection lost after 1 of 2 items; the rest were not reached"},
        {0, 1, "connection lost after 1 item; the rest were not reached"},
        {0, 3, "connection lost after 3 items; the rest were not reached"},
    };
    for (const auto& row : rows) {
        testsupport::SimLink link;
        link.node().injectFault("*", sim::Fault::DropLink);
        link.send("m:4,1");
        ASSERT_TRUE(link.core().IsLinkLost());
        CQelProgressActor actor;
        CQelProgressInfo sink;
        sink.AttachActor(&actor);
        sink.SetItemCount(row.total);
        for (int i = 0; i < row.done; ++i) sink.ItemDone();
        EXPECT_EQ(sink.LinkFault(&link.core()), QEL_E_CONNECTION_LOST);
        ASSERT_EQ(actor.GetFailureList().size(), 1u);
        std::string reason;
        actor.GetFailureList().front()->GetFenkError(reason);
        EXPECT_EQ(reason, row.says);
    }
}

// A run the user cancelled ends as cancelled: a link that other threads found silent or lost does not
// turn the Cancel into "the node does not answer".
TEST(ProgressTest, ACancelledRunClaimsNoLinkFault) {
    const struct {
        const char* name;
        sim::Fault fault;
        long code;
    } rows[] = {
        {"silent", sim::Fault::Silence, QEL_E_NODE_SILENT},
        {"lost", sim::Fault::DropLink, QEL_E_CONNECTION_LOST},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedFakeClock clock;
        testsupport::SimLink link;
        link.node().injectFault("*", row.fault);
        for (int i = 0; i < CQelProgressInfo::kSilentLimit; ++i) link.send("m:4,1");
        for (const bool cancelled : {false, true}) {
            CQelProgressActor actor;
            CQelProgressInfo sink;
            sink.AttachActor(&actor);
            sink.SetItemCount(6);
            sink.SetContinueFlag(!cancelled);
            EXPECT_EQ(sink.LinkFault(&link.core()), cancelled ? 0 : row.code);
            EXPECT_EQ(actor.GetFailureList().size(), cancelled ? 0u : 1u);
        }
    }
}

TEST(ProgressTest, ItemFailureOutlivesTheItem) {
    CQelProgressActor actor;
    {
        std::unique_ptr<CCfgObject> item(QelMakeItem(10002, nullptr));
        actor.AddToFailureListAsReadError(item.get(), QEL_E_CFG_FUNCTIONAL_ERROR, 4, -1, -1);
    }
    // A rebuild deleted the item; the list still reads (ASan would catch a stale read).
    auto& f = *actor.GetFailureList().front();
    std::string name, cmd, err;
    f.GetCommandName(name);
    f.GetCommand(cmd);
    f.GetFenkError(err);
    EXPECT_EQ(name, "Equipment/unit name");
    EXPECT_EQ(cmd, "k:4,2,0");
}

TEST(ProgressTest, WarningWithoutWindowAnswersOneAtOnce) {
    Sink sink;
    EXPECT_EQ(sink.SendWarning(QEL_W_UNIT_VERSIONS_INCOMPATIBLE), 1);
}

TEST(ProgressTest, WarningAnsweredFromAnotherThread) {
    testsupport::ScopedFakeClock clock;
    Window window;
    Sink sink;
    sink.window = &window;
    std::atomic<long> answer{-99};
    std::thread worker([&] { answer = sink.SendWarning(QEL_W_UNIT_VERSIONS_INCOMPATIBLE); });
    if (!WaitPosted(window)) {
        sink.AbortWarning();
        worker.join();
        FAIL() << "no question posted";
    }
    EXPECT_EQ(window.lastId.load(), base::registerMessage("PrgrsWrngNotification"));
    EXPECT_EQ(window.lastCode.load(), QEL_W_UNIT_VERSIONS_INCOMPATIBLE);
    sink.WarningProcessed(7);
    worker.join();
    EXPECT_EQ(answer.load(), 7);
}

TEST(ProgressTest, WarningCarriesItsReportToTheWindow) {
    testsupport::ScopedFakeClock clock;
    Window window;
    Sink sink;
    sink.window = &window;
    const std::string report = "IUA:ORVU 19\tOVU199999 Z9\tOVU190004 B4\n";
    std::atomic<long> answer{-99};
    std::thread worker([&] { answer = sink.SendWarning(QEL_W_UNIT_VERSIONS_INCOMPATIBLE, report); });
    if (!WaitPosted(window)) {
        sink.AbortWarning();
        worker.join();
        FAIL() << "no question posted";
    }
    // The window reads the report while the worker still waits for the answer.
    EXPECT_EQ(sink.GetWarningReport().value_or("none"), report);
    sink.WarningProcessed(1);
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    // A later warning without a report leaves none from the one before.
    sink.window = nullptr;
    EXPECT_EQ(sink.SendWarning(QEL_W_UNIT_VERSIONS_INCOMPATIBLE), 1);
    EXPECT_FALSE(sink.GetWarningReport().has_value());
}

TEST(ProgressTest, CancelOrClosingWindowEndsAnUnansweredWarning) {
    testsupport::ScopedFakeClock clock;
    for (int way = 0; way < 2; ++way) {
        Window window;
        Sink sink;
        sink.window = &window;
        std::atomic<long> answer{-99};
        std::thread worker([&] { answer = sink.SendWarning(QEL_W_UNIT_VERSIONS_INCOMPATIBLE); });
        if (!WaitPosted(window)) {
            sink.AbortWarning();
            worker.join();
            FAIL() << "no question posted";
        }
        if (way == 0)
            sink.SetContinueFlag(false);
        else
            sink.AbortWarning();
        worker.join();
        EXPECT_EQ(answer.load(), 0) << way;
    }
}

TEST(ProgressTest, ActionStringResetsPosition) {
    CQelProgressInfo sink;
    sink.SetPgPosition(5);
    sink.SetActionString("Reading...", 9);
    EXPECT_EQ(sink.GetPgString(), "Reading...");
    EXPECT_EQ(sink.GetPgMax(), 9);
    EXPECT_EQ(sink.GetPgPosition(), 0);
    EXPECT_TRUE(sink.CheckOption(1));
    sink.SetOption(0);
    EXPECT_FALSE(sink.CheckOption(1));
    sink.SetStopFlag(true);
    EXPECT_FALSE(sink.GetContinueFlag());
}

}  // namespace
