// The network element of the TRESK node family ("Vantor TRESK"): one indoor unit with three
// tarvex buses and two outdoor units.
#pragma once
#include "families/FamilyNe.h"

// The protected overrides give the base class what is particular to this node: slot table, indoor
// unit type 11, valid protection codes and the second radio's slot. The public part holds the
// queries and the changes to the model, which rely on the same slots.
class CQelTRESKNe : public CQelFamilyNe {
public:
    explicit CQelTRESKNe(CQel* root);
    ~CQelTRESKNe() override;

    long GetVgName(std::string& name) override;
    long GetVersion(std::string& version) override;
    long CreateCfgItems() override;
    long CreateSbs() override;
    long CheckFenkTunneling(bool& tunnel, COvraCore* link, BYTE* buffer,
                            CQelProgressInfo& progress) override {
        return FenkTunneling(tunnel, link, buffer, progress, 11);
    }
    long BuildNewEQStructure(COvraCore* link, std::uint32_t& found, std::uint32_t request) override;
    bool IsFEMSupported() override { return InNeList(47); }
    // Declaring this hides the base overloads of the same name; the using-declaration below brings
    // them back, and the implementation needs the three-argument one.
    long CheckUnitVersions(std::string* report) override;
    using CQelFamilyNe::CheckUnitVersions;
    long QueryPMReset(unsigned fe, bool& supported);

    // These three conversions are static and need no node object. All search the table from
    // Slots(): key "17" leads to "OU2" and 0x17, and byte 0x10 to "IU".
    static long StaTransSlotToSlotname(std::string& name, const std::string& key) {
        return SlotKeyToName(Slots(), name, key);
    }
    static long StaTransSlotToSlotByte(BYTE& slot, const std::string& key) {
        return SlotKeyToByte(Slots(), slot, key);
    }
    static long StaTransSlotByteToSlotname(std::string& name, BYTE slot) {
        return SlotByteToName(Slots(), name, slot);
    }
    // The span views a constant table with static lifetime, so it stays valid after the call.
    static std::span<const QelSlotRow> Slots();

    long AdjustToNewProtectionEQ(int code) override;
    long QueryOperatingMode(unsigned& mode) override;
    // Only code 2 is the protected mode 1; all others give 0, even the -1 of a missing item, so
    // validity has to be checked apart with ValidProtectionCode.
    static unsigned CfgObjectOperatingMode2QelVar(int code) { return code == 2 ? 1 : 0; }
    long QueryActiveOUSlotByteFut(BYTE& slot) override;
    long QueryActiveIUSlotByte(BYTE& slot) override;
    long QueryMasterIU(CQelFe*& unit) override;
    long IsProtectedRadio(unsigned fe, bool& isProtected);
    long QueryProtectedRadioPairInfo(unsigned fe, bool& isProtected, int& secondActive, unsigned& feA,
                                     unsigned& feB);
    long ReSenseProtectionEQ(int& code, bool fromNode, COvraCore* link, CQelProgressInfo* progress,
                             bool skipAttributes, int) override;
    long RefreshProtSensitiveAttributes(COvraCore* link, BYTE* buffer, CQelFe* unit,
                                        CQelProgressInfo* progress);
    long SetDefaultCCOAttributes(int code, CQelFe* indoorUnit);

    long IsProtectedRadioFut(unsigned fe, bool& isProtected);
    long QueryProtectedRadioPairInfoFut(unsigned fe, bool& isProtected, int& secondActive, unsigned& feA,
                                        unsigned& feB);

    // Cross-connection port data: no MAIN port, BFI 1 to 3 from the indoor unit's three buses.
    long QueryCcoPortCapacity(int port, int& count, QelCcoCapacity* list, int capacity = 0) override;
    // These three MAIN-port functions succeed without writing their outputs, so the caller must
    // preset them: QueryCcoPortTypeData clears type first, while QueryCcoPortName leaves the
    // caller's name as it was.
    long GenerateCcoPortMainCapacityInformation(CQelFe*, int&, QelCcoCapacity*, int) { return 0; }
    long GenerateCcoPortMainTypeData(CQelFe*, unsigned long&) { return 0; }
    long GetCcoPortMainName(CQelFe*, std::string&, int) { return 0; }
    long QueryCcoPortTypeData(int port, unsigned long& type) override;
    using CQelFamilyNe::QueryCcoPortName;
    long QueryCcoPortName(int port, std::string& name, int index) override;
    // Answers 1 without looking whether such a unit is in the model.
    long QueryCcoFe(unsigned& fe) {
        fe = 1;
        return 0;
    }
    long IsCcoLineValid(unsigned m, int typeA, int channelA, int typeB, int channelB);
    long QueryCcoTarvexBFIConnection(int fe, int bus, int& bfi) override;
    long QueryCcoTarvexInUseFlag(int bus, int& inUse) override;
    long QueryTarvexRadio(unsigned bus, unsigned& radioFe, int iu) override;
    long GetBFICapacities(unsigned m, int& bfi1, int& bfi2, int& bfi3);
    long QueryRadioCapacityParams(CCfgList*& item, unsigned& fe, unsigned& bus, BYTE radioSlot);
    long GetFeFromTV(unsigned fe, int bus, unsigned& result);

    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    long QScActiveIU(BYTE& slot);
    // The transmitter side reads m_protection[1], the receiver side below m_protection[2]; QScOU
    // decodes both alike, so the two can name different radios.
    long QScTransmitterOU(bool& both, BYTE& first, BYTE& second) {
        return QScOU(m_protection[1], both, first, second);
    }
    long QScReceiverOU(bool& both, BYTE& first, BYTE& second) {
        return QScOU(m_protection[2], both, first, second);
    }
    long GetConnectedRadio(BYTE slot, int bus, int& type, CQelFe*& radio);
    // Only slot 0x10 is accepted. QEL_E_HOP_NOT_READ means the state is unknown, not that the hop
    // is down, although up is false in both cases.
    long QScHopUp(BYTE slot, int bus, bool& up);

protected:
    // Lets base class code, which holds only the object, reach the same table as the static
    // conversions.
    std::span<const QelSlotRow> SlotTable() const override { return Slots(); }
    unsigned FutureList() const override { return 10; }
    unsigned OperatingModeOf(int code) const override { return CfgObjectOperatingMode2QelVar(code); }
    // Mode 1 is the only one with a second radio; 0xFF stands for none.
    BYTE SecondOUSlot(unsigned mode) const override { return mode == 1 ? 0x17 : 0xFF; }
    int IndoorType() const override { return 11; }
    // QueryOperatingMode fails on any code outside these three, which covers the -1 it uses for a
    // missing item.
    bool ValidProtectionCode(int code) const override { return code == 1 || code == 2 || code == 9; }
    CQelSb* MakeNeSb(unsigned definitionId) override;

private:
    // Gives 0 for a radio that is named by word but missing as first; the result is 0 in every
    // case, so callers must look at the slots.
    long QScOU(int word, bool& both, BYTE& first, BYTE& second);
};
