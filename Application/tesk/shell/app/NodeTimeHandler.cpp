#include "shell/app/NodeTimeHandler.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include "base/NodeTime.h"
#include "ui/Text.h"

namespace {

// The locale's time with seconds and without a zone name.
QString timeText(const QTime& t) {
    QString f = QLocale().timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return QLocale().toString(t, f.trimmed());
}

}  // namespace

namespace {

std::string& compose(std::string& out, int kind, const std::tm& tm) {
    const QDate d(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const QTime t(tm.tm_hour, tm.tm_min, tm.tm_sec);
    const std::string dateText = fw::fromQ(QLocale().toString(d, QLocale::ShortFormat));
    if (kind == 0) {
        out = dateText;
    } else if (kind == 1) {
        out = fw::fromQ(timeText(t));
    } else {
        out = fw::fromQ(timeText(t)) + " " + dateText;
    }
    return out;
}

bool hasText(int kind) {
    const bool date = kind == 0 || (kind >= 2 && kind <= 6) || kind == 11;
    const bool time = kind >= 1 && (kind <= 6 || kind == 11);
    return date || time;
}

}  // namespace

std::string& CNodeTimeHandler::Format(std::string& out, int kind, std::uint32_t low, std::uint32_t high) {
    return FormatWallClock(out, kind, (std::uint64_t{high} << 32) | low);
}

std::string& CNodeTimeHandler::FormatWallClock(std::string& out, int kind, std::uint64_t nodeTime) {
    out.clear();
    if (!hasText(kind)) return out;
    std::tm tm{};
    if (!base::nodeTimeFields(nodeTime / 1000, tm)) return out;
    return compose(out, kind, tm);
}

void CNodeTimeHandler::GetFormat(int kind, std::string& format) {
    if (kind == 0)
        format = "%d-%m-%Y";
    else if (kind == 1)
        format = "%H:%M:%S";
    else if ((kind >= 2 && kind <= 6) || kind == 11)
        format = "%H:%M:%S %d-%m-%Y";
}

int CNodeTimeHandler::MsToSeconds(std::uint32_t reference, std::uint32_t high, std::uint32_t low,
                                  std::uint32_t* seconds) {
    if (seconds) *seconds = base::nodeShortTimeToSeconds(reference, high, low, 0);
    return 0;
}

int CNodeTimeHandler::MsToSecondsWithTolerance(std::uint32_t reference, std::uint32_t high, std::uint32_t low,
                                               std::uint32_t* seconds) {
    if (seconds) *seconds = base::nodeShortTimeToSeconds(reference, high, low, kToleranceMs);
    return 0;
}
