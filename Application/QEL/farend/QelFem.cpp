#include "farend/QelFem.h"

#include <memory>
#include <new>
#include <string>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgString.h"
#include "CfgItems/QelFemUtil.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFarNodeTypes.h"
#include "farend/QelFarVamo.h"
#include "ovra/OvraCore.h"
#include "units/RadioStatusIF.h"
#include "units/UnitCommon.h"

namespace {
constexpr unsigned kDefUnitType = 10001;
}  // namespace

using qelunits::kBufferSize;

CQelFem::~CQelFem() {
    DeleteFarNodes();
}

bool CQelFem::Active() const {
    return m_enabled && (!m_near || m_near->IsFarEndActive());
}

void CQelFem::DeleteFarNodes() {
    for (auto& [hop, node] : m_farNodes) delete node;
    m_farNodes.clear();
    m_hopStatus.clear();
    m_hopsNotRead.clear();
}

// ---- hops of the near radios

long CQelFem::GetHopIdFromRadio(int& hop, int& radioIndex, bool& isProtected, BYTE slot, int p) {
    hop = -1;
    radioIndex = 0;
    isProtected = false;
    switch (slot) {
        case 0x16:
            hop = 1;
            isProtected = p == 2 || p == 3;
            return 0;
        case 0x17:
        case 0x27:
            hop = p == 2 ? 1 : 2;
            radioIndex = p == 2 ? 1 : 0;
            isProtected = p == 2;
            return 0;
        case 0x26:
            hop = 1;
            radioIndex = p == 3 ? 1 : 0;
            isProtected = p == 3;
            return 0;
        case 0x31:
        case 0x41:
            hop = p == 2 ? 2 : 3;
            return 0;
        case 0x32:
        case 0x42:
            hop = p == 2 ? 3 : 4;
            return 0;
        default:
            return QEL_E_NO_HOP;
    }
}

long CQelFem::CreateHopInfo(hop_info& info, int protection) {
    if (!m_near) return QEL_E_UNEXPECTED;
    std::vector<CQelFe*> radios;
    try {
        for (CQelFePosition& rec : m_near->GetPresentRecords()) {
            const int type = rec.GetFeType();
            if (type != QelFeCordane && type != QelFeZentriVantor && type != QelFePolviVantor) continue;
            if (CQelFe* unit = m_near->FindFe(static_cast<unsigned>(rec.m_feNumber))) radios.push_back(unit);
        }
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    int hop = -1, index = 0;
    bool prot = false;
    for (CQelFe* radio : radios) {
        BYTE slot = 0;
        radio->GetFeSlotByte(slot);
        GetHopIdFromRadio(hop, index, prot, slot, protection);
        if (hop < 0) continue;
        hop_info_item& item = info.items[hop];
        item.present = true;
        if (prot) item.isProtected = true;
        item.nearRadio[index] = radio;
    }
    info.hops = 0;
    for (const hop_info_item& item : info.items)
        if (item.present) ++info.hops;
    info.protection = protection;
    return 0;
}

// ---- building

long CQelFem::BuildUpFarNodes(int protection, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    if (m_near && m_near->IsFarEndActive()) m_enabled = true;
    return BuildFarNodes(protection, link, buffer, progress);
}

long CQelFem::BuildFarNodes(int protection, COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    if (!m_enabled) return QEL_E_FEM_DISABLED;
    if (!m_near) return QEL_E_UNEXPECTED;
    // The old far nodes go first, whatever follows: their hops borrow near radios that a near
    // rebuild may just have replaced.
    DeleteFarNodes();
    m_buildFailures.clear();
    m_farEndsNotRead.clear();
    hop_info info;
    const long r = CreateHopInfo(info, protection);
    if (info.hops == 0) {
        // Kept so that an unchanged node without hops is not rebuilt again and again.
        m_hopStatus = CreateHopStatusList(link);
        const long near = NearNodeSilence(link);
        return near < 0 ? near : r;
    }
    std::vector<BYTE> own;
    if (!buffer) {
        try {
            own.resize(kBufferSize);
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        buffer = own.data();
    }
    // What each hop's far end failed to give, kept apart until the hop status says whether there was
    // a far end to ask: the far end of a hop the near node reports down is left out unsaid, as the
    // picture shows that hop; any other failure reaches the sink's actor.
    CQelProgressActor* outer = progress.GetActor();
    struct HopFailures {
        CQelReadFailures failures;
        bool typeUnread = false;
    };
    std::map<int, HopFailures> failed;
    for (int hop = 0; hop <= kHops; ++hop) {
        if (!info.items[hop].present) continue;
        HopFailures* own = nullptr;
        try {
            own = &failed[hop];
        } catch (const std::bad_alloc&) {
            return QEL_E_OUTOFMEMORY;
        }
        progress.AttachActor(&own->failures);
        CQelFarNode* node = nullptr;
        const long b = BuildFarNode(node, hop, info, link, buffer, progress, own->typeUnread);
        progress.AttachActor(outer);
        if (node) {
            try {
                m_farNodes[hop] = node;
            } catch (const std::bad_alloc&) {
                delete node;
                return QEL_E_OUTOFMEMORY;
            }
        } else {
            m_buildFailures[hop] = b;
            // A failure that named no read of its own still says which far end is missing, and why.
            if (own->failures.GetCountOfFailedItems() == 0) {
                std::string reason = QelFailureText(b);
                if (reason.empty())
                    reason = b == QEL_E_UNKNOWN_NODE_TYPE ? "unknown node type" : "the far node could not be built";
                own->failures.AddToFailureList("Far-end node of hop " + std::to_string(hop), std::string(), b,
                                               CQelFemUtil::GetFeFEM(), CFG_NO_PARAM, CFG_NO_PARAM, reason);
            }
        }
    }
    m_hopStatus = CreateHopStatusList(link);
    // A near node that stopped answering fails the build as a whole: its hops' states are no reason.
    const bool nearSilent = NearNodeSilence(link) < 0;
    for (auto& [hop, own] : failed) {
        bool up = false;
        long refused = 0;
        for (const near_hop_info& h : m_hopStatus)
            if (h.hop == hop) {
                up = h.up;
                refused = h.refused;
            }
        if (own.typeUnread && !up && (!refused || nearSilent)) continue;
        if (const auto notBuilt = m_buildFailures.find(hop); notBuilt != m_buildFailures.end()) {
            // The first failure is the read that ended the build.
            std::string why;
            if (!own.failures.GetFailureList().empty()) {
                CPrgsActFailureObject& first = *own.failures.GetFailureList().front();
                std::string reason;
                first.GetCommandName(why);
                first.GetFenkError(reason);
                if (reason.empty()) reason = QelFailureText(first.GetErrorCode());
                if (reason.empty() && QelIsUnconfirmedWrite(first.GetErrorCode())) reason = "no answer";
                if (!reason.empty()) why += (why.empty() ? "" : ": ") + reason;
            }
            m_farEndsNotRead[hop] = {notBuilt->second, why};
        }
        if (!outer) continue;
        // A hop whose status the node refused is not known down: its far end's failures are said,
        // with the refusal when they do not name that read already.
        if (refused && !up && own.typeUnread)
            own.failures.AddToFailureList("Get far-end managed tarvex", "k:20,4," + std::to_string(hop), refused,
                                          CQelFemUtil::GetFeFEM(), static_cast<unsigned>(hop), CFG_NO_PARAM,
                                          QelFailureText(refused));
        outer->TakeFailures(own.failures);
    }
    return NearNodeSilence(link);
}

long CQelFem::BuildFarNode(CQelFarNode*& built, int hop, hop_info& info, COvraCore* link, BYTE* buffer,
                           CQelProgressInfo& progress, bool& typeUnread) {
    built = nullptr;
    typeUnread = false;
    std::string type;
    if (const long t = FarEndTypeCheckFromNode(hop, link, buffer, type, progress); t < 0) {
        typeUnread = true;
        return t;
    }
    CQelFarNode* node = nullptr;
    if (const long b = BirthFarNode(node, type, hop); b < 0 || !node) {
        delete node;
        return b < 0 ? b : QEL_E_FAIL;
    }
    if (const long b = node->CustomBuild(info, link, buffer, progress); b < 0) {
        delete node;
        return b;
    }
    // A far node built anew keeps the scan switch of its hop.
    if (IsStatusScanEnabled(hop)) node->EnableStatusScan();
    built = node;
    return 0;
}

long CQelFem::NearNodeSilence(COvraCore* link) {
    // The hop queries that end every build are the near node's own answers. A far end that fails
    // leaves its hop out; a near node that did not answer them has stopped answering altogether.
    if (!link) return 0;
    if (link->IsLinkLost()) return QEL_E_CONNECTION_LOST;
    // This thread's own near commands only: a far node's silence, or another thread's command,
    // says nothing of these answers.
    return link->GetThreadNearNodeTimeouts() > 0 ? QEL_E_NODE_SILENT : 0;
}

long CQelFem::TypeRead(int hop, unsigned unit, COvraCore* link, BYTE* buffer, std::string& type,
                       CQelProgressInfo& progress) {
    progress.SetActionString("Checking node type...", 1);
    std::unique_ptr<CCfgString> item;
    try {
        item = std::make_unique<CCfgString>(hop, kDefUnitType, nullptr);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    long r = item->ReadFromNode(link, reinterpret_cast<char*>(buffer), kBufferSize, unit);
    if (r < 0 && !item->ReturnsAlwaysError()) {
        // A far end that can't be asked is left out; the result dialog says why.
        if (CQelProgressActor* actor = progress.GetActor())
            actor->SafeAddToFailureListAsReadError(item.get(), r, unit, static_cast<unsigned>(hop),
                                                   CFG_NO_PARAM);
        return r;
    }
    type = item->GetValue();
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    progress.SetPgPosition(1);
    return 0;
}

long CQelFem::FarEndTypeCheck(const std::string& type) {
    return type == "FEM_VAMO" || type == "FEM" ? 0 : QEL_E_UNKNOWN_NODE_TYPE;
}

long CQelFem::NodeTypeCheck(const std::string& type) {
    static const char* const kTypes[] = {"Vantor 19",   "Cordane",   "Vantor TRESK", "Vantor JOST",
                                         "Vantor NUBO", "3GBTSORVU", "2GBTSORVU",    "WOKBORVU"};
    for (const char* t : kTypes)
        if (type == t) return 0;
    return QEL_E_UNKNOWN_NODE_TYPE;
}

long CQelFem::FarEndTypeCheckFromNode(int hop, COvraCore* link, BYTE* buffer, std::string& type,
                                      CQelProgressInfo& progress) {
    long r = TypeRead(hop, CQelFemUtil::GetFeFEM(), link, buffer, type, progress);
    if (r < 0) return r;
    r = FarEndTypeCheck(type);
    if (type == "FEM_VAMO") return r;
    return NodeTypeCheckFromNode(hop, link, buffer, type, progress);
}

long CQelFem::NodeTypeCheckFromNode(int hop, COvraCore* link, BYTE* buffer, std::string& type,
                                    CQelProgressInfo& progress) {
    const long r = TypeRead(hop, 0, link, buffer, type, progress);
    if (r < 0) return r;
    return NodeTypeCheck(type);
}

long CQelFem::BirthFarNode(CQelFarNode*& node, const std::string& type, int hop) {
    node = nullptr;
    try {
        if (type == "Vantor 19" || type == "Cordane")
            node = new CQelFarPeltaNode(hop);
        else if (type == "Vantor TRESK")
            node = new CQelFarTreskNode(hop);
        else if (type == "Vantor JOST")
            node = new CQelFarJostNode(hop);
        else if (type == "Vantor NUBO")
            node = new CQelFarNuboNode(hop);
        else if (type == "3GBTSORVU")
            node = new CQelFar3GBTSORVUNode(hop);
        else if (type == "2GBTSORVU")
            node = new CQelFar2GBTSORVUNode(hop);
        else if (type == "FEM_VAMO")
            node = new CQelFarHurnVamoNode(hop);
        else if (type == "WOKBORVU")
            node = new CQelFarWOKBNode(hop);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    if (!node) return QEL_E_FAIL;
    node->SetFEM(this);
    return 0;
}

long CQelFem::RefreshFEMmodel(COvraCore* link, CQelProgressActor* notRead) {
    CQelQueryLock lock(m_near ? m_near->GetRoot() : nullptr);
    std::vector<BYTE> buffer;
    try {
        buffer.resize(kBufferSize);
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    DeleteFarNodes();
    int protection = -1;
    if (m_near) m_near->QueryProtectionEQ(protection);
    const long r = BuildFarEndsListing(protection, link, buffer.data(), notRead);
    m_hopStatus = CreateHopStatusList(link);
    return r;
}

// ---- hop status

long CQelFem::ReadManagedTarvex(long& tarvex, COvraCore* link, int hop) {
    tarvex = -1;
    CCfgInt item(kDefManagedTarvex, nullptr);
    std::vector<char> buffer(kBufferSize);
    // A garbled answer is a failed read: the hop is not known, not up with a value of 0.
    const long r = CQelFemUtil::ReadNumber(item, link, buffer.data(), kBufferSize, CQelFemUtil::GetFeFEM(),
                                           static_cast<unsigned>(hop));
    if (r < 0 && !item.ReturnsAlwaysError()) return r;
    tarvex = item.GetValue();
    return 0;
}

long CQelFem::QueryHopUp(bool& up, COvraCore* link, int hop, CQelProgressInfo* progress) {
    up = false;
    if (progress) progress->SetActionString("Checking hop status...");
    long tarvex = -1;
    try {
        if (const long r = ReadManagedTarvex(tarvex, link, hop); r < 0) return r;
    } catch (const std::bad_alloc&) {
        if (progress) progress->SetActionString("Checking hop status...<failed>");
        return QEL_E_OUTOFMEMORY;
    }
    up = tarvex >= 0 && tarvex <= 3;
    return 0;
}

std::vector<near_hop_info> CQelFem::CreateHopStatusList(COvraCore* link) {
    std::vector<near_hop_info> list;
    // Every hop 1..4: a change of hop 4 must ask for a rebuild as well.
    bool silent = false;
    for (int hop = 1; hop <= kHops; ++hop) {
        bool up = false;
        long refused = 0;
        // The node answers a down hop with a number no tarvex has: a refusal, an answer that is no number
        // or none at all says nothing of the hop either way. A near node that left one query unanswered
        // is not asked again.
        if (silent) {
            refused = QEL_E_NODE_SILENT;
        } else {
            const long r = QueryHopUp(up, link, hop, nullptr);
            if (r < 0) {
                silent = NearNodeSilence(link) < 0;
                refused = silent ? QEL_E_NODE_SILENT : r;
            }
        }
        list.push_back({hop, up, refused});
    }
    return list;
}

bool CQelFem::CompareHopStatusLists(const std::vector<near_hop_info>& a,
                                    const std::vector<near_hop_info>& b) {
    if (a.size() != b.size()) return false;
    for (const near_hop_info& x : a) {
        bool found = false;
        for (const near_hop_info& y : b) {
            if (y.hop != x.hop) continue;
            // A state a's read did not give is no change.
            if (!x.refused && y.up != x.up) return false;
            found = true;
        }
        if (!found) return false;
    }
    return true;
}

bool CQelFem::NeedRefreshment(COvraCore* link) {
    CQelQueryLock lock(m_near ? m_near->GetRoot() : nullptr);
    if (m_hopStatus.empty() || !m_near) return true;
    const std::vector<near_hop_info> fresh = CreateHopStatusList(link);
    // Those the picture shows a far end of, or misses one of while its hop was up.
    m_hopsNotRead.clear();
    for (const near_hop_info& h : fresh) {
        bool wasUp = false;
        for (const near_hop_info& stored : m_hopStatus)
            if (stored.hop == h.hop) wasUp = stored.up;
        if (h.refused && (m_farNodes.count(h.hop) || (wasUp && m_buildFailures.count(h.hop))))
            m_hopsNotRead.push_back(h);
    }
    if (!CompareHopStatusLists(fresh, m_hopStatus)) return true;
    // A far end left out while its hop was up (it did not answer, or refused) is asked again: its
    // hop's status alone never changes when it comes back. One of a type no far model is built for
    // would only close the node's windows at every Refresh.
    for (const near_hop_info& h : fresh) {
        const auto failed = m_buildFailures.find(h.hop);
        if (h.up && failed != m_buildFailures.end() && failed->second != QEL_E_UNKNOWN_NODE_TYPE) return true;
    }
    return false;
}

std::vector<near_hop_info> CQelFem::HopsNotRead() const {
    CQelQueryLock lock(m_near ? m_near->GetRoot() : nullptr);
    return m_hopsNotRead;
}

bool CQelFem::ScrewUp(COvraCore* link) {
    if (!link) return true;
    CQelQueryLock lock(m_near ? m_near->GetRoot() : nullptr);
    const std::vector<near_hop_info> fresh = CreateHopStatusList(link);
    for (const near_hop_info& h : fresh) {
        if (h.up) {
            m_hopStatus.clear();
            return true;
        }
    }
    return false;
}

// ---- status scan

long CQelFem::ScanStatus(bool& changed, COvraCore* link, CQelProgressInfo& progress, BYTE* buffer) {
    changed = false;
    m_scanFailedHops.clear();
    if (!Active()) return 0;
    // Every far node is read; a failure of one is not undone by the ones read after it.
    long r = 0;
    for (auto& [hop, node] : m_farNodes) {
        // Over a down hop every far command would only wait out the link.
        if (NearEndSaysHopDown(hop)) continue;
        bool c = false;
        const long scanned = node->ScanStatus(c, link, progress, buffer);
        if (scanned < 0) m_scanFailedHops.push_back({hop, scanned});
        if (scanned < 0 || r >= 0) r = scanned;
        changed = changed || c;
    }
    return r;
}

bool CQelFem::NearEndSaysHopDown(int hop) const {
    auto it = m_farNodes.find(hop);
    CQelFarHop* hopObject = it != m_farNodes.end() && it->second ? it->second->GetHop() : nullptr;
    if (!hopObject) return false;
    CQelPtrDoublet<CQelFe> radios;
    hopObject->GetNearRadio(radios);
    bool down = false;
    for (CQelFe* radio : {radios.a, radios.b}) {
        auto* status = dynamic_cast<CQelRadioStatusIF*>(radio);
        if (!status) continue;
        bool up = false;
        if (status->QScHopUp(up) < 0 || up) return false;
        down = true;
    }
    return down;
}

void CQelFem::EnableStatusScan(int hop) {
    if (hop >= 1 && hop <= kHops) m_scanFlags[hop] = true;
    if (CQelFarNode* node = GetFarNode(hop)) node->EnableStatusScan();
}

void CQelFem::DisableStatusScan(int hop) {
    if (hop >= 1 && hop <= kHops) m_scanFlags[hop] = false;
    if (CQelFarNode* node = GetFarNode(hop)) node->DisableStatusScan();
}

bool CQelFem::IsStatusScanEnabled(int hop) const {
    auto it = m_farNodes.find(hop);
    if (Active() && it != m_farNodes.end()) return it->second->IsStatusScanEnabled();
    return hop >= 1 && hop <= kHops && m_scanFlags[hop];
}

// ---- lookups

CQelFarNode* CQelFem::GetFarNode(int hop) {
    if (!Active()) return nullptr;
    auto it = m_farNodes.find(hop);
    return it == m_farNodes.end() ? nullptr : it->second;
}

void CQelFem::GetFarNodes(std::vector<CQelFarNode*>& nodes) {
    nodes.clear();
    if (!Active()) return;
    for (auto& [hop, node] : m_farNodes) nodes.push_back(node);
}

CQelFarFe* CQelFem::FindFarFe(int hop, int unit) {
    CQelFarNode* node = GetFarNode(hop);
    if (!node || unit < 0) return nullptr;
    return unit == 0 ? node : node->FindFeNr(static_cast<unsigned>(unit));
}

CQelFe* CQelFem::FindFEMFe(int hop, int unit) {
    return FindFarFe(hop, unit);
}

std::vector<CQelFemIF::FarNodeUnitList> CQelFem::FarNodeUnits() {
    std::vector<CQelFarNode*> nodes;
    GetFarNodes(nodes);
    std::vector<FarNodeUnitList> out;
    for (CQelFarNode* node : nodes) {
        FarNodeUnitList list;
        list.name = node->NameForUser();
        list.units.push_back(node);
        for (CQelFarFe* unit : node->Units())
            if (unit) list.units.push_back(unit);
        out.push_back(std::move(list));
    }
    return out;
}

std::vector<int> CQelFem::FarEndHops() {
    std::vector<int> hops;
    if (!Active()) return hops;
    for (const auto& [hop, node] : m_farNodes) hops.push_back(hop);
    return hops;
}

void CQelFem::IsDirty(bool& dirty) {
    std::vector<CQelFarNode*> nodes;
    GetFarNodes(nodes);
    for (CQelFarNode* node : nodes)
        if (!dirty) node->IsDirty(dirty);
}

int CQelFem::GetHopIDFromNearRadio(BYTE slot) {
    if (!Active()) return -1;
    for (auto& [hop, node] : m_farNodes) {
        CQelFarHop* h = node->GetHop();
        if (!h) continue;
        CQelPtrDoublet<CQelFe> radios;
        h->GetNearRadio(radios);
        for (CQelFe* radio : {radios.a, radios.b}) {
            if (!radio) continue;
            BYTE s = 0;
            radio->GetFeSlotByte(s);
            if (s == slot) return hop;
        }
    }
    return -1;
}

std::unique_ptr<CQelFemIF> QelMakeFarEndManager(CQelNe& ne) {
    return std::make_unique<CQelFem>(&ne);
}
