/*
 * Carries messages from any thread to handlers on the UI thread. A post wraps the message in an
 * event and queues it on the port, whose event() unpacks it and runs the handler through send().
 * Senders hold the shared mailbox rather than the port, so they can outlive it: the port detaches
 * itself when it closes or dies, and later posts answer false.
 */
#include "ui/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <mutex>

namespace fw {

namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Every post releases, every receiver acquires (see acquirePostedMessages).
std::atomic<unsigned> g_posted{0};

class MessageEvent : public QEvent {
public:
    MessageEvent(MessageId id, std::uintptr_t w, std::intptr_t l)
        : QEvent(kMessageEvent), id(id), w(w), l(l) {}
    MessageId id;
    std::uintptr_t w;
    std::intptr_t l;
};

}  // namespace

// Shared between the port and every target handed out; the port clears it when it dies.
class MessageMailbox : public base::MessageTarget {
public:
    explicit MessageMailbox(QObject* receiver) : m_receiver(receiver) {}
    bool post(MessageId id, std::uintptr_t wParam, std::intptr_t lParam) override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (!m_receiver) return false;
        // postEvent is thread-safe; holding the lock keeps the receiver alive meanwhile.
        auto* event = new MessageEvent(id, wParam, lParam);
        // Counts before queuing, so the receiver's acquire load can see this increment by the time
        // the event reaches it.
        g_posted.fetch_add(1, std::memory_order_release);
        QCoreApplication::postEvent(m_receiver, event);
        return true;
    }
    void detach() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_receiver = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject* m_receiver;
};

void acquirePostedMessages() {
    (void)g_posted.load(std::memory_order_acquire);
}

MessagePort::MessagePort(QObject* owner)
    : QObject(owner), m_mailbox(std::make_shared<MessageMailbox>(this)) {}

// Detaching waits on the mailbox's lock for a post in progress, so no thread can queue to the port
// while QObject's destructor runs.
MessagePort::~MessagePort() {
    m_mailbox->detach();
}

void MessagePort::on(MessageId id, MessageHandler h) {
    m_handlers[id] = std::move(h);
}

bool MessagePort::post(MessageId id, std::uintptr_t wParam, std::intptr_t lParam) {
    return m_mailbox->post(id, wParam, lParam);
}

// Called directly, it returns the handler's answer; for queued messages event() drops that answer.
std::intptr_t MessagePort::send(MessageId id, std::uintptr_t wParam, std::intptr_t lParam) {
    auto it = m_handlers.find(id);
    if (it == m_handlers.end()) return 0;
    // Copy: a handler may replace itself.
    MessageHandler h = it->second;
    return h(wParam, lParam);
}

void MessagePort::close() {
    m_mailbox->detach();
    m_handlers.clear();
}

std::shared_ptr<base::MessageTarget> MessagePort::target() const {
    return m_mailbox;
}

bool MessagePort::event(QEvent* e) {
    acquirePostedMessages();
    if (e->type() == kMessageEvent) {
        auto* m = static_cast<MessageEvent*>(e);
        send(m->id, m->w, m->l);
        // A posted message counts as handled even when no handler is set for its id.
        return true;
    }
    return QObject::event(e);
}

bool post(MessagePort* port, MessageId id, std::uintptr_t wParam, std::intptr_t lParam) {
    return port && port->post(id, wParam, lParam);
}

}  // namespace fw
