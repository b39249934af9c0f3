// Far indoor units of the standard far node types, and the far radios and plug-in units as
// far as the far node build needs them (type and name items, version).
#pragma once
#include "farend/QelFarFe.h"
#include "farend/QelFarPlugIn.h"
#include "farend/QelFarRadio.h"
#include "farend/QelFarRadioLumo.h"

// What tells the far indoor units of the node types apart.
struct QelFarIUTraits {
    int isA;
    const char* typeText;
    bool withMac;       // the Ethernet MAC address item id 1497
    bool releaseItems;  // software release items (list 78) and the MAC address item (list 50)
    bool always;        // software-download support whatever the version
    unsigned continueList;
    unsigned channelsList;
};

class CQelFarStdIU : public CQelFarIndoorUnit {
public:
    CQelFarStdIU(int hop, const QelFarIUTraits& traits);
    int IsA() override { return m_traits.isA; }
    long CreateCfgItems() override;
    long ScanStatus(bool&, COvraCore*, CQelProgressInfo&, BYTE*) override { return 0; }
    void GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) override {
        a = 1052;
        b = 1053;
        c = 1050;
    }
    bool GetSWDLContinueSupport() override;
    long ReadMandatoryCfgItemsFromNode(COvraCore*, BYTE*, CQelProgressInfo&) override { return 0; }
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                             std::string& version) override {
        return ReadFarVersion(link, buffer, progress, GetFeNumber(), version);
    }
    using CQelFarFe::ReadVersionFromNode;
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore* link, int index, int& channel) override;
    bool QueryFeSupportSWDLFenkChannels() override;

protected:
    bool Passes(unsigned list);
    QelFarIUTraits m_traits;
};

class CQelFarPeltaIU : public CQelFarStdIU {
public:
    explicit CQelFarPeltaIU(int hop);
};
class CQelFar2GBTSORVUIU : public CQelFarStdIU {
public:
    explicit CQelFar2GBTSORVUIU(int hop);
};
class CQelFar3GBTSORVUIU : public CQelFarStdIU {
public:
    explicit CQelFar3GBTSORVUIU(int hop);

protected:
    CQelFar3GBTSORVUIU(int hop, const QelFarIUTraits& traits) : CQelFarStdIU(hop, traits) {}
};
class CQelFarWOKBIU : public CQelFar3GBTSORVUIU {
public:
    explicit CQelFarWOKBIU(int hop);
};
class CQelFarJostIU : public CQelFarStdIU {
public:
    explicit CQelFarJostIU(int hop);
};
class CQelFarNuboIU : public CQelFarStdIU {
public:
    explicit CQelFarNuboIU(int hop);
};
class CQelFarTreskIU : public CQelFarStdIU {
public:
    explicit CQelFarTreskIU(int hop);
};
