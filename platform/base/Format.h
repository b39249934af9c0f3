// printf-style formatting into std::string.
#pragma once
#include <cstdarg>
#include <string>

namespace base {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list ap);

// Formats a template that comes from data (definition tables, string tables), where the
// compiler can't check it; the arguments are those the template's owner documents.
std::string formatTemplate(const char* fmt, ...);

// A count with its unit, the unit agreeing with the count: "1 second", "0 seconds", "5 secs".
// unit is the singular form; the plural adds an "s".
std::string countText(long long n, const char* unit);

// A template with one whole-number count (such as "Waiting (%d seconds remaining)..."), formatted
// with n; a unit of time right after the count agrees with it ("1 second", "2 seconds").
std::string formatCount(const char* fmt, long long n);

// A value with its unit, as the program shows them: a blank between ("-52 dBm"), none when the
// unit is empty.
std::string withUnit(const std::string& value, const std::string& unit);

}  // namespace base
