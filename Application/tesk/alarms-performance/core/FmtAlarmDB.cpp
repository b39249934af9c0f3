/*
 * Keeps two alarm lists, current and history, decoded from raw node records, and turns them into
 * rows with readable unit, sub-block and fault texts. Records are added first; the seconds and the
 * names are then filled in place by separate passes, and the copy calls hand out whatever those
 * passes have left, so they belong last. Names come through an adapter over the network model,
 * with near-end and far-end lookups going different ways. Fault texts are read from the node by
 * command and kept in a store that both lists share.
 */
#include "alarms-performance/core/FmtAlarmDB.h"

#include <algorithm>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "alarms-performance/core/FmtCommand.h"
#include "alarms-performance/core/FmtResults.h"
#include "alarms-performance/core/FmtRows.h"
#include "farend/QelFarFe.h"
#include "farend/QelFarNode.h"
#include "farend/QelFem.h"
#include "ovra/OvraResults.h"

namespace {

// Placeholder for a failed name lookup; the trailing space is part of it, so sub-block 7 gives
// "Unidentified SB 7 ".
std::string unidentified(const char* what, unsigned number) {
    return std::string(what) + " " + std::to_string(number) + " ";
}

// The row's text for a fault text the node did not give: never a text of its own, and why.
std::string TextNotRead(base::Result r) {
    // The order of the tests matters: a refusal by the node wins over the general codes, and "no
    // answer" is what remains when nothing else matches.
    const std::string refusal = fmt::RefusalText(r);
    const std::string why = !refusal.empty()        ? "the node answered: " + refusal
                            : r == fmt::kFail       ? std::string("the node's answer was not understood")
                            : ovra::wasCancelled(r) ? std::string("cancelled")
                                                    : std::string("no answer");
    return "Fault text not read (" + why + ")";
}

// The row's time is taken from seconds, not from the raw time, so SetSecondsCurrent or
// SetSecondsHistory must have run since the alarm was added.
void copyCommon(const CFMTAlarmObj& a, CFMTAlarmObjUI& row) {
    static_cast<FmtAlarmNames&>(row) = a;
    row.time = a.seconds;
}

}  // namespace

// Null when there is no model, no node, or the node's FEM is of another type; callers must test
// for it.
CQelFem* FmtFemOf(CQel* model) {
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    return ne ? dynamic_cast<CQelFem*>(&ne->GetFEM()) : nullptr;
}

// Without a model this fails, which makes ResolveNames fall back to its placeholder.
base::Result FmtModelNames::UnitLongTypeName(unsigned unit, std::string& name) {
    return m_model ? m_model->QueryFeLongTypeName(unit, name) : fmt::kFail;
}

base::Result FmtModelNames::SubBlockName(unsigned unit, unsigned subBlock, std::string& name) {
    return m_model ? m_model->QuerySbNameEx(unit, subBlock, name, m_link) : fmt::kFail;
}

base::Result FmtModelNames::FarUnitName(int hop, int unit, std::string& name) {
    CQelFem* fem = FmtFemOf(m_model);
    CQelFarFe* fe = fem ? fem->FindFarFe(hop, unit) : nullptr;
    // A unit the far model holds no object for is named by what the far node gave of it.
    if (unit != 0 && fem)
        if (CQelFarNode* far = fem->GetFarNode(hop)) return far->QueryGivenUnitName(static_cast<unsigned>(unit), name);
    // Reached for unit 0, or when no far node was found for the hop.
    if (!fe) return fmt::kFail;
    if (unit != 0) return fe->GetVgName(name);
    // Unit 0 is named by its type with "NE:" in front. The name is written even if the type query
    // fails, so only the result tells whether it can be used.
    std::string type;
    const long r = fe->GetFeTypeName(type);
    name = "NE:" + type;
    return r;
}

base::Result FmtModelNames::FarSubBlockName(int hop, int unit, unsigned subBlock, std::string& name) {
    CQelFem* fem = FmtFemOf(m_model);
    CQelFarNode* far = fem ? fem->GetFarNode(hop) : nullptr;
    return far ? far->QuerySbName(name, static_cast<unsigned>(unit), subBlock, m_link) : fmt::kFail;
}

base::Result CFMTAlarmDB::SetCommand(CFMTDravoFenkCommand* command) {
    m_command = command;
    return base::kOk;
}

// A list number other than 0 or 1 is ignored with kOk, before the record is touched. The unit is
// stored in one byte, so it has to lie in 0 to 255. The hop is kept only for current alarms; a
// history entry is always treated as near-end.
base::Result CFMTAlarmDB::AddAlarm(int list, int unit, const std::uint8_t* record, int hop) {
    if (list != 0 && list != 1) return base::kOk;
    const FmtAlarmRecord r = DecodeAlarmRecord(record);
    CFMTAlarmObj a;
    a.subBlock = r.subBlock;
    a.flags = r.flags;
    a.faultCode = r.faultCode;
    a.time = r.time;
    a.unit = static_cast<std::uint8_t>(unit);
    if (list == 0) {
        if (hop != 0) {
            a.farEnd = 1;
            a.hop = hop;
        }
        m_current.push_back(std::move(a));
    } else {
        m_history.push_back(std::move(a));
    }
    return base::kOk;
}

// Compares the raw time, not the seconds, so alarms at 12100 and 12900 stay distinct although both
// fall in second 12.
bool CFMTAlarmDB::HasHistory(int unit, const std::uint8_t* record) const {
    const FmtAlarmRecord r = DecodeAlarmRecord(record);
    return std::any_of(m_history.begin(), m_history.end(), [&](const CFMTAlarmObj& a) {
        return a.unit == unit && a.subBlock == r.subBlock && a.flags == r.flags && a.faultCode == r.faultCode &&
               a.time == r.time;
    });
}

// The fault texts already read survive the clearing and serve the next filling of either list.
base::Result CFMTAlarmDB::ClearList(int list) {
    if (list == 0) {
        m_current.clear();
        return base::kOk;
    }
    if (list == 1) {
        m_history.clear();
        return base::kOk;
    }
    return 1;
}

base::Result CFMTAlarmDB::CopyCurrent(CFMTAlarmObjUI& row, std::size_t index) const {
    if (index >= m_current.size()) return fmt::kBadIndex;
    const CFMTAlarmObj& a = m_current[index];
    copyCommon(a, row);
    row.farEnd = a.farEnd;
    row.hop = a.hop;
    return base::kOk;
}

// Leaves farEnd and hop of the row as the caller passed them, unlike CopyCurrent.
base::Result CFMTAlarmDB::CopyHistory(CFMTAlarmObjUI& row, std::size_t index) const {
    if (index >= m_history.size()) return fmt::kBadIndex;
    copyCommon(m_history[index], row);
    return base::kOk;
}

// Recomputes every entry, so it may be repeated after more alarms are added; the fraction is
// dropped, 12345 becoming 12.
base::Result CFMTAlarmDB::SetSecondsCurrent() {
    for (CFMTAlarmObj& a : m_current) a.seconds = static_cast<std::uint32_t>(a.time / 1000);
    return base::kOk;
}

base::Result CFMTAlarmDB::SetSecondsHistory() {
    for (CFMTAlarmObj& a : m_history) a.seconds = static_cast<std::uint32_t>(a.time / 1000);
    return base::kOk;
}

base::Result CFMTAlarmDB::GetFaultCodeText(int hop, int unit, int subBlock, long faultCode, std::string& text) {
    // The store is searched by fault code alone, so a text read for one unit also serves the
    // others, and a known code needs neither a command nor a node request.
    for (auto it = m_texts.rbegin(); it != m_texts.rend(); ++it) {
        if (it->faultCode == faultCode) {
            text = it->text;
            return base::kOk;
        }
    }
    if (!m_command) return fmt::kNoLink;
    const base::Result r = hop != 0 ? m_command->ReadFarFaultCodeText(hop, unit, subBlock, faultCode, text)
                                    : m_command->ReadFaultCodeText(unit, subBlock, faultCode, text);
    // A failed read is not stored, so the next alarm with the same code asks the node again.
    if (base::failed(r)) return r;
    m_texts.push_back(CAlarmTextObj{text, faultCode});
    return base::kOk;
}

base::Result CFMTAlarmDB::ResolveNames(int list, FmtNames& names) {
    // Every entry counts: a failure anywhere in the list is the result, not only the last entry's.
    base::Result result = base::kOk;
    // Keeps the latest failure, and a later success does not erase it. Only fault text reads are
    // noted; a failed name lookup shows up solely as a placeholder in the row.
    auto note = [&result](base::Result r) {
        if (base::failed(r)) result = r;
    };
    if (list == 0) {
        for (CFMTAlarmObj& a : m_current) {
            if (a.hop == 0) {
                if (base::failed(names.UnitLongTypeName(a.unit, a.unitName)))
                    a.unitName = unidentified("Unidentified FE", a.unit);
                if (base::failed(names.SubBlockName(a.unit, a.subBlock, a.subBlockName)))
                    a.subBlockName = unidentified("Unidentified SB", a.subBlock);
            } else {
                std::string far;
                if (base::failed(names.FarUnitName(a.hop, a.unit, far))) far = unidentified("Unidentified FE", a.unit);
                a.unitName = "Hop " + std::to_string(a.hop) + " Far-end: " + far;
                if (base::failed(names.FarSubBlockName(a.hop, a.unit, a.subBlock, a.subBlockName)))
                    a.subBlockName = unidentified("Unidentified SB", a.subBlock);
            }
            const base::Result r = GetFaultCodeText(a.hop, a.unit, a.subBlock, a.faultCode, a.faultText);
            if (base::failed(r)) a.faultText = TextNotRead(r);
            note(r);
        }
        return result;
    }
    if (list != 1) return base::kOk;
    for (CFMTAlarmObj& a : m_history) {
        // Entries whose text is already read skip the unit name and the node request on later
        // calls; just their sub-block name is looked up again.
        if (a.needsText == 1) {
            if (base::failed(names.UnitLongTypeName(a.unit, a.unitName)))
                a.unitName = unidentified("Unidentified FE", a.unit);
            if (base::failed(names.SubBlockName(a.unit, a.subBlock, a.subBlockName)))
                a.subBlockName = unidentified("Unidentified SB", a.subBlock);
            const base::Result r = GetFaultCodeText(0, a.unit, a.subBlock, a.faultCode, a.faultText);
            if (base::failed(r)) {
                a.faultText = TextNotRead(r);
            } else {
                // Cleared on success only, so an entry showing a "not read" text is tried again at
                // the next call.
                a.needsText = 0;
            }
            note(r);
        } else if (base::failed(names.SubBlockName(a.unit, a.subBlock, a.subBlockName))) {
            a.subBlockName = unidentified("Unidentified SB", a.subBlock);
        }
    }
    return result;
}
