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
        auto holds = [&](const Row& row, bool sameNumber) {
            return std::any_of(onNode.begin(), onNode.end(), [&](const Row& n) {
                return key(n) == key(row) && (!sameNumber || n.index == row.index);
            });
        };
        for (const auto& row : removedNow) {
            if (!holds(row, true)) continue;
            outcome.note(QEL_E_CFG_FUNCTIONAL_ERROR);
            rows.removed.push_back(row);
        }
        for (const auto& row : addedNow) {
            if (holds(row, false)) continue;
            outcome.note(QEL_E_CFG_FUNCTIONAL_ERROR);
            rows.added.push_back(row);
        }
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
