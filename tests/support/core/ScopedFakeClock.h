// Installs a fake clock for the life of a test.
#pragma once
#include <optional>

#include "base/FakeClock.h"

namespace testsupport {

class ScopedFakeClock {
public:
    explicit ScopedFakeClock(bool autoAdvance = true) : m_own(std::in_place, autoAdvance), m_clock(&*m_own) {
        m_scope.emplace(*m_clock);
    }
    // Beside a clock already in place (a second node of the same test): time stays that clock's, and the
    // program keeps it when this one ends. Null installs a clock of its own.
    explicit ScopedFakeClock(ScopedFakeClock* beside) {
        if (beside) {
            m_clock = beside->m_clock;
            return;
        }
        m_own.emplace(true);
        m_clock = &*m_own;
        m_scope.emplace(*m_clock);
    }
    base::FakeClock& clock() { return *m_clock; }

private:
    std::optional<base::FakeClock> m_own;
    base::FakeClock* m_clock = nullptr;
    std::optional<base::ScopedClock> m_scope;
};

}  // namespace testsupport
