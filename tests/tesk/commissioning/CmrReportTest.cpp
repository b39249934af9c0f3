// The commissioning report's lists and text on a model connected to the simulated node: which items a
// node's units give, how the bit-error measurement is paired and counted, and what reaches the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include "CfgItems/CfgList.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "CfgItems/CfgUInt.h"
#include "NodeModel/QelNe.h"
#include "commissioning/CmrReport.h"
#include "nodesim/src/handlers/alarm_store.h"
#include "nodesim/src/handlers/pm_store.h"
#include "qel/families/FamilyWorld.h"
#include "shell/progress/PrgsCfgActor.h"

namespace {

std::tm Noon() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 12;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

class CmrReport : public ::testing::Test {
protected:
    explicit CmrReport(const char* profile = "demo") : w(profile) {}
    void SetUp() override {
        familytest::AnsweringSink sink(1);
        ASSERT_EQ(w.Connect(sink), 0);
        data.node = w.ne();
    }
    void Fill() { data.FillLists(); }
    // Reads what the report prints, as the item page's Next and the file page's run do.
    long ReadAll() {
        CPrgsParsedCfgActor actor;
        actor.m_pModel = w.root.get();
        actor.m_pLink = &w.link.core();
        for (auto& e : data.identification)
            for (CCfgObject* item : e.items) actor.AddCfgObject(item, static_cast<int>(e.number));
        for (CCfgObject* item : data.general)
            if (item) actor.AddCfgObject(item, 0);
        for (auto& o : data.configuration) {
            o->selected = true;
            actor.AddCfgObject(o->item, static_cast<int>(o->unit), o->sb);
        }
        for (auto& o : data.measurements)
            if (o->selected) actor.AddCfgObject(o->item, static_cast<int>(o->unit), o->sb);
        CQelProgressInfo sink;
        return actor.ActRefresh(sink);
    }
    long ReadBer(const std::vector<CCrptObject*>& bers) {
        CPrgsParsedCfgActor actor;
        actor.m_pModel = w.root.get();
        actor.m_pLink = &w.link.core();
        for (CCrptObject* o : bers) actor.AddCfgObject(o->item, static_cast<int>(o->unit), o->sb);
        CQelProgressInfo sink;
        return actor.ActRefresh(sink);
    }
    std::vector<CCrptObject*> Measurements(unsigned id) {
        std::vector<CCrptObject*> out;
        for (auto& o : data.measurements)
            if (o->item->GetGUID() == id) out.push_back(o.get());
        return out;
    }
    std::string Text() { return data.BuildText(Noon()); }
    unsigned Mode() {
        unsigned mode = 0;
        w.ne()->QueryOperatingMode(mode);
        return mode;
    }

    familytest::World w;
    CCrptReportData data;
};

}  // namespace

TEST(CmrText, HeadingsCounterWrapAndFileName) {
    EXPECT_EQ(tesk::cmr::SectionHeading("X"),
              std::string(55, '*') + "\r\nX\r\n" + std::string(55, '*') + "\r\n\r\n");
    EXPECT_EQ(tesk::cmr::GroupHeading("IU"), "\r\nIU\r\n" + std::string(30, '-') + "\r\n");
    // Start 6 below 2^32, end 5: eleven errors, not -11.
    EXPECT_EQ(tesk::cmr::CounterDifference(0xFFFFFFFAu, 5u), 11u);
    EXPECT_EQ(tesk::cmr::CounterDifference(100u, 130u), 30u);
    const struct {
        const char* typed;
        const char* used;
    } names[] = {{"report", "report.cmr"},
                 {"report.", "report."},
                 {"report.txt", "report.txt"},
                 {"/tmp/a.b/report", "/tmp/a.b/report.cmr"}};
    for (const auto& n : names) {
        std::string path = n.typed;
        tesk::cmr::AddDefaultExtension(path);
        EXPECT_EQ(path, n.used);
    }
    EXPECT_EQ(tesk::cmr::ProducedTime(Noon()), "12:05:09 07-03-2026");
}

TEST(CmrText, TheFileHoldsTheTextByteForByteAndAFailedWriteKeepsTheOldFile) {
    const std::string path = ::testing::TempDir() + "cmr_write" + std::to_string(::getpid()) + ".cmr";
    std::string error;
    ASSERT_TRUE(tesk::cmr::WriteReportFile(path, "old\r\n", error));
    ASSERT_TRUE(tesk::cmr::WriteReportFile(path, "a\r\nb\r\n", error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "a\r\nb\r\n");
    // A folder that does not exist: refused with a reason, nothing written.
    EXPECT_FALSE(tesk::cmr::WriteReportFile(::testing::TempDir() + "no/such/dir/r.cmr", "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(tesk::cmr::CanCreateFile(::testing::TempDir() + "no/such/dir/r.cmr", error));
    // The check leaves an existing file as it was.
    EXPECT_TRUE(tesk::cmr::CanCreateFile(path, error));
    std::ifstream again(path, std::ios::binary);
    std::stringstream s2;
    s2 << again.rdbuf();
    EXPECT_EQ(s2.str(), "a\r\nb\r\n");
    std::remove(path.c_str());
}

TEST_F(CmrReport, TheDemoNodeGivesItsUnitsAndANoMeasurementReportEndsWithTheUnitConfiguration) {
    Fill();
    ASSERT_EQ(Mode(), 0u);
    // The node first, then its units depth first.
    ASSERT_GE(data.identification.size(), 4u);
    EXPECT_EQ(data.identification[0].number, 0u);
    ASSERT_EQ(ReadAll(), 0);
    const std::string text = Text();
    EXPECT_NE(
        text.find("Dravo Quandel Networks Commissioning Report\r\nProduced: 12:05:09 07-03-2026\r\n"),
        std::string::npos);
    EXPECT_NE(text.find("Equipment type: Vantor 19\r\nEquipment name: Pelta North\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("NE:Vantor 19\r\n\tSerial number: "), std::string::npos) << text;
    EXPECT_EQ(text.find("MEASUREMENTS"), std::string::npos);
    EXPECT_EQ(text.find("\r\r\n"), std::string::npos);
    // Every line ends with CR LF.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_EQ(text[i - 1], '\r') << i;
        }
    }
    const auto last = data.configuration.back()->GetItemName();
    const auto tail = text.substr(text.rfind("\r\n", text.size() - 3) + 2);
    EXPECT_NE(tail.find(last), std::string::npos) << tail;
}

// Items the node refuses keep their rows, marked "Not read", never a value of the program's own or a
// gap: the report has as many lines as a whole read's, and the unread items are named.
TEST_F(CmrReport, RefusedItemsKeepTheirRowsMarkedNotRead) {
    Fill();
    auto forget = [&] {
        for (auto& e : data.identification)
            for (CCfgObject* item : e.items) CfgItemMarks::ClearAll(*item);
        for (auto& o : data.configuration) CfgItemMarks::ClearAll(*o->item);
    };
    auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    forget();
    ASSERT_EQ(ReadAll(), 0);
    const std::string whole = Text();
    ASSERT_EQ(count(whole, "Not read"), 0u) << whole;
    EXPECT_TRUE(data.UnreadItems().empty());
    const struct {
        const char* command;
        const char* row;  // a row the refusal leaves not read
        const char* item;
    } cases[] = {
        {"k:4,20,3", "\tSerial number: Not read\r\n", "Serial number"},  // every unit's serial number
        {"k:4,20,5", "\tSW product version: Not read\r\n", "Software product version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        forget();
        w.link.node().clearFaults();
        w.link.node().injectFault(c.command, sim::Fault::RefuseIllegal);
        EXPECT_LT(ReadAll(), 0);
        const std::string text = Text();
        EXPECT_NE(text.find(c.row), std::string::npos) << text;
        EXPECT_EQ(count(text, "\r\n"), count(whole, "\r\n"));
        const auto unread = data.UnreadItems();
        EXPECT_EQ(unread.size(), count(text, "Not read"));
        ASSERT_FALSE(unread.empty());
        for (const std::string& u : unread) EXPECT_NE(u.find(c.item), std::string::npos) << u;
    }
    w.link.node().clearFaults();
}

TEST_F(CmrReport, CommunitiesAreMaskedInTheReport) {
    Fill();
    bool listed = false;
    for (auto& o : data.configuration) listed |= o->item->GetGUID() == 1524 || o->item->GetGUID() == 1532;
    ASSERT_TRUE(listed);
    ASSERT_EQ(ReadAll(), 0);
    const std::string text = Text();
    EXPECT_EQ(text.find("public"), std::string::npos) << text;
    EXPECT_EQ(text.find("private"), std::string::npos);
    EXPECT_NE(text.find("Read-Write Access Community String: ********\r\n"), std::string::npos) << text;
}

// The general information is the node's: its user notes as the node has them, or not read.
TEST_F(CmrReport, TheUserNotesAreTheNodesOrNotRead) {
    w.link.node().setValue("k:4,22,0", "Mast 7, north face");
    Fill();
    ASSERT_EQ(ReadAll(), 0);
    std::string text = Text();
    EXPECT_NE(text.find("User Notes: Mast 7, north face\r\n"), std::string::npos) << text;
    for (CCfgObject* item : data.general)
        if (item) CfgItemMarks::ClearAll(*item);
    w.link.node().injectFault("k:4,22,0", sim::Fault::RefuseFunctional);
    ReadAll();
    text = Text();
    EXPECT_NE(text.find("User Notes: Not read\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("FACTORY SETTING"), std::string::npos) << text;
}

// A value the node gave at an earlier read, whose latest read it refused (a re-read of the model's, as a
// rebuild makes), is not printed as read.
TEST_F(CmrReport, AValueWhoseLatestReadWasRefusedIsNotPrintedAsRead) {
    w.link.node().setValue("k:4,22,0", "Mast 7, north face");
    Fill();
    ASSERT_EQ(ReadAll(), 0);
    ASSERT_GE(data.general.size(), 5u);
    CCfgObject* notes = data.general[4];
    ASSERT_NE(notes, nullptr);
    w.link.node().injectFault("k:4,22,0", sim::Fault::RefuseFunctional);
    char buffer[512] = {};
    EXPECT_LT(notes->ReadFromNode(&w.link.core(), buffer, sizeof buffer, 0), 0);
    const std::string text = Text();
    // The general information's line: the units' own user notes were not read again.
    EXPECT_EQ(text.find("User Notes: "), text.find("User Notes: Not read\r\n")) << text;
}

// An item changed in a window and not sent is no value of the node's: its line says so.
TEST_F(CmrReport, AChangeNotSentIsNotPrintedAsTheNodesValue) {
    Fill();
    ASSERT_EQ(ReadAll(), 0);
    CCrptObject* changed = nullptr;
    for (auto& o : data.configuration)
        if (o->item->GetGUID() == 1252) changed = o.get();
    ASSERT_NE(changed, nullptr);
    auto* both = dynamic_cast<CCfgList*>(changed->item);
    ASSERT_NE(both, nullptr);
    const int node = both->GetFenkAttr();
    ASSERT_TRUE(both->SetFenkAttr(node == 1 ? 2 : 1));
    const std::string text = Text();
    EXPECT_NE(text.find(std::string("ports 1&2: Changed, not sent: ") + (node == 1 ? "Off" : "On") + "\r\n"),
              std::string::npos)
        << text;
}

// The general information too: a name or note changed in a window and not sent (the node refused it)
// is not printed as the node's, also after the report's own read, which leaves an unsent edit alone.
TEST_F(CmrReport, AGeneralInformationChangeNotSentIsNotPrintedAsTheNodesValue) {
    const struct {
        const char* label;
        const char* read;  // the item's read command
        const char* node;  // what the node holds
    } lines[] = {{"Equipment name: ", "k:4,2,0", "Ridge 12"},
                 {"Site name: ", "k:4,6,0", "Old quarry"},
                 {"Site location: ", "k:4,8,0", "Mast 4 top"},
                 {"Group name: ", "k:4,7,0", "East ring"},
                 {"User Notes: ", "k:4,22,0", "Mast 7"}};
    for (const auto& l : lines) w.link.node().setValue(l.read, l.node);
    Fill();
    ASSERT_EQ(data.general.size(), std::size(lines));
    // Read anew: the node's texts, not those of the connect.
    for (CCfgObject* item : data.general)
        if (item) CfgItemMarks::ClearAll(*item);
    ASSERT_EQ(ReadAll(), 0);
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        SCOPED_TRACE(lines[i].label);
        CCfgObject* item = data.general[i];
        ASSERT_NE(item, nullptr);
        EXPECT_NE(Text().find(std::string(lines[i].label) + lines[i].node + "\r\n"), std::string::npos) << Text();
        item->Save();
        ASSERT_GE(item->SetValueFromString("Typed 4"), 0);
        item->SetAsModified();
    }
    ASSERT_EQ(ReadAll(), 0);
    const std::string text = Text();
    for (const auto& l : lines) {
        SCOPED_TRACE(l.label);
        EXPECT_NE(text.find(std::string(l.label) + "Changed, not sent: Typed 4\r\n"), std::string::npos) << text;
    }
    for (CCfgObject* item : data.general) item->Restore();
}

// Each external port's line says whether that port is on: through its own switch, or through the
// switch of both ports, which the node keeps on while the two single-port switches are off.
TEST_F(CmrReport, EachExternalPortLineSaysWhetherThatPortIsOn) {
    const struct {
        const char* both;  // node values: 1 On, 2 Off
        const char* two;
        const char* one;
        const char* lines;
    } cases[] = {
        {"1", "2", "2",
         "ports 1&2: On\r\nFenk switch - External port 2: On\r\nFenk switch - External port 1: On\r\n"},
        {"2", "2", "1",
         "ports 1&2: Off\r\nFenk switch - External port 2: Off\r\nFenk switch - External port 1: On\r\n"},
        {"2", "1", "2",
         "ports 1&2: Off\r\nFenk switch - External port 2: On\r\nFenk switch - External port 1: Off\r\n"},
        {"2", "2", "2",
         "ports 1&2: Off\r\nFenk switch - External port 2: Off\r\nFenk switch - External port 1: Off\r\n"},
    };
    Fill();
    for (const auto& c : cases) {
        w.link.node().setValue("k:6,2,3,1,1,0", c.both);
        w.link.node().setValue("k:6,2,3,1,2,0", c.two);
        w.link.node().setValue("k:6,2,3,1,6,0", c.one);
        for (auto& o : data.configuration) CfgItemMarks::ClearAll(*o->item);
        ASSERT_EQ(ReadAll(), 0);
        const std::string text = Text();
        EXPECT_NE(text.find(std::string("Fenk switch - External ") + c.lines), std::string::npos)
            << c.both << c.two << c.one << "\n"
            << text;
    }
}

// Values the node holds in its own code print as what they mean: a PPP interface without a time
// slot, and the protection method of a node that protects nothing.
TEST_F(CmrReport, UnsetTimeSlotsAndTheMethodOfAnUnprotectedNodePrintAsTheyMean) {
    const struct {
        const char* tsa;        // PPP-0 time slot
        const char* equipment;  // protection equipment: 9 none, 1 single, 2 1IU+2OU
        const char* tsaLine;
        const char* methodLine;
    } cases[] = {
        {"4294967295", "1", "PPP-0 IF TSA: Not connected\r\n", "Protection method: None\r\n"},
        {"4294967295", "9", "PPP-0 IF TSA: Not connected\r\n", "Protection method: None\r\n"},
        {"270073855", "1", "PPP-0 IF TSA: 270073855\r\n", "Protection method: None\r\n"},
    };
    Fill();
    for (const auto& c : cases) {
        w.link.node().setValue("k:6,2,200,1,1,1,11,0,3", c.tsa);
        w.link.node().setValue("k:6,5,72,200,2,0", c.equipment);
        w.link.node().setValue("k:6,5,72,200,3,0", "1");  // HSB
        for (auto& o : data.configuration) CfgItemMarks::ClearAll(*o->item);
        ASSERT_EQ(ReadAll(), 0);
        const std::string text = Text();
        EXPECT_NE(text.find(c.tsaLine), std::string::npos) << c.tsa << "\n" << text;
        EXPECT_NE(text.find(c.methodLine), std::string::npos) << c.equipment << "\n" << text;
        EXPECT_EQ(text.find("4294967295"), std::string::npos);
    }
}

TEST_F(CmrReport, AVantor19InMode0OffersIndoorUnitCountersOnBothBusesAndRadioLevels) {
    Fill();
    const auto bers = Measurements(tesk::cmr::kBerItem);
    ASSERT_EQ(bers.size(), 3u);  // IU bus 1 and 2, and the TV plug-in's bus 3
    for (CCrptObject* o : bers) EXPECT_NE(o->unit, 0u);
    EXPECT_EQ(bers[0]->sb, 1);
    EXPECT_EQ(bers[1]->sb, 2);
    EXPECT_EQ(bers[0]->unit, bers[1]->unit);
    EXPECT_EQ(Measurements(tesk::cmr::kRxLevelItem).size(), 2u);  // one per radio
    EXPECT_EQ(tesk::cmr::MeasurementRow(*bers[0], w.ne(), Mode()).first, "BER counter (10 minutes)");
    EXPECT_EQ(tesk::cmr::MeasurementRow(*bers[1], w.ne(), Mode()).second,
              bers[1]->GetGroupTitle(w.ne()) + ":Tarvex 2");
}

TEST_F(CmrReport, TheCounterDifferenceAcrossAWrapIsPositive) {
    Fill();
    auto bers = Measurements(tesk::cmr::kBerItem);
    ASSERT_GE(bers.size(), 1u);
    bers[0]->selected = true;
    auto nodeClock = w.link.node().alarmStore();
    nodeClock->setNodeTime(1700000000000ull);
    w.link.node().pmStore()->setBerCounter(static_cast<int>(bers[0]->unit), bers[0]->sb, 0xFFFFFFFAu);
    data.BeginRun();
    ASSERT_EQ(ReadBer({bers[0]}), 0);
    data.TakeStartValues();
    ASSERT_EQ(data.startValues, std::vector<std::uint32_t>{0xFFFFFFFAu});
    EXPECT_FALSE(bers[0]->item->IsReadAlready());
    nodeClock->setNodeTime(1700000000000ull + 11 * 20000);
    ASSERT_EQ(ReadAll(), 0);
    EXPECT_EQ(static_cast<CCfgUInt*>(bers[0]->item)->GetValue(), 5u);
    const std::string text = Text();
    EXPECT_NE(text.find("BER counter:11\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MEASUREMENTS"), std::string::npos);
}

TEST_F(CmrReport, AnUnreadFirstCounterLeavesTheSecondPairedWithTheSecondStartValue) {
    Fill();
    auto bers = Measurements(tesk::cmr::kBerItem);
    ASSERT_GE(bers.size(), 2u);
    bers[0]->selected = bers[1]->selected = true;
    data.startValues = {1000, 40};
    static_cast<CCfgUInt*>(bers[1]->item)->SetValueFromString("47");
    bers[1]->item->SetAsRead();
    CfgItemMarks::ClearAll(*bers[0]->item);
    const std::string text = Text();
    // The unread counter keeps its row, marked.
    const auto at = text.find("BER counter: Not read\r\n");
    ASSERT_NE(at, std::string::npos) << text;
    const auto second = text.find("BER counter:", at + 1);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_EQ(text.find("BER counter:", second + 1), std::string::npos);
    EXPECT_EQ(text.substr(second, 15), "BER counter:7\r\n");
    // A cancelled wait: the counter line says so instead of a number.
    data.cancelled = true;
    EXPECT_NE(Text().find("BER counter: Measurement cancelled by user\r\n"), std::string::npos);
    // The next run starts again: no stale start values, no cancelled flag.
    data.BeginRun();
    EXPECT_TRUE(data.startValues.empty());
    EXPECT_FALSE(data.cancelled);
}

TEST_F(CmrReport, AMeasurementOfTheLastPrintedUnitGetsNoHeadingAndAnUnscannedRadioPrintsNotRead) {
    Fill();
    auto rx = Measurements(tesk::cmr::kRxLevelItem);
    ASSERT_FALSE(rx.empty());
    // Only the radio's items: its group heading comes once, from the unit configuration.
    std::vector<std::unique_ptr<CCrptObject>> keep;
    for (auto& o : data.configuration)
        if (o->unit == rx[0]->unit) keep.push_back(std::move(o));
    ASSERT_FALSE(keep.empty());
    data.configuration = std::move(keep);
    rx[0]->selected = true;
    rx[0]->item->SetAsRead();
    const std::string title = rx[0]->GetGroupTitle(w.ne());
    const std::string text = Text();
    const std::string heading = tesk::cmr::GroupHeading(title);
    const auto first = text.find(heading);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(heading, first + 1), std::string::npos) << text;
    // No closing status scan: the level held is not the commissioning value.
    EXPECT_NE(text.find("RX input level: Not read\r\n"), std::string::npos) << text;
    // Scanned, a radio without a level says so.
    data.statusScanned = true;
    EXPECT_NE(Text().find("RX input level: N/A\r\n"), std::string::npos) << Text();
}

// Which bit-error counters a node offers, by its operating mode and its units' types.
TEST(CmrCatalogue, CountersFollowTheOperatingModeAndFeaturesGateItems) {
    const struct {
        const char* profile;
        unsigned mode;
        const char* counters;  // unit type:bus of each BER counter offered, in list order
    } cases[] = {
        // Mode 0: no node-level counter; the ORVU 19 offers both buses.
        {"pelta_single", 0, "1:1 1:2 7:3 "},
        // Mode 2: the node's protected hop; each ORVU 19 only bus 2.
        {"pelta_protected", 2, "0:1 1:2 7:3 1:2 "},
        // Mode 1: the ORVU 19 offers none; the TV plug-in bus 3 and 4.
        {"pelta_units", 1, "0:1 7:3 7:4 "},
        {"tresk_single", 0, "11:1 11:2 "},
    };
    for (const auto& c : cases) {
        familytest::World w(c.profile);
        familytest::AnsweringSink sink(1);
        ASSERT_EQ(w.Connect(sink), 0) << c.profile;
        CCrptReportData d;
        d.node = w.ne();
        d.FillLists();
        unsigned mode = 9;
        w.ne()->QueryOperatingMode(mode);
        EXPECT_EQ(mode, c.mode) << c.profile;
        std::string counters;
        for (auto& o : d.measurements) {
            if (o->item->GetGUID() != tesk::cmr::kBerItem) continue;
            const int type = o->unit == 0 ? 0 : w.ne()->FindFe(o->unit)->IsA();
            counters += std::to_string(type) + ":" + std::to_string(o->sb) + " ";
            const std::string where = tesk::cmr::MeasurementRow(*o, w.ne(), mode).second;
            const bool hop = where.size() > 14 && where.compare(where.size() - 14, 14, ":Protected hop") == 0;
            EXPECT_EQ(hop, o->unit == 0) << c.profile << " " << where;
        }
        EXPECT_EQ(counters, c.counters) << c.profile;
        // The indoor units are there, whether or not they offer counters.
        bool indoor = false;
        for (auto& e : d.identification) indoor |= e.unit->IsA() == 1 || e.unit->IsA() == 11;
        EXPECT_TRUE(indoor) << c.profile;
        // Every radio offers its RX input level; "Future modulation" only where the radio can do it.
        std::size_t radios = 0, levels = 0;
        for (auto& e : d.identification) {
            const int type = e.unit->IsA();
            if (type < 2 || type > 4) continue;
            ++radios;
            bool future = false;
            for (auto& o : d.configuration) future |= o->unit == e.number && o->item->GetGUID() == 1534;
            if (type == 2) {
                EXPECT_FALSE(future) << c.profile << " unit " << e.number;
            }
        }
        for (auto& o : d.measurements) levels += o->item->GetGUID() == tesk::cmr::kRxLevelItem;
        EXPECT_EQ(levels, radios) << c.profile;
    }
}
