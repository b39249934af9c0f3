/*
 * Checks the two alarm tables, normal (mode 0) and suppressed (mode 1), and the rules for
 * switching warnings off. The tables are first counted as XML and then read through GetUnitAlarms,
 * so an entry lost on the way shows up as a difference between the two counts. Warning policies
 * and product revisions follow, then the refusal of any other mode. The counts are fixed numbers
 * and have to change together with the tables.
 */
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "AlarmTables.h"
#include "SarnInterface.h"

using namespace sirelo;

namespace {

// Counts the node, its later siblings and everything below them, so a call on the root covers the
// whole document. A null node counts as 0, which ends the recursion at elements without children.
int countElements(xmlNode* n, const char* name) {
    int c = 0;
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0) ++c;
        c += countElements(n->children, name);
    }
    return c;
}

}  // namespace

TEST(AlarmTables, BothTablesHoldTheWholeContent) {
    for (int mode : {0, 1}) {
        const XmlDocument doc = LoadAlarmTable(mode);
        ASSERT_TRUE(doc) << mode;
        xmlNode* root = xmlDocGetRootElement(doc.get());
        EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "alarmStates");
        // xmlGetProp returns a copy that the caller has to free.
        xmlChar* name = xmlGetProp(root, reinterpret_cast<const xmlChar*>("name"));
        EXPECT_STREQ(reinterpret_cast<const char*>(name), mode == 0 ? "alarmNormal" : "alarmSuppressed");
        xmlFree(name);
        EXPECT_EQ(countElements(root, "unit"), 16);
        EXPECT_EQ(countElements(root, "alarm"), 121);
        // One alarmSb is one alarm on one sub-block; the next test reaches the same 352 by adding
        // up the unit types.
        EXPECT_EQ(countElements(root, "alarmSb"), 352);
    }
}

TEST(AlarmTables, EntriesPerUnitType) {
    // The last three rows show that a type must match exactly: other case or a trailing blank
    // finds no entries, without an exception.
    const struct {
        const char* type;
        std::size_t entries;
        bool onInNormal;
    } cases[] = {
        {"Vantor 19", 14, true}, {"2GBTSORVU", 14, true}, {"3GBTSORVU", 14, true}, {"Vantor TRESK", 14, false},
        {"Vantor NUBO", 14, false}, {"ORVU 19", 88, true}, {"TRESK", 88, true}, {"Hurn VAMO", 16, true},
        {"TV", 30, true}, {"4x2M", 10, true}, {"16x2M", 34, true}, {"AUX", 2, true}, {"TORM", 4, true},
        {"DAV", 2, true}, {"ZentriVantor", 4, true}, {"PolviVantor", 4, true},
        {"orvu 19", 0, true}, {"ORVU 19 ", 0, true}, {"Unknown", 0, true},
    };
    std::size_t total = 0;
    for (const auto& t : cases) {
        const auto normal = GetUnitAlarms(0, t.type);
        const auto reduced = GetUnitAlarms(1, t.type);
        ASSERT_EQ(normal.size(), t.entries) << t.type;
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(reduced.size(), t.entries) << t.type;
        for (std::size_t i = 0; i < normal.size(); ++i) {
            EXPECT_EQ(normal[i].state, t.onInNormal) << t.type << " " << i;
            EXPECT_FALSE(reduced[i].state) << t.type << " " << i;
            // Both modes list the same alarms in the same order; only the state may differ.
            EXPECT_EQ(normal[i].subBlock, reduced[i].subBlock);
            EXPECT_EQ(normal[i].alarmId, reduced[i].alarmId);
        }
        total += t.entries;
    }
    EXPECT_EQ(total, 352u);
}

TEST(AlarmTables, EntryOrderAndNames) {
    const auto orvu = GetUnitAlarms(0, "ORVU 19");
    ASSERT_EQ(orvu.size(), 88u);
    EXPECT_EQ(orvu[0].alarmId, 258);
    EXPECT_EQ(orvu[0].subBlock, 1);
    EXPECT_EQ(orvu[1].subBlock, 2);
    EXPECT_EQ(orvu[0].alarmName, "15 min G826 BBE threshold crossed");
    // Buffer overflow on sub-blocks 16 to 63, in order.
    const auto first = std::find_if(orvu.begin(), orvu.end(), [](const AlarmEntry& e) { return e.alarmId == 113; });
    ASSERT_NE(first, orvu.end());
    EXPECT_EQ(first->subBlock, 16);
    // 16 + 47 = 63: the alarm fills 48 entries in a row, one for each sub-block.
    EXPECT_EQ((first + 47)->subBlock, 63);
    EXPECT_EQ((first + 47)->alarmId, 113);
    const auto nodeAlarms = GetUnitAlarms(0, "Vantor 19");
    EXPECT_EQ(nodeAlarms[10].alarmName, "Error rate > 1 E-4");
    EXPECT_EQ(nodeAlarms.back().alarmName, "Unavailability");
    EXPECT_EQ(nodeAlarms.back().alarmId, 262);
}

TEST(AlarmTables, WarningPolicies) {
    const std::map<std::string, WarningPolicy> cases{
        {"TV", WarningPolicy::Parent},         {"DAV", WarningPolicy::Parent},
        {"Hurn VAMO", WarningPolicy::All},     {"TRESK", WarningPolicy::None},
        {"PolviVantor", WarningPolicy::None},  {"ORVU 19", WarningPolicy::ProductList},
        {"Absent", WarningPolicy::ProductList},
    };
    // Both modes must agree. A type without an entry falls back to ProductList.
    for (const auto& [type, policy] : cases) {
        EXPECT_EQ(GetWarningPolicy(0, type), policy) << type;
        EXPECT_EQ(GetWarningPolicy(1, type), policy) << type;
    }
}

TEST(AlarmTables, ProductRevisions) {
    // A code and its lowest allowed revision: C1, C2 and D1 pass, B9 does not. "A**" passes
    // although A comes before C, and an empty version does not pass.
    const std::string entry = "P30120.01_C1";
    const struct {
        const char* version;
        bool allowed;
    } cases[] = {{"C1", true}, {"C2", true}, {"D1", true}, {"B9", false}, {"c1", true}, {"A**", true}, {"", false}};
    for (const auto& t : cases) EXPECT_EQ(MatchProductRevision(entry, "P30120.01", t.version), t.allowed) << t.version;
    EXPECT_FALSE(MatchProductRevision(entry, "P99999.01", "Z9"));
    // An empty code is in every entry: the revision alone decides.
    EXPECT_TRUE(MatchProductRevision("P1_B1,P2_D1", "", "C0"));
    EXPECT_FALSE(MatchProductRevision("P1_E1,P2_D1", "", "C0"));
    // An entry without a revision accepts any version of its product.
    EXPECT_TRUE(MatchProductRevision("P3", "P3", "Q"));

    EXPECT_TRUE(IsWarningOffAllowed("ORVU 19", "P30120.01", "C2", 0));
    EXPECT_FALSE(IsWarningOffAllowed("ORVU 19", "P30120.01", "B9", 1));
    EXPECT_TRUE(IsWarningOffAllowed("ZentriVantor", "P30330.01", "F4", 1));
    // A TV is refused here even with a high revision: its answer comes from its parent and not
    // from a product list.
    EXPECT_FALSE(IsWarningOffAllowed("TV", "P30120.01", "Z9", 0));
}

TEST(AlarmTables, UnknownModeThrows) {
    for (int mode : {-1, 2}) {
        // A try block instead of EXPECT_THROW, because the text of the exception is checked too.
        // ADD_FAILURE is reached only if nothing was thrown.
        try {
            GetUnitAlarms(mode, "ORVU 19");
            ADD_FAILURE() << mode;
        } catch (const CTaskException& e) {
            EXPECT_STREQ(e.what(), "Alarm configuration selection not found");
        }
        EXPECT_THROW(GetWarningPolicy(mode, "TV"), CTaskException);
        EXPECT_THROW(IsWarningOffAllowed("TV", "", "", mode), CTaskException);
    }
}
