// Drives the diagnostic wizard on a simulated node as a user does: to a running loopback test.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <functional>
#include <thread>

#include "nodesim/src/SimNode.h"
#include "support/qt/ScriptedInteraction.h"
#include "ui/MedrinWizard.h"

namespace medrintest {

// Units whose outdoor loop the node holds, by the node's own state.
inline int LoopsOn(sim::SimNode& node) {
    int n = 0;
    for (const auto& [key, value] : node.allValues())
        if (key.second == "sim:loop" && value == "on") ++n;
    return n;
}

// Lets the UI thread run until done() holds (a worker reports through it); false after a minute.
inline bool PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The page shown offers Next.
inline bool NextOffered(const medrin::CWizardSheet& sheet) {
    const QPushButton* next = sheet.button(fw::IdWizNext);
    return next && next->isEnabled() && next->isVisible();
}

// Calls act from the event loop once the wizard is the modal window (it may read the node before it
// shows); call it before the wizard is opened.
inline void OnceTheWizardShows(std::function<void(medrin::CWizardSheet&)> act, int looks = 0) {
    QTimer::singleShot(looks ? 10 : 0, [act = std::move(act), looks]() mutable {
        auto* sheet = dynamic_cast<medrin::CWizardSheet*>(QApplication::activeModalWidget());
        if (!sheet && looks < 3000) {
            OnceTheWizardShows(std::move(act), looks + 1);
            return;
        }
        if (!sheet) {
            ADD_FAILURE() << "the wizard did not show";
            return;
        }
        act(*sheet);
    });
}

// Presses the welcome page's Next on a node that falls silent after `answered` more answers; road
// runs from inside Next's wait on the node once a command went unanswered. False when it never ran.
inline bool NextOnANodeFallingSilent(medrin::CWizardSheet& sheet, sim::SimNode& node, int answered,
                                     const std::function<void()>& road) {
    QApplication::processEvents();  // the buttons the page set as it showed
    if (!PumpUntil([&sheet] { return NextOffered(sheet); })) return false;
    node.injectFault("*", sim::Fault::Silence, -1, 0, answered);
    const std::size_t before = node.received().size() + static_cast<std::size_t>(answered);
    bool taken = false;
    QTimer take;
    take.setInterval(5);
    QObject::connect(&take, &QTimer::timeout, [&] {
        if (node.received().size() <= before) return;
        take.stop();
        taken = true;
        road();
    });
    take.start();
    sheet.pressButton(fw::IdWizNext);  // returns once the read has ended
    take.stop();
    return taken;
}

// From the welcome page to a running test of the selection whose name holds which, until running()
// holds on the node; the question before an intrusive test gets Yes from the queue (queueYes), else
// from the caller's own answers. beforeStart runs as the test starts.
inline void StartTest(medrin::CWizardSheet& sheet, fw::test::ScriptedInteraction& ui, const char* which,
                      const std::function<bool()>& running, bool queueYes = true,
                      const std::function<void()>& beforeStart = {}) {
    // A page just shown may not have offered Next yet.
    const auto pressNext = [&sheet] {
        return PumpUntil([&sheet] { return NextOffered(sheet); }) && sheet.pressButton(fw::IdWizNext);
    };
    ASSERT_TRUE(pressNext());
    // The node's bus analysis finds faults: the pre-report comes first.
    if (sheet.activePage() == &sheet.PreReport()) {
        ASSERT_TRUE(pressNext());
    }
    ASSERT_EQ(sheet.activePage(), &sheet.Selection());
    QTreeWidgetItem* root = sheet.Selection().Tree()->topLevelItem(0);
    root->setCheckState(0, Qt::Unchecked);
    bool found = false;
    for (int g = 0; g < root->childCount(); ++g)
        for (int t = 0; t < root->child(g)->childCount(); ++t) {
            QTreeWidgetItem* item = root->child(g)->child(t);
            if (!found && item->text(0).contains(which)) {
                item->setCheckState(0, Qt::Checked);
                found = true;
            }
        }
    ASSERT_TRUE(found) << which;
    ASSERT_TRUE(pressNext());
    ASSERT_EQ(sheet.activePage(), &sheet.Progress());
    if (queueYes) ui.answerMessage(fw::IdYes);
    if (beforeStart) beforeStart();
    sheet.Progress().OnStart();
    // The run began: Start went off. A short run may already have ended on its worker, but the page
    // gives Start back only from its own event loop.
    ASSERT_FALSE(sheet.Progress().isItemEnabled(3010));
    ASSERT_TRUE(PumpUntil(running));
}

// From the welcome page to a running loopback test of hop 1 that holds the loop on the node.
inline void StartLoopback(medrin::CWizardSheet& sheet, fw::test::ScriptedInteraction& ui, sim::SimNode& node) {
    StartTest(sheet, ui, "loopback", [&node] { return LoopsOn(node) == 1; });
}

}  // namespace medrintest
