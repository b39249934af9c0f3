/*
 * Diagnoses one Tarvex bus between an indoor unit and its outdoor unit (OU) by a chain of checks
 * that stops at the first failure and reports its likely cause and workaround. RunChecks reads the
 * bus status first, because the lock values it stores decide how the later lock and eye closure
 * checks judge the bus. It then takes one of two paths, depending on whether the OU is present.
 * Each check returns true to go on, or fills the message body and the test name through Fail. The
 * Vamo family shares this chain but brings its own commands, voltage decoding and conditions for
 * running.
 */
#include "TvPreAnalysis.h"

#include <cstdio>
#include <cstdlib>

#include "HardwareModel.h"
#include "MedrinStrings.h"
#include "Monitoring.h"
#include "NodeStrategies.h"
#include "TaskException.h"
#include "base/BusLabel.h"

namespace medrin {

namespace {

// format's one %s is the bus label.
std::string fmt(const char* f, const std::string& busLabel) {
    // snprintf cuts a longer result to 255 characters and the terminator, so this suits titles and
    // captions. The long workaround texts go through fmtVolts, which has a larger buffer.
    char buf[256];
    std::snprintf(buf, sizeof buf, f, busLabel.c_str());
    return buf;
}

// The format must hold exactly two floating-point conversions, the measured value first and then
// the limit. A literal percent sign in such a text has to be doubled.
std::string fmtVolts(const char* f, double a, double b) {
    char buf[2048];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

std::string withBus(const char* f, int bus) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, bus);
    return buf;
}

}  // namespace

CVantorTvPreAnalysis::CVantorTvPreAnalysis(CHardwareModel* model, const std::string& ouSlotName)
    : CTestCase(model), m_ouSlot(ouSlotName) {
    std::string indoor;
    // This call yields the bus number and also fills in both slot names, so the carrier name and
    // the unit lookups below must come after it.
    m_bus = model->GetTvNumberForOUSlotName(ouSlotName, indoor, m_owningSlot);
    m_busCarrier = BusCarrierName(indoor, m_owningSlot);
    auto fe = [model](const std::string& slot) {
        const CFe* u = model->FindFeBySlotName(slot);
        // A slot without a unit gives -1 instead of an error, so construction goes through and a
        // missing unit only shows up once the checks use the number.
        return u ? u->GetFeNumber() : -1;
    };
    m_ouFe = fe(ouSlotName);
    m_owningFe = fe(m_owningSlot);
    m_indoorFe = fe(indoor);
    // The 9 added to the time and to the progress total matches the start + 9 that RunChecks
    // reports at its end. Change them together, or the bar stops short or overshoots.
    m_testingTime += 9;
    m_progressTotal += 9;
    // Label builds its text from m_busCarrier and m_bus, so the caption can only be made once both
    // are set.
    m_caption = Label("Analysing %s");
}

std::string CVantorTvPreAnalysis::BusStatusCommand() const {
    return withBus("k:7,200,1,%d", m_bus);
}
// The answer to this command is binary and is decoded by this class's ReadVoltage. The Vamo
// command is answered in text and has its own decoder, so a command and its decoder must be
// changed as a pair.
std::string CVantorTvPreAnalysis::BusVoltageCommand() const {
    return withBus("k:7,%d,401", m_bus);
}
std::string CVantorTvPreAnalysis::EyeClosureCommand() const {
    return withBus("m:9,200,1,%d,6", m_bus);
}
// Only the command differs from the other family. ReadTarvexStatus takes the lock values from the
// same byte positions, so this answer must have the same layout.
std::string CVamoTvPreAnalysis::BusStatusCommand() const {
    return withBus("k:7,200,7,%d", m_bus);
}
std::string CVamoTvPreAnalysis::BusVoltageCommand() const {
    return withBus("k:9,%d,200,1,9", m_bus);
}
std::string CVamoTvPreAnalysis::EyeClosureCommand() const {
    return withBus("m:9,%d,200,1,6", m_bus);
}

// Only a failed run yields a test body; passed and skipped runs give an empty string. The name is
// escaped here, but the body goes in as it is because it carries markup such as paragraph breaks.
std::string CVantorTvPreAnalysis::WriteTestBody(const std::string& body) {
    if (m_status != kStatusFailed) return {};
    return "<testname>" + Escape(m_name) + "</testname><testbody>" + body + "</testbody>";
}

// Shows what is being read without moving the position; Advance moves it once the step is over and
// drops the extra line from the caption.
void CVantorTvPreAnalysis::Step(const std::string& text) {
    ReportProgress(m_sink, m_progressPosition, m_progressTotal, m_caption + "\n" + text);
}

void CVantorTvPreAnalysis::Advance(int by) {
    m_progressPosition += by;
    ReportProgress(m_sink, m_progressPosition, m_progressTotal, m_caption);
}

std::string CVantorTvPreAnalysis::Label(const char* format) const {
    return fmt(format, base::TarvexBusLabel(m_busCarrier, m_bus));
}

// Always returns false, so a check can end with "return Fail(...)". It leaves m_status alone; the
// run that called the check sets that.
bool CVantorTvPreAnalysis::Fail(std::string& body, const std::string& name, const std::string& text) {
    m_name = name;
    body = FormatMessage(text);
    return false;
}

bool CVantorTvPreAnalysis::ReadTarvexStatus(std::string& body) {
    Step("Reading Tarvex status");
    try {
        const std::string a = m_model->GetClient().SendCommand(m_owningFe, 0, BusStatusCommand());
        // Byte 6 is the last one used, so the answer needs at least 7 bytes. The exception is
        // caught just below and becomes an ordinary failure message.
        if (a.size() <= 6) throw CTaskException("The Tarvex status answer is too short");
        m_lockState = static_cast<std::uint8_t>(a[4]);
        m_lockIndication = static_cast<std::uint8_t>(a[6]);
        Advance();
        return true;
    } catch (const CTaskException& e) {
        Advance();
        return Fail(body, Label("Error occurred when analysing %s."),
                    "Unable to read Tarvex status. " + FailureText(e) + ".");
    }
}

bool CVantorTvPreAnalysis::CheckInstalled(std::string& body) {
    const CFe* ou = m_model->FindFe(m_ouFe);
    // Only a unit that is present but not installed fails here. An absent or unknown unit passes,
    // so that RunChecks can look for the reason on its other path.
    if (ou && ou->IsPresent() && !ou->IsInstalled())
        return Fail(
            body, Label("%s: Radio is not installed."),
            "Radio is present in the equipment structure but not installed.<p />Workaround:<p />Install " +
                Escape(m_ouSlot) + ".");
    return true;
}

bool CVantorTvPreAnalysis::CheckInUse(std::string& body) {
    Step("Reading Tarvex in use setting");
    std::string answer;
    try {
        answer = m_model->SendCommandAsString(m_owningFe, 0, withBus("m:6,5,%d,6,0", m_bus), 1, 2000);
    } catch (const CTaskException& e) {
        Advance();
        return Fail(body, Label("Error occurred when analysing %s."),
                    "Unable to read Tarvex usage setting. " + FailureText(e));
    }
    Advance();
    // The match is exact: an empty answer or any other wording counts as not in use.
    if (answer == "Yes") return true;
    return Fail(body, Label("%s: Interface is not in use."),
                "Radio is installed but the interface is not in use.<p />Workaround:<p />Activate " +
                    Label("%s") + " interface.");
}

// Used only when the OU is not present, where missing power would explain its absence. Just the
// value 1 counts as enabled; it reports no progress, as RunChecks brings the bar to its end
// anyway.
bool CVantorTvPreAnalysis::CheckOuPower(std::string& body) {
    try {
        if (m_model->SendCommandAsInt(m_owningFe, 0, withBus("k:6,5,%d,200,2,0", m_bus), 1, 2000) == 1) return true;
    } catch (const CTaskException& e) {
        return Fail(body, Label("Error occurred when analysing %s."),
                    "Unable to read Tarvex power setting status. " + FailureText(e) + ".");
    }
    return Fail(body, Label("%s: OU power is disabled."),
                "Radio is installed but power supply is disabled.<p />Workaround:<p />A) Restore OU power "
                "supply for " +
                    Label("%s") + ".<p />B) If the radio was removed, uninstall " + Escape(m_ouSlot) +
                    " from equipment structure.");
}

// Takes the voltage from the last four bytes before the answer's final byte. A 17-byte answer
// gives n = 12 and bytes 12 to 15; a 21-byte answer gives n = 16 and bytes 16 to 19. Any other
// length is refused, as the position of the value would be unknown.
double CVantorTvPreAnalysis::ReadVoltage(const std::string& command) {
    const std::string a = m_model->GetClient().SendCommand(m_owningFe, 0, command);
    const std::size_t n = a.size() >= 5 ? a.size() - 5 : 0;
    std::size_t at = 0;
    if (n == 12)
        at = 12;
    else if (n == 16)
        at = 16;
    else
        throw CTaskException("Wrong data lenght received.");
    std::uint32_t mv = 0;
    // The bytes are joined with the highest first, as millivolts: 00 00 CB 20 is 52000, which
    // returns 52.0.
    for (std::size_t i = 0; i < 4; ++i) mv = (mv << 8) | static_cast<std::uint8_t>(a[at + i]);
    return mv / 1000.0;
}

// This family answers in text: whatever stands before the first colon is dropped and the decimal
// number after it is read as millivolts, so "U:53100" gives 53.1.
double CVamoTvPreAnalysis::ReadVoltage(const std::string& command) {
    std::string a = m_model->SendCommandAsString(m_owningFe, 0, command, 1, 2000);
    const auto colon = a.find(':');
    if (colon != std::string::npos) a = a.substr(colon + 1);
    char* end = nullptr;
    const long mv = std::strtol(a.c_str(), &end, 10);
    // An answer without a number is no voltage of 0.
    if (end == a.c_str()) throw CTaskException("Command " + command + " gave no number.");
    return static_cast<std::uint32_t>(mv) / 1000.0;
}

// Progress advances only if the reading succeeds. When it throws, the handler in CheckVoltages
// reports the progress instead.
double CVantorTvPreAnalysis::ReadSupplyVoltage() {
    Step("Reading supply voltage");
    const double v = ReadVoltage("k:7,11,400");
    Advance();
    return v;
}

double CVantorTvPreAnalysis::ReadTarvexVoltage() {
    Step("Reading Tarvex voltage");
    const double v = ReadVoltage(BusVoltageCommand());
    Advance();
    return v;
}

namespace {
// Used as a format by fmtVolts, so its two number fields must stay in the order measured value,
// limit.
const char* const kLowBus =
    "Voltage %.1fV is below specified low limit %.1fV.\nTarvex cable may have a short circuit.<p />Workaround:<p />"
    "1) Measure the cable for possible short circuit. Pay special attention into connectors. Reconnect the cable. "
    "This typically enables power. If power is not automatically restored toggle Tarvex power setting off and back "
    "on.<p />2) Disconnect the cable from IU, restore Tarvex power by toggling setting off and back on. Repeat the "
    "diagnosis to test the cable interface. The result should give cable not connected statement if the IU is "
    "operating and the fault is in the cable.";
constexpr double kBusLimit = 52.0;
}  // namespace

bool CVantorTvPreAnalysis::CheckVoltages(std::string& body) {
    // The limit depends on the slot that owns the bus: a 48.0 V supply passes with the 45.0 limit
    // but fails in SLOT3A or SLOT3B. A value equal to the limit passes.
    const double limit = m_owningSlot == "SLOT3A" || m_owningSlot == "SLOT3B" ? 52.0 : 45.0;
    try {
        const double v = ReadSupplyVoltage();
        if (v < limit)
            return Fail(body, Label("%s: Low external power supply voltage."),
                        fmtVolts("Voltage %.1fV is below recommended low limit %.1fV.<p />Workaround: Assure "
                                 "sufficient external power supply voltage.",
                                 v, limit));
    } catch (const CTaskException& e) {
        ReportProgress(m_sink, m_progressPosition + 2, m_progressTotal, m_caption);
        return Fail(
            body, Label("Error occurred when analysing %s."),
            "Unable to read " + Escape(m_busCarrier) + " supply power voltage. " + FailureText(e) + ".\n");
    }
    // Reached only with a sufficient supply, so a low bus voltage reported from here is not put
    // down to a weak supply.
    return CheckBusVoltage(body);
}

bool CVantorTvPreAnalysis::CheckBusVoltage(std::string& body) {
    try {
        const double v = ReadTarvexVoltage();
        if (v < kBusLimit)
            return Fail(body, Label("%s: Low Tarvex power supply voltage."), fmtVolts(kLowBus, v, kBusLimit));
    } catch (const CTaskException& e) {
        Advance();
        return Fail(body, Label("Error occurred when analysing %s."),
                    "Unable to read " + Label("%s") + " power voltage. " + FailureText(e) + ".\n");
    }
    return true;
}

bool CVamoTvPreAnalysis::CheckVoltages(std::string& body) {
    // No supply reading in this family; an unread bus voltage is no "OK".
    return CheckBusVoltage(body);
}

// Returns true when the OU is unknown or of another type, so the indoor side's eye reading alone
// then decides. A missing measurement is thrown, not returned as false, so CheckEyeClosure reports
// a reading error and not bad traffic.
bool CVantorTvPreAnalysis::CheckOuSignalQuality() {
    const CFe* ou = m_model->FindFe(m_ouFe);
    if (!ou || ou->GetTypeName() != "ZentriVantor") return true;
    int value = 0;
    {
        // Monitoring goes off again whatever the reading does.
        MonitoringScope monitoring(*m_model, m_ouFe, 0, [this](const std::string& left) {
            // Runs when monitoring could not be switched off: the leftover is noted for the user,
            // and the flag makes a later CleanUp try again.
            NoteLeftOnNode(left);
            m_monitoringLeft = true;
        });
        ReportProgress(m_sink, m_progressPosition + 1, m_progressTotal, m_caption + "\nReading eye closure status");
        value = m_model->SendCommandAsInt(m_ouFe, 0, "m:7,200,200,24,0", 1, 0);
        // 10000000 and above: the unit has no measurement yet, which tells nothing of the traffic.
        if (value >= 10000000) throw CTaskException("The unit gave no signal quality measurement");
        ReportProgress(m_sink, m_progressPosition + 2, m_progressTotal, m_caption);
    }
    ReportProgress(m_sink, m_progressPosition + 3, m_progressTotal, m_caption);
    // Lower is better: 26 is still accepted and 27 is out of tolerance.
    return value <= 26;
}

// Reads the eye closure in the light of the stored lock state. With state 1, a good eye can pass;
// with any other state the check fails either way, and a good eye then means the unit sees its own
// reflected signal, so the cable is reported as not connected.
bool CVantorTvPreAnalysis::CheckEyeClosure(std::string& body) {
    Step("Reading eye closure status");
    bool result = false;
    try {
        // rfind with position 0 tests only the start of the answer, so "OK" followed by more text
        // also counts as good.
        const bool eyeGood = m_model->SendCommandAsString(m_owningFe, 0, EyeClosureCommand(), 1, 2000).rfind("OK", 0) == 0;
        if (m_lockState == 1) {
            // The OU is asked only if the indoor side's eye is good, so monitoring is not switched
            // on for a bus that has already failed.
            result = eyeGood && CheckOuSignalQuality();
            if (!result)
                Fail(body, Label("%s: IU - OU traffic out of tolerance."),
                     "IU is locked to OU and OU is operating, but signal quality measurement indicates "
                     "problems.<p />"
                     "Workaround:<p />Use cable tests to test cable condition. Do not use over length "
                     "cables.");
        } else if (eyeGood) {
            Fail(body, Label("%s: Cable not connected."),
                 "IU is locked to own transmitted signal reflected by the cable.\nThis situation is most "
                 "probably "
                 "caused by the cable fault.<p />Workaround:<p />Measure the cable. Pay special attention to "
                 "the "
                 "connectors. If no fault found from the cable or connectors replace the OU.");
        } else {
            Fail(body, Label("%s: Unable to lock to OU signal."),
                 "IU is locked to own transmitted signal reflected by the cable.\nThis situation is most "
                 "probably "
                 "caused by the cable fault. Tarvex connector may be faulty in the OU side or OU is "
                 "broken.<p />"
                 "Workaround:<p />1) Disconnect the cable from IU and repeat the diagnosis to test the cable "
                 "interface. The result should give \"Cable not connected.\" statement if the IU is "
                 "operating and the "
                 "fault is in the cable.<p />2) Measure the cable. If no fault found from the cable or "
                 "connectors "
                 "replace the OU.");
        }
    } catch (const CTaskException& e) {
        Fail(body, Label("Error occurred when analysing %s."),
             "Unable to read " + Label("%s") + " eye closure condition. " + FailureText(e) + ".\n");
        result = false;
    }
    Advance();
    return result;
}

bool CVantorTvPreAnalysis::CheckLockState(std::string& body) {
    static const char* const kUnable =
        "Cable interface is unable to lock to OU transmitted signal. Interface status indicates also that indoor unit "
        "own transmitted signal does not reflect from the cable meaning that cable is connected.<p />This situation "
        "may be caused by the cable fault in OU side of the cable. It is also possible that Tarvex connector is faulty "
        "in the OU side or OU is broken.<p />Workaround:<p />1) Disconnect the cable from IU and repeat the diagnosis "
        "to test the cable interface. The result should give \"Cable not connected.\" statement if the IU is operating "
        "and the fault is in the cable.<p />2) Measure the cable. If no fault found from the cable or connectors "
        "replace the OU.";
    // Going on needs an indication of 1 together with state 0 or 1. Indication 0 with state 1, or
    // indication 1 with state 2, both end here.
    if (m_lockIndication != 1 || (m_lockState != 0 && m_lockState != 1))
        return Fail(body, Label("%s: Unable to lock to OU signal."), kUnable);
    // State 0 is no success: it is let through so that CheckEyeClosure, which fails for it in both
    // cases, can name the more exact cause.
    if (m_lockState == 0) return true;
    const CFe* ou = m_model->FindFe(m_ouFe);
    // RunChecks takes this path only for an OU that was not present, so a lock state of 1 leads to
    // "Connection break" unless the model shows the unit as present by now.
    if (ou && ou->IsPresent()) return true;
    return Fail(
        body, Label("%s: Connection break."),
        "Cable interface is locked to OU transmitted signal, but the communication is not established. "
        "Interface status indicates that indoor unit is able to lock to OU signal, but it is possible that "
        "the "
        "connection randomly breaks preventing successful communication.\nThis situation is most probably "
        "caused by the cable fault. Tarvex connector may have a break or cold soldering.<p />Workaround:<p />"
        "Measure the cable. Pay special attention to connectors. If no fault found from the cable or "
        "connectors replace the OU.");
}

std::string CVantorTvPreAnalysis::RunChecks(const ProgressSink* sink) {
    m_sink = sink;
    std::string body;
    m_name.clear();
    m_description.clear();
    m_status = kStatusNotSet;
    const int start = m_progressPosition;
    // The order matters: CheckLockState and CheckEyeClosure use the values stored by
    // ReadTarvexStatus. Short-circuiting keeps the body and name of the first failure from being
    // overwritten by a later check.
    bool ok = ReadTarvexStatus(body) && CheckInstalled(body);
    const CFe* ou = m_model->FindFe(m_ouFe);
    if (ok) {
        if (ou && ou->IsPresent())
            ok = CheckInUse(body) && CheckVoltages(body) && CheckEyeClosure(body);
        else
            ok = CheckOuPower(body) && CheckVoltages(body) && CheckLockState(body) && CheckEyeClosure(body);
    }
    if (ok) {
        m_name = Label("%s");
        body = FormatMessage("OK");
        m_status = kStatusPassed;
    } else {
        m_status = kStatusFailed;
    }
    // Counted from the position at the start, so the bar reaches the same end whether all checks
    // ran or the first one failed.
    ReportProgress(sink, start + 9, m_progressTotal, m_caption);
    m_sink = nullptr;
    return body;
}

std::string CVantorTvPreAnalysis::Run(const ProgressSink* sink) {
    return RunChecks(sink);
}

void CVantorTvPreAnalysis::Prepare(const ProgressSink*) {
    m_monitoringLeft = false;
}

void CVantorTvPreAnalysis::CleanUp(const ProgressSink*) {
    // The run has just tried the switch-off itself; only a later clean-up tries it once more.
    if (m_running || !m_monitoringLeft) return;
    // Cleared before the attempt and set again only if something is still left on, so repeated
    // clean-ups send nothing more once the switch-off has worked.
    m_monitoringLeft = false;
    const std::string left = SwitchMonitoringOff(*m_model, m_ouFe, 0, true);
    if (left.empty()) return;
    NoteLeftOnNode(left);
    m_monitoringLeft = true;
}

// There are three outcomes before any bus command is sent: unreadable module software fails, a
// module that cannot be tested is skipped, and otherwise the common chain runs.
std::string CVamoTvPreAnalysis::Run(const ProgressSink* sink) {
    const CFe* module = m_model->FindFe(m_owningFe);
    if (module && !module->GetIdUnreadReason().empty()) {
        // Whether the module's software has the analysis is not known: no "Skipped", no "OK".
        std::string why = Escape(module->GetIdUnreadReason());
        while (!why.empty() && why.back() == '.') why.pop_back();
        std::string body;
        Fail(body, Label("Error occurred when analysing %s."),
             "Unable to read the software of " + Escape(module->GetSlotName()) + ". " + why + ".");
        m_status = kStatusFailed;
        return body;
    }
    if (!IsVamoTestable(module)) {
        m_name.clear();
        // A skipped run counts as passed with an empty name, so WriteTestBody produces nothing for
        // it.
        m_status = kStatusPassed;
        return FormatMessage("Skipped");
    }
    return RunChecks(sink);
}

}  // namespace medrin
