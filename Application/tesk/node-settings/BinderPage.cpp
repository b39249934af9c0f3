/*
 * Pairs page controls with configuration items through a list of bindings, each owning its binder.
 * Attach fills the list, exchange walks it to pass values between controls and binders, and Store
 * hands the binders' values on to the items. A lookup by control id gives the first match, or null
 * for an unbound control. The free functions put questions about the node and its units to the
 * page environment's model.
 */
#include "node-settings/BinderPage.h"

#include <algorithm>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "NodeModel/VersionDB.h"
#include "node-settings/NodeSettingsEnv.h"

using tesk::cfgPageEnvironment;

CCfgCtrl* CBinderPage::Binder(int control) const {
    for (const auto& b : m_bindings)
        if (b.control == control) return b.binder.get();
    return nullptr;
}

CCfgObject* CBinderPage::BoundItem(int control) const {
    CCfgCtrl* b = Binder(control);
    return b ? b->GetCfgObject() : nullptr;
}

// A binder that finds no item is destroyed on return together with its unique_ptr, so Bind has to
// answer null instead of its raw pointer.
bool CBinderPage::Attach(int control, std::unique_ptr<CCfgCtrl> binder, unsigned unit, unsigned itemId, int sb) {
    binder->AttachObject(cfgPageEnvironment().Model(), unit, itemId, static_cast<unsigned>(sb),
                         static_cast<unsigned>(-1));
    if (!binder->GetCfgObject()) return false;
    RegisterItem(binder->GetCfgObject(), unit, sb);
    m_bindings.push_back({control, std::move(binder)});
    return true;
}

void CBinderPage::exchange(fw::DataExchange& dx) {
    // Binders run in binding order, and the first one that fails ends the pass, leaving the later
    // controls unexchanged.
    for (auto& b : m_bindings) {
        if (!hasControl(b.control)) continue;
        if (!b.binder->DoDataExchange(&dx, static_cast<unsigned>(b.control), nullptr)) return;
    }
}

void CBinderPage::Store(std::initializer_list<int> controls) {
    for (int id : controls)
        if (CCfgCtrl* b = Binder(id)) b->SaveCtrlData();
}

std::vector<int> CBinderPage::BoundControls() const {
    std::vector<int> out;
    for (const auto& b : m_bindings) out.push_back(b.control);
    return out;
}

void CBinderPage::Unbind(int control) {
    m_bindings.erase(std::remove_if(m_bindings.begin(), m_bindings.end(),
                                    [control](const Binding& b) { return b.control == control; }),
                     m_bindings.end());
}

namespace tesk {

unsigned OperatingMode() {
    CQel* model = cfgPageEnvironment().Model();
    unsigned mode = 0;
    if (!model || model->QueryOperatingMode(mode) < 0) return 0;
    return mode;
}

bool HasFeature(unsigned feature, unsigned unit) {
    return CVersionDB().GetCompatibilityStatus(feature, unit, cfgPageEnvironment().Model());
}

std::string UnitTypeText(unsigned unit) {
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    std::string type;
    if (ne && unit != 0) ne->GetFeType(unit, type);
    return type;
}

std::string UnitLabel(unsigned unit) {
    CQel* model = cfgPageEnvironment().Model();
    CQelNe* ne = model ? model->GetNodePtr() : nullptr;
    std::string slot;
    if (ne && unit != 0) ne->GetFeSlotname(unit, slot);
    const std::string type = UnitTypeText(unit);
    // With neither slot nor type, unit 7 becomes "unit 7"; a slot without a type stands alone,
    // with no brackets.
    if (slot.empty()) return type.empty() ? "unit " + std::to_string(unit) : type;
    return type.empty() ? slot : slot + " (" + type + ")";
}

}  // namespace tesk
