/*
 * Tests the cable between indoor and outdoor unit: the indoor side generates a PRBSF signal, the
 * outdoor unit loops it back, and the bit error rate is read about every five seconds. Prepare
 * sets defaults, ReadConfiguration saves the node's settings, SetUp changes them and sets the
 * loop, Run measures and CleanUp puts things back. These steps share the saved values and depend
 * on that order. The two constructors serve two node families, which differ in how the units and
 * the bus are addressed.
 */
#include "TvLoopbackTest.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "HardwareModel.h"
#include "MedrinStrings.h"
#include "TaskException.h"
#include "base/BusLabel.h"
#include "base/Clock.h"

namespace medrin {

namespace {

// Three longs are passed whatever the format holds, and printf ignores those it does not use, so
// the placeholders must all be %ld. Text beyond 159 characters is cut.
std::string f(const char* format, long a = 0, long b = 0, long c = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

const char* const kGroupNode =
    "Unable to send command to node. %s.\nThis may be caused by bad network connection, but it is also "
    "possible "
    "that node is too busy to respond commands.\nPlease retry the test.";
const char* const kGroupLoop =
    "Unable to set loop to equipment in outdoor unit. %s.\nThe test can not be performed because the outdoor "
    "unit is "
    "unavailable. This may indicate a broken cable or loose Tarvex connection. These type of faults can make "
    "the "
    "outdoor unit randomly unavailable.\n";

}  // namespace

// First family: the bus is found from the outdoor unit's slot, and the units are looked up one by
// one. Bridge addresses the branching bridge by the BFI, so a BFI of 0 throws and no test is made.
CVantorTvTestCase::CVantorTvTestCase(CHardwareModel* model, const std::string& ou, bool protectedHop)
    : CTestCase(model), m_protected(protectedHop), m_ouSlot(ou) {
    std::string indoor;
    m_bus = model->GetTvNumberForOUSlotName(ou, indoor, m_owningSlot);
    m_busName = base::TarvexBusLabel(BusCarrierName(indoor, m_owningSlot), m_bus);
    auto fe = [model](const std::string& slot) {
        const CFe* u = model->FindFeBySlotName(slot);
        return u ? u->GetFeNumber() : -1;
    };
    m_owningFe = fe(m_owningSlot);
    m_indoorFe = fe(indoor);
    m_ouFe = fe(ou);
    m_hop = model->GetHopNumber(ou);
    bool operating = true;
    // When the state cannot be read the hop counts as operating, so the test keeps its attention
    // mark and IntrusiveOnOperatingHops lists it.
    if (!model->IsHopOperating(m_hop, &operating, 0)) operating = true;
    m_attention = operating;
    m_timeConfigurable = true;
    m_minTestingTime = 60;
    m_maxTestingTime = 6000;
    m_bfi = model->GetOuUnitNumber(ou);
    if (m_bfi == 0) throw CTaskException("Could not get BFI for " + ou);
    Init(model, ou);
}

// Second family: no BFI is needed, as Bridge and Sweep address the bus by module and number.
// m_protected stays false, so the extra steps for a protected hop are left out.
CVantorTvTestCase::CVantorTvTestCase(CHardwareModel* model, const std::string& ou, int moduleFe)
    : CTestCase(model), m_protected(false), m_second(true), m_ouSlot(ou) {
    std::string indoor;
    m_bus = model->GetTvNumberForOUSlotName(ou, indoor, m_owningSlot);
    m_busName = base::TarvexBusLabel(BusCarrierName(indoor, m_owningSlot), m_bus);
    // The module carries the bus, does the indoor side's work and sets the loop.
    m_indoorFe = m_owningFe = m_ouFe = moduleFe;
    m_owner = moduleFe;
    m_hop = model->GetHopNumber(ou);
    bool operating = true;
    if (!model->IsHopOperating(m_hop, &operating, moduleFe)) operating = true;
    m_attention = operating;
    m_timeConfigurable = true;
    m_minTestingTime = 60;
    m_maxTestingTime = 6000;
    Init(model, ou);
}

void CVantorTvTestCase::Init(CHardwareModel*, const std::string&) {
    SetTestingTime(60);
    m_name = m_busName + ": Tarvex cable loopback test (intrusive)";
}

// The branching bridge of the bus: by BFI (first family) or by module and bus (second).
std::string CVantorTvTestCase::Bridge(const char* tail, int value) const {
    // With BFI 3 the first family reads with "k:6,2,3,1,5,16,3,0" and writes the value 2 with
    // "k:6,2,3,1,5,16,3,1,2".
    const std::string head =
        m_second ? f("k:6,2,3,1,5,%ld,%ld", m_owningFe, m_bus) : f("k:6,2,3,1,5,%ld,%ld", 16, m_bfi);
    return head + (std::string(tail) == "read" ? ",0" : ",1," + std::to_string(value));
}

// The PRBSF generator (1) and detector (2) onto the bus.
std::string CVantorTvTestCase::Sweep(int which) const {
    // The detector on bus 1 is "m:5,5,10,200,2,89,1" for the second family; the first puts the
    // owning unit's number before the bus.
    return m_second ? f("m:5,5,10,200,%ld,89,%ld", which, m_bus)
                    : f("m:5,5,10,200,%ld,89,%ld,%ld", which, m_owningFe, m_bus);
}

void CVantorTvTestCase::SetTestingTime(int seconds) {
    m_readings = seconds / 5;
    m_testingTime = seconds;
    // The 19 counts the ticks around the readings when all goes through: 3 in ReadConfiguration, 9
    // in SetUp and up to 7 in CleanUp. With 60 seconds there are 12 readings and a total of 31.
    m_progressTotal = m_readings + (m_protected ? 21 : 19);
    m_description = FillInt(
        "Tests the Tarvex cable using the indoor unit PRBSF generator and outdoor unit loopback. The test "
        "measures "
        "bit errors for %d minute(s) to detect a faulty cable.\nWARNING: This test interrupts any operating "
        "radio hop.",
        seconds / 60);
}

void CVantorTvTestCase::Tick(const ProgressSink* sink) {
    ++m_progressPosition;
    ReportProgress(sink, m_progressPosition, m_progressTotal, m_step);
}

void CVantorTvTestCase::Text(const ProgressSink* sink, int unit, const std::string& command, int retries) {
    m_model->SendCommandAsString(unit, 0, command, retries, 2000);
    Tick(sink);
}

int CVantorTvTestCase::Number(const ProgressSink* sink, int unit, const std::string& command) {
    const int v = m_model->SendCommandAsInt(unit, 0, command, 1, 2000);
    Tick(sink);
    return v;
}

void CVantorTvTestCase::Prepare(const ProgressSink* sink) {
    // The margin of 120 seconds leaves time for the steps around the readings: 60 seconds of
    // testing give a timeout of 180.
    m_testTimeout = m_testingTime + 120;
    // These defaults equal what SetUp would set, so CleanUp leaves the timeout and the gating time
    // alone unless ReadConfiguration has found other values.
    m_savedTimeout = m_testTimeout;
    m_savedGating = 5;
    m_loopSet = false;
    if (!m_protected || m_model->GetProtectionMode(m_hop, 0) != 3) return;
    ReportProgress(sink, m_progressPosition, m_progressTotal, m_name + ":\nReading active IU");
    const std::string a = m_model->GetClient().SendCommand(0, 0, "k:7,200,1");
    // Exactly 8 bytes are expected, with the active unit in byte 4: 1 is IUA and 2 is IUB. Another
    // length counts as 0 and ends in the exception below.
    const int active = a.size() == 8 ? static_cast<std::uint8_t>(a[4]) : 0;
    const CFe* iu = active == 1   ? m_model->FindFeBySlotName("IUA")
                    : active == 2 ? m_model->FindFeBySlotName("IUB")
                                  : nullptr;
    if (!iu) throw CTaskException("Unable to read active IU.");
    // Set-up, readings and clean-up then all talk to the active unit, so this has to come before
    // ReadConfiguration reads the gating time from it.
    m_indoorFe = m_owningFe = iu->GetFeNumber();
}

void CVantorTvTestCase::ReadConfiguration(const ProgressSink* sink) {
    m_step = m_name + ":\nReading network element configuration ...";
    ReportProgress(sink, m_progressPosition, m_progressTotal, m_step);
    m_savedBridge = Number(sink, 0, Bridge("read", 0));
    m_savedTimeout = Number(sink, 0, "m:6,1,2,1,0");
    m_savedGating = Number(sink, m_indoorFe, f("m:6,200,7,%ld,211,1,0", 10));
}

void CVantorTvTestCase::SetUp(const ProgressSink* sink) {
    // Taken before the first command goes out, so the elapsed time checked in MeasureBitErrors
    // includes the set-up.
    m_startMs = base::nowMs();
    m_step = m_name + ":\nSetting up ...";
    ReportProgress(sink, m_progressPosition, m_progressTotal, m_step);
    // A group's text explains a failure of the node; the user's stop stays a stop.
    auto wrap = [](const char* group, const CTaskException& e) {
        if (e.GetStatus() == CTaskException::kStopped) return e;
        // The status is passed on with the new text, so a caller can still tell a silent node from
        // a refusal.
        return CTaskException::Markup(Fill(group, FailureText(e)), e.GetStatus());
    };
    try {
        Text(sink, m_second ? m_owningFe : 0, "m:5,1");
        Text(sink, m_indoorFe, "m:9,5,10,200,9");
        // Writes 5 only where another value was read; otherwise the bare tick keeps the progress
        // in step with the total.
        if (m_savedGating != 5)
            Text(sink, m_indoorFe, f("m:6,200,7,%ld,211,1,1,%ld", 10, 5));
        else
            Tick(sink);
        if (m_savedTimeout != m_testTimeout)
            Text(sink, 0, f("m:6,1,2,1,1,%ld", m_testTimeout));
        else
            Tick(sink);
    } catch (const CTaskException& e) {
        throw wrap(kGroupNode, e);
    }
    try {
        m_loopSet = false;
        Number(sink, 0, Bridge("write", 2));
        Text(sink, m_indoorFe, Sweep(1));
        Text(sink, m_indoorFe, Sweep(2));
        if (m_protected) Text(sink, 0, f("k:5,5,72,200,1,%ld", m_ouSlot == "OU1A" ? 2 : 3));
    } catch (const CTaskException& e) {
        throw wrap(kGroupNode, e);
    }
    try {
        // The loop may be on once the command went out: only the node's own refusal says it is not.
        m_loopSet = true;
        Text(sink, m_ouFe, "m:5,2,1,3", 4);
    } catch (const CTaskException& e) {
        const int status = e.GetStatus();
        // After a refusal CleanUp skips the loop reset; after a stop or a missing answer m_loopSet
        // stays true and the reset is still sent.
        if (status != CTaskException::kStopped && status != CTaskException::kNoAnswer) m_loopSet = false;
        throw wrap(kGroupLoop, e);
    }
    try {
        Text(sink, m_indoorFe, "m:9,5,10,200,1");
        // Sent directly and not through Text, so it adds no tick beyond those the total counts.
        if (m_second) m_model->SendCommandAsString(m_owningFe, 0, "m:8,2,10,300,1,121", 1, 2000);
    } catch (const CTaskException& e) {
        throw wrap(kGroupNode, e);
    }
}

double CVantorTvTestCase::ReadBitErrorRate(int unit, int hop) {
    const std::string a = m_model->GetClient().SendCommand(unit, hop, f("k:7,%ld,211", 10));
    // Five bytes of the answer are not counted as data, so answers of 17 or 21 bytes are accepted
    // and shorter or other lengths refused. The rate is the four bytes before the last one: 12 to
    // 15, or 16 to 19.
    const std::size_t n = a.size() >= 5 ? a.size() - 5 : 0;
    std::size_t at = 0;
    if (n == 12)
        at = 12;
    else if (n == 16)
        at = 16;
    else
        throw CTaskException("Wrong data lenght received.");
    std::uint32_t w = 0;
    // High byte first; the cast prevents sign extension of bytes above 127. Bytes 0, 0, 5, 220
    // make 1500, which the division turns into 0.0000015.
    for (std::size_t i = 0; i < 4; ++i) w = (w << 8) | static_cast<std::uint8_t>(a[at + i]);
    return w / 1000000000.0;
}

std::string CVantorTvTestCase::Run(const ProgressSink* sink) {
    return MeasureBitErrors(sink);
}

std::string CVantorTvTestCase::MeasureBitErrors(const ProgressSink* sink) {
    std::string body, lastError = "Unknown error";
    double maximum = 0.0, rate = 0.0;
    int good = 0, bad = 0;
    bool expired = false;
    m_status = kStatusNotSet;
    // The pause of 20 slices of 250 ms makes the five seconds that SetTestingTime reckons for a
    // reading.
    for (int i = 0; i < m_readings; ++i) {
        if (Interrupted()) break;
        // The pause between readings ends early on a stop.
        for (int slice = 0; slice < 20 && !Interrupted(); ++slice) base::sleepMs(250);
        if (Interrupted()) break;
        bool read = true;
        try {
            rate = ReadBitErrorRate(m_indoorFe, 0);
        } catch (const CTaskException& e) {
            // rate keeps its former value here, which is 0, since a higher one would have ended
            // the loop. A failed reading therefore cannot pass for a bit error.
            lastError = e.what();
            read = false;
        }
        if ((base::nowMs() - m_startMs) / 1000 > m_testTimeout) {
            // The node may have ended the loop before this reading: it counts for nothing.
            lastError = "Forced control expired.";
            expired = true;
            break;
        }
        ++(read ? good : bad);
        maximum = std::max(maximum, rate);
        if (maximum != 0.0) {
            m_step = m_name + ":\nBit errors detected...";
            m_progressPosition += m_readings - i + 1;
            break;
        }
        m_step = m_name + ":\nChecking cable for errors...";
        Tick(sink);
    }
    // The verdicts are tried in order: a cancel outranks the rest, then come bit errors, then no
    // good reading at all, then a test cut short by the timeout. A pass is left for what remains.
    if (m_cancelRequested) {
        m_status = kStatusCancelled;
        return FormatMessage("");
    }
    if (maximum > 0.0) {
        m_status = kStatusFailed;
        body =
            "Bit errors were detected. The Tarvex cable or connector is faulty.<p />Workaround:<p />Check "
            "that the "
            "cable is constructed correctly and that there is no water leaking into the cable or connectors.";
    } else if (good == 0) {
        m_status = kStatusNotSet;
        // Without a single good reading there is no result to give, so this throws. A timeout
        // before the first good reading lands here too, with "Forced control expired." as the last
        // error.
        throw CTaskException::Markup(
            Fill("<strong>Unable to perform Tarvex cable test:</strong> The bit error rate could not "
                 "be read. Last recorded error was:%s.",
                 Escape(lastError)));
    } else if (expired) {
        // The cable was watched only part of the testing time: no clean pass.
        m_status = kStatusWarning;
        char counts[200];
        std::snprintf(counts, sizeof counts, "No bit errors were detected in the %d of %d measurements made", good,
                      m_readings);
        const std::string unread = bad > 0 ? " (" + std::to_string(bad) + " more could not be read)" : std::string();
        body = std::string(counts) + unread +
               ", but the node's control timeout ended the test before the testing time was over." +
               "<p />The cable was not tested for the whole testing time.<p />Workaround:<p />Check the "
               "connection to the node and run the test again.";
    } else if (bad == 0) {
        m_status = kStatusPassed;
        body =
            "There were no faults detected in the cable.<p />This means that for the duration of the test "
            "there "
            "were no bit errors detected. It is possible that there are still faults with the cable that may "
            "not "
            "be apparent in the current conditions.";
    } else {
        m_status = kStatusPassed;
        char counts[160];
        std::snprintf(counts, sizeof counts,
                      "Test was unable to read bit error rate %d times of total %d measurements.", bad,
                      good + bad);
        body = std::string(
                   "There were no faults detected in the cable, but it is possible that there are still "
                   "faults with the cable that may not be apparent in the current conditions.\n\n"
                   "<strong>Warning:</strong>\n") +
               counts + " The reason is most probably a bad network connection. Last recorded error was:\n" +
               Escape(lastError);
    }
    return FormatMessage(body);
}

void CVantorTvTestCase::CleanUp(const ProgressSink* sink) {
    m_step = m_name + (m_cancelRequested
                           ? ":\nUser aborted the test.\nCleaning up, this may take several minutes..."
                           : ":\nCleaning up ...");
    ReportProgress(sink, m_progressPosition, m_progressTotal, m_step);
    // Failures are collected and thrown at the end, so that one lost command does not keep the
    // later settings from being restored.
    std::string failures;
    // left: what stays on the node when the step fails, for the user's notice.
    auto attempt = [&](const char* text, const std::string& left, const std::function<void()>& step) {
        try {
            step();
        } catch (const CTaskException& e) {
            failures += Fill(text, FailureText(e));
            NoteLeftOnNode(left);
        }
    };
    const std::string& bus = m_busName;
    attempt("Unable to stop the PRBSF test. %s.\n", "the PRBSF test on " + bus,
            [&] { Text(sink, m_indoorFe, "m:9,5,10,200,9"); });
    if (m_loopSet)
        attempt(
            "Unable to reset the outdoor unit loop to normal state. %s.<p />Radio was present, but was lost "
            "during "
            "the test. This may indicate a broken cable or loose Tarvex connection. These type of fault can "
            "make "
            "the outdoor unit randomly unavailable.<p />Loop will automatically turn off when control time "
            "out "
            "expires.\n",
            "the loop of the outdoor unit " + m_ouSlot + " (the radio hop stays down)", [&] {
                Text(sink, m_ouFe, "m:5,2,1,1", 4);
                // Reached only when the command went through; otherwise the flag stays set and
                // another call of CleanUp tries the loop again.
                m_loopSet = false;
            });
    attempt(
        "Unable to restore Fenk branching bridge setting. %s.\n",
        "the branching bridge setting of " + bus + " (" + std::to_string(m_savedBridge) + " before the test)",
        [&] { Number(sink, 0, Bridge("write", m_savedBridge)); });
    attempt("Unable to reset the network element to normal state. %s.\n",
            "the test state of the network element", [&] { Text(sink, m_indoorFe, "m:8,2,10,300,1,121"); });
    if (m_savedGating != 5)
        attempt("Unable to restore the gating time. %s.\n",
                "the gating time 5 (" + std::to_string(m_savedGating) + " before the test)",
                [&] { Text(sink, m_indoorFe, f("m:6,200,7,%ld,211,1,1,%ld", 10, m_savedGating)); });
    // Equal values mean SetUp did not change the timeout, and -1 is not written back as one.
    if (m_savedTimeout != m_testTimeout && m_savedTimeout != -1)
        attempt("Unable to restore the control timeout. %s.\n",
                "the control timeout " + std::to_string(m_testTimeout) + " s (" +
                    std::to_string(m_savedTimeout) + " s before the test)",
                [&] { Text(sink, 0, f("m:6,1,2,1,1,%ld", m_savedTimeout)); });
    attempt("Unable to reset the network element to normal state. %s.\n",
            "the test state of the network element", [&] { Text(sink, m_second ? m_owningFe : 0, "m:5,1"); });
    // Steps that were skipped or failed added no tick, so the bar is set to full here, ahead of a
    // possible throw.
    ReportProgress(sink, m_progressTotal, m_progressTotal, "");
    if (!failures.empty()) throw CTaskException::Markup(failures);
}

std::vector<std::string> IntrusiveOnOperatingHops(const std::vector<CTestCase*>& tests) {
    std::vector<std::string> out;
    // A null pointer fails the cast and is passed over. Hops whose state could not be read are
    // listed too, since the constructors count them as operating.
    for (CTestCase* t : tests)
        if (dynamic_cast<CVantorTvTestCase*>(t) && t->HasAttention()) out.push_back(t->GetName());
    return out;
}

}  // namespace medrin
