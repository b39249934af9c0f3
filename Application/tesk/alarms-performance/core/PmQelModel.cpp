/*
 * Connects the performance core to the node model: it lists near and far units, answers questions
 * about their types and reset rules, and supplies the texts for labels. A far unit travels as one
 * number, hop times 1000 plus its unit number, so 2005 is unit 5 at hop 2 and numbers below 1000
 * are near units. The database actor builds or refreshes the core's database and then has the far
 * SB names read. The label class later takes those names from the far node's cache instead of
 * asking again.
 */
#include "alarms-performance/core/PmQelModel.h"

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "families/PeltaNe.h"
#include "families/TRESKNe.h"
#include "farend/QelFarFe.h"
#include "farend/QelFarHop.h"
#include "farend/QelFarNode.h"
#include "farend/QelFem.h"
#include "alarms-performance/core/PmResults.h"
#include "ovra/OvraCore.h"

namespace {

// Null when there is no node or when its FEM is of another class, so every caller has to test the
// result.
CQelFem* femOf(CQel& model) {
    CQelNe* ne = model.GetNodePtr();
    return ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
}

}  // namespace

// Asks twice: the first call has no buffer and only gets the count, the second fills a buffer of
// that size. No units is a good result with an empty list.
base::Result CQelPmModel::NearUnits(std::vector<int>& units) {
    units.clear();
    int count = 0;
    base::Result r = static_cast<base::Result>(m_model.QueryFEConfiguration(nullptr, &count));
    if (base::failed(r)) return r;
    if (count <= 0) return base::kOk;
    std::vector<FE_DATA> records(static_cast<std::size_t>(count));
    r = static_cast<base::Result>(m_model.QueryFEConfiguration(records.data(), &count));
    if (base::failed(r)) return r;
    // The second call may change the count, so the loop is bounded by the buffer size as well.
    for (int i = 0; i < count && i < static_cast<int>(records.size()); ++i)
        units.push_back(static_cast<int>(records[static_cast<std::size_t>(i)].fe));
    return base::kOk;
}

// A hop without a far node, or one whose query fails, is skipped and the others are still listed.
// The caller gets no error, so a short list does not prove that there are no more units.
void CQelPmModel::FarUnits(std::vector<int>& units) {
    units.clear();
    CQelFem* fem = femOf(m_model);
    if (!fem || !fem->IsFEMEnabled()) return;
    for (int hop = 1; hop <= CQelFem::kHops; ++hop) {
        CQelFarNode* far = fem->GetFarNode(hop);
        if (!far) continue;
        // Every unit the far node gave may keep counters, not only those its far model holds.
        std::vector<unsigned> given;
        if (far->QueryGivenUnits(qoo_names, given) < 0) continue;
        for (const unsigned fe : given) units.push_back(hop * 1000 + static_cast<int>(fe));
    }
}

// Returns 0 when the model has no object for the unit. Far numbers are split again here: 2005
// becomes hop 2 and unit 5.
std::uint32_t CQelPmModel::UnitType(int unit) {
    CQelFe* fe = nullptr;
    if (unit < 1000) {
        if (CQelNe* ne = m_model.GetNodePtr()) fe = ne->GetFe(static_cast<unsigned>(unit));
    } else if (CQelFem* fem = femOf(m_model)) {
        fe = fem->FindFEMFe(unit / 1000, unit % 1000);
    }
    return fe ? static_cast<std::uint32_t>(fe->IsA()) : 0;
}

base::Result CQelPmModel::QueryPMReset(int unit, bool& byUnitCommand) {
    CQelNe* ne = m_model.GetNodePtr();
    if (!ne) return pm::kFail;
    // Only node types with a per-unit-type rule in their compatibility data answer; others keep true.
    bool supported = byUnitCommand;
    long r = 0;
    if (auto* t = dynamic_cast<CQelTRESKNe*>(ne))
        r = t->QueryPMReset(static_cast<unsigned>(unit), supported);
    else if (auto* p = dynamic_cast<CQelPeltaNe*>(ne))
        r = p->QueryPMReset(static_cast<unsigned>(unit), supported);
    else
        return base::kOk;
    // A failed query leaves the caller's value in place and still returns kOk; only a missing node
    // is reported as a failure.
    if (r >= 0) byUnitCommand = supported;
    return base::kOk;
}

// Called for its effect on the far node, so the name itself is dropped here. Having no link, FEM
// or far node counts as nothing to do and gives kOk.
base::Result CQelPmModel::ReadFarSbName(int unit, int sb) {
    COvraCore* link = m_link ? m_link() : nullptr;
    CQelFem* fem = femOf(m_model);
    CQelFarNode* far = fem && link ? fem->GetFarNode(unit / 1000) : nullptr;
    if (!far) return base::kOk;
    std::string name;
    return static_cast<base::Result>(
        far->QuerySbName(name, static_cast<unsigned>(unit % 1000), static_cast<unsigned>(sb), link));
}

// Registration lasts exactly as long as this object, so the model must outlive it. With a null
// model neither end does anything.
CEQChangeNotificationIF::CEQChangeNotificationIF(CPMCore& core, CQel* model) : m_core(core), m_model(model) {
    if (m_model) m_model->RegisterNIF(this);
}

CEQChangeNotificationIF::~CEQChangeNotificationIF() {
    if (m_model) m_model->UnRegisterNIF(this);
}

long CPMDbProgressActor::ActSend(CQelProgressInfo& progress) {
    // A node that left one read unanswered is asked nothing more: the build ends after one wait.
    ovra::StopOnSilenceScope quiet;
    std::atomic<bool>& goOn = *progress.GetContinueFlagPtr();
    std::atomic<int>& position = *progress.GetPgPositionPtr();
    base::Result r = 0;
    if (!m_refresh) {
        progress.SetActionString("Reading measurement capabilities.", CPMCore::kRange);
        progress.SetProgressStatusPolling(true);
        r = m_core.CreateDb(goOn, position);
        // The names are read even after a failed build, under the same continue flag, and the
        // result returned is still that of the build.
        m_core.ReadFarSbNames(goOn);
        progress.SetProgressStatusPolling(false);
        return r;
    }
    progress.SetActionString("Refreshing measurement database", CPMCore::kRange);
    progress.SetProgressStatusPolling(true);
    r = m_core.RefreshDb(goOn, position);
    // A refresh that left units unread is done again next time.
    if (r == base::kOk) m_core.ClearEquipmentChanged();
    m_core.ReadFarSbNames(goOn);
    progress.SetProgressStatusPolling(false);
    // A refresh request holds for one run only, whether it succeeded or not; without a new request
    // the next run builds the database from the start.
    m_refresh = false;
    return r;
}

base::Result CQelPmLabels::UnitLongTypeName(int unit, std::string& name) {
    if (!m_model) return pm::kFail;
    return static_cast<base::Result>(m_model->QueryFeLongTypeName(static_cast<unsigned>(unit), name));
}

base::Result CQelPmLabels::SbName(int unit, int sb, std::string& name) {
    if (!m_model) return pm::kFail;
    return static_cast<base::Result>(m_model->QuerySbName(static_cast<unsigned>(unit), static_cast<unsigned>(sb), name));
}

bool CQelPmLabels::HasNode() { return m_model && m_link && m_model->GetNodePtr(); }

bool CQelPmLabels::HasFarNode(int hop) {
    CQelFem* fem = m_model ? femOf(*m_model) : nullptr;
    return fem && fem->GetFarNode(hop);
}

// HasFarNode has already checked the model and its FEM, which is why both can be dereferenced
// here. Without a far node the caller's name stays as it was.
void CQelPmLabels::FarSbName(int hop, int unit, int sb, std::string& name) {
    // As the database's read left it: labels are made on the windows' thread, which never waits on the
    // node.
    if (CQelFarNode* far = HasFarNode(hop) ? femOf(*m_model)->GetFarNode(hop) : nullptr)
        far->CachedSbName(name, static_cast<unsigned>(unit), static_cast<unsigned>(sb));
}

bool CQelPmLabels::FarUnit(int hop, int unit, std::string& typeName, std::string& vgName) {
    CQelFem* fem = m_model ? femOf(*m_model) : nullptr;
    CQelFarFe* fe = fem ? fem->FindFarFe(hop, unit) : nullptr;
    if (fe) {
        fe->GetFeTypeName(typeName);
        fe->GetVgName(vgName);
        return true;
    }
    // A unit the far model holds no object for is named by what the far node gave of it.
    CQelFarNode* far = fem && unit != 0 ? fem->GetFarNode(hop) : nullptr;
    const auto u = static_cast<unsigned>(unit);
    // Both queries must succeed, and the type is asked first. The type name may therefore be
    // filled although the result is false. Unit 0 never gets here with a far node, so it is known
    // only through its far object.
    return far && far->QueryGivenUnitType(u, typeName) >= 0 && far->QueryGivenUnitName(u, vgName) >= 0;
}

// Takes the first radio of the pair and falls back to the second. The slot name is empty when any
// step on the way from model to radio is missing.
std::string CQelPmLabels::NearRadioSlot(int hop) {
    std::string slot;
    CQelFem* fem = m_model ? femOf(*m_model) : nullptr;
    CQelFarNode* far = fem ? fem->GetFarNode(hop) : nullptr;
    CQelFarHop* link = far ? far->GetHop() : nullptr;
    CQelPtrDoublet<CQelFe> radios;
    if (!link || link->GetNearRadio(radios) < 0) return slot;
    if (CQelFe* radio = radios.a ? radios.a : radios.b) radio->GetFeSlotname(slot);
    return slot;
}

// The far object is preferred; a unit without one is looked up in what the far node gave.
std::string CQelPmLabels::FarSlotName(int hop, int unit) {
    // The far unit's own slot name, as the selection tree and the unit titles name it.
    std::string name;
    CQelFem* fem = m_model ? femOf(*m_model) : nullptr;
    if (CQelFarFe* fe = fem ? fem->FindFarFe(hop, unit) : nullptr)
        fe->GetFeSlotname(name);
    else if (CQelFarNode* far = fem ? fem->GetFarNode(hop) : nullptr)
        far->QueryGivenUnitSlot(static_cast<unsigned>(unit), name);
    return name;
}

// The mode starts at 0, so that is what the caller gets when there is no node.
int CQelPmLabels::OperatingMode() {
    unsigned mode = 0;
    if (CQelNe* ne = m_model ? m_model->GetNodePtr() : nullptr) ne->QueryOperatingMode(mode);
    return static_cast<int>(mode);
}
