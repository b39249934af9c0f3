// The text items.
#include "CfgItems/CfgString.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "CfgItems/QelFemUtil.h"

namespace {

const char kNodeEmpty[] = "\\n";
const char kMasked[] = "********";

// The search resumes behind each replacement, so inserted text is never matched again, and pairs
// are taken from the left: three line feeds become one CR LF and a single line feed. An empty from
// would be found at every position and the loop would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// Needs four readable bytes, most significant first; each is widened before its shift so that a
// top byte of 0x80 or more does not overflow an int.
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Ends at the first NUL or after length bytes, whichever comes first, so the buffer needs no
// terminator; zero or a negative length gives an empty text.
std::string textOf(const char* buffer, int length) {
    return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(length > 0 ? length : 0)));
}

}  // namespace

// ---- CCfgString

CCfgString::CCfgString(unsigned int definitionId, CCfgParent* parent) : CCfgObject(definitionId, parent) {
    // A virtual call made while the CCfgObject constructor runs cannot reach this class, so the
    // parse starts here, where ParsePrivatePart is in place.
    ParseCfgObjectString(definitionId);
}

CCfgString::CCfgString(int hopId, unsigned int definitionId, CCfgParent* parent)
    : CCfgString(definitionId, parent) {
    SetFarEnd(hopId);
}

void CCfgString::ParsePrivatePart(const std::string& def, unsigned int f) {
    m_strValue = GetDefStringField(def, f);
    m_nMinLen = GetDefStringFieldInt(def, f + 1);
    m_nMaxLen = GetDefStringFieldInt(def, f + 2);
}

std::string CCfgString::ToNodeText(const std::string& value) {
    if (value.empty()) return kNodeEmpty;
    std::string t = value;
    replaceAll(t, "\r\n", "\n\n");
    return t;
}

std::string CCfgString::FromNodeText(const std::string& answer) {
    if (answer == kNodeEmpty) return {};
    std::string t = answer;
    replaceAll(t, "\n\n", "\r\n");
    return t;
}

std::string& CCfgString::GetValueAsString(std::string& out) {
    if (m_strValue == kNodeEmpty) {
        out.clear();
        return out;
    }
    out = m_strValue;
    replaceAll(out, "\r\n", "  ");
    return out;
}

// Stores the text without SetEdited, unlike operator=, so that a read can use it for values coming
// from the node.
int CCfgString::SetValueFromString(const std::string& text) {
    m_strValue = text;
    m_bValueUnknown = false;
    return 1;
}

// Marks the item edited only if the text differs or the value was unknown; assigning "A" over a
// known "A" leaves it unmarked. The lock is held to the end of the method so that the mark and the
// new text change together.
const std::string& CCfgString::operator=(const std::string& text) {
    const auto hold = LockValue();
    if (text != m_strValue || m_bValueUnknown) SetEdited();
    m_strValue = text;
    m_bValueUnknown = false;
    return m_strValue;
}

const std::string& CCfgString::AsString() {
    return m_strValue;
}
const char* CCfgString::AsCharPtr() {
    return m_strValue.c_str();
}

void CCfgString::Save() {
    m_strSavedValue = m_strValue;
    CCfgObject::Save();
}

void CCfgString::Restore() {
    // Before any Save the saved text is just the initial empty string, and copying it back would
    // wipe the value.
    if (!m_bSaved) return;
    m_strValue = m_strSavedValue;
    CCfgObject::Restore();
}

std::string CCfgString::ShownValue() const {
    // The mask has a fixed eight characters, so it does not give away the length of the secret.
    return IsSecretValue() ? std::string(kMasked) : m_strValue;
}

// The base class takes the answer first; only a result of 0 has the text turned from node form, so
// a failed read does not run the conversion over a value already held.
long CCfgString::TakeReadAnswer(long result, const char* buffer, int answerLength, const COvraFenkCSError& error) {
    const long r = CCfgObject::TakeReadAnswer(result, buffer, answerLength, error);
    if (r == 0) m_strValue = FromNodeText(m_strValue);
    return r;
}

long CCfgString::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                   unsigned int p1, unsigned int p2) {
    if (m_strWriteCmd.empty()) return 0;
    try {
        const std::string value = ValueToSend([this] { return m_strValue; });
        // Must test the value before ToNodeText, which turns each CR LF into two line feeds that
        // the test for lone line feeds would refuse.
        if (!CfgIsSendableText(value)) return QEL_E_CFG_INVALID_TEXT;
        const std::string text = ToNodeText(value);
        const CfgArg v(text);
        // The record is passed so a failed write reports its own details, not a read's.
        return SendWrite(link, buffer, size, unit, p1, p2, &v, true);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
}

long CCfgString::GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                         unsigned int p2) {
    if (m_strWriteCmd.empty()) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    if (!buffer || size < static_cast<int>(m_strWriteCmd.size())) return QEL_E_FAIL;
    // Uses the shown form, so a secret item puts asterisks in the command; the text is not what
    // WriteOnceIntoNode sends.
    const std::string shown = ShownValue();
    const CfgArg v(shown);
    int length = 0;
    return ExpandCommand(m_strWriteCmd, buffer, size, unit, p1, p2, &v, true, length);
}

// ---- CCfgHexString

namespace {

// Reads up to six numbers as sscanf would with "%x:%x:..." (hex) or "%d %d ..." (decimal).
int scanSix(const std::string& text, bool hex, long long out[6]) {
    const char* p = text.c_str();
    int n = 0;
    for (; n < 6; ++n) {
        if (n > 0) {
            if (hex) {
                if (*p != ':') break;
                ++p;
            }
        }
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        bool neg = false;
        if (*p == '+' || *p == '-') neg = *p++ == '-';
        if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
            std::isxdigit(static_cast<unsigned char>(p[2])))
            p += 2;
        const char* start = p;
        unsigned long long v = 0;
        while (*p) {
            int d;
            if (*p >= '0' && *p <= '9')
                d = *p - '0';
            else if (hex && *p >= 'a' && *p <= 'f')
                d = *p - 'a' + 10;
            else if (hex && *p >= 'A' && *p <= 'F')
                d = *p - 'A' + 10;
            else
                break;
            v = (v * (hex ? 16 : 10) + static_cast<unsigned>(d)) & 0xFFFFFFFFull;
            ++p;
        }
        if (p == start) break;
        const std::uint32_t w = static_cast<std::uint32_t>(v);
        // Decimal results are signed 32-bit, hex ones unsigned unless a minus stands in front:
        // FFFFFFFF in hex gives 4294967295, 4294967295 in decimal gives -1, and so does -1 in
        // either form.
        out[n] = neg ? static_cast<std::int32_t>(0u - w)
                     : (hex ? static_cast<long long>(w) : static_cast<std::int32_t>(w));
    }
    return n;
}

std::string displayOf(const long long v[6]) {
    char buf[96];
    // %2x pads with blanks that the loop below turns into zeros, so 10 comes out as 0a. A number
    // above 255 takes more than two digits; six full 32-bit numbers still fit the buffer with 53
    // characters.
    std::snprintf(buf, sizeof buf, "%2x:%2x:%2x:%2x:%2x:%2x", static_cast<unsigned>(v[0]),
                  static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2]), static_cast<unsigned>(v[3]),
                  static_cast<unsigned>(v[4]), static_cast<unsigned>(v[5]));
    std::string s = buf;
    for (char& c : s)
        if (c == ' ') c = '0';
    return s;
}

}  // namespace

CCfgHexString::CCfgHexString(unsigned int definitionId, CCfgParent* parent)
    : CCfgString(definitionId, parent) {
    // Parses again because virtual calls during the CCfgString constructor stop at that class and
    // miss the overrides of this one.
    ParseCfgObjectString(definitionId);
}

CCfgHexString::CCfgHexString(int hopId, unsigned int definitionId, CCfgParent* parent)
    : CCfgHexString(definitionId, parent) {
    SetFarEnd(hopId);
}

// Accepts both forms and stores the decimal one. 0:1a:2b:3c:4d:5e is read as hex and stored as 0
// 26 43 60 77 94. That stored text stops the hex scan at the first blank, after one number, and
// the decimal scan then starts over from the beginning.
int CCfgHexString::SetValueFromString(const std::string& text) {
    long long v[6] = {0, 0, 0, 0, 0, 0};
    if (scanSix(text, true, v) < 6 && !text.empty()) scanSix(text, false, v);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d", static_cast<int>(v[0]), static_cast<int>(v[1]),
                  static_cast<int>(v[2]), static_cast<int>(v[3]), static_cast<int>(v[4]),
                  static_cast<int>(v[5]));
    m_strValue = buf;
    m_strDisplay = displayOf(v);
    return Known(1);
}

std::string& CCfgHexString::GetValueAsString(std::string& out) {
    long long v[6] = {0, 0, 0, 0, 0, 0};
    scanSix(m_strValue, false, v);
    out = displayOf(v);
    return out;
}

const std::string& CCfgHexString::AsString() {
    // Rebuilt on each call because operator= and SetString change m_strValue without touching
    // m_strDisplay.
    GetValueAsString(m_strDisplay);
    return m_strDisplay;
}

const char* CCfgHexString::AsCharPtr() {
    return AsString().c_str();
}

// ---- CCfgMultiLineString

CCfgMultiLineString::CCfgMultiLineString(unsigned int definitionId, CCfgParent* parent)
    : CCfgString(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

CCfgMultiLineString::CCfgMultiLineString(int hopId, unsigned int definitionId, CCfgParent* parent)
    : CCfgMultiLineString(definitionId, parent) {
    SetFarEnd(hopId);
}

// Builds the message in buffer as the expanded command, a NUL, the character 0, a two-byte length
// with the high byte first, and the text. A 12-character command with a 300-byte text gives length
// bytes 1 and 44 and a total of 316.
long CCfgMultiLineString::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                            unsigned int p1, unsigned int p2) {
    if (m_strWriteCmd.empty()) return 0;
    if (!link || !buffer || size <= 0) return QEL_E_FAIL;
    try {
        const std::string value = ValueToSend([this] { return m_strValue; });
        if (!CfgIsSendableText(value)) return QEL_E_CFG_INVALID_TEXT;
        int length = 0;
        long r = ExpandCommand(m_strWriteCmd, buffer, size, unit, p1, p2, nullptr, false, length);
        if (r < 0) return r;
        const std::string text = ToNodeText(value);
        const std::size_t total = static_cast<std::size_t>(length) + 4 + text.size();
        // The block carries its length: a text cut at the buffer's end would not match it.
        if (text.size() > 0xFFFF || total + 1 > static_cast<std::size_t>(size)) return QEL_E_FAIL;
        char* p = buffer + length;
        p[0] = 0;
        p[1] = '0';
        p[2] = static_cast<char>((text.size() >> 8) & 0xFF);
        p[3] = static_cast<char>(text.size() & 0xFF);
        std::memcpy(p + 4, text.data(), text.size());
        buffer[total] = 0;
        // The total goes along because the NUL behind the command would end any string-length
        // count there.
        return SendPlacedWrite(link, buffer, size, unit, static_cast<int>(total), true);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
}

// ---- CCfgProtocolString

CCfgProtocolString::CCfgProtocolString(unsigned int definitionId, CCfgParent* parent)
    : CCfgString(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

CCfgProtocolString::CCfgProtocolString(int hopId, unsigned int definitionId, CCfgParent* parent)
    : CCfgProtocolString(definitionId, parent) {
    SetFarEnd(hopId);
}

// ReadOnceFromNode does not call this: it sends the near-end form as raw bytes and has its own
// copy of the far-end template, so a change here must be made there too.
void CCfgProtocolString::GetFenkReadCmd(std::string& out) {
    out = IsFarEndCommand() ? "k:20,2,%d,71,%x,%x" : "71,%x,%x";
}

long CCfgProtocolString::ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                          unsigned int p1, unsigned int) {
    if (!link || !buffer || size <= 0) return QEL_E_FAIL;
    try {
        // Taken before the request goes out, so that StoreIfUnedited can tell an edit made while
        // the node was answering.
        const ReadToken token = BeginRead();
        int answerLength = size;
        long r;
        if (!IsFarEndCommand()) {
            const BYTE cmd[3] = {0x71, static_cast<BYTE>(unit & 0xFF), static_cast<BYTE>(p1 & 0xFF)};
            r = link->ReadDatalinkCmd(0, cmd, 3, reinterpret_cast<BYTE*>(buffer), &answerLength, &m_error);
        } else {
            // Hop 3, unit 17 and sub-block 2 give k:20,2,3,71,11,2, as unit and sub-block are
            // written in hex.
            const std::string cmd = CfgFormatTemplate("k:20,2,%d,71,%x,%x", {m_nHopId, unit, p1});
            r = link->ReadMenuCommand(static_cast<int>(CQelFemUtil::GetFeFEM()),
                                      reinterpret_cast<const BYTE*>(cmd.data()), static_cast<int>(cmd.size()),
                                      reinterpret_cast<BYTE*>(buffer), &answerLength, 1, &m_error);
        }
        if (answerLength < 0) answerLength = 0;
        if (answerLength >= size) answerLength = size - 1;
        if (CFG_FENKCOMMAND_FAILED(r)) {
            NoteReadEnd(r);
            // A functional error that came with answer bytes is not the end: the name is still
            // taken from them, and r is returned as the result.
            if (!(r == QEL_E_CFG_FUNCTIONAL_ERROR && answerLength != 0)) return r;
        } else {
            m_error.ClearError();
        }
        std::string text;
        if (!IsFarEndCommand()) {
            text = textOf(buffer, answerLength);
            // The answer's terminator is no part of the name: an empty name comes as a lone CR.
            if (!text.empty() && text.back() == '\r') text.pop_back();
        } else {
            const auto* a = reinterpret_cast<const unsigned char*>(buffer);
            // Bytes 2 and 3 hold the name's length, high byte first, and the name starts at byte
            // 4. Length bytes 0 and 5 therefore need an answer of at least 9 bytes.
            const int n = answerLength > 4 ? (a[2] << 8) | a[3] : -1;
            // A short answer or a count beyond what came is no name.
            if (n < 0 || n >= size || 4 + n > answerLength) {
                NoteReadEnd(r < 0 ? r : QEL_E_CFG_COMMAND_FAILED);
                return r < 0 ? r : QEL_E_CFG_COMMAND_FAILED;
            }
            text = textOf(buffer + 4, n);
        }
        // A name the user typed while the node answered stays, marked for the send.
        StoreIfUnedited(token, [&] {
            // operator= would mark the name from the node as the user's edit.
            SetValueFromString(text);
            m_dwStatus = CFG_STATUS_READ;
            if (r >= 0) NoteReadEnd(r);
        });
        return r;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
}

// ---- CCfgReleaseName

namespace {
constexpr unsigned int kBankInfoDefinition = 20598;
constexpr unsigned int kBankReleaseDefinition = 20599;
constexpr int kWorkSize = 4096;
constexpr int kBankRecordSize = 140;
}  // namespace

CCfgReleaseName::CCfgReleaseName(unsigned int definitionId, CCfgParent* parent)
    : CCfgString(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

CCfgReleaseName::CCfgReleaseName(int hopId, unsigned int definitionId, CCfgParent* parent)
    : CCfgReleaseName(definitionId, parent) {
    SetFarEnd(hopId);
}

// A return of 0 with bankId still -1 means the node answered, but no record matched or the
// answer's length was out of range.
long CCfgReleaseName::GetBankID(COvraCore* link, unsigned int unit, int& bankId) {
    bankId = -1;
    CCfgString info(kBankInfoDefinition, nullptr);
    if (IsFarEndCommand()) info.MakeItBeFarEndCommand(m_nHopId);
    std::vector<char> cmd(kWorkSize), answer(kWorkSize);
    long r = info.GetExpandedFenkReadCmd(cmd.data(), kWorkSize, unit, CFG_NO_PARAM, CFG_NO_PARAM);
    if (r < 0) return r;
    const unsigned int to = IsFarEndCommand() ? CQelFemUtil::GetFeFEM() : unit;
    int answerLength = kWorkSize;
    r = link->ReadMenuCommand(static_cast<int>(to), reinterpret_cast<const BYTE*>(cmd.data()),
                              static_cast<int>(strnlen(cmd.data(), kWorkSize)),
                              reinterpret_cast<BYTE*>(answer.data()), &answerLength, 1, &m_error);
    if (CFG_FENKCOMMAND_FAILED(r)) return r;
    if (answerLength < 5 || answerLength > kWorkSize) return 0;
    // Whole records only: 285 bytes give 280 / 140 = 2, and a cut-off last record is left out.
    const int records = (answerLength - 5) / kBankRecordSize;
    const auto* a = reinterpret_cast<const unsigned char*>(answer.data());
    for (int i = 0; i < records; ++i) {
        // Record i starts at byte 4 + 140 * i. The first one whose word at offset 8 is zero
        // supplies the id from its first four bytes; for i = 1 these words are at bytes 152 and
        // 144.
        if (be32(a + 12 + kBankRecordSize * i) == 0) {
            bankId = static_cast<std::int32_t>(be32(a + 4 + kBankRecordSize * i));
            break;
        }
    }
    return 0;
}

long CCfgReleaseName::GetReleaseName(COvraCore* link, unsigned int unit, int bankId, std::string& name) {
    name.clear();
    CCfgString rel(kBankReleaseDefinition, nullptr);
    if (IsFarEndCommand()) rel.MakeItBeFarEndCommand(m_nHopId);
    std::vector<char> cmd(kWorkSize), answer(kWorkSize);
    long r = rel.GetExpandedFenkReadCmd(cmd.data(), kWorkSize, unit, CFG_NO_PARAM, CFG_NO_PARAM);
    if (r < 0) return r;
    // Second pass: the first conversion still standing in the expanded command takes the bank id.
    const std::string text = CfgFormatTemplate(std::string_view(cmd.data()), {bankId});
    const unsigned int to = IsFarEndCommand() ? CQelFemUtil::GetFeFEM() : unit;
    int answerLength = kWorkSize;
    r = link->ReadMenuCommand(static_cast<int>(to), reinterpret_cast<const BYTE*>(text.data()),
                              static_cast<int>(text.size()), reinterpret_cast<BYTE*>(answer.data()),
                              &answerLength, 1, &m_error);
    if (CFG_FENKCOMMAND_FAILED(r)) return r;
    // The name starts behind four leading bytes. An answer with nothing more than these, or one
    // that fills the whole buffer, leaves name empty and still returns 0.
    if (answerLength > 4 && answerLength < kWorkSize) {
        name = textOf(answer.data() + 4, answerLength - 4);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    }
    return 0;
}

// Runs two requests, the bank id first because the second command needs it. The caller's buffer
// goes unused, as each step has its own.
long CCfgReleaseName::ReadOnceFromNode(COvraCore* link, char*, int, unsigned int unit, unsigned int,
                                       unsigned int) {
    if (!link) return QEL_E_FAIL;
    try {
        const ReadToken token = BeginRead();
        int bankId = -1;
        long r = GetBankID(link, unit, bankId);
        if (r == 0) {
            std::string name;
            r = GetReleaseName(link, unit, bankId, name);
            if (r == 0) {
                m_error.ClearError();
                // Read only when both steps answered, and over no edit made meanwhile.
                StoreIfUnedited(token, [&] {
                    m_strValue = name;
                    m_dwStatus = CFG_STATUS_READ;
                    NoteReadEnd(0);
                });
                return 0;
            }
        }
        if (r < 0) NoteReadEnd(r);
        return r;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
}

long CCfgReleaseName::WriteOnceIntoNode(COvraCore*, char*, int, unsigned int, unsigned int, unsigned int) {
    m_dwStatus = CFG_STATUS_READ;
    return 0;
}

// ---- CCfgAuthenticationData

CCfgAuthenticationData::CCfgAuthenticationData(unsigned int definitionId, CCfgParent* parent)
    : CCfgString(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

CCfgAuthenticationData::CCfgAuthenticationData(int hopId, unsigned int definitionId, CCfgParent* parent)
    : CCfgAuthenticationData(definitionId, parent) {
    SetFarEnd(hopId);
}

// The base method would turn an empty value into the node's marker and send it, so the empty case
// must be caught before calling it.
long CCfgAuthenticationData::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                               unsigned int p1, unsigned int p2) {
    // Empty means "leave the node's key as it is".
    if (m_strValue.empty()) return 0;
    return CCfgString::WriteOnceIntoNode(link, buffer, size, unit, p1, p2);
}
