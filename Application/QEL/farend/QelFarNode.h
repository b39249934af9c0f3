// The far end of one hop: the far network element as the near node's far-end manager unit
// relays it. The base builds what all far node types share; the types supply the factories,
// the slot scheme and the node-level status.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "NodeModel/FePosition.h"
#include "NodeModel/LoopbackStrategies.h"
#include "NodeModel/Qel.h"
#include "farend/HopInfo.h"
#include "farend/QelFarFe.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNameCache.h"

class CQelFem;
class CQelFarIndoorUnit;

enum eQueryOperationOpts { qoo_swdl = 0, qoo_alarms = 1, qoo_performance = 2, qoo_names = 4 };

// Option of CQelFarNode::QueryFEConfiguration: every unit of the far node's equipment structure,
// also those the far model has no object for (radios under a TV unit, DAV, 2M units, an unmanaged
// radio), by the FE number and type the far node gave.
constexpr unsigned kQueryEveryGivenUnit = 0x20;

class CQelFarNode : public CQelFarFe, public CQelFarIdentificationIF2, public CQelLoopbackFarNodeIF {
public:
    using Records = std::vector<CQelFePosition>;
    static constexpr int kBufferSize = 4096;

    explicit CQelFarNode(int hop);
    ~CQelFarNode() override;

    using CQelFarFe::GetFeName;
    using CQelFarIdentificationIF2::GetIdentificationIF;

    // CQelFarFe
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;

    virtual long GetQueryFEConfigurationOptions(int kind, unsigned& options);
    virtual long CustomBuild(hop_info& info, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    virtual long ScanStatusOnlyNE(bool& changed, COvraCore* link, CQelProgressInfo& progress,
                                  BYTE* buffer) = 0;
    virtual void TransSlotToSlotname(std::string& name, const std::string& key) = 0;
    virtual void TransSlotToSlotByte(unsigned char& slot, const std::string& key) = 0;
    virtual void TransSlotByteToSlotname(std::string& name, unsigned char slot) = 0;
    virtual long GetOuParams(unsigned& unit, unsigned& index, unsigned char slot);
    long QueryOUBFIConnection(BYTE slot, int& connection) override = 0;
    virtual long CreateCfgItemsOnUnitVersions(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    virtual long BirthFarFe(CQelFarFe*& unit, int type) = 0;
    virtual long BirthFarHop(CQelFarHop*& hop, hop_info_item* item) = 0;
    virtual long CheckFenkTunneling(bool& tunnelling, COvraCore* link, BYTE* buffer,
                                    CQelProgressInfo& progress);
    virtual int FindEQS(unsigned char slot) { return -1; }
    virtual int GetNumberOfIUs() { return 0; }
    virtual void InitalizeStatusScan() {}
    virtual bool IsIndoorUnit(int type) { return false; }
    virtual long QScTransmitterOU(bool& both, unsigned char& first, unsigned char& second) = 0;
    virtual long QScReceiverOU(bool& both, unsigned char& first, unsigned char& second) = 0;

    // CQelLoopbackFarNodeIF
    CQelFe* GetIndoorUnit(int side) override;
    bool GetHopRadioSlotByte(int side, BYTE& slot) override;
    CQelFarFe* FindFe(BYTE slot) override;

    const CQelFePosition* GetEQStructurePtr() const { return m_eqs.empty() ? nullptr : m_eqs.data(); }
    int GetEQStructureDim() const { return static_cast<int>(m_eqs.size()); }
    const Records& GetEQStructure() const { return m_eqs; }
    const Records& GetSecondEQStructure() const { return m_eqs2; }
    CQelFem* GetFEM() const { return m_fem; }
    void SetFEM(CQelFem* fem) { m_fem = fem; }
    // The result of the last read of its units' fault status (0: read); the equipment window shows
    // their alarm LEDs as not read while it is a failure.
    void SetFaultStatusResult(long result) { m_faultStatusResult = result; }
    long GetFaultStatusResult() const { return m_faultStatusResult; }
    void EnableStatusScan() { m_scan = true; }
    void DisableStatusScan() { m_scan = false; }
    bool IsStatusScanEnabled() const { return m_scan; }
    CQelFarHop* GetHop() const { return m_hopObject; }
    long GetIndoorUnit(CQelPtrDoublet<CQelFarFe>& units);
    CQelFarFe* GetPluginUnit(int index) const { return index >= 0 && index < 6 ? m_plugins[index] : nullptr; }
    int GetProtectionMode() const { return m_protectionMode; }
    unsigned char GetManagingIUSlotByte() const { return m_managingIU; }
    void GetProtectionUnitStatus(int& activeIU, int& transmitter, int& receiver) const {
        activeIU = m_protStatus[0];
        transmitter = m_protStatus[1];
        receiver = m_protStatus[2];
    }

    // Names through the caches.
    long QueryFeName(std::string& name, unsigned fe, COvraCore* link) {
        return m_feCache.QueryFeName(name, fe, link);
    }
    long QueryFeName(CCfgString*& item, unsigned fe) { return m_feCache.QueryFeName(item, fe); }
    long QuerySbName(std::string& name, unsigned fe, unsigned sb, COvraCore* link) {
        return m_sbCache.QuerySbName(name, fe, sb, link);
    }
    long QuerySbName(CCfgProtocolString*& item, unsigned fe, unsigned sb) {
        return m_sbCache.QuerySbName(item, fe, sb);
    }
    bool CachedSbName(std::string& name, unsigned fe, unsigned sb) const { return m_sbCache.CachedName(fe, sb, name); }
    CQelFeNameCache& FeNameCache() { return m_feCache; }
    CQelSbNameCache& SbNameCache() { return m_sbCache; }

    // Lookups: FE number 0 is the far node itself.
    CQelFarFe* FindFeNr(unsigned fe);
    int FindFeEQIndex(unsigned char slot);
    long QueryFeType(std::string& text, unsigned fe);
    // Lists the far node's units (far FE numbers). records may be null (count only); otherwise
    // *count holds its capacity in entries on entry.
    long QueryFEConfiguration(unsigned options, FE_DATA* records, int* count);
    // The name of far unit fe as QueryFEConfiguration gives it with kQueryEveryGivenUnit: the model
    // unit's, else its slot and the type the far node gave. QEL_E_NO_FE when the far node gave none.
    long QueryGivenUnitName(unsigned fe, std::string& name);
    // Its type: the model unit's type name, else the type the far node gave.
    long QueryGivenUnitType(unsigned fe, std::string& type);
    // Its slot name: the model unit's, else the one of the position the far node gave (empty when the
    // slot scheme has no name for it).
    long QueryGivenUnitSlot(unsigned fe, std::string& slot);
    // The far FE numbers of every unit the far node gave, with the options of the query kind (units
    // the far model holds no object for too).
    long QueryGivenUnits(int kind, std::vector<unsigned>& units);
    long IsDirty(bool& dirty);
    // Units in lookup order: hop radios A and B, indoor units A and B, plug-ins 1..6 (null where none).
    std::vector<CQelFarFe*> Units();
    // Named by its hop: its own name item may be unread, or the very edit being named.
    std::string NameForUser();

    // The records of an equipment-structure answer: far-end type names first, then near-end
    // ones; unknown types are skipped. QEL_E_NODE_ANSWER when the answer is malformed or holds
    // no present unit; nothing is read past answerLength.
    static long ParseEQStructureAnswer(const BYTE* answer, int answerLength, bool longRecords,
                                       Records& present, Records& absent);

protected:
    long SelfBuild(hop_info& info, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    long ReadEQStructureFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    long GetStructureReleaseNumber(std::string& release, COvraCore* link, BYTE* buffer,
                                   CQelProgressInfo& progress);
    long QueryProtectionEQ(int& code, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    long GetManagedRadioEQIndexes(int indexes[2], int bus, int farProtection);
    long BuildIUModel(hop_info& info, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    long BuildPluginModel(hop_info& info, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    long BuildHopModel(hop_info& info, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    void DestroyEqStructure();
    // The given buffer, or own sized as a work buffer; null when that fails.
    static BYTE* WorkBuffer(BYTE* given, std::vector<BYTE>& own);
    // A far unit of a record's type: parent, FE number and slot byte set; null when the type
    // has no class here.
    long MakeUnit(CQelFarFe*& unit, const CQelFePosition& record, int type, unsigned char slot);
    unsigned char NearSlotByte(const CQelFePosition& record);
    // The model's unit of a record; null when the model holds none.
    CQelFarFe* UnitOfRecord(const CQelFePosition& record);
    long RecordUnitName(const CQelFePosition& record, CQelFarFe* unit, std::string& name);
    // The record of far unit fe of the equipment structure and the model's unit of it (may be null).
    const CQelFePosition* GivenRecord(unsigned fe, CQelFarFe*& unit);
    static std::string RecordTypeName(const CQelFePosition& record);

    Records m_eqs;
    bool m_dirty = false;
    Records m_eqs2;
    std::atomic<bool> m_scan{false};  // set by the equipment window, read by the status scan
    std::atomic<long> m_faultStatusResult{0};  // set by the fault poll, read by the equipment window
    int m_protStatus[3] = {9, 9, 9};
    int m_protectionMode = 0;
    unsigned char m_managingIU = 0;
    CQelFarFe* m_iu[2] = {nullptr, nullptr};
    CQelFarFe* m_plugins[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    CQelFarHop* m_hopObject = nullptr;
    CQelFem* m_fem = nullptr;
    CQelFeNameCache m_feCache;
    CQelSbNameCache m_sbCache;
};
