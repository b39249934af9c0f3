// The node's auxiliary cross-connections (PI bits and fast/slow lines of the AUX units): kept in
// the model with what is already on the node, read from and sent to the node, stored in the
// node file's ACCD chunk.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CfgItems/QelResults.h"
#include "NodeModel/NodeFileIF.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/aux/AuxCcItems.h"

// Offline, a kind of connections the node file holds as not read takes no change: the file could keep none.
constexpr long QEL_E_AUX_NOT_IN_FILE = QEL_RESULT(0x82043001u);

class CQelNe;
class CQelFe;
class CQelAuxCCContext;

// The five actors the auxiliary-channel pages run with the progress runner.
class CQelAuxReadAllActor : public CQelProgressActor {
public:
    CQelAuxReadAllActor(COvraCore* link, CQelAuxCCContext* context) : m_link(link), m_context(context) {}
    bool IsRefreshNeeded() override { return true; }
    long ActRefresh(CQelProgressInfo& progress) override;

private:
    COvraCore* m_link;
    CQelAuxCCContext* m_context;
};

class CQelAuxReadPICrossConnectionsActor : public CQelProgressActor {
public:
    CQelAuxReadPICrossConnectionsActor(COvraCore* link, CQelAuxCCContext* context)
        : m_link(link), m_context(context) {}
    bool IsRefreshNeeded() override { return true; }
    long ActRefresh(CQelProgressInfo& progress) override;

private:
    COvraCore* m_link;
    CQelAuxCCContext* m_context;
};

class CQelAuxReadFSCrossConnectionsActor : public CQelProgressActor {
public:
    CQelAuxReadFSCrossConnectionsActor(COvraCore* link, CQelAuxCCContext* context)
        : m_link(link), m_context(context) {}
    bool IsRefreshNeeded() override { return true; }
    long ActRefresh(CQelProgressInfo& progress) override;

private:
    COvraCore* m_link;
    CQelAuxCCContext* m_context;
};

class CQelAuxSendPICrossConnectionsActor : public CQelProgressActor {
public:
    CQelAuxSendPICrossConnectionsActor(COvraCore* link, CQelAuxCCContext* context)
        : m_link(link), m_context(context) {}
    bool IsSendNeeded() override;
    long ActSend(CQelProgressInfo& progress) override;

private:
    COvraCore* m_link;
    CQelAuxCCContext* m_context;
};

class CQelAuxSendFSCrossConnectionsActor : public CQelProgressActor {
public:
    CQelAuxSendFSCrossConnectionsActor(COvraCore* link, CQelAuxCCContext* context)
        : m_link(link), m_context(context) {}
    bool IsSendNeeded() override;
    long ActSend(CQelProgressInfo& progress) override;

private:
    COvraCore* m_link;
    CQelAuxCCContext* m_context;
};

class CQelAuxCCContext : public CQelAuxCCContextIF {
public:
    using PiHeap = std::multimap<int, CQelAuxPiCcItem>;                 // by PI bit 1..8
    using FsHeap = std::multimap<std::uint8_t, CQelAuxFastSlowCcItem>;  // by A-form slot byte
    // Capacities of BFI 1, 2 and 3 in an operating mode; the family answers it (Pelta: its
    // cross-connection port data). A negative result means "not known".
    using BFICapacityQuery = std::function<long(unsigned mode, int& bfi1, int& bfi2, int& bfi3)>;

    CQelAuxCCContext() = default;
    explicit CQelAuxCCContext(CQelNe* ne) : m_ne(ne) {}
    ~CQelAuxCCContext() override;
    CQelAuxCCContext(const CQelAuxCCContext&) = delete;
    CQelAuxCCContext& operator=(const CQelAuxCCContext&) = delete;

    void SetNodePtr(CQelNe* ne) { m_ne = ne; }
    void SetBFICapacityQuery(BFICapacityQuery query) { m_capacities = std::move(query); }

    // Storage interface (read-all, send-all, the node file).
    long WriteStorageDataIntoNode(COvraCore* link, CQelProgressInfo& progress) override;
    long ReadStorageDataFromNode(COvraCore* link, CQelProgressInfo& progress) override;
    long ClearStorageData();
    // Refuses a block whose counts do not match its size (nothing changes then).
    long SetStorageData(const void* data, unsigned size) override;
    // No block (size 0) while the heaps stand for a node whose connections were not both read: a file
    // would hand them on as the node's, and its send would remove what the node has beside them.
    long GetStorageData(const void*& data, unsigned& size) override;
    long IsDirty(bool& dirty) override {
        dirty = m_piDirty || m_fsDirty;
        return 0;
    }
    void UnsentNames(std::vector<std::string>& out) override {
        if (m_piDirty) out.push_back("PI-bit cross-connections");
        if (m_fsDirty) out.push_back("AUX fast and slow line cross-connections");
    }
    void ChangesNotInFile(std::vector<std::string>& out) override;
    void DestroyHeaps() override;
    void SetAside() override;
    void PutBack() override;
    void DropAside() override { m_aside.reset(); }
    void StandForNode() override { m_forNode = true; }
    void NotInFile() override;
    // The kind holds no node's connections: not read from the connected node, or so marked in its file.
    bool PiNotRead() const { return m_forNode ? !m_piKnown : m_piUnreadInFile; }
    bool FsNotRead() const { return m_forNode ? !m_fsKnown : m_fsUnreadInFile; }
    // Offline, a kind the node file holds as not read: it takes no change (QEL_E_AUX_NOT_IN_FILE).
    bool PiLockedInFile() const { return !m_forNode && m_piUnreadInFile; }
    bool FsLockedInFile() const { return !m_forNode && m_fsUnreadInFile; }
    // What the user is told when a change is refused with QEL_E_AUX_NOT_IN_FILE.
    static std::string NotInFileText(bool pi);

    // Editing.
    long AddPICrossConnection(std::uint8_t slot, int ioLine, int piBit);
    long RemovePICrossConnections(std::uint8_t slot, int ioLine, int piBit);
    long GetPICrossConnections(int piBit, std::vector<CQelAuxPiCcItem>& list);
    long GetPICrossConnections(int piBit, std::vector<CQelAuxPiCcItem>& list, const std::uint8_t* slots,
                               int count);
    // iuSlot must be an indoor unit's slot byte (0x10 or 0x20); the field sent is always 16.
    long AddFSCrossConnection(std::uint8_t slot, int line, int bfi, std::uint8_t iuSlot);
    long RemoveFSCrossConnections(const CQelAuxFastSlowCcItem* item);
    long GetAuxFastLineCrossConnection(std::uint8_t slot, CQelAuxFastSlowCcItem& item);
    long GetAuxSlowLineCrossConnection(std::uint8_t slot, CQelAuxFastSlowCcItem& item);
    long GetAuxUnits(std::vector<CQelEnumAuxFeItem>& list, int mode);

    long BackUpPICrossConnectionHeap();
    long BackUpFSCrossConnectionHeap();
    long RestorePICrossConnectionHeap();
    long RestoreFSCrossConnectionHeap();
    void OptimizePICrossConnectionHeap();
    void OptimizeFSCrossConnectionHeap();
    void ValidatePIHeap();
    void ValidateFSHeap(unsigned operatingMode);
    void ValidateHeaps(unsigned operatingMode) override {
        ValidatePIHeap();
        ValidateFSHeap(operatingMode);
    }
    void DestroyPIHeap();
    void DestroyFSHeap();
    bool IsPICrossConnectionHeapInitialized() const { return m_piInitialized; }
    bool IsFSCrossConnectionHeapInitialized() const { return m_fsInitialized; }

    // Node commands and the actors.
    long CommandNodeToRemovePICrossConnection(COvraCore* link, CQelProgressInfo* progress);
    long CommandNodeToRemoveAllFSCrossConnections(bool fast, COvraCore* link, CQelProgressInfo* progress);
    long ReadFromNodePICrossConnections(COvraCore* link, CQelProgressInfo* progress);
    long ReadFromNodeCCDataAuxFastSlowLines2BFI(COvraCore* link, CQelProgressInfo* progress);
    long ReadAllCCDataFromNode(COvraCore* link, CQelProgressInfo* progress);
    // With count: only counts the commands a send would make.
    long SendToNodePICrossConnectionHeap(COvraCore* link, CQelProgressInfo* progress, int* count = nullptr);
    long SendToNodeFSCrossConnectionHeap(COvraCore* link, CQelProgressInfo* progress, int* count = nullptr);

    CQelProgressActor* GetReadAllFromNodeActor(COvraCore* link);
    CQelProgressActor* GetReadPICrossConnectionsActor(COvraCore* link);
    CQelProgressActor* GetSendPICrossConnectionsActor(COvraCore* link);
    CQelProgressActor* GetReadFSCrossConnectionsActor(COvraCore* link);
    CQelProgressActor* GetSendFSCrossConnectionsActor(COvraCore* link);

    const PiHeap& piHeap() const { return m_pi; }
    const FsHeap& fsHeap() const { return m_fs; }

    static std::uint8_t ConvAuxSlot2ASlot(std::uint8_t slot);
    static std::uint8_t PeerSlot(std::uint8_t slot);

protected:
    bool IsAuxUnitAt(std::uint8_t slot) const;
    bool FindAuxAB(std::uint8_t slotA) const;
    bool IsAuxSlotCovered(std::uint8_t slot) const { return IsAuxUnitAt(PeerSlot(slot)); }
    bool AddPIBitCCItem(const aux_picrossconnection& rec, int id, bool onNode, bool reviveExisting);
    bool AddFastSlowCCItem(bool fast, const aux_crossconnection& rec, int id, bool onNode,
                           bool reviveExisting);
    void MakeAllValidItemNewInPICrossConnectionHeap();
    void MakeAllValidItemNewInFSCrossConnectionHeap();
    long CommandNodeToAddPICrossConnection(const CQelAuxPiCcItem& item, COvraCore* link,
                                           CQelProgressInfo* progress);
    long CommandNodeToRemovePICrossConnection(const CQelAuxPiCcItem& item, COvraCore* link,
                                              CQelProgressInfo* progress);
    long CommandNodeToAddFSCrossConnection(const CQelAuxFastSlowCcItem& item, COvraCore* link,
                                           CQelProgressInfo* progress);
    long CommandNodeToRemoveFSCrossConnection(const CQelAuxFastSlowCcItem& item, COvraCore* link,
                                              CQelProgressInfo* progress);
    long ReadFromNodeCCDataAuxFastSlowLines2BFI(bool fast, COvraCore* link, CQelProgressInfo* progress);
    // The node's PI-bit list alone, in place of the heap.
    long ReadPiListFromNode(COvraCore* link, CQelProgressInfo* progress);
    // One command: its failure is recorded for the sink's actor and reported as QEL_E_UNIT_COMMAND.
    long SendAuxCommand(COvraCore* link, CQelProgressInfo* progress, const char* name,
                        const std::string& command, int options, std::vector<std::uint8_t>* answer);
    // An add the node would carry out again if it came twice: sent once; when its answer is lost, or it
    // was never known whether the node took it, the node's list (read, record) tells.
    long SendAuxAdd(COvraCore* link, CQelProgressInfo* progress, const char* name, const std::string& command,
                    const std::string& read, const std::vector<std::uint8_t>& record);
    // A removal: a functional refusal of a connection the node's list (read, records of size bytes, the
    // connection's first bytes start) no longer holds is done.
    long SendAuxRemove(COvraCore* link, CQelProgressInfo* progress, const char* name,
                       const std::string& command, const std::string& read, std::size_t size,
                       const std::vector<std::uint8_t>& start);
    // Whether the node's list (records of size bytes) holds one that begins with start; nothing when the
    // list could not be read.
    std::optional<bool> NodeListHolds(COvraCore* link, const std::string& read, std::size_t size,
                                      const std::vector<std::uint8_t>& start);
    // The link's result as it came; answer (when given) receives what the node sent.
    long SendRaw(COvraCore* link, const std::string& command, int options, std::vector<std::uint8_t>* answer);
    // Records of a framed answer; QEL_E_HW_INCOMPATIBLE (recorded) for a malformed one; 1 for a
    // lone CR (nothing to read).
    long FramedRecords(const std::vector<std::uint8_t>& answer, const char* name, const std::string& command,
                       CQelProgressInfo* progress, const std::uint8_t*& records, std::size_t& length);
    // Whether this node keeps its auxiliary cross-connections where the model may read and send them.
    bool NodeHasAuxStorage();

private:
    template <typename Actor>
    CQelProgressActor* MakeActor(std::unique_ptr<CQelProgressActor>& slot, COvraCore* link);
    // After an edit: a connected node's kind is unsent while its heap holds an edit the node has not got
    // (one taken back by hand leaves none); a file's is changed.
    void NotePiEdit();
    void NoteFsEdit();

    CQelNe* m_ne = nullptr;
    bool m_piInitialized = false;
    bool m_fsInitialized = false;
    // The heaps hold what the node holds: read from it, or loaded from a node file.
    bool m_piKnown = false;
    bool m_fsKnown = false;
    // The heaps stand for a connected node's connections, not for a file's.
    bool m_forNode = false;
    // Loaded from a file that marks the kind as not read from its node.
    bool m_piUnreadInFile = false;
    bool m_fsUnreadInFile = false;
    // The kind's list came from a file's block, not from a read of the node: a send writes it whole.
    bool m_piFromFile = false;
    bool m_fsFromFile = false;
    PiHeap m_pi;
    FsHeap m_fs;
    PiHeap m_piBackup;
    FsHeap m_fsBackup;
    std::unique_ptr<CQelProgressActor> m_readAllActor, m_readPiActor, m_sendPiActor, m_readFsActor,
        m_sendFsActor;
    int m_nextPiId = 0;
    int m_nextFsId = 0;
    std::vector<std::uint8_t> m_storage;
    // Each kind on its own: a send of one must not pass the other's unsent edits as sent.
    bool m_piDirty = false;
    bool m_fsDirty = false;
    bool m_piDirtyBackup = false;
    bool m_fsDirtyBackup = false;
    // Adds (by command) the node may or may not have carried out.
    std::set<std::string> m_addsUnknown;
    BFICapacityQuery m_capacities;
    // Both kinds as a rebuild found them, with their marks.
    struct Aside {
        PiHeap pi;
        FsHeap fs;
        int nextPiId, nextFsId;
        bool piInitialized, fsInitialized, piKnown, fsKnown, piFromFile, fsFromFile, piDirty, fsDirty;
    };
    std::optional<Aside> m_aside;
};
