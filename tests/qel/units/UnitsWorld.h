// Helpers of the radio and plug-in unit tests: units made standalone or under an indoor unit
// of a chosen software version, and quick looks at their items.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/ProgressInfo.h"
#include "NodeModel/QelSb.h"
#include "units/PeltaFe.h"

namespace unitstest {

// A unit, alone or as the child of an 'ORVU 19' indoor unit (which then owns it).
class Built {
public:
    Built(CQelFe* unit, const std::string& parentVersion, const std::string& version = "") {
        if (!parentVersion.empty()) {
            m_parent = std::make_unique<CQelPeltaFe>();
            m_parent->SetFeNumber(1);
            m_parent->SelectVersion(parentVersion);
            m_parent->AddChild(unit);
        } else {
            m_alone.reset(unit);
        }
        unit->SetFeNumber(2);
        if (!version.empty()) unit->SelectVersion(version);
        m_unit = unit;
        itemsResult = unit->CreateCfgItems();
        sbsResult = unit->CreateSbs();
    }
    CQelFe& operator*() { return *m_unit; }
    CQelFe* operator->() { return m_unit; }
    long itemsResult = 0;
    long sbsResult = 0;

private:
    std::unique_ptr<CQelPeltaFe> m_parent;
    std::unique_ptr<CQelFe> m_alone;
    CQelFe* m_unit = nullptr;
};

inline std::vector<unsigned> SbNumbers(CQelFe& unit) {
    std::vector<unsigned> out;
    for (CQelSb* sb : unit.GetSbList()) out.push_back(sb->GetSbNumber());
    return out;
}

inline std::vector<unsigned> ItemCounts(CQelFe& unit) {
    std::vector<unsigned> out;
    for (CQelSb* sb : unit.GetSbList()) out.push_back(static_cast<unsigned>(sb->GetCfgListPtr().size()));
    return out;
}

inline std::vector<unsigned> Guids(CQelVg& object) {
    std::vector<unsigned> out;
    for (CCfgObject* item : object.GetCfgListPtr()) out.push_back(item->GetGUID());
    return out;
}

inline CCfgList* List(CQelVg* object, unsigned guid) {
    return object ? dynamic_cast<CCfgList*>(object->FindCfgItem(guid)) : nullptr;
}

inline std::string Value(CQelVg* object, unsigned guid) {
    CCfgObject* item = object ? object->FindCfgItem(guid) : nullptr;
    std::string v;
    if (item) item->GetValueAsString(v);
    return v;
}

// The texts of the entries of a list item.
inline std::vector<std::string> Entries(CCfgList* list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->GetListItemCount(); ++i)
        out.push_back(list->GetListItemAt(i)->GetName());
    return out;
}

// Commands the node received that start with prefix.
template <class Node>
std::vector<std::string> Sent(Node& node, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : node.received())
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// One failure of an actor as "FE SB name".
inline std::vector<std::string> FailureLines(const CQelProgressActor& actor) {
    std::vector<std::string> out;
    for (const auto& f : actor.GetFailureList()) {
        std::string name;
        f->GetCommandName(name);
        out.push_back(std::to_string(f->GetFeNumber()) + " " + std::to_string(f->GetSbNumber()) + " " + name);
    }
    return out;
}

}  // namespace unitstest
