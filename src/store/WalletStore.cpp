#include "store/WalletStore.h"

#include "platform/Cancellation.h"
#include "store/WalletFailure.h"

#include <QJSEngine>

namespace {
WalletStore *g_currentStore = nullptr;
}

WalletStore::WalletStore(QObject *parent)
    : QObject(parent)
{
    g_currentStore = this;
    initStoreState();
    initLockDelivery();
    initAbsenceWatch();
    // A background job's failure that reaches its end is logged with what
    // the store knows of it: status, service code and path.
    CancellableJob::setFailureSummary([](std::exception_ptr failure) { return WalletFailure::of(failure).logSummary(); });
}

WalletStore::~WalletStore()
{
    if (g_currentStore == this)
        g_currentStore = nullptr;
}

WalletStore *WalletStore::current()
{
    return g_currentStore;
}

WalletStore *WalletStore::create(QQmlEngine *, QJSEngine *)
{
    // QML never owns the store: it lives as long as whoever made it.
    Q_ASSERT(g_currentStore);
    QJSEngine::setObjectOwnership(g_currentStore, QJSEngine::CppOwnership);
    return g_currentStore;
}
