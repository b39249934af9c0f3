/*
 * Models one node family: its slot table, its configuration items and sub-blocks, and the ways its
 * unit structure is built. Version lists tested with InNeList decide which items and sub-blocks a
 * node has. A structure comes either from wizard records, through CreateFileFromWizard, or from
 * the node itself, through BuildNewEQStructure, which must first find the master unit. Results are
 * long codes in which a negative value is an error, and most steps stop at the first one.
 */
#include "families/PeltaNe.h"

#include <cstring>
#include <new>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/VersionDB.h"
#include "families/NeSb.h"
#include "base/Clock.h"
#include "units/UnitCommon.h"

namespace {

// Each row starts with the key that FindFe and the key table in BuildNewEQStructure use, and ends
// with the slot byte. The byte can't be worked out from the key: "131" has 0x31 but "231" has
// 0x41. The table needs static lifetime because Slots returns a span over it.
const QelSlotRow kSlots[] = {
    {"1", "IUA", 0x10},     {"11", "SLOT1A", 0x11}, {"12", "SLOT2A", 0x12}, {"13", "SLOT3A", 0x13},
    {"131", "OU3A", 0x31},  {"132", "OU4A", 0x32},  {"14", "SLOT4A", 0x14}, {"15", "SLOT5A", 0x15},
    {"16", "OU1A", 0x16},   {"17", "OU2A", 0x17},   {"2", "IUB", 0x20},     {"21", "SLOT1B", 0x21},
    {"22", "SLOT2B", 0x22}, {"23", "SLOT3B", 0x23}, {"231", "OU3B", 0x41},  {"232", "OU4B", 0x42},
    {"24", "SLOT4B", 0x24}, {"25", "SLOT5B", 0x25}, {"26", "OU1B", 0x26},   {"27", "OU2B", 0x27},
};

}  // namespace

CQelPeltaNe::CQelPeltaNe(CQel* root) : CQelFamilyNe(root) {
    m_codeTexts = {"OVU190004", "ZVR300103", "PVR400001", "Cordane"};
    // The entries point into the strings of m_codeTexts, so those strings must not be changed or
    // moved while m_pcodes is in use.
    m_pcodes = {{1, m_codeTexts[0].c_str()},
                {3, m_codeTexts[1].c_str()},
                {4, m_codeTexts[2].c_str()},
                {2, m_codeTexts[3].c_str()}};
    m_auxCC = QelMakeAuxCCContext(*this);
    m_auxFault = QelMakeAuxFaultContext(*this);
}

CQelPeltaNe::~CQelPeltaNe() {
    // The parts are deleted while the cross-connection context still exists; resetting it first
    // would leave them without it during their own teardown.
    DeleteNeParts();
    m_auxCC.reset();
}

long CQelPeltaNe::GetVgName(std::string& name) {
    name = "NE:Vantor 19";
    return 0;
}

// Slot "1" is asked first and slot "2" only if "1" is empty. With neither unit present the result
// is 0 with an empty version, so callers must not take success as proof of a version.
long CQelPeltaNe::GetVersion(std::string& version) {
    version.clear();
    if (CQelFe* unit = FindFe("1")) return unit->GetVersion(version);
    if (CQelFe* unit = FindFe("2")) return unit->GetVersion(version);
    return 0;
}

std::span<const QelSlotRow> CQelPeltaNe::Slots() {
    return kSlots;
}

CQelSb* CQelPeltaNe::MakeNeSb(unsigned definitionId) {
    return new CQelPeltaNESb(this, definitionId, true);
}

long CQelPeltaNe::CreateSbs() {
    // Nodes in list 52 get five more sub-blocks, made ahead of the common six.
    if (InNeList(52))
        for (unsigned def : {15208u, 15209u, 15210u, 15211u, 15212u})
            if (const long r = AddNeSb(def); r < 0) return r;
    for (unsigned def : {15200u, 15201u, 15202u, 15203u, 15204u, 15205u})
        if (const long r = AddNeSb(def); r < 0) return r;
    return 0;
}

long CQelPeltaNe::CreateCfgItems() {
    using K = CfgItemKind;
    long r;
    // Adds one item and leaves its result in r, so a false return always means that r holds the
    // error to pass on. The optional index pointer receives the item's position for members such
    // as m_idxNodeType.
    auto add = [&](unsigned def, K kind, unsigned list = 0, int* index = nullptr) {
        return (r = AddNeItem(def, kind, list, index)) >= 0;
    };
    if (!add(10001, K::String, 0, &m_idxNodeType)) return r;
    // Here and below, m_items.back() is the item just added, so nothing may be added between an
    // add call and the lines that adjust its item.
    auto* type = dynamic_cast<CCfgString*>(m_items.back());
    // The item is marked as modified only if its value really changes.
    if (type && type->GetValue() != "Vantor 19") {
        type->SetString("Vantor 19");
        type->SetAsModified();
    }
    // The node's type is known from the node file or the connection: never read it back.
    m_items.back()->EraseFenkReadCmd();
    if (!add(10002, K::String, 0, &m_idxNodeName)) return r;
    if (auto* name = dynamic_cast<CCfgString*>(m_items.back())) *name = "Vantor 19";
    if (!add(10005, K::String, 0, &m_idxFamilyType) || !add(10007, K::String, 0, &m_idxGroupName) ||
        !add(10006, K::String, 0, &m_idxSiteName) || !add(10008, K::String, 0, &m_idxLocation) ||
        !add(10009, K::String) || !add(10010, K::String, 0, &m_idxProductVersion) || !add(10011, K::String) ||
        !add(10013, K::String) || !add(10012, K::String))
        return r;
    std::string date, time;
    // One call supplies both strings, so items 10014 and 10015 describe the same installation
    // moment.
    MakeInstallDateAndTime(date, time);
    if (!add(10014, K::String)) return r;
    if (auto* d = dynamic_cast<CCfgString*>(m_items.back())) *d = date;
    if (!add(10015, K::String)) return r;
    if (auto* t = dynamic_cast<CCfgString*>(m_items.back())) *t = time;
    if (!add(10016, K::String) || !add(10017, K::String, 0, &m_idxUserNotes) || !add(10022, K::List, 10154) ||
        !add(10018, K::List, 10189) || !add(10019, K::Int, 0, &m_idxFenkBusAddress) || !add(10020, K::Int) ||
        !add(10027, K::List, 10154) || !add(10023, K::List, 10153) ||
        !add(10024, K::Int, 0, &m_idxFenkLMPAddress) || !add(10025, K::Int) || !add(10028, K::Int) ||
        !add(10029, K::Int))
        return r;
    for (unsigned def : {20180u, 20183u, 20184u, 10032u, 10031u})
        if (!add(def, K::List, 20207)) return r;
    if (InNeList(11))
        for (unsigned def : {10059u, 10060u, 10210u})
            if (!add(def, K::List, 20207)) return r;
    if (!add(20201, K::List, 20204) || !add(20202, K::UInt) || !add(20200, K::String) ||
        !add(20203, K::String) || !add(20205, K::List, 20206, &m_idxCommPort) || !add(20298, K::List, 20299))
        return r;
    if (InNeList(83)) {
        if (!add(20564, K::List, 20565)) return r;
        // Preselects the entry with GUID 2, so the filter has a defined value before anything is
        // read from the node.
        if (auto* filter = dynamic_cast<CCfgList*>(m_items.back())) filter->SetSelectedItemGUID(2);
        if (!add(20604, K::String) || !add(20605, K::String)) return r;
    }
    if (InNeList(85) && !add(20602, K::List, 20603)) return r;
    if (InNeList(52)) {
        if (!add(20404, K::IP) || !add(20405, K::IP) || !add(20407, K::IP) || !add(20408, K::IP) ||
            !add(20409, K::String) || !add(20410, K::IP) || !add(20411, K::IP) || !add(20412, K::String) ||
            !add(20413, K::IP) || !add(20414, K::IP) || !add(20415, K::String) || !add(20416, K::IP) ||
            !add(20417, K::UInt) || !add(20418, K::UInt) || !add(20421, K::UInt) || !add(20419, K::String) ||
            !add(20426, K::List, 10171) || !add(20428, K::String) || !add(20437, K::String) ||
            !add(20429, K::UInt) || !add(20430, K::UInt))
            return r;
        if ((r = AddTableItem(QelTableItem::FaultTraps, 20431)) < 0) return r;
    }
    if (InNeList(87) && !add(20607, K::String)) return r;
    if (InNeList(53)) {
        if ((r = AddTableItem(QelTableItem::RoutingTable, 20425)) < 0) return r;
        if ((r = AddTableItem(QelTableItem::NTPTable, 20448)) < 0) return r;
        if (!add(20449, K::Int)) return r;
        for (unsigned def : {20456u, 20458u, 20459u})
            if (!add(def, K::List, 20457)) return r;
        if (!add(20544, K::List, 10154)) return r;
        // The item exists from list 53 on, but without list 70 both node commands are removed and
        // the value stays in the model. Nodes in list 70 write the state through this item, while
        // the sub-blocks' 20544 items have their write command erased.
        if (!InNeList(70)) {
            m_items.back()->EraseFenkReadCmd();
            m_items.back()->EraseFenkWriteCmd();
        }
    }
    if (InNeList(55) && (!add(20441, K::List, 20443) || !add(20442, K::List, 20444))) return r;
    if (InNeList(69) && (!add(20523, K::List, 20525) || !add(20524, K::List, 20526))) return r;
    if (InNeList(75) && (r = AddTableItem(QelTableItem::DynamicRoutingTable, 20548)) < 0) return r;
    if (InNeList(70)) {
        if (!add(10279, K::List, 10280) || !add(20527, K::IP)) return r;
        if ((r = AddTableItem(QelTableItem::OSPFArea, 20555)) < 0 ||
            (r = AddTableItem(QelTableItem::NeighbourStateTable, 20558)) < 0 ||
            (r = AddTableItem(QelTableItem::VirtualLinkTable, 20541)) < 0)
            return r;
    }
    if (InNeList(89) && !add(20493, K::List, 20494)) return r;
    return 0;
}

long CQelPeltaNe::CheckUnitVersions(std::string* report) {
    // The count passed below must match the number of rows here.
    static const VersionCheck checks[] = {
        {1, 18, "ORVU 19"}, {2, 17, "Cordane"}, {3, 17, "ZentriVantor"}, {4, 20, "PolviVantor"}};
    return CheckUnitVersions(report, checks, 4);
}

long CQelPeltaNe::QueryPMReset(unsigned fe, bool& supported) {
    std::string type;
    const long r = GetFeType(fe, type);
    if (r < 0) return r;
    // The indoor unit and the TV plug-in unit keep performance counters that a reset clears.
    if (type != "ORVU 19" && type != "TV") return QEL_E_FAIL;
    const CVersionDB db;
    return db.GetCompatibilityStatus(7, fe, supported, m_root);
}

// Mode 1 changes an existing tree and keeps units that are still named; any other mode builds the
// whole node. Both first store the records through SetupEqStructure and end by sensing the
// protection equipment and then the method.
long CQelPeltaNe::CreateFileFromWizard(CQelFePosition* records, CQelFePosition* stored, unsigned count,
                                       unsigned storedCount, unsigned mode) {
    long r = SetupEqStructure(records, static_cast<int>(count));
    if (r < 0) return r;
    int code = 9, method = 9, methodFut = 9;
    if (mode == 1) {
        // The tree keeps the units that the new records still name, as they are; the records
        // that name no kept unit are built.
        std::vector<CQelFePosition> fresh(records, records + std::min<unsigned>(count, kMaxRecords));
        fresh.resize(kMaxRecords);
        RemoveOldItems(fresh.data(), stored, kMaxRecords);
        CQelFePosition* rec = fresh.data();
        if ((r = CwzGenitals(rec, kMaxRecords, nullptr)) < 0) return r;
        if (CQelAuxCCContextIF* aux = GetAuxCrossConnectionContext()) aux->ValidateHeaps(0xFFFFFFFFu);
        if ((r = ReSenseProtectionEQ(code, false, nullptr, nullptr, false, -1)) < 0) return r;
        return ReSenseProtectionMethod(method, methodFut, false, nullptr, nullptr);
    }
    // The full build reads back the structure that SetupEqStructure stored, not the caller's
    // array. A null pointer skips the units, but the release file, items and sub-blocks are still
    // made.
    CQelFePosition* rec = GetEQStructurePtr();
    unsigned remaining = static_cast<unsigned>(m_present.size());
    if (rec && (r = Genitals(rec, remaining, nullptr, nullptr)) < 0) return r;
    if ((r = m_releaseInfo.CreateNewFile(this, -1)) < 0) return r;
    if ((r = CreateCfgItems()) < 0) return r;
    if ((r = CreateSbs()) < 0) return r;
    if ((r = ReSenseProtectionEQ(code, false, nullptr, nullptr, false, -1)) < 0) return r;
    if ((r = ReSenseProtectionMethod(method, methodFut, false, nullptr, nullptr)) < 0) return r;
    // Comes last because the steps above can leave items marked as modified, as CreateCfgItems
    // does with the node type.
    ClearAllCfgItemStatus();
    return r;
}

// Slot 0 means the master isn't known yet, so the attributes are refreshed first, with an empty
// progress object.
long CQelPeltaNe::QueryMasterPelta(CQelFe*& unit) {
    unit = nullptr;
    if (m_masterSlot == 0) {
        CQelProgressInfo none;
        if (RefreshMasterSlaveAttributes(nullptr, nullptr, none) < 0) return QEL_E_FAIL;
    }
    const long r = QueryMasterIU(unit);
    // A successful query that finds no unit also counts as a failure, so callers may use the
    // pointer whenever the result is 0.
    return (r < 0 || !unit) ? QEL_E_FAIL : 0;
}

// Bits 0 to 3 of the request ask for the slot pairs 16/26, 17/27, 131/231 and 132/232, and found
// returns the bits whose slot on the master's side is present. With request 0x5 and the master in
// slot byte 0x20, keys "26" and "231" are looked up; if only "26" is there, found is 0x1.
long CQelPeltaNe::BuildNewEQStructure(COvraCore* link, std::uint32_t& found, std::uint32_t request) {
    found = 0;
    // A run that builds nothing leaves nothing of an earlier build to be said again.
    ForgetLastRebuild();
    if (request == 0) return 0;
    std::vector<BYTE> work;
    Records present, absent;
    if (const long r = ReadNodeStructure(link, work, present, absent); r < 0) return r;
    // Points into work, which must therefore live and keep its size until InstallEQStructure
    // returns.
    BYTE* buffer = work.data();
    CQelFe* master = nullptr;
    if (QueryMasterPelta(master) < 0) return QEL_E_FAIL;
    std::string side = "1";
    // Starting from 0 keeps side "1" unless the master reports 0x20, the byte of slot "2" in
    // kSlots.
    BYTE masterSlot = 0;
    master->GetFeSlotByte(masterSlot);
    if (masterSlot == 0x20) side = "2";
    const char* keys[4][2] = {{"16", "26"}, {"17", "27"}, {"131", "231"}, {"132", "232"}};
    for (int bit = 0; bit < 4; ++bit) {
        if (!(request & (1u << bit))) continue;
        bool there = false;
        LookupEQStruct(there, keys[bit][side == "2"], present);
        if (there) found |= 1u << bit;
    }
    // The structure is installed even if no requested slot was found, since found only reports.
    // Both record sets are moved away here, so the lookups have to come before.
    return InstallEQStructure(link, buffer, std::move(present), std::move(absent));
}
