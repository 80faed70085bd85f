import QtQuick
import QtQuick.Layouts
import Wallet

// The large card at the top of the overview: the Dodazu balance (in roubles
// or approximately in the display currency), whether payments are possible,
// the held part of it, and the money actions. BalanceCardModel holds the
// rules.
Item {
    id: card
    objectName: "balanceCard"

    readonly property alias model: balance
    readonly property bool mirrored: LayoutMirroring.enabled

    implicitWidth: 440
    implicitHeight: Math.max(310, content.implicitHeight + 56)
    Layout.fillWidth: true

    BalanceCardModel { id: balance }

    SoftShadow {
        radius: 27
        blur: 24
        offsetY: 12
        strength: 0.25
    }

    // The art behind the figures, cut to the card's shape.
    Item {
        anchors.fill: parent
        layer.enabled: true
        layer.smooth: true
        layer.effect: RoundClip { radius: 27 }
        Accessible.ignored: true

        GradientTile {
            anchors.fill: parent
            radius: 0
            startColor: Theme.canvas
            endColor: Qt.rgba(0.055, 0.13, 0.29, 1)
            startPoint: Qt.point(card.mirrored ? 1 : 0, 1)
            endPoint: Qt.point(card.mirrored ? 0 : 1, 0)
        }
        Rectangle {
            width: 360
            height: 360
            radius: 180
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.07)
            anchors.right: parent.right
            anchors.rightMargin: -100
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -40
        }
        Rectangle {
            // A 50 pt line centred on a 330 pt circle.
            width: 380
            height: 380
            radius: 190
            color: "transparent"
            border.width: 50
            border.color: Qt.rgba(1, 1, 1, 0.05)
            anchors.right: parent.right
            anchors.rightMargin: -100 - 25
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -40
        }
        Crest {
            size: 250
            width: 250
            height: 250
            opacity: 0.09
            rotation: -12
            anchors.right: parent.right
            anchors.rightMargin: -45
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: 16
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 27
        color: "transparent"
        border.width: 1
        border.color: Theme.fade(Theme.blue, 0.18)
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 28
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            KitText {
                text: L.t("БАЛАНС WALLET")
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 14
                font.weight: Font.Medium
                font.letterSpacing: 1
                color: Qt.rgba(1, 1, 1, 0.72)
            }
            WalletPlainButton {
                objectName: "balanceHideButton"
                symbol: balance.hidden ? "eye.slash" : "eye"
                font.pixelSize: 16
                color: Qt.rgba(1, 1, 1, 0.72)
                opacity: 0.7
                Accessible.name: balance.hidden ? L.t("Показать баланс") : L.t("Скрыть баланс")
                onClicked: balance.toggleHidden()
            }
            Item { Layout.fillWidth: true }
            DisplayCurrencyButton { showTitle: false }
        }

        KitText {
            id: figure
            objectName: "balanceFigure"
            Layout.topMargin: 22
            Layout.fillWidth: true
            text: balance.balanceText
            font.family: KitFonts.tabularFamily
            font.pixelSize: 56
            font.weight: Font.Medium
            font.letterSpacing: -1
            color: "white"
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 28
            horizontalAlignment: Text.AlignLeft

            // A new balance rises into place (no motion with reduce motion).
            property real rise: 0
            transform: Translate { y: figure.rise }
            NumberAnimation on rise {
                id: riseIn
                running: false
                from: 10
                to: 0
                duration: 400
                easing.type: Easing.OutCubic
            }
            Connections {
                target: balance
                property real last: balance.balance
                function onChanged() {
                    if (balance.balance !== last && !Motion.reduceMotion)
                        riseIn.restart()
                    last = balance.balance
                }
            }
        }

        KitText {
            objectName: "paymentLine"
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: balance.paymentLine
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 15
            color: Qt.rgba(1, 1, 1, 0.72)
            wrapMode: Text.Wrap
        }

        KitText {
            visible: text.length > 0
            Layout.topMargin: 6
            Layout.fillWidth: true
            text: balance.ledgerLine
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 14
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        KitText {
            visible: text.length > 0
            Layout.topMargin: 4
            Layout.fillWidth: true
            text: balance.approxNote
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 14
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        RowLayout {
            visible: balance.rateNote.length > 0
            Layout.topMargin: 6
            Layout.fillWidth: true
            spacing: 10
            KitText {
                text: balance.rateNote
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 14
                color: Theme.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            WalletPlainButton {
                objectName: "refreshRateButton"
                text: L.t("Обновить курс")
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.blue
                enabled: balance.refreshEnabled
                onClicked: balance.refreshRates()
            }
        }

        KitText {
            objectName: "availableLine"
            visible: balance.showsHeld
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: balance.availableLine
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 15
            color: Theme.blue
            wrapMode: Text.Wrap
        }
        KitText {
            visible: balance.showsHeld
            Layout.fillWidth: true
            text: L.t("Часть баланса ожидает проверки чека пополнения.")
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 14
            color: Theme.muted
            wrapMode: Text.Wrap
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 24
        }

        RowLayout {
            objectName: "fundsRow"
            TourTarget.name: "funds"
            Layout.fillWidth: true
            spacing: 12

            PrimaryButton {
                objectName: "depositButton"
                subdued: true
                text: L.t("Пополнить")
                symbol: "plus"
                enabled: balance.depositEnabled
                opens: "sheet"
                onClicked: balance.deposit()
            }
            SecondaryButton {
                objectName: "returnButton"
                visible: balance.returnsShown
                compact: true
                text: L.t("Вернуть")
                opens: "sheet"
                onClicked: balance.openReturn()
            }
            WalletPlainButton {
                objectName: "balanceHistoryButton"
                padding: 12
                text: L.t("История")
                symbol: "arrow.up.right"
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.85)
                onClicked: balance.openHistory()
            }
            Item { Layout.fillWidth: true }
        }
    }
}
