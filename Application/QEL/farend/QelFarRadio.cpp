/*
 * Models the radios at the far end of a hop: which items they carry, which ranges they accept and
 * what state they report. Version lists decide which items, range reads and download answers
 * apply, so results depend on the version information the object holds when asked. The mandatory
 * read fills two range tables that the range getters later index, and the status scan refreshes
 * transmitter state, receive lock and receive level. Slot and capacity questions are passed to the
 * parent far node.
 */
#include "farend/QelFarRadio.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "base/BigEndian.h"
#include "farend/QelFarNode.h"
#include "units/RadioCommon.h"
#include "units/UnitCommon.h"

using qelunits::kBufferSize;
using qelunits::kNA;
using qelunits::SetLevel;

namespace {

// Builds a short-lived item outside the unit's own item list, with a null pointer as the last
// constructor argument. It returns null when memory runs out, which callers turn into
// QEL_E_OUTOFMEMORY.
template <class T, class... Args>
std::unique_ptr<T> FarTemporary(Args... args) {
    try {
        return std::make_unique<T>(args..., nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// ---- CQelFarRadio

CQelFarRadio::CQelFarRadio(int hop, int type) : CQelFarFe(hop), m_type(type) {
    AttachToIdentIF(this);
    const int ids[] = {1095, 1096, 1097, 1098, 1099, 1100, 1101, 1102, 1103, -1};
    for (int i = 0; i < Count; ++i) m_ids[i] = ids[i];
}

std::string CQelFarRadio::GetSlotName() {
    std::string name;
    if (CQelFarNode* node = dynamic_cast<CQelFarNode*>(GetParentFarFe()))
        node->TransSlotByteToSlotname(name, GetFeSlotByte());
    return name;
}

// Both outputs are set to 0xFFFFFFFF before the node is looked up, so a radio without a far node
// leaves them at that value and returns QEL_E_UNEXPECTED.
long CQelFarRadio::GetCapacityParams(unsigned& unit, unsigned& tarvex) {
    unit = tarvex = 0xFFFFFFFFu;
    auto* node = dynamic_cast<CQelFarNode*>(GetParentFarFe());
    if (!node) return QEL_E_UNEXPECTED;
    return node->GetOuParams(unit, tarvex, GetFeSlotByte());
}

// The result is never null, so CreateCfgItems can chain calls on it unchecked and handle failure
// in a single catch block.
CCfgObject* CQelFarRadio::AddRadioItem(unsigned definitionId, unsigned listStringId) {
    CCfgObject* item = qelunits::Add(*this, definitionId, CfgItemKind::None, listStringId);
    if (!item) throw std::bad_alloc();
    item->MakeItBeFarEndCommand(m_hop);
    return item;
}

void CQelFarRadio::AddRadioText(unsigned definitionId, const std::string& value) {
    auto* item = dynamic_cast<CCfgString*>(AddRadioItem(definitionId));
    // An item that exists but is not a string ends here too, and is reported the same way as lack
    // of memory.
    if (!item) throw std::bad_alloc();
    *item = value;
}

// The node names up to two transmitting and two receiving slots. A match with either one counts,
// so a radio can be both, one or neither.
void CQelFarRadio::RxTx(bool& rx, bool& tx) {
    rx = tx = false;
    auto* node = dynamic_cast<CQelFarNode*>(GetParentFarFe());
    if (!node) return;
    bool both = false;
    unsigned char t[2] = {0, 0};
    unsigned char r[2] = {0, 0};
    node->QScTransmitterOU(both, t[0], t[1]);
    node->QScReceiverOU(both, r[0], r[1]);
    const unsigned char slot = GetFeSlotByte();
    tx = slot == t[0] || slot == t[1];
    rx = slot == r[0] || slot == r[1];
}

// ---- CQelFarOrnis

CQelFarOrnis::CQelFarOrnis(int hop, int type) : CQelFarRadio(hop, type) {
    m_capacityId = 1492;
    m_interleavingId = 1110;
    // The far radio has no "Radio IF. loop" item: this lookup fails on purpose.
    m_loopbackId = 1188;
}

// The radio itself supplies the version information that is checked against the list.
bool CQelFarOrnis::InList(unsigned list) {
    return CVersionDB().GetCompatibilityStatus(list, static_cast<CQelFeVersionInfo*>(this));
}

bool CQelFarOrnis::GetSWDLContinueSupport() {
    return InList(45);
}

bool CQelFarOrnis::QueryFeSupportSWDLFenkChannels() {
    return InList(35);
}

long CQelFarOrnis::QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int kind, int& number) {
    // Kind 1 gets 9998 even when the version is in list 35; other kinds get 9999 if it is in the
    // list.
    number = InList(35) && kind != 1 ? 9999 : 9998;
    return 0;
}

long CQelFarOrnis::CreateCfgItems() {
    const char* typeText = IsA() == 2 ? "Cordane" : "ZentriVantor";
    auto add = [this](unsigned def, unsigned listString = 0) { return AddRadioItem(def, listString); };
    auto text = [this](unsigned def, const std::string& value) { AddRadioText(def, value); };
    // Kept in the model only: no write, no read, attribute 0.
    auto modelOnly = [](CCfgObject* item) {
        item->EraseFenkWriteCmd();
        item->EraseFenkReadCmd();
        if (auto* list = dynamic_cast<CCfgList*>(item)) list->SetFenkAttr(0);
    };
    try {
        text(10092, typeText);
        text(10093, typeText);
        for (unsigned def : {10096u, 10097u, 10098u, 10099u, 10100u}) add(def);
        if (InList(79))
            for (unsigned def : {20561u, 20600u, 20601u}) add(def);
        // The far unit's installation time is the node's to give: not read until it does.
        for (unsigned def : {10101u, 10102u}) add(def)->SetValueUnknown(true);
        add(10103);
        add(10104);
        if (InList(39)) add(20384);
        add(10111, 10188);
        add(20388, 10166);
        add(10106);
        if (auto* step = dynamic_cast<CCfgList*>(add(20223, 20224))) step->SetFenkAttr(1);
        add(10107);
        add(10108);
        add(10109, InList(68) ? 20522 : 10167);
        add(10110);
        add(10105, 10173);
        add(20220);
        add(20221);
        if (InList(60)) add(20257, 20346);
        // Items 20438 and 20440 are created for every version. Outside list 54 they lose their
        // read and write commands, so they exist without causing traffic to the far radio.
        const bool modulation = InList(54);
        for (unsigned def : {20438u, 20440u}) {
            CCfgObject* item = add(def, 20439);
            if (!modulation) modelOnly(item);
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

// Refreshes the range tables. They are dropped first, so a skipped or failed read leaves no table
// and the getters answer zeros instead of old limits. Versions outside list 62 end early with
// success.
long CQelFarOrnis::ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    m_txFrequencyRanges.reset();
    m_txPowerRanges.reset();
    // The transmitter's state is the status scan's to read: until it does, it is not known.
    if (CCfgList* power = nullptr; GetTxPowerStatusCfgItem(power) >= 0 && !power->IsModified() && !power->IsReadAlready())
        power->SetValueUnknown(true);
    if (!InList(62)) return 0;
    CQelProgressActor* actor = progress.GetActor();
    // With option 1 set, the first failed read ends the method with its error. Otherwise the
    // failure is only recorded, the other range is still tried and the method returns 0.
    const bool stop = progress.CheckOption(1);
    progress.SetActionString("Reading basic attributes...", 2);
    struct Range {
        unsigned definition;
        int width;
    };
    int position = 0;
    for (const Range range : {Range{20517, 4}, Range{20518, 2}}) {
        auto item = FarTemporary<CCfgVoid>(m_hop, range.definition);
        if (!item) return QEL_E_OUTOFMEMORY;
        int length = 0;
        long r = qelunits::SendReadCommand(link, *item, GetFeNumber(), buffer, length);
        // Twelve values exactly: a short or an oversized answer holds no ranges to trust.
        if (r >= 0 && qelunits::FrameDataLength(buffer, length, 12 * range.width) != 12 * range.width)
            r = QEL_E_INVALID_DATA;
        if (r < 0) {
            std::string command;
            item->GetFenkReadCmd(command);
            if (actor)
                actor->AddToFailureList(item->GetName(), command, r, GetFeNumber(), CFG_NO_PARAM,
                                        CFG_NO_PARAM);
            if (stop) return r;
        } else if (range.width == 4) {
            m_txFrequencyRanges = std::make_unique<std::uint32_t[]>(12);
            // The data starts at byte 4 of the frame and is big-endian. The last frequency, i =
            // 11, takes bytes 48 to 51; the last power value takes bytes 26 and 27.
            for (int i = 0; i < 12; ++i) m_txFrequencyRanges[i] = base::be32(buffer + 4 + 4 * i);
        } else {
            m_txPowerRanges = std::make_unique<std::int16_t[]>(12);
            for (int i = 0; i < 12; ++i)
                m_txPowerRanges[i] = static_cast<std::int16_t>(base::be16(buffer + 4 + 2 * i));
        }
        // Cancelling is checked after each range, so a table that has just been read stays in
        // place.
        if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
        progress.SetPgPosition(++position);
    }
    return 0;
}

// Turns index and variant into an entry from 1 to 6. Variant 1 matters only for indexes 3 and 4,
// and an unknown index falls back to entry 1. The bounds keep both table accesses in the getters
// within twelve values.
int CQelFarOrnis::RangeEntry(int index, int variant) {
    switch (index) {
        case 2:
            return 2;
        case 3:
            return variant == 1 ? 5 : 3;
        case 4:
            return variant == 1 ? 6 : 4;
        default:
            return 1;
    }
}

// Success does not prove that a range is known: without a table the method returns 0 with both
// limits zero.
long CQelFarOrnis::GetTxFrequencyRange(int index, int variant, unsigned long& low, unsigned long& high) {
    low = high = 0;
    if (!InList(62) || !m_txFrequencyRanges) return 0;
    const int e = RangeEntry(index, variant);
    // Six low limits come first, then six high ones. Index 3 with variant 1 gives e = 5, so low is
    // element 4 and high is element 10.
    low = m_txFrequencyRanges[e - 1];
    high = m_txFrequencyRanges[e + 5];
    return 0;
}

long CQelFarOrnis::GetTxPowerRange(int index, int variant, int& low, int& high) {
    low = high = 0;
    if (!InList(62) || !m_txPowerRanges) return 0;
    const int e = RangeEntry(index, variant);
    low = m_txPowerRanges[e - 1];
    high = m_txPowerRanges[e + 5];
    return 0;
}

long CQelFarOrnis::GetTxFrequencyParams(unsigned long& low, unsigned long& high, unsigned long& step,
                                        int& stepAttribute) {
    CCfgString* range = nullptr;
    CCfgList* stepItem = nullptr;
    if (GetTxFrequencyRangeCfgItem(range) < 0 || GetTxFrequencyStepCfgItem(stepItem) < 0) return QEL_E_FAIL;
    // Only the two numbers count towards the result, so a different unit text after them does not
    // make the parse fail.
    if (std::sscanf(range->GetValue().c_str(), "%lu ... %lu kHz?", &low, &high) < 2) return QEL_E_FAIL;
    stepAttribute = stepItem->GetFenkAttr();
    // The step is 1 for attribute 1 and 1750 for any other attribute.
    step = stepAttribute == 1 ? 1 : 1750;
    return 0;
}

long CQelFarOrnis::GetMaxTxPowerParams(int& low, int& high, int& step) {
    CCfgString* range = nullptr;
    if (GetTxPowerRangeCfgItem(range) < 0) return QEL_E_FAIL;
    // "%d ... %d ?"; a radio that gives tenths ("-10.0 ... 30.0 dBm?") keeps the whole dBm inside them.
    float first = 0, last = 0;
    if (std::sscanf(range->GetValue().c_str(), "%f ... %f", &first, &last) < 2) return QEL_E_FAIL;
    // Rounding goes inwards, so the whole numbers never exceed the radio's limits: "-9.5 ... 29.7"
    // gives -9 and 29.
    low = static_cast<int>(std::ceil(first));
    high = static_cast<int>(std::floor(last));
    step = 1;
    return 0;
}

// Reads transmitter state, receive lock and receive level in that order and stops at the first
// failure. The level is asked for only when the receiver is locked.
long CQelFarOrnis::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    char* b = reinterpret_cast<char*>(buffer);
    const unsigned fe = GetFeNumber();
    long r = 0;
    if (CCfgList* power = nullptr; GetTxPowerStatusCfgItem(power) >= 0) {
        r = power->ReadOnceFromNode(link, b, kBufferSize, fe, CFG_NO_PARAM, CFG_NO_PARAM);
        if (qelunits::Failed(r, *power)) {
            // The level becomes unavailable, while the last known transmitter state and lock flag
            // stay as they were.
            SetLevel(m_rxLevel, kNA, changed);
            qelunits::RecordRead(&progress, power, r, fe);
            return r;
        }
        // Remember the state, so that only a change of it is reported.
        const bool on = power->GetFenkAttr() != 0;
        if (on != m_txPowerOn) changed = true;
        m_txPowerOn = on;
    }
    auto lock = FarTemporary<CCfgString>(m_hop, 20290u);
    if (!lock) return QEL_E_OUTOFMEMORY;
    r = lock->ReadOnceFromNode(link, b, kBufferSize, fe, CFG_NO_PARAM, CFG_NO_PARAM);
    // An item marked as always returning an error is not treated as failed; its text is still
    // judged below.
    if (r < 0 && lock->ReturnsAlwaysError()) r = 0;
    if (r < 0) {
        SetLevel(m_rxLevel, kNA, changed);
        qelunits::RecordRead(&progress, lock.get(), r, fe);
        return r;
    }
    const std::string& lockText = lock->GetValue();
    // Lock is recognised by the second character alone: "on" passes, "off" does not, and a text
    // shorter than two characters means no lock.
    if (lockText.size() < 2 || lockText[1] != 'n') {
        // Repeated scans without lock report a change only the first time, when a level or the
        // lock flag is still set.
        if (m_rxLevel != kNA || m_rxLock) changed = true;
        m_rxLock = false;
        m_rxLevel = kNA;
        return r;
    }
    if (!m_rxLock) changed = true;
    // The flag is set before the level is read, so a failed level read leaves the radio locked
    // with its level unavailable.
    m_rxLock = true;
    auto level = FarTemporary<CCfgVoid>(m_hop, 20292u);
    if (!level) return QEL_E_OUTOFMEMORY;
    std::vector<BYTE> reply(kBufferSize);
    int length = 0;
    r = qelunits::SendReadCommand(link, *level, fe, reply.data(), length);
    if (r >= 0 && qelunits::FrameDataLength(reply.data(), length, 4) < 0) r = QEL_E_INVALID_DATA;
    if (r < 0) {
        SetLevel(m_rxLevel, kNA, changed);
        qelunits::RecordRead(&progress, level.get(), r, fe);
        return r;
    }
    const std::string text = FormatDbmFromBytes(reply.data(), length, 4);
    // A reply that formats to an empty text is shown as unavailable, not as a blank level.
    m_rxLevel = text.empty() ? kNA : text;
    return r;
}
