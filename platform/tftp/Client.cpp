/*
 * Runs a whole read or write against a server, from the request to the last block, on a socket of
 * its own. The first answer picks the path: an OACK brings the agreed options, a bare DATA or ACK
 * 0 means a plain transfer at the default block size, and an ERROR means refusal. The port that
 * answer came from becomes the peer for the lock-step functions, which move the blocks and whose
 * outcome completes the result begun here.
 */
#include "tftp/Client.h"

#include "tftp/Lockstep.h"

namespace tftp {

namespace {

// reply and peer are filled in just when wait is Got, so callers test wait first.
struct Start {
    Channel::Wait wait = Channel::Wait::Timeout;
    Packet reply;
    Endpoint peer;
};

// Sends the request until the server answers from its own port (its transfer id).
Start request(Channel& ch, const Endpoint& server, const Bytes& rq, const Timing& t, int retries,
              const std::atomic<bool>* stop) {
    Start s;
    Bytes in;
    Endpoint from;
    ch.send(rq, server);
    Backoff wait(t.timeoutMs, retries);
    auto deadline = transferClock().now() + base::Millis(wait.waitMs());
    for (;;) {
        s.wait = ch.receiveUntil(in, from, deadline, stop);
        if (s.wait == Channel::Wait::Stopped) return s;
        if (s.wait == Channel::Wait::Timeout) {
            if (!wait.expired()) return s;
            ch.send(rq, server);
            deadline = transferClock().now() + base::Millis(wait.waitMs());
            continue;
        }
        // The port is not compared, as the server answers from a new one. Ignored packets leave
        // the deadline alone and so cannot put off the repeat of the request.
        if (from.address() != server.address()) continue;
        const auto pk = decode(in.data(), in.size());
        if (!pk) continue;
        s.reply = *pk;
        s.peer = from;
        return s;
    }
}

// A read sends tsize 0, for which the server puts in the real size; a write announces its own. A
// block size of 0 gives a request without options.
Options askedOptions(const ClientOptions& o, const Timing& t, std::uint64_t size) {
    Options opts;
    if (o.blockSize == 0) return opts;
    opts.emplace_back("blksize", std::to_string(o.blockSize));
    opts.emplace_back("tsize", std::to_string(size));
    // Whole seconds, rounded up and at least 1: 1500 ms gives 2499 / 1000 = 2.
    opts.emplace_back("timeout", std::to_string(std::max(1, (t.timeoutMs + 999) / 1000)));
    return opts;
}

// The block size of an OACK: at most what was asked.
bool agreedBlockSize(const Packet& oack, std::size_t asked, std::size_t& bs) {
    bs = kDefaultBlockSize;
    if (const auto v = oack.option("blksize")) {
        // With 1428 asked, 1024 is taken and 2048 refused. An OACK without blksize leaves the
        // default of 512.
        const auto n = numberOption(*v, kMinBlockSize, asked ? asked : kDefaultBlockSize);
        if (!n) return false;
        bs = static_cast<std::size_t>(*n);
    }
    return true;
}

// c comes by value, so the block size and first block set by the caller survive.
ClientResult fromStep(const StepResult& r, ClientResult c) {
    c.ok = r.kind == StepResult::Done;
    c.stopped = r.kind == StepResult::Stopped;
    c.error = r.error;
    return c;
}

}  // namespace

ClientResult get(const Endpoint& server, const std::string& remoteName, Bytes& out, const ClientOptions& o) {
    ClientResult res;
    const Timing t = timing();
    const int retries = t.retries + o.extraRetries;
    Channel ch(server.address().is_v6() ? "::" : "0.0.0.0");
    if (!ch.isOpen()) return res.error = "no socket", res;
    out.clear();
    const Start s = request(ch, server, encodeRequest(Op::Rrq, remoteName, askedOptions(o, t, 0)), t, retries, o.stop);
    if (s.wait == Channel::Wait::Stopped) return res.stopped = true, res;
    if (s.wait == Channel::Wait::Timeout) return res.error = "server did not answer", res;
    LockstepParams p{kDefaultBlockSize, t.timeoutMs, retries, o.stop, o.progress};
    // Never refuses data, so a transfer that fails midway leaves the blocks received so far in
    // out.
    const auto sink = [&out](const std::uint8_t* d, std::size_t n) {
        out.insert(out.end(), d, d + n);
        return true;
    };
    switch (s.reply.op) {
    case Op::Oack: {
        if (!agreedBlockSize(s.reply, o.blockSize, p.blockSize)) {
            ch.send(encodeError(kErrOptions, "Bad block size"), s.peer);
            return res.error = "server offered a bad block size", res;
        }
        // 3000 bytes at 1428 make 2 + 1 = 3 packets. Without a valid tsize, total is not called.
        if (const auto size = s.reply.option("tsize"))
            if (const auto n = numberOption(*size, 0, ~std::uint64_t{0} >> 1); n && o.total)
                o.total(packetCount(*n, p.blockSize));
        res.blockSize = p.blockSize;
        // ACK 0 accepts the options and asks for block 1. It is also the packet to repeat when
        // block 1 stays away or the OACK comes again.
        Bytes ack = encodeAck(0);
        ch.send(ack, s.peer);
        return fromStep(receiveBlocks(ch, s.peer, 1, ack, sink, p), res);
    }
    case Op::Data:
        // The server ignored the options and its first block is already here; handing it over
        // spares waiting for a repeat.
        res.blockSize = p.blockSize;
        return fromStep(receiveBlocks(ch, s.peer, 1, {}, sink, p, &s.reply), res);
    case Op::Error:
        res.refused = true;
        return res.error = s.reply.errorText.empty() ? "refused" : s.reply.errorText, res;
    default:
        return res.error = "unexpected answer", res;
    }
}

ClientResult put(const Endpoint& server, const std::string& remoteName, const Bytes& data, const ClientOptions& o) {
    ClientResult res;
    const Timing t = timing();
    const int retries = t.retries + o.extraRetries;
    Channel ch(server.address().is_v6() ? "::" : "0.0.0.0");
    if (!ch.isOpen()) return res.error = "no socket", res;
    Options opts = askedOptions(o, t, data.size());
    if (o.resume && o.blockSize) opts.emplace_back("resume", "1");
    const Start s = request(ch, server, encodeRequest(Op::Wrq, remoteName, opts), t, retries, o.stop);
    if (s.wait == Channel::Wait::Stopped) return res.stopped = true, res;
    if (s.wait == Channel::Wait::Timeout) return res.error = "server did not answer", res;
    LockstepParams p{kDefaultBlockSize, t.timeoutMs, retries, o.stop, o.progress};
    std::uint64_t first = 1;
    if (s.reply.op == Op::Oack) {
        if (!agreedBlockSize(s.reply, o.blockSize, p.blockSize)) {
            ch.send(encodeError(kErrOptions, "Bad block size"), s.peer);
            return res.error = "server offered a bad block size", res;
        }
        if (const auto held = s.reply.option("resume"); held && o.resume) {
            // For 3000 bytes at 1428 the server may hold 0 to 2 whole blocks. With 2 held, sending
            // starts at block 3, offset 2856, with the last 144 bytes.
            const auto n = numberOption(*held, 0, data.size() / p.blockSize);
            if (!n) {
                ch.send(encodeError(kErrOptions, "Bad resume point"), s.peer);
                return res.error = "server offered a bad resume point", res;
            }
            first = *n + 1;
        }
    } else if (s.reply.op == Op::Ack && s.reply.block == 0) {
        p.blockSize = kDefaultBlockSize;
    } else if (s.reply.op == Op::Error) {
        res.refused = true;
        return res.error = s.reply.errorText.empty() ? "refused" : s.reply.errorText, res;
    } else {
        return res.error = "unexpected answer", res;
    }
    res.blockSize = p.blockSize;
    res.firstBlock = first;
    // Counts the whole file even when resumed, to match progress, which reports absolute block
    // numbers.
    if (o.total) o.total(packetCount(data.size(), p.blockSize));
    return fromStep(sendBlocks(ch, s.peer, data, first, p), res);
}

}  // namespace tftp
