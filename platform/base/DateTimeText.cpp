/*
 * Turns calendar fields or a moment into text; the present comes from wallNow, so a frozen
 * calendar shows here too.
 */
#include "base/DateTimeText.h"

#include "base/Clock.h"

namespace base {

std::string dateTimeText(const std::tm& fields, const char* format) {
    char text[128];
    // strftime returns 0 when the text does not fit, which makes the string empty.
    return std::string(text, std::strftime(text, sizeof text, format, &fields));
}

std::string localDateTimeText(std::time_t when, const char* format) {
    std::tm tm{};
    if (!::localtime_r(&when, &tm)) return {};
    return dateTimeText(tm, format);
}

std::string localDateTimeText() {
    return localDateTimeText(wallNow());
}

}  // namespace base
