#include "units/TvFe.h"

#include <memory>
#include <new>

#include "CfgItems/CfgList.h"
#include "NodeModel/ProgressInfo.h"
#include "units/PlugInCommon.h"
#include "units/UnitCommon.h"

namespace {
constexpr unsigned kCcoGuids[] = {1229, 1230, 1232};
constexpr unsigned kTarvex3 = 15128;
constexpr unsigned kTarvex4 = 15129;

// The indoor unit above the plug-in when it is an 'ORVU 19' in list 25: it brings the AIS items.
bool AisParent(CQelSb& sb) {
    auto* unit = dynamic_cast<CQelFe*>(sb.GetParentVg());
    CQelFe* indoor = unit ? unit->GetParentFe() : nullptr;
    return indoor && indoor->IsA() == 1 && qelunits::InList(indoor, 25);
}
}  // namespace

// ---- CQelSarkoFe

long CQelSarkoFe::CreateCfgItems() {
    return qelunits::CreatePlugInItems(*this, qelunits::kTvEntries);
}

long CQelSarkoFe::CreateSbs() {
    return qelunits::CreateSbsFrom(*this, {kTarvex3, kTarvex4, 15130, 15131, 15132, 15133},
                                   [this](unsigned e) { return new CQelSarkoSb(this, e, true); });
}

long CQelSarkoFe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadProductVersion(link, buffer, m_feNumber, 10266, version);
}

long CQelSarkoFe::VerifyChild(unsigned position, int type) {
    if (position == 0 || position > 2) return QEL_E_BAD_CHILD_POSITION;
    return (type >= 2 && type <= 4) ? 0 : QEL_E_BAD_CHILD_TYPE;
}

long CQelSarkoFe::AdjustToNewProtectionEQ(int protectionEquipment) {
    AdjustSBs(protectionEquipment);
    return CQelFe::AdjustToNewProtectionEQ(protectionEquipment);
}

void CQelSarkoFe::DropProtectionOnlyBuses() {
    RemoveSb(4);
    m_fourthBusLeftOut = true;
    CQelFe::DropProtectionOnlyBuses();
}

long CQelSarkoFe::AdjustSBs(int protectionEquipment) {
    m_fourthBusLeftOut = false;
    // Tarvex 4 exists only with "1IU+2OU Protected".
    if (protectionEquipment != 2) {
        RemoveSb(4);
        return 0;
    }
    if (FindSb(4)) return 0;
    std::unique_ptr<CQelSb> sb;
    const long r = qelunits::MakeSb([this] { return new CQelSarkoSb(this, kTarvex4, true); }, sb);
    if (r < 0) return r;
    // With the standard set this puts Tarvex 4 right after Tarvex 3.
    qelunits::InsertSbInOrder(m_sbs, sb);
    return 0;
}

bool CQelSarkoFe::NeedFreshCCOAttributes() {
    for (unsigned sb : {3u, 4u}) {
        if (sb == 4 && !FindSb(4)) break;
        for (unsigned guid : kCcoGuids)
            if (CCfgObject* item = SeekCfgObject(guid, sb, CFG_NO_PARAM); item && !item->IsReadAlready())
                return true;
    }
    return CQelFe::NeedFreshCCOAttributes();
}

void CQelSarkoFe::SetCCOAttributesStatus(int flags) {
    for (unsigned sb : {3u, 4u}) {
        for (unsigned guid : kCcoGuids) {
            CCfgObject* item = SeekCfgObject(guid, sb, CFG_NO_PARAM);
            if (!item) continue;
            if (flags & 1) item->ResetRead();
            if (flags & 2) CfgItemMarks::ClearEdit(*item);
        }
    }
    CQelFe::SetCCOAttributesStatus(flags);
}

long CQelSarkoFe::FreshCCOAttributes(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress,
                                     unsigned textId) {
    progress.SetActionString(qelunits::ProgressText(textId), 6);
    CQelProgressActor* actor = progress.GetActor();
    int position = 0;
    for (unsigned sb : {3u, 4u}) {
        if (sb == 4 && !FindSb(4)) break;
        for (unsigned guid : kCcoGuids) {
            CCfgObject* item = nullptr;
            const long r = ReReadCfgItem(&item, link, buffer, m_feNumber, guid, sb, CFG_NO_PARAM);
            if (r < 0) {
                if (actor && item) actor->AddToFailureListAsReadError(item, r, m_feNumber, sb, CFG_NO_PARAM);
                if (progress.CheckOption(1)) return r;
            }
            if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
            progress.SetPgPosition(++position);
        }
    }
    const long r = CQelFe::ReadMandatoryCfgItemsFromNode(link, buffer, progress);
    if (!progress.GetContinueFlag()) return QEL_E_STOPPED;
    if (r < 0) return r;
    return CQelFe::FreshCCOAttributes(link, buffer, progress, textId);
}

long CQelSarkoFe::ReadMandatoryCfgItemsFromNode(COvraCore* link, BYTE* buffer, CQelProgressInfo& progress) {
    const bool withTarvex4 = FindSb(4) != nullptr;
    progress.SetActionString("Reading basic attributes...", withTarvex4 ? 2 : 1);
    CQelProgressActor* actor = progress.GetActor();
    int position = 0;
    for (unsigned sb : {3u, 4u}) {
        if (sb == 4 && !withTarvex4) break;
        CCfgObject* item = nullptr;
        const long r = RefreshCfgItem(&item, link, buffer, m_feNumber, 1230, sb, CFG_NO_PARAM);
        if (r < 0) {
            // Named by this unit and bus, so the result dialog points at the right place.
            if (actor && item) actor->AddToFailureListAsReadError(item, r, m_feNumber, sb, CFG_NO_PARAM);
            if (progress.CheckOption(1)) return r;
        }
        if (!progress.GetContinueFlag()) return QEL_E_CANCELLED;
        progress.SetPgPosition(++position);
    }
    return CQelFe::ReadMandatoryCfgItemsFromNode(link, buffer, progress);
}

// ---- CQelSarkoSb

int CQelSarkoSb::IsA() {
    switch (m_definitionId) {
        case kTarvex3:
        case kTarvex4:
            return 1;
        case 15130:
            return 2;
        case 15131:
            return 3;
        case 15132:
            return 4;
        case 15133:
            return 5;
        default:
            return 0;
    }
}

long CQelSarkoSb::CreateCfgItems() {
    int first = 0;
    int count = 0;
    long r = qelunits::AddSbIdentification(*this, 10048, 10049);
    if (r < 0) return r;
    first += 2;
    const int type = IsA();
    if (type == 1) {
        struct Row {
            unsigned def;
            unsigned list;
        };
        static const Row rows[] = {{10206, 10303}, {10244, 10306}, {10245, 10307}, {10252, 10165},
                                   {10253, 10166}, {10256, 10315}, {20222, 20207}};
        for (const Row& row : rows) {
            CCfgList* item = qelunits::AddList(*this, row.def, row.list);
            if (!item) return QEL_E_OUTOFMEMORY;
            ++first;
            if (row.def == 10206) item->SetPropertyBit_LoopBack();
            // Tarvex 3 starts on BFI1, Tarvex 4 on none.
            if (row.def == 10256) item->SetFenkAttr(m_sbNumber == 3 ? 1 : 0);
        }
    } else if (type == 2) {
        if (!qelunits::Add(*this, 10062, CfgItemKind::UInt)) return QEL_E_OUTOFMEMORY;
        ++count;
    }
    SetMeasurementAttrs(first, count);
    return CQelSb::CreateCfgItems();
}

long CQelSarkoSb::AdjustToNewProtectionEQ(int protectionEquipment) {
    if (m_definitionId != kTarvex3 && m_definitionId != kTarvex4) return 0;
    const bool ais = AisParent(*this);
    if (m_definitionId == kTarvex3 || protectionEquipment == 2) {
        return qelunits::AddG826Items(*this, ais);
    }
    qelunits::DeleteG826Items(*this, ais);
    return 0;
}
