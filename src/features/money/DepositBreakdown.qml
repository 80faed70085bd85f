import QtQuick
import QtQuick.Layouts
import Wallet

// What a deposit quote means before paying: the credit, the 1 % fee, the
// charge, the US dollar charge and the coin estimate.
//     DepositBreakdown { model: vm.breakdown }
ColumnLayout {
    id: root

    // {rows: [{title, value, prominent, approx}], estimate, note}
    property var model: ({})

    objectName: "depositBreakdown"
    spacing: 10
    Layout.fillWidth: true

    Repeater {
        model: root.model.rows || []
        MoneyRow {
            required property var modelData
            title: modelData.title
            value: modelData.value
            prominent: modelData.prominent
            approxMinor: modelData.approx
        }
    }
    KitText {
        visible: text !== ""
        text: root.model.estimate || ""
        font.pixelSize: 16
        color: Theme.ink
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
    }
    KitText {
        text: root.model.note || ""
        font.pixelSize: 14
        color: Theme.muted
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
    }
}
