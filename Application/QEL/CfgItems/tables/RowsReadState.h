// Whether a table item holds the node's whole list: a read that was refused or cut short leaves its
// rows unknown (none, the part it got, or an earlier read's) until a read gets them all.
#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "base/Clock.h"

class COvraFenkCSError;

namespace cfgtables {

class RowsReadState {
public:
    virtual ~RowsReadState() = default;

    // The last read of the list failed: its rows are not the node's whole list.
    bool RowsNotRead() const { return m_notRead.load(); }
    // The rows are a whole list: the node's (a read got them all) or a node file's. A list never
    // read and never given, or whose last read failed, is no list of the node's.
    bool RowsHeld() const { return m_held.load() && !m_notRead.load(); }
    // After a failed read: the rows listed are only those a read got before it failed (maybe none),
    // not a whole list read earlier.
    bool RowsArePart() const { return m_notRead.load() && m_part.load(); }
    // The process clock (base::nowMs) of the last read that got the whole list; none before one, and
    // none for a node file's list.
    std::optional<std::int64_t> RowsReadAtMs() const {
        const std::int64_t at = m_readAtMs.load();
        if (at == kNever) return std::nullopt;
        return at;
    }
    // Why, in the user's words ("the node refused the read (illegal command)").
    std::string RowsNotReadWhy() const {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_why;
    }
    // The user's words for a failed read's result.
    static std::string FailureText(long result);
    // A failed read's result as the user is told it: a command the user's Cancel ended is mapped as
    // one the node did not answer, while the link's record (error) knows it was cancelled.
    static long FailureOf(long result, const COvraFenkCSError* error);

protected:
    void NoteRowsRead() {
        m_readAtMs = base::nowMs();
        m_held = true;
        m_notRead = false;
        m_part = false;
    }
    // A list was given as text (a node file's): its rows are a list of their own, even an empty one.
    void NoteRowsGiven() {
        m_readAtMs = kNever;
        m_held = true;
        m_part = false;
    }
    // A read drops the rows it replaces: should it fail from here, the rows are only the part it got.
    void NoteRowsReplaced() { m_part = true; }
    void NoteRowsNotRead(long result) {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_why = FailureText(result);
        m_notRead = true;
    }

    // Notes a read's outcome when it ends: not read unless done() was called.
    class ReadScope {
    public:
        // error: the item's record of the link's last failure.
        explicit ReadScope(RowsReadState& state, const COvraFenkCSError* error = nullptr)
            : m_state(state), m_error(error) {}
        ~ReadScope() {
            if (m_result < 0) m_state.NoteRowsNotRead(FailureOf(m_result, m_error));
        }
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;
        // The read's result: 0 and up got the whole list.
        long end(long result) {
            m_result = result;
            if (result >= 0) m_state.NoteRowsRead();
            return result;
        }

    private:
        RowsReadState& m_state;
        const COvraFenkCSError* m_error;
        long m_result = -1;
    };

private:
    std::atomic<bool> m_notRead{false};
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_part{false};
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> m_readAtMs{kNever};
    mutable std::mutex m_lock;
    std::string m_why;
};

}  // namespace cfgtables
