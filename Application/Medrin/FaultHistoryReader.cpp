/*
 * Reads the fault logs of a node's units with text commands and decodes the binary answers into
 * records with texts. ReadUnits has to run first: it fills the unit list that CollectHistory walks
 * and puts the stored newest time stamp back to 0. A mode 2 pass then sets that stamp, and a later
 * mode 1 pass gathers what was logged after it. Raw answers go through ParseRawAnswer, whose
 * negative statuses travel up to the caller. The client is borrowed, so it must outlive its use
 * here.
 */
#include "FaultHistoryReader.h"

#include "NodeClient.h"
#include "TaskException.h"

namespace medrin {

namespace {

// Bytes are widened as unsigned: with a signed char, 0x80 would turn negative and spoil the shifts
// and comparisons that build lengths, codes and time stamps.
std::uint8_t at(const std::string& s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

}  // namespace

// Tells a framed data answer from a one-character reply. A frame has four header bytes, the last
// two a big-endian length, so 0x01 0x2C announces 300 payload bytes. An empty answer and a leading
// carriage return both give 0 with an empty payload, so a caller that needs data must check the
// payload too.
int CFaultHistoryReader::ParseRawAnswer(const std::string& answer, std::string& payload) {
    payload.clear();
    if (answer.empty()) return 0;
    if (answer.size() >= 4 && at(answer, 0) < 9 && answer[1] >= '0' && answer[1] <= '7') {
        // The header's length says how much follows; an answer shorter than it is cut, not data.
        const std::size_t length = (static_cast<std::size_t>(at(answer, 2)) << 8) | at(answer, 3);
        // The size test above keeps this subtraction from wrapping. Bytes beyond the announced
        // length are dropped without an error.
        if (length > answer.size() - 4) return kFailure;
        payload = answer.substr(4, length);
        return 0;
    }
    switch (answer[0]) {
        case '\r': return 0;
        case '!': return -2;
        case '#': return -3;
        case '?': return -1;
        default: return kFailure;
    }
}

// The pointer leads into m_units and goes stale when ReadUnits rebuilds the list.
const CFaultHistoryReader::Unit* CFaultHistoryReader::unit(int feNumber) const {
    for (const Unit& u : m_units)
        if (u.feNumber == feNumber) return &u;
    return nullptr;
}

int CFaultHistoryReader::ReadUnits() {
    m_newest = 0;
    m_units.clear();
    // Unit 0 is entered before anything is asked, so the list holds it even when the command below
    // fails.
    m_units.push_back({0, true});
    if (!m_client) {
        m_failure = "no connection to the node";
        return kFailure;
    }
    std::string payload;
    // The client ends every command itself: no terminator here.
    const std::string answer = m_client->SendCommand(0, m_hop, "k:6,2,1,1");
    const int status = ParseRawAnswer(answer, payload);
    if (status == kFailure)
        m_failure = "The node's answer to k:6,2,1,1 could not be understood.";
    else if (status != 0)
        m_failure = "Command k:6,2,1,1 was refused by the node (answer " + answer.substr(0, 1) + ").";
    if (status != 0) return status;
    // A list cut inside a record names only some units: the others' history would go unread unsaid.
    const EquipmentRecords rec = EquipmentRecordsOf(payload.size());
    if (rec.size == 0) {
        m_failure = "The node's answer to k:6,2,1,1 was cut short (" + std::to_string(payload.size()) +
                    " bytes, not whole records of 25 or 21).";
        return kFailure;
    }
    // Bit 0x02 of the flags byte decides whether CollectHistory asks the unit. Absent units stay
    // listed so that ResetHistory can tell them from unknown ones.
    for (std::size_t i = 0; i + rec.size <= payload.size(); i += rec.size)
        m_units.push_back({at(payload, i + rec.fe), (at(payload, i + rec.flags) & 0x02) != 0});
    return 0;
}

// Client exceptions become kFailure here, so one silent unit does not end the caller's pass over
// the others. The first page from time 0 is asked as k:13,4,0,70,0.
int CFaultHistoryReader::ReadHistoryPage(int feNumber, std::string& payload, int offset, int count,
                                         std::uint64_t time) {
    payload.clear();
    if (!unit(feNumber) || !m_client) return kFailure;
    const std::string command = "k:13,4," + std::to_string(offset) + "," + std::to_string(count) + "," +
                                std::to_string(time);
    std::string answer;
    try {
        answer = m_client->SendCommand(feNumber, m_hop, command);
    } catch (const CTaskException& e) {
        m_failure = e.what();
        return kFailure;
    }
    const int status = ParseRawAnswer(answer, payload);
    if (status < 0)
        m_failure = "Command " + command + " was refused by unit " + std::to_string(feNumber) + ".";
    return status;
}

int CFaultHistoryReader::CollectHistory(int mode) {
    m_records.clear();
    m_failure.clear();
    bool failed = false;
    // A running maximum: in mode 2 each later unit is asked only from the newest stamp found so
    // far, as older entries cannot raise it. m_newest itself stays unchanged until the end,
    // because mode 1 starts every unit from it.
    std::uint64_t newest = m_newest;
    bool anyPage = false;
    for (const Unit& u : m_units) {
        if (!u.present) continue;
        // The node answers records logged at or after the time asked: the newest one already
        // collected is left out by asking from the next millisecond.
        std::uint64_t t = mode == 1 ? (m_newest != 0 ? m_newest + 1 : 0) : newest;
        int offset = 0;
        // Paging works in two ways. From time 0 the offset moves on by 70 entries; from a later
        // time the offset stays 0 and the start time moves past the last entry received.
        for (;;) {
            std::string payload;
            if (ReadHistoryPage(u.feNumber, payload, offset, kPageEntries, t) < 0) {
                failed = true;
                break;
            }
            if (payload.size() < kEntrySize) break;
            anyPage = true;
            // An index, not a reference, because push_back may move the records.
            const std::size_t first = m_records.size();
            for (std::size_t i = 0; i + kEntrySize <= payload.size(); i += kEntrySize) {
                FaultRecord r;
                r.feNumber = u.feNumber;
                r.subBlock = at(payload, i);
                r.state = at(payload, i + 1);
                r.faultCode = (static_cast<unsigned>(at(payload, i + 2)) << 8) | at(payload, i + 3);
                for (std::size_t b = 0; b < 8; ++b) r.timeStamp = (r.timeStamp << 8) | at(payload, i + 4 + b);
                if (r.timeStamp > newest) newest = r.timeStamp;
                m_records.push_back(r);
            }
            if (t == 0) {
                offset += kPageEntries;
                // A full page is 70 times 12, or 840 bytes. With 100 entries the first page is
                // full, and the second brings 360 bytes and ends the loop.
                if (payload.size() >= kEntrySize * kPageEntries) continue;
                break;
            }
            const FaultRecord& firstOfPage = m_records[first];
            const FaultRecord& last = m_records.back();
            if (last.subBlock == 101 && last.faultCode == 162) break;
            // When the first entry is newer than the last, the page does not run forward in time,
            // and going on from the last stamp would fetch entries again.
            if (firstOfPage.timeStamp > last.timeStamp) break;
            t = last.timeStamp + 1;
        }
    }
    if (anyPage) ResolveTexts();
    if (failed && mode == 1) return kFailure;
    // In mode 2 a failure still stores the maximum of the units that answered.
    m_newest = newest;
    return failed ? kFailure : 0;
}

int CFaultHistoryReader::ReadFaultCodeText(int feNumber, int subBlock, unsigned faultCode, std::string& text) {
    if (!m_client) return kFailure;
    std::string payload;
    const int status = ParseRawAnswer(
        m_client->SendCommand(feNumber, m_hop,
                              "k:6,6,1," + std::to_string(subBlock) + "," + std::to_string(faultCode) + ",1"),
        payload);
    if (status < 0) {
        text = "Error getting FC literal";
        return status;
    }
    while (!payload.empty() && (payload.back() == '\r' || payload.back() == '\n')) payload.pop_back();
    text = payload;
    return status;
}

// A text already read for the same unit, sub-block and code comes from m_texts, so a fault logged
// fifty times costs one command.
void CFaultHistoryReader::ResolveText(FaultRecord& record) {
    for (const TextEntry& e : m_texts) {
        if (e.feNumber == record.feNumber && e.subBlock == record.subBlock && e.faultCode == record.faultCode) {
            record.text = e.text;
            return;
        }
    }
    if (const int status = ReadFaultCodeText(record.feNumber, record.subBlock, record.faultCode, record.text);
        status < 0)
        throw CTaskException(status == -1   ? "the node answered: illegal command"
                             : status == -2 ? "the node answered: missing rights"
                             : status == -3 ? "the node answered: functional error"
                                            : "the node's answer could not be understood");
    // Reached only after a successful read: a failed text is not kept, and the next record with
    // the same code asks again.
    m_texts.push_back({record.feNumber, record.subBlock, record.faultCode, record.text});
}

void CFaultHistoryReader::ResolveTexts() {
    for (FaultRecord& r : m_records) {
        try {
            ResolveText(r);
        } catch (const CTaskException& e) {
            // Never a text of the node's: said as not read, with why.
            r.text = std::string("Could not read alarm text: ") + e.what();
        }
    }
}

// An absent unit counts as cleared without a command, while a number that is not in the list is
// still sent one.
int CFaultHistoryReader::ResetHistory(int feNumber) {
    m_clearUnanswered = false;
    const Unit* u = unit(feNumber);
    if (u && !u->present) return 0;
    if (!m_client) {
        m_failure = "no connection to the node";
        return kFailure;
    }
    std::string answer;
    try {
        answer = m_client->SendCommand(feNumber, m_hop, "k:13,1");
    } catch (const CTaskException& e) {
        m_failure = e.what();
        m_clearUnanswered = e.GetStatus() == CTaskException::kNoAnswer;
        return kFailure;
    }
    if (answer.empty()) return 0;
    std::string payload;
    int status = ParseRawAnswer(answer, payload);
    // A clear is acknowledged without data, so a framed payload counts as not understood although
    // ParseRawAnswer accepted it.
    if (status == 0 && !payload.empty()) status = kFailure;
    if (status == kFailure)
        m_failure = "The answer of unit " + std::to_string(feNumber) + " to k:13,1 could not be understood.";
    else if (status < 0)
        m_failure = "Command k:13,1 was refused by unit " + std::to_string(feNumber) + " (answer " +
                    answer.substr(0, 1) + ").";
    return status;
}

}  // namespace medrin
