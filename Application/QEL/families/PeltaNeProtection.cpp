// Protection equipment, master indoor unit, protected pairs and what follows a change.
#include "CfgItems/CfgList.h"
#include "NodeModel/ProgressInfo.h"
#include "families/PeltaNe.h"
#include "units/UnitCommon.h"

// Keeps the protection code, the operating mode derived from it and the master slot in step, and
// answers which radios or indoor units form a pair. Code 2 becomes mode 1, where the pair is two
// radios on one indoor unit; code 3 becomes mode 2, where it spans both positions; other codes
// become mode 0, without a pair. A change of protection runs through ReSenseProtectionEQ, which
// finds the code and the units, adjusts names and sub-units, sets default bus connections and
// then, if asked, reads the real attributes.
unsigned CQelPeltaNe::CfgObjectOperatingMode2QelVar(int code) {
    return code == 2 ? 1 : code == 3 ? 2 : 0;
}

long CQelPeltaNe::QueryOperatingMode(unsigned& mode) {
    int code = 9;
    const long r = QueryProtectionEQ(code);
    // On nodes of list 1042 a failed read still sets mode from whatever code holds, yet the
    // negative result is passed on. On other nodes mode stays untouched.
    if (r < 0 && !NeList(1042)) return r;
    mode = CfgObjectOperatingMode2QelVar(code);
    return r;
}

long CQelPeltaNe::QueryActiveOUSlotByteFut(BYTE& slot) {
    // Nodes outside list 9 get the answer of the plain query.
    if (!InNeList(9)) return QueryActiveOUSlotByte(slot);
    unsigned mode = 0;
    QueryOperatingModeFut(mode);
    return ActiveOU(NeList(1444), mode, slot);
}

long CQelPeltaNe::QueryMasterIU(CQelFe*& unit) {
    unit = nullptr;
    // 0 means no master is known yet. Position 1 wins if both units exist; later calls keep the
    // remembered slot.
    if (m_masterSlot == 0) {
        if (FindFe("1"))
            m_masterSlot = 0x10;
        else if (FindFe("2"))
            m_masterSlot = 0x20;
    }
    // One copy is taken, so the test and the lookup use the same slot even if a scan changes the
    // member in between.
    const BYTE slot = m_masterSlot.load();
    if (slot == 0) return QEL_E_FAIL;
    unit = FindFe(slot);
    return unit ? 0 : QEL_E_FAIL;
}

long CQelPeltaNe::QueryActiveIUSlotByte(BYTE& slot) {
    CQelFe* master = nullptr;
    const long r = QueryMasterIU(master);
    // slot is left untouched on failure, so callers can preset a fallback.
    if (r < 0) return r;
    return master->GetFeSlotByte(slot);
}

long CQelPeltaNe::RefreshMasterSlaveAttributes(COvraCore*, BYTE*, CQelProgressInfo&) {
    // Sends nothing to the node and, unlike QueryMasterIU, replaces a slot already remembered. If
    // a scan had set 0x20 and unit "1" exists, the master goes back to 0x10. With neither unit the
    // old slot stays.
    if (FindFe("1"))
        m_masterSlot = 0x10;
    else if (FindFe("2"))
        m_masterSlot = 0x20;
    return 0;
}

namespace {
bool isRadio(CQelFe* unit) {
    return unit && (unit->IsA() == 2 || unit->IsA() == 3);
}
BYTE slotOf(CQelFe* unit) {
    BYTE s = 0;
    unit->GetFeSlotByte(s);
    return s;
}
}  // namespace

long CQelPeltaNe::IsProtectedRadio(unsigned fe, bool& isProtected) {
    isProtected = false;
    CQelFe* unit = FindFe(fe);
    unsigned mode = 0;
    if (!isRadio(unit) || QueryOperatingMode(mode) < 0) return 0;
    const BYTE s = slotOf(unit);
    // Mode 1 pairs 0x16 with 0x17 on position 1; mode 2 pairs 0x16 with 0x26, one radio on each
    // position.
    isProtected = (mode == 1 && (s == 0x16 || s == 0x17)) || (mode == 2 && (s == 0x16 || s == 0x26));
    return 0;
}

// Same slot test as IsProtectedRadio, but with the mode from QueryOperatingModeFut.
long CQelPeltaNe::IsProtectedRadioFut(unsigned fe, bool& isProtected) {
    isProtected = false;
    CQelFe* unit = FindFe(fe);
    unsigned mode = 0;
    if (!isRadio(unit) || QueryOperatingModeFut(mode) < 0) return 0;
    const BYTE s = slotOf(unit);
    isProtected = (mode == 1 && (s == 0x16 || s == 0x17)) || (mode == 2 && (s == 0x16 || s == 0x26));
    return 0;
}

namespace {
// Shared body of both pair queries; future selects which mode and active-slot queries are used. It
// first settles the two slots of the pair, then requires both units, and only then writes the
// outputs.
long pairInfo(CQelPeltaNe& ne, unsigned fe, bool future, bool& isProtected, int& secondActive, unsigned& feA,
              unsigned& feB) {
    isProtected = false;
    CQelFe* unit = ne.FindFe(fe);
    if (!isRadio(unit)) return 0;
    unsigned mode = 0;
    if ((future ? ne.QueryOperatingModeFut(mode) : ne.QueryOperatingMode(mode)) < 0) return 0;
    const BYTE s = slotOf(unit);
    BYTE a = 0, b = 0;
    if (mode == 1) {
        if (s == 0x16 || s == 0x17) {
            a = 0x16;
            b = 0x17;
        } else if (!future && (s == 0x26 || s == 0x27)) {
            a = 0x26;
            b = 0x27;
        } else {
            // In mode 1 a radio outside the pairs, such as 0x31, is an error for the plain query
            // but merely unprotected for the other one.
            return future ? 0 : QEL_E_FAIL;
        }
    } else if (mode == 2) {
        if (s != 0x16 && s != 0x26) return 0;
        a = 0x16;
        b = 0x26;
    } else {
        return 0;
    }
    CQelFe* ua = ne.FindFe(a);
    CQelFe* ub = ne.FindFe(b);
    // Half a pair is an error, and isProtected is still false at this point.
    if (!ua || !ub) return QEL_E_FAIL;
    isProtected = true;
    feA = ua->GetFeNumber();
    feB = ub->GetFeNumber();
    // Presetting the first slot means that a query that leaves active alone reports the first
    // radio as active. For pair 0x16 and 0x17, active = 0x17 gives secondActive = 1.
    BYTE active = a;
    if (future)
        ne.QueryActiveOUSlotByteFut(active);
    else
        ne.QueryActiveOUSlotByte(active);
    secondActive = active != a;
    return 0;
}
}  // namespace

long CQelPeltaNe::QueryProtectedRadioPairInfo(unsigned fe, bool& p, int& second, unsigned& a, unsigned& b) {
    return pairInfo(*this, fe, false, p, second, a, b);
}

long CQelPeltaNe::QueryProtectedRadioPairInfoFut(unsigned fe, bool& p, int& second, unsigned& a,
                                                 unsigned& b) {
    return pairInfo(*this, fe, true, p, second, a, b);
}

long CQelPeltaNe::QueryProtectedIUPairInfo(unsigned fe, bool& isProtected, int& secondActive, unsigned& feA,
                                           unsigned& feB) {
    isProtected = false;
    feA = feB = static_cast<unsigned>(-1);
    CQelFe* unit = FindFe(fe);
    unsigned mode = 0;
    // Indoor units form a pair only in mode 2, that is under protection code 3. In other cases the
    // call succeeds with false and both numbers at -1.
    if (!unit || unit->IsA() != 1 || QueryOperatingMode(mode) < 0 || mode != 2) return 0;
    CQelFe* a = FindFe(static_cast<BYTE>(0x10));
    CQelFe* b = FindFe(static_cast<BYTE>(0x20));
    if (!a || !b) return QEL_E_FAIL;
    isProtected = true;
    feA = a->GetFeNumber();
    feB = b->GetFeNumber();
    // QueryActiveIUSlotByte writes nothing when no master is found, so position 1 then counts as
    // active.
    BYTE master = 0x10;
    QueryActiveIUSlotByte(master);
    secondActive = master != 0x10;
    return 0;
}

long CQelPeltaNe::RefreshProtSensitiveAttributes(COvraCore* link, BYTE* buffer, CQelFe* unit,
                                                 CQelProgressInfo* progress) {
    if (unit && unit->IsA() == 1) return RefreshTarvexItems(link, buffer, unit, {1, 2}, progress);
    if (unit && unit->IsA() == 7) return RefreshTarvexItems(link, buffer, unit, {3, 4}, progress);
    return QEL_E_FAIL;
}

long CQelPeltaNe::RefreshProtSensitiveAttributesSlave(COvraCore* link, BYTE* buffer, CQelFe* unit,
                                                      CQelProgressInfo* progress) {
    if (!unit || unit->IsA() != 1) return QEL_E_FAIL;
    // Only bus 1 is read on the slave. It is also the only slave bus that SetDefaultCCOAttributes
    // can connect, under code 3.
    return RefreshTarvexItems(link, buffer, unit, {1}, progress);
}

long CQelPeltaNe::SetDefaultCCOAttributes(int code, CQelFe* master, CQelFe* masterPlugIn, CQelFe* slave,
                                          CQelFe* slavePlugIn) {
    if (code < 1 || code > 9 || (code >= 4 && code <= 8)) return QEL_E_FAIL;
    // Writes the BFI connection item of one bus and silently passes over a missing unit, bus or
    // item, so callers may hand in null units.
    auto set = [](CQelFe* unit, unsigned bus, int bfi) {
        CQelSb* sb = unit ? unit->FindSb(bus) : nullptr;
        if (auto* item = sb ? dynamic_cast<CCfgList*>(sb->FindCfgItem(1232)) : nullptr)
            item->SetFenkAttr(bfi);
    };
    // Code 2 connects buses 1 to 4 to BFI 3, 3, 2 and 1; the other codes to 3, 2, 1 and 0, where 0
    // is no connection. GetBFICapacities relies on this layout and must change with it.
    const int m1 = 3, m2 = code == 2 ? 3 : 2, p3 = code == 2 ? 2 : 1, p4 = code == 2 ? 1 : 0;
    set(master, 1, m1);
    set(master, 2, m2);
    set(masterPlugIn, 3, p3);
    set(masterPlugIn, 4, p4);
    // The slave's buses are disconnected, except that under code 3 its bus 1 goes to BFI 3 like
    // the master's.
    if (slave) {
        set(slave, 1, code == 3 ? 3 : 0);
        set(slave, 2, 0);
    }
    set(slavePlugIn, 3, 0);
    set(slavePlugIn, 4, 0);
    return 0;
}

long CQelPeltaNe::AdjustToNewProtectionEQ(int code) {
    if (InNeList(11)) {
        const char* names[3];
        if (code == 2) {
            names[0] = "Fenk switch - Tarvex 4";
            names[1] = "Fenk switch - Tarvex 3";
            names[2] = "Fenk switch - Tarvex 1&2";
        } else {
            names[0] = "Fenk switch - Tarvex 3";
            names[1] = "Fenk switch - Tarvex 2";
            names[2] = "Fenk switch - Tarvex 1";
        }
        // Paired with names by index, so both arrays must keep the same order.
        const unsigned guids[] = {1305, 1306, 1307};
        for (int i = 0; i < 3; ++i)
            if (CCfgObject* item = FindCfgItem(guids[i])) item->SetNameString(names[i]);
    }
    long r = AdjustSBs(code, 30);
    if (r < 0) return r;
    // The qualified call runs the base version directly; a plain virtual call would recurse into
    // this method.
    r = CQelFe::AdjustToNewProtectionEQ(code);
    return r < 0 ? r : 0;
}

long CQelPeltaNe::MasterPlugIn(CQelFe* master, CQelFe*& plugIn) {
    plugIn = nullptr;
    if (!master) return QEL_E_FAIL;
    BYTE s = 0;
    master->GetFeSlotByte(s);
    CQelFe* unit = FindFe(s == 0x20 ? "23" : "13");
    // Another kind of unit in slot 3 counts as no plug-in unit, because only type 7 carries buses
    // 3 and 4.
    if (unit && unit->IsA() == 7) plugIn = unit;
    return 0;
}

long CQelPeltaNe::ReSenseProtectionEQ(int& code, bool fromNode, COvraCore* link, CQelProgressInfo* progress,
                                      bool skipAttributes, int) {
    // The caller's sink keeps its options: only its stop-at-first-failure bit is read.
    CQelFailureTracker tracker(progress);
    // Sorts the units into master and slave by the master's slot: a master in 0x20 makes "23" its
    // plug-in unit and "1" the slave. Only a missing master fails; the other pointers may be null.
    auto findUnits = [&](CQelFe*& master, CQelFe*& masterPlugIn, CQelFe*& slave, CQelFe*& slavePlugIn) {
        GetMasterIndoorUnit(master, 0, 0);
        if (!master) return false;
        BYTE s = 0;
        master->GetFeSlotByte(s);
        const bool a = s != 0x20;
        slave = FindFe(a ? "2" : "1");
        CQelFe* mp = FindFe(a ? "13" : "23");
        CQelFe* sp = FindFe(a ? "23" : "13");
        masterPlugIn = mp;
        slavePlugIn = sp;
        return true;
    };
    CQelFe *master = nullptr, *masterPlugIn = nullptr, *slave = nullptr, *slavePlugIn = nullptr;
    if (!fromNode) {
        const bool found = findUnits(master, masterPlugIn, slave, slavePlugIn);
        QueryProtectionEQ(code);
        // Tested after the protection query, so code is filled in even when no master is found.
        if (!found) return QEL_E_FAIL;
        AdjustToNewProtectionEQ(code);
        if (CQelAuxCCContextIF* aux = GetAuxCrossConnectionContext()) {
            unsigned mode = 0;
            QueryOperatingMode(mode);
            // Needs the mode that belongs to the current code, hence the query just before.
            aux->ValidateHeaps(mode);
        }
        return SetDefaultCCOAttributes(code, master, masterPlugIn, slave, slavePlugIn);
    }
    const int indoorUnits = (FindFe("1") ? 1 : 0) + (FindFe("2") ? 1 : 0);
    if (progress) progress->SetActionString(qelunits::ProgressText(9554), 3);
    std::vector<BYTE> work;
    try {
        work.assign(4096, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_FAIL;
    }
    BYTE* buffer = work.data();
    code = 9;
    int old = 9;
    // The old code must be taken before RefreshNEProtection runs, as the comparison below decides
    // whether held fault and cross-connection data is dropped.
    QueryProtectionEQ(old);
    SetCCOAttributesStatus(1);
    tracker.Before();
    long r = RefreshNEProtection(link, buffer, code, progress);
    // Each step is bracketed by Before and GoOn; GoOn decides whether a failed step ends the whole
    // run.
    if (!tracker.GoOn(r)) return r;
    if (code != old) {
        if (m_auxFault) m_auxFault->DestroyFaultCodeHeap();
        if (m_auxCC) m_auxCC->DestroyHeaps();
    }
    if (progress) progress->SetPgPosition(1);
    CQelProgressInfo none;
    tracker.Before();
    r = RefreshMasterSlaveAttributes(link, buffer, progress ? *progress : none);
    if (!tracker.GoOn(r)) return r;
    // Must come after the master refresh, which can swap the roles of the two indoor units.
    if (!findUnits(master, masterPlugIn, slave, slavePlugIn)) return QEL_E_FAIL;
    AdjustToNewProtectionEQ(code);
    tracker.Before();
    r = SetDefaultCCOAttributes(code, master, masterPlugIn, slave, slavePlugIn);
    if (!tracker.GoOn(r)) return r;
    int primary = 9;
    tracker.Before();
    r = RefreshPrimaryOU(link, buffer, primary, progress);
    if (!tracker.GoOn(r)) return r;
    // The caller can stop here: the default connections are set, but the bus attributes have not
    // been read from the node.
    if (skipAttributes) {
        if (progress) progress->SetPgPosition(3);
        return r;
    }
    if (progress) progress->SetPgPosition(2);
    r = RefreshProtSensitiveAttributes(link, buffer, master, progress);
    // A slave exists only when both positions were occupied at the start.
    if (indoorUnits == 2) r = RefreshProtSensitiveAttributesSlave(link, buffer, slave, progress);
    if (progress) progress->SetPgPosition(3);
    return FreshCCOAfterSense(link, buffer, progress, tracker.StopAtFirstFailure(), r);
}
