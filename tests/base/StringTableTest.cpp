/*
 * Checks a table of texts keyed by number, filled from a list or by add, and what a lookup gives
 * for missing ids.
 */
#include <gtest/gtest.h>

#include "base/StringTable.h"

TEST(StringTable, LookupByIdKeepsTextExactly) {
    base::StringTable t{{112, "Please enter a value between %d and %d."}, {7, "a"}, {1000, ""}};
    EXPECT_EQ(t.get(112), "Please enter a value between %d and %d.");
    EXPECT_EQ(t.get(7), "a");
    // An empty text is still an entry; only contains tells it from a missing id.
    EXPECT_TRUE(t.contains(1000));
    EXPECT_EQ(t.get(1000), "");
}

TEST(StringTable, MissingIdGivesEmptyText) {
    base::StringTable t{{1, "x"}};
    EXPECT_EQ(t.get(2), "");
    EXPECT_EQ(t.get(0), "");
    EXPECT_FALSE(t.contains(2));
}

TEST(StringTable, LaterEntryWinsAndIdsAreSorted) {
    base::StringTable t{{5, "old"}, {3, "three"}};
    t.add(5, "new");
    EXPECT_EQ(t.get(5), "new");
    EXPECT_EQ(t.ids(), (std::vector<std::uint32_t>{3, 5}));
    EXPECT_EQ(t.size(), 2u);
}
