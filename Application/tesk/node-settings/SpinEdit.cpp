#include "node-settings/SpinEdit.h"

#include <QLineEdit>
#include <algorithm>
#include <climits>

#include "CfgItems/CfgInt.h"
#include "CfgItems/CfgUInt.h"

namespace {
// Its edit is the binder's control: the text the user types is checked there, against the item.
class SpinEdit : public QSpinBox {
public:
    using QSpinBox::lineEdit;
    using QSpinBox::QSpinBox;

protected:
    // A blank box (an item not read, or a number the user took away) stays blank: the spin box
    // would write its own value into it, which the binder then takes for the user's edit.
    void showEvent(QShowEvent* e) override { KeepBlank([&] { QSpinBox::showEvent(e); }); }
    void focusOutEvent(QFocusEvent* e) override { KeepBlank([&] { QSpinBox::focusOutEvent(e); }); }
    // Hidden (the sheet shows another page), the spin box takes in the blank text as a number.
    void hideEvent(QHideEvent* e) override { KeepBlank([&] { QSpinBox::hideEvent(e); }); }

private:
    template <class F>
    void KeepBlank(F base) {
        const bool blank = lineEdit()->text().isEmpty();
        base();
        if (blank && !lineEdit()->text().isEmpty()) lineEdit()->clear();
    }
};
}  // namespace

QSpinBox* tesk::AddSpinEdit(fw::ControlHost& host, QWidget* parent, int editId, int spinId) {
    auto* spin = new SpinEdit(parent);
    spin->setRange(0, INT_MAX);
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    host.addControl(spinId, spin);
    host.addControl(editId, spin->lineEdit());
    return spin;
}

void tesk::SetSpinRange(QSpinBox* spin, const CCfgObject* item, int fallbackMin, int fallbackMax) {
    if (!spin) return;
    long long min = fallbackMin, max = fallbackMax;
    if (const auto* whole = dynamic_cast<const CCfgInt*>(item)) {
        min = whole->GetMin();
        max = whole->GetMax();
    } else if (const auto* positive = dynamic_cast<const CCfgUInt*>(item)) {
        min = static_cast<long long>(positive->GetMin());
        max = static_cast<long long>(positive->GetMax());
    }
    spin->setRange(static_cast<int>(std::clamp<long long>(min, INT_MIN, INT_MAX)),
                   static_cast<int>(std::clamp<long long>(max, INT_MIN, INT_MAX)));
    spin->setToolTip(QStringLiteral("%1...%2").arg(min).arg(max));
}
