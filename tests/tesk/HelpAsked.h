// The help contexts that a piece of the user's work asks for, in order (the help window stays shut).
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/Interaction.h"

namespace tesktest {

inline std::vector<unsigned> helpAsked(const std::function<void()>& act) {
    static std::vector<unsigned> asked;
    asked.clear();
    fw::setHelpHandler([](unsigned context) { asked.push_back(context); });
    act();
    fw::setHelpHandler(nullptr);
    return asked;
}

// What a dialog's "&Help" button and F1 on one of its controls ask for.
inline std::vector<unsigned> helpOfDialog(QWidget& dialog, QWidget* control) {
    return helpAsked([&] {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Help")) b->click();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(control, &f1);
    });
}

}  // namespace tesktest
