#pragma once

#include "localization/BalanceCurrency.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <optional>

// --- request layer includes ---
#include "features/security/WalletUser.h"
#include "model/Json.h"
#include "platform/Cancellation.h"
#include "store/WalletTransport.h"

#include <QJsonObject>
#include <QUuid>
#include <QVariant>

// --- notices includes ---
#include "store/WalletConfirmation.h"
#include "store/WalletCornerNotice.h"

#include <QList>

class QQmlEngine;
class QJSEngine;

// The one observable application state. Created once in main() (or by a
// test), handed to QML as the singleton "WalletStore" with C++ ownership, and
// used on the main thread only. The class is split by concern over several
// .cpp files (WalletStore_<concern>.cpp).
class WalletStore : public QObject
{
    Q_OBJECT
    // Registered for QML by WalletStoreSingleton below.
    QML_ANONYMOUS

    // --- published values: session -------------------------------------
    Q_PROPERTY(bool browsingAsGuest READ browsingAsGuest NOTIFY browsingAsGuestChanged)
    // The signed-in account (a walletUser), or null.
    Q_PROPERTY(QVariant user READ userValue NOTIFY userChanged)
    Q_PROPERTY(bool showSignIn READ showSignIn WRITE setShowSignIn NOTIFY showSignInChanged)
    Q_PROPERTY(QString endpoint READ endpoint NOTIFY endpointChanged)

    // --- published values: notices -------------------------------------
    // Texts are absent when empty. error and the confirmation block the
    // window (noticeBlocking); a toast alone does not.
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QString toast READ toast WRITE setToast NOTIFY toastChanged)
    Q_PROPERTY(bool hasConfirmation READ hasConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(bool noticeBlocking READ noticeBlocking NOTIFY noticeBlockingChanged)
    Q_PROPERTY(int cornerNoticeCount READ cornerNoticeCount NOTIFY cornerNoticesChanged)

    // --- published values: display rates -------------------------------
    // The last accepted rates record is C++-only (displayRates()); QML sees
    // whether one is held. Readers re-validate it at every use.
    Q_PROPERTY(bool hasDisplayRates READ hasDisplayRates NOTIFY displayRatesChanged)
    Q_PROPERTY(bool displayRatesLoading READ displayRatesLoading NOTIFY displayRatesLoadingChanged)

public:
    explicit WalletStore(QObject *parent = nullptr);
    ~WalletStore() override;

    // The store QML sees; set by whoever creates it (main() or a test).
    static WalletStore *current();
    static WalletStore *create(QQmlEngine *, QJSEngine *);

    // --- request layer -------------------------------------------------

    // The one call to the service interface. T is a record (T::fromJson) or
    // std::optional<Record> (a JSON null answer gives none). path begins with
    // "/" and may hold a query; it is appended to the base unchanged (build
    // ids into it with WalletPaths). Fails with WalletClientError, with
    // CancelledError (the identity changed meanwhile, or cancel was
    // cancelled), or passes on JsonEncodeError, TransportError and
    // JsonDecodeError unchanged.
    template<typename T>
    QCoro::Task<T> request(QString path, QString method, std::optional<QJsonObject> body = {},
                           std::optional<QString> baseURL = {}, bool authenticated = true,
                           std::optional<QString> search = {}, CancelToken cancel = {});
    // The same call without decoding: the body of a 2xx answer.
    QCoro::Task<QByteArray> requestData(QString path, QString method, std::optional<QJsonObject> body,
                                        std::optional<QString> baseURL, bool authenticated,
                                        std::optional<QString> search, CancelToken cancel = {});

    // The current sign-in identity; request() drops answers that arrive
    // after it changed. Renewed when credentials are accepted and when guest
    // mode is entered, and nowhere else.
    QUuid identityGeneration() const { return m_identityGeneration; }
    void renewIdentityGeneration();

    bool browsingAsGuest() const { return m_browsingAsGuest; }
    void setBrowsingAsGuest(bool guest);
    const std::optional<WalletUser> &user() const { return m_user; }
    void setUser(const std::optional<WalletUser> &user);
    QVariant userValue() const;
    bool showSignIn() const { return m_showSignIn; }
    void setShowSignIn(bool show);
    // The base in use; empty until start() sets it.
    QString endpoint() const { return m_endpoint; }
    void setEndpoint(const QString &endpoint);
    // The bearer token of the signed-in account (not published).
    QString clientToken() const { return m_clientToken; }
    void setClientToken(const QString &token) { m_clientToken = token; }
    // The one HTTP session, made with the store and never replaced.
    QNetworkAccessManager *session() const { return m_session; }
    // Tokens still to revoke at the service (keychain item "revocations", a
    // JSON array of texts): empty when there is no item. Keychain failures
    // (WalletClientError) and a malformed item (JsonDecodeError) pass on.
    static QStringList pendingRevocations(bool interactive);

    // --- notices -------------------------------------------------------
    // Every assignment notifies, also when the value does not change.
    QString error() const { return m_error; }
    void setError(const QString &text);
    QString toast() const { return m_toast; }
    void setToast(const QString &text);
    const std::optional<WalletConfirmation> &confirmation() const { return m_confirmation; }
    bool hasConfirmation() const { return m_confirmation.has_value(); }
    void setConfirmation(std::optional<WalletConfirmation> confirmation);
    bool noticeBlocking() const { return !m_error.isEmpty() || m_confirmation.has_value(); }
    // Runs the pending question's action when id is the pending one and no
    // error is shown; the question is cleared before its action runs.
    void confirmNotice(const QUuid &id);
    // Drops the pending question when id is the pending one.
    void cancelConfirmation(const QUuid &id);

    const QList<WalletCornerNotice> &cornerNotices() const { return m_cornerNotices; }
    int cornerNoticeCount() const { return int(m_cornerNotices.size()); }
    void setCornerNotices(const QList<WalletCornerNotice> &notices);
    void appendCornerNotice(const WalletCornerNotice &notice);
    // Removes every notice with this id, keeping the order of the rest.
    void closeCornerNotice(const QString &id);
    // Closes the card's notice, then asks for its target (cornerNoticeOpened).
    void openCornerNotice(const WalletCornerNotice &notice);

    // --- display rates -------------------------------------------------
    const std::optional<BalanceDisplayRates> &displayRates() const { return m_displayRates; }
    bool hasDisplayRates() const { return m_displayRates.has_value(); }
    bool displayRatesLoading() const { return m_displayRatesLoading; }
    // Publish a new value; a value equal to the held one notifies nobody.
    // Used by the rate fetch (and by tests).
    void setDisplayRates(const std::optional<BalanceDisplayRates> &rates);
    void setDisplayRatesLoading(bool loading);
    // A view asks for fresh rates (force lifts only the store's waiting
    // intervals). Emits displayRatesRequested(force), which the rate fetch
    // answers; the views wait for nothing.
    Q_INVOKABLE void requestDisplayRates(bool force);

Q_SIGNALS:
    // --- session -------------------------------------------------------
    void browsingAsGuestChanged();
    void userChanged();
    void showSignInChanged();
    void endpointChanged();

    // --- notices -------------------------------------------------------
    void errorChanged();
    void toastChanged();
    void confirmationChanged();
    void noticeBlockingChanged();
    void cornerNoticesChanged();
    // A corner card was opened: show the notifications page or the latest
    // release notes.
    void cornerNoticeOpened(WalletCornerNotice::Target target);

    // --- display rates -------------------------------------------------
    void displayRatesChanged();
    void displayRatesLoadingChanged();
    void displayRatesRequested(bool force);

private:
    // --- request layer -------------------------------------------------
    QUuid m_identityGeneration = QUuid::createUuid();
    bool m_browsingAsGuest = false;
    std::optional<WalletUser> m_user;
    bool m_showSignIn = false;
    QString m_endpoint;
    QString m_clientToken;
    QNetworkAccessManager *m_session = WalletTransport::makeSession(this);

    // --- notices -------------------------------------------------------
    void announceBlocking(bool wasBlocking);
    QString m_error;
    QString m_toast;
    std::optional<WalletConfirmation> m_confirmation;
    QList<WalletCornerNotice> m_cornerNotices;

    // --- display rates -------------------------------------------------
    std::optional<BalanceDisplayRates> m_displayRates;
    bool m_displayRatesLoading = false;
};

// QML's "WalletStore" singleton is the store C++ made. Qt 6.4 would construct
// a second store for QML whenever the class itself is default-constructible,
// so the registration goes through this wrapper and its factory.
struct WalletStoreSingleton {
    Q_GADGET
    QML_FOREIGN(WalletStore)
    QML_NAMED_ELEMENT(WalletStore)
    QML_SINGLETON
public:
    static WalletStore *create(QQmlEngine *engine, QJSEngine *js) { return WalletStore::create(engine, js); }
};

// --- request layer ---------------------------------------------------------
template<typename T>
QCoro::Task<T> WalletStore::request(QString path, QString method, std::optional<QJsonObject> body,
                                    std::optional<QString> baseURL, bool authenticated,
                                    std::optional<QString> search, CancelToken cancel)
{
    const QByteArray data = co_await requestData(std::move(path), std::move(method), std::move(body), std::move(baseURL),
                                                 authenticated, std::move(search), std::move(cancel));
    co_return decodeJson<T>(data);
}
