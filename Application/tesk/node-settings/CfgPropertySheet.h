// CCfgPropertySheet: the modal sheet of one unit's settings pages, with one value its pages agree on.
#pragma once
#include "ui/PropertySheet.h"

class QAbstractButton;

class CCfgPropertySheet : public fw::PropertySheet {
public:
    explicit CCfgPropertySheet(QWidget* parent = nullptr);

    int SetSharedValue(int value) { return m_nSharedValue = value; }
    int GetSharedValue() const { return m_nSharedValue; }
    void SetSharedKnown(bool known) { m_bSharedKnown = known; }
    bool IsSharedKnown() const { return m_bSharedKnown; }
    // The check box's state becomes the shared value; null changes nothing. The known flag is the
    // caller's business.
    void TakeCheckState(const QAbstractButton* check);
    // The same, and the value is known from now on.
    void SetSharedFromCheck(const QAbstractButton* check);

private:
    int m_nSharedValue = 0;
    bool m_bSharedKnown = false;
};
