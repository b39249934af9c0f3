// Writing a table whose rows the node numbers itself: an added row gets the node's number, and only
// that number removes it later.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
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
    // The node adds a row again when an add comes twice, so an add goes out once; when its answer is
    // lost, the node's table read at once tells (*lost, when given, says what is known otherwise).
    template <typename Key, typename Read, typename Remove, typename Add>
    long write(bool nodeRowsKnown, Key key, Read readNode, Remove remove, Add add,
               COvraFenkCSError* lost = nullptr) {
        WriteOutcome outcome;
        const bool ownNumberRemoved = std::any_of(rows.removed.begin(), rows.removed.end(),
                                                  [&](const Row& r) { return m_own.count(r.index); });
        // An add that may have been carried out is looked for on the node before it goes out again.
        if ((!rows.added.empty() && (!nodeRowsKnown || m_addsUnknown)) || ownNumberRemoved) {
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
            m_addsUnknown = false;
        }
        dropKnownAdditions(key);

        bool sent = false;
        std::vector<Row> stillRemoved, removedNow, stillAdded, addedNow;
        std::vector<Row> unknownRows;
        WriteOutcome unknown;
        COvraFenkCSError unknownNote;
        for (const auto& row : rows.removed) {
            long r = remove(row);
            // A removal whose answer was lost is repeated by the link, and the node refuses the repeat as
            // the number is gone: its table tells. Kept, the removal would take the row the node gives
            // that number next.
            if (refusedAsFunctional(r)) {
                std::vector<Row> onNode;
                if (readNode(onNode) >= 0 && std::none_of(onNode.begin(), onNode.end(), [&](const Row& n) {
                        return n.index == row.index && key(n) == key(row);
                    }))
                    r = ovra::kDone;
            }
            if (commandFailed(r)) {
                outcome.note(r);
                stillRemoved.push_back(row);
            } else {
                removedNow.push_back(row);
                sent = true;
            }
        }
        auto count = [&](const std::vector<Row>& list, const Row& like) {
            return static_cast<long>(
                std::count_if(list.begin(), list.end(), [&](const Row& e) { return key(e) == key(like); }));
        };
        for (const auto& row : rows.added) {
            long r = sendOnceJudged([&] { return static_cast<long>(add(row)); },
                                    [&]() -> std::optional<bool> {
                                        std::vector<Row> onNode;
                                        if (readNode(onNode) < 0) return std::nullopt;
                                        // Rows like it the node held before, took now or kept.
                                        return count(onNode, row) > count(rows.node, row) +
                                                                        count(addedNow, row) +
                                                                        count(stillRemoved, row);
                                    },
                                    lost);
            if (mayHaveBeenDone(r)) {
                // Judged by the table read back below, or before the next add.
                m_addsUnknown = true;
                commandFailed(r);
                unknown.note(r);
                if (lost) unknownNote = *lost;
                unknownRows.push_back(row);
                stillAdded.push_back(row);
            } else if (commandFailed(r)) {
                outcome.note(r);
                stillAdded.push_back(row);
            } else {
                addedNow.push_back(row);
                sent = true;
            }
        }
        rows.added = stillAdded;
        rows.removed = stillRemoved;
        // The note of an add whose outcome is not known outlives the reads that follow it.
        const auto unknownStays = [&] {
            outcome.note(unknown.result);
            if (lost && unknown.result < 0) *lost = unknownNote;
            return outcome.result;
        };
        if (!sent) return unknownStays();

        std::vector<Row> onNode;
        const long listed = readNode(onNode);
        if (listed < 0) {
            // Not known: the added rows keep this item's numbers until the node's are read.
            for (const auto& row : addedNow) {
                rows.node.push_back(row);
                m_own.insert(row.index);
            }
            outcome.note(listed);
            return unknownStays();
        }
        // The node gives an added row its lowest free number, so a row removed and added again in one
        // send can come back under its old number. The node's rows are therefore judged by content:
        // how many of each it lists against how many the user keeps, adds or could not remove.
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
        // An add whose outcome was not known is known now: a row the node holds is no longer added;
        // one it lacks was not carried out.
        if (m_addsUnknown) dropKnownAdditions(key);
        m_addsUnknown = false;
        for (const auto& row : unknownRows)
            if (count(rows.added, row) > 0) {
                outcome.note(QEL_E_CFG_COMMAND_FAILED);
                if (lost)
                    lost->SetError(ovra::kMajorTimeout, 0, ovra::kTimeout,
                                   "no answer; the node does not hold it");
            }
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
    // An add's outcome is not known (its answer lost, the node's table not read since).
    bool m_addsUnknown = false;
};

}  // namespace cfgtables
