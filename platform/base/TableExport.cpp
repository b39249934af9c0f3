/*
 * Formats table rows in one of two layouts, chosen in the constructor and held in m_sep. Values
 * pass through field(), which quotes or cleans them for that layout, and the row methods add
 * separators and CR LF. joined() escapes nothing, so its input must already have been through
 * field().
 */
#include "base/TableExport.h"

namespace base {

TableExport::TableExport(const std::string& extension) : m_sep(',') {
    // A leading dot makes four characters, so ".txt" would give the comma layout.
    if (extension.size() == 3) {
        std::string lower;
        for (char c : extension) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        if (lower == "txt") m_sep = '\t';
    }
}

std::string TableExport::field(const std::string& text, bool quote) const {
    if (!commaSeparated()) {
        // Tab-separated text is never quoted; a tab or line break inside a value would cut its row,
        // so it becomes a blank (a CR LF pair one blank).
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // The CR is dropped and the LF after it becomes the blank on the next turn; a lone CR
            // becomes a blank itself.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
        }
        return out;
    }
    const bool needs = text.find_first_of(std::string{m_sep, '"', '\r', '\n'}) != std::string::npos;
    if (!needs && !quote) return text;
    std::string out = "\"";
    for (char c : text) {
        // Doubles an inner quote: say "hi" comes out as "say ""hi""".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string TableExport::joined(const std::vector<std::string>& formatted) const {
    std::string out;
    for (std::size_t i = 0; i < formatted.size(); ++i) {
        if (i) out.push_back(m_sep);
        out += formatted[i];
    }
    // An empty list still gives a line, holding just CR LF.
    out += "\r\n";
    return out;
}

std::string TableExport::row(const std::vector<std::string>& fields) const {
    std::vector<std::string> formatted;
    formatted.reserve(fields.size());
    for (const auto& f : fields) formatted.push_back(field(f));
    return joined(formatted);
}

std::string TableExport::terminatedRow(const std::vector<std::string>& fields) const {
    std::string out;
    for (const auto& f : fields) {
        // The forced quoting counts only in the comma layout, where a and b give "a","b", before
        // the line end; field() ignores it for tabs.
        out += field(f, true);
        out.push_back(m_sep);
    }
    out += "\r\n";
    return out;
}

}  // namespace base
