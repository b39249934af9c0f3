// A scripted routed-connection component: records what the client sends, answers from a queue.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "SarnInterface.h"

namespace sirelo_test {

// Each test keeps a shared ServerLog while the client under test owns the FakeServer that writes
// to it. Access strings, routings and commands are recorded in call order; the failure flags and
// the reply queue steer what the client gets back. Replies are raw bytes or built with item(), and
// each successful Send uses up one, so a test queues them before its call.
struct ServerLog {
    std::vector<std::string> opened;
    std::vector<std::string> routings;
    std::vector<std::string> commands;
    std::deque<std::string> replies;  // next answers; an empty queue answers "\r"
    bool failOpen = false;
    bool failSend = false;
    int closes = 0;
};

class FakeServer final : public sirelo::NodeCommandServer {
public:
    explicit FakeServer(std::shared_ptr<ServerLog> log) : m_log(std::move(log)) {}
    bool Open(const std::string& access) override {
        m_log->opened.push_back(access);
        return !m_log->failOpen;
    }
    bool Close() override {
        ++m_log->closes;
        return true;
    }
    bool Send(const std::string& routing, const std::string& command, std::string& reply) override {
        m_log->routings.push_back(routing);
        m_log->commands.push_back(command);
        // The command is already logged here, so a failing send still shows in the log, but it
        // takes no reply from the queue.
        if (m_log->failSend) return false;
        if (m_log->replies.empty()) {
            reply = "\r";
        } else {
            reply = m_log->replies.front();
            m_log->replies.pop_front();
        }
        return true;
    }
    bool LastError(std::string& text) override {
        text = "OK";
        return true;
    }

private:
    std::shared_ptr<ServerLog> m_log;
};

// One typed item: flag, type, big-endian length, payload.
inline std::string item(char type, const std::string& payload, char flag = 0x02) {
    std::string s;
    s += flag;
    s += type;
    // High byte first: a payload of 300 bytes gives 0x01, 0x2C.
    s += static_cast<char>(payload.size() >> 8);
    s += static_cast<char>(payload.size() & 0xFF);
    return s + payload;
}

}  // namespace sirelo_test
