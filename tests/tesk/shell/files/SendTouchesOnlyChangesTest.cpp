// A send touches on the node only what the user changed. The node holds values of its own (every
// two-way switch turned from the program's starting value, names and tables filled), so a write of a
// starting value or of a value never read shows in the node's whole state, near and far.
// - A node file saved from the node with every read answered and sent back changes nothing, and the
//   neighbours of that road: a node that falls silent, a read of the send refused.
// - After a connect whose far-node reads were refused, Send All changes only the user's one edit.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "NodeModel/QelNe.h"
#include "maintenance-tests/core/TstModel.h"
#include "shell/app/RegistryInfo.h"
#include "shell/connect/Connection.h"
#include "shell/connect/SecPasswordDlgs.h"
#include "cross-connections/CcoInstall.h"
#include "shell/equipment/EquipmentView.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/NodeOps.h"
#include "shell/ops/OpsSeams.h"
#include "shell/ops/StruCmpReportDlg.h"
#include "shell/progress/PrgsDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"
#include "tesk/NotReadTable.h"

namespace send_touches_only_changes {

namespace nr = tesktest::notread;

std::string Lines(const std::vector<std::string>& v) {
    std::ostringstream out;
    for (const auto& s : v) out << "\n  " << s;
    return out.str();
}

// The program against one simulated node of the profile, turned contrary on a first connect.
class ContraryNode : public tesktest::ConnectFlow {
protected:
    explicit ContraryNode(const char* profile, bool withCrossConnections = false)
        : ConnectFlow(profile), crossConnections(withCrossConnections) {}
    // The program has its cross-connection core: node files carry the node's banks.
    const bool crossConnections;
    void SetUp() override {
        ConnectFlow::SetUp();
        link.node().setRights(true);
        Restart();
        nr::FillTables(link.node());
        ASSERT_TRUE(Connect());
        {
            // The status poller reads the same items meanwhile.
            mtst::ModelLock hold(app->GetModel());
            ASSERT_GT(nr::TurnContrary(*app->GetNodePtr()), 0);
            CQelProgressInfo sink;
            app->GetNodePtr()->SendToNode(app->GetCommCore(), sink, 1, 0);
        }
        connection().Disconnect();
        contrary = nr::Snapshot(link.node());
        nr::KeepControls(contrary);
        nr::Apply(link.node(), contrary);
        Restart();
    }
    void TearDown() override {
        link.node().clearFaults();
        tesk::resetOpsSeams();
        std::filesystem::remove(file);
        ConnectFlow::TearDown();
    }

    // A program started afresh, as the user starts it.
    void Restart() {
        ASSERT_TRUE(restartWholeProgram([this] {
            if (crossConnections) tesk::installCrossConnections();
        }));
        app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here: the file goes through the library
        app->GetRegistryInfo()->m_bVerifyOnClose = false;
        app->GetRegistryInfo()->m_bVerifyOnRead = true;
    }

    // Every message and result list the user is shown is noted; questions are answered Yes, except
    // Save As's question whether to read the node first (No).
    void Answer() {
        ui.onMessage([this](const fw::MessageRequest& r) {
            if (r.text.find("read information from the network element") != std::string::npos)
                return int(readAllBeforeSave ? fw::IdYes : fw::IdNo);
            const unsigned buttons = r.flags & fw::kButtonMask;
            if (buttons == fw::kYesNo || buttons == fw::kYesNoCancel) return int(fw::IdYes);
            told.push_back(r.text);
            return int(fw::IdOk);
        });
    }
    bool Connect() {
        Answer();
        tesktest::ModalWatch<CIncompatUnitRepDlg> goOn([](CIncompatUnitRepDlg& d) { d.endDialog(fw::IdOk); });
        tesktest::ModalWatch<CPrgsResultDlg> results([this](CPrgsResultDlg& d) {
            told.push_back("result: " + d.itemText(9004));
            d.endDialog(fw::IdOk);
        });
        return connection().Connect() && app->GetConnectionState() == 2;
    }
    bool SaveAs() {
        std::filesystem::remove(file);
        ui.answerFile(file);
        app->GetMainFrame()->Execute(32154);
        return std::filesystem::exists(file);
    }
    // Send All: of the open node file, or of the connected node's model.
    void SendAll() {
        Answer();
        tesktest::ModalWatch<CPrgsResultDlg> results([this](CPrgsResultDlg& d) {
            std::string rows = d.itemText(9004);
            for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
                rows += " | " + d.List()->topLevelItem(i)->text(0).toStdString() + " (" +
                        d.List()->topLevelItem(i)->text(2).toStdString() + ")";
            told.push_back("result: " + rows);
            d.endDialog(fw::IdOk);
        });
        tesktest::ModalWatch<CApwStruCmpReportDlg> comparison([this](CApwStruCmpReportDlg& d) {
            told.push_back("structure comparison");
            reports.push_back(d.ReportEdit()->toPlainText().toStdString());
            d.endDialog(fw::IdOk);
        });
        tesktest::ModalWatch<CSecPasswordDlg> password([this](CSecPasswordDlg& d) {
            d.setItemText(9202, link.node().password());
            d.control<QAbstractButton>(9207)->click();
        });
        app->GetMainFrame()->Execute(32093);
    }
    // Saved from the connected node, the connection closed and the file opened.
    void OpenSavedFile() {
        ASSERT_TRUE(SaveAs()) << Lines(told);
        connection().Disconnect();
        ui.answerFile(file);
        ASSERT_EQ(CApwNodeFiles::Of(*app->GetMainFrame())->OpenNodeFile(), 1);
        ASSERT_EQ(app->GetConnectionState(), 1);
    }
    // The user's one change: the near node's name.
    void EditName() {
        CQelNe* ne = app->GetNodePtr();
        CCfgObject* name = ne ? ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM) : nullptr;
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(name->SetValueFromString("Edited"));
        name->SetAsModified();
    }

    // The node's values that differ from before, shown with their values then and now.
    std::vector<std::string> ChangedSince(const nr::NodeState& before) {
        const nr::NodeState now = nr::Snapshot(link.node());
        std::vector<std::string> out;
        for (const auto& key : nr::ChangedBeyondEcho(before, now)) {
            const auto b = before.find(key), a = now.find(key);
            out.push_back(key + " = \"" + (a == now.end() ? "<gone>" : a->second) + "\" (was \"" +
                          (b == before.end() ? "<none>" : b->second) + "\")");
        }
        return out;
    }

    std::string file = (std::filesystem::temp_directory_path() / ("send_touches_" + std::to_string(::getpid()) + ".nod"))
                           .string();
    std::vector<std::string> told, reports;
    nr::NodeState contrary;  // the node's state once turned
    bool readAllBeforeSave = false;
};

// --- A node file sent back to the node it was saved from -------------------------------------------

struct BackCase {
    const char* name;
    const char* profile;
    // What the node does while the file is sent: nothing, a refused read, or silence.
    const char* refuse = nullptr;
    bool silent = false;
    // The node requires its ports' changes confirmed (what the program starts with).
    bool confirmationsOn = false;
    // Save As reads the whole node first, so the file holds the ports' confirmations too.
    bool readAll = false;
    // A fault the row finds that is not mended yet: the row is skipped, saying which.
    const char* left = nullptr;
    // The refusal stops the send's walk part-way, after the secrets it names.
    bool partWay = false;
    // The command the node leaves unanswered while the user presses the send's Cancel.
    const char* cancelAt = nullptr;
};

class FileSentBack : public ContraryNode, public ::testing::WithParamInterface<BackCase> {
protected:
    FileSentBack() : ContraryNode(GetParam().profile) {}
};

constexpr const char* kSent = "The node file was sent to the node.";

// What the node kept of the secrets a node file cannot carry, as the user is shown it after the send:
// the communities, and each OSPF interface's authentication where the node has OSPF.
std::string KeptSecretsReport(const std::string& profile) {
    std::string report =
        "\nSECRETS LEFT AS THEY ARE ON THE NODE\n===========================================\n"
        "The file carries no secrets; these were not sent:\n\n"
        "NE\tRead-Write Access Community String\nNE\tRead-Only Access Community String\n";
    if (profile == "far_hops")
        for (const char* ospf : {"Ethernet", "ppp0", "ppp1", "ppp2"})
            report += std::string("NE\t") + ospf + ": OSPF Interface authentication data\n";
    return report;
}

TEST_P(FileSentBack, ChangesNothingOnTheNode) {
    const BackCase& c = GetParam();
    if (c.left && qgetenv("VM_NOTREAD_ALL").isEmpty()) GTEST_SKIP() << c.left;
    readAllBeforeSave = c.readAll;
    if (c.confirmationsOn)
        for (const char* key : {"k:6,1,1,1,10,0", "k:6,1,1,2,10,0"}) link.node().setValue(key, "1");
    ASSERT_TRUE(Connect()) << Lines(told);
    ASSERT_TRUE(told.empty()) << "the connect read everything:" << Lines(told);
    nr::NodeState before = nr::Snapshot(link.node());
    OpenSavedFile();
    ASSERT_FALSE(HasFatalFailure());
    // What the reads before the save leave on the simulated node (a unit's factory values, kept at
    // its first read) is no change.
    if (c.readAll) before = nr::Snapshot(link.node());
    if (c.refuse) link.node().injectFault(c.refuse, sim::Fault::RefuseIllegal);
    if (c.silent) link.node().injectFault("k:6,", sim::Fault::Silence);
    link.node().clearReceived();
    if (c.cancelAt) {
        // Time stands still: the command waits for its answer until Cancel is pressed.
        link.node().injectFault(c.cancelAt, sim::Fault::Silence);
        clock->clock().holdStill();
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            const auto got = link.node().received();
            if (std::none_of(got.begin(), got.end(), [&](const std::string& t) { return t.rfind(c.cancelAt, 0) == 0; }))
                return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<CPrgsDlg*>(w); d && d->isVisible()) {
                    cancel.stop();
                    d->CancelButton()->click();
                    clock->clock().setAutoAdvance(true);
                    return;
                }
        });
        cancel.start(2);
        SendAll();
        EXPECT_FALSE(cancel.isActive()) << "the send never came to " << c.cancelAt;
        clock->clock().setAutoAdvance(true);
    } else {
        SendAll();
    }
    link.node().clearFaults();
    EXPECT_EQ(app->GetConnectionState(), 1) << "the file stays open";
    const std::vector<std::string> changed = ChangedSince(before);
    EXPECT_TRUE(changed.empty()) << "the file's send changed the node:" << Lines(changed);
    const bool sentTold = std::find(told.begin(), told.end(), kSent) != told.end();
    if (c.refuse || c.silent || c.cancelAt) {
        EXPECT_FALSE(sentTold) << Lines(told);
        if (c.partWay)
            EXPECT_EQ(reports, std::vector<std::string>{KeptSecretsReport(c.profile)});
        else
            EXPECT_TRUE(reports.empty()) << Lines(reports);
        EXPECT_FALSE(told.empty()) << "the send met a node that did not answer and said nothing";
    } else {
        // The secrets the file cannot carry are named after the send, and only they.
        EXPECT_EQ(told, (std::vector<std::string>{"structure comparison", kSent}));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], KeptSecretsReport(c.profile));
        // The whole file went to the node: the send was not stopped before its writes.
        const auto sent = link.node().received();
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                                [](const std::string& t) { return t.rfind("k:4,6,1,", 0) == 0; }))
            << "the site name was not sent";
    }
}

const BackCase kBackCases[] = {
    {"Aux", "pelta_aux"},
    {"FarHops", "far_hops"},
    {"Single", "pelta_single"},
    // The node's protection, read before anything is written.
    {"ProtectionReadRefused", "far_hops", "m:10,4,2,0"},
    // The operating mode, compared before anything is written.
    {"OperatingModeReadRefused", "pelta_aux", "k:6,5,72,200,2,"},
    {"SilentAtItsItems", "far_hops", nullptr, true},
    // The ports' confirmations, which a connect does not read: the node's own stay.
    {"ConfirmationsOn", "pelta_single", nullptr, false, true},
    {"ConfirmationReadRefused", "pelta_single", "k:6,1,1,1,10,0", false, true},
    // Save As reads every value first: the OSPF interfaces' Proxy ARP items, the future protection
    // items and the empty AUX and PI connection lists are in the file.
    {"EveryValueInTheFile", "far_hops", nullptr, false, false, true},
    {"EveryValueInTheFileConfirmationsOn", "pelta_single", nullptr, false, true, true},
    // A write refused after the walk turned the ports' confirmations Off: the file's On is put back.
    {"WriteRefusedPartWayConfirmationsInTheFile", "pelta_single", "k:4,4,100,1,", false, true, true, nullptr, true},
    // Cancel pressed part-way: the confirmations are put back all the same.
    {"CancelledPartWayConfirmationsInTheFile", "pelta_single", nullptr, false, true, true, nullptr, true,
     "k:6,5,1,200,1,"},
    {"CancelledPartWayConfirmationsNotInTheFile", "pelta_single", nullptr, false, true, false, nullptr, true,
     "k:6,5,1,200,1,"},
};

INSTANTIATE_TEST_SUITE_P(Profiles, FileSentBack, ::testing::ValuesIn(kBackCases),
                         [](const ::testing::TestParamInfo<BackCase>& i) { return std::string(i.param.name); });

// --- Send All after a connect whose far-node reads were refused -------------------------------------

class SendAllAfterFarRefusal : public ContraryNode {
protected:
    SendAllAfterFarRefusal() : ContraryNode("far_hops") {}

    // Connect with the faults, edit the name, Send All: what changed on the node beyond the name.
    std::vector<std::string> Run(const std::vector<std::string>& refused, bool silent) {
        Restart();
        nr::Apply(link.node(), contrary);
        told.clear();
        for (const auto& c : refused) link.node().injectFault(c, sim::Fault::RefuseIllegal);
        if (silent) link.node().injectFault("k:20,", sim::Fault::Silence);
        link.node().clearReceived();
        const bool connected = Connect();
        link.node().clearFaults();
        for (const auto& c : refused) {
            const auto got = link.node().received();
            EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const std::string& t) { return t.rfind(c, 0) == 0; }))
                << "the connect never asked " << c;
        }
        const nr::NodeState before = nr::Snapshot(link.node());
        if (!connected) return ChangedSince(before);
        EditName();
        SendAll();
        std::vector<std::string> changed = ChangedSince(before);
        std::erase_if(changed, [](const std::string& k) { return k.rfind("0/0/k:4,2,0 ", 0) == 0; });
        return changed;
    }
};

TEST_F(SendAllAfterFarRefusal, ChangesOnlyTheEditNearAndFar) {
    link.node().clearReceived();
    ASSERT_TRUE(Connect());
    // Each kind of far read (tunneled), refused alone.
    std::vector<std::string> kinds;
    std::set<std::string> seen;
    for (const auto& c : nr::Distinct(link.node().received())) {
        if (c.rfind("k:20,", 0) != 0) continue;
        // The equipment window's status round starts as the connect returns: whether a refusal
        // meets it is a matter of timing, and its reads are no values a send takes.
        // "k:20,<hop>,<unit>,<n>,<the far node's command>"
        std::size_t far = 4;
        for (int field = 0; field < 3 && far != std::string::npos; ++field) far = c.find(',', far + 1);
        const std::string inner = far == std::string::npos ? std::string() : c.substr(far + 1);
        if (inner.rfind("k:7,", 0) == 0 || inner.rfind("m:8,", 0) == 0 || inner.rfind("k:6,5,1,100,2,1", 0) == 0)
            continue;
        const auto comma = c.rfind(',');
        if (seen.insert(c.substr(0, comma)).second) kinds.push_back(c.substr(0, comma + 1));
    }
    ASSERT_FALSE(kinds.empty()) << "the connect read no far node";
    if (!qgetenv("VM_NOTREAD_TRACE").isEmpty()) std::printf("far kinds:%s\n", Lines(kinds).c_str());
    ASSERT_TRUE(Run({}, false).empty()) << "with every read answered";
    for (const auto& kind : kinds) {
        SCOPED_TRACE("refused: " + kind);
        const std::vector<std::string> changed = Run({kind}, false);
        EXPECT_TRUE(changed.empty()) << "changed beyond the edit:" << Lines(changed) << "\ntold:" << Lines(told);
    }
    SCOPED_TRACE("far node silent");
    const std::vector<std::string> changed = Run({}, true);
    EXPECT_TRUE(changed.empty()) << "changed beyond the edit:" << Lines(changed) << "\ntold:" << Lines(told);
}

}  // namespace send_touches_only_changes

namespace send_touches_only_changes {

// --- A node file sent to a node that refuses or does not answer a read the send makes -------------

class FileSendReads : public ContraryNode, public ::testing::WithParamInterface<const char*> {
protected:
    FileSendReads() : ContraryNode(GetParam(), true) {}
    CCfgObject* Name() {
        CQelNe* ne = app->GetNodePtr();
        return ne ? ne->SeekCfgObject(ne->GetFeNumber(), 1001, CFG_NO_PARAM, CFG_NO_PARAM) : nullptr;
    }
};

// Every read the send makes before its first write (the link's port and speed, protection, structure,
// channel, hardware ranges, modes, confirmations), refused and then unanswered in turn, with the user's
// one edit in the file: the send stops before it writes anything, says so (a refusal names the read
// and the node's reason), and the edit stays unsent in the file, which a save then keeps.
TEST_P(FileSendReads, EachReadRefusedOrUnansweredStopsTheSendBeforeAnyWrite) {
    ASSERT_TRUE(Connect()) << Lines(told);
    // Read whole before the save: the file holds the node's cross-connection banks.
    readAllBeforeSave = true;
    OpenSavedFile();
    ASSERT_FALSE(HasFatalFailure());
    const nr::NodeState before = nr::Snapshot(link.node());
    // A clean send first: the reads it makes before it writes the edit.
    EditName();
    link.node().clearReceived();
    SendAll();
    ASSERT_NE(std::find(told.begin(), told.end(), kSent), told.end()) << Lines(told);
    std::vector<std::string> reads;
    for (const auto& c : nr::Distinct(link.node().received())) {
        if (c.rfind("k:4,2,1,", 0) == 0) break;
        reads.push_back(c);
    }
    ASSERT_GE(reads.size(), 10u) << Lines(reads);
    // The node's cross-connection banks among them: the file's banks go through a bank neither holds.
    EXPECT_NE(std::find(reads.begin(), reads.end(), "k:14,6,1,2"), reads.end()) << Lines(reads);
    for (const sim::Fault fault : {sim::Fault::RefuseIllegal, sim::Fault::Silence}) {
        for (const std::string& read : reads) {
            SCOPED_TRACE((fault == sim::Fault::Silence ? "unanswered: " : "refused: ") + read);
            nr::Apply(link.node(), before);
            EditName();
            told.clear();
            reports.clear();
            link.node().injectFault(read, fault);
            SendAll();
            link.node().clearFaults();
            std::vector<std::string> changed = ChangedSince(before);
            std::erase_if(changed, [](const std::string& k) { return k.find("sim:until") != std::string::npos; });
            EXPECT_TRUE(changed.empty()) << "the send wrote:" << Lines(changed);
            EXPECT_EQ(std::find(told.begin(), told.end(), kSent), told.end()) << Lines(told);
            EXPECT_FALSE(told.empty()) << "nothing said";
            if (fault == sim::Fault::RefuseIllegal) {
                // The refusal reaches the user with the read it refused and the node's reason: a row
                // of the result list, the cross-connections' own message naming the bank read, or the
                // comparison report's line for that read.
                const bool named =
                    std::any_of(told.begin(), told.end(), [](const std::string& t) {
                        return (t.rfind("result: ", 0) == 0 || t.find("cross-connection bank") != std::string::npos) &&
                               t.find("illegal command)") != std::string::npos;
                    }) ||
                    std::any_of(reports.begin(), reports.end(), [](const std::string& r) {
                        return r.find("not read (refused by the node: illegal command)") != std::string::npos;
                    });
                EXPECT_TRUE(named) << "told:" << Lines(told) << "\nreports:" << Lines(reports);
            }
            CCfgObject* name = Name();
            ASSERT_NE(name, nullptr);
            EXPECT_TRUE(name->IsModified()) << "the edit is marked sent";
            std::string value;
            name->GetValueAsString(value);
            EXPECT_EQ(value, "Edited");
        }
    }
    // The file saved after the failed sends holds the edit.
    ASSERT_TRUE(SaveAs());
    connection().Disconnect();
    ASSERT_EQ(app->GetNodePtr(), nullptr);
    ui.answerFile(file);
    ASSERT_EQ(CApwNodeFiles::Of(*app->GetMainFrame())->OpenNodeFile(), 1);
    std::string saved;
    ASSERT_NE(Name(), nullptr);
    Name()->GetValueAsString(saved);
    EXPECT_EQ(saved, "Edited");
}

INSTANTIATE_TEST_SUITE_P(Profiles, FileSendReads, ::testing::Values("far_hops", "tresk_single"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string name = i.param;
                             std::erase(name, '_');
                             return name;
                         });

}  // namespace send_touches_only_changes
