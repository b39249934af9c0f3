// Readable names for parameterised test cases, made from the case's own text, and the whole text of a
// file a test has the program write.
#pragma once
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tesktest {

// Letters and digits kept, every other run of characters starts a new capitalised word:
// "C:\nodes\site.nod" gives "CNodesSiteNod"; no letter or digit at all gives "Empty".
inline std::string caseName(std::string_view text) {
    std::string out;
    bool word = true;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u)) {
            word = true;
            continue;
        }
        out += word ? static_cast<char>(std::toupper(u)) : c;
        word = false;
    }
    return out.empty() ? "Empty" : out;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tesktest
