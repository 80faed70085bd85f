import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Wallet

// The cover shown while the store starts: the brand icon, the wordmark, a
// spinner and the line of the current launch phase over the dense glyph
// background. The root view decides when it shows and how it leaves.
Item {
    id: screen
    objectName: "launchScreen"

    // The Russian source text of the phase line (the store's launchPhaseText).
    property string phaseText
    property bool allowsMotion: true
    readonly property bool motionless: Motion.reduceMotion || !allowsMotion
    property bool appeared: false
    property point pointer: Qt.point(-1000, -1000)

    Component.onCompleted: appeared = true

    Rectangle { anchors.fill: parent; color: Theme.canvas }
    // The backdrop (the navy glow, the glyph background and the veil over
    // its centre) joins from the second frame on: the first frame of the
    // window, where the column is still transparent, comes sooner without
    // its shaders, atlas and pipeline.
    property bool firstFrameShown: false
    Connections {
        target: screen.Window.window
        enabled: !screen.firstFrameShown
        function onFrameSwapped() { screen.firstFrameShown = true }
    }
    Timer {
        interval: 1000
        running: !screen.firstFrameShown
        onTriggered: screen.firstFrameShown = true
    }
    Loader {
        anchors.fill: parent
        active: screen.firstFrameShown
        opacity: status === Loader.Ready ? 1 : 0
        Behavior on opacity { enabled: !screen.motionless; NumberAnimation { duration: 300 } }
        sourceComponent: Item {
            RadialLight {
                anchors.fill: parent
                inner: Theme.fade(Theme.navy, 0.85)
                outer: Theme.canvas
                startRadius: 30
                endRadius: 620
            }
            WalletFabric {
                objectName: "launchFabric"
                anchors.fill: parent
                dense: true
                pointer: screen.pointer
                allowsMotion: screen.allowsMotion && !Motion.reduceMotion
                Accessible.ignored: true
            }
            RadialLight {
                anchors.fill: parent
                inner: Theme.fade(Theme.canvas, 0.95)
                outer: Theme.fade(Theme.canvas, 0.15)
                startRadius: 60
                endRadius: 500
            }
        }
    }

    HoverHandler {
        onPointChanged: screen.pointer = point.position
        onHoveredChanged: if (!hovered) screen.pointer = Qt.point(-1000, -1000)
    }

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: 620 - 96
        spacing: 32
        opacity: screen.appeared || screen.motionless ? 1 : 0
        scale: screen.appeared || screen.motionless ? 1 : 0.96
        Behavior on opacity { enabled: !screen.motionless; NumberAnimation { duration: 600; easing.type: Easing.OutCubic } }
        Behavior on scale { enabled: !screen.motionless; NumberAnimation { duration: 600; easing.type: Easing.OutCubic } }

        BrandIcon {
            size: 132
            crestScale: 19 / 22
            Layout.alignment: Qt.AlignHCenter
            scale: screen.appeared || screen.motionless ? 1 : 0.72
            Behavior on scale {
                enabled: !screen.motionless
                SpringAnimation { spring: 3.2; damping: 0.28; epsilon: 0.002 }
            }
        }

        ColumnLayout {
            spacing: 10
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            WalletAssembly.reveal: 3
            Accessible.role: Accessible.StaticText
            Accessible.name: "VELMORRANT Dodazu"
            // The block reads out both lines at once.
            WalletWordmark {
                decorative: true
                size: 38
                tracking: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.floor(38 * 0.7)
                horizontalAlignment: Text.AlignHCenter
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
            }
            KitText {
                decorative: true
                text: "Dodazu"
                font.pixelSize: 24
                font.weight: Font.Medium
                color: Theme.blue
                Layout.alignment: Qt.AlignHCenter
            }
        }

        ColumnLayout {
            spacing: 14
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            WalletAssembly.reveal: 6
            // The status block enters later than the first frame: its
            // spinner (a multisampled layer) is made once that frame is out.
            Loader {
                active: screen.firstFrameShown
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                sourceComponent: KitSpinner {
                    size: 22
                    color: Theme.blue
                    Accessible.name: phaseLine.text
                }
            }
            Item {
                implicitHeight: phaseLine.implicitHeight
                Layout.fillWidth: true
                KitText {
                    id: phaseLine
                    objectName: "launchPhaseLine"
                    width: parent.width
                    text: L.t(screen.phaseText)
                    font.pixelSize: 18
                    font.weight: Font.Medium
                    color: Theme.ink
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
            KitText {
                text: L.t("Первый запуск может занять немного больше времени.")
                font.pixelSize: 14
                color: Theme.muted
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    // A phase change cross-fades the line.
    onPhaseTextChanged: if (!motionless) phaseFade.restart()
    SequentialAnimation {
        id: phaseFade
        NumberAnimation { target: phaseLine; property: "opacity"; from: 0.2; to: 1; duration: 250; easing.type: Easing.InOutQuad }
    }

    // A radial gradient between two colours, centred, from startRadius to
    // endRadius; the outer colour beyond.
    component RadialLight: Shape {
        id: light
        property color inner
        property color outer
        property real startRadius
        property real endRadius
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: light.width / 2
                centerY: light.height / 2
                centerRadius: light.endRadius
                focalX: light.width / 2
                focalY: light.height / 2
                focalRadius: light.startRadius
                GradientStop { position: 0; color: light.inner }
                GradientStop { position: 1; color: light.outer }
            }
            startX: 0; startY: 0
            PathLine { x: light.width; y: 0 }
            PathLine { x: light.width; y: light.height }
            PathLine { x: 0; y: light.height }
            PathLine { x: 0; y: 0 }
        }
    }
}
