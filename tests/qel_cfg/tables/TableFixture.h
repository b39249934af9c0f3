// A table item against the simulated node: seeded tables, odd answers, refusals.
#pragma once
#include <gtest/gtest.h>

#include <functional>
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

// A send whose add the node carries out with its answer lost (or does not take, leaving it unanswered),
// and whose list read after it the node may leave unanswered too.
struct LostAddCase {
    const char* name;
    int variant;  // the test's own ways in: 0 the plain one
    bool addTaken;
    bool listSilent;
};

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

    // How the node meets the adds of a table whose rows it numbers: its commands start with prefix, the
    // list read is prefix "0", an add prefix "1,".
    enum class Adds { Answered, Refused, Silent };
    // Writes the item with the node meeting its adds so; the removals and adds sent, list reads left
    // out. result receives the write's result.
    std::vector<std::string> sendNumberedRows(CCfgObject& item, const std::string& prefix, Adds adds,
                                              long& result) {
        if (adds == Adds::Refused) node().injectFault(prefix + "1,", sim::Fault::RefuseFunctional);
        if (adds == Adds::Silent) node().injectFault(prefix, sim::Fault::Silence);
        sentSince();
        result = write(item);
        std::vector<std::string> changes;
        for (const auto& sent : sentSince(prefix))
            if (sent != prefix + "0") changes.push_back(sent);
        node().clearFaults();
        return changes;
    }

    // A row of a table the node numbers, removed and entered again before one send.
    struct EnteredAgain {
        const char* name;
        bool asItWas;  // else with another value
        Adds adds;
        long result;
        std::vector<std::string> sent;  // removals and adds
        std::string nodeAfter;
        std::size_t pendingAfter;  // removals and adds left
    };
    // The node holds rows under key; the row numbered number is removed from t, read from it, and
    // entered again by enter (given asItWas). Then the send, the node's whole table and what is left.
    template <class Table, class Enter>
    void removeEnterAgainAndSend(const EnteredAgain& k, Table& t, const std::string& key,
                                 const std::string& rows, const std::string& prefix, int number,
                                 Enter enter) {
        seed(key, rows);
        ASSERT_EQ(read(t), 0) << k.name;
        const std::size_t shown = t.getAll().size();
        ASSERT_TRUE(t.del(number)) << k.name;
        const int entered = enter(t, k.asItWas);
        if (k.asItWas) EXPECT_EQ(entered, number) << k.name;
        long result = 0;
        EXPECT_EQ(sendNumberedRows(t, prefix, k.adds, result), k.sent) << k.name;
        EXPECT_EQ(result, k.result) << k.name;
        EXPECT_EQ(table(key), k.nodeAfter) << k.name;
        EXPECT_EQ(t.removedRows().size() + t.addedRows().size(), k.pendingAfter) << k.name;
        EXPECT_EQ(t.getAll().size(), shown) << k.name;
    }

    // Sends item under case k: the add starting addPrefix loses its answer (or gets none), and the list
    // read listRead is silent after listAfter of it when k says so. The node's table `key` is then
    // `after`, the row in it once; the send fails only when the list was silent, and says so, keeping the
    // row pending. Two more sends with the node answering keep the table, and the last sends no add.
    void sendLosingTheAdd(CCfgObject& item, const LostAddCase& k, const std::string& addPrefix,
                          const std::string& listRead, int listAfter, const std::string& key,
                          const std::string& after, const std::function<std::size_t()>& pending) {
        node().injectFault(addPrefix, k.addTaken ? sim::Fault::AnswerLost : sim::Fault::Silence, 1);
        if (k.listSilent) node().injectFault(listRead, sim::Fault::Silence, -1, 0, listAfter);
        EXPECT_EQ(write(item) >= 0, !k.listSilent) << k.name;
        EXPECT_EQ(table(key), after) << k.name;
        std::string note;
        item.GetErrorText(note);
        if (k.listSilent)
            EXPECT_EQ(note, "the answer was lost and the node's list could not be read: the node may hold it")
                << k.name;
        EXPECT_EQ(pending(), k.listSilent ? 1u : 0u) << k.name;
        node().clearFaults();
        // The next send looks before it adds again.
        EXPECT_EQ(write(item), 0) << k.name;
        EXPECT_EQ(table(key), after) << k.name;
        EXPECT_EQ(pending(), 0u) << k.name;
        sentSince();
        EXPECT_EQ(write(item), 0) << k.name;
        EXPECT_TRUE(sentSince(addPrefix).empty()) << k.name;
    }

    testsupport::SimLink m_sim{"pelta_single"};
    char m_buffer[4096] = {};
};
