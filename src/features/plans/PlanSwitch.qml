import QtQuick
import QtQuick.Layouts
import Wallet

// A labelled on/off switch: the title, then the track with its knob at the
// trailing side. A click, Space or a screen reader's toggle flips it.
KitButton {
    id: control

    checkable: true
    responseStyle: ButtonResponse.Plain
    padding: 0
    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(36, row.implicitHeight)
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    contentItem: RowLayout {
        id: row
        spacing: 12
        KitText {
            color: Theme.ink
            decorative: true
            text: control.text
            font.pixelSize: 16
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Rectangle {
            implicitWidth: 44
            implicitHeight: 26
            radius: 13
            color: control.checked ? Theme.action : Theme.fade(Theme.ink, 0.18)
            Rectangle {
                width: 20
                height: 20
                radius: 10
                y: 3
                x: control.checked !== LayoutMirroring.enabled ? parent.width - width - 3 : 3
                color: "white"
            }
        }
    }
    background: Item {}
}
