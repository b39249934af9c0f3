// Items reading and writing themselves on the simulated node.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgIP.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgVoid.h"
#include "CfgTestDefs.h"
#include "base/Clock.h"
#include "support/core/ScopedFakeClock.h"
#include "support/sim/SimLink.h"

using namespace cfgtest;

namespace {

// Drives single configuration items against a simulated node. A test makes an item, reads or
// writes it through read() and write(), then compares the return code, the item's value and marks,
// the command the node got and the value the node now holds. The tests prepare the node with
// setValue and injectFault. Google Test builds a new fixture for each test, so node values and
// faults don't pass from one test to the next, but they do last from round to round of a loop
// inside a test.
class CfgNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddTestStrings();
        // Several tests claim that nothing was sent by checking that the received list is empty,
        // so it has to start empty.
        link.node().clearReceived();
    }
    // unit and the parameters fill the places of the item's command template: read(name, 10, 2) on
    // a far sub-block name ends the command in "a,2". An item without such places gets
    // CFG_NO_PARAM.
    long read(CCfgObject& item, unsigned int unit = 0, unsigned int p1 = CFG_NO_PARAM,
              unsigned int p2 = CFG_NO_PARAM) {
        return item.ReadFromNode(&link.core(), buf.data(), static_cast<int>(buf.size()), unit, p1, p2);
    }
    long write(CCfgObject& item, unsigned int unit = 0, unsigned int p1 = CFG_NO_PARAM,
               unsigned int p2 = CFG_NO_PARAM) {
        return item.WriteIntoNode(&link.core(), buf.data(), static_cast<int>(buf.size()), unit, p1, p2);
    }
    // Gives an empty string when nothing was received, so tests that expect no traffic look at
    // received() itself. Of an exchange in several steps it shows the last command.
    std::string lastReceived() {
        auto r = link.node().received();
        return r.empty() ? std::string() : r.back();
    }

    testsupport::SimLink link;
    // The size passed along with this buffer also bounds what an item can send: a text of 5000
    // characters doesn't fit and its write fails.
    std::vector<char> buf = std::vector<char>(4096);
};

}  // namespace

TEST_F(CfgNodeTest, IntegerReadAndWrite) {
    CCfgInt addr(10019, nullptr);  // Fenk address: k:6,1,1,1,2,0
    EXPECT_EQ(read(addr), 0);
    EXPECT_EQ(addr.GetValue(), 17);
    EXPECT_EQ(addr.GetStatusBits(), 1u);
    addr = 42L;
    EXPECT_TRUE(addr.IsModified());
    EXPECT_EQ(write(addr), 0);
    // The value 1 is what a read that got its value leaves, and a confirmed write ends in the same
    // state.
    EXPECT_EQ(addr.GetStatusBits(), 1u);
    // Read and write address the same parameter: the read command ends in 0, the write command has
    // 1 in that place and the value behind it. The node files the written value under the read
    // key, where the next line finds it.
    EXPECT_EQ(lastReceived(), "k:6,1,1,1,2,1,42");
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0"), "42");
}

TEST_F(CfgNodeTest, OutOfRangeValueIsNotSentAndFails) {
    CCfgInt addr(10019, nullptr);  // 0..3999
    // 5000 lies above the upper limit of 3999. The assignment still goes through and marks the
    // item; the refusal comes from the write, before anything is sent. The mark stays, so the edit
    // isn't taken for delivered.
    addr = 5000L;
    EXPECT_EQ(write(addr), QEL_E_FAIL);
    EXPECT_TRUE(link.node().received().empty());
    EXPECT_TRUE(addr.IsModified());
    EXPECT_EQ(link.node().value("k:6,1,1,1,2,0"), "17");
}

TEST_F(CfgNodeTest, TextReadAndWrite) {
    CCfgString site(10006, nullptr);  // k:4,6,0
    EXPECT_EQ(read(site), 0);
    EXPECT_EQ(site.GetValue(), "Site A");
    // A line break is CR LF in the item but travels as two LF characters, and the read turns the
    // pair back into CR LF.
    site = std::string("Two\r\nlines");
    EXPECT_EQ(write(site), 0);
    EXPECT_EQ(lastReceived(), "k:4,6,1,Two\n\nlines");
    EXPECT_EQ(read(site), 0);
    EXPECT_EQ(site.GetValue(), "Two\r\nlines");
    // An empty text has its own marker on the wire, a backslash followed by the letter n. Reading
    // it back gives an empty text again, not those two characters.
    site = std::string();
    EXPECT_EQ(write(site), 0);
    EXPECT_EQ(lastReceived(), "k:4,6,1,\\n");
    EXPECT_EQ(read(site), 0);
    EXPECT_EQ(site.GetValue(), "");
}

TEST_F(CfgNodeTest, TextWithLoneLineBreakOrNulIsRefused) {
    // A CR or LF is accepted as part of a CR LF pair, not alone. The first text shows why: what
    // follows its CR has the form of another command. The length 3 in the last one keeps the NUL,
    // since a string built from the bare literal would end at "a".
    for (const std::string& bad :
         {std::string("a\rk:6,2,1,1"), std::string("a\nb"), std::string("a\0b", 3)}) {
        CCfgString site(10006, nullptr);
        site = bad;
        EXPECT_EQ(write(site), QEL_E_CFG_INVALID_TEXT);
        CCfgMultiLineString notes(20597, nullptr);
        notes = bad;
        EXPECT_EQ(write(notes), QEL_E_CFG_INVALID_TEXT);
    }
    EXPECT_TRUE(link.node().received().empty());
    EXPECT_EQ(link.node().value("k:4,6,0"), "Site A");
}

TEST_F(CfgNodeTest, ListReadAndWrite) {
    CCfgList port(20205, 20206, nullptr, true);  // Communication Port, k:11,4 = 1
    EXPECT_EQ(read(port), 0);
    EXPECT_EQ(port.GetFenkAttr(), 1);
    std::string s;
    EXPECT_EQ(port.PrintValue(s), "LMP");

    link.node().setValue("k:6,1,1,1,10,0", "2");
    CCfgList confirm(10022, 10154, nullptr, true);  // On 1 / Off 2
    // The list keeps the node's number and prints the text of the matching entry: 2 shows as
    // "Off", and choosing 1 sends the number 1, not the text "On".
    EXPECT_EQ(read(confirm), 0);
    EXPECT_EQ(confirm.PrintValue(s), "Off");
    EXPECT_TRUE(confirm.SetFenkAttr(1));
    EXPECT_EQ(write(confirm), 0);
    EXPECT_EQ(lastReceived(), "k:6,1,1,1,10,1,1");
    EXPECT_EQ(link.node().value("k:6,1,1,1,10,0"), "1");

    // Made with false and neither read nor set, this list has no choice to send, so the write
    // fails instead of sending some default entry.
    CCfgList unselected(10022, 10154, nullptr, false);
    EXPECT_EQ(write(unselected), QEL_E_FAIL);
}

TEST_F(CfgNodeTest, AddressReadAndWrite) {
    link.node().setValue("k:6,2,200,1,2,0", "10.0.0.1");
    CCfgIP gw(20416, nullptr);
    EXPECT_EQ(read(gw), 0);
    EXPECT_EQ(gw.GetValue(), 0x0A000001ul);
    // The address is held as one number with the first part in the highest byte: C0 A8 00 01 is
    // 192.168.0.1. The write sends that number in decimal, 3232235521, although a read also takes
    // the dotted form, as the first one here does.
    gw = 0xC0A80001ul;
    EXPECT_EQ(write(gw), 0);
    EXPECT_EQ(lastReceived(), "k:6,2,200,1,2,1,3232235521");
    EXPECT_EQ(read(gw), 0);
    std::string s;
    EXPECT_EQ(gw.GetValueAsString(s), "192.168.0.1");
}

TEST_F(CfgNodeTest, FarEndItemIsWrappedToUnit126) {
    // The leading 1 makes this an item of the far node. Its command travels inside another one,
    // "k:20,1,1,0," followed by the plain "k:4,2,0", and the number just before the inner command
    // is the unit. The near node has a name under the same inner key, so the checks after the
    // write look at both nodes.
    CCfgString name(1, 10002, nullptr);  // Equipment/unit name of the far node
    EXPECT_EQ(read(name, 0), 0);
    EXPECT_EQ(name.GetValue(), "Pelta South");
    EXPECT_EQ(lastReceived(), "k:20,1,1,0,k:4,2,0");
    name = std::string("Far renamed");
    EXPECT_EQ(write(name, 0), 0);
    EXPECT_EQ(link.farNode(1).value("k:4,2,0"), "Far renamed");
    EXPECT_EQ(link.node().value("k:4,2,0"), "Pelta North");

    CCfgInt farAddr(1, 10019, nullptr);
    EXPECT_EQ(read(farAddr, 0), 0);
    EXPECT_EQ(farAddr.GetValue(), 21);
    // No far node behind hop 2: the near node refuses.
    CCfgInt hop2(2, 10019, nullptr);
    EXPECT_EQ(read(hop2, 0), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_EQ(hop2.GetStatusBits(), 0u);
}

TEST_F(CfgNodeTest, RefusalsMapToItemCodes) {
    struct Case {
        sim::Fault fault;
        long code;
    } cases[] = {
        {sim::Fault::RefuseIllegal, QEL_E_CFG_ILLEGAL_COMMAND},
        {sim::Fault::RefuseRights, QEL_E_CFG_MISSING_RIGHTS},
        {sim::Fault::RefuseFunctional, QEL_E_CFG_FUNCTIONAL_ERROR},
        {sim::Fault::Busy, QEL_E_CFG_NODE_BUSY},
        {sim::Fault::Garbage, QEL_E_CFG_COMMAND_FAILED},
    };
    for (const auto& c : cases) {
        CCfgInt addr(10019, nullptr);
        // Starts from 2, a value that a successful read doesn't leave, so a refused exchange that
        // set or cleared status bits would show.
        addr.SetStatusBits(2);
        // The key stops before the last number, so the fault hits both the read (…,2,0) and the
        // write (…,2,1). It stays in force until clearFaults, which has to run before the next
        // case injects its own.
        link.node().injectFault("k:6,1,1,1,2,", c.fault);
        EXPECT_EQ(read(addr), c.code);
        EXPECT_EQ(addr.GetStatusBits(), 2u);
        EXPECT_EQ(addr.GetValue(), 0);
        EXPECT_EQ(write(addr), c.code);
        EXPECT_EQ(addr.GetStatusBits(), 2u);
        link.node().clearFaults();
    }
}

TEST_F(CfgNodeTest, LostLinkMapsToLinkFailure) {
    CCfgInt addr(10019, nullptr);
    link.node().injectFault("k:6,1,1,1,2,", sim::Fault::DropLink, 1);
    EXPECT_EQ(read(addr), QEL_E_CFG_COMMAND_FAILED_LINK);
    EXPECT_EQ(addr.GetStatusBits(), 0u);
}

// A functional-error answer with text is the text item's value; the refusal alone ("#") is none: the
// item stays unread with the value it had.
TEST_F(CfgNodeTest, TextTakesAFunctionalErrorAnswer) {
    CCfgString site(10006, nullptr);
    ASSERT_EQ(read(site), 0);
    link.node().setValue("sim:raw:k:4,6,0", "234e6f2064617461");  // "#No data"
    EXPECT_EQ(read(site), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_NE(site.GetValue().find("No data"), std::string::npos) << site.GetValue();
    // The item counts as read although the call returned an error. A caller can't tell from the
    // return code alone whether the value is new.
    EXPECT_EQ(site.GetStatusBits(), 1u);
    // The text shown is this answer's, not a value kept from the read before.
    EXPECT_FALSE(site.HoldsStaleNodeValue());
    link.node().setValue("sim:raw:k:4,6,0", "");

    CCfgString refused(10006, nullptr);
    // The value is put in first and the marks are cleared after it, so the status checked below
    // comes from the refused read alone.
    refused.SetValueFromString("before");
    CfgItemMarks::ClearAll(refused);
    link.node().injectFault("k:4,6,0", sim::Fault::RefuseFunctional, 1);
    EXPECT_EQ(read(refused), QEL_E_CFG_FUNCTIONAL_ERROR);
    EXPECT_EQ(refused.GetValue(), "before");
    EXPECT_EQ(refused.GetStatusBits(), 0u);
}

// Every item kind keeps the process-clock time of its last read that got its value; a later read the
// node refuses or leaves unanswered leaves that value and time, marked stale, until a read or a send
// gets the node's value again. An edit is the user's value, not a stale one.
TEST_F(CfgNodeTest, AReadThatGetsNothingLeavesTheEarlierValueStaleWithItsTime) {
    // With the fake clock, time moves only through advance(). That is why the read times below can
    // be compared exactly with base::nowMs().
    testsupport::ScopedFakeClock clock;
    link.node().setValue("k:6,2,200,1,2,0", "10.0.0.1");
    link.node().setValue("k:9,0", "125");
    // The answer is four header bytes and the text, and the fourth byte, 3, counts the characters.
    // The literal is split because "\x03abc" would be read as one long hex escape, and the length
    // 7 is given because the bytes contain NULs.
    link.node().setValue("k:20,2,1,71,a,2", std::string("\x00\x01\x00\x03"
                                                        "abc",
                                                        7));
    // One item kind with what it takes to read it. make is a function because each pairing of kind
    // and failure needs a fresh item that has never been read.
    struct Kind {
        const char* name;
        std::function<std::unique_ptr<CCfgObject>()> make;
        const char* command;  // what the read asks, as the fault matches it
        unsigned unit, p1;
    };
    const Kind kinds[] = {
        {"Int", [] { return std::make_unique<CCfgInt>(10019, nullptr); }, "k:6,1,1,1,2,", 0, CFG_NO_PARAM},
        {"Text", [] { return std::make_unique<CCfgString>(10006, nullptr); }, "k:4,6,0", 0, CFG_NO_PARAM},
        {"List", [] { return std::make_unique<CCfgList>(10022, 10154, nullptr, true); }, "k:6,1,1,1,10,0", 0,
         CFG_NO_PARAM},
        {"Address", [] { return std::make_unique<CCfgIP>(20416, nullptr); }, "k:6,2,200,1,2,0", 0, CFG_NO_PARAM},
        {"Fixed", [] { return std::make_unique<CCfgFloatLike>(kFixed10, 10, nullptr); }, "k:9,0", 0, CFG_NO_PARAM},
        {"FarName", [] { return std::make_unique<CCfgProtocolString>(1, 10049, nullptr); }, "k:20,2,1,71", 10, 2},
    };
    // Both faults make the read return a negative code; LatestReadEnd is what tells a refusal from
    // silence.
    const struct {
        sim::Fault fault;
        CfgReadEnd end;
    } failures[] = {{sim::Fault::RefuseFunctional, CfgReadEnd::Refused}, {sim::Fault::Silence, CfgReadEnd::Unanswered}};
    for (const Kind& k : kinds) {
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(k.name) + (f.end == CfgReadEnd::Refused ? " refused" : " silent"));
            const std::unique_ptr<CCfgObject> item = k.make();
            EXPECT_FALSE(item->LastReadMs());
            ASSERT_EQ(read(*item, k.unit, k.p1), 0);
            const std::int64_t readAt = base::nowMs();
            EXPECT_EQ(item->LastReadMs(), std::optional<std::int64_t>(readAt));
            std::string value, kept;
            item->GetValueAsString(value);
            // Moves time on by a minute before the failing read. If that read renewed the time,
            // LastReadMs would give readAt + 60000 instead of readAt.
            clock.clock().advance(base::Millis(60000));
            link.node().injectFault(k.command, f.fault);
            EXPECT_LT(read(*item, k.unit, k.p1), 0);
            link.node().clearFaults();
            EXPECT_EQ(item->GetValueAsString(kept), value);
            EXPECT_EQ(item->LatestReadEnd(), f.end);
            EXPECT_TRUE(item->HoldsStaleNodeValue());
            EXPECT_EQ(item->LastReadMs(), std::optional<std::int64_t>(readAt));
            // The user's edit is no stale value; taken back, the value is stale again.
            item->SetAsModified();
            EXPECT_FALSE(item->HoldsStaleNodeValue());
            item->ForgetEdit();
            EXPECT_TRUE(item->HoldsStaleNodeValue());
            ASSERT_EQ(read(*item, k.unit, k.p1), 0);
            EXPECT_FALSE(item->HoldsStaleNodeValue());
            EXPECT_EQ(item->LatestReadEnd(), CfgReadEnd::Answered);
            EXPECT_EQ(item->LastReadMs(), std::optional<std::int64_t>(base::nowMs()));
        }
    }
    // A send the node confirms puts its value there: no earlier read's failure stands for it.
    CCfgInt addr(10019, nullptr);
    ASSERT_EQ(read(addr), 0);
    link.node().injectFault("k:6,1,1,1,2,", sim::Fault::RefuseIllegal);
    EXPECT_LT(read(addr), 0);
    link.node().clearFaults();
    ASSERT_TRUE(addr.HoldsStaleNodeValue());
    // Separates the send from the read above, so that sentAt can't be mistaken for the time of
    // that read.
    clock.clock().advance(base::Millis(60000));
    addr = 42L;
    EXPECT_EQ(write(addr), 0);
    const std::int64_t sentAt = base::nowMs();
    EXPECT_FALSE(addr.HoldsStaleNodeValue());
    EXPECT_EQ(addr.LatestReadEnd(), CfgReadEnd::Answered);
    // A read refused after it shows the sent value with the time the node confirmed it, not the time of
    // the read before; also where no read ever got the value.
    CCfgInt neverRead(10019, nullptr);
    link.node().injectFault("k:6,1,1,1,2,", sim::Fault::RefuseFunctional);
    EXPECT_LT(read(neverRead), 0);
    link.node().clearFaults();
    // The clock hasn't moved since the first send, so sentAt holds for this item too and the loop
    // below can check both against it.
    neverRead = 43L;
    EXPECT_EQ(write(neverRead), 0);
    clock.clock().advance(base::Millis(60000));
    for (CCfgInt* item : {&addr, &neverRead}) {
        link.node().injectFault("k:6,1,1,1,2,", sim::Fault::RefuseFunctional);
        EXPECT_LT(read(*item), 0);
        link.node().clearFaults();
        EXPECT_TRUE(item->HoldsStaleNodeValue());
        EXPECT_EQ(item->LastReadMs(), std::optional<std::int64_t>(sentAt));
    }
}

TEST_F(CfgNodeTest, FailedTextWriteLeavesItsOwnErrorRecord) {
    CCfgString site(10006, nullptr);
    // The faults name the full read and write commands, so the two exchanges fail for different
    // reasons. Were the read's record left in place by the write, the minor codes would be equal.
    link.node().injectFault("k:4,6,0", sim::Fault::RefuseIllegal, 1);
    EXPECT_EQ(read(site), QEL_E_CFG_ILLEGAL_COMMAND);
    const auto readMinor = site.GetError().GetMinorCode();
    link.node().injectFault("k:4,6,1", sim::Fault::RefuseRights, 1);
    site = std::string("x");
    EXPECT_EQ(write(site), QEL_E_CFG_MISSING_RIGHTS);
    EXPECT_NE(site.GetError().GetMinorCode(), readMinor);
    link.node().clearFaults();
    // A retry that succeeds resets the record: major code 0 means the latest exchange had no
    // error.
    EXPECT_EQ(write(site), 0);
    EXPECT_EQ(site.GetError().GetMajorCode(), 0);
}

TEST_F(CfgNodeTest, ReturnsAlwaysErrorHidesFailures) {
    CCfgInt item(kAlwaysErr, nullptr);  // 0x8000 | 0x100000, k:6,9,9,0 is unknown to the node
    ASSERT_EQ(item.ReturnsAlwaysError(), 1);
    ASSERT_EQ(item.SetsReconnect(), 1);
    // The caller sees success here. That nothing was read shows only in the status bits and in the
    // error record, which is still filled.
    EXPECT_EQ(read(item), 0);
    EXPECT_EQ(item.GetStatusBits(), 0u);
    EXPECT_NE(item.GetError().GetMajorCode(), 0);
    EXPECT_EQ(write(item), 0);  // illegal command hidden
    // The flag doesn't hide every refusal: missing rights still reach the caller.
    link.node().injectFault("k:6,9,9,1", sim::Fault::RefuseRights, 1);
    EXPECT_EQ(write(item), QEL_E_CFG_MISSING_RIGHTS);
}

TEST_F(CfgNodeTest, ReconnectingWriteReopensTheLink) {
    CCfgInt addr(10019, nullptr);
    addr.SetPropertyBit_Reconnect();
    addr = 12L;
    EXPECT_GE(write(addr), 0);
    EXPECT_EQ(read(addr), 0);  // the link works after the reopen
    EXPECT_EQ(addr.GetValue(), 12);
    // The key ends in 1 and so matches the write alone. A refused write keeps its own error code
    // even on an item that reopens the link.
    link.node().injectFault("k:6,1,1,1,2,1", sim::Fault::RefuseIllegal, 1);
    EXPECT_EQ(write(addr), QEL_E_CFG_ILLEGAL_COMMAND);
}

TEST_F(CfgNodeTest, MultiLineTextGoesAsADataBlock) {
    CCfgMultiLineString notes(kMulti, nullptr);
    notes = std::string("ab");
    write(notes);
    // The 14 bytes are the command (8), a NUL, the character 0, the bytes 00 02 for the two
    // characters of text, and the text itself. The literals are split so that "\0" and "\x02"
    // don't swallow the characters after them.
    const std::string expected(
        "k:4,22,1\0"
        "0\0\x02"
        "ab",
        14);
    EXPECT_EQ(lastReceived(), expected);

    // A text that doesn't fit behind the command is refused, never cut.
    notes = std::string(5000, 'x');
    // The first write is still in the list and would make the check for no traffic fail.
    link.node().clearReceived();
    EXPECT_EQ(write(notes), QEL_E_FAIL);
    EXPECT_TRUE(link.node().received().empty());
}

TEST_F(CfgNodeTest, CommandOnlyItemSendsItsTemplate) {
    link.node().setValue("k:11,200,1,0", "0");  // lets the node take the command
    CCfgVoid start(kVoidCmd, nullptr);
    // This item has no value of its own, so GetValueAsString leaves the string it is given as it
    // was. A caller that reuses a string therefore sees its old content.
    std::string s = "mine";
    EXPECT_GE(write(start), 0);
    EXPECT_EQ(lastReceived(), "k:11,200,1,1");
    EXPECT_EQ(start.GetValueAsString(s), "mine");
}

TEST_F(CfgNodeTest, SelectorWritesItsLeafCommand) {
    CCfgIntInt test(10261, 20252, nullptr, false);
    // The -1 has a place in the text form but isn't sent: "2 -1 30" ends the command in 2,30.
    test.SetValueFromString("2 -1 30");
    write(test, 0, 1);
    EXPECT_EQ(lastReceived(), "m:9,5,1,200,2,30");
    // The far form wraps the same leaf command; the 4 in front of it is the unit passed to
    // write().
    CCfgIntInt farTest(1, 10261, 20252, nullptr, false);
    farTest.SetValueFromString("1");
    write(farTest, 4, 1);
    EXPECT_EQ(lastReceived(), "k:20,1,1,4,m:9,5,1,200,1");
}

// A choice's read: a value of the node's that no leaf or entry has is the node's own, never "None", an
// entry whose name holds the number ("600 bit/s" for a node's 600) or nothing; an answer with no choice
// in it is not read. Either goes into a node file and back as it was, and a write of either sends nothing.
TEST_F(CfgNodeTest, AChoiceReadKeepsTheNodesOwnValueAndWritesNothingForIt) {
    using Make = std::function<std::unique_ptr<CCfgObject>()>;
    const Make source = [] { return std::make_unique<CCfgIntInt>(10257, 10316, nullptr, true); };
    const Make speed = [] { return std::make_unique<CCfgList>(10023, 20268, nullptr, true); };  // LMP baud rate
    // One node answer and what becomes of it. make points at one of the two makers above, which
    // therefore have to outlive the rows; it is called a second time for the item that takes the
    // saved text.
    struct Row {
        const Make* make;
        const char* key;
        unsigned p1;
        const char* node;
        const char* shown;
        bool sends;  // the item's write goes out
    } rows[] = {
        {&source, "k:5,5,8,200,1,0", 8, "17 3 4", "Unknown (17 3 4)", false},
        {&source, "k:5,5,8,200,1,0", 8, "", "Not read", false},
        {&source, "k:5,5,8,200,1,0", 8, "n/a", "Not read", false},
        {&source, "k:5,5,8,200,1,0", 8, "3", "2M PRBS", true},
        {&speed, "k:6,1,1,2,1,0", CFG_NO_PARAM, "600", "Unknown (600)", false},
        {&speed, "k:6,1,1,2,1,0", CFG_NO_PARAM, "1", "Unknown (1)", false},
        {&speed, "k:6,1,1,2,1,0", CFG_NO_PARAM, "7", "9600 bit/s", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.node);
        link.node().setValue(r.key, r.node);
        const std::unique_ptr<CCfgObject> item = (*r.make)();
        // An answer without a choice, such as "" or "n/a", is no error either. ShownValue and
        // HoldsNoNodeValue tell it from a value.
        EXPECT_GE(read(*item, 0, r.p1), 0);
        std::string shown, saved;
        EXPECT_EQ(item->ShownValue(shown), r.shown);
        if (!item->HoldsNoNodeValue()) {
            item->GetValueAsString(saved);
            const std::unique_ptr<CCfgObject> reopened = (*r.make)();
            // The saved text has to bring back the node's own value too: after "17 3 4" the second
            // item shows "Unknown (17 3 4)" just as the first did.
            EXPECT_EQ(reopened->SetValueFromString(saved), 1);
            EXPECT_EQ(reopened->ShownValue(shown), r.shown);
        }
        // Drops the read's command, so the count below is that of the write. The return code
        // wouldn't do, since a write that sends nothing also returns no error.
        link.node().clearReceived();
        EXPECT_GE(write(*item, 0, r.p1), 0);
        EXPECT_EQ(link.node().received().size(), r.sends ? 1u : 0u) << lastReceived();
        if (!r.sends) EXPECT_EQ(link.node().value(r.key).value_or("<none>"), r.node);
    }
}

TEST_F(CfgNodeTest, FixedPointReadsTheScaledForm) {
    link.node().setValue("k:9,0", "125");
    CCfgFloatLike f(kFixed10, 10, nullptr);
    EXPECT_EQ(read(f), 0);
    // The value stays the scaled whole number the node sent; it isn't divided by the 10 given to
    // the constructor.
    EXPECT_EQ(f.GetValue(), 125);
    EXPECT_EQ(f.GetStatusBits(), 1u);
    link.node().setValue("k:9,0", "n/a");
    CCfgFloatLike g(kFixed10, 10, nullptr);
    // An answer that is no number still returns 0. Only the missing status bit shows that no value
    // was taken.
    EXPECT_EQ(read(g), 0);
    EXPECT_EQ(g.GetStatusBits(), 0u);
}

TEST_F(CfgNodeTest, SubBlockNameNearEndUsesTheDataLink) {
    CCfgProtocolString name(10049, nullptr);
    read(name, 5, 2);
    // The near form doesn't go out as a "k:" command, unlike the far form in the next test: the
    // node records an exchange over the data link.
    EXPECT_EQ(lastReceived(), "datalink:3");
}

TEST_F(CfgNodeTest, FarSubBlockNameChecksItsCount) {
    CCfgProtocolString name(1, 10049, nullptr);
    std::string s;
    // The places take the far node's number in decimal, then unit and block in hexadecimal: 1, 10
    // and 2 give "k:20,2,1,71,a,2", the key set below.
    name.GetFenkReadCmd(s);
    EXPECT_EQ(s, "k:20,2,%d,71,%x,%x");
    link.node().setValue("k:20,2,1,71,a,2", std::string("\x00\x01\x00\x03"
                                                        "abc",
                                                        7));
    EXPECT_EQ(read(name, 10, 2), 0);
    EXPECT_EQ(name.GetValue(), "abc");
    EXPECT_EQ(name.GetStatusBits(), 1u);
    // Short answer, and a count beyond what came: no success.
    for (const std::string& bad : {std::string("ab"), std::string("\x00\x01\x00\x09"
                                                                  "abc",
                                                                  7)}) {
        link.node().setValue("k:20,2,1,71,a,2", bad);
        // Takes away the mark of the good read, so a status of 0 shows that the bad answer didn't
        // count as a read. The earlier text stays in the item.
        CfgItemMarks::ClearAll(name);
        EXPECT_EQ(read(name, 10, 2), QEL_E_CFG_COMMAND_FAILED);
        EXPECT_EQ(name.GetStatusBits(), 0u);
        EXPECT_EQ(name.GetValue(), "abc");
    }
}

TEST_F(CfgNodeTest, ReleaseNameFromTheActiveBank) {
    // Header, two bank records of 140 bytes (the second active), one closing byte.
    std::string bank(4 + 2 * 140 + 1, '\x01');
    // Stores a 32-bit number with its highest byte first, the order in which the item reads the
    // bank records.
    auto put = [&](std::size_t at, std::uint32_t v) {
        bank[at] = static_cast<char>(v >> 24);
        bank[at + 1] = static_cast<char>(v >> 16);
        bank[at + 2] = static_cast<char>(v >> 8);
        bank[at + 3] = static_cast<char>(v);
    };
    // The records start at byte 4 and at 4 + 140 = 144. In both, the numbers at offsets 0 and 8
    // are set, with opposite values: 0 and 1 in the first, 1 and 0 in the second.
    put(4, 0);
    put(12, 1);
    put(144, 1);
    put(152, 0);
    link.node().setValue("k:11,1,1,1", bank);
    // Four zero bytes and a name padded with two spaces, 11 bytes in all. The item drops the
    // header and the padding and keeps "R7A01".
    link.node().setValue("k:11,1,200,10,1,1", std::string("\x00\x00\x00\x00"
                                                          "R7A01  ",
                                                          11));
    CCfgReleaseName rel(20560, nullptr);
    EXPECT_EQ(read(rel, 3), 0);
    EXPECT_EQ(rel.GetValue(), "R7A01");
    EXPECT_EQ(rel.GetStatusBits(), 1u);

    // A refused bank read is mapped and does not mark the item read.
    CCfgReleaseName failed(20560, nullptr);
    // The name takes two exchanges, first the bank table and then the release of the active bank.
    // The fault hits the first.
    link.node().injectFault("k:11,1,1,1", sim::Fault::Busy, 1);
    EXPECT_EQ(read(failed, 3), QEL_E_CFG_NODE_BUSY);
    EXPECT_EQ(failed.GetStatusBits(), 0u);
    // For this kind a write returns 0 and sets the status bit although no read has got a name, so
    // the bit is no proof of a read here.
    EXPECT_EQ(write(failed), 0);
    EXPECT_EQ(failed.GetStatusBits(), 1u);
}

TEST_F(CfgNodeTest, EmptyAuthenticationDataIsNotSent) {
    CCfgAuthenticationData key(20531, nullptr);
    // The 0 means that there was nothing to do, not that the node took a value; the status bits
    // stay 0 as well.
    EXPECT_EQ(write(key, 0, 2), 0);
    EXPECT_TRUE(link.node().received().empty());
    EXPECT_EQ(key.GetStatusBits(), 0u);
}

TEST_F(CfgNodeTest, WorkBufferTooSmallForTheCommandFails) {
    CCfgString site(10006, nullptr);
    site = std::string(100, 'x');
    std::vector<char> small(40, 'z');
    // Called directly because the fixture's write() passes the large buffer. The item knows the
    // buffer's size only from the argument, so 40 has to match the vector. The 100 characters
    // don't fit, and the write fails before anything is sent.
    EXPECT_EQ(site.WriteIntoNode(&link.core(), small.data(), 40, 0, CFG_NO_PARAM, CFG_NO_PARAM), QEL_E_FAIL);
    EXPECT_TRUE(link.node().received().empty());
}

// A node answers an empty text with its bare terminator; the item holds an empty text, and
// writing it back sends the node's empty marker.
TEST_F(CfgNodeTest, EmptyTextAnswerReadsEmptyAndWritesBack) {
    struct Case {
        const char* what;
        std::unique_ptr<CCfgString> item;
        const char* readKey;
        unsigned unit, p1;
        // Null means that the command isn't compared at all, as for the multi-line text.
        const char* written;  // empty: the kind sends nothing for an empty value
    };
    Case cases[] = {
        {"text", std::make_unique<CCfgString>(10006, nullptr), "k:4,6,0", 0, CFG_NO_PARAM, "k:4,6,1,\\n"},
        {"multi-line", std::make_unique<CCfgMultiLineString>(kMulti, nullptr), "k:4,22,0", 0, CFG_NO_PARAM,
         nullptr},
        {"authentication", std::make_unique<CCfgAuthenticationData>(20531, nullptr), "m:6,2,200,6,2,2,3,2,0", 0,
         2, ""},
        {"sub-block name", std::make_unique<CCfgProtocolString>(10049, nullptr), "k:4,4,9,0", 0, 9,
         "k:4,4,9,1,\\n"},
    };
    for (auto& c : cases) {
        link.node().setValue(c.readKey, "", static_cast<int>(c.unit));
        // Gives the item a text first, so an empty value after the read must come from the node's
        // answer.
        c.item->SetString("old");
        EXPECT_GE(read(*c.item, c.unit, c.p1), 0) << c.what;
        EXPECT_EQ(c.item->GetValue(), "") << c.what;
        std::string shown;
        EXPECT_EQ(c.item->GetValueAsString(shown), "") << c.what;
        link.node().clearReceived();
        c.item->SetAsModified();
        EXPECT_GE(write(*c.item, c.unit, c.p1), 0) << c.what;
        if (c.written && *c.written) {
            EXPECT_EQ(lastReceived(), c.written) << c.what;
        } else if (c.written) {
            EXPECT_TRUE(link.node().received().empty()) << c.what;
        }
    }
}

// A secret a node file could not carry is unknown: it is never written, until a read or a
// new value makes it known.
TEST_F(CfgNodeTest, UnknownSecretIsNotWritten) {
    CCfgString community(20428, nullptr);  // read-write community
    // Unknown wins over the edit mark: the write returns 0 and sends nothing, so a placeholder
    // can't overwrite the node's value.
    community.SetValueUnknown(true);
    community.SetAsModified();
    EXPECT_EQ(write(community), 0);
    EXPECT_TRUE(link.node().received().empty());
    std::vector<std::string> kept;
    community.ListKeptSecrets(kept);
    EXPECT_EQ(kept, std::vector<std::string>{"Read-Write Access Community String"});
    // Saved while the value is still unknown. Restore brings back that state as well, so Save has
    // to come before the assignment.
    community.Save();
    community = std::string("chosen");
    EXPECT_FALSE(community.IsValueUnknown());
    EXPECT_EQ(write(community), 0);
    EXPECT_EQ(lastReceived(), "k:6,2,200,2,2,2,1,chosen");
    // Abandoning the edit makes it unknown again.
    community.Restore();
    EXPECT_TRUE(community.IsValueUnknown());
    // Restore changed the item alone; it takes an answer from the node to make the value known
    // again.
    EXPECT_EQ(read(community), 0);
    EXPECT_FALSE(community.IsValueUnknown());
}
