// The lock-step halves of a transfer once both ends know each other: sending DATA and awaiting
// each ACK, or receiving DATA and acknowledging it. Client and server share them.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "tftp/Channel.h"

namespace tftp {

struct StepResult {
    enum Kind { Done, Failed, Stopped } kind = Failed;
    std::string error;
    Bytes lastAck;  // receiving, done: the ACK of the closing block
};

struct LockstepParams {
    std::size_t blockSize = kDefaultBlockSize;
    int timeoutMs = 1000;
    int retries = 5;
    const std::atomic<bool>* stop = nullptr;
    // Called with the count of packets done after each one (the first block counts 1).
    std::function<void(std::uint64_t)> progress;
};

// Sends data[(first - 1) * blockSize ..] as blocks first, first + 1, ... until a block shorter
// than blockSize (empty when the data end on a block boundary) is acknowledged.
StepResult sendBlocks(Channel& ch, const Endpoint& peer, const Bytes& data, std::uint64_t first,
                      const LockstepParams& p);

// Receives blocks from first on, appending them to out through sink; resend is the packet that
// asked for them (ACK of the block before, or an OACK), sent again on a time-out.
// firstData: a DATA packet already received for block first (a request answered without options).
// complete: runs once the closing block is stored, before its ACK goes out, so that a peer that has
// its last ACK finds the transfer's result in place.
StepResult receiveBlocks(Channel& ch, const Endpoint& peer, std::uint64_t first, Bytes resend,
                         const std::function<bool(const std::uint8_t*, std::size_t)>& sink, const LockstepParams& p,
                         const Packet* firstData = nullptr, const std::function<void()>& complete = {});

// After the closing ACK: answers a repeat of the closing block (its ACK was lost) with lastAck
// again until the peer has been silent for ms.
void dally(Channel& ch, const Endpoint& peer, const Bytes& lastAck, int ms, const std::atomic<bool>* stop);

// Packets for the whole of a size at a block size (the closing short block included).
std::uint64_t packetCount(std::uint64_t size, std::size_t blockSize);

}  // namespace tftp
