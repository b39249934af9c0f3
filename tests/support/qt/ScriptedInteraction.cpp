/*
 * Answers message boxes, file dialogs and popup menus from three separate queues, oldest answer
 * first, and records what was asked before looking for an answer. An empty queue fails the test
 * but still returns a refusal, so the calling code runs on. Answers left over at destruction fail
 * the test too.
 */
#include "support/qt/ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <functional>

namespace fw::test {

ScriptedInteraction::ScriptedInteraction() {
    setInteraction(this);
}

ScriptedInteraction::~ScriptedInteraction() {
    setInteraction(nullptr);
    EXPECT_TRUE(m_messageAnswers.empty()) << m_messageAnswers.size() << " message answer(s) not used";
    EXPECT_TRUE(m_fileAnswers.empty()) << m_fileAnswers.size() << " file answer(s) not used";
    EXPECT_TRUE(m_popupAnswers.empty()) << m_popupAnswers.size() << " popup answer(s) not used";
}

int ScriptedInteraction::messageBox(const MessageRequest& r) {
    m_messages.push_back({r.text, r.flags, r.helpContext, r.caption});
    // The handler leaves the queue alone, so answers queued beside it count as not used at the
    // end.
    if (m_messageHandler) return m_messageHandler(r);
    if (!m_messageAnswers.empty()) {
        const int a = m_messageAnswers.front();
        m_messageAnswers.pop_front();
        return a;
    }
    ADD_FAILURE() << "unexpected message box: " << r.text;
    switch (r.flags & kButtonMask) {
        case kYesNo:
            return IdNo;
        case kOk:
            return IdOk;
        default:
            return IdCancel;
    }
}

std::optional<std::string> ScriptedInteraction::fileDialog(const FileRequest& r) {
    m_files.push_back(r);
    if (m_fileAnswers.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << r.title;
        return std::nullopt;
    }
    // A queued nullopt is an expected cancel and, unlike an empty queue, fails nothing.
    auto a = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return a;
}

int ScriptedInteraction::trackPopup(QMenu& menu, QPoint) {
    m_lastPopup.clear();
    // Flattens submenus into one list; an action without data is listed with id 0.
    std::function<void(QMenu&)> collect = [&](QMenu& m) {
        for (QAction* a : m.actions()) {
            if (a->menu())
                collect(*a->menu());
            else if (!a->isSeparator())
                m_lastPopup.emplace_back(a->data().toInt(), a->isEnabled());
        }
    };
    collect(menu);
    if (m_popupAnswers.empty()) {
        ADD_FAILURE() << "unexpected popup menu";
        return 0;
    }
    // Used up even when it cannot be chosen: 7 queued against a disabled or absent item 7 returns
    // 0 without a failure.
    const int a = m_popupAnswers.front();
    m_popupAnswers.pop_front();
    // Only an enabled item can be chosen.
    for (auto& [id, enabled] : m_lastPopup)
        if (id == a) return enabled ? a : 0;
    return 0;
}

}  // namespace fw::test
