#include "TstPaneTexts.h"

namespace mtst {

std::string IntervalText(int seconds) {
    return seconds > 0 ? "Interval " + std::to_string(seconds) + " secs" : std::string();
}

std::string WaitText(int seconds) {
    return seconds >= 0 ? "Wait " + std::to_string(seconds) + " secs" : std::string();
}

std::string ReadTimeText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[64] = {};
    std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &local);
    return std::string("Read ") + buffer;
}

}  // namespace mtst
