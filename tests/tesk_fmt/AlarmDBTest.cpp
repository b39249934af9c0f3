/*
 * Tests how the alarm lists turn stored records into rows with texts and unit names. Alarms are
 * put into the current or the history list, names are resolved over a scripted link, and the rows
 * are read back. Resolving is where requests are sent, so the tests count those requests and play
 * refusals, silence and garbled answers. A text once read is shared between the lists, while one
 * that failed is asked for again at the next resolution.
 */
#include <gtest/gtest.h>

#include "alarms-performance/core/FmtResults.h"
#include "ovra/OvraResults.h"
#include "tesk_fmt/FmtFixture.h"

using fmttest::record;

namespace {

// Ties the database to a command object and that to the scripted link. The link source is called
// when a link is needed and hands out this fixture's own link.
class AlarmDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        cmd.SetLinkSource([this] { return &link; });
        db.SetCommand(&cmd);
    }
    // List 0 is the current list, list 1 the history. A hop above 0 makes the alarm a far-end one.
    // Flags and time are fixed, since the tests that use this helper don't look at them.
    void add(int list, int unit, int sb, int code, int hop = 0) {
        const FmtBytes r = record(sb, 0x81, code, 5000);
        db.AddAlarm(list, unit, r.data(), hop);
    }
    fmttest::ScriptedLink link;
    CFMTDravoFenkCommand cmd;
    CFMTAlarmDB db;
    fmttest::FakeNames names;
};

}  // namespace

// The request text carries sub-block and code but not the unit, so one answer serves all four
// alarms. The far-end alarm takes the near text too: its own command is scripted with a different
// answer, X, and must not be sent.
TEST_F(AlarmDBTest, OneNodeReadPerFaultCodePerConnection) {
    link.onData("k:6,6,1,1,42,1", {'L', 'O', 'S'});
    link.onData("k:20,1,1,3,k:6,6,1,1,42,1", {'X'});
    add(0, 1, 1, 42);
    add(0, 2, 1, 42);
    add(0, 3, 1, 42, 1);  // far end, same code
    add(1, 1, 1, 42);
    EXPECT_EQ(db.ResolveNames(0, names), base::kOk);
    EXPECT_EQ(db.ResolveNames(1, names), base::kOk);
    EXPECT_EQ(link.count("k:6,6,1"), 1u);
    EXPECT_EQ(link.count("k:20,1"), 0u);
    for (const auto& a : db.Current()) EXPECT_EQ(a.faultText, "LOS");
    EXPECT_EQ(db.History()[0].faultText, "LOS");
}

TEST_F(AlarmDBTest, HistoryTextIsRetriedUntilItIsRead) {
    link.on("k:6,6,1,1,42,1", {'#'}, -1, ovra::kFunctionalError);
    // Two answers wait for the same text and are used in turn: the refusal first, then the fault
    // text.
    link.onData("k:6,6,1,1,42,1", {'L', 'O', 'S'});
    add(1, 1, 1, 42);
    EXPECT_EQ(db.ResolveNames(1, names), fmt::kRefusedFunctional);
    EXPECT_EQ(db.History()[0].faultText, "Fault text not read (the node answered: functional error)");
    EXPECT_EQ(db.History()[0].needsText, 1);
    EXPECT_EQ(db.ResolveNames(1, names), base::kOk);
    EXPECT_EQ(db.History()[0].faultText, "LOS");
    EXPECT_EQ(db.History()[0].needsText, 0);
    EXPECT_EQ(db.ResolveNames(1, names), base::kOk);
    EXPECT_EQ(link.count("k:6,6,1"), 2u);  // resolved entries are not asked again
}

// A fault text the node did not give is no text: the row says it was not read and why, near and far,
// current and history alike; the next resolution asks again.
TEST_F(AlarmDBTest, AFaultTextNotGivenSaysWhy) {
    const struct Case {
        const char* name;
        FmtBytes answer;
        base::Result status;
        const char* text;
    } cases[] = {
        {"Illegal", {'?'}, ovra::kIllegalCommand, "Fault text not read (the node answered: illegal command)"},
        {"Rights", {'!'}, ovra::kMissingRights, "Fault text not read (the node answered: missing rights)"},
        {"Functional", {'#'}, ovra::kFunctionalError, "Fault text not read (the node answered: functional error)"},
        {"Busy", {}, ovra::kNodeBusy, "Fault text not read (the node answered: busy)"},
        {"Silent", {}, ovra::kTimeout, "Fault text not read (no answer)"},
        {"Garbled", {'x', 'y'}, 0, "Fault text not read (the node's answer was not understood)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Link, command and database are new for every case, because a text read in one case would
        // otherwise be reused in the next and no request sent.
        fmttest::ScriptedLink scripted;
        CFMTDravoFenkCommand command;
        command.SetLinkSource([&scripted] { return &scripted; });
        CFMTAlarmDB fresh;
        fresh.SetCommand(&command);
        // The near text is asked for the current list and again for the history.
        for (const char* text : {"k:6,6,1,1,42,1", "k:6,6,1,1,42,1", "k:20,1,2,3,k:6,6,1,1,42,1"})
            scripted.on(text, c.answer, -1, c.status);
        // The good answers come behind the failing ones, for the second round. One near answer is
        // enough there, as the history takes the text the current list has just read.
        for (const char* text : {"k:6,6,1,1,42,1", "k:20,1,2,3,k:6,6,1,1,42,1"}) scripted.onData(text, {'L', 'O', 'S'});
        const FmtBytes r = record(1, 0x81, 42, 5000);
        fresh.AddAlarm(0, 1, r.data(), 0);
        // Unit 3 at hop 2 is asked with its own far command here: the near text has failed, so
        // there is none to share.
        fresh.AddAlarm(0, 3, r.data(), 2);
        fresh.AddAlarm(1, 1, r.data(), 0);
        EXPECT_TRUE(base::failed(fresh.ResolveNames(0, names)));
        EXPECT_TRUE(base::failed(fresh.ResolveNames(1, names)));
        for (const auto& a : fresh.Current()) EXPECT_EQ(a.faultText, c.text);
        EXPECT_EQ(fresh.History()[0].faultText, c.text);
        EXPECT_EQ(fresh.ResolveNames(0, names), base::kOk);
        EXPECT_EQ(fresh.ResolveNames(1, names), base::kOk);
        for (const auto& a : fresh.Current()) EXPECT_EQ(a.faultText, "LOS");
        EXPECT_EQ(fresh.History()[0].faultText, "LOS");
    }
}

TEST_F(AlarmDBTest, FailureOfAnyEntryIsTheResultNotOnlyTheLast) {
    link.on("k:6,6,1,1,41,1", {'#'}, -1, ovra::kFunctionalError);
    link.onData("k:6,6,1,1,42,1", {'O', 'K'});
    // The failing code is added first and the good one second, so a result overwritten by the last
    // entry would come back as kOk.
    add(0, 1, 1, 41);
    add(0, 1, 1, 42);
    EXPECT_EQ(db.ResolveNames(0, names), fmt::kRefusedFunctional);
    EXPECT_EQ(db.Current()[0].faultText, "Fault text not read (the node answered: functional error)");
    EXPECT_EQ(db.Current()[1].faultText, "OK");
}

TEST_F(AlarmDBTest, FarAndUnknownUnitLabels) {
    // Makes the name source treat unit 7 as unknown; the label then carries the bare number and
    // ends in a blank.
    names.unknown[7] = 1;
    add(0, 0, 1, 42, 2);
    add(0, 7, 1, 42);
    add(1, 7, 1, 42);
    db.ResolveNames(0, names);
    db.ResolveNames(1, names);
    EXPECT_EQ(db.Current()[0].unitName, "Hop 2 Far-end: NE:FarType2");
    EXPECT_EQ(db.Current()[0].farEnd, 1);
    EXPECT_EQ(db.Current()[1].unitName, "Unidentified FE 7 ");
    EXPECT_EQ(db.History()[0].unitName, "Unidentified FE 7 ");
    EXPECT_EQ(db.History()[0].hop, 0);
}

// With null pointers for the model, the name source still yields labels, for the sub-block as well
// as the unit.
TEST_F(AlarmDBTest, ModelNamesWithoutAModelAreUnidentified) {
    FmtModelNames none(nullptr, nullptr);
    add(0, 7, 3, 42);
    db.ResolveNames(0, none);
    EXPECT_EQ(db.Current()[0].unitName, "Unidentified FE 7 ");
    EXPECT_EQ(db.Current()[0].subBlockName, "Unidentified SB 3 ");
}

TEST_F(AlarmDBTest, RecordFieldsAndSeconds) {
    // The code uses all 16 bits with the top one set, so a sign-extended or cut value would show.
    // The time is in milliseconds: 1700000000999 becomes 1700000000 seconds, cut and not rounded.
    const FmtBytes r = record(9, 0x86, 0xBEEF, 1700000000999ull);
    db.AddAlarm(0, 4, r.data(), 0);
    db.AddAlarm(5, 4, r.data(), 0);  // no such list
    db.SetSecondsCurrent();
    ASSERT_EQ(db.GetCurrentCount(), 1u);
    CFMTAlarmObjUI row;
    EXPECT_EQ(db.CopyCurrent(row, 0), base::kOk);
    EXPECT_EQ(row.subBlock, 9);
    EXPECT_EQ(row.flags, 0x86);
    EXPECT_EQ(row.faultCode, 0xBEEF);
    EXPECT_EQ(row.time, 1700000000u);
    EXPECT_EQ(db.ClearList(2), 1);
}
