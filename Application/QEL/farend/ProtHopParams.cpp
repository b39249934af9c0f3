#include "farend/ProtHopParams.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "CfgItems/CfgList.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/CfgUInt.h"
#include "NodeModel/QelNe.h"
#include "base/Clock.h"
#include "farend/QelFarNode.h"
#include "farend/QelFarRadio.h"
#include "ovra/OvraCore.h"
#include "units/RadioCommon.h"

using qelhop::Setting;

namespace {

enum { NearA, NearB, FarA, FarB };

bool NoneModified(CCfgObject* const items[4]) {
    return std::none_of(items, items + 4, [](CCfgObject* i) { return i && i->IsModified(); });
}

// A far radio written after the first one changed answers over a hop that change may have broken: its
// silence is taken as done, but a refusal it gives is named and stops the step.
long WriteIgnoring(const QelHopEnd& end, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress) {
    return qelhop::Write(end, link, buffer, progress, true);
}

bool Unread(const CCfgObject* item) {
    return item && item->HoldsNoNodeValue();
}

bool AnyUnread(CCfgObject* const items[4]) {
    return std::any_of(items, items + 4, [](CCfgObject* i) { return Unread(i); });
}

const char* RadioName(int index) {
    static const char* const names[] = {"near radio A", "near radio B", "far radio A", "far radio B"};
    return names[index];
}

// The radios a step moves besides the user's edits, as the model holds them before the step: put back
// when the step stops before they took the value, so they are not left as edits nobody made.
qelhop::Snapshot Others(CCfgObject* const items[4]) {
    qelhop::Snapshot s;
    for (int i = 0; i < 4; ++i)
        if (items[i] && !items[i]->IsModified()) s.Take(items[i]);
    return s;
}

}  // namespace

long CQelFarProtHopOrnis::RefuseUnknownStep(const Radios& r, CCfgObject* const tx[4], CQelProgressInfo* progress,
                                            bool* needed) {
    // An edit whose step from the old frequency, or whose other ends, are not known: nothing is
    // moved on a guess; the edit stays marked and the run says so.
    for (int i : {FarA, FarB, NearA, NearB}) {
        if (!tx[i] || !tx[i]->IsModified()) continue;
        if (needed) return *needed = true, 0;
        qelunits::RecordSend(progress, tx[i], QEL_E_INVALIDARG, End(r, i, tx[i]).unit);
        return QEL_E_INVALIDARG;
    }
    return 0;
}

long CQelFarProtHopOrnis::RefusePairing(const Radios& r, CCfgObject* const items[4], CQelProgressInfo* progress,
                                        const std::string& why, bool unedited) {
    const std::string reason = std::string(unedited ? "not set alike" : "not sent") +
                               ": which radios form a pair can't be told, as " + why + "; no radio was changed";
    if (CQelProgressActor* actor = progress ? progress->GetActor() : nullptr)
        for (int i = 0; i < 4; ++i)
            if (items[i] && (unedited || items[i]->IsModified()))
                actor->AddToFailureList(items[i]->GetName(), std::string(), QEL_E_UNEXPECTED,
                                        items[i]->IsFarEndCommand() ? 126u : End(r, i, items[i]).unit, CFG_NO_PARAM,
                                        CFG_NO_PARAM, reason);
    return QEL_E_UNEXPECTED;
}

std::optional<bool> CQelFarProtHopOrnis::KnownCrossing(CCfgObject* const tx[4], CCfgObject* const rx[4],
                                                       std::string& why) const {
    bool straight = false, crossed = false;
    const auto evidence = [&](int nearRadio, int farRadio) { (nearRadio == farRadio ? straight : crossed) = true; };
    for (const qelhop::Followers::Entry& e : m_followers.Entries())
        for (int n = 0; n < 2; ++n)
            for (int f = 0; f < 2; ++f)
                if (e.nearItem == tx[NearA + n] && e.farItem == tx[FarA + f]) evidence(n, f);
    // A near and a far radio match when one transmits on the other's RX frequency.
    const auto known = [](CCfgObject* item) { return qelhop::KnownUValue(item); };
    bool match[2][2] = {{false, false}, {false, false}};
    for (int n = 0; n < 2; ++n)
        for (int f = 0; f < 2; ++f) {
            const auto nearTx = known(tx[NearA + n]), nearRx = known(rx[NearA + n]);
            const auto farTx = known(tx[FarA + f]), farRx = known(rx[FarA + f]);
            match[n][f] = (nearTx && farRx && *nearTx == *farRx) || (farTx && nearRx && *farTx == *nearRx);
        }
    // A radio that matches exactly one radio at the other end names its partner.
    for (int n = 0; n < 2; ++n)
        if (match[n][0] != match[n][1]) evidence(n, match[n][0] ? 0 : 1);
    for (int f = 0; f < 2; ++f)
        if (match[0][f] != match[1][f]) evidence(match[0][f] ? 0 : 1, f);
    if (straight != crossed) return crossed;
    const auto freq = [&](int i) {
        const auto v = known(i < 4 ? tx[i] : rx[i - 4]);
        return v ? std::to_string(*v) + " kHz" : std::string("not read");
    };
    std::string radios;
    for (int i : {NearA, NearB, FarA, FarB})
        radios += std::string(radios.empty() ? "" : "; ") + RadioName(i) + " TX " + freq(i) + ", RX " + freq(i + 4);
    why = std::string(straight ? "the frequencies pair them both straight and crossed"
                               : "no radio's frequencies match exactly one radio at the other end") +
          " (" + radios + ")";
    return std::nullopt;
}

long CQelFarProtHopOrnis::GetRadios(CQelFe*& nearA, CQelFe*& nearB, CQelFarOrnis*& farA,
                                    CQelFarOrnis*& farB) {
    nearA = nearB = nullptr;
    farA = farB = nullptr;
    if (!m_single[0] && !m_single[1]) return QEL_E_UNEXPECTED;
    if (m_single[0]) {
        nearA = m_single[0]->GetItem().nearRadio[0];
        farA = dynamic_cast<CQelFarOrnis*>(m_single[0]->GetItem().farRadio[0]);
    }
    if (m_single[1]) {
        nearB = m_single[1]->GetItem().nearRadio[0];
        farB = dynamic_cast<CQelFarOrnis*>(m_single[1]->GetItem().farRadio[0]);
    }
    return 0;
}

long CQelFarProtHopOrnis::Take(Radios& r) {
    r = Radios{};
    if (!CreateDynVariables()) return QEL_E_OUTOFMEMORY;
    const long e = GetRadios(r.nearRadio[0], r.nearRadio[1], r.farRadio[0], r.farRadio[1]);
    if (e < 0) return e;
    for (CQelFarSingleHop* s : m_single) {
        if (!s) continue;
        if (!r.ne) r.ne = s->GetNearNode();
        if (!r.farNode) r.farNode = s->GetFarNode();
    }
    return r.ne ? 0 : QEL_E_UNEXPECTED;
}

void CQelFarProtHopOrnis::Items(const Radios& r, unsigned id, CCfgObject* items[4]) {
    for (int i = 0; i < 2; ++i) {
        items[NearA + i] = r.nearRadio[i] && r.ne ? r.ne->SeekCfgObject(r.nearRadio[i]->GetFeNumber(), id,
                                                                        CFG_NO_PARAM, CFG_NO_PARAM)
                                                  : nullptr;
        items[FarA + i] = r.farRadio[i] ? r.farRadio[i]->FindCfgItem(id) : nullptr;
    }
}

QelHopEnd CQelFarProtHopOrnis::End(const Radios& r, int index, CCfgObject* item) const {
    QelHopEnd end;
    end.item = item;
    if (index < FarA)
        end.unit = r.nearRadio[index] ? r.nearRadio[index]->GetFeNumber() : 0;
    else
        end.unit = r.farRadio[index - FarA] ? r.farRadio[index - FarA]->GetFeNumber() : 0;
    return end;
}

int CQelFarProtHopOrnis::ProtectionMethod(COvraCore* link) {
    int method = 0, future = 0;
    if (CQelNe* ne = GetNearNode()) ne->ReSenseProtectionMethod(method, future, false, link, nullptr);
    return method;
}

// ---- hop status

long CQelFarProtHopOrnis::QueryHopUp(bool& up, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress) {
    up = false;
    Radios r;
    if (Take(r) < 0 || !r.nearRadio[0] || !r.nearRadio[1] || !r.farRadio[0] || !r.farRadio[1])
        return QEL_E_UNEXPECTED;
    const std::string text = "Checking hop status...";
    if (progress) progress->SetActionString(text);
    m_downReason.clear();
    CCfgObject* items[4];
    Items(r, 1091, items);
    for (int i : {FarA, FarB, NearA, NearB}) {
        CCfgObject* item = items[i];
        if (!item) continue;
        const long e =
            item->ReadFromNode(link, reinterpret_cast<char*>(buffer), kBufferSize, End(r, i, item).unit);
        std::string value;
        item->GetValueAsString(value);
        if (e != 0 || (value != "ZentriVantor" && value != "Cordane")) {
            std::string error;
            if (e != 0) item->GetErrorText(error);
            if (progress) progress->SetActionString(text + "<" + error + ">");
            m_downReason = std::string(RadioName(i)) +
                           (e != 0 ? " gave no unit type" + (error.empty() ? std::string() : ": " + error)
                                   : " gave the unit type \"" + value + "\"");
            return 0;
        }
    }
    up = true;
    return 0;
}

long CQelFarProtHopOrnis::WaitUntilHopUp(bool& up, COvraCore* link, BYTE* buffer,
                                         CQelProgressInfo* progress) {
    return WaitForUpAnswers(up, link, buffer, progress, 3);
}

long CQelFarProtHopOrnis::HopMustBeUp(const Radios& r, CCfgObject* const items[4], COvraCore* link,
                                      CQelProgressInfo* progress) {
    bool up = false;
    const long e = QueryHopUp(up, link, m_buffer.get(), progress);
    if (e >= 0 && up) return 0;
    if (progress && !progress->GetContinueFlag()) return QEL_E_STOPPED;
    // The node answered: the hop, not the link, stopped the step.
    const std::string reason = "not sent: the hop is not up, so its radios can't be set to agree (" +
                               (m_downReason.empty() ? std::string("its status was not read") : m_downReason) +
                               "); no radio was changed";
    if (CQelProgressActor* actor = progress ? progress->GetActor() : nullptr)
        for (int i = 0; i < 4; ++i)
            if (items[i] && items[i]->IsModified())
                actor->AddToFailureList(items[i]->GetName(), std::string(), QEL_E_UNEXPECTED,
                                        items[i]->IsFarEndCommand() ? 126u : End(r, i, items[i]).unit,
                                        CFG_NO_PARAM, CFG_NO_PARAM, reason);
    return QEL_E_UNEXPECTED;
}

long CQelFarProtHopOrnis::GetActiveOU(int& index, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                                      CQelFarNode* node, CQelFarOrnis* farA, CQelFarOrnis* farB) {
    index = 1;
    if (!node) return QEL_E_UNEXPECTED;
    CQelProgressInfo own;
    bool changed = false;
    const long r = node->ScanStatusOnlyNE(changed, link, progress ? *progress : own, buffer);
    if (r < 0) return r;
    bool rxA = false, txA = false, rxB = false, txB = false;
    if (farA) farA->RxTx(rxA, txA);
    if (farB) farB->RxTx(rxB, txB);
    if (!txA)
        index = 1;
    else if (!txB)
        index = 2;
    else
        index = rxB ? 1 : 2;
    return 0;
}

unsigned CQelFarProtHopOrnis::GetFarFeForCapacityCheck(CQelFarNode* node) {
    if (!node) return 0;
    std::string type;
    node->GetFeTypeName(type);
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::toupper(c); });
    CQelPtrDoublet<CQelFarFe> units;
    if (type == "FEM_VAMO" && node->GetIndoorUnit(units) >= 0 && units.a) return units.a->GetFeNumber();
    return 0;
}

// ---- writing the four radios

long CQelFarProtHopOrnis::WriteFour(Setting setting, const Radios& r, CCfgObject* items[4],
                                    const int values[4], COvraCore* link, CQelProgressInfo* progress,
                                    bool modulation, bool capacityAlsoChanges, bool activeOrder) {
    if (progress) progress->SetActionString(qelhop::ActionText(setting));
    if (HopMustBeUp(r, items, link, progress) < 0) return QEL_E_UNEXPECTED;
    int index = 1;
    if (activeOrder &&
        GetActiveOU(index, link, m_buffer.get(), progress, r.farNode, r.farRadio[0], r.farRadio[1]) < 0)
        return QEL_E_UNEXPECTED;
    qelhop::Snapshot others = Others(items);
    for (int i = 0; i < 4; ++i) {
        if (!items[i]) continue;
        qelhop::SetAttr(items[i], values[i]);
        items[i]->SetAsModified();
    }
    BYTE* buffer = m_buffer.get();
    const int order[2] = {index == 1 ? FarA : FarB, index == 1 ? FarB : FarA};
    const bool reset = modulation && !capacityAlsoChanges;
    // Once a far radio has the value the other radios follow, also after the user's Cancel: ends that
    // disagree break the hop.
    std::optional<ovra::CleanupScope> follow;
    if (items[order[0]]) {
        // The first far radio is written plainly; once it changed, the second may answer over a
        // hop that is already broken.
        long e = qelhop::Write(End(r, order[0], items[order[0]]), link, buffer, progress);
        if (e < 0) {
            others.RestoreAllBut(nullptr);
            return QEL_E_UNEXPECTED;
        }
        follow.emplace();
        if (items[order[1]]) {
            const QelHopEnd second = End(r, order[1], items[order[1]]);
            e = modulation ? qelhop::Write(second, link, buffer, progress)
                           : WriteIgnoring(second, link, buffer, progress);
            if (e < 0) {
                // The first far radio holds the value now; the radios not written keep theirs.
                others.RestoreAllBut(items[order[0]]);
                return QEL_E_UNEXPECTED;
            }
        }
        if (reset)
            for (int i : order)
                if (items[i] && qelhop::WarmReset(End(r, i, items[i]), m_hop, link, buffer) < 0)
                    return QEL_E_FAIL;
    }
    for (int i : {NearA, NearB}) {
        if (!items[i]) continue;
        const QelHopEnd end = End(r, i, items[i]);
        if (qelhop::Write(end, link, buffer, progress) >= 0 && reset) {
            if (qelhop::WarmReset(end, m_hop, link, buffer) < 0) return QEL_E_FAIL;
            if (i == NearB) base::sleepMs(3000);
        }
    }
    follow.reset();
    bool up = false;
    return WaitUntilHopUp(up, link, buffer, progress);
}

namespace {

// Nothing edited and the radios read agree: nothing is due. A radio never read is no difference known.
bool Settled(CCfgObject* const items[4]) {
    std::optional<int> seen;
    for (int i = 0; i < 4; ++i) {
        const std::optional<int> v = qelhop::KnownAttr(items[i]);
        if (!v) continue;
        if (seen && *seen != *v) return false;
        seen = v;
    }
    return NoneModified(items);
}

}  // namespace

long CQelFarProtHopOrnis::UniformStep(Setting setting, unsigned id, COvraCore* link,
                                      CQelProgressInfo* progress, bool* needed, bool capacityAlsoChanges,
                                      bool activeOrder) {
    if (needed) *needed = false;
    Radios r;
    const long e = Take(r);
    if (e < 0) return e;
    const bool modulation = setting == Setting::Modulation;
    if (modulation && (!r.nearRadio[0] || !r.nearRadio[1] || !r.farRadio[0] || !r.farRadio[1]))
        return QEL_E_UNEXPECTED;
    CCfgObject* items[4];
    Items(r, id, items);
    if (modulation && std::any_of(items, items + 4, [](CCfgObject* i) { return !i; })) return 0;
    if (Settled(items)) return 0;
    // Radios that disagree on what nobody edited are set alike only when the user said so.
    if (NoneModified(items) && !LevelsUnedited()) return 0;
    if (needed) return *needed = true, 0;
    // Near radio A's value for all four: never read, it is none to give them.
    const std::optional<int> known = qelhop::KnownAttr(items[NearA]);
    if (!known) return qelhop::RefuseUnread(End(r, NearA, items[NearA]), progress);
    const int v = *known;
    const int values[4] = {v, v, v, v};
    return WriteFour(setting, r, items, values, link, progress, modulation, capacityAlsoChanges, activeOrder);
}

long CQelFarProtHopOrnis::SetHopInterleaving(COvraCore* link, CQelProgressInfo* progress, bool* needed) {
    return UniformStep(Setting::Interleaving, 1110, link, progress, needed, false);
}

long CQelFarProtHopOrnis::SetHopScrambler(COvraCore* link, CQelProgressInfo* progress, bool* needed) {
    return UniformStep(Setting::Scrambler, 1564, link, progress, needed, false);
}

long CQelFarProtHopOrnis::SetHopScramblerDiv(COvraCore* link, CQelProgressInfo* progress, bool* needed) {
    if (needed) *needed = false;
    Radios r;
    const long e = Take(r);
    if (e < 0) return e;
    CCfgObject* items[4];
    Items(r, 1564, items);
    CCfgObject* rxNearA = r.ne && r.nearRadio[0] ? r.ne->SeekCfgObject(r.nearRadio[0]->GetFeNumber(), 1106,
                                                                       CFG_NO_PARAM, CFG_NO_PARAM)
                                                 : nullptr;
    CCfgObject* txFarA = r.farRadio[0] ? r.farRadio[0]->FindCfgItem(1105) : nullptr;
    const std::optional<unsigned> rxA = qelhop::KnownUValue(rxNearA), txA = qelhop::KnownUValue(txFarA);
    if (!rxA || !txA) {
        // Which far radio pairs with which near one is not known: no difference is known, and an edit
        // can't be carried to its pair.
        if (NoneModified(items)) return 0;
        if (needed) return *needed = true, 0;
        return qelhop::RefuseUnread(!rxA ? End(r, NearA, rxNearA) : End(r, FarA, txFarA), progress);
    }
    // Straight: near A with far A; crossed: near A with far B. Which far radio near radio A hears is
    // known only when exactly one of them transmits on its RX frequency.
    const std::optional<unsigned> txB = qelhop::KnownUValue(r.farRadio[1] ? r.farRadio[1]->FindCfgItem(1105) : nullptr);
    const bool straight = *rxA == *txA;
    if (straight == (txB && *rxA == *txB)) {
        if (NoneModified(items)) return 0;
        if (needed) return *needed = true, 0;
        return RefusePairing(r, items, progress,
                             "near radio A receives " + std::to_string(*rxA) + " kHz, and " +
                                 (straight ? "both far radios transmit" : "no far radio transmits") +
                                 " it (far radio A " + std::to_string(*txA) + " kHz, far radio B " +
                                 (txB ? std::to_string(*txB) + " kHz" : std::string("not read")) + ")");
    }
    const int linkedToA = straight ? FarA : FarB;
    const int linkedToB = straight ? FarB : FarA;
    // Each near radio's value goes to its pair: a pair with a difference known or an edit is due, and
    // a near value never read is none to give.
    const int pairs[2][2] = {{NearA, linkedToA}, {NearB, linkedToB}};
    bool due[2] = {false, false};
    std::optional<int> nearValue[2];
    for (int p = 0; p < 2; ++p) {
        CCfgObject* n = items[pairs[p][0]];
        CCfgObject* f = items[pairs[p][1]];
        nearValue[p] = qelhop::KnownAttr(n);
        const std::optional<int> farValue = qelhop::KnownAttr(f);
        due[p] = (n && n->IsModified()) || (f && f->IsModified()) ||
                 (LevelsUnedited() && nearValue[p] && farValue && *nearValue[p] != *farValue);
    }
    if (!due[0] && !due[1]) return 0;
    if (needed) return *needed = true, 0;
    CCfgObject* write[4] = {items[0], items[1], items[2], items[3]};
    int values[4] = {0, 0, 0, 0};
    for (int p = 0; p < 2; ++p) {
        if (due[p] && !nearValue[p])
            return qelhop::RefuseUnread(End(r, pairs[p][0], items[pairs[p][0]]), progress);
        // A pair with a near value never read keeps what its radios hold.
        if (!nearValue[p]) write[pairs[p][0]] = write[pairs[p][1]] = nullptr;
        values[pairs[p][0]] = values[pairs[p][1]] = nearValue[p].value_or(0);
    }
    return WriteFour(Setting::Scrambler, r, write, values, link, progress, false, false);
}

long CQelFarProtHopOrnis::SetHopModulation(COvraCore* link, CQelProgressInfo* progress,
                                           bool capacityAlsoChanges, bool* needed) {
    return UniformStep(Setting::Modulation, 1534, link, progress, needed, capacityAlsoChanges);
}

long CQelFarProtHopOrnis::SetHopALCQ(COvraCore* link, CQelProgressInfo* progress, bool* needed) {
    // Far radio A before far radio B, whichever transmits.
    return UniformStep(Setting::Alcq, 1108, link, progress, needed, false, false);
}

long CQelFarProtHopOrnis::SetIndividual(COvraCore* link, CQelProgressInfo* progress, bool* needed) {
    if (needed) *needed = false;
    Radios r;
    const long e = Take(r);
    if (e < 0) return e;
    CCfgObject* power[4];
    CCfgObject* margin[4];
    Items(r, 1107, power);
    Items(r, 1109, margin);
    if (NoneModified(power) && NoneModified(margin)) return 0;
    if (needed) return *needed = true, 0;
    if (progress) progress->SetActionString("Setting individual settings...");
    const std::pair<CCfgObject**, int> order[] = {{power, NearA},  {margin, NearA}, {power, NearB},
                                                  {margin, NearB}, {margin, FarA},  {power, FarA},
                                                  {margin, FarB},  {power, FarB}};
    long result = 0;
    for (const auto& [items, i] : order)
        if (items[i] && items[i]->IsModified())
            result = qelhop::Write(End(r, i, items[i]), link, m_buffer.get(), progress);
    return result;
}

// ---- capacity

long CQelFarProtHopOrnis::CheckChangeOfCapacity(bool& increase, int oldCapacity) {
    increase = false;
    if (oldCapacity == -1) return 0;
    Radios r;
    if (Take(r) < 0) return QEL_E_UNEXPECTED;
    CCfgList* items[4] = {qelhop::NearCapacity(r.ne, r.nearRadio[0]),
                          qelhop::NearCapacity(r.ne, r.nearRadio[1]), nullptr, nullptr};
    long result = 0;
    for (int i = 0; i < 2; ++i)
        if (r.farRadio[i]) result = r.farRadio[i]->GetCapacity(items[FarA + i]);
    int capacity = -1;
    for (CCfgList* item : items)
        if (item && item->IsModified()) capacity = item->GetFenkAttr();
    increase = capacity != -1 && capacity > oldCapacity;
    return result;
}

long CQelFarProtHopOrnis::SetHopCapacity(COvraCore* link, CQelProgressInfo* progress, bool* needed) {
    if (needed) *needed = false;
    Radios r;
    const long e = Take(r);
    if (e < 0) return e;
    CCfgList* items[4] = {qelhop::NearCapacity(r.ne, r.nearRadio[0]),
                          qelhop::NearCapacity(r.ne, r.nearRadio[1]), nullptr, nullptr};
    for (int i = 0; i < 2; ++i)
        if (r.farRadio[i]) r.farRadio[i]->GetCapacity(items[FarA + i]);
    int capacity = -1;
    for (CCfgList* item : items)
        if (item && item->IsModified()) capacity = item->GetFenkAttr();
    if (capacity == -1) return 0;
    if (needed) return *needed = true, 0;
    if (progress) progress->SetActionString(qelhop::ActionText(Setting::Capacity));
    CCfgObject* const edits[4] = {items[0], items[1], items[2], items[3]};
    if (HopMustBeUp(r, edits, link, progress) < 0) return QEL_E_UNEXPECTED;
    qelhop::Snapshot others = Others(edits);
    // The capacity is the node's: radios A carry it for both pairs.
    for (CCfgList* item : {items[NearA], items[FarA]})
        if (item) item->SetFenkAttr(capacity);
    BYTE* buffer = m_buffer.get();
    if (items[FarA]) {
        // A far refusal leaves the near end as it was: ends of two capacities carry no traffic.
        QelHopEnd end{items[FarA], GetFarFeForCapacityCheck(r.farNode), 1};
        if (WriteIgnoring(end, link, buffer, progress) < 0) {
            others.RestoreAllBut(nullptr);
            return QEL_E_UNEXPECTED;
        }
    }
    if (items[NearA]) {
        // The far end has it: the near end follows, also after the user's Cancel.
        std::optional<ovra::CleanupScope> follow;
        if (items[FarA]) follow.emplace();
        qelhop::Write(QelHopEnd{items[NearA], 0, 1}, link, buffer, progress);
    }
    bool up = false;
    return WaitUntilHopUp(up, link, buffer, progress);
}

// ---- frequencies

long CQelFarProtHopOrnis::TakeFrequencies(Radios& r, CCfgObject* tx[4], CCfgObject* rx[4]) {
    const long e = Take(r);
    if (e < 0) return e;
    Items(r, 1105, tx);
    Items(r, 1106, rx);
    return 0;
}

long CQelFarProtHopOrnis::SetHopFrequency(CObjDoublet<unsigned> oldFrequency, COvraCore* link,
                                          CQelProgressInfo* progress, bool* needed) {
    if (needed) *needed = false;
    Radios r;
    CCfgObject* tx[4];
    CCfgObject* rx[4];
    const long e = TakeFrequencies(r, tx, rx);
    if (e < 0) return e;
    // Near radios that refused the frequency both far radios took in an earlier run follow alone first:
    // the far radios hold that change, and the hop is down until the near radios do. A frequency edited
    // since is then sent from there.
    const bool behind = std::any_of(tx, tx + FarA, [this](CCfgObject* i) { return i && m_followers.Find(i); });
    std::optional<std::int32_t> spacing;
    if (behind) {
        if (needed) return *needed = true, 0;
        const bool edited = std::any_of(tx, tx + 4, [this](CCfgObject* i) {
            return i && i->IsModified() && !m_followers.Find(i);
        });
        if (progress) progress->SetActionString(qelhop::ActionText(Setting::Frequency));
        long result = 0;
        for (int i : {NearA, NearB}) {
            const qelhop::Followers::Entry* f = tx[i] ? m_followers.Find(tx[i]) : nullptr;
            if (!f) continue;
            // The RX frequencies read before moved with the TX: the spacing is the one of the change.
            spacing = static_cast<std::int32_t>(f->farValue - f->nearValue);
            if (qelhop::Write(End(r, i, tx[i]), link, m_buffer.get(), progress) < 0)
                result = QEL_E_UNEXPECTED;
            else
                m_followers.Forget(tx[i]);
        }
        if (result < 0) return result;
        bool up = false;
        if (const long w = WaitUntilHopUp(up, link, m_buffer.get(), progress); w < 0 || !edited) return w;
    }
    // Radios out of line while nobody edited a frequency are realigned only when the user said so.
    if (NoneModified(tx) && !LevelsUnedited()) return 0;
    const std::uint32_t xA = qelhop::UValue(tx[NearA]), xB = qelhop::UValue(tx[NearB]);
    const std::uint32_t yA = qelhop::UValue(tx[FarA]), yB = qelhop::UValue(tx[FarB]);
    const std::uint32_t old = oldFrequency.a;
    // The spacing comes from near radio B's RX frequency.
    if (old == 0xFFFFFFFFu || AnyUnread(tx) || Unread(rx[NearB])) return RefuseUnknownStep(r, tx, progress, needed);
    if (!r.nearRadio[1] || (tx[NearB] && tx[NearB]->IsModified())) return QEL_E_UNEXPECTED;
    // Duplex spacing of the pair, known once near radio B's RX frequency was read.
    const std::int32_t d = spacing                                    ? *spacing
                           : rx[NearB] && rx[NearB]->IsReadAlready() ? static_cast<std::int32_t>(qelhop::UValue(rx[NearB]) - xB)
                                                                     : 0;
    const std::uint32_t ud = static_cast<std::uint32_t>(d);
    const bool settled = d > 0 ? old == xA + ud && xA == xB && yA == yB && yA == xA + ud
                               : old == xA && xA == xB && yA - ud == yB - ud && xA == yA - ud;
    if (settled) return 0;
    if (needed) return *needed = true, 0;
    if (progress) progress->SetActionString(qelhop::ActionText(Setting::Frequency));
    if (HopMustBeUp(r, tx, link, progress) < 0) return QEL_E_UNEXPECTED;
    int index = 1;
    if (GetActiveOU(index, link, m_buffer.get(), progress, r.farNode, r.farRadio[0], r.farRadio[1]) < 0)
        return QEL_E_UNEXPECTED;
    qelhop::Snapshot others = Others(tx);
    auto set = [&](int i, std::uint32_t v) {
        if (tx[i]) qelhop::SetUValue(tx[i], v);
    };
    if (tx[NearA] && tx[NearA]->IsModified()) {
        set(NearB, xA), set(FarA, xA + ud), set(FarB, xA + ud);
    } else if (tx[FarA] && tx[FarA]->IsModified()) {
        set(FarB, yA), set(NearA, yA - ud), set(NearB, yA - ud);
    } else if (d > 0) {
        set(NearA, yA - ud), set(NearB, yA - ud), set(FarA, yA), set(FarB, yA);
    } else {
        set(NearB, xA), set(FarA, xA + ud), set(FarB, xA + ud);
    }
    BYTE* buffer = m_buffer.get();
    const int order[2] = {index == 1 ? FarA : FarB, index == 1 ? FarB : FarA};
    std::optional<ovra::CleanupScope> follow;
    if (tx[order[0]]) {
        // As in WriteFour: the first far radio must take the frequency (a refusal stops here, both
        // near radios untouched); the second may answer over a hop that the first one broke. From
        // then on the others follow, also after the user's Cancel.
        if (qelhop::Write(End(r, order[0], tx[order[0]]), link, buffer, progress) < 0) {
            others.RestoreAllBut(nullptr);
            return QEL_E_UNEXPECTED;
        }
        follow.emplace();
        if (tx[order[1]] && WriteIgnoring(End(r, order[1], tx[order[1]]), link, buffer, progress) < 0) {
            others.RestoreAllBut(tx[order[0]]);
            return QEL_E_UNEXPECTED;
        }
    }
    // A near radio that refuses what the far radios took is remembered, to follow alone on the next OK.
    for (int i : {NearA, NearB}) {
        if (!tx[i]) continue;
        const int far = i == NearA ? FarA : FarB;
        if (qelhop::Write(End(r, i, tx[i]), link, buffer, progress) < 0 && tx[order[0]])
            m_followers.Note(tx[i], qelhop::UValue(tx[i]), tx[far], qelhop::UValue(tx[far]), true);
        else
            m_followers.Forget(tx[i]);
    }
    follow.reset();
    bool up = false;
    return WaitUntilHopUp(up, link, buffer, progress);
}

long CQelFarProtHopOrnis::SetHopFrequencyDiv(CObjDoublet<unsigned> oldFrequency, COvraCore* link,
                                             CQelProgressInfo* progress, bool* needed) {
    if (needed) *needed = false;
    Radios r;
    CCfgObject* tx[4];
    CCfgObject* rx[4];
    const long e = TakeFrequencies(r, tx, rx);
    if (e < 0) return e;
    const std::uint32_t xA = qelhop::UValue(tx[NearA]), xB = qelhop::UValue(tx[NearB]);
    const std::uint32_t yA = qelhop::UValue(tx[FarA]), yB = qelhop::UValue(tx[FarB]);
    const std::uint32_t nrxA = qelhop::UValue(rx[NearA]), nrxB = qelhop::UValue(rx[NearB]);
    const std::uint32_t frxA = qelhop::UValue(rx[FarA]), frxB = qelhop::UValue(rx[FarB]);
    // The edited end of each pair: far wins when both ends were edited.
    auto source = [](CCfgObject* nearTx, CCfgObject* farTx) -> CCfgObject* {
        if (farTx && farTx->IsModified()) return farTx;
        if (nearTx && nearTx->IsModified()) return nearTx;
        return nullptr;
    };
    CCfgObject* srcA = source(tx[NearA], tx[FarA]);
    CCfgObject* srcB = source(tx[NearB], tx[FarB]);
    const bool modified = srcA || srcB;
    if (!modified && !LevelsUnedited()) return 0;
    if (!modified && ((xA == frxA && xB == frxB) || (xA == frxB && xB == frxA))) return 0;
    if (oldFrequency.a == 0xFFFFFFFFu && oldFrequency.b == 0xFFFFFFFFu && !modified) return 0;
    if ((srcA && oldFrequency.a == 0xFFFFFFFFu) || (srcB && oldFrequency.b == 0xFFFFFFFFu) || AnyUnread(tx) ||
        AnyUnread(rx))
        return modified ? RefuseUnknownStep(r, tx, progress, needed) : 0;
    if (needed) return *needed = true, 0;
    if (progress) progress->SetActionString(qelhop::ActionText(Setting::Frequency));
    BYTE* buffer = m_buffer.get();
    const std::uint32_t newA = qelhop::UValue(srcA), newB = qelhop::UValue(srcB);
    // Each radio the step moves besides the user's edits, as the model holds it before.
    qelhop::Snapshot moved[4];
    for (int i = 0; i < 4; ++i)
        if (tx[i] && !tx[i]->IsModified()) moved[i].Take(tx[i]);
    bool crossed = false;
    auto move = [&](int i, std::uint32_t delta) {
        if (tx[i]) qelhop::SetUValue(tx[i], qelhop::UValue(tx[i]) + delta);
    };
    if (modified) {
        if (HopMustBeUp(r, tx, link, progress) < 0) return QEL_E_UNEXPECTED;
        // A near radio whose far radio took its frequency in an earlier run follows alone, as moving the
        // far radio again would take it past that value. A far radio that never confirmed it must hold it.
        bool alone[2] = {false, false};
        for (int p = 0; p < 2; ++p) {
            const qelhop::Followers::Entry* f = m_followers.Find(p == 0 ? srcA : srcB);
            if (!f) continue;
            const int far = f->farItem == tx[FarA] ? FarA : f->farItem == tx[FarB] ? FarB : -1;
            const int near = f->nearItem == tx[NearA] ? NearA : f->nearItem == tx[NearB] ? NearB : -1;
            if (far < 0 || near < 0) continue;
            const qelhop::Followers::Entry entry = *f;
            std::uint32_t held = 0;
            if (!entry.farConfirmed &&
                (qelhop::ReadNodeValue(End(r, far, tx[far]), m_hop, link, buffer, nullptr, held) < 0 ||
                 held != entry.farValue)) {
                m_followers.Forget(tx[near]);
                continue;
            }
            qelhop::SetUValue(tx[near], entry.nearValue);
            qelhop::SetUValue(tx[far], entry.farValue);
            CfgItemMarks::ClearEdit(*tx[far]);
            alone[p] = true;
            crossed = (far == FarA) != (near == NearA);
        }
        // Each source's step from its frequency as the node has it now: an edit an earlier run left
        // unsent holds no node value.
        std::uint32_t oldA = oldFrequency.a, oldB = oldFrequency.b;
        for (auto [src, old, follows] : {std::tuple{srcA, &oldA, alone[0]}, std::tuple{srcB, &oldB, alone[1]}}) {
            if (!src || follows) continue;
            const int i = src == tx[NearA] ? NearA : src == tx[NearB] ? NearB : src == tx[FarA] ? FarA : FarB;
            if (qelhop::ReadNodeValue(End(r, i, src), m_hop, link, buffer, progress, *old) < 0)
                return QEL_E_UNEXPECTED;
        }
        if (!alone[0] && !alone[1]) {
            // The source's frequency names its partner: the radio at the other end that receives it. When
            // neither or both of the other end's radios receive it, the partner is not guessed.
            const bool a = srcA != nullptr;
            const bool nearSource = a ? srcA == tx[NearA] : srcB == tx[NearB];
            const std::uint32_t old = a ? oldA : oldB;
            const std::uint32_t straightRx = nearSource ? (a ? frxA : frxB) : (a ? nrxA : nrxB);
            const std::uint32_t crossedRx = nearSource ? (a ? frxB : frxA) : (a ? nrxB : nrxA);
            if ((straightRx == old) == (crossedRx == old)) {
                const int i = a ? (nearSource ? NearA : FarA) : (nearSource ? NearB : FarB);
                const std::string other = nearSource ? "far" : "near";
                return RefusePairing(r, tx, progress,
                                     std::string(RadioName(i)) + " transmits " + std::to_string(old) + " kHz, and " +
                                         (straightRx == old ? "both " + other + " radios receive"
                                                            : "neither " + other + " radio receives") +
                                         " it (" + other + " radio A " + std::to_string(nearSource ? frxA : nrxA) +
                                         " kHz, " + other + " radio B " + std::to_string(nearSource ? frxB : nrxB) +
                                         " kHz)");
            }
            crossed = crossedRx == old;
        }
        // Each other source moves the other end of its link by the same amount.
        if (srcA && newA != 0xFFFFFFFFu && !alone[0])
            move(srcA == tx[NearA] ? (crossed ? FarB : FarA) : (crossed ? NearB : NearA), newA - oldA);
        if (srcB && newB != 0xFFFFFFFFu && !alone[1])
            move(srcB == tx[NearB] ? (crossed ? FarA : FarB) : (crossed ? NearA : NearB), newB - oldB);
    } else {
        // Realign the TX frequencies from the RX frequencies, on pairs that are known: a guess moves a radio
        // of the other pair and breaks its link. The settings that follow still go.
        std::string why;
        const std::optional<bool> known = KnownCrossing(tx, rx, why);
        if (!known) {
            RefusePairing(r, tx, progress, why, true);
            return 0;
        }
        crossed = *known;
        const std::uint32_t o1 = oldFrequency.a, o2 = oldFrequency.b;
        auto set = [&](int i, std::uint32_t v) {
            if (tx[i]) qelhop::SetUValue(tx[i], v);
        };
        if (xA == o1) set(crossed ? FarB : FarA, nrxA);
        if (yA == o1) set(crossed ? NearB : NearA, frxA);
        if (xB == o2) set(crossed ? FarA : FarB, nrxB);
        if (yB == o2) set(crossed ? NearA : NearB, frxB);
    }
    // On each link the far end before its near end; a far end that did not take its frequency keeps its
    // near end where it is, so the link stays up.
    const int links[2][2] = {{FarA, crossed ? NearB : NearA}, {FarB, crossed ? NearA : NearB}};
    for (const auto& [farEnd, nearEnd] : links) {
        CCfgObject* farTx = tx[farEnd];
        CCfgObject* nearTx = tx[nearEnd];
        const bool farTook = farTx && farTx->IsModified();
        // A frequency the far radio took without its answer coming back is read back from it.
        if (const long w = farTook ? qelhop::Write(End(r, farEnd, farTx), link, buffer, progress, false, m_hop) : 0;
            w < 0) {
            // Neither answered nor read back, the far radio may hold it: the next OK checks before moving it.
            if (QelIsUnconfirmedWrite(w) && nearTx && nearTx->IsModified())
                m_followers.Note(nearTx, qelhop::UValue(nearTx), farTx, qelhop::UValue(farTx), false);
            moved[farEnd].RestoreAllBut(nullptr);
            moved[nearEnd].RestoreAllBut(nullptr);
            continue;
        }
        if (nearTx && nearTx->IsModified()) {
            const bool following = m_followers.Find(nearTx) != nullptr;
            // A near radio whose far radio took its frequency follows, also after the user's Cancel.
            std::optional<ovra::CleanupScope> follow;
            if (farTook) follow.emplace();
            const long w = qelhop::Write(End(r, nearEnd, nearTx), link, buffer, progress);
            if (w < 0 && farTook)
                m_followers.Note(nearTx, qelhop::UValue(nearTx), farTx, qelhop::UValue(farTx), true);
            else if (w >= 0 || !following)
                m_followers.Forget(nearTx);
        }
    }
    bool up = false;
    return WaitUntilHopUp(up, link, buffer, progress);
}

// ---- the run

long CQelFarProtHopOrnis::SetHopParams(COvraCore* link, CQelProgressInfo* progress,
                                       CObjDoublet<unsigned> oldFrequency, int oldCapacity) {
    if (!m_single[0] || !m_single[0]->GetNearNode()) return QEL_E_UNEXPECTED;
    const bool same = SameFrequency(ProtectionMethod(link));
    if (progress) progress->SetActionString("Setting hop parameters...", 4);
    if (!CreateDynVariables()) return QEL_E_OUTOFMEMORY;
    bool increase = false;
    CheckChangeOfCapacity(increase, oldCapacity);
    bool capacityDue = false;
    SetHopCapacity(nullptr, nullptr, &capacityDue);
    int position = 0;
    auto advance = [&] {
        if (progress) progress->SetPgPosition(++position);
    };
    // The shared settings in order; the first that fails ends them.
    const long shared = [&]() -> long {
        long r = SetHopModulation(link, progress, capacityDue, nullptr);
        if (r < 0) return r;
        advance();
        if (!increase) {
            if ((r = SetHopCapacity(link, progress, nullptr)) < 0) return r;
            advance();
        }
        r = same ? SetHopFrequency(oldFrequency, link, progress, nullptr)
                 : SetHopFrequencyDiv(oldFrequency, link, progress, nullptr);
        if (r < 0) return r;
        advance();
        if (increase) {
            if ((r = SetHopCapacity(link, progress, nullptr)) < 0) return r;
            advance();
        }
        if ((r = SetHopInterleaving(link, progress, nullptr)) < 0) return r;
        advance();
        if ((r = SetHopALCQ(link, progress, nullptr)) < 0) return r;
        advance();
        r = same ? SetHopScrambler(link, progress, nullptr) : SetHopScramblerDiv(link, progress, nullptr);
        return r < 0 ? r : 0;
    }();
    advance();
    // The individual settings are each radio's own: they go even after a failed shared step, unless the
    // user stopped the run.
    if (shared < 0 && progress && !progress->GetContinueFlag()) {
        NameUnsent(progress, shared);
        return shared;
    }
    const long individual = SetIndividual(link, progress, nullptr);
    if (individual >= 0) advance();
    if (shared < 0) NameUnsent(progress, shared);
    // A failed shared step left its settings unsent: the run failed.
    return shared < 0 && individual >= 0 ? shared : individual;
}

void CQelFarProtHopOrnis::NameUnsent(CQelProgressInfo* progress, long result) {
    Radios r;
    if (Take(r) < 0) return;
    std::vector<std::vector<QelHopEnd>> settings;
    for (unsigned id : {1534u, 1105u, 1110u, 1108u, 1564u, 1107u, 1109u}) {
        CCfgObject* items[4];
        Items(r, id, items);
        // The maximum TX power and the set point are each radio's own.
        const bool own = id == 1107u || id == 1109u;
        if (!own) settings.emplace_back();
        for (int i : {FarA, FarB, NearA, NearB}) {
            if (own) settings.emplace_back();
            settings.back().push_back(End(r, i, items[i]));
        }
    }
    settings.emplace_back();
    for (int i = 0; i < 2; ++i) {
        unsigned fe = 0, bus = 0;
        if (CCfgList* item = qelhop::NearCapacity(r.ne, r.nearRadio[i], &fe, &bus))
            settings.back().push_back({item, fe, bus});
        CCfgList* far = nullptr;
        if (r.farRadio[i] && r.farRadio[i]->GetCapacity(far) >= 0 && far)
            settings.back().push_back({far, 126, CFG_NO_PARAM});
    }
    qelhop::NameUnsent(progress, settings, result);
}

std::vector<std::string> CQelFarProtHopOrnis::UneditedDifferences(CObjDoublet<unsigned> oldFrequency) {
    if ((!m_single[0] || !m_single[0]->GetNearNode()) && (!m_single[1] || !m_single[1]->GetNearNode())) return {};
    const bool same = SameFrequency(ProtectionMethod(nullptr));
    const auto due = [](auto&& step) {
        return [step] {
            bool d = false;
            step(&d);
            return d;
        };
    };
    return qelhop::UneditedDifferences(
        *this,
        {{Setting::Modulation, due([this](bool* d) { SetHopModulation(nullptr, nullptr, false, d); })},
         {Setting::Frequency, due([this, same, oldFrequency](bool* d) {
              same ? SetHopFrequency(oldFrequency, nullptr, nullptr, d)
                   : SetHopFrequencyDiv(oldFrequency, nullptr, nullptr, d);
          })},
         {Setting::Interleaving, due([this](bool* d) { SetHopInterleaving(nullptr, nullptr, d); })},
         {Setting::Alcq, due([this](bool* d) { SetHopALCQ(nullptr, nullptr, d); })},
         {Setting::Scrambler, due([this, same](bool* d) {
              same ? SetHopScrambler(nullptr, nullptr, d) : SetHopScramblerDiv(nullptr, nullptr, d);
          })}});
}

bool CQelFarProtHopOrnis::QueryNeedSetHopParams(CObjDoublet<unsigned> oldFrequency, int) {
    if ((!m_single[0] || !m_single[0]->GetNearNode()) && (!m_single[1] || !m_single[1]->GetNearNode()))
        return false;
    const bool same = SameFrequency(ProtectionMethod(nullptr));
    bool due = false;
    SetIndividual(nullptr, nullptr, &due);
    if (!due) SetHopCapacity(nullptr, nullptr, &due);
    if (!due) {
        if (same)
            SetHopFrequency(oldFrequency, nullptr, nullptr, &due);
        else
            SetHopFrequencyDiv(oldFrequency, nullptr, nullptr, &due);
    }
    if (!due) SetHopInterleaving(nullptr, nullptr, &due);
    if (!due) SetHopModulation(nullptr, nullptr, false, &due);
    if (!due) SetHopALCQ(nullptr, nullptr, &due);
    if (!due) {
        if (same)
            SetHopScrambler(nullptr, nullptr, &due);
        else
            SetHopScramblerDiv(nullptr, nullptr, &due);
    }
    return due;
}
