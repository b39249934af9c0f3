// Status-bar texts of the test windows: when the active page was last read, its interval and the
// seconds to its next read.
#pragma once
#include <ctime>
#include <string>

namespace mtst {

// "Interval 5 secs" ("1 sec") for more than 0 seconds, else empty.
std::string IntervalText(int seconds);
// "Wait 5 secs" ("1 sec") for 0 seconds or more, else empty.
std::string WaitText(int seconds);
// "Read " and the local time in the program's date and time form.
std::string ReadTimeText(std::time_t when);

}  // namespace mtst
