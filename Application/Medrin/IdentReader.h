// "HW/SW configuration": one reader per unit writes the unit's identity into the report and keeps it
// in the unit, where later tests look at it.
#pragma once
#include "TestCase.h"

namespace medrin {

// A unit with nothing to read: its group label, and "Unit is missing." when it is absent.
class CIdentReader : public CTestCase {
public:
    explicit CIdentReader(CHardwareModel* model);

    void SetSlotName(const std::string& slotName);
    void SetTypeLabel(const std::string& label) { m_typeLabel = label; }
    int GetFeNumber() const { return m_fe; }
    const std::string& GetTypeLabel() const { return m_typeLabel; }

    std::string WriteTestBody(const std::string& body) override;

protected:
    std::string Run(const ProgressSink* sink) override;
    std::string WriteHeading();
    // One labelled value; the first failure sets the error flag and later fields are skipped.
    std::string ReadIdentField(const ProgressSink* sink, std::uint32_t progressId, std::uint32_t commandId,
                               std::uint32_t labelId, std::string& value);

    int m_fe = -1;
    std::string m_slotName;
    std::string m_typeLabel;
    std::string m_progressText;
    std::string m_unreadReason;  // why this run's reading stopped; empty when all was read
};

class CVantorProductIdentReader : public CIdentReader {
public:
    explicit CVantorProductIdentReader(CHardwareModel* model);

protected:
    std::string Run(const ProgressSink* sink) override;
    std::string ReadProduct(const ProgressSink* sink, std::string& serial, std::string& hwCode,
                            std::string& hwVersion);
};

class CVantorSoftwareIdentReader : public CVantorProductIdentReader {
public:
    explicit CVantorSoftwareIdentReader(CHardwareModel* model);

protected:
    std::string Run(const ProgressSink* sink) override;
};

}  // namespace medrin
