// The one form in which the program shows a date and time to the user, in every window, report and
// printout: "14:05:09 31-12-2026" (time, a blank, the date). Files whose form is fixed elsewhere (log
// file headers, node items) keep their own.
#pragma once
#include <ctime>
#include <string>

namespace base {

inline constexpr char kDateTimeFormat[] = "%H:%M:%S %d-%m-%Y";
inline constexpr char kDateFormat[] = "%d-%m-%Y";
inline constexpr char kTimeFormat[] = "%H:%M:%S";

// Calendar fields in one of the forms above; empty when they do not fit.
std::string dateTimeText(const std::tm& fields, const char* format = kDateTimeFormat);
// A moment as this computer's local time; empty when it has no calendar form.
std::string localDateTimeText(std::time_t when, const char* format = kDateTimeFormat);
// Now, as this computer's local time.
std::string localDateTimeText();

}  // namespace base
