import QtQuick
import QtQuick.Templates as T
import Wallet

// The kit's tooltip: a small dark plate above its parent.
//     KitToolTip { visible: button.hovered; text: L.t("Закрыть") }
T.ToolTip {
    id: control

    x: parent ? Math.round((parent.width - implicitWidth) / 2) : 0
    y: -implicitHeight - 6
    delay: 500
    margins: 6
    padding: 0
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent
    implicitWidth: Math.min(360, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    // What the tooltip says, its control's name already says.
    contentItem: KitText {
        decorative: true
        text: control.text
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Theme.ink
    }

    background: Rectangle {
        color: Theme.surface
        radius: 8
        border.width: 1
        border.color: Theme.line
    }
}
