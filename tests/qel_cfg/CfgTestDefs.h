// Definitions and a parent shared by the item tests.
#pragma once
#include <string>

#include "CfgItems/CfgDefinitions.h"
#include "CfgItems/CfgParent.h"

namespace cfgtest {

// Test-only string ids, far above the table's.
enum : unsigned int {
    kAddTrap = 90001,       // "|1529|Add trap destination|k:6,2,200,2,1,1,1,1%s"
    kBits1x1 = 90002,       // bits field "1x1"
    kBits40 = 90003,        // 40-digit bits field
    kIntNoMax = 90004,      // integer with empty max
    kUIntRange = 90005,     // unsigned 0 / 5 / 10
    kFixed100 = 90006,      // fixed point, scale 100
    kMulti = 90007,         // multi-line "k:4,22,1"
    kVoidCmd = 90008,       // "k:11,200,1,1"
    kBaudList = 90009,      // list with property 0x1000
    kCutOnly = 90010,       // int with 0x80 only
    kYesNoList = 90011,     // "/YES/1//NO/2//!"
    kYesNoDef = 90012,      // list definition, field 5 empty
    kYesNoDef2 = 90013,     // list definition, field 5 "2"
    kUnterminated = 90014,  // ",A,1,,B,2,,"  (no "!")
    kEthIP = 90015,         // unsigned with 0x80000
    kAlwaysErr = 90016,     // int with 0x8000 | 0x100000
    kMissingRes = 90017,    // never added
    kFarRead = 90018,       // "k:4,4,%d,0"
    kFixed10 = 90019,       // fixed point, scale 10
    kLmpAddr = 90020,       // int with 0x10000
};

inline void AddTestStrings() {
    static const bool once = [] {
        CfgAddStrings({
            {kAddTrap, "|1529|Add trap destination|k:6,2,200,2,1,1,1,1%s"},
            {kBits1x1, "|1700|Bits|||1x1"},
            {kBits40, "|1701|Bits|||1000000000000000000000000000000000000001"},
            {kIntNoMax, "|1702|Int|k:9,%d|k:9,0|0|0|0|"},
            {kUIntRange, "|1703|UInt|k:9,1,%lu|k:9,0|0|0|5|10"},
            {kFixed100, "|1704|Fixed|k:9,1,%d|k:9,0|0|0|-1|1|dB"},
            {kMulti, "|1705|Notes|k:4,22,1|k:4,22,0|0|FACTORY SETTING|0|1000"},
            {kVoidCmd, "|1706|Start|k:11,200,1,1||0"},
            {kBaudList, "|1707|Baud|k:6,1,1,2,1,1,%d|k:6,1,1,2,1,0|1000000000000|7"},
            {kCutOnly, "|1708|Cut|k:6,1,9,1,%d|k:6,1,9,0|10000000|0|0|10"},
            {kYesNoList, "/YES/1//NO/2//!"},
            {kYesNoDef, "|1709|YesNo|k:6,9,1,%d|k:6,9,0|0|"},
            {kYesNoDef2, "|1710|YesNo|k:6,9,1,%d|k:6,9,0|0|2"},
            {kUnterminated, ",A,1,,B,2,,"},
            {kEthIP,
             "|1711|Ethernet IF IP|k:6,2,200,1,1,1,10,1,%u|k:6,2,200,1,1,1,10,0,1|10000000000000000000"},
            {kAlwaysErr, "|1712|Always|k:6,9,9,1,%d|k:6,9,9,0|100001000000000000000|0|0|10"},
            {kFarRead, "|1713|Far|k:4,4,%d,1,%s|k:4,4,%d,0|0||0|15"},
            {kFixed10, "|1714|Fixed|k:9,1,%d|k:9,0|0|0|0|0|"},
            {kLmpAddr, "|1715|LMP address|k:6,1,1,2,2,1,%d|k:6,1,1,2,2,0|10000000000000000|0|0|3999"},
        });
        return true;
    }();
    (void)once;
}

// A parent whose network element reports a fixed port (or none).
class FakeParent : public CCfgParent {
public:
    explicit FakeParent(int port = 1, long result = 0) : port(port), result(result) {}
    CQelVg* GetCfgVg() override { return nullptr; }
    long GetCfgCommPort(int& p) override {
        p = port;
        return result;
    }
    int port;
    long result;
};

}  // namespace cfgtest
