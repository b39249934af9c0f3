/*
 * Turns second counts and read times into short status texts, with an empty string where there is
 * nothing to show.
 */
#include "TstPaneTexts.h"

#include "base/DateTimeText.h"
#include "base/Format.h"

namespace mtst {

std::string IntervalText(int seconds) {
    return seconds > 0 ? "Interval " + base::countText(seconds, "sec") : std::string();
}

std::string WaitText(int seconds) {
    return seconds >= 0 ? "Wait " + base::countText(seconds, "sec") : std::string();
}

std::string ReadTimeText(std::time_t when) {
    return "Read " + base::localDateTimeText(when);
}

std::string ReadStateText(std::time_t when, bool failed) {
    const std::string read = when > 0 ? ReadTimeText(when) : std::string("Not read");
    if (!failed) return read;
    // Dropping the first letter joins the text to "last r", so "Read <time>" becomes "last read
    // <time>".
    return "The node does not answer (" + (when > 0 ? "last r" + read.substr(1) : std::string("not read")) + ")";
}

}  // namespace mtst
