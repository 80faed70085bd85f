/*
 * Answers for a computer without biometry: no name, a prompt that gives false without asking, and
 * nothing remembered. QML gets one shared instance, which C++ owns.
 */
#include "platform/WalletAppLock.h"

#include <QJSEngine>

WalletAppLock *WalletAppLock::create(QQmlEngine *, QJSEngine *)
{
    static WalletAppLock *lock = new WalletAppLock;
    QJSEngine::setObjectOwnership(lock, QJSEngine::CppOwnership);
    return lock;
}

std::optional<QString> WalletAppLock::biometryName()
{
    return std::nullopt;
}

QCoro::Task<bool> WalletAppLock::authenticate(QString)
{
    co_return false;
}

void WalletAppLock::remember(const QString &, const std::optional<QString> &)
{
    // No biometry, so no PIN is ever stored.
}
