// The TV plug-in unit: two more indoor-outdoor buses (Tarvex 3 and 4) with radios on them.
#pragma once
#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"
#include "units/TarvexStatus.h"

constexpr long QEL_E_BAD_CHILD_POSITION = static_cast<long>(static_cast<std::int32_t>(0x82070401u));
constexpr long QEL_E_BAD_CHILD_TYPE = static_cast<long>(static_cast<std::int32_t>(0x82070402u));

class CQelSarkoFe : public CQelFe {
public:
    long CreateCfgItems() override;
    long AdjustToNewProtectionEQ(int protectionEquipment) override;
    void DropProtectionOnlyBuses() override;
    bool ProtectionOnlyBusesLeftOut() const override { return m_fourthBusLeftOut; }
    int IsA() override { return 7; }
    long VerifyChild(unsigned position, int type) override;
    long ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) override;
    long FreshCCOAttributes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                            unsigned textId) override;
    bool NeedFreshCCOAttributes() override;
    void SetCCOAttributesStatus(int flags) override;
    long CreateSbs() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;

private:
    long AdjustSBs(int protectionEquipment);
    bool m_fourthBusLeftOut = false;
};

class CQelSarkoSb : public CQelSb, public CQelTarvexSbIF {
public:
    using CQelSb::CQelSb;
    long CreateCfgItems() override;
    long AdjustToNewProtectionEQ(int protectionEquipment) override;
    int IsA() override;
    long CreateFaults() override { return 0; }

    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override {
        return m_status.ScanStatus(*this, changed, link, progress, buffer);
    }
    const CQelTarvexStatus& TarvexStatus() const override { return m_status; }

private:
    CQelTarvexStatus m_status;
};
