/*
 * Checks how table rows turn into bytes, command text and display text and back, using buffers
 * built in memory. Row objects are filled field by field, then encoded or printed, and the results
 * are compared with fixed bytes or decoded again. The whole-table decoders get buffers of chosen
 * lengths, which pins down which sizes they refuse and which they trim. The last test registers
 * the table items first, then asks the factories for objects by id or by kind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CfgItems/tables/TableRows.h"
#include "CfgItems/tables/TableText.h"

using namespace cfgtables;
using Bytes = std::vector<std::uint8_t>;

TEST(TableAddress, TextToDword) {
    // Text without a dot is read as a plain number, so "77" gives 77. Dotted text fills from the
    // top byte down and leaves missing parts zero, so "1.2" gives 0x01020000. Blanks around the
    // parts are skipped, and a leading dot gives 0.
    struct Case {
        const char* text;
        std::uint32_t value;
    } cases[] = {{"10.0.0.1", 0x0A000001u},         {".1.2.3", 0u},       {"77", 77u},
                 {" 192 . 168 .0. 1", 0xC0A80001u}, {"1.2", 0x01020000u}, {"", 0u}};
    for (const auto& c : cases) EXPECT_EQ(cfgtables::IPTextToDWORD(c.text), c.value) << c.text;
    EXPECT_EQ(cfgtables::DWORDToIPText(0xC0A80001u), "192.168.0.1");
}

TEST(TableAddress, AtolSaturatesAndStopsAtText) {
    EXPECT_EQ(atolText("  -12x"), -12);
    EXPECT_EQ(atolText("99999999999999999999"), 2147483647);
    EXPECT_EQ(atolText("abc"), 0);
}

TEST(TableRows, RouteRowRoundTrip) {
    ipFenkRouteEntry r;
    r.header = {1, 2, 3, 4};
    r.flag = 7;
    r.index = 0x0102;
    r.destination = 0x0A000000;
    r.mask = 0xFF000000;
    r.nextHop = 0x0A000001;
    // Four header bytes, one flag byte, two index bytes and three 4-byte addresses make 19. The
    // index therefore sits at offsets 5 and 6, high byte first.
    Bytes b(19);
    r.encode(b.data());
    EXPECT_EQ(b[5], 0x01);
    EXPECT_EQ(b[6], 0x02);
    const auto back = ipFenkRouteEntry::decode(b.data());
    EXPECT_EQ(back.index, r.index);
    EXPECT_EQ(back.nextHop, r.nextHop);
    EXPECT_EQ(back.header, r.header);
}

TEST(TableRows, RouteTableIgnoresShortRemainder) {
    // 45 bytes hold two 19-byte rows, and the 7 left over are dropped without an error.
    Bytes data(19 * 2 + 7, 0);
    EXPECT_EQ(decodeRoutes(data.data(), data.size()).size(), 2u);
    EXPECT_TRUE(decodeRoutes(data.data(), 18).empty());
    EXPECT_TRUE(decodeRoutes(nullptr, 0).empty());
}

TEST(TableRows, ExactRecordTables) {
    // ok with zero rows is a valid empty table, which callers can tell apart from a refused
    // answer, where the optional has no value.
    struct Case {
        std::size_t length;
        bool ok;
        std::size_t rows;
    };
    // Virtual links: header + 11-byte records.
    for (const Case& c : {Case{4, true, 0}, Case{15, true, 1}, Case{16, false, 0}, Case{3, false, 0}}) {
        // For virtual links, 15 - 4 = 11 is one record, while 16 leaves one byte too many and 3
        // cannot hold the header.
        Bytes d(c.length, 0);
        const auto rows = decodeVirtualLinks(d.data(), d.size());
        EXPECT_EQ(rows.has_value(), c.ok) << c.length;
        if (rows) {
            EXPECT_EQ(rows->size(), c.rows);
        }
    }
    // VLAN records take 8 bytes: 4 + 2 * 8 = 20 is accepted, while 19 leaves 15 and the whole
    // answer is refused.
    for (const Case& c : {Case{4, true, 0}, Case{20, true, 2}, Case{19, false, 0}}) {
        Bytes d(c.length, 0);
        const auto rows = decodeVlans(d.data(), d.size());
        EXPECT_EQ(rows.has_value(), c.ok) << c.length;
        if (rows) {
            EXPECT_EQ(rows->size(), c.rows);
        }
    }
    for (const Case& c : {Case{4, true, 0}, Case{18, true, 1}, Case{19, false, 0}}) {
        Bytes d(c.length, 0);
        const auto rows = decodeNeighbours(d.data(), d.size());
        EXPECT_EQ(rows.has_value(), c.ok) << c.length;
    }
}

TEST(TableRows, IndexListCountsWholeIndexes) {
    // Answer of 13 bytes: data 12 = header + 2 indexes.
    Bytes d{0, 0x31, 0, 8, 0, 0, 0, 1, 0, 0, 0, 9};
    EXPECT_EQ(decodeIndexList(d.data(), d.size()), (std::vector<std::int32_t>{1, 9}));
    // Unlike the exact record tables, a cut-off tail is tolerated here: 11 - 4 = 7 bytes give one
    // whole index, and the last 3 are ignored.
    EXPECT_EQ(decodeIndexList(d.data(), 11).size(), 1u);
    EXPECT_TRUE(decodeIndexList(d.data(), 4).empty());
    // Shorter than the header, where an unsigned length minus 4 would wrap to a huge count.
    EXPECT_TRUE(decodeIndexList(d.data(), 2).empty());
}

TEST(TableRows, FreshTrapRowFrameAndProtocol) {
    fmFenkTrapDestEntry r;
    EXPECT_EQ(r.bytes[0], 0x00);
    EXPECT_EQ(r.bytes[1], 0x31);
    // High byte first, 0x01 0x15 is 277. Four leading bytes plus 277 give offset 281, where the
    // carriage return (13) stands.
    EXPECT_EQ(r.bytes[2], 0x01);
    EXPECT_EQ(r.bytes[3], 0x15);
    EXPECT_EQ(r.bytes[281], 13);
    EXPECT_EQ(r.protocol(), 1);
    EXPECT_EQ(r.bytes[140], 1);
    // The community is cut to 128 characters, so an overlong one cannot run into the bytes behind
    // it.
    r.setCommunity(std::string(200, 'c'));
    EXPECT_EQ(r.community().size(), 128u);
    EXPECT_EQ(r.bytes[136], 0);  // the field after the community stays zero
    r.setIndex(3);
    r.setAddress(0x0A000001);
    r.setPort(162);
    r.setOwner("ops");
    // The community is left blank by default although one is set; passing true prints it.
    EXPECT_EQ(r.rowText(), "INDEX:3 COMMUNITY: PROTOCOL:1 IP:10.0.0.1 PORT:162 OWNER:ops STATUS:0");
    EXPECT_NE(r.rowText(true).find(std::string(128, 'c')), std::string::npos);
}

TEST(TableRows, NtpCommandText) {
    FenkNtpServerEntry r;
    r.slot = 2;
    r.setIndex(3);
    r.setAddress(0x0A000001);
    r.setPreferred(1);
    r.setStatus(4);
    EXPECT_EQ(r.commandText(), "2,3,0x0a000001,1,4");
    // A slot of 150 is sent as 0, and the other fields are unchanged.
    r.slot = 150;
    EXPECT_EQ(r.commandText(), "0,3,0x0a000001,1,4");
    EXPECT_EQ(r.rowText(), "INDEX:3 PREFERRED:1 ADDRESS:10.0.0.1 STATUS:4");
}

TEST(TableRows, VirtualLinkTexts) {
    VirtualLinkEntry r;
    r.destination = 0xC0A80101;
    r.area = 1;
    // The command prints the address as a signed 32-bit decimal: 3232235777 - 4294967296 =
    // -1062731519. The row text shows the same value dotted.
    EXPECT_EQ(r.commandText(), "-1062731519,1");
    EXPECT_EQ(r.rowText(), "192.168.1.1 0.0.0.1");
}

TEST(TableRows, VlanLittleEndianAndText) {
    ipFenkVLANEntry r;
    r.index = 0x0102;
    r.vlanId = 10;
    r.eth1 = 3;
    Bytes b(8);
    // VLAN rows put the low byte first, the opposite of route rows, so the two encoders cannot
    // share index handling.
    r.encode(b.data());
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(ipFenkVLANEntry::decode(b.data()), r);
    const auto back = ipFenkVLANEntry::fromText(r.rowText());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, r);
    // A non-numeric index refuses the whole row, where atolText would have turned it into 0.
    EXPECT_FALSE(ipFenkVLANEntry::fromText("{VLAN id: 5 index: x}").has_value());
}

TEST(TableRows, MappingNeedsExactlyTwelveBytes) {
    Bytes d{9, 9, 9, 9, 7, 6, 5, 4, 3, 2, 1, 0, 5};
    const auto m = decodeMapping(d.data(), 12);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->map[0], 7);
    EXPECT_FALSE(decodeMapping(d.data(), 11).has_value());
    EXPECT_FALSE(decodeMapping(d.data(), 13).has_value());
}

TEST(TableText, BracedRowsRoundTrip) {
    EXPECT_EQ(joinBraced({}), "");
    EXPECT_EQ(joinBraced({"a b", "c"}), "{a b} {c}");
    EXPECT_EQ(splitBraced("{a b} {c}"), (std::vector<std::string>{"a b", "c"}));
    // Text outside braces is skipped, neighbouring groups need no blank between them, and an
    // unclosed group is dropped.
    EXPECT_EQ(splitBraced("junk {x}{y} {z"), (std::vector<std::string>{"x", "y"}));
    // Calls must follow the field order, since the cutter continues where the previous call
    // stopped. Community and owner may contain blanks, and here a colon too, so they are cut at
    // the next label instead of at a blank.
    FieldCutter f("INDEX:3 COMMUNITY:pub lic: x PROTOCOL:1 IP:1.2.3.4 PORT:162 OWNER:a b STATUS:2");
    EXPECT_EQ(f.toBlank(), "3");
    EXPECT_EQ(f.toMarker(" PROTOCOL:"), "pub lic: x");
    EXPECT_EQ(f.toBlank(), "1");
    EXPECT_EQ(f.toBlank(), "1.2.3.4");
    EXPECT_EQ(f.toBlank(), "162");
    EXPECT_EQ(f.toMarker(" STATUS:"), "a b");
    EXPECT_EQ(f.toEnd(), "2");
}

#include <memory>

#include "CfgItems/CfgFactory.h"
#include "CfgItems/tables/TableItemFactory.h"

TEST(TableFactory, DefinitionTableMakesTableItems) {
    CfgRegisterTableItems();
    struct Case {
        unsigned id;
        const char* className;
    } cases[] = {
        {20548, "CCfgDynamicRoutingTable"}, {20555, "CCfgOSPFArea"}, {20558, "CfgNeighbourStateTable"}};
    for (const auto& c : cases) {
        std::unique_ptr<CCfgObject> item(CfgCreateItem(c.id, nullptr));
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_STREQ(item->GetClassName(), c.className);
    }
    // Here the caller names the kind itself, instead of leaving the id alone to select the class.
    std::unique_ptr<CCfgObject> links(CfgCreateItemAs(CfgItemKind::VirtualLinkTable, 20541, nullptr));
    ASSERT_NE(links, nullptr);
    EXPECT_STREQ(links->GetClassName(), "CfgVirtualLinkTable");
    std::unique_ptr<CCfgObject> vlan(CfgCreateItemAs(CfgItemKind::VLANTable, 20640, nullptr));
    ASSERT_NE(vlan, nullptr);
    EXPECT_EQ(vlan->GetGUID(), 1641u);
    EXPECT_EQ(CfgCreateTableItem(CfgItemKind::VLANTable, 1, 20640, nullptr), nullptr);
}
