// Start, launch phases and stop.
#include "store/WalletStore.h"

#include "localization/L.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletService.h"
#include "store/WalletStoreLog.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 settleDelayMs = 100;
constexpr qint64 minimumWithUserMs = 1500;
constexpr qint64 minimumWithoutUserMs = 3500;
constexpr qint64 pollIntervalMs = 5000;

// The result of the token read on the worker thread: the text, or the failure.
struct TokenRead
{
    QString token;
    std::exception_ptr failure;
};

QString legacyConnectionText()
{
    return Lraw("Прежнее подключение больше не поддерживается в этой версии. Войдите в свой Dodazu. Сохранённые данные не удалены.");
}

// A sleep whose cancellation (the store going away) only ends it early.
QCoro::Task<void> sleepIgnoringCancel(qint64 ms, QObject *owner)
{
    try {
        co_await cancellableSleep(ms, CancelToken::make(owner));
    } catch (const CancelledError &) {
    }
}

TokenRead readToken()
{
    try {
        return {SecureStore::read(u"cloud"_s, true).value_or(QString()), nullptr};
    } catch (...) {
        return {QString(), std::current_exception()};
    }
}
} // namespace

void WalletStore::startInBackground()
{
    start();
}

QCoro::Task<void> WalletStore::start()
{
    if (m_hasStarted)
        co_return;
    m_hasStarted = true;
    setIsStarting(true);
    const qint64 began = Clock::instance().monotonicMs();
    QPointer<WalletStore> self(this);

    co_await nextTurn();
    if (!self)
        co_return;
    co_await sleepIgnoringCancel(settleDelayMs, this);
    if (!self)
        co_return;
    setLaunchPhase(WalletLaunchPhase::Phase::Connecting);

    UserDefaults &defaults = UserDefaults::standard();
    const QString serverURL = defaults.string(u"serverURL"_s);
    const bool cloudAccount = defaults.boolean(u"cloudAccount"_s);

    bool running = false;
    if (cloudAccount) {
        setEndpoint(WalletService::base());
        // The keychain may take its time (or ask the customer): off the main thread.
        const TokenRead read = co_await QtConcurrent::run(readToken);
        if (!self)
            co_return;
        if (read.failure && !clientToken().isEmpty()) {
            // A sign-in has just given this identity its token (and saved
            // it): the launch goes on with it, or the account would stay with
            // no status and nothing asking for one.
            WalletFailure::of(read.failure).log(lcWalletStore, "the saved sign-in was not read back");
            setLaunchPhase(WalletLaunchPhase::Phase::Syncing);
            running = true;
        } else if (read.failure) {
            const WalletFailure what = WalletFailure::of(read.failure);
            // Whoever signed in is not known to be here: nothing kept of the
            // account shows.
            leaveKeptEmailOut();
            if (!what.isCancellation()) {
                m_notices->setError(what.shownText());
                setConnected(false);
            }
        } else {
            // No sign-in is kept (the item is gone): nor is its account here.
            if (read.token.isEmpty() && clientToken().isEmpty())
                leaveKeptEmailOut();
            setClientToken(read.token);
            setLaunchPhase(WalletLaunchPhase::Phase::Syncing);
            running = true;
        }
    } else if (!serverURL.isEmpty()) {
        m_notices->setError(WalletFailure::of(std::make_exception_ptr(WalletClientError::message(legacyConnectionText()))).shownText());
        setConnected(false);
    } else {
        setBrowsingAsGuest(true);
        setEndpoint(WalletService::base());
        setLaunchPhase(WalletLaunchPhase::Phase::Syncing);
        running = true;
    }

    if (running) {
        if (!m_polling.isRunning())
            m_polling.start([this](CancelToken token) { return pollLoop(token, pollIntervalMs); }, this);
        if (!m_pollingRefreshInProgress) {
            m_pollingRefreshInProgress = true;
            std::exception_ptr failure;
            try {
                // Under the polling job's token: a stop() meanwhile aborts it.
                co_await refresh(m_polling.token());
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            m_pollingRefreshInProgress = false;
            const WalletFailure what = WalletFailure::of(failure);
            if (failure && !what.isCancellation()) {
                // The account stays closed on the screen that says the service
                // cannot be reached and that it tries again, or on the
                // confirmation: no card says so a second time above it.
                // The launch says its own failure (the pages' are held back).
                if (failureStaysOffScreen(failure))
                    what.log(lcWalletStore, "the launch could not read the run's status");
                else
                    m_notices->setError(what.shownText());
                setConnected(false);
            }
        }
    }

    const qint64 minimum = user() ? minimumWithUserMs : minimumWithoutUserMs;
    const qint64 elapsed = Clock::instance().monotonicMs() - began;
    if (elapsed < minimum) {
        co_await sleepIgnoringCancel(minimum - elapsed, this);
        if (!self)
            co_return;
    }
    setIsStarting(false);
    startupRevocationPass();
}

QCoro::Task<void> WalletStore::startupRevocationPass()
{
    // A job of its own: start() does not wait for it.
    QPointer<WalletStore> self(this);
    co_await nextTurn();
    if (self)
        co_await retryRevocations();
}

void WalletStore::stop()
{
    setConfirmation(std::nullopt);
    m_hasStarted = false;
    m_polling.cancel();
}

void WalletStore::leaveKeptEmailOut()
{
    if (m_email.isEmpty())
        return;
    m_email.clear();
    Q_EMIT emailChanged();
}
