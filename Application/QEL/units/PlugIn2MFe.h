// The 4x2M and 16x2M plug-in units: 2 Mbit/s tributary interfaces with their loopbacks.
#pragma once
#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"

// Its sub-blocks are one driver, four interfaces and three FM and identification entries, eight in
// all.
class CQel4x2Fe : public CQelFe {
public:
    long CreateCfgItems() override;
    int IsA() override { return 5; }
    long VerifyChild(unsigned, int) override { return 0; }
    long CreateSbs() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;
};

// The same structure with sixteen interfaces, so twenty sub-blocks.
class CQel16x2Fe : public CQelFe {
public:
    long CreateCfgItems() override;
    int IsA() override { return 6; }
    long VerifyChild(unsigned, int) override { return 0; }
    long CreateSbs() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;
};

// The type is worked out from the definition id at each call, so no separate type field has to be
// kept in step.
class CQel4X2MSb : public CQelSb {
public:
    using CQelSb::CQelSb;
    long CreateCfgItems() override;
    int IsA() override;
    long CreateFaults() override { return 0; }
};

// Uses its own id ranges.
class CQel16X2MSb : public CQelSb {
public:
    using CQelSb::CQelSb;
    long CreateCfgItems() override;
    int IsA() override;
    long CreateFaults() override { return 0; }
};
