// What the Pelta and TRESK network elements share: product codes, the auxiliary fault
// context, item and sub-block making, the protection items of the operation-mode sub-block,
// the protection-state scan and the status getters.
#pragma once
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelCcoQueryIF.h"
#include "NodeModel/QelNe.h"
#include "families/FamilyExtras.h"

class CCfgList;

// One channel of a cross-connection port: the slot byte of the unit that offers it, the channel.
struct QelCcoCapacity {
    BYTE slot;
    BYTE channel;
};

// One slot of a family: its key in the unit tree, its name and its slot byte.
struct QelSlotRow {
    const char* key;
    const char* name;
    BYTE slot;
};

class CQelFamilyNe : public CQelNe, public CQelCcoQueryIF {
public:
    explicit CQelFamilyNe(CQel* root);
    ~CQelFamilyNe() override;

    // CQelNe
    const QelDefPCode* GetDefPCodePtr() override { return m_pcodes.data(); }
    int GetDefPCodeArrayDim() override { return static_cast<int>(m_pcodes.size()); }
    CQelAuxFaultContextIF* GetAuxFaultContext() override { return m_auxFault.get(); }
    bool NeedNodeReleaseInfo() override { return true; }
    long MarkCfgDwldItems(CfgList& items, CQelFe* unit, CQelSb* sb, CQelFault* fault) override;
    long CompatiblityCheckOfUnitVersions(std::string& report) override { return CheckUnitVersions(&report); }
    long QueryProtectionEQ(int& code) override;
    long QueryOperatingModeCo(CCfgObject*& item) override;
    long QueryOperatingModeFut(unsigned& mode) override;
    long QueryOperatingModeFutCo(CCfgObject*& item) override;
    long QueryActiveOUSlotByte(BYTE& slot) override;
    long RefreshNEProtection(COvraCore* link, BYTE* buffer, int& code, CQelProgressInfo* progress);
    long RefreshPrimaryOU(COvraCore* link, BYTE* buffer, int& value, CQelProgressInfo* progress);
    long ReSenseProtectionMethod(int& method, int& methodFut, bool fromNode, COvraCore* link,
                                 CQelProgressInfo* progress) override;
    bool NeedFreshCCOAttributes() override;
    void SetCCOAttributesStatus(int bits) override;
    long FreshCCOAttributes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                            unsigned textId) override;

    long TransSlotToSlotname(const std::string& key, std::string& name) override {
        return SlotKeyToName(SlotTable(), name, key);
    }
    long TransSlotToSlotByte(const std::string& key, BYTE& slot) override {
        return SlotKeyToByte(SlotTable(), slot, key);
    }
    long TransSlotByteToSlotname(BYTE slot, std::string& name) override {
        return SlotByteToName(SlotTable(), name, slot);
    }
    // Lookups in a family's slot table; a name not found is left as it was, a byte becomes 0.
    static long SlotKeyToName(std::span<const QelSlotRow> rows, std::string& name, const std::string& key);
    static long SlotKeyToByte(std::span<const QelSlotRow> rows, BYTE& slot, const std::string& key);
    static long SlotByteToName(std::span<const QelSlotRow> rows, std::string& name, BYTE slot);

    // Without a report the check stops at the first incompatible unit.
    virtual long CheckUnitVersions(std::string* report) = 0;
    long GetRadios(std::vector<CQelFe*>& radios);
    virtual long QueryMasterIU(CQelFe*& unit) = 0;
    long GetMasterIndoorUnit(CQelFe*& unit, int, int) {
        unit = nullptr;
        return QueryMasterIU(unit);
    }
    BYTE GetMasterSlotByte() const { return m_masterSlot; }

    // Protection-state scan and the status words it keeps.
    long ScanStatusOnlyNE(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer);
    // Takes a protection-state reply of received bytes apart: active indoor unit, transmitter
    // and receiver state, unknown values as 9. 0, or the failure.
    static long DecodeProtectionState(const BYTE* reply, int received, int state[3]);
    int ScannedActiveIU() const { return m_protection[0]; }
    int ScannedTransmitter() const { return m_protection[1]; }
    int ScannedReceiver() const { return m_protection[2]; }
    long QScTarvex(int what, BYTE slot, int bus, int& value);
    long QScTarvexRxLock(BYTE slot, int bus, int& v) { return QScTarvex(0, slot, bus, v); }
    long QScTarvexInUse(BYTE slot, int bus, int& v) { return QScTarvex(1, slot, bus, v); }
    long QScTarvexConnection(BYTE slot, int bus, int& v) { return QScTarvex(2, slot, bus, v); }
    long QScTarvexLED(BYTE slot, int bus, int& v) { return QScTarvex(3, slot, bus, v); }
    long QScTarvexRxAIS(BYTE slot, int bus, int& v) { return QScTarvex(4, slot, bus, v); }
    long QScTarvexAFMM(BYTE slot, int bus, int& v) { return QScTarvex(5, slot, bus, v); }
    long QScRadioRxLevel(BYTE slot, std::string& level);
    long QScRadioBERStatus(BYTE slot, unsigned& status);

    // Tarvex bus items of a unit (sub-block bus): capacity code 1-4, use 1-2, BFI connection 0-3.
    long QueryTarvexCapacity(CQelFe* unit, int& code, unsigned bus);
    long QueryTarvexUse(CQelFe* unit, int& use, unsigned bus);
    long QueryTarvexBFIConnection(CQelFe* unit, int& bfi, unsigned bus);
    static int ChannelsOfCapacity(int code);
    long GenerateCcoPortBFICapacityInformation(CQelFe* unit, int protection, int bus, int port,
                                               int capacityCode, int& count, QelCcoCapacity* list,
                                               int capacity);
    long GetFeFromTV(unsigned fe, int bus, unsigned& result);
    // A MAIN endpoint number is a channel of a 2 Mbit/s unit plus its slot's offset (0, 4, 8).
    static bool CHECK_CCO_ENDPOINT_MAIN(const QelCcoCapacity* list, int count, int channel);
    // The port's name; index picks the MAIN unit (slot 4, 1, 2, 3).
    virtual long QueryCcoPortName(int port, std::string& name, int index) = 0;
    long QueryCcoPortName(int port, std::string& name) override { return QueryCcoPortName(port, name, 0); }

    // The version of the network element (its indoor unit's) is in a compatibility list.
    bool InNeList(unsigned list);

protected:
    virtual std::span<const QelSlotRow> SlotTable() const = 0;
    // The compatibility list of the versions that keep a future protection setting.
    virtual unsigned FutureList() const = 0;
    // The operating mode of a protection code.
    virtual unsigned OperatingModeOf(int code) const = 0;
    // The outdoor unit that is active when the primary item says 2, by operating mode (0xFF: none).
    virtual BYTE SecondOUSlot(unsigned mode) const = 0;
    // The active outdoor unit's slot byte after a primary item (0xFF when none or not fitted).
    long ActiveOU(CCfgList* item, unsigned mode, BYTE& slot);
    // After a protection change: the cross-connection attributes when they need it, else result.
    long FreshCCOAfterSense(COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                            bool stopAtFirstFailure, long result);
    // The type number of the family's indoor unit (1 or 11) and its tunnelling check's type.
    virtual int IndoorType() const = 0;
    // Indoor units tell the families apart: ORVU 19 (1) or TRESK (11).
    bool IsOwnUnitType(int type) const override { return (type != 1 && type != 11) || type == IndoorType(); }
    virtual bool ValidProtectionCode(int code) const = 0;
    // The sub-block class of the family's node sub-blocks.
    virtual CQelSb* MakeNeSb(unsigned definitionId) = 0;
    // What the protection-state scan changes besides the status words.
    virtual void OnActiveUnitScanned(int) {}

    struct VersionCheck {
        int type;
        unsigned list;
        const char* family;
    };
    long CheckUnitVersions(std::string* report, const VersionCheck* checks, int count);

    // What a family's destructor drops while its own overrides still answer: sub-blocks, units,
    // items and the fault context.
    void DeleteNeParts();

    // Appends an item; index, when given, gets its place in the item list. A table item that
    // no one makes is left out.
    long AddNeItem(unsigned definitionId, CfgItemKind kind, unsigned listId = 0, int* index = nullptr);
    long AddTableItem(QelTableItem kind, unsigned definitionId);
    CCfgList* NeList(unsigned guid);
    // What every port query needs first: the protection equipment and the master indoor unit.
    long PortPrelude(int& protection, CQelFe*& master) {
        const long r = QueryProtectionEQ(protection);
        return r < 0 ? r : QueryMasterIU(master);
    }
    // Gets a work buffer and reads the unit structure from the node.
    long ReadNodeStructure(COvraCore* link, std::vector<BYTE>& work, Records& present, Records& absent);
    // Puts the structure read from the node in place: unit versions, the new unit tree (the old
    // one back on failure), protection, mandatory items and far nodes.
    long InstallEQStructure(COvraCore* link, BYTE* buffer, Records present, Records absent);
    // Makes a node sub-block and appends it (or inserts it by number when sorted).
    long AddNeSb(unsigned definitionId, bool sorted = false);
    // Node sub-blocks 1 and 73 follow the protection equipment.
    long AdjustSBs(int code, unsigned list);
    // Reads one operation-mode item (sub-block 72) into its attribute.
    long RefreshOperationItem(COvraCore* link, BYTE* buffer, unsigned guid, int& value,
                              CQelProgressInfo* progress, bool readOnce);
    // Reads the tarvex items of the bus sub-blocks of unit.
    long RefreshTarvexItems(COvraCore* link, BYTE* buffer, CQelFe* unit, std::initializer_list<unsigned> sbs,
                            CQelProgressInfo* progress);
    long ScanRadio(CQelFe* radio, bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer);

    std::vector<std::string> m_codeTexts;
    std::vector<QelDefPCode> m_pcodes;
    std::unique_ptr<CQelAuxFaultContextIF> m_auxFault;
    // The status scan learns it on the poller thread; the UI thread reads it.
    std::atomic<BYTE> m_masterSlot{0};
};

// Keeps a sequence of node reads going after a failure that went into the failure list,
// unless the sink asks to stop at the first failure.
class CQelFailureTracker {
public:
    explicit CQelFailureTracker(CQelProgressInfo* progress)
        : m_progress(progress), m_stop(progress && progress->CheckOption(1)) {}
    void Before() { m_count = failures(); }
    // True when the sequence may go on after result.
    bool GoOn(long result) const { return result >= 0 || (!m_stop && failures() > m_count); }
    bool StopAtFirstFailure() const { return m_stop; }

private:
    int failures() const { return m_progress ? m_progress->GetCountOfFailedItems() : 0; }
    CQelProgressInfo* m_progress;
    bool m_stop;
    int m_count = 0;
};
