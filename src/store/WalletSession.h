#pragma once

#include "model/WalletUser.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <optional>

// Who uses the program: a guest, a signed-in account or nobody yet. Changed
// only by the store's session transitions; each value notifies on change.
class WalletSession : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool browsingAsGuest READ browsingAsGuest NOTIFY browsingAsGuestChanged)
    // The signed-in account (a walletUser), or null.
    Q_PROPERTY(QVariant user READ userValue NOTIFY userChanged)

public:
    explicit WalletSession(QObject *parent = nullptr) : QObject(parent) {}

    bool browsingAsGuest() const { return m_browsingAsGuest; }
    void setBrowsingAsGuest(bool guest);
    const std::optional<WalletUser> &user() const { return m_user; }
    void setUser(const std::optional<WalletUser> &user);
    QVariant userValue() const;

Q_SIGNALS:
    void browsingAsGuestChanged();
    void userChanged();

private:
    bool m_browsingAsGuest = false;
    std::optional<WalletUser> m_user;
};
