// The unit pictures of the equipment view: which picture a unit gets (a pure choice by type, LED
// state, near or far end and own slot) and how each picture is drawn with QPainter.
#pragma once
#include <string>

class QPainter;
class QRect;

namespace tesk {

// Picture ids outside the unit table.
enum PictureId : int {
    kPicUnknown = 1543,        // hatched "unknown" plate
    kPicNothing = 1616,        // grey strip: the picture hides itself
    kPicDavGreyed = 1630,      // expansion unit, greyed
    kPicIuAGreyed = 1635,      // indoor unit A, greyed
    kPicIuBGreyed = 1627,      // indoor unit B, greyed
    kPicTreskGreyed = 1636,    // TRESK indoor unit, greyed
    kPicHopUp = 1612,          // green lightning
    kPicHopDown = 1613,        // red cross
    kPicHopUpBer = 1675,       // yellow lightning
    kPicPlate = 1614,          // blank label plate
    kPicFarUnknown = 1649,     // "?" plate
    kPicMaster = 1652,         // "Master" label
    kPicDark = 1615,           // dark grey: nothing
    kPicLedGreen = 1639,
    kPicLedYellow = 1637,
    kPicLedRed = 1638,
    kPicLedGrey = 1640,        // the node's status is not known
};

// The picture of a unit. state: LED colour 1 green, 2 yellow, 3 red (anything else: no LED; callers
// pass 0 when not connected); farEnd: the far-end variant; ownSlot: the slot of the picture that shows
// the unit (an "ORVU 19" picture depends on it). Unlisted types give kPicUnknown.
int UnitBitmap(const std::string& type, int state, bool farEnd, const std::string& ownSlot = {});

// What a picture id shows.
enum class PictureKind {
    None,
    IndoorUnit,  // "ORVU 19"
    PlugIn,      // "4x2M", "16x2M", "TV", "AUX", "TORM"
    Expansion,   // "DAV"
    Radio,       // both radio families
    TreskUnit,   // "TRESK"
    FarIndoor,   // far indoor units of every kind
    Unknown,
    Strip,
    Dark,
    HopUp,
    HopDown,
    HopUpBer,
    Plate,
    FarUnknown,
    Master,
    Led,
    Background,
};

struct PictureSpec {
    PictureKind kind = PictureKind::None;
    std::string type;  // the unit type the picture belongs to (empty for the others)
    int led = 0;       // 1 green, 2 yellow, 3 red, 0 none
    bool farEnd = false;
    bool greyed = false;
    std::string side;  // "A" or "B" for indoor units
};
PictureSpec DescribePicture(int id);

// Draws picture id stretched into r: a front panel with slots, LEDs and labels per unit kind.
void DrawPicture(QPainter& p, const QRect& r, int id);

}  // namespace tesk
