// The node side of the auxiliary cross-connection context: commands, reads, sends and actors.
#include <algorithm>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/TableLink.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "base/BigEndian.h"
#include "base/Format.h"

namespace {

// Caps a whole answer, header included. With the four header bytes that FramedRecords expects,
// 4092 bytes are left for records: 1364 PI records of three bytes or 1023 fast/slow records of
// four.
constexpr int kAnswerSize = 4096;

// Does nothing without a progress object or an actor on it. NodeListHolds relies on this: it
// passes a null progress, so its checking reads add no entry to the failure list.
void recordFailure(CQelProgressInfo* progress, const char* name, const std::string& command, long code) {
    if (!progress || !progress->GetActor()) return;
    progress->GetActor()->AddToFailureList(name, command, code, 0, static_cast<unsigned>(-1),
                                           static_cast<unsigned>(-1));
}

void action(CQelProgressInfo* progress, const char* text, int max) {
    if (progress) progress->SetActionString(text, max);
}

// An edit the node has not got: an add it never took, or the removal of a connection it holds.
bool unsentEdit(const CQelAuxCcItem& i) {
    // An item that was added and then deleted before any send gives false: the node never took it,
    // so there is nothing to remove. A deleted item whose add was sent gives true until its delete
    // command is sent too.
    return i.Is_Deleted() ? i.Is_AddCmdSentToNode() && !i.Is_DeleteCmdSentToNode() : !i.Is_AddCmdSentToNode();
}

// Returns copies under their old keys. The read methods take this snapshot before they clear the
// heap, since the edits would otherwise be lost with it.
template <typename Heap>
Heap unsentEdits(const Heap& heap) {
    Heap out;
    for (const auto& kv : heap)
        if (unsentEdit(kv.second)) out.insert(kv);
    return out;
}

// The dirty flags are set from this after a read, so a heap that merely mirrors the node does not
// ask for a send.
template <typename Heap>
bool holdsUnsentEdit(const Heap& heap) {
    return std::any_of(heap.begin(), heap.end(), [](const auto& kv) { return unsentEdit(kv.second); });
}

// Compares what the node stores and leaves the id out, because ids are handed out anew at each
// read and differ for the same connection.
bool sameConnection(const CQelAuxPiCcItem& a, const CQelAuxPiCcItem& b) {
    return a.GetSlot() == b.GetSlot() && a.GetIoLineSbNr() == b.GetIoLineSbNr() && a.GetPIBit() == b.GetPIBit();
}
bool sameConnection(const CQelAuxFastSlowCcItem& a, const CQelAuxFastSlowCcItem& b) {
    return a.GetSlot() == b.GetSlot() && a.GetLineSbNr() == b.GetLineSbNr() && a.GetIUSlot() == b.GetIUSlot() &&
           a.GetBFISbNumber() == b.GetBFISbNumber();
}
// Ids start again from 0 at each read, so an edit carried over takes the next free one instead of
// its old one, which a freshly read item may now have.
CQelAuxPiCcItem renumbered(const CQelAuxPiCcItem& i, int id, bool onNode) {
    return CQelAuxPiCcItem(i.GetSlot(), i.GetIoLineSbNr(), i.GetPIBit(), id, onNode);
}
CQelAuxFastSlowCcItem renumbered(const CQelAuxFastSlowCcItem& i, int id, bool onNode) {
    return CQelAuxFastSlowCcItem(i.GetSlot(), i.GetLineSbNr(), i.GetIUSlot(), i.GetBFISbNumber(), id, onNode);
}

// Lays the user's unsent edits over a heap just read (a read passes an edit the node has not got by):
// an add the node now holds is done, one it lacks stays to be sent; the removal of a connection the node
// still holds marks it again, one it no longer holds is done, and one whose list was not read stays.
template <typename Heap>
void keepUnsentEdits(Heap& heap, const Heap& edits, bool listRead, int& nextId) {
    for (const auto& entry : edits) {
        const auto& key = entry.first;
        const auto& edit = entry.second;
        // The range is looked up anew for each edit, so it also covers what earlier edits put in.
        // An add that is in the edits twice is therefore carried over once: the second finds the
        // first as live and is skipped.
        auto [b, e] = heap.equal_range(key);
        // Entries already marked deleted are passed over. If the heap holds one connection twice
        // and the edits have two removals of it, the first removal marks one entry and the second
        // marks the other.
        auto live = std::find_if(b, e, [&](const auto& kv) {
            return !kv.second.Is_Deleted() && sameConnection(kv.second, edit);
        });
        if (!edit.Is_Deleted()) {
            if (live != e) continue;
            heap.emplace(key, renumbered(edit, nextId++, false));
        } else if (live != e) {
            live->second.SetStatus_Deleted();
        } else if (listRead) {
            continue;
        } else {
            // Built as an item the node holds, because unsentEdit counts a deletion only when the
            // add was sent. Built with false it would look like an add dropped before sending, and
            // the removal would never go out.
            auto removal = renumbered(edit, nextId++, true);
            removal.SetStatus_Deleted();
            heap.emplace(key, removal);
        }
    }
}

void position(CQelProgressInfo* progress, int pos) {
    if (progress) progress->SetPgPosition(pos);
}

}  // namespace

// Works the flag out again from the whole heap instead of just setting it. For a node, adding an
// item and deleting it before a send leaves nothing unsent and the flag goes back to false;
// without a node the flag is true after each call.
void CQelAuxCCContext::NotePiEdit() {
    m_piDirty = !m_forNode || holdsUnsentEdit(m_pi);
}

void CQelAuxCCContext::NoteFsEdit() {
    m_fsDirty = !m_forNode || holdsUnsentEdit(m_fs);
}

// Sends without judging the result or recording a failure, which is left to the callers. The link
// is used unchecked, so it must not be null: SendAuxCommand, SendAuxAdd and SendAuxRemove test it
// first.
long CQelAuxCCContext::SendRaw(COvraCore* link, const std::string& command, int options,
                               std::vector<std::uint8_t>* answer) {
    if (answer) answer->clear();
    std::vector<std::uint8_t> buffer(kAnswerSize, 0);
    // Goes in as the room in the buffer and is read afterwards as the answer's length. A length
    // outside 1 to 4096 leaves the caller's vector empty, which FramedRecords then turns down as
    // too short.
    int length = kAnswerSize;
    const long r = link->SendMenuCommand(0, reinterpret_cast<const BYTE*>(command.data()),
                                         static_cast<int>(command.size()), buffer.data(), &length, options,
                                         -1, -1, -1, -1, nullptr, CString());
    if (answer && length > 0 && length <= kAnswerSize)
        answer->assign(buffer.begin(), buffer.begin() + length);
    return r;
}

// For commands that need no look at the node's list afterwards: the reads and the clearing of a
// whole list. A failure is recorded and comes back as QEL_E_UNIT_COMMAND with an empty answer, so
// a caller can't parse the remains of a failed read.
long CQelAuxCCContext::SendAuxCommand(COvraCore* link, CQelProgressInfo* progress, const char* name,
                                      const std::string& command, int options,
                                      std::vector<std::uint8_t>* answer) {
    if (answer) answer->clear();
    if (!link) return QEL_E_INVALIDARG;
    long r = SendRaw(link, command, options, answer);
    if (CCfgObject::CFG_FENKCOMMAND_FAILED(r)) {
        if (answer) answer->clear();
        recordFailure(progress, name, command, r);
        return QEL_E_UNIT_COMMAND;
    }
    return r;
}

// Returns 1 when the answer starts with a carriage return, meaning an empty list, 0 when records
// were found, and an error for other framing. Callers must test for 1 apart from 0, as records is
// null then.
long CQelAuxCCContext::FramedRecords(const std::vector<std::uint8_t>& a, const char* name,
                                     const std::string& command, CQelProgressInfo* progress,
                                     const std::uint8_t*& records, std::size_t& length) {
    records = nullptr;
    length = 0;
    if (!a.empty() && a[0] == '\r') return 1;
    // First byte, '1', big-endian byte count, the records: every record must be inside the answer.
    if (a.size() < 4 || a[1] != '1' || 4u + base::be16(&a[2]) > a.size()) {
        recordFailure(progress, name, command, QEL_E_HW_INCOMPATIBLE);
        return QEL_E_HW_INCOMPATIBLE;
    }
    // Points into the answer, so the caller's vector must stay alive and unchanged while the
    // records are read. A count of 6 needs an answer of at least 10 bytes; with 9 bytes it has
    // been refused above.
    records = a.data() + 4;
    length = base::be16(&a[2]);
    return 0;
}

// Clears the whole PI list with one command. WriteStorageDataIntoNode uses it before it sends
// every valid item again.
long CQelAuxCCContext::CommandNodeToRemovePICrossConnection(COvraCore* link, CQelProgressInfo* progress) {
    return SendAuxCommand(link, progress, "Delete Aux PI bit cross. connections command", "k:6,200,5,3", 0,
                          nullptr);
}

long CQelAuxCCContext::CommandNodeToRemovePICrossConnection(const CQelAuxPiCcItem& item, COvraCore* link,
                                                            CQelProgressInfo* progress) {
    // The command names slot and line but no bit. The check after a refusal therefore compares
    // only the first two bytes of each three-byte record: the removal counts as done only if no
    // record with that slot and line is left, whatever its bit.
    const std::uint8_t slot = item.GetSlot(), kind = static_cast<std::uint8_t>(item.GetIoLineSbNr());
    return SendAuxRemove(link, progress, "Delete Aux PI bit cross. connection command",
                         base::format("k:6,200,5,2,%d,%d", slot, kind), "k:6,200,5,0", 3, {slot, kind});
}

long CQelAuxCCContext::CommandNodeToAddPICrossConnection(const CQelAuxPiCcItem& item, COvraCore* link,
                                                         CQelProgressInfo* progress) {
    const std::uint8_t slot = item.GetSlot(), kind = static_cast<std::uint8_t>(item.GetIoLineSbNr()),
                       bit = static_cast<std::uint8_t>(item.GetPIBit() - 1);
    return SendAuxAdd(link, progress, "Add Aux PI bit cross. connection command",
                      base::format("k:6,200,5,1,%d,%d,%d", slot, kind, bit), "k:6,200,5,0",
                      {slot, kind, bit});
}

long CQelAuxCCContext::CommandNodeToRemoveFSCrossConnection(const CQelAuxFastSlowCcItem& item,
                                                            COvraCore* link, CQelProgressInfo* progress) {
    // Line number 1 is fast and any other value goes out as slow. The removal names only the slot
    // within that list: slot 4 on a slow line gives "k:6,200,4,2,2,4", and the check compares just
    // the first byte of each four-byte record.
    const bool fast = item.GetLineSbNr() == 1;
    return SendAuxRemove(
        link, progress,
        fast ? "Delete Aux cross. connection command (fast)" : "Delete Aux cross. connection command (slow)",
        base::format("k:6,200,4,%d,2,%d", fast ? 1 : 2, item.GetSlot()),
        fast ? "k:6,200,4,1,0" : "k:6,200,4,2,0", 4, {item.GetSlot()});
}

long CQelAuxCCContext::CommandNodeToAddFSCrossConnection(const CQelAuxFastSlowCcItem& item, COvraCore* link,
                                                         CQelProgressInfo* progress) {
    const bool fast = item.GetLineSbNr() == 1;
    const std::uint8_t slot = item.GetSlot(), kind = static_cast<std::uint8_t>(item.GetLineSbNr()),
                       iu = item.GetIUSlot(), bfi = static_cast<std::uint8_t>(item.GetBFISbNumber());
    return SendAuxAdd(
        link, progress,
        fast ? "Add Aux cross. connections command (fast)" : "Add Aux cross. connections command (slow)",
        base::format("k:6,200,4,%d,1,%d,%d,%d,%d", fast ? 1 : 2, slot, kind, iu, bfi),
        fast ? "k:6,200,4,1,0" : "k:6,200,4,2,0", {slot, kind, iu, bfi});
}

// Has three outcomes: true or false when the list could be read, and no value when the command
// failed or the answer was malformed. Callers must not take the missing value for false, since the
// connection may well be there.
std::optional<bool> CQelAuxCCContext::NodeListHolds(COvraCore* link, const std::string& read,
                                                    std::size_t size,
                                                    const std::vector<std::uint8_t>& start) {
    std::vector<std::uint8_t> answer;
    long r = SendRaw(link, read, 1, &answer);
    if (CCfgObject::CFG_FENKCOMMAND_FAILED(r)) return std::nullopt;
    const std::uint8_t* records = nullptr;
    std::size_t length = 0;
    const long framed = FramedRecords(answer, "", read, nullptr, records, length);
    if (framed == 1) return false;
    if (framed < 0) return std::nullopt;
    // Steps by whole records and compares only as many leading bytes as start has, so start must
    // not be longer than size. With 8 bytes and a size of 3, offsets 0 and 3 are tested and the
    // last two bytes are ignored.
    for (std::size_t at = 0; at + size <= length; at += size)
        if (std::equal(start.begin(), start.end(), records + at)) return true;
    return false;
}

// Returns 0 when the node holds the connection, also when it turns out to have been there from an
// earlier try and nothing was sent. The command text is the key in m_addsUnknown, so a retry must
// build exactly the same string to be recognised.
long CQelAuxCCContext::SendAuxAdd(COvraCore* link, CQelProgressInfo* progress, const char* name,
                                  const std::string& command, const std::string& read,
                                  const std::vector<std::uint8_t>& record) {
    if (!link) return QEL_E_INVALIDARG;
    const auto held = [&] { return NodeListHolds(link, read, record.size(), record); };
    // r as the link gave it.
    const auto failed = [&](long r) {
        CCfgObject::CFG_FENKCOMMAND_FAILED(r);
        recordFailure(progress, name, command, r);
        return QEL_E_UNIT_COMMAND;
    };
    // An earlier add of it may have been carried out: the node's list tells before it goes out again.
    if (m_addsUnknown.count(command)) {
        const std::optional<bool> there = held();
        // Without a readable list the add is not risked. The command stays in m_addsUnknown, so
        // the next try asks the node again.
        if (!there) return failed(ovra::kAnswerLost);
        m_addsUnknown.erase(command);
        if (*there) return 0;
    }
    // The node keeps a connection twice when its add comes twice: the add goes out once.
    long r = cfgtables::sendOnceJudged([&] { return SendRaw(link, command, 0, nullptr); }, held, nullptr);
    // Noted before the failure test, so that an add which is reported as failed but may have
    // reached the node is looked up before it is sent again.
    if (cfgtables::mayHaveBeenDone(r)) m_addsUnknown.insert(command);
    // The test runs on a copy, so that failed gets r just as the link gave it.
    if (long mapped = r; CCfgObject::CFG_FENKCOMMAND_FAILED(mapped)) return failed(r);
    return 0;
}

// Unlike an add, a removal can go out again without doubling anything, so no record of uncertain
// ones is kept. The node's list is read only after a functional refusal, and a list that can't be
// read does not equal false, so the refusal then stands as a failure.
long CQelAuxCCContext::SendAuxRemove(COvraCore* link, CQelProgressInfo* progress, const char* name,
                                     const std::string& command, const std::string& read, std::size_t size,
                                     const std::vector<std::uint8_t>& start) {
    if (!link) return QEL_E_INVALIDARG;
    long r = SendRaw(link, command, 0, nullptr);
    // A removal whose answer was lost is repeated by the link, and the node refuses the repeat as the
    // connection is gone: its list tells.
    if (cfgtables::refusedAsFunctional(r) && NodeListHolds(link, read, size, start) == false) return 0;
    if (CCfgObject::CFG_FENKCOMMAND_FAILED(r)) {
        recordFailure(progress, name, command, r);
        return QEL_E_UNIT_COMMAND;
    }
    return r;
}

long CQelAuxCCContext::CommandNodeToRemoveAllFSCrossConnections(bool fast, COvraCore* link,
                                                                CQelProgressInfo* progress) {
    action(
        progress,
        fast ? "Deleting fast line cross-connection data..." : "Deleting slow line cross-connection data...",
        1);
    const long r = SendAuxCommand(link, progress,
                                  fast ? "Delete Aux cross. connections command (fast)"
                                       : "Delete Aux cross. connections command (slow)",
                                  fast ? "k:6,200,4,1,3" : "k:6,200,4,2,3", 0, nullptr);
    if (r >= 0) position(progress, 1);
    return r;
}

// The order matters: the edits are copied before the read clears the heap, laid over the new list
// before validation, and the flag is set last from what remains. After a failed read m_piKnown is
// false, which makes keepUnsentEdits hold on to the removals too.
long CQelAuxCCContext::ReadFromNodePICrossConnections(COvraCore* link, CQelProgressInfo* progress) {
    const PiHeap edits = unsentEdits(m_pi);
    const long r = ReadPiListFromNode(link, progress);
    keepUnsentEdits(m_pi, edits, m_piKnown, m_nextPiId);
    ValidatePIHeap();
    m_piDirty = holdsUnsentEdit(m_pi);
    return r;
}

long CQelAuxCCContext::ReadPiListFromNode(COvraCore* link, CQelProgressInfo* progress) {
    m_pi.clear();
    m_nextPiId = 0;
    // Until the read succeeds the empty heap says nothing about the node.
    m_piKnown = false;
    m_piFromFile = false;
    action(progress, "Reading PI bit cross-connection data...", 2);
    const char* name = "Get Aux PIO bit cross. connection command";
    const std::string cmd = "k:6,200,5,0";
    std::vector<std::uint8_t> answer;
    long r = SendAuxCommand(link, progress, name, cmd, 1, &answer);
    if (r >= 0) {
        position(progress, 1);
        const std::uint8_t* recs = nullptr;
        std::size_t len = 0;
        const long framed = FramedRecords(answer, name, cmd, progress, recs, len);
        if (framed == 1) {
            // The node holds none: an empty heap is what the node has, so a send-all may write it.
            m_piKnown = true;
            return 0;
        }
        if (framed < 0) {
            r = framed;
        } else {
            try {
                // Only whole records are taken: a length of 7 gives two items and leaves the last
                // byte. If memory runs out midway, the items added so far stay but m_piKnown
                // remains false, so the partial list is not used for a rewrite.
                for (std::size_t off = 0; off + 3 <= len; off += 3) {
                    aux_picrossconnection rec{recs[off], recs[off + 1], recs[off + 2]};
                    AddPIBitCCItem(rec, m_nextPiId++, true, true);
                }
                position(progress, 2);
                m_piInitialized = true;
                m_piKnown = true;
            } catch (const std::bad_alloc&) {
                r = QEL_E_OUTOFMEMORY;
            }
        }
    }
    return r;
}

// Reads one of the two lists and appends it to m_fs. It neither clears the heap nor resets the
// ids, because the fast and slow items share both; the overload without the flag does that once
// before calling it twice.
long CQelAuxCCContext::ReadFromNodeCCDataAuxFastSlowLines2BFI(bool fast, COvraCore* link,
                                                              CQelProgressInfo* progress) {
    action(progress,
           fast ? "Reading fast line cross-connection data..." : "Reading slow line cross-connection data...",
           2);
    const char* name =
        fast ? "Get Aux cross. connections command (fast)" : "Get Aux cross. connections command (slow)";
    const std::string cmd = fast ? "k:6,200,4,1,0" : "k:6,200,4,2,0";
    std::vector<std::uint8_t> answer;
    const long r = SendAuxCommand(link, progress, name, cmd, 1, &answer);
    if (r < 0) return r;
    position(progress, 1);
    const std::uint8_t* recs = nullptr;
    std::size_t len = 0;
    const long framed = FramedRecords(answer, name, cmd, progress, recs, len);
    if (framed == 1) return 0;
    if (framed < 0) return framed;
    try {
        for (std::size_t off = 0; off + 4 <= len; off += 4) {
            aux_crossconnection rec{recs[off], recs[off + 1], recs[off + 2], recs[off + 3]};
            AddFastSlowCCItem(fast, rec, m_nextFsId++, true, true);
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    position(progress, 2);
    return r;
}

// Both lists are read even if the first fails, but the heap counts as known only when both
// succeeded: a rewrite clears both lists on the node, and half a heap could not restore them. If
// both fail, the fast error is returned.
long CQelAuxCCContext::ReadFromNodeCCDataAuxFastSlowLines2BFI(COvraCore* link, CQelProgressInfo* progress) {
    const FsHeap edits = unsentEdits(m_fs);
    m_fs.clear();
    m_nextFsId = 0;
    m_fsKnown = false;
    m_fsFromFile = false;
    const long fast = ReadFromNodeCCDataAuxFastSlowLines2BFI(true, link, progress);
    const long slow = ReadFromNodeCCDataAuxFastSlowLines2BFI(false, link, progress);
    if (fast >= 0 && slow >= 0) {
        m_fsInitialized = true;
        m_fsKnown = true;
    }
    keepUnsentEdits(m_fs, edits, m_fsKnown, m_nextFsId);
    if (m_ne) {
        unsigned mode = 0;
        // An operating mode that can't be queried is taken as 0, so the heap is still validated.
        if (m_ne->QueryOperatingMode(mode) < 0) mode = 0;
        ValidateFSHeap(mode);
    }
    m_fsDirty = holdsUnsentEdit(m_fs);
    return fast < 0 ? fast : slow;
}

// The second read runs even after the first has failed. The PI error is returned only if the
// fast/slow read succeeded; when both fail, the caller sees the fast/slow one.
long CQelAuxCCContext::ReadAllCCDataFromNode(COvraCore* link, CQelProgressInfo* progress) {
    const long pi = ReadFromNodePICrossConnections(link, progress);
    const long fs = ReadFromNodeCCDataAuxFastSlowLines2BFI(link, progress);
    return pi < 0 && fs >= 0 ? pi : fs;
}

// Works in two modes. With count set it only counts the commands a send would issue: nothing is
// sent, no status changes and the link may be null. Without count it sends, goes on after a
// failure and returns the last error.
long CQelAuxCCContext::SendToNodePICrossConnectionHeap(COvraCore* link, CQelProgressInfo* progress,
                                                       int* count) {
    if (count) *count = 0;
    if (!count && !link) return QEL_E_INVALIDARG;
    // Each item is passed once by the removal loop and once by the addition loop, so three items
    // make six steps.
    if (!count) action(progress, "Saving PI bit cross-connections...", static_cast<int>(2 * m_pi.size()));
    long result = 0;
    int pos = 0;
    // Removals first, then additions; an item deleted before it reached the node needs neither.
    for (auto& [k, i] : m_pi) {
        if (!i.IsNeverOnNode() && i.Is_Deleted() && !i.Is_DeleteCmdSentToNode()) {
            if (count) {
                ++*count;
            } else {
                const long r = CommandNodeToRemovePICrossConnection(i, link, progress);
                if (r < 0)
                    result = r;
                else
                    i.SetStatus_DeleteCmdSentToNode();
            }
        }
        if (!count) position(progress, ++pos);
    }
    for (auto& [k, i] : m_pi) {
        if (!i.Is_Deleted() && !i.Is_AddCmdSentToNode()) {
            if (count) {
                ++*count;
            } else {
                // The status changes only on success, so a failed item still counts as unsent and
                // is picked up by the next send.
                const long r = CommandNodeToAddPICrossConnection(i, link, progress);
                if (r < 0)
                    result = r;
                else
                    i.SetStatus_AddCmdSentToNode();
            }
        }
        if (!count) position(progress, ++pos);
    }
    if (count) return 0;
    // Still dirty while something failed: the next send retries it.
    if (result >= 0) m_piDirty = false;
    OptimizePICrossConnectionHeap();
    return result;
}

// Has the same counting and sending modes as the PI send, but handles additions and removals in a
// single pass, so the progress range is one step per item. Items skipped as never on the node
// still advance it.
long CQelAuxCCContext::SendToNodeFSCrossConnectionHeap(COvraCore* link, CQelProgressInfo* progress,
                                                       int* count) {
    if (count) *count = 0;
    if (!count && !link) return QEL_E_INVALIDARG;
    if (!count) action(progress, "Saving fast/slow line cross-connections...", static_cast<int>(m_fs.size()));
    long result = 0;
    int pos = 0;
    for (auto& [k, i] : m_fs) {
        if (i.IsNeverOnNode()) {
            if (!count) position(progress, ++pos);
            continue;
        }
        bool addFailed = false;
        if (!i.Is_Deleted() && !i.Is_AddCmdSentToNode()) {
            if (count) {
                ++*count;
            } else {
                const long r = CommandNodeToAddFSCrossConnection(i, link, progress);
                if (r < 0) {
                    result = r;
                    addFailed = true;
                } else {
                    i.SetStatus_AddCmdSentToNode();
                }
            }
        }
        if (!addFailed && i.Is_Deleted() && !i.Is_DeleteCmdSentToNode()) {
            if (count) {
                ++*count;
            } else {
                const long r = CommandNodeToRemoveFSCrossConnection(i, link, progress);
                if (r < 0)
                    result = r;
                else
                    i.SetStatus_DeleteCmdSentToNode();
            }
        }
        if (!count) position(progress, ++pos);
    }
    if (count) return 0;
    if (result >= 0) m_fsDirty = false;
    OptimizeFSCrossConnectionHeap();
    return result;
}

long CQelAuxCCContext::WriteStorageDataIntoNode(COvraCore* link, CQelProgressInfo& progress) {
    if (!m_ne) return QEL_E_UNEXPECTED;
    // The write reaches the node's connections only where the read runs too.
    if (!NodeHasAuxStorage()) return 0;
    long result = 0;
    // A kind not read, or read from the connected node, is not rewritten: only the user's own additions
    // and removals go, and the node's other connections stay untouched. A file's list goes whole.
    const bool piRewrite = m_piKnown && (!m_forNode || m_piFromFile);
    const bool fsRewrite = m_fsKnown && (!m_forNode || m_fsFromFile);
    if (!piRewrite && m_piDirty) {
        if (const long sent = SendToNodePICrossConnectionHeap(link, &progress); sent < 0) result = sent;
    }
    if (!fsRewrite && m_fsDirty) {
        if (const long sent = SendToNodeFSCrossConnectionHeap(link, &progress); sent < 0) result = sent;
    }
    if (piRewrite) {
        // Clear, mark, send must keep this order. The send skips items whose add counts as sent,
        // so without the marking in between the cleared connections would not go back to the node.
        const long removed = CommandNodeToRemovePICrossConnection(link, &progress);
        if (removed < 0) {
            // The node still holds the deleted ones: they stay marked for the next send.
            result = removed;
        } else {
            MakeAllValidItemNewInPICrossConnectionHeap();
            const long sent = SendToNodePICrossConnectionHeap(link, &progress);
            if (sent < 0) result = sent;
            // What was deleted is gone from the node now; a failed re-add is retried next time.
            std::erase_if(m_pi, [](const auto& kv) { return kv.second.Is_Deleted(); });
        }
    }
    if (fsRewrite) {
        const long fast = CommandNodeToRemoveAllFSCrossConnections(true, link, &progress);
        if (fast < 0) return fast;
        const long slow = CommandNodeToRemoveAllFSCrossConnections(false, link, &progress);
        // The node keeps the slow lines it refused to clear: only the fast lines, cleared above, go
        // back, and the slow ones stay out of the send as they were.
        FsHeap keptSlow;
        if (slow < 0) {
            for (auto it = m_fs.begin(); it != m_fs.end();) {
                if (it->second.GetLineSbNr() != 2) {
                    ++it;
                    continue;
                }
                // Copied before the erase, which destroys the element and yields the next
                // iterator.
                keptSlow.insert(*it);
                it = m_fs.erase(it);
            }
        }
        MakeAllValidItemNewInFSCrossConnectionHeap();
        const long sent = SendToNodeFSCrossConnectionHeap(link, &progress);
        if (sent < 0) result = sent;
        std::erase_if(m_fs, [](const auto& kv) { return kv.second.Is_Deleted(); });
        if (slow < 0) {
            // Put back only after deleted items have been erased. Slow lines marked deleted are
            // still on the node, and earlier they would have been erased too, losing the removal.
            // The flag is set again because the send of the fast lines may have cleared it.
            m_fs.insert(keptSlow.begin(), keptSlow.end());
            m_fsDirty = true;
            return slow;
        }
    }
    return result;
}

// Returns 0 without touching the heaps when the node has no auxiliary storage, so success does not
// imply that a list was read; m_piKnown and m_fsKnown tell that.
long CQelAuxCCContext::ReadStorageDataFromNode(COvraCore* link, CQelProgressInfo& progress) {
    if (!m_ne) return QEL_E_UNEXPECTED;
    if (!NodeHasAuxStorage()) return 0;
    return ReadAllCCDataFromNode(link, &progress);
}

// The context owns the actor through the slot, and the caller gets a plain pointer that it must
// not delete. It is valid until the same getter is called again, which replaces the actor. The new
// one is built first, so running out of memory returns null and keeps the old one.
template <typename Actor>
CQelProgressActor* CQelAuxCCContext::MakeActor(std::unique_ptr<CQelProgressActor>& slot, COvraCore* link) {
    try {
        auto actor = std::make_unique<Actor>(link, this);
        slot = std::move(actor);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return slot.get();
}

// Every getter has a slot of its own, so asking for one kind of actor leaves pointers to the other
// kinds valid.
CQelProgressActor* CQelAuxCCContext::GetReadAllFromNodeActor(COvraCore* link) {
    return MakeActor<CQelAuxReadAllActor>(m_readAllActor, link);
}
CQelProgressActor* CQelAuxCCContext::GetReadPICrossConnectionsActor(COvraCore* link) {
    return MakeActor<CQelAuxReadPICrossConnectionsActor>(m_readPiActor, link);
}
CQelProgressActor* CQelAuxCCContext::GetSendPICrossConnectionsActor(COvraCore* link) {
    return MakeActor<CQelAuxSendPICrossConnectionsActor>(m_sendPiActor, link);
}
CQelProgressActor* CQelAuxCCContext::GetReadFSCrossConnectionsActor(COvraCore* link) {
    return MakeActor<CQelAuxReadFSCrossConnectionsActor>(m_readFsActor, link);
}
CQelProgressActor* CQelAuxCCContext::GetSendFSCrossConnectionsActor(COvraCore* link) {
    return MakeActor<CQelAuxSendFSCrossConnectionsActor>(m_sendFsActor, link);
}

// The actor holds no data of its own here: it passes its link to the context that made it, so the
// context must outlive it. The result is that of the node read.
long CQelAuxReadAllActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    return m_context->ReadAllCCDataFromNode(m_link, &progress);
}

long CQelAuxReadPICrossConnectionsActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    return m_context->ReadFromNodePICrossConnections(m_link, &progress);
}

long CQelAuxReadFSCrossConnectionsActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    return m_context->ReadFromNodeCCDataAuxFastSlowLines2BFI(m_link, &progress);
}

// Runs the send in counting mode, so the answer follows the same conditions as the real send and
// nothing goes to the node.
bool CQelAuxSendPICrossConnectionsActor::IsSendNeeded() {
    int count = 0;
    m_context->SendToNodePICrossConnectionHeap(m_link, nullptr, &count);
    return count > 0;
}

long CQelAuxSendPICrossConnectionsActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return m_context->SendToNodePICrossConnectionHeap(m_link, &progress);
}

// Counts afresh from the item states rather than reading m_fsDirty, so it can be false although
// that flag is set, for instance when the only edits were items deleted before they were sent.
bool CQelAuxSendFSCrossConnectionsActor::IsSendNeeded() {
    int count = 0;
    m_context->SendToNodeFSCrossConnectionHeap(m_link, nullptr, &count);
    return count > 0;
}

long CQelAuxSendFSCrossConnectionsActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return m_context->SendToNodeFSCrossConnectionHeap(m_link, &progress);
}
