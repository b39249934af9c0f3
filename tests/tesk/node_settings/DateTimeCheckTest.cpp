// The installation pages' date-and-time check: which texts pass and which message refuses the others.
#include <gtest/gtest.h>

#include <string>

#include "node-settings/CfgPropertyPage.h"
#include "node-settings/NodeSettingsEnv.h"
#include "support/qt/ScriptedInteraction.h"
#include "tesk/TestNames.h"

namespace {

// One row of the table below. The message is a string id, and 0 doubles as the mark for texts that
// pass, so the test body needs no separate flag.
struct DateTimeCase {
    const char* date;
    const char* time;
    std::uint32_t message;  // 0: valid
};

class DateTimeCheck : public ::testing::TestWithParam<DateTimeCase> {};

TEST_P(DateTimeCheck, AcceptsOrRefusesWithItsMessage) {
    const DateTimeCase& c = GetParam();
    fw::test::ScriptedInteraction ui;
    // The answer is queued before the call because the refusal's message box opens inside
    // ValidateDateTime. A valid pair gets no answer, since nothing may be asked.
    if (c.message) ui.answerMessage(fw::IdOk);
    std::string date = c.date, time = c.time;
    EXPECT_EQ(CCfgPropertyPage::ValidateDateTime(date, time), c.message == 0);
    if (c.message) {
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, tesk::NsString(c.message));
        EXPECT_EQ(ui.messages()[0].helpContext, tesk::kNsHelpContext);
    } else {
        EXPECT_TRUE(ui.messages().empty());
    }
}

// The pairs sit at the edges: 2038-01-17 23:59:59 still passes, one second later is out of range.
// Month 13 and hour 24 are format errors, while 2021-02-30 has every field in range and gets the
// message for a day that does not exist. Two blank texts pass together; one blank text alone is
// refused with its own field's message.
INSTANTIATE_TEST_SUITE_P(
    Texts, DateTimeCheck,
    ::testing::Values(DateTimeCase{"", "", 0}, DateTimeCase{"  ", " ", 0},
                      DateTimeCase{"2038-01-17", "23:59:59", 0}, DateTimeCase{"1970-01-01", "00:00:00", 0},
                      DateTimeCase{" 2015-06-30 ", "12:34:56", 0},
                      DateTimeCase{"2038-01-18", "00:00:00", tesk::IDS_NS_DATE_RANGE},
                      DateTimeCase{"2038-02-01", "00:00:00", tesk::IDS_NS_DATE_RANGE},
                      DateTimeCase{"1969-12-31", "23:59:59", tesk::IDS_NS_DATE_RANGE},
                      DateTimeCase{"2020-13-01", "00:00:00", tesk::IDS_NS_DATE_FORMAT},
                      DateTimeCase{"2020-01-01", "24:00:00", tesk::IDS_NS_TIME_FORMAT},
                      DateTimeCase{"2021-02-30", "10:00:00", tesk::IDS_NS_DATE_INVALID},
                      // Texts that are no numbers at all are refused, not read as whatever was in memory.
                      DateTimeCase{"yesterday", "10:00:00", tesk::IDS_NS_DATE_FORMAT},
                      DateTimeCase{"2020-01-01", "noon", tesk::IDS_NS_TIME_FORMAT},
                      DateTimeCase{"2020-01", "10:00:00", tesk::IDS_NS_DATE_FORMAT},
                      DateTimeCase{"2020-01-01x", "10:00:00", tesk::IDS_NS_DATE_FORMAT},
                      DateTimeCase{"2020-01-01", "", tesk::IDS_NS_TIME_FORMAT},
                      DateTimeCase{"", "10:00:00", tesk::IDS_NS_DATE_FORMAT}),
    [](const ::testing::TestParamInfo<DateTimeCase>& i) {
        // The index keeps the names apart, as gtest needs, even where two pairs of texts reduce to
        // the same name.
        return tesktest::caseName(std::string(i.param.date) + "_" + i.param.time) + "_" +
               std::to_string(i.index);
    });

}  // namespace
