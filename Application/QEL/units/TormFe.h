// The TORM plug-in unit: two Ethernet ports, a switch and two SIO interfaces, with
// class-of-service and VLAN settings and software of its own.
#pragma once
#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"

class CQelTormFe : public CQelFe {
public:
    long CreateCfgItems() override;
    int IsA() override { return 10; }
    long VerifyChild(unsigned, int) override { return 0; }
    long ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) override;
    long CreateSbs() override;
    void GetSWDLGuid(unsigned& codeGuid, unsigned& versionGuid, unsigned& productVersionGuid) override;
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore* link, int channelIndex, int& channelNumber) override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;
};

class CQelTormSb : public CQelSb {
public:
    using CQelSb::CQelSb;
    long CreateCfgItems() override;
    int IsA() override;
    long CreateFaults() override { return 0; }
};
