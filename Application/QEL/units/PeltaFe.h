// The ORVU 19 indoor unit of a Pelta node with its sub-blocks.
#pragma once
#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"
#include "units/TarvexStatus.h"

class CCfgList;

// The item pointers are null until CreateCfgItems has run, and GetForcedIndication accepts that.
// Overrides that extend a base class step call CQelFe by qualified name, so that the call does not
// come back to them.
class CQelPeltaFe : public CQelFe {
public:
    CQelPeltaFe() = default;

    long CreateCfgItems() override;
    int IsA() override { return 1; }
    long VerifyChild(unsigned position, int type) override;
    long ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) override;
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
    // Can differ from DiversityHWFlag(): the flag is used only for certain releases, and the
    // answer is true for the rest.
    virtual long IsDiversityHWPresent(bool& present);

    // The bare result of the mandatory read, without the release check.
    bool DiversityHWFlag() const { return m_diversityHW; }

protected:
    // Set by CreateCfgItems to lists it adds to the unit; this class does not delete them.
    CCfgList* m_green = nullptr;
    CCfgList* m_yellow = nullptr;
    CCfgList* m_red = nullptr;
    CCfgList* m_indicationStatus = nullptr;
    // Stays true until a read finds a value that rules the hardware out, so a failed read does not
    // clear it.
    bool m_diversityHW = true;
};

// The definition id fixes the type that IsA() reports, and through it the items that are created.
class CQelPeltaSb : public CQelSb {
public:
    CQelPeltaSb(CQelVg* parent, unsigned definitionId, bool identificationCapability)
        : CQelSb(parent, definitionId, identificationCapability) {}

    long CreateCfgItems() override;
    long AdjustToNewProtectionEQ(int protectionEquipment) override;
    int IsA() override;
    long CreateFaults() override { return 0; }
};

// Adds a status scan to the plain sub-block. Each object holds its own status, so scanning one
// leaves the other's result alone.
class CQelPeltaTarvexSb : public CQelPeltaSb, public CQelTarvexSbIF {
public:
    using CQelPeltaSb::CQelPeltaSb;
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override {
        return m_status.ScanStatus(*this, changed, link, progress, buffer);
    }
    const CQelTarvexStatus& TarvexStatus() const override { return m_status; }

private:
    CQelTarvexStatus m_status;
};

// Shared by the indoor units of both families: the cross-connection attributes (items 1229,
// 1230 and 1232 of the tarvex sub-blocks 1 and 2).
namespace qelunits {
// True as soon as one existing item is unread.
bool NeedFreshTarvexAttributes(CQelFe& unit);
// The mask is a bit set: 1 for unread, 2 for clearing edit marks.
void SetTarvexAttributesStatus(CQelFe& unit, int mask);
long FreshTarvexAttributes(CQelFe& unit, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                           unsigned textId);
// Writes colour only when it returns true.
bool ForcedIndication(CCfgList* green, CCfgList* yellow, CCfgList* red, unsigned& colour);
}  // namespace qelunits
