// The what's-new view's items: the changes of one release.
import QtQuick
import QtQuick.Layouts
import Wallet

// The changes of one release: an accent bar beside each title and text.
ColumnLayout {
    id: root

    property var items: []

    spacing: 14

    Repeater {
        model: root.items
        delegate: RowLayout {
            required property var modelData
            objectName: "whatsNewItem"
            spacing: 14
            Layout.fillWidth: true

            Rectangle {
                implicitWidth: 2
                radius: 1
                color: Theme.fade(Theme.blue, 0.45)
                Layout.fillHeight: true
            }
            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                KitText {
                    objectName: "whatsNewItemTitle"
                    text: modelData.title
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.ink
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                KitText {
                    objectName: "whatsNewItemText"
                    text: modelData.text
                    font.pixelSize: 14
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
            }
        }
    }
}
