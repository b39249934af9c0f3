// The mark of a control whose value the node does not have yet: its text in bold, and a line in its tip.
#pragma once
#include <functional>

class QWidget;

namespace tesk {

void ShowUnsent(QWidget* control, bool unsent);
bool IsShownUnsent(const QWidget* control);

// Calls recheck once, after the events being handled, whenever a value in a combo box, button or edit
// under root changes (by the user or by a redisplay).
void WatchEdits(QWidget* root, std::function<void()> recheck);

}  // namespace tesk
