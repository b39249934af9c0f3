/*
 * Builds the expansion unit and its sub-blocks from the shared plug-in helpers, and reads the
 * version through item 20234.
 */
#include "units/DavFe.h"

#include "units/PlugInCommon.h"

long CQelDavFe::CreateCfgItems() {
    return qelunits::CreatePlugInItems(*this, qelunits::kDavEntries);
}

long CQelDavFe::CreateSbs() {
    return qelunits::CreateSbsFrom(*this, {15226, 15227, 15228},
                                   [this](unsigned e) { return new CQelDavSb(this, e, true); });
}

long CQelDavFe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadProductVersion(link, buffer, m_feNumber, 20234, version);
}

int CQelDavSb::IsA() {
    // The kind follows from the definition id: 15226 gives 1, 15227 gives 2 and 15228 gives 3. Any
    // other id gives 0.
    return (m_definitionId >= 15226 && m_definitionId <= 15228) ? static_cast<int>(m_definitionId - 15225)
                                                                : 0;
}

long CQelDavSb::CreateCfgItems() {
    const long r = qelunits::AddSbIdentification(*this, 20231, 20232);
    return r < 0 ? r : CQelSb::CreateCfgItems();
}
