import QtQuick
import QtQuick.Templates as T
import Wallet

// One title of the menu bar: a quiet capsule that lights up while its menu
// is open or the pointer is over it.
T.MenuBarItem {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4

    readonly property string symbol: control.menu && control.menu.symbol ? control.menu.symbol : ""

    contentItem: Item {
        implicitWidth: control.symbol !== "" ? glyph.implicitWidth : label.implicitWidth
        implicitHeight: Math.max(glyph.implicitHeight, label.implicitHeight)

        Text {
            id: label
            anchors.fill: parent
            visible: control.symbol === ""
            text: visible ? control.text : ""
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: control.highlighted ? Theme.ink : Theme.fade(Theme.ink, 0.82)
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
        }
        SymbolIcon {
            id: glyph
            anchors.centerIn: parent
            visible: control.symbol !== ""
            name: control.symbol
            size: 14
            color: control.highlighted ? Theme.ink : Theme.fade(Theme.ink, 0.82)
        }
    }

    background: Rectangle {
        implicitHeight: 28
        radius: 7
        color: control.down || control.menu && control.menu.visible ? Theme.fade(Theme.blue, 0.22)
             : control.highlighted || control.hovered ? Theme.fade(Theme.ink, 0.08) : "transparent"
    }
}
