// The XML test report assembled from the tests' fragments, and its text and HTML renderings.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace medrin {

class CTestCase;

struct ReportEntry {
    std::string text;  // the test's "<testresult>" fragment when the entry was added
    std::uint32_t reportOrder = 1;
    bool diagnostic = true;
    bool stage = false;  // true: added after a run on the progress page
};

class ReportEntries {
public:
    void Add(const CTestCase& test, bool stage);
    // Keeps, in order, the informational entries when keepInformational and the preparation entries
    // when keepPreparation; everything else goes.
    void Filter(bool keepInformational, bool keepPreparation);
    // The entries' texts by report order (stable, unsigned).
    std::string Join() const;
    const std::vector<ReportEntry>& Entries() const { return m_entries; }

private:
    std::vector<ReportEntry> m_entries;
};

// The local time a report is stamped with; tests replace it.
using ReportTimeSource = std::function<std::tm()>;
void SetReportTimeSource(ReportTimeSource source);

// "<?xml version=\"1.0\"?>\n<testreport><date>MM/DD/YY</date><time>HH:MM:SS</time>" body "</testreport>"
std::string WrapReport(const std::string& body);
// The same without date and time (the pre-report's preparation text).
std::string WrapReportUndated(const std::string& body);

// The two stylesheets; the text one carries "WRAP" where the width goes.
const std::string& TextStylesheet();
const std::string& HtmlStylesheet();

// Renderings; a failing transformation gives an empty text.
std::string RenderReportText(const std::string& report, int wrapWidth);
std::string RenderReportHtml(const std::string& report);
std::string TransformReport(const std::string& report, const std::string& stylesheet);

}  // namespace medrin
