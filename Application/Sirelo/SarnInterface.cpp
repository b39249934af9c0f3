/*
 * Carries text commands to a node through a NodeCommandServer and turns its replies into text or
 * exceptions. SendCommand opens the connection when needed, builds the routing text and the
 * command bytes, sends them, and then decodes the reply or only checks its first byte. The steps
 * share m_status: opening and closing reset it, a failing step sets it, and the message thrown is
 * often derived from it. It therefore has to be set before the error is raised, and callers can
 * still read it after catching.
 */
#include "SarnInterface.h"

#include <algorithm>

#include "SireloStrings.h"
#include "base/Clock.h"
#include "base/Event.h"
#include "base/Format.h"

namespace sirelo {

namespace {

// Written out case by case because the ids follow no fixed offset: -10 is 26010, but -11 is 26017
// and -12 is 26009. A status added without a case reads as undefined.
unsigned statusStringId(int status) {
    switch (status) {
        case SARN_OK: return 26011;
        case SARN_GENERAL_FAILURE: return 26010;
        case SARN_EXTENDED_ERROR: return 26017;
        case SARN_WRONG_FORMAT: return 26009;
        case SARN_FUNCTIONAL_ERROR: return 26008;
        case SARN_ILLEGAL_COMMAND: return 26007;
        case SARN_MISSING_RIGHTS: return 26006;
        case SARN_EMPTY_RESPONSE: return 26005;
        case SARN_DATABASE_FAILURE: return 26004;
        case SARN_OPEN_FAILURE: return 26003;
        case SARN_INTERFACE_FAILURE: return 26002;
        case SARN_OPERATION_FAILURE: return 26001;
        default: return 26012;
    }
}

// "LMG7:No link" becomes "No link"; without a colon the message stays whole.
std::string cutLmgPrefix(std::string message) {
    if (message.compare(0, 3, "LMG") == 0) {
        const std::size_t colon = message.find(':');
        if (colon != std::string::npos) message.erase(0, colon + 1);
    }
    return message;
}

// Writes s at pos (cutting what stood there), then moves pos on by width: values wider than their
// field lose their last characters to the next field, as the node's fixed columns do.
void putField(std::string& text, std::size_t& pos, const std::string& s, std::size_t width) {
    // This only ever cuts: the formats used write at least one character more than their width, so
    // the text is never shorter than pos.
    text.resize(pos);
    text += s;
    pos += width;
}

// Access-string fetches are serialised in the process; a waiter gives up after six minutes.
base::Semaphore& accessLock() {
    static base::Semaphore s(1, 1);
    return s;
}

// Gives the lock back on every way out of the scope. Create it only after acquire succeeded, or it
// would release a lock that was not taken.
struct Released {
    base::Semaphore& s;
    ~Released() { s.release(); }
};

}  // namespace

std::string SarnStatusText(int status) {
    return SireloString(statusStringId(status));
}

CTaskException::CTaskException(std::string message) : m_message(cutLmgPrefix(std::move(message))) {}

// Takes a table id, not a SarnStatus; a status has to go through SarnStatusText first.
CTaskException::CTaskException(int stringId)
    : m_message(cutLmgPrefix(stringId == -1 ? std::string("Exception string empty")
                                            : SireloString(static_cast<unsigned>(stringId)))) {}

bool CTaskException::GetErrorMessage(char* buffer, unsigned size, unsigned* helpContext) const {
    if (helpContext) *helpContext = 0;
    // With size 0 the size - 1 below would wrap round to a huge count. A size of 5 cuts "Sarn -
    // OK" to "Sarn" and its terminator.
    if (buffer && size > 0) {
        const std::size_t n = std::min<std::size_t>(m_message.size(), size - 1);
        std::copy_n(m_message.data(), n, buffer);
        buffer[n] = '\0';
    }
    return true;
}

// True does not imply SARN_OK: a lone CR passes with SARN_EMPTY_RESPONSE, and an ordinary or empty
// answer leaves status as the caller had it.
bool CheckStatusByte(const std::uint8_t* answer, std::size_t length, int& status) {
    if (!answer || length == 0) return true;
    switch (answer[0]) {
        case '\r': status = SARN_EMPTY_RESPONSE; return true;
        case '!': status = SARN_MISSING_RIGHTS; return false;
        case '#': status = SARN_FUNCTIONAL_ERROR; return false;
        case '?': status = SARN_ILLEGAL_COMMAND; return false;
        default: return true;
    }
}

// Walks the items one by one. Type '2' with length bytes 0,2 and payload 0x01,0x2C appends "300 ".
// Text decoded before a failure stays in text.
bool DecodeTypedAnswer(const std::uint8_t* answer, std::size_t length, std::string& text, int& status) {
    if (!answer || length == 0) {
        status = SARN_GENERAL_FAILURE;
        return false;
    }
    // Too short for an item header, so it can only be a bare status byte.
    if (length < 4) return CheckStatusByte(answer, length, status);
    bool ok = true;
    std::size_t remaining = length;
    const std::uint8_t* p = answer;
    while (remaining > 4 && ok) {
        // A flagged item ends the loop but is still decoded first, because SendCommand shows its
        // text as the error message.
        if (p[0] == '&') {
            status = SARN_EXTENDED_ERROR;
            ok = false;
        }
        const char type = static_cast<char>(p[1]);
        const std::size_t n = (static_cast<std::size_t>(p[2]) << 8) | p[3];
        remaining -= 4;
        p += 4;
        // Tested before the payload is touched, so a wrong length can't lead the reads past the
        // answer.
        if (n > remaining) {
            status = SARN_WRONG_FORMAT;
            return false;
        }
        std::size_t pos = text.size();
        switch (type) {
            case '0': text.append(reinterpret_cast<const char*>(p), n); break;
            case '1':
                for (std::size_t i = 0; i < n; ++i) text += base::format("%hd ", static_cast<short>(p[i]));
                break;
            case '2':
                // An odd last byte is left out, as i + 1 < n needs a full pair.
                for (std::size_t i = 0; i + 1 < n; i += 2) text += base::format("%d ", (p[i] << 8) | p[i + 1]);
                break;
            case '3':
                // Signed values in columns of five: 12 and -7 give "   12   -7", while -12345 is
                // cut to "-1234". The resize after the loop drops what the last value wrote beyond
                // its column.
                for (std::size_t i = 0; i + 1 < n; i += 2) {
                    const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>((p[i] << 8) | p[i + 1]));
                    putField(text, pos, base::format("%5i ", static_cast<int>(v)), 5);
                }
                if (n >= 2) text.resize(pos);
                break;
            case '5':
                // Each byte holds two decimal digits, one per half: 0x47 is 47, and 0x05,0x47
                // together give " 547".
                for (std::size_t i = 0; i < n; ++i)
                    putField(text, pos, base::format("%2i ", (p[i] >> 4) * 10 + (p[i] & 0x0F)), 2);
                if (n >= 1) text.resize(pos);
                break;
            case '6':
            case '7':
                for (std::size_t i = 0; i + 3 < n; i += 4) {
                    const std::uint32_t v = (std::uint32_t{p[i]} << 24) | (std::uint32_t{p[i + 1]} << 16) |
                                            (std::uint32_t{p[i + 2]} << 8) | p[i + 3];
                    // The step through int32_t keeps the sign where long is 64 bits wide:
                    // 0xFFFFFFFE prints as 4294967294 for '6' and as -2 for '7'.
                    text += type == '6' ? base::format("%lu ", static_cast<unsigned long>(v))
                                        : base::format("%ld ", static_cast<long>(static_cast<std::int32_t>(v)));
                }
                break;
            default: status = SARN_WRONG_FORMAT; return false;
        }
        remaining -= n;
        p += n;
    }
    return ok;
}

CSarnInterface::CSarnInterface() : CSarnInterface(MakeLinkCommandServer()) {}

CSarnInterface::CSarnInterface(std::unique_ptr<NodeCommandServer> server, AccessStringFetch fetch)
    : m_server(std::move(server)), m_fetch(std::move(fetch)) {
    // By default the waypoint serves as its own access string.
    if (!m_fetch) m_fetch = [](const std::string& waypoint) { return waypoint; };
    if (!m_server) {
        m_status = SARN_INTERFACE_FAILURE;
        throw CTaskException(SarnStatusText(m_status));
    }
}

CSarnInterface::~CSarnInterface() {
    ResetStatus();
    if (m_open) Close();
}

// Open prefers the waypoint, so an access string set here is used only while no waypoint is set.
void CSarnInterface::SetWaypoint(const std::string& text) {
    if (text.rfind("WP=", 0) == 0)
        m_access = text;
    else
        m_waypoint = text;
}

void CSarnInterface::ThrowLastError() {
    std::string text;
    GetLastErrorText(text);
    throw CTaskException(text);
}

// Only an empty result is tried again; an exception ends the fetch at once. The pauses grow from
// 0.5 to 7.5 seconds, 60 seconds over all 15 attempts, and the lock is held throughout.
bool CSarnInterface::FetchAccessString(std::string& access) {
    if (!accessLock().acquire(360000)) {
        m_status = SARN_DATABASE_FAILURE;
        return false;
    }
    const Released release{accessLock()};
    for (int attempt = 1; attempt <= 15; ++attempt) {
        std::string result;
        try {
            result = m_fetch(m_waypoint);
        } catch (...) {
            m_status = SARN_DATABASE_FAILURE;
            return false;
        }
        if (!result.empty()) {
            access = result;
            return true;
        }
        base::sleepMs(attempt * 500L);
    }
    m_status = SARN_DATABASE_FAILURE;
    return false;
}

void CSarnInterface::Open() {
    ResetStatus();
    std::string access;
    if (!m_waypoint.empty()) {
        if (!FetchAccessString(access)) {
            m_open = false;
            ThrowLastError();
        }
    } else if (!m_access.empty()) {
        access = m_access;
    }
    m_access = access;
    // The FE part is cut because Routing names the FE for each command; m_access keeps the full
    // string.
    if (const std::size_t fe = access.find(",WP=FE"); fe != std::string::npos) access.erase(fe);
    if (!m_server->Open(access)) {
        m_open = false;
        m_status = SARN_OPEN_FAILURE;
        ThrowLastError();
    }
    m_open = true;
}

bool CSarnInterface::Close() {
    ResetStatus();
    const bool ok = m_server->Close();
    // After a failed close the connection still counts as open, so the destructor tries once more.
    if (ok) m_open = false;
    return ok;
}

// FE 3 with time 35000 and retry 0 gives "WP=FE,ID=3,CH=0,TIME=35000,RETRY=0". With a hop the ID
// is 126, and CommandBytes puts the real FE into the command's prefix.
std::string CSarnInterface::Routing(int fe, int hop) const {
    std::string r = base::format("WP=FE,ID=%d", hop != 0 ? 126 : fe);
    r += base::format(",CH=%d", m_channel == -1 ? 0 : m_channel);
    if (m_ipd != -1) r += base::format(",IPD=%d", m_ipd);
    if (m_time != -1) r += base::format(",TIME=%d", m_time);
    if (m_retry != -1) r += base::format(",RETRY=%d", m_retry);
    return r;
}

// FE 3 behind hop 2 turns "m:4,1" into "k:20,1,2,3,m:4,1" plus CR. A negative length stops at the
// first zero byte, while an explicit one keeps zeros inside the command.
std::string CSarnInterface::CommandBytes(int fe, int hop, const std::string& command, int commandLength) const {
    std::string bytes = commandLength < 0 ? std::string(command.c_str())
                                          : command.substr(0, static_cast<std::size_t>(commandLength));
    // This must come before the prefix is added: the prefix itself starts with "k:", so every
    // wrapped command would otherwise get a CR.
    if (bytes.size() >= 2 && (bytes[0] == 'm' || bytes[0] == 'M' || bytes[0] == 'k') && bytes[1] == ':')
        bytes += '\r';
    if (hop != 0) bytes = base::formatTemplate(SireloString(26016).c_str(), hop, fe) + bytes;
    // The node's command buffer holds this much with its terminating zero; longer is never sent.
    if (bytes.size() + 1 > kSarnBufferSize) throw CTaskException(26001);
    return bytes;
}

std::string CSarnInterface::SendCommand(int fe, int hop, const std::string& command, bool typed, int commandLength) {
    if (!m_open) Open();
    const std::string routing = Routing(fe, hop);
    const std::string bytes = CommandBytes(fe, hop, command, commandLength);
    std::string reply;
    if (!m_server->Send(routing, bytes, reply)) {
        m_status = SARN_OPERATION_FAILURE;
        ThrowLastError();
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(reply.data());
    std::string answer;
    bool ok;
    if (typed) {
        // An empty reply fails here with SARN_GENERAL_FAILURE, but passes the raw check below.
        ok = DecodeTypedAnswer(data, reply.size(), answer, m_status);
    } else {
        ok = CheckStatusByte(data, reply.size(), m_status);
        answer = reply;
    }
    if (!ok) throw CTaskException(m_status == SARN_EXTENDED_ERROR ? answer : SarnStatusText(m_status));
    return answer;
}

// The length tests come before the reads they cover. Length bytes 0,50 need at least 54 bytes in
// all and return 50 with pos at 4.
int CSarnInterface::ReadAnswerItem(char type, const std::uint8_t* answer, int length, int& pos) {
    if (!answer || length <= 1) throw CTaskException(26013);
    if (static_cast<char>(answer[1]) != type || length - 2 < 2) throw CTaskException(26015);
    const int n = (answer[2] << 8) | answer[3];
    // The payload must lie inside the answer, after the two length bytes.
    if (n > length - 4) throw CTaskException(26015);
    pos = 4;
    return n;
}

// Can itself change m_status, when the server has no error text to give. A server answering "OK"
// did not see the failure, so the text of the kept status is used instead.
void CSarnInterface::GetLastErrorText(std::string& text) {
    if (!m_server->LastError(text)) {
        m_status = SARN_OPERATION_FAILURE;
        text = "GetLastErrorText failed";
        return;
    }
    if (m_status != SARN_OK && text == "OK") text = SarnStatusText(m_status);
}

int CSarnInterface::GetStatusText(std::string& text) const {
    text = SarnStatusText(m_status);
    return m_status;
}

}  // namespace sirelo
