import QtQuick
import QtQuick.Layouts
import Wallet

// What a payment sheet adds for a completed catalogue order: "Получить
// заказ", which opens the delivered codes over it.
//     CatalogueDeliveryEntry { operationID: op.id }
ColumnLayout {
    id: entry

    property string operationID
    // The codes' sheet is open.
    property bool showing: false

    spacing: 0
    visible: offer.available
    // Another order's sheet, or none (the payment sheet closed by the
    // store: a sign-out, another account): its codes go with it.
    onOperationIDChanged: showing = false

    CatalogueDeliveryOffer {
        id: offer
        operationID: entry.operationID
    }

    SecondaryButton {
        objectName: "catalogueCollect"
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 18
        text: L.t("Получить заказ")
        onClicked: entry.showing = true
    }

    CatalogueDeliverySheet {
        operationID: entry.operationID
        presented: entry.showing
        onDismissed: entry.showing = false
    }
}
