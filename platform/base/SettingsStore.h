// Settings store: registry-like keys and value names in two scopes.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace base {

// Part of the lookup key in the memory store, so the same key and name can hold a separate value
// in each scope.
enum class Scope { CurrentUser, Machine };

// Implementations supply the typed reads, writes and removal; the getters with a default are built
// on the reads and work for any store.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> readString(Scope s, const std::string& key, const std::string& name) = 0;
    virtual std::optional<std::uint32_t> readDword(Scope s, const std::string& key, const std::string& name) = 0;
    virtual bool writeString(Scope s, const std::string& key, const std::string& name, const std::string& v) = 0;
    virtual bool writeDword(Scope s, const std::string& key, const std::string& name, std::uint32_t v) = 0;
    // In the memory store, true means an entry existed and is gone; an absent name gives false.
    virtual bool remove(Scope s, const std::string& key, const std::string& name) = 0;

    // def is used only when the read gives no value: a stored empty string comes back empty.
    std::string getString(Scope s, const std::string& key, const std::string& name, const std::string& def) {
        return readString(s, key, name).value_or(def);
    }
    // A stored 0 likewise wins over def. In the memory store a name last written as text gives
    // def, as no conversion is tried.
    std::uint32_t getDword(Scope s, const std::string& key, const std::string& name, std::uint32_t def) {
        return readDword(s, key, name).value_or(def);
    }
};

// Values last only as long as the object. Each call locks for itself, so a read followed by a
// write is not one atomic step.
class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<std::string> readString(Scope s, const std::string& key, const std::string& name) override;
    std::optional<std::uint32_t> readDword(Scope s, const std::string& key, const std::string& name) override;
    bool writeString(Scope s, const std::string& key, const std::string& name, const std::string& v) override;
    bool writeDword(Scope s, const std::string& key, const std::string& name, std::uint32_t v) override;
    bool remove(Scope s, const std::string& key, const std::string& name) override;

private:
    using Key = std::tuple<Scope, std::string, std::string>;
    // Guards both maps together, so no reader sees a name between its erase from one and its
    // insert into the other.
    std::mutex m_mutex;
    std::map<Key, std::string> m_strings;
    std::map<Key, std::uint32_t> m_dwords;
};

// The process-wide store (memory until the program installs its own).
SettingsStore& settings();
void setSettings(SettingsStore* s);  // null restores the built-in memory store

// The program's own key under the current user.
inline const char* kSettingsKey = "Software\\Dravo Quandel Networks\\Vantor Manager\\Settings";

}  // namespace base
