/*
 * Builds strings from printf formats and words counts in singular or plural. format and
 * formatTemplate hand their arguments to vformat, which measures the result before writing it, so
 * length is not limited by a fixed buffer. formatCount instead reads the format itself and puts in
 * a single number.
 */
#include "base/Format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

namespace base {

std::string vformat(const char* fmt, va_list ap) {
    if (!fmt) return {};
    va_list copy;
    // The measuring pass uses up the list it reads, so it gets a copy and ap stays fresh for the
    // second pass.
    va_copy(copy, ap);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    // One byte more than the text, for the terminator vsnprintf writes; the resize below drops it
    // again.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
#pragma GCC diagnostic pop
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

std::string formatTemplate(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

std::string countText(long long n, const char* unit) {
    std::string out = std::to_string(n) + " " + unit;
    // Only 1 and -1 are singular, so 0 gives "0 seconds".
    if (n != 1 && n != -1) out += 's';
    return out;
}

std::string formatCount(const char* fmt, long long n) {
    if (!fmt) return {};
    const std::string t = fmt;
    std::string out;
    bool counted = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') {
            out += t[i];
            continue;
        }
        if (i + 1 < t.size() && t[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // A conversion: flags, width and length, then its letter. Only the first takes the count.
        std::size_t j = i + 1;
        while (j < t.size() && std::string_view("-+ #0123456789.hlLqjzt").find(t[j]) != std::string_view::npos) ++j;
        // A later conversion, or one the text ends in before its letter, is copied as it stands.
        if (j >= t.size() || counted) {
            out.append(t, i, j - i + 1);
            i = j;
            continue;
        }
        counted = true;
        // Flags, width and precision of the conversion are dropped: "%03d" with 7 gives "7".
        out += std::to_string(n);
        i = j;
        // The unit word after the count: "1 seconds" becomes "1 second".
        std::size_t w = i + 1;
        while (w < t.size() && t[w] == ' ') ++w;
        std::size_t e = w;
        while (e < t.size() && std::isalpha(static_cast<unsigned char>(t[e]))) ++e;
        static constexpr std::string_view kUnits[] = {"seconds", "secs", "minutes", "mins", "hours", "days"};
        const std::string_view word = std::string_view(t).substr(w, e - w);
        if ((n == 1 || n == -1) && std::find(std::begin(kUnits), std::end(kUnits), word) != std::end(kUnits)) {
            // Copies the blanks and the word without its last letter. In "%d seconds" with n = 1,
            // i is 1 and e is 10, so 7 characters from index 2 give " second"; i then moves to the
            // skipped "s".
            out.append(t, i + 1, e - 1 - (i + 1));
            i = e - 1;
        }
    }
    return out;
}

std::string withUnit(const std::string& value, const std::string& unit) {
    // An empty unit adds no trailing blank.
    return unit.empty() ? value : value + " " + unit;
}

}  // namespace base
