import QtQuick
import QtQuick.Layouts
import Wallet

// Four stages of a Steam top-up: paid, confirmed, crediting, done.
RowLayout {
    id: strip

    // [{title, symbol, active, reading}]
    property var stages: []

    objectName: "paymentStages"
    spacing: 12

    Repeater {
        model: strip.stages
        RowLayout {
            id: stage
            required property var modelData
            required property int index
            objectName: "paymentStage_" + index
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                name: modelData.symbol
                size: 14
                color: modelData.active ? Theme.blue : Theme.muted
            }
            KitText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: modelData.title
                Accessible.description: stage.modelData.reading
                font.pixelSize: 14
                color: modelData.active ? Theme.blue : Theme.muted
            }
        }
    }
}
