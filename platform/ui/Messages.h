// Registered window messages: a window's port takes posted messages from any thread.
#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "base/MessageTarget.h"

namespace fw {

using base::MessageId;

// Same numbers as base::registerMessage: core libraries and windows agree on a name's id.
inline MessageId registerMessage(std::string_view name) {
    return base::registerMessage(name);
}

using MessageHandler = std::function<std::intptr_t(std::uintptr_t wParam, std::intptr_t lParam)>;

class MessageMailbox;

// Owned by a window (as its child); dispatches messages on the UI thread to the handlers set with on().
// The target it hands out stays safe to use after the window is gone: post() then answers false.
class MessagePort : public QObject {
public:
    explicit MessagePort(QObject* owner);
    ~MessagePort() override;

    void on(MessageId id, MessageHandler h);
    bool handles(MessageId id) const { return m_handlers.count(id) != 0; }

    // Queues the message; never blocks; any thread.
    bool post(MessageId id, std::uintptr_t wParam, std::intptr_t lParam);
    // Runs the handler now (UI thread only); 0 when none.
    std::intptr_t send(MessageId id, std::uintptr_t wParam, std::intptr_t lParam);

    // What core libraries hold to reach this window.
    std::shared_ptr<base::MessageTarget> target() const;
    // The window is done with what its messages are about: later posts are refused and messages
    // already queued find no handler.
    void close();

    bool event(QEvent* e) override;

private:
    std::unordered_map<MessageId, MessageHandler> m_handlers;
    std::shared_ptr<MessageMailbox> m_mailbox;
};

// Posts to a port; false when it is gone.
bool post(MessagePort* port, MessageId id, std::uintptr_t wParam, std::intptr_t lParam);

// Qt's queue hands a posted event to the UI thread under locks of its own, which ThreadSanitizer
// cannot see; code that looks at events before their receiver does (an application-wide event
// filter) calls this first, saying the same in a form it can.
void acquirePostedMessages();

}  // namespace fw
