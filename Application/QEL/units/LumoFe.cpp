/*
 * Builds a radio unit's items and sub-blocks, switches its mode, drives commissioning, scans its
 * reception and sends its settings. Commissioning access goes through ReadVar and WriteVar, which
 * share one work buffer, so CreateCommissioningVariables has to succeed first. The last known
 * radio state is kept with a flag that says whether it still holds; mode reads and ConfirmedWrite
 * maintain both. ScanStatus stores hop, level and BER, and the QSc getters answer from these
 * stored values without asking the node.
 */
#include "units/LumoFe.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/QelSb.h"
#include "NodeModel/Qel.h"
#include "units/PlugInCommon.h"
#include "units/RadioCommon.h"
#include "units/UnitCommon.h"

using qelunits::Add;
using qelunits::AddList;
using qelunits::Failed;
using qelunits::InList;
using qelunits::kBufferSize;
using qelunits::kNA;

namespace {
// Turns a failed allocation into null, so that callers can answer with an error code and no
// exception leaves the unit.
template <class T, class... A>
std::unique_ptr<T> Make(A... args) {
    try {
        return std::make_unique<T>(args...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
}  // namespace

// Constructor and destructor are defined where the item types held by unique_ptr are complete,
// which deleting them requires.
CQelLumoFe::CQelLumoFe() = default;
CQelLumoFe::~CQelLumoFe() = default;

// ---- items and sub-blocks

long CQelLumoFe::CreateCfgItems() {
    qelunits::RegisterRadioAndPlugInStrings();
    auto* type = dynamic_cast<CCfgString*>(Add(*this, 10122, CfgItemKind::String));
    if (!type) return QEL_E_OUTOFMEMORY;
    std::string text;
    const long r = GetFeType(m_feNumber, text);
    if (r < 0) return r;
    *type = text;
    if (!qelunits::AddText(*this, 10123, text)) return QEL_E_OUTOFMEMORY;
    for (unsigned def : {10126u, 10127u, 10128u, 10129u, 10130u})
        if (!Add(*this, def, CfgItemKind::String)) return QEL_E_OUTOFMEMORY;
    if (qelunits::AddInstallDateAndTime(*this, 10131, 10132) < 0) return QEL_E_OUTOFMEMORY;
    if (!Add(*this, 10133, CfgItemKind::String) || !Add(*this, 10134, CfgItemKind::String))
        return QEL_E_OUTOFMEMORY;
    CCfgList* mode = AddList(*this, 10135, 10169);
    if (!mode) return QEL_E_OUTOFMEMORY;
    // The model starts in mode 1, the listening one, until a read from the node replaces it.
    mode->SetFenkAttr(1);
    if (!AddList(*this, 10137, 10170) || !Add(*this, 10138, CfgItemKind::Int) ||
        !Add(*this, 10139, CfgItemKind::UInt) || !AddList(*this, 10140, 10168) ||
        !AddList(*this, 10142, 10172))
        return QEL_E_OUTOFMEMORY;
    // CreateChannelData asks the same list before it reads 20460 from the node, so the two tests
    // must stay alike.
    if (InList(this, 59) && (!AddList(*this, 20460, 20462) || !AddList(*this, 20461, 20462)))
        return QEL_E_OUTOFMEMORY;
    CCfgList* loop = AddList(*this, 10217, 10303);
    if (!loop) return QEL_E_OUTOFMEMORY;
    loop->SetPropertyBit_LoopBack();
    return r;
}

long CQelLumoFe::CreateSbs() {
    // The optional 15253 goes into second place, although IsA numbers it 7: the order of creation
    // and the kind numbers are independent of each other.
    std::vector<unsigned> entries = {15240};
    if (InList(this, 28)) entries.push_back(15253);
    for (unsigned e : {15235u, 15236u, 15239u, 15237u, 15238u}) entries.push_back(e);
    return qelunits::CreateSbsFrom(*this, entries, [this](unsigned e) { return new CQelLumoSb(this, e); });
}

// The kinds do not follow the order of the ids (15239 is 4 but 15237 is 5), so they are listed one
// by one. An unknown id gives 0.
int CQelLumoSb::IsA() {
    switch (m_definitionId) {
        case 15240:
            return 1;
        case 15235:
            return 2;
        case 15236:
            return 3;
        case 15239:
            return 4;
        case 15237:
            return 5;
        case 15238:
            return 6;
        case 15253:
            return 7;
        default:
            return 0;
    }
}

long CQelLumoSb::CreateCfgItems() {
    const long r = qelunits::AddSbIdentification(*this, 10124, 10125);
    if (r < 0) return r;
    // Stays 0 except on the sub-block of kind 1 with a version in list 6. There the loop adds 9
    // items, 20276 to 20284, and the three after it make 12. An item added here must be counted
    // too, as SetMeasurementAttrs is given the total.
    int count = 0;
    if (IsA() == 1 && InList(qelunits::VersionOf(this), 6)) {
        for (unsigned def = 20276; def <= 20284; ++def) {
            if (!Add(*this, def, CfgItemKind::UInt)) return QEL_E_OUTOFMEMORY;
            ++count;
        }
        if (!AddList(*this, 20285, 10320) || !Add(*this, 20286, CfgItemKind::Int) ||
            !Add(*this, 20287, CfgItemKind::Int))
            return QEL_E_OUTOFMEMORY;
        count += 3;
    }
    SetMeasurementAttrs(2, count);
    return CQelSb::CreateCfgItems();
}

// ---- flags and version

bool CQelLumoFe::GetCfgBackUpSupportFlag() {
    return InList(this, 24);
}
bool CQelLumoFe::GetSWDLContinueSupport() {
    return InList(this, 44);
}
void CQelLumoFe::GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) {
    a = 1128;
    b = 1129;
    c = 1126;
}
long CQelLumoFe::QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int selector, int& number) {
    // Selector 1 gets 9998 even on a unit in list 34; other selectors get 9999 there. The node is
    // not asked.
    number = (InList(this, 34) && selector != 1) ? 9999 : 9998;
    return 0;
}
bool CQelLumoFe::QueryFeSupportSWDLFenkChannels() {
    return InList(this, 34);
}
long CQelLumoFe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadVersionPattern(link, buffer, m_feNumber, 10129, 10130, version);
}

// ---- commissioning variables and item I/O

bool CQelLumoFe::CreateCommissioningVariables() {
    // The unit's own items are looked up each time: a pointer kept from before a rebuild of
    // the unit's items would dangle.
    m_transmitterMode = dynamic_cast<CCfgList*>(SeekCfgObject(1134, CFG_NO_PARAM, CFG_NO_PARAM));
    m_transmissionChannel = dynamic_cast<CCfgInt*>(SeekCfgObject(1137, CFG_NO_PARAM, CFG_NO_PARAM));
    // An item that is missing or of another type leaves a null pointer, and the call fails before
    // anything is allocated.
    if (!m_transmitterMode || !m_transmissionChannel) return false;
    // Comes after the two lookups on purpose: those run on every call, while what follows is built
    // once.
    if (m_variablesCreated) return true;
    // Each variable is made only while it is missing, so a call that ran out of memory can be
    // repeated and goes on where it stopped.
    if (!m_channelNumbers && !(m_channelNumbers = Make<CCfgInt>(20288u, this))) return false;
    if (!m_channelFrequency && !(m_channelFrequency = Make<CCfgInt>(20258u, this))) return false;
    if (!m_channelState && !(m_channelState = Make<CCfgList>(20259u, 20260u, this, true))) return false;
    if (!m_factoryChannelState && !(m_factoryChannelState = Make<CCfgList>(10278u, 20260u, this, true)))
        return false;
    if (!m_startCommissioning && !(m_startCommissioning = Make<CCfgVoid>(20261u, this))) return false;
    if (!m_startManualCommissioning && !(m_startManualCommissioning = Make<CCfgVoid>(20263u, this)))
        return false;
    if (!m_abortCommissioning && !(m_abortCommissioning = Make<CCfgVoid>(20262u, this))) return false;
    if (!m_commissioningFlag && !(m_commissioningFlag = Make<CCfgList>(20264u, 20265u, this, true)))
        return false;
    if (!m_noiseLimit && !(m_noiseLimit = Make<CCfgInt>(20267u, this))) return false;
    if (!m_noiseMeasurementTime && !(m_noiseMeasurementTime = Make<CCfgInt>(20274u, this))) return false;
    if (!m_hopStatus && !(m_hopStatus = Make<CCfgInt>(20320u, this))) return false;
    if (!m_work) {
        try {
            m_work = std::make_unique<BYTE[]>(kBufferSize);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Set only when every variable and the work buffer exist, so a half-built set is not taken for
    // a finished one.
    m_variablesCreated = true;
    return true;
}

// Failed decides, not the sign of r: a negative result that it does not count as a failure becomes
// 0, so callers need only test for less than 0. A real failure is recorded with its own code and
// returned as QEL_E_LUMO_NODE. The argument sb serves the record alone.
long CQelLumoFe::ReadVar(COvraCore* link, CCfgObject* item, CQelProgressInfo* progress, unsigned p1,
                         unsigned sb) {
    const long r = item->ReadOnceFromNode(link, reinterpret_cast<char*>(m_work.get()), kBufferSize,
                                          m_feNumber, p1, CFG_NO_PARAM);
    if (!Failed(r, *item)) return r < 0 ? 0 : r;
    qelunits::RecordRead(progress, item, r, m_feNumber, sb);
    return QEL_E_LUMO_NODE;
}

// Unlike in ReadVar, every negative result is a failure here. The node's own code goes into the
// record and the caller sees QEL_E_LUMO_NODE.
long CQelLumoFe::WriteVar(COvraCore* link, CCfgObject* item, CQelProgressInfo* progress, unsigned p1,
                          unsigned sb) {
    const long r =
        item->WriteIntoNode(link, reinterpret_cast<char*>(m_work.get()), kBufferSize, m_feNumber, p1);
    if (r >= 0) return r;
    qelunits::RecordSend(progress, item, r, m_feNumber, sb);
    return QEL_E_LUMO_NODE;
}

// Reads into a temporary list and not into the unit's own item, so that a mode the user has chosen
// but not yet sent is not overwritten. The caller supplies the buffer.
long CQelLumoFe::ReadTransmitterMode(COvraCore* link, BYTE* buffer, int& attribute,
                                     CQelProgressInfo* progress) {
    auto mode = Make<CCfgList>(10135u, 10169u, static_cast<CCfgParent*>(nullptr), true);
    if (!mode) return QEL_E_OUTOFMEMORY;
    const long r = mode->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), kBufferSize, m_feNumber,
                                          CFG_NO_PARAM, CFG_NO_PARAM);
    if (Failed(r, *mode)) {
        qelunits::RecordRead(progress, mode.get(), r, m_feNumber);
        return QEL_E_LUMO_NODE;
    }
    attribute = mode->GetFenkAttr();
    // A pending edit of the user stays; otherwise the model follows the node.
    if (m_transmitterMode && !m_transmitterMode->IsModified() && attribute >= 0) {
        m_transmitterMode->SetFenkAttr(attribute);
        m_transmitterMode->SetStatusBits(CFG_STATUS_READ);
        m_transmitterMode->TakeReadOf(*mode);
    }
    return r < 0 ? 0 : r;
}

// ---- radio state

long CQelLumoFe::ScanRadioState(COvraCore* link, unsigned& state, CQelProgressInfo* progress) {
    // The scan brings its own buffer, so the mode read does not overwrite a reply held in m_work.
    std::unique_ptr<BYTE[]> buffer;
    try {
        buffer = std::make_unique<BYTE[]>(kBufferSize);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    int attribute = -1;
    const long r = ReadTransmitterMode(link, buffer.get(), attribute, progress);
    // The last state stays stored but is marked as not read, before either error return, so that
    // QScRadioState can tell it is out of date.
    if (r < 0 || attribute < 0 || attribute > 3) m_radioStateNotRead = true;
    if (r < 0) return r;
    // Set even when the attribute is out of range, where -1 becomes a huge unsigned value. A
    // caller must look at the result before using it.
    state = static_cast<unsigned>(attribute);
    if (attribute < 0 || attribute > 3) return QEL_E_LUMO_RADIO_STATE;
    KnowRadioState(state);
    return r;
}

// Only modes 0 to 2 can be asked for. State 3 is commissioning, which is entered through
// StartCommissioning.
long CQelLumoFe::ChangeRadioMode(COvraCore* link, unsigned mode, CQelProgressInfo* progress) {
    if (mode > 2) return QEL_E_LUMO_RADIO_MODE;
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    int attribute = -1;
    const long r = ReadTransmitterMode(link, m_work.get(), attribute, progress);
    if (r < 0) return r;
    // An attribute of -1 becomes a huge unsigned value here and is refused by the range test of
    // the other overload.
    return ChangeRadioMode(link, mode, static_cast<unsigned>(attribute), progress);
}

long CQelLumoFe::ChangeRadioMode(COvraCore* link, unsigned newMode, unsigned currentMode,
                                 CQelProgressInfo* progress) {
    if (currentMode > 3) return QEL_E_LUMO_RADIO_STATE;
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    // The current mode was just read from the node.
    KnowRadioState(currentMode);
    if (currentMode == newMode) return 0;
    // Commissioning has to be aborted before another mode is set, and the abort itself leaves the
    // radio in state 1. Going from 3 to 1 therefore takes one write, and going from 3 to 0 takes
    // the abort and then the mode.
    if (currentMode == 3) {
        const long r = ConfirmedWrite(link, m_abortCommissioning.get(), 1, progress);
        if (r < 0 || newMode == 1) return r;
    }
    m_transmitterMode->SetFenkAttr(static_cast<int>(newMode));
    return ConfirmedWrite(link, m_transmitterMode, newMode, progress);
}

// Brings the radio to state 1 from any valid state: 0 and 2 by a mode change, 3 by an abort, and 1
// needs no write. The argument state is set only on success.
long CQelLumoFe::PrepareRadioCommissioning(COvraCore* link, unsigned& state, CQelProgressInfo* progress) {
    unsigned current = 0;
    long r = ScanRadioState(link, current, progress);
    if (r < 0) return r;
    if (current == 0 || current == 2) {
        r = ChangeRadioMode(link, 1, current, progress);
        if (r < 0) return QEL_E_LUMO_NODE;
    } else if (current == 3) {
        r = ConfirmedWrite(link, m_abortCommissioning.get(), 1, progress);
        if (r < 0) return r;
    }
    state = 1;
    return r;
}

// The commissioning flag on the node must be 1 before the start item is written, so a 0 is raised
// first and any other value is refused. The automatic and the manual search differ only in the
// start item they hand in.
long CQelLumoFe::StartCommissioning(COvraCore* link, CCfgVoid* start, CQelProgressInfo* progress) {
    long r = ReadVar(link, m_commissioningFlag.get(), progress);
    if (r < 0) return r;
    const int flag = m_commissioningFlag->GetFenkAttr();
    if (flag < 0 || flag > 1) return QEL_E_LUMO_COMMISSIONING_FLAG;
    if (flag == 0) {
        m_commissioningFlag->SetFenkAttr(1);
        if ((r = WriteVar(link, m_commissioningFlag.get(), progress)) < 0) return r;
    }
    // A start the node accepts puts the radio into state 3, from which ChangeRadioMode and
    // PrepareRadioCommissioning abort first.
    return ConfirmedWrite(link, start, 3, progress);
}

long CQelLumoFe::GotoAutoSearchCommissioning(COvraCore* link, CQelProgressInfo* progress) {
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    return StartCommissioning(link, m_startCommissioning.get(), progress);
}

long CQelLumoFe::GotoManualCommissioning(COvraCore* link, CQelProgressInfo* progress) {
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    return StartCommissioning(link, m_startManualCommissioning.get(), progress);
}

// Sends the abort without reading the current state first, and takes state 1 as the outcome once
// the node has accepted it.
long CQelLumoFe::AbortCommissioning(COvraCore* link, CQelProgressInfo* progress) {
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    return ConfirmedWrite(link, m_abortCommissioning.get(), 1, progress);
}

// Sets value and flag together. Where knowledge is only lost, the flag alone is raised and the old
// value stays.
void CQelLumoFe::KnowRadioState(unsigned state) {
    m_radioState = state;
    m_radioStateNotRead = false;
}

// The argument state is the one the radio is in once the write is accepted. It is taken over from
// the caller and not read back.
long CQelLumoFe::ConfirmedWrite(COvraCore* link, CCfgObject* item, unsigned state, CQelProgressInfo* progress) {
    const long r = WriteVar(link, item, progress);
    // Taken by the node, the write gives the radio's state; one refused or unanswered may or may not
    // have been taken, so the state is not known until the next read.
    if (r >= 0)
        KnowRadioState(state);
    else
        m_radioStateNotRead = true;
    return r;
}

// The index counts from 0 and the node's channels from 1, so index 4 is written as 5.
long CQelLumoFe::SetManualModeChannel(COvraCore* link, int channelIndex, CQelProgressInfo* progress) {
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    if (!ValidIndex(channelIndex)) return QEL_E_LUMO_CHANNEL_INDEX;
    *m_transmissionChannel = static_cast<long>(channelIndex + 1);
    return WriteVar(link, m_transmissionChannel, progress);
}

long CQelLumoFe::GetActualChannel(COvraCore* link, int& channelIndex, CQelProgressInfo* progress) {
    // No channel until the node names one: the first is no guess of the channel in use.
    channelIndex = -1;
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    const long r = ReadVar(link, m_transmissionChannel, progress);
    if (r < 0) return r;
    // Back to an index from 0: channel 5 gives 4. A node value of 0 gives -1, the same as no
    // channel.
    channelIndex = static_cast<int>(m_transmissionChannel->GetValue()) - 1;
    return r;
}

// A raw value of -2560 gives -10 dB. On failure limitDb is left as it was.
long CQelLumoFe::GetInternalNoiseLimit(COvraCore* link, float& limitDb, CQelProgressInfo* progress) {
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    const long r = ReadVar(link, m_noiseLimit.get(), progress);
    if (r < 0) return r;
    // The node counts in 1/256 dB.
    limitDb = static_cast<float>(m_noiseLimit->GetValue()) * 0.00390625f;
    return r;
}

long CQelLumoFe::ScanHopUp(COvraCore* link, bool& up, BYTE* buffer, CQelProgressInfo* progress) {
    up = false;
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    const long r = m_hopStatus->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), kBufferSize,
                                                 m_feNumber, CFG_NO_PARAM, CFG_NO_PARAM);
    if (Failed(r, *m_hopStatus)) {
        qelunits::RecordRead(progress, m_hopStatus.get(), r, m_feNumber);
        return QEL_E_LUMO_NODE;
    }
    // The hop counts as up only at the value 0. After a failed read up stays false, so a caller
    // must look at the result to tell a hop that is down from one that was not read.
    up = m_hopStatus->GetValue() == 0;
    return r < 0 ? 0 : r;
}

// This overload gives the last stored state and always returns 0. The int overload gives the same
// state but returns QEL_E_HOP_NOT_READ while it is out of date.
long CQelLumoFe::QScRadioState(unsigned& state) {
    state = m_radioState;
    return 0;
}
long CQelLumoFe::QScRadioState(int& state) {
    state = static_cast<int>(m_radioState);
    return m_radioStateNotRead ? QEL_E_HOP_NOT_READ : 0;
}
long CQelLumoFe::QScRxLevel(std::string& text) {
    // ScanStatus replaces the text under the same mutex, so the copy must be made while holding
    // it.
    std::lock_guard<std::mutex> g(m_statusMutex);
    text = m_rxLevel;
    return 0;
}
long CQelLumoFe::QScBERStatus(unsigned& status) {
    std::lock_guard<std::mutex> g(m_statusMutex);
    status = m_berStatus;
    return 0;
}
long CQelLumoFe::QScHopUp(bool& up) {
    // Taken once, so that the flag and the returned code agree even if a scan ends in between.
    const bool scanned = m_hopScanned;
    up = scanned && m_hopUp;
    return scanned ? 0 : QEL_E_HOP_NOT_READ;
}
long CQelLumoFe::QScTxPowerStatus(bool& on) {
    // The radio transmits in its operating and forced-transmit states.
    const unsigned state = m_radioState;
    on = state == 0 || state == 2;
    return 0;
}

// ---- status scan

long CQelLumoFe::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    unsigned state = 0;
    // A state the radio does not give is said with the scan's other failures.
    ScanRadioState(link, state, &progress);
    // A level is asked for only in states 0 and 1. In forced transmit (2) and commissioning (3)
    // the level is shown as not available.
    const bool usable = state == 0 || state == 1;
    bool up = false;
    long r = ScanHopUp(link, up, buffer, &progress);
    // The exchange stores the new value and hands back the old one, so storing and comparing are
    // one step. In this method changed is only ever raised, which keeps a change the caller noted
    // earlier.
    if (up != m_hopUp.exchange(up)) changed = true;
    if ((r >= 0) != m_hopScanned.exchange(r >= 0)) changed = true;
    // Without a level there is no BER worth showing either.
    auto level = [&](const std::string& text) {
        std::lock_guard<std::mutex> g(m_statusMutex);
        if (m_rxLevel != text) changed = true;
        m_rxLevel = text;
        // 2 stands for no BER value; units outside list 74 keep it below as well.
        m_berStatus = 2;
    };
    // A hop that is down is no failure of the scan, so the result of the hop read is returned as
    // it is.
    if (!up || !usable) {
        level(kNA);
        return r;
    }
    auto rx = Make<CCfgVoid>(20292u, static_cast<CCfgParent*>(nullptr));
    if (!rx) return QEL_E_OUTOFMEMORY;
    int length = 0;
    r = qelunits::SendReadCommand(link, *rx, m_feNumber, buffer, length);
    // A command that succeeded but whose reply holds no usable frame is handled like a failed
    // read.
    if (r >= 0 && qelunits::FrameDataLength(buffer, length, 2) < 0) r = QEL_E_INVALID_DATA;
    if (r < 0) {
        level(kNA);
        qelunits::RecordRead(&progress, rx.get(), r, m_feNumber);
        return r;
    }
    std::string text = FormatDbmFromByte(buffer, length);
    if (text.empty()) text = kNA;
    unsigned berStatus = 2;
    bool berFailed = false;
    if (InList(this, 74)) {
        auto ber = Make<CCfgUInt>(20539u, static_cast<CCfgParent*>(nullptr));
        // Even without memory for the BER item the level already read is stored before the error
        // is returned.
        if (!ber) {
            std::lock_guard<std::mutex> g(m_statusMutex);
            m_rxLevel = std::move(text);
            return QEL_E_OUTOFMEMORY;
        }
        r = ber->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), kBufferSize, m_feNumber,
                                  CFG_NO_PARAM, CFG_NO_PARAM);
        if (Failed(r, *ber)) {
            // A failed BER read does not discard the level: it is stored all the same, with BER
            // status 2, and r carries the result of the BER read to the caller.
            berFailed = true;
            qelunits::RecordRead(&progress, ber.get(), r, m_feNumber);
        } else {
            berStatus = static_cast<unsigned>(ber->GetValue());
        }
    }
    if (!berFailed && text != kNA) changed = true;
    std::lock_guard<std::mutex> g(m_statusMutex);
    m_rxLevel = std::move(text);
    m_berStatus = berStatus;
    return r;
}

// ---- send

bool CQelLumoFe::HasOwnSettingsToSend(int modifiedOnly, int skipControl) {
    // SendToNode uses this test to decide whether to switch the radio, and the name lists below
    // use it to announce the switch. Sharing it keeps the announcement and the send in step.
    return qelwalk::CountItems(*this, true, modifiedOnly, skipControl) > 0;
}

namespace {
// Depth first, each radio before those beneath it, so the names come out in tree order.
void collectLumoRadios(CQelFe& unit, std::vector<CQelLumoFe*>& out) {
    if (auto* radio = dynamic_cast<CQelLumoFe*>(&unit)) out.push_back(radio);
    for (CQelFe* c : unit.GetChildren()) collectLumoRadios(*c, out);
}

std::string lumoRadioName(CQelLumoFe& radio) {
    std::string name;
    radio.GetFeName(name);
    // A radio without a name appears by its number, as in "Unit 3".
    return name.empty() ? "Unit " + std::to_string(radio.GetFeNumber()) : name;
}
}  // namespace

template <class Pick>
std::vector<std::string> CQelLumoFe::NamesOfRadios(CQel& model, Pick pick) {
    std::vector<std::string> names;
    // Taken before the node is fetched and held until the names are copied, because the collected
    // radios are borrowed from the tree. A model without a node gives an empty list.
    CQelQueryLock g(&model);
    CQelNe* ne = model.GetNodePtr();
    if (!ne) return names;
    std::vector<CQelLumoFe*> radios;
    collectLumoRadios(*ne, radios);
    for (CQelLumoFe* radio : radios)
        if (pick(*radio)) names.push_back(lumoRadioName(*radio));
    return names;
}

std::vector<std::string> CQelLumoFe::RadiosASendSwitches(CQel& model) {
    // Counts only modified items. The file send below passes 0 and 1 instead: it counts unmodified
    // items too but skips the control ones.
    return NamesOfRadios(model, [](CQelLumoFe& radio) { return radio.HasOwnSettingsToSend(1, 0); });
}

std::vector<std::string> CQelLumoFe::RadiosAFileSendSwitches(CQel& model) {
    return NamesOfRadios(model, [](CQelLumoFe& radio) { return radio.HasOwnSettingsToSend(0, 1); });
}

std::vector<std::string> CQelLumoFe::TakeRadiosSwitchedToRx(CQel& model) {
    // The exchange reads the mark and clears it, so each switch is reported once. A second call
    // names a radio only if another send has switched it since.
    return NamesOfRadios(model, [](CQelLumoFe& radio) { return radio.m_switchedBySend.exchange(false); });
}

long CQelLumoFe::SendToNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress, int modifiedOnly,
                            int skipControl, int childrenFirst) {
    // Nothing of the radio's own goes out (only the node's name, say): its mode, and with it the
    // hop, stays as it is.
    if (!HasOwnSettingsToSend(modifiedOnly, skipControl))
        return CQelFe::SendToNode(link, buffer, progress, modifiedOnly, skipControl, childrenFirst);
    if (!CreateCommissioningVariables()) return QEL_E_LUMO_VARIABLES;
    long r = m_transmitterMode->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), kBufferSize,
                                                 m_feNumber, CFG_NO_PARAM, CFG_NO_PARAM);
    if (Failed(r, *m_transmitterMode)) {
        qelunits::RecordRead(&progress, m_transmitterMode, r, m_feNumber);
        // With option 1 set, an unreadable mode ends the send. Otherwise it goes on with the mode
        // the model holds.
        if (progress.CheckOption(1)) return QEL_E_LUMO_NODE;
    }
    if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
    // The radio is configured while it only listens.
    if (m_transmitterMode->GetFenkAttr() != 1) {
        r = ChangeRadioMode(link, 1u, &progress);
        if (r < 0) return r;
        // Set before the stop test, because the radio has left its mode even when the send ends
        // right here. TakeRadiosSwitchedToRx reports it.
        m_switchedBySend = true;
        if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
    }
    // The mode is settled by now, so its edit mark is cleared before the base class looks for
    // modified items to send.
    CfgItemMarks::ClearEdit(*m_transmitterMode);
    if (auto* hopEnd = dynamic_cast<CCfgList*>(FindCfgItem(1136)); hopEnd && hopEnd->GetFenkAttr() == 2)
        hopEnd->SetFenkAttr(1);
    // The caller's childrenFirst is replaced by 0 here; only the early path above hands it on.
    r = CQelFe::SendToNode(link, buffer, progress, modifiedOnly, skipControl, 0);
    if (r < 0) return r;
    // Nothing here switches the radio back, so it stays in state 1 after the send, whether that
    // finished or was stopped.
    return progress.GetContinueFlag() ? 0 : QEL_E_STOPPED;
}
