// CCfgIP: an IPv4 address held as an unsigned number, shown dotted.
#pragma once
#include "CfgItems/CfgUInt.h"

class CCfgIP : public CCfgUInt {
public:
    CCfgIP(unsigned int definitionId, CCfgParent* parent);
    CCfgIP(int hopId, unsigned int definitionId, CCfgParent* parent);
    const char* GetClassName() const override { return "CCfgIP"; }

    std::string& GetValueAsString(std::string& out) override;
    // Dotted text through IPTextToDWORD (false and unchanged when a part is over 255);
    // other text as CCfgUInt.
    int SetValueFromString(const std::string& text) override;
    using CCfgUInt::operator=;
};
