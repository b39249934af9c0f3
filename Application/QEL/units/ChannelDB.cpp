// The channel database, the noise measurement and the channel spacing of the second radio family.
#include "base/Format.h"
#include "units/ChannelDB.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgVoid.h"
#include "base/Clock.h"
#include "ovra/OvraCore.h"
#include "units/LumoFe.h"
#include "units/RadioCommon.h"
#include "units/UnitCommon.h"

using qelunits::Failed;
using qelunits::InList;
using qelunits::kBufferSize;

namespace {
// CreateChannelData refuses a larger count from the node before it sizes the table or starts the
// channel loop.
constexpr int kMaxChannels = 40;
constexpr const char kNoiseName[] = "Noise measurement";
// Sent once to start a measurement. kReadNoise fetches the values when the measurement time is
// over, and failure records quote whichever of the two was sent.
constexpr const char kStartNoise[] = "k:11,200,5";
constexpr const char kReadNoise[] = "k:11,200,6";

// Whole seconds only, so the remaining times worked out from it below move in steps of 1000 ms,
// however often they are polled.
std::int64_t NowSeconds() {
    return base::nowMs() / 1000;
}

// A null progress means that nobody can cancel, so the operation runs to its end.
bool Cancelled(CQelProgressInfo* progress) {
    return progress && !progress->GetContinueFlag();
}

// Sleeps ms in short steps so that a cancel ends the wait promptly; false when cancelled.
bool SleepUnlessCancelled(long ms, CQelProgressInfo* progress) {
    // A wait of 500 ms sleeps 200, 200 and 100, with a look at the cancel flag before each step.
    while (ms > 0) {
        if (Cancelled(progress)) return false;
        const long step = ms < 200 ? ms : 200;
        base::sleepMs(step);
        ms -= step;
    }
    // Catches a cancel that came during the last step, or one already pending when ms is 0.
    return !Cancelled(progress);
}

std::string Formatted(const char* format, int value) {
    return base::formatCount(format, value);
}
}  // namespace

// ---- database

void CQelLumoFe::DeleteChannels() {
    // Table and count go together, so a loop bounded by m_channelCount does not reach into the
    // released array.
    m_channels.reset();
    m_channelCount = 0;
}

long CQelLumoFe::DestroyChannelData() {
    DeleteChannels();
    return 0;
}

// The channel counts from 0 here. Mode 1 with 20 channels marks the outermost two, 0 and 19. Mode
// 2 with 40 channels marks two at each end: 0, 1, 38 and 39. Every other pairing of mode and count
// has no guard channels.
long CQelLumoFe::IsGuardChannel(bool& guard, int spacingMode, int channelCount, int channel) {
    guard = false;
    if (channel < 0 || channel > kMaxChannels) return QEL_E_LUMO_CHANNEL_COUNT;
    if (spacingMode == 1 && channelCount == 20) guard = channel == 0 || channel == 19;
    if (spacingMode == 2 && channelCount == 40) guard = channel <= 1 || channel >= 38;
    return 0;
}

// Reads the channel count, then the spacing mode on units in list 59, then each channel's values
// one by one. Both counts are set before the channels are read, so a caller must judge success by
// the return value and not by channelCount.
long CQelLumoFe::CreateChannelData(COvraCore* link, int& channelCount, CQelProgressInfo* progress) {
    channelCount = 0;
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    const bool l59 = InList(this, 59);
    if (progress) progress->SetActionString("Reading channel information...", l59 ? 2 : 1);
    long r = ReadVar(link, m_channelNumbers.get(), progress);
    if (r < 0) return r;
    if (progress) progress->SetPgPosition(1);
    const long value = m_channelNumbers->GetValue();
    // The cast turns a negative count into a huge unsigned one, so this single test refuses both
    // -1 and 41. A count of 0 passes and gives an empty table.
    if (static_cast<unsigned long>(value) > kMaxChannels) return QEL_E_LUMO_CHANNEL_COUNT;
    const int n = static_cast<int>(value);
    // Units outside list 59 are not asked for a spacing. They count as mode 1, so only a table of
    // 20 channels gets guard channels.
    int spacing = 1;
    if (l59) {
        std::unique_ptr<CCfgList> current;
        try {
            // A separate list without a parent takes the reading, so the unit's own item 20460 and
            // any pending edit in it stay untouched.
            current = std::make_unique<CCfgList>(20460u, 20462u, nullptr, true);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        const long s =
            current->ReadFromNode(link, reinterpret_cast<char*>(m_work.get()), kBufferSize, m_feNumber);
        if (s < 0) {
            qelunits::RecordRead(progress, current.get(), s, m_feNumber);
            return QEL_E_LUMO_NODE;
        }
        if (progress) progress->SetPgPosition(2);
        spacing = current->GetFenkAttr();
    }
    if (progress) progress->SetActionString("Creating channel database...", n);
    // The array is kept when the new count fits. The test compares with the count in use and not
    // with the allocated size: after 40 and then 20 channels, a return to 40 allocates anew.
    if (n > m_channelCount || !m_channels) {
        m_channels.reset();
        // Set before the allocation, so that running out of memory leaves no table and a count
        // that says so.
        m_channelCount = 0;
        try {
            // At least one element, so that the table pointer is set even for a count of 0.
            m_channels = std::make_unique<CQelLumoChannel[]>(static_cast<std::size_t>(n > 0 ? n : 1));
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
    }
    m_channelCount = n;
    channelCount = n;
    // Two kinds of failure end the loop. A failed read sets this flag and gives QEL_E_LUMO_NODE,
    // while a value out of range travels in last with its own code.
    bool readFailed = false;
    long last = r;
    for (int ch = 1; ch <= n; ++ch) {
        if (Cancelled(progress)) return QEL_E_CANCELLED;
        // The node numbers its channels from 1 and the table from 0. The number is passed twice:
        // to address the channel and to name it in a failure record.
        const unsigned c = static_cast<unsigned>(ch);
        if (ReadVar(link, m_channelState.get(), progress, c, c) < 0 ||
            ReadVar(link, m_channelFrequency.get(), progress, c, c) < 0) {
            readFailed = true;
            break;
        }
        long result = 0;
        const int state = m_channelState->GetFenkAttr();
        // A bad state does not end the pass at once. Without list 59 the entry is still filled, as
        // excluded, and the loop stops after it; with list 59 the loop stops before the entry is
        // touched.
        if (state < 0 || state > 1) result = QEL_E_LUMO_CHANNEL_STATE;
        int factory = 0;
        if (l59) {
            if (ReadVar(link, m_factoryChannelState.get(), progress, c, c) < 0) {
                readFailed = true;
                break;
            }
            factory = m_factoryChannelState->GetFenkAttr();
            if (factory < 0 || factory > 1) result = QEL_E_LUMO_CHANNEL_STATE;
            if (progress) progress->SetPgPosition(ch);
            if (result < 0) {
                last = result;
                break;
            }
        }
        CQelLumoChannel& entry = m_channels[ch - 1];
        // The senses are opposite: attribute 1 on the node means a channel in use, status 1 in the
        // table means an excluded one. SendChannelExclInclStates turns the value back the same
        // way.
        entry.SetStatus(state == 1 ? 0 : 1);
        entry.SetFactoryDisabledStatus(factory == 1);
        entry.SetFrequency(m_channelFrequency->GetValue());
        // Runs after the node's values are stored, so that they do not count as edits.
        entry.ClearDirty();
        bool guard = false;
        // The result can be ignored: n is at most 40, so ch - 1 lies within 0 to 39 and passes the
        // range test.
        IsGuardChannel(guard, spacing, n, ch - 1);
        entry.SetGuardChannelStatus(guard);
        last = result;
        if (result < 0) break;
    }
    return readFailed ? QEL_E_LUMO_NODE : last;
}

// Answered from the table, without the link. On a bad index frequencyMhz keeps its old value,
// whereas the getters below set a default first.
long CQelLumoFe::GetChannelFrequency(COvraCore*, long& frequencyMhz, int index) {
    if (!ValidIndex(index)) return QEL_E_LUMO_CHANNEL_INDEX;
    frequencyMhz = m_channels[index].GetFrequency();
    return 0;
}

long CQelLumoFe::GetChannelNoiseLevel(float& noiseDb, int index) {
    // With a bad index the caller is left with 100 dB beside the error code.
    noiseDb = 100.0f;
    if (!ValidIndex(index)) return QEL_E_LUMO_CHANNEL_INDEX;
    noiseDb = m_channels[index].GetNoiseValue();
    return 0;
}

long CQelLumoFe::GetChannelXFlag(bool& excluded, int index) {
    excluded = false;
    if (!ValidIndex(index)) return QEL_E_LUMO_CHANNEL_INDEX;
    excluded = m_channels[index].GetStatus() == 1;
    return 0;
}

long CQelLumoFe::GetChannelFactoryDisabledFlag(bool& disabled, int index) {
    disabled = false;
    if (!ValidIndex(index)) return QEL_E_LUMO_CHANNEL_INDEX;
    disabled = m_channels[index].GetFactoryDisabledStatus();
    return 0;
}

long CQelLumoFe::GetGuardChannelFlag(bool& guard, int index) {
    guard = false;
    if (!ValidIndex(index)) return QEL_E_LUMO_CHANNEL_INDEX;
    guard = m_channels[index].GetGuardChannelStatus();
    return 0;
}

// Changes the table only. The node learns of it when SendChannelExclInclStates runs.
long CQelLumoFe::ExcludeChannel(bool exclude, int index) {
    if (!ValidIndex(index)) return QEL_E_LUMO_CHANNEL_INDEX;
    m_channels[index].SetStatus(exclude ? 1 : 0);
    return 0;
}

// Sends the state of every channel, edited or not. A refused write does not end the run: the later
// channels still go out and the failure is reported at the end. An empty table sends nothing and
// returns 0.
long CQelLumoFe::SendChannelExclInclStates(COvraCore* link, CQelProgressInfo* progress) {
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    if (progress) progress->SetActionString("Sending channel states...", m_channelCount);
    bool failed = false;
    long last = 0;
    if (progress) progress->SetItemCount(m_channelCount);
    for (int ch = 1; ch <= m_channelCount; ++ch) {
        if (Cancelled(progress)) return QEL_E_CANCELLED;
        m_channelState->SetFenkAttr(m_channels[ch - 1].GetStatus() == 0 ? 1 : 0);
        const unsigned c = static_cast<unsigned>(ch);
        last = WriteVar(link, m_channelState.get(), progress, c, c);
        if (last < 0) {
            failed = true;
            // A radio that stopped answering is not asked about every other channel.
            const long stop = progress ? progress->LinkFault(link) : 0;
            if (stop) return stop;
        }
        if (progress) {
            progress->ItemDone();
            progress->SetPgPosition(ch);
        }
    }
    // last holds the result of the final write alone, so an earlier failure has to be remembered
    // in failed.
    return failed ? QEL_E_LUMO_NODE : last;
}

// ---- noise measurement

long CQelLumoFe::SendNoiseCommand(COvraCore* link, const char* command, int& length) {
    const int n = static_cast<int>(std::strlen(command));
    // m_work carries both the command and the reply, which overwrites it. The buffer must exist
    // already, and a caller has to decode the reply before the next ReadVar, WriteVar or command
    // uses the buffer again.
    std::memset(m_work.get(), 0, static_cast<std::size_t>(n) + 1);
    std::memcpy(m_work.get(), command, static_cast<std::size_t>(n));
    length = kBufferSize;
    long r = link ? link->SendMenuCommand(static_cast<int>(m_feNumber), m_work.get(), n, m_work.get(),
                                          &length, 1, -1, -1, -1, -1, nullptr, "")
                  : QEL_E_FAIL;
    // A length outside the buffer becomes 0, so decoding cannot be led past its end.
    if (length < 0 || length > kBufferSize) length = 0;
    CCfgObject::CFG_FENKCOMMAND_FAILED(r);
    return r;
}

// Step 0 does the whole measurement and blocks. Step 1 starts it and returns the time needed. Step
// 2 reports the time left and, once that is 0, reads the values in the same call. Step 3 reads
// them at once. Steps 1 and 2 are tied together by the start time and duration kept in members, so
// step 2 needs an earlier start.
long CQelLumoFe::MeasureChannelNoiseLevels(COvraCore* link, int step, int* remainingMs,
                                           CQelProgressInfo* progress) {
    if (step < 0 || step > 3) return QEL_E_LUMO_NOISE_STEP;
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    // The reply is decoded into one value per known channel, so the channel table must have been
    // read first.
    if (m_channelCount == 0 || !m_channels) return QEL_E_LUMO_NO_CHANNELS;
    if (step == 0 || step == 1) {
        long r = ReadVar(link, m_noiseMeasurementTime.get(), progress);
        if (r < 0) return r;
        // Kept in a member because a later call with step 2 works out the time left from it.
        m_noiseMeasurementTime_ms = static_cast<int>(m_noiseMeasurementTime->GetValue());
        int length = 0;
        r = SendNoiseCommand(link, kStartNoise, length);
        if (r < 0) {
            qelunits::RecordCommand(progress, kNoiseName, kStartNoise, r, m_feNumber);
            return QEL_E_LUMO_NODE;
        }
        m_noiseMeasurementStart = NowSeconds();
        if (step == 1) {
            // A caller that drives the steps may pass no pointer.
            if (remainingMs) *remainingMs = m_noiseMeasurementTime_ms;
            m_noiseStep = step;
            return 0;
        }
    }
    if (step == 0 || step == 2) {
        for (;;) {
            // With a measurement time of 30000 ms, 12 seconds after the start leave 18000. A time
            // already past is cut to 0, which ends the wait.
            std::int64_t left = static_cast<std::int64_t>(m_noiseMeasurementTime_ms) -
                                (NowSeconds() - m_noiseMeasurementStart) * 1000;
            if (left < 0) left = 0;
            if (remainingMs) *remainingMs = static_cast<int>(left);
            if (left == 0) break;
            // A polling caller goes away with the time left and comes back later; step 0 stays in
            // the loop and sleeps instead.
            if (step == 2) {
                m_noiseStep = step;
                return 0;
            }
            // The whole measurement blocks the worker: a cancel must still end it.
            if (!SleepUnlessCancelled(200, progress)) return QEL_E_CANCELLED;
        }
    }
    int length = 0;
    long r = 0;
    // Each failed attempt is followed by a wait of 5 seconds, so a node that refuses five times
    // holds the caller for about 25 seconds unless it is cancelled or the link is found faulty.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        r = SendNoiseCommand(link, kReadNoise, length);
        if (r >= 0) break;
        if (Cancelled(progress)) return QEL_E_CANCELLED;
        // The retries are for a node that answers not yet, not for one that stopped answering.
        if (const long stop = progress ? progress->LinkFault(link) : 0) {
            qelunits::RecordCommand(progress, kNoiseName, kReadNoise, r, m_feNumber);
            return stop;
        }
        if (progress)
            progress->SetActionString("Error reading noise measurement values. Waiting and retrying.");
        if (!SleepUnlessCancelled(5000, progress)) return QEL_E_CANCELLED;
    }
    if (r < 0) {
        qelunits::RecordCommand(progress, kNoiseName, kReadNoise, r, m_feNumber);
        return QEL_E_LUMO_NODE;
    }
    // Decoded into a temporary first, so a reply that cannot be decoded leaves the table's earlier
    // noise values as they were.
    std::vector<float> noise(static_cast<std::size_t>(m_channelCount));
    if (!qelunits::DecodeNoiseReply(m_work.get(), length, m_channelCount, noise.data()))
        return QEL_E_LUMO_NOISE_REPLY;
    for (int k = 0; k < m_channelCount; ++k) m_channels[k].SetNoiseValue(noise[static_cast<std::size_t>(k)]);
    m_noiseStep = step;
    return 0;
}

// ---- channel spacing

long CQelLumoFe::ChangeChannelSpacing(COvraCore* link, CQelProgressInfo* progress) {
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    if (progress) progress->SetActionString("Setting channel spacing...", 2);
    CCfgObject* future = FindCfgItem(1552);
    if (!future) return QEL_E_LUMO_NODE;
    if (progress) progress->SetPgPosition(1);
    // An unmodified spacing is not written, yet the reset below still goes out and the channel
    // table is still dropped.
    if (future->IsModified()) {
        const long w = WriteVar(link, future, progress);
        if (w < 0) return w;
    }
    if (progress) progress->SetPgPosition(2);
    std::unique_ptr<CCfgVoid> reset;
    try {
        reset = std::make_unique<CCfgVoid>(20297u, this);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    reset->SetPropertyBit_ReturnsAlwaysError();
    // The item is built for this one write and marked by hand, since no edit of a user stands
    // behind it.
    reset->SetAsModified();
    const long r = WriteVar(link, reset.get(), progress);
    reset.reset();
    if (r < 0) return r;
    const char kWaitText[] = "Waiting after a hardware reset (%d seconds remaining)...";
    const int total = kResetWaitMs / 1000;
    if (progress) progress->SetActionString(Formatted(kWaitText, total), total);
    const std::int64_t start = NowSeconds();
    for (;;) {
        // Worked out from the clock and not by adding up the sleeps, so time spent on progress
        // updates does not lengthen the wait.
        const std::int64_t remaining = kResetWaitMs - (NowSeconds() - start) * 1000;
        if (remaining <= 0) break;
        // The channels change with the spacing either way: a cancelled wait drops them too.
        if (!SleepUnlessCancelled(200, progress)) {
            DestroyChannelData();
            return QEL_E_CANCELLED;
        }
        const int seconds = static_cast<int>(remaining / 1000);
        if (progress) {
            progress->SetActionString(Formatted(kWaitText, seconds));
            progress->SetPgPosition(total - seconds);
        }
    }
    // The table described the old spacing. CreateChannelData must run again before channels can be
    // listed, excluded or measured.
    DestroyChannelData();
    return r;
}

// ---- actors

long CQelLumoCreateChannelDataProgressActor::ActRefresh(CQelProgressInfo& progress) {
    // A fresh run: its failures alone, and the result window knows it was a read.
    CQelProgressActor::ActRefresh(progress);
    // The unit is borrowed and may be null, which gives QEL_E_FAIL. The channel count is kept in
    // the actor for GetNumberOfChannels.
    return m_unit ? m_unit->CreateChannelData(m_link, m_channels, &progress) : QEL_E_FAIL;
}

long CQelLumoSendChannelStatesProgressActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return m_unit ? m_unit->SendChannelExclInclStates(m_link, &progress) : QEL_E_FAIL;
}

long CQelLumoSetChannelSpacingProgressActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    return m_unit ? m_unit->ChangeChannelSpacing(m_link, &progress) : QEL_E_FAIL;
}

// Drives the measurement in steps instead of using the blocking step 0, so that the window can
// count down. Step 1 starts it, then step 2 is polled after every 200 ms, and the poll that finds
// no time left also fetches the values.
long CQelLumoMeasureChannelNoisesProgressActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    if (!m_unit) return QEL_E_FAIL;
    int remaining = 0;
    long r = m_unit->MeasureChannelNoiseLevels(m_link, 1, &remaining, &progress);
    if (r < 0 || remaining == 0) return r;
    const char kText[] = "Measuring noise levels (%d seconds remaining)...";
    const int total = remaining / 1000;
    progress.SetActionString(Formatted(kText, total), total);
    // The text is prepared one round ahead, so the seconds shown are those of the previous poll
    // while the position is that of the current one.
    std::string prepared = Formatted(kText, total);
    do {
        if (!SleepUnlessCancelled(200, &progress)) return QEL_E_CANCELLED;
        r = m_unit->MeasureChannelNoiseLevels(m_link, 2, &remaining, &progress);
        if (r < 0) return r;
        const int seconds = remaining / 1000;
        progress.SetActionString(prepared);
        progress.SetPgPosition(total - seconds);
        prepared = Formatted(kText, seconds);
    } while (remaining != 0);
    return r;
}
