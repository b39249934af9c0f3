// The last page of the commissioning wizard on a connected node: the node clock, the installation
// date, time and installer's name on the node and on chosen units, and the closing resets.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "node-settings/CfgPropertyPage.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;
class QTreeWidget;

class CCwzSignature : public CCfgPropertyPage {
public:
    static constexpr int kDate = 305;
    static constexpr int kTime = 306;
    static constexpr int kName = 117;
    static constexpr int kDateText = 115;
    static constexpr int kTimeText = 116;
    static constexpr int kUnits = 1128;
    static constexpr int kResetCounters = 1115;
    static constexpr int kResetRxAlarms = 1118;
    static constexpr int kClearHistory = 1149;
    static constexpr unsigned kTick = 1011;

    CCwzSignature(CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    ~CCwzSignature() override;

    bool onInitDialog() override;
    bool onSetActive() override;
    void onTimer(unsigned id) override;
    bool onWizardFinish() override;

    void FillUnitList(unsigned unit);
    void ResetRxLevelAlarms();
    void ClearAlarmHistory();

    QDateEdit* DatePicker() const { return m_date; }
    QTimeEdit* TimePicker() const { return m_time; }
    QTreeWidget* Units() const { return m_units; }
    bool Ticking() const;
    // The node time the pickers stand for.
    std::uint64_t PickedNodeTime() const;
    // The picked date in the program's date form.
    std::string ShownDate() const;

private:
    void UpdateHiddenTexts();
    void OnPickerChanged();

    QDateEdit* m_date = nullptr;
    QTimeEdit* m_time = nullptr;
    QLineEdit* m_name = nullptr;
    bool m_nameNotRead = false;  // the node did not give its installer's name
    QLineEdit* m_dateText = nullptr;
    QLineEdit* m_timeText = nullptr;
    QTreeWidget* m_units = nullptr;
    CCfgObject* m_items[3] = {nullptr, nullptr, nullptr};
    // The units' installation items: kept with the page, the sheet's actor lists them.
    std::vector<std::unique_ptr<CCfgObject>> m_unitItems;
    bool m_setting = false;
};
