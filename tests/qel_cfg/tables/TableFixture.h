// A table item against the simulated node: seeded tables, odd answers, refusals.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgItems/CfgObject.h"
#include "support/sim/SimLink.h"

// n rows of the node's dynamic routes, as the simulated node keeps them.
inline std::string dynamicRouteRows(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "10.0." + std::to_string(i) + ".0;10.0.0.1;255.255.255.0;" + std::to_string(i) + ";10\n";
    return s;
}

class TableFixture : public ::testing::Test {
protected:
    COvraCore* link() { return &m_sim.core(); }
    sim::SimNode& node() { return m_sim.node(); }

    long read(CCfgObject& item, unsigned unit = 0) {
        return item.ReadFromNode(link(), m_buffer, sizeof m_buffer, unit);
    }
    long write(CCfgObject& item, unsigned unit = 0) {
        return item.WriteIntoNode(link(), m_buffer, sizeof m_buffer, unit);
    }

    void seed(const std::string& key, const std::string& rows) { node().setValue(key, rows); }
    std::string table(const std::string& key) { return node().value(key).value_or(""); }
    // The node answers command with these bytes (hexadecimal) instead.
    void rawAnswer(const std::string& command, const std::string& hex) { seed("sim:raw:" + command, hex); }
    static std::string hexOf(std::size_t count, const char* byte = "00") {
        std::string s;
        for (std::size_t i = 0; i < count; ++i) s += byte;
        return s;
    }

    // Commands received since the last call, those starting with prefix.
    std::vector<std::string> sentSince(const std::string& prefix = "") {
        std::vector<std::string> out;
        for (const auto& c : node().received())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        node().clearReceived();
        return out;
    }

    testsupport::SimLink m_sim{"pelta_single"};
    char m_buffer[4096] = {};
};
