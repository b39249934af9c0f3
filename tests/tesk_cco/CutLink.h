// A pulled cable for the cross-connection commands: the node carries out the k-th write command, its
// answer is lost, and the link stays down (every command and every reopen fails) until the test
// reconnects.
#pragma once
#include <string>

#include "cross-connections/core/CcoCommands.h"
#include "ovra/OvraResults.h"

namespace ccotest {

class CutLink : public CcoLink, public CcoLinkSource {
public:
    // cutAfter 0: the link never breaks. backOnReopen: the first reopen after the cut brings it back.
    // cutBefore: the k-th write never reaches the node.
    CutLink(COvraCore& core, int cutAfter, bool backOnReopen = false, bool cutBefore = false)
        : m_link(&core), m_cutAfter(cutAfter), m_backOnReopen(backOnReopen), m_cutBefore(cutBefore) {}

    void Reconnect() {
        m_down = false;
        m_cutAfter = 0;
    }
    bool IsDown() const { return m_down; }
    // Write commands the node received, and the text of the one after which the link broke.
    int Writes() const { return m_writes; }
    const std::string& CutCommand() const { return m_cutCommand; }

    long Send(int unit, const std::uint8_t* request, int length, std::uint8_t* answer, int* answerLength,
              int dataFlag) override {
        if (m_down) return ovra::kLinkLost;
        const std::string text = CommandText(request, length);
        if (m_cutBefore && IsWrite(text) && m_writes + 1 == m_cutAfter) {
            ++m_writes;
            m_down = true;
            m_cutCommand = text;
            return ovra::kLinkLost;
        }
        const long r = m_link.Send(unit, request, length, answer, answerLength, dataFlag);
        if (IsWrite(text) && ++m_writes == m_cutAfter) {
            m_down = true;
            m_cutCommand = text;
            return ovra::kLinkLost;
        }
        return r;
    }
    long Reopen() override {
        if (m_down && m_backOnReopen) Reconnect();
        return m_down ? ovra::kConnectFailed : 0;
    }
    CcoLink* AcquireLink() override { return this; }

    // The commands that change the node's banks.
    static bool IsWrite(const std::string& text) {
        for (const char* w :
             {"k:14,6,1,3", "k:14,6,1,4", "k:14,6,1,5", "k:14,6,1,8", "k:14,6,1,9", "k:14,6,1,16"})
            if (text == w) return true;
        return false;
    }

private:
    static std::string CommandText(const std::uint8_t* request, int length) {
        std::string s;
        for (int i = 0; i < length && request[i] != 0 && request[i] != '\r'; ++i)
            s += static_cast<char>(request[i]);
        return s;
    }

    COvraCcoLink m_link;
    int m_cutAfter;
    bool m_backOnReopen = false;
    bool m_cutBefore = false;
    int m_writes = 0;
    bool m_down = false;
    std::string m_cutCommand;
};

}  // namespace ccotest
