/*
 * Implements the far node types as one class, CQelFarStdNode, steered by a constant set of traits
 * per type, so that the derived constructors only choose the traits. Slot lookups, unit counts and
 * the managing unit are worked out from the equipment records in m_eqs, which must therefore be
 * filled before they are asked for. BirthFarFe and BirthFarHop create the unit and hop objects
 * that fit the node. While scanning is enabled, ScanStatus can fetch the protection status into
 * m_protStatus, from which QScTransmitterOU and QScReceiverOU derive the OU slots in use.
 * m_protectionMode decides which OU slots form a pair and which column of the connection tables
 * applies.
 */
#include "farend/QelFarNodeTypes.h"

#include <cstring>
#include <memory>
#include <new>

#include "CfgItems/CfgString.h"
#include "CfgItems/QelFemUtil.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/VersionDB.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "farend/ProtHopParams.h"
#include "farend/QelFarUnits.h"
#include "farend/SetHopParams.h"

namespace {
using T = QelFarNodeTraits;
// The braced pair holds the indoor unit types the node accepts. A 0 in it fills an unused place
// and never matches, because IsIndoorUnit rejects type 0. BirthFarFe also tells the node types
// apart by this pair, so changing a number here can change the class it creates.
constexpr T kPelta{"Vantor 19", true, {12, 0}, true, true, false, false, 9, T::PeltaTable, 12};
constexpr T k2GBTS{"2GBTSORVU", true, {12, 19}, true, true, false, true, 9, T::TableA, 12};
constexpr T k3GBTS{"3GBTSORVU", true, {12, 20}, true, true, false, true, 9, T::TableA, 12};
constexpr T kWOKB{"WOKBORVU", true, {12, 21}, true, true, false, true, 9, T::TableA, 12};
constexpr T kJost{"Vantor JOST", false, {14, 0}, false, true, false, false, 9, T::TableB, 14};
constexpr T kNubo{"Vantor NUBO", false, {12, 15}, false, true, false, false, 9, T::TableB, 15};
constexpr T kTresk{"Vantor TRESK", false, {13, 0}, false, false, true, false, 10, T::TableC, 13};

constexpr char kProtectionCommand[] = "k:7,200,1";
constexpr char kProtectionFailure[] = "Protection unit status command";

// One row of a connection table: an OU slot byte and its connection value for protection modes 0,
// 1 and 2.
struct Oubfi {
    BYTE slot;
    int value[3];  // by protection mode; -1: none
};
// For example, slot 0x26 gives 3 in modes 1 and 2, but has no connection in mode 0, where
// QueryOUBFIConnection fails.
constexpr Oubfi kPeltaOubfi[] = {
    {0x16, {3, 3, 3}}, {0x17, {2, 3, 2}}, {0x26, {-1, 3, 3}}, {0x27, {-1, 3, 2}},
    {0x31, {1, 2, 1}}, {0x32, {0, 1, 0}}, {0x41, {-1, 2, 1}}, {0x42, {-1, 1, 0}},
};
// In tables A, B and C the column of mode 2 is -1 in every row, so on nodes using them
// QueryOUBFIConnection fails for any slot in that mode.
constexpr Oubfi kTableA[] = {{0x16, {3, 3, -1}}, {0x17, {1, 3, -1}}};
constexpr Oubfi kTableB[] = {{0x16, {3, 3, -1}}, {0x17, {2, 3, -1}}, {0x31, {1, 2, -1}}};
constexpr Oubfi kTableC[] = {{0x16, {3, 3, -1}}, {0x17, {2, 3, -1}}};
}  // namespace

// The loop is bounded by Count and not by the array, so ids must hold at least Count entries, in
// the index order of m_ids.
CQelFarStdNode::CQelFarStdNode(int hop, const QelFarNodeTraits& traits) : CQelFarNode(hop), m_traits(traits) {
    const int ids[] = {1001, 1000, 1006, 1005, 1007, 1008, 1009, 1010, 1004};
    for (int i = 0; i < CQelFarIdentificationIF2::Count; ++i) CQelFarIdentificationIF2::m_ids[i] = ids[i];
}

CQelFarPeltaNode::CQelFarPeltaNode(int hop) : CQelFarStdNode(hop, kPelta) {}
CQelFar2GBTSORVUNode::CQelFar2GBTSORVUNode(int hop) : CQelFarStdNode(hop, k2GBTS) {}
CQelFar3GBTSORVUNode::CQelFar3GBTSORVUNode(int hop) : CQelFarStdNode(hop, k3GBTS) {}
CQelFarWOKBNode::CQelFarWOKBNode(int hop) : CQelFarStdNode(hop, kWOKB) {}
CQelFarJostNode::CQelFarJostNode(int hop) : CQelFarStdNode(hop, kJost) {}
CQelFarNuboNode::CQelFarNuboNode(int hop) : CQelFarStdNode(hop, kNubo) {}
CQelFarTreskNode::CQelFarTreskNode(int hop) : CQelFarStdNode(hop, kTresk) {}

// Creates the node's configuration items and stops at the first one that cannot be added; those
// added before it are not taken back here. The type and name items both start with the node type
// text.
long CQelFarStdNode::CreateCfgItems() {
    try {
        // The cast gives null both when no item was added and when the item is not a CCfgString,
        // so the assignment below needs the check.
        auto* type = dynamic_cast<CCfgString*>(AddFarItem(10001));
        if (!type) return QEL_E_OUTOFMEMORY;
        *type = m_traits.nodeType;
        if (m_traits.eraseTypeRead) type->EraseFenkReadCmd();
        auto* name = dynamic_cast<CCfgString*>(AddFarItem(10002));
        if (!name) return QEL_E_OUTOFMEMORY;
        *name = m_traits.nodeType;
        // The family's own starting values, not edits: nothing of them is for the far node, and they
        // never make the model hold unsent changes.
        CfgItemMarks::ClearEdit(*type);
        CfgItemMarks::ClearEdit(*name);
        for (unsigned def : {10005u, 10007u, 10006u, 10008u, 10009u, 10010u, 10011u})
            if (!AddFarItem(def)) return QEL_E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

// ---- slots

void CQelFarStdNode::TransSlotToSlotname(std::string& name, const std::string& key) {
    if (m_traits.tresk)
        CQelTRESKNe::StaTransSlotToSlotname(name, key);
    else
        CQelPeltaNe::StaTransSlotToSlotname(name, key);
}

void CQelFarStdNode::TransSlotToSlotByte(unsigned char& slot, const std::string& key) {
    // Cleared first, so that a key for which the translator writes nothing leaves 0 and not the
    // caller's old value.
    slot = 0;
    if (m_traits.tresk)
        CQelTRESKNe::StaTransSlotToSlotByte(slot, key);
    else
        CQelPeltaNe::StaTransSlotToSlotByte(slot, key);
}

void CQelFarStdNode::TransSlotByteToSlotname(std::string& name, unsigned char slot) {
    if (m_traits.tresk)
        CQelTRESKNe::StaTransSlotByteToSlotname(name, slot);
    else
        CQelPeltaNe::StaTransSlotByteToSlotname(name, slot);
}

// Returns the index into m_eqs of the first record whose position key translates to this slot
// byte, or -1. The index holds only until m_eqs is rebuilt.
int CQelFarStdNode::FindEQS(unsigned char slot) {
    for (std::size_t i = 0; i < m_eqs.size(); ++i) {
        unsigned char b = 0;
        TransSlotToSlotByte(b, m_eqs[i].GetPosKey());
        if (b == slot) return static_cast<int>(i);
    }
    return -1;
}

// A node with the tresk trait counts as one indoor unit without a look at the records. The others
// count slots 0x10 and 0x20, giving 0 to 2.
int CQelFarStdNode::GetNumberOfIUs() {
    if (m_traits.tresk) return 1;
    return (FindEQS(0x10) >= 0 ? 1 : 0) + (FindEQS(0x20) >= 0 ? 1 : 0);
}

// Picks the managing indoor unit to start with, preferring slot 0x10 over 0x20. With neither in
// the records m_managingIU keeps its value. ScanStatusOnlyNE later moves it to the unit reported
// active.
void CQelFarStdNode::InitalizeStatusScan() {
    if (m_traits.tresk) {
        m_managingIU = 0x10;
    } else if (FindEQS(0x10) >= 0) {
        m_managingIU = 0x10;
    } else if (FindEQS(0x20) >= 0) {
        m_managingIU = 0x20;
    }
}

bool CQelFarStdNode::IsIndoorUnit(int type) {
    return type != 0 && (type == m_traits.indoorTypes[0] || type == m_traits.indoorTypes[1]);
}

// ---- units

long CQelFarStdNode::BirthFarFe(CQelFarFe*& unit, int type) {
    unit = nullptr;
    const int hop = m_hop;
    try {
        switch (type) {
            case 2:
            case 3:
                unit = new CQelFarOrnis(hop, type);
                break;
            case 4:
                unit = new CQelFarLumo(hop);
                break;
            case 16:
                if (m_traits.plugins) unit = new CQelFarSarko(hop);
                break;
            case 17:
                if (m_traits.torm) unit = new CQelFarTorm(hop);
                break;
            default:
                // The class depends on the node and not on the type alone. Type 12, for example,
                // is an indoor type of both kPelta and kNubo: the first stops at PeltaTable, while
                // the second passes the tests for tresk and 14 and creates CQelFarNuboIU because
                // its second indoor type is 15.
                if (!IsIndoorUnit(type)) break;
                if (m_traits.oubfi == T::PeltaTable) {
                    unit = new CQelFarPeltaIU(hop);
                } else if (m_traits.tresk) {
                    unit = new CQelFarTreskIU(hop);
                } else if (m_traits.indoorTypes[0] == 14) {
                    unit = new CQelFarJostIU(hop);
                } else if (m_traits.indoorTypes[1] == 15) {
                    unit = new CQelFarNuboIU(hop);
                } else if (m_traits.indoorTypes[1] == 19) {
                    unit = new CQelFar2GBTSORVUIU(hop);
                } else if (m_traits.indoorTypes[1] == 20) {
                    unit = new CQelFar3GBTSORVUIU(hop);
                } else if (m_traits.indoorTypes[1] == 21) {
                    unit = new CQelFarWOKBIU(hop);
                }
                break;
        }
        // The WOKB node also carries 3GBTSORVU indoor units.
        if (!unit && type == 20 && m_traits.indoorTypes[1] == 21) unit = new CQelFar3GBTSORVUIU(hop);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    if (!unit) return QEL_E_FAIL;
    unit->SetParentFe(this);
    return 0;
}

// Creates the hop object by radio type, 4 for Lumo and 2 or 3 for Ornis as in BirthFarFe, and by
// whether the hop is protected. On failure hop is null.
long CQelFarStdNode::BirthFarHop(CQelFarHop*& hop, hop_info_item* item) {
    hop = nullptr;
    if (!item) return QEL_E_FAIL;
    const int type = item->radioUnitType;
    if (type != 2 && type != 3 && type != 4) return QEL_E_FAIL;
    try {
        // The casts give both branches of each conditional a common pointer type; two different
        // derived pointers would not compile.
        if (item->isProtected)
            hop = type == 4 ? static_cast<CQelFarHop*>(new CQelFarProtHopLumo(m_hop, item))
                            : new CQelFarProtHopOrnis(m_hop, item);
        else
            hop = type == 4 ? static_cast<CQelFarHop*>(new CQelFarSingleHopLumo(m_hop, item))
                            : new CQelFarSingleHopOrnis(m_hop, item);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    hop->SetFarNode(this);
    return 0;
}

// ---- status

long CQelFarStdNode::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    changed = false;
    if (!m_scan) return 0;
    // Must live as long as the whole scan, since buffer may point into it after the next line.
    std::vector<BYTE> own;
    if (!(buffer = WorkBuffer(buffer, own))) return QEL_E_OUTOFMEMORY;
    long r1 = 0;
    // Kept apart from changed, which is handed to the base scan below and could be overwritten
    // there.
    bool neChanged = false;
    if (m_traits.scanAlways ||
        CVersionDB().GetCompatibilityStatus(m_traits.scanList, static_cast<CQelFeVersionInfo*>(this)))
        r1 = ScanStatusOnlyNE(neChanged, link, progress, buffer);
    // Runs even when the protection status failed, so that one failure does not hold up the rest.
    // Both results are judged afterwards, and a failure of the base scan is returned first.
    const long r2 = CQelFarNode::ScanStatus(changed, link, progress, buffer);
    if (neChanged) changed = true;
    if (r2 < 0) return r2;
    if (r1 < 0) return r1;
    return 0;
}

// Sends the protection status command and stores the three status bytes of the answer. It only
// ever sets changed to true, so the caller must clear it beforehand. On any failure m_protStatus
// keeps its last values.
long CQelFarStdNode::ScanStatusOnlyNE(bool& changed, COvraCore* link, CQelProgressInfo& progress,
                                      BYTE* buffer) {
    CQelProgressActor* actor = progress.GetActor();
    // The code put on the failure list and the one returned may differ: a failed send, for
    // instance, lists its own code but returns QEL_E_INVALID_DATA.
    auto fail = [&](long entry, unsigned unit, long result) {
        if (actor)
            actor->AddToFailureList(kProtectionFailure, kProtectionCommand, entry, unit, CFG_NO_PARAM,
                                    CFG_NO_PARAM);
        return result;
    };
    if (!link || !buffer) return QEL_E_FAIL;
    // Leaves out the terminating zero: the command has 9 characters, while sizeof counts 10.
    int length = static_cast<int>(sizeof kProtectionCommand - 1);
    std::memcpy(buffer, kProtectionCommand, static_cast<std::size_t>(length));
    unsigned unit = 0;
    if (const long w = CQelFemUtil::Command2FEMCommand(m_hop, unit, buffer, length, kBufferSize); w < 0)
        return w;
    // The answer goes into the same buffer as the command, so the command text cannot be relied on
    // after the send. The length passed in is the buffer's capacity, and the checks below read it
    // as the length received.
    int answerLength = kBufferSize;
    const long r = link->SendMenuCommand(static_cast<int>(unit), buffer, length, buffer, &answerLength, 1, -1,
                                         -1, -1, -1, nullptr, "");
    const unsigned fem = CQelFemUtil::GetFeFEM();
    if (r < 0) return fail(r, fem, QEL_E_INVALID_DATA);
    // A refusal keeps its own code: the user hears the node's reason, not that the far node is silent.
    if (!QelRefusalText(r).empty()) return fail(r, fem, QelRefusalResult(r));
    if (answerLength == 1) return fail(QEL_E_INVALID_DATA, fem, QEL_E_NODE_ANSWER);
    // The length is tested before buffer[1] is read, because the buffer may still hold bytes from
    // earlier use beyond the answer.
    if (answerLength < 2 || buffer[1] != '1') return fail(QEL_E_INVALID_DATA, fem, QEL_E_INVALID_DATA);
    if (answerLength < 4) return fail(QEL_E_INVALID_DATA, fem, QEL_E_INVALID_DATA);
    // Bytes 2 and 3 give the data length, high byte first: 0x00 0x03 is 3, the only length
    // accepted, so a valid answer has at least 7 bytes.
    const int data = (buffer[2] << 8) | buffer[3];
    // The three status bytes start at byte 4: the answer must hold them all.
    if (data > answerLength - 4) return fail(QEL_E_INVALID_DATA, 0, QEL_E_INVALID_DATA);
    if (data != 3) return fail(QEL_E_INVALID_DATA, 0, QEL_E_INVALID_DATA);
    // Read as signed, so a byte of 0xFF becomes -1.
    const int active = static_cast<signed char>(buffer[4]);
    const int tx = static_cast<signed char>(buffer[5]);
    const int rx = static_cast<signed char>(buffer[6]);
    if (m_traits.tresk) {
        m_protStatus[0] = active;
        m_protStatus[1] = tx;
        m_protStatus[2] = rx;
        return r;
    }
    int a = active;
    // Only 1, 2 and 9 pass unchanged; 0, 5 or -1, for example, become 9, the value m_protStatus
    // also starts with.
    if (a <= 0 || (a > 2 && a != 9)) a = 9;
    if (a != m_protStatus[0]) changed = true;
    m_protStatus[0] = a;
    m_protStatus[1] = tx;
    m_protStatus[2] = rx;
    // The managing unit follows the active one only if the equipment records hold that slot;
    // otherwise the previous slot stays.
    if (a == 1 && FindEQS(0x10) >= 0) m_managingIU = 0x10;
    if (a == 2 && FindEQS(0x20) >= 0) m_managingIU = 0x20;
    return r;
}

// Turns a status value into OU slots: 0 means both, 1 the first, 2 the second. The second OU is
// 0x26 in protection mode 2 and 0x17 otherwise, and always 0x17 with the tresk trait.
long CQelFarStdNode::QScOU(int state, bool& both, unsigned char& first, unsigned char& second) {
    both = false;
    first = second = 0;
    // 9 is also the initial status, so no OU is reported before the first successful status read.
    if (state == 9) return 0;
    const bool ou1b = !m_traits.tresk && m_protectionMode == 2;
    if (state == 0) {
        both = true;
        first = 0x16;
        second = ou1b ? 0x26 : 0x17;
    } else if (state == 1) {
        first = 0x16;
    } else if (state == 2) {
        first = ou1b ? 0x26 : 0x17;
    }
    if (!FindFe(first)) {
        both = false;
        first = 0;
        return 0;
    }
    // With status 0 in mode 2, for example, the pair is 0x16 and 0x26; if the model has no unit in
    // 0x26, the answer shrinks to 0x16 alone.
    if (both && !FindFe(second)) {
        both = false;
        second = 0;
    }
    return 0;
}

long CQelFarStdNode::QScTransmitterOU(bool& both, unsigned char& first, unsigned char& second) {
    return QScOU(m_protStatus[1], both, first, second);
}

long CQelFarStdNode::QScReceiverOU(bool& both, unsigned char& first, unsigned char& second) {
    return QScOU(m_protStatus[2], both, first, second);
}

// Finds the unit that hosts an OU slot and the OU's index there. Slot 0x27, for example, gives the
// FE number of the record in slot 0x20 and index 2. On failure both outputs stay 0xFFFFFFFF.
long CQelFarStdNode::GetOuParams(unsigned& unit, unsigned& index, unsigned char slot) {
    unit = index = 0xFFFFFFFFu;
    unsigned char host = 0;
    unsigned i = 0;
    switch (slot) {
        case 0x16:
            host = 0x10, i = 1;
            break;
        case 0x17:
            host = 0x10, i = 2;
            break;
        case 0x26:
            host = 0x20, i = 1;
            break;
        case 0x27:
            host = 0x20, i = 2;
            break;
        case 0x31:
        case 0x41:
            host = 0x13, i = 3;
            break;
        case 0x32:
        case 0x42:
            host = 0x13, i = 4;
            break;
        default:
            return QEL_E_FAIL;
    }
    if (m_traits.tresk && slot != 0x16 && slot != 0x17) return QEL_E_FAIL;
    const int rec = m_traits.tresk ? FindEQS(host) : FindFeEQIndex(host);
    if (rec < 0) return QEL_E_FAIL;
    unit = m_eqs[static_cast<std::size_t>(rec)].m_feNumber;
    index = i;
    return 0;
}

// Looks up the slot's connection in the table of the node type. Because 0 is also a valid
// connection, as for slot 0x32 in mode 0 on a Pelta node, callers must go by the result and not by
// the value.
long CQelFarStdNode::QueryOUBFIConnection(BYTE slot, int& connection) {
    connection = 0;
    const Oubfi* table = kPeltaOubfi;
    std::size_t n = std::size(kPeltaOubfi);
    switch (m_traits.oubfi) {
        case T::TableA:
            table = kTableA, n = std::size(kTableA);
            break;
        case T::TableB:
            table = kTableB, n = std::size(kTableB);
            break;
        case T::TableC:
            table = kTableC, n = std::size(kTableC);
            break;
        case T::PeltaTable:
            break;
    }
    // The mode is used as a column index below, so it must be within the three values of a row.
    if (m_protectionMode < 0 || m_protectionMode > 2) return QEL_E_FAIL;
    for (std::size_t i = 0; i < n; ++i) {
        if (table[i].slot != slot) continue;
        const int v = table[i].value[m_protectionMode];
        if (v < 0) return QEL_E_FAIL;
        connection = v;
        return 0;
    }
    return QEL_E_FAIL;
}

// Tunnelling is reported when item 10001 read for unit 0 and item 10046 read for the first record
// of the tunnelling type have the same text. Without such a record the answer is no and nothing is
// read. The buffer must hold kBufferSize bytes.
long CQelFarStdNode::CheckFenkTunneling(bool& tunnelling, COvraCore* link, BYTE* buffer,
                                        CQelProgressInfo& progress) {
    tunnelling = false;
    progress.SetActionString("Checking Fenk channel...", 2);
    const CQelFePosition* found = nullptr;
    for (CQelFePosition& rec : m_eqs) {
        if (rec.GetFemFeType() == m_traits.tunnellingType) {
            found = &rec;
            break;
        }
    }
    if (!found) return 0;
    std::string texts[2];
    const unsigned defs[2] = {10001, 10046};
    const unsigned units[2] = {0, found->m_feNumber};
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<CCfgString> item;
        try {
            item = std::make_unique<CCfgString>(m_hop, defs[i], nullptr);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        const long r = item->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), kBufferSize, units[i],
                                              CFG_NO_PARAM, CFG_NO_PARAM);
        // An error is passed over for an item that is marked as always returning one; its value is
        // still used in the comparison.
        if (r < 0 && !item->ReturnsAlwaysError()) return r;
        texts[i] = item->GetValue();
        // Cancelling is noticed after each read, and tunnelling is then still false.
        if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
        progress.SetPgPosition(i + 1);
    }
    tunnelling = texts[0] == texts[1];
    return 0;
}
