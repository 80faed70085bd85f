import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Wallet

// The guided tour over the whole window: a dim layer with a rounded cut-out
// around the step's target, a glowing ring and the step's card. Every rule
// lives in TourOverlayFrame; this file only draws.
//     TourOverlay { anchors.fill: parent; tour: tour; z: 100 }
TourOverlayFrame {
    id: frame
    objectName: "tourOverlay"
    visible: running
    focus: running
    cardHeight: card.height

    onRunningChanged: if (running) forceActiveFocus()
    onFocusNext: nextButton.forceActiveFocus()
    Keys.onEscapePressed: skip()
    Keys.onReturnPressed: if (nextEnabled) next()
    Keys.onEnterPressed: if (nextEnabled) next()

    // Takes every click and scroll, inside the cut-out too; does nothing.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        visible: !frame.hasHole
        color: Qt.rgba(0, 0, 0, 0.72)
    }

    Shape {
        anchors.fill: parent
        visible: frame.hasHole
        antialiasing: true
        ShapePath {
            fillRule: ShapePath.OddEvenFill
            fillColor: Qt.rgba(0, 0, 0, 0.72)
            strokeColor: "transparent"
            strokeWidth: 0
            PathSvg { path: frame.holePath }
        }
    }

    // The ring with its glow.
    Item {
        visible: frame.hasHole
        x: frame.hole.x
        y: frame.hole.y
        width: frame.hole.width
        height: frame.hole.height

        SoftShadow {
            radius: 20
            blur: 14
            offsetY: 0
            color: Theme.action
            strength: 0.4
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: "transparent"
            border.width: 2
            border.color: Theme.fade(Theme.blue, 0.95)
        }
    }

    Item {
        id: card
        objectName: "tourCard"
        x: frame.cardX
        y: frame.cardY
        width: frame.cardWidth
        height: column.implicitHeight + 48

        Behavior on x {
            enabled: frame.animating
            NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
        }
        Behavior on y {
            enabled: frame.animating
            NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
        }

        Accessible.role: Accessible.Dialog
        Accessible.name: L.t("Знакомство с Dodazu")

        DarkGlassSurface {
            anchors.fill: parent
            radius: 24
            SoftShadow { radius: 24; blur: 24; offsetY: 12; strength: 0.5 }
        }

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 17

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                SymbolIcon {
                    name: "sparkles"
                    size: 14
                    color: Theme.blue
                }
                KitText {
                    text: "Dodazu"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.blue
                }
                KitSpinner {
                    objectName: "tourSpinner"
                    running: frame.running && !frame.hasHole
                    size: 13
                    color: Theme.muted
                }
                Item { Layout.fillWidth: true }
                KitText {
                    objectName: "tourCounter"
                    text: frame.counter
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    font.family: KitFonts.tabularFamily
                    color: Theme.muted
                    LayoutMirroring.enabled: false
                }
            }

            KitText {
                objectName: "tourTitle"
                Layout.fillWidth: true
                text: frame.title
                wrapMode: Text.WordWrap
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.ink
                heading: true
            }

            KitText {
                objectName: "tourDetail"
                Layout.fillWidth: true
                text: frame.detail
                wrapMode: Text.WordWrap
                font.pixelSize: 15
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize * 1.2 + 4
                color: Theme.muted
            }

            Row {
                id: progress
                Layout.fillWidth: true
                spacing: 5
                Accessible.ignored: true
                Repeater {
                    model: frame.stepCount
                    Rectangle {
                        required property int index
                        width: (progress.width - progress.spacing * (frame.stepCount - 1)) / frame.stepCount
                        height: 3
                        radius: 1.5
                        color: index < frame.stepNumber ? Theme.blue : Theme.line
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 9

                WalletPlainButton {
                    objectName: "tourSkip"
                    text: L.t("Пропустить")
                    font.pixelSize: 15
                    color: Theme.muted
                    onClicked: frame.skip()
                }
                Item { Layout.fillWidth: true }
                SecondaryButton {
                    objectName: "tourBack"
                    visible: frame.backVisible
                    compact: true
                    text: L.t("Назад")
                    font.pixelSize: 15
                    onClicked: frame.back()
                }
                PrimaryButton {
                    id: nextButton
                    objectName: "tourNext"
                    enabled: frame.nextEnabled
                    text: frame.nextTitle
                    font.pixelSize: 15
                    onClicked: frame.next()
                }
            }
        }
    }
}
