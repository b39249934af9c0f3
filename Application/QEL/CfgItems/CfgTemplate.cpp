/*
 * Fills printf-like templates from an array of tagged values, each a number or a text, so a
 * template can never make printf read an argument that was not passed. CfgFormatTemplateInto walks
 * the template, has conversionLength measure each conversion and hands it to appendNumber or
 * appendText. Arguments are used up in order; conversions left over stay as written, so a later
 * pass can fill them. CfgCountConversions recognises conversions the same way, so its count is the
 * number of arguments a template takes. Nothing is kept between calls.
 */
#include "CfgItems/CfgTemplate.h"

#include <algorithm>
#include <cstdio>

namespace {

bool isFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLength(char c) {
    return c == 'l' || c == 'h' || c == 'z' || c == 'j' || c == 't' || c == 'L';
}
// Only these letters are expanded; others such as %n or %f stay in the output as written.
bool isConversion(char c) {
    switch (c) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 's':
        case 'c':
            return true;
        default:
            return false;
    }
}

// Length of the conversion starting at tmpl[pos] == '%'; 0 when it is not one we expand.
std::size_t conversionLength(std::string_view tmpl, std::size_t pos, char& conv) {
    // Follows printf's order of flags, width, precision, length and letter; %08lx gives 5. conv is
    // set only when the whole form fits.
    std::size_t i = pos + 1;
    while (i < tmpl.size() && isFlag(tmpl[i])) ++i;
    while (i < tmpl.size() && isDigit(tmpl[i])) ++i;
    if (i < tmpl.size() && tmpl[i] == '.') {
        ++i;
        while (i < tmpl.size() && isDigit(tmpl[i])) ++i;
    }
    while (i < tmpl.size() && isLength(tmpl[i])) ++i;
    if (i >= tmpl.size() || !isConversion(tmpl[i])) return 0;
    conv = tmpl[i];
    return i + 1 - pos;
}

// The widest number text a conversion makes: its buffer holds no more.
constexpr std::size_t kNumberTextMax = 63;

// Flags, width and precision of a conversion without its length modifiers. A width or precision beyond
// what the number's buffer holds is cut to it: the text is cut there anyway, and padding a width of
// millions would take seconds.
std::string specCore(std::string_view spec) {
    std::string core;
    // Stops before the conversion letter, which appendNumber adds itself: %08lx becomes %08.
    for (std::size_t i = 0; i + 1 < spec.size();) {
        if (isLength(spec[i])) {
            ++i;
            continue;
        }
        if (!isDigit(spec[i])) {
            core.push_back(spec[i++]);
            continue;
        }
        // A leading 0 is the zero-padding flag, not part of the width.
        if (spec[i] == '0' && (core.empty() || !isDigit(core.back())) && (core.empty() || core.back() != '.')) {
            core.push_back(spec[i++]);
            continue;
        }
        // Capping after each digit also keeps the value from overflowing: 500 runs 5, 50, 63.
        std::size_t end = i, value = 0;
        for (; end + 1 < spec.size() && isDigit(spec[end]); ++end)
            value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(spec[end] - '0'), kNumberTextMax);
        core += std::to_string(value);
        i = end;
    }
    return core;
}

// The value is cut to 32 bits to match the int or unsigned that the stripped spec expects, so -1
// under %x gives ffffffff. A number under %c is printed as a decimal, not as a character.
void appendNumber(std::string& out, std::string_view spec, char conv, long long v) {
    std::string f = specCore(spec);
    char buf[kNumberTextMax + 1];
    int n;
    switch (conv) {
        case 'd':
        case 'i':
        case 's':
        case 'c':
            f += 'd';
            n = std::snprintf(buf, sizeof buf, f.c_str(), static_cast<int>(static_cast<std::int32_t>(v)));
            break;
        default:
            f += conv;
            n = std::snprintf(buf, sizeof buf, f.c_str(),
                              static_cast<unsigned>(static_cast<std::uint32_t>(v)));
            break;
    }
    // snprintf returns the length it wanted, which can exceed what buf took: %+.63d wants 64
    // characters and 63 are kept.
    if (n > 0)
        out.append(buf,
                   static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

void appendText(std::string& out, std::string_view spec, std::string_view text) {
    // Only width, precision and "-" matter for text.
    bool left = false;
    std::size_t i = 1, width = 0, prec = std::string_view::npos;
    while (i < spec.size() && isFlag(spec[i])) left |= spec[i++] == '-';
    while (i < spec.size() && isDigit(spec[i]))
        width = width * 10 + static_cast<std::size_t>(spec[i++] - '0');
    // A dot without digits means precision 0 and gives no text; without a dot, npos keeps the
    // whole text.
    if (i < spec.size() && spec[i] == '.') {
        prec = 0;
        ++i;
        while (i < spec.size() && isDigit(spec[i]))
            prec = prec * 10 + static_cast<std::size_t>(spec[i++] - '0');
    }
    if (width > 4096) width = 4096;
    std::string_view t = text.substr(0, prec);
    std::size_t pad = t.size() < width ? width - t.size() : 0;
    if (!left) out.append(pad, ' ');
    out.append(t);
    if (left) out.append(pad, ' ');
}

}  // namespace

// out is cleared first, so neither tmpl nor a text argument may point into it.
void CfgFormatTemplateInto(std::string& out, std::string_view tmpl, const CfgArg* args, std::size_t count) {
    out.clear();
    out.reserve(tmpl.size() + 16);
    std::size_t next = 0;
    for (std::size_t i = 0; i < tmpl.size();) {
        char c = tmpl[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < tmpl.size() && tmpl[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        char conv = 0;
        std::size_t len = conversionLength(tmpl, i, conv);
        if (len == 0 || next >= count) {
            // Not ours, or nothing left to put in: keep the text as written.
            std::size_t keep = len == 0 ? 1 : len;
            out.append(tmpl.substr(i, keep));
            i += keep;
            continue;
        }
        std::string_view spec = tmpl.substr(i, len);
        const CfgArg& a = args[next++];
        // The argument's kind decides before the letter: a text under %d is still inserted as
        // text, and a number under %s as a plain decimal.
        if (a.isText)
            appendText(out, spec, a.text);
        else if (conv == 's')
            appendText(out, "%s", std::to_string(a.number));
        else
            appendNumber(out, spec, conv, a.number);
        i += len;
    }
}

std::string CfgFormatTemplate(std::string_view tmpl, std::initializer_list<CfgArg> args) {
    std::string out;
    CfgFormatTemplateInto(out, tmpl, args.begin(), args.size());
    return out;
}

int CfgCountConversions(std::string_view tmpl) {
    int n = 0;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] != '%') continue;
        if (i + 1 < tmpl.size() && tmpl[i + 1] == '%') {
            ++i;
            continue;
        }
        char conv = 0;
        std::size_t len = conversionLength(tmpl, i, conv);
        if (len) {
            ++n;
            // The loop's own ++i steps over the last character; a%d%%%x counts 2.
            i += len - 1;
        }
    }
    return n;
}
