// A far end that is a VAMO radio-relay interface module: one interface unit with up to two
// outdoor units, reached through the module's own far-end manager unit.
#pragma once
#include <string>

#include "CfgItems/CfgString.h"
#include "farend/QelFarNode.h"

// A text item that drops the trailing white space the module pads its answers with.
class CVAMOCfgString : public CCfgString {
public:
    using CCfgString::CCfgString;
    bool HasSplitRead() const override { return false; }
    long ReadOnceFromNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                          unsigned int p2) override;
};

class CQelFarHurnVamoIU : public CQelFarIndoorUnit {
public:
    explicit CQelFarHurnVamoIU(int hop);
    long CreateCfgItems() override;
    // The far-end type the module's record carries.
    int IsA() override { return 18; }
    long CreateSbs() override;
    long ScanStatus(bool&, COvraCore*, CQelProgressInfo&, BYTE*) override { return 0; }
    void GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) override {
        a = 1624;
        b = 1625;
        c = 1622;
    }
    bool GetSWDLContinueSupport() override;
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore* link, int index, int& channel) override;
    bool QueryFeSupportSWDLFenkChannels() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                             std::string& version) override;
    using CQelFarFe::ReadVersionFromNode;

private:
    bool InList(unsigned list);
};

// A sub-block of the interface unit; its type number is its definition id.
class CQelFarHurnVamoSb : public CQelSb {
public:
    CQelFarHurnVamoSb(CQelFarFe* parent, unsigned definitionId, bool identification)
        : CQelSb(parent, definitionId, identification) {}
    int IsA() override { return static_cast<int>(GetDefinitionId()); }
    long CreateCfgItems() override;
};

class CQelFarHurnVamoNode : public CQelFarNode {
public:
    explicit CQelFarHurnVamoNode(int hop);

    long CreateCfgItems() override;
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                             std::string& version) override;
    using CQelFarFe::ReadVersionFromNode;

    long GetQueryFEConfigurationOptions(int kind, unsigned& options) override;
    long CustomBuild(hop_info& info, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) override;
    long ScanStatusOnlyNE(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    void TransSlotToSlotname(std::string& name, const std::string& key) override {
        StaTransSlotToSlotname(name, key);
    }
    void TransSlotToSlotByte(unsigned char& slot, const std::string& key) override {
        StaTransSlotToSlotByte(slot, key);
    }
    void TransSlotByteToSlotname(std::string& name, unsigned char slot) override {
        StaTransSlotByteToSlotname(name, slot);
    }
    long GetOuParams(unsigned& unit, unsigned& index, unsigned char slot) override;
    long QueryOUBFIConnection(BYTE slot, int& connection) override;
    long BirthFarFe(CQelFarFe*& unit, int type) override;
    long BirthFarHop(CQelFarHop*& hop, hop_info_item* item) override;
    long CheckFenkTunneling(bool& tunnelling, COvraCore* link, BYTE* buffer,
                            CQelProgressInfo& progress) override;
    int FindEQS(unsigned char slot) override { return GetEQIndexBySlot(slot); }
    int GetNumberOfIUs() override { return 1; }
    void InitalizeStatusScan() override;
    bool IsIndoorUnit(int type) override { return type == 18; }
    long QScTransmitterOU(bool& both, unsigned char& first, unsigned char& second) override;
    long QScReceiverOU(bool& both, unsigned char& first, unsigned char& second) override;

    static void StaTransSlotToSlotname(std::string& name, const std::string& key);
    static void StaTransSlotByteToSlotname(std::string& name, unsigned char slot);
    static void StaTransSlotToSlotByte(unsigned char& slot, const std::string& key);

    // The interface unit of the equipment structure: its unit number and slot byte.
    long GetIndoorUnitFESlot(unsigned& fe, unsigned char& slot);
    int GetEQIndexBySlot(unsigned char slot);
    long ReadVamoEQStructure(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress);
    long QueryProtectionEQFromVAMO(unsigned unit, int& code, COvraCore* link, BYTE* buffer,
                                   CQelProgressInfo& progress);
    long GetManagedVAMORadioEQIndexes(int indexes[2], int managedBus, int code);

private:
    long QScOU(int state, bool& both, unsigned char& first, unsigned char& second);
    // Sends a command to far unit `unit` of the module: the link result, the answer's length and,
    // when the answer is a whole binary frame, its data length (else -1).
    long SendFrame(const char* command, unsigned unit, COvraCore* link, BYTE* buffer, int& answerLength,
                   int& dataLength);
};
