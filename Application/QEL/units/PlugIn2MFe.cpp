/*
 * Creates the items and sub-blocks of two plug-in units that differ only in their tables and
 * definition numbers. A Layout drives both directions: CreateSbs2M lists the sub-block ids from
 * it, and TypeOf turns an id back into a type. That type then decides whether CreateSbItems2M adds
 * a loopback list.
 */
#include "units/PlugIn2MFe.h"

#include <vector>

#include "CfgItems/CfgList.h"
#include "units/PlugInCommon.h"
#include "units/UnitCommon.h"

namespace {

// Entry ranges of one family's sub-blocks: driver, the interfaces, then FM Setup, FM event
// history and Identifications.
struct Layout {
    unsigned driver;
    unsigned firstInterface;
    unsigned interfaces;
    unsigned fmSetup;
};
// Covers 15100 as driver, 15101 to 15104 as interfaces and 15122 to 15124 for the last three; the
// other layout takes 15105 to 15121 and 15125 to 15127. The ranges must not overlap.
constexpr Layout k4x2{15100, 15101, 4, 15122};
constexpr Layout k16x2{15105, 15106, 16, 15125};

// Gives 1 for the driver, 2 for an interface, 3 to 5 for the last three and 0 for a foreign id.
// With k4x2, 15123 is one past fmSetup and gives 4.
int TypeOf(const Layout& l, unsigned entry) {
    if (entry == l.driver) return 1;
    if (entry >= l.firstInterface && entry < l.firstInterface + l.interfaces) return 2;
    if (entry >= l.fmSetup && entry < l.fmSetup + 3) return static_cast<int>(entry - l.fmSetup) + 3;
    return 0;
}

template <class Sb>
long CreateSbs2M(CQelFe& unit, const Layout& l) {
    std::vector<unsigned> entries = {l.driver};
    for (unsigned i = 0; i < l.interfaces; ++i) entries.push_back(l.firstInterface + i);
    for (unsigned i = 0; i < 3; ++i) entries.push_back(l.fmSetup + i);
    return qelunits::CreateSbsFrom(unit, entries, [&unit](unsigned e) { return new Sb(&unit, e, true); });
}

// The qualified base call at the end avoids running the override that called this function again.
long CreateSbItems2M(CQelSb& sb, int type, unsigned typeDef, unsigned nameDef, unsigned loopDef) {
    long r = qelunits::AddSbIdentification(sb, typeDef, nameDef);
    if (r < 0) return r;
    if (type == 1 || type == 2) {
        CCfgList* loop = qelunits::AddList(sb, loopDef, 10303);
        if (!loop) return QEL_E_OUTOFMEMORY;
        loop->SetPropertyBit_LoopBack();
    }
    return sb.CQelSb::CreateCfgItems();
}

}  // namespace

long CQel4x2Fe::CreateCfgItems() {
    return qelunits::CreatePlugInItems(*this, qelunits::k4x2MEntries);
}
long CQel4x2Fe::CreateSbs() {
    return CreateSbs2M<CQel4X2MSb>(*this, k4x2);
}
long CQel4x2Fe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadProductVersion(link, buffer, m_feNumber, 10076, version);
}

long CQel16x2Fe::CreateCfgItems() {
    return qelunits::CreatePlugInItems(*this, qelunits::k16x2MEntries);
}
long CQel16x2Fe::CreateSbs() {
    return CreateSbs2M<CQel16X2MSb>(*this, k16x2);
}
long CQel16x2Fe::ReadVersionFromNode(COvraCore* link, BYTE* buffer, std::string& version) {
    return qelunits::ReadProductVersion(link, buffer, m_feNumber, 10223, version);
}

int CQel4X2MSb::IsA() {
    return TypeOf(k4x2, m_definitionId);
}
long CQel4X2MSb::CreateCfgItems() {
    return CreateSbItems2M(*this, IsA(), 10073, 10074, 10208);
}

int CQel16X2MSb::IsA() {
    return TypeOf(k16x2, m_definitionId);
}
long CQel16X2MSb::CreateCfgItems() {
    return CreateSbItems2M(*this, IsA(), 10220, 10221, 10239);
}
