#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The signed-in account. Every key is required; name and email may be empty.
class WalletUser
{
    Q_GADGET
    QML_VALUE_TYPE(walletUser)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString email MEMBER email CONSTANT)
    Q_PROPERTY(bool identityHidden READ identityHidden CONSTANT)
    Q_PROPERTY(QString accountTitle READ accountTitle CONSTANT)

public:
    QString id;
    QString name;
    QString email;

    // Neither a name nor an e-mail (nothing trimmed: a blank name counts).
    bool identityHidden() const { return name.isEmpty() && email.isEmpty(); }
    // The trimmed name, else a real e-mail (not a social sign-in
    // placeholder), else the localised "Аккаунт VELMORRANT".
    QString accountTitle() const;
    // An address made up for a social sign-in: ends with "@" and the
    // placeholder domain of the build.
    static bool isPlaceholderEmail(const QString &email);

    static WalletUser fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const WalletUser &) const = default;
};

// The answer of GET "/auth/me".
struct WalletIdentityResponse {
    WalletUser user;

    static WalletIdentityResponse fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};
