// The class of service and VLAN pages of the "TORM" Ethernet plug-in's sheet, with their dialogs. In a
// protected pair they edit the plug-in of the active indoor unit and, offline, copy to the other one;
// VLANs are editable only while class of service is on in the unit and on the sheet's own page.
#pragma once
#include <string>
#include <vector>

#include "CfgItems/tables/TableRows.h"
#include "node-settings/BinderPage.h"
#include "ui/CfgCtrlChoice.h"
#include "ui/Dialog.h"

class CCfgPropertySheet;
class CfgCtrlRemappingTable;
class CfgCtrlVLANTable;

namespace tesk {
// A VLAN id the entry (of the given row index) may take: 1..4094 and no other row's.
bool IsVlanIdAvailable(int vlanId, int ownIndex, const std::vector<ipFenkVLANEntry>& all);
// Most VLANs a plug-in holds.
constexpr int kMaxVlans = 64;
}  // namespace tesk

class CCoSSettingsPage : public CBinderPage {
public:
    static constexpr int kEnable = 298, kMethod = 632, kRemap = 633, kModify = 634;
    static constexpr int kDefaults[4] = {650, 651, 652, 653};

    CCoSSettingsPage(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    void SetSheet(CCfgPropertySheet* sheet) { m_pSheet = sheet; }
    void exchange(fw::DataExchange& dx) override;
    bool onSetActive() override;
    void onOK() override;

    void OnEnableClicked() { UpdateControls(); }
    void OnMethodChanged() { UpdateControls(); }
    void OnListClicked();
    void OnModify();
    void UpdateControls();
    unsigned Unit() const { return m_nUnit; }
    CfgCtrlRemappingTable* Remapping() const;

private:
    unsigned m_nUnit;
    int m_nInitialCos = 0;
    bool m_bShown = false;
    bool m_bRangeCheck = false;
    CCfgPropertySheet* m_pSheet = nullptr;
};

class CoSModifyMappingDlg : public fw::Dialog {
public:
    static constexpr int kLabel = 635, kQueue = 331;
    // The queue chosen is written into value on OK only; Cancel leaves it as it was.
    explicit CoSModifyMappingDlg(CoSValue& value, QWidget* parent = nullptr);
    bool onInitDialog() override;
    void onOK() override;

private:
    CoSValue& m_value;
};

class VLANSettingsPage : public CBinderPage {
public:
    static constexpr int kCosHidden = 646, kList = 636, kNew = 637, kModify = 638, kRemove = 639;
    static constexpr int kDefaults[4] = {449, 440, 441, 442};

    VLANSettingsPage(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    void SetSheet(CCfgPropertySheet* sheet) { m_pSheet = sheet; }
    void exchange(fw::DataExchange& dx) override;
    bool onSetActive() override;
    void onOK() override;

    void OnNewVlan();
    void OnModifyVlan();
    void OnRemoveVlan();
    void OnListClicked();
    unsigned Unit() const { return m_nUnit; }
    CfgCtrlVLANTable* Vlans() const;

private:
    unsigned m_nUnit;
    bool m_bRangeCheck = false;
    bool m_bCosOnInUnit = false;
    bool m_bCosOnInSheet = false;
    CCfgCtrlCheck m_cos;
    CCfgPropertySheet* m_pSheet = nullptr;
};

class VLANNewEntryDlg : public fw::Dialog {
public:
    static constexpr int kVlanId = 439, kNotAvailable = 641;
    static constexpr int kPorts[4] = {331, 332, 333, 334};

    VLANNewEntryDlg(ipFenkVLANEntry& entry, std::vector<ipFenkVLANEntry> all, QWidget* parent = nullptr);
    bool onInitDialog() override;
    void onOK() override;
    bool Validate();

private:
    ipFenkVLANEntry& m_entry;
    std::vector<ipFenkVLANEntry> m_all;
};
