// Writing a table whose rows the node numbers itself: an added row gets the node's number, and only
// that number removes it later.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "CfgItems/tables/PendingRows.h"
#include "CfgItems/tables/TableLink.h"

namespace cfgtables {

template <typename Row>
class NodeNumberedRows {
public:
    PendingRows<Row> rows;

    // The node's rows as read; the numbers this item gave are gone.
    void takeRead(const std::vector<Row>& onNode) {
        rows.node = onNode;
        m_own.clear();
    }

    // Sends the pending removals and additions. `key` tells rows apart by content, `readNode` lists the
    // node's rows, `remove` and `add` send one command each. `nodeRowsKnown` is false for rows of a
    // file, which are only known to be new once the node's own rows are. After a send the node's table
    // is read back: every command it did not carry out stays pending and fails the write.
    template <typename Key, typename Read, typename Remove, typename Add>
    long write(bool nodeRowsKnown, Key key, Read readNode, Remove remove, Add add) {
        WriteOutcome outcome;
        const bool ownNumberRemoved = std::any_of(rows.removed.begin(), rows.removed.end(),
                                                  [&](const Row& r) { return m_own.count(r.index); });
        if ((!rows.added.empty() && !nodeRowsKnown) || ownNumberRemoved) {
            std::vector<Row> onNode;
            const long r = readNode(onNode);
            if (r < 0) return r;
            // A row still numbered by this item is found on the node by its content; one the node does
            // not hold has nothing left to remove.
            std::vector<Row> removed;
            for (auto row : rows.removed) {
                if (m_own.count(row.index)) {
                    const auto n = std::find_if(onNode.begin(), onNode.end(),
                                                [&](const Row& e) { return key(e) == key(row); });
                    if (n == onNode.end()) continue;
                    row.index = n->index;
                }
                removed.push_back(row);
            }
            rows.removed = removed;
            takeNode(onNode);
        }
        dropKnownAdditions(key);

        bool sent = false;
        std::vector<Row> stillRemoved, removedNow, stillAdded, addedNow;
        for (const auto& row : rows.removed) {
            long r = remove(row);
            if (commandFailed(r)) {
                outcome.note(r);
                stillRemoved.push_back(row);
            } else {
                removedNow.push_back(row);
                sent = true;
            }
        }
        for (const auto& row : rows.added) {
            long r = add(row);
            if (commandFailed(r)) {
                outcome.note(r);
                stillAdded.push_back(row);
            } else {
                addedNow.push_back(row);
                sent = true;
            }
        }
        rows.added = stillAdded;
        rows.removed = stillRemoved;
        if (!sent) return outcome.result;

        std::vector<Row> onNode;
        const long listed = readNode(onNode);
        if (listed < 0) {
            // Not known: the added rows keep this item's numbers until the node's are read.
            for (const auto& row : addedNow) {
                rows.node.push_back(row);
                m_own.insert(row.index);
            }
            outcome.note(listed);
            return outcome.result;
        }
        // The node gives an added row its lowest free number, so a row removed and added again in one
        // send can come back under its old number. The node's rows are therefore judged by content:
        // how many of each it lists against how many the user keeps, adds or could not remove.
        auto count = [&](const std::vector<Row>& list, const Row& like) {
            return static_cast<long>(
                std::count_if(list.begin(), list.end(), [&](const Row& e) { return key(e) == key(like); }));
        };
        auto surplus = [&](const Row& like) {
            return count(onNode, like) - count(rows.node, like) - count(addedNow, like) - count(rows.removed, like);
        };
        std::vector<Row> notRemoved, notAdded;
        for (const auto& row : removedNow) {
            const bool stillListed = std::any_of(onNode.begin(), onNode.end(), [&](const Row& n) {
                return n.index == row.index && key(n) == key(row);
            });
            if (!stillListed || surplus(row) - count(notRemoved, row) <= 0) continue;
            outcome.note(QEL_E_CFG_FUNCTIONAL_ERROR);
            notRemoved.push_back(row);
        }
        rows.removed.insert(rows.removed.end(), notRemoved.begin(), notRemoved.end());
        for (const auto& row : addedNow) {
            if (-surplus(row) - count(notAdded, row) <= 0) continue;
            outcome.note(QEL_E_CFG_FUNCTIONAL_ERROR);
            notAdded.push_back(row);
        }
        rows.added.insert(rows.added.end(), notAdded.begin(), notAdded.end());
        takeNode(onNode);
        return outcome.result;
    }

private:
    // Rows still to be removed stay out of the node rows.
    void takeNode(const std::vector<Row>& onNode) {
        rows.node.clear();
        for (const auto& n : onNode)
            if (std::none_of(rows.removed.begin(), rows.removed.end(),
                             [&](const Row& r) { return r.index == n.index; }))
                rows.node.push_back(n);
        m_own.clear();
    }
    // A row the node holds, or one added twice, is added once.
    template <typename Key>
    void dropKnownAdditions(Key key) {
        std::vector<Row> kept;
        for (const auto& a : rows.added) {
            auto same = [&](const Row& e) { return key(e) == key(a); };
            if (std::none_of(rows.node.begin(), rows.node.end(), same) &&
                std::none_of(kept.begin(), kept.end(), same))
                kept.push_back(a);
        }
        rows.added = kept;
    }

    std::set<std::uint16_t> m_own;
};

}  // namespace cfgtables
