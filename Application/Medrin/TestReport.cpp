/*
 * Collects the tests' result fragments, puts them in order, wraps them in one XML report and
 * renders that through a stylesheet. Join gives a body for WrapReport or WrapReportUndated, and
 * both Render calls go through TransformReport. The time source is shared between threads, so it
 * is set and used under its own mutex.
 */
#include "TestReport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "TestCase.h"
#include "base/Clock.h"
#include "xml/XmlStyle.h"

namespace medrin {

void ReportEntries::Add(const CTestCase& test, bool stage) {
    m_entries.push_back(ReportEntry{test.GetResultXml(), test.GetReportOrder(), test.IsDiagnostic(), stage});
}

void ReportEntries::Filter(bool keepInformational, bool keepPreparation) {
    std::vector<ReportEntry> kept;
    for (ReportEntry& e : m_entries) {
        // An entry passes on either ground, so a diagnostic test added after a run is dropped
        // whatever the flags say.
        if ((keepInformational && !e.diagnostic) || (keepPreparation && !e.stage)) kept.push_back(std::move(e));
    }
    m_entries = std::move(kept);
}

std::string ReportEntries::Join() const {
    std::vector<const ReportEntry*> sorted;
    for (const ReportEntry& e : m_entries) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ReportEntry* a, const ReportEntry* b) { return a->reportOrder < b->reportOrder; });
    std::string out;
    for (const ReportEntry* e : sorted) out += e->text;
    return out;
}

namespace {

std::mutex& timeLock() {
    static std::mutex m;
    return m;
}

ReportTimeSource& timeSource() {
    static ReportTimeSource s;
    return s;
}

std::tm localNow() {
    const std::time_t t = base::wallNow();
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

const char* const kHead = "<?xml version=\"1.0\"?>\n<testreport>";

}  // namespace

void SetReportTimeSource(ReportTimeSource source) {
    std::lock_guard<std::mutex> g(timeLock());
    timeSource() = std::move(source);
}

std::string WrapReport(const std::string& body) {
    std::tm now{};
    {
        std::lock_guard<std::mutex> g(timeLock());
        // The source is called with the lock held, so it must not itself call SetReportTimeSource
        // or WrapReport, which take the same non-recursive mutex.
        now = timeSource() ? timeSource()() : localNow();
    }
    char date[32];
    char time[32];
    // tm_mon counts from 0 and tm_year from 1900, so a tm_mon of 2 and a tm_year of 124 print as
    // month 03 and year 24.
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", now.tm_mon + 1, now.tm_mday, now.tm_year % 100);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    return std::string(kHead) + "<date>" + date + "</date><time>" + time + "</time>" + body + "</testreport>";
}

std::string WrapReportUndated(const std::string& body) {
    return std::string(kHead) + body + "</testreport>";
}

std::string TransformReport(const std::string& report, const std::string& stylesheet) {
    return xmlx::applyStylesheet(report, stylesheet).value_or(std::string());
}

std::string RenderReportText(const std::string& report, int wrapWidth) {
    std::string style = TextStylesheet();
    const std::string width = std::to_string(wrapWidth);
    // Works on a copy, so the shared stylesheet keeps its placeholders. The search resumes behind
    // the inserted digits: width 80 continues two characters on.
    for (std::size_t at = style.find("WRAP"); at != std::string::npos; at = style.find("WRAP", at + width.size()))
        style.replace(at, 4, width);
    return TransformReport(report, style);
}

std::string RenderReportHtml(const std::string& report) {
    return TransformReport(report, HtmlStylesheet());
}

}  // namespace medrin
