// Saved Steam logins: adding and removing one.
#include "features/steam/SteamLogins.h"

#include "localization/L.h"
#include "store/JsonMembers.h"
#include "store/WalletPaths.h"
#include "store/WalletStore.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
QString savedLoginToast()
{
    return L("Логин сохранён");
}
} // namespace

// The texts are taken by value because they must outlive the wait. A failed request throws out of
// co_await, so the snapshot, the open sheet and the toast stay untouched.
QCoro::Task<void> SteamLogins::add(WalletStore *store, QString login, QString name)
{
    QPointer<WalletStore> self(store);
    // Taken before the request leaves, so held() can relate the answer to that moment.
    const quint64 asked = store->localActions().ask();
    const WalletSnapshot answer = co_await store->request<WalletSnapshot>(
        u"/v1/accounts"_s, u"POST"_s, jsonMembers(u"login"_s, login, u"name"_s, name));
    // The store may be destroyed during the wait; after that the raw pointer must not be used.
    if (!self)
        co_return;
    store->setSnapshot(store->localActions().held(answer, asked));
    store->setShowAccount(false);
    store->setToast(savedLoginToast());
}

QCoro::Task<void> SteamLogins::remove(WalletStore *store, SteamAccount account)
{
    QPointer<WalletStore> self(store);
    const quint64 asked = store->localActions().ask();
    const WalletSnapshot answer = co_await store->request<WalletSnapshot>(
        WalletPaths::steamAccount(account.login), u"DELETE"_s);
    if (self)
        store->setSnapshot(store->localActions().held(answer, asked));
}
