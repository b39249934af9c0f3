#include "shell/progress/PrgsCfgActor.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "CfgItems/CfgVoid.h"
#include "CfgItems/QelResults.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelSb.h"
#include "farend/QelFem.h"
#include "ovra/OvraCore.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "shell/progress/PrgsStrings.h"

namespace {
constexpr int kActorBufferSize = 4096;
unsigned param(int v) {
    return v < 0 ? CFG_NO_PARAM : static_cast<unsigned>(v);
}

// The hop of a far item, 0 for the near node's.
int farHopOf(const CCfgObject& item) {
    return item.IsFarEndCommand() && item.GetHopId() > 0 ? item.GetHopId() : 0;
}

constexpr const char* kHopDownText = "the hop is down: the far end's settings were not read";
std::string HopDownName(int hop) {
    return "Hop " + std::to_string(hop) + " far end";
}

// After a far item got no answer while the near node answers: whether the near node says its hop is
// down. A refusal is an answer, and a near node gone silent too is the walk's own stop.
bool nearNodeSaysHopDown(COvraCore* link, int hop, long failure, const CQelProgressInfo& progress) {
    if (!link || hop <= 0 || !QelRefusalText(failure).empty() || !progress.GetContinueFlag()) return false;
    if (link->IsLinkLost() || link->GetNearNodeTimeouts() > 0) return false;
    long tarvex = 0;
    try {
        if (CQelFem::ReadManagedTarvex(tarvex, link, hop) < 0) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return tarvex < 0 || tarvex > 3;
}
}  // namespace

CPrgsCfgActor::CPrgsCfgActor() = default;
CPrgsCfgActor::~CPrgsCfgActor() = default;

CCfgObject* CPrgsCfgActor::LookUp(int unit, unsigned itemId, int sb, int fault) const {
    CQelNe* ne = m_pModel ? m_pModel->GetNodePtr() : nullptr;
    if (!ne || unit < 0) return nullptr;
    CQelFe* fe = ne->FindFe(static_cast<unsigned>(unit));
    if (!fe) return nullptr;
    CQelVg* owner = fe;
    if (sb != -1) {
        CQelSb* s = fe->FindSb(static_cast<unsigned>(sb));
        if (!s) return nullptr;
        owner = s;
        if (fault != -1) {
            CQelFault* f = s->FindFault(static_cast<unsigned>(fault));
            if (!f) return nullptr;
            owner = f;
        }
    } else if (fault != -1) {
        return nullptr;  // a fault number needs its sub-block
    }
    return owner->FindCfgItem(itemId);
}

long CPrgsCfgActor::AddCfgObject(int unit, unsigned itemId, int sb, int fault, CCfgObject** out) {
    if (out) *out = nullptr;
    CCfgObject* item = LookUp(unit, itemId, sb, fault);
    if (!item) return QEL_E_FAIL;
    const long r = AddCfgObject(item, unit, sb, fault);
    if (r >= 0 && out) *out = item;
    return r;
}

long CPrgsCfgActor::AddCfgObject(CCfgObject* item, int unit, int sb, int fault) {
    if (!item) return QEL_E_FAIL;
    for (const auto& e : m_entries)
        if (e.m_pItem == item) return 0;
    CPrgsCfgObject entry;
    entry.m_pItem = item;
    entry.m_nUnit = unit;
    entry.m_nSb = sb;
    entry.m_nFault = fault;
    m_entries.push_back(std::move(entry));
    return 0;
}

void CPrgsCfgActor::MoveToEnd(const CCfgObject* item) {
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [item](const CPrgsCfgObject& e) { return e.m_pItem == item; });
    if (at != m_entries.end()) m_entries.splice(m_entries.end(), m_entries, at);
}

long CPrgsCfgActor::SetResetAfterWrite(int unit, unsigned itemId, int sb, int fault, CPrgsResetRecord* record) {
    std::unique_ptr<CPrgsResetRecord> owned(record);
    CCfgObject* item = LookUp(unit, itemId, sb, fault);
    if (!item) return QEL_E_FAIL;
    if (!owned) return 0;
    for (auto& e : m_entries) {
        if (e.m_pItem == item && e.m_nUnit == unit && e.m_nSb == sb && e.m_nFault == fault) {
            e.m_pReset = std::move(owned);
            return 0;
        }
    }
    return 0;
}

void CPrgsCfgActor::SaveAll() {
    for (auto& e : m_entries) e.m_pItem->Save();
}

CPrgsCfgObject* CPrgsCfgActor::FindEntry(const CCfgObject* item) {
    for (auto& e : m_entries)
        if (e.m_pItem == item) return &e;
    return nullptr;
}

void CPrgsCfgActor::RestoreAll() {
    for (auto& e : m_entries) e.m_pItem->Restore();
}

namespace {
// A read puts the node's value over the item: never over an edit the node has not got.
bool WantsRead(const CCfgObject& item) {
    return !item.IsReadAlready() && !item.IsModified();
}

void Unread(CCfgObject& item) {
    if (item.IsModified()) return;
    item.ForgetRead();
    item.Save();
}

bool HoldsUnit(const CQelFe* fe, unsigned unit) {
    if (!fe) return false;
    if (fe->GetFeNumber() == unit) return true;
    for (const CQelFe* child : fe->GetChildren())
        if (HoldsUnit(child, unit)) return true;
    return false;
}
}  // namespace

void CPrgsCfgActor::ClearFlags() {
    for (auto& e : m_entries) Unread(*e.m_pItem);
}

void CPrgsCfgActor::ClearFlags(int unit) {
    CQelNe* ne = m_pModel ? m_pModel->GetNodePtr() : nullptr;
    const CQelFe* fe = ne && unit >= 0 ? ne->FindFe(static_cast<unsigned>(unit)) : nullptr;
    for (auto& e : m_entries) {
        // The node's own items live in its units: they count as the unit's too.
        const bool held = e.m_nUnit == unit || e.m_nUnit == 0 ||
                          (fe && e.m_nUnit > 0 && HoldsUnit(fe, static_cast<unsigned>(e.m_nUnit)));
        if (held) Unread(*e.m_pItem);
    }
}

bool CPrgsCfgActor::IsRefreshNeeded() {
    for (auto& e : m_entries)
        if (WantsRead(*e.m_pItem)) return true;
    return false;
}

bool CPrgsCfgActor::IsSendNeeded() {
    for (auto& e : m_entries)
        if (e.m_pItem->IsModified()) return true;
    return false;
}

long CPrgsCfgActor::ActRefresh(CQelProgressInfo& progress) {
    CQelProgressActor::ActRefresh(progress);
    m_bFailed = false;
    m_lPassResult = 0;
    progress.SetActionString(tesk::PrgsStr(9002), static_cast<int>(m_entries.size()));
    progress.SetItemCount(static_cast<int>(m_entries.size()));
    int passed = 0;
    // Hops found down in this walk: their far items are not asked, each would only wait out the link.
    std::set<int> downHops, askedHops;
    for (auto& e : m_entries) {
        if (!progress.GetContinueFlag()) break;
        progress.SetPgPosition(passed++);
        if (!WantsRead(*e.m_pItem)) {
            progress.ItemDone();
            continue;
        }
        const int hop = farHopOf(*e.m_pItem);
        // A far node that left its last command unanswered: the near node is asked first.
        if (hop && askedHops.insert(hop).second && m_pLink && m_pLink->IsFarHopSilent(hop) &&
            nearNodeSaysHopDown(m_pLink, hop, 0, progress)) {
            downHops.insert(hop);
            m_lPassResult = QEL_E_FAIL;
            AddToFailureList(HopDownName(hop), std::string(), QEL_E_FAIL, CFG_NO_PARAM, CFG_NO_PARAM, CFG_NO_PARAM,
                             kHopDownText);
        }
        if (hop && downHops.count(hop)) {
            m_bFailed = true;
            progress.ItemDone();
            continue;
        }
        const long r = e.m_pItem->ReadFromNode(m_pLink, m_buffer.data(), kActorBufferSize, param(e.m_nUnit),
                                               param(e.m_nSb), param(e.m_nFault));
        if (r < 0 && hop && nearNodeSaysHopDown(m_pLink, hop, r, progress)) {
            downHops.insert(hop);
            m_lPassResult = r;
            m_bFailed = true;
            AddToFailureListAsReadError(e.m_pItem, r, param(e.m_nUnit), param(e.m_nSb), param(e.m_nFault));
            AddToFailureList(HopDownName(hop), std::string(), r, CFG_NO_PARAM, CFG_NO_PARAM, CFG_NO_PARAM,
                             kHopDownText);
            progress.ItemDone();
            continue;
        }
        if (r < 0) {
            if (const long stop = progress.LinkFault(m_pLink)) return stop;
            m_lPassResult = r;
            m_bFailed = true;
            AddToFailureListAsReadError(e.m_pItem, r, param(e.m_nUnit), param(e.m_nSb), param(e.m_nFault));
            progress.ItemDone();
            continue;
        }
        progress.ItemDone();
        AfterRead(e);
        base::sleepMs(2);
    }
    return m_bFailed ? QEL_E_FAIL : 0;
}

long CPrgsCfgActor::ActSend(CQelProgressInfo& progress) {
    CQelProgressActor::ActSend(progress);
    m_bFailed = false;
    m_lPassResult = 0;
    progress.SetActionString(tesk::PrgsStr(9001), static_cast<int>(m_entries.size()));
    // With option 2 the last item goes first and a refused value stays as the user gave it.
    const bool keepEdits = progress.CheckOption(2);
    std::vector<CPrgsCfgObject*> order;
    for (auto& e : m_entries) order.push_back(&e);
    if (keepEdits) std::reverse(order.begin(), order.end());
    progress.SetItemCount(static_cast<int>(order.size()));
    for (CPrgsCfgObject* e : order) {
        if (!progress.GetContinueFlag()) break;
        progress.SetPgPosition(progress.GetPgPosition() + 1);
        if (!e->m_pItem->IsModified()) {
            progress.ItemDone();
            continue;
        }
        // An edit the user makes while the write is out is not what the node got: it stays marked.
        const CCfgObject::ReadToken before = e->m_pItem->BeginRead();
        const long r = e->m_pItem->WriteIntoNode(m_pLink, m_buffer.data(), kActorBufferSize, param(e->m_nUnit),
                                                 param(e->m_nSb), param(e->m_nFault));
        // The item stays as the user gave it, marked for the next send; it is listed even when the
        // link ends the walk here, as its write may have reached the node.
        // Taken by the node though the link then failed: the value is the node's.
        const bool taken = r == QEL_E_CFG_TAKEN_LINK_NOT_REOPENED;
        if (r < 0) {
            AddToFailureListAsSendError(e->m_pItem, r, param(e->m_nUnit), param(e->m_nSb), param(e->m_nFault));
            if (taken) TakeAsSent(*e->m_pItem, before);
            if (const long stop = progress.LinkFault(m_pLink)) return stop;
        }
        progress.ItemDone();
        if (r < 0) {
            m_lPassResult = r;
            m_bFailed = true;
            // Unanswered, the node may hold the new value; kept back by a Cancel, it has not seen it:
            // either way the edit stays, marked unsent.
            if (!keepEdits && !taken && !QelIsUnconfirmedWrite(r) && !QelIsNotSent(r)) PutBackRefused(*e->m_pItem, before);
            continue;
        }
        TakeAsSent(*e->m_pItem, before);
        if (e->m_pReset) {
            const long rr = WriteResetAfterWrite(*e, progress);
            if (rr < 0) {
                m_bFailed = true;
                m_lPassResult = rr;
                continue;
            }
        }
        base::sleepMs(2);
    }
    return m_bFailed ? QEL_E_FAIL : 0;
}

void CPrgsCfgActor::PutBackRefused(CCfgObject& item, const CCfgObject::ReadToken& before) {
    const auto hold = item.LockValue();
    if (item.EditedSince(before)) return;
    item.Restore();
    item.ResetModified();
}

void CPrgsCfgActor::TakeAsSent(CCfgObject& item, const CCfgObject::ReadToken& before) {
    const auto hold = item.LockValue();
    // A table's write leaves its status as it was: the node has the rows now, and its next read
    // shows them as the node keeps them (a destroyed row gone).
    if (item.IsModified() && !item.EditedSince(before)) {
        item.ResetModified();
        item.ResetRead();
    }
}

long CPrgsCfgActor::WriteResetAfterWrite(CPrgsCfgObject& entry, CQelProgressInfo& progress) {
    const CPrgsResetRecord& rec = *entry.m_pReset;
    const int max = progress.GetPgMax();
    const int pos = progress.GetPgPosition();
    progress.SetActionString(tesk::PrgsStr(123), max + 1);
    CQelNe* ne = m_pModel ? m_pModel->GetNodePtr() : nullptr;
    auto reset = std::make_unique<CCfgVoid>(rec.m_nResetItemId, ne);
    if (rec.m_bReturnsAlwaysError) reset->SetPropertyBit_ReturnsAlwaysError();
    const long r = reset->WriteIntoNode(m_pLink, m_buffer.data(), kActorBufferSize, param(entry.m_nUnit));
    if (r < 0) {
        SafeAddToFailureListAsSendError(reset.get(), r, param(entry.m_nUnit), CFG_NO_PARAM, CFG_NO_PARAM);
        return r;
    }
    progress.SetPgPosition(pos + 1);
    progress.SetPgPosition(progress.GetPgPosition() + 1);
    const std::string fmt = tesk::PrgsStr(rec.m_nCountdownTextId);
    progress.SetActionString(base::formatCount(fmt.c_str(), rec.m_nWaitSeconds), max + rec.m_nWaitSeconds);
    // Once the reset is out, the wait runs to its end unless the caller lets Cancel end it: the unit
    // is restarting either way.
    const std::int64_t start = base::nowMs() / 1000;
    for (;;) {
        if (rec.m_bCancelEndsWait && !progress.GetContinueFlag()) break;
        const std::int64_t remaining = rec.m_nWaitSeconds * 1000LL - (base::nowMs() / 1000 - start) * 1000;
        if (remaining <= 0) break;
        base::sleepMs(200);
        progress.SetActionString(base::formatCount(fmt.c_str(), remaining / 1000));
        progress.SetPgPosition(pos + (rec.m_nWaitSeconds - static_cast<int>(remaining / 1000)));
    }
    return 0;
}

long CPrgsParsedCfgActor::ActRefresh(CQelProgressInfo& progress) {
    return CPrgsCfgActor::ActRefresh(progress);
}

void CPrgsParsedCfgActor::AfterRead(CPrgsCfgObject& entry) {
    if (entry.m_pItem->GetName() != "BER counter") return;
    const std::string answer(Buffer());
    const auto at = answer.find("count");
    if (at == std::string::npos) return;
    std::string digits;
    for (std::size_t i = at; i < answer.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(answer[i]))) digits += answer[i];
    entry.m_pItem->SetValueFromString(digits);
}
