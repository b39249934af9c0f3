// The script window's title by run state, and the window's number among the open script windows.
#pragma once
#include <string>

namespace scrtool {

struct TitleState {
    bool debug = false;
    bool stepping = false;
    bool paused = false;
    bool running = false;
};

// Later states win: debug, stepping, paused, running.
std::string TitleFor(const TitleState& s, int titleNumber);

// First computation of the title number: index among the template's documents (-1 when not listed);
// still negative and the given text reads "Scr%d": that number minus 1.
int FirstTitleNumber(int indexInTemplate, const std::string& givenTitle);

}  // namespace scrtool

namespace scrtool {

// Design sizes of the window grow on screens wider than 800 pixels: width × hDen / num, height × vDen / num.
struct Scales {
    int hDen = 100, vDen = 100, hNum = 100, vNum = 100;
};
inline Scales ScalesFor(int screenWidth) {
    return screenWidth > 800 ? Scales{120, 140, 100, 100} : Scales{};
}

}  // namespace scrtool
