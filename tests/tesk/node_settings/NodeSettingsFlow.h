// The program connected to a simulated node with the settings windows installed, for the tests of
// the settings sheets and dialogs.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "node-settings/CfgPropertySheet.h"
#include "node-settings/SelectObjDlg.h"
#include "nodesim/src/SimNode.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "support/core/ScopedFakeClock.h"
#include "tesk/ActAndClose.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"

namespace tesktest {

// The sheet's page of that class, made the active one; null when the sheet has none.
template <class Page>
Page* ActivePage(fw::PropertySheet& s) {
    for (int i = 0; i < s.pageCount(); ++i)
        if (auto* p = dynamic_cast<Page*>(s.page(i))) {
            s.setActivePage(i);
            return p;
        }
    return nullptr;
}

class NodeSettingsFlow : public ConnectFlow {
public:
    explicit NodeSettingsFlow(const char* profile = "pelta_single") : ConnectFlow(profile) {}

    // The unit number that names the node's first hop.
    static constexpr int kHop1 = kHopBase + 1;

protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        connectNode();
    }
    // Starts the program and connects it to the node.
    void connectNode() {
        if (!indoorVersion.empty()) familytest::KnownVersions(link.node(), indoorVersion);
        // The main frame's commands reach the settings sheets through its seams, as in the program.
        tesk::installNodeOperations();
        tesk::installFrameTools();
        tesk::installNodeSettings();
        ASSERT_TRUE(start());
        ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        ASSERT_TRUE(connection().Connect());
        ASSERT_EQ(app->GetConnectionState(), 2);
        link.node().clearReceived();
    }
    void TearDown() override {
        tesk::nodeSettingsSeams() = {};
        tesk::resetOpsSeams();
        ConnectFlow::TearDown();
    }
    // The commands the node received that start with prefix.
    std::vector<std::string> sent(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& t : link.node().received())
            if (t.rfind(prefix, 0) == 0) out.push_back(t);
        return out;
    }
    template <class Act>
    static void actAndClose(fw::PropertySheet& s, Act&& act) {
        tesktest::actAndClose(s, std::forward<Act>(act));
    }
    template <class Page>
    static Page* find(fw::PropertySheet& s) {
        return ActivePage<Page>(s);
    }

    // Indoor-unit software to give the node before connecting (empty: the usual).
    std::string indoorVersion;
};

}  // namespace tesktest
