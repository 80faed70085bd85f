import QtQuick
import QtQuick.Layouts
import Wallet

// The picture band at the top of a product card, 128 pt high: the cover
// image scaled to fill when it loads, otherwise a drawn placeholder of a
// gradient, a symbol and the item's name. Decorative: hidden from
// assistive technology.
Item {
    id: cover

    property string coverPath
    property string name
    property bool playstation: false
    readonly property bool hasImage: picture.hasImage

    implicitHeight: 128
    Accessible.ignored: true

    ShaderEffect {
        anchors.fill: parent
        readonly property size itemSize: Qt.size(width, height)
        readonly property real radius: 16
        readonly property real mirrored: cover.LayoutMirroring.enabled ? 1 : 0
        readonly property color startColor: Theme.navy
        readonly property color midColor: Theme.fade(Theme.action, 0.5)
        readonly property color endColor: Theme.canvas
        fragmentShader: "qrc:/qt/qml/Wallet/features/catalogue/shaders/coverart.frag.qsb"
    }

    ColumnLayout {
        visible: !picture.hasImage
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 8

        SymbolIcon {
            name: cover.playstation ? "playstation.logo" : "gamecontroller.fill"
            size: 28
            color: Theme.ink
        }
        KitText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: cover.name
            font.pixelSize: 15
            font.bold: true
            color: Theme.ink
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            decorative: true
        }
    }

    CatalogueCoverImage {
        id: picture
        objectName: "catalogueCoverImage"
        anchors.fill: parent
        cover: cover.coverPath
        radius: 16
    }
}
