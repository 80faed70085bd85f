#pragma once

#include <QObject>

class WalletStore;

// Marks the store whose purchase is in flight, one at a time: made by the
// checkout as a child of the store and deleted when it ends, so it also dies
// with the store.
class PurchaseGate : public QObject
{
    Q_OBJECT
public:
    explicit PurchaseGate(WalletStore *store);
    // The store's gate while a purchase is in flight, else nullptr.
    static PurchaseGate *of(WalletStore *store);
};
