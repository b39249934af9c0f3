/*
 * Checks, against a simulated node, how the progress actors read and write queued configuration
 * items, list failures, reset units, count down waits and scan serial speeds. Most tests queue
 * items, mark them as edited or unread, make the node refuse or ignore chosen commands, then run
 * ActRefresh or ActSend with a progress sink. They judge the outcome by the return code, the
 * failure list, the commands the node received, the sink's texts and positions, and the time that
 * passed on the clock. State carries over between runs in one test: item marks, injected faults
 * and the node's received list last until they are changed or cleared, so the order of steps
 * matters.
 */
#include <gtest/gtest.h>

#include "NodeModel/QelItems.h"

#include <algorithm>
#include <cstdio>

#include <QTreeWidget>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "CfgItems/CfgVoid.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/QelNe.h"
#include "ovra/OvraCore.h"
#include "ovra/ScopedConfigDir.h"
#include "qel/families/FamilyWorld.h"
#include "shell/connect/ConnectBaudScan.h"
#include "shell/progress/Prgs.h"
#include "shell/progress/PrgsCfgActor.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ModalWatch.h"
#include "ui/Interaction.h"
#include "shell/progress/WaitActors.h"

namespace {

// A sink that keeps every action text it was given.
class RecordingSink : public CQelProgressInfo {
public:
    // Both overloads hand the call to the base class before recording, because the tests also read
    // the progress maximum and position back from the same sink.
    void SetActionString(const std::string& t, int max) override {
        CQelProgressInfo::SetActionString(t, max);
        texts.push_back(t);
    }
    void SetActionString(const std::string& t) override {
        CQelProgressInfo::SetActionString(t);
        texts.push_back(t);
    }
    void SetPgPosition(int pos) override {
        CQelProgressInfo::SetPgPosition(pos);
        positions.push_back(pos);
    }
    // Kept in order of arrival, so tests can check the first text, the last one and the whole
    // sequence.
    std::vector<std::string> texts;
    std::vector<int> positions;
};

std::size_t countOf(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), s));
}

// Items of the node unit of a connected "pelta_single" model.
class CfgActorTest : public ::testing::Test {
protected:
    // The node's versions are set before connecting. The items are then queued in a fixed order
    // that the tests rely on by index: items[0] is 1262, the privilege timeout (read with
    // "m:10,4,1,0", written with "m:10,4,1,1"), items[1] is 1261, a list, and items[2] is 1001, a
    // text written with "k:4,2,1,". Changing the order breaks the indexes and the expected write
    // sequences.
    void SetUp() override {
        familytest::KnownVersions(world.link.node());
        CQelProgressInfo sink;
        ASSERT_EQ(world.Connect(sink), 0);
        actor.m_pModel = world.root.get();
        actor.m_pLink = &world.link.core();
        for (unsigned id : {1262u, 1261u, 1001u}) {
            CCfgObject* item = nullptr;
            ASSERT_EQ(actor.AddCfgObject(0, id, -1, -1, &item), 0) << id;
            items.push_back(item);
        }
        // Connecting and looking up items may have produced traffic of their own; dropping it lets
        // the tests count just the commands they cause.
        world.link.node().clearReceived();
    }
    std::vector<std::string> received() { return world.link.node().received(); }

    // Declared before the actor so that it is destroyed after it: the actor works with the model
    // and link that belong to this world.
    familytest::World world{"pelta_single"};
    CPrgsCfgActor actor;
    std::vector<CCfgObject*> items;
};

TEST_F(CfgActorTest, AddingLooksItemsUpOnceEach) {
    // Starts as a non-null dummy pointer, so the null check below proves that a failed lookup
    // overwrites the output instead of leaving it untouched.
    CCfgObject* out = reinterpret_cast<CCfgObject*>(1);
    EXPECT_EQ(actor.AddCfgObject(0, 999999, -1, -1, &out), QEL_E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(actor.AddCfgObject(4711, 1262, -1, -1, nullptr), QEL_E_FAIL);    // no such unit
    EXPECT_EQ(actor.AddCfgObject(0, 1262, -1, 3, nullptr), QEL_E_FAIL);  // a fault needs its sub-block
    EXPECT_EQ(actor.AddCfgObject(0, 1262, -1, -1, nullptr), 0);
    // Queuing an item again, by its id or by its pointer, succeeds without a second entry: the
    // list still holds the three from SetUp.
    EXPECT_EQ(actor.AddCfgObject(items[0], 0), 0);
    EXPECT_EQ(actor.Entries().size(), 3u);

    CPrgsCfgActor empty;
    EXPECT_FALSE(empty.IsRefreshNeeded());
    EXPECT_FALSE(empty.IsSendNeeded());
}

TEST_F(CfgActorTest, RefreshReadsUnreadItemsAndListsFailures) {
    // Makes the queued items unread again; without this the refresh would have nothing to ask the
    // node for.
    actor.ClearFlags();
    world.link.node().injectFault("m:10,4,1,0", sim::Fault::RefuseIllegal);
    RecordingSink sink;
    // The refusal hits the first item, yet the run goes on: the other two are read, and the
    // failure shows up in the return code and as a single row in the list.
    EXPECT_EQ(actor.ActRefresh(sink), QEL_E_FAIL);
    EXPECT_EQ(sink.texts.front(), "Refreshing attributes from the node...");
    ASSERT_EQ(actor.GetCountOfFailedItems(), 1);
    std::string name;
    actor.GetFailureList().front()->GetCommandName(name);
    EXPECT_EQ(name, "Privilege timeout");
    EXPECT_TRUE(items[1]->IsReadAlready());
    EXPECT_TRUE(items[2]->IsReadAlready());
    EXPECT_TRUE(actor.IsRefreshNeeded());  // the refused one is still unread

    world.link.node().clearFaults();
    world.link.node().clearReceived();
    EXPECT_EQ(actor.ActRefresh(sink), 0);
    EXPECT_EQ(received(), std::vector<std::string>{"m:10,4,1,0"});  // only what was not read yet
    // A new run starts with an empty failure list, so the refusal from the first refresh is gone
    // once the item has been read.
    EXPECT_EQ(actor.GetCountOfFailedItems(), 0);
    EXPECT_FALSE(actor.IsRefreshNeeded());
}

// An edit the node has not got is never read over: a refresh passes it by, and clearing the flags
// (after a restart or a restore) leaves it, its mark and its undo point as they are.
TEST_F(CfgActorTest, EditsTheNodeHasNotGotAreNeverReadOver) {
    actor.ClearFlags();
    // Sets the undo point while the item still holds the node's value; the Restore at the end of
    // the test goes back to it.
    items[2]->Save();
    items[2]->SetValueFromString("Pelta South");
    items[2]->SetAsModified();
    RecordingSink sink;
    EXPECT_EQ(actor.ActRefresh(sink), 0);
    // Two reads for three items: the edited one is passed over. It does not count as needing a
    // refresh either, or the actor would ask for one for as long as the edit stays unsent.
    EXPECT_EQ(received().size(), 2u);
    EXPECT_FALSE(actor.IsRefreshNeeded());
    world.link.node().clearReceived();
    actor.ClearFlags();
    EXPECT_FALSE(items[0]->IsReadAlready());
    EXPECT_FALSE(items[1]->IsReadAlready());
    EXPECT_TRUE(items[2]->IsModified());
    EXPECT_EQ(actor.ActRefresh(sink), 0);
    EXPECT_EQ(received().size(), 2u);
    // A result of 0 from rfind with start 0 means "begins with", so this fails on a command that
    // touches the edited text item, be it a read or a write.
    for (const auto& r : received()) EXPECT_NE(r.rfind("k:4,2,", 0), 0u) << r;
    std::string name;
    EXPECT_EQ(items[2]->GetValueAsString(name), "Pelta South");
    EXPECT_TRUE(items[2]->IsModified());
    EXPECT_FALSE(actor.IsRefreshNeeded());
    items[2]->Restore();
    EXPECT_FALSE(items[2]->IsModified());
    EXPECT_NE(items[2]->GetValueAsString(name), "Pelta South");
}

// A unit's restart or restore clears its own items, those of the units it holds and the node's;
// another unit's stay read.
TEST(CfgActorUnits, ClearingAUnitsFlagsLeavesTheOtherUnits) {
    familytest::World world{"pelta_units"};
    familytest::KnownVersions(world.link.node());
    CQelProgressInfo sink;
    ASSERT_EQ(world.Connect(sink), 0);
    CPrgsCfgActor actor;
    actor.m_pModel = world.root.get();
    actor.m_pLink = &world.link.core();
    CQelNe* ne = world.root->GetNodePtr();
    ASSERT_NE(ne, nullptr);
    // Finds an item that can be read from the node, which is one with a non-empty read template,
    // and gives null if the unit has none. Units without such an item are left out of the list
    // below.
    const auto firstReadable = [](CQelFe& fe) -> CCfgObject* {
        for (CCfgObject* item : fe.GetCfgListPtr())
            if (!item->GetReadTemplate().empty()) return item;
        return nullptr;
    };
    CCfgObject* own = firstReadable(*ne);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(actor.AddCfgObject(own, 0), 0);
    std::vector<std::pair<unsigned, CCfgObject*>> units;
    for (CQelFe* fe : ne->GetChildren())
        if (CCfgObject* item = firstReadable(*fe)) units.emplace_back(fe->GetFeNumber(), item);
    // With fewer than two units the check that the others stay read would loop over nothing and
    // pass without proving anything.
    ASSERT_GE(units.size(), 2u);
    for (const auto& [unit, item] : units) ASSERT_EQ(actor.AddCfgObject(item, static_cast<int>(unit)), 0);
    // Marks the entries as read by hand, with no traffic, so that an unread item afterwards can
    // only come from ClearFlags.
    for (const auto& e : actor.Entries()) e.m_pItem->SetAsRead();
    // Clearing the first unit also clears the node's own item, queued under unit 0, while the
    // remaining units keep their marks. Clearing unit 0 further down reaches the whole queue.
    actor.ClearFlags(static_cast<int>(units[0].first));
    EXPECT_FALSE(units[0].second->IsReadAlready());
    EXPECT_FALSE(own->IsReadAlready());
    for (std::size_t i = 1; i < units.size(); ++i) EXPECT_TRUE(units[i].second->IsReadAlready()) << units[i].first;
    actor.ClearFlags(0);
    for (const auto& e : actor.Entries()) EXPECT_FALSE(e.m_pItem->IsReadAlready()) << e.m_nUnit;
}

TEST_F(CfgActorTest, CancelStopsBeforeTheNextItem) {
    actor.ClearFlags();
    CQelProgressInfo sink;
    // The flag is already off when the run starts, so it stops before the first read. A cancelled
    // refresh returns 0, not an error, so the return code alone does not tell that nothing was
    // read.
    sink.SetContinueFlag(false);
    EXPECT_EQ(actor.ActRefresh(sink), 0);
    EXPECT_TRUE(received().empty());
}

TEST_F(CfgActorTest, SendWritesOnlyModifiedItemsAndAdvancesForEach) {
    for (auto* i : items) i->SetStatusBits(1);
    items[2]->SetValueFromString("Pelta South");
    items[2]->SetAsModified();
    EXPECT_TRUE(actor.IsSendNeeded());
    CQelProgressInfo sink;
    EXPECT_EQ(actor.ActSend(sink), 0);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].rfind("k:4,2,1,", 0), 0u) << received()[0];
    // The position counts items passed, not commands sent: one write went out, but the bar moved
    // three steps, once for each queued item.
    EXPECT_EQ(sink.GetPgPosition(), 3);
    EXPECT_FALSE(items[2]->IsModified());
}

// The options differ by the bit of value 2: option 1 puts a refused value back, option 3 (1 + 2)
// keeps it as the user typed it and still marked.
struct RefusedWriteCase {
    const char* name;
    std::uint16_t option;
    bool keptAsEdited;
};

class CfgActorRefused : public CfgActorTest, public ::testing::WithParamInterface<RefusedWriteCase> {};

TEST_P(CfgActorRefused, RefusedWriteIsListedAndPutBackUnlessOptionTwo) {
    const RefusedWriteCase c = GetParam();
    for (auto* i : items) {
        i->SetStatusBits(1);
        // The saved value is what a refused write falls back to under the default option, so the
        // undo point has to be set before the edits.
        i->Save();
    }
    std::string before;
    items[0]->GetValueAsString(before);
    items[0]->SetValueFromString("900");
    items[0]->SetAsModified();
    items[2]->SetValueFromString("Pelta South");
    items[2]->SetAsModified();
    // Refuses the write of items[0] alone; the text in items[2] is accepted. Both commands still
    // reach the node, so one refusal does not end the run.
    world.link.node().injectFault("m:10,4,1,1", sim::Fault::RefuseFunctional);
    CQelProgressInfo sink;
    sink.SetOption(c.option);
    EXPECT_EQ(actor.ActSend(sink), QEL_E_FAIL);
    EXPECT_EQ(actor.GetCountOfFailedItems(), 1);
    std::string now;
    items[0]->GetValueAsString(now);
    EXPECT_EQ(now, c.keptAsEdited ? "900" : before);
    // The mark follows the value: a value that was put back matches the node and is no longer
    // modified, while a kept edit stays marked so that it can be sent again.
    EXPECT_EQ(items[0]->IsModified(), c.keptAsEdited);
    // Option 2 writes the last item first.
    const auto r = received();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].rfind(c.keptAsEdited ? "k:4,2,1," : "m:10,4,1,1", 0), 0u) << r[0];
}

// The name given with each case becomes part of the test name, so it must be unique within the
// suite and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Options, CfgActorRefused,
                         ::testing::Values(RefusedWriteCase{"Default", 1, false},
                                           RefusedWriteCase{"KeepEdits", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that met silence or a lost link may have reached the node: the edit stays as typed and
// marked, the item is listed, and a lost link gets its own row with the reason in the reason column.
struct UnansweredWriteCase {
    const char* name;
    sim::Fault fault;
    int rows;
};

class CfgActorUnanswered : public CfgActorTest, public ::testing::WithParamInterface<UnansweredWriteCase> {};

TEST_P(CfgActorUnanswered, TheEditStaysMarkedAndTheListSaysWhy) {
    const UnansweredWriteCase c = GetParam();
    for (auto* i : items) {
        i->SetStatusBits(1);
        i->Save();
    }
    items[2]->SetValueFromString("Pelta South");
    items[2]->SetAsModified();
    world.link.node().injectFault("k:4,2,1,", c.fault);
    CQelProgressInfo sink;
    sink.SetOption(1);
    EXPECT_LT(actor.ActSend(sink), 0);
    std::string now;
    items[2]->GetValueAsString(now);
    EXPECT_EQ(now, "Pelta South");
    EXPECT_TRUE(items[2]->IsModified());
    std::string names;
    for (const auto& f : actor.GetFailureList()) {
        std::string name;
        f->GetCommandName(name);
        names += name + ";";
    }
    // An assertion that ends the test, because the next line takes the front of the list. The
    // collected names are there to make a wrong count readable.
    ASSERT_EQ(actor.GetCountOfFailedItems(), c.rows) << names;
    auto& first = *actor.GetFailureList().front();
    // The error code has to tell an unanswered write from a refused one: after silence it is
    // unknown whether the node holds the old or the new value, so the edit must not be put back.
    EXPECT_TRUE(QelIsUnconfirmedWrite(first.GetErrorCode())) << first.GetErrorCode();
    if (c.rows == 2) {
        auto& link = *actor.GetFailureList().back();
        std::string name, reason;
        link.GetCommandName(name);
        link.GetFenkError(reason);
        EXPECT_EQ(name, "Connection to the node");
        EXPECT_EQ(reason.rfind("connection lost after ", 0), 0u) << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CfgActorUnanswered,
                         ::testing::Values(UnansweredWriteCase{"Silence", sim::Fault::Silence, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A node refuses with one character and no text: every refused write's row in the result list says
// why, whether the item keeps the link's error record (a list), keeps none (a text, a command-only
// counter reset) or is listed from a copy (the warm reset after a write).
struct RefusalReasonCase {
    const char* name;
    sim::Fault fault;
    const char* reason;
};

class CfgActorRefusalReason : public CfgActorTest, public ::testing::WithParamInterface<RefusalReasonCase> {};

TEST_P(CfgActorRefusalReason, EveryRefusedWriteShowsTheNodesReasonInTheResultList) {
    const RefusalReasonCase c = GetParam();
    for (auto* i : items) {
        i->SetStatusBits(1);
        i->Save();
    }
    items[0]->SetValueFromString("900");  // taken; the warm reset after it is refused
    items[0]->SetAsModified();
    // The record asks for a warm reset after item 1262 has been written, followed by a wait of 45
    // seconds. It is created with new and not deleted here.
    ASSERT_EQ(actor.SetResetAfterWrite(0, 1262, -1, -1, new CPrgsResetRecord{20508, 45, 61475, 0}), 0);
    auto* protection = dynamic_cast<CCfgList*>(items[1]);
    ASSERT_NE(protection, nullptr);
    // Picks a value that is sure to differ from the current one: 1 becomes 2, and anything else
    // becomes 1.
    protection->SetFenkAttr(protection->GetFenkAttr() == 1 ? 2 : 1);
    protection->SetAsModified();
    items[2]->SetValueFromString("Pelta South");
    items[2]->SetAsModified();
    CCfgVoid counters(20509, nullptr);  // a unit's counter reset, "k:8,3,121"
    counters.SetAsModified();
    ASSERT_EQ(actor.AddCfgObject(&counters, 1), 0);
    // Four refusals make four rows: the warm reset, the list item, the text and the counter reset.
    // The write of items[0] is not among them, because the reset goes out only after that write
    // succeeds.
    for (const char* write : {"m:6,5,1,100", "m:10,4,2,1", "k:4,2,1,", "k:8,3,121"})
        world.link.node().injectFault(write, c.fault);
    CQelProgressInfo sink;
    sink.SetOption(1);
    const long r = actor.ActSend(sink);
    ASSERT_LT(r, 0);
    std::vector<std::string> names, reasons;
    // Has to exist before the dialog is shown, since Show is where it steps in: it copies the item
    // names from column 0 and the reasons from column 2, then closes the dialog so that the test
    // can go on.
    tesktest::ModalWatch<CPrgsResultDlg> watch([&](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i) {
            names.push_back(d.List()->topLevelItem(i)->text(0).toStdString());
            reasons.push_back(d.List()->topLevelItem(i)->text(2).toStdString());
        }
        d.endDialog(fw::IdOk);
    });
    CPrgsResultDlg(&actor, nullptr).Show(kIconExclamationId, r);
    ASSERT_EQ(watch.count(), 1);
    // Checked before the loop, which would otherwise pass on an empty list.
    ASSERT_EQ(names.size(), 4u);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(reasons[i], c.reason) << names[i];
}

INSTANTIATE_TEST_SUITE_P(Refusals, CfgActorRefusalReason,
                         ::testing::Values(RefusalReasonCase{"Illegal", sim::Fault::RefuseIllegal, "illegal command"},
                                           RefusalReasonCase{"Rights", sim::Fault::RefuseRights, "missing rights"},
                                           RefusalReasonCase{"Functional", sim::Fault::RefuseFunctional,
                                                             "functional error"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CfgActorTest, SuccessfulWriteWithResetRecordResetsTheUnitAndWaitsUncancelled) {
    for (auto* i : items) i->SetStatusBits(1);
    items[0]->SetValueFromString("900");
    items[0]->SetAsModified();
    world.link.node().setValue("m:6,5,0,100", "0");  // lets the node take the reset command
    auto* record = new CPrgsResetRecord{20508, 45, 61475, 0};
    EXPECT_EQ(actor.SetResetAfterWrite(0, 1262, -1, -1, record), 0);
    RecordingSink sink;
    sink.SetContinueFlag(false);  // the wait runs to its end even so
    // Cancelled before the first item: nothing is written.
    EXPECT_EQ(actor.ActSend(sink), 0);
    EXPECT_TRUE(received().empty());
    sink.SetContinueFlag(true);
    const auto start = world.clock.clock().elapsedMs();
    EXPECT_EQ(actor.ActSend(sink), 0);
    const auto r = received();
    // The write comes first and the reset second, as the restart is what makes the new value take
    // effect.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], "m:10,4,1,1,900");
    EXPECT_EQ(r[1], "m:6,5,1,100,5,2");
    EXPECT_GE(world.clock.clock().elapsedMs() - start, 45000);
    EXPECT_GE(countOf(sink.texts, "Waiting after a warm reset (45 seconds remaining)..."), 1u);
    // The countdown ends at "1 second", in the singular; no text for zero seconds follows.
    EXPECT_EQ(sink.texts.back(), "Waiting after a warm reset (1 second remaining)...");

    // A refused reset is listed under its own name, and no wait follows.
    world.link.node().injectFault("m:6,5,1,100", sim::Fault::RefuseIllegal);
    // The successful send removed the mark, so the item must be marked again to be written. The
    // reset record is not set again: the one from above still applies to this second send.
    items[0]->SetAsModified();
    const auto before = world.clock.clock().elapsedMs();
    EXPECT_EQ(actor.ActSend(sink), QEL_E_FAIL);
    // Well under the 45-second wait, which shows that a refused reset skips it.
    EXPECT_LT(world.clock.clock().elapsedMs() - before, 1000);
    ASSERT_EQ(actor.GetCountOfFailedItems(), 1);
    std::string name;
    actor.GetFailureList().front()->GetCommandName(name);
    EXPECT_EQ(name, "Warm reset command");
}

// A Cancel pressed in the wait after the reset ends the wait only where the caller lets it (it then
// says the unit is restarting); elsewhere the wait runs to its end.
TEST_F(CfgActorTest, ACancelInTheWaitAfterTheResetEndsItOnlyWhereTheRecordSays) {
    class CancelInTheWait : public RecordingSink {
    public:
        void SetActionString(const std::string& t, int max) override {
            RecordingSink::SetActionString(t, max);
            // Switches the run off at the first countdown text. By then the write and the reset
            // have gone out, so the Cancel can affect nothing but the wait.
            if (t.rfind("Waiting after", 0) == 0) SetContinueFlag(false);
        }
    };
    world.link.node().setValue("m:6,5,0,100", "0");  // lets the node take the reset command
    for (const bool cancelEndsWait : {false, true}) {
        SCOPED_TRACE(cancelEndsWait ? "the Cancel ends the wait" : "the wait runs on");
        // Each round writes its own value and gets its own record and sink. The sink has to be new
        // because the previous round left its continue flag off.
        items[0]->SetValueFromString(cancelEndsWait ? "901" : "902");
        items[0]->SetAsModified();
        auto* record = new CPrgsResetRecord{20508, 45, 61475, 0};
        record->m_bCancelEndsWait = cancelEndsWait;
        ASSERT_EQ(actor.SetResetAfterWrite(0, 1262, -1, -1, record), 0);
        world.link.node().clearReceived();
        CancelInTheWait sink;
        const auto start = world.clock.clock().elapsedMs();
        EXPECT_EQ(actor.ActSend(sink), 0);
        const auto waited = world.clock.clock().elapsedMs() - start;
        EXPECT_EQ(received().size(), 2u) << "the write and the reset";
        EXPECT_FALSE(items[0]->IsModified());
        if (cancelEndsWait) {
            // Cut short, the wait takes under a second; in the other round the same Cancel is
            // ignored and the full 45 seconds pass.
            EXPECT_LT(waited, 1000);
        } else {
            EXPECT_GE(waited, 45000);
        }
    }
}

// The user's Cancel lands once the node confirmed the write: the restart that would make it take
// effect is not sent after the Cancel, and the list names it, so the user knows the unit did not restart.
TEST_F(CfgActorTest, ACancelAfterTheWriteSendsNoRestartAndListsIt) {
    for (auto* i : items) i->SetStatusBits(1);
    items[0]->SetValueFromString("900");
    items[0]->SetAsModified();
    world.link.node().setValue("m:6,5,0,100", "0");
    ASSERT_EQ(actor.SetResetAfterWrite(0, 1262, -1, -1, new CPrgsResetRecord{20508, 45, 61475, 0}), 0);
    RecordingSink sink;
    // Stands for the Cancel button: the run's flag goes off as the write's answer comes in.
    struct CancelOnAnswer : ovra::LogSink {
        CQelProgressInfo& sink;
        explicit CancelOnAnswer(CQelProgressInfo& s) : sink(s) {}
        void logged(const std::string& text) override {
            // Log lines that begin with "< " are taken as the node's answers. Waiting for one puts
            // the Cancel after the write was confirmed and before the reset is sent.
            if (text.rfind("< ", 0) == 0) sink.SetContinueFlag(false);
        }
    } cancel(sink);
    world.link.core().setLogSink(&cancel);
    const auto start = world.clock.clock().elapsedMs();
    long r = 0;
    {
        // Ties the sink's continue flag to the link while the send runs. The inner block ends this
        // scope as soon as ActSend returns.
        ovra::CancelScope scope(sink.GetContinueFlagPtr());
        r = actor.ActSend(sink);
    }
    // The link was given the address of a local object, so it must let go of it before the test
    // returns.
    world.link.core().setLogSink(nullptr);
    // Unlike a Cancel before the first item, which returns 0, this one is reported as a failure:
    // the value was written but the restart it needs did not happen.
    EXPECT_LT(r, 0);
    EXPECT_EQ(received(), std::vector<std::string>{"m:10,4,1,1,900"});
    EXPECT_LT(world.clock.clock().elapsedMs() - start, 45000);
    ASSERT_EQ(actor.GetCountOfFailedItems(), 1);
    std::string name;
    actor.GetFailureList().front()->GetCommandName(name);
    EXPECT_EQ(name, "Warm reset command");
    EXPECT_FALSE(items[0]->IsModified());  // the node has the value
}

TEST_F(CfgActorTest, ParsedActorTakesTheDigitsOfABerCounter) {
    CPrgsParsedCfgActor parsed;
    parsed.m_pModel = world.root.get();
    parsed.m_pLink = &world.link.core();
    items[2]->SetNameString("BER counter");
    // Drops the item's marks so that it counts as unread; otherwise the refresh below would have
    // no reason to ask for it.
    CfgItemMarks::ClearAll(*items[2]);
    parsed.AddCfgObject(items[2], 0);
    world.link.node().setValue("k:4,2,0", "count: 1 234");
    EXPECT_TRUE(parsed.IsRefreshNeeded());
    CQelProgressInfo sink;
    EXPECT_EQ(parsed.ActRefresh(sink), 0);
    std::string value;
    // The answer "count: 1 234" loses its words and its space, and the digits left over are joined
    // to "1234".
    EXPECT_EQ(items[2]->GetValueAsString(value), "1234");
}

TEST_F(CfgActorTest, ResetWriteThatFailsShowsNoCountdown) {
    world.link.node().injectFault("m:10,4,1,1", sim::Fault::RefuseFunctional);
    items[0]->SetStatusBits(2);
    CUnitResetActor reset(0, items[0], 45000);
    reset.m_pLink = &world.link.core();
    reset.m_pModel = world.root.get();
    EXPECT_TRUE(reset.IsRefreshNeeded());
    RecordingSink sink;
    const auto start = world.clock.clock().elapsedMs();
    EXPECT_LT(reset.ActRefresh(sink), 0);
    EXPECT_EQ(reset.GetCountOfFailedItems(), 1);
    // The single text shows that the run ended at the refused write: no countdown text was set,
    // and hardly any time passed.
    EXPECT_EQ(sink.texts, std::vector<std::string>{"Sending hardware reset..."});
    EXPECT_LT(world.clock.clock().elapsedMs() - start, 1000);
}

TEST_F(CfgActorTest, ResetWaitsItsTimeAndReturnsTheWrite) {
    items[0]->SetValueFromString("900");
    items[0]->SetStatusBits(2);
    CUnitResetActor reset(0, items[0], 45000);
    reset.m_pLink = &world.link.core();
    reset.m_pModel = world.root.get();
    reset.m_bNoReRead = true;
    RecordingSink sink;
    const auto start = world.clock.clock().elapsedMs();
    EXPECT_GE(reset.ActRefresh(sink), 0);
    EXPECT_GE(world.clock.clock().elapsedMs() - start, 45000);
    ASSERT_GE(sink.texts.size(), 2u);
    // The text at index 0 is "Sending hardware reset...", so the countdown starts at index 1 with
    // the full 45000 ms shown as 45 seconds.
    EXPECT_EQ(sink.texts[1], "Waiting after a hardware reset (45 seconds remaining)...");
    EXPECT_EQ(countOf(sink.texts, "Waiting after a hardware reset (0 seconds remaining)..."), 0u);
    EXPECT_EQ(sink.texts.back(), "Waiting after a hardware reset (1 second remaining)...");
    // Without an item there is nothing to reset, so the actor asks for no run even though it was
    // given a wait time.
    CUnitResetActor none(0, nullptr, 1000);
    EXPECT_FALSE(none.IsRefreshNeeded());
}

// A reset item takes the node's silence (it restarts) as done; a refusal means nothing was reset.
struct ResetAnswer {
    sim::Fault fault;
    bool fails;
};
class ResetAnswerTest : public CfgActorTest, public ::testing::WithParamInterface<ResetAnswer> {};

// Runs one reset against each kind of answer. A refusal gives a negative result and one failure
// row and cuts the run short of 45 seconds; silence gives 0 and the full wait, since a restarting
// unit cannot answer.
TEST_P(ResetAnswerTest, RefusalIsReportedAndOnlySilenceIsWaitedFor) {
    std::unique_ptr<CCfgObject> item(QelMakeItem(20297, nullptr));
    ASSERT_NE(item, nullptr);
    item->SetPropertyBit_ReturnsAlwaysError();
    item->SetAsModified();
    world.link.node().injectFault("m:11,2", GetParam().fault);
    CUnitResetActor reset(1, item.get(), 45000);
    reset.m_pLink = &world.link.core();
    reset.m_pModel = world.root.get();
    reset.m_bNoReRead = true;
    RecordingSink sink;
    const auto start = world.clock.clock().elapsedMs();
    const long r = reset.ActRefresh(sink);
    const auto waited = world.clock.clock().elapsedMs() - start;
    if (GetParam().fails) {
        EXPECT_LT(r, 0);
        EXPECT_EQ(reset.GetCountOfFailedItems(), 1);
        EXPECT_LT(waited, 45000);
    } else {
        EXPECT_EQ(r, 0);
        EXPECT_GE(waited, 45000);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ResetAnswerTest,
                         ::testing::Values(ResetAnswer{sim::Fault::RefuseIllegal, true},
                                           ResetAnswer{sim::Fault::RefuseRights, true},
                                           ResetAnswer{sim::Fault::RefuseFunctional, true},
                                           ResetAnswer{sim::Fault::Silence, false}));

class WaitActorTest : public ::testing::Test {
protected:
    // Time is read from this fake clock, so the tests can compare exact spans such as 45000 ms.
    testsupport::ScopedFakeClock clock;
};

// The commissioning report's ten-minute wait: its bar fills as its minutes and seconds run down.
TEST_F(WaitActorTest, TheBarOfAMinutesCountdownFillsAsTheTextCountsDown) {
    // 600000 ms make 600 seconds, shown as "10:00" in the minutes form that is switched on below.
    // The second argument replaces the plain "Waiting" text with the one for the report.
    CPrgsWaitActor wait(600000, 1101);
    wait.m_bMinutes = true;
    RecordingSink sink;
    EXPECT_EQ(wait.ActRefresh(sink), 0);
    EXPECT_EQ(sink.GetPgMax(), 600);
    ASSERT_GE(sink.texts.size(), 2u);
    EXPECT_EQ(sink.texts.front(), "Recording values for commissioning report (10:00 remaining)");
    // The opening text comes before the first bar position, and from then on text and position
    // come in pairs: positions[i] belongs to texts[i + 1].
    ASSERT_EQ(sink.positions.size(), sink.texts.size() - 1);
    for (std::size_t i = 0; i < sink.positions.size(); ++i) {
        // Each text and the bar after it tell the same moment.
        int minutes = 0, seconds = 0;
        ASSERT_EQ(std::sscanf(sink.texts[i + 1].c_str(), "Recording values for commissioning report (%d:%d", &minutes,
                              &seconds),
                  2)
            << sink.texts[i + 1];
        // The bar shows seconds passed while the text shows seconds left, and together they make
        // 600. At "9:30", for example, 570 seconds remain and the bar must stand at 30.
        EXPECT_EQ(sink.positions[i], 600 - (minutes * 60 + seconds)) << sink.texts[i + 1];
        if (i > 0) {
            EXPECT_GE(sink.positions[i], sink.positions[i - 1]);
        }
    }
    EXPECT_GE(sink.positions.back(), 599);
    // Takes the text in the middle of the run, when about five minutes remain. A minutes field of
    // 0 there would mean that the countdown ran too fast.
    EXPECT_EQ(sink.texts[1 + sink.positions.size() / 2].find("(0:"), std::string::npos)
        << "half way is still minutes away from the end";
}

TEST_F(WaitActorTest, CountsDownInWholeSecondsAndOnlyRefreshCanBeCut) {
    CPrgsWaitActor wait(45000);
    EXPECT_TRUE(wait.IsSendNeeded());
    {
        RecordingSink sink;
        EXPECT_EQ(wait.ActRefresh(sink), 0);
        EXPECT_EQ(sink.texts.front(), "Waiting (45 seconds remaining)...");
        EXPECT_EQ(sink.GetPgMax(), 45);
        EXPECT_GE(clock.clock().elapsedMs(), 45000);
    }
    // Later spans are measured from here, because the first wait has already moved the clock by 45
    // seconds.
    const auto before = clock.clock().elapsedMs();
    RecordingSink cancelled;
    cancelled.SetContinueFlag(false);
    EXPECT_EQ(wait.ActRefresh(cancelled), 0);
    // A refresh wait that is cancelled at the start returns 0 without moving the clock at all.
    EXPECT_EQ(clock.clock().elapsedMs(), before);
    EXPECT_EQ(wait.ActSend(cancelled), 0);  // a send wait runs to its end whatever
    EXPECT_GE(clock.clock().elapsedMs() - before, 45000);

    CPrgsWaitActor zero(0);
    EXPECT_FALSE(zero.IsSendNeeded());
    EXPECT_FALSE(zero.IsRefreshNeeded());
}

// The speed scan over the in-process node spoken to as a serial line.
class BaudScanTest : public ::testing::Test {
protected:
    // Maps port 1 to the simulated node in the "ports" configuration, so the scan opens what it
    // takes for a serial port and talks to the node in this process.
    BaudScanTest() : ports("h14-scan") { ports.write("ports", "1 sim:" + link.nodeName() + "\n"); }
    long scan(const std::string& speeds, CQelProgressInfo& sink) {
        return actor(speeds).m_scan.Scan(sink, &link.core(), 1, 4095, speeds);
    }
    CConnectBaudScanProgressActor actor(const std::string& speeds) {
        return CConnectBaudScanProgressActor(&link.core(), 1, 4095, speeds);
    }
    testsupport::ScopedFakeClock clock;
    testsupport::SimLink link;
    ovratest::ScopedConfigDir ports;
};

TEST_F(BaudScanTest, TimeoutGrowsForSlowSpeeds) {
    CConnectBaudScan s;
    // Tests both ends of each range: up to 299 baud 1200 ms, from 300 900 ms, from 600 750 ms,
    // from 1200 550 ms, and from 2400 on 350 ms.
    const std::pair<int, int> table[] = {{110, 1200}, {299, 1200}, {300, 900}, {599, 900}, {600, 750},
                                         {1199, 750}, {1200, 550}, {2399, 550}, {2400, 350}, {115200, 350}};
    for (auto [speed, ms] : table) EXPECT_EQ(s.GetTimeout(speed), ms) << speed;
    // The minimum is a lower limit: 9600 baud would get 350 ms and is raised to 800.
    s.m_nMinTimeout = 800;
    EXPECT_EQ(s.GetTimeout(9600), 800);
}

TEST_F(BaudScanTest, FindsTheNodesSpeedOnTheThirdTry) {
    // Lets the node answer at 19200 baud alone, so the two speeds listed before it fail and the
    // last one, 57600, is not tried.
    link.node().injectFault("*", sim::Fault::OnlyAtSpeed, -1, 19200);
    CConnectBaudScanProgressActor a(&link.core(), 1, 4095, "9600,115200,19200,57600");
    RecordingSink sink;
    EXPECT_GE(a.ActRefresh(sink), 0);
    EXPECT_EQ(a.m_scan.m_nFoundSpeed, 19200);
    // The link stays set to the speed that was found, with the 350 ms that GetTimeout gives for
    // 19200 baud.
    EXPECT_EQ(link.core().GetWaypoint(), "WP=COM,PORT=1,SPEED=19200,TIME=350,RETRY=0,WP=NEFENK,ADDR=4095,TIME=350,RETRY=1");
    // The position is the number of speeds that failed before the hit, here 9600 and 115200; the
    // maximum is the length of the list.
    EXPECT_EQ(sink.GetPgPosition(), 2);
    EXPECT_EQ(sink.GetPgMax(), 4);
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"Initializing speed scanning...",
                                                    "Scanning connection at speed 9600 baud...",
                                                    "Scanning connection at speed 115200 baud...",
                                                    "Scanning connection at speed 19200 baud..."}));
}

TEST_F(BaudScanTest, EndsWithoutASpeedOnCancelSilenceOrBadInput) {
    struct Case {
        const char* speeds;
        bool cancel;
        long expected;  // 1: any negative link result
        std::size_t probes;  // a silent speed is asked twice (once and its repeat)
    };
    link.node().injectFault("*", sim::Fault::OnlyAtSpeed, -1, 38400);
    // A Cancel stops the scan before the first probe. Two silent speeds cost two probes each,
    // making 4. In "9600,fast" the first speed is probed twice before the unreadable entry ends
    // the scan with an error. A list of bare commas holds no speed, so nothing is asked and the
    // result is 0.
    for (const Case c : {Case{"9600,19200", true, RESULT_CANCELLED, 0}, Case{"9600,19200", false, 1, 4},
                         Case{"9600,fast", false, QEL_E_FAIL, 2}, Case{",,", false, 0, 0}}) {
        // The node is shared by the four cases, so its received list is emptied to count the
        // probes of one case at a time.
        link.node().clearReceived();
        CConnectBaudScanProgressActor a(&link.core(), 1, 4095, c.speeds);
        CQelProgressInfo sink;
        if (c.cancel) sink.SetContinueFlag(false);
        const long r = a.ActRefresh(sink);
        if (c.expected == 1)
            EXPECT_LT(r, 0) << c.speeds;
        else
            EXPECT_EQ(r, c.expected) << c.speeds;
        EXPECT_EQ(a.m_scan.m_nFoundSpeed, -1) << c.speeds;
        EXPECT_EQ(link.node().received().size(), c.probes) << c.speeds;
    }
    EXPECT_FALSE(CConnectBaudScanProgressActor(&link.core(), 1, 4095, "").IsRefreshNeeded());
}

}  // namespace
