import QtQuick
import QtQuick.Layouts
import Wallet

// The placeholder of an empty list: a symbol on a faint blue tile, a title
// and a muted subtitle (at most 440 pt wide, centred lines).
ColumnLayout {
    id: root

    property string symbol
    property string title
    property string subtitle

    spacing: 12
    Layout.fillWidth: true

    Item { implicitHeight: 16 }

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 66
        implicitHeight: 66
        radius: 21
        color: Theme.fade(Theme.blue, 0.06)
        SymbolIcon {
            anchors.centerIn: parent
            name: root.symbol
            size: 36
            color: Theme.blue
        }
    }
    // A placeholder without words says nothing to a screen reader either.
    KitText {
        decorative: text === ""
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        text: root.title
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: Theme.ink
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    KitText {
        decorative: text === ""
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: 440
        text: root.subtitle
        font.pixelSize: 16
        color: Theme.muted
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    Item { implicitHeight: 16 }
}
