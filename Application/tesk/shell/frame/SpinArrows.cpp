/*
 * Two stacked, auto-repeating buttons send +1 or -1 through step to the owner's onStep. The number
 * stays with the owner; LeadingNumber can parse its text and StepWithin can move it.
 */
#include "shell/frame/SpinArrows.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <cctype>

CSpinArrows::CSpinArrows(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int delta : {1, -1}) {
        auto* b = new QToolButton(this);
        b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        b->setFocusPolicy(Qt::NoFocus);
        b->setObjectName(delta > 0 ? QStringLiteral("up") : QStringLiteral("down"));
        QObject::connect(b, &QToolButton::clicked, this, [this, delta] { step(delta); });
        column->addWidget(b);
    }
}

namespace tesk {

bool StepWithin(int& value, int delta, int lo, int hi) {
    // The sum is formed in 64 bits because an int could overflow near its limits. In the range 0
    // to 100, stepping 100 by 1 returns false and leaves value at 100.
    const long long next = static_cast<long long>(value) + delta;
    if (next < lo || next > hi) return false;
    value = static_cast<int>(next);
    return true;
}

int LeadingNumber(const std::string& text) {
    long long v = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Clamping after each digit keeps v itself from overflowing on long input.
        if (v > 2147483647LL) return 2147483647;
    }
    return static_cast<int>(v);
}

}  // namespace tesk
