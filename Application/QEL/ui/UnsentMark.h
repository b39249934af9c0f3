// The mark of a control whose value the node does not have yet: its text in bold, and a line in its tip.
// The binders (CCfgCtrl) keep it on their controls; other windows set it themselves.
#pragma once
#include <functional>

class QWidget;

void CfgCtrlShowUnsent(QWidget* control, bool unsent);
bool CfgCtrlIsShownUnsent(const QWidget* control);

// Calls recheck once, after the events being handled, whenever a value in a combo box, button or edit
// under root changes (by the user or by a redisplay).
void CfgCtrlWatchEdits(QWidget* root, std::function<void()> recheck);
