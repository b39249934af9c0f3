/*
 * Carries a configuration item between its definition string, its value in memory and the node. A
 * read takes a token, expands the read command, asks the link and stores the answer under the
 * value lock; a write expands the command with the value, sends it and marks the item as sent.
 * Edit generations tie the two together: an edit made while a command is out stays marked for
 * sending. Two thread-local variables tell which item this thread is answering or sending. Raw
 * link results are mapped to QEL codes before they are judged. The text helpers at the top serve
 * the derived items.
 */
#include "CfgItems/CfgObject.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgParse.h"
#include "CfgItems/QelFemUtil.h"
#include "CfgItems/QelResults.h"
#include "base/Clock.h"

namespace {

// atol on the 32-bit platform the node files come from: leading white space, an optional
// sign, digits up to the first other character; out of range saturates.
long parseLong(const std::string& s, bool* ok = nullptr) {
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    // At least one digit is required after the blanks and sign, so "" and "-" fail while "12ab"
    // gives 12.
    if (*p < '0' || *p > '9') {
        if (ok) *ok = false;
        return 0;
    }
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Further digits are skipped once v reaches 2^32. It is then already beyond the 32-bit
        // range, and the stop keeps a long digit string from overflowing the 64-bit v.
        if (v < 0x100000000LL) v = v * 10 + (*p - '0');
        ++p;
    }
    if (neg) v = -v;
    // Clamped after the sign is applied, since the two ends differ: "3000000000" gives 2147483647
    // and "-3000000000" gives -2147483648.
    if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) v = std::numeric_limits<std::int32_t>::min();
    if (ok) *ok = true;
    return static_cast<long>(v);
}

}  // namespace

long CfgParseLong(const std::string& text, bool* ok) {
    return parseLong(text, ok);
}

std::uint32_t IPTextToDWORD(const std::string& text, bool* ok) {
    if (ok) *ok = true;
    if (!text.empty() && text[0] == '.') return 0;
    std::string parts[4];
    int n = 0;
    std::size_t start = 0;
    for (; n < 3; ++n) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string::npos) break;
        parts[n] = text.substr(start, dot - start);
        start = dot + 1;
    }
    // Without any dot the text is taken as one decimal number, and ok stays true even when it
    // holds no digits; CCfgIP sends such text to CCfgUInt instead.
    if (n == 0) return static_cast<std::uint32_t>(parseLong(text));
    // The last part is the whole rest of the text. Parsing stops at the first character that is no
    // digit, so a fifth part is ignored.
    parts[n] = text.substr(start);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const long part = i <= n ? parseLong(parts[i]) : 0;
        // Checked before the shift, since a larger part would spill into the bits of its
        // neighbours.
        if (part < 0 || part > 255) {
            if (ok) *ok = false;
            return 0;
        }
        v = (v << 8) | static_cast<std::uint32_t>(part);
    }
    return v;
}

std::string DWORDToIPText(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
           std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

// The first character of the definition is its separator and field numbers start at 0: in
// ";12;Name" field 0 is "12" and field 1 is "Name". A field past the end comes back empty, which
// the numeric readers below turn into 0.
std::string GetDefStringField(const std::string& def, unsigned int field) {
    if (def.empty()) return {};
    const char sep = def[0];
    std::size_t start = 1;
    for (unsigned int i = 0; i < field; ++i) {
        std::size_t next = def.find(sep, start);
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    std::size_t end = def.find(sep, start);
    return def.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::uint32_t GetDefStringFieldBits(const std::string& def, unsigned int field) {
    const std::string f = GetDefStringField(def, field);
    std::uint32_t bits = 0;
    // The first character ends up as the highest bit, so "101" gives 5. A bit's position therefore
    // depends on the length of the field; characters after the 32nd are ignored, and anything but
    // '1' counts as 0.
    for (std::size_t i = 0; i < f.size() && i < 32; ++i) bits = (bits << 1) | (f[i] == '1' ? 1u : 0u);
    return bits;
}

int GetDefStringFieldInt(const std::string& def, unsigned int field) {
    return static_cast<int>(parseLong(GetDefStringField(def, field)));
}

long GetDefStringFieldLong(const std::string& def, unsigned int field) {
    return parseLong(GetDefStringField(def, field));
}

unsigned long GetDefStringFieldULong(const std::string& def, unsigned int field) {
    bool ok = false;
    unsigned long v = CfgParseULong(GetDefStringField(def, field), &ok);
    return ok ? v : 0;
}

long GetDefStringFieldScaled(const std::string& def, unsigned int field, long scale) {
    return CfgScaleReal(GetDefStringField(def, field), scale, nullptr);
}

unsigned long CfgParseULong(const std::string& text, bool* ok) {
    // "%lu" of the 32-bit platform: a sign is accepted (and a minus wraps), too large saturates.
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    if (*p < '0' || *p > '9') {
        if (ok) *ok = false;
        return 0;
    }
    unsigned long long v = 0;
    bool over = false;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        // Pinning v to the maximum keeps the next multiplication inside 64 bits, however many
        // digits follow; the flag remembers that the number was too large.
        if (v > 0xFFFFFFFFull) over = true, v = 0xFFFFFFFFull;
        ++p;
    }
    if (ok) *ok = true;
    // Comes before the sign is applied, so a number that is too large gives 4294967295 with or
    // without a minus.
    if (over) return 0xFFFFFFFFul;
    std::uint32_t r = static_cast<std::uint32_t>(v);
    // Unsigned wrap-around: "-1" becomes 4294967295.
    if (neg) r = 0u - r;
    return r;
}

long CfgScaleReal(const std::string& text, long scale, bool* ok) {
    const char* p = text.c_str();
    char* end = nullptr;
    errno = 0;
    float f = std::strtof(p, &end);
    // strtof leaves end at the start when it finds no number. Text after a number is ignored, so
    // "1.5 s" with a scale of 100 gives 150.
    if (end == p) {
        if (ok) *ok = false;
        return 0;
    }
    if (ok) *ok = true;
    float prod = f * static_cast<float>(scale);
    if (!std::isfinite(prod))
        return prod > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
    // A float cannot hold 2147483647 exactly; the constant rounds up to 2147483648. Each product
    // that passes both checks therefore fits in 32 bits, and the cast below cuts it toward zero.
    if (prod >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (prod <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<long>(prod);
}

// Accepts line breaks only as the pair "\r\n"; a lone '\r' or '\n' or an embedded zero byte makes
// the text unsendable. Empty text passes.
bool CfgIsSendableText(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') return false;
        if (c == '\r') {
            if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
            // Steps over the '\n' of the pair, which the next round would otherwise reject as a
            // lone one.
            ++i;
        } else if (c == '\n') {
            return false;
        }
    }
    return true;
}

namespace {
// The item whose node answer this thread is storing: its setters make no edit generation.
thread_local const CCfgObject* t_answering = nullptr;
// The item this thread's WriteIntoNode sends, and its edit generation when the send began.
struct SendingItem {
    const CCfgObject* item = nullptr;
    std::uint64_t generation = 0;
};
thread_local SendingItem t_sending;
}  // namespace

// Remembers the item being answered before, so nested scopes on one thread unwind correctly.
CCfgObject::AnswerScope::AnswerScope(const CCfgObject* item) : previous(t_answering) {
    t_answering = item;
}

CCfgObject::AnswerScope::~AnswerScope() {
    t_answering = previous;
}

void CCfgObject::BumpEditGeneration() {
    // A setter run while this thread stores this item's own answer is no user edit. Counting it
    // would make the answer look like a change still to be sent. Edits from other threads, or to
    // other items, still count.
    if (t_answering != this) ++m_editGeneration;
}

void CCfgObject::SetAsModified() {
    m_dwStatus |= CFG_STATUS_MODIFIED;
    BumpEditGeneration();
}

void CCfgObject::SetEdited() {
    // Like SetAsModified, but also ends the unknown state, since an edit supplies a value.
    m_dwStatus |= CFG_STATUS_MODIFIED;
    m_bValueUnknown = false;
    BumpEditGeneration();
}

std::optional<std::int64_t> CCfgObject::LastReadMs() const {
    const std::int64_t at = m_lastReadMs.load();
    if (at == kNeverRead) return std::nullopt;
    return at;
}

bool CCfgObject::HoldsStaleNodeValue() const {
    // True only for a value that came from an earlier read while the latest read did not succeed.
    // An unsent edit or an unknown value is not stale node data.
    return m_latestRead.load() != CfgReadEnd::Answered && LastReadMs() && !m_bValueUnknown && !IsModified();
}

void CCfgObject::TakeNoValueFromRead(bool readBefore, bool anyEarlier) {
    // With no earlier value to fall back on, the item becomes unknown. anyEarlier alone is not
    // enough: a recorded read time has to back it.
    if (!readBefore && !(anyEarlier && LastReadMs())) {
        m_bValueUnknown = true;
        return;
    }
    // The older value stays, but a latest read still marked as answered would present it as fresh.
    if (m_latestRead.load() == CfgReadEnd::Answered) NoteReadUnanswered();
}

// Expects a result already mapped by CFG_FENKCOMMAND_FAILED. Only success moves the read time, so
// after a failure LastReadMs still tells how old the value shown is.
void CCfgObject::NoteReadEnd(long mappedResult) {
    if (mappedResult >= 0) {
        m_lastReadMs = base::nowMs();
        m_latestRead = CfgReadEnd::Answered;
        return;
    }
    // The link's own failures got no answer from the node; the rest are its refusals.
    const bool unanswered = mappedResult == QEL_E_CFG_COMMAND_FAILED_LINK ||
                            mappedResult == QEL_E_CFG_COMMAND_NOT_SENT || mappedResult == QEL_E_CFG_COMMAND_FAILED;
    m_latestRead = unanswered ? CfgReadEnd::Unanswered : CfgReadEnd::Refused;
}

void CCfgObject::MarkSent() {
    const auto hold = LockValue();
    // The node holds the value it confirmed, from now: no older read's failure or time stands for it.
    m_latestRead = CfgReadEnd::Answered;
    m_lastReadMs = base::nowMs();
    // An edit that came while the write was out is not what the node got: it stays to send.
    const bool editedSince = t_sending.item == this && t_sending.generation != m_editGeneration.load();
    m_dwStatus = editedSince ? (CFG_STATUS_READ | CFG_STATUS_MODIFIED) : CFG_STATUS_READ;
    ++m_sendsConfirmed;
}

void CCfgObject::MarkReadSince(ReadToken token) {
    const auto hold = LockValue();
    // The token dates from before the read, so an edit made while the list was being fetched keeps
    // its modified mark.
    const bool editedSince = EditedSince(token);
    m_dwStatus = editedSince ? (CFG_STATUS_READ | CFG_STATUS_MODIFIED) : CFG_STATUS_READ;
    // The node gave its list: an earlier read's "no value" no longer stands.
    m_bValueUnknown = false;
}

long CCfgObject::StoreReadAnswer(ReadToken token, long result, const char* buffer, int answerLength,
                                 const COvraFenkCSError& error) {
    // The lock covers both the check and the store, so no edit can slip in after AnswerMayLand has
    // accepted the token.
    const auto hold = LockValue();
    if (!AnswerMayLand(token)) {
        long r = result;
        // Called only for its effect on r, which becomes the mapped code. The caller learns how
        // the read ended while the item keeps its value, status and error.
        CFG_FENKCOMMAND_FAILED(r);
        return r;
    }
    const AnswerScope scope(this);
    return TakeReadAnswer(result, buffer, answerLength, error);
}

CCfgObject::CCfgObject(unsigned int definitionId, CCfgParent* parent)
    : m_pParent(parent), m_nDefinitionId(definitionId) {}

CCfgObject::~CCfgObject() = default;

bool CCfgObject::IsSecretValue() const {
    return CfgIsSecretGUID(m_nGUID);
}

std::string& CCfgObject::PrintValue(std::string& out) {
    // Printed and listed values are shown to people: secrets never appear in clear there.
    if (IsSecretValue()) {
        out = "********";
        return out;
    }
    return GetValueAsString(out);
}

std::string& CCfgObject::ShownValue(std::string& out) {
    // Checked before printing, so a default from the definition is not shown as if the node had
    // given it.
    if (HoldsNoNodeValue()) {
        out = "Not read";
        return out;
    }
    return PrintValue(out);
}

void CCfgObject::Save() {
    m_dwSavedStatus = m_dwStatus;
    m_bSavedValueUnknown = m_bValueUnknown;
    m_bSaved = true;
}

void CCfgObject::Restore() {
    // The saved mark is not cleared afterwards, so one Save can serve several Restore calls.
    if (!m_bSaved) return;
    m_dwStatus = m_dwSavedStatus;
    m_bValueUnknown = m_bSavedValueUnknown;
}

void CCfgObject::ListKeptSecrets(std::vector<std::string>& out, bool reachedOnly) const {
    // Another value the file lacks is no secret the node kept.
    if (m_bValueUnknown && IsSecretValue() && (m_bSecretReached || !reachedOnly)) out.push_back(m_strName);
}

bool CCfgObject::IsExceptionHandlingEnabled() {
    return false;
}

void CCfgObject::GetFenkReadCmd(std::string& out) {
    out = m_strReadCmd;
}

void CCfgObject::ParseCfgObjectString(unsigned int definitionId) {
    // An id of 0 or a string that cannot be loaded leaves the members as they were; there is no
    // error return.
    if (definitionId == 0) return;
    std::string def;
    if (!CfgLoadString(definitionId, def)) return;
    m_nDefinitionId = definitionId;
    m_nGUID = static_cast<unsigned int>(GetDefStringFieldLong(def, 0));
    m_strName = GetDefStringField(def, 1);
    m_strWriteCmd = GetDefStringField(def, 2);
    m_strReadCmd = GetDefStringField(def, 3);
    m_dwProperty = GetDefStringFieldBits(def, 4);
    // Fields 0 to 4 are common to the items and the rest belongs to the derived class. The call is
    // virtual, so a derived constructor has to run this method itself for its own fields to be
    // read.
    ParsePrivatePart(def, 5);
}

// Returns 1 for a failure and 0 for success, and replaces result with the mapped code in both
// cases. Callers rely on that: they test the return value and then pass on the changed variable.
int CCfgObject::CFG_FENKCOMMAND_FAILED(long& result) {
    // Narrowed first because long may have 64 bits: 0x80004005 held as a positive long becomes
    // negative here and is recognised as a failure.
    const std::int32_t r = static_cast<std::int32_t>(result);
    if (r < 0) {
        result = r == ovra::kLinkLost             ? QEL_E_CFG_COMMAND_FAILED_LINK
                 : r == ovra::kCancelledBeforeSend ? QEL_E_CFG_COMMAND_NOT_SENT
                                                   : QEL_E_CFG_COMMAND_FAILED;
        return 1;
    }
    switch (r) {
        case ovra::kIllegalCommand:
            result = QEL_E_CFG_ILLEGAL_COMMAND;
            return 1;
        case ovra::kMissingRights:
            result = QEL_E_CFG_MISSING_RIGHTS;
            return 1;
        case ovra::kFunctionalError:
            result = QEL_E_CFG_FUNCTIONAL_ERROR;
            return 1;
        case ovra::kNodeBusy:
            result = QEL_E_CFG_NODE_BUSY;
            return 1;
        default:
            // A non-negative result outside the four listed codes counts as success and is
            // flattened to 0.
            result = 0;
            return 0;
    }
}

long CCfgObject::PlaceCommand(const std::string& command, char* buffer, int size, unsigned int& unit,
                              int& length) {
    length = 0;
    if (!buffer || size <= 0) return QEL_E_FAIL;
    std::string cmd = command;
    if (IsFarEndCommand()) {
        const int p = CQelFemUtil::GetSizeOfCmdPrefix(m_nHopId, unit);
        // Room for the command, the prefix and one spare byte, since the wrapping works in place
        // and is told the full capacity.
        std::vector<unsigned char> scratch(cmd.size() + static_cast<std::size_t>(p) + 1);
        std::memcpy(scratch.data(), cmd.data(), cmd.size());
        int len = static_cast<int>(cmd.size());
        if (CQelFemUtil::Command2FEMCommand(m_nHopId, unit, scratch.data(), len,
                                            static_cast<int>(scratch.size())) == 0)
            cmd.assign(reinterpret_cast<const char*>(scratch.data()), static_cast<std::size_t>(len));
    }
    // The command and, later, the answer share the caller's buffer: never write past it.
    if (cmd.size() + 1 > static_cast<std::size_t>(size)) {
        buffer[0] = 0;
        return QEL_E_FAIL;
    }
    std::memcpy(buffer, cmd.data(), cmd.size());
    buffer[cmd.size()] = 0;
    length = static_cast<int>(cmd.size());
    return 0;
}

long CCfgObject::ExpandCommand(const std::string& tmpl, char* buffer, int size, unsigned int& unit,
                               unsigned int p1, unsigned int p2, const CfgArg* value, bool strictWrap,
                               int& length) {
    length = 0;
    if (!buffer || size <= 0) return QEL_E_FAIL;
    std::string scratch = tmpl;
    if (IsFarEndCommand()) {
        const int p = CQelFemUtil::GetSizeOfCmdPrefix(m_nHopId, unit);
        std::vector<unsigned char> wrap(tmpl.size() + static_cast<std::size_t>(p) + 1);
        std::memcpy(wrap.data(), tmpl.data(), tmpl.size());
        int len = static_cast<int>(tmpl.size());
        const long r =
            CQelFemUtil::Command2FEMCommand(m_nHopId, unit, wrap.data(), len, static_cast<int>(wrap.size()));
        if (r == 0)
            scratch.assign(reinterpret_cast<const char*>(wrap.data()), static_cast<std::size_t>(len));
        else if (strictWrap)
            return r;
    }
    CfgArg args[3] = {0, 0, 0};
    std::size_t n = 0;
    // Arguments go in as p1, p2, value, with absent ones left out: p1 = 3, no p2 and a value of 50
    // fill the first two places and n is 2. When p2 is given, p1 is taken too without a check of
    // its own, because the template expects them in that order.
    if (p2 != CFG_NO_PARAM) {
        args[n++] = CfgArg(static_cast<int>(p1));
        args[n++] = CfgArg(static_cast<int>(p2));
    } else if (p1 != CFG_NO_PARAM) {
        args[n++] = CfgArg(static_cast<int>(p1));
    }
    if (value) args[n++] = *value;
    std::string out;
    CfgFormatTemplateInto(out, scratch, args, n);
    // The terminating zero needs a byte as well: a command of 10 characters takes a buffer of 11.
    // On failure the buffer is emptied, so no cut-off command remains in it.
    if (out.size() + 1 > static_cast<std::size_t>(size)) {
        buffer[0] = 0;
        return QEL_E_FAIL;
    }
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = 0;
    length = static_cast<int>(out.size());
    return 0;
}

long CCfgObject::GetExpandedFenkReadCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                        unsigned int p2) {
    std::string tmpl;
    GetFenkReadCmd(tmpl);
    // No read command is a valid state: the result is 0 with an empty buffer, not an error.
    if (tmpl.empty()) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    if (!buffer || size < static_cast<int>(tmpl.size())) return QEL_E_FAIL;
    int length = 0;
    return ExpandCommand(tmpl, buffer, size, unit, p1, p2, nullptr, true, length);
}

long CCfgObject::SendCommand(COvraCore* link, char* buffer, int size, unsigned int unit, int length,
                             int options, int baudRate, int address, COvraFenkCSError* error,
                             const std::string& text, int& answerLength) {
    answerLength = size;
    // The answer lands in the same buffer: the link gets its own copy of the command.
    const std::vector<BYTE> command(buffer, buffer + length);
    long r =
        link->SendMenuCommand(static_cast<int>(unit), command.data(), length, reinterpret_cast<BYTE*>(buffer),
                              &answerLength, options, -1, baudRate, address, -1, error, text);
    // The link reports the length itself, so it is forced into 0 to size - 1 before anyone uses it
    // as an index: 256 reported for a buffer of 256 becomes 255.
    if (answerLength < 0 || answerLength >= size) answerLength = answerLength < 0 ? 0 : size - 1;
    return r;
}

// Returns 1 when a command stands in the buffer, 0 when the item has nothing to read and a
// negative code on failure. ReadOnceFromNode goes on only for 1.
long CCfgObject::PrepareRead(char* buffer, int size, unsigned int& unit, unsigned int p1, unsigned int p2,
                             int& length) {
    length = 0;
    std::string tmpl;
    GetFenkReadCmd(tmpl);
    if (tmpl.empty()) return 0;
    if (!buffer || size <= 0) return QEL_E_FAIL;
    const long r = ExpandCommand(tmpl, buffer, size, unit, p1, p2, nullptr, StrictReadWrap(), length);
    return r < 0 ? r : 1;
}

long CCfgObject::AskNodeToRead(COvraCore* link, char* buffer, int size, unsigned int unit, int length,
                               COvraFenkCSError& error, int& answerLength) {
    // Set before the link check, so a caller never sees an old length with a failure.
    answerLength = 0;
    if (!link) return QEL_E_FAIL;
    answerLength = size;
    // Command and answer share the buffer, so the link gets a separate copy of the command that
    // the answer cannot overwrite.
    const std::vector<BYTE> command(buffer, buffer + length);
    const long r = link->ReadMenuCommand(static_cast<int>(unit), command.data(), length,
                                         reinterpret_cast<BYTE*>(buffer), &answerLength, 0, &error);
    if (answerLength < 0 || answerLength >= size) answerLength = answerLength < 0 ? 0 : size - 1;
    return r;
}

// A refusal's answer is its status character alone (and a line end): no text to take as the value.
static bool HoldsMoreThanItsStatus(const char* buffer, int answerLength) {
    for (int i = 1; i < answerLength; ++i)
        if (buffer[i] != '\r' && buffer[i] != '\n' && buffer[i] != 0) return true;
    return false;
}

long CCfgObject::TakeReadAnswer(long result, const char* buffer, int answerLength, const COvraFenkCSError& error) {
    long r = result;
    if (CFG_FENKCOMMAND_FAILED(r)) {
        m_error = error;
        NoteReadEnd(r);
        // A functional error can still carry text. It is taken as the value only if there is more
        // than the status character and the class enables this; the base class does not. Other
        // failures leave value and status untouched.
        if (!(r == QEL_E_CFG_FUNCTIONAL_ERROR && HoldsMoreThanItsStatus(buffer, answerLength) &&
              IsExceptionHandlingEnabled()))
            return r;
    } else {
        m_error.ClearError();
    }
    // strnlen stops at the first zero byte but never beyond the answer, so the buffer needs no
    // terminator.
    SetValueFromString(std::string(buffer, strnlen(buffer, static_cast<std::size_t>(answerLength))));
    m_dwStatus = CFG_STATUS_READ;
    // r is still negative when the text of a refusal was taken, and then an unknown value stays
    // unknown.
    if (r >= 0) m_bValueUnknown = false;
    // The value shown is this answer's, also the text of a refusal taken as the value: no older read's
    // time stands for it.
    NoteReadEnd(0);
    return r;
}

long CCfgObject::ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                                  unsigned int p2) {
    try {
        // Taken before the command goes out, so that an edit made while the node is answering can
        // be told apart when the answer is stored.
        const ReadToken token = BeginRead();
        int length = 0;
        long r = PrepareRead(buffer, size, unit, p1, p2, length);
        if (r <= 0) return r;
        if (!link) return QEL_E_FAIL;
        // The link fills a local copy. The item's own m_error changes only in the store step,
        // under the lock and only if the answer is accepted.
        COvraFenkCSError error = m_error;
        int answerLength = 0;
        r = AskNodeToRead(link, buffer, size, unit, length, error, answerLength);
        return StoreReadAnswer(token, r, buffer, answerLength, error);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
}

long CCfgObject::SendWrite(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2, const CfgArg* value, bool passError,
                           const std::string& addressText) {
    if (m_strWriteCmd.empty()) return 0;
    if (!link || !buffer || size <= 0) return QEL_E_FAIL;
    try {
        int length = 0;
        // Wrapping is not strict here, unlike in the GetExpanded methods: if it fails, the
        // unwrapped command is what goes to the link.
        const long r = ExpandCommand(m_strWriteCmd, buffer, size, unit, p1, p2, value, false, length);
        if (r < 0) return r;
        return SendPlacedWrite(link, buffer, size, unit, length, passError, addressText);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
}

long CCfgObject::SendPlacedWrite(COvraCore* link, char* buffer, int size, unsigned int unit, int length,
                                 bool passError, const std::string& addressText) {
    int options = 0, baudRate = -1, address = -1;
    GENSendOptions(options, baudRate, address);
    int answerLength = 0;
    long r =
        SendCommand(link, buffer, size, unit, length, options, baudRate, address,
                    passError ? &m_error : nullptr, options == 4 ? addressText : std::string(), answerLength);
    // Returns before MarkSent, so after a failure the item keeps its modified mark and can be sent
    // again.
    if (CFG_FENKCOMMAND_FAILED(r)) return r;
    if (passError) m_error.ClearError();
    MarkSent();
    return r;
}

// The base class has no value to send; a writable item has to override this.
long CCfgObject::WriteOnceIntoNode(COvraCore*, char*, int, unsigned int, unsigned int, unsigned int) {
    return QEL_E_FAIL;
}

long CCfgObject::ReadFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                              unsigned int p2) {
    long r = ReadOnceFromNode(link, buffer, size, unit, p1, p2);
    // For such items a failed read is reported as 0; the item's error and read state still tell
    // what happened.
    if (ReturnsAlwaysError()) r = 0;
    return r;
}

void CCfgObject::NoteSendingGeneration() const {
    // Moves the mark of the running send up to the present, so earlier edits count as part of what
    // is sent and only later ones leave the item modified. It has no effect unless this thread is
    // sending this item.
    if (t_sending.item == this) t_sending.generation = m_editGeneration.load();
}

long CCfgObject::WriteIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                               unsigned int p2) {
    // An unknown value is skipped and reported as success, since sending it would replace the
    // node's setting with something nobody entered. For a secret the skip is recorded, and
    // ListKeptSecrets reads that.
    if (ValueToSend([this] { return m_bValueUnknown; })) {
        if (IsSecretValue()) m_bSecretReached = true;
        return 0;
    }
    // Kept and put back after the write, so a write started from within another item's write does
    // not lose the outer one's mark.
    const SendingItem outer = t_sending;
    t_sending = SendingItem{this, m_editGeneration.load()};
    long r = WriteOnceIntoNode(link, buffer, size, unit, p1, p2);
    // A write that marks itself sent on its own keeps the mark of an edit made while it was out,
    // and no read that was out before it stores its answer.
    if (r >= 0) {
        const auto hold = LockValue();
        if (t_sending.generation != m_editGeneration.load()) m_dwStatus |= CFG_STATUS_MODIFIED;
        m_latestRead = CfgReadEnd::Answered;
        m_lastReadMs = base::nowMs();
        ++m_sendsConfirmed;
    }
    t_sending = outer;
    // The node holds the value whatever the re-open meets: a link that cannot be opened again is said
    // as such, never as the node refusing the value.
    if (r >= 0 && SetsReconnect() && link && link->ReopenConnection(-1, -1) < 0) r = QEL_E_CFG_TAKEN_LINK_NOT_REOPENED;
    // Missing rights is the one failure that still gets through for such items; the rest become 0,
    // including a link that could not be opened again.
    if (ReturnsAlwaysError() && r != QEL_E_CFG_MISSING_RIGHTS) r = 0;
    return r;
}

// Derives the link options from the property bits and the parent's port. The neutral result 0, -1,
// -1 is set first, so each early return leaves a plain send, as when there is no parent or the
// port cannot be determined.
void CCfgObject::GENSendOptions(int& options, int& baudRate, int& address) {
    options = 0;
    baudRate = -1;
    address = -1;
    const std::uint32_t p = m_dwProperty;
    const std::uint32_t any = CFG_PROP_CUT_LMP | CFG_PROP_CUT_FENKP | CFG_PROP_SET_LMP_BAUD |
                              CFG_PROP_SET_FENKP_BAUD | CFG_PROP_SET_LMP_ADDRESS |
                              CFG_PROP_SET_FENKP_ADDRESS | CFG_PROP_ETHERNET_ADDRESS;
    if (!(p & any)) return;
    if (!m_pParent) return;
    int port = -1;
    if (m_pParent->GetCfgCommPort(port) < 0) return;
    // The Ethernet case is settled alone and ends here: options 4 on port 2, which makes
    // SendPlacedWrite pass the address text, and a plain send on other ports.
    if (p & CFG_PROP_ETHERNET_ADDRESS) {
        if (port == 2) options = 4;
        return;
    }
    // Each group of bits is ignored on one port: the LMP ones on port 0, the FENKP ones on port 1.
    if (port == 0 && (p & (CFG_PROP_CUT_LMP | CFG_PROP_SET_LMP_BAUD | CFG_PROP_SET_LMP_ADDRESS))) return;
    if (port == 1 && (p & (CFG_PROP_CUT_FENKP | CFG_PROP_SET_FENKP_BAUD | CFG_PROP_SET_FENKP_ADDRESS)))
        return;
    const std::uint32_t sets = CFG_PROP_SET_LMP_BAUD | CFG_PROP_SET_FENKP_BAUD | CFG_PROP_SET_LMP_ADDRESS |
                               CFG_PROP_SET_FENKP_ADDRESS;
    // A cut without any new baud rate or address needs only option 2. With CFG_PROP_CUT_LMP on
    // port 1 the result is 2, -1, -1.
    if (!(p & sets)) {
        options |= 2;
        return;
    }
    if (p & (CFG_PROP_SET_LMP_BAUD | CFG_PROP_SET_FENKP_BAUD)) {
        auto* list = dynamic_cast<CCfgList*>(this);
        if (!list) return;
        static const int kBaud[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
        const int attr = list->GetFenkAttr();
        // GetFenkAttr gives -1 when nothing is selected, and the table has 11 entries, so this
        // check keeps the index valid. Attribute 1 is 110 baud, 4 is 1200 and 11 is 115200.
        if (attr < 1 || attr > 11) return;
        baudRate = kBaud[attr - 1];
    }
    if (p & (CFG_PROP_SET_LMP_ADDRESS | CFG_PROP_SET_FENKP_ADDRESS)) {
        // Only a CCfgInt supplies an address; for another type it stays -1.
        if (auto* i = dynamic_cast<CCfgInt*>(this)) address = static_cast<int>(i->GetValue());
    }
}
