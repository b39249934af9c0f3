/*
 * Models one radio unit: it builds the unit's items and sub-blocks, reads its hardware limits,
 * checks a managed file against a target node and scans the link status. Membership of the unit's
 * version in numbered lists, tested with InList, decides which optional items, reads and answers
 * apply. ReadMandatoryCfgItemsFromNode fills the two range arrays that GetTxFrequencyRange and
 * GetTxPowerRange later read, so before it runs they give 0/0. ScanStatus asks the node without
 * holding m_statusMutex, then stores transmitter, lock, level and BER results under it for the QSc
 * getters. Frequency questions are answered from a constant sub-band table without node traffic.
 */
#include "units/OrnisFe.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "CfgItems/CfgVoid.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelNe.h"
#include "base/BigEndian.h"
#include "ovra/OvraCore.h"
#include "units/PlugInCommon.h"
#include "units/RadioCommon.h"
#include "units/UnitCommon.h"

using qelunits::Add;
using qelunits::AddList;
using qelunits::Failed;
using qelunits::InList;
using qelunits::kBufferSize;
using qelunits::kNA;
using qelunits::SetLevel;

// Bounds each walk and index check over m_subbands, so it must not exceed the number of rows in
// that table.
const int CQelOrnisFe::m_nMaxSubbands = 1;
const FREQUENCY_SUBBAND CQelOrnisFe::m_subbands[] = {{0, "AD", 7115750, 39438000, 1, 1010000}};

namespace {
// Builds an item without a parent, so a read into it leaves the model's own items alone. Running
// out of memory becomes a null pointer, which callers turn into QEL_E_OUTOFMEMORY instead of
// letting an exception through.
template <class T>
std::unique_ptr<T> Temporary(unsigned definition) {
    try {
        return std::make_unique<T>(definition, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Does the same for a list item, which also needs the definition of its list string.
std::unique_ptr<CCfgList> TemporaryList(unsigned definition, unsigned listString) {
    try {
        return std::make_unique<CCfgList>(definition, listString, nullptr, true);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
}  // namespace

CQelOrnisFe::CQelOrnisFe(int type) : m_type(type) {}
CQelOrnisFe::~CQelOrnisFe() = default;

// ---- items and sub-blocks

long CQelOrnisFe::CreateCfgItems() {
    qelunits::RegisterRadioAndPlugInStrings();
    // Both unit types carry the ZentriVantor type text; it is never read back.
    auto* type = dynamic_cast<CCfgString*>(Add(*this, 10092, CfgItemKind::String));
    // One test covers both a failed Add and an item of another class, since dynamic_cast gives
    // null for either.
    if (!type) return QEL_E_OUTOFMEMORY;
    *type = "ZentriVantor";
    type->EraseFenkReadCmd();
    if (!qelunits::AddText(*this, 10093, "ZentriVantor")) return QEL_E_OUTOFMEMORY;
    for (unsigned def : {10096u, 10097u, 10098u, 10099u, 10100u})
        if (!Add(*this, def, CfgItemKind::String)) return QEL_E_OUTOFMEMORY;
    if (InList(this, 79) &&
        (!Add(*this, 20561, CfgItemKind::ReleaseName) || !Add(*this, 20600, CfgItemKind::String) ||
         !Add(*this, 20601, CfgItemKind::String)))
        return QEL_E_OUTOFMEMORY;
    if (qelunits::AddInstallDateAndTime(*this, 10101, 10102) < 0) return QEL_E_OUTOFMEMORY;
    if (!Add(*this, 10103, CfgItemKind::String) || !Add(*this, 10104, CfgItemKind::String))
        return QEL_E_OUTOFMEMORY;
    if (InList(this, 39) && !Add(*this, 20384, CfgItemKind::String)) return QEL_E_OUTOFMEMORY;
    // Versions in list 68 get item 10109 with another list string, 20522 instead of 10167; the
    // item's own definition stays the same.
    if (!Add(*this, 10106, CfgItemKind::UInt) || !Add(*this, 10107, CfgItemKind::UInt) ||
        !Add(*this, 10108, CfgItemKind::Int) || !AddList(*this, 10109, InList(this, 68) ? 20522 : 10167) ||
        !Add(*this, 10110, CfgItemKind::Int) || !AddList(*this, 10105, 10173) ||
        !AddList(*this, 10111, 10188))
        return QEL_E_OUTOFMEMORY;
    CCfgList* loop = AddList(*this, 10211, 10303);
    if (!loop) return QEL_E_OUTOFMEMORY;
    loop->SetPropertyBit_LoopBack();
    CCfgList* step = AddList(*this, 20223, 20224);
    if (!step) return QEL_E_OUTOFMEMORY;
    // Starts with attribute 1, which MakeIncompatibilityCheckToNodeUnit takes as a 1 kHz step when
    // it reads this same definition from a node; 0 stands for 1750 kHz there.
    step->SetFenkAttr(1);
    if (InList(this, 60) && !AddList(*this, 20257, 20346)) return QEL_E_OUTOFMEMORY;
    // Items 20438 and 20440 exist for every version; only versions in list 54 keep the node
    // commands on them.
    const bool modulation = InList(this, 54);
    for (unsigned def : {20438u, 20440u}) {
        CCfgList* item = AddList(*this, def, 20439);
        if (!item) return QEL_E_OUTOFMEMORY;
        if (!modulation) {
            // The unit can't change modulation: the item stays in the model only.
            item->EraseFenkReadCmd();
            item->EraseFenkWriteCmd();
            item->SetFenkAttr(0);
        }
    }
    if (InList(this, 77) && !AddList(*this, 20559, 10326)) return QEL_E_OUTOFMEMORY;
    if (InList(this, 86)) {
        CCfgList* filter = AddList(*this, 20564, 20565);
        if (!filter) return QEL_E_OUTOFMEMORY;
        filter->SetSelectedItemGUID(2);
        if (!Add(*this, 20604, CfgItemKind::String) || !Add(*this, 20605, CfgItemKind::String))
            return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

long CQelOrnisFe::CreateSbs() {
    // The order here is the order in which the entries are handed on, and it is not numeric. The
    // optional 15254 comes second, although CQelOrnisSb::IsA gives it the last number, 7, so
    // position and IsA value must not be taken for each other.
    std::vector<unsigned> entries = {15220};
    if (InList(this, 29)) entries.push_back(15254);
    for (unsigned e : {15222u, 15223u, 15221u, 15224u, 15225u}) entries.push_back(e);
    return qelunits::CreateSbsFrom(*this, entries, [this](unsigned e) { return new CQelOrnisSb(this, e); });
}

int CQelOrnisSb::IsA() {
    // Maps the definition to a number that does not depend on creation order. CreateCfgItems
    // relies on 15220 giving 1, and an unknown definition gives 0. A new entry in CreateSbs needs
    // its own case here to be told apart.
    switch (m_definitionId) {
        case 15220:
            return 1;
        case 15222:
            return 2;
        case 15223:
            return 3;
        case 15221:
            return 4;
        case 15224:
            return 5;
        case 15225:
            return 6;
        case 15254:
            return 7;
        default:
            return 0;
    }
}

long CQelOrnisSb::CreateCfgItems() {
    const long r = qelunits::AddSbIdentification(*this, 10094, 10095);
    if (r < 0) return r;
    // Counts the measurement items as they are added and must stay in step with the Add calls,
    // because SetMeasurementAttrs gets the total. For the first sub-block, a version in list 41
    // but not 71 gives 1 + 1 + 2 = 4, one in 71 but not 41 gives 2, and other sub-blocks give 0.
    int count = 0;
    if (IsA() == 1) {
        // The version lists are tested against the owning unit's version, as the sub-block is not
        // what they describe.
        CQelFeVersionInfo* unit = qelunits::VersionOf(this);
        const bool l71 = InList(unit, 71);
        if (!l71) {
            if (!AddList(*this, 20217, 10320)) return QEL_E_OUTOFMEMORY;
            ++count;
        }
        if (InList(unit, 41)) {
            // List 71 is tested before list 54, so a version in both gets 10218.
            const unsigned gating = l71 ? 10218 : (InList(unit, 54) ? 10216 : 10114);
            if (!Add(*this, gating, CfgItemKind::UInt)) return QEL_E_OUTOFMEMORY;
            ++count;
        }
        if (!Add(*this, 20218, CfgItemKind::Int) || !Add(*this, 20219, CfgItemKind::Int))
            return QEL_E_OUTOFMEMORY;
        count += 2;
    }
    SetMeasurementAttrs(2, count);
    return CQelSb::CreateCfgItems();
}

// ---- flags and version

bool CQelOrnisFe::GetCfgBackUpSupportFlag() {
    return InList(this, 23);
}
bool CQelOrnisFe::GetSWDLContinueSupport() {
    return InList(this, 45);
}
void CQelOrnisFe::GetSWDLGuid(unsigned& a, unsigned& b, unsigned& c) {
    a = 1098;
    b = 1099;
    c = 1096;
}
long CQelOrnisFe::QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int selector, int& number) {
    // Answers from the version alone, without using the link. 9999 needs both list 35, the same
    // list that QueryFeSupportSWDLFenkChannels reports, and a selector other than 1; every other
    // case gives 9998.
    number = (InList(this, 35) && selector != 1) ? 9999 : 9998;
    return 0;
}
bool CQelOrnisFe::QueryFeSupportSWDLFenkChannels() {
    return InList(this, 35);
}
long CQelOrnisFe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadVersionPattern(link, buffer, m_feNumber, 10099, 10100, version);
}

// ---- hardware ranges

long CQelOrnisFe::ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    // Dropped before anything is read, so a failed or cancelled read leaves no limits of an
    // earlier node behind; the range getters then give 0/0.
    m_txFrequencyRanges.reset();
    m_txPowerRanges.reset();
    // The transmitter's state is the status round's to read: until it does, the unit built from the
    // node holds none.
    if (CCfgObject* power = FindCfgItem(1104); power && !power->IsModified() && !power->IsReadAlready())
        power->SetValueUnknown(true);
    CQelProgressActor* actor = progress.GetActor();
    // With option 1 set, the first failed read ends the method with its code. Without it, failures
    // go to the actor's list and reading goes on.
    const bool stop = progress.CheckOption(1);
    const bool l54 = InList(this, 54);
    const bool l62 = InList(this, 62);
    // The step total must match the SetPgPosition calls below: one for item 1534 and one for each
    // of the two range tables, so a version in both lists has 3 steps.
    progress.SetActionString("Reading basic attributes...", (l54 ? 1 : 0) + (l62 ? 2 : 0));
    int position = 0;
    if (l54) {
        CCfgObject* item = nullptr;
        const long r = RefreshCfgItem(&item, link, buffer, m_feNumber, 1534, CFG_NO_PARAM, CFG_NO_PARAM);
        if (r < 0) {
            // The item pointer is tested too, because RefreshCfgItem may fail without having set
            // it.
            if (actor && item)
                actor->AddToFailureListAsReadError(item, r, m_feNumber, CFG_NO_PARAM, CFG_NO_PARAM);
            if (stop) return r;
        }
        // Cancelling is looked at after each read, so a cancelled run returns before the base
        // class reads its items.
        if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
        progress.SetPgPosition(++position);
    }
    if (l62) {
        // Frequencies: 12 unsigned 32-bit values; powers: 12 signed 16-bit values (kHz, dBm).
        struct Range {
            unsigned definition;
            int width;
        };
        for (const Range range : {Range{20517, 4}, Range{20518, 2}}) {
            auto item = Temporary<CCfgVoid>(range.definition);
            if (!item) return QEL_E_OUTOFMEMORY;
            int length = 0;
            long r = qelunits::SendReadCommand(link, *item, m_feNumber, buffer, length);
            // 12 values of 4 bytes make 48 bytes of frequencies, and 12 of 2 bytes make 24 bytes
            // of powers. The reply's data length is checked against this before anything is
            // decoded from the buffer.
            const int dataBytes = 12 * range.width;
            if (r >= 0 && qelunits::FrameDataLength(buffer, length, dataBytes) < 0) r = QEL_E_INVALID_DATA;
            if (r < 0) {
                // The failure entry gets the name and command text, as the temporary item itself
                // ends with this loop pass.
                std::string command;
                item->GetFenkReadCmd(command);
                if (actor)
                    actor->AddToFailureList(item->GetName(), command, r, m_feNumber, CFG_NO_PARAM,
                                            CFG_NO_PARAM);
                if (stop) return r;
            } else if (range.width == 4) {
                // The data starts 4 bytes into the frame, and values are big-endian. Entry 11, the
                // last, therefore lies at offset 4 + 44 = 48.
                m_txFrequencyRanges = std::make_unique<std::uint32_t[]>(12);
                for (int i = 0; i < 12; ++i) m_txFrequencyRanges[i] = base::be32(buffer + 4 + 4 * i);
            } else {
                m_txPowerRanges = std::make_unique<std::int16_t[]>(12);
                // The cast to a signed 16-bit type keeps powers below zero: the bytes FF F6 give
                // -10, not 65526.
                for (int i = 0; i < 12; ++i)
                    m_txPowerRanges[i] = static_cast<std::int16_t>(base::be16(buffer + 4 + 2 * i));
            }
            if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
            progress.SetPgPosition(++position);
        }
    }
    // The base class reads its items last, also after failures above that did not stop the run.
    return CQelFe::ReadMandatoryCfgItemsFromNode(link, buffer, progress);
}

int CQelOrnisFe::RangeEntry(int index, int variant) {
    // Turns index and variant into a 1-based entry for TakeRange, with 0 for no entry. Variant
    // matters for index 3 and 4 only: index 3 gives entry 5 for variant 1 and entry 3 for any
    // other.
    if (!InList(this, 62)) return 0;
    switch (index) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return variant == 1 ? 5 : 3;
        case 4:
            return variant == 1 ? 6 : 4;
        default:
            return 0;
    }
}

namespace {
// Lower limit e and upper limit e of a range array (6 lower, then 6 upper); 0/0 for entry 0.
template <class T, class Out>
void TakeRange(const std::unique_ptr<T[]>& ranges, int e, Out& low, Out& high) {
    // Both outputs are cleared first, so a missing table or an entry outside 1 to 6 gives 0/0 and
    // not the caller's old values. The upper limit lies six places after the lower one: entry 5
    // takes ranges[4] and ranges[10].
    low = high = 0;
    if (!ranges || e < 1 || e > 6) return;
    low = static_cast<Out>(ranges[e - 1]);
    high = static_cast<Out>(ranges[e + 5]);
}
}  // namespace

long CQelOrnisFe::GetTxFrequencyRange(int index, int variant, unsigned long& low, unsigned long& high) {
    // The result is 0 in every case, so a caller recognises a missing range by limits of 0/0 and
    // not by an error code.
    TakeRange(m_txFrequencyRanges, RangeEntry(index, variant), low, high);
    return 0;
}

long CQelOrnisFe::GetTxPowerRange(int index, int variant, int& low, int& high) {
    TakeRange(m_txPowerRanges, RangeEntry(index, variant), low, high);
    return 0;
}

// ---- sub-bands

long CQelOrnisFe::CheckTxFrequency(int& subBand, unsigned long txKHz) {
    // Both limits belong to the sub-band, and the first matching row wins. When no row matches,
    // subBand keeps the caller's value.
    for (int i = 0; i < m_nMaxSubbands; ++i) {
        if (m_subbands[i].txLow <= txKHz && txKHz <= m_subbands[i].txHigh) {
            subBand = i;
            return 0;
        }
    }
    return QEL_E_FAIL;
}

long CQelOrnisFe::CheckTxFrequencyForGrid(unsigned long txKHz) {
    int subBand = 0;
    return CheckTxFrequency(subBand, txKHz);
}

long CQelOrnisFe::GetRxFrequncyFromTxFrequency(unsigned long& rxKHz, unsigned long txKHz) {
    int subBand = 0;
    const long r = CheckTxFrequency(subBand, txKHz);
    // A frequency outside the table leaves rxKHz untouched.
    if (r < 0) return r;
    // The sum is formed in long long, so a negative offset can be applied without first wrapping
    // around in an unsigned type.
    rxKHz = static_cast<unsigned long>(static_cast<long long>(txKHz) + m_subbands[subBand].rxOffset);
    return 0;
}

long CQelOrnisFe::GetModelFromSubBand(int& model, int subBand) {
    // The index comes from the caller and is used directly on the table, so it is checked here; on
    // failure model is not written.
    if (subBand < 0 || subBand >= m_nMaxSubbands) return QEL_E_FAIL;
    model = m_subbands[subBand].model;
    return 0;
}

long CQelOrnisFe::GetGridFromSubBand(unsigned long& grid, int subBand) {
    if (subBand < 0 || subBand >= m_nMaxSubbands) return QEL_E_FAIL;
    grid = m_subbands[subBand].grid;
    return 0;
}

long CQelOrnisFe::GetSubBandData(unsigned long& txLow, unsigned long& txHigh, unsigned long& grid,
                                 int subBand) {
    if (subBand < 0 || subBand >= m_nMaxSubbands) return QEL_E_FAIL;
    txLow = m_subbands[subBand].txLow;
    txHigh = m_subbands[subBand].txHigh;
    grid = m_subbands[subBand].grid;
    return 0;
}

// ---- hardware check

long CQelOrnisFe::MakeIncompatibilityCheckToNodeUnit(COvraCore* link, BYTE* buffer,
                                                     CQelProgressInfo& progress, unsigned unitNumber,
                                                     std::string& report) {
    // The findings are appended to report, so earlier text in it stays. QEL_E_FAIL means that the
    // hardware limits could not be obtained, QEL_E_UNIT_CHECK_FAILED that a managed value does not
    // fit them. All three hardware reads come before any value is judged.
    report += "\r\nHARDWARE SUPPORT CHECK FOR ZENTRIVANTOR\r\n" + std::string(48, '=') + "\r\n";
    std::string name;
    GetVgName(name);
    report += name + "\r\n";
    char* b = reinterpret_cast<char*>(buffer);
    // Puts the text in the report and records the real code for the item, but gives the caller
    // QEL_E_FAIL whatever that code was.
    auto fail = [&](CCfgObject* item, long code, const char* text) {
        report += text;
        qelunits::RecordRead(&progress, item, code, unitNumber);
        return QEL_E_FAIL;
    };
    const char kNoFrequency[] = "The TX-frequency range can not be read from the node!\r\n";
    const char kNoPower[] = "The maximum TX-power range can not be read from the node!";
    // Hardware limits are read into temporary items, while the values to be judged come from the
    // model through FindCfgItem. The two sides stay apart, and the check changes no managed value.
    auto frequency = Temporary<CCfgString>(20220);
    auto power = Temporary<CCfgString>(20221);
    auto step = TemporaryList(20223, 20224);
    if (!frequency || !power || !step) return QEL_E_OUTOFMEMORY;

    long r = frequency->ReadOnceFromNode(link, b, kBufferSize, unitNumber, CFG_NO_PARAM, CFG_NO_PARAM);
    if (Failed(r, *frequency)) return fail(frequency.get(), r, kNoFrequency);
    unsigned long low = 0, high = 0;
    // Two converted numbers are enough: "100 ... 200 kHz" gives 100 and 200, and text after the
    // second number does not lower the count. With fewer than two, low or high would still be 0,
    // so this counts as a failed read.
    if (std::sscanf(frequency->GetValue().c_str(), "%lu ... %lu ?", &low, &high) < 2)
        return fail(frequency.get(), QEL_E_FAIL, kNoFrequency);

    r = power->ReadOnceFromNode(link, b, kBufferSize, unitNumber, CFG_NO_PARAM, CFG_NO_PARAM);
    if (Failed(r, *power)) return fail(power.get(), r, kNoPower);

    long stepResult = step->ReadOnceFromNode(link, b, kBufferSize, unitNumber, CFG_NO_PARAM, CFG_NO_PARAM);
    // An item marked as always answering with an error is not held against the node; the attribute
    // of the temporary item then decides the step.
    if (stepResult < 0 && step->ReturnsAlwaysError()) stepResult = 0;
    if (stepResult < 0)
        return fail(step.get(), stepResult,
                    "The hardware supported TX-frequency step can not be read from the node!");
    const unsigned long stepKHz = step->GetFenkAttr() != 0 ? 1 : 1750;

    float powerLow = 0, powerHigh = 0;
    if (std::sscanf(power->GetValue().c_str(), "%f ... %f ?", &powerLow, &powerHigh) < 2)
        return fail(power.get(), QEL_E_FAIL, kNoPower);
    // The casts cut towards zero, so 18.5 becomes 18 and -3.5 becomes -3. The whole-number item
    // 1107 is compared with these, while the report shows the uncut values.
    const int minPower = static_cast<int>(powerLow);
    const int maxPower = static_cast<int>(powerHigh);

    char text[256];
    std::snprintf(text, sizeof text,
                  "\r\nThe hardware supported TX-Frequency range\r\n%lukHz...%lukHz in %lukHz steps\r\n", low,
                  high, stepKHz);
    report += text;
    std::snprintf(text, sizeof text,
                  "\r\nThe hardware supported Maximum TX-power range\r\n%fdB...%fdB\r\n\r\n",
                  static_cast<double>(powerLow), static_cast<double>(powerHigh));
    report += text;

    // A value the file does not hold is not judged: the send leaves the node's own.
    if (auto* tx = dynamic_cast<CCfgUInt*>(FindCfgItem(1105)); tx && !tx->HoldsNoNodeValue()) {
        const unsigned long f = tx->GetValue();
        if (f < low || f > high) {
            report +=
                "The TX-frequency in the managed file is NOT supported by the hardware in the target "
                "node!\r\n";
            return QEL_E_UNIT_CHECK_FAILED;
        }
        // Steps are counted from 0 kHz and not from the lower limit. With 1750 kHz steps, 7117250
        // is 4067 steps and passes, while 7117000 leaves 1500 and is refused; with 1 kHz steps
        // nothing is refused here.
        if (f % stepKHz != 0) {
            report +=
                "The TX-frequency in the managed file is NOT valid with the hardware supported frequency "
                "step!\r\n";
            return QEL_E_UNIT_CHECK_FAILED;
        }
    }
    if (auto* maxTx = dynamic_cast<CCfgInt*>(FindCfgItem(1107)); maxTx && !maxTx->HoldsNoNodeValue()) {
        const long p = maxTx->GetValue();
        if (p < minPower || p > maxPower) {
            report +=
                "The maximum TX-power in the managed file is NOT supported by the hardware in the target "
                "node!\r\n";
            return QEL_E_UNIT_CHECK_FAILED;
        }
    }
    // Not negative at this point, since a failed step read has already returned.
    return stepResult;
}

// ---- status scan

long CQelOrnisFe::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    char* b = reinterpret_cast<char*>(buffer);
    using Guard = std::lock_guard<std::mutex>;
    // Clears the level text and sets the BER status to 2, the value this class uses when there is
    // no BER result. It takes m_statusMutex itself, and std::mutex is not recursive, so it must be
    // called only after any other Guard has gone out of scope.
    auto noLevel = [&] {
        Guard g(m_statusMutex);
        SetLevel(m_rxLevel, kNA, changed);
        m_berStatus = 2;
    };
    long r = 0;
    if (auto* model = dynamic_cast<CCfgList*>(FindCfgItem(1104))) {
        // Read into a temporary item: the model's item may hold the user's unsent edit.
        auto power = TemporaryList(10105, 10173);
        if (!power) return QEL_E_OUTOFMEMORY;
        // The node is asked without the mutex held, so the QSc getters do not wait for node
        // traffic.
        r = power->ReadOnceFromNode(link, b, kBufferSize, m_feNumber, CFG_NO_PARAM, CFG_NO_PARAM);
        if (Failed(r, *power)) {
            {
                Guard g(m_statusMutex);
                // A change is flagged here only when the transmitter was last given as on;
                // repeated failures do not flag it again at this point.
                if (m_txPowerOn) changed = true;
                m_txPowerOn = false;
                // With -1 and the not-read flag set, QScTxPowerStatus answers QEL_E_HOP_NOT_READ
                // until a later scan reads the mode.
                m_scannedTxPower = -1;
                m_txPowerNotRead = true;
                // Also makes the next successful lock read count as a change, even if the lock
                // itself is as before.
                m_hopScanned = false;
                // The item shows what the scan reads: a read that failed leaves it not read, not as
                // an earlier read had it.
                if (!model->IsModified()) {
                    model->ResetRead();
                    model->SetValueUnknown(true);
                }
            }
            // The scan read nothing: the level of an earlier scan is no current level.
            noLevel();
            qelunits::RecordRead(&progress, power.get(), r, m_feNumber);
            return r;
        }
        // A negative result that Failed lets through stores nothing, so the values of the previous
        // scan remain.
        if (r >= 0) {
            const int attr = power->GetFenkAttr();
            // The model's item too: QScTxPowerStatus reads it under the same lock.
            Guard g(m_statusMutex);
            m_scannedTxPower = attr;
            m_txPowerNotRead = false;
            // Compares with the state last given out: m_txPowerOn is not set here but in
            // QScTxPowerStatus, so the change is flagged on each scan until that getter has been
            // called.
            if ((attr != 0) != m_txPowerOn) changed = true;
            // An unsent edit by the user outranks the reading and stays in the item; the reading
            // is then available only through m_scannedTxPower.
            if (!model->IsModified() && attr >= 0) {
                model->SetFenkAttr(attr);
                model->SetStatusBits(CFG_STATUS_READ);
                model->SetValueUnknown(false);
                model->TakeReadOf(*power);
            }
        }
    }
    auto lock = Temporary<CCfgString>(20290);
    if (!lock) return QEL_E_OUTOFMEMORY;
    r = lock->ReadOnceFromNode(link, b, kBufferSize, m_feNumber, CFG_NO_PARAM, CFG_NO_PARAM);
    if (r < 0 && lock->ReturnsAlwaysError()) r = 0;
    if (r < 0) {
        // Clearing the level and marking the hop as not scanned take the mutex one after the
        // other, because noLevel locks it too.
        noLevel();
        {
            Guard g(m_statusMutex);
            m_hopScanned = false;
        }
        qelunits::RecordRead(&progress, lock.get(), r, m_feNumber);
        return r;
    }
    const std::string& lockText = lock->GetValue();
    // Only the second character decides: "on" has an 'n' there and counts as locked, "off" has an
    // 'f' and does not. The size test keeps the index valid, and a text shorter than two
    // characters counts as not locked.
    const bool locked = lockText.size() >= 2 && lockText[1] == 'n';
    if (!locked) noLevel();
    {
        Guard g(m_statusMutex);
        // The old lock is compared before it is overwritten. The first successful read after a
        // failed one counts as a change too, because the hop goes from not read to known.
        if (m_rxLock != locked || !m_hopScanned) changed = true;
        m_rxLock = locked;
        m_hopScanned = true;
    }
    // Without a lock the scan ends here as a success; noLevel has already cleared the level and
    // BER status.
    if (!locked) return r;
    auto level = Temporary<CCfgVoid>(20292);
    if (!level) return QEL_E_OUTOFMEMORY;
    int length = 0;
    r = qelunits::SendReadCommand(link, *level, m_feNumber, buffer, length);
    // The level needs 4 data bytes; a reply that does not fit is treated like a failed read and
    // clears the level.
    if (r >= 0 && qelunits::FrameDataLength(buffer, length, 4) < 0) r = QEL_E_INVALID_DATA;
    if (r < 0) {
        noLevel();
        qelunits::RecordRead(&progress, level.get(), r, m_feNumber);
        return r;
    }
    // A new level alone is no change worth a repaint.
    std::string text = FormatDbmFromBytes(buffer, length, 4);
    if (text.empty()) text = kNA;
    const bool withBer = InList(this, 61);
    {
        Guard g(m_statusMutex);
        m_rxLevel = std::move(text);
        // Versions outside list 61 are not asked for a BER value, so the status is put to 2 here.
        if (!withBer) m_berStatus = 2;
    }
    if (!withBer) return r;
    auto ber = Temporary<CCfgUInt>(20515);
    if (!ber) return QEL_E_OUTOFMEMORY;
    r = ber->ReadFromNode(link, b, kBufferSize, m_feNumber);
    // A failed BER read gives status 2 and its code is returned, but the transmitter, lock and
    // level results stored above stay valid.
    const unsigned berStatus = r < 0 ? 2u : static_cast<unsigned>(ber->GetValue());
    {
        Guard g(m_statusMutex);
        m_berStatus = berStatus;
    }
    if (r < 0) qelunits::RecordRead(&progress, ber.get(), r, m_feNumber);
    return r;
}

long CQelOrnisFe::QScRxLevel(std::string& text) {
    // The text is copied under the lock, since the scan may replace it at the same time.
    std::lock_guard<std::mutex> g(m_statusMutex);
    text = m_rxLevel;
    return 0;
}

long CQelOrnisFe::QScBERStatus(unsigned& status) {
    std::lock_guard<std::mutex> g(m_statusMutex);
    status = m_berStatus;
    return 0;
}

long CQelOrnisFe::QScTxPowerStatus(bool& on) {
    std::lock_guard<std::mutex> g(m_statusMutex);
    // Sources are tried in order: a failed last scan means unknown, then the scanned value counts,
    // then the model's item if it holds a node value. If the unit has no such item either, the
    // last state is given without an error.
    on = m_txPowerOn;
    // The model's item may hold an earlier read: the transmitter now is not known.
    if (m_txPowerNotRead) {
        on = false;
        return QEL_E_HOP_NOT_READ;
    }
    // -1 stands for no scanned value; 0 is off and anything above is on.
    if (m_scannedTxPower >= 0) {
        on = m_scannedTxPower != 0;
    } else if (auto* item = dynamic_cast<CCfgList*>(FindCfgItem(1104))) {
        // Neither a scan nor a read gave it: the transmitter's state is not known.
        if (item->HoldsNoNodeValue()) {
            on = m_txPowerOn = false;
            return QEL_E_HOP_NOT_READ;
        }
        on = item->GetFenkAttr() != 0;
    } else {
        return 0;
    }
    // Remembers what was given out, which is what the next ScanStatus compares its reading with.
    m_txPowerOn = on;
    return 0;
}

long CQelOrnisFe::QScHopUp(bool& up) {
    bool on = false;
    // Called before the lock is taken, because it locks the same mutex and would otherwise block
    // itself. Its result can be ignored: when the state is not known it sets on to false, and the
    // hop then counts as not up.
    QScTxPowerStatus(on);
    std::lock_guard<std::mutex> g(m_statusMutex);
    // The hop is up only if the last scan read the lock, the receiver is locked and the
    // transmitter is on. Before such a scan, up is false and the error code tells this apart from
    // a hop that is down.
    up = m_hopScanned && m_rxLock && on;
    return m_hopScanned ? 0 : QEL_E_HOP_NOT_READ;
}

long CQelOrnisFe::QScRadioState(int& state) {
    // A fixed 0; no node read or scan result goes into it.
    state = 0;
    return 0;
}
