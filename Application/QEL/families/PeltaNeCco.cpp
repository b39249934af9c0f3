// Cross-connection port data, all from the model: MAIN (the 2 Mbit/s plug-in units of the
// master indoor unit) and BFI 1 to 3 (the tarvex buses).
#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/VersionDB.h"
#include "families/PeltaNe.h"

namespace {
// Works out which channels, type bits and names each cross-connection port offers, and whether a
// line between two endpoints fits them. A port query checks its range, gets protection code and
// master from PortPrelude, then branches: port 0 walks the master's five plug-in slots, ports 1 to
// 3 walk buses 1 to 4 and pick those whose BFI connection equals the port. Buses 3 and 4 are
// skipped while the master has no type-7 plug-in unit. This table holds the slot keys, one row for
// each indoor-unit position.
const char* const kSideSlots[2][5] = {{"11", "12", "13", "14", "15"}, {"21", "22", "23", "24", "25"}};
// Picks the row of kSideSlots: 1 for a master in 0x20, 0 for anything else. The pointer must not
// be null.
int sideOf(CQelFe* master) {
    BYTE s = 0;
    master->GetFeSlotByte(s);
    return s == 0x20 ? 1 : 0;
}
}  // namespace

long CQelPeltaNe::GenerateCcoPortMainCapacityInformation(CQelFe* master, int& count, QelCcoCapacity* list,
                                                         int capacity) {
    const int side = sideOf(master);
    int seen = 0;  // 5 or 6: the kind of 2 Mbit/s unit met first
    for (const char* key : kSideSlots[side]) {
        CQelFe* unit = FindFe(key);
        const int type = unit ? unit->IsA() : 0;
        // Empty slots and other plug-in units add nothing to MAIN.
        if (type != 5 && type != 6) continue;
        // Both kinds at once is no configuration the node has.
        if (list && seen && seen != type) return QEL_E_FAIL;
        seen = type;
        // A type-6 unit brings 16 channels, a type-5 unit 4. Type-5 units in slots 11 and 12 thus
        // give 8 entries: 0 to 3 for the first unit, 4 to 7 for the second.
        const int n = type == 6 ? 16 : 4;
        if (list) {
            // Room is checked for the whole unit before its first entry is written, so list is
            // never overrun. A negative count would index before the list.
            if (count < 0 || count + n > capacity) return QEL_E_FAIL;
            BYTE slot = 0;
            unit->GetFeSlotByte(slot);
            // Channel numbers start at 1 in each unit, while the list index runs on across units.
            for (int i = 0; i < n; ++i) list[count + i] = {slot, static_cast<BYTE>(i + 1)};
        }
        count += n;
    }
    return 0;
}

long CQelPeltaNe::QueryCcoPortCapacity(int port, int& count, QelCcoCapacity* list, int capacity) {
    if (port < 0 || port > 3) return QEL_E_FAIL;
    count = 0;
    int protection = 9;
    CQelFe* master = nullptr;
    long r = PortPrelude(protection, master);
    if (r < 0) return r;
    if (port == 0) return GenerateCcoPortMainCapacityInformation(master, count, list, capacity);
    CQelFe* plugIn = nullptr;
    // The result can be dropped because plugIn is null when there is no fitting unit, and the loop
    // tests for that.
    MasterPlugIn(master, plugIn);
    for (int bus = 1; bus <= 4; ++bus) {
        if (bus >= 3 && !plugIn) continue;
        int code = 0, bfi = 0;
        if ((r = ReadBus(master, plugIn, bus, code, bfi)) < 0) return r;
        // A positive result means the bus couldn't be read and is passed over, so code and bfi
        // must not be used then.
        if (r > 0 || bfi != port) continue;
        // The loop goes on after a match, since several buses can share a port: the defaults for
        // protection code 2 put buses 1 and 2 both on BFI 3.
        r = GenerateCcoPortBFICapacityInformation(master, protection, bus, port, code, count, list, capacity);
        if (r < 0) return r;
    }
    return 0;
}

// Builds a bit mask by OR, so type must be 0 on entry. Type-5 units in slots 11 and 13 give 0x1 |
// 0x4 = 0x5.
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
            // Type-5 units are accepted only in the first three slots: the fourth would give 1 <<
            // 3 = 0x8, the bit that stands for a type-6 unit.
            if (i >= 3) return QEL_E_FAIL;
            type |= 1ul << i;
        }
    }
    return 0;
}

long CQelPeltaNe::QueryCcoPortTypeData(int port, unsigned long& type) {
    type = 0;
    if (port < 0 || port > 3) return QEL_E_FAIL;
    int protection = 9;
    CQelFe* master = nullptr;
    long r = PortPrelude(protection, master);
    if (r < 0) return r;
    if (port == 0) return GenerateCcoPortMainTypeData(master, type);
    CQelFe* plugIn = nullptr;
    MasterPlugIn(master, plugIn);
    for (int bus = 1; bus <= 4; ++bus) {
        if (bus >= 3 && !plugIn) continue;
        CQelFe* unit = BusUnit(master, plugIn, bus);
        int code = 0, bfi = 0;
        // A failed read ends this query at once, whereas ReadBus can pass the bus over.
        if ((r = QueryTarvexCapacity(unit, code, static_cast<unsigned>(bus))) < 0) return r;
        if ((r = QueryTarvexBFIConnection(unit, bfi, static_cast<unsigned>(bus))) < 0) return r;
        if (bfi != port) continue;
        // On port 3 the protection code decides for buses 1 and 2: 0x100 for code 2, 0x200 for
        // code 3. Otherwise each bus has its own bit, from 0x10 for bus 1 to 0x80 for bus 4. The
        // first matching bus settles the type.
        if (port == 3 && bus <= 2 && (protection == 2 || protection == 3))
            type = protection == 2 ? 0x100 : 0x200;
        else
            type = 0x10ul << (bus - 1);
        return 0;
    }
    // No bus is connected to this port: the query still succeeds, with type 0.
    return 0;
}

long CQelPeltaNe::ReadBus(CQelFe* master, CQelFe* plugIn, int bus, int& code, int& bfi) {
    CQelFe* unit = BusUnit(master, plugIn, bus);
    const long rc = QueryTarvexCapacity(unit, code, static_cast<unsigned>(bus));
    const long rb = QueryTarvexBFIConnection(unit, bfi, static_cast<unsigned>(bus));
    if (rc >= 0 && rb >= 0) return 0;
    // With a plug-in unit a bus that can't be read is passed over.
    if (bus != 4 && !plugIn) return rc < 0 ? rc : rb;
    return 1;
}

int CQelPeltaNe::BusChannels(CQelFe* unit, unsigned bus) {
    int code = 0;
    // The result is dropped: callers see only a channel number, with code starting from 0.
    QueryTarvexCapacity(unit, code, bus);
    return ChannelsOfCapacity(code);
}

long CQelPeltaNe::BusCapacities(int& m1, int& m2, int& p3, int& p4) {
    CQelFe* master = nullptr;
    if (QueryMasterIU(master) < 0) return QEL_E_FAIL;
    CQelFe* plugIn = nullptr;
    MasterPlugIn(master, plugIn);
    m1 = BusChannels(master, 1);
    m2 = BusChannels(master, 2);
    p3 = BusChannels(plugIn, 3);
    p4 = BusChannels(plugIn, 4);
    return 0;
}

long CQelPeltaNe::GetBFICapacities(unsigned m, int& bfi1, int& bfi2, int& bfi3) {
    int m1 = 0, m2 = 0, p3 = 0, p4 = 0;
    if (BusCapacities(m1, m2, p3, p4) < 0) return QEL_E_FAIL;
    // This follows the connections SetDefaultCCOAttributes sets. Mode 1 comes from protection code
    // 2, where bus 4 goes to BFI 1 and bus 3 to BFI 2; otherwise bus 3 goes to BFI 1 and bus 2 to
    // BFI 2. Bus 1 is on BFI 3 either way.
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

long CQelPeltaNe::QueryCcoTarvexBFIConnection(int fe, int bus, int& bfi) {
    bfi = 0;
    if (bus < 1 || bus > 4 || !FindFe(static_cast<unsigned>(fe))) return QEL_E_FAIL;
    CQelFe* master = nullptr;
    const long r = QueryMasterIU(master);
    if (r < 0) return r;
    // Buses 1 and 2 are read on the unit given by fe. For 3 and 4 fe only has to exist, and the
    // master's plug-in unit is read.
    if (bus <= 2)
        return QueryTarvexBFIConnection(FindFe(static_cast<unsigned>(fe)), bfi, static_cast<unsigned>(bus));
    CQelFe* plugIn = nullptr;
    MasterPlugIn(master, plugIn);
    // Without a plug-in unit the answer is success with bfi 0, meaning no connection.
    if (!plugIn) return r;
    return QueryTarvexBFIConnection(plugIn, bfi, static_cast<unsigned>(bus));
}

long CQelPeltaNe::QueryCcoTarvexInUseFlag(int bus, int& inUse) {
    int protection = 9;
    long r = QueryProtectionEQ(protection);
    if (r < 0) return r;
    inUse = 2;
    // Bus 55 is accepted only under protection code 3. It stands for bus 1 of the indoor unit that
    // is not the master.
    if (!((bus >= 1 && bus <= 4) || (bus == 55 && protection == 3))) return QEL_E_FAIL;
    CQelFe* master = nullptr;
    if ((r = QueryMasterIU(master)) < 0) return r;
    CQelFe* unit = nullptr;
    if (bus == 55) {
        BYTE s = 0;
        master->GetFeSlotByte(s);
        // With the master in 0x10 this finds unit "2", and bus 55 becomes bus 1 there.
        unit = FindFe(s == 0x20 ? "1" : "2");
        bus = 1;
    } else if (bus <= 2) {
        unit = master;
    } else {
        MasterPlugIn(master, unit);
    }
    // Reached with null when the other indoor unit or the type-7 plug-in unit is missing.
    if (!unit) return QEL_E_FAIL;
    return QueryTarvexUse(unit, inUse, static_cast<unsigned>(bus));
}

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
        unit = FindFe(side ? "23" : "13");
        if (!unit || unit->IsA() != 7) return QEL_E_FAIL;
    }
    int bfi = 0;
    QueryTarvexBFIConnection(unit, bfi, bus);
    // A bus without a connection has no radio to report: radioFe stays -1 and the result is 0.
    // Otherwise the table gives the radio by side and bus, so bus 3 in position 2 leads to "231".
    if (bfi != 0) {
        static const char* const radios[2][4] = {{"16", "17", "131", "132"}, {"26", "27", "231", "232"}};
        if (CQelFe* radio = FindFe(radios[side][bus - 1])) radioFe = radio->GetFeNumber();
    }
    return 0;
}

long CQelPeltaNe::QueryRadioCapacityParams(CCfgList*& item, unsigned& fe, unsigned& bus, BYTE radioSlot) {
    item = nullptr;
    fe = bus = static_cast<unsigned>(-1);
    BYTE host = 0;
    unsigned b = 0;
    // Maps a radio slot back to the unit and bus that carry it. Radio 0x32, for example, belongs
    // to bus 4 of the plug-in unit in 0x13.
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
    // Outputs are filled only once everything is found; on failure item stays null and both
    // numbers stay -1. item points into the model.
    fe = unit->GetFeNumber();
    bus = b;
    item = capacity;
    return 0;
}

long CQelPeltaNe::IsCcoLineValid(unsigned m, int typeA, int channelA, int typeB, int channelB) {
    int m1 = 0, m2 = 0, p3 = 0, p4 = 0;
    if (BusCapacities(m1, m2, p3, p4) < 0) return QEL_E_FAIL;
    const int bfi[3] = {m == 1 || m == 2 ? p4 : p3, m == 1 || m == 2 ? p3 : m2, m1};
    // Five slots of at most 16 channels each.
    QelCcoCapacity main[80];
    int count = 0;
    // The fill can fail after some units were already added, so count is reset and a partial list
    // isn't used.
    if (QueryCcoPortCapacity(0, count, main, 80) < 0) count = 0;
    auto valid = [&](int type, int channel) {
        // BFI channels run from 1 to the capacity of that port, so a capacity of 0 rejects them
        // all. Types outside 1 to 3 are checked against the MAIN list.
        if (type >= 1 && type <= 3) return channel >= 1 && channel <= bfi[type - 1];
        return CHECK_CCO_ENDPOINT_MAIN(main, count, channel);
    };
    return valid(typeA, channelA) && valid(typeB, channelB) ? 0 : QEL_E_FAIL;
}

long CQelPeltaNe::GetCcoPortMainName(CQelFe* master, std::string& name, int index) {
    if (!master || index < 0 || index > 3) return QEL_E_FAIL;
    // Indexes 1 to 3 mean the slot of that number and index 0 means slot 4. Index 3 with the
    // master in 0x20 leads to key "23".
    static const int kSlotOfIndex[4] = {4, 1, 2, 3};
    CQelFe* unit = FindFe(kSideSlots[sideOf(master)][kSlotOfIndex[index] - 1]);
    if (!unit) return QEL_E_FAIL;
    // Slot 4 and the 16x2M unit have no MAIN name of their own.
    if (index == 0 || (unit->IsA() != 5 && unit->IsA() != 7)) return QEL_E_FAIL;
    return unit->GetVgName(name);
}

long CQelPeltaNe::QueryCcoPortName(int port, std::string& name, int index) {
    if (port < 0 || port > 3 || index < 0 || index > 3) return QEL_E_FAIL;
    int protection = 9;
    CQelFe* master = nullptr;
    long r = PortPrelude(protection, master);
    if (r < 0) return r;
    if (port == 0) return GetCcoPortMainName(master, name, index);
    CQelFe* plugIn = nullptr;
    MasterPlugIn(master, plugIn);
    for (int bus = 1; bus <= 4; ++bus) {
        if (bus >= 3 && !plugIn) continue;
        CQelSb* sb = master->FindSb(static_cast<unsigned>(bus));
        if (!sb) return QEL_E_FAIL;
        int code = 0, bfi = 0;
        if ((r = ReadBus(master, plugIn, bus, code, bfi)) < 0) return r;
        // The first readable bus connected to the port gives the name, so the bus order matters
        // when two buses share a port.
        if (r == 0 && bfi == port) return sb->GetVgName(name);
    }
    return 0;
}

long CQelPeltaNe::QueryCcoFe(unsigned& fe) {
    BYTE slot = 0;
    QueryActiveIUSlotByte(slot);
    CQelFe* unit = FindFe(slot);
    if (!unit) return QEL_E_FAIL;
    // Nodes of list 27 address their cross-connections to the node itself.
    fe = CVersionDB().GetCompatibilityStatus(27, unit) ? 0 : unit->GetFeNumber();
    return 0;
}
