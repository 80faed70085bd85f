import QtQuick
import QtQuick.Layouts
import Wallet

// The Steam top-up page: the form card (login, amount with its chips,
// method, promo code, receipt e-mail) beside the fee column, and the
// confirmation sheet "Всё верно?" of the last quote. Rules live in
// SteamTopUpModel.
ColumnLayout {
    id: page

    property alias model: topUp

    objectName: "steamTopUpPage"
    spacing: 24

    SteamTopUpModel {
        id: topUp
        displayCode: DisplayCurrencyState.effectiveCode
        Component.onCompleted: appear()
    }

    PageHeading {
        title: L.t("Пополнить Steam")
        subtitle: L.t("От следующей игры вас отделяет всего пара кликов.")
        Layout.fillWidth: true
        WalletAssembly.block: WalletAssembly.Introduction
    }

    KitText {
        objectName: "steamPaymentsUnavailable"
        visible: !topUp.paymentsAvailable
        text: L.t("Оплата временно недоступна.")
        color: Theme.muted
        font.pixelSize: 16
    }

    WalletColumns {
        Layout.fillWidth: true
        sidebarWidth: 320
        minimumPrimaryWidth: 440

        primary: GlassCard {
            objectName: "steamFormCard"
            Layout.fillWidth: true
            spacing: 24
            TourTarget.name: "steam"
            WalletAssembly.block: WalletAssembly.Balance

            Row {
                spacing: 10
                SymbolIcon { name: "gamecontroller.fill"; size: 20; color: Theme.blue; anchors.verticalCenter: parent.verticalCenter }
                KitText { color: Theme.ink; text: L.t("Куда зачислить"); heading: true; font.pixelSize: 20; font.weight: Font.DemiBold }
            }

            // No saved login: only the way to add one.
            ColumnLayout {
                visible: !topUp.hasAccounts
                spacing: 18
                Layout.fillWidth: true
                EmptyState {
                    Layout.fillWidth: true
                    symbol: "person.crop.circle.badge.plus"
                    title: L.t("Подключите свой Steam")
                    subtitle: L.t("Нужен только логин аккаунта. Пароль и Steam Guard остаются у вас.")
                }
                PrimaryButton {
                    objectName: "steamAddAccount"
                    Layout.alignment: Qt.AlignHCenter
                    text: L.t("Добавить аккаунт")
                    onClicked: topUp.addAccount()
                }
            }

            ColumnLayout {
                visible: topUp.hasAccounts
                spacing: 24
                Layout.fillWidth: true

                ColumnLayout {
                    spacing: 9
                    Layout.fillWidth: true
                    KitText {
                        text: L.t("STEAM-АККАУНТ")
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1
                        color: Theme.muted
                    }
                    SteamAccountPicker {
                        Layout.fillWidth: true
                        selection: topUp.login
                        accounts: topUp.accounts
                        onChosen: (login) => topUp.login = login
                    }
                }

                DisplayCurrencyPicker { Layout.fillWidth: true }

                Field {
                    objectName: "steamAmountField"
                    title: topUp.amountTitle
                    placeholder: topUp.amountPlaceholder
                    value: topUp.amount
                    onEdited: (text) => topUp.amount = text
                }

                KitText {
                    objectName: "steamRubLine"
                    visible: topUp.rubLine !== ""
                    text: topUp.rubLine
                    font.pixelSize: 14
                    color: Theme.muted
                }

                // Amounts to choose at once; the chosen one is the amount typed.
                ChoiceGroup {
                    title: topUp.amountTitle
                    Layout.fillWidth: true
                    Flow {
                        anchors.fill: parent
                        spacing: 9
                        Repeater {
                            model: topUp.chips
                            ChoiceButton {
                                required property var modelData
                                objectName: "steamChip_" + modelData.digits
                                text: modelData.label
                                font.pixelSize: 15
                                font.weight: Font.Medium
                                leftPadding: 14
                                rightPadding: 14
                                topPadding: 9
                                bottomPadding: 9
                                color: modelData.selected ? Theme.blue : Theme.muted
                                chosen: modelData.selected
                                background: Rectangle {
                                    radius: height / 2
                                    color: modelData.selected ? Theme.fade(Theme.blue, 0.1) : Theme.canvas
                                }
                                onClicked: topUp.chooseChip(modelData.digits)
                            }
                        }
                    }
                }

                ColumnLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    KitText {
                        text: L.t("СПОСОБ ОПЛАТЫ")
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1
                        color: Theme.muted
                    }
                    ChoiceGroup {
                        title: L.t("Оплата")
                        Layout.fillWidth: true
                        RowLayout {
                            anchors.fill: parent
                            spacing: 9
                            Repeater {
                                model: [
                                    { title: L.t("СБП"), symbol: "qrcode", value: "sbp" },
                                    { title: L.t("Карта"), symbol: "creditcard", value: "card" },
                                    { title: "Dodazu", symbol: "wallet.bifold", value: "wallet" }
                                ]
                                ChoiceButton {
                                    id: methodButton
                                    required property var modelData
                                    readonly property bool selected: topUp.method === modelData.value
                                    objectName: "steamMethod_" + modelData.value
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    text: modelData.title
                                    symbol: modelData.symbol
                                    font.pixelSize: 16
                                    font.weight: Font.Medium
                                    topPadding: 15
                                    bottomPadding: 15
                                    color: selected ? Theme.blue : Theme.muted
                                    chosen: selected
                                    background: Rectangle {
                                        radius: 13
                                        color: methodButton.selected ? Theme.fade(Theme.blue, 0.08) : Theme.canvas
                                        border.width: 1
                                        border.color: methodButton.selected ? Theme.fade(Theme.blue, 0.5) : Theme.line
                                    }
                                    onClicked: topUp.method = modelData.value
                                }
                            }
                        }
                    }
                }

                DarkGlassSurface {
                    radius: 20
                    highlighted: true
                    Layout.fillWidth: true
                    implicitHeight: promoField.implicitHeight + 36
                    Field {
                        id: promoField
                        objectName: "steamPromoField"
                        anchors.fill: parent
                        anchors.margins: 18
                        title: L.t("Промокод")
                        placeholder: L.t("Введите промокод")
                        value: topUp.promoCode
                        onEdited: (text) => topUp.promoCode = text
                    }
                }

                Field {
                    objectName: "steamEmailField"
                    visible: topUp.showEmail
                    title: L.t("Email для чека")
                    placeholder: "name@example.com"
                    value: WalletStore.email
                    onEdited: (text) => WalletStore.email = text
                }

                KitText {
                    visible: topUp.showDeferredNote
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: L.t("После оплаты Dodazu автоматически выполнит пополнение по очереди. Если средств для исполнения пока недостаточно, заявка дождётся пополнения резерва. Повторно платить не нужно.")
                    font.pixelSize: 15
                    color: Theme.muted
                }

                PrimaryButton {
                    objectName: "steamQuoteButton"
                    Layout.fillWidth: true
                    text: L.t("Рассчитать пополнение")
                    trailingSymbol: "arrow.right"
                    busy: topUp.busy
                    enabled: topUp.quoteEnabled
                    opens: "sheet"
                    onClicked: topUp.requestQuote()
                }
            }
        }

        secondary: ColumnLayout {
            Layout.fillWidth: true
            spacing: 18
            WalletAssembly.block: WalletAssembly.Steam

            GlassCard {
                objectName: "steamFeeCard"
                Layout.fillWidth: true
                spacing: 16
                KitText {
                    text: L.t("Ваша комиссия")
                    font.pixelSize: 17
                    font.weight: Font.Medium
                    color: Theme.muted
                }
                KitText {
                    objectName: "steamFeeRate"
                    text: topUp.feeText
                    font.pixelSize: 56
                    font.weight: Font.Medium
                    color: Theme.blue
                }
                KitText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: topUp.feeExplanation
                    font.pixelSize: 16
                    lineHeight: 1.2
                    color: Theme.muted
                }
                SecondaryButton {
                    objectName: "steamLowerFee"
                    Layout.fillWidth: true
                    text: L.t("Снизить комиссию")
                    symbol: "sparkles"
                    onClicked: topUp.lowerFee()
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.line }
                Row {
                    spacing: 8
                    SymbolIcon { name: "checkmark.circle"; size: 15; color: Theme.ink; anchors.verticalCenter: parent.verticalCenter }
                    KitText { color: Theme.ink; text: L.t("Сумма известна до оплаты"); font.pixelSize: 15 }
                }
                Row {
                    spacing: 8
                    SymbolIcon { name: "lock.shield"; size: 15; color: Theme.ink; anchors.verticalCenter: parent.verticalCenter }
                    KitText { color: Theme.ink; text: L.t("Никаких паролей Steam"); font.pixelSize: 15 }
                }
            }
            KitText {
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                wrapMode: Text.Wrap
                text: L.t("Валюта кошелька Steam зависит от страны аккаунта: RUB, UAH, KZT или USD.")
                font.pixelSize: 14
                lineHeight: 1.2
                color: Theme.muted
            }
        }
    }

    SteamQuoteSheet {
        model: topUp
    }
}
