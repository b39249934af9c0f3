// The AUX plug-in unit: the fast and slow auxiliary lines and four on/off I/O lines.
#pragma once
#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"

class CQelAuxFe : public CQelFe {
public:
    long CreateCfgItems() override;
    int IsA() override { return 9; }
    long VerifyChild(unsigned, int) override { return 0; }
    long CreateSbs() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;
};

class CQelAuxSb : public CQelSb {
public:
    using CQelSb::CQelSb;
    long CreateCfgItems() override;
    int IsA() override;
};
