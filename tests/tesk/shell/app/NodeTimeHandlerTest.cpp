#include <gtest/gtest.h>

#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <string>

#include "alarms-performance/core/PmDB.h"
#include "shell/app/NodeTimeHandler.h"

namespace {

class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

class NodeTime : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    CNodeTimeHandler h;
    std::string out;
};

TEST_F(NodeTime, FormatShowsLocalTimeOnBothSidesOfGreenwich) {
    const struct {
        const char* tz;
        std::uint32_t low;
        int kind;
        const char* text;
    } cases[] = {
        {"UTC0", 0, 0, "01/01/1970"},
        {"UTC0", 86400000u, 3, "00:00:00 02/01/1970"},
        {"UTC0", 86400000u, 1, "00:00:00"},
        // Five hours west: the node's midnight is the evening before.
        {"EST5", 0, 2, "19:00:00 31/12/1969"},
        {"EST5", 86400000u, 11, "19:00:00 01/01/1970"},
        // Two hours east: the morning of the same day.
        {"EET-2", 0, 6, "02:00:00 01/01/1970"},
        {"EET-2", 86400000u, 0, "02/01/1970"},
    };
    for (const auto& c : cases) {
        ScopedTz tz(c.tz);
        EXPECT_EQ(h.Format(out, c.kind, c.low, 0), c.text) << c.tz << " kind " << c.kind;
    }
    ScopedTz tz("UTC0");
    for (int kind : {7, 8, 9, 10, 12, -1}) EXPECT_EQ(h.Format(out, kind, 0, 0), "") << kind;
    // Above 32 bits: 2^32 ms is 49 days, 17:02:47.296.
    EXPECT_EQ(h.Format(out, 3, 0, 1), "17:02:47 19/02/1970");
}

TEST_F(NodeTime, GetFormatByKind) {
    std::string f = "keep";
    h.GetFormat(9, f);
    EXPECT_EQ(f, "keep");
    h.GetFormat(0, f);
    EXPECT_EQ(f, "%d-%m-%Y");
    h.GetFormat(1, f);
    EXPECT_EQ(f, "%H:%M:%S");
    for (int kind : {2, 3, 4, 5, 6, 11}) {
        f.clear();
        h.GetFormat(kind, f);
        EXPECT_EQ(f, "%H:%M:%S %d-%m-%Y") << kind;
    }
}

TEST_F(NodeTime, SecondsAcrossThe32BitWrap) {
    constexpr std::uint32_t kHour = 3600000;
    const struct {
        std::uint32_t ref, high, low, seconds;
        bool tolerant;
    } cases[] = {
        {1000, 1, 500, 4294967, false},         // before the reference: its span
        {1000, 1, 2000, 2, false},              // after the reference: taken before the low word wrapped
        {1000, 0, 2000, 2, false},              // no earlier span
        {1000, 2, 1000, 8589935, false},        // the reference's own moment: its span
        {3000000, 1, 500000, 4295467, true},    // 2 500 000 ms old: still the reference's span
        {10 * kHour, 1, kHour, 4298567, true},  // nine hours old: the reference's span, not 49.7 days earlier
        {3000000, 1, 3500000, 4298467, true},   // half a second ahead: the node's clock runs ahead
        {1000, 1, 1000 + 2400000, 4297368, true},  // 40 minutes ahead: still a clock ahead
        {1000, 1, 0xFFFFF000u, 4294963, true},     // far ahead: taken before the wrap
        {3000000, 0, 500000, 500, true},
    };
    for (const auto& c : cases) {
        std::uint32_t s = 0;
        const int r = c.tolerant ? h.MsToSecondsWithTolerance(c.ref, c.high, c.low, &s)
                                 : h.MsToSeconds(c.ref, c.high, c.low, &s);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(s, c.seconds) << c.ref << " " << c.high << " " << c.low;
        // The performance records' decoder reads the same time from the same words.
        EXPECT_EQ(PmShortTimeToSeconds((std::uint64_t{c.high} << 32) | c.ref, c.low, !c.tolerant), c.seconds);
    }
    std::uint32_t s = 0;
    // The quotient's low 32 bits (the reference's own moment: its span).
    h.MsToSeconds(0, 0xFFFFFFFFu, 0, &s);
    EXPECT_EQ(s, static_cast<std::uint32_t>(((std::uint64_t{0xFFFFFFFF} << 32)) / 1000));
}

}  // namespace
