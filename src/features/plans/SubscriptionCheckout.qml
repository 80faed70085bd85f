import QtQuick
import QtQuick.Layouts
import Wallet

// The subscription checkout of the plans page: price, the balance switch,
// the method with its e-mail and notes, and the button that asks a crypto
// quote first and orders after. Shown while the page has a plan selected.
WalletSheet {
    id: sheet

    required property PlansViewModel model

    presented: model.checkoutOpen
    closable: true
    onDismissed: model.closeCheckout()

    ColumnLayout {
        objectName: "sheet-subscription"
        width: 560
        spacing: 22

        Item { implicitHeight: 10 }

        SheetHeading {
            title: sheet.model.checkoutTitle
            subtitle: L.t("30 дней преимуществ. Автоматических списаний нет.")
            Layout.leftMargin: 32
            Layout.rightMargin: 56
        }

        ColumnLayout {
            spacing: 22
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.bottomMargin: 32
            Layout.fillWidth: true

            MoneyRow {
                title: L.t("Стоимость подписки")
                value: sheet.model.priceText
                prominent: true
                approxMinor: sheet.model.priceMinor
            }

            PlanSwitch {
                objectName: "payFromWallet"
                visible: sheet.model.showWalletSwitch
                text: L.t("Оплатить с баланса Dodazu")
                checked: sheet.model.payFromWallet
                Layout.fillWidth: true
                onClicked: sheet.model.payFromWallet = !checked
            }

            ColumnLayout {
                objectName: "checkoutMethods"
                visible: sheet.model.showMethodGroup
                spacing: 18
                Layout.fillWidth: true

                GlassPaymentPicker {
                    selection: sheet.model.paymentMethod
                    stripeAvailable: sheet.model.stripeAvailable
                    cryptoAvailable: sheet.model.cryptoAvailable
                    enabled: !sheet.model.busy
                    onActivated: (code) => sheet.model.paymentMethod = code
                }

                Field {
                    objectName: "checkoutEmail"
                    title: L.t("Email для чека")
                    placeholder: "name@example.com"
                    value: sheet.model.email
                    onEdited: (text) => sheet.model.email = text
                }

                CryptoAssetPicker {
                    objectName: "checkoutAssets"
                    visible: sheet.model.showCryptoPicker
                    enabled: !sheet.model.busy
                    choices: sheet.model.assetChoices
                    selection: sheet.model.payCurrency
                    onActivated: (code) => sheet.model.payCurrency = code
                }

                ColumnLayout {
                    visible: sheet.model.showCryptoPicker && sheet.model.hasQuote
                    spacing: 6
                    Layout.fillWidth: true
                    KitText {
                        objectName: "checkoutEstimate"
                        text: sheet.model.estimateText
                        color: Theme.blue
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    KitText {
                        text: L.t("Точная криптосумма с комиссией провайдера появится в счёте. Комиссия вашей сети оплачивается отдельно.")
                        color: Theme.muted
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }

                KitText {
                    visible: sheet.model.showStripeNote
                    text: L.t("При оплате зарубежной картой сумма будет указана в долларах до перехода к оплате. Возможна дополнительная конвертация вашим банком.")
                    color: Theme.muted
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            KitText {
                visible: !sheet.model.paymentsAvailable
                text: L.t("Оплата временно недоступна.")
                color: Theme.muted
                font.pixelSize: 14
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            RowLayout {
                Layout.fillWidth: true
                SecondaryButton {
                    objectName: "checkoutBack"
                    text: L.t("Назад")
                    onClicked: sheet.model.closeCheckout()
                }
                Item { Layout.fillWidth: true }
                PrimaryButton {
                    objectName: "checkoutPrimary"
                    text: sheet.model.primaryTitle
                    enabled: sheet.model.primaryEnabled
                    busy: sheet.model.busy
                    onClicked: sheet.model.subscribe()
                }
            }
        }
    }
}
