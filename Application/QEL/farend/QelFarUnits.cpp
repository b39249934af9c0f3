/*
 * Creates the configuration items of the far indoor units and answers what software download they
 * support. One class, CQelFarStdIU, does the work for all of them; the classes at the end only
 * choose a row of the traits table, which sets the type text, the optional items and the version
 * lists to consult. Version-dependent choices go through Passes, so they are made anew at each
 * call.
 */
#include "farend/QelFarUnits.h"

#include <new>

#include "CfgItems/CfgString.h"
#include "NodeModel/VersionDB.h"

namespace {
// Where the fifth value is true, as in the ZEMI, WOKA and WOKB rows, the two list numbers at the
// end are never consulted.
constexpr QelFarIUTraits kPeltaIu{1, "ORVU 19", true, true, false, 42, 32};
constexpr QelFarIUTraits k2GBTSIu{19, "ZEMI", true, true, true, 42, 32};
constexpr QelFarIUTraits k3GBTSIu{20, "WOKA", true, true, true, 42, 32};
constexpr QelFarIUTraits kWOKBIu{21, "WOKB", true, true, true, 42, 32};
constexpr QelFarIUTraits kJostIu{14, "JOST", false, false, false, 42, 32};
constexpr QelFarIUTraits kNuboIu{15, "NUBO", false, false, false, 42, 32};
constexpr QelFarIUTraits kTreskIu{11, "TRESK", false, false, false, 43, 33};

// Items 0 and 1 of a far unit: its type and its name, both preset with the type text.
long AddTypeAndName(CCfgObject* type, CCfgObject* name, const char* text) {
    auto* t = dynamic_cast<CCfgString*>(type);
    auto* n = dynamic_cast<CCfgString*>(name);
    // A null item fails its cast too, so one test covers a missing and a wrongly typed item.
    if (!t || !n) return QEL_E_OUTOFMEMORY;
    *t = text;
    *n = text;
    return 0;
}
}  // namespace

CQelFarStdIU::CQelFarStdIU(int hop, const QelFarIUTraits& traits) : CQelFarIndoorUnit(hop), m_traits(traits) {
    const int ids[] = {1049, 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057, traits.withMac ? 1497 : -1};
    for (int i = 0; i < Count; ++i) m_ids[i] = ids[i];
}

bool CQelFarStdIU::Passes(unsigned list) {
    return CVersionDB().GetCompatibilityStatus(list, static_cast<CQelFeVersionInfo*>(this));
}

long CQelFarStdIU::CreateCfgItems() {
    try {
        CCfgObject* type = AddFarItem(10046);
        CCfgObject* name = type ? AddFarItem(10047) : nullptr;
        if (AddTypeAndName(type, name, m_traits.typeText) < 0) return QEL_E_OUTOFMEMORY;
        for (unsigned def : {10050u, 10051u, 10052u, 10053u, 10054u})
            if (!AddFarItem(def)) return QEL_E_OUTOFMEMORY;
        // Both must hold: for JOST, NUBO and TRESK the traits say no and the version list is not
        // even consulted.
        if (m_traits.releaseItems && Passes(78)) {
            for (unsigned def : {20560u, 20600u, 20601u})
                if (!AddFarItem(def)) return QEL_E_OUTOFMEMORY;
        }
        // The far unit's installation time is the node's to give: not read until it does.
        for (unsigned def : {10055u, 10056u}) {
            CCfgObject* item = AddFarItem(def);
            if (!item) return QEL_E_OUTOFMEMORY;
            item->SetValueUnknown(true);
        }
        for (unsigned def : {10057u, 10058u})
            if (!AddFarItem(def)) return QEL_E_OUTOFMEMORY;
        if (m_traits.releaseItems && Passes(50) && !AddFarItem(20399)) return QEL_E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return QEL_E_OUTOFMEMORY;
    }
    return 0;
}

bool CQelFarStdIU::GetSWDLContinueSupport() {
    return m_traits.always || Passes(m_traits.continueList);
}

bool CQelFarStdIU::QueryFeSupportSWDLFenkChannels() {
    return m_traits.always || Passes(m_traits.channelsList);
}

// Index 1 gets 9998 whatever the version. For ORVU 19, index 0 gives 9999 only when list 32
// passes; for WOKB it always does.
long CQelFarStdIU::QueryEffectiveSWDLFenkChannelNumber(COvraCore*, int index, int& channel) {
    channel = 9998;
    if (index != 1 && (m_traits.always || Passes(m_traits.channelsList))) channel = 9999;
    return 0;
}

CQelFarPeltaIU::CQelFarPeltaIU(int hop) : CQelFarStdIU(hop, kPeltaIu) {}
CQelFar2GBTSORVUIU::CQelFar2GBTSORVUIU(int hop) : CQelFarStdIU(hop, k2GBTSIu) {}
CQelFar3GBTSORVUIU::CQelFar3GBTSORVUIU(int hop) : CQelFarStdIU(hop, k3GBTSIu) {}
// Goes through the protected constructor, because the public one would bring the WOKA row.
CQelFarWOKBIU::CQelFarWOKBIU(int hop) : CQelFar3GBTSORVUIU(hop, kWOKBIu) {}
CQelFarJostIU::CQelFarJostIU(int hop) : CQelFarStdIU(hop, kJostIu) {}
CQelFarNuboIU::CQelFarNuboIU(int hop) : CQelFarStdIU(hop, kNuboIu) {}
CQelFarTreskIU::CQelFarTreskIU(int hop) : CQelFarStdIU(hop, kTreskIu) {}
