import QtQuick
import Wallet

// The soft shadow of a rounded rectangle the size of its parent; drawn only
// outside that shape.
//     SoftShadow { radius: 28; blur: 34; offsetY: 16; strength: 0.45 }
ShaderEffect {
    id: shadow

    property real radius: 16
    property real blur: 18
    property real offsetX: 0
    property real offsetY: 6
    property color color: "black"
    property real strength: 0.18

    readonly property real room: blur * 1.6 + 2
    x: offsetX - room
    y: offsetY - room
    width: (parent ? parent.width : 0) + 2 * room
    height: (parent ? parent.height : 0) + 2 * room
    z: -1

    readonly property size itemSize: Qt.size(width, height)
    readonly property size boxSize: Qt.size(parent ? parent.width : 0, parent ? parent.height : 0)
    readonly property point offset: Qt.point(offsetX, offsetY)

    fragmentShader: "qrc:/qt/qml/Wallet/ui/kit/shaders/softshadow.frag.qsb"
}
