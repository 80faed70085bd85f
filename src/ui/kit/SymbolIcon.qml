import QtQuick
import Wallet

// A symbol by name ("xmark", "globe", ...), sized for text of `size` points
// beside it. Names come from the one symbol map (Symbols); an unknown name
// draws nothing.
Item {
    id: root

    property string name
    property real size: 16
    property color color: Theme.ink

    readonly property var symbol: Symbols.describe(name)
    readonly property int frame: symbol.frame

    implicitWidth: Math.round(size * 1.25)
    implicitHeight: implicitWidth
    Accessible.ignored: true

    Rectangle {
        visible: root.frame !== Symbols.Plain && root.symbol.known
        anchors.centerIn: parent
        width: parent.width * 0.84
        height: width
        radius: width / 2
        color: root.frame === Symbols.Disc ? root.color : "transparent"
        border.width: root.frame === Symbols.Ring ? Math.max(1.25, parent.width * 0.085) : 0
        border.color: root.color
    }

    Text {
        anchors.centerIn: parent
        text: root.symbol.glyph
        textFormat: Text.PlainText
        font.family: KitFonts.symbolFamily
        font.pixelSize: root.frame === Symbols.Plain ? root.width : root.width * 0.56
        color: root.frame === Symbols.Disc ? Theme.canvas : root.color
    }
}
