// A number edit with its spin buttons in one box: the binder works the edit under its own control
// id, the spin (its buddy) steps the value within the bound item's limits.
#pragma once
#include <QSpinBox>

#include "ui/ControlHost.h"

class CCfgObject;

namespace tesk {

// Registers the box's edit as editId and the box as spinId; the range starts wide so nothing the
// binder shows is clipped before SetSpinRange.
QSpinBox* AddSpinEdit(fw::ControlHost& host, QWidget* parent, int editId, int spinId);
// The item's limits (an integer item, signed or not), else fallbackMin..fallbackMax.
void SetSpinRange(QSpinBox* spin, const CCfgObject* item, int fallbackMin, int fallbackMax);

}  // namespace tesk
