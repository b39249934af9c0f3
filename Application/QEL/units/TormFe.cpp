#include "units/TormFe.h"

#include "CfgItems/CfgList.h"
#include "NodeModel/ProgressInfo.h"
#include "units/PlugInCommon.h"
#include "units/UnitCommon.h"

namespace {
constexpr unsigned kSbEntries[] = {20477, 20478, 20479, 20480, 20481, 20498, 20499, 20500, 20501,
                                   20502, 20503, 20504, 20505, 20482, 20483, 20484, 20485};
}

long CQelTormFe::CreateCfgItems() {
    // The TORM unit identifies itself with the AUX entries plus its software items.
    const long r = qelunits::CreatePlugInIdentification(*this, qelunits::kAuxEntries, {10054, 10053});
    if (r < 0) return r;
    CQelFe* parent = GetParentFe();
    if (!parent) return r;
    if (qelunits::InList(parent, 83)) {
        const long f = qelunits::AddFaultSettingItems(*this);
        if (f < 0) return f;
    }
    if (qelunits::InList(parent, 89) && qelunits::InList(this, 90)) {
        if (!qelunits::AddList(*this, 20490, 10281) || !qelunits::AddList(*this, 20491, 10282) ||
            !qelunits::Add(*this, 20492, CfgItemKind::RemappingTable) ||
            !qelunits::Add(*this, 20640, CfgItemKind::VLANTable))
            return QEL_E_OUTOFMEMORY;
        for (unsigned def = 20643; def <= 20650; ++def)
            if (!qelunits::Add(*this, def, CfgItemKind::Int)) return QEL_E_OUTOFMEMORY;
    }
    return r;
}

long CQelTormFe::CreateSbs() {
    const std::vector<unsigned> entries(std::begin(kSbEntries), std::end(kSbEntries));
    return qelunits::CreateSbsFrom(*this, entries,
                                   [this](unsigned e) { return new CQelTormSb(this, e, true); });
}

void CQelTormFe::GetSWDLGuid(unsigned& codeGuid, unsigned& versionGuid, unsigned& productVersionGuid) {
    codeGuid = 1052;
    versionGuid = 1053;
    productVersionGuid = 1050;
}

long CQelTormFe::QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int channelIndex, int& channelNumber) {
    channelNumber = channelIndex == 1 ? 9998 : 9999;
    return 0;
}

long CQelTormFe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadVersionPattern(link, buffer, m_feNumber, 10053, 10054, version);
}

long CQelTormFe::ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    progress.SetActionString("Reading basic attributes...", 2);
    CQelProgressActor* actor = progress.GetActor();
    int position = 0;
    for (unsigned sb : {4u, 5u}) {
        if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
        progress.SetPgPosition(++position);
        CCfgObject* item = nullptr;
        const long r = RefreshCfgItem(&item, link, buffer, m_feNumber, 1557, sb, CFG_NO_PARAM);
        // Named by this unit and interface, so the result dialog points at the right place;
        // a failure never ends the read.
        if (r < 0 && actor && item) actor->AddToFailureListAsReadError(item, r, m_feNumber, sb, CFG_NO_PARAM);
    }
    if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
    progress.SetPgPosition(++position);
    return CQelFe::ReadMandatoryCfgItemsFromNode(link, buffer, progress);
}

int CQelTormSb::IsA() {
    for (unsigned e : kSbEntries)
        if (e == m_definitionId) return static_cast<int>(m_sbNumber);
    return 0;
}

long CQelTormSb::CreateCfgItems() {
    long r = qelunits::AddSbIdentification(*this, 20323, 20324);
    if (r < 0) return r;
    struct Row {
        unsigned def;
        unsigned list;  // 0: not a list
        CfgItemKind kind;
    };
    const unsigned sb = IsA();
    std::vector<Row> rows;
    if (sb == 1 || sb == 2) {
        // Only eth1 offers the chain loops.
        rows = {{20465, 20486, CfgItemKind::List}, {20464, 20472, CfgItemKind::List},
                {20511, 10154, CfgItemKind::List}, {20467, 20474, CfgItemKind::List},
                {20514, 0, CfgItemKind::String},   {20512, sb == 1 ? 20513u : 10303u, CfgItemKind::List}};
    } else if (sb == 3) {
        rows = {{20466, 20473, CfgItemKind::List},
                {20487, 20488, CfgItemKind::List},
                {20489, 0, CfgItemKind::Int}};
    } else if (sb == 4 || sb == 5) {
        rows = {{20468, 20475, CfgItemKind::List},
                {20469, 20476, CfgItemKind::List},
                {20516, 10214, CfgItemKind::List},
                {20379, 10212, CfgItemKind::List},
                {20380, 10213, CfgItemKind::List}};
    }
    for (const Row& row : rows) {
        CCfgObject* item = qelunits::Add(*this, row.def, row.kind, row.list);
        if (!item) return QEL_E_OUTOFMEMORY;
        if (row.def == 20512) item->SetPropertyBit_LoopBack();
    }
    return CQelSb::CreateCfgItems();
}
