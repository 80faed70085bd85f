import QtQuick
import QtQuick.Layouts
import Wallet

// A title and an amount on one line of a price breakdown; the amount is never
// cut or wrapped (the title wraps instead). With `approxMinor` set the amount
// is repeated below in the customer's display currency.
ColumnLayout {
    id: root

    property string title
    property string value
    property bool prominent: false
    // Kopecks to show approximately; undefined for none.
    property var approxMinor: undefined
    readonly property bool hasApprox: approxMinor !== undefined && approxMinor !== null

    spacing: 2
    Layout.fillWidth: true

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 7
        Layout.bottomMargin: 7
        spacing: 0

        KitText {
            horizontalAlignment: Text.AlignLeft
            text: root.title
            font.pixelSize: root.prominent ? 20 : 17
            color: root.prominent ? Theme.ink : Theme.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBaseline
        }
        Item { implicitWidth: 16 }
        KitText {
            horizontalAlignment: Text.AlignLeft
            text: root.value
            font.family: KitFonts.tabularFamily
            font.pixelSize: root.prominent ? 20 : 17
            font.weight: root.prominent ? Font.Bold : Font.Medium
            color: Theme.ink
            Layout.alignment: Qt.AlignBaseline
        }
    }

    ApproxMoney {
        visible: root.hasApprox && text.length > 0
        minor: root.hasApprox ? root.approxMinor : 0
        Layout.alignment: Qt.AlignRight
    }
}
