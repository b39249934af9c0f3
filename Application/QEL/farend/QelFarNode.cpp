/*
 * Builds the model of the node at the far end of a hop and answers questions about its units.
 * SelfBuild reads the equipment records into m_eqs, then the protection code and the managed bus,
 * and makes the indoor units, plug-ins and the hop from the matching records; after that each unit
 * gets its version, configuration items and name. The indexes stored in hop_info point into m_eqs,
 * so the equipment has to be read first, and they hold only until it is read again. Lookups by
 * slot or number search the built units, while the QueryGiven methods start from the records and
 * also cover those without a unit.
 */
#include "farend/QelFarNode.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/QelFemUtil.h"
#include "NodeModel/ReleaseInfo.h"
#include "families/PeltaNe.h"
#include "farend/QelFem.h"
#include "ovra/OvraResults.h"

namespace {
constexpr unsigned kDefStructureRelease = 10176;
constexpr unsigned kDefProtectionEQ = 10043;
constexpr unsigned kListProtectionEQ = 10159;
constexpr unsigned kFeNameDefinition = 10047;
constexpr unsigned kSbNameDefinition = 10049;
constexpr char kEqStructureCommand[] = "k:6,2,1,1";
constexpr char kEqStructureFailure[] = "Far-end equipment structure";
constexpr char kNetworkElement[] = "Network Element";

}  // namespace

CQelFarNode::CQelFarNode(int hop)
    : CQelFarFe(hop), m_feCache(hop, kFeNameDefinition), m_sbCache(hop, kSbNameDefinition) {
    // Number 0 means the far node itself; FindFeNr and the QueryGiven methods rely on it.
    m_feNumber = 0;
    CQelFarIdentificationIF2::AttachToIdentIF(this);
}

CQelFarNode::~CQelFarNode() {
    // m_feCache is destroyed after this body and may still hold name items borrowed from the units
    // deleted here. That works because its entries delete only items they own and do not touch a
    // borrowed one.
    DestroyEqStructure();
    // The far radios go with the hop, so they are not deleted separately.
    delete m_hopObject;
    m_hopObject = nullptr;
    for (CQelFarFe*& u : m_iu) {
        delete u;
        u = nullptr;
    }
    for (CQelFarFe*& u : m_plugins) {
        delete u;
        u = nullptr;
    }
}

void CQelFarNode::DestroyEqStructure() {
    m_eqs.clear();
    m_eqs2.clear();
}

long CQelFarNode::GetQueryFEConfigurationOptions(int kind, unsigned& options) {
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) {
        options = 31;
        return 0;
    }
    // options keeps the caller's value for any other kind.
    return QEL_E_FAIL;
}

long CQelFarNode::GetOuParams(unsigned& unit, unsigned& index, unsigned char) {
    unit = index = 0xFFFFFFFFu;
    return QEL_E_FAIL;
}

long CQelFarNode::CheckFenkTunneling(bool& tunnelling, COvraCore*, BYTE*, CQelProgressInfo&) {
    tunnelling = false;
    return 0;
}

long CQelFarNode::CustomBuild(hop_info& info, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    return SelfBuild(info, link, buffer, progress);
}

// ---- building

long CQelFarNode::SelfBuild(hop_info& info, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    // m_hop indexes info.items further down, so a hop outside 0..4 is refused before the node is
    // asked anything.
    if (m_hop < 0 || m_hop > 4) return QEL_E_INVALIDARG;
    long r = ReadEQStructureFromNode(link, buffer, progress);
    if (r < 0) return r;
    int code = 9;
    r = QueryProtectionEQ(code, link, buffer, progress);
    if (r < 0) return r;
    // The mode is the code less one, so code 3 gives mode 2; code 9 counts like code 1 and gives
    // mode 0.
    switch (code) {
        case 1:
        case 9:
            m_protectionMode = 0;
            break;
        case 2:
            m_protectionMode = 1;
            break;
        case 3:
            m_protectionMode = 2;
            break;
        default:
            m_protectionMode = 0;
            return QEL_E_FAIL;
    }
    hop_info_item& item = info.items[m_hop];
    item.farProtection = code;

    // Declared outside the try so that the handler can still pass the item to the failure list.
    std::unique_ptr<CCfgInt> managed;
    try {
        managed = std::make_unique<CCfgInt>(kDefManagedTarvex, this);
        r = CQelFemUtil::ReadNumber(*managed, link, QelChars(buffer), kBufferSize, CQelFemUtil::GetFeFEM(),
                                    static_cast<unsigned>(m_hop));
        if (r < 0) throw CQelFemException{r};
        if (GetManagedRadioEQIndexes(item.farRadioRecord, static_cast<int>(managed->GetValue()), code) < 0)
            throw CQelFemException{QEL_E_NODE_ANSWER};
        // These steps work on the records already in m_eqs. If one fails, indoor units and
        // plug-ins made so far stay in their members and are freed by the destructor.
        if ((r = BuildIUModel(info, link, buffer, progress)) < 0) throw CQelFemException{r};
        if ((r = BuildPluginModel(info, link, buffer, progress)) < 0) throw CQelFemException{r};
        if ((r = BuildHopModel(info, link, buffer, progress)) < 0) throw CQelFemException{r};
    } catch (const CQelFemException& e) {
        if (CQelProgressActor* actor = progress.GetActor()) {
            actor->SafeAddToFailureListAsReadError(managed.get(), e.code, CQelFemUtil::GetFeFEM(),
                                                   static_cast<unsigned>(m_hop), CFG_NO_PARAM);
        }
        return e.code;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }

    // Needs all units in place, as it walks the indoor units, the hop's radios and the plug-ins. A
    // failure is kept in r and answered only after the mandatory items below were read.
    r = CreateCfgItemsOnUnitVersions(link, buffer, progress);

    // The mandatory items of every listed unit; their results don't fail the build.
    int count = 0;
    // Asked twice: first for the number of entries, then to fill an array of that size. Option bit
    // 1 puts the far node itself in the list as number 0, which FindFeNr answers with this object,
    // so its own mandatory items are read too.
    if (QueryFEConfiguration(31, nullptr, &count) >= 0 && count > 0) {
        try {
            std::vector<FE_DATA> units(static_cast<std::size_t>(count));
            if (QueryFEConfiguration(31, units.data(), &count) >= 0) {
                for (int i = 0; i < count; ++i) {
                    if (CQelFarFe* unit = FindFeNr(units[static_cast<std::size_t>(i)].fe))
                        unit->ReadMandatoryCfgItemsFromNode(link, buffer, progress);
                }
            }
        } catch (const std::bad_alloc&) {
        }
    }
    return r;
}

long CQelFarNode::GetStructureReleaseNumber(std::string& release, COvraCore* link, BYTE* buffer,
                                            CQelProgressInfo& progress) {
    std::unique_ptr<CCfgString> item;
    try {
        item = std::make_unique<CCfgString>(kDefStructureRelease, this);
    } catch (const std::bad_alloc&) {
        if (CQelProgressActor* actor = progress.GetActor())
            actor->AddToFailureList("Structure and Operation Release number", "k:4,24,3", QEL_E_OUTOFMEMORY,
                                    0, CFG_NO_PARAM, CFG_NO_PARAM);
        return QEL_E_OUTOFMEMORY;
    }
    item->MakeItBeFarEndCommand(m_hop);
    long r = item->ReadOnceFromNode(link, QelChars(buffer), kBufferSize, 0, CFG_NO_PARAM, CFG_NO_PARAM);
    // Tested before the result, so an item marked this way adds nothing to the failure list and
    // its current text is used as the release.
    if (item->ReturnsAlwaysError()) {
        r = 0;
    } else if (r < 0) {
        if (CQelProgressActor* actor = progress.GetActor())
            actor->SafeAddToFailureListAsReadError(item.get(), r, 0, CFG_NO_PARAM, CFG_NO_PARAM);
        return r;
    }
    release = item->GetValue();
    return r;
}

// Splits the answer into records of fixed size, sorted by whether the unit is present. Bytes 2 and
// 3 give the data length, high byte first: 0x00 0x69 is 105, which holds five short records of 21
// bytes, or four long ones of 25 with the last 5 bytes ignored. Both lists come back empty on any
// failure.
long CQelFarNode::ParseEQStructureAnswer(const BYTE* answer, int answerLength, bool longRecords,
                                         Records& present, Records& absent) {
    present.clear();
    absent.clear();
    // Records start at byte 4, so the data length may take at most what follows it.
    if (!answer || answerLength < 4 || answer[1] != '1') return QEL_E_NODE_ANSWER;
    const int length = (answer[2] << 8) | answer[3];
    if (length > answerLength - 4) return QEL_E_NODE_ANSWER;
    const int size = longRecords ? 25 : 21;
    const int count = length / size;
    try {
        for (int i = 0; i < count; ++i) {
            const BYTE* p = answer + 4 + i * size;
            // One byte longer than the 15 copied into it, so the text always ends in a zero and
            // strlen stays inside the array.
            char name[16] = {};
            std::memcpy(name, p + (longRecords ? 10 : 6), 15);
            int n = static_cast<int>(std::strlen(name));
            while (n > 0 && name[n - 1] == ' ') name[--n] = 0;
            std::string canonical;
            // A record whose type name neither translation knows is left out and the rest are
            // still taken. An index into the resulting list is therefore not the record's position
            // in the answer.
            if (CQelFe::TranslateFEMTypeString(canonical, name) == 0 &&
                CQelFe::TranslateTypeString(canonical, name) == 0)
                continue;
            CQelFePosition rec;
            if (longRecords) {
                DRAVO_FENK_EQSTRUCT2 s;
                // Copied into a local structure because a record can start at any address in the
                // answer, aligned or not.
                std::memcpy(&s, p, 25);
                // The translated name replaces the node's spelling. The field is padded with
                // blanks, cut at 15 characters and has no closing zero.
                std::memset(s.typeName, ' ', 15);
                std::memcpy(s.typeName, canonical.data(), std::min<std::size_t>(canonical.size(), 15));
                // A record that is refused here ends the loop; the ones before it are kept.
                if (!rec.SetFromEqStruct2(s)) break;
            } else {
                DRAVO_FENK_EQSTRUCT s;
                std::memcpy(&s, p, 21);
                std::memset(s.typeName, ' ', 15);
                std::memcpy(s.typeName, canonical.data(), std::min<std::size_t>(canonical.size(), 15));
                if (!rec.SetFromEqStruct(s)) break;
            }
            (rec.IsPresent() ? present : absent).push_back(rec);
        }
    } catch (const std::bad_alloc&) {
        present.clear();
        absent.clear();
        return QEL_E_OUTOFMEMORY;
    }
    // An answer that lists only absent units counts as unusable.
    if (present.empty()) {
        absent.clear();
        return QEL_E_NODE_ANSWER;
    }
    return 0;
}

long CQelFarNode::ReadEQStructureFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    m_dirty = false;
    CQelProgressActor* actor = progress.GetActor();
    std::string release;
    // Read first, because the release decides the record size used for parsing, and because this
    // read is given the same buffer the command is written to next.
    if (GetStructureReleaseNumber(release, link, buffer, progress) < 0) return QEL_E_NODE_ANSWER;
    if (!link || !buffer) return QEL_E_FAIL;

    int length = static_cast<int>(sizeof kEqStructureCommand - 1);
    std::memcpy(buffer, kEqStructureCommand, static_cast<std::size_t>(length));
    unsigned unit = 0;
    // The command is turned into its far-end form in place, so buffer, length and unit are used
    // below as this call leaves them.
    long r = CQelFemUtil::Command2FEMCommand(m_hop, unit, buffer, length, kBufferSize);
    if (r < 0) return r;
    // Kept as a copy for the failure list, since the answer is read into the same buffer and
    // overwrites the command.
    const std::string command(QelChars(buffer), static_cast<std::size_t>(length));
    auto record = [&](long code) {
        if (actor)
            actor->AddToFailureList(kEqStructureFailure, command, code, CQelFemUtil::GetFeFEM(), CFG_NO_PARAM,
                                    CFG_NO_PARAM);
    };
    // Goes in as the room in the buffer and is used afterwards as the length of the answer.
    int answerLength = kBufferSize;
    r = link->ReadMenuCommand(static_cast<int>(unit), buffer, length, buffer, &answerLength, 1, nullptr);
    // A refusal by the node need not be a negative result, so it is tested separately. Equipment
    // from an earlier read stays in place in this case.
    if (r < 0 || ovra::isRefusal(r)) {
        record(r);
        return QEL_E_NODE_ANSWER;
    }
    // Release "3.00" and later use the 25-byte records. An empty text, or one that does not start
    // with a digit, is not compared at all and means the 21-byte records.
    const bool longRecords = !release.empty() && std::isdigit(static_cast<unsigned char>(release[0])) &&
                             CQelReleaseInfo::CompareRNStrings(release, "3.00") >= 0;
    Records present, absent;
    const long parsed = ParseEQStructureAnswer(buffer, answerLength, longRecords, present, absent);
    if (parsed < 0) {
        // After an answer that cannot be parsed, the earlier equipment is dropped as well, so the
        // node does not go on with records it can no longer vouch for.
        DestroyEqStructure();
        record(parsed == QEL_E_OUTOFMEMORY ? parsed : QEL_E_NODE_ANSWER);
        return parsed == QEL_E_OUTOFMEMORY ? parsed : QEL_E_NODE_ANSWER;
    }
    // The members change only once the whole answer was parsed.
    m_eqs = std::move(present);
    m_eqs2 = std::move(absent);
    InitalizeStatusScan();
    return r;
}

long CQelFarNode::QueryProtectionEQ(int& code, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    std::unique_ptr<CCfgList> item;
    try {
        item = std::make_unique<CCfgList>(m_hop, kDefProtectionEQ, kListProtectionEQ, nullptr, false);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    long r = item->ReadFromNode(link, QelChars(buffer), kBufferSize, 0, 72);
    if (item->ReturnsAlwaysError()) r = 0;
    if (r < 0) {
        // Without its protection the far node is not built: the user hears which read failed.
        if (CQelProgressActor* actor = progress.GetActor())
            actor->SafeAddToFailureListAsReadError(item.get(), r, 0, 72, CFG_NO_PARAM);
        return r;
    }
    // code is written even when its value is refused below, so a caller must look at the result
    // before using it.
    code = item->GetFenkAttr();
    if (code == 1 || code == 2 || code == 3 || code == 9) return r;
    return QEL_E_FAIL;
}

// Finds the m_eqs indexes of far radios A and B for the managed bus and the protection code. With
// m_managingIU 0x10, bus 0 and protection 2 the keys are "16" and "17"; if "16" is record 3 and
// "17" is not in the list, the answer is {3, -1}. The result is 0 even when nothing was found, so
// callers test the indexes.
long CQelFarNode::GetManagedRadioEQIndexes(int indexes[2], int bus, int farProtection) {
    indexes[0] = indexes[1] = -1;
    const bool sideA = m_managingIU == 0x10;
    const char* keys[2] = {nullptr, nullptr};
    switch (bus) {
        case 0:
            // Protection 3 takes one radio from each side, whichever side is the managing one.
            if (farProtection == 3) {
                keys[0] = "16";
                keys[1] = "26";
            } else {
                keys[0] = sideA ? "16" : "26";
                if (farProtection == 2) keys[1] = sideA ? "17" : "27";
            }
            break;
        case 1:
            keys[0] = sideA ? "17" : "27";
            break;
        case 2:
            keys[0] = sideA ? "131" : "231";
            break;
        case 3:
            keys[0] = sideA ? "132" : "232";
            break;
        // An unlisted bus leaves both keys null and both indexes at -1, so BuildHopModel makes no
        // radio.
        default:
            break;
    }
    for (int side = 0; side < 2; ++side) {
        if (!keys[side]) continue;
        // The search goes on after a match, so of two records with the same key the later one
        // counts.
        for (std::size_t i = 0; i < m_eqs.size(); ++i)
            if (m_eqs[i].GetPosKey() == keys[side]) indexes[side] = static_cast<int>(i);
    }
    return 0;
}

unsigned char CQelFarNode::NearSlotByte(const CQelFePosition& record) {
    // Far units take the far node's own slot scheme, the one their names are made with: a far
    // node of the other family keeps its slots behind any near node.
    unsigned char slot = 0;
    TransSlotToSlotByte(slot, record.GetPosKey());
    return slot;
}

// Makes a unit and gives it the parent, number and slot byte by which FindFe and FindFeNr later
// find it. The caller takes ownership.
long CQelFarNode::MakeUnit(CQelFarFe*& unit, const CQelFePosition& record, int type, unsigned char slot) {
    unit = nullptr;
    const long r = BirthFarFe(unit, type);
    // The pointer decides, not the result: a missing unit is a failure even when the call answered
    // 0 or more.
    if (!unit) return r < 0 ? r : QEL_E_FAIL;
    unit->SetParentFe(this);
    unit->SetFeNumber(record.m_feNumber);
    unit->SetFeSlotByte(slot);
    return r;
}

long CQelFarNode::BuildIUModel(hop_info& info, COvraCore*, BYTE*, CQelProgressInfo&) {
    hop_info_item& item = info.items[m_hop];
    int found = 0;
    // Sides follow the order of the records: the first indoor unit found is side A, the second
    // side B. Entries not filled here must already be negative, because the loop below takes any
    // other value as an index into m_eqs.
    for (std::size_t i = 0; i < m_eqs.size() && found < 2; ++i) {
        if (IsIndoorUnit(m_eqs[i].GetFemFeType())) item.farIURecord[found++] = static_cast<int>(i);
    }
    long result = 0;
    for (int side = 0; side < 2; ++side) {
        const int index = item.farIURecord[side];
        if (index < 0) continue;
        CQelFePosition& rec = m_eqs[static_cast<std::size_t>(index)];
        CQelFarFe* unit = nullptr;
        result = MakeUnit(unit, rec, rec.GetFemFeType(), NearSlotByte(rec));
        if (!unit) continue;
        // Stored before CreateSbs runs, so a unit whose sub-blocks fail is still freed by the
        // destructor.
        m_iu[side] = unit;
        item.farIU[side] = unit;
        if (const long r = unit->CreateSbs(); r < 0) return r;
    }
    return result;
}

long CQelFarNode::BuildPluginModel(hop_info& info, COvraCore*, BYTE*, CQelProgressInfo&) {
    hop_info_item& item = info.items[m_hop];
    int found = 0;
    // At most six plug-ins are taken, in record order, and as with the indoor units the unfilled
    // entries must be negative beforehand.
    for (std::size_t i = 0; i < m_eqs.size() && found < 6; ++i) {
        const int type = m_eqs[i].GetFemFeType();
        if (type == QelFemTV || type == QelFemTORM) item.farPluginRecord[found++] = static_cast<int>(i);
    }
    long result = 0;
    for (int n = 0; n < 6; ++n) {
        const int index = item.farPluginRecord[n];
        if (index < 0) continue;
        CQelFePosition& rec = m_eqs[static_cast<std::size_t>(index)];
        CQelFarFe* unit = nullptr;
        result = MakeUnit(unit, rec, rec.GetFemFeType(), NearSlotByte(rec));
        if (!unit) continue;
        // The position matches farPluginRecord, so a plug-in that could not be made leaves a null
        // gap. Code that walks m_plugins has to test each pointer.
        m_plugins[n] = unit;
        if (const long r = unit->CreateSbs(); r < 0) return r;
    }
    return result;
}

long CQelFarNode::BuildHopModel(hop_info& info, COvraCore*, BYTE*, CQelProgressInfo&) {
    hop_info_item& item = info.items[m_hop];
    long result = 0;
    for (int side = 0; side < 2; ++side) {
        const int index = item.farRadioRecord[side];
        // Radio B is made only on a protected hop, even when an index was found for it.
        if (index < 0 || (side == 1 && !item.isProtected)) continue;
        CQelFePosition& rec = m_eqs[static_cast<std::size_t>(index)];
        const int type = rec.GetFeType();
        CQelFarFe* unit = nullptr;
        result = MakeUnit(unit, rec, type, NearSlotByte(rec));
        item.farRadio[side] = unit;
        // With two radios, the type of radio B is the one that remains.
        item.radioUnitType = type;
    }
    CQelFarHop* hop = nullptr;
    // The hop gets the item with the radios in it and owns them from then on. Whether a hop was
    // made is judged by the pointer alone; the other methods accept a far node without one and
    // test m_hopObject.
    BirthFarHop(hop, &item);
    if (hop) {
        m_hopObject = hop;
    } else {
        // Without a hop nothing owns the far radios.
        for (CQelFarFe*& radio : item.farRadio) {
            delete radio;
            radio = nullptr;
        }
    }
    return result;
}

long CQelFarNode::CreateCfgItemsOnUnitVersions(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    // The far node comes first, then the indoor units, the radios and the plug-ins. Missing ones
    // stay in the list as null and are skipped.
    std::vector<CQelFarFe*> units{this, m_iu[0], m_iu[1]};
    CQelPtrDoublet<CQelFarFe> radios;
    if (m_hopObject) m_hopObject->GetFarRadio(radios);
    units.push_back(radios.a);
    units.push_back(radios.b);
    for (CQelFarFe* p : m_plugins) units.push_back(p);
    long r = 0;
    for (CQelFarFe* unit : units) {
        if (!unit) continue;
        std::string version;
        r = unit->ReadVersionFromNode(link, buffer, progress, version);
        // The first version that cannot be read ends the run, so the units after it get no items
        // and no unit name is registered.
        if (r < 0) return r;
        unit->SelectVersion(version);
        r = unit->CreateCfgItems();
        // A unit built anew holds its starting values, no edit of the user's.
        unit->ActOnCfgItems(acoi_clear_modified);
    }
    // Starts at 1 because entry 0 is the far node itself, which is not registered in the unit name
    // cache.
    for (std::size_t i = 1; i < units.size(); ++i) {
        CCfgString* name = nullptr;
        if (units[i] && units[i]->GetFeName(name) >= 0 && name) {
            r = m_feCache.AddFeNameObject(units[i]->GetFeNumber(), name);
            // The unit's own name as the far node keeps it; until then (or when it cannot be read)
            // the name item holds the type text.
            std::string known;
            // The query is made for its side effect: the cache reads into the item just lent to
            // it, so the name lands in the unit's own item, and the text in known is not used
            // further.
            if (const long got = m_feCache.QueryFeName(known, units[i]->GetFeNumber(), link); got < 0)
                if (CQelProgressActor* actor = progress.GetActor())
                    actor->AddToFailureListAsReadError(name, got, units[i]->GetFeNumber(), CFG_NO_PARAM, CFG_NO_PARAM);
        }
    }
    return r;
}

// ---- lookups

std::vector<CQelFarFe*> CQelFarNode::Units() {
    CQelPtrDoublet<CQelFarFe> radios;
    if (m_hopObject) m_hopObject->GetFarRadio(radios);
    // Null entries are left in for radios, indoor units and plug-ins that do not exist, so callers
    // test each pointer. The far node itself is not in the list.
    std::vector<CQelFarFe*> units{radios.a, radios.b, m_iu[0], m_iu[1]};
    for (CQelFarFe* p : m_plugins) units.push_back(p);
    return units;
}

CQelFarFe* CQelFarNode::FindFe(BYTE slot) {
    // Slot byte 0 is the far node itself, just as unit number 0 is in FindFeNr.
    if (slot == 0) return this;
    for (CQelFarFe* u : Units())
        if (u && u->GetFeSlotByte() == slot) return u;
    return nullptr;
}

CQelFarFe* CQelFarNode::FindFeNr(unsigned fe) {
    if (fe == 0) return this;
    for (CQelFarFe* u : Units())
        if (u && u->GetFeNumber() == fe) return u;
    return nullptr;
}

// Searches the records and not the units, so it also finds a slot for which no unit was made.
// Answers -1 when no key gives this byte.
int CQelFarNode::FindFeEQIndex(unsigned char slot) {
    for (std::size_t i = 0; i < m_eqs.size(); ++i) {
        BYTE b = 0;
        CQelPeltaNe::StaTransSlotToSlotByte(b, m_eqs[i].GetPosKey());
        if (b == slot) return static_cast<int>(i);
    }
    return -1;
}

long CQelFarNode::QueryFeType(std::string& text, unsigned fe) {
    // Set before the lookup, so a caller that gets QEL_E_NO_FE still has a text to show.
    text = "***UnknownUnit***";
    CQelFarFe* unit = FindFeNr(fe);
    if (!unit) return QEL_E_NO_FE;
    unit->GetFeTypeName(text);
    return 0;
}

CQelFarFe* CQelFarNode::UnitOfRecord(const CQelFePosition& record) {
    unsigned char slot = 0;
    TransSlotToSlotByte(slot, record.GetPosKey());
    // A key outside the slot scheme names no unit, never the far node a second time.
    return slot == 0 ? nullptr : FindFe(slot);
}

std::string CQelFarNode::RecordTypeName(const CQelFePosition& record) {
    std::string type = record.GetTypeName();
    // Cuts the blanks that pad the type field. For a name of blanks only, the search gives npos,
    // which plus 1 is 0, so the whole text is erased.
    type.erase(type.find_last_not_of(' ') + 1);
    return type;
}

long CQelFarNode::RecordUnitName(const CQelFePosition& record, CQelFarFe* unit, std::string& name) {
    if (unit) return unit->GetVgName(name);
    const std::string type = RecordTypeName(record);
    std::string slot;
    TransSlotToSlotname(slot, record.GetPosKey());
    // Without a slot name the unit number stands in: number 12 of type "ABC" becomes "Unit
    // 12:ABC".
    name = (slot.empty() ? "Unit " + std::to_string(record.m_feNumber) : slot) + ":" + type;
    return 0;
}

// Lists the far node's units. With records null it only counts; otherwise count goes in as the
// size of the array and comes out as the number of entries. An empty equipment list is a failure,
// not an empty answer.
long CQelFarNode::QueryFEConfiguration(unsigned options, FE_DATA* records, int* count) {
    if (!records && !count) return QEL_E_FAIL;
    if (!count) return QEL_E_FAIL;
    const int capacity = records ? *count : 0;
    *count = 0;
    if (m_eqs.empty()) return QEL_E_FAIL;
    const bool everyGiven = (options & kQueryEveryGivenUnit) != 0;
    std::vector<FE_DATA> list;
    try {
        if (options & 1) {
            FE_DATA e{};
            // The record starts zeroed and one byte is held back, so a long name is cut but still
            // ends in a zero.
            std::strncpy(e.name, kNetworkElement, sizeof e.name - 1);
            list.push_back(e);
        }
        for (const CQelFePosition& rec : m_eqs) {
            CQelFarFe* unit = UnitOfRecord(rec);
            // A record without a unit object is listed only when every given unit was asked for.
            if (!unit && !everyGiven) continue;
            const unsigned fe = unit ? unit->GetFeNumber() : rec.m_feNumber;
            // The far node itself, or a number listed already, is no unit of its own.
            if (everyGiven &&
                (fe == 0 || std::any_of(list.begin(), list.end(), [fe](const FE_DATA& d) { return d.fe == fe; })))
                continue;
            FE_DATA e{};
            e.fe = fe;
            std::strncpy(e.key, rec.GetPosKey().c_str(), sizeof e.key - 1);
            std::string name;
            // One failed name ends the query, with count still at 0.
            if (const long r = RecordUnitName(rec, unit, name); r < 0) return r;
            std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
            list.push_back(e);
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    *count = static_cast<int>(list.size());
    // count is already set here, so a caller whose array turns out too small learns the size it
    // needs along with QEL_E_INVALIDARG.
    if (!records) return 0;
    // The caller's array must hold every entry.
    if (capacity < *count) return QEL_E_INVALIDARG;
    std::copy(list.begin(), list.end(), records);
    return 0;
}

// Finds the record behind a unit number and the unit made for it. A record returned with a null
// unit is equipment without a unit object; a null record means the number is unknown.
const CQelFePosition* CQelFarNode::GivenRecord(unsigned fe, CQelFarFe*& unit) {
    for (const CQelFePosition& rec : m_eqs) {
        unit = UnitOfRecord(rec);
        // The number is chosen the same way as in QueryFEConfiguration, so a number taken from
        // that list leads back to its record.
        if ((unit ? unit->GetFeNumber() : rec.m_feNumber) == fe) return &rec;
    }
    unit = nullptr;
    return nullptr;
}

long CQelFarNode::QueryGivenUnitName(unsigned fe, std::string& name) {
    if (fe == 0) return GetVgName(name);
    CQelFarFe* unit = nullptr;
    const CQelFePosition* rec = GivenRecord(fe, unit);
    return rec ? RecordUnitName(*rec, unit, name) : QEL_E_NO_FE;
}

long CQelFarNode::QueryGivenUnitType(unsigned fe, std::string& type) {
    if (fe == 0) return GetFeTypeName(type);
    CQelFarFe* unit = nullptr;
    const CQelFePosition* rec = GivenRecord(fe, unit);
    if (!rec) return QEL_E_NO_FE;
    if (unit) return unit->GetFeTypeName(type);
    type = RecordTypeName(*rec);
    return 0;
}

long CQelFarNode::QueryGivenUnitSlot(unsigned fe, std::string& slot) {
    // Cleared first, so an unknown unit leaves an empty slot name.
    slot.clear();
    if (fe == 0) return GetFeSlotname(slot);
    CQelFarFe* unit = nullptr;
    const CQelFePosition* rec = GivenRecord(fe, unit);
    if (!rec) return QEL_E_NO_FE;
    if (unit) return unit->GetFeSlotname(slot);
    TransSlotToSlotname(slot, rec->GetPosKey());
    return 0;
}

long CQelFarNode::QueryGivenUnits(int kind, std::vector<unsigned>& units) {
    units.clear();
    unsigned options = 0;
    // The result is not needed: a kind it does not know leaves options at 0, and the query then
    // runs with the flag below alone.
    GetQueryFEConfigurationOptions(kind, options);
    options |= kQueryEveryGivenUnit;
    int count = 0;
    long r = QueryFEConfiguration(options, nullptr, &count);
    if (r < 0 || count <= 0) return r;
    std::vector<FE_DATA> records(static_cast<std::size_t>(count));
    r = QueryFEConfiguration(options, records.data(), &count);
    if (r < 0) return r;
    // Bounded by the array as well as by count, since the second call writes count anew.
    for (int i = 0; i < count && i < static_cast<int>(records.size()); ++i)
        units.push_back(records[static_cast<std::size_t>(i)].fe);
    return 0;
}

long CQelFarNode::IsDirty(bool& dirty) {
    // dirty is input as well as output: true from the caller is kept and spares the checks.
    if (dirty) return 0;
    dirty = m_dirty;
    if (!dirty) dirty = ActOnCfgItems(acoi_check_modified);
    // Its units are no children of the far node: their edits are its edits too.
    for (CQelFarFe* unit : Units())
        if (!dirty && unit) dirty = unit->ActOnCfgItems(acoi_check_modified);
    return 0;
}

std::string CQelFarNode::NameForUser() {
    return "Far node of hop " + std::to_string(m_hop);
}

long CQelFarNode::GetIndoorUnit(CQelPtrDoublet<CQelFarFe>& units) {
    units.a = m_iu[0];
    units.b = m_iu[1];
    return 0;
}

CQelFe* CQelFarNode::GetIndoorUnit(int side) {
    // Sides are numbered 1 and 2 here, one more than the index into m_iu; any other value gives
    // null.
    return side == 1 ? m_iu[0] : side == 2 ? m_iu[1] : nullptr;
}

bool CQelFarNode::GetHopRadioSlotByte(int side, BYTE& slot) {
    slot = 0xFF;
    if (!m_hopObject) return false;
    CQelPtrDoublet<CQelFarFe> radios;
    m_hopObject->GetFarRadio(radios);
    CQelFarFe* radio = side == 1 ? radios.a : side == 2 ? radios.b : nullptr;
    if (radio) slot = radio->GetFeSlotByte();
    // true means only that there is a hop. Without a radio on the asked side the slot stays 0xFF,
    // so callers have to check both.
    return true;
}

// ---- status

BYTE* CQelFarNode::WorkBuffer(BYTE* given, std::vector<BYTE>& own) {
    if (given) return given;
    try {
        // The memory belongs to the caller's vector, which must outlive every use of the returned
        // pointer.
        own.resize(kBufferSize);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return own.data();
}

long CQelFarNode::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    changed = false;
    // With scanning switched off the status counts as unchanged and the node is not asked.
    if (!m_scan) return 0;
    std::vector<BYTE> own;
    if (!(buffer = WorkBuffer(buffer, own))) return QEL_E_OUTOFMEMORY;
    long r = 0;
    bool c = false;
    // The hop scans its own radios, then the indoor units follow. A part that fails does not keep
    // the next from being scanned, and a change seen in one part is kept in changed.
    if (m_hopObject) {
        r = m_hopObject->ScanStatus(c, link, progress, buffer);
        changed = changed || c;
    }
    for (CQelFarFe* iu : m_iu) {
        if (!iu) continue;
        c = false;
        r = iu->ScanStatus(c, link, progress, buffer);
        changed = changed || c;
    }
    return r;
}
