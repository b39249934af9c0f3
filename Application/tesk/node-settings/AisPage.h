// The AIS settings page: what the node does while a Tarvex bus's bit error rate is above its alarm
// threshold (AIS into the 2M interfaces, or on the Ethernet plug-in disabling its SIO interface), the
// threshold and the gating time, for up to two interfaces of one unit.
#pragma once
#include <string>

#include "node-settings/BinderPage.h"

class CfgOrvuSettingsAis : public CBinderPage {
public:
    // Template 325 "AIS" (indoor units, TV plug-in) or 480 "Tarvex BER" (Ethernet plug-in).
    CfgOrvuSettingsAis(unsigned unit, const std::string& unitType, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor,
                       int templateId);

    bool onSetActive() override;
    void onOK() override;

    unsigned Unit() const { return m_nUnit; }
    int FirstInterface() const { return m_nFirst; }
    int SecondInterface() const { return m_nSecond; }
    // The unit the first interface's items belong to (0: the node).
    unsigned FirstItemsUnit() const { return m_nFirstItemsUnit; }
    unsigned ActionItem() const { return m_bPlugIn ? 1572u : 1486u; }

private:
    unsigned m_nUnit;
    int m_nFirst = -1;
    int m_nSecond = -1;
    unsigned m_nMode = 0;
    unsigned m_nFirstItemsUnit = 0;
    bool m_bBothIndoorUnits = false;
    bool m_bNodeLevelItems = true;
    bool m_bPlugIn = false;
};
