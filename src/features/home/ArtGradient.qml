import QtQuick

// A rounded rectangle with a diagonal three-stop gradient (top-left to
// bottom-right); the colours may be translucent. Two stops: leave midColor.
ShaderEffect {
    property real radius: 15
    property color startColor: "white"
    property color endColor: "black"
    property color midColor: Qt.rgba((startColor.r + endColor.r) / 2, (startColor.g + endColor.g) / 2,
                                     (startColor.b + endColor.b) / 2, (startColor.a + endColor.a) / 2)
    readonly property size itemSize: Qt.size(width, height)

    fragmentShader: "qrc:/qt/qml/Wallet/features/home/artgradient.frag.qsb"
}
