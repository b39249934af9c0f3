// Id-to-text table of one library; texts are kept exactly as given.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace base {

class StringTable {
public:
    using Entry = std::pair<std::uint32_t, const char*>;
    StringTable() = default;
    StringTable(std::initializer_list<Entry> entries) { add(entries); }

    void add(std::initializer_list<Entry> entries);
    void add(std::uint32_t id, std::string text);

    // Empty text for a missing id.
    const std::string& get(std::uint32_t id) const;
    bool contains(std::uint32_t id) const;
    std::size_t size() const { return m_entries.size(); }
    std::vector<std::uint32_t> ids() const;

private:
    void sortUnique();
    std::vector<std::pair<std::uint32_t, std::string>> m_entries;  // sorted by id
};

}  // namespace base
