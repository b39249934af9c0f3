// Byte transports under a link, and the registry of in-process nodes.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/Result.h"

namespace ovra {

using Bytes = std::vector<std::uint8_t>;

// One open byte stream to a node. Calls come from the link's single in-flight command.
class Transport {
public:
    virtual ~Transport() = default;
    // Writes all bytes; kLinkLost when the stream is gone.
    virtual base::Result write(const Bytes& bytes) = 0;
    // Appends what has arrived to in; waits until something arrives or deadline (on
    // base::clock()). kOk, kTimeout, or kLinkLost when the stream is gone. goOn (may be null):
    // the wait also ends (kTimeout) once it reads false.
    virtual base::Result read(Bytes& in, base::TimePoint deadline, const std::atomic<bool>* goOn) = 0;
    // Drops bytes that arrived late for an earlier request.
    virtual void discardInput() = 0;
    // Serial lines carry a checksum on each frame.
    virtual bool checksummed() const = 0;
    virtual void close() = 0;
};

// Opens an in-process node. speed: the serial speed asked for (0 when not serial).
using InProcessFactory = std::function<std::unique_ptr<Transport>(int speed)>;

// The program registers its built-in node under "demo"; tests register their own.
// A later registration under the same name replaces the earlier.
void registerInProcessNode(const std::string& name, InProcessFactory factory);
void unregisterInProcessNode(const std::string& name);
InProcessFactory findInProcessNode(const std::string& name);

}  // namespace ovra
