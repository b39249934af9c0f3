// "General information": five identification texts of the node as labelled items at the head of
// every report.
#pragma once
#include "TestCase.h"

namespace medrin {

class CSiteInfo : public CTestCase {
public:
    explicit CSiteInfo(CHardwareModel* model);

    // An answer that is exactly backslash and "n" is the node's empty text.
    static std::string ClearPlaceholder(const std::string& answer);

protected:
    std::string Run(const ProgressSink* sink) override;

private:
    std::string Read(const ProgressSink* sink, std::uint32_t stepId, std::uint32_t commandId, std::uint32_t labelId,
                     bool placeholder);

    std::string m_stepTitle;
};

}  // namespace medrin
