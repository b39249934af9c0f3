/*
 * Checks how rows of fields become lines of an export file. The file extension picks the
 * separator, and the separator in turn decides whether fields are quoted or have their breaking
 * characters replaced by blanks.
 */
#include <gtest/gtest.h>

#include "base/TableExport.h"

namespace {

TEST(TableExport, SeparatorFollowsTheExtensionInAnyCase) {
    const struct {
        const char* ext;
        char sep;
    } cases[] = {{"txt", '\t'}, {"TXT", '\t'}, {"TxT", '\t'}, {"csv", ','}, {"CSV", ','},
                 {"dat", ','},  {"", ','},     {"txt2", ','}};
    for (const auto& c : cases) EXPECT_EQ(base::TableExport(c.ext).separator(), c.sep) << c.ext;
}

TEST(TableExport, QuotesAsRfc4180AndEndsRowsWithCrLf) {
    const base::TableExport csv("csv");
    // Only fields with a comma, a quote or a line break are quoted, and inner quotes are doubled.
    // The empty last field leaves the comma before the line end.
    EXPECT_EQ(csv.row({"plain", "a,b", "say \"hi\"", "two\r\nlines", "lf\nonly", ""}),
              "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"lf\nonly\",\r\n");
    EXPECT_EQ(csv.field("x", true), "\"x\"");
}

TEST(TableExport, TabSeparatedFieldsAreNeverQuoted) {
    const base::TableExport txt("txt");
    // Commas and quotes are just characters; a tab or line break would cut the row and becomes a blank.
    EXPECT_EQ(txt.row({"a,b", "say \"hi\"", "\"", "t\tab", "two\r\nlines", "lf\nonly", "cr\ronly", ""}),
              "a,b\tsay \"hi\"\t\"\tt ab\ttwo lines\tlf only\tcr only\t\r\n");
    EXPECT_EQ(txt.field("x", true), "x");
    EXPECT_EQ(txt.field("\"quoted\"", true), "\"quoted\"");
}

TEST(TableExport, TerminatedRowsQuoteEveryCommaFieldAndEndEachWithTheSeparator) {
    EXPECT_EQ(base::TableExport("csv").terminatedRow({"a", "b \"c\"", ""}), "\"a\",\"b \"\"c\"\"\",\"\",\r\n");
    EXPECT_EQ(base::TableExport("txt").terminatedRow({"a", "b \"c\"", "d\te"}), "a\tb \"c\"\td e\t\r\n");
    // Without fields there is no separator either, just the line end.
    EXPECT_EQ(base::TableExport("csv").terminatedRow({}), "\r\n");
}

}  // namespace
