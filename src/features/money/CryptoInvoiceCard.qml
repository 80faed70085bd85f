import QtQuick
import QtQuick.Layouts
import Wallet

// The crypto invoice of an operation: the amount to send, the network, the
// address with a copy button and its QR code on a white card.
//     CryptoInvoiceCard { operation: WalletStore.payment }
ColumnLayout {
    id: root

    property alias operation: invoice.operation

    objectName: "cryptoInvoice"
    visible: invoice.hasInvoice
    spacing: 12
    Layout.fillWidth: true

    CryptoInvoiceModel { id: invoice }

    KitText {
        objectName: "invoiceAmount"
        text: invoice.amountLine
        font.pixelSize: 22
        font.weight: Font.DemiBold
        font.family: KitFonts.tabularFamily
        color: Theme.ink
        horizontalAlignment: Text.AlignLeft
    }
    KitText {
        text: invoice.networkLine
        font.pixelSize: 14
        color: Theme.muted
        horizontalAlignment: Text.AlignLeft
    }
    RowLayout {
        spacing: 16
        Layout.fillWidth: true
        QrCodeCard {
            objectName: "invoiceQr"
            text: invoice.address
            label: L.t("QR-код адреса")
            Layout.alignment: Qt.AlignTop
        }
        ColumnLayout {
            spacing: 10
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            KitText {
                text: L.t("Адрес для оплаты")
                font.pixelSize: 14
                color: Theme.muted
                horizontalAlignment: Text.AlignLeft
            }
            TextEdit {
                objectName: "invoiceAddress"
                text: invoice.address
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: 14
                color: Theme.ink
                selectionColor: Theme.fade(Theme.blue, 0.45)
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SecondaryButton {
                objectName: "copyAddress"
                compact: true
                symbol: "doc.on.doc"
                text: L.t("Скопировать адрес")
                onClicked: invoice.copyAddress()
            }
        }
    }
}
