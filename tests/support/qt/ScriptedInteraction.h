// A scripted stand-in for fw::Interaction: answers from a queue, records every question, and
// never shows a window. Installed for its lifetime.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/Interaction.h"

namespace fw::test {

class ScriptedInteraction : public Interaction {
public:
    ScriptedInteraction();
    ~ScriptedInteraction() override;
    ScriptedInteraction(const ScriptedInteraction&) = delete;
    ScriptedInteraction& operator=(const ScriptedInteraction&) = delete;

    // Answers, used in order. A question without a queued answer fails the test and gets the
    // box's "no" answer (Cancel, No or OK), a cancelled file dialog or no popup choice.
    void answerMessage(int id) { m_messageAnswers.push_back(id); }
    void answerFile(std::optional<std::string> path) { m_fileAnswers.push_back(std::move(path)); }
    void answerPopup(int commandId) { m_popupAnswers.push_back(commandId); }
    // Called for every message box instead of the queue when set.
    void onMessage(std::function<int(const MessageRequest&)> f) { m_messageHandler = std::move(f); }

    struct Asked {
        std::string text;
        unsigned flags;
        unsigned helpContext;
        std::string caption;
    };
    const std::vector<Asked>& messages() const { return m_messages; }
    const std::vector<FileRequest>& files() const { return m_files; }
    // The command ids (and enabled states) the last popup offered.
    const std::vector<std::pair<int, bool>>& lastPopup() const { return m_lastPopup; }
    int waitDepth() const { return m_waitDepth; }
    int beeps() const { return m_beeps; }
    void clear() {
        m_messages.clear();
        m_files.clear();
    }

    int messageBox(const MessageRequest& r) override;
    std::optional<std::string> fileDialog(const FileRequest& r) override;
    int trackPopup(QMenu& menu, QPoint globalPos) override;
    void beginWaitCursor() override { ++m_waitDepth; }
    void endWaitCursor() override {
        if (m_waitDepth > 0) --m_waitDepth;
    }
    void beep(Beep) override { ++m_beeps; }

private:
    std::deque<int> m_messageAnswers;
    std::deque<std::optional<std::string>> m_fileAnswers;
    std::deque<int> m_popupAnswers;
    std::function<int(const MessageRequest&)> m_messageHandler;
    std::vector<Asked> m_messages;
    std::vector<FileRequest> m_files;
    std::vector<std::pair<int, bool>> m_lastPopup;
    int m_waitDepth = 0;
    int m_beeps = 0;
};

}  // namespace fw::test
