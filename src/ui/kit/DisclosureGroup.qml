import QtQuick
import QtQuick.Layouts
import Wallet

// A titled group whose content shows only while it is open (closed at
// first); the title row toggles it by click, Space or Enter.
//     DisclosureGroup { title: L.t("Каналы возврата"); KitText { ... } }
ColumnLayout {
    id: root

    property string title
    property bool expanded: false
    default property alias content: body.data

    spacing: 10
    Layout.fillWidth: true

    WalletPlainButton {
        id: header
        objectName: root.objectName !== "" ? root.objectName + "Toggle" : "disclosureToggle"
        Layout.fillWidth: true
        Accessible.role: Accessible.Button
        Accessible.name: root.title
        Accessible.checkable: true
        Accessible.checked: root.expanded
        contentItem: RowLayout {
            spacing: 8
            SymbolIcon {
                name: "chevron.down.circle.fill"
                size: 15
                color: Theme.blue
                rotation: root.expanded ? 0 : (LayoutMirroring.enabled ? 90 : -90)
            }
            KitText {
                decorative: true
                text: root.title
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Theme.ink
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
        }
        onClicked: root.expanded = !root.expanded
    }

    ColumnLayout {
        id: body
        visible: root.expanded
        spacing: 12
        Layout.fillWidth: true
    }
}
