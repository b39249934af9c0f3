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

}  // namespace mtst
