// The link's own framing: request and answer frames with ids, lengths and (serial) a CRC-32.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ovra/Transport.h"

namespace ovra {

// Request: 'V', kind, id (u16), unit (i32), options (u8), channel (u8), length (u16), bytes.
// Answer:  'v', status, id (u16), length (u16), bytes.
// Numbers are big-endian; a serial frame ends with the CRC-32 (u32) of everything before it.
constexpr std::uint8_t kRequestMagic = 'V';
constexpr std::uint8_t kAnswerMagic = 'v';
constexpr std::size_t kRequestHeader = 12;
constexpr std::size_t kAnswerHeader = 6;
constexpr std::size_t kChecksumSize = 4;
// Nothing a node says or is asked needs more; a longer length field is a broken frame.
constexpr std::size_t kMaxPayload = 16384;

enum class RequestKind : std::uint8_t { Menu = 1, Datalink = 2 };

enum class AnswerStatus : std::uint8_t {
    Answer = 0,            // the node's answer bytes
    Busy = 1,              // the node's management bus is busy
    AcceptedLinkDown = 2,  // accepted; the node drops the link now (unit reset and the like)
    AcceptedReset = 3,
    ChannelNotSupported = 4,
};

struct Request {
    RequestKind kind = RequestKind::Menu;
    std::uint16_t id = 0;
    std::int32_t unit = 0;
    std::uint8_t options = 0;
    std::uint8_t channel = 0;
    Bytes payload;
};

struct Answer {
    AnswerStatus status = AnswerStatus::Answer;
    std::uint16_t id = 0;
    Bytes payload;
};

Bytes encodeRequest(const Request& r, bool checksum);
Bytes encodeAnswer(const Answer& a, bool checksum);

// Takes frames out of a byte stream. Never reads past the bytes it was given; a frame that
// fails a check (magic, kind or status, length, checksum) is reported once as Bad.
enum class DecodeState { NeedMore, Frame, Bad };

class RequestDecoder {
public:
    explicit RequestDecoder(bool checksum) : m_checksum(checksum) {}
    // Appends bytes; then call next() until it answers NeedMore.
    void feed(const std::uint8_t* data, std::size_t n) { m_buf.insert(m_buf.end(), data, data + n); }
    // Frame: *out holds it and its bytes are consumed. Bad: the buffered bytes are dropped.
    DecodeState next(Request* out, std::string* why = nullptr);
    std::size_t buffered() const { return m_buf.size(); }

private:
    bool m_checksum;
    Bytes m_buf;
};

class AnswerDecoder {
public:
    explicit AnswerDecoder(bool checksum) : m_checksum(checksum) {}
    void feed(const std::uint8_t* data, std::size_t n) { m_buf.insert(m_buf.end(), data, data + n); }
    DecodeState next(Answer* out, std::string* why = nullptr);
    std::size_t buffered() const { return m_buf.size(); }
    void clear() { m_buf.clear(); }

private:
    bool m_checksum;
    Bytes m_buf;
};

}  // namespace ovra
