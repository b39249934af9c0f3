// CCfgVoid: a command-only item, sent for its effect or for an answer the caller takes apart.
#pragma once
#include "CfgItems/CfgObject.h"

class CCfgVoid : public CCfgObject {
public:
    CCfgVoid(unsigned int definitionId, CCfgParent* parent);
    CCfgVoid(int hopId, unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgVoid"; }

    // Leaves out as it is.
    std::string& GetValueAsString(std::string& out) override { return out; }
    int SetValueFromString(const std::string&) override { return 1; }
    long WriteOnceIntoNode(COvraCore* link, char* buffer, int size, unsigned int unit, unsigned int p1,
                           unsigned int p2) override;
    long GetExpandedFenkWriteCmd(char* buffer, int size, unsigned int unit, unsigned int p1,
                                 unsigned int p2) override;

protected:
    void ParsePrivatePart(const std::string&, unsigned int) override {}
};
