/*
 * Keeps a node's AUX cross-connections in two heaps, PI-bit connections keyed by bit and fast/slow
 * line connections keyed by slot, and moves them between the editor and a saved block of bytes.
 * Both halves of a slot pair are folded onto the 0x11 to 0x13 slot before an entry is stored or
 * looked up. Edits mark entries as deleted instead of erasing them, and the add-sent and
 * delete-sent marks on each entry tell which changes the node has yet to get. Separate known,
 * from-file and unread flags distinguish a kind with no connections from one that was not read.
 * Callers can copy a heap for a later restore, or set both heaps aside and put them back.
 */
#include "NodeModel/aux/AuxCCContext.h"

#include <algorithm>
#include <cstring>

#include "CfgItems/CfgObject.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "base/BigEndian.h"
#include "base/Format.h"

namespace {

constexpr int kAuxUnitType = 9;
constexpr std::uint8_t kIuField = 16;
constexpr unsigned kAuxStorageList = 40;
// Takes the place of a byte count in the stored header, so that zero can keep its own meaning: the
// kind was read and has no connections.
constexpr std::uint32_t kNotReadCount = 0xFFFFFFFFu;

}  // namespace

CQelAuxCCContext::~CQelAuxCCContext() = default;

// Folds a slot pair onto its lower member, so 0x11 and 0x21 both give 0x11. Zero means the slot is
// outside the two ranges, and callers test for it before using the result as a slot.
std::uint8_t CQelAuxCCContext::ConvAuxSlot2ASlot(std::uint8_t slot) {
    switch (slot) {
        case 0x11:
        case 0x12:
        case 0x13:
            return slot;
        case 0x21:
        case 0x22:
        case 0x23:
            return static_cast<std::uint8_t>(slot - 0x10);
        default:
            return 0;
    }
}

// Gives the other half of a pair in either direction: 0x12 gives 0x22 and 0x22 gives 0x12. Other
// slots give 0, which IsAuxUnitAt answers with false, so the two calls can be chained without a
// check between them.
std::uint8_t CQelAuxCCContext::PeerSlot(std::uint8_t slot) {
    if (slot >= 0x11 && slot <= 0x13) return static_cast<std::uint8_t>(slot + 0x10);
    if (slot >= 0x21 && slot <= 0x23) return static_cast<std::uint8_t>(slot - 0x10);
    return 0;
}

bool CQelAuxCCContext::IsAuxUnitAt(std::uint8_t slot) const {
    if (!m_ne || slot == 0) return false;
    CQelFe* fe = m_ne->FindFe(static_cast<BYTE>(slot));
    return fe && fe->IsA() == kAuxUnitType;
}

// A pair counts as equipped when either half holds an AUX unit. Stored entries carry only the
// folded slot, so looking at that slot alone would miss a unit sitting in the 0x21 to 0x23 half.
bool CQelAuxCCContext::FindAuxAB(std::uint8_t slotA) const {
    return IsAuxUnitAt(slotA) || IsAuxUnitAt(PeerSlot(slotA));
}

// ---- storage

long CQelAuxCCContext::ClearStorageData() {
    // Must be worked out before the heaps are cleared: dropping live connections is a change to be
    // saved, while dropping entries already marked deleted is not.
    bool livePi = false, liveFs = false;
    for (const auto& [k, i] : m_pi) livePi = livePi || !i.Is_Deleted();
    for (const auto& [k, i] : m_fs) liveFs = liveFs || !i.Is_Deleted();
    m_piDirty = livePi;
    m_fsDirty = liveFs;
    m_pi.clear();
    m_fs.clear();
    // Numbering restarts with the empty heap, so an id identifies an entry only among the heap's
    // current contents.
    m_nextPiId = 0;
    m_nextFsId = 0;
    // Emptied heaps no longer stand for the node's connections.
    m_piKnown = false;
    m_fsKnown = false;
    m_piFromFile = false;
    m_fsFromFile = false;
    m_piUnreadInFile = false;
    m_fsUnreadInFile = false;
    return 0;
}

// Reads a block of two little-endian 32-bit byte counts, then 3-byte PI records, then 4-byte line
// records. One PI record and two line records give counts of 3 and 8 and a size of 19. The whole
// header is checked before anything is cleared, so a malformed block leaves the present heaps as
// they were.
long CQelAuxCCContext::SetStorageData(const void* data, unsigned size) {
    if (!data || size < 8) return QEL_E_UNEXPECTED;
    const auto* p = static_cast<const std::uint8_t*>(data);
    auto le32 = [](const std::uint8_t* b) {
        return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
               (std::uint32_t(b[3]) << 24);
    };
    // A count of kNotReadCount stands for connections the node did not give: no records follow.
    const bool piUnread = le32(p) == kNotReadCount, fsUnread = le32(p + 4) == kNotReadCount;
    // The sizes are held in 64 bits so that adding two large 32-bit counts cannot wrap around and
    // happen to match the block size.
    const std::uint64_t piBytes = piUnread ? 0 : le32(p), fsBytes = fsUnread ? 0 : le32(p + 4);
    // The counts must describe exactly the records the block holds.
    if (piBytes % 3 != 0 || fsBytes % 4 != 0 || 8 + piBytes + fsBytes != size || (piUnread && fsUnread))
        return QEL_E_INVALID_DATA;
    // Also resets the known and from-file flags. They are set again only after the last record is
    // in, so running out of memory midway leaves the heaps marked as not known.
    ClearStorageData();
    try {
        for (std::uint64_t off = 0; off < piBytes; off += 3) {
            aux_picrossconnection rec;
            std::memcpy(&rec, p + 8 + off, 3);
            // Reviving is on, so a record repeated in the block meets the entry already made and
            // does not add a second one. The id is used up either way, which leaves gaps but no
            // repeats.
            AddPIBitCCItem(rec, m_nextPiId++, true, true);
        }
        for (std::uint64_t off = 0; off < fsBytes; off += 4) {
            aux_crossconnection rec;
            std::memcpy(&rec, p + 8 + piBytes + off, 4);
            // The fast argument is derived from the record itself, so a line kind other than 1 or
            // 2 is refused: kind 7 gives false, and the slow case then requires kind 2.
            AddFastSlowCCItem(rec.lineKind == 1, rec, m_nextFsId++, true, true);
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    // A count of zero still makes the kind known: the block then states that there are no
    // connections, unlike the not-read count.
    m_piKnown = !piUnread;
    m_fsKnown = !fsUnread;
    m_piUnreadInFile = piUnread;
    m_fsUnreadInFile = fsUnread;
    m_piFromFile = !piUnread;
    m_fsFromFile = !fsUnread;
    return 0;
}

void CQelAuxCCContext::NotInFile() {
    ClearStorageData();
    m_piUnreadInFile = true;
    m_fsUnreadInFile = true;
}

// Builds the block that SetStorageData reads. The returned pointer refers to m_storage, which this
// object owns, so it holds only until the next call rebuilds that buffer. Null with size 0 and a
// return of 0 means there is nothing to store, which is not an error.
long CQelAuxCCContext::GetStorageData(const void*& data, unsigned& size) {
    data = nullptr;
    size = 0;
    // A kind the node did not give is stored as not read, never as no connections: a file's send
    // would remove what the node has. Neither read: no block at all.
    const bool piUnread = PiNotRead(), fsUnread = FsNotRead();
    if (piUnread && fsUnread) return 0;
    try {
        std::vector<std::uint8_t> pi, fs;
        for (const auto& [k, i] : m_pi) {
            // The block holds only the connections that stand. It has no room for a pending
            // removal or for the sent marks.
            if (i.Is_Deleted()) continue;
            aux_picrossconnection rec;
            i.GetIOStructure(rec);
            pi.insert(pi.end(), reinterpret_cast<const std::uint8_t*>(&rec),
                      reinterpret_cast<const std::uint8_t*>(&rec) + sizeof rec);
        }
        for (const auto& [k, i] : m_fs) {
            if (i.Is_Deleted()) continue;
            aux_crossconnection rec;
            i.GetIOStructure(rec);
            fs.insert(fs.end(), reinterpret_cast<const std::uint8_t*>(&rec),
                      reinterpret_cast<const std::uint8_t*>(&rec) + sizeof rec);
        }
        // Entries may exist for a kind that was not read, such as edits made meanwhile. They are
        // dropped from the block because the not-read count promises that no records follow;
        // ChangesNotInFile lists them for the user.
        if (piUnread) pi.clear();
        if (fsUnread) fs.clear();
        // The header counts bytes, not records: two PI records are written as 6. SetStorageData
        // depends on this when it finds where the line records start.
        const std::uint32_t piCount = piUnread ? kNotReadCount : static_cast<std::uint32_t>(pi.size());
        const std::uint32_t fsCount = fsUnread ? kNotReadCount : static_cast<std::uint32_t>(fs.size());
        m_storage.assign(8, 0);
        for (int b = 0; b < 4; ++b) {
            // Written byte by byte, lowest first, so the block does not depend on the machine's
            // byte order. A count of 12 becomes 0C 00 00 00.
            m_storage[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(piCount >> (8 * b));
            m_storage[static_cast<std::size_t>(4 + b)] = static_cast<std::uint8_t>(fsCount >> (8 * b));
        }
        m_storage.insert(m_storage.end(), pi.begin(), pi.end());
        m_storage.insert(m_storage.end(), fs.begin(), fs.end());
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    data = m_storage.data();
    size = static_cast<unsigned>(m_storage.size());
    // A file saved is not a send: a connected node's edits stay unsent.
    if (!m_forNode) m_piDirty = m_fsDirty = false;
    return 0;
}

// Appends one text line for each pending edit of a kind that GetStorageData would store as not
// read. The list is not emptied first, so a caller can gather messages from several sources in it.
void CQelAuxCCContext::ChangesNotInFile(std::vector<std::string>& out) {
    auto slotName = [this](std::uint8_t slot) {
        std::string name;
        CQelFe* fe = m_ne ? m_ne->FindFe(static_cast<BYTE>(slot)) : nullptr;
        if (!fe || fe->GetFeSlotname(name) < 0 || name.empty()) name = base::format("slot %#x", static_cast<unsigned>(slot));
        return name;
    };
    // Compares what the user wants with what the node was sent. A live entry without the add-sent
    // mark is an addition; a deleted one is a removal only if its add was sent and its delete was
    // not. An entry added and deleted again before any send gives null, since nothing changes for
    // the node.
    auto change = [](const CQelAuxCcItem& i) -> const char* {
        if (!i.Is_Deleted()) return i.Is_AddCmdSentToNode() ? nullptr : "added";
        return i.Is_AddCmdSentToNode() && !i.Is_DeleteCmdSentToNode() ? "removed" : nullptr;
    };
    if (PiNotRead())
        for (const auto& [bit, i] : m_pi)
            if (const char* what = change(i))
                out.push_back(base::format("PI bit %d to I/O line %d of the AUX unit in %s, %s", bit,
                                           i.GetIoLineNumber(), slotName(i.GetSlot()).c_str(), what));
    if (FsNotRead())
        for (const auto& [slot, i] : m_fs)
            if (const char* what = change(i))
                out.push_back(base::format("%s line of the AUX unit in %s to bus interface %d, %s",
                                           i.GetLineNumber() == 0 ? "Fast" : "Slow", slotName(slot).c_str(),
                                           i.GetBFINumber(), what));
}

void CQelAuxCCContext::DestroyPIHeap() {
    m_pi.clear();
    m_nextPiId = 0;
    m_piInitialized = false;
    m_piKnown = false;
    m_piFromFile = false;
}

void CQelAuxCCContext::DestroyFSHeap() {
    m_fs.clear();
    m_nextFsId = 0;
    m_fsInitialized = false;
    m_fsKnown = false;
    m_fsFromFile = false;
}

void CQelAuxCCContext::DestroyHeaps() {
    DestroyPIHeap();
    DestroyFSHeap();
    // A connected node's heaps held its edits: none is left to send.
    if (m_forNode) m_piDirty = m_fsDirty = false;
}

// Moves both heaps and their flags into m_aside so the object can be used for another set of
// connections until PutBack. The order of the values must follow the members of Aside, because
// they are matched by position.
void CQelAuxCCContext::SetAside() {
    m_aside = Aside{std::move(m_pi), std::move(m_fs), m_nextPiId,   m_nextFsId,   m_piInitialized, m_fsInitialized,
                    m_piKnown,       m_fsKnown,       m_piFromFile, m_fsFromFile, m_piDirty,       m_fsDirty};
    // Needed after the move: it empties the moved-from heaps for certain and resets the counters
    // and flags, which were only copied.
    DestroyHeaps();
}

// Replaces whatever the heaps hold now with the set kept by SetAside. Without a kept set it does
// nothing, and since the set is released at the end, a second call has no effect.
void CQelAuxCCContext::PutBack() {
    if (!m_aside) return;
    Aside& a = *m_aside;
    m_pi = std::move(a.pi);
    m_fs = std::move(a.fs);
    m_nextPiId = a.nextPiId;
    m_nextFsId = a.nextFsId;
    m_piInitialized = a.piInitialized;
    m_fsInitialized = a.fsInitialized;
    m_piKnown = a.piKnown;
    m_fsKnown = a.fsKnown;
    m_piFromFile = a.piFromFile;
    m_fsFromFile = a.fsFromFile;
    m_piDirty = a.piDirty;
    m_fsDirty = a.fsDirty;
    m_aside.reset();
}

// ---- item building blocks

bool CQelAuxCCContext::AddPIBitCCItem(const aux_picrossconnection& rec, int id, bool onNode,
                                      bool reviveExisting) {
    if (!m_ne) return false;
    const std::uint8_t slot = ConvAuxSlot2ASlot(rec.slot);
    if (!slot || !FindAuxAB(slot) || rec.piBit > 7) return false;
    const int bit = rec.piBit + 1;
    if (reviveExisting) {
        auto [b, e] = m_pi.equal_range(bit);
        for (auto it = b; it != e; ++it) {
            if (it->second.GetSlot() == slot && it->second.GetIoLineSbNr() == rec.ioKind) {
                it->second.ClearStatus_Deleted();
                return true;
            }
        }
    }
    m_pi.emplace(bit, CQelAuxPiCcItem(slot, rec.ioKind, bit, id, onNode));
    return true;
}

bool CQelAuxCCContext::AddFastSlowCCItem(bool fast, const aux_crossconnection& rec, int id, bool onNode,
                                         bool reviveExisting) {
    if (!m_ne) return false;
    const std::uint8_t slot = ConvAuxSlot2ASlot(rec.slot);
    if (!slot) return false;
    if (rec.lineKind != (fast ? 1 : 2)) return false;
    if (!m_ne->FindFe(static_cast<BYTE>(0x10)) && !m_ne->FindFe(static_cast<BYTE>(0x20))) return false;
    // Accepts the bus interface in both forms, 1 to 3 or 81 to 83, and keeps the second, so 2
    // becomes 82. With a single stored form, the comparison below finds a match whichever form the
    // record used.
    int bfi = rec.bfi;
    if (bfi >= 1 && bfi <= 3) bfi += 80;
    if (bfi < 81 || bfi > 83) return false;
    if (reviveExisting) {
        auto [b, e] = m_fs.equal_range(slot);
        for (auto it = b; it != e; ++it) {
            const auto& i = it->second;
            // The stored unit field is compared with the constant rather than with the record's
            // own field, because new entries are created with the constant too.
            if (i.GetLineSbNr() == rec.lineKind && i.GetIUSlot() == kIuField && i.GetBFISbNumber() == bfi) {
                it->second.ClearStatus_Deleted();
                return true;
            }
        }
    }
    m_fs.emplace(slot, CQelAuxFastSlowCcItem(slot, rec.lineKind, kIuField, bfi, id, onNode));
    return true;
}

// Prepares the marks so that every live entry counts as still to be added, while deleted entries
// count as already removed and leave no removal to send.
void CQelAuxCCContext::MakeAllValidItemNewInPICrossConnectionHeap() {
    for (auto& [k, i] : m_pi) {
        if (i.Is_Deleted())
            i.SetStatus_DeleteCmdSentToNode();
        else
            i.ClearStatus_AddCmdSentToNode();
    }
}

void CQelAuxCCContext::MakeAllValidItemNewInFSCrossConnectionHeap() {
    for (auto& [k, i] : m_fs) {
        if (i.Is_Deleted())
            i.SetStatus_DeleteCmdSentToNode();
        else
            i.ClearStatus_AddCmdSentToNode();
    }
}

// Erases deleted entries the node has heard nothing about. An entry whose add was sent must stay,
// because its deleted mark is the only record that a removal is due.
void CQelAuxCCContext::OptimizePICrossConnectionHeap() {
    std::erase_if(m_pi, [](const auto& kv) {
        return kv.second.Is_Deleted() && !kv.second.Is_AddCmdSentToNode() &&
               !kv.second.Is_DeleteCmdSentToNode();
    });
}

void CQelAuxCCContext::OptimizeFSCrossConnectionHeap() {
    std::erase_if(m_fs, [](const auto& kv) {
        return kv.second.Is_Deleted() && !kv.second.Is_AddCmdSentToNode() &&
               !kv.second.Is_DeleteCmdSentToNode();
    });
}

// Retires connections whose slot pair no longer has an AUX unit in either half. Setting the
// delete-sent mark as well keeps them from being reported as removals still to be sent.
void CQelAuxCCContext::ValidatePIHeap() {
    for (auto& [k, i] : m_pi) {
        if (i.Is_Deleted() || FindAuxAB(i.GetSlot())) continue;
        i.SetStatus_Deleted();
        i.SetStatus_DeleteCmdSentToNode();
    }
}

// Retires line connections to a bus interface that has no capacity in the given operating mode.
// With capacities 4, 0 and 4, only connections to interface 2 are marked. A mode of all ones
// leaves the heap untouched.
void CQelAuxCCContext::ValidateFSHeap(unsigned operatingMode) {
    if (operatingMode == 0xFFFFFFFFu || !m_ne || m_fs.empty()) return;
    int caps[3] = {0, 0, 0};
    // Capacities that can't be had say nothing about the connections: they stay.
    if (!m_capacities || m_capacities(operatingMode, caps[0], caps[1], caps[2]) < 0) return;
    for (auto& [k, i] : m_fs) {
        if (i.Is_Deleted()) continue;
        const int bfi = i.GetBFINumber();
        // The range test comes first because the number is used as an index into the three
        // capacities.
        if (bfi < 1 || bfi > 3 || caps[bfi - 1] != 0) continue;
        i.SetStatus_Deleted();
        i.SetStatus_DeleteCmdSentToNode();
    }
}

// ---- editing

std::string CQelAuxCCContext::NotInFileText(bool pi) {
    const std::string kind = pi ? "PI-bit cross-connections" : "AUX line cross-connections";
    return "The node file holds none of the node's " + kind +
           ": they were not read when it was saved, so a change to them could not be kept in the file. Connect "
           "to the node to change them.";
}

namespace {
// A connection made again after the node took its removal is a new add, not one the node holds.
void retakeRemoved(CQelAuxCcItem& item) {
    // If the removal has not been sent yet, the node still has the connection, and clearing the
    // deleted mark alone cancels the edit. Only a sent removal requires the add to be sent again.
    if (!item.Is_DeleteCmdSentToNode()) return;
    item.ClearStatus_DeleteCmdSentToNode();
    item.ClearStatus_AddCmdSentToNode();
}
}  // namespace

long CQelAuxCCContext::AddPICrossConnection(std::uint8_t slot, int ioLine, int piBit) {
    if (!m_ne) return QEL_E_UNEXPECTED;
    if (PiLockedInFile()) return QEL_E_AUX_NOT_IN_FILE;
    const std::uint8_t a = ConvAuxSlot2ASlot(slot);
    if (!IsAuxUnitAt(slot) || ioLine < 1 || ioLine > 4 || piBit < 1 || piBit > 8 || !a)
        return QEL_E_INVALIDARG;
    const int kind = ioLine + 2;
    auto [b, e] = m_pi.equal_range(piBit);
    for (auto it = b; it != e; ++it) {
        if (it->second.GetSlot() == a && it->second.GetIoLineSbNr() == kind) {
            if (it->second.Is_Deleted()) {
                it->second.ClearStatus_Deleted();
                retakeRemoved(it->second);
                NotePiEdit();
            }
            return 0;
        }
    }
    try {
        m_pi.emplace(piBit, CQelAuxPiCcItem(a, kind, piBit, m_nextPiId++, false));
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    NotePiEdit();
    return 0;
}

// Marks matching entries deleted and leaves them in the heap, so the removal can still be sent. It
// does not require the unit to be present, so connections of a unit that is gone can be removed
// too. Finding no match is also a success.
long CQelAuxCCContext::RemovePICrossConnections(std::uint8_t slot, int ioLine, int piBit) {
    if (PiLockedInFile()) return QEL_E_AUX_NOT_IN_FILE;
    const std::uint8_t a = ConvAuxSlot2ASlot(slot);
    if (!a) return QEL_E_INVALIDARG;
    auto [b, e] = m_pi.equal_range(piBit);
    for (auto it = b; it != e; ++it) {
        auto& i = it->second;
        if (i.GetSlot() == a && i.GetIoLineNumber() == ioLine && !i.Is_Deleted()) {
            i.SetStatus_Deleted();
            NotePiEdit();
        }
    }
    return 0;
}

long CQelAuxCCContext::GetPICrossConnections(int piBit, std::vector<CQelAuxPiCcItem>& list) {
    list.clear();
    auto [b, e] = m_pi.equal_range(piBit);
    for (auto it = b; it != e; ++it)
        if (!it->second.Is_Deleted()) list.push_back(it->second);
    return 0;
}

// Lists a bit's live connections for the given slots. A negative count means the slot array ends
// with a zero; otherwise exactly count entries are read. A null array gives an empty list.
long CQelAuxCCContext::GetPICrossConnections(int piBit, std::vector<CQelAuxPiCcItem>& list,
                                             const std::uint8_t* slots, int count) {
    list.clear();
    if (!m_ne || !slots) return 0;
    std::vector<std::uint8_t> wanted;
    for (int i = 0; count < 0 ? slots[i] != 0 : i < count; ++i) wanted.push_back(slots[i]);
    auto [b, e] = m_pi.equal_range(piBit);
    for (auto it = b; it != e; ++it) {
        const auto& item = it->second;
        if (item.Is_Deleted()) continue;
        // An exact slot match is preferred; the other half of the pair is tried only if that fails
        // and the slot is covered.
        std::uint8_t found = 0;
        for (auto s : wanted)
            if (s && s == item.GetSlot()) {
                found = s;
                break;
            }
        if (!found && IsAuxSlotCovered(item.GetSlot())) {
            const std::uint8_t peer = PeerSlot(item.GetSlot());
            for (auto s : wanted)
                if (s && s == peer) {
                    found = s;
                    break;
                }
        }
        if (!found) continue;
        CQelAuxPiCcItem copy = item;
        // The copy reports the slot the caller asked for: an entry stored under 0x11 and found
        // through a wanted 0x21 is returned with 0x21. The heap entry keeps its folded slot.
        copy.SetSlot(found);
        list.push_back(copy);
    }
    return 0;
}

long CQelAuxCCContext::AddFSCrossConnection(std::uint8_t slot, int line, int bfi, std::uint8_t iuSlot) {
    if (!m_ne) return QEL_E_UNEXPECTED;
    if (FsLockedInFile()) return QEL_E_AUX_NOT_IN_FILE;
    const std::uint8_t a = ConvAuxSlot2ASlot(slot);
    if (!a || line < 0 || line > 1 || bfi < 1 || bfi > 3) return QEL_E_INVALIDARG;
    // The indoor unit named must be one: a stray value is refused, not silently replaced.
    if (iuSlot != 0x10 && iuSlot != 0x20) return QEL_E_INVALIDARG;
    const int kind = line + 1, bfiKind = bfi + 80;
    auto [b, e] = m_fs.equal_range(a);
    for (auto it = b; it != e; ++it) {
        auto& i = it->second;
        if (i.GetLineSbNr() == kind && i.GetIUSlot() == kIuField && i.GetBFISbNumber() == bfiKind) {
            if (i.Is_Deleted()) {
                i.ClearStatus_Deleted();
                retakeRemoved(i);
                NoteFsEdit();
            }
            return 0;
        }
    }
    aux_crossconnection rec{a, static_cast<std::uint8_t>(kind), kIuField, static_cast<std::uint8_t>(bfiKind)};
    try {
        // Reviving is off because the loop above has already looked for a matching entry.
        if (!AddFastSlowCCItem(line == 0, rec, m_nextFsId++, false, false)) return QEL_E_INVALIDARG;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    NoteFsEdit();
    return 0;
}

// A null item removes all line connections. Otherwise the entry is found by its id, so a copy
// obtained from a getter will do, as long as the heap has not been cleared and renumbered since.
// Removing an entry that is already deleted succeeds, while an unknown id is an error.
long CQelAuxCCContext::RemoveFSCrossConnections(const CQelAuxFastSlowCcItem* item) {
    if (FsLockedInFile()) return QEL_E_AUX_NOT_IN_FILE;
    if (!item) {
        for (auto& [k, i] : m_fs) {
            if (i.Is_Deleted()) continue;
            i.SetStatus_Deleted();
            NoteFsEdit();
        }
        return 0;
    }
    for (auto& [k, i] : m_fs) {
        if (i.GetUniqueId() != item->GetUniqueId()) continue;
        if (!i.Is_Deleted()) {
            i.SetStatus_Deleted();
            NoteFsEdit();
        }
        return 0;
    }
    return QEL_E_INVALIDARG;
}

namespace {
// Copies the first live entry of the wanted line kind for the slot's pair. On failure the output
// item is left untouched, so callers must check the result before reading it.
long firstLine(const CQelAuxCCContext::FsHeap& heap, std::uint8_t slot, int kind,
               CQelAuxFastSlowCcItem& out) {
    const std::uint8_t a = CQelAuxCCContext::ConvAuxSlot2ASlot(slot);
    if (!a) return QEL_E_FAIL;
    auto [b, e] = heap.equal_range(a);
    for (auto it = b; it != e; ++it) {
        if (it->second.GetLineSbNr() == kind && !it->second.Is_Deleted()) {
            out = it->second;
            return 0;
        }
    }
    return QEL_E_FAIL;
}
}  // namespace

long CQelAuxCCContext::GetAuxFastLineCrossConnection(std::uint8_t slot, CQelAuxFastSlowCcItem& item) {
    return firstLine(m_fs, slot, 1, item);
}

long CQelAuxCCContext::GetAuxSlowLineCrossConnection(std::uint8_t slot, CQelAuxFastSlowCcItem& item) {
    return firstLine(m_fs, slot, 2, item);
}

// Lists the AUX units present. Mode 1 keeps those whose parent is the active indoor unit, mode 2
// keeps the others, and any other value lists all. If the active unit cannot be determined, modes
// 1 and 2 also list all.
long CQelAuxCCContext::GetAuxUnits(std::vector<CQelEnumAuxFeItem>& list, int mode) {
    list.clear();
    if (mode < 0 || mode > 2) mode = 0;
    if (!m_ne) return 0;
    CQelFe* activeIU = nullptr;
    if (mode != 0) {
        BYTE active = 0;
        if (m_ne->QueryActiveIUSlotByte(active) >= 0 && active) activeIU = m_ne->FindFe(active);
    }
    for (auto& rec : m_ne->GetPresentRecords()) {
        CQelFe* fe = m_ne->FindFe(rec.GetPosKey().c_str());
        if (!fe || fe->IsA() != kAuxUnitType) continue;
        if (activeIU && mode == 1 && fe->GetParentFe() != activeIU) continue;
        if (activeIU && mode == 2 && fe->GetParentFe() == activeIU) continue;
        BYTE slot = 0;
        fe->GetFeSlotByte(slot);
        // The second value tells whether the other half of the pair holds an AUX unit too. If the
        // slot could not be read it remains 0, and the answer is false.
        list.push_back(CQelEnumAuxFeItem{fe, IsAuxUnitAt(PeerSlot(slot))});
    }
    return 0;
}

// The whole heap with its marks: a removal the node has not got is an edit of the user's, which Cancel
// keeps as it found it.
long CQelAuxCCContext::BackUpPICrossConnectionHeap() {
    try {
        m_piBackup = m_pi;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    m_piDirtyBackup = m_piDirty;
    return 0;
}

long CQelAuxCCContext::BackUpFSCrossConnectionHeap() {
    try {
        m_fsBackup = m_fs;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    m_fsDirtyBackup = m_fsDirty;
    return 0;
}

// Copies the backup back instead of moving it, so the same backup can be restored again. The edit
// mark returns with the heap, so cancelled edits do not count as changes. The id counter is not
// turned back, which keeps ids given out since the backup from being reused.
long CQelAuxCCContext::RestorePICrossConnectionHeap() {
    try {
        m_pi = m_piBackup;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    m_piDirty = m_piDirtyBackup;
    return 0;
}

long CQelAuxCCContext::RestoreFSCrossConnectionHeap() {
    try {
        m_fs = m_fsBackup;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    m_fsDirty = m_fsDirtyBackup;
    return 0;
}

// The node type is tested first, so the version database is consulted only for the one type that
// qualifies. Having no node, or a type that cannot be read, gives false.
bool CQelAuxCCContext::NodeHasAuxStorage() {
    std::string type;
    if (!m_ne || m_ne->GetNodeType(type) < 0 || type != "Vantor 19") return false;
    CVersionDB db;
    return db.GetCompatibilityStatus(kAuxStorageList, static_cast<CQelFeVersionInfo*>(m_ne));
}
