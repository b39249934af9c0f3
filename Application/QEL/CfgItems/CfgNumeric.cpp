// The numeric items: CCfgInt, CCfgUInt, CCfgIP, CCfgFloatLike.
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgIP.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgParse.h"
#include "CfgItems/CfgUInt.h"
#include "base/Format.h"

namespace {

// A negative n, as snprintf gives on failure, yields an empty string instead of a huge length.
std::string& copyOut(std::string& out, const char* buf, long n) {
    out.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Shared start of the GetExpandedFenkWriteCmd methods. It gives 0 with an emptied buffer when the
// item has no write command, a negative result when the buffer is absent or shorter than the
// template, and 1 when the caller should expand. Callers therefore return at once on anything not
// above 0.
long expandedWrite(CCfgObject& item, const std::string& tmpl, char* buffer, int size) {
    if (tmpl.empty()) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    if (!buffer || size < static_cast<int>(tmpl.size())) return QEL_E_FAIL;
    return 1;  // go on
}

// Stores what parse reads from text; 0 (value unchanged) when it reads nothing.
template <class T, class Parse>
int setParsed(T& value, const std::string& text, Parse parse) {
    bool ok = false;
    // Parsed into a local first, so a failed parse cannot overwrite the value already held.
    const T v = parse(text, &ok);
    if (!ok) return 0;
    value = v;
    return 1;
}

// The value as text followed by its unit.
std::string& printWithUnit(CCfgObject& item, std::string& out, const std::string& unit) {
    // Goes through the virtual GetValueAsString, so a CCfgIP prints dotted text although it
    // inherits PrintValue from CCfgUInt.
    item.GetValueAsString(out);
    out = base::withUnit(out, unit);
    return out;
}

// Keeps value for Restore, then the item's common save.
template <class T>
void saveValue(CCfgObject& item, T& saved, T value) {
    saved = value;
    // The qualified name switches off virtual dispatch. A plain Save() would call the derived
    // override, which calls this helper again without end.
    item.CCfgObject::Save();
}

// Puts the kept value back when there is one, then the item's common restore.
template <class T>
void restoreValue(CCfgObject& item, T& value, T saved) {
    // Without this check a Restore with no earlier Save would overwrite the value with the initial
    // content of the saved field.
    if (!item.IsSaved()) return;
    value = saved;
    item.CCfgObject::Restore();
}

}  // namespace

// ---- CCfgInt

CCfgInt::CCfgInt(unsigned int definitionId, CCfgParent* parent) : CCfgObject(definitionId, parent) {
    // Each class parses in its own constructor: while the CCfgObject constructor runs, a virtual
    // call does not reach this class's ParsePrivatePart.
    ParseCfgObjectString(definitionId);
}

CCfgInt::CCfgInt(int hopId, unsigned int definitionId, CCfgParent* parent) : CCfgInt(definitionId, parent) {
    // Delegating first means the definition is already parsed when the item is turned into a
    // far-end one.
    SetFarEnd(hopId);
}

// Reads four consecutive fields from f on: value, minimum, maximum, unit. The value is not clamped
// to the range here, unlike in CCfgUInt.
void CCfgInt::ParsePrivatePart(const std::string& def, unsigned int f) {
    m_lValue = GetDefStringFieldLong(def, f);
    m_lMin = GetDefStringFieldLong(def, f + 1);
    m_lMax = GetDefStringFieldLong(def, f + 2);
    m_strUnit = GetDefStringField(def, f + 3);
    // A maximum of 0 stands for no maximum given. Left at 0, it would make IsInRange reject each
    // positive value and WriteOnceIntoNode refuse to send it.
    if (m_lMax == 0) m_lMax = 65500;
}

std::string& CCfgInt::GetValueAsString(std::string& out) {
    out = std::to_string(m_lValue);
    return out;
}

int CCfgInt::SetValueFromString(const std::string& text) {
    return Known(setParsed(m_lValue, text, CfgParseLong));
}

std::string& CCfgInt::PrintValue(std::string& out) {
    return printWithUnit(*this, out, m_strUnit);
}

void CCfgInt::Save() {
    saveValue(*this, m_lSavedValue, m_lValue);
}

void CCfgInt::Restore() {
    restoreValue(*this, m_lValue, m_lSavedValue);
}

long CCfgInt::operator=(long value) {
    const auto hold = LockValue();
    // Assigning the value already held is no edit, so it does not mark the item for sending. The
    // exception is an unknown value: there even an equal number is new information, and SetEdited
    // clears the unknown mark.
    if (value != m_lValue || m_bValueUnknown) SetEdited();
    m_lValue = value;
    return m_lValue;
}

long CCfgInt::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                                unsigned int p2) {
    // An item without a write command is nothing to send, not a failure.
    if (m_strWriteCmd.empty()) return 0;
    // Never report an unsent value as written.
    const std::optional<long> value =
        ValueToSend([this] { return IsInRange() ? std::optional<long>(m_lValue) : std::nullopt; });
    // Empty when the value lies outside the range, for example 70000 against a maximum of 65500.
    // Nothing goes to the link then, and the status stays as it was.
    if (!value) return QEL_E_FAIL;
    const CfgArg v(static_cast<int>(*value));
    return SendWrite(link, buffer, size, unit, p1, p2, &v, true);
}

// Builds the command text without sending it. It formats the current value without the range check
// of WriteOnceIntoNode, so text produced here is no proof that a write would go out.
long CCfgInt::GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                      unsigned int p2) {
    const long go = expandedWrite(*this, m_strWriteCmd, buffer, size);
    if (go <= 0) return go;
    int length = 0;
    const CfgArg v(static_cast<int>(m_lValue));
    return ExpandCommand(m_strWriteCmd, buffer, size, unit, p1, p2, &v, true, length);
}

// ---- CCfgUInt

CCfgUInt::CCfgUInt(unsigned int definitionId, CCfgParent* parent) : CCfgObject(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

CCfgUInt::CCfgUInt(int hopId, unsigned int definitionId, CCfgParent* parent)
    : CCfgUInt(definitionId, parent) {
    SetFarEnd(hopId);
}

void CCfgUInt::ParsePrivatePart(const std::string& def, unsigned int f) {
    m_ulValue = GetDefStringFieldULong(def, f);
    m_ulMin = GetDefStringFieldULong(def, f + 1);
    m_ulMax = GetDefStringFieldULong(def, f + 2);
    m_strUnit = GetDefStringField(def, f + 3);
    // Has to come before the clamping below: with the maximum still 0, a default of 50 would be
    // pushed down to 0.
    if (m_ulMax == 0) m_ulMax = 0xFFFFFFFFul;
    // The default is pulled into the range, so a definition with value 5 and minimum 10 starts at
    // 10.
    if (m_ulValue < m_ulMin) m_ulValue = m_ulMin;
    if (m_ulValue > m_ulMax) m_ulValue = m_ulMax;
}

std::string& CCfgUInt::GetValueAsString(std::string& out) {
    out = std::to_string(m_ulValue);
    return out;
}

int CCfgUInt::SetValueFromString(const std::string& text) {
    return Known(setParsed(m_ulValue, text, CfgParseULong));
}

std::string& CCfgUInt::PrintValue(std::string& out) {
    return printWithUnit(*this, out, m_strUnit);
}

void CCfgUInt::Save() {
    saveValue(*this, m_ulSavedValue, m_ulValue);
}

void CCfgUInt::Restore() {
    restoreValue(*this, m_ulValue, m_ulSavedValue);
}

unsigned long CCfgUInt::operator=(unsigned long value) {
    const auto hold = LockValue();
    // Cut to 32 bits before the comparison, because unsigned long may be wider: 4294967297 becomes
    // 1, and is then no edit if the item already holds 1.
    value = static_cast<std::uint32_t>(value);
    if (value != m_ulValue || m_bValueUnknown) SetEdited();
    m_ulValue = value;
    return m_ulValue;
}

std::string CCfgUInt::GetValueAsIPAddress() const {
    return DWORDToIPText(static_cast<std::uint32_t>(m_ulValue));
}

long CCfgUInt::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                                 unsigned int p2) {
    if (m_strWriteCmd.empty()) return 0;
    // The number and its dotted text are taken in one call, so both describe the same value even
    // if an edit follows. SendPlacedWrite passes the text on only when the send options are 4.
    const std::optional<std::pair<unsigned, std::string>> value = ValueToSend([this] {
        return IsInRange() ? std::optional(std::pair(static_cast<unsigned>(m_ulValue), GetValueAsIPAddress()))
                           : std::nullopt;
    });
    if (!value) return QEL_E_FAIL;
    const CfgArg v(value->first);
    return SendWrite(link, buffer, size, unit, p1, p2, &v, true, value->second);
}

long CCfgUInt::GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                       unsigned int p2) {
    const long go = expandedWrite(*this, m_strWriteCmd, buffer, size);
    if (go <= 0) return go;
    int length = 0;
    const CfgArg v(static_cast<unsigned>(m_ulValue));
    return ExpandCommand(m_strWriteCmd, buffer, size, unit, p1, p2, &v, true, length);
}

// ---- CCfgIP

CCfgIP::CCfgIP(unsigned int definitionId, CCfgParent* parent) : CCfgUInt(definitionId, parent) {
    ParseCfgObjectString(definitionId);
}

CCfgIP::CCfgIP(int hopId, unsigned int definitionId, CCfgParent* parent) : CCfgIP(definitionId, parent) {
    SetFarEnd(hopId);
}

std::string& CCfgIP::GetValueAsString(std::string& out) {
    out = GetValueAsIPAddress();
    return out;
}

int CCfgIP::SetValueFromString(const std::string& text) {
    if (text.find('.') == std::string::npos) return CCfgUInt::SetValueFromString(text);
    return Known(setParsed(m_ulValue, text, IPTextToDWORD));
}

// ---- CCfgFloatLike

CCfgFloatLike::CCfgFloatLike(unsigned int definitionId, long scale, CCfgParent* parent)
    : CCfgObject(definitionId, parent), m_lScale(scale) {
    // The scale is set in the initializer list because this call already needs it:
    // ParsePrivatePart multiplies the value and both limits by it.
    ParseCfgObjectString(definitionId);
}

CCfgFloatLike::CCfgFloatLike(int hopId, unsigned int definitionId, long scale, CCfgParent* parent)
    : CCfgFloatLike(definitionId, scale, parent) {
    SetFarEnd(hopId);
}

void CCfgFloatLike::ParsePrivatePart(const std::string& def, unsigned int f) {
    // Value and limits are kept as scaled integers: with a scale of 100, a field "1.5" is stored
    // as 150. The unit is plain text and stays unscaled.
    m_lValue = GetDefStringFieldScaled(def, f, m_lScale);
    m_lMin = GetDefStringFieldScaled(def, f + 1, m_lScale);
    m_lMax = GetDefStringFieldScaled(def, f + 2, m_lScale);
    m_strUnit = GetDefStringField(def, f + 3);
    // As in CCfgUInt, the open maximum is filled in before the clamping, which would otherwise
    // force positive defaults to 0.
    if (m_lMax == 0) m_lMax = 0x7FFFFFFF;
    if (m_lValue < m_lMin) m_lValue = m_lMin;
    if (m_lValue > m_lMax) m_lValue = m_lMax;
}

std::string& CCfgFloatLike::GetValueAsString(std::string& out) {
    char buf[64];
    // A scale of 0 would divide by zero, so it reads as 0.0 here and in the other conversions back
    // to float.
    const float v = m_lScale ? static_cast<float>(m_lValue) / static_cast<float>(m_lScale) : 0.0f;
    const int n = std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    // snprintf returns the length it wanted, not the length it wrote, so the count is capped at
    // the 63 characters that fit in the buffer.
    return copyOut(out, buf, n < static_cast<int>(sizeof buf) ? n : static_cast<int>(sizeof buf) - 1);
}

int CCfgFloatLike::SetValueFromString(const std::string& text) {
    bool ok = false;
    m_lValue = CfgScaleReal(text, m_lScale, &ok);
    return Known(ok ? 1 : 0);
}

// Reads a number that is already scaled, so no multiplication takes place: with a scale of 100,
// "150" is stored as 150 and means 1.5, whereas SetValueFromString would make 15000 of it.
int CCfgFloatLike::SetValueFromKCommand(const std::string& text) {
    bool ok = false;
    m_lValue = CfgParseLong(text, &ok);
    return ok ? 1 : 0;
}

std::string& CCfgFloatLike::PrintValue(std::string& out) {
    return printWithUnit(*this, out, m_strUnit);
}

void CCfgFloatLike::Save() {
    saveValue(*this, m_lSavedValue, m_lValue);
}

void CCfgFloatLike::Restore() {
    restoreValue(*this, m_lValue, m_lSavedValue);
}

float CCfgFloatLike::operator=(float value) {
    const auto hold = LockValue();
    // The product is cut toward zero and saturates at the 32-bit limits: 1.239 with a scale of 100
    // is stored as 123. The return value is the argument itself, not the 1.23 the item then reads
    // back.
    const float prod = value * static_cast<float>(m_lScale);
    if (prod >= 2147483647.0f)
        m_lValue = 0x7FFFFFFF;
    else if (prod <= -2147483648.0f)
        m_lValue = -0x7FFFFFFF - 1;
    else if (prod == prod)
        m_lValue = static_cast<long>(prod);
    return value;
}

CCfgFloatLike::operator float() const {
    return m_lScale ? static_cast<float>(m_lValue) / static_cast<float>(m_lScale) : 0.0f;
}

float CCfgFloatLike::GetMin() const {
    return m_lScale ? static_cast<float>(m_lMin) / static_cast<float>(m_lScale) : 0.0f;
}

float CCfgFloatLike::GetMax() const {
    return m_lScale ? static_cast<float>(m_lMax) / static_cast<float>(m_lScale) : 0.0f;
}

// Replaces the common version because a node answer carries the scaled integer and has to go
// through SetValueFromKCommand. The base method would use SetValueFromString and apply the scale a
// second time.
long CCfgFloatLike::TakeReadAnswer(long result, const char* buffer, int answerLength,
                                   const COvraFenkCSError& error) {
    long r = result;
    if (CFG_FENKCOMMAND_FAILED(r)) {
        m_error = error;
        NoteReadEnd(r);
        return r;
    }
    m_error.ClearError();
    // An answer that is no number gave no value: the item keeps the one it had, as from an earlier read.
    const bool set = SetValueFromKCommand(std::string(buffer, strnlen(buffer, static_cast<std::size_t>(answerLength))));
    if (set) m_dwStatus = CFG_STATUS_READ;
    // An answer that is no number is noted with the same code as a failed command, which
    // NoteReadEnd files as unanswered, so it does not renew the time of the last read.
    NoteReadEnd(set ? 0 : QEL_E_CFG_COMMAND_FAILED);
    return 0;
}

long CCfgFloatLike::WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                      unsigned int p1, unsigned int p2) {
    // Sends the scaled integer itself, 150 for 1.5 at a scale of 100, matching the form
    // SetValueFromKCommand reads.
    const CfgArg v(static_cast<int>(ValueToSend([this] { return m_lValue; })));
    return SendWrite(link, buffer, size, unit, p1, p2, &v, true);
}

long CCfgFloatLike::GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                            unsigned int p2) {
    const long go = expandedWrite(*this, m_strWriteCmd, buffer, size);
    if (go <= 0) return go;
    int length = 0;
    const CfgArg v(static_cast<int>(m_lValue));
    return ExpandCommand(m_strWriteCmd, buffer, size, unit, p1, p2, &v, true, length);
}
