/*
 * Prepares script text for the scripter and for storage: it finds line spans, brings a typed
 * command into a standard form, splits a secret off it, keeps history lists, and joins or parses
 * export files. The functions keep no state between calls. For a single command,
 * NormaliseCommandText() comes before TakeSecret(), which needs a one-letter mark and a colon at
 * the front; SingleCommandScript() then builds the text to run.
 */
#include "ScrScriptText.h"

#include <cctype>
#include <string>
#include <utility>

#include "ScrScripter.h"
#include "ScrToolStrings.h"
#include "base/Wipe.h"
#include "ovra/LogMask.h"

namespace scrtool {

// A CR LF or LF CR pair ends one line, and a break at the very end adds no empty line.
// "a\r\n\r\nb" gives the spans {0,1}, {3,0} and {5,1}.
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
    // Only the marks m, k and b, in either case, count as given: "K:x" stays as it is, while "x:1"
    // becomes "m:x:1" and empty text "m:".
    if (rest.size() >= 2 && rest[1] == ':') {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
        if (c == 'm' || c == 'k' || c == 'b') return rest;
    }
    return "m:" + rest;
}

namespace {
// The command's text as the lexer reads it: blanks around each separator go (the last field keeps
// its own), a comment ends it, the mark is written in lower case.
std::string LexedCommand(const std::string& command) {
    // Needs at least two characters, which TakeSecret() checks. "M: a , b ;x" becomes "m:a, b ":
    // the part after the last separator keeps its blanks.
    std::string out(1, static_cast<char>(std::tolower(static_cast<unsigned char>(command[0]))));
    out += ':';
    std::string field;
    auto trimmed = [](const std::string& f) {
        const std::size_t a = f.find_first_not_of(" \t");
        if (a == std::string::npos) return std::string();
        return f.substr(a, f.find_last_not_of(" \t") - a + 1);
    };
    for (std::size_t i = 2; i < command.size(); ++i) {
        const char c = command[i];
        const char next = i + 1 < command.size() ? command[i + 1] : '\0';
        if (c == ';' || (c == '/' && (next == '/' || next == '*'))) break;
        if (c == ',' || c == '.') {
            out += trimmed(field) + c;
            base::wipe(field);
        } else {
            field += c;
        }
    }
    out += field;
    base::wipe(field);
    return out;
}
}  // namespace

bool TakeSecret(std::string& command, std::string& value) {
    if (command.size() < 2 || command[1] != ':') return false;
    std::string lexed = LexedCommand(command);
    std::size_t at = 0;
    // A value that is just "!" is the form that asks for the secret, so there is nothing to take
    // and command stays untouched.
    if (!ovra::secretWriteOffset(lexed, &at) || lexed.compare(at, std::string::npos, "!") == 0) {
        base::wipe(lexed);
        return false;
    }
    value = lexed.substr(at);
    std::string asked = lexed.substr(0, at) + "!";
    base::wipe(lexed);
    base::wipe(command);
    command = std::move(asked);
    return true;
}

// Newest first, without duplicates: pushing "a" on {"b","a"} gives {"a","b"}. False means text was
// already first and nothing changed.
bool PushHistory(std::vector<std::string>& history, const std::string& text) {
    if (!history.empty() && history.front() == text) return false;
    std::erase(history, text);
    history.insert(history.begin(), text);
    return true;
}

const std::string& TargetErrorText(long code) {
    // Keeps the low 32 bits, so a code that arrives as a negative long still matches.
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
// Split after \x01 because a hex escape takes in all hex digits that follow, and C is one.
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

// Without a complete script section the file is taken from its start, up to a NUL, as the script.
// The log is filled only when both its marks follow the script's end mark.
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
