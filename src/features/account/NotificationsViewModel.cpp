#include "features/account/NotificationsViewModel.h"

#include "features/account/AccountPages.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "store/WalletFailure.h"
#include "store/WalletStore.h"

#include <QColor>

namespace NotificationRules {

bool hasUnread(const WalletNotificationsPage &page)
{
    return std::any_of(page.items.begin(), page.items.end(), [](const WalletNotification &n) { return !n.read; });
}

QStringList unreadIds(const WalletNotificationsPage &page)
{
    QStringList out;
    for (const WalletNotification &notification : page.items) {
        if (!notification.read)
            out.append(notification.id);
    }
    return out;
}

bool hasOlder(const WalletNotificationsPage &page)
{
    return page.nextBefore.has_value();
}

QString symbol(const WalletNotification &notification)
{
    if (notification.level == QLatin1String("error"))
        return QStringLiteral("exclamationmark.circle.fill");
    if (notification.level == QLatin1String("success"))
        return QStringLiteral("checkmark.circle.fill");
    return QStringLiteral("bell.fill");
}

} // namespace NotificationRules

NotificationsViewModel::NotificationsViewModel(QObject *parent)
    : QObject(parent)
{
    setStore(WalletStore::current());
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &NotificationsViewModel::pageChanged);
}

NotificationsViewModel::~NotificationsViewModel() = default;

void NotificationsViewModel::setStore(WalletStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    m_user = userId();
    if (!m_store)
        return;
    connect(m_store, &WalletStore::userChanged, this, &NotificationsViewModel::userChanged);
    connect(m_store, &WalletStore::busyChanged, this, &NotificationsViewModel::busyChanged);
    // A load that failed while the run waited for confirmation said so
    // only to the log: the page on show loads again.
    connect(m_store, &WalletStore::runConfirmedAgain, this, &NotificationsViewModel::restartJob);
}

QString NotificationsViewModel::userId() const
{
    return m_store && m_store->user() ? m_store->user()->id : QString();
}

bool NotificationsViewModel::busy() const
{
    return m_store && m_store->busy();
}

QVariantList NotificationsViewModel::items() const
{
    QVariantList out;
    if (!m_page)
        return out;
    for (const WalletNotification &n : m_page->items) {
        out.append(QVariantMap{
            {QStringLiteral("id"), n.id},
            {QStringLiteral("title"), L(n.title)},
            {QStringLiteral("message"), L(n.message)},
            {QStringLiteral("date"), WalletFormat::date(n.created)},
            {QStringLiteral("read"), n.read},
            {QStringLiteral("symbol"), NotificationRules::symbol(n)},
            {QStringLiteral("color"), n.color()},
            {QStringLiteral("error"), n.level == QLatin1String("error")},
            {QStringLiteral("review"), n.emailState == QLatin1String("REVIEW")},
        });
    }
    return out;
}

void NotificationsViewModel::setPage(std::optional<WalletNotificationsPage> page)
{
    m_page = std::move(page);
    Q_EMIT pageChanged();
}

void NotificationsViewModel::setBefore(std::optional<qint64> before)
{
    if (m_before == before)
        return;
    m_before = before;
    Q_EMIT beforeChanged();
    restartJob();
}

void NotificationsViewModel::appear()
{
    m_shown = true;
    m_page.reset();
    m_before.reset();
    m_user = userId();
    Q_EMIT pageChanged();
    Q_EMIT beforeChanged();
    restartJob();
}

void NotificationsViewModel::disappear()
{
    m_shown = false;
    m_job.cancel();
}

void NotificationsViewModel::older()
{
    if (m_page && m_page->nextBefore)
        setBefore(m_page->nextBefore);
}

void NotificationsViewModel::latest()
{
    setBefore(std::nullopt);
}

void NotificationsViewModel::restartJob()
{
    if (!m_shown)
        return;
    m_job.start([this](CancelToken token) { return poll(token); }, this);
}

void NotificationsViewModel::userChanged()
{
    const QString user = userId();
    if (user == m_user)
        return;
    m_user = user;
    // Nothing of the former account stays on screen.
    setPage(std::nullopt);
    if (m_before) {
        m_before.reset();
        Q_EMIT beforeChanged();
        restartJob();
    }
}

QCoro::Task<void> NotificationsViewModel::poll(CancelToken cancel)
{
    const QPointer<NotificationsViewModel> self(this);
    while (true) {
        co_await load(cancel);
        if (!self)
            co_return;
        co_await cancellableSleep(reloadIntervalMs, cancel);
        if (!self || cancel.isCancelled())
            co_return;
    }
}

QCoro::Task<void> NotificationsViewModel::load(CancelToken cancel)
{
    const QPointer<NotificationsViewModel> self(this);
    WalletStore *store = m_store;
    if (!store || !store->user()) {
        setPage(std::nullopt);
        co_return;
    }
    const QString asked = store->user()->id;
    std::optional<WalletNotificationsPage> page;
    std::exception_ptr failure;
    try {
        page = co_await Notifications::page(store, m_before);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || cancel.isCancelled() || userId() != asked)
        co_return;
    if (failure) {
        const WalletFailure what = WalletFailure::of(failure);
        if (!what.isCancellation() && m_store)
            m_store->setError(what.shownText());
        co_return;
    }
    setPage(std::move(page));
}

void NotificationsViewModel::markAll()
{
    if (!m_page || !m_store || m_store->busy())
        return;
    const QStringList ids = NotificationRules::unreadIds(*m_page);
    if (ids.isEmpty())
        return;
    WalletStore *store = m_store;
    const QPointer<NotificationsViewModel> self(this);
    store->perform([store, ids, self] { return markThenLoad(store, ids, self); });
}

void NotificationsViewModel::markRead(const QString &id)
{
    if (!m_store || m_store->busy())
        return;
    WalletStore *store = m_store;
    const QPointer<NotificationsViewModel> self(this);
    const QStringList ids{id};
    store->perform([store, ids, self] { return markThenLoad(store, ids, self); });
}

void NotificationsViewModel::open(const QString &id)
{
    if (!m_page || !m_store || m_store->busy())
        return;
    const auto it = std::find_if(m_page->items.begin(), m_page->items.end(), [&id](const WalletNotification &n) { return n.id == id; });
    if (it == m_page->items.end())
        return;
    WalletStore *store = m_store;
    const QPointer<NotificationsViewModel> self(this);
    const WalletNotification notification = *it;
    store->perform([store, notification, self] { return openThenLoad(store, notification, self); });
}

QCoro::Task<void> NotificationsViewModel::markThenLoad(WalletStore *store, QStringList ids, QPointer<NotificationsViewModel> page)
{
    co_await Notifications::read(store, ids);
    co_await reload(store, page);
}

QCoro::Task<void> NotificationsViewModel::openThenLoad(WalletStore *store, WalletNotification notification,
                                                       QPointer<NotificationsViewModel> page)
{
    co_await Notifications::open(store, notification);
    co_await reload(store, page);
}

QCoro::Task<void> NotificationsViewModel::reload(WalletStore *store, QPointer<NotificationsViewModel> page)
{
    if (page) {
        co_await page->load();
        co_return;
    }
    // The page is gone: its answer still brings the counter up to date.
    if (store->user())
        co_await Notifications::page(store, std::nullopt);
}
