// The up and down arrows beside a number edit; each click reports one step and leaves the edit alone.
#pragma once
#include <QWidget>
#include <functional>

class QLineEdit;

class CSpinArrows : public QWidget {
public:
    explicit CSpinArrows(QWidget* parent = nullptr);
    // +1 for the up arrow, -1 for the down arrow.
    std::function<void(int)> onStep;
    void step(int delta) {
        if (onStep) onStep(delta);
    }
    // Range and base, as a buddy arrow control keeps them; the edit is set by the owner.
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nBase = 10;
    void SetRange(int lo, int hi) {
        m_nMin = lo;
        m_nMax = hi;
    }
};

namespace tesk {
// Moves the number in value by delta only while it stays within [lo, hi]; true when it moved.
bool StepWithin(int& value, int delta, int lo, int hi);
// The decimal value of the leading digits of text; 0 when it starts with none.
int LeadingNumber(const std::string& text);
}  // namespace tesk
