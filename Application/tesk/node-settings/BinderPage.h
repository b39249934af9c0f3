// A settings page whose controls are bound to items by binders of any kind (check boxes, combo boxes,
// number edits), each registered by the binding recipe: in the page's and the sheet's lists, status
// cleared so the page's first activation reads it.
#pragma once
#include <memory>
#include <vector>

#include "node-settings/CfgPropertyPage.h"
#include "ui/CfgCtrl.h"

class QFormLayout;
class QGroupBox;

class CBinderPage : public CCfgPropertyPage {
public:
    CBinderPage(int dialogId, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
        : CCfgPropertyPage(dialogId, sheetRunner, sheetActor) {}

    // The binder of a control, null when the control stays unbound.
    CCfgCtrl* Binder(int control) const;
    CCfgObject* BoundItem(int control) const;

    void exchange(fw::DataExchange& dx) override;

protected:
    // Binds control to the model's item of unit (and sub-block); an item the model lacks leaves the
    // control unbound (null).
    template <class TBinder>
    TBinder* Bind(int control, unsigned unit, unsigned itemId, int sb = -1) {
        auto binder = std::make_unique<TBinder>();
        TBinder* raw = binder.get();
        return Attach(control, std::move(binder), unit, itemId, sb) ? raw : nullptr;
    }
    // Takes a binder already attached to an item the page registered itself.
    void AttachBinder(int control, std::unique_ptr<CCfgCtrl> binder) {
        m_bindings.push_back({control, std::move(binder)});
    }
    // Stores the listed controls' binders into their items (a value that did not change leaves the
    // item unmodified).
    void Store(std::initializer_list<int> controls);
    // Every bound control, in binding order.
    std::vector<int> BoundControls() const;
    // Leaves a bound control out of the exchange (and of Store) from now on.
    void Unbind(int control);

private:
    bool Attach(int control, std::unique_ptr<CCfgCtrl> binder, unsigned unit, unsigned itemId, int sb);
    struct Binding {
        int control;
        std::unique_ptr<CCfgCtrl> binder;
    };
    std::vector<Binding> m_bindings;
};

namespace tesk {
// The node's operating mode (0 when it cannot tell).
unsigned OperatingMode();
// A compatibility feature of a unit.
bool HasFeature(unsigned feature, unsigned unit);
// A unit's type text ("" for the node or a unit the model lacks).
std::string UnitTypeText(unsigned unit);
// How the user finds a unit in the picture: "<slot> (<type>)", the type alone without a slot.
std::string UnitLabel(unsigned unit);
}  // namespace tesk
