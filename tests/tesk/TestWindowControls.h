// What the test windows' controls show (Forced Controls, Internal Tests, Measurement Interface,
// Loopbacks): the window's not-read mark on a control of each kind, the value shown, the side bar's
// control time-out box, and every control of a page in order.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "maintenance-tests/LoopbackPages.h"
#include "shell/frame/BaseFrame.h"

namespace tesktest {

// The window's not-read mark on a control of each kind; else what the control shows.
inline bool showsNotRead(const QWidget* w) {
    if (auto* loop = dynamic_cast<const CTstLoopButton*>(w)) return loop->IsShownNotRead();
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentIndex() < 0;
    if (auto* box = qobject_cast<const QCheckBox*>(w)) return box->checkState() == Qt::PartiallyChecked;
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text().isEmpty();
    // A group of radio buttons: none checked.
    for (const QRadioButton* r : w->findChildren<QRadioButton*>())
        if (r->isChecked()) return false;
    return true;
}

inline std::string shownValue(const QWidget* w) {
    if (auto* loop = dynamic_cast<const CTstLoopButton*>(w)) return loop->isChecked() ? "on" : "off";
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText().toStdString();
    if (auto* box = qobject_cast<const QCheckBox*>(w)) return std::to_string(box->checkState());
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text().toStdString();
    std::string checked;
    for (const QRadioButton* r : w->findChildren<QRadioButton*>())
        if (r->isChecked()) checked += r->text().toStdString();
    return checked;
}

template <class T>
std::vector<QWidget*> widgetsOf(QWidget* page) {
    std::vector<QWidget*> out;
    for (T* w : page->findChildren<T*>()) out.push_back(w);
    return out;
}

// The side bar's control time-out box (8506), or another of its edits (the far-end time-out, 8508).
inline QLineEdit* timeoutBoxOf(QWidget* view, int id = 8506) {
    CBaseFrame* f = static_cast<CBaseView*>(view)->GetParentFrame();
    return f && f->GetDlgBar() ? qobject_cast<QLineEdit*>(f->GetDlgBar()->Control(id)) : nullptr;
}

// Each control a page shows, in the page's order, named by its kind and number (radio buttons by
// their group), with what it shows: its value, or "Not read" where it carries the window's mark; and
// the text of each label.
inline std::vector<std::pair<std::string, std::string>> shownControls(QWidget* page) {
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<const QWidget*> groups;
    int n = 0;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page)) continue;
        const QWidget* shown = w;
        if (qobject_cast<QRadioButton*>(w)) {
            shown = w->parentWidget();
            bool seen = false;
            for (const QWidget* g : groups) seen = seen || g == shown;
            if (seen) continue;
            groups.push_back(shown);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->text().isEmpty()) out.emplace_back("label" + std::to_string(n++), label->text().toStdString());
            continue;
        } else if (!dynamic_cast<CTstLoopButton*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QCheckBox*>(w) &&
                   !qobject_cast<QLineEdit*>(w)) {
            continue;
        }
        // A combo box's own line edit is the box.
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
        out.emplace_back(std::string(w->metaObject()->className()) + std::to_string(n++),
                         showsNotRead(shown) ? std::string("Not read") : shownValue(shown));
    }
    return out;
}

}  // namespace tesktest
