// Calls that other threads hand to a window, run on the window's thread in the order they came.
#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace fw {

class MessagePort;

// The calls wait under a lock of ours and one message on the owner's port says that some wait: a
// worker that reports every step fills no event queue, and the hand-over is one ThreadSanitizer
// sees (Qt's own queue carries its events under locks it cannot see). A call posted once the owner
// is gone is dropped, never run.
class UiCalls {
public:
    struct State;

    // What a thread that may outlive the owner keeps: posting through it stays safe.
    class Poster {
    public:
        Poster() = default;
        void post(std::function<void()> call) const;

    private:
        friend class UiCalls;
        explicit Poster(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    explicit UiCalls(QObject* owner);
    ~UiCalls();
    UiCalls(const UiCalls&) = delete;
    UiCalls& operator=(const UiCalls&) = delete;

    // Any thread.
    void post(std::function<void()> call) const;
    Poster poster() const { return Poster(m_state); }

    // Runs on the owner's thread after each batch of calls (to paint once what the batch changed).
    void onBatchEnd(std::function<void()> f) { m_batchEnd = std::move(f); }
    // True while a batch runs (owner's thread).
    bool draining() const { return m_draining; }

private:
    void drain();

    std::shared_ptr<State> m_state;
    QPointer<MessagePort> m_port;  // a child of the owner
    std::function<void()> m_batchEnd;
    bool m_draining = false;
};

}  // namespace fw
