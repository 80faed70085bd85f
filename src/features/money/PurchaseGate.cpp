#include "features/money/PurchaseGate.h"

#include "store/WalletStore.h"

PurchaseGate::PurchaseGate(WalletStore *store)
    : QObject(store)
{
}

PurchaseGate *PurchaseGate::of(WalletStore *store)
{
    return store->findChild<PurchaseGate *>(QString(), Qt::FindDirectChildrenOnly);
}
