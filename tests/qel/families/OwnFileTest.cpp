// Every simulated node, the demo included: read it, save it, send that file back. Nothing fails and
// the node's tables come back as they were, no row doubled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CfgItems/tables/NTPTable.h"
#include "NodeModel/QelFile.h"
#include "families/FamilyExtras.h"
#include "families/ModelExtras.h"
#include "qel/families/FamilyWorld.h"

namespace {

std::vector<std::string> profileNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(VM_NODESIM_PROFILES))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

const char* const kTables[] = {"sim:routes", "sim:traps", "sim:ntp", "sim:vlinks", "sim:ospf"};

void connectAndReadAll(familytest::World& w) {
    CQelProgressInfo sink(prgs_info_refresh);
    sink.SetOption(0);
    ASSERT_EQ(w.Connect(sink), 0);
    CQelReadAllFromNodeProgressActor readAll(w.root.get(), &w.link.core());
    CQelProgressInfo readSink(prgs_info_refresh);
    readSink.SetOption(0);
    readSink.AttachActor(&readAll);
    EXPECT_EQ(readAll.ActRefresh(readSink), 0);
    EXPECT_EQ(readAll.GetCountOfFailedItems(), 0);
    readSink.AttachActor(nullptr);
}

// Opens the node file as the world's model and sends it to the world's node; the failed commands.
std::vector<std::string> openAndSend(familytest::World& w, CQelMemFile& file) {
    sim::SimNode& node = w.link.node();
    file.Seek(0);
    EXPECT_EQ(w.root->LoadNetworkElement(node.family(), file, "01.20.000"), 0);
    w.root->MarkCfgDwldItems();
    // A protected node takes the file once the user's password is in, as the password box sends it.
    if (node.isProtected()) w.link.send("m:10,1," + node.password());
    int stage = 0, count = 0;
    CQelFePosition* records = nullptr;
    CQelFe* failing = nullptr;
    CQelSendFileToNodeProgressActor send(w.root.get(), &w.link.core(), stage, records, count, failing);
    send.SetPassword(node.password());
    CQelProgressInfo sendSink(prgs_info_send);
    sendSink.SetOption(0);
    sendSink.AttachActor(&send);
    EXPECT_GE(send.ActSend(sendSink), 0);
    sendSink.AttachActor(nullptr);
    std::vector<std::string> failed;
    for (const auto& f : send.GetFailureList()) {
        std::string c;
        f->GetCommand(c);
        failed.push_back(c);
    }
    return failed;
}

class OwnFile : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { QelInstallModelExtras(); }
    void TearDown() override { QelSetFamilyExtras(QelFamilyExtras{}); }
};

TEST_P(OwnFile, ReadSavedAndSentBackWithoutAFailure) {
    familytest::World w(GetParam());
    sim::SimNode& node = w.link.node();
    // Every list of the model: IP, OSPF, trap destinations.
    familytest::KnownVersions(node, node.family() == "Vantor TRESK" ? "" : "OVU190004 B2");
    // Rows in every management table, a normal area and a trap destination without owner among them.
    node.setValue("sim:routes", "1;10.1.0.0;255.255.0.0;10.0.0.254\n");
    node.setValue("sim:traps", "1;public;1;10.0.0.5;162;;0\n");
    node.setValue("sim:vlinks", "1;10.0.0.7;0.0.0.1\n");
    node.setValue("sim:ospf", "A;1;0.0.0.1;1\nR;1;1;10.2.0.0;255.255.0.0;1\n");
    ASSERT_NO_FATAL_FAILURE(connectAndReadAll(w));
    CQelMemFile file;
    ASSERT_EQ(w.ne()->SaveIntoFile(file), 0);
    std::vector<std::string> before;
    for (const char* key : kTables) before.push_back(node.value(key).value_or(""));

    EXPECT_EQ(openAndSend(w, file), std::vector<std::string>{});
    for (std::size_t i = 0; i < std::size(kTables); ++i)
        EXPECT_EQ(node.value(kTables[i]).value_or(""), before[i]) << kTables[i];
}

// A connected Save As with a server deletion not yet sent: the file, sent to another node, leaves that
// node's server on the index and adds the servers it lacks; the first node keeps its server.
class OwnFileNtp : public OwnFile {};

TEST_F(OwnFileNtp, AnUnsentServerDeletionSavedInAFileDeletesNothingOnAnotherNode) {
    const std::string servers = "1;1;10.0.0.1;2\n3;0;10.0.0.3;1\n", others = "3;1;10.0.0.7;1\n";
    CQelMemFile file;
    {
        familytest::World a("pelta_single");
        familytest::KnownVersions(a.link.node(), "OVU190004 B2");
        a.link.node().setValue("sim:ntp", servers);
        ASSERT_NO_FATAL_FAILURE(connectAndReadAll(a));
        auto* ntp = dynamic_cast<CCfgNTPTable*>(a.ne()->FindCfgItem(1541));
        ASSERT_NE(ntp, nullptr);
        const auto rows = ntp->getAll();
        const auto three =
            std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.index() == 3; });
        ASSERT_NE(three, rows.end());
        ASSERT_TRUE(ntp->destroy(three->id));
        ASSERT_EQ(a.ne()->SaveIntoFile(file), 0);
        EXPECT_EQ(a.link.node().value("sim:ntp").value_or(""), servers);
    }
    familytest::World b("pelta_single");
    familytest::KnownVersions(b.link.node(), "OVU190004 B2");
    b.link.node().setValue("sim:ntp", others);
    ASSERT_NO_FATAL_FAILURE(connectAndReadAll(b));
    EXPECT_EQ(openAndSend(b, file), std::vector<std::string>{});
    EXPECT_EQ(b.link.node().value("sim:ntp").value_or(""), others + "1;1;10.0.0.1;2\n");
}

INSTANTIATE_TEST_SUITE_P(Profiles, OwnFile, ::testing::ValuesIn(profileNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
