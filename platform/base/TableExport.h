// Rows of an exported table, CR LF line ends: comma-separated with fields quoted as RFC 4180 asks,
// or, for ".txt", TAB-separated with fields as they stand (never quoted).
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

    // One field. Comma-separated: quoted when it holds a comma, a quote, CR or LF, or when quote is
    // set; quotes inside are doubled. TAB-separated: unquoted; a TAB, CR or LF inside becomes a blank.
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
