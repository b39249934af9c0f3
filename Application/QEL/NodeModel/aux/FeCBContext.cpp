/*
 * Runs the store and restore commands for a unit's configuration backup and decides whether
 * another unit can act as its backup partner. Run carries both commands through one sequence: open
 * the two node switches, send the command, put the switches back, and after a restore wait and
 * re-read the node. The actors at the end are thin wrappers that forward to the context. The
 * backup ids must be read first, because HasStoredConfigData, and through it the restore actor's
 * IsSendNeeded, looks just at the list that read leaves behind. The items and the transfer buffer
 * are created on demand and shared by these steps.
 */
#include "NodeModel/aux/FeCBContext.h"

#include <cctype>
#include <cstdlib>
#include <optional>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "ovra/OvraCore.h"

namespace {

// Definition numbers of the node items used here. The two switches share one value list,
// kOnOffList.
constexpr unsigned kStoringDef = 20363, kRestoringDef = 20364, kStoreDef = 20365, kRestoreDef = 20366,
                   kOnOffList = 20367, kIdsDef = 20369;
constexpr int kOn = 1, kOff = 2;
// Size of the one buffer that ReadItem and WriteItem both hand to the items, so it must match the
// size allocated in CreateDynVariables.
constexpr int kItemBufferSize = 4096;
// Passed for the two trailing indexes when an item is addressed by unit alone.
constexpr unsigned kNone = static_cast<unsigned>(-1);

bool isIndoor(int t) {
    return t == 1 || t == 11;
}
bool isOutdoor(int t) {
    return t == 2 || t == 3 || t == 4;
}
bool isBackupType(int t) {
    return isIndoor(t) || isOutdoor(t);
}
// Slots that pair with an indoor unit in slot 0x10; those of sideB pair with slot 0x20. Matches
// builds its rules on this split.
bool sideA(std::uint8_t s) {
    return s == 0x16 || s == 0x17 || s == 0x31 || s == 0x32;
}
bool sideB(std::uint8_t s) {
    return s == 0x26 || s == 0x27 || s == 0x41 || s == 0x42;
}

// Without a progress sink or an actor the failure is not listed anywhere, so callers must still
// return an error code.
void recordRead(CQelProgressInfo* p, CCfgObject* item, long code, unsigned unit) {
    if (p && p->GetActor()) p->GetActor()->SafeAddToFailureListAsReadError(item, code, unit, kNone, kNone);
}

void recordSend(CQelProgressInfo* p, CCfgObject* item, long code, unsigned unit) {
    if (p && p->GetActor()) p->GetActor()->SafeAddToFailureListAsSendError(item, code, unit, kNone, kNone);
}

// The first failure of a run of steps is the one reported.
void keepFirst(long& result, long r) {
    if (r < 0 && result >= 0) result = r;
}

}  // namespace

CQelFeCBContext::CQelFeCBContext(CQelFe* owner) : m_owner(owner) {}

CQelFeCBContext::~CQelFeCBContext() = default;

unsigned CQelFeCBContext::GetFeNumber() const {
    return m_owner ? m_owner->GetFeNumber() : 0xFFFFFFFFu;
}

// The walk starts at the owner itself and climbs through the parents. The result is null without
// an owner or when no ancestor is a node, and callers have to check for that.
CQelNe* CQelFeCBContext::Ne() const {
    if (!m_owner) return nullptr;
    for (CQelVg* vg = m_owner; vg; vg = vg->GetParentVg())
        if (auto* ne = dynamic_cast<CQelNe*>(vg)) return ne;
    return nullptr;
}

bool CQelFeCBContext::IsTRESK() const {
    CQelNe* ne = Ne();
    std::string type;
    return ne && ne->GetNodeType(type) >= 0 && type == "Vantor TRESK";
}

// Safe to call repeatedly: each item is made only if it is still missing, so an earlier read value
// and the pointers already handed out stay valid. Anything that touches the items or m_buffer
// needs a successful call first.
bool CQelFeCBContext::CreateDynVariables() {
    try {
        if (!m_storing) {
            m_storing = std::make_unique<CCfgList>(kStoringDef, kOnOffList, nullptr, true);
            // The page list holds plain pointers; the unique_ptr members keep ownership, so the
            // list must not outlive them.
            m_pageItems.push_back(m_storing.get());
        }
        if (!m_restoring) {
            m_restoring = std::make_unique<CCfgList>(kRestoringDef, kOnOffList, nullptr, true);
            m_pageItems.push_back(m_restoring.get());
        }
        if (!m_restoreCmd) m_restoreCmd = std::make_unique<CCfgVoid>(kRestoreDef, nullptr);
        if (!m_storeCmd) m_storeCmd = std::make_unique<CCfgVoid>(kStoreDef, nullptr);
        if (m_buffer.empty()) m_buffer.assign(kItemBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::vector<CCfgObject*>& CQelFeCBContext::GetCfgPageCfgObjects() {
    // The result is ignored here, so the list may be short when memory ran out.
    CreateDynVariables();
    return m_pageItems;
}

long CQelFeCBContext::ReadItem(CCfgObject* item, COvraCore* link, unsigned unit) {
    const long r = item->ReadOnceFromNode(link, reinterpret_cast<char*>(m_buffer.data()), kItemBufferSize, unit,
                                          kNone, kNone);
    // An item that by its nature always answers with an error counts as read, so its code does not
    // abort the caller's sequence.
    return item->ReturnsAlwaysError() ? 0 : r;
}

long CQelFeCBContext::WriteItem(CCfgObject* item, COvraCore* link) {
    return item->WriteIntoNode(link, reinterpret_cast<char*>(m_buffer.data()), kItemBufferSize, GetFeNumber());
}

// Hands back the switch states found before any change, which the close step later writes back. A
// value of -1 means the state is unknown and must not be restored.
long CQelFeCBContext::CfgBackUpActionOpen(COvraCore* link, int& storing, int& restoring,
                                          CQelProgressInfo* progress) {
    storing = restoring = -1;
    const unsigned unit = GetFeNumber();
    if (progress) progress->SetActionString("Preparing action...", 4);
    long last = 0;
    // A switch already read keeps its cached value, and the node is not asked again.
    if (!m_storing->IsReadAlready()) {
        last = ReadItem(m_storing.get(), link, unit);
        if (last < 0) {
            recordRead(progress, m_storing.get(), last, unit);
            // Both outputs are still -1 here, which is how Run knows there is nothing to close.
            return QEL_E_UNIT_COMMAND;
        }
    }
    storing = m_storing->GetFenkAttr();
    if (progress) progress->SetPgPosition(1);
    // The command runs with the storing switch off and the restoring switch on. Each is written
    // only if it differs, so a node already in that state gets no extra writes.
    if (storing == kOn) {
        m_storing->SetFenkAttr(kOff);
        last = WriteItem(m_storing.get(), link);
        if (last < 0) recordSend(progress, m_storing.get(), last, unit);
    }
    if (progress) progress->SetPgPosition(2);
    bool restoringKnown = true;
    if (!m_restoring->IsReadAlready()) {
        last = ReadItem(m_restoring.get(), link, unit);
        if (last < 0) {
            recordRead(progress, m_restoring.get(), last, unit);
            restoringKnown = false;
        }
    }
    // A switch the node did not give could not be put back after the action: it is left alone (-1).
    restoring = restoringKnown ? m_restoring->GetFenkAttr() : -1;
    if (progress) progress->SetPgPosition(3);
    if (restoring != -1 && restoring != kOn) {
        m_restoring->SetFenkAttr(kOn);
        last = WriteItem(m_restoring.get(), link);
        if (last < 0) recordSend(progress, m_restoring.get(), last, unit);
    }
    if (progress) progress->SetPgPosition(4);
    return last;
}

long CQelFeCBContext::CfgBackUpActionClose(COvraCore* link, int storing, int restoring,
                                           CQelProgressInfo* progress) {
    const unsigned unit = GetFeNumber();
    if (progress) progress->SetActionString("Closing action...", 2);
    long result = 0;
    // Both switches are put back even when the first fails, or the user cancelled: the node must
    // not stay half open.
    ovra::CleanupScope cleanup;
    for (auto [item, state] :
         {std::pair{m_storing.get(), storing}, std::pair{m_restoring.get(), restoring}}) {
        // Setting the old state marks the item as modified only if it matters to the item; the
        // write below depends on that flag, not on the state passed in.
        if (state != -1) item->SetFenkAttr(state);
        if (item->IsModified()) {
            const long r = WriteItem(item, link);
            if (r < 0) {
                recordSend(progress, item, r, unit);
                // The caller gets one general code, while the node's own code goes into the
                // failure list.
                keepFirst(result, QEL_E_UNIT_COMMAND);
            } else if (result >= 0) {
                result = r;
            }
        }
        if (progress) progress->SetPgPosition(item == m_storing.get() ? 1 : 2);
    }
    return result;
}

long CQelFeCBContext::CfgBackUpStoreNarrow(COvraCore* link, CQelProgressInfo* progress) {
    if (progress) progress->SetActionString("Restoring configuration...", 1);
    const long r = WriteItem(m_storeCmd.get(), link);
    // Set before the error check, because a command can fail after it has left for the node. A
    // caller can then tell "never sent" from "sent, but answered with an error".
    m_commandWentOut = !QelIsNotSent(r);
    if (r < 0) {
        recordSend(progress, m_storeCmd.get(), r, GetFeNumber());
        return QEL_E_UNIT_ITEMS_WRITE;
    }
    if (progress) progress->SetPgPosition(1);
    return r;
}

long CQelFeCBContext::CfgBackUpRestoreNarrow(COvraCore* link, CQelProgressInfo* progress) {
    if (progress) progress->SetActionString("Restoring configuration...", 1);
    const long r = WriteItem(m_restoreCmd.get(), link);
    // Same rule as for the store: a failed restore may still have reached the unit.
    m_commandWentOut = !QelIsNotSent(r);
    if (r < 0) {
        recordSend(progress, m_restoreCmd.get(), r, GetFeNumber());
        return QEL_E_UNIT_ITEMS_WRITE;
    }
    if (progress) progress->SetPgPosition(1);
    return r;
}

long CQelFeCBContext::CfgBackUpRestoreUpdateNode(COvraCore* link, CQelProgressInfo* progress) {
    const int total = kWaitAfterRestoreSeconds;
    if (progress)
        progress->SetActionString(base::formatCount("Waiting after restore (%d seconds remaining)...", total),
                                  total);
    const std::int64_t start = base::nowMs();
    bool cancelled = false;
    for (;;) {
        const std::int64_t elapsed = (base::nowMs() - start) / 1000;
        // Elapsed time is cut to whole seconds, so the countdown moves in full steps. With a total
        // of 60 and 2500 ms gone, elapsed is 2 and remaining is 58000, shown as 58 seconds.
        const std::int64_t remaining = total * 1000LL - 1000 * elapsed;
        if (remaining <= 0) break;
        // The unit is restarting: waiting on is the user's choice, the worker is not held
        // hostage. The re-read below runs all the same, or the model shows the old values.
        if (progress && !progress->GetContinueFlag()) {
            cancelled = true;
            break;
        }
        // The short sleep bounds how long a Cancel goes unnoticed.
        base::sleepMs(200);
        if (progress) {
            const int seconds = static_cast<int>(remaining / 1000);
            progress->SetActionString(
                base::formatCount("Waiting after restore (%d seconds remaining)...", seconds));
            progress->SetPgPosition(total - seconds);
        }
    }
    if (!CreateDynVariables()) return QEL_E_OUTOFMEMORY;
    CQelNe* ne = Ne();
    if (!ne) return QEL_E_FAIL;
    // A cancelled sink would stop the re-read at once: it gets a sink of its own that still
    // records failures in the running actor, and its commands go out past the Cancel.
    CQelProgressInfo own;
    if (progress) own.AttachActor(progress->GetActor());
    long r = 0;
    {
        // The scope is opened only after a Cancel and lasts just for the re-read, so it ends
        // before the result is judged.
        std::optional<ovra::CleanupScope> pastCancel;
        if (cancelled) pastCancel.emplace();
        r = ne->ReadMandatoryCfgItemsFromNode(link, m_buffer.data(), progress && !cancelled ? *progress : own);
    }
    // Detached before the local sink is destroyed, so it no longer refers to the running actor at
    // that point.
    own.AttachActor(nullptr);
    // A failed re-read outranks the cancellation, since the model may then still hold old values.
    if (r < 0) return QEL_E_UNIT_COMMAND;
    if (progress) progress->SetPgPosition(1);
    return cancelled ? QEL_E_CANCELLED : r;
}

// Once the first switch has been read, the close step runs whatever happened in between. The first
// error wins; if there is none, the close step's code is the result.
long CQelFeCBContext::Run(COvraCore* link, CQelProgressInfo* progress, bool restore) {
    m_commandWentOut = false;
    if (!CreateDynVariables()) return QEL_E_OUTOFMEMORY;
    int storing = -1, restoring = -1;
    const long opened = CfgBackUpActionOpen(link, storing, restoring, progress);
    // Nothing was changed when the first read failed.
    if (storing == -1 && opened < 0) return opened;
    long result = opened;
    // A failed open suppresses the command, but the close below still puts back what was changed.
    if (opened >= 0)
        result = restore ? CfgBackUpRestoreNarrow(link, progress) : CfgBackUpStoreNarrow(link, progress);
    const long closed = CfgBackUpActionClose(link, storing, restoring, progress);
    keepFirst(result, closed);
    if (result >= 0 && closed >= 0) result = closed;
    // Skipped if the command or the close failed, so the wait and re-read follow only a restore
    // that went through.
    if (restore && result >= 0) result = CfgBackUpRestoreUpdateNode(link, progress);
    return result;
}

long CQelFeCBContext::CfgBackUpStore(COvraCore* link, CQelProgressInfo* progress) {
    return Run(link, progress, false);
}

long CQelFeCBContext::CfgBackUpRestore(COvraCore* link, CQelProgressInfo* progress) {
    return Run(link, progress, true);
}

// Collects the ids held by the node's backup-capable units. One unit's failure does not stop the
// scan, so a negative result can come with a partly filled list.
long CQelFeCBContext::CfgBackUpGetBackUpIDs(COvraCore* link, CQelProgressInfo* progress) {
    // Cleared before any check, so a failed call leaves no ids from an earlier scan.
    m_ids.clear();
    if (!CreateDynVariables()) return QEL_E_OUTOFMEMORY;
    CQelNe* ne = Ne();
    if (!m_owner || !ne || !isBackupType(m_owner->IsA())) return QEL_E_FAIL;
    auto& records = ne->GetPresentRecords();
    if (progress) progress->SetActionString("Scaning for backup IDs...", static_cast<int>(records.size()));
    CCfgString ids(kIdsDef, nullptr);
    long result = 0;
    int pos = 0;
    for (auto& rec : records) {
        if (progress) progress->SetPgPosition(++pos);
        if (!isBackupType(rec.GetFeType())) continue;
        CQelFe* fe = ne->FindFe(static_cast<unsigned>(rec.m_feNumber));
        if (!fe || !fe->GetCfgBackUpServerSupportFlag()) continue;
        const std::uint8_t holder = QelSlotByte(fe);
        const long r = ReadItem(&ids, link, rec.m_feNumber);
        if (r < 0) {
            // A failed read says nothing about this unit: no stale text is taken as its ids.
            recordRead(progress, &ids, r, rec.m_feNumber);
            keepFirst(result, r);
            continue;
        }
        if (result >= 0) result = r;
        std::string text;
        ids.GetValueAsString(text);
        for (std::size_t i = 0; i < text.size();) {
            // Any non-digit acts as a separator, so the ids are found whatever punctuation stands
            // between them.
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            // At most 18 digits are converted, which always fits a long long; j still skips the
            // whole run, so the rest is not taken for another id.
            const long long v =
                std::strtoll(text.substr(i, std::min<std::size_t>(j - i, 18)).c_str(), nullptr, 10);
            const auto number = static_cast<std::uint32_t>(v);
            // The upper 16 bits are the type and the lower 16 the remainder. For example 3211265
            // is 49 * 65536 + 1, giving type 49, which maps to slot 0x41.
            m_ids.push_back(CQelCfgBackUpId{holder, number >> 16, number & 0xFFFF});
            i = j;
        }
    }
    return result;
}

// Maps the type part of an id to the slot byte of the unit it belongs to. Zero means no slot, for
// an unknown type or without an owner or node.
std::uint8_t CQelFeCBContext::ConvCfgBackUpType2SlotByte(int type) {
    if (!m_owner || !Ne()) return 0;
    const bool tresk = IsTRESK();
    switch (type) {
        case 0:
            return 0x10;
        case 16:
            return 0x16;
        case 32:
            return 0x17;
        default:
            break;
    }
    // On this node type only the three types above have a slot; the rest would name slots that its
    // rules in Matches do not use.
    if (tresk) return 0;
    switch (type) {
        case 1:
            return 0x20;
        case 17:
            return 0x26;
        case 33:
            return 0x27;
        case 48:
            return 0x31;
        case 49:
            return 0x41;
        case 64:
            return 0x32;
        case 65:
            return 0x42;
        default:
            return 0;
    }
}

// Decides whether holder h in slot hS can back up owner o in slot oS. An outdoor owner in 0x31
// matches an indoor holder in 0x10, and one in 0x41 matches 0x20. The operating mode adds further
// pairs.
bool CQelFeCBContext::Matches(int o, std::uint8_t oS, int h, std::uint8_t hS, bool forDevice) {
    CQelNe* ne = Ne();
    unsigned m = 0;
    // An unreadable mode counts as 0, which leaves just the pairs that hold in any mode.
    if (!ne || ne->QueryOperatingMode(m) < 0) m = 0;
    const bool T = IsTRESK();
    if (isOutdoor(o)) {
        if (isIndoor(h)) {
            if (T) return (oS == 0x16 || oS == 0x17) && hS == 0x10;
            if ((sideA(oS) && hS == 0x10) || (sideB(oS) && hS == 0x20)) return true;
        }
        if (m == 1 && isOutdoor(h) && ((hS == 0x16 && oS == 0x17) || (hS == 0x17 && oS == 0x16))) return true;
        // In mode 2 the sides may also cross, so 0x31 matches 0x20, but only for holder type 1,
        // not type 11.
        if (m == 2 && h == 1 && !T && ((sideA(oS) && hS == 0x20) || (sideB(oS) && hS == 0x10))) return true;
        if (m == 2 && isOutdoor(h) && !T && ((hS == 0x16 && oS == 0x26) || (hS == 0x26 && oS == 0x16)))
            return true;
        return false;
    }
    if (isIndoor(o)) {
        if (isOutdoor(h)) {
            if (T) return (hS == 0x16 || hS == 0x17) && oS == 0x10;
            // Looking for a device demands the same side, while stored data may sit on either. For
            // an indoor owner in 0x10 and a holder in 0x26, the first gives false and the second
            // true.
            if (forDevice) return (sideA(hS) && oS == 0x10) || (sideB(hS) && oS == 0x20);
            return (sideA(hS) || sideB(hS)) && (oS == 0x10 || oS == 0x20);
        }
        if (m == 2 && isIndoor(h) && !T && ((oS == 0x10 && hS == 0x20) || (oS == 0x20 && hS == 0x10)))
            return true;
    }
    return false;
}

// Asks whether a suitable partner is present, regardless of stored data. On QEL_E_FAIL the
// caller's answer is left untouched.
long CQelFeCBContext::HasBackupDevice(bool& answer) {
    CQelNe* ne = Ne();
    if (!m_owner || !isBackupType(m_owner->IsA()) || !ne) return QEL_E_FAIL;
    answer = false;
    const int o = m_owner->IsA();
    const std::uint8_t oS = QelSlotByte(m_owner);
    for (auto& rec : ne->GetPresentRecords()) {
        if (answer) break;
        const int h = rec.GetFeType();
        if (!isBackupType(h)) continue;
        CQelFe* fe = ne->FindFe(static_cast<unsigned>(rec.m_feNumber));
        // The owner is skipped, as a unit cannot be its own backup.
        if (!fe || fe == m_owner) continue;
        answer = Matches(o, oS, h, QelSlotByte(fe), true);
    }
    return 0;
}

// Works on the ids from the last scan without asking the node. With no scan done, or an empty one,
// the answer is false and the call still succeeds.
long CQelFeCBContext::HasStoredConfigData(bool& answer) {
    CQelNe* ne = Ne();
    if (!m_owner || !ne) return QEL_E_FAIL;
    answer = false;
    const std::uint8_t oS = QelSlotByte(m_owner);
    for (const auto& id : m_ids) {
        if (answer) break;
        // Ids that belong to another slot are passed over; only then is the holder checked as a
        // partner.
        if (ConvCfgBackUpType2SlotByte(static_cast<int>(id.type)) != oS) continue;
        CQelFe* holder = ne->FindFe(static_cast<BYTE>(id.holderSlot));
        if (!holder) continue;
        answer = Matches(m_owner->IsA(), oS, holder->IsA(), id.holderSlot, false);
    }
    return 0;
}

CQelProgressActor* CQelFeCBContext::GetStoreCfgActor(COvraCore* link) {
    if (!CreateDynVariables()) return nullptr;
    m_commandWentOut = false;
    // The context owns the actor, and a new call destroys the previous one, so a pointer from an
    // earlier call must no longer be used. The same holds for the other two getters.
    m_storeActor = std::make_unique<CQelFeStoreActor>(link, this);
    return m_storeActor.get();
}

CQelProgressActor* CQelFeCBContext::GetRestoreCfgActor(COvraCore* link) {
    if (!CreateDynVariables()) return nullptr;
    m_commandWentOut = false;
    m_restoreActor = std::make_unique<CQelFeRestoreActor>(link, this);
    return m_restoreActor.get();
}

CQelProgressActor* CQelFeCBContext::GetReadCfgBupIdsActor(COvraCore* link) {
    if (!CreateDynVariables()) return nullptr;
    m_idsActor = std::make_unique<CQelFeGetCfgBupIdsActor>(link, this);
    return m_idsActor.get();
}

long CQelFeStoreActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return m_context->CfgBackUpStore(m_link, &progress);
}

// A failed lookup counts as nothing stored, so no restore is offered in that case.
bool CQelFeRestoreActor::IsSendNeeded() {
    bool stored = false;
    return m_context->HasStoredConfigData(stored) >= 0 && stored;
}

long CQelFeRestoreActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return m_context->CfgBackUpRestore(m_link, &progress);
}

long CQelFeGetCfgBupIdsActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    return m_context->CfgBackUpGetBackUpIDs(m_link, &progress);
}
