#include "nodesim/src/Session.h"

namespace sim {

namespace {
constexpr std::size_t kOversize = 5000;
}

Bytes Session::onBytes(const std::uint8_t* data, std::size_t n, int speed, bool* drop) {
    *drop = false;
    m_decoder.feed(data, n);
    Bytes out;
    ovra::Request req;
    for (;;) {
        const ovra::DecodeState s = m_decoder.next(&req);
        // A broken request is dropped whole; the sender times out and repeats.
        if (s == ovra::DecodeState::Bad) continue;
        if (s == ovra::DecodeState::NeedMore) break;
        if (m_haveLast && req.id == m_lastId) {
            out.insert(out.end(), m_lastFrame.begin(), m_lastFrame.end());
            continue;
        }
        if (req.channel != 0xFF && !m_node->supportsChannel(req.channel)) {
            ovra::Answer refused;
            refused.id = req.id;
            refused.status = ovra::AnswerStatus::ChannelNotSupported;
            const Bytes f = ovra::encodeAnswer(refused, m_checksum);
            out.insert(out.end(), f.begin(), f.end());
            continue;
        }
        const Reply r = req.kind == ovra::RequestKind::Datalink
                            ? m_node->processDatalink(req.payload, req.unit, speed)
                            : m_node->process(req.payload, req.unit, speed, (req.options & 1) != 0);
        ovra::Answer a;
        a.id = req.id;
        switch (r.kind) {
            case Reply::Kind::Answer: {
                a.payload = r.data;
                const Bytes f = ovra::encodeAnswer(a, m_checksum);
                m_haveLast = true;
                m_lastId = req.id;
                m_lastFrame = f;
                out.insert(out.end(), f.begin(), f.end());
                break;
            }
            case Reply::Kind::Busy: {
                a.status = ovra::AnswerStatus::Busy;
                const Bytes f = ovra::encodeAnswer(a, m_checksum);
                out.insert(out.end(), f.begin(), f.end());
                break;
            }
            case Reply::Kind::Silence:
                break;
            case Reply::Kind::Short: {
                a.payload = r.data.empty() ? Bytes{'x', 'y'} : r.data;
                const Bytes f = ovra::encodeAnswer(a, m_checksum);
                out.insert(out.end(), f.begin(), f.begin() + static_cast<std::ptrdiff_t>(f.size() / 2 + 1));
                break;
            }
            case Reply::Kind::Oversized: {
                a.payload.assign(kOversize, 'x');
                const Bytes f = ovra::encodeAnswer(a, m_checksum);
                out.insert(out.end(), f.begin(), f.end());
                break;
            }
            case Reply::Kind::Garbage: {
                static const std::uint8_t junk[] = {0xFF, 0x00, 0x13, 'g', 'a',  'r',
                                                    'b',  'a',  'g',  'e', 0x7F, 0x80};
                out.insert(out.end(), junk, junk + sizeof junk);
                break;
            }
            case Reply::Kind::Drop:
                *drop = true;
                return out;
            case Reply::Kind::AcceptedReset:
            case Reply::Kind::AcceptedLinkDown: {
                const bool down = r.kind == Reply::Kind::AcceptedLinkDown;
                a.status = down ? ovra::AnswerStatus::AcceptedLinkDown : ovra::AnswerStatus::AcceptedReset;
                const Bytes f = ovra::encodeAnswer(a, m_checksum);
                out.insert(out.end(), f.begin(), f.end());
                if (down) {
                    *drop = true;
                    return out;
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace sim
