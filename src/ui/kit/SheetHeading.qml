import QtQuick
import QtQuick.Layouts
import Wallet

// The title block at the top of most sheets: a large title and a muted
// subtitle, both wrapping. A sheet that asks for an answer starts with the
// keyboard on its title (`titleItem`, its `firstFocus`), which then holds
// the keyboard without being a Tab stop; Tab from it goes to `next`.
ColumnLayout {
    id: root

    property string title
    property string subtitle
    property Item next: null
    readonly property Item titleItem: titleText

    spacing: 10
    Layout.fillWidth: true

    KitText {
        id: titleText
        heading: true
        horizontalAlignment: Text.AlignLeft
        Accessible.focusable: root.next !== null
        KeyboardFocus.next: root.next
        text: root.title
        font.pixelSize: 30
        font.weight: Font.DemiBold
        color: Theme.ink
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    KitText {
        horizontalAlignment: Text.AlignLeft
        visible: root.subtitle !== ""
        text: root.subtitle
        font.pixelSize: 16
        color: Theme.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
