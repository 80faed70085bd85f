import QtQuick
import Wallet

// The face of a labelled kit button: an optional activity indicator, a
// leading symbol, the title and a trailing symbol, centred. In a mirrored
// layout the row reads from the right and forward arrows point left.
Item {
    id: root

    property string text
    property string symbol
    property string trailingSymbol
    property bool busy: false
    property color color: Theme.ink
    property font font
    property real spacing: 8
    // Controls may carry a point-sized font; symbols follow its pixel size.
    readonly property real textSize: font.pixelSize > 0 ? font.pixelSize : Math.round(font.pointSize * 4 / 3)

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(row.implicitHeight, 1)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: root.spacing

        KitSpinner {
            anchors.verticalCenter: parent.verticalCenter
            running: root.busy
            color: root.color
            size: Math.round(root.textSize * 0.95)
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbol !== ""
            name: Symbols.directional(root.symbol, root.LayoutMirroring.enabled)
            size: root.textSize
            color: root.color
        }
        // The button itself carries the title for assistive technology.
        KitText {
            decorative: true
            anchors.verticalCenter: parent.verticalCenter
            visible: root.text !== ""
            text: root.text
            font: root.font
            color: root.color
            horizontalAlignment: Text.AlignHCenter
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.trailingSymbol !== ""
            name: Symbols.directional(root.trailingSymbol, root.LayoutMirroring.enabled)
            size: root.textSize
            color: root.color
        }
    }
}
