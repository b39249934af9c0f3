// Whether a table item holds the node's whole list: a read that was refused or cut short leaves its
// rows unknown (none, the part it got, or an earlier read's) until a read gets them all.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

namespace cfgtables {

class RowsReadState {
public:
    virtual ~RowsReadState() = default;

    // The last read of the list failed: its rows are not the node's whole list.
    bool RowsNotRead() const { return m_notRead.load(); }
    // The rows are a whole list: the node's (a read got them all) or a node file's. A list never
    // read and never given, or whose last read failed, is no list of the node's.
    bool RowsHeld() const { return m_held.load() && !m_notRead.load(); }
    // Why, in the user's words ("the node refused the read (illegal command)").
    std::string RowsNotReadWhy() const {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_why;
    }
    // The user's words for a failed read's result.
    static std::string FailureText(long result);

protected:
    void NoteRowsRead() {
        m_held = true;
        m_notRead = false;
    }
    // A list was given as text (a node file's): its rows are a list of their own, even an empty one.
    void NoteRowsGiven() { m_held = true; }
    void NoteRowsNotRead(long result) {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_why = FailureText(result);
        m_notRead = true;
    }

    // Notes a read's outcome when it ends: not read unless done() was called.
    class ReadScope {
    public:
        explicit ReadScope(RowsReadState& state) : m_state(state) {}
        ~ReadScope() {
            if (m_result < 0) m_state.NoteRowsNotRead(m_result);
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
        long m_result = -1;
    };

private:
    std::atomic<bool> m_notRead{false};
    std::atomic<bool> m_held{false};
    mutable std::mutex m_lock;
    std::string m_why;
};

}  // namespace cfgtables
