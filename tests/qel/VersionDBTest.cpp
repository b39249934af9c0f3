/*
 * Pins the version table behind CVersionDB and the answers drawn from it. The first tests walk
 * GetLists and fix the order, sizes, flags and version forms of the table, and the later ones rely
 * on those facts when they query it. Queries go in first as plain text holding a product code and
 * a version, then as a unit number looked up through a CQel root. Each test makes its own
 * database, yet the table is one shared object, so a change to it shows in all of them.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "NodeModel/VersionDB.h"
#include "qel/TestFamily.h"

namespace {

// The fields stay writable so that a test can change a setting after the database has been given
// the object's address. The defaults mean exact checking: checking on, major-only matching off.
struct Settings : CQelSettingsIF {
    bool swdl = false, checking = true, major = false;
    bool GetSwdlContinue() const override { return swdl; }
    bool GetVersionChecking() const override { return checking; }
    bool GetVersionCheckingMajor() const override { return major; }
};

// Searches by id because the position of a list says nothing about its id: list 17 comes first and
// list 1 second. An unknown id throws, which fails the test instead of handing back a reference to
// nothing.
const VersionList& list(const CVersionDB& db, unsigned id) {
    for (const auto& l : db.GetLists())
        if (l.id == id) return l;
    throw std::runtime_error("no list");
}

TEST(VersionDBTest, TableHasTheFixedShape) {
    CVersionDB db;
    const auto& lists = db.GetLists();
    // Fatal on a mismatch, since the loop below uses one index for both this table and the
    // expected rows.
    ASSERT_EQ(lists.size(), 90u);
    // (id, entries, family) in table order.
    const std::vector<std::tuple<unsigned, std::size_t, const char*>> expected = {
        {17, 71, "ZentriVantor"}, {1, 21, "ZentriVantor"},  {3, 21, "ZentriVantor"},
        {23, 21, "ZentriVantor"}, {29, 21, "ZentriVantor"}, {35, 21, "ZentriVantor"},
        {39, 23, "ZentriVantor"}, {41, 23, "ZentriVantor"}, {45, 24, "ZentriVantor"},
        {60, 39, "ZentriVantor"}, {54, 21, "ZentriVantor"}, {61, 42, "ZentriVantor"},
        {62, 25, "ZentriVantor"}, {63, 25, "ZentriVantor"}, {68, 21, "ZentriVantor"},
        {71, 39, "ZentriVantor"}, {72, 21, "ZentriVantor"}, {73, 21, "ZentriVantor"},
        {77, 43, "ZentriVantor"}, {79, 41, "ZentriVantor"}, {81, 41, "ZentriVantor"},
        {86, 41, "ZentriVantor"}, {88, 21, "ZentriVantor"}, {18, 41, "ORVU 19"},
        {2, 13, "ORVU 19"},       {7, 18, "ORVU 19"},       {9, 13, "Vantor 19"},
        {26, 13, "Vantor 19"},    {11, 21, "Vantor 19"},    {30, 13, "Vantor 19"},
        {12, 18, "ORVU 19"},      {15, 21, "ORVU 19"},      {21, 13, "ORVU 19"},
        {48, 21, "ORVU 19"},      {25, 22, "ORVU 19"},      {27, 21, "ORVU 19"},
        {32, 21, "ORVU 19"},      {36, 24, "ORVU 19"},      {40, 13, "Vantor 19"},
        {42, 24, "ORVU 19"},      {46, 24, "Vantor 19"},    {50, 14, "ORVU 19"},
        {51, 13, "ORVU 19"},      {52, 13, "ORVU 19"},      {53, 13, "ORVU 19"},
        {55, 13, "ORVU 19"},      {56, 13, "ORVU 19"},      {64, 13, "ORVU 19"},
        {66, 19, "ORVU 19"},      {67, 13, "ORVU 19"},      {69, 16, "ORVU 19"},
        {70, 16, "ORVU 19"},      {75, 19, "ORVU 19"},      {78, 17, "ORVU 19"},
        {80, 14, "ORVU 19"},      {83, 14, "ORVU 19"},      {84, 14, "ORVU 19"},
        {85, 14, "ORVU 19"},      {87, 14, "ORVU 19"},      {89, 15, "ORVU 19"},
        {90, 3, "TORM"},          {19, 13, "TRESK"},        {5, 6, "Vantor TRESK"},
        {4, 3, "Vantor TRESK"},   {8, 8, "TRESK"},          {10, 6, "Vantor TRESK"},
        {31, 6, "Vantor TRESK"},  {13, 8, "TRESK"},         {14, 6, "Vantor TRESK"},
        {16, 6, "TRESK"},         {22, 6, "TRESK"},         {49, 6, "TRESK"},
        {38, 6, "TRESK"},         {33, 6, "TRESK"},         {37, 6, "TRESK"},
        {43, 6, "TRESK"},         {47, 6, "Vantor TRESK"},  {20, 14, "PolviVantor"},
        {6, 6, "PolviVantor"},    {24, 6, "PolviVantor"},   {28, 6, "PolviVantor"},
        {34, 6, "PolviVantor"},   {44, 6, "PolviVantor"},   {57, 8, "PolviVantor"},
        {58, 6, "PolviVantor"},   {59, 6, "PolviVantor"},   {65, 6, "PolviVantor"},
        {74, 6, "PolviVantor"},   {76, 6, "PolviVantor"},   {82, 6, "PolviVantor"},
    };
    ASSERT_EQ(expected.size(), 90u);
    // These sums catch edits that leave the list lengths alone, such as a flipped flag or an exact
    // version turned into a wildcard. Each entry is counted once per split, so 884 + 629 and 1028
    // + 485 both give 1513.
    std::size_t total = 0, falses = 0, wild = 0, exact = 0;
    std::set<unsigned> ids;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // Row i is compared with list i, so moving a list fails here even when its contents are
        // unchanged.
        EXPECT_EQ(lists[i].id, std::get<0>(expected[i])) << i;
        EXPECT_EQ(lists[i].entries.size(), std::get<1>(expected[i])) << lists[i].id;
        EXPECT_EQ(lists[i].family, std::get<2>(expected[i])) << lists[i].id;
        ids.insert(lists[i].id);
        for (const auto& e : lists[i].entries) {
            ++total;
            if (!e.flag) ++falses;
            const std::string code = CVersionDB::ProductCodeOf(e.text), v = CVersionDB::VersionOf(e.text);
            EXPECT_EQ(code.size(), 9u) << e.text;
            // Fatal because both characters are indexed next; a shorter version would be read past
            // its end.
            ASSERT_EQ(v.size(), 2u) << e.text;
            EXPECT_TRUE(v[0] >= 'A' && v[0] <= 'Z') << e.text;
            if (v[1] == '*')
                ++wild;
            else if (v[1] >= '0' && v[1] <= '9')
                ++exact;
            else
                ADD_FAILURE() << e.text;
        }
    }
    // The set swallows duplicates, so 90 ids left over means that no two lists share one.
    EXPECT_EQ(ids.size(), 90u);
    EXPECT_EQ(total, 1513u);
    EXPECT_EQ(falses, 884u);
    EXPECT_EQ(total - falses, 629u);
    EXPECT_EQ(wild, 1028u);
    EXPECT_EQ(exact, 485u);
}

TEST(VersionDBTest, CataloguesAndCapabilityListsKeepTheirRules) {
    CVersionDB db;
    // Maps a catalogue list to its number of distinct product codes: list 17 spreads 71 entries
    // over 3 codes. Catalogue entries carry exact versions and a false flag throughout, so the
    // flag cannot be what makes a software match.
    const std::map<unsigned, std::size_t> catalogueCodes = {{17, 3}, {18, 4}, {19, 3}, {20, 1}};
    for (const auto& l : db.GetLists()) {
        if (catalogueCodes.count(l.id)) {
            std::set<std::string> codes;
            for (const auto& e : l.entries) {
                EXPECT_FALSE(e.flag) << e.text;
                EXPECT_NE(e.text.back(), '*') << e.text;
                codes.insert(CVersionDB::ProductCodeOf(e.text));
            }
            EXPECT_EQ(codes.size(), catalogueCodes.at(l.id)) << l.id;
        } else if (l.id == 6 || l.id == 58 || l.id == 82) {
            // The last entry matters because it answers for an empty version or an unknown code.
            // These three lists therefore end in a refusal, while the other capability lists end
            // in an acceptance.
            EXPECT_FALSE(l.entries.back().flag) << l.id;
        } else {
            EXPECT_TRUE(l.entries.back().flag) << l.id;
        }
    }
    // Both short lists are pinned entry by entry; the edge cases further down take their expected
    // answers from list 90.
    for (unsigned id : {90u, 4u}) {
        const auto& l = list(db, id);
        ASSERT_EQ(l.entries.size(), 3u);
        EXPECT_EQ(CVersionDB::VersionOf(l.entries[0].text), "A0");
        EXPECT_FALSE(l.entries[0].flag);
        EXPECT_EQ(CVersionDB::VersionOf(l.entries[1].text), "A1");
        EXPECT_FALSE(l.entries[1].flag);
        EXPECT_EQ(CVersionDB::VersionOf(l.entries[2].text), "B0");
        EXPECT_TRUE(l.entries[2].flag);
    }
}

TEST(VersionDBTest, TableIsSharedNotRebuilt) {
    CVersionDB a, b;
    // Compares addresses, not contents: an equal table built per object, or one returned by value,
    // would not pass. Copying a database must keep the same table too.
    EXPECT_EQ(&a.GetLists(), &b.GetLists());
    CVersionDB c = a;
    EXPECT_EQ(&c.GetLists(), &a.GetLists());
}

TEST(VersionDBTest, TextRules) {
    // The code ends at the first space, so a leading space leaves it empty; with no space the
    // whole text is the code.
    EXPECT_EQ(CVersionDB::ProductCodeOf(" OVU190001  C1"), "");
    EXPECT_EQ(CVersionDB::ProductCodeOf("OVU190001 C1"), "OVU190001");
    EXPECT_EQ(CVersionDB::ProductCodeOf("OVU190001"), "OVU190001");
    // The version starts after the last space, so the middle word is skipped; with no space the
    // whole text is the version.
    EXPECT_EQ(CVersionDB::VersionOf("OVU190001 x C1"), "C1");
    EXPECT_EQ(CVersionDB::VersionOf("C1"), "C1");
}

TEST(VersionDBTest, CapabilityMatchEdgeCases) {
    CVersionDB db;
    // TORM list 90: A0 false, A1 false, B0 true.
    EXPECT_FALSE(db.GetCompatibilityStatusOfText(90, "TRM100001 A0"));
    EXPECT_TRUE(db.GetCompatibilityStatusOfText(90, "TRM100001 B0"));
    // No exact match: the last entry of the code (B0, true).
    EXPECT_TRUE(db.GetCompatibilityStatusOfText(90, "TRM100001 A7"));
    // Empty version: the list's last entry.
    EXPECT_TRUE(db.GetCompatibilityStatusOfText(90, ""));
    // The same empty text gets the opposite answer here, because list 6 ends in a false entry.
    EXPECT_FALSE(db.GetCompatibilityStatusOfText(6, ""));
    // A code no entry has: the list's last entry.
    EXPECT_TRUE(db.GetCompatibilityStatusOfText(90, "XXX000000 A0"));
    // Unknown list: false.
    EXPECT_FALSE(db.GetCompatibilityStatusOfText(91, "TRM100001 B0"));
    // Wildcards: B7 takes the B* entry; the first of an exact and a wildcard entry wins.
    const auto& l = list(db, 1);
    for (const auto& e : l.entries) {
        const std::string v = CVersionDB::VersionOf(e.text);
        if (v.back() != '*') continue;
        // An entry with version B* becomes a unit with version B7. The expected flag holds only
        // while no earlier entry of the same code matches that version with another flag.
        const std::string unit = CVersionDB::ProductCodeOf(e.text) + " " + v[0] + "7";
        EXPECT_EQ(db.GetCompatibilityStatusOfText(1, unit), e.flag) << unit;
    }
}

TEST(VersionDBTest, ExactEntryBeforeWildcardDecidesItsVersion) {
    CVersionDB db;
    // Find a capability list with an exact entry followed by the wildcard of the same letter.
    bool seen = false;
    for (const auto& l : db.GetLists()) {
        // Written as i + 1 < size because size - 1 would wrap around on an empty list.
        for (std::size_t i = 0; i + 1 < l.entries.size(); ++i) {
            const auto& a = l.entries[i];
            const std::string va = CVersionDB::VersionOf(a.text);
            if (va.back() == '*') continue;
            for (std::size_t k = i + 1; k < l.entries.size(); ++k) {
                const auto& w = l.entries[k];
                if (CVersionDB::ProductCodeOf(w.text) != CVersionDB::ProductCodeOf(a.text)) continue;
                const std::string vw = CVersionDB::VersionOf(w.text);
                // Pairs with equal flags are passed over: either entry would give the same answer,
                // so they could not show which one decided.
                if (vw.back() != '*' || vw[0] != va[0] || w.flag == a.flag) continue;
                EXPECT_EQ(db.GetCompatibilityStatusOfText(l.id, a.text), a.flag) << a.text;
                seen = true;
            }
        }
    }
    // Without this the test would pass having checked nothing, should the table lose its last such
    // pair.
    EXPECT_TRUE(seen);
}

TEST(VersionDBTest, SoftwareMatchFollowsSettings) {
    CVersionDB db;
    // No settings are attached yet, and matching is exact. The flags in list 18 are all false, so
    // a true answer means the entry was found.
    EXPECT_TRUE(db.IsCompatibleSW(18, "OVU190001 C1"));
    EXPECT_FALSE(db.IsCompatibleSW(18, "OVU190001 C9"));
    EXPECT_FALSE(db.IsCompatibleSW(18, "XXX000000 C1"));
    EXPECT_FALSE(db.IsCompatibleSW(18, ""));
    // A version of two asterisks is accepted for a code the list knows.
    EXPECT_TRUE(db.IsCompatibleSW(18, "OVU190001 **"));
    Settings s;
    db.SetRegistryInfo(&s);
    EXPECT_FALSE(db.IsCompatibleSW(18, "OVU190001 C9"));
    // Changed after the object was attached, so the database must ask the settings at each call.
    // C9 now passes on its letter alone, while Z1 still fails because the code has no Z version.
    s.major = true;
    EXPECT_TRUE(db.IsCompatibleSW(18, "OVU190001 C9"));
    EXPECT_FALSE(db.IsCompatibleSW(18, "OVU190001 Z1"));
    // With checking off the list plays no part: malformed text and an id that does not exist are
    // both accepted.
    s.checking = false;
    EXPECT_TRUE(db.IsCompatibleSW(18, "anything at all"));
    EXPECT_TRUE(db.IsCompatibleSW(999, ""));
}

TEST(VersionDBTest, LastVersions) {
    CVersionDB db;
    EXPECT_EQ(db.GetLastVersion(18, "OVU190001 A0"), "OVU190001 D1");
    // An unknown code falls back to the last entry of the list here, whereas GetLastVersion2
    // answers it with an empty string.
    EXPECT_EQ(db.GetLastVersion(18, "XXX000000 A0"), list(db, 18).entries.back().text);
    EXPECT_EQ(db.GetLastVersion(18, "OVU190001"), "");
    EXPECT_EQ(db.GetLastVersion2(18, "OVU190001"), "D1");
    // One character short of a known code: a prefix is not enough.
    EXPECT_EQ(db.GetLastVersion2(18, "OVU19000"), "");
    EXPECT_EQ(db.GetLastVersion2(18, "XXX000000"), "");
}

TEST(VersionDBTest, UnitAndFeForms) {
    qeltest::ScopedTestFamily family;
    CQel& root = family.root();
    CVersionDB db;
    // Starts as true so that the check after the failing call proves the call overwrote it.
    bool result = true;
    // No network element exists yet, so the unit cannot be looked up.
    EXPECT_EQ(db.GetCompatibilityStatus(90, 1, result, &root), QEL_E_FAIL);
    EXPECT_FALSE(result);
    ASSERT_EQ(root.CreateNewNetworkElement("Vantor 19"), 0);
    CQelFePosition recs[] = {qeltest::Record(10, "1", 7, 3, "TRM100001 B0")};
    CQelFePosition* r = recs;
    unsigned left = 1;
    ASSERT_EQ(root.GetNodePtr()->Genitals(r, left, nullptr, nullptr), 0);
    // Unit 7 carries version B0, whose entry in list 90 is true. The list is chosen by id alone:
    // its family is TORM although the element is a Vantor 19.
    EXPECT_EQ(db.GetCompatibilityStatus(90, 7, result, &root), 0);
    EXPECT_TRUE(result);
    EXPECT_TRUE(db.GetCompatibilityStatus(90, 7, &root));
    // There is no unit 8: the forms without an error code answer false, or an empty string for the
    // last version.
    EXPECT_FALSE(db.GetCompatibilityStatus(90, 8, &root));
    EXPECT_FALSE(db.IsCompatibleSW(90, 8, &root));
    EXPECT_EQ(db.GetLastVersion(90, 8, &root), "");
    EXPECT_EQ(db.GetLastVersion(90, 7, &root), "TRM100001 B0");
    EXPECT_TRUE(db.GetCompatibilityStatus(90, root.GetNodePtr()->FindFe(7u)));
}

}  // namespace
