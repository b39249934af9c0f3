/*
 * Maps node names to the factories that open them, in one process-wide table; registering,
 * removing and finding each hold the same mutex, so they may come from different threads.
 */
#include <map>
#include <mutex>

#include "ovra/Transport.h"

namespace ovra {

namespace {
std::mutex g_mutex;
std::map<std::string, InProcessFactory>& registry() {
    static std::map<std::string, InProcessFactory> r;
    return r;
}
}  // namespace

void registerInProcessNode(const std::string& name, InProcessFactory factory) {
    std::lock_guard<std::mutex> g(g_mutex);
    registry()[name] = std::move(factory);
}

void unregisterInProcessNode(const std::string& name) {
    std::lock_guard<std::mutex> g(g_mutex);
    registry().erase(name);
}

// Returns a copy, so the caller runs the factory outside the lock; an unknown name gives an empty
// function.
InProcessFactory findInProcessNode(const std::string& name) {
    std::lock_guard<std::mutex> g(g_mutex);
    auto it = registry().find(name);
    return it == registry().end() ? InProcessFactory{} : it->second;
}

}  // namespace ovra
