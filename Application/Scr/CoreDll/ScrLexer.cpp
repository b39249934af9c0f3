// The script lexer: characters to tokens, and token texts to values.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ScrScripter.h"
#include "ScrTokens.h"

namespace {

constexpr int kEnd = -1;

bool isAlnum(std::uint8_t c) {
    return ScrIsLetter(c) || ScrIsDigit(c);
}
bool isHex(std::uint8_t c) {
    return ScrIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

struct TOKENSTRING {
    int token;
    const char* name;
};

// Sorted by name, bytewise: searched by binary search.
constexpr TOKENSTRING kKeywords[] = {
    {SCR_T_ANYERROR, "anyerror"},   {SCR_T_CO2FLOAT, "co2float"},
    {SCR_T_CO2INT, "co2int"},       {SCR_T_CO2LONG, "co2long"},
    {SCR_T_CO2STRING, "co2string"}, {SCR_T_DONE, "done"},
    {SCR_T_ERRCHKOFF, "errorcheckingoff"},
    {SCR_T_ERRCHKON, "errorcheckingon"},
    {SCR_T_EXIT, "exit"},           {SCR_T_FE, "fe"},
    {SCR_T_FUNCERROR, "funcerror"}, {SCR_T_GETBUFFER, "getbuffer"},
    {SCR_T_GETTIMER, "gettimer"},   {SCR_T_GOTO, "goto"},
    {SCR_T_IF, "if"},               {SCR_T_ILLEGALCMD, "illegalcmd"},
    {SCR_T_MISSINGRIGHTS, "missingrights"},
    {SCR_T_POS, "pos"},             {SCR_T_TIMEROFF, "timeroff"},
    {SCR_T_TIMERON, "timeron"},     {SCR_T_WAIT10SEC, "wait10sec"},
    {SCR_T_WAIT1SEC, "wait1sec"},   {SCR_T_WAIT30SEC, "wait30sec"},
    {SCR_T_WAIT60SEC, "wait60sec"}, {SCR_T_WAITSEC, "waitsec"},
};

}  // namespace

void CScrScripter::CaptureScriptContent() {
    m_text = m_script.c_str();
    m_length = static_cast<int>(m_script.size());
}

void CScrScripter::ReleaseScriptContent() {
    m_text = nullptr;
    m_length = -1;
}

void CScrScripter::ResetCompilerPos() {
    m_pos = -1;
    m_lineCount = 0;
    m_tokenLine = 0;
    m_look = 0;
    m_cur = 0;
    m_prevRaw = 0;
}

int CScrScripter::GetChar(bool append) {
    const int raw = m_look;
    if (m_pos < m_length) ++m_pos;
    m_look = (m_text && m_pos < m_length) ? static_cast<std::uint8_t>(m_text[m_pos]) : kEnd;
    // A line ends at CR, CR LF, or a lone LF, so texts with either convention keep their lines.
    if (raw == '\r' || (raw == '\n' && m_prevRaw != '\r')) ++m_lineCount;
    m_prevRaw = raw;
    m_cur = raw >= 0 && raw <= 32 ? ' ' : raw;
    if (append) m_tokenText += static_cast<char>(m_cur);
    return m_cur;
}

bool CScrScripter::LookupStrToken(int& token) const {
    const std::string key = ScrToLower(m_tokenText);
    int lo = 0;
    int hi = static_cast<int>(std::size(kKeywords)) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = std::strcmp(key.c_str(), kKeywords[mid].name);
        if (c == 0) {
            token = kKeywords[mid].token;
            return true;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return false;
}

int CScrScripter::GetToken() {
    m_token = ReadToken();
    return m_token;
}

void CScrScripter::SkipLineComment() {
    const int start = m_lineCount;
    while (m_cur != kEnd && m_lineCount == start) GetChar();
}

void CScrScripter::SkipBlockComment() {
    for (;;) {
        if (m_cur == kEnd) {
            m_token = SCR_T_END;
            const std::string none;
            CompileError(8, -1, &none);
        }
        if (m_cur == '*' && m_look == '/') {
            GetChar();
            GetChar();
            return;
        }
        GetChar();
    }
}

// Skips one comment that starts at the current character.
void CScrScripter::CommentSkip() {
    if (m_cur == '/' && m_look == '*') {
        GetChar();
        GetChar();
        SkipBlockComment();
    } else if (m_cur == '/' && m_look == '/') {
        GetChar();
        GetChar();
        SkipLineComment();
    } else if (m_cur == ';') {
        GetChar();
        SkipLineComment();
    }
}

void CScrScripter::SkipBadWord() {
    while (isAlnum(m_cur) || m_cur == '.') {
        m_tokenText += static_cast<char>(m_cur);
        GetChar();
    }
}

void CScrScripter::GetNumberToken() {
    bool point = m_cur == '.';
    bool digit = ScrIsDigit(m_cur);
    for (;;) {
        GetChar();
        if (ScrIsDigit(m_cur)) {
            digit = true;
        } else if (m_cur == '.' && !point) {
            point = true;
        } else {
            break;
        }
        m_tokenText += static_cast<char>(m_cur);
    }
    if (ScrIsLetter(m_cur) || m_cur == '.') {
        SkipBadWord();
        CompileError(5, -1, &m_tokenText);
    }
    if (!digit) CompileError(5, -1, &m_tokenText);
    m_hex = 0;
    m_token = point ? SCR_T_FLOAT : SCR_T_LONG;
}

void CScrScripter::GetHexNumberToken() {
    m_tokenText.clear();
    while (isHex(m_cur)) {
        m_tokenText += static_cast<char>(m_cur);
        GetChar();
    }
    // "0x" needs at least one digit; a word run into the number is no number either.
    if (ScrIsLetter(m_cur) || m_tokenText.empty()) {
        std::string shown = "0x" + m_tokenText;
        m_tokenText.clear();
        SkipBadWord();
        shown += m_tokenText;
        CompileError(5, -1, &shown);
    }
    m_hex = 1;
    m_token = SCR_T_LONG;
}

int CScrScripter::ReadToken() {
    for (;;) {
        m_tokenText.clear();
        if (m_cur == kEnd) return SCR_T_END;
        while (m_cur == ' ') GetChar();
        m_tokenLine = m_lineCount;
        if (m_cur == kEnd) return SCR_T_END;
        const std::uint8_t c = static_cast<std::uint8_t>(m_cur);
        if (c == '"') {
            GetChar();
            while (m_cur != '"') {
                if (m_cur == kEnd) return SCR_T_END;
                m_tokenText += static_cast<char>(m_cur);
                GetChar();
            }
            GetChar();
            return SCR_T_STRING;
        }
        m_tokenText += static_cast<char>(c);
        if (c == '0' && m_look == 'x') {
            GetChar();
            GetChar();
            GetHexNumberToken();
            return SCR_T_LONG;
        }
        if (ScrIsDigit(c) || c == '.' || ((c == '+' || c == '-') && ScrIsDigit(m_look))) {
            GetNumberToken();
            return m_token;
        }
        if (c == '/' && (m_look == '*' || m_look == '/')) {
            CommentSkip();
            continue;
        }
        if (c == ';') {
            CommentSkip();
            continue;
        }
        if (c == '*' && m_look == '/') {
            GetChar();
            GetChar();
            m_tokenText = "*/";
            return SCR_T_COMMENTEND;
        }
        switch (c) {
            case '(':
                GetChar();
                return SCR_T_LPAREN;
            case ')':
                GetChar();
                return SCR_T_RPAREN;
            case ':':
                GetChar();
                return SCR_T_COLON;
            case '#':
                GetChar();
                return SCR_T_HASH;
            case ',':
                GetChar();
                return SCR_T_COMMA;
            case '<':
                GetChar();
                if (m_cur == '<') {
                    GetChar();
                    m_tokenText = "<<";
                    return SCR_T_LOGRAW;
                }
                return SCR_T_LT;
            case '>':
                GetChar();
                return SCR_T_GT;
            case '=':
                GetChar();
                if (m_cur == '=') {
                    GetChar();
                    m_tokenText = "==";
                    return SCR_T_EQ;
                }
                return SCR_T_ASSIGN;
            case '!':
                if (m_look == '=') {
                    GetChar();
                    GetChar();
                    m_tokenText = "!=";
                    return SCR_T_NE;
                }
                break;
            default:
                break;
        }
        if (m_look == ':') {
            const std::uint8_t lower = static_cast<std::uint8_t>(c | 0x20);
            if (lower == 'm' || lower == 'b' || lower == 'k') {
                GetChar();
                GetChar();
                m_tokenText = std::string(1, static_cast<char>(lower)) + ":";
                return lower == 'm' ? SCR_T_MCMD : lower == 'b' ? SCR_T_BCMD : SCR_T_KCMD;
            }
        }
        if (!ScrIsLetter(c)) {
            GetChar();
            return SCR_T_BAD;
        }
        for (;;) {
            GetChar();
            if (!isAlnum(m_cur)) break;
            m_tokenText += static_cast<char>(m_cur);
        }
        int keyword = 0;
        if (LookupStrToken(keyword)) return keyword;
        // A name, blanks and comments, then a colon: a label definition.
        for (;;) {
            while (m_cur == ' ') GetChar();
            if ((m_cur == '/' && (m_look == '*' || m_look == '/')) || m_cur == ';')
                CommentSkip();
            else
                break;
        }
        if (m_cur == ':') {
            GetChar();
            return SCR_T_LABELDEF;
        }
        return SCR_T_NAME;
    }
}

bool CScrScripter::GetLongNumber(ScrLong& value) const {
    if (m_tokenText.empty()) return false;
    errno = 0;
    char* end = nullptr;
    if (m_hex) {
        const unsigned long long v = std::strtoull(m_tokenText.c_str(), &end, 16);
        if (errno || *end || v > 0xFFFFFFFFull) return false;
        value = static_cast<ScrLong>(static_cast<std::uint32_t>(v));  // as "%lx" into 32 bits
        return true;
    }
    const long long v = std::strtoll(m_tokenText.c_str(), &end, 10);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<ScrLong>(v);
    return true;
}

bool CScrScripter::GetFloatNumber(float& value) const {
    if (m_tokenText.empty()) return false;
    char* end = nullptr;
    const float v = std::strtof(m_tokenText.c_str(), &end);
    if (*end) return false;
    value = v;
    return true;
}

void CScrScripter::GetLiteral(std::string& out, int prefix) const {
    out.clear();
    if (m_tokenText.empty()) return;
    if (prefix) out = "//";
    for (std::size_t i = 0; i < m_tokenText.size(); ++i) {
        const char c = m_tokenText[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= m_tokenText.size()) break;  // a backslash at the very end is dropped
        const char e = m_tokenText[++i];
        if (e == 'n') {
            out += "\r\n";
            if (prefix) out += "//";
        } else if (e == 't') {
            out += '\t';
        } else {
            out += e;
        }
    }
}

bool CScrScripter::GetMenuCommandToken() {
    if (!ScrIsDigit(m_cur)) {
        m_tokenText.clear();
        if (m_cur != kEnd) m_tokenText = std::string(1, static_cast<char>(m_cur));
        CompileError(6, -1, &m_tokenText);
    }
    m_tokenText.clear();
    std::string field;
    const int startLine = m_lineCount;
    auto trim = [](std::string& s) {
        const auto b = s.find_first_not_of(" \t");
        if (b == std::string::npos) {
            s.clear();
            return;
        }
        s = s.substr(b, s.find_last_not_of(" \t") - b + 1);
    };
    while (m_cur != kEnd) {
        // The line end closes the command; the next line starts fresh.
        if (m_lineCount != startLine) break;
        if ((m_cur == '/' && (m_look == '*' || m_look == '/')) || m_cur == ';') {
            CommentSkip();
            break;
        }
        if (m_cur == ',' || m_cur == '.') {
            trim(field);
            if (field.empty()) {
                std::string sep(1, static_cast<char>(m_cur));
                CompileError(6, -1, &sep);
            }
            m_tokenText += field;
            m_tokenText += static_cast<char>(m_cur);
            field.clear();
        } else {
            field += static_cast<char>(m_cur);
        }
        GetChar();
    }
    m_tokenText += field;
    if (m_cur != ' ' && m_cur != kEnd) {
        m_tokenText += static_cast<char>(m_cur);
        CompileError(6, -1, &m_tokenText);
    }
    return true;
}
