#include "ui/CfgCtrlEdit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "CfgItems/CfgFloatLike.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "ui/CfgCtrlKeys.h"
#include "ui/Text.h"

namespace {

std::string trimBlanks(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool allDigits(const std::string& s, std::size_t from) {
    if (from >= s.size()) return false;
    for (std::size_t i = from; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// A whole signed 32-bit number, blanks around it allowed; nothing else.
bool parseInt32(const std::string& text, long& out) {
    const std::string t = trimBlanks(text);
    const std::size_t start = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (!allDigits(t, start)) return false;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<long>(v);
    return true;
}

// Exactly the form "%lu" prints: digits, no sign, blank or leading zero, at most 32 bits.
bool parseUInt32(const std::string& t, unsigned long& out) {
    if (!allDigits(t, 0) || (t.size() > 1 && t[0] == '0')) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v > UINT32_MAX) return false;
    out = static_cast<unsigned long>(v);
    return true;
}

// A whole real number, blanks around it allowed.
bool parseFloat(const std::string& text, float& out) {
    const std::string t = trimBlanks(text);
    if (t.empty()) return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '+' && c != '-') return false;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool isNumberChar(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '\b';
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

}  // namespace

std::string CfgCtrlRefusedCharText(char c) {
    if (c == ',')
        return "A comma (\",\") can not be used in this field: the node takes it as the separator between a "
               "command's values.";
    if (c == ' ') return "A blank (\" \") can not be used in this field.";
    return std::string("The character \"") + c + "\" can not be used in this field.";
}

// ---- shared edit box

CCfgCtrlEditBase::~CCfgCtrlEditBase() {
    // The filter calls back into this binder: it must not outlive it.
    delete m_filter.data();
}

QWidget* CCfgCtrlEditBase::GetWindow() const {
    if (m_edit) return m_edit.data();
    return m_multi.data();
}

std::string CCfgCtrlEditBase::GetWindowText() const {
    return CfgCtrlWindowText(GetWindow());
}

void CCfgCtrlEditBase::SetWindowText(const std::string& text) {
    if (m_edit)
        m_edit->setText(fw::toQ(text));
    else if (m_multi)
        m_multi->setPlainText(fw::toQ(text));
}

bool CCfgCtrlEditBase::ShowNotReadValue(bool notRead) {
    const QString text = QString::fromLatin1(kCfgCtrlNotReadText);
    if (m_edit) {
        if (notRead) m_edit->clear();
        if (notRead || m_edit->placeholderText() == text) m_edit->setPlaceholderText(notRead ? text : QString());
    } else if (m_multi) {
        if (notRead) m_multi->clear();
        if (notRead || m_multi->placeholderText() == text) m_multi->setPlaceholderText(notRead ? text : QString());
    }
    return GetWindow() != nullptr;
}

bool CCfgCtrlEditBase::Subclass(fw::DataExchange& dx, unsigned id) {
    QWidget* box = FindControl<QLineEdit>(dx, id);
    if (box) {
        m_edit = static_cast<QLineEdit*>(box);
    } else if (TakesMultiLine() && (box = FindControl<QPlainTextEdit>(dx, id)) != nullptr) {
        m_multi = static_cast<QPlainTextEdit*>(box);
    } else {
        dx.failQuietly(static_cast<int>(id));
        return false;
    }
    delete m_filter.data();
    m_filter = new CfgCtrlKeyFilter(box, [this](char c) { return OnChar(c); });
    TakeControl(box);
    return true;
}

bool CCfgCtrlEditBase::Exchange(fw::DataExchange* dx, unsigned id, bool bound, const Show& show,
                                const Take& take) {
    if (!dx || (dx->saving() && dx->failed())) return false;
    const MarkAfter mark{*this, dx};
    if (!GetWindow()) {
        // Even a save only shows the item: the box has never held anything to store.
        if (!Subclass(*dx, id) || !bound) return false;
        show(true);
        return true;
    }
    // Unbound: nothing to show or store.
    if (!bound) return false;
    if (!dx->saving()) {
        show(false);
        return true;
    }
    // Left empty: the item keeps its unknown value.
    if (ShowsNotRead()) return true;
    if (const unsigned message = take(GetWindowText())) {
        FailExchange(*dx, id, MessageText(message), GetWindow());
        return false;
    }
    SaveCtrlData();
    return true;
}

// ---- integer and unsigned

namespace {
bool parseWhole(const std::string& text, long& out) {
    return parseInt32(text, out);
}
bool parseWhole(const std::string& text, unsigned long& out) {
    return parseUInt32(text, out);
}
}  // namespace

template <class TItem, class TValue>
TItem* CCfgCtrlWhole<TItem, TValue>::Item() const {
    return dynamic_cast<TItem*>(m_pCfgObject);
}

template <class TItem, class TValue>
bool CCfgCtrlWhole<TItem, TValue>::OnChar(char c) {
    return isNumberChar(c);
}

template <class TItem, class TValue>
bool CCfgCtrlWhole<TItem, TValue>::DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) {
    CCfgCtrl::DoDataExchange(dx, id, item);
    TItem* it = Item();
    return Exchange(
        dx, id, it != nullptr,
        [&](bool first) {
            std::string text;
            SetWindowText(it->GetValueAsString(text));
            if (first) m_value = it->GetValue();
        },
        [&](const std::string& text) {
            TValue v = 0;
            if (!parseWhole(text, v) || v < it->GetMin() || v > it->GetMax()) return IDS_CFGCTRL_OUT_OF_RANGE;
            m_value = v;
            return 0u;
        });
}

template <class TItem, class TValue>
bool CCfgCtrlWhole<TItem, TValue>::SaveCtrlData() {
    // A scanner's answer or a send's confirmation lands wholly before or after this store.
    const CfgItemEdit edit(m_pCfgObject);
    TItem* it = Item();
    if (!it || ShowsNotRead() || (it->GetValue() == m_value && !it->IsValueUnknown())) return false;
    *it = m_value;
    it->SetEdited();
    return true;
}

template <class TItem, class TValue>
bool CCfgCtrlWhole<TItem, TValue>::HoldsUnsentEdit() {
    TItem* it = Item();
    if (!it || !GetWindow()) return false;
    TValue v = 0;
    return !parseWhole(GetWindowText(), v) || v != it->GetValue();
}

template class CCfgCtrlWhole<CCfgInt, long>;
template class CCfgCtrlWhole<CCfgUInt, unsigned long>;

// ---- fixed point

CCfgFloatLike* CCfgCtrlFloat::Item() const {
    return dynamic_cast<CCfgFloatLike*>(m_pCfgObject);
}

bool CCfgCtrlFloat::OnChar(char c) {
    return isNumberChar(c) || c == '.';
}

bool CCfgCtrlFloat::DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) {
    CCfgCtrl::DoDataExchange(dx, id, item);
    CCfgFloatLike* it = Item();
    return Exchange(
        dx, id, it != nullptr,
        [&](bool first) {
            std::string text;
            SetWindowText(it->GetValueAsString(text));
            if (first) m_value = static_cast<float>(*it);
        },
        [&](const std::string& text) {
            float v = 0.0f;
            if (!parseFloat(text, v) || v < it->GetMin() || v > it->GetMax()) return IDS_CFGCTRL_OUT_OF_RANGE;
            m_value = v;
            return 0u;
        });
}

bool CCfgCtrlFloat::HoldsUnsentEdit() {
    CCfgFloatLike* it = Item();
    if (!it || !GetWindow()) return false;
    float v = 0.0f;
    return !parseFloat(GetWindowText(), v) || v != static_cast<float>(*it);
}

bool CCfgCtrlFloat::SaveCtrlData() {
    // A scanner's answer or a send's confirmation lands wholly before or after this store.
    const CfgItemEdit edit(m_pCfgObject);
    CCfgFloatLike* it = Item();
    if (!it || ShowsNotRead() || (static_cast<float>(*it) == m_value && !it->IsValueUnknown())) return false;
    it->SetEdited();
    *it = m_value;
    return true;
}

// ---- text

CCfgString* CCfgCtrlEdit::Item() const {
    return dynamic_cast<CCfgString*>(m_pCfgObject);
}

std::string CCfgCtrlEdit::BoxText() const {
    std::string t = GetWindowText();
    // A multi-line box holds bare line feeds; the item keeps CR LF.
    if (!LineEdit()) replaceAll(t, "\n", "\r\n");
    return t;
}

void CCfgCtrlEdit::ShowItem(CCfgString* item) {
    // The item's own display form (a hardware address shows as hex pairs); a text the node gave
    // longer than the limit is shown whole, never cut.
    std::string t = item->AsString();
    if (LineEdit()) {
        if (item->GetMaxLen() > 0)
            LineEdit()->setMaxLength(std::max(item->GetMaxLen(), static_cast<int>(t.size())));
    } else {
        replaceAll(t, "\r\n", "\n");
    }
    SetWindowText(t);
}

bool CCfgCtrlEdit::DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) {
    CCfgCtrl::DoDataExchange(dx, id, item);
    CCfgString* it = Item();
    return Exchange(
        dx, id, it != nullptr,
        [&](bool first) {
            ShowItem(it);
            m_shown = BoxText();
            m_shownFrom = it->AsString();
            if (first) m_value = m_shown;
        },
        [&](const std::string&) {
            const std::string text = BoxText();
            // The text as shown is the item's own: nothing to judge.
            if (text == m_shown) {
                m_value = text;
                return 0u;
            }
            // The whole text is judged, so a pasted character gets no further than a typed one.
            m_refused = 0;
            for (char c : text)
                if (c != '\r' && c != '\n' && IsRefused(c)) {
                    m_refused = c;
                    break;
                }
            bool refused = m_refused != 0 || !CfgIsSendableText(text) ||
                           (LineEdit() && text.find_first_of("\r\n") != std::string::npos);
            if (it->GetMaxLen() > 0 && text.size() > static_cast<std::size_t>(it->GetMaxLen()))
                refused = true;
            if (refused) return IDS_CFGCTRL_OUT_OF_RANGE;
            if (text.size() < static_cast<std::size_t>(std::max(0, it->GetMinLen())))
                return IDS_CFGCTRL_TOO_SHORT;
            m_value = text;
            return 0u;
        });
}

bool CCfgCtrlEdit::SaveCtrlData() {
    // A scanner's answer or a send's confirmation lands wholly before or after this store.
    const CfgItemEdit edit(m_pCfgObject);
    CCfgString* it = Item();
    if (!it || ShowsNotRead()) return false;
    if (!it->IsValueUnknown() && (it->AsString() == m_value || m_value == m_shown)) return false;
    *it = m_value;
    it->SetEdited();
    return true;
}

bool CCfgCtrlEdit::HoldsUnsentEdit() {
    // Against the text the box was filled with: a box may show an item's text in its own form (line
    // breaks, hex pairs).
    CCfgString* it = Item();
    return it && GetWindow() && (BoxText() != m_shown || it->AsString() != m_shownFrom);
}

bool CCfgCtrlEdit::OnChar(char c) {
    if (c == '\b' || !IsRefused(c)) return true;
    // Beside the field, not in a box: the keys typed after the refused one go on into the field.
    CfgCtrlShowRefusal(GetWindow(), CfgCtrlRefusedCharText(c));
    return false;
}

std::string CCfgCtrlEdit::MessageText(unsigned messageId) const {
    if (messageId == IDS_CFGCTRL_OUT_OF_RANGE && m_refused) return CfgCtrlRefusedCharText(m_refused);
    return CCfgCtrlEditBase::MessageText(messageId);
}

bool CCfgCtrlMaskedEdit::IsRefused(char c) const {
    return CCfgCtrlEdit::IsRefused(c) || m_mask.find(c) != std::string::npos;
}
