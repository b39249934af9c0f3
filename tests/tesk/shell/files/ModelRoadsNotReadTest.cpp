// The model-wide roads (Send All connected, Send All of a node file saved from the node and opened
// offline, Save As) after a connect whose reads the node refused in turn or that the node left
// silent: with one value changed by the user, the node's whole state (near and far nodes) changes
// only in that value, a saved node file holds no value the node never gave, and the user is told
// what was not read. The node differs from the model's built-in starting values, so that a write of
// one changes it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "CfgItems/CfgList.h"
#include "NodeModel/Qel.h"
#include "NodeModel/QelNe.h"
#include "families/Families.h"
#include "shell/app/RegistryInfo.h"
#include "shell/connect/Connection.h"
#include "shell/connect/SecPasswordDlgs.h"
#include "shell/connect/SecPrivilege.h"
#include "shell/ops/StruCmpReportDlg.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/equipment/StatusPoller.h"
#include "shell/files/NodeFile.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "support/sim/SimLink.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/NotReadConnect.h"
#include "tesk/NotReadTable.h"

namespace model_roads_not_read {

namespace nr = tesktest::notread;

enum class Road { SendAllConnected, SendAllOfFile, SaveAs };

struct Row {
    const char* name;
    const char* profile;
    Road road;
    // A fault the row finds that is not mended yet: the row is skipped, saying which.
    const char* left = nullptr;
    // The same for the openings whose node falls silent: only those are skipped.
    const char* silentLeft = nullptr;
};

struct Outcome {
    bool connected = false;
    std::vector<std::string> reads;     // the connect's commands
    std::set<std::string> changed;      // node values changed from the connect's end to the road's end
    int toldAtConnect = 0;              // result lists and messages of the connect
    std::vector<std::string> messages;  // every message the user was shown
    nr::ModelItems held;                // the model's items after the connect
    nr::ModelItems saved;               // the node file saved (Save As, or the file sent)
    std::vector<std::string> sent;      // the node's commands from the road's start
    nr::ModelItems edited;              // the model's items as the road's send starts, the edit made
    nr::ModelItems afterSend;           // and once it is over
    std::vector<std::string> unsent;    // the model's edits the node has not got then
    nr::NodeState nodeAfter;            // the node's state at the end
};

struct Faults {
    std::vector<std::string> refused;
    int silentAfter = -1;
    // Commands of the road's send met with writeFault once the connect is over.
    std::vector<std::string> writes = {};
    sim::Fault writeFault = sim::Fault::None;
};

std::string Join(const std::vector<std::string>& v) {
    std::ostringstream out;
    for (const auto& s : v) out << "\n  " << s;
    return out.str();
}

// Ends the node's faults once the model a connect read becomes the program's: the connect's reads
// meet them, the equipment window's status round, which starts as the connect returns, never does.
class FaultsEndWithTheConnect : public CQelNotificationIF {
public:
    void Arm(CQel& model, sim::SimNode& node) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_model = &model;
        m_node = &node;
        m_reads.clear();
        m_ended = false;
        model.RegisterNIF(this);
    }
    void QelNotifyNodeModelChanged() override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_ended || !m_model || !m_node || !m_model->GetNodePtr()) return;
        m_reads = m_node->received();
        m_node->clearFaults();
        m_ended = true;
    }
    // The connect's commands when its model became the program's; else all the node got.
    std::vector<std::string> Reads() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_ended ? m_reads : m_node->received();
    }

private:
    std::mutex m_mutex;
    CQel* m_model = nullptr;
    sim::SimNode* m_node = nullptr;
    std::vector<std::string> m_reads;
    bool m_ended = false;
};

class ModelRoadsNotRead : public nr::ConnectTable, public ::testing::WithParamInterface<Row> {
protected:
    void Install() override { tesk::installEquipmentWindow(); }
    // The user holds the node's access rights: a send is no question of a password.
    static void WithRights(sim::SimNode& node) { node.setRights(true); }

    // A fresh node of the row's profile in the contrary state, and a fresh program started.
    void Fresh() {
        ASSERT_TRUE(StartOn(GetParam().profile, WithRights));
        app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here
    }
    const std::string& path() { return NodeFile("roads", GetParam().name); }

    // The user's one change, through the model's edit road: the near node's name.
    void Edit() {
        CQelNe* ne = app->GetNodePtr();
        CCfgObject* name = ne ? ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM) : nullptr;
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(name->SetValueFromString("Edited"));
        name->SetAsModified();
    }

    bool SaveAs() {
        std::filesystem::remove(path());
        app->GetRegistryInfo()->m_bVerifyOnRead = true;
        ui.answerFile(path());
        app->GetMainFrame()->Execute(32154);
        return std::filesystem::exists(path());
    }

    Outcome Run(const Faults& faults) {
        Outcome o;
        Fresh();
        if (::testing::Test::HasFatalFailure()) return o;
        nr::Told told(ui);
        tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        tesktest::ModalWatch<CSecPrivPasswordOvraDlg> password([&](CSecPrivPasswordOvraDlg& d) {
            o.messages.push_back("asked for the password");
            d.endDialog(fw::IdCancel);
        });
        tesktest::ModalWatch<CSecPasswordDlg> filePassword([&](CSecPasswordDlg& d) {
            // A protected node asks for its password: the user types it.
            d.setItemText(9202, sim->node().password());
            d.control<QAbstractButton>(9207)->click();
        });
        tesktest::ModalWatch<CApwStruCmpReportDlg> comparison([&](CApwStruCmpReportDlg& d) {
            o.messages.push_back("the file send showed a structure comparison");
            d.endDialog(fw::IdOk);
        });
        sim->node().clearReceived();
        for (const auto& c : faults.refused) sim->node().injectFault(c, sim::Fault::RefuseIllegal);
        if (faults.silentAfter >= 0) sim->node().injectFault("*", sim::Fault::Silence, -1, 0, faults.silentAfter);
        const nr::NodeState atStart = nr::Snapshot(sim->node());
        faultsEnd.Arm(*app->GetModel(), sim->node());
        o.connected = connection().Connect() && app->GetConnectionState() == 2;
        o.reads = faultsEnd.Reads();
        sim->node().clearFaults();
        o.toldAtConnect = told.count;
        o.messages.insert(o.messages.end(), told.messages.begin(), told.messages.end());
        // What the reads themselves leave on the simulated node (a unit's factory values, kept at its
        // first read) is no change: the state is taken once the connect ended.
        const nr::NodeState before = nr::Snapshot(sim->node());
        if (!o.connected) {
            o.changed = nr::Changed(atStart, before);
            for (auto it = o.changed.begin(); it != o.changed.end();)
                it = atStart.count(*it) ? std::next(it) : o.changed.erase(it);
            return o;
        }
        {
            // The equipment window's status round writes the model meanwhile.
            CQelQueryLock lock(app->GetModel());
            o.held = nr::Items(*app->GetNodePtr());
        }
        sim->node().clearReceived();
        // The road's send, with the node's faults of its writes.
        const auto send = [&] {
            // The equipment window's status round stops: only the send reads and writes the model.
            auto* view = dynamic_cast<CEqvView*>(app->GetMainFrame()->GetViewSlot(1));
            if (CEqvStatusPoller* poller = view ? view->Poller() : nullptr) {
                // Disabled alone, a round already past its check (or one asked for) still reads.
                poller->SetEnabled(false);
                poller->Stop();
                EXPECT_TRUE(poller->WaitIdle([] { QApplication::processEvents(); }, 60000));
            }
            {
                CQelQueryLock lock(app->GetModel());
                o.edited = nr::Items(*app->GetNodePtr());
            }
            for (const auto& c : faults.writes) sim->node().injectFault(c, faults.writeFault);
            app->GetMainFrame()->Execute(32093);
            sim->node().clearFaults();
            CQelQueryLock lock(app->GetModel());
            o.afterSend = nr::Items(*app->GetNodePtr());
            app->GetNodePtr()->UnsentEdits(&o.unsent);
        };
        switch (GetParam().road) {
        case Road::SendAllConnected:
            Edit();
            send();
            break;
        case Road::SaveAs:
            Edit();
            EXPECT_TRUE(SaveAs());
            EXPECT_TRUE(told.readQuestion);
            o.saved = SavedItems();
            break;
        case Road::SendAllOfFile:
            EXPECT_TRUE(SaveAs());
            o.saved = SavedItems();
            app->GetRegistryInfo()->m_bVerifyOnClose = false;
            connection().Disconnect();
            ui.answerFile(path());
            EXPECT_EQ(CApwNodeFiles::Of(*app->GetMainFrame())->OpenNodeFile(), 1);
            Edit();
            send();
            EXPECT_EQ(app->GetConnectionState(), 1);
            break;
        }
        o.sent = sim->node().received();
        o.messages.insert(o.messages.end(), told.messages.begin() + o.toldAtConnect, told.messages.end());
        o.nodeAfter = nr::Snapshot(sim->node());
        o.changed = nr::Changed(before, nr::Snapshot(sim->node()));
        // A unit without a value of its own answers the node's: writing that same value to it is no change.
        const nr::NodeState after = nr::Snapshot(sim->node());
        for (auto it = o.changed.begin(); it != o.changed.end();) {
            const auto a = it->find('/'), b = it->find('/', a + 1);
            const auto own = after.find(*it);
            const auto node = before.find(it->substr(0, a) + "/0/" + it->substr(b + 1));
            const bool same = !before.count(*it) && own != after.end() && node != before.end() && node->second == own->second;
            it = same ? o.changed.erase(it) : std::next(it);
        }
        return o;
    }

    void Check(const Outcome& base, const Outcome& o, bool faultsMet) {
        if (!o.connected) {
            // A connect that cannot end without what it failed to read says so and changes nothing.
            EXPECT_GT(o.toldAtConnect, 0) << "the connect failed and the user was not told";
            EXPECT_TRUE(o.changed.empty()) << Join({o.changed.begin(), o.changed.end()});
            return;
        }
        std::vector<std::string> extra, missing;
        for (const auto& k : o.changed)
            if (!base.changed.count(k)) extra.push_back(k + " = \"" + Value(k) + "\" (was \"" + Was(k) + "\")");
        EXPECT_TRUE(extra.empty()) << "changed on the node beyond the edit:" << Join(extra);
        EXPECT_TRUE(nr::SavedMadeUp(base.held, o.held).empty())
            << "held in the model as the node's value, never read:" << Join(nr::SavedMadeUp(base.held, o.held));
        nr::ModelItems saved = o.saved;
        EXPECT_TRUE(nr::SavedMadeUp(base.saved, saved).empty())
            << "saved in the node file as a value, never read:" << Join(nr::SavedMadeUp(base.saved, saved));
        if (faultsMet)
            EXPECT_GT(o.toldAtConnect, 0) << "the user was not told what was not read; the connect's last commands:"
                                          << Join({o.reads.end() - std::min<long>(4, static_cast<long>(o.reads.size())), o.reads.end()});
    }
    std::string Value(const std::string& key) {
        const nr::NodeState now = nr::Snapshot(sim->node());
        const auto it = now.find(key);
        return it == now.end() ? "<gone>" : it->second;
    }
    std::string Was(const std::string& key) {
        const auto it = contrary.find(key);
        return it == contrary.end() ? "<none>" : it->second;
    }

    FaultsEndWithTheConnect faultsEnd;
};

bool Met(const std::vector<std::string>& refused, const std::vector<std::string>& received) {
    for (const auto& r : received)
        for (const auto& c : refused)
            if (r.rfind(c, 0) == 0) return true;
    return false;
}

// One command of each kind: commands that differ only in their last field (an item of a table, a
// unit's like items) are one kind.
std::vector<std::string> Kinds(const std::vector<std::string>& commands) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& c : nr::Distinct(commands)) {
        if (c.rfind("datalink:", 0) == 0) continue;
        const auto comma = c.rfind(',');
        if (seen.insert(comma == std::string::npos ? c : c.substr(0, comma)).second) out.push_back(c);
    }
    return out;
}

TEST_P(ModelRoadsNotRead, RefusedAndSilentConnect) {
    if (GetParam().left && qgetenv("VM_NOTREAD_ALL").isEmpty()) GTEST_SKIP() << GetParam().left;
    ASSERT_NO_FATAL_FAILURE(TurnNodeContrary(GetParam().profile, WithRights, 0));
    const Outcome base = Run({});
    ASSERT_TRUE(base.connected) << Join(base.messages);
    if (!qgetenv("VM_NOTREAD_TRACE").isEmpty()) std::printf("messages:%s\n", Join(base.messages).c_str());
    std::set<std::string> expected;
    if (GetParam().road != Road::SaveAs) expected.insert("0/0/k:4,2,0");  // the name
    std::vector<std::string> shown;
    for (const auto& k : base.changed) shown.push_back(k + " = \"" + Value(k) + "\" (was \"" + Was(k) + "\")");
    EXPECT_EQ(base.changed, expected) << Join(shown);
    if (GetParam().road != Road::SendAllConnected) EXPECT_FALSE(base.saved.empty()) << "no node file was saved";
    const std::vector<std::string> kinds = Kinds(base.reads);
    RecordProperty("kinds", static_cast<int>(kinds.size()));
    if (!qgetenv("VM_NOTREAD_TRACE").isEmpty())
        std::printf("kinds:%s\nchanged:%s\n", Join(kinds).c_str(), Join({base.changed.begin(), base.changed.end()}).c_str());
    // Each kind alone: a connect ends failed at most refusals, and the roads run on what one leaves.
    int connected = 0;
    for (const auto& group : nr::Groups(kinds, kinds.size())) {
        SCOPED_TRACE("refused:" + Join(group));
        const Outcome o = Run({group, -1});
        if (!qgetenv("VM_NOTREAD_TRACE").isEmpty())
            std::printf("refused %zu kinds: connected %d%s\n", group.size(), o.connected, Join(o.messages).c_str());
        Check(base, o, Met(group, o.reads));
        connected += o.connected;
    }
    RecordProperty("connectedWithARefusal", connected);
    if (!qgetenv("VM_NOTREAD_TRACE").isEmpty()) std::printf("connected with a refusal: %d of %zu\n", connected, kinds.size());
    const int n = static_cast<int>(std::count_if(base.reads.begin(), base.reads.end(),
                                                 [](const std::string& c) { return c.rfind("datalink:", 0) != 0; }));
    if (GetParam().silentLeft && qgetenv("VM_NOTREAD_ALL").isEmpty()) {
        std::printf("silent openings skipped: %s\n", GetParam().silentLeft);
        return;
    }
    for (int k : {n / 3, n - 2}) {
        SCOPED_TRACE("silent after " + std::to_string(k));
        const Outcome o = Run({{}, k});
        // The silence counts every command, the data link's too.
        Check(base, o, static_cast<int>(o.reads.size()) > k);
    }
}

// The user's name for the node sent by Send All, and the node refusing that write, or taking it with
// its answer lost: the name is either put back as it was before the edit or still the user's, marked
// unsent (never the user's marked sent); an answer lost leaves it unsent; the user is told the item
// and the node's reason; the node's whole state is as it was, or holds only what the node took; no
// other item's value moves, and what was not read stays not read.
TEST_P(ModelRoadsNotRead, RefusedAndUnansweredWriteOfTheEdit) {
    if (GetParam().road == Road::SaveAs) GTEST_SKIP() << "no send";
    ASSERT_NO_FATAL_FAILURE(TurnNodeContrary(GetParam().profile, WithRights, 0));
    const Outcome base = Run({});
    ASSERT_TRUE(base.connected) << Join(base.messages);
    std::vector<std::string> writes;
    for (const auto& c : base.sent)
        if (c.size() > 7 && c.compare(c.size() - 7, 7, ",Edited") == 0) writes.push_back(c);
    ASSERT_FALSE(writes.empty()) << "the name was not sent:" << Join(base.sent);
    const std::string key = "0/1001 Equipment/unit name";
    ASSERT_TRUE(base.edited.count(key) && base.edited.at(key).value == "Edited");
    // Sent from the connected node's model, the name is the node's; a node file's model keeps its edits.
    if (GetParam().road == Road::SendAllConnected) EXPECT_FALSE(base.afterSend.at(key).marked);
    struct Case {
        const char* name;
        sim::Fault fault;
        const char* reason;
    };
    for (const Case& c : {Case{"write refused", sim::Fault::RefuseIllegal, "illegal command"},
                          Case{"answer to the write lost", sim::Fault::AnswerLost, "answer"}}) {
        SCOPED_TRACE(c.name);
        const bool refused = c.fault != sim::Fault::AnswerLost;
        const Outcome o = Run({{}, -1, writes, c.fault});
        ASSERT_TRUE(o.connected);
        if (!qgetenv("VM_NOTREAD_TRACE").isEmpty())
            std::printf("unsent:%s\ntold:%s\n", Join(o.unsent).c_str(), Join(o.messages).c_str());
        std::vector<std::string> extra;
        for (const auto& k : o.changed)
            if (refused || !base.changed.count(k)) extra.push_back(k + " = \"" + Value(k) + "\"");
        EXPECT_TRUE(extra.empty()) << "changed on the node though the write failed:" << Join(extra);
        const nr::Held& was = o.edited.at(key);
        const nr::Held& now = o.afterSend.at(key);
        const nr::Held& before = o.held.at(key);
        const bool users = now.known && now.value == was.value && now.marked;
        const bool putBack = now.known == before.known && now.value == before.value && !now.marked;
        EXPECT_TRUE(users || putBack) << "the name holds \"" << now.value << "\" marked " << now.marked
                                      << " (the user's \"" << was.value << "\", before \"" << before.value << "\")";
        if (!refused) EXPECT_TRUE(users) << "the name whose answer was lost is not kept unsent";
        std::vector<std::string> moved;
        for (const auto& [k, b] : o.edited) {
            if (k == key) continue;
            const auto a = o.afterSend.find(k);
            if (a == o.afterSend.end() || a->second.known != b.known || (b.known && a->second.value != b.value))
                moved.push_back(k + (b.known ? " was \"" + b.value + "\"" : " was not read"));
        }
        EXPECT_TRUE(moved.empty()) << "items the failed send changed in the model:" << Join(moved);
        bool said = false;
        for (const auto& m : o.messages)
            said = said || (m.find("Equipment/unit name (") != std::string::npos && m.find(c.reason) != std::string::npos);
        EXPECT_TRUE(said) << "not told that the name failed with \"" << c.reason << "\":" << Join(o.messages);
    }
}

const Row kRows[] = {
    {"SendAllConnectedAux", "pelta_aux", Road::SendAllConnected},
    {"SendAllConnectedFarHops", "far_hops", Road::SendAllConnected},
    {"SendAllOfFileAux", "pelta_aux", Road::SendAllOfFile},
    {"SendAllOfFileFarHops", "far_hops", Road::SendAllOfFile},
    {"SaveAsAux", "pelta_aux", Road::SaveAs},
    {"SaveAsFarHops", "far_hops", Road::SaveAs},
};

INSTANTIATE_TEST_SUITE_P(Roads, ModelRoadsNotRead, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

}  // namespace model_roads_not_read
