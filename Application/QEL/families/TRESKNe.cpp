/*
 * Builds and queries the model of a node with one indoor unit at slot key "1" and radios at "16"
 * and "17". Creation fills the item list and the Sbs; most later queries look them up again by
 * number to answer on protection, cross-connection ports and status. A protection code of 1, 2 or
 * 9 steers much of this: ReSenseProtectionEQ reads it from the node, then adjusts names, Sbs and
 * bus connections. The port queries walk buses 1 to 3 of the master indoor unit and pick those
 * connected to the port asked for. ScanStatus has to run before QScHopUp can report a hop from the
 * bus status.
 */
#include "families/TRESKNe.h"

#include <new>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelSb.h"
#include "NodeModel/VersionDB.h"
#include "families/NeSb.h"
#include "base/Clock.h"
#include "units/RadioStatusIF.h"
#include "units/TarvexStatus.h"
#include "units/UnitCommon.h"

namespace {
// Each row ties a slot key to a name and a slot byte. The byte can't be computed from the key:
// "16" goes with 0x16, but "1" goes with 0x10.
const QelSlotRow kTreskSlots[] = {{"1", "IU", 0x10}, {"16", "OU1", 0x16}, {"17", "OU2", 0x17}};
}  // namespace

CQelTRESKNe::CQelTRESKNe(CQel* root) : CQelFamilyNe(root) {
    // Filled before m_pcodes, whose rows take c_str() pointers into these strings. Such a pointer
    // dies when its string is changed or moved, so leave the texts alone while a row may still
    // hold one.
    m_codeTexts = {"TRK110003", "Cordane"};
    m_pcodes = {{11, m_codeTexts[0].c_str()},
                {3, m_codeTexts[0].c_str()},
                {4, m_codeTexts[0].c_str()},
                {2, m_codeTexts[1].c_str()}};
    // In this constructor body virtual calls on *this already reach the overrides of this class.
    m_auxFault = QelMakeAuxFaultContext(*this);
}

CQelTRESKNe::~CQelTRESKNe() {
    // Has to run here: once the base destructor is entered, virtual calls no longer reach this
    // class's overrides.
    DeleteNeParts();
}

long CQelTRESKNe::GetVgName(std::string& name) {
    name = "NE:Vantor TRESK";
    return 0;
}

// The node's version is that of the indoor unit. Without that unit the result is still 0 and the
// text empty, so test the text, not only the result.
long CQelTRESKNe::GetVersion(std::string& version) {
    version.clear();
    if (CQelFe* unit = FindFe("1")) return unit->GetVersion(version);
    return 0;
}

std::span<const QelSlotRow> CQelTRESKNe::Slots() {
    return kTreskSlots;
}

CQelSb* CQelTRESKNe::MakeNeSb(unsigned definitionId) {
    return new CQelTRESKNeSb(this, definitionId, true);
}

// Stops at the first definition that fails and hands its result back; those added before it are
// not taken out again here.
long CQelTRESKNe::CreateSbs() {
    for (unsigned def : {15246u, 15200u, 15201u, 15202u, 15203u, 15204u, 15205u})
        if (const long r = AddNeSb(def); r < 0) return r;
    return 0;
}

// Adds the items in a fixed order. Code that sets a value takes m_items.back(), so it must
// directly follow the add of its own item.
long CQelTRESKNe::CreateCfgItems() {
    using K = CfgItemKind;
    long r;
    // Leaves the outcome in the shared r and returns whether it succeeded. In the || chains below,
    // the first failure skips the remaining adds, so r still holds the failing result when it is
    // returned.
    auto add = [&](unsigned def, K kind, unsigned list = 0, int* index = nullptr) {
        return (r = AddNeItem(def, kind, list, index)) >= 0;
    };
    if (!add(10001, K::String, 0, &m_idxNodeType)) return r;
    // Marked as modified only when the value really differs, so a node that already has the right
    // type gets no edit from here.
    if (auto* type = dynamic_cast<CCfgString*>(m_items.back()); type && type->GetValue() != "Vantor TRESK") {
        type->SetString("Vantor TRESK");
        type->SetAsModified();
    }
    if (!add(10002, K::String, 0, &m_idxNodeName)) return r;
    if (auto* name = dynamic_cast<CCfgString*>(m_items.back())) *name = "Vantor TRESK";
    if (!add(10005, K::String, 0, &m_idxFamilyType) || !add(10007, K::String, 0, &m_idxGroupName) ||
        !add(10006, K::String, 0, &m_idxSiteName) || !add(10008, K::String, 0, &m_idxLocation) ||
        !add(10009, K::String) || !add(10010, K::String, 0, &m_idxProductVersion) || !add(10011, K::String) ||
        !add(10013, K::String) || !add(10012, K::String))
        return r;
    std::string date, time;
    // One call yields both texts, so date and time belong to the same moment; two calls could fall
    // on either side of midnight.
    MakeInstallDateAndTime(date, time);
    if (!add(10014, K::String)) return r;
    if (auto* d = dynamic_cast<CCfgString*>(m_items.back())) *d = date;
    if (!add(10015, K::String)) return r;
    if (auto* t = dynamic_cast<CCfgString*>(m_items.back())) *t = time;
    if (!add(10016, K::String) || !add(10017, K::String, 0, &m_idxUserNotes) || !add(10022, K::List, 10154) ||
        !add(10018, K::List, 10189) || !add(10019, K::Int, 0, &m_idxFenkBusAddress) || !add(10020, K::Int) ||
        !add(10027, K::List, 10154) || !add(10023, K::List, 20268) ||
        !add(10024, K::Int, 0, &m_idxFenkLMPAddress) || !add(10025, K::Int) || !add(10028, K::Int) ||
        !add(10029, K::Int))
        return r;
    // In lists 5 and 14 the node gets 20293, 20295, 20294 and then 20315 to 20317. In 5 but not
    // 14, 20296 takes the place of the last three. In 4 but not 5, it gets 20294 alone, and
    // otherwise none of these.
    if (InNeList(5)) {
        for (unsigned def : {20293u, 20295u, 20294u})
            if (!add(def, K::List, 20207)) return r;
        if (InNeList(14)) {
            for (unsigned def : {20315u, 20316u, 20317u})
                if (!add(def, K::List, 20207)) return r;
        } else if (!add(20296, K::List, 20207)) {
            return r;
        }
    } else if (InNeList(4) && !add(20294, K::List, 20207)) {
        return r;
    }
    if (!add(20201, K::List, 20204) || !add(20202, K::UInt) || !add(20200, K::String) ||
        !add(20203, K::String) || !add(20205, K::List, 20206, &m_idxCommPort) || !add(20298, K::List, 20299))
        return r;
    return 0;
}

long CQelTRESKNe::CheckUnitVersions(std::string* report) {
    static const VersionCheck checks[] = {
        {2, 17, "Cordane"}, {3, 17, "ZentriVantor"}, {4, 20, "PolviVantor"}, {11, 19, "TRESK"}};
    // The last argument is the number of rows in checks; change both together.
    return CheckUnitVersions(report, checks, 4);
}

// Only a unit whose type text is "TRESK" gets as far as the version database. When the type lookup
// fails or names another type, supported keeps the caller's value.
long CQelTRESKNe::QueryPMReset(unsigned fe, bool& supported) {
    std::string type;
    const long r = GetFeType(fe, type);
    if (r < 0) return r;
    if (type != "TRESK") return QEL_E_FAIL;
    const CVersionDB db;
    return db.GetCompatibilityStatus(8, fe, supported, m_root);
}

// Bit 0 of request asks for the radio at "16", bit 1 for the one at "17", and found answers in the
// same bits. With request 3 and only "17" among the present records, found becomes 2 and the
// structure is still installed.
long CQelTRESKNe::BuildNewEQStructure(COvraCore* link, std::uint32_t& found, std::uint32_t request) {
    found = 0;
    // A run that builds nothing leaves nothing of an earlier build to be said again.
    ForgetLastRebuild();
    if (request == 0) return 0;
    std::vector<BYTE> work;
    Records present, absent;
    if (const long r = ReadNodeStructure(link, work, present, absent); r < 0) return r;
    // Taken only after ReadNodeStructure has had the vector: growing a vector moves its storage
    // and would leave an earlier address dangling. The vector must also outlive the install call
    // that uses this pointer.
    BYTE* buffer = work.data();
    if (!FindFe("1")) return QEL_E_FAIL;
    const char* keys[2] = {"16", "17"};
    for (int bit = 0; bit < 2; ++bit) {
        if (!(request & (1u << bit))) continue;
        bool there = false;
        LookupEQStruct(there, keys[bit], present);
        if (there) found |= 1u << bit;
    }
    // One requested radio is enough to go on; this result means that none was among the present
    // records.
    if (found == 0) return QEL_E_EQ_STRUCTURE_REBUILD;
    return InstallEQStructure(link, buffer, std::move(present), std::move(absent));
}

// ---- protection

long CQelTRESKNe::QueryOperatingMode(unsigned& mode) {
    // A missing item becomes -1, which is no valid code. The mode is set even on failure: code 2
    // gives mode 1 and success, 9 gives mode 0 and success, -1 gives mode 0 and QEL_E_FAIL.
    CCfgList* item = NeList(1042);
    const int code = item ? item->GetFenkAttr() : -1;
    mode = CfgObjectOperatingMode2QelVar(code);
    return ValidProtectionCode(code) ? 0 : QEL_E_FAIL;
}

long CQelTRESKNe::QueryActiveOUSlotByteFut(BYTE& slot) {
    unsigned mode = 0;
    // The result is not passed on; mode starts at 0, so ActiveOU gets a defined value even if the
    // query sets none.
    QueryOperatingModeFut(mode);
    return ActiveOU(NeList(1444), mode, slot);
}

// With a single indoor unit, the master is the one at key "1". On failure unit is null.
long CQelTRESKNe::QueryMasterIU(CQelFe*& unit) {
    unit = FindFe("1");
    return unit ? 0 : QEL_E_FAIL;
}

// Returns 0 even when there is no indoor unit and slot was not written, so the caller should
// preset slot.
long CQelTRESKNe::QueryActiveIUSlotByte(BYTE& slot) {
    if (CQelFe* unit = FindFe("1")) unit->GetFeSlotByte(slot);
    return 0;
}

namespace {
// The radio fe in the one protected mode (1), slot 0x16 or 0x17; null otherwise.
CQelFe* protectedRadio(CQelTRESKNe& ne, unsigned fe, bool future) {
    CQelFe* unit = ne.FindFe(fe);
    unsigned mode = 0;
    // The same test serves the current and the future protection; only the source of the mode
    // differs.
    const long r = future ? ne.QueryOperatingModeFut(mode) : ne.QueryOperatingMode(mode);
    if (!unit || r < 0 || mode != 1) return nullptr;
    BYTE s = 0;
    unit->GetFeSlotByte(s);
    // The indoor unit at 0x10 gives null here even when the node is in protected mode.
    return s == 0x16 || s == 0x17 ? unit : nullptr;
}

// Whichever radio of the pair is asked about, feA is the one in slot 0x16 and feB the one in 0x17.
// For an unprotected unit the result is 0 and only isProtected is written; the other outputs keep
// the caller's values.
long treskPairInfo(CQelTRESKNe& ne, unsigned fe, bool future, bool& isProtected, int& secondActive,
                   unsigned& feA, unsigned& feB) {
    isProtected = false;
    if (!protectedRadio(ne, fe, future)) return 0;
    CQelFe* a = ne.FindFe(static_cast<BYTE>(0x16));
    CQelFe* b = ne.FindFe(static_cast<BYTE>(0x17));
    if (!a || !b) return QEL_E_FAIL;
    // Set only once both radios are found, so a failure over a missing partner leaves it false.
    isProtected = true;
    feA = a->GetFeNumber();
    feB = b->GetFeNumber();
    // Preset to the first radio, whose slot then stands if the query writes none. An answer of
    // 0x17 makes secondActive 1.
    BYTE active = 0x16;
    if (future)
        ne.QueryActiveOUSlotByteFut(active);
    else
        ne.QueryActiveOUSlotByte(active);
    secondActive = active != 0x16;
    return 0;
}
}  // namespace

// An unknown fe is no error here: it gives false with result 0.
long CQelTRESKNe::IsProtectedRadio(unsigned fe, bool& isProtected) {
    isProtected = protectedRadio(*this, fe, false) != nullptr;
    return 0;
}

long CQelTRESKNe::IsProtectedRadioFut(unsigned fe, bool& isProtected) {
    isProtected = protectedRadio(*this, fe, true) != nullptr;
    return 0;
}

long CQelTRESKNe::QueryProtectedRadioPairInfo(unsigned fe, bool& isProtected, int& secondActive,
                                              unsigned& feA, unsigned& feB) {
    return treskPairInfo(*this, fe, false, isProtected, secondActive, feA, feB);
}

long CQelTRESKNe::QueryProtectedRadioPairInfoFut(unsigned fe, bool& isProtected, int& secondActive,
                                                 unsigned& feA, unsigned& feB) {
    return treskPairInfo(*this, fe, true, isProtected, secondActive, feA, feB);
}

// Accepts only a unit of type 11 and refreshes its buses 1 and 2; bus 3 is left out.
long CQelTRESKNe::RefreshProtSensitiveAttributes(COvraCore* link, BYTE* buffer, CQelFe* unit,
                                                 CQelProgressInfo* progress) {
    if (!unit || unit->IsA() != 11) return QEL_E_FAIL;
    return RefreshTarvexItems(link, buffer, unit, {1, 2}, progress);
}

long CQelTRESKNe::SetDefaultCCOAttributes(int code, CQelFe* indoorUnit) {
    // Indexed by bus minus 1, with the port as value. Codes 1 and 9 put buses 1, 2, 3 on ports 3,
    // 2, 1; code 2 puts buses 1 and 2 together on port 3 and bus 3 on port 1.
    int bfi[3];
    if (code == 1 || code == 9) {
        bfi[0] = 3, bfi[1] = 2, bfi[2] = 1;
    } else if (code == 2) {
        bfi[0] = 3, bfi[1] = 3, bfi[2] = 1;
    } else {
        return QEL_E_FAIL;
    }
    // Without an indoor unit the loop doesn't run and the result is still 0; a bus without its Sb
    // or item is skipped.
    for (unsigned bus = 1; bus <= 3 && indoorUnit; ++bus) {
        CQelSb* sb = indoorUnit->FindSb(bus);
        if (auto* item = sb ? dynamic_cast<CCfgList*>(sb->FindCfgItem(1232)) : nullptr)
            item->SetFenkAttr(bfi[bus - 1]);
    }
    return 0;
}

long CQelTRESKNe::AdjustToNewProtectionEQ(int code) {
    if (InNeList(5) && InNeList(14)) {
        // The names match the bus-to-port map of SetDefaultCCOAttributes: bus 3 comes first, and
        // with code 2 the third name stands for buses 1 and 2 while the second is not used.
        const char* names[3] = {"Fenk switch - Tarvex 3",
                                code == 2 ? "Fenk switch - Not used" : "Fenk switch - Tarvex 2",
                                code == 2 ? "Fenk switch - Tarvex 1&2" : "Fenk switch - Tarvex 1"};
        const unsigned guids[] = {1447, 1448, 1449};
        for (int i = 0; i < 3; ++i)
            if (CCfgObject* item = FindCfgItem(guids[i])) item->SetNameString(names[i]);
    }
    // A failure here ends the change before the base class adjusts anything, though the names
    // above are already set.
    long r = AdjustSBs(code, 31);
    if (r < 0) return r;
    r = CQelFe::AdjustToNewProtectionEQ(code);
    return r < 0 ? r : 0;
}

// Without fromNode the code comes from the model and is applied at once. With it, the code is read
// from the node, then applied, and the primary radio and the protection-sensitive attributes are
// read after it.
long CQelTRESKNe::ReSenseProtectionEQ(int& code, bool fromNode, COvraCore* link, CQelProgressInfo* progress,
                                      bool skipAttributes, int) {
    CQelFe* indoor = FindFe("1");
    if (!fromNode) {
        QueryProtectionEQ(code);
        AdjustToNewProtectionEQ(code);
        return SetDefaultCCOAttributes(code, indoor);
    }
    // Each Before belongs directly ahead of its step, and GoOn then decides whether that step's
    // failure ends the run or is let pass.
    CQelFailureTracker tracker(progress);
    if (progress) progress->SetActionString(qelunits::ProgressText(9554), 2);
    std::vector<BYTE> work;
    try {
        work.assign(4096, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_FAIL;
    }
    BYTE* buffer = work.data();
    // Whatever the caller passed in is dropped: 9 stands unless the refresh below writes another
    // code.
    code = 9;
    int old = 9;
    // Must be read before RefreshNEProtection, so that the change of code can be seen afterwards.
    QueryProtectionEQ(old);
    SetCCOAttributesStatus(1);
    tracker.Before();
    long r = RefreshNEProtection(link, buffer, code, progress);
    if (!tracker.GoOn(r)) return r;
    if (code != old && m_auxFault) m_auxFault->DestroyFaultCodeHeap();
    // Goes ahead of the defaults, as SetDefaultCCOAttributes looks up Sbs that AdjustSBs works on.
    AdjustToNewProtectionEQ(code);
    tracker.Before();
    r = SetDefaultCCOAttributes(code, indoor);
    if (!tracker.GoOn(r)) return r;
    int primary = 9;
    tracker.Before();
    r = RefreshPrimaryOU(link, buffer, primary, progress);
    if (!tracker.GoOn(r)) return r;
    // r can still be a failure that the tracker let pass, so this early end doesn't always return
    // success.
    if (skipAttributes) {
        if (progress) progress->SetPgPosition(2);
        return r;
    }
    if (progress) progress->SetPgPosition(1);
    // This result is not judged by GoOn; it goes to FreshCCOAfterSense together with the
    // stop-at-first-failure flag.
    r = RefreshProtSensitiveAttributes(link, buffer, indoor, progress);
    if (progress) progress->SetPgPosition(2);
    return FreshCCOAfterSense(link, buffer, progress, tracker.StopAtFirstFailure(), r);
}

// ---- cross-connection port data

long CQelTRESKNe::QueryCcoPortCapacity(int port, int& count, QelCcoCapacity* list, int capacity) {
    if (port < 0 || port > 3) return QEL_E_FAIL;
    // Reset only after the range check, so a bad port leaves count as it was.
    count = 0;
    if (port == 0) return 0;  // no MAIN port
    int protection = 9;
    CQelFe* master = nullptr;
    long r = PortPrelude(protection, master);
    if (r < 0) return r;
    for (int bus = 1; bus <= 3; ++bus) {
        int code = 0, bfi = 0;
        if ((r = QueryTarvexCapacity(master, code, static_cast<unsigned>(bus))) < 0) return r;
        if ((r = QueryTarvexBFIConnection(master, bfi, static_cast<unsigned>(bus))) < 0) return r;
        // No early end after a match, as one port can carry several buses: with the default
        // connections of code 2, port 3 collects both bus 1 and bus 2.
        if (bfi != port) continue;
        if ((r = GenerateCcoPortBFICapacityInformation(master, protection, bus, port, code, count, list,
                                                       capacity)) < 0)
            return r;
    }
    return 0;
}

long CQelTRESKNe::QueryCcoPortTypeData(int port, unsigned long& type) {
    type = 0;
    if (port < 0 || port > 3) return QEL_E_FAIL;
    if (port == 0) return GenerateCcoPortMainTypeData(nullptr, type);
    int protection = 9;
    CQelFe* master = nullptr;
    long r = PortPrelude(protection, master);
    if (r < 0) return r;
    for (unsigned bus = 1; bus <= 3; ++bus) {
        int code = 0, bfi = 0;
        if ((r = QueryTarvexCapacity(master, code, bus)) < 0) return r;
        if ((r = QueryTarvexBFIConnection(master, bfi, bus)) < 0) return r;
        if (bfi != port) continue;
        // Alone on its port, bus 1 gives 0x10, bus 2 gives 0x20 and bus 3 gives 0x40. Port 3 fed
        // by bus 1 or 2 under code 2 gives 0x100. A port that no bus feeds keeps type 0.
        type = port == 3 && bus <= 2 && protection == 2 ? 0x100ul : 0x10ul << (bus - 1);
        return 0;
    }
    return 0;
}

long CQelTRESKNe::QueryCcoPortName(int port, std::string& name, int index) {
    if (port < 0 || port > 3 || index < 0 || index > 3) return QEL_E_FAIL;
    if (port == 0) return GetCcoPortMainName(nullptr, name, index);
    int protection = 9;
    CQelFe* master = nullptr;
    long r = PortPrelude(protection, master);
    if (r < 0) return r;
    for (unsigned bus = 1; bus <= 3; ++bus) {
        CQelSb* sb = master->FindSb(bus);
        if (!sb) return QEL_E_FAIL;
        int code = 0, bfi = 0;
        if ((r = QueryTarvexCapacity(master, code, bus)) < 0) return r;
        if ((r = QueryTarvexBFIConnection(master, bfi, bus)) < 0) return r;
        // The first bus on the port names it, so with buses 1 and 2 both on port 3 the name is
        // that of bus 1. If no bus matches, name stays untouched and the result is 0.
        if (bfi == port) return sb->GetVgName(name);
    }
    return 0;
}

long CQelTRESKNe::IsCcoLineValid(unsigned m, int typeA, int channelA, int typeB, int channelB) {
    int bfi[3] = {0, 0, 0};
    // Every m other than 1 is treated as 2.
    if (GetBFICapacities(m == 1 ? 1 : 2, bfi[0], bfi[1], bfi[2]) < 0) return QEL_E_FAIL;
    // There is no MAIN port: its channel count is 0, so such an endpoint never fits.
    auto valid = [&](int type, int channel) {
        const int capacity = type >= 1 && type <= 3 ? bfi[type - 1] : 0;
        // Channels count from 1 and the capacity itself is included: with 16 channels, 1 and 16
        // fit, 0 and 17 don't. A port of capacity 0 accepts none.
        return channel >= 1 && channel <= capacity;
    };
    return valid(typeA, channelA) && valid(typeB, channelB) ? 0 : QEL_E_FAIL;
}

long CQelTRESKNe::QueryCcoTarvexBFIConnection(int fe, int bus, int& bfi) {
    bfi = 0;
    if (bus < 1 || bus > 3 || !FindFe(static_cast<unsigned>(fe))) return QEL_E_FAIL;
    CQelFe* master = nullptr;
    const long r = QueryMasterIU(master);
    if (r < 0) return r;
    // A unit that exists but isn't the master is no error: bfi stays 0 and the result is not
    // negative.
    if (master->GetFeNumber() != static_cast<unsigned>(fe)) return r;
    return QueryTarvexBFIConnection(master, bfi, static_cast<unsigned>(bus));
}

long CQelTRESKNe::QueryCcoTarvexInUseFlag(int bus, int& inUse) {
    // The value 2 is what the caller gets when the bus is out of range or there is no indoor unit.
    inUse = 2;
    if (bus < 1 || bus > 3) return QEL_E_FAIL;
    CQelFe* master = nullptr;
    const long r = QueryMasterIU(master);
    if (r < 0) return r;
    return QueryTarvexUse(master, inUse, static_cast<unsigned>(bus));
}

// A radioFe of -1 with result 0 means that the bus has no radio: it isn't connected, it is bus 3,
// or the radio is missing from the model. Both values of iu lead to the unit at key "1".
long CQelTRESKNe::QueryTarvexRadio(unsigned bus, unsigned& radioFe, int iu) {
    radioFe = static_cast<unsigned>(-1);
    if (bus < 1 || bus > 3 || (iu != 0 && iu != 1)) return QEL_E_FAIL;
    CQelFe* indoor = nullptr;
    if (iu == 1)
        indoor = FindFe("1");
    else
        QueryMasterIU(indoor);
    if (!indoor) return QEL_E_FAIL;
    int bfi = 0;
    QueryTarvexBFIConnection(indoor, bfi, bus);
    // Bus 3 feeds no radio of this node.
    if (bfi == 0 || bus == 3) return 0;
    if (CQelFe* radio = FindFe(bus == 1 ? "16" : "17")) radioFe = radio->GetFeNumber();
    return 0;
}

long CQelTRESKNe::GetBFICapacities(unsigned m, int& bfi1, int& bfi2, int& bfi3) {
    CQelFe* master = nullptr;
    if (QueryMasterIU(master) < 0) return QEL_E_FAIL;
    auto channels = [&](unsigned bus) {
        int code = 0;
        QueryTarvexCapacity(master, code, bus);
        return ChannelsOfCapacity(code);
    };
    const int b1 = channels(1), b2 = channels(2), b3 = channels(3);
    // With 10, 20 and 30 channels on buses 1 to 3, m = 1 gives 0, 30, 10 and leaves bus 2 out. Any
    // other m gives 30, 20, 10, the order that codes 1 and 9 set up.
    bfi1 = m == 1 ? 0 : b3;
    bfi2 = m == 1 ? b3 : b2;
    bfi3 = b1;
    return 0;
}

long CQelTRESKNe::QueryRadioCapacityParams(CCfgList*& item, unsigned& fe, unsigned& bus, BYTE radioSlot) {
    item = nullptr;
    fe = bus = static_cast<unsigned>(-1);
    if (radioSlot != 0x16 && radioSlot != 0x17) return QEL_E_FAIL;
    CQelFe* host = FindFe(static_cast<BYTE>(0x10));
    if (!host || host->IsA() != 11) return QEL_E_FAIL;
    const unsigned b = radioSlot == 0x16 ? 1 : 2;
    CQelSb* sb = host->FindSb(b);
    auto* capacity = sb ? dynamic_cast<CCfgList*>(sb->FindCfgItem(1230)) : nullptr;
    // Set before the item is checked: when only the capacity item is missing, the call fails but
    // fe and bus already name the place.
    fe = host->GetFeNumber();
    bus = b;
    if (!capacity) return QEL_E_FAIL;
    item = capacity;
    return 0;
}

// Hands the given fe back once the bus is in range; it doesn't check that such a unit exists.
long CQelTRESKNe::GetFeFromTV(unsigned fe, int bus, unsigned& result) {
    result = static_cast<unsigned>(-1);
    if (bus < 1 || bus > 3) return QEL_E_FAIL;
    result = fe;
    return 0;
}

// ---- status scan

long CQelTRESKNe::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    changed = false;
    std::vector<BYTE> own;
    // A caller without a buffer gets one that lives for this call only.
    if (!buffer) {
        try {
            own.assign(4096, 0);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        buffer = own.data();
    }
    long last = 0;
    // Keeps the latest failure and lets the scan go on, so one silent unit doesn't stop the others
    // from being read.
    auto note = [&](long r) {
        if (r < 0) last = r;
    };
    // The node's own status and buses 1 and 2 are scanned only in list 10, the same test by which
    // QScHopUp decides to use bus status. The radios are scanned either way.
    if (InNeList(10)) {
        note(ScanStatusOnlyNE(changed, link, progress, buffer));
        if (CQelFe* unit = FindFe("1"))
            for (unsigned sb : {1u, 2u})
                if (auto* t = dynamic_cast<CQelTarvexSbIF*>(unit->FindSb(sb)))
                    note(t->ScanStatus(changed, link, progress, buffer));
    }
    for (BYTE slot : {0x16, 0x17}) note(ScanRadio(FindFe(slot), changed, link, progress, buffer));
    // Kept apart from changed and only merged when true, so the far scan can't wipe out a change
    // seen at the near end.
    bool farChanged = false;
    const long far = GetFEM().ScanStatus(farChanged, link, progress, buffer);
    if (farChanged) changed = true;
    // A far failure takes precedence in the return value, so the near result is kept here as well.
    m_lastNearScan = last;
    return far < 0 ? far : last;
}

long CQelTRESKNe::QScActiveIU(BYTE& slot) {
    slot = 0;
    if ((m_protection[0] == 1 || m_protection[0] == 2) && FindFe(static_cast<BYTE>(0x10))) slot = 0x10;
    return 0;
}

// Word 0 means both radios, 1 the one in 0x16, 2 the one in 0x17; other words name none. With word
// 0 and no unit in 0x17, both turns false, first stays 0x16 and second becomes 0.
long CQelTRESKNe::QScOU(int word, bool& both, BYTE& first, BYTE& second) {
    both = false;
    first = second = 0;
    if (word == 0) {
        both = true;
        first = 0x16;
        second = 0x17;
    } else if (word == 1) {
        first = 0x16;
    } else if (word == 2) {
        first = 0x17;
    } else {
        return 0;
    }
    if (!FindFe(first)) {
        both = false;
        first = 0;
        return 0;
    }
    if (both && !FindFe(second)) {
        both = false;
        second = 0;
    }
    return 0;
}

long CQelTRESKNe::GetConnectedRadio(BYTE, int bus, int& type, CQelFe*& radio) {
    // Bus 2 leads to slot 0x17, any other number to 0x16; type is written only when the radio
    // exists.
    radio = FindFe(static_cast<BYTE>(bus == 2 ? 0x17 : 0x16));
    if (!radio) return QEL_E_FAIL;
    type = radio->IsA();
    return 0;
}

long CQelTRESKNe::QScHopUp(BYTE slot, int bus, bool& up) {
    up = false;
    if (slot != 0x10) return QEL_E_FAIL;
    int type = 0;
    CQelFe* radio = nullptr;
    // Only unit types 2 to 4 count as radios here.
    if (GetConnectedRadio(slot, bus, type, radio) < 0 || type < 2 || type > 4) return QEL_E_FAIL;
    auto* status = dynamic_cast<CQelRadioStatusIF*>(radio);
    // Outside list 10 the radio's own status decides alone; inside it, the bus status must be
    // there too.
    if (!InNeList(10)) return status ? status->QScHopUp(up) : QEL_E_FAIL;
    CQelFe* unit = FindFe(slot);
    if (!unit || unit->IsA() != 11) return QEL_E_FAIL;
    auto* t = dynamic_cast<CQelTarvexSbIF*>(unit->FindSb(static_cast<unsigned>(bus)));
    if (!t) return QEL_E_FAIL;
    // The bus status holds its "unknown" (9) until a scan reads it, and what an earlier scan read once
    // the node refused or left unanswered the last one: no state of the hop either way.
    const int lock = t->TarvexStatus().RxLock();
    if (lock == 9 || t->TarvexStatus().ReadFailed()) return QEL_E_HOP_NOT_READ;
    // The bus side counts as good only with lock 1 and no AIS: lock 1 with AIS 1 passes false.
    return RadioHopUp(status, type, lock == 1 && t->TarvexStatus().RxAIS() == 0, up);
}
