// The far radio of the second family: its items, its channel database and the noise
// measurement on its channels, reached over the hop.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NodeModel/ProgressInfo.h"
#include "farend/QelFarRadio.h"
#include "units/LumoFe.h"

class CCfgVoid;

// One entry of the radio's channel database. Only CQelFarLumo writes the fields: CreateChannelData
// sets the frequency and flags, ReadNoises the noise level.
class CQelFarLumoChannel {
public:
    long GetFrequency() const { return m_frequency; }
    float GetNoiseValue() const { return m_noise; }
    bool IsDirty() const { return m_dirty; }
    bool GetFactoryDisabledStatus() const { return m_factoryDisabled; }
    bool GetGuardChannelStatus() const { return m_guard; }

private:
    friend class CQelFarLumo;
    long m_frequency = 0;
    float m_noise = 0.0f;
    bool m_dirty = false;
    bool m_factoryDisabled = false;
    bool m_guard = false;
};

// Owns the channel database and the working items behind it. The channel getters answer from the
// database without asking the node, so CreateChannelData has to succeed before they have something
// to give. An instance keeps the state of one noise measurement at a time.
class CQelFarLumo : public CQelFarRadio {
public:
    explicit CQelFarLumo(int hop);
    ~CQelFarLumo() override;

    long CreateCfgItems() override;
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    void GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) override {
        a = 1128;
        b = 1129;
        c = 1126;
    }
    bool GetSWDLContinueSupport() override;
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore* link, int kind, int& number) override;
    bool QueryFeSupportSWDLFenkChannels() override;
    // Gives the text of the last ScanStatus and sends nothing; the text is empty before the first
    // scan.
    long QScRxLevel(std::string& text) override {
        text = m_rxLevel;
        return 0;
    }

    long GetHopIDCfgItem(CCfgUInt*& item) { return Find(1138, item); }
    long GetChannelCfgItem(CCfgInt*& item) { return Find(1137, item); }

    long CreateChannelData(COvraCore* link, int& count, CQelProgressInfo* progress);
    // After this the channel getters fail and a measurement is refused until CreateChannelData
    // fills the database again.
    long DestroyChannelData();
    // step 0: the whole measurement; 1: start; 2: poll, and read when the time is up; 3: read.
    long MeasureChannelNoiseLevels(COvraCore* link, bool& hopUp, int step, int* remainingMs,
                                   CQelProgressInfo* progress);
    long GetChannelFrequency(COvraCore* link, long& frequency, int index);
    long GetChannelNoiseLevel(float& noise, int index);
    long GetChannelFactoryDisabledFlag(bool& flag, int index);
    long GetGuardChannelFlag(bool& flag, int index);
    static long IsGuardChannel(bool& guard, int spacing, int channelCount, int index);
    long GetInternalNoiseLimit(COvraCore* link, float& limit, CQelProgressInfo* progress);
    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }

protected:
    bool CreateCommissioningVariables();

private:
    // Reads a working item for the radio; a failure is recorded and answered as a command failure.
    long ReadItem(CCfgObject& item, COvraCore* link, CQelProgressInfo* progress, unsigned param = 0xFFFFFFFFu,
                  unsigned sb = 0xFFFFFFFFu);
    long ReadNoises(COvraCore* link, CQelProgressInfo* progress);
    const CQelFarLumoChannel* Channel(int index) const;

    // True only when all working items below exist and m_buffer has its full size.
    bool m_variables = false;
    std::vector<CQelFarLumoChannel> m_channels;
    std::unique_ptr<CCfgInt> m_channelNumbers;
    std::unique_ptr<CCfgInt> m_channelFrequency;
    std::unique_ptr<CCfgList> m_channelState;
    std::unique_ptr<CCfgVoid> m_noiseMeasurement;
    std::unique_ptr<CCfgInt> m_noiseLimit;
    std::unique_ptr<CCfgInt> m_noiseTime;
    std::unique_ptr<CCfgInt> m_hopStatus;
    // Shared by the commands and replies of ReadItem and ReadNoises, so one call's data is gone
    // after the next.
    std::vector<BYTE> m_buffer;
    // Set together with m_measurementStartMs by steps 0 and 1; step 2 computes the remaining time
    // from the pair.
    long m_measurementMs = 0;
    std::int64_t m_measurementStartMs = 0;
    int m_noiseStep = -1;
    std::string m_rxLevel;
};

// Fills the channel database as a refresh-only action: IsSendNeeded is false, so the work sits in
// ActRefresh. GetNumberOfChannels stays 0 until that has run.
class CQelFarLumoCreateChannelDataProgressActor : public CQelProgressActor {
public:
    CQelFarLumoCreateChannelDataProgressActor(CQelFarLumo* radio, COvraCore* link)
        : m_radio(radio), m_link(link) {}
    long ActRefresh(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override { return false; }
    bool IsRefreshNeeded() override { return true; }
    int GetNumberOfChannels() const { return m_channels; }

private:
    // Not owned: the radio and the link must outlive the actor's run.
    CQelFarLumo* m_radio;
    COvraCore* m_link;
    int m_channels = 0;
};

// The counterpart for measuring: the work sits in ActSend, and IsRefreshNeeded is false. The radio
// needs a filled channel database first, or the start step is refused.
class CQelFarLumoMeasureChannelNoisesProgressActor : public CQelProgressActor {
public:
    CQelFarLumoMeasureChannelNoisesProgressActor(CQelFarLumo* radio, COvraCore* link)
        : m_radio(radio), m_link(link) {}
    long ActSend(CQelProgressInfo& progress) override;
    bool IsSendNeeded() override { return true; }
    bool IsRefreshNeeded() override { return false; }

private:
    CQelFarLumo* m_radio;
    COvraCore* m_link;
};
