/*
 * Asks a unit for its identity one field at a time, writes each field as a labelled report item
 * and leaves the values in the unit's model record. SetSlotName has to come before Run, because it
 * fixes the slot name and unit number that the commands and texts use. The two derived readers
 * share ReadProduct, and their fields go through ReadIdentField, which carries the error flag, the
 * first reason for a gap and the progress position from call to call.
 */
#include "IdentReader.h"

#include "HardwareModel.h"
#include "MedrinStrings.h"
#include "TaskException.h"

namespace medrin {

CIdentReader::CIdentReader(CHardwareModel* model) : CTestCase(model), m_progressText(Str(6009)) {
    m_testingTime = 0;
    m_progressTotal = 0;
}

// For a slot the model does not know, the label and unit number keep their earlier values, at
// first an empty label and -1. A found unit overwrites a label set before through SetTypeLabel.
void CIdentReader::SetSlotName(const std::string& slotName) {
    m_slotName = slotName;
    if (const CFe* fe = m_model->FindFeBySlotName(slotName)) {
        m_typeLabel = fe->GetTypeName();
        m_fe = fe->GetFeNumber();
    }
}

std::string CIdentReader::WriteTestBody(const std::string& body) {
    return "<groupbody>" + body + "</groupbody>";
}

std::string CIdentReader::WriteHeading() {
    return FormatGroupLabel(m_slotName + ": " + m_typeLabel);
}

std::string CIdentReader::Run(const ProgressSink*) {
    std::string body = WriteHeading();
    const CFe* fe = m_model->FindFeBySlotName(m_slotName);
    if (!fe || !fe->IsPresent()) body += FormatItem(Str(6053), "");
    return body;
}

std::string CIdentReader::ReadIdentField(const ProgressSink* sink, std::uint32_t progressId,
                                         std::uint32_t commandId, std::uint32_t labelId, std::string& value) {
    value = "N/A";
    const std::string what = m_slotName + ": " + Str(labelId);
    if (!m_cancelRequested && !m_error) {
        ReportProgress(sink, m_progressPosition, m_progressTotal,
                       m_progressText + "\n" + Fill(Str(progressId), m_slotName));
        try {
            value = TrimRight(m_model->SendCommandAsString(m_fe, 0, Str(commandId), 1, 2000));
        } catch (const CTaskException& e) {
            m_error = true;
            value = "N/A";
            m_unreadReason = e.what();
            NoteNotRead(what, m_unreadReason);
        }
    } else {
        const char* why = m_cancelRequested && !m_error ? kReadingCancelled : kNotAskedAfterFailure;
        // Keeps the first cause only: if the serial number failed, its error text stays while the
        // later fields are merely noted as not asked.
        if (m_unreadReason.empty()) m_unreadReason = why;
        NoteNotRead(what, why);
    }
    // Skipped fields count too, so three calls move the position by three, in step with
    // m_progressTotal.
    ++m_progressPosition;
    ReportProgress(sink, m_progressPosition, m_progressTotal, m_progressText);
    return FormatItem(Str(labelId), value);
}

CVantorProductIdentReader::CVantorProductIdentReader(CHardwareModel* model) : CIdentReader(model) {
    m_testingTime = 3;
    m_progressTotal = 3;
}

std::string CVantorProductIdentReader::ReadProduct(const ProgressSink* sink, std::string& serial,
                                                   std::string& hwCode, std::string& hwVersion) {
    std::string body = WriteHeading();
    body += ReadIdentField(sink, 6052, 1023, 6006, serial);
    body += ReadIdentField(sink, 6050, 1021, 6004, hwCode);
    body += ReadIdentField(sink, 6051, 1022, 6005, hwVersion);
    return body;
}

std::string CVantorProductIdentReader::Run(const ProgressSink* sink) {
    std::string serial, hwCode, hwVersion;
    m_unreadReason.clear();
    std::string body = ReadProduct(sink, serial, hwCode, hwVersion);
    if (CFe* fe = m_model->FindFe(m_fe)) {
        // The order differs from ReadProduct's, which starts with the serial number; all are
        // strings, so a swap would compile unnoticed. Unread fields are stored as N/A.
        fe->SetProductId(hwCode, hwVersion, serial);
        fe->SetIdUnreadReason(m_unreadReason);
    }
    return body;
}

CVantorSoftwareIdentReader::CVantorSoftwareIdentReader(CHardwareModel* model) : CVantorProductIdentReader(model) {
    m_testingTime = 5;
    m_progressTotal = 5;
}

// Uses ReadProduct instead of the base Run, so that the unit is updated once, after all five
// fields.
std::string CVantorSoftwareIdentReader::Run(const ProgressSink* sink) {
    std::string serial, hwCode, hwVersion, swCode, swVersion;
    m_unreadReason.clear();
    std::string body = ReadProduct(sink, serial, hwCode, hwVersion);
    body += ReadIdentField(sink, 6048, 1019, 6002, swCode);
    body += ReadIdentField(sink, 6049, 1020, 6003, swVersion);
    if (CFe* fe = m_model->FindFe(m_fe)) {
        fe->SetSoftwareId(hwCode, hwVersion, serial, swCode, swVersion);
        fe->SetIdUnreadReason(m_unreadReason);
    }
    return body;
}

}  // namespace medrin
