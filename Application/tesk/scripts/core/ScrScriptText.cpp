#include "ScrScriptText.h"

#include <cctype>

#include "ScrScripter.h"
#include "ScrToolStrings.h"

namespace scrtool {

std::vector<LineSpan> SplitLines(const std::string& t) {
    std::vector<LineSpan> out;
    std::size_t start = 0, i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\r' || c == '\n') {
            out.push_back({static_cast<int>(start), static_cast<int>(i - start)});
            const char pair = c == '\r' ? '\n' : '\r';
            i += i + 1 < t.size() && t[i + 1] == pair ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < t.size()) out.push_back({static_cast<int>(start), static_cast<int>(t.size() - start)});
    return out;
}

void AttachWithLines(CScrScripter& s, const std::string& text) {
    s.AttachScript(text);
    for (const LineSpan& l : SplitLines(text)) s.AddALineInfoToLineRegister(l.start, l.length);
}

std::string NormaliseCommandText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::string rest = text.substr(i);
    if (rest.size() >= 2 && rest[1] == ':') {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
        if (c == 'm' || c == 'k' || c == 'b') return rest;
    }
    return "m:" + rest;
}

bool PushHistory(std::vector<std::string>& history, const std::string& text) {
    if (!history.empty() && history.front() == text) return false;
    std::erase(history, text);
    history.insert(history.begin(), text);
    return true;
}

const std::string& TargetErrorText(long code) {
    switch (static_cast<std::uint32_t>(code)) {
        case 0x85010408u: return Str(3152);
        case 0x8501040Bu: return Str(3163);
        case 0x8501040Du: return Str(3164);
        case 0x8501040Eu: return Str(3165);
        case 0x85010416u: return Str(3178);
        case 0x85010417u: return Str(3207);
        default: return Str(3166);
    }
}

std::string SingleCommandScript(const std::string& targetLine, const std::string& command) {
    return targetLine + "\r\n<<" + command + "\r\n" + Str(3189);
}

namespace {
const std::string kScriptBegin = "\x01" "COMMANDTEXTBEGIN\x01\r\n";
const std::string kScriptEnd = "\x01" "COMMANDTEXTEND\x01\r\n";
const std::string kLogBegin = "\x01" "LOGTEXTBEGIN\x01\r\n";
const std::string kLogEnd = "\x01" "LOGTEXTEND\x01\r\n";

// Up to the section's end or a NUL inside it.
std::string section(const std::string& b, std::size_t from, std::size_t to) {
    const std::size_t nul = b.find('\0', from);
    return b.substr(from, (nul < to ? nul : to) - from);
}
}  // namespace

std::string WriteExportFile(const std::string& script, const std::string& log, bool saveLog) {
    if (!saveLog || log.empty()) return script;
    return Str(3192) + kScriptBegin + script + kScriptEnd + kLogBegin + log + kLogEnd;
}

void ReadExportFile(const std::string& b, std::string& script, std::string& log) {
    std::size_t from = 0, to = b.size();
    log.clear();
    const std::size_t p = b.find(kScriptBegin);
    if (p != std::string::npos) {
        const std::size_t q = b.find(kScriptEnd, p + kScriptBegin.size());
        if (q != std::string::npos) {
            from = p + kScriptBegin.size();
            to = q;
            const std::size_t r = b.find(kLogBegin, q + kScriptEnd.size());
            if (r != std::string::npos) {
                const std::size_t s = b.find(kLogEnd, r + kLogBegin.size());
                if (s != std::string::npos) log = section(b, r + kLogBegin.size(), s);
            }
        }
    }
    script = section(b, from, to);
}

}  // namespace scrtool
