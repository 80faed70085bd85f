import QtQuick
import Wallet

// A rounded rectangle filled with a linear gradient from `startPoint` to
// `endPoint` (0..1 of the tile; top-leading to bottom-trailing by default),
// through `midColor` halfway (by default halfway between the two ends, a
// two-stop gradient). The colours may be translucent.
ShaderEffect {
    property real radius: 12
    property color startColor: Theme.action
    property color endColor: Theme.navy
    property color midColor: Qt.rgba((startColor.r + endColor.r) / 2, (startColor.g + endColor.g) / 2,
                                     (startColor.b + endColor.b) / 2, (startColor.a + endColor.a) / 2)
    property point startPoint: Qt.point(0, 0)
    property point endPoint: Qt.point(1, 1)

    readonly property size itemSize: Qt.size(width, height)

    fragmentShader: "qrc:/qt/qml/Wallet/ui/kit/shaders/roundedgradient.frag.qsb"
}
