// The diagnostic wizard's own texts, by their string ids.
#pragma once
#include <cstdint>
#include <string>

namespace medrin {

const std::string& Str(std::uint32_t id);

// printf-style filling of a one-"%s" or one-"%d" text.
std::string Fill(const std::string& format, const std::string& value);
std::string FillInt(const std::string& format, long long value);

// XML text of a value that comes from the node or an error: '&', '<', '>' and both quotes escaped,
// control characters (but tab and line ends) as '?', bytes that are no UTF-8 read as Latin-1.
std::string Escape(const std::string& text);

// The text without its trailing blanks, tabs and line ends.
inline std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

}  // namespace medrin
