// Builders the settings dialogs and pages share: the OK and Cancel buttons at the foot of a dialog
// (right-aligned, OK the default), edits and buttons registered under their ids, and wrapped texts.
#pragma once
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/Dialog.h"
#include "ui/Interaction.h"

namespace tesk {
inline QHBoxLayout* OkCancelRow(fw::Dialog& dlg) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(dlg.addButton(fw::IdOk, "OK", true));
    row->addWidget(dlg.addButton(fw::IdCancel, "Cancel"));
    return row;
}

inline QLineEdit* Edit(fw::ControlHost& host, QWidget* parent, int id) {
    auto* e = new QLineEdit(parent);
    host.addControl(id, e);
    return e;
}

inline QPushButton* Button(fw::ControlHost& host, QWidget* parent, int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    host.addControl(id, b);
    return b;
}

inline QLabel* WrappedLabel(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}
}  // namespace tesk
