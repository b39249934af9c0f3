#include "base/MessageTarget.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace base {

MessageId registerMessage(std::string_view name) {
    // Numbers start where the original system's registered messages start.
    static std::mutex mutex;
    static std::unordered_map<std::string, MessageId> ids;
    static MessageId next = 0xC000;
    std::lock_guard<std::mutex> g(mutex);
    auto [it, inserted] = ids.try_emplace(std::string(name), next);
    if (inserted) ++next;
    return it->second;
}

}  // namespace base
