// The mark of a control whose value the node does not have yet: its text in bold, and a line in its tip.
// The binders (CCfgCtrl) keep it on their controls; other windows set it themselves.
#pragma once
#include <functional>
#include <string>

class QWidget;

void CfgCtrlShowUnsent(QWidget* control, bool unsent);
bool CfgCtrlIsShownUnsent(const QWidget* control);

// The mark of a control that shows the node's value from an earlier read because the latest read got
// none: its text in italics, and note ("Last read <time>") and why as a line in its tip. An empty
// note takes the mark away.
void CfgCtrlShowStale(QWidget* control, const std::string& note, const std::string& why);
// The note of that mark; empty without one.
std::string CfgCtrlStaleNote(const QWidget* control);

// Calls recheck once, after the events being handled, whenever a value in a combo box, button or edit
// under root changes (by the user or by a redisplay).
void CfgCtrlWatchEdits(QWidget* root, std::function<void()> recheck);
