// What a network element's status scan needs of a radio unit. The radio families implement
// it; a radio without it is not scanned.
#pragma once
#include <cstdint>
#include <string>

class COvraCore;
class CQelProgressInfo;

class CQelRadioStatusIF {
public:
    virtual ~CQelRadioStatusIF() = default;
    virtual long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress,
                            std::uint8_t* buffer) = 0;
    virtual long QScRxLevel(std::string& level) = 0;
    virtual long QScBERStatus(unsigned& status) = 0;
    // The radio's own view of its hop.
    virtual long QScHopUp(bool& up) = 0;
    virtual long QScTxPowerStatus(bool& on) = 0;
    // 0 operating.
    virtual long QScRadioState(int& state) = 0;
};
