// Far radios: the outdoor radio units at the far end of a hop. Their items are far-end items of
// the hop, so every read and write goes through the near node's far-end manager unit.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "farend/QelFarFe.h"

class CQelFarRadio : public CQelFarFe, public CQelFarIdentificationIF1 {
public:
    static constexpr unsigned kNoItem = 0xFFFFFFFFu;

    CQelFarRadio(int hop, int type);
    using CQelFarIdentificationIF1::GetIdentificationIF;
    int IsA() override { return m_type; }
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                             std::string& version) override {
        return ReadFarVersion(link, buffer, progress, GetFeNumber(), version);
    }
    using CQelFarFe::ReadVersionFromNode;

    virtual long QScRxLevel(std::string& text) = 0;
    // The radio's slot in its far node's scheme; empty without a far node.
    virtual std::string GetSlotName();

    long GetCapacity(CCfgList*& item) { return Find(m_capacityId, item); }
    long GetInterleavingStatusCfgItem(CCfgList*& item) { return Find(m_interleavingId, item); }
    long GetLoopbackRIFCfgItem(CCfgList*& item) { return Find(m_loopbackId, item); }
    // The unit that carries the radio's tarvex interface and the tarvex index on it.
    long GetCapacityParams(unsigned& unit, unsigned& tarvex);
    // Whether the far node names this radio as transmitting and as receiving.
    void RxTx(bool& rx, bool& tx);

protected:
    // A far-end item of the radio's hop appended to its list; std::bad_alloc when it can't be made.
    CCfgObject* AddRadioItem(unsigned definitionId, unsigned listStringId = 0);
    void AddRadioText(unsigned definitionId, const std::string& value);

    template <class T>
    long Find(unsigned id, T*& item) {
        item = dynamic_cast<T*>(id == kNoItem ? nullptr : FindCfgItem(id));
        return item ? 0 : QEL_E_FAIL;
    }

    int m_type;
    unsigned m_capacityId = kNoItem;
    unsigned m_interleavingId = kNoItem;
    unsigned m_loopbackId = kNoItem;
};

// Far radio of the first family (unit types 2 and 3).
class CQelFarOrnis : public CQelFarRadio {
public:
    CQelFarOrnis(int hop, int type);

    long CreateCfgItems() override;
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    void GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) override {
        a = 1098;
        b = 1099;
        c = 1096;
    }
    bool GetSWDLContinueSupport() override;
    long ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) override;
    using CQelFarFe::ReadMandatoryCfgItemsFromNode;
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore* link, int kind, int& number) override;
    bool QueryFeSupportSWDLFenkChannels() override;
    long QScRxLevel(std::string& text) override {
        text = m_rxLevel;
        return 0;
    }

    long GetTxFrequencyCfgItem(CCfgUInt*& item) { return Find(1105, item); }
    long GetTxFrequencyStepCfgItem(CCfgList*& item) { return Find(1280, item); }
    long GetRxFrequencyCfgItem(CCfgUInt*& item) { return Find(1106, item); }
    long GetTxPowerCfgItem(CCfgInt*& item) { return Find(1107, item); }
    long GetAlcqStatusCfgItem(CCfgList*& item) { return Find(1108, item); }
    long GetFadingMarginCfgItem(CCfgInt*& item) { return Find(1109, item); }
    long GetTxPowerStatusCfgItem(CCfgList*& item) { return Find(1104, item); }
    long GetTxFrequencyRangeCfgItem(CCfgString*& item) { return Find(1277, item); }
    long GetTxPowerRangeCfgItem(CCfgString*& item) { return Find(1278, item); }
    long GetScramblerCfgItem(CCfgList*& item) { return Find(1564, item); }
    long GetHdrModulatioCfgItem(CCfgList*& item) { return Find(1534, item); }

    long GetTxFrequencyRange(int index, int variant, unsigned long& low, unsigned long& high);
    long GetTxPowerRange(int index, int variant, int& low, int& high);
    long GetTxFrequencyParams(unsigned long& low, unsigned long& high, unsigned long& step,
                              int& stepAttribute);
    long GetMaxTxPowerParams(int& low, int& high, int& step);

    bool GetRxLock() const { return m_rxLock; }
    bool GetTxPowerOn() const { return m_txPowerOn; }

private:
    bool InList(unsigned list);
    int RangeEntry(int index, int variant);

    std::unique_ptr<std::uint32_t[]> m_txFrequencyRanges;
    std::unique_ptr<std::int16_t[]> m_txPowerRanges;
    bool m_rxLock = false;
    std::string m_rxLevel;
    bool m_txPowerOn = false;
};
