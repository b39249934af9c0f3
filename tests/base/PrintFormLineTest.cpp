/*
 * Fills a print line with cells of text and a number, reads them back by index and exports them as
 * separated text.
 */
#include <gtest/gtest.h>

#include "base/PrintFormLine.h"

TEST(PrintFormLine, KeepsTenCellsAndAnswersIndexTenWithoutTouchingTheOutputs) {
    CFrmPFLine line;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(line.AddCell("c" + std::to_string(i), i * 100), 0);
    EXPECT_EQ(line.AddCell("eleventh", 5000), 1);
    int count = 0;
    line.GetCellCount(count);
    EXPECT_EQ(count, 10);
    std::string text = "kept";
    int value = 7;
    EXPECT_EQ(line.GetCell(10, text, value), 1);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(value, 7);
    EXPECT_EQ(line.GetCell(9, text, value), 0);
    EXPECT_EQ(text, "c9");
    EXPECT_EQ(value, 900);
}

TEST(PrintFormLine, AnUnfilledCellIsEmpty) {
    CFrmPFLine line;
    line.AddCell("a", 10);
    std::string text = "x";
    int value = 3;
    // Index 4 is unfilled but within the ten cells, so the call succeeds and overwrites both
    // outputs.
    EXPECT_EQ(line.GetCell(4, text, value), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(value, 0);
}

TEST(PrintFormLine, ExportsEveryCellAndAnEmptyClosingField) {
    CFrmPFLine line;
    line.AddCell("a", 0);
    line.AddCell("b", 2000);
    // Unfilled cells are left out; a single empty field follows the filled ones. Only the comma
    // form is quoted.
    EXPECT_EQ(line.ExportText(','), "\"a\",\"b\",\"\",\r\n");
    EXPECT_EQ(line.ExportText('\t'), "a\tb\t\t\r\n");
}

TEST(PrintFormLine, AFullLineDoesNotRepeatItsLastCell) {
    CFrmPFLine line;
    for (int i = 0; i < 10; ++i) line.AddCell(std::to_string(i), 0);
    // The two tabs at the end belong to cell 9 and to the empty closing field.
    EXPECT_EQ(line.ExportText('\t'), "0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t\t\r\n");
}
