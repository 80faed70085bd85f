import QtQuick
import QtQuick.Layouts
import Wallet

// The balance return: the form (recent returns, destination, amount, crypto
// address, other routes, the quote's breakdown) or the status of a return,
// with "Готово" below. The state and every rule live in
// BalanceReturnSheetModel.
WalletSheet {
    id: sheet

    property string name: "return"
    readonly property alias model: vm

    BalanceReturnSheetModel { id: vm }

    onPresentedChanged: presented ? vm.open(WalletStore.returnToOpenID) : vm.close()
    Component.onCompleted: if (presented) vm.open(WalletStore.returnToOpenID)

    ColumnLayout {
        objectName: "sheet-" + sheet.name
        width: 660
        spacing: 16

        ColumnLayout {
            spacing: 16
            Layout.margins: 28
            Layout.rightMargin: 56
            Layout.fillWidth: true

            SheetHeading {
                title: L.t("Вернуть средства")
                subtitle: L.t("Свободный остаток возвращается через исходные платёжные каналы. Потраченные средства недоступны для возврата.")
            }

            SecondaryButton {
                objectName: "returnReconfirm"
                visible: !vm.runConfirmed
                text: L.t("Подтвердить вход заново")
                onClicked: vm.reconfirm()
            }

            // --- the form ---
            ColumnLayout {
                objectName: "returnForm"
                visible: !vm.hasResult
                spacing: 16
                Layout.fillWidth: true

                DisclosureGroup {
                    objectName: "recentReturns"
                    visible: vm.recent.length > 0
                    title: L.t("Последние возвраты")
                    Repeater {
                        model: vm.recent
                        WalletPlainButton {
                            required property var modelData
                            objectName: "recent_" + modelData.id
                            text: modelData.title
                            color: Theme.blue
                            onClicked: vm.chooseRecent(modelData.id)
                        }
                    }
                }

                GlassChoicePicker {
                    objectName: "returnDestination"
                    title: L.t("Куда вернуть")
                    compact: true
                    enabled: vm.inputsEnabled
                    choices: vm.destinationChoices
                    selection: vm.destination
                    onActivated: (id) => vm.destination = id
                }

                Field {
                    objectName: "returnAmount"
                    title: L.t("Сумма, ₽")
                    placeholder: vm.amountPlaceholder
                    value: vm.amount
                    enabled: vm.inputsEnabled
                    onEdited: (text) => vm.amount = text
                }

                CryptoAssetPicker {
                    objectName: "returnAddressAsset"
                    visible: vm.showAddress
                    enabled: vm.inputsEnabled
                    choices: vm.addressChoices
                    selection: vm.addressAsset
                    onActivated: (code) => vm.addressAsset = code
                }
                Field {
                    objectName: "returnAddress"
                    visible: vm.showAddress
                    enabled: vm.inputsEnabled
                    title: L.t("Адрес возврата")
                    placeholder: L.t("Заполните, если возвращаете криптопополнение")
                    value: vm.address
                    onEdited: (text) => vm.address = text
                }

                DisclosureGroup {
                    objectName: "otherRoutes"
                    visible: vm.otherRoutes.length > 0
                    title: L.t("Другие способы вывода")
                    Repeater {
                        model: vm.otherRoutes
                        RowLayout {
                            required property var modelData
                            spacing: 12
                            Layout.fillWidth: true
                            ColumnLayout {
                                spacing: 4
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                KitText {
                                    text: modelData.title
                                    font.pixelSize: 16
                                    font.weight: Font.DemiBold
                                    color: Theme.ink
                                    horizontalAlignment: Text.AlignLeft
                                }
                                KitText {
                                    visible: modelData.reason !== ""
                                    text: modelData.reason
                                    font.pixelSize: 14
                                    color: Theme.muted
                                    wrapMode: Text.Wrap
                                    horizontalAlignment: Text.AlignLeft
                                    Layout.fillWidth: true
                                }
                            }
                            KitText {
                                text: L.t("Не подключено")
                                font.pixelSize: 14
                                color: Theme.muted
                                Layout.alignment: Qt.AlignTop
                            }
                        }
                    }
                }

                ReturnBreakdown {
                    objectName: "quoteBreakdown"
                    visible: vm.hasQuote
                    model: vm.quoteBreakdown
                }

                RowLayout {
                    Layout.fillWidth: true
                    SecondaryButton {
                        objectName: "returnQuote"
                        text: L.t("Рассчитать сумму")
                        enabled: vm.quoteEnabled
                        onClicked: vm.requestQuote()
                    }
                    Item { Layout.fillWidth: true }
                    PrimaryButton {
                        objectName: "returnConfirm"
                        visible: vm.hasQuote
                        text: vm.confirmTitle
                        enabled: vm.confirmEnabled
                        busy: vm.busy
                        onClicked: vm.submit()
                    }
                }
            }

            // --- the status of a return ---
            ColumnLayout {
                objectName: "returnStatus"
                visible: vm.hasResult
                spacing: 16
                Layout.fillWidth: true

                KitText {
                    objectName: "returnStatusText"
                    text: vm.statusText
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: Theme.blue
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                KitText {
                    visible: vm.cancellationReason !== ""
                    text: vm.cancellationReason
                    font.pixelSize: 14
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                TransactionProgress {
                    objectName: "returnProgress"
                    visible: vm.showProgress
                    Layout.fillWidth: true
                    steps: vm.progress.steps || []
                    message: vm.progress.message || ""
                    failed: vm.progress.failed === true
                    checked: vm.progress.checked || ""
                }
                ReturnBreakdown {
                    objectName: "resultBreakdown"
                    model: vm.resultBreakdown
                }
                TextEdit {
                    objectName: "returnId"
                    text: vm.resultId
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    font.family: "monospace"
                    font.pixelSize: 14
                    color: Theme.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                RowLayout {
                    spacing: 10
                    SecondaryButton {
                        objectName: "returnCancel"
                        visible: vm.canCancel
                        enabled: vm.cancelEnabled
                        text: L.t("Отменить возврат")
                        onClicked: vm.askCancellation()
                    }
                    SecondaryButton {
                        objectName: "returnRefresh"
                        enabled: !vm.busy
                        text: L.t("Обновить статус")
                        onClicked: vm.refreshStatus()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                SecondaryButton {
                    objectName: "returnDone"
                    text: L.t("Готово")
                    onClicked: sheet.dismiss()
                }
            }
        }
    }
}
