// Cross-connection port data, all from the model: MAIN (the 2 Mbit/s plug-in units of the
// master indoor unit) and BFI 1 to 3 (the tarvex buses).
#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/VersionDB.h"
#include "NodeModel/families/PeltaNe.h"

namespace {
// The row is the side that sideOf returns, the column the plug-in position.
// GenerateCcoPortMainTypeData turns the column into a bit number, so the order of the keys must
// stay.
const char* const kSideSlots[2][5] = {{"11", "12", "13", "14", "15"}, {"21", "22", "23", "24", "25"}};
// Slot byte 0x20 gives side 1; any other value, also the 0 that stands if no slot byte is written,
// counts as side 0.
int sideOf(CQelFe* master) {
    BYTE s = 0;
    master->GetFeSlotByte(s);
    return s == 0x20 ? 1 : 0;
}
}  // namespace

// Adds to the caller's count, so the count must be set before the call. With a null list it just
// counts: type 6 gives 16 channels, type 5 gives 4, so two type 5 units add 8.
long CQelPeltaNe::GenerateCcoPortMainCapacityInformation(CQelFe* master, int& count, QelCcoCapacity* list,
                                                         int capacity) {
    const int side = sideOf(master);
    int seen = 0;  // 5 or 6: the kind of 2 Mbit/s unit met first
    for (const char* key : kSideSlots[side]) {
        CQelFe* unit = FindFe(key);
        const int type = unit ? unit->IsA() : 0;
        if (type != 5 && type != 6) continue;
        // Both kinds at once is no configuration the node has.
        if (list && seen && seen != type) return QEL_E_FAIL;
        seen = type;
        const int n = type == 6 ? 16 : 4;
        if (list) {
            // The room is tested before a unit's entries are written. On failure the entries of
            // the units before it, and their share of count, stay.
            if (count < 0 || count + n > capacity) return QEL_E_FAIL;
            BYTE slot = 0;
            unit->GetFeSlotByte(slot);
            // Channels start again at 1 for each unit; the slot byte tells the units apart.
            for (int i = 0; i < n; ++i) list[count + i] = {slot, static_cast<BYTE>(i + 1)};
        }
        count += n;
    }
    return 0;
}

// Port 0 is MAIN, ports 1 to 3 are the BFIs. The count starts from 0 here, so a first call with a
// null list gives the size needed and a second call fills a list of that size.
long CQelPeltaNe::QueryCcoPortCapacity(int port, int& count, QelCcoCapacity* list, int capacity) {
    if (port < 0 || port > 3) return QEL_E_FAIL;
    count = 0;
    int protection = 9;
    long r = QueryProtectionEQ(protection);
    if (r < 0) return r;
    CQelFe* master = nullptr;
    if ((r = QueryMasterIU(master)) < 0) return r;
    if (port == 0) return GenerateCcoPortMainCapacityInformation(master, count, list, capacity);
    CQelFe* plugIn = nullptr;
    MasterPlugIn(master, plugIn);
    for (int bus = 1; bus <= 4; ++bus) {
        // Buses 3 and 4 belong to the plug-in unit; without one there is nothing to ask.
        if (bus >= 3 && !plugIn) continue;
        CQelFe* unit = BusUnit(master, plugIn, bus);
        int code = 0, bfi = 0;
        const long rc = QueryTarvexCapacity(unit, code, static_cast<unsigned>(bus));
        const long rb = QueryTarvexBFIConnection(unit, bfi, static_cast<unsigned>(bus));
        if (rc < 0 || rb < 0) {
            // Without a plug-in unit an unreadable bus 1 or 2 fails the query. With one, the bus
            // that could not be read is left out and the others still count.
            if (bus != 4 && !plugIn) return rc < 0 ? rc : rb;
            continue;
        }
        if (bfi != port) continue;
        // Matching buses add up in count. A bus with capacity code 3 on port 2 adds 8 channels,
        // numbered 32 to 39.
        r = GenerateCcoPortBFICapacityInformation(master, protection, bus, port, code, count, list, capacity);
        if (r < 0) return r;
    }
    return 0;
}

// ORs into type, which the caller has set to 0. Type 5 units in "11" and "13" give 0x1 | 0x4 =
// 0x5; a type 6 unit gives 0x8 at any of the five positions.
long CQelPeltaNe::GenerateCcoPortMainTypeData(CQelFe* master, unsigned long& type) {
    const int side = sideOf(master);
    int seen = 0;
    for (int i = 0; i < 5; ++i) {
        CQelFe* unit = FindFe(kSideSlots[side][i]);
        const int t = unit ? unit->IsA() : 0;
        if (t != 5 && t != 6) continue;
        if (seen && seen != t) return QEL_E_FAIL;
        seen = t;
        if (t == 6) {
            type |= 0x8;
        } else {
            // A type 5 unit has a bit in the first three positions alone: the fourth would give 1
            // << 3 = 0x8, which already means type 6.
            if (i >= 3) return QEL_E_FAIL;
            type |= 1ul << i;
        }
    }
    return 0;
}

// For a BFI port the first bus connected to it decides the type. If no bus is connected, type
// stays 0 and the call still succeeds.
long CQelPeltaNe::QueryCcoPortTypeData(int port, unsigned long& type) {
    type = 0;
    if (port < 0 || port > 3) return QEL_E_FAIL;
    int protection = 9;
    long r = QueryProtectionEQ(protection);
    if (r < 0) return r;
    CQelFe* master = nullptr;
    if ((r = QueryMasterIU(master)) < 0) return r;
    if (port == 0) return GenerateCcoPortMainTypeData(master, type);
    CQelFe* plugIn = nullptr;
    MasterPlugIn(master, plugIn);
    for (int bus = 1; bus <= 4; ++bus) {
        if (bus >= 3 && !plugIn) continue;
        CQelFe* unit = BusUnit(master, plugIn, bus);
        int code = 0, bfi = 0;
        // The capacity value is not used, but it must be readable: here a failing bus ends the
        // query, whether or not there is a plug-in unit.
        if ((r = QueryTarvexCapacity(unit, code, static_cast<unsigned>(bus))) < 0) return r;
        if ((r = QueryTarvexBFIConnection(unit, bfi, static_cast<unsigned>(bus))) < 0) return r;
        if (bfi != port) continue;
        // Port 3 on bus 1 or 2 has its own types under protection 2 and 3. Otherwise the bus sets
        // the bit: bus 1 gives 0x10, bus 3 gives 0x40.
        if (port == 3 && bus <= 2 && (protection == 2 || protection == 3))
            type = protection == 2 ? 0x100 : 0x200;
        else
            type = 0x10ul << (bus - 1);
        return 0;
    }
    return 0;
}

// Capacities are channel counts. An absent unit or item, or a code outside 1 to 4, counts as 0
// channels and does not fail the call.
long CQelPeltaNe::GetBFICapacities(unsigned m, int& bfi1, int& bfi2, int& bfi3) {
    CQelFe* master = nullptr;
    if (QueryMasterIU(master) < 0) return QEL_E_FAIL;
    CQelFe* plugIn = nullptr;
    MasterPlugIn(master, plugIn);
    auto channels = [this](CQelFe* unit, unsigned bus) {
        int code = 0;
        QueryTarvexCapacity(unit, code, bus);
        return ChannelsOfCapacity(code);
    };
    const int m1 = channels(master, 1), m2 = channels(master, 2), p3 = channels(plugIn, 3),
              p4 = channels(plugIn, 4);
    // BFI 3 takes bus 1 in both cases. With m equal to 1 the other two come from the plug-in unit,
    // buses 4 and 3; otherwise BFI 1 takes bus 3 and BFI 2 takes bus 2.
    if (m == 1) {
        bfi1 = p4;
        bfi2 = p3;
    } else {
        bfi1 = p3;
        bfi2 = m2;
    }
    bfi3 = m1;
    return 0;
}

// The unit fe must exist for any bus, but its own item is read for buses 1 and 2 alone; buses 3
// and 4 are answered from the master's plug-in unit.
long CQelPeltaNe::QueryCcoTarvexBFIConnection(int fe, int bus, int& bfi) {
    bfi = 0;
    if (bus < 1 || bus > 4 || !FindFe(static_cast<unsigned>(fe))) return QEL_E_FAIL;
    CQelFe* master = nullptr;
    const long r = QueryMasterIU(master);
    if (r < 0) return r;
    if (bus <= 2)
        return QueryTarvexBFIConnection(FindFe(static_cast<unsigned>(fe)), bfi, static_cast<unsigned>(bus));
    CQelFe* plugIn = nullptr;
    MasterPlugIn(master, plugIn);
    // No plug-in unit means no connection: success with bfi still 0.
    if (!plugIn) return r;
    return QueryTarvexBFIConnection(plugIn, bfi, static_cast<unsigned>(bus));
}

// Bus 55 stands for bus 1 of the indoor unit that is not the master, and is accepted under
// protection 3 alone.
long CQelPeltaNe::QueryCcoTarvexInUseFlag(int bus, int& inUse) {
    int protection = 9;
    long r = QueryProtectionEQ(protection);
    if (r < 0) return r;
    inUse = 2;
    if (!((bus >= 1 && bus <= 4) || (bus == 55 && protection == 3))) return QEL_E_FAIL;
    CQelFe* master = nullptr;
    if ((r = QueryMasterIU(master)) < 0) return r;
    CQelFe* unit = nullptr;
    if (bus == 55) {
        BYTE s = 0;
        master->GetFeSlotByte(s);
        // The partner of the master: "1" when the master sits at 0x20, otherwise "2".
        unit = FindFe(s == 0x20 ? "1" : "2");
        bus = 1;
    } else if (bus <= 2) {
        unit = master;
    } else {
        MasterPlugIn(master, unit);
    }
    if (!unit) return QEL_E_FAIL;
    return QueryTarvexUse(unit, inUse, static_cast<unsigned>(bus));
}

// With iu 0 the master is taken, with 1 or 2 that indoor unit. Success with radioFe still -1 means
// that the bus has no BFI connection or that its radio is not in the model.
long CQelPeltaNe::QueryTarvexRadio(unsigned bus, unsigned& radioFe, int iu) {
    radioFe = static_cast<unsigned>(-1);
    if (bus < 1 || bus > 4 || iu < 0 || iu > 2) return QEL_E_FAIL;
    CQelFe* indoor = nullptr;
    if (iu == 0) {
        if (QueryMasterIU(indoor) < 0) return QEL_E_FAIL;
    } else {
        indoor = FindFe(iu == 1 ? "1" : "2");
    }
    if (!indoor) return QEL_E_FAIL;
    const int side = sideOf(indoor);
    CQelFe* unit = indoor;
    if (bus >= 3) {
        // The plug-in unit must be on the same side as the indoor unit and be of type 7.
        unit = FindFe(side ? "23" : "13");
        if (!unit || unit->IsA() != 7) return QEL_E_FAIL;
    }
    int bfi = 0;
    QueryTarvexBFIConnection(unit, bfi, bus);
    if (bfi != 0) {
        static const char* const radios[2][4] = {{"16", "17", "131", "132"}, {"26", "27", "231", "232"}};
        if (CQelFe* radio = FindFe(radios[side][bus - 1])) radioFe = radio->GetFeNumber();
    }
    return 0;
}

// Goes from a radio's slot back to the unit and bus that feed it: 0x27 leads to unit 0x20, bus 2,
// and 0x32 to the plug-in unit 0x13, bus 4.
long CQelPeltaNe::QueryRadioCapacityParams(CCfgList*& item, unsigned& fe, unsigned& bus, BYTE radioSlot) {
    item = nullptr;
    fe = bus = static_cast<unsigned>(-1);
    BYTE host = 0;
    unsigned b = 0;
    switch (radioSlot) {
        case 0x16:
            host = 0x10, b = 1;
            break;
        case 0x17:
            host = 0x10, b = 2;
            break;
        case 0x26:
            host = 0x20, b = 1;
            break;
        case 0x27:
            host = 0x20, b = 2;
            break;
        case 0x31:
            host = 0x13, b = 3;
            break;
        case 0x32:
            host = 0x13, b = 4;
            break;
        case 0x41:
            host = 0x23, b = 3;
            break;
        case 0x42:
            host = 0x23, b = 4;
            break;
        default:
            return QEL_E_FAIL;
    }
    CQelFe* unit = FindFe(host);
    if (!unit || (unit->IsA() != 1 && unit->IsA() != 7)) return QEL_E_FAIL;
    CQelSb* sb = unit->FindSb(b);
    auto* capacity = sb ? dynamic_cast<CCfgList*>(sb->FindCfgItem(1230)) : nullptr;
    if (!capacity) return QEL_E_FAIL;
    // The outputs are filled after the last test, so a failure leaves item null and both numbers
    // at -1.
    fe = unit->GetFeNumber();
    bus = b;
    item = capacity;
    return 0;
}
