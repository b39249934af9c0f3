/*
 * Copies a check box's state, as 1 or 0, into the sheet's shared value; a null button changes
 * neither value nor known flag.
 */
#include "node-settings/CfgPropertySheet.h"

#include <QAbstractButton>

CCfgPropertySheet::CCfgPropertySheet(QWidget* parent) : fw::PropertySheet({}, parent) {}

void CCfgPropertySheet::TakeCheckState(const QAbstractButton* check) {
    if (check) m_nSharedValue = check->isChecked() ? 1 : 0;
}

void CCfgPropertySheet::SetSharedFromCheck(const QAbstractButton* check) {
    if (!check) return;
    TakeCheckState(check);
    m_bSharedKnown = true;
}
