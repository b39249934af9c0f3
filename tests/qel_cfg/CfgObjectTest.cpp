/*
 * Checks what the configuration items have in common: taking fields out of a '|'-separated
 * definition, the read and modified marks, property bits, expanding command templates, the options
 * for a send and the mapping of link results. The fixture adds the test strings before an item is
 * built, because an item looks up its definition by string id in its constructor. Near-end and
 * far-end items then go through the same expansion calls, and a far-end command comes out wrapped
 * in a prefix with hop and unit. The plain TEST cases at the end cover the helpers below the items
 * and need no strings.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgIP.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgTemplate.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/CfgVoid.h"
#include "CfgItems/QelFemUtil.h"
#include "CfgTestDefs.h"

using namespace cfgtest;

namespace {

// Tests that build items must use this fixture: without its SetUp the ids from 90001 up have no
// text, and an item built from one would behave like the missing definition tested below.
class CfgObjectTest : public ::testing::Test {
protected:
    // Runs before each test, but the static inside AddTestStrings adds the strings on the first
    // call only. A test can therefore also be run alone.
    void SetUp() override { AddTestStrings(); }
};

// Exposes the protected link-option step.
template <class T>
class Probe : public T {
public:
    using T::T;
    // The reference parameters come back in the order options, baud rate, address. The this-> is
    // needed because T is a template parameter: without it the compiler would not look for
    // GENSendOptions in the base class.
    void options(int& o, int& b, int& a) { this->GENSendOptions(o, b, a); }
};

}  // namespace

TEST_F(CfgObjectTest, DefinitionFieldHelpers) {
    // Fields count from 0 after the leading '|': 0 GUID, 1 name, 2 write template, 3 read
    // template, 4 property bits, 5 default, 6 minimum, 7 maximum, 8 unit. Field 5 is empty here.
    const std::string d = "|1211|Fault Code pre delay|k:6,6,1,%d,%d,4,1,%d|k:6,6,1,%d,%d,4,0|0||0|65535|ms";
    EXPECT_EQ(GetDefStringField(d, 0), "1211");
    EXPECT_EQ(GetDefStringField(d, 1), "Fault Code pre delay");
    EXPECT_EQ(GetDefStringField(d, 3), "k:6,6,1,%d,%d,4,0");
    EXPECT_EQ(GetDefStringField(d, 5), "");
    EXPECT_EQ(GetDefStringField(d, 8), "ms");
    // An index past the last field gives the same empty text as an empty field, so a caller can't
    // tell the two apart.
    EXPECT_EQ(GetDefStringField(d, 20), "");
    EXPECT_EQ(GetDefStringField("", 0), "");
    EXPECT_EQ(GetDefStringFieldLong(d, 7), 65535);
    // Text without a leading number reads as 0; the next check shows that a blank before the
    // number is skipped and letters after it end it.
    EXPECT_EQ(GetDefStringFieldLong(d, 1), 0);
    EXPECT_EQ(GetDefStringFieldInt("| -12abc", 0), -12);
    EXPECT_EQ(GetDefStringFieldULong("|4294967295", 0), 4294967295ul);
    EXPECT_EQ(GetDefStringFieldULong("|x", 0), 0ul);
    // In binary floating point 1.15 * 100 comes out just below 115, so merely cutting off the
    // fraction would give 114. The helper has to round.
    EXPECT_EQ(GetDefStringFieldScaled("|1.15", 0, 100), 115);
    EXPECT_EQ(GetDefStringFieldScaled("|-2.97", 0, 100), -297);
    EXPECT_EQ(GetDefStringFieldScaled("|abc", 0, 100), 0);
}

TEST_F(CfgObjectTest, BitsFields) {
    struct Case {
        const char* def;
        std::uint32_t bits;
    } cases[] = {
        {"|1|n|||10000", 0x10},
        {"|1|n|||1x1", 5},
        {"|1|n|||", 0},
        {"|1|n|||10000000000000000000", 0x80000},
        {"|1|n|||100000000000000000000", 0x100000},
        {"|1|n|||1000000000000000000000000000000000000001", 0x80000000},
    };
    for (const auto& c : cases) EXPECT_EQ(GetDefStringFieldBits(c.def, 4), c.bits) << c.def;
}

TEST_F(CfgObjectTest, ParsesDefinitionWithoutPrivatePart) {
    // This definition stops after the write template. The later fields come out empty or 0, and
    // the item counts as read already although no read took place.
    CCfgString s(kAddTrap, nullptr);
    EXPECT_EQ(s.GetGUID(), 1529u);
    EXPECT_EQ(s.GetName(), "Add trap destination");
    EXPECT_EQ(s.GetWriteTemplate(), "k:6,2,200,2,1,1,1,1%s");
    EXPECT_EQ(s.GetReadTemplate(), "");
    EXPECT_EQ(s.GetPropertyBits(), 0u);
    EXPECT_TRUE(s.IsReadAlready());
    EXPECT_EQ(s.GetValue(), "");
}

TEST_F(CfgObjectTest, MissingDefinitionKeepsConstructorValues) {
    // No string has this id, so no field is parsed. A definition that exists but leaves its
    // maximum empty gives 65500 instead, as kIntNoMax shows in the type tests.
    CCfgInt i(kMissingRes, nullptr);
    EXPECT_EQ(i.GetGUID(), 0u);
    EXPECT_EQ(i.GetName(), "");
    EXPECT_EQ(i.GetMax(), 0);  // no 65500 default without a definition
    // The last argument asks for a default selection, yet with no entries to choose from the
    // selection stays -1.
    CCfgList l(kMissingRes, kMissingRes, nullptr, true);
    EXPECT_EQ(l.GetListItemCount(), 0);
    EXPECT_EQ(l.GetSelectedItemGUID(), -1);
}

TEST_F(CfgObjectTest, FarEndConstructorSetsBitAndHop) {
    CCfgInt near(10019, nullptr);
    EXPECT_FALSE(near.IsFarEndCommand());
    EXPECT_EQ(near.GetHopId(), -1);
    // The three-argument constructor takes the hop first. The far-end bit and the hop change
    // together: going back to the near end also resets the hop to -1.
    CCfgInt far(2, 10019, nullptr);
    EXPECT_TRUE(far.IsFarEndCommand());
    EXPECT_EQ(far.GetHopId(), 2);
    far.MakeItBeNearEndCommand();
    EXPECT_FALSE(far.IsFarEndCommand());
    EXPECT_EQ(far.GetHopId(), -1);
    near.MakeItBeFarEndCommand(3);
    EXPECT_TRUE(near.IsFarEndCommand());
    EXPECT_EQ(near.GetHopId(), 3);
}

TEST_F(CfgObjectTest, StatusBitsAndUndo) {
    CCfgInt i(10019, nullptr);
    EXPECT_EQ(i.GetStatusBits(), 0u);
    i.SetAsRead();
    i.SetAsModified();
    // ClearEdit returns the marks that are left: of read (1) and modified (2) only 1 remains.
    // ResetRead below does the reverse and leaves 2.
    EXPECT_EQ(CfgItemMarks::ClearEdit(i), 1u);
    i.SetAsModified();
    EXPECT_EQ(i.ResetRead(), 2u);
    EXPECT_TRUE(i.IsModified());
    i = 17L;
    i.Save();
    EXPECT_TRUE(i.IsSaved());
    i = 20L;
    // The marks are wiped between Save and Restore, so the modified mark (2) expected afterwards
    // must come from Restore, just as the 17 does.
    CfgItemMarks::ClearAll(i);
    i.Restore();
    EXPECT_EQ(i.GetValue(), 17);
    EXPECT_EQ(i.GetStatusBits(), 2u);
    i = 30L;
    i.Restore();  // as often as called
    EXPECT_EQ(i.GetValue(), 17);
}

TEST_F(CfgObjectTest, PropertySettersAndClearers) {
    CCfgInt i(10019, nullptr);
    i.SetPropertyBit_SetLMPBaudRate();
    i.SetPropertyBit_CutLMP();
    // 0x1080 is the baud rate bit 0x1000 together with the cut bit 0x80. The single clear call
    // that follows must remove both.
    EXPECT_EQ(i.GetPropertyBits(), 0x1080u);
    i.ClearPropertyBit_LMPBaudRate_CutLMP();
    EXPECT_EQ(i.GetPropertyBits(), 0u);
    i.SetPropertyBit_SetFenkPBaudRate();
    i.SetPropertyBit_CutFenkP();
    i.ClearPropertyBit_FenkPBaudRate_CutFenkP();
    EXPECT_EQ(i.GetPropertyBits(), 0u);
    i.SetPropertyBit_ReturnsAlwaysError();
    EXPECT_EQ(i.ReturnsAlwaysError(), 1);
    i.ClearPropertyBit_ReturnsAlwaysError();
    EXPECT_EQ(i.ReturnsAlwaysError(), 0);
    // This answer is 1 while bit 0x400 is absent and turns to 0 once it is set, so the bit
    // excludes an item instead of marking it.
    EXPECT_EQ(i.IsRpvItem(), 1);
    i.SetPropertyBits(0x400);
    EXPECT_EQ(i.IsRpvItem(), 0);
}

TEST_F(CfgObjectTest, ResultMapping) {
    // The sign of the link code alone doesn't decide. 0x03012402 is positive and still a failure,
    // while 0x12345 is positive and becomes 0. Negative codes without a result of their own, such
    // as 0x80000001, fall back to the general QEL_E_CFG_COMMAND_FAILED.
    struct Case {
        std::uint32_t link;
        long mapped;
        int failed;
    } cases[] = {
        {0, 0, 0},
        {0x03012401, 0, 0},  // bare CR
        {0x12345, 0, 0},
        {0x03012402, QEL_E_CFG_ILLEGAL_COMMAND, 1},
        {0x03012403, QEL_E_CFG_MISSING_RIGHTS, 1},
        {0x03012404, QEL_E_CFG_FUNCTIONAL_ERROR, 1},
        {0x03012409, QEL_E_CFG_NODE_BUSY, 1},
        {0x83011804, QEL_E_CFG_COMMAND_FAILED_LINK, 1},
        {0x83011805, QEL_E_CFG_COMMAND_FAILED, 1},
        {0x80000001, QEL_E_CFG_COMMAND_FAILED, 1},
    };
    for (const auto& c : cases) {
        // The step through int32_t makes 0x80000001 negative even where long has 64 bits; without
        // it the value would be a large positive number. The call below rewrites r in place, so r
        // may be compared with the mapped result only after it.
        long r = static_cast<std::int32_t>(c.link);
        EXPECT_EQ(CCfgObject::CFG_FENKCOMMAND_FAILED(r), c.failed) << std::hex << c.link;
        EXPECT_EQ(r, c.mapped) << std::hex << c.link;
    }
}

TEST_F(CfgObjectTest, ReadCommandExpansion) {
    char buf[256];
    CCfgInt pre(10036, nullptr);  // k:6,6,1,%d,%d,4,0
    EXPECT_EQ(pre.GetExpandedFenkReadCmd(buf, sizeof buf, 1, 2, 3), 0);
    EXPECT_STREQ(buf, "k:6,6,1,2,3,4,0");
    // Neither parameter: the template as it is.
    EXPECT_EQ(pre.GetExpandedFenkReadCmd(buf, sizeof buf, 1, CFG_NO_PARAM, CFG_NO_PARAM), 0);
    EXPECT_STREQ(buf, "k:6,6,1,%d,%d,4,0");
    // Far end: wrapped with hop and unit, then p1 filled in.
    CCfgString far(1, kFarRead, nullptr);
    // The prefix "k:20,1,1,5," carries hop 1 and unit 5 as finished digits. The first conversion
    // left is therefore the one in "k:4,4,%d,0", and p1 lands there.
    EXPECT_EQ(far.GetExpandedFenkReadCmd(buf, sizeof buf, 5, 1, CFG_NO_PARAM), 0);
    EXPECT_STREQ(buf, "k:20,1,1,5,k:4,4,1,0");
    // Empty template: empty buffer, 0.
    CCfgString addTrap(kAddTrap, nullptr);
    // The buffer starts out non-empty, so the empty text below proves that the call wrote the zero
    // byte itself.
    buf[0] = 'x';
    EXPECT_EQ(addTrap.GetExpandedFenkReadCmd(buf, sizeof buf, 1, CFG_NO_PARAM, CFG_NO_PARAM), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(CfgObjectTest, ExpansionIsBoundedByTheBuffer) {
    CCfgInt pre(10036, nullptr);
    char buf[32];
    std::memset(buf, 'z', sizeof buf);
    // Shorter than the template.
    EXPECT_EQ(pre.GetExpandedFenkReadCmd(buf, 10, 1, 2, 3), QEL_E_FAIL);
    // Long enough for the template, too short for the expanded command and its zero byte.
    EXPECT_EQ(pre.GetExpandedFenkReadCmd(buf, 15, 1, 22222, 33333), QEL_E_FAIL);
    // The call was told 15 bytes, so index 15 is the first one it must not touch. The fill with
    // 'z' makes a stray write visible.
    EXPECT_EQ(buf[15], 'z');
    // A far-end write that no longer fits the caller's buffer is refused, not written past.
    CCfgInt far(1, 10036, nullptr);
    EXPECT_EQ(far.GetExpandedFenkWriteCmd(buf, 20, 5, 1, 2), QEL_E_FAIL);
    EXPECT_EQ(buf[20], 'z');
    // The wrapped command has 28 characters, 11 of prefix and 17 of command, and needs 29 bytes
    // with its zero byte. That fits the 32 given here but not the 20 given above.
    EXPECT_EQ(far.GetExpandedFenkWriteCmd(buf, sizeof buf, 5, 1, 2), 0);
    EXPECT_STREQ(buf, "k:20,1,1,5,k:6,6,1,1,2,4,1,0");
}

TEST_F(CfgObjectTest, WriteCommandsOfEachType) {
    char buf[256];
    CCfgInt i(10036, nullptr);
    i = 250L;
    // p1 and p2 fill the first two conversions and the item's value takes the next one, hence 2, 3
    // and then 250.
    EXPECT_EQ(i.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, 2, 3), 0);
    EXPECT_STREQ(buf, "k:6,6,1,2,3,4,1,250");
    CCfgInt neg(10108, nullptr);  // Maximum TX-power, default -1
    EXPECT_EQ(neg.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, CFG_NO_PARAM, CFG_NO_PARAM), 0);
    EXPECT_STREQ(buf, "k:6,5,1,100,2,2,1,-1");
    CCfgUInt hop(10139, nullptr);  // %lx
    // The conversion in the template picks the number base: %lx writes the value as lower-case hex
    // without a prefix.
    hop = 0xABCDEFul;
    EXPECT_EQ(hop.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, CFG_NO_PARAM, CFG_NO_PARAM), 0);
    EXPECT_STREQ(buf, "k:6,200,4,1,abcdef");
    CCfgUInt big(10106, nullptr);
    // 4000000000 is above the signed 32-bit limit of 2147483647, so a signed path would print a
    // negative number here.
    big = 4000000000ul;
    EXPECT_EQ(big.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, CFG_NO_PARAM, CFG_NO_PARAM), 0);
    EXPECT_STREQ(buf, "k:6,5,1,100,1,1,1,4000000000");
    CCfgVoid v(kVoidCmd, nullptr);
    EXPECT_EQ(v.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, CFG_NO_PARAM, CFG_NO_PARAM), 0);
    EXPECT_STREQ(buf, "k:11,200,1,1");
    // Built without a default selection, the list has no attribute to write, so the expansion
    // fails until an entry is chosen.
    CCfgList l(kYesNoDef, kYesNoList, nullptr, false);
    EXPECT_EQ(l.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, CFG_NO_PARAM, CFG_NO_PARAM), QEL_E_FAIL);
    l.SetSelectedItemGUID(2);
    EXPECT_EQ(l.GetExpandedFenkWriteCmd(buf, sizeof buf, 1, CFG_NO_PARAM, CFG_NO_PARAM), 0);
    EXPECT_STREQ(buf, "k:6,9,1,2");
}

TEST_F(CfgObjectTest, SendOptionsPerPortAndBit) {
    // 0 options, baud -1 and address -1 stand for "nothing to do". The same item gives different
    // answers by port: kCutOnly yields option 2 on port 1 but 0 on port 0, and kEthIP yields
    // option 4 on port 2 only.
    struct Case {
        unsigned int def;
        int port;
        long portResult;
        int attr;  // list attribute to select, or int value
        int options, baud, address;
    } cases[] = {
        {kBaudList, 1, 0, 7, 0, 9600, -1},  // local port changes its own speed
        {kBaudList, 0, 0, 7, 0, -1, -1},    // bus port: nothing to do
        {kBaudList, 2, 0, 11, 0, 115200, -1}, {kBaudList, 1, 0, 12, 0, -1, -1},  // no speed for attribute 12
        {kBaudList, 1, -1, 7, 0, -1, -1},                                        // port query failed
        {kCutOnly, 1, 0, 0, 2, -1, -1},  // only cuts the port it talks through
        {kCutOnly, 0, 0, 0, 0, -1, -1},       {kEthIP, 2, 0, 0, 4, -1, -1},     {kEthIP, 1, 0, 0, 0, -1, -1},
        {kLmpAddr, 1, 0, 44, 0, -1, 44},      {kLmpAddr, 0, 0, 44, 0, -1, -1},
    };
    for (const auto& c : cases) {
        FakeParent parent(c.port, c.portResult);
        // -9 is not a value expected in any row, so an output that GENSendOptions leaves unset
        // fails the comparison.
        int o = -9, b = -9, a = -9;
        if (c.def == kBaudList) {
            Probe<CCfgList> item(c.def, 20268, &parent, false);  // speeds with attributes 3 to 11
            // Attribute 12 is in no entry of list 20268, so SetFenkAttr fails and the number is
            // tried as an entry GUID; the row expects no baud rate for it.
            if (!item.SetFenkAttr(c.attr)) item.SetSelectedItemGUID(c.attr);
            item.options(o, b, a);
        } else if (c.def == kEthIP) {
            Probe<CCfgIP> item(c.def, &parent);
            item.options(o, b, a);
        } else {
            Probe<CCfgInt> item(c.def, &parent);
            // Probe's own implicit assignment operators hide the one from CCfgInt that takes a
            // long, so it is reached through a reference to the base.
            static_cast<CCfgInt&>(item) = static_cast<long>(c.attr);
            item.options(o, b, a);
        }
        EXPECT_EQ(o, c.options) << c.def << " port " << c.port;
        EXPECT_EQ(b, c.baud) << c.def << " port " << c.port;
        EXPECT_EQ(a, c.address) << c.def << " port " << c.port;
    }
    // No parent: nothing.
    Probe<CCfgInt> orphan(kCutOnly, nullptr);
    int o = -9, b = -9, a = -9;
    orphan.options(o, b, a);
    EXPECT_EQ(o, 0);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(a, -1);
}

TEST_F(CfgObjectTest, SendableText) {
    EXPECT_TRUE(CfgIsSendableText(""));
    EXPECT_TRUE(CfgIsSendableText("plain"));
    // CR and LF pass only as a pair in this order. Either one alone is refused, also at the end of
    // the text.
    EXPECT_TRUE(CfgIsSendableText("a\r\nb"));
    EXPECT_FALSE(CfgIsSendableText("a\rb"));
    EXPECT_FALSE(CfgIsSendableText("a\nb"));
    EXPECT_FALSE(CfgIsSendableText("a\r"));
    // The explicit length keeps the zero byte in the string; built from the literal alone it would
    // be just "a" and pass.
    EXPECT_FALSE(CfgIsSendableText(std::string("a\0b", 3)));
}

TEST(CfgTemplate, FormatsConversionsSafely) {
    EXPECT_EQ(CfgFormatTemplate("k:6,%d,%d", {1, 2}), "k:6,1,2");
    EXPECT_EQ(CfgFormatTemplate("%lu", {4294967295u}), "4294967295");
    // Numbers are treated as 32 bits and take their sign from the conversion, not from the
    // argument: -1 under %u is 4294967295, and the next line goes the other way.
    EXPECT_EQ(CfgFormatTemplate("%u", {-1}), "4294967295");
    EXPECT_EQ(CfgFormatTemplate("%d", {4294967295u}), "-1");
    EXPECT_EQ(CfgFormatTemplate("%lx,%x,%X", {255, 10, 10}), "ff,a,A");
    EXPECT_EQ(CfgFormatTemplate("%2x:%02x", {5, 5}), " 5:05");
    EXPECT_EQ(CfgFormatTemplate("m:10,1,%s", {"pw%d"}), "m:10,1,pw%d");  // text is not a format
    EXPECT_EQ(CfgFormatTemplate("k:%s", {12}), "k:12");
    EXPECT_EQ(CfgFormatTemplate("k:%d,%d", {7}), "k:7,%d");  // nothing left: stays
    EXPECT_EQ(CfgFormatTemplate("100%% %d", {3}), "100% 3");
    EXPECT_EQ(CfgFormatTemplate("k:%d,%q", {1}), "k:1,%q");
    // A width or precision beyond the widest number text is that width: the number still shows.
    EXPECT_EQ(CfgFormatTemplate("%099d", {5}), std::string(62, '0') + "5");
    // The width is capped at 63 characters, so 255 becomes 61 zeros and "ff". The two lines below
    // reach the same 63 through a precision and through left alignment.
    EXPECT_EQ(CfgFormatTemplate("%0739551616x", {255}), std::string(61, '0') + "ff");
    EXPECT_EQ(CfgFormatTemplate("%.99d", {7}), std::string(62, '0') + "7");
    EXPECT_EQ(CfgFormatTemplate("%-70d|", {3}), "3" + std::string(62, ' ') + "|");
    EXPECT_EQ(CfgFormatTemplate("%", {1}), "%");
    // %d, %d, %lu and %s count; %% prints a percent sign and takes no argument.
    EXPECT_EQ(CfgCountConversions("k:6,6,1,%d,%d,4,1,%lu %% %s"), 4);
}

TEST(CfgFemUtil, WrapsCommands) {
    // The prefix length depends on the digits of the unit: "k:20,1,2,0," has 11 characters, and
    // unit 126 adds two more.
    EXPECT_EQ(CQelFemUtil::GetSizeOfCmdPrefix(2, 0), 11);
    EXPECT_EQ(CQelFemUtil::GetSizeOfCmdPrefix(1, 126), 13);
    EXPECT_EQ(CQelFemUtil::GetSizeOfCmdPrefix(1, 5), 11);
    EXPECT_EQ(CQelFemUtil::GetFeFEM(), 126u);

    unsigned char buf[17] = "m:4,1";
    unsigned int unit = 0;
    int length = 5;
    // Wrapping needs 11 characters of prefix, 5 of command and a zero byte, 17 in all. With 16 the
    // call must fail and leave buffer, length and unit as they were.
    EXPECT_EQ(CQelFemUtil::Command2FEMCommand(2, unit, buf, length, 16), QEL_E_INVALIDARG);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "m:4,1");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(unit, 0u);
    // The unit is input and output: its old value 0 goes into the prefix, and the caller gets back
    // 126, the number GetFeFEM returns.
    EXPECT_EQ(CQelFemUtil::Command2FEMCommand(2, unit, buf, length, 17), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "k:20,1,2,0,m:4,1");
    EXPECT_EQ(length, 16);
    EXPECT_EQ(unit, 126u);

    unsigned char empty[16] = {};
    unit = 3;
    length = 0;
    EXPECT_EQ(CQelFemUtil::Command2FEMCommand(1, unit, empty, length, sizeof empty), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(empty), "k:20,1,1,3,");

    // Wrapping doesn't format: the %d conversions must survive so that the parameters can be
    // filled in afterwards.
    unsigned char tmpl[64] = "k:6,6,1,%d,%d,4,0";
    unit = 7;
    length = 17;
    EXPECT_EQ(CQelFemUtil::Command2FEMCommand(1, unit, tmpl, length, sizeof tmpl), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(tmpl), "k:20,1,1,7,k:6,6,1,%d,%d,4,0");

    // The number is hop * 1000 + unit: 4012 splits into hop 4 and unit 12. 999 has hop 0 and is
    // near end, while 1000 is already far end with unit 0.
    struct Fe {
        unsigned int number;
        bool far;
        int hop;
        unsigned int unit;
    } fes[] = {{1000, true, 1, 0}, {999, false, 0, 999}, {4012, true, 4, 12}, {2003, true, 2, 3}};
    for (const auto& f : fes) {
        EXPECT_EQ(CQelFemUtil::IsFarEndFeNumber(f.number), f.far) << f.number;
        EXPECT_EQ(CQelFemUtil::HopOfFeNumber(f.number), f.hop) << f.number;
        EXPECT_EQ(CQelFemUtil::FarUnitOfFeNumber(f.number), f.unit) << f.number;
    }
    EXPECT_EQ(CQelFemUtil::MakeFeNumber(2, 3), 2003u);
}

TEST(CfgResults, EveryCodeIsNegativeAndNamed) {
    int count = 0;
    const QelResultEntry* names = QelResultNames(count);
    ASSERT_GE(count, 63);
    for (int i = 0; i < count; ++i) {
        EXPECT_LT(names[i].value, 0) << names[i].name;
        // The lookup goes from value back to name, so two entries that share a value under
        // different names would fail here.
        EXPECT_STREQ(QelResultName(names[i].value), names[i].name);
    }
    EXPECT_EQ(QEL_E_CFG_COMMAND_FAILED, static_cast<long>(static_cast<std::int32_t>(0x82330401u)));
    EXPECT_EQ(QEL_E_FAIL, static_cast<long>(static_cast<std::int32_t>(0x8000FFDEu)));
    EXPECT_EQ(QEL_W_UNIT_VERSIONS_INCOMPATIBLE, static_cast<long>(static_cast<std::int32_t>(0x82101005u)));
    EXPECT_STREQ(QelResultName(QEL_E_STOPPED), "QEL_E_STOPPED");
    // A value without an entry gives a null pointer, which a caller has to check before printing
    // it.
    EXPECT_EQ(QelResultName(0), nullptr);
}
