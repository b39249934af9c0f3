// Walks the whole definition table.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgFactory.h"
#include "CfgItems/CfgIntInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "base/SettingsStore.h"

namespace {

// Sorts out the kinds that the table test doesn't build through CfgCreateItem. A new kind falls
// under default and counts as scalar, so a further table kind has to be added to this list or the
// test will try to create it.
bool isScalar(CfgItemKind k) {
    switch (k) {
        case CfgItemKind::RoutingTable:
        case CfgItemKind::DynamicRoutingTable:
        case CfgItemKind::OSPFArea:
        case CfgItemKind::NeighbourStateTable:
        case CfgItemKind::RemappingTable:
        case CfgItemKind::VirtualLinkTable:
        case CfgItemKind::VLANTable:
        case CfgItemKind::None:
            return false;
        default:
            return true;
    }
}

// Ids that later code creates by number; extend when a new user appears.
const unsigned int kNamedIds[] = {
    10001, 10002, 10004, 10018, 10019, 10023, 10043, 10044, 10045, 10106, 10246, 10252, 10253,
    10256, 10261, 20203, 20205, 20206, 20252, 20303, 20304, 20305, 20306, 20307, 20308, 20309,
    20310, 20387, 20389, 20399, 20416, 20425, 20428, 20437, 20531, 20555, 20558, 20560, 20597,
    20598, 20599, 10160, 10159, 10161, 20270, 20271, 10315, 10165, 10166, 10042,
};

}  // namespace

// Compares each created item with its own definition text, so table, factory and class names can't
// drift apart unnoticed.
TEST(CfgTable, EveryDefinitionCreatesItsClass) {
    std::size_t count = 0;
    const CfgDefinitionEntry* defs = CfgDefinitions(count);
    // The exact count is pinned: adding or removing a definition means changing this number too.
    ASSERT_EQ(count, 553u);
    std::set<unsigned int> ids;
    for (std::size_t i = 0; i < count; ++i) {
        const CfgDefinitionEntry& d = defs[i];
        ids.insert(d.id);
        const CfgItemKind kind = CfgKindOf(d.id);
        // Read straight from the text, so that the GUID the item parsed for itself has something
        // independent to be compared with.
        const unsigned int guid = static_cast<unsigned int>(GetDefStringFieldLong(d.text, 0));
        EXPECT_GE(guid, 1000u) << d.id;
        EXPECT_LE(guid, 1653u) << d.id;
        EXPECT_EQ(d.text[0], '|') << d.id;
        if (!isScalar(kind)) continue;
        // -1 builds the near-end form and 1 the far-end form over one hop. Both must agree in
        // class, GUID and name and differ in the far-end bit.
        for (int hop : {-1, 1}) {
            std::unique_ptr<CCfgObject> item(CfgCreateItem(d.id, nullptr, hop));
            ASSERT_TRUE(item) << d.id;
            EXPECT_STREQ(item->GetClassName(), CfgItemKindClassName(kind)) << d.id;
            EXPECT_EQ(item->GetGUID(), guid) << d.id;
            EXPECT_EQ(item->GetDefinitionId(), d.id);
            EXPECT_EQ(item->GetName(), GetDefStringField(d.text, 1)) << d.id;
            EXPECT_EQ(item->IsFarEndCommand() != 0, hop == 1) << d.id;
            std::string s;
            // The text is not compared; the call is there to run each class's conversion on its
            // default value.
            item->GetValueAsString(s);
        }
        // A definition may name a second class for the same text. None is not scalar, so entries
        // without one are skipped here.
        if (isScalar(d.kind2)) {
            std::unique_ptr<CCfgObject> second(CfgCreateItemAs(d.kind2, d.id, nullptr));
            ASSERT_TRUE(second) << d.id;
            EXPECT_STREQ(second->GetClassName(), CfgItemKindClassName(d.kind2)) << d.id;
        }
        // Lists and selectors get entries from every string their creators pass.
        for (unsigned int list : d.lists) {
            // 0 marks an unused slot in the array of lists.
            if (!list) continue;
            std::unique_ptr<CCfgObject> item(CfgCreateItem(d.id, nullptr, -1, list));
            if (auto* l = dynamic_cast<CCfgList*>(item.get())) {
                EXPECT_GT(l->GetListItemCount(), 0) << d.id << " list " << list;
                // An attribute other than -1 means that the default selection found an entry in
                // this list, not merely that the list was parsed.
                EXPECT_NE(l->GetFenkAttr(), -1) << d.id << " list " << list;
            } else if (auto* s = dynamic_cast<CCfgIntInt*>(item.get())) {
                EXPECT_GT(s->GetLeavesCount(), 0) << d.id << " leaves " << list;
            } else {
                ADD_FAILURE() << d.id << " names a list but is " << item->GetClassName();
            }
        }
    }
    // The set drops duplicates, so a smaller size means that two definitions share an id.
    EXPECT_EQ(ids.size(), count);
    EXPECT_EQ(CfgFindDefinition(12345), nullptr);
    EXPECT_EQ(CfgCreateItem(12345, nullptr), nullptr);
}

TEST(CfgTable, ListStringsEndWithTheirTerminator) {
    std::size_t count = 0;
    const CfgListStringEntry* lists = CfgListStrings(count);
    ASSERT_EQ(count, 97u);
    std::set<unsigned int> listIds;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string t = lists[i].text;
        listIds.insert(lists[i].id);
        // This has to stop the test: with fewer than two characters the subtraction below would
        // wrap around and substr would throw.
        ASSERT_GE(t.size(), 2u) << lists[i].id;
        // The first character is the string's own separator, and the end is that separator plus
        // '!'. "/YES/1//NO/2//!" therefore has to end in "/!".
        EXPECT_EQ(t.substr(t.size() - 2), std::string(1, t[0]) + "!") << lists[i].id;
        // Strings that start with '|' have five pieces to an entry, the others three. One piece is
        // left over at the end, hence the minus 1; any other remainder points to a missing or
        // surplus separator.
        const std::size_t width = t[0] == '|' ? 5 : 3;
        EXPECT_EQ((CfgSplitTuples(t).size() - 1) % width, 0u) << lists[i].id;
    }
    // The reverse check: a definition that names a list without a string would otherwise show up
    // only when its item is created.
    std::size_t defCount = 0;
    const CfgDefinitionEntry* defs = CfgDefinitions(defCount);
    for (std::size_t i = 0; i < defCount; ++i) {
        for (unsigned int list : defs[i].lists) {
            if (list) {
                EXPECT_TRUE(listIds.count(list)) << defs[i].id << " names missing list " << list;
            }
        }
    }
}

TEST(CfgTable, NamedIdsExist) {
    std::string s;
    // These ids are used as plain numbers, so the compiler wouldn't notice if one of them vanished
    // from the table.
    for (unsigned int id : kNamedIds) EXPECT_TRUE(CfgLoadString(id, s)) << id;
}

TEST(CfgTable, ExampleItemsFromTheTable) {
    // No list is passed, so the factory takes the one from the table, and the default GUID 7 must
    // pick the entry that prints as "9600 bit/s".
    std::unique_ptr<CCfgObject> baud(CfgCreateItem(10023, nullptr));  // list 10153, default GUID 7
    auto* l = dynamic_cast<CCfgList*>(baud.get());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->GetSelectedItemGUID(), 7);
    std::string s;
    EXPECT_EQ(l->PrintValue(s), "9600 bit/s");
    std::unique_ptr<CCfgObject> ip(CfgCreateItem(20404, nullptr));
    EXPECT_STREQ(ip->GetClassName(), "CCfgIP");
    EXPECT_EQ(ip->SetsEthernetAddress(), 1);
    std::unique_ptr<CCfgObject> test(CfgCreateItem(10261, nullptr));
    EXPECT_STREQ(test->GetClassName(), "CCfgIntInt");
    EXPECT_EQ(dynamic_cast<CCfgIntInt*>(test.get())->GetLeavesCount(), 4);  // leaf string 20252
    std::unique_ptr<CCfgObject> fading(CfgCreateItem(10274, nullptr));
    EXPECT_STREQ(fading->GetClassName(), "CCfgFloatLike");
}

TEST(CfgTable, BuiltInSecretsComeFromSettings) {
    std::size_t count = 0;
    const CfgDefinitionEntry* defs = CfgDefinitions(count);
    // The built-in values must not appear in any definition text; the cases below show that the
    // items have them all the same.
    for (std::size_t i = 0; i < count; ++i)
        for (const char* secret : {"KLEMTAB", "GORVENT", "MERSKO"})
            EXPECT_EQ(std::string(defs[i].text).find(secret), std::string::npos) << defs[i].id;

    base::MemorySettingsStore store;
    // The store is a local object, so the pointer set here has to be taken back before the test
    // ends. It is still empty at this point, which makes the items fall back on their built-in
    // values.
    base::setSettings(&store);
    struct Case {
        unsigned int id;
        const char* value;
    } cases[] = {{20203, "KLEMTAB"}, {20428, "GORVENT"}, {20437, "MERSKO"}};
    for (const auto& c : cases) {
        CCfgString item(c.id, nullptr);
        EXPECT_EQ(item.GetValue(), c.value) << c.id;
        EXPECT_EQ(item.GetMaxLen(), c.id == 20203 ? 7 : 256);
        EXPECT_TRUE(item.IsSecretValue());
    }
    store.writeString(base::Scope::CurrentUser, base::kSettingsKey, "Default read-only community", "site-ro");
    // A new item is built after the write, because the value is settled on construction. The
    // stored text now takes the place of the built-in one.
    CCfgString ro(20437, nullptr);
    EXPECT_EQ(ro.GetValue(), "site-ro");
    // Without this the settings would still point to the store after it is destroyed, and later
    // tests could reach it.
    base::setSettings(nullptr);
}
