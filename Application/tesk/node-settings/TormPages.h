// The "TORM" Ethernet plug-in's pages: Ethernet ports, switch operation mode and SIO interfaces. In a
// protected node the pages edit the plug-in of the active indoor unit and, offline, copy every change
// to the other indoor unit's plug-in. Class of service, when on, takes over flow control, link loss
// forwarding, the switch mode and the SIO buffers.
#pragma once
#include <string>

#include "node-settings/BinderPage.h"
#include "ui/CfgCtrlChoice.h"

class CCfgPropertySheet;
class CQelFe;
class QSlider;

namespace tesk {
// The plug-in of the active indoor unit's slot in a protected pair (operating mode 2, two indoor
// units); the unit itself in every other case.
void GetActiveTormUnit(unsigned& unit);
// The other indoor unit's plug-in of a protected pair; null otherwise.
CQelFe* FindPartnerTorm(unsigned unit);
// Offline in a protected pair: the partner's items (same id and sub-block) take the node attribute
// of the unit's own ones.
void CopyToPartnerTorm(unsigned unit, std::initializer_list<std::pair<unsigned, int>> items);
// The Tarvex bus capacity, Mbit/s, of a "Tarvex capacity" choice index (4 × 2^n).
int TarvexCapacityMbit(int index);
// The two Ethernet ports' shares, kbit/s, of a shared capacity (Mbit/s) at slider position p (of 256).
void SharedCapacityKbit(int p, int sharedMbit, float& eth1, float& eth2);
// Class of service is offered: the carrying indoor unit has feature 89 and the plug-in feature 90.
bool TormCosSupported(unsigned unit);
// The plug-in's class-of-service item, and whether a check box bound to it shows it on (the item's
// choice is the one the box shows checked).
constexpr unsigned kCosItem = 1638;
bool CosOn(CCfgCtrlCheck& cos);
}  // namespace tesk

class TormEthernetSettings : public CBinderPage {
public:
    TormEthernetSettings(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    void SetSheet(CCfgPropertySheet* sheet) { m_pSheet = sheet; }
    bool onSetActive() override;
    void onOK() override;
    unsigned Unit() const { return m_nUnit; }

private:
    unsigned m_nUnit;
    bool m_bCosSupported = false;
    bool m_bCosOn = false;
    bool m_bCosOnInSheet = false;
    CCfgCtrlCheck m_cos;
    CCfgPropertySheet* m_pSheet = nullptr;
};

class TormSioSettings : public CBinderPage {
public:
    TormSioSettings(unsigned unit, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    bool onInitDialog() override;
    bool onSetActive() override;
    void onOK() override;
    void OnSio1CapacityChanged();
    void OnSio2CapacityChanged();
    unsigned Unit() const { return m_nUnit; }
    bool SecondTarvexBound() const { return m_bSecondTarvex; }

private:
    void CheckCapacity(int capacityCombo, int tarvexCombo);
    void DisableBuffersWhenCos();

    unsigned m_nUnit;
    bool m_bSecondTarvex = true;
    bool m_bCrossConnectionWindow = false;
    bool m_bCosSupported = false;
    CCfgCtrlCheck m_cos;
};

class TormSwitchSettings : public CBinderPage {
public:
    TormSwitchSettings(unsigned unit, TormSioSettings* sioPage, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);
    void SetSheet(CCfgPropertySheet* sheet) { m_pSheet = sheet; }
    void exchange(fw::DataExchange& dx) override;
    bool onInitDialog() override;
    bool onSetActive() override;
    void onOK() override;
    void UpdateCapacityDisplay();
    void OnSharingSioChanged();
    void OnSwitchModeChanged();
    QSlider* Slider() const { return m_pSlider; }
    int SharedCapacity() const { return m_nSharedCapacity; }

private:
    QSlider* m_pSlider;
    unsigned m_nUnit;
    TormSioSettings* m_pSioPage;
    int m_nSharedCapacity = 0;
    bool m_bCosSupported = false;
    bool m_bCosOn = false;
    bool m_bCosOnInSheet = false;
    bool m_bEditable = true;
    // The slider stands for the node's capacity sharing: read, or moved by the user. Until then it
    // sits at a default, and no capacity is worked out from it.
    bool m_bSharingKnown = false;
    bool m_bSettingSlider = false;  // the page moves the slider, not the user
    CCfgCtrlCheck m_cos;
    CCfgPropertySheet* m_pSheet = nullptr;
};
