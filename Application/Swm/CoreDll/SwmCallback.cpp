/*
 * Brings send requests from the posting threads to the thread that owns the callback.
 * PostCallbackMessage queues a pointer, DispatchPending takes it out, OnSwmCallbackCall routes it
 * by kind, and answerRequest sends the command over the attached COvraCore and fills in the
 * request. The queue doesn't own requests, so a request and its buffers must stay alive until it
 * has been handled.
 */
#include "SwmCallback.h"

#include <map>

#include "CfgItems/QelResults.h"

namespace {

// Named events are shared by every object of the process that opens the same name.
std::shared_ptr<base::Event> namedEvent(const std::string& name) {
    static std::mutex mutex;
    // Weak pointers let an event die with its last user; the lock makes two callbacks created at
    // once end up with the same event.
    static std::map<std::string, std::weak_ptr<base::Event>> events;
    std::lock_guard<std::mutex> g(mutex);
    auto& slot = events[name];
    auto e = slot.lock();
    // Null both for a name seen for the first time and for an event whose users are all gone.
    if (!e) {
        e = std::make_shared<base::Event>(true, false);
        slot = e;
    }
    return e;
}

base::MessageId callbackMessage() {
    static const base::MessageId id = base::registerMessage("SwmCallbackMessage");
    return id;
}

}  // namespace

bool CSwmCallbackCore::post(base::MessageId id, std::uintptr_t, std::intptr_t lParam) {
    if (id != callbackMessage()) return false;
    std::lock_guard<std::mutex> g(m_mutex);
    m_pending.push_back(reinterpret_cast<SSwmCallbackRequest*>(lParam));
    return true;
}

bool CSwmCallbackCore::PostCallbackMessage(SSwmCallbackRequest* request) {
    return post(callbackMessage(), 0, reinterpret_cast<std::intptr_t>(request));
}

void CSwmCallbackCore::DispatchPending() {
    for (;;) {
        SSwmCallbackRequest* r = nullptr;
        {
            // The lock covers only the queue, not the call below: other threads can post while a
            // command runs, and a handler may post again without deadlock. Such late requests are
            // run by this same loop.
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_pending.empty()) return;
            r = m_pending.front();
            m_pending.pop_front();
        }
        OnSwmCallbackCall(0, r);
    }
}

long CSwmCallbackCore::OnSwmCallbackCall(std::uintptr_t, SSwmCallbackRequest* request) {
    if (!request) return 0;
    if (m_callback && request->kind == 1) m_callback->AWSendMenuCommand(request);
    else if (m_callback && request->kind == 3) m_callback->AWSendKCommand(request);
    else request->result = 0;
    return 0;
}

CSwmCallback::CSwmCallback() : m_ready(namedEvent("SwmCallbackFunctionReady")) {
    m_window.Attach(this);
}

CSwmCallback::~CSwmCallback() = default;

long CSwmCallback::send(short unit, const std::string& command, std::uint8_t* answer, int& answerLength, int kFlag,
                        int option, COvraFenkCSError* error) {
    // Without a link the answer and its length stay untouched.
    if (!m_link) return QEL_E_FAIL;
    return m_link->SendMenuCommand(unit, reinterpret_cast<const BYTE*>(command.data()),
                                   static_cast<int>(command.size()), answer, &answerLength, kFlag, option, -1, -1,
                                   -1, error, CString());
}

long CSwmCallback::RQSendMenuCommand(short unit, const std::string& command, std::uint8_t* answer,
                                     int& answerLength, int option, COvraFenkCSError* error) {
    return send(unit, command, answer, answerLength, 0, option, error);
}

long CSwmCallback::RQSendKCommand(short unit, const std::string& command, std::uint8_t* answer, int& answerLength,
                                  int option, COvraFenkCSError* error) {
    return send(unit, command, answer, answerLength, 1, option, error);
}

// The request's length goes into the send and comes back updated. A request without an answer
// buffer isn't sent and gets QEL_E_FAIL, yet CBSendMenuCommand and the ready event still follow.
int CSwmCallback::answerRequest(SSwmCallbackRequest* r, int kFlag) {
    int length = r->answerLength ? *r->answerLength : 0;
    r->result = r->answer ? send(r->unit, r->command, r->answer, length, kFlag, r->option, nullptr) : QEL_E_FAIL;
    // Must come before the 16-bit casts, which would turn -1 into 65535.
    if (length < 0) length = 0;
    CBSendMenuCommand(r->unit, r->command, r->answer, static_cast<std::uint16_t>(length));
    if (r->answerLength) *r->answerLength = static_cast<std::uint16_t>(length);
    // Set last, so whoever waits on the event finds the result and length already written.
    CallbackFunctionReady();
    return 0;
}

int CSwmCallback::AWSendMenuCommand(SSwmCallbackRequest* request) {
    return answerRequest(request, 0);
}

int CSwmCallback::AWSendKCommand(SSwmCallbackRequest* request) {
    return answerRequest(request, 1);
}
