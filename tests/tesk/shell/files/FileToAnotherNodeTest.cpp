// A node file saved from one node and sent to another. A choice the first node held that this
// program's lists do not know is in the file as that node's own number: the send writes the number
// where the item's command takes it, and names each one it cannot write, with why and with what the
// node holds instead.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "NodeModel/QelNe.h"
#include "shell/app/RegistryInfo.h"
#include "shell/connect/Connection.h"
#include "shell/files/NodeFileCommands.h"
#include "shell/frame/ApwFrameWnd.h"
#include "shell/ops/StruCmpReportDlg.h"
#include "shell/progress/PrgsResultDlg.h"
#include "tesk/ConnectFixture.h"
#include "tesk/ModalWatch.h"

namespace file_to_another_node {

constexpr const char* kTftpServer = "k:6,2,200,4,2,0";  // the TFTP server: a list, on 1, off 2
constexpr const char* kLmpBaud = "k:6,1,1,2,1,0";      // a port's speed: codes 3 to 11

// How the second node takes the file's number: as it comes, or refusing it.
struct Taking {
    const char* name;
    bool refuses;
};

class AnotherNode : public tesktest::ConnectFlow {
protected:
    void SetUp() override {
        ConnectFlow::SetUp();
        familytest::KnownVersions(second.node());
        ASSERT_TRUE(restartWholeProgram());
        app->GetRegistryInfo()->m_nSerialPort = 250;  // no such port here: the file goes through the library
        app->GetRegistryInfo()->m_bVerifyOnClose = false;
        ui.onMessage([this](const fw::MessageRequest& r) {
            const unsigned buttons = r.flags & fw::kButtonMask;
            // Every question is answered Yes: Save As reads the whole node first.
            if (buttons == fw::kYesNo || buttons == fw::kYesNoCancel) return int(fw::IdYes);
            told.push_back(r.text);
            return int(fw::IdOk);
        });
    }
    void TearDown() override {
        std::filesystem::remove(file);
        ConnectFlow::TearDown();
    }
    // The item of that number in whichever unit holds it.
    static CCfgObject* Find(CQelFe* unit, unsigned id) {
        if (!unit) return nullptr;
        if (CCfgObject* item = unit->FindCfgItem(id)) return item;
        for (CQelFe* child : unit->GetChildren())
            if (CCfgObject* item = Find(child, id)) return item;
        return nullptr;
    }
    std::string Shown(unsigned id) {
        CCfgObject* item = Find(app->GetNodePtr(), id);
        std::string s;
        return item ? item->ShownValue(s) : "<no item>";
    }

    // Save As from the first node, then open that file offline.
    void SaveAndReopen() {
        ASSERT_TRUE(connection().Connect() && app->GetConnectionState() == 2);
        saveAsAndReopen(file);
    }
    // Send All from the open file, to the other node: the result rows (item | reason) and the text of
    // every report window shown land in rows and reports.
    void SendToSecond() {
        CApwConnection::SetNodeChooser([this](std::string& a) {
            a = second.nodeName();
            return true;
        });
        told.clear();
        tesktest::ModalWatch<CPrgsResultDlg> results([this](CPrgsResultDlg& d) {
            for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
                rows.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + " | " +
                               d.List()->topLevelItem(i)->text(2).toStdString());
            if (onResult) onResult();
            d.endDialog(fw::IdOk);
        });
        tesktest::ModalWatch<CApwStruCmpReportDlg> comparison([this](CApwStruCmpReportDlg& d) {
            told.push_back("structure comparison");
            reports.push_back(d.ReportEdit()->toPlainText().toStdString());
            d.endDialog(fw::IdOk);
        });
        app->GetMainFrame()->Execute(32093);
    }

    testsupport::SimLink second{"pelta_single"};
    std::string file =
        (std::filesystem::temp_directory_path() / ("another_node_" + std::to_string(::getpid()) + ".nod")).string();
    std::vector<std::string> told, rows, reports;
    std::function<void()> onResult;  // run while the result window is up
};

class FileToAnotherNode : public AnotherNode, public ::testing::WithParamInterface<Taking> {};

TEST_P(FileToAnotherNode, AChoiceThisProgramDoesNotKnowIsWrittenAsItCameOrNamed) {
    link.node().setValue(kTftpServer, "7");
    link.node().setValue(kLmpBaud, "600");
    second.node().setValue(kTftpServer, "1");
    second.node().setValue(kLmpBaud, "7");
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
    ASSERT_EQ(Shown(1548), "Unknown (7)");
    ASSERT_EQ(Shown(1022), "Unknown (600)");

    if (GetParam().refuses) second.node().injectFault("k:6,2,200,4,2,1,", sim::Fault::RefuseIllegal);
    SendToSecond();

    // The list item's number went as the first node gave it; a refusal of it is listed with the node's reason.
    EXPECT_EQ(second.node().value(kTftpServer), GetParam().refuses ? "1" : "7");
    // A port speed the link could not follow is left, and named with the file's value.
    EXPECT_EQ(second.node().value(kLmpBaud), "7");
    ASSERT_EQ(rows.size(), GetParam().refuses ? 2u : 1u) << ::testing::PrintToString(rows);
    if (GetParam().refuses) EXPECT_EQ(rows[0], "TFTP server | illegal command");
    const std::string& speed = rows.back();
    EXPECT_NE(speed.find("LMP - Baud rate | not sent: "), std::string::npos) << speed;
    EXPECT_NE(speed.find("Unknown (600)"), std::string::npos) << speed;
    EXPECT_EQ(std::count(told.begin(), told.end(), "The node file was sent to the node."), 0)
        << ::testing::PrintToString(told);
    // The file still holds the first node's own values.
    EXPECT_EQ(Shown(1548), "Unknown (7)");
    EXPECT_EQ(Shown(1022), "Unknown (600)");
}

// A port confirmation the first node held as its own number: the program cannot write it. The send
// turns every confirmation Off for its walk; the other node's own is read first and put back, the
// file keeps the first node's, and the result names each with the value the node holds. Its
// neighbours: the node's own not given, and its putting back refused.
TEST_F(AnotherNode, APortConfirmationThisProgramDoesNotKnowLeavesTheNodesOwnAndIsNamed) {
    constexpr const char* kFenk = "k:6,1,1,1,10,0";
    constexpr const char* kLmp = "k:6,1,1,2,10,0";
    const struct {
        const char* name;
        const char* refuse;  // a command the second node refuses
        const char* fenkAfter;
        std::vector<std::string> rows;
    } kCases[] = {
        {"the node keeps its own", nullptr, "1",
         {"Fenk Port - Confirmation | not sent: the file holds a value this program does not know (Unknown (5)); "
          "the node keeps its own: On",
          "LMP - Confirmation | not sent: the file holds a value this program does not know (Unknown (5)); "
          "the node keeps its own: Off"}},
        // Without the node's own nothing is written.
        {"its own not given", "k:6,1,1,1,10,0", "1", {"Fenk Port - Confirmation | illegal command"}},
        {"its own not put back", "k:6,1,1,1,10,1,1", "2",
         {"Fenk Port - Confirmation | illegal command",
          "Fenk Port - Confirmation | not sent: the file holds a value this program does not know (Unknown (5)); "
          "the send turns it Off for its walk and could not put back the node's own (On)",
          "LMP - Confirmation | not sent: the file holds a value this program does not know (Unknown (5)); "
          "the node keeps its own: Off"}},
    };
    link.node().setValue(kFenk, "5");
    link.node().setValue(kLmp, "5");
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
    ASSERT_EQ(Shown(1021), "Unknown (5)");
    ASSERT_EQ(Shown(1026), "Unknown (5)");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        second.node().clearFaults();
        second.node().setValue(kFenk, "1");
        second.node().setValue(kLmp, "2");
        if (c.refuse) second.node().injectFault(c.refuse, sim::Fault::RefuseIllegal);
        second.node().clearReceived();
        rows.clear();
        std::vector<std::string> duringResult;
        onResult = [&] { duringResult = {Shown(1021), Shown(1026)}; };
        SendToSecond();
        second.node().clearFaults();

        EXPECT_EQ(second.node().value(kFenk), c.fenkAfter);
        EXPECT_EQ(second.node().value(kLmp), "2");
        EXPECT_EQ(rows, c.rows);
        // A number the program does not know is never written.
        for (const std::string& sent : second.node().received())
            for (const std::string write : {"k:6,1,1,1,10,1,", "k:6,1,1,2,10,1,"})
                if (sent.rfind(write, 0) == 0) EXPECT_TRUE(sent == write + "1" || sent == write + "2") << sent;
        // The file keeps the first node's, while its result is up and after.
        EXPECT_EQ(duringResult, std::vector<std::string>(2, "Unknown (5)"));
        EXPECT_EQ(Shown(1021), "Unknown (5)");
        EXPECT_EQ(Shown(1026), "Unknown (5)");
        EXPECT_EQ(std::count(told.begin(), told.end(), "The node file was sent to the node."), 0)
            << ::testing::PrintToString(told);
    }
}

// After a send that went well, the secrets the file could not carry are shown, and only secrets: a
// value the first node did not give is no secret.
TEST_F(AnotherNode, TheSecretsTheNodeKeptAreShownAfterTheSend) {
    constexpr const char* kReadWrite = "k:6,2,200,2,2,2,0";
    link.node().setValue(kReadWrite, "first-secret");
    second.node().setValue(kReadWrite, "second-secret");
    second.node().setValue(kTftpServer, "1");
    link.node().injectFault(kTftpServer, sim::Fault::RefuseIllegal);
    {
        tesktest::ModalWatch<CPrgsResultDlg> notRead([](CPrgsResultDlg& d) { d.endDialog(fw::IdOk); });
        ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
    }
    ASSERT_EQ(Shown(1548), "Not read");
    SendToSecond();

    EXPECT_EQ(second.node().value(kReadWrite), "second-secret");
    EXPECT_EQ(second.node().value(kTftpServer), "1");
    EXPECT_TRUE(rows.empty()) << ::testing::PrintToString(rows);
    EXPECT_EQ(told, (std::vector<std::string>{"structure comparison", "The node file was sent to the node."}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "\nSECRETS LEFT AS THEY ARE ON THE NODE\n===========================================\n"
              "The file carries no secrets; these were not sent:\n\n"
              "NE\tRead-Write Access Community String\nNE\tRead-Only Access Community String\n");
}

// The file's protection mode differs from the node's: the send writes it as the node's next mode and
// restarts the active indoor unit. A restart the node does not make leaves the node's next mode as it
// was (a later restart would switch its protection unasked); a next mode the node does not give or
// take stops the send before any restart.
TEST_F(AnotherNode, TheFilesProtectionModeStaysOnlyWithTheRestartThatTakesIt) {
    constexpr const char* kNext = "k:6,5,72,200,2,0";
    constexpr const char* kNow = "k:6,5,72,200,2,99";
    constexpr const char* kSent = "The node file was sent to the node.";
    const struct {
        const char* name;
        const char* refuse;  // a command the second node refuses
        const char* modeAfter;
        bool restarted;
        std::vector<std::string> told;
        std::vector<std::string> rows;
    } kCases[] = {
        {"restart made", nullptr, "1", true, {"structure comparison", kSent}, {}},
        {"restart refused", "m:11,2", "2", false,
         {"IUA (ORVU 19) was not restarted: the node refused it (illegal command).",
          "The node file was not sent. The protection mode it gave the node for its next restart was taken back: "
          "the node keeps its own."},
         {}},
        {"next mode refused", "k:6,5,72,200,2,1", "2", false, {}, {"Protection equipment (future) | illegal command"}},
        {"next mode not given", kNext, "2", false, {}, {"Protection equipment (future) | illegal command"}},
    };
    ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        second.node().clearFaults();
        second.node().setValue(kNext, "2");
        second.node().setValue(kNow, "2");
        if (c.refuse) second.node().injectFault(c.refuse, sim::Fault::RefuseIllegal);
        second.node().clearReceived();
        rows.clear();
        reports.clear();
        SendToSecond();
        second.node().clearFaults();
        const auto got = second.node().received();
        EXPECT_EQ(std::count(got.begin(), got.end(), "m:11,2") > 0, c.restarted || (c.refuse && *c.refuse == 'm'))
            << ::testing::PrintToString(got);
        EXPECT_EQ(second.node().value(kNext), c.modeAfter);
        EXPECT_EQ(second.node().value(kNow), c.modeAfter);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(rows, c.rows);
    }
}

const Taking kTakings[] = {{"Takes", false}, {"Refuses", true}};
INSTANTIATE_TEST_SUITE_P(Nodes, FileToAnotherNode, ::testing::ValuesIn(kTakings),
                         [](const ::testing::TestParamInfo<Taking>& i) { return std::string(i.param.name); });

}  // namespace file_to_another_node
