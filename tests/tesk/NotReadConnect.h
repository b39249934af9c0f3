// The connect the refused-read tables start each opening with: a fresh simulated node of the row's
// profile in the contrary state (NotReadTable.h), a fresh program started against it, what the user
// is told on the way, and the node file a row saves, read back.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "families/Families.h"
#include "maintenance-tests/core/TstModel.h"
#include "shell/connect/Connection.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/sim/SimLink.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/NotReadTable.h"

namespace tesktest::notread {

// What the user is shown while it lives, answered as the user would: the question whether to read
// the node first (Save As) No, other questions Yes, messages and result lists OK. Each message and
// each result list ("text | row | row") is kept.
class Told {
public:
    explicit Told(fw::test::ScriptedInteraction& ui)
        : m_ui(ui), m_results([this](CPrgsResultDlg& d) {
              std::string rows = d.itemText(9004);
              for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
                  if (QTreeWidgetItem* row = d.List()->topLevelItem(i)) {
                    rows += " | " + row->text(0).toStdString();
                    // The node's reason, where the row gives one.
                    if (!row->text(2).isEmpty()) rows += " (" + row->text(2).toStdString() + ")";
                }
              ++count;
              messages.push_back(rows);
              d.endDialog(fw::IdOk);
          }) {
        ui.onMessage([this](const fw::MessageRequest& r) {
            if (r.text.find("read information from the network element") != std::string::npos) {
                readQuestion = true;
                return int(fw::IdNo);
            }
            ++count;
            messages.push_back(r.text);
            const unsigned buttons = r.flags & fw::kButtonMask;
            return int(buttons == fw::kYesNo || buttons == fw::kYesNoCancel ? fw::IdYes : fw::IdOk);
        });
    }
    ~Told() { m_ui.onMessage({}); }
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

    int count = 0;                      // messages and result lists
    std::vector<std::string> messages;  // their texts
    bool readQuestion = false;          // Save As asked whether to read the node first

private:
    fw::test::ScriptedInteraction& m_ui;
    ModalWatch<CPrgsResultDlg> m_results;
};

class ConnectTable : public ConnectFlow {
protected:
    ConnectTable() : ConnectFlow("pelta_single") {}
    void TearDown() override {
        if (sim) sim->node().clearFaults();
        if (app && app->GetCommCore()) app->GetCommCore()->setLogSink(nullptr);
        app.reset();
        sim.reset();
        tesk::resetOpsSeams();
        if (!nodeFile.empty()) std::filesystem::remove(nodeFile);
        ConnectFlow::TearDown();
    }
    // The windows and commands a row's program has beside the connect, the node file commands and
    // the node operations.
    virtual void Install() {}

    // Where the row saves its node file: one per process and row, removed at the end.
    const std::string& NodeFile(const std::string& prefix, const std::string& row) {
        nodeFile = (std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()) + "_" + row + ".nod"))
                       .string();
        return nodeFile;
    }

    // A fresh node of the profile, set up by prepare and then given the contrary state, and a fresh
    // program started.
    bool StartOn(const char* profile, const std::function<void(sim::SimNode&)>& prepare = {}) {
        if (app && app->GetCommCore()) app->GetCommCore()->setLogSink(nullptr);
        app.reset();
        sim = std::make_unique<testsupport::SimLink>(profile);
        familytest::KnownVersions(sim->node());
        if (prepare) prepare(sim->node());
        Apply(sim->node(), contrary);
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = sim->nodeName();
            return true;
        });
        installSessionRoads();
        Install();
        return start();
    }

    // The connect, going on past the report of unit software the program does not know.
    bool ConnectPastReport() {
        ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        return connection().Connect() && app->GetConnectionState() == 2;
    }

    // The node turned from the model's starting values (TurnContrary) through the program's own send
    // on a connect, with tables and names of its own: every StartOn after starts from the state it left.
    void TurnNodeContrary(const char* profile, const std::function<void(sim::SimNode&)>& prepare, int skipControl) {
        contrary.clear();
        ASSERT_TRUE(StartOn(profile, prepare));
        FillTables(sim->node());
        ASSERT_TRUE(ConnectPastReport());
        CQelNe* ne = app->GetNodePtr();
        ASSERT_NE(ne, nullptr);
        int turned = 0;
        {
            // The equipment window's status poller reads the same items meanwhile.
            mtst::ModelLock hold(app->GetModel());
            turned = TurnContrary(*ne);
            ASSERT_GT(turned, 0);
            // The node's rights for this pass alone: an opening after starts without them.
            sim->node().setRights(true);
            CQelProgressInfo progress;
            ne->SendToNode(app->GetCommCore(), progress, 1, skipControl);
        }
        RecordProperty("turned", turned);
        contrary = Snapshot(sim->node());
    }

    // The items of the row's node file; none when it does not open.
    ModelItems SavedItems() const {
        CQel opened;
        QelInstallNodeFamilies(opened);
        CFioFileNode reader(&opened);
        if (reader.Open(nodeFile) && opened.GetNodePtr()) return Items(*opened.GetNodePtr());
        return {};
    }

    std::unique_ptr<testsupport::SimLink> sim;
    NodeState contrary;  // the contrary node's state; empty before TurnNodeContrary
    std::string nodeFile;
};

}  // namespace tesktest::notread
