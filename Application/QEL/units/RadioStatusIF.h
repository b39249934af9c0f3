// What a network element's status scan needs of a radio unit. The radio families implement
// it; a radio without it is not scanned.
#pragma once
#include <cstdint>
#include <string>

#include "CfgItems/QelResults.h"

// A hop state no status scan has read (none yet, or the last one failed): neither up nor down.
constexpr long QEL_E_HOP_NOT_READ = QEL_RESULT(0x82010407u);

class COvraCore;
class CQelProgressInfo;

class CQelRadioStatusIF {
public:
    virtual ~CQelRadioStatusIF() = default;
    virtual long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress,
                            std::uint8_t* buffer) = 0;
    virtual long QScRxLevel(std::string& level) = 0;
    virtual long QScBERStatus(unsigned& status) = 0;
    // The radio's own view of its hop as the last status scan read it; QEL_E_HOP_NOT_READ (up
    // false) while no scan has read it.
    virtual long QScHopUp(bool& up) = 0;
    // QEL_E_HOP_NOT_READ (on false) when the last status scan did not read the transmitter.
    virtual long QScTxPowerStatus(bool& on) = 0;
    // 0 operating; QEL_E_HOP_NOT_READ when the last status scan did not read the radio's state.
    virtual long QScRadioState(int& state) = 0;
};

// The hop as the bus status (busUp) and the radio on it (type 4: its state, else its transmitter)
// say: a radio whose side the scan did not read leaves a hop the bus sees up not read.
inline long RadioHopUp(CQelRadioStatusIF* status, int type, bool busUp, bool& up) {
    up = busUp;
    if (!status) return 0;
    bool on = false;
    long r = 0;
    if (type == 4) {
        int state = -1;
        r = status->QScRadioState(state);
        on = state == 0;
    } else {
        r = status->QScTxPowerStatus(on);
    }
    up = busUp && on;
    if (r == QEL_E_HOP_NOT_READ) return busUp ? r : 0;
    return type == 4 ? 0 : r;
}
