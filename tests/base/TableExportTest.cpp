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
    EXPECT_EQ(csv.row({"plain", "a,b", "say \"hi\"", "two\r\nlines", "lf\nonly", ""}),
              "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"lf\nonly\",\r\n");
    EXPECT_EQ(csv.field("x", true), "\"x\"");
    const base::TableExport txt("txt");
    // A comma is just a character in a tab-separated file; a tab or a line break is not.
    EXPECT_EQ(txt.row({"a,b", "t\tab", "q\"", "n\n"}), "a,b\t\"t\tab\"\t\"q\"\"\"\t\"n\n\"\r\n");
    EXPECT_EQ(txt.field("x", true), "x");
}

TEST(TableExport, TerminatedRowsQuoteEveryCommaFieldAndEndEachWithTheSeparator) {
    EXPECT_EQ(base::TableExport("csv").terminatedRow({"a", "b \"c\"", ""}), "\"a\",\"b \"\"c\"\"\",\"\",\r\n");
    EXPECT_EQ(base::TableExport("txt").terminatedRow({"a", "b\tc"}), "a\t\"b\tc\"\t\r\n");
    EXPECT_EQ(base::TableExport("csv").terminatedRow({}), "\r\n");
}

}  // namespace
