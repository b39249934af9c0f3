// Lookups of the compatibility database by FE number in the model.
#include "NodeModel/Qel.h"
#include "NodeModel/VersionDB.h"

bool CVersionDB::VersionOfFe(unsigned fe, CQel* model, std::string& version) {
    version.clear();
    if (!model) return false;
    CQelQueryLock g(model);
    CQelNe* ne = model->GetNodePtr();
    CQelFe* unit = ne ? ne->FindFe(fe) : nullptr;
    if (!unit) return false;
    unit->GetVersion(version);
    return true;
}
