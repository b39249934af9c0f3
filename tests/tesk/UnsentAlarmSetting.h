// An alarm setting the user changed and the node has not got: read from the node, then marked.
#pragma once
#include <string>
#include <vector>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgList.h"
#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "shell/app/TeskApp.h"

namespace tesktest {

// Which of an alarm's settings is marked.
enum class AlarmSettingKind { Severity, PiBits, PermanentState };

// False when the node has no alarm settings of that kind; named gets the part of its name the questions show.
inline bool MarkAnAlarmSettingUnsent(CTeskApp& app, std::string& named,
                                     AlarmSettingKind kind = AlarmSettingKind::Severity) {
    auto* faults = dynamic_cast<CQelAuxFaultContext*>(app.GetNodePtr()->GetAuxFaultContext());
    if (!faults) return false;
    {
        CQelQueryLock hold(app.GetModel());
        if (faults->BuildFaultHeapFromNode(app.GetCommCore(), nullptr) < 0) return false;
    }
    std::vector<CQelAuxFaultCfgData*> data;
    faults->GetFaultCfgData(data);
    for (CQelAuxFaultCfgData* d : data) {
        CCfgObject* item = kind == AlarmSettingKind::Severity ? static_cast<CCfgObject*>(d->GetFaultSeverityCfgObject())
                           : kind == AlarmSettingKind::PiBits ? static_cast<CCfgObject*>(d->GetPIBitsCfgObject())
                                                              : static_cast<CCfgObject*>(d->GetFaultStatusCfgObject());
        if (!item) continue;
        item->SetAsModified();
        // Named by the item itself, so that each of the three is looked for on its own.
        named = ": " + item->GetName();
        return true;
    }
    return false;
}

}  // namespace tesktest
