/*
 * Picks the command that reads a unit's error counter, turns the answers into numbers and judges
 * from their changes whether a bus cable is faulty. A counter settles its command once, at
 * construction, and then keeps its last two readings. The bus object owns up to two counters and
 * weighs an indoor change against the bit error rate and the Rx lock-lost count.
 * ReadInitialCounters has to run before the first CheckCable, since the counters start at 0 and
 * any other first reading would look like a change. Failed reads travel as CTaskException and
 * become reason texts where a check can go on.
 */
#include "HdlcCounter.h"

#include <cctype>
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

// A pattern with one placeholder ignores b. The result is cut at 127 characters, which the short
// commands built here do not reach.
std::string format(const char* f, long a, long b = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

struct Bases {
    std::uint32_t first, second;
};

// Memory bases of the counters by product and version; 0 when the version has none.
Bases basesOf(const std::string& code, const std::string& v) {
    // Versions are matched exactly, so a product's other versions fall through to {0, 0}.
    // SelectCommand tests only the first base for 0; the second stays 0 for the kG versions, whose
    // layout does not use it.
    if (code == swproduct::kA) {
        if (v == "B0") return {0x7784A0, 0x778470};
        if (v == "A2") return {0x8257C8, 0x8257F0};
        if (v == "A1") return {0x8257E8, 0x8257C0};
    }
    if (code == swproduct::kF) {
        if (v == "C1") return {0x822720, 0x822748};
        if (v == "C3") return {0x82337C, 0x8233A4};
    }
    if (code == swproduct::kG) {
        if (v == "F4") return {0xEE47C, 0};
        if (v == "F3") return {0xEE3F2, 0};
        if (v == "F2") return {0xEDD2A, 0};
    }
    return {0, 0};
}

// Throws when the mode or bus is outside the tables or the cell is -1, so a returned address
// belongs to a listed counter. Mode 0, which the constructor passes when the mode could not be
// read, is refused here too.
std::uint32_t address(char layout, Bases b, int mode, int bus) {
    // Offsets by mode (rows) and bus (columns); -1: no counter. First base flagged by +1000.
    static const int kA[3][4] = {{1010, 1008, 2, -1}, {1010, 1012, 1008, 2}, {1010, 1008, -1, -1}};
    static const int kF[3][4] = {{1002, 10, 8, -1}, {1002, 1004, 10, 8}, {1002, 10, -1, -1}};
    static const int kG[3][4] = {{6, 2, 0, -1}, {6, 8, 2, 0}, {6, 2, -1, -1}};
    if (mode < 1 || mode > 3 || bus < 1 || bus > 4)
        throw CTaskException("Tarvex not supported for current operation mode");
    // Any layout other than 'A' and 'F' gets the kG table; SelectCommand passes just these three
    // letters.
    const int (*table)[4] = layout == 'A' ? kA : layout == 'F' ? kF : kG;
    const int cell = table[mode - 1][bus - 1];
    if (cell < 0) throw CTaskException("Tarvex not supported for current operation mode");
    if (layout == 'G') return b.first + static_cast<std::uint32_t>(cell);
    // Cells from 1000 up count from the second base, smaller ones from the first. Version B0 of kA
    // in mode 1: bus 1 has cell 1010, giving 0x778470 + 10 = 0x77847A; bus 3 has cell 2, giving
    // 0x7784A0 + 2 = 0x7784A2.
    return cell >= 1000 ? b.second + static_cast<std::uint32_t>(cell - 1000) : b.first + static_cast<std::uint32_t>(cell);
}

}  // namespace

std::string CHdlcCounter::SelectCommand(const std::string& code, const std::string& v, int mode, int bus,
                                        bool& memoryRead) {
    // Set first so that the early returns, which give direct counter commands or none, report no
    // memory access.
    memoryRead = false;
    char layout = 0;
    if (code == swproduct::kA) {
        // The exact versions are tested before the range. Versions compare as text, character by
        // character: "B2" and "C0" reach the direct command, while "A3" matches neither branch and
        // ends as not supported.
        if (v == "B0" || v == "A2" || v == "A1")
            layout = 'A';
        else if (v >= "B1")
            return format("m:9,200,5,%ld,0", bus);
    } else if (code == swproduct::kF && (v == "C1" || v == "C3")) {
        layout = 'F';
    } else if (code == swproduct::kG && (v == "F4" || v == "F3" || v == "F2")) {
        layout = 'G';
    } else if ((code == swproduct::kE && v >= "G0") || (code == swproduct::kD && v >= "E9") ||
               (code == swproduct::kC && v >= "H9")) {
        return "m:9,200,2,0";
    } else if (code == kVamoSoftwareCode && v >= "D") {
        return format("m:9,%ld,200,5,0", bus);
    }
    if (!layout) return {};
    const Bases b = basesOf(code, v);
    if (b.first == 0) return {};
    memoryRead = true;
    // The # flag writes the 0x prefix. For kA, version B0, mode 1, bus 1 the command is
    // "m:9,200,200,1,2,0x77847a,1".
    return format("m:9,200,200,1,2,%#lx,%ld", static_cast<long>(address(layout, b, mode, bus)), 1);
}

std::uint32_t CHdlcCounter::ParseReading(const std::string& answer) {
    const auto blank = answer.find(' ');
    // The blank alone tells the two answer forms apart. Without one, base 0 lets the prefix choose
    // the number system, so "17", "0x11" and "021" all give 17.
    if (blank == std::string::npos) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(answer.c_str(), &end, 0);
        // An answer without a number is no reading of 0.
        if (end == answer.c_str()) throw CTaskException("The HDLC error counter answer \"" + answer + "\" is no number");
        return static_cast<std::uint32_t>(v);
    }
    // Everything after the first blank must be hexadecimal digits: "00A1" gives 161, while a
    // second blank, a line end or a 0x prefix makes the reading fail instead of being cut short.
    const std::string hex = answer.substr(blank + 1);
    bool ok = !hex.empty();
    for (char c : hex) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
    if (!ok) throw CTaskException("Failed to read HDLC error counter from memory");
    return static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
}

CHdlcCounter::CHdlcCounter(CHardwareModel* model, int fe, int bus, int hop)
    : m_model(model), m_fe(fe), m_hop(hop) {
    const CFe* unit = model->FindFe(fe);
    const CSoftwareId* id = unit ? unit->GetReadSoftwareId() : nullptr;
    // Without a read identity, code and version stay empty.
    if (id) {
        m_code = id->GetSwCode();
        m_version = id->GetSwVersion();
        // Leading asterisks are removed because SelectCommand compares from the first character:
        // "*B0" becomes "B0". A version of nothing but asterisks becomes empty.
        m_version.erase(0, m_version.find_first_not_of('*') == std::string::npos ? m_version.size()
                                                                                  : m_version.find_first_not_of('*'));
    }
    // Only memory layouts need the mode; a VAMO model has none for owner 0.
    int mode = 0;
    // A failure leaves mode 0, which is harmless for the direct commands. For a memory layout the
    // address lookup then throws, and that exception leaves the constructor.
    try {
        mode = model->GetProtectionMode(hop, 0);
    } catch (const CTaskException&) {
    }
    m_command = SelectCommand(m_code, m_version, mode, bus, m_memory);
    m_supported = !m_command.empty();
}

std::uint32_t CHdlcCounter::Read() {
    if (!m_supported) throw CTaskException("Error counter not supported");
    // The answer is parsed before either stored value moves, so a failed read leaves the current
    // and previous readings as they were.
    const std::uint32_t value = ParseReading(m_model->SendCommandAsString(m_fe, m_hop, m_command, 1, 2000));
    m_previous = m_current;
    m_current = value;
    return value;
}

// ---- bus ----

CTarvex::CTarvex(const std::string& ou, int hop, CHardwareModel* model, bool secondFamily)
    : m_model(model), m_hop(hop), m_second(secondFamily) {
    std::string indoor, owning;
    // This call fills indoor and owning, so it must come before the FE lookups and the label that
    // use them.
    m_bus = model->GetTvNumberForOUSlotName(ou, indoor, owning);
    auto fe = [model](const std::string& slot) {
        const CFe* u = model->FindFeBySlotName(slot);
        return u ? u->GetFeNumber() : -1;
    };
    m_ouFe = fe(ou);
    m_indoorFe = fe(indoor);
    m_owningFe = fe(owning);
    m_name = base::TarvexBusLabel(BusCarrierName(indoor, owning), m_bus);
    m_outdoor = std::make_unique<CHdlcCounter>(model, m_ouFe, m_bus, hop);
    // An unsupported counter is dropped, so elsewhere a non-null pointer means a counter that can
    // be read.
    if (m_outdoor->IsSupported())
        m_supported = true;
    else
        m_outdoor.reset();
    m_indoor = std::make_unique<CHdlcCounter>(model, m_indoorFe, m_bus, hop);
    const std::string ouCode = OuProductCode();
    const bool ouHasIt = ouCode == swproduct::kD || ouCode == swproduct::kE;
    std::string statusUnread;
    // The conditions run from left to right: the bus status is asked only when the indoor counter
    // has a command, and statusUnread stays empty if it was not asked. Either counter alone makes
    // the bus supported.
    if (m_indoor->IsSupported() && IsInterfaceUp(nullptr, &statusUnread) && ouHasIt) {
        m_supported = true;
        return;
    }
    m_indoor.reset();
    // A counter dropped for want of a reading is not known to be absent.
    if (!ouHasIt) return;
    const CFe* iu = model->FindFe(m_indoorFe);
    if (iu && !iu->GetIdUnreadReason().empty())
        m_indoorUnknown = "the software of " + iu->GetSlotName() + " was not read (" + iu->GetIdUnreadReason() + ")";
    else if (!statusUnread.empty())
        m_indoorUnknown = "the status of " + m_name + " was not read (" + statusUnread + ")";
}

std::string CTarvex::OuProductCode() const {
    const CFe* u = m_model->FindFe(m_ouFe);
    const CSoftwareId* id = u ? u->GetReadSoftwareId() : nullptr;
    return id ? id->GetSwCode() : std::string();
}

// False means either down or unread; only the unread text tells them apart. link is written only
// from a complete answer, so the caller's starting value survives a failed read.
bool CTarvex::IsInterfaceUp(int* link, std::string* unread) {
    if (unread) unread->clear();
    try {
        const std::string a = m_model->GetClient().SendCommand(m_owningFe, 0, format(Str(m_second ? 1069 : 1040).c_str(), m_bus));
        // A cut answer tells nothing of the interface.
        if (a.size() <= 7) throw CTaskException("The bus status answer is too short");
        if (link) *link = static_cast<std::uint8_t>(a[4]);
        return a[6] == 1 && a[7] == 0;
    } catch (const CTaskException& e) {
        if (unread) *unread = e.what();
        return false;
    }
}

// After a first failure why keeps its text even if the second attempt succeeds, so callers must
// test the returned optional and not the text.
std::optional<std::uint32_t> CTarvex::ReadRxLockLostCount(std::string& why) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            // An answer without a number is no count of 0.
            return static_cast<std::uint32_t>(m_model->SendCommandAsInt(m_ouFe, m_hop, "m:8,200,200,1,0", 1, 2000));
        } catch (const CTaskException& e) {
            why = e.what();
            // An illegal refusal gets monitoring access switched on, so that the next attempt can
            // succeed.
            if (e.GetStatus() == CTaskException::kRefusedIllegal) SetMonitoring(*m_model, m_ouFe, m_hop, true, m_second ? 0 : 2000);
        }
    }
    return std::nullopt;
}

double CTarvex::GetBERReading(int fe, int meter, int attempts) {
    // With attempts 2 the first failure is swallowed and the second rethrown. A value of 1 or less
    // still makes one try.
    for (int left = attempts;; --left) {
        try {
            const std::string a = m_model->GetClient().SendCommand(fe, m_hop, format("k:7,%ld,211", meter));
            // Five bytes of the answer are not counted in n. Lengths 17 and 21 are accepted, and
            // the value is read from index 12 or 16; an answer under 5 bytes gives n = 0 and is
            // refused.
            const std::size_t n = a.size() >= 5 ? a.size() - 5 : 0;
            std::size_t at = 0;
            if (n == 12)
                at = 4 + 8;
            else if (n == 16)
                at = 4 + 12;
            else
                throw CTaskException("Wrong response length");
            std::uint32_t w = 0;
            // The four bytes are joined with the highest first. 00 00 03 E8 is 1000, which the
            // division turns into a rate of 0.000001.
            for (std::size_t i = 0; i < 4; ++i) w = (w << 8) | static_cast<std::uint8_t>(a[at + i]);
            return w / 1000000000.0;
        } catch (const CTaskException&) {
            if (left <= 1) throw;
        }
    }
}

bool CTarvex::CheckCable(bool& error, std::string* reason) {
    error = false;
    bool indoorFailed = false;  // the indoor counter itself: no bus status can explain it
    bool failed = false;        // a later read: a broken link would explain it
    // Only the first failure is kept as the reason; later ones often follow from it.
    auto note = [reason](const CTaskException& e) {
        if (reason && reason->empty()) *reason = e.what();
    };
    if (reason) reason->clear();
    if (m_indoor) {
        // Saved before Read overwrites it, because KeepPending needs the old value to compare with
        // again.
        const std::uint32_t before = m_indoor->GetCurrent();
        bool changed = false;
        try {
            changed = m_indoor->Read() != m_indoor->GetPrevious();
        } catch (const CTaskException& e) {
            indoorFailed = true;
            note(e);
        }
        if (!indoorFailed) {
            try {
                const double rate = GetBERReading(m_ouFe, 1, 2);
                std::string why;
                const std::optional<std::uint32_t> lost = ReadRxLockLostCount(why);
                const std::optional<std::uint32_t> earlier = m_lockLost;
                // Without both counts a lost lock cannot be told from a faulty cable.
                if (!lost)
                    throw CTaskException("the Rx lock-lost count could not be read: " + why);
                // Stored only after both the rate and the count were read. If either fails, the
                // old count stays beside the pending counter value, so the next cycle compares
                // both over the same span.
                m_lockLost = lost;
                if (changed && !earlier) {
                    // The rise spans a time whose lock is not known: it is not judged, now or later.
                    failed = true;
                    if (reason && reason->empty())
                        *reason = "the Rx lock-lost count was not read at the start" +
                                  (m_lockUnread.empty() ? std::string() : " (" + m_lockUnread + ")");
                } else if (changed && *lost == *earlier && rate == 0.0) {
                    error = true;
                    return true;
                }
            } catch (const CTaskException& e) {
                // A rise read without its bit error rate or lock-lost count is judged at the next
                // cycle, not dropped.
                if (changed) m_indoor->KeepPending(before);
                failed = true;
                note(e);
            }
        }
    }
    // The outdoor counter is read even when an indoor read failed: its rise alone is an error.
    if (m_outdoor) {
        try {
            // Read shifts the old value into GetPrevious, so the comparison has to follow it.
            const std::uint32_t reading = m_outdoor->Read();
            if (reading != m_outdoor->GetPrevious()) {
                error = true;
                return true;
            }
        } catch (const CTaskException& e) {
            failed = true;
            note(e);
        }
    }
    if (failed) {
        // Starts at 1 so that an unreadable status is not taken for a broken link; only a status
        // that was read with another link value sets the error.
        int link = 1;
        IsInterfaceUp(&link);
        if (link != 1) {
            error = true;
            return true;
        }
    }
    return !failed && !indoorFailed;
}

// A counter that cannot be read throws to the caller, but a missing lock-lost count is only noted.
void CTarvex::ReadInitialCounters() {
    if (m_indoor) m_indoor->Read();
    if (m_outdoor) m_outdoor->Read();
    m_lockUnread.clear();
    m_lockLost = ReadRxLockLostCount(m_lockUnread);
}

// On false, fault is left untouched. The reason may hold a first attempt's error although the
// second succeeded, so the return value decides.
bool CTarvex::CheckSignalQuality(bool& fault, std::string* reason) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            const std::string a = m_model->SendCommandAsString(m_ouFe, m_hop, "m:7,200,200,24,1", 1, 2000);
            const auto comma = a.find(',');
            if (comma == std::string::npos) throw CTaskException("Wrong response format");
            char* end = nullptr;
            const long v = std::strtol(a.c_str() + comma + 1, &end, 10);
            if (end == a.c_str() + comma + 1) throw CTaskException("Wrong response format");
            // 10000000 and above: the unit has no measurement yet.
            if (v >= 10000000) throw CTaskException("The unit gave no signal quality measurement");
            // The number after the first comma is judged: 26 is still in tolerance, 27 is a fault.
            fault = v > 26;
            return true;
        } catch (const CTaskException& e) {
            if (reason) *reason = e.what();
            if (e.GetStatus() == CTaskException::kRefusedIllegal) SetMonitoring(*m_model, m_ouFe, m_hop, true, m_second ? 0 : 2000);
        }
    }
    return false;
}

void CTarvex::SetSignalQualityMeasurement(bool on) {
    m_model->SendCommandAsString(m_ouFe, m_hop, format("m:7,200,200,%ld,2,1,%ld", 24, on ? 1 : 0), 1, 2000);
}

std::vector<std::pair<int, int>> CTarvex::GetMonitoredUnits() const {
    std::vector<std::pair<int, int>> out;
    // The indoor unit is listed only when its counter is read from memory. The outdoor unit is
    // listed even without a counter, since the lock-lost count and signal quality are read from
    // it.
    if (m_indoor && m_indoor->IsMemoryRead()) out.emplace_back(m_indoorFe, m_hop);
    out.emplace_back(m_ouFe, m_hop);
    return out;
}

}  // namespace medrin
