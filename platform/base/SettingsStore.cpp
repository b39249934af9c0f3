/*
 * Keeps settings in two maps, one for text and one for 32-bit numbers, and hands out the store the
 * process currently uses. A name holds one type at a time: each write drops the other type's entry
 * first, so a read of the wrong type finds nothing. While no store is installed, settings() falls
 * back to a memory store built on first use.
 */
#include "base/SettingsStore.h"

#include <atomic>

namespace base {

std::optional<std::string> MemorySettingsStore::readString(Scope s, const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_strings.find({s, key, name});
    if (it == m_strings.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint32_t> MemorySettingsStore::readDword(Scope s, const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_dwords.find({s, key, name});
    if (it == m_dwords.end()) return std::nullopt;
    return it->second;
}

bool MemorySettingsStore::writeString(Scope s, const std::string& key, const std::string& name, const std::string& v) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_dwords.erase({s, key, name});
    m_strings[{s, key, name}] = v;
    return true;
}

bool MemorySettingsStore::writeDword(Scope s, const std::string& key, const std::string& name, std::uint32_t v) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_strings.erase({s, key, name});
    m_dwords[{s, key, name}] = v;
    return true;
}

bool MemorySettingsStore::remove(Scope s, const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> g(m_mutex);
    // Both erases run before the results are combined; joined directly by ||, a hit in the first
    // map would skip the second.
    const bool a = m_strings.erase({s, key, name}) > 0;
    const bool b = m_dwords.erase({s, key, name}) > 0;
    return a || b;
}

namespace {
MemorySettingsStore& builtIn() {
    static MemorySettingsStore store;
    return store;
}
std::atomic<SettingsStore*> g_settings{nullptr};
}  // namespace

SettingsStore& settings() {
    SettingsStore* s = g_settings.load(std::memory_order_acquire);
    return s ? *s : builtIn();
}

// Only the pointer is kept, so the store must outlive its use through settings(). The release
// pairs with the acquire there: a thread that sees the pointer also sees the store's finished
// construction.
void setSettings(SettingsStore* s) { g_settings.store(s, std::memory_order_release); }

}  // namespace base
