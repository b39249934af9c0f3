// The four digital I/O lines of each AUX plug-in unit of the active indoor unit: use, direction,
// state and polarity, one unit at a time.
#pragma once
#include <array>
#include <vector>

#include "cross-connections/AuxPagesCommon.h"
#include "cross-connections/core/AuxSettingsLogic.h"
#include "node-settings/CfgPropertyPage.h"

class CCfgList;
class CCfgObject;
class CQelFe;

class CAUXIOSPage : public CCfgPropertyPage {
public:
    CAUXIOSPage(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);

    bool onSetActive() override;
    void onCancel() override;

    void SelectUnit(int index);
    int SelectedUnit() const { return m_selected; }
    int UnitCount() const { return static_cast<int>(m_units.size()); }
    // Items of unit index k, line n (1..4).
    CCfgList* Item(int k, int line, unsigned itemId) const;
    // Control ids of line n: in use, input, output, high, low, active high, active low.
    struct LineIds {
        int use, input, output, high, low, activeHigh, activeLow;
    };
    static const LineIds& Ids(int line);

private:
    void FillLine(int line);
    // Enables the state radios of the line by the direction shown.
    void EnableState(int line);
    void ApplyDirection(int line);
    void OnUse(int line);
    void OnState(int line);
    void OnActive(int line);

    struct Unit {
        CQelFe* fe = nullptr;
        bool isProtected = false;
    };
    std::vector<Unit> m_units;
    int m_selected = -1;
    bool m_first = true;
    // Every item the page may change, as the first activation found it.
    tesk::aux::ItemUndo m_undo;
    std::vector<CCfgObject*> m_items;
    auxsettings::ReadOnce<int> m_read;
};
