/*
 * Fills the loopback pages for a unit, a hop or a far end according to the network element's type
 * and operating mode. QelAdoptStrategyOperatingMode picks the strategy, and the page then drives
 * it through m_pPage: unused controls are destroyed, the rest get ids, bitmaps and labels, and
 * loopbacks are added for the buses that are connected. The strategies read the model through
 * CStrategyNodeFacts, which ModelFacts answers from the node, casting to TRESK or Pelta where the
 * two differ. Dialog items, button kinds and the unit lists must agree across the methods of one
 * strategy, since each strategy uses only part of a shared set of controls.
 */
#include "NodeModel/LoopbackStrategies.h"

#include "NodeModel/Qel.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelNe.h"
#include "base/BusLabel.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"

namespace {

// Doubles as a value to compare with: LabelOrMissing also treats a unit whose slot name is this
// text as missing.
const char* const kMissingUnit = "Missing unit";
const char* const kNoHardware = "No hardware support";
// Marks "no unit" in unsigned unit numbers. UnitOnBus3 turns it into -1, the form the pages'
// signed unit numbers use.
constexpr unsigned kNoUnit = 0xFFFFFFFF;

// Turns a connection number into the loopback code: 1 to 3 give 16 times the number, so 2 gives
// 32, and 0 gives -1 for not connected. Another number keeps the caller's code, which is -1 where
// the callers here start with it.
int BfiCode(int connection, int code) {
    switch (connection) {
        case 0:
            return -1;
        case 1:
            return 16;
        case 2:
            return 32;
        case 3:
            return 48;
        default:
            return code;
    }
}

// Only a connection that the query found names a bus that has a loopback.
bool Connected(int connection, int code) {
    // Both tests count: callers start with -1 and -1, so a query that fails or finds nothing is
    // turned down here and no loopback is added.
    return connection >= 1 && connection <= 3 && code > 0;
}

}  // namespace

CStrategyNodeFacts* CStrategyOperatingMode::Facts() {
    // Facts that were handed in win over the model. Otherwise one ModelFacts is made on first use
    // and kept, and made again when m_pQel has changed, so that answers do not come from an
    // earlier root.
    if (m_facts) return m_facts;
    if (!m_rootFacts || m_rootFactsOf != m_pQel) {
        m_rootFacts = QelMakeStrategyNodeFacts(m_pQel);
        m_rootFactsOf = m_pQel;
    }
    return m_rootFacts.get();
}

// A failed query gives 0, the same as operating mode 0, so callers then act as they do in that
// mode.
unsigned CStrategyOperatingMode::OperatingMode() {
    unsigned mode = 0;
    if (Facts()->QueryOperatingMode(mode) < 0) return 0;
    return mode;
}

// On failure code keeps the caller's value, but connection may already have been changed by the
// query. Callers should start both at -1 and test them with Connected.
void CStrategyOperatingMode::QueryTarvexBFIConnection(int fe, int bus, int& connection, int& code) {
    if (!m_pQel && !m_facts) return;
    if (Facts()->QueryCcoTarvexBFIConnection(fe, bus, connection) < 0) return;
    code = BfiCode(connection, code);
}

std::string CStrategyOperatingMode::SlotName(CQelFe* unit) {
    std::string name;
    if (unit) unit->GetFeSlotname(name);
    return name;
}

BYTE CStrategyOperatingMode::SlotByte(CQelFe* unit) {
    BYTE slot = 0;
    if (unit) unit->GetFeSlotByte(slot);
    return slot;
}

// Joins the parent's slot name with the bus digit found in the unit's own slot name. The digits
// are tried in the order 1 to 4, not by their place in the name, so a name holding "21" gives bus
// 1. Without a digit the bus part stays empty.
std::string CStrategyOperatingMode::BusLabel(CQelFe* unit) {
    const std::string own = SlotName(unit);
    std::string bus;
    for (const char digit : {'1', '2', '3', '4'}) {
        if (own.find(digit) != std::string::npos) {
            bus = std::string(1, digit);
            break;
        }
    }
    return base::TarvexBusLabel(SlotName(unit ? unit->GetParentFe() : nullptr), bus);
}

// Number of the unit that carries bus 3 for this unit, or -1 when there is no unit, the query
// fails or no unit is found. Callers take any value below 0 as "no bus 3".
int CStrategyOperatingMode::UnitOnBus3(CQelFe* unit) {
    if (!unit) return -1;
    unsigned fe = kNoUnit;
    if (Facts()->GetFeFromTV(unit->GetFeNumber(), 3, fe) < 0) return -1;
    return fe == kNoUnit ? -1 : static_cast<int>(fe);
}

// Adds the loopback of one bus if the bus is connected. A negative unitArgument stands for the
// page's own unit, otherwise it is the unit that is looped. For example, bus 1 with connection 2
// is added with code 32 under the title "Tarvex 1 tributaries".
void CStrategyOperatingMode::AddBusLoopbackOf(int fe, int bus, int unitArgument) {
    int connection = -1, code = -1;
    QueryTarvexBFIConnection(fe, bus, connection, code);
    if (!Connected(connection, code)) return;
    // The connection number says where the bus goes, not which bus it is: the title names the bus,
    // and its unit when the group is another unit's.
    CQelFe* own = m_pPage->GetUnit();
    // A unit passed explicitly may still be the page's own one, and then the short title without a
    // unit name is enough.
    const bool ownBus = unitArgument < 0 || (own && static_cast<int>(own->GetFeNumber()) == fe);
    const std::string name = ownBus ? "Tarvex " + std::to_string(bus)
                                    : base::TarvexBusLabel(SlotName(Facts()->FindFe(static_cast<unsigned>(fe))), bus);
    m_pPage->AddBusLoopback(connection, code, unitArgument, name + " tributaries");
}

// Adds the far node's bus loopback for one side, 1 or 2. It needs both a connected bus and a far
// indoor unit, because QueryFarEndBusConnection can find one without the other.
void CStrategyOperatingMode::AddFarEndBusLoopback(int side) {
    int connection = -1, code = -1, farFe = -1;
    QueryFarEndBusConnection(connection, code, farFe, side);
    // A far end without that indoor unit has no unit to loop: -1 would mean the page's own unit.
    if (!Connected(connection, code) || farFe < 0) return;
    // Both sides' groups loop the far node's tributaries: the far indoor unit tells them apart.
    CQelLoopbackFarNodeIF* farNode = FarNode(nullptr);
    std::string indoor = SlotName(farNode ? farNode->GetIndoorUnit(side) : nullptr);
    // Without a slot name the side decides the text, so that the titles of the two sides still
    // differ.
    if (indoor.empty()) indoor = side == 2 ? "IUB" : "IUA";
    m_pPage->AddBusLoopback(connection, code, farFe, "Far-end " + indoor + " tributaries");
}

// Finds the far node across the hop that starts at the page's unit, which is looked up by its slot
// byte as the near radio. A hop below 1 means there is none. hopOut is written as soon as the hop
// is known, even if the far node then turns out to be null.
CQelLoopbackFarNodeIF* CStrategyOperatingMode::FarNode(int* hopOut) {
    CQelFe* unit = m_pPage ? m_pPage->GetUnit() : nullptr;
    CQelLoopbackFemIF* fem = unit ? Facts()->GetFarEnd() : nullptr;
    if (!fem) return nullptr;
    const int hop = fem->GetHopIDFromNearRadio(SlotByte(unit));
    if (hop < 1) return nullptr;
    if (hopOut) *hopOut = hop;
    return fem->GetFarNode(hop);
}

// Reads where the far radio's bus goes and which far indoor unit belongs to the side. The outputs
// are set one by one and keep the caller's values where a step fails, so the caller has to preset
// them and check each.
void CStrategyOperatingMode::QueryFarEndBusConnection(int& connection, int& code, int& farFe, int side) {
    int hop = 0;
    CQelLoopbackFarNodeIF* farNode = FarNode(&hop);
    if (!farNode) return;
    // Far units are numbered with their hop in the thousands, so unit 5 across hop 2 becomes 2005
    // and cannot be taken for a near unit. This is set before the radio is asked, so farFe can be
    // valid while connection is not.
    if (CQelFe* indoor = farNode->GetIndoorUnit(side))
        farFe = static_cast<int>(indoor->GetFeNumber()) + hop * 1000;
    BYTE radioSlot = 0xFF;
    if (!farNode->GetHopRadioSlotByte(side, radioSlot)) return;
    // Read into a local first, so that a failed query leaves the caller's connection untouched.
    int farConnection = -1;
    if (farNode->QueryOUBFIConnection(radioSlot, farConnection) < 0) return;
    connection = farConnection;
    code = BfiCode(connection, code);
}

// Looks for a unit of type 17 at two places in each of the two far nodes. a and b belong to hop 1,
// c and d to hop 2, and what is not found stays -1.
void CStrategyOperatingMode::QueryFarEndTormUnits(int& a, int& b, int& c, int& d) {
    a = b = c = d = -1;
    CQelLoopbackFemIF* fem = Facts()->GetFarEnd();
    if (!fem) return;
    int* out[4] = {&a, &b, &c, &d};
    for (int hop = 1; hop <= 2; ++hop) {
        CQelLoopbackFarNodeIF* farNode = fem->GetFarNode(hop);
        if (!farNode) continue;
        const BYTE slots[2] = {0x12, 0x22};
        for (int i = 0; i < 2; ++i) {
            CQelFe* torm = farNode->FindFe(slots[i]);
            // The place in out is two per hop plus the slot index: hop 2 with slot 0x22 gives 1 *
            // 2 + 1 = 3, which is d. A unit 7 there is stored as 2007.
            if (torm && torm->IsA() == 17)
                *out[(hop - 1) * 2 + i] = static_cast<int>(torm->GetFeNumber()) + hop * 1000;
        }
    }
}

void CStrategyOperatingMode::SetupTormPageLoopbacks() {
    if (!m_pPage) return;
    // The four values need no start value here, since the query sets them all to -1 before
    // anything can make it return.
    int a, b, c, d;
    QueryFarEndTormUnits(a, b, c, d);
    m_pPage->AddFarEndTormLoopbacks(a, b, c, d);
}

// Writes either the unit's slot name or, with busLabel, its parent and bus. Each way has its own
// test for a unit object that exists but stands for nothing fitted.
void CStrategyOperatingMode::LabelOrMissing(int index, CQelFe* unit, bool busLabel) {
    if (!unit) {
        m_pPage->SetLabel(index, kMissingUnit);
        return;
    }
    if (!busLabel) {
        m_pPage->SetLabel(index, unit->GetFeNumber() == kNoUnit ? std::string(kMissingUnit) : SlotName(unit));
        return;
    }
    // The bus label is built on the parent's slot name, so a unit without a parent cannot have
    // one.
    const bool missing = !unit->GetParentFe() || SlotName(unit) == kMissingUnit;
    m_pPage->SetLabel(index, missing ? std::string(kMissingUnit) : BusLabel(unit));
}

void CStrategyOperatingMode::LabelOUPage() {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    CQelFe* unit = m_pPage->GetUnit();
    m_pPage->SetLabel(0, "Far-end IU");
    m_pPage->SetLabel(1, "Radio Interface");
    LabelOrMissing(2, unit, false);
    LabelOrMissing(3, unit, true);
}

// Labels 2 and 3 are the page's unit and its bus; 4 and 5 are the second unit's in reverse order,
// bus first. A second unit number below 0 gives no unit, and both labels then say that it is
// missing.
void CStrategyOperatingMode::LabelProtHopPage() {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    CQelFe* unit = m_pPage->GetUnit();
    m_pPage->SetLabel(0, "Far-end IUA");
    m_pPage->SetLabel(1, "Radio Interface");
    LabelOrMissing(2, unit, false);
    LabelOrMissing(3, unit, true);
    const int secondFe = m_pPage->GetSecondUnitFe();
    CQelFe* second = secondFe >= 0 ? Facts()->FindFe(static_cast<unsigned>(secondFe)) : nullptr;
    LabelOrMissing(4, second, true);
    LabelOrMissing(5, second, false);
}

void CStrategyOperatingMode::GiveBitmap(CToggledImageButtonIF* button, int id, bool pair) {
    // An id of -1 means no bitmap is wanted, and a bitmap the button already shows is not loaded
    // again.
    if (!button || id == -1 || id == button->GetBitmapId()) return;
    button->LoadBitmapResource(id, pair);
}

// Sets up the two buttons of one kind. A button the page does not have is skipped without
// affecting the other one.
void CStrategyOperatingMode::SetPairButtons(int kind, int id0, int id1, int bitmap0, int bitmap1) {
    const int ids[2] = {id0, id1}, bitmaps[2] = {bitmap0, bitmap1};
    for (int i = 0; i < 2; ++i) {
        CToggledImageButtonIF* button = m_pPage->GetPairButton(kind, i);
        if (!button) continue;
        button->SetControlId(ids[i]);
        GiveBitmap(button, bitmaps[i], true);
    }
}

void CStrategyOperatingMode::MapPairButton(int kind, int index, CTstLoopback* loopback) {
    if (!m_pPage || index < 0 || index > 1) return;
    CToggledImageButtonIF* button = m_pPage->GetPairButton(kind, index);
    if (!button) return;
    // The button's state goes back to 0 after mapping, so it does not keep showing the state of
    // what it was mapped to before.
    m_pPage->MapButton(button, loopback);
    button->SetStateValue(0);
}

// Kinds count from 1 up to and including kinds, so the argument has to match the number of kinds
// the strategy sets buttons for.
void CStrategyOperatingMode::ExchangePairs(CDataExchange* dx, int kinds) {
    for (int kind = 1; kind <= kinds; ++kind)
        for (int i = 0; i < 2; ++i)
            if (CToggledImageButtonIF* button = m_pPage->GetPairButton(kind, i))
                m_pPage->ExchangeButton(dx, button);
}

// Tells a unit list which units it covers. With onlyOwnUnit the page's unit goes in through
// SetUnit2 alone; otherwise it goes in through SetUnit1, and the unit on bus 3 is added when there
// is one.
void CStrategyOperatingMode::GiveUnitsToList(int list, bool onlyOwnUnit) {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    const int fe = static_cast<int>(m_pPage->GetUnit()->GetFeNumber());
    if (onlyOwnUnit) {
        m_pPage->SetUnit2(list, fe);
        return;
    }
    m_pPage->SetUnit1(list, fe);
    const int bus3 = UnitOnBus3(m_pPage->GetUnit());
    if (bus3 >= 0) m_pPage->SetUnit3(list, bus3);
}

// Both ends are included: 9101 to 9116 destroys 16 items.
void CStrategyOperatingMode::DestroyRange(int first, int last) {
    for (int id = first; id <= last; ++id) m_pPage->DestroyItem(id);
}

// ---- protected, one indoor unit and two outdoor units ----

void CStrategyProtected1IU2OUORVU19::SetupIUPageLoopbacks() {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    // Bus 2 gets no entry of its own; LabelIUPage shows buses 1 and 2 under one label.
    AddBusLoopbackOf(static_cast<int>(m_pPage->GetUnit()->GetFeNumber()), 1, -1);
    SetupProtectedIUPageLoopbacks();
}

void CStrategyProtected1IU2OUORVU19::SetupProtectedIUPageLoopbacks() {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    const int bus3 = UnitOnBus3(m_pPage->GetUnit());
    if (bus3 < 0) return;
    // Buses 3 and 4 sit on another unit than the page's, so that unit is passed as the one to
    // loop. A bus that is not connected is dropped in AddBusLoopbackOf.
    AddBusLoopbackOf(bus3, 3, bus3);
    AddBusLoopbackOf(bus3, 4, bus3);
}

void CStrategyProtected1IU2OUORVU19::SetupOUPageLoopbacks() {
    if (!m_pPage) return;
    // There is a single indoor unit in this mode, so only side 1 is asked.
    AddFarEndBusLoopback(1);
}

void CStrategyProtected1IU2OUORVU19::FinishIUPageLoopbacks() {
    if (m_pPage) m_pPage->FinishLoopbacks1();
}

void CStrategyProtected1IU2OUORVU19::LabelIUPage() {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    const int bus3 = UnitOnBus3(m_pPage->GetUnit());
    // In a Windows label a single ampersand marks a shortcut key; the doubled one is shown as one.
    m_pPage->SetLabel(0, "Tarvex 1&&2");
    m_pPage->SetLabel(1, bus3 >= 0 ? "Tarvex 3" : kNoHardware);
    // Bus 4 needs both the unit on bus 3 and that unit's sub-block 4.
    const bool sb4 = bus3 >= 0 && Facts()->FindSb(static_cast<unsigned>(bus3), 4) != nullptr;
    m_pPage->SetLabel(2, sb4 ? "Tarvex 4" : kNoHardware);
    m_pPage->SetLabel(3, "2M Interface");
}

void CStrategyProtected1IU2OUORVU19::LabelProtHopPage() {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    // The common labels have to come first, because label 0 is then overwritten: with one indoor
    // unit the far end has no "IUA".
    CStrategyOperatingMode::LabelProtHopPage();
    m_pPage->SetLabel(0, "Far-end IU");
    m_pPage->DestroyLabel(6);
}

void CStrategyProtected1IU2OUORVU19::ExchangeIUPageControls(CDataExchange* dx) {
    if (m_pPage) ExchangePairs(dx, 4);
}

void CStrategyProtected1IU2OUORVU19::ExchangeProtHopPageControls(CDataExchange* dx) {
    if (!m_pPage) return;
    for (int position = 0; position < 16; ++position)
        for (int control = 0; control < 2; ++control)
            if (CToggledImageButtonIF* button = m_pPage->GetPositionButton(position, control))
                m_pPage->ExchangeButton(dx, button);
}

void CStrategyProtected1IU2OUORVU19::InitIUPage() {
    if (!m_pPage) return;
    // These ids belong to CStrategySingleAndProt2IU2OUORVU19, which in turn destroys the ones this
    // strategy uses for kinds 1 and 2.
    for (const int id : {8638, 8637, 8182}) m_pPage->DestroyItem(id);
}

void CStrategyProtected1IU2OUORVU19::InitProtHopPage() {
    if (!m_pPage) return;
    // The four ranges are the position buttons of the strategy with four controls per position.
    // This one keeps 9301 to 9316 and 9321 to 9336, which SetProtHopPageButtons hands out.
    DestroyRange(9101, 9116);
    DestroyRange(9121, 9136);
    DestroyRange(9201, 9216);
    DestroyRange(9221, 9236);
    m_pPage->DestroyItem(9423);
    m_pPage->DestroyItem(8183);
}

void CStrategyProtected1IU2OUORVU19::SetIUPageButtons(int kind) {
    if (!m_pPage) return;
    // Kinds 1 and 2 share their bitmaps, and kind 4 uses the same two in swapped order.
    // ExchangeIUPageControls and MapIUPageButton rely on the same range of 1 to 4.
    switch (kind) {
        case 1:
            SetPairButtons(1, 8639, 8641, 8971, 8972);
            break;
        case 2:
            SetPairButtons(2, 8640, 8642, 8971, 8972);
            break;
        case 3:
            SetPairButtons(3, 8737, 8738, 8973, 8974);
            break;
        case 4:
            SetPairButtons(4, 8837, 8838, 8972, 8971);
            break;
        default:
            break;
    }
}

void CStrategyProtected1IU2OUORVU19::SetIUPageUnits(int list) {
    GiveUnitsToList(list, false);
}

void CStrategyProtected1IU2OUORVU19::MapIUPageButton(int kind, int index, CTstLoopback* loopback) {
    if (kind >= 1 && kind <= 4) MapPairButton(kind, index, loopback);
}

void CStrategyProtected1IU2OUORVU19::SetProtHopPageButtons() {
    if (!m_pPage) return;
    // Position 5, for example, gets id 9306 with bitmap 8956, and its partner gets id 9326. The
    // partners share one bitmap at every position.
    for (int position = 0; position < 16; ++position) {
        if (CToggledImageButtonIF* button = m_pPage->GetPositionButton(position, 0)) {
            button->SetControlId(9301 + position);
            GiveBitmap(button, 8951 + position, false);
        }
        if (CToggledImageButtonIF* partner = m_pPage->GetPositionButton(position, 1)) {
            partner->SetControlId(9321 + position);
            GiveBitmap(partner, 8969, false);
        }
    }
}

void CStrategyProtected1IU2OUTRESK::SetupProtectedIUPageLoopbacks() {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    // Bus 3 is on the indoor unit itself here, so -1 is passed for the page's own unit and no
    // other unit is looked up.
    AddBusLoopbackOf(static_cast<int>(m_pPage->GetUnit()->GetFeNumber()), 3, -1);
}

void CStrategyProtected1IU2OUTRESK::FinishIUPageLoopbacks() {
    if (m_pPage) m_pPage->FinishLoopbacks2();
}

void CStrategyProtected1IU2OUTRESK::SetIUPageUnits(int list) {
    GiveUnitsToList(list, true);
}

void CStrategyProtected1IU2OUTRESK::MapIUPageButton(int kind, int index, CTstLoopback* loopback) {
    // There are three kinds here, since this variant adds no loopback for a bus 4.
    if (kind >= 1 && kind <= 3) MapPairButton(kind, index, loopback);
}

// ---- single, and protected with two indoor units and two outdoor units ----

void CStrategySingleAndProt2IU2OUORVU19::SetupIUPageLoopbacks() {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    const int fe = static_cast<int>(m_pPage->GetUnit()->GetFeNumber());
    // Buses 1 and 2 are separate entries on the page's own unit, while bus 3 is looped on the unit
    // that carries it, if there is one.
    AddBusLoopbackOf(fe, 1, -1);
    AddBusLoopbackOf(fe, 2, -1);
    const int bus3 = UnitOnBus3(m_pPage->GetUnit());
    if (bus3 >= 0) AddBusLoopbackOf(bus3, 3, bus3);
}

void CStrategySingleAndProt2IU2OUORVU19::SetupOUPageLoopbacks() {
    if (!m_pPage) return;
    // Mode 2 has an indoor unit on both sides of the far end, so both are added; mode 0 has side 1
    // only. Any other mode adds nothing.
    const unsigned mode = OperatingMode();
    if (mode == 0) {
        AddFarEndBusLoopback(1);
    } else if (mode == 2) {
        AddFarEndBusLoopback(1);
        AddFarEndBusLoopback(2);
    }
}

void CStrategySingleAndProt2IU2OUORVU19::FinishIUPageLoopbacks() {
    if (m_pPage) m_pPage->FinishLoopbacks1();
}

void CStrategySingleAndProt2IU2OUORVU19::LabelIUPage() {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    m_pPage->SetLabel(0, "Tarvex 1");
    m_pPage->SetLabel(1, "Tarvex 2");
    m_pPage->SetLabel(2, UnitOnBus3(m_pPage->GetUnit()) >= 0 ? "Tarvex 3" : kNoHardware);
    m_pPage->SetLabel(3, "2M Interface");
}

void CStrategySingleAndProt2IU2OUORVU19::LabelProtHopPage() {
    if (!m_pPage || !m_pPage->GetUnit()) return;
    // The common part fills labels 0 to 5; label 6 is the extra one for the second far indoor
    // unit.
    CStrategyOperatingMode::LabelProtHopPage();
    m_pPage->SetLabel(6, "Far-end IUB");
}

void CStrategySingleAndProt2IU2OUORVU19::ShowIUPageRole(bool show, CTstLoopbackPageIF* page) {
    // A page passed in replaces the stored one for later calls too, not just for this one.
    if (page) m_pPage = page;
    if (!m_pPage || OperatingMode() != 2 || !m_pPage->HasRoleControl()) return;
    if (!show) {
        m_pPage->SetRoleText("");
        return;
    }
    CQelFe* unit = m_pPage->GetUnit();
    BYTE active = 0;
    // ModelFacts clears the slot before it asks, so 0 stands for "not read" and cannot be mistaken
    // for a slot.
    Facts()->QScActiveIU(active);
    // Without the active unit the page's role is not known either: neither master nor passive.
    if (active == 0) {
        m_pPage->SetRoleText("Role not read: the active indoor unit was not read from the node");
        return;
    }
    const bool master = unit && SlotByte(unit) == active;
    m_pPage->SetRoleText(master ? "Active indoor unit (Master)" : "Passive indoor unit");
}

// Writes "Tx" and "Rx" next to the outdoor units that transmit and receive, in operating mode 2
// only. With show false nothing is queried and all four texts are emptied.
void CStrategySingleAndProt2IU2OUORVU19::ShowProtHopPageTxRx(bool show, CTstLoopbackPageIF* page) {
    if (page) m_pPage = page;
    if (!m_pPage || OperatingMode() != 2) return;
    BYTE unitSlot = 0, secondSlot = 0;
    if (show) {
        unitSlot = SlotByte(m_pPage->GetUnit());
        const int secondFe = m_pPage->GetSecondUnitFe();
        if (secondFe >= 0) secondSlot = SlotByte(Facts()->FindFe(static_cast<unsigned>(secondFe)));
    }
    struct Word {
        long (CStrategyNodeFacts::*query)(bool&, BYTE&, BYTE&);
        int unitItem, secondItem;
        const char* text;
    };
    // The receiver's item ids run the other way round: 8188 belongs to the page's unit and 8187 to
    // the second. Putting them in ascending order would swap the two sides.
    const Word words[2] = {{&CStrategyNodeFacts::QScTransmitterOU, 8185, 8186, "Tx"},
                           {&CStrategyNodeFacts::QScReceiverOU, 8188, 8187, "Rx"}};
    for (const Word& w : words) {
        bool both = false;
        BYTE first = 0, second = 0;
        if (show) (Facts()->*w.query)(both, first, second);
        // The second slot counts only when both are active: with first 0x12, second 0x22 and both
        // false, the unit in 0x22 gets no text. Slot 0 means no unit, so it must not match a query
        // that returned 0.
        auto among = [&](BYTE slot) { return slot != 0 && (slot == first || (both && slot == second)); };
        m_pPage->SetItemText(w.unitItem, show && among(unitSlot) ? w.text : "");
        m_pPage->SetItemText(w.secondItem, show && among(secondSlot) ? w.text : "");
    }
}

void CStrategySingleAndProt2IU2OUORVU19::ExchangeIUPageControls(CDataExchange* dx) {
    if (!m_pPage) return;
    ExchangePairs(dx, 3);
    // The role text and the check box are exchanged in mode 2 only; InitIUPage destroys item 8182
    // in mode 0, so it must not be exchanged there.
    if (OperatingMode() != 2) return;
    m_pPage->ExchangeItem(dx, 9432);
    m_pPage->ExchangeControl(dx, 8182, m_pPage->ModeTwoControl());
    if (int* value = m_pPage->ModeTwoCheckValue()) m_pPage->ExchangeCheck(dx, 8182, value);
}

void CStrategySingleAndProt2IU2OUORVU19::ExchangeProtHopPageControls(CDataExchange* dx) {
    if (!m_pPage) return;
    for (int position = 0; position < 16; ++position)
        for (int control = 0; control < 4; ++control)
            if (CToggledImageButtonIF* button = m_pPage->GetPositionButton(position, control))
                m_pPage->ExchangeButton(dx, button);
    m_pPage->ExchangeItem(dx, 8183);
}

void CStrategySingleAndProt2IU2OUORVU19::InitIUPage() {
    if (!m_pPage) return;
    // These are the ids that the strategy for one indoor and two outdoor units gives to its kinds
    // 1 and 2.
    for (const int id : {8639, 8641, 8640, 8642}) m_pPage->DestroyItem(id);
    if (OperatingMode() == 0) m_pPage->DestroyItem(8182);
}

void CStrategySingleAndProt2IU2OUORVU19::InitProtHopPage() {
    if (!m_pPage) return;
    // Removes the other strategy's position buttons and keeps the four ranges starting at 9101,
    // 9121, 9201 and 9221.
    DestroyRange(9301, 9316);
    DestroyRange(9321, 9336);
    m_pPage->DestroyItem(9422);
    if (OperatingMode() == 0) m_pPage->DestroyItem(8183);
}

void CStrategySingleAndProt2IU2OUORVU19::SetIUPageButtons(int kind) {
    if (!m_pPage) return;
    // Kind numbers are per strategy: the ids 8737 and 8738 are kind 2 here but kind 3 in the
    // strategy for one indoor unit, so callers cannot carry a kind from one to the other.
    switch (kind) {
        case 1:
            SetPairButtons(1, 8638, 8637, 8971, 8972);
            break;
        case 2:
            SetPairButtons(2, 8737, 8738, 8973, 8974);
            break;
        case 3:
            SetPairButtons(3, 8837, 8838, 8972, 8971);
            break;
        default:
            break;
    }
}

void CStrategySingleAndProt2IU2OUORVU19::SetIUPageUnits(int list) {
    GiveUnitsToList(list, false);
}

void CStrategySingleAndProt2IU2OUORVU19::MapIUPageButton(int kind, int index, CTstLoopback* loopback) {
    if (kind >= 1 && kind <= 3) MapPairButton(kind, index, loopback);
}

void CStrategySingleAndProt2IU2OUORVU19::SetProtHopPageButtons() {
    if (!m_pPage) return;
    // First id of each control's range; the position is added, so control 2 at position 3 gets
    // 9204. InitProtHopPage must leave these ranges in place.
    const int firstIds[4] = {9101, 9121, 9201, 9221};
    for (int position = 0; position < 16; ++position) {
        for (int control = 0; control < 4; ++control) {
            CToggledImageButtonIF* button = m_pPage->GetPositionButton(position, control);
            if (!button) continue;
            button->SetControlId(firstIds[control] + position);
            GiveBitmap(button, 8951 + position, false);
        }
    }
}

void CStrategySingleTRESK::FinishIUPageLoopbacks() {
    if (m_pPage) m_pPage->FinishLoopbacks2();
}

void CStrategySingleTRESK::SetIUPageUnits(int list) {
    GiveUnitsToList(list, true);
}

// ---- facts of the model and the strategy of a network element ----

namespace {

// Answers the strategies' questions from the live model. The node is fetched from the root on each
// call, so a node that has been replaced is picked up, and without a root or node the queries fail
// or give null. The root is not owned and has to outlive this object.
class ModelFacts : public CStrategyNodeFacts {
public:
    explicit ModelFacts(CQel* root) : m_root(root) {}

    long QueryOperatingMode(unsigned& mode) override {
        return m_root ? m_root->QueryOperatingMode(mode) : QEL_E_FAIL;
    }
    long QueryCcoTarvexBFIConnection(int fe, int bus, int& connection) override {
        if (auto* t = dynamic_cast<CQelTRESKNe*>(ne())) return treskBusConnection(*t, fe, bus, connection);
        if (auto* p = dynamic_cast<CQelPeltaNe*>(ne()))
            return p->QueryCcoTarvexBFIConnection(fe, bus, connection);
        return QEL_E_FAIL;
    }
    long GetFeFromTV(unsigned fe, int bus, unsigned& result) override {
        // Preset so that a query that finds no unit can be told from one that finds unit 0.
        result = kNoUnit;
        if (auto* t = dynamic_cast<CQelTRESKNe*>(ne())) return t->GetFeFromTV(fe, bus, result);
        if (auto* f = dynamic_cast<CQelFamilyNe*>(ne())) return f->GetFeFromTV(fe, bus, result);
        return QEL_E_FAIL;
    }
    long QScActiveIU(BYTE& slot) override {
        slot = 0;
        if (auto* t = dynamic_cast<CQelTRESKNe*>(ne())) return t->QScActiveIU(slot);
        if (auto* p = dynamic_cast<CQelPeltaNe*>(ne())) return p->QScActiveIU(slot);
        return QEL_E_FAIL;
    }
    long QScTransmitterOU(bool& both, BYTE& first, BYTE& second) override {
        return ou(both, first, second, true);
    }
    long QScReceiverOU(bool& both, BYTE& first, BYTE& second) override {
        return ou(both, first, second, false);
    }
    CQelFe* FindFe(unsigned fe) override { return ne() ? ne()->FindFe(fe) : nullptr; }
    CQelSb* FindSb(unsigned fe, unsigned sb) override { return ne() ? ne()->FindSb(fe, sb) : nullptr; }
    CQelLoopbackFemIF* GetFarEnd() override {
        // Null covers three cases alike: no node, no far nodes, and far-end data that does not
        // offer the loopback interface.
        if (!ne() || !ne()->GetFEM().HasFarNodes()) return nullptr;
        return dynamic_cast<CQelLoopbackFemIF*>(&ne()->GetFEM());
    }

private:
    CQelNe* ne() { return m_root ? m_root->GetNodePtr() : nullptr; }
    // The TRESK indoor unit carries all three buses itself; only the master's count.
    static long treskBusConnection(CQelTRESKNe& tresk, int fe, int bus, int& connection) {
        connection = 0;
        // The unit has to exist and the bus to be 1 to 3, otherwise the query fails with
        // connection already at 0.
        if (bus < 1 || bus > 3 || !tresk.FindFe(static_cast<unsigned>(fe))) return QEL_E_FAIL;
        CQelFe* master = nullptr;
        const long r = tresk.QueryMasterIU(master);
        if (r < 0 || !master) return r < 0 ? r : QEL_E_FAIL;
        // For a unit other than the master this succeeds with connection 0, which BfiCode turns
        // into -1, so its page gets no bus loopback.
        if (master->GetFeNumber() != static_cast<unsigned>(fe)) return r;
        return tresk.QueryTarvexBFIConnection(master, connection, static_cast<unsigned>(bus));
    }
    long ou(bool& both, BYTE& first, BYTE& second, bool transmitter) {
        // Cleared before the casts, so the caller finds no active slots when the node is of
        // neither type.
        both = false;
        first = second = 0;
        if (auto* t = dynamic_cast<CQelTRESKNe*>(ne()))
            return transmitter ? t->QScTransmitterOU(both, first, second)
                               : t->QScReceiverOU(both, first, second);
        if (auto* p = dynamic_cast<CQelPeltaNe*>(ne()))
            return transmitter ? p->QScTransmitterOU(both, first, second)
                               : p->QScReceiverOU(both, first, second);
        return QEL_E_FAIL;
    }

    CQel* m_root;
};

}  // namespace

std::unique_ptr<CStrategyNodeFacts> QelMakeStrategyNodeFacts(CQel* root) {
    return std::make_unique<ModelFacts>(root);
}

// Makes the strategy for the node's type and mode, and hands its ownership to the caller. An
// existing strategy is kept, so after a change of mode the caller has to delete it and null the
// pointer first. The result is 0 in every case; whether there is a strategy shows only in the
// pointer.
long QelAdoptStrategyOperatingMode(CQelNe* ne, CStrategyOperatingMode*& strategy) {
    if (!ne || strategy) return 0;
    unsigned mode = 0;
    // A mode that cannot be read counts as 0, so the node still gets the single strategy.
    if (ne->QueryOperatingMode(mode) < 0) mode = 0;
    if (dynamic_cast<CQelTRESKNe*>(ne)) {
        // TRESK has strategies for modes 0 and 1 only; in mode 2 the pointer stays null.
        if (mode == 0)
            strategy = new CStrategySingleTRESK;
        else if (mode == 1)
            strategy = new CStrategyProtected1IU2OUTRESK;
    } else {
        // Modes 0 and 2 share one class, which asks for the mode again wherever the two differ.
        if (mode == 0 || mode == 2)
            strategy = new CStrategySingleAndProt2IU2OUORVU19;
        else if (mode == 1)
            strategy = new CStrategyProtected1IU2OUORVU19;
    }
    // The root has to be set before the strategy is used, because Facts builds its model access
    // from it.
    if (strategy) strategy->SetModelRoot(ne->GetRoot());
    return 0;
}
