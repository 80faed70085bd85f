import QtQuick

// The glyph field worked out for every pixel (fabricreference.frag) over the
// canvas, at a time and pointer the test sets.
Window {
    id: window
    width: 640
    height: 430
    visible: true
    color: "#07101f"

    property alias reference: reference
    property url atlasSource

    Image {
        id: atlasImage
        source: window.atlasSource
        visible: false
        smooth: true
    }
    ShaderEffect {
        id: reference
        anchors.fill: parent
        visible: false
        property size size: Qt.size(width, height)
        property point pointer: Qt.point(-10000, -10000)
        property real time: 0
        property real cell: 22
        property real dense: 0
        property var atlas: atlasImage
        fragmentShader: "qrc:/tests/fabricreference.frag.qsb"
    }
}
