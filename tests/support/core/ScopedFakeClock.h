// Installs a fake clock for the life of a test.
#pragma once
#include "base/FakeClock.h"

namespace testsupport {

class ScopedFakeClock {
public:
    explicit ScopedFakeClock(bool autoAdvance = true) : m_clock(autoAdvance), m_scope(m_clock) {}
    base::FakeClock& clock() { return m_clock; }

private:
    base::FakeClock m_clock;
    base::ScopedClock m_scope;
};

}  // namespace testsupport
