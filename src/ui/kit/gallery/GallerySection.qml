import QtQuick
import QtQuick.Layouts
import Wallet

// One titled block of the kit gallery.
ColumnLayout {
    id: section

    property string title
    property string note
    default property alias content: body.data

    spacing: 14
    Layout.fillWidth: true

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true
        KitText {
            horizontalAlignment: Text.AlignLeft
            text: section.title
            font.pixelSize: 13
            font.weight: Font.DemiBold
            font.letterSpacing: 1.2
            font.capitalization: Font.AllUppercase
            color: Theme.blue
        }
        KitText {
            horizontalAlignment: Text.AlignLeft
            visible: section.note !== ""
            text: section.note
            font.pixelSize: 14
            color: Theme.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
    ColumnLayout {
        id: body
        spacing: 14
        Layout.fillWidth: true
    }
}
