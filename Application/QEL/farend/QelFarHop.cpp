/*
 * Carries out hop-wide operations on the far radios and finds out whether the hop is up. The
 * getters pass a small function to ForEachFarRadio: a single hop calls it for its one radio, while
 * a protected hop hands it on to two single hops and numbers them side 0 and side 1. A protected
 * hop is therefore mostly a pair of single hops built from one hop record, each owning its far
 * radio. Waiting for the hop repeats QueryHopUp through a virtual call, so a derived class can
 * change what up means without touching the loop.
 */
#include "farend/QelFarHop.h"

#include <algorithm>
#include <new>

#include "CfgItems/CfgString.h"
#include "NodeModel/ProgressInfo.h"
#include "base/Clock.h"
#include "farend/QelFarFe.h"
#include "farend/QelFarNode.h"
#include "farend/QelFarRadio.h"
#include "farend/QelFem.h"
#include "farend/SetHopParams.h"

CQelFarHop::CQelFarHop(int hop) : m_hop(hop) {}

// The actor made by GetSetHopParamsActor belongs to the hop; callers of that method must not
// delete it.
CQelFarHop::~CQelFarHop() {
    delete m_actor;
}

// Side 0 fills p.a and side 1 fills p.b, as in the getters below. A side without a far radio is
// skipped with result 0 and its slot is left alone, so success does not prove that both pointers
// were filled.
long CQelFarHop::GetPCodeCfgItem(CCfgPtrDoublet<CCfgString>& p) {
    return ForEachFarRadio([&](CQelFarRadio& r, int s) { return r.GetPCodeCfgItem(s ? p.b : p.a); });
}
long CQelFarHop::GetPVersionCfgItem(CCfgPtrDoublet<CCfgString>& p) {
    return ForEachFarRadio([&](CQelFarRadio& r, int s) { return r.GetPVersionCfgItem(s ? p.b : p.a); });
}
long CQelFarHop::GetSWPCodeCfgItem(CCfgPtrDoublet<CCfgString>& p) {
    return ForEachFarRadio([&](CQelFarRadio& r, int s) { return r.GetSWPCodeCfgItem(s ? p.b : p.a); });
}
long CQelFarHop::GetSWPVersionCfgItem(CCfgPtrDoublet<CCfgString>& p) {
    return ForEachFarRadio([&](CQelFarRadio& r, int s) { return r.GetSWPVersionCfgItem(s ? p.b : p.a); });
}
long CQelFarHop::GetInstallDateCfgItem(CCfgPtrDoublet<CCfgString>& p) {
    return ForEachFarRadio([&](CQelFarRadio& r, int s) { return r.GetInstallDateCfgItem(s ? p.b : p.a); });
}
long CQelFarHop::GetInstallTimeCfgItem(CCfgPtrDoublet<CCfgString>& p) {
    return ForEachFarRadio([&](CQelFarRadio& r, int s) { return r.GetInstallTimeCfgItem(s ? p.b : p.a); });
}
long CQelFarHop::GetInstallPersonNameCfgItem(CCfgPtrDoublet<CCfgString>& p) {
    return ForEachFarRadio(
        [&](CQelFarRadio& r, int s) { return r.GetInstallPersonNameCfgItem(s ? p.b : p.a); });
}
long CQelFarHop::GetInterleavingStatusCfgItem(CCfgPtrDoublet<CCfgList>& p) {
    return ForEachFarRadio(
        [&](CQelFarRadio& r, int s) { return r.GetInterleavingStatusCfgItem(s ? p.b : p.a); });
}
long CQelFarHop::GetLoopbackRIFCfgItem(CCfgPtrDoublet<CCfgList>& p) {
    return ForEachFarRadio([&](CQelFarRadio& r, int s) { return r.GetLoopbackRIFCfgItem(s ? p.b : p.a); });
}
long CQelFarHop::GetCapacity(CCfgPtrDoublet<CCfgList>& p) {
    return ForEachFarRadio([&](CQelFarRadio& r, int s) { return r.GetCapacity(s ? p.b : p.a); });
}
// The doublet holds whole records here, so the side picks the record first and the radio then
// fills its two members.
long CQelFarHop::GetCapacityParams(CObjDoublet<CQelRadioTvInfo>& p) {
    return ForEachFarRadio([&](CQelFarRadio& r, int s) {
        CQelRadioTvInfo& info = s ? p.b : p.a;
        return r.GetCapacityParams(info.unit, info.tarvex);
    });
}
long CQelFarHop::QScRxLevel(CObjDoublet<std::string>& p) {
    return ForEachFarRadio([&](CQelFarRadio& r, int s) { return r.QScRxLevel(s ? p.b : p.a); });
}

// The base hop has no shared settings to write: this succeeds without sending anything, and the
// two queries below report no need and no differences. CQelFarProtHopOrnis overrides all three.
long CQelFarHop::SetHopParams(COvraCore*, CQelProgressInfo*, CObjDoublet<unsigned>, int) {
    return 0;
}

bool CQelFarHop::QueryNeedSetHopParams(CObjDoublet<unsigned>, int) {
    return false;
}

std::vector<std::string> CQelFarHop::UneditedDifferences(CObjDoublet<unsigned>) {
    return {};
}

// The way to the near node leads over the far node and its FEM; null when either is absent.
CQelNe* CQelFarHop::GetNearNode() {
    CQelFem* fem = m_farNode ? m_farNode->GetFEM() : nullptr;
    return fem ? fem->GetNearNode() : nullptr;
}

// The actor is created once, so link counts only in the call that creates it; a later call with
// another link gets the existing actor. After a failed allocation the result is null and the next
// call tries again.
CQelSetHopParamsActor* CQelFarHop::GetSetHopParamsActor(COvraCore* link) {
    if (!m_actor) m_actor = new (std::nothrow) CQelSetHopParamsActor(link, this);
    return m_actor;
}

// Allocates at the first call and keeps the buffer for the hop's lifetime, so repeated queries
// cost no further allocation.
bool CQelFarHop::CreateDynVariables() {
    if (!m_buffer) m_buffer.reset(new (std::nothrow) BYTE[kBufferSize]);
    return m_buffer != nullptr;
}

// The hop counts as up when the read succeeds; the value that was read is not looked at. A busy
// node gives result 0 with up false, and any other error is listed and returned. The caller's
// buffer must hold kBufferSize bytes.
long CQelFarHop::QueryHopUp(bool& up, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress) {
    up = false;
    CQelProgressActor* actor = progress ? progress->GetActor() : nullptr;
    const std::string text = "Checking hop status...";
    if (progress) progress->SetActionString(text);
    std::unique_ptr<CCfgString> item;
    try {
        item = std::make_unique<CCfgString>(20389u, nullptr);
    } catch (const std::bad_alloc&) {
    }
    long r = QEL_E_OUTOFMEMORY;
    if (item && CreateDynVariables())
        r = item->ReadOnceFromNode(link, reinterpret_cast<char*>(buffer), kBufferSize, 126,
                                   static_cast<unsigned>(m_hop), CFG_NO_PARAM);
    // Busy is told apart before the general error test because it means not yet: result 0 lets
    // WaitForUpAnswers go on asking. The item exists here, since without it r would still be
    // QEL_E_OUTOFMEMORY.
    if (r == QEL_E_CFG_NODE_BUSY) {
        std::string error;
        item->GetErrorText(error);
        if (progress) progress->SetActionString(text + "<" + error + ">");
        return 0;
    }
    if (r < 0) {
        // The item is null when its own allocation failed, and then there is nothing to name in
        // the failure list.
        if (actor && item)
            actor->SafeAddToFailureListAsReadError(item.get(), r, 126, static_cast<unsigned>(m_hop),
                                                   CFG_NO_PARAM);
        if (progress) progress->SetActionString(text + "<failed>");
        return r;
    }
    up = true;
    return 0;
}

long CQelFarHop::WaitUntilHopUp(bool& up, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress) {
    return WaitForUpAnswers(up, link, buffer, progress, 1);
}

// Asks at once, then sleeps between questions until the hop was up the given number of times in a
// row. With times 3, the answers up, down, up, up, up count 1, 0, 1, 2, 3 and end the wait at the
// fifth question.
long CQelFarHop::WaitForUpAnswers(bool& up, COvraCore* link, BYTE* buffer, CQelProgressInfo* progress,
                                  int times) {
    up = false;
    int count = 0;
    long delay = 0;
    long waited = 0;
    long r = 0;
    bool goOn = progress ? progress->GetContinueFlag() : true;
    while (goOn) {
        r = QueryHopUp(up, link, buffer, progress);
        // A real error ends the wait at once; only a not-up answer with result 0 is asked again.
        if (r < 0) break;
        count = up ? count + 1 : 0;
        if (count >= times) break;
        // Nobody can cancel a wait without a sink: give up instead of waiting for ever.
        if (!progress && waited >= kMaxUnattendedWaitMs) return QEL_E_CFG_NODE_BUSY;
        // The pauses run 8000, 4000, 2000 and then stay at 2000 ms.
        delay = delay == 0 ? 8000 : std::max(delay / 2, 2000L);
        if (progress) progress->SleepUnlessCancelled(delay);
        else base::sleepMs(delay);
        // Adds up the requested pauses only; time spent in the queries does not count towards the
        // limit.
        waited += delay;
        goOn = progress ? progress->GetContinueFlag() : true;
    }
    // Cancelling outranks the last answer: the result is QEL_E_STOPPED even if up was just set. If
    // the flag was already off at the start, no query is sent.
    if (progress && !progress->GetContinueFlag()) return QEL_E_STOPPED;
    return r;
}

// The record is copied, and its far radio now belongs to this hop and takes over the hop number.
// The near radio is only referred to.
CQelFarSingleHop::CQelFarSingleHop(int hop, const hop_info_item* item) : CQelFarHop(hop) {
    if (item) m_item = *item;
    if (m_item.farRadio[0]) m_item.farRadio[0]->SetHopId(hop);
}

CQelFarSingleHop::~CQelFarSingleHop() {
    delete m_item.farRadio[0];
}

long CQelFarSingleHop::SelectVersion(const std::string& version) {
    return ForEachFarRadio([&](CQelFarRadio& r, int) { return r.SelectVersion(version); });
}

long CQelFarSingleHop::ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                           std::string& version) {
    return ForEachFarRadio(
        [&](CQelFarRadio& r, int) { return r.ReadVersionFromNode(link, buffer, progress, version); });
}

long CQelFarProtHop::SelectVersion(const std::string& version) {
    return ForEachFarRadio([&](CQelFarRadio& r, int) { return r.SelectVersion(version); });
}

// Both radios are read into the same string, side 1 last, so the text does not tell the sides
// apart.
long CQelFarProtHop::ReadVersionFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                         std::string& version) {
    return ForEachFarRadio(
        [&](CQelFarRadio& r, int) { return r.ReadVersionFromNode(link, buffer, progress, version); });
}

// A missing radio, or a unit that is not a CQelFarRadio, is skipped and counts as success.
long CQelFarSingleHop::ForEachFarRadio(const std::function<long(CQelFarRadio&, int side)>& f) {
    auto* radio = dynamic_cast<CQelFarRadio*>(m_item.farRadio[0]);
    return radio ? f(*radio, 0) : 0;
}

// A failure on side 0 does not keep side 1 from being visited. The last negative result is
// returned, and a later success does not clear an earlier failure. The inner function drops the
// side given by the single hop, which is 0 for both halves, and passes this hop's own side
// instead.
long CQelFarProtHop::ForEachFarRadio(const std::function<long(CQelFarRadio&, int side)>& f) {
    long result = 0;
    for (int side : {0, 1}) {
        if (!m_single[side]) continue;
        const long r =
            m_single[side]->ForEachFarRadio([&](CQelFarRadio& radio, int) { return f(radio, side); });
        if (r < 0) result = r;
    }
    return result;
}

void CQelFarSingleHop::SetFeNumberFAR(int fe) {
    if (m_item.farRadio[0]) m_item.farRadio[0]->SetFeNumber(static_cast<unsigned>(fe));
}

// Fills only the a side and leaves b as it was; the result is 0 even when the pointer is null.
long CQelFarSingleHop::GetNearRadio(CQelPtrDoublet<CQelFe>& radios) {
    radios.a = m_item.nearRadio[0];
    return 0;
}

long CQelFarSingleHop::GetFarRadio(CQelPtrDoublet<CQelFarFe>& radios) {
    radios.a = m_item.farRadio[0];
    return 0;
}

long CQelFarSingleHop::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    changed = false;
    return m_item.farRadio[0] ? m_item.farRadio[0]->ScanStatus(changed, link, progress, buffer) : 0;
}

// Without a record no halves are built, which is why the other methods test m_single before use.
CQelFarProtHop::CQelFarProtHop(int hop, const hop_info_item* item) : CQelFarHop(hop) {
    if (!item) return;
    // Each half is a hop of one radio pair: nothing of the other pair stays in it.
    hop_info_item first = *item;
    first.isProtected = false;
    first.nearRadio[1] = nullptr;
    first.farRadioRecord[1] = -1;
    first.farRadio[1] = nullptr;
    // Side B becomes the A side of the second single hop; it shares the far indoor units only.
    hop_info_item second;
    second.present = false;
    second.isProtected = false;
    second.nearRadio[0] = item->nearRadio[1];
    second.farRadioRecord[0] = item->farRadioRecord[1];
    second.farRadio[0] = item->farRadio[1];
    // Sharing these pointers causes no double delete, because a single hop deletes its far radio
    // and not the indoor units.
    for (int i = 0; i < 2; ++i) {
        second.farIURecord[i] = item->farIURecord[i];
        second.farIU[i] = item->farIU[i];
    }
    second.farProtection = QelProtNone;
    m_single[0] = new CQelFarSingleHop(hop, &first);
    m_count = 1;
    m_single[1] = new CQelFarSingleHop(hop, &second);
    m_count = 2;
}

CQelFarProtHop::~CQelFarProtHop() {
    delete m_single[0];
    delete m_single[1];
}

// SetFarNode stores the node in the halves and not in this object, so the base version would find
// none; the first half is asked instead.
CQelNe* CQelFarProtHop::GetNearNode() {
    return m_single[0] ? m_single[0]->GetNearNode() : nullptr;
}

void CQelFarProtHop::SetFarNode(CQelFarNode* node) {
    for (CQelFarSingleHop* s : m_single)
        if (s) s->SetFarNode(node);
}

// Each half reports its radio as its own a side, so the second half's a becomes b here.
long CQelFarProtHop::GetNearRadio(CQelPtrDoublet<CQelFe>& radios) {
    CQelPtrDoublet<CQelFe> x;
    if (m_single[0]) {
        m_single[0]->GetNearRadio(x);
        radios.a = x.a;
    }
    if (m_single[1]) {
        m_single[1]->GetNearRadio(x);
        radios.b = x.a;
    }
    return 0;
}

long CQelFarProtHop::GetFarRadio(CQelPtrDoublet<CQelFarFe>& radios) {
    CQelPtrDoublet<CQelFarFe> x;
    if (m_single[0]) {
        m_single[0]->GetFarRadio(x);
        radios.a = x.a;
    }
    if (m_single[1]) {
        m_single[1]->GetFarRadio(x);
        radios.b = x.a;
    }
    return 0;
}

long CQelFarProtHop::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    changed = false;
    long result = 0;
    // Both halves are scanned; B's failure wins, then A's.
    for (CQelFarSingleHop* s : m_single) {
        if (!s) continue;
        // Each scan starts by clearing its flag, so a flag shared by both halves would lose a
        // change seen on side A when side B has none.
        bool c = false;
        const long r = s->ScanStatus(c, link, progress, buffer);
        if (r < 0) result = r;
        changed = changed || c;
    }
    return result;
}

// An index outside 0 to m_count - 1 changes nothing and returns the current primary, so such a
// call also serves as a query. With both halves built, 0 and 1 are accepted.
int CQelFarProtHop::SetPrimaryHop(hop_refs index) {
    if (index >= 0 && index < m_count) m_primary = index;
    return m_primary;
}
