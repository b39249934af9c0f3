/*
 * Runs the identification readers against a scripted node and checks the markup they report, the
 * product id they leave on the unit and the progress they announce. A test picks a unit by slot
 * name and executes a reader; the reader sends m:4,20,n commands, and the fake node answers from
 * its table or fails the ones listed as failing. The results then show up in the reader's own
 * text, in the hardware model the fixture shares with it, and in the list of commands sent.
 */
#include <gtest/gtest.h>

#include "HardwareModel.h"
#include "IdentReader.h"
#include "MedrinFakes.h"
#include "support/core/ScopedFakeClock.h"
#include "xml/XmlStyle.h"

using namespace medrin;
using namespace medrintest;

namespace {

struct Ident : ::testing::Test {
    ScopedFakeNode fake;
    testsupport::ScopedFakeClock clock;
    CHardwareModel model;
    std::vector<std::tuple<int, int, std::string>> progress;
    // The callback captures nothing, so the fixture travels as the void pointer and is cast back
    // to record each report in order.
    ProgressSink sink{this, [](void* c, int p, int t, const char* text) {
                          static_cast<Ident*>(c)->progress.emplace_back(p, t, text);
                      }};
    void SetUp() override {
        // The last number selects the field: 3 is the serial number, 1 and 2 the hardware code and
        // version, 4 and 5 the software ones. The padding on fields 3 and 5 is there to be
        // trimmed, so "S123  \r\n" must come out as "S123".
        fake.node.answers = {{"m:4,20,3", "S123  \r\n"}, {"m:4,20,1", "HWX 1"}, {"m:4,20,2", "R2A"},
                             {"m:4,20,4", "ZVR300102"}, {"m:4,20,5", "C0 "}};
        model.SetWaypoint("wp");
        auto ou = std::make_unique<CFe>(3, "ZentriVantor", "OU1A");
        ou->SetPresent(true);
        model.AddFe(std::move(ou));
        // Unit 4 is never marked present, which is what the missing-unit test relies on.
        model.AddFe(std::make_unique<CFe>(4, "PolviVantor", "OU2A"));
    }
};

TEST_F(Ident, ASoftwareReaderReadsFiveTrimmedValuesAndStoresThem) {
    CVantorSoftwareIdentReader r(&model);
    r.SetSlotName("OU1A");
    r.Execute(&sink);
    EXPECT_EQ(r.GetResult(),
              "<groupbody><grouplabel>OU1A: ZentriVantor</grouplabel>"
              "<item><label>Serial number: </label><value>S123</value></item>"
              "<item><label>HW product code: </label><value>HWX 1</value></item>"
              "<item><label>HW product version: </label><value>R2A</value></item>"
              "<item><label>SW product code: </label><value>ZVR300102</value></item>"
              "<item><label>SW product version: </label><value>C0</value></item></groupbody>");
    // The cast gives null both for no id and for an id without software data, so the assertion
    // below covers either case.
    const auto* id = dynamic_cast<const CSoftwareId*>(model.FindFe(3)->GetProductId());
    ASSERT_TRUE(id);
    EXPECT_EQ(id->GetSwVersion(), "C0");
    EXPECT_EQ(id->GetSerialNumber(), "S123");
    EXPECT_EQ(std::get<2>(progress.front()), "Reading identifications\nOU1A: Reading serial number");
    EXPECT_EQ(std::get<0>(progress.back()), 5);
    EXPECT_EQ(r.GetProgressTotal(), 5);
    EXPECT_EQ(r.GetTestingTime(), 5);
}

TEST_F(Ident, AFailedFirstReadGivesAllNotAvailableStillStoresTheIdAndAdvancesThree) {
    fake.node.failing = {"m:4,20,3"};
    CVantorProductIdentReader r(&model);
    r.SetSlotName("OU1A");
    r.Execute(&sink);
    const std::string out = r.GetResult();
    // The failing command goes out twice, and the total of two sends proves that no other command
    // followed it.
    EXPECT_EQ(std::count(fake.node.sent.begin(), fake.node.sent.end(), "m:4,20,3"), 2);
    EXPECT_EQ(fake.node.sent.size(), 2u);  // the later fields are skipped
    for (const char* label : {"Serial number: ", "HW product code: ", "HW product version: "})
        EXPECT_NE(out.find(std::string("<label>") + label + "</label><value>N/A</value>"), std::string::npos);
    const CProductId* id = model.FindFe(3)->GetProductId();
    ASSERT_TRUE(id);
    EXPECT_FALSE(dynamic_cast<const CSoftwareId*>(id));
    EXPECT_EQ(id->GetHwCode(), "N/A");
    EXPECT_TRUE(r.HasError());
    // Skipped fields still count as steps, so progress ends at the full three.
    EXPECT_EQ(std::get<0>(progress.back()), 3);
}

TEST_F(Ident, AFailedSoftwareReadIsSaidWithTheReasonAndKeptOnTheUnit) {
    fake.node.failing = {"m:4,20,4"};
    CVantorSoftwareIdentReader r(&model);
    r.SetSlotName("OU1A");
    r.Execute(&sink);
    const std::string out = r.GetResult();
    EXPECT_NE(out.find("<value>R2A</value>"), std::string::npos);
    EXPECT_NE(out.find("<messagebody><br />OU1A: SW product code not read: no answer to m:4,20,4<br />OU1A: SW "
                       "product version not read: not asked after the failed reading above</messagebody>"),
              std::string::npos)
        << out;
    // Two entries: the software code that failed and the version that was then not asked.
    EXPECT_EQ(model.GetUnread().size(), 2u);
    // The unit keeps the reason of the read that really failed, not the follow-up "not asked"
    // text.
    EXPECT_EQ(model.FindFe(3)->GetIdUnreadReason(), "no answer to m:4,20,4");
    // A later run that reads all clears it.
    fake.node.failing.clear();
    r.Execute(&sink);
    EXPECT_EQ(model.FindFe(3)->GetIdUnreadReason(), "");
}

TEST_F(Ident, AMissingUnitGetsOneItemAndNoCommand) {
    CIdentReader r(&model);
    r.SetSlotName("OU2A");
    r.Execute(&sink);
    EXPECT_EQ(r.GetResult(),
              "<groupbody><grouplabel>OU2A: PolviVantor</grouplabel>"
              "<item><label>Unit is missing.</label><value></value></item></groupbody>");
    EXPECT_TRUE(fake.node.sent.empty());
    EXPECT_EQ(r.GetProgressTotal(), 0);
}

TEST_F(Ident, AContainerOfReadersCoversTheirRanges) {
    CContainerTestCase c(&model, false);
    auto a = std::make_unique<CVantorProductIdentReader>(&model);
    a->SetSlotName("OU1A");
    auto b = std::make_unique<CVantorSoftwareIdentReader>(&model);
    b->SetSlotName("OU1A");
    c.AddTest(std::move(a));
    c.AddTest(std::move(b));
    // Three steps of the product reader plus five of the software reader; the last report must be
    // 8, not 5, so the second reader's steps are counted on from the first's.
    EXPECT_EQ(c.GetProgressTotal(), 8);
    c.Execute(&sink);
    EXPECT_EQ(std::get<0>(progress.back()), 8);
}

// Whatever bytes a node answers, the report stays well-formed XML: control characters become '?',
// bytes that are no UTF-8 are read as Latin-1, markup characters are escaped.
TEST_F(Ident, AnyAnswerBytesKeepTheReportWellFormed) {
    struct Case {
        const char* answer;
        const char* shown;
    };
    // The first literal is split because "\x1f7" would be read as one hex escape. In the surrogate
    // case each byte is converted by itself: ED, A0, 80 become C3 AD, C2 A0, C2 80. The tab in the
    // last case is a control character that stays as it is.
    const Case cases[] = {
        {"S\x01\x1f"
         "7",
         "S??7"},
        {"Caf\xe9 \xff", "Caf\xc3\xa9 \xc3\xbf"},
        {"ok \xc3\xa9", "ok \xc3\xa9"},                // UTF-8 stays
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},  // a surrogate is no character
        {"a<b>&'\"\tc", "a&lt;b&gt;&amp;&apos;&quot;\tc"},
    };
    for (const Case& c : cases) {
        // Only the serial number changes; the other fields keep the fixture's answers.
        fake.node.answers["m:4,20,3"] = c.answer;
        CVantorProductIdentReader r(&model);
        r.SetSlotName("OU1A");
        r.Execute(&sink);
        EXPECT_TRUE(xmlx::isWellFormed(r.GetResultXml())) << c.answer;
        EXPECT_NE(r.GetResult().find(std::string("<value>") + c.shown + "</value>"), std::string::npos)
            << c.answer << " -> " << r.GetResult();
    }
}

}  // namespace
