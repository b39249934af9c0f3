// What equipment the open node has, counted in one pass over the model: indoor and outdoor units,
// radios of each family, AUX and TORM plug-ins and the bus interfaces on each indoor unit's side.
#pragma once
#include <cstdint>
#include <string>

class CQelNe;

class CNodeComposition {
public:
    // The application's network element.
    CNodeComposition();
    explicit CNodeComposition(CQelNe* ne);

    // What counting one unit looks at.
    struct UnitFacts {
        std::string slot;
        std::string type;
        std::uint8_t slotByte = 0;
        std::uint8_t parentSlotByte = 0;
        std::uint8_t activeSlotByte = 0;  // the active indoor unit's, 0 when unknown
    };
    void Count(const UnitFacts& unit);

    bool m_bTreskNode = false;
    CQelNe* m_pNe = nullptr;
    int m_nIndoorUnits = 0;
    int m_nOutdoorUnits = 0;
    int m_nAuxUnits = 0;
    int m_nTormUnits = 0;
    int m_nActiveTvInterfaces = 0;
    int m_nStandbyTvInterfaces = 0;
    int m_nZentriRadiosOU12A = 0;
    int m_nZentriRadiosOU1 = 0;
    int m_nZentriRadios = 0;
    int m_nPolviRadios = 0;

private:
    void Walk(unsigned parent);
    void CountFe(unsigned fe);
};
