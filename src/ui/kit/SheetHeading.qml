import QtQuick
import QtQuick.Layouts
import Wallet

// The title block at the top of most sheets: a large title and a muted
// subtitle, both wrapping.
ColumnLayout {
    id: root

    property string title
    property string subtitle

    spacing: 10
    Layout.fillWidth: true

    KitText {
        heading: true
        horizontalAlignment: Text.AlignLeft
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
