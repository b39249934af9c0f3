// Rows of a table item as read from the node, with the user's pending removals and additions
// and a save point for each list.
#pragma once
#include <vector>

namespace cfgtables {

template <typename Row>
struct PendingRows {
    std::vector<Row> node;     // as last read, plus rows a write has sent since
    std::vector<Row> removed;  // node rows the user deleted, to be removed by the next write
    std::vector<Row> added;    // new rows, to be added by the next write

    void save() {
        m_savedNode = node;
        m_savedRemoved = removed;
        m_savedAdded = added;
    }
    void restore() {
        node = m_savedNode;
        removed = m_savedRemoved;
        added = m_savedAdded;
    }
    std::vector<Row> all() const {
        std::vector<Row> out = node;
        out.insert(out.end(), added.begin(), added.end());
        return out;
    }
    // A node row goes to the removals, an added row is dropped; false when neither matches.
    template <typename Match>
    bool remove(Match match) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (match(*it)) {
                removed.push_back(*it);
                node.erase(it);
                return true;
            }
        }
        for (auto it = added.begin(); it != added.end(); ++it) {
            if (match(*it)) {
                added.erase(it);
                return true;
            }
        }
        return false;
    }
    // A removed node row the user enters again as it was goes back to the node rows, as if never
    // removed, so the next write leaves it; nothing when no removed row matches.
    template <typename Match>
    const Row* putBack(Match match) {
        for (auto it = removed.begin(); it != removed.end(); ++it) {
            if (match(*it)) {
                node.push_back(*it);
                removed.erase(it);
                return &node.back();
            }
        }
        return nullptr;
    }
    // The same, for rows numbered by an `index` field: a removed row whose number another row took
    // meanwhile stays removed.
    template <typename Same>
    const Row* putBackUnderItsIndex(Same same) {
        return putBack([&](const Row& removed) {
            return same(removed) && !find([&](const Row& e) { return e.index == removed.index; });
        });
    }
    template <typename Match>
    const Row* find(Match match) const {
        for (const auto& r : node)
            if (match(r)) return &r;
        for (const auto& r : added)
            if (match(r)) return &r;
        return nullptr;
    }

private:
    std::vector<Row> m_savedNode, m_savedRemoved, m_savedAdded;
};

}  // namespace cfgtables
