// The OK and Cancel buttons at the foot of the settings dialogs, right-aligned, OK the default.
#pragma once
#include <QHBoxLayout>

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
}  // namespace tesk
