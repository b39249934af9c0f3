// What the operating-mode strategies ask of a loopback page of the program. The program's
// loopback pages implement these interfaces; the model never sees their widgets.
#pragma once
#include <string>

class CQelFe;
class CDataExchange;  // the page's data exchange, passed through untouched
class CTstLoopback;   // a loopback of the program's test engine, only mapped to a button
class CTstPageControl;

// A two-state picture button of a loopback page.
class CToggledImageButtonIF {
public:
    virtual ~CToggledImageButtonIF() = default;
    // The identifier that the page's data exchange binds the button to.
    virtual int GetControlId() const = 0;
    virtual void SetControlId(int id) = 0;
    // The bitmap resource now shown; -1 for none.
    virtual int GetBitmapId() const = 0;
    // Frees the previous bitmap and loads resource id; a pair button also takes its size.
    virtual void LoadBitmapResource(int id, bool takeSize) = 0;
    virtual void SetStateValue(int value) = 0;
};

class CTstLoopbackPageIF {
public:
    virtual ~CTstLoopbackPageIF() = default;

    // The unit whose loopbacks the page shows; null when none.
    virtual CQelFe* GetUnit() = 0;
    // FE number of the second unit of the protected-hop page; -1 when none.
    virtual int GetSecondUnitFe() = 0;

    // Static labels indexed from 0; false (and nothing shown) when the page has no such label.
    virtual bool SetLabel(int index, const std::string& text) = 0;
    virtual void DestroyLabel(int index) = 0;
    // Dialog items by identifier; nothing happens for an item the page does not have.
    virtual void DestroyItem(int id) = 0;
    virtual void SetItemText(int id, const std::string& text) = 0;
    // The indoor-unit page's role text control (operating mode 2).
    virtual bool HasRoleControl() = 0;
    virtual void SetRoleText(const std::string& text) = 0;

    // Indoor-unit page: the button of pair kind (1..4) at index (0 or 1); null when none.
    virtual CToggledImageButtonIF* GetPairButton(int kind, int index) = 0;
    // Protected-hop page: control (0 the position button, 1..3 its partners) of position 0..15.
    virtual CToggledImageButtonIF* GetPositionButton(int position, int control) = 0;
    virtual void MapButton(CToggledImageButtonIF* button, CTstLoopback* loopback) = 0;

    // Data exchange: a button to the control whose identifier it holds; an item to the page's
    // own control for it; an item to a given control; the check state of an item to a variable.
    virtual void ExchangeButton(CDataExchange* dx, CToggledImageButtonIF* button) = 0;
    virtual void ExchangeItem(CDataExchange* dx, int id) = 0;
    virtual void ExchangeControl(CDataExchange* dx, int id, CTstPageControl* control) = 0;
    virtual void ExchangeCheck(CDataExchange* dx, int id, int* value) = 0;
    // The two hooks of the mode-2 indoor-unit page around item 8182.
    virtual CTstPageControl* ModeTwoControl() = 0;
    virtual int* ModeTwoCheckValue() = 0;

    // The page's loopback list. unit -1 means the page's unit; title names the bus the group loops.
    virtual int AddBusLoopback(int connection, int bfiCode, int unit, const std::string& title) = 0;
    // FE numbers of far-end TORM units (hop 1 SLOT2A, hop 1 SLOT2B, hop 2 SLOT2A, d unused).
    virtual void AddFarEndTormLoopbacks(int a, int b, int c, int d) = 0;
    virtual void SetUnit1(int list, int fe) = 0;
    virtual void SetUnit2(int list, int fe) = 0;
    virtual void SetUnit3(int list, int fe) = 0;
    virtual void FinishLoopbacks1() = 0;
    virtual void FinishLoopbacks2() = 0;
};
