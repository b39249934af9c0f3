// An alarm setting the user changed and the node has not got: read from the node, then marked.
#pragma once
#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/aux/AuxFaultContext.h"
#include "shell/app/TeskApp.h"

namespace tesktest {

// False when the node has no alarm settings; named gets the part of its name the questions show.
inline bool MarkAnAlarmSettingUnsent(CTeskApp& app, std::string& named) {
    auto* faults = dynamic_cast<CQelAuxFaultContext*>(app.GetNodePtr()->GetAuxFaultContext());
    if (!faults) return false;
    {
        CQelQueryLock hold(app.GetModel());
        if (faults->BuildFaultHeapFromNode(app.GetCommCore(), nullptr) < 0) return false;
    }
    std::vector<CQelAuxFaultCfgData*> data;
    faults->GetFaultCfgData(data);
    for (CQelAuxFaultCfgData* d : data)
        if (d->GetFaultSeverityCfgObject()) {
            d->GetFaultSeverityCfgObject()->SetAsModified();
            named = "Alarm settings";
            return true;
        }
    return false;
}

}  // namespace tesktest
