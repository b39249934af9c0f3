/*
 * Holds what the node families share: reading and querying the protection, tarvex and radio data
 * of a node, and rebuilding its unit tree. Queries answer from items already in the model, mostly
 * those of sub-block 72; the refresh and scan methods talk to the node and then update these items
 * or the protection words. For a rebuild, ReadNodeStructure fetches the records and
 * InstallEQStructure swaps the new tree in under the model lock. In protection codes and states 9
 * stands for unknown.
 */
#include "families/FamilyNe.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/VersionDB.h"
#include "base/Clock.h"
#include "units/RadioStatusIF.h"
#include "units/TarvexStatus.h"
#include "units/UnitCommon.h"

CQelFamilyNe::CQelFamilyNe(CQel* root) : CQelNe(root) {}

CQelFamilyNe::~CQelFamilyNe() {
    // Units and items go first: they may reach the contexts while they are deleted.
    DeleteSbs(nullptr);
    DeleteChildren();
    DeleteCfgItems(nullptr);
    m_auxFault.reset();
}

bool CQelFamilyNe::InNeList(unsigned list) {
    // The list decides which items and sub-blocks this node has; AdjustSBs and the methods for
    // future values branch on it.
    return qelunits::InList(this, list);
}

// Makes the items ready for a download: old marks go first, then each item that is to be sent is
// set as modified. Control items and the skipped channel item end up with no marks.
long CQelFamilyNe::MarkCfgDwldItems(CfgList& items, CQelFe* unit, CQelSb* sb, CQelFault*) {
    const bool indoor = unit && unit->IsA() == IndoorType();
    for (CCfgObject* item : items) {
        CfgItemMarks::ClearAll(*item);
        if (item->IsFenkControl()) continue;
        // The indoor unit names its BFI channels itself.
        if (indoor && sb && sb->IsA() == 10 && item->GetGUID() == 1048) continue;
        item->SetAsModified();
    }
    return 0;
}

// A mismatch gives a warning code, not an error. With no report the search stops at the first
// mismatch; with one it goes on, to list them all.
long CQelFamilyNe::CheckUnitVersions(std::string* report, const VersionCheck* checks, int count) {
    // Without units the report is left as the caller passed it, not emptied.
    if (m_present.empty()) return 0;
    if (report) report->clear();
    bool incompatible = false;
    const CVersionDB db;
    for (CQelFePosition& rec : m_present) {
        const int type = rec.GetFeType();
        const VersionCheck* check = nullptr;
        // There is no break, so the last entry for a type counts if checks holds several.
        for (int i = 0; i < count; ++i)
            if (checks[i].type == type) check = &checks[i];
        if (!check) continue;
        // A version the node did not give is not one this program does not know: it is named as not read.
        const bool given = CVersionDB::NamesAVersion(rec.m_version);
        if (given && db.IsCompatibleSW(check->list, rec.m_version)) continue;
        incompatible = true;
        if (!report) break;
        std::string slot;
        TransSlotToSlotname(rec.GetPosKey(), slot);
        *report += slot + ":" + check->family + "\t" +
                   (given ? rec.m_version + "\t" + db.GetLastVersion(check->list, rec.m_version)
                          : std::string(kQelVersionNotGiven) + "\t") +
                   "\n";
    }
    return incompatible ? QEL_W_UNIT_VERSIONS_INCOMPATIBLE : 0;
}

// Appends to radios without clearing it. Types 2 to 4 are the radios; a record whose unit is not
// in the model is passed over.
long CQelFamilyNe::GetRadios(std::vector<CQelFe*>& radios) {
    try {
        for (CQelFePosition& rec : m_present) {
            const int type = rec.GetFeType();
            if (type != 2 && type != 3 && type != 4) continue;
            if (CQelFe* unit = FindFe(static_cast<unsigned>(rec.m_feNumber))) radios.push_back(unit);
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

// Null when sub-block 72 or the item is missing, or when the item is not a list; callers must test
// for it.
CCfgList* CQelFamilyNe::NeList(unsigned guid) {
    CQelSb* sb = CQelFe::FindSb(72);
    return sb ? dynamic_cast<CCfgList*>(sb->FindCfgItem(guid)) : nullptr;
}

// The code is stored before it is checked, so after a failure it may hold an invalid value: go by
// the result.
long CQelFamilyNe::QueryProtectionEQ(int& code) {
    CCfgList* item = NeList(1042);
    if (!item) return QEL_E_FAIL;
    code = item->GetFenkAttr();
    return ValidProtectionCode(code) ? 0 : QEL_E_FAIL;
}

long CQelFamilyNe::QueryOperatingModeCo(CCfgObject*& item) {
    item = NeList(1042);
    return item ? 0 : QEL_E_FAIL;
}

// An item 1042 that was not read yet is reason enough; otherwise the base class decides.
bool CQelFamilyNe::NeedFreshCCOAttributes() {
    CCfgList* item = NeList(1042);
    if (item && !(item->GetStatusBits() & CFG_STATUS_READ)) return true;
    return CQelFe::NeedFreshCCOAttributes();
}

// The bits combine: 1 resets the read state, 2 drops the edit marks, 3 does both.
void CQelFamilyNe::SetCCOAttributesStatus(int bits) {
    if (CCfgList* item = NeList(1042)) {
        if (bits & 1) item->ResetRead();
        if (bits & 2) CfgItemMarks::ClearEdit(*item);
    }
    CQelFe::SetCCOAttributesStatus(bits);
}

long CQelFamilyNe::FreshCCOAttributes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                      unsigned textId) {
    // The all-ones id asks for the default text; the text chosen here is also passed on to the
    // base class.
    if (textId == 0xFFFFFFFFu) textId = 9552;
    progress.SetActionString(qelunits::ProgressText(textId), 1);
    CCfgObject* item = nullptr;
    const long r = ReReadCfgItem(&item, link, buffer, 0, 1042, 72, CFG_NO_PARAM);
    if (r < 0) {
        // The failure goes into the actor's list. Option 1 ends the run here; without it the base
        // class still reads its own attributes.
        if (CQelProgressActor* actor = progress.GetActor())
            actor->AddToFailureListAsReadError(item, r, 0, 72, CFG_NO_PARAM);
        if (progress.CheckOption(1)) return r;
    }
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    progress.SetPgPosition(1);
    return CQelFe::FreshCCOAttributes(link, buffer, progress, textId);
}

// The index is taken before the item is added, as that is the position the new item gets. If
// adding fails, it points past the last item.
long CQelFamilyNe::AddNeItem(unsigned definitionId, CfgItemKind kind, unsigned listId, int* index) {
    if (index) *index = static_cast<int>(m_items.size());
    return qelunits::Add(*this, definitionId, kind, listId) ? 0 : QEL_E_OUTOFMEMORY;
}

long CQelFamilyNe::AddTableItem(QelTableItem kind, unsigned definitionId) {
    // Null means that no one makes such a table here: the node works without it.
    if (CCfgObject* item = QelMakeTableItem(kind, definitionId, this)) AddCfgItem(item);
    return 0;
}

// Until the sub-block is in the list the unique_ptr owns it, so a failure while its items or
// faults are created deletes it again.
long CQelFamilyNe::AddNeSb(unsigned definitionId, bool sorted) {
    qelunits::RegisterSubBlockStrings();
    std::unique_ptr<CQelSb> sb;
    try {
        sb.reset(MakeNeSb(definitionId));
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    if (!sb) return QEL_E_OUTOFMEMORY;
    long r = sb->CreateCfgItems();
    if (r >= 0) r = sb->CreateFaults();
    if (r < 0) return r;
    if (!sorted) {
        m_sbs.push_back(sb.release());
        return 0;
    }
    // After the last sub-block whose number is not greater than its own.
    auto at = m_sbs.begin();
    // With 1, 10 and 72 in the list, a new 10 goes behind the old one and a new 5 between 1 and
    // 10. If all numbers are greater, it goes to the front.
    for (auto it = m_sbs.begin(); it != m_sbs.end(); ++it)
        if ((*it)->GetSbNumber() <= sb->GetSbNumber()) at = it + 1;
    // Insert first, release after: if the insertion throws, the unique_ptr still owns the
    // sub-block.
    m_sbs.insert(at, sb.get());
    sb.release();
    return 0;
}

// Sub-blocks 1 and 73 come and go together: codes 1 and 9, or a node outside the list, remove
// both, and any other code makes sure that both exist.
long CQelFamilyNe::AdjustSBs(int code, unsigned list) {
    if (!InNeList(list) || code == 9 || code == 1) {
        RemoveSb(1);
        RemoveSb(73);
        return 0;
    }
    const std::pair<unsigned, unsigned> wanted[] = {{1, 15206}, {73, 15207}};
    for (const auto& [number, def] : wanted) {
        // An existing sub-block stays, and its items keep their values.
        if (CQelFe::FindSb(number)) continue;
        if (const long r = AddNeSb(def, true); r < 0) return r;
    }
    return 0;
}

// Value is written after a successful read alone; on failure the caller keeps what it passed in.
// The progress may be null, and then no failure is listed.
long CQelFamilyNe::RefreshOperationItem(COvraCore* link, BYTE* buffer, unsigned guid, int& value,
                                        CQelProgressInfo* progress, bool readOnce) {
    CCfgList* item = NeList(guid);
    if (!item) return QEL_E_FAIL;
    CfgItemMarks::ClearAll(*item);
    char* b = reinterpret_cast<char*>(buffer);
    long r = readOnce ? item->ReadOnceFromNode(link, b, qelunits::kBufferSize, 0, 72, CFG_NO_PARAM)
                      : item->ReadFromNode(link, b, qelunits::kBufferSize, 0, 72, CFG_NO_PARAM);
    // For an item that is known to answer with an error, the error is no failure, and the value it
    // holds in the model is used.
    if (item->ReturnsAlwaysError()) r = 0;
    if (r < 0) {
        if (CQelProgressActor* actor = progress ? progress->GetActor() : nullptr)
            actor->AddToFailureListAsReadError(item, r, 0, 72, CFG_NO_PARAM);
        return r;
    }
    // The read's own result counts: an older failure of the actor is no answer to this read.
    value = item->GetFenkAttr();
    return r;
}

// Reads the three bus items of each sub-block named. Missing sub-blocks and items are skipped, and
// a failed read goes into the actor's list without stopping the loop.
long CQelFamilyNe::RefreshTarvexItems(COvraCore* link, BYTE* buffer, CQelFe* unit,
                                      std::initializer_list<unsigned> sbs, CQelProgressInfo* progress) {
    long r = 0;
    CQelProgressActor* actor = progress ? progress->GetActor() : nullptr;
    for (unsigned number : sbs) {
        CQelSb* sb = unit->FindSb(number);
        if (!sb) continue;
        for (unsigned guid : {1229u, 1230u, 1232u}) {
            CCfgObject* item = sb->FindCfgItem(guid);
            if (!item) continue;
            CfgItemMarks::ClearAll(*item);
            r = item->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), qelunits::kBufferSize,
                                       unit->GetFeNumber(), number, CFG_NO_PARAM);
            if (item->ReturnsAlwaysError()) r = 0;
            if (r < 0 && actor)
                actor->AddToFailureListAsReadError(item, r, unit->GetFeNumber(), number, CFG_NO_PARAM);
        }
    }
    return r;
}

// Asks the node for its protection state and stores the three words of the answer. The flag
// changed is set but never cleared here, so a caller can collect it over several scans.
long CQelFamilyNe::ScanStatusOnlyNE(bool& changed, COvraCore* link, CQelProgressInfo& progress,
                                    BYTE* buffer) {
    static const char kName[] = "Protection unit status command";
    static const char kCommand[] = "k:7,200,1";
    CQelProgressActor* actor = progress.GetActor();
    auto record = [&](long code) {
        if (actor) actor->AddToFailureList(kName, kCommand, code, m_feNumber, CFG_NO_PARAM, CFG_NO_PARAM);
        // What an earlier scan read is not the node's state now: unknown (9), as before the first scan.
        for (std::atomic<int>& word : m_protection)
            if (word.exchange(9) != 9) changed = true;
    };
    if (!link || !buffer) return QEL_E_FAIL;
    const int length = static_cast<int>(sizeof kCommand - 1);
    // The size counts the closing zero, so the command is terminated in the buffer, while the
    // length sent is the 9 characters without it.
    std::memset(buffer, 0, sizeof kCommand);
    std::memcpy(buffer, kCommand, static_cast<std::size_t>(length));
    // Holds the room in the buffer before the call and the length of the answer after it. Command
    // and answer share the buffer.
    int received = qelunits::kBufferSize;
    const long r = link->SendMenuCommand(static_cast<int>(m_feNumber), buffer, length, buffer, &received, 1,
                                         -1, -1, -1, -1, nullptr, "");
    // A refusal keeps its own code, so the failure and the scan's result say the node's reason.
    if (r < 0 || !QelRefusalText(r).empty()) {
        record(r);
        // A plain link error is listed with its own code but returned as invalid data.
        return QelRefusalText(r).empty() ? QEL_E_INVALID_DATA : QelRefusalResult(r);
    }
    int state[3];
    const long decoded = DecodeProtectionState(buffer, received, state);
    if (decoded < 0) {
        record(QEL_E_INVALID_DATA);
        return decoded;
    }
    const auto [active, tx, rx] = state;
    // The comparison must come before the stores below, or a change would go unseen.
    if (active != m_protection[0] || tx != m_protection[1] || rx != m_protection[2]) changed = true;
    m_protection[0] = active;
    m_protection[1] = tx;
    m_protection[2] = rx;
    // Called after the three words are stored, so an override that reads them sees the new state.
    OnActiveUnitScanned(active);
    return r;
}

// The argument what is an index into the values array below, 0 to 5, so the order there is part of
// the interface. Only buses 1 and 2 of an indoor unit are answered.
long CQelFamilyNe::QScTarvex(int what, BYTE slot, int bus, int& value) {
    CQelFe* unit = FindFe(slot);
    if (!unit || unit->IsA() != IndoorType() || (bus != 1 && bus != 2)) return QEL_E_FAIL;
    auto* sb = dynamic_cast<CQelTarvexSbIF*>(unit->FindSb(static_cast<unsigned>(bus)));
    if (!sb) return QEL_E_FAIL;
    const CQelTarvexStatus& s = sb->TarvexStatus();
    const int values[] = {s.RxLock(), s.InUse(), s.Connection(), s.LED(), s.RxAIS(), s.AFMM()};
    if (what < 0 || what > 5) return QEL_E_FAIL;
    value = values[what];
    return 0;
}

long CQelFamilyNe::QScRadioRxLevel(BYTE slot, std::string& level) {
    CQelFe* unit = FindFe(slot);
    // A cast of a null unit gives null, so the unit can be tested afterwards together with its
    // type.
    auto* radio = dynamic_cast<CQelRadioStatusIF*>(unit);
    if (!unit || unit->IsA() < 2 || unit->IsA() > 4 || !radio) return QEL_E_FAIL;
    return radio->QScRxLevel(level);
}

long CQelFamilyNe::QScRadioBERStatus(BYTE slot, unsigned& status) {
    CQelFe* unit = FindFe(slot);
    auto* radio = dynamic_cast<CQelRadioStatusIF*>(unit);
    if (!unit || unit->IsA() < 2 || unit->IsA() > 4 || !radio) return QEL_E_FAIL;
    return radio->QScBERStatus(status);
}

long CQelFamilyNe::ScanRadio(CQelFe* radio, bool& changed, COvraCore* link, CQelProgressInfo& progress,
                             BYTE* buffer) {
    // No radio, or a unit that is not one, is nothing to scan and no error.
    if (!radio) return 0;
    const int type = radio->IsA();
    auto* scan = dynamic_cast<CQelRadioStatusIF*>(radio);
    if (type < 2 || type > 4 || !scan) return 0;
    // The radio reports into its own flag, so a radio without changes cannot wipe out a change
    // found earlier.
    bool mine = false;
    const long r = scan->ScanStatus(mine, link, progress, buffer);
    if (mine) changed = true;
    return r;
}

// ---- tarvex bus items

namespace {
// The value is stored before its range is tested: a code of 5 with a range of 1 to 4 fails but
// still reaches the caller. Without an item the value is not touched.
long tarvexItem(CQelFe* unit, unsigned guid, unsigned bus, int& value, int low, int high) {
    CQelSb* sb = unit ? unit->FindSb(bus) : nullptr;
    auto* item = sb ? dynamic_cast<CCfgList*>(sb->FindCfgItem(guid)) : nullptr;
    if (!item) return QEL_E_FAIL;
    value = item->GetFenkAttr();
    return (value >= low && value <= high) ? 0 : QEL_E_FAIL;
}
}  // namespace

// Codes 1 to 4 are the ones that ChannelsOfCapacity turns into channels.
long CQelFamilyNe::QueryTarvexCapacity(CQelFe* unit, int& code, unsigned bus) {
    return tarvexItem(unit, 1230, bus, code, 1, 4);
}
long CQelFamilyNe::QueryTarvexUse(CQelFe* unit, int& use, unsigned bus) {
    return tarvexItem(unit, 1229, bus, use, 1, 2);
}
// Here 0 is a valid answer and means that the bus is connected to no BFI.
long CQelFamilyNe::QueryTarvexBFIConnection(CQelFe* unit, int& bfi, unsigned bus) {
    return tarvexItem(unit, 1232, bus, bfi, 0, 3);
}

// Each code doubles the one before, from 2 channels for code 1 to 16 for code 4. An unknown code
// gives 0, which adds no channels.
int CQelFamilyNe::ChannelsOfCapacity(int code) {
    switch (code) {
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 8;
        case 4:
            return 16;
        default:
            return 0;
    }
}

long CQelFamilyNe::GenerateCcoPortBFICapacityInformation(CQelFe* unit, int protection, int bus, int port,
                                                         int capacityCode, int& count, QelCcoCapacity* list,
                                                         int capacity) {
    int n = ChannelsOfCapacity(capacityCode);
    // Under protection 2, bus 2 brings no channels of its own; the call then succeeds and leaves
    // count as it was.
    if (bus == 2 && protection == 2) n = 0;
    if (port < 1 || port > 3 || n == 0) return 0;
    // Each port has its own block of 16 numbers: port 1 starts at 16, port 2 at 32, port 3 at 48.
    // As a bus has at most 16 channels, the blocks do not overlap.
    const int base = 16 * port;
    // Counting and filling add alike, so a list sized by a count always fits.
    if (list) {
        if (count < 0 || count + n > capacity) return QEL_E_FAIL;
        BYTE slot = 0;
        if (unit) unit->GetFeSlotByte(slot);
        for (int i = 0; i < n; ++i) list[count + i] = {slot, static_cast<BYTE>(base + i)};
    }
    count += n;
    return 0;
}

// Buses 1 and 2 belong to the unit itself, 3 and 4 to the plug-in unit beside it. Success with
// result still at all ones means that there is no such plug-in unit.
long CQelFamilyNe::GetFeFromTV(unsigned fe, int bus, unsigned& result) {
    result = static_cast<unsigned>(-1);
    if (bus < 1 || bus > 4) return QEL_E_FAIL;
    if (bus <= 2) {
        result = fe;
        return 0;
    }
    CQelFe* unit = FindFe(fe);
    if (!unit) return QEL_E_FAIL;
    BYTE slot = 0, a = 0, b = 0;
    unit->GetFeSlotByte(slot);
    CQelFe* plugIn = nullptr;
    // The unit is compared with the indoor units by slot byte; the side that matches tells which
    // plug-in position to look at.
    if (CQelFe* iuA = FindFe("1"); iuA && (iuA->GetFeSlotByte(a), a == slot))
        plugIn = FindFe("13");
    else if (CQelFe* iuB = FindFe("2"); iuB && (iuB->GetFeSlotByte(b), b == slot))
        plugIn = FindFe("23");
    // The plug-in unit must have the sub-block of this bus, otherwise it is not an answer.
    if (plugIn && plugIn->FindSb(static_cast<unsigned>(bus))) result = plugIn->GetFeNumber();
    return 0;
}

// Turns slot and channel into one running number and looks for it: channel 3 in slot 0x12 is 4 + 3
// = 7. A null list or an unlisted slot gives no match.
bool CQelFamilyNe::CHECK_CCO_ENDPOINT_MAIN(const QelCcoCapacity* list, int count, int channel) {
    for (int i = 0; list && i < count; ++i) {
        int offset;
        switch (list[i].slot) {
            case 0x11:
            case 0x14:
            case 0x15:
            case 0x21:
            case 0x24:
            case 0x25:
                offset = 0;
                break;
            case 0x12:
            case 0x22:
                offset = 4;
                break;
            case 0x13:
            case 0x23:
                offset = 8;
                break;
            default:
                continue;
        }
        if (list[i].channel + offset == channel) return true;
    }
    return false;
}

// For example, status '1', length 0 3 and data 1 0 2, with 7 bytes received, give the states 1, 0
// and 2.
long CQelFamilyNe::DecodeProtectionState(const BYTE* reply, int received, int state[3]) {
    // The node link's binary frame: a first byte, the status '1', a big-endian data length and
    // the data from byte 4, as every binary "k:" answer comes, near or far.
    if (received == 1) return QEL_E_NODE_ANSWER;
    if (received < 4 || received > qelunits::kBufferSize || reply[1] != '1') return QEL_E_INVALID_DATA;
    const int n = (reply[2] << 8) | reply[3];
    // The length must be exactly 3 and all the data must have arrived; bytes after the data are
    // ignored.
    if (n != 3 || received < 4 + n) return QEL_E_INVALID_DATA;
    const auto* d = reinterpret_cast<const std::int8_t*>(reply + 4);
    auto word = [](int v) { return (v == 0 || v == 1 || v == 2 || v == 9) ? v : 9; };
    // The first word has no 0: there a 0 becomes 9, while the other two keep it.
    state[0] = (d[0] == 1 || d[0] == 2 || d[0] == 9) ? d[0] : 9;
    state[1] = word(d[1]);
    state[2] = word(d[2]);
    return 0;
}

// An unknown key leaves the name as it was and still returns 0, so the caller should set a default
// first. If a key occurs twice, the last row counts.
long CQelFamilyNe::SlotKeyToName(std::span<const QelSlotRow> rows, std::string& name,
                                 const std::string& key) {
    for (const QelSlotRow& r : rows)
        if (key == r.key) name = r.name;
    return 0;
}

// An unknown key gives slot 0, not an error.
long CQelFamilyNe::SlotKeyToByte(std::span<const QelSlotRow> rows, BYTE& slot, const std::string& key) {
    slot = 0;
    for (const QelSlotRow& r : rows)
        if (key == r.key) slot = r.slot;
    return 0;
}

long CQelFamilyNe::SlotByteToName(std::span<const QelSlotRow> rows, std::string& name, BYTE slot) {
    for (const QelSlotRow& r : rows)
        if (slot == r.slot) name = r.name;
    return 0;
}

// A node without future values answers with its present item.
long CQelFamilyNe::QueryOperatingModeFutCo(CCfgObject*& item) {
    if (!InNeList(FutureList())) return QueryOperatingModeCo(item);
    item = NeList(1440);
    return item ? 0 : QEL_E_FAIL;
}

long CQelFamilyNe::ReSenseProtectionMethod(int& method, int& methodFut, bool fromNode, COvraCore* link,
                                           CQelProgressInfo* progress) {
    // Both start as unknown, so they hold a defined value on the early returns too.
    method = methodFut = 9;
    std::vector<BYTE> work;
    try {
        work.assign(4096, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    const bool future = InNeList(FutureList());
    if (fromNode && progress) progress->SetActionString(qelunits::ProgressText(9686), future ? 2 : 1);
    CCfgList* item = NeList(1043);
    if (!item) return QEL_E_FAIL;
    long r = 0;
    if (fromNode) {
        r = RefreshOperationItem(link, work.data(), 1043, method, progress, false);
        if (progress) progress->SetPgPosition(1);
    }
    // Taken from the item whether or not the read worked: after a failed read this is the value
    // the model holds.
    method = item->GetFenkAttr();
    if (!future) {
        // Without a future item the future method is the present one.
        methodFut = method;
        return r;
    }
    CCfgList* fut = NeList(1442);
    if (!fut) return QEL_E_FAIL;
    if (fromNode) {
        r = RefreshOperationItem(link, work.data(), 1442, methodFut, progress, false);
        if (progress) progress->SetPgPosition(2);
    }
    methodFut = fut->GetFenkAttr();
    return r;
}

// The mode is set even if the item is missing, from code -1; the result tells whether it counts.
long CQelFamilyNe::QueryOperatingModeFut(unsigned& mode) {
    if (!InNeList(FutureList())) return QueryOperatingMode(mode);
    CCfgList* item = NeList(1440);
    const int code = item ? item->GetFenkAttr() : -1;
    mode = OperatingModeOf(code);
    return ValidProtectionCode(code) ? 0 : QEL_E_FAIL;
}

long CQelFamilyNe::RefreshNEProtection(COvraCore* link, BYTE* buffer, int& code, CQelProgressInfo* progress) {
    long r = RefreshOperationItem(link, buffer, 1042, code, progress, true);
    if (r < 0 || !InNeList(FutureList())) return r;
    // The future code is read to refresh its item; the caller's code keeps the present value.
    int future = code;
    return RefreshOperationItem(link, buffer, 1440, future, progress, false);
}

long CQelFamilyNe::RefreshPrimaryOU(COvraCore* link, BYTE* buffer, int& value, CQelProgressInfo* progress) {
    long r = RefreshOperationItem(link, buffer, 1044, value, progress, true);
    if (r < 0 || !InNeList(FutureList())) return r;
    // On nodes with future values the second read writes the same variable, so the caller ends up
    // with the value of item 1444.
    return RefreshOperationItem(link, buffer, 1444, value, progress, false);
}

// If the attributes are still fresh, the caller's result is passed through; otherwise the result
// of the new read takes its place.
long CQelFamilyNe::FreshCCOAfterSense(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                                      bool stopAtFirstFailure, long result) {
    if (!NeedFreshCCOAttributes()) return result;
    CQelProgressInfo local;
    local.SetOption(stopAtFirstFailure ? 1 : 0);
    return FreshCCOAttributes(link, buffer, progress ? *progress : local, 0xFFFFFFFFu);
}

// Takes the record sets over and builds a new unit tree from them. Up to the build a failure
// leaves the old tree in place; once the new tree stands, the senses and reads that follow no
// longer undo it.
long CQelFamilyNe::InstallEQStructure(COvraCore* link, BYTE* buffer, Records present, Records absent) {
    // The new records get their versions before they are installed under the model lock.
    CQelProgressInfo versions;
    long r = ReadUnitVersions(link, buffer, versions, present);
    if (r < 0) {
        // A failed read of the versions gets one more try after five seconds.
        base::sleepMs(5000);
        // A refusal of the second try names its unit and the node's reason, as the connect does.
        CQelProgressActor refused;
        versions.AttachActor(&refused);
        r = ReadUnitVersions(link, buffer, versions, present);
        // The actor ends with this block while versions lives on, so it must be detached here.
        versions.AttachActor(nullptr);
        if (r < 0) NoteRebuildRefusals(refused, false);
    }
    if (r < 0) return r;
    CSingleLock* lock = nullptr;
    if (m_root) m_root->LockNE(lock);
    Records oldPresent = std::move(m_present), oldAbsent = std::move(m_absent);
    m_present = std::move(present);
    m_absent = std::move(absent);
    // The old tree waits aside with its values until the new one stands.
    FeList oldChildren;
    // Leaves m_children empty, so the build starts from nothing and a failed build can be deleted
    // without touching the old units.
    oldChildren.swap(m_children);
    CQelFePosition* rec = GetEQStructurePtr();
    unsigned remaining = static_cast<unsigned>(m_present.size());
    // An empty structure has no first record; then there is nothing to build and that counts as
    // success.
    r = rec ? Genitals(rec, remaining, nullptr, nullptr) : 0;
    if (r < 0) {
        // Back to the old tree as it was, values and all, and tell the listeners: the tree
        // they hold pointers into was rebuilt twice.
        DeleteChildren();
        // The half-built units must be deleted before the swap, or the old ones would be deleted
        // in their place.
        m_children.swap(oldChildren);
        m_present = std::move(oldPresent);
        m_absent = std::move(oldAbsent);
        if (m_root) m_root->UnLockNE(lock);
        Notify();
        return r;
    }
    // The alarm settings point into the sub-blocks of the units about to go (the caller had the user
    // agree to lose what they held unsent).
    if (CQelAuxFaultContextIF* faults = GetAuxFaultContext()) faults->DestroyFaultCodeHeap();
    int code = 9, method = 9, methodFut = 9;
    // The protection comes first: its code goes into the listing of the far ends below.
    ReSenseProtectionEQ(code, true, link, nullptr, true, -1);
    LeaveOutBusesOfUnreadProtection();
    ReSenseProtectionMethod(method, methodFut, true, link, nullptr);
    ClearAllCfgItemStatus();
    m_rebuildTookUnits = true;
    {
        // What the node refused and the far ends the build lost are kept for the caller to say.
        ReadBasicItemsOfRebuild(link, buffer);
        // The old number must be taken before the listing is rebuilt, so that the two can be
        // compared.
        m_rebuildFarEndsBefore = GetFEM().FarEndHops();
        m_rebuildFarEndResult = GetFEM().BuildFarEndsListing(code, link, buffer, m_rebuildFarNotRead.get());
    }
    if (m_root) m_root->UnLockNE(lock);
    // The old units go once the new tree is complete and unlocked, and before the listeners are
    // told: a listener must drop its old pointers, not follow them.
    for (CQelFe* c : oldChildren) delete c;
    Notify();
    return 0;
}

// Value 1 is slot 0x16, value 2 depends on the mode, and 9 is a valid answer without a slot. Any
// other value fails.
long CQelFamilyNe::ActiveOU(CCfgList* item, unsigned mode, BYTE& slot) {
    slot = 0xFF;
    if (!item) return QEL_E_FAIL;
    long r = 0;
    switch (item->GetFenkAttr()) {
        case 1:
            slot = 0x16;
            break;
        case 2:
            slot = SecondOUSlot(mode);
            break;
        case 9:
            break;
        default:
            r = QEL_E_FAIL;
            break;
    }
    // A slot without a unit in the model becomes 0xFF as well, but the result stays a success.
    if (slot != 0xFF && !FindFe(slot)) slot = 0xFF;
    return r;
}

long CQelFamilyNe::QueryActiveOUSlotByte(BYTE& slot) {
    // If the query does not set the mode, 0 is used; the mode matters for item value 2 alone.
    unsigned mode = 0;
    QueryOperatingMode(mode);
    return ActiveOU(NeList(1044), mode, slot);
}

// Fills the two record sets that InstallEQStructure takes and changes nothing in the unit tree
// itself. The work buffer is the caller's, so it can be used again for the next reads.
long CQelFamilyNe::ReadNodeStructure(COvraCore* link, std::vector<BYTE>& work, Records& present,
                                     Records& absent) {
    try {
        work.assign(4096, 0);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    CQelProgressInfo own;
    const long r = ReadEQStructureFromNode(link, work.data(), own, present, absent, nullptr);
    // Positive results become 0, so the caller sees success or an error and nothing between.
    return r < 0 ? r : 0;
}

// The same order as in the destructor. Called from a derived class's destructor, it removes the
// parts while the overrides of that class still work; in the base destructor they no longer do.
void CQelFamilyNe::DeleteNeParts() {
    DeleteSbs(nullptr);
    DeleteChildren();
    DeleteCfgItems(nullptr);
    m_auxFault.reset();
}
