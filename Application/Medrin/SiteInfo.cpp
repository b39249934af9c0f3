/*
 * Reads five texts from the node one after another and writes each as a report item. After a
 * failure or a cancel the remaining reads are skipped but still give an "N/A" item, so the report
 * keeps its five rows. Read catches command failures itself and notes them, and the base class
 * adds those notes to the report when m_error is set.
 */
#include "SiteInfo.h"

#include "HardwareModel.h"
#include "MedrinStrings.h"
#include "TaskException.h"

namespace medrin {

CSiteInfo::CSiteInfo(CHardwareModel* model) : CTestCase(model), m_stepTitle(Str(6111)) {
    m_name = Str(6110);
    m_testingTime = 0;
    // One step for each Read call in Run; the two numbers must change together.
    m_progressTotal = 5;
}

std::string CSiteInfo::ClearPlaceholder(const std::string& answer) {
    return answer == "\\n" ? std::string() : answer;
}

std::string CSiteInfo::Read(const ProgressSink* sink, std::uint32_t stepId, std::uint32_t commandId,
                            std::uint32_t labelId, bool placeholder) {
    std::string value = "N/A";
    if (!m_cancelRequested && !m_error) {
        ReportProgress(sink, m_progressPosition, m_progressTotal, m_stepTitle + "\n" + Str(stepId));
        try {
            value = m_model->SendCommandAsString(0, 0, Str(commandId), 1, 2000);
            if (placeholder) value = ClearPlaceholder(value);
        } catch (const CTaskException& e) {
            m_error = true;
            value = "N/A";
            NoteNotRead(Str(labelId), e.what());
        }
    } else {
        // When there was both a failure and a cancel, the failure is given as the reason.
        NoteNotRead(Str(labelId), m_cancelRequested && !m_error ? kReadingCancelled : kNotAskedAfterFailure);
    }
    // Skipped reads count as well, so the progress still reaches its end.
    ++m_progressPosition;
    ReportProgress(sink, m_progressPosition, m_progressTotal, m_stepTitle);
    return value;
}

std::string CSiteInfo::Run(const ProgressSink* sink) {
    std::string body;
    body += FormatItem(Str(6113), Read(sink, 6108, 1024, 6113, false));
    body += FormatItem(Str(6115), Read(sink, 6118, 1058, 6115, true));
    body += FormatItem(Str(6116), Read(sink, 6117, 1057, 6116, true));
    body += FormatItem(Str(6112), Read(sink, 6107, 1056, 6112, true));
    body += FormatItem(Str(6114), Read(sink, 6109, 1034, 6114, true));
    return body;
}

}  // namespace medrin
