// The core's way back to its user: node commands of transactions go through it, and every
// transaction report arrives at CBTransactionReport on the reporting thread.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "base/Event.h"
#include "base/MessageTarget.h"
#include "ovra/OvraCore.h"

class CDunmere;
class CSwmTransaction;
class CSwmCallback;

// A send request handed to the callback's message target (kind 1 menu command, 3 K command).
struct SSwmCallbackRequest {
    long kind = 0;
    long result = 0;
    short unit = 0;
    std::string command;
    long unused = 0;
    std::uint8_t* answer = nullptr;
    std::uint16_t* answerLength = nullptr;
    int option = -1;
};

// The callback's message target: requests posted to it run when its owner dispatches them on
// the owner's thread.
class CSwmCallbackCore : public base::MessageTarget {
public:
    int Attach(CSwmCallback* callback) {
        m_callback = callback;
        return 1;
    }
    bool post(base::MessageId id, std::uintptr_t wParam, std::intptr_t lParam) override;
    long OnSwmCallbackCall(std::uintptr_t wParam, SSwmCallbackRequest* request);
    bool PostCallbackMessage(SSwmCallbackRequest* request);
    // Runs the posted requests; call on the thread that owns the callback.
    void DispatchPending();

private:
    CSwmCallback* m_callback = nullptr;
    std::mutex m_mutex;
    std::deque<SSwmCallbackRequest*> m_pending;
};

class CSwmCallback {
public:
    CSwmCallback();
    virtual ~CSwmCallback();
    CSwmCallback(const CSwmCallback&) = delete;
    CSwmCallback& operator=(const CSwmCallback&) = delete;

    virtual int CBSendMenuCommand(short unit, const std::string& command, std::uint8_t* answer,
                                  std::uint16_t length) {
        return 0;
    }
    // data: {code, argument} for event 1; {step, item index, unit*} for event 6; valid during the call.
    virtual int CBTransactionReport(long tid, std::uint16_t event, std::intptr_t* data) { return 0; }

    int Attach(CDunmere* core) {
        m_parent = core;
        return 1;
    }
    CDunmere* GetParent() const { return m_parent; }
    void AttachTransaction(CSwmTransaction* t) { m_transaction = t; }
    void DetachTransaction() { m_transaction = nullptr; }
    void AttachOvraCore(COvraCore* link) { m_link = link; }
    void DetachOvraCore() { m_link = nullptr; }
    COvraCore* GetOvraCore() const { return m_link; }

    long RQSendMenuCommand(short unit, const std::string& command, std::uint8_t* answer, int& answerLength,
                           int option, COvraFenkCSError* error);
    long RQSendKCommand(short unit, const std::string& command, std::uint8_t* answer, int& answerLength, int option,
                        COvraFenkCSError* error);
    int AWSendMenuCommand(SSwmCallbackRequest* request);
    int AWSendKCommand(SSwmCallbackRequest* request);
    void CallbackFunctionReady() { m_ready->set(); }
    // The process-wide ready event ("SwmCallbackFunctionReady").
    base::Event& ReadyEvent() { return *m_ready; }
    CSwmCallbackCore& Window() { return m_window; }

private:
    long send(short unit, const std::string& command, std::uint8_t* answer, int& answerLength, int kFlag,
              int option, COvraFenkCSError* error);
    int answerRequest(SSwmCallbackRequest* request, int kFlag);

    CSwmCallbackCore m_window;
    std::shared_ptr<base::Event> m_ready;
    CSwmTransaction* m_transaction = nullptr;
    CDunmere* m_parent = nullptr;
    std::string m_className = "SwmCallback Window";
    COvraCore* m_link = nullptr;
};
