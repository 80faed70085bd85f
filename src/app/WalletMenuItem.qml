import QtQuick
import QtQuick.Templates as T
import Wallet

// One item of a window menu: its title and, at the far end, its shortcut.
T.MenuItem {
    id: control

    readonly property string shortcutText: control.action && control.action.shortcut ? String(control.action.shortcut) : ""

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    spacing: 28

    contentItem: Item {
        implicitWidth: title.implicitWidth + (shortcut.text !== "" ? control.spacing + shortcut.implicitWidth : 0)
        implicitHeight: Math.max(title.implicitHeight, shortcut.implicitHeight)

        Text {
            id: title
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: control.enabled ? Theme.ink : Theme.fade(Theme.muted, 0.7)
        }
        Text {
            id: shortcut
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: control.shortcutText
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.fade(Theme.muted, control.enabled ? 1 : 0.6)
        }
    }

    background: Rectangle {
        implicitWidth: 220
        implicitHeight: 32
        radius: 7
        color: control.highlighted && control.enabled ? Theme.fade(Theme.blue, 0.22) : "transparent"
    }
}
