// The seven standard far node types: their units, slot scheme, node items and version, and
// the node-level status of the far protection unit.
#pragma once
#include "farend/QelFarNode.h"

// What tells the standard far node types apart.
struct QelFarNodeTraits {
    enum Oubfi { PeltaTable, TableA, TableB, TableC };
    const char* nodeType;
    bool eraseTypeRead;  // item 10001 keeps its preset text
    int indoorTypes[2];  // equipment types taken as indoor units (0: none)
    bool torm;           // far TORM plug-in units (TV always)
    bool plugins;        // any plug-in units
    bool tresk;          // TRESK slot scheme and status rules
    bool scanAlways;     // protection status read whatever the version
    unsigned scanList;   // else the version list that allows it
    Oubfi oubfi;
    int tunnellingType;  // the indoor-unit type the tunnelling check asks
};

class CQelFarStdNode : public CQelFarNode {
public:
    CQelFarStdNode(int hop, const QelFarNodeTraits& traits);

    long CreateCfgItems() override;
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    long ScanStatusOnlyNE(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    void TransSlotToSlotname(std::string& name, const std::string& key) override;
    void TransSlotToSlotByte(unsigned char& slot, const std::string& key) override;
    void TransSlotByteToSlotname(std::string& name, unsigned char slot) override;
    long GetOuParams(unsigned& unit, unsigned& index, unsigned char slot) override;
    long QueryOUBFIConnection(BYTE slot, int& connection) override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                             std::string& version) override {
        return ReadFarVersion(link, buffer, progress, 0, version);
    }
    using CQelFarFe::ReadVersionFromNode;
    long CheckFenkTunneling(bool& tunnelling, COvraCore* link, BYTE* buffer,
                            CQelProgressInfo& progress) override;
    long QScTransmitterOU(bool& both, unsigned char& first, unsigned char& second) override;
    long QScReceiverOU(bool& both, unsigned char& first, unsigned char& second) override;
    virtual long QScTarvexRxLock(int&) { return QEL_E_FAIL; }
    virtual long QScRadioRxLevel(std::string&) { return QEL_E_FAIL; }

    long BirthFarFe(CQelFarFe*& unit, int type) override;
    long BirthFarHop(CQelFarHop*& hop, hop_info_item* item) override;
    int FindEQS(unsigned char slot) override;
    int GetNumberOfIUs() override;
    void InitalizeStatusScan() override;
    bool IsIndoorUnit(int type) override;

    const QelFarNodeTraits& Traits() const { return m_traits; }

protected:
    long QScOU(int state, bool& both, unsigned char& first, unsigned char& second);

    QelFarNodeTraits m_traits;
};

class CQelFarPeltaNode : public CQelFarStdNode {
public:
    explicit CQelFarPeltaNode(int hop);
};
class CQelFar2GBTSORVUNode : public CQelFarStdNode {
public:
    explicit CQelFar2GBTSORVUNode(int hop);
};
class CQelFar3GBTSORVUNode : public CQelFarStdNode {
public:
    explicit CQelFar3GBTSORVUNode(int hop);
};
class CQelFarWOKBNode : public CQelFarStdNode {
public:
    explicit CQelFarWOKBNode(int hop);
};
class CQelFarJostNode : public CQelFarStdNode {
public:
    explicit CQelFarJostNode(int hop);
};
class CQelFarNuboNode : public CQelFarStdNode {
public:
    explicit CQelFarNuboNode(int hop);
};
class CQelFarTreskNode : public CQelFarStdNode {
public:
    explicit CQelFarTreskNode(int hop);
};
