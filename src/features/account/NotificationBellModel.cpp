#include "features/account/NotificationBellModel.h"
#include "model/WalletFormat.h"

#include "store/WalletStore.h"

#include <limits>

NotificationBellModel::NotificationBellModel(QObject *parent)
    : QObject(parent)
{
    setStore(WalletStore::current());
}

void NotificationBellModel::setStore(WalletStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (!m_store)
        return;
    connect(m_store, &WalletStore::userChanged, this, &NotificationBellModel::changed);
    connect(m_store, &WalletStore::snapshotChanged, this, &NotificationBellModel::changed);
}

QString NotificationBellModel::badgeText(qint64 count)
{
    if (count < 1)
        return {};
    return count > 99 ? WalletFormat::count(99) + u'+' : WalletFormat::count(count);
}

qint64 NotificationBellModel::unread() const
{
    return m_store ? m_store->snapshot().unreadNotifications() : 0;
}

bool NotificationBellModel::shown() const
{
    return m_store && m_store->user().has_value();
}

int NotificationBellModel::count() const
{
    return int(std::clamp<qint64>(unread(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString NotificationBellModel::accessibleValue() const
{
    return QString::number(unread());
}

void NotificationBellModel::open()
{
    if (m_store)
        m_store->setSection(Section::notifications);
}
