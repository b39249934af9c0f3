// The DAV expansion unit: identification data and three management sub-blocks.
#pragma once
#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"

class CQelDavFe : public CQelFe {
public:
    long CreateCfgItems() override;
    int IsA() override { return 8; }
    // Returns 0 whatever child and position it is asked about, so nothing is turned down here.
    long VerifyChild(unsigned, int) override { return 0; }
    long CreateSbs() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;
};

class CQelDavSb : public CQelSb {
public:
    using CQelSb::CQelSb;
    long CreateCfgItems() override;
    int IsA() override;
    // Adds no faults to these sub-blocks and reports success.
    long CreateFaults() override { return 0; }
};
