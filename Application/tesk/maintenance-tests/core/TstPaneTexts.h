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
// The read-time pane: "Read <time>" of the last read that got its answers, "Not read" before one;
// after a read the node did not answer in full, "The node does not answer" and the older read time.
// when 0: nothing read yet.
std::string ReadStateText(std::time_t when, bool failed);

}  // namespace mtst
