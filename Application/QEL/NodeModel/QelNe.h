// The network element: the root unit, the equipment structure, the release info and the
// life-cycle operations that build, save, read, send and rebuild the model.
#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "NodeModel/FePosition.h"
#include "NodeModel/NodeFileIF.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelFe.h"
#include "NodeModel/QelFemIF.h"
#include "NodeModel/ReleaseInfo.h"

class CQel;
class CQelFault;
class CQelSb;
struct NeFileStorage;

struct QelDefPCode {
    int type;
    const char* productCode;
};

// Results of sending a file model (success class: the caller decides and calls again).
constexpr long QEL_S_PRIVILEGE_NEEDED = 0x02100401;
constexpr long QEL_S_SPEED_DIFFERS_FENK = 0x02100403;
constexpr long QEL_S_SPEED_DIFFERS_LMP = 0x02100404;
constexpr long QEL_S_OPMODES_DIFFER = 0x02100405;
constexpr long QEL_S_OPMODES_EQUALIZED = 0x02100406;
// An identity getter's answer for an item that holds no value of the node's: the text is "Not read".
constexpr long QEL_S_VALUE_NOT_READ = 0x02100407;

class CStrategyOperatingMode;

class CQelNe : public CQelFe {
public:
    using Records = std::vector<CQelFePosition>;
    static constexpr int kMaxRecords = 20;
    static constexpr int kWorkBufferSize = 4096;

    explicit CQelNe(CQel* root);
    ~CQelNe() override;

    using CQelFe::CountFes;
    using CQelFe::FindSb;
    using CQelFe::FreshCCOAttributes;
    using CQelFe::SeekCfgObject;
    using CQelFe::SendToNode;

    // CQelFe
    long GetReleaseInfo(CQelReleaseInfo*& info) override {
        info = &m_releaseInfo;
        return 0;
    }
    long SaveIntoFile(CQelFile& file) override;
    long ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) override;
    long FreshCCOAttributes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                            unsigned textId) override {
        return CQelFe::FreshCCOAttributes(link, buffer, progress, textId);
    }

    // The loopback pages' operating-mode strategy for this node, made only when strategy is null;
    // the caller deletes it.
    long AdoptStrategyOperatingMode(CStrategyOperatingMode*& strategy);

    virtual CQelFe* GetFe(BYTE slotByte) { return FindFe(slotByte); }
    virtual CQelFe* GetFe(unsigned fe) { return FindFe(fe); }
    virtual CQelFe* GetFe(const char* key) { return FindFe(key); }
    virtual long GetReleaseInfoUsedMask(unsigned& mask) {
        mask = 4;
        return 0;
    }
    // Marks the items of one object for sending a file model.
    virtual long MarkCfgDwldItems(CfgList& items, CQelFe* unit, CQelSb* sb, CQelFault* fault) { return 0; }
    virtual bool NeedNodeReleaseInfo() { return false; }
    virtual long ReadSecurityCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    virtual long CheckFenkTunneling(bool& tunnel, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
        tunnel = false;
        return 0;
    }
    virtual long BuildNewEQStructure(COvraCore*, std::uint32_t& out, std::uint32_t) {
        out = 0;
        return 0;
    }
    virtual long CreateNewFile();
    virtual long CreateFileFromWizard(CQelFePosition* records, CQelFePosition* stored, unsigned count,
                                      unsigned storedCount, unsigned mode);
    virtual long GetEQStructureCheckSum(COvraCore* link, std::string& text);
    virtual bool IsORVUBasedNode() { return false; }

    virtual long GetNodeGroupName(std::string& out) { return IdentityItem(m_idxGroupName, out); }
    virtual long GetNodeSiteName(std::string& out) { return IdentityItem(m_idxSiteName, out); }
    virtual long GetNodeLocation(std::string& out) { return IdentityItem(m_idxLocation, out); }
    virtual long GetNodeName(std::string& out) { return IdentityItem(m_idxNodeName, out); }
    virtual long GetFamilyType(std::string& out) { return IdentityItem(m_idxFamilyType, out); }
    virtual long GetNodeType(std::string& out) { return IdentityItem(m_idxNodeType, out); }
    virtual long GetNodeFenkBusAddress(std::string& out) { return IdentityItem(m_idxFenkBusAddress, out); }
    virtual long GetNodeFenkLMPAddress(std::string& out) { return IdentityItem(m_idxFenkLMPAddress, out); }
    virtual long GetNodeVariable(std::string& out);
    virtual long GetNodeVariableType(std::string& out) {
        out = "0";
        return 0;
    }
    virtual long GetNodeCommunicationPort(int& port);
    virtual long GetNodeUserNotes(std::string& out) { return IdentityItem(m_idxUserNotes, out); }
    virtual long GetNodeProductVersion(std::string& out) { return IdentityItem(m_idxProductVersion, out); }
    // False while an identity item's last read was refused or never made: what it holds is an
    // earlier read's, not the node's now.
    bool IsIdentityItemReadNow(int index) const;
    // True while an identity item holds a change the node has not got (never sent, or refused).
    bool IsIdentityItemUnsent(int index) const;
    // False when the node was asked for an identity item and never gave it (the read refused or
    // unanswered, no earlier value, no edit): what the item holds is the program's starting text.
    bool IsIdentityItemGiven(int index) const;

    virtual long CreateFromFile(CQelFile& file, const std::string& version);
    // False for a unit type that only the other node family has (a file body under the wrong header).
    virtual bool IsOwnUnitType(int) const { return true; }
    virtual long CreateFromNode(COvraCore* link, const std::string& nodeVariable, int variableType, int& port,
                                CQelProgressInfo& progress, bool readAll);
    virtual long CreateFromNode(COvraCore* link, CQelProgressInfo& progress, bool readAll);
    virtual long ReadAllFromNodeAfterConnect(COvraCore* link, CQelProgressInfo& progress, int flags);
    virtual long SendToNode(COvraCore* link, CQelProgressInfo& progress, int modifiedOnly, int skipControl);
    virtual long SendNodeModelToNode(COvraCore* link, CQelProgressInfo& progress, std::string& report,
                                     int& stage, CQelFePosition*& nodeRecords, int& nodeCount,
                                     CQelFe*& failingUnit, std::string& password, std::string& newPassword,
                                     int newProtection, int lmpConfirmation, int fenkConfirmation);

    // Family: position key and slot byte translations.
    virtual long TransSlotToSlotname(const std::string& key, std::string& name) = 0;
    virtual long TransSlotToSlotByte(const std::string& key, BYTE& slotByte) = 0;
    virtual long TransSlotByteToSlotname(BYTE slotByte, std::string& name) = 0;
    virtual CQelAuxCCContextIF* GetAuxCrossConnectionContext() { return nullptr; }
    virtual CQelAuxFaultContextIF* GetAuxFaultContext() { return nullptr; }

    virtual long QueryOperatingMode(unsigned& mode) { return QEL_E_FAIL; }
    virtual long QueryOperatingModeFut(unsigned& mode) { return QEL_E_FAIL; }
    virtual long QueryActiveIUSlotByte(BYTE& slot) { return QEL_E_FAIL; }
    virtual long QueryActiveOUSlotByte(BYTE& slot) { return QEL_E_FAIL; }
    virtual long QueryActiveOUSlotByteFut(BYTE& slot) { return QEL_E_FAIL; }
    virtual long PatchVersionStrings();
    virtual long ReSenseProtectionEQ(int& protection, bool fromNode, COvraCore* link,
                                     CQelProgressInfo* progress, bool flag, int value) {
        return 0;
    }
    virtual long ReSenseProtectionMethod(int&, int&, bool, COvraCore*, CQelProgressInfo*) { return 0; }
    virtual long QueryOperatingModeCo(CCfgObject*& item) { return 0; }
    virtual long QueryOperatingModeFutCo(CCfgObject*& item) { return 0; }
    // Right after their read: the current and the future protection equipment were read and the node
    // refused neither (a later clearing of the read marks makes it false again).
    bool ProtectionEquipmentRead();
    // A tree built just now keeps no bus that only a protection not read would use: nothing of it is
    // known, and no edit can be lost yet.
    void LeaveOutBusesOfUnreadProtection();
    virtual long RefreshMasterSlaveAttributes(COvraCore*, BYTE*, CQelProgressInfo&) { return 0; }
    virtual long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer);
    // The last status scan's result for the node's own units, without its far nodes.
    long LastNearScanResult() const { return m_lastNearScan; }
    virtual long CompatiblityCheckOfUnitVersions(std::string& report) { return 0; }
    virtual long QueryProtectionEQ(int& protection) {
        protection = 9;
        return 0;
    }
    virtual const QelDefPCode* GetDefPCodePtr() { return nullptr; }
    virtual int GetDefPCodeArrayDim() { return 0; }
    virtual bool IsFEMSupported() { return false; }
    // The wizard of a new file; the program installs the real one. Fills records and count.
    virtual long RunNewFileWizard(Records& records) { return QEL_E_WIZARD_CANCELLED; }

    // Equipment structure
    CQelFePosition* GetEQStructurePtr() { return m_present.empty() ? nullptr : m_present.data(); }
    int GetEQStructureDim() const { return static_cast<int>(m_present.size()); }
    Records& GetPresentRecords() { return m_present; }
    Records& GetAbsentRecords() { return m_absent; }
    CQelFemIF& GetFEM() { return *m_fem; }
    void SetFEM(std::unique_ptr<CQelFemIF> fem) {
        if (fem) m_fem = std::move(fem);
    }
    bool IsFarEndActive() const { return m_farEndActive; }
    // The last SetupNewEQStructure took the node's new units, whatever it read of their items after.
    bool LastRebuildTookUnits() const { return m_rebuildTookUnits; }
    // What the last SetupNewEQStructure did not get: the basic items the node refused (one line each,
    // the item and the node's reason; they show as not read) or the unit version it refused, the hops that had a far node before it,
    // the result of its far-end build and what the far ends failed to give, as the connect lists it.
    const std::vector<std::string>& LastRebuildNotRead() const { return m_rebuildNotRead; }
    const std::vector<int>& FarEndsBeforeLastRebuild() const { return m_rebuildFarEndsBefore; }
    long LastRebuildFarEndResult() const { return m_rebuildFarEndResult; }
    CQelProgressActor& LastRebuildFarNotRead() { return *m_rebuildFarNotRead; }
    void ForgetLastRebuild() {
        m_rebuildTookUnits = false;
        m_rebuildNotRead.clear();
        m_rebuildFarNotRead = std::make_unique<CQelReadFailures>();
        m_rebuildFarEndsBefore.clear();
        m_rebuildFarEndResult = 0;
    }
    CQelReleaseInfo& ReleaseInfo() { return m_releaseInfo; }
    CQel* GetRoot() const { return m_root; }
    void SetCCOInterfaceObject(CQelNodeFileIF* storage) { m_storage = storage; }
    CQelNodeFileIF* GetCCOInterfaceObject() const { return m_storage; }
    CQelSb* FindSb(unsigned fe, unsigned sb);
    CCfgObject* SeekCfgObject(unsigned fe, unsigned itemId, unsigned sb, unsigned fault);
    static CCfgObject* SeekCfgObject(CQel* root, unsigned fe, unsigned itemId, unsigned sb, unsigned fault);
    void CountFes(int& count) const {
        count = 0;
        CQelFe::CountFes(count);
    }
    long IsDirty(bool& dirty);
    void SetDirty(bool dirty) { m_dirty = dirty; }
    // Every edit the model holds that the node has not got, of every kind: the items of the node, its
    // units and its far nodes, the alarm settings, the AUX and PI cross-connections, the tables and the
    // cross-connection banks. names, when given, gets one line per edit (a far node's named after it);
    // without names the walk stops at the first. True when there is any.
    // ProtectionBound: what a changed protection builds anew (the alarm settings, the AUX and PI
    // cross-connections).
    enum class UnsentScope { All, FarOnly, ProtectionBound };
    bool UnsentEdits(std::vector<std::string>* names, UnsentScope scope = UnsentScope::All);
    void ClearAllCfgItemStatus();
    void MarkCfgDwldItems();
    long LookupEQStruct(bool& found, const std::string& key);
    long LookupEQStruct(bool& found, const std::string& key, const Records& records);
    long IsInstalledUnit(bool& installed, const std::string& key, const Records& records);
    long QuerySlotEQSStatus(const std::string& key, int& status, int& type);
    long GetUnitFromEqStruct(int index, std::string& typeName, int& fe, int which, std::string& key);
    long QueryNeedInstallAll(int& need);
    long QueryNeedInstallAll(int& need, int& count);
    long QueryNeedUnitInstall(int& need, int fe, int uninstall);
    long QueryNeedUnitInstall(int& need, BYTE slotByte, int uninstall);
    long DestroyEqStructure();
    // At most kMaxRecords; more is refused with QEL_E_FAIL.
    long SetupEqStructure(const CQelFePosition* records, int count);

    // The node (building, reading, rescanning)
    long ReadEQStructureFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    long ReadEQStructureFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, Records& present,
                                 Records& absent, CQelReleaseInfo* info);
    // The records of an equipment-structure answer; QEL_E_NODE_ANSWER when it is malformed or
    // names no present unit. Nothing is read past answerLength.
    static long ParseEQStructureAnswer(const BYTE* answer, int answerLength, bool longRecords,
                                       Records& present, Records& absent);
    long ReadEQStructureFromNodeEx(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                   Records& present, Records& absent, CQelReleaseInfo& info);
    long ScanEQStructure(COvraCore* link, BYTE* buffer, Records& present, Records& absent, int& changed);
    // What a rebuild does when the node refuses its protection equipment, which the units hang on: a
    // Refresh keeps the model it had and names the refusal; the commissioning wizard builds on, the item
    // not read, for its protection page to have the user choose one.
    enum class RefusedEquipment { KeepsTheModel, LeftToTheUser };
    long SetupNewEQStructure(COvraCore* link, BYTE* buffer, Records present, Records absent,
                             RefusedEquipment refused = RefusedEquipment::KeepsTheModel);
    long ReadUnitVersions(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    // After a rebuild's read of the basic items (the node's and the units' names): each that holds no
    // value of the node's (refused, unanswered, never asked) is marked not read instead of keeping its
    // default.
    void MarkBasicItemsNotRead();
    // Reads the versions of records not installed yet (a rebuild's new structure).
    long ReadUnitVersions(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, Records& records);
    long FenkTunneling(bool& tunnel, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int type);
    long SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                    int skipControl);
    long FreshCCOAttributes(COvraCore* link, CQelProgressInfo& progress, unsigned textId);
    long InstallAll(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    long InstallUnit(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int fe, int uninstall);
    long InstallUnit(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, BYTE slotByte, int uninstall);
    long SetToNormalState(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    long RecreateConnection(COvraCore* link);

    // The node file
    static bool IsKnownDataChunk(const char* tag);
    long ReadConfigurationItems(CQelFile& file);

    // Sending a file model
    // The speed check of a link without a speed of its own: the file's speed for the node's port the
    // link ends on against the node's.
    long CompareNetworkPortSpeed(COvraCore* link, BYTE* buffer, std::string& report, bool& speedOk,
                                 CQelProgressInfo& progress);
    long CompareBaudRates(COvraCore* link, BYTE* buffer, std::string& report, bool& speedOk,
                          CQelProgressInfo& progress);
    long GetNodeProtectionWithoutModel(COvraCore* link, BYTE* buffer, int& protection);
    // progress, when given, takes a refused write into its failure list.
    long SetNodeProtectionWithoutModel(COvraCore* link, BYTE* buffer, const std::string& password,
                                       int protection, CQelProgressInfo* progress = nullptr);
    long SetModelNodeProtection(const std::string& password, int protection);
    long CompareEQStructure(bool& identical, const CQelFePosition* nodeRecords, int nodeCount,
                            CQelProgressInfo& progress, std::string& report);
    // readResult, when given, takes the result of the node's read (a failed read compares as equal).
    bool CompareOperationModes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, long* readResult = nullptr);
    // Writes the file's mode as the node's next one; the node's next mode before is read first and
    // kept for PutBackNextOpMode (a read that fails writes nothing and is returned).
    long EqualizeOpModes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    // Gives the node back the next mode EqualizeOpModes replaced, when the restart that takes it was
    // not made; 0 when nothing is kept.
    long PutBackNextOpMode(COvraCore* link, CQelProgressInfo& progress);
    void SetPortProperties();
    void SetPortProperties(bool fenkPort);
    void ClearPortProperties();
    void ClearPortProperties(bool fenkPort);
    void RemoveProtectionParmsFromCfgDwl();
    // Lists the secrets a file send left as the node has them; reachedOnly: only those the send's
    // walk came to (a send cut short).
    void ReportKeptSecrets(std::string& report, bool reachedOnly = false);
    // Each list of items of the node and its units, with the unit's slot ("NE" for the node) and the
    // sub-block it is of (null for a unit's own list).
    void WalkCfgLists(const std::function<void(const std::string&, const CfgList&, CQelSb*)>& visit);
    // Forgets which secrets an earlier send left as the node had them.
    void ForgetKeptSecrets();
    // The last file send came to its writes of the file's settings; one that stopped before them (at a
    // check, a read, a refusal, a silent node) left nothing of the file on the node.
    bool SendFileReachedWrites() const { return m_sendFileReachedWrites; }
    long MapModelFromEQStructure(const std::string& text, CQelProgressInfo& progress);
    // A confirmation of kConfirmationNotInFile: the file holds none, so the node keeps its own. One
    // other than that, 1 or 2 is a node's own number the file holds, which is never written: the
    // node keeps its own too, and the result names the file's.
    static constexpr int kConfirmationNotInFile = std::numeric_limits<int>::min();
    // written, when given, takes each write's result (Fenk port, then LMP; 0 where nothing was written).
    long SetFileModePortConfirmation(COvraCore* link, BYTE* buffer, int lmp, int fenk,
                                     CQelProgressInfo& progress, std::array<long, 2>* written = nullptr);
    // Each confirmation the file holds none of becomes the node's own, read from it; a read the node
    // refuses is listed and returned (the send cannot put back what it does not know).
    long TakeNodePortConfirmations(COvraCore* link, BYTE* buffer, int& lmp, int& fenk, CQelProgressInfo& progress);
    long SetFileModeNodeProtection(COvraCore* link, BYTE* buffer, std::string& password,
                                   const std::string& newPassword, int newProtection,
                                   CQelProgressInfo& progress);

    // Identity-item indexes, set by the family while it creates the items.
    int m_idxGroupName = -1, m_idxSiteName = -1, m_idxLocation = -1, m_idxNodeName = -1, m_idxFamilyType = -1,
        m_idxNodeType = -1, m_idxFenkBusAddress = -1, m_idxFenkLMPAddress = -1, m_idxCommPort = -1,
        m_idxUserNotes = -1, m_idxProductVersion = -1;
    // Written by the status scan while windows read it.
    std::atomic<int> m_protection[3] = {9, 9, 9};
    int m_protectionWord = 0;

protected:
    long ReadConfigurationItems(CQelFile& file, NeFileStorage* storage);
    long IdentityItem(int index, std::string& out);
    long ReReadNeItem(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, unsigned itemId,
                      unsigned sb);
    // Writes a temporary item made from a definition at unit 0.
    long WriteTempItem(unsigned definitionId, const std::string& value, COvraCore* link, BYTE* buffer,
                       unsigned p1, CQelProgressInfo* progress, CCfgObject** keep = nullptr);
    void Notify();
    // After a rebuild took the node's units: reads their basic items, which a refusal leaves not read
    // and names in LastRebuildNotRead. The read's result.
    long ReadBasicItemsOfRebuild(COvraCore* link, BYTE* buffer);
    // Puts the refusals among LastRebuildNotRead, one line each; nameUnit puts the unit's name first
    // (a failure whose name holds its unit already says it).
    void NoteRebuildRefusals(CQelProgressActor& refused, bool nameUnit);

    CQel* m_root;
    Records m_present;
    Records m_absent;
    bool m_dirty = false;
    CQelReleaseInfo m_releaseInfo;
    std::string m_nodeVariable;
    int m_variableType = -1;
    int m_communicationPort = 0;
    CQelNodeFileIF* m_storage = nullptr;
    std::unique_ptr<CQelFemIF> m_fem;
    long m_lastNearScan = 0;
    bool m_farEndActive = false;
    bool m_rebuildTookUnits = false;
    bool m_sendFileReachedWrites = false;
    std::vector<std::string> m_rebuildNotRead;
    std::vector<int> m_rebuildFarEndsBefore;
    long m_rebuildFarEndResult = 0;
    std::unique_ptr<CQelReadFailures> m_rebuildFarNotRead = std::make_unique<CQelReadFailures>();
    bool m_readAll = false;
    Records m_nodeRecords;  // the node's structure while a file model is sent
    long m_nextModeBefore = -1;  // the node's next mode a file send replaced, -1 none
};

// The longest value a node file may give an item of this kind (without the value's NUL).
std::size_t QelLargestFileValue(const CCfgObject& item);
// Before an item chunk holding a text a damaged file would show (the node's own overlong or
// control-byte text): the chunk that lets the reader take it. True when nothing was needed.
bool QelWriteTextVouch(CQelFile& file, const CCfgObject& item, const std::string& value);

// Level texts of status answers; empty when the answer is too short for the field.
std::string FormatDbmFromBytes(const BYTE* answer, int answerLength, int n);
std::string FormatDbmFromByte(const BYTE* answer, int answerLength);
