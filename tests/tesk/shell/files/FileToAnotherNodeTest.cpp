// A node file saved from one node and sent to another. A choice the first node held that this
// program's lists do not know is in the file as that node's own number: the send writes the number
// where the item's command takes it, and names each one it cannot write, with why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

class FileToAnotherNode : public tesktest::ConnectFlow, public ::testing::WithParamInterface<Taking> {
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

    testsupport::SimLink second{"pelta_single"};
    std::string file =
        (std::filesystem::temp_directory_path() / ("another_node_" + std::to_string(::getpid()) + ".nod")).string();
    std::vector<std::string> told;
};

TEST_P(FileToAnotherNode, AChoiceThisProgramDoesNotKnowIsWrittenAsItCameOrNamed) {
    link.node().setValue(kTftpServer, "7");
    link.node().setValue(kLmpBaud, "600");
    second.node().setValue(kTftpServer, "1");
    second.node().setValue(kLmpBaud, "7");
    ASSERT_TRUE(connection().Connect() && app->GetConnectionState() == 2);
    ui.answerFile(file);
    app->GetMainFrame()->Execute(32154);
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(Shown(1548), "Unknown (7)");
    ASSERT_EQ(Shown(1022), "Unknown (600)");
    connection().Disconnect();
    ui.answerFile(file);
    ASSERT_EQ(CApwNodeFiles::Of(*app->GetMainFrame())->OpenNodeFile(), 1);
    ASSERT_EQ(Shown(1548), "Unknown (7)");

    // Send All from the file, to the other node.
    CApwConnection::SetNodeChooser([this](std::string& a) {
        a = second.nodeName();
        return true;
    });
    if (GetParam().refuses) second.node().injectFault("k:6,2,200,4,2,1,", sim::Fault::RefuseIllegal);
    told.clear();
    std::vector<std::string> rows;
    tesktest::ModalWatch<CPrgsResultDlg> results([&rows](CPrgsResultDlg& d) {
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            rows.push_back(d.List()->topLevelItem(i)->text(0).toStdString() + " | " +
                           d.List()->topLevelItem(i)->text(2).toStdString());
        d.endDialog(fw::IdOk);
    });
    tesktest::ModalWatch<CApwStruCmpReportDlg> comparison([this](CApwStruCmpReportDlg& d) {
        told.push_back("structure comparison");
        d.endDialog(fw::IdOk);
    });
    app->GetMainFrame()->Execute(32093);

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

const Taking kTakings[] = {{"Takes", false}, {"Refuses", true}};
INSTANTIATE_TEST_SUITE_P(Nodes, FileToAnotherNode, ::testing::ValuesIn(kTakings),
                         [](const ::testing::TestParamInfo<Taking>& i) { return std::string(i.param.name); });

}  // namespace file_to_another_node
