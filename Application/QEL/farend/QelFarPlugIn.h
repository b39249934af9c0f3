// Far plug-in units: the TV and TORM plug-ins at the far end of a hop. They name themselves
// and answer the software-download questions; the TORM plug-in adds its two Ethernet
// sub-blocks with their loopbacks.
#pragma once
#include "farend/QelFarFe.h"

class CQelFarStdPlugin : public CQelFarPluginUnit {
public:
    CQelFarStdPlugin(int hop, int type, const char* typeText)
        : CQelFarPluginUnit(hop), m_type(type), m_typeText(typeText) {}
    int IsA() override { return m_type; }
    // Type item first, name item second, both holding the type text.
    long CreateCfgItems() override;
    // A far plug-in's version isn't read: it is always empty.
    using CQelFarFe::ReadVersionFromNode;

protected:
    int m_type;
    const char* m_typeText;
};

class CQelFarSarko : public CQelFarStdPlugin {
public:
    explicit CQelFarSarko(int hop);
    void GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) override { a = b = c = 0; }
    bool GetSWDLContinueSupport() override { return false; }
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int, int& number) override {
        number = 9998;
        return 0;
    }
    bool QueryFeSupportSWDLFenkChannels() override { return false; }
};

class CQelFarTorm : public CQelFarStdPlugin {
public:
    explicit CQelFarTorm(int hop) : CQelFarStdPlugin(hop, 17, "TORM") {}
    long CreateSbs() override;
    // The far TORM plug-in has no software identification items to name.
    void GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) override { a = b = c = 0; }
    bool GetSWDLContinueSupport() override { return true; }
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int, int& number) override {
        number = 9999;
        return 0;
    }
    bool QueryFeSupportSWDLFenkChannels() override { return true; }
};

// eth1 (1) or eth2 (2) of a far TORM plug-in. Its items are far-end items of the hop, so a
// loopback reaches the far plug-in, never the near unit with the same number.
class CQelFarTormSb : public CQelSb {
public:
    CQelFarTormSb(CQelFarFe* parent, unsigned definitionId, bool allowNoItems)
        : CQelSb(parent, definitionId, allowNoItems) {}
    long CreateCfgItems() override;
    int IsA() override;
};
