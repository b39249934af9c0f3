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

}  // namespace base
