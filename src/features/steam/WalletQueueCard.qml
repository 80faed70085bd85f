import QtQuick
import QtQuick.Layouts
import Wallet

// A queued order: its place in the queue and the ten-minute guide countdown.
Rectangle {
    id: queue

    property string place
    property string countdown
    property string note

    objectName: "paymentQueue"
    implicitHeight: column.implicitHeight + 32
    radius: 18
    color: Theme.fade(Theme.blue, 0.08)
    border.width: 1
    border.color: Theme.fade(Theme.blue, 0.25)

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 4
                KitText { text: L.t("Место в очереди"); font.pixelSize: 14; color: Theme.muted }
                KitText {
                    objectName: "queuePlace"
                    text: queue.place
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: Theme.blue
                }
            }
            Item { Layout.fillWidth: true }
            ColumnLayout {
                visible: queue.countdown !== ""
                spacing: 4
                KitText { Layout.alignment: Qt.AlignRight; text: L.t("Ориентир ожидания"); font.pixelSize: 14; color: Theme.muted }
                KitText {
                    objectName: "queueCountdown"
                    Layout.alignment: Qt.AlignRight
                    text: queue.countdown
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: Theme.blue
                }
            }
        }
        KitText {
            objectName: "queueNote"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: queue.note
            font.pixelSize: 14
            color: Theme.muted
        }
    }
}
