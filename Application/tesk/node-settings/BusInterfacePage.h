// The "Interfaces" page of a unit that drives Tarvex buses: buses 1 and 2 of an "ORVU 19" indoor unit,
// buses 3 and 4 of a "TV" plug-in unit. Per bus: in use, capacity (items 1229, 1230, 1279), guarded
// by the connected radio, the outdoor unit's future modulation, the TORM's SIO capacities and the
// cross-connections a smaller capacity would cut.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "node-settings/BinderPage.h"

class CCfgList;
class CCfgCtrl;
class CCfgObject;
class QComboBox;

namespace tesk {

// Where the bus pages ask and tell the cross-connection model. Left empty: the application's core.
struct BusCapacityHooks {
    // Below 0: a smaller capacity would cut existing cross-connections.
    std::function<long(int unit, int bus, int newCapacity, int oldCapacity)> query;
    std::function<void(int unit, int bus, int newCapacity, int oldCapacity)> capacityChanged;
    std::function<void(int unit, int bus, int newUse, int oldUse)> usageChanged;
};
BusCapacityHooks& busCapacityHooks();

namespace bus {
// Capacity attribute 1..4 stands for 2^a x 2 Mbit/s; anything else counts as 4.
int RateMbit(int capacity);
bool IsSmallerCapacity(int newCapacity, int oldCapacity);
// A radio of unit type 4 carries 4X2M only.
bool AllowedForRadio(int radioType, int capacity);
// The message a capacity choice in the sheet draws (0: none): 16-state modulation takes 8X2M and
// 16X2M only (61469), the bus must carry its SIO limit (61472). In the wizard modulation is not checked.
unsigned SelectionMessage(bool wizard, bool sixteenState, int sioLimitMbit, int capacity);

// One bus as OK sees it.
struct BusCheck {
    bool present = false;
    int selected = -1;  // capacity attribute or -1
    int initial = -1;
    int radioType = 0;
    bool hasList = false;
};
struct Refusal {
    unsigned message = 0;  // 0: accepted
    int focus = 0;         // control to focus
    bool activate = false;  // the page comes to front
};
// The radio rule (191) then the cross-connection rule (173) for the first bus, then the second;
// query is asked only for a smaller capacity and may be empty (no cross-connection model).
Refusal CheckApply(const BusCheck& first, const BusCheck& second,
                   const std::function<long(int busIndex, int newCapacity, int oldCapacity)>& query);

// The commissioning summary block of a bus page.
struct SummaryLabels {
    std::string header, line1, line2;  // empty header: a slot the summary does not name
};
// By the unit's slot: "IUA"/"IUB" name Tarvex 1 and 2, "SLOT3A"/"SLOT3B" Tarvex 3 and 4.
SummaryLabels SummaryLabelsForSlot(const std::string& slot);
struct SummaryInput {
    int ordinal = 1;  // 1: the first page of its kind opens the block
    bool protectedCapacity = false;
    bool secondBus = true;
    bool modify1 = true, modify2 = true;
    bool notRead1 = false, notRead2 = false;  // a bus kept as it is because its hop's state was not read
    int use1 = 0, use2 = 0;  // 1 on, 0 off, -1 not read
    std::string capacity1, capacity2;
};
std::string SummaryText(const SummaryLabels& labels, const SummaryInput& in);
// A bus page's use check box in the summary: 1 ticked, 0 not, -1 not read.
int UseShown(const CBinderPage& page, int control);
// A bus page's capacity in the summary: the box's text, or the not-read text while the node gave
// no capacity and the user chose none.
std::string CapacityShown(const QComboBox* box, const CCfgList* list, int initial);
// The node gave no capacity and the user chose none: selected is no value of the bus.
bool CapacityNotRead(int selected, const CCfgList* list, int initial);

// One entry of the commissioning wizard's bus table, as the bus pages need it.
struct WizardBusState {
    int radioSlot = 0;
    int radioType = 0;
    int iuSlot = 0;
    int bus = 0;
    bool hopUp = false;  // the hop works: the modify check box is shown
    bool modify = true;  // the bus may be changed
    bool notRead = false;  // the node did not give the hop's state: kept as an operating one
};

// Shared by the bus pages.
std::string MessageText(unsigned id);
// A radio of type 4 carries 4X2M only: the one entry, selected, the box disabled.
void FillCapacityBox(QComboBox* box, const CCfgList* list, int radioType);
int ModelCapacity(const CCfgList* list);  // 1..4, else -1
int SelectedCapacity(const QComboBox* box, const CCfgList* list);
int ModelUse(CCfgObject* item);  // 1 in use, else 2
int CheckedUse(CCfgCtrl* binder, CCfgObject* item);
// The cross-connection query of a unit's buses (bus index 0 is the first bus given); empty without
// a cross-connection model.
std::function<long(int, int, int)> CapacityQuery(unsigned unit, std::array<int, 2> buses);
// Tells the cross-connection model of changes the node took: {bus, new, old} each.
void TellCrossConnections(unsigned unit, const std::vector<std::array<int, 3>>& capacity,
                          const std::vector<std::array<int, 3>>& use);
}  // namespace bus
}  // namespace tesk

class COrvuSettingPage1 : public CBinderPage {
public:
    static constexpr int kGroup1 = 228, kGroup2 = 229;
    static constexpr int kUse1 = 205, kUse2 = 206;
    static constexpr int kCapacity1 = 121, kCapacity2 = 122;
    static constexpr int kPower1 = 207, kPower2 = 208;
    static constexpr int kCapacityLabel2 = 406;
    static constexpr int kCapacityLabel1 = 405;  // no id in the templates; the page names it
    // Why a bus gets another capacity than the node's (hidden while none is forced).
    static constexpr int kForced1 = 407, kForced2 = 408;

    static constexpr int kModify1 = 298, kModify2 = 299, kHeader = 1045;

    // type: "ORVU 19" or "TV".
    COrvuSettingPage1(int dialogId, unsigned unit, const std::string& type, CPrgs* sheetRunner,
                      CPrgsCfgActor* sheetActor);
    // The commissioning form (dialog 313, or 316 for the first indoor unit with 1IU+2OU protection);
    // ordinal 1 opens the summary block.
    COrvuSettingPage1(int dialogId, unsigned unit, int ordinal, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    // The wizard's protection equipment choice (1: 1IU+2OU protected), its bus table and where Next
    // hands each bus's capacity (unit, bus, capacity); before the page is shown.
    void SetWizard(int protectionEquipment, const std::vector<tesk::bus::WizardBusState>& table,
                   std::function<void(unsigned, int, int)> busUse);
    int onWizardNext() override;
    void SaveToModel() override;
    bool IsWizard() const { return m_bWizard; }
    bool IsProtectedCapacity() const { return m_bProtected; }
    const tesk::bus::WizardBusState& BusState(int i) const { return m_state[i]; }
    void OnModifyBus1();
    void OnModifyBus2();

    bool onInitDialog() override;
    bool onSetActive() override;
    bool onKillActive() override;
    bool onApply() override;
    void onOK() override;
    void OnSheetSent(bool taken) override;
    std::string GetSummaryText() override;

    int FirstBus() const { return m_nBus[0]; }
    int SecondBus() const { return m_nBus[1]; }
    static constexpr const char* kFourthBusNotRead =
        "Not read: the node did not give its protection, so whether this Tarvex is in use is not known.";
    int SioLimit(int i) const { return m_nSioLimit[i]; }
    bool SixteenState(int i) const { return m_b16State[i]; }
    // Node attribute of the bus's selected capacity; -1 for none.
    int GetSelectedCapacity(int index) const;
    int InitialCapacity(int index) const { return m_nInitCapacity[index]; }

    void OnCapacityChanged(int index);
    // Why the bus will get another capacity than the node holds, the user untouched; empty: none.
    std::string ForcedCapacityText(int index) const;

private:
    void UpdateForcedNotes();
    void FindBusRadio(int index);
    void FillCapacityList(int index);
    int GetModelUse(int index) const;
    int GetCheckedUse(int index) const;
    QComboBox* Box(int index) const;
    void Refuse(unsigned message, int focus);

    void BuildControls();

    unsigned m_nUnit;
    std::string m_strType;
    bool m_bWizard = false;
    bool m_bProtected = false;
    int m_nOrdinal = 1;
    int m_nProtectionEquipment = 0;
    tesk::bus::WizardBusState m_state[2];
    std::vector<tesk::bus::WizardBusState> m_wizardTable;
    std::function<void(unsigned, int, int)> m_busUse;
    tesk::bus::SummaryLabels m_labels;
    int m_nBus[2] = {1, 2};
    // A "TV" plug-in whose fourth Tarvex the model left out: the node's protection was not read.
    bool m_bFourthBusNotRead = false;
    CCfgList* m_pList[2] = {nullptr, nullptr};
    int m_nRadioType[2] = {0, 0};
    int m_nInitCapacity[2] = {-1, -1};
    int m_nInitUse[2] = {2, 2};
    int m_nRemembered[2] = {-1, -1};
    int m_nActivation[2] = {-1, -1};
    bool m_b16State[2] = {false, false};
    int m_nSioLimit[2] = {0, 0};
    // Changes waiting for the node to take the sheet's items: {bus, new, old}.
    std::vector<std::array<int, 3>> m_pendingCapacity, m_pendingUse;
};

// The "Interfaces" page of the two indoor units of a node in 2IU+2OU protection: bus 1 of both units
// carries the one protected hop (one capacity, box 124 mirrors box 121), bus 2 of each its own hop.
// Only the active unit's buses are checked against and told to the cross-connection model.
class COrvuSettingPage1prot : public CBinderPage {
public:
    // Boxes, use and power check boxes per bus: unit A bus 1, unit A bus 2, unit B bus 1, unit B bus 2.
    static constexpr int kBox[4] = {121, 122, 124, 123};
    static constexpr int kUse[4] = {205, 206, 209, 373};
    static constexpr int kPower[4] = {207, 208, 210, 212};

    static constexpr int kModify[3] = {298, 299, 300};  // protected hop, unit A's bus 2, unit B's bus 2

    // wizard: the commissioning form (dialog 330).
    COrvuSettingPage1prot(int dialogId, unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor,
                          bool wizard = false);
    bool onInitDialog() override;
    int onWizardNext() override;
    void SaveToModel() override;
    std::string GetSummaryText() override;
    // The wizard: whether hop 1..3 is up (left empty: the far-end manager asks the node; a failed
    // query is no hop), and where Next hands each bus's capacity (unit, bus, capacity).
    void SetWizard(std::function<bool(int hop)> hopUp, std::function<void(unsigned, int, int)> busUse);
    bool Modify(int hop) const { return m_modify[hop]; }
    void OnModify(int hop);

    bool onSetActive() override;
    bool onApply() override;
    void onOK() override;
    void OnSheetSent(bool taken) override;

    unsigned UnitA() const { return m_nUnitA; }
    unsigned UnitB() const { return m_nUnitB; }
    unsigned ActiveUnit() const { return m_nActive; }
    // Capacity attribute of a bus's selection (k as in kBox); -1 for none.
    int GetSelectedCapacity(int k) const;
    int InitialCapacity(int k) const { return m_nInitCapacity[k]; }

    void OnProtectedCapacityChanged();

private:
    QComboBox* Box(int k) const;
    unsigned UnitOf(int k) const { return k < 2 ? m_nUnitA : m_nUnitB; }

    bool m_bWizard = false;
    bool m_hopUp[3] = {false, false, false};
    bool m_hopNotRead[3] = {false, false, false};  // the node did not say whether the hop is up
    bool m_modify[3] = {true, true, true};
    std::function<bool(int)> m_hopQuery;
    std::function<void(unsigned, int, int)> m_busUse;
    unsigned m_nActive;
    unsigned m_nUnitA = static_cast<unsigned>(-1), m_nUnitB = static_cast<unsigned>(-1);
    CCfgList* m_pList[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_nRadioType[4] = {0, 0, 0, 0};
    int m_nInitCapacity[4] = {-1, -1, -1, -1};
    int m_nInitUse[4] = {2, 2, 2, 2};
    bool m_b16State = false;
    int m_nActivation = -1;
    std::vector<std::array<int, 3>> m_pendingCapacity, m_pendingUse;
};
