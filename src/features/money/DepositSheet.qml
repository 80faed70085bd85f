import QtQuick
import QtQuick.Layouts
import Wallet

// The Dodazu top-up: the form (amount, currency, receipt e-mail, method,
// coin, the preview) or the quote summary, and the main button. The state
// and every rule live in DepositSheetModel.
WalletSheet {
    id: sheet

    property string name: "deposit"
    readonly property alias model: vm

    DepositSheetModel { id: vm }

    onPresentedChanged: presented ? vm.open() : vm.close()
    Component.onCompleted: if (presented) vm.open()

    ColumnLayout {
        objectName: "sheet-" + sheet.name
        width: 680
        spacing: 12

        ColumnLayout {
            spacing: 12
            Layout.margins: 24
            Layout.rightMargin: 56
            Layout.fillWidth: true

            SheetHeading {
                title: L.t("Пополнить Dodazu")
                subtitle: L.t("Сохраните средства для следующего пополнения Steam.")
            }

            // --- the form ---
            ColumnLayout {
                visible: !vm.hasQuote
                spacing: 12
                Layout.fillWidth: true

                RowLayout {
                    spacing: 16
                    enabled: !vm.busy
                    Layout.fillWidth: true
                    Field {
                        objectName: "depositAmount"
                        title: L.t("Сумма зачисления")
                        placeholder: vm.amountPlaceholder
                        value: vm.amount
                        onEdited: (text) => vm.amount = text
                        Layout.alignment: Qt.AlignTop
                    }
                    ColumnLayout {
                        spacing: 9
                        Layout.preferredWidth: 180
                        Layout.maximumWidth: 180
                        Layout.alignment: Qt.AlignTop
                        KitText {
                            text: L.t("Валюта суммы")
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            color: Theme.muted
                            horizontalAlignment: Text.AlignLeft
                        }
                        GlassChoicePicker {
                            objectName: "depositCurrency"
                            title: L.t("Валюта суммы")
                            compact: true
                            choices: vm.currencyChoices
                            selection: vm.denomination
                            onActivated: (id) => vm.chooseCurrency(id)
                        }
                    }
                }

                Field {
                    objectName: "depositEmail"
                    title: L.t("Email для чека")
                    placeholder: "name@example.com"
                    value: WalletStore.email
                    onEdited: (text) => WalletStore.email = text
                }

                GlassPaymentPicker {
                    objectName: "depositMethod"
                    visible: vm.showMethodPicker
                    enabled: !vm.busy
                    selection: vm.method
                    stripeAvailable: vm.stripeAvailable
                    cryptoAvailable: vm.cryptoAvailable
                    onActivated: (code) => vm.method = code
                }
                RowLayout {
                    visible: !vm.showMethodPicker
                    spacing: 8
                    SymbolIcon { name: "qrcode"; size: 16; color: Theme.ink }
                    KitText {
                        text: L.t("Оплата через СБП")
                        font.pixelSize: 16
                        color: Theme.ink
                    }
                }

                CryptoAssetPicker {
                    objectName: "depositCoin"
                    visible: vm.method === "crypto"
                    enabled: !vm.busy
                    choices: vm.assetChoices
                    selection: vm.coin
                    onActivated: (code) => vm.coin = code
                }

                // --- the preview ---
                RowLayout {
                    objectName: "previewChecking"
                    visible: vm.previewState === "checking"
                    spacing: 8
                    SymbolIcon { name: "arrow.triangle.2.circlepath"; size: 14; color: Theme.muted }
                    KitText {
                        text: L.t("Проверяем курс и минимум…")
                        font.pixelSize: 14
                        color: Theme.muted
                    }
                }
                KitText {
                    objectName: "previewError"
                    visible: vm.previewState === "error"
                    text: vm.previewError
                    font.pixelSize: 14
                    color: Theme.systemOrange
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                ColumnLayout {
                    objectName: "previewBlock"
                    visible: vm.previewState === "preview"
                    spacing: 8
                    Layout.fillWidth: true
                    MoneyRow {
                        visible: vm.previewRubVisible
                        title: L.t("На баланс Dodazu")
                        value: vm.previewRub
                        approxMinor: vm.previewRubMinor
                    }
                    KitText {
                        visible: vm.minimumLine !== ""
                        text: vm.minimumLine
                        font.pixelSize: 14
                        color: vm.belowMinimum ? Theme.systemOrange : Theme.muted
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                    }
                    KitText {
                        visible: vm.belowMinimum
                        text: L.t("Этой суммы недостаточно для выбранной сети. Выберите доступную альтернативу или увеличьте сумму.")
                        font.pixelSize: 14
                        color: Theme.systemOrange
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                    }
                    Flow {
                        visible: vm.alternatives.length > 0
                        spacing: 8
                        Layout.fillWidth: true
                        Repeater {
                            model: vm.alternatives
                            SecondaryButton {
                                required property var modelData
                                objectName: "alternative_" + modelData.code
                                text: modelData.title
                                onClicked: vm.chooseAlternative(modelData.code)
                            }
                        }
                    }
                }

                KitText {
                    objectName: "depositNote"
                    text: vm.note
                    font.pixelSize: 14
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
            }

            // --- the quote summary ---
            ColumnLayout {
                objectName: "quoteSummary"
                visible: vm.hasQuote
                spacing: 12
                Layout.fillWidth: true
                KitText {
                    objectName: "summaryAmount"
                    text: vm.summaryAmount
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    font.family: KitFonts.tabularFamily
                    color: Theme.ink
                    horizontalAlignment: Text.AlignLeft
                }
                KitText {
                    objectName: "summaryMethod"
                    text: vm.summaryMethod
                    font.pixelSize: 14
                    color: Theme.muted
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                DepositBreakdown {
                    model: vm.breakdown
                }
                SecondaryButton {
                    objectName: "editAmount"
                    text: L.t("Изменить сумму")
                    onClicked: vm.editAmount()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                SecondaryButton {
                    objectName: "depositCancel"
                    text: L.t("Отмена")
                    onClicked: sheet.dismiss()
                }
                Item { Layout.fillWidth: true }
                PrimaryButton {
                    objectName: "depositMain"
                    text: vm.mainTitle
                    enabled: vm.mainEnabled
                    busy: vm.busy
                    onClicked: vm.confirm()
                }
            }
        }
    }
}
