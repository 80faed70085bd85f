import QtQuick
import Wallet

// The payment sheet until its own part is built: the placeholder, with
// "Получить заказ" for a completed catalogue order.
PlaceholderSheet {
    accessory: CatalogueDeliveryEntry { operationID: WalletStore.payment ? WalletStore.payment.id : "" }
}
