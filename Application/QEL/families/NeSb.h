// Sub-blocks of the node itself: operation mode, management interfaces, protected hop.
#pragma once
#include "NodeModel/QelSb.h"

// IsA numbers are private to the class: 15206 gives 1 here and 2 in CQelTRESKNeSb.
class CQelPeltaNESb : public CQelSb {
public:
    CQelPeltaNESb(CQelVg* ne, unsigned definitionId, bool identificationCapability = true)
        : CQelSb(ne, definitionId, identificationCapability) {}
    long CreateCfgItems() override;
    long AdjustToNewProtectionEQ(int protectionEquipment) override;
    int IsA() override;
    // These sub-blocks have no faults of their own; 0 counts as success.
    long CreateFaults() override { return 0; }
};

// Shares the definition ids 15200 to 15207 with CQelPeltaNESb, but maps them to other types and
// items.
class CQelTRESKNeSb : public CQelSb {
public:
    CQelTRESKNeSb(CQelVg* ne, unsigned definitionId, bool identificationCapability = true)
        : CQelSb(ne, definitionId, identificationCapability) {}
    long CreateCfgItems() override;
    long AdjustToNewProtectionEQ(int protectionEquipment) override;
    int IsA() override;
    long CreateFaults() override { return 0; }
};
