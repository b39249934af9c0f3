/*
 * Appends lines to an in-memory text, cuts whole lines off its top beyond a limit, and passes the
 * new line to the file logger while file logging is on.
 */
#include "ScrLogBuffer.h"

#include <algorithm>

int CScrLogBuffer::LineCount(const std::string& text) {
    if (text.empty()) return 0;
    return static_cast<int>(std::count(text.begin(), text.end(), '\r')) + 1;
}

int CScrLogBuffer::AddLine(const std::string& text, bool comment) {
    const std::string line = (comment ? "//" : "") + text + "\r\n";
    const int added = static_cast<int>(std::count(line.begin(), line.end(), '\r'));
    const int count = LineCount(m_text);
    const int total = count + added;
    int dropped = 0;
    if (total > m_lineLimit) {
        // With limit 2000, 1999 ended lines count as 2000 because of the empty last one; one more
        // makes 2001, so first is 1 and one old line goes.
        const int first = total - m_lineLimit;  // the line that becomes the top one
        if (first < count) {
            std::size_t at = 0;
            for (int i = 0; i < first; ++i) {
                at = m_text.find('\r', at);
                at = at + 1 < m_text.size() && m_text[at + 1] == '\n' ? at + 2 : at + 1;
            }
            m_text.erase(0, at);
            dropped = first;
        }
    }
    m_text += line;
    if (m_fileLogging && !m_logger.Write(line)) {
        // No later line is taken for logged in a file that missed this one.
        m_fileLogging = false;
        m_writeFailure = m_logger.LastError();
    }
    return dropped;
}
