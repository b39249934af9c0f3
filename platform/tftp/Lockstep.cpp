/*
 * Moves a file's blocks one at a time: a block goes out, and the next one waits until it is
 * acknowledged. Block numbers are counted in 64 bits and cut to 16 on the wire, so long transfers
 * wrap. Deadlines are renewed by a resend or a step forward, not by stray packets. The receiving
 * side, when done, hands back its closing ACK, which dally needs to answer a peer that missed it.
 */
#include "tftp/Lockstep.h"

#include <algorithm>

namespace tftp {

// A size on a block boundary still needs an empty closing block: at 512, 1000 bytes make 2
// packets, 1024 make 3 and 0 make 1. blockSize must not be 0.
std::uint64_t packetCount(std::uint64_t size, std::size_t blockSize) {
    return size / blockSize + 1;
}

namespace {

// A stranger's packet gets "unknown transfer id" and changes nothing.
void refuseStranger(Channel& ch, const Endpoint& from) {
    ch.send(encodeError(kErrUnknownTid, "Unknown transfer ID"), from);
}

}  // namespace

StepResult sendBlocks(Channel& ch, const Endpoint& peer, const Bytes& data, std::uint64_t first,
                      const LockstepParams& p) {
    const std::size_t bs = p.blockSize;
    Bytes in;
    Endpoint from;
    for (std::uint64_t k = first;; ++k) {
        const std::uint64_t off = (k - 1) * bs;
        // Equal to the size is fine: 1024 bytes at 512 reach block 3 at offset 1024, which goes
        // out empty to close the transfer.
        if (off > data.size()) return {StepResult::Failed, "resume point past the end of the file"};
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bs, data.size() - off));
        // Block 65536 goes out as 0 and 65537 as 1, while off still follows the full count.
        const auto block = static_cast<std::uint16_t>(k);
        const Bytes pkt = encodeData(block, data.data() + off, n);
        ch.send(pkt, peer);
        // Each block starts again with the short wait and a full set of retries.
        Backoff wait(p.timeoutMs, p.retries);
        auto deadline = transferClock().now() + base::Millis(wait.waitMs());
        for (bool acked = false; !acked;) {
            switch (ch.receiveUntil(in, from, deadline, p.stop)) {
            case Channel::Wait::Stopped:
                ch.send(encodeError(kErrUndefined, "Transfer cancelled"), peer);
                return {StepResult::Stopped, {}};
            case Channel::Wait::Timeout:
                if (!wait.expired()) return {StepResult::Failed, "peer did not answer"};
                ch.send(pkt, peer);
                deadline = transferClock().now() + base::Millis(wait.waitMs());
                continue;
            case Channel::Wait::Got:
                break;
            }
            if (from != peer) {
                refuseStranger(ch, from);
                continue;
            }
            const auto r = decode(in.data(), in.size());
            if (!r) continue;
            if (r->op == Op::Error) return {StepResult::Failed, r->errorText};
            // A late duplicate ACK is not answered and does not put off the resend: answering it
            // would double every packet after it.
            if (r->op == Op::Ack && r->block == block) acked = true;
        }
        if (p.progress) p.progress(k);
        if (n < bs) return {StepResult::Done, {}};
    }
}

StepResult receiveBlocks(Channel& ch, const Endpoint& peer, std::uint64_t first, Bytes resend,
                         const std::function<bool(const std::uint8_t*, std::size_t)>& sink, const LockstepParams& p,
                         const Packet* firstData, const std::function<void()>& complete) {
    Bytes in;
    Endpoint from;
    std::uint64_t expected = first;
    Backoff wait(p.timeoutMs, p.retries);
    auto deadline = transferClock().now() + base::Millis(wait.waitMs());
    std::optional<Packet> pending;
    // Puts a block that came as the request's answer through the same checks as one from the
    // socket.
    if (firstData) pending = *firstData;
    for (;;) {
        if (!pending) {
            switch (ch.receiveUntil(in, from, deadline, p.stop)) {
            case Channel::Wait::Stopped:
                ch.send(encodeError(kErrUndefined, "Transfer cancelled"), peer);
                return {StepResult::Stopped, {}};
            case Channel::Wait::Timeout:
                if (!wait.expired()) return {StepResult::Failed, "peer did not answer"};
                ch.send(resend, peer);
                deadline = transferClock().now() + base::Millis(wait.waitMs());
                continue;
            case Channel::Wait::Got:
                break;
            }
            if (from != peer) {
                refuseStranger(ch, from);
                continue;
            }
            pending = decode(in.data(), in.size());
            if (!pending) continue;
        }
        const Packet pk = std::move(*pending);
        // Emptied so that the next pass waits on the socket again.
        pending.reset();
        if (pk.op == Op::Error) return {StepResult::Failed, pk.errorText};
        // The options again: our ACK 0 was lost.
        if (pk.op == Op::Oack && expected == first) ch.send(resend, peer);
        if (pk.op != Op::Data) continue;
        // Compared in 16 bits: when 65536 is expected, block 0 is the new one and 65535 the
        // repeat.
        if (pk.block != static_cast<std::uint16_t>(expected)) {
            // The peer missed our last ACK: tell it again.
            if (pk.block == static_cast<std::uint16_t>(expected - 1)) ch.send(resend, peer);
            continue;
        }
        if (pk.data.size() > p.blockSize) {
            ch.send(encodeError(kErrIllegalOp, "Block too large"), peer);
            return {StepResult::Failed, "block larger than agreed"};
        }
        // Stored before the ACK is built, so an acknowledged block is one the sink has taken.
        if (!sink(pk.data.data(), pk.data.size())) {
            ch.send(encodeError(kErrDiskFull, "Cannot store the data"), peer);
            return {StepResult::Failed, "data could not be stored"};
        }
        // From here on a time-out repeats this ACK instead of the packet before it.
        resend = encodeAck(pk.block);
        if (pk.data.size() < p.blockSize && complete) complete();
        ch.send(resend, peer);
        // Reached by a new block alone; repeats of an old one leave the wait running, so they
        // cannot keep a stalled transfer alive.
        wait = Backoff(p.timeoutMs, p.retries);
        deadline = transferClock().now() + base::Millis(wait.waitMs());
        if (p.progress) p.progress(expected);
        if (pk.data.size() < p.blockSize) return {StepResult::Done, {}, resend};
        ++expected;
    }
}

void dally(Channel& ch, const Endpoint& peer, const Bytes& lastAck, int ms, const std::atomic<bool>* stop) {
    // The closing block's number is read back from the ACK itself; an empty lastAck doesn't decode
    // and ends the call at once.
    const auto closing = decode(lastAck.data(), lastAck.size());
    if (!closing) return;
    Bytes in;
    Endpoint from;
    auto deadline = transferClock().now() + base::Millis(ms);
    while (ch.receiveUntil(in, from, deadline, stop) == Channel::Wait::Got) {
        // Strangers get no error here, and like other ignored packets they don't extend the wait.
        if (from != peer) continue;
        const auto r = decode(in.data(), in.size());
        if (r && r->op == Op::Data && r->block == closing->block) {
            ch.send(lastAck, peer);
            deadline = transferClock().now() + base::Millis(ms);
        }
    }
}

}  // namespace tftp
