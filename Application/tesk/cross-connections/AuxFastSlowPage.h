// One serial line of an AUX plug-in unit (the fast or the slow channel): in use, mode, and for the
// UART mode the protocol and baud rate.
#pragma once
#include <cstdint>
#include <string>

#include "node-settings/BinderPage.h"

class CAUXSPageFastSlow : public CBinderPage {
public:
    CAUXSPageFastSlow(int fast, unsigned unit, const std::string& unitText, CPrgs* sheetRunner,
                      CPrgsCfgActor* sheetActor);

    bool onSetActive() override;
    void onOK() override;

    unsigned EditedUnit() const { return m_unit; }
    void UpdateUartControls();

    // Protected pair of indoor units: the partner of an AUX slot on the other side (17<->33 ...),
    // 0 for other slots.
    static std::uint8_t PartnerSlot(std::uint8_t slot);
    // The unit the page edits for unit: the AUX unit of the active side's partner slot when the unit
    // sits on the other side; unit itself otherwise.
    static unsigned SelectActiveSideUnit(unsigned unit);

private:
    void CopyToPartner();
    unsigned Sb() const { return m_fast ? 1u : 2u; }

    unsigned m_unit;
    bool m_fast;
};
