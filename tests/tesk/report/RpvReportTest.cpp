#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NodeModel/QelItems.h"
#include "NodeModel/QelVg.h"
#include "report/RpvCore.h"
#include "report/RpvReport.h"

namespace {

long handleOf(const void* p) {
    return static_cast<long>(reinterpret_cast<std::intptr_t>(p));
}

// A model object with a name and nothing else.
class NamedVg : public CQelVg {
public:
    explicit NamedVg(std::string name) : m_name(std::move(name)) {}
    long GetVgName(std::string& name) override {
        name = m_name;
        return 0;
    }
    long GetReleaseInfo(CQelReleaseInfo*&) override { return -1; }
    CQelVg* GetParentVg() override { return nullptr; }
    long CreateCfgItems() override { return 0; }
    long GetCfgCommPort(int& port) override {
        port = 0;
        return 0;
    }

private:
    std::string m_name;
};

constexpr unsigned kUnitType = 10001;  // "Equipment/unit type"
constexpr unsigned kUnitName = 10002;  // "Equipment/unit name"
constexpr unsigned kPassword = 20200;  // item 1260, the privilege password

// A unit heading with two items and a sub-block heading with one, filled by hand in enumeration order.
class SmallReport : public ::testing::Test {
protected:
    void SetUp() override {
        unit.GetCfgListPtr().push_back(QelMakeItem(kUnitName, &unit));
        unit.GetCfgListPtr().push_back(QelMakeItem(kUnitType, &unit));
        unit.GetCfgListPtr().push_back(QelMakeItem(kPassword, &unit));
        sb.GetCfgListPtr().push_back(QelMakeItem(kUnitName, &sb));
        for (CCfgObject* i : unit.GetCfgListPtr()) ASSERT_NE(i, nullptr);
        unit.GetCfgListPtr()[0]->SetValueFromString("Hut 7, \"north\"");
        unit.GetCfgListPtr()[2]->SetValueFromString("Secret42");
        sb.GetCfgListPtr()[0]->SetValueFromString("line one");
    }
    void TearDown() override {
        unit.DeleteCfgItems();
        sb.DeleteCfgItems();
    }
    // Feeds the callback the way the enumerator walks: heading, its items, next heading, ...
    void Fill(CRpvReport& report) {
        ASSERT_EQ(report.Begin(), 0);
        const long user = handleOf(static_cast<CRpvBuildTarget*>(&report));
        EXPECT_EQ(EnumNodeCallback(0, 1, handleOf(static_cast<CQelVg*>(&unit)), 1, ~0u, ~0u, user), 1);
        for (CCfgObject* i : unit.GetCfgListPtr()) EXPECT_EQ(EnumNodeCallback(1, 1, handleOf(i), 1, ~0u, ~0u, user), 1);
        EXPECT_EQ(EnumNodeCallback(7, 1, 0, 1, ~0u, ~0u, user), 1);  // other kinds add nothing
        EXPECT_EQ(EnumNodeCallback(0, 1, handleOf(static_cast<CQelVg*>(&sb)), 1, 2, ~0u, user), 1);
        EXPECT_EQ(EnumNodeCallback(1, 1, handleOf(sb.GetCfgListPtr()[0]), 1, 2, ~0u, user), 1);
    }
    static std::vector<std::string> Lines(const CRPVCoreContainer& c) {
        std::vector<std::string> out;
        CRPVCoreIBase* e = nullptr;
        RpvPosition pos = 0;
        for (long r = c.GetFirst(e, pos); r >= 0; r = c.GetNext(e, pos)) {
            std::string line;
            e->GetLine(line);
            out.push_back(line);
        }
        return out;
    }

    NamedVg unit{"IU1:ORVU 19"};
    NamedVg sb{"IU1:ORVU 19,2M interface 1"};
    CRPVCore core;
};

TEST_F(SmallReport, KeepsEnumerationOrderShowsDashForEmptyAndLeavesSecretsOut) {
    CRpvReport report(&core, nullptr, 2);
    Fill(report);
    ASSERT_NE(report.GetContainer(), nullptr);
    EXPECT_EQ(Lines(*report.GetContainer()),
              (std::vector<std::string>{"IU1:ORVU 19", "\tEquipment/unit name\tHut 7, \"north\"",
                                        "\tEquipment/unit type\t-", "IU1:ORVU 19,2M interface 1",
                                        "\tEquipment/unit name\tline one"}));
    EXPECT_EQ(report.Headings(), (std::vector<RpvPosition>{1, 4}));
    EXPECT_EQ(report.ItemsOf(1), (std::vector<RpvPosition>{2, 3}));
    EXPECT_EQ(report.ItemsOf(4), (std::vector<RpvPosition>{5}));
    const std::string csv = report.Export("csv");
    EXPECT_EQ(csv.find("Secret42"), std::string::npos);
    EXPECT_EQ(csv.find("Privilege password"), std::string::npos);
}

// A value the node never gave (the item's starting value, or one a node file left unknown) is not shown,
// printed or exported as a value: it reads "Not read". A node file's values are the file's.
TEST_F(SmallReport, ItemsWithoutAValueFromTheNodeShowNotReadEverywhere) {
    CCfgObject* name = unit.GetCfgListPtr()[0];
    CCfgObject* type = unit.GetCfgListPtr()[1];
    type->SetValueFromString("ORVU 19");
    const struct {
        bool nodeValues, nameRead, nameUnknown, typeModified;
        const char *nameShown, *typeShown;
    } cases[] = {
        // From the node: only what a read got is a value, not a starting value the model marked as
        // an edit (an installation date of today).
        {true, true, false, false, "Hut 7, \"north\"", "Not read"},
        {true, false, false, false, "Not read", "Not read"},
        {true, true, false, true, "Hut 7, \"north\"", "Not read"},
        // A node file: its values, except one it left unknown.
        {false, false, false, false, "Hut 7, \"north\"", "ORVU 19"},
        {false, false, true, false, "Not read", "ORVU 19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nodeValues ? "node" : "file") + (c.nameRead ? ", name read" : "") +
                     (c.nameUnknown ? ", name unknown" : "") + (c.typeModified ? ", type modified" : ""));
        CfgItemMarks::ClearAll(*name);
        if (c.nameRead) name->SetAsRead();
        CfgItemMarks::ClearAll(*type);
        if (c.typeModified) type->SetAsModified();
        name->SetValueUnknown(c.nameUnknown);
        CRpvReport report(&core, nullptr, 2);
        report.SetNodeValues(c.nodeValues);
        Fill(report);
        const std::vector<std::string> lines = Lines(*report.GetContainer());
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], std::string("\tEquipment/unit name\t") + c.nameShown);
        EXPECT_EQ(lines[2], std::string("\tEquipment/unit type\t") + c.typeShown);
        const std::string txt = report.Export("txt");
        EXPECT_NE(txt.find(std::string("IU1:ORVU 19\tEquipment/unit name\t") + c.nameShown + "\r\n"),
                  std::string::npos) << txt;
        EXPECT_NE(txt.find(std::string("IU1:ORVU 19\tEquipment/unit type\t") + c.typeShown + "\r\n"),
                  std::string::npos) << txt;
        const auto fit = [](const std::string& s) { return s.size(); };
        const auto print = report.BuildPrintText(fit);
        ASSERT_GE(print.size(), 3u);
        EXPECT_EQ(print[1], std::string(8, ' ') + "Equipment/unit name\t" + c.nameShown);
        EXPECT_EQ(print[2], std::string(8, ' ') + "Equipment/unit type\t" + c.typeShown);
    }
}

// A value read and then changed in a window but not sent is not the node's: a report of the node says
// it is changed and not sent; a node file's report shows the file's value.
TEST_F(SmallReport, AChangeNotSentIsNotShownAsTheNodesValue) {
    CCfgObject* name = unit.GetCfgListPtr()[0];
    for (bool nodeValues : {true, false}) {
        CfgItemMarks::ClearAll(*name);
        name->SetValueFromString("North 900");
        name->SetAsRead();
        name->SetValueFromString("South 450");
        name->SetAsModified();
        CRpvReport report(&core, nullptr, 2);
        report.SetNodeValues(nodeValues);
        Fill(report);
        const std::string shown = nodeValues ? "Changed, not sent: South 450" : "South 450";
        EXPECT_EQ(Lines(*report.GetContainer())[1], "\tEquipment/unit name\t" + shown);
        const std::string field = nodeValues ? "\"" + shown + "\"" : shown;  // the comma is quoted
        EXPECT_NE(report.Export("csv").find("\"Equipment/unit name\"," + field + "\r\n"), std::string::npos)
            << report.Export("csv");
    }
}

TEST_F(SmallReport, ExportsEveryItemWithItsSeparatorAndQuoting) {
    CRpvReport report(&core, nullptr, 2);
    Fill(report);
    sb.GetCfgListPtr()[0]->SetValueFromString("a,b");
    // Folding is the window's business: the export walks the whole container.
    EXPECT_EQ(report.Export("csv"),
              "Location,Name,Value\r\n"
              "\"IU1:ORVU 19\",\"Equipment/unit name\",\"Hut 7, \"\"north\"\"\"\r\n"
              "\"IU1:ORVU 19\",\"Equipment/unit type\",-\r\n"
              "\"IU1:ORVU 19,2M interface 1\",\"Equipment/unit name\",\"a,b\"\r\n");
    EXPECT_EQ(report.Export("TXT"),
              "Location\tName\tValue\r\n"
              "IU1:ORVU 19\tEquipment/unit name\tHut 7, \"north\"\r\n"
              "IU1:ORVU 19\tEquipment/unit type\t-\r\n"
              "IU1:ORVU 19,2M interface 1\tEquipment/unit name\ta,b\r\n");
}

TEST_F(SmallReport, EmptyReportExportsTheColumnLineOnly) {
    CRpvReport report(&core, nullptr, 1);
    ASSERT_EQ(report.Begin(), 0);
    CRPVCoreIBase* e = nullptr;
    RpvPosition pos = 0;
    EXPECT_EQ(report.GetContainer()->GetFirst(e, pos), static_cast<long>(static_cast<std::int32_t>(0x8000FFDEu)));
    EXPECT_EQ(report.Export("txt"), "Location\tName\tValue\r\n");
    EXPECT_EQ(EnumNodeCallback(0, 1, 0, 0, 0, 0, 0), 0);  // no report: stop
}

TEST_F(SmallReport, ContainersAreFreedWhenTheirReportGoes) {
    {
        CRpvReport a(&core, nullptr, 2), b(&core, nullptr, 2);
        Fill(a);
        Fill(b);
        Fill(b);  // a rebuild drops the old container
        EXPECT_EQ(core.GetContainerCount(), 2u);
    }
    EXPECT_EQ(core.GetContainerCount(), 0u);
}

TEST_F(SmallReport, PrintTextWrapsValuesAtTheValueColumn) {
    CRpvReport report(&core, nullptr, 2);
    Fill(report);
    sb.GetCfgListPtr()[0]->SetValueFromString("0123456789abcdefghij0123456789ABCDEFGHIJ");
    // 60 characters to a line, a tab counting as one.
    const auto fit = [](const std::string& s) { return std::min<std::size_t>(s.size(), 60); };
    const auto lines = report.BuildPrintText(fit);
    const std::string name = std::string(8, ' ') + "Equipment/unit name";  // 27 characters
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "\x01IU1:ORVU 19");
    EXPECT_EQ(lines[1], name + "\tHut 7, \"north\"");
    EXPECT_EQ(lines[3], "\x01IU1:ORVU 19,2M interface 1");
    EXPECT_EQ(lines[2], std::string(8, ' ') + "Equipment/unit type\t-");
    EXPECT_EQ(lines[4], name + "\t0123456789abcdefghij0123456789AB");
    EXPECT_EQ(lines[5], "\tCDEFGHIJ");
}

TEST(RpvWrap, ValueOfANameWithoutRoomStartsOnTheNextLine) {
    const auto fit = [](const std::string& s) { return std::min<std::size_t>(s.size(), 10); };
    std::vector<std::string> lines;
    CRpvReport::WrapPrintLine(lines, "        LongName", "abcdefghijklmnopq", fit);
    EXPECT_EQ(lines, (std::vector<std::string>{"        LongName", "\tabcdefghi", "\tjklmnopq"}));
    lines.clear();
    // Not even one value character fits at the value column: the value is not printed.
    const auto tabOnly = [](const std::string& s) { return s[0] == '\t' ? std::size_t{1} : s.size() - 1; };
    CRpvReport::WrapPrintLine(lines, "  Name", "xyz", tabOnly);
    EXPECT_EQ(lines, (std::vector<std::string>{"  Name\txy"}));
}

TEST(RpvPaginate, PagesOfTheGivenLength) {
    struct Case {
        int lines, perPage;
        std::vector<std::pair<int, int>> pages;
    };
    const Case cases[] = {
        {10, 4, {{0, 4}, {4, 4}, {8, 2}}},
        {8, 4, {{0, 4}, {4, 4}}},
        {3, 10, {{0, 3}}},
        {0, 4, {}},
        {5, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> got;
        for (const CRpvPage& p : CRpvReport::Paginate(c.lines, c.perPage)) got.emplace_back(p.m_nFirstLine, p.m_nLineCount);
        EXPECT_EQ(got, c.pages) << c.lines << " lines, " << c.perPage << " per page";
    }
}

}  // namespace
