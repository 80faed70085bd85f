#include "platform/ServiceTime.h"

#include "platform/Clock.h"

#include <QDateTime>
#include <QTimeZone>

namespace {
// The latest time the service said, with the boot clock then and the clock
// that gave it.
struct Said {
    const Clock *clock = nullptr;
    double seconds = 0;
    qint64 boot = 0;
};

std::optional<Said> &said()
{
    static std::optional<Said> latest;
    return latest;
}
} // namespace

namespace ServiceTime {

void heard(const QByteArray &date)
{
    // "Sun, 06 Nov 1994 08:49:37 GMT": read field by field in UTC, whatever
    // this computer's zone and language.
    const QList<QByteArray> parts = date.trimmed().split(' ');
    if (parts.size() != 6 || parts[5] != "GMT")
        return;
    static const QList<QByteArray> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    bool dayRead = false;
    bool yearRead = false;
    const QDate day(parts[3].toInt(&yearRead), int(months.indexOf(parts[2])) + 1, parts[1].toInt(&dayRead));
    const QTime time = QTime::fromString(QString::fromLatin1(parts[4]), QStringLiteral("HH:mm:ss"));
    if (!dayRead || !yearRead || !day.isValid() || !time.isValid())
        return;
    heard(double(QDateTime(day, time, QTimeZone::utc()).toSecsSinceEpoch()));
}

void heard(double seconds)
{
    // Its Date says the second only: a time carried on past it stays.
    if (const std::optional<double> carried = now(); carried && *carried >= seconds)
        return;
    const Clock &clock = Clock::instance();
    said() = Said{&clock, seconds, clock.bootMs()};
}

std::optional<double> now()
{
    const Clock &clock = Clock::instance();
    const std::optional<Said> &latest = said();
    if (!latest || latest->clock != &clock)
        return std::nullopt;
    return latest->seconds + double(clock.bootMs() - latest->boot) / 1000.0;
}

void newRun()
{
    said().reset();
}

} // namespace ServiceTime
