#include "ui/UiCalls.h"

#include <deque>
#include <mutex>

#include "ui/Messages.h"

namespace fw {

namespace {
MessageId callsWaiting() {
    static const MessageId id = registerMessage("fw.UiCallsWaiting");
    return id;
}
}  // namespace

struct UiCalls::State {
    std::mutex lock;
    std::deque<std::function<void()>> calls;
    bool posted = false;  // a message to the owner is on its way
    bool closed = false;
    std::shared_ptr<base::MessageTarget> target;
};

void UiCalls::Poster::post(std::function<void()> call) const {
    if (!m_state) return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        if (m_state->closed) return;
        m_state->calls.push_back(std::move(call));
        wake = !m_state->posted;
        m_state->posted = true;
    }
    if (wake) m_state->target->post(callsWaiting(), 0, 0);
}

UiCalls::UiCalls(QObject* owner) : m_state(std::make_shared<State>()), m_port(new MessagePort(owner)) {
    m_state->target = m_port->target();
    m_port->on(callsWaiting(), [this](std::uintptr_t, std::intptr_t) {
        drain();
        return std::intptr_t{0};
    });
}

UiCalls::~UiCalls() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        m_state->closed = true;
        dropped.swap(m_state->calls);
    }
    // The port may already be gone with its owner's children; otherwise no message reaches a dead drain.
    delete m_port.data();
}

void UiCalls::post(std::function<void()> call) const {
    Poster(m_state).post(std::move(call));
}

void UiCalls::drain() {
    if (m_draining) {
        // A call ran an event loop of its own: the calls that came meanwhile wait for the pass under
        // way, in their order; this message is spent.
        std::lock_guard<std::mutex> g(m_state->lock);
        m_state->posted = false;
        return;
    }
    // One batch per message: a pass that went on until no call waited would never give the user's
    // clicks and keys their turn while a worker keeps reporting.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        batch.swap(m_state->calls);
        m_state->posted = false;
    }
    if (batch.empty()) return;
    // A call may close the owner, and this with it.
    const std::shared_ptr<State> state = m_state;
    auto gone = [&state] {
        std::lock_guard<std::mutex> g(state->lock);
        return state->closed;
    };
    m_draining = true;
    for (auto& call : batch) {
        call();
        if (gone()) return;
    }
    m_draining = false;
    if (m_batchEnd) m_batchEnd();
    bool again = false;
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        again = !m_state->calls.empty() && !m_state->posted;
        if (again) m_state->posted = true;
    }
    if (again) m_state->target->post(callsWaiting(), 0, 0);
}

}  // namespace fw
