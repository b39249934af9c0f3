// Registered messages and the window-like targets they are posted to.
#pragma once
#include <cstdint>
#include <string_view>

namespace base {

using MessageId = std::uint32_t;

// One process-wide number per name; the same name always gives the same number.
MessageId registerMessage(std::string_view name);

// Something that takes posted messages (a window in the program, a recorder in tests).
// post() queues and never blocks; it may be called from any thread.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual bool post(MessageId id, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

}  // namespace base
