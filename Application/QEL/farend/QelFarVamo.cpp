/*
 * Models a far node of the VAMO family: reads its equipment structure over the hop, creates the
 * units and hops that match it, and follows the protection state of its two radios. CustomBuild is
 * the main path; the structure must come first, since the managing interface unit and the radio
 * records are looked up in it. Status scans store three protection bytes in m_protStatus, which
 * the transmitter and receiver queries turn into slots. Slots appear as text keys such as "32" and
 * as bytes such as 0x32, with the interface unit first and the radio second.
 */
#include "farend/QelFarVamo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/QelFemUtil.h"
#include "NodeModel/VersionDB.h"
#include "farend/ProtHopParams.h"
#include "farend/QelFarRadio.h"
#include "farend/QelFarRadioLumo.h"
#include "farend/SetHopParams.h"
#include "ovra/OvraCore.h"
#include "units/PlugInCommon.h"
#include "units/UnitCommon.h"

using qelunits::kBufferSize;

namespace {

// A trailing zero byte goes too, because strchr also finds the terminator of the set it searches.
void TrimRight(std::string& text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.pop_back();
}

// The node refused the command ('?', '!', '#').
bool IsRefusal(long r) {
    // All three codes are positive, so a test for r < 0 alone would take a refusal for success.
    return r == 0x3012402 || r == 0x3012403 || r == 0x3012404;
}

// Sub-block definitions of the interface unit: "|<number>|<type>||0".
void RegisterVamoSbStrings() {
    static std::once_flag once;
    // One registration serves the whole process, however many units create their sub-blocks.
    std::call_once(once, [] {
        auto add = [](unsigned id, unsigned sb, const std::string& name) {
            const std::string text = "|" + std::to_string(sb) + "|" + name + "||0";
            CfgAddStrings({{id, text.c_str()}});
        };
        add(20568, 1, "Tarvex 1");
        add(20569, 2, "Tarvex 2");
        add(20570, 3, "Protection bus");
        // For k = 1 this gives 20571 with number 48, 20608 with 16 and 20624 with 32; for k = 16
        // it gives 20586 with 63, 20623 with 31 and 20639 with 47. CreateSbs walks the same id
        // ranges.
        for (unsigned k = 1; k <= 16; ++k) {
            add(20570 + k, 47 + k, "LIF 2M " + std::to_string(k));
            add(20607 + k, 15 + k, "Tarvex 1 Channel " + std::to_string(k));
            add(20623 + k, 31 + k, "Tarvex 2 Channel " + std::to_string(k));
        }
    });
}

// Reads the software product code and version of far unit fe with plain text items of the
// given definitions: "<code> <version>", without the blanks the module pads them with.
long ReadCodeAndVersion(int hop, unsigned fe, unsigned codeDef, unsigned versionDef, COvraCore* link,
                        BYTE* buffer, CQelProgressInfo& progress, std::string& version) {
    CQelProgressActor* actor = progress.GetActor();
    std::string text;
    long r = 0;
    // The code has to come first, since it overwrites version and the second part is appended. If
    // the second read fails, version is left holding the code alone.
    for (unsigned def : {codeDef, versionDef}) {
        std::unique_ptr<CCfgString> item;
        try {
            item = std::make_unique<CCfgString>(hop, def, nullptr);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        r = item->ReadOnceFromNode(link, QelChars(buffer), kBufferSize, fe, CFG_NO_PARAM, CFG_NO_PARAM);
        if (item->ReturnsAlwaysError()) {
            r = 0;
        } else if (r < 0) {
            if (actor) actor->SafeAddToFailureListAsReadError(item.get(), r, fe, CFG_NO_PARAM, CFG_NO_PARAM);
            return r;
        }
        std::string part = item->GetValue();
        // Trailing blanks would keep the version out of the compatibility lists.
        TrimRight(part);
        if (def == codeDef) {
            version = part;
        } else {
            version += " " + part;
        }
    }
    return r;
}

}  // namespace

// ---- CVAMOCfgString

long CVAMOCfgString::ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit,
                                      unsigned int p1, unsigned int p2) {
    // Taken before the node is asked, so that StoreIfUnedited can tell an edit made during the
    // read.
    const ReadToken token = BeginRead();
    const long r = CCfgString::ReadOnceFromNode(link, buffer, size, unit, p1, p2);
    // Trims what the node gave, never a text the user typed while it answered.
    StoreIfUnedited(token, [&] {
        std::string text = GetValue();
        TrimRight(text);
        if (text != GetValue()) {
            // Trimming is no edit: the item keeps its read status.
            const std::uint32_t status = GetStatusBits();
            CCfgString::operator=(text);
            SetStatusBits(status);
        }
    });
    return r;
}

// ---- the interface unit

CQelFarHurnVamoIU::CQelFarHurnVamoIU(int hop) : CQelFarIndoorUnit(hop) {
    const int ids[] = {1621, 1622, 1623, 1624, 1625, 1626, 1627, 1628, 1629, -1};
    for (int i = 0; i < Count; ++i) m_ids[i] = ids[i];
}

bool CQelFarHurnVamoIU::InList(unsigned list) {
    return CVersionDB().GetCompatibilityStatus(list, static_cast<CQelFeVersionInfo*>(this));
}

bool CQelFarHurnVamoIU::GetSWDLContinueSupport() {
    return InList(43);
}

bool CQelFarHurnVamoIU::QueryFeSupportSWDLFenkChannels() {
    return InList(33);
}

long CQelFarHurnVamoIU::QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int index, int& channel) {
    // As the far indoor units of the node types: the channels only where the version has them.
    channel = index != 1 && InList(33) ? 9999 : 9998;
    return 0;
}

long CQelFarHurnVamoIU::CreateCfgItems() {
    try {
        auto far = [this](CCfgObject* item) {
            item->MakeItBeFarEndCommand(m_hop);
            m_items.push_back(item);
            return item;
        };
        for (unsigned def : {20587u, 20588u})
            *dynamic_cast<CCfgString*>(far(new CCfgString(def, this))) = "VAMO";
        // The trimming type covers five items, among them 20592 and 20593, the code and version.
        // ReadVersionFromNode reads those two with plain items of its own and trims them itself.
        for (unsigned def = 20589; def <= 20593; ++def) far(new CVAMOCfgString(def, this));
        // The far unit's installation time is the node's to give: not read until it does.
        for (unsigned def : {20594u, 20595u}) far(new CCfgString(def, this))->SetValueUnknown(true);
        far(new CCfgString(20596u, this));
        far(new CCfgMultiLineString(20597u, this));
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

long CQelFarHurnVamoIU::CreateSbs() {
    // Comes first so that the strings exist when the sub-blocks with these ids are created. The
    // two ranges below cover 19 and 32 entries, 51 in all.
    RegisterVamoSbStrings();
    std::vector<unsigned> entries;
    for (unsigned def = 20568; def <= 20586; ++def) entries.push_back(def);
    for (unsigned def = 20608; def <= 20639; ++def) entries.push_back(def);
    return qelunits::CreateSbsFrom(*this, entries,
                                   [this](unsigned e) { return new CQelFarHurnVamoSb(this, e, true); });
}

long CQelFarHurnVamoIU::ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                            std::string& version) {
    return ReadCodeAndVersion(m_hop, GetFeNumber(), 20592, 20593, link, buffer, progress, version);
}

// The parent must be a far unit for the items to get a real hop; otherwise the hop is -1. This
// class's own items come first, the base class's step after them.
long CQelFarHurnVamoSb::CreateCfgItems() {
    auto* unit = dynamic_cast<CQelFarFe*>(m_parent);
    const int hop = unit ? unit->GetHopId() : -1;
    try {
        CCfgObject* type = qelunits::AddTypeItem(*this, 20566);
        CCfgObject* name = type ? qelunits::AddNameItem(*this, 20567) : nullptr;
        if (!name) return QEL_E_OUTOFMEMORY;
        // Far-end items: a read, a write or a loopback reaches the module, never the near unit.
        type->MakeItBeFarEndCommand(hop);
        name->MakeItBeFarEndCommand(hop);
        // Only the 32 Tarvex channels get a loopback list; LIF 2M 1, entry 20571, does not.
        if (IsA() >= 20608 && IsA() <= 20639) {
            CCfgList* loop = qelunits::AddList(*this, 10207, 10302);
            if (!loop) return QEL_E_OUTOFMEMORY;
            loop->SetPropertyBit_LoopBack();
            loop->MakeItBeFarEndCommand(hop);
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return CQelSb::CreateCfgItems();
}

// ---- the node

CQelFarHurnVamoNode::CQelFarHurnVamoNode(int hop) : CQelFarNode(hop) {
    const int ids[] = {1001, 1000, 1006, 1005, 1007, 1008, 1009, 1010, 1004};
    for (int i = 0; i < CQelFarIdentificationIF2::Count; ++i) CQelFarIdentificationIF2::m_ids[i] = ids[i];
}

long CQelFarHurnVamoNode::CreateCfgItems() {
    try {
        for (unsigned def : {10001u, 10002u, 10005u, 10007u, 10006u, 10008u, 10009u, 10010u, 10011u}) {
            auto* item = new CCfgString(def, this);
            item->MakeItBeFarEndCommand(m_hop);
            m_items.push_back(item);
            // The family's starting type and name, not edits: they never make the model hold unsent changes.
            if (def == 10001 || def == 10002) {
                *item = "FEM_VAMO";
                CfgItemMarks::ClearEdit(*item);
            }
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

// "3" becomes 3 and "32" becomes 16 * 3 + 2 = 50, or 0x32. Everything else, such as "6", "33" or a
// longer key, becomes 0, which no valid slot uses.
void CQelFarHurnVamoNode::StaTransSlotToSlotByte(unsigned char& slot, const std::string& key) {
    slot = 0;
    if (key.size() < 1 || key.size() > 2 || key[0] < '1' || key[0] > '5') return;
    const int n = key[0] - '0';
    if (key.size() == 1)
        slot = static_cast<unsigned char>(n);
    else if (key[1] == '1' || key[1] == '2')
        slot = static_cast<unsigned char>(16 * n + (key[1] - '0'));
}

// "3" gives "3:HurnVAMO" and "32" gives "OU2". An invalid key leaves name as it was.
void CQelFarHurnVamoNode::StaTransSlotToSlotname(std::string& name, const std::string& key) {
    unsigned char slot = 0;
    StaTransSlotToSlotByte(slot, key);
    if (slot >= 1 && slot <= 5)
        name = std::to_string(slot) + ":HurnVAMO";
    else if (slot)
        StaTransSlotByteToSlotname(name, slot);
}

// 3 gives "3" and 0x31 gives "OU1". The interface unit's number is not part of the radio name, so
// 0x11 and 0x31 read alike. Other bytes leave name unchanged.
void CQelFarHurnVamoNode::StaTransSlotByteToSlotname(std::string& name, unsigned char slot) {
    const int n = slot >> 4, k = slot & 0x0F;
    if (slot >= 1 && slot <= 5)
        name = std::to_string(slot);
    else if (n >= 1 && n <= 5 && (k == 1 || k == 2))
        name = k == 1 ? "OU1" : "OU2";
}

int CQelFarHurnVamoNode::GetEQIndexBySlot(unsigned char slot) {
    for (std::size_t i = 0; i < m_eqs.size(); ++i) {
        unsigned char s = 0;
        TransSlotToSlotByte(s, m_eqs[i].GetPosKey());
        if (s == slot) return static_cast<int>(i);
    }
    return -1;
}

// Without an interface unit both outputs keep what the caller put there, so callers have to give
// them a start value.
long CQelFarHurnVamoNode::GetIndoorUnitFESlot(unsigned& fe, unsigned char& slot) {
    // The first interface unit everywhere: status, version and tunnelling check ask one unit.
    for (CQelFePosition& rec : m_eqs) {
        if (!IsIndoorUnit(rec.GetFemFeType())) continue;
        fe = rec.m_feNumber;
        TransSlotToSlotByte(slot, rec.GetPosKey());
        return 0;
    }
    return QEL_E_FAIL;
}

// Sets m_managingIU, from which the protection functions build the radio slots. It needs the
// current m_eqs, so it runs again after each new structure.
void CQelFarHurnVamoNode::InitalizeStatusScan() {
    unsigned fe = 0;
    GetIndoorUnitFESlot(fe, m_managingIU);
}

long CQelFarHurnVamoNode::GetQueryFEConfigurationOptions(int kind, unsigned& options) {
    switch (kind) {
        case qoo_swdl:
            options = 31;
            return 0;
        case qoo_alarms:
        case qoo_names:
            options = 12;
            return 0;
        case qoo_performance:
            options = 8;
            return 0;
        default:
            return QEL_E_FAIL;
    }
}

// Wraps the command for the far end and sends it, using buffer for command and answer alike.
// dataLength stays -1 unless a complete frame came: with bytes 2 and 3 equal to 0 and 3 it becomes
// 3, provided at least 7 bytes arrived. The caller finds the data from buffer + 4 on and has to
// test dataLength as well as the result.
long CQelFarHurnVamoNode::SendFrame(const char* command, unsigned unit, COvraCore* link, BYTE* buffer,
                                    int& answerLength, int& dataLength) {
    answerLength = 0;
    dataLength = -1;
    int length = static_cast<int>(std::strlen(command));
    std::memcpy(buffer, command, static_cast<std::size_t>(length) + 1);
    long r = CQelFemUtil::Command2FEMCommand(m_hop, unit, buffer, length, kBufferSize);
    if (r < 0) return r;
    if (!link) return QEL_E_FAIL;
    answerLength = kBufferSize;
    r = link->ReadMenuCommand(static_cast<int>(unit), buffer, length, buffer, &answerLength, 1, nullptr);
    if (answerLength < 0 || answerLength > kBufferSize) answerLength = 0;
    // The data follow the 4-byte header and must all have come.
    if (r >= 0 && answerLength >= 4 && buffer[1] == '1' && ((buffer[2] << 8) | buffer[3]) <= answerLength - 4)
        dataLength = (buffer[2] << 8) | buffer[3];
    return r;
}

// The old structure goes before the command is sent. The new record lists are stored only after
// the whole answer has been parsed.
long CQelFarHurnVamoNode::ReadVamoEQStructure(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    m_dirty = false;
    DestroyEqStructure();
    int answerLength = 0, dataLength = -1;
    const char* const name = "Far-end equipment structure";
    const long r = SendFrame("k:6,2,1,1", CQelFemUtil::GetFeFEM(), link, buffer, answerLength, dataLength);
    // Three ways to fail: a negative result, a positive refusal code, and an accepted command
    // whose frame is incomplete.
    if (r < 0 || IsRefusal(r) || dataLength < 0) {
        // A failed or refused command is listed with the link's result, a malformed answer as such.
        if (CQelProgressActor* actor = progress.GetActor())
            actor->AddToFailureList(name, "k:6,2,1,1", r < 0 || IsRefusal(r) ? r : QEL_E_NODE_ANSWER,
                                    CQelFemUtil::GetFeFEM(), CFG_NO_PARAM, CFG_NO_PARAM);
        return QEL_E_NODE_ANSWER;
    }
    Records present, absent;
    // Header plus announced data; bytes received beyond that are not parsed.
    const long parsed = ParseEQStructureAnswer(buffer, 4 + dataLength, true, present, absent);
    if (parsed < 0) {
        if (CQelProgressActor* actor = progress.GetActor())
            actor->AddToFailureList(name, "k:6,2,1,1", parsed, CQelFemUtil::GetFeFEM(), CFG_NO_PARAM,
                                    CFG_NO_PARAM);
        return parsed == QEL_E_OUTOFMEMORY ? parsed : QEL_E_NODE_ANSWER;
    }
    m_eqs = std::move(present);
    m_eqs2 = std::move(absent);
    // Has to follow the moves above, because it searches m_eqs.
    InitalizeStatusScan();
    return r;
}

// code receives what the item holds even when the result is a failure; 1, 2, 3 and 9 are the
// accepted values.
long CQelFarHurnVamoNode::QueryProtectionEQFromVAMO(unsigned unit, int& code, COvraCore* link, BYTE* buffer,
                                                    CQelProgressInfo&) {
    std::unique_ptr<CCfgList> item;
    try {
        item = std::make_unique<CCfgList>(m_hop, 10043u, 10159u, nullptr, true);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    long r = item->ReadOnceFromNode(link, QelChars(buffer), kBufferSize, unit, 72, CFG_NO_PARAM);
    if (item->ReturnsAlwaysError()) r = 0;
    code = item->GetFenkAttr();
    if (code == 1 || code == 2 || code == 3 || code == 9) return r;
    return QEL_E_FAIL;
}

// With interface unit 3, bus 0 gives the record of "31" as the first index, and with code 2 also
// that of "32" as the second; bus 1 gives "32" as the first. A side without a record stays -1. The
// result is always 0, so callers have to look at the indexes.
long CQelFarHurnVamoNode::GetManagedVAMORadioEQIndexes(int indexes[2], int managedBus, int code) {
    indexes[0] = indexes[1] = -1;
    const int n = m_managingIU;
    const std::string k1 = n >= 1 && n <= 5 ? std::to_string(n) + "1" : "";
    const std::string k2 = n >= 1 && n <= 5 ? std::to_string(n) + "2" : "";
    std::string keys[2];
    if (managedBus == 0) {
        keys[0] = k1;
        if (code == 2) keys[1] = k2;
    } else if (managedBus == 1) {
        keys[0] = k2;
    }
    for (int side = 0; side < 2; ++side)
        for (std::size_t i = 0; i < m_eqs.size(); ++i)
            if (m_eqs[i].GetPosKey() == keys[side]) indexes[side] = static_cast<int>(i);
    return 0;
}

// The order matters: the structure gives the interface unit, that unit gives the protection code,
// and code and managed bus together pick the radio records, which are stored in info before the
// models are built from it. Versions and mandatory items are read last, from the units that then
// exist.
long CQelFarHurnVamoNode::CustomBuild(hop_info& info, COvraCore* link, BYTE* buffer,
                                      CQelProgressInfo& progress) {
    // m_hop indexes info.items below, so only 0 to 4 may pass.
    if (m_hop < 0 || m_hop > 4) return QEL_E_INVALIDARG;
    std::vector<BYTE> own;
    if (!(buffer = WorkBuffer(buffer, own))) return QEL_E_OUTOFMEMORY;
    long r = ReadVamoEQStructure(link, buffer, progress);
    if (r < 0) return r;
    unsigned fe = 0;
    unsigned char slot = 0;
    GetIndoorUnitFESlot(fe, slot);
    int code = 9;
    if ((r = QueryProtectionEQFromVAMO(fe, code, link, buffer, progress)) < 0) return r;
    // Code 2 becomes mode 1, code 3 mode 2, codes 1 and 9 mode 0; QueryOUBFIConnection works from
    // the mode.
    m_protectionMode = code == 2 ? 1 : code == 3 ? 2 : 0;
    hop_info_item& item = info.items[m_hop];
    item.farProtection = code;
    // Declared outside the try so that the handler can still name the item in the failure list,
    // which it does for failures of the two model steps as well.
    std::unique_ptr<CCfgInt> managed;
    try {
        managed = std::make_unique<CCfgInt>(20387u, this);
        r = CQelFemUtil::ReadNumber(*managed, link, QelChars(buffer), kBufferSize, CQelFemUtil::GetFeFEM(),
                                    static_cast<unsigned>(m_hop));
        if (r < 0) throw CQelFemException{r};
        GetManagedVAMORadioEQIndexes(item.farRadioRecord, static_cast<int>(managed->GetValue()), code);
        if ((r = BuildIUModel(info, link, buffer, progress)) < 0) throw CQelFemException{r};
        if ((r = BuildHopModel(info, link, buffer, progress)) < 0) throw CQelFemException{r};
    } catch (const CQelFemException& e) {
        if (CQelProgressActor* actor = progress.GetActor())
            actor->SafeAddToFailureListAsReadError(managed.get(), e.code, CQelFemUtil::GetFeFEM(),
                                                   static_cast<unsigned>(m_hop), CFG_NO_PARAM);
        return e.code;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    r = CreateCfgItemsOnUnitVersions(link, buffer, progress);
    for (CQelFarFe* unit : Units())
        if (unit) unit->ReadMandatoryCfgItemsFromNode(link, buffer, progress);
    return r;
}

// Knows the types 3, 4 and 18. After a failure unit is null; after success it already has this
// node as its parent.
long CQelFarHurnVamoNode::BirthFarFe(CQelFarFe*& unit, int type) {
    unit = nullptr;
    try {
        switch (type) {
            case 3:
                unit = new CQelFarOrnis(m_hop, 3);
                break;
            case 4:
                unit = new CQelFarLumo(m_hop);
                break;
            case 18:
                unit = new CQelFarHurnVamoIU(m_hop);
                break;
            default:
                return QEL_E_FAIL;
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    unit->SetParentFe(this);
    return 0;
}

// Unit types 2 and 3 share the Ornis hops, type 4 takes the Lumo ones, and isProtected picks
// between the two forms. For another type hop stays null.
long CQelFarHurnVamoNode::BirthFarHop(CQelFarHop*& hop, hop_info_item* item) {
    hop = nullptr;
    if (!item) return QEL_E_FAIL;
    const int type = item->radioUnitType;
    if (type == 2 || type == 3)
        hop = item->isProtected ? static_cast<CQelFarHop*>(new CQelFarProtHopOrnis(m_hop, item))
                                : new CQelFarSingleHopOrnis(m_hop, item);
    else if (type == 4)
        hop = item->isProtected ? static_cast<CQelFarHop*>(new CQelFarProtHopLumo(m_hop, item))
                                : new CQelFarSingleHopLumo(m_hop, item);
    else
        return QEL_E_FAIL;
    hop->SetFarNode(this);
    return 0;
}

long CQelFarHurnVamoNode::ScanStatusOnlyNE(bool&, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    unsigned fe = 0;
    unsigned char slot = 0;
    GetIndoorUnitFESlot(fe, slot);
    int answerLength = 0, dataLength = -1;
    const char* const name = "Protection unit status command";
    const long r = SendFrame("k:7,200,6", fe, link, buffer, answerLength, dataLength);
    // Keeps two codes apart: listed is what the failure list shows, result what the caller gets.
    auto fail = [&](long listed, long result) {
        if (CQelProgressActor* actor = progress.GetActor())
            actor->AddToFailureList(name, "k:7,200,6", listed, CQelFemUtil::GetFeFEM(), CFG_NO_PARAM,
                                    CFG_NO_PARAM);
        return result;
    };
    if (r < 0) return fail(r, QEL_E_INVALID_DATA);
    // A one-byte answer (a refusal among them) is no status frame at all.
    if (answerLength == 1) return fail(QEL_E_INVALID_DATA, QEL_E_NODE_ANSWER);
    if (dataLength != 3) return fail(QEL_E_INVALID_DATA, QEL_E_INVALID_DATA);
    // Stored signed: a byte of 0xFF becomes -1. Entry 1 is the transmitter state and entry 2 the
    // receiver state for QScOU. A failed scan never gets here, so the last values received stay.
    for (int i = 0; i < 3; ++i) m_protStatus[i] = static_cast<signed char>(buffer[4 + i]);
    return r;
}

long CQelFarHurnVamoNode::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress,
                                     BYTE* buffer) {
    changed = false;
    if (!IsStatusScanEnabled()) return 0;
    std::vector<BYTE> own;
    if (!(buffer = WorkBuffer(buffer, own))) return QEL_E_OUTOFMEMORY;
    bool unused = false;
    // The base scan runs even if this one fails; its error goes first, and the protection error is
    // returned only when the base scan went well.
    const long ne = ScanStatusOnlyNE(unused, link, progress, buffer);
    const long base = CQelFarNode::ScanStatus(changed, link, progress, buffer);
    if (base < 0) return base;
    return ne < 0 ? ne : 0;
}

// The first interface unit answers for the node, with its items 10053 and 10054.
long CQelFarHurnVamoNode::ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                              std::string& version) {
    unsigned fe = 0;
    unsigned char slot = 0;
    GetIndoorUnitFESlot(fe, slot);
    return ReadCodeAndVersion(m_hop, fe, 10053, 10054, link, buffer, progress, version);
}

// State 0 means both radios, 1 or 2 a single one, 9 none. With interface unit 3, state 0 gives
// 0x31 and 0x32, and state 2 gives 0x32 as first.
long CQelFarHurnVamoNode::QScOU(int state, bool& both, unsigned char& first, unsigned char& second) {
    both = false;
    first = second = 0;
    if (state == 9) return 0;
    const int n = m_managingIU;
    if (n >= 1 && n <= 5) {
        if (state == 0) {
            both = true;
            first = static_cast<unsigned char>(16 * n + 1);
            second = static_cast<unsigned char>(16 * n + 2);
        } else if (state == 1 || state == 2) {
            first = static_cast<unsigned char>(16 * n + state);
        }
    }
    if (!FindFe(first)) {
        both = false;
        first = 0;
        return 0;
    }
    // With the second of two missing, the answer shrinks to the single radio that is there.
    if (both && !FindFe(second)) {
        both = false;
        second = 0;
    }
    return 0;
}

long CQelFarHurnVamoNode::QScTransmitterOU(bool& both, unsigned char& first, unsigned char& second) {
    return QScOU(m_protStatus[1], both, first, second);
}

long CQelFarHurnVamoNode::QScReceiverOU(bool& both, unsigned char& first, unsigned char& second) {
    return QScOU(m_protStatus[2], both, first, second);
}

// Slot 0x32 gives the far unit number of the record in slot 3, with index 2. Both outputs are
// 0xFFFFFFFF on failure, so an old address can't be mistaken for a result.
long CQelFarHurnVamoNode::GetOuParams(unsigned& unit, unsigned& index, unsigned char slot) {
    unit = index = 0xFFFFFFFFu;
    const int n = slot >> 4, k = slot & 0x0F;
    if (n < 1 || n > 5 || (k != 1 && k != 2)) return QEL_E_FAIL;
    const int rec = GetEQIndexBySlot(static_cast<unsigned char>(n));
    if (rec < 0) return QEL_E_FAIL;
    unit = m_eqs[static_cast<std::size_t>(rec)].m_feNumber;
    index = static_cast<unsigned>(k);
    return 0;
}

// In mode 0 each radio has its own connection, so 0x32 gives 2; in mode 1 both give 1; mode 2 has
// none and fails.
long CQelFarHurnVamoNode::QueryOUBFIConnection(BYTE slot, int& connection) {
    connection = 0;
    const int n = slot >> 4, k = slot & 0x0F;
    if (n < 1 || n > 5 || (k != 1 && k != 2) || m_protectionMode == 2) return QEL_E_FAIL;
    connection = m_protectionMode == 1 ? 1 : k;
    return 0;
}

// Compares the text of item 10001 read from unit 0 with that of 10046 read from the interface
// unit; equal texts count as tunnelling. Without an interface unit the answer is false, with no
// error and nothing read.
long CQelFarHurnVamoNode::CheckFenkTunneling(bool& tunnelling, COvraCore* link, BYTE* buffer,
                                             CQelProgressInfo& progress) {
    tunnelling = false;
    progress.SetActionString("Checking Fenk channel...", 2);
    unsigned fe = 0;
    unsigned char slot = 0;
    if (GetIndoorUnitFESlot(fe, slot) < 0) return 0;
    std::string texts[2];
    const unsigned defs[2] = {10001, 10046};
    const unsigned units[2] = {0, fe};
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<CCfgString> item;
        try {
            item = std::make_unique<CCfgString>(m_hop, defs[i], nullptr);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        const long r = item->ReadFromNode(link, QelChars(buffer), kBufferSize, units[i]);
        if (r < 0 && !item->ReturnsAlwaysError()) return r;
        texts[i] = item->GetValue();
        // Checked after each read, so a cancel takes effect between the two commands.
        if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
        progress.SetPgPosition(i + 1);
    }
    tunnelling = texts[0] == texts[1];
    return 0;
}
