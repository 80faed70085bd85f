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

    // Palette colours (ink, muted, blue, action, line, glass, surface).
    readonly property color ink: Qt.rgba(0.93, 0.95, 0.99, 1)
    readonly property color muted: Qt.rgba(0.62, 0.67, 0.75, 1)
    readonly property color blue: Qt.rgba(0.51, 0.67, 1.0, 1)
    readonly property color action: Qt.rgba(0.10, 0.32, 0.88, 1)
    readonly property color line: Qt.rgba(1, 1, 1, 0.10)
    readonly property color glass: Qt.rgba(0.06, 0.08, 0.12, 0.65)
    readonly property color surface: Qt.rgba(0.07, 0.09, 0.13, 1)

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

        Repeater {
            model: [14, 10, 6, 3]
            Rectangle {
                required property int modelData
                anchors.fill: parent
                anchors.margins: -modelData
                radius: 20 + modelData
                color: "transparent"
                border.width: 3
                border.color: Qt.rgba(frame.action.r, frame.action.g, frame.action.b, 0.4 * (1 - modelData / 16))
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(frame.blue.r, frame.blue.g, frame.blue.b, 0.95)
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

        // Shadow: black at 50 %, soft, 12 below.
        Repeater {
            model: [24, 16, 9, 4]
            Rectangle {
                required property int modelData
                anchors.fill: parent
                anchors.margins: -modelData
                anchors.topMargin: 12 - modelData
                anchors.bottomMargin: -12 - modelData
                radius: 24 + modelData
                color: Qt.rgba(0, 0, 0, 0.5 / 4 * (1 - modelData / 30))
            }
        }
        // Dark glass surface, radius 24. Without a blur behind it the glass
        // must be nearly opaque, or the page shows through the text.
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: Qt.rgba(frame.surface.r, frame.surface.g, frame.surface.b, 0.94)
            Rectangle {
                anchors.fill: parent
                radius: 24
                color: frame.glass
                border.width: 1
                border.color: frame.line
            }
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
                Text {
                    text: "auto_awesome"
                    font.family: "Material Icons"
                    font.pixelSize: 16
                    color: frame.blue
                }
                Text {
                    text: "Dodazu"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: frame.blue
                }
                Text {
                    objectName: "tourSpinner"
                    visible: !frame.hasHole
                    text: "autorenew"
                    font.family: "Material Icons"
                    font.pixelSize: 14
                    color: frame.muted
                    RotationAnimator on rotation {
                        from: 0
                        to: 360
                        duration: 1000
                        loops: Animation.Infinite
                        running: frame.running && !frame.hasHole && !Motion.reduceMotion
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "tourCounter"
                    text: frame.counter
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: frame.muted
                    LayoutMirroring.enabled: false
                }
            }

            Text {
                objectName: "tourTitle"
                Layout.fillWidth: true
                text: frame.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: frame.ink
                Accessible.role: Accessible.Heading
            }

            Text {
                objectName: "tourDetail"
                Layout.fillWidth: true
                text: frame.detail
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 15
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize * 1.2 + 4
                color: frame.muted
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
                        color: index < frame.stepNumber ? frame.blue : frame.line
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 9

                TourPlainButton {
                    objectName: "tourSkip"
                    text: L.t("Пропустить")
                    color: frame.muted
                    onClicked: frame.skip()
                }
                Item { Layout.fillWidth: true }
                TourCapsuleButton {
                    objectName: "tourBack"
                    visible: frame.backVisible
                    compact: true
                    text: L.t("Назад")
                    onClicked: frame.back()
                }
                TourCapsuleButton {
                    id: nextButton
                    objectName: "tourNext"
                    primary: true
                    enabled: frame.nextEnabled
                    text: frame.nextTitle
                    onClicked: frame.next()
                }
            }
        }
    }

    // Stand-ins for the kit's plain and capsule button styles.
    component TourPlainButton: Item {
        id: plain
        property alias text: label.text
        property alias color: label.color
        signal clicked()
        implicitWidth: Math.max(32, label.implicitWidth)
        implicitHeight: Math.max(32, label.implicitHeight)
        opacity: !enabled ? 0.4 : (area.pressed ? 0.68 : 1)
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: label.text
        Keys.onSpacePressed: plain.clicked()
        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 15
        }
        MouseArea {
            id: area
            anchors.fill: parent
            onClicked: plain.clicked()
        }
    }

    component TourCapsuleButton: Item {
        id: capsule
        property alias text: label.text
        property bool primary: false
        property bool compact: false
        signal clicked()
        implicitWidth: label.implicitWidth + (primary ? 44 : (compact ? 28 : 36))
        implicitHeight: Math.max(primary ? 44 : (compact ? 36 : 44), label.implicitHeight + (primary ? 28 : (compact ? 16 : 24)))
        opacity: !enabled ? 0.4 : (area.pressed ? (primary ? 0.75 : 0.7) : 1)
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: label.text
        Keys.onSpacePressed: if (enabled) capsule.clicked()
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: capsule.primary ? frame.action : frame.glass
            border.width: capsule.activeFocus ? 2 : 1
            border.color: capsule.activeFocus ? Qt.rgba(frame.blue.r, frame.blue.g, frame.blue.b, 0.7) : frame.line
        }
        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 17
            font.weight: capsule.primary ? Font.DemiBold : Font.Medium
            color: capsule.primary ? "white" : frame.ink
        }
        MouseArea {
            id: area
            anchors.fill: parent
            enabled: capsule.enabled
            onClicked: capsule.clicked()
        }
    }
}
