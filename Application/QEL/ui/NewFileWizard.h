// The wizard of a new node file: the user picks the node's indoor units, plug-in units, the
// expansion unit and the radios on the Tarvex ports; the choices become equipment-structure
// records, numbered from 1 on every run.
#pragma once
#include <QPointer>
#include <memory>
#include <vector>

#include "NodeModel/FePosition.h"
#include "NodeModel/Qel.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/PropertySheet.h"

class CCfgList;
class QelNewFileWizard;

// Control ids of the pages.
enum : int {
    IDC_NFW_EXPANSION = 9828,
    IDC_NFW_IUB = 9829,
    IDC_NFW_SLOT1A = 9830,
    IDC_NFW_SLOT2A = 9831,
    IDC_NFW_SLOT3A = 9832,
    IDC_NFW_SLOT4A = 9833,
    IDC_NFW_SLOT4B = 9834,
    IDC_NFW_SLOT1B = 9835,
    IDC_NFW_SLOT2B = 9836,
    IDC_NFW_SLOT3B = 9811,
    IDC_NFW_A_TARVEX1 = 9803,
    IDC_NFW_A_SARKO1 = 9804,
    IDC_NFW_A_TARVEX2 = 9805,
    IDC_NFW_A_SARKO2 = 9806,
    IDC_NFW_B_TARVEX1 = 9807,
    IDC_NFW_B_SARKO1 = 9808,
    IDC_NFW_B_TARVEX2 = 9809,
    IDC_NFW_B_SARKO2 = 9810,
};

class CPageIndoorUnits : public fw::PropertyPage {
public:
    static constexpr int kDialogId = 9638;
    // Combo slots in this order: 1A, 2A, 3A, 4A, 4B, 1B, 2B, 3B.
    static constexpr int kCombos = 8;
    static const int kComboIds[kCombos];

    CPageIndoorUnits();
    void exchange(fw::DataExchange& dx) override;
    bool onSetActive() override;
    void onOK() override;

    CCfgCtrlCombo m_combo[kCombos];
    CCfgCtrlCheck m_expansion;
    CCfgCtrlCheck m_iuB;

    // The current choices on the page, before they are stored.
    bool ExpansionChecked() const;
    bool IuBChecked() const;
    // The unit type the combo with that id shows now.
    int ChosenType(int comboId) const;

private:
    void ApplyEnables();
};

class CPageRadios : public fw::PropertyPage {
public:
    static constexpr int kDialogId = 9640;
    // In this order: IU A Tarvex 1, Tarvex 2, Sarko 1, Sarko 2; IU B the same.
    static constexpr int kCombos = 8;
    static const int kComboIds[kCombos];

    CPageRadios();
    void exchange(fw::DataExchange& dx) override;
    bool onSetActive() override;
    void onOK() override;

    CCfgCtrlCombo m_combo[kCombos];

    // At most four radios in the node: the free combos close when four are chosen.
    void ApplyRadioLimit();

private:
    bool IsAllowed(int index) const;
    CPageIndoorUnits* IndoorUnits() const;
};

class CEndPage : public fw::PropertyPage {
public:
    static constexpr int kDialogId = 9641;
    CEndPage();
    bool onSetActive() override;
};

class QelNewFileWizard : public fw::PropertySheet {
public:
    static constexpr int kMaxRecords = 20;

    explicit QelNewFileWizard(QWidget* parent = nullptr);
    ~QelNewFileWizard() override;

    // Runs the wizard modally; true only when the user pressed Finish. The records are then
    // those of this run alone.
    bool RunWizard();
    static int ListValueToFeType(int value);

    const CQelFePosition* GetRecords() const { return m_records; }
    int GetRecordCount() const { return m_count; }
    std::vector<CQelFePosition> Records() const { return {m_records, m_records + m_count}; }

    // The pages while the wizard runs, null otherwise.
    CPageIndoorUnits* IndoorUnitsPage() const { return m_indoor.get(); }
    CPageRadios* RadiosPage() const { return m_radios.get(); }
    CEndPage* EndPage() const { return m_end.get(); }

private:
    // Equipment positions, in record order.
    enum Position {
        IUA,
        SLOT1A,
        SLOT2A,
        SLOT3A,
        OU3A,
        OU4A,
        SLOT4A,
        SLOT5A,
        OU1A,
        OU2A,
        IUB,
        SLOT1B,
        SLOT2B,
        SLOT3B,
        OU3B,
        OU4B,
        SLOT4B,
        SLOT5B,
        OU1B,
        OU2B,
        kPositions
    };
    static const std::uint8_t kPositionBytes[kPositions][3];

    void CreatePages();
    void DestroyPages();
    static int Choice(const CCfgList* item);
    void TakeChoices();
    void BuildPositions();
    void AddPosition(int position);

    CQelFePosition m_records[kMaxRecords];
    int m_count = 0;
    bool m_iuB = true;
    bool m_expansion = true;
    bool m_slot3ASarko = true;
    bool m_slot3BSarko = true;
    int m_types[kPositions] = {};
    int m_feCounter = 0;

    std::unique_ptr<CPageIndoorUnits> m_indoor;
    std::unique_ptr<CPageRadios> m_radios;
    std::unique_ptr<CEndPage> m_end;
    std::vector<std::unique_ptr<CCfgList>> m_items;
};

// Runs the wizard; the records of a finished run, QEL_E_WIZARD_CANCELLED otherwise.
long QelRunNewFileWizard(std::vector<CQelFePosition>& records, QWidget* parent = nullptr);
// Runs the wizard and builds the model of a new node file of that type from the choices.
long QelCreateNewFileWithWizard(CQel& model, QelNodeType type, QWidget* parent = nullptr);
