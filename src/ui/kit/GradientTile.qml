import QtQuick
import Wallet

// A rounded rectangle filled with a linear gradient from `startPoint` to
// `endPoint` (0..1 of the tile; top-leading to bottom-trailing by default).
ShaderEffect {
    property real radius: 12
    property color startColor: Theme.action
    property color endColor: Theme.navy
    property point startPoint: Qt.point(0, 0)
    property point endPoint: Qt.point(1, 1)

    readonly property size itemSize: Qt.size(width, height)

    fragmentShader: "qrc:/qt/qml/Wallet/ui/kit/shaders/roundedgradient.frag.qsb"
}
