// The node's side of one link: request frames in, answer frames (or misbehaviour) out.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "nodesim/src/SimNode.h"
#include "ovra/Frame.h"

namespace sim {

class Session {
public:
    // Told one line per request: its number, unit, command text and what the node did.
    using Log = std::function<void(const std::string&)>;

    Session(std::shared_ptr<SimNode> node, bool checksum, Log log = {})
        : m_node(std::move(node)), m_decoder(checksum), m_checksum(checksum), m_log(std::move(log)) {}

    // Takes bytes from the link at the given serial speed (0: not serial) and gives the bytes
    // to send back. *drop: the node closes the link now.
    Bytes onBytes(const std::uint8_t* data, std::size_t n, int speed, bool* drop);

private:
    std::shared_ptr<SimNode> m_node;
    ovra::RequestDecoder m_decoder;
    bool m_checksum;
    Log m_log;
    long m_requests = 0;
    // The last answer, sent again when a repeated request (same id) comes in, so a repeat
    // never runs a command twice.
    bool m_haveLast = false;
    std::uint16_t m_lastId = 0;
    Bytes m_lastFrame;
};

}  // namespace sim
