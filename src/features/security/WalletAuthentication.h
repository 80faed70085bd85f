#pragma once

#include "store/WalletSignInDriver.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class WalletStore;

// The web sign-in: PKCE (S256) with a random state, the service's start page
// in the system browser, the callback "velmorrantwallet://oauth?..." handed
// over by the application (receive()), and the exchange of the one-time code
// for credentials on the store's HTTP session. One sign-in at a time; a
// generation number ties late answers to the sign-in that asked.
// The verifier, the state, the code and the token are never logged.
class WalletAuthentication final : public QObject, public WalletSignInDriver
{
    Q_OBJECT

public:
    // Opens an address in the system browser; false when it could not.
    using Opener = std::function<bool(const QUrl &)>;

    // opener empty: QDesktopServices::openUrl.
    explicit WalletAuthentication(WalletStore *store, Opener opener = {}, QObject *parent = nullptr);
    ~WalletAuthentication() override;

    QCoro::Task<WalletCredentials> signIn(QString provider) override;
    bool receive(const QUrl &url) override;
    // Opens the waiting sign-in's start page once more.
    void openInBrowser();
    // Ends the running sign-in, whatever it is doing.
    void cancel();
    bool waiting() const { return bool(m_pending); }

    // The start page on the service's web site (WALLET_WEB_SITE, or the
    // development override).
    static QUrl startPage();
    // Development builds and tests: the web site in place of the build's.
    static void overrideWebSite(const QString &site);

    // The pure parts, for tests.
    static QString base64Url(const QByteArray &bytes);
    static QString challengeFor(const QString &verifier);
    // The one "state" item of a callback of this scheme and host, or none.
    static std::optional<QString> callbackState(const QUrl &url);

    struct Callback;

Q_SIGNALS:
    void waitingChanged();

private:
    void finish(std::optional<QUrl> url);

    QPointer<WalletStore> m_store;
    Opener m_opener;
    qint64 m_generation = 0;
    std::shared_ptr<Callback> m_pending;
    QUrl m_pendingURL;
    QString m_expectedState;
};

// The waiting sign-in's callback: filled once, perhaps before anyone waits.
struct WalletAuthentication::Callback
{
    std::optional<std::optional<QUrl>> result;
    std::coroutine_handle<> waiter;

    struct Awaiter
    {
        std::shared_ptr<Callback> callback;
        bool await_ready() const noexcept { return callback->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { callback->waiter = handle; }
        std::optional<QUrl> await_resume() const { return *callback->result; }
    };
};
