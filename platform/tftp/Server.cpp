#include "tftp/Server.h"

#include <algorithm>

#include "tftp/Lockstep.h"

namespace tftp {

namespace {
// How long a finished write listens for a repeat of its closing block: 8 of our first waits, or
// two of the client's when it asked for longer ones.
constexpr int kDallyWaits = 8;
}  // namespace

Server::Server(ServerHandler& handler, const std::string& address, std::uint16_t port)
    : m_handler(handler), m_address(address), m_listen(address, port) {
    if (m_listen.isOpen()) m_thread = std::thread([this] { listen(); });
}

Server::~Server() {
    stop();
}

void Server::stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    reap(true);
}

void Server::reap(bool all) {
    std::list<std::unique_ptr<Session>> done;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if (all || (*it)->finished) {
                done.push_back(std::move(*it));
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& s : done)
        if (s->thread.joinable()) s->thread.join();
}

void Server::listen() {
    Bytes in;
    Endpoint from;
    while (!m_stop) {
        if (m_listen.receive(in, from, 200, &m_stop) != Channel::Wait::Got) {
            reap(false);
            continue;
        }
        if (!m_handler.answers()) continue;
        const auto pk = decode(in.data(), in.size());
        if (!pk || (pk->op != Op::Rrq && pk->op != Op::Wrq)) {
            m_listen.send(encodeError(kErrIllegalOp, "Illegal TFTP operation"), from);
            continue;
        }
        if (!m_handler.answersRequest(pk->fileName)) continue;
        reap(false);
        std::lock_guard<std::mutex> g(m_mutex);
        // A client that heard nothing yet repeats its request: the transfer it asked for runs
        // already, and a second one would answer from another port (and restart a write).
        const bool repeated = std::any_of(m_sessions.begin(), m_sessions.end(), [&](const auto& s) {
            return !s->finished && !s->closing && s->client == from && s->request == in;
        });
        if (repeated) continue;
        auto s = std::make_unique<Session>();
        Session* raw = s.get();
        raw->client = from;
        raw->request = in;
        m_sessions.push_back(std::move(s));
        raw->thread = std::thread([this, raw, req = *pk, from] {
            serve(req, from, *raw);
            raw->finished = true;
        });
    }
}

void Server::serve(Packet rq, Endpoint client, Session& session) {
    Channel ch(m_address, 0);
    if (!ch.isOpen()) return;
    const Timing t = timing();
    LockstepParams p{kDefaultBlockSize, t.timeoutMs, t.retries, &m_stop, {}};
    if (rq.mode != "octet") {
        ch.send(encodeError(kErrIllegalOp, "Only octet mode is served"), client);
        return;
    }
    // Options the client asked for and this end takes.
    Options accepted;
    if (const auto v = rq.option("blksize")) {
        if (const auto n = numberOption(*v, kMinBlockSize, ~std::uint64_t{0} >> 1)) {
            p.blockSize = static_cast<std::size_t>(std::min<std::uint64_t>(*n, kMaxBlockSize));
            accepted.emplace_back("blksize", std::to_string(p.blockSize));
        }
    }
    if (const auto v = rq.option("timeout")) {
        if (const auto n = numberOption(*v, 1, 255)) {
            p.timeoutMs = static_cast<int>(*n) * 1000;
            accepted.emplace_back("timeout", *v);
        }
    }
    std::uint16_t code = kErrUndefined;
    std::string text;
    if (rq.op == Op::Rrq) {
        Bytes data;
        if (!m_handler.openRead(rq.fileName, data, code, text)) {
            ch.send(encodeError(code, text), client);
            return;
        }
        if (rq.option("tsize")) accepted.emplace_back("tsize", std::to_string(data.size()));
        if (!accepted.empty()) {
            // The client confirms the options with ACK 0 before the first block.
            const Bytes oack = encodeOack(accepted);
            ch.send(oack, client);
            Bytes in;
            Endpoint from;
            Backoff wait(p.timeoutMs, p.retries);
            auto deadline = transferClock().now() + base::Millis(wait.waitMs());
            for (;;) {
                const auto w = ch.receiveUntil(in, from, deadline, &m_stop);
                if (w == Channel::Wait::Stopped) return;
                if (w == Channel::Wait::Timeout) {
                    if (!wait.expired()) return;
                    ch.send(oack, client);
                    deadline = transferClock().now() + base::Millis(wait.waitMs());
                    continue;
                }
                if (from != client) continue;
                const auto r = decode(in.data(), in.size());
                if (r && r->op == Op::Error) return;
                if (r && r->op == Op::Ack && r->block == 0) break;
            }
        }
        sendBlocks(ch, client, data, 1, p);
        return;
    }
    auto sink = m_handler.openWrite(rq.fileName, code, text);
    if (!sink) {
        ch.send(encodeError(code, text), client);
        return;
    }
    if (const auto v = rq.option("tsize")) accepted.emplace_back("tsize", *v);
    std::uint64_t first = 1;
    if (rq.option("resume") && !accepted.empty()) {
        // Only whole blocks of the agreed size can be continued; otherwise start again.
        if (sink->held() % p.blockSize != 0) sink->restart();
        first = sink->held() / p.blockSize + 1;
        accepted.emplace_back("resume", std::to_string(first - 1));
    } else {
        sink->restart();
    }
    const Bytes hello = accepted.empty() ? encodeAck(0) : encodeOack(accepted);
    ch.send(hello, client);
    // A finished write is in place before its closing ACK: a client reading it at once finds it.
    bool finished = false;
    const auto r = receiveBlocks(
        ch, client, first, hello, [&sink](const std::uint8_t* d, std::size_t n) { return sink->write(d, n); }, p,
        nullptr, [&] {
            sink->finish(true);
            finished = true;
        });
    session.closing = true;
    if (!finished) sink->finish(r.kind == StepResult::Done);
    // The client may not have had the closing ACK; it repeats its last block after a silence
    // of its own, commonly 5 s.
    if (r.kind == StepResult::Done)
        dally(ch, client, r.lastAck, std::max(kDallyWaits * t.timeoutMs, 2 * p.timeoutMs), &m_stop);
}

}  // namespace tftp
