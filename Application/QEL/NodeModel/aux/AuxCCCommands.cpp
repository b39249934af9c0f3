// The node side of the auxiliary cross-connection context: commands, reads, sends and actors.
#include <algorithm>

#include "CfgItems/CfgObject.h"
#include "CfgItems/tables/TableLink.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxCCContext.h"
#include "base/BigEndian.h"
#include "base/Format.h"

namespace {

constexpr int kAnswerSize = 4096;

void recordFailure(CQelProgressInfo* progress, const char* name, const std::string& command, long code,
                   const std::string& reason = {}) {
    if (!progress || !progress->GetActor()) return;
    progress->GetActor()->AddToFailureList(name, command, code, 0, static_cast<unsigned>(-1),
                                           static_cast<unsigned>(-1), reason);
}

void action(CQelProgressInfo* progress, const char* text, int max) {
    if (progress) progress->SetActionString(text, max);
}

void position(CQelProgressInfo* progress, int pos) {
    if (progress) progress->SetPgPosition(pos);
}

}  // namespace

long CQelAuxCCContext::SendAuxCommand(COvraCore* link, CQelProgressInfo* progress, const char* name,
                                      const std::string& command, int options,
                                      std::vector<std::uint8_t>* answer) {
    if (answer) answer->clear();
    if (!link) return QEL_E_INVALIDARG;
    std::vector<std::uint8_t> buffer(kAnswerSize, 0);
    int length = kAnswerSize;
    long r = link->SendMenuCommand(0, reinterpret_cast<const BYTE*>(command.data()),
                                   static_cast<int>(command.size()), buffer.data(), &length, options, -1, -1,
                                   -1, -1, nullptr, CString());
    if (CCfgObject::CFG_FENKCOMMAND_FAILED(r)) {
        recordFailure(progress, name, command, r);
        return QEL_E_UNIT_COMMAND;
    }
    if (answer && length > 0 && length <= kAnswerSize)
        answer->assign(buffer.begin(), buffer.begin() + length);
    return r;
}

long CQelAuxCCContext::SendAuxChange(COvraCore* link, CQelProgressInfo* progress, const char* name,
                                     const std::string& command, bool removal,
                                     const std::function<std::optional<bool>()>& done) {
    if (!link) return QEL_E_INVALIDARG;
    COvraFenkCSError why;
    auto send = [&]() -> long {
        std::vector<std::uint8_t> buffer(kAnswerSize, 0);
        int length = kAnswerSize;
        return link->SendMenuCommand(0, reinterpret_cast<const BYTE*>(command.data()),
                                     static_cast<int>(command.size()), buffer.data(), &length, 0, -1, -1, -1, -1,
                                     nullptr, CString());
    };
    long r = cfgtables::sendOnceJudged(send, done, &why);
    // A removal the node finds nothing to do for may be one it carried out before.
    if (removal && r == ovra::kFunctionalError && done().value_or(false)) r = ovra::kDone;
    if (CCfgObject::CFG_FENKCOMMAND_FAILED(r)) {
        recordFailure(progress, name, command, r, why.GetErrorText());
        return QEL_E_UNIT_COMMAND;
    }
    return r;
}

std::optional<std::vector<std::vector<std::uint8_t>>> CQelAuxCCContext::NodeRecords(COvraCore* link,
                                                                                    const std::string& command,
                                                                                    std::size_t size) {
    std::vector<std::uint8_t> answer;
    if (SendAuxCommand(link, nullptr, "", command, 1, &answer) < 0) return std::nullopt;
    const std::uint8_t* recs = nullptr;
    std::size_t len = 0;
    const long framed = FramedRecords(answer, "", command, nullptr, recs, len);
    if (framed < 0) return std::nullopt;
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t off = 0; framed == 0 && off + size <= len; off += size)
        out.emplace_back(recs + off, recs + off + size);
    return out;
}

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
    records = a.data() + 4;
    length = base::be16(&a[2]);
    return 0;
}

long CQelAuxCCContext::CommandNodeToRemovePICrossConnection(COvraCore* link, CQelProgressInfo* progress) {
    return SendAuxCommand(link, progress, "Delete Aux PI bit cross. connections command", "k:6,200,5,3", 0,
                          nullptr);
}

namespace {
bool samePiLine(const std::vector<std::uint8_t>& rec, const CQelAuxPiCcItem& item) {
    return rec[0] == item.GetSlot() && rec[1] == item.GetIoLineSbNr();
}
}  // namespace

long CQelAuxCCContext::CommandNodeToRemovePICrossConnection(const CQelAuxPiCcItem& item, COvraCore* link,
                                                            CQelProgressInfo* progress) {
    return SendAuxChange(link, progress, "Delete Aux PI bit cross. connection command",
                         base::format("k:6,200,5,2,%d,%d", item.GetSlot(), item.GetIoLineSbNr()), true,
                         [&]() -> std::optional<bool> {
                             const auto recs = NodeRecords(link, "k:6,200,5,0", 3);
                             if (!recs) return std::nullopt;
                             return std::none_of(recs->begin(), recs->end(),
                                                 [&](const auto& r) { return samePiLine(r, item); });
                         });
}

long CQelAuxCCContext::CommandNodeToAddPICrossConnection(const CQelAuxPiCcItem& item, COvraCore* link,
                                                         CQelProgressInfo* progress) {
    return SendAuxChange(
        link, progress, "Add Aux PI bit cross. connection command",
        base::format("k:6,200,5,1,%d,%d,%d", item.GetSlot(), item.GetIoLineSbNr(), item.GetPIBit() - 1), false,
        [&]() -> std::optional<bool> {
            const auto recs = NodeRecords(link, "k:6,200,5,0", 3);
            if (!recs) return std::nullopt;
            return std::any_of(recs->begin(), recs->end(), [&](const auto& r) {
                return samePiLine(r, item) && r[2] == item.GetPIBit() - 1;
            });
        });
}

long CQelAuxCCContext::CommandNodeToRemoveFSCrossConnection(const CQelAuxFastSlowCcItem& item,
                                                            COvraCore* link, CQelProgressInfo* progress) {
    const bool fast = item.GetLineSbNr() == 1;
    return SendAuxChange(
        link, progress,
        fast ? "Delete Aux cross. connection command (fast)" : "Delete Aux cross. connection command (slow)",
        base::format("k:6,200,4,%d,2,%d", fast ? 1 : 2, item.GetSlot()), true, [&]() -> std::optional<bool> {
            const auto recs = NodeRecords(link, fast ? "k:6,200,4,1,0" : "k:6,200,4,2,0", 4);
            if (!recs) return std::nullopt;
            return std::none_of(recs->begin(), recs->end(), [&](const auto& r) { return r[0] == item.GetSlot(); });
        });
}

long CQelAuxCCContext::CommandNodeToAddFSCrossConnection(const CQelAuxFastSlowCcItem& item, COvraCore* link,
                                                         CQelProgressInfo* progress) {
    const bool fast = item.GetLineSbNr() == 1;
    return SendAuxChange(
        link, progress,
        fast ? "Add Aux cross. connections command (fast)" : "Add Aux cross. connections command (slow)",
        base::format("k:6,200,4,%d,1,%d,%d,%d,%d", fast ? 1 : 2, item.GetSlot(), item.GetLineSbNr(),
                     item.GetIUSlot(), item.GetBFISbNumber()),
        false, [&]() -> std::optional<bool> {
            const auto recs = NodeRecords(link, fast ? "k:6,200,4,1,0" : "k:6,200,4,2,0", 4);
            if (!recs) return std::nullopt;
            return std::any_of(recs->begin(), recs->end(), [&](const auto& r) {
                return r[0] == item.GetSlot() && r[1] == item.GetLineSbNr() && r[2] == item.GetIUSlot() &&
                       r[3] == item.GetBFISbNumber();
            });
        });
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

long CQelAuxCCContext::ReadFromNodePICrossConnections(COvraCore* link, CQelProgressInfo* progress) {
    m_pi.clear();
    m_nextPiId = 0;
    // Until the read succeeds the empty heap says nothing about the node.
    m_piKnown = false;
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
    ValidatePIHeap();
    return r;
}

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

long CQelAuxCCContext::ReadFromNodeCCDataAuxFastSlowLines2BFI(COvraCore* link, CQelProgressInfo* progress) {
    m_fs.clear();
    m_nextFsId = 0;
    m_fsKnown = false;
    const long fast = ReadFromNodeCCDataAuxFastSlowLines2BFI(true, link, progress);
    const long slow = ReadFromNodeCCDataAuxFastSlowLines2BFI(false, link, progress);
    if (fast >= 0 && slow >= 0) {
        m_fsInitialized = true;
        m_fsKnown = true;
    }
    if (m_ne) {
        unsigned mode = 0;
        if (m_ne->QueryOperatingMode(mode) < 0) mode = 0;
        ValidateFSHeap(mode);
    }
    return fast < 0 ? fast : slow;
}

long CQelAuxCCContext::ReadAllCCDataFromNode(COvraCore* link, CQelProgressInfo* progress) {
    const long pi = ReadFromNodePICrossConnections(link, progress);
    const long fs = ReadFromNodeCCDataAuxFastSlowLines2BFI(link, progress);
    return pi < 0 && fs >= 0 ? pi : fs;
}

long CQelAuxCCContext::SendToNodePICrossConnectionHeap(COvraCore* link, CQelProgressInfo* progress,
                                                       int* count) {
    if (count) *count = 0;
    if (!count && !link) return QEL_E_INVALIDARG;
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
    // The write rewrites the node's connections from the heaps: only where the read runs too, and
    // only with heaps that hold the node's connections (read, or loaded from a file).
    if (!NodeHasAuxStorage()) return 0;
    long result = 0;
    // A kind not read is not rewritten: only the user's own additions and removals go.
    if (!m_piKnown && m_piDirty) {
        if (const long sent = SendToNodePICrossConnectionHeap(link, &progress); sent < 0) result = sent;
    }
    if (!m_fsKnown && m_fsDirty) {
        if (const long sent = SendToNodeFSCrossConnectionHeap(link, &progress); sent < 0) result = sent;
    }
    if (m_piKnown) {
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
    if (m_fsKnown) {
        long r = CommandNodeToRemoveAllFSCrossConnections(true, link, &progress);
        if (r >= 0) r = CommandNodeToRemoveAllFSCrossConnections(false, link, &progress);
        if (r < 0) return r;
        MakeAllValidItemNewInFSCrossConnectionHeap();
        const long sent = SendToNodeFSCrossConnectionHeap(link, &progress);
        if (sent < 0) result = sent;
        std::erase_if(m_fs, [](const auto& kv) { return kv.second.Is_Deleted(); });
    }
    return result;
}

long CQelAuxCCContext::ReadStorageDataFromNode(COvraCore* link, CQelProgressInfo& progress) {
    if (!m_ne) return QEL_E_UNEXPECTED;
    if (!NodeHasAuxStorage()) return 0;
    return ReadAllCCDataFromNode(link, &progress);
}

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

bool CQelAuxSendPICrossConnectionsActor::IsSendNeeded() {
    int count = 0;
    m_context->SendToNodePICrossConnectionHeap(m_link, nullptr, &count);
    return count > 0;
}

long CQelAuxSendPICrossConnectionsActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return m_context->SendToNodePICrossConnectionHeap(m_link, &progress);
}

bool CQelAuxSendFSCrossConnectionsActor::IsSendNeeded() {
    int count = 0;
    m_context->SendToNodeFSCrossConnectionHeap(m_link, nullptr, &count);
    return count > 0;
}

long CQelAuxSendFSCrossConnectionsActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return m_context->SendToNodeFSCrossConnectionHeap(m_link, &progress);
}
