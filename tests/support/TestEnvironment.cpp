/*
 * Sets process-wide conditions for a test: the defaults folder, the interface language and the
 * time zone.
 */
#include "TestEnvironment.h"

#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <QtGlobal>
#include <unicode/timezone.h>

void isolateUserDefaults()
{
    // Static, so the folder lasts until the process exits and repeated calls give the same path.
    static QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
}

void setInterfaceLanguage(const QString &code)
{
    UserDefaults::standard().setValue(QStringLiteral("wallet.language"), code);
}

void setTestTimeZone(const char *zone)
{
    qputenv("TZ", zone);
    // ICU keeps a default zone of its own, and adoptDefault takes ownership of the new object.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
}
