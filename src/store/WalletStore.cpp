#include "store/WalletStore.h"

#include <QJSEngine>

namespace {
WalletStore *g_currentStore = nullptr;
}

WalletStore::WalletStore(QObject *parent)
    : QObject(parent)
{
    g_currentStore = this;
    initStoreState();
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
