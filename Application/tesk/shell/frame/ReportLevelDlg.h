// The question before the configuration report opens: which attributes the report shows.
#pragma once
#include "ui/Dialog.h"
#include "ui/Interaction.h"

class CReportLevelDlg : public fw::Dialog {
public:
    // Detail bits of the report level.
    enum : int { MainUnit = 1, Interfaces = 2, Faults = 4 };
    // Check boxes of the three levels.
    enum : int { IdMainUnit = 5017, IdInterfaces = 5018, IdFaults = 5019 };

    explicit CReportLevelDlg(QWidget* parent = nullptr);
    // The bits of the boxes checked when OK was pressed.
    int GetLevel() const { return m_nLevel; }

protected:
    bool onInitDialog() override;
    void exchange(fw::DataExchange& dx) override;

private:
    int m_nMainUnit = 1;
    int m_nInterfaces = 0;
    int m_nFaults = 0;
    int m_nLevel = 0;
};
