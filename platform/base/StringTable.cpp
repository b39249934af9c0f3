/*
 * Keeps id and text pairs in a vector sorted by id, without duplicates, so that lookups can use
 * binary search. Both ways of adding append at the end and then call sortUnique, which restores
 * that order before the next lookup.
 */
#include "base/StringTable.h"

#include <algorithm>

namespace base {

namespace {
// get() returns a reference, so a missing id needs a text that outlives the call.
const std::string kEmpty;
}

void StringTable::add(std::initializer_list<Entry> entries) {
    m_entries.reserve(m_entries.size() + entries.size());
    // A null text is stored as empty, since a std::string can't be built from null; contains()
    // still reports its id.
    for (const auto& e : entries) m_entries.emplace_back(e.first, e.second ? e.second : "");
    sortUnique();
}

void StringTable::add(std::uint32_t id, std::string text) {
    m_entries.emplace_back(id, std::move(text));
    sortUnique();
}

void StringTable::sortUnique() {
    // Later additions win over earlier ones with the same id.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::uint32_t, std::string>> out;
    out.reserve(m_entries.size());
    for (auto& e : m_entries) {
        // Adding 7 "b" to a table holding 7 "a" leaves "a" first after the stable sort; "b" then
        // replaces it.
        if (!out.empty() && out.back().first == e.first)
            out.back().second = std::move(e.second);
        else
            out.push_back(std::move(e));
    }
    m_entries = std::move(out);
}

// The reference points into the table and does not survive a later add().
const std::string& StringTable::get(std::uint32_t id) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                               [](const auto& e, std::uint32_t v) { return e.first < v; });
    // The search stops at the first id not below the one asked: 5 among 3 and 8 lands on 8, hence
    // the comparison.
    if (it == m_entries.end() || it->first != id) return kEmpty;
    return it->second;
}

bool StringTable::contains(std::uint32_t id) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                               [](const auto& e, std::uint32_t v) { return e.first < v; });
    return it != m_entries.end() && it->first == id;
}

std::vector<std::uint32_t> StringTable::ids() const {
    std::vector<std::uint32_t> out;
    out.reserve(m_entries.size());
    for (const auto& e : m_entries) out.push_back(e.first);
    return out;
}

}  // namespace base
