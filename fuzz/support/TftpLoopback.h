// For the TFTP targets: short time-outs, so a peer that stops answering ends a transfer at once,
// and a socket emptied of what an earlier input left in it.
#pragma once
#include "tftp/Channel.h"

namespace fuzztftp {

inline void useShortTimeouts() {
    static bool once = [] {
        tftp::Timing t = tftp::timing();
        t.timeoutMs = 5;
        t.retries = 1;
        tftp::setTiming(t);
        return true;
    }();
    (void)once;
}

inline void drain(tftp::Channel& ch) {
    tftp::Bytes in;
    tftp::Endpoint from;
    while (ch.receive(in, from, 0, nullptr) == tftp::Channel::Wait::Got) {
    }
}

}  // namespace fuzztftp
