// A settings page whose binders attach to item objects (the far radios' items are no model lookup by
// unit and id), each registered with the unit it is read and written at.
#pragma once
#include <initializer_list>
#include <memory>
#include <vector>

#include "node-settings/CfgPropertyPage.h"
#include "ui/CfgCtrl.h"

class CRhBinderPage : public CCfgPropertyPage {
public:
    CRhBinderPage(int dialogId, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
        : CCfgPropertyPage(dialogId, sheetRunner, sheetActor) {}

    CCfgCtrl* Binder(int control) const;
    CCfgObject* BoundItem(int control) const;
    void exchange(fw::DataExchange& dx) override;

protected:
    // Attaches control to item (null: the control stays unbound); a control bound before is bound
    // afresh. The item is not registered here.
    template <class TBinder>
    TBinder* BindItem(int control, CCfgObject* item) {
        if (!item) return nullptr;
        auto binder = std::make_unique<TBinder>();
        binder->AttachObject(item);
        TBinder* raw = binder.get();
        Put(control, std::move(binder));
        return raw;
    }
    // Registers in the page's and the sheet's lists (status cleared); null is skipped.
    void Register(CCfgObject* item, unsigned unit, int sb = -1) {
        if (item) RegisterItem(item, unit, sb);
    }
    void Store(std::initializer_list<int> controls);
    // Fills only these controls from their items; the page's other controls keep what the user chose.
    void Load(std::initializer_list<int> controls);
    void Unbind(int control);

private:
    void Put(int control, std::unique_ptr<CCfgCtrl> binder);
    struct Binding {
        int control;
        std::unique_ptr<CCfgCtrl> binder;
    };
    std::vector<Binding> m_bindings;
};
