// Drives the diagnostic wizard on a simulated node as a user does: to a running loopback test.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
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

// From the welcome page to a running loopback test of hop 1 that holds the loop on the node; the
// question before an intrusive test gets Yes.
inline void StartLoopback(medrin::CWizardSheet& sheet, fw::test::ScriptedInteraction& ui, sim::SimNode& node) {
    // A page just shown may not have offered Next yet.
    const auto pressNext = [&sheet] {
        return PumpUntil([&sheet] {
                   const QPushButton* next = sheet.button(fw::IdWizNext);
                   return next && next->isEnabled() && next->isVisible();
               }) &&
               sheet.pressButton(fw::IdWizNext);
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
            if (!found && item->text(0).contains("loopback")) {
                item->setCheckState(0, Qt::Checked);
                found = true;
            }
        }
    ASSERT_TRUE(found);
    ASSERT_TRUE(pressNext());
    ASSERT_EQ(sheet.activePage(), &sheet.Progress());
    ui.answerMessage(fw::IdYes);
    sheet.Progress().OnStart();
    ASSERT_TRUE(sheet.Progress().IsRunning());
    ASSERT_TRUE(PumpUntil([&node] { return LoopsOn(node) == 1; }));
}

}  // namespace medrintest
