// The first radio family's outdoor unit ("Cordane", "ZentriVantor"): its items, the ranges
// its hardware supports, the sub-band table, the hardware check and the radio status scan.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"
#include "units/RadioStatusIF.h"

struct FREQUENCY_SUBBAND {
    std::int8_t model;
    const char* name;
    std::uint32_t txLow;    // kHz
    std::uint32_t txHigh;   // kHz
    std::uint32_t grid;     // kHz
    std::int32_t rxOffset;  // kHz, RX = TX + offset
};

class CQelOrnisFe : public CQelFe, public CQelRadioStatusIF {
public:
    explicit CQelOrnisFe(int type);
    ~CQelOrnisFe() override;

    long CreateCfgItems() override;
    int IsA() override { return m_type; }
    long VerifyChild(unsigned, int) override { return 0; }
    long ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) override;
    long MakeIncompatibilityCheckToNodeUnit(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                            unsigned unitNumber, std::string& report) override;
    long CreateSbs() override;
    bool GetCfgBackUpSupportFlag() override;
    bool GetSWDLContinueSupport() override;
    void GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) override;
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore* link, int selector, int& number) override;
    bool QueryFeSupportSWDLFenkChannels() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;

    long GetTxFrequencyRange(int index, int variant, unsigned long& low, unsigned long& high);
    long GetTxPowerRange(int index, int variant, int& low, int& high);

    static long CheckTxFrequency(int& subBand, unsigned long txKHz);
    static long CheckTxFrequencyForGrid(unsigned long txKHz);
    static long GetRxFrequncyFromTxFrequency(unsigned long& rxKHz, unsigned long txKHz);
    static long GetModelFromSubBand(int& model, int subBand);
    static long GetGridFromSubBand(unsigned long& grid, int subBand);
    static long GetSubBandData(unsigned long& txLow, unsigned long& txHigh, unsigned long& grid, int subBand);

    // CQelRadioStatusIF
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    long QScRxLevel(std::string& text) override;
    long QScBERStatus(unsigned& status) override;
    long QScHopUp(bool& up) override;
    long QScTxPowerStatus(bool& on) override;
    long QScRadioState(int& state) override;
    long QscBERStatus(unsigned& status) { return QScBERStatus(status); }

    static const int m_nMaxSubbands;
    static const FREQUENCY_SUBBAND m_subbands[];

private:
    // Range entry e (1..6) for an index and variant; 0 when none applies.
    int RangeEntry(int index, int variant);

    std::unique_ptr<std::uint32_t[]> m_txFrequencyRanges;  // 6 lower, then 6 upper limits
    std::unique_ptr<std::int16_t[]> m_txPowerRanges;
    // The status scan writes these on the poller thread while the equipment picture reads them
    // on the UI thread: both only under m_statusMutex, which is never held while the node is asked.
    mutable std::mutex m_statusMutex;
    bool m_rxLock = false;
    std::string m_rxLevel = "N/A";
    unsigned m_berStatus = 2;
    bool m_txPowerOn = false;
    int m_scannedTxPower = -1;  // last attribute of "TX-Power status" the scan read; -1 none
    bool m_txPowerNotRead = false;  // the last status scan's read of it failed
    bool m_hopScanned = false;  // the last status scan read the RX lock
    int m_type;
};

class CQelOrnisSb : public CQelSb {
public:
    CQelOrnisSb(CQelVg* parent, unsigned definitionId) : CQelSb(parent, definitionId, true) {}
    long CreateCfgItems() override;
    int IsA() override;
    long CreateFaults() override { return 0; }
};
