// Answers cut from a fuzz input one at a time; shared by the targets that script a peer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzznode {

// The answers a decoder gets, cut from the fuzz input one command at a time: a length byte
// below 0xF0, or 0xF0-0xFF whose low four bits and the next byte make a 12-bit length, then that
// many answer bytes (fewer at the input's end). Once the input is used up every command is
// refused ("?"), so each road through the model ends quickly.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::vector<std::uint8_t> next() {
        if (m_at >= m_size) return {'?'};
        std::size_t n = m_data[m_at++];
        if (n >= 0xF0) {
            n = (n & 0x0F) << 8;
            if (m_at < m_size) n |= m_data[m_at++];
        }
        if (n > m_size - m_at) n = m_size - m_at;
        std::vector<std::uint8_t> out(m_data + m_at, m_data + m_at + n);
        m_at += n;
        return out;
    }
    bool done() const { return m_at >= m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

}  // namespace fuzznode
