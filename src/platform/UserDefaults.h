#pragma once

#include <QObject>
#include <QVariant>

class QSettings;

// The user's settings ("wallet.language", "cloudAccount", ...) in
// $XDG_CONFIG_HOME/com.velmorrant.wallet/defaults.conf, keys exactly as named.
// Every write through this object emits changed(key), so observers of a key
// hear about it. Main thread only.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The standard defaults of the process.
    static UserDefaults &standard();
    // A separate file (tests).
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    QVariant value(const QString &key) const;
    QString string(const QString &key) const; // empty when absent or not text
    bool boolean(const QString &key, bool fallback = false) const;
    bool contains(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes pending changes to disk.
    void sync();
    // The last write reached the file (false: a full disk, a file that
    // cannot be written).
    bool written() const;

    QString filePath() const;

Q_SIGNALS:
    void changed(const QString &key);

private:
    QSettings *m_settings;
};
