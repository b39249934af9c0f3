// A script tool controller on a real scripter, with a recording window and the engine's messages
// queued and handled on the test's thread as the window's event loop would.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ScrScripter.h"
#include "base/MessageTarget.h"
#include "scripts/core/ScrRunControl.h"

namespace scrtooltest {

struct Window : CScrRunHost {
    std::string pane;
    bool readOnly = false, debugList = false, statusBar = true;
    int gotoLine = -2, debugLine = -2, titles = 0, updates = 0;
    std::string status, shownLog;
    std::vector<std::string> boxes, statuses;

    std::string PaneText() override { return pane; }
    void ClearPane() override { pane.clear(); }
    void AppendToPane(const std::string& t) override { pane += t + "\r\n"; }
    void SetReadOnly(bool on) override { readOnly = on; }
    void GotoLine(int l) override { gotoLine = l; }
    void ShowDebugList(bool on) override { debugList = on; }
    void SelectDebugLine(int l) override { debugLine = l; }
    void LogAdded(int, const std::string& line) override { shownLog += line; }
    void LogReset(const std::string& text) override { shownLog = text; }
    void SetStatusText(const std::string& t) override {
        status = t;
        statuses.push_back(t);
    }
    bool StatusBarVisible() override { return statusBar; }
    void MessageBox(const std::string& t) override { boxes.push_back(t); }
    void TitleChanged() override { ++titles; }
    void UpdateControls() override { ++updates; }
    // The user's answer to a secret's prompt: nothing = Cancel.
    bool AskSecret(const std::string& masked, std::string& value) override {
        asked.push_back(masked);
        if (!secretAnswer) return false;
        value = *secretAnswer;
        return true;
    }
    std::optional<std::string> secretAnswer;
    std::vector<std::string> asked;
};

// Queues what the engine posts; the test hands it to the controller.
class Queue : public base::MessageTarget {
public:
    struct Item {
        bool notice;
        ScrNotifyRecord record;
        std::string text;
        bool comment;
        ScrLogRecord* secret = nullptr;  // a request for a secret; the engine waits on it
    };
    bool post(base::MessageId id, std::uintptr_t, std::intptr_t l) override {
        std::lock_guard<std::mutex> g(m);
        if (id == base::registerMessage("ScripterNotification"))
            items.push_back({true, *reinterpret_cast<const ScrNotifyRecord*>(l), {}, false});
        else {
            auto* r = reinterpret_cast<ScrLogRecord*>(l);
            items.push_back({false, {}, r->text, r->kind != 0, r->type == kScrRecordSecret ? r : nullptr});
        }
        cv.notify_all();
        return true;
    }
    bool next(Item& out, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lk(m);
        if (!cv.wait_for(lk, limit, [&] { return !items.empty(); })) return false;
        out = items.front();
        items.pop_front();
        return true;
    }

private:
    std::mutex m;
    std::condition_variable cv;
    std::deque<Item> items;
};

struct Rig {
    Rig() : scripter(std::make_unique<CScrScripter>(true)), control(*scripter, window) {
        queue = std::make_shared<Queue>();
        scripter->SetCmdNMsgParams(queue, base::registerMessage("ScripterNotification"));
        scripter->SetLogMessagingParams(queue, base::registerMessage("ScripterT0FuncCall"));
    }
    ~Rig() { scripter->Halt(); }

    // Handles queued messages until a notice has been handled; false when none came.
    bool pumpToNotice(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        Queue::Item it;
        while (queue->next(it, limit)) {
            if (it.notice) {
                control.OnNotice(it.record.mode, it.record.result, it.record.line);
                return true;
            }
            handle(it);
        }
        return false;
    }
    // A log line goes to the controller; a secret's request is answered as the window does.
    void handle(const Queue::Item& it) {
        if (it.secret) {
            std::string value;
            if (control.GiveSecret(it.text, value) && it.secret->secret) {
                *it.secret->secret = value;
                it.secret->given = true;
            }
        } else {
            control.OnLogLine(it.text, it.comment);
        }
        scripter->ScrLogWMProcessed();
    }
    // Handles one log line; false when none came.
    bool pumpLine(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        Queue::Item it;
        if (!queue->next(it, limit) || it.notice) return false;
        handle(it);
        return true;
    }

    std::unique_ptr<CScrScripter> scripter;
    Window window;
    CScrRunControl control;
    std::shared_ptr<Queue> queue;
};

}  // namespace scrtooltest
