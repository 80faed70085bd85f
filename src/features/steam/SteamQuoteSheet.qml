import QtQuick
import QtQuick.Layouts
import Wallet

// "Всё верно?": the quote the service returned, the consent box and the
// order button. Works on the Steam page's model.
WalletSheet {
    id: sheet

    required property SteamTopUpModel model

    presented: model.showingQuote && model.hasQuote
    onDismissed: model.back()

    Flickable {
        objectName: "steamQuoteSheet"
        width: 600
        height: 640
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 32
            y: 32
            width: parent.width - 64
            spacing: 20

            SheetHeading {
                Layout.fillWidth: true
                Layout.rightMargin: 28
                title: L.t("Всё верно?")
                subtitle: L.t("Проверьте логин и сумму перед оплатой.")
            }
            Row {
                spacing: 10
                SymbolIcon { name: "gamecontroller.fill"; size: 24; color: Theme.blue; anchors.verticalCenter: parent.verticalCenter }
                KitText {
                    objectName: "steamQuoteLogin"
                    text: sheet.model.quoteLogin
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                    color: Theme.blue
                }
            }
            MoneyRow {
                objectName: "steamQuoteAmount"
                Layout.fillWidth: true
                title: L.t("Зачислим в Steam")
                value: sheet.model.quoteAmountText
                approxMinor: sheet.model.quoteAmount
            }
            MoneyRow {
                objectName: "steamQuoteFee"
                Layout.fillWidth: true
                title: L.t("Комиссия")
                value: sheet.model.quoteFeeText
                approxMinor: sheet.model.quoteFee
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                implicitHeight: 1
                color: Theme.line
            }
            MoneyRow {
                objectName: "steamQuoteTotal"
                Layout.fillWidth: true
                title: L.t("К оплате")
                value: sheet.model.quoteTotalText
                approxMinor: sheet.model.quoteTotal
                prominent: true
            }
            DisplayCurrencyPicker { Layout.fillWidth: true }
            KitText {
                visible: sheet.model.promoLine !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: sheet.model.promoLine
                color: Theme.blue
            }
            KitText {
                visible: !sheet.model.paymentsAvailable
                text: L.t("Оплата временно недоступна.")
                font.pixelSize: 16
                color: Theme.muted
            }
            KitText {
                objectName: "steamQuoteDeferredNote"
                visible: sheet.model.quoteDeferred
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: L.t("Оплата принимается сейчас, а пополнение может ожидать в очереди Dodazu. Ориентир — до часа, но срок не гарантирован. При задержке доступна поддержка; до отправки пополнения можно запросить полный возврат.")
                font.pixelSize: 16
                color: Theme.muted
            }
            WalletPlainButton {
                id: consent
                objectName: "steamQuoteConsent"
                Layout.fillWidth: true
                checkable: true
                checked: sheet.model.confirmed
                text: sheet.model.consentText
                Accessible.role: Accessible.CheckBox
                Accessible.checkable: true
                Accessible.checked: checked
                onToggled: sheet.model.confirmed = checked
                contentItem: RowLayout {
                    spacing: 10
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 20
                        implicitHeight: 20
                        radius: 5
                        color: consent.checked ? Theme.blue : "transparent"
                        border.width: 1.5
                        border.color: consent.checked ? Theme.blue : Theme.muted
                        SymbolIcon {
                            anchors.centerIn: parent
                            visible: consent.checked
                            name: "checkmark"
                            size: 14
                            color: "white"
                        }
                    }
                    KitText {
                        color: Theme.ink
                        decorative: true
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: consent.text
                        font.pixelSize: 16
                    }
                }
            }
            KitText {
                text: L.t("Расчёт действует 5 минут.")
                font.pixelSize: 14
                color: Theme.muted
            }
            RowLayout {
                Layout.fillWidth: true
                SecondaryButton {
                    objectName: "steamQuoteBack"
                    text: L.t("Назад")
                    onClicked: sheet.model.back()
                }
                Item { Layout.fillWidth: true }
                PrimaryButton {
                    objectName: "steamOrderButton"
                    text: sheet.model.orderTitle
                    enabled: sheet.model.orderEnabled
                    onClicked: sheet.model.order()
                }
            }
        }
    }
}
