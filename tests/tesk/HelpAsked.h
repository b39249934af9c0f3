// The help contexts that a piece of the user's work asks for, in order (the help window stays shut).
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QWidget>
#include <functional>
#include <string>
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

// The texts of the page's shown control labels (those ending in a colon), buttons, groups and tabs that its help page (a file of the installed
// help) does not name: the page a user reads for the window speaks of the controls the window has.
inline std::vector<std::string> controlsTheHelpLeavesOut(QWidget& page, const char* helpFile) {
    QFile file(QStringLiteral(VM_HELP_DIR "/") + QString::fromUtf8(helpFile));
    if (!file.open(QIODevice::ReadOnly)) return {std::string("no help page ") + helpFile};
    QString help = QString::fromUtf8(file.readAll());
    help.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    help.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    help = help.simplified();
    std::vector<QString> texts;
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->isVisibleTo(&page) && l->text().endsWith(QLatin1Char(':'))) texts.push_back(l->text());
    for (QAbstractButton* b : page.findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&page)) texts.push_back(b->text());
    for (QGroupBox* g : page.findChildren<QGroupBox*>())
        if (g->isVisibleTo(&page)) texts.push_back(g->title());
    for (QTabBar* t : page.findChildren<QTabBar*>())
        if (t->isVisibleTo(&page))
            for (int i = 0; i < t->count(); ++i) texts.push_back(t->tabText(i));
    std::vector<std::string> missing;
    for (QString t : texts) {
        t.remove(QLatin1Char('&'));
        if (t.endsWith(QLatin1Char(':'))) t.chop(1);
        t = t.simplified();
        if (!t.isEmpty() && !help.contains(t, Qt::CaseInsensitive)) missing.push_back(t.toStdString());
    }
    return missing;
}

}  // namespace tesktest
