// The log pane's text: lines added at the end, the oldest dropped beyond the line limit, and, while a run
// logs to file, each added line also written to the log file.
#pragma once
#include <string>

#include "FileLogger.h"

class CScrLogBuffer {
public:
    // Adds "//" (comment) + text + CR LF; returns how many whole lines were dropped from the top.
    int AddLine(const std::string& text, bool comment);
    void Clear() { m_text.clear(); }
    void SetText(std::string text) { m_text = std::move(text); }
    const std::string& Text() const { return m_text; }
    // As an edit control counts them: 0 for no text, else the CR count + 1.
    static int LineCount(const std::string& text);

    int m_lineLimit = 2000;
    bool m_fileLogging = false;
    CFileLogger m_logger;
    // Set when a line could not be written to the file: file logging has gone off, and the reason waits
    // to be told.
    std::string m_writeFailure;

private:
    std::string m_text;
};

// Valid range of the log pane's line limit in the options dialog.
constexpr int kScrMinLogLines = 20;
constexpr int kScrMaxLogLines = 5000;
inline bool ScrLogLinesValid(int n) {
    return n >= kScrMinLogLines && n <= kScrMaxLogLines;
}

// Pages of a printed text of lines lines at linesPerPage lines a page; at least one.
inline int ScrPrintPages(int lines, int linesPerPage) {
    if (linesPerPage <= 0 || lines <= linesPerPage) return 1;
    return (lines + linesPerPage - 1) / linesPerPage;
}
