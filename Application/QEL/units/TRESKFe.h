// The TRESK indoor unit with its sub-blocks.
#pragma once
#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"
#include "units/TarvexStatus.h"

class CCfgList;

// Overrides the unit behaviour that depends on definition numbers or on the software version. The
// only state it adds is the three list pointers.
class CQelTRESKFe : public CQelFe {
public:
    CQelTRESKFe() = default;

    long CreateCfgItems() override;
    int IsA() override { return 11; }
    long VerifyChild(unsigned position, int type) override;
    long SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                    int skipControl, int childrenFirst) override;
    long FreshCCOAttributes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                            unsigned textId) override;
    bool NeedFreshCCOAttributes() override;
    void SetCCOAttributesStatus(int mask) override;
    long CreateSbs() override;
    bool GetCfgBackUpSupportFlag() override;
    bool GetCfgBackUpServerSupportFlag() override;
    bool GetSWDLContinueSupport() override;
    void GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) override;
    bool GetForcedIndication(unsigned& colour) override;
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore* link, int selector, int& number) override;
    bool QueryFeSupportSWDLFenkChannels() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;

protected:
    // Null until CreateCfgItems sets them, and some may stay null if it fails midway.
    // GetForcedIndication passes them on as they are. The class has no destructor of its own that
    // deletes them.
    CCfgList* m_green = nullptr;
    CCfgList* m_yellow = nullptr;
    CCfgList* m_red = nullptr;
};

// One class serves many definition ids: the id given to the constructor selects the behaviour, so
// there is no subclass per kind.
class CQelTRESKSb : public CQelSb {
public:
    CQelTRESKSb(CQelVg* parent, unsigned definitionId, bool identificationCapability)
        : CQelSb(parent, definitionId, identificationCapability) {}

    long CreateCfgItems() override;
    long AdjustToNewProtectionEQ(int protectionEquipment) override;
    int IsA() override;
    // Reports success without making faults, so the creation of a sub-block isn't stopped at this
    // step.
    long CreateFaults() override { return 0; }
};

// Adds the polled hop status to an ordinary sub-block. The second base lets a scan work with it
// without knowing the unit family.
class CQelTRESKTarvexSb : public CQelTRESKSb, public CQelTarvexSbIF {
public:
    using CQelTRESKSb::CQelTRESKSb;
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override {
        // Passes the sub-block itself, because the status object has no link back and needs its
        // number and parent unit.
        return m_status.ScanStatus(*this, changed, link, progress, buffer);
    }
    const CQelTarvexStatus& TarvexStatus() const override { return m_status; }

private:
    // Held by value, so the reference from TarvexStatus() stays valid only as long as the
    // sub-block does.
    CQelTarvexStatus m_status;
};
