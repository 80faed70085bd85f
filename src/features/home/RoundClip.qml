import QtQuick

// A layer effect that cuts its item to a rounded rectangle:
//     layer.enabled: true
//     layer.effect: RoundClip { radius: 27 }
ShaderEffect {
    property var source
    property real radius: 20
    readonly property size itemSize: Qt.size(width, height)

    fragmentShader: "qrc:/qt/qml/Wallet/features/home/roundclip.frag.qsb"
}
