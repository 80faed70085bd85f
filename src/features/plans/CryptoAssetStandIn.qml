import QtQuick
import QtQuick.Layouts
import Wallet

// The coin choice of the checkout until the money pages' asset picker is
// here: one chip per coin of the snapshot. Same interface as the picker:
// `assets`, `selection`, activated(code).
Flow {
    id: root

    property var assets: []
    property string selection
    signal activated(string code)

    spacing: 8
    Layout.fillWidth: true
    Accessible.role: Accessible.Grouping
    Accessible.name: L.t("Монета и сеть")

    Repeater {
        model: root.assets
        SecondaryButton {
            required property var modelData
            objectName: "cryptoAsset_" + modelData.code
            compact: true
            text: modelData.symbol + " · " + modelData.network
            readonly property bool selected: modelData.code === root.selection
            symbol: selected ? "checkmark" : ""
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: selected
            onClicked: root.activated(modelData.code)
        }
    }
}
