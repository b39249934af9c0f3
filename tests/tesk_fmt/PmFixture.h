// Performance-management test helpers: node records as bytes, and the core's environment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "alarms-performance/core/FmtCommand.h"
#include "alarms-performance/core/PmCore.h"
#include "tesk_fmt/FmtFixture.h"

namespace pmtest {

// The performance core's environment: the model and link a test sets, timers run by hand.
class CoreEnv : public PmCoreEnv {
public:
    PmNodeModel* Model() override { return model; }
    FmtLink* Link() override { return link; }
    FmtTimers* Timers() override { return &timers; }
    PmNodeModel* model = nullptr;
    FmtLink* link = nullptr;
    fmttest::ManualTimers timers;
};

inline void put32(FmtBytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// A 25-byte item description.
inline FmtBytes item(std::uint32_t id, const std::string& name, std::uint8_t attr1 = 0, std::uint8_t attr2 = 0) {
    FmtBytes b;
    put32(b, id);
    b.insert(b.end(), {0, attr1, attr2, 4, 2});
    std::string padded = name;
    padded.resize(16, ' ');
    b.insert(b.end(), padded.begin(), padded.end());
    return b;
}

inline FmtBytes shortRecord(std::uint32_t key, std::uint32_t ms, std::uint32_t value) {
    FmtBytes b;
    put32(b, key);
    put32(b, ms);
    put32(b, value);
    return b;
}

inline FmtBytes longRecord(std::uint32_t key, std::uint64_t ms, std::uint32_t value) {
    FmtBytes b;
    put32(b, key);
    put32(b, static_cast<std::uint32_t>(ms >> 32));
    put32(b, static_cast<std::uint32_t>(ms));
    put32(b, value);
    return b;
}

inline FmtBytes operator+(FmtBytes a, const FmtBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace pmtest
