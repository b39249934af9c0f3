// The network element of the Pelta node family ("Vantor 19"): two indoor-unit positions with
// their plug-in units and radios, protection, cross-connection port data and status scan.
#pragma once
#include "families/FamilyNe.h"

// Answers questions about a node by finding units by slot and by turning the protection code into
// an operating mode, on which radio pairs, item names and port data depend. The port queries start
// from the master indoor unit, remembered as a slot in m_masterSlot. From there buses 1 and 2 are
// reached on the master itself, 3 and 4 on its slot-3 plug-in unit. ReSenseProtectionEQ renews the
// protection code, then the master, then the bus connections; later steps rely on the earlier
// ones. The QSc methods answer from scan status already held.
class CQelPeltaNe : public CQelFamilyNe {
public:
    explicit CQelPeltaNe(CQel* root);
    ~CQelPeltaNe() override;

    // Identification and structure
    long GetVgName(std::string& name) override;
    long GetVersion(std::string& version) override;
    long CreateCfgItems() override;
    long CreateSbs() override;
    long CheckFenkTunneling(bool& tunnel, COvraCore* link, BYTE* buffer,
                            CQelProgressInfo& progress) override {
        return FenkTunneling(tunnel, link, buffer, progress, 1);
    }
    long BuildNewEQStructure(COvraCore* link, std::uint32_t& found, std::uint32_t request) override;
    long CreateFileFromWizard(CQelFePosition* records, CQelFePosition* stored, unsigned count,
                              unsigned storedCount, unsigned mode) override;
    bool IsORVUBasedNode() override { return true; }
    bool IsFEMSupported() override { return InNeList(46); }
    long CheckUnitVersions(std::string* report) override;
    using CQelFamilyNe::CheckUnitVersions;
    long QueryPMReset(unsigned fe, bool& supported);
    // The object stays owned by m_auxCC. Callers must allow for null, as ReSenseProtectionEQ does.
    CQelAuxCCContextIF* GetAuxCrossConnectionContext() override { return m_auxCC.get(); }

    static long StaTransSlotToSlotname(std::string& name, const std::string& key) {
        return SlotKeyToName(Slots(), name, key);
    }
    static long StaTransSlotToSlotByte(BYTE& slot, const std::string& key) {
        return SlotKeyToByte(Slots(), slot, key);
    }
    static long StaTransSlotByteToSlotname(std::string& name, BYTE slot) {
        return SlotByteToName(Slots(), name, slot);
    }
    // One slot table serves both the static translations above and the SlotTable override, so a
    // changed row reaches both.
    static std::span<const QelSlotRow> Slots();

    // Protection and operating mode
    long AdjustToNewProtectionEQ(int code) override;
    long QueryOperatingMode(unsigned& mode) override;
    static unsigned CfgObjectOperatingMode2QelVar(int code);
    long QueryActiveOUSlotByteFut(BYTE& slot) override;
    long QueryActiveIUSlotByte(BYTE& slot) override;
    // Uses the remembered slot and picks a position only when none is remembered. It fails when
    // the unit in that slot is gone, without trying the other position.
    long QueryMasterIU(CQelFe*& unit) override;
    long RefreshMasterSlaveAttributes(COvraCore*, BYTE*, CQelProgressInfo&) override;
    // Returns 0 in every case: a unit that is no radio, or a mode that can't be read, simply gives
    // false.
    long IsProtectedRadio(unsigned fe, bool& isProtected);
    long IsProtectedRadioFut(unsigned fe, bool& isProtected);
    // feA, feB and secondActive are written only when isProtected comes back true, so test that
    // first.
    long QueryProtectedRadioPairInfo(unsigned fe, bool& isProtected, int& secondActive, unsigned& feA,
                                     unsigned& feB);
    long QueryProtectedRadioPairInfoFut(unsigned fe, bool& isProtected, int& secondActive, unsigned& feA,
                                        unsigned& feB);
    long QueryProtectedIUPairInfo(unsigned fe, bool& isProtected, int& secondActive, unsigned& feA,
                                  unsigned& feB);
    long ReSenseProtectionEQ(int& code, bool fromNode, COvraCore* link, CQelProgressInfo* progress,
                             bool skipAttributes, int) override;
    long RefreshProtSensitiveAttributes(COvraCore* link, BYTE* buffer, CQelFe* unit,
                                        CQelProgressInfo* progress);
    long RefreshProtSensitiveAttributesSlave(COvraCore* link, BYTE* buffer, CQelFe* unit,
                                             CQelProgressInfo* progress);
    long SetDefaultCCOAttributes(int code, CQelFe* master, CQelFe* masterPlugIn, CQelFe* slave,
                                 CQelFe* slavePlugIn);

    // Cross-connection port data (nothing here talks to the node). capacity: entries of list.
    long QueryCcoPortCapacity(int port, int& count, QelCcoCapacity* list, int capacity = 0) override;
    // Adds to count instead of setting it, so the caller zeroes it first. A null list only counts;
    // with a list, capacity must leave room for each whole unit.
    long GenerateCcoPortMainCapacityInformation(CQelFe* master, int& count, QelCcoCapacity* list,
                                                int capacity);
    long QueryCcoPortTypeData(int port, unsigned long& type) override;
    long GenerateCcoPortMainTypeData(CQelFe* master, unsigned long& type);
    using CQelFamilyNe::QueryCcoPortName;
    long QueryCcoPortName(int port, std::string& name, int index) override;
    long GetCcoPortMainName(CQelFe* master, std::string& name, int index);
    long QueryCcoFe(unsigned& fe);
    long IsCcoLineValid(unsigned m, int typeA, int channelA, int typeB, int channelB);
    long GetBFICapacities(unsigned m, int& bfi1, int& bfi2, int& bfi3);
    long QueryCcoTarvexBFIConnection(int fe, int bus, int& bfi) override;
    long QueryCcoTarvexInUseFlag(int bus, int& inUse) override;
    // iu 0 means the master, 1 and 2 the indoor unit in that position. A result of 0 can still
    // leave radioFe at -1, when the bus has no connection or its radio is missing.
    long QueryTarvexRadio(unsigned bus, unsigned& radioFe, int iu) override;
    long QueryRadioCapacityParams(CCfgList*& item, unsigned& fe, unsigned& bus, BYTE radioSlot);

    // Status scan
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    // Gives slot 0, still with result 0, when the scan word names neither position or the named
    // unit isn't in the model.
    long QScActiveIU(BYTE& slot);
    // Word 0 gives both slots, 1 or 2 a single slot in first, another value none. For example,
    // word 2 gives first = 0x26 in mode 2 and 0x17 otherwise.
    long QScTransmitterOU(bool& both, BYTE& first, BYTE& second) {
        return QScOU(m_protection[1], both, first, second);
    }
    long QScReceiverOU(bool& both, BYTE& first, BYTE& second) {
        return QScOU(m_protection[2], both, first, second);
    }
    long GetConnectedRadio(BYTE slot, int bus, int& type, CQelFe*& radio);
    // QEL_E_HOP_NOT_READ means the bus status is unread or its last read failed. Callers must keep
    // that apart from up = false.
    long QScHopUp(BYTE slot, int bus, bool& up);

protected:
    std::span<const QelSlotRow> SlotTable() const override { return Slots(); }
    unsigned FutureList() const override { return 9; }
    unsigned OperatingModeOf(int code) const override { return CfgObjectOperatingMode2QelVar(code); }
    BYTE SecondOUSlot(unsigned mode) const override { return mode == 1 ? 0x17 : mode == 2 ? 0x26 : 0xFF; }
    int IndoorType() const override { return 1; }
    // SetDefaultCCOAttributes accepts the same four codes, so a new code has to be added in both
    // places. 9 is also the value the protection queries start from.
    bool ValidProtectionCode(int code) const override {
        return code == 1 || code == 2 || code == 3 || code == 9;
    }
    CQelSb* MakeNeSb(unsigned definitionId) override;
    void OnActiveUnitScanned(int active) override;

private:
    long QScOU(int word, bool& both, BYTE& first, BYTE& second);
    // A missing plug-in unit is no error: the result is 0 and plugIn is null, so callers test the
    // pointer.
    long MasterPlugIn(CQelFe* master, CQelFe*& plugIn);
    long QueryMasterPelta(CQelFe*& unit);
    // Capacity code and BFI connection of a bus: 0 read, 1 pass the bus over, negative stop.
    long ReadBus(CQelFe* master, CQelFe* plugIn, int bus, int& code, int& bfi);
    // Channels of master buses 1, 2 and plug-in buses 3, 4 (0 where missing).
    long BusCapacities(int& m1, int& m2, int& p3, int& p4);
    // Channels of a bus's capacity item (0 when missing).
    int BusChannels(CQelFe* unit, unsigned bus);
    // The bus's unit: the master for buses 1 and 2, its slot-3 plug-in unit for 3 and 4.
    CQelFe* BusUnit(CQelFe* master, CQelFe* plugIn, int bus) { return bus <= 2 ? master : plugIn; }

    std::unique_ptr<CQelAuxCCContextIF> m_auxCC;
};
