/*
 * Turns the bytes that arrive on one link into the bytes to send back. onBytes feeds them to the
 * decoder, takes out each complete request, asks the node for a Reply and encodes that reply, or
 * spoils it on purpose, into one output buffer in request order. Between calls the session keeps
 * the decoder's unfinished input and the id and frame of the last plain answer, which it replays
 * for a repeated id. It takes no lock of its own, so calls on one session must not overlap.
 */
#include "nodesim/src/Session.h"

#include <algorithm>

namespace sim {

namespace {
constexpr std::size_t kOversize = 5000;

// A command as a line of text: binary bytes as \xNN.
std::string printable(const Bytes& b) {
    // Each byte outside 0x20..0x7E becomes four characters, high half first: 0x1B is written as
    // \x1b. This keeps a log entry on one line whatever the command holds.
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (const std::uint8_t c : b) {
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s;
}

const char* kindName(Reply::Kind k) {
    switch (k) {
        case Reply::Kind::Answer:
            return "answered";
        case Reply::Kind::Busy:
            return "busy";
        case Reply::Kind::Silence:
            return "silent";
        case Reply::Kind::Short:
            return "short answer";
        case Reply::Kind::Oversized:
            return "oversized answer";
        case Reply::Kind::Garbage:
            return "garbage";
        case Reply::Kind::Drop:
            return "dropped the link";
        case Reply::Kind::AcceptedReset:
            return "accepted, unit resets";
        case Reply::Kind::AcceptedLinkDown:
            return "accepted, link goes down";
    }
    return "?";
}
}  // namespace

Bytes Session::onBytes(const std::uint8_t* data, std::size_t n, int speed, bool* drop) {
    *drop = false;
    m_decoder.feed(data, n);
    Bytes out;
    ovra::Request req;
    for (;;) {
        const ovra::DecodeState s = m_decoder.next(&req);
        // A broken request is dropped whole; the sender times out and repeats.
        if (s == ovra::DecodeState::Bad) continue;
        // An incomplete request stays in the decoder, and the next call goes on from there.
        if (s == ovra::DecodeState::NeedMore) break;
        // The replay comes before the channel check, the node and the log, so a repeat changes
        // nothing in the node. Only plain answers are kept: if id 7 meets a silence rule with one
        // time left, its repeat reaches the node again and gets the real answer, and a third id 7
        // gets that frame replayed.
        if (m_haveLast && req.id == m_lastId) {
            out.insert(out.end(), m_lastFrame.begin(), m_lastFrame.end());
            continue;
        }
        // Channel 0xFF skips this check. A refused request never reaches the node, so it uses up
        // no fault rule and is not logged.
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
        // The request number goes up only here, so replays and refused channels take no number,
        // and nothing is counted without a log.
        if (m_log) {
            const bool datalink = req.kind == ovra::RequestKind::Datalink;
            std::string line = std::to_string(++m_requests) + (datalink ? " datalink " : " unit ") +
                               std::to_string(req.unit) + " " + printable(req.payload) + " : " + kindName(r.kind);
            if (r.kind == Reply::Kind::Answer) {
                // The cut to 40 bytes comes before escaping, so the logged answer can still take
                // 160 characters.
                const Bytes head(r.data.begin(), r.data.begin() + static_cast<std::ptrdiff_t>(
                                                                      std::min<std::size_t>(r.data.size(), 40)));
                line += " " + printable(head);
            }
            m_log(line);
        }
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
                // The node sends the command text back as data here; the two letters stand in when
                // that is empty, so the frame always has a payload to lose.
                a.payload = r.data.empty() ? Bytes{'x', 'y'} : r.data;
                const Bytes f = ovra::encodeAnswer(a, m_checksum);
                // The frame is encoded whole and then cut: of 11 bytes, 11 / 2 + 1 = 6 are sent.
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
                // These bytes bypass encodeAnswer, so no request id goes with them.
                out.insert(out.end(), junk, junk + sizeof junk);
                break;
            }
            // Answers gathered earlier in this call are still returned, but requests behind this
            // one stay undecoded.
            case Reply::Kind::Drop:
                *drop = true;
                return out;
            case Reply::Kind::AcceptedReset:
            case Reply::Kind::AcceptedLinkDown: {
                const bool down = r.kind == Reply::Kind::AcceptedLinkDown;
                a.status = down ? ovra::AnswerStatus::AcceptedLinkDown : ovra::AnswerStatus::AcceptedReset;
                const Bytes f = ovra::encodeAnswer(a, m_checksum);
                out.insert(out.end(), f.begin(), f.end());
                // The acknowledgement is already in the output, so the caller gets it together
                // with the order to drop the link. After a unit reset the link stays up and the
                // loop goes on.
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
