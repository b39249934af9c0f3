/*
 * Turns requests and answers into byte frames and cuts them back out of a stream that may arrive
 * in pieces. The encoders keep no state; each decoder works on its own buffer, which feed() fills
 * and next() checks from the front: magic, header size, kind or status, length, then checksum.
 * Both ends must agree on the checksum flag, since nothing in a frame says whether the four bytes
 * follow. The id is only carried here; matching an answer to its request is up to the caller.
 */
#include "ovra/Frame.h"

#include <cstring>

#include "base/BigEndian.h"
#include "base/Crc32.h"

namespace ovra {

namespace {

// b has room for the checksum after its first body bytes.
void putChecksum(Bytes& b, std::size_t body) {
    base::putBe32(b.data() + body, base::crc32(b.data(), body));
}

// Needs at least frameLength bytes in b, checksum included. The length is passed in because b may
// already hold the start of the next frame.
bool checksumOk(const Bytes& b, std::size_t frameLength) {
    const std::size_t body = frameLength - kChecksumSize;
    return base::crc32(b.data(), body) == base::be32(b.data() + body);
}

void fail(std::string* why, const char* text) {
    if (why) *why = text;
}

}  // namespace

Bytes encodeRequest(const Request& r, bool checksum) {
    // A payload over 16384 bytes is cut without notice, so the length always fits its 16-bit field
    // and passes the decoder's own limit.
    const std::size_t n = r.payload.size() > kMaxPayload ? kMaxPayload : r.payload.size();
    // Sized once and filled in place: one allocation per frame.
    Bytes b(kRequestHeader + n + (checksum ? kChecksumSize : 0));
    b[0] = kRequestMagic;
    b[1] = static_cast<std::uint8_t>(r.kind);
    base::putBe16(&b[2], r.id);
    // The cast keeps the bit pattern, so a unit of -1 travels as FF FF FF FF and the decoder's
    // cast back restores it.
    base::putBe32(&b[4], static_cast<std::uint32_t>(r.unit));
    b[8] = r.options;
    b[9] = r.channel;
    base::putBe16(&b[10], static_cast<std::uint16_t>(n));
    if (n > 0) std::memcpy(b.data() + kRequestHeader, r.payload.data(), n);
    if (checksum) putChecksum(b, kRequestHeader + n);
    return b;
}

Bytes encodeAnswer(const Answer& a, bool checksum) {
    const std::size_t n = a.payload.size() > kMaxPayload ? kMaxPayload : a.payload.size();
    Bytes b(kAnswerHeader + n + (checksum ? kChecksumSize : 0));
    b[0] = kAnswerMagic;
    b[1] = static_cast<std::uint8_t>(a.status);
    base::putBe16(&b[2], a.id);
    base::putBe16(&b[4], static_cast<std::uint16_t>(n));
    if (n > 0) std::memcpy(b.data() + kAnswerHeader, a.payload.data(), n);
    if (checksum) putChecksum(b, kAnswerHeader + n);
    return b;
}

DecodeState RequestDecoder::next(Request* out, std::string* why) {
    if (m_buf.empty()) return DecodeState::NeedMore;
    // One byte is enough for this check, so a wrong stream is reported without waiting for a whole
    // header.
    if (m_buf[0] != kRequestMagic) {
        m_buf.clear();
        fail(why, "not a request frame");
        return DecodeState::Bad;
    }
    if (m_buf.size() < kRequestHeader) return DecodeState::NeedMore;
    const std::uint8_t kind = m_buf[1];
    if (kind != static_cast<std::uint8_t>(RequestKind::Menu) &&
        kind != static_cast<std::uint8_t>(RequestKind::Datalink)) {
        m_buf.clear();
        fail(why, "unknown request kind");
        return DecodeState::Bad;
    }
    const std::size_t length = base::be16(&m_buf[10]);
    // Checked before waiting for the body; otherwise a broken length of 60000 would keep the
    // decoder answering NeedMore.
    if (length > kMaxPayload) {
        m_buf.clear();
        fail(why, "request longer than a frame may be");
        return DecodeState::Bad;
    }
    // With a 5-byte payload and a checksum this is 12 + 5 + 4 = 21 bytes.
    const std::size_t total = kRequestHeader + length + (m_checksum ? kChecksumSize : 0);
    if (m_buf.size() < total) return DecodeState::NeedMore;
    if (m_checksum && !checksumOk(m_buf, total)) {
        m_buf.clear();
        fail(why, "request checksum wrong");
        return DecodeState::Bad;
    }
    if (out) {
        out->kind = static_cast<RequestKind>(kind);
        out->id = base::be16(&m_buf[2]);
        out->unit = static_cast<std::int32_t>(base::be32(&m_buf[4]));
        out->options = m_buf[8];
        out->channel = m_buf[9];
        out->payload.assign(m_buf.begin() + kRequestHeader,
                            m_buf.begin() + static_cast<std::ptrdiff_t>(kRequestHeader + length));
    }
    // Only this frame goes, also when out is null; a following frame then starts at index 0, where
    // the next call expects its magic.
    m_buf.erase(m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(total));
    return DecodeState::Frame;
}

DecodeState AnswerDecoder::next(Answer* out, std::string* why) {
    if (m_buf.empty()) return DecodeState::NeedMore;
    if (m_buf[0] != kAnswerMagic) {
        m_buf.clear();
        fail(why, "not an answer frame");
        return DecodeState::Bad;
    }
    if (m_buf.size() < kAnswerHeader) return DecodeState::NeedMore;
    const std::uint8_t status = m_buf[1];
    // The statuses run from 0 to 4 without a gap, so one upper bound is enough: 5 is refused.
    if (status > static_cast<std::uint8_t>(AnswerStatus::ChannelNotSupported)) {
        m_buf.clear();
        fail(why, "unknown answer status");
        return DecodeState::Bad;
    }
    const std::size_t length = base::be16(&m_buf[4]);
    if (length > kMaxPayload) {
        m_buf.clear();
        fail(why, "answer longer than a frame may be");
        return DecodeState::Bad;
    }
    const std::size_t total = kAnswerHeader + length + (m_checksum ? kChecksumSize : 0);
    if (m_buf.size() < total) return DecodeState::NeedMore;
    if (m_checksum && !checksumOk(m_buf, total)) {
        m_buf.clear();
        fail(why, "answer checksum wrong");
        return DecodeState::Bad;
    }
    if (out) {
        out->status = static_cast<AnswerStatus>(status);
        out->id = base::be16(&m_buf[2]);
        out->payload.assign(m_buf.begin() + kAnswerHeader,
                            m_buf.begin() + static_cast<std::ptrdiff_t>(kAnswerHeader + length));
    }
    // The checksum bytes leave with the frame; left behind, they would be read as the next magic.
    m_buf.erase(m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(total));
    return DecodeState::Frame;
}

}  // namespace ovra
