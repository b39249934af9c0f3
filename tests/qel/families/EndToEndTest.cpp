// Connect, read-all, send-all, save and load against the simulated node of each family.
#include <gtest/gtest.h>

#include <string>

#include "CfgItems/CfgString.h"
#include "NodeModel/QelFile.h"
#include "families/ModelExtras.h"
#include "families/FamilyExtras.h"
#include "qel/families/FamilyWorld.h"
#include "units/PeltaFe.h"
#include "units/TRESKFe.h"

namespace {

// One row is one run of each EndToEnd test. The name becomes part of the test's name, so it must
// be unique and made of letters, digits and underscores. It is kept apart from the profile because
// two rows can load the same profile with different indoor versions.
struct Profile {
    const char* name;
    const char* profile;
    const char* indoor;  // the indoor units' version; empty: one of few features
    const char* nodeType;
    int protection;         // what the node reports
    std::size_t neSbs;      // node sub-blocks after the connect
    std::size_t indoorSbs;  // of the indoor unit at "1"
};

// The sub-block counts are exact, so a sub-block added to or taken from a family has to be
// followed here. The all_features rows expect the same counts as their plain rows: the newer
// indoor version does not change them.
const Profile kProfiles[] = {
    {"pelta_single", "pelta_single", "", "Vantor 19", 1, 11, 66},
    {"pelta_protected", "pelta_protected", "", "Vantor 19", 3, 13, 66},
    {"tresk_single", "tresk_single", "", "Vantor TRESK", 1, 7, 71},
    // Every list: IP, OSPF, release names, fault filtering.
    {"pelta_single_all_features", "pelta_single", "OVU190004 B2", "Vantor 19", 1, 11, 66},
    {"pelta_protected_all_features", "pelta_protected", "OVU190004 B2", "Vantor 19", 3, 13, 66},
};

// Failure messages name the profile instead of dumping its bytes.
void PrintTo(const Profile& p, std::ostream* os) {
    *os << p.name;
}

// A missing item gives an empty string instead of a crash, so a comparison with real text simply
// fails. An item that is there but empty looks the same.
std::string value(CQelNe& ne, unsigned fe, unsigned guid, unsigned sb = CFG_NO_PARAM) {
    std::string v;
    if (CCfgObject* item = ne.SeekCfgObject(fe, guid, sb, CFG_NO_PARAM)) item->GetValueAsString(v);
    return v;
}

class EndToEnd : public ::testing::TestWithParam<Profile> {
protected:
    // Known versions and the profile's protection equipment on the node.
    static void Prepare(familytest::World& w, const Profile& p) {
        // Has to run before the connect, which reads the versions and the protection code. An
        // empty indoor version selects the default of KnownVersions.
        familytest::KnownVersions(w.link.node(), p.indoor);
        const std::string code = std::to_string(p.protection);
        w.link.node().setValue("k:6,5,72,200,2,0", code);
        w.link.node().setValue("k:6,5,72,200,2,99", code);
    }
};

TEST_P(EndToEnd, ConnectReadSendSaveLoad) {
    const Profile& p = GetParam();
    familytest::World w(p.profile);
    Prepare(w, p);

    CQelProgressInfo sink(prgs_info_refresh);
    sink.SetOption(0);
    ASSERT_EQ(w.Connect(sink), 0);
    ASSERT_NE(w.ne(), nullptr);
    CQelNe& ne = *w.ne();
    // Starts at 0, a code no row uses, so a query that succeeds without setting it would still
    // fail the comparison.
    int sensed = 0;
    ASSERT_EQ(ne.QueryProtectionEQ(sensed), 0);
    EXPECT_EQ(sensed, p.protection);
    EXPECT_EQ(ne.GetSbList().size(), p.neSbs);
    CQelFe* indoor = ne.FindFe("1");
    ASSERT_NE(indoor, nullptr);
    EXPECT_EQ(indoor->GetSbList().size(), p.indoorSbs);

    CQelReadAllFromNodeProgressActor readAll(w.root.get(), &w.link.core());
    CQelProgressInfo readSink(prgs_info_refresh);
    readSink.SetOption(0);
    readSink.AttachActor(&readAll);
    EXPECT_EQ(readAll.ActRefresh(readSink), 0);
    EXPECT_EQ(readAll.GetCountOfFailedItems(), 0);
    // The text the node starts with, now in the model. It is the baseline for the change below:
    // without it, a note that already differed would go unnoticed.
    EXPECT_EQ(value(ne, indoor->GetFeNumber(), 1057), "FACTORY SETTING");

    // A changed note goes to the node with send-all.
    auto* notes =
        dynamic_cast<CCfgString*>(ne.SeekCfgObject(indoor->GetFeNumber(), 1057, CFG_NO_PARAM, CFG_NO_PARAM));
    // The cast fails for a missing item as well as for one of another type, so this one check
    // covers both before the pointer is used.
    ASSERT_NE(notes, nullptr);
    *notes = "mast 7";
    // A protected node takes writes only after the privilege password.
    if (w.link.node().isProtected()) w.link.send("m:10,1," + w.link.node().password());
    CQelSendAllProgressActor sendAll(w.root.get(), &w.link.core());
    // The changed note is enough to make a send necessary.
    EXPECT_TRUE(sendAll.IsSendNeeded());
    CQelProgressInfo sendSink(prgs_info_send);
    sendSink.SetOption(0);
    sendSink.AttachActor(&sendAll);
    EXPECT_EQ(sendAll.ActSend(sendSink), 0);
    EXPECT_EQ(sendAll.GetCountOfFailedItems(), 0);
    // Asks the simulated node and not the model, which would hold the new text even if nothing had
    // been sent.
    EXPECT_EQ(w.link.node().value("k:4,22,0", static_cast<int>(indoor->GetFeNumber())), "mast 7");

    CQelMemFile file;
    ASSERT_EQ(ne.SaveIntoFile(file), 0);
    // The item count and the unit number are taken before the load, because afterwards the test
    // works with the node object the root then holds and no longer with ne or indoor.
    const std::size_t items = ne.GetCfgListPtr().size();
    const unsigned fe = indoor->GetFeNumber();
    // Loading from a new file object built from the bytes shows that the saved content alone is
    // enough to rebuild the node.
    CQelMemFile copy(file.Bytes());
    ASSERT_EQ(w.root->LoadNetworkElement(p.nodeType, copy, "01.20.000"), 0);
    CQelNe& loaded = *w.ne();
    EXPECT_EQ(loaded.GetSbList().size(), p.neSbs);
    // An equal count shows that no item was lost or doubled on the way through the file. The note
    // checked below also shows that a changed value survives.
    EXPECT_EQ(loaded.GetCfgListPtr().size(), items);
    ASSERT_NE(loaded.FindFe("1"), nullptr);
    EXPECT_EQ(loaded.FindFe("1")->GetSbList().size(), p.indoorSbs);
    EXPECT_EQ(value(loaded, fe, 1057), "mast 7");
    int loadedCode = 0;
    EXPECT_EQ(loaded.QueryProtectionEQ(loadedCode), 0);
    EXPECT_EQ(loadedCode, p.protection);
}

// A node file of the node, sent back whole: every item the families write reaches the node.
TEST_P(EndToEnd, FileSentBackWhole) {
    const Profile& p = GetParam();
    familytest::World w(p.profile);
    Prepare(w, p);
    CQelProgressInfo sink(prgs_info_refresh);
    sink.SetOption(0);
    ASSERT_EQ(w.Connect(sink), 0);
    CQelMemFile file;
    ASSERT_EQ(w.ne()->SaveIntoFile(file), 0);
    // Saving leaves the position behind the written data, so the load needs it set back to the
    // start.
    file.Seek(0);
    ASSERT_EQ(w.root->LoadNetworkElement(p.nodeType, file, "01.20.000"), 0);
    // Comes after the load, so that it works on the items that came from the file.
    w.root->MarkCfgDwldItems();
    if (w.link.node().isProtected()) w.link.send("m:10,1," + w.link.node().password());

    // The send is given no unit records: a null pointer with a count of 0.
    int stage = 0, count = 0;
    CQelFePosition* records = nullptr;
    CQelFe* failing = nullptr;
    CQelSendFileToNodeProgressActor send(w.root.get(), &w.link.core(), stage, records, count, failing);
    send.SetPassword(w.link.node().password());
    CQelProgressInfo sendSink(prgs_info_send);
    sendSink.SetOption(0);
    sendSink.AttachActor(&send);
    // Drops the traffic of the connect, so the count of received commands below covers the send
    // alone.
    w.link.node().clearReceived();
    const long sent = send.ActSend(sendSink);
    // A result above 0 is accepted here as well. Whether items were refused is judged by the
    // failure list.
    EXPECT_GE(sent, 0);
    // Collects the commands instead of counting failures, so a failed comparison prints which ones
    // were refused.
    std::vector<std::string> failed;
    for (const auto& f : send.GetFailureList()) {
        std::string c;
        f->GetCommand(c);
        failed.push_back(c);
    }
    EXPECT_EQ(failed, std::vector<std::string>{});
    // An empty failure list would also come from a send that did nothing. This lower bound rules
    // that out.
    EXPECT_GT(w.link.node().received().size(), 100u);
    sendSink.AttachActor(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Profiles, EndToEnd, ::testing::ValuesIn(kProfiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EndToEndUnits, FamiliesMakeTheirOwnUnits) {
    familytest::World w("pelta_protected");
    familytest::KnownVersions(w.link.node());
    CQelProgressInfo sink(prgs_info_refresh);
    // Connects without the read-all, so the units checked below come from the connect alone.
    ASSERT_EQ(w.Connect(sink, false), 0);
    ASSERT_NE(w.pelta(), nullptr);
    // FindFe returns the base type, so the casts are what show that the family's own unit class
    // was made. A missing unit fails here too.
    EXPECT_NE(dynamic_cast<CQelPeltaFe*>(w.ne()->FindFe("1")), nullptr);
    EXPECT_NE(dynamic_cast<CQelPeltaFe*>(w.ne()->FindFe("2")), nullptr);
    std::string name;
    w.ne()->GetVgName(name);
    EXPECT_EQ(name, "NE:Vantor 19");
    std::vector<CQelFe*> radios;
    ASSERT_EQ(w.pelta()->GetRadios(radios), 0);
    // Must hold before the two elements are used. The radios come with side A's at 16 first, then
    // side B's at 26.
    ASSERT_EQ(radios.size(), 2u);
    EXPECT_EQ(radios[0]->GetPosKey(), "16");
    EXPECT_EQ(radios[1]->GetPosKey(), "26");
}

}  // namespace

namespace {

// Connect, read all, save; the node's secrets and a text change behind the program's back;
// the file goes back to the node. Secrets the file cannot carry stay as the node has them.
TEST(EndToEndFile, FileToNodeKeepsTheNodesSecrets) {
    QelInstallModelExtras();  // the trap destinations
    // Resets the program-wide extras even when an ASSERT leaves the test early. It is declared
    // before the world, so it runs after the world has been destroyed.
    struct Uninstall {
        ~Uninstall() { QelSetFamilyExtras(QelFamilyExtras{}); }
    } uninstall;
    familytest::World w("pelta_single");
    familytest::KnownVersions(w.link.node(), "OVU190004 B2");
    sim::SimNode& node = w.link.node();
    // Two rows, one per line, with fields parted by semicolons. The second field is the community,
    // the secret this test follows.
    node.setValue("sim:traps", "1;trapsecret;2;10.0.0.5;162;nms;1\n2;other;2;10.0.0.6;162;nms2;1");
    CQelProgressInfo sink(prgs_info_refresh);
    sink.SetOption(0);
    ASSERT_EQ(w.Connect(sink), 0);
    // The read-all comes before the save, so the file holds the node's values from before the
    // changes below.
    CQelReadAllFromNodeProgressActor readAll(w.root.get(), &w.link.core());
    CQelProgressInfo readSink(prgs_info_refresh);
    readSink.SetOption(0);
    readSink.AttachActor(&readAll);
    ASSERT_EQ(readAll.ActRefresh(readSink), 0);
    readSink.AttachActor(nullptr);
    CQelMemFile file;
    ASSERT_EQ(w.ne()->SaveIntoFile(file), 0);

    // Behind the program's back.
    const std::string site = node.value("k:4,6,0").value_or("");
    node.setValue("k:6,2,200,2,2,2,0", "rw-changed");
    node.setValue("k:6,2,200,2,2,1,0", "ro-changed");
    node.setValue("k:4,6,0", "moved site");
    // Changes the community of the first row and removes the second, which gives the send one row
    // to match and one that the node lacks.
    node.setValue("sim:traps", "1;newsecret;2;10.0.0.5;162;nms;1");

    file.Seek(0);
    ASSERT_EQ(w.root->LoadNetworkElement("Vantor 19", file, "01.20.000"), 0);
    w.root->MarkCfgDwldItems();
    int stage = 0, count = 0;
    CQelFePosition* records = nullptr;
    CQelFe* failing = nullptr;
    CQelSendFileToNodeProgressActor send(w.root.get(), &w.link.core(), stage, records, count, failing);
    CQelProgressInfo sendSink(prgs_info_send);
    sendSink.SetOption(0);
    sendSink.AttachActor(&send);
    node.clearReceived();
    EXPECT_EQ(send.ActSend(sendSink), 0);
    sendSink.AttachActor(nullptr);
    std::vector<std::string> failed;
    for (const auto& f : send.GetFailureList()) {
        std::string c;
        f->GetCommand(c);
        failed.push_back(c);
    }
    EXPECT_EQ(failed, std::vector<std::string>{});
    // The changed secrets must survive: a send that wrote the file's missing values would have
    // overwritten them. The plain text at k:4,6,0 goes the other way and returns to what the file
    // holds.
    EXPECT_EQ(node.value("k:6,2,200,2,2,2,0"), "rw-changed");
    EXPECT_EQ(node.value("k:6,2,200,2,2,1,0"), "ro-changed");
    EXPECT_EQ(node.value("k:4,6,0"), site);
    // The trap row the node has keeps its community; the one it lacks is not added without one.
    EXPECT_EQ(node.value("sim:traps"), "1;newsecret;2;10.0.0.5;162;nms;1");
    std::string report;
    // What could not be sent is not counted as a failure, so the report has to name it: both
    // community strings and the trap row that was left out.
    send.GetComparisonResultString(report);
    EXPECT_NE(report.find("Read-Write Access Community String"), std::string::npos) << report;
    EXPECT_NE(report.find("Read-Only Access Community String"), std::string::npos) << report;
    EXPECT_NE(report.find("10.0.0.6"), std::string::npos) << report;
}

}  // namespace
