// Operating-mode strategies of the loopback pages: what each page shows, which controls it
// keeps and which loopbacks it offers, by the node's operating mode and family.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "NodeModel/LoopbackPage.h"

class CQel;
class CQelFe;
class CQelNe;
class CQelSb;
using BYTE = std::uint8_t;

// A far node as the strategies see it; the far-end model implements it.
class CQelLoopbackFarNodeIF {
public:
    virtual ~CQelLoopbackFarNodeIF() = default;
    // Its indoor unit of side 1 (A) or 2 (B); null when missing.
    virtual CQelFe* GetIndoorUnit(int side) = 0;
    // Slot byte of the hop's far radio of that side, 0xFF when missing; false without a hop object.
    virtual bool GetHopRadioSlotByte(int side, BYTE& slot) = 0;
    // Bus connection (1, 2, 3, or 0 for none) of the far outdoor unit at slot.
    virtual long QueryOUBFIConnection(BYTE slot, int& connection) = 0;
    virtual CQelFe* FindFe(BYTE slot) = 0;
};

// The far-end manager as the strategies see it; the far-end model implements it beside CQelFemIF.
class CQelLoopbackFemIF {
public:
    virtual ~CQelLoopbackFemIF() = default;
    // Below 1 when no hop has its near radio at slot.
    virtual int GetHopIDFromNearRadio(BYTE slot) = 0;
    virtual CQelLoopbackFarNodeIF* GetFarNode(int hop) = 0;
};

// What the strategies read of the node model. The default answers from the model root's
// network element; tests give their own.
class CStrategyNodeFacts {
public:
    virtual ~CStrategyNodeFacts() = default;
    virtual long QueryOperatingMode(unsigned& mode) = 0;
    virtual long QueryCcoTarvexBFIConnection(int fe, int bus, int& connection) = 0;
    // The FE number of the unit on bus of unit fe; -1 when none.
    virtual long GetFeFromTV(unsigned fe, int bus, unsigned& result) = 0;
    virtual long QScActiveIU(BYTE& slot) = 0;
    virtual long QScTransmitterOU(bool& both, BYTE& first, BYTE& second) = 0;
    virtual long QScReceiverOU(bool& both, BYTE& first, BYTE& second) = 0;
    virtual CQelFe* FindFe(unsigned fe) = 0;
    virtual CQelSb* FindSb(unsigned fe, unsigned sb) = 0;
    // Null when far-end management is not active.
    virtual CQelLoopbackFemIF* GetFarEnd() = 0;
};

// Facts of a model root; every query fails without a root or a network element.
std::unique_ptr<CStrategyNodeFacts> QelMakeStrategyNodeFacts(CQel* root);

class CStrategyOperatingMode {
public:
    virtual ~CStrategyOperatingMode() = default;

    void SetPage(CTstLoopbackPageIF* page) { m_pPage = page; }
    CTstLoopbackPageIF* GetPage() const { return m_pPage; }
    void SetModelRoot(CQel* root) { m_pQel = root; }
    CQel* GetModelRoot() const { return m_pQel; }
    // Tests answer the node queries themselves; null goes back to the model root.
    void SetNodeFacts(CStrategyNodeFacts* facts) { m_facts = facts; }

    // Connection 1, 2, 3 give code 16, 32, 48 and 0 gives -1; other values leave the code.
    void QueryTarvexBFIConnection(int fe, int bus, int& connection, int& code);

    virtual void QueryFarEndBusConnection(int& connection, int& code, int& farFe, int side);
    virtual void QueryFarEndTormUnits(int& a, int& b, int& c, int& d);
    virtual void SetupIUPageLoopbacks() = 0;
    virtual void SetupOUPageLoopbacks() = 0;
    virtual void SetupTormPageLoopbacks();
    virtual void FinishIUPageLoopbacks() = 0;
    virtual void LabelIUPage() = 0;
    virtual void LabelOUPage();
    virtual void LabelProtHopPage();
    virtual void ShowIUPageRole(bool show, CTstLoopbackPageIF* page) {}
    virtual void ShowProtHopPageTxRx(bool show, CTstLoopbackPageIF* page) {}
    virtual void ExchangeIUPageControls(CDataExchange* dx) = 0;
    virtual void ExchangeProtHopPageControls(CDataExchange* dx) = 0;
    virtual void InitIUPage() = 0;
    virtual void InitProtHopPage() = 0;
    virtual void SetIUPageButtons(int kind) = 0;
    virtual void SetIUPageUnits(int list) = 0;
    virtual void MapIUPageButton(int kind, int index, CTstLoopback* loopback) = 0;
    virtual void SetProtHopPageButtons() = 0;

protected:
    CStrategyNodeFacts* Facts();
    unsigned OperatingMode();
    // Parent's slot name, ":Tarvex" and the first of the digits 1-4 in the unit's slot name.
    static std::string BusLabel(CQelFe* unit);
    static std::string SlotName(CQelFe* unit);
    static BYTE SlotByte(CQelFe* unit);
    // The unit on bus 3 of the page's unit, -1 when none.
    int UnitOnBus3(CQelFe* unit);
    // Asks the page for a loopback of bus of unit fe; only for a bus that is connected.
    void AddBusLoopbackOf(int fe, int bus, int unitArgument);
    void AddFarEndBusLoopback(int side);
    // The far node behind the page unit's hop, and the hop; none without an active far end.
    CQelLoopbackFarNodeIF* FarNode(int* hop);
    void LabelOrMissing(int index, CQelFe* unit, bool busLabel);
    static void GiveBitmap(CToggledImageButtonIF* button, int id, bool pair);
    void SetPairButtons(int kind, int id0, int id1, int bitmap0, int bitmap1);
    void MapPairButton(int kind, int index, CTstLoopback* loopback);
    void ExchangePairs(CDataExchange* dx, int kinds);
    void DestroyRange(int first, int last);
    // The page's unit to the first list and its bus-3 unit to the third; TRESK: the second only.
    void GiveUnitsToList(int list, bool onlyOwnUnit);

    CTstLoopbackPageIF* m_pPage = nullptr;
    CQel* m_pQel = nullptr;

private:
    CStrategyNodeFacts* m_facts = nullptr;
    std::unique_ptr<CStrategyNodeFacts> m_rootFacts;
    CQel* m_rootFactsOf = nullptr;
};

// Pelta node, protected with one indoor unit and two outdoor units (mode 1).
class CStrategyProtected1IU2OUORVU19 : public CStrategyOperatingMode {
public:
    void SetupIUPageLoopbacks() override;
    void SetupOUPageLoopbacks() override;
    void FinishIUPageLoopbacks() override;
    void LabelIUPage() override;
    void LabelProtHopPage() override;
    void ExchangeIUPageControls(CDataExchange* dx) override;
    void ExchangeProtHopPageControls(CDataExchange* dx) override;
    void InitIUPage() override;
    void InitProtHopPage() override;
    void SetIUPageButtons(int kind) override;
    void SetIUPageUnits(int list) override;
    void MapIUPageButton(int kind, int index, CTstLoopback* loopback) override;
    void SetProtHopPageButtons() override;
    virtual void SetupProtectedIUPageLoopbacks();
};

// TRESK node in its protected mode: one indoor unit with bus 3 of its own.
class CStrategyProtected1IU2OUTRESK : public CStrategyProtected1IU2OUORVU19 {
public:
    void SetupProtectedIUPageLoopbacks() override;
    void FinishIUPageLoopbacks() override;
    void SetIUPageUnits(int list) override;
    void MapIUPageButton(int kind, int index, CTstLoopback* loopback) override;
};

// Pelta node, single (mode 0) or protected with two indoor and two outdoor units (mode 2).
class CStrategySingleAndProt2IU2OUORVU19 : public CStrategyOperatingMode {
public:
    void SetupIUPageLoopbacks() override;
    void SetupOUPageLoopbacks() override;
    void FinishIUPageLoopbacks() override;
    void LabelIUPage() override;
    void LabelProtHopPage() override;
    void ShowIUPageRole(bool show, CTstLoopbackPageIF* page) override;
    void ShowProtHopPageTxRx(bool show, CTstLoopbackPageIF* page) override;
    void ExchangeIUPageControls(CDataExchange* dx) override;
    void ExchangeProtHopPageControls(CDataExchange* dx) override;
    void InitIUPage() override;
    void InitProtHopPage() override;
    void SetIUPageButtons(int kind) override;
    void SetIUPageUnits(int list) override;
    void MapIUPageButton(int kind, int index, CTstLoopback* loopback) override;
    void SetProtHopPageButtons() override;
};

// TRESK node, single.
class CStrategySingleTRESK : public CStrategySingleAndProt2IU2OUORVU19 {
public:
    void FinishIUPageLoopbacks() override;
    void SetIUPageUnits(int list) override;
};

// The strategy of a network element in its operating mode, when strategy is still null:
// Pelta ("ORVU19") mode 1 protected, modes 0 and 2 single-and-protected; TRESK mode 1
// protected, else single. The strategy gets the network element's model root.
long QelAdoptStrategyOperatingMode(CQelNe* ne, CStrategyOperatingMode*& strategy);
