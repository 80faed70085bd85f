import QtQuick
import QtQuick.Layouts
import Wallet

// The profile button's label: the person symbol (with a check when signed in)
// and the name on one line, cut at 180 pt. The button carries the name for
// assistive technology.
RowLayout {
    id: root

    property string name
    property bool signedIn: false
    property color color: Theme.ink

    spacing: 6

    SymbolIcon {
        name: root.signedIn ? "person.crop.circle.badge.checkmark" : "person.crop.circle"
        size: 17
        color: root.color
    }
    KitText {
        decorative: true
        horizontalAlignment: Text.AlignLeft
        text: root.name
        font.pixelSize: 15
        font.weight: Font.Medium
        color: root.color
        elide: Text.ElideRight
        maximumLineCount: 1
        Layout.maximumWidth: 180
    }
}
