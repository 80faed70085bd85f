/*
 * One class fetches what an order delivered, the other decides whether to offer that view. The
 * fetch keeps its outcome in m_delivery or m_failure, and while both are empty it counts as
 * loading. The operation id must be set before load(), which copies it and starts the job only
 * once per object. The offer stores nothing but its id and judges the store's current data on each
 * read.
 */
#include "features/catalogue/CatalogueDeliveryViewModel.h"

#include "features/catalogue/CatalogueOrderRules.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "localization/WalletStrings.h"
#include "store/WalletFailure.h"
#include "store/WalletPaths.h"
#include "store/WalletStore.h"

#include <QPointer>

CatalogueDeliveryViewModel::CatalogueDeliveryViewModel(QObject *parent)
    : QObject(parent)
{
    // The texts are translated when read, so emitting changed() is enough to switch their
    // language.
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &CatalogueDeliveryViewModel::changed);
}

CatalogueDeliveryViewModel::~CatalogueDeliveryViewModel() = default;

void CatalogueDeliveryViewModel::setOperationID(const QString &id)
{
    if (m_operationID == id)
        return;
    m_operationID = id;
    Q_EMIT operationIDChanged();
}

QString CatalogueDeliveryViewModel::failure() const
{
    return m_failure.isEmpty() ? QString() : L(m_failure);
}

QString CatalogueDeliveryViewModel::title() const
{
    return m_delivery ? m_delivery->name : L("Получить заказ");
}

QStringList CatalogueDeliveryViewModel::codes() const
{
    return m_delivery ? QStringList(m_delivery->codes) : QStringList();
}

QString CatalogueDeliveryViewModel::message() const
{
    // The opposite condition to emailNote(): a delivery without codes shows its message, one with
    // codes shows the note.
    return m_delivery && m_delivery->codes.isEmpty() ? L(m_delivery->message) : QString();
}

QString CatalogueDeliveryViewModel::emailNote() const
{
    return m_delivery && !m_delivery->codes.isEmpty() ? L(CatalogueOrder::emailNote(m_delivery->emailStatus)) : QString();
}

void CatalogueDeliveryViewModel::load()
{
    if (m_started)
        return;
    // Set before the job starts and not reset, so a second call does nothing, whether the first is
    // running, done or failed.
    m_started = true;
    m_job.start([this, id = m_operationID](CancelToken token) { return loadJob(id, token); }, this);
}

// The id and token are taken by value, so the coroutine owns them across its suspension.
QCoro::Task<void> CatalogueDeliveryViewModel::loadJob(QString operationID, CancelToken cancel)
{
    WalletStore *store = WalletStore::current();
    if (!store)
        co_return;
    // Taken before the wait, since this object may be destroyed by the time the request answers.
    const QPointer<CatalogueDeliveryViewModel> self(this);
    std::optional<CatalogueDelivery> delivery;
    std::exception_ptr failure;
    try {
        // The id is one path segment, whatever it holds.
        delivery = co_await store->request<std::optional<CatalogueDelivery>>(
            WalletPaths::orderDelivery(operationID), QStringLiteral("GET"), std::nullopt, std::nullopt, true,
            std::nullopt, cancel);
    } catch (...) {
        // Only kept here: members may be written only after the check below has shown that the
        // object still exists.
        failure = std::current_exception();
    }
    // A view that went away takes nothing more.
    if (!self || cancel.isCancelled())
        co_return;
    if (delivery)
        m_delivery = std::move(delivery);
    else if (failure)
        m_failure = WalletFailure::of(failure).shownText();
    else
        // A null answer delivers nothing: said so, instead of loading for ever.
        m_failure = WalletStrings::genericError();
    Q_EMIT changed();
}

CatalogueDeliveryOffer::CatalogueDeliveryOffer(QObject *parent)
    : QObject(parent)
{
    if (WalletStore *store = WalletStore::current()) {
        // Both signals are needed, as available() reads the snapshot as well as the open payment.
        connect(store, &WalletStore::snapshotChanged, this, &CatalogueDeliveryOffer::changed);
        connect(store, &WalletStore::paymentChanged, this, &CatalogueDeliveryOffer::changed);
    }
}

void CatalogueDeliveryOffer::setOperationID(const QString &id)
{
    if (m_operationID == id)
        return;
    m_operationID = id;
    Q_EMIT changed();
}

bool CatalogueDeliveryOffer::available() const
{
    const WalletStore *store = WalletStore::current();
    // An unset id is refused before the search, so it cannot match a record whose id is empty.
    if (!store || m_operationID.isEmpty())
        return false;
    std::optional<WalletOperation> operation;
    // The first match in the snapshot settles it: if its status is not COMPLETED the answer is
    // false, even when the open payment's copy says COMPLETED.
    for (const WalletOperation &candidate : store->snapshot().transactions) {
        if (candidate.id == m_operationID) {
            operation = candidate;
            break;
        }
    }
    // Reached with no match in the snapshot; the open payment counts only if it is this very
    // operation.
    if (!operation && store->payment() && store->payment()->id == m_operationID)
        operation = store->payment();
    return operation && operation->kind == QLatin1String("catalog") && operation->status == QLatin1String("COMPLETED");
}
