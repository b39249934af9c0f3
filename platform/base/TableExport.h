// Rows of an exported table: TAB-separated for ".txt", comma-separated otherwise, CR LF line ends,
// fields quoted as RFC 4180 asks so a separator, quote or line break inside a value keeps its row.
#pragma once
#include <string>
#include <vector>

namespace base {

class TableExport {
public:
    // extension: the chosen file's, without the dot ("txt" in any case gives TAB).
    explicit TableExport(const std::string& extension);

    char separator() const { return m_sep; }
    bool commaSeparated() const { return m_sep == ','; }

    // One field: quoted when it holds the separator, a quote, CR or LF, or when quote is set
    // (comma-separated files only); quotes inside are doubled.
    std::string field(const std::string& text, bool quote = false) const;
    // Fields joined by the separator and ended by CR LF.
    std::string row(const std::vector<std::string>& fields) const;
    // Every field, the last one too, followed by the separator, then CR LF; comma-separated files
    // quote every field (the node managers' own list exports).
    std::string terminatedRow(const std::vector<std::string>& fields) const;
    // A row whose fields are already formatted by field().
    std::string joined(const std::vector<std::string>& formatted) const;

private:
    char m_sep;
};

}  // namespace base
