// The contact status of the account, a contact e-mail it confirmed, and the
// revocation at the service of tokens signed out on this computer.
#include "store/WalletStore.h"

#include "model/Json.h"
#include "model/WalletViewUpdates.h"
#include "platform/Clock.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletService.h"
#include "store/WalletStoreLog.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
const QString revocationsItem = u"revocations"_s;
constexpr int revocationsPerPass = 10;
constexpr int revocationTimeoutMs = 8000;

// Whether a finished reply carries a whole HTTP answer: no error, or only
// the error Qt derives from a 4xx or 5xx status. A connection that broke,
// even after the status line, is a transport failure.
bool isHttpAnswer(const QNetworkReply *reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const QNetworkReply::NetworkError error = reply->error();
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}
} // namespace

QCoro::Task<void> WalletStore::loadVerification(CancelToken cancel)
{
    QPointer<WalletStore> self(this);
    const QString endpoint = this->endpoint();
    const QString token = this->clientToken();
    const qint64 generation = m_verificationGeneration;
    const ContactStatus status = co_await request<ContactStatus>(u"/v1/verification"_s, u"GET"_s, std::nullopt,
                                                                 std::nullopt, true, std::nullopt, cancel);
    cancel.check();
    // An answer for another session, or asked before a local change of what
    // it carries (outdateStatusReads), is stale: neither taken nor kept.
    if (!self || sessionChangedSince(endpoint, token) || generation != m_verificationGeneration)
        co_return;
    // The status and the run's confirmation change in one step, announced
    // after both are held: a confirmed run's first status never reads as
    // "waiting for confirmation" in between (which would close the sheets
    // and the question as a real wait does).
    const bool statusChanged = WalletViewUpdates::differs(std::optional(status), m_verification);
    // The PIN went while the window was locked (here or elsewhere): the lock
    // gives way to a run that waits for a one-time code, even when the
    // service still counts it as confirmed (a lock it never heard of).
    const bool droppedWhileLocked = status.pinEnabled == false && m_appLocked;
    if (droppedWhileLocked)
        m_confirmByCode = true;
    const bool confirmed = status.confirmedForRun.value_or(false) && !m_confirmByCode;
    const bool confirmedChanged = confirmed != m_runConfirmed;
    if (statusChanged)
        m_verification = status;
    m_runConfirmed = confirmed;
    // The first status asked after a return from an absence that reached
    // the lock's time judges it: the lock falls now if this status says it
    // is due (a run the service confirms, the PIN on), however the held one
    // looked at the return; otherwise the return was no lock, and a
    // confirmation begun before it goes on (lockFellSince). So does a status
    // read while the window is still away past the lock's time (a
    // confirmation made meanwhile has started the absence again). Judged
    // before anything of this status is announced: a lock it finds due has
    // fallen by then, so the run never reads as open on the way (no page
    // reloads, nothing held back is told, the dashboard stays hidden).
    const bool judging = std::exchange(m_absenceToJudge, false);
    if ((judging || awayPastLockTime()) && lockDue())
        lockRun();
    else if (judging)
        m_lockedAt = m_lockedAtBeforeReturn;
    if (statusChanged)
        Q_EMIT verificationChanged();
    if (confirmedChanged)
        Q_EMIT runConfirmedChanged();
    if (droppedWhileLocked)
        setAppLocked(false);
    // The service heard of the lock (this status was asked for after that,
    // or the generation would have changed) and still counts the run as
    // confirmed after a PIN or a code was sent for this lock: it was taken,
    // though its answer did not reach us. The window opens as the PIN would
    // open it. One sent before the lock fell (taken by the service after
    // it heard of the lock) opens nothing. Read while the window is away
    // past the lock's time, when the PIN was typed before that absence began,
    // the lock is due again, and falls anew.
    else if (m_appLocked && confirmed && !m_lockDelivery.unheard && m_confirmationSent) {
        if (!lockFallsAgainAfterLateConfirmation())
            setAppLocked(false);
    }
    if (confirmed && !status.pinRun.value_or(false) && reauthRequested())
        setReauthRequested(false);
}

void WalletStore::adoptConfirmedEmail(const QString &address)
{
    const QString lower = address.toLower();
    setEmail(lower);
    // The profile shows the account's address: the confirmed one from now
    // on, not the one the sign-in brought.
    if (std::optional<WalletUser> changed = user()) {
        changed->email = lower;
        setUser(changed);
    }
}

void WalletStore::saveRevocations(const QStringList &tokens, bool interactive)
{
    SecureStore::save(QString::fromUtf8(Json::write(QJsonValue(QJsonArray::fromStringList(tokens)))), revocationsItem, interactive);
}

QCoro::Task<void> WalletStore::retryRevocations()
{
    m_lastRevocationAttempt = ElapsedMark::now();
    QStringList pending;
    try {
        pending = pendingRevocations(false);
    } catch (...) {
        // A locked keychain: the next pass tries again.
        logFailure(lcWalletStore, "the tokens waiting for revocation were not read", std::current_exception());
        co_return;
    }
    QPointer<WalletStore> self(this);
    const QUrl logout(WalletService::base() + u"/auth/logout"_s, QUrl::StrictMode);
    for (const QString &token : pending.mid(0, revocationsPerPass)) {
        QNetworkRequest request(logout);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(revocationTimeoutMs);
        // An empty body still says "Content-Length: 0", as servers expect of a POST.
        QNetworkReply *reply = session()->sendCustomRequest(request, "POST", QByteArray());
        // However slowly an answer trickles in, a revocation ends within its
        // time: a sign-out holds a lock back only while it waits for one.
        const quint64 limit = Clock::instance().schedule(revocationTimeoutMs, reply, [reply] {
            if (!reply->isFinished())
                reply->abort();
        });
        co_await reply;
        Clock::instance().cancel(limit);
        if (!self) {
            reply->deleteLater();
            co_return;
        }
        const bool answered = isHttpAnswer(reply);
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        // No whole HTTP answer: the service is out of reach; try again later.
        if (!answered)
            co_return;
        if (code != 200 && code != 401)
            continue;
        // Re-read and write back in one turn, so a concurrent sign-out's
        // append is never lost.
        try {
            QStringList now = pendingRevocations(false);
            now.removeAll(token);
            saveRevocations(now, false);
        } catch (...) {
            // Revoked, but still listed: the next pass asks again, and the
            // service answers 401.
            logFailure(lcWalletStore, "a revoked token was not taken off the list", std::current_exception());
            co_return;
        }
    }
}
