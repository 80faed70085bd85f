import QtQuick
import QtQuick.Layouts
import Wallet

// Under the recipient inputs: the chosen offer with its price and
// "Рассчитать сумму".
ColumnLayout {
    id: action

    required property CatalogueDetailsViewModel details

    spacing: 8

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.line
    }

    RowLayout {
        visible: action.details.showOffer
        Layout.fillWidth: true
        spacing: 8
        KitText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: action.details.offerName
            font.pixelSize: 14
            color: Theme.muted
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        KitText {
            objectName: "catalogueOfferPrice"
            text: action.details.offerPrice
            font.pixelSize: 14
            font.family: KitFonts.tabularFamily
            color: Theme.muted
        }
    }

    PrimaryButton {
        objectName: "catalogue-quote-action"
        Layout.fillWidth: true
        text: L.t("Рассчитать сумму")
        busy: WalletStore.busy
        enabled: action.details.quoteEnabled
        onClicked: action.details.calculate()
    }
}
