#include "features/account/HistoryViewModel.h"
#include "model/WalletFormat.h"

#include "features/account/AccountPages.h"
#include "features/account/HistoryExport.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/Clock.h"
#include "store/WalletFailure.h"
#include "store/WalletStore.h"

HistoryViewModel::HistoryViewModel(QObject *parent)
    : QObject(parent)
{
    setStore(WalletStore::current());
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &HistoryViewModel::stateChanged);
}

HistoryViewModel::~HistoryViewModel() = default;

void HistoryViewModel::setStore(WalletStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (!m_store)
        return;
    connect(m_store, &WalletStore::snapshotChanged, this, &HistoryViewModel::reloadIfChanged);
    connect(m_store, &WalletStore::userChanged, this, &HistoryViewModel::reloadIfChanged);
    connect(m_store, &WalletStore::accountChanged, this, &HistoryViewModel::startOver);
    connect(m_store, &WalletStore::busyChanged, this, &HistoryViewModel::stateChanged);
    // A load that failed while the run waited for confirmation said so
    // only to the log: the page on show loads again.
    connect(m_store, &WalletStore::runConfirmedAgain, this, [this] {
        m_reloadKey.clear();
        reloadIfChanged();
    });
}

void HistoryViewModel::startOver()
{
    m_rows.clear();
    m_total = 0;
    m_page = 1;
    m_window = HistoryRules::Window();
    if (!m_query.isEmpty()) {
        m_query.clear();
        Q_EMIT queryChanged();
    }
    Q_EMIT listChanged();
    Q_EMIT stateChanged();
    reloadIfChanged();
}

void HistoryViewModel::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    setPage(1);
    reloadIfChanged();
}

void HistoryViewModel::setFilter(const QString &filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    Q_EMIT stateChanged();
    setPage(1);
    reloadIfChanged();
}

void HistoryViewModel::setPage(qint64 page)
{
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT listChanged();
    Q_EMIT stateChanged();
}

QVariantList HistoryViewModel::rowsValue() const
{
    QVariantList out;
    out.reserve(m_rows.size());
    for (const WalletOperation &operation : m_rows)
        out.append(QVariant::fromValue(operation));
    return out;
}

bool HistoryViewModel::canGoBack() const
{
    return HistoryRules::hasPreviousPage(m_page) && !m_loading;
}

bool HistoryViewModel::canGoForward() const
{
    return HistoryRules::hasNextPage(m_page, m_total) && !m_loading;
}

bool HistoryViewModel::exportEnabled() const
{
    return m_total > 0 && !(m_store && m_store->busy());
}

QString HistoryViewModel::pagerText() const
{
    return L("Страница {0} · Всего операций: {1}", WalletFormat::count(m_page), WalletFormat::count(m_total));
}

QVariantList HistoryViewModel::kinds() const
{
    QVariantList out;
    for (const HistoryRules::Kind &kind : HistoryRules::kinds())
        out.append(QVariantMap{{QStringLiteral("key"), kind.key},
                               {QStringLiteral("title"), HistoryRules::kindTitle(kind)},
                               {QStringLiteral("selected"), kind.key == m_filter}});
    return out;
}

void HistoryViewModel::appear()
{
    m_shown = true;
    m_reloadKey.clear();
    reloadIfChanged();
}

void HistoryViewModel::disappear()
{
    m_shown = false;
    m_job.cancel();
    setLoading(false, m_loadingOwner);
}

void HistoryViewModel::previous()
{
    if (canGoBack())
        setPage(m_page - 1);
    reloadIfChanged();
}

void HistoryViewModel::next()
{
    if (canGoForward())
        setPage(m_page + 1);
    reloadIfChanged();
}

void HistoryViewModel::exportCsv()
{
    if (!m_store || !exportEnabled())
        return;
    WalletStore *store = m_store;
    const HistoryExport::Listing listing{m_filter, m_query};
    store->perform([store, listing] { return HistoryExport::exportFromStore(store, listing); });
}

void HistoryViewModel::reloadIfChanged()
{
    if (!m_shown)
        return;
    const QList<WalletOperation> recent = m_store ? m_store->snapshot().transactions : QList<WalletOperation>();
    // A page read before an action on an order (its cancellation) may list
    // it as it was: read again after it, as after a change of the state.
    const QString key = HistoryRules::reloadKey(m_page, m_filter, m_query, recent)
                        + (m_store && m_store->user() ? m_store->user()->id : QString()) + u'|'
                        + QString::number(m_store ? m_store->localActions().acts() : 0);
    if (key == m_reloadKey)
        return;
    m_reloadKey = key;
    const quint64 run = ++m_runs;
    m_job.start([this, run](CancelToken token) { return load(token, run); }, this);
}

void HistoryViewModel::setLoading(bool on, quint64 run)
{
    if (run != m_loadingOwner)
        return;
    if (m_loading == on)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
    Q_EMIT stateChanged();
}

QCoro::Task<void> HistoryViewModel::load(CancelToken cancel, quint64 run)
{
    const QPointer<HistoryViewModel> self(this);
    WalletStore *store = m_store;
    if (!store || !store->user()) {
        m_rows.clear();
        m_total = 0;
        Q_EMIT listChanged();
        Q_EMIT stateChanged();
        // A run that started loading and was replaced leaves the flag here.
        m_loadingOwner = run;
        setLoading(false, run);
        co_return;
    }
    m_loadingOwner = run;
    setLoading(true, run);

    std::exception_ptr failure;
    try {
        if (!m_query.isEmpty())
            co_await cancellableSleep(HistoryRules::searchDebounceMs, cancel);
        if (!self)
            co_return;
        cancel.check();
        const qint64 page = m_page;
        const QString filter = m_filter;
        const QString query = m_query;
        const double before = HistoryRules::windowBefore(page, HistoryRules::listingKey(filter, query), m_window,
                                                          Clock::instance().wallSeconds());
        const WalletHistory history = co_await History::page(store, page, filter, query, before);
        if (!self)
            co_return;
        cancel.check();
        m_rows = history.rows;
        m_total = history.total;
        Q_EMIT listChanged();
        Q_EMIT stateChanged();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const WalletFailure what = WalletFailure::of(failure);
        if (!what.isCancellation() && !cancel.isCancelled() && m_store)
            m_store->setError(what.shownText());
    }
    setLoading(false, run);
}
