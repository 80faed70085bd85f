import QtQuick
import QtQuick.Layouts
import Wallet

// The card of one live operation: what and how much, the status, the stages,
// the service's steps, how to pay, the queue, the delay notice, whether it
// can be cancelled, the actions and the way to support.
ColumnLayout {
    id: card

    required property PaymentSheetModel model
    // "Готово": it reads an outcome told here.
    readonly property Item doneButton: doneButton
    signal done()

    function toneColor(tone) {
        switch (tone) {
        case "muted": return Theme.muted
        case "blue": return Theme.blue
        case "green": return Theme.systemGreen
        case "red": return Theme.systemRed
        default: return Theme.ink
        }
    }

    objectName: "paymentContent"
    width: 700
    spacing: 16

    Item { implicitHeight: 8 }

    KitText {
        color: Theme.ink
        objectName: "paymentTitle"
        heading: true
        Layout.leftMargin: 24
        Layout.rightMargin: 56
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: card.model.title
        font.pixelSize: 22
        font.weight: Font.DemiBold
    }

    // An order that was in doubt, placed: said here until "Готово".
    KitText {
        objectName: "paymentOutcomeNotice"
        visible: card.model.outcomeNotice !== ""
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: card.model.outcomeNotice
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }

    RowLayout {
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        spacing: 20
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Row {
                spacing: 8
                SymbolIcon {
                    name: card.model.statusSymbol
                    size: 20
                    color: card.model.statusTone === "green" ? Theme.systemGreen
                         : card.model.statusTone === "orange" ? Theme.systemOrange : Theme.blue
                    anchors.verticalCenter: parent.verticalCenter
                }
                KitText {
                    objectName: "paymentStatus"
                    text: card.model.statusText
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: card.model.statusTone === "green" ? Theme.systemGreen
                         : card.model.statusTone === "orange" ? Theme.systemOrange : Theme.blue
                }
            }
            KitText {
                visible: card.model.loginLine !== ""
                text: card.model.loginLine
                color: Theme.muted
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
        ColumnLayout {
            spacing: 4
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            KitText {
                color: Theme.ink
                objectName: "paymentAmount"
                Layout.alignment: Qt.AlignRight
                text: card.model.amountText
                font.pixelSize: 36
                font.weight: Font.Medium
            }
            Repeater {
                model: card.model.breakdownLines
                KitText {
                    required property string modelData
                    Layout.alignment: Qt.AlignRight
                    text: modelData
                    font.pixelSize: 14
                    color: Theme.muted
                }
            }
            KitText {
                objectName: "paymentCharge"
                visible: card.model.chargeLine !== ""
                Layout.alignment: Qt.AlignRight
                text: card.model.chargeLine
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.blue
            }
        }
    }

    PaymentStages {
        visible: card.model.showStages
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        stages: card.model.stages
    }

    TransactionProgress {
        visible: card.model.showProgress
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        steps: card.model.steps
        message: card.model.activityMessage
        failed: card.model.activityFailed
        checked: card.model.checkedText
    }

    // Crypto invoice.
    RowLayout {
        objectName: "paymentCrypto"
        visible: card.model.paymentForm === "crypto"
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        spacing: 20
        Rectangle {
            visible: cryptoQr.valid
            implicitWidth: 160
            implicitHeight: 160
            radius: 14
            color: "white"
            PaymentQrCode {
                id: cryptoQr
                objectName: "paymentCryptoQr"
                anchors.fill: parent
                anchors.margins: 10
                text: card.model.paymentForm === "crypto" ? card.model.qrText : ""
            }
        }
        ColumnLayout {
            spacing: 10
            Layout.fillWidth: true
            KitText { color: Theme.ink; text: card.model.cryptoTitle; font.weight: Font.DemiBold }
            TextEdit {
                readOnly: true
                selectByMouse: true
                text: card.model.cryptoAmount
                textFormat: TextEdit.PlainText
                color: Theme.ink
                font.pixelSize: 16
                font.weight: Font.DemiBold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            TextEdit {
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                text: card.model.cryptoAddress
                textFormat: TextEdit.PlainText
                color: Theme.ink
                font.family: "monospace"
                font.pixelSize: 14
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SecondaryButton {
                objectName: "paymentCopyAddress"
                compact: true
                text: L.t("Копировать адрес")
                onClicked: card.model.copyAddress()
            }
            KitText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: L.t("Отправьте точную сумму только в указанной сети. QR содержит адрес этого счёта. Дождитесь подтверждения; повторная оплата не нужна.")
                font.pixelSize: 14
                color: Theme.muted
            }
        }
    }

    // Payment page.
    RowLayout {
        objectName: "paymentLink"
        visible: card.model.paymentForm === "link"
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        spacing: 24
        Rectangle {
            visible: linkQr.valid
            implicitWidth: 180
            implicitHeight: 180
            radius: 16
            color: "white"
            Accessible.role: Accessible.Graphic
            Accessible.name: "QR"
            PaymentQrCode {
                id: linkQr
                objectName: "paymentQr"
                anchors.fill: parent
                anchors.margins: 12
                text: card.model.paymentForm === "link" ? card.model.qrText : ""
            }
        }
        ColumnLayout {
            spacing: 18
            Layout.fillWidth: true
            KitText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: L.t("Отсканируйте QR или откройте страницу оплаты. Мы дождёмся подтверждения банка.")
                color: Theme.muted
            }
            PrimaryButton {
                objectName: "paymentOpen"
                text: L.t("Открыть оплату")
                onClicked: card.model.open()
            }
        }
    }

    KitText {
        objectName: "paymentNote"
        visible: card.model.serviceNote !== ""
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: card.model.serviceNote
        color: Theme.systemOrange
    }

    WalletQueueCard {
        visible: card.model.showQueue
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        place: card.model.queuePlace
        countdown: card.model.queueCountdown
        note: card.model.queueText
    }

    ColumnLayout {
        objectName: "paymentDelay"
        visible: card.model.delayText !== ""
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        spacing: 8
        KitText {
            color: Theme.ink
            objectName: "paymentDelayText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: card.model.delayText
        }
        SecondaryButton {
            visible: card.model.delaySupport
            Layout.alignment: Qt.AlignHCenter
            compact: true
            text: L.t("Связаться с поддержкой")
            onClicked: card.model.openSupport()
        }
    }

    KitText {
        objectName: "paymentCancellationNote"
        visible: card.model.cancellationNote !== ""
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: card.model.cancellationNote
        font.pixelSize: 14
        color: Theme.muted
    }

    KitText {
        objectName: "paymentRefusedWarning"
        visible: card.model.refusedWarning !== ""
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: card.model.refusedWarning
        font.pixelSize: 14
        color: Theme.warning
    }

    Rectangle { Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24; implicitHeight: 1; color: Theme.line }

    // A completed catalogue order: "Получить заказ" and its codes.
    CatalogueDeliveryEntry {
        Layout.fillWidth: true
        operationID: card.model.operationID
    }

    RowLayout {
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.fillWidth: true
        spacing: 10
        SecondaryButton {
            objectName: "paymentRefresh"
            compact: true
            text: L.t("Обновить статус")
            enabled: !card.model.busy
            onClicked: card.model.refresh()
        }
        SecondaryButton {
            objectName: "paymentCancel"
            visible: card.model.showCancel
            compact: true
            text: L.t("Отменить заказ")
            enabled: !card.model.busy
            onClicked: card.model.cancel()
        }
        Item { Layout.fillWidth: true }
        SecondaryButton {
            id: doneButton
            objectName: "paymentDone"
            compact: true
            text: L.t("Готово")
            // A press on a sheet not seen yet reads nothing and stays.
            onClicked: if (card.model.acknowledge()) card.done()
        }
    }

    ColumnLayout {
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.bottomMargin: 24
        Layout.fillWidth: true
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            TextEdit {
                objectName: "paymentReference"
                readOnly: true
                selectByMouse: true
                text: card.model.reference
                textFormat: TextEdit.PlainText
                color: Theme.muted
                font.family: "monospace"
                font.pixelSize: 14
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            KitText { text: card.model.dateText; font.pixelSize: 14; color: Theme.muted }
        }
        SecondaryButton {
            objectName: "paymentSupport"
            Layout.alignment: Qt.AlignHCenter
            compact: true
            text: L.t("Помощь по этой операции") + " · Telegram"
            onClicked: card.model.openSupport()
        }
    }
}
