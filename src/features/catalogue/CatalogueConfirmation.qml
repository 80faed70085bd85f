import QtQuick
import QtQuick.Layouts
import Wallet

// The order confirmation of the product sheet: the quote's amount, fee and
// total with their approximate amounts, the notes, the consent box, "Назад"
// and "Списать с Dodazu".
ColumnLayout {
    id: confirmation

    required property CatalogueDetailsViewModel details

    spacing: 12

    component Note: KitText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        visible: text !== ""
        font.pixelSize: 15
        color: Theme.muted
        wrapMode: Text.Wrap
    }

    Flickable {
        id: scroller
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        contentWidth: width
        contentHeight: summary.implicitHeight + 8
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: summary
            x: 4
            y: 4
            width: scroller.width - 8
            spacing: 14

            MoneyRow {
                objectName: "catalogueQuoteAmount"
                title: L.t("Стоимость товара")
                value: confirmation.details.amountText
                approxMinor: confirmation.details.amountMinor
            }
            MoneyRow {
                objectName: "catalogueQuoteFee"
                title: L.t("Комиссия")
                value: confirmation.details.feeText
                approxMinor: confirmation.details.feeMinor
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.line
            }
            MoneyRow {
                objectName: "catalogueQuoteTotal"
                title: L.t("К оплате")
                value: confirmation.details.totalText
                approxMinor: confirmation.details.totalMinor
                prominent: true
            }
            DisplayCurrencyPicker {}
            Note { text: L.t("Оплата с баланса Dodazu. Не создавайте повторный заказ, пока не проверен статус первого. Коды появятся после подтверждения выдачи поставщиком.") }
            Note {
                objectName: "catalogueQueueNote"
                visible: confirmation.details.deferred
                text: L.t("Оплата принимается сейчас. Заказ будет выполнен автоматически в порядке очереди. Мы уведомим вас о результате. Повторно платить не нужно. Срок исполнения не гарантирован.")
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.line
    }

    KitCheckBox {
        objectName: "catalogueConsent"
        text: confirmation.details.consentLabel
        checked: confirmation.details.consent
        enabled: !confirmation.details.busy
        onToggled: confirmation.details.consent = checked
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        SecondaryButton {
            objectName: "catalogueBack"
            text: L.t("Назад")
            enabled: !confirmation.details.busy
            onClicked: confirmation.details.back()
        }
        Item { Layout.fillWidth: true }
        PrimaryButton {
            objectName: "cataloguePay"
            text: L.t("Списать с Dodazu")
            busy: confirmation.details.busy
            enabled: confirmation.details.payEnabled
            onClicked: confirmation.details.pay()
        }
    }
}
