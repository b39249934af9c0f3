// The "Interfaces" page of the TRESK indoor unit: Tarvex buses 1 and 2 towards the outdoor units
// (use, capacity, outdoor-unit power, guarded by the radio and its modulation and by the
// cross-connections), and bus 3 (use and capacity, unrestricted). Also the commissioning form.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "node-settings/BinderPage.h"
#include "node-settings/BusInterfacePage.h"

class CCfgList;
class QComboBox;

namespace tesk::bus {
// The TRESK page's commissioning summary.
struct TreskSummaryInput {
    bool protectedCapacity = false;
    bool modify1 = true, modify2 = true;
    bool notRead1 = false, notRead2 = false;  // a bus kept as it is because its hop's state was not read
    int use1 = 0, use2 = 0, use3 = 0;  // 1 on, 0 off, -1 not read
    std::string capacity1, capacity2, capacity3;
};
std::string TreskSummaryText(const TreskSummaryInput& in);
}  // namespace tesk::bus

class CTreskSettingTVPage : public CBinderPage {
public:
    static constexpr int kCapacity[3] = {259, 262, 123};
    static constexpr int kUse[3] = {258, 261, 209};
    static constexpr int kPower[2] = {260, 263};
    static constexpr int kGroup[3] = {228, 229, 230};
    static constexpr int kModify1 = 320, kModify2 = 321;

    // Settings sheet: dialog 322 (1IU+2OU protected) or 223; wizard: 324 or 225.
    CTreskSettingTVPage(int dialogId, unsigned unit, const std::string& type, CPrgs* sheetRunner,
                        CPrgsCfgActor* sheetActor, bool wizard);

    bool onInitDialog() override;
    bool onSetActive() override;
    bool onApply() override;
    void onOK() override;
    int onWizardNext() override;
    void OnSheetSent(bool taken) override;
    void SaveToModel() override;
    std::string GetSummaryText() override;

    // The wizard's bus table, before the page is shown.
    void SetWizardBusStates(const std::vector<tesk::bus::WizardBusState>& table) { m_wizardTable = table; }
    // Where Next hands each bus's capacity (unit, bus, capacity).
    void SetBusUseSink(std::function<void(unsigned, int, int)> sink) { m_busUse = std::move(sink); }

    bool IsProtectedCapacity() const { return m_bProtected; }
    int GetSelectedCapacity(int index) const;
    int InitialCapacity(int index) const { return m_nInitCapacity[index]; }
    int RadioType(int index) const { return m_state[index].radioType; }
    const tesk::bus::WizardBusState& BusState(int index) const { return m_state[index]; }

    void OnCapacityChanged(int index);
    void OnModifyBus1();
    void OnModifyBus2();

private:
    QComboBox* Box(int index) const;
    void FindBusRadio(int index);

    unsigned m_nUnit;
    bool m_bWizard;
    bool m_bProtected;
    std::array<CCfgList*, 3> m_pList{};
    std::array<int, 3> m_nInitCapacity{-1, -1, -1};
    std::array<int, 3> m_nInitUse{2, 2, 2};
    std::array<int, 2> m_nActivation{-1, -1};
    std::array<bool, 2> m_b16State{false, false};
    std::array<tesk::bus::WizardBusState, 2> m_state{};
    std::vector<tesk::bus::WizardBusState> m_wizardTable;
    std::function<void(unsigned, int, int)> m_busUse;
    std::vector<std::array<int, 3>> m_pendingCapacity, m_pendingUse;
};
