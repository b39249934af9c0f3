// Text forms shared by the table items: braced rows joined by blanks, and their parsing back.
#pragma once
#include <string>
#include <vector>

namespace cfgtables {

// "{row} {row} ..." with one blank between rows; empty for no rows.
std::string joinBraced(const std::vector<std::string>& rows);

// The texts between each "{" and the next "}", in order; text outside braces is ignored.
std::vector<std::string> splitBraced(const std::string& text);

// Field cutter for "KEY:value KEY:value" row texts: each call starts where the previous field ended.
class FieldCutter {
public:
    explicit FieldCutter(std::string text) : m_text(std::move(text)) {}
    // After the next ':' up to the next blank (or the end).
    std::string toBlank();
    // After the next ':' up to the next occurrence of stop (or the end).
    std::string toMarker(const char* stop);
    // After the next ':' to the end.
    std::string toEnd();

private:
    std::string m_text;
    std::size_t m_pos = 0;
};

// Braces removed and the text trimmed, as every row parser starts.
std::string stripRow(const std::string& row);

}  // namespace cfgtables
