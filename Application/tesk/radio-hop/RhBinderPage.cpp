/*
 * Keeps the page's binders in one list of control and binder pairs, which lookup, data exchange,
 * saving and loading search by control id, and owns each binder until it is unbound or replaced.
 */
#include "radio-hop/RhBinderPage.h"

#include <algorithm>

#include "ui/DataExchange.h"

CCfgCtrl* CRhBinderPage::Binder(int control) const {
    for (const auto& b : m_bindings)
        if (b.control == control) return b.binder.get();
    return nullptr;
}

CCfgObject* CRhBinderPage::BoundItem(int control) const {
    CCfgCtrl* b = Binder(control);
    return b ? b->GetCfgObject() : nullptr;
}

void CRhBinderPage::exchange(fw::DataExchange& dx) {
    for (auto& b : m_bindings) {
        if (!hasControl(b.control)) continue;
        // A binder that fails ends the pass, so the bindings after it are not exchanged.
        if (!b.binder->DoDataExchange(&dx, static_cast<unsigned>(b.control), nullptr)) return;
    }
}

void CRhBinderPage::Store(std::initializer_list<int> controls) {
    for (int id : controls)
        if (CCfgCtrl* b = Binder(id)) b->SaveCtrlData();
}

void CRhBinderPage::Load(std::initializer_list<int> controls) {
    fw::DataExchange dx(*this, false);
    for (int id : controls)
        if (CCfgCtrl* b = Binder(id); b && hasControl(id))
            b->DoDataExchange(&dx, static_cast<unsigned>(id), nullptr);
}

void CRhBinderPage::Unbind(int control) {
    m_bindings.erase(std::remove_if(m_bindings.begin(), m_bindings.end(),
                                    [control](const Binding& b) { return b.control == control; }),
                     m_bindings.end());
}

void CRhBinderPage::Put(int control, std::unique_ptr<CCfgCtrl> binder) {
    // Dropping the old entry first keeps one binder per control; Binder returns the first match,
    // so a leftover would hide the new one.
    Unbind(control);
    m_bindings.push_back({control, std::move(binder)});
}
