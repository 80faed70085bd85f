#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

struct WalletCredentials;

// What the store needs of the web sign-in driver: one sign-in at a time with
// a provider ("google" or "yandex"), and the callback address handed over by
// the application. The real driver (the browser session with PKCE) implements
// it; until one is installed the store's placeholder refuses every sign-in.
class WalletSignInDriver
{
public:
    virtual ~WalletSignInDriver() = default;
    // The credentials of a completed sign-in; fails when it is refused,
    // cancelled or the code exchange fails.
    virtual QCoro::Task<WalletCredentials> signIn(QString provider) = 0;
    // Completes a waiting sign-in with its callback address: true when one
    // took it. Anything that is not the expected callback is ignored (false).
    // Never fails.
    virtual bool receive(const QUrl &url) = 0;
};
