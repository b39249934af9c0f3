// The second radio family's outdoor unit ("PolviVantor"): a TDD radio working on one channel
// of the radio's channel table, with radio modes, commissioning, the channel database and the
// noise measurement.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NodeModel/QelFe.h"
#include "NodeModel/QelSb.h"
#include "units/RadioStatusIF.h"

class CCfgInt;
class CCfgList;
class CCfgVoid;
class CQel;

constexpr long QelLumoResult(std::uint32_t code) {
    return static_cast<long>(static_cast<std::int32_t>(code));
}
constexpr long QEL_E_LUMO_VARIABLES = QelLumoResult(0x82060801u);
constexpr long QEL_E_LUMO_RADIO_STATE = QelLumoResult(0x82060802u);
constexpr long QEL_E_LUMO_CHANNEL_COUNT = QelLumoResult(0x82060803u);
constexpr long QEL_E_LUMO_CHANNEL_STATE = QelLumoResult(0x82060804u);
constexpr long QEL_E_LUMO_CHANNEL_INDEX = QelLumoResult(0x82060805u);
constexpr long QEL_E_LUMO_RADIO_MODE = QelLumoResult(0x82060806u);
constexpr long QEL_E_LUMO_COMMISSIONING_FLAG = QelLumoResult(0x82060807u);
constexpr long QEL_E_LUMO_NOISE_REPLY = QelLumoResult(0x82060808u);
constexpr long QEL_E_LUMO_NO_CHANNELS = QelLumoResult(0x82060809u);
constexpr long QEL_E_LUMO_NOISE_STEP = QelLumoResult(0x8206080Au);
constexpr long QEL_E_LUMO_NODE = QelLumoResult(0x8206080Cu);

// One entry of the channel database; entry k is channel k + 1 on the node.
class CQelLumoChannel {
public:
    long GetFrequency() const { return m_frequency; }
    unsigned GetStatus() const { return m_status; }
    float GetNoiseValue() const { return m_noise; }
    bool IsDirty() const { return m_dirty; }
    bool GetGuardChannelStatus() const { return m_guard; }
    bool GetFactoryDisabledStatus() const { return m_factoryDisabled; }

protected:
    friend class CQelLumoFe;
    void SetStatus(unsigned status) {
        if (status != m_status) m_dirty = true;
        m_status = status;
    }
    void SetFrequency(long mhz) { m_frequency = mhz; }
    void SetNoiseValue(float db) { m_noise = db; }
    void SetGuardChannelStatus(bool guard) { m_guard = guard; }
    void SetFactoryDisabledStatus(bool disabled) { m_factoryDisabled = disabled; }
    void ClearDirty() { m_dirty = false; }

private:
    long m_frequency = 0;   // MHz
    unsigned m_status = 0;  // 0 included, 1 excluded
    float m_noise = 0.0f;   // dB
    bool m_dirty = false;
    bool m_factoryDisabled = false;
    bool m_guard = false;
};

class CQelLumoFe : public CQelFe, public CQelRadioStatusIF {
public:
    CQelLumoFe();
    ~CQelLumoFe() override;

    long CreateCfgItems() override;
    int IsA() override { return 4; }
    long VerifyChild(unsigned, int) override { return 0; }
    long SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                    int skipControl, int childrenFirst) override;
    // Whether a send has settings of this radio's own to write; without any, the send leaves the
    // radio's mode alone.
    bool HasOwnSettingsToSend(int modifiedOnly, int skipControl);
    // The names of the second-family radios under root with settings to send: a send places each
    // one that transmits in receive-only mode.
    static std::vector<std::string> RadiosASendSwitches(CQel& model);
    // The same for a node file sent whole: every radio with settings of its own in the file.
    static std::vector<std::string> RadiosAFileSendSwitches(CQel& model);
    // The names of the radios the sends since the last call placed in receive-only mode.
    static std::vector<std::string> TakeRadiosSwitchedToRx(CQel& model);
    long CreateSbs() override;
    bool GetCfgBackUpSupportFlag() override;
    bool GetSWDLContinueSupport() override;
    void GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) override;
    long QueryEffectiveSWDLFenkChannelNumber(COvraCore* link, int selector, int& number) override;
    bool QueryFeSupportSWDLFenkChannels() override;
    long ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) override;

    // Radio state and commissioning
    long ScanRadioState(COvraCore* link, unsigned& state, CQelProgressInfo* progress);
    long ChangeRadioMode(COvraCore* link, unsigned mode, CQelProgressInfo* progress);
    long PrepareRadioCommissioning(COvraCore* link, unsigned& state, CQelProgressInfo* progress);
    long GotoAutoSearchCommissioning(COvraCore* link, CQelProgressInfo* progress);
    long GotoManualCommissioning(COvraCore* link, CQelProgressInfo* progress);
    long AbortCommissioning(COvraCore* link, CQelProgressInfo* progress);
    long SetManualModeChannel(COvraCore* link, int channelIndex, CQelProgressInfo* progress);
    // channelIndex: -1 when the node did not give the channel in use.
    long GetActualChannel(COvraCore* link, int& channelIndex, CQelProgressInfo* progress);
    long GetInternalNoiseLimit(COvraCore* link, float& limitDb, CQelProgressInfo* progress);
    long ScanHopUp(COvraCore* link, bool& up, BYTE* buffer, CQelProgressInfo* progress);
    long QScRadioState(unsigned& state);

    // CQelRadioStatusIF
    long ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) override;
    long QScRxLevel(std::string& text) override;
    long QScBERStatus(unsigned& status) override;
    long QScHopUp(bool& up) override;
    long QScTxPowerStatus(bool& on) override;
    long QScRadioState(int& state) override;
    long QscBERStatus(unsigned& status) { return QScBERStatus(status); }

    // Channel database, noise measurement and channel spacing
    long CreateChannelData(COvraCore* link, int& channelCount, CQelProgressInfo* progress);
    long DestroyChannelData();
    long GetChannelFrequency(COvraCore* link, long& frequencyMhz, int index);
    long GetChannelNoiseLevel(float& noiseDb, int index);
    long GetChannelXFlag(bool& excluded, int index);
    long GetChannelFactoryDisabledFlag(bool& disabled, int index);
    long GetGuardChannelFlag(bool& guard, int index);
    long ExcludeChannel(bool exclude, int index);
    static long IsGuardChannel(bool& guard, int spacingMode, int channelCount, int channel);
    long SendChannelExclInclStates(COvraCore* link, CQelProgressInfo* progress);
    long MeasureChannelNoiseLevels(COvraCore* link, int step, int* remainingMs, CQelProgressInfo* progress);
    long ChangeChannelSpacing(COvraCore* link, CQelProgressInfo* progress);
    int GetChannelCount() const { return m_channelCount; }
    // The unit restarts this long after a channel-spacing reset, in milliseconds.
    static constexpr int kResetWaitMs = 45000;

protected:
    long ChangeRadioMode(COvraCore* link, unsigned newMode, unsigned currentMode, CQelProgressInfo* progress);
    // The radio's state as the node gave it (a read, or a write it confirmed).
    void KnowRadioState(unsigned state);
    // Writes a mode change; the node's confirmation makes state the radio's known state.
    long ConfirmedWrite(COvraCore* link, CCfgObject* item, unsigned state, CQelProgressInfo* progress);
    bool CreateCommissioningVariables();
    void DeleteChannels();

private:
    // The names of the radios under the model's element that pick takes.
    template <class Pick>
    static std::vector<std::string> NamesOfRadios(CQel& model, Pick pick);
    // Reads the transmitter mode into a temporary item; the model's item takes the value only
    // when it holds no unsent edit.
    long ReadTransmitterMode(COvraCore* link, BYTE* buffer, int& attribute, CQelProgressInfo* progress);
    long ReadVar(COvraCore* link, CCfgObject* item, CQelProgressInfo* progress,
                 unsigned p1 = static_cast<unsigned>(-1), unsigned sb = static_cast<unsigned>(-1));
    long WriteVar(COvraCore* link, CCfgObject* item, CQelProgressInfo* progress,
                  unsigned p1 = static_cast<unsigned>(-1), unsigned sb = static_cast<unsigned>(-1));
    long StartCommissioning(COvraCore* link, CCfgVoid* start, CQelProgressInfo* progress);
    long SendNoiseCommand(COvraCore* link, const char* command, int& length);
    bool ValidIndex(int index) const { return index >= 0 && index < m_channelCount && m_channels; }

    bool m_variablesCreated = false;
    int m_channelCount = 0;
    std::unique_ptr<CQelLumoChannel[]> m_channels;
    std::unique_ptr<CCfgInt> m_channelNumbers;
    CCfgList* m_transmitterMode = nullptr;  // the unit's own items, borrowed
    CCfgInt* m_transmissionChannel = nullptr;
    std::unique_ptr<CCfgInt> m_channelFrequency;
    std::unique_ptr<CCfgList> m_channelState;
    std::unique_ptr<CCfgList> m_factoryChannelState;
    std::unique_ptr<CCfgVoid> m_startCommissioning;
    std::unique_ptr<CCfgVoid> m_startManualCommissioning;
    std::unique_ptr<CCfgVoid> m_abortCommissioning;
    std::unique_ptr<CCfgList> m_commissioningFlag;
    std::unique_ptr<CCfgInt> m_noiseLimit;
    std::unique_ptr<CCfgInt> m_noiseMeasurementTime;
    std::unique_ptr<CCfgInt> m_hopStatus;
    std::unique_ptr<BYTE[]> m_work;
    // Receiving only until the model learns otherwise: the radio's own item starts there too.
    // Node work sets it on a worker while the equipment picture reads it.
    std::atomic<unsigned> m_radioState{1};
    // The last read of the radio's state failed: its state now is not known.
    std::atomic<bool> m_radioStateNotRead{false};
    std::atomic<bool> m_switchedBySend{false};  // a send placed the radio in receive-only mode
    int m_noiseMeasurementTime_ms = 0;
    std::int64_t m_noiseMeasurementStart = 0;  // s
    int m_noiseStep = -1;
    // The status scan writes these on the poller thread while the equipment picture reads them:
    // the texts only under m_statusMutex, which is never held while the node is asked.
    std::atomic<bool> m_hopUp{false};
    std::atomic<bool> m_hopScanned{false};  // the last status scan read the hop status
    mutable std::mutex m_statusMutex;
    std::string m_rxLevel;
    unsigned m_berStatus = 2;
};

class CQelLumoSb : public CQelSb {
public:
    CQelLumoSb(CQelVg* parent, unsigned definitionId) : CQelSb(parent, definitionId, true) {}
    long CreateCfgItems() override;
    int IsA() override;
    long CreateFaults() override { return 0; }
};
