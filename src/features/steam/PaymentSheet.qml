import QtQuick
import QtQuick.Layouts
import Wallet

// The payment sheet of the store's open payment: the payment content of a
// live operation, or a short notice when it is missing or not live.
WalletSheet {
    id: sheet

    readonly property PaymentSheetModel model: payment
    // "Готово" reads an outcome told here.
    readers: [paymentContent.doneButton]

    PaymentSheetModel {
        id: payment
        card: sheet.card
        operationID: WalletStore.payment ? WalletStore.payment.id : ""
    }
    // Shown again, it starts at its top (the control that had the focus
    // when it went has let go of it: WalletSheets.dismissed).
    onPresentedChanged: if (presented) content.toTop()

    Item {
        objectName: "sheet-payment"
        width: payment.available ? content.width : notice.implicitWidth
        height: payment.available ? content.height : notice.implicitHeight

        WalletSheetHeightLimit {
            id: content
            visible: payment.available
            WalletPaymentContent {
                id: paymentContent
                model: payment
                onDone: sheet.dismiss()
            }
        }

        ColumnLayout {
            id: notice
            objectName: "paymentUnavailable"
            visible: !payment.available
            spacing: 20
            KitText {
                color: Theme.ink
                Layout.topMargin: 32
                Layout.leftMargin: 32
                Layout.rightMargin: 56
                text: L.t("Оплата временно недоступна.")
                font.pixelSize: 20
            }
            SecondaryButton {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 32
                text: L.t("Готово")
                onClicked: sheet.dismiss()
            }
        }
    }
}
