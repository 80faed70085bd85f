/*
 * Keeps settings in an INI file through QSettings. Setting and removing a key both sync to disk
 * before emitting changed, so an observer can already ask written() about the outcome. Values read
 * back from the file lose some of their type, which boolean allows for.
 */
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString standardPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/com.velmorrant.wallet/defaults.conf");
}
} // namespace

UserDefaults &UserDefaults::standard()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static UserDefaults *defaults = new UserDefaults(standardPath());
    return *defaults;
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
{
    const QFileInfo info(filePath);
    QDir().mkpath(info.absolutePath());
    // Only the owner may list or enter the folder, even if it existed before with wider
    // permissions.
    QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_settings = new QSettings(filePath, QSettings::IniFormat, this);
}

UserDefaults::~UserDefaults() = default;

QVariant UserDefaults::value(const QString &key) const
{
    return m_settings->value(key);
}

QString UserDefaults::string(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool UserDefaults::boolean(const QString &key, bool fallback) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // A bool set in this process is still a bool; read from the INI file it comes back as text.
    // "1" or "yes" gives the fallback.
    const QString text = v.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return fallback;
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
    Q_EMIT changed(key);
}

bool UserDefaults::written() const
{
    // A file that does not read (FormatError) is written over all the same.
    return m_settings->status() != QSettings::AccessError;
}

void UserDefaults::remove(const QString &key)
{
    // QSettings also removes the keys below this one: removing "a" takes "a/b" too, yet changed
    // names only "a".
    m_settings->remove(key);
    m_settings->sync();
    Q_EMIT changed(key);
}

void UserDefaults::sync()
{
    m_settings->sync();
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}
