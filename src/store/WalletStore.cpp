#include "store/WalletStore.h"

#include <QJSEngine>

namespace {
WalletStore *g_current = nullptr;
}

WalletStore::WalletStore(QObject *parent)
    : QObject(parent)
{
    g_current = this;
    initStoreState();
}

WalletStore::~WalletStore()
{
    if (g_current == this)
        g_current = nullptr;
}

WalletStore *WalletStore::current()
{
    return g_current;
}

WalletStore *WalletStore::create(QQmlEngine *, QJSEngine *)
{
    // QML never owns the store: it lives as long as whoever made it.
    Q_ASSERT(g_current);
    QJSEngine::setObjectOwnership(g_current, QJSEngine::CppOwnership);
    return g_current;
}
