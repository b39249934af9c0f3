/*
 * Turns operations on cross-connection banks into byte requests for the node and turns its answers
 * back into ids, names and connections. A query or write builds its payload, frames it, and passes
 * it to Run, which borrows the link, lets Exchange send and judge the answer, and gives the link
 * back. With data flag 0 the status returned by the link decides the result; with data flag 1 the
 * answer bytes do. AddConnections borrows the link itself, because its repeats, re-opening and
 * verification must share it. The last refusal is kept in m_refusal, which a later command
 * overwrites.
 */
#include "cross-connections/core/CcoCommands.h"

#include <algorithm>

#include "base/Clock.h"
#include "ovra/OvraCore.h"
#include "ovra/OvraResults.h"

namespace {

const char* const kActiveBank = "k:14,6,1,1";
const char* const kBankIds = "k:14,6,1,2";
const char* const kActivate = "k:14,6,1,3";
const char* const kDelete = "k:14,6,1,4";
const char* const kCopy = "k:14,6,1,5";
const char* const kWriteBank = "k:14,6,1,8";
const char* const kAddConnections = "k:14,6,1,9";
const char* const kBankStatus = "k:14,6,1,13";
const char* const kBankName = "k:14,6,1,15";
const char* const kWriteName = "k:14,6,1,16";
const char* const kConnection = "k:14,6,7,1";
const char* const kConnectionIds = "k:14,6,7,6";

// Answers listing 256 bytes or more are no bank list a node of four banks gives.
constexpr std::size_t kMaxBankListAnswer = 256;

// Takes off trailing blanks only, so a padded field "Ring   " reads as "Ring"; leading blanks stay
// and an all-blank field becomes empty.
std::string trimBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// One shared end point is enough: the first two id bytes may equal the record's start (bytes 43
// and 44) or its end (47 and 48). The last two id bytes are not compared.
bool matchesRecord(const std::array<BYTE, 4>& id, const CcoConnectionRecord& r) {
    return (id[0] == r[43] && id[1] == r[44]) || (id[0] == r[47] && id[1] == r[48]);
}

CcoBytes withId(BYTE id) {
    return CcoBytes{id};
}

}  // namespace

bool IsValidCcoName(const std::string& name) {
    // The explicit length 3 keeps the zero byte in the set of forbidden characters; without it the
    // string would end before that byte. An empty name passes.
    return name.size() <= kCcoNameLength && name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// The two length bytes count the payload alone, so it must stay below 65536 bytes. A bank id with
// four 75-byte records is 301 bytes and is announced as 0x01 0x2D.
CcoBytes BuildNodeBinaryRequest(const std::string& command, const std::uint8_t* payload, std::size_t length) {
    CcoBytes b(command.begin(), command.end());
    b.push_back(0x00);
    b.push_back('1');
    b.push_back(static_cast<std::uint8_t>(length >> 8));
    b.push_back(static_cast<std::uint8_t>(length));
    if (length) b.insert(b.end(), payload, payload + length);
    b.push_back('\r');
    return b;
}

CcoBytes BuildPlainRequest(const std::string& command) {
    CcoBytes b(command.begin(), command.end());
    b.push_back('\r');
    return b;
}

// Bytes not set here stay zero. The name field is filled with blanks before the name is copied
// over it, so a short name arrives padded and a longer one is cut at kCcoNameLength.
CcoConnectionRecord MakeConnectionRecord(BYTE bankId, const CCCConnection& c) {
    CcoConnectionRecord r{};
    r[0] = bankId;
    std::fill(r.begin() + 1, r.begin() + 33, static_cast<std::uint8_t>(' '));
    std::copy_n(c.name.begin(), std::min(c.name.size(), kCcoNameLength), r.begin() + 1);
    r[38] = 0x09;
    r[43] = c.startKind;
    r[44] = c.startValue;
    r[47] = c.endKind;
    r[48] = c.endValue;
    r[74] = 0x02;
    return r;
}

// On a short answer c is left untouched. The bank id in byte 0 is not compared with the bank that
// was asked for, so the caller has to know which bank it queried.
long ReadConnectionRecord(const std::uint8_t* data, std::size_t length, CCCConnection& c) {
    if (!data || length < kCcoRecordSize) return CCO_E_SHORT_ANSWER;
    std::string name(reinterpret_cast<const char*>(data + 1), kCcoNameLength);
    // A zero byte ends the name: the node file could not keep what follows it.
    if (auto z = name.find('\0'); z != std::string::npos) name.resize(z);
    c.name = trimBlanks(name);
    c.startKind = data[43];
    c.startValue = data[44];
    c.endKind = data[47];
    c.endValue = data[48];
    return 0;
}

// The answer buffer must be one byte larger than the capacity passed in, because the capacity is
// raised by one before the call. Exchange and AddConnections therefore allocate kAnswerCapacity +
// 1 bytes and announce kAnswerCapacity.
long COvraCcoLink::Send(int unit, const std::uint8_t* request, int length, std::uint8_t* answer, int* answerLength,
                        int dataFlag) {
    if (!m_link) return CCO_E_NO_LINK;
    // The link frames every command itself: the request's closing CR is not sent.
    const int sent = length > 0 && request[length - 1] == '\r' ? length - 1 : length;
    // The link keeps one byte of the buffer for a closing zero.
    ++*answerLength;
    const long r = m_link->SendMenuCommand(unit, request, sent, answer, answerLength, dataFlag, -1, -1, -1, -1,
                                           nullptr, CString());
    return r;
}

long COvraCcoLink::Reopen() {
    return m_link ? m_link->ReopenConnection(-1, -1) : CCO_E_NO_LINK;
}

// Accepts two forms: a framed answer with four leading bytes and one closing byte around the data,
// or a single status character. Ten framed bytes give the five data bytes 4 to 8. Success can come
// with empty data, so callers that need bytes check the size themselves.
long CCCODravoFenkCommand::ParseReply(const std::uint8_t* answer, std::size_t length, CcoBytes& data) {
    data.clear();
    if (!answer || length == 0) return QEL_E_FAIL;
    // The limit 0x09 lies below CR (0x0D) and the refusal characters, so a framed answer cannot be
    // mistaken for a status.
    if (length >= 2 && answer[0] < 0x09 && answer[1] >= '0' && answer[1] <= '7') {
        // With five bytes or fewer there is nothing between header and closing byte, and for two
        // to four bytes the end of the range would lie before its start.
        if (length > 5) data.assign(answer + 4, answer + length - 1);
        return 0;
    }
    switch (answer[0]) {
        case '\r':
            return 0;
        case '?':
            return CCO_E_REFUSED_ILLEGAL;
        case '!':
            return CCO_E_REFUSED_RIGHTS;
        case '#':
            return CCO_E_REFUSED_FUNCTIONAL;
        default:
            return QEL_E_FAIL;
    }
}

// Called for answers whose data is not parsed. Link failures have been returned before this point,
// and a status other than these four counts as success.
long CCCODravoFenkCommand::MapStatus(long status) {
    if (status == ovra::kIllegalCommand) return QEL_E_CFG_ILLEGAL_COMMAND;
    if (status == ovra::kMissingRights) return QEL_E_CFG_MISSING_RIGHTS;
    if (status == ovra::kFunctionalError) return QEL_E_CFG_FUNCTIONAL_ERROR;
    if (status == ovra::kNodeBusy) return QEL_E_CFG_NODE_BUSY;
    return 0;
}

// Clears the old refusal first, so an accepted answer leaves none behind. An answer "#12" followed
// by CR is kept as "#12"; at most 16 printable characters are stored.
void CCCODravoFenkCommand::NoteAnswer(const std::uint8_t* answer, int length) {
    m_refusal.clear();
    if (length <= 0 || (answer[0] != '?' && answer[0] != '!' && answer[0] != '#')) return;
    // The refusal as the node worded it: its status character and any code after it.
    for (int i = 0; i < length && m_refusal.size() < 16; ++i) {
        const auto c = static_cast<unsigned char>(answer[i]);
        if (c == '\r' || c == 0) break;
        if (c >= 0x20 && c < 0x7F) m_refusal += static_cast<char>(c);
    }
}

// Sends over a link the caller already holds and never releases it, which lets AddConnections use
// it in the middle of its own exchange. A link failure is returned before the answer is looked at.
long CCCODravoFenkCommand::Exchange(CcoLink& link, const CcoBytes& request, int dataFlag, CcoBytes* data) {
    CcoBytes answer(kAnswerCapacity + 1, 0);
    int length = kAnswerCapacity;
    m_refusal.clear();
    const long r = link.Send(m_unit, request.data(), static_cast<int>(request.size()), answer.data(), &length,
                             dataFlag);
    if (r < 0) return r;
    if (length >= 0 && length <= kAnswerCapacity) NoteAnswer(answer.data(), length);
    // The status alone decides here, so an odd answer length is no error for a command sent with
    // data flag 0.
    if (dataFlag == 0) return MapStatus(r);
    if (length < 0 || length > kAnswerCapacity) return QEL_E_FAIL;
    // The ten characters are the whole text of the bank list command, so the limit applies to that
    // request alone. The length compared is that of the raw answer, framing included.
    if (request.size() >= 10 && std::equal(kBankIds, kBankIds + 10, request.begin()) &&
        static_cast<std::size_t>(length) >= kMaxBankListAnswer)
        return CCO_E_LIST_TOO_LONG;
    CcoBytes scratch;
    return ParseReply(answer.data(), static_cast<std::size_t>(length), data ? *data : scratch);
}

// Data and refusal are cleared before the link is asked for, so a missing link cannot leave an
// earlier command's results in place. ReleaseLink is paired with a successful AcquireLink only.
long CCCODravoFenkCommand::Run(const CcoBytes& request, int dataFlag, CcoBytes* data) {
    if (data) data->clear();
    m_refusal.clear();
    CcoLink* link = m_source ? m_source->AcquireLink() : nullptr;
    if (!link) return CCO_E_NO_LINK;
    const long r = Exchange(*link, request, dataFlag, data);
    m_source->ReleaseLink();
    return r;
}

long CCCODravoFenkCommand::Reopen() {
    CcoLink* link = m_source ? m_source->AcquireLink() : nullptr;
    if (!link) return CCO_E_NO_LINK;
    const long r = link->Reopen();
    m_source->ReleaseLink();
    return r;
}

// The id is written only after an answer with at least one data byte; on failure the caller's
// value stays.
long CCCODravoFenkCommand::QueryActiveBank(BYTE& id) {
    CcoBytes data;
    const long r = Run(BuildPlainRequest(kActiveBank), 1, &data);
    if (r < 0) return r;
    if (data.empty()) return CCO_E_SHORT_ANSWER;
    id = data[0];
    return r;
}

// Each data byte is one bank id. An empty list is a success, and after a failure the list is empty
// too.
long CCCODravoFenkCommand::QueryBankIds(std::vector<BYTE>& ids) {
    ids.clear();
    CcoBytes data;
    const long r = Run(BuildPlainRequest(kBankIds), 1, &data);
    if (r < 0) return r;
    ids.assign(data.begin(), data.end());
    return r;
}

long CCCODravoFenkCommand::ActivateBank(BYTE id) {
    const CcoBytes p = withId(id);
    return Run(BuildNodeBinaryRequest(kActivate, p.data(), p.size()), 0, nullptr);
}

long CCCODravoFenkCommand::DeleteBank(BYTE id) {
    const CcoBytes p = withId(id);
    return Run(BuildNodeBinaryRequest(kDelete, p.data(), p.size()), 0, nullptr);
}

long CCCODravoFenkCommand::CopyBank(BYTE source, BYTE target) {
    const CcoBytes p{source, target};
    return Run(BuildNodeBinaryRequest(kCopy, p.data(), p.size()), 0, nullptr);
}

// The payload is the bank id followed by one record per connection, so two connections make 151
// bytes. All names are checked before anything is sent: one bad name leaves the node untouched.
long CCCODravoFenkCommand::WriteBank(BYTE id, const CCCConnection* list, int count) {
    CcoBytes p = withId(id);
    for (int i = 0; i < count; ++i) {
        if (!IsValidCcoName(list[i].name)) return CCO_E_BAD_NAME;
        const CcoConnectionRecord r = MakeConnectionRecord(id, list[i]);
        p.insert(p.end(), r.begin(), r.end());
    }
    return Run(BuildNodeBinaryRequest(kWriteBank, p.data(), p.size()), 0, nullptr);
}

long CCCODravoFenkCommand::QueryBankStatus(BYTE id, std::uint16_t& status) {
    const CcoBytes p = withId(id);
    CcoBytes data;
    const long r = Run(BuildNodeBinaryRequest(kBankStatus, p.data(), p.size()), 1, &data);
    if (r < 0) return r;
    if (data.size() < 2) return CCO_E_SHORT_ANSWER;
    // The high byte comes first: 0x01 0x02 gives 0x0102.
    status = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    return r;
}

long CCCODravoFenkCommand::QueryBankName(BYTE id, std::string& name) {
    const CcoBytes p = withId(id);
    CcoBytes data;
    const long r = Run(BuildNodeBinaryRequest(kBankName, p.data(), p.size()), 1, &data);
    if (r < 0) return r;
    // Padding is removed before the check, so blanks that fill the field do not count towards the
    // name's length.
    std::string text = trimBlanks(std::string(data.begin(), data.end()));
    if (!IsValidCcoName(text)) return CCO_E_BAD_NAME;
    name = text;
    return r;
}

// The field has a fixed size, so the name is padded with blanks that QueryBankName takes off
// again. The length check must stay ahead of the copy, which would otherwise run past the payload.
long CCCODravoFenkCommand::WriteBankName(BYTE id, const std::string& name) {
    if (!IsValidCcoName(name)) return CCO_E_BAD_NAME;
    CcoBytes p(1 + kCcoNameLength, ' ');
    p[0] = id;
    std::copy(name.begin(), name.end(), p.begin() + 1);
    return Run(BuildNodeBinaryRequest(kWriteName, p.data(), p.size()), 0, nullptr);
}

long CCCODravoFenkCommand::QueryConnectionIds(BYTE id, std::vector<std::array<BYTE, 4>>& ids) {
    ids.clear();
    const CcoBytes p = withId(id);
    CcoBytes data;
    const long r = Run(BuildNodeBinaryRequest(kConnectionIds, p.data(), p.size()), 1, &data);
    if (r < 0) return r;
    // A bank holds at most 32 connections; a longer list is no answer to trust.
    if (data.size() / 4 > static_cast<std::size_t>(kCcoMaxConnections)) return CCO_E_LIST_TOO_LONG;
    // Four bytes make one id, and a remainder of one to three bytes is ignored: ten bytes give two
    // ids.
    for (std::size_t i = 0; i + 4 <= data.size(); i += 4) ids.push_back({data[i], data[i + 1], data[i + 2], data[i + 3]});
    return r;
}

long CCCODravoFenkCommand::QueryConnection(BYTE id, const std::array<BYTE, 4>& connectionId, CCCConnection& c) {
    const CcoBytes p{id, connectionId[0], connectionId[1], connectionId[2], connectionId[3]};
    CcoBytes data;
    const long r = Run(BuildNodeBinaryRequest(kConnection, p.data(), p.size()), 1, &data);
    if (r < 0) return r;
    // Read into a local first, so a short answer leaves the caller's connection as it was.
    CCCConnection read;
    if (const long rr = ReadConnectionRecord(data.data(), data.size(), read); rr < 0) return rr;
    c = read;
    return r;
}

long CCCODravoFenkCommand::VerifyConnection(const CcoConnectionRecord& record, BYTE id) {
    std::vector<std::array<BYTE, 4>> ids;
    const long r = QueryConnectionIds(id, ids);
    if (r < 0) return r;
    for (const auto& i : ids)
        if (matchesRecord(i, record)) return 0;
    return QEL_E_FAIL;
}

// Tries up to three times under one borrowed link and returns 0 once the node accepts or is found
// to hold the first connection of the list. Arguments and names are checked before the link is
// borrowed, so those early returns have nothing to release.
long CCCODravoFenkCommand::AddConnections(BYTE id, const CCCConnection* list, int count) {
    if (!list || count <= 0) return QEL_E_FAIL;
    CcoBytes p = withId(id);
    std::vector<CcoConnectionRecord> records;
    for (int i = 0; i < count; ++i) {
        if (!IsValidCcoName(list[i].name)) return CCO_E_BAD_NAME;
        records.push_back(MakeConnectionRecord(id, list[i]));
        p.insert(p.end(), records.back().begin(), records.back().end());
    }
    const CcoBytes request = BuildNodeBinaryRequest(kAddConnections, p.data(), p.size());
    CcoLink* link = m_source ? m_source->AcquireLink() : nullptr;
    if (!link) return CCO_E_NO_LINK;
    // Verification asks the connection ids on the same link.
    auto verify = [&]() -> long {
        const CcoBytes q = withId(id);
        CcoBytes data;
        // Uses Exchange rather than Run, which would borrow and release the link a second time.
        // Exchange also overwrites m_refusal, which is why the refusal of the add itself is kept
        // in a local.
        const long r = Exchange(*link, BuildNodeBinaryRequest(kConnectionIds, q.data(), q.size()), 1, &data);
        if (r < 0) return r;
        if (data.size() / 4 > static_cast<std::size_t>(kCcoMaxConnections)) return CCO_E_LIST_TOO_LONG;
        for (std::size_t i = 0; i + 4 <= data.size(); i += 4)
            if (matchesRecord({data[i], data[i + 1], data[i + 2], data[i + 3]}, records[0])) return 0;
        return QEL_E_FAIL;
    };
    long result = QEL_E_FAIL;
    std::string refusal;
    for (int attempt = 0; attempt < 3; ++attempt) {
        CcoBytes answer(kAnswerCapacity + 1, 0);
        int length = kAnswerCapacity;
        // Unlike the other writes this one asks with data flag 1, because the answer may carry
        // connection ids that have to be searched.
        const long sent = link->Send(m_unit, request.data(), static_cast<int>(request.size()), answer.data(),
                                     &length, 1);
        if (sent >= 0 && length >= 0 && length <= kAnswerCapacity) {
            NoteAnswer(answer.data(), length);
            refusal = m_refusal;
        }
        // A send the user cancelled is no broken link: nothing is re-opened or tried again.
        if (ovra::wasCancelled(sent)) {
            result = sent;
            break;
        }
        if (sent < 0) {
            // Up to three re-openings, with a second's pause after each that fails. A cancelled
            // one ends the wait at once, and without a link the remaining attempts are dropped.
            long reopened = sent;
            for (int t = 0; t < 3; ++t) {
                reopened = link->Reopen();
                if (reopened >= 0 || ovra::wasCancelled(reopened)) break;
                base::sleepMs(1000);
            }
            if (reopened < 0) {
                result = reopened;
                break;
            }
            // The request may have reached the node before the link broke; when the node does not hold
            // the connection, the broken link is the reason.
            const long held = verify();
            // Three outcomes: the connection is there and the add succeeded; it is missing and the
            // original link error stands; or the check itself failed and its own error is
            // reported.
            result = held >= 0 ? 0 : held == QEL_E_FAIL ? sent : held;
        } else if (length < 0 || length > kAnswerCapacity) {
            result = QEL_E_FAIL;
        } else {
            CcoBytes data;
            result = ParseReply(answer.data(), static_cast<std::size_t>(length), data);
            if (result >= 0 && answer[0] != '\r') {
                // An answer with data counts as failed until the first connection is found in it.
                // The ids begin after two data bytes, so ten bytes hold ids at 2 and 6.
                result = QEL_E_FAIL;
                if (data.size() >= 2)
                    for (std::size_t i = 2; i + 4 <= data.size(); i += 4)
                        if (matchesRecord({data[i], data[i + 1], data[i + 2], data[i + 3]}, records[0])) result = 0;
            } else if (result == CCO_E_REFUSED_FUNCTIONAL) {
                // The node may hold the connection already; when it does not, its refusal is the reason.
                if (verify() >= 0) result = 0;
            }
        }
        if (result >= 0) break;
    }
    // All exits from the loop are breaks that lead here, so the link is released exactly once.
    m_source->ReleaseLink();
    // The verification's own answer is not the refusal the user is told of.
    m_refusal = result >= 0 ? std::string() : refusal;
    return result >= 0 ? 0 : result;
}
