#include <gtest/gtest.h>

#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <string>

#include "alarms-performance/core/FmtRows.h"
#include "alarms-performance/core/PmDB.h"
#include "alarms-performance/core/PmRxLevel.h"
#include "base/NodeTime.h"
#include "commissioning/CmrReport.h"
#include "maintenance-tests/core/TstPaneTexts.h"
#include "shell/frame/PageHeader.h"
#include "SwmSwUnit.h"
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
    // A locale whose own date form differs: the program shows one form whatever the locale.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    CNodeTimeHandler h;
    std::string out;
};

// A node time is the node's own wall clock: every zone of this computer shows it as the node does, in
// the program's one date and time form.
TEST_F(NodeTime, FormatShowsTheNodesClockInEveryZone) {
    // 10:00:00 on 13 December 2026 by the node's clock.
    constexpr std::uint64_t kTen = 1797156000000ull;
    const struct {
        std::uint64_t ms;
        int kind;
        const char* text;
    } cases[] = {
        {0, 0, "01-01-1970"},
        {86400000u, 3, "00:00:00 02-01-1970"},
        {86400000u, 1, "00:00:00"},
        {0, 2, "00:00:00 01-01-1970"},
        {86400000u, 11, "00:00:00 02-01-1970"},
        {kTen, 6, "10:00:00 13-12-2026"},
        {kTen + 999, 1, "10:00:00"},
        {kTen, 0, "13-12-2026"},
        // Above 32 bits: 2^32 ms is 49 days, 17:02:47.296.
        {std::uint64_t{1} << 32, 3, "17:02:47 19-02-1970"},
    };
    for (const char* zone : {"UTC0", "JST-9", "EST5EDT", "EET-2EEST,M3.5.0/3,M10.5.0/4"}) {
        ScopedTz tz(zone);
        for (const auto& c : cases) {
            EXPECT_EQ(h.Format(out, c.kind, static_cast<std::uint32_t>(c.ms),
                               static_cast<std::uint32_t>(c.ms >> 32)),
                      c.text)
                << zone << " kind " << c.kind;
            EXPECT_EQ(CNodeTimeHandler::FormatWallClock(out, c.kind, c.ms), c.text)
                << zone << " kind " << c.kind;
        }
        // The alarm and performance views' own texts show the same clock.
        EXPECT_EQ(fmt::FormatNodeTime(kTen / 1000), "10:00:00 13-12-2026") << zone;
        EXPECT_EQ(base::nodeTimeText(kTen / 1000, "%H:%M:%S"), "10:00:00") << zone;
        // RX-level monitoring's start and read times.
        PmRxLevelValues values;
        values.startMs = kTen;
        values.readMs = kTen + 60000;
        const auto rows = PmRxLevelRows(values, [](std::uint64_t ms) {
            std::string text;
            return CNodeTimeHandler().Format(text, 3, static_cast<std::uint32_t>(ms),
                                             static_cast<std::uint32_t>(ms >> 32));
        });
        EXPECT_EQ(rows[0].value, "10:00:00 13-12-2026 (node clock)") << zone;
        EXPECT_EQ(rows[1].value, "10:01:00 13-12-2026 (node clock)") << zone;
    }
    ScopedTz tz("UTC0");
    for (int kind : {7, 8, 9, 10, 12, -1}) EXPECT_EQ(h.Format(out, kind, 0, 0), "") << kind;
}

// Every window, report and printout shows a moment in the one form: the alarm and performance
// windows, the test windows, RX-level monitoring, the software window, printouts and the
// commissioning report.
TEST_F(NodeTime, EveryWindowShowsOneDateAndTimeForm) {
    ScopedTz tz("UTC0");
    constexpr std::time_t kAt = 1700000000;  // 22:13:20 on 14 November 2023
    const std::string expected = "22:13:20 14-11-2023";
    std::tm fields{};
    gmtime_r(&kAt, &fields);
    const std::uint64_t ms = std::uint64_t{kAt} * 1000;
    const SLongTime swTime{static_cast<std::uint32_t>(ms >> 32), static_cast<std::uint32_t>(ms)};
    const struct {
        const char* where;
        std::string text;
    } cases[] = {
        {"node time", CNodeTimeHandler::FormatWallClock(out, 3, ms)},
        {"alarm rows", fmt::FormatNodeTime(kAt)},
        {"test windows' read time", mtst::ReadTimeText(kAt).substr(5)},
        {"printout header", CPrintAid::FormatPrintTime(kAt)},
        {"commissioning report", tesk::cmr::ProducedTime(fields)},
        {"software window", CSwmSwUnit::GetDate(swTime)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, expected) << c.where;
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
