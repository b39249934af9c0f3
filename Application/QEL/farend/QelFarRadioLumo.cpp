/*
 * Keeps a database of a far radio's channels and runs a timed noise measurement on them, all
 * through commands sent over the hop. CreateChannelData fills m_channels; the channel getters only
 * look things up there, and MeasureChannelNoiseLevels refuses to run while it is empty. Both
 * create the shared working items and m_buffer on first use. A measurement is started, waited for
 * and read, with its start time and duration kept in the object between calls. The two actors at
 * the end drive these steps with a progress display.
 */
#include "farend/QelFarRadioLumo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CfgItems/CfgVoid.h"
#include "CfgItems/QelFemUtil.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "ovra/OvraCore.h"
#include "units/RadioCommon.h"
#include "units/UnitCommon.h"

using qelunits::kBufferSize;
using qelunits::kNA;

CQelFarLumo::CQelFarLumo(int hop) : CQelFarRadio(hop, 4) {
    const int ids[] = {1125, 1126, 1127, 1128, 1129, 1130, 1131, 1132, 1133, -1};
    for (int i = 0; i < Count; ++i) m_ids[i] = ids[i];
    m_capacityId = 1492;
    m_interleavingId = 1139;
    // The far radio has no IF loopback item: this lookup fails on purpose.
    m_loopbackId = 1194;
}

CQelFarLumo::~CQelFarLumo() = default;

bool CQelFarLumo::GetSWDLContinueSupport() {
    return CVersionDB().GetCompatibilityStatus(44, static_cast<CQelFeVersionInfo*>(this));
}

bool CQelFarLumo::QueryFeSupportSWDLFenkChannels() {
    return CVersionDB().GetCompatibilityStatus(34, static_cast<CQelFeVersionInfo*>(this));
}

long CQelFarLumo::QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int kind, int& number) {
    number = QueryFeSupportSWDLFenkChannels() && kind != 1 ? 9999 : 9998;
    return 0;
}

long CQelFarLumo::CreateCfgItems() {
    auto add = [this](unsigned def, unsigned listString = 0) { return AddRadioItem(def, listString); };
    auto text = [this](unsigned def, const std::string& value) { AddRadioText(def, value); };
    try {
        text(10122, "PolviVantor");
        text(10123, "PolviVantor");
        for (unsigned def : {10126u, 10127u, 10128u, 10129u, 10130u}) add(def);
        // The far unit's installation time is the node's to give: not read until it does.
        for (unsigned def : {10131u, 10132u}) add(def)->SetValueUnknown(true);
        add(10133);
        add(10134);
        add(10140, 10168);
        add(10138);
        add(10139);
        add(20388, 10166);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

// Creates the working items and the command buffer on first use. m_variables is set only after
// everything exists, and each pointer is tested first, so a call after a failed one creates just
// what is still missing. A true result guarantees kBufferSize bytes in m_buffer.
bool CQelFarLumo::CreateCommissioningVariables() {
    if (m_variables) return true;
    try {
        if (!m_channelNumbers) m_channelNumbers = std::make_unique<CCfgInt>(m_hop, 20288u, this);
        if (!m_channelFrequency) m_channelFrequency = std::make_unique<CCfgInt>(m_hop, 20258u, this);
        if (!m_channelState) m_channelState = std::make_unique<CCfgList>(m_hop, 10278u, 20260u, this, true);
        if (!m_noiseLimit) m_noiseLimit = std::make_unique<CCfgInt>(m_hop, 20267u, this);
        if (!m_noiseTime) m_noiseTime = std::make_unique<CCfgInt>(m_hop, 20274u, this);
        if (!m_noiseMeasurement) {
            m_noiseMeasurement = std::make_unique<CCfgVoid>(m_hop, 20391u, this);
            m_noiseMeasurement->SetPropertyBit_ReturnsAlwaysError();
        }
        if (!m_hopStatus) m_hopStatus = std::make_unique<CCfgInt>(m_hop, 20320u, this);
        m_buffer.resize(kBufferSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_variables = true;
    return true;
}

// The value read stays in the item for the caller to fetch. m_buffer must already have its full
// size, so CreateCommissioningVariables has to succeed before the first call.
long CQelFarLumo::ReadItem(CCfgObject& item, COvraCore* link, CQelProgressInfo* progress, unsigned param,
                           unsigned sb) {
    long r =
        item.ReadFromNode(link, reinterpret_cast<char*>(m_buffer.data()), kBufferSize, GetFeNumber(), param);
    // Must come before the sign test: an item marked as always returning an error has its result
    // dropped, so it is neither recorded nor passed on.
    if (item.ReturnsAlwaysError()) r = 0;
    if (r >= 0) return r;
    qelunits::RecordRead(progress, &item, r, GetFeNumber(), sb);
    return QEL_E_LUMO_NODE;
}

// The index counts from 0. With spacing 1 and 20 channels, 0 and 19 are guard channels; with
// spacing 2 and 40 channels, 0, 1, 38 and 39 are. Every other combination leaves guard false, for
// example 40 channels with spacing 1.
long CQelFarLumo::IsGuardChannel(bool& guard, int spacing, int channelCount, int index) {
    guard = false;
    if (index < 0 || index > 40) return QEL_E_LUMO_CHANNEL_COUNT;
    if (spacing == 1 && channelCount == 20)
        guard = index == 0 || index == 19;
    else if (spacing == 2 && channelCount == 40)
        guard = index <= 1 || index >= 38;
    return 0;
}

// Reads the channel count first, then the frequency and state of each channel in turn. count is 0
// until the database has its new size; a read that fails after that returns an error with count
// already set and only the earlier channels refreshed.
long CQelFarLumo::CreateChannelData(COvraCore* link, int& count, CQelProgressInfo* progress) {
    count = 0;
    int spacing = 1;
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    // List 59 decides whether the radio is asked for its spacing. Without it spacing stays 1, so
    // only a 20-channel radio gets guard channels.
    const bool l59 = CVersionDB().GetCompatibilityStatus(59, static_cast<CQelFeVersionInfo*>(this));
    if (progress) progress->SetActionString("Reading channel information...", l59 ? 2 : 1);
    long r = ReadItem(*m_channelNumbers, link, progress);
    if (r < 0) return r;
    if (progress) progress->SetPgPosition(1);
    const long n = m_channelNumbers->GetValue();
    // The database stays as it was when the answer can't be one.
    if (n > 40 || n < 0) return QEL_E_LUMO_CHANNEL_COUNT;
    if (l59) {
        std::unique_ptr<CCfgList> current;
        try {
            current = std::make_unique<CCfgList>(m_hop, 20460u, 20462u, nullptr, true);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        if ((r = ReadItem(*current, link, progress)) < 0) return r;
        if (progress) progress->SetPgPosition(2);
        spacing = current->GetFenkAttr();
    }
    if (progress) progress->SetActionString("Creating channel database for far-end...", static_cast<int>(n));
    try {
        // Growing throws the old entries away, noise levels included; the same or a smaller count
        // keeps the first n. Going from 20 to 40 channels resets everything, going from 40 to 20
        // keeps the first 20 noise levels.
        if (static_cast<long>(m_channels.size()) < n) m_channels.assign(static_cast<std::size_t>(n), {});
        m_channels.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        m_channels.clear();
        return QEL_E_OUTOFMEMORY;
    }
    count = static_cast<int>(n);
    for (int c = 1; c <= n; ++c) {
        // The node numbers channels from 1, the vector from 0: channel 1 is stored in entry 0.
        const unsigned p = static_cast<unsigned>(c);
        if ((r = ReadItem(*m_channelFrequency, link, progress, p, p)) < 0) return r;
        if ((r = ReadItem(*m_channelState, link, progress, p, p)) < 0) return r;
        const int a = m_channelState->GetFenkAttr();
        if (a != 0 && a != 1) return QEL_E_LUMO_CHANNEL_STATE;
        if (progress) progress->SetPgPosition(c);
        CQelFarLumoChannel& e = m_channels[static_cast<std::size_t>(c - 1)];
        e.m_frequency = m_channelFrequency->GetValue();
        e.m_factoryDisabled = a == 1;
        e.m_dirty = false;
        IsGuardChannel(e.m_guard, spacing, static_cast<int>(n), c - 1);
    }
    return r;
}

long CQelFarLumo::DestroyChannelData() {
    m_channels.clear();
    return 0;
}

const CQelFarLumoChannel* CQelFarLumo::Channel(int index) const {
    return index >= 0 && index < static_cast<int>(m_channels.size())
               ? &m_channels[static_cast<std::size_t>(index)]
               : nullptr;
}

// A bad index leaves frequency as the caller had it, unlike the other channel getters, which set a
// default first.
long CQelFarLumo::GetChannelFrequency(COvraCore*, long& frequency, int index) {
    const CQelFarLumoChannel* c = Channel(index);
    if (!c) return QEL_E_LUMO_CHANNEL_INDEX;
    frequency = c->GetFrequency();
    return 0;
}

long CQelFarLumo::GetChannelNoiseLevel(float& noise, int index) {
    // Stands in the result when the index is bad. A channel that exists but has not been measured
    // gives 0 instead, the default of m_noise.
    noise = 100.0f;
    const CQelFarLumoChannel* c = Channel(index);
    if (!c) return QEL_E_LUMO_CHANNEL_INDEX;
    noise = c->GetNoiseValue();
    return 0;
}

long CQelFarLumo::GetChannelFactoryDisabledFlag(bool& flag, int index) {
    flag = false;
    const CQelFarLumoChannel* c = Channel(index);
    if (!c) return QEL_E_LUMO_CHANNEL_INDEX;
    flag = c->GetFactoryDisabledStatus();
    return 0;
}

long CQelFarLumo::GetGuardChannelFlag(bool& flag, int index) {
    flag = false;
    const CQelFarLumoChannel* c = Channel(index);
    if (!c) return QEL_E_LUMO_CHANNEL_INDEX;
    flag = c->GetGuardChannelStatus();
    return 0;
}

long CQelFarLumo::GetInternalNoiseLimit(COvraCore* link, float& limit, CQelProgressInfo* progress) {
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    const long r = ReadItem(*m_noiseLimit, link, progress);
    if (r < 0) return r;
    // The item holds the limit in steps of 1/256: a value of 640 becomes 2.5. limit is not written
    // when the read fails.
    limit = static_cast<float>(m_noiseLimit->GetValue()) / 256.0f;
    return r;
}

long CQelFarLumo::ReadNoises(COvraCore* link, CQelProgressInfo* progress) {
    const char* const command = "k:11,200,6";
    int length = static_cast<int>(std::strlen(command));
    std::memcpy(m_buffer.data(), command, static_cast<std::size_t>(length) + 1);
    unsigned unit = GetFeNumber();
    long r = CQelFemUtil::Command2FEMCommand(m_hop, unit, m_buffer.data(), length, kBufferSize);
    if (r < 0) return r;
    // Kept for the failure record, because the reply is written over the command in the same
    // buffer.
    const std::string wrapped(reinterpret_cast<const char*>(m_buffer.data()),
                              static_cast<std::size_t>(length));
    int replyLength = kBufferSize;
    r = link ? link->SendMenuCommand(static_cast<int>(unit), m_buffer.data(), length, m_buffer.data(),
                                     &replyLength, 1, -1, -1, -1, -1, nullptr, "")
             : QEL_E_FAIL;
    CCfgObject::CFG_FENKCOMMAND_FAILED(r);
    if (r < 0) {
        qelunits::RecordCommand(progress, "Noise measurement", wrapped, r, CQelFemUtil::GetFeFEM());
        return QEL_E_LUMO_NODE;
    }
    // Decoded into a separate vector so that a reply that can't be decoded leaves all stored
    // levels as they were.
    std::vector<float> noise(m_channels.size());
    if (replyLength < 0 || replyLength > kBufferSize ||
        !qelunits::DecodeNoiseReply(m_buffer.data(), replyLength, static_cast<int>(m_channels.size()),
                                    noise.data()))
        return QEL_E_LUMO_NOISE_REPLY;
    for (std::size_t i = 0; i < m_channels.size(); ++i) m_channels[i].m_noise = noise[i];
    return 0;
}

// Step 1 stores the start time and duration that step 2 measures against, so it must come before
// the first poll. Step 3 does no waiting: it goes straight to the reading and leaves remainingMs
// untouched.
long CQelFarLumo::MeasureChannelNoiseLevels(COvraCore* link, bool& hopUp, int step, int* remainingMs,
                                            CQelProgressInfo* progress) {
    hopUp = true;
    if (step < 0 || step > 3) return QEL_E_LUMO_NOISE_STEP;
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    if (m_channels.empty()) return QEL_E_LUMO_NO_CHANNELS;
    if (progress && !progress->GetContinueFlag()) return QEL_E_FAIL;
    if (step == 0 || step == 1) {
        long r = ReadItem(*m_noiseTime, link, progress);
        if (r < 0) return r;
        // The node's noise time plus 10 seconds: 20000 gives a wait of 30000 ms.
        m_measurementMs = m_noiseTime->GetValue() + 10000;
        m_noiseMeasurement->SetAsModified();
        r = m_noiseMeasurement->WriteIntoNode(link, reinterpret_cast<char*>(m_buffer.data()), kBufferSize,
                                              GetFeNumber());
        if (r < 0) {
            qelunits::RecordCommand(progress, "Noise measurement", "", r, GetFeNumber());
            return QEL_E_LUMO_NODE;
        }
        // Taken after the node has accepted the command, so that a slow write doesn't shorten the
        // wait.
        m_measurementStartMs = base::nowMs();
        if (step == 1) {
            if (remainingMs) *remainingMs = static_cast<int>(m_measurementMs);
            m_noiseStep = 1;
            return 0;
        }
    }
    if (step == 0 || step == 2) {
        for (;;) {
            // Started at 1000 with a duration of 30000, a call at 11000 finds 20000 ms left. The
            // clamp gives 0 to a poll that comes after the end, and 0 is what opens the way to the
            // reading.
            const long remaining =
                std::max<long>(0, static_cast<long>(m_measurementStartMs - base::nowMs()) + m_measurementMs);
            if (remainingMs) *remainingMs = static_cast<int>(remaining);
            if (remaining == 0) break;
            if (step == 2) {
                m_noiseStep = 2;
                return 0;
            }
            base::sleepMs(200);
        }
    }
    const long r = ReadNoises(link, progress);
    if (r < 0) return r;
    m_noiseStep = step;
    return 0;
}

// changed is only ever raised here, so the caller has to clear it beforehand. A failed or
// unreadable level is stored as kNA: losing the level counts as a change once, and staying without
// it does not.
long CQelFarLumo::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    std::unique_ptr<CCfgVoid> level;
    try {
        level = std::make_unique<CCfgVoid>(m_hop, 20292u, nullptr);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    int length = 0;
    const long r = qelunits::SendReadCommand(link, *level, GetFeNumber(), buffer, length);
    std::string text = r >= 0 ? FormatDbmFromByte(buffer, length) : std::string();
    if (r < 0) qelunits::RecordRead(&progress, level.get(), r, GetFeNumber());
    if (text.empty()) text = kNA;
    // A change is what differs from the last scan, not any level at all.
    if (text != m_rxLevel) changed = true;
    m_rxLevel = text;
    return r;
}

// ---- actors

long CQelFarLumoCreateChannelDataProgressActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    return m_radio ? m_radio->CreateChannelData(m_link, m_channels, &progress) : QEL_E_UNEXPECTED;
}

// Starts the measurement with step 1 and polls with step 2, which also reads the levels once the
// time is up. The radio keeps the timing, so this loop only turns the remaining time into the
// progress display.
long CQelFarLumoMeasureChannelNoisesProgressActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    if (!m_radio) return QEL_E_UNEXPECTED;
    bool up = false;
    int remaining = 0;
    long r = m_radio->MeasureChannelNoiseLevels(m_link, up, 1, &remaining, &progress);
    if (r < 0 || remaining == 0) return r;
    // Whole seconds, rounded down: 30500 ms gives 30 positions. With 12 seconds left the position
    // is 30 - 12 = 18.
    const int total = remaining / 1000;
    auto countdown = [](int s) {
        return "Measuring far-end noise levels (" + base::countText(s, "second") + " remaining)...";
    };
    progress.SetActionString(countdown(total), total);
    for (;;) {
        base::sleepMs(200);
        r = m_radio->MeasureChannelNoiseLevels(m_link, up, 2, &remaining, &progress);
        if (r >= 0) {
            const int s = remaining / 1000;
            progress.SetActionString(remaining == 0 && !up ? "Waiting for the hop..." : countdown(s));
            progress.SetPgPosition(total - s);
            if (remaining != 0) continue;
        }
        if (r < 0 || up) return r;
    }
}
