// Test host of a scripter: records log lines and completion notices as the script window would.
#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ScrScripter.h"
#include "base/MessageTarget.h"

namespace scrtest {

inline base::MessageId noticeId() {
    return base::registerMessage("ScripterNotification");
}
inline base::MessageId logId() {
    return base::registerMessage("ScripterT0FuncCall");
}

class Host : public base::MessageTarget {
public:
    explicit Host(CScrScripter& scripter) : m_scripter(scripter) {}

    bool post(base::MessageId id, std::uintptr_t, std::intptr_t lParam) override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (!alive) return false;
        if (id == logId()) {
            auto* r = reinterpret_cast<ScrLogRecord*>(lParam);
            if (r->type == kScrRecordSecret) {
                // A prompt for a command's secret: answered at once, as the user would.
                asked.emplace_back(r->text);
                if (secretAnswer && r->secret) {
                    *r->secret = *secretAnswer;
                    r->given = true;
                }
                m_scripter.ScrLogWMProcessed();
                m_cv.notify_all();
                return true;
            }
            lines.emplace_back(r->text);
            if (autoAck) m_scripter.ScrLogWMProcessed();
        } else if (id == noticeId()) {
            notices.push_back(*reinterpret_cast<const ScrNotifyRecord*>(lParam));
        }
        m_cv.notify_all();
        return true;
    }

    // Waits for the n-th notice (1-based); fails the wait after a generous real time.
    bool waitNotices(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lk(m_mutex);
        return m_cv.wait_for(lk, limit, [&] { return notices.size() >= n; });
    }
    bool waitLines(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lk(m_mutex);
        return m_cv.wait_for(lk, limit, [&] { return lines.size() >= n; });
    }
    std::vector<std::string> logLines() {
        std::lock_guard<std::mutex> g(m_mutex);
        return lines;
    }
    ScrNotifyRecord lastNotice() {
        std::lock_guard<std::mutex> g(m_mutex);
        return notices.empty() ? ScrNotifyRecord{} : notices.back();
    }
    std::size_t noticeCount() {
        std::lock_guard<std::mutex> g(m_mutex);
        return notices.size();
    }

    bool autoAck = true;
    bool alive = true;
    // The answer to a secret's prompt (nothing: the user cancels), and the prompts seen.
    std::optional<std::string> secretAnswer;
    std::vector<std::string> asked;

private:
    CScrScripter& m_scripter;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> lines;
    std::vector<ScrNotifyRecord> notices;
};

// Attaches text, registers its lines (CR LF, CR or LF ends) and compiles.
inline long compile(CScrScripter& s, const std::string& text) {
    s.AttachScript(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            s.AddALineInfoToLineRegister(static_cast<int>(start), static_cast<int>(i - start));
            if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    return s.CompileScript();
}

// A scripter wired to a recording host.
struct Rig {
    explicit Rig(bool kCommands = true) : scripter(std::make_unique<CScrScripter>(kCommands)) {
        host = std::make_shared<Host>(*scripter);
        scripter->SetCmdNMsgParams(host, noticeId());
        scripter->SetLogMessagingParams(host, logId());
    }
    ~Rig() { scripter->Halt(); }

    // Compiles, positions and runs to the end; the notice it ended with.
    ScrNotifyRecord run(const std::string& text, long* compileResult = nullptr) {
        const long r = compile(*scripter, text);
        if (compileResult) *compileResult = r;
        if (r != 0) return ScrNotifyRecord{0, 99, -1};
        int line = 0;
        scripter->GotoFirstOpCode(line);
        const std::size_t before = host->noticeCount();
        scripter->Run(1);
        host->waitNotices(before + 1);
        return host->lastNotice();
    }

    std::unique_ptr<CScrScripter> scripter;
    std::shared_ptr<Host> host;
};

}  // namespace scrtest
