// Text forms, ranges and parsing of each item type.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgIP.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgParse.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/CfgVoid.h"
#include "CfgTestDefs.h"

using namespace cfgtest;

namespace {
// The two helpers separate an item's two text forms: text() gives the plain value, shown() gives
// what is displayed, with the unit where there is one. Both return a copy, so the local buffer may
// go away.
class CfgTypesTest : public ::testing::Test {
protected:
    void SetUp() override { AddTestStrings(); }
    std::string text(CCfgObject& o) {
        std::string s;
        return o.GetValueAsString(s);
    }
    std::string shown(CCfgObject& o) {
        std::string s;
        return o.PrintValue(s);
    }
};
}  // namespace

TEST_F(CfgTypesTest, IntegerRangeAndText) {
    CCfgInt pre(10036, nullptr);
    EXPECT_EQ(pre.GetMin(), 0);
    EXPECT_EQ(pre.GetMax(), 65535);
    EXPECT_EQ(shown(pre), "0 ms");
    CCfgInt noMax(kIntNoMax, nullptr);
    // The maximum field of this definition is empty, and an integer then gets 65500.
    EXPECT_EQ(noMax.GetMax(), 65500);
    CCfgInt power(10108, nullptr);
    EXPECT_EQ(power.GetValue(), -1);
    EXPECT_EQ(power.GetMin(), -326);
    EXPECT_EQ(shown(power), "-1 dBm");

    // Parsing skips blanks, accepts a sign and stops at the first character that is no digit.
    // Without a number it returns 0 and keeps the old value. Too large a number is cut to
    // 2147483647 and still returns 1; the item's maximum of 65535 is not applied here.
    struct Case {
        const char* in;
        int ok;
        long value;
    } cases[] = {{"42", 1, 42},
                 {"  -7", 1, -7},
                 {"12abc", 1, 12},
                 {"+3", 1, 3},
                 {"abc", 0, 5},
                 {"", 0, 5},
                 {"99999999999", 1, 2147483647}};
    for (const auto& c : cases) {
        CCfgInt i(10036, nullptr);
        // Starting from 5 makes a kept value distinguishable from one that was reset to 0.
        i = 5L;
        EXPECT_EQ(i.SetValueFromString(c.in), c.ok) << c.in;
        EXPECT_EQ(i.GetValue(), c.value) << c.in;
    }
    // Assignment marks modified only on change.
    CCfgInt i(10036, nullptr);
    // The item already holds 0, so this assignment changes nothing and must not set the mark.
    i = 0L;
    EXPECT_FALSE(i.IsModified());
    i = 1L;
    EXPECT_TRUE(i.IsModified());
}

TEST_F(CfgTypesTest, UnsignedRangeClampsDefault) {
    CCfgUInt u(kUIntRange, nullptr);
    // The definition has default 0, minimum 5 and maximum 10, so the default is raised to 5.
    EXPECT_EQ(u.GetValue(), 5ul);
    EXPECT_EQ(u.GetMax(), 10ul);
    CCfgUInt open(10107, nullptr);
    EXPECT_EQ(open.GetMax(), 4294967294ul);
    CCfgUInt full(20416 /* no range: an address */, nullptr);
    EXPECT_EQ(full.GetMax(), 0xFFFFFFFFul);
    EXPECT_EQ(u.SetValueFromString("x"), 0);
    EXPECT_EQ(u.GetValue(), 5ul);
    // The range limits the default, not text that is set later: this is far above the maximum of
    // 10 and is accepted. A "-1" below wraps around to the same 4294967295.
    EXPECT_EQ(u.SetValueFromString("4294967295"), 1);
    EXPECT_EQ(text(u), "4294967295");
    EXPECT_EQ(u.SetValueFromString("-1"), 1);
    EXPECT_EQ(u.GetValue(), 4294967295ul);
    CCfgUInt volts(10062, nullptr);
    volts = 48000ul;
    EXPECT_EQ(shown(volts), "48000 mV");
}

TEST_F(CfgTypesTest, AddressTextForms) {
    CCfgIP ip(20416, nullptr);
    // One byte to a part, highest first: C0 is 192, A8 is 168, then 00 and 01.
    ip = 0xC0A80001ul;
    EXPECT_EQ(text(ip), "192.168.0.1");
    struct Case {
        const char* in;
        int ok;
        std::uint32_t value;
    } cases[] = {
        {"10.0.0.1", 1, 0x0A000001},      {"255", 1, 255},
        {" 10 . 1 .2. 3", 1, 0x0A010203}, {".1.2.3", 1, 0},
        {"10.1", 1, 0x0A010000},          {"1.2.3.4.5", 1, 0x01020304},
        {"10.0.0.256", 0, 0x11111111},    {"300.1.1.1", 0, 0x11111111},
        {"1.-1.1.1", 0, 0x11111111},
    };
    for (const auto& c : cases) {
        ip.SetValueFromString("0x0");  // no number: unchanged
        // A value that no row produces, so the refused texts can be seen to leave it alone.
        ip = 0x11111111ul;
        EXPECT_EQ(ip.SetValueFromString(c.in), c.ok) << c.in;
        EXPECT_EQ(ip.GetValue(), c.value) << c.in;
    }
    ip = 255ul;
    EXPECT_EQ(text(ip), "0.0.0.255");
    EXPECT_EQ(DWORDToIPText(0xFFFFFFFF), "255.255.255.255");
    bool ok = true;
    EXPECT_EQ(IPTextToDWORD("1.2.3.4", &ok), 0x01020304u);
    EXPECT_TRUE(ok);
}

TEST_F(CfgTypesTest, FixedPointScaling) {
    // The item holds a whole number, here hundredths, while minimum and maximum are given in
    // units: -1.0 stands for a raw -100.
    CCfgFloatLike f(kFixed100, 100, nullptr);
    EXPECT_EQ(f.GetMin(), -1.0f);
    EXPECT_EQ(f.GetMax(), 1.0f);
    // The range is not applied to text: -2.97 is below the minimum of -1 and still gives -297. As
    // in the field helper, 1.15 has to round to 115.
    struct Case {
        const char* in;
        int ok;
        long raw;
    } cases[] = {{"1.15", 1, 115}, {"-2.97", 1, -297}, {"abc", 0, 0}, {"0.5dB", 1, 50}};
    for (const auto& c : cases) {
        // Leaves a raw value of 1 first, so the 0 expected after "abc" shows that a failed text
        // resets the value, where CCfgInt keeps it.
        f.SetValueFromString("0.01");
        EXPECT_EQ(f.SetValueFromString(c.in), c.ok) << c.in;
        EXPECT_EQ(f.GetValue(), c.raw) << c.in;
    }
    CCfgFloatLike ten(kFixed10, 10, nullptr);
    // The definition gives 0 as maximum, and the item then uses the largest signed 32-bit number
    // divided by its scale.
    EXPECT_EQ(ten.GetMax(), static_cast<float>(0x7FFFFFFF) / 10.0f);
    // Text from a command is already in raw units: 125 at scale 10 is 12.5 and prints with two
    // decimals. The same text through SetValueFromString would be scaled first.
    EXPECT_EQ(ten.SetValueFromKCommand("125"), 1);
    EXPECT_EQ(ten.GetValue(), 125);
    EXPECT_EQ(text(ten), "12.50");
    EXPECT_EQ(ten.SetValueFromKCommand("x"), 0);
    EXPECT_EQ(ten.GetValue(), 0);
    // Assigning a float cuts instead of rounding: 1.15 at scale 10 is about 11.5 and becomes 11,
    // which reads back as 1.1.
    ten = 1.15f;
    EXPECT_EQ(ten.GetValue(), 11);
    EXPECT_FALSE(ten.IsModified());  // the float assignment leaves the status alone
    EXPECT_FLOAT_EQ(static_cast<float>(ten), 1.1f);
    CCfgFloatLike dB(kFixed100, 100, nullptr);
    dB.SetValueFromString("0.25");
    EXPECT_EQ(shown(dB), "0.25 dB");
}

TEST_F(CfgTypesTest, TextLineBreaksAndEmpty) {
    CCfgString s(10017, nullptr);  // User Notes
    EXPECT_EQ(s.GetValue(), "FACTORY SETTING");
    EXPECT_EQ(s.GetMinLen(), 0);
    EXPECT_EQ(s.GetMaxLen(), 1000);
    s.SetValueFromString("a\r\nb");
    // CR and LF each turn into a blank in the value text, which keeps it on one line; the value
    // itself is not what is converted here.
    EXPECT_EQ(text(s), "a  b");
    EXPECT_EQ(CCfgString::ToNodeText("a\r\nb"), "a\n\nb");
    // Empty text travels as the two characters backslash and n, and FromNodeText turns them back
    // into an empty text.
    EXPECT_EQ(CCfgString::ToNodeText(""), "\\n");
    EXPECT_EQ(CCfgString::FromNodeText("a\n\nb"), "a\r\nb");
    EXPECT_EQ(CCfgString::FromNodeText("\\n"), "");
    // Pairs of LF are taken from the left: the first two become CR LF, and the third has no
    // partner and stays as it is.
    EXPECT_EQ(CCfgString::FromNodeText("a\n\n\nb"), "a\r\n\nb");
    s.SetValueFromString("\\n");
    EXPECT_EQ(text(s), "");
    s = std::string("x");
    EXPECT_TRUE(s.IsModified());
    // The marks are cleared first, so the 0 below shows that SetString sets none, whereas the
    // assignment above does.
    CfgItemMarks::ClearAll(s);
    s.SetString("y");
    EXPECT_EQ(s.GetStatusBits(), 0u);
    EXPECT_TRUE(s.IsExceptionHandlingEnabled());
}

TEST_F(CfgTypesTest, HardwareAddressForms) {
    CCfgHexString mac(20399, nullptr);
    // The value is kept as six decimal numbers with blanks between them and shown as two-digit hex
    // with colons: 1a is 26. Missing numbers count as 0, so the empty text gives six zeros.
    struct Case {
        const char* in;
        const char* value;
        const char* shown;
    } cases[] = {
        {"00:1a:2b:3c:4d:5e", "0 26 43 60 77 94", "00:1a:2b:3c:4d:5e"},
        {"0 26 43 60 77 94", "0 26 43 60 77 94", "00:1a:2b:3c:4d:5e"},
        {"", "0 0 0 0 0 0", "00:00:00:00:00:00"},
        {"1:2:3", "1 2 3 0 0 0", "01:02:03:00:00:00"},  // the decimal retry keeps what the first read got
    };
    for (const auto& c : cases) {
        mac.SetValueFromString(c.in);
        EXPECT_EQ(mac.GetValue(), c.value) << c.in;
        EXPECT_EQ(text(mac), c.shown) << c.in;
        EXPECT_EQ(mac.AsString(), c.shown) << c.in;
    }
}

TEST_F(CfgTypesTest, SecretsMaskedInCommandTexts) {
    char buf[256];
    CCfgAuthenticationData auth(20531, nullptr);
    auth.SetValueFromString("topsecretkey");
    ASSERT_EQ(auth.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, 2, CFG_NO_PARAM), 0);
    EXPECT_EQ(std::string(buf).find("topsecretkey"), std::string::npos);
    // The mask is eight asterisks for a text of twelve characters, so its length doesn't show
    // either. The parameter 2 is filled in as usual.
    EXPECT_STREQ(buf, "m:6,2,200,6,2,2,3,2,1,********");
    CCfgString community(20428, nullptr);
    EXPECT_TRUE(community.IsSecretValue());
    // No value has been set yet: the default of a secret item is masked as well.
    ASSERT_EQ(community.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, CFG_NO_PARAM, CFG_NO_PARAM), 0);
    EXPECT_STREQ(buf, "k:6,2,200,2,2,2,1,********");
    community.SetValueFromString("private");
    std::string printed;
    EXPECT_EQ(community.PrintValue(printed), "********");
    EXPECT_EQ(auth.PrintValue(printed), "********");
    // The counterpart: an ordinary text item puts its value into both forms unmasked.
    CCfgString name(10006, nullptr);
    EXPECT_FALSE(name.IsSecretValue());
    ASSERT_EQ(name.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, CFG_NO_PARAM, CFG_NO_PARAM), 0);
    EXPECT_STREQ(buf, "k:4,6,1,FACTORY SETTING");
    EXPECT_EQ(name.PrintValue(printed), "FACTORY SETTING");
}

TEST_F(CfgTypesTest, ListParsingAndSelection) {
    // The last argument asks for a default selection. Field 5 names the entry; as it is empty
    // here, the first entry is taken. kYesNoDef2 has "2" there and gets the second one, and with
    // false nothing is selected and both GUID and attribute are -1.
    CCfgList first(kYesNoDef, kYesNoList, nullptr, true);
    EXPECT_EQ(first.GetSelectedItemGUID(), 1);
    CCfgList second(kYesNoDef2, kYesNoList, nullptr, true);
    EXPECT_EQ(second.GetSelectedItemGUID(), 2);
    CCfgList none(kYesNoDef, kYesNoList, nullptr, false);
    EXPECT_EQ(none.GetSelectedItemGUID(), -1);
    EXPECT_EQ(none.GetFenkAttr(), -1);

    // Names match regardless of case and of blanks around them. After a failure the selection
    // depends on the text: an unknown word leaves 0, an unknown number -1. Callers should go by
    // the return value.
    struct Case {
        const char* in;
        int ok;
        int selected;
    } cases[] = {
        {"2", 1, 2},  {"no", 1, 2}, {" Yes ", 1, 1}, {"maybe", 0, 0}, {"not defined", 1, -1},
        {"7", 0, -1},  // a number in no entry leaves nothing selected
    };
    for (const auto& c : cases) {
        CCfgList l(kYesNoDef, kYesNoList, nullptr, true);
        EXPECT_EQ(l.SetValueFromString(c.in), c.ok) << c.in;
        EXPECT_EQ(l.GetSelectedItemGUID(), c.selected) << c.in;
    }
    std::string s;
    CCfgList l(kYesNoDef, kYesNoList, nullptr, true);
    // With nothing selected the two text forms differ: the value text says "not defined", which
    // can be read back in, while the displayed text is empty.
    l.SetValueFromString("not defined");
    EXPECT_EQ(l.GetValueAsString(s), "not defined");
    EXPECT_EQ(l.PrintValue(s), "");
    l.SetSelectedItemGUID(2);
    EXPECT_EQ(l.GetValueAsString(s), "2");
    EXPECT_EQ(l.PrintValue(s), "NO");
    // Neither SetValueFromString nor SetSelectedItemGUID marks the item as modified; SetFenkAttr
    // further down does.
    EXPECT_EQ(l.GetStatusBits(), 0u);

    // A number found in an entry's name.
    CCfgList speeds(10023, 20268, nullptr, true);
    // 9600 is not an attribute but occurs in the name "9600 bit/s", so the entry with attribute 7
    // is selected. The text "7" reaches the same entry by number.
    EXPECT_EQ(speeds.SetValueFromString("9600"), 1);
    EXPECT_EQ(speeds.GetFenkAttr(), 7);
    EXPECT_EQ(speeds.SetValueFromString("7"), 1);
    EXPECT_EQ(speeds.PrintValue(s), "9600 bit/s");

    // SetFenkAttr and the modified mark.
    CCfgList yes(kYesNoDef, kYesNoList, nullptr, true);
    // Attribute 1 is selected already, so the call succeeds without setting the mark.
    EXPECT_TRUE(yes.SetFenkAttr(1));
    EXPECT_FALSE(yes.IsModified());
    EXPECT_TRUE(yes.SetFenkAttr(2));
    EXPECT_TRUE(yes.IsModified());
    // An attribute that no entry has is refused, and the selection stays where it was.
    EXPECT_FALSE(yes.SetFenkAttr(5));
    EXPECT_EQ(yes.GetSelectedItemGUID(), 2);

    int attr = -5;
    EXPECT_TRUE(yes.TranslateItemGUIDToFenkAttr(attr, 1));
    EXPECT_EQ(attr, 1);
    // -5 is put in again so that a failed translation can be seen to leave the output untouched.
    attr = -5;
    EXPECT_FALSE(yes.TranslateItemGUIDToFenkAttr(attr, 9));
    EXPECT_EQ(attr, -5);
    EXPECT_TRUE(yes.TranslateFenkAttrToString(2, s));
    EXPECT_EQ(s, "NO");
    // On failure this translation still writes the name of the first entry; only the empty list
    // below leaves the string alone. The result is therefore to be used only after a true return.
    EXPECT_FALSE(yes.TranslateFenkAttrToString(9, s));
    EXPECT_EQ(s, "YES");
    CCfgList empty(kYesNoDef, 0, nullptr, true);
    s = "keep";
    EXPECT_FALSE(empty.TranslateFenkAttrToString(1, s));
    EXPECT_EQ(s, "keep");

    int guid = 0;
    EXPECT_TRUE(yes.GetListItem(1, s, guid));
    EXPECT_EQ(s, "NO");
    // Indexes run from 0 to 1 for the two entries, and one past the end throws instead of
    // returning false.
    EXPECT_THROW(yes.GetListItem(2, s, guid), std::invalid_argument);

    yes.Save();
    yes.SetSelectedItemGUID(1);
    yes.Restore();
    EXPECT_EQ(yes.GetSelectedItemGUID(), 2);
}

TEST_F(CfgTypesTest, ListStringWithoutTerminatorEndsAtItsEnd) {
    // The separator is the first character, here a comma. Parsing has to end with the string
    // itself, as there is no '!' to stop at, and still keep the last entry.
    CCfgList l(kYesNoDef, kUnterminated, nullptr, true);
    ASSERT_EQ(l.GetListItemCount(), 2);
    EXPECT_EQ(l.GetListItemAt(1)->GetName(), "B");
    EXPECT_EQ(l.GetListItemAt(1)->GetItemGUID(), 2);
}

TEST_F(CfgTypesTest, SelectorLeaves) {
    CCfgIntInt sel(10261, 20252, nullptr, false);
    ASSERT_EQ(sel.GetLeavesCount(), 4);
    EXPECT_EQ(sel.GetSelectedItemGUID(), -1);
    EXPECT_EQ(sel.GetValue1(), -1);
    std::string s;
    EXPECT_EQ(sel.GetValueAsString(s), "not defined");
    // The text holds the choice and then two values, and -1 stands for a value that is not used:
    // choice 2, no first value, second value 30.
    EXPECT_EQ(sel.SetValueFromString("2 -1 30"), 1);
    EXPECT_EQ(sel.PrintValue(s), "Timed mode(SB:30)");
    EXPECT_EQ(sel.GetValue1(), -1);
    EXPECT_EQ(sel.GetValue2(), 30);
    EXPECT_EQ(sel.GetValueAsString(s), "2 -1 30");
    std::string cmd = "unchanged";
    // Unit 1 fills the first conversion and the used value 30 the next one; the -1 is left out.
    sel.GetFenkWriteCmd(cmd, 1);
    EXPECT_EQ(cmd, "m:9,5,1,200,2,30");
    // With -1 as the unit nothing is put in for it. The 30 moves up into the first conversion and
    // the last one stays "%d", so the unit matters for the order too.
    sel.GetFenkWriteCmd(cmd, -1);
    EXPECT_EQ(cmd, "m:9,5,30,200,2,%d");
    EXPECT_EQ(sel.SetValueFromString("0"), 1);  // "Performed": no set command
    // Reset, because a leaf without a set command leaves the string alone, and the previous
    // command would otherwise still be in it.
    cmd = "unchanged";
    sel.GetFenkWriteCmd(cmd, 1);
    EXPECT_EQ(cmd, "unchanged");
    // A choice no leaf has is the node's own, with or without a "None" leaf (below).
    EXPECT_EQ(sel.SetValueFromString("77 0 0"), 1);
    EXPECT_EQ(sel.GetSelectedItemGUID(), -1);
    EXPECT_EQ(sel.GetNodesOwnAttr(), 77);

    CCfgIntInt gen(10246, 10310, nullptr, true);
    // Here a default selection is asked for, and it is the leaf with GUID 99, "None".
    EXPECT_EQ(gen.GetSelectedItemGUID(), 99);
    EXPECT_EQ(gen.SetValueFromString("77 0 0"), 1);
    EXPECT_EQ(gen.PrintValue(s), "Unknown (77 0 0)");
    // No choice in the text: none is taken, not even "None".
    EXPECT_EQ(gen.SetValueFromString(""), 0);
    EXPECT_EQ(gen.PrintValue(s), "");
    EXPECT_EQ(gen.GetSelectedItemGUID(), -1);
    // A negative second value shows as "-" in the displayed text but goes into the command below
    // as -4.
    EXPECT_EQ(gen.SetValueFromString("1 3 -4"), 1);
    EXPECT_EQ(gen.PrintValue(s), "2M interface(FE:3,SB:-)");
    gen.GetFenkWriteCmd(cmd, 2);
    EXPECT_EQ(cmd, "k:5,5,2,200,1,1,3,-4");
    // The first value is 3 already, so no mark is set; the change of the second from -4 to 4 sets
    // it.
    gen.SetValue1(3);
    EXPECT_FALSE(gen.IsModified());
    gen.SetValue2(4);
    EXPECT_TRUE(gen.IsModified());
    EXPECT_EQ(CCfgIntInt::GetNeededParams("k:5,5,%d,200,1,1,%d,%d"), 3);

    gen.Save();
    gen.SetValueFromString("2 9 9");
    gen.Restore();
    // Restore brings back the choice together with both values, although all three were
    // overwritten.
    EXPECT_EQ(gen.GetValueAsString(s), "1 3 4");
}

// The node answers a choice the unit's leaves do not know (a newer node's signal): the item keeps it as
// the node's own, never as the "None" leaf or the first one. It prints as "Unknown (<raw>)", goes into a
// node file in the node's form and comes back from it the same, builds no command, and gives way to a
// leaf the user chooses, which Restore takes back.
TEST_F(CfgTypesTest, AChoiceNoLeafHasStaysTheNodesOwn) {
    struct Row {
        unsigned def, leaves;
        const char* node;
        int attr;
        const char* printed;
        int pick;  // a leaf the user may choose instead
    } rows[] = {
        {10257, 10316, "17 3 4", 17, "Unknown (17 3 4)", 3},
        {10257, 10324, "20 1 2", 20, "Unknown (20 1 2)", 99},  // a signal of the other list
        {10257, 10321, "8", 8, "Unknown (8)", 4},
        {10246, 10310, "3 -1 -1", 3, "Unknown (3)", 1},
        {10261, 20252, "5 -1 30", 5, "Unknown (5 - 30)", 9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.node);
        CCfgIntInt item(r.def, r.leaves, nullptr, true);
        // The rest of the row means nothing without this value, so a failure ends the test here.
        ASSERT_EQ(item.SetValueFromString(r.node), 1);
        EXPECT_EQ(item.GetNodesOwnAttr(), r.attr);
        EXPECT_EQ(item.GetFenkAttr(), -1);
        EXPECT_EQ(item.GetSelectedItemGUID(), -1);
        // Taking over what the node answered is no edit, so nothing is marked as waiting to be
        // sent.
        EXPECT_FALSE(item.IsModified());
        std::string printed, shown, saved, cmd = "unchanged";
        // A -1 at the end is left out and one in between shows as "-": "3 -1 -1" prints as
        // "Unknown (3)" and "5 -1 30" as "Unknown (5 - 30)".
        EXPECT_EQ(item.PrintValue(printed), r.printed);
        EXPECT_EQ(item.ShownValue(shown), r.printed);
        item.GetFenkWriteCmd(cmd, 1);
        EXPECT_EQ(cmd, "unchanged");
        char buffer[64] = "x";
        // The return is 0 although there is nothing to send, so a caller has to look for the empty
        // buffer, not for an error.
        EXPECT_EQ(item.GetExpandedFenkWriteCmd(buffer, sizeof buffer, 1, 8, CFG_NO_PARAM), 0);
        EXPECT_STREQ(buffer, "");
        // The node file's value gives the same back.
        item.GetValueAsString(saved);
        CCfgIntInt reopened(r.def, r.leaves, nullptr, true);
        ASSERT_EQ(reopened.SetValueFromString(saved), 1);
        EXPECT_EQ(reopened.GetNodesOwnAttr(), r.attr);
        EXPECT_EQ(reopened.PrintValue(printed), r.printed);
        // The user's choice replaces it and is to send; Restore brings the node's own back.
        item.Save();
        ASSERT_TRUE(item.SetFenkAttr(r.pick));
        EXPECT_TRUE(item.IsModified());
        // The two kinds of choice exclude each other: once a leaf is picked, the node's own
        // attribute is gone.
        EXPECT_EQ(item.GetNodesOwnAttr(), std::nullopt);
        EXPECT_EQ(item.GetFenkAttr(), r.pick);
        item.Restore();
        EXPECT_EQ(item.GetNodesOwnAttr(), r.attr);
        EXPECT_EQ(item.PrintValue(printed), r.printed);
    }
}

TEST_F(CfgTypesTest, CommandOnlyItem) {
    CCfgVoid v(kVoidCmd, nullptr);
    std::string s = "caller";
    // The item has no value, so the caller's string comes back as it was, not emptied.
    EXPECT_EQ(v.GetValueAsString(s), "caller");
    EXPECT_EQ(v.SetValueFromString("x"), 1);
    v.SetAsModified();
    v.Save();
    CfgItemMarks::ClearAll(v);
    // Save and Restore have no value to carry here, but the modified mark has to return.
    v.Restore();
    EXPECT_TRUE(v.IsModified());
}

// An item whose value was unknown (never read, or a node file without it) holds a value once one is set
// from text, and a send writes it; before, the numeric items stayed unknown, their write was skipped as
// if it had succeeded and the user's value was dropped with its unsent mark.
TEST_F(CfgTypesTest, AValueSetFromTextIsNoLongerUnknown) {
    CCfgInt i(10036, nullptr);
    CCfgUInt u(kUIntRange, nullptr);
    CCfgIP ip(20416, nullptr);
    CCfgFloatLike f(kFixed100, 100, nullptr);
    CCfgString s(10017, nullptr);
    CCfgHexString mac(20399, nullptr);
    CCfgList l(kYesNoDef, kYesNoList, nullptr, true);
    CCfgIntInt sel(10261, 20252, nullptr, false);
    // One item of each type, with a text it accepts and, where there is one, a text it refuses.
    struct Case {
        CCfgObject* item;
        const char* good;
        const char* bad;  // nullptr: every text is a value
    } cases[] = {
        {&i, "900", "abc"},   {&u, "900", "abc"},       {&ip, "10.0.0.1", "300.1.1.1"},
        {&f, "0.5", "abc"},   {&s, "text", nullptr},    {&mac, "00:1a:2b:3c:4d:5e", nullptr},
        {&l, "no", "maybe"},  {&sel, "2 -1 30", nullptr},
    };
    for (const Case& c : cases) {
        c.item->SetValueUnknown(true);
        // The refused text has to come first: once the good one has cleared the unknown state, it
        // could no longer be seen whether the bad one left it alone.
        if (c.bad) {
            EXPECT_EQ(c.item->SetValueFromString(c.bad), 0) << c.bad;
            EXPECT_TRUE(c.item->IsValueUnknown()) << c.bad << ": a text that is no value made one";
        }
        EXPECT_EQ(c.item->SetValueFromString(c.good), 1) << c.good;
        EXPECT_FALSE(c.item->IsValueUnknown()) << c.good;
    }
    // "not defined" selects nothing: still no value of the node's.
    l.SetValueUnknown(true);
    // A return of 1 alone doesn't mean that there is a value: the text is accepted, but the item
    // stays unknown.
    EXPECT_EQ(l.SetValueFromString("not defined"), 1);
    EXPECT_TRUE(l.IsValueUnknown());
}
